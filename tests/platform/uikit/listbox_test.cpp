// Owner-drawn list boxes: the parent measures and draws the rows, presses
// select them, and the kit's list box follows the pointer's row.
#include "platform/uikit/listbox.h"
#include "tests/platform/uikit/uikit_test_util.h"

namespace {

constexpr UINT kListId = 77;

// A parent that answers the owner-draw messages itself when asked to, and
// otherwise lets them go back to the list.
class COwner : public CWnd {
public:
    BOOL answer = FALSE;
    int measures = 0;
    std::vector<DRAWITEMSTRUCT> drawn;
    std::vector<int> selChanges;
    int dblClicks = 0;
    CListBox* list = nullptr;
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis) {
        if (!answer) return CWnd::OnMeasureItem(id, mis);
        ++measures;
        mis->itemHeight = 20;
    }
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis) {
        if (!answer) return CWnd::OnDrawItem(id, dis);
        drawn.push_back(*dis);
    }
    BOOL OnCommand(WPARAM w, LPARAM l) override {
        if (LOWORD(w) == kListId && HIWORD(w) == LBN_SELCHANGE) selChanges.push_back(list->GetCurSel());
        if (LOWORD(w) == kListId && HIWORD(w) == LBN_DBLCLK) ++dblClicks;
        return CWnd::OnCommand(w, l);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COwner, CWnd)
    ON_WM_MEASUREITEM()
    ON_WM_DRAWITEM()
END_MESSAGE_MAP()

// A kit list that draws its hot row in one colour and records repaints.
class CHotList : public CBCGPListBox {
public:
    std::vector<std::pair<int, int>> changes;
    int measured = 0;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
        ++measured;
        mis->itemHeight = 16;
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        CDC* dc = CDC::FromHandle(dis->hDC);
        dc->FillSolidRect(&dis->rcItem, IsHotItem(static_cast<int>(dis->itemID)) ? RGB(240, 240, 255) : RGB(255, 255, 255));
    }

protected:
    void OnHotItemChanged(int oldItem, int newItem) override {
        changes.emplace_back(oldItem, newItem);
        CBCGPListBox::OnHotItemChanged(oldItem, newItem);
    }
};

COLORREF SurfacePixel(CWnd& w, int x, int y) {
    CSize size;
    const BYTE* px = AfxGetSurface(w.m_hWnd, &size);
    if (!px || x >= size.cx || y >= size.cy) return CLR_INVALID;
    const BYTE* p = px + (static_cast<size_t>(y) * size.cx + x) * 4;
    return RGB(p[2], p[1], p[0]);
}

class OwnerDrawList : public FrameworkTest {
protected:
    // The owner (answering the owner-draw messages itself when answer is set)
    // and its list of the rows, 120 pixels wide.
    void Make(COwner& owner, CListBox& list, BOOL answer, std::vector<LPCTSTR> rows, int height = 100, DWORD style = 0) {
        owner.answer = answer;
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
        owner.list = &list;
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | style, CRect(0, 0, 120, height), &owner,
                                kListId));
        for (LPCTSTR s : rows) list.AddString(s);
    }
};

TEST_F(OwnerDrawList, ParentMeasuresOnceAndDrawsEachRowInItsPlace) {
    COwner owner;
    CListBox list;
    Make(owner, list, TRUE, {"a", "b", "c"});
    list.SetItemData(1, 99);
    list.SetCurSel(2);
    AfxPumpAll();
    EXPECT_EQ(owner.measures, 1);
    ASSERT_EQ(owner.drawn.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const DRAWITEMSTRUCT& d = owner.drawn[i];
        EXPECT_EQ(d.CtlType, UINT(ODT_LISTBOX));
        EXPECT_EQ(d.CtlID, kListId);
        EXPECT_EQ(d.itemID, UINT(i));
        EXPECT_EQ(d.hwndItem, list.m_hWnd);
        EXPECT_EQ(CRect(d.rcItem), CRect(0, 20 * i, 120, 20 * i + 20));
        EXPECT_EQ((d.itemState & ODS_SELECTED) != 0, i == 2);
    }
    EXPECT_EQ(owner.drawn[1].itemData, 99u);
    // The point's row; below the rows and outside are "outside".
    struct Case {
        CPoint pt;
        UINT row;
        BOOL outside;
    } cases[] = {{{5, 0}, 0, FALSE}, {{5, 39}, 1, FALSE}, {{5, 59}, 2, FALSE}, {{5, 80}, 2, TRUE}, {{130, 10}, 0, TRUE}};
    for (const Case& c : cases) {
        BOOL outside = 2;
        EXPECT_EQ(list.ItemFromPoint(c.pt, outside), c.row) << c.pt.y;
        EXPECT_EQ(outside, c.outside) << c.pt.y;
    }
    list.DestroyWindow();
    owner.DestroyWindow();
}

