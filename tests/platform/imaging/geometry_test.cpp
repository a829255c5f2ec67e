// Flip, reverse, rotate and resize.
#include <cmath>

#include "tests/platform/imaging/imgtest_util.h"

namespace {

// Checks flip, reverse, rotate and resize by comparing pixels with a picture whose expected places
// or colours are known beforehand. The tests build a page with MakePage, often fill it with
// Scramble from a fixed seed and keep a CopyFrom copy, then change the page and read it back
// through GetPixelColor, IsInk or SamePixels. Angles count hundredths of a degree, so 9000 is a
// quarter turn. This table drives the loops over exact moves: at 1 and 4 bits several pixels share
// a byte, at the other depths a pixel has whole bytes.
const int kDepths[] = {1, 4, 8, 16, 24, 32};

}  // namespace

TEST(ImgGeometry, FlipAndReverseMovePixelsAndUndoThemselves) {
    for (int bpp : kDepths) {
        // Odd widths leave partial bytes at 1 and 4 bits.
        ImgPage pg;
        // 13 pixels need 13 bits or 52 bits at the packed depths, leaving 3 or 4 spare bits in the
        // last byte. Mirroring whole bytes would show up here as a shift.
        MakePage(pg, 13, 5, bpp);
        Scramble(pg, 3);
        ImgPage orig;
        orig.CopyFrom(pg);
        ASSERT_EQ(pg.Flip(), IMG_SUCCESS);
        ASSERT_EQ(pg.Reverse(), IMG_SUCCESS);
        // Both calls together make a half turn: (0, 0) now holds what was at (12, 4). This loop
        // alone does not tell which call mirrors which axis.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(pg.GetPixelColor(x, y), orig.GetPixelColor(12 - x, 4 - y)) << bpp << " " << x << "," << y;
        pg.Reverse();
        pg.Flip();
        // Scramble also fills the padding, so the comparison has to go by pixels and not by stored
        // bytes.
        EXPECT_TRUE(SamePixels(pg, orig)) << bpp;
    }
}

TEST(ImgGeometry, QuarterTurnsAreExactAndClockwise) {
    for (int bpp : kDepths) {
        ImgPage pg;
        MakePage(pg, 11, 6, bpp);
        Scramble(pg, 9);
        ImgPage orig;
        orig.CopyFrom(pg);
        // A quarter turn of 11 x 6 covers 6 x 11 exactly, so the fill colour must not show in any
        // pixel of the result.
        ASSERT_EQ(pg.Rotate(9000, IMG_ROTATE_RESIZE, 0xFFFFFF), IMG_SUCCESS);
        ASSERT_EQ(pg.Width(), 6);
        ASSERT_EQ(pg.Height(), 11);
        // Clockwise on screen: the top-left pixel goes to the top-right corner.
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(pg.GetPixelColor(x, y), orig.GetPixelColor(y, 5 - x)) << bpp;
        // 9000 + 27000 is a full turn, so the original must be back without any loss.
        pg.Rotate(27000, IMG_ROTATE_RESIZE, 0xFFFFFF);
        EXPECT_TRUE(SamePixels(pg, orig)) << bpp;
        pg.Rotate(-18000, IMG_ROTATE_RESIZE, 0xFFFFFF);
        pg.Rotate(18000, IMG_ROTATE_RESIZE, 0xFFFFFF);
        EXPECT_TRUE(SamePixels(pg, orig)) << bpp;
    }
}

TEST(ImgGeometry, AngleIsTakenModuloAFullTurn) {
    for (int bpp : {1, 8, 24}) {
        ImgPage a, b;
        MakePage(a, 40, 30, bpp);
        Scramble(a, 5);
        b.CopyFrom(a);
        const int flags = IMG_ROTATE_RESIZE | IMG_ROTATE_RESAMPLE;
        // 36010 must give the same result as 10, and below -10 the same as 35990. Only the two
        // results are compared, so this test does not say whether either picture is right.
        ASSERT_EQ(a.Rotate(36000 + 10, flags, 0xFFFFFF), IMG_SUCCESS);
        ASSERT_EQ(b.Rotate(10, flags, 0xFFFFFF), IMG_SUCCESS);
        EXPECT_TRUE(SamePixels(a, b)) << bpp;
        ImgPage c, d;
        MakePage(c, 40, 30, bpp);
        Scramble(c, 5);
        d.CopyFrom(c);
        c.Rotate(-10, flags, 0xFFFFFF);
        d.Rotate(36000 - 10, flags, 0xFFFFFF);
        EXPECT_TRUE(SamePixels(c, d)) << bpp;
        // A full turn changes nothing.
        ImgPage e, f;
        MakePage(e, 9, 9, bpp);
        Scramble(e, 2);
        f.CopyFrom(e);
        // Two full turns. SamePixels compares sizes first, so the resize flag must not enlarge the
        // 9 x 9 page either.
        e.Rotate(72000, flags, 0xFFFFFF);
        EXPECT_TRUE(SamePixels(e, f)) << bpp;
    }
}

