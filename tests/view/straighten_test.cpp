// The straightening tools: the turn to the nearest horizontal, asking once
// across a zoom detour, and the orthogonal adjustment at once or along a
// reference line.
#include <cmath>
#include <vector>

#include "platform/mfc/win/winhooks.h"
#include "raster/dialogs/rasterops.h"
#include "tests/view/vecdoctest.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "view/tools/navtools.h"
#include "view/tools/straighten.h"

namespace {

// The tests set a tool on a real view, call its mouse handlers directly with device points and
// then measure the lines in the database. Questions and dialogs are answered by a message box hook
// or by modal drivers, which must be in place before SetTool because they appear during that call.
// Since no view handler is involved, a FALSE answer from a tool does not switch tools here.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;

TEST(HorizontalTurn, BringsEachQuadrantToTheNearestHorizontal) {
    struct Case {
        // The line's angle plus the turn is a multiple of 180: 100 + 80 = 180 and 200 + 340 = 540.
        // The upright lines, 90 and 270, both turn by 270, which is a quarter turn back.
        double d, turn; // degrees
    } cases[] = {
            {100, 80}, {10, 350}, {200, 340}, {90, 270}, {180, 0}, {270, 270}, {300, 60}, {170, 10},
    };
    for (const Case& c : cases) EXPECT_NEAR(HorizontalTurn(c.d * kDeg), c.turn * kDeg, 1e-9) << c.d;
}

class StraightenTest : public VecDocTest {
protected:
    static void SetUpTestSuite() { RegisterRasterOpsResources(); }
    // The hook may hold a reference to a local of the finished test, so it is removed before the
    // base class tears down the document and view.
    void TearDown() override {
        AfxClearModalDrivers();
        AfxSetMessageBoxHook(nullptr);
        VecDocTest::TearDown();
    }
    // Ends are rounded to whole world units, so a measured direction can differ slightly from the
    // one asked for. At 100 degrees, 40 mm gives about -6.95 mm in x and 39.39 mm in y.
    POSITION Line(CPoint from, double degrees, int lengthMm = 40) {
        const double a = degrees * kDeg;
        return doc.m_pVdb->AddLine(from.x, from.y, from.x + int(std::lround(lengthMm * kMm * std::cos(a))),
                                   from.y + int(std::lround(lengthMm * kMm * std::sin(a))), FALSE, nullptr);
    }
    CPoint Start(POSITION pos) const {
        POINT p{};
        static_cast<CEntityLine*>(doc.m_pVdb->GetEntityAt(pos))->GetStartPoint(&p);
        return p;
    }
    CPoint End(POSITION pos) const {
        POINT p{};
        static_cast<CEntityLine*>(doc.m_pVdb->GetEntityAt(pos))->GetEndPoint(&p);
        return p;
    }
    // Brings the angle from atan2 into 0 to 2 pi, so -10 degrees reads as 350. A test that expects
    // a value around zero has to map it back.
    double Direction(POSITION pos) const {
        const CPoint a = Start(pos), b = End(pos);
        return std::fmod(std::atan2(double(b.y - a.y), double(b.x - a.x)) + 2 * kPi, 2 * kPi);
    }
    // Tools take device points while entities are stored in world units, hence the conversion.
    CPoint Middle(POSITION pos) const {
        const CPoint a = Start(pos), b = End(pos);
        return view->m_pGraph->WorldToDevice((a.x + b.x) / 2, (a.y + b.y) / 2);
    }
};

TEST_F(StraightenTest, TheHorizontalToolTurnsTheDrawingSoThatTheClickedLineLies) {
    struct Case {
        // Turns are signed here: -10 is the same turn as 350.
        double degrees, turn;
    } cases[] = {{100, 80}, {10, -10}, {200, -20}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.degrees);
        const POSITION clicked = Line(CPoint(60 * kMm, 50 * kMm), k.degrees);
        // This second line starts out horizontal, so its direction afterwards is the turn itself
        // and shows that more than the clicked line was turned.
        const POSITION other = doc.m_pVdb->AddLine(120 * kMm, 100 * kMm, 160 * kMm, 100 * kMm, FALSE, nullptr);
        view->SetTool(kToolHorizontal);
        ASSERT_EQ(Tool()->GetToolId(), kToolHorizontal);
        const CPoint m = Middle(clicked);
        EXPECT_FALSE(Tool()->OnLButtonDown(view, m.x, m.y, MK_LBUTTON));
        EXPECT_LE(std::abs(Start(clicked).y - End(clicked).y), 2) << "the clicked line is horizontal";
        double turned = Direction(other);
        // 350 degrees becomes -10, to compare with the signed table.
        if (turned > kPi) turned -= 2 * kPi;
        EXPECT_NEAR(turned, k.turn * kDeg, 1e-3);
        view->SetTool(kToolPlain);
        // Both lines go, so the next case's click, near the same start, cannot pick an old one.
        doc.m_pVdb->RemoveEntity(clicked);
        doc.m_pVdb->RemoveEntity(other);
    }
}

