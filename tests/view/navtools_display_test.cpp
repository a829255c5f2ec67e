// The zoom tool and the tool cursors on a real display, driven with real
// pointer input through the X server and read back from the screen and
// from the server's current cursor.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "raster/craster.h"
#include "tests/view/viewtest.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "view/tools/cursors.h"
#include "view/tools/navtools.h"
#include "view/tools/rastools.h"
// (the X headers last: their macros would rename the project's names)
#include "tests/view/screeninput.h"

namespace {

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

using screenshot::Shot;

class ToolsOnScreen : public ScreenInputTest {
protected:
    void SetUp() override {
        ScreenInputTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        host.ints["Filled"] = 1;
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(300, 0, 2480, 3508, 0, 0);
        doc.m_nKind = 2;
        // Ink under part of the frame's path: the frame goes over black and white.
        CRgn block;
        ASSERT_TRUE(block.CreateRectRgn(300, 600, 1400, 1500));
        doc.m_pRaster->FillRegion(&block, RGB(0, 0, 0));
        ShowView(doc, frame);
        if (HasFatalFailure()) return;
        ASSERT_NE(view->m_pGraph, nullptr);
    }
    void TearDown() override {
        xinput::MoveTo(1275, 1019);
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        MorvalenDisplayPump(300);
    }
    CTestViewHost host;
    ScopedViewHost hostScope{&host};
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
};

TEST_F(ToolsOnScreen, AZoomFrameDraggedWithRealInputLeavesNoXorPixelBehind) {
    view->SetTool(kToolZoom);
    const CPoint start(180, 140), corner(420, 330);
    MoveTo(start);
    const Shot before = Screen();
    Button(true);
    for (int i = 1; i <= 4; ++i) MoveTo(start + CSize((corner.x - start.x) * i / 4, (corner.y - start.y) * i / 4));
    auto* zoom = dynamic_cast<CZoomGlasTool*>(view->GetTool());
    ASSERT_NE(zoom, nullptr);
    ASSERT_TRUE(zoom->IsDragging());
    // The frame is on the screen, and only on its outline.
    const std::vector<CPoint> shown = Differences(before, Screen());
    ASSERT_GT(shown.size(), 200u);
    for (const CPoint& p : shown) {
        const bool onOutline = ((p.x == start.x || p.x == corner.x) && p.y >= start.y && p.y <= corner.y) ||
                               ((p.y == start.y || p.y == corner.y) && p.x >= start.x && p.x <= corner.x);
        ASSERT_TRUE(onOutline) << p.x << ", " << p.y;
    }
    // Back to a frame too small to draw: every XOR pixel is gone.
    MoveTo(start + CSize(2, 2));
    EXPECT_TRUE(Differences(before, Screen()).empty());
    const CRect visible = view->m_rcVisible;
    Button(false);   // 2 pixels: no zoom
    EXPECT_EQ(view->m_rcVisible, visible);
    EXPECT_TRUE(Differences(before, Screen()).empty());

    // A real zoom: the view repaints, and a repaint without the tool's
    // feedback shows the same screen.
    MoveTo(start);
    Button(true);
    MoveTo(CPoint(300, 230));
    MoveTo(corner);
    Button(false);
    EXPECT_NE(view->m_rcVisible, visible);
    const Shot zoomed = Screen();
    view->RedrawNow();
    MorvalenDisplayPump(300);
    EXPECT_TRUE(Differences(zoomed, Screen()).empty());
}

TEST_F(ToolsOnScreen, TheToolsCursorIsTheRealCursorOverTheView) {
    ASSERT_EQ(RegisterToolCursorIcons(MORVALEN_TEST_DATA "/../../res/cursors"), 59);
    struct Case {
        int tool;
        UINT icon;
        int hotX, hotY;
    };
    const Case cases[] = {{kToolZoom, kIconZoomTool, 13, 12}, {kToolPan, kIconPanTool, 13, 8}};
    for (const Case& c : cases) {
        view->SetTool(c.tool);
        MoveTo(CPoint(300, 300));
        MoveTo(CPoint(320, 310));
        ServerCursor shown;
        WaitFor([&] { return ReadServerCursor(&shown) && shown.xhot == c.hotX && shown.yhot == c.hotY; });
        ASSERT_TRUE(ReadServerCursor(&shown));
        ASSERT_EQ(shown.width, 32) << c.tool;
        ASSERT_EQ(shown.height, 32) << c.tool;
        EXPECT_EQ(shown.xhot, c.hotX) << c.tool;
        EXPECT_EQ(shown.yhot, c.hotY) << c.tool;
        // The icon's picture: transparent where the icon is, its colours elsewhere.
        HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(c.icon));
        AFX_ICONIMAGE want;
        ASSERT_TRUE(AfxGetIconImage(icon, &want));
        DestroyIcon(icon);
        int mismatches = 0;
        for (size_t i = 0; i < want.pixels.size(); ++i) {
            const uint32_t w = want.pixels[i], s = shown.px[i];
            const bool opaque = (w >> 24) != 0;
            if (opaque != ((s >> 24) != 0) || (opaque && (w & 0xFFFFFF) != (s & 0xFFFFFF))) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << c.tool;
    }
    // A shape whose icon does not exist shows no cursor over the view.
    CColorCursor missing(390, 11, 11);
    missing.SetShape(1);
    ServerCursor none;
    auto visible = [&] {
        int n = 0;
        if (ReadServerCursor(&none))
            for (uint32_t p : none.px) n += (p >> 24) != 0;
        return n;
    };
    WaitFor([&] { return visible() == 0; });
    EXPECT_EQ(visible(), 0);
}

TEST_F(ToolsOnScreen, AnEraserStrokeByRealInputShowsWhiteAndItsCircleLeavesNothingBehind) {
    // Inside the black block, 2 device pixels per raster pixel; an eraser of
    // 20 raster pixels is 40 device pixels wide.
    host.ints["EraseToolPixel"] = 20;
    ResetRasterToolValues();
    const CPoint a = view->m_pGraph->PixelToWorld(300, 600), b = view->m_pGraph->PixelToWorld(700, 900);
    view->m_rcVisible = CRect(a, b);
    view->m_rcVisible.NormalizeRect();
    view->UpdateScrollBars(FALSE);
    view->RedrawNow();
    MorvalenDisplayPump(300);
    view->SetTool(kToolRasErase);
    ASSERT_EQ(view->GetTool()->GetToolId(), kToolRasErase);
    MoveTo(CPoint(200, 300));
    Button(true);
    for (int x = 250; x <= 600; x += 50) MoveTo(CPoint(x, 300));
    Button(false);
    MoveTo(CPoint(700, 500));
    view->SetTool(kToolPlain);   // takes the circle away
    const Shot left = Screen();
    // The stroke is white on the screen, the black around it stays.
    for (int x = 210; x <= 590; x += 20) EXPECT_EQ(left.At(origin.x + x, origin.y + 300), 0xFFFFFFu) << x;
    EXPECT_EQ(left.At(origin.x + 400, origin.y + 200), 0u);
    EXPECT_EQ(left.At(origin.x + 400, origin.y + 400), 0u);
    // A repaint without any feedback shows the same: no XOR pixel is left.
    // (A partial repaint may place a raster pixel's edge one device pixel
    // apart from a full one: a pixel next to an edge of black and white in
    // the full repaint may differ.)
    view->RedrawNow();
    MorvalenDisplayPump(300);
    const Shot fresh = Screen();
    for (const CPoint& p : Differences(left, fresh)) {
        bool black = false, white = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = std::clamp(p.x + dx, 0, 799), y = std::clamp(p.y + dy, 0, 599);
                const uint32_t c = fresh.At(origin.x + x, origin.y + y);
                black |= c == 0;
                white |= c == 0xFFFFFFu;
            }
        ASSERT_TRUE(black && white) << p.x << ", " << p.y;
    }
    ResetRasterToolValues();
}

}  // namespace
