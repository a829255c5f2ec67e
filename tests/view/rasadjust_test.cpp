// The raster rotation and calibration tools: the three-point control, its
// angle and Shift drags, the rotation run and its undo, the calibration
// cross with its length boxes, factors and run, and both tools' detours
// through the zoom tool.
#include <cmath>
#include <memory>

#include "afxcmn.h"
#include "tests/view/rasdoctest.h"
#include "view/tools/navtools.h"
#include "view/tools/pastetool.h"
#include "view/tools/rasadjust.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;

// The point at distance r from c, with the angle turning from the x axis towards growing y.
// Coordinates are rounded to whole units: 30 degrees and 100000 from (500000, 400000) give
// (586603, 450000).
CPoint Polar(CPoint c, double degrees, double r) {
    return CPoint(c.x + int(std::lround(r * std::cos(degrees * kDeg))),
                  c.y + int(std::lround(r * std::sin(degrees * kDeg))));
}

TEST(AdjustmentTools, EachNumberMakesItsTool) {
    struct Case {
        int number;
        const char* cls;
    } cases[] = {{12, "CRasRotateTool"}, {15, "CInfRasterTool"}, {16, "CInfBefRasterTool"}, {17, "CMoveRasterTool"},
                 {18, "COrthoTool"},     {19, "CEditPasteTool"}, {20, "CHorizontalTool"},   {41, "CRasCallibrate"}};
    for (const Case& c : cases) {
        // The caller owns the created tool, so the pointer deletes it at the end of each pass. No
        // view is involved: the tool is made but not started.
        std::unique_ptr<CTool> tool(CTool::CreateTool(c.number));
        EXPECT_EQ(tool->GetToolId(), c.number);
        EXPECT_STREQ(tool->GetRuntimeClass()->m_lpszClassName, c.cls);
    }
}

class RasRotateTest : public RasDocTest {
protected:
    void SetUp() override { Open(Page(200, 0, 800, 600, CRect(100, 100, 300, 200))); }
    // Asks the view afresh at each call, so a test sees the present control, or null, after a tool
    // change.
    CRotFri* Control() const { return RotationControlOf(view); }
};

// Expected places are device pixels around the middle (400, 300): the centre at (334, 300), the
// first arm's end at (433, 234) and the second's at (466, 300), an opening of about 33.7 degrees.
TEST_F(RasRotateTest, TheInitialControlHasAnArmUpRightAndAHorizontalArm) {
    view->SetTool(kToolRasRotate);
    ASSERT_EQ(Tool()->GetToolId(), kToolRasRotate);
    CRotFri* control = Control();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(view->m_nRotState, kRotModeFree);
    EXPECT_EQ(view->m_nRotValue, 4);
    // 800 x 600: w2 400, h2 300.
    EXPECT_EQ(Device(control->m_ptC), CPoint(400 - 66, 300));
    EXPECT_EQ(Device(control->m_ptA), CPoint(400 + 33, 300 - 66));
    EXPECT_EQ(Device(control->m_ptB), CPoint(400 + 66, 300));
    CString expected;
    // GetRotation is in radians, the balloon in degrees. The expected text uses the control's own
    // angle, so this checks the wording and the conversion; the angle itself is checked with fixed
    // numbers in the next test.
    expected.Format("Rotation angle: %.1lf degree", control->GetRotation() * 180 / kPi);
    EXPECT_EQ(control->m_balloon.GetText(), expected);
    EXPECT_EQ(control->m_balloon.GetCtrl()->GetTipStyle() & TTS_BALLOON, DWORD(TTS_BALLOON));
    // The handle tips sit on the three points.
    const CString* tip = control->m_tips.ToolTextAt(Device(control->m_ptA));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(*tip, "Move this handle to a suitable position");
}

