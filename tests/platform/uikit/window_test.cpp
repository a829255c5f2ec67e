// Windows, the queue, timers and idle processing, capture and keys, list and
// tree controls, menus and the common dialogs.
#include "tests/platform/uikit/uikit_test_util.h"
#include "winapi.h"

namespace {

// Drives windows, controls, menus and dialogs by simulated input and a simulated clock, then
// checks what they report. The probe classes record the messages that reach them in public
// members, and the tests compare those records with exact lists. Input comes from the AfxUser
// calls and time from AfxAdvanceTimerClock; AfxPumpAll then works off the queue, so a posted
// effect shows only after a pump. Hooks, the display backend and key states are shared by the
// tests. The fixture does not reset the backend, the popup menu hook or pressed keys, so a test
// that sets one of these must put it back, and it must destroy its top-level windows.
class CProbe : public CWnd {
public:
    std::vector<UINT_PTR> timers;
    std::vector<CPoint> moves;
    std::vector<UINT> flags;
    int captureLost = 0, cursorAsks = 0, leaves = 0;
    afx_msg void OnMouseLeave() { ++leaves; }
    UINT registeredHits = 0;
    afx_msg void OnTimer(UINT_PTR id) { timers.push_back(id); }
    afx_msg void OnMouseMove(UINT f, CPoint p) {
        moves.push_back(p);
        flags.push_back(f);
    }
    afx_msg void OnCaptureChanged(CWnd*) { ++captureLost; }
    // Returning TRUE marks the question as answered, so default handling does not go on to put
    // another cursor in place of the one set here.
    afx_msg BOOL OnSetCursor(CWnd*, UINT, UINT) {
        ++cursorAsks;
        ::SetCursor(AfxLoadCursor(153));
        return TRUE;
    }
    // The handler adds up wParam instead of counting calls, so the total tells which messages
    // arrived: 3 for the sent one alone, 8 if the posted 5 came through as well. The fixed 7 shows
    // that the handler's result gets back to the sender.
    afx_msg LRESULT OnRegistered(WPARAM w, LPARAM) {
        registeredHits += static_cast<UINT>(w);
        return 7;
    }
    DECLARE_MESSAGE_MAP()
};
// The number is given out at run time, so the map needs ON_REGISTERED_MESSAGE rather than an entry
// for a constant message. Registering the same string again yields the same number.
const UINT WM_PROBE = RegisterWindowMessage("MorvalenProbe");
BEGIN_MESSAGE_MAP(CProbe, CWnd)
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_WM_CAPTURECHANGED()
    ON_WM_MOUSELEAVE()
    ON_WM_SETCURSOR()
    ON_REGISTERED_MESSAGE(WM_PROBE, &CProbe::OnRegistered)
END_MESSAGE_MAP()

using WindowTest = FrameworkTest;

TEST_F(WindowTest, TimersFireWhenDueAndStopWhenKilled) {
    CProbe w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "probe", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
    w.SetTimer(1, 100);
    w.SetTimer(42, 50);
    AfxPumpAll();
    EXPECT_TRUE(w.timers.empty());
    // At clock 60 only timer 42, due at 50, has come up; timer 1 waits until 100.
    AfxAdvanceTimerClock(60);
    AfxPumpAll();
    EXPECT_EQ(w.timers, std::vector<UINT_PTR>({42}));
    AfxAdvanceTimerClock(250);   // overdue ticks are not queued up: one each
    AfxPumpAll();
    EXPECT_EQ(w.timers, std::vector<UINT_PTR>({42, 1, 42}));   // the one due first comes first
    w.KillTimer(42);
    // The step is one whole period of timer 1, so it fires exactly once more and the list grows
    // from three entries to four. A tick of the killed timer 42 would show up in the size.
    AfxAdvanceTimerClock(100);
    AfxPumpAll();
    EXPECT_EQ(w.timers.back(), 1u);
    EXPECT_EQ(w.timers.size(), 4u);
    w.DestroyWindow();
    AfxAdvanceTimerClock(1000);
    EXPECT_EQ(AfxPumpAll(), 0);   // the window's timers went with it
}

TEST_F(WindowTest, AScrollRangeMayStartBelowZeroAndThePositionStaysInIt) {
    CProbe w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "probe", WS_POPUP | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, 100, 100), nullptr, 0));
    // The range is deliberately lopsided around zero: a position handled as unsigned, or held at
    // zero or above, would fail the -20 check below.
    w.SetScrollRange(SB_HORZ, -2470, 4970);
    int lo = 0, hi = 0;
    w.GetScrollRange(SB_HORZ, &lo, &hi);
    EXPECT_EQ(lo, -2470);
    EXPECT_EQ(hi, 4970);
    w.SetScrollPos(SB_HORZ, -20);
    EXPECT_EQ(w.GetScrollPos(SB_HORZ), -20);
    // -9000 lies below the lower end, so the stored position becomes -2470 instead of the call
    // being ignored, which would have left -20.
    w.SetScrollPos(SB_HORZ, -9000);
    EXPECT_EQ(w.GetScrollPos(SB_HORZ), -2470);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    // Only the range is marked as valid, so the zero page and position in the structure are not
    // taken as settings. The vertical bar keeps its range apart from the horizontal one set above.
    si.fMask = SIF_RANGE;
    si.nMin = -5;
    si.nMax = 5;
    ASSERT_TRUE(w.SetScrollInfo(SB_VERT, &si));
    SCROLLINFO back{};
    back.cbSize = sizeof back;
    back.fMask = SIF_ALL;
    ASSERT_TRUE(w.GetScrollInfo(SB_VERT, &back));
    EXPECT_EQ(back.nMin, -5);
    EXPECT_EQ(back.nMax, 5);
    w.GetScrollRange(SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, -5);
    w.DestroyWindow();
}

