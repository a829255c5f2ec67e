// The vector drawing tools in a headless window: the entities they add, the
// joins at snapped end points, the line's Ctrl snap and the zoom interlude.
#include "tests/view/vectooltest.h"
#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entcircle.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "view/tools/vecdraw.h"

namespace {

// Clicks given in millimetres go through Dev to the current tool, and the entity list, the undo
// records and the host's applied defaults show what came of them. The tool's own step and points
// are read through Draw(), a cast of whatever tool is current. Snapping and joining are switched
// by the host settings "VectorSnap" and "Polyline", which the tests set before the clicks
// concerned. Undoing between rounds puts the drawing back to its first lines, so later counts and
// indexes rely on it.
class VecDrawTest : public VecToolTest {
protected:
    // Null while a tool of another class is current, as after SetTool(kToolZoom), so ask only once
    // a drawing tool is set again.
    CVecDrawTool* Draw() const { return dynamic_cast<CVecDrawTool*>(Tool()); }
    void ClickMm(int x, int y, UINT keys = 0) { Click(Dev(x, y), keys); }
};

TEST_F(VecDrawTest, EachToolAddsItsEntityWithItsDefaultsAndUndoRecords) {
    struct Case {
        int tool;
        std::vector<CPoint> clicks;   // mm
        const CRuntimeClass* made;
        const char* kind;   // markup default, null none
        int records;        // undo records of the one entity
    } cases[] = {
        {kToolVecLine, {{100, 100}, {300, 150}}, RUNTIME_CLASS(CEntityLine), nullptr, 3},
        {kToolVecCircle, {{100, 200}, {200, 100}, {300, 200}}, RUNTIME_CLASS(CEntityCircle), "Circle", 1},
        {kToolVecArc, {{100, 200}, {200, 100}, {300, 200}}, RUNTIME_CLASS(CEntityArc), "Arc", 3},
        {kToolVecArc, {{100, 200}, {200, 200}, {300, 200}}, RUNTIME_CLASS(CEntityArc), "Arc", 3},
        {kToolVecBezier, {{100, 200}, {200, 100}, {300, 300}, {400, 200}}, RUNTIME_CLASS(CEntityBezier), "Bezier",
         3},
    };
    // The second arc case has its three points on one row, y = 200, where no circle passes through
    // them; an arc entity with three records is expected all the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // A new document for each case keeps the counts apart. The last one stays open, as the
        // Bezier checks after the loop read its entity.
        Close();
        Open();
        host.applied.clear();
        view->SetTool(c.tool);
        ASSERT_EQ(Tool()->GetToolId(), c.tool);
        // A release without a press in this tool takes no point.
        Release(Dev(50, 50));
        EXPECT_EQ(Draw()->GetStep(), 1u);
        // The list is checked before each click, so only the last click may add the entity: for a
        // circle it is empty before clicks 0, 1 and 2.
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            EXPECT_TRUE(Entities().empty()) << "after click " << i;
            ClickMm(c.clicks[i].x, c.clicks[i].y);
        }
        ASSERT_EQ(Entities().size(), 1u);
        EXPECT_EQ(Entities()[0]->GetRuntimeClass(), c.made);
        EXPECT_EQ(Records(), c.records);
        EXPECT_EQ(host.applied, c.kind ? std::vector<std::string>{c.kind} : std::vector<std::string>{});
        EXPECT_EQ(Draw()->GetStep(), 1u) << "the tool starts over";
        EXPECT_FALSE(Draw()->IsFeedbackShown());
    }
    // The Bezier passes through its four points.
    auto* bezier = dynamic_cast<CEntityBezier*>(Entities()[0]);
    // Only the ends are compared: the inner control points of a Bezier curve need not lie on it,
    // so they can differ from the clicks.
    EXPECT_EQ(bezier->m_p[0], CPoint(100 * kMm, 200 * kMm));
    EXPECT_EQ(bezier->m_p[3], CPoint(400 * kMm, 200 * kMm));
}

TEST_F(VecDrawTest, AnArcSnappedToTwoLineEndsBecomesOnePolylineThatOneUndoTakesApart) {
    host.ints["VectorSnap"] = 1;
    host.ints["Polyline"] = 1;
    Line(100, 300, 200, 300);
    Line(400, 300, 500, 300);
    // Drops the records of the two lines, so that none left after UndoLast means the arc and both
    // joins were one step.
    ClearUndoList(&doc);
    view->SetTool(kToolVecArc);
    // 1 mm across and 2 mm down from the line's end at (200, 300), near enough to snap.
    ClickMm(201, 302);
    EXPECT_EQ(Draw()->GetPoint(0), CPoint(200 * kMm, 300 * kMm)) << "the first point snapped";
    EXPECT_NE(Draw()->GetStartJoin(), nullptr);
    ClickMm(300, 200);
    ClickMm(398, 301);
    const std::vector<CEntity*> list = Entities();
    ASSERT_EQ(list.size(), 1u);
    auto* poly = dynamic_cast<CEntityPolyline*>(list[0]);
    ASSERT_NE(poly, nullptr);
    // The first line, the arc and the second line.
    EXPECT_EQ(poly->GetSegmentCount(), 3);
    EXPECT_EQ(host.applied, std::vector<std::string>{"Arc"});
    UndoLast(&doc, FALSE);
    ASSERT_EQ(Entities().size(), 2u);
    for (CEntity* e : Entities()) EXPECT_NE(dynamic_cast<CEntityLine*>(e), nullptr);
    EXPECT_EQ(Records(), 0);

    // With "Polyline" off the arc only snaps.
    host.ints["Polyline"] = 0;
    // The tool is not chosen again after the setting changed, so it has to heed the new value for
    // the next arc.
    ClickMm(201, 302);
    ClickMm(300, 200);
    ClickMm(398, 301);
    ASSERT_EQ(Entities().size(), 3u);
    auto* arc = dynamic_cast<CEntityArc*>(Entities()[2]);
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->m_ptStart, CPoint(200 * kMm, 300 * kMm));
    EXPECT_EQ(arc->m_ptEnd, CPoint(400 * kMm, 300 * kMm));
}

