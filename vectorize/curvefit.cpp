// Curve fitting of the pieces of a traced path and the entities they become.
#include "vectorize/curvefit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entcircle.h"
#include "vector/entline.h"
#include "vector/layer.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "vectorize/tracesettings.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

VectorState g_vs;

// Within 0.1 pixel in x and in y.
bool Close(DPOINT a, DPOINT b) { return std::fabs(a.x - b.x) < 0.1 && std::fabs(a.y - b.y) < 0.1; }

// The point where the line through m1 in direction th1 meets the line through
// m2 in direction th2: m2 projected onto the first line, then moved along the
// second line onto it. Parallel lines leave the projection.
DPOINT IntersectLines(DPOINT m1, double th1, DPOINT m2, double th2) {
    DPOINT d = GetPolarPointD(m1, th1, GetDistanceD(m1, m2) * std::cos(AngleDiffD(GetAngleD(m1, m2), th1)));
    if (std::fabs(d.x - m2.x) > 1e-6 || std::fabs(d.y - m2.y) > 1e-6) {
        const double e = GetAngleD(m2, d);
        const double diff = AngleDiffD(e, th2);
        if (diff > 0.0001) {
            const DPOINT x = GetPolarPointD(m2, th2, GetDistanceD(m2, d) / std::cos(diff));
            if (std::isfinite(x.x) && std::isfinite(x.y)) d = x;
        }
    }
    return d;
}

// Angle b - a brought into -pi .. pi.
double Signed(double d) {
    while (d <= -kPi) d += kTwoPi;
    while (d > kPi) d -= kTwoPi;
    return d;
}

// Counter-clockwise sweep from start to end, 0 .. 2 pi.
double SweepOf(const FitArc& a) {
    const double d = AngleDiffD(a.start, a.end);
    return AngleDiffD(ReduceAngle(a.start + d), a.end) <= 1e-6 ? d : kTwoPi - d;
}

int World(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v + 0.5), -2147483648.0, 2147483647.0));
}
int WorldX(double x) { return World(x * g_vs.s); }
int WorldY(double y) { return World((g_vs.rasterHeight - y) * g_vs.s); }

// The tolerances of a piece at depth 0 (Part of both fitting modes). cur and
// line are the ones to test with; restCur and restLine the ones the rest of
// the fitting goes on with.
struct Tolerances {
    double cur, line, restCur, restLine;
};
Tolerances AdjustTolerances(const DPOINT* points, int first, int last, double cur, double line) {
    const CVSettings& set = *g_vs.settings;
    double chord = 0;
    for (int i = first + 1; i <= last; ++i) chord += GetDistanceD(points[i - 1], points[i]);
    const double l = chord * g_vs.s;
    auto squared = [&](int k, double& c, double& li) {
        const double f = FitTolerance(k, set.dpi);
        c = f * f;
        li = (set.lines / 20.0 * f) * (set.lines / 20.0 * f);
    };
    bool shortPiece = false, widened = false;
    int k = set.details;
    if (static_cast<long long>(l / 30) < static_cast<long long>(set.details) * 200) {
        k = static_cast<int>(l / 6000);
        if (k < 3 && k < set.details) k = 3;
        squared(k, cur, line);
        shortPiece = true;
    }
    Tolerances t{cur, line, cur, line};
    if (set.widthadapt && g_vs.width) {
        int kk = shortPiece && k < set.details ? k : set.details;
        if (2 * kk < g_vs.width) {
            kk = g_vs.width / 2;
            squared(kk, t.cur, t.line);
            widened = true;
        }
    }
    if (!(shortPiece && widened)) {
        t.restCur = t.cur;
        t.restLine = t.line;
    }
    return t;
}

