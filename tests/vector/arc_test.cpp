// The three-point arc and the curve helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "afxarch.h"
#include "afxfile.h"
#include "vector/curvemath.h"
#include "vector/entarc.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/softcorner.h"
#include "tests/vector/vectortest.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

class ArcTest : public VectorFixture {
protected:
    void SetUp() override {
        VectorFixture::SetUp();
        RegisterCurveKinds();
        // One pixel stands for 100 units, which explains the margin of the bounds checked for the
        // full circle.
        vdb->m_nUnitsPerPixel = 100;
    }
};

TEST_F(ArcTest, ThreePointsGiveCentreRadiusDirection) {
    // The middle point lies at 10 degrees on a circle of radius 10000. It serves to find the
    // circle and the side, and is then replaced by the middle of the arc at 45 degrees, (7071,
    // 7071).
    CEntityArc a(10000, 0, CPoint(9848, 1736), 0, 10000, 0, 0);
    EXPECT_EQ(a.m_ptCentre, CPoint(0, 0));
    EXPECT_EQ(a.m_nRadius, 10000);
    EXPECT_EQ(a.m_nDirection, 2);
    EXPECT_EQ(a.m_ptThrough, CPoint(7071, 7071));
    EXPECT_NEAR(a.m_dStartAngle, 0, 1e-9);
    EXPECT_NEAR(a.m_dEndAngle, kPi / 2, 1e-9);
    // The same quarter run from 90 degrees down to 0: direction 1 means falling angles, 2 rising
    // ones.
    CEntityArc b(0, 10000, CPoint(7071, 7071), 10000, 0, 0, 0);
    EXPECT_EQ(b.m_nDirection, 1);
    EXPECT_EQ(b.m_ptCentre, CPoint(0, 0));
    EXPECT_EQ(b.m_ptThrough, CPoint(7071, 7071));
}

TEST_F(ArcTest, HalfCircleKeepsTheThroughPointSide) {
    // The ends lie opposite each other, so centre and radius fit both halves. Only the sign of the
    // third point's y decides which half is meant.
    CEntityArc up(10000, 0, CPoint(3000, 9539), -10000, 0, 0, 0);
    EXPECT_EQ(up.m_ptCentre, CPoint(0, 0));
    EXPECT_EQ(up.m_ptThrough, CPoint(0, 10000));
    CEntityArc down(10000, 0, CPoint(3000, -9539), -10000, 0, 0, 0);
    EXPECT_NEAR(down.m_ptThrough.y, -10000, 1);
    EXPECT_NE(up.m_nDirection, down.m_nDirection);
}

TEST_F(ArcTest, BoundsAddOnlyCrossedExtremes) {
    CEntityArc quarter(10000, 0, CPoint(7071, 7071), 0, 10000, 0, 0);
    RECT r;
    quarter.GetBoundRect(&r, 0);
    // The quarter meets the axes only at its own ends, so the box is exactly the box of the end
    // points.
    EXPECT_EQ(CRect(r), CRect(0, 0, 10000, 10000));
    // Running from 0 down through 225 to 90 degrees, the arc crosses 270 and 180. Those extremes
    // set the top and left edges, one unit beyond the radius, while the bottom comes from the end
    // point itself.
    CEntityArc three(10000, 0, CPoint(-7071, -7071), 0, 10000, 0, 0);
    ASSERT_EQ(three.m_nDirection, 1);
    three.GetBoundRect(&r, 0);
    EXPECT_EQ(CRect(r), CRect(-10001, -10001, 10001, 10000));
}

TEST_F(ArcTest, ReverseFlipsDirectionAndKeepsTheCurve) {
    CEntityArc a(10000, 0, CPoint(9848, 1736), 0, 10000, 0, 0);
    a.SetVdb(vdb);
    a.Reverse();
    EXPECT_EQ(a.m_nDirection, 1);
    EXPECT_EQ(a.m_ptStart, CPoint(0, 10000));
    // A point in the middle of the quarter must still hit and the opposite one must miss; flipping
    // the direction without swapping the ends would select the other three quarters.
    EXPECT_NE(a.HitTest(7071, 7071, 5, nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(a.HitTest(-7071, -7071, 5, nullptr), 0xFFFFFFFFu);
}

TEST_F(ArcTest, FullCircleHitEverywhereAndSurvivesTransforms) {
    CEntityArc c(10000, 0, 0, 0, 10000, 0, 0);
    c.SetVdb(vdb);
    for (double a = 0; a < 2 * kPi; a += 0.7) {
        // Nine points round the circle, cut to whole units, so they lie less than a unit off on
        // each axis.
        const int x = static_cast<int>(10000 * std::cos(a)), y = static_cast<int>(10000 * std::sin(a));
        EXPECT_NE(c.HitTest(x, y, 2, nullptr), 0xFFFFFFFFu) << a;
    }
    RECT r;
    c.GetBoundRect(&r, 1);
    // The margin of 1 is given in pixels, which adds 100 units on every side.
    EXPECT_EQ(CRect(r), CRect(-10100, -10100, 10100, 10100));
    c.Rotate(0, 0, kPi / 2);
    EXPECT_NEAR(c.m_ptCentre.x, 0, 1);
    EXPECT_NEAR(c.m_ptCentre.y, 0, 1);
    EXPECT_NEAR(c.m_nRadius, 10000, 1);
}

TEST_F(ArcTest, GripsAndConstrain) {
    CEntityArc a(10000, 0, CPoint(7071, 7071), 0, 10000, 0, 0);
    a.SetVdb(vdb);
    // Puts the through point on the start point, so two points share the place that is hit; grip 1
    // must be the one reported.
    a.m_ptThrough = a.m_ptStart;
    EXPECT_TRUE(a.HitGrip(10000, 0, 0));
    EXPECT_EQ(a.GetGrabbedGrip(), 1);
    RECT drag{10000, 0, 20000, 20000};
    a.ConstrainOrtho(drag);
    // The dragged point lies about 28284 units from the centre and is pulled back onto the circle
    // of radius 10000.
    EXPECT_NEAR(std::hypot(drag.right, drag.bottom), 10000, 2);
    a.m_nGrabbedGrip = 2;
    RECT keep{1, 2, 3, 4};
    a.ConstrainOrtho(keep);
    EXPECT_EQ(CRect(keep), CRect(1, 2, 3, 4));
}

TEST_F(ArcTest, ArchiveRecomputesAndOldFormCarriesStyle) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        int pts[6] = {10000, 0, 9848, 1736, 0, 10000};
        ar.Write(pts, sizeof pts);
        // Raw points, then colour as a 4-byte integer and layer as a 2-byte word; the widths must
        // match what Serialize reads for this schema number.
        ar << 0x00FF00 << static_cast<WORD>(4);
    }
    // The storing archive was closed by its block, which flushed its buffer into the file before
    // the rewind.
    f.SeekToBegin();
    g_nSchemaVersion = 39;
    CEntityArc a;
    {
        CArchive ar(&f, CArchive::load);
        a.Serialize(ar);
    }
    // The schema number is global, so it goes back to the current one before any check.
    g_nSchemaVersion = kCurrentSchemaVersion;
    EXPECT_EQ(a.m_crColor, 0x00FF00u);
    EXPECT_EQ(a.m_nLayer, 4);
    // The stored point was (9848, 1736); finding the middle of the arc here shows that loading
    // computes the geometry again.
    EXPECT_EQ(a.m_ptThrough, CPoint(7071, 7071));
    EXPECT_EQ(a.m_nDirection, 2);
}

