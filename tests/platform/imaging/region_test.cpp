// Regions attached to pages, and fills that respect them.
#include <climits>

#include "tests/platform/imaging/imgtest_util.h"

namespace {

// Counts over the whole page without regard to the region, so ink that a fill left outside the
// region is counted too.
int CountInk(const ImgPage& pg) {
    int n = 0;
    for (int y = 0; y < pg.Height(); ++y)
        for (int x = 0; x < pg.Width(); ++x) n += IsInk(pg, x, y);
    return n;
}

}  // namespace

TEST(ImgRegion, FillChangesOnlyTheRegionAtEveryDepth) {
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        ImgPage pg;
        MakePage(pg, 37, 11, bpp);
        // Varied contents let the comparison with before notice a stray write that happens to
        // store a common value.
        Scramble(pg, unsigned(bpp));
        ImgPage before;
        before.CopyFrom(pg);
        // Unaligned columns 3..29 on 1 bit exercise the byte-merge path.
        ASSERT_EQ(pg.SetRgnRect(RECT{3, 2, 30, 9}, ImgRgnMode::Set), IMG_SUCCESS);
        const COLORREF v = bpp <= 8 ? (IMG_PALETTE_INDEX | 1) : RGB(1, 2, 3);
        ASSERT_EQ(pg.Fill(v), IMG_SUCCESS);
        // 16-bit pixels cannot hold RGB(1, 2, 3) exactly, as each channel has 5 bits, so the
        // expected colour is read back from a filled pixel. At that depth the test shows that the
        // region is uniform, not which colour it has.
        COLORREF expect = bpp <= 8 ? (IMG_PALETTE_INDEX | 1) : (bpp == 16 ? pg.GetPixelColor(3, 2) : RGB(1, 2, 3));
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 37; ++x) {
                // Right and bottom are exclusive: column 29 is inside and column 30 is not.
                bool in = x >= 3 && x < 30 && y >= 2 && y < 9;
                if (in) EXPECT_EQ(pg.GetPixelColor(x, y), expect) << bpp << " " << x << "," << y;
                else EXPECT_EQ(pg.GetPixelColor(x, y), before.GetPixelColor(x, y)) << bpp << " " << x << "," << y;
            }
        pg.FreeRgn();
        EXPECT_FALSE(pg.HasRegion());
        ASSERT_EQ(pg.Fill(v), IMG_SUCCESS);
        // (0, 0) lay outside the region, so it can only have the new colour if the fill now covers
        // the page without limit.
        EXPECT_EQ(pg.GetPixelColor(0, 0), expect);
    }
}

TEST(ImgRegion, ModesCombineShapes) {
    ImgPage pg;
    MakePage(pg, 20, 20, 1);
    // Two squares of 100 pixels that share 5 x 5 = 25. The counts follow from that: Or gives 100 +
    // 100 - 25 = 175, Xor 150 and AndNot 75. SetNot ignores the first square and takes the page
    // outside the second, 400 - 100 = 300.
    const RECT a{0, 0, 10, 10}, b{5, 5, 15, 15};
    struct Case {
        ImgRgnMode mode;
        int count;      // pixels inside afterwards
        bool at7, at2, at12, at18;  // membership of (7,7), (2,2), (12,12), (18,18)
    } cases[] = {
        {ImgRgnMode::Set, 100, true, false, true, false},
        {ImgRgnMode::Or, 175, true, true, true, false},
        {ImgRgnMode::And, 25, true, false, false, false},
        {ImgRgnMode::Xor, 150, false, true, true, false},
        {ImgRgnMode::AndNot, 75, false, true, false, false},
        {ImgRgnMode::SetNot, 300, false, true, false, true},
    };
    for (const Case& c : cases) {
        // From the second case on, the previous region is still attached and limits this fill.
        // That is enough, because the ink left over is exactly what the previous case filled
        // through that same region.
        pg.Fill(IMG_PALETTE_INDEX | 0);
        ASSERT_EQ(pg.SetRgnRect(a, ImgRgnMode::Set), IMG_SUCCESS);
        ASSERT_EQ(pg.SetRgnRect(b, c.mode), IMG_SUCCESS);
        const ImgRegion* r = pg.Region();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Contains(7, 7), c.at7) << int(c.mode);
        EXPECT_EQ(r->Contains(2, 2), c.at2) << int(c.mode);
        EXPECT_EQ(r->Contains(12, 12), c.at12) << int(c.mode);
        EXPECT_EQ(r->Contains(18, 18), c.at18) << int(c.mode);
        pg.Fill(IMG_PALETTE_INDEX | 1);
        EXPECT_EQ(CountInk(pg), c.count) << int(c.mode);
    }
}