// The lines of one piece as they are fitted one after the other: a line that
// goes on from the last one, with every point from that one's start to its
// own end within the line tolerance of their joint chord, lengthens it, so a
// straight run cut into steps by the fitting still becomes one line.
class LineRun {
public:
    explicit LineRun(const DPOINT* points) : m_points(points) {}
    void Add(int from, int to, double tolerance) {
        if (m_from >= 0 && m_to == from && Straight(m_from, to, tolerance)) {
            m_to = to;
            return;
        }
        Flush();
        m_from = from;
        m_to = to;
    }
    void Flush();

private:
    bool Straight(int from, int to, double tolerance) const {
        const DPOINT a = m_points[from], b = m_points[to];
        const double l = GetDistanceD(a, b);
        if (l == 0) return false;
        for (int i = from + 1; i < to; ++i) {
            const double aside = ((m_points[i].x - a.x) * (b.y - a.y) - (m_points[i].y - a.y) * (b.x - a.x)) / l;
            if (aside * aside > tolerance) return false;
        }
        return true;
    }
    const DPOINT* m_points;
    int m_from = -1, m_to = -1;
};

// The distance from q to the polygon through points[first .. last]: the
// search goes out from segment hint both ways and stops at the first segment
// within limit (hint moves there); when none is, the nearest of all.
double PolygonDistance(const DPOINT* points, int first, int last, DPOINT q, double limit, int& hint) {
    auto segment = [&](int i) {
        const DPOINT d = points[i + 1] - points[i], e = q - points[i];
        const double l2 = SquaredLength(d);
        const double t = l2 > 0 ? std::clamp(Dot(e, d) / l2, 0.0, 1.0) : 0.0;
        return SquaredLength(e - d * t);
    };
    hint = std::clamp(hint, first, last - 1);
    const double limit2 = limit * limit;
    double nearest = 1e300;
    for (int r = 0; hint - r >= first || hint + r < last; ++r)
        for (int i : {hint + r, hint - r}) {
            if (i < first || i >= last || (r == 0 && i != hint)) continue;
            const double d = segment(i);
            nearest = std::min(nearest, d);
            if (d <= limit2) {
                hint = i;
                return std::sqrt(d);
            }
        }
    return std::sqrt(nearest);
}

// Whether the arc (at points about 2 pixels apart along it) comes farther
// than tolerance from the polygon through points[first .. last].
bool ArcStrays(const DPOINT* points, int first, int last, const FitArc& arc, double tolerance) {
    const double sweep = SweepOf(arc);
    const double length = sweep * arc.radius;
    const int n = static_cast<int>(std::isfinite(length) ? std::clamp(length / 2, 8.0, 64.0) : 64.0);
    int hint = arc.direction ? first : last - 1;
    // The points along the arc by turning its radius vector step by step.
    const double c = std::cos(sweep / n), s = std::sin(sweep / n);
    DPOINT r{arc.radius * std::cos(arc.start), arc.radius * std::sin(arc.start)};
    for (int a = 0; a <= n; ++a) {
        if (PolygonDistance(points, first, last, arc.centre + r, tolerance, hint) > tolerance) return true;
        r = DPOINT{r.x * c - r.y * s, r.x * s + r.y * c};
    }
    return false;
}

// Every entity of a run carries the run's width (inside a polyline too).
BOOL AddToDatabase(CEntity* e) {
    {
        CUndoSuspender quiet;  // a new entity: its addition is what undo records
        e->SetLineWidth(g_vs.lineWidth);
    }
    g_vs.vdb->AddEntity(e, nullptr);
    ++g_vs.count;
    return TRUE;
}

}  // namespace

VectorState& GetVectorState() { return g_vs; }

double FitTolerance(int k, int dpi) { return (k * k / 300.0 + k / 15.0 + 0.5) / 300.0 * dpi; }

// --- primitives ------------------------------------------------------------------------------

double LineFitError(const DPOINT* points, int first, int last, const double* u, double tolerance, int& index) {
    index = -1;
    const double l = GetDistanceD(points[first], points[last]);
    if (l == 0) return 10000.0;
    const double a = GetAngleD(points[first], points[last]);
    double worst = 0;
    for (int i = first + 1; i < last; ++i) {
        const DPOINT on = GetPolarPointD(points[first], a, u[i - first] * l);
        const double e = SquaredLength(points[i] - on);
        if (e > tolerance && index < 0) index = i - 1;
        worst = std::max(worst, e);
    }
    return worst;
}

