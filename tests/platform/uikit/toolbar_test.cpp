// Toolbars on a frame: docking, floating in a small frame and docking again
// by dragging; clicks posted as commands, drop-down notifications, the idle
// update of the buttons, tips and prompts; tool tips; and the resource
// tables of modules.
#include <dlfcn.h>

#include "afxext.h"
#include "tests/platform/uikit/uikit_test_util.h"
#include "winapi.h"

namespace {

constexpr UINT kNew = 61100, kGrey = 61101, kCheck = 61102, kMenu = 61103;
constexpr UINT kBarRes = 61199;

class CHostFrame : public CFrameWnd {
public:
    std::vector<UINT> commands;
    afx_msg void OnNew() { commands.push_back(kNew); }
    afx_msg void OnMenu() { commands.push_back(kMenu); }
    afx_msg void OnUpdateGrey(CCmdUI* ui) { ui->Enable(FALSE); }
    afx_msg void OnUpdateCheck(CCmdUI* ui) { ui->SetCheck(1); }
    afx_msg void OnCheck() {}
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHostFrame, CFrameWnd)
    ON_COMMAND(kNew, &CHostFrame::OnNew)
    ON_COMMAND(kMenu, &CHostFrame::OnMenu)
    ON_COMMAND(kCheck, &CHostFrame::OnCheck)
    ON_UPDATE_COMMAND_UI(kGrey, &CHostFrame::OnUpdateGrey)
    ON_UPDATE_COMMAND_UI(kCheck, &CHostFrame::OnUpdateCheck)
END_MESSAGE_MAP()

// A toolbar that is its own notification window, as a plug-in's is.
class CLoggingBar : public CToolBar {
public:
    std::vector<std::string> log;
    RECT dropRect{};
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND) log.push_back("command " + std::to_string(LOWORD(wParam)));
        if (message == WM_NOTIFY) {
            auto* nm = reinterpret_cast<NMTOOLBAR*>(lParam);
            if (nm->hdr.code == TBN_DROPDOWN) {
                log.push_back("dropdown " + std::to_string(nm->iItem));
                dropRect = nm->rcButton;
                return TBDDRET_DEFAULT;
            }
        }
        return CToolBar::WindowProc(message, wParam, lParam);
    }
};

class ToolBarTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        AfxAddToolBarResource(AfxGetResources(), kBarRes, AFX_TOOLBARRESOURCE{16, 15, {kNew, kGrey, 0, kCheck, kMenu}});
        AfxGetResources().AddString(kNew, "Create a new raster\nNew");
        AfxGetResources().AddString(kMenu, "Raster functions\nRaster on-off");
        frame = new CHostFrame;
        ASSERT_TRUE(frame->Create(nullptr, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 50, 900, 650)));
        ASSERT_TRUE(view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), frame, AFX_IDW_PANE_FIRST));
        frame->EnableDocking(CBRS_ALIGN_ANY);
        ASSERT_TRUE(bar.CreateEx(frame, TBSTYLE_FLAT, 0x50402834, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR));
        ASSERT_TRUE(bar.LoadToolBar(kBarRes));
        images.Create(16, 15, ILC_COLOR24, 4, 1);
        bar.GetToolBarCtrl().SetImageList(&images);
        bar.SetWindowText("MVACAD6");
        bar.EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_BOTTOM);
    }
    void TearDown() override {
        bar.DestroyWindow();
        // The bar outlives the frame, which deletes itself when destroyed.
        bar.m_pDockSite = nullptr;
        view.DestroyWindow();
        if (frame->m_hWnd) frame->DestroyWindow();
        FrameworkTest::TearDown();
    }
    CRect ScreenRect(CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        return r;
    }
    CRect FrameClient() {
        CRect c;
        frame->GetClientRect(&c);
        frame->ClientToScreen(&c);
        return c;
    }
    // A press at a client point of w, then a release at a screen point.
    void Drag(CWnd* w, CPoint from, CPoint toScreen) {
        AfxUserMouse(w, WM_LBUTTONDOWN, from, MK_LBUTTON);
        CPoint client = toScreen;
        frame->ScreenToClient(&client);
        AfxUserMouse(frame, WM_MOUSEMOVE, client, MK_LBUTTON);
        AfxUserMouse(frame, WM_LBUTTONUP, client);
    }
    CHostFrame* frame = nullptr;   // deletes itself
    CWnd view;
    CLoggingBar bar;
    CImageList images;
};

