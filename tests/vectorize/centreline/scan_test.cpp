// The centre-line scan on small drawn rasters: what it writes for the basic
// shapes, and the width a traced line carries to its entity.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "common/tmemfile.h"
#include "platform/gdi/crgn.h"
#include "raster/rasterclean.h"
#include "tests/raster/cleantest.h"
#include "tests/vectorize/centreline/centretest.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "vectorize/centreline.h"
#include "vectorize/curvefit.h"
#include "vectorize/trace.h"
#include "vectorize/vectorizer.h"

namespace {

// The fixture registers the tracer, the vectorizer and the curve kinds before each test. The tests
// then draw a raster, trace it and compare the records read back with the drawing.
class Scan : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRasterTracer();
        RegisterVdbVectorizer();
        RegisterCurveKinds();
    }
};

TEST_F(Scan, WindowHalfSizeFollowsWidthAndResolution) {
    struct Case {
        int lwidth, dpi, w;
    };
    // The expected values fit lwidth taken as tenths of a millimetre: half the width in pixels,
    // rounded down, plus one. 12 at 508 dpi is 24 px, so the window is 12 + 1 = 13; 12 at 300 dpi
    // is 14.17 px, which gives 7 + 1 = 8. Zero and negative widths give 1, and the huge resolution
    // stops at 127.
    const Case cases[] = {{12, 300, 8}, {12, 400, 10}, {30, 600, 36}, {1, 100, 1}, {0, 300, 1}, {-5, 300, 1},
                          {30, 254000, 127}, {12, 508, 13}};
    for (const Case& c : cases) {
        CVSettings s;
        s.lwidth = c.lwidth;
        s.dpi = c.dpi;
        EXPECT_EQ(CentrelineWindow(s), c.w) << c.lwidth << " at " << c.dpi;
    }
}

// The basic shapes at 300 dpi with "<Morvalen>" (W = 8).
TEST_F(Scan, BasicShapes) {
    struct Case {
        const char* name;
        std::function<void(CTRaster&)> draw;
        int outlines, centrelines;
        std::function<void(const std::vector<Record>&)> check;
    };
    // Integer division makes this 846 units a pixel, so a corner 20 pixels in is expected at x =
    // 16920.
    const int u = 254000 / 300;
    const Case cases[] = {
        {"all white", [](CTRaster&) {}, 0, 0, nullptr},
        {"filled square 17 x 17 (2W + 1)", [](CTRaster& r) { FillBox(r, 20, 20, 17, 17); }, 1, 0,
         [u](const std::vector<Record>& rec) {
             // The outline the outline tracer writes for the same square.
             EXPECT_EQ(rec[0].type, 3);
             EXPECT_EQ(rec[0].x, 20 * u);
             // y counts upward from the raster's bottom edge: the top of row 20 in 100 rows is 80
             // pixels up, or 67680 units.
             EXPECT_EQ(rec[0].y, (100 - 20) * u);
             EXPECT_EQ(rec[0].codes.size(), 4u * 17);
         }},
        {"filled square 40 x 40", [](CTRaster& r) { FillBox(r, 30, 30, 40, 40); }, 1, 0, nullptr},
        {"isolated pixel", [](CTRaster& r) { SetInk(r, 50, 50, true); }, 0, 0, nullptr},
        {"pixels touching at corners", [](CTRaster& r) {
             // Forty pixels meet at 39 corners, 78 staircase steps in full; the bound of 72 below
             // leaves room for three pixels lost at the ends.
             for (int i = 0; i < 40; ++i) SetInk(r, 20 + i, 20 + i, true);
         }, 0, 1,
         [](const std::vector<Record>& rec) {
             // One chain from end to end: a staircase of 2 steps a pixel.
             EXPECT_GE(rec[0].codes.size(), 2u * 36);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTRaster r(300, 0, 100, 100);
        c.draw(r);
        CVSettings set = MorvalenSet(300);
        bool traced = false;
        const auto rec = TraceThrough(r, set, nullptr, &traced);
        ASSERT_TRUE(traced);
        EXPECT_EQ(int(rec.size() - Centrelines(rec).size()), c.outlines);
        EXPECT_EQ(int(Centrelines(rec).size()), c.centrelines);
        // The counts above do not stop the test when they fail, so an empty result must be kept
        // away from checks that read rec[0].
        if (c.check && !rec.empty()) c.check(rec);
    }
}

TEST_F(Scan, OnePixelLineLosesAtMostOnePixelAtAnEnd) {
    for (int length : {20, 21, 60, 61}) {
        SCOPED_TRACE(length);
        CTRaster r(300, 0, 100, 20);
        FillBox(r, 10, 10, length, 1);
        CVSettings set = MorvalenSet(300);
        const auto rec = Centrelines(TraceThrough(r, set));
        ASSERT_EQ(rec.size(), 1u);
        EXPECT_EQ(rec[0].HalfWidth(), 1);
        EXPECT_EQ(rec[0].type & 7, 0);
        // A row of L pixels is joined by L - 1 steps, and one lost pixel takes one step more:
        // length 20 must give 18 or 19 codes.
        EXPECT_GE(int(rec[0].codes.size()), length - 2);
        EXPECT_LE(int(rec[0].codes.size()), length - 1);
        for (BYTE c : rec[0].codes) EXPECT_EQ(c, 0);
    }
}

TEST_F(Scan, PixelsOfTheRegionsEdgeBytesOutsideItAreNotTraced) {
    // A line across the page, traced inside 13 .. 87: the bytes holding the
    // region's ends reach 8 and 95.
    CTRaster r(300, 0, 100, 20);
    FillBox(r, 0, 8, 100, 3);
    CRgn rgn;
    // The right edge of a rectangular region is exclusive, so columns 13 to 86 belong to it.
    // Column 13 lies inside the byte for columns 8 to 15, whose first five pixels must be left
    // out.
    rgn.CreateRectRgn(13, 0, 87, 20);
    CVSettings set = MorvalenSet(300);
    std::unique_ptr<CMemFile> f(RasterTrace(r, &rgn, &set));
    ASSERT_TRUE(f);
    const auto rec = Centrelines(Records(*f));
    ASSERT_EQ(rec.size(), 1u);
    const auto p = PathOf(rec[0], 254000 / 300, 20);
    // Taking the minimum and maximum keeps the check independent of the end from which the chain
    // was traced.
    EXPECT_GE(std::min(p.front().x, p.back().x), 13);
    EXPECT_LE(std::max(p.front().x, p.back().x), 87);
    EXPECT_GE(rec[0].codes.size(), 70u);
}

}  // namespace
