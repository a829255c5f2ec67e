// Docking bars on the screen, driven with real input: an auto-hidden bar is
// a tab at its side that slides the bar out over the view on a click and
// back when the focus moves to the view; a docked bar shows its caption, its
// pin and close box act on the bar, and dragged by the caption it floats in
// its own window and docks again at a side, the top and bottom included.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <algorithm>
#include <climits>

#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

#include "platform/display/display.h"
#include "platform/uikit/uikit.h"

namespace {

using screenshot::Grab;
using screenshot::Shot;

// The width of an auto-hidden bar's tab.
constexpr int kStrip = CBCGPMDIFrameWnd::kAutoHideStrip;

wxRect ScreenRect(wxWindow* w) { return wxRect(w->GetScreenPosition(), w->GetSize()); }

class DockingOnScreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available());
        frame = new CBCGPFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Morvalen", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(60, 60, 860, 660)));
        app.m_pMainWnd = frame;
        ASSERT_TRUE(view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), frame, AFX_IDW_PANE_FIRST));
        frame->EnableDocking(CBRS_ALIGN_ANY);
        ASSERT_TRUE(bar.Create("Explorer", frame, CRect(0, 0, 280, 600), TRUE, 33106, WS_CHILD | WS_VISIBLE | CBRS_LEFT,
                               CBRS_BCGP_REGULAR_TABS, CBRS_BCGP_CLOSE | CBRS_BCGP_FLOAT | CBRS_BCGP_RESIZE | CBRS_BCGP_AUTOHIDE));
        bar.EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(&bar);
        frame->RecalcLayout();
        MorvalenDisplayPump(600);
        pane = MorvalenDisplayWindow(bar.m_hWnd);
        ASSERT_NE(pane, nullptr);
    }
    void TearDown() override {
        xinput::MoveTo(1275, 1019);
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        MorvalenDisplayPump(300);
    }
    wxWindow* View() { return MorvalenDisplayWindow(view.m_hWnd); }
    CWinApp app{"Morvalen 7"};
    CBCGPFrameWnd* frame = nullptr;   // deletes itself when destroyed
    CWnd view;
    CBCGPDockingControlBar bar;
    wxWindow* pane = nullptr;
};

TEST_F(DockingOnScreen, AnAutoHiddenBarSlidesOutOnAClickOfItsTabAndBackWhenTheFocusMoves) {
    ASSERT_TRUE(bar.SetAutoHideMode(TRUE, CBRS_ALIGN_LEFT));
    MorvalenDisplayPump(400);
    const wxRect tab = ScreenRect(pane);
    EXPECT_EQ(tab.width, kStrip);
    EXPECT_EQ(ScreenRect(View()).x, tab.GetRight() + 1) << "the view does not start after the tab";
    xinput::MoveTo(1275, 1019);
    MorvalenDisplayPump(200);
    Shot strip;
    ASSERT_TRUE(Grab(tab, &strip));
    EXPECT_GT(screenshot::Ink(strip), 40u) << "the tab shows no caption";

    xinput::Click(tab.x + tab.width / 2, tab.y + 60);
    MorvalenDisplayPump(500);
    const wxRect out = ScreenRect(pane);
    EXPECT_EQ(out.x, tab.GetRight() + 1) << "the bar does not slide out beside its tab";
    EXPECT_EQ(out.width, 280) << "the bar did not slide out to its width";
    // It lies over the view, which keeps its place.
    EXPECT_EQ(ScreenRect(View()).x, tab.GetRight() + 1);
    Shot caption;
    ASSERT_TRUE(Grab(wxRect(out.x + 100, out.y + 5, 20, 5), &caption));
    EXPECT_EQ(caption.At(caption.x + 2, caption.y + 2), 0x2B579Au) << "no caption on the slid-out bar";
    // A click on the view takes the focus there: the bar goes back into its tab.
    const wxRect v = ScreenRect(View());
    xinput::Click(v.x + v.width - 40, v.y + v.height / 2);
    MorvalenDisplayPump(500);
    EXPECT_EQ(ScreenRect(pane).width, kStrip);
    EXPECT_TRUE(bar.IsAutoHideMode());
}

