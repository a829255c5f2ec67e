// The raster's clipboard over the process's clipboard store, which the
// display bridges to the system clipboard.
#include "raster/rasterclip.h"

#include <cstring>

#include "platform/winapi/clipboard.h"
#include "platform/winapi/globalmem.h"
#include "winapi.h"

namespace {

// Connects the raster's clipboard interface to the global clipboard calls. Format names become ids
// in FormatOf, and outgoing bytes are copied into a movable block by PutBlock, which needs the
// clipboard open. The package path never touches the clipboard: SetRasterPackagePath stores it in
// the single g_clipboard object, and GetPackagePath returns it from there.
UINT FormatOf(const CString& format) {
    return format == "CF_DIB" ? UINT(CF_DIB) : RegisterClipboardFormat(format);
}

// Puts a copy of bytes on the open clipboard; FALSE when it is not taken.
BOOL PutBlock(UINT format, const BYTE* data, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!h) return FALSE;
    // An empty block has no bytes to copy, so it is neither locked nor written.
    if (size) {
        std::memcpy(GlobalLock(h), data, size);
        GlobalUnlock(h);
    }
    // Once SetClipboardData accepts the block the clipboard owns it, so it is freed here only
    // after a refusal.
    if (SetClipboardData(format, h)) return TRUE;
    GlobalFree(h);
    return FALSE;
}

class CStoreRasterClipboard : public IRasterClipboard {
public:
    BOOL Open() override { return OpenClipboard(nullptr); }
    void Close() override { CloseClipboard(); }
    BOOL IsFormatAvailable(const CString& format) override { return IsClipboardFormatAvailable(FormatOf(format)); }
    BOOL GetDib(std::vector<BYTE>& dib) override {
        HGLOBAL h = reinterpret_cast<HGLOBAL>(GetClipboardData(CF_DIB));
        const BYTE* p = h ? static_cast<const BYTE*>(GlobalLock(h)) : nullptr;
        if (!p) return FALSE;
        dib.assign(p, p + GlobalSize(h));
        GlobalUnlock(h);
        return !dib.empty();
    }
    BOOL SetDib(const std::vector<BYTE>& dib) override {
        // Emptying comes first and drops the other formats; SetPackageSignal skips that step so
        // that its format joins what is already there.
        return EmptyClipboard() && PutBlock(CF_DIB, dib.data(), dib.size());
    }
    BOOL SetPackageSignal() override {
        const BYTE none = 0;
        return PutBlock(RegisterClipboardFormat(kRasterPackageFormat), &none, 1);
    }
    CString GetPackagePath() override { return m_strPath; }

    CString m_strPath;
};

CStoreRasterClipboard g_clipboard;

}  // namespace

IRasterClipboard& LocalRasterClipboard() { return g_clipboard; }

void SetRasterPackagePath(const CString& path) { g_clipboard.m_strPath = path; }
