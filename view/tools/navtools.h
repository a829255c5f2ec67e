// The navigation tools: they move the user's window onto the document and
// never change it.
//
// CZoomGlasTool (13) zooms to a rectangle dragged with the left button. Chosen
// from a tool other than the plain tool or the pan tool it zooms once and
// hands control back to that tool, which takes over the work it left in the
// view's hand-over object: drawing tools survive a zoom in the middle of a
// shape. CPanTool (14) moves the visible rectangle with the mouse while the
// left button is held, in whole raster pixels where a raster is shown.
#pragma once

#include "afxwin.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"

class CTGraph;

// The view's navigation commands.
constexpr UINT kCmdZoomIn = 32778;    // the zoom tool
constexpr UINT kCmdZoomOut = 32779;   // back to the previous zoom
constexpr UINT kCmdZoomAll = 32780;
constexpr UINT kCmdPan = 32825;       // the pan tool

// The cursor icons.
constexpr UINT kIconZoomTool = 371, kIconPanTool = 370;

// A zoom frame this many pixels or less in either direction does not zoom; a
// visible rectangle this many world units high or less is zoomed in fully.
constexpr int kMinZoomFrame = 3;
constexpr int kMinVisibleHeight = 10000;   // 1 mm

// The world point moved onto the corner of the raster pixel nearest to it
// (unchanged without a raster or its resolution).
CPoint AlignToRasterPixel(const CTGraph& graph, CPoint world);

class CZoomGlasTool : public CTool {
    DECLARE_DYNCREATE(CZoomGlasTool)
public:
    CZoomGlasTool();

    // Leaves the previous tool number of the view at 0, so that the tool
    // taking over does not come back to the zoom tool.
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolZoom; }
    void SetToolCursor() override;
    // Starts the frame; FALSE before the view has its graphics context.
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    // Zooms to the frame; FALSE (back to the previous tool) when chosen from
    // a tool other than 0 and 14.
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    // "Zoom out", "Zoom all", "Pan" and a separator on top; no "Properties...".
    BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    // A repaint during the drag draws the frame again where it painted, so
    // that the next erase finds it there.
    void OnDraw(CDC* dc, CQentXPView* view) override;

    BOOL IsDragging() const { return m_bDragging; }
    CRect GetFrame() const { return CRect(m_ptStart, m_ptEnd); }

private:
    // Draws the frame in XOR (only when at least 4 pixels wide and high) on
    // the window, or into dc: drawn twice it is gone.
    void DrawFrame(CQentXPView* view, CDC* dc = nullptr);

    BYTE m_bDragging = 0;
    CPoint m_ptStart, m_ptEnd;   // device pixels
    CPen m_pen;
    CColorCursor m_cursor;
};

class CPanTool : public CTool {
    DECLARE_DYNCREATE(CPanTool)
public:
    CPanTool();

    int GetToolId() override { return kToolPan; }
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    // "Zoom in", "Zoom out", "Zoom all" and a separator on top; no "Properties...".
    BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) override;
    // The document follows the mouse while the button is held (the base
    // mouse move is not run).
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;

    BOOL IsDragging() const { return m_bDragging; }
    CPoint GetAnchor() const { return m_ptAnchor; }

private:
    BYTE m_bDragging = 0;
    CPoint m_ptAnchor;   // device pixels
    CColorCursor m_cursor;
};
