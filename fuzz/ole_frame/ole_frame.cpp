// The data of OLE frames from outside: a compound file read for its
// presentation stream, whose enhanced metafile is then checked and played
// into a small bitmap as the renderer does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/cadkit/cadkit.h"
#include "platform/gdi/emf.h"
#include "platform/gdi/gdidefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> emf;
    int w = 0, h = 0;
    if (!odOleReadPicture(data, size, emf, &w, &h)) {
        if (!emf.empty()) std::abort();
        return 0;
    }
    if (emf.empty() || emf.size() > size) std::abort();
    HENHMETAFILE m = SetEnhMetaFileBits(UINT(emf.size()), emf.data());
    if (!m) return 0;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 32, 32);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bmp));
    RECT r{0, 0, 32, 32};
    PlayEnhMetaFile(dc, m, &r);
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
    DeleteDC(dc);
    DeleteEnhMetaFile(m);
    return 0;
}