void CircleThroughPoints(DPOINT a, DPOINT b, DPOINT c, FitArc& circle) {
    double alpha = GetAngleD(a, b);
    const double beta = GetAngleD(a, c);
    if (AngleDiffD(alpha, beta) < 5e-5) alpha += 5e-5;
    const DPOINT m1 = GetPolarPointD(a, alpha, GetDistanceD(a, b) / 2);
    const DPOINT m2 = GetPolarPointD(a, beta, GetDistanceD(a, c) / 2);
    circle.centre = IntersectLines(m1, ReduceAngle(alpha + kPi / 2), m2, ReduceAngle(beta + kPi / 2));
    circle.radius = GetDistanceD(circle.centre, a);
}

namespace {

// The largest radial distance of an inner point of the run from the circle.
double RadialDeviation(const DPOINT* points, int first, int last, const FitArc& circle) {
    double worst = 0;
    for (int i = first + 1; i < last; ++i)
        worst = std::max(worst, std::fabs(GetDistanceD(circle.centre, points[i]) - circle.radius));
    return worst;
}

// The least-squares circle of points[first .. last - 1] (the algebraic fit,
// about their mean); false when they lie on a line.
bool LeastSquaresCircle(const DPOINT* points, int first, int last, FitArc& circle) {
    const int n = last - first;
    DPOINT mean{0, 0};
    for (int i = first; i < last; ++i) mean = mean + points[i];
    mean = mean * (1.0 / n);
    double suu = 0, suv = 0, svv = 0, b1 = 0, b2 = 0;
    for (int i = first; i < last; ++i) {
        const double u = points[i].x - mean.x, v = points[i].y - mean.y, r2 = u * u + v * v;
        suu += u * u, suv += u * v, svv += v * v;
        b1 += u * r2 / 2, b2 += v * r2 / 2;
    }
    const double det = suu * svv - suv * suv;
    if (!(std::fabs(det) > 1e-9 * (suu + svv) * (suu + svv))) return false;
    const double uc = (b1 * svv - b2 * suv) / det, vc = (suu * b2 - suv * b1) / det;
    circle.centre = DPOINT{mean.x + uc, mean.y + vc};
    circle.radius = std::sqrt(uc * uc + vc * vc + (suu + svv) / n);
    return std::isfinite(circle.radius);
}

}  // namespace

double FitClosedCircle(const DPOINT* points, int first, int last, FitArc& circle, double limit) {
    const int m = last - first;
    if (m <= 2 || !Close(points[first], points[last])) return 100000.0;
    auto at = [&](double part) { return points[static_cast<int>(first + m * part + 0.5)]; };
    CircleThroughPoints(points[first], at(1.0 / 3), at(2.0 / 3), circle);
    if (m > 5) {
        FitArc second;
        CircleThroughPoints(at(1.0 / 6), at(3.0 / 6), at(5.0 / 6), second);
        circle.centre = (circle.centre + second.centre) * 0.5;
        circle.radius = (circle.radius + second.radius) / 2;
    }
    circle.start = 0;
    circle.end = kTwoPi;
    circle.direction = 1;
    double worst = RadialDeviation(points, first, last, circle);
    // The circle through a few of the points follows their noise (the
    // skeleton of a ring wanders by a pixel): the least-squares circle of
    // them all is taken when it lies closer.
    FitArc fitted = circle;
    if (LeastSquaresCircle(points, first, last, fitted)) {
        const double other = RadialDeviation(points, first, last, fitted);
        if (other < worst) circle = fitted, worst = other;
    }
    // The points near the circle are not enough: three points of a thin
    // closed outline (a sliver, a stroke a pixel wide) lie on a circle far
    // larger than the outline, and the points of a sliver on a line all lie
    // near a huge one. The circle must also keep near the run all round:
    // its distance from the polygon through the points, at 32 places.
    if (!std::isfinite(worst)) return 100000.0;
    if (worst > limit) return worst;
    static const auto around = [] {
        std::array<DPOINT, 32> u;
        for (int a = 0; a < 32; ++a) u[size_t(a)] = DPOINT{std::cos(kTwoPi * a / 32), std::sin(kTwoPi * a / 32)};
        return u;
    }();
    int hint = first;
    for (const DPOINT& u : around)
        worst = std::max(worst, PolygonDistance(points, first, last, circle.centre + u * circle.radius, worst, hint));
    return std::isfinite(worst) ? worst : 100000.0;
}

