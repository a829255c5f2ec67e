// A tiny 5 x 7 bitmap font drawn into 50 x 50 character images, for the tests
// and the benchmark of the classifier nets. Each glyph is drawn in several
// variants (cell size, stroke width, offset); images come out both as raw
// 400-byte samples (0 bit = ink) and as 1-bit bitmaps with a white/black palette.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "glyphkit/features/glyphbitmap.h"

namespace glyphfont {

struct Glyph {
    char code;
    const char* rows[7];
};

inline const std::vector<Glyph>& Font() {
    static const std::vector<Glyph> font = {
        {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
        {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
        {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
        {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
        {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
        {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
        {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
        {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
        {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
        {'A', {"..#..", ".#.#.", "#...#", "#...#", "#####", "#...#", "#...#"}},
        {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
        {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
        {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    };
    return font;
}

// How a glyph is drawn: each font pixel is a cell of `cell` pixels with a
// stroke of `stroke` pixels from its top left corner; `grow` more pixels of ink
// right and below; the whole glyph starts at (left, top).
struct Style {
    int cell;
    int stroke;
    int left;
    int top;
    int grow = 0;
};

// The three training variants, and the held-out form of each: one pixel to the
// right and down, one pixel thicker.
inline std::vector<Style> TrainingStyles() {
    return {{6, 6, 10, 4}, {6, 4, 11, 5}, {5, 5, 13, 7}};
}
inline Style HeldOut(Style s) {
    s.left += 1;
    s.top += 1;
    s.grow += 1;
    return s;
}

struct Image {
    unsigned char ink[50][50] = {};

    // 50 rows of 8 bytes, 0 bit = ink, unused bits background.
    std::string Raw() const {
        std::string raw(400, '\xff');
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                if (ink[y][x]) raw[size_t(8 * y + x / 8)] = char(raw[size_t(8 * y + x / 8)] & ~(0x80 >> (x % 8)));
        return raw;
    }
};

inline Image Draw(const Glyph& g, const Style& s) {
    Image img;
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c) {
            if (g.rows[r][c] != '#') continue;
            const int x0 = s.left + c * s.cell, y0 = s.top + r * s.cell;
            for (int y = y0; y < y0 + s.stroke + s.grow; ++y)
                for (int x = x0; x < x0 + s.stroke + s.grow; ++x)
                    if (x >= 0 && x < 50 && y >= 0 && y < 50) img.ink[y][x] = 1;
        }
    return img;
}

// A 1-bit bitmap of an image with palette white (0) and black (1), holding its
// own pixel buffer.
struct Bitmap {
    std::array<BYTE, 50 * 8> bits{};
    RGBQUAD palette[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    CGlyphBitmap view;

    explicit Bitmap(const Image& img) {
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                if (img.ink[y][x]) bits[size_t(8 * y + x / 8)] |= BYTE(0x80 >> (x % 8));
        view.width = 50;
        view.height = 50;
        view.bitsPerPixel = 1;
        view.stride = 8;
        view.bits = bits.data();
        view.palette = palette;
        view.paletteCount = 2;
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
};

// Shape value of every glyph of the font: height / width of the 5 x 7 box.
constexpr double kShape = 7.0 / 5.0;

}  // namespace glyphfont
