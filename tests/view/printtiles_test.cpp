// The sheet grid of a print at a fixed scale and the names of sheets printed
// to separate raster files.
#include "view/printtiles.h"

#include <gtest/gtest.h>

namespace {
// World units in one millimetre. Areas are given in world units, while the sheet sizes passed
// beside them are plain millimetres.
constexpr int kMm = 10000;
}

TEST(PrintTiles, GridTable) {
    // The scale is s1 : s2, paper against drawing, so 1 : 50 puts 50 mm of the drawing on 1 mm of
    // paper.
    struct Case {
        const char* what;
        CRect area;
        double sheetW, sheetH, s1, s2;
        BOOL fit;
        long long columns, rows;
    };
    // The size on paper is divided by the sheet and rounded up: 600 / 297 gives 3 columns, and 20
    // m at 1 : 50 is 400 mm, so 2. An exact fit must not add a sheet. Fit to page, a scale side
    // not above 0, an empty area and a missing sheet size come down to one sheet.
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
        // One world unit of tolerance leaves room for a growth that cannot be halved evenly.
        EXPECT_NEAR(t.area.CenterPoint().y, c.area.CenterPoint().y, 1);
    }
    // The three sheets are filled symmetrically: 891 mm of paper, 145.5 mm of
    // it on each side of the drawing, and the tiles are one sheet wide.
    const CPrintTiles t = ComputeTileGrid(CRect(0, 0, 600 * kMm, 200 * kMm), 297, 210, 1, 1, FALSE);
    EXPECT_EQ(t.area.left, -1455000);
    EXPECT_EQ(t.area.right, 600 * kMm + 1455000);
    EXPECT_EQ(t.Tile(0).Width(), 297 * kMm);
    // The last tile must end on the grown area's edge, or the sheets would leave a strip out or
    // reach past it.
    EXPECT_EQ(t.Tile(2).right, t.area.right);
    EXPECT_EQ(t.Tile(1).top, t.area.top);
}

TEST(PrintTiles, HugeGridsAreCountedIn64BitsAndAskedFor) {
    // 200 m at 1000:1 on A4: hundreds of thousands of sheets each way, more
    // than 32 bits hold in all.
    const CPrintTiles t = ComputeTileGrid(CRect(0, 0, 2000000000, 2000000000), 297, 210, 1000, 1, FALSE);
    // 200 m at 1000 : 1 is 200000000 mm of paper; divided by 297 that is 673400.7, and by 210 it
    // is 952380.95, both rounded up.
    EXPECT_EQ(t.columns, 673401);
    EXPECT_EQ(t.rows, 952381);
    // The cast comes before the shift, since shifting a 32-bit int by 32 is undefined. The product
    // here is about 6.4e11.
    EXPECT_GT(t.Count(), (long long)1 << 32);
    EXPECT_GT(t.Count(), CPrintTiles::kAskAbove);
    // 101 sheets: asked.
    EXPECT_GT(ComputeTileGrid(CRect(0, 0, 101 * 297 * kMm, 100 * kMm), 297, 210, 1, 1, FALSE).Count(),
              CPrintTiles::kAskAbove);
}

TEST(PrintTiles, RasterSheetFileNames) {
    using V = std::vector<CString>;
    // The number has three digits, starts at 001 and goes before the extension.
    EXPECT_EQ(RasterSheetFileNames("/out/plan.tif", 3, FALSE),
              (V{"/out/plan_001.tif", "/out/plan_002.tif", "/out/plan_003.tif"}));
    // With the last argument TRUE the name stays as given, even for three sheets; a single sheet
    // gets no number either.
    EXPECT_EQ(RasterSheetFileNames("/out/plan.tif", 3, TRUE), V{"/out/plan.tif"});
    EXPECT_EQ(RasterSheetFileNames("/out/plan.tif", 1, FALSE), V{"/out/plan.tif"});
    // The dot in the directory name must not be taken for the start of an extension.
    EXPECT_EQ(RasterSheetFileNames("/o.d/plan", 2, FALSE), (V{"/o.d/plan_001", "/o.d/plan_002"}));
}

