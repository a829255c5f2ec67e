// Double-point geometry and the least-squares Bezier primitives.
#include <gtest/gtest.h>

#include <cmath>

#include "vector/curvemath.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(CurveGeometry, AnglesOnTheAxesAreExactAndEqualPointsGiveZero) {
    const DPOINT o{5, 5};
    struct Case {
        DPOINT b;
        double angle;
    } cases[] = {{{9, 5}, 0}, {{5, 9}, kPi / 2}, {{1, 5}, kPi}, {{5, 1}, 3 * kPi / 2}, {{5, 5}, 0}, {{4, 4}, 1.25 * kPi}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(GetAngleD(o, c.b), c.angle) << c.b.x << "," << c.b.y;
    EXPECT_EQ(RoundPoint({-0.5, 2.49}), CPoint(0, 2));
    EXPECT_EQ(RoundPoint({NAN, 1e300}), CPoint(0, 2147483647));
    // A zero vector keeps its length 0 under normalising and scaling.
    EXPECT_EQ(Normalize(DPOINT{}), DPOINT{});
    EXPECT_EQ(ScaleToLength(DPOINT{}, 5), DPOINT{});
    EXPECT_DOUBLE_EQ(std::sqrt(SquaredLength(ScaleToLength({3, 4}, 10))), 10);
}

TEST(CurveFitting, ChordParametersShareAParameterForCoincidentPointsAndNeverDivideByZero) {
    const DPOINT p[] = {{0, 0}, {3, 4}, {3, 4}, {6, 8}};
    double total = 0;
    auto u = ChordParameters(p, 0, 3, &total);
    ASSERT_TRUE(u);
    EXPECT_DOUBLE_EQ(total, 10);
    EXPECT_DOUBLE_EQ(u[1], 0.5);
    EXPECT_DOUBLE_EQ(u[2], 0.5);
    EXPECT_DOUBLE_EQ(u[3], 1);
    const DPOINT same[] = {{2, 2}, {2, 2}, {2, 2}};
    auto z = ChordParameters(same, 0, 2, &total);
    ASSERT_TRUE(z);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(z[i], 0.0);
    // The tangents look past points that coincide with the end.
    for (DPOINT t : {StartTangent(p + 1, 0, 2), -EndTangent(p, 0, 2)}) {
        EXPECT_NEAR(t.x, 0.6, 1e-12);
        EXPECT_NEAR(t.y, 0.8, 1e-12);
    }
    EXPECT_EQ(StartTangent(same, 0, 2), DPOINT{});
}

TEST(CurveFitting, ControlsOfSamplesOfACubicAtTheirTrueParametersAreTheCubic) {
    const BEZIER4 c{{{0, 0}, {10, 40}, {50, 40}, {60, 0}}};
    DPOINT p[9];
    double u[9];
    for (int i = 0; i < 9; ++i) {
        u[i] = i / 8.0;
        p[i] = BezierPointAt(c, u[i]);
    }
    const BEZIER4 b = BezierControls(p, 0, 8, u, Normalize(c.p[1] - c.p[0]), Normalize(c.p[2] - c.p[3]));
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(b.p[k].x, c.p[k].x, 1e-6) << k;
        EXPECT_NEAR(b.p[k].y, c.p[k].y, 1e-6) << k;
    }
    int split = -1;
    EXPECT_NEAR(BezierMaxError(p, 0, 8, b, u, split), 0, 1e-12);
    // The split is the inner point of the largest error.
    p[3].y += 2;
    p[6].y -= 3;
    EXPECT_NEAR(BezierMaxError(p, 0, 8, b, u, split), 9, 1e-6);
    EXPECT_EQ(split, 6);
}

TEST(CurveFitting, RefinementMovesParametersTowardsTheNearestCurvePointAndKeepsThemAtAZeroDenominator) {
    const BEZIER4 line{{{0, 0}, {10, 0}, {20, 0}, {30, 0}}};  // x = 30 t
    EXPECT_NEAR(RefineParameter(line, {15, 3}, 0.3), 0.5, 1e-12);
    const BEZIER4 point{{{1, 1}, {1, 1}, {1, 1}, {1, 1}}};
    EXPECT_EQ(RefineParameter(point, {1, 1}, 0.25), 0.25);
    const DPOINT run[] = {{0, 0}, {7.5, 1}, {30, 0}};
    const double u[] = {0, 0.1, 1};
    auto v = RefineParameters(run, 0, 2, u, line);
    ASSERT_TRUE(v);
    EXPECT_EQ(v[0], 0);
    EXPECT_NEAR(v[1], 0.25, 1e-12);
    EXPECT_EQ(v[2], 1);
}

TEST(CurveFitting, ArcToBezierFollowsTheArcAndAZeroSweepLiesOnTheChord) {
    // A quarter circle of radius 100000: the inner points lie about 0.5523 r
    // along the end tangents.
    // A quarter circle of radius 100000: the curve stays within 1.5 % of the
    // radius (its end tangents are the first and the last chord of the samples).
    CPoint p1, p2;
    ArcToBezier(CPoint(100000, 0), CPoint(0, 100000), CPoint(0, 0), kPi / 2, p1, p2);
    const BEZIER4 quarter{{{100000, 0}, PointToDouble(p1), PointToDouble(p2), {0, 100000}}};
    for (int i = 0; i <= 20; ++i) {
        const DPOINT q = BezierPointAt(quarter, i / 20.0);
        EXPECT_NEAR(std::hypot(q.x, q.y), 100000, 1500) << i;
    }
    // Sweep 0: every sample but the end is the start.
    ArcToBezier(CPoint(1000, 0), CPoint(0, 1000), CPoint(0, 0), 0, p1, p2);
    for (CPoint q : {p1, p2}) EXPECT_NEAR(q.x + q.y, 1000, 2) << q.x << "," << q.y;  // on x + y = 1000
    EXPECT_GT(p1.x, p2.x);
}

TEST(CurveFitting, FourEqualPointsGiveThatPoint) {
    CPoint q1(7, 9), q2(7, 9);
    FitBezier4(CPoint(7, 9), q1, q2, CPoint(7, 9));
    EXPECT_EQ(q1, CPoint(7, 9));
    EXPECT_EQ(q2, CPoint(7, 9));
}

}  // namespace