TEST_F(ToolBarTest, ATestToolbarDocksAtTheBottomFloatsWhenDraggedOutAndDocksAgain) {
    // Docked: a dock bar of the frame holds it below the view.
    ASSERT_NE(bar.GetParent(), nullptr);
    EXPECT_EQ(bar.GetParent()->GetDlgCtrlID(), AFX_IDW_DOCKBAR_BOTTOM);
    EXPECT_EQ(bar.GetParent()->GetParent(), frame);
    EXPECT_FALSE(bar.IsFloating());
    const CRect client = FrameClient();
    const CRect docked = ScreenRect(&bar);
    EXPECT_EQ(ScreenRect(bar.GetParent()).bottom, client.bottom);
    EXPECT_EQ(docked.Height(), 22 + 4);
    EXPECT_EQ(ScreenRect(&view).bottom, docked.top);
    EXPECT_EQ(ScreenRect(&view).top, client.top);

    // Dragged out by its gripper: it floats in a small frame where it was let go.
    Drag(&bar, CPoint(3, 10), CPoint(client.left + 300, client.top + 200));
    ASSERT_TRUE(bar.IsFloating());
    auto* mini = dynamic_cast<CMiniDockFrameWnd*>(bar.GetParent()->GetParent());
    ASSERT_NE(mini, nullptr);
    EXPECT_NE(bar.GetParent()->GetParent(), frame);
    EXPECT_EQ(ScreenRect(mini).TopLeft(), CPoint(client.left + 297, client.top + 190));
    CString title;
    mini->GetWindowText(title);
    EXPECT_EQ(title, "MVACAD6");
    EXPECT_EQ(ScreenRect(&view).bottom, client.bottom);   // the bottom row is empty and gone
    EXPECT_FALSE(bar.GetParent()->GetParent()->GetStyle() & WS_CHILD);

    // Its small frame dragged by the caption moves it, and over the bottom zone docks it again.
    Drag(mini, CPoint(10, 5), CPoint(client.left + 500, client.top + 100));
    ASSERT_TRUE(bar.IsFloating());
    EXPECT_EQ(ScreenRect(mini).TopLeft(), CPoint(client.left + 490, client.top + 95));
    Drag(mini, CPoint(10, 5), CPoint(client.left + 200, client.bottom - 10));
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_EQ(bar.GetParent()->GetDlgCtrlID(), AFX_IDW_DOCKBAR_BOTTOM);
    EXPECT_EQ(ScreenRect(&bar), docked);
    EXPECT_EQ(AfxGetTopLevelWindows().size(), 2u);   // the frame and the bar's tip: the small frame went

    // Dropped on the left edge it docks there as a column.
    Drag(&bar, CPoint(3, 10), CPoint(client.left + 10, client.top + 300));
    EXPECT_EQ(bar.GetParent()->GetDlgCtrlID(), AFX_IDW_DOCKBAR_LEFT);
    EXPECT_GT(ScreenRect(&bar).Height(), ScreenRect(&bar).Width());
    EXPECT_EQ(ScreenRect(&view).left, ScreenRect(&bar).right);
}

TEST_F(ToolBarTest, TheSmallFramesCloseBoxHidesTheBarAndADoubleClickDocksItWhereItWas) {
    frame->FloatControlBar(&bar, CPoint(300, 300));
    auto* mini = dynamic_cast<CMiniDockFrameWnd*>(bar.GetParent()->GetParent());
    ASSERT_NE(mini, nullptr);
    AfxPumpAll();
    const CRect box = mini->CloseBoxRect();
    AfxUserMouse(mini, WM_LBUTTONDOWN, box.CenterPoint(), MK_LBUTTON);
    AfxUserMouse(mini, WM_LBUTTONUP, box.CenterPoint());
    AfxPumpAll();   // the close box posts WM_CLOSE
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_FALSE(mini->IsWindowVisible());
    frame->ShowControlBar(&bar, TRUE, FALSE);
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_TRUE(mini->IsWindowVisible());

    AfxUserMouse(mini, WM_LBUTTONDBLCLK, CPoint(10, 5));
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_EQ(bar.GetParent()->GetDlgCtrlID(), AFX_IDW_DOCKBAR_BOTTOM);

    // Hidden while docked, the row gives its room back.
    frame->ShowControlBar(&bar, FALSE, FALSE);
    EXPECT_EQ(ScreenRect(&view).bottom, FrameClient().bottom);
}

