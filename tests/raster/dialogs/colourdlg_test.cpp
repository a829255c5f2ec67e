// The colour separation dialog driven headless: the strip's layout, drops
// with the mouse, the context menu, the timer's slider and preview work, and
// what OK and Cancel leave in the raster.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/mfc/win/winhooks.h"
#include "raster/dialogs/colourdlg.h"
#include "tests/raster/dialogs/colourtest.h"

using namespace colourtest;

namespace {

// Runs the dialog's modal loop with scripted user input and checks what it leaves behind. A test
// hands a raster to the shared document, builds the dialog on that document and passes steps that
// run while the dialog is open. Steps act through simulated mouse, text and click calls and copy
// what they see into locals, which the test checks once the dialog has closed. Work done by the
// dialog's timer shows only after a step advances the test clock. Message boxes are recorded and
// answered by a hook, so none waits for a user.
class ColourDialog : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterColourResources();
        AfxClearModalDrivers();
        // The hook holds a pointer to this fixture, so TearDown must remove it before the fixture
        // goes away. It reads the answer at the time of the call, so a test may change it between
        // dialogs.
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            messages.push_back(text);
            return answer;
        });
        g_pActiveDoc = &doc;
    }
    void TearDown() override {
        AfxSetMessageBoxHook(nullptr);
        // The menu and dialog hooks are set by single tests but cleared here for all, so they
        // cannot answer in a later test, even after a failed assertion.
        AfxSetPopupMenuHook(nullptr);
        AfxSetCommonDialogHook(nullptr);
        AfxClearModalDrivers();
        g_pActiveDoc = nullptr;
    }
    void Use(CTRaster* r) {
        // The fixture owns the raster and deletes the one before it, while the document keeps a
        // bare pointer. A dialog built on the old raster must therefore be gone before this is
        // called.
        raster.reset(r);
        doc.raster = r;
    }
    // Runs the dialog; each step sees it open. It ends with IDCANCEL when the
    // steps run out.
    INT_PTR Run(CColorDlg& dlg, std::vector<std::function<void()>> steps) {
        size_t next = 0;
        // The driver keeps its own copy of the steps and of the position, and each call runs one
        // step. The locals that the steps capture by reference must live until DoModal returns.
        AfxPushModalDriver([steps, next](CWnd*) mutable {
            if (next >= steps.size()) return false;
            steps[next++]();
            return true;
        });
        return dlg.DoModal();
    }
    static void Tick() {
        // Moves the test clock on by 100 and then handles the messages, so that a timer that has
        // come due does its work before the next check.
        AfxAdvanceTimerClock(100);
        AfxPumpAll();
    }
    // A dialog point at a cell of a rank: dx from its left edge, at its middle height.
    static CPoint AtCell(CColorDlg& dlg, int rank, int dx) {
        const CRect& c = dlg.CellRects()[static_cast<size_t>(rank)];
        // Cell rectangles are in strip coordinates, which scroll; mouse input needs dialog
        // coordinates.
        return dlg.StripToClient(CPoint(c.left + dx, (c.top + c.bottom) / 2));
    }
    static void Drag(CColorDlg& dlg, CPoint from, CPoint to) {
        // The first move lets the dialog see the pointer over the start before the press. The
        // release carries no button flag, as in Windows, where the flags give the state after the
        // event.
        AfxUserMouse(&dlg, WM_MOUSEMOVE, from);
        AfxUserMouse(&dlg, WM_LBUTTONDOWN, from, MK_LBUTTON);
        AfxUserMouse(&dlg, WM_MOUSEMOVE, to, MK_LBUTTON);
        AfxUserMouse(&dlg, WM_LBUTTONUP, to);
    }
    std::vector<int> Groups(CColorDlg& dlg) {
        std::vector<int> g;
        for (int r = 0; r < dlg.Groups().GetColorCount(); ++r) g.push_back(dlg.Groups().GetGroup(r));
        return g;
    }

    TestDoc doc;
    CUndoRasterHost undoHost;
    ScopedRasterHost registeredUndo{&undoHost};
    std::unique_ptr<CTRaster> raster;
    std::vector<CString> messages;
    int answer = IDOK;
};

