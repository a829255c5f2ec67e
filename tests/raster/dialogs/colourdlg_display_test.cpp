// The colour separation dialog as a real window on a small fixture raster:
// the screenshot of its strip, read back from the X server, shows each
// colour's bar, the group headers and a black delimiter between the groups;
// a real click on a window of another program picks that window's colour.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The project's headers first: X11 defines names (GrayScale) as macros.
#include "platform/display/display.h"
#include "platform/display/screenpick.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/dialogs/colourdlg.h"
#include "raster/dialogs/rasteropshost.h"
#include "tests/raster/dialogs/colourtest.h"

#include <wx/wx.h>
#undef _T

#include "tests/platform/display/screenshot.h"
// (the X headers last: their macros would rename the project's names)
#include "tests/platform/display/foreignwindow.h"
#include "tests/platform/display/xinput.h"

using namespace colourtest;

namespace {

using screenshot::Grab;
using screenshot::Shot;

uint32_t Rgb(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

class ColourDialogDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { started = MorvalenDisplayStart(0, nullptr); }
    static void TearDownTestSuite() { MorvalenDisplayStop(); }
    void SetUp() override { ASSERT_TRUE(started) << "no display: run under xvfb-run"; }
    static bool started;
};
bool ColourDialogDisplay::started = false;

TEST_F(ColourDialogDisplay, StripShowsBarsHeadersAndTheDelimiter) {
    RegisterColourResources();
    TestDoc doc;
    // Red, yellow, green, blue with 10, 50, 5, 40 pixels.
    std::unique_ptr<CTRaster> raster(MakeRaster({Hue(0), Hue(40), Hue(80), Hue(160)}, {10, 50, 5, 40}, 7));
    doc.raster = raster.get();
    CColorDlg dlg(&doc);
    int steps = 0;
    struct Expect {
        int x, y;
        uint32_t colour;
        const char* what;
    };
    std::vector<Expect> expected;
    Shot shot;
    bool grabbed = false, onScreen = false;
    AfxPushModalDriver([&](CWnd*) {
        if (steps++ == 0) {
            // Two groups: {red, yellow, green} and {blue}.
            AfxUserSetText(dlg.GetDlgItem(IDC_COLOR_GROUPS_TEXT), "2");
            AfxAdvanceTimerClock(100);
            AfxPumpAll();
            MorvalenDisplayPump(1200);
            wxWindow* strip = MorvalenDisplayWindow(dlg.GetDlgItem(IDC_COLOR_STRIP)->m_hWnd);
            if (!strip) return false;
            onScreen = strip->IsShownOnScreen();
            const wxPoint origin = strip->GetScreenPosition();
            grabbed = Grab(wxRect(origin, strip->GetClientSize()), &shot);
            // Strip coordinates to screen: the strip area is the control inset by 1.
            auto at = [&](int sx, int sy) { return wxPoint(origin.x + 1 + sx - dlg.GetScrollPos(), origin.y + 1 + sy); };
            CColorGroups& g = dlg.Groups();
            for (int k = 0; k < g.GetColorCount(); ++k) {
                const CRect c = dlg.CellRects()[static_cast<size_t>(k)];
                const wxPoint p = at(c.CenterPoint().x, c.bottom - 3);
                expected.push_back({p.x, p.y, Rgb(g.GetRankColor(k)), "bar"});
            }
            for (const CRect& d : dlg.DelimiterRects()) {
                const wxPoint p = at(d.left + 3, d.CenterPoint().y);
                expected.push_back({p.x, p.y, 0x000000, "delimiter"});
                const wxPoint q = at(d.left + 3, 8);
                expected.push_back({q.x, q.y, 0x000000, "delimiter through the headers"});
            }
            for (int grp = 0; grp < g.GetGroupCount(); ++grp) {
                const CRect c = dlg.CellRects()[static_cast<size_t>(g.GetFirstRank(grp))];
                const wxPoint p = at(c.CenterPoint().x, 8);
                expected.push_back({p.x, p.y, Rgb(g.GetGroupColor(grp)), "group header"});
            }
            return true;
        }
        AfxUserClick(dlg.GetDlgItem(IDCANCEL));
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    MorvalenDisplayPump(200);
    ASSERT_TRUE(onScreen);
    ASSERT_TRUE(grabbed);
    ASSERT_EQ(expected.size(), 4u + 2u + 2u);
    for (const Expect& e : expected)
        EXPECT_EQ(shot.At(e.x, e.y), e.colour) << e.what << " at " << e.x << "," << e.y << ": " << std::hex << shot.At(e.x, e.y);
}

// The program's screen read and pointer hold for the raster dialogs.
class CScreenDialogsHost : public IRasterDialogsHost {
public:
    BOOL GetScreenColor(POINT screen, COLORREF* colour) override { return MorvalenScreenPixel(screen, colour); }
    void HoldPointer(CWnd* window, BOOL hold) override {
        ++(hold ? holds : releases);
        if (hold)
            failed += !MorvalenHoldPointer(window->m_hWnd);
        else
            MorvalenReleasePointer();
    }
    int holds = 0, releases = 0, failed = 0;
};

TEST_F(ColourDialogDisplay, AClickOnAnotherProgramsWindowPicksItsColour) {
    ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
    RegisterColourResources();
    CScreenDialogsHost host;
    IRasterDialogsHost* before = SetRasterDialogsHost(&host);
    TestDoc doc;
    const COLORREF blue = Hue(160);
    std::unique_ptr<CTRaster> raster(MakeRaster({Hue(0), Hue(40), Hue(80), blue}, {10, 50, 5, 40}, 7));
    doc.raster = raster.get();
    // The colour of the other window as the screen shows it.
    CForeignWindow other(1000, 600, 120, 120, Rgb(blue));
    ASSERT_TRUE(other.Shown());
    CColorDlg dlg(&doc);
    int picked = -2, expected = -3;
    bool heldWhileOutside = false;
    AfxPushModalDriver([&](CWnd*) {
        MorvalenDisplayPump(600);
        CRect r;
        dlg.GetWindowRect(&r);
        if (r.PtInRect(CPoint(1060, 660))) return false; // covered: nothing to click
        xinput::MoveTo(r.CenterPoint().x, r.CenterPoint().y);
        MorvalenDisplayPump(200);
        xinput::MoveTo(1060, 660);
        MorvalenDisplayPump(300);
        heldWhileOutside = MorvalenPointerHolder() == dlg.m_hWnd;
        xinput::Click(1060, 660);
        MorvalenDisplayPump(300);
        picked = dlg.Groups().m_nPicked;
        expected = dlg.Groups().GetRankOfColor(blue);
        AfxUserClick(dlg.GetDlgItem(IDCANCEL));
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    MorvalenDisplayPump(200);
    SetRasterDialogsHost(before);
    EXPECT_TRUE(heldWhileOutside) << "the pointer was not held outside the dialog; holds " << host.holds
                                  << ", releases " << host.releases << ", failed " << host.failed;
    EXPECT_GE(expected, 0);
    EXPECT_EQ(picked, expected) << "the click outside picked no colour";
    EXPECT_EQ(MorvalenPointerHolder(), nullptr) << "the pointer stayed held after the dialog";
    EXPECT_GE(host.releases, 1);
}

}  // namespace
