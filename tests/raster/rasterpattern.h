// A pixel pattern for raster tests and the fuzz seeds: every page is filled
// with bytes that depend on the page and a salt, so that swapped, lost or
// re-quantised pages show. Bits past a row's last pixel stay clear; 8-bit pages
// get a palette of their own.
#pragma once

#include <vector>

#include "raster/traster.h"

inline void PaintPattern(CTRaster& r, int salt) {
    for (int p = 0; p < r.GetPageCount(); ++p) {
        if (!r.SetPage(p)) continue;
        ImgPage* page = r.GetPage();
        const int bpp = page->BitsPerPixel();
        for (int y = 0; y < page->Height(); ++y) {
            BYTE* row = page->RowPtr(y);
            const int bytes = (page->Width() * bpp + 7) / 8;
            for (int x = 0; x < bytes; ++x) row[x] = BYTE((x * 7 + y * 13 + p * 31 + salt) ^ (x * y));
            if (bpp == 1 && page->Width() % 8) row[bytes - 1] &= BYTE(0xFF << (8 - page->Width() % 8));
            if (bpp == 4 && page->Width() % 2) row[bytes - 1] &= 0xF0;
        }
        if (bpp == 8) {
            std::vector<RGBQUAD> pal(256);
            for (int i = 0; i < 256; ++i) pal[size_t(i)] = {BYTE(i), BYTE(255 - i), BYTE(i * 3 + p), 0};
            page->SetPalette(pal.data(), 256);
        }
        r.SetModified(FALSE);
    }
}
