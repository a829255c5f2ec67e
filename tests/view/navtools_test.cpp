// The zoom and pan tools and the view's zoom and pan commands, in a real
// (headless) window over a raster document.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "raster/craster.h"
#include "tests/view/viewtest.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "view/tools/navtools.h"

namespace {

// Whether the world point lies on a corner of the raster pixels (raster at
// the origin): within half a world unit of a whole multiple of the pixel size.
bool OnPixelCorner(CPoint world, int dpi) {
    const double unit = 254000.0 / dpi;
    for (double v : {static_cast<double>(world.x), static_cast<double>(world.y)}) {
        const double pixels = v / unit;
        if (std::fabs(pixels - std::round(pixels)) * unit > 0.5) return false;
    }
    return true;
}

// A tool of a drawing kind with unfinished work: left for the zoom tool it
// stores a copy of its work in the view's hand-over object, and its Begin
// takes such a copy back.
class CHandOverTool : public CTool {
    DECLARE_DYNAMIC(CHandOverTool)
public:
    int GetToolId() override { return 5; }
    BOOL Begin(CQentXPView* view) override {
        if (CTool* taken = view->TakeHandOver(RUNTIME_CLASS(CHandOverTool))) {
            m_points = static_cast<CHandOverTool*>(taken)->m_points;
            delete taken;
        }
        ++s_begins;
        return CTool::Begin(view);
    }
    void End(CQentXPView* view, int* next) override {
        if (*next == kToolZoom && !m_points.empty()) {
            auto* copy = new CHandOverTool;
            copy->m_points = m_points;
            view->StoreHandOver(copy);
        }
        CTool::End(view, next);
    }
    std::vector<CPoint> m_points;
    static int s_begins;
};
IMPLEMENT_DYNAMIC(CHandOverTool, CTool)
int CHandOverTool::s_begins = 0;

// Tool 5 is the hand-over tool, 19 a stand-in for the paste tool.
class CNavTestView : public CQentXPView {
    DECLARE_DYNCREATE(CNavTestView)
protected:
    CTool* NewTool(int n) override {
        if (n == 5) return new CHandOverTool;
        if (n == kToolEditPaste) return new CRecordingTool(kToolEditPaste, TRUE);
        return CQentXPView::NewTool(n);
    }
};
IMPLEMENT_DYNCREATE(CNavTestView, CQentXPView)

class NavToolTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        CHandOverTool::s_begins = 0;
    }
    void TearDown() override {
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
    }
    // An A4 raster at dpi in an 800 x 600 view showing the whole page.
    CQentXPView* Open(int dpi = 300, int kind = 2) {
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(dpi, 0, 2480 * dpi / 300, 3508 * dpi / 300, 0, 0);
        doc.m_nKind = kind;
        frame = new CFrameWnd;
        EXPECT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CNavTestView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        EXPECT_NE(view, nullptr);
        view->MoveWindow(0, 0, 800, 600, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
        view->RedrawNow();   // the first paint makes the graphics context
        EXPECT_NE(view->m_pGraph, nullptr);
        return view;
    }
    // The view's handling of a tool's answer: FALSE returns to the previous tool.
    void Answer(BOOL handled) {
        if (!handled) view->SetTool(view->GetPrevTool());
    }
    void Drag(CPoint from, CPoint to) {
        Answer(view->GetTool()->OnLButtonDown(view, from.x, from.y, MK_LBUTTON));
        Answer(view->GetTool()->OnMouseMove(view, (from.x + to.x) / 2, (from.y + to.y) / 2, MK_LBUTTON));
        Answer(view->GetTool()->OnMouseMove(view, to.x, to.y, MK_LBUTTON));
        Answer(view->GetTool()->OnLButtonUp(view, to.x, to.y, 0));
    }
    int HistoryDepth() const {
        int n = 0;
        for (CZoomNode* z = view->m_pZoomHistory; z; z = z->next) ++n;
        return n;
    }
    CPoint Device(CPoint world) const { return view->m_pGraph->WorldToDevice(world); }
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
};

