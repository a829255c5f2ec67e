// The angle dimension: the measured angle and its label, the arc across the
// smaller angle, 15-degree snapping of the arms, transforms, hit tests, and
// labels that stay current without undo records and survive the archive.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "vector/entangle.h"
#include "vector/enttext.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "vector/layer.h"
#include "tests/vector/shapetest.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
// The degree sign as its two UTF-8 bytes.
const CString kDeg = "\xC2\xB0";

class AngleTest : public ShapeFixture {
protected:
    // An angle whose arms leave the vertex at the given directions (degrees).
    static std::unique_ptr<CEntityAngle> At(double first, double second, int length = 100000) {
        const CPoint v(500000, 500000);
        const CPoint a = GetPolarPoint(v, first * kPi / 180, length), b = GetPolarPoint(v, second * kPi / 180, length);
        return std::make_unique<CEntityAngle>(v.x, v.y, a.x, a.y, b.x, b.y, 0, 0);
    }
};

TEST_F(AngleTest, LabelStartsAsAPlaceholderAndDrawingMakesItCurrent) {
    CEntityAngle a(0, 0, 100000, 0, 0, 100000, 0, 0);
    a.SetVdb(vdb);
    EXPECT_EQ(a.m_nLineWidth, 3);
    ASSERT_EQ(a.GetAttributeCount(), 1);
    ASSERT_NE(a.GetLabel(), nullptr);
    // The arms stand at 90 degrees, so 45 shows that the text is not measured until something
    // draws the angle.
    EXPECT_EQ(a.GetLabel()->GetText(), "A=45" + kDeg);
    EXPECT_EQ(a.GetLabel()->m_strFace, CString("Arial"));
    EXPECT_EQ(a.GetLabel()->m_nHeight, 30);
    EXPECT_EQ(a.GetLabel()->m_crColor, static_cast<COLORREF>(-1));
    // Half way along the first arm, in the direction 356 degrees.
    EXPECT_EQ(CPoint(a.GetLabel()->m_nX, a.GetLabel()->m_nY), GetPolarPoint(CPoint(0, 0), 6.213372137099814, 50000));
    CRecordingGraph g;
    ASSERT_TRUE(a.Draw(&g));
    EXPECT_EQ(a.GetLabel()->GetText(), "A=90" + kDeg);
    // The arc at three tenths of the mean arm length, from the second arm to the first.
    ASSERT_EQ(g.arcs.size(), 1u);
    // Both arms are 100000 long, so the radius is 30000. The box is compared corner by corner as
    // it was passed, with left greater than right; a normalised box would not match.
    EXPECT_EQ(g.arcs[0].box, CRect(30000, 30000, -30000, -30000));
    EXPECT_EQ(g.arcs[0].from, CPoint(0, 30000));
    EXPECT_EQ(g.arcs[0].to, CPoint(30000, 0));
    EXPECT_EQ(g.arcs[0].dir, 1);
}

TEST_F(AngleTest, TheBlueArcSpansTheRightAngleNotTheRest) {
    // The vertex falls on pixel (100, 100), and the arc of 30000 units is looked for 30 pixels
    // away from it.
    CBitmapCanvas canvas(200, 200, 100, 100);
    CEntityAngle a(0, 0, 100000, 0, 0, 100000, RGB(0, 0, 0), 0);
    a.SetVdb(vdb);
    ASSERT_TRUE(a.Draw(&canvas.graph));
    // Searches a 5 by 5 block round the expected point, so rounding by a pixel or two does not
    // matter.
    auto blueNear = [&](double degrees) {
        const CPoint p = GetPolarPoint(CPoint(100, 100), degrees * kPi / 180, 30);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (canvas.At(p.x + dx, p.y + dy) == RGB(0, 0, 255)) return true;
        return false;
    };
    // 45 degrees is the middle of the right angle and the other three directions are the middles
    // of the remaining quadrants. An arc drawn with its ends swapped would turn all four results
    // round.
    EXPECT_TRUE(blueNear(45));
    EXPECT_FALSE(blueNear(135));
    EXPECT_FALSE(blueNear(225));
    EXPECT_FALSE(blueNear(315));
}

TEST_F(AngleTest, MeasuredAngleIsTheSmallerOne) {
    const struct {
        double first, second;
        const char* text;
    } cases[] = {{10, 350, "20"}, {350, 10, "20"}, {0, 180, "180"}, {30, 120, "90"}, {0, 0, "0"}, {100, 300, "160"}};
    for (const auto& c : cases) {
        auto a = At(c.first, c.second);
        EXPECT_EQ(a->GetAngleText(), CString(c.text) + kDeg) << c.first << " " << c.second;
        // Drawing without a graph still brings the label up to date.
        a->Draw(nullptr);
        EXPECT_EQ(a->GetLabel()->GetText(), "A=" + CString(c.text) + kDeg);
    }
}

