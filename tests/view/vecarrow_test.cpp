// The vector selection tool in a headless window: selecting by click, band
// and Shift, moving, grip joins, move-side mode, the context menu.
#include <cmath>
#include <map>

#include "tests/view/vectooltest.h"
#include "vector/entbezier.h"
#include "vector/entcircle.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "view/tools/cursors.h"
#include "view/tools/vecarrow.h"

namespace {

// Drives the vector selection tool with simulated mouse input and checks what it leaves in the
// database, the selection, the undo records, the cursor, the context menu and the status text.
// SetUp makes the tool current before a test body runs. The tests then add entities, send clicks
// or drags at millimetre positions that Dev converts, and read the result back through Selection,
// Entities and Records. A test that needs a fresh document calls Close and Open, and must then
// choose the tool again before using it.
class VecArrowTest : public VecToolTest {
protected:
    void SetUp() override {
        VecToolTest::SetUp();
        view->SetTool(kToolVecArrow);
        // Choosing a tool can be refused, which leaves the plain tool in place. The fatal
        // assertion keeps the test body from sending its clicks to the wrong tool.
        ASSERT_EQ(Tool()->GetToolId(), kToolVecArrow);
    }
    // Null while another tool is current, and callers dereference it unchecked, so use it only
    // after the selection tool has been chosen.
    CVecArrowTool* Arrow() const { return dynamic_cast<CVecArrowTool*>(Tool()); }
    bool IsSelected(CEntity* e) const {
        // With nothing selected, Selection() is null rather than an empty object, so it is tested
        // first. Membership is asked with what FindEntity returns for the entity, not with the
        // pointer.
        return Selection() && Selection()->IsMember(Vdb()->FindEntity(e));
    }
    // A closed square polyline (100, 100) .. (300, 300) mm.
    CEntityPolyline* Square() { return VecToolTest::Square(100, 100, 300, 300); }
};

TEST_F(VecArrowTest, BandsAndClicksBuildTheSelection) {
    CEntity* inside = Vdb()->GetEntityAt(Line(100, 100, 200, 100));
    CEntity* across = Vdb()->GetEntityAt(Line(150, 200, 500, 200));
    CEntity* other = Vdb()->GetEntityAt(Line(100, 400, 200, 400));
    struct Step {
        const char* name;
        CPoint from, to;   // mm; equal: a click
        UINT keys;
        std::vector<CEntity*> selected;   // empty: no selection
    } steps[] = {
        {"a click on empty space with nothing selected selects nothing", {600, 500}, {600, 500}, 0, {}},
        {"a band takes only what lies wholly inside", {50, 50}, {300, 250}, 0, {inside}},
        {"a Shift band adds to the selection", {50, 350}, {250, 450}, MK_SHIFT, {inside, other}},
        {"Shift-click on a selected entity removes only it", {150, 100}, {150, 100}, MK_SHIFT, {other}},
        {"Shift-click on an unselected entity adds it", {300, 200}, {300, 200}, MK_SHIFT, {across, other}},
        {"a plain click selects the one entity", {150, 100}, {150, 100}, 0, {inside}},
        {"removing the last one drops the selection", {150, 100}, {150, 100}, MK_SHIFT, {}},
    };
    // The steps share one document and build on each other, so their order matters. The first band
    // reaches x = 300: it holds the line from 100 to 200, but not the one that runs on to 500.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.from == s.to)
            Click(Dev(s.from.x, s.from.y), s.keys);
        else
            Drag(Dev(s.from.x, s.from.y), Dev(s.to.x, s.to.y), s.keys);
        if (s.selected.empty()) {
            EXPECT_EQ(Selection(), nullptr);
            continue;
        }
        ASSERT_NE(Selection(), nullptr);
        // The count together with the membership checks below rules out extra entities, which
        // membership alone would miss.
        EXPECT_EQ(Selection()->GetCount(), INT_PTR(s.selected.size()));
        for (CEntity* e : s.selected) {
            EXPECT_TRUE(IsSelected(e));
            // The selection and the entity's own flag are separate state and must agree.
            EXPECT_TRUE(e->IsSelected());
        }
    }
    EXPECT_FALSE(inside->IsSelected());
    EXPECT_EQ(Records(), 3) << "selecting adds no record to the three adds";
}

