// The splash window on a real display: its picture on the screen over its
// owner, gone after 1000 ms of the timer clock, or at a key pressed through
// the X server, which still reaches the window that has the focus.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "afxwin.h"
#include "app/qentxpapp.h"
#include "app/splashwnd.h"
#include "platform/display/display.h"
#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSplashRgb = 0x30C060;

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

// A view-like window that keeps the keys it gets.
class KeyTarget : public CWnd {
public:
    std::vector<UINT> keys;
    void OnKeyDown(UINT nChar, UINT, UINT) { keys.push_back(nChar); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(KeyTarget, CWnd)
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

class SplashOnScreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        picture = fs::temp_directory_path() / ("mvsplashscreen" + std::to_string(getpid()) + ".png");
        std::vector<uint32_t> pixels(160 * 100, 0xFF000000u | kSplashRgb);
        HBITMAP bm = CreateBitmap(160, 100, 1, 32, pixels.data());
        ASSERT_NE(bm, nullptr);
        ASSERT_TRUE(WriteBitmapPng(bm, picture.c_str()));
        DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
        AfxGetResources().AddImage(CSplashWnd::kBitmapId, picture.c_str());
        CSplashWnd::EnableSplashScreen(TRUE);
        AfxAdvanceTimerClock(0);   // the timer clock moves only when the test moves it
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 700, 500),
                                   nullptr, 0));
        CRect client;
        owner.GetClientRect(&client);
        ASSERT_TRUE(target.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, &owner, 1));
        MorvalenDisplayPump(800);
        // The target takes the focus with a click before the splash is there.
        wxWindow* native = MorvalenDisplayWindow(target.m_hWnd);
        ASSERT_NE(native, nullptr);
        wxPoint o = native->GetScreenPosition();
        xinput::Click(o.x + 20, o.y + 20);
        MorvalenDisplayPump(300);
    }
    void TearDown() override {
        if (CSplashWnd* s = CSplashWnd::GetCurrent()) s->HideSplashScreen();
        owner.DestroyWindow();
        MorvalenDisplayPump(200);
        AfxGetResources().AddImage(CSplashWnd::kBitmapId, "");
        std::error_code ec;
        fs::remove(picture, ec);
    }
    // The centre pixel of the splash's place on the screen.
    uint32_t CentrePixel(const wxRect& r) {
        screenshot::Shot shot;
        if (!screenshot::Grab(r, &shot)) return 0xFFFFFFFF;
        return shot.At(r.x + r.width / 2, r.y + r.height / 2);
    }
    wxRect ShowSplash() {
        CSplashWnd::ShowSplashScreen(&owner);
        MorvalenDisplayPump(500);
        CSplashWnd* s = CSplashWnd::GetCurrent();
        if (!s) return wxRect();
        wxWindow* native = MorvalenDisplayWindow(s->m_hWnd);
        return native ? wxRect(native->GetScreenPosition(), native->GetSize()) : wxRect();
    }

    CQentXPApp app;
    CWnd owner;
    KeyTarget target;
    fs::path picture;
};

TEST_F(SplashOnScreen, ShowsItsPictureOverItsOwnerForOneSecond) {
    const wxRect r = ShowSplash();
    ASSERT_FALSE(r.IsEmpty());
    EXPECT_EQ(r.GetSize(), wxSize(160, 100));
    EXPECT_EQ(CentrePixel(r), kSplashRgb);
    AfxAdvanceTimerClock(999);
    MorvalenDisplayPump(300);
    EXPECT_NE(CSplashWnd::GetCurrent(), nullptr);
    AfxAdvanceTimerClock(1);
    MorvalenDisplayPump(300);
    EXPECT_EQ(CSplashWnd::GetCurrent(), nullptr);
    EXPECT_NE(CentrePixel(r), kSplashRgb);
}

TEST_F(SplashOnScreen, AKeyClosesItAndStillReachesTheFocusWindow) {
    const wxRect r = ShowSplash();
    ASSERT_FALSE(r.IsEmpty());
    ASSERT_NE(CSplashWnd::GetCurrent(), nullptr);
    target.keys.clear();
    // The pointer rests on the owner, off the splash.
    wxWindow* native = MorvalenDisplayWindow(target.m_hWnd);
    wxPoint o = native->GetScreenPosition();
    xinput::MoveTo(o.x + 20, o.y + 20);
    xinput::Key(XK_a);
    MorvalenDisplayPump(400);
    EXPECT_EQ(CSplashWnd::GetCurrent(), nullptr);
    EXPECT_EQ(target.keys, std::vector<UINT>{UINT('A')});
    EXPECT_NE(CentrePixel(r), kSplashRgb);
}

}  // namespace
