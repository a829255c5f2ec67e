// Strokes drawn into bitmaps compared pixel by pixel with reference pictures:
// thin and wide pens, cosmetic and geometric styles, every kind of mix mode,
// clip regions, self-crossing figures and lines that run far off the bitmap.
// The references were drawn by the mask renderer before strokes were drawn
// straight into the pixels; the pictures must not change with how a stroke is
// drawn. MORVALEN_UPDATE_REFERENCE=1 writes them again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"

namespace {

constexpr int kCellW = 72, kCellH = 60, kCols = 9, kRows = 8;
constexpr int kSheetW = kCellW * kCols, kSheetH = kCellH * kRows;

struct PenCase {
    int style;    // CreatePen style, or the ExtCreatePen style when ext
    int width;
    bool ext;
    int bkMode;
};

const PenCase kPens[] = {
    {PS_SOLID, 0, false, TRANSPARENT},
    {PS_SOLID, 1, false, TRANSPARENT},
    {PS_DASH, 0, false, TRANSPARENT},
    {PS_DOT, 0, false, OPAQUE},
    {PS_DASHDOT, 1, false, OPAQUE},
    {PS_COSMETIC | PS_ALTERNATE, 1, true, TRANSPARENT},
    {PS_SOLID, 3, false, TRANSPARENT},
    {PS_SOLID, 8, false, TRANSPARENT},
    {PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 6, true, TRANSPARENT},
    {PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, 5, true, TRANSPARENT},
    {PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_ROUND, 4, true, TRANSPARENT},
    {PS_COSMETIC | PS_USERSTYLE, 1, true, OPAQUE},
};
const int kRops[] = {R2_COPYPEN, R2_XORPEN, R2_NOT, R2_MERGEPEN, R2_MASKPEN, R2_NOTXORPEN};

HPEN MakePen(const PenCase& c, COLORREF color) {
    if (!c.ext) return CreatePen(c.style, c.width, color);
    LOGBRUSH lb{BS_SOLID, color, 0};
    const DWORD user[] = {5, 3, 2, 3};
    const bool styled = (c.style & PS_STYLE_MASK) == PS_USERSTYLE;
    return ExtCreatePen(static_cast<DWORD>(c.style), static_cast<DWORD>(c.width), &lb, styled ? 4 : 0,
                        styled ? user : nullptr);
}

// One cell's figure at (x, y): a self-crossing LineTo chain, a zigzag
// polyline that folds back over itself, two overlapping polylines in one call,
// an outline-only rectangle, an arc and a line that leaves the cell.
void Figure(HDC dc, int x, int y) {
    MoveToEx(dc, x + 4, y + 6, nullptr);
    LineTo(dc, x + 30, y + 30);
    LineTo(dc, x + 30, y + 6);
    LineTo(dc, x + 4, y + 30);
    LineTo(dc, x + 4, y + 6);
    const POINT zig[] = {{x + 36, y + 4}, {x + 66, y + 20}, {x + 36, y + 26}, {x + 68, y + 8}, {x + 50, y + 28}};
    Polyline(dc, zig, 5);
    const POINT pp[] = {{x + 6, y + 40}, {x + 40, y + 52}, {x + 8, y + 54}, {x + 38, y + 38}, {x + 20, y + 56}};
    const DWORD counts[] = {3, 2};
    PolyPolyline(dc, pp, counts, 2);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, x + 44, y + 34, x + 68, y + 56);
    SelectObject(dc, oldBrush);
    Arc(dc, x + 40, y + 30, x + 72, y + 62, x + 72, y + 40, x + 40, y + 40);
    MoveToEx(dc, x + 60, y + 58, nullptr);
    LineTo(dc, x + 60 + 3 * kCellW, y + 58 + 2 * kCellH);
}

