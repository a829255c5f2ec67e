// The line-type editor on a real display: the list shows each line type's
// dashes on screen, and a real click on a row brings its pattern into the
// preview.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <string>

#include "output/dialogs/linetypes.h"
#include "platform/display/display.h"
#include "platform/display/screenpick.h"
#include "tests/platform/display/displaytest.h"
#include "tests/raster/dialogs/sizestest.h"
// (the X headers last: their macros would rename the project's names)
#include "tests/platform/display/xinput.h"

namespace {

class LinetypesOnScreen : public DisplayTest {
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
    // The screen's pixels along a row of the window's client area: '#' for
    // the pattern's blue.
    static std::string ScreenRow(CWnd* w, int y, int from, int to) {
        std::string row;
        for (int x = from; x < to; ++x) {
            CPoint p(x, y);
            w->ClientToScreen(&p);
            COLORREF c = 0;
            if (!MorvalenScreenPixel(p, &c)) return "no screen";
            row += c == RGB(0, 0, 255) ? '#' : '.';
        }
        return row;
    }
    static CLinetype Type(const char* name, std::initializer_list<int> values) {
        CLinetype lt;
        lt.m_strName = name;
        for (int v : values) lt.m_aDashes.Add(v);
        return lt;
    }
};

TEST_F(LinetypesOnScreen, TheListShowsTheDashesAndAClickedRowsPatternIsPreviewed) {
    CQZVdb vdb;
    vdb.m_aLinetypes.RemoveAll();
    vdb.m_aLinetypes.Add(Type("Fine", {10, 5}));
    vdb.m_aLinetypes.Add(Type("Long", {50, 50}));
    CDLinetypes dlg(&vdb);
    std::string fine, longer, before, after;
    int selected = -1;
    DriveModal({[&](CWnd* d) {
        Settle();
        CWnd* list = d->GetDlgItem(CDLinetypes::IDC_LIST);
        const int h = CMyListBox::kItemHeight;
        fine = ScreenRow(list, h / 2, 5, 65);
        longer = ScreenRow(list, h + h / 2, 5, 85);
        CPoint from, to;
        dlg.GetPreviewLine(from, to);
        before = ScreenRow(&dlg.m_preview, from.y, from.x, from.x + 80);
        CPoint row(list->GetSafeHwnd() ? 20 : 0, h + h / 2);
        list->ClientToScreen(&row);
        xinput::Click(row.x, row.y);
        Settle();
        selected = static_cast<CListBox*>(list)->GetCurSel();
        after = ScreenRow(&dlg.m_preview, from.y, from.x, from.x + 80);
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // 10, 5 tenths of a millimetre: 4 pixels of dash, 2 of gap.
    std::string fineWant, longWant;
    for (int i = 0; i < 60; ++i) fineWant += i % 6 < 4 ? '#' : '.';
    for (int i = 0; i < 80; ++i) longWant += i % 40 < 20 ? '#' : '.';
    EXPECT_EQ(fine, fineWant);
    EXPECT_EQ(longer, longWant);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(before.substr(0, 12), fineWant.substr(0, 12));
    EXPECT_EQ(after, longWant) << "the clicked row's 50, 50: dashes of 20 pixels";
}

}  // namespace
