// The colour separation dialog as a real window on a small fixture raster:
// the screenshot of its strip, read back from the X server, shows each
// colour's bar, the group headers and a black delimiter between the groups.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The project's headers first: X11 defines names (GrayScale) as macros.
#include "platform/mfc/win/winhooks.h"
#include "raster/dialogs/colourdlg.h"
#include "tests/raster/dialogs/colourtest.h"
#include "platform/display/display.h"

#include <wx/wx.h>
#undef _T

#include "tests/platform/display/screenshot.h"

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

}  // namespace
