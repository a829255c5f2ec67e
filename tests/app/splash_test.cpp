// The splash window without a display: shown over its owner for 1000 ms of
// the timer clock, closed earlier by the first key or button press, which
// still reaches its window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "afxwin.h"
#include "app/qentxpapp.h"
#include "app/splashwnd.h"
#include "common/ttimer.h"

namespace {

namespace fs = std::filesystem;

// A window that keeps the input it gets.
class Target : public CWnd {
public:
    std::vector<UINT> got;
    // The handler stores the message number and drops the key code, so one list covers keys and
    // mouse and can be compared directly with the message that a case sent.
    void OnKeyDown(UINT nChar, UINT, UINT) { got.push_back(WM_KEYDOWN); }
    void OnLButtonDown(UINT, CPoint) { got.push_back(WM_LBUTTONDOWN); }
    void OnRButtonDown(UINT, CPoint) { got.push_back(WM_RBUTTONDOWN); }
    void OnMouseMove(UINT, CPoint) { got.push_back(WM_MOUSEMOVE); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Target, CWnd)
    ON_WM_KEYDOWN()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

class Splash : public ::testing::Test {
protected:
    // The process id in the file name keeps test processes running side by side from overwriting
    // each other's picture. The image table gets the path, not the bitmap, so the bitmap can be
    // deleted here while the file stays until TearDown.
    void SetUp() override {
        picture = fs::temp_directory_path() / ("mvsplash" + std::to_string(getpid()) + ".png");
        std::vector<uint32_t> pixels(120 * 80, 0xFF204080u);
        HBITMAP bm = CreateBitmap(120, 80, 1, 32, pixels.data());
        ASSERT_NE(bm, nullptr);
        ASSERT_TRUE(WriteBitmapPng(bm, picture.c_str()));
        DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
        AfxGetResources().AddImage(CSplashWnd::kBitmapId, picture.c_str());
        CSplashWnd::EnableSplashScreen(TRUE);
        ASSERT_TRUE(target.CreateEx(0, nullptr, "target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300),
                                    nullptr, 0));
        target.SetFocus();
    }
    void TearDown() override {
        // The current splash is reached through a static call, so one left open by a failed check
        // would outlive this fixture and keep the next test from making its own.
        if (CSplashWnd* s = CSplashWnd::GetCurrent()) s->HideSplashScreen();
        target.DestroyWindow();
        AfxGetResources().AddImage(CSplashWnd::kBitmapId, "");
        // With an error code passed in, remove reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove(picture, ec);
        AfxPumpAll();
    }
    CQentXPApp app;
    Target target;
    fs::path picture;
};

TEST_F(Splash, ShowsCentredOnItsOwnerAndClosesAtOneSecond) {
    AfxAdvanceTimerClock(0);   // the clock moves only when the test moves it
    // The stopwatch restarts after the clock is held and before the splash appears, so both count
    // from the same instant and the final reading is exactly 1000.
    app.m_pIdleTimer->Restart();
    CSplashWnd::ShowSplashScreen(&target);
    CSplashWnd* s = CSplashWnd::GetCurrent();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->IsWindowVisible());
    // WS_CAPTION is made of two bits, and masking with it demands that both are clear: a popup
    // with neither title bar nor border.
    EXPECT_EQ(s->GetStyle() & (WS_POPUP | WS_CAPTION), DWORD(WS_POPUP));
    CRect r;
    s->GetWindowRect(&r);
    EXPECT_EQ(r.Size(), CSize(120, 80));
    // The owner's centre is (200, 150), so the 120 by 80 picture spans 140 to 260 across and 110
    // to 190 down.
    EXPECT_EQ(r.CenterPoint(), CRect(0, 0, 400, 300).CenterPoint());
    // A second one is not made while it is shown.
    CSplashWnd::ShowSplashScreen(&target);
    EXPECT_EQ(CSplashWnd::GetCurrent(), s);

    // The two steps, 999 and then 1, pin the limit from both sides: still open at 999, closed at
    // 1000.
    AfxAdvanceTimerClock(999);
    AfxPumpAll();
    EXPECT_NE(CSplashWnd::GetCurrent(), nullptr);
    AfxAdvanceTimerClock(1);
    AfxPumpAll();
    EXPECT_EQ(CSplashWnd::GetCurrent(), nullptr);
    // The program's stopwatch reads the same clock.
    EXPECT_EQ(app.m_pIdleTimer->Elapsed(), 1000);
}

TEST_F(Splash, APressClosesItAndStillReachesItsWindow) {
    struct Case {
        UINT message;
        bool closes;
    };
    // The mouse move is the counterexample: it reaches the target like the presses but leaves the
    // splash open.
    for (const Case& c : {Case{WM_KEYDOWN, true}, Case{WM_LBUTTONDOWN, true}, Case{WM_RBUTTONDOWN, true},
                          Case{WM_MOUSEMOVE, false}}) {
        target.got.clear();
        CSplashWnd::ShowSplashScreen(&target);
        ASSERT_NE(CSplashWnd::GetCurrent(), nullptr);
        if (c.message == WM_KEYDOWN) AfxUserKey(&target, WM_KEYDOWN, 'A');
        else AfxUserMouse(&target, c.message, CPoint(10, 10));
        EXPECT_EQ(CSplashWnd::GetCurrent() == nullptr, c.closes) << c.message;
        // Comparing the whole list shows that the message arrived exactly once, neither swallowed
        // by the splash nor delivered twice.
        EXPECT_EQ(target.got, std::vector<UINT>{c.message}) << c.message;
        if (CSplashWnd* s = CSplashWnd::GetCurrent()) s->HideSplashScreen();
        // Each press gets its release, so no key or button stays down for the next case. The
        // target has no handler for releases, so they add nothing to its list.
        if (c.message == WM_LBUTTONDOWN) AfxUserMouse(&target, WM_LBUTTONUP, CPoint(10, 10));
        if (c.message == WM_RBUTTONDOWN) AfxUserMouse(&target, WM_RBUTTONUP, CPoint(10, 10));
        if (c.message == WM_KEYDOWN) AfxUserKey(&target, WM_KEYUP, 'A');
    }
}

TEST_F(Splash, NoneWithTheSwitchOffOrWithoutItsPicture) {
    // Counted before the first attempt, so the last check also catches a window that was created
    // but never became the current splash.
    const size_t windows = AfxGetTopLevelWindows().size();
    CSplashWnd::EnableSplashScreen(FALSE);
    CSplashWnd::ShowSplashScreen(&target);
    EXPECT_EQ(CSplashWnd::GetCurrent(), nullptr);
    CSplashWnd::EnableSplashScreen(TRUE);
    // The switch is on again and the entry exists, but its path names no file, so only the missing
    // picture can prevent the splash.
    AfxGetResources().AddImage(CSplashWnd::kBitmapId, (picture.string() + ".missing").c_str());
    CSplashWnd::ShowSplashScreen(&target);
    EXPECT_EQ(CSplashWnd::GetCurrent(), nullptr);
    EXPECT_EQ(AfxGetTopLevelWindows().size(), windows);
}

}  // namespace
