// The view's input: right-button panning and the context menu, the hover
// highlight and its tip, keys, scroll steps, the page wheel, the main frame's
// read-outs, the tab strip.
#include <memory>

#include "platform/gdi/crgn.h"
#include "tests/view/drawfixture.h"
#include "vector/entline.h"
#include "vector/layer.h"
#include "vector/vglobals.h"

namespace {

class InputTest : public DrawTest {
protected:
    // The view past its first paint, showing world (0, 0) .. (800000, 600000)
    // at 1000 world units per device pixel.
    CQentXPView* OpenShown() {
        CQentXPView* view = Open(9448, 7086, 300);   // 800 x 600 mm
        COffscreen out(800, 600);
        view->OnDraw(out.DC());
        Show(view, CRect(0, 0, 800000, 600000));
        return view;
    }
    static void Send(CQentXPView* view, UINT message, int x, int y, WPARAM flags = 0) {
        view->SendMessage(message, flags, MAKELPARAM(x, y));
    }
    // The right button's release as the message loop delivers it: the
    // pre-translation first, then the window.
    static void ReleaseRight(CQentXPView* view, int x, int y) {
        MSG msg{};
        msg.hwnd = view->m_hWnd;
        msg.message = WM_RBUTTONUP;
        msg.lParam = MAKELPARAM(x, y);
        if (!view->PreTranslateMessage(&msg)) Send(view, WM_RBUTTONUP, x, y);
    }
    static void SetTool(CQentXPView* view, CTool* tool) {
        delete view->m_pTool;
        view->m_pTool = tool;
    }
};

TEST_F(InputTest, ARightClickOpensTheContextMenuAndADragPansWithoutIt) {
    struct Case {
        const char* what;
        std::vector<CPoint> moves;   // from (400, 300)
        bool menu;
        CPoint shift;                // of the visible rectangle, world units
    };
    const Case cases[] = {
        {"no move", {}, true, {0, 0}},
        {"3 pixels each way", {{403, 303}, {397, 297}}, true, {0, 0}},
        {"a drag of 4 pixels", {{404, 300}}, false, {-4000, 0}},
        {"a drag there and back", {{420, 310}, {400, 300}}, false, {0, 0}},
        {"a drag up and left", {{390, 280}, {380, 260}}, false, {20000, 40000}},
    };
    for (const Case& c : cases) {
        CQentXPView* view = OpenShown();
        const CRect before = view->m_rcVisible;
        host.menus.clear();
        Send(view, WM_RBUTTONDOWN, 400, 300);
        EXPECT_EQ(view->m_nPanState, 1) << c.what;
        for (const CPoint& p : c.moves) Send(view, WM_MOUSEMOVE, p.x, p.y, MK_RBUTTON);
        EXPECT_EQ(view->m_nPanState, c.menu ? 1 : 2) << c.what;
        const CPoint end = c.moves.empty() ? CPoint(400, 300) : c.moves.back();
        ReleaseRight(view, end.x, end.y);
        EXPECT_EQ(view->m_nPanState, 0) << c.what;
        EXPECT_EQ(host.menus.size(), c.menu ? 1u : 0u) << c.what;
        if (c.menu && !host.menus.empty()) {
            CPoint screen(end);
            view->ClientToScreen(&screen);
            EXPECT_EQ(host.menus[0], screen) << c.what;
        }
        EXPECT_EQ(view->m_rcVisible.TopLeft() - before.TopLeft(), CSize(c.shift)) << c.what;
        EXPECT_EQ(CWnd::GetCapture(), nullptr) << c.what;
        frame->DestroyWindow();
        frame = nullptr;
    }
}

// A tool that takes the right button.
class CRightButtonTool : public CTool {
public:
    BOOL OnRButtonDown(CQentXPView*, int, int, UINT) override { return TRUE; }
};

TEST_F(InputTest, ARightButtonTheToolTakesArmsNoPan) {
    CQentXPView* view = OpenShown();
    SetTool(view, new CRightButtonTool);
    const CRect before = view->m_rcVisible;
    Send(view, WM_RBUTTONDOWN, 400, 300);
    Send(view, WM_MOUSEMOVE, 450, 300, MK_RBUTTON);
    EXPECT_EQ(view->m_nPanState, 0);
    EXPECT_EQ(view->m_rcVisible, before);
}

// A line across the middle of the view and the vector selection tool.
class CArrowTool : public CTool {
public:
    int GetToolId() override { return kToolVecArrow; }
};

TEST_F(InputTest, TheHoverTipSurvivesFiveMovesAndClosesOnTheSixth) {
    CQentXPView* view = OpenShown();
    SetTool(view, new CArrowTool);
    CEntity* line = doc.m_pVdb->GetEntityAt(doc.m_pVdb->AddLine(100000, 300000, 700000, 300000, FALSE, nullptr));
    host.table[kIdsObjectInformation] = "Object information";
    // The cursor rests on the line: timer 4 highlights it and shows the tip.
    Send(view, WM_MOUSEMOVE, 400, 300);
    view->OnTimer(kTimerHover);
    ASSERT_EQ(host.tips.size(), 1u);
    EXPECT_EQ(host.tips[0].second, "Object information");
    EXPECT_FALSE(host.tips[0].first.empty());
    EXPECT_EQ(view->m_pHoverEntity, line);
    EXPECT_EQ(g_bHoverHighlight, 1);
    EXPECT_EQ(host.openTips, 1);
    // The tip takes five moves; neither the tool nor the read-outs see them.
    host.coordinates.clear();
    for (int i = 1; i <= 5; ++i) {
        Send(view, WM_MOUSEMOVE, 400 + i, 300);
        EXPECT_EQ(host.openTips, 1) << i;
    }
    EXPECT_TRUE(host.coordinates.empty());
    Send(view, WM_MOUSEMOVE, 406, 300);
    EXPECT_EQ(host.openTips, 0);
    EXPECT_EQ(view->m_pBalloonTip, nullptr);
    EXPECT_EQ(host.coordinates.size(), 1u);
    // Off the line the highlight ends.
    Send(view, WM_MOUSEMOVE, 400, 200);
    EXPECT_EQ(view->m_pHoverEntity, nullptr);
    EXPECT_EQ(g_bHoverHighlight, 0);
    // A new tip replaces the one shown.
    view->ShowBalloonTip("one", TRUE, "", FALSE, 0, 0);
    view->ShowBalloonTip("two", TRUE, "", FALSE, 0, 0);
    EXPECT_EQ(host.openTips, 1);
}

TEST_F(InputTest, TheHoverTimerDoesNothingForOtherToolsOrWithASelection) {
    CQentXPView* view = OpenShown();
    doc.m_pVdb->AddLine(100000, 300000, 700000, 300000, FALSE, nullptr);
    Send(view, WM_MOUSEMOVE, 400, 300);
    view->OnTimer(kTimerHover);   // the plain tool
    EXPECT_TRUE(host.tips.empty());
    EXPECT_EQ(view->m_pHoverEntity, nullptr);
    SetTool(view, new CArrowTool);
    host.ints["ObjectInfo"] = 0;
    host.ints["AutoMark"] = 0;
    Send(view, WM_MOUSEMOVE, 400, 300);
    view->OnTimer(kTimerHover);
    EXPECT_TRUE(host.tips.empty());
    EXPECT_EQ(view->m_pHoverEntity, nullptr);
}

TEST_F(InputTest, TheMainFramesReadOutsFollowTheCursor) {
    CQentXPView* view = OpenShown();
    const int layer = doc.m_pVdb->FindOrAddLayer("Review", RGB(10, 20, 30), 0);
    doc.m_pVdb->m_nCurLayer = static_cast<short>(layer);
    doc.m_pVdb->m_crCurColor = static_cast<COLORREF>(-1);
    Send(view, WM_MOUSEMOVE, 200, 100);
    ASSERT_EQ(host.coordinates.size(), 1u);
    EXPECT_EQ(host.coordinates[0], view->m_pGraph->DeviceToWorld(200, 100));
    ASSERT_EQ(host.layers.size(), 1u);
    EXPECT_EQ(host.layers[0], "Review");
    ASSERT_EQ(host.colours.size(), 1u);
    EXPECT_EQ(host.colours[0], std::make_pair(RGB(10, 20, 30), TRUE));
    doc.m_pVdb->m_crCurColor = RGB(1, 2, 3);
    Send(view, WM_MOUSEMOVE, 201, 100);
    EXPECT_EQ(host.colours.back(), std::make_pair(RGB(1, 2, 3), FALSE));
}

// A tool in a state of its own.
class CBusyTool : public CTool {
public:
    CBusyTool() { SetState(2); }
};

TEST_F(InputTest, KeysRunTheFramesCommandsOnADocumentWithAKind) {
    CQentXPView* view = OpenShown();
    struct Case {
        int kind;
        bool busy;
        UINT key;
        std::vector<UINT> commands;
    };
    const Case cases[] = {
        {2, false, 'Z', {}},   // no tool step under way: no looking glass
        {2, true, 'Z', {kCmdLookingGlass}},
        {2, false, 'S', {kCmdSnap}},
        {2, false, 'P', {kCmdPolyline}},
        {2, false, 'Q', {}},
        {0, true, 'S', {}},
    };
    for (const Case& c : cases) {
        doc.m_nKind = c.kind;
        SetTool(view, c.busy ? new CBusyTool : new CTool);
        host.commands.clear();
        view->SendMessage(WM_KEYDOWN, c.key, 1);
        EXPECT_EQ(host.commands, c.commands) << char(c.key) << " kind " << c.kind;
    }
}

TEST_F(InputTest, ScrollStepsAreATwentiethOfTheViewAndPageStepsTenAcrossFiveDown) {
    struct Case {
        bool horizontal;
        UINT code;
        int steps;   // of ((visible size) / 1024) / 20 scroll units
    };
    const Case cases[] = {
        {true, SB_LINEDOWN, 1},   {true, SB_LINEUP, -1},   {true, SB_PAGEDOWN, 10}, {true, SB_PAGEUP, -10},
        {false, SB_LINEDOWN, 1},  {false, SB_LINEUP, -1},  {false, SB_PAGEDOWN, 5}, {false, SB_PAGEUP, -5},
        {true, SB_ENDSCROLL, 0},  {false, SB_TOP, 0},
    };
    for (const Case& c : cases) {
        CQentXPView* view = OpenShown();
        Show(view, CRect(100000, 100000, 500000, 400000));   // 500 world units per pixel
        const CRect before = view->m_rcVisible;
        const int size = c.horizontal ? before.Width() : before.Height();
        const int step = (size / 1024) / 20;
        view->SendMessage(c.horizontal ? WM_HSCROLL : WM_VSCROLL, c.code, 0);
        const CSize moved = view->m_rcVisible.TopLeft() - before.TopLeft();
        const int along = c.horizontal ? moved.cx : moved.cy, across = c.horizontal ? moved.cy : moved.cx;
        // The move is the step rounded at both ends to device pixels.
        EXPECT_NEAR(along, c.steps * step * 1024, 2 * view->m_pGraph->m_nScaleX) << c.horizontal << " " << c.code;
        EXPECT_EQ(across, 0);
        frame->DestroyWindow();
        frame = nullptr;
    }
}

// The bars as the scroll model gives them for what the view shows: the
// range one extent beyond the document on each side, the page the client's
// world size, the position centred on the visible rectangle.
void ExpectBarsFollow(CQentXPView* view, const char* what) {
    CRect client;
    view->GetClientRect(&client);
    const CPoint a = view->m_pGraph->DeviceToWorld(0, 0), b = view->m_pGraph->DeviceToWorld(client.right, client.bottom);
    const CRect& ext = view->m_rcDocExtent;
    const CRect& vis = view->m_rcVisible;
    for (int bar : {SB_HORZ, SB_VERT}) {
        const bool x = bar == SB_HORZ;
        const long long low = x ? ext.left : ext.top, high = x ? ext.right : ext.bottom;
        const int lo = static_cast<int>((2 * low - high) / 1024), hi = static_cast<int>((2 * high - low) / 1024);
        const int v = static_cast<int>((x ? b.x - a.x : b.y - a.y) / 1024);
        const int centre = static_cast<int>(((x ? 0LL + vis.left + vis.right : 0LL + vis.top + vis.bottom) / 2) / 1024);
        SCROLLINFO si{};
        si.fMask = SIF_ALL;
        ASSERT_TRUE(view->GetScrollInfo(bar, &si));
        EXPECT_EQ(si.nMin, lo) << what << " " << bar;
        EXPECT_EQ(si.nMax, hi) << what << " " << bar;
        EXPECT_EQ(static_cast<int>(si.nPage), v <= hi - lo ? v : hi - lo + 2) << what << " " << bar;
        EXPECT_EQ(si.nPos, centre - (v <= hi - lo ? v / 2 : 0)) << what << " " << bar;
        // Shown in either case; greyed when the view shows more than the range.
        SCROLLBARINFO sbi;
        ASSERT_TRUE(view->GetScrollBarInfo(x ? OBJID_HSCROLL : OBJID_VSCROLL, &sbi));
        EXPECT_EQ(sbi.rgstate[0], v <= hi - lo ? 0u : static_cast<DWORD>(STATE_SYSTEM_UNAVAILABLE)) << what << " " << bar;
    }
}

TEST_F(InputTest, TheBarsFollowZoomAndPanAndTheUsersBarsMoveTheViewUnlessGreyed) {
    CQentXPView* view = OpenShown();
    frame->ShowWindow(SW_SHOW);   // the user works only shown bars
    ExpectBarsFollow(view, "shown");
    CPoint screen(200, 150);
    view->ClientToScreen(&screen);
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(screen.x, screen.y));
    ExpectBarsFollow(view, "zoomed in by the wheel");
    Send(view, WM_RBUTTONDOWN, 400, 300);
    Send(view, WM_MOUSEMOVE, 300, 250, MK_RBUTTON);
    ReleaseRight(view, 300, 250);
    ExpectBarsFollow(view, "panned by the right button");

