// CTRaster from a device-dependent bitmap.
#include <cstring>
#include <vector>

#include "platform/gdi/gdidefs.h"
#include "raster/traster.h"

// Turns a bitmap handle into the raster's current page. GetDIBits copies the pixels into a
// bottom-up buffer, ImgPage takes them over through FromDIB, and the page is then brought to
// top-down order, with 16-bit pixels widened to 24 and 1-bit pages set to index 0 white.
// FinishPage receives the page only after these steps succeed; the failures checked on the way
// record an error and return before it.
CTRaster::CTRaster(HBITMAP bitmap, HPALETTE palette, int dpi) {
    Reset();
    BITMAP bm{};
    if (!bitmap || GetObject(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm) || bm.bmWidth <= 0 ||
        bm.bmHeight <= 0) {
        SetError(IMG_ERR_INV_PARAMETER);
        return;
    }
    // Room for the header and the largest colour table, 256 entries, because GetDIBits writes the
    // table behind the header for depths up to 8.
    std::vector<BYTE> bmiMem(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bmi = reinterpret_cast<BITMAPINFO*>(bmiMem.data());
    bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    HDC dc = CreateCompatibleDC(nullptr);
    int bpp = bm.bmBitsPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) bpp = 24;
    const uint64_t stride = ImgBytesPerLine(bm.bmWidth, bpp);
    const uint64_t bytes = stride * uint64_t(bm.bmHeight);
    // The size is checked in 64 bits before the buffer is allocated, so a huge bitmap ends as an
    // error code.
    if (stride == 0 || bytes > ImgGetMaxPageBytes()) {
        DeleteDC(dc);
        SetError(IMG_ERR_NO_MEMORY);
        return;
    }
    std::vector<BYTE> bits;
    try {
        bits.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        DeleteDC(dc);
        SetError(IMG_ERR_NO_MEMORY);
        return;
    }
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), bm.bmWidth, bm.bmHeight, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0,
                         0, 0, 0};
    const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), bits.data(), bmi, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines <= 0) {
        SetError(IMG_ERR_INV_PARAMETER);
        return;
    }
    h.biHeight = bm.bmHeight;  // bottom-up rows, as requested
    int colors = 0;
    if (bpp <= 8) {
        colors = 1 << bpp;
        if (palette) {
            PALETTEENTRY entries[256];
            const UINT n = ::GetPaletteEntries(palette, 0, static_cast<UINT>(colors), entries);
            // The given palette replaces the colours GetDIBits returned; entries beyond n keep
            // theirs.
            for (UINT i = 0; i < n && i < UINT(colors); ++i)
                bmi->bmiColors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
        }
    }
    auto page = std::make_unique<ImgPage>();
    int rc = page->FromDIB(h, colors ? bmi->bmiColors : nullptr, colors, bits.data(), bits.size());
    if (rc == IMG_SUCCESS) rc = page->ChangeOrder(ImgOrder::TopDown);
    if (rc == IMG_SUCCESS && bpp == 16) rc = page->ColorRes(24, IMG_CRF_NODITHER);
    if (rc != IMG_SUCCESS) {
        SetError(rc);
        return;
    }
    if (bpp == 1) {
        const RGBQUAD e0 = page->Palette()[0];
        // Index 0 must be white on 1-bit pages. With a black and white palette in that order,
        // inverting the bits and swapping the palette together leaves the picture looking the
        // same.
        if (!(e0.rgbRed == 0xFF && e0.rgbGreen == 0xFF && e0.rgbBlue == 0xFF)) {
            page->Invert();
            const RGBQUAD wb[2] = {{0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0}};
            page->SetPalette(wb, 2);
        }
    }
    page->SetResolution(dpi > 0 ? dpi : 300, dpi > 0 ? dpi : 300);
    FinishPage(std::move(page));
}