// A child window that notes its sizes and the scroll messages it gets, with
// the track position GetScrollInfo tells while each is handled.
class CBarProbe : public CWnd {
public:
    struct Got {
        UINT msg, code;
        int pos, track;
    };
    std::vector<Got> got;
    std::vector<CSize> sizes;
    afx_msg void OnSize(UINT, int cx, int cy) { sizes.emplace_back(cx, cy); }
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar*) { Note(WM_HSCROLL, SB_HORZ, code, pos); }
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar*) { Note(WM_VSCROLL, SB_VERT, code, pos); }
    // The track position has to be read while the message is being handled; once the drag message
    // is over, GetScrollInfo tells the plain position again. That is why it is stored here and not
    // asked for by the test afterwards.
    void Note(UINT msg, int bar, UINT code, UINT pos) {
        SCROLLINFO si{};
        si.fMask = SIF_ALL;
        GetScrollInfo(bar, &si);
        got.push_back({msg, code, static_cast<int>(pos), si.nTrackPos});
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBarProbe, CWnd)
    ON_WM_SIZE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

// A display whose bars are 15 pixels thick.
struct BarDisplay : CWndBackend {
    bool WaitEvents(DWORD) override { return false; }
    int MessageBox(CWnd*, const CString&, const CString&, UINT) override { return IDOK; }
    int ScrollBarSize() override { return 15; }
};

// Entry 0 of rgstate describes the bar as a whole, the later entries its parts. A failed query
// gives all bits set, a value no row of the case table expects, so it cannot pass there as a real
// state.
DWORD BarState(CWnd& w, LONG id) {
    SCROLLBARINFO sbi;
    return w.GetScrollBarInfo(id, &sbi) ? sbi.rgstate[0] : 0xFFFFFFFF;
}

TEST_F(WindowTest, AWindowsOwnBarsTakeTheDisplaysRoomBesideTheClientAreaAndNativeControlsKeepTheirs) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(100, 50, 400, 250), nullptr, 0));
    BarDisplay display;
    // The display goes in before the probe is created, so the probe's first size message already
    // allows for the bars.
    AfxSetBackend(&display);
    CBarProbe w;
    ASSERT_TRUE(w.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, CRect(10, 20, 210, 120), &parent, 1));
    CRect client;
    w.GetClientRect(&client);
    // The window is 200 by 100 and each bar takes 15: 200 - 15 = 185 wide and 100 - 15 = 85 high.
    EXPECT_EQ(client, CRect(0, 0, 185, 85));
    ASSERT_FALSE(w.sizes.empty());
    EXPECT_EQ(w.sizes.back(), CSize(185, 85));
    SCROLLBARINFO sbi;
    ASSERT_TRUE(w.GetScrollBarInfo(OBJID_VSCROLL, &sbi));
    // The child's origin on the screen is (100 + 10, 50 + 20) = (110, 70). The vertical bar starts
    // at 110 + 185 = 295 and ends at 310, and runs down from 70 to 70 + 85 = 155.
    EXPECT_EQ(CRect(sbi.rcScrollBar), CRect(295, 70, 310, 155));   // right of the client area, in screen coordinates
    ASSERT_TRUE(w.GetScrollBarInfo(OBJID_HSCROLL, &sbi));
    // It stops at 295, where the vertical bar begins, so the 15 by 15 corner between the two
    // belongs to neither.
    EXPECT_EQ(CRect(sbi.rcScrollBar), CRect(110, 155, 295, 170));
    // Hidden, a bar gives its room back and the window hears of its new size.
    w.ShowScrollBar(SB_HORZ, FALSE);
    w.GetClientRect(&client);
    // Only the height grows back to 100; the vertical bar is still shown and keeps the width at
    // 185.
    EXPECT_EQ(client, CRect(0, 0, 185, 100));
    EXPECT_EQ(w.sizes.back(), CSize(185, 100));
    EXPECT_EQ(BarState(w, OBJID_HSCROLL), static_cast<DWORD>(STATE_SYSTEM_INVISIBLE));
    // A list box draws its own bar: its client area is its whole rectangle.
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, CRect(0, 0, 100, 80), &parent, 2));
    list.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 100, 80));
    // The backend is global while the display is a local of this test, so it must be taken out
    // before the function returns.
    AfxSetBackend(nullptr);
    // Without a display the bars take no room.
    w.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 200, 100));
    parent.DestroyWindow();
}

