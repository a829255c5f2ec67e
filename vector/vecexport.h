// The drawing operations of a vector exporter, as entities call them. The
// export filters derive from this class and add opening, header, layers and
// closing. Each returns BOOL; FALSE ends the export. The base writes nothing.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

class CVecExport {
public:
    virtual ~CVecExport() = default;
    virtual BOOL Line(int x1, int y1, int x2, int y2, COLORREF color, int layer) { return TRUE; }
    virtual BOOL Arc(int sx, int sy, int ex, int ey, int cx, int cy, int direction, COLORREF color, int layer) {
        return TRUE;
    }
    virtual BOOL Circle(int cx, int cy, int radius, int fillMode, COLORREF color, int layer) { return TRUE; }
    virtual BOOL Bezier(const POINT* points4, COLORREF color, int layer) { return TRUE; }
    virtual BOOL BeginPolyline(BOOL closed, int fill, const int* smooth, COLORREF color, int layer) { return TRUE; }
    virtual BOOL EndPolyline() { return TRUE; }
    virtual BOOL Text(int x, int y, const CString& text, const CString& face, int height, int escapement, int weight,
                      BOOL italic, COLORREF color, int layer) {
        return TRUE;
    }
    virtual BOOL Ellipse(int left, int top, int right, int bottom, int fillMode, COLORREF color, int layer) {
        return TRUE;
    }
    virtual BOOL Metafile(const POINT* corners4, HENHMETAFILE emf, int layer) { return TRUE; }
};

// Pen widths by colour index for display and print. The CAD-exchange layer's
// pen table implements it.
class IPenTable {
public:
    virtual ~IPenTable() = default;
    // Width of a pen index, scaled and rounded; indexes above 253 use 253.
    virtual int GetWidth(int index) const = 0;
    // The largest width, scaled and rounded.
    virtual int GetMaxWidth() const = 0;
};
