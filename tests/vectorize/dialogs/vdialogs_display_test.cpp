// The vectorisation dialogs as real windows, driven with real input (the X
// server's test extension) and checked on the screen read back: the trace
// settings sheet with its page pane, and the start dialog's colour list and
// its preview of the selected colour alone.
#include <gtest/gtest.h>

#include <wx/listctrl.h>
#include <wx/wx.h>
#undef _T

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/display/display.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"
#include "tests/platform/winapi/scoped_config_home.h"
#include "vectorize/dialogs/startvec.h"
#include "vectorize/dialogs/vsettingsdlg.h"
#include "vectorize/tracesettings.h"

namespace {

using screenshot::Grab;
using screenshot::Shot;

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

class VDialogsOnScreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        config = std::make_unique<ScopedConfigHome>();
        app = std::make_unique<CWinApp>("Morvalen 7");
        app->SetRegistryKey("Qentara");
        AfxClearModalDrivers();
        RegisterVectorizeBitmaps(MORVALEN_TEST_DATA "/../../res/vectorize");
    }
    void TearDown() override {
        AfxClearModalDrivers();
        app.reset();
        config.reset();
    }
    // Runs a modal window; the step gets it once it is on the screen; then end() closes it.
    template <class W>
    void Run(W& w, const std::function<void(CWnd*)>& step, const std::function<void(CWnd*)>& end) {
        AfxPushModalDriver([&](CWnd* d) {
            MorvalenDisplayPump(700);
            step(d);
            MorvalenDisplayPump(200);
            if (d->m_hWnd) end(d);
            return false;
        });
        w.DoModal();
    }
    static wxRect ScreenRect(CWnd* w) {
        wxWindow* n = MorvalenDisplayWindow(w->m_hWnd);
        return n ? wxRect(n->GetScreenPosition(), n->GetSize()) : wxRect();
    }
    std::unique_ptr<ScopedConfigHome> config;
    std::unique_ptr<CWinApp> app;
};

bool Reddish(uint32_t p) { return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40; }
bool Bluish(uint32_t p) { return ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) > 0xC0; }
size_t CountIf(const Shot& s, bool (*f)(uint32_t)) { return static_cast<size_t>(std::count_if(s.px.begin(), s.px.end(), f)); }

TEST_F(VDialogsOnScreen, TheSheetShowsItsThreePageNamesAndARealClickAddsARule) {
    CVSettings set;
    set.InitDefaults();
    set.laysep = 1;
    set.RemoveAllLayers();
    CVSettingsDlg sheet;
    *sheet.m_pSettings = set;
    CString names[3];
    size_t darkInPane = 0;
    int rowsAfterClick = -1;
    Run(
        sheet,
        [&](CWnd* d) {
            ASSERT_NE(MorvalenDisplayWindow(d->m_hWnd), nullptr);
            CPropertySheetNavPane* pane = sheet.GetNavigationPane();
            ASSERT_NE(pane, nullptr);
            const wxRect r = ScreenRect(pane);
            ASSERT_GT(r.width, 0);
            Shot s;
            ASSERT_TRUE(Grab(r, &s));
            for (uint32_t p : s.px) darkInPane += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
            for (int i = 0; i < 3; ++i) {
                ASSERT_NE(pane->GetButton(i), nullptr);
                pane->GetButton(i)->GetWindowText(names[i]);
            }
            sheet.SetActivePage(2);
            MorvalenDisplayPump(300);
            const wxRect b = ScreenRect(sheet.m_page3.GetDlgItem(CVSettingsDlg3::IDC_NEW));
            xinput::Click(b.x + b.width / 2, b.y + b.height / 2);
            MorvalenDisplayPump(400);
            rowsAfterClick = sheet.m_page3.m_list.GetItemCount();
        },
        [&](CWnd*) { sheet.PressCancel(); });
    EXPECT_EQ(names[0], "Settings");
    EXPECT_EQ(names[1], "Adjustments");
    EXPECT_EQ(names[2], "Layer separation");
    EXPECT_GT(darkInPane, 20u) << "the pane's page names are drawn";
    EXPECT_EQ(rowsAfterClick, 1);
}

// Pixels of clear colour (the page icons'), not the greys of buttons, pane and text.
bool Coloured(uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b}) > 0x50;
}

