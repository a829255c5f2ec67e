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
IVectorClipboard* g_pClipboard = nullptr;

}  // namespace

IVectorClipboard& GetVectorClipboard() { return g_pClipboard ? *g_pClipboard : g_store; }

IVectorClipboard* SetVectorClipboard(IVectorClipboard* clipboard) {
    IVectorClipboard* old = g_pClipboard;
    g_pClipboard = clipboard;
    return old;
}