TEST_F(VecDrawTest, AZoomBetweenTheSecondAndThirdClickKeepsThePointsButNotTheStartJoin) {
    host.ints["VectorSnap"] = 1;
    host.ints["Polyline"] = 1;
    Line(100, 300, 200, 300);
    view->SetTool(kToolVecArc);
    ClickMm(201, 302);
    ClickMm(300, 200);
    Move(Dev(350, 280));
    ASSERT_EQ(Draw()->GetStep(), 4u);
    ASSERT_TRUE(Draw()->IsFeedbackShown());
    // The third point is the mouse position of the move, not a click, and has to outlive the zoom
    // as well.
    const CPoint p1 = Draw()->GetPoint(0), p2 = Draw()->GetPoint(1), p3 = Draw()->GetPoint(2);
    view->SetTool(kToolZoom);
    // The view holds the half-built shape while the zoom tool is current; choosing the arc tool
    // again takes it and leaves the view none.
    ASSERT_NE(view->PeekHandOver(), nullptr);
    view->SetTool(kToolVecArc);
    EXPECT_EQ(view->PeekHandOver(), nullptr);
    EXPECT_EQ(Draw()->GetStep(), 4u);
    EXPECT_EQ(Draw()->GetPoint(0), p1);
    EXPECT_EQ(Draw()->GetPoint(1), p2);
    EXPECT_EQ(Draw()->GetPoint(2), p3);
    EXPECT_TRUE(Draw()->IsFeedbackShown()) << "the rubber arc is drawn again";
    EXPECT_EQ(Draw()->GetStartJoin(), nullptr);
    ClickMm(450, 200);
    // The earlier line and a separate arc; with the join kept they would be one polyline, although
    // "Polyline" is still on.
    ASSERT_EQ(Entities().size(), 2u) << "no join at the first point";
    EXPECT_NE(dynamic_cast<CEntityArc*>(Entities()[1]), nullptr);

    // Another tool than the zoom discards the half-built shape; a hand-over
    // of another class is dropped.
    ClickMm(100, 100);
    view->SetTool(kToolPan);
    EXPECT_EQ(view->PeekHandOver(), nullptr);
    ClickMm(100, 100);
    view->SetTool(kToolVecArc);
    EXPECT_EQ(Draw()->GetStep(), 1u);
    ClickMm(100, 100);
    view->SetTool(kToolZoom);
    // The shape handed over came from the arc tool, so the Bezier tool starts at its first step.
    view->SetTool(kToolVecBezier);
    EXPECT_EQ(Draw()->GetStep(), 1u);
    EXPECT_EQ(view->PeekHandOver(), nullptr);
}

TEST_F(VecDrawTest, TheLineStartsOnTheSnapPointOnlyWithCtrl) {
    host.ints["VectorSnap"] = 1;
    Line(100, 300, 200, 300);
    view->SetTool(kToolVecLine);
    struct Case {
        UINT keys;
        int polyline;
        CPoint start;   // mm; (0, 0): joined into a polyline of two segments
    } cases[] = {{0, 1, {203, 302}}, {MK_CONTROL, 0, {200, 300}}, {MK_CONTROL, 1, {0, 0}}};
    // Without Ctrl the line starts at the click itself, (203, 302), even with "Polyline" on; with
    // Ctrl the setting decides between a separate line from (200, 300) and a join.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys << " " << c.polyline);
        host.ints["Polyline"] = c.polyline;
        ClickMm(203, 302, c.keys);
        ClickMm(300, 100);
        CEntity* made = Entities().back();
        if (c.start == CPoint(0, 0)) {
            ASSERT_EQ(Entities().size(), 1u);
            auto* poly = dynamic_cast<CEntityPolyline*>(made);
            ASSERT_NE(poly, nullptr);
            EXPECT_EQ(poly->GetSegmentCount(), 2);
        } else {
            ASSERT_EQ(Entities().size(), 2u);
            POINT s{};
            made->GetStartPoint(&s);
            EXPECT_EQ(CPoint(s), CPoint(c.start.x * kMm, c.start.y * kMm));
        }
        // Back to the one line, unjoined, which the next case snaps to.
        UndoLast(&doc, FALSE);
        EXPECT_EQ(Entities().size(), 1u);
    }
    // Shift while moving makes the rubber line vertical or horizontal.
    ClickMm(100, 100);
    // 200 mm across against 20 mm down: the longer way wins, so the line is horizontal and y stays
    // 100.
    Move(Dev(300, 120), MK_SHIFT);
    EXPECT_EQ(Draw()->GetPoint(1), CPoint(300 * kMm, 100 * kMm));
}

}  // namespace