TEST(ImgRegion, ShapesClipToThePageAndEmptyRegionsFillNothing) {
    ImgPage pg;
    MakePage(pg, 16, 16, 1);
    ASSERT_EQ(pg.SetRgnRect(RECT{-100, -100, INT_MAX, 3}, ImgRgnMode::Set), IMG_SUCCESS);
    RECT bb = pg.Region()->Bounds();
    EXPECT_EQ(bb.left, 0);
    EXPECT_EQ(bb.right, 16);
    EXPECT_EQ(bb.bottom, 3);
    // A rectangle wholly off the page succeeds and leaves an empty region attached. That differs
    // from having no region: the fill below must change nothing instead of covering the page.
    ASSERT_EQ(pg.SetRgnRect(RECT{20, 20, 30, 30}, ImgRgnMode::Set), IMG_SUCCESS);
    EXPECT_TRUE(pg.Region()->IsEmpty());
    pg.Fill(IMG_PALETTE_INDEX | 1);
    EXPECT_EQ(CountInk(pg), 0);
    // The bounds shrink to what is really inside.
    ASSERT_EQ(pg.SetRgnRect(RECT{0, 0, 16, 16}, ImgRgnMode::Set), IMG_SUCCESS);
    ASSERT_EQ(pg.SetRgnRect(RECT{0, 0, 16, 8}, ImgRgnMode::AndNot), IMG_SUCCESS);
    // Removing the top 8 rows of a full region must move the top bound to 8; keeping the old box
    // would still report 0.
    bb = pg.Region()->Bounds();
    EXPECT_EQ(bb.top, 8);
    EXPECT_EQ(bb.bottom, 16);
}

TEST(ImgRegion, RectListAndMaskGiveTheSameRegion) {
    ImgPage a, b;
    MakePage(a, 40, 12, 8);
    MakePage(b, 40, 12, 8);
    const RECT rects[] = {{2, 1, 9, 4}, {20, 1, 35, 4}, {2, 4, 35, 10}};
    ASSERT_EQ(a.SetRgnRects(rects, 3, ImgRgnMode::Set), IMG_SUCCESS);
    // The same shape as a mask placed at (2, 1): 33 x 9 bits.
    std::vector<BYTE> mask(5 * 9, 0);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 33; ++x) {
            // Mask column 0 and row 0 stand for page pixel (2, 1), the top left of the box around
            // the three rectangles.
            int px = x + 2, py = y + 1;
            bool in = false;
            for (const RECT& r : rects) in |= px >= r.left && px < r.right && py >= r.top && py < r.bottom;
            // Mask bits run from the high bit down, and a row takes 5 bytes because 33 bits do not
            // fit in 4.
            if (in) mask[size_t(y * 5 + x / 8)] |= BYTE(0x80 >> (x % 8));
        }
    ASSERT_EQ(b.SetRgnMask(mask.data(), 33, 9, 5, 2, 1, ImgRgnMode::Set), IMG_SUCCESS);
    a.Fill(IMG_PALETTE_INDEX | 200);
    b.Fill(IMG_PALETTE_INDEX | 200);
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_EQ(a.GetPixelColor(12, 2), IMG_PALETTE_INDEX | 0u);  // the gap between the first two
    EXPECT_EQ(a.GetPixelColor(12, 5), IMG_PALETTE_INDEX | 200u);
    // Bad arguments.
    EXPECT_EQ(b.SetRgnMask(mask.data(), 33, 9, 4, 0, 0, ImgRgnMode::Set), IMG_ERR_INV_PARAMETER);
    // A null mask is refused when it claims a size; the 33-bit rows with a 4-byte stride above are
    // refused because they would overlap.
    EXPECT_EQ(b.SetRgnMask(nullptr, 33, 9, 5, 0, 0, ImgRgnMode::Set), IMG_ERR_INV_PARAMETER);
    EXPECT_EQ(b.SetRgnRects(nullptr, 2, ImgRgnMode::Set), IMG_ERR_INV_PARAMETER);
    // A mask partly off the page is clipped.
    ASSERT_EQ(b.SetRgnMask(mask.data(), 33, 9, 5, 30, -3, ImgRgnMode::Set), IMG_SUCCESS);
    // Placed at x = 30 the mask would reach column 63, so the bound has to stop at the page width.
    EXPECT_EQ(b.Region()->Bounds().right, 40);
}