int TangentArc(DPOINT p0, DPOINT p1, DPOINT t, FitArc& arc) {
    const double at = GetAngleD(DPOINT{}, t), ac = GetAngleD(p0, p1);
    if (std::fabs(Signed(ac - at)) < 0.0001 || p0 == p1) return -1;
    const DPOINT c = IntersectLines(p0, ReduceAngle(at + kPi / 2), p1, ReduceAngle(std::fmod(2 * ac - at + kPi / 2 + 2 * kTwoPi, kTwoPi)));
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return -1;
    arc.centre = c;
    arc.radius = GetDistanceD(c, p0);
    const double a0 = GetAngleD(c, p0), a1 = GetAngleD(c, p1);
    if (AngleDiffD(a0, at + kPi / 2) > 1.0) {
        arc.direction = 1;
        arc.start = a0;
        arc.end = a1;
    } else {
        arc.direction = 0;
        arc.start = a1;
        arc.end = a0;
    }
    return 0;
}

DPOINT ArcThroughPoints(DPOINT a, DPOINT b, DPOINT c, DPOINT d, FitArc& arc) {
    CircleThroughPoints(a, b, c, arc);
    const double ab = GetAngleD(a, b), acA = GetAngleD(a, c);
    double tangent;
    if (AngleDiffD(ReduceAngle(acA + AngleDiffD(acA, ab)), ab) <= 1e-6) {
        arc.direction = 0;
        arc.start = GetAngleD(arc.centre, d);
        arc.end = GetAngleD(arc.centre, a);
        tangent = arc.end + 3 * kPi / 2;
    } else {
        arc.direction = 1;
        arc.start = GetAngleD(arc.centre, a);
        arc.end = GetAngleD(arc.centre, d);
        tangent = arc.start + kPi / 2;
    }
    return DPOINT{std::cos(tangent), std::sin(tangent)};
}

int GrowArc(const DPOINT* points, int first, int last, FitArc& arc, DPOINT& tangent, double tolerance, int& index) {
    const double half = std::sqrt(tolerance) / 2;
    FitArc good = arc;
    int goodIndex = first + 1;
    int mode = 1;
    int reached = first + 1;
    auto setMovingEnd = [](FitArc& a, double angle) { (a.direction ? a.end : a.start) = angle; };
    auto fits = [&](int i) { return std::fabs(GetDistanceD(arc.centre, points[i]) - arc.radius) <= half; };
    auto refitThrough = [&](int i) {
        tangent = ArcThroughPoints(points[first], points[first + (i - first) / 2], points[i], points[i], arc);
        reached = i;
    };
    for (int i = first + 1; i <= last;) {
        if (fits(i)) {
            ++i;
            continue;
        }
        if (i == first + 1) {
            tangent = ArcThroughPoints(points[first], points[i], points[last], points[i], arc);
            good = arc;
            ++i;
            continue;
        }
        if (reached < i) {
            good = arc;
            setMovingEnd(good, GetAngleD(arc.centre, points[i - 1]));
            goodIndex = i - 1;
            bool refitted = false;
            if (mode == 1) {
                // The point moved towards the circle by a little less than half.
                const double dist = GetDistanceD(arc.centre, points[i]);
                const double moved = dist > arc.radius ? dist - (half - 0.001) : dist + (half - 0.001);
                const DPOINT q = GetPolarPointD(arc.centre, GetAngleD(arc.centre, points[i]), moved);
                FitArc next;
                if (TangentArc(points[first], q, tangent, next) == 0) {
                    arc = next;
                    reached = i;
                    refitted = true;
                }
            }
            if (!refitted) refitThrough(i);
        } else if (mode == 2) {
            arc = good;
            index = goodIndex;
            return 0;
        } else {
            mode = 2;
            refitThrough(i);
        }
        // A refitted arc is walked again from the second point on.
        i = first + 2;
    }
    setMovingEnd(arc, GetAngleD(arc.centre, points[last]));
    return 1;
}

