// The fill colour dialog on a real display: a real click on a window of
// another client takes its colour into the swatch while the dialog stays
// open; "Fill" closes it.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include "output/dialogs/fillcolor.h"
#include "platform/display/display.h"
#include "raster/craster.h"
#include "tests/platform/display/displaytest.h"
#include "tests/raster/dialogs/sizestest.h"
// (the X headers last: their macros would rename the project's names)
#include "tests/platform/display/xinput.h"
#include "tests/view/screenpicktest.h"

namespace {

class FillColorOnScreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        AfxClearModalDrivers();
    }
    void TearDown() override {
        MorvalenReleasePointer();
        AfxClearModalDrivers();
        MorvalenDisplayPump(50);
    }
    static void Settle() {
        for (int i = 0; i < 6; ++i) MorvalenDisplayPump(50);
    }
    CScreenHost host;
    ScopedViewHost hostScope{&host};
    CRaster raster{300, 3, 20, 20, 0, 0};  // 24 bits: every colour is its own
};

TEST_F(FillColorOnScreen, AClickOnAnotherWindowMakesTheSwatchItsColour) {
    raster.SetPenColor(RGB(0, 0, 0));
    CForeignWindow red(1000, 600, 120, 120, 0xC81E28);  // RGB(200, 30, 40)
    ASSERT_TRUE(red.Shown());
    bool held = false, open = false;
    COLORREF pen = 0, swatch = 0;
    CDFillColor dlg(&raster);
    DriveModal({[&](CWnd* d) {
        Settle();
        CRect r;
        d->GetWindowRect(&r);
        ASSERT_FALSE(r.PtInRect(CPoint(1060, 660))) << "the dialog covers the other window";
        held = MorvalenPointerHolder() == d->m_hWnd;
        xinput::Click(1060, 660);
        Settle();
        pen = raster.GetPenColor();
        open = ::IsWindow(d->m_hWnd) && d->IsWindowVisible();
        CRect sw;
        d->GetDlgItem(CDFillColor::IDC_SWATCH)->GetWindowRect(&sw);
        MorvalenScreenPixel(sw.CenterPoint(), &swatch);
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(held) << "the dialog holds the pointer while it is open";
    EXPECT_EQ(pen, RGB(200, 30, 40));
    EXPECT_TRUE(open);
    EXPECT_EQ(swatch, RGB(200, 30, 40));
    EXPECT_EQ(MorvalenPointerHolder(), nullptr);
}

}  // namespace