TEST_F(ToolBarTest, ClicksArePostedAsCommandsAndDropDownArrowsNotify) {
    // Without a notification window of its own the frame gets the click, through the queue.
    CRect r;
    bar.GetItemRect(0, &r);
    AfxUserMouse(&bar, WM_LBUTTONDOWN, r.CenterPoint(), MK_LBUTTON);
    AfxUserMouse(&bar, WM_LBUTTONUP, r.CenterPoint());
    EXPECT_TRUE(frame->commands.empty());
    AfxPumpAll();
    EXPECT_EQ(frame->commands, std::vector<UINT>({kNew}));

    // A release off the button it was pressed on is no click.
    AfxUserMouse(&bar, WM_LBUTTONDOWN, r.CenterPoint(), MK_LBUTTON);
    AfxUserMouse(&bar, WM_LBUTTONUP, CPoint(r.right + 40, r.top));
    AfxPumpAll();
    EXPECT_EQ(frame->commands.size(), 1u);

    // Its own notification window: the bar sees the command first, then the frame.
    bar.GetToolBarCtrl().SetOwner(&bar);
    bar.GetToolBarCtrl().SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
    const int menu = bar.CommandToIndex(kMenu);
    ASSERT_EQ(menu, 4);
    bar.SetButtonStyle(menu, bar.GetButtonStyle(menu) | TBSTYLE_DROPDOWN);
    bar.GetItemRect(menu, &r);
    EXPECT_EQ(r.Width(), 23 + CToolBar::kArrow);
    AfxUserMouse(&bar, WM_LBUTTONDOWN, CPoint(r.right - 3, r.top + 5), MK_LBUTTON);
    AfxUserMouse(&bar, WM_LBUTTONUP, CPoint(r.right - 3, r.top + 5));
    AfxUserMouse(&bar, WM_LBUTTONDOWN, CPoint(r.left + 5, r.top + 5), MK_LBUTTON);
    AfxUserMouse(&bar, WM_LBUTTONUP, CPoint(r.left + 5, r.top + 5));
    AfxPumpAll();
    EXPECT_EQ(bar.log, std::vector<std::string>({"dropdown 61103", "command 61103"}));
    EXPECT_EQ(CRect(bar.dropRect), r);
    EXPECT_EQ(frame->commands, std::vector<UINT>({kNew, kMenu}));
}

TEST_F(ToolBarTest, TheIdleUpdateSetsTheButtonsAndTheHoveredOneShowsItsTipAndPrompt) {
    frame->OnIdleUpdateCmdUI();
    CToolBarCtrl& ctl = bar.GetToolBarCtrl();
    EXPECT_TRUE(ctl.IsButtonEnabled(kNew));
    EXPECT_FALSE(ctl.IsButtonEnabled(kGrey));   // its update handler greys it
    EXPECT_TRUE(ctl.IsButtonChecked(kCheck));
    EXPECT_TRUE(ctl.IsButtonEnabled(kCheck));

    // A greyed button posts nothing.
    ctl.SetOwner(&bar);
    CRect r;
    bar.GetItemRect(bar.CommandToIndex(kGrey), &r);
    AfxUserMouse(&bar, WM_LBUTTONDOWN, r.CenterPoint(), MK_LBUTTON);
    AfxUserMouse(&bar, WM_LBUTTONUP, r.CenterPoint());
    AfxPumpAll();
    EXPECT_TRUE(bar.log.empty());

    // The pointer resting on a button: its prompt in the message line, its tip after the delay.
    CImageList hot;
    hot.Create(16, 15, ILC_COLOR24, 4, 1);
    ctl.SetHotImageList(&hot);
    EXPECT_EQ(ctl.GetHotImageList(), &hot);
    bar.GetItemRect(0, &r);
    AfxUserMouse(&bar, WM_MOUSEMOVE, r.CenterPoint());
    EXPECT_EQ(bar.GetHotItem(), 0);
    EXPECT_EQ(frame->GetMessageText(), "Create a new raster");
    ASSERT_NE(bar.GetToolTips(), nullptr);
    EXPECT_EQ(bar.GetToolTips()->ShownText(), "");
    AfxAdvanceTimerClock(600);
    AfxPumpAll();
    EXPECT_EQ(bar.GetToolTips()->ShownText(), "New");
    EXPECT_TRUE(bar.GetToolTips()->IsWindowVisible());
    AfxUserMouseLeave(&bar);
    EXPECT_EQ(bar.GetHotItem(), -1);
    EXPECT_EQ(frame->GetMessageText(), "For help, press F1");
    ctl.SetHotImageList(nullptr);
}

