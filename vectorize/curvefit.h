// Curve fitting and entity creation: every piece of a path between two
// corners (an array of points in pixels, y up) becomes lines, circles and
// circular arcs grown point by point (polarcbez 0 and 1) or recursive
// least-squares cubic Beziers (polarcbez 2), added to the vector database in
// world units with the y axis turned over: world x = x * s, y = (H - y) * s.
//
// The fitting reads the state that vector creation sets up (VectorState) and
// is not reentrant; it runs on the user-interface thread.
#pragma once

#include "vector/curvemath.h"
#include "wintypes.h"

class CQZVdb;
class CVSettings;

// The vector creation state of one run (set by CreateVectors).
struct VectorState {
    const CVSettings* settings = nullptr;
    CQZVdb* vdb = nullptr;
    int rasterHeight = 0;  // H, pixels
    int rasterWidth = 0;   // pixels; 0: circles are limited by the height only
    double s = 0;          // world units per pixel, 254000.0 / dpi
    int count = 0;         // entities created
    short layer = 0;
    COLORREF colour = COLORREF(-1);
    int width = 0;      // Wd, the width the fitting adapts to, 1/100 mm; 0 for outlines
    int lineWidth = 0;  // the line width of the entities, 1/10 mm (EntityLineWidth)
    int filled = 0;  // closed outlines are filled
    COLORREF fillColour = COLORREF(-1);  // -1: the current layer's colour
    int depth = 0;                       // recursion depth of the fitting
};
VectorState& GetVectorState();

// The line width the entities of a run carry, in the entities' unit (1/10 mm):
// the width in 1/100 mm to the nearest tenth of a millimetre.
inline int EntityLineWidth(int width) { return width > 0 ? (width + 5) / 10 : 0; }

// f(k) = (k^2 / 300 + k / 15 + 0.5) / 300 * dpi pixels.
double FitTolerance(int k, int dpi);

// An arc: centre, radius, start and end angle (the arc runs counter-clockwise
// from start to end) and the direction from the first point: 1 counter-
// clockwise (the first point is at start), 0 clockwise (the first point is at
// end).
struct FitArc {
    DPOINT centre;
    double radius = 0;
    double start = 0, end = 0;
    int direction = 1;
};

// Fits points[0 .. n - 1]: 0, or -1 when an array cannot be allocated.
// Tolerances are squared pixels.
int FitPiece(const DPOINT* points, int n, double curveTolerance, double lineTolerance);

// True when points[0 .. n - 1] pass the line test FitPiece starts with (the
// tolerances adjusted for the piece as there): they would become one line.
bool FitsOneLine(const DPOINT* points, int n, double curveTolerance, double lineTolerance);

int FitLinesAndArcs(const DPOINT* points, int first, int last, DPOINT& t1, DPOINT t2, double curveTolerance,
                    double lineTolerance);
int FitBeziers(const DPOINT* points, int first, int last, DPOINT t1, DPOINT t2, double curveTolerance,
               double lineTolerance);
// The largest squared distance of an inner point to its place on the chord at
// parameter u; index gets i - 1 of the first point beyond tolerance, -1 when
// none is. 10000 for a chord of length 0.
double LineFitError(const DPOINT* points, int first, int last, const double* u, double tolerance, int& index);
// For a closed run (ends within 0.1 pixel) of more than 3 points: the circle
// through points at thirds (averaged with the one through sixths when the run
// is longer than 6) and its deviation, the largest radial distance of an
// inner point from it or, when larger, the circle's largest distance from the
// polygon through the points; 100000 otherwise. A radial distance above limit
// is returned as it is.
double FitClosedCircle(const DPOINT* points, int first, int last, FitArc& circle, double limit = 1e300);
void CircleThroughPoints(DPOINT a, DPOINT b, DPOINT c, FitArc& circle);
// The arc from p0 to p1 that leaves p0 along the tangent; -1 when the chord
// runs along the tangent.
int TangentArc(DPOINT p0, DPOINT p1, DPOINT tangent, FitArc& arc);
// The arc through a, b and c from a to d; returns its unit tangent at a.
DPOINT ArcThroughPoints(DPOINT a, DPOINT b, DPOINT c, DPOINT d, FitArc& arc);
// Grows the arc from points[first] as far as the points fit it within half the
// square root of tolerance: 1 when all up to last fit, else 0 with index the
// last point of the arc.
int GrowArc(const DPOINT* points, int first, int last, FitArc& arc, DPOINT& tangent, double tolerance, int& index);

// The entity makers (pixel coordinates); each adds one entity and counts it.
void AddLineEntity(DPOINT p, DPOINT q);
void AddArcEntity(const FitArc& arc);
void AddCircleEntity(double cx, double cy, double r);
void AddBezierEntity(DPOINT p0, DPOINT p1, DPOINT p2, DPOINT p3);
