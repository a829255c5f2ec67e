// The sheet grid of a print at a fixed scale and the names of sheets printed
// to separate raster files.
#include "view/printtiles.h"

#include <gtest/gtest.h>

namespace {
constexpr int kMm = 10000;
}

TEST(PrintTiles, GridTable) {
    struct Case {
        const char* what;
        CRect area;
        double sheetW, sheetH, s1, s2;
        BOOL fit;
        long long columns, rows;
    };
    const Case cases[] = {
        {"600 mm at 1:1 on A4 landscape", {0, 0, 600 * kMm, 200 * kMm}, 297, 210, 1, 1, FALSE, 3, 1},
        {"exactly one sheet", {0, 0, 297 * kMm, 210 * kMm}, 297, 210, 1, 1, FALSE, 1, 1},
        {"1:50 of 20 m", {0, 0, 20000 * kMm, 10000 * kMm}, 297, 210, 1, 50, FALSE, 2, 1},
        {"fit to page", {0, 0, 600 * kMm, 200 * kMm}, 297, 210, 1, 1, TRUE, 1, 1},
        {"denominator 0", {0, 0, 600 * kMm, 200 * kMm}, 297, 210, 1, 0, FALSE, 1, 1},
        {"numerator below 0", {0, 0, 600 * kMm, 200 * kMm}, 297, 210, -2, 1, FALSE, 1, 1},
        {"area of width 0", {5, 0, 5, 200 * kMm}, 297, 210, 1, 1, FALSE, 1, 1},
        {"no sheet size", {0, 0, 600 * kMm, 200 * kMm}, 0, 210, 1, 1, FALSE, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CPrintTiles t = ComputeTileGrid(c.area, c.sheetW, c.sheetH, c.s1, c.s2, c.fit);
        EXPECT_EQ(t.columns, c.columns);
        EXPECT_EQ(t.rows, c.rows);
        EXPECT_LE(t.Count(), CPrintTiles::kAskAbove);
        // The grown area keeps the drawing's centre.
        EXPECT_NEAR(t.area.CenterPoint().x, c.area.CenterPoint().x, 1);
        EXPECT_NEAR(t.area.CenterPoint().y, c.area.CenterPoint().y, 1);
    }
    // The three sheets are filled symmetrically: 891 mm of paper, 145.5 mm of
    // it on each side of the drawing, and the tiles are one sheet wide.
    const CPrintTiles t = ComputeTileGrid(CRect(0, 0, 600 * kMm, 200 * kMm), 297, 210, 1, 1, FALSE);
    EXPECT_EQ(t.area.left, -1455000);
    EXPECT_EQ(t.area.right, 600 * kMm + 1455000);
    EXPECT_EQ(t.Tile(0).Width(), 297 * kMm);
    EXPECT_EQ(t.Tile(2).right, t.area.right);
    EXPECT_EQ(t.Tile(1).top, t.area.top);
}

TEST(PrintTiles, HugeGridsAreCountedIn64BitsAndAskedFor) {
    // 200 m at 1000:1 on A4: hundreds of thousands of sheets each way, more
    // than 32 bits hold in all.
    const CPrintTiles t = ComputeTileGrid(CRect(0, 0, 2000000000, 2000000000), 297, 210, 1000, 1, FALSE);
    EXPECT_EQ(t.columns, 673401);
    EXPECT_EQ(t.rows, 952381);
    EXPECT_GT(t.Count(), (long long)1 << 32);
    EXPECT_GT(t.Count(), CPrintTiles::kAskAbove);
    // 101 sheets: asked.
    EXPECT_GT(ComputeTileGrid(CRect(0, 0, 101 * 297 * kMm, 100 * kMm), 297, 210, 1, 1, FALSE).Count(),
              CPrintTiles::kAskAbove);
}

TEST(PrintTiles, RasterSheetFileNames) {
    using V = std::vector<CString>;
    EXPECT_EQ(RasterSheetFileNames("/out/plan.tif", 3, FALSE),
              (V{"/out/plan_001.tif", "/out/plan_002.tif", "/out/plan_003.tif"}));
    EXPECT_EQ(RasterSheetFileNames("/out/plan.tif", 3, TRUE), V{"/out/plan.tif"});
    EXPECT_EQ(RasterSheetFileNames("/out/plan.tif", 1, FALSE), V{"/out/plan.tif"});
    EXPECT_EQ(RasterSheetFileNames("/o.d/plan", 2, FALSE), (V{"/o.d/plan_001", "/o.d/plan_002"}));
}
