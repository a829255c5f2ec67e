// The line-type gallery: items and tooltips, item sizes, the drawn samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ribbonlist.h"
#include "platform/gdi/dc.h"
#include "vector/vdb.h"

namespace {

// An off-screen white 32-bit bitmap selected into a memory context.
struct Canvas {
    Canvas(int w, int h) : w(w), h(h) {
        dc.CreateCompatibleDC(nullptr);
        std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
        bmp.CreateBitmap(w, h, 1, 32, px.data());
        old = dc.SelectObject(&bmp);
    }
    ~Canvas() { dc.SelectObject(old); }
    std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        bmp.GetBitmapBits(static_cast<DWORD>(px.size() * 4), px.data());
        for (auto& p : px) p &= 0xFFFFFF;
        return px;
    }
    // The runs of blue (0xFF0000 as COLORREF: BGRA 0x0000FF) along row y.
    std::vector<int> BlueRuns(int y) {
        const auto px = Pixels();
        std::vector<int> runs;
        int run = 0;
        for (int x = 0; x < w; ++x) {
            const bool blue = px[static_cast<size_t>(y) * w + x] == 0x0000FFu;
            if (blue) ++run;
            else if (run) runs.push_back(run), run = 0;
        }
        if (run) runs.push_back(run);
        return runs;
    }
    int w, h;
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
};

CLinetype Linetype(const char* name, std::vector<int> dashes) {
    CLinetype lt;
    lt.m_strName = name;
    for (int d : dashes) lt.m_aDashes.Add(d);
    return lt;
}

class Gallery : public ::testing::Test {
protected:
    void SetUp() override {
        vdb.m_aLinetypes.RemoveAll();
        vdb.m_aLinetypes.Add(Linetype("A", {50, 25}));     // 20 on, 10 off
        vdb.m_aLinetypes.Add(Linetype("B", {10, 10}));     // 4 on, 4 off
        button.SetLinetypes(&vdb);
    }
    // Draws item i into a 200 x 22 rectangle; the sample's blue runs along
    // the middle row.
    std::vector<int> Sample(int i) {
        Canvas c(200, 22);
        button.OnDrawPaletteIcon(&c.dc, CRect(0, 0, 200, 22), i, static_cast<COLORREF>(-1));
        return c.BlueRuns(11);
    }
    CQZVdb vdb;
    CRibbonListButton button{33204, "Line type", -1, -1, TRUE};
};

TEST_F(Gallery, ItemsTextsAndTooltips) {
    EXPECT_STREQ(button.GetItemText(0), "") << "empty gallery";
    button.AddItems("Line types", 0, 120, {"* Different *", "Continuous", "A"});
    EXPECT_EQ(button.GetCount(), 3);
    EXPECT_STREQ(button.GetItemText(2), "A");
    EXPECT_STREQ(button.GetItemText(3), "") << "past the end";
    EXPECT_STREQ(button.GetItemText(-1), "");
    EXPECT_STREQ(button.GetItemToolTip(0), "* Different *");
    EXPECT_STREQ(button.GetItemToolTip(1), "Select the line type Continuous");
    EXPECT_STREQ(button.GetItemToolTip(2), "Select the line type A");
    EXPECT_EQ(button.CBCGPRibbonPaletteButton::GetItemSize(), CSize(120, 22)) << "no bitmap: 22 high";
    EXPECT_TRUE(button.IsTextList());
    EXPECT_EQ(button.m_nIconsInRow, 1);
    // A second group adds to the texts.
    button.AddItems("More", 0, 120, {"B"});
    EXPECT_EQ(button.GetCount(), 4);
    EXPECT_STREQ(button.GetItemToolTip(3), "Select the line type B");
    EXPECT_EQ(button.m_groups.size(), 2u);
    button.ClearItems();
    EXPECT_EQ(button.GetCount(), 0);
    EXPECT_STREQ(button.GetItemText(0), "");
    EXPECT_TRUE(button.m_groups.empty());
}

