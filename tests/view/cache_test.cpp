// The reduced copies of a 1-bit raster page: a paint from them shows what
// the scaler shows from the page (at most one grey shade apart), and they go
// whenever the page they were made of changes.
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>

#include "platform/gdi/crgn.h"
#include "raster/rasterpaint.h"
#include "tests/view/drawfixture.h"
#include "view/rastercache.h"

namespace {

class CacheTest : public DrawTest {
protected:
    // A drawing sheet of 1-bit ink: thin and thick lines, filled blocks, a
    // hatched area and scattered specks, which give every grey shade.
    void DrawSheet(CRaster* raster, unsigned seed) {
        std::mt19937 rng(seed);
        const CSize size = raster->GetSize();
        auto fill = [&](int l, int t, int r, int b) {
            CRgn rgn;
            rgn.CreateRectRgn(l, t, r, b);
            raster->FillRegion(&rgn, RGB(0, 0, 0));
        };
        for (int i = 0; i < 60; ++i) {   // thin lines across the sheet
            const int y = int(rng() % unsigned(size.cy)), x = int(rng() % unsigned(size.cx));
            fill(0, y, size.cx, y + 1 + int(rng() % 3));
            fill(x, 0, x + 1 + int(rng() % 3), size.cy);
        }
        for (int i = 0; i < 20; ++i) {   // blocks
            const int x = int(rng() % unsigned(size.cx - 400)), y = int(rng() % unsigned(size.cy - 400));
            fill(x, y, x + 30 + int(rng() % 300), y + 30 + int(rng() % 300));
        }
        for (int y = 1000; y < 1800; y += 4) fill(1000, y, 2600, y + 1);   // hatching
        for (int i = 0; i < 20000; ++i) {   // specks
            const int x = int(rng() % unsigned(size.cx)), y = int(rng() % unsigned(size.cy));
            fill(x, y, x + 2, y + 2);
        }
    }
    // The shade index (0 white .. 4 darkest) of a pixel of the paint.
    static int Shade(COLORREF c, const COLORREF shades[5]) {
        for (int i = 0; i < 5; ++i)
            if (shades[i] == c) return i;
        return -1;
    }
    // Paints the view once from the page and once from its reduced copies;
    // the largest difference in shades and the share of pixels that differ.
    struct Compare {
        int worst = 0;
        double differing = 0;
        int unknown = 0;
    };
    Compare PaintBoth(CQentXPView* view) {
        COffscreen plain(800, 600), cached(800, 600);
        view->m_bRasterCache = 0;
        view->OnDraw(plain.DC());
        view->m_bRasterCache = 1;
        view->OnDraw(cached.DC());
        const CRect page = DevicePage(view);
        const CSize px = doc.m_pRaster->GetSize();
        const int ratio = std::max(1, int(double(px.cy) / page.Height() * double(px.cx) / page.Width()));
        COLORREF shades[5];
        RasterScalerShades(true, ratio, shades);
        Compare c;
        int n = 0, differ = 0;
        CRect inside;
        inside.IntersectRect(page, CRect(0, 0, 800, 600));
        for (int y = inside.top; y < inside.bottom; ++y)
            for (int x = inside.left; x < inside.right; ++x) {
                const COLORREF a = plain.At(x, y), b = cached.At(x, y);
                ++n;
                if (a == b) continue;
                ++differ;
                const int sa = Shade(a, shades), sb = Shade(b, shades);
                if (sa < 0 || sb < 0) {
                    ++c.unknown;
                    continue;
                }
                c.worst = std::max(c.worst, std::abs(sa - sb));
            }
        c.differing = n ? double(differ) / n : 0;
        return c;
    }
};

TEST_F(CacheTest, TheCachedPaintMatchesThePaintFromThePageWithinOneShade) {
    CQentXPView* view = Open(9600, 7200, 400);
    DrawSheet(doc.m_pRaster, 7);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    struct Case {
        const char* what;
        double zoom;        // page pixels per device pixel on each axis; 0 the whole page
        bool fromCache;     // the cache serves this paint
    };
    const Case cases[] = {
        {"the whole page", 0, true},
        {"reduced by 5", 5, true},
        {"reduced by 37", 37, true},
        {"reduced by 3", 3, false},
        {"1:1", 1, false},
    };
    const CRect world = view->GetRasterWorldRect();
    for (const Case& c : cases) {
        if (c.zoom == 0) {
            view->ZoomAll(FALSE);
        } else {
            // About the page's centre, c.zoom page pixels per device pixel.
            const double perDevice = c.zoom * 254000.0 / 400;
            const CPoint m = world.CenterPoint();
            Show(view, CRect(int(m.x - 400 * perDevice), int(m.y - 300 * perDevice), int(m.x + 400 * perDevice),
                             int(m.y + 300 * perDevice)));
        }
        delete view->m_pRasterCache;
        view->m_pRasterCache = nullptr;
        const Compare r = PaintBoth(view);
        EXPECT_EQ(r.unknown, 0) << c.what;
        EXPECT_LE(r.worst, 1) << c.what;
        // Ink in a block that a pixel border cuts is shared between the two
        // pixels by area, so lone specks move by a pixel: one shade at most,
        // on a small part of the page.
        EXPECT_LT(r.differing, 0.2) << c.what;
        const bool made = view->m_pRasterCache && view->m_pRasterCache->GetBuildCount() > 0;
        EXPECT_EQ(made, c.fromCache) << c.what;
        if (!c.fromCache) {
            EXPECT_EQ(r.differing, 0) << c.what;
        }
    }
}

TEST_F(CacheTest, ChangedPixelsShowAtTheNextCachedPaint) {
    CQentXPView* view = Open(9600, 7200, 400);
    DrawSheet(doc.m_pRaster, 11);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    view->ZoomAll(FALSE);
    view->OnDraw(out.DC());   // the levels are made
    ASSERT_NE(view->m_pRasterCache, nullptr);
    // Ink added and paper made white, with no repaint hint: the raster's
    // change stamp alone tells the cache.
    CRgn ink, paper;
    ink.CreateRectRgn(5000, 5000, 7000, 6000);
    doc.m_pRaster->FillRegion(&ink, RGB(0, 0, 0));
    paper.CreateRectRgn(0, 0, 4000, 3000);
    doc.m_pRaster->FillRegion(&paper, RGB(255, 255, 255));
    const Compare r = PaintBoth(view);
    EXPECT_EQ(r.unknown, 0);
    EXPECT_LE(r.worst, 1);
    EXPECT_LT(r.differing, 0.05);
    COffscreen after(800, 600);
    view->OnDraw(after.DC());
    const CPoint inkAt = view->m_pGraph->PixelToDevice(6000, 5500), paperAt = view->m_pGraph->PixelToDevice(2000, 1500);
    EXPECT_LT(GetRValue(after.At(inkAt.x, inkAt.y)), 0x40);
    EXPECT_EQ(after.At(paperAt.x, paperAt.y), kWhite);
}

TEST_F(CacheTest, TheLevelsGoWithEveryChangeOfThePage) {
    CQentXPView* view = Open(9600, 7200, 400);
    DrawSheet(doc.m_pRaster, 3);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    view->ZoomAll(FALSE);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool rebuilt;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a whole repaint", [&] { view->OnUpdate(nullptr, 0, nullptr); }, false},
        {"a changed world rectangle (only its blocks are counted again)",
         [&] {
             CWorldRectHint hint(CRect(0, 0, 1000, 1000));
             view->OnUpdate(nullptr, 0, &hint);
         },
         false},
        {"pixels drawn through the raster's DC",
         [&] {
             HDC dc = doc.m_pRaster->GetDC();
             ::PatBlt(dc, 100, 100, 50, 50, BLACKNESS);
             doc.m_pRaster->ReleaseDC();
         },
         true},
        {"the palette", [&] { doc.m_pRaster->SetPaletteColor(1, RGB(0, 0, 0)); }, true},
        {"another page",
         [&] {
             CRaster second(400, 0, 9600, 7200, 0, 0);
             doc.m_pRaster->InsertPage(&second, -1);
         },
         true},
        {"the first page again", [&] { doc.m_pRaster->SetPage(0); }, true},
        {"a reset", [&] {
             view->ResetView();
             view->OnActivateView(TRUE, view, nullptr);
         },
         true},
    };
    view->OnDraw(out.DC());
    ASSERT_NE(view->m_pRasterCache, nullptr);
    for (const Case& c : cases) {
        const int before = view->m_pRasterCache->GetBuildCount();
        c.change();
        view->OnDraw(out.DC());
        if (!view->m_pGraph) view->OnDraw(out.DC());   // after the reset the first paint zooms all
        EXPECT_EQ(view->m_pRasterCache->GetBuildCount() > before, c.rebuilt) << c.what;
    }
}

