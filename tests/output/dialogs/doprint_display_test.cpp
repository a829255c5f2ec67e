// The print dialog on a real display: the printer line and the orientation
// icon read back from the screen, and a real click on "To Raster" that hides
// the icon and shows the raster file instead.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "afxprint.h"
#include "output/dialogs/doprint.h"
#include "platform/display/display.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"
#include "tests/platform/winapi/scoped_config_home.h"

namespace {

using screenshot::Grab;
using screenshot::Shot;
using D = CDoPrint;

// GoogleTest calls an environment's TearDown once, after the last test, so the display stays up
// between tests and is stopped a single time.
class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
// The initializer registers the environment before main runs its tests. GoogleTest takes ownership
// of the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

// Fixed answers are enough here: the raster file name expected below, /x/new_plan.tif, is made
// from the path /x/plan.tif.
class CViewDouble : public IPrintTarget {
public:
    int GetDocumentKind() override { return 1; }
    CString GetDocumentPath() override { return "/x/plan.tif"; }
    CRect GetPrintArea(int, BOOL) override { return CRect(0, 0, 5000000, 3000000); }
};

// The black pixels' bounding box in a shot (empty without any).
CRect BlackBox(const Shot& s) {
    CRect box;
    bool any = false;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (s.px[static_cast<size_t>(y) * s.w + x] == 0) {
                // The first black pixel sets the box outright; growing it from the empty rectangle
                // would pin left and top to 0. Right and bottom are exclusive: black pixels at (3,
                // 4) and (7, 5) give (3, 4, 8, 6), 5 wide and 2 high.
                if (!any) box.SetRect(x, y, x + 1, y + 1);
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
                any = true;
            }
    return box;
}

class PrintDialogOnScreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        // No scheduler answers at this path, so the application's printer is the PDF file printer
        // whose line the test expects. The variable is set before the printer is reset, so that a
        // later lookup already sees it.
        setenv("CUPS_SERVER", "/nonexistent/morvalen-test.sock", 1);
        config = std::make_unique<ScopedConfigHome>();
        app = std::make_unique<CWinApp>("Morvalen 7");
        AfxClearModalDrivers();
        AfxResetAppPrinter();
    }
    // The application goes before the configuration home it was created under. This also runs when
    // SetUp stopped at its assertion; resetting the empty pointers then does nothing.
    void TearDown() override {
        AfxClearModalDrivers();
        AfxResetAppPrinter();
        app.reset();
        config.reset();
        unsetenv("CUPS_SERVER");
    }
    static wxWindow* Native(CWnd* w) { return MorvalenDisplayWindow(w->m_hWnd); }
    // A null window gives false and leaves the shot as it was, so callers use the shot only on
    // true. The grab covers the window's rectangle on the screen.
    static bool Shoot(wxWindow* w, Shot* s) { return w && Grab(wxRect(w->GetScreenPosition(), w->GetSize()), s); }
    std::unique_ptr<ScopedConfigHome> config;
    std::unique_ptr<CWinApp> app;
    CViewDouble view;
};

TEST_F(PrintDialogOnScreen, ThePrinterLineAndOrientationIconShowAndToRasterReplacesThem) {
    for (int orientation : {1, 2}) {
        PRINTERDEVICE printer = AfxGetAppPrinter();
        printer.orientation = orientation;
        // The orientation belongs to the application's printer, not to the dialog, so it has to be
        // stored before the dialog opens and picks its icon.
        AfxSetAppPrinter(printer);
        CDoPrint dlg(TRUE, &view);
        CRect icon, iconAfter;
        size_t lineInk = 0, lineInkAfter = 0;
        wxString line, lineAfter;
        AfxPushModalDriver([&](CWnd* d) {
            MorvalenDisplayPump(700);
            // Moving the pointer near the screen's corner keeps hover drawing on the controls out
            // of the grabs.
            xinput::MoveTo(5, 5);
            MorvalenDisplayPump(200);
            Shot s;
            wxWindow* shown = Native(d->GetDlgItem(orientation == 1 ? D::IDC_PORTRAIT : D::IDC_LANDSCAPE));
            EXPECT_TRUE(shown && shown->IsShownOnScreen());
            if (Shoot(shown, &s)) icon = BlackBox(s);
            wxWindow* label = Native(d->GetDlgItem(D::IDC_PRINTER_LINE));
            if (Shoot(label, &s)) lineInk = screenshot::Ink(s);
            if (label) line = label->GetLabel();
            // A real click on "To Raster".
            wxWindow* radio = Native(d->GetDlgItem(D::IDC_TO_RASTER));
            if (radio) {
                // Six pixels in from the left edge at half height is on the radio's button rather
                // than its text.
                const wxPoint at = radio->GetScreenPosition() + wxPoint(6, radio->GetSize().y / 2);
                xinput::Click(at.x, at.y);
                MorvalenDisplayPump(400);
            }
            xinput::MoveTo(5, 5);
            MorvalenDisplayPump(300);
            // A null window would pass this check, but it has already failed the one made before
            // the click.
            EXPECT_FALSE(shown && shown->IsShownOnScreen());
            if (label) lineAfter = label->GetLabel();
            if (Shoot(label, &s)) lineInkAfter = screenshot::Ink(s);
            static_cast<CDialog*>(d)->EndDialog(IDCANCEL);
            return false;
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(line, "Print to PDF file on FILE:") << orientation;
        EXPECT_GT(lineInk, 20u);
        EXPECT_EQ(lineAfter, "/x/new_plan.tif");
        EXPECT_GT(lineInkAfter, 20u);
        EXPECT_EQ(dlg.m_settings.m_strRasterName, "/x/new_plan.tif");
        ASSERT_FALSE(icon.IsRectEmpty()) << orientation;
        // The icon is a sheet drawn in black, so its bounding box tells the orientation: taller
        // than wide for 1, wider than tall for 2.
        if (orientation == 1) EXPECT_GT(icon.Height(), icon.Width());
        else EXPECT_GT(icon.Width(), icon.Height());
    }
}

}  // namespace
