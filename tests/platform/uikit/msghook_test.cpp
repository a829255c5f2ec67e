// The thread's message hooks and timers: input and posted messages pass the
// WH_GETMESSAGE hooks as they are taken from the queue, with their time
// stamps; thread timers run their procedures in every loop, modal ones too.
#include "tests/platform/uikit/uikit_test_util.h"
#include "winapi.h"

namespace {

// What the hooks and the window saw, in order.
std::vector<std::string> g_log;
HWND g_nullThis = nullptr;   // the hook empties messages to this window
std::vector<MSG> g_hooked;
HHOOK g_first = nullptr, g_second = nullptr;

std::string Name(UINT m) {
    switch (m) {
    case WM_NULL: return "null";
    case WM_LBUTTONDOWN: return "ldown";
    case WM_LBUTTONUP: return "lup";
    case WM_MOUSEMOVE: return "move";
    case WM_KEYDOWN: return "keydown";
    case WM_KEYUP: return "keyup";
    case WM_COMMAND: return "command";
    case WM_TIMER: return "timer";
    case WM_SETCURSOR: return "setcursor";
    case WM_MOUSEACTIVATE: return "activate";
    default: return std::to_string(m);
    }
}

LRESULT CALLBACK FirstHook(int code, WPARAM remove, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && msg->message != WM_PAINT) {
        g_log.push_back(std::string(remove == PM_REMOVE ? "hook " : "peek ") + Name(msg->message));
        g_hooked.push_back(*msg);
        if (remove == PM_REMOVE && msg->hwnd == g_nullThis && msg->message != WM_MOUSEMOVE) msg->message = WM_NULL;
    }
    return CallNextHookEx(g_first, code, remove, lParam);
}
LRESULT CALLBACK SecondHook(int code, WPARAM remove, LPARAM lParam) {
    g_log.push_back("second " + Name(reinterpret_cast<MSG*>(lParam)->message));
    // A hook that removes itself while it runs ends the chain there.
    if (reinterpret_cast<MSG*>(lParam)->message == WM_KEYUP) {
        UnhookWindowsHookEx(g_second);
        g_second = nullptr;
    }
    return CallNextHookEx(g_second, code, remove, lParam);
}

class CLogWnd : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_NULL:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_COMMAND:
        case WM_SETCURSOR:
        case WM_MOUSEACTIVATE:
        case WM_TIMER: g_log.push_back("window " + Name(message)); break;
        default: break;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class MessageHookTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        g_log.clear();
        g_hooked.clear();
        g_nullThis = nullptr;
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, "hooked", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 200), nullptr, 0));
        AfxPumpAll();
    }
    void TearDown() override {
        if (g_first) UnhookWindowsHookEx(g_first);
        if (g_second) UnhookWindowsHookEx(g_second);
        g_first = g_second = nullptr;
        wnd.DestroyWindow();
        FrameworkTest::TearDown();
    }
    CLogWnd wnd;
};

TEST_F(MessageHookTest, AQueuedClickMeetsTheHookBeforeTheWindowStampedWithTheClockAndWmNullStopsIt) {
    g_first = SetWindowsHookEx(WH_GETMESSAGE, FirstHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_first, nullptr);
    AfxAdvanceTimerClock(5);
    const DWORD now = static_cast<DWORD>(AfxGetTimerClock());
    AfxUserMouse(&wnd, WM_LBUTTONDOWN, CPoint(10, 20), MK_SHIFT);
    // The window is asked for activation first (as when the click is taken),
    // then the hook sees the click removed from the queue, then the window.
    EXPECT_EQ(g_log, std::vector<std::string>({"window activate", "hook ldown", "window ldown"}));
    ASSERT_EQ(g_hooked.size(), 1u);
    EXPECT_EQ(g_hooked[0].hwnd, wnd.m_hWnd);
    EXPECT_EQ(g_hooked[0].time, now);
    EXPECT_EQ(g_hooked[0].lParam, MAKELPARAM(10, 20));
    EXPECT_TRUE(g_hooked[0].wParam & MK_SHIFT);
    EXPECT_EQ(g_hooked[0].pt.x, 110);
    EXPECT_EQ(g_hooked[0].pt.y, 120);

    // Emptied by the hook, the click reaches the window as WM_NULL; the
    // pointer's moves still pass, and keys are hooked the same way.
    g_log.clear();
    g_nullThis = wnd.m_hWnd;
    AfxUserMouse(&wnd, WM_LBUTTONUP, CPoint(10, 20));
    AfxUserMouse(&wnd, WM_MOUSEMOVE, CPoint(11, 20));
    AfxUserKeyPress(&wnd, VK_ESCAPE);
    EXPECT_EQ(g_log, std::vector<std::string>({"hook lup", "window null", "window setcursor", "hook move", "window move",
                                               "hook keydown", "window null", "hook keyup", "window null"}));
}

