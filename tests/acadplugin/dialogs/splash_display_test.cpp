// The plug-in's splash on a real display over the host's window: the product
// picture stands on the screen once it is shown and is gone after two seconds
// of the host's message loop; the about box shows its picture and texts. The
// host's window and the framework are those of the host's shared library, as
// in the host's process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acadplugin/dialogs/aboutdlg.h"
#include "acadplugin/dialogs/plugindialogs.h"
#include "acadplugin/dialogs/splash.h"
#include "platform/acadhost/acwindow.h"
#include "platform/display/display.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/platform/display/screenshot.h"

namespace {

const CString kPictures = MORVALEN_TEST_DATA "/../../res/acadplugin";

HINSTANCE PluginModule() {
    static int tag;
    return reinterpret_cast<HINSTANCE>(&tag);
}

// The share of the picture's pixels (every 7th both ways) that the screen
// shows at the rectangle's place.
double PictureShown(const CRect& at) {
    std::vector<DWORD> png;
    int w = 0, h = 0;
    if (!ReadPngPixels(kPictures + "/102.png", &png, &w, &h)) return -1;
    struct Area { int x, y, width, height; } area{at.left, at.top, w, h};
    screenshot::Shot shot;
    if (!screenshot::Grab(area, &shot)) return -1;
    int same = 0, all = 0;
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 7, ++all)
            if ((png[size_t(y) * w + x] & 0xFFFFFF) == shot.At(at.left + x, at.top + y)) ++same;
    return double(same) / all;
}

TEST(PluginSplashOnTheDisplay, ShowsThePictureAndIsGoneAfterTwoSecondsOfTheHostsLoop) {
    ASSERT_TRUE(MorvalenDisplayStart(0, nullptr)) << "no display";
    CAcadSession session;
    CAcadHostWindow window(session);
    ASSERT_TRUE(window.Create(640, 400));
    window.Wait(300);
    RegisterPluginDialogResources(AfxGetModuleResources(PluginModule()), kPictures);

    AfxSetResourceHandle(PluginModule());
    CSplashWnd::ShowSplashScreen(nullptr);
    AfxSetResourceHandle(nullptr);
    CSplashWnd* splash = CSplashWnd::GetCurrent();
    ASSERT_NE(splash, nullptr);
    CRect rc;
    splash->GetWindowRect(&rc);
    window.Wait(400);
    ASSERT_EQ(CSplashWnd::GetCurrent(), splash);
    EXPECT_GT(PictureShown(rc), 0.95);

    window.Wait(1800);
    EXPECT_EQ(CSplashWnd::GetCurrent(), nullptr);
    EXPECT_LT(PictureShown(rc), 0.5);

    // The about box over the host's frame: its picture at the top left, OK closes it.
    AfxSetResourceHandle(PluginModule());
    CAboutDlg dlg(window.Frame());
    AfxSetResourceHandle(nullptr);
    double shown = -1;
    std::string version;
    AfxPushModalDriver([&](CWnd*) {
        window.Wait(500);
        CRect picture;
        dlg.m_pictures.front()->GetWindowRect(&picture);
        shown = PictureShown(picture);
        CString text;
        dlg.GetDlgItemText(CAboutDlg::IDC_VERSION, text);
        version = text.GetString();
        AfxUserClick(dlg.GetDlgItem(IDOK));
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_GT(shown, 0.95);
    EXPECT_EQ(version, "6.6  (Build:12095.1)");
    window.Destroy();
    MorvalenDisplayStop();
}

}  // namespace