TEST(ImgRegion, RoundRectEllipseAndPolygon) {
    ImgPage pg;
    MakePage(pg, 64, 64, 1);
    // A round rectangle cuts its corners but keeps its edge middles.
    ASSERT_EQ(pg.SetRgnRoundRect(RECT{10, 10, 30, 30}, 10, 10, ImgRgnMode::Set), IMG_SUCCESS);
    // The pointer is used only until the next call that sets a region.
    const ImgRegion* r = pg.Region();
    EXPECT_FALSE(r->Contains(10, 10));
    EXPECT_TRUE(r->Contains(20, 10));
    EXPECT_TRUE(r->Contains(10, 20));
    EXPECT_TRUE(r->Contains(29, 20));
    EXPECT_FALSE(r->Contains(30, 20));
    // Zero-size corners make a plain rectangle.
    ASSERT_EQ(pg.SetRgnRoundRect(RECT{10, 10, 30, 30}, 0, 0, ImgRgnMode::Set), IMG_SUCCESS);
    pg.Fill(IMG_PALETTE_INDEX | 1);
    // 20 x 20 pixels, the full rectangle with its corners back.
    EXPECT_EQ(CountInk(pg), 400);

    pg.Fill(IMG_PALETTE_INDEX | 0);
    pg.FreeRgn();
    ASSERT_EQ(pg.SetRgnEllipse(RECT{0, 0, 64, 64}, ImgRgnMode::Set), IMG_SUCCESS);
    pg.Fill(IMG_PALETTE_INDEX | 1);
    int n = CountInk(pg);
    // The area of a circle of radius 32 is about 3217 pixels; the 2 percent margin leaves room for
    // how edge pixels are decided.
    EXPECT_NEAR(n, 3.14159 * 32 * 32, 64);

    // A triangle of half the square; a self-crossing star differs by fill mode.
    pg.FreeRgn();
    pg.Fill(IMG_PALETTE_INDEX | 0);
    const POINT tri[] = {{0, 0}, {40, 0}, {0, 40}};
    ASSERT_EQ(pg.SetRgnPolygon(tri, 3, ImgPolyFill::Alternate, ImgRgnMode::Set), IMG_SUCCESS);
    pg.Fill(IMG_PALETTE_INDEX | 1);
    // Half of 40 x 40 is 800, and the margin allows one pixel of doubt in each of the 40 rows
    // along the slanted edge.
    EXPECT_NEAR(CountInk(pg), 800, 40);
    // Each edge skips over to a point farther round, so the outline goes round the centre twice.
    // Twice is even, hence outside for Alternate, but not zero, hence inside for Winding. The tip
    // at (32, 10) is enclosed once and belongs to both.
    const POINT star[] = {{32, 2}, {50, 60}, {4, 22}, {60, 22}, {14, 60}};
    ImgPage alt, wind;
    MakePage(alt, 64, 64, 1);
    MakePage(wind, 64, 64, 1);
    alt.SetRgnPolygon(star, 5, ImgPolyFill::Alternate, ImgRgnMode::Set);
    wind.SetRgnPolygon(star, 5, ImgPolyFill::Winding, ImgRgnMode::Set);
    EXPECT_FALSE(alt.Region()->Contains(32, 34));  // the star's centre
    EXPECT_TRUE(wind.Region()->Contains(32, 34));
    EXPECT_TRUE(alt.Region()->Contains(32, 10));
    // Fewer than three points make an empty region.
    ASSERT_EQ(pg.SetRgnPolygon(tri, 2, ImgPolyFill::Alternate, ImgRgnMode::Set), IMG_SUCCESS);
    // Too few points is not an error: the call succeeds and the region is empty.
    EXPECT_TRUE(pg.Region()->IsEmpty());
}