TEST_F(AngleTest, ArcRunsAcrossTheSmallerAngleWhicheverArmComesFirst) {
    for (auto [first, second] : {std::pair<double, double>{10, 350}, {350, 10}, {200, 100}}) {
        auto a = At(first, second);
        CRecordingGraph g;
        a->Draw(&g);
        ASSERT_EQ(g.arcs.size(), 1u);
        // The GDI arc runs counter-clockwise on the screen (falling angles
        // with y down) from its first point to its second.
        const CPoint v = a->m_ptVertex;
        // For arms at 10 and 350 the arc must start at 10 and end at 350: 10 - 350 is -340, and a
        // full turn added gives 20. Swapped ends would give 340 instead. The tolerance covers end
        // points rounded to whole units.
        double sweep = GetAngle(v, g.arcs[0].from) - GetAngle(v, g.arcs[0].to);
        if (sweep < 0) sweep += 2 * kPi;
        EXPECT_NEAR(sweep, a->GetAngleValue(), 1e-3) << first << " " << second;
    }
}

TEST_F(AngleTest, ArmGripSnapsToFifteenDegrees) {
    const struct {
        int grip;
        double towards, lands;
    } cases[] = {{2, 52, 45}, {2, 53, 60}, {3, 7.4, 0}, {3, 352.6, 0}, {3, 190, 195}};
    for (const auto& c : cases) {
        auto a = At(0, 90);
        a->SetVdb(vdb);
        const CPoint arm = c.grip == 2 ? a->m_ptArm1 : a->m_ptArm2;
        // The grip has to be grabbed first, because ConstrainOrtho picks its rule by the grabbed
        // grip.
        ASSERT_TRUE(a->HitGrip(arm.x, arm.y, 0));
        const CPoint to = GetPolarPoint(a->m_ptVertex, c.towards * kPi / 180, 70000);
        // Left and top hold the start of the drag, right and bottom the point being dragged. Only
        // the second pair may change, and it keeps its distance of 70000 from the vertex.
        RECT drag{arm.x, arm.y, to.x, to.y};
        a->ConstrainOrtho(drag);
        const CPoint got(drag.right, drag.bottom);
        const CPoint want = GetPolarPoint(a->m_ptVertex, c.lands * kPi / 180, 70000);
        EXPECT_NEAR(got.x, want.x, 1) << c.towards;
        EXPECT_NEAR(got.y, want.y, 1) << c.towards;
        EXPECT_EQ(CPoint(drag.left, drag.top), arm);
    }
    // The vertex grip is left alone; no grip takes the base rule.
    auto a = At(0, 90);
    a->SetVdb(vdb);
    ASSERT_TRUE(a->HitGrip(a->m_ptVertex.x, a->m_ptVertex.y, 0));
    RECT drag{0, 0, 10, 3};
    a->ConstrainOrtho(drag);
    EXPECT_EQ(CRect(drag), CRect(0, 0, 10, 3));
    // Clearing the selection also lets go of the grip. The base rule then drops the smaller of the
    // two movements, so (10, 3) becomes (10, 0).
    a->SetSelected(0);
    a->ConstrainOrtho(drag);
    EXPECT_EQ(CRect(drag), CRect(0, 0, 10, 0));
}

TEST_F(AngleTest, GripMovesItsPointBodyMovesAllAndASelectedLabelMovesAlone) {
    CEntityAngle a(0, 0, 100000, 0, 0, 100000, 0, 0);
    a.SetVdb(vdb);
    ASSERT_TRUE(a.HitGrip(100000, 0, 0));
    EXPECT_TRUE(vdb->m_bVertexSnap);
    // With the first arm's grip held, the move reaches that arm only and the vertex stays.
    a.MoveBy(0, 5000);
    EXPECT_EQ(a.m_ptArm1, CPoint(100000, 5000));
    EXPECT_EQ(a.m_ptVertex, CPoint(0, 0));
    // Read after the arm has moved, so the comparison below measures the body move alone.
    const CPoint label(a.GetLabel()->m_nX, a.GetLabel()->m_nY);
    a.SetSelected(0);
    a.MoveBy(10, 20);
    EXPECT_EQ(a.m_ptVertex, CPoint(10, 20));
    EXPECT_EQ(a.m_ptArm2, CPoint(10, 100020));
    EXPECT_EQ(CPoint(a.GetLabel()->m_nX, a.GetLabel()->m_nY), CPoint(label.x + 10, label.y + 20));
    // With the label marked as selected attribute, MoveBy shifts the label and leaves the points.
    // Its x has then moved by 10 with the body and by 1000 alone, 1010 in all.
    a.m_bHasSelAttrib = TRUE;
    a.m_selAttrib = a.GetLabel()->GetId();
    a.MoveBy(1000, 0);
    EXPECT_EQ(a.m_ptVertex, CPoint(10, 20));
    EXPECT_EQ(a.GetLabel()->m_nX, label.x + 1010);
}

