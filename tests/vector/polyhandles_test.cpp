// Polylines: tangent handles at a vertex between two Beziers, smooth
// vertices, and the property form in XML and as named-value text.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "raster/geometry.h"
#include "common/inidata.h"
#include "common/txml.h"
#include "tests/vector/vectortest.h"

namespace {
// Supplies two-curve polylines and a measure of how their handles stand to each other. Every curve
// gets the fixture's vdb, because grip hits record the current entity and the snap state there.
class HandleTest : public VectorFixture {
protected:
    void SetUp() override {
        VectorFixture::SetUp();
        RegisterCurveKinds();
        vdb->m_nUnitsPerPixel = 100;
    }
    CEntityBezier* Curve(CPoint a, CPoint b, CPoint c, CPoint d) {
        auto* e = new CEntityBezier(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, 1.0, 0, 0);
        e->SetVdb(vdb);
        return e;
    }
    // Two curves meeting at (100000, 0) with a kink there.
    std::unique_ptr<CEntityPolyline> TwoCurves(int smooth) {
        auto p = std::make_unique<CEntityPolyline>(0, 0, 0, 0, 0, 0, 0);
        p->SetVdb(vdb);
        // The handles at the vertex, (70000, 20000) and (130000, 30000), both lie above it, so
        // they do not form one straight line and the joint is a true kink.
        p->AddSegment(Curve({0, 0}, {30000, 0}, {70000, 20000}, {100000, 0}), 0, 0);
        p->AddSegment(Curve({100000, 0}, {130000, 30000}, {170000, 0}, {200000, 0}), smooth, 0);
        return p;
    }
    // Gives null when the segment is not a curve, so use it only where the kind is known.
    static CEntityBezier* B(CEntityPolyline* p, int i) { return dynamic_cast<CEntityBezier*>(p->Segment(i)); }
    // Cross and dot product of the two handles seen from the vertex.
    static void Handles(CEntityPolyline* p, double& cross, double& dot) {
        const CPoint v = B(p, 0)->m_p[3];
        const double ax = B(p, 0)->m_p[2].x - v.x, ay = B(p, 0)->m_p[2].y - v.y;
        const double bx = B(p, 1)->m_p[1].x - v.x, by = B(p, 1)->m_p[1].y - v.y;
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        // Dividing by both lengths leaves the sine and cosine of the angle between the handles.
        // Cross 0 with dot -1 means exactly opposite handles, a smooth joint; the kink of
        // TwoCurves gives about -0.98 and -0.20. A handle without length would divide by zero.
        cross = (ax * by - ay * bx) / (la * lb);
        dot = (ax * bx + ay * by) / (la * lb);
    }
};

TEST_F(HandleTest, HandleOfTheCurveBeforeTheVertexIsGrabbed) {
    auto p = TwoCurves(0);
    // The vertex is grabbed first, and only then one of its handles. The grabbed numbers count
    // segments from 1 here: 1 is the curve before the vertex and 2 the curve after it.
    ASSERT_TRUE(p->HitGrip(100000, 0, 0));
    EXPECT_EQ(p->GetGrabbedGrip(), 1);
    EXPECT_EQ(p->m_nSecondGrabbed, 2);
    EXPECT_EQ(p->GetCornerGrip(), 0);
    // The first curve's handle at the vertex.
    ASSERT_TRUE(p->HitGrip(70000, 20000, 0));
    EXPECT_EQ(p->GetCornerGrip(), 1);
    EXPECT_EQ(p->GetGrabbedGrip(), 1);
    // A curve's grips 1 to 4 stand for m_p[0] to m_p[3]. Grip 3 is therefore the held handle
    // m_p[2], while the second curve holds grip 1, its end at the vertex.
    EXPECT_EQ(B(p.get(), 0)->GetGrabbedGrip(), 3);
    EXPECT_EQ(B(p.get(), 1)->GetGrabbedGrip(), 1);
    EXPECT_EQ(vdb->m_bVertexSnap, 0);
    EXPECT_EQ(vdb->m_pCurrentEntity, p.get());
    // A sharp vertex: only the held handle moves.
    p->MoveBy(-10000, 10000);
    EXPECT_EQ(B(p.get(), 0)->m_p[2], CPoint(60000, 30000));
    EXPECT_EQ(B(p.get(), 0)->m_p[3], CPoint(100000, 0));
    EXPECT_EQ(B(p.get(), 1)->m_p[1], CPoint(130000, 30000));
    EXPECT_EQ(B(p.get(), 1)->m_p[0], CPoint(100000, 0));
}

TEST_F(HandleTest, HandleOfTheCurveAfterTheVertexSwapsTheGrabbedPair) {
    auto p = TwoCurves(0);
    ASSERT_TRUE(p->HitGrip(100000, 0, 0));
    // Holding a handle of the second curve swaps the pair, so that the first number always names
    // the curve whose handle moves. The other curve then holds grip 4, its end at the vertex.
    ASSERT_TRUE(p->HitGrip(130000, 30000, 0));
    EXPECT_EQ(p->GetCornerGrip(), 1);
    // g now names the segment whose handle is held.
    EXPECT_EQ(p->GetGrabbedGrip(), 2);
    EXPECT_EQ(p->m_nSecondGrabbed, 1);
    EXPECT_EQ(B(p.get(), 1)->GetGrabbedGrip(), 2);
    EXPECT_EQ(B(p.get(), 0)->GetGrabbedGrip(), 4);
}

TEST_F(HandleTest, SmoothVertexMirrorsTheOppositeHandle) {
    auto p = TwoCurves(0);
    // Turns both handles until they are opposite, so neither is where TwoCurves put it.
    p->SetSoftCorner(1);
    EXPECT_EQ(p->m_aSmooth[1], 1);
    double cross, dot;
    Handles(p.get(), cross, dot);
    EXPECT_NEAR(cross, 0, 1e-4);
    EXPECT_NEAR(dot, -1, 1e-4);
    const double before1 = GetDistance(B(p.get(), 1)->m_p[0], B(p.get(), 1)->m_p[1]);

    ASSERT_TRUE(p->HitGrip(100000, 0, 0));
    // Smoothing has moved the handle away from (70000, 20000), so its position must be read again
    // before it can be hit.
    const CPoint h = B(p.get(), 0)->m_p[2];
    ASSERT_TRUE(p->HitGrip(h.x, h.y, 0));
    ASSERT_EQ(p->GetCornerGrip(), 1);
    EXPECT_EQ(p->m_bSmoothDrag, 1);
    // Only the first curve's handle is dragged. The polyline must turn the second one to keep the
    // pair opposite, without changing that one's length.
    p->MoveBy(-10000, 15000);
    Handles(p.get(), cross, dot);
    EXPECT_NEAR(cross, 0, 1e-4);
    EXPECT_NEAR(dot, -1, 1e-4);
    // The mirrored handle keeps its length; the vertex stays where it was.
    EXPECT_NEAR(GetDistance(B(p.get(), 1)->m_p[0], B(p.get(), 1)->m_p[1]), before1, 2);
    EXPECT_EQ(B(p.get(), 1)->m_p[0], CPoint(100000, 0));
    EXPECT_EQ(B(p.get(), 0)->m_p[3], CPoint(100000, 0));
}

TEST_F(HandleTest, SoftCornerRulesAndToggle) {
    // Vertex 0 of an open chain is a free end: ignored.
    auto p = TwoCurves(0);
    // m_p[1] is the handle at vertex 0, the one that smoothing would turn if the free end were not
    // ignored.
    const CPoint h0 = B(p.get(), 0)->m_p[1];
    p->SetSoftCorner(0);
    EXPECT_EQ(p->m_aSmooth[0], 0);
    EXPECT_EQ(B(p.get(), 0)->m_p[1], h0);
    // A rounded corner loses its radius when the vertex becomes smooth.
    p->Corner(1)->m_nRadius = 500;
    p->ToggleSoftCorner(1);
    EXPECT_EQ(p->m_aSmooth[1], 1);
    EXPECT_EQ(p->Corner(1)->m_nRadius, 0);
    // Toggling again makes it sharp; the handles stay where smoothing put them.
    const CPoint h1 = B(p.get(), 1)->m_p[1];
    p->ToggleSoftCorner(1);
    EXPECT_EQ(p->m_aSmooth[1], 0);
    EXPECT_EQ(B(p.get(), 1)->m_p[1], h1);
    // Two segments give the vertex numbers 0 and 1. The free end of the chain has no number of its
    // own, so 2 is out of range.
    EXPECT_TRUE(ThrowsFramework<CInvalidArgException>([&] { p->SetSoftCorner(2); }));
    // A line next to a curve: the flag is set, nothing is turned.
    CEntityPolyline mixed(0, 0, 0, 0, 0, 0, 0);
    mixed.SetVdb(vdb);
    auto* l = new CEntityLine(0, 0, 100000, 0, 0, 0, FALSE);
    l->SetVdb(vdb);
    mixed.AddSegment(l, 0, 0);
    mixed.AddSegment(Curve({100000, 0}, {130000, 30000}, {170000, 0}, {200000, 0}), 0, 0);
    mixed.SetSoftCorner(1);
    EXPECT_EQ(mixed.m_aSmooth[1], 1);
    EXPECT_EQ(B(&mixed, 1)->m_p[1], CPoint(130000, 30000));
}

TEST_F(HandleTest, SplitCurveGetsASmoothJoint) {
    std::unique_ptr<CEntityBezier> c(Curve({0, 0}, {0, 100000}, {100000, 100000}, {100000, 0}));
    // (50000, 75000) is the middle of the curve: at t = 0.5, x = (3 * 100000 + 100000) / 8 and y =
    // (3 * 100000 + 3 * 100000) / 8. HitTest leaves the snap point that SplitAtSnapPoint cuts at,
    // so it has to come first.
    ASSERT_NE(c->HitTest(50000, 75000, 5, nullptr), 0xFFFFFFFFu);
    std::unique_ptr<CEntity> split(c->SplitAtSnapPoint());
    auto* p = dynamic_cast<CEntityPolyline*>(split.get());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetSegmentCount(), 2);
    EXPECT_EQ(p->m_aSmooth[1], 1);
    double cross, dot;
    // Both halves have the same tangent at the cut, so their handles are already opposite and the
    // smooth flag fits them.
    Handles(p, cross, dot);
    EXPECT_NEAR(cross, 0, 1e-4);
    EXPECT_NEAR(dot, -1, 1e-4);
    EXPECT_TRUE(p->IsSelected());
    EXPECT_EQ(p->GetGrabbedGrip(), 0);
}

