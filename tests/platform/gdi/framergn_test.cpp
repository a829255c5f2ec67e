// FrameRgn: the border inside a region, of the given width and height, filled
// with a brush whose pattern follows the DC's brush origin.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/crgn.h"
#include "tests/platform/gdi/offscreen.h"

namespace {

constexpr COLORREF kBack = RGB(1, 2, 3);

// The pixels of the off-screen picture as rows of '#' (painted) and '.'.
std::string Picture(const COffscreen& off) {
    std::string s;
    for (int y = 0; y < off.Height(); ++y) {
        for (int x = 0; x < off.Width(); ++x) s += off.At(x, y) == kBack ? '.' : '#';
        s += '\n';
    }
    return s;
}

TEST(FrameRgn, PaintsTheBorderInsideTheRegionOfTheGivenWidthAndHeight) {
    struct Case {
        const char* name;
        RECT a, b;  // the region: a, with b OR-combined when not empty
        int width, height;
        const char* picture;
    };
    const Case cases[] = {
        {"one rectangle 1 x 1", {1, 1, 6, 5}, {0, 0, 0, 0}, 1, 1,
         "........\n"
         ".#####..\n"
         ".#...#..\n"
         ".#...#..\n"
         ".#####..\n"
         "........\n"},
        {"one rectangle 2 wide, 1 high", {1, 1, 7, 5}, {0, 0, 0, 0}, 2, 1,
         "........\n"
         ".######.\n"
         ".##..##.\n"
         ".##..##.\n"
         ".######.\n"
         "........\n"},
        // The inner corner's pixel has its four neighbours in the region.
        {"an L of two rectangles", {0, 0, 3, 6}, {3, 3, 8, 6}, 1, 1,
         "###.....\n"
         "#.#.....\n"
         "#.#.....\n"
         "#..#####\n"
         "#......#\n"
         "########\n"},
        {"a frame wider than the region fills it", {2, 2, 4, 4}, {0, 0, 0, 0}, 2, 2,
         "........\n"
         "........\n"
         "..##....\n"
         "..##....\n"
         "........\n"
         "........\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COffscreen off(8, 6, kBack);
        CRgn rgn, extra;
        rgn.CreateRectRgnIndirect(&c.a);
        if (c.b.right > c.b.left) {
            extra.CreateRectRgnIndirect(&c.b);
            rgn.CombineRgn(&rgn, &extra, RGN_OR);
        }
        CBrush brush(RGB(200, 0, 0));
        EXPECT_TRUE(off.DC()->FrameRgn(&rgn, &brush, c.width, c.height));
        EXPECT_EQ(Picture(off), c.picture);
    }
}

TEST(FrameRgn, APatternBrushMarchesWithTheBrushOriginAndAnEmptyFrameIsRefused) {
    // An 8 x 1 pattern: blue at x 0..3, white at 4..7.
    CBitmap bmp;
    DWORD bits[8];
    for (int i = 0; i < 8; ++i) bits[i] = i < 4 ? 0x0000FF : 0xFFFFFF;
    ASSERT_TRUE(bmp.CreateBitmap(8, 1, 1, 32, bits));
    CBrush brush;
    ASSERT_TRUE(brush.CreatePatternBrush(&bmp));
    CRgn rgn;
    rgn.CreateRectRgn(0, 0, 16, 3);
    const COLORREF blue = RGB(0, 0, 255), white = RGB(255, 255, 255);
    for (int origin : {0, 1, 3, 7}) {
        SCOPED_TRACE(origin);
        COffscreen off(16, 3, kBack);
        off.DC()->SetBrushOrg(origin, 0);
        ASSERT_TRUE(off.DC()->FrameRgn(&rgn, &brush, 1, 1));
        for (int x = 0; x < 16; ++x) {
            const bool inBlue = ((x - origin) % 8 + 8) % 8 < 4;
            EXPECT_EQ(off.At(x, 0), inBlue ? blue : white) << x;
        }
        EXPECT_EQ(off.At(5, 1), kBack);  // the inside stays
    }
    COffscreen off(16, 3, kBack);
    EXPECT_FALSE(off.DC()->FrameRgn(&rgn, &brush, 0, 1));
    EXPECT_FALSE(off.DC()->FrameRgn(nullptr, &brush, 1, 1));
    EXPECT_EQ(off.Count(kBack), 48);
}

}  // namespace