TEST_F(WindowTest, ABarThatCannotScrollIsHiddenOrWithDisableNoScrollGreyedAndComesBackWhenItCan) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    CBarProbe w;
    ASSERT_TRUE(w.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, 200, 100), &parent, 1));
    struct Case {
        const char* what;
        UINT extra;
        int min, max;
        UINT page;
        DWORD state;   // rgstate[0] after it
    };
    // A bar can scroll while max - (page - 1) is above min, with a page of 0 taking nothing off.
    // For 0 to 100, a page of 100 leaves 100 - 99 = 1 step, and a page of 101 leaves 100 - 100 =
    // 0, so the bar goes. The rows run in order on one window and the later ones start from the
    // state the row before left, so they cannot be reordered freely.
    const Case cases[] = {
        {"a page of a tenth", 0, 0, 100, 10, 0},
        {"a page as long as the range", 0, 0, 100, 101, STATE_SYSTEM_INVISIBLE},
        {"one unit left to scroll", 0, 0, 100, 100, 0},
        {"an empty range", 0, 5, 5, 0, STATE_SYSTEM_INVISIBLE},
        {"greyed rather than hidden", SIF_DISABLENOSCROLL, 0, 100, 102, STATE_SYSTEM_UNAVAILABLE},
        {"scrolling again", SIF_DISABLENOSCROLL, -50, 100, 30, 0},
        {"a greyed bar hidden before", 0, 0, 0, 0, STATE_SYSTEM_INVISIBLE},
        {"comes back greyed", SIF_DISABLENOSCROLL, 0, 10, 20, STATE_SYSTEM_UNAVAILABLE},
    };
    for (const Case& c : cases) {
        SCROLLINFO si{};
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | c.extra;
        si.nMin = c.min;
        si.nMax = c.max;
        si.nPage = c.page;
        ASSERT_TRUE(w.SetScrollInfo(SB_VERT, &si)) << c.what;
        EXPECT_EQ(BarState(w, OBJID_VSCROLL), c.state) << c.what;
        // The style bit follows visibility, not usability: a greyed bar keeps WS_VSCROLL, and a
        // hidden one loses it until a later call brings the bar back.
        EXPECT_EQ((w.GetStyle() & WS_VSCROLL) != 0, c.state != STATE_SYSTEM_INVISIBLE) << c.what;
    }
    // The arrows one by one, and a range set alone follows the same rule.
    EXPECT_TRUE(w.EnableScrollBar(SB_HORZ, ESB_DISABLE_BOTH));
    // The second call returns FALSE because both arrows are already disabled and nothing changes.
    EXPECT_FALSE(w.EnableScrollBar(SB_HORZ, ESB_DISABLE_BOTH));
    EXPECT_EQ(BarState(w, OBJID_HSCROLL), static_cast<DWORD>(STATE_SYSTEM_UNAVAILABLE));
    w.SetScrollRange(SB_HORZ, 0, 0);
    // Only the invisible bit is compared, since the bar was disabled just before and may carry the
    // unavailable bit too.
    EXPECT_EQ(BarState(w, OBJID_HSCROLL) & STATE_SYSTEM_INVISIBLE, static_cast<DWORD>(STATE_SYSTEM_INVISIBLE));
    w.SetScrollRange(SB_HORZ, 0, 40);
    // A range that can scroll again clears both conditions: the bar is shown, and the earlier
    // disabling of its arrows no longer counts.
    EXPECT_EQ(BarState(w, OBJID_HSCROLL), 0u);
    parent.DestroyWindow();
}

