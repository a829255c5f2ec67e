// Icons and bitmaps of the resource table, read from their PNG files.
#include <cstdint>

#include "afxwin.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/mfc/win/wndstate.h"

namespace {
// Finds the PNG path of a numeric resource id in the current resource table and makes an icon or
// bitmap from it, giving null when there is none. Shell file icons come from a replaceable hook
// instead, and each window's big and small icon handles sit in its window state.
AFX_FILEICON_HOOK& FileIconHook() {
    static AFX_FILEICON_HOOK h;
    return h;
}
// The PNG file of a resource id given as MAKEINTRESOURCE; false for a name.
bool ImagePath(LPCTSTR name, CString* path) {
    const auto id = reinterpret_cast<uintptr_t>(name);
    // MAKEINTRESOURCE keeps 16 bits, so any higher bit means a string pointer.
    if (id >> 16) return false;
    return AfxGetResources().GetImagePath(static_cast<UINT>(id), path) && !path->IsEmpty();
}
}  // namespace

HICON LoadIcon(HINSTANCE, LPCTSTR name) {
    CString path;
    return ImagePath(name, &path) ? AfxCreateIconFromPng(path) : nullptr;
}

HBITMAP AfxLoadBitmap(UINT nID) {
    CString path;
    return ImagePath(MAKEINTRESOURCE(nID), &path) ? ReadBitmapPng(path) : nullptr;
}

AFX_FILEICON_HOOK AfxSetFileIconHook(AFX_FILEICON_HOOK hook) {
    // The previous hook goes back to the caller, who can reinstall it later.
    auto old = std::move(FileIconHook());
    FileIconHook() = std::move(hook);
    return old;
}

DWORD_PTR SHGetFileInfo(LPCTSTR pszPath, DWORD, SHFILEINFO* psfi, UINT cbFileInfo, UINT uFlags) {
    if (!psfi || cbFileInfo < sizeof(SHFILEINFO) || !pszPath || !*pszPath || !(uFlags & SHGFI_ICON)) return 0;
    // Without a hook the icon is null and the result 0.
    psfi->hIcon = FileIconHook() ? FileIconHook()(pszPath, (uFlags & SHGFI_SMALLICON) ? 16 : 32) : nullptr;
    return psfi->hIcon ? 1 : 0;
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    AFX_WNDSTATE* st = State();
    if (!st) return nullptr;
    HICON& slot = bBigIcon ? st->bigIcon : st->smallIcon;
    HICON old = slot;
    slot = hIcon;
    // The replaced handle is returned, not destroyed here.
    return old;
}
HICON CWnd::GetIcon(BOOL bBigIcon) const {
    const AFX_WNDSTATE* st = AfxGetWndState(m_hWnd);
    return st ? (bBigIcon ? st->bigIcon : st->smallIcon) : nullptr;
}
