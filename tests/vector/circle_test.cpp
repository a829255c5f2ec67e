// The circle kind: construction, the rim grip, hit tests inside and on the
// line, scaling, drawing with and without fill, the file forms and the split
// into a full-circle arc.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "vector/entarc.h"
#include "vector/entcircle.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "vector/layer.h"
#include "tests/vector/shapetest.h"

namespace {

// Adds nothing to the shared fixture. On its graph one pixel is 1000 world units, which explains
// the hit distances and the bounds margins expected below.
class CircleTest : public ShapeFixture {};

TEST_F(CircleTest, ConstructorsAndFactory) {
    // The arguments are centre, radius, filled flag, line colour, layer and fill colour. The flag
    // becomes a fill mode: -1 for filled, -2 for unfilled.
    CEntityCircle c(100.9, -50.9, 3000.7, TRUE, 0x0000FF, 2, 0x00FF00);
    EXPECT_EQ(c.m_ptCentre, CPoint(100, -50));  // truncated towards zero
    EXPECT_EQ(c.m_nRadius, 3000);
    EXPECT_EQ(c.m_nFillMode, -1);
    EXPECT_EQ(CEntityCircle(0, 0, 1, FALSE, 0, 0, 0).m_nFillMode, -2);
    // A circle through three points: (10000, 0), (0, 10000) and (-10000, 0) are all 10000 from the
    // origin, which becomes the centre. The fill colour comes out white, although none of the
    // arguments gives it.
    CEntityCircle three(10000, 0, CPoint(0, 10000), -10000, 0, -2, 0, 1);
    EXPECT_EQ(three.m_ptCentre, CPoint(0, 0));
    EXPECT_EQ(three.m_nRadius, 10000);
    EXPECT_EQ(three.m_crFill, RGB(255, 255, 255));
    std::unique_ptr<CEntity> e(CQZVdb::CreateEntity(ENT_CIRCLE));
    ASSERT_NE(dynamic_cast<CEntityCircle*>(e.get()), nullptr);
    EXPECT_EQ(e->GetTypeCode(), static_cast<UINT>(ENT_CIRCLE));
}

TEST_F(CircleTest, CentreHitIsTheWeakestAndKeepsTheSnapPoint) {
    CRecordingGraph g;
    // Filling must make no difference to hit testing, so both forms go through the same checks.
    for (BOOL filled : {FALSE, TRUE}) {
        CEntityCircle c(0, 0, 50000, filled, 0, 0, 0);
        c.SetVdb(vdb);
        // On the line: the projection is the snap point, the result the
        // distance in world units per pixel.
        EXPECT_EQ(c.HitTest(50000, 2000, 3, &g), 0u);
        EXPECT_EQ(c.HitTest(52000, 0, 3, &g), 2u);
        POINT s;
        EXPECT_EQ(CPoint(*c.GetSnapPoint(&s)), CPoint(50000, 0));
        EXPECT_EQ(c.GetGrabbedGrip(), -1);
        // At (50000, 0) the radius points along x and the line runs at a right angle to it, so the
        // measured angle is a quarter turn.
        EXPECT_NEAR(vdb->m_dMeasured, 3.14159265358979323846 / 2, 1e-9);
        // An inside hit gives a fixed number far above a line hit but below the miss value
        // 0xFFFFFFFF. A caller that takes the smallest result therefore prefers whatever lies
        // nearer to the cursor and gets the circle only when nothing else is hit.
        EXPECT_EQ(c.HitTest(0, 0, 3, &g), 99999999u);
        EXPECT_EQ(vdb->m_pCurrentEntity, &c);
        EXPECT_EQ(CPoint(*c.GetSnapPoint(&s)), CPoint(50000, 0));  // unchanged by the inside hit
        // 4000 units are 4 pixels, beyond the tolerance of 3.
        EXPECT_EQ(c.HitTest(54000, 0, 3, &g), 0xFFFFFFFFu);
        // Without a graph the tolerance is in world units.
        EXPECT_EQ(c.HitTest(50002, 0, 3, nullptr), 2u);
        EXPECT_EQ(c.HitTest(50004, 0, 3, nullptr), 0xFFFFFFFFu);
    }
}

TEST_F(CircleTest, SplitAfterAnInsideHitUsesTheEarlierSnapPoint) {
    CRecordingGraph g;
    CEntityCircle c(0, 0, 50000, FALSE, 0x0000FF, 3, 0);
    c.SetVdb(vdb);
    ASSERT_EQ(c.HitTest(0, 50000, 3, &g), 0u);
    // The inside hit succeeds but leaves the snap point at (0, 50000), so the split below still
    // cuts on the line and not at (100, 100).
    ASSERT_EQ(c.HitTest(100, 100, 3, &g), 99999999u);
    // The split returns a new arc that the caller owns. It starts and ends at the snap point,
    // keeps the circle's centre, radius, line colour and layer, and comes back selected and
    // attached to the same database.
    std::unique_ptr<CEntity> e(c.SplitAtSnapPoint());
    auto* arc = dynamic_cast<CEntityArc*>(e.get());
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->m_ptStart, CPoint(0, 50000));
    EXPECT_EQ(arc->m_ptEnd, CPoint(0, 50000));
    EXPECT_EQ(arc->m_ptCentre, CPoint(0, 0));
    EXPECT_EQ(arc->m_nRadius, 50000);
    EXPECT_EQ(arc->m_crColor, 0x0000FFu);
    EXPECT_EQ(arc->m_nLayer, 3);
    EXPECT_TRUE(arc->IsSelected());
    EXPECT_EQ(arc->GetVdb(), vdb);
}

