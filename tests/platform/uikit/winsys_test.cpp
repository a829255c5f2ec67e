// Window procedure replacement, control colours asked from the parent, the
// extended style of template controls, deferred positioning and monitors.
#include "tests/platform/uikit/uikit_test_util.h"
#include "winapi.h"

namespace {

using WinSysTest = FrameworkTest;

// Makes small windows and template dialogs, changes them through the plain window functions and
// reads the result back through the wrapper classes, or the other way round. For procedure
// replacement, CALLBACK_Add finds the procedure it replaced in the window's own user data and
// counts its calls in g_seen. For colours, CColoured stands in as the parent and records what its
// controls ask. For monitors, TwoScreens takes the place of the headless default until it is taken
// off again.
constexpr UINT WM_ASK = WM_USER + 5;

// A replacement procedure that answers WM_ASK with 10 plus what the one it
// replaced answers, and counts every message it sees.
int g_seen = 0;
// The next procedure is looked up in GWLP_USERDATA on every call, so that slot must be filled
// before a message arrives here. With CAsked below, WM_ASK gives 1 + 10 = 11.
LRESULT CALLBACK_Add(HWND h, UINT msg, WPARAM w, LPARAM l) {
    ++g_seen;
    auto prev = reinterpret_cast<WNDPROC>(GetWindowLongPtr(h, GWLP_USERDATA));
    const LRESULT below = CallWindowProc(prev, h, msg, w, l);
    // Other messages keep the lower procedure's result untouched, since their senders act on it.
    return msg == WM_ASK ? below + 10 : below;
}

class CAsked : public CWnd {
public:
    // Nonzero, so that 11 shows both procedures ran; with the default answer of 0 below, the sum
    // would be 10.
    afx_msg LRESULT OnAsk(WPARAM, LPARAM) { return 1; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CAsked, CWnd)
    ON_MESSAGE(WM_ASK, &CAsked::OnAsk)
END_MESSAGE_MAP()

TEST_F(WinSysTest, AReplacedProcedureSeesSentAndPostedMessagesAndPassesOn) {
    CAsked w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "w", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&AfxWndProc));
    // The counter is global and would carry over into a repeated run of this test.
    g_seen = 0;
    const LONG_PTR framework = SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CALLBACK_Add));
    EXPECT_EQ(framework, reinterpret_cast<LONG_PTR>(&AfxWndProc));
    // Nothing is sent between the swap and this store, because CALLBACK_Add takes its next
    // procedure from here.
    SetWindowLongPtr(w, GWLP_USERDATA, framework);
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&CALLBACK_Add));
    EXPECT_EQ(::SendMessage(w, WM_ASK, 0, 0), 11);
    EXPECT_EQ(w.SendMessage(WM_ASK), 11);   // the wrapper's SendMessage goes through it too
    ::PostMessage(w, WM_ASK, 0, 0);
    // A posted message only reaches the procedure when the queue is pumped; it is the third one
    // counted.
    AfxPumpAll();
    EXPECT_EQ(g_seen, 3);
    // Putting the framework's procedure back ends the replacement.
    SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
    // The answer drops from 11 to 1 and the count stays at 3, so CALLBACK_Add is no longer in the
    // path.
    EXPECT_EQ(::SendMessage(w, WM_ASK, 0, 0), 1);
    EXPECT_EQ(g_seen, 3);
    w.DestroyWindow();
    // 0 is also a legal value of this slot, so the last error is what tells a dead window from an
    // empty slot.
    EXPECT_EQ(GetWindowLongPtr(w.m_hWnd, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(WinSysTest, LongValuesOfStylesAndIds) {
    CWnd w;
    ASSERT_TRUE(w.CreateEx(WS_EX_CLIENTEDGE, nullptr, "w", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    EXPECT_EQ(GetWindowLongPtr(w, GWL_EXSTYLE), WS_EX_CLIENTEDGE);
    // This sets the whole word rather than adding a bit: WS_EX_CLIENTEDGE is gone afterwards, and
    // GetExStyle equals WS_EX_TRANSPARENT alone.
    SetWindowLongPtr(w, GWL_EXSTYLE, WS_EX_TRANSPARENT);
    EXPECT_EQ(w.GetExStyle(), static_cast<DWORD>(WS_EX_TRANSPARENT));
    // 99 is not a known index; the 0 means failure here, as the last error shows.
    EXPECT_EQ(GetWindowLongPtr(w, 99), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    w.DestroyWindow();
}

// The opacity of a window is kept only once it is layered; it starts opaque.
TEST_F(WinSysTest, ALayeredWindowKeepsItsOpacity) {
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "w", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    // Starts at a value that no check expects, so the 255 below must have been written by the
    // call.
    BYTE alpha = 1;
    EXPECT_FALSE(SetLayeredWindowAttributes(w, 0, 128, LWA_ALPHA));
    EXPECT_FALSE(GetLayeredWindowAttributes(w, nullptr, &alpha, nullptr));
    // Nothing removed, WS_EX_LAYERED added. The 128 refused above is not remembered, hence 255
    // next.
    w.ModifyStyleEx(0, WS_EX_LAYERED);
    DWORD flags = 0;
    EXPECT_TRUE(GetLayeredWindowAttributes(w, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(flags, DWORD(LWA_ALPHA));
    // Covers both ends, as 0 must count as a real opacity and not as unset. 255 comes last because
    // the LWA_COLORKEY check below expects to find it.
    for (BYTE want : {BYTE(0), BYTE(128), BYTE(255)}) {
        EXPECT_TRUE(SetLayeredWindowAttributes(w, 0, want, LWA_ALPHA));
        EXPECT_TRUE(GetLayeredWindowAttributes(w, nullptr, &alpha, nullptr));
        EXPECT_EQ(alpha, want);
    }
    // Without LWA_ALPHA the opacity stays.
    EXPECT_TRUE(SetLayeredWindowAttributes(w, 0, 7, LWA_COLORKEY));
    EXPECT_TRUE(GetLayeredWindowAttributes(w, nullptr, &alpha, nullptr));
    EXPECT_EQ(alpha, 255);
    // Copied first, so the last call gets the old handle whatever destruction does to the member.
    const HWND gone = w.m_hWnd;
    w.DestroyWindow();
    EXPECT_FALSE(SetLayeredWindowAttributes(gone, 0, 1, LWA_ALPHA));
}

// A parent that answers every control-colour question with its brush and
// transparent statics, and records the kinds asked.
class CColoured : public CDialog {
public:
    // OnCtlColor hands out this brush's handle, so the brush has to live as long as the dialog can
    // be asked.
    CBrush brush{RGB(9, 8, 7)};
    std::vector<UINT> kinds;
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd*, UINT nCtlColor) {
        kinds.push_back(nCtlColor);
        // Only statics are switched, so the edit can show that the mode is reported per control.
        if (nCtlColor == CTLCOLOR_STATIC) pDC->SetBkMode(TRANSPARENT);
        return brush;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColoured, CDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

AFX_DLGTEMPLATE ColourTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = 30001;
    t.size = CSize(120, 80);
    t.items = {AfxDlgItem(101, AfxCtl::Static, "label", 5, 5, 40, 8, 0),
               AfxDlgItem(102, AfxCtl::Edit, "", 5, 20, 40, 12, 0),
               AfxDlgItem(103, AfxCtl::Button, "Push", 5, 40, 40, 12, 0),
               AfxDlgItem(104, AfxCtl::CheckBox, "Tick", 50, 40, 40, 12, 0),
               AfxDlgItem(105, AfxCtl::ListBox, "", 50, 5, 40, 30, 0)};
    // Only the label gets the style; the edit, 102, is the counter-check.
    t.items[0].exStyle = WS_EX_TRANSPARENT;
    return t;
}

TEST_F(WinSysTest, ControlsAskTheirParentForColoursByKindAndKeepTheirTemplateExStyle) {
    CColoured dlg;
    ASSERT_TRUE(dlg.CreateIndirect(ColourTemplate()));
    EXPECT_EQ(dlg.GetDlgItem(101)->GetExStyle() & WS_EX_TRANSPARENT, static_cast<DWORD>(WS_EX_TRANSPARENT));
    EXPECT_EQ(dlg.GetDlgItem(102)->GetExStyle() & WS_EX_TRANSPARENT, 0u);
    const AFX_CTLCOLOR label = AfxQueryCtlColor(dlg.GetDlgItem(101)->m_hWnd);
    EXPECT_EQ(label.brush, static_cast<HBRUSH>(dlg.brush));
    EXPECT_TRUE(label.transparent);
    EXPECT_FALSE(AfxQueryCtlColor(dlg.GetDlgItem(102)->m_hWnd).transparent);
    // The answers are dropped; these calls only add to dlg.kinds.
    for (int id : {103, 104, 105}) AfxQueryCtlColor(dlg.GetDlgItem(id)->m_hWnd);
    // The order is that of the queries, 101 to 105. The check box asks as a static, not as a
    // button, and each query asks once.
    EXPECT_EQ(dlg.kinds, std::vector<UINT>({CTLCOLOR_STATIC, CTLCOLOR_EDIT, CTLCOLOR_BTN, CTLCOLOR_STATIC,
                                            CTLCOLOR_LISTBOX}));
    // Without an answer a control keeps the default look; a dialog's own background is the button face.
    CDialog plain;
    ASSERT_TRUE(plain.CreateIndirect(ColourTemplate()));
    EXPECT_EQ(AfxQueryCtlColor(plain.GetDlgItem(101)->m_hWnd).brush, nullptr);
    EXPECT_EQ(AfxQueryBackgroundColor(plain.m_hWnd), GetSysColor(COLOR_BTNFACE));
    plain.DestroyWindow();
    dlg.DestroyWindow();
}

TEST_F(WinSysTest, ARadioRangeOverOtherControlsChecksOnlyItsButtons) {
    AFX_DLGTEMPLATE t;
    t.id = 30002;
    t.size = CSize(120, 80);
    t.items = {AfxDlgItem(201, AfxCtl::RadioButton, "One", 5, 5, 40, 10),
               AfxDlgItem(202, AfxCtl::Edit, "typed", 5, 20, 40, 12),
               AfxDlgItem(203, AfxCtl::RadioButton, "Two", 5, 40, 40, 10)};
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(t));
    // The range 201 to 203 takes in the edit 202, which must be passed over and keep its text.
    dlg.CheckRadioButton(201, 203, 203);
    EXPECT_EQ(dlg.GetCheckedRadioButton(201, 203), 203);
    EXPECT_EQ(dlg.IsDlgButtonChecked(202), 0u);
    CString text;
    dlg.GetDlgItemText(202, text);
    EXPECT_EQ(text, "typed");
    dlg.CheckDlgButton(202, 1);  // not a button: nothing
    EXPECT_EQ(dlg.GetCheckedRadioButton(201, 203), 203);
}

TEST_F(WinSysTest, DeferredMovesHappenTogetherAtTheEndAndSkipWindowsGoneMeanwhile) {
    CWnd parent, a, b;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0));
    ASSERT_TRUE(a.Create("Static", "a", WS_CHILD, CRect(0, 0, 10, 10), &parent, 1));
    ASSERT_TRUE(b.Create("Static", "b", WS_CHILD, CRect(0, 0, 10, 10), &parent, 2));
    HDWP d = BeginDeferWindowPos(2);
    // The returned handle replaces the old one each time, since it may change and is null on
    // failure.
    d = DeferWindowPos(d, a, nullptr, 20, 30, 40, 50, SWP_NOZORDER);
    // SWP_NOSIZE makes the 0 by 0 size meaningless.
    d = DeferWindowPos(d, b, nullptr, 5, 5, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    ASSERT_NE(d, nullptr);
    CRect r;
    a.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(0, 0, 10, 10));   // nothing moved yet
    b.DestroyWindow();
    EXPECT_TRUE(EndDeferWindowPos(d));
    a.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    // Position 20,30 with size 40 by 50 gives right 60 and bottom 80, relative to the parent.
    EXPECT_EQ(r, CRect(20, 30, 60, 80));
    // A window that is no window ends the batch.
    HDWP bad = DeferWindowPos(BeginDeferWindowPos(1), b.m_hWnd, nullptr, 0, 0, 1, 1, 0);
    // The failed call has already given up the batch, so there is nothing to end.
    EXPECT_EQ(bad, nullptr);
    EXPECT_FALSE(EndDeferWindowPos(nullptr));
    parent.DestroyWindow();
}

// The second monitor is the primary one although it is neither first in the list nor at the
// origin, which catches lookups that assume either. The left one loses 40 rows of work area, so
// rcWork and rcMonitor can be told apart.
class TwoScreens : public CWndBackend {
public:
    bool WaitEvents(DWORD) override { return true; }
    int MessageBox(CWnd*, const CString&, const CString&, UINT) override { return IDOK; }
    std::vector<AFX_MONITOR> Monitors() override {
        return {{CRect(0, 0, 1920, 1080), CRect(0, 0, 1920, 1040), false},
                {CRect(1920, 0, 3200, 1024), CRect(1920, 0, 3200, 1024), true}};
    }
};

TEST_F(WinSysTest, MonitorsHeadlessAndFromTheDisplay) {
    MONITORINFO mi;
    HMONITOR one = MonitorFromPoint(CPoint(10, 10), MONITOR_DEFAULTTONULL);
    ASSERT_TRUE(GetMonitorInfo(one, &mi));
    EXPECT_EQ(CRect(mi.rcWork), CRect(0, 0, 1920, 1080));
    EXPECT_EQ(mi.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
    // The single headless screen ends at x = 1920, so 5000 lies on no monitor.
    EXPECT_EQ(MonitorFromPoint(CPoint(5000, 10), MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromPoint(CPoint(5000, 10), MONITOR_DEFAULTTONEAREST), one);
    EXPECT_FALSE(GetMonitorInfo(nullptr, &mi));

    TwoScreens screens;
    AfxSetBackend(&screens);
    // 120 of its 600 columns lie on the left screen and 480 on the right, so the larger overlap
    // picks the right.
    const CRect mostlyRight(1800, 100, 2400, 400);
    ASSERT_TRUE(GetMonitorInfo(MonitorFromRect(&mostlyRight, MONITOR_DEFAULTTONULL), &mi));
    EXPECT_EQ(CRect(mi.rcMonitor), CRect(1920, 0, 3200, 1024));
    EXPECT_EQ(mi.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(CPoint(-500, -500), MONITOR_DEFAULTTOPRIMARY), &mi));
    EXPECT_EQ(CRect(mi.rcMonitor).left, 1920);
    // The point is 500 away from the left screen and 2420 from the right, so the nearest is not
    // the primary.
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(CPoint(-500, 500), MONITOR_DEFAULTTONEAREST), &mi));
    EXPECT_EQ(CRect(mi.rcWork), CRect(0, 0, 1920, 1040));
    // screens is a local, so it is taken off before it goes out of scope.
    AfxSetBackend(nullptr);
}

}  // namespace
