// The kit's grid: cells in columns under a header, selection by press and
// arrow keys, in-place editing that keeps, drops or refuses a value.
#include "platform/uikit/gridctrl.h"
#include "tests/platform/uikit/uikit_test_util.h"

namespace {

// Drives a real grid of three rows in a parent window by mouse and key, and checks cells, editing
// and painted pixels. The fixture makes the owner first, then the grid as its child, then the
// columns, which the rows need for their cells. Kept edits reach the owner as command notices,
// which it counts.
constexpr UINT kGridId = 88;

// A parent that records the grid's value notices.
class CGridOwner : public CWnd {
public:
    int changes = 0;
    BOOL OnCommand(WPARAM w, LPARAM l) override {
        // A notice carries the control's id in the low word and its code in the high word. Both
        // are tested, so other commands are not counted.
        if (LOWORD(w) == kGridId && HIWORD(w) == GRID_VALUECHANGED) ++changes;
        return CWnd::OnCommand(w, l);
    }
};

class GridTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
        ASSERT_TRUE(grid.Create(WS_VISIBLE, CRect(0, 0, 200, 120), &owner, kGridId));
        grid.InsertColumn(0, "Name", 60);
        grid.InsertColumn(1, "Value", 140);
        for (const char* name : {"one", "two", "three"}) {
            CBCGPGridRow* row = grid.CreateRow();
            row->GetItem(0)->SetValue(name);
            // Names are fixed, so only the second column can open an edit.
            row->GetItem(0)->AllowEdit(FALSE);
            grid.AddRow(row);
        }
    }
    void TearDown() override {
        // The child goes before its parent, the reverse of SetUp.
        grid.DestroyWindow();
        owner.DestroyWindow();
        FrameworkTest::TearDown();
    }
    void Press(int row, int column) {
        // The cell's position is asked for anew at each press; an empty rectangle, as for a row
        // that does not exist, would give no useful point.
        const CPoint p = grid.GetCellRect(row, column).CenterPoint();
        AfxUserMouse(&grid, WM_LBUTTONDOWN, p);
        AfxUserMouse(&grid, WM_LBUTTONUP, p);
    }
    CString Value(int row) const { return grid.GetRow(row)->GetItem(1)->GetValue(); }
    CGridOwner owner;
    CBCGPGridCtrl grid;
};

TEST_F(GridTest, CellsLieUnderTheHeaderInTheirColumns) {
    const int top = grid.GetHeaderHeight(), h = grid.GetRowHeight();
    // The first column is 60 wide and the second 140, so the second spans x 60 to 200. Row 1
    // starts one row height below the header.
    EXPECT_EQ(grid.GetCellRect(1, 1), CRect(60, top + h, 200, top + 2 * h));
    EXPECT_TRUE(grid.GetCellRect(3, 0).IsRectEmpty());
    EXPECT_TRUE(grid.GetCellRect(0, 2).IsRectEmpty());
    struct Case {
        CPoint pt;
        BOOL hit;
        int row, column;
    } cases[] = {
        {{5, top + 1}, TRUE, 0, 0},
        {{60, top + h}, TRUE, 1, 1},
        {{199, top + 3 * h - 1}, TRUE, 2, 1},
        {{5, top - 1}, FALSE, -1, -1},       // the header
        {{5, top + 3 * h}, FALSE, -1, -1},   // below the rows
        {{200, top + 1}, FALSE, -1, -1},     // right of the columns
    };
    for (const Case& c : cases) {
        // Starts at 7, which is no valid row or column, so a miss has to write -1 into both.
        int row = 7, column = 7;
        EXPECT_EQ(grid.HitTest(c.pt, row, column), c.hit) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(row, c.row) << c.pt.y;
        EXPECT_EQ(column, c.column) << c.pt.x;
    }
}