// Red, yellow, green, blue with 10, 50, 5, 40 pixels.
CTRaster* FourColours() {
    return MakeRaster({RGB(250, 10, 7), RGB(240, 235, 12), RGB(3, 250, 9), RGB(8, 12, 247)}, {10, 50, 5, 40}, 7);
}

TEST_F(ColourDialog, CancelAfterPreviewLeavesPixelsAndPaletteIdentical) {
    Use(FourColours());
    // Taken before the dialog exists, because opening it already changes the raster to its reduced
    // colours.
    const PageBytes before = Bytes(*raster);
    CColorDlg dlg(&doc);
    bool quantisedShown = false, previewShown = false;
    INT_PTR r = Run(dlg, {[&] {
                              quantisedShown = !(Bytes(*raster) == before);
                              AfxUserSetText(dlg.GetDlgItem(IDC_COLOR_GROUPS_TEXT), "2");
                              AfxUserClick(dlg.GetDlgItem(IDC_COLOR_PREVIEW));
                              Tick();
                              // With two groups, red and yellow fall into the same one, so the
                              // preview must give both palette entries the same colour.
                              previewShown = raster->GetPaletteColor(0) == raster->GetPaletteColor(1);
                          },
                          [&] { AfxUserClick(dlg.GetDlgItem(IDCANCEL)); }});
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_TRUE(quantisedShown);
    EXPECT_TRUE(previewShown);
    EXPECT_TRUE(Bytes(*raster) == before);
    EXPECT_FALSE(doc.modified);
    EXPECT_FALSE(raster->IsModified());
    EXPECT_EQ(doc.UndoCount(), 0);
}

TEST_F(ColourDialog, OkReducesTheRasterToTheGroupColoursWithOneUndoRecord) {
    Use(FourColours());
    const PageBytes before = Bytes(*raster);
    CColorDlg dlg(&doc);
    int groupsAfterTick = 0;
    INT_PTR r = Run(dlg, {[&] {
        AfxUserScroll(dlg.GetDlgItem(IDC_COLOR_GROUPS), 2);   // the slider shows 2 in its buddy
        Tick();                                               // the timer groups
        groupsAfterTick = dlg.Groups().GetGroupCount();
        AfxUserClick(dlg.GetDlgItem(IDOK));
    }});
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(groupsAfterTick, 2);
    EXPECT_EQ(raster->GetBitsPerPixel(), 8);
    // The 105 pixels at a width of 7 make 15 rows, so these are the first and the last pixel, red
    // and blue in the drawing. They must stay apart, and each other pixel must have one of their
    // two colours.
    const COLORREF a = raster->GetPixelColor(0, 0), b = raster->GetPixelColor(6, 14);
    EXPECT_NE(a, b);
    for (int y = 0; y < raster->GetSize().cy; ++y)
        for (int x = 0; x < raster->GetSize().cx; ++x) {
            const COLORREF c = raster->GetPixelColor(x, y);
            ASSERT_TRUE(c == a || c == b) << x << "," << y;
        }
    EXPECT_EQ(doc.UndoCount(), 1);
    // One undo must bring back the exact bytes, which shows that the single record covers the
    // whole change.
    UndoLast(&doc, FALSE);
    EXPECT_TRUE(Bytes(*raster) == before);
}

