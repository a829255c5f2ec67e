/*
 * Converts between world units and pixels and does plane geometry on integer points. Calculations
 * run in doubles or wider integers, and computed points return to 32 bits through MvTrunc or
 * Clamp32, which saturate instead of wrapping. Projection, rotation and intersection are built
 * from GetAngle, GetDistance and GetPolarPoint, so each intermediate point is already rounded to
 * whole units when the next step reads it. The two segment tests share one exact integer routine
 * and differ only in how they scale its result. The geometry functions keep no state between
 * calls.
 */
#include "raster/geometry.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

#include "platform/gdi/region.h"
#include "winapi.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

// Subtracts 2pi while the angle is above 2pi. Far-out values are reduced with
// fmod first, so that the loop always ends.
double ReduceAbove2Pi(double a) {
    if (a > 1e6) a = std::fmod(a, kTwoPi);
    while (a > kTwoPi) a -= kTwoPi;
    return a;
}

int Clamp32(int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Shared part of the two segment tests, exact in 128 bits: the closeness c, or
// -1 for a miss.
__int128 SegmentCloseness(CPoint p, CPoint a, CPoint b, int tol) {
    // The limits are 64-bit so that adding tol at the edge of the int range cannot wrap.
    int64_t left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    int64_t top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    left -= tol;
    top -= tol;
    right += tol;
    bottom += tol;
    // The cross product below measures distance to the infinite line; this widened, half-open box
    // confines a hit to the neighbourhood of the segment itself.
    if (!(left <= p.x && p.x < right && top <= p.y && p.y < bottom)) return -1;
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    // The cross product equals segment length times distance, so values for segments of different
    // lengths do not compare directly. For a (0,0), b (100,0), p (50,1) and tol 2 it is 100, below
    // the limit 100 * 3, so 100 is returned.
    __int128 c = __int128(int64_t(p.x) - a.x) * dy - __int128(int64_t(p.y) - a.y) * dx;
    if (c < 0) c = -c;
    const __int128 len = std::max(std::llabs(dx), std::llabs(dy));
    // A zero-length segment has len 0, and since the comparison is strict it is a miss even when p
    // lies on it.
    if (c < len * (__int128(tol) + 1)) return c;
    return -1;
}

}  // namespace