TEST_F(WindowTest, TheUsersScrollBarSendsItsCodesWithTheDraggedThumbAndNothingWhileDisabledOrHidden) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    CBarProbe w;
    ASSERT_TRUE(w.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, 200, 100), &parent, 1));
    SCROLLINFO si{};
    si.fMask = SIF_ALL;
    si.nMin = -100;
    si.nMax = 400;
    // With a page of 51 the thumb's last place is 400 - (51 - 1) = 350, which is where the drag to
    // 9000 has to stop. A drag to -9000 stops at the minimum, -100.
    si.nPage = 51;
    si.nPos = 10;
    w.SetScrollInfo(SB_HORZ, &si);
    w.SetScrollInfo(SB_VERT, &si);
    struct Case {
        int bar;
        UINT code;
        int dragged;
        UINT msg;
        int track;   // what GetScrollInfo tells as nTrackPos during the message
    };
    // The probe only notes messages and never moves the bar, so the position stays 10 throughout.
    // Rows without a drag therefore expect 10 as the track position, whatever their code.
    const Case cases[] = {
        {SB_HORZ, SB_LINELEFT, 0, WM_HSCROLL, 10},       {SB_HORZ, SB_LINERIGHT, 0, WM_HSCROLL, 10},
        {SB_VERT, SB_PAGEUP, 0, WM_VSCROLL, 10},         {SB_VERT, SB_PAGEDOWN, 0, WM_VSCROLL, 10},
        {SB_VERT, SB_THUMBTRACK, -40, WM_VSCROLL, -40},  {SB_VERT, SB_THUMBPOSITION, 120, WM_VSCROLL, 120},
        {SB_HORZ, SB_THUMBTRACK, 9000, WM_HSCROLL, 350},  // the last place the thumb can take
        {SB_HORZ, SB_THUMBTRACK, -9000, WM_HSCROLL, -100}, {SB_HORZ, SB_ENDSCROLL, 0, WM_HSCROLL, 10},
        {SB_VERT, SB_TOP, 0, WM_VSCROLL, 10},
    };
    for (const Case& c : cases) {
        w.got.clear();
        AfxUserScrollBar(&w, c.bar, c.code, c.dragged);
        ASSERT_EQ(w.got.size(), 1u) << c.bar << " " << c.code;
        EXPECT_EQ(w.got[0].msg, c.msg);
        EXPECT_EQ(w.got[0].code, c.code);
        EXPECT_EQ(w.got[0].track, c.track) << c.bar << " " << c.code;
        // The drag is over with the message: the track position is the position again.
        SCROLLINFO after{};
        after.fMask = SIF_ALL;
        w.GetScrollInfo(c.bar, &after);
        EXPECT_EQ(after.nTrackPos, after.nPos);
    }
    w.got.clear();
    // Disabling the up arrow alone silences SB_LINEUP, while SB_LINEDOWN still gets through; the
    // single recorded message proves both.
    w.EnableScrollBar(SB_VERT, ESB_DISABLE_LTUP);
    AfxUserScrollBar(&w, SB_VERT, SB_LINEUP);
    AfxUserScrollBar(&w, SB_VERT, SB_LINEDOWN);
    ASSERT_EQ(w.got.size(), 1u);
    EXPECT_EQ(w.got[0].code, static_cast<UINT>(SB_LINEDOWN));
    w.EnableScrollBar(SB_VERT, ESB_DISABLE_BOTH);
    // The two bars are silenced in different ways, the vertical one disabled and the horizontal
    // one hidden. SB_LINEDOWN has the same value as SB_LINERIGHT, so it is a valid code for the
    // horizontal bar too.
    w.ShowScrollBar(SB_HORZ, FALSE);
    w.got.clear();
    AfxUserScrollBar(&w, SB_VERT, SB_LINEDOWN);
    AfxUserScrollBar(&w, SB_HORZ, SB_LINEDOWN);
    EXPECT_TRUE(w.got.empty());
    parent.DestroyWindow();
}

TEST_F(WindowTest, PostedMessagesToDestroyedWindowsAreDroppedAndRegisteredMessagesDispatch) {
    CProbe w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "probe", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    EXPECT_EQ(w.SendMessage(WM_PROBE, 3), 7);
    EXPECT_EQ(RegisterWindowMessage("MorvalenProbe"), WM_PROBE);
    w.PostMessage(WM_PROBE, 5);
    // The handle is saved because the window object lets go of its own when the window is
    // destroyed.
    HWND h = w.m_hWnd;
    w.DestroyWindow();
    EXPECT_FALSE(::IsWindow(h));
    // The object itself is still alive here, so a wrongly delivered message would be counted and
    // not lost: the total would be 8 instead of 3.
    AfxPumpAll();
    EXPECT_EQ(w.registeredHits, 3u);
}

// A window whose first paint asks for another one.
class CTwicePainted : public CWnd {
public:
    int paints = 0;
    // Constructing the CPaintDC marks the window as painted, so the Invalidate must come after it;
    // the other way round the new request would be wiped out. Asking only on the first paint keeps
    // the window from repainting for ever.
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        if (++paints == 1) Invalidate(FALSE);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTwicePainted, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(WindowTest, AnInvalidationDuringAPaintAsksForTheNextPaint) {
    CTwicePainted w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "twice", WS_POPUP | WS_VISIBLE, CRect(0, 0, 10, 10), nullptr, 0));
    // Painted at once (as the display does when the screen asks) and through
    // the queue: both keep the paint's own request.
    for (bool now : {true, false}) {
        SCOPED_TRACE(now);
        // Starting again from zero makes the first paint of each round ask for another, so both
        // rounds expect exactly two paints.
        w.paints = 0;
        w.Invalidate(FALSE);
        CRect asked;
        if (now) {
            w.UpdateWindow();
            // UpdateWindow paints once and returns with the paint's own request still pending; the
            // pump below then serves it.
            EXPECT_TRUE(w.GetUpdateRect(&asked));
        } else {
            AfxPumpAll();
        }
        AfxPumpAll();
        EXPECT_EQ(w.paints, 2);
        EXPECT_FALSE(w.GetUpdateRect(&asked));
    }
    w.DestroyWindow();
}

