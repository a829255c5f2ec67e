/*
 * Pins down the exact integer results of the geometry helpers: rounding, angles, projections, hit
 * tests, polygon measures and the conversion between world units and pixels. Most expected values
 * sit on a boundary, where a different rounding rule or a closed instead of a half-open edge would
 * change the result. Degenerate input such as equal points, empty arrays, infinite angles and a
 * resolution of zero has a defined result too. The tests share only kPi and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "raster/geometry.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// The rule is int(x + 0.5), which is not symmetric about zero: -3.7 + 0.5 = -3.2 gives -3, while
// 3.7 would give 4. Values beyond the int range stop at its limits, and NaN gives 0.
TEST(Geometry, RoundingAddsHalfAndTruncates) {
    struct Case {
        double in;
        int out;
    } cases[] = {{-3.7, -3}, {-3.2, -2}, {-0.4, 0}, {2.5, 3}, {2.49, 2}, {0.0, 0}, {1e12, 2147483647},
                 {-1e12, -2147483647 - 1}, {NAN, 0}};
    for (const Case& c : cases) EXPECT_EQ(MvRound(c.in), c.out) << c.in;
    // GetPolarPoint rounds the same way: coordinates -3.7 and 2.5.
    CPoint p = GetPolarPoint(CPoint(-1, 1), kPi, 2.7);  // x = -1 - 2.7
    EXPECT_EQ(p.x, -3);
    CPoint q = GetPolarPoint(CPoint(0, 0), 0.0, 2.5);
    EXPECT_EQ(q.x, 3);
    EXPECT_EQ(q.y, 0);
}

// Angles start at +x, grow towards +y and stay in [0, 2 pi). A point just on the negative y side
// of +x therefore gets nearly 2 pi, not a small negative angle.
TEST(Geometry, AnglesAndDirections) {
    struct Case {
        CPoint a, b;
        double angle;
    } cases[] = {
        {{5, 5}, {5, 5}, 0.0},     {{0, 0}, {1, 0}, 0.0},         {{0, 0}, {0, 1}, kPi / 2},
        {{0, 0}, {-1, 0}, kPi},    {{0, 0}, {0, -1}, 3 * kPi / 2}, {{0, 0}, {1000000, -1}, 2 * kPi - 1e-6},
    };
    for (const Case& c : cases) {
        double a = GetAngle(c.a, c.b);
        EXPECT_NEAR(a, c.angle, 1e-9) << c.b.x << "," << c.b.y;
        EXPECT_LT(a, 2 * kPi);
        EXPECT_GE(a, 0.0);
    }

    // The difference is the shorter way round, without sign, so it is at most pi: 0.1 and 2 pi -
    // 0.1 are 0.2 apart. Input outside one turn, such as 7 or -0.1, is reduced first.
    struct Diff {
        double a, b, d;
    } diffs[] = {{0.1, 2 * kPi - 0.1, 0.2}, {-0.1, 0.1, 0.2}, {7, 0.1, 7 - 2 * kPi - 0.1}, {0, kPi, kPi},
                 {1, 1, 0}};
    for (const Diff& d : diffs) EXPECT_NEAR(GetAngleDiff(d.a, d.b), d.d, 1e-12) << d.a << " " << d.b;
    // Far-out and infinite angles end instead of looping.
    EXPECT_TRUE(std::isfinite(GetAngleDiff(1e300, 0.0)));
    (void)GetAngleDiff(INFINITY, 0.0);

    // The result is 0 for angles that count as equal, 2 when the shorter way from the first to the
    // second grows, and 1 when it shrinks.
    EXPECT_EQ(GetAngleDirection(1.0, 1.0 + 1e-8), 0);
    EXPECT_EQ(GetAngleDirection(1.0, 1.5), 2);
    EXPECT_EQ(GetAngleDirection(1.5, 1.0), 1);
    // The plain difference is -6.1, but the shorter way is 0.1 + 2 pi - 6.2, about +0.18.
    EXPECT_EQ(GetAngleDirection(6.2, 0.1), 2);  // across 0, growing
}

TEST(Geometry, PointsAndRotation) {
    EXPECT_DOUBLE_EQ(GetDistance(CPoint(0, 0), CPoint(3, 4)), 5.0);
    // The coordinate difference, 4294967295, does not fit a 32-bit int, so the subtraction must be
    // done in a wider type.
    EXPECT_DOUBLE_EQ(GetDistance(CPoint(-2147483647 - 1, 0), CPoint(2147483647, 0)), 4294967295.0);
    CPoint r = RotatePoint(CPoint(10, 0), CPoint(0, 0), kPi / 2);
    EXPECT_EQ(r, CPoint(0, 10));
    EXPECT_EQ(RotatePoint(CPoint(7, 7), CPoint(7, 7), 1.0), CPoint(7, 7));
    // No +0.5 and the result measured from p2.
    EXPECT_EQ(InterpolatePoint(CPoint(10, 10), CPoint(0, 0), 0.55), CPoint(5, 5));
    // The offset is cut to an integer before it is added to p2: 0.55 * -10 = -5.5 becomes -5, and
    // 10 - 5 = 5. Cutting the sum 4.5 instead would give 4. The factor is the weight of the first
    // point, so 1.0 returns that point.
    EXPECT_EQ(InterpolatePoint(CPoint(0, 0), CPoint(10, 10), 0.55), CPoint(5, 5));
    EXPECT_EQ(InterpolatePoint(CPoint(0, 0), CPoint(10, 10), 1.0), CPoint(0, 0));

    // The tolerance box is half-open: with tolerance 2 around 10 it takes 8 to 11 and leaves out
    // 12. Tolerance 0 makes it empty, so even the point itself misses, while -1 asks for equal
    // points.
    struct Near {
        CPoint p;
        int tol;
        BOOL hit;
    } near[] = {{{8, 8}, 2, TRUE},   {{11, 11}, 2, TRUE},  {{12, 10}, 2, FALSE}, {{10, 12}, 2, FALSE},
                {{10, 10}, 0, FALSE}, {{10, 10}, -1, TRUE}, {{10, 11}, -1, FALSE}};
    for (const Near& n : near) EXPECT_EQ(PointNearPoint(n.p, CPoint(10, 10), n.tol), n.hit) << n.p.x << "," << n.p.y;
}

TEST(Geometry, ProjectionAndIntersection) {
    // On the line, on the opposite ray, and off the line on both sides.
    EXPECT_EQ(ProjectPointOnLine(CPoint(50, 50), CPoint(0, 0), CPoint(100, 100)), CPoint(50, 50));
    // The opposite ray: -30 + 0.5 truncates to -29 (rounding moves negatives towards zero).
    EXPECT_EQ(ProjectPointOnLine(CPoint(-30, 0), CPoint(0, 0), CPoint(100, 0)), CPoint(-29, 0));
    EXPECT_EQ(ProjectPointOnLine(CPoint(40, 25), CPoint(0, 0), CPoint(100, 0)), CPoint(40, 0));
    EXPECT_EQ(ProjectPointOnLine(CPoint(40, -25), CPoint(0, 0), CPoint(100, 0)), CPoint(40, 0));
    // The foot point must also come out right on a sloping line whose y falls as x grows.
    EXPECT_EQ(ProjectPointOnLine(CPoint(0, 0), CPoint(0, 100), CPoint(100, 0)), CPoint(50, 50));
    // a == b: the line runs along +x.
    EXPECT_EQ(ProjectPointOnLine(CPoint(7, 9), CPoint(3, 3), CPoint(3, 3)), CPoint(7, 3));

    // Perpendicular lines meet at the foot point exactly.
    EXPECT_EQ(IntersectLines(CPoint(0, 0), CPoint(100, 0), CPoint(30, -50), CPoint(30, 80)), CPoint(30, 0));
    EXPECT_EQ(IntersectLines(CPoint(0, 0), CPoint(100, 100), CPoint(0, 100), CPoint(100, 0)), CPoint(50, 50));
    // Nearly parallel (below 0.001 rad) and antiparallel lines give p2.
    EXPECT_EQ(IntersectLines(CPoint(0, 0), CPoint(100000, 0), CPoint(0, 10), CPoint(100000, 60)), CPoint(100000, 0));
    // The pair above differs by 50 / 100000 = 0.0005 rad. Here the second line runs backwards, so
    // the directions differ by pi, and that has to count as parallel as well.
    EXPECT_EQ(IntersectLines(CPoint(0, 0), CPoint(100, 0), CPoint(100, 10), CPoint(0, 10)), CPoint(100, 0));
}

TEST(Geometry, SegmentHitTests) {
    // A hit returns c, the size of the cross product, which is the distance from the line times
    // the segment length L; a miss returns -1. A point hits when it lies in the box widened by tol
    // and c < L * (tol + 1). Callers must compare with -1, since 0 is a hit exactly on the line.
    struct Case {
        CPoint p, a, b;
        int tol;
        int result;
    } cases[] = {
        {{50, 0}, {0, 0}, {100, 0}, 2, 0},      // on the segment
        {{50, 1}, {0, 0}, {100, 0}, 2, 100},    // c = 1 * 100 < 100 * 3
        {{50, 2}, {0, 0}, {100, 0}, 2, -1},     // outside the widened box (y < 0 + 2)
        {{50, 2}, {0, 0}, {100, 0}, 3, 200},    // c = 200 < 400
        {{50, -3}, {0, 0}, {100, 0}, 3, 300},   // top edge of the box is inside
        {{102, 0}, {0, 0}, {100, 0}, 2, -1},    // x < right + tol is exclusive
        {{101, 0}, {0, 0}, {100, 0}, 2, 0},
        {{5, 5}, {5, 5}, {5, 5}, 3, -1},        // degenerate: L = 0 never hits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointNearSegment(c.p, c.a, c.b, c.tol), c.result) << c.p.x << "," << c.p.y << " tol " << c.tol;
        // The long variant returns c shifted right by 10 bits. The hits in this table have c of at
        // most 300, so it gives 0 for them.
        EXPECT_EQ(PointNearSegmentLarge(c.p, c.a, c.b, c.tol), c.result < 0 ? -1 : c.result >> 10);
    }
    // Products beyond 32 bits: the long test stays exact.
    CPoint a(0, 0), b(2000000000, 2000000000);
    EXPECT_EQ(PointNearSegmentLarge(CPoint(1000000000, 1000000000), a, b, 10), 0);
    // The point is 10 off in y, so c = 2000000000 * 10 = 20000000000, and shifted by 10 bits that
    // is 19531250, which fits an int.
    EXPECT_EQ(PointNearSegmentLarge(CPoint(1000000000, 1000000010), a, b, 10), int((20000000000LL) >> 10));
    // The plain variant has no shift, so the same c is held at the largest int instead of wrapping
    // to a value that could look like a miss.
    EXPECT_EQ(PointNearSegment(CPoint(1000000000, 1000000010), a, b, 10), 2147483647);
}

TEST(Geometry, PolygonsAndPolylines) {
    CPoint sq[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // The left and top edges belong to the polygon, the right and bottom edges do not: (0, 0) is
    // inside, (100, 50) is outside.
    EXPECT_TRUE(PointInPolygon(sq, 4, 0, 0));
    EXPECT_TRUE(PointInPolygon(sq, 4, 99, 99));
    EXPECT_FALSE(PointInPolygon(sq, 4, 100, 50));
    EXPECT_FALSE(PointInPolygon(sq, 0, 1, 1));
    // Coordinates of 70000 are divided by 3: 69999 becomes 23333, the right edge.
    CPoint big[] = {{0, 0}, {70000, 0}, {70000, 70000}, {0, 70000}};
    EXPECT_FALSE(PointInPolygon(big, 4, 69999, 10));
    // 69997 / 3 gives 23332, one short of the scaled right edge at 23333, so large polygons lose
    // up to a few units of precision at their edges.
    EXPECT_TRUE(PointInPolygon(big, 4, 69997, 10));
    // Winding rule: a doubly wound square is inside.
    CPoint twice[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // An even-odd rule would count two windings as outside.
    EXPECT_TRUE(PointInPolygon(twice, 8, 5, 5));

    EXPECT_DOUBLE_EQ(GetPolygonArea(sq, 4), 10000.0);
    // The same square in the opposite order: the area carries no sign.
    CPoint cw[] = {{0, 100}, {100, 100}, {100, 0}, {0, 0}};
    EXPECT_DOUBLE_EQ(GetPolygonArea(cw, 4), 10000.0);
    EXPECT_DOUBLE_EQ(GetPolygonArea(sq, 1), 0.0);
    EXPECT_DOUBLE_EQ(GetPolygonArea(nullptr, 0), 0.0);
    EXPECT_DOUBLE_EQ(GetPolylineLength(sq, 4, FALSE), 300.0);
    // TRUE adds the closing side from the last point back to the first, another 100.
    EXPECT_DOUBLE_EQ(GetPolylineLength(sq, 4, TRUE), 400.0);
    EXPECT_DOUBLE_EQ(GetPolylineLength(sq, 0, TRUE), 0.0);

    CRect box = GetPointsBoundingRect(sq, 4);
    EXPECT_EQ(box, CRect(0, 0, 100, 100));
    // With no points the rectangle is inside out, its left far greater than its right, so a caller
    // has to check the count before using it.
    EXPECT_EQ(GetPointsBoundingRect(sq, 0), CRect(2147483647, 2147483647, -2147483647, -2147483647));
}

// A negative exponent gives the reciprocal. The lowest int has no positive counterpart, so simply
// negating the exponent would overflow; base 1 keeps the expected value at 1.
TEST(Geometry, IntPowerAndGuid) {
    struct Case {
        double x;
        int n;
        double r;
    } cases[] = {{2, 10, 1024}, {2, -2, 0.25}, {5, 0, 1}, {-3, 3, -27}, {1, -2147483647 - 1, 1}, {0.5, 1, 0.5}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(IntPower(c.x, c.n), c.r) << c.x << "^" << c.n;

    CString a = CreateGuidString(), b = CreateGuidString();
    EXPECT_NE(a, b);
    // 32 digits, 4 dashes and 2 braces make 38 characters.
    ASSERT_EQ(a.GetLength(), 38);
    EXPECT_EQ(a[0], '{');
    EXPECT_EQ(a[37], '}');
    for (int i : {9, 14, 19, 24}) EXPECT_EQ(a[i], '-');
    // Upper-case hexadecimal except the third group.
    for (int i = 1; i < 37; ++i) {
        char ch = a[i];
        if (ch == '-') continue;
        // The third group takes positions 15 to 18, between the dashes at 14 and 19, and its
        // letters are lower case.
        bool third = i >= 15 && i < 19;
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(ch))) << a.GetString();
        if (std::isalpha(static_cast<unsigned char>(ch))) {
            EXPECT_EQ(!!std::islower(static_cast<unsigned char>(ch)), third);
        }
    }
}

TEST(WorldUnits, PixelConversions) {
    // pos is the world position of pixel (0, 0). An inch has 300 * 846.666... = 254000 units, so a
    // millimetre has 10000.
    const CPoint pos(1000, 2000);
    // 300 dpi: 846.666... units per pixel.
    EXPECT_NEAR(UnitsPerPixel(300), 846.6666667, 1e-6);
    EXPECT_EQ(WorldToPixel(CPoint(1000, 2000), pos, 300), CPoint(0, 0));
    EXPECT_EQ(WorldToPixel(CPoint(1000 + 847 * 10, 2000 + 423), pos, 300), CPoint(10, 0));
    // Half a pixel is 423.33 units: 423 above still rounds to pixel 0, and 424 here reaches pixel
    // 1.
    EXPECT_EQ(WorldToPixel(CPoint(1000 + 424, 2000 + 424), pos, 300), CPoint(1, 1));
    // Negative values move towards zero.
    EXPECT_EQ(WorldToPixel(CPoint(1000 - 1270, 2000), pos, 300), CPoint(-1, 0));
    // Clamping gives the size itself at the far edge.
    EXPECT_EQ(WorldToPixel(CPoint(-500000, 9000000), pos, 300, CSize(100, 200)), CPoint(0, 200));
    // 10 pixels are 8466.67 units, rounded to 8467, and 3 pixels are exactly 2540.
    EXPECT_EQ(PixelToWorld(CPoint(10, 3), pos, 300), CPoint(1000 + 8467, 2000 + 2540));
    EXPECT_EQ(PixelToWorld(CPoint(0, 0), pos, 300), pos);
    EXPECT_EQ(TenthMmToPixels(10, 254), 10);
    // One millimetre at 300 dpi is 11.81 pixels, and the fraction is dropped rather than rounded.
    EXPECT_EQ(TenthMmToPixels(10, 300), 11);
    // A resolution of 0 converts nothing instead of dividing by zero.
    EXPECT_EQ(WorldToPixel(CPoint(5000, 5000), pos, 0), CPoint(0, 0));
}