TEST_F(ColourDialog, SliderDisabledForTwoColoursAndCellWidthsFollowTheCount) {
    Use(MakeRaster({Hue(0), Hue(160)}, {3, 4}, 7));
    {
        // The inner block destroys this dialog before the second raster replaces the one it works
        // on.
        CColorDlg dlg(&doc);
        BOOL enabled = TRUE;
        int lo = -1, hi = -1, cell = 0;
        BOOL scroll = TRUE;
        Run(dlg, {[&] {
            auto* s = static_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_COLOR_GROUPS));
            enabled = s->IsWindowEnabled();
            s->GetRange(lo, hi);
            cell = dlg.GetCellWidth();
            scroll = dlg.GetDlgItem(IDC_COLOR_SCROLL)->IsWindowVisible();
        }});
        EXPECT_FALSE(enabled);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 2);
        EXPECT_GT(cell, 200);  // two cells fill the strip
        EXPECT_FALSE(scroll);
    }
    // 120 colours: the cells stay 12 pixels wide and the strip scrolls.
    std::vector<COLORREF> colours;
    std::vector<int> counts;
    // Steps of 2 up to 238 give 120 hues. At 12 pixels each the strip is 1440 wide, which leaves
    // room to scroll to 300.
    for (int h = 0; h < 240; h += 2) {
        colours.push_back(Hue(h));
        counts.push_back(1 + h % 7);
    }
    Use(MakeRaster(colours, counts, 50));
    CColorDlg dlg(&doc);
    int cell = 0, n = 0, before = 0, after = 0;
    BOOL scroll = FALSE;
    Run(dlg, {[&] {
        n = dlg.Groups().GetColorCount();
        cell = dlg.GetCellWidth();
        scroll = dlg.GetDlgItem(IDC_COLOR_SCROLL)->IsWindowVisible();
        before = dlg.GetScrollPos();
        AfxUserScroll(dlg.GetDlgItem(IDC_COLOR_SCROLL), 300);
        after = dlg.GetScrollPos();
    }});
    EXPECT_EQ(n, 120);
    EXPECT_EQ(cell, 12);
    EXPECT_TRUE(scroll);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 300);
}

TEST_F(ColourDialog, DropOnTheRightHalfOfTheNeighbourGoesOneRankFurther) {
    for (bool rightHalf : {false, true}) {
        Use(MakeRaster({Hue(0), Hue(40), Hue(80), Hue(120), Hue(160)}, {1, 2, 3, 4, 5}, 5));
        CColorDlg dlg(&doc);
        COLORREF moved = 0, at1 = 0, at2 = 0;
        Run(dlg, {[&] {
            moved = dlg.Groups().GetRankColor(0);
            const int w = dlg.CellRects()[1].Width();
            // The grab point is the middle of cell 0. Letting go 1 pixel inside cell 1 puts the
            // colour at rank 1, and 2 pixels before its right edge at rank 2.
            Drag(dlg, AtCell(dlg, 0, w / 2), AtCell(dlg, 1, rightHalf ? w - 2 : 1));
            at1 = dlg.Groups().GetRankColor(1);
            at2 = dlg.Groups().GetRankColor(2);
        }});
        EXPECT_EQ(rightHalf ? at2 : at1, moved) << (rightHalf ? "right half" : "left half");
    }
}

TEST_F(ColourDialog, DelimiterDragStopsAtItsNeighbourAndDropsThereRemoveIt) {
    Use(MakeRaster({Hue(0), Hue(40), Hue(80), Hue(120), Hue(160)}, {1, 2, 3, 4, 5}, 5));
    CColorDlg dlg(&doc);
    std::vector<int> afterMove, afterRemove;
    int beeps = 0;
    Run(dlg, {[&] {
        // Five colours start as five groups, hence four delimiters. A failed ASSERT leaves only
        // this step; the checks after the dialog still run.
        ASSERT_EQ(dlg.DelimiterRects().size(), 4u);
        // Delimiter 1 dragged far right of delimiter 2 stops there: it is removed.
        const CRect d1 = dlg.DelimiterRects()[1];
        const CPoint from = dlg.StripToClient(d1.CenterPoint());
        Drag(dlg, from, dlg.StripToClient(CPoint(dlg.DelimiterRects()[3].right + 40, d1.CenterPoint().y)));
        afterRemove = Groups(dlg);
        // Delimiter 0 moved onto the middle of rank 2: rank 1 joins group 0.
        const CPoint d0 = dlg.StripToClient(dlg.DelimiterRects()[0].CenterPoint());
        Drag(dlg, d0, AtCell(dlg, 2, dlg.CellRects()[2].Width() / 2));
        afterMove = Groups(dlg);
        // A delimiter dropped on itself is refused.
        beeps = AfxGetBeepCount();
        // The rectangles are read anew because the two drops before have changed them.
        const CPoint d = dlg.StripToClient(dlg.DelimiterRects()[0].CenterPoint());
        Drag(dlg, d, d);
        beeps = AfxGetBeepCount() - beeps;
    }});
    // Delimiter 1 parts ranks 1 and 2. Without it {0, 1, 2, 3, 4} becomes {0, 1, 1, 2, 3}, the
    // groups behind it moving down by one.
    EXPECT_EQ(afterRemove, (std::vector<int>{0, 1, 1, 2, 3}));
    EXPECT_EQ(afterMove, (std::vector<int>{0, 0, 1, 2, 3}));
    EXPECT_EQ(beeps, 1);
}