TEST_F(ArcTest, SplitGivesTwoArcsOnTheSameCircle) {
    CEntityArc a(10000, 0, CPoint(7071, 7071), 0, 10000, 0, 0);
    a.SetVdb(vdb);
    // Sets by hand the point at which the arc will be cut.
    a.m_ptSnap = CPoint(7071, 7071);
    std::unique_ptr<CEntity> e(a.SplitAtSnapPoint());
    auto* p = dynamic_cast<CEntityPolyline*>(e.get());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetSegmentCount(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* s = static_cast<CEntityArc*>(p->Segment(i));
        // Each half finds its circle again from points in whole units, so centre and radius may be
        // a few units off.
        EXPECT_NEAR(s->m_ptCentre.x, 0, 5);
        EXPECT_NEAR(s->m_nRadius, 10000, 5);
    }
    // An arc next to a line gets no rounding.
    CEntityLine l(0, 10000, -10000, 10000, 0, 0, FALSE);
    CSoftCorner c(100);
    // The second half ends where the line starts, at (0, 10000). The radius of 100 asked for
    // becomes 0 and the corner stays on that joint.
    c.Compute(p->Segment(1), &l, -1);
    EXPECT_EQ(c.m_nRadius, 0);
    EXPECT_EQ(c.m_ptFirst, CPoint(0, 10000));
}

TEST(CurveMath, BezierSegmentCountIsClamped) {
    // Tiny curves still get 5 pieces and huge ones stop at 21. The third case has the second one's
    // shape at a hundredth of its size and a coarser last argument, and is back at the minimum.
    EXPECT_EQ(BezierSegmentCount(CPoint(0, 0), CPoint(1, 1), CPoint(2, 2), CPoint(3, 3), 100), 5);
    EXPECT_EQ(BezierSegmentCount(CPoint(0, 0), CPoint(0, 1000000), CPoint(1000000, 1000000), CPoint(1000000, 0), 1),
              21);
    EXPECT_EQ(BezierSegmentCount(CPoint(0, 0), CPoint(0, 10000), CPoint(10000, 10000), CPoint(10000, 0), 400), 5);
}

TEST(CurveMath, FitBezier4PassesThroughThePoints) {
    // Four points on a symmetric arch; the fitted curve leaves p0 towards the
    // second point, ends in p3 coming from the third and passes close to both.
    const CPoint p0(0, 0), p3(30000, 0);
    CPoint q1(10000, 6667), q2(20000, 6667);
    // FitBezier4 overwrites q1 and q2 with the control points, so the points to be met are kept
    // here.
    const CPoint a = q1, b = q2;
    FitBezier4(p0, q1, q2, p3);
    auto at = [&](double t) {
        const double u = 1 - t;
        return std::make_pair(u * u * u * p0.x + 3 * u * u * t * q1.x + 3 * u * t * t * q2.x + t * t * t * p3.x,
                              u * u * u * p0.y + 3 * u * u * t * q1.y + 3 * u * t * t * q2.y + t * t * t * p3.y);
    };
    // Takes the smallest distance over 1001 samples. They lie some tens of units apart, well
    // within the 150 allowed below.
    auto nearest = [&](CPoint p) {
        double best = 1e300;
        for (int i = 0; i <= 1000; ++i) {
            const auto [x, y] = at(i / 1000.0);
            best = std::min(best, std::hypot(x - p.x, y - p.y));
        }
        return best;
    };
    EXPECT_LT(nearest(a), 150);
    EXPECT_LT(nearest(b), 150);
    // Symmetric input, symmetric controls on the end tangents.
    EXPECT_NEAR(q1.x + q2.x, 30000, 2);
    EXPECT_EQ(q1.y, q2.y);
    // The first control point may slide along the line from p0 to the second point but must keep
    // its slope.
    EXPECT_NEAR(double(q1.y) / q1.x, 6667.0 / 10000, 0.001);
}
}  // namespace