// A closed outline of a line, an arc and a curve, with a smooth vertex and a hole.
class PropsTest : public HandleTest {
protected:
    std::unique_ptr<CEntityPolyline> Outline() {
        auto p = std::make_unique<CEntityPolyline>(1, -1, 0x112233, 3, 0x445566, 0, 1);
        p->SetVdb(vdb);
        auto* l = new CEntityLine(0, 0, 100000, 0, 0x112233, 0, FALSE);
        l->SetVdb(vdb);
        p->AddSegment(l, 0, 0);
        auto* a = new CEntityArc(100000, 0, CPoint(150000, 50000), 100000, 100000, 0x112233, 0);
        a->SetVdb(vdb);
        p->AddSegment(a, 1, 0);
        // The curve ends where the line starts, so the three segments form a ring: (0, 0),
        // (100000, 0), (100000, 100000) and back.
        p->AddSegment(Curve({100000, 100000}, {60000, 120000}, {20000, 60000}, {0, 0}), 0, 0);
        p->UpdateClosingCorner();
        auto* hole = new CEntityPolyline(1, -2, 0x112233, 3, 0, 0, 0);
        hole->SetVdb(vdb);
        const CPoint q[4] = {{20000, 10000}, {40000, 10000}, {40000, 30000}, {20000, 30000}};
        for (int i = 0; i < 4; ++i) {
            // The remainder takes the fourth side from q[3] back to q[0].
            auto* s = new CEntityLine(q[i].x, q[i].y, q[(i + 1) % 4].x, q[(i + 1) % 4].y, 0, 0, FALSE);
            s->SetVdb(vdb);
            hole->AddSegment(s, 0, 0);
        }
        hole->UpdateClosingCorner();
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(p->AddHole(hole));
        return p;
    }
    static void ExpectSame(CEntityPolyline* a, CEntityPolyline* b) {
        // Ends the comparison early when the counts differ, since the loop below uses the same
        // index on both. It leaves only this helper, not the test that called it.
        ASSERT_EQ(b->GetSegmentCount(), a->GetSegmentCount());
        EXPECT_EQ(b->m_bClosed, a->m_bClosed);
        EXPECT_EQ(b->m_bArea, a->m_bArea);
        EXPECT_EQ(b->m_bFreehand, a->m_bFreehand);
        EXPECT_EQ(b->m_nLayer, a->m_nLayer);
        EXPECT_EQ(b->m_crFill, a->m_crFill);
        for (int i = 0; i < a->GetSegmentCount(); ++i) {
            EXPECT_EQ(b->Segment(i)->GetRuntimeClass(), a->Segment(i)->GetRuntimeClass()) << i;
            CArray<CPoint, CPoint> pa, pb;
            a->Segment(i)->GetPoints(pa);
            b->Segment(i)->GetPoints(pb);
            ASSERT_EQ(pb.GetSize(), pa.GetSize()) << i;
            for (INT_PTR k = 0; k < pa.GetSize(); ++k) EXPECT_EQ(pb[k], pa[k]) << i << "/" << k;
            EXPECT_EQ(b->m_aSmooth[i], a->m_aSmooth[i]) << i;
            // Compared with the layer of the whole outline and not with that of the segment
            // written: after reading, segments carry the polyline's layer.
            EXPECT_EQ(b->Segment(i)->m_nLayer, a->m_nLayer) << i;
        }
        ASSERT_EQ(b->GetHoleCount(), 1);
        EXPECT_EQ(b->Hole(0)->GetSegmentCount(), 4);
        EXPECT_EQ(b->Hole(0)->GetVertex(2), CPoint(40000, 30000));
    }
};