class CIdleApp : public CWinApp {
public:
    std::vector<LONG> counts;
    // The results for 0 and 1 ask for another idle call, which makes the count rise. The third
    // call posts the quit before it returns FALSE; without that, Run would have no more idle work
    // and would wait for a message.
    BOOL OnIdle(LONG n) override {
        counts.push_back(n);
        if (counts.size() == 3) PostQuitMessage(5);
        return n < 2;
    }
};

TEST_F(WindowTest, RunCallsOnIdleWithARisingCountAndEndsAtQuit) {
    CIdleApp app;
    // The frame is made with new because it deletes itself when its window is destroyed.
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Idle"));
    app.m_pMainWnd = frame;
    EXPECT_EQ(app.Run(), 5);
    EXPECT_EQ(app.counts, std::vector<LONG>({0, 1, 2}));
    frame->DestroyWindow();
    AfxPumpAll();
    MSG m;
    // Whatever is still queued after Run is removed here, so that it cannot reach the next test.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(WindowTest, CaptureRoutesTheMouseAndKeysComeFromTheHook) {
    CProbe parent, other;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 300), nullptr, 0));
    ASSERT_TRUE(other.CreateEx(0, nullptr, "o", WS_POPUP | WS_VISIBLE, CRect(400, 100, 500, 200), nullptr, 0));
    AfxUserMouse(&parent, WM_MOUSEMOVE, CPoint(5, 6));
    EXPECT_EQ(parent.cursorAsks, 1);
    EXPECT_EQ(AfxCursorId(GetCursor()), 153u);
    parent.SetCapture();
    AfxUserKeyState(VK_CONTROL, true);
    AfxUserMouse(&other, WM_MOUSEMOVE, CPoint(10, 20));   // goes to the capture, in its coordinates
    ASSERT_EQ(parent.moves.size(), 2u);
    // The point is (400 + 10, 100 + 20) = (410, 120) on the screen; less the capturing window's
    // origin (100, 100) that is (310, 20). It lies outside that window's 200 pixel width, which is
    // allowed under capture.
    EXPECT_EQ(parent.moves[1], CPoint(310, 20));
    EXPECT_TRUE(parent.flags[1] & MK_CONTROL);
    EXPECT_TRUE(other.moves.empty());
    EXPECT_EQ(parent.cursorAsks, 1);   // no cursor question while captured
    ReleaseCapture();
    EXPECT_EQ(parent.captureLost, 1);
    AfxUserKeyState(VK_CONTROL, false);
    // The top bit of the returned SHORT means the key is down, so a negative value is a pressed
    // key and zero or more a released one.
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    AfxSetKeyStateHook([](int vk) -> SHORT { return vk == VK_ESCAPE ? static_cast<SHORT>(0x8000) : 0; });
    EXPECT_LT(GetAsyncKeyState(VK_ESCAPE), 0);
    AfxSetKeyStateHook(nullptr);
    EXPECT_GE(GetAsyncKeyState(VK_ESCAPE), 0);
    // A key pressed and let go between two polls: bit 0 at the next poll only.
    AfxUserKeyState(VK_ESCAPE, true);
    AfxUserKeyState(VK_ESCAPE, false);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 1);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
    AfxUserKeyState(VK_ESCAPE, true);
    // A key still held reports both bits at the first poll, down now and pressed since the last
    // poll. The second poll keeps only the down bit, because polling uses up the other.
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE) & 0x8001, 0x8001);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE) & 0x8001, 0x8000);
    AfxUserKeyState(VK_ESCAPE, false);
    parent.DestroyWindow();
    other.DestroyWindow();
}

TEST_F(WindowTest, LeaveTrackingSendsOneLeaveAndTheWaitCursorComesBack) {
    CProbe a, b;
    ASSERT_TRUE(a.CreateEx(0, nullptr, "a", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0));
    ASSERT_TRUE(b.CreateEx(0, nullptr, "b", WS_POPUP | WS_VISIBLE, CRect(60, 0, 110, 50), nullptr, 0));
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = a.m_hWnd;
    // Tracking is asked for before the pointer has been moved onto the window, so arriving there
    // must not count as leaving.
    ASSERT_TRUE(TrackMouseEvent(&tme));
    AfxUserMouse(&a, WM_MOUSEMOVE, CPoint(3, 3));
    EXPECT_EQ(a.leaves, 0);
    AfxUserMouse(&b, WM_MOUSEMOVE, CPoint(3, 3));
    // The request is spent by the first leave, so a further move over the other window must not
    // send a second one.
    AfxUserMouse(&b, WM_MOUSEMOVE, CPoint(4, 4));
    EXPECT_EQ(a.leaves, 1);
    {
        CWaitCursor wait;
        EXPECT_EQ(AfxCursorId(GetCursor()), 32514u);
    }
    EXPECT_EQ(AfxCursorId(GetCursor()), 32512u);
    a.DestroyWindow();
    b.DestroyWindow();
}

