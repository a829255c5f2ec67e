// The pixel comparison of two 1-bit rasters and the result it leaves for
// the new document.
#include "output/comparedrawings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "document/dochost.h"
#include "platform/gdi/emf.h"
#include "raster/craster.h"
#include "tests/output/comparetest.h"
#include "tests/platform/gdi/offscreen.h"
#include "vector/entwmf.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace {

constexpr int kW = 120, kH = 80;

// A white 1-bit raster with black vertical lines at the columns.
std::unique_ptr<CRaster> Lines(std::vector<int> columns, int w = kW, int h = kH) {
    auto r = std::make_unique<CRaster>(300, 0, w, h, 0, 0);
    HDC hdc = r->GetDC();
    CDC dc;
    dc.Attach(hdc);
    for (int x : columns) dc.FillSolidRect(x, 10, 1, h - 20, RGB(0, 0, 0));
    dc.Detach();
    r->ReleaseDC();
    return r;
}

int Ink(CTRaster& r) {
    int n = 0;
    for (int y = 0; y < r.GetSize().cy; ++y)
        for (int x = 0; x < r.GetSize().cx; ++x) n += r.GetPixelColor(x, y) == RGB(0, 0, 0);
    return n;
}

std::vector<CEntityWmf*> Pictures(CQZVdb* vdb) { return PicturesOf(vdb); }

class CompareDrawingsTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(g_nUndoSuspend, 0); }
};

TEST_F(CompareDrawingsTest, IdenticalDrawingsLeaveOnlyTheUnchangedPicture) {
    auto o = Lines({20, 60}), r = Lines({20, 60});
    const int ink = Ink(*o);
    ASSERT_GT(ink, 0);
    std::unique_ptr<CDocPackage> result(CompareDrawings(o.get(), r.get(), kW, kH, 300, nullptr));
    ASSERT_TRUE(result);
    EXPECT_EQ(Ink(*o), 0) << "deleted ink";
    EXPECT_EQ(Ink(*r), 0) << "added ink";
    const auto pictures = Pictures(result->pVdb);
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_EQ(InkColumns(pictures[0]), std::vector<int>({20, 60}));
    EXPECT_TRUE(InkColumns(pictures[1]).empty());
    EXPECT_TRUE(InkColumns(pictures[2]).empty());
    // Colours, flags and page of the three classes.
    const COLORREF colours[3] = {RGB(32, 32, 32), RGB(255, 0, 0), RGB(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pictures[i]->m_crColor, colours[i]);
        EXPECT_EQ(pictures[i]->m_nFlags & 0x91u, 0x91u);
        EXPECT_EQ(pictures[i]->m_nPage, 0);
        POINT start{};
        pictures[i]->GetStartPoint(&start);
        EXPECT_EQ(CPoint(start), CPoint(0, 0));
    }
    // The result document's blank raster and title.
    ASSERT_NE(result->pRaster, nullptr);
    EXPECT_EQ(result->pRaster->GetSize(), CSize(kW, kH));
    EXPECT_EQ(result->pRaster->GetDpi(), 300);
    EXPECT_EQ(result->strBaseName, CString("## Compare result ##"));
}

TEST_F(CompareDrawingsTest, ALineMovedOnePixelIsOneRedAndOneBlueLine) {
    auto o = Lines({20, 60}), r = Lines({20, 61});
    std::unique_ptr<CDocPackage> result(CompareDrawings(o.get(), r.get(), kW, kH, 300, nullptr));
    ASSERT_TRUE(result);
    const auto pictures = Pictures(result->pVdb);
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_EQ(InkColumns(pictures[0]), std::vector<int>({20}));
    EXPECT_EQ(InkColumns(pictures[1]), std::vector<int>({60}));
    EXPECT_EQ(InkColumns(pictures[2]), std::vector<int>({61}));
}

TEST_F(CompareDrawingsTest, LegendIsScaledByTheLongerSide) {
    EXPECT_NEAR(CompareLegendScale(10000, 7000), 2.54, 1e-9);
    EXPECT_NEAR(CompareLegendScale(7000, 10000), 2.54, 1e-9);
    auto o = Lines({5}), r = Lines({5});
    std::unique_ptr<CDocPackage> result(CompareDrawings(o.get(), r.get(), kW, kH, 300, nullptr));
    ASSERT_TRUE(result);
    CEntityWmf* legend = Pictures(result->pVdb).back();
    ASSERT_NE(legend->GetMetafile(), nullptr);
    // Placed at (100000, 100000), then scaled about the origin.
    const double f = CompareLegendScale(kW, kH);
    RECT box{};
    legend->GetBoundRect(&box, 0);
    EXPECT_NEAR(std::min(box.left, box.right), 100000 * f, 2);
    EXPECT_NEAR(std::abs(box.right - box.left), legend->m_nFrameWidth * 100.0 * f, 2);
    EXPECT_EQ(legend->m_nPage, 0);
}

TEST_F(CompareDrawingsTest, RastersThatDoNotMatchGiveNoResult) {
    auto o = Lines({5}), r = Lines({5}), other = Lines({5}, kW + 1, kH);
    auto deep = std::make_unique<CRaster>(300, 2, kW, kH, 0, 0);
    struct Case {
        const char* what;
        CTRaster* original;
        CTRaster* revision;
    } cases[] = {{"no original", nullptr, r.get()},
                 {"no revision", o.get(), nullptr},
                 {"other size", o.get(), other.get()},
                 {"8 bits", o.get(), deep.get()}};
    for (const Case& c : cases) {
        std::unique_ptr<CDocPackage> result(CompareDrawings(c.original, c.revision, kW, kH, 300, nullptr));
        EXPECT_FALSE(result) << c.what;
    }
    EXPECT_GT(Ink(*o), 0) << "left as it was";
}

}  // namespace
