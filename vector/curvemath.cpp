// Three-point arcs and cubic Beziers.
#include "vector/curvemath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vector/tgraph.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

struct DPoint {
    double x = 0, y = 0;
};

double Reduce(double a) {
    while (a > kTwoPi) a -= kTwoPi;
    return a;
}
double AngleD(DPoint a, DPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0 && dy == 0) return 0;
    if (dy == 0) return dx > 0 ? 0 : kPi;
    if (dx == 0) return dy > 0 ? kPi / 2 : 3 * kPi / 2;
    double r = std::atan2(dy, dx);
    if (r < 0) r += kTwoPi;
    return r;
}
double Diff(double a, double b) {
    double d = std::fabs(Reduce(a) - Reduce(b));
    if (d > kPi) d = kTwoPi - d;
    return d;
}
double DistD(DPoint a, DPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }
DPoint Polar(DPoint o, double angle, double d) { return {o.x + d * std::cos(angle), o.y + d * std::sin(angle)}; }
// Each coordinate + 0.5, truncated.
int RoundHalfUp(double v) {
    const double r = std::trunc(v + 0.5);
    return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
}
CPoint Round(DPoint p) { return CPoint(RoundHalfUp(p.x), RoundHalfUp(p.y)); }
DPoint ToD(CPoint p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }
}  // namespace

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
    const bool cw = Diff(Reduce(beta + delta), alpha) > 1e-6;
    const double turn = cw ? kPi / 2 : 3 * kPi / 2;
    const DPoint m1 = Polar(a, alpha, DistD(a, b) / 2);
    const DPoint m2 = Polar(a, beta, DistD(a, c) / 2);
    const double theta1 = Reduce(alpha + turn), theta2 = Reduce(beta + turn);
    DPoint d = Polar(m1, theta1, DistD(m1, m2) * std::cos(Diff(AngleD(m1, m2), theta1)));
    if (std::fabs(d.x - m2.x) > 1e-6 || std::fabs(d.y - m2.y) > 1e-6) {
        const double e = AngleD(m2, d);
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

int BezierSegmentCount(CPoint p0, CPoint p1, CPoint p2, CPoint p3, int scale) {
    auto ad = [](long long a, long long b) { return std::llabs(a - b); };
    const long long s = ad(p0.x, p1.x) + ad(p1.x, p2.x) + ad(p2.x, p3.x) + ad(p3.x, p0.x) + ad(p0.y, p1.y) +
                        ad(p1.y, p2.y) + ad(p2.y, p3.y) + ad(p3.y, p0.y);
    const long long n = scale > 0 ? (s / scale) / 35 : 21;
    return static_cast<int>(std::clamp<long long>(n, 5, 21));
}

CPoint BezierStepPoint(const CPoint p[4], int i, int n) {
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
    g->WLineTo(p3);
    return TRUE;
}

void FitBezier4(CPoint q0, CPoint& q1, CPoint& q2, CPoint q3) {
    // B(1/3) = (8 P0 + 12 P1 + 6 P2 + P3) / 27 and B(2/3) = (P0 + 6 P1 + 12 P2 + 8 P3) / 27,
    // solved for P1 and P2.
    auto solve = [](double p0, double a, double b, double p3, double& c1, double& c2) {
        const double r1 = 27 * a - 8 * p0 - p3, r2 = 27 * b - p0 - 8 * p3;
        c1 = (2 * r1 - r2) / 18;
        c2 = (2 * r2 - r1) / 18;
    };
    double x1, x2, y1, y2;
    solve(q0.x, q1.x, q2.x, q3.x, x1, x2);
    solve(q0.y, q1.y, q2.y, q3.y, y1, y2);
    auto t = [](double v) { return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)); };
    q1 = CPoint(t(x1), t(y1));
    q2 = CPoint(t(x2), t(y2));
}
