// The legend of a drawing comparison: a rounded, shadowed box with a bold
// header and one row per class of pixels (a text, optionally a second text
// column, and a coloured rounded swatch), drawn as an enhanced metafile in
// pixels of 300 dpi from a small ini text.
//
// The text has a section "Main" (Header, HeaderFont, HeaderSize in 1/10 mm,
// Size "w;h" mm of the swatches, Margins mm, Frame pixels, FrameColor and
// BackgrColor "r;g;b", Font, FontSize in 1/10 mm, Legs) and one section
// "Leg%d" per row (Description, Description2, Color, FillType: -1 solid,
// else a hatch style). The two bytes A5 A5 in a description break the line.
// A missing key reads as empty (0).
#pragma once

#include <vector>

#include "afxstr.h"
#include "atltypes.h"
#include "wintypes.h"

class CDC;

// The values the comparison writes: rows "Unchanged", "Deleted", "Added" in
// the colours of the three compared classes.
constexpr COLORREF kCompareUnchanged = 0x202020;   // RGB(32, 32, 32)
constexpr COLORREF kCompareDeleted = 0x0000FF;     // RGB(255, 0, 0)
constexpr COLORREF kCompareAdded = 0xFF0000;       // RGB(0, 0, 255)
CString CompareLegendSettings();

struct CCompareLegendRow {
    CString text1, text2;    // line breaks made
    COLORREF color = 0;
    int fillType = -1;
    int extraHeight = 0;     // pixels of the lines after the first
    CRect swatch;            // where the swatch goes
    CPoint text1At, text2At;
};

struct CCompareLegendLayout {
    int width = 0, height = 0;        // W x H pixels
    int margin = 0;                   // pixels
    CSize swatch;                     // pixels
    int columns = 3;                  // margins across: 4 with a second text column
    int headerCell = 0, rowCell = 0;  // font cell heights, pixels
    CString header, headerFace, face;
    CSize headerSize;
    // The widest text of each column, and the width the texts take across:
    // with a second column both widest texts, so that each row's swatch
    // follows the widest text of its own column.
    int widestText1 = 0, widestText2 = 0, widestRow = 0;
    int frameWidth = 0;
    COLORREF frameColor = 0, background = 0;
    std::vector<CCompareLegendRow> rows;
};

// The largest legend side drawn, in pixels; larger settings give no legend.
constexpr int kMaxLegendSide = 20000;

// Reads and measures the settings with the fonts made on the measuring
// context (a memory context of the screen when null). FALSE when the
// settings give no drawable legend (a side of 0 or beyond kMaxLegendSide).
BOOL MeasureCompareLegend(const CString& settings, CDC* measure, CCompareLegendLayout& layout);

// The legend metafile, described "ZOVLegend", its header bounds (0, 0, W, H)
// pixels of 300 dpi; the caller owns it. Null when it cannot be drawn.
HENHMETAFILE MakeCompareLegend(const CString& settings, CDC* measure);

// A soft shadow for a rectangle: four rounded rectangles (corner 25) moved by
// 4 pixels, shrinking by 1 pixel each, in 2-pixel pens of the greys 172, 153,
// 134 and 115, unfilled.
void DrawShadow(CDC* dc, const CRect& rect);
