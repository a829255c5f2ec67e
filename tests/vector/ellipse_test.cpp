// The ellipse kind: edge grips and the circle constraint, the move that
// applies the shown shape, normalising, hit tests with and without a graph,
// the file forms and the export as four Beziers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "vector/entellipse.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "tests/vector/shapetest.h"

namespace {

class EllipseTest : public ShapeFixture {
protected:
    static CRect Box(const CEntityEllipse& e) { return CRect(e.m_nLeft, e.m_nTop, e.m_nRight, e.m_nBottom); }
};

TEST_F(EllipseTest, GripsAtTheEdgeMiddlesAndEndPoints) {
    CEntityEllipse e(0, 0, 100001, 40001, -2, 0, 0, 0);
    e.SetVdb(vdb);
    EXPECT_EQ(e.GetGripPoint(1), CPoint(50000, 0));
    EXPECT_EQ(e.GetGripPoint(2), CPoint(100001, 20000));
    EXPECT_EQ(e.GetGripPoint(3), CPoint(50000, 40001));
    EXPECT_EQ(e.GetGripPoint(4), CPoint(0, 20000));
    POINT p;
    EXPECT_EQ(CPoint(*e.GetStartPoint(&p)), e.GetGripPoint(4));
    EXPECT_EQ(CPoint(*e.GetMidPoint(&p)), e.GetGripPoint(1));
    EXPECT_EQ(CPoint(*e.GetEndPoint(&p)), e.GetGripPoint(2));
    for (int k = 1; k <= 4; ++k) {
        const CPoint g = e.GetGripPoint(k);
        ASSERT_TRUE(e.HitGrip(g.x, g.y, 0));
        EXPECT_EQ(e.GetGrabbedGrip(), k);
    }
    EXPECT_FALSE(e.HitGrip(50000, 20000, 0));
    EXPECT_EQ(e.GetGrabbedGrip(), -1);
    std::unique_ptr<CEntity> made(CQZVdb::CreateEntity(ENT_ELLIPSE));
    EXPECT_NE(dynamic_cast<CEntityEllipse*>(made.get()), nullptr);
    CString text;
    e.GetDescription(text, 1.0);
    EXPECT_EQ(text, CString("Unknown entity"));
}

TEST_F(EllipseTest, CircleConstraintOnAGripDrag) {
    const struct {
        int grip, dx, dy;
        CRect shown;
    } cases[] = {
        // The right edge dragged by 20000: a 120000 circle centred on the old middle.
        {2, 20000, 0, {0, -40000, 120000, 80000}},
        {4, -20000, 0, {-20000, -40000, 100000, 80000}},
        // The top edge up by 20000: the height 60000 sets the width.
        {1, 0, -20000, {20000, -20000, 80000, 40000}},
        {3, 0, 10000, {25000, 0, 75000, 50000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grip);
        CEntityEllipse e(0, 0, 100000, 40000, -2, 0, 0, 0);
        e.SetVdb(vdb);
        const CPoint g = e.GetGripPoint(c.grip);
        ASSERT_TRUE(e.HitGrip(g.x, g.y, 0));
        RECT drag{g.x, g.y, g.x + c.dx, g.y + c.dy + 3};
        e.ConstrainOrtho(drag);
        EXPECT_EQ(e.GetCircleConstraint(), 2);
        EXPECT_EQ(CRect(drag), CRect(g.x, g.y, g.x + c.dx, g.y + c.dy + 3));  // a grip drag is left alone
        CRecordingGraph graph;
        ASSERT_TRUE(e.DrawMoveFeedback(&graph, c.dx, c.dy));
        EXPECT_EQ(e.m_rcFeedback, c.shown);
        EXPECT_EQ(e.GetCircleConstraint(), 1);
        e.MoveBy(c.dx, c.dy);
        EXPECT_EQ(Box(e), c.shown);
    }
    // Without the constraint only the edge moves; drawing forgets the shape.
    CEntityEllipse e(0, 0, 100000, 40000, -2, 0, 0, 0);
    e.SetVdb(vdb);
    ASSERT_TRUE(e.HitGrip(100000, 20000, 0));
    CRecordingGraph graph;
    e.DrawMoveFeedback(&graph, 20000, 0);
    EXPECT_EQ(e.m_rcFeedback, CRect(0, 0, 120000, 40000));
    e.Draw(&graph);
    EXPECT_FALSE(e.m_bFeedback);
    EXPECT_EQ(e.GetCircleConstraint(), 0);
}

TEST_F(EllipseTest, BodyDragUsesTheBaseConstraint) {
    CEntityEllipse e(0, 0, 100, 50, -2, 0, 0, 0);
    RECT drag{0, 0, 30, 7};
    e.ConstrainOrtho(drag);
    EXPECT_EQ(CRect(drag), CRect(0, 0, 30, 0));
    EXPECT_EQ(e.GetCircleConstraint(), 0);
    e.MoveBy(5, -5);
    EXPECT_EQ(Box(e), CRect(5, -5, 105, 45));
}

TEST_F(EllipseTest, MovesAndMirrorsAreNormalisedByTheNextMove) {
    CEntityEllipse e(0, 0, 100, 50, -2, 0, 0, 0);
    e.SetVdb(vdb);
    ASSERT_TRUE(e.HitGrip(0, 25, -1));
    e.MoveBy(150, 0);  // the left edge dragged past the right one
    EXPECT_EQ(Box(e), CRect(100, 0, 150, 50));
    CEntityEllipse m(10, 0, 30, 20, -2, 0, 0, 0);
    m.Scale(0, 0, -1, 1);
    EXPECT_EQ(Box(m), CRect(-10, 0, -30, 20));  // left > right until a move
    RECT b;
    m.GetBoundRect(&b, 0);
    EXPECT_EQ(CRect(b), CRect(-30, 0, -10, 20));
    m.MoveBy(0, 0);
    EXPECT_EQ(Box(m), CRect(-30, 0, -10, 20));
    // Rotating moves the centre only.
    m.Rotate(0, 0, 3.14159265358979323846);
    EXPECT_NEAR(m.m_nLeft, 10, 1);
    EXPECT_NEAR(m.m_nTop, -20, 1);
    EXPECT_EQ(m.m_nRight - m.m_nLeft, 20);
    EXPECT_EQ(m.m_nBottom - m.m_nTop, 20);
}

TEST_F(EllipseTest, HitInsideOnTheOutlineAndOutside) {
    CEntityEllipse e(0, 0, 1000000, 500000, -2, 0, 0, 0);
    e.SetVdb(vdb);
    CRecordingGraph g;
    EXPECT_EQ(e.HitTest(500000, 250000, 3, &g), 99999999u);
    EXPECT_EQ(vdb->m_pCurrentEntity, &e);
    // The outline at the top middle: about the tolerance in world units, and
    // the edge middle as the snap point.
    const DWORD d = e.HitTest(500400, 0, 3, &g);
    EXPECT_GE(d, 1000u);
    EXPECT_LE(d, 3000u);
    POINT s;
    EXPECT_EQ(CPoint(*e.GetSnapPoint(&s)), CPoint(500000, 0));
    EXPECT_EQ(e.GetGrabbedGrip(), -1);
    EXPECT_EQ(e.HitTest(500000, -10000, 3, &g), 0xFFFFFFFFu);
    // A corner of the box is outside the ellipse.
    EXPECT_EQ(e.HitTest(20000, 20000, 3, &g), 0xFFFFFFFFu);
    // Without a graph everything is in world units.
    CEntityEllipse w(0, 0, 1000, 500, -2, 0, 0, 0);
    EXPECT_EQ(w.HitTest(500, 250, 3, nullptr), 99999999u);
    EXPECT_EQ(w.HitTest(500, 0, 3, nullptr), 2u);
    EXPECT_EQ(w.HitTest(600, 0, 3, nullptr), 0xFFFFFFFFu);
}

TEST(EllipseRegion, MatchesTheGdiRegion) {
    const CRect boxes[] = {{0, 0, 40, 20}, {3, 5, 4, 9}, {-7, -3, 11, 30}, {0, 0, 2, 2}};
    for (const CRect& b : boxes) {
        CRgn rgn;
        ASSERT_TRUE(rgn.CreateEllipticRgn(b.left, b.top, b.right, b.bottom));
        for (int y = b.top - 2; y <= b.bottom + 2; ++y)
            for (int x = b.left - 2; x <= b.right + 2; ++x)
                ASSERT_EQ(PointInEllipseRegion(b.left, b.top, b.right, b.bottom, x, y), rgn.PtInRegion(x, y) != FALSE)
                    << x << "," << y;
    }
}

TEST_F(EllipseTest, JsonNormalisesThePoints) {
    CJObject o;
    auto* pts = new CJArray();
    for (auto xy : {std::pair<double, double>{10, 5}, {2, 8}}) {
        auto* a = new CJArray();
        a->Add(new CJNumber(xy.first));
        a->Add(new CJNumber(xy.second));
        pts->Add(a);
    }
    o.Set(CString("points"), pts);
    CEntityEllipse e;
    ASSERT_TRUE(e.ReadJson(&o));
    EXPECT_EQ(Box(e), CRect(20000, 50000, 100000, 80000));
    CJObject out;
    ASSERT_TRUE(e.WriteJson(&out, TRUE));
    EXPECT_EQ(CJValueRef(out.Get(CString("type"))->GetRef()).AsInt(), 257);
    CEntityEllipse back;
    ASSERT_TRUE(back.ReadJson(&out));
    EXPECT_EQ(Box(back), Box(e));
    CJObject none;
    EXPECT_FALSE(back.ReadJson(&none));
    EXPECT_EQ(Box(back), Box(e));
}

TEST_F(EllipseTest, ArchiveFormsKeepTheOldFillMode) {
    CEntityEllipse e(-1, -2, 3, 4, 2, 0x0000FF, 1, 0x00FF00);
    e.SetSelected(1);
    std::unique_ptr<CObject> o = ArchiveRoundTrip(&e);
    auto* back = dynamic_cast<CEntityEllipse*>(o.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Box(*back), CRect(-1, -2, 3, 4));
    EXPECT_EQ(back->m_nFillMode, 2);
    EXPECT_FALSE(back->IsSelected());
    CEntityEllipse old;
    LoadRaw(old, 39, [](CArchive& ar) {
        int r[4] = {1, 2, 3, 4};
        ar.Write(r, sizeof r);
        ar << 0x0000FF << 3 << 0x00FF00 << static_cast<WORD>(6);
    });
    EXPECT_EQ(Box(old), CRect(1, 2, 3, 4));
    EXPECT_EQ(old.m_nFillMode, 3);
    EXPECT_EQ(old.m_crFill, 0x00FF00u);
    EXPECT_EQ(old.m_nLayer, 6);
    EXPECT_TRUE(ThrowsFramework<CArchiveException>([] {
        CEntityEllipse cut;
        LoadRaw(cut, 65, [](CArchive& ar) {
            CEntityEllipse whole(1, 2, 3, 4, -2, 0, 0, 0);
            whole.CEntity::Serialize(ar);
            int half[3] = {1, 2, 3};
            ar.Write(half, sizeof half);
        });
    }));
}

TEST_F(EllipseTest, ExportsAsFourBeziersOfOneClosedPath) {
    CEntityEllipse e(0, 0, 200000, 100000, -2, 0x0000FF, 7, 0x00FF00);
    CRecordingExport x;
    ASSERT_TRUE(e.ExportTo(&x));
    const std::vector<std::string> want = {
        "Begin 1 0 c=255 l=7",            "Bezier 200000 50000 100000 100000 c=255 l=7",
        "Bezier 100000 100000 0 50000 c=255 l=7", "Bezier 0 50000 100000 0 c=255 l=7",
        "Bezier 100000 0 200000 50000 c=255 l=7", "End"};
    EXPECT_EQ(x.calls, want);
    // Each curve's middle lies on the ellipse at 45 degrees from its ends.
    ASSERT_EQ(x.bezier.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const auto& p = x.bezier[i];
        const double mx = (p[0].x + 3.0 * p[1].x + 3.0 * p[2].x + p[3].x) / 8;
        const double my = (p[0].y + 3.0 * p[1].y + 3.0 * p[2].y + p[3].y) / 8;
        const double u = (mx - 100000) / 100000, v = (my - 50000) / 50000;
        EXPECT_NEAR(u * u + v * v, 1.0, 1e-4) << i;
        EXPECT_NEAR(std::fabs(u), std::sqrt(0.5), 1e-4) << i;
    }
    // Filled: the fill colour; a refused call ends the export.
    // Hatch pattern 0 is a fill too: the path is begun with fill TRUE.
    e.m_nFillMode = 0;
    CRecordingExport y;
    y.failAt = 2;
    EXPECT_FALSE(e.ExportTo(&y));
    EXPECT_EQ(y.calls.size(), 3u);
    EXPECT_EQ(y.calls[0], "Begin 1 1 c=65280 l=7");
}

}  // namespace
