// The line kind and the rounded corners between two lines.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "afxarch.h"
#include "afxfile.h"
#include "raster/geometry.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "common/jvalue.h"
#include "vector/softcorner.h"
#include "tests/vector/vectortest.h"

namespace {
// Registers the curve kinds once the base set-up is done, so that CreateEntity can make them.
// Lines that are hit or split also get SetVdb, since hit results such as m_bVertexSnap land in
// vdb.
class LineTest : public VectorFixture {
protected:
    void SetUp() override {
        VectorFixture::SetUp();
        RegisterCurveKinds();
    }
};

TEST_F(LineTest, FactoryMakesTheCurveKinds) {
    std::unique_ptr<CEntity> l(CQZVdb::CreateEntity(ENT_LINE));
    std::unique_ptr<CEntity> p(CQZVdb::CreateEntity(ENT_POLYLINE));
    EXPECT_NE(dynamic_cast<CEntityLine*>(l.get()), nullptr);
    EXPECT_NE(dynamic_cast<CEntityPolyline*>(p.get()), nullptr);
}

TEST_F(LineTest, ArrowHeadLengthFollowsWidth) {
    const struct {
        // The length is 6000 units per unit of width, but at least 30000. Width 5 gives exactly 5
        // * 6000 = 30000, so 6 is the first width that lengthens the arrow, to 36000.
        int width, length;
    } cases[] = {{0, 30000}, {5, 30000}, {6, 36000}, {10, 60000}};
    for (const auto& c : cases) {
        CEntityLine l(0, 0, 100000, 0, 0, 0, TRUE);
        l.m_nLineWidth = c.width;
        EXPECT_EQ(l.GetArrowLength(), c.length) << c.width;
    }
}

TEST_F(LineTest, ZeroLengthLineBoundsAndGrip) {
    CEntityLine l(500, 700, 500, 700, 0, 0, FALSE);
    l.SetVdb(vdb);
    RECT r;
    l.GetBoundRect(&r, 0);
    // Right and bottom lie one unit past the point, so even a line without length has a rectangle
    // that is not empty.
    EXPECT_EQ(CRect(r), CRect(500, 700, 501, 701));
    EXPECT_TRUE(l.HitGrip(500, 700, 0));
    EXPECT_EQ(l.GetGrabbedGrip(), 1);
    EXPECT_TRUE(vdb->m_bVertexSnap);
}

TEST_F(LineTest, HitSnapsToEndsOrProjection) {
    CEntityLine l(0, 0, 1000000, 0, 0, 0, FALSE);
    l.SetVdb(vdb);
    // The point is 3000 units off the line and the tolerance is 5000, so this is a hit. Neither
    // end is near, so m_ptSnap becomes the foot of the perpendicular and no grip is held.
    EXPECT_NE(l.HitTest(500000, 3000, 5000, nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(l.m_ptSnap, CPoint(500000, 0));
    EXPECT_EQ(l.GetGrabbedGrip(), -1);
    EXPECT_FALSE(vdb->m_bVertexSnap);
    EXPECT_EQ(l.HitTest(500000, 900000, 5000, nullptr), 0xFFFFFFFFu);
}

TEST_F(LineTest, GripMovesOnlyItsEndAndRotateTurnsBoth) {
    CEntityLine l(0, 0, 100000, 0, 0, 0, FALSE);
    l.SetVdb(vdb);
    ASSERT_TRUE(l.HitGrip(100000, 0, 0));
    l.MoveBy(0, 5000);
    EXPECT_EQ(l.m_ptStart, CPoint(0, 0));
    EXPECT_EQ(l.m_ptEnd, CPoint(100000, 5000));
    // Half a turn about the origin leaves the start in place and takes the end from (100000, 5000)
    // to about (-100000, -5000). Reverse then swaps the ends, so the old start (0, 0) becomes the
    // end.
    l.Rotate(0, 0, 3.14159265358979323846);
    EXPECT_NEAR(l.m_ptEnd.x, -100000, 1);
    l.Reverse();
    EXPECT_EQ(l.m_ptEnd, CPoint(0, 0));
}

TEST_F(LineTest, ArchiveRoundTripAndOldForm) {
    CMemFile f;
    {
        CEntityLine l(1, 2, 3, 4, 0x00FF00, 0, TRUE);
        // The archive must go out of scope before the file is rewound, because its destructor
        // flushes the buffer into the file.
        CArchive ar(&f, CArchive::store);
        l.Serialize(ar);
    }
    f.SeekToBegin();
    {
        CEntityLine back;
        back.m_bSelected = TRUE;
        CArchive ar(&f, CArchive::load);
        back.Serialize(ar);
        EXPECT_EQ(back.m_ptStart, CPoint(1, 2));
        EXPECT_EQ(back.m_ptEnd, CPoint(3, 4));
        EXPECT_EQ(back.m_bArrow, 1);
        EXPECT_FALSE(back.m_bSelected);
    }
    CMemFile old;
    {
        CArchive ar(&old, CArchive::store);
        // The old form is 22 bytes: four 4-byte coordinates, a 4-byte colour and a 2-byte layer,
        // with no arrow flag.
        int xy[4] = {5, 6, 7, 8};
        ar.Write(xy, sizeof xy);
        ar << 0x0000FF << static_cast<WORD>(3);
    }
    old.SeekToBegin();
    // Serialize chooses the form by this global. It must be set before loading and put back
    // afterwards, or later tests would read in the old form.
    g_nSchemaVersion = 39;
    CEntityLine l;
    {
        CArchive ar(&old, CArchive::load);
        l.Serialize(ar);
        // Nothing is left over and nothing ran short, so the arrow value 0 does not come from the
        // archive.
        EXPECT_EQ(ar.GetRemaining(), 0u);
    }
    g_nSchemaVersion = kCurrentSchemaVersion;
    EXPECT_EQ(l.m_crColor, 0x0000FFu);
    EXPECT_EQ(l.m_nLayer, 3);
    EXPECT_EQ(l.m_bArrow, 0);
    // A cut-off point block is an end of file.
    CMemFile cut;
    {
        CArchive ar(&cut, CArchive::store);
        int one = 1;
        ar.Write(&one, sizeof one);
    }
    cut.SeekToBegin();
    g_nSchemaVersion = 39;
    EXPECT_TRUE(ThrowsFramework<CArchiveException>([&] {
        CArchive ar(&cut, CArchive::load);
        CEntityLine x;
        x.Serialize(ar);
    }));
    g_nSchemaVersion = kCurrentSchemaVersion;
}

TEST_F(LineTest, JsonArrowBitAndMillimetres) {
    CEntityLine l(10000, 20000, 35000, -5000, 0, 0, FALSE);
    CJObject o;
    l.WriteJson(&o, FALSE);
    EXPECT_EQ(CJValueRef(o.Get(CString("type"))->GetRef()).AsInt(), 2);
    // 32770 is 32768 + 2: the kind 2 written above with bit 15 added, which ReadJson turns into
    // the arrow flag.
    o.Set(CString("type"), new CJNumber(32770));
    CEntityLine back;
    ASSERT_TRUE(back.ReadJson(&o));
    EXPECT_EQ(back.m_bArrow, 1);
    EXPECT_EQ(back.m_ptStart, CPoint(10000, 20000));
    EXPECT_EQ(back.m_ptEnd, CPoint(35000, -5000));
}

TEST_F(LineTest, SplitAtSnapPointGivesTwoLinePolyline) {
    CEntityLine l(0, 0, 100000, 0, 0, 0, FALSE);
    l.SetVdb(vdb);
    l.m_ptSnap = CPoint(0, 0);
    // A snap point on an end would leave a piece of no length, so there is no split and the result
    // is null.
    EXPECT_EQ(l.SplitAtSnapPoint(), nullptr);
    l.m_ptSnap = CPoint(40000, 0);
    std::unique_ptr<CEntity> e(l.SplitAtSnapPoint());
    auto* p = dynamic_cast<CEntityPolyline*>(e.get());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetSegmentCount(), 2);
    EXPECT_EQ(static_cast<CEntityLine*>(p->Segment(0))->m_ptEnd, CPoint(40000, 0));
    EXPECT_EQ(static_cast<CEntityLine*>(p->Segment(1))->m_ptStart, CPoint(40000, 0));
    EXPECT_TRUE(p->IsSelected());
}

// --- rounded corners ---------------------------------------------------------------------------

TEST_F(LineTest, CornerBetweenPerpendicularLines) {
    CEntityLine a(0, 0, 100000, 0, 0, 0, FALSE), b(100000, 0, 100000, 100000, 0, 0, FALSE);
    CSoftCorner c(100);
    // A radius of 100 is 10000 units. At a right angle the arc touches each line one radius from
    // the vertex, since 10000 / tan(45 degrees) = 10000. That puts the touching points at (90000,
    // 0) and (100000, 10000).
    c.Compute(&a, &b, -1);
    EXPECT_NE(c.m_nTurn, 0);
    EXPECT_NEAR(c.m_ptFirst.x, 90000, 1);
    EXPECT_NEAR(c.m_ptFirst.y, 0, 1);
    EXPECT_NEAR(c.m_ptSecond.x, 100000, 1);
    EXPECT_NEAR(c.m_ptSecond.y, 10000, 1);
    EXPECT_NEAR(c.m_ptCentre.x, 90000, 1);
    EXPECT_NEAR(c.m_ptCentre.y, 10000, 1);
    // The middle point lies on the arc towards the vertex.
    EXPECT_NEAR(GetDistance(c.m_ptCentre, c.m_ptMiddle), 10000, 2);
}

TEST_F(LineTest, CornerCollapsesWhenNothingFits) {
    CEntityLine a(0, 0, 100000, 0, 0, 0, FALSE), b(100000, 0, 100000, 100000, 0, 0, FALSE);
    CEntityLine straight(100000, 0, 200000, 0, 0, 0, FALSE);
    const CPoint vertex(100000, 0);
    // Three reasons for no arc: a radius of 2000 is 200000 units, longer than either line; two
    // lines in one direction have no corner to round; and radius 0 asks for none.
    struct Case {
        CEntityLine* next;
        int radius;
    } cases[] = {{&b, 2000}, {&straight, 100}, {&b, 0}};
    for (const Case& k : cases) {
        CSoftCorner c(k.radius);
        c.Compute(&a, k.next, -1);
        EXPECT_EQ(c.m_ptFirst, vertex) << k.radius;
        EXPECT_EQ(c.m_ptMiddle, vertex) << k.radius;
        EXPECT_EQ(c.m_ptSecond, vertex) << k.radius;
    }
}

TEST_F(LineTest, CornerArchiveRoundTripsInOrder) {
    CEntityPolyline p(1, -2, 0, 0, 0, 0, 0);
    p.AddSegment(new CEntityLine(0, 0, 100000, 0, 0, 0, FALSE), 0, 100);
    p.AddSegment(new CEntityLine(100000, 0, 100000, 100000, 0, 0, FALSE), 0, 100);
    // The last two arguments differ from those of the other segments, so corners read back in the
    // wrong order would show. The line ends at (0, 0) and closes the outline.
    p.AddSegment(new CEntityLine(100000, 100000, 0, 0, 0, 0, FALSE), 1, 50);
    p.UpdateClosingCorner();
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar.WriteObject(&p);
    }
    f.SeekToBegin();
    std::unique_ptr<CObject> o;
    {
        CArchive ar(&f, CArchive::load);
        o.reset(ar.ReadObject(nullptr));
    }
    auto* back = dynamic_cast<CEntityPolyline*>(o.get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetSegmentCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const CSoftCorner &x = *p.Corner(i), &y = *back->Corner(i);
        EXPECT_EQ(x.m_nRadius, y.m_nRadius) << i;
        EXPECT_EQ(x.m_ptCentre, y.m_ptCentre) << i;
        EXPECT_EQ(x.m_ptFirst, y.m_ptFirst) << i;
        EXPECT_EQ(x.m_ptMiddle, y.m_ptMiddle) << i;
        EXPECT_EQ(x.m_ptSecond, y.m_ptSecond) << i;
        EXPECT_EQ(x.m_nTurn, y.m_nTurn) << i;
        EXPECT_EQ(p.GetCornerFlag(i), back->GetCornerFlag(i));
    }
    EXPECT_EQ(back->m_bClosed, 1);
}

TEST_F(LineTest, DamagedCornerReadsAsAPlainVertex) {
    // Turn senses and radii no editor writes: the corner keeps its points,
    // turns by 0, 1 or 2 only, and its radius scales to units without overflow.
    const struct {
        // INT_MAX / 100 is 21474836, and 100 times that is 2147483600, which still fits an int.
        // Turn 3 is the first value past the range and becomes 0, as the negative turns do; 2 is
        // kept.
        int turn, radius, wantTurn, wantRadius;
    } cases[] = {{INT_MIN, INT_MAX, 0, INT_MAX / 100}, {3, -5, 0, 0}, {-1, 100, 0, 100}, {2, 100, 2, 100}};
    for (const auto& c : cases) {
        CEntityPolyline p(0, -2, 0, 0, 0, 0, 0);
        p.AddSegment(new CEntityLine(0, 0, 100000, 0, 0, 0, FALSE), 0, 0);
        p.AddSegment(new CEntityLine(100000, 0, 100000, 100000, 0, 0, FALSE), 0, 0);
        // The fields are overwritten after AddSegment, so the damaged values are what gets stored.
        // Finding (7, 8) again shows that loading keeps the stored points instead of computing new
        // ones.
        p.Corner(1)->m_nTurn = c.turn;
        p.Corner(1)->m_nRadius = c.radius;
        p.Corner(1)->m_ptFirst = CPoint(7, 8);
        CMemFile f;
        {
            CArchive ar(&f, CArchive::store);
            ar.WriteObject(&p);
        }
        f.SeekToBegin();
        std::unique_ptr<CObject> o;
        {
            CArchive ar(&f, CArchive::load);
            o.reset(ar.ReadObject(nullptr));
        }
        auto* back = dynamic_cast<CEntityPolyline*>(o.get());
        ASSERT_NE(back, nullptr) << c.turn;
        EXPECT_EQ(back->Corner(1)->m_nTurn, c.wantTurn) << c.turn;
        EXPECT_EQ(back->Corner(1)->m_nRadius, c.wantRadius) << c.turn;
        EXPECT_EQ(back->Corner(1)->m_ptFirst, CPoint(7, 8)) << c.turn;
        back->Reverse();
        // Walking the other way exchanges turns 1 and 2, which is 3 - turn: 2 becomes 1. A turn of
        // 0 has no sense to exchange and stays 0.
        EXPECT_EQ(back->Corner(1)->m_nTurn, c.wantTurn ? 3 - c.wantTurn : 0) << c.turn;
    }
}
}  // namespace