TEST(PrintTiles, PaperHeadTextTable) {
    struct Case {
        const char* what;
        BOOL head, fileName, scale, text, time, fit;
        double s1, s2;
        const char* expected;
        BOOL shown;
    };
    // The text and the decision to show it are separate: without the head switch the text is still
    // built but not shown. The larger side is divided by the smaller, so 3 : 1000 becomes 1 :
    // 333.33 and 5 : 2 becomes 2.5 : 1, without trailing zeros.
    const Case cases[] = {
        {"only the head switch: nothing to show", 1, 0, 0, 0, 0, 0, 1, 50, "", FALSE},
        {"items without the head switch", 0, 1, 1, 0, 0, 0, 1, 50, "plan.tif Scale: 1 : 50", FALSE},
        {"file name and scale", 1, 1, 1, 0, 0, 0, 1, 50, "plan.tif Scale: 1 : 50", TRUE},
        {"an enlargement puts the 1 on the right", 1, 0, 1, 0, 0, 0, 5, 2, " Scale: 2.5 : 1", TRUE},
        {"at most two decimals", 1, 0, 1, 0, 0, 0, 3, 1, " Scale: 3 : 1", TRUE},
        {"a third: 1 : 3", 1, 0, 1, 0, 0, 0, 1, 3, " Scale: 1 : 3", TRUE},
        {"a reduction with decimals", 1, 0, 1, 0, 0, 0, 3, 1000, " Scale: 1 : 333.33", TRUE},
        {"fit has no fixed scale", 1, 0, 1, 0, 0, 1, 1, 50, " No fixed scale.", TRUE},
        {"a side of 0 has no fixed scale", 1, 0, 1, 0, 0, 0, 1, 0, " No fixed scale.", TRUE},
        {"text and date go on a second line", 1, 1, 0, 1, 1, 0, 1, 1, "plan.tif\r\nHead  -  DATE", TRUE},
        {"text alone has no line break before it", 1, 0, 0, 1, 0, 0, 1, 1, "Head", TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPrintSettings s;
        s.m_bPaperHead = c.head;
        s.m_bFileName = c.fileName;
        s.m_bScale = c.scale;
        s.m_bText = c.text;
        s.m_strText = "Head";
        s.m_bTime = c.time;
        s.m_bFit = c.fit;
        s.m_dScale1 = c.s1;
        s.m_dScale2 = c.s2;
        // The third argument equals m_dScale2 here, so these cases do not tell which of the two
        // the text is built from.
        EXPECT_EQ(PaperHeadText(s, "plan.tif", c.s2, "DATE"), c.expected);
        EXPECT_EQ(PaperHeadShown(s), c.shown);
    }
}

// The step shrinks with the length: 99.5 falls to 90, 7.9 to 7, 0.95 to 0.9 and 0.099 to 0.09.
// Below 0.02 there is no bar, and 200000 is the ceiling.
TEST(PrintTiles, ScaleBarSteps) {
    struct Case {
        double shown, bar;
    };
    // 50 mm of paper show `shown` mm: the bar shows the first step not above it.
    const Case cases[] = {
        {2500, 2500},  {2550, 2500},  {99.5, 90}, {50, 50},    {12.3, 10},     {7.9, 7},        {1, 1},
        {0.95, 0.9},   {0.3, 0.3},    {0.1, 0.1}, {0.099, 0.09}, {0.025, 0.02}, {0.02, 0.02},   {0.0199, 0},
        {0, 0},        {5e6, 200000}, {199950, 199900},
    };
    for (const Case& c : cases) EXPECT_NEAR(ScaleBarLength(c.shown), c.bar, 1e-9) << c.shown;
}

TEST(PrintTiles, PaperHeadDateIsTimeThenLongDate) {
    std::tm t{};
    // The tm fields count years from 1900 and months from 0, so 126 and 11 mean December 2026. The
    // weekday is set by hand, as nothing here normalises the structure.
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 17;
    t.tm_wday = 4;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(PaperHeadDateText(t), "14:05:09 Thursday, 17 December 2026");
}