TEST_F(AngleTest, ScaleUsesOneFactorAndTheLabelBoth) {
    CEntityAngle a(10000, 10000, 30000, 10000, 10000, 20000, 0, 0);
    const CPoint label(a.GetLabel()->m_nX, a.GetLabel()->m_nY);
    // The three points use the x factor 2.0 in both directions, since unequal factors would change
    // the angle being measured. The label position takes each factor on its own axis: x doubles
    // and y halves.
    a.Scale(0, 0, 2.0, 0.5);
    EXPECT_EQ(a.m_ptVertex, CPoint(20000, 20000));
    EXPECT_EQ(a.m_ptArm1, CPoint(60000, 20000));
    EXPECT_EQ(a.m_ptArm2, CPoint(20000, 40000));
    EXPECT_EQ(a.GetAngleText(), "90" + kDeg);
    EXPECT_NEAR(a.GetLabel()->m_nX, label.x * 2, 1);
    EXPECT_NEAR(a.GetLabel()->m_nY, label.y / 2, 1);
    // A quarter turn about the origin takes (20000, 20000) to (-20000, 20000).
    a.Rotate(0, 0, kPi / 2);
    EXPECT_NEAR(a.m_ptVertex.x, -20000, 1);
    EXPECT_NEAR(a.m_ptVertex.y, 20000, 1);
    EXPECT_EQ(a.GetAngleText(), "90" + kDeg);
}

