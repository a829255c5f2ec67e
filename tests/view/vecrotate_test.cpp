// The rotate and vertical adjustment tools: the turn to the nearest vertical,
// everything or only the selection, and a rotation without a move.
#include <cmath>
#include <vector>

#include "platform/mfc/win/winhooks.h"
#include "tests/view/vecdoctest.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "view/tools/vecrotate.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Multiplying degrees by this gives radians, the unit VerticalTurn takes and returns.
constexpr double kDeg = kPi / 180;

// The turn is never negative, so a small step back shows up as nearly a full circle: 100 degrees
// needs 350, since 100 + 350 = 450, which is 90 again. The two horizontals both end at 90 (0 + 90
// and 180 + 270), while 359 ends at 270 (359 + 271 = 630).
TEST(VerticalTurn, BringsEachQuadrantToTheNearestVertical) {
    struct Case {
        double d, turn;  // degrees
    } cases[] = {
        {80, 10}, {100, 350}, {90, 0}, {180, 270}, {260, 10}, {280, 350}, {0, 90}, {359, 271},
    };
    for (const Case& c : cases) EXPECT_NEAR(VerticalTurn(c.d * kDeg), c.turn * kDeg, 1e-9) << c.d;
}

class VecRotateTest : public VecDocTest {
protected:
    // A line of 40 mm from the centre point at the angle (degrees).
    POSITION Line(CPoint from, double degrees) {
        const double a = degrees * kDeg;
        // The far end is rounded to whole world units, so the line's real angle differs slightly
        // from the one asked for; the checks on it therefore need a tolerance.
        return doc.m_pVdb->AddLine(from.x, from.y, from.x + int(std::lround(40 * kMm * std::cos(a))),
                                   from.y + int(std::lround(40 * kMm * std::sin(a))), FALSE, nullptr);
    }
    // Looks the entity up by its position on every call, so a call after the tool has run reads
    // the turned coordinates. The cast is unchecked: the position must hold a CEntityLine.
    static CPoint Start(POSITION pos, CQZVdb* vdb) {
        POINT p{};
        static_cast<CEntityLine*>(vdb->GetEntityAt(pos))->GetStartPoint(&p);
        return p;
    }
    static CPoint End(POSITION pos, CQZVdb* vdb) {
        POINT p{};
        static_cast<CEntityLine*>(vdb->GetEntityAt(pos))->GetEndPoint(&p);
        return p;
    }
    // Clicks the middle of the line with the vertical tool.
    void AdjustAt(POSITION pos) {
        const CPoint a = Start(pos, doc.m_pVdb), b = End(pos, doc.m_pVdb);
        // The tools take device coordinates, so the world midpoint is converted first. The
        // midpoint keeps the click on the line and away from both ends.
        const CPoint d = view->m_pGraph->WorldToDevice((a.x + b.x) / 2, (a.y + b.y) / 2);
        EXPECT_FALSE(view->GetTool()->OnLButtonDown(view, d.x, d.y, MK_LBUTTON));
    }
};

TEST_F(VecRotateTest, AdjustingMakesTheClickedLineVerticalAndTurnsEverything) {
    // One angle from each quadrant; the turns expected are 10, 350, 80 and 280 degrees.
    for (double degrees : {80.0, 100.0, 190.0, 350.0}) {
        SCOPED_TRACE(degrees);
        // With nothing selected the tool turns the whole drawing, which is what this test needs; a
        // selection would bring up the question tested below.
        doc.m_pVdb->ClearSelection();
        const POSITION clicked = Line(CPoint(60 * kMm, 50 * kMm), degrees);
        // This line runs from left to right at angle 0, so its angle afterwards is the turn
        // itself.
        const POSITION other = doc.m_pVdb->AddLine(120 * kMm, 100 * kMm, 160 * kMm, 100 * kMm, FALSE, nullptr);
        view->SetTool(kToolVertical);
        ASSERT_EQ(view->GetTool()->GetToolId(), kToolVertical);
        AdjustAt(clicked);
        const CPoint a = Start(clicked, doc.m_pVdb), b = End(clicked, doc.m_pVdb);
        // Two world units of slack, because the turned ends are whole numbers.
        EXPECT_LE(std::abs(a.x - b.x), 2) << "the clicked line is vertical";
        // The other (horizontal) line turned by the same angle.
        const CPoint c = Start(other, doc.m_pVdb), e = End(other, doc.m_pVdb);
        // atan2 gives negative angles for the lower half; adding a full circle and taking the
        // remainder brings them into the range VerticalTurn uses. For the 350 degree line, -80
        // becomes 280.
        const double turned = std::fmod(std::atan2(double(e.y - c.y), double(e.x - c.x)) + 2 * kPi, 2 * kPi);
        EXPECT_NEAR(turned, VerticalTurn(degrees * kDeg), 1e-3);
        view->SetTool(kToolPlain);
        // Both lines go before the next pass, which draws its own pair in the same places and must
        // not pick or turn an old one.
        doc.m_pVdb->RemoveEntity(clicked);
        doc.m_pVdb->RemoveEntity(other);
    }
}

