// Leptonica copies of the program's pages, for the benchmarks that run a
// Leptonica peer beside our code.
#pragma once

#include <leptonica/allheaders.h>

#include <cstddef>

#include "platform/imaging/imgkit.h"

// A 1-bit PIX with the pixels of a 1-bit page (bit 1 is ink in both), rows
// padded with white to Leptonica's 32-bit words. The caller destroys it.
inline PIX* MonoPix(const ImgPage& pg) {
    PIX* p = pixCreate(pg.Width(), pg.Height(), 1);
    l_uint32* data = pixGetData(p);
    const int wpl = pixGetWpl(p);
    const int bytes = (pg.Width() + 7) / 8;
    for (int y = 0; y < pg.Height(); ++y) {
        const BYTE* row = pg.RowPtr(y);
        for (int wd = 0; wd < wpl; ++wd) {
            l_uint32 v = 0;
            for (int b = 0; b < 4; ++b) {
                const int k = wd * 4 + b;
                v = (v << 8) | (k < bytes ? row[k] : 0);
            }
            data[size_t(y) * size_t(wpl) + size_t(wd)] = v;
        }
    }
    return p;
}