// --- entities ----------------------------------------------------------------------------------

void AddLineEntity(DPOINT p, DPOINT q) {
    AddToDatabase(new CEntityLine(WorldX(p.x), WorldY(p.y), WorldX(q.x), WorldY(q.y), g_vs.colour, g_vs.layer, FALSE));
}

void AddArcEntity(const FitArc& arc) {
    const CVSettings& set = *g_vs.settings;
    const DPOINT from = GetPolarPointD(arc.centre, arc.start, arc.radius);
    const DPOINT to = GetPolarPointD(arc.centre, arc.end, arc.radius);
    if (set.maxradie <= 99 && arc.radius * g_vs.s > set.maxradie * 10000.0) {
        if (arc.direction)
            AddLineEntity(from, to);
        else
            AddLineEntity(to, from);
        return;
    }
    const DPOINT mid = GetPolarPointD(arc.centre, arc.start + SweepOf(arc) / 2, arc.radius);
    const DPOINT a = arc.direction ? from : to, b = arc.direction ? to : from;
    AddToDatabase(new CEntityArc(WorldX(a.x), WorldY(a.y), CPoint(WorldX(mid.x), WorldY(mid.y)), WorldX(b.x),
                                 WorldY(b.y), g_vs.colour, g_vs.layer));
}

void AddCircleEntity(double cx, double cy, double r) {
    if (2 * std::fabs(r) > g_vs.rasterHeight || (g_vs.rasterWidth > 0 && 2 * std::fabs(r) > g_vs.rasterWidth)) return;
    COLORREF fill = g_vs.fillColour;
    if (fill == COLORREF(-1))
        if (CLayer* l = g_vs.vdb->GetLayer(g_vs.vdb->m_nCurLayer)) fill = l->GetColor();
    AddToDatabase(new CEntityCircle(cx * g_vs.s, (g_vs.rasterHeight - cy) * g_vs.s, r * g_vs.s,
                                    g_vs.width == 0 ? TRUE : g_vs.filled, g_vs.colour, g_vs.layer, fill));
}

void AddBezierEntity(DPOINT p0, DPOINT p1, DPOINT p2, DPOINT p3) {
    const double h = g_vs.rasterHeight;
    DPOINT p[4] = {p0, p1, p2, p3};
    for (DPOINT& q : p) q.y = h - q.y;
    if (p[1] == DPOINT{} && p[2] == DPOINT{}) {
        AddToDatabase(new CEntityLine(World(p[0].x * g_vs.s), World(p[0].y * g_vs.s), World(p[3].x * g_vs.s),
                                      World(p[3].y * g_vs.s), g_vs.colour, g_vs.layer, FALSE));
        return;
    }
    AddToDatabase(new CEntityBezier(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y, g_vs.s,
                                    g_vs.colour, g_vs.layer));
    if (g_vs.settings->polarcbez == 2) g_vs.vdb->m_bCurveFlag = 1;
}

// --- fitting -----------------------------------------------------------------------------------

void LineRun::Flush() {
    if (m_from >= 0) AddLineEntity(m_points[m_from], m_points[m_to]);
    m_from = -1;
}

bool FitsOneLine(const DPOINT* points, int n, double curveTolerance, double lineTolerance) {
    if (n < 2) return false;
    if (n == 2) return true;
    std::unique_ptr<double[]> u = ChordParameters(points, 0, n - 1);
    if (!u) return false;
    const Tolerances t = AdjustTolerances(points, 0, n - 1, curveTolerance, lineTolerance);
    int index = -1;
    return LineFitError(points, 0, n - 1, u.get(), t.line, index) <= t.line;
}

int FitPiece(const DPOINT* points, int n, double curveTolerance, double lineTolerance) {
    g_vs.depth = 0;
    if (n < 2) return 0;
    DPOINT t1 = StartTangent(points, 0, n - 1);
    const DPOINT t2 = EndTangent(points, 0, n - 1);
    if (g_vs.settings->polarcbez == 2) return FitBeziers(points, 0, n - 1, t1, t2, curveTolerance, lineTolerance);
    return FitLinesAndArcs(points, 0, n - 1, t1, t2, curveTolerance, lineTolerance);
}