TEST_F(NavToolTest, TheFactoryMakesTheZoomAndPanTools) {
    std::unique_ptr<CTool> zoom(CTool::CreateTool(kToolZoom)), pan(CTool::CreateTool(kToolPan));
    EXPECT_EQ(zoom->GetToolId(), kToolZoom);
    EXPECT_STREQ(zoom->GetRuntimeClass()->m_lpszClassName, "CZoomGlasTool");
    EXPECT_EQ(pan->GetToolId(), kToolPan);
    EXPECT_STREQ(pan->GetRuntimeClass()->m_lpszClassName, "CPanTool");
}

TEST_F(NavToolTest, AFrameDraggedInAnyDirectionZoomsToTheSameRasterAlignedRectangle) {
    Open();
    view->SetTool(kToolZoom);
    const CRect before = view->m_rcVisible;
    const CRect box(150, 120, 430, 330);
    struct Way {
        CPoint from, to;
    };
    const Way ways[] = {{box.TopLeft(), box.BottomRight()},
                        {box.BottomRight(), box.TopLeft()},
                        {CPoint(box.right, box.top), CPoint(box.left, box.bottom)},
                        {CPoint(box.left, box.bottom), CPoint(box.right, box.top)}};
    const CPoint worldTopLeft = view->m_pGraph->DeviceToWorld(box.TopLeft());
    const CPoint worldBottomRight = view->m_pGraph->DeviceToWorld(box.BottomRight());
    CRect first;
    for (const Way& w : ways) {
        view->m_rcVisible = before;
        view->UpdateScrollBars(FALSE);
        Drag(w.from, w.to);
        ASSERT_EQ(view->GetTool()->GetToolId(), kToolZoom);   // chosen from tool 0 it stays
        const CRect now = view->m_rcVisible;
        if (first.IsRectEmpty()) first = now;
        EXPECT_EQ(now, first) << w.from.x << ", " << w.from.y;
        // The frame widened by 5 %, fitted to the window, its corner on a raster pixel.
        EXPECT_LT(now.left, worldTopLeft.x);
        EXPECT_LT(now.top, worldTopLeft.y);
        EXPECT_GT(now.right, worldBottomRight.x);
        EXPECT_GT(now.bottom, worldBottomRight.y);
        EXPECT_TRUE(OnPixelCorner(now.TopLeft(), 300)) << now.left << ", " << now.top;
        EXPECT_LT(now.Height(), before.Height() / 2);
    }
    EXPECT_EQ(HistoryDepth(), 4);
}

