// The plug-in's windows driven headless over a host session: its resources in
// a module table of their own, the splash going by itself after 2000 ms of the
// message loop, the about box's texts and pictures, the value slider's lengths
// in the host's units, and what the module sets up while it is loaded.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "acadplugin/dialogs/aboutdlg.h"
#include "acadplugin/dialogs/acadview.h"
#include "acadplugin/dialogs/plugindialogs.h"
#include "acadplugin/dialogs/splash.h"
#include "common/dialogs/buddyslider.h"
#include "common/dialogs/dlgcolor.h"
#include "platform/acadhost/acadhost.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/winapi/userlocale.h"

namespace {

const CString kPictures = MORVALEN_TEST_DATA "/../../res/acadplugin";

// The plug-in's module as far as resources go: a table of its own, current
// while the test acts as one of the plug-in's entries.
HINSTANCE PluginModule() {
    static int tag;
    return reinterpret_cast<HINSTANCE>(&tag);
}

class PluginDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        AfxClearModalDrivers();
        AfxAdvanceTimerClock(0);   // the clock moves only when the test moves it
        RegisterPluginDialogResources(AfxGetModuleResources(PluginModule()), kPictures);
        AfxSetResourceHandle(PluginModule());
        CSplashWnd::EnableSplashScreen(TRUE);
    }
    void TearDown() override {
        AfxSetResourceHandle(nullptr);
        AfxPumpAll();
        AfxClearModalDrivers();
        EXPECT_TRUE(AfxGetTopLevelWindows().empty()) << "a window outlived the test";
        for (HWND h : AfxGetTopLevelWindows()) CWnd::FromHandle(h)->DestroyWindow();
    }
    // The host's message loop for a while, on the test clock.
    static void RunLoop(int ms) {
        for (int t = 0; t < ms; t += 10) {
            AfxAdvanceTimerClock(10);
            AfxPumpAll();
        }
    }
    static std::string Text(CWnd& dlg, int id) {
        CString s;
        dlg.GetDlgItemText(id, s);
        return s.GetString();
    }
    CAcadSession session;
};

TEST_F(PluginDialogs, TheSplashShowsThePictureCentredAndGoesAfterTwoSecondsOfTheLoop) {
    CSplashWnd::ShowSplashScreen(nullptr);
    CSplashWnd* splash = CSplashWnd::GetCurrent();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(AfxGetTopLevelWindows().size(), 1u);
    CRect rc;
    splash->GetWindowRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(501, 381));
    EXPECT_EQ(splash->GetStyle() & (WS_POPUP | WS_VISIBLE | WS_CAPTION), DWORD(WS_POPUP | WS_VISIBLE));
    EXPECT_EQ(splash->GetParent(), nullptr);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(splash->m_hWnd, MONITOR_DEFAULTTOPRIMARY), &mi));
    const CRect screen(mi.rcWork);
    EXPECT_LE(std::abs(rc.CenterPoint().x - screen.CenterPoint().x), 1);
    EXPECT_LE(std::abs(rc.CenterPoint().y - screen.CenterPoint().y), 1);

    // A second show while one is up makes no second window.
    CSplashWnd::ShowSplashScreen(nullptr);
    EXPECT_EQ(CSplashWnd::GetCurrent(), splash);
    EXPECT_EQ(AfxGetTopLevelWindows().size(), 1u);

    RunLoop(1990);
    EXPECT_EQ(CSplashWnd::GetCurrent(), splash) << "gone before 2000 ms";
    RunLoop(10);
    EXPECT_EQ(CSplashWnd::GetCurrent(), nullptr);
    EXPECT_TRUE(AfxGetTopLevelWindows().empty());

    // Each load shows it again; with the switch off or without the picture none comes.
    CSplashWnd::ShowSplashScreen(nullptr);
    EXPECT_NE(CSplashWnd::GetCurrent(), nullptr);
    RunLoop(2000);
    EXPECT_EQ(CSplashWnd::GetCurrent(), nullptr);
    CSplashWnd::EnableSplashScreen(FALSE);
    CSplashWnd::ShowSplashScreen(nullptr);
    EXPECT_EQ(CSplashWnd::GetCurrent(), nullptr);
    CSplashWnd::EnableSplashScreen(TRUE);
    AfxSetResourceHandle(nullptr);   // a table without bitmap 102
    CSplashWnd::ShowSplashScreen(nullptr);
    EXPECT_EQ(CSplashWnd::GetCurrent(), nullptr);
    EXPECT_TRUE(AfxGetTopLevelWindows().empty());
}