TEST(ImgGeometry, RotateEnlargesThePageAndFillsTheNewAreaWhite) {
    ImgPage pg;
    MakePage(pg, 200, 100, 1);
    pg.Fill(IMG_PALETTE_INDEX | 1);  // all ink
    ASSERT_EQ(pg.Rotate(3000, IMG_ROTATE_RESIZE, RGB(255, 255, 255)), IMG_SUCCESS);
    const double c = std::cos(3.14159265358979 / 6), s = std::sin(3.14159265358979 / 6);
    // For 30 degrees the width is 173.2 + 50 = 223.2, rounded up to 224, and the height 100 + 86.6
    // = 186.6, rounded up to 187. The 1e-6 keeps floating-point noise from lifting a whole number
    // to the next one.
    EXPECT_EQ(pg.Width(), int(std::ceil(200 * c + 100 * s - 1e-6)));
    EXPECT_EQ(pg.Height(), int(std::ceil(200 * s + 100 * c - 1e-6)));
    // Corners are new area (white), the middle is the picture (ink).
    EXPECT_FALSE(IsInk(pg, 0, 0));
    EXPECT_FALSE(IsInk(pg, pg.Width() - 1, pg.Height() - 1));
    EXPECT_TRUE(IsInk(pg, pg.Width() / 2, pg.Height() / 2));
    // The ink area is kept: 20000 pixels within a border's worth.
    int ink = 0;
    for (int y = 0; y < pg.Height(); ++y)
        for (int x = 0; x < pg.Width(); ++x) ink += IsInk(pg, x, y);
    // The tolerance is the picture's perimeter, 2 * (200 + 100) = 600 pixels.
    EXPECT_NEAR(ink, 20000, 600);

    // Positive angles turn clockwise: a dot right of the centre moves down.
    ImgPage dot;
    MakePage(dot, 101, 101, 24);
    dot.Fill(RGB(255, 255, 255));
    // The dot is centred 40 pixels right of the centre (50, 50). After 45 degrees it should be
    // about 28 right and 28 below, hence the margin of 20 in the checks.
    for (int y = 49; y <= 51; ++y)
        for (int x = 89; x <= 91; ++x) dot.PutPixelColor(x, y, 0);
    ASSERT_EQ(dot.Rotate(4500, IMG_ROTATE_RESIZE, RGB(255, 255, 255)), IMG_SUCCESS);
    int bx = -1, by = -1;
    // Keeps the last black pixel found; bx stays -1 if the dot was lost.
    for (int y = 0; y < dot.Height(); ++y)
        for (int x = 0; x < dot.Width(); ++x)
            if (dot.GetPixelColor(x, y) == 0) bx = x, by = y;
    ASSERT_GE(bx, 0);
    EXPECT_GT(by, dot.Height() / 2 + 20);
    EXPECT_GT(bx, dot.Width() / 2 + 20);
}

TEST(ImgGeometry, RotateWithoutResizeKeepsTheSize) {
    ImgPage pg;
    MakePage(pg, 50, 30, 8);
    ASSERT_EQ(pg.Rotate(1234, 0, RGB(255, 255, 255)), IMG_SUCCESS);
    EXPECT_EQ(pg.Width(), 50);
    EXPECT_EQ(pg.Height(), 30);
    // Turned back by 12.34 degrees, this corner falls about 27 columns left of the centre, past
    // the picture's edge at 25, so it takes the fill colour as its palette index.
    EXPECT_EQ(pg.GetPixelColor(0, 0), IMG_PALETTE_INDEX | 255u);  // new area, white in the grey ramp
    EXPECT_EQ(pg.GetPixelColor(25, 15), IMG_PALETTE_INDEX | 0u);
}

