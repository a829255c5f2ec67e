// CVecExport: the vector export interface. An export runs Open (files only),
// WriteHeader, SetLayers, then the drawing operations as entities call them,
// then Close (files only). Each operation returns BOOL; FALSE ends the export.
// The base writes nothing and accepts every call. The export filters derive
// from it; the vector host makes them by export kind (CreateExport), and the
// exporter into a CAD drawing comes from the drawing host (IDwgHost).
#pragma once

#include "afxstr.h"
#include "wintypes.h"

class CMapWordToOb;

class CVecExport {
public:
    virtual ~CVecExport() = default;

    // A new exporter of the kind (owned by the caller) from the vector host,
    // or null when it has no filter of that kind.
    static CVecExport* Create(int kind);
    // Opens the output file. The bytes go to path; target is the file they
    // are for (path itself, or the file a temporary path replaces when the
    // save is complete), whose name the output records and messages give.
    virtual BOOL Open(const CString& path, const CString& target) { return TRUE; }
    // The extent of the drawing in world units.
    virtual BOOL WriteHeader(int left, int top, int right, int bottom) { return TRUE; }
    // The layer table: layer number to CLayer*, owned by the database.
    virtual BOOL SetLayers(CMapWordToOb* layers) { return TRUE; }
    // Finishes and closes the output file.
    virtual BOOL Close() { return TRUE; }
    // Why the last operation that returned FALSE failed (the path and the
    // system's reason, or the limit of the format); empty when nothing failed.
    virtual CString GetErrorText() const { return CString(); }

    // The line width of the shape that follows, in the entities' unit (1/10
    // mm, 0 the thinnest): the next Line, Arc, Circle or Bezier outside a
    // polyline, or the next polyline. A shape without it is the thinnest.
    virtual void SetLineWidth(int width) {}
    // fill: nonzero for a filled shape (solid or hatched).
    virtual BOOL Line(int x1, int y1, int x2, int y2, COLORREF color, int layer) { return TRUE; }
    virtual BOOL Arc(int sx, int sy, int ex, int ey, int cx, int cy, int direction, COLORREF color, int layer) {
        return TRUE;
    }
    virtual BOOL Circle(int cx, int cy, int radius, BOOL fill, COLORREF color, int layer) { return TRUE; }
    virtual BOOL Bezier(const POINT* points4, COLORREF color, int layer) { return TRUE; }
    virtual BOOL BeginPolyline(BOOL closed, BOOL fill, const int* smooth, COLORREF color, int layer) { return TRUE; }
    virtual BOOL EndPolyline() { return TRUE; }
    virtual BOOL Text(int x, int y, const CString& text, const CString& face, int height, int escapement, int weight,
                      BOOL italic, COLORREF color, int layer) {
        return TRUE;
    }
    virtual BOOL Ellipse(int left, int top, int right, int bottom, BOOL fill, COLORREF color, int layer) {
        return TRUE;
    }
    virtual BOOL Metafile(const POINT* corners4, HENHMETAFILE emf, int layer) { return TRUE; }
};

// Pen widths by colour index for display and print. The CAD-exchange layer's
// pen table implements it; the vector host makes it (CreatePenTable).
class IPenTable {
public:
    virtual ~IPenTable() = default;
    // Width of a pen index, scaled and rounded; indexes above 253 use 253.
    virtual int GetWidth(int index) const = 0;
    // The largest width, scaled and rounded.
    virtual int GetMaxWidth() const = 0;
};
