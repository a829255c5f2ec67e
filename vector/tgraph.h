// CTGraph: the drawing context of views, printers and exports. It binds a
// device context to the world-to-device transform (world units of 1/10000 mm
// to device pixels), converts between world units, device pixels and the
// pixels of the document's raster, keeps the pen and brush an entity replaced,
// and saves and restores its state on a stack. Entities draw only through the
// virtual move, line and arc operations, so CTGraphFill can collect a drawn
// outline as polygons and fill it as a region instead.
#pragma once

#include <vector>

#include "atltypes.h"
#include "wintypes.h"

class CDC;
class CPen;
class CBrush;
class CRgn;
class CWnd;
class CTRaster;

class CTGraph {
public:
    CTGraph();
    explicit CTGraph(CTRaster* raster);
    CTGraph(const CTGraph& other);  // copies the state; the copy's stack is empty
    CTGraph& operator=(const CTGraph&) = delete;
    virtual ~CTGraph();  // deletes whatever is still pushed

    void CopyState(const CTGraph& other);
    void SetDC(CDC* dc) { m_pDC = dc; }
    CDC* GetDC() const { return m_pDC; }
    void PushState();
    void PopState();  // nothing on an empty stack

    // Fits the world rectangle into the device rectangle; aspect is the pixel
    // aspect (1 for most callers, ASPECTY / ASPECTX of a printer).
    void FitWorldRect(int dl, int dt, int dr, int db, int wl, int wt, int wr, int wb, double aspect);
    // Fits as FitWorldRect does, and grows the world rectangle where the box
    // of ink would reach past the device rectangle: the box is closed, a
    // stroke on its right or bottom edge has its pixels on the last column or
    // row inside, not on the first one beyond. The world rectangle fitted last
    // is left in world; FALSE when it needed no growing.
    BOOL FitWorldRectKeepingInk(const RECT& device, RECT& world, const RECT& ink, double aspect);

    CPoint WorldToDevice(int x, int y) const;
    CPoint WorldToDevice(POINT p) const { return WorldToDevice(p.x, p.y); }
    CPoint DeviceToWorld(int x, int y) const;
    CPoint DeviceToWorld(POINT p) const { return DeviceToWorld(p.x, p.y); }
    CPoint WorldToDeviceExact(int x, int y) const;
    CPoint DeviceToWorldExact(int x, int y) const;

    // Raster pixels; these need a raster.
    CPoint PixelToWorld(int px, int py) const;
    CPoint PixelToDevice(int px, int py) const { return WorldToDevice(PixelToWorld(px, py)); }
    CPoint WorldToPixel(int x, int y, BOOL clamp) const;
    CPoint DeviceToPixel(int x, int y, BOOL clamp) const {
        CPoint w = DeviceToWorld(x, y);
        return WorldToPixel(w.x, w.y, clamp);
    }
    double GetPixelZoom() const;  // device pixels per raster pixel
    void FillPixel(int px, int py, COLORREF color);
    void FillPixelSolid(int px, int py, COLORREF color);

    void RestorePenBrush();

    // Paints the part of raster under the world rectangle onto the device
    // (rasterpaint.h, DrawRasterWorld), converting through this context.
    void DrawRaster(CTRaster* raster, int x1, int y1, int x2, int y2);

    virtual void MoveTo(int x, int y);
    virtual void MoveTo(POINT p) { MoveTo(p.x, p.y); }
    virtual void LineTo(int x, int y);
    virtual void LineTo(POINT p) { LineTo(p.x, p.y); }
    virtual void WMoveTo(int x, int y);
    virtual void WMoveTo(POINT p) { WMoveTo(p.x, p.y); }
    virtual void WLineTo(int x, int y);
    virtual void WLineTo(POINT p) { WLineTo(p.x, p.y); }
    // Arc as chords, about one per ten device pixels of arc length;
    // resolution is world units per device pixel; direction 1 exchanges the
    // start and end points.
    virtual void WArcPolyline(int cx, int cy, int radius, int sx, int sy, int ex, int ey, int direction,
                              double resolution);
    // GDI arc in the world rectangle; with direction 2 the second point
    // starts it and the first ends it.
    virtual void WArc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2, int direction);

    CTGraph* m_pPushed = nullptr;  // owned
    CDC* m_pDC = nullptr;
    CTRaster* m_pRaster = nullptr;
    int m_nScaleX = 1, m_nScaleY = 1;  // world units per device pixel, at least 1
    int m_nOffsetX = 0, m_nOffsetY = 0;  // device point of world (0, 0)
    double m_dScaleX = 1, m_dScaleY = 1;
    BOOL m_bMetafile = FALSE;  // drawing into a metafile or other off-screen output
    BOOL m_bFill = FALSE;      // brushes are used only while set
    CPen* m_pKeptPen = nullptr;
    CBrush* m_pKeptBrush = nullptr;
    CWnd* m_pWnd = nullptr;

protected:
    struct ArcPlan {
        double a1 = 0, sweep = 0;
        int n = 2;
    };
    static ArcPlan PlanArc(CPoint c, CPoint s, CPoint e, int radius, double resolution);
};

// Collects the device points of what is drawn through it and fills them as a
// region (even-odd). The caller appends the point count of each figure to
// m_counts itself; without counts all points make one figure.
class CTGraphFill : public CTGraph {
public:
    explicit CTGraphFill(const CTGraph& graph) : CTGraph(graph) {}
    ~CTGraphFill() override;

    void MoveTo(int x, int y) override { Append(x, y); }
    void MoveTo(POINT p) override { Append(p.x, p.y); }
    void LineTo(int x, int y) override { Append(x, y); }
    void LineTo(POINT p) override { Append(p.x, p.y); }
    void WMoveTo(int x, int y) override { MoveTo(WorldToDevice(x, y)); }
    void WMoveTo(POINT p) override { WMoveTo(p.x, p.y); }
    void WLineTo(int x, int y) override { LineTo(WorldToDevice(x, y)); }
    void WLineTo(POINT p) override { WLineTo(p.x, p.y); }
    void WArcPolyline(int cx, int cy, int radius, int sx, int sy, int ex, int ey, int direction,
                      double resolution) override;
    void WArc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2, int direction) override;

    // Paints the region with the selected brush, then outlines each figure
    // with the selected pen.
    void Fill();

    std::vector<POINT> m_points;  // device points
    std::vector<int> m_counts;    // points per figure
    CRgn* m_pRgn = nullptr;       // owned; built by the first Fill

private:
    void Append(int x, int y);
};
