// The watermark editor on a real display: the page picture shows the grey
// text and its grips, and a real drag of the move grip moves both.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <X11/extensions/XTest.h>

#include <functional>
#include <memory>

#include "output/dialogs/watermarkdlg.h"
#include "platform/display/display.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/platform/display/dialogtest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"
#include "tests/platform/winapi/scoped_config_home.h"
#include "vector/tgraph.h"

namespace {

using screenshot::Grab;
using screenshot::Shot;

// Where the grey text and the black grip ink lie in a shot of the picture.
struct Ink {
    long grey = 0, black = 0;
    // Sums of the coordinates while Measure scans, then divided by the counts to give the centre
    // of each colour.
    double greyX = 0, greyY = 0, blackX = 0, blackY = 0;
};
// Finds the centre of each ink as the mean position of its pixels: grey ones at (10, 4) and (20,
// 4) give greyX 15 and greyY 4. A shift of the whole figure moves this mean by the same number of
// pixels.
Ink Measure(const Shot& s) {
    Ink k;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const uint32_t p = s.px[static_cast<size_t>(y) * s.w + x];
            // Only exact matches count, so the blended pixels at the edges of smoothed letters
            // belong to neither ink.
            if (p == 0xE6E6E6u) {
                ++k.grey;
                k.greyX += x;
                k.greyY += y;
            } else if (p == 0) {
                ++k.black;
                k.blackX += x;
                k.blackY += y;
            }
        }
    // A colour that does not occur keeps its centre at 0 instead of dividing by zero.
    if (k.grey) k.greyX /= k.grey, k.greyY /= k.grey;
    if (k.black) k.blackX /= k.black, k.blackY /= k.black;
    return k;
}

using WaterMarkOnScreen = DialogOnScreen;

void Drag(wxPoint from, wxPoint to) { DragOnScreen(from.x, from.y, to.x, to.y, 6, 60); }

TEST_F(WaterMarkOnScreen, ThePictureShowsGreyTextAndGripsThatARealDragMoves) {
    CString text = "<WaterMarks><WaterMark id=\"{1}\" text=\"Internal use only\" font=\"DejaVu Sans\" "
                   "ul=\"100,400\" ur=\"700,400\" ll=\"100,600\"/></WaterMarks>";
    CDWaterMark dlg(&text);
    Ink before, after;
    CPoint gripClient;
    double movedX = 0;
    AfxPushModalDriver([&](CWnd* d) {
        MorvalenDisplayPump(700);
        // Parks the pointer near the screen's corner before each shot, away from the grip.
        xinput::MoveTo(5, 5);
        MorvalenDisplayPump(200);
        wxWindow* pic = MorvalenDisplayWindow(dlg.GetPicture()->m_hWnd);
        EXPECT_NE(pic, nullptr);
        // ASSERT_NE needs a function returning void, so this lambda checks and returns by hand.
        if (!pic) return false;
        const wxPoint origin = pic->GetScreenPosition();
        const wxRect area(origin, pic->GetSize());
        Shot s;
        EXPECT_TRUE(Grab(area, &s));
        before = Measure(s);
        const double ulBefore = dlg.GetCurrent()->m_ul[0];
        // The grip is converted from world units to client pixels; the picture's origin on the
        // screen is added next, since the pointer moves in screen coordinates.
        gripClient = dlg.m_pPreviewGraph->WorldToDevice(dlg.MoveHandle());
        const wxPoint grip(origin.x + gripClient.x, origin.y + gripClient.y);
        // Different distances in x and y, so that exchanged axes would show.
        Drag(grip, grip + wxPoint(40, 20));
        movedX = dlg.GetCurrent()->m_ul[0] - ulBefore;
        xinput::MoveTo(5, 5);
        MorvalenDisplayPump(300);
        EXPECT_TRUE(Grab(area, &s));
        after = Measure(s);
        static_cast<CDialog*>(d)->EndDialog(IDCANCEL);
        return false;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_GT(before.grey, 300);
    EXPECT_GT(before.black, 20);  // the grips and the line between them
    EXPECT_GT(movedX, 0.05);
    // The same text drawn at another place may differ in some pixels, so a fifth either way is
    // allowed.
    EXPECT_NEAR(after.grey, before.grey, before.grey / 5);
    EXPECT_NEAR(after.greyX - before.greyX, 40, 6);
    EXPECT_NEAR(after.greyY - before.greyY, 20, 6);
    // The grips have to travel as far as the text, within 6 pixels.
    EXPECT_NEAR(after.blackX - before.blackX, 40, 6);
    EXPECT_NEAR(after.blackY - before.blackY, 20, 6);
}

}  // namespace
