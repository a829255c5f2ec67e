// World units and the geometry helpers used by entities, tools, the raster pen
// and the export filters.
//
// World unit: 1/10000 mm, 254000 per inch. Angles are radians; a direction lies
// in [0, 2pi), 0 along +x, growing towards +y. Computed points are rounded by
// adding 0.5 and truncating towards zero (so -3.7 gives -3, 2.5 gives 3).
#pragma once

#include <type_traits>

#include "afxstr.h"
#include "atltypes.h"

constexpr int WORLD_UNITS_PER_INCH = 254000;

// Truncation of a double to a 32-bit integer towards zero. Values beyond the
// 32-bit range saturate and NaN gives 0, so that no conversion is undefined.
int MvTrunc(double v);
// The program's rounding: MvTrunc(v + 0.5).
inline int MvRound(double v) { return MvTrunc(v + 0.5); }

// --- world units and raster pixels -----------------------------------------

// World units per pixel at a resolution; 0 for a resolution of 0 or less.
double UnitsPerPixel(int dpi);
// World point to the pixel of a raster at world position pos; pixel (0, 0) has
// its corner at pos. With clamp the result is limited to 0 .. size (the size
// itself, not size - 1).
CPoint WorldToPixel(CPoint world, CPoint pos, int dpi);
CPoint WorldToPixel(CPoint world, CPoint pos, int dpi, CSize clampTo);
CPoint PixelToWorld(CPoint pixel, CPoint pos, int dpi);
// A length in 1/10 mm as pixels: value * dpi / 254.
int TenthMmToPixels(int tenthMm, int dpi);

// --- helpers ---------------------------------------------------------------

double GetDistance(CPoint p1, CPoint p2);
// Direction from p1 to p2 in [0, 2pi); 0 for equal points.
double GetAngle(CPoint p1, CPoint p2);
// Unsigned smallest difference; values above 2pi are reduced first.
double GetAngleDiff(double a, double b);
// 0 same direction, 2 when b is reached from a by growing angles, 1 otherwise.
int GetAngleDirection(double a, double b);
CPoint GetPolarPoint(CPoint centre, double angle, double r);
CPoint RotatePoint(CPoint point, CPoint centre, double angle);
// p2 + (p1 - p2) * t, each product truncated.
CPoint InterpolatePoint(CPoint p1, CPoint p2, double t);
// Exact match for tol -1; otherwise inside the half-open square of half-width
// tol around q (tol 0 never matches).
BOOL PointNearPoint(CPoint p, CPoint q, int tol);
CPoint ProjectPointOnLine(CPoint p, CPoint a, CPoint b);
// Intersection of the infinite lines p1-p2 and p3-p4; p2 for (nearly) parallel lines.
CPoint IntersectLines(CPoint p1, CPoint p2, CPoint p3, CPoint p4);
// -1 for a miss, else the closeness |cross product| (smaller is closer).
int PointNearSegment(CPoint p, CPoint a, CPoint b, int tol);
// The same for long segments; the closeness is shifted right by 10.
int PointNearSegmentLarge(CPoint p, CPoint a, CPoint b, int tol);
BOOL PointInPolygon(const CPoint* pts, int count, int x, int y);
double GetPolygonArea(const CPoint* pts, int count);
double GetPolylineLength(const CPoint* pts, int count, BOOL closed);
// Inclusive bounds; (2147483647, 2147483647, -2147483647, -2147483647) for no points.
CRect GetPointsBoundingRect(const CPoint* pts, int count);
double IntPower(double x, int n);
// "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}" of a new GUID.
CString CreateGuidString();

// The array forms take any point array with GetSize() and GetData() (CArray).
template <typename A, typename = decltype(std::declval<const A&>().GetData())>
BOOL PointInPolygon(const A& pts, int x, int y) {
    return PointInPolygon(pts.GetData(), static_cast<int>(pts.GetSize()), x, y);
}
template <typename A, typename = decltype(std::declval<const A&>().GetData())>
double GetPolygonArea(const A& pts) {
    return GetPolygonArea(pts.GetData(), static_cast<int>(pts.GetSize()));
}
template <typename A, typename = decltype(std::declval<const A&>().GetData())>
double GetPolylineLength(const A& pts, BOOL closed) {
    return GetPolylineLength(pts.GetData(), static_cast<int>(pts.GetSize()), closed);
}
template <typename A, typename = decltype(std::declval<const A&>().GetData())>
CRect GetPointsBoundingRect(const A& pts) {
    return GetPointsBoundingRect(pts.GetData(), static_cast<int>(pts.GetSize()));
}
