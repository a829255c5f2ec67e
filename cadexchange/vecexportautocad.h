// CVecExportAutoCAD: the export filter that writes vector data as DWG or DXF
// entities through the entity bridge. Points go from document to drawing
// coordinates in one frame fixed when the export starts (so entities added
// later do not move it); polylines, arcs inside polylines and Bezier curves
// become lightweight polylines with bulges; texts become one single-line text
// a line. A line, arc or circle with a line width becomes a lightweight
// polyline of that constant width (a circle a closed one of two half
// circles), as polylines carry theirs: DXF up to R14 has no other width.
//
// Two forms:
// - on a new drawing it makes and owns, saved at Close as (file type, version)
//   of the save-format table (export codes 0-7; the DWG codes are refused
//   with their text and write nothing);
// - on an open drawing its caller owns (the vector database's export into a
//   DWG document), which never calls Open or Close.
// Every operation catches the library's errors and returns FALSE with their
// description (GetErrorText).
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "atltypes.h"
#include "common/c3d.h"
#include "platform/cadkit/cadkit.h"
#include "vector/vecexport.h"

class CTDwg;

class CVecExportAutoCAD : public CVecExport {
public:
    // Writes into the host, which stays the caller's.
    explicit CVecExportAutoCAD(CTDwg* host);
    // Makes and owns a new drawing, saved at Close with these save codes; one
    // drawing unit is 1 mm, or 1 inch when the program's unit is not "mm".
    CVecExportAutoCAD(int fileType = 0, int version = 31);
    ~CVecExportAutoCAD() override;

    BOOL Open(const CString& path, const CString& target) override;
    BOOL WriteHeader(int left, int top, int right, int bottom) override;
    BOOL SetLayers(CMapWordToOb* layers) override;
    // Saves the owned drawing (the result of the save) and closes it.
    BOOL Close() override;
    CString GetErrorText() const override { return m_strError; }

    void SetLineWidth(int width) override;
    BOOL Line(int x1, int y1, int x2, int y2, COLORREF color, int layer) override;
    BOOL Arc(int sx, int sy, int ex, int ey, int cx, int cy, int direction, COLORREF color, int layer) override;
    BOOL Circle(int cx, int cy, int radius, BOOL fill, COLORREF color, int layer) override;
    BOOL Bezier(const POINT* points4, COLORREF color, int layer) override;
    BOOL BeginPolyline(BOOL closed, BOOL fill, const int* smooth, COLORREF color, int layer) override;
    BOOL EndPolyline() override;
    BOOL Text(int x, int y, const CString& text, const CString& face, int height, int escapement, int weight,
              BOOL italic, COLORREF color, int layer) override;
    BOOL Metafile(const POINT* corners4, HENHMETAFILE emf, int layer) override;

    // Appends the vertex (start, bulge of the arc through start, middle and
    // end); the end becomes the pending point. Drawing coordinates.
    void AddVertex(const C3DPoint& start, const C3DPoint& middle, const C3DPoint& end);

    CTDwg* GetHost() const { return m_pHost; }
    // The polyline being built: x, y and the bulge in z.
    const std::vector<C3DPoint>& Vertices() const { return m_Vertices; }

private:
    template <typename F>
    BOOL Guard(F&& f);
    C3DPoint ToDwg(double x, double y);
    CPoint ToDoc(double x, double y);
    void Frame();
    BOOL WritePolyline();
    // The width of the next shape in drawing units, and no width after it.
    double TakeWidth();
    // A polyline of the vertices (x, y, bulge) with the width, drawing units.
    void WriteWidePolyline(std::initializer_list<C3DPoint> vertices, BOOL closed, int layer, COLORREF color,
                           double width);
    OdDbObjectId LayerId(int layer) const;

    int m_nFileType = 0;
    int m_nVersion = 31;
    BOOL m_bOwnsDrawing = FALSE;
    CTDwg* m_pHost = nullptr;
    CMapWordToOb* m_pLayers = nullptr;
    std::map<int, OdDbObjectId> m_LayerIds;
    BOOL m_bInPolyline = FALSE;
    COLORREF m_crPolyline = 0;
    int m_nPolylineLayer = 0;
    BOOL m_bPolylineClosed = FALSE;
    int m_nWidth = 0;          // of the next shape, 1/10 mm
    int m_nPolylineWidth = 0;  // of the polyline being built, 1/10 mm
    C3DPoint m_Pending;
    std::vector<C3DPoint> m_Vertices;
    CString m_strPath;
    CString m_strError;
    // The conversion: drawing = origin + (x, -y) / scale.
    BOOL m_bFrame = FALSE;
    C3DPoint m_Origin;
    double m_dScale = 1;
};
