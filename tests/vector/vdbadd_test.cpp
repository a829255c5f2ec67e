// The database's typed constructors and polyline building.
#include <gtest/gtest.h>

#include <functional>

#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entcircle.h"
#include "vector/entellipse.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/entrect.h"
#include "vector/entsymbol.h"
#include "tests/vector/vectortest.h"

namespace {
// Checks how new entities enter the vector database's list, either through the typed Add calls or
// through BeginPolyline, AddEntity and EndPolyline. SetUp gives the database a known current
// colour and layer, so an inherited colour can be told from a given one. The tests then compare
// the entity list, m_pCurrentEntity and the number of undo records in doc. A typed Add makes its
// record at once, while a polyline under construction gets one only at EndPolyline.
class AddTest : public VectorFixture {
protected:
    void SetUp() override {
        VectorFixture::SetUp();
        RegisterCurveKinds();
        vdb->m_crCurColor = 0x123456;
        vdb->m_nCurLayer = 0;
    }
    int Count() const { return static_cast<int>(vdb->m_pEntities->GetCount()); }
    CEntity* Tail() const { return static_cast<CEntity*>(vdb->m_pEntities->GetTail()); }
};

TEST_F(AddTest, EachConstructorAddsItsKindInTheCurrentColourWithAnUndoRecord) {
    struct Case {
        const char* name;
        const CRuntimeClass* kind;
        std::function<POSITION(CQZVdb*)> add;
    };
    // The -1 passed as colour for the ellipse, rect and symbol must come out as the current colour
    // 0x123456. The arc and circle points lie on a circle of radius 10000 about the origin; 7071
    // is 10000 times the cosine of 45 degrees.
    const Case cases[] = {
        {"line", RUNTIME_CLASS(CEntityLine), [](CQZVdb* d) { return d->AddLine(0, 0, 1000, 0, FALSE, nullptr); }},
        {"arc", RUNTIME_CLASS(CEntityArc),
         [](CQZVdb* d) { return d->AddArc(10000, 0, 7071, 7071, 0, 10000, nullptr); }},
        {"circle", RUNTIME_CLASS(CEntityCircle),
         [](CQZVdb* d) { return d->AddCircle(10000, 0, 0, 10000, -10000, 0, nullptr); }},
        {"bezier", RUNTIME_CLASS(CEntityBezier),
         [](CQZVdb* d) { return d->AddBezier(0, 0, 3000, 2000, 6000, 2000, 9000, 0, nullptr); }},
        {"ellipse", RUNTIME_CLASS(CEntityEllipse),
         [](CQZVdb* d) { return d->AddEllipse(0, 0, 8000, 4000, nullptr, static_cast<COLORREF>(-1), -2, 0); }},
        {"rect", RUNTIME_CLASS(CEntityRect),
         [](CQZVdb* d) { return d->AddRect(0, 0, 8000, 4000, nullptr, static_cast<COLORREF>(-1), -2, 0); }},
        {"symbol", RUNTIME_CLASS(CEntitySymbols),
         [](CQZVdb* d) { return d->AddSymbol(0, 0, 8000, 4000, 2, nullptr, static_cast<COLORREF>(-1), -2, 0); }},
    };
    for (const Case& c : cases) {
        // The cases share one database that is not emptied in between, so the counts are compared
        // as differences.
        const int before = Count(), undo = doc.CountRecords();
        // The case before leaves the flag set, so it is cleared to show that this call sets it
        // again.
        vdb->SetModified(FALSE);
        POSITION pos = c.add(vdb);
        // GetAt below needs a valid position, so a null one ends the test here.
        ASSERT_NE(pos, nullptr) << c.name;
        EXPECT_EQ(Count(), before + 1) << c.name;
        auto* e = static_cast<CEntity*>(vdb->m_pEntities->GetAt(pos));
        EXPECT_EQ(e, Tail()) << c.name;
        EXPECT_EQ(e->GetRuntimeClass(), c.kind) << c.name;
        EXPECT_EQ(e->m_crColor, 0x123456u) << c.name;
        EXPECT_EQ(e->GetVdb(), vdb) << c.name;
        EXPECT_EQ(vdb->m_pCurrentEntity, e) << c.name;
        EXPECT_EQ(doc.CountRecords(), undo + 1) << c.name;
        EXPECT_TRUE(vdb->m_nModified) << c.name;
    }
    // A colour given is kept; insertion after a position lands there.
    POSITION first = vdb->m_pEntities->GetHeadPosition();
    POSITION pos = vdb->AddRect(0, 0, 10, 10, first, 0x00FF00, -2, 0);
    // GetNext moves next on from the head to the second place, where the new rectangle must now
    // stand.
    POSITION next = first;
    vdb->m_pEntities->GetNext(next);
    EXPECT_EQ(next, pos);
    EXPECT_EQ(static_cast<CEntity*>(vdb->m_pEntities->GetAt(pos))->m_crColor, 0x00FF00u);
    // The circle is created unfilled.
    vdb->AddCircle(10000, 0, 0, 10000, -10000, 0, nullptr);
    EXPECT_EQ(Tail()->m_nFillMode, -2);
}

TEST_F(AddTest, PolylineBuildingKeepsTwoSegmentsAndReplacesOneByItsSegment) {
    vdb->BeginPolyline(0, 0, 0, static_cast<COLORREF>(-1), 0xFFFF, 0, static_cast<COLORREF>(-1), 0, 0);
    ASSERT_EQ(Count(), 1);
    auto* p = dynamic_cast<CEntityPolyline*>(Tail());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_crColor, 0x123456u);
    // The polyline is already in the list, but its undo record waits for EndPolyline.
    EXPECT_EQ(doc.CountRecords(), 0);
    // While a polyline is being built, AddEntity hands the line to it as a segment, so the list
    // count stays at 1.
    vdb->AddEntity(new CEntityLine(0, 0, 1000, 0, 0, 0, FALSE), nullptr);
    vdb->AddEntity(new CEntityLine(1000, 0, 1000, 1000, 0, 0, FALSE), nullptr);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(doc.CountRecords(), 0);
    vdb->EndPolyline();
    EXPECT_EQ(doc.CountRecords(), 1);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(p->GetSegmentCount(), 2);
    EXPECT_EQ(vdb->m_bPolylineBuilding, 0);

