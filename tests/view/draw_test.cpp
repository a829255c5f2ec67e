// The view's paint into an off-screen DC, read back pixel by pixel.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/view/drawfixture.h"
#include "vector/wmf.h"

namespace {

TEST_F(DrawTest, TheFirstPaintOfTheOnlyWindowOnlyAsksForAPaint) {
    CQentXPView* view = Open(2480, 3508, 300);
    view->m_bFirstPaint = 1;
    COffscreen out(800, 600);
    view->ValidateRect(nullptr);
    view->OnDraw(out.DC());
    EXPECT_EQ(view->m_pGraph, nullptr);
    EXPECT_EQ(out.Count(RGB(1, 2, 3)), 800 * 600);   // nothing drawn
    CRect asked;
    EXPECT_TRUE(view->GetUpdateRect(&asked));
    EXPECT_EQ(view->m_bFirstPaint, 0);
    view->OnDraw(out.DC());
    EXPECT_NE(view->m_pGraph, nullptr);   // the second paint draws
    EXPECT_EQ(out.At(400, 300), kWhite);
}

TEST_F(DrawTest, ARasterPageIsFramedTwoPixelsOutsideOnTheEmptyBackground) {
    CQentXPView* view = Open(2480, 3508, 300);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    ASSERT_NE(view->m_pGraph, nullptr);
    CRect around = view->GetRasterWorldRect();
    around.InflateRect(around.Width() / 10, around.Height() / 10);
    Show(view, around);
    view->OnDraw(out.DC());
    const CRect page = DevicePage(view);
    ASSERT_GT(page.left, 4);   // the zoomed-out A4 page stands in the middle
    ASSERT_LT(page.right, 796);
    ASSERT_GT(page.top, 4);
    ASSERT_LT(page.bottom, 596);
    const int midY = page.CenterPoint().y, midX = page.CenterPoint().x;
    struct Probe {
        int x, y;
        COLORREF want;
    };
    const Probe probes[] = {
        {page.left - 3, midY, kBackground}, {page.left - 2, midY, kFrame},     {page.left - 1, midY, kBackground},
        {page.left, midY, kWhite},           {page.right - 1, midY, kWhite},    {page.right, midY, kBackground},
        {page.right + 1, midY, kFrame},      {page.right + 2, midY, kBackground}, {midX, page.top, kWhite},
        {midX, page.top - 2, kFrame},        {midX, page.bottom + 1, kFrame},    {2, 2, kBackground},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(out.At(p.x, p.y), p.want) << p.x << ", " << p.y << " of page " << page.left << ", " << page.top
                                            << ", " << page.right << ", " << page.bottom;
}

TEST_F(DrawTest, TheRastersInkIsPaintedWhereTheViewMapsIt) {
    CQentXPView* view = Open(2480, 3508, 300);
    CRgn block;
    ASSERT_TRUE(block.CreateRectRgn(1000, 1500, 1600, 2100));   // raster pixels
    doc.m_pRaster->FillRegion(&block, RGB(0, 0, 0));
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    const CPoint inkCentre = view->m_pGraph->PixelToDevice(1300, 1800);
    const CPoint paper = view->m_pGraph->PixelToDevice(500, 500);
    // Reduced, full ink comes out as the scaler's darkest shade.
    const COLORREF ink = out.At(inkCentre.x, inkCentre.y);
    EXPECT_LT(GetRValue(ink), 0x40) << std::hex << ink;
    EXPECT_EQ(GetRValue(ink), GetBValue(ink));
    EXPECT_EQ(out.At(paper.x, paper.y), kWhite);
}

TEST_F(DrawTest, APageUnderElevenPixelsHasNoFrame) {
    // 1 raster pixel = 1000 world units at 254 dpi; 10000 world units per
    // device pixel make 100 pixels 10 device pixels.
    for (int pxWidth : {100, 110}) {
        CQentXPView* view = Open(pxWidth, 200, 254);
        COffscreen out(800, 600);
        view->OnDraw(out.DC());
        Show(view, CRect(-4000000, -3000000, 4000000, 3000000));
        out.DC()->FillSolidRect(0, 0, 800, 600, RGB(1, 2, 3));
        view->OnDraw(out.DC());
        ASSERT_EQ(DevicePage(view).Width(), pxWidth / 10);
        if (pxWidth == 100) EXPECT_EQ(out.Count(kFrame), 0) << pxWidth;
        else EXPECT_GT(out.Count(kFrame), 0) << pxWidth;
        frame->DestroyWindow();
        frame = nullptr;
    }
}

TEST_F(DrawTest, TheFrameOfAPageWiderThanAWideWindowNeverCrossesThePage) {
    // 100 world units per device pixel: the page is 35080 pixels wide and
    // begins 50 pixels into a window 3300 pixels wide.
    CQentXPView* view = Open(3508, 2480, 254, 3300, 600);
    COffscreen out(3300, 600);
    view->OnDraw(out.DC());
    Show(view, CRect(-5000, -5000, 325000, 55000));
    view->OnDraw(out.DC());
    const CRect page = DevicePage(view);
    ASSERT_EQ(page.left, 50);
    ASSERT_GT(page.right, 3300);
    EXPECT_EQ(out.At(48, 300), kFrame);
    for (int x = 2990; x < 3300; ++x) ASSERT_EQ(out.At(x, 300), kWhite) << x;
}

TEST_F(DrawTest, AHiddenVectorLayerComesBackWhenAnEntityIsAddedAndTheEntityIsDrawn) {
    CQentXPView* view = Open(2480, 3508, 300);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    view->m_bShowVector = 0;
    view->m_nHiddenVectorCount = 0;
    const CRect page = view->GetRasterWorldRect();
    const int y = page.CenterPoint().y;
    doc.m_pVdb->AddLine(page.left, y, page.right, y, FALSE, nullptr);
    view->ValidateRect(nullptr);
    view->OnDraw(out.DC());
    EXPECT_EQ(view->m_bShowVector, 1);
    CRect asked;
    EXPECT_TRUE(view->GetUpdateRect(&asked));   // the whole window again
    EXPECT_EQ(g_bDrawingInProgress, 0);
    view->OnDraw(out.DC());
    const CPoint at = view->m_pGraph->WorldToDevice(page.CenterPoint().x, y);
    int ink = 0;
    for (int dy = -1; dy <= 1; ++dy) ink += out.At(at.x, at.y + dy) != kWhite;
    EXPECT_GT(ink, 0);
}

TEST_F(DrawTest, APaintRefusedWhileAnotherViewDrawsAsksAgainForItsArea) {
    CQentXPView* view = Open(2480, 3508, 300);
    COffscreen out(800, 600);
    view->ValidateRect(nullptr);
    g_bDrawingInProgress = 1;
    view->OnDraw(out.DC());
    EXPECT_EQ(view->m_pGraph, nullptr);
    CRect asked;
    ASSERT_TRUE(view->GetUpdateRect(&asked));
    EXPECT_EQ(asked, CRect(0, 0, 800, 600));
    EXPECT_EQ(g_bDrawingInProgress, 1);   // the other view's flag stays
}

TEST_F(DrawTest, ASuspendedViewDrawsNothingAndItsActivationAsksForAPaint) {
    CQentXPView* view = Open(2480, 3508, 300);
    view->ResetView();
    COffscreen out(800, 600);
    view->ValidateRect(nullptr);
    view->OnDraw(out.DC());
    EXPECT_EQ(out.Count(RGB(1, 2, 3)), 800 * 600);
    // The paint it took drew nothing: the activation asks for the window
    // again (else it stays blank until something else is drawn).
    view->ValidateRect(nullptr);
    view->OnActivateView(TRUE, view, nullptr);
    CRect asked;
    ASSERT_TRUE(view->GetUpdateRect(&asked));
    EXPECT_EQ(asked, CRect(0, 0, 800, 600));
    view->OnDraw(out.DC());
    EXPECT_EQ(out.At(400, 300), kWhite);
}

TEST_F(DrawTest, AChangedWorldRectangleRepaintsWholeRasterPixelsPlusOneDevicePixel) {
    // At 300 dpi a raster pixel is 846.67 world units.
    struct Case {
        CRect world, widened;
    };
    const Case cases[] = {
        {CRect(1000, 1000, 2000, 2000), CRect(846, 846, 2540, 2540)},
        {CRect(2000, 1000, 1000, 2000), CRect(846, 846, 2540, 2540)},   // given the wrong way round
        {CRect(0, 0, 500, 500), CRect(0, 0, 847, 847)},                 // the first pixel, not nothing
        {CRect(-100, -100, 100, 100), CRect(-847, -847, 847, 847)},
        {CRect(8467, 0, 8468, 1), CRect(8466, 0, 9314, 847)},
    };
    for (const Case& c : cases) {
        CRect w = c.world;
        w.NormalizeRect();
        EXPECT_EQ(CQentXPView::WidenToRasterPixels(w, 300), c.widened) << c.world.left << ", " << c.world.top;
    }
    CQentXPView* view = Open(2480, 3508, 300);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    Show(view, CRect(0, 0, 80000, 60000));   // 100 world units per device pixel
    view->ValidateRect(nullptr);
    CWorldRectHint hint(CRect(1000, 1000, 2000, 2000));
    view->OnUpdate(nullptr, 0, &hint);
    CRect asked;
    ASSERT_TRUE(view->GetUpdateRect(&asked));
    CRect want(view->m_pGraph->WorldToDevice(846, 846), view->m_pGraph->WorldToDevice(2540, 2540));
    want.InflateRect(1, 1);
    EXPECT_EQ(asked, want);
    EXPECT_GE(want.Width(), (2540 - 846) / 100 + 2);   // two whole raster pixels and the margin
}

// The paste tool as far as ZoomAll sees it: number 19, with feedback.
class CPasteLikeTool : public CRecordingTool {
public:
    CPasteLikeTool() : CRecordingTool(kToolEditPaste, TRUE) {}
    void HideFeedback(CQentXPView*) override { ToolLog().push_back("hide"); }
};

TEST_F(DrawTest, ZoomAllShowsTheWholeDocumentLeavesThePasteToolAndForgetsTheHistory) {
    CQentXPView* view = Open(2480, 3508, 300);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    Show(view, CRect(0, 0, 8000, 6000));
    view->m_pZoomHistory = new CZoomNode{CRect(1, 2, 3, 4), new CZoomNode{CRect(5, 6, 7, 8), nullptr}};
    delete view->m_pTool;
    view->m_pTool = new CPasteLikeTool;
    ToolLog().clear();
    view->ZoomAll(FALSE);
    EXPECT_EQ(ToolLog(), (std::vector<std::string>{"hide", "end 19 -> 0", "delete 19"}));
    EXPECT_EQ(view->GetTool()->GetToolId(), 0);
    EXPECT_EQ(view->m_pZoomHistory, nullptr);
    EXPECT_EQ(view->m_rcVisible, view->GetRasterWorldRect());
    // The page fills the client height again.
    const CRect page = DevicePage(view);
    EXPECT_NEAR(page.top, 0, 1);
    EXPECT_NEAR(page.bottom, 600, 1);
}

TEST_F(DrawTest, ZoomAllKeepsTheVisibleRectangleOfAnEmptyDocument) {
    CQentXPView* view = Open(2480, 3508, 300);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    view->m_bShowRaster = 0;   // nothing left to show
    Show(view, CRect(0, 0, 8000, 6000));
    view->ZoomAll(FALSE);
    EXPECT_EQ(view->m_rcVisible, CRect(0, 0, 8000, 6000));
}

TEST_F(DrawTest, ScrollBarsCountIn1024WorldUnitsAndAViewLargerThanTheRangeGetsRangePlusTwo) {
    CQentXPView* view = Open(2480, 3508, 300);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    const CRect ext = view->GetRasterWorldRect();
    struct Case {
        const char* what;
        CRect visible;
    };
    const Case cases[] = {
        {"zoomed in", CRect(100000, 200000, 900000, 800000)},
        {"the whole page", ext},
        {"far out", CRect(-40000000, -30000000, 40000000, 30000000)},
    };
    for (const Case& c : cases) {
        Show(view, c.visible);
        const CPoint a = view->m_pGraph->DeviceToWorld(0, 0), b = view->m_pGraph->DeviceToWorld(800, 600);
        for (int bar : {SB_HORZ, SB_VERT}) {
            const bool x = bar == SB_HORZ;
            const long long low = x ? ext.left : ext.top, high = x ? ext.right : ext.bottom;
            const int lo = static_cast<int>((2 * low - high) / 1024), hi = static_cast<int>((2 * high - low) / 1024);
            const int v = static_cast<int>((x ? b.x - a.x : b.y - a.y) / 1024);
            const CRect& vis = view->m_rcVisible;
            const int centre = ((x ? vis.left + vis.right : vis.top + vis.bottom) / 2) / 1024;
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_ALL;
            ASSERT_TRUE(view->GetScrollInfo(bar, &si)) << c.what;
            EXPECT_EQ(si.nMin, lo) << c.what << " " << bar;
            EXPECT_EQ(si.nMax, hi) << c.what << " " << bar;
            if (v <= hi - lo) {
                EXPECT_EQ(static_cast<int>(si.nPage), v) << c.what << " " << bar;
                EXPECT_EQ(si.nPos, centre - v / 2) << c.what << " " << bar;
            } else {
                EXPECT_EQ(static_cast<int>(si.nPage), hi - lo + 2) << c.what << " " << bar;
                EXPECT_EQ(si.nPos, centre) << c.what << " " << bar;
            }
        }
    }
    // Far out the client shows more than the range on both axes.
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    view->GetScrollInfo(SB_HORZ, &si);
    EXPECT_EQ(static_cast<int>(si.nPage), si.nMax - si.nMin + 2);
}

TEST_F(DrawTest, TheWheelZoomsAboutTheCursorAndStopsZoomingOutAtTheLargestSize) {
    CQentXPView* view = Open(2480, 3508, 300);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    Show(view, CRect(0, 0, 800000, 600000));
    CPoint cursor(200, 150);   // client = screen for a view at the origin
    CPoint screen = cursor;
    view->ClientToScreen(&screen);
    const CPoint under = view->m_pGraph->DeviceToWorld(cursor.x, cursor.y);
    auto wheel = [&](short delta) {
        view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(screen.x, screen.y));
    };
    struct Case {
        short delta;
        int width, height;   // after the turn
    };
    const Case cases[] = {
        {20, 800000, 600000},    // too small a turn
        {-20, 800000, 600000},
        {120, 640000, 480000},   // 10 % off each side
        {-120, 768000, 576000},  // 10 % added to each side
    };
    for (const Case& c : cases) {
        wheel(c.delta);
        EXPECT_EQ(view->m_rcVisible.Width(), c.width) << c.delta;
        EXPECT_EQ(view->m_rcVisible.Height(), c.height) << c.delta;
        const CPoint now = view->m_pGraph->DeviceToWorld(cursor.x, cursor.y);
        // The fit rounds the scale and the centre to whole device pixels:
        // the point stays within two of them.
        EXPECT_NEAR(now.x, under.x, 2 * view->m_pGraph->m_nScaleX) << c.delta;
        EXPECT_NEAR(now.y, under.y, 2 * view->m_pGraph->m_nScaleY) << c.delta;
    }
    // Zooming out stops growing at the largest size and never overflows.
    int last = 0;
    for (int i = 0; i < 400; ++i) {
        wheel(-120);
        ASSERT_GT(view->m_rcVisible.Width(), 0) << i;
        last = view->m_rcVisible.Width();
    }
    const CRect ext = view->GetRasterWorldRect();
    EXPECT_LE(last, kMaxZoomOut * std::max(ext.Width(), ext.Height()));
    wheel(-120);
    EXPECT_EQ(view->m_rcVisible.Width(), last);
    wheel(120);   // and zooming in works from there
    EXPECT_LT(view->m_rcVisible.Width(), last);
}

class CAnimatingTool : public CTool {
public:
    BOOL OnUpdate(CQentXPView*, int, int, UINT, int phase) override {
        phases.push_back(phase);
        return phase != 7;
    }
    std::vector<int> phases;
};

TEST_F(DrawTest, TheIdleAnimationHandsThePhaseToTheToolAndReportsWhetherItAnimated) {
    CQentXPView* view = Open(2480, 3508, 300);
    auto* tool = new CAnimatingTool;
    delete view->m_pTool;
    view->m_pTool = tool;
    int animated = 0;
    view->OnUpdate(reinterpret_cast<CView*>(&animated), 3, nullptr);
    EXPECT_EQ(animated, 1);
    animated = 0;
    view->OnUpdate(reinterpret_cast<CView*>(&animated), 8, nullptr);
    EXPECT_EQ(animated, 0);   // the tool did not animate at phase 7
    EXPECT_EQ(tool->phases, (std::vector<int>{2, 7}));
    view->OnUpdate(reinterpret_cast<CView*>(&animated), 9, nullptr);   // not a phase: a whole repaint
    EXPECT_EQ(tool->phases.size(), 2u);
}

}  // namespace