// A bar filled by a window with both scroll bars, as the picture lists fill
// theirs.
class CFilledBar : public CBCGPDockingControlBar {
public:
    CWnd content;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        if (CBCGPDockingControlBar::OnCreate(cs) == -1) return -1;
        return content.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, 0, 0), this, 1) ? 0 : -1;
    }
    afx_msg void OnSize(UINT type, int cx, int cy) {
        CBCGPDockingControlBar::OnSize(type, cx, cy);
        if (content.m_hWnd) content.MoveWindow(1, 1, std::max(cx - 2, 0), std::max(cy - 2, 0));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFilledBar, CBCGPDockingControlBar)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

// The bar's windows show only once they are laid out at the slid-out width:
// shown at the tab's width first, the scroll bars would get less room than
// the toolkit needs (and it warns).
TEST_F(DockingOnScreen, ASlidingOutBarShowsItsWindowsAtItsOwnWidthOnly) {
    CFilledBar filled;
    ASSERT_TRUE(filled.Create("Paper View", frame, CRect(0, 0, 140, 600), TRUE, 33209, WS_CHILD | WS_VISIBLE | CBRS_LEFT,
                              CBRS_BCGP_REGULAR_TABS, CBRS_BCGP_CLOSE | CBRS_BCGP_FLOAT | CBRS_BCGP_RESIZE | CBRS_BCGP_AUTOHIDE));
    filled.EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&filled);
    ASSERT_TRUE(filled.SetAutoHideMode(TRUE, CBRS_ALIGN_LEFT));
    frame->RecalcLayout();
    MorvalenDisplayPump(400);
    wxWindow* tabPane = MorvalenDisplayWindow(filled.m_hWnd);
    wxWindow* content = MorvalenDisplayWindow(filled.content.m_hWnd);
    ASSERT_NE(tabPane, nullptr);
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(content->IsShown()) << "a tab shows its bar's window";
    // The narrowest the window is ever shown at, sampled as the bar slides out.
    int narrowest = INT_MAX;
    const auto sample = [&] {
        if (content->IsShown()) narrowest = std::min(narrowest, content->GetSize().x);
    };
    content->Bind(wxEVT_SHOW, [&](wxShowEvent&) { sample(); });
    content->Bind(wxEVT_SIZE, [&](wxSizeEvent& e) {
        sample();
        e.Skip();
    });
    const wxRect tab = ScreenRect(tabPane);
    xinput::Click(tab.x + tab.width / 2, tab.y + 60);
    MorvalenDisplayPump(500);
    EXPECT_TRUE(content->IsShown());
    EXPECT_EQ(ScreenRect(tabPane).width, 140) << "the bar did not slide out";
    EXPECT_EQ(narrowest, 140 - 2) << "the bar's window was shown before it was laid out at the bar's width";
    filled.DestroyWindow();
}

