// The framework's toolbar on a plain frame, driven with real input: docked at
// the bottom it shows its buttons below the view; dragged out by its gripper
// it floats in a small window of its own where it was let go; that window
// dragged by its caption to the frame's bottom edge docks it again.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

#include "afxext.h"
#include "platform/display/display.h"

namespace {

using screenshot::Grab;
using screenshot::Shot;

wxRect ScreenRect(wxWindow* w) { return wxRect(w->GetScreenPosition(), w->GetSize()); }

class ToolBarOnScreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available());
        AfxAddToolBarResource(AfxGetResources(), 61299, AFX_TOOLBARRESOURCE{16, 15, {61300, 61301, 0, 61302}});
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(60, 60, 860, 660)));
        app.m_pMainWnd = frame;
        ASSERT_TRUE(view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), frame, AFX_IDW_PANE_FIRST));
        frame->EnableDocking(CBRS_ALIGN_ANY);
        ASSERT_TRUE(bar.CreateEx(frame, TBSTYLE_FLAT, 0x50402834, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR));
        ASSERT_TRUE(bar.LoadToolBar(61299));
        bar.SetWindowText("Raster tools");
        bar.EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_BOTTOM);
        MorvalenDisplayPump(600);
        native = MorvalenDisplayWindow(bar.m_hWnd);
        ASSERT_NE(native, nullptr);
    }
    void TearDown() override {
        xinput::MoveTo(1275, 1019);
        app.m_pMainWnd = nullptr;
        if (::IsWindow(bar.m_hWnd)) bar.DestroyWindow();
        if (::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        MorvalenDisplayPump(300);
    }
    wxWindow* FrameNative() { return MorvalenDisplayWindow(frame->m_hWnd); }
    CWinApp app{"Toolbar test"};
    CFrameWnd* frame = nullptr;   // deletes itself when destroyed
    CWnd view;
    CToolBar bar;
    wxWindow* native = nullptr;
};

TEST_F(ToolBarOnScreen, ATestToolbarDocksAtTheBottomFloatsWhenDraggedOutAndDocksAgain) {
    const wxRect client = ScreenRect(FrameNative());
    const wxRect docked = ScreenRect(native);
    EXPECT_EQ(wxGetTopLevelParent(native), FrameNative());
    EXPECT_NEAR(docked.GetBottom(), client.GetBottom(), 1) << "the bar is not at the bottom";
    EXPECT_EQ(ScreenRect(MorvalenDisplayWindow(view.m_hWnd)).GetBottom(), docked.y - 1) << "the view does not end above the bar";
    Shot shot;
    ASSERT_TRUE(Grab(wxRect(docked.x, docked.y, 12, docked.height), &shot));
    EXPECT_GT(screenshot::Ink(shot), 4u) << "no gripper shown";

    // Dragged out by the gripper into the middle: a small window of its own.
    DragOnScreen(docked.x + 4, docked.y + 10, client.x + 300, client.y + 200, 10, 40);
    MorvalenDisplayPump(300);
    ASSERT_TRUE(bar.IsFloating()) << "the bar does not float";
    wxWindow* small = wxGetTopLevelParent(native);
    ASSERT_NE(small, FrameNative());
    EXPECT_TRUE(small->IsShownOnScreen());
    EXPECT_NEAR(ScreenRect(small).x, client.x + 300 - 4, 4) << "the small window is not where the bar was let go";
    EXPECT_NEAR(ScreenRect(small).y, client.y + 200 - 10, 4);
    EXPECT_EQ(ScreenRect(MorvalenDisplayWindow(view.m_hWnd)).GetBottom(), client.GetBottom()) << "the view did not take the row";

    // By its caption to the frame's bottom edge: docked again.
    const wxRect f = ScreenRect(small);
    DragOnScreen(f.x + 10, f.y + 6, client.x + 200, client.GetBottom() - 8, 10, 40);
    MorvalenDisplayPump(300);
    EXPECT_FALSE(bar.IsFloating()) << "still floating";
    native = MorvalenDisplayWindow(bar.m_hWnd);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(wxGetTopLevelParent(native), FrameNative());
    EXPECT_EQ(ScreenRect(native), docked);
}

}  // namespace
