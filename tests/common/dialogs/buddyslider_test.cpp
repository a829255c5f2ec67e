// The slider whose value label follows the thumb.
#include "common/dialogs/buddyslider.h"
#include "platform/winapi/userlocale.h"
#include "tests/common/dialogs/dialogstest.h"

#include "afxdlgs.h"

namespace {

// In the template each static stands directly before its slider, and that neighbour is what a
// slider takes as its label, so the order of the items matters and not just the ids.
constexpr int IDC_BUDDY = 201, IDC_SLIDER = 202, IDC_MARKED_BUDDY = 203, IDC_MARKED = 204, IDC_VBUDDY = 205,
              IDC_VSLIDER = 206;

AFX_DLGTEMPLATE Template() {
    AFX_DLGTEMPLATE t;
    t.id = 31101;
    t.size = CSize(200, 140);
    t.items = {AfxDlgItem(IDC_BUDDY, AfxCtl::Static, " %", 10, 10, 30, 8, WS_GROUP),
               AfxDlgItem(IDC_SLIDER, AfxCtl::Slider, "", 10, 24, 160, 16, WS_TABSTOP),
               AfxDlgItem(IDC_MARKED_BUDDY, AfxCtl::Static, "design", 10, 50, 30, 8, WS_GROUP),
               AfxDlgItem(IDC_MARKED, AfxCtl::Slider, "", 10, 64, 160, 16, WS_TABSTOP),
               AfxDlgItem(IDC_VBUDDY, AfxCtl::Static, "v", 120, 90, 30, 8, WS_GROUP),
               AfxDlgItem(IDC_VSLIDER, AfxCtl::Slider, "", 150, 84, 16, 50, TBS_VERT)};
    // Index 3 is the slider IDC_MARKED. The transparent style is the mark for a slider without a
    // label; the index has to follow if items are added or moved.
    t.items[3].exStyle = WS_EX_TRANSPARENT;
    return t;
}

class BuddySlider : public DialogsTest {
protected:
    // The template must be registered before Create can find it under its id, and the sliders can
    // be attached only once the dialog has made its controls.
    void SetUp() override {
        DialogsTest::SetUp();
        AfxGetResources().AddDialog(Template());
        ASSERT_TRUE(dlg.Create(31101u));
        slider.SubclassDlgItem(IDC_SLIDER, &dlg);
        marked.SubclassDlgItem(IDC_MARKED, &dlg);
        vertical.SubclassDlgItem(IDC_VSLIDER, &dlg);
    }
    // The dialog goes before the base class's TearDown, which reports every top-level window still
    // open as a failure.
    void TearDown() override {
        dlg.DestroyWindow();
        DialogsTest::TearDown();
    }
    // Paints whatever is due, as the message loop does.
    static void Paint(CWnd& w) {
        w.Invalidate();
        AfxPumpAll();
    }
    // Converts to the parent's client coordinates, so that the rectangles of a slider and its
    // label can be compared directly.
    static CRect RectIn(CWnd& parent, CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        parent.ScreenToClient(&r);
        return r;
    }
    CDialog dlg;
    CBuddySlider slider, marked, vertical;
};

TEST_F(BuddySlider, ShowsTheRealValueOfThePositionWithItsDecimals) {
    slider.Init(0.0, 5.0, 1, FALSE, "");
    // Positions 0 to 50 stand for 0.0 to 5.0, so a step is 0.1 and position 20 reads 2.0.
    slider.SetSliderRange(0, 50, 1);
    EXPECT_EQ(slider.GetPageSize(), 8);   // a sixth of the range
    slider.SetPos(20);
    EXPECT_FALSE(slider.GetBuddy()->GetStyle() & WS_VISIBLE);   // hidden until painted
    Paint(slider);
    EXPECT_EQ(slider.GetText(), "2.0");
    EXPECT_TRUE(slider.GetBuddy()->GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(slider.GetBuddy()->GetStyle() & SS_CENTER);

    slider.Init(0.0, 5.0, 1, TRUE, "");   // length mode, program unit millimetres
    Paint(slider);
    EXPECT_EQ(slider.GetText(), "2.0 mm");
    UnitHost inch("inch");
    ScopedDialogsHost host(&inch);
    Paint(slider);
    // 2.0 mm divided by 25.4 is 0.0787, shown as 0.079. There was no new Init after the host
    // changed, so the unit is asked for at painting.
    EXPECT_EQ(slider.GetText(), "0.079\"");
}

TEST_F(BuddySlider, TextWithMoveSetsThePositionAndUnitsComeFromTheBuddy) {
    slider.Init(0.0, 5.0, 1, FALSE, "Use.Predefined.Unit");
    slider.SetSliderRange(0, 50, 1);
    slider.SetText("3.5", TRUE);
    // 3.5 of 5.0 is 35 of 50 positions.
    EXPECT_EQ(slider.GetPos(), 35);
    Paint(slider);
    EXPECT_EQ(slider.GetText(), "3.5 %");   // the buddy's design text " %" is the unit
    slider.SetText("2.24 mm", TRUE);
    // 2.24 gives 22.4, with the 0.5 added 22.9, and so 22.
    EXPECT_EQ(slider.GetPos(), 22);         // rounded by adding 0.5 and truncating
    slider.SetText("no number", TRUE);
    EXPECT_EQ(slider.GetPos(), 0);
    slider.SetText("1e300", TRUE);   // far beyond the range: the end, not an overflow
    EXPECT_EQ(slider.GetPos(), 50);
    slider.SetText("-1e300", TRUE);
    EXPECT_EQ(slider.GetPos(), 0);
    // With FALSE just the label changes; the position stays at 0, and the text stands because no
    // painting follows.
    slider.SetText("4.0", FALSE);
    EXPECT_EQ(slider.GetPos(), 0);
    EXPECT_EQ(slider.GetText(), "4.0");
}

TEST_F(BuddySlider, SetValueMovesByTheValueInEveryUnitAndFormat) {
    // The label of a length in inches, or with ',' decimals, is no text to read the value back from.
    const MorvalenNumberSeparators german{",", "."};
    ScopedLocaleOverride locale(&german);
    UnitHost inch("inch");
    ScopedDialogsHost host(&inch);
    slider.Init(0.0, 5.0, 1, TRUE, "");
    slider.SetSliderRange(0, 50, 1);
    slider.SetValue(2.54);
    // 2.54 gives 25.4, plus 0.5 is 25.9, truncated to 25.
    EXPECT_EQ(slider.GetPos(), 25);
    // The label shows the value as given, 2.54 / 25.4 = 0.100, not that of the position reached,
    // which would be 0.098. GetValue does go by the position, hence 2.5.
    EXPECT_EQ(slider.GetText(), "0,100\"");
    EXPECT_DOUBLE_EQ(slider.GetValue(), 2.5);
}

// The owner callback gets back the pointer passed to SetOwner, here the test's counter, which must
// live as long as the slider may paint.
void CountPaint(void* arg) { ++*static_cast<int*>(arg); }

TEST_F(BuddySlider, AMarkedSliderHasNoLabelNeverMovesOnTextAndStillCallsItsOwner) {
    int paints = 0;
    marked.SetOwner(&CountPaint, &paints);
    marked.Init(0.0, 5.0, 1, FALSE, "");
    marked.SetSliderRange(0, 50, 1);
    marked.SetPos(10);
    marked.SetText("3.5", TRUE);
    // Even with TRUE the text is ignored; 3.5 would otherwise have moved the slider to 35.
    EXPECT_EQ(marked.GetPos(), 10);
    EXPECT_EQ(marked.GetBuddy(), nullptr);
    Paint(marked);
    Paint(marked);
    EXPECT_EQ(paints, 2);
    CString design;
    dlg.GetDlgItemText(IDC_MARKED_BUDDY, design);
    EXPECT_EQ(design, "design");   // the static before it is left alone
    EXPECT_TRUE(dlg.GetDlgItem(IDC_MARKED_BUDDY)->GetStyle() & WS_VISIBLE);
}

TEST_F(BuddySlider, ThePaintingInitialisesItselfAndTheOwnerRunsAfterEachPainting) {
    int paints = 0;
    slider.SetOwner(&CountPaint, &paints);
    slider.SetPos(40);   // no Init, no range: 0 .. 100 both ways
    Paint(slider);
    EXPECT_EQ(slider.GetText(), "40");
    // The first painting also does the setup, so this is just a lower bound. After it each
    // painting must call the owner exactly once.
    EXPECT_GE(paints, 1);
    const int before = paints;
    Paint(slider);
    EXPECT_EQ(paints, before + 1);
}

TEST_F(BuddySlider, TheLabelsCentreIsAtTheThumb) {
    slider.Init(0.0, 5.0, 1, FALSE, "");
    slider.SetSliderRange(0, 50, 1);
    const CRect track = RectIn(dlg, &slider);
    for (int pos : {0, 13, 50}) {
        slider.SetPos(pos);
        Paint(slider);
        const CRect label = RectIn(dlg, slider.GetBuddy());
        // The centre of the thumb travels from 10 pixels inside one end to 10 inside the other. On
        // a track 320 wide, position 13 of 50 lies at 10 + 300 * 0.26 = 88 from the left.
        const double thumb = track.left + 10 + (track.Width() - 20) * pos / 50.0;
        EXPECT_NEAR((label.left + label.right) / 2.0, thumb, 1.0) << pos;
        EXPECT_EQ(label.bottom, track.top) << pos;
        EXPECT_GT(label.Width(), 0);
    }
    // A vertical slider moves its label up and down beside it.
    vertical.Init(0.0, 1.0, 2, FALSE, "");
    vertical.SetSliderRange(0, 10, 1);
    const CRect column = RectIn(dlg, &vertical);
    // Taken before the slider moves, since the label may shift up and down but not sideways.
    const int left = RectIn(dlg, vertical.GetBuddy()).left;
    vertical.SetPos(5);
    Paint(vertical);
    const CRect label = RectIn(dlg, vertical.GetBuddy());
    EXPECT_EQ(label.left, left);
    // Position 5 of 10 is the middle, which allows for the same 10 pixels at both ends; the label
    // reads 0.50 because Init asked for two decimals.
    EXPECT_NEAR((label.top + label.bottom) / 2.0, column.top + 10 + (column.Height() - 20) * 0.5, 1.0);
    EXPECT_EQ(vertical.GetText(), "0.50");
}

}  // namespace