TEST_F(WindowTest, MessageBoxesGoThroughTheHookAndDefaultToTheDefaultButton) {
    answer = IDNO;
    EXPECT_EQ(AfxMessageBox("Really?", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Really?");
    EXPECT_EQ(boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    AfxGetResources().AddString(17861, "The layer is not empty, and therefore it can not be deleted");
    AfxMessageBox(17861);
    EXPECT_EQ(boxes.back().text, "The layer is not empty, and therefore it can not be deleted");
    // With no hook to answer, the box returns its default button: the second of Yes, No and Cancel
    // is No, and without a default flag the first button, OK, is taken.
    AfxSetMessageBoxHook(nullptr);
    EXPECT_EQ(AfxMessageBox("x", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(AfxMessageBox("x", MB_OKCANCEL), IDOK);
    // No text was added under 17999, so a failed lookup shows as a cleared flag and an empty
    // string.
    CResString found(17861), missing(17999);
    EXPECT_TRUE(found.m_bFound);
    EXPECT_FALSE(missing.m_bFound);
    EXPECT_TRUE(missing.IsEmpty());
}

// A list whose state image decides visibility (left half) or the current item (right half).
class CLayerHost : public CWnd {
public:
    CListCtrl list;
    std::vector<int> clicked;
    std::vector<CString> renamed;
    // The notification gives the click point, and the list is hit-tested again to learn which part
    // was struck. The state image is 32 pixels wide, so x below 16 is its left half, recorded as
    // 1, and the rest is 2. Clicks on the label fail the flag test and are left out.
    afx_msg void OnClick(NMHDR* hdr, LRESULT*) {
        auto* nm = reinterpret_cast<NMITEMACTIVATE*>(hdr);
        LVHITTESTINFO h;
        h.pt = nm->ptAction;
        list.HitTest(&h);
        if (h.iItem >= 0 && (h.flags & LVHT_ONITEMSTATEICON)) clicked.push_back(nm->ptAction.x < 16 ? 1 : 2);
    }
    // A nonzero result accepts the new label and zero keeps the old one. The pointer is tested
    // before the text, since a cancelled edit carries a null pointer.
    afx_msg void OnEndEdit(NMHDR* hdr, LRESULT* result) {
        auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
        *result = di->item.pszText && *di->item.pszText;   // any non-empty text
        if (*result) renamed.push_back(di->item.pszText);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLayerHost, CWnd)
    ON_NOTIFY(NM_CLICK, 1011, &CLayerHost::OnClick)
    ON_NOTIFY(LVN_ENDLABELEDIT, 1011, &CLayerHost::OnEndEdit)
END_MESSAGE_MAP()

TEST_F(WindowTest, ListControlKeepsItemsStatesAndLabelEdits) {
    CLayerHost host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 300), nullptr, 0));
    ASSERT_TRUE(host.list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_EDITLABELS | LVS_SINGLESEL, CRect(0, 0, 300, 300), &host, 1011));
    CImageList states;
    ASSERT_TRUE(states.Create(32, 16, ILC_MASK, 4, 0));
    host.list.SetImageList(&states, LVSIL_STATE);
    host.list.InsertColumn(0, "Layer name", LVCFMT_LEFT, 284);
    for (int i = 0; i < 3; ++i) {
        CString n;
        n.Format("Layer %d", i);
        int at = host.list.InsertItem(i, n);
        host.list.SetItemData(at, static_cast<DWORD_PTR>(100 + i));
        // The state image index is kept in bits 12 to 15 of the item state, so image 4 is stored
        // as 0x4000 and comes back as 4 after the shift by 12.
        host.list.SetItemState(at, INDEXTOSTATEIMAGEMASK(i == 1 ? 4 : 2), LVIS_STATEIMAGEMASK);
    }
    EXPECT_EQ(host.list.GetItemState(1, LVIS_STATEIMAGEMASK) >> 12, 4u);
    CRect r;
    ASSERT_TRUE(host.list.GetItemRect(1, &r, LVIR_BOUNDS));
    AfxUserListClick(&host.list, CPoint(5, r.top + 2));
    AfxUserListClick(&host.list, CPoint(20, r.top + 2));
    AfxUserListClick(&host.list, CPoint(100, r.top + 2));   // on the label: no state click
    EXPECT_EQ(host.clicked, std::vector<int>({1, 2}));
    EXPECT_EQ(host.list.GetSelectedCount(), 1);
    EXPECT_EQ(host.list.GetNextItem(-1, LVNI_SELECTED), 1);
    // Deleting the first row moves the others up with their data, so index 0 is now the former row
    // 1 with data 101. The label edits below therefore start from "Layer 1".
    host.list.DeleteItem(0);
    EXPECT_EQ(host.list.GetItemData(0), 101u);
    host.list.EditLabel(0);
    AfxUserEndLabelEdit(&host.list, "");
    EXPECT_EQ(host.list.GetItemText(0, 0), "Layer 1");
    host.list.EditLabel(0);
    AfxUserEndLabelEdit(&host.list, "Walls");
    EXPECT_EQ(host.list.GetItemText(0, 0), "Walls");
    EXPECT_EQ(host.renamed, std::vector<CString>({"Walls"}));
    host.DestroyWindow();
}

TEST_F(WindowTest, TreeAndTabControlsKeepTheirStructure) {
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0));
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &host, 1));
    HTREEITEM a = tree.InsertItem("b-root");
    // Sorting applies to this insertion: "a-root" goes in front of the existing "b-root" and
    // becomes the first root although it was added later.
    HTREEITEM b = tree.InsertItem("a-root", TVI_ROOT, TVI_SORT);
    HTREEITEM c = tree.InsertItem("child", a);
    EXPECT_EQ(tree.GetRootItem(), b);
    EXPECT_EQ(tree.GetNextSiblingItem(b), a);
    EXPECT_EQ(tree.GetParentItem(c), a);
    EXPECT_TRUE(tree.SelectItem(c));
    // Deleting the item takes its child along. The child was selected, so the selection becomes
    // empty, and only "a-root" is left to count.
    tree.DeleteItem(a);
    EXPECT_EQ(tree.GetCount(), 1u);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    CTabCtrl tab;
    ASSERT_TRUE(tab.Create(WS_CHILD | WS_VISIBLE, CRect(0, 100, 200, 200), &host, 2));
    tab.InsertItem(0, "Markup layer");
    tab.InsertItem(1, "DWG layer");
    TCITEM ti;
    ti.mask = TCIF_TEXT;
    // The field is not const because the same structure also receives text; setting an item only
    // reads it, which is why the cast from a literal is acceptable.
    ti.pszText = const_cast<LPTSTR>("DGN Levels");
    tab.SetItem(1, &ti);
    EXPECT_EQ(tab.GetItemText(1), "DGN Levels");
    EXPECT_EQ(tab.GetCurSel(), 0);
    host.DestroyWindow();
    // Destroying the host destroys its child windows too, and the control object's handle is
    // cleared with them.
    EXPECT_EQ(tree.m_hWnd, nullptr);
}