TEST_F(PropsTest, XmlRoundTrip) {
    auto src = Outline();
    CTXml xml;
    xml.AddElem("Entity");
    xml.IntoElem();
    // WriteProps and ReadProps take their target from vdb, either m_pXml or m_pIni. The tests set
    // one at a time and clear it afterwards, as it points to an object that vdb must not use
    // later.
    vdb->m_pXml = &xml;
    src->WriteProps("E", FALSE);
    vdb->m_pXml = nullptr;
    const CString doc = xml.GetDoc();
    EXPECT_NE(doc.Find("<Type>32</Type>"), -1);
    EXPECT_NE(doc.Find("<Prop0>5</Prop0>"), -1);
    EXPECT_NE(doc.Find("<Vertexes>"), -1);
    EXPECT_NE(doc.Find("<Holes>"), -1);
    // Parsed afresh from the text, so that the round trip covers the written document and not just
    // the tree in memory.
    CTXml in(doc);
    in.FindElem("Entity");
    in.IntoElem();
    vdb->m_pXml = &in;
    CEntityPolyline back;
    back.SetVdb(vdb);
    back.ReadProps("E");
    vdb->m_pXml = nullptr;
    ExpectSame(src.get(), &back);
}

TEST_F(PropsTest, NamedValueTextRoundTrip) {
    auto src = Outline();
    auto* ini = new CIniData("", TRUE, TRUE, CIniData::strictBuild);
    vdb->m_pIni = ini;
    src->WriteProps("E1", FALSE);
    vdb->m_pIni = nullptr;
    CString v;
    EXPECT_TRUE(ini->GetValue("E1-L", "L1", v));
    EXPECT_EQ(v, "1");
    // Section names grow from the name passed in. Segments count from 0, so E1-E-2 is the third
    // one, the curve, and its kind is 17.
    EXPECT_TRUE(ini->GetValue("E1-E-2", "Type", v));
    EXPECT_EQ(v, "17");
    EXPECT_TRUE(ini->GetValue("E1-M-0", "Type", v));
    // The same object serves for reading. The test made it and deletes it, after the pointer in
    // vdb has been cleared.
    vdb->m_pIni = ini;
    CEntityPolyline back;
    back.SetVdb(vdb);
    back.ReadProps("E1");
    vdb->m_pIni = nullptr;
    delete ini;
    ExpectSame(src.get(), &back);
}

