// The straightening tools. CHorizontalTool (20) turns the selection, or
// everything, about the clicked point so that the clicked line becomes
// horizontal. COrthoTool (18) straightens the drawing's lines towards right
// angles, at once or along a reference line the user draws. Both go back to
// the tool before them after their action.
#pragma once

#include <memory>

#include "afxwin.h"
#include "view/tools/cursors.h"
#include "view/tools/vecrotate.h"

class CDOrtho;
class CEntitySet;

constexpr int kToolHorizontal = 20, kToolOrtho = 18;

// The turn that brings a direction d (radians, 0 to 2 pi) to the nearest
// horizontal, between 0 and 2 pi.
double HorizontalTurn(double d);

class CHorizontalTool : public CVerticalTool {
    DECLARE_DYNAMIC(CHorizontalTool)
public:
    CHorizontalTool();
    int GetToolId() override { return kToolHorizontal; }

protected:
    double TurnFor(double direction) const override { return HorizontalTurn(direction); }
    CVerticalTool* MakeKept() const override { return new CHorizontalTool; }
};

class COrthoTool : public CTool {
    DECLARE_DYNAMIC(COrthoTool)
public:
    COrthoTool();
    ~COrthoTool() override;
    // The adjustment dialog (or the one a zoom detour kept): without
    // "Baseline" the drawing is straightened at once and FALSE comes back;
    // FALSE on Cancel; TRUE when the user is to draw the reference line.
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolOrtho; }
    void SetToolCursor() override;
    // Starts the reference line; with Ctrl on the snap point under the cursor.
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    // Straightens along the line; FALSE (back to the previous tool).
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnProperties(CQentXPView* view) override;

    CDOrtho* GetDialog() const { return m_pDialog.get(); }
    // The reference line, world units (null when none is drawn).
    struct CLine {
        CPoint start, end;
    };
    const CLine* GetLine() const { return m_pLine.get(); }
    // The drawing straightened towards the base angle (radians); the world
    // box of what changed.
    CRect Straighten(CQentXPView* view, double baseAngle);

private:
    void DrawLine(CQentXPView* view);
    // The snap point of an entity at the world point (Ctrl); FALSE on no hit.
    BOOL SnapAt(CQentXPView* view, CPoint world, CPoint& snapped) const;

    std::unique_ptr<CDOrtho> m_pDialog;
    std::unique_ptr<CLine> m_pLine;
    int m_bDrag = 0;
    std::unique_ptr<CAppCursor> m_pCursor;
};