TEST_F(OwnerDrawList, PressSelectsTheRowUnderItAndDoubleClickNotifies) {
    COwner owner;
    CListBox list;
    Make(owner, list, TRUE, {"a", "b"});
    AfxUserMouse(&list, WM_LBUTTONDOWN, CPoint(4, 25));
    AfxUserMouse(&list, WM_LBUTTONUP, CPoint(4, 25));
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(owner.selChanges, std::vector<int>({1}));
    // Below the rows nothing changes.
    AfxUserMouse(&list, WM_LBUTTONDOWN, CPoint(4, 90));
    EXPECT_EQ(list.GetCurSel(), 1);
    AfxUserMouse(&list, WM_LBUTTONDBLCLK, CPoint(4, 5));
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_EQ(owner.dblClicks, 1);
    list.DestroyWindow();
    owner.DestroyWindow();
}

TEST_F(OwnerDrawList, MoreRowsThanFitScrollByTheWheelAndToTheChosenRow) {
    COwner owner;
    CListBox list;
    // Ten rows of 20 pixels in a list of 100: five show at a time.
    Make(owner, list, TRUE, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    const auto wheel = [&](int notches) {
        AfxUserMouse(&list, WM_MOUSEWHEEL, CPoint(5, 5), static_cast<UINT>(static_cast<WORD>(-notches * WHEEL_DELTA)));
    };
    EXPECT_EQ(list.GetTopIndex(), 0);
    wheel(1);   // one notch down: three rows
    EXPECT_EQ(list.GetTopIndex(), 3);
    BOOL outside = TRUE;
    EXPECT_EQ(list.ItemFromPoint(CPoint(5, 5), outside), 3u);
    EXPECT_FALSE(outside);
    CRect row;
    list.GetItemRect(3, &row);
    EXPECT_EQ(row.top, 0);
    list.GetItemRect(1, &row);
    EXPECT_EQ(row.top, -40);   // above the list
    wheel(2);   // stops where the last row reaches the bottom
    EXPECT_EQ(list.GetTopIndex(), 5);
    owner.drawn.clear();
    list.Invalidate();
    AfxPumpAll();
    ASSERT_FALSE(owner.drawn.empty());
    EXPECT_EQ(owner.drawn.front().itemID, 5u);
    EXPECT_EQ(owner.drawn.front().rcItem.top, 0);
    EXPECT_EQ(owner.drawn.back().itemID, 9u);
    // A press picks the row shown under it.
    AfxUserMouse(&list, WM_LBUTTONDOWN, CPoint(4, 30));
    AfxUserMouse(&list, WM_LBUTTONUP, CPoint(4, 30));
    EXPECT_EQ(list.GetCurSel(), 6);
    wheel(-4);   // up past the first row
    EXPECT_EQ(list.GetTopIndex(), 0);
    // A row chosen by code comes into view, at the bottom from above and at
    // the top from below.
    list.SetCurSel(8);
    EXPECT_EQ(list.GetTopIndex(), 4);
    list.SetCurSel(2);
    EXPECT_EQ(list.GetTopIndex(), 2);
    list.SetTopIndex(40);
    EXPECT_EQ(list.GetTopIndex(), 2) << "a row that does not exist";
    list.ResetContent();
    EXPECT_EQ(list.GetTopIndex(), 0);
    list.DestroyWindow();
    owner.DestroyWindow();
}

TEST_F(OwnerDrawList, AScrollBarShowsWhenRowsOverflowAndItsArrowsTrackAndThumbScroll) {
    const std::vector<LPCTSTR> ten{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // When a bar shows: only with WS_VSCROLL, and only when the rows do not
    // all fit unless LBS_DISABLENOSCROLL keeps it.
    struct Shown {
        DWORD style;
        size_t rows;
        bool bar;
    } shown[] = {{0, 10, false}, {WS_VSCROLL, 3, false}, {WS_VSCROLL, 10, true}, {WS_VSCROLL | LBS_DISABLENOSCROLL, 3, true}};
    for (const Shown& c : shown) {
        COwner owner;
        CListBox list;
        Make(owner, list, TRUE, std::vector<LPCTSTR>(ten.begin(), ten.begin() + c.rows), 100, c.style);
        CRect bar;
        EXPECT_EQ(list.GetScrollBarRect(&bar) != FALSE, c.bar) << c.style << " " << c.rows;
        AfxPumpAll();
        ASSERT_FALSE(owner.drawn.empty());
        // Rows end where the bar begins; the bar's strip is no row.
        EXPECT_EQ(owner.drawn.front().rcItem.right, c.bar ? 104 : 120);
        EXPECT_EQ(bar, c.bar ? CRect(104, 0, 120, 100) : CRect());
        BOOL outside = FALSE;
        list.ItemFromPoint(CPoint(110, 10), outside);
        EXPECT_EQ(outside != FALSE, c.bar);
        // Pressing the bar scrolls and selects nothing.
        AfxUserMouse(&list, WM_LBUTTONDOWN, CPoint(110, 95));
        AfxUserMouse(&list, WM_LBUTTONUP, CPoint(110, 95));
        EXPECT_EQ(list.GetCurSel(), !c.bar && c.rows == 10 ? 4 : LB_ERR);
        EXPECT_EQ(list.GetTopIndex(), c.bar && c.rows == 10 ? 1 : 0);
        list.DestroyWindow();
        owner.DestroyWindow();
    }

    // Ten rows of 20 in 100 pixels: five fit, tops 0 to 5. The bar: arrows
    // of 16 at both ends, a track of 68 between, a thumb half as long.
    COwner owner;
    CListBox list;
    Make(owner, list, TRUE, ten, 100, WS_VSCROLL);
    AfxPumpAll();
    // The bar is painted: the thumb's face at the top of the track, the
    // track lighter below it, the down arrow's dark triangle.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(SurfacePixel(list, 112, 30), face);
    EXPECT_NE(SurfacePixel(list, 112, 70), face);
    EXPECT_EQ(SurfacePixel(list, 112, 84 + 7), GetSysColor(COLOR_BTNTEXT));
    const auto click = [&](CPoint pt) {
        AfxUserMouse(&list, WM_LBUTTONDOWN, pt);
        AfxUserMouse(&list, WM_LBUTTONUP, pt);
        return list.GetTopIndex();
    };
    struct Step {
        CPoint at;
        int top;
    } steps[] = {
        {{112, 92}, 1},   // down arrow: a row
        {{112, 92}, 2},
        {{112, 4}, 1},    // up arrow
        {{112, 80}, 5},   // track below the thumb: a page (five rows), stopping at the last top
        {{112, 80}, 5},
        {{112, 20}, 0},   // track above the thumb
        {{112, 4}, 0},    // up arrow at the top: nothing
    };
    for (const Step& s : steps) EXPECT_EQ(click(s.at), s.top) << s.at.y;

    // Dragging the thumb: the rows follow, ending at the last top; the
    // pointer leaving the list keeps the drag, the release ends it.
    const CRect thumb(104, 16, 120, 50);
    AfxUserMouse(&list, WM_LBUTTONDOWN, CPoint(112, thumb.top + 5));
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(112, thumb.top + 5 + 14));
    EXPECT_EQ(list.GetTopIndex(), 2);
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(300, 400));
    EXPECT_EQ(list.GetTopIndex(), 5);
    AfxUserMouse(&list, WM_LBUTTONUP, CPoint(300, 400));
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(112, 20));
    EXPECT_EQ(list.GetTopIndex(), 5) << "released";
    EXPECT_EQ(::GetCapture(), nullptr);

    // Holding the up arrow repeats after a pause, then quickly, and stops
    // when the pointer leaves the arrow or the button comes up.
    AfxUserMouse(&list, WM_LBUTTONDOWN, CPoint(112, 4));
    EXPECT_EQ(list.GetTopIndex(), 4);
    AfxAdvanceTimerClock(300);
    AfxPumpAll();
    EXPECT_EQ(list.GetTopIndex(), 4) << "before the pause is over";
    AfxAdvanceTimerClock(150);
    AfxPumpAll();
    EXPECT_EQ(list.GetTopIndex(), 3);
    AfxAdvanceTimerClock(60);
    AfxPumpAll();
    EXPECT_EQ(list.GetTopIndex(), 2);
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(112, 60));   // off the arrow
    AfxAdvanceTimerClock(60);
    AfxPumpAll();
    EXPECT_EQ(list.GetTopIndex(), 2);
    AfxUserMouse(&list, WM_LBUTTONUP, CPoint(112, 60));
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(112, 4));
    AfxAdvanceTimerClock(500);
    AfxPumpAll();
    EXPECT_EQ(list.GetTopIndex(), 2) << "released";
    list.DestroyWindow();
    owner.DestroyWindow();
}

