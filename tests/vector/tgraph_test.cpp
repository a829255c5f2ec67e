// The graphics context: fitting, conversions, raster pixels, arcs as chords,
// the state stack and the region-filling variant.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/gdi/dc.h"
#include "vector/tgraph.h"
#include "raster/traster.h"

namespace {

// Records the device points of moves and lines instead of drawing.
class Recording : public CTGraph {
public:
    using CTGraph::CTGraph;
    void MoveTo(int x, int y) override { pts.push_back({x, y, true}); }
    void LineTo(int x, int y) override { pts.push_back({x, y, false}); }
    struct P {
        int x, y;
        bool move;
    };
    std::vector<P> pts;
};

TEST(TGraph, FitWorldRectFitsTheWidthAndCentresVertically) {
    CTGraph g;
    g.FitWorldRect(0, 0, 100, 100, 0, 0, 200000, 100000, 1.0);
    EXPECT_DOUBLE_EQ(g.m_dScaleX, 2000);
    EXPECT_DOUBLE_EQ(g.m_dScaleY, 2000);
    EXPECT_EQ(g.m_nScaleX, 2000);
    EXPECT_EQ(g.m_nOffsetX, 0);
    EXPECT_EQ(g.m_nOffsetY, 25);
    // Tall world: the height decides and the drawing is centred horizontally.
    g.FitWorldRect(10, 0, 110, 100, 0, 0, 1000, 2000, 1.0);
    EXPECT_DOUBLE_EQ(g.m_dScaleY, 20);
    EXPECT_EQ(g.m_nOffsetX, 10 + 25);
    // One world unit larger than a pixel: integer scales never become 0.
    g.FitWorldRect(0, 0, 1000, 1000, 0, 0, 10, 10, 1.0);
    EXPECT_EQ(g.m_nScaleX, 1);
    EXPECT_EQ(g.m_nScaleY, 1);
    EXPECT_DOUBLE_EQ(g.m_dScaleX, 0.01);
}

TEST(TGraph, ConversionsTruncateTowardsZero) {
    CTGraph g;
    g.m_nScaleX = g.m_nScaleY = 1000;
    g.m_dScaleX = g.m_dScaleY = 1000;
    g.m_nOffsetX = 5;
    g.m_nOffsetY = -3;
    EXPECT_EQ(g.WorldToDevice(1999, -1999), CPoint(6, -4));
    EXPECT_EQ(g.DeviceToWorld(6, -4), CPoint(1000, -1000));
    EXPECT_EQ(g.WorldToDeviceExact(1500, -1500), CPoint(7, -4));
    EXPECT_EQ(g.DeviceToWorldExact(7, 0), CPoint(2000, 3000));
}

TEST(TGraph, RasterPixelsAndClamping) {
    CTRaster raster(254, 0, 100, 50, 10000, 20000);  // 1000 world units per pixel
    CTGraph g(&raster);
    g.m_nScaleX = g.m_nScaleY = 500;
    EXPECT_EQ(g.PixelToWorld(3, 4), CPoint(13000, 24000));
    EXPECT_EQ(g.WorldToPixel(13499, 24501, FALSE), CPoint(3, 5));
    EXPECT_EQ(g.WorldToPixel(10000 + 200000, 0, TRUE), CPoint(100, 0)) << "the width itself, not width - 1";
    EXPECT_EQ(g.WorldToPixel(-50000, 10000000, TRUE), CPoint(0, 50));
    EXPECT_DOUBLE_EQ(g.GetPixelZoom(), 2.0);
    EXPECT_EQ(g.PixelToDevice(1, 1), CPoint(22, 42));
}

TEST(TGraph, ArcsBecomeChords) {
    Recording g;
    // A quarter circle of radius 100000 at 1000 world units per pixel: 16 chords.
    g.WArcPolyline(0, 0, 100000, 100000, 0, 0, 100000, 0, 1000);
    ASSERT_EQ(g.pts.size(), 17u);
    EXPECT_TRUE(g.pts.front().move);
    EXPECT_EQ(g.pts.back().x, 0);
    EXPECT_EQ(g.pts.back().y, 100000);
    // Start equal to end away from the centre: a full circle.
    g.pts.clear();
    g.WArcPolyline(0, 0, 1000, 1000, 0, 1000, 0, 0, 10);
    EXPECT_EQ(g.pts.size(), static_cast<size_t>(std::trunc(1000 * 2 * M_PI / 10 / 10 + 0.5)) + 1);
    int minY = 0;
    for (auto& p : g.pts) minY = std::min(minY, p.y);
    EXPECT_LE(minY, -990);
    // Radius 0 with the start at the centre: two chords onto the same point.
    g.pts.clear();
    g.WArcPolyline(5, 5, 0, 5, 5, 5, 5, 0, 10);
    ASSERT_EQ(g.pts.size(), 3u);
    for (auto& p : g.pts) EXPECT_EQ(CPoint(p.x, p.y), CPoint(5, 5));
    // A very short arc still has two chords.
    g.pts.clear();
    g.WArcPolyline(0, 0, 1000, 1000, 0, 999, 40, 0, 1000);
    EXPECT_EQ(g.pts.size(), 3u);
}

TEST(TGraph, DirectionOneRunsTheOtherWay) {
    Recording g;
    g.WArcPolyline(0, 0, 1000, 1000, 0, 0, 1000, 1, 10);  // direction 1: from (0, 1000) to (1000, 0)
    ASSERT_GE(g.pts.size(), 3u);
    EXPECT_EQ(CPoint(g.pts.front().x, g.pts.front().y), CPoint(0, 1000));
    EXPECT_EQ(CPoint(g.pts.back().x, g.pts.back().y), CPoint(1000, 0));
    // The fill collector keeps the caller's order with the same sweep.
    CTGraphFill f(g);
    f.WArcPolyline(0, 0, 1000, 1000, 0, 0, 1000, 1, 10);
    ASSERT_EQ(f.m_points.size(), g.pts.size());
    EXPECT_EQ(CPoint(f.m_points.front()), CPoint(1000, 0));
    EXPECT_EQ(CPoint(f.m_points.back()), CPoint(0, 1000));
    for (size_t i = 0; i < g.pts.size(); ++i) {
        const POINT& q = f.m_points[g.pts.size() - 1 - i];
        EXPECT_NEAR(q.x, g.pts[i].x, 1);
        EXPECT_NEAR(q.y, g.pts[i].y, 1);
    }
}

TEST(TGraph, PushAndPopState) {
    CTGraph g;
    g.m_nOffsetX = 1;
    g.PopState();  // empty: nothing changes
    EXPECT_EQ(g.m_nOffsetX, 1);
    g.PushState();
    g.m_nOffsetX = 2;
    g.PushState();
    g.m_nOffsetX = 3;
    g.PopState();
    EXPECT_EQ(g.m_nOffsetX, 2);
    g.PushState();  // left on the stack: the destructor frees it
    g.m_nOffsetX = 4;
    CTGraph copy(g);
    EXPECT_EQ(copy.m_nOffsetX, 4);
    EXPECT_EQ(copy.m_pPushed, nullptr);
}

TEST(TGraphFill, ClampsFillsAndOutlines) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(40, 40, 1, 24, nullptr));
    CBitmap* old = dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, 40, 40, RGB(255, 255, 255));
    CTGraph g;
    g.SetDC(&dc);
    CTGraphFill f(g);
    // An outer square with a hole, one far corner clamped.
    f.MoveTo(5, 5);
    f.LineTo(35, 5);
    f.LineTo(35, 100000);
    f.LineTo(5, 35);
    f.m_counts.push_back(4);
    f.MoveTo(15, 15);
    f.LineTo(25, 15);
    f.LineTo(25, 25);
    f.LineTo(15, 25);
    f.m_counts.push_back(4);
    EXPECT_EQ(f.m_points[2].y, 32767);
    CBrush red(RGB(255, 0, 0));
    CBrush* oldBrush = dc.SelectObject(&red);
    CPen* oldPen = dc.SelectObject(static_cast<CPen*>(nullptr));
    (void)oldPen;
    f.Fill();
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(20, 20), RGB(255, 255, 255)) << "the hole stays";
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(30, 39), RGB(255, 0, 0)) << "the clamped figure fills the visible part";
    EXPECT_EQ(dc.GetPixel(5, 5), 0u) << "outlined with the black pen";
    dc.SelectObject(oldBrush);
    dc.SelectObject(old);
}

}  // namespace