    // The user's bars: each code through the window's own bar, in scroll units
    // of 1024 world units; a step is a twentieth of the visible size.
    struct Case {
        int bar;
        UINT code;
        int thumb;   // the thumb dragged this far from the position
        int units;   // the view's move, in scroll units (steps times the step)
        bool steps;  // units count steps rather than scroll units
    };
    const Case cases[] = {
        {SB_HORZ, SB_LINERIGHT, 0, 1, true},  {SB_HORZ, SB_PAGELEFT, 0, -10, true}, {SB_VERT, SB_LINEUP, 0, -1, true},
        {SB_VERT, SB_PAGEDOWN, 0, 5, true},   {SB_HORZ, SB_THUMBTRACK, 40, 40, false},
        {SB_VERT, SB_THUMBTRACK, -25, -25, false}, {SB_VERT, SB_THUMBPOSITION, 30, 0, false},
        {SB_HORZ, SB_ENDSCROLL, 0, 0, false},
    };
    for (const Case& c : cases) {
        const bool x = c.bar == SB_HORZ;
        const CRect before = view->m_rcVisible;
        SCROLLINFO si{};
        si.fMask = SIF_ALL;
        view->GetScrollInfo(c.bar, &si);
        AfxUserScrollBar(view, c.bar, c.code, si.nPos + c.thumb);
        const int step = ((x ? before.Width() : before.Height()) / 1024) / 20;
        const int want = c.units * (c.steps ? step : 1) * 1024;
        const CSize moved = view->m_rcVisible.TopLeft() - before.TopLeft();
        EXPECT_NEAR(x ? moved.cx : moved.cy, want, 2 * view->m_pGraph->m_nScaleX) << c.bar << " " << c.code;
        EXPECT_EQ(x ? moved.cy : moved.cx, 0) << c.bar << " " << c.code;
        ExpectBarsFollow(view, "scrolled");
    }

