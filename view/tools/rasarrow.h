// CRasArrowTool (7): selects parts of the document's raster. The selection is
// a region in raster pixels that belongs to the document and outlives the
// tool; the tool builds it from dragged rectangles (a new one, or with Shift
// added and otherwise taken away from an existing one), moves its outline
// (never the pixels) and puts the raster commands into the context menu.
#pragma once

#include "afxwin.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"

class CRgn;

constexpr int kToolRasArrow = 7;

// The cursor icons: select, add, subtract, move.
constexpr UINT kIconRasSelect = 372, kIconRasAdd = 373, kIconRasSubtract = 374, kIconRasMove = 375;

// The commands the tool adds to the context menu.
constexpr UINT kCmdAutoCrop = 33193, kCmdAreaFill = 33016, kCmdSelectionFormat = 33029;
constexpr UINT kIdsAreaFill = 436, kIdsSelectionFormat = 125;

class CRasArrowTool : public CTool {
    DECLARE_DYNCREATE(CRasArrowTool)
public:
    // The mode bits.
    enum : BYTE { kHasSelection = 1, kBanding = 2, kMoving = 4 };

    CRasArrowTool();
    ~CRasArrowTool() override;

    // Starts on every document, with or without a raster.
    BOOL Begin(CQentXPView* view) override;
    // Chosen again (next 7) the tool deletes the selection; another tool keeps it.
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolRasArrow; }
    void SetToolCursor() override;
    // Inside the selection: starts moving its outline; otherwise a rectangle
    // (a plain press first deletes the selection).
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    // Combines the rectangle of the last move into the selection, or moves
    // the selection by the last move's offset in raster pixels.
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnProperties(CQentXPView* view) override;

    BYTE GetMode() const { return m_nMode; }
    int GetShape() const { return m_nShape; }

private:
    // Draws the rectangle (at least 4 device pixels wide and high) in XOR.
    void DrawBand(CQentXPView* view);
    // Draws the moved outline's frame (only beyond 3 device pixels of
    // offset) in XOR.
    void DrawMoveFrame(CQentXPView* view);
    void ChooseShape(CQentXPView* view, int x, int y, UINT flags);

    CPoint m_ptAnchor, m_ptCurrent;   // device pixels
    BYTE m_nMode = 0;
    int m_bInside = 0;
    int m_nShape = 1;
    CRgn* m_pMoveRgn = nullptr;       // owned: the selection in device pixels while moving
    CPen m_pen;
    CColorCursor m_cursor;
};

// Deletes the document's raster selection and repaints where it was; nothing
// without one.
void DeleteRasterSelection(CQentXPView* view);