TEST_F(ColourDialog, ShowColorHighlightsTheHoveredColourAndRestoresOnTheEmptyStrip) {
    Use(FourColours());
    CColorDlg dlg(&doc);
    COLORREF during = 0, other = 0, after = 0, quantised = 0;
    int highlighted = -2;
    Run(dlg, {[&] {
        quantised = raster->GetPaletteColor(1);
        AfxUserClick(dlg.GetDlgItem(IDC_COLOR_SHOW));
        AfxUserMouse(&dlg, WM_MOUSEMOVE, AtCell(dlg, 1, 4));
        // The move only tells the dialog where the pointer is; the palette is looked at after the
        // timer has run.
        Tick();
        during = raster->GetPaletteColor(1);
        other = raster->GetPaletteColor(2);
        highlighted = dlg.GetHighlighted();
        // Below the last cell's right edge: the group area of the last group.
        const CRect last = dlg.CellRects().back();
        // Thirty pixels right of the last cell there is no colour under the pointer, so the
        // highlight must go and the entry return to its reduced colour.
        AfxUserMouse(&dlg, WM_MOUSEMOVE, dlg.StripToClient(CPoint(last.right + 30, last.top + 10)));
        Tick();
        after = raster->GetPaletteColor(1);
    }});
    EXPECT_EQ(during, RGB(255, 255, 255));
    EXPECT_NE(other, RGB(255, 255, 255));
    EXPECT_EQ(highlighted, 1);
    EXPECT_EQ(after, quantised);
}

TEST_F(ColourDialog, ContextMenuInsertsADelimiterAndHeaderClickChoosesTheGroupColour) {
    Use(FourColours());
    CColorDlg dlg(&doc);
    // Chooses the item only if the menu has exactly one; 0 means nothing was chosen. A menu with
    // more or fewer entries would thus leave the groups unchanged and fail the test.
    AfxSetPopupMenuHook([](const CMenu& menu, CPoint, CWnd*) -> UINT {
        return menu.GetMenuItemCount() == 1 ? menu.GetMenuItemID(0) : 0;
    });
    AfxSetCommonDialogHook([](CCommonDialog* d) -> INT_PTR {
        // The cast holds because the colour chooser is the only common dialog expected in this
        // test.
        static_cast<CColorDialog*>(d)->SetCurrentColor(RGB(1, 2, 3));
        return IDOK;
    });
    std::vector<int> inserted;
    COLORREF chosen = 0;
    int beeps = 0;
    Run(dlg, {[&] {
        AfxUserSetText(dlg.GetDlgItem(IDC_COLOR_GROUPS_TEXT), "2");
        Tick();
        ASSERT_EQ(Groups(dlg), (std::vector<int>{0, 0, 0, 1}));
        const CPoint p = AtCell(dlg, 1, dlg.CellRects()[1].Width() / 2);
        // A right click in the middle of rank 1 sets the delimiter before that rank: {0, 0, 0, 1}
        // becomes {0, 1, 1, 2}. The same click again finds one there and only beeps.
        AfxUserMouse(&dlg, WM_RBUTTONUP, p);
        inserted = Groups(dlg);
        beeps = AfxGetBeepCount();
        AfxUserMouse(&dlg, WM_RBUTTONUP, p);  // already a delimiter there
        beeps = AfxGetBeepCount() - beeps;
        const CRect c0 = dlg.CellRects()[0];
        // A height of 8 lies in the header band above the cells; the release alone counts as the
        // click.
        AfxUserMouse(&dlg, WM_LBUTTONUP, dlg.StripToClient(CPoint(c0.left + 2, 8)));
        chosen = dlg.Groups().GetGroupColor(0);
    }});
    EXPECT_EQ(inserted, (std::vector<int>{0, 1, 1, 2}));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(chosen, RGB(1, 2, 3));
}

