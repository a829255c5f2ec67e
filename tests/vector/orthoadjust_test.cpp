// Orthogonal adjustment: straightening, joints kept, gaps closed along the
// line, and the rectangle grid that finds the neighbours.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "raster/geometry.h"
#include "vector/orthoadjust.h"
#include "tests/vector/vectortest.h"
#include "vector/vglobals.h"
#include "winapi.h"

namespace {

constexpr double kDeg = M_PI / 180;

// Each test fills the database and the set together. Orthogonalize works on the set, so a line
// missing from it would not be adjusted.
class OrthoTest : public VectorFixture {
protected:
    void SetUp() override {
        VectorFixture::SetUp();
        RegisterCurveKinds();
        set = std::make_unique<CEntitySet>(vdb->GetEntityList());
        set->SetVdb(vdb);
    }
    CEntityLine* AddLine(CPoint a, CPoint b) {
        POSITION pos = vdb->AddEntity(new CEntityLine(a.x, a.y, b.x, b.y, 0, 0, FALSE), nullptr);
        set->Add(pos);
        // The tests keep this pointer and read it again after Run, so they rely on lines being
        // changed in place and not replaced.
        return static_cast<CEntityLine*>(vdb->GetEntityAt(pos));
    }
    CEntityLine* AddPolar(CPoint a, double degrees, double length) {
        return AddLine(a, GetPolarPoint(a, degrees * kDeg, length));
    }
    // The deviation is in degrees, but theta is in radians.
    void Run(int deviation, int adjustment, double theta = 0) {
        vdb->Orthogonalize(set.get(), deviation, adjustment, theta);
    }
    std::unique_ptr<CEntitySet> set;
};

class OrthoAngles : public OrthoTest, public ::testing::WithParamInterface<std::pair<double, int>> {};

// (direction of the line in degrees, expected result: 0 horizontal, 1 vertical, -1 unchanged)
TEST_P(OrthoAngles, StraightensAboutTheMidpointKeepingTheLength) {
    const auto [degrees, expect] = GetParam();
    const CPoint s(10000, 20000);
    CEntityLine* l = AddPolar(s, degrees, 100000);
    const CPoint s0 = l->m_ptStart, e0 = l->m_ptEnd;
    // The middle is worked out with polar functions and not as an average of the ends. The checks
    // below compare it exactly, and another way of rounding could be a unit off.
    const CPoint mid = GetPolarPoint(s0, GetAngle(s0, e0), GetDistance(s0, e0) / 2);
    // The limit is 3 degrees from the nearest axis direction. 2 and 181 degrees become horizontal
    // and 272.5, being 2.5 from 270, vertical; 4 and 45 are too far off and stay.
    Run(3, 0);
    if (expect < 0) {
        EXPECT_EQ(l->m_ptStart, s0);
        EXPECT_EQ(l->m_ptEnd, e0);
        return;
    }
    if (expect == 0) {
        EXPECT_EQ(l->m_ptStart.y, mid.y);
        EXPECT_EQ(l->m_ptEnd.y, mid.y);
    } else {
        EXPECT_EQ(l->m_ptStart.x, mid.x);
        EXPECT_EQ(l->m_ptEnd.x, mid.x);
    }
    EXPECT_NEAR(GetDistance(l->m_ptStart, l->m_ptEnd), GetDistance(s0, e0), 1.5);
    // Start and end keep their order along the line.
    const long long along = 1LL * (l->m_ptEnd.x - l->m_ptStart.x) * (e0.x - s0.x) +
                            1LL * (l->m_ptEnd.y - l->m_ptStart.y) * (e0.y - s0.y);
    EXPECT_GT(along, 0);
}
INSTANTIATE_TEST_SUITE_P(Directions, OrthoAngles,
                         ::testing::Values(std::make_pair(2.0, 0), std::make_pair(4.0, -1), std::make_pair(88.0, 1),
                                           std::make_pair(181.0, 0), std::make_pair(358.0, 0),
                                           std::make_pair(272.5, 1), std::make_pair(45.0, -1)));

TEST_F(OrthoTest, BaseAngleTurnsTheDirections) {
    CEntityLine* l = AddPolar(CPoint(0, 0), 31, 100000);
    // With the axes turned by 30 degrees the line at 31 is only 1 degree off. Without the base
    // angle it would be far beyond the limit and stay.
    Run(3, 0, 30 * kDeg);
    EXPECT_NEAR(GetAngle(l->m_ptStart, l->m_ptEnd), 30 * kDeg, 0.0001);
}

TEST_F(OrthoTest, LinesSharingAnEndStayConnected) {
    CEntityLine* a = AddPolar(CPoint(0, 0), 2, 100000);
    // b starts at a's rounded end, so the two share exactly the same point. Straightening either
    // one moves that point, and the other must follow.
    CEntityLine* b = AddPolar(a->m_ptEnd, 88, 80000);
    const int before = doc.CountRecords();
    Run(3, 0);
    EXPECT_EQ(a->m_ptEnd, b->m_ptStart);
    EXPECT_EQ(a->m_ptStart.y, a->m_ptEnd.y);
    EXPECT_EQ(b->m_ptStart.x, b->m_ptEnd.x);
    EXPECT_GT(doc.CountRecords(), before);  // every change is undoable
    EXPECT_TRUE(vdb->m_nModified);
}

TEST_F(OrthoTest, ANeighbourTwoUnitsAwayIsNotPulled) {
    CEntityLine* a = AddPolar(CPoint(0, 0), 2, 100000);
    const CPoint near = a->m_ptEnd + CPoint(2, 0);
    // At 45 degrees b is never straightened itself, so a change in it could only come from a being
    // moved.
    CEntityLine* b = AddPolar(near, 45, 50000);
    const CPoint bEnd = b->m_ptEnd;
    Run(3, 0);
    EXPECT_EQ(b->m_ptStart, near);
    EXPECT_EQ(b->m_ptEnd, bEnd);
}

class OrthoGap : public OrthoTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

// (adjustment in 1/10 mm, expected end x): the end is 0.3 mm short of the crossing line.
TEST_P(OrthoGap, FreeEndIsExtendedOntoACrossingLineWithinTheAdjustment) {
    const auto [adjustment, endX] = GetParam();
    // The gap is 3000 units for 0.3 mm, so a tenth of a millimetre is 1000 units. Adjustment 3
    // just reaches the crossing line and the limit is included; 2 reaches only 2000 units and
    // leaves the end at 97000.
    CEntityLine* a = AddLine(CPoint(0, 0), CPoint(97000, 0));
    AddLine(CPoint(100000, -50000), CPoint(100000, 50000));
    Run(3, adjustment);
    EXPECT_EQ(a->m_ptEnd, CPoint(endX, 0));
    EXPECT_EQ(a->m_ptStart, CPoint(0, 0));
}
INSTANTIATE_TEST_SUITE_P(Adjustments, OrthoGap,
                         ::testing::Values(std::make_pair(3, 100000), std::make_pair(5, 100000),
                                           std::make_pair(2, 97000)));

TEST_F(OrthoTest, SnapPointOffTheLinesDirectionIsIgnored) {
    CEntityLine* a = AddLine(CPoint(0, 0), CPoint(97000, 0));
    AddLine(CPoint(98000, -5000), CPoint(108000, 5000));  // 45 degrees, nearest point (100000, -3000)
    // The nearest point is about 4243 units from the end, well within the 10000 that adjustment 10
    // allows. It is refused only because reaching it would bend the line off its horizontal
    // direction.
    Run(3, 10);
    EXPECT_EQ(a->m_ptEnd, CPoint(97000, 0));
}

TEST_F(OrthoTest, ASetWithoutLinesOnlyMarksTheDatabaseModified) {
    auto* p = new CEntityPolyline(0, 0, 0, 0, 0, 0, 0);
    p->SetVdb(vdb);
    // The segment rises 3000 over 100000, about 1.7 degrees. As a line of its own it would be
    // straightened; inside a polyline it is left alone.
    auto* seg = new CEntityLine(0, 0, 100000, 3000, 0, 0, FALSE);
    seg->SetVdb(vdb);
    p->AddSegment(seg, 0, 0);
    set->Add(vdb->AddEntity(p, nullptr));
    // Cleared after the polyline is added, so that only Run can set it again.
    vdb->m_nModified = 0;
    const int before = doc.CountRecords();
    Run(3, 3);
    EXPECT_TRUE(vdb->m_nModified);
    EXPECT_EQ(doc.CountRecords(), before);
    EXPECT_EQ(seg->m_ptEnd, CPoint(100000, 3000));
}

struct StatusLog : IVectorHost {
    std::vector<CString> status;
    std::vector<int> shown;
    void SetStatusText(const CString& t) override { status.push_back(t); }
    void SetStatusTextId(UINT id) override {
        CString s;
        // Texts given by id go into the same list as plain ones, marked with #, so the order of
        // both kinds can be checked.
        s.Format("#%u", id);
        status.push_back(s);
    }
    void SetProgress(int p) override { shown.push_back(p); }
};
// The high bit of the result means that the key is down, as in the Windows key state calls.
SHORT EscapeDown(int key) { return key == VK_ESCAPE ? SHORT(0x8000) : 0; }

TEST_F(OrthoTest, EscapeStopsBeforeTheNextLineAndClearsTheStatus) {
    CEntityLine* a = AddPolar(CPoint(0, 0), 2, 100000);
    const CPoint e0 = a->m_ptEnd;
    StatusLog host;
    {
        ScopedVectorHost registered(&host);
        ScopedKeyStateSource escape(&EscapeDown);
        Run(3, 3);
    }
    EXPECT_EQ(a->m_ptEnd, e0);
    // One message by id at the start and an empty text at the end. The progress must also return
    // to 0, although the run was stopped.
    ASSERT_EQ(host.status.size(), 2u);
    EXPECT_EQ(host.status[0], "#17848");
    EXPECT_TRUE(host.status[1].IsEmpty());
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), 0);
}