TEST_F(CircleTest, RimGripChangesTheRadiusOnly) {
    CEntityCircle c(10000, 10000, 30000, FALSE, 0, 0, 0);
    c.SetVdb(vdb);
    // The centre has no grip; the circle is moved by a body drag instead.
    EXPECT_FALSE(c.HitGrip(10000, 10000, 0));
    ASSERT_TRUE(c.HitGrip(40000, 10000, 0));
    EXPECT_EQ(c.GetGrabbedGrip(), 1);
    RECT drag{0, 0, 7, 3};
    // The drag is left as it is, 7 by 3, because only the rim's distance from the centre counts
    // and its direction does not matter.
    c.ConstrainOrtho(drag);
    EXPECT_EQ(CRect(drag), CRect(0, 0, 7, 3));
    CRecordingGraph g;
    c.DrawMoveFeedback(&g, 10000, 30000);  // rim to (50000, 40000): 50000 from the centre
    ASSERT_EQ(g.arcs.size(), 1u);
    EXPECT_EQ(g.arcs[0].box, CRect(-40000, -40000, 60000, 60000));
    // The new radius is the distance from the centre to the dragged rim point: 40000 across and
    // 30000 down give 50000. This matches the box that the feedback drew.
    c.MoveBy(10000, 30000);
    EXPECT_EQ(c.m_nRadius, 50000);
    EXPECT_EQ(c.m_ptCentre, CPoint(10000, 10000));
    // A body drag moves the centre.
    c.SetSelected(0);
    c.MoveBy(-10000, 5);
    EXPECT_EQ(c.m_ptCentre, CPoint(0, 10005));
    EXPECT_EQ(c.m_nRadius, 50000);
}

TEST_F(CircleTest, ScaleTakesTheMeanFactorAndMirrorsKeepTheRadius) {
    // The centre is scaled about (10000, 0) with each factor on its own axis, so with 2 and 1 its
    // x becomes 10000 + 2 * 10000 = 30000. The radius takes the mean of the factors' sizes, 1.5
    // here. Their signs must be dropped first, because -1 and 1 would otherwise average to 0 and
    // the circle would vanish.
    const struct {
        double fx, fy;
        CPoint centre;
        int radius;
    } cases[] = {
        {2, 1, {30000, 20000}, 15000},
        {0.5, 0.5, {15000, 10000}, 5000},
        {-1, 1, {0, 20000}, 10000},
        {-1, -1, {0, -20000}, 10000},
    };
    for (const auto& k : cases) {
        CEntityCircle c(20000, 20000, 10000, FALSE, 0, 0, 0);
        c.Scale(10000, 0, k.fx, k.fy);
        EXPECT_EQ(c.m_ptCentre, k.centre) << k.fx << " " << k.fy;
        EXPECT_EQ(c.m_nRadius, k.radius) << k.fx << " " << k.fy;
    }
    CEntityCircle c(10000, 0, 5000, FALSE, 0, 0, 0);
    c.Rotate(0, 0, 3.14159265358979323846);
    // One unit of play allows for rounding, as the angle is only a double close to half a turn.
    EXPECT_NEAR(c.m_ptCentre.x, -10000, 1);
    EXPECT_NEAR(c.m_ptCentre.y, 0, 1);
    EXPECT_EQ(c.m_nRadius, 5000);
}

