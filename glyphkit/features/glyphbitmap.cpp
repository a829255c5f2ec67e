/*
 * Reduces 1- or 8-bit images and raw samples to the 50 x 50 ink grid. FromBitmap checks IsUsable
 * once and then asks IsInk for one source pixel per grid cell; IsInk itself checks neither the
 * description nor the coordinates.
 */
#include "glyphkit/features/glyphbitmap.h"

#include <cstring>

bool CGlyphBitmap::IsUsable() const {
    if (!bits || width <= 0 || height <= 0) return false;
    if (bitsPerPixel != 1 && bitsPerPixel != 8) return false;
    // Width 50 at 1 bit needs (50 + 7) / 8 = 7 bytes; the LL keeps width + 7 from overflowing.
    const long long rowBytes = bitsPerPixel == 1 ? (width + 7LL) / 8 : width;
    if (stride < rowBytes) return false;
    if (paletteCount < 0 || (paletteCount > 0 && !palette)) return false;
    return true;
}

bool CGlyphBitmap::IsInk(int x, int y) const {
    const BYTE* row = bits + static_cast<long long>(y) * stride;
    int index;
    if (bitsPerPixel == 1)
        index = (row[x >> 3] >> (7 - (x & 7))) & 1;
    else
        index = row[x];
    int r, g, b;
    // An index beyond the palette is read as if there were no palette.
    if (palette && index < paletteCount) {
        r = palette[index].rgbRed;
        g = palette[index].rgbGreen;
        b = palette[index].rgbBlue;
    } else if (bitsPerPixel == 1) {
        r = g = b = index ? 255 : 0;
    } else {
        r = g = b = index;
    }
    // Nearest of black and white by luminance.
    return r * 299 + g * 587 + b * 114 < 128 * 1000;
}

void CGlyphGrid::FromRaw(const char* sample) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(sample);
    for (int y = 0; y < GLYPH_GRID; ++y) {
        // The 50 pixels fill 7 bytes; the eighth is padding.
        const unsigned char* row = bytes + 8 * y;
        for (int x = 0; x < GLYPH_GRID; ++x)
            ink[y][x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 1;
    }
}

void CGlyphGrid::FromBitmap(const CGlyphBitmap& bitmap) {
    std::memset(ink, 0, sizeof ink);
    if (!bitmap.IsUsable()) return;
    for (int y = 0; y < GLYPH_GRID; ++y) {
        // With height 100, y = 49 reads row 98; sy stays below height because y < 50.
        const int sy = static_cast<int>(static_cast<long long>(y) * bitmap.height / GLYPH_GRID);
        for (int x = 0; x < GLYPH_GRID; ++x) {
            const int sx = static_cast<int>(static_cast<long long>(x) * bitmap.width / GLYPH_GRID);
            ink[y][x] = bitmap.IsInk(sx, sy) ? 1 : 0;
        }
    }
}