TEST_F(DockingOnScreen, ABarSlidesOutBesideAllTheTabsOfItsSideWhichStayInSight) {
    CBCGPDockingControlBar second;
    ASSERT_TRUE(second.Create("Symbols", frame, CRect(0, 0, 200, 600), TRUE, 33107, WS_CHILD | WS_VISIBLE | CBRS_LEFT,
                              CBRS_BCGP_REGULAR_TABS, CBRS_BCGP_CLOSE | CBRS_BCGP_FLOAT | CBRS_BCGP_RESIZE | CBRS_BCGP_AUTOHIDE));
    second.EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&second);
    ASSERT_TRUE(bar.SetAutoHideMode(TRUE, CBRS_ALIGN_LEFT));
    ASSERT_TRUE(second.SetAutoHideMode(TRUE, CBRS_ALIGN_LEFT));
    MorvalenDisplayPump(400);
    wxWindow* other = MorvalenDisplayWindow(second.m_hWnd);
    ASSERT_NE(other, nullptr);
    const wxRect first = ScreenRect(pane), next = ScreenRect(other);
    ASSERT_EQ(first.width, kStrip);
    ASSERT_EQ(next.width, kStrip);
    const wxRect strip = first.Union(next);
    xinput::MoveTo(1275, 1019);
    MorvalenDisplayPump(200);
    Shot before;
    ASSERT_TRUE(Grab(next, &before));

    // The first tab's bar comes out after both tabs; the other one stays in sight.
    xinput::Click(first.x + first.width / 2, first.y + 60);
    MorvalenDisplayPump(500);
    const wxRect out = ScreenRect(pane);
    EXPECT_EQ(out.x, strip.GetRight() + 1);
    EXPECT_EQ(out.width, 280);
    xinput::MoveTo(1275, 1019);
    MorvalenDisplayPump(200);
    Shot after;
    ASSERT_TRUE(Grab(next, &after));
    EXPECT_EQ(after.px, before.px) << "the slid-out bar covers the other tab";
    // A click on the other tab brings its bar out in the same place.
    xinput::Click(next.x + next.width / 2, next.y + 60);
    MorvalenDisplayPump(500);
    EXPECT_EQ(ScreenRect(other).x, strip.GetRight() + 1);
    EXPECT_EQ(ScreenRect(other).width, 200);
    EXPECT_EQ(ScreenRect(pane).width, kStrip) << "the first bar went back into its tab";
    second.DestroyWindow();
}

TEST_F(DockingOnScreen, TheCaptionsPinAndCloseBoxActOnTheBar) {
    const wxRect docked = ScreenRect(pane);
    EXPECT_EQ(docked.width, 280);
    // The pin (second box from the right of the caption) hides the bar into a tab.
    xinput::Click(docked.GetRight() - 30, docked.y + 10);
    MorvalenDisplayPump(500);
    EXPECT_TRUE(bar.IsAutoHideMode());
    EXPECT_EQ(ScreenRect(pane).width, kStrip);
    // Pinned again from its slid-out caption, then closed with the close box.
    const wxRect tab = ScreenRect(pane);
    xinput::Click(tab.x + tab.width / 2, tab.y + 60);
    MorvalenDisplayPump(500);
    const wxRect out = ScreenRect(pane);
    xinput::Click(out.GetRight() - 30, out.y + 10);
    MorvalenDisplayPump(500);
    EXPECT_FALSE(bar.IsAutoHideMode());
    const wxRect pinned = ScreenRect(pane);
    EXPECT_EQ(pinned.width, 280);
    xinput::Click(pinned.GetRight() - 10, pinned.y + 10);
    MorvalenDisplayPump(500);
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_FALSE(pane->IsShown());
    EXPECT_EQ(ScreenRect(View()).x, ScreenRect(MorvalenDisplayWindow(frame->m_hWnd)).x) << "the view did not take the bar's place";
}

void DragFromTo(wxPoint from, wxPoint to) { DragOnScreen(from.x, from.y, to.x, to.y, 10, 40); }