// The region is freed on the source before the copy is used, so the copy must own its region. The
// pixel at (4, 4), just past the exclusive corner, shows that the copied region still limits the
// fill.
TEST(ImgRegion, CopyOfTheRegionFollowsThePageCopy) {
    ImgPage a;
    MakePage(a, 10, 10, 24);
    a.SetRgnRect(RECT{2, 2, 4, 4}, ImgRgnMode::Set);
    ImgPage b;
    b.CopyFrom(a);
    a.FreeRgn();
    ASSERT_TRUE(b.HasRegion());
    b.Fill(RGB(255, 255, 255));
    EXPECT_EQ(b.GetPixelColor(2, 2), RGB(255, 255, 255));
    EXPECT_EQ(b.GetPixelColor(4, 4), 0u);
}

TEST(ImgRegion, ExtremeCoordinatesAreClippedToThePage) {
    ImgPage pg;
    MakePage(pg, 30, 20, 4);
    // INT_MAX - INT_MIN does not fit in an int, so a width computed by plain subtraction would
    // overflow. The corner sizes are extreme too, one of them negative.
    ASSERT_EQ(pg.SetRgnRoundRect(RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, INT_MAX, INT_MIN, ImgRgnMode::Set),
              IMG_SUCCESS);
    EXPECT_TRUE(pg.Region()->Contains(15, 10));  // the middle of a huge ellipse-cornered box
    // The corners are given in reverse order; only the success of the call is checked, not the
    // resulting shape.
    ASSERT_EQ(pg.SetRgnEllipse(RECT{INT_MAX, INT_MAX, INT_MIN, INT_MIN}, ImgRgnMode::Set), IMG_SUCCESS);
    const POINT far[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
    ASSERT_EQ(pg.SetRgnPolygon(far, 4, ImgPolyFill::Winding, ImgRgnMode::Set), IMG_SUCCESS);
    pg.Fill(IMG_PALETTE_INDEX | 15);
    // The polygon surrounds the page, so after clipping every pixel must have been filled.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(pg.GetPixelColor(x, y), IMG_PALETTE_INDEX | 15u);
    // A one-row strip at row 5 and the last column. Neither covers the page, but together their
    // bounds reach all four page edges.
    const RECT rects[] = {{INT_MIN, 5, INT_MAX, 6}, {29, INT_MIN, INT_MAX, INT_MAX}};
    ASSERT_EQ(pg.SetRgnRects(rects, 2, ImgRgnMode::Set), IMG_SUCCESS);
    RECT b = pg.Region()->Bounds();
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, 30);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.bottom, 20);
    // A null mask is accepted when its size is 0 x 0, and Set then replaces the old region with an
    // empty one.
    ASSERT_EQ(pg.SetRgnMask(nullptr, 0, 0, 0, INT_MAX, INT_MAX, ImgRgnMode::Set), IMG_SUCCESS);
    EXPECT_TRUE(pg.Region()->IsEmpty());
}
