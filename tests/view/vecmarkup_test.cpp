// The markup tools in a headless window: the two-click scheme, the hole
// question, Shift squares, the chain and its "Cancel", arrows, symbols and
// freehand strokes.
#include <memory>

#include "platform/mfc/win/winhooks.h"
#include "tests/view/vectooltest.h"
#include "vector/entcircle.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/entrect.h"
#include "vector/entsymbol.h"
#include "view/tools/vecmarkup.h"
#include "view/tools/vecpoly.h"

namespace {

// Presses and moves are played on the markup tools in a window, then the entities, the host's
// applied defaults and the tool's flags are compared with tables of cases. Most tests go through
// Shape, which chooses a tool and makes one two-click drag; the chain and the freehand stroke send
// their own events. Cases that count entities reopen the document first, so each begins with an
// empty drawing. A message box hook answers the hole question in place of a user.
class VecMarkupTest : public VecToolTest {
protected:
    void TearDown() override {
        // The hook holds references to a test's local variables, so it must be gone before
        // anything later shows a message box.
        AfxSetMessageBoxHook(nullptr);
        VecToolTest::TearDown();
    }
    CVecTwoClickTool* TwoClick() const { return dynamic_cast<CVecTwoClickTool*>(Tool()); }
    // First press, a move, second press, as the user does it.
    void Shape(int tool, CPoint a, CPoint b, UINT keys = 0) {
        view->SetTool(tool);
        // A failed assertion here only leaves Shape; the calling test goes on and fails at its own
        // checks.
        ASSERT_EQ(Tool()->GetToolId(), tool);
        Click(Dev(a.x, a.y));
        // The move gives the shape its extent before the second press, and it carries the same
        // keys, so that Shift shapes the rubber figure too.
        Move(Dev(b.x, b.y), keys);
        Click(Dev(b.x, b.y), keys);
    }
    CRect BoxMm(CEntity* e) const {
        CRect r;
        e->GetBoundRect(&r, 0);
        // CRect holds integers, so fractions of a millimetre are dropped and boxes compare in
        // whole millimetres.
        return CRect(r.left / kMm, r.top / kMm, r.right / kMm, r.bottom / kMm);
    }
};

TEST_F(VecMarkupTest, EachVectorToolNumberMakesItsClassWithItsPropertiesPages) {
    struct Case {
        int number;
        const char* name;
        int sheet;   // the properties sheet's page flags
    } cases[] = {
        {1, "CVecArrowTool", 4},      {3, "CVecLineTool", 4},       {4, "CVecCircleTool", 4},
        {5, "CVecArcTool", 4},        {6, "CVecBezierTool", 4},     {24, "CVecCircleToolDC", 0},
        {25, "CVecLineToolDC", 12},   {26, "CVecRectToolDC", 12},   {27, "CVecFreeTool", 0},
        {35, "CVecLinearrowTool", 12}, {37, "CVecSymbolTool", 0},   {40, "CVecSymbolTool", 0},
        {29, "CVecRectAreaTool", 12}, {30, "CVecRectAreaTool", 12},
    };
    for (const Case& c : cases) {
        // The tool belongs to the caller and is never set on the view; OnProperties is only handed
        // the view.
        std::unique_ptr<CTool> tool(CTool::CreateTool(c.number));
        EXPECT_STREQ(tool->GetRuntimeClass()->m_lpszClassName, c.name) << c.number;
        // Several numbers share a class, such as 29 and 30 or 37 and 40, so the tool must remember
        // the number it was made with.
        EXPECT_EQ(tool->GetToolId(), c.number);
        host.sheets.clear();
        tool->OnProperties(view);
        EXPECT_EQ(host.sheets, std::vector<int>{c.sheet}) << c.number;
    }
}

TEST_F(VecMarkupTest, ARectangleInsideAnAreaAsksForAHole) {
    struct Case {
        const char* name;
        bool area;
        int answer;
        int questions, entities, holes;
    } cases[] = {
        {"Yes: a hole and no rectangle", true, IDYES, 1, 1, 1},
        {"No: a rectangle over the area", true, IDNO, 1, 2, 0},
        {"outside any area: no question", false, IDYES, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Close();
        Open();
        CEntityPolyline* area = c.area ? Square(100, 100, 500, 500, 1) : nullptr;
        int questions = 0;
        AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT type) {
            ++questions;
            EXPECT_EQ(text, "Should a hole be created in the underlaying area object ?");
            // The low four bits hold the button set; the mask leaves out the icon and default
            // button flags.
            EXPECT_EQ(type & 0xF, UINT(MB_YESNO));
            return c.answer;
        });
        // Cleared after the area is made, so only what the rectangle tool applies is counted.
        host.applied.clear();
        Shape(kToolMarkupRect, {200, 200}, {300, 260});
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(int(Entities().size()), c.entities);
        if (area) {
            EXPECT_EQ(area->GetHoleCount(), c.holes);
        }
        // With a hole the area becomes the current entity and no "Rect" default is applied, as
        // there is no new rectangle to take it.
        if (c.holes) {
            EXPECT_EQ(Vdb()->GetCurrentEntity(), area);
            EXPECT_TRUE(host.applied.empty());
        } else {
            auto* rect = dynamic_cast<CEntityRect*>(Entities().back());
            ASSERT_NE(rect, nullptr);
            EXPECT_EQ(BoxMm(rect), CRect(200, 200, 300, 260));
            EXPECT_EQ(host.applied, std::vector<std::string>{"Rect"});
        }
        // Whatever the answer, the tool is idle again and ready for a new first press.
        EXPECT_EQ(TwoClick()->GetFlags(), 0u);
    }
}