namespace {

TEST_F(DrawTest, TheRasterSelectionMarchesAlongItsInnerBorder) {
    CQentXPView* view = Open(2480, 3508, 300);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    Show(view, CRect(0, 0, 80000 * 10, 60000 * 10));   // 1000 world units per device pixel
    doc.m_pRasterSel = new CRgn;
    doc.m_pRasterSel->CreateRectRgn(100, 100, 1100, 600);   // raster pixels
    view->OnDraw(out.DC());
    ASSERT_NE(view->m_pSelOutline, nullptr);
    CRect box;
    view->m_pSelOutline->GetRgnBox(&box);
    EXPECT_EQ(box, CRect(view->m_pGraph->PixelToDevice(100, 100), view->m_pGraph->PixelToDevice(1100, 600)));
    // The border is the pattern's black and white; inside and outside stay paper.
    auto border = [&](COffscreen& o) {
        std::vector<COLORREF> top;
        for (int x = box.left; x < std::min<int>(box.right, o.Width()); ++x) top.push_back(o.At(x, box.top));
        return top;
    };
    const std::vector<COLORREF> phase0 = border(out);
    int black = 0, white = 0;
    for (COLORREF c : phase0) (c == RGB(0, 0, 0) ? black : white) += 1;
    EXPECT_GT(black, 10);
    EXPECT_GT(white, 10);
    EXPECT_EQ(black + white, static_cast<int>(phase0.size()));
    EXPECT_EQ(out.At(box.left + 5, box.top + 5), kWhite);
    EXPECT_EQ(out.At(box.left + 5, box.top - 1), kWhite);
    // The next phase shifts the dashes by one pixel.
    view->DrawSelectionOutline(out.DC(), 1);
    const std::vector<COLORREF> phase1 = border(out);
    for (size_t i = 1; i + 1 < phase0.size(); ++i) EXPECT_EQ(phase1[i], phase0[i - 1]) << i;
    // The idle animation draws it and says so.
    int animated = 0;
    view->OnUpdate(reinterpret_cast<CView*>(&animated), 2, nullptr);
    EXPECT_EQ(animated, 1);
    delete doc.m_pRasterSel;
    doc.m_pRasterSel = nullptr;
}

TEST_F(DrawTest, RegionToDeviceMapsEveryRectangleOfTheRegion) {
    CQentXPView* view = Open(2480, 3508, 300);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    CRgn a, b, source, target;
    a.CreateRectRgn(0, 0, 100, 100);
    b.CreateRectRgn(500, 800, 900, 1000);
    source.CreateRectRgn(0, 0, 0, 0);
    source.CombineRgn(&a, &b, RGN_OR);
    ASSERT_TRUE(view->RegionToDevice(&source, &target));
    for (const CPoint& px : {CPoint(50, 50), CPoint(700, 900)}) {
        const CPoint d = view->m_pGraph->PixelToDevice(px.x, px.y);
        EXPECT_TRUE(target.PtInRegion(d)) << px.x;
    }
    const CPoint between = view->m_pGraph->PixelToDevice(300, 400);
    EXPECT_FALSE(target.PtInRegion(between));
    CRgn none;
    EXPECT_FALSE(view->RegionToDevice(&none, &target));
}

TEST_F(DrawTest, EveryScreenPaintRefreshesTheThumbnailAtMost128PixelsKeepingTheAspect) {
    CQentXPView* view = Open(2480, 3508, 300);   // A4 upright
    CRgn block;
    block.CreateRectRgn(0, 0, 2480, 1754);   // the upper half black
    doc.m_pRaster->FillRegion(&block, RGB(0, 0, 0));
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    EXPECT_TRUE(doc.m_bThumbnailValid);
    BITMAP bm{};
    ASSERT_EQ(::GetObject(doc.m_bmThumbnail.m_hObject, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmHeight, 128);
    EXPECT_NEAR(bm.bmWidth, 128 * 2480 / 3508, 1);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    mem.SelectObject(&doc.m_bmThumbnail);
    EXPECT_LT(GetRValue(mem.GetPixel(bm.bmWidth / 2, 20)), 0x40);   // the ink at the top
    EXPECT_EQ(mem.GetPixel(bm.bmWidth / 2, 110), kWhite);
}

}  // namespace

namespace {

// Through the message loop: what a paint invalidates while it paints is
// painted by the next WM_PAINT, not dropped when the first one ends.
TEST_F(DrawTest, ThroughTheMessageLoopTheFirstPaintAsksForTheSecondAndARefusedPaintIsKept) {
    CQentXPView* view = Open(2480, 3508, 300);
    view->m_bFirstPaint = 1;
    view->ShowWindow(SW_SHOW);
    view->Invalidate(FALSE);
    ASSERT_TRUE(AfxPumpMessage());   // the first paint only asks again
    EXPECT_EQ(view->m_pGraph, nullptr);
    CRect asked;
    EXPECT_TRUE(view->GetUpdateRect(&asked));
    AfxPumpAll();
    EXPECT_NE(view->m_pGraph, nullptr);   // the second one drew
    EXPECT_FALSE(view->GetUpdateRect(&asked));
    // A paint while another view draws leaves its area to paint.
    g_bDrawingInProgress = 1;
    view->Invalidate(FALSE);
    ASSERT_TRUE(AfxPumpMessage());
    EXPECT_TRUE(view->GetUpdateRect(&asked));
    EXPECT_EQ(asked, CRect(0, 0, 800, 600));
    g_bDrawingInProgress = 0;
    AfxPumpAll();
    EXPECT_FALSE(view->GetUpdateRect(&asked));
}

}  // namespace

namespace {

// What a printed page shows: the whole update rectangle, the visible window
// only, or the raster selection (the whole page again without one).
TEST_F(DrawTest, PrintingClipsToWhatIsPrinted) {
    CQentXPView* view = Open(2480, 3508, 300);
    COffscreen screen(800, 600);
    view->OnDraw(screen.DC());
    // A square world window: it shows as the middle 600 x 600 of the client.
    const CRect page = view->GetRasterWorldRect();
    const CPoint m = page.CenterPoint();
    Show(view, CRect(m.x - 300000, m.y - 300000, m.x + 300000, m.y + 300000));
    const CRect square(view->m_pGraph->WorldToDevice(m.x - 300000, m.y - 300000),
                       view->m_pGraph->WorldToDevice(m.x + 300000, m.y + 300000));
    ASSERT_NEAR(square.left, 100, 1);
    struct Case {
        const char* what;
        int what_;
        bool selection;
        CPoint painted, untouched;   // device pixels
    };
    const Case cases[] = {
        {"the whole document", 0, false, {20, 300}, {-1, -1}},
        {"the visible window", 1, false, {400, 300}, {20, 300}},
        {"the selection", 2, true, {400, 300}, {150, 300}},
        {"the selection without one", 2, false, {20, 300}, {-1, -1}},
    };
    for (const Case& c : cases) {
        view->m_print.m_nWhat = c.what_;
        delete doc.m_pRasterSel;
        doc.m_pRasterSel = nullptr;
        if (c.selection) {
            // The raster pixels under the device rectangle 300..500 x 200..400.
            const CPoint a = view->m_pGraph->DeviceToPixel(300, 200, TRUE), b = view->m_pGraph->DeviceToPixel(500, 400, TRUE);
            doc.m_pRasterSel = new CRgn;
            doc.m_pRasterSel->CreateRectRgn(a.x, a.y, b.x, b.y);
        }
        COffscreen paper(800, 600);
        paper.DC()->m_bPrinting = TRUE;
        view->OnDraw(paper.DC());
        EXPECT_EQ(paper.At(c.painted.x, c.painted.y), kWhite) << c.what;
        if (c.untouched.x >= 0) {
            EXPECT_EQ(paper.At(c.untouched.x, c.untouched.y), RGB(1, 2, 3)) << c.what;
        }
        // Printing draws no screen overlay: no frame, no empty background.
        EXPECT_EQ(paper.Count(kFrame), 0) << c.what;
        EXPECT_EQ(paper.Count(kBackground), 0) << c.what;
    }
    delete doc.m_pRasterSel;
    doc.m_pRasterSel = nullptr;
}

}  // namespace

namespace {

// The zoom lock shows its part of the document (in 1/10000 of the extent) in
// every view once, keeping the earlier window in the zoom history.
TEST_F(DrawTest, TheZoomLockShowsItsPartOfTheDocumentOnce) {
    CQentXPView* view = Open(2480, 3508, 300);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    const CRect ext = view->m_rcDocExtent;
    const CRect before = view->m_rcVisible;
    g_rcZoomLock.SetRect(2500, 2500, 7500, 5000);   // the middle half across, a quarter down
    view->OnDraw(out.DC());
    ASSERT_NE(view->m_pZoomHistory, nullptr);
    EXPECT_EQ(view->m_pZoomHistory->rect, before);
    EXPECT_EQ(view->m_rcZoomLock, g_rcZoomLock);
    // The locked part, widened by 5 % and fitted into the client area.
    const CPoint centre = view->m_rcVisible.CenterPoint();
    EXPECT_NEAR(centre.x, ext.Width() / 2, 2 * view->m_pGraph->m_nScaleX);
    EXPECT_NEAR(centre.y, ext.Height() * 3 / 8, 2 * view->m_pGraph->m_nScaleY);
    EXPECT_GE(view->m_rcVisible.Height(), ext.Height() / 4);
    // The same lock again changes nothing; the user may zoom elsewhere.
    view->m_rcVisible = before;
    view->UpdateScrollBars(FALSE);
    view->OnDraw(out.DC());
    EXPECT_EQ(view->m_rcVisible, before);
    EXPECT_EQ(view->m_pZoomHistory->next, nullptr);
    // Without a lock the copy goes, so that the next lock applies again.
    g_rcZoomLock.SetRectEmpty();
    view->OnDraw(out.DC());
    EXPECT_TRUE(view->m_rcZoomLock.IsRectEmpty());
}

}  // namespace

namespace {

// A metafile document: the page white inside its frame, the picture drawn
// on it, the surroundings the empty background.
TEST_F(DrawTest, AMetafilePageIsDrawnWhiteInsideItsFrame) {
    const std::string path = testing::TempDir() + "view_page.emf";
    {
        const RECT frame{0, 0, 20000, 10000};   // 200 x 100 mm
        HDC rec = CreateEnhMetaFile(nullptr, path.c_str(), &frame, nullptr);
        ASSERT_NE(rec, nullptr);
        CDC* dc = CDC::FromHandle(rec);
        const int w = dc->GetDeviceCaps(HORZRES) * 200 / dc->GetDeviceCaps(HORZSIZE);
        const int h = dc->GetDeviceCaps(VERTRES) * 100 / dc->GetDeviceCaps(VERTSIZE);
        dc->FillSolidRect(w / 4, h / 4, w / 2, h / 2, RGB(200, 0, 0));
        DeleteEnhMetaFile(CloseEnhMetaFile(rec));
    }
    CQentXPView* view = Open(10, 10, 300);
    auto* wmf = new CWmf(path.c_str(), false);
    ASSERT_TRUE(wmf->HasMetafile());
    doc.m_pWmf = wmf;
    doc.m_nKind = 5;
    const CSize px = wmf->GetDeviceSize(FALSE);
    delete doc.m_pRaster;
    doc.m_pRaster = new CRaster(px.cx, px.cy, wmf->GetDpi());   // the page's size, without pixels
    view->ResetView();
    view->OnActivateView(TRUE, view, nullptr);
    COffscreen out(800, 600);
    view->OnDraw(out.DC());   // zooms to the page
    CRect around = view->GetMetafileWorldRect();
    ASSERT_FALSE(around.IsRectEmpty());
    around.InflateRect(around.Width() / 10, around.Height() / 10);
    Show(view, around);
    view->OnDraw(out.DC());
    const CRect world = view->GetMetafileWorldRect();
    CRect page(view->m_pGraph->WorldToDevice(world.left, world.top), view->m_pGraph->WorldToDevice(world.right, world.bottom));
    const CPoint mid = page.CenterPoint();
    EXPECT_EQ(out.At(mid.x, mid.y), RGB(200, 0, 0));
    EXPECT_EQ(out.At(page.left + 3, page.top + 3), kWhite);
    EXPECT_EQ(out.At(page.left - 2, mid.y), kFrame);
    EXPECT_EQ(out.At(2, 2), kBackground);
    delete doc.m_pWmf;
    doc.m_pWmf = nullptr;
    std::remove(path.c_str());
}

}  // namespace

TEST_F(DrawTest, ARepaintOfAChangedAreaShowsThePixelsWhereThePaintOfTheWholeWindowDoes) {
    // Near 1:1 (the scaler reads the page) and reduced by about 10 (the
    // reduced copies serve): thin lines of ink, and repaints of small areas
    // like those a pen stroke asks for.
    struct Case {
        const char* what;
        int pxWidth, pxHeight, dpi, width, height;
    };
    const Case cases[] = {{"a scan near 1:1", 800, 600, 300, 959, 585}, {"a reduced sheet", 9600, 7200, 400, 959, 585}};
    for (const Case& c : cases) {
        CQentXPView* view = Open(c.pxWidth, c.pxHeight, c.dpi, c.width, c.height);
        for (int y = 3; y + 2 < c.pxHeight; y += 37) {
            CRgn line;
            ASSERT_TRUE(line.CreateRectRgn(0, y, c.pxWidth, y + (c.pxHeight > 1000 ? 12 : 2)));
            doc.m_pRaster->FillRegion(&line, RGB(0, 0, 0));
        }
        COffscreen whole(c.width, c.height);
        view->OnDraw(whole.DC());
        ASSERT_NE(view->m_pGraph, nullptr);
        int compared = 0;
        for (int top = 7; top + 20 < c.height; top += 53) {
            const CRect area(100 + top % 200, top, 140 + top % 200 + top / 3, top + 9);
            COffscreen part(c.width, c.height);
            part.DC()->IntersectClipRect(area.left, area.top, area.right, area.bottom);
            view->OnDraw(part.DC());
            for (int y = area.top; y < area.bottom; ++y)
                for (int x = area.left; x < area.right; ++x, ++compared)
                    ASSERT_EQ(part.At(x, y), whole.At(x, y))
                            << c.what << ": " << x << ", " << y << " in the repaint of " << area.left << ", "
                            << area.top << ", " << area.right << ", " << area.bottom;
        }
        EXPECT_GT(compared, 1000) << c.what;
        frame->DestroyWindow();
        frame = nullptr;
    }
}
