// The markup tools: a circle from its centre (24), chains of lines (25),
// rectangles (26), arrows (35) and four ready-made symbols (37 cloud, 38
// speech bubble, 39 and 40 stars) share one two-click scheme: the first press
// fixes a corner or centre, the shape follows the mouse in XOR once it spans
// 4 device pixels, the next press adds it with the markup defaults of its
// kind. The freehand tool (27) makes one freehand polyline per stroke.
#pragma once

#include "afxtempl.h"
#include "afxwin.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"

constexpr int kToolMarkupCircle = 24, kToolMarkupLine = 25, kToolMarkupRect = 26, kToolFreehand = 27;
constexpr int kToolMarkupArrow = 35, kToolFirstSymbol = 37, kToolLastSymbol = 40;
// "Should a hole be created in the underlaying area object ?"
constexpr UINT kIdsHoleQuestion = 117;
// The chain's "Cancel" (the view switches to tool 0).
constexpr UINT kCmdCancelTool = 32814, kIdsCancel = 17876;

class CQZVdb;

// Asks the hole question when the corners lie in a closed area polyline;
// TRUE when they became its hole (it is then the current entity).
BOOL MakeHoleIfAsked(CQZVdb* vdb, const CArray<CPoint, CPoint>& corners);

class CVecTwoClickTool : public CTool {
    DECLARE_DYNAMIC(CVecTwoClickTool)
public:
    // The flag bits.
    enum : UINT { kFirstSet = 1, kShown = 2, kValid = 4 };
    // The shapes while moving.
    enum EShape { kRectShape, kCircleShape, kLineShape };

    ~CVecTwoClickTool() override;
    // FALSE while the database is not ready.
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    void SetToolCursor() override;
    // The first press (or one before the shape is valid) starts the shape,
    // the next one makes it.
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnProperties(CQentXPView* view) override;
    // Rectangles and circles are drawn again after a repaint when shown.
    void OnDraw(CDC* dc, CQentXPView* view) override;

    UINT GetFlags() const { return m_nFlags; }
    CPoint GetFirstPoint() const { return m_p1; }
    const CRect& GetShapeRect() const { return m_rcShape; }
    CPoint GetEndPoint() const { return m_p2; }

protected:
    // snaps: the cursor takes part in snapping. baseFirst: the base mouse
    // move runs before the shape follows (else after it).
    CVecTwoClickTool(EShape shape, UINT icon, BOOL snaps, BOOL baseFirst, int sheet);
    // Adds the shape (the feedback is already erased, the corners of the
    // rectangle ordered for rectangle shapes).
    virtual void Commit(CQentXPView* view) = 0;
    // The XOR shape on the window, or into dc.
    void DrawShape(CQentXPView* view, CDC* dc = nullptr);
    void HideShape(CQentXPView* view);
    void RepaintCurrent(CQentXPView* view);
    // The rectangle's corners: left-top, right-top, right-bottom, left-bottom.
    void ShapeCorners(CArray<CPoint, CPoint>& corners) const;
    CColorCursor* Cursor() const { return m_pSnapCursor ? m_pSnapCursor : m_pOwnCursor; }

    EShape m_eShape;
    BOOL m_bBaseFirst;
    int m_nSheet;
    UINT m_nFlags = 0;
    CPoint m_p1, m_p2;      // world units
    CRect m_rcShape;        // world units; the circle's bounding square
    CPen m_pen;
    CColorCursor* m_pOwnCursor = nullptr;   // owned: the cursor of a tool that does not snap
};

class CVecRectToolDC : public CVecTwoClickTool {
    DECLARE_DYNCREATE(CVecRectToolDC)
public:
    CVecRectToolDC() : CVecTwoClickTool(kRectShape, 379, TRUE, TRUE, 12) {}
    int GetToolId() override { return kToolMarkupRect; }

protected:
    // Inside a closed area polyline asks whether to cut a hole instead.
    void Commit(CQentXPView* view) override;
};

class CVecCircleToolDC : public CVecTwoClickTool {
    DECLARE_DYNCREATE(CVecCircleToolDC)
public:
    CVecCircleToolDC() : CVecTwoClickTool(kCircleShape, 378, TRUE, TRUE, 0) {}
    int GetToolId() override { return kToolMarkupCircle; }
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnContextMenu(CQentXPView*, int, int, UINT, CMenu*) override { return TRUE; }

protected:
    void Commit(CQentXPView* view) override;
};

// Separate lines, each link starting where the last one ended, until
// "Cancel" or another tool.
class CVecLineToolDC : public CVecTwoClickTool {
    DECLARE_DYNCREATE(CVecLineToolDC)
public:
    CVecLineToolDC() : CVecTwoClickTool(kLineShape, 377, FALSE, FALSE, 12) {}
    int GetToolId() override { return kToolMarkupLine; }
    BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;

protected:
    void Commit(CQentXPView* view) override;
};

class CVecLinearrowTool : public CVecTwoClickTool {
    DECLARE_DYNCREATE(CVecLinearrowTool)
public:
    CVecLinearrowTool() : CVecTwoClickTool(kLineShape, 380, TRUE, TRUE, 12) {}
    int GetToolId() override { return kToolMarkupArrow; }

protected:
    void Commit(CQentXPView* view) override;
};

class CVecSymbolTool : public CVecTwoClickTool {
    DECLARE_DYNAMIC(CVecSymbolTool)
public:
    // tool: 37 to 40.
    explicit CVecSymbolTool(int tool);
    int GetToolId() override { return m_nTool; }
    BOOL OnContextMenu(CQentXPView*, int, int, UINT, CMenu*) override { return TRUE; }
    void OnDraw(CDC*, CQentXPView*) override {}
    int GetSymbolIndex() const { return m_nSymbol; }

protected:
    void Commit(CQentXPView* view) override;

    int m_nTool;
    int m_nSymbol;
};

class CVecFreeTool : public CTool {
    DECLARE_DYNCREATE(CVecFreeTool)
public:
    CVecFreeTool();
    ~CVecFreeTool() override;
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolFreehand; }
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;

    INT_PTR GetPointCount() const { return m_aPoints.GetSize(); }

private:
    BYTE m_nDrawing = 0;   // 8 while the button is down
    CPoint m_ptLast;       // device pixels
    CArray<CPoint, CPoint> m_aPoints;   // world units
    CPen m_pen;
    CColorCursor m_cursor;
};