TEST_F(VDialogsOnScreen, TheNavigationPaneShowsThePageIconsAndARealClickShowsThePage) {
    CVSettingsDlg sheet;
    wxRect pane, page2, page1Before;
    size_t colouredPerButton[3] = {0, 0, 0};
    int activeAfterClick = -1;
    bool page1Shown = true, page2Shown = false;
    Run(
        sheet,
        [&](CWnd*) {
            CPropertySheetNavPane* nav = sheet.GetNavigationPane();
            ASSERT_NE(nav, nullptr);
            pane = ScreenRect(nav);
            page1Before = ScreenRect(&sheet.m_page1);
            for (int i = 0; i < 3; ++i) {
                ASSERT_NE(nav->GetButton(i), nullptr);
                Shot s;
                ASSERT_TRUE(Grab(ScreenRect(nav->GetButton(i)), &s));
                colouredPerButton[i] = CountIf(s, Coloured);
            }
            const wxRect b = ScreenRect(nav->GetButton(1));
            xinput::Click(b.x + b.width / 2, b.y + b.height - 8);
            MorvalenDisplayPump(400);
            activeAfterClick = sheet.GetActiveIndex();
            wxWindow* n1 = MorvalenDisplayWindow(sheet.m_page1.m_hWnd);
            wxWindow* n2 = MorvalenDisplayWindow(sheet.m_page2.m_hWnd);
            page1Shown = n1 && n1->IsShownOnScreen();
            page2Shown = n2 && n2->IsShownOnScreen();
            page2 = ScreenRect(&sheet.m_page2);
        },
        [&](CWnd*) { sheet.PressCancel(); });
    EXPECT_EQ(pane.width, 100);
    EXPECT_GE(page1Before.x, pane.GetRight()) << "the page is right of the pane";
    for (int i = 0; i < 3; ++i) EXPECT_GT(colouredPerButton[i], 40u) << "button " << i << " shows its icon";
    EXPECT_EQ(activeAfterClick, 1);
    EXPECT_FALSE(page1Shown);
    EXPECT_TRUE(page2Shown);
    EXPECT_EQ(page2.GetTopLeft(), page1Before.GetTopLeft());
}

TEST_F(VDialogsOnScreen, TheStartDialogPreviewsOnlyTheSelectedColour) {
    // 8 bits: white paper, a large red block on the left, a smaller blue one on the right.
    auto r = std::make_unique<CRaster>(300, 2, 300, 200, 0, 0);
    std::vector<RGBQUAD> pal(256, RGBQUAD{255, 255, 255, 0});
    pal[1] = {0, 0, 255, 0};
    pal[2] = {255, 0, 0, 0};
    r->GetPage()->SetPalette(pal.data(), 256);
    for (int y = 0; y < 200; ++y) {
        BYTE* row = r->GetPage()->RowPtr(y);
        std::fill_n(row, 300, 0);
        if (y >= 20 && y < 180) std::fill_n(row + 20, 120, 1);
        if (y >= 60 && y < 140) std::fill_n(row + 200, 60, 2);
    }
    CVSettings set;
    CDStartvec dlg({r.get(), &set, nullptr});
    size_t redFirst = 0, blueFirst = 0, redSecond = 0, blueSecond = 0;
    int items = 0;
    Run(
        dlg,
        [&](CWnd* d) {
            items = dlg.m_list.GetItemCount();
            const wxRect shot = ScreenRect(d->GetDlgItem(CDStartvec::IDC_PREVIEW));
            ASSERT_GT(shot.width, 0);
            d->Invalidate();
            MorvalenDisplayPump(300);
            Shot s;
            ASSERT_TRUE(Grab(shot, &s));
            redFirst = CountIf(s, Reddish);
            blueFirst = CountIf(s, Bluish);
            // A real click on the second item's text.
            wxListCtrl* native = dynamic_cast<wxListCtrl*>(MorvalenDisplayWindow(dlg.m_list.m_hWnd));
            ASSERT_NE(native, nullptr);
            wxRect second;
            ASSERT_TRUE(native->GetItemRect(1, second));
            const wxPoint at = native->ClientToScreen(wxPoint(second.x + 30, second.y + second.height / 2));
            xinput::Click(at.x, at.y);
            MorvalenDisplayPump(500);
            ASSERT_TRUE(Grab(shot, &s));
            redSecond = CountIf(s, Reddish);
            blueSecond = CountIf(s, Bluish);
        },
        [&](CWnd* d) { d->SendMessage(WM_COMMAND, IDCANCEL); });
    EXPECT_EQ(items, 2);
    EXPECT_GT(redFirst, 500u) << "item 1, red, previewed";
    EXPECT_EQ(blueFirst, 0u);
    EXPECT_GT(blueSecond, 200u) << "item 2, blue, previewed after the click";
    EXPECT_EQ(redSecond, 0u);
}

}  // namespace