TEST_F(AngleTest, HitsInTheBoundsAndOnTheLabel) {
    CEntityAngle a(0, 0, 100000, 0, 0, 100000, 0, 0);
    a.SetVdb(vdb);
    CRecordingGraph g;
    // Inside the bounds, away from arms and label (which starts at half the first arm).
    EXPECT_EQ(a.HitTest(20000, 60000, 3, &g), 1000000u);
    EXPECT_EQ(vdb->m_pCurrentEntity, &a);
    EXPECT_EQ(a.HitTest(20000, 60000, 3, nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(a.HitTest(-50000, 60000, 3, &g), 0xFFFFFFFFu);
    // Near the vertex: the vertex grip and snap point.
    EXPECT_EQ(a.HitTest(1000, 1000, 3, &g), 1000000u);
    EXPECT_EQ(a.GetGrabbedGrip(), 1);
    POINT s;
    EXPECT_EQ(CPoint(*a.GetSnapPoint(&s)), CPoint(0, 0));
    // The label's middle: a hit on the label, which becomes the selected attribute.
    const CRect box = a.GetLabel()->m_rcBox;
    // An empty box would have no centre on the text, and the next check would mean nothing.
    ASSERT_FALSE(box.IsRectEmpty());
    EXPECT_EQ(a.HitTest(box.CenterPoint().x, box.CenterPoint().y, 3, &g), 0u);
    EXPECT_EQ(a.GetSelectedAttribute(), a.GetLabel());
}

TEST_F(AngleTest, BoundsHoldArmsAndLabel) {
    CEntityAngle a(0, 0, 100000, 0, 0, 100000, 0, 0);
    a.SetVdb(vdb);
    RECT b;
    a.GetBoundRect(&b, 0);
    RECT lb;
    a.GetLabel()->GetBoundRect(&lb, 0);
    const CRect box(lb);
    EXPECT_EQ(b.left, 0);
    // The label may reach beyond the arms, depending on its text size, so each edge is the outer
    // one of the two. At the top it can be negative, since the label starts slightly above the
    // first arm.
    EXPECT_EQ(b.bottom, std::max(100000, box.bottom));
    EXPECT_EQ(b.right, std::max(100000, box.right));
    EXPECT_EQ(b.top, std::min(0, box.top));
    a.SetSelected(1);
    RECT s;
    a.GetBoundRect(&s, 0);
    // A selected angle adds a margin of 2000 units.
    EXPECT_EQ(s.left, b.left - 2000);
}

TEST_F(AngleTest, DrawingAHundredTimesAddsNoUndoRecord) {
    auto* a = new CEntityAngle(0, 0, 100000, 0, 0, 100000, 0, 0);
    vdb->AddEntity(a, nullptr);
    // The unchanged record count below proves something only while recording is on.
    ASSERT_TRUE(IsUndoRecording());
    const int before = doc.CountRecords();
    CRecordingGraph g;
    for (int i = 0; i < 100; ++i) {
        // The angle changes on every pass, so each drawing has to rewrite the label text. The last
        // pass has i = 99, and 99 % 90 + 1 gives the 10 degrees expected at the end.
        a->m_ptArm2 = GetPolarPoint(CPoint(0, 0), (i % 90 + 1) * kPi / 180, 100000);
        ASSERT_TRUE(a->Draw(&g));
    }
    EXPECT_EQ(doc.CountRecords(), before);
    // Suspending undo during a drawing must be balanced, or later edits would go unrecorded.
    EXPECT_EQ(g_nUndoSuspend, 0);
    EXPECT_EQ(a->GetLabel()->GetText(), "A=10" + kDeg);
}

TEST_F(AngleTest, ReadBackKeepsPointsAndLabelAndRemakesAMissingOne) {
    // The six coordinates all differ, so points stored or read in the wrong order would show.
    CEntityAngle a(1, 2, 100003, 4, 5, 100006, 0, 0);
    a.SetVdb(vdb);
    a.Draw(nullptr);
    std::unique_ptr<CObject> o = ArchiveRoundTrip(&a);
    auto* back = dynamic_cast<CEntityAngle*>(o.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_ptVertex, CPoint(1, 2));
    EXPECT_EQ(back->m_ptArm1, CPoint(100003, 4));
    EXPECT_EQ(back->m_ptArm2, CPoint(5, 100006));
    EXPECT_EQ(back->GetLabelIndex(), 0);
    ASSERT_EQ(back->GetAttributeCount(), 1);
    back->SetVdb(vdb);
    back->Draw(nullptr);
    EXPECT_EQ(back->GetLabel()->GetText(), "A=90" + kDeg);
    // A record whose label was removed gets a new one.
    a.RemoveAttribute(a.GetLabel()->GetId());
    EXPECT_EQ(a.GetLabel(), nullptr);
    std::unique_ptr<CObject> o2 = ArchiveRoundTrip(&a);
    auto* remade = dynamic_cast<CEntityAngle*>(o2.get());
    ASSERT_NE(remade, nullptr);
    ASSERT_EQ(remade->GetAttributeCount(), 1);
    ASSERT_NE(remade->GetLabel(), nullptr);
    // The label made on loading already has the measured text, not the placeholder 45.
    EXPECT_EQ(remade->GetLabel()->GetText(), "A=90" + kDeg);
    // A label removed at run time is remade by the next drawing.
    a.Draw(nullptr);
    ASSERT_NE(a.GetLabel(), nullptr);
    EXPECT_EQ(a.GetLabel()->GetText(), "A=90" + kDeg);
    // Cut records end the load.
    EXPECT_TRUE(ThrowsFramework<CArchiveException>([] {
        CEntityAngle cut;
        LoadRaw(cut, 39, [](CArchive& ar) {
            // Three points need six integers; the record stops after five, in the middle of the
            // last point.
            int p[5] = {1, 2, 3, 4, 5};
            ar.Write(p, sizeof p);
        });
    }));
}

TEST_F(AngleTest, CloneKeepsTheLabelAndTheDescriptionShowsTheAngle) {
    CEntityAngle a(0, 0, 100000, 0, 0, 100000, 0, 0);
    a.SetVdb(vdb);
    std::unique_ptr<CEntity> c(a.Clone());
    auto* copy = dynamic_cast<CEntityAngle*>(c.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetLabel(), nullptr);
    // The copy must have a label of its own; a shared one would move with either angle.
    EXPECT_NE(copy->GetLabel(), a.GetLabel());
    EXPECT_EQ(copy->m_ptArm2, CPoint(0, 100000));
    CString text;
    a.GetDescription(text, 3.0);
    EXPECT_EQ(text, "Object type: Angle\nLayer: " + vdb->GetLayer(0)->GetName() + "\nAngle: 90" + kDeg);
    // No JSON or property form, nothing exported, no points of travel.
    CJObject o;
    EXPECT_FALSE(a.WriteJson(&o, FALSE));
    EXPECT_FALSE(a.ReadJson(&o));
    CRecordingExport x;
    EXPECT_TRUE(a.ExportTo(&x));
    EXPECT_TRUE(x.calls.empty());
    POINT p;
    EXPECT_EQ(CPoint(*a.GetStartPoint(&p)), CPoint(0, 0));
    CArray<CPoint, CPoint> pts;
    EXPECT_EQ(a.GetPoints(pts), 3);
    // The general factory makes no angle from the type code alone and answers null.
    EXPECT_EQ(CQZVdb::CreateEntity(ENT_ANGLE), nullptr);
    EXPECT_EQ(a.GetTypeCode(), static_cast<UINT>(ENT_ANGLE));
}

}  // namespace