TEST_F(VecRotateTest, YesTurnsOnlyTheSelectionEvenWhenTheClickedLineIsNotInIt) {
    const POSITION clicked = Line(CPoint(60 * kMm, 50 * kMm), 80);
    const POSITION chosen = doc.m_pVdb->AddLine(120 * kMm, 100 * kMm, 160 * kMm, 100 * kMm, FALSE, nullptr);
    doc.m_pVdb->Select(chosen, TRUE);
    const CPoint before = End(clicked, doc.m_pVdb), chosenBefore = End(chosen, doc.m_pVdb);
    std::vector<CString> asked;
    // The hook has to be in place before SetTool, because the question is asked while the tool
    // begins and not at the click. It captures a local by reference, so it is taken out again
    // before the test ends.
    AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT) {
        asked.push_back(text);
        return IDYES;
    });
    view->SetTool(kToolVertical);
    AfxSetMessageBoxHook(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Adjust only selected entities ?");
    // The unselected line only supplies the angle: at 80 degrees it asks for a turn of 10, which
    // is then applied to the chosen line alone.
    AdjustAt(clicked);
    EXPECT_EQ(End(clicked, doc.m_pVdb), before);
    EXPECT_NE(End(chosen, doc.m_pVdb), chosenBefore);
}

TEST_F(VecRotateTest, RotatePressWithoutMovingRecordsOneGroupAndMovesNothing) {
    const POSITION line = doc.m_pVdb->AddLine(50 * kMm, 50 * kMm, 90 * kMm, 70 * kMm, FALSE, nullptr);
    // Without a selection the tool does not begin.
    view->SetTool(kToolVecRotate);
    EXPECT_EQ(view->GetTool()->GetToolId(), kToolPlain);
    doc.m_pVdb->Select(line, TRUE);
    view->SetTool(kToolVecRotate);
    ASSERT_EQ(view->GetTool()->GetToolId(), kToolVecRotate);
    const CPoint a = Start(line, doc.m_pVdb), b = End(line, doc.m_pVdb);
    const int records = Records();
    const CPoint d = view->m_pGraph->WorldToDevice(a);
    EXPECT_FALSE(view->GetTool()->OnLButtonDown(view, d.x, d.y, MK_LBUTTON));
    EXPECT_EQ(Start(line, doc.m_pVdb), a);
    EXPECT_EQ(End(line, doc.m_pVdb), b);
    // The press alone already records for undo, although both ends stay where they were.
    EXPECT_GE(Records(), records + 2);
    EXPECT_TRUE(doc.m_pUndo && doc.m_pUndo->IsGroup());
}

TEST_F(VecRotateTest, ShiftPutsTheHandleOnTheCentresAxesAndLeavingUnturnedGoesToTheSelectionTool) {
    const POSITION line = doc.m_pVdb->AddLine(50 * kMm, 50 * kMm, 90 * kMm, 70 * kMm, FALSE, nullptr);
    doc.m_pVdb->Select(line, TRUE);
    view->SetTool(kToolVecRotate);
    auto* tool = dynamic_cast<CVecRotateTool*>(view->GetTool());
    ASSERT_NE(tool, nullptr);
    // The offsets below are measured from the tool's own centre, so the test does not depend on
    // how that centre is chosen.
    const CPoint c = tool->GetCentre();
    struct Case {
        CPoint offset;  // world units from the centre
        double turn;    // quarter turns
    } cases[] = {
        {{30 * kMm, 3 * kMm}, 0}, {{-2 * kMm, 30 * kMm}, 1}, {{-30 * kMm, -5 * kMm}, 2}, {{4 * kMm, -30 * kMm}, 3},
    };
    // Each offset lies a few degrees off an axis: (30, 3) is about 5.7 degrees from it. With Shift
    // held the turn must still come out as a whole number of quarter turns.
    for (const Case& k : cases) {
        const CPoint d = view->m_pGraph->WorldToDevice(c.x + k.offset.x, c.y + k.offset.y);
        tool->OnMouseMove(view, d.x, d.y, MK_SHIFT);
        const double quarters = tool->GetTurn() / (kPi / 2);
        EXPECT_NEAR(quarters, std::round(quarters), 1e-9) << k.offset.x << "," << k.offset.y;
    }
    // Starts as a different tool than the one expected, so the check passes only if End writes the
    // value.
    int next = kToolPlain;
    tool->End(view, &next);
    EXPECT_EQ(next, kToolVecArrow);
    view->SetTool(kToolPlain);
}

}  // namespace