TEST_F(VecMarkupTest, ShiftMakesSquaresOfTheShorterSideInTheQuadrantOfTheDrag) {
    struct Case {
        int tool;
        CPoint to;      // mm, from (300, 300)
        CRect square;   // mm, ordered
    } cases[] = {
        {kToolMarkupRect, {400, 350}, {300, 300, 350, 350}},
        {kToolMarkupRect, {250, 100}, {250, 250, 300, 300}},
        {kToolMarkupRect, {100, 380}, {220, 300, 300, 380}},
        // The rectangle area tool's kept area object (its dialog keeps it).
        {kToolRectArea, {100, 380}, {220, 300, 300, 380}},
        {kToolRectArea, {360, 200}, {300, 240, 360, 300}},
        {kToolFirstSymbol + 1, {360, 200}, {300, 240, 360, 300}},  // last: its symbol is checked below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tool << " to " << c.to.x << "," << c.to.y);
        Close();
        Open();
        // From (300, 300) to (100, 380) is 200 mm left and 80 mm down: the side is 80, and the
        // square keeps to the lower left, from (220, 300) to (300, 380).
        Shape(c.tool, {300, 300}, c.to, MK_SHIFT);
        ASSERT_EQ(Entities().size(), 1u);
        EXPECT_EQ(BoxMm(Entities()[0]), c.square);
    }
    auto* symbol = dynamic_cast<CEntitySymbols*>(Entities()[0]);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->m_nSymbol, 1);
}