TEST_F(WindowTest, PopupMenusUpdateTheirItemsAndSendTheChoice) {
    std::vector<AFX_MENUITEM> items{{0, "Color dialog", {{32920, "&Insert delimiter", {}}, {32921, "Other", {}}}}};
    AfxGetResources().AddMenu(143, items);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(143));
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetMenuItemCount(), 2u);
    popup->EnableMenuItem(32921, MF_GRAYED);
    // The hook stands in for the user's choice. With TPM_RETURNCMD the chosen id is the return
    // value, and 0 means nothing was chosen.
    AfxSetPopupMenuHook([](const CMenu&, CPoint, CWnd*) -> UINT { return 32921; });
    EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr), 0);   // a greyed item cannot be chosen
    AfxSetPopupMenuHook([](const CMenu&, CPoint, CWnd*) -> UINT { return 32920; });
    EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr), 32920);
    AfxSetPopupMenuHook(nullptr);
}

// Submenus built from a resource live while the menu built from it or any
// other menu holds them, and go with the last; a submenu the caller made stays
// the caller's.
TEST_F(WindowTest, SubmenusOfALoadedMenuLiveWhileAMenuHoldsThem) {
    std::vector<AFX_MENUITEM> items{{0, "Edit", {{0, "Nested", {{32930, "Deep", {}}}}, {32931, "Flat", {}}}}};
    AfxGetResources().AddMenu(144, items);
    CMenu other;
    ASSERT_TRUE(other.CreatePopupMenu());
    HMENU edit = nullptr, nested = nullptr;
    {
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(144));
        ASSERT_NE(menu.GetSubMenu(0), nullptr);
        ASSERT_NE(menu.GetSubMenu(0)->GetSubMenu(0), nullptr);
        // Raw handles are kept instead of CMenu pointers, because the checks after the block ask
        // whether the handles still lead to a menu at all.
        edit = menu.GetSubMenu(0)->m_hMenu;
        nested = menu.GetSubMenu(0)->GetSubMenu(0)->m_hMenu;
        ASSERT_TRUE(other.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "Shared"));
    }
    ASSERT_NE(CMenu::FromHandle(edit), nullptr);   // the other menu still holds it
    EXPECT_EQ(other.GetSubMenu(0), CMenu::FromHandle(edit));
    CString deep;
    EXPECT_EQ(CMenu::FromHandle(nested)->GetMenuString(32930, deep, MF_BYCOMMAND), 4);
    // The first menu went at the end of its block, so this removes the last holder of "Edit".
    // "Nested" is held only through "Edit" and goes with it.
    EXPECT_TRUE(other.RemoveMenu(0, MF_BYPOSITION));
    EXPECT_EQ(CMenu::FromHandle(edit), nullptr);
    EXPECT_EQ(CMenu::FromHandle(nested), nullptr);

    CMenu mine;
    ASSERT_TRUE(mine.CreatePopupMenu());
    ASSERT_TRUE(mine.AppendMenu(MF_STRING, 32932, "Mine"));
    {
        CMenu parent;
        ASSERT_TRUE(parent.LoadMenu(144));
        ASSERT_TRUE(parent.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(mine.m_hMenu), "Mine"));
        edit = parent.GetSubMenu(0)->m_hMenu;
    }
    // The second load built its own "Edit" submenu, which dies with its only holder. The menu
    // appended beside it was made by this test and keeps both its handle and its items.
    EXPECT_EQ(CMenu::FromHandle(edit), nullptr);
    EXPECT_EQ(CMenu::FromHandle(mine.m_hMenu), &mine);
    EXPECT_EQ(mine.GetMenuItemID(0), 32932u);
}

