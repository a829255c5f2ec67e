// The print preview on a real display: a drawing of three sheets shows
// "1 / 3", real clicks on Next step to the third sheet (read back from the
// screen), and Close leaves the view as it was. The layout tabs are hidden
// while the preview shows.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <cstdlib>
#include <string>

#include "afxprint.h"
#include "platform/gdi/crgn.h"
#include "platform/gdi/printers.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "tests/view/viewtest.h"
#include "vector/vdb.h"
#include "view/printpreview.h"
// (the X headers last: their macros would rename the program's own names)
#include "tests/view/viewonscreen.h"

namespace {

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

using W = CPrintPreviewWnd;

class PreviewOnScreen : public DocViewOnScreen {
protected:
    void SetUp() override {
        DocViewOnScreen::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        setenv("CUPS_SERVER", "/nonexistent/morvalen-test.sock", 1);
        AfxResetAppPrinter();
        PRINTERDEVICE printer;
        ASSERT_TRUE(FindPrinterDevice(kPdfFilePrinter, &printer));
        printer.orientation = 2; // A4 landscape: 287 mm printable
        AfxSetAppPrinter(printer);
        AfxClearModalDrivers();
        // 600 x 150 mm at 50 dpi, its left 200 mm black: at 1:1 three sheets,
        // the first mostly black, the last white.
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(50, 0, 1181, 295, 0, 0);
        doc.m_nKind = 2;
        CRgn left;
        left.CreateRectRgn(0, 0, 394, 295);
        doc.m_pRaster->FillRegion(&left, RGB(0, 0, 0));
        ShowDocument("Preview");
        view->m_print = CPrintSettings();
        view->m_print.m_bFit = 0;
    }
    void TearDown() override {
        AfxClearModalDrivers();
        AfxResetAppPrinter();
        unsetenv("CUPS_SERVER");
        DocViewOnScreen::TearDown();
    }
    static wxWindow* Native(CWnd* w) { return w ? MorvalenDisplayWindow(w->m_hWnd) : nullptr; }
    static void ClickOn(CWnd* dlg, int id) {
        wxWindow* b = Native(dlg->GetDlgItem(id));
        if (!b) return;
        const wxPoint at = b->GetScreenPosition() + wxPoint(b->GetSize().x / 2, b->GetSize().y / 2);
        xinput::Click(at.x, at.y);
        MorvalenDisplayPump(500);
    }
    // The dark pixels of the sheet shown in the preview, from the screen.
    static size_t SheetInk(W* w) {
        wxWindow* native = Native(w->GetDlgItem(W::IDC_SHEET));
        if (!native) return 0;
        const CRect sheet = w->GetSheetRect();
        const wxPoint o = native->GetScreenPosition();
        screenshot::Shot s;
        if (!screenshot::Grab(wxRect(o.x + sheet.left + 2, o.y + sheet.top + 2, sheet.Width() - 4, sheet.Height() - 4),
                              &s))
            return 0;
        size_t dark = 0;
        for (uint32_t p : s.px)
            if ((p & 0xFF) < 64 && ((p >> 8) & 0xFF) < 64 && ((p >> 16) & 0xFF) < 64) ++dark;
        return dark;
    }
};

TEST_F(PreviewOnScreen, ThreeSheetsShowOneByOneAndCloseLeavesTheView) {
    const CRect visible = view->m_rcVisible;
    MorvalenDisplayPump(300);
    const screenshot::Shot before = Grab();

    std::string firstLabel, lastLabel;
    size_t firstInk = 0, lastInk = 0, sheetPixels = 0;
    bool nextDisabledAtEnd = false, emptyBehind = false, tabsHidden = false;
    CTestTabStrip tabs;
    view->m_pTabStrip = &tabs;
    AfxPushModalDriver([&](CWnd* d) {
        auto* w = dynamic_cast<W*>(d);
        if (!w) return false;
        MorvalenDisplayPump(800);
        xinput::MoveTo(2, 2);
        MorvalenDisplayPump(200);
        emptyBehind = view->m_bEmptyView != 0 && view->m_pPreviewDlg == w;
        tabsHidden = !tabs.shown;
        if (wxWindow* label = Native(w->GetDlgItem(W::IDC_PAGE))) firstLabel = label->GetLabel().ToStdString();
        firstInk = SheetInk(w);
        sheetPixels = static_cast<size_t>(w->GetSheetRect().Width()) * w->GetSheetRect().Height();
        ClickOn(w, W::IDC_NEXT);
        ClickOn(w, W::IDC_NEXT);
        xinput::MoveTo(2, 2);
        MorvalenDisplayPump(300);
        if (wxWindow* label = Native(w->GetDlgItem(W::IDC_PAGE))) lastLabel = label->GetLabel().ToStdString();
        lastInk = SheetInk(w);
        nextDisabledAtEnd = !w->GetDlgItem(W::IDC_NEXT)->IsWindowEnabled();
        ClickOn(w, W::IDC_CLOSE);
        return false;
    });
    view->OnFilePrintPreview();
    EXPECT_EQ(firstLabel, "1 / 3");
    EXPECT_EQ(lastLabel, "3 / 3");
    EXPECT_TRUE(nextDisabledAtEnd);
    EXPECT_TRUE(emptyBehind);
    EXPECT_TRUE(tabsHidden);
    EXPECT_TRUE(tabs.shown);
    view->m_pTabStrip = nullptr;
    // The first sheet is largely the black part, the third white.
    EXPECT_GT(firstInk, sheetPixels / 4) << firstInk << " of " << sheetPixels;
    EXPECT_EQ(lastInk, 0u);

    // Closed: the view shows what it showed before.
    EXPECT_EQ(view->m_pPreviewDlg, nullptr);
    EXPECT_EQ(view->m_rcVisible, visible);
    EXPECT_EQ(view->m_bEmptyView, 0);
    MorvalenDisplayPump(800);
    const screenshot::Shot after = Grab();
    ASSERT_EQ(after.px.size(), before.px.size());
    size_t differ = 0;
    for (size_t i = 0; i < after.px.size(); ++i) differ += after.px[i] != before.px[i];
    EXPECT_LT(differ, after.px.size() / 1000) << differ << " pixels differ";
}

} // namespace
