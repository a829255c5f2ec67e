/*
 * Lets the user drag the revision's picture entity over the original, with a marker square that
 * follows. Begin finds the adjustment window through the document, or has the view host open one,
 * and borrows its entity; mouse moves shift that entity and PlaceSquare reports the square back to
 * the window. End leaves a new tool object in the view, from which the next Begin takes the
 * square. The entity stays the window's, so ManualAdjustmentClosed has to run when the window
 * closes.
 */
#include "view/tools/fixmantool.h"

#include <memory>

#include "document/qentxpdoc.h"
#include "vector/entity.h"
#include "vector/tgraph.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "view/viewhost.h"

IMPLEMENT_DYNCREATE(CFixManTool, CTool)

IManualAdjustment* ManualAdjustmentOf(CQentXPDoc* doc) {
    return doc ? dynamic_cast<IManualAdjustment*>(doc->m_pManAdjust) : nullptr;
}

void ManualAdjustmentClosed(CQentXPDoc* doc) {
    if (!doc) return;
    // Cleared before the views are visited: from here on End finds no window and stores no new
    // hand-over.
    doc->m_pManAdjust = nullptr;
    for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
        auto* view = dynamic_cast<CQentXPView*>(doc->GetNextView(pos));
        if (!view) continue;
        if (auto* tool = dynamic_cast<CFixManTool*>(view->GetTool())) tool->Detach();
        delete view->TakeHandOver(RUNTIME_CLASS(CFixManTool));
    }
}

CFixManTool::CFixManTool() : m_cursor(kIconFixMan, 11, 12) {}

BOOL CFixManTool::Begin(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc) return FALSE;
    // The unique_ptr owns the stored tool, so the early returns delete it too. Asking for it by
    // class is what the static_cast below relies on.
    std::unique_ptr<CTool> handOver(view->TakeHandOver(RUNTIME_CLASS(CFixManTool)));
    IManualAdjustment* window = ManualAdjustmentOf(doc);
    if (!window) {
        CObject* opened = GetViewHost().OpenManualAdjustment(view);
        if (!opened) return FALSE;
        doc->m_pManAdjust = opened;
        window = ManualAdjustmentOf(doc);
        if (!window) return FALSE;
        // A new window starts from its own square.
        handOver.reset();
    }
    // Read from the window even when there is a hand-over, which supplies the square alone.
    m_pEntity = window->GetRevisionEntity();
    if (auto* previous = static_cast<CFixManTool*>(handOver.get())) m_rcSquare = previous->m_rcSquare;
    else m_rcSquare = window->GetSquare();
    CTool::Begin(view);
    if (view->m_hWnd) view->Invalidate(FALSE);
    return TRUE;
}

void CFixManTool::End(CQentXPView* view, int*) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    if (!view || !m_pEntity || !ManualAdjustmentOf(view->GetDocument())) return;
    auto* next = new CFixManTool;
    next->m_pEntity = m_pEntity;
    next->m_rcSquare = m_rcSquare;
    view->StoreHandOver(next);
}

void CFixManTool::SetToolCursor() { m_cursor.SetShape(1); }

void CFixManTool::PlaceSquare(CQentXPView* view, CPoint device) {
    // A point at world (1000000, 400000) gives the square 750000, 150000, 1250000, 650000.
    const CPoint c = view->m_pGraph->DeviceToWorld(device);
    m_rcSquare.SetRect(c.x - kFixManSquare / 2, c.y - kFixManSquare / 2, c.x + kFixManSquare / 2,
                       c.y + kFixManSquare / 2);
    if (IManualAdjustment* window = ManualAdjustmentOf(view->GetDocument())) window->SetSquare(m_rcSquare);
    if (view->m_hWnd) view->Invalidate(FALSE);
}

BOOL CFixManTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT) {
    if (!view || !view->m_pGraph) return TRUE;
    if (view->m_hWnd) view->SetCapture();
    m_ptLast = CPoint(x, y);
    m_bDragging = 1;
    PlaceSquare(view, m_ptLast);
    return TRUE;
}

BOOL CFixManTool::OnLButtonUp(CQentXPView*, int, int, UINT) {
    ::ReleaseCapture();
    m_bDragging = 0;
    return TRUE;
}

BOOL CFixManTool::OnMouseMove(CQentXPView* view, int x, int y, UINT) {
    m_pView = view;
    if (!m_bDragging || !m_pEntity || !view || !view->m_pGraph || CPoint(x, y) == m_ptLast) return TRUE;
    const CTGraph& graph = *view->m_pGraph;
    const CPoint w0 = graph.DeviceToWorld(m_ptLast), w1 = graph.DeviceToWorld(x, y);
    // The start point before and after the move tells how far the picture really went. If the
    // mouse moves 5 pixels and the picture 4, m_ptLast advances by 4 and the remaining pixel goes
    // into the next move.
    POINT s0{}, s1{};
    m_pEntity->GetStartPoint(&s0);
    {
        // The picture is only looked at against the original: no undo.
        CUndoSuspender quiet;
        m_pEntity->MoveBy(w1.x - w0.x, w1.y - w0.y);
    }
    m_pEntity->GetStartPoint(&s1);
    // The drag follows the picture, so that rounding does not add up.
    m_ptLast += graph.WorldToDevice(s1) - graph.WorldToDevice(s0);
    PlaceSquare(view, m_ptLast);
    return TRUE;
}

void CFixManTool::OnDraw(CDC* dc, CQentXPView* view) {
    if (!dc || !view || !view->m_pGraph || m_rcSquare.IsRectNull()) return;
    const CTGraph& graph = *view->m_pGraph;
    CRect frame(graph.WorldToDevice(m_rcSquare.left, m_rcSquare.top),
                graph.WorldToDevice(m_rcSquare.right, m_rcSquare.bottom));
    // The mapping to device units can swap edges, and FrameRect draws nothing unless right is
    // beyond left and bottom below top.
    frame.NormalizeRect();
    CBrush brush;
    if (brush.CreatePatternBrush(OutlinePattern())) dc->FrameRect(&frame, &brush);
}
