// The vector clipboard over the process's clipboard store.
#include "vector/vclipboard.h"

#include <cstring>

#include "platform/winapi/clipboard.h"
#include "platform/winapi/globalmem.h"
#include "winapi.h"

namespace {

// Moves blocks of bytes to and from the clipboard under registered format names. SetData empties
// the clipboard and hands over a global memory block, and GetData copies the block out while it is
// locked; both close the clipboard again once they have opened it. The class has no state, so one
// shared object serves LocalVectorClipboard.
class CStoreVectorClipboard : public IVectorClipboard {
public:
    BOOL SetData(const CString& format, const std::vector<BYTE>& data) override {
        if (!OpenClipboard(nullptr)) return FALSE;
        BOOL ok = EmptyClipboard();
        HGLOBAL h = ok ? GlobalAlloc(GMEM_MOVEABLE, data.size()) : nullptr;
        if (h && !data.empty()) {
            std::memcpy(GlobalLock(h), data.data(), data.size());
            GlobalUnlock(h);
        }
        ok = h && SetClipboardData(RegisterClipboardFormat(format), h);
        // After a successful SetClipboardData the clipboard owns the block, so it is freed here
        // only on failure.
        if (h && !ok) GlobalFree(h);
        CloseClipboard();
        return ok;
    }
    BOOL GetData(const CString& format, std::vector<BYTE>& data) override {
        if (!OpenClipboard(nullptr)) return FALSE;
        HGLOBAL h = reinterpret_cast<HGLOBAL>(GetClipboardData(RegisterClipboardFormat(format)));
        const BYTE* p = h ? static_cast<const BYTE*>(GlobalLock(h)) : nullptr;
        if (p) {
            data.assign(p, p + GlobalSize(h));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return p != nullptr;
    }
};

CStoreVectorClipboard g_store;

}  // namespace

IVectorClipboard& LocalVectorClipboard() { return g_store; }
