// The raster drawing tools: they paint straight into the pixels of the
// document's raster. CRasPenTool (9) draws free-hand strokes in its pen
// colour, CRasErasTool (11) free-hand strokes in white, CRasLineTool (10) one
// straight line per drag. Pen and eraser save and paint each mouse step as it
// comes, bracketed as one undo step per stroke; the line paints at the
// release and saves one patch.
//
// The widths are in raster pixels and program-wide: the eraser size starts
// from the setting "EraseToolPixel" and a change lasts until the program
// ends; the pen width (also the line's) is the stored setting "PenToolPixel".
#pragma once

#include "afxwin.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"

class CTRaster;

constexpr int kToolRasPen = 9, kToolRasLine = 10, kToolRasErase = 11;
// The cursor icons.
constexpr UINT kIconRasPen = 376, kIconRasLine = 476, kIconRasErase = 477;

// --- program-wide values of the raster tools --------------------------------------------
// The values as at program start: the eraser size read again from
// "EraseToolPixel" (default 5), the current pen colour black.
void ResetRasterToolValues();
int GetEraserSize();
// Lasts until the program ends; not stored.
void SetEraserSize(int pixels);
// "PenToolPixel" (default 2).
int GetRasterPenWidth();
// Stored with the program settings.
void SetRasterPenWidth(int pixels);
COLORREF GetRasterPenColor();
void SetRasterPenColor(COLORREF color);

// Whether the view's document can be painted: a raster document, or a vector
// document with a loaded raster and no DWG layout list; in both cases the
// raster must hold pixels.
BOOL CanEditRaster(CQentXPView* view);

// Every view of the view's document repaints the world rectangle / the
// raster pixel rectangle.
void RepaintWorldRect(CQentXPView* view, CRect world);
void RepaintRasterPixels(CQentXPView* view, const CRect& pixels);

// What the three tools share: the permission test, the XOR circle of the
// stroke width around the cursor and the cursor.
class CRasDrawTool : public CTool {
    DECLARE_DYNAMIC(CRasDrawTool)
public:
    // FALSE (the view falls back to tool 0) when the raster cannot be painted.
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    void SetToolCursor() override;
    BOOL OnContextMenu(CQentXPView*, int, int, UINT, CMenu*) override { return TRUE; }
    // A repaint (dc) draws the circle again where it painted over it, when it
    // is shown; without dc the tool draws it on the window: drawn twice it is
    // gone.
    void OnDraw(CDC* dc, CQentXPView* view) override;

    // The width the tool paints with, in raster pixels.
    virtual int GetWidth() const = 0;
    BOOL IsCircleShown() const { return (m_nFeedback & 1) != 0; }
    CPoint GetCursorPos() const { return m_ptCursor; }
    // The circle around the origin at the view's present zoom.
    CRect FeedbackRect(CQentXPView* view) const;

protected:
    CRasDrawTool(UINT icon, int hotX, int hotY);
    // Draws the circle on the window (toggling it), or into dc.
    void DrawCircle(CQentXPView* view, CDC* dc = nullptr);
    // What a tool draws with the circle, in the same XOR context.
    virtual void DrawMore(CQentXPView* view, CDC* dc) {}
    // After a change of the pixels: the view repaints now, then the circle
    // is drawn again.
    void ShowAfterRepaint(CQentXPView* view);
    void HideCircle(CQentXPView* view) {
        if (IsCircleShown()) DrawCircle(view);
    }
    // The rectangle clipped to the raster's page; empty when nothing is left.
    static CRect ClipToRaster(CTRaster* raster, CRect pixels);

    CPoint m_ptCursor;      // device pixels
    int m_nFeedback = 0;    // bit 0: the circle is on the screen
    CRect m_rcFeedback;     // device pixels around the origin
    CColorCursor m_cursor;
};

// A free-hand stroke: a chain of thick segments with rounded ends, each saved
// before it is painted.
class CRasStrokeTool : public CRasDrawTool {
    DECLARE_DYNAMIC(CRasStrokeTool)
public:
    ~CRasStrokeTool() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;

    BOOL IsDragging() const { return m_bDrag != 0; }

protected:
    CRasStrokeTool(UINT icon, int hotX, int hotY) : CRasDrawTool(icon, hotX, hotY) {}
    virtual COLORREF GetColor() const = 0;
    // Whether the base mouse move (read-outs, looking glass) runs first.
    virtual BOOL RunsBaseMove() const = 0;
    // Saves the pixel rectangle (opening the stroke's bracket before the
    // first patch) and paints; nothing when the rectangle misses the page.
    void PaintStep(CQentXPView* view, const CRect& pixels, CPoint to, BOOL dot);

    CPoint m_ptLast;        // raster pixels
    int m_bDrag = 0;
    BOOL m_bBracketOpen = FALSE;
};

class CRasErasTool : public CRasStrokeTool {
    DECLARE_DYNCREATE(CRasErasTool)
public:
    CRasErasTool();
    int GetToolId() override { return kToolRasErase; }
    BOOL OnProperties(CQentXPView* view) override;
    int GetWidth() const override { return GetEraserSize(); }

protected:
    COLORREF GetColor() const override { return RGB(255, 255, 255); }
    BOOL RunsBaseMove() const override { return FALSE; }
};

class CRasPenTool : public CRasStrokeTool {
    DECLARE_DYNCREATE(CRasPenTool)
public:
    CRasPenTool();
    // Also sets the pen colour on the raster and keeps the colour the raster
    // takes (the nearest palette colour on palette images).
    BOOL Begin(CQentXPView* view) override;
    int GetToolId() override { return kToolRasPen; }
    BOOL OnProperties(CQentXPView* view) override;
    int GetWidth() const override { return m_nWidth; }
    COLORREF GetPenColor() const { return m_crPen; }

protected:
    COLORREF GetColor() const override { return m_crPen; }
    BOOL RunsBaseMove() const override { return TRUE; }

    int m_nWidth;
    COLORREF m_crPen;
};

class CRasLineTool : public CRasDrawTool {
    DECLARE_DYNCREATE(CRasLineTool)
public:
    CRasLineTool();
    ~CRasLineTool() override;
    // Also sets the current pen colour on the raster and keeps the colour the
    // raster takes as the current one.
    BOOL Begin(CQentXPView* view) override;
    int GetToolId() override { return kToolRasLine; }
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    // With Shift the end point is made horizontal (when |dy| < |dx|) or
    // vertical (otherwise) to the start.
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnProperties(CQentXPView* view) override;
    int GetWidth() const override { return m_nWidth; }

    // The line being dragged, in world units (null between drags).
    struct CLine {
        CPoint start, end;
    };
    const CLine* GetLine() const { return m_pLine; }

private:
    // The XOR line from start to end.
    void DrawMore(CQentXPView* view, CDC* dc) override;

    int m_nWidth;
    CLine* m_pLine = nullptr;   // owned
};