TEST_F(GridTest, EditingKeepsOnEnterAndLeavingDropsOnEscapeAndRefusesFixedCells) {
    Press(0, 0);
    EXPECT_EQ(grid.GetCurSel(), 0);
    EXPECT_FALSE(grid.IsEditing()) << "a fixed cell";
    EXPECT_FALSE(grid.EditItem(0, 0));
    EXPECT_FALSE(grid.EditItem(5, 1));
    Press(1, 1);
    EXPECT_EQ(grid.GetCurSel(), 1);
    ASSERT_TRUE(grid.IsEditing());
    AfxUserSetText(grid.GetInPlaceEdit(), "kept");
    AfxUserKeyPress(grid.GetInPlaceEdit(), VK_RETURN);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(Value(1), "kept");
    Press(1, 1);
    AfxUserSetText(grid.GetInPlaceEdit(), "dropped");
    AfxUserKeyPress(grid.GetInPlaceEdit(), VK_ESCAPE);
    EXPECT_EQ(Value(1), "kept");
    // Pressing another cell ends the open edit, keeping it.
    Press(2, 1);
    AfxUserSetText(grid.GetInPlaceEdit(), "left");
    Press(0, 1);
    EXPECT_EQ(Value(2), "left");
    EXPECT_TRUE(grid.IsEditing());
    // FALSE drops the open edit, so it adds no notice to the two from "kept" and "left".
    grid.EndEditItem(FALSE);
    EXPECT_EQ(owner.changes, 2) << "one notice per kept change";
    // Arrow keys move the selection within the rows, Enter edits its value.
    AfxUserKeyPress(&grid, VK_DOWN);
    AfxUserKeyPress(&grid, VK_DOWN);
    AfxUserKeyPress(&grid, VK_DOWN);
    // The last press selected row 0; three steps down give 1, 2 and again 2, as the selection
    // stops at the last row.
    EXPECT_EQ(grid.GetCurSel(), 2);
    AfxUserKeyPress(&grid, VK_UP);
    EXPECT_EQ(grid.GetCurSel(), 1);
    AfxUserKeyPress(&grid, VK_RETURN);
    ASSERT_TRUE(grid.IsEditing());
    CString shown;
    grid.GetInPlaceEdit()->GetWindowText(shown);
    EXPECT_EQ(shown, "kept");
    // Called with an edit open, which has to end along with its row.
    grid.RemoveAll();
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetCurSel(), -1);
}

TEST_F(GridTest, PaintsTheHeaderTheSelectedRowAndTheValues) {
    // An empty value leaves only background in that cell.
    grid.GetRow(0)->GetItem(1)->SetValue("");
    grid.SetCurSel(1);
    // Lets the pending paint happen before the surface is read.
    AfxPumpAll();
    CSize size;
    const BYTE* px = AfxGetSurface(grid.m_hWnd, &size);
    ASSERT_NE(px, nullptr);
    auto at = [&](int x, int y) {
        // Four bytes a pixel, in the order blue, green, red.
        const BYTE* p = px + (static_cast<size_t>(y) * size.cx + x) * 4;
        return RGB(p[2], p[1], p[0]);
    };
    EXPECT_EQ(at(30, 2), GetSysColor(COLOR_BTNFACE)) << "the header";
    // Two pixels below the cell's top, and at x 195 near its right end, where the short value text
    // does not reach.
    const int selY = grid.GetCellRect(1, 1).top + 2;
    EXPECT_EQ(at(195, selY), RGB(204, 232, 255)) << "the selected row";
    EXPECT_EQ(at(195, grid.GetCellRect(2, 1).top + 2), RGB(255, 255, 255));
    // The first column's names are drawn as ink in their cells.
    int ink = 0;
    const CRect name = grid.GetCellRect(2, 0);
    // The last pixel row and column of the cell are left out, so the count covers only its inside.
    for (int y = name.top; y < name.bottom - 1; ++y)
        for (int x = name.left; x < name.right - 1; ++x) ink += at(x, y) == RGB(0, 0, 0);
    EXPECT_GT(ink, 10);
}

}  // namespace
