/*
 * Checks symbols at two levels: the shared table that maps and exports outlines, and the entity
 * that places one symbol in a box. Table tests fit an outline to a box or send it to an exporter
 * that counts the calls. Entity tests set the grabbed grip by hand, may ask for a square through
 * ConstrainOrtho, and let DrawMoveFeedback work out the new corners, which are read from the
 * feedback points or applied by MoveBy. The rest covers angles, JSON, the factory and hit
 * strengths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "vector/entsymbol.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "vector/symbols.h"
#include "vector/tgraph.h"
#include "vector/vecexport.h"
#include "tests/vector/vectortest.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// Counts the calls instead of drawing. All of them return TRUE, so an export is never cut short
// from this side, and an open path fails the running test at once.
struct CountingExport : CVecExport {
    int begins = 0, lines = 0, ends = 0;
    std::vector<POINT> starts;
    BOOL BeginPolyline(BOOL closed, int, const int*, COLORREF, int) override {
        EXPECT_TRUE(closed);
        ++begins;
        return TRUE;
    }
    BOOL Line(int x1, int y1, int, int, COLORREF, int) override {
        ++lines;
        starts.push_back(POINT{x1, y1});
        return TRUE;
    }
    BOOL EndPolyline() override {
        ++ends;
        return TRUE;
    }
};
}  // namespace

TEST(Symbols, ExportGivesOneClosedPathPerOutline) {
    for (int k = 0; k < CSymbols::kCount; ++k) {
        const CSymbolOutline* o = GetSymbols().GetOutline(k);
        ASSERT_NE(o, nullptr) << k;
        CountingExport w;
        EXPECT_TRUE(GetSymbols().ExportSymbol(&w, k, 0, 0, 1000, 1000, 0, 0, 0));
        EXPECT_EQ(w.begins, 1);
        // A closed path has as many lines as points, since the last line leads back to the first
        // point.
        EXPECT_EQ(w.lines, static_cast<int>(o->points.size())) << k;
        EXPECT_EQ(w.ends, 1);
    }
    // Both indices have no outline. The refusal must come before the path is begun, or the
    // exporter would be left with a path that has no end.
    for (int k : {-1, 4}) {
        CountingExport w;
        EXPECT_FALSE(GetSymbols().ExportSymbol(&w, k, 0, 0, 1000, 1000, 0, 0, 0));
        EXPECT_EQ(w.begins + w.lines + w.ends, 0);
    }
}

TEST(Symbols, FittingKeepsTheOriginAndTurnsAboutTheCentre) {
    const CSymbolOutline* o = GetSymbols().GetOutline(2);
    ASSERT_NE(o, nullptr);
    std::vector<POINT> pts;
    ASSERT_TRUE(GetSymbols().MapSymbol(2, 0, 0, 1000, 1000, 0, pts));
    auto [mn, mx] = std::minmax_element(pts.begin(), pts.end(), [](POINT a, POINT b) { return a.x < b.x; });
    // The width is fitted, the position keeps the offset from the metafile origin.
    EXPECT_NEAR(mx->x - mn->x, 1000, 1);
    // The outline is about 1000 wide but starts to the right of 0, so it reaches past the right
    // side of its box. That is why the turned points below get a margin of 60 around the box.
    EXPECT_GT(mn->x, 0);
    std::vector<POINT> turned;
    // Rotations are in tenths of a degree, so 900 is a quarter turn and the fitted width shows up
    // as the extent in y.
    ASSERT_TRUE(GetSymbols().MapSymbol(2, 0, 0, 1000, 1000, 900, turned));
    for (const POINT& p : turned) {
        EXPECT_GE(p.x, -60);
        EXPECT_LE(p.x, 1060);
        EXPECT_GE(p.y, -60);
        EXPECT_LE(p.y, 1060);
    }
    auto [tmn, tmx] = std::minmax_element(turned.begin(), turned.end(), [](POINT a, POINT b) { return a.y < b.y; });
    EXPECT_NEAR(tmx->y - tmn->y, 1000, 2);  // the width now runs vertically
}

class SymbolEntityTest : public VectorFixture {};

TEST_F(SymbolEntityTest, SquareCornerDragKeepsTheOppositeCorner) {
    CEntitySymbols s(0, 0, 1000, 2000, 1, -2, 0, 0, 0xFFFFFF);
    s.m_nGrabbedGrip = 1;
    RECT seg{0, 0, 0, 0};
    // With a corner grabbed this only notes the request for a square. DrawMoveFeedback then builds
    // the shape, even without a graph, and MoveBy applies it. The 1000 by 2000 box shrinks to 1000
    // by 1000 around its fixed corner (1000, 2000).
    s.ConstrainOrtho(seg);
    EXPECT_EQ(s.m_nSquare, 2);
    s.DrawMoveFeedback(nullptr, 0, 0);
    s.MoveBy(0, 0);
    EXPECT_EQ(s.m_nX2 - s.m_nX1, 1000);
    EXPECT_EQ(s.m_nY2 - s.m_nY1, 1000);
    EXPECT_EQ(s.m_nX2, 1000);
    EXPECT_EQ(s.m_nY2, 2000);
}

namespace {
// Distance of p from the line through a in the direction from -> to.
double LineDistance(CPoint p, CPoint a, CPoint from, CPoint to) {
    // The coordinates become doubles before anything is subtracted or multiplied, because products
    // of values in the millions do not fit an int. The two direction points must differ, or the
    // division is by zero.
    const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
    return std::fabs((double(p.x) - a.x) * dy - (double(p.y) - a.y) * dx) / std::hypot(dx, dy);
}
}  // namespace

// A plain corner drag: the grabbed corner follows the drag, the opposite one
// stays, and each neighbour lies on an edge line through the fixed corner
// and on the line through the dragged corner parallel to the other edge, to
// rounding, whatever the sign of the coordinates, the size and the turn.
TEST_F(SymbolEntityTest, CornerDragFollowsTheExactEdgeDirections) {
    struct Case {
        CRect box;
        int rotation, grip, dx, dy;
    } cases[] = {
        {CRect(0, 0, 2000000, 1000000), 0, 1, -1000000, -500000},
        {CRect(-2000000, -2000000, -1000000, 0), 0, 1, -500000, 0},
        {CRect(-3000000, -2000000, -1000000, -1000000), 0, 3, 1000000, 500000},
        {CRect(-3000000, -2000000, -1000000, -1000000), 300, 2, 400000, -300000},
        {CRect(-3000000, -2000000, -1000000, -1000000), 1350, 4, -250000, 700000},
        {CRect(1000000, 1000000, 3000000, 2500000), 2250, 1, -600000, -100000},
        {CRect(-1000, -500, 1000, 500), 450, 2, -300, -700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " grip " << c.grip);
        CEntitySymbols s(c.box.left, c.box.top, c.box.right, c.box.bottom, 1, -2, 0, 0, 0xFFFFFF);
        s.m_nRotation = c.rotation;
        CPoint b[4];
        s.Corners(b);
        // Indices from 0 around the box: k is grabbed, o is opposite, n and p are the next and the
        // previous corner. Grip 4 gives k = 3, o = 1, n = 0 and p = 2.
        const int k = c.grip - 1, o = (k + 2) % 4, n = (k + 1) % 4, p = (k + 3) % 4;
        s.m_nGrabbedGrip = c.grip;
        s.DrawMoveFeedback(nullptr, c.dx, c.dy);
        const CPoint* f = s.m_ptFeedback;
        EXPECT_EQ(f[o], b[o]);
        EXPECT_EQ(f[k], CPoint(b[k].x + c.dx, b[k].y + c.dy));
        // In the first case corner 1 goes to (-1000000, -500000) while (2000000, 1000000) stays,
        // so the neighbours belong at (2000000, -500000) and (-1000000, 1000000). Lines through
        // the dragged corner get a limit of 2 instead of 1.
        EXPECT_LE(LineDistance(f[n], b[o], b[o], b[n]), 1.0);
        EXPECT_LE(LineDistance(f[n], f[k], b[p], b[o]), 2.0);
        EXPECT_LE(LineDistance(f[p], b[o], b[o], b[p]), 1.0);
        EXPECT_LE(LineDistance(f[p], f[k], b[n], b[o]), 2.0);
    }
}

// With the square request the longer side is cut to the shorter one, the
// corner opposite the grabbed one fixed; the shown corners are square to
// rounding at any sign of the coordinates.
TEST_F(SymbolEntityTest, SquareCornerDragAtNegativeCoordinates) {
    struct Case {
        CRect box;
        int grip, dx, dy;
        // The box expected after squaring. In the first case the drag makes the box 1500000 by
        // 2000000, so the height is cut to 1500000 and the top moves to -1500000 while the corner
        // (-1000000, 0) stays.
        CRect want;
    } cases[] = {
        {CRect(-2000000, -2000000, -1000000, 0), 1, -500000, 0, CRect(-2500000, -1500000, -1000000, 0)},
        {CRect(0, 0, 2000000, 1000000), 1, -1000000, -500000, CRect(500000, -500000, 2000000, 1000000)},
        {CRect(-3000000, -2000000, -1000000, -1000000), 3, 1000000, 2500000,
         CRect(-3000000, -2000000, 0, 1000000)},
        {CRect(-3000000, -2000000, -1000000, -1000000), 4, -3000000, 5000000,
         CRect(-6000000, -2000000, -1000000, 3000000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grip " << c.grip << " by " << c.dx << "," << c.dy);
        CEntitySymbols s(c.box.left, c.box.top, c.box.right, c.box.bottom, 1, -2, 0, 0, 0xFFFFFF);
        s.m_nGrabbedGrip = c.grip;
        RECT seg{0, 0, 0, 0};
        // The request has to be made before the feedback is drawn, because that is where the
        // longer side is cut.
        s.ConstrainOrtho(seg);
        s.DrawMoveFeedback(nullptr, c.dx, c.dy);
        ExpectCornersNear(s.m_ptFeedback, c.want, 2);
    }
}

TEST_F(SymbolEntityTest, TurnAngleFormsAndMissingSymbol) {
    CEntitySymbols s(0, 0, 1000, 1000, 0, -2, 0, 0, 0xFFFFFF);
    s.Rotate(500, 500, kPi / 2);
    // The stored rotation runs against the angle passed in: a quarter turn of +900 is kept as 3600
    // - 900 = 2700. JSON holds the opposite sense again, 900, and reading it restores 2700.
    EXPECT_EQ(s.m_nRotation, 2700);
    CJObject o;
    s.WriteJson(&o, FALSE);
    EXPECT_EQ(CJValueRef(o.Get(CString("angle"))->GetRef()).AsInt(), 900);
    EXPECT_EQ(CJValueRef(o.Get(CString("type"))->GetRef()).AsInt(), 512);
    CEntitySymbols back;
    back.ReadJson(&o);
    EXPECT_EQ(back.m_nRotation, 2700);
    EXPECT_EQ(back.m_nX2, 1000);

    CEntitySymbols none(0, 0, 1000, 1000, 4, -2, 0, 0, 0xFFFFFF);
    CountingExport w;
    EXPECT_FALSE(none.ExportTo(&w));
    EXPECT_EQ(w.begins, 0);
    std::unique_ptr<CEntity> made(CQZVdb::CreateEntity(ENT_SYMBOLS));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<CEntitySymbols*>(made.get()), nullptr);
}

TEST_F(SymbolEntityTest, HitInsideIsWeakestAndEdgeBandIsAnEighthOfTheSides) {
    // The base fixture is used directly here, so the test sets its own scale.
    vdb->m_nUnitsPerPixel = 1;
    CTGraph g;
    CEntitySymbols s(0, 0, 8000, 8000, 0, -2, 0, 0, 0xFFFFFF);
    EXPECT_EQ(s.HitTest(4000, 4000, 0, &g), 99999999u);
    const CPoint d0 = g.WorldToDevice(0, 0), d1 = g.WorldToDevice(8000, 0);
    // The point is 100 units inside the left edge, within the band of 8000 / 8 = 1000. The
    // strength is a quarter of the box width in pixels, rounded by adding a half and truncating:
    // 10 pixels would give 3.
    const DWORD edge = s.HitTest(100, 4000, 0, &g);
    EXPECT_EQ(edge, static_cast<DWORD>(MvTrunc((d1.x - d0.x) * 0.25 + 0.5)));
    EXPECT_EQ(s.HitTest(9000, 4000, 0, &g), 0xFFFFFFFFu);
}
