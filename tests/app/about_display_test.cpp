// The About dialog on a real display: its version text and picture on the
// screen, a real right double click on the picture's spot that starts the
// credits, whose green characters are read back from the screen, and OK,
// which closes it after its fade.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

#include "app/aboutdlg.h"
#include "app/matrixctrl.h"
#include "app/programversion.h"
#include "tests/platform/display/dialogtest.h"
#include "tests/platform/display/screenshot.h"

namespace {

// Button 3 pressed and released twice at a screen point.
void RightDoubleClickAt(int x, int y) {
    Display* d = xinput::Connection();
    if (!d) return;
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(d, 3, True, CurrentTime);
        XTestFakeButtonEvent(d, 3, False, CurrentTime);
    }
    XSync(d, False);
}

class AboutOnScreen : public DialogOnScreen {
protected:
    void SetUp() override {
        DialogOnScreen::SetUp();
        RegisterProgramVersionBlock();
        RegisterAboutBitmaps(MORVALEN_TEST_DATA "/../../res/about");
    }
};

TEST_F(AboutOnScreen, ShowsTheVersionAndTheCreditsRainGreenGlyphs) {
    CAboutDlg dlg;
    bool shown = false;
    size_t greens = 0, whites = 0;
    Run(
            dlg,
            [&](CWnd*) {
                MorvalenDisplayPump(900); // the fade-in is over
                // The version text, as the native label holds it, drawn on the screen.
                CWnd* version = dlg.GetDlgItem(CAboutDlg::IDC_VERSION);
                auto* label = dynamic_cast<wxStaticText*>(MorvalenDisplayWindow(version->m_hWnd));
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->GetLabel().ToStdString(), "7.0  (Build:17317.1)");
                screenshot::Shot text;
                ASSERT_TRUE(screenshot::Grab(ScreenRect(version), &text));
                EXPECT_GT(screenshot::Ink(text), 20u);
                // The picture: the spot's filled hole of bitmap 625.
                const wxRect picture = ScreenRect(&dlg.m_picture);
                ASSERT_EQ(picture.GetSize(), wxSize(500, 180));
                screenshot::Shot before;
                ASSERT_TRUE(screenshot::Grab(picture, &before));
                EXPECT_EQ(before.At(picture.x + 436, picture.y + 89), 0xFAC85Au);
                // A right double click on the spot: the credits take the picture's place.
                RightDoubleClickAt(picture.x + 436, picture.y + 89);
                MorvalenDisplayPump(2500);
                ASSERT_NE(dlg.GetCredits(), nullptr);
                shown = true;
                // The heads fall out of sight now and then: a few looks.
                screenshot::Shot rain;
                for (int look = 0; look < 10 && (greens <= 50 || whites == 0); ++look) {
                    if (look > 0) MorvalenDisplayPump(150);
                    ASSERT_TRUE(screenshot::Grab(picture, &rain));
                    size_t g0 = 0, w0 = 0;
                    for (uint32_t p : rain.px) {
                        const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
                        if (r == 0 && b == 0 && g >= 75) ++g0;
                        if (p == 0xFFFFFFu) ++w0;
                    }
                    greens = std::max(greens, g0);
                    whites = std::max(whites, w0);
                }
                EXPECT_GT(std::count(rain.px.begin(), rain.px.end(), 0u), static_cast<long>(rain.px.size() / 2))
                        << "black ground";
                // Another right double click, on the dialog's bare ground right of
                // the texts: the picture is back.
                const wxRect dialog = ScreenRect(&dlg);
                RightDoubleClickAt(dialog.x + dialog.width - 20, picture.y + picture.height + 20);
                MorvalenDisplayPump(500);
                EXPECT_EQ(dlg.GetCredits(), nullptr);
                screenshot::Shot after;
                ASSERT_TRUE(screenshot::Grab(picture, &after));
                EXPECT_EQ(after.At(picture.x + 436, picture.y + 89), 0xFAC85Au);
            },
            [&](CWnd*) { ClickOn(dlg.GetDlgItem(IDOK)); });
    EXPECT_TRUE(shown);
    EXPECT_GT(greens, 50u);
    EXPECT_GT(whites, 0u);
}

} // namespace
