// Three-point arcs and cubic Beziers.
#include "vector/curvemath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <new>

#include "raster/geometry.h"
#include "vector/tgraph.h"

namespace {
// Finds the circle and the middle point of three-point arcs, and fits cubic Beziers to points by
// least squares. A fit spreads parameters by chord length, solves for the two inner control points
// along fixed end tangents, and then alternates RefineParameters and BezierControls, each working
// on the other's last result. Fitting runs in double points; the integer entry points convert on
// the way in and truncate on the way out. Drawing takes a separate integer path through
// BezierSegmentCount and BezierStepPoint.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

using DPoint = DPOINT;
double AngleD(DPoint a, DPoint b) { return GetAngleD(a, b); }
double Diff(double a, double b) { return AngleDiffD(a, b); }
double DistD(DPoint a, DPoint b) { return GetDistanceD(a, b); }
DPoint Polar(DPoint o, double angle, double d) { return GetPolarPointD(o, angle, d); }
double Reduce(double a) { return ReduceAngle(a); }
CPoint Round(DPoint p) { return RoundPoint(p); }
DPoint ToD(CPoint p) { return PointToDouble(p); }
int TruncInt(double v) {
    // Infinite values become 0 too, not the nearest int limit.
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// Fits the cubic to points[0 .. n - 1] (chord parameters, end tangents, six
// refinements); false when an array cannot be allocated.
bool FitRun(const DPOINT* points, int n, BEZIER4& bezier) {
    std::unique_ptr<double[]> u = ChordParameters(points, 0, n - 1);
    if (!u) return false;
    const DPOINT t1 = StartTangent(points, 0, n - 1), t2 = EndTangent(points, 0, n - 1);
    bezier = BezierControls(points, 0, n - 1, u.get(), t1, t2);
    // New parameters fit the curve they were refined against, so the controls are solved again
    // after each refinement. The tangents stay as first measured.
    for (int i = 0; i < 6; ++i) {
        std::unique_ptr<double[]> v = RefineParameters(points, 0, n - 1, u.get(), bezier);
        if (!v) return false;
        u = std::move(v);
        bezier = BezierControls(points, 0, n - 1, u.get(), t1, t2);
    }
    return true;
}
}  // namespace

// --- double points --------------------------------------------------------------------

DPOINT ScaleToLength(DPOINT v, double length) {
    const double l = std::sqrt(SquaredLength(v));
    return l == 0 ? v : v * (length / l);
}
DPOINT Normalize(DPOINT v) { return ScaleToLength(v, 1.0); }

double GetAngleD(DPOINT a, DPOINT b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0 && dy == 0) return 0;
    if (dy == 0) return dx > 0 ? 0 : kPi;
    if (dx == 0) return dy > 0 ? kPi / 2 : 3 * kPi / 2;
    double r = std::atan2(dy, dx);
    if (r < 0) r += kTwoPi;
    return r;
}
double GetDistanceD(DPOINT a, DPOINT b) { return std::hypot(b.x - a.x, b.y - a.y); }
DPOINT GetPolarPointD(DPOINT o, double angle, double d) {
    return {o.x + d * std::cos(angle), o.y + d * std::sin(angle)};
}
// The loop tests for strictly more than 2 pi, so 2 pi itself and negative angles come back
// unchanged. The fmod step spares large angles a long loop.
double ReduceAngle(double a) {
    if (!std::isfinite(a)) return a;
    if (a > 64 * kTwoPi) a = std::fmod(a, kTwoPi);
    while (a > kTwoPi) a -= kTwoPi;
    return a;
}
double AngleDiffD(double a, double b) {
    double d = std::fabs(ReduceAngle(a) - ReduceAngle(b));
    // The way round through zero is shorter here: 0.1 and 6.2 differ by 6.1, which becomes about
    // 0.18.
    if (d > kPi) d = kTwoPi - d;
    return d;
}
CPoint RoundPoint(DPOINT p) {
    auto r = [](double v) {
        if (!std::isfinite(v)) return 0;
        return static_cast<int>(std::clamp(std::trunc(v + 0.5), -2147483648.0, 2147483647.0));
    };
    return CPoint(r(p.x), r(p.y));
}
DPOINT PointToDouble(CPoint p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

// --- Bezier fitting -------------------------------------------------------------------

std::unique_ptr<double[]> ChordParameters(const DPOINT* points, int first, int last, double* total) {
    const int n = last - first + 1;
    if (n <= 0) return nullptr;
    std::unique_ptr<double[]> u(new (std::nothrow) double[size_t(n)]);
    if (!u) return nullptr;
    u[0] = 0;
    for (int k = 1; k < n; ++k) u[k] = u[k - 1] + GetDistanceD(points[first + k], points[first + k - 1]);
    const double sum = u[n - 1];
    if (total) *total = sum;
    // A run without length would divide by zero, so its parameters are all set to 0.
    for (int k = 0; k < n; ++k) u[k] = sum > 0 ? u[k] / sum : 0.0;
    if (sum > 0) u[n - 1] = 1.0;
    return u;
}

namespace {
// Points closer than this (relative to their size) are one point: the
// rounding noise of computed points gives no direction.
bool SamePoint(DPOINT a, DPOINT b) {
    // The tolerance grows with the coordinates: near (1000000, 0) it is about 0.001.
    const double eps = 1e-9 * (std::fabs(a.x) + std::fabs(a.y) + 1);
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
}
// The unit vector from points[from] to the next point (stepping by step up
// to end inclusive) that is not the same point; zero when there is none.
DPOINT TangentFrom(const DPOINT* points, int from, int step, int end) {
    // The end test turns round with the sign of step. EndTangent walks backwards from last, so its
    // vector points into the run, the direction in which BezierControls adds it to p3.
    for (int k = from + step; step > 0 ? k <= end : k >= end; k += step)
        if (!SamePoint(points[k], points[from])) return Normalize(points[k] - points[from]);
    return DPOINT{};
}
}  // namespace

DPOINT StartTangent(const DPOINT* points, int first, int last) { return TangentFrom(points, first, 1, last); }
DPOINT EndTangent(const DPOINT* points, int first, int last) { return TangentFrom(points, last, -1, first); }
// Reads both neighbours, so c must be an inner index. The sum equals points[c - 1] - points[c +
// 1]; when the neighbours coincide the result is the zero vector.
DPOINT SplitTangent(const DPOINT* points, int c) {
    const DPOINT back = points[c - 1] - points[c], on = points[c] - points[c + 1];
    return Normalize((back + on) * 0.5);
}

DPOINT BezierPointAt(const BEZIER4& b, double t) {
    DPOINT q[4] = {b.p[0], b.p[1], b.p[2], b.p[3]};
    // Works in place: q[k] still needs the old q[k + 1], so k has to run upwards.
    for (int j = 3; j > 0; --j)
        for (int k = 0; k < j; ++k) q[k] = q[k] * (1 - t) + q[k + 1] * t;
    return q[0];
}

BEZIER4 BezierControls(const DPOINT* points, int first, int last, const double* u, DPOINT t1, DPOINT t2) {
    const int n = last - first + 1;
    const DPOINT p0 = points[first], p3 = points[last];
    double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
    for (int i = 0; i < n; ++i) {
        const double t = u[i], s = 1 - t;
        const double b0 = s * s * s, b1 = 3 * t * s * s, b2 = 3 * t * t * s, b3 = t * t * t;
        const DPOINT a1 = t1 * b1, a2 = t2 * b2;
        // What the end points alone do not explain of this point. The lengths along t1 and t2 are
        // chosen to make up this remainder with the least squared error.
        const DPOINT r = points[first + i] - (p0 * (b0 + b1) + p3 * (b2 + b3));
        c11 += Dot(a1, a1);
        c12 += Dot(a1, a2);
        c22 += Dot(a2, a2);
        x1 += Dot(a1, r);
        x2 += Dot(a2, r);
    }
    double det = c11 * c22 - c12 * c12;
    // With one inner point and parallel tangents the two equations say the same and det can be 0.
    // The tiny substitute keeps the division defined unless c11 or c22 is 0 as well.
    if (det == 0) det = c11 * c22 * 1e-11;
    double alpha1 = (x1 * c22 - x2 * c12) / det, alpha2 = (c11 * x2 - c12 * x1) / det;
    const double chord = GetDistanceD(p0, p3);
    // Caps the distance of an inner control point from its end: the chord for a run of three
    // points, 1e8 for other runs.
    const double limit = n == 3 ? chord : 1e8;
    // No solution (det still 0) gives no finite lengths.
    if (!std::isfinite(alpha1) || !std::isfinite(alpha2) || alpha1 < 0 || alpha2 < 0 || alpha1 > limit ||
        alpha2 > limit)
        alpha1 = alpha2 = chord / 3;
    return BEZIER4{{p0, p0 + ScaleToLength(t1, alpha1), p3 + ScaleToLength(t2, alpha2), p3}};
}

double BezierMaxError(const DPOINT* points, int first, int last, const BEZIER4& bezier, const double* u, int& split) {
    double worst = 0;
    split = first;
    for (int i = first + 1; i < last; ++i) {
        const double e = SquaredLength(BezierPointAt(bezier, u[i - first]) - points[i]);
        // Accepting equality lets an error of 0 move split off first, so a run that fits exactly
        // still yields an inner index.
        if (e >= worst) {
            worst = e;
            split = i;
        }
    }
    return worst;
}

double RefineParameter(const BEZIER4& b, DPOINT point, double u) {
    const DPOINT q = BezierPointAt(b, u);
    // First and second derivatives.
    const DPOINT d1[3] = {(b.p[1] - b.p[0]) * 3, (b.p[2] - b.p[1]) * 3, (b.p[3] - b.p[2]) * 3};
    const DPOINT d2[2] = {(d1[1] - d1[0]) * 2, (d1[2] - d1[1]) * 2};
    const double s = 1 - u;
    const DPOINT q1 = d1[0] * (s * s) + d1[1] * (2 * s * u) + d1[2] * (u * u);
    const DPOINT q2 = d2[0] * s + d2[1] * u;
    const DPOINT diff = q - point;
    // At the nearest point the vector diff is perpendicular to the tangent q1. The step seeks the
    // zero of their dot product, and this is the derivative of that product. The result is not
    // limited to 0 .. 1.
    const double denominator = Dot(q1, q1) + Dot(diff, q2);
    if (denominator == 0) return u;
    const double v = u - Dot(diff, q1) / denominator;
    return std::isfinite(v) ? v : u;
}

std::unique_ptr<double[]> RefineParameters(const DPOINT* points, int first, int last, const double* u,
                                           const BEZIER4& bezier) {
    const int n = last - first + 1;
    if (n <= 0) return nullptr;
    std::unique_ptr<double[]> v(new (std::nothrow) double[size_t(n)]);
    if (!v) return nullptr;
    // The ends stay pinned because the cubic passes through the first and last points at 0 and 1.
    v[0] = 0;
    for (int i = 1; i < n - 1; ++i) v[i] = RefineParameter(bezier, points[first + i], u[i]);
    if (n > 1) v[n - 1] = 1;
    return v;
}

// The centre is the crossing of the perpendicular bisectors of the chords a-b and a-c. Both chords
// are handled as an angle and a length seen from a, and ib and centre are written only at the end,
// rounded.
int ArcSweepPoints(CPoint ia, CPoint& ib, CPoint ic, CPoint& centre) {
    const DPoint a = ToD(ia), c = ToD(ic);
    DPoint b = ToD(ib);
    const DPoint given = b;
    double alpha = AngleD(a, b);
    const double beta = AngleD(a, c);
    double delta = Diff(alpha, beta);
    if (delta < 0.001) {
        alpha = beta + 0.001;
        b = Polar(a, alpha, DistD(a, b));
        delta = 0.001;
    }
    // Set when b lies on the side of smaller angles from the chord a-c. For a (0, 0), b (5, -5), c
    // (10, 0), beta is 0, alpha 7 pi / 4 and delta pi / 4; beta + delta misses alpha, so the
    // result is 2, with centre (5, 0).
    const bool cw = Diff(Reduce(beta + delta), alpha) > 1e-6;
    const double turn = cw ? kPi / 2 : 3 * kPi / 2;
    const DPoint m1 = Polar(a, alpha, DistD(a, b) / 2);
    const DPoint m2 = Polar(a, beta, DistD(a, c) / 2);
    const double theta1 = Reduce(alpha + turn), theta2 = Reduce(beta + turn);
    // The foot of the perpendicular from m2 onto the bisector of a-b. It is already the centre if
    // it falls on m2 or on the other bisector.
    DPoint d = Polar(m1, theta1, DistD(m1, m2) * std::cos(Diff(AngleD(m1, m2), theta1)));
    if (std::fabs(d.x - m2.x) > 1e-6 || std::fabs(d.y - m2.y) > 1e-6) {
        const double e = AngleD(m2, d);
        // The foot, m2 and the centre form a right triangle, so dividing by the cosine gives the
        // distance from m2 along the bisector of a-c.
        if (Diff(e, theta2) > 0.0001) d = Polar(m2, theta2, DistD(m2, d) / std::cos(Diff(theta2, e)));
    }
    const double r = DistD(d, a);
    if (DistD(m2, d) < 1e-6) {
        // A half circle: the chord's middle is the centre, so the middle of
        // the arc lies on the side of the chord where the through point was.
        const double cross = (c.x - a.x) * (given.y - a.y) - (c.y - a.y) * (given.x - a.x);
        const double normal = beta + (cross >= 0 ? kPi / 2 : -kPi / 2);
        b = Polar(d, normal, r);
    } else {
        const double phi = AngleD(a, d);
        // Tells on which side of the chord a-c the centre lies. On b's side the arc exceeds a half
        // circle and its middle lies beyond the centre as seen from the chord; otherwise it lies
        // beyond the chord as seen from the centre.
        const double k = Diff(Reduce(Diff(phi, beta) + beta), phi);
        if ((k > 1e-6 && cw) || (k < 1e-6 && !cw))
            b = Polar(d, AngleD(m2, d), r);
        else
            b = Polar(d, AngleD(d, m2), r);
    }
    ib = Round(b);
    centre = Round(d);
    return cw ? 2 : 1;
}

// Sums the axis distances round the closed control polygon and allows one chord per 35 pixels. A
// sum of 2100000 at scale 5000 is 420 pixels and gives 12 chords. A scale of 0 or less gives 21.
int BezierSegmentCount(CPoint p0, CPoint p1, CPoint p2, CPoint p3, int scale) {
    auto ad = [](long long a, long long b) { return std::llabs(a - b); };
    const long long s = ad(p0.x, p1.x) + ad(p1.x, p2.x) + ad(p2.x, p3.x) + ad(p3.x, p0.x) + ad(p0.y, p1.y) +
                        ad(p1.y, p2.y) + ad(p2.y, p3.y) + ad(p3.y, p0.y);
    const long long n = scale > 0 ? (s / scale) / 35 : 21;
    return static_cast<int>(std::clamp<long long>(n, 5, 21));
}

CPoint BezierStepPoint(const CPoint p[4], int i, int n) {
    // Held in 64 bits because a step number times a coordinate can exceed the int range.
    long long qx[4], qy[4];
    for (int k = 0; k < 4; ++k) qx[k] = p[k].x, qy[k] = p[k].y;
    for (int j = 2; j >= 0; --j)
        for (int k = 0; k <= j; ++k) {
            qx[k] = (i * qx[k + 1]) / n + (qx[k] * (n - i)) / n;
            qy[k] = (i * qy[k + 1]) / n + (qy[k] * (n - i)) / n;
        }
    return CPoint(static_cast<int>(qx[0]), static_cast<int>(qy[0]));
}

BOOL DrawBezierPolyline(CTGraph* g, CPoint p0, CPoint p1, CPoint p2, CPoint p3, int scale) {
    if (!g) return FALSE;
    g->WMoveTo(p0);
    if (!IsStraightBezier(p1, p2)) {
        const CPoint p[4] = {p0, p1, p2, p3};
        const int n = BezierSegmentCount(p0, p1, p2, p3, scale);
        for (int i = 1; i < n; ++i) g->WLineTo(BezierStepPoint(p, i, n));
    }
    // The last line goes to p3 itself rather than to a computed step, so truncation cannot leave
    // the curve short of its end.
    g->WLineTo(p3);
    return TRUE;
}

void FitBezier4(CPoint q0, CPoint& q1, CPoint& q2, CPoint q3) {
    const DPOINT p[4] = {ToD(q0), ToD(q1), ToD(q2), ToD(q3)};
    BEZIER4 b;
    // If an array cannot be allocated, q1 and q2 keep the values passed in.
    if (!FitRun(p, 4, b)) return;
    q1 = CPoint(TruncInt(b.p[1].x), TruncInt(b.p[1].y));
    q2 = CPoint(TruncInt(b.p[2].x), TruncInt(b.p[2].y));
}

void ArcToBezier(CPoint start, CPoint end, CPoint centre, double sweep, CPoint& p1, CPoint& p2) {
    const double a0 = GetAngle(centre, start), r = GetDistance(centre, end);
    DPOINT p[15];
    // The given start and end are the first and last fitted points, so the cubic meets them
    // exactly even if start is not at distance r from the centre.
    p[0] = ToD(start);
    for (int k = 1; k <= 13; ++k) p[k] = Polar(ToD(centre), a0 + k * sweep / 15, r);
    p[14] = ToD(end);
    BEZIER4 b;
    if (!FitRun(p, 15, b)) return;
    p1 = CPoint(TruncInt(b.p[1].x), TruncInt(b.p[1].y));
    p2 = CPoint(TruncInt(b.p[2].x), TruncInt(b.p[2].y));
}