TEST_F(PluginDialogs, TheSplashPaintsTheProductPictureThroughItsPalette) {
    CDDBPalette palette(CSplashWnd::kBitmapId);
    ASSERT_TRUE(palette.IsLoaded());
    PALETTEENTRY first{}, last{};
    ASSERT_EQ(palette.GetPaletteEntries(0, 1, &first), 1u);
    ASSERT_EQ(palette.GetPaletteEntries(255, 1, &last), 1u);
    EXPECT_EQ(RGB(first.peRed, first.peGreen, first.peBlue), RGB(0, 0, 0));
    EXPECT_EQ(RGB(last.peRed, last.peGreen, last.peBlue), RGB(254, 254, 254));

    CSplashWnd::ShowSplashScreen(nullptr);
    CSplashWnd* splash = CSplashWnd::GetCurrent();
    ASSERT_NE(splash, nullptr);
    // Painted again by the loop while the host's resources are current: the
    // splash keeps drawing the plug-in's picture.
    AfxSetResourceHandle(nullptr);
    splash->Invalidate();
    AfxPumpAll();
    AfxSetResourceHandle(PluginModule());
    CSize size;
    const BYTE* px = AfxGetSurface(splash->m_hWnd, &size);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(size, CSize(501, 381));
    auto at = [&](int x, int y) {
        const BYTE* p = px + (size_t(y) * size.cx + x) * 4;
        return RGB(p[2], p[1], p[0]);
    };
    // The sheet near white, the ground below it blue, the name white on it.
    const COLORREF sheet = at(200, 60), ground = at(10, 370);
    EXPECT_GT(GetRValue(sheet) + GetGValue(sheet) + GetBValue(sheet), 700);
    EXPECT_GT(GetBValue(ground), GetRValue(ground) + 60);
    EXPECT_EQ(at(72, 300), RGB(255, 255, 255));
    RunLoop(2000);
}

TEST_F(PluginDialogs, TheAboutBoxShowsTheVersionTitleNoticeAndPicturesAndOkCloses) {
    CAboutDlg dlg;
    std::string version, title, notice, label;
    CSize picture, icon;
    int pictures = 0;
    AfxPushModalDriver([&](CWnd*) {
        version = Text(dlg, CAboutDlg::IDC_VERSION);
        title = Text(dlg, CAboutDlg::IDC_TITLE);
        notice = Text(dlg, CAboutDlg::IDC_NOTICE);
        pictures = int(dlg.m_pictures.size());
        for (auto& p : dlg.m_pictures) {
            CRect rc;
            p->GetWindowRect(&rc);
            (p->m_nID == CAboutDlg::kPictureId ? picture : icon) = rc.Size();
        }
        AfxUserClick(dlg.GetDlgItem(IDOK));
        return true;
    });
    // Opened while the host's resources are current, it is still the plug-in's dialog 100.
    AfxSetResourceHandle(nullptr);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
    EXPECT_EQ(version, "6.6  (Build:12095.1)");
    EXPECT_EQ(title, "Morvalen 6.6 for AutoCAD");
    EXPECT_EQ(notice, CAboutDlg::kNotice);
    EXPECT_EQ(pictures, 2);
    EXPECT_EQ(picture, CSize(501, 381));
    EXPECT_EQ(icon, CSize(32, 32));
    EXPECT_EQ(dlg.m_strVersion, "6.6  (Build:12095.1)");
}