TEST_F(DockingOnScreen, ABarDraggedByItsCaptionFloatsAndDocksAgainAtTheRight) {
    const wxRect docked = ScreenRect(pane);
    const wxRect client = ScreenRect(MorvalenDisplayWindow(frame->m_hWnd));
    // Into the middle of the frame: the bar floats in its own window, the view takes its place.
    DragFromTo(wxPoint(docked.x + 40, docked.y + 10), wxPoint(client.x + 400, client.y + 200));
    wxWindow* floating = MorvalenDisplayFloatingWindow(bar.m_hWnd);
    ASSERT_NE(floating, nullptr) << "the bar does not float";
    EXPECT_TRUE(floating->IsTopLevel());
    EXPECT_TRUE(floating->IsShownOnScreen());
    EXPECT_EQ(wxGetTopLevelParent(pane), floating);
    EXPECT_NEAR(ScreenRect(floating).x, client.x + 400 - 40, 4) << "the window does not follow the pointer";
    EXPECT_FALSE(bar.m_bDocked);
    EXPECT_EQ(ScreenRect(View()).x, client.x) << "the view did not take the bar's place";
    // By its caption in the floating window to the frame's right edge: docked at the right.
    const wxRect f = ScreenRect(pane);
    DragFromTo(wxPoint(f.x + 40, f.y + 10), wxPoint(client.GetRight() - 5, client.y + 300));
    EXPECT_EQ(MorvalenDisplayFloatingWindow(bar.m_hWnd), nullptr) << "still floating";
    EXPECT_TRUE(bar.m_bDocked);
    EXPECT_EQ(bar.GetCurrentAlignment() & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_RIGHT));
    MorvalenDisplayPump(300);
    const wxRect right = ScreenRect(pane);
    EXPECT_EQ(right.GetRight(), client.GetRight());
    EXPECT_EQ(right.width, 280);
    EXPECT_EQ(ScreenRect(View()).GetRight(), right.x - 1) << "the view does not end at the bar";
    EXPECT_EQ(wxGetTopLevelParent(pane), MorvalenDisplayWindow(frame->m_hWnd));
}

// Dragged by its caption from the left to near the top or bottom edge, the
// bar docks there: the frame's full width at its own height (at most half of
// the client height), its caption on the screen, the view beside it.
TEST_F(DockingOnScreen, ABarDraggedByItsCaptionToTheTopOrBottomEdgeDocksThere) {
    constexpr uint32_t kCaptionRgb = 0x2B579A;
    for (DWORD side : {static_cast<DWORD>(CBRS_ALIGN_BOTTOM), static_cast<DWORD>(CBRS_ALIGN_TOP)}) {
        const bool bottom = side == CBRS_ALIGN_BOTTOM;
        SCOPED_TRACE(bottom ? "bottom" : "top");
        // Back at the left for each case.
        bar.m_dwAlign = CBRS_ALIGN_LEFT;
        frame->RecalcLayout();
        MorvalenDisplayPump(300);
        const wxRect docked = ScreenRect(pane);
        const wxRect client = ScreenRect(MorvalenDisplayWindow(frame->m_hWnd));
        ASSERT_EQ(docked.x, client.x);
        const wxPoint to(client.x + client.width / 2, bottom ? client.GetBottom() - 5 : client.y + 5);
        DragFromTo(wxPoint(docked.x + 40, docked.y + 10), to);
        EXPECT_EQ(MorvalenDisplayFloatingWindow(bar.m_hWnd), nullptr) << "still floating";
        EXPECT_TRUE(bar.m_bDocked);
        EXPECT_EQ(bar.GetCurrentAlignment() & CBRS_ALIGN_ANY, side);
        MorvalenDisplayPump(300);
        EXPECT_EQ(wxGetTopLevelParent(pane), MorvalenDisplayWindow(frame->m_hWnd));
        const wxRect placed = ScreenRect(pane);
        EXPECT_EQ(placed.x, client.x);
        EXPECT_EQ(placed.width, client.width);
        EXPECT_EQ(placed.height, client.height / 2) << "the 600 pixel bar is capped at half the client";
        const wxRect view = ScreenRect(View());
        EXPECT_EQ(view.width, client.width);
        if (bottom) {
            EXPECT_EQ(placed.GetBottom(), client.GetBottom());
            EXPECT_EQ(view.GetBottom(), placed.y - 1) << "the view does not end at the bar";
        } else {
            EXPECT_EQ(placed.y, client.y);
            EXPECT_EQ(view.y, placed.GetBottom() + 1) << "the view does not start after the bar";
        }
        xinput::MoveTo(1275, 1019);
        MorvalenDisplayPump(200);
        Shot caption;
        ASSERT_TRUE(Grab(wxRect(placed.x + placed.width / 2, placed.y + 3, 1, 1), &caption));
        EXPECT_EQ(caption.px[0], kCaptionRgb) << "no caption at the bar's top";
    }
}

}  // namespace