TEST_F(StraightenTest, TheHorizontalToolAsksOnceAndNotAgainAfterAZoomDetour) {
    const POSITION line = Line(CPoint(60 * kMm, 50 * kMm), 10);
    // Selected before the tool is set, since the question concerns the selection.
    doc.m_pVdb->Select(line, TRUE);
    int asked = 0;
    AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT) {
        ++asked;
        EXPECT_EQ(text, "Adjust only selected entities ?");
        return IDYES;
    });
    view->SetTool(kToolHorizontal);
    EXPECT_EQ(asked, 1);
    view->SetTool(kToolZoom);
    view->SetTool(kToolHorizontal);
    EXPECT_EQ(asked, 1);
    auto* tool = dynamic_cast<CHorizontalTool*>(Tool());
    ASSERT_NE(tool, nullptr);
    // The Yes given before the detour still holds.
    EXPECT_FALSE(tool->TurnsEverything());
    // A pick that hits nothing changes nothing.
    const CPoint before = End(line);
    EXPECT_FALSE(tool->OnLButtonDown(view, 790, 590, MK_LBUTTON));
    EXPECT_EQ(End(line), before);
}

TEST_F(StraightenTest, TheOrthogonalAdjustmentRunsAtOnceOrAlongTheReferenceLine) {
    // A line 0.4 degrees off the horizontal: its ends are within the
    // adjustment of 0.8 mm of it.
    const POSITION line = Line(CPoint(40 * kMm, 60 * kMm), 0.4, 80);
    // 80 mm at 0.4 degrees rises by about 0.56 mm.
    const double before = Direction(line);
    // Cancel: nothing.
    AfxPushModalDriver([](CWnd* d) {
        AfxUserClick(d->GetDlgItem(IDCANCEL));
        return false;
    });
    view->SetTool(kToolOrtho);
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
    EXPECT_DOUBLE_EQ(Direction(line), before);
    // With "Baseline" nothing changes until the line is released.
    AfxPushModalDriver([](CWnd* d) {
        // The box is ticked before OK, which ends the dialog.
        AfxUserClick(d->GetDlgItem(IDC_ORTHO_BASELINE));
        AfxUserClick(d->GetDlgItem(IDOK));
        return false;
    });
    view->SetTool(kToolOrtho);
    ASSERT_EQ(Tool()->GetToolId(), kToolOrtho);
    EXPECT_DOUBLE_EQ(Direction(line), before);
    // Through a zoom detour the dialog's choice stays.
    view->SetTool(kToolZoom);
    // No driver is pushed for this return to the tool, as the dialog is not expected again.
    view->SetTool(kToolOrtho);
    ASSERT_EQ(Tool()->GetToolId(), kToolOrtho);
    // A reference line along the line itself: the line stays.
    const CPoint s = Middle(line) - CPoint(150, 0), e = Middle(line) + CPoint(150, 0);
    Tool()->OnLButtonDown(view, s.x, s.y, MK_LBUTTON | MK_CONTROL);
    Tool()->OnMouseMove(view, e.x, e.y, MK_LBUTTON);
    // Dragging only moves the reference line; the entity waits for the release.
    EXPECT_DOUBLE_EQ(Direction(line), before);
    auto* ortho = dynamic_cast<COrthoTool*>(Tool());
    ASSERT_NE(ortho, nullptr);
    ASSERT_NE(ortho->GetLine(), nullptr);
    // With Ctrl the line starts on the entity's snap point.
    const CPoint snapped = ortho->GetLine()->start;
    // The expected y is the line's own height at the snapped x, start y plus the x distance times
    // tan 0.4 degrees, within 2500 world units.
    EXPECT_LE(std::abs(snapped.y - (Start(line).y + int((snapped.x - Start(line).x) * std::tan(0.4 * kDeg)))), 2500);
    EXPECT_FALSE(Tool()->OnLButtonUp(view, e.x, e.y, MK_CONTROL));
    // The tolerance is far below 0.4 degrees, so a line straightened to the horizontal would fail.
    EXPECT_NEAR(Direction(line), before, 0.05 * kDeg);
    view->SetTool(kToolPlain);
    // Without "Baseline": straightened at once towards the horizontal.
    AfxPushModalDriver([](CWnd* d) {
        AfxUserClick(d->GetDlgItem(IDOK));
        return false;
    });
    view->SetTool(kToolOrtho);
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
    double now = Direction(line);
    // A direction just below zero reads as almost 2 pi and would otherwise miss the comparison.
    if (now > kPi) now -= 2 * kPi;
    // 0.001 radians is about 0.06 degrees, so the untouched line at 0.4 would not pass.
    EXPECT_NEAR(now, 0, 1e-3);
}

} // namespace