TEST_F(PluginDialogs, TheAboutTemplateIsTheModulesDialogHundred) {
    const AFX_DLGTEMPLATE* tpl = AfxGetModuleResources(PluginModule()).GetDialog(CAboutDlg::IDD);
    ASSERT_NE(tpl, nullptr);
    EXPECT_EQ(tpl->size, CSize(334, 306));
    EXPECT_EQ(tpl->fontFace, "MS Shell Dlg");
    EXPECT_EQ(tpl->fontSize, 8);
    EXPECT_TRUE(tpl->caption.IsEmpty());
    struct Item { int id; CRect rect; };
    for (Item it : {Item{IDOK, CRect(3, 238, 31, 252)}, Item{CAboutDlg::IDC_VERSION, CRect(64, 276, 211, 284)},
                    Item{CAboutDlg::IDC_TITLE, CRect(35, 286, 215, 294)},
                    Item{CAboutDlg::IDC_NOTICE, CRect(35, 296, 225, 304)}}) {
        const AFX_DLGITEM* item = tpl->Find(it.id);
        ASSERT_NE(item, nullptr) << it.id;
        EXPECT_EQ(item->rect, it.rect) << it.id;
    }
    EXPECT_EQ(tpl->Find(IDOK)->style & BS_TYPEMASK, DWORD(BS_DEFPUSHBUTTON));
    // The host's own table stays without the plug-in's entries.
    EXPECT_EQ(AfxGetModuleResources(nullptr).GetDialog(CAboutDlg::IDD), nullptr);
    CString path;
    EXPECT_TRUE(AfxGetModuleResources(PluginModule()).GetImagePath(CAboutDlg::kIconId, &path));
    EXPECT_EQ(path, kPictures + "/128.png");
}

constexpr int IDC_BUDDY = 1201, IDC_SLIDER = 1202;

void SetShort(const char* name, int value) {
    resbuf rb;
    rb.restype = RTSHORT;
    rb.resval.rint = short(value);
    ASSERT_EQ(acedSetVar(name, &rb), RTNORM);
}

TEST_F(PluginDialogs, TheSliderShowsItsLengthsInTheHostsUnits) {
    AFX_DLGTEMPLATE t;
    t.id = 31901;
    t.size = CSize(200, 60);
    t.items = {AfxDlgItem(IDC_BUDDY, AfxCtl::Static, "", 10, 10, 40, 8, WS_GROUP),
               AfxDlgItem(IDC_SLIDER, AfxCtl::Slider, "", 10, 24, 160, 16, WS_TABSTOP)};
    AfxGetResources().AddDialog(t);
    CPluginDialogs installed;
    const MorvalenNumberSeparators sep{".", ",", ""};
    ScopedLocaleOverride locale(&sep);
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(31901u));
    CBuddySlider slider;
    slider.SubclassDlgItem(IDC_SLIDER, &dlg);
    // As the despeckle and fill dialogs set it up.
    slider.Init(0.1, 2.0, 1, TRUE, "");
    slider.SetSliderRange(1, 20, 1);
    struct Row { int lunits, pos; const char* expected; double value; };
    for (Row r : {Row{2, 20, "2.0 mm", 2.0}, Row{2, 1, "0.1 mm", 0.1}, Row{4, 20, "0.079\"", 2.0},
                  Row{4, 1, "0.004\"", 0.1}}) {
        SCOPED_TRACE(r.expected);
        SetShort("LUNITS", r.lunits);
        slider.SetPos(r.pos);
        slider.Invalidate();
        AfxPumpAll();
        EXPECT_EQ(std::string(slider.GetText().GetString()), r.expected);
        EXPECT_EQ(slider.GetText(), FormatAcadLength(r.value, 1));
    }
    dlg.DestroyWindow();
}

TEST_F(PluginDialogs, WhileLoadedTheToolkitHasThePluginsHostAndTheButtonFaceBackground) {
    IDialogsHost* before = &GetDialogsHost();
    SetShort("LUNITS", 4);
    {
        CPluginDialogs installed;
        EXPECT_NE(&GetDialogsHost(), before);
        EXPECT_EQ(GetDialogsHost().FormatLength(25.4, 0), FormatAcadLength(25.4, 0));
        EXPECT_EQ(GetDialogBackgroundColor(), GetSysColor(COLOR_BTNFACE));
        ASSERT_NE(GetDialogBackgroundBrush(), nullptr);
        LOGBRUSH lb{};
        ASSERT_TRUE(GetDialogBackgroundBrush()->GetLogBrush(&lb));
        EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_BTNFACE));
    }
    EXPECT_EQ(&GetDialogsHost(), before);
}

}  // namespace