// --- the grid ------------------------------------------------------------------------------

TEST(RectGrid, EntriesAreFoundPerCellTheyShare) {
    CRectGrid g;
    // No cells in one direction is refused, and the same grid can still be set up afterwards.
    EXPECT_FALSE(g.Init(RECT{0, 0, 1600, 1600}, 0, 16));
    ASSERT_TRUE(g.Init(RECT{0, 0, 1600, 1600}, 16, 16));  // cells of 100 x 100
    int a = 1, b = 2;
    g.Add(RECT{10, 10, 150, 20}, &a);      // cells (0, 0) and (0, 1)
    g.Add(RECT{1900, 1900, 2000, 2000}, &b);  // outside: kept by the last cell
    std::unique_ptr<CPtrArray> one(g.Query(RECT{120, 0, 130, 50}));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->GetSize(), 1);
    EXPECT_EQ(one->GetAt(0), &a);
    // The range 0 to 199 covers the first two cells of the row. The entry is listed in both, and
    // Query does not remove duplicates, so callers must expect them.
    std::unique_ptr<CPtrArray> twice(g.Query(RECT{0, 0, 199, 50}));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->GetSize(), 2);  // once per cell that lists it
    // A query that finds nothing gives null and not an empty array, so callers must test before
    // use. Otherwise the array belongs to the caller.
    EXPECT_EQ(g.Query(RECT{500, 500, 600, 600}), nullptr);
    // Positions beyond the grid are clamped for queries as they are for Add: 1950 / 100 = 19
    // becomes the last cell, 15, where b was put.
    std::unique_ptr<CPtrArray> outside(g.Query(RECT{1950, 1950, 1960, 1960}));
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->GetAt(0), &b);
}

}  // namespace
