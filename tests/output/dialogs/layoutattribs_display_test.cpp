// The layout attribute dialog on a real display: the grid shows the
// descriptions, a real click opens the value cell, typed keys and Enter keep
// the value, and OK hands it back.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <memory>

#include "output/dialogs/layoutattribs.h"
#include "platform/display/display.h"
#include "platform/display/screenpick.h"
#include "tests/platform/display/displaytest.h"
#include "tests/raster/dialogs/sizestest.h"
#include "vector/enttext.h"
#include "vector/vdb.h"
// (the X headers last: their macros would rename the project's names)
#include "tests/platform/display/xinput.h"

namespace {

class LayoutAttribsOnScreen : public DisplayTest {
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
};

TEST_F(LayoutAttribsOnScreen, AValueTypedIntoTheGridComesBackOnOk) {
    CQZVdb vdb;
    auto text = std::make_unique<CEntityText>(0, 0, "Drawing no.", "Arial", 2500, 400, FALSE, RGB(1, 2, 3), 0);
    CDLayoutAttribs dlg;
    dlg.m_pVdb = &vdb;
    dlg.m_texts = {text.get()};
    COLORREF header = CLR_INVALID;
    bool editing = false;
    DriveModal({[&](CWnd* d) {
        Settle();
        CBCGPGridCtrl& grid = dlg.m_grid;
        CPoint head(5, 3);
        grid.ClientToScreen(&head);
        MorvalenScreenPixel(head, &header);
        CPoint cell = grid.GetCellRect(0, 1).CenterPoint();
        grid.ClientToScreen(&cell);
        xinput::Click(cell.x, cell.y);
        Settle();
        editing = grid.IsEditing();
        xinput::Type("A-101");
        Settle();
        xinput::Key(XK_Return);
        Settle();
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(header, GetSysColor(COLOR_BTNFACE)) << "the grid paints its header on screen";
    EXPECT_TRUE(editing) << "the click opened the value cell";
    ASSERT_EQ(dlg.m_texts.size(), 1u);
    std::unique_ptr<CEntityText> filled(dlg.m_texts[0]);
    EXPECT_EQ(filled->GetText(), "A-101");
}

}  // namespace