    // One segment: the segment takes the polyline's place.
    vdb->BeginPolyline(0, 0, 0, static_cast<COLORREF>(-1), 0xFFFF, 0, 0, 0, 0);
    vdb->AddEntity(new CEntityLine(0, 0, 2000, 0, 0, 0, FALSE), nullptr);
    vdb->EndPolyline();
    // The first polyline and the lone line make 2; the one-segment polyline itself is gone.
    ASSERT_EQ(Count(), 2);
    EXPECT_NE(dynamic_cast<CEntityLine*>(Tail()), nullptr);
    // None: nothing is left behind.
    vdb->BeginPolyline(1, -1, 0, static_cast<COLORREF>(-1), 0xFFFF, 0, 0, 0, 0);
    vdb->EndPolyline();
    EXPECT_EQ(Count(), 2);
    // The current entity must not go on pointing at the polyline that was dropped.
    EXPECT_EQ(vdb->m_pCurrentEntity, nullptr);
}

// A typed constructor called while a polyline is built inserts its entity
// beside the polyline, which stays current and keeps taking the segments.
TEST_F(AddTest, TypedAddWhileBuildingStandsBesideThePolyline) {
    vdb->BeginPolyline(0, 0, 0, static_cast<COLORREF>(-1), 0xFFFF, 0, static_cast<COLORREF>(-1), 0, 0);
    auto* p = dynamic_cast<CEntityPolyline*>(Tail());
    ASSERT_NE(p, nullptr);
    const POSITION polyPos = vdb->m_pEntities->GetTailPosition();
    vdb->AddEntity(new CEntityLine(0, 0, 1000, 0, 0, 0, FALSE), nullptr);
    POSITION linePos = vdb->AddLine(5000, 5000, 6000, 5000, FALSE, nullptr);
    auto* line = dynamic_cast<CEntityLine*>(vdb->m_pEntities->GetAt(linePos));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(vdb->m_pCurrentEntity, p);
    // This one record is the typed line's; the polyline adds its own at EndPolyline, which makes 2
    // below.
    EXPECT_EQ(doc.CountRecords(), 1);
    // The segments after the typed add still go into the polyline, and the
    // position given back is the polyline's, not the typed entity's.
    EXPECT_EQ(vdb->AddEntity(new CEntityLine(1000, 0, 1000, 1000, 0, 0, FALSE), nullptr), polyPos);
    EXPECT_EQ(vdb->AddEntity(new CEntityLine(1000, 1000, 0, 1000, 0, 0, FALSE), nullptr), polyPos);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(p->GetSegmentCount(), 3);
    vdb->EndPolyline();
    EXPECT_EQ(vdb->m_bPolylineBuilding, 0);
    EXPECT_EQ(doc.CountRecords(), 2);
    // Finishing does not move the polyline: the list keeps polyline then line, while the undo
    // records were made in the opposite order, line then polyline.
    EXPECT_EQ(vdb->m_pEntities->GetHead(), p);
    EXPECT_EQ(Tail(), line);
    // One undo takes the polyline back, the next the line; nothing is left.
    UndoLast(&doc, FALSE);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Tail(), line);
    UndoLast(&doc, FALSE);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(doc.CountRecords(), 0);
}
}  // namespace
