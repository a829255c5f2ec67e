// Geometry of three-point arcs and cubic Beziers shared by the curve kinds.
#pragma once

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

// The four points lie on the curve, q1 at the parameter 1/3 and q2 at 2/3;
// on return q1 and q2 hold the inner control points (truncated).
void FitBezier4(CPoint q0, CPoint& q1, CPoint& q2, CPoint q3);