TEST_F(FrameworkTest, AToolTipShowsAfterTheInitialDelayFollowsItsTextAndHidesOffTheTool) {
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "view", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&host, TTS_ALWAYSTIP));
    const CRect tool(10, 10, 110, 60);
    ASSERT_TRUE(tip.AddTool(&host, "", &tool, 7));
    tip.SetDelayTime(TTDT_INITIAL, 200);
    tip.SetMaxTipWidth(32767);
    auto move = [&](int x, int y) {
        MSG m{host.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y), 0, {}};
        tip.RelayEvent(&m);
    };
    move(20, 20);   // an empty text shows nothing
    AfxAdvanceTimerClock(300);
    AfxPumpAll();
    EXPECT_EQ(tip.ShownText(), "");
    tip.UpdateTipText("12.5, 40.0", &host, 7);
    move(21, 20);
    AfxAdvanceTimerClock(150);
    AfxPumpAll();
    EXPECT_EQ(tip.ShownText(), "");
    AfxAdvanceTimerClock(60);
    AfxPumpAll();
    EXPECT_EQ(tip.ShownText(), "12.5, 40.0");
    tip.UpdateTipText("13.0, 40.0", &host, 7);
    EXPECT_EQ(tip.ShownText(), "13.0, 40.0");
    CString text;
    tip.GetText(text, &host, 7);
    EXPECT_EQ(text, "13.0, 40.0");
    move(200, 200);   // off the tool
    EXPECT_EQ(tip.ShownText(), "");
    EXPECT_FALSE(tip.IsWindowVisible());
    tip.Activate(FALSE);
    move(20, 20);
    AfxAdvanceTimerClock(300);
    AfxPumpAll();
    EXPECT_EQ(tip.ShownText(), "");
    tip.DestroyWindow();
    host.DestroyWindow();
}

TEST_F(FrameworkTest, ResourcesComeFromTheCurrentModuleThenTheExtensionModulesAndTheProgramLast) {
    auto* plugIn = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x7A0000));
    CResourceTable& program = AfxGetModuleResources(nullptr);
    EXPECT_EQ(&program, &AfxGetResources());
    EXPECT_EQ(&AfxGetModuleResources(GetModuleHandle(nullptr)), &program);
    program.AddString(61201, "program");
    program.AddString(61202, "program only");
    AfxGetModuleResources(plugIn).AddString(61201, "plug-in");
    AfxGetModuleResources(plugIn).AddString(61203, "plug-in only");

    EXPECT_EQ(AfxLoadStringOr(61201, "-"), "program");
    EXPECT_EQ(AfxLoadStringOr(61203, "-"), "-");   // not in the chain yet
    AfxSetResourceHandle(plugIn);
    EXPECT_EQ(AfxGetResourceHandle(), plugIn);
    EXPECT_EQ(AfxLoadStringOr(61201, "-"), "plug-in");
    EXPECT_EQ(AfxLoadStringOr(61202, "-"), "program only");
    AfxSetResourceHandle(nullptr);

    AFX_EXTENSION_MODULE ext;
    EXPECT_FALSE(AfxInitExtensionModule(ext, nullptr));
    ASSERT_TRUE(AfxInitExtensionModule(ext, plugIn));
    new CDynLinkLibrary(ext);   // deleted by AfxTermExtensionModule
    EXPECT_EQ(AfxLoadStringOr(61201, "-"), "program");
    EXPECT_EQ(AfxLoadStringOr(61203, "-"), "plug-in only");
    EXPECT_EQ(AfxGetDynLinkLibraries().size(), 1u);
    AfxTermExtensionModule(ext);
    EXPECT_TRUE(AfxGetDynLinkLibraries().empty());
    EXPECT_EQ(AfxLoadStringOr(61203, "-"), "-");
}

TEST(ModuleHandles, ALoadedLibraryIsFoundByItsFileNameAndGivesItsPathBack) {
    void* lib = dlopen("libz.so.1", RTLD_NOW);
    ASSERT_NE(lib, nullptr);
    HMODULE h = GetModuleHandle("libz.so.1");
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h, GetModuleHandle(nullptr));
    EXPECT_EQ(GetModuleHandle("LIBZ.SO.1"), h);   // names are compared without case, as on the platform
    char path[4096];
    const DWORD n = GetModuleFileName(h, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(GetModuleHandle(path), h);   // and by its full path
    EXPECT_TRUE(std::string(path).ends_with("libz.so.1"));
    char tiny[4];
    EXPECT_EQ(GetModuleFileName(h, tiny, sizeof tiny), 4u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetModuleHandle("no-such-module.so"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(GetModuleFileName(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x1234)), path, sizeof path), 0u);
    dlclose(lib);
}

}  // namespace