TEST_F(OwnerDrawList, TheKitsListLightsNoRowWhileItsThumbIsDragged) {
    COwner owner;
    CHotList list;
    Make(owner, list, FALSE, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, 64, WS_VSCROLL);
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(50, 20));
    EXPECT_EQ(list.GetHotItem(), 1);
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(112, 20));   // over the bar
    EXPECT_EQ(list.GetHotItem(), -1);
    AfxUserMouse(&list, WM_LBUTTONDOWN, CPoint(112, 20));   // the thumb
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(50, 40));
    EXPECT_EQ(list.GetHotItem(), -1);
    EXPECT_GT(list.GetTopIndex(), 0);
    AfxUserMouse(&list, WM_LBUTTONUP, CPoint(50, 40));
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(50, 41));
    EXPECT_GE(list.GetHotItem(), 0);
    list.DestroyWindow();
    owner.DestroyWindow();
}

TEST_F(OwnerDrawList, ParentWithoutHandlersHandsDrawingBackToTheList) {
    COwner owner;
    CHotList list;
    Make(owner, list, FALSE, {"a", "b", "c"}, 64);   // the default handlers reflect
    AfxPumpAll();
    EXPECT_EQ(list.measured, 1);
    EXPECT_TRUE(owner.drawn.empty());
    EXPECT_EQ(SurfacePixel(list, 50, 20), RGB(255, 255, 255));

    // Hover: rows light up as the pointer moves and go dark when it leaves.
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(50, 20));
    AfxPumpAll();
    EXPECT_EQ(list.GetHotItem(), 1);
    EXPECT_EQ(SurfacePixel(list, 50, 20), RGB(240, 240, 255));
    EXPECT_EQ(SurfacePixel(list, 50, 5), RGB(255, 255, 255));
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(60, 22));   // same row: no change
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(50, 40));
    AfxPumpAll();
    EXPECT_EQ(SurfacePixel(list, 50, 20), RGB(255, 255, 255));
    EXPECT_EQ(SurfacePixel(list, 50, 40), RGB(240, 240, 255));
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(50, 60));   // below the rows
    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(50, 5));
    AfxUserMouse(&owner, WM_MOUSEMOVE, CPoint(150, 150));   // over another window: the leave notice
    AfxPumpAll();
    EXPECT_EQ(list.GetHotItem(), -1);
    EXPECT_EQ(SurfacePixel(list, 50, 5), RGB(255, 255, 255));
    const std::vector<std::pair<int, int>> expected = {{-1, 1}, {1, 2}, {2, -1}, {-1, 0}, {0, -1}};
    EXPECT_EQ(list.changes, expected);
    list.DestroyWindow();
    owner.DestroyWindow();
}

}  // namespace