TEST_F(RasRotateTest, TheAngleIsTheSignedTurnFromTheFirstArmToTheSecond) {
    view->SetTool(kToolRasRotate);
    CRotFri* control = Control();
    ASSERT_NE(control, nullptr);
    const CPoint c(100000, 100000);
    // The turn takes the short way round through 0: from 350 to 10 is 20 degrees, not -340, and
    // from 10 to 350 it is -20.
    struct Case {
        double first, second;
        const char* text;
    } cases[] = {
            {30, 10, "Rotation angle: -20.0 degree"}, {10, 30, "Rotation angle: 20.0 degree"},
            {350, 10, "Rotation angle: 20.0 degree"}, {10, 350, "Rotation angle: -20.0 degree"},
            {90, 0, "Rotation angle: -90.0 degree"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // SetPoints takes the centre, the first end and the second end, and the balloon must
        // follow at once, without a repaint.
        control->SetPoints(c, Polar(c, k.first, 50000), Polar(c, k.second, 50000));
        EXPECT_EQ(control->m_balloon.GetText(), k.text);
        EXPECT_EQ(control->IsNegative(), control->GetRotation() < 0);
    }
}

TEST_F(RasRotateTest, DragsMoveTheBodyAndShiftPutsAnArmEndOnTheAxes) {
    view->SetTool(kToolRasRotate);
    CRotFri* control = Control();
    ASSERT_NE(control, nullptr);
    // The body moves as a whole.
    const CPoint c0 = control->m_ptC, a0 = control->m_ptA, b0 = control->m_ptB;
    // Halfway along the horizontal second arm, clear of the handles at both ends, so that the drag
    // takes hold of the body and not of a point.
    const CPoint onBody((Device(c0).x + Device(b0).x) / 2, Device(c0).y);
    ASSERT_EQ(control->HitTest(onBody), kArmBody);
    Drag(onBody, onBody + CPoint(40, 20));
    // The movement is in world units while the drag was in pixels, so the test asks only that the
    // centre moved and that both ends moved by the same amount.
    const CSize moved = control->m_ptC - c0;
    EXPECT_GT(std::abs(moved.cx), 0);
    EXPECT_EQ(CSize(control->m_ptA - a0), moved);
    EXPECT_EQ(CSize(control->m_ptB - b0), moved);

    // With Shift the larger distance from the centre picks the axis: (120, -30) goes horizontal,
    // (20, -110) vertical.
    struct Case {
        int part;
        CPoint offset; // device pixels from C
        bool horizontal;
    } cases[] = {
            {kArmFirst, CPoint(120, -30), true},
            {kArmFirst, CPoint(20, -110), false},
            {kArmSecond, CPoint(-90, 40), true},
            {kArmSecond, CPoint(30, 30), false}, // equal distances: vertical
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.part << " " << k.offset.x << "," << k.offset.y);
        // The end is read again for each case because the case before has moved it.
        const CPoint end = Device(k.part == kArmFirst ? control->m_ptA : control->m_ptB);
        ASSERT_EQ(control->HitTest(end), k.part);
        Drag(end, Device(control->m_ptC) + k.offset, MK_SHIFT);
        const CPoint moved = k.part == kArmFirst ? control->m_ptA : control->m_ptB;
        // A horizontal arm shares the centre's y, a vertical one its x; the other coordinate is
        // left unchecked.
        if (k.horizontal)
            EXPECT_EQ(moved.y, control->m_ptC.y);
        else
            EXPECT_EQ(moved.x, control->m_ptC.x);
    }
}