TEST_F(MessageHookTest, PostedMessagesKeepThePostsTimeStampAndPeekingShowsThemWithoutRemove) {
    g_first = SetWindowsHookEx(WH_GETMESSAGE, FirstHook, nullptr, 0);
    AfxAdvanceTimerClock(7);
    const DWORD posted = static_cast<DWORD>(AfxGetTimerClock());
    wnd.PostMessage(WM_COMMAND, 40001, 0);
    wnd.PostMessage(WM_COMMAND, 40001, 0);   // the same stamp: a double post a hook can tell
    AfxAdvanceTimerClock(30);
    MSG peeked;
    ASSERT_TRUE(PeekMessage(&peeked, nullptr, WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
    EXPECT_EQ(AfxPumpAll(), 2);
    EXPECT_EQ(g_log, std::vector<std::string>({"peek command", "hook command", "window command", "hook command",
                                               "window command"}));
    ASSERT_EQ(g_hooked.size(), 3u);
    EXPECT_EQ(g_hooked[1].time, posted);
    EXPECT_EQ(g_hooked[2].time, posted);

    // A posted command the hook empties never reaches the window.
    g_log.clear();
    g_nullThis = wnd.m_hWnd;
    wnd.PostMessage(WM_COMMAND, 40002, 0);
    AfxPumpAll();
    EXPECT_EQ(g_log, std::vector<std::string>({"hook command", "window null"}));
}

TEST_F(MessageHookTest, TheNewestHookRunsFirstPassesOnAndMayRemoveItselfWhileItRuns) {
    g_first = SetWindowsHookEx(WH_GETMESSAGE, FirstHook, nullptr, 0);
    g_second = SetWindowsHookEx(WH_GETMESSAGE, SecondHook, nullptr, 0);
    AfxUserKeyPress(&wnd, 'A');
    EXPECT_EQ(g_log, std::vector<std::string>({"second keydown", "hook keydown", "window keydown", "second keyup",
                                               "window keyup"}));
    EXPECT_EQ(g_second, nullptr);
    g_log.clear();
    AfxUserKey(&wnd, WM_KEYDOWN, 'B');
    EXPECT_EQ(g_log, std::vector<std::string>({"hook keydown", "window keydown"}));

    // Another thread's hooks, another kind of hook and a missing procedure are refused.
    EXPECT_EQ(SetWindowsHookEx(WH_GETMESSAGE, FirstHook, nullptr, GetCurrentThreadId() + 1), nullptr);
    EXPECT_EQ(SetWindowsHookEx(2, FirstHook, nullptr, 0), nullptr);
    EXPECT_EQ(SetWindowsHookEx(WH_GETMESSAGE, nullptr, nullptr, 0), nullptr);
    EXPECT_TRUE(UnhookWindowsHookEx(g_first));
    EXPECT_FALSE(UnhookWindowsHookEx(g_first));
    g_first = nullptr;
}

// Thread timers.
std::vector<std::pair<HWND, UINT_PTR>> g_ticks;
CWnd* g_modal = nullptr;
void CALLBACK Tick(HWND h, UINT msg, UINT_PTR id, DWORD) {
    EXPECT_EQ(msg, static_cast<UINT>(WM_TIMER));
    g_ticks.emplace_back(h, id);
    if (g_modal) g_modal->EndModalLoop(IDOK);
}

TEST_F(MessageHookTest, AThreadTimerGetsAnIdOfItsOwnAndFiresInAModalLoop) {
    g_ticks.clear();
    EXPECT_EQ(SetTimer(nullptr, 5, 100, nullptr), 0u);   // a thread timer needs a procedure
    const UINT_PTR a = SetTimer(nullptr, 0, 100, Tick);
    const UINT_PTR b = SetTimer(nullptr, 0, 300, Tick);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(SetTimer(nullptr, b, 400, Tick), b);   // the same timer, a new period

    // A modal loop runs the timer: the driver lets time pass, the tick ends the loop.
    CLogWnd modal;
    ASSERT_TRUE(modal.CreateEx(0, nullptr, "modal", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0));
    g_modal = &modal;
    AfxPushModalDriver([](CWnd*) {
        AfxAdvanceTimerClock(60);
        return true;
    });
    EXPECT_EQ(modal.RunModalLoop(), IDOK);
    g_modal = nullptr;
    EXPECT_EQ(g_ticks, (std::vector<std::pair<HWND, UINT_PTR>>{{nullptr, a}}));

    EXPECT_TRUE(KillTimer(nullptr, a));
    AfxAdvanceTimerClock(400);
    AfxPumpAll();
    EXPECT_EQ(g_ticks.back(), (std::pair<HWND, UINT_PTR>{nullptr, b}));
    EXPECT_EQ(g_ticks.size(), 2u);
    EXPECT_TRUE(KillTimer(nullptr, b));

    // A window's timer with a procedure goes to the procedure, not the window.
    g_log.clear();
    EXPECT_EQ(wnd.SetTimer(9, 50, Tick), 9u);
    AfxAdvanceTimerClock(60);
    AfxPumpAll();
    EXPECT_EQ(g_ticks.back(), (std::pair<HWND, UINT_PTR>{wnd.m_hWnd, 9}));
    EXPECT_TRUE(g_log.empty());
    wnd.KillTimer(9);
    modal.DestroyWindow();
}

}  // namespace