    // Far out (the page is 8 000 000 x 6 000 000) the bars stay, greyed, and
    // working them moves nothing.
    Show(view, CRect(-24000000, -18000000, 32000000, 24000000));
    ExpectBarsFollow(view, "far out");
    EXPECT_EQ(view->GetStyle() & (WS_HSCROLL | WS_VSCROLL), static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL));
    const CRect far = view->m_rcVisible;
    AfxUserScrollBar(view, SB_HORZ, SB_LINERIGHT);
    AfxUserScrollBar(view, SB_VERT, SB_THUMBTRACK, 0);
    EXPECT_TRUE(view->m_rcVisible == far);
    // Zoomed in again they can scroll again.
    Show(view, CRect(100000, 100000, 300000, 250000));
    ExpectBarsFollow(view, "zoomed in again");
}

TEST_F(InputTest, ScrollingStopsAtTheEndOfTheRangeAndAHugeZoomStillSteps) {
    CQentXPView* view = OpenShown();
    const CRect ext = view->m_rcDocExtent;
    for (int i = 0; i < 40; ++i) view->SendMessage(WM_HSCROLL, SB_PAGEDOWN, 0);
    // The visible rectangle ends where the range ends: one extent right of it.
    EXPECT_LE(view->m_rcVisible.right, 2LL * ext.right - ext.left + 2 * 1024 + view->m_pGraph->m_nScaleX);
    const CRect end = view->m_rcVisible;
    view->SendMessage(WM_HSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(view->m_rcVisible, end);
    // Zoomed in to a few world units per pixel the step is still one unit.
    Show(view, CRect(0, 0, 8000, 6000));
    const CRect small = view->m_rcVisible;
    for (int i = 0; i < 100; ++i) view->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_GT(view->m_rcVisible.top, small.top);
}

TEST_F(InputTest, ThePageWheelTurnsPagesAtTheEndsAndScrollsBetween) {
    CQentXPView* view = OpenShown();
    doc.m_nPageCount = 3;
    view->m_bPageWheel = 1;
    CPoint screen(400, 300);
    view->ClientToScreen(&screen);
    auto wheel = [&](short delta) {
        view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(screen.x, screen.y));
    };
    const CRect ext = view->m_rcDocExtent;
    // Page 0 with the view above the page's top: a forward turn does nothing.
    Show(view, CRect(0, ext.top - 100000, 400000, ext.top + 200000));
    const CRect above = view->m_rcVisible;
    wheel(120);
    EXPECT_EQ(view->m_rcVisible, above);
    EXPECT_EQ(doc.m_nCurPage, 0);
    // Inside the page a turn scrolls one line, up or down.
    Show(view, CRect(0, 200000, 400000, 500000));
    const CRect inside = view->m_rcVisible;
    wheel(-120);
    EXPECT_GT(view->m_rcVisible.top, inside.top);
    wheel(120);
    EXPECT_NEAR(view->m_rcVisible.top, inside.top, view->m_pGraph->m_nScaleY);
    // A small turn does nothing in page mode either.
    const CRect now = view->m_rcVisible;
    wheel(20);
    EXPECT_EQ(view->m_rcVisible, now);
}

