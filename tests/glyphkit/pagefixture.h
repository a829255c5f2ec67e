// Test pages for segmentation: a 1-bit page drawn with the 5 x 7 test font
// (each font pixel a square cell), with the boxes (right and bottom
// inclusive) of what was drawn, written as a TIFF file for CScan.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/glyphkit/glyphfont.h"
#include "glyphkit/scan/glyphtiff.h"
#include "glyphkit/scan/scan.h"

namespace pagefixture {

// Glyphs of the page font: the test font plus a lower-case i with its dot.
inline const glyphfont::Glyph* FindGlyph(char code) {
    static const glyphfont::Glyph i{'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}};
    if (code == 'i') return &i;
    for (const auto& g : glyphfont::Font())
        if (g.code == code) return &g;
    return nullptr;
}

inline bool Near(const RECT& a, const RECT& b, int tolerance = 1) {
    return std::abs(a.left - b.left) <= tolerance && std::abs(a.top - b.top) <= tolerance &&
           std::abs(a.right - b.right) <= tolerance && std::abs(a.bottom - b.bottom) <= tolerance;
}

inline RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

inline std::string Str(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

struct WordBoxes {
    RECT box;
    std::vector<RECT> characters;
};

struct RowBoxes {
    RECT box;
    std::vector<WordBoxes> words;
};

class Page {
public:
    Page(int width, int height) : m_width(width), m_height(height), m_ink(size_t(width) * size_t(height), 0) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void Fill(int left, int top, int right, int bottom) {  // right, bottom exclusive
        for (int y = std::max(top, 0); y < std::min(bottom, m_height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, m_width); ++x) m_ink[size_t(y) * size_t(m_width) + size_t(x)] = 1;
    }
    bool Ink(int x, int y) const { return m_ink[size_t(y) * size_t(m_width) + size_t(x)] != 0; }

    // Draws one glyph with its top left cell at (x, y); returns its ink box.
    RECT Glyph(char code, int x, int y, int cell) {
        const glyphfont::Glyph* g = FindGlyph(code);
        EXPECT_NE(g, nullptr) << code;
        RECT box{1 << 30, 1 << 30, -1, -1};
        if (!g) return box;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c)
                if (g->rows[r][c] == '#') {
                    const RECT cellBox{x + c * cell, y + r * cell, x + (c + 1) * cell - 1, y + (r + 1) * cell - 1};
                    Fill(cellBox.left, cellBox.top, cellBox.right + 1, cellBox.bottom + 1);
                    box = Union(box, cellBox);
                }
        return box;
    }

    // Draws a line of text: letters `spacing` pixels apart, words (split at
    // spaces) `wordSpacing` pixels apart. Returns the boxes of what was drawn.
    RowBoxes Text(const std::string& text, int x, int y, int cell, int spacing, int wordSpacing) {
        RowBoxes row{{1 << 30, 1 << 30, -1, -1}, {}};
        WordBoxes word{{1 << 30, 1 << 30, -1, -1}, {}};
        auto endWord = [&] {
            if (word.characters.empty()) return;
            row.box = Union(row.box, word.box);
            row.words.push_back(word);
            word = WordBoxes{{1 << 30, 1 << 30, -1, -1}, {}};
        };
        bool first = true;
        for (char ch : text) {
            if (ch == ' ') {
                endWord();
                x += wordSpacing - spacing;
                continue;
            }
            if (!first) x += spacing;
            first = false;
            const RECT box = Glyph(ch, x, y, cell);
            word.box = Union(word.box, box);
            word.characters.push_back(box);
            x += 5 * cell;
        }
        endWord();
        return row;
    }

    CGlyphBilevelImage Image() const {
        CGlyphBilevelImage image;
        image.width = m_width;
        image.height = m_height;
        image.bits.assign(image.Stride() * size_t(m_height), 0);
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (Ink(x, y)) image.bits[image.Stride() * size_t(y) + size_t(x / 8)] |= BYTE(0x80 >> (x % 8));
        return image;
    }

private:
    int m_width;
    int m_height;
    std::vector<char> m_ink;
};

// A TIFF file of the page in the test's temporary folder, removed with the object.
class PageFile {
public:
    explicit PageFile(const Page& page) {
        static int counter = 0;
        m_path = ::testing::TempDir() + "glyphpage_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".tif";
        CString error;
        EXPECT_TRUE(GlyphWriteBilevelTiffFile(m_path.c_str(), page.Image(), error)) << error.GetString();
    }
    ~PageFile() { ::unlink(m_path.c_str()); }
    CString Path() const { return CString(m_path.c_str()); }

private:
    std::string m_path;
};

// Segments the page with the algorithm; the page is owned by the result.
inline std::unique_ptr<CSegmentedPage> Segment(const Page& page, int algorithm, int maxHeight, int minHeight,
                                               int keepSingle, int (*progress)(void*, int) = nullptr,
                                               void* user = nullptr) {
    PageFile file(page);
    CString path = file.Path();
    CScan scan(&path, algorithm);
    return std::unique_ptr<CSegmentedPage>(scan.Scan(maxHeight, minHeight, keepSingle, progress, user));
}

// The page model as plain boxes, in list order.
struct AreaBoxes {
    RECT box;
    std::vector<RowBoxes> rows;
};

inline std::vector<AreaBoxes> Boxes(CSegmentedPage& page) {
    std::vector<AreaBoxes> areas;
    for (POSITION pa = page.GetHeadPositionTextArea(); pa;) {
        CTextArea* a = page.GetNextTextArea(pa);
        AreaBoxes area{a->m_rcBox, {}};
        for (POSITION pr = a->GetHeadPositionRow(); pr;) {
            CRow* r = a->GetNextRow(pr);
            RowBoxes row{r->m_rcBox, {}};
            for (POSITION pw = r->GetHeadPositionWord(); pw;) {
                CWord* w = r->GetNextWord(pw);
                WordBoxes word{w->m_rcBox, {}};
                for (POSITION pc = w->GetHeadPositionCharacter(); pc;) word.characters.push_back(w->GetNextCharacter(pc)->m_rcBox);
                row.words.push_back(word);
            }
            area.rows.push_back(row);
        }
        areas.push_back(area);
    }
    return areas;
}

}  // namespace pagefixture