TEST_F(VecArrowTest, DraggingOneOfThreeMovesAllInOneUndoGroup) {
    for (int i = 0; i < 3; ++i) Line(100, 100 + 50 * i, 200, 100 + 50 * i);
    Drag(Dev(50, 50), Dev(250, 250));
    ASSERT_EQ(Selection()->GetCount(), 3);
    // Drops the records of the three adds, so that the final count covers the moves alone.
    ClearUndoList(&doc);
    // Grabs the middle line and moves by (20, 30) mm, so the first line's start goes from (100,
    // 100) to (120, 130).
    Drag(Dev(150, 150), Dev(170, 180));
    for (int i = 0; i < 3; ++i) {
        auto* l = dynamic_cast<CEntityLine*>(Entities()[size_t(i)]);
        EXPECT_EQ(l->m_ptStart, CPoint(120 * kMm, (130 + 50 * i) * kMm));
        EXPECT_EQ(l->m_ptEnd, CPoint(220 * kMm, (130 + 50 * i) * kMm));
    }
    // Shift held while moving: the larger delta wins (Shift at the press
    // would take the entity out of the selection).
    Press(Dev(170, 180));
    // The delta from the press is (30, 10). With Shift the larger x part stays and y is dropped,
    // so the first start goes from (120, 130) to (150, 130).
    Move(Dev(200, 190), MK_LBUTTON | MK_SHIFT);
    Release(Dev(200, 190), MK_SHIFT);
    EXPECT_EQ(dynamic_cast<CEntityLine*>(Entities()[0])->m_ptStart, CPoint(150 * kMm, 130 * kMm));
    // Two undos for two drags: each takes back the move of all three lines at once, and no record
    // is left over.
    UndoLast(&doc, FALSE);
    UndoLast(&doc, FALSE);
    for (int i = 0; i < 3; ++i) {
        auto* l = dynamic_cast<CEntityLine*>(Entities()[size_t(i)]);
        EXPECT_EQ(l->m_ptStart, CPoint(100 * kMm, (100 + 50 * i) * kMm));
    }
    EXPECT_EQ(Records(), 0);
}

TEST_F(VecArrowTest, AnEndGripDroppedOnAnotherEndJoinsOnlyWithPolylineOn) {
    // Needed for the drop below, which lands 2 mm off in x and in y, to end exactly on (300, 100).
    host.ints["VectorSnap"] = 1;
    for (int polyline : {1, 0}) {
        SCOPED_TRACE(polyline ? "Polyline on" : "Polyline off");
        Close();
        Open();
        view->SetTool(kToolVecArrow);
        host.ints["Polyline"] = polyline;
        CEntity* a = Vdb()->GetEntityAt(Line(100, 100, 200, 100));
        CEntity* b = Vdb()->GetEntityAt(Line(300, 100, 300, 200));
        // The line must be selected before its end can be grabbed as a grip. The click is at its
        // middle, well away from both ends.
        Click(Dev(150, 100));
        ASSERT_TRUE(IsSelected(a));
        // Press on the end grip, drop it 2 mm beside b's start: it snaps.
        Press(Dev(200, 100));
        EXPECT_TRUE(Selection()->m_bGripMode);
        EXPECT_EQ(Arrow()->GetDragFlags(), CVecArrowTool::kButtonDown | CVecArrowTool::kNoErase);
        Move(Dev(250, 101), MK_LBUTTON);
        Move(Dev(298, 102), MK_LBUTTON);
        Release(Dev(298, 102));
        const std::vector<CEntity*> list = Entities();
        if (polyline) {
            ASSERT_EQ(list.size(), 1u);
            auto* poly = dynamic_cast<CEntityPolyline*>(list[0]);
            ASSERT_NE(poly, nullptr);
            EXPECT_EQ(poly->GetSegmentCount(), 2);
            EXPECT_TRUE(IsSelected(poly));
            // One undo takes back both the join and the grip's move: two lines are there again,
            // and the first ends at its old x of 200.
            UndoLast(&doc, FALSE);
            ASSERT_EQ(Entities().size(), 2u);
            EXPECT_EQ(dynamic_cast<CEntityLine*>(Entities()[0])->m_ptEnd, CPoint(200 * kMm, 100 * kMm));
        } else {
            // Snapping works without joining: the dragged end sits exactly on the other line's
            // start, the far end has not moved, and both lines remain separate entities.
            ASSERT_EQ(list.size(), 2u);
            EXPECT_EQ(dynamic_cast<CEntityLine*>(list[0])->m_ptEnd, CPoint(300 * kMm, 100 * kMm));
            EXPECT_EQ(dynamic_cast<CEntityLine*>(list[0])->m_ptStart, CPoint(100 * kMm, 100 * kMm));
        }
        (void)b;
    }
}