class CPreviewDialog : public CFileDialog {
public:
    using CFileDialog::CFileDialog;
    std::vector<CString> previews;
    void OnFileNameChange() override { previews.push_back(GetCurrentFile()); }
};

TEST_F(WindowTest, FileDialogFiltersExtraCheckBoxAndPreview) {
    EXPECT_EQ(AfxParseFileFilter("Layer description file (*.lst)|*.lst||").size(), 1u);
    auto two = AfxParseFileFilter("Images|*.tif;*.png|All|*.*||");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].patterns, "*.tif;*.png");
    // A filter is made of pairs, a description and its patterns; text without a second part forms
    // no pair and gives an empty list.
    EXPECT_TRUE(AfxParseFileFilter("broken").empty());
    CPreviewDialog dlg(TRUE, "lst", nullptr, OFN_FILEMUSTEXIST, "Layer description file (*.lst)|*.lst||");
    dlg.AddCheckButton(5000, "Read only", FALSE);
    AfxSetCommonDialogHook([](CCommonDialog* d) -> INT_PTR {
        auto* f = dynamic_cast<CFileDialog*>(d);
        f->SetCurrentFile("/tmp/one.lst");
        // Naming the same file twice is deliberate: the change is reported only when the name
        // differs, so one preview is expected below.
        f->SetCurrentFile("/tmp/one.lst");
        f->m_checks[0].checked = TRUE;
        // The final selection has no extension, so the dialog adds the default one given to its
        // constructor and the path becomes "/tmp/layers.lst".
        f->m_selected = {"/tmp/layers"};
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), "/tmp/layers.lst");   // the default extension
    EXPECT_EQ(dlg.GetFileTitle(), "layers");
    BOOL checked = FALSE;
    EXPECT_TRUE(dlg.GetCheckButtonState(5000, checked));
    EXPECT_TRUE(checked);
    EXPECT_EQ(dlg.previews.size(), 1u);
    CColorDialog colour(RGB(1, 2, 3), CC_FULLOPEN);
    AfxSetCommonDialogHook([](CCommonDialog* d) -> INT_PTR {
        dynamic_cast<CColorDialog*>(d)->SetCurrentColor(RGB(9, 9, 9));
        return IDCANCEL;
    });
    EXPECT_EQ(colour.DoModal(), IDCANCEL);
    EXPECT_EQ(colour.GetColor(), RGB(1, 2, 3));   // a cancelled choice keeps the colour
}

}  // namespace

namespace {

// A white and a red pixel added with a mask colour: white, or 0xFFFFFFFF,
// which masks no pixel (white stays opaque, as pictures need it).
TEST(ImageListMask, TheMaskColourMakesItsPixelsTransparentAndNoColourNone) {
    const std::vector<DWORD> px = {0xFFFFFFFFu, 0xFFFF0000u};   // BGRA: white, red
    struct Case {
        COLORREF mask;
        DWORD white, red;   // the image's pixels afterwards
    };
    // Pixels hold red in the high colour byte, while a COLORREF holds it in the low one, so the
    // two must be converted before they are compared. RGB(0, 0, 255) is 0x00FF0000, the same low
    // 24 bits as the red pixel 0xFFFF0000; the third case shows that it does not mask red, and the
    // fourth that RGB(255, 0, 0) does.
    for (const Case& c : {Case{RGB(255, 255, 255), 0u, 0xFFFF0000u}, Case{static_cast<COLORREF>(0xFFFFFFFF), 0xFFFFFFFFu, 0xFFFF0000u},
                          Case{RGB(0, 0, 255), 0xFFFFFFFFu, 0xFFFF0000u}, Case{RGB(255, 0, 0), 0xFFFFFFFFu, 0u}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask);
        CBitmap bmp;
        ASSERT_TRUE(bmp.CreateBitmap(2, 1, 1, 32, px.data()));
        CImageList list;
        ASSERT_TRUE(list.Create(2, 1, ILC_COLOR32 | ILC_MASK, 1, 0));
        ASSERT_EQ(list.Add(&bmp, c.mask), 0);
        HICON icon = list.ExtractIcon(0);
        CSize size;
        const std::vector<DWORD>* got = AfxGetIconPixels(icon, &size);
        ASSERT_TRUE(got && got->size() == 2u);
        // A masked pixel comes back as 0, with its colour cleared along with its alpha. The pixels
        // are reached through a pointer, so they are compared before the icon is destroyed.
        EXPECT_EQ((*got)[0], c.white);
        EXPECT_EQ((*got)[1], c.red);
        DestroyIcon(icon);
    }
}

}  // namespace