TEST_F(PropsTest, APolylineAsSegmentOrALineAsHoleIsSkipped) {
    const char* doc =
        "<Entity><Type>32</Type><Prop0>1</Prop0><Vertexes>"
        "<Vertex><Prop100>0</Prop100><Type>3</Type><Prop0>0;0</Prop0><Prop1>100;0</Prop1></Vertex>"
        "<Vertex><Prop100>0</Prop100><Type>33</Type><Prop0>0</Prop0></Vertex>"
        "<Vertex><Prop100>0</Prop100><Type>3</Type><Prop0>100;0</Prop0><Prop1>0;0</Prop1></Vertex>"
        "</Vertexes><Holes><Hole><Type>3</Type></Hole></Holes></Entity>";
    CTXml in(doc);
    in.FindElem("Entity");
    in.IntoElem();
    vdb->m_pXml = &in;
    CEntityPolyline back;
    back.SetVdb(vdb);
    back.ReadProps("E");
    vdb->m_pXml = nullptr;
    // The middle vertex entry, of type 33, is dropped and leaves no empty place: vertex 1 is the
    // start of the third entry, (100, 0). The hole of type 3, a line, is dropped too.
    ASSERT_EQ(back.GetSegmentCount(), 2);
    EXPECT_EQ(back.GetHoleCount(), 0);
    EXPECT_EQ(back.GetVertex(1), CPoint(100, 0));
}
}  // namespace
