// Icons and cursors made at run time: from a mask and a colour bitmap
// (CreateIconIndirect), from two one-bit planes (CreateCursor) or from a PNG
// picture. Each keeps its own copy of its pixels; GetIconInfo hands out new
// bitmaps the caller deletes.
//
// A pixel is drawn by the AND mask and the XOR image: mask 0 shows the
// image's colour, mask 1 with a black image leaves the screen as it is, mask
// 1 with another colour inverts the screen by that colour.
#pragma once

#include <vector>

#include "platform/gdi/gdidefs.h"

struct ICONINFO {
    BOOL fIcon;         // TRUE an icon, FALSE a cursor
    DWORD xHotspot;     // cursors: the hot spot; icons: the centre
    DWORD yHotspot;
    HBITMAP hbmMask;    // one bit per pixel; without hbmColor twice the height (AND above XOR)
    HBITMAP hbmColor;   // the XOR image, or null for a monochrome icon or cursor
};
using PICONINFO = ICONINFO*;

// Copies both bitmaps (the caller keeps and deletes its own); null when the
// mask is missing or the sizes do not agree.
HICON CreateIconIndirect(const ICONINFO* info);
// New bitmaps of the icon or cursor: a one-bit mask and a 32-bit colour
// image (no colour image for a monochrome one, whose mask is then twice as high).
BOOL GetIconInfo(HICON icon, ICONINFO* info);
inline BOOL GetIconInfo(HCURSOR cursor, ICONINFO* info) { return GetIconInfo(reinterpret_cast<HICON>(cursor), info); }
// A monochrome cursor from its AND and XOR planes: one bit per pixel, rows
// padded to 16 bits, most significant bit first.
HCURSOR CreateCursor(HINSTANCE instance, int xHotspot, int yHotspot, int width, int height, const void* andPlane,
                     const void* xorPlane);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);

// An icon of a PNG picture: pixels less than half opaque are transparent,
// the hot spot is the centre. Null when the file cannot be read.
HICON AfxCreateIconFromPng(LPCSTR path);
// An icon of 32-bit BGRA pixels, width x height: its mask takes the pixels
// less than half opaque as transparent, its look keeps the alpha as given.
HICON AfxCreateIconFromPixels(int width, int height, const std::vector<DWORD>& bgra);

// The look of an icon or cursor, for whoever shows it.
struct AFX_ICONIMAGE {
    int width = 0, height = 0;
    POINT hot{};
    BOOL icon = TRUE;
    // BGRA, top row first: alpha 255 opaque, 0 transparent; a pixel that
    // inverts the screen is opaque in its colour.
    std::vector<DWORD> pixels;
};
BOOL AfxGetIconImage(HICON icon, AFX_ICONIMAGE* out);
inline BOOL AfxGetIconImage(HCURSOR cursor, AFX_ICONIMAGE* out) {
    return AfxGetIconImage(reinterpret_cast<HICON>(cursor), out);
}
// Whether the handle is an icon or cursor made here.
BOOL AfxIsMadeIcon(const void* handle);
// The BGRA pixels of an icon (as AFX_ICONIMAGE::pixels), or null.
const std::vector<DWORD>* AfxGetIconPixels(HICON icon, SIZE* size);
