// CVecArrowTool (1): picks, moves and reshapes the entities of the document's
// vector database. A click selects the nearest entity, Shift-click adds or
// removes one, a drag over empty space selects what lies wholly inside the
// dragged rectangle, a drag on the selection moves it (one undo group), and a
// drag on a grip of the single selected entity moves that grip only; an end
// grip dropped on another entity's end can join both into one polyline. A
// second click on the single selected polyline toggles the database's
// move-side mode. The selection and the two flags (the selection's grip mode,
// the database's move-side flag) belong to the database and outlive the tool.
#pragma once

#include "afxwin.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"

class CEntitySet;
class CQZVdb;

// "%d entities are selected".
constexpr UINT kIdsSelectedCount = 17847;
// The colour cursor's icons: plain arrow, "releasing here joins".
constexpr UINT kIconVecArrow = 472, kIconVecArrowJoin = 478;
// The normal cursor's bitmap and the first of the eight side cursors
// (30024 horizontal double arrow ... 30028 vertical ... 30031).
constexpr UINT kBitmapVecArrow = 232, kBitmapFirstSide = kFirstSideBitmap;

// The commands the tool puts into the context menu.
enum : UINT {
    kCmdLineToArc = 32900, kCmdLineToBezier = 32901, kCmdArcToLine = 32902, kCmdArcToBezier = 32903,
    kCmdBezierToLine = 32904, kCmdBezierToArc = 32905, kCmdCircleToArc = 32906,
    kCmdBreakEntity = 32895, kCmdInsertCorner = 32896, kCmdBreakCorner = 32894, kCmdLockedCorner = 32899,
    kCmdExplode = 33104, kCmdMoveSide = 421, kCmdRotateSelection = 32914, kCmdOnTop = 33031,
};

// The view's vector database, or null.
CQZVdb* VecDatabase(CQentXPView* view);
// Whether the view's vector database exists and is loaded: the vector tools
// begin only then.
BOOL VecDatabaseReady(CQentXPView* view);
// The side cursor's bitmap for a side of the direction (radians): the double
// arrow perpendicular to it, in steps of 22.5 degrees (a horizontal side
// gives 30028, a vertical one 30024).
UINT SideCursorBitmap(double sideAngle);

class CVecArrowTool : public CTool {
    DECLARE_DYNCREATE(CVecArrowTool)
public:
    // The drag flags.
    enum : WORD { kButtonDown = 1, kBand = 2, kNoErase = 4, kOnSelected = 8 };

    CVecArrowTool();
    ~CVecArrowTool() override;

    // FALSE while the database is not ready.
    BOOL Begin(CQentXPView* view) override;
    // Chosen again (next 1) the tool deletes the selection.
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolVecArrow; }
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) override;
    BOOL OnLButtonDblClk(CQentXPView* view, int x, int y, UINT flags) override {
        return OnLButtonDown(view, x, y, flags);
    }
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    // An idle step of the active view: a selection that changed while the
    // mouse rested (an undo, a delete) shows its count, or the idle text,
    // in the status bar. Nothing to animate.
    BOOL OnUpdate(CQentXPView* view, int x, int y, UINT flags, int phase) override;
    BOOL OnProperties(CQentXPView* view) override;
    // A repaint has removed the XOR move image: the next move must not erase it.
    void OnDraw(CDC* dc, CQentXPView* view) override;

    WORD GetDragFlags() const { return m_nDrag; }
    CPoint GetGripPoint() const { return m_ptGrip; }
    // The bitmap of the cursor in use (the normal one or a side cursor).
    UINT GetCursorBitmap() const { return m_nCursorBitmap; }
    int GetShape() const { return m_nShape; }

private:
    struct CDrag {
        CPoint start, current;   // world units
    };
    // The band from start to current, when it is more than 1 unit wide or high.
    void DrawBand(CQentXPView* view);
    // The selection's move feedback for current - start.
    void DrawMove(CQentXPView* view);
    void UseCursor(UINT bitmap);
    void SetShape(int shape);

    BYTE m_bFeedback = 0;
    UINT m_nCursorBitmap = kBitmapVecArrow;
    CAppCursor* m_apSide[8] = {};   // owned
    CAppCursor* m_pNormal = nullptr;   // owned
    CDrag* m_pDrag = nullptr;          // owned
    CPen m_pen;
    WORD m_nDrag = 0;
    CPoint m_ptGrip;
    int m_nShape = 1;
};
