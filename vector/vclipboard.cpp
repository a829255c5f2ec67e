// The in-process clipboard store.
#include "vector/vclipboard.h"

#include <map>

namespace {

class CInProcessClipboard : public IVectorClipboard {
public:
    BOOL SetData(const CString& format, const std::vector<BYTE>& data) override {
        m_blocks.clear();
        m_blocks[format.str()] = data;
        return TRUE;
    }
    BOOL GetData(const CString& format, std::vector<BYTE>& data) override {
        auto it = m_blocks.find(format.str());
        if (it == m_blocks.end()) return FALSE;
        data = it->second;
        return TRUE;
    }

private:
    std::map<std::string, std::vector<BYTE>> m_blocks;
};

CInProcessClipboard g_store;

}  // namespace

IVectorClipboard& LocalVectorClipboard() { return g_store; }
