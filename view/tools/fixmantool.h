// CFixManTool (44): shifts the revision drawing by hand against the original
// before the two are compared. The comparison's manual adjustment window
// (stored in the document while it is open, IManualAdjustment) holds the
// revision's picture entity and a marker square; dragging in the view moves
// the picture by the mouse movement, without undo records, and centres the
// 50 mm square on the drag.
#pragma once

#include "afxwin.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"

class CEntity;
class CQentXPDoc;

constexpr int kToolFixMan = 44;
constexpr UINT kIconFixMan = 471;
// The side of the marker square in world units (50 mm).
constexpr int kFixManSquare = 500000;

// What the manual adjustment window offers the tool.
class IManualAdjustment {
public:
    virtual ~IManualAdjustment() = default;
    // The revision's picture entity, owned by the window.
    virtual CEntity* GetRevisionEntity() = 0;
    // The marker square (world units) the window keeps.
    virtual CRect GetSquare() = 0;
    virtual void SetSquare(const CRect& square) = 0;
};

// The document's open manual adjustment window, or null.
IManualAdjustment* ManualAdjustmentOf(CQentXPDoc* doc);
// The window closes: the document forgets it (the caller deletes it), and no
// tool of the document's views keeps its entity, current or handed over.
void ManualAdjustmentClosed(CQentXPDoc* doc);

class CFixManTool : public CTool {
    DECLARE_DYNCREATE(CFixManTool)
public:
    CFixManTool();

    // The entity from the document's window (opened through the view host
    // when there is none; FALSE when none can be had), the square from a
    // hand-over of this class or else from the window.
    BOOL Begin(CQentXPView* view) override;
    // Leaves entity and square in the view's hand-over (while the window is open).
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolFixMan; }
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    // Frames the marker square.
    void OnDraw(CDC* dc, CQentXPView* view) override;

    // Lets go of the window's entity (the window closes).
    void Detach() { m_pEntity = nullptr; m_bDragging = 0; }
    CEntity* GetEntity() const { return m_pEntity; }
    const CRect& GetSquare() const { return m_rcSquare; }
    BOOL IsDragging() const { return m_bDragging; }

private:
    // The square centred on the device point, into the window, and a repaint.
    void PlaceSquare(CQentXPView* view, CPoint device);

    CPoint m_ptLast;            // device pixels
    int m_bDragging = 0;
    CRect m_rcSquare;           // world
    CEntity* m_pEntity = nullptr;   // the window's
    CColorCursor m_cursor;
};
