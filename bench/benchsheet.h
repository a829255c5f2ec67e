// The scan of the drawing benchmarks: a 1-bit sheet with a frame, a grid
// every 300 pixels, filled blocks and specks in rows like lettering (the same
// for every run), and the same scan as a cairo A1 mask for the peers.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "platform/imaging/imgkit.h"

inline void DrawBenchSheet(ImgPage& page, int w, int h) {
    auto ink = [&](int x0, int y0, int x1, int y1) {
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y) {
            BYTE* row = page.RowPtr(y);
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) row[x >> 3] = BYTE(row[x >> 3] | (0x80 >> (x & 7)));
        }
    };
    ink(200, 200, w - 200, 212);
    ink(200, h - 212, w - 200, h - 200);
    ink(200, 200, 212, h - 200);
    ink(w - 212, 200, w - 200, h - 200);
    for (int y = 500; y < h - 300; y += 300) ink(220, y, w - 220, y + 3);
    for (int x = 500; x < w - 300; x += 300) ink(x, 220, x + 3, h - 220);
    std::mt19937 rng(1);
    for (int i = 0; i < 400; ++i) {
        const int x = int(rng() % (w - 600)) + 300, y = int(rng() % (h - 600)) + 300;
        ink(x, y, x + 20 + int(rng() % 200), y + 20 + int(rng() % 200));
    }
    for (int line = 0; line < 400; ++line) {
        const int y = int(rng() % (h - 600)) + 300, x = int(rng() % (w - 3000)) + 300;
        for (int c = 0; c < 80; ++c) ink(x + c * 30, y, x + c * 30 + 4 + int(rng() % 16), y + 30);
    }
}

// A new A1 surface (the caller destroys it) with the page's black pixels opaque.
inline cairo_surface_t* BenchMaskOf(const ImgPage& page, int w, int h) {
    cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A1, w, h);
    cairo_surface_flush(m);
    unsigned char* bits = cairo_image_surface_get_data(m);
    const int stride = cairo_image_surface_get_stride(m);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = page.RowPtr(y);
        uint32_t* out = reinterpret_cast<uint32_t*>(bits + size_t(stride) * size_t(y));
        for (int x = 0; x < w; ++x)
            if ((row[x >> 3] >> (7 - (x & 7))) & 1) out[x >> 5] |= uint32_t(1) << (x & 31);
    }
    cairo_surface_mark_dirty(m);
    return m;
}
