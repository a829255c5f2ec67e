// CVecExportHPGL_1: the drawing as an HP-GL/1 plot file of pen-up and
// pen-down moves with pen 1 (export code 11). A plotter unit is 250 world
// units (0.025 mm); points are x / 250 and (bottom - y) / 250 with two
// decimals. Curves become straight moves (20 for each Bezier piece); colours,
// layers, fills and texts are not written.
#pragma once

#include "cadexchange/vecexportfile.h"

class CVecExportHPGL_1 : public CVecExportFile {
public:
    BOOL Open(const CString& path, const CString& target) override;
    BOOL WriteHeader(int left, int top, int right, int bottom) override;
    BOOL Close() override;
    BOOL Line(int x1, int y1, int x2, int y2, COLORREF color, int layer) override;
    BOOL Arc(int sx, int sy, int ex, int ey, int cx, int cy, int direction, COLORREF color, int layer) override;
    BOOL Circle(int cx, int cy, int radius, BOOL fill, COLORREF color, int layer) override;
    BOOL Bezier(const POINT* points4, COLORREF color, int layer) override;
    BOOL BeginPolyline(BOOL closed, BOOL fill, const int* smooth, COLORREF color, int layer) override;
    BOOL EndPolyline() override;

    static constexpr double kScale = 250.0;

private:
    BOOL PenUpIfPending(int x, int y);
    BOOL PenDown(double x, double y);
    void WriteBezier(const POINT* p);

    int m_nBottom = 0;
    BOOL m_bInPath = FALSE, m_bMovePending = FALSE;
};