TEST_F(CircleTest, DescriptionShowsPerimeterAndWholeMillimetreRadius) {
    CEntityCircle c(0, 0, 25000, FALSE, 0, 0, 0);
    c.SetVdb(vdb);
    const CString head = "Object type: Circle\nLayer: " + vdb->GetLayer(0)->GetName();
    CString text;
    c.GetDescription(text, 1.0);
    // The perimeter uses the exact radius: 2 * pi * 2.5 mm = 15.71. The radius line loses its
    // fraction before the factor is applied, so 2.5 mm shows as 2.00, and as 4.00 at a factor of
    // 2.
    EXPECT_EQ(text, head + "\nPerimeter: 15.71 mm\nRadius: 2.00 mm");
    c.GetDescription(text, 2.0);
    EXPECT_EQ(text, head + "\nPerimeter: 31.42 mm\nRadius: 4.00 mm");
}

TEST_F(CircleTest, BoundsGrowWithSelectionGripAndLineWidth) {
    CEntityCircle c(0, 0, 10000, FALSE, 0, 0, 0);
    c.SetVdb(vdb);
    RECT r;
    EXPECT_EQ(CRect(*c.GetBoundRect(&r, 0)), CRect(-10000, -10000, 10000, 10000));
    c.m_nLineWidth = 4;  // 2000 units of half width: 2 pixels of margin
    // The caller's margin of 1 pixel and the 2 pixels for the line add up to 3000 units on each
    // side.
    EXPECT_EQ(CRect(*c.GetBoundRect(&r, 1)), CRect(-13000, -13000, 13000, 13000));
    c.SetSelected(1);
    EXPECT_EQ(CRect(*c.GetBoundRect(&r, 0)), CRect(-12000, -12000, 12000, 12000));
    ASSERT_TRUE(c.HitGrip(10000, 0, 0));
    // A grabbed grip widens the bounds by 2 more pixels than the selection alone, from 12000 to
    // 14000.
    EXPECT_EQ(CRect(*c.GetBoundRect(&r, 0)), CRect(-14000, -14000, 14000, 14000));
}

TEST_F(CircleTest, DrawingFillsOnlyAFilledCircle) {
    for (BOOL filled : {FALSE, TRUE}) {
        CBitmapCanvas canvas(60, 60, 30, 30);
        // Filling is switched on in the graph for both passes, so only the circle's own fill mode
        // decides whether its middle is painted.
        canvas.graph.m_bFill = TRUE;
        CEntityCircle c(0, 0, 20000, filled, RGB(0, 0, 0), 0, RGB(255, 0, 0));
        c.SetVdb(vdb);
        ASSERT_TRUE(c.Draw(&canvas.graph));
        EXPECT_EQ(canvas.At(30, 30), filled ? RGB(255, 0, 0) : RGB(255, 255, 255)) << filled;
        EXPECT_EQ(canvas.At(2, 2), RGB(255, 255, 255));
        // The line runs through the rim.
        bool rim = false;
        // The right rim should fall near column 50; a few columns are searched so that the test
        // does not depend on how the line is rounded.
        for (int x = 47; x <= 51; ++x) rim = rim || canvas.At(x, 30) == RGB(0, 0, 0);
        EXPECT_TRUE(rim) << filled;
    }
}