// Pixels written into the page behind the raster's back show once the area
// is named as changed: its blocks are counted again, the rest is kept.
TEST_F(CacheTest, AChangedRectangleIsCountedAgainFromThePage) {
    CQentXPView* view = Open(9600, 7200, 400);
    DrawSheet(doc.m_pRaster, 9);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    view->ZoomAll(FALSE);
    view->OnDraw(out.DC());
    ASSERT_NE(view->m_pRasterCache, nullptr);
    const int builds = view->m_pRasterCache->GetBuildCount();
    ImgPage* page = doc.m_pRaster->GetPage();
    const CRect block(4000, 3000, 4800, 3600);   // page pixels, made all ink
    for (int y = block.top; y < block.bottom; ++y)
        for (int x = block.left; x < block.right; ++x) page->RowPtr(y)[x >> 3] |= BYTE(0x80 >> (x & 7));
    const CPoint a = view->m_pGraph->PixelToWorld(block.left, block.top);
    const CPoint b = view->m_pGraph->PixelToWorld(block.right, block.bottom);
    CWorldRectHint hint(CRect(a, b));
    view->OnUpdate(nullptr, 0, &hint);
    const Compare r = PaintBoth(view);
    EXPECT_EQ(view->m_pRasterCache->GetBuildCount(), builds);
    EXPECT_EQ(r.unknown, 0);
    EXPECT_LE(r.worst, 1);
    EXPECT_LT(r.differing, 0.2);
    COffscreen after(800, 600);
    view->OnDraw(after.DC());
    const CPoint inside = view->m_pGraph->PixelToDevice(4400, 3300);
    EXPECT_LT(GetRValue(after.At(inside.x, inside.y)), 0x40);
}

