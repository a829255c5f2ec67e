// The comparison's choice dialog on a real display: the pointer moved over a
// row of the radio list by real input lights that row and its radio, and a
// real click on the revision's original radio swaps the two rows.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include "output/dialogs/comparedlg.h"
#include "platform/display/display.h"
#include "platform/display/screenpick.h"
#include "tests/platform/display/displaytest.h"
#include "tests/raster/dialogs/sizestest.h"
// (the X headers last: their macros would rename the project's names)
#include "tests/platform/display/xinput.h"

namespace {

class CompareDialogOnScreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        AfxClearModalDrivers();
    }
    void TearDown() override {
        AfxClearModalDrivers();
        MorvalenDisplayPump(50);
    }
    static void Settle() {
        for (int i = 0; i < 6; ++i) MorvalenDisplayPump(50);
    }
    static COLORREF ScreenAt(CPoint p) {
        COLORREF c = CLR_INVALID;
        MorvalenScreenPixel(p, &c);
        return c;
    }
    int docs_[3] = {};
};

TEST_F(CompareDialogOnScreen, TheRowUnderThePointerAndItsRadioLightUp) {
    CDCompare dlg;
    dlg.m_entries.clear();
    for (int i = 0; i < 3; ++i) {
        CString path;
        path.Format("/drawings/a/rather/long/folder/name/that/needs/shortening/sheet-%d.dxf", i);
        dlg.m_entries.push_back({reinterpret_cast<CQentXPDoc*>(&docs_[i]), path, FALSE});
    }
    COLORREF before = 0, hotRow = 0, otherRow = 0, afterLeave = 0;
    int hotColumn = -2, original = -1, revision = -1;
    DriveModal({[&](CWnd* d) {
        Settle();
        CDoubleRadioListBox& list = static_cast<CDCompare*>(d)->List();
        CRect r;
        list.GetWindowRect(&r);
        // A point of row 1 right of the text's start, where no glyph is.
        const CPoint rowPoint(r.right - 6, r.top + 16 + 2);
        before = ScreenAt(rowPoint);
        xinput::MoveTo(r.left + 30, r.top + 16 + 8);
        Settle();
        hotRow = ScreenAt(rowPoint);
        otherRow = ScreenAt(CPoint(r.right - 6, r.top + 2));
        // Over the original radio of row 1, then a click there.
        xinput::MoveTo(r.left + 8, r.top + 16 + 8);
        Settle();
        hotColumn = list.GetHotColumn();
        xinput::Click(r.left + 8, r.top + 16 + 8);
        Settle();
        original = list.m_nOriginal;
        revision = list.m_nRevision;
        // Away from the list: the row goes back to white.
        xinput::MoveTo(r.left + 30, r.bottom + 40);
        Settle();
        afterLeave = ScreenAt(rowPoint);
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(before, RGB(255, 255, 255));
    EXPECT_EQ(hotRow, RGB(240, 240, 255));
    EXPECT_EQ(otherRow, RGB(255, 255, 255));
    EXPECT_EQ(hotColumn, 0);
    EXPECT_EQ(original, 1);
    EXPECT_EQ(revision, 0);
    EXPECT_EQ(afterLeave, RGB(255, 255, 255));
}

TEST_F(CompareDialogOnScreen, ManyDrawingsScrollByTheListsBarsArrowAndThumb) {
    CDCompare dlg;
    dlg.m_entries.clear();
    int docs[20] = {};
    for (int i = 0; i < 20; ++i) {
        CString path;
        path.Format("/drawings/sheet-%02d.dxf", i);
        dlg.m_entries.push_back({reinterpret_cast<CQentXPDoc*>(&docs[i]), path, FALSE});
    }
    bool bar = false;
    COLORREF thumbFace = CLR_INVALID, rowBeside = CLR_INVALID;
    int afterArrow = -1, afterDrag = -1, afterTrack = -1, maxTop = 0;
    DriveModal({[&](CWnd* d) {
        Settle();
        CDoubleRadioListBox& list = static_cast<CDCompare*>(d)->List();
        CRect b;
        bar = list.GetScrollBarRect(&b) != FALSE;
        if (!bar) {
            Click(d, IDCANCEL);
            return;
        }
        list.ClientToScreen(&b);
        // The thumb stands at the top of the track, just below the up arrow;
        // the rows end left of the bar.
        xinput::MoveTo(b.left - 120, b.bottom + 80);   // no row lit under the pointer
        Settle();
        thumbFace = ScreenAt(CPoint(b.CenterPoint().x, b.top + b.Width() + 4));
        rowBeside = ScreenAt(CPoint(b.left - 3, b.top + 16 + 2));
        xinput::Click(b.CenterPoint().x, b.bottom - 4);   // the down arrow
        Settle();
        afterArrow = list.GetTopIndex();
        // The thumb (half the track long: half the rows fit, now a step down)
        // dragged to the bottom of the track shows the last rows.
        DragOnScreen(b.CenterPoint().x, b.top + b.Width() + 16, b.CenterPoint().x, b.bottom + 60);
        Settle();
        afterDrag = list.GetTopIndex();
        for (int i = 0; i < 20; ++i) maxTop = std::max(maxTop, (list.SetTopIndex(i), list.GetTopIndex()));
        list.SetTopIndex(afterDrag);
        // A click in the track above the thumb goes back a page.
        xinput::Click(b.CenterPoint().x, b.top + b.Width() + 2);
        Settle();
        afterTrack = list.GetTopIndex();
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_TRUE(bar) << "twenty drawings do not fit: the list has a scroll bar";
    EXPECT_EQ(thumbFace, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(rowBeside, RGB(255, 255, 255));
    EXPECT_EQ(afterArrow, 1);
    EXPECT_GT(maxTop, 1);
    EXPECT_EQ(afterDrag, maxTop);
    EXPECT_GE(afterTrack, 0);
    EXPECT_LT(afterTrack, afterDrag);
}

}  // namespace