TEST_F(InputTest, TurningAPageWithTheWheelKeepsTheZoomAndShowsTheNextPagesTopOrThePreviousPagesEnd) {
    CQentXPView* view = OpenShown();
    // Three pages of one size.
    CRaster same(300, 0, 9448, 7086, 0, 0);
    ASSERT_EQ(doc.m_pRaster->InsertPage(&same, -1), 1);
    ASSERT_EQ(doc.m_pRaster->InsertPage(&same, -1), 2);
    ASSERT_TRUE(doc.m_pRaster->SetPage(0));
    doc.m_nPageCount = 3;
    doc.m_nCurPage = 0;
    view->m_bPageWheel = 1;
    CPoint screen(400, 300);
    view->ClientToScreen(&screen);
    auto wheel = [&](short delta) {
        view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(screen.x, screen.y));
    };
    const int pageHeight = doc.GetDrawingSize().cy;
    CRect client;
    view->GetClientRect(&client);
    // Zoomed in on the page's lower end, past the extent: the next turn down
    // opens page 1 with the window's top 10 pixels above the page.
    Show(view, CRect(100000, pageHeight - 100000, 300000, pageHeight + 50000));
    const CRect zoomed = view->m_rcVisible;
    Show(view, CRect(zoomed.left, view->m_rcDocExtent.bottom - zoomed.Height() + 1000, zoomed.right,
                     view->m_rcDocExtent.bottom + 1000));
    const CRect atEnd = view->m_rcVisible;
    const int margin = static_cast<int>(static_cast<double>(atEnd.Height()) / client.Height() * 10 + 0.5);
    wheel(-120);
    EXPECT_EQ(doc.m_nCurPage, 1);
    EXPECT_EQ(view->m_rcVisible.Size(), atEnd.Size());
    EXPECT_EQ(view->m_rcVisible.left, atEnd.left);
    EXPECT_EQ(view->m_rcVisible.top, -margin);
    // Back up past the top: page 0 shows its end, 10 pixels beyond it.
    wheel(120);
    EXPECT_EQ(doc.m_nCurPage, 0);
    EXPECT_EQ(view->m_rcVisible.Size(), atEnd.Size());
    EXPECT_EQ(view->m_rcVisible.bottom, pageHeight + margin);
}