TEST_F(CacheTest, CoarserLevelsAreMadeFromFinerOnesByAddingBlocks) {
    CQentXPView* view = Open(9600, 7200, 400);
    DrawSheet(doc.m_pRaster, 5);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    CRasterCache cache;
    // Reductions of 16 and 32: blocks of 8, then of 16 from those.
    CRect src(0, 0, 9600, 7200);
    ASSERT_TRUE(cache.Paint(doc.m_pRaster, out.DC(), CRect(0, 0, 600, 450), src));
    ASSERT_TRUE(cache.Paint(doc.m_pRaster, out.DC(), CRect(0, 0, 300, 225), src));
    EXPECT_EQ(cache.GetLevelFactors(), (std::vector<int>{8, 16}));
    // The level of 16 made by halving holds the counts the scaler gives.
    std::vector<uint16_t> direct;
    int w = 0, h = 0;
    ASSERT_TRUE(RasterInkCounts(*doc.m_pRaster->GetPage(), 16, direct, w, h));
    COffscreen a(300, 225), b(300, 225);
    CRasterCache fresh;
    ASSERT_TRUE(fresh.Paint(doc.m_pRaster, a.DC(), CRect(0, 0, 300, 225), src));
    ASSERT_TRUE(cache.Paint(doc.m_pRaster, b.DC(), CRect(0, 0, 300, 225), src));
    EXPECT_EQ(fresh.GetLevelFactors(), (std::vector<int>{16}));
    for (int y = 0; y < 225; ++y)
        for (int x = 0; x < 300; ++x) ASSERT_EQ(a.At(x, y), b.At(x, y)) << x << ", " << y;
    // Paints the cache does not serve.
    CRaster grey(400, 2, 2000, 2000, 0, 0);
    EXPECT_FALSE(cache.Paint(&grey, out.DC(), CRect(0, 0, 100, 100), CRect(0, 0, 2000, 2000)));
    EXPECT_FALSE(cache.Paint(doc.m_pRaster, out.DC(), CRect(0, 0, 3200, 2400), src));   // reduced by 3
    doc.m_pRaster->GetDC();
    EXPECT_FALSE(cache.Paint(doc.m_pRaster, out.DC(), CRect(0, 0, 300, 225), src));   // a DC is lent out
    doc.m_pRaster->ReleaseDC();
}

}  // namespace