int FitLinesAndArcs(const DPOINT* points, int first, int last, DPOINT& t1, DPOINT t2, double cur, double line) {
    // The arcs and lines follow each other along the piece; each step goes on
    // from the point where the last one stopped, one level deeper.
    const int depth0 = g_vs.depth;
    struct Restore {
        int& d;
        int v;
        ~Restore() { d = v; }
    } restore{g_vs.depth, depth0};
    LineRun lines(points);
    auto done = [&](int rc) {
        lines.Flush();
        return rc;
    };
    while (last > first) {
        if (last == first + 1) {
            lines.Add(first, last, line);
            return done(0);
        }
        std::unique_ptr<double[]> u = ChordParameters(points, first, last);
        if (!u) return done(-1);
        int index = -1;
        if (g_vs.depth == 0) {
            const Tolerances t = AdjustTolerances(points, first, last, cur, line);
            if (LineFitError(points, first, last, u.get(), t.line, index) <= t.line) {
                lines.Add(first, last, t.line);
                return done(0);
            }
            // The circle's deviation is a distance; the tolerance is squared.
            FitArc circle;
            const double dev = FitClosedCircle(points, first, last, circle, std::sqrt(t.cur));
            if (dev * dev <= t.cur) {
                lines.Flush();
                AddCircleEntity(circle.centre.x, circle.centre.y, circle.radius);
                return 0;
            }
            cur = t.restCur;
            line = t.restLine;
        } else if (LineFitError(points, first, last, u.get(), line, index) <= line) {
            lines.Add(first, last, line);
            return done(0);
        }
        const DPOINT e = Close(points[first], points[last]) ? points[first + (last - first) / 2] : points[last];
        FitArc arc;
        int next;
        if (TangentArc(points[first], e, t1, arc) != 0) {
            // The chord runs along the tangent: a line up to the first point
            // off the chord (at least to the next point), then on from there.
            // A closed piece has no chord to be off (index -1): its line goes
            // to the next point, so a small closed outline that is no circle
            // (a sliver of a thin stroke) keeps its ink.
            next = std::max(index, first + 1);
            lines.Add(first, next, line);
        } else {
            DPOINT tangent = t1;
            int stop = last;
            const int g = GrowArc(points, first, last, arc, tangent, cur, stop);
            if (g == 0) stop = std::clamp(stop, first + 1, last);
            const DPOINT z = g == 1 ? points[last] : points[stop];
            // The arc is finished through the first point, the middle point
            // of the run and the point where it ends (the grown circle need
            // not pass the end exactly, and recomputing its centre from the
            // radius fails near half a turn). With the three in line the
            // grown centre is moved onto the chord's perpendicular bisector.
            // Of the two arcs between the ends the one that passes the middle
            // point is taken.
            const int j = g == 1 ? last : stop;
            const DPOINT mp = points[first + (j - first) / 2];
            const DPOINT p0 = points[first];
            const double cross = (mp.x - p0.x) * (z.y - p0.y) - (mp.y - p0.y) * (z.x - p0.x);
            if (std::fabs(cross) > 0.01 * GetDistanceD(p0, z)) {  // the middle point 0.01 pixel off the chord
                FitArc through;
                CircleThroughPoints(p0, mp, z, through);
                arc.centre = through.centre;
            } else {
                const double a = GetAngleD(p0, z);
                const DPOINT m = GetPolarPointD(p0, a, GetDistanceD(p0, z) / 2);
                const DPOINT normal{std::cos(a + kPi / 2), std::sin(a + kPi / 2)};
                arc.centre = m + normal * Dot(arc.centre - m, normal);
            }
            arc.radius = GetDistanceD(arc.centre, points[first]);
            arc.start = GetAngleD(arc.centre, points[first]);
            arc.end = GetAngleD(arc.centre, z);
            if (arc.direction == 0) std::swap(arc.start, arc.end);
            auto ccw = [](double from, double to) { return std::fmod(to - from + 2 * kTwoPi, kTwoPi); };
            if (ccw(arc.start, GetAngleD(arc.centre, mp)) > ccw(arc.start, arc.end)) {
                std::swap(arc.start, arc.end);
                arc.direction = 1 - arc.direction;
            }
            // An arc that bulges from its chord by no more than the line
            // tolerance is the line between its ends: a straight stroke whose
            // points wander within the tolerance stays straight.
            const double halfChord = GetDistanceD(p0, z) / 2;
            const double sagitta = ccw(arc.start, arc.end) > kPi || arc.radius <= halfChord
                                           ? arc.radius
                                           : arc.radius - std::sqrt(arc.radius * arc.radius - halfChord * halfChord);
            // An arc grown through the points around a sharp corner that the
            // corner search did not find (a shoulder or a notch narrower
            // than its window) passes them but bulges out of the corner. An
            // arc farther than the curve tolerance from the polygon of its
            // points is no arc there: a line goes to the next point, and the
            // fitting goes on from that one. So does an arc that closes on
            // itself.
            // An arc whose ends lie within a pixel of each other (a small
            // closed piece that is no circle) is neither a line nor an arc:
            // both would have no length.
            const bool closedArc = halfChord < 0.5;
            const bool flat = sagitta * sagitta <= line && !closedArc;
            if (!flat && (closedArc || ArcStrays(points, first, j, arc, std::sqrt(cur)))) {
                lines.Add(first, first + 1, line);
                next = first + 1;
            } else {
                if (flat) {
                    lines.Add(first, j, line);
                } else {
                    lines.Flush();
                    AddArcEntity(arc);
                }
                if (g == 1) return done(0);
                next = stop;
            }
        }
        if (next >= last) return done(0);
        t1 = Normalize(points[next + 1] - points[next]);
        first = next;
        ++g_vs.depth;
    }
    return done(0);
}

