// Small 1-bit rasters drawn from text for the clean-up and trace tests:
// '#' is ink, anything else white.
#pragma once

#include <string>
#include <vector>

#include "raster/traster.h"

// Puts text drawings and boxes as ink on a raster's page and reads the page back as text, so that
// tests can compare shapes as strings. Writing and reading share one layout: eight pixels to a
// byte, the leftmost in the highest bit. Coordinates are not checked, so callers must stay inside
// the page.
inline void SetInk(CTRaster& r, int x, int y, bool ink) {
    BYTE* row = r.GetPage()->RowPtr(y);
    const BYTE bit = BYTE(0x80 >> (x & 7));
    if (ink)
        row[x >> 3] |= bit;
    else
        row[x >> 3] &= BYTE(~bit);
}

inline bool InkAt(const CTRaster& r, int x, int y) {
    const BYTE* row = r.GetPage()->RowPtr(y);
    // For x = 10 this reads row[1] and shifts it by 7 - 2 = 5.
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

inline void Draw(CTRaster& r, const std::vector<std::string>& art, int x0 = 0, int y0 = 0) {
    for (size_t y = 0; y < art.size(); ++y)
        for (size_t x = 0; x < art[y].size(); ++x)
            if (art[y][x] == '#') SetInk(r, x0 + int(x), y0 + int(y), true);
}

inline void FillBox(CTRaster& r, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) SetInk(r, x, y, true);
}

inline std::vector<std::string> Picture(const CTRaster& r) {
    std::vector<std::string> out;
    const CSize s = r.GetSize();
    for (int y = 0; y < s.cy; ++y) {
        std::string line;
        for (int x = 0; x < s.cx; ++x) line += InkAt(r, x, y) ? '#' : '.';
        out.push_back(line);
    }
    return out;
}