TEST_F(RasRotateTest, StartingTheRotationTurnsTheRasterAndOneUndoPutsItBack) {
    view->SetTool(kToolRasRotate);
    CRotFri* control = Control();
    ASSERT_NE(control, nullptr);
    const CPoint c(500000, 400000);
    // From 30 to 10 degrees is a turn of -20, enough to change the pixels.
    control->SetPoints(c, Polar(c, 30, 100000), Polar(c, 10, 100000));
    // The menu offers the run on top.
    CMenu menu;
    menu.CreatePopupMenu();
    // The menu already holds an entry when the tool gets it, so finding the run at position 0
    // shows that it was inserted and not appended.
    menu.AppendMenu(MF_STRING, kCmdToolProperties, "Properties...");
    EXPECT_TRUE(Tool()->OnContextMenu(view, 10, 10, 0, &menu));
    EXPECT_EQ(menu.GetMenuItemID(0), kCmdStartRotation);
    CString label;
    menu.GetMenuString(0, label, MF_BYPOSITION);
    EXPECT_EQ(label, "Start the rotation");

    // The checksum stands for the pixels, and the size is kept beside it so that the undo is
    // checked for both.
    const uint64_t before = Checksum(doc.m_pRaster);
    const CSize size = doc.m_pRaster->GetSize();
    const int records = Records();
    view->SendMessage(WM_COMMAND, kCmdStartRotation);
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
    EXPECT_EQ(view->m_pRotControl, nullptr);
    EXPECT_EQ(view->m_nRotState, 0);
    EXPECT_NE(Checksum(doc.m_pRaster), before);
    // Exactly one record, or a single undo could not bring the whole raster back.
    EXPECT_EQ(Records(), records + 1);
    UndoLast(&doc, FALSE);
    EXPECT_EQ(doc.m_pRaster->GetSize(), size);
    EXPECT_EQ(Checksum(doc.m_pRaster), before);
}

TEST_F(RasRotateTest, TheZoomToolKeepsTheControlAndAnyOtherToolRemovesIt) {
    view->SetTool(kToolRasRotate);
    CRotFri* control = Control();
    ASSERT_NE(control, nullptr);
    const CPoint c(300000, 300000);
    // The points are moved away from the initial place; otherwise a newly made control could pass
    // for the kept one.
    control->SetPoints(c, Polar(c, 60, 80000), Polar(c, 0, 80000));
    view->SetTool(kToolZoom);
    // The pointers are compared, so a copy with the same points would not do.
    EXPECT_EQ(Control(), control);
    view->SetTool(kToolRasRotate);
    EXPECT_EQ(Control(), control);
    EXPECT_EQ(control->m_ptA, Polar(c, 60, 80000));
    view->SetTool(kToolPan);
    EXPECT_EQ(view->m_pRotControl, nullptr);
    EXPECT_EQ(view->m_nRotState, 0);
    // Without a control the value is -1 and the state 0, against 4 and kRotModeFree while there is
    // one.
    EXPECT_EQ(view->m_nRotValue, -1);
    // Back again: a new control at the initial place.
    view->SetTool(kToolRasRotate);
    // The control is asked for anew, since the earlier pointer belongs to the one the view has
    // given up.
    ASSERT_NE(Control(), nullptr);
    EXPECT_EQ(Device(Control()->m_ptB), CPoint(466, 300));
}