int MvTrunc(double v) {
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

double UnitsPerPixel(int dpi) { return dpi > 0 ? double(WORLD_UNITS_PER_INCH) / dpi : 0.0; }

CPoint WorldToPixel(CPoint world, CPoint pos, int dpi) {
    const double u = UnitsPerPixel(dpi);
    if (u <= 0) return CPoint(0, 0);
    // The 0.5 moves the change of pixel halfway between two pixel corners. At 300 dpi a pixel is
    // 846.67 units, so an offset of 423 gives pixel 0 and 424 gives pixel 1.
    return CPoint(MvTrunc((double(world.x) - pos.x) / u + 0.5), MvTrunc((double(world.y) - pos.y) / u + 0.5));
}

CPoint WorldToPixel(CPoint world, CPoint pos, int dpi, CSize clampTo) {
    CPoint p = WorldToPixel(world, pos, dpi);
    if (p.x < 0) p.x = 0;
    if (p.y < 0) p.y = 0;
    if (p.x > clampTo.cx) p.x = clampTo.cx;
    if (p.y > clampTo.cy) p.y = clampTo.cy;
    return p;
}

CPoint PixelToWorld(CPoint pixel, CPoint pos, int dpi) {
    const double u = UnitsPerPixel(dpi);
    // With a dpi of 0 or less u is 0, and the result is pos itself. At 300 dpi pixel 3 lies 2540
    // units from pos, and WorldToPixel turns that back into 3.
    return CPoint(Clamp32(int64_t(pos.x) + MvTrunc(pixel.x * u + 0.5)),
                  Clamp32(int64_t(pos.y) + MvTrunc(pixel.y * u + 0.5)));
}

int TenthMmToPixels(int tenthMm, int dpi) { return Clamp32(int64_t(tenthMm) * dpi / 254); }

double GetDistance(CPoint p1, CPoint p2) {
    const double dx = double(p1.x) - double(p2.x), dy = double(p1.y) - double(p2.y);
    return std::sqrt(dx * dx + dy * dy);
}

double GetAngle(CPoint p1, CPoint p2) {
    if (p1.x == p2.x && p1.y == p2.y) return 0.0;
    double a = std::atan2(double(p2.y) - double(p1.y), double(p2.x) - double(p1.x));
    if (a < 0) a += kTwoPi;
    // atan2 of a tiny negative y gives -0 or a value whose sum rounds to 2pi.
    if (a >= kTwoPi) a = 0.0;
    return a;
}

double GetAngleDiff(double a, double b) {
    a = ReduceAbove2Pi(a);
    b = ReduceAbove2Pi(b);
    const double d = std::fabs(b - a);
    return d > kPi ? kTwoPi - d : d;
}

int GetAngleDirection(double a, double b) {
    const double d = GetAngleDiff(a, b);
    if (std::fabs(d) < 1e-7) return 0;
    return d > GetAngleDiff(b, a + d) ? 2 : 1;
}

CPoint GetPolarPoint(CPoint centre, double angle, double r) {
    // A negative r walks the opposite way; IntersectLines relies on this when its cosine is
    // negative.
    return CPoint(MvTrunc(std::cos(angle) * r + centre.x + 0.5), MvTrunc(std::sin(angle) * r + centre.y + 0.5));
}

CPoint RotatePoint(CPoint point, CPoint centre, double angle) {
    return GetPolarPoint(centre, GetAngle(centre, point) + angle, GetDistance(centre, point));
}

CPoint InterpolatePoint(CPoint p1, CPoint p2, double t) {
    const int64_t dx = int64_t(p1.x) - p2.x, dy = int64_t(p1.y) - p2.y;
    // t runs from p2 to p1: 0 gives p2 and 1 gives p1. With p1.x 0, p2.x 7 and t 0.5 the product
    // -3.5 is cut to -3, giving 4.
    return CPoint(Clamp32(p2.x + int64_t(MvTrunc(double(dx) * t))), Clamp32(p2.y + int64_t(MvTrunc(double(dy) * t))));
}

BOOL PointNearPoint(CPoint p, CPoint q, int tol) {
    if (tol == -1) return p.x == q.x && p.y == q.y;
    const int64_t t = tol;
    return int64_t(q.x) - t <= p.x && p.x < int64_t(q.x) + t && int64_t(q.y) - t <= p.y && p.y < int64_t(q.y) + t;
}

CPoint ProjectPointOnLine(CPoint p, CPoint a, CPoint b) {
    const double d = GetAngle(a, b);
    const double e = GetAngle(a, p);
    const double delta = GetAngleDiff(d, e);
    const double h = GetDistance(a, p);
    // Here p lies on the line ahead of a, and in the next case behind it. Both are settled first,
    // because the direction from p to the line means nothing at distance 0.
    if (delta < 5e-5) return GetPolarPoint(a, d, h);
    if (std::fabs(delta - kPi) < 5e-4) return GetPolarPoint(a, d + kPi, h);
    const double f = ReduceAbove2Pi(delta + d);
    // delta has no sign, so the side of p is found by adding it to d: if that misses e, p lies on
    // the other side. For a (0,0), b (10,0), p (3,4) it matches e, and the step of length 4
    // towards 3pi/2 lands on (3,0).
    if (GetAngleDiff(f, e) > 1e-6) return GetPolarPoint(p, d + kPi / 2, std::sin(delta) * h);
    return GetPolarPoint(p, d + 3 * kPi / 2, std::sin(delta) * h);
}

CPoint IntersectLines(CPoint p1, CPoint p2, CPoint p3, CPoint p4) {
    const double a1 = GetAngle(p1, p2), a2 = GetAngle(p3, p4);
    const double c = GetAngleDiff(a1, a2);
    if (!(0.001 < c && c < kPi - 0.001)) return p2;
    // f is the foot of the perpendicular from p3 on the first line. The distance from p3 to f,
    // divided by the cosine of the angle between that perpendicular and the second line, is the
    // way along the second line to the crossing.
    const CPoint f = GetPolarPoint(p1, a1, GetDistance(p1, p3) * std::cos(GetAngle(p1, p3) - a1));
    if (f.x == p3.x && f.y == p3.y) return f;
    const double l = GetAngle(p3, f);
    const double m = GetAngleDiff(l, a2);
    // When the second line runs along the perpendicular, f is already the crossing and is returned
    // below.
    if (0.001 < m && m < kPi - 0.001) return GetPolarPoint(p3, a2, GetDistance(p3, f) / std::cos(a2 - l));
    return f;
}

int PointNearSegment(CPoint p, CPoint a, CPoint b, int tol) {
    const __int128 c = SegmentCloseness(p, a, b, tol);
    if (c < 0) return -1;
    return c > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(c);
}

int PointNearSegmentLarge(CPoint p, CPoint a, CPoint b, int tol) {
    const __int128 c = SegmentCloseness(p, a, b, tol);
    if (c < 0) return -1;
    // A segment 254000 long at distance 10000 gives 2540000000, which PointNearSegment would
    // saturate; shifted it is 2480468. A hit below 1024 becomes 0, which is still a hit.
    const __int128 s = c >> 10;
    return s > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(s);
}

BOOL PointInPolygon(const CPoint* pts, int count, int x, int y) {
    if (!pts || count <= 0) return FALSE;
    std::vector<POINT> copy(pts, pts + count);
    int m = copy[0].x;
    for (const POINT& q : copy) m = std::max(m, static_cast<int>(std::max(q.x, q.y)));
    if (m > 32000) {
        // k is chosen so that the largest coordinate drops below 32000, and the test point is
        // divided by the same k to stay in scale. A maximum of 50000 gives k 2 and becomes 25000.
        const int k = m / 32000 + 1;
        for (POINT& q : copy) {
            q.x /= k;
            q.y /= k;
        }
        x /= k;
        y /= k;
    }
    return morvalen::gdi::PointInPolygonRow(copy.data(), count, WINDING, x, y) ? TRUE : FALSE;
}

double GetPolygonArea(const CPoint* pts, int count) {
    if (!pts || count < 2) return 0.0;
    double s = 0;
    for (int i = 0; i < count; ++i) {
        const CPoint& p = pts[i];
        const CPoint& q = pts[(i + 1) % count];
        // Shoelace sum; the modulo above closes the polygon, so the first point need not be
        // repeated. The sign only tells the orientation and is dropped at the end.
        s += double(p.x) * double(q.y) - double(q.x) * double(p.y);
    }
    return std::fabs(s) / 2;
}

double GetPolylineLength(const CPoint* pts, int count, BOOL closed) {
    if (!pts || count <= 0) return 0.0;
    double len = 0;
    for (int i = 1; i < count; ++i) len += GetDistance(pts[i - 1], pts[i]);
    if (closed) len += GetDistance(pts[count - 1], pts[0]);
    return len;
}

CRect GetPointsBoundingRect(const CPoint* pts, int count) {
    // The inverted start values make the first point replace all four sides.
    CRect r(2147483647, 2147483647, -2147483647, -2147483647);
    for (int i = 0; pts && i < count; ++i) {
        r.left = std::min(r.left, pts[i].x);
        r.top = std::min(r.top, pts[i].y);
        r.right = std::max(r.right, pts[i].x);
        r.bottom = std::max(r.bottom, pts[i].y);
    }
    return r;
}

double IntPower(double x, int n) {
    // Negating in unsigned arithmetic keeps the smallest int defined; its magnitude does not fit
    // an int.
    uint32_t e = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    double result = 1.0, base = x;
    while (e) {
        // Squaring method: base holds x to the powers 1, 2, 4 and so on, and the set bits of e
        // choose the factors. For n 5, binary 101, the result is x times x^4.
        if (e & 1) result *= base;
        base *= base;
        e >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}

CString CreateGuidString() {
    GUID g{};
    if (CoCreateGuid(&g) != S_OK) g = GUID{};
    if (g == GUID{}) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        CString s;
        s.Format("%d", std::rand());
        return s;
    }
    CString s;
    s.Format("{%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(g.Data1), g.Data2,
             g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return s;
}