TEST_F(VecMarkupTest, TheOtherTwoClickToolsMakeTheirShapes) {
    struct Case {
        int tool;
        const CRuntimeClass* made;
        const char* kind;
    } cases[] = {
        {kToolMarkupCircle, RUNTIME_CLASS(CEntityCircle), "Circle"},
        {kToolMarkupArrow, RUNTIME_CLASS(CEntityLine), "Arrow"},
        {kToolFirstSymbol, RUNTIME_CLASS(CEntitySymbols), "Symbol"},
        {kToolLastSymbol, RUNTIME_CLASS(CEntitySymbols), "Symbol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        Close();
        Open();
        host.applied.clear();
        // A drag with no height at all still makes each shape, as the 100 mm across are extent
        // enough. For the circle they are the radius, measured from the first press.
        Shape(c.tool, {300, 300}, {400, 300});
        ASSERT_EQ(Entities().size(), 1u);
        CEntity* e = Entities()[0];
        EXPECT_EQ(e->GetRuntimeClass(), c.made);
        EXPECT_EQ(host.applied, std::vector<std::string>{c.kind});
        EXPECT_EQ(TwoClick()->GetFlags(), 0u) << "back to idle";
        if (auto* circle = dynamic_cast<CEntityCircle*>(e)) {
            EXPECT_EQ(circle->m_ptCentre, CPoint(300 * kMm, 300 * kMm));
            EXPECT_EQ(circle->m_nRadius, 100 * kMm);
        } else if (auto* line = dynamic_cast<CEntityLine*>(e)) {
            EXPECT_EQ(line->m_bArrow, 1);
        } else if (auto* symbol = dynamic_cast<CEntitySymbols*>(e)) {
            // The symbol is the tool's distance from the first symbol tool, so that tool itself
            // draws symbol 0.
            EXPECT_EQ(symbol->m_nSymbol, c.tool - kToolFirstSymbol);
        }
    }
    // A second press before the shape spans 4 device pixels starts it again.
    view->SetTool(kToolMarkupRect);
    Click(Dev(100, 100));
    Move(Dev(102, 102));
    Click(Dev(102, 102));
    // The second press became the new first point. The one entity counted below is the symbol left
    // by the last case.
    EXPECT_EQ(TwoClick()->GetFirstPoint(), CPoint(102 * kMm, 102 * kMm));
    EXPECT_EQ(Entities().size(), 1u);
}

TEST_F(VecMarkupTest, TheChainMakesSeparateLinesAndCancelDropsThePendingLink) {
    view->SetTool(kToolMarkupLine);
    Click(Dev(100, 100));
    Move(Dev(200, 100));
    Click(Dev(200, 100));
    // From (200, 100) this is 10 mm across and 100 mm down, so the link turns vertical and x stays
    // 200.
    Move(Dev(210, 200), MK_SHIFT);
    EXPECT_EQ(TwoClick()->GetEndPoint(), CPoint(200 * kMm, 200 * kMm)) << "Shift: vertical";
    Click(Dev(200, 200), MK_SHIFT);
    // Starts a third link that is never pressed home, the one "Cancel" has to drop.
    Move(Dev(300, 300));
    ASSERT_EQ(Entities().size(), 2u);
    for (CEntity* e : Entities()) EXPECT_NE(dynamic_cast<CEntityLine*>(e), nullptr);
    // Each link starts where the one before ended, though they are separate entities.
    EXPECT_EQ(dynamic_cast<CEntityLine*>(Entities()[1])->m_ptStart, CPoint(200 * kMm, 100 * kMm));
    CMenu menu;
    ViewMenu(menu);
    Tool()->OnContextMenu(view, 0, 0, 0, &menu);
    const std::vector<UINT> items = Items(menu);
    // Stops the test before the three indexed reads below if the menu came out shorter.
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0], kCmdCancelTool);
    EXPECT_EQ(items[1], 0u);
    EXPECT_EQ(items[2], 57635u);
    view->SetTool(kToolPlain);   // what "Cancel" does
    EXPECT_EQ(Entities().size(), 2u);
    // Idle, the chain offers no "Cancel".
    view->SetTool(kToolMarkupLine);
    CMenu idle;
    ViewMenu(idle);
    Tool()->OnContextMenu(view, 0, 0, 0, &idle);
    EXPECT_EQ(idle.GetMenuItemCount(), 6u);
}

TEST_F(VecMarkupTest, AFreehandStrokeOfNPointsIsOnePolylineOfNMinusOneLines) {
    struct Case {
        std::vector<CPoint> stroke;   // device pixels
        int segments;                 // 0 nothing, 1 a single line
    } cases[] = {
        {{{100, 100}, {120, 110}, {140, 100}, {160, 130}, {162, 131}}, 3},
        {{{100, 100}, {150, 150}}, 1},
        {{{100, 100}, {102, 101}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments);
        Close();
        Open();
        host.applied.clear();
        view->SetTool(kToolFreehand);
        // The button goes down without the release that would end the stroke; the moves then carry
        // MK_LBUTTON.
        Tool()->OnLButtonDown(view, c.stroke[0].x, c.stroke[0].y, MK_LBUTTON);
        // Points too close to the last one are skipped. In the first case (162, 131) is only 2 and
        // 1 pixels from (160, 130), so four of five points count and make three segments. In the
        // last case just the first point remains, which is no line.
        for (size_t i = 1; i < c.stroke.size(); ++i) Move(c.stroke[i], MK_LBUTTON);
        Release(c.stroke.back());
        // The release empties the tool whether or not the stroke made an entity.
        EXPECT_EQ(dynamic_cast<CVecFreeTool*>(Tool())->GetPointCount(), 0);
        if (c.segments == 0) {
            EXPECT_TRUE(Entities().empty());
            continue;
        }
        ASSERT_EQ(Entities().size(), 1u);
        EXPECT_EQ(host.applied, std::vector<std::string>{"Freehand"});
        if (c.segments == 1) {
            // Two points give a plain line entity, not a polyline of one segment.
            EXPECT_NE(dynamic_cast<CEntityLine*>(Entities()[0]), nullptr);
            continue;
        }
        auto* poly = dynamic_cast<CEntityPolyline*>(Entities()[0]);
        ASSERT_NE(poly, nullptr);
        EXPECT_EQ(poly->GetSegmentCount(), c.segments);
        EXPECT_TRUE(poly->m_bFreehand);
        EXPECT_FALSE(poly->m_bClosed);
        POINT s{};
        poly->GetStartPoint(&s);
        // The view has not zoomed or moved since the press, so the same mapping gives the exact
        // world point the stroke began at.
        EXPECT_EQ(CPoint(s), view->m_pGraph->DeviceToWorld(c.stroke[0]));
    }
}

}  // namespace
