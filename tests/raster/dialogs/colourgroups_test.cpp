// Colour grouping without a window: the quantisation palette, the pixel
// count, automatic grouping, the edits and the palettes written to the raster.
#include <gtest/gtest.h>

#include <memory>

#include "raster/dialogs/colourgroups.h"
#include "tests/raster/dialogs/colourtest.h"

using namespace colourtest;

namespace {

TEST(ColorPal, QuantisationPaletteLayout) {
    EXPECT_EQ(HLStoRGB(0, 240, 120), RGB(255, 0, 0));
    EXPECT_EQ(HLStoRGB(80, 240, 120), RGB(0, 255, 0));
    EXPECT_EQ(HLStoRGB(160, 240, 120), RGB(0, 0, 255));
    EXPECT_EQ(HLStoRGB(0, 0, 240), RGB(255, 255, 255));
    EXPECT_EQ(HLStoRGB(0, 0, 120), RGB(127, 127, 127));
    // The hue is circular: 200 lies between blue and red, 240 is red again.
    EXPECT_EQ(HLStoRGB(200, 240, 120), RGB(255, 0, 255));
    EXPECT_EQ(HLStoRGB(240, 240, 120), HLStoRGB(0, 240, 120));
    CColorPal pal;
    pal.Build();
    ASSERT_EQ(pal.GetEntryCount(), 2233);
    EXPECT_EQ(pal.GetColor(9 * 80 + 3 * 2 + 1), RGB(0, 255, 0));  // h 80, s 240, l 120
    EXPECT_EQ(pal.GetColor(2169), RGB(0, 0, 0));
    EXPECT_EQ(pal.GetColor(2170), RGB(4, 4, 4));
    EXPECT_EQ(pal.GetColor(2232), RGB(255, 255, 255));
    EXPECT_EQ(pal.GetPalette().GetEntryCount(), 2233);
    // Hue 0 and hue 240 are both red: the first entry wins.
    EXPECT_EQ(pal.GetNearest(RGB(255, 0, 0)), 7);
    EXPECT_EQ(pal.GetNearest(RGB(250, 3, 2)), 7);
    EXPECT_EQ(pal.GetUsedCount(), 0);
    EXPECT_EQ(pal.GetRank(100), -1);
}

TEST(ColorPal, RanksWeightsAndMoves) {
    CColorPal pal;
    pal.Build();
    pal.SetCountForColor(Hue(160), 40);  // blue
    pal.SetCountForColor(Hue(0), 10);    // red
    pal.SetCountForColor(Hue(80), 5);    // green
    ASSERT_EQ(pal.GetUsedCount(), 3);
    EXPECT_EQ(pal.GetUsedColor(0), Hue(0));
    EXPECT_EQ(pal.GetUsedColor(2), Hue(160));
    EXPECT_EQ(pal.GetUsedIndex(3), -1);
    EXPECT_EQ(pal.GetMaxCount(), 40u);
    // An unused entry ranks as the next used one, or the last rank.
    EXPECT_EQ(pal.GetRank(8), 1);
    EXPECT_EQ(pal.GetRank(2200), 2);
    DWORD count = 0;
    double weight = 0;
    EXPECT_EQ(pal.GetNextUsed(8, &count, &weight), 9 * 80 + 7);
    EXPECT_EQ(count, 5u);
    EXPECT_DOUBLE_EQ(weight, 2 / 8.0);  // int(5 / 40 * 8 + 1) = 2
    pal.GetNextUsed(0, &count, &weight);
    EXPECT_DOUBLE_EQ(weight, 3 / 8.0);
    pal.GetNextUsed(9 * 160, &count, &weight);
    EXPECT_DOUBLE_EQ(weight, 1.0);
    // Moving rank 0 behind rank 2: its colour and count go with it.
    ASSERT_TRUE(pal.MoveUsed(0, 2));
    EXPECT_EQ(pal.GetUsedColor(0), Hue(80));
    EXPECT_EQ(pal.GetUsedColor(1), Hue(160));
    EXPECT_EQ(pal.GetUsedColor(2), Hue(0));
    EXPECT_EQ(pal.GetCount(pal.GetUsedIndex(2)), 10u);
    EXPECT_EQ(pal.GetNearestUsed(RGB(255, 0, 0)), pal.GetUsedIndex(2));
    EXPECT_FALSE(pal.MoveUsed(0, 3));
}

class Grouping : public ::testing::Test {
protected:
    // Red, yellow, green, blue with 10, 50, 5, 40 pixels: ranks 0 to 3.
    void Open(std::vector<int> counts = {10, 50, 5, 40}) {
        raster.reset(MakeRaster({Hue(0), Hue(40), Hue(80), Hue(160)}, counts, 7));
        ASSERT_TRUE(groups.Open(*raster));
    }
    std::vector<int> Groups() const {
        std::vector<int> g;
        for (int r = 0; r < groups.GetColorCount(); ++r) g.push_back(groups.GetGroup(r));
        return g;
    }
    std::unique_ptr<CTRaster> raster;
    CColorGroups groups;
};

TEST_F(Grouping, RankingExampleWithTwoGroups) {
    Open();
    ASSERT_EQ(groups.GetColorCount(), 4);
    EXPECT_EQ(groups.GetStripCount(0), 10u);
    EXPECT_EQ(groups.GetStripCount(1), 50u);
    EXPECT_EQ(groups.GetStripCount(2), 5u);
    EXPECT_EQ(groups.GetStripCount(3), 40u);
    groups.SetGroupCountAuto(2);
    // Chosen ranks 1 and 3, midpoint 2: ranks 0..2 form group 0.
    EXPECT_EQ(Groups(), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(groups.GetGroupCount(), 2);
    EXPECT_EQ(groups.GetGroupColor(0), Hue(40));
    EXPECT_EQ(groups.GetGroupColor(1), Hue(160));
}

TEST_F(Grouping, FewColoursStartOneGroupEach) {
    Open();
    EXPECT_EQ(groups.GetGroupCount(), 4);
    EXPECT_EQ(Groups(), (std::vector<int>{0, 1, 2, 3}));
    for (int g = 0; g < 4; ++g) EXPECT_EQ(groups.GetGroupColor(g), groups.GetRankColor(g));
    // Seven colours start in six groups.
    raster.reset(MakeRaster({Hue(0), Hue(20), Hue(40), Hue(80), Hue(120), Hue(160), Hue(200)}, {1, 2, 3, 4, 5, 6, 7}, 7));
    ASSERT_TRUE(groups.Open(*raster));
    EXPECT_EQ(groups.GetColorCount(), 7);
    EXPECT_EQ(groups.GetGroupCount(), 6);
}

TEST_F(Grouping, RemovingTheOnlyDelimiterRecomputesTheGroupColour) {
    Open();
    groups.SetGroupCountAuto(2);
    ASSERT_TRUE(groups.SetGroupColor(0, RGB(1, 2, 3)));
    ASSERT_TRUE(groups.RemoveDelimiter(0));
    EXPECT_EQ(groups.GetGroupCount(), 1);
    EXPECT_EQ(Groups(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(groups.GetGroupColor(0), Hue(40));  // the member with 50 pixels
    EXPECT_FALSE(groups.RemoveDelimiter(0));     // no delimiter left
}

TEST_F(Grouping, UserColourSurvivesMovesButNotANewDelimiter) {
    Open();
    groups.SetGroupCountAuto(2);
    ASSERT_TRUE(groups.SetGroupColor(1, RGB(9, 9, 9)));
    // Rank 0 (red) joins group 1 at rank 3.
    ASSERT_TRUE(groups.MoveColor(0, 3));
    EXPECT_EQ(groups.GetRankColor(3), Hue(0));
    EXPECT_EQ(groups.GetStripCount(3), 10u);
    EXPECT_EQ(Groups(), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(groups.GetGroupColor(1), RGB(9, 9, 9));
    ASSERT_TRUE(groups.InsertDelimiter(1));
    EXPECT_EQ(Groups(), (std::vector<int>{0, 1, 2, 2}));
    EXPECT_EQ(groups.GetGroupColor(2), Hue(160));
}

TEST_F(Grouping, GroupAndDelimiterMoves) {
    Open({10, 50, 5, 40});
    groups.SetGroupCountAuto(2);  // {0, 0, 0, 1}
    // The delimiter after group 0 moved before rank 1.
    ASSERT_TRUE(groups.MoveDelimiter(0, 1));
    EXPECT_EQ(Groups(), (std::vector<int>{0, 1, 1, 1}));
    // Group 0 (red) dropped on rank 2: it joins group 1 and the count falls.
    ASSERT_TRUE(groups.MoveGroup(0, 2));
    EXPECT_EQ(groups.GetGroupCount(), 1);
    EXPECT_EQ(groups.GetRankColor(2), Hue(0));
    // A group moved forward keeps its colours' order.
    groups.SetGroupCountAuto(4);
    groups.InsertDelimiter(0);
    ASSERT_EQ(groups.GetGroupCount(), 4);
    const COLORREF c2 = groups.GetRankColor(2), c3 = groups.GetRankColor(3);
    ASSERT_TRUE(groups.RemoveDelimiter(2));  // ranks 2 and 3 form group 2
    ASSERT_TRUE(groups.MoveGroup(2, 0));
    EXPECT_EQ(groups.GetRankColor(0), c2);
    EXPECT_EQ(groups.GetRankColor(1), c3);
    EXPECT_EQ(Groups(), (std::vector<int>{0, 0, 0, 1}));
}

TEST_F(Grouping, EditsThatCannotBeDoneChangeNothing) {
    Open();
    const std::vector<int> before = Groups();
    EXPECT_FALSE(groups.MoveColor(1, 1));
    EXPECT_FALSE(groups.MoveColor(1, 4));
    EXPECT_FALSE(groups.MoveGroup(1, 1));           // onto its own colour
    EXPECT_FALSE(groups.InsertDelimiter(2));        // every colour is its own group
    EXPECT_FALSE(groups.MoveDelimiter(3, 2));       // no delimiter after the last group
    EXPECT_FALSE(groups.SetGroupColor(7, 0));
    EXPECT_EQ(Groups(), before);
    groups.SetGroupCountAuto(2);
    EXPECT_FALSE(groups.InsertDelimiter(3));  // a delimiter is already there
    EXPECT_FALSE(groups.InsertDelimiter(0));
    EXPECT_EQ(Groups(), (std::vector<int>{0, 0, 0, 1}));
}

TEST(GroupingCount, EveryPixelAtTheRastersDepthAndSnappedColoursSummed) {
    // 8 bits, odd width and height: every column and row counts; entries 0
    // and 2 snap to the same red and their counts add up.
    std::unique_ptr<CTRaster> r(MakeRaster({Hue(0), Hue(160), RGB(252, 2, 1)}, {7, 3, 5}, 5));
    ASSERT_EQ(r->GetSize(), CSize(5, 3));
    CColorGroups g;
    ASSERT_TRUE(g.Open(*r));
    ASSERT_EQ(g.GetColorCount(), 2);
    EXPECT_EQ(g.GetStripCount(0), 12u);
    EXPECT_EQ(g.GetStripCount(1), 3u);
    // 4 bits, odd width: both nibbles of a byte.
    r.reset(MakeRaster({Hue(0), Hue(80), Hue(160)}, {4, 2, 3}, 3, 4));
    ASSERT_TRUE(g.Open(*r));
    ASSERT_EQ(g.GetColorCount(), 3);
    EXPECT_EQ(g.GetStripCount(0), 4u);
    EXPECT_EQ(g.GetStripCount(1), 2u);
    EXPECT_EQ(g.GetStripCount(2), 3u);
    // 1 bit: one bit per pixel (white first on the page).
    r.reset(new CTRaster(300, 0, 11, 3));
    r->GetPage()->PutPixelColor(10, 2, IMG_PALETTE_INDEX | 1);
    r->GetPage()->PutPixelColor(0, 0, IMG_PALETTE_INDEX | 1);
    ASSERT_TRUE(g.Open(*r));
    ASSERT_EQ(g.GetColorCount(), 2);
    EXPECT_EQ(g.GetStripCount(0), 2u);   // black grey 0 comes first
    EXPECT_EQ(g.GetStripCount(1), 31u);
    // A raster without a palette has no colours to group.
    r.reset(new CTRaster(300, 3, 4, 4));
    EXPECT_FALSE(g.Open(*r));
    EXPECT_EQ(g.GetColorCount(), 0);
}

TEST_F(Grouping, CancelAfterPreviewLeavesPixelsAndPaletteIdentical) {
    // A palette that does not sit on the quantisation palette.
    raster.reset(MakeRaster({RGB(250, 10, 7), RGB(200, 190, 20), RGB(3, 120, 9), RGB(30, 30, 222)}, {10, 50, 5, 40}, 7));
    const PageBytes before = Bytes(*raster);
    ASSERT_TRUE(groups.Open(*raster));
    groups.WritePalette(*raster, groups.GetQuantisedPalette());
    EXPECT_FALSE(Bytes(*raster) == before);
    groups.SetGroupCountAuto(2);
    RGBQUAD preview[256];
    groups.MakePreviewPalette(preview);
    EXPECT_EQ(RGB(preview[0].rgbRed, preview[0].rgbGreen, preview[0].rgbBlue), groups.GetGroupColor(0));
    EXPECT_EQ(RGB(preview[3].rgbRed, preview[3].rgbGreen, preview[3].rgbBlue), groups.GetGroupColor(1));
    groups.WritePalette(*raster, preview);
    groups.Restore(*raster);
    EXPECT_TRUE(Bytes(*raster) == before);
}

TEST_F(Grouping, ResultIsAnEightBitRasterOfTheGroupColoursWithUndo) {
    Open();
    groups.SetGroupCountAuto(2);
    const PageBytes before = Bytes(*raster);
    TestDoc doc;
    g_pActiveDoc = &doc;
    CUndoRasterHost undoHost;
    {
        ScopedRasterHost registered(&undoHost);
        ASSERT_TRUE(groups.ApplyResult(*raster));
    }
    EXPECT_EQ(doc.UndoCount(), 1);
    EXPECT_EQ(raster->GetBitsPerPixel(), 8);
    for (int y = 0; y < raster->GetSize().cy; ++y)
        for (int x = 0; x < raster->GetSize().cx; ++x) {
            const COLORREF c = raster->GetPixelColor(x, y);
            EXPECT_TRUE(c == Hue(40) || c == Hue(160)) << x << "," << y << " " << std::hex << c;
        }
    UndoLast(&doc, FALSE);
    EXPECT_TRUE(Bytes(*raster) == before);
    // The raster's default host keeps no undo.
    Open();
    groups.SetGroupCountAuto(2);
    ASSERT_TRUE(groups.ApplyResult(*raster));
    EXPECT_EQ(raster->GetBitsPerPixel(), 8);
    EXPECT_EQ(doc.UndoCount(), 0);
    g_pActiveDoc = nullptr;
}

}  // namespace