TEST_F(ColourDialog, ClickOutsideTheDialogPicksTheScreenColour) {
    class ScreenProgram : public IRasterDialogsHost {
    public:
        // Gives the same blue for any point, so the test depends only on the click being outside
        // the dialog. It differs slightly from the RGB(8, 12, 247) of the drawing, so the pick
        // must find the matching rank without an equal value.
        BOOL GetScreenColor(POINT, COLORREF* c) override {
            *c = RGB(10, 20, 240);  // a blue, as the drawing shows it
            return TRUE;
        }
    } program;
    ScopedRasterDialogsHost registered(&program);
    Use(FourColours());
    CColorDlg dlg(&doc);
    // The starting value -2 is neither a rank nor the -1 that means no pick, so a step that never
    // ran cannot pass for a result.
    int picked = -2, afterHover = -2, cursor = 0;
    Run(dlg, {[&] {
        // Captured from the start: the pointer outside shows the picking cursor.
        AfxUserMouse(&dlg, WM_MOUSEMOVE, CPoint(-30, -30));
        cursor = static_cast<int>(AfxCursorId(GetCursor()));
        AfxUserMouse(&dlg, WM_LBUTTONDOWN, CPoint(-30, -30), MK_LBUTTON);
        picked = dlg.Groups().m_nPicked;
        Tick();
        // Moving back over the strip ends the pick, which returns to -1.
        AfxUserMouse(&dlg, WM_MOUSEMOVE, AtCell(dlg, 0, 4));
        afterHover = dlg.Groups().m_nPicked;
    }});
    EXPECT_EQ(cursor, IDC_COLOR_CURSOR_PICK);
    EXPECT_EQ(picked, 3);
    EXPECT_EQ(afterHover, -1);
}

TEST_F(ColourDialog, DeepRasterIsConvertedOnlyWhenTheUserAgrees) {
    for (int a : {IDCANCEL, IDOK}) {
        answer = a;
        messages.clear();
        Use(new CTRaster(300, 3, 6, 6));
        raster->GetPage()->PutPixelColor(2, 2, RGB(200, 0, 0));
        CColorDlg dlg(&doc);
        bool shown = false;
        // Both answers end in IDCANCEL, once because the dialog never opens and once because the
        // steps run out. Only the flag set by the step tells them apart.
        INT_PTR r = Run(dlg, {[&] { shown = true; }});
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "This file has more then 256 colors and has to be converted");
        EXPECT_EQ(r, IDCANCEL);
        EXPECT_EQ(shown, a == IDOK);
        // The agreed conversion to 8 bits happens before the dialog and has its own undo record,
        // so it stays although the dialog is then cancelled.
        EXPECT_EQ(raster->GetBitsPerPixel(), a == IDOK ? 8 : 24);
        EXPECT_EQ(doc.UndoCount(), a == IDOK ? 1 : 0);
        // Clears the conversion's record so that the next round counts from zero.
        ClearUndoList(&doc);
    }
}

}  // namespace