TEST_F(RasRotateTest, TheRunsAreEnabledOnlyWhileTheirToolIsCurrentAndTheViewPaintsTheControl) {
    // Sends the update request for one command and returns the filled-in state. A command that
    // nothing handles fails here, so a disabled result cannot simply mean an unanswered request.
    auto state = [&](UINT id) {
        CCmdUIState ui;
        ui.m_nID = id;
        EXPECT_TRUE(view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
        return ui;
    };
    // The view still has its plain tool here, so none of the runs has anything to work on.
    for (UINT id : {kCmdStartRotation, kCmdStartCalibration, kCmdPasteTransparent})
        EXPECT_FALSE(state(id).m_bEnabled) << id;
    // The rotation tool: its command and button checked, its run enabled.
    EXPECT_TRUE(state(32811).m_bEnabled);
    view->SetTool(kToolRasRotate);
    EXPECT_TRUE(state(kCmdStartRotation).m_bEnabled);
    // 32811 is the command whose check mark follows the rotation tool.
    EXPECT_EQ(state(32811).m_nCheck, 1);
    EXPECT_FALSE(state(kCmdStartCalibration).m_bEnabled);
    // A repaint draws the red control over the raster: the centre mark.
    view->RedrawNow();
    CSize size;
    const auto* px = reinterpret_cast<const DWORD*>(AfxGetSurface(view->m_hWnd, &size));
    ASSERT_NE(px, nullptr);
    const CPoint c = Device(Control()->m_ptC);
    // The pixel five to the right of the centre. The mask drops the top byte, and red is the
    // highest of the three colour bytes in this surface, unlike in a COLORREF.
    EXPECT_EQ(px[size_t(c.y) * size.cx + c.x + 5] & 0xFFFFFF, 0xFF0000u);
    view->SetTool(kToolPlain);
    view->RedrawNow();
    // The surface is fetched again after the repaint, so the check does not lean on a pointer
    // taken before it.
    px = reinterpret_cast<const DWORD*>(AfxGetSurface(view->m_hWnd, &size));
    EXPECT_NE(px[size_t(c.y) * size.cx + c.x + 5] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(RasRotateTest, ADocumentWithoutAnEditableRasterRefusesTheTools) {
    // SetUp has already opened a document with a raster, so that one is closed before one without
    // a raster is opened.
    Close();
    Open(nullptr, 1);
    for (int tool : {kToolRasRotate, kToolRasCalibrate}) {
        view->SetTool(tool);
        EXPECT_EQ(Tool()->GetToolId(), kToolPlain) << tool;
    }
    EXPECT_EQ(view->m_pRotControl, nullptr);
}

// --- calibration ---------------------------------------------------------------------------

class CalibrateTest : public RasDocTest {
protected:
    // A 200 dpi page of 800 x 600 pixels (101.6 x 76.2 mm), page scale 1.
    void SetUp() override { Open(Page(200, 0, 800, 600, CRect(100, 100, 300, 200))); }
    // The tool, begun through the dialog with the clicks.
    CRasCallibrate* Begin(std::vector<int> clicks = {}) {
        // The answer has to be prepared before SetTool, which runs the dialog before it returns.
        // If the tool is refused the cast gives null, which the tests check before going on.
        AnswerDialog(clicks);
        view->SetTool(kToolRasCalibrate);
        return dynamic_cast<CRasCallibrate*>(Tool());
    }
    // Types into a box and leaves it, as the view's EN_KILLFOCUS has it.
    void Type(CRasCallibrate* tool, int arm, LPCTSTR text) {
        CEdit* box = tool->GetBox(arm);
        box->SetWindowText(text);
        // Setting the text does not move the focus, so the notice is sent by hand: the box's id in
        // the low word, EN_KILLFOCUS in the high word and the window handle in lParam. Without it
        // the tool would not take over the length.
        view->SendMessage(WM_COMMAND, MAKEWPARAM(arm ? kIdSecondArmBox : kIdFirstArmBox, EN_KILLFOCUS),
                          reinterpret_cast<LPARAM>(box->m_hWnd));
    }
    static CString BoxText(CRasCallibrate* tool, int arm) {
        CString s;
        tool->GetBox(arm)->GetWindowText(s);
        return s;
    }
};

TEST_F(CalibrateTest, UntypedTheFactorsAreWholeAndTheRunOnlyAddsAnUndoRecord) {
    CRasCallibrate* tool = Begin();
    ASSERT_NE(tool, nullptr);
    CCalibCross* cross = tool->GetCross();
    // A straight above C, B to its right.
    EXPECT_EQ(cross->m_ptA.x, cross->m_ptC.x);
    EXPECT_EQ(cross->m_ptB.y, cross->m_ptC.y);
    // Find must give 0, so the balloon begins with the two factors; the pixel width only has to
    // come somewhere after them.
    EXPECT_TRUE(cross->m_balloon.GetText().Find("Adjustment in X: 100.0%\nAdjustment in Y: 100.0%") == 0)
            << cross->m_balloon.GetText().GetString();
    EXPECT_TRUE(cross->m_balloon.GetText().Find("Width: 800 pixels") > 0);
    // The boxes are child edits of the view, at the arms' middles.
    for (int arm : {0, 1}) {
        CEdit* box = tool->GetBox(arm);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetParent(), view);
        EXPECT_TRUE(box->GetStyle() & WS_VISIBLE);
        CRect r;
        box->GetWindowRect(&r);
        // GetWindowRect answers in screen coordinates, while the arm ends are in the view's, so
        // the rectangle is converted before the two are compared.
        view->ScreenToClient(&r);
        const CPoint end = Device(arm ? cross->m_ptB : cross->m_ptA), c = Device(cross->m_ptC);
        EXPECT_NEAR(r.CenterPoint().x, (c.x + end.x) / 2, 2);
        EXPECT_NEAR(r.CenterPoint().y, (c.y + end.y) / 2, 2);
        EXPECT_EQ(r.Width(), 60);
        EXPECT_EQ(r.Height(), 12);
    }
    const uint64_t before = Checksum(doc.m_pRaster);
    const int records = Records();
    view->SendMessage(WM_COMMAND, kCmdStartCalibration);
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
    // Even with both factors at 100% the run leaves an undo record, while size and pixels stay as
    // they were.
    EXPECT_EQ(Records(), records + 1);
    EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(800, 600));
    EXPECT_EQ(Checksum(doc.m_pRaster), before);
}

TEST_F(CalibrateTest, ATypedLengthShowsInTheUnitAndBecomesTheArmsTrueLength) {
    // The unit is set before the tool begins. A foot is 304.8 mm or 3048000 world units, so ten
    // feet are 30480000, and 15240000 at a page scale of 2.
    units.defUnit = 5; // Feet
    CRasCallibrate* tool = Begin();
    ASSERT_NE(tool, nullptr);
    Type(tool, 0, "10");
    EXPECT_EQ(BoxText(tool, 0), "10.00 feet");
    EXPECT_EQ(tool->GetTrueLength(0), 10 * 3048000);
    // At a page scale of 2 the same feet are half the world units.
    *doc.GetPageScale() = 2;
    Type(tool, 1, "10");
    EXPECT_EQ(BoxText(tool, 1), "10.00 feet");
    EXPECT_EQ(tool->GetTrueLength(1), 10 * 3048000 / 2);
}

TEST_F(CalibrateTest, ALengthNotAboveZeroIsRefusedAndTheBoxShowsTheOldValue) {
    CRasCallibrate* tool = Begin();
    ASSERT_NE(tool, nullptr);
    Type(tool, 0, "25");
    const int kept = tool->GetTrueLength(0);
    ASSERT_EQ(kept, 250000);
    // Zero, a negative number, a word and nothing at all: in each case the box must go back to the
    // formatted old length and not keep the typed text.
    for (LPCTSTR typed : {"0", "-5", "abc", ""}) {
        SCOPED_TRACE(typed);
        Type(tool, 0, typed);
        EXPECT_EQ(tool->GetTrueLength(0), kept);
        EXPECT_EQ(BoxText(tool, 0), "25.00 mm");
    }
}

TEST_F(CalibrateTest, EachArmCountsAlongAnAxisInProportionToItsExtent) {
    CRasCallibrate* tool = Begin();
    ASSERT_NE(tool, nullptr);
    CCalibCross* cross = tool->GetCross();
    const CPoint c(400000, 300000);
    // Both lengths are typed again in each case, so none carries over from the case before.
    struct Case {
        double first, second;         // arm directions, degrees
        double firstTrue, secondTrue; // true lengths as multiples of the 200000 arms
        double fx, fy;
    } cases[] = {
            {90, 0, 1, 2, 2, 1},     // the horizontal arm changes only fx
            {90, 0, 1.5, 1, 1, 1.5}, // the vertical arm only fy
            {45, 45, 2, 2, 2, 2},    // both along both
            {90, 90, 1, 1, 1, 1},    // no arm along x: x keeps its size
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.first << " " << k.second << " " << k.firstTrue << " " << k.secondTrue);
        cross->SetPoints(c, Polar(c, k.first, 200000), Polar(c, k.second, 200000));
        // The arms are 200000 units or 20 mm long, so the multiples 1, 1.5 and 2 are typed as 20,
        // 30 and 40. Any other multiple would be typed as 40; a new case needs its own text here.
        Type(tool, 0, k.firstTrue == 1 ? "20" : k.firstTrue == 1.5 ? "30" : "40");
        Type(tool, 1, k.secondTrue == 1 ? "20" : "40");
        // The tolerance allows for arm ends rounded to whole units, as at 45 degrees, where each
        // extent is 141421.
        EXPECT_NEAR(tool->GetFactorX(), k.fx, 1e-4);
        EXPECT_NEAR(tool->GetFactorY(), k.fy, 1e-4);
    }
    // The run resizes the raster to the new size.
    cross->SetPoints(c, Polar(c, 90, 200000), Polar(c, 0, 200000));
    Type(tool, 0, "30");
    Type(tool, 1, "10");
    // 30 mm typed for the 20 mm upright arm gives 1.5 and 600 rows become 900; 10 mm for the level
    // arm gives 0.5 and 800 columns become 400. The size is asked for before the run, which ends
    // the tool.
    EXPECT_EQ(tool->GetNewSize(), CSize(400, 900));
    view->SendMessage(WM_COMMAND, kCmdStartCalibration);
    EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(400, 900));
    // The resolution stays, so the new length comes from the number of pixels alone.
    EXPECT_EQ(doc.m_pRaster->GetDpi(), 200);
}