// The paste tool as the size handler sees it.
class CPasteTool : public CTool {
public:
    int GetToolId() override { return kToolEditPaste; }
};

TEST_F(InputTest, ResizingLeavesThePasteToolAndFitsTheView) {
    CQentXPView* view = OpenShown();
    SetTool(view, new CPasteTool);
    view->MoveWindow(0, 0, 400, 600, TRUE);
    EXPECT_EQ(view->GetTool()->GetToolId(), kToolPlain);
    // The visible rectangle now fits the narrower client area.
    EXPECT_NEAR(view->m_pGraph->DeviceToWorld(400, 0).x - view->m_pGraph->DeviceToWorld(0, 0).x,
                view->m_rcVisible.Width(), 2 * view->m_pGraph->m_nScaleX);
}

TEST_F(InputTest, TheTabStripListsTheLayoutsOnceAndCarriesTheHorizontalScrollBar) {
    CTestTabStrip tabs;
    host.tabs = &tabs;
    doc.m_mapLayouts[0].strName = "Sheet A";
    doc.m_mapLayouts[1].strName = "Sheet B";
    doc.m_mapLayouts[2].strName = "Sheet C";
    doc.m_nCurPage = 1;
    CQentXPView* view = Open(2480, 3508, 300);
    EXPECT_EQ(tabs.labels, (std::vector<std::string>{"Sheet A", "Sheet B", "Sheet C"}));
    EXPECT_EQ(tabs.active, 1);
    EXPECT_GE(tabs.layouts, 1);
    // Filled once: later activations keep what the strip shows.
    tabs.labels[2] = "Renamed";
    view->OnActivateView(TRUE, view, nullptr);
    EXPECT_EQ(tabs.labels, (std::vector<std::string>{"Sheet A", "Sheet B", "Renamed"}));
    // The strip's window carries the horizontal range.
    auto* carrier = new CFrameWnd;   // deletes itself with its window
    ASSERT_TRUE(carrier->Create(nullptr, "Tabs", WS_OVERLAPPEDWINDOW | WS_HSCROLL, CRect(0, 0, 300, 50)));
    tabs.window = carrier;
    COffscreen out(800, 600);
    view->OnDraw(out.DC());
    SCROLLINFO mine{}, strip{};
    mine.cbSize = strip.cbSize = sizeof(SCROLLINFO);
    mine.fMask = strip.fMask = SIF_ALL;
    view->GetScrollInfo(SB_HORZ, &mine);
    carrier->GetScrollInfo(SB_HORZ, &strip);
    EXPECT_EQ(strip.nMin, mine.nMin);
    EXPECT_EQ(strip.nMax, mine.nMax);
    EXPECT_EQ(strip.nPos, mine.nPos);
    frame->DestroyWindow();
    frame = nullptr;
    carrier->DestroyWindow();
    host.tabs = nullptr;
}

