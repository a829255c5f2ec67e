// The one-shot turning tools: CVecRotateTool (23) turns the selection about
// its centre by the angle a handle shows; CVerticalTool (21) turns the
// selection, or everything, so that the clicked line becomes vertical. Both
// return to the tool before them after their press.
#pragma once

#include <memory>

#include "afxwin.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"

constexpr int kToolVertical = 21, kToolVecRotate = 23;

// The turn that brings a direction d (radians, 0 to 2 pi) to the nearest
// vertical, between 0 and 2 pi.
double VerticalTurn(double d);

class CVecRotateTool : public CTool {
    DECLARE_DYNAMIC(CVecRotateTool)
public:
    CVecRotateTool();
    // FALSE without a selection.
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolVecRotate; }
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView*, int, int, UINT) override { return TRUE; }
    BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnProperties(CQentXPView*) override { return FALSE; }

    CPoint GetCentre() const { return m_rcFrame.CenterPoint(); }
    CPoint GetHandle() const { return m_ptHandle; }
    // The angle from the centre to the handle.
    double GetTurn() const;

private:
    void DrawFeedback(CQentXPView* view);

    std::unique_ptr<CAppCursor> m_pCursor;
    CRect m_rcFrame;   // world units; empty after the turn
    CPoint m_ptHandle;
};

class CVerticalTool : public CTool {
    DECLARE_DYNAMIC(CVerticalTool)
public:
    CVerticalTool();
    // Asks whether only the selection turns (once per activation).
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolVertical; }
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView*, int, int, UINT) override { return TRUE; }
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnProperties(CQentXPView* view) override;

    BOOL TurnsEverything() const { return m_bAll != 0; }

protected:
    // A tool that turns the clicked line to another direction.
    CVerticalTool(UINT icon, int hotX, int hotY);
    // The turn for the clicked line's direction (radians, 0 to 2 pi).
    virtual double TurnFor(double direction) const { return VerticalTurn(direction); }
    // A new tool of the same class for the hand-over.
    virtual CVerticalTool* MakeKept() const { return new CVerticalTool; }

private:
    int m_bAll = 1;
};
