// Icons and bitmaps of the resource table, read from their PNG files.
#include <cstdint>

#include "afxwin.h"

namespace {
// The PNG file of a resource id given as MAKEINTRESOURCE; false for a name.
bool ImagePath(LPCTSTR name, CString* path) {
    const auto id = reinterpret_cast<uintptr_t>(name);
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
