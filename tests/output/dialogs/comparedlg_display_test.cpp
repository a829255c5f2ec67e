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

}  // namespace