TEST_F(VecArrowTest, ASecondClickOnAPolylineTogglesMoveSideWithItsSideCursors) {
    // The program's cursor pictures, loaded before the tool builds its cursors.
    ASSERT_GT(RegisterToolCursorIcons(MORVALEN_TEST_DATA "/../../res/cursors"), 0);
    // SetUp chose the tool before the pictures were registered, so it has to be chosen anew. The
    // detour over the plain tool is needed because choosing the current selection tool again would
    // switch it off.
    view->SetTool(kToolPlain);
    view->SetTool(kToolVecArrow);
    CEntityPolyline* square = Square();
    Click(Dev(200, 100));
    ASSERT_TRUE(IsSelected(square));
    EXPECT_FALSE(Vdb()->m_bSegmentPick);
    Click(Dev(200, 100));
    EXPECT_TRUE(Vdb()->m_bSegmentPick);
    // Opposite sides share a bitmap, one for the two horizontal sides and one for the two vertical
    // ones. Away from the square the tool's own cursor returns.
    struct Case {
        CPoint at;   // mm
        UINT bitmap;
    } cases[] = {{{200, 100}, 30028}, {{300, 200}, 30024}, {{200, 300}, 30028}, {{100, 200}, 30024},
                 {{500, 500}, kBitmapVecArrow}};
    std::map<UINT, HCURSOR> shown;
    for (const Case& c : cases) {
        Move(Dev(c.at.x, c.at.y));
        EXPECT_EQ(Arrow()->GetCursorBitmap(), c.bitmap) << c.at.x << "," << c.at.y;
        EXPECT_NE(::GetCursor(), nullptr) << c.at.x << "," << c.at.y;
        shown[c.bitmap] = ::GetCursor();
    }
    EXPECT_NE(shown[30028], shown[30024]);   // each side shows its own arrow
    EXPECT_NE(shown[30028], shown[kBitmapVecArrow]);
    AfxGetResources().Clear();
    Move(Dev(200, 100));
    // Another click on the same side switches move-side mode off again, and the tool's own cursor
    // shows even over the side.
    Click(Dev(200, 100));
    EXPECT_FALSE(Vdb()->m_bSegmentPick);
    EXPECT_EQ(Arrow()->GetCursorBitmap(), kBitmapVecArrow);
    // The side steps of 22.5 degrees.
    const double pi = std::acos(-1.0);
    // The number falls by one for each step: pi / 4 is two steps, giving 30026, and pi / 2 is
    // four, giving 30024. A side has no direction, so 3 * pi / 2 gives the same as pi / 2.
    EXPECT_EQ(SideCursorBitmap(0), 30028u);
    EXPECT_EQ(SideCursorBitmap(pi / 2), 30024u);
    EXPECT_EQ(SideCursorBitmap(pi / 4), 30026u);
    EXPECT_EQ(SideCursorBitmap(3 * pi / 2), 30024u);
}