// The window's surface pixels (what the display shows).
std::vector<DWORD> Surface(CWnd* wnd) {
    CSize size;
    const auto* px = reinterpret_cast<const DWORD*>(AfxGetSurface(wnd->m_hWnd, &size));
    return px ? std::vector<DWORD>(px, px + static_cast<size_t>(size.cx) * size.cy) : std::vector<DWORD>();
}
// How many pixels differ.
size_t Changed(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST_F(NavToolTest, TheXorFrameSurvivesARepaintDuringTheDragAndLeavesNothingBehind) {
    Open();
    CRgn ink;
    ASSERT_TRUE(ink.CreateRectRgn(300, 600, 1400, 1500));   // the frame crosses black and white
    doc.m_pRaster->FillRegion(&ink, RGB(0, 0, 0));
    view->SetTool(kToolZoom);
    // A repaint of the whole view, then of a part of it, in the middle of a
    // drag. (A partial paint may shade the raster differently from a whole
    // one, so each case starts from the same kind of paint.)
    const CRect part(200, 200, 500, 500);
    const CRect* repaints[] = {nullptr, &part};
    for (const CRect* area : repaints) {
        view->RedrawWindow(area, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        const std::vector<DWORD> before = Surface(view);
        ASSERT_FALSE(before.empty());
        CTool* zoom = view->GetTool();
        zoom->OnLButtonDown(view, 100, 90, MK_LBUTTON);
        zoom->OnMouseMove(view, 380, 300, MK_LBUTTON);
        const std::vector<DWORD> framed = Surface(view);
        EXPECT_GT(Changed(framed, before), 300u);
        view->RedrawWindow(area, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_EQ(Changed(Surface(view), framed), 0u) << (area ? "part" : "whole");
        zoom->OnMouseMove(view, 420, 330, MK_LBUTTON);
        zoom->OnMouseMove(view, 102, 92, MK_LBUTTON);   // too small to draw
        EXPECT_EQ(Changed(Surface(view), before), 0u) << (area ? "part" : "whole");
        zoom->OnLButtonUp(view, 102, 92, 0);
        ASSERT_EQ(view->GetTool()->GetToolId(), kToolZoom);
    }
}

TEST_F(NavToolTest, AClickOrAFrameOfThreePixelsDoesNotZoom) {
    Open();
    view->SetTool(kToolZoom);
    const CRect before = view->m_rcVisible;
    struct Case {
        CPoint from, to;
    };
    const Case cases[] = {{{300, 300}, {300, 300}},   // a click
                          {{300, 300}, {303, 400}},   // 3 pixels wide
                          {{300, 300}, {500, 297}},   // 3 pixels high
                          {{303, 303}, {300, 300}}};
    for (const Case& c : cases) {
        Drag(c.from, c.to);
        EXPECT_EQ(view->m_rcVisible, before) << c.to.x << ", " << c.to.y;
    }
    EXPECT_EQ(HistoryDepth(), 0);
    // A frame of 4 pixels zooms.
    Drag(CPoint(300, 300), CPoint(304, 304));
    EXPECT_NE(view->m_rcVisible, before);
}

TEST_F(NavToolTest, ZoomingStopsOnceTheVisibleHeightIsOneMillimetre) {
    Open();
    view->SetTool(kToolZoom);
    int lastHeightBeforeZoom = 0;
    for (int step = 0; step < 40; ++step) {
        const CRect before = view->m_rcVisible;
        Drag(CPoint(300, 220), CPoint(500, 380));
        if (view->m_rcVisible == before) break;
        lastHeightBeforeZoom = before.Height();
    }
    EXPECT_LE(view->m_rcVisible.Height(), kMinVisibleHeight);
    EXPECT_GT(lastHeightBeforeZoom, kMinVisibleHeight);   // the last zoom started above 1 mm
    const CRect stopped = view->m_rcVisible;
    const int depth = HistoryDepth();
    Drag(CPoint(100, 100), CPoint(700, 500));
    EXPECT_EQ(view->m_rcVisible, stopped);
    EXPECT_EQ(HistoryDepth(), depth);
}

TEST_F(NavToolTest, TheContextMenusOfferTheZoomCommandsAndZoomOutRestoresTheEarlierRectangle) {
    Open();
    host.table[9826] = "Zoom out";
    host.table[8] = "Zoom all";
    host.table[9825] = "Pan";
    auto menu142 = [](CMenu& m) {
        m.CreatePopupMenu();
        m.AppendMenu(MF_STRING, 57635, "Cu&t");
        m.AppendMenu(MF_STRING, 57634, "&Copy");
        m.AppendMenu(MF_STRING, 57637, "&Paste");
        m.AppendMenu(MF_STRING, 32773, "&Delete");
        m.AppendMenu(MF_SEPARATOR);
        m.AppendMenu(MF_STRING, kCmdToolProperties, "Properties...");
    };
    view->SetTool(kToolZoom);
    const CRect before = view->m_rcVisible;
    Drag(CPoint(200, 150), CPoint(400, 300));
    ASSERT_NE(view->m_rcVisible, before);
    CMenu zoomMenu, panMenu;
    menu142(zoomMenu);
    menu142(panMenu);
    ASSERT_TRUE(view->GetTool()->OnContextMenu(view, 10, 10, 0, &zoomMenu));
    std::unique_ptr<CTool> pan(CTool::CreateTool(kToolPan));
    ASSERT_TRUE(pan->OnContextMenu(view, 10, 10, 0, &panMenu));
    struct Want {
        CMenu* menu;
        std::vector<UINT> ids;
    };
    const Want wants[] = {{&zoomMenu, {32779, 32780, 32825, 0, 57635, 57634, 57637, 32773, 0}},
                          {&panMenu, {32778, 32779, 32780, 0, 57635, 57634, 57637, 32773, 0}}};
    for (const Want& w : wants) {
        std::vector<UINT> ids;
        for (UINT i = 0; i < w.menu->GetMenuItemCount(); ++i) ids.push_back(w.menu->GetMenuItemID(static_cast<int>(i)));
        EXPECT_EQ(ids, w.ids);
    }
    CString text;
    zoomMenu.GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, "Zoom out");
    panMenu.GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, "Zoom in");   // not in the table: the built-in text
    // The menu's first item chosen.
    view->SendMessage(WM_COMMAND, zoomMenu.GetMenuItemID(0), 0);
    EXPECT_EQ(view->m_rcVisible, before);
    EXPECT_EQ(HistoryDepth(), 0);
    EXPECT_EQ(view->GetTool()->GetToolId(), kToolZoom);
}

TEST_F(NavToolTest, ChosenFromADrawingToolItZoomsOnceAndThatToolTakesItsWorkBack) {
    Open();
    view->SetTool(5);
    static_cast<CHandOverTool*>(view->GetTool())->m_points = {CPoint(10, 20), CPoint(30, 40)};
    view->SetTool(kToolZoom);
    ASSERT_EQ(view->GetPrevTool(), 5);
    ASSERT_NE(view->PeekHandOver(), nullptr);
    const CRect before = view->m_rcVisible;
    Drag(CPoint(200, 150), CPoint(400, 300));
    EXPECT_NE(view->m_rcVisible, before);
    EXPECT_EQ(HistoryDepth(), 1);   // one zoom
    ASSERT_EQ(view->GetTool()->GetToolId(), 5);
    EXPECT_EQ(static_cast<CHandOverTool*>(view->GetTool())->m_points,
              (std::vector<CPoint>{CPoint(10, 20), CPoint(30, 40)}));
    EXPECT_EQ(view->PeekHandOver(), nullptr);
    EXPECT_EQ(view->GetPrevTool(), 0);   // the tool taking over does not return to the zoom tool
    EXPECT_EQ(CHandOverTool::s_begins, 2);
    // A click that does not zoom hands control back as well.
    view->SetTool(kToolZoom);
    Drag(CPoint(300, 300), CPoint(301, 301));
    EXPECT_EQ(view->GetTool()->GetToolId(), 5);
    EXPECT_EQ(HistoryDepth(), 1);
    // Chosen from the pan tool it stays.
    view->SetTool(kToolPan);
    view->SetTool(kToolZoom);
    Drag(CPoint(200, 150), CPoint(400, 300));
    EXPECT_EQ(view->GetTool()->GetToolId(), kToolZoom);
}

TEST_F(NavToolTest, PanningLessThanARasterPixelMovesNothingAndTheAnchorFollowsThePicture) {
    Open(300);
    // 200 x 150 raster pixels in 800 x 600: a raster pixel is 4 device pixels.
    const double unit = 254000.0 / 300;
    view->m_rcVisible.SetRect(0, 0, static_cast<int>(200 * unit), static_cast<int>(150 * unit));
    view->UpdateScrollBars(FALSE);
    ASSERT_NEAR(view->m_pGraph->GetPixelZoom(), 4.0, 0.1);
    view->SetTool(kToolPan);
    auto* pan = dynamic_cast<CPanTool*>(view->GetTool());
    ASSERT_NE(pan, nullptr);
    const CPoint start(402, 302);
    pan->OnLButtonDown(view, start.x, start.y, MK_LBUTTON);
    // A step that stays in the raster pixel under the anchor moves nothing.
    const CRect before = view->m_rcVisible;
    const CPoint pixel = view->m_pGraph->DeviceToPixel(start.x, start.y, FALSE);
    int samePixel = 0;
    for (int dx : {-1, 1}) {
        if (view->m_pGraph->DeviceToPixel(start.x + dx, start.y, FALSE) != pixel) continue;
        ++samePixel;
        pan->OnMouseMove(view, start.x + dx, start.y, MK_LBUTTON);
        EXPECT_EQ(view->m_rcVisible, before) << dx;
        EXPECT_EQ(pan->GetAnchor(), start) << dx;
    }
    ASSERT_GT(samePixel, 0);
    // Moves in single device pixels: the document point first under the
    // mouse stays within a raster pixel of the mouse, the picture moving by
    // whole raster pixels and the anchor with it.
    const CPoint grabbed = view->m_pGraph->DeviceToWorld(start);
    CPoint mouse = start;
    for (int i = 0; i < 37; ++i) {
        mouse += CPoint(1, i % 2);
        const CPoint probe(0, 0);   // the raster's corner
        const CPoint at = Device(probe);
        const CPoint anchor = pan->GetAnchor();
        pan->OnMouseMove(view, mouse.x, mouse.y, MK_LBUTTON);
        const CPoint moved = Device(probe) - at;
        EXPECT_EQ(CPoint(pan->GetAnchor() - anchor), moved) << i;
        EXPECT_TRUE(OnPixelCorner(view->m_rcVisible.TopLeft(), 300)) << i;
    }
    const CPoint now = Device(grabbed);
    EXPECT_LE(std::abs(now.x - mouse.x), 4);
    EXPECT_LE(std::abs(now.y - mouse.y), 4);
    EXPECT_NE(view->m_rcVisible, before);
    EXPECT_EQ(view->m_rcVisible.Width(), before.Width());
    EXPECT_EQ(view->m_rcVisible.Height(), before.Height());
    pan->OnLButtonUp(view, mouse.x, mouse.y, 0);
    const CRect released = view->m_rcVisible;
    pan->OnMouseMove(view, mouse.x + 40, mouse.y, 0);   // no button: nothing
    EXPECT_EQ(view->m_rcVisible, released);
}

TEST_F(NavToolTest, WithoutARasterPageThePictureFollowsTheMouseExactly) {
    Open(300, 1);   // a vector document whose raster is only a header
    doc.m_pVdb->AddLine(0, 0, 2000000, 1000000, FALSE, nullptr);
    view->ZoomAll(TRUE);
    view->SetTool(kToolPan);
    CTool* pan = view->GetTool();
    const CPoint grabbed = view->m_pGraph->DeviceToWorld(400, 300);
    pan->OnLButtonDown(view, 400, 300, MK_LBUTTON);
    pan->OnMouseMove(view, 401, 300, MK_LBUTTON);
    pan->OnMouseMove(view, 431, 317, MK_LBUTTON);
    const CPoint now = Device(grabbed);
    EXPECT_LE(std::abs(now.x - 431), 1);
    EXPECT_LE(std::abs(now.y - 317), 1);
}

TEST_F(NavToolTest, TheViewCommands) {
    Open();
    // Pan: the pan tool, and back to the tool before it.
    view->SetTool(5);
    view->SendMessage(WM_COMMAND, kCmdPan, 0);
    EXPECT_EQ(view->GetTool()->GetToolId(), kToolPan);
    view->SendMessage(WM_COMMAND, kCmdPan, 0);
    EXPECT_EQ(view->GetTool()->GetToolId(), 5);
    // Zoom out without history: 10 % wider on every side, until the largest size.
    const CRect all = view->m_rcVisible;
    view->SendMessage(WM_COMMAND, kCmdZoomOut, 0);
    EXPECT_EQ(view->m_rcVisible,
              CRect(all.left - all.Width() / 10, all.top - all.Height() / 10, all.right + all.Width() / 10,
                    all.bottom + all.Height() / 10));
    const long long largest = view->GetLargestVisibleSize();
    for (int i = 0; i < 100; ++i) {
        const CRect was = view->m_rcVisible;
        view->SendMessage(WM_COMMAND, kCmdZoomOut, 0);
        if (view->m_rcVisible == was) break;
    }
    EXPECT_LE(view->m_rcVisible.Width(), largest);
    EXPECT_LE(view->m_rcVisible.Height(), largest);
    EXPECT_GT(view->m_rcVisible.Height() * 12LL / 10, largest);   // stopped at the last step that fits
    // Zoom all: the whole page again, the history gone; the paste tool is left.
    view->PushZoomHistory();
    view->SetTool(kToolEditPaste);
    view->SendMessage(WM_COMMAND, kCmdZoomAll, 0);
    EXPECT_EQ(view->m_rcVisible, view->GetRasterWorldRect());
    EXPECT_EQ(HistoryDepth(), 0);
    EXPECT_EQ(view->GetTool()->GetToolId(), 0);
    view->SetTool(kToolEditPaste);
    view->SendMessage(WM_COMMAND, kCmdZoomOut, 0);
    EXPECT_EQ(view->GetTool()->GetToolId(), 0);
}

}  // namespace