TEST_F(CircleTest, ArchiveFormsAndOldFillFlag) {
    CEntityCircle c(-5, 7, 900, TRUE, 0x0000FF, 1, 0x00FF00);
    c.SetSelected(1);
    std::unique_ptr<CObject> o = ArchiveRoundTrip(&c);
    auto* back = dynamic_cast<CEntityCircle*>(o.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_ptCentre, CPoint(-5, 7));
    EXPECT_EQ(back->m_nRadius, 900);
    EXPECT_EQ(back->m_nFillMode, -1);
    // The selection is a state of the session and is not archived.
    EXPECT_FALSE(back->IsSelected());
    for (int filled : {5, 0}) {
        CEntityCircle old;
        // Both flags start at the opposite of what is expected, since the raw data has no field
        // for them and the load has to set them itself.
        old.m_bTransparent = TRUE;
        old.m_bFrame = FALSE;
        LoadRaw(old, 39, [filled](CArchive& ar) {
            int xy[2] = {1, 2};
            ar.Write(xy, sizeof xy);
            // After the two centre coordinates come the radius, the line colour, the fill flag,
            // the fill colour and a 16-bit layer. Any non-zero flag counts as filled, which is why
            // 5 is tried rather than 1.
            ar << 300 << 0x0000FF << filled << 0x00FF00 << static_cast<WORD>(4);
        });
        EXPECT_EQ(old.m_ptCentre, CPoint(1, 2));
        EXPECT_EQ(old.m_nRadius, 300);
        EXPECT_EQ(old.m_nFillMode, filled ? -1 : -2);
        EXPECT_EQ(old.m_crFill, 0x00FF00u);
        EXPECT_EQ(old.m_nLayer, 4);
        EXPECT_FALSE(old.m_bTransparent);
        EXPECT_TRUE(old.m_bFrame);
    }
    EXPECT_TRUE(ThrowsFramework<CArchiveException>([] {
        CEntityCircle cut;
        // A single int cannot even fill the centre, so the read runs past the end and must throw
        // rather than leave a half-read circle unnoticed.
        LoadRaw(cut, 39, [](CArchive& ar) { ar << 1; });
    }));
}

TEST_F(CircleTest, JsonCentreAndRadiusInMillimetres) {
    CJObject o;
    auto* pts = new CJArray();
    auto* xy = new CJArray();
    xy->Add(new CJNumber(10.5));
    xy->Add(new CJNumber(20));
    // The points value is an array of points, each an array of its own, even though a circle needs
    // just one. Millimetres are multiplied by 10000, so 10.5 becomes 105000.
    pts->Add(xy);
    o.Set(CString("points"), pts);
    o.Set(CString("radius"), new CJNumber(2.25));
    CEntityCircle c;
    ASSERT_TRUE(c.ReadJson(&o));
    EXPECT_EQ(c.m_ptCentre, CPoint(105000, 200000));
    EXPECT_EQ(c.m_nRadius, 22500);
    // Written back the same way.
    CJObject out;
    ASSERT_TRUE(c.WriteJson(&out, FALSE));
    EXPECT_EQ(CJValueRef(out.Get(CString("type"))->GetRef()).AsInt(), 8);
    CEntityCircle again;
    ASSERT_TRUE(again.ReadJson(&out));
    EXPECT_EQ(again.m_ptCentre, c.m_ptCentre);
    EXPECT_EQ(again.m_nRadius, 22500);
    // No radius (or a negative one): FALSE, and the radius stays.
    for (CJValue* bad : {static_cast<CJValue*>(nullptr), static_cast<CJValue*>(new CJNumber(-1))}) {
        CJObject o2;
        auto* p2 = new CJArray();
        auto* q = new CJArray();
        q->Add(new CJNumber(1));
        q->Add(new CJString(CString("2.5")));
        p2->Add(q);
        o2.Set(CString("points"), p2);
        if (bad) o2.Set(CString("radius"), bad);
        // Only the radius is checked after a failed read, so callers should not count on the
        // centre being unchanged.
        EXPECT_FALSE(c.ReadJson(&o2));
        EXPECT_EQ(c.m_nRadius, 22500);
    }
}

TEST_F(CircleTest, ExportColourFollowsTheFillAndTheFillGoesOutAsABool) {
    // Hatch pattern 0 is a fill like solid (-1): both pass TRUE; -2 (unfilled)
    // and -3 (not fillable) pass FALSE with the line colour.
    CEntityCircle c(1, 2, 3, FALSE, 0x0000FF, 5, 0x00FF00);
    CRecordingExport x;
    c.m_nFillMode = -3;
    ASSERT_TRUE(c.ExportTo(&x));
    c.m_nFillMode = -2;
    ASSERT_TRUE(c.ExportTo(&x));
    c.m_nFillMode = 0;
    ASSERT_TRUE(c.ExportTo(&x));
    c.m_nFillMode = -1;
    // The index counts from 0, so the fourth call fails. It is still recorded, which is why four
    // lines are expected, and ExportTo must pass the failure on to its caller.
    x.failAt = 3;
    EXPECT_FALSE(c.ExportTo(&x));
    const std::vector<std::string> want = {"Circle 1 2 3 0 c=255 l=5", "Circle 1 2 3 0 c=255 l=5", "Circle 1 2 3 1 c=65280 l=5",
                                           "Circle 1 2 3 1 c=65280 l=5"};
    EXPECT_EQ(x.calls, want);
}

}  // namespace