// The sheet: a background the mix modes show on, one cell per pen and mix
// mode (clipped to the cell, to two parts of it, or not at all), then long
// lines through the whole sheet under a scaling map mode, far beyond its edges.
void DrawSheet(HDC dc, bool colour) {
    RECT all{0, 0, kSheetW, kSheetH};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH dark = CreateSolidBrush(colour ? RGB(20, 90, 160) : RGB(0, 0, 0));
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            RECT band{c * kCellW + kCellW / 2, r * kCellH, c * kCellW + kCellW * 3 / 4, (r + 1) * kCellH};
            FillRect(dc, &band, dark);
        }
    DeleteObject(dark);
    const COLORREF ink = colour ? RGB(200, 30, 90) : RGB(0, 0, 0);
    int cell = 0;
    for (const PenCase& pc : kPens)
        for (int rop : kRops) {
            const int x = (cell % kCols) * kCellW, y = (cell / kCols) * kCellH;
            SaveDC(dc);
            if (cell % 3 == 1) IntersectClipRect(dc, x, y, x + kCellW, y + kCellH);
            if (cell % 3 == 2) {
                HRGN a = CreateRectRgn(x, y, x + kCellW / 2, y + kCellH);
                HRGN b = CreateRectRgn(x + kCellW / 2 + 6, y + 10, x + kCellW, y + kCellH - 10);
                CombineRgn(a, a, b, RGN_OR);
                SelectClipRgn(dc, a);
                DeleteObject(a);
                DeleteObject(b);
            }
            HPEN pen = MakePen(pc, (cell % 2) ? ink : RGB(255, 255, 255));
            HPEN old = SelectObject(dc, pen);
            SetROP2(dc, rop);
            SetBkMode(dc, pc.bkMode);
            SetBkColor(dc, colour ? RGB(250, 220, 40) : RGB(255, 255, 255));
            Figure(dc, x, y);
            SelectObject(dc, old);
            DeleteObject(pen);
            RestoreDC(dc, -1);
            ++cell;
        }
    // Device pixels per logical unit 0.3: a 12-unit pen is 3.6 pixels wide.
    SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SetViewportExtEx(dc, 300, 300, nullptr);
    const struct {
        int width, rop;
    } longs[] = {{0, R2_XORPEN}, {12, R2_COPYPEN}, {12, R2_XORPEN}, {40, R2_NOTXORPEN}, {0, R2_COPYPEN}};
    int k = 0;
    for (const auto& l : longs) {
        HPEN pen = CreatePen(PS_SOLID, l.width, ink);
        HPEN old = SelectObject(dc, pen);
        SetROP2(dc, l.rop);
        MoveToEx(dc, -4000 + 700 * k, -3000, nullptr);
        LineTo(dc, 2600 + 300 * k, 1900 - 200 * k);
        LineTo(dc, 100 + 350 * k, 1500);
        LineTo(dc, 3000000, -2000000);
        const POINT far[] = {{-5000000, 800 + 100 * k}, {5000000, 820 + 100 * k + 30 * k}};
        Polyline(dc, far, 2);
        SelectObject(dc, old);
        DeleteObject(pen);
        ++k;
    }
    // Wide geometric pens of other ends and joins, and a dashed one, across the sheet.
    const struct {
        DWORD style;
        int width, rop;
    } geometric[] = {{PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 40, R2_XORPEN},
                     {PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, 30, R2_COPYPEN},
                     {PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 24, R2_NOTXORPEN}};
    k = 0;
    for (const auto& g : geometric) {
        LOGBRUSH lb{BS_SOLID, ink, 0};
        const DWORD user[] = {90, 40};
        HPEN pen = ExtCreatePen(g.style, static_cast<DWORD>(g.width), &lb, (g.style & PS_USERSTYLE) ? 2 : 0,
                                (g.style & PS_USERSTYLE) ? user : nullptr);
        HPEN old = SelectObject(dc, pen);
        SetROP2(dc, g.rop);
        const POINT zig[] = {{-300 + 200 * k, 100}, {1800 - 300 * k, 1500}, {2100, 200 + 400 * k}};
        Polyline(dc, zig, 3);
        MoveToEx(dc, 2150, 50 + 300 * k, nullptr);
        LineTo(dc, 100 + 500 * k, 1580);
        SelectObject(dc, old);
        DeleteObject(pen);
        ++k;
    }
    RestoreDC(dc, -1);
}

struct Offscreen {
    HDC dc;
    HBITMAP bmp, old;
    Offscreen(int w, int h, int bpp) : dc(CreateCompatibleDC(nullptr)), bmp(CreateBitmap(w, h, 1, bpp, nullptr)) {
        old = static_cast<HBITMAP>(SelectObject(dc, bmp));
    }
    ~Offscreen() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};

// Pixels of a bitmap as 0xRRGGBB through a 32-bit copy.
std::vector<COLORREF> PixelsOf(HDC dc, int w, int h) {
    std::vector<COLORREF> px;
    px.reserve(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(GetPixel(dc, x, y));
    return px;
}

TEST(Strokes, TheLineSheetMatchesItsReferenceOnOneBitAndTrueColourBitmaps) {
    const struct {
        int bpp;
        bool colour;
        const char* file;
    } sheets[] = {{1, false, "strokes_sheet_1bit.png"}, {32, true, "strokes_sheet_rgb.png"}};
    for (const auto& sh : sheets) {
        SCOPED_TRACE(sh.file);
        Offscreen drawn(kSheetW, kSheetH, sh.bpp);
        DrawSheet(drawn.dc, sh.colour);
        const std::string ref = std::string(MORVALEN_TEST_DATA) + "/gdi/" + sh.file;
        ASSERT_TRUE(WriteBitmapPng(drawn.bmp, (std::string(MORVALEN_BINARY_DIR) + "/" + sh.file).c_str()));
        if (std::getenv("MORVALEN_UPDATE_REFERENCE")) {
            ASSERT_TRUE(WriteBitmapPng(drawn.bmp, ref.c_str()));
        }
        HBITMAP want = ReadBitmapPng(ref.c_str());
        ASSERT_NE(want, nullptr) << ref;
        HDC wdc = CreateCompatibleDC(nullptr);
        HBITMAP old = SelectObject(wdc, want);
        const std::vector<COLORREF> a = PixelsOf(drawn.dc, kSheetW, kSheetH), b = PixelsOf(wdc, kSheetW, kSheetH);
        SelectObject(wdc, old);
        DeleteObject(want);
        DeleteDC(wdc);
        ASSERT_EQ(a.size(), b.size());
        size_t differ = 0, first = a.size();
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i] && !differ++) first = i;
        EXPECT_EQ(differ, 0u) << "first at x " << first % kSheetW << ", y " << first / kSheetW;
    }
}

}  // namespace
