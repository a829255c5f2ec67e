// The vector drawing tools: the line (3) from two clicks, the circle (4) and
// the arc (5) through three and the Bezier (6) through four clicked points.
// Each shows the shape being built in XOR, adds the entity to the database
// and starts over. Arc and Bezier join the new entity to the entities whose
// end points its first and last points snapped to (with "Polyline" on); the
// line joins likewise at clicks made with Ctrl. Left for the zoom tool (13),
// a tool hands its state and points to the view, and the next tool of its
// class takes them over.
#pragma once

#include "afxwin.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"

class CQZVdb;
class CTGraph;

constexpr int kToolVecLine = 3, kToolVecCircle = 4, kToolVecArc = 5, kToolVecBezier = 6;

// Applies the stored markup defaults of the kind to the database's current
// entity (through the view host).
void ApplyMarkupDefaultToCurrent(CQentXPView* view, LPCTSTR kind);

class CVecDrawTool : public CTool {
    DECLARE_DYNAMIC(CVecDrawTool)
public:
    ~CVecDrawTool() override;
    // FALSE while the database is not ready; takes over the hand-over object.
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnProperties(CQentXPView* view) override;
    // With dc (a repaint): draws the feedback again when it is shown;
    // without: toggles it on the view's window.
    void OnDraw(CDC* dc, CQentXPView* view) override;

    // The state value (1, 2, 4 or 8) without the button flag.
    UINT GetStep() const { return m_nFlags & 15u & ~m_nButton; }
    const CPoint& GetPoint(int i) const { return m_p[i]; }
    POSITION GetStartJoin() const { return m_posStartJoin; }
    BOOL IsFeedbackShown() const { return m_bFeedback != 0; }

protected:
    CVecDrawTool(int points, UINT button, UINT icon1, UINT icon2);
    // The last state value.
    UINT LastStep() const { return m_nPoints == 4 ? 8u : 4u; }
    // Adds the finished entity and returns its position.
    virtual POSITION AddEntity(CQZVdb* vdb) = 0;
    virtual LPCTSTR MarkupKind() const = 0;
    virtual BOOL Brackets() const { return TRUE; }
    virtual BOOL Joins() const { return TRUE; }
    // The XOR shape of the current state through the graph.
    virtual void DrawShape(CTGraph* g, int unitsPerPixel);
    // Draws the feedback on the window (toggling the flag).
    void Toggle(CQentXPView* view);
    // Finishes the entity: undo bracket, join, markup default, repaint.
    void Finish(CQentXPView* view, POSITION endJoin);

    int m_nPoints;
    UINT m_nButton;
    UINT m_nFlags = 1;
    BYTE m_bFeedback = 0;
    CPoint m_p[4];
    POSITION m_posStartJoin = nullptr;
    CPen m_pen;
};

class CVecArcTool : public CVecDrawTool {
    DECLARE_DYNCREATE(CVecArcTool)
public:
    CVecArcTool();
    int GetToolId() override { return kToolVecArc; }

protected:
    POSITION AddEntity(CQZVdb* vdb) override;
    LPCTSTR MarkupKind() const override { return "Arc"; }
};

class CVecBezierTool : public CVecDrawTool {
    DECLARE_DYNCREATE(CVecBezierTool)
public:
    CVecBezierTool();
    int GetToolId() override { return kToolVecBezier; }

protected:
    POSITION AddEntity(CQZVdb* vdb) override;
    LPCTSTR MarkupKind() const override { return "Bezier"; }
};

class CVecCircleTool : public CVecDrawTool {
    DECLARE_DYNCREATE(CVecCircleTool)
public:
    CVecCircleTool();
    int GetToolId() override { return kToolVecCircle; }

protected:
    POSITION AddEntity(CQZVdb* vdb) override;
    LPCTSTR MarkupKind() const override { return "Circle"; }
    BOOL Brackets() const override { return FALSE; }
    BOOL Joins() const override { return FALSE; }
    void DrawShape(CTGraph* g, int unitsPerPixel) override;
};

// The line takes the cursor's world point; with Ctrl at a click the snap
// point of the entity under it (and, on an end point with "Polyline" on,
// joins there).
class CVecLineTool : public CVecDrawTool {
    DECLARE_DYNCREATE(CVecLineTool)
public:
    CVecLineTool();
    ~CVecLineTool() override;
    int GetToolId() override { return kToolVecLine; }
    void SetToolCursor() override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    void OnDraw(CDC*, CQentXPView*) override {}

protected:
    POSITION AddEntity(CQZVdb* vdb) override;
    LPCTSTR MarkupKind() const override { return nullptr; }
    // The click's point; with Ctrl the hit entity's snap point, and join the
    // hit entity's position when it was an end point and "Polyline" is on.
    CPoint ClickPoint(CQentXPView* view, int x, int y, UINT flags, POSITION& join);

    CAppCursor* m_pCursor = nullptr;   // owned
};