TEST(ImgGeometry, InkKeepingShrinkKeepsOnePixelLines) {
    ImgPage pg;
    MakePage(pg, 400, 400, 1);
    for (int i = 0; i < 400; ++i) {
        // At a scale of 4, row 201 belongs to result row 50 and column 203 to result column 50.
        pg.PutPixelColor(i, 201, IMG_PALETTE_INDEX | 1);  // horizontal line on a row no sample hits
        pg.PutPixelColor(203, i, IMG_PALETTE_INDEX | 1);  // vertical line
    }
    ImgPage plain;
    plain.CopyFrom(pg);
    ASSERT_EQ(pg.Resize(100, 100, IMG_SIZE_FAVORBLACK), IMG_SUCCESS);
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(IsInk(pg, i, 50)) << i;
        EXPECT_TRUE(IsInk(pg, 50, i)) << i;
    }
    int ink = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) ink += IsInk(pg, x, y);
    // Two lines of 100 pixels sharing one crossing: 100 + 100 - 1. More ink would mean that the
    // lines had thickened.
    EXPECT_EQ(ink, 199);
    // The plain mode samples one pixel in four and loses the lines.
    ASSERT_EQ(plain.Resize(100, 100, IMG_SIZE_NORMAL), IMG_SUCCESS);
    EXPECT_FALSE(IsInk(plain, 10, 50));

    // Same with a black-first palette: ink is bit 0 there.
    ImgPage inv;
    MakePage(inv, 40, 40, 1);
    const RGBQUAD bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    inv.SetPalette(bw, 2);
    inv.Fill(IMG_PALETTE_INDEX | 1);
    // Row 13 falls in result row 3 (rows 12 to 15), while row 4 comes from rows 16 to 19 and stays
    // index 1. IsInk tests for index 1, so it cannot be used with this palette.
    for (int i = 0; i < 40; ++i) inv.PutPixelColor(i, 13, IMG_PALETTE_INDEX | 0);
    ASSERT_EQ(inv.Resize(10, 10, IMG_SIZE_FAVORBLACK), IMG_SUCCESS);
    EXPECT_EQ(inv.GetPixelColor(5, 3), IMG_PALETTE_INDEX | 0u);
    EXPECT_EQ(inv.GetPixelColor(5, 4), IMG_PALETTE_INDEX | 1u);
}

TEST(ImgGeometry, ResizeModes) {
    // Enlarging by 3 in the plain mode repeats every pixel 3 x 3 times.
    ImgPage pg;
    MakePage(pg, 7, 5, 4);
    Scramble(pg, 11);
    ImgPage orig;
    orig.CopyFrom(pg);
    ASSERT_EQ(pg.Resize(21, 15, IMG_SIZE_NORMAL), IMG_SUCCESS);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 21; ++x) ASSERT_EQ(pg.GetPixelColor(x, y), orig.GetPixelColor(x / 3, y / 3));

    // Averaging a 24-bit checkerboard to half size gives the mean colour.
    ImgPage c;
    ASSERT_EQ(c.Create(8, 8, 24), IMG_SUCCESS);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) c.PutPixelColor(x, y, (x + y) % 2 ? RGB(200, 100, 0) : RGB(0, 100, 200));
    // Each 2 x 2 block holds two pixels of either colour, so red is (200 + 0) / 2 = 100, and blue
    // likewise.
    ASSERT_EQ(c.Resize(4, 4, IMG_SIZE_RESAMPLE), IMG_SUCCESS);
    EXPECT_EQ(c.GetPixelColor(1, 2), RGB(100, 100, 100));

    // Majority on 1 bit: a quarter of ink stays white, three quarters turn ink.
    ImgPage m;
    MakePage(m, 4, 2, 1);
    m.PutPixelColor(0, 0, IMG_PALETTE_INDEX | 1);
    m.PutPixelColor(2, 0, IMG_PALETTE_INDEX | 1);
    m.PutPixelColor(3, 0, IMG_PALETTE_INDEX | 1);
    m.PutPixelColor(2, 1, IMG_PALETTE_INDEX | 1);
    ASSERT_EQ(m.Resize(2, 1, IMG_SIZE_RESAMPLE), IMG_SUCCESS);
    EXPECT_FALSE(IsInk(m, 0, 0));
    EXPECT_TRUE(IsInk(m, 1, 0));

    EXPECT_EQ(m.Resize(0, 5, IMG_SIZE_NORMAL), IMG_ERR_INV_PARAMETER);
    EXPECT_EQ(m.Resize(5, -5, IMG_SIZE_NORMAL), IMG_ERR_INV_PARAMETER);
    // The refused sizes leave the page at the 2 x 1 of the last good call.
    EXPECT_EQ(m.Width(), 2);
}

TEST(ImgGeometry, ResultsKeepResolutionPaletteAndRowOrder) {
    ImgPage pg;
    MakePage(pg, 30, 20, 8);
    pg.SetResolution(400, 400);
    pg.ChangeOrder(ImgOrder::BottomUp);
    // Pixel coordinates count from the top whatever the row order, so doubling the size spreads
    // this pixel over (0, 0) to (1, 1).
    pg.PutPixelColor(0, 0, IMG_PALETTE_INDEX | 9);
    ASSERT_EQ(pg.Resize(60, 40, IMG_SIZE_NORMAL), IMG_SUCCESS);
    EXPECT_EQ(pg.XResolution(), 400);
    EXPECT_EQ(pg.PaletteCount(), 256);
    EXPECT_EQ(pg.Order(), ImgOrder::BottomUp);
    EXPECT_EQ(pg.GetPixelColor(1, 1), IMG_PALETTE_INDEX | 9u);
    ASSERT_EQ(pg.Rotate(700, IMG_ROTATE_RESIZE, RGB(255, 255, 255)), IMG_SUCCESS);
    EXPECT_EQ(pg.Order(), ImgOrder::BottomUp);
    EXPECT_EQ(pg.YResolution(), 400);
}
