// A character image handed to glyphkit as plain pixels: 1 or 8 bits per pixel,
// rows top-down, with an optional palette. It is the form in which callers pass
// the normalised 50 x 50 character bitmap and its palette.
#pragma once

#include "glyphkit/glyphkit_api.h"
#include "wintypes.h"

struct GLYPHKIT_API CGlyphBitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 1;          // 1 (most significant bit first) or 8
    int stride = 0;                // bytes from one row to the next
    const BYTE* bits = nullptr;    // first (top) row
    const RGBQUAD* palette = nullptr;  // null: 1 bit 0 = black, 1 = white; 8 bits = grey level
    int paletteCount = 0;

    // True when the description can be read without going outside the buffer's rows.
    bool IsUsable() const;
    // True when pixel (x, y) is ink, i.e. its colour is nearer to black than to white.
    bool IsInk(int x, int y) const;
};

// The 50 x 50 grid every feature extractor works on: 1 = ink, 0 = background;
// row 0 is the first row of the image.
constexpr int GLYPH_GRID = 50;
constexpr int GLYPH_RAW_SAMPLE_BYTES = 400;  // 50 rows of 8 bytes

struct CGlyphGrid {
    unsigned char ink[GLYPH_GRID][GLYPH_GRID];  // [y][x]

    // A raw sample: row y starts at byte 8 y, pixel x is bit 7 - x % 8 of byte x / 8,
    // a 0 bit is ink.
    void FromRaw(const char* sample);
    // A bitmap, stretched to 50 x 50 by nearest pixel when it has another size. An
    // unusable bitmap gives an empty grid.
    void FromBitmap(const CGlyphBitmap& bitmap);
};
