// Object dialogs on a real display, driven with real input: the line-type
// editor's list shows each line type's dashes and a clicked row's pattern
// comes into the preview; the layout attribute grid takes a typed value.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <memory>
#include <string>

#include "output/dialogs/layoutattribs.h"
#include "output/dialogs/linetypes.h"
#include "platform/display/display.h"
#include "platform/display/screenpick.h"
#include "tests/platform/display/displaytest.h"
#include "tests/raster/dialogs/sizestest.h"
#include "vector/enttext.h"
#include "vector/vdb.h"
// (the X headers last: their macros would rename the project's names)
#include "tests/platform/display/xinput.h"

namespace {

// Uses a real X display: clicks and keys are sent as input events and colours are read back from
// the screen, so these tests also cover the path from the window's own picture to what the user
// sees.
class ObjectDialogsOnScreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        // Steps left over from an earlier test would otherwise run in the first dialog opened
        // here.
        AfxClearModalDrivers();
    }
    void TearDown() override {
        AfxClearModalDrivers();
        MorvalenDisplayPump(50);
    }
    // Input and painting pass through the X server and come back as events, and one event can
    // cause others, so the loop is pumped several times before anything is read.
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
            // A pixel that can't be read gives a text that matches no expected pattern, so the
            // test fails with a clear reason.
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

TEST_F(ObjectDialogsOnScreen, LineTypeListShowsTheDashesAndAClickedRowsPatternIsPreviewed) {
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
        // Reading starts at x = 5, where the list begins its dashes: 60 pixels hold ten periods of
        // 6, and the 80 of the second row two periods of 40.
        fine = ScreenRow(list, h / 2, 5, 65);
        longer = ScreenRow(list, h + h / 2, 5, 85);
        CPoint from, to;
        dlg.GetPreviewLine(from, to);
        before = ScreenRow(&dlg.m_preview, from.y, from.x, from.x + 80);
        // The middle of the second row, turned into screen coordinates, as the click is made at a
        // place on the screen and not sent to the list.
        CPoint row(list->GetSafeHwnd() ? 20 : 0, h + h / 2);
        list->ClientToScreen(&row);
        xinput::Click(row.x, row.y);
        Settle();
        selected = static_cast<CListBox*>(list)->GetCurSel();
        // The same pixels as in "before"; only the selection changed, so the new pattern must come
        // from the click.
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
    // Two periods are enough to tell 10,5 from 50,50, whose first dash alone would fill all 12
    // pixels.
    EXPECT_EQ(before.substr(0, 12), fineWant.substr(0, 12));
    EXPECT_EQ(after, longWant) << "the clicked row's 50, 50: dashes of 20 pixels";
}

TEST_F(ObjectDialogsOnScreen, LayoutAttributeValueTypedIntoTheGridComesBackOnOk) {
    CQZVdb vdb;
    auto text = std::make_unique<CEntityText>(0, 0, "Drawing no.", "Arial", 2500, 400, FALSE, RGB(1, 2, 3), 0);
    // The dialog gets a plain pointer; the entity stays owned by the unique_ptr above, which
    // outlives the dialog's run.
    CDLayoutAttribs dlg;
    dlg.m_pVdb = &vdb;
    dlg.m_texts = {text.get()};
    COLORREF header = CLR_INVALID;
    bool editing = false;
    DriveModal({[&](CWnd* d) {
        Settle();
        CBCGPGridCtrl& grid = dlg.m_grid;
        // A point close to the grid's top left corner, inside its header; its colour shows that
        // the grid was painted at all.
        CPoint head(5, 3);
        grid.ClientToScreen(&head);
        MorvalenScreenPixel(head, &header);
        CPoint cell = grid.GetCellRect(0, 1).CenterPoint();
        grid.ClientToScreen(&cell);
        xinput::Click(cell.x, cell.y);
        Settle();
        // Noted before typing: if the click had not opened the cell, the keys would have nowhere
        // to go, and the check below tells that apart from a lost value.
        editing = grid.IsEditing();
        xinput::Type("A-101");
        Settle();
        // Return ends the edit, so the value is in the grid before OK collects it.
        xinput::Key(XK_Return);
        Settle();
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(header, GetSysColor(COLOR_BTNFACE)) << "the grid paints its header on screen";
    EXPECT_TRUE(editing) << "the click opened the value cell";
    ASSERT_EQ(dlg.m_texts.size(), 1u);
    // After OK the list holds an entity that the caller has to delete, hence the second
    // unique_ptr. It must be another object than the one passed in, which "text" still owns; the
    // same one would be deleted twice.
    std::unique_ptr<CEntityText> filled(dlg.m_texts[0]);
    EXPECT_EQ(filled->GetText(), "A-101");
}

}  // namespace
