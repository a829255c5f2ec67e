// A plot like the speed benchmark's (wandering polylines of short segments in
// four pens, long lines across the sheet, wide pens and a dashed line type)
// played into a 1-bit bitmap and compared pixel by pixel with its reference.
// MORVALEN_UPDATE_REFERENCE=1 writes the reference again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/gdi/dc.h"
#include "tests/cadexchange/hpgl/hpgltest.h"

namespace {

using namespace hpgltest;

// The reference picture depends on the exact sequence of random draws. Adding, removing or
// reordering one changes all the coordinates after it and calls for a new reference.
std::string MakePlot() {
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> start(2000, 14000), step(-120, 120), any(0, 16800);
    std::string s = "IN;IP0,0,16800,11880;PW0.2,1;PW0.35,2;PW0.7,3;PW1.4,4;";
    for (int line = 0; line < 24; ++line) {
        // y is scaled to the sheet's proportions: a draw of 14000 becomes 14000 * 11880 / 16800 =
        // 9900.
        int x = start(rng), y = start(rng) * 11880 / 16800;
        s += "SP" + std::to_string(1 + line % 4) + ";PU" + std::to_string(x) + "," + std::to_string(y) + ";PD";
        for (int i = 0; i < 200; ++i) {
            // Clamping keeps the walk on the sheet; a step past an edge ends on it.
            x = std::clamp(x + step(rng), 0, 16800);
            y = std::clamp(y + step(rng), 0, 11880);
            // One PD carries all 200 pairs, so a comma goes before each pair but the first.
            s += (i ? "," : "") + std::to_string(x) + "," + std::to_string(y);
        }
        s += ";";
    }
    for (int line = 0; line < 60; ++line) {
        if (line == 40) s += "LT2,4;";
        s += "SP" + std::to_string(1 + line % 4) + ";PU" + std::to_string(any(rng)) + "," +
             std::to_string(any(rng) * 11880 / 16800) + ";PD" + std::to_string(any(rng)) + "," +
             std::to_string(any(rng) * 11880 / 16800) + ";";
    }
    s += "PU;SP0;";
    return s;
}

TEST(HpglPicture, ThePlotOfShortAndLongLinesMatchesItsReference) {
    TempFolder folder;
    Result r = Convert(folder, MakePlot());
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.pages.size(), 1u);
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(r.pages[0].bits.size()), r.pages[0].bits.data());
    ASSERT_NE(emf, nullptr);
    const ENHMETAHEADER& h = r.pages[0].Header();
    const int dpi = 120;
    // The frame is in hundredths of a millimetre, 2540 to the inch. A right edge of 42000 gives
    // 42000 * 120 / 2540 = 1984, and the added pixel covers the fraction cut off.
    const int w = static_cast<int>(int64_t{h.rclFrame.right} * dpi / 2540) + 1;
    const int hh = static_cast<int>(int64_t{h.rclFrame.bottom} * dpi / 2540) + 1;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(w, hh, 1, 1, nullptr);
    HBITMAP old = SelectObject(dc, bmp);
    RECT all{0, 0, w, hh};
    // Playing draws only the ink, so the background must be white first for the comparison and the
    // ink count to mean anything.
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_TRUE(PlayEnhMetaFile(dc, emf, &all));
    DeleteEnhMetaFile(emf);
    const std::string ref = std::string(MORVALEN_TEST_DATA) + "/hpgl/plot_lines_1bit.png";
    // Written before the comparison, so a failed run leaves its picture to set beside the
    // reference.
    ASSERT_TRUE(WriteBitmapPng(bmp, (std::string(MORVALEN_BINARY_DIR) + "/plot_lines_1bit.png").c_str()));
    // In an update run the comparison below reads back the picture just written, which leaves the
    // ink count as the real check.
    if (std::getenv("MORVALEN_UPDATE_REFERENCE")) {
        ASSERT_TRUE(WriteBitmapPng(bmp, ref.c_str()));
    }
    HBITMAP want = ReadBitmapPng(ref.c_str());
    ASSERT_NE(want, nullptr) << ref;
    HDC wdc = CreateCompatibleDC(nullptr);
    HBITMAP wold = SelectObject(wdc, want);
    long differ = 0, ink = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < hh; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF a = GetPixel(dc, x, y);
            ink += a == 0;
            // The count rises only for a differing pixel, and the position is stored only while
            // the count was still 0.
            if (a != GetPixel(wdc, x, y) && !differ++) firstX = x, firstY = y;
        }
    EXPECT_EQ(differ, 0) << "first at x " << firstX << ", y " << firstY;
    EXPECT_GT(ink, 20000) << "the plot draws";
    // A bitmap must be out of its device context before it is deleted, so the old one is selected
    // back first.
    SelectObject(wdc, wold);
    DeleteObject(want);
    DeleteDC(wdc);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

}  // namespace