TEST_F(Gallery, ItemSizeInListModeAndOutside) {
    button.AddItems("Line types", 0, 120, {"Continuous", "A"});
    Canvas c(10, 10);
    button.OnCalcTextSize(&c.dc);
    const CSize t = button.m_sizeText;
    ASSERT_GT(t.cx, 0);
    // list mode: max(tw + 4 + 26, 120 + tw + 4 + 19) x max(th + 4, 22 + 4 - 4)
    EXPECT_EQ(button.GetItemSize(), CSize(120 + t.cx + 23, std::max<int>(t.cy + 4, 22)));
    button.SetListMode(FALSE);
    EXPECT_EQ(button.GetItemSize(), CSize(120, 22 + t.cy + 2));
    EXPECT_FALSE(button.IsTextList());
    // A new group forgets the measured size.
    button.AddItems("x", 0, 120, {"C"});
    EXPECT_EQ(button.m_sizeText, CSize(0, 0));
}

TEST_F(Gallery, DifferentFirstDrawsNoSampleContinuousSolidAndALineTypeOne) {
    button.AddItems("Line types", 0, 120, {"* Different *", "Continuous", "A"});
    EXPECT_TRUE(Sample(0).empty());
    // Inside the ribbon the rectangle is 2..196 x 2..20 (h 18): the sample
    // runs from 2 + 18/4 to the text start 2 + 120 + 4 less 18/4.
    const std::vector<int> solid = Sample(1);
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_NEAR(solid[0], (126 - 4) - (2 + 4), 1);
    // "A" is line type 1: 50 and 25 give 20 on, 10 off.
    EXPECT_EQ(Sample(2), (std::vector<int>{20, 20, 20, 20}));
}

TEST_F(Gallery, WithoutTheMixedItemTheThirdIsTheSecondLineType) {
    button.AddItems("Line types", 0, 120, {"Continuous", "A", "B"});
    EXPECT_EQ(Sample(1), (std::vector<int>{20, 20, 20, 20}));
    const std::vector<int> b = Sample(2);   // 10, 10 give 4 on, 4 off
    ASSERT_GT(b.size(), 10u);
    for (int run : b) EXPECT_EQ(run, 4);
    // A line type the database does not have: no sample.
    button.AddItems("more", 0, 120, {"C"});
    EXPECT_TRUE(Sample(3).empty());
    // Collapsed into a drop-down the rectangle keeps its size: h 22.
    button.m_bInRibbon = FALSE;
    const std::vector<int> solid = Sample(0);
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_NEAR(solid[0], (124 - 5) - 5, 1);
}

TEST(SampleDashes, EntriesTimesPointFourRoundedAtLeastOneAtMost99) {
    struct Case {
        int in;
        DWORD out;
    };
    CArray<int, int> in;
    std::vector<DWORD> want;
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{50, 20}, Case{51, 20}, Case{-5, 1},
                          Case{1000, 400}}) {
        in.Add(c.in);
        want.push_back(c.out);
    }
    EXPECT_EQ(CRibbonListButton::SampleDashes(in), want);
    CArray<int, int> many;
    for (int i = 0; i < 150; ++i) many.Add(10);
    EXPECT_EQ(CRibbonListButton::SampleDashes(many).size(), 99u);
}

TEST_F(Gallery, CopyTakesTextsModeAndSizes) {
    button.AddItems("Line types", 0, 120, {"Continuous", "A"});
    CRibbonListButton copy;
    copy.CopyFrom(button);
    EXPECT_EQ(copy.m_nID, 33204u);
    EXPECT_TRUE(copy.IsListMode());
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_STREQ(copy.GetItemText(1), "A");
    EXPECT_STREQ(copy.GetItemToolTip(1), "Select the line type A");
    EXPECT_EQ(copy.CBCGPRibbonPaletteButton::GetItemSize(), CSize(120, 22));
}

}  // namespace
