// The HP-GL/1 writer.
#include "cadexchange/vecexporthpgl.h"

#include "cadexchange/exportshapes.h"
#include "raster/geometry.h"

#include <utility>

namespace {
constexpr double kHalfPi = 1.57079632679489661923;
}

BOOL CVecExportHPGL_1::Open(const CString& path, const CString& target) { return OpenFile(path, target); }

// The bottom edge must be known before the first shape, since y is flipped against it: with bottom
// 10000, y 2500 is written as 30.00.
BOOL CVecExportHPGL_1::WriteHeader(int, int, int, int bottom) {
    m_nBottom = bottom;
    return Put("IN;\r\nPA;\r\nSP1;\r\n");
}

BOOL CVecExportHPGL_1::Close() {
    // The result can be ignored: after a failed Put, CloseFile returns FALSE too.
    Put("PU0,0;SP0;\r\n");
    return CloseFile();
}

// Nothing is written yet; the pen-up move waits until the first segment brings its start point.
BOOL CVecExportHPGL_1::BeginPolyline(BOOL, BOOL, const int*, COLORREF, int) {
    m_bInPath = m_bMovePending = TRUE;
    return !Failed();
}

BOOL CVecExportHPGL_1::EndPolyline() {
    m_bInPath = m_bMovePending = FALSE;
    return !Failed();
}

// Only the first segment of a path moves with the pen up. The start points of later segments are
// not written, so each must begin where the one before it ended.
BOOL CVecExportHPGL_1::PenUpIfPending(int x, int y) {
    if (!m_bMovePending) return !Failed();
    m_bMovePending = FALSE;
    return PutLine("PU%.2lf,%.2lf;", x / kScale, (static_cast<double>(m_nBottom) - y) / kScale);
}

BOOL CVecExportHPGL_1::PenDown(double x, double y) { return PutLine("PD%.2lf,%.2lf;", x, y); }

// The pen must already be at p[0]. The loop gives 19 points, t = 0.05 to 0.95, and the end point
// is written from p[3] itself, free of rounding.
void CVecExportHPGL_1::WriteBezier(const POINT* p) {
    double px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        px[i] = p[i].x / kScale;
        py[i] = (static_cast<double>(m_nBottom) - p[i].y) / kScale;
    }
    for (int i = 1; i < 20; ++i) {
        const double t = i / 20.0;
        double x[4], y[4];
        for (int k = 0; k < 4; ++k) x[k] = px[k], y[k] = py[k];
        // De Casteljau's scheme: each level blends neighbouring points, 4 to 3 to 2 to 1, leaving
        // the curve point in x[0], y[0]. Ascending k reads x[k + 1] before it is overwritten.
        for (int level = 3; level > 0; --level)
            for (int k = 0; k < level; ++k) {
                x[k] += (x[k + 1] - x[k]) * t;
                y[k] += (y[k + 1] - y[k]) * t;
            }
        PenDown(x[0], y[0]);
    }
    PenDown(px[3], py[3]);
}

// Outside a path the line opens and ends one of its own, which gives it a pen-up move.
BOOL CVecExportHPGL_1::Line(int x1, int y1, int x2, int y2, COLORREF, int) {
    const bool single = !m_bInPath;
    if (single) BeginPolyline(FALSE, FALSE, nullptr, 0, 0);
    PenUpIfPending(x1, y1);
    PenDown(x2 / kScale, (static_cast<double>(m_nBottom) - y2) / kScale);
    if (single) EndPolyline();
    return !Failed();
}

BOOL CVecExportHPGL_1::Bezier(const POINT* p, COLORREF, int) {
    const bool single = !m_bInPath;
    if (single) BeginPolyline(FALSE, FALSE, nullptr, 0, 0);
    PenUpIfPending(p[0].x, p[0].y);
    WriteBezier(p);
    if (single) EndPolyline();
    return !Failed();
}

BOOL CVecExportHPGL_1::Arc(int sx, int sy, int ex, int ey, int cx, int cy, int direction, COLORREF, int) {
    const bool single = !m_bInPath;
    if (single) BeginPolyline(FALSE, FALSE, nullptr, 0, 0);
    PenUpIfPending(sx, sy);
    for (const BezierPiece& b : SplitArcToBeziers(CPoint(sx, sy), CPoint(ex, ey), CPoint(cx, cy), direction == 2)) {
        const POINT p[4] = {b[0], b[1], b[2], b[3]};
        WriteBezier(p);
    }
    if (single) EndPolyline();
    return !Failed();
}

BOOL CVecExportHPGL_1::Circle(int cx, int cy, int radius, BOOL, COLORREF, int) {
    const CPoint c(cx, cy);
    // The circle is drawn as two half arcs between opposite points, so neither arc has equal start
    // and end points.
    const CPoint p1 = GetPolarPoint(c, kHalfPi, radius), p2 = GetPolarPoint(c, 3 * kHalfPi, radius);
    const BOOL outer = m_bInPath;
    BeginPolyline(TRUE, FALSE, nullptr, 0, 0);
    PenUpIfPending(p1.x, p1.y);
    for (const auto& half : {std::pair(p1, p2), std::pair(p2, p1)})
        for (const BezierPiece& b : SplitArcToBeziers(half.first, half.second, c, false)) {
            const POINT p[4] = {b[0], b[1], b[2], b[3]};
            WriteBezier(p);
        }
    EndPolyline();
    // EndPolyline has cleared the flag; the saved value is put back for a path that was open
    // around the circle.
    m_bInPath = outer;
    return !Failed();
}