int FitBeziers(const DPOINT* points, int first, int last, DPOINT t1, DPOINT t2, double cur, double line) {
    if (last <= first) return 0;
    if (last == first + 1) {
        if (g_vs.depth == 0) {
            AddLineEntity(points[first], points[last]);
        } else {
            const double d = GetDistanceD(points[first], points[last]) / 3;
            AddBezierEntity(points[first], points[first] + t1 * d, points[last] + t2 * d, points[last]);
        }
        return 0;
    }
    const double entry = cur;
    int split = -1;
    if (!(g_vs.depth == 0 && points[first] == points[last])) {
        std::unique_ptr<double[]> u = ChordParameters(points, first, last);
        if (!u) return -1;
        if (g_vs.depth == 0) {
            const Tolerances t = AdjustTolerances(points, first, last, cur, line);
            int index = -1;
            if (LineFitError(points, first, last, u.get(), t.line, index) < t.line) {
                AddLineEntity(points[first], points[last]);
                return 0;
            }
            cur = t.restCur;
            line = t.restLine;
        }
        BEZIER4 b = BezierControls(points, first, last, u.get(), t1, t2);
        double error = BezierMaxError(points, first, last, b, u.get(), split);
        if (error < cur) {
            AddBezierEntity(b.p[0], b.p[1], b.p[2], b.p[3]);
            return 0;
        }
        if (error < 100 * entry) {
            for (int pass = 0; pass < 6; ++pass) {
                std::unique_ptr<double[]> v = RefineParameters(points, first, last, u.get(), b);
                if (!v) return -1;
                u = std::move(v);
                b = BezierControls(points, first, last, u.get(), t1, t2);
                int at = -1;
                error = BezierMaxError(points, first, last, b, u.get(), at);
                if (error < cur) {
                    AddBezierEntity(b.p[0], b.p[1], b.p[2], b.p[3]);
                    return 0;
                }
            }
        }
    } else {
        // A closed piece is split at its middle before it is fitted.
        split = first + (last - first) / 2;
    }
    split = std::clamp(split, first + 1, last - 1);
    ++g_vs.depth;
    const DPOINT tc = SplitTangent(points, split);
    int result = FitBeziers(points, first, split, t1, tc, cur, line);
    if (result == 0) result = FitBeziers(points, split, last, -tc, t2, cur, line);
    --g_vs.depth;
    return result;
}
