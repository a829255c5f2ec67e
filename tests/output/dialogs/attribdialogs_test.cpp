// The default-attributes dialog gives back its two boxes; the layout
// attribute dialog lists one row per attribute text, takes a value per row
// and on OK hands back copies with the values, attached to the database,
// leaving the texts given as they were; Cancel keeps the array.
#include "output/dialogs/attribdefault.h"
#include "output/dialogs/layoutattribs.h"

#include <memory>

#include "tests/vectorize/dialogs/vdialogstest.h"
#include "vector/enttext.h"
#include "vector/vdb.h"

namespace {

// Plays a user's clicks and typing into two modal dialogs and checks what they hand back. DoModal
// blocks, so each test first queues its steps with DriveModal and then opens the dialog, which
// runs them. The helpers reach the grid and its cells from the window a step receives. Results are
// read from the dialog's public members once DoModal has returned.
class AttributeDialogsTest : public VDialogsTest {
protected:
    static CBCGPGridCtrl* Grid(CWnd* d) { return dynamic_cast<CBCGPGridCtrl*>(d->GetDlgItem(CDLayoutAttribs::IDC_GRID)); }
    static CString Cell(CBCGPGridCtrl* grid, int row, int column) { return grid->GetRow(row)->GetItem(column)->GetValue(); }
    // Types into a cell as the user does: a press on it, the text, then Enter.
    static void TypeInCell(CBCGPGridCtrl* grid, int row, int column, LPCTSTR text) {
        AfxUserMouse(grid, WM_LBUTTONDOWN, grid->GetCellRect(row, column).CenterPoint());
        AfxUserMouse(grid, WM_LBUTTONUP, grid->GetCellRect(row, column).CenterPoint());
        // The click must have opened an edit before anything is typed. A failed ASSERT leaves only
        // this helper, so the calling step goes on.
        ASSERT_NE(grid->GetInPlaceEdit(), nullptr);
        AfxUserSetText(grid->GetInPlaceEdit(), text);
        AfxUserKeyPress(grid->GetInPlaceEdit(), VK_RETURN);
    }
    // The test keeps ownership and the dialog gets raw pointers. Only the text and x vary, so the
    // texts can be told apart by position.
    static std::unique_ptr<CEntityText> Text(const char* text, int x) {
        return std::make_unique<CEntityText>(x, 0, text, "Arial", 2500, 400, FALSE, RGB(1, 2, 3), 0);
    }
};

TEST_F(AttributeDialogsTest, TheDefaultsDialogGivesBackBothBoxes) {
    struct Case {
        bool forAll, reset;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        // A new dialog for each case, so both boxes start clear and one click is enough to tick
        // one.
        CDAttributeDefault dlg;
        EXPECT_FALSE(dlg.m_bForAll);
        EXPECT_FALSE(dlg.m_bReset);
        // The step captures the case by reference, which holds because it runs inside DoModal in
        // the same round of the loop.
        DriveModal({[&](CWnd* d) {
            CString caption;
            d->GetWindowText(caption);
            EXPECT_EQ(caption, "Default attributes for new objects");
            if (c.forAll) Click(d, CDAttributeDefault::IDC_FOR_ALL);
            if (c.reset) Click(d, CDAttributeDefault::IDC_RESET);
            Click(d, IDOK);
        }});
        EXPECT_EQ(dlg.DoModal(), IDOK);
        // BOOL is an integer, so it is turned into a bool before the comparison.
        EXPECT_EQ(dlg.m_bForAll != FALSE, c.forAll);
        EXPECT_EQ(dlg.m_bReset != FALSE, c.reset);
    }
}

TEST_F(AttributeDialogsTest, TheLayoutAttributesBecomeCopiesWithTheTypedValues) {
    CQZVdb vdb;
    auto drawing = Text("Drawing no.", 100);
    auto scale = Text("Scale", 200);
    CDLayoutAttribs dlg;
    dlg.m_pVdb = &vdb;
    dlg.m_texts = {drawing.get(), scale.get()};
    // Two steps: the first ends with an edit still open, and the second presses OK on top of it.
    DriveModal({[](CWnd* d) {
                    CString caption;
                    d->GetWindowText(caption);
                    EXPECT_EQ(caption, "Layout attribute");
                    CBCGPGridCtrl* grid = Grid(d);
                    ASSERT_NE(grid, nullptr);
                    // The cells below are read by index, so the step stops here if the rows are
                    // missing.
                    ASSERT_EQ(grid->GetRowCount(), 2);
                    EXPECT_EQ(grid->GetColumnName(0), "Description:");
                    EXPECT_EQ(grid->GetColumnName(1), "Value:");
                    EXPECT_EQ(Cell(grid, 0, 0), "Drawing no.");
                    EXPECT_EQ(Cell(grid, 1, 0), "Scale");
                    EXPECT_EQ(Cell(grid, 0, 1), "");
                    // 30 % of the grid for the descriptions, the rest for the values.
                    CRect client;
                    grid->GetClientRect(&client);
                    // Integer division rounds the first column down and the second takes the
                    // remainder, so no gap is left: a client width of 333 gives 99 and 234.
                    EXPECT_EQ(grid->GetColumnWidth(0), client.Width() * 30 / 100);
                    EXPECT_EQ(grid->GetColumnWidth(0) + grid->GetColumnWidth(1), client.Width());
                    // The descriptions are not edited; the values are, cell by cell.
                    AfxUserMouse(grid, WM_LBUTTONDOWN, grid->GetCellRect(0, 0).CenterPoint());
                    // A press on a description opens no edit; the value column is the only one
                    // that does.
                    EXPECT_EQ(grid->GetInPlaceEdit(), nullptr);
                    TypeInCell(grid, 0, 1, "A-101");
                    EXPECT_EQ(grid->GetInPlaceEdit(), nullptr) << "Enter ends the edit";
                    TypeInCell(grid, 1, 1, "1:50");
                    // Escape drops what was typed; the value stays.
                    AfxUserMouse(grid, WM_LBUTTONDOWN, grid->GetCellRect(0, 1).CenterPoint());
                    ASSERT_NE(grid->GetInPlaceEdit(), nullptr);
                    EXPECT_EQ(TextOf(grid, 1), "A-101") << "the edit opens on the cell's value";
                    AfxUserSetText(grid->GetInPlaceEdit(), "dropped");
                    AfxUserKeyPress(grid->GetInPlaceEdit(), VK_ESCAPE);
                    EXPECT_EQ(Cell(grid, 0, 1), "A-101");
                    EXPECT_EQ(Cell(grid, 1, 1), "1:50");
                    // A value still being typed when OK is pressed counts.
                    AfxUserMouse(grid, WM_LBUTTONDOWN, grid->GetCellRect(1, 1).CenterPoint());
                    // No Enter follows, so the cell still holds 1:50 until OK takes over the open
                    // edit.
                    AfxUserSetText(grid->GetInPlaceEdit(), "1:100");
                },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(dlg.m_texts.size(), 2u);
    // After OK the array holds new objects that the caller has to delete. They are declared after
    // vdb and so are destroyed before the database they point to.
    std::unique_ptr<CEntityText> first(dlg.m_texts[0]), second(dlg.m_texts[1]);
    EXPECT_NE(first.get(), drawing.get());
    EXPECT_EQ(first->GetText(), "A-101");
    EXPECT_EQ(second->GetText(), "1:100");
    EXPECT_EQ(first->GetVdb(), &vdb);
    EXPECT_EQ(second->GetVdb(), &vdb);
    // The copy keeps the id of its source although it is a separate object with another text.
    EXPECT_EQ(first->GetId(), drawing->GetId()) << "a copy of the attribute";
    RECT a, b;
    first->GetBoundRect(&a, 0);
    drawing->GetBoundRect(&b, 0);
    // Only the left edges are compared, since the new text changes the width.
    EXPECT_EQ(a.left, b.left);
    // The texts given stay as they were.
    EXPECT_EQ(drawing->GetText(), "Drawing no.");
    EXPECT_EQ(scale->GetText(), "Scale");
}

TEST_F(AttributeDialogsTest, CancelKeepsTheArrayAndNoTextsOpenAnEmptyGrid) {
    auto drawing = Text("Drawing no.", 100);
    CDLayoutAttribs dlg;
    dlg.m_texts = {drawing.get()};
    DriveModal({[](CWnd* d) {
        // The value is completed with Enter before Cancel, so the cell does hold it and the dialog
        // has something to discard.
        TypeInCell(Grid(d), 0, 1, "A-101");
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(dlg.m_texts.size(), 1u);
    // The same pointer as before, still owned by the test, so nothing here must be deleted twice.
    EXPECT_EQ(dlg.m_texts[0], drawing.get());
    EXPECT_EQ(drawing->GetText(), "Drawing no.");

    CDLayoutAttribs none;
    DriveModal({[](CWnd* d) {
        EXPECT_EQ(Grid(d)->GetRowCount(), 0);
        // Just below the header, where the first row would be if there were one.
        AfxUserMouse(Grid(d), WM_LBUTTONDOWN, CPoint(20, Grid(d)->GetHeaderHeight() + 5));
        EXPECT_EQ(Grid(d)->GetInPlaceEdit(), nullptr) << "no cell to edit";
        Click(d, IDOK);
    }});
    // An empty list is no error: OK still closes the dialog and leaves the array empty.
    EXPECT_EQ(none.DoModal(), IDOK);
    EXPECT_TRUE(none.m_texts.empty());
}

} // namespace