TEST_F(CalibrateTest, SimpleScalingShowsOneArmAndOneBoxAndScalesBothAxesAlike) {
    CRasCallibrate* tool = Begin({IDC_CALIB_TYPE1});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->IsSimple());
    CCalibCross* cross = tool->GetCross();
    // The unused second arm is folded onto the centre, and its box still exists but is hidden.
    EXPECT_EQ(cross->m_ptB, cross->m_ptC);
    EXPECT_TRUE(tool->GetBox(0)->GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(tool->GetBox(1)->GetStyle() & WS_VISIBLE);
    const int measured = tool->GetTrueLength(0);
    CString twice;
    // World units are turned into millimetres for typing. Rounding to two decimals is why the
    // factor is compared with 2 only to within 0.001, while the two axes must agree with each
    // other.
    twice.Format("%.2f", measured / 10000.0 * 2);
    Type(tool, 0, twice);
    EXPECT_NEAR(tool->GetFactorX(), 2, 1e-3);
    EXPECT_DOUBLE_EQ(tool->GetFactorX(), tool->GetFactorY());
}

TEST_F(CalibrateTest, AZoomDetourKeepsTheCrossTheLengthsAndTheMethod) {
    CRasCallibrate* tool = Begin({IDC_CALIB_TYPE1});
    ASSERT_NE(tool, nullptr);
    Type(tool, 0, "33");
    // The points are copied now because the tool is looked up again after the detour.
    const CPoint c = tool->GetCross()->m_ptC, a = tool->GetCross()->m_ptA;
    view->SetTool(kToolZoom);
    // While the zoom tool is current the view holds the calibration's state for the tool that
    // comes back.
    ASSERT_NE(view->PeekHandOver(), nullptr);
    // No dialog this time: a dialog would be cancelled and the tool refused.
    AnswerDialog({}, IDCANCEL);
    view->SetTool(kToolRasCalibrate);
    // The prepared Cancel should still be waiting unused, so it is cleared before it can answer a
    // later dialog.
    AfxClearModalDrivers();
    tool = dynamic_cast<CRasCallibrate*>(Tool());
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->IsSimple());
    EXPECT_EQ(tool->GetCross()->m_ptC, c);
    EXPECT_EQ(tool->GetCross()->m_ptA, a);
    // 33 mm are 330000 world units: the typed length has come back, not the one measured along the
    // arm.
    EXPECT_EQ(tool->GetTrueLength(0), 330000);
    EXPECT_EQ(BoxText(tool, 0), "33.00 mm");
}

TEST_F(CalibrateTest, CancelInTheDialogEndsTheTool) {
    AnswerDialog({}, IDCANCEL);
    view->SetTool(kToolRasCalibrate);
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
    // The boxes went with the tool.
    EXPECT_EQ(view->GetDlgItem(kIdFirstArmBox), nullptr);
}

} // namespace
