// Geometry of three-point arcs and cubic Beziers shared by the curve kinds,
// the export filters and the vectoriser: double points and their vector
// operations, and the primitives of least-squares Bezier fitting.
#pragma once

#include <memory>

#include "afx.h"
#include "wintypes.h"

class CTGraph;

// The circle through a, b and c: returns 2 when the angles (seen from the
// centre) grow from a over b to c, else 1; b becomes the middle point of the
// arc from a to c on b's side and centre the circle's centre. Nearly
// collinear points get b turned by 0.001 rad about a first.
int ArcSweepPoints(CPoint a, CPoint& b, CPoint c, CPoint& centre);

// Chords to draw a Bezier with at the given world units per pixel: 5 .. 21.
int BezierSegmentCount(CPoint p0, CPoint p1, CPoint p2, CPoint p3, int scale);

// The point of step i of n by integer de Casteljau (each product divided
// separately with truncation).
CPoint BezierStepPoint(const CPoint p[4], int i, int n);

// TRUE when both inner control points are (0, 0): such a curve is the
// straight line p0 - p3.
inline BOOL IsStraightBezier(CPoint p1, CPoint p2) { return p1 == CPoint(0, 0) && p2 == CPoint(0, 0); }

// Strokes the curve as chords; a straight curve as one line.
BOOL DrawBezierPolyline(CTGraph* pGraph, CPoint p0, CPoint p1, CPoint p2, CPoint p3, int scale);

// The four points lie on the curve in this order; on return q1 and q2 hold the
// inner control points of the least-squares cubic with the end tangents
// q0 -> q1 and q3 -> q2 (chord-length parameters, six refinements), truncated.
void FitBezier4(CPoint q0, CPoint& q1, CPoint& q2, CPoint q3);

// The cubic that follows the arc from start about centre by sweep radians
// (counter-clockwise for a positive sweep; the radius is |centre end|): 15
// points along the arc fitted as FitBezier4 fits its four. p1 and p2 get the
// inner control points, truncated.
void ArcToBezier(CPoint start, CPoint end, CPoint centre, double sweep, CPoint& p1, CPoint& p2);

// --- double points ---------------------------------------------------------------

struct DPOINT {
    double x = 0, y = 0;
};
inline DPOINT operator+(DPOINT a, DPOINT b) { return {a.x + b.x, a.y + b.y}; }
inline DPOINT operator-(DPOINT a, DPOINT b) { return {a.x - b.x, a.y - b.y}; }
inline DPOINT operator-(DPOINT a) { return {-a.x, -a.y}; }
inline DPOINT operator*(DPOINT a, double f) { return {a.x * f, a.y * f}; }
inline double Dot(DPOINT a, DPOINT b) { return a.x * b.x + a.y * b.y; }
inline double SquaredLength(DPOINT a) { return Dot(a, a); }
inline bool operator==(DPOINT a, DPOINT b) { return a.x == b.x && a.y == b.y; }
// The vector with the length; a zero vector stays as it is.
DPOINT ScaleToLength(DPOINT v, double length);
// The unit vector; a zero vector stays as it is.
DPOINT Normalize(DPOINT v);

// Direction from a to b in 0 .. 2 pi: exact 0, pi / 2, pi, 3 pi / 2 on the
// axes; 0 for equal points.
double GetAngleD(DPOINT a, DPOINT b);
double GetDistanceD(DPOINT a, DPOINT b);
// origin + distance * (cos angle, sin angle), not rounded.
DPOINT GetPolarPointD(DPOINT origin, double angle, double distance);
// Angle less 2 pi while it exceeds 2 pi.
double ReduceAngle(double a);
// The smaller difference of two angles (each reduced first), 0 .. pi.
double AngleDiffD(double a, double b);
// Each coordinate + 0.5 and truncated (clamped to the int range).
CPoint RoundPoint(DPOINT p);
DPOINT PointToDouble(CPoint p);

// --- least-squares Bezier fitting over points[first .. last] ---------------------

// The cumulative chord lengths of the run divided by their total (returned in
// total when given): u[0] = 0 up to u[last - first] = 1; coincident points
// share one parameter. A run whose points all coincide is one point: all u 0.
// Null when the array cannot be allocated.
std::unique_ptr<double[]> ChordParameters(const DPOINT* points, int first, int last, double* total = nullptr);
// Unit tangents: at the start towards the next point that differs from the
// first, at the end back towards the last but one that differs from the last
// (zero when all points of the run are one), at an inner index pointing back
// (towards first).
DPOINT StartTangent(const DPOINT* points, int first, int last);
DPOINT EndTangent(const DPOINT* points, int first, int last);
DPOINT SplitTangent(const DPOINT* points, int index);

struct BEZIER4 {
    DPOINT p[4];
};
// The point of the cubic at t (repeated linear interpolation).
DPOINT BezierPointAt(const BEZIER4& b, double t);
// The cubic through points[first] and points[last] with the end tangents t1
// and t2 whose inner control points fit the run at the parameters u best.
// Where the least squares give no usable lengths (negative, too long, or no
// solution) both inner points lie a third of the chord along the tangents.
BEZIER4 BezierControls(const DPOINT* points, int first, int last, const double* u, DPOINT t1, DPOINT t2);
// The largest squared distance of an inner point to the curve at its
// parameter; split gets its index (the later one of equal errors; first when
// the run has no inner point, with 0).
double BezierMaxError(const DPOINT* points, int first, int last, const BEZIER4& bezier, const double* u, int& split);
// One Newton step towards the parameter of the curve point nearest to point;
// u itself when the step has no finite result.
double RefineParameter(const BEZIER4& bezier, DPOINT point, double u);
// New parameters: 0 and 1 at the ends, one Newton step for each inner point.
// Null when the array cannot be allocated.
std::unique_ptr<double[]> RefineParameters(const DPOINT* points, int first, int last, const double* u,
                                           const BEZIER4& bezier);