TEST_F(InputTest, APreviewStartedAfterThePrintJobStops) {
    CQentXPView* view = OpenShown();
    COffscreen out(10, 10);
    struct Case {
        BOOL preview, started, continues;
    };
    const Case cases[] = {{TRUE, 1, FALSE}, {TRUE, 0, TRUE}, {FALSE, 1, TRUE}};
    for (const Case& c : cases) {
        CPrintInfo info;
        info.m_bPreview = c.preview;
        view->m_bPrintingStarted = c.started;
        view->OnPrepareDC(out.DC(), &info);
        EXPECT_EQ(info.m_bContinuePrinting, c.continues) << c.preview << c.started;
    }
}

TEST_F(InputTest, TheStartTimerHandsOverToTheIdleTimer) {
    CQentXPView* view = OpenShown();
    view->OnInitialUpdate();
    view->OnTimer(kTimerStart);
    // Timer 2 runs: its messages come every 20 ms.
    EXPECT_TRUE(view->KillTimer(kTimerIdle));
    EXPECT_FALSE(view->KillTimer(kTimerStart));
}

}  // namespace

namespace {

// A tool that counts the times it set its cursor.
class CCursorTool : public CTool {
public:
    void SetToolCursor() override { ++set; }
    int set = 0;
};

TEST_F(InputTest, InTheClientAreaTheToolSetsTheCursor) {
    CQentXPView* view = OpenShown();
    auto* tool = new CCursorTool;
    SetTool(view, tool);
    view->SetFocus();
    struct Case {
        UINT hit;
        int set;
    };
    const Case cases[] = {{HTCLIENT, 1}, {2 /* the caption */, 0}};
    for (const Case& c : cases) {
        tool->set = 0;
        const LRESULT r = view->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(view->m_hWnd),
                                            MAKELPARAM(c.hit, WM_MOUSEMOVE));
        EXPECT_EQ(tool->set, c.set) << c.hit;
        if (c.set) {
            EXPECT_TRUE(r);
        }
    }
}

}  // namespace
