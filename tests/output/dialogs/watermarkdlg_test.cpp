// The watermark editor: the list, the text edit and its delete timer, the
// grips of the page picture and the browse-only setting.
#include "output/dialogs/watermarkdlg.h"

#include <cmath>

#include "tests/vectorize/dialogs/vdialogstest.h"
#include "vector/enttext.h"
#include "vector/tgraph.h"
#include "vector/vglobals.h"

namespace {

using D = CDWaterMark;

// Works the watermark editor on a text of WaterMark elements, which the dialog takes by pointer
// and writes back only when it closes with IDOK. The tests queue their actions with DriveModal,
// run DoModal and then read the text into CWaterMarks to compare order, ids and fields. Several
// start from this list, in which only the third mark is in use and only the second has level upper
// corners. The delete delay runs on a clock the tests advance themselves, and messages have to be
// pumped after each advance before the result shows.
const char kThree[] =
    "<WaterMarks>"
    "<WaterMark id=\"{1}\" text=\"one\" font=\"Arial\" ul=\"76,556\" ur=\"872,174\" ll=\"122,781\"/>"
    "<WaterMark id=\"{2}\" text=\"two\" font=\"Arial\" ul=\"100,500\" ur=\"900,500\" ll=\"100,600\"/>"
    "<WaterMark inuse=\"1\" id=\"{3}\" text=\"three\" font=\"Arial\" ul=\"76,556\" ur=\"872,174\" ll=\"122,781\"/>"
    "</WaterMarks>";

class WaterMarkDialogTest : public VDialogsTest {
protected:
    void SetUp() override {
        VDialogsTest::SetUp();
        // A global that outlives each test; from zero, the check after a cancelled dialog measures
        // that dialog alone.
        g_nUndoSuspend = 0;
    }
    static void Mouse(CWnd* d, UINT msg, CPoint p) { AfxUserMouse(d, msg, p); }
    // A drag in the page picture from a grip by (dx, dy) pixels in steps.
    static void Drag(CWnd* d, CPoint from, int dx, int dy) {
        // The move without a button comes first because hovering over a grip is what sets the drag
        // mode; the press then takes hold of it. With dx = 1 the halfway point is the grip itself,
        // as 1 / 2 is 0.
        Mouse(d, WM_MOUSEMOVE, from);
        Mouse(d, WM_LBUTTONDOWN, from);
        Mouse(d, WM_MOUSEMOVE, CPoint(from.x + dx / 2, from.y + dy / 2));
        Mouse(d, WM_MOUSEMOVE, CPoint(from.x + dx, from.y + dy));
        Mouse(d, WM_LBUTTONUP, CPoint(from.x + dx, from.y + dy));
    }
};

TEST_F(WaterMarkDialogTest, SaveWritesTheCurrentFirstAndCancelLeavesTheText) {
    CString text = kThree;
    {
        CDWaterMark dlg(&text);
        DriveModal({[&](CWnd* d) {
            auto* texts = static_cast<CComboBox*>(d->GetDlgItem(D::IDC_TEXTS));
            EXPECT_EQ(texts->GetCount(), 3);
            EXPECT_EQ(texts->GetCurSel(), 0);
            EXPECT_EQ(TextOf(d, D::IDC_TEXT), "one");
            AfxUserSelect(texts, 2);
            EXPECT_EQ(TextOf(d, D::IDC_TEXT), "three");
            // Enter in the text makes a new line: the dialog keeps it.
            EXPECT_FALSE(AfxUserNativeKey(d->GetDlgItem(D::IDC_TEXT), VK_RETURN));
            EXPECT_TRUE(d->IsWindowVisible());
            Click(d, IDCANCEL);
        }});
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    EXPECT_EQ(text, kThree);
    // Checked after the dialog object is gone, so whatever it suspended has to be released by
    // then.
    EXPECT_EQ(g_nUndoSuspend, 0);
    CDWaterMark dlg(&text);
    DriveModal({[&](CWnd* d) {
        // Choosing is the only change made. On saving, the chosen mark goes to the front and the
        // others keep their order, so {1}, {2}, {3} becomes {3}, {1}, {2}.
        AfxUserSelect(d->GetDlgItem(D::IDC_TEXTS), 2);
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    CWaterMarks saved;
    saved.Read(text);
    ASSERT_EQ(saved.GetSize(), 3);
    EXPECT_EQ(saved[0].m_strId, "{3}");
    EXPECT_EQ(saved[1].m_strId, "{1}");
    EXPECT_EQ(saved[2].m_strId, "{2}");
    EXPECT_EQ(saved[0].m_bInUse, 1);  // the in-use mark survives "Save"
    EXPECT_EQ(saved[2].m_strText, "two");
}

TEST_F(WaterMarkDialogTest, AnEmptiedEditDeletesAfter200MillisecondsUnlessTypingGoesOn) {
    CString text = kThree;
    CDWaterMark dlg(&text);
    DriveModal({[&](CWnd* d) {
        auto* texts = static_cast<CComboBox*>(d->GetDlgItem(D::IDC_TEXTS));
        AfxUserSetText(d->GetDlgItem(D::IDC_TEXT), "");
        // 150 ms is short of the 200 ms delay. The new text then calls the deletion off, and a
        // further 400 ms pass without one.
        AfxAdvanceTimerClock(150);
        AfxPumpAll();
        AfxUserSetText(d->GetDlgItem(D::IDC_TEXT), "one more");  // within the delay: kept
        AfxAdvanceTimerClock(400);
        AfxPumpAll();
        EXPECT_EQ(texts->GetCount(), 3);
        CString shown;
        texts->GetLBText(0, shown);
        // The entry in the list follows what is typed in the edit.
        EXPECT_EQ(shown, "one more");
        AfxUserSetText(d->GetDlgItem(D::IDC_TEXT), "");
        // 199 ms and then 2 more: the mark is still there just before the 200 ms limit and gone
        // just after it.
        AfxAdvanceTimerClock(199);
        AfxPumpAll();
        EXPECT_EQ(texts->GetCount(), 3);
        AfxAdvanceTimerClock(2);
        AfxPumpAll();
        EXPECT_EQ(texts->GetCount(), 2);
        // With {1} deleted, {2} moves up and becomes current. The list is now {2}, {3}, so index 1
        // below is the mark in use.
        EXPECT_EQ(TextOf(d, D::IDC_TEXT), "two");
        // The in-use one is refused, by "Delete" and through the timer.
        AfxUserSelect(texts, 1);
        Click(d, D::IDC_DELETE);
        AfxUserSetText(d->GetDlgItem(D::IDC_TEXT), "");
        AfxAdvanceTimerClock(250);
        AfxPumpAll();
        EXPECT_EQ(texts->GetCount(), 2);
        // Emptied, then another one chosen within the delay: nothing goes.
        AfxUserSelect(texts, 1);
        AfxUserSetText(d->GetDlgItem(D::IDC_TEXT), "");
        AfxUserSelect(texts, 0);
        // The delay runs out after the selection has changed: neither the mark that was emptied
        // nor the one now shown may be deleted.
        AfxAdvanceTimerClock(250);
        AfxPumpAll();
        EXPECT_EQ(texts->GetCount(), 2);
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // One box for the refused button and one for the refused timer; the emptying that was
    // abandoned by choosing another mark adds none.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Current watermark is linked to users / documents and could not be removed");
    CWaterMarks saved;
    saved.Read(text);
    ASSERT_EQ(saved.GetSize(), 2);  // "two", current at "Save", first
    EXPECT_EQ(saved[0].m_strId, "{2}");
    EXPECT_EQ(saved[1].m_strId, "{3}");
}

TEST_F(WaterMarkDialogTest, DeletingTheLastDisablesTheControlsAndNewIsTheWayOn) {
    CString text = "<WaterMarks><WaterMark id=\"{1}\" text=\"only\" font=\"Arial\"/></WaterMarks>";
    CDWaterMark dlg(&text);
    DriveModal({[&](CWnd* d) {
        Click(d, D::IDC_DELETE);
        EXPECT_FALSE(dlg.m_bHasWaterMark);
        // IDC_NEW is left out of this loop, as it has to stay usable for the click that follows.
        for (int id : {D::IDC_TEXTS, D::IDC_TEXT, D::IDC_DELETE, D::IDC_FONT})
            EXPECT_FALSE(d->GetDlgItem(id)->IsWindowEnabled()) << id;
        EXPECT_EQ(TextOf(d, D::IDC_TEXT), "");
        Click(d, D::IDC_NEW);
        for (int id : {D::IDC_TEXTS, D::IDC_TEXT, D::IDC_DELETE, D::IDC_FONT})
            EXPECT_TRUE(d->GetDlgItem(id)->IsWindowEnabled()) << id;
        EXPECT_EQ(TextOf(d, D::IDC_TEXT), "New Watermark");
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    CWaterMarks saved;
    saved.Read(text);
    ASSERT_EQ(saved.GetSize(), 1);
    EXPECT_EQ(saved[0].m_strText, "New Watermark");
    // A new mark gets an id of its own and does not take over that of the deleted one.
    EXPECT_NE(saved[0].m_strId, "{1}");
    // Saving an empty list empties the text.
    CDWaterMark again(&text);
    DriveModal({[&](CWnd* d) {
        Click(d, D::IDC_DELETE);
        Click(d, IDOK);
    }});
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(text, "");
}

TEST_F(WaterMarkDialogTest, GripsMoveAndTurnButSmallMovesChangeNothing) {
    CString text = kThree;
    CDWaterMark dlg(&text);
    CWaterMark before, moved, turned;
    DriveModal({[&](CWnd* d) {
        AfxUserSelect(d->GetDlgItem(D::IDC_TEXTS), 1);  // "two": horizontal at first
        before = *dlg.GetCurrent();
        const CPoint grip = dlg.m_pPreviewGraph->WorldToDevice(dlg.MoveHandle());
        Mouse(dlg.GetPicture(), WM_MOUSEMOVE, grip);
        // Mode 1 is the move grip and 2, checked further down, the turn grip; both are set by
        // hovering, before any press.
        EXPECT_EQ(dlg.GetDragMode(), 1);
        Drag(dlg.GetPicture(), grip, 1, 1);  // under 5000 world units
        EXPECT_EQ(dlg.GetCurrent()->m_ul[0], before.m_ul[0]);
        EXPECT_EQ(dlg.GetCurrent()->m_ul[1], before.m_ul[1]);
        // The same grip point still holds, because the one-pixel drag before it left the mark
        // where it was.
        Drag(dlg.GetPicture(), grip, 20, 10);
        moved = *dlg.GetCurrent();
        // Turn the right-edge grip a little, then drag it with Shift held:
        // near the horizontal the text snaps onto it, far up onto the vertical.
        auto turnBy = [&](int dx, int dy, bool shift) {
            // Asked for on each call, because every move or turn before it has shifted the turn
            // grip.
            const CPoint turn = dlg.m_pPreviewGraph->WorldToDevice(dlg.TurnHandle());
            Mouse(dlg.GetPicture(), WM_MOUSEMOVE, turn);
            ASSERT_EQ(dlg.GetDragMode(), 2);
            // Shift goes down only for the drag and is released right after it, so that the next
            // turn without Shift does not snap.
            AfxUserKeyState(VK_SHIFT, shift);
            Drag(dlg.GetPicture(), turn, dx, dy);
            AfxUserKeyState(VK_SHIFT, false);
        };
        auto offRight = [&] {  // tenths of a degree from the nearest right angle
            // The escapement is in tenths of a degree. 3550 leaves 850 and min(850, 50) gives 50,
            // which is 5 degrees. A negative angle is first brought into range: -30 becomes 870,
            // and the result is 30.
            const int e = ((dlg.m_pEntity->m_nEscapement % 900) + 900) % 900;
            return std::min(e, 900 - e);
        };
        turnBy(0, -12, false);
        // More than 3 degrees off, so the snap checked next cannot succeed just because the text
        // was level already.
        EXPECT_GT(offRight(), 30);
        turnBy(5, 4, true);
        EXPECT_LE(offRight(), 12);
        EXPECT_NEAR(dlg.GetCurrent()->m_ur[1], dlg.GetCurrent()->m_ul[1], 0.01);  // horizontal
        // Tilts the text again before the second snap, so that it does not start from the
        // horizontal the first one left.
        turnBy(0, -12, false);
        turnBy(-10, -60, true);
        EXPECT_LE(offRight(), 12);
        EXPECT_NEAR(dlg.GetCurrent()->m_ur[0], dlg.GetCurrent()->m_ul[0], 0.01);  // vertical
        turned = *dlg.GetCurrent();
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Device y runs downwards, and dragging 10 pixels down has to make the stored y larger too.
    EXPECT_GT(moved.m_ul[0], before.m_ul[0]);
    EXPECT_GT(moved.m_ul[1], before.m_ul[1]);
    // The height difference between the upper corners stays the same: moving shifts the text
    // without turning it.
    EXPECT_NEAR(moved.m_ur[1] - moved.m_ul[1], before.m_ur[1] - before.m_ul[1], 0.002);
    EXPECT_EQ(text, kThree);
}

TEST_F(WaterMarkDialogTest, AnotherFaceIsStoredAndAFaceTheSystemLacksIsKept) {
    CString text = "<WaterMarks><WaterMark id=\"{1}\" text=\"one\" font=\"No Such Face 4711\" ul=\"76,556\" "
                   "ur=\"872,174\" ll=\"122,781\"/></WaterMarks>";
    CDWaterMark dlg(&text);
    CString chosen;
    DriveModal({[&](CWnd* d) {
        auto* fonts = static_cast<CComboBox*>(d->GetDlgItem(D::IDC_FONT));
        CString shown;
        // A face missing from the system still has its entry in the list and is the selected one,
        // so an OK without a choice writes the same name back.
        fonts->GetLBText(fonts->GetCurSel(), shown);
        EXPECT_EQ(shown, "No Such Face 4711");
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    CWaterMarks saved;
    saved.Read(text);
    ASSERT_EQ(saved.GetSize(), 1);
    EXPECT_EQ(saved[0].m_strFont, "No Such Face 4711");
    CDWaterMark again(&text);
    DriveModal({[&](CWnd* d) {
        auto* fonts = static_cast<CComboBox*>(d->GetDlgItem(D::IDC_FONT));
        // Takes whichever of the first two entries is not selected, so the test does not depend on
        // which fonts are installed, only on there being two entries.
        const int other = fonts->GetCurSel() == 0 ? 1 : 0;
        fonts->GetLBText(other, chosen);
        AfxUserSelect(fonts, other);
        // The entity in the picture takes the new face at once, before anything is saved.
        EXPECT_EQ(again.m_pEntity->m_strFace, chosen);
        Click(d, IDOK);
    }});
    EXPECT_EQ(again.DoModal(), IDOK);
    CWaterMarks changed;
    changed.Read(text);
    ASSERT_EQ(changed.GetSize(), 1);
    EXPECT_EQ(changed[0].m_strFont, chosen);
}

TEST_F(WaterMarkDialogTest, BrowseOnlyAllowsSelectingAndNothingElse) {
    // Set before the dialog is made, so that it opens in browse-only mode.
    App().WriteProfileInt("ProgramDefault", "WatermarkBehavior", 1);
    CString text = kThree;
    CDWaterMark dlg(&text);
    DriveModal({[&](CWnd* d) {
        for (int id : {D::IDC_TEXT, D::IDC_DELETE, D::IDC_FONT, D::IDC_NEW})
            EXPECT_FALSE(d->GetDlgItem(id)->IsWindowEnabled()) << id;
        EXPECT_TRUE(d->GetDlgItem(D::IDC_TEXTS)->IsWindowEnabled());
        AfxUserSelect(d->GetDlgItem(D::IDC_TEXTS), 1);
        EXPECT_EQ(TextOf(d, D::IDC_TEXT), "two");
        const CWaterMark before = *dlg.GetCurrent();
        const CPoint grip = dlg.m_pPreviewGraph->WorldToDevice(dlg.MoveHandle());
        // The drag starts with the hover that would normally set mode 1. Here the mode stays 0, so
        // the press finds no grip to take and the corner keeps its place.
        Drag(dlg.GetPicture(), grip, 30, 30);
        EXPECT_EQ(dlg.GetDragMode(), 0);
        EXPECT_EQ(dlg.GetCurrent()->m_ul[0], before.m_ul[0]);
        // OK still writes the text in this mode, with the chosen mark moved to the front.
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    CWaterMarks saved;
    saved.Read(text);
    ASSERT_EQ(saved.GetSize(), 3);
    EXPECT_EQ(saved[0].m_strId, "{2}");  // the chosen one prints
}

}  // namespace
