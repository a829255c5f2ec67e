// Polylines: measuring texts, the grabbed vertex, vertex editing, reversal,
// the closed-outline hit, and Bezier basics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cmath>
#include <memory>
#include <vector>

#include "vector/entbezier.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "common/jvalue.h"
#include "tests/vector/shapetest.h"
#include "tests/vector/vectortest.h"

namespace {
// The kinds are registered before any entity is built, and the scale is 100 world units per pixel,
// not the 1000 that ShapeFixture sets.
class PolyTest : public VectorFixture {
protected:
    void SetUp() override {
        VectorFixture::SetUp();
        RegisterCurveKinds();
        vdb->m_nUnitsPerPixel = 100;
    }
    // An open chain of lines through the points, attached to the database.
    CEntityPolyline* Chain(std::initializer_list<CPoint> pts, int closed = 0) {
        // The caller owns the result; the tests below wrap it in a unique_ptr. N points give N - 1
        // segments when open and N when closed. The list needs at least one point, because with
        // none b would start past the end and the loop would not stop there.
        auto* p = new CEntityPolyline(closed, -2, 0, 0, 0, 0, 0);
        p->SetVdb(vdb);
        const CPoint* a = pts.begin();
        for (const CPoint* b = a + 1; b != pts.end(); ++a, ++b) {
            auto* l = new CEntityLine(a->x, a->y, b->x, b->y, 0, 0, FALSE);
            l->SetVdb(vdb);
            p->AddSegment(l, 0, 0);
        }
        if (closed) {
            // The loop leaves a on the last point, so this segment runs from there back to the
            // first one.
            auto* l = new CEntityLine(a->x, a->y, pts.begin()->x, pts.begin()->y, 0, 0, FALSE);
            l->SetVdb(vdb);
            p->AddSegment(l, 0, 0);
            // The corner at vertex 0 lies between the last segment and the first, so it can only
            // be worked out once the closing segment has been added.
            p->UpdateClosingCorner();
        }
        return p;
    }
    static CPoint Start(CEntity* e) {
        POINT p;
        e->GetStartPoint(&p);
        return CPoint(p);
    }
};

TEST_F(PolyTest, ExportBeginsThePathWithTheFillAsABool) {
    // Fill modes -2 (no fill) and -3 (not fillable) are no fill; -1 (solid) and
    // every hatch, pattern 0 included, are a fill, on a closed path only. The
    // colour is the fill colour for a fill, else the line colour.
    struct Case {
        int mode;
        BOOL closed;
        const char* begin;
    } cases[] = {{-2, TRUE, "Begin 1 0 c=255 l=0"}, {-3, TRUE, "Begin 1 0 c=255 l=0"},
                 {-1, TRUE, "Begin 1 1 c=65280 l=0"}, {0, TRUE, "Begin 1 1 c=65280 l=0"},
                 {5, TRUE, "Begin 1 1 c=65280 l=0"}, {-3, FALSE, "Begin 0 0 c=255 l=0"},
                 {-1, FALSE, "Begin 0 0 c=255 l=0"}};
    std::unique_ptr<CEntityPolyline> p(Chain({{0, 0}, {1000, 0}, {1000, 1000}}, 1));
    // The two colours differ so that the text shows which one was used: 0x0000FF is printed as 255
    // and 0x00FF00 as 65280.
    p->m_crColor = 0x0000FF;
    p->m_crFill = 0x00FF00;
    for (const Case& c : cases) {
        p->m_nFillMode = c.mode;
        // Only the flag changes here; the closing segment stays in the chain. So open and closed
        // cases alike record five calls: the begin, three segments and the end.
        p->m_bClosed = c.closed;
        CRecordingExport x;
        ASSERT_TRUE(p->ExportTo(&x));
        ASSERT_EQ(x.calls.size(), 5u) << c.mode;
        EXPECT_EQ(x.calls.front(), c.begin) << c.mode;
        EXPECT_EQ(x.calls.back(), "End") << c.mode;
    }
}

TEST_F(PolyTest, DescriptionTexts) {
    // A millimetre is 10000 units, so the two sides of 10000 give 2.00 mm.
    std::unique_ptr<CEntityPolyline> open(Chain({{0, 0}, {10000, 0}, {10000, 10000}}));
    CString text;
    open->GetDescription(text, 1.0);
    EXPECT_NE(text.Find("Object type: Polyline"), -1) << text.GetString();
    EXPECT_NE(text.Find("Length: 2.00 mm"), -1) << text.GetString();
    std::unique_ptr<CEntityPolyline> closed(Chain({{0, 0}, {10000, 0}, {10000, 10000}}, 1));
    closed->GetDescription(text, 1.0);
    // The closing diagonal adds 1.41 mm to the two sides of 1 mm. The triangle covers half of its
    // 1 mm square, hence the area of 0.50, whose unit ends in a superscript two written as UTF-8
    // bytes.
    EXPECT_NE(text.Find("Perimeter: 3.41 mm"), -1) << text.GetString();
    EXPECT_NE(text.Find("Area: 0.50 mm\xC2\xB2"), -1) << text.GetString();
    EXPECT_NE(text.Find("Width: 1.00 mm"), -1) << text.GetString();
    // A 3-4-5 triangle: 30000 by 40000 units makes a length of 50000, or 5.00 mm. The last
    // argument TRUE makes the line an arrow.
    CEntityLine line(0, 0, 30000, 40000, 0, 0, TRUE);
    line.GetDescription(text, 1.0);
    EXPECT_NE(text.Find("Object type: Arrow"), -1) << text.GetString();
    EXPECT_NE(text.Find("Length: 5.00 mm"), -1) << text.GetString();
}

TEST_F(PolyTest, GrabbedVertexNumbers) {
    std::unique_ptr<CEntityPolyline> p(
        Chain({{0, 0}, {100000, 0}, {200000, 0}, {300000, 0}, {400000, 0}, {500000, 0}}));
    int index = 0;
    // The vertex between segments 2 and 3.
    ASSERT_TRUE(p->HitGrip(300000, 0, 0));
    // Grips count segments from 1 while Segment() counts from 0. The point ends segment 2 and
    // starts segment 3, so the pair grabbed is 3 and 4, and the vertex index is 3, the segment
    // that starts there.
    EXPECT_EQ(p->GetGrabbedGrip(), 3);
    EXPECT_EQ(p->m_nSecondGrabbed, 4);
    EXPECT_EQ(p->GetSelectedVertex(index), 2);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(p->GetVertex(3), CPoint(300000, 0));
    // The free end of five segments.
    p->SetSelected(1);
    ASSERT_TRUE(p->HitGrip(500000, 0, 0));
    // No segment follows the free end, so the second grip is 0. The index is then the negated
    // number of the last segment, and GetVertex(-4) gives the end of segment 4 instead of its
    // start.
    EXPECT_EQ(p->GetGrabbedGrip(), 5);
    EXPECT_EQ(p->m_nSecondGrabbed, 0);
    EXPECT_EQ(p->GetSelectedVertex(index), 3);
    EXPECT_EQ(index, -4);
    EXPECT_EQ(p->GetVertex(-4), CPoint(500000, 0));
    // Dragging a shared vertex moves both segments' ends.
    p->SetSelected(1);
    ASSERT_TRUE(p->HitGrip(100000, 0, 0));
    p->MoveBy(0, 7000);
    EXPECT_EQ(static_cast<CEntityLine*>(p->Segment(0))->m_ptEnd, CPoint(100000, 7000));
    EXPECT_EQ(static_cast<CEntityLine*>(p->Segment(1))->m_ptStart, CPoint(100000, 7000));
}

TEST_F(PolyTest, MergeVertexToBezier) {
    std::unique_ptr<CEntityPolyline> p(Chain({{0, 0}, {100000, 0}, {100000, 100000}, {200000, 100000}}));
    // Vertex 1 joins segments 0 and 1. One curve takes the place of both, so three segments become
    // two, and the null result means that the polyline itself lives on.
    ASSERT_TRUE(p->HitGrip(100000, 0, 0));
    EXPECT_EQ(p->MergeVertexToBezier(), nullptr);
    ASSERT_EQ(p->GetSegmentCount(), 2);
    auto* b = dynamic_cast<CEntityBezier*>(p->Segment(0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_p[0], CPoint(0, 0));
    EXPECT_EQ(b->m_p[3], CPoint(100000, 100000));
    // The curve passes close to both former middle points.
    for (CPoint mid : {CPoint(50000, 0), CPoint(100000, 50000)}) {
        double best = 1e300;
        // The curve is sampled at 1001 parameters and the nearest sample counts. The limit of 2500
        // units is 2.5 percent of a side, so the curve need not pass exactly through the old
        // middle points.
        for (int i = 0; i <= 1000; ++i) {
            const CPoint q = b->GetPointAt(i / 1000.0);
            best = std::min(best, std::hypot(double(q.x - mid.x), double(q.y - mid.y)));
        }
        EXPECT_LT(best, 2500) << mid.x << "," << mid.y;
    }
    // Two segments: deleting the free end leaves one, which replaces the polyline.
    std::unique_ptr<CEntityPolyline> two(Chain({{0, 0}, {100000, 0}, {100000, 100000}}));
    ASSERT_TRUE(two->HitGrip(100000, 100000, 0));
    // A non-null result is a separate entity that the caller must own, which is why it goes
    // straight into a unique_ptr.
    std::unique_ptr<CEntity> left(two->MergeVertexToBezier());
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(Start(left.get()), CPoint(0, 0));
}

TEST_F(PolyTest, OpenAtRotatesAClosedChainAndSplitsAnOpenOne) {
    std::unique_ptr<CEntityPolyline> sq(Chain({{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}}, 1));
    ASSERT_EQ(sq->GetSegmentCount(), 4);
    // Opening a closed chain splits nothing off, so the result is null and all the segments stay.
    // They are renumbered so that old vertex 2, at (100000, 100000), starts segment 0, and the
    // fill mode drops from -2 to -3.
    EXPECT_EQ(sq->OpenAt(2), nullptr);
    EXPECT_FALSE(sq->m_bClosed);
    EXPECT_EQ(sq->m_nFillMode, -3);
    EXPECT_EQ(Start(sq->Segment(0)), CPoint(100000, 100000));
    std::unique_ptr<CEntityPolyline> open(Chain({{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    // An open chain is cut in two at the vertex. Of three segments the first stays, and the other
    // two come back as a new polyline starting at (1, 0), owned by the caller.
    std::unique_ptr<CEntity> rest(open->OpenAt(1));
    auto* r = dynamic_cast<CEntityPolyline*>(rest.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(open->GetSegmentCount(), 1);
    EXPECT_EQ(r->GetSegmentCount(), 2);
    EXPECT_EQ(Start(r->Segment(0)), CPoint(1, 0));
}

TEST_F(PolyTest, ReverseTwiceRestoresEverything) {
    std::unique_ptr<CEntityPolyline> p(Chain({{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}}, 1));
    for (int i = 0; i < 4; ++i) {
        p->m_aSmooth[i] = i % 2;
        // The radii 10, 20, 30 and 40 are all different, so a corner that ends up at the wrong
        // vertex is noticed.
        p->Corner(i)->m_nRadius = 10 * (i + 1);
    }
    // Corner i sits between the segment before it and segment i; for i = 0 the one before is
    // segment 3. This runs in a second loop so that the computed points match the radii just set.
    for (int i = 0; i < 4; ++i) p->Corner(i)->Compute(p->Segment((i + 3) % 4), p->Segment(i), -1);
    struct Snap {
        CPoint s, e, first, second;
        int smooth, radius, turn;
    };
    // Each call copies the current state by value, so the first snapshot is not touched by the
    // reversals that follow.
    auto take = [&] {
        std::vector<Snap> v;
        for (int i = 0; i < 4; ++i) {
            auto* l = static_cast<CEntityLine*>(p->Segment(i));
            const CSoftCorner* c = p->Corner(i);
            v.push_back({l->m_ptStart, l->m_ptEnd, c->m_ptFirst, c->m_ptSecond, p->m_aSmooth[i], c->m_nRadius, c->m_nTurn});
        }
        return v;
    };
    const auto before = take();
    p->Reverse();
    // Each vertex keeps its flag and corner: the vertex at (0, 100000) is now vertex 1.
    EXPECT_EQ(Start(p->Segment(1)), CPoint(0, 100000));
    // The reversed outline runs from (0, 0) to (0, 100000) first, so old vertex 3 becomes vertex 1
    // and brings its radius of 40 along.
    EXPECT_EQ(p->m_aSmooth[1], before[3].smooth);
    EXPECT_EQ(p->Corner(1)->m_nRadius, before[3].radius);
    p->Reverse();
    const auto after = take();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(after[i].s, before[i].s) << i;
        EXPECT_EQ(after[i].e, before[i].e) << i;
        EXPECT_EQ(after[i].first, before[i].first) << i;
        EXPECT_EQ(after[i].second, before[i].second) << i;
        EXPECT_EQ(after[i].smooth, before[i].smooth) << i;
        EXPECT_EQ(after[i].radius, before[i].radius) << i;
        EXPECT_EQ(after[i].turn, before[i].turn) << i;
    }
}

TEST_F(PolyTest, InsideOfClosedOutlineUpToTwentySegments) {
    auto ring = [&](int n) {
        auto* p = new CEntityPolyline(1, -2, 0, 0, 0, 0, 0);
        p->SetVdb(vdb);
        for (int i = 0; i < n; ++i) {
            // The end of one side and the start of the next come from the same expression, so both
            // truncate to the same integers and the ring has no gaps.
            const double a0 = 6.283185307179586 * i / n, a1 = 6.283185307179586 * (i + 1) / n;
            auto* l = new CEntityLine(static_cast<int>(1000000 * std::cos(a0)), static_cast<int>(1000000 * std::sin(a0)),
                                      static_cast<int>(1000000 * std::cos(a1)), static_cast<int>(1000000 * std::sin(a1)),
                                      0, 0, FALSE);
            l->SetVdb(vdb);
            p->AddSegment(l, 0, 0);
        }
        p->UpdateClosingCorner();
        return std::unique_ptr<CEntityPolyline>(p);
    };
    // The point is close to the centre, almost a million units from any side, so only the inside
    // test can answer. With 20 segments it reports 99999999, with 25 the value for a miss.
    EXPECT_EQ(ring(20)->HitTest(1000, 2000, 5, nullptr), 99999999u);
    EXPECT_EQ(ring(25)->HitTest(1000, 2000, 5, nullptr), 0xFFFFFFFFu);
    // An open chain never hits inside.
    std::unique_ptr<CEntityPolyline> open(Chain({{0, 0}, {100000, 0}, {100000, 100000}}));
    // The point would lie inside if the chain were closed, yet it is 10000 units from both
    // segments. The result is one more than the value for an inside hit.
    EXPECT_EQ(open->HitTest(90000, 10000, 5, nullptr), 100000000u);
}

TEST_F(PolyTest, InsertVertexAtSnapPoint) {
    std::unique_ptr<CEntityPolyline> p(Chain({{0, 0}, {100000, 0}, {100000, 100000}}));
    // The hit test has to come first, as it leaves behind the segment and the snap point that
    // SplitAtSnapPoint uses. The point 300 units off segment 0 snaps to (40000, 0), and old vertex
    // 1 moves up to index 2.
    ASSERT_NE(p->HitTest(40000, 300, 5000, nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(p->m_nHitSegment, 0);
    EXPECT_EQ(p->SplitAtSnapPoint(), nullptr);
    ASSERT_EQ(p->GetSegmentCount(), 3);
    EXPECT_EQ(p->GetVertex(1), CPoint(40000, 0));
    EXPECT_EQ(p->GetVertex(2), CPoint(100000, 0));
    EXPECT_EQ(p->m_aSmooth.GetSize(), 3);
    EXPECT_EQ(p->Corner(1)->m_ptFirst, CPoint(40000, 0));
}

TEST_F(PolyTest, EmptyPolylineHasEmptyBounds) {
    // This polyline has neither segments nor a database, so each call below must cope with both.
    // The bounds stay empty although a width of 5 is asked for.
    CEntityPolyline p;
    RECT r;
    p.GetBoundRect(&r, 5);
    EXPECT_TRUE(CRect(r).IsRectNull());
    EXPECT_EQ(p.HitTest(0, 0, 5, nullptr), 100000000u);
    CArray<CPoint, CPoint> pts;
    EXPECT_EQ(p.GetPoints(pts), 0);
    p.Reverse();
    EXPECT_EQ(p.GetArea(), 0.0);
}

TEST_F(PolyTest, BezierStraightOnlyWithBothInnerPointsAtOrigin) {
    // The two middle pairs are the inner control points. With both at (0, 0) the curve is reduced
    // to its two end points; otherwise it becomes 20 steps, which is 21 points.
    CEntityBezier straight(0, 0, 0, 0, 0, 0, 30000, 30000, 1.0, 0, 0);
    CArray<CPoint, CPoint> pts;
    EXPECT_EQ(straight.GetPoints(pts), 2);
    CEntityBezier curve(0, 0, 0, 100, 100, 100, 100, 0, 1.0, 0, 0);
    pts.RemoveAll();
    EXPECT_EQ(curve.GetPoints(pts), 21);
    // At one half the weights are 1, 3, 3 and 1 eighths: x is (0 + 0 + 300 + 100) / 8 = 50 and y
    // is (0 + 300 + 300 + 0) / 8 = 75.
    EXPECT_EQ(curve.GetPointAt(0.5), CPoint(50, 75));
}

TEST_F(PolyTest, BezierJsonOrderAndGrips) {
    CEntityBezier b(0, 0, 10000, 10000, 20000, 20000, 30000, 30000, 1.0, 0, 0);
    b.SetVdb(vdb);
    CJObject o;
    b.WriteJson(&o, FALSE);
    CEntityBezier back;
    ASSERT_TRUE(back.ReadJson(&o));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back.m_p[i], b.m_p[i]) << i;
    // With no end point grabbed yet, the inner point must not be taken as grip 2. Once the end at
    // (0, 0) has been grabbed, the same position does give grip 2, so the order of these calls
    // matters.
    EXPECT_FALSE(b.HitGrip(10000, 10000, 0) && b.GetGrabbedGrip() == 2);
    ASSERT_TRUE(b.HitGrip(0, 0, 0));
    EXPECT_TRUE(b.HitGrip(10000, 10000, 0));
    EXPECT_EQ(b.GetGrabbedGrip(), 2);
    // The grip is set by hand to the last end point, number 4; the swap moves it to the inner
    // point next to it, number 3.
    b.m_nGrabbedGrip = 4;
    b.SwapGripWithHandle();
    EXPECT_EQ(b.GetGrabbedGrip(), 3);
}
}  // namespace