TEST_F(VecArrowTest, TheContextMenuOffersWhatFitsTheSelection) {
    // In the expected items 0 stands for a separator. The last six entries are the view menu's
    // own, and the tool puts its commands in front of them.
    struct Case {
        const char* name;
        int kind;   // 0 line, 1 circle, 2 arrow line, 3 two lines
        std::vector<UINT> items;
    } cases[] = {
        {"a line", 0,
         {kCmdOnTop, kCmdRotateSelection, kCmdExplode, 0, kCmdInsertCorner, kCmdBreakEntity, 0, kCmdLineToArc,
          kCmdLineToBezier, 0, 57635, 57634, 57637, 32773, 0, 32809}},
        {"a circle", 1,
         {kCmdOnTop, kCmdRotateSelection, kCmdExplode, 0, kCmdCircleToArc, 0, 57635, 57634, 57637, 32773, 0,
          32809}},
        {"an arrow", 2, {kCmdOnTop, kCmdRotateSelection, kCmdExplode, 0, 0, 57635, 57634, 57637, 32773, 0, 32809}},
        {"two lines", 3, {kCmdRotateSelection, kCmdExplode, 0, 57635, 57634, 57637, 32773, 0, 32809}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Close();
        Open();
        view->SetTool(kToolVecArrow);
        if (c.kind == 1)
            Vdb()->AddCircle(100 * kMm, 200 * kMm, 200 * kMm, 100 * kMm, 300 * kMm, 200 * kMm, nullptr);
        else
            Vdb()->AddLine(100 * kMm, 200 * kMm, 300 * kMm, 200 * kMm, c.kind == 2, nullptr);
        if (c.kind == 3) Line(100, 300, 300, 300);
        // Two lines need a band to be selected together. A single entity is clicked at (100, 200),
        // which is the start of the line and also a point on the circle, so one position serves
        // each kind.
        if (c.kind == 3)
            Drag(Dev(50, 150), Dev(350, 350));
        else
            Click(Dev(100, 200));
        CMenu menu;
        ViewMenu(menu);
        const CPoint at = Dev(100, 200);
        EXPECT_TRUE(Tool()->OnContextMenu(view, at.x, at.y, 0, &menu));
        EXPECT_EQ(Items(menu), c.items);
    }
    // Without a selection the menu stays as it is.
    Click(Dev(700, 550));
    CMenu menu;
    ViewMenu(menu);
    Tool()->OnContextMenu(view, 0, 0, 0, &menu);
    EXPECT_EQ(menu.GetMenuItemCount(), 6u);
}

TEST_F(VecArrowTest, AGrabbedCornerOffersBreakingItThere) {
    CEntityPolyline* square = Square();
    Click(Dev(200, 100));
    ASSERT_TRUE(IsSelected(square));
    // The grip stays grabbed after the button is released, and the menu below depends on that.
    Click(Dev(300, 100));   // the corner's grip
    ASSERT_TRUE(Selection()->m_bGripMode);
    // With a grip grabbed, the menu depends on where it opens. The first point is within 2 mm of
    // the corner and gets the break command; the second is the square's centre, and nothing is
    // added there.
    struct Case {
        CPoint at;   // mm
        std::vector<UINT> items;
    } cases[] = {
        {{302, 101}, {kCmdBreakCorner, 0, 57635, 57634, 57637, 32773, 0, 32809}},
        {{200, 200}, {57635, 57634, 57637, 32773, 0, 32809}},
    };
    for (const Case& c : cases) {
        CMenu menu;
        ViewMenu(menu);
        const CPoint d = Dev(c.at.x, c.at.y);
        Tool()->OnContextMenu(view, d.x, d.y, 0, &menu);
        EXPECT_EQ(Items(menu), c.items) << c.at.x << "," << c.at.y;
    }
    // Leaving the tool keeps the selection but lets the grip go.
    view->SetTool(kToolZoom);
    ASSERT_NE(Selection(), nullptr);
    EXPECT_FALSE(Selection()->m_bGripMode);

    // Between two Beziers the corner can also be locked.
    Close();
    Open();
    view->SetTool(kToolVecArrow);
    // Entities added between BeginPolyline and EndPolyline become segments of one polyline. The
    // two curves meet at (300, 400), which makes that point an inner corner.
    Vdb()->BeginPolyline(0, -2, 0, static_cast<COLORREF>(-1), 0xFFFF, 0, static_cast<COLORREF>(-1), 0, 0);
    Vdb()->AddEntity(new CEntityBezier(100 * kMm, 400 * kMm, CPoint(150 * kMm, 350 * kMm), CPoint(250 * kMm, 350 * kMm),
                                       300 * kMm, 400 * kMm, static_cast<COLORREF>(-1), 0),
                     nullptr);
    Vdb()->AddEntity(new CEntityBezier(300 * kMm, 400 * kMm, CPoint(350 * kMm, 450 * kMm), CPoint(450 * kMm, 450 * kMm),
                                       500 * kMm, 400 * kMm, static_cast<COLORREF>(-1), 0),
                     nullptr);
    Vdb()->EndPolyline();
    Drag(Dev(50, 300), Dev(550, 500));
    ASSERT_NE(Selection(), nullptr);
    Click(Dev(300, 400));
    ASSERT_TRUE(Selection()->m_bGripMode);
    CMenu menu;
    ViewMenu(menu);
    const CPoint d = Dev(300, 400);
    Tool()->OnContextMenu(view, d.x, d.y, 0, &menu);
    EXPECT_EQ(Items(menu), (std::vector<UINT>{kCmdBreakCorner, kCmdLockedCorner, 0, 57635, 57634, 57637, 32773, 0,
                                              32809}));
    // The control points (250, 350) and (350, 450) lie on a straight line through the corner, yet
    // the item is unchecked: a smooth shape alone does not count as locked.
    EXPECT_EQ(menu.GetMenuState(kCmdLockedCorner, MF_BYCOMMAND) & MF_CHECKED, 0u);
}

TEST_F(VecArrowTest, ChoosingTheToolAgainClearsTheSelectionAnotherToolKeepsIt) {
    CEntity* a = Vdb()->GetEntityAt(Line(100, 100, 200, 100));
    Click(Dev(150, 100));
    view->SetTool(kToolZoom);
    EXPECT_TRUE(IsSelected(a));
    view->SetTool(kToolVecArrow);
    EXPECT_TRUE(IsSelected(a));
    // Choosing the tool while it is current acts as a switch: the selection goes and the plain
    // tool takes over. Coming back from the zoom tool above did not do this.
    view->SetTool(kToolVecArrow);
    EXPECT_EQ(Selection(), nullptr);
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
    // A database still loading refuses the tool.
    Vdb()->m_nLoaded = 0;
    view->SetTool(kToolVecArrow);
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
}

TEST_F(VecArrowTest, TheStatusPromptCountsTheSelection) {
    Line(100, 100, 200, 100);
    Line(100, 150, 200, 150);
    Drag(Dev(50, 50), Dev(250, 200));
    // Empties the log so that the prompt checked below can only come from the mouse move.
    host.status.clear();
    Move(Dev(400, 400));
    ASSERT_FALSE(host.status.empty());
    EXPECT_EQ(host.status.back(), "2 entities are selected");
}

TEST_F(VecArrowTest, ASelectionThatGoesWhileTheMouseRestsTakesItsCountOutOfTheStatusBar) {
    Line(100, 100, 200, 100);
    Click(Dev(150, 100));
    Move(Dev(400, 400));
    ASSERT_EQ(host.status.back(), "1 entities are selected");
    // The undo that removed the selection: the document tells its views.
    Vdb()->ClearSelection();
    // The qualified call runs the base class version directly, and the null sender means that no
    // view is left out.
    doc.CDocument::UpdateAllViews(nullptr);
    // Cleared after the notification, so that only what the timer-like steps below write is
    // counted.
    host.status.clear();
    int animated = 0;
    // No mouse move happens here, so the step itself must replace the old count with the idle
    // prompt. The sender argument carries the address of a counter, not a real view, and the hint
    // carries the step number.
    view->OnUpdate(reinterpret_cast<CView*>(&animated), 1, nullptr);
    ASSERT_EQ(host.status.size(), 1u);
    EXPECT_EQ(host.status.back(), CTool::IdlePrompt());
    // Later steps say nothing again, and nothing here animates.
    view->OnUpdate(reinterpret_cast<CView*>(&animated), 2, nullptr);
    EXPECT_EQ(host.status.size(), 1u);
    EXPECT_EQ(animated, 0);
}

}  // namespace
