/*
 * Computes the turn that lays a line flat, and runs the straightening of entities towards right
 * angles. The straightening starts from a modal dialog: Begin either does the work at once with
 * base angle 0, or keeps the tool active so that a dragged reference line gives the angle at the
 * release. Both ways end in Straighten, which reads its choices from the dialog object, so
 * m_pDialog must be set before the call. A switch to the zoom tool passes that object through the
 * view's hand-over to the next COrthoTool.
 */
#include "view/tools/straighten.h"

#include <cmath>

#include "document/qentxpdoc.h"
#include "raster/dialogs/rasterops.h"
#include "raster/geometry.h"
#include "vector/entityset.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "view/qentxpview.h"
#include "view/tools/rastools.h"
#include "view/viewhost.h"

IMPLEMENT_DYNAMIC(CHorizontalTool, CVerticalTool)
IMPLEMENT_DYNAMIC(COrthoTool, CTool)

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr UINT kIconHorizontal = 486;

CRect BoundOf(CEntitySet* set) {
    RECT r{};
    if (set) set->GetBoundRect(&r, 0);
    return r;
}

} // namespace

// The line swings by a quarter turn at most, and a backward swing is given as 2 pi less its size.
// In degrees, 30 swings back by 30 and gives 330, 120 goes on by 60 to reach 180, and 200 swings
// back by 20 and gives 340. Zero is singled out because the formula would give a full turn.
double HorizontalTurn(double d) {
    if (d <= kPi / 2) return d == 0 ? 0 : 2 * kPi - d;
    if (d <= kPi) return kPi - d;
    if (d <= 3 * kPi / 2) return 3 * kPi - d;
    return 2 * kPi - d;
}

CHorizontalTool::CHorizontalTool() : CVerticalTool(kIconHorizontal, 16, 15) {}

// --- COrthoTool -----------------------------------------------------------------------------

COrthoTool::COrthoTool() = default;

COrthoTool::~COrthoTool() {
    // Only a capture held by this view's window during an unfinished drag is released, so one
    // taken by another window stays.
    if (m_bDrag && m_pView && m_pView->m_hWnd && ::GetCapture() == m_pView->m_hWnd) ::ReleaseCapture();
}

BOOL COrthoTool::Begin(CQentXPView* view) {
    SetState(1);
    m_pView = view;
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    CQZVdb* vdb = doc ? doc->m_pVdb : nullptr;
    if (!vdb) return FALSE;
    // The tool taken from the hand-over is deleted when Begin returns; only its dialog is moved
    // out. With that dialog the earlier choices stand and the user is not asked again.
    std::unique_ptr<CTool> kept(view->TakeHandOver(RUNTIME_CLASS(COrthoTool)));
    if (auto* handed = dynamic_cast<COrthoTool*>(kept.get())) {
        m_pDialog = std::move(handed->m_pDialog);
        if (m_pDialog) return TRUE;
    }
    m_pDialog = std::make_unique<CDOrtho>(view);
    m_pDialog->m_bOnlySelected = vdb->GetSelection() != nullptr;
    if (m_pDialog->DoModal() != IDOK) return FALSE;
    if (m_pDialog->m_bBaseline) return TRUE;
    CWaitCursor wait;
    Straighten(view, 0.0);
    doc->CDocument::UpdateAllViews(nullptr);
    return FALSE;
}

CRect COrthoTool::Straighten(CQentXPView* view, double baseAngle) {
    CQZVdb* vdb = view->GetDocument()->m_pVdb;
    std::unique_ptr<CEntitySet> all;
    CEntitySet* set = m_pDialog->m_bOnlySelected ? vdb->GetSelection() : nullptr;
    if (!set) {
        // The extent as the entities stand now (an earlier run moved them).
        vdb->m_bExtentDirty = 1;
        // This set is freed through all, while the selection used above stays with the database
        // and must not be deleted here.
        all.reset(vdb->SelectInRect(vdb->GetExtent(0), 0));
        set = all.get();
    }
    if (!set) return CRect();
    // The box is taken before and after the change, because the repaint must cover both the place
    // the entities left and the one they moved to.
    CRect changed = BoundOf(set);
    new CUndoGroup;
    vdb->Orthogonalize(set, m_pDialog->m_nDeviation, m_pDialog->m_nAdjust, baseAngle);
    new CUndoGroup;
    changed.UnionRect(changed, BoundOf(set));
    return changed;
}

void COrthoTool::End(CQentXPView* view, int* next) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    if (!view || !next) return;
    if (*next == kToolZoom) {
        // A second XOR pass takes the line off the window. Only the dialog travels on, so the
        // reference line has to be started afresh.
        if (m_pLine) DrawLine(view);
        auto* kept = new COrthoTool;
        kept->m_pDialog = std::move(m_pDialog);
        view->StoreHandOver(kept);
    } else if (*next != kToolOrtho) {
        view->m_nPrevTool = kToolPlain;
    }
}

void COrthoTool::SetToolCursor() {
    if (!m_pCursor)
        m_pCursor = std::make_unique<CAppCursor>(kOrthoBitmap, RGB(0, 255, 255), 11, 20);
    else
        m_pCursor->Show();
}

// Because of the XOR mode the same call shows the line and removes it. Whoever changes an end
// point must therefore call this before and after the change, or a stale line stays behind.
void COrthoTool::DrawLine(CQentXPView* view) {
    if (!m_pLine || !view || !view->m_hWnd || !view->m_pGraph) return;
    CClientDC dc(view);
    CPen pen(PS_DOT, 0, RGB(0, 0, 0));
    CPen* old = dc.SelectObject(&pen);
    const int rop = dc.SetROP2(R2_XORPEN);
    dc.MoveTo(view->m_pGraph->WorldToDevice(m_pLine->start));
    dc.LineTo(view->m_pGraph->WorldToDevice(m_pLine->end));
    dc.SetROP2(rop);
    dc.SelectObject(old);
}

// The world point is a copy, so callers may pass one variable for both points; without a hit it
// keeps its unsnapped value. The set from HitTest is deleted here, as only the point left in
// m_ptSnap is wanted.
BOOL COrthoTool::SnapAt(CQentXPView* view, CPoint world, CPoint& snapped) const {
    CQZVdb* vdb = view->GetDocument()->m_pVdb;
    CEntitySet* hit = vdb->HitTest(world.x, world.y, GetViewHost().GetAperture(), view->m_pGraph, 0);
    if (!hit) return FALSE;
    delete hit;
    snapped = vdb->m_ptSnap;
    return TRUE;
}

BOOL COrthoTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) {
    if (!view || !view->m_pGraph || !m_pDialog) return TRUE;
    m_pView = view;
    CPoint s = view->m_pGraph->DeviceToWorld(x, y);
    if (flags & MK_CONTROL) SnapAt(view, s, s);
    // Both ends start at the same point, so that the first mouse move has a drawn line to cancel.
    m_pLine = std::make_unique<CLine>(CLine{s, s});
    if (view->m_hWnd) view->SetCapture();
    m_bDrag = 1;
    DrawLine(view);
    return TRUE;
}

BOOL COrthoTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    m_pView = view;
    SetToolCursor();
    if (m_pCursor) m_pCursor->SetAperture(flags & MK_CONTROL ? GetViewHost().GetAperture() : 0, 0, TRUE);
    if (!m_bDrag || !m_pLine || !view || !view->m_pGraph) return TRUE;
    DrawLine(view);
    m_pLine->end = CTool::OrthoPoint(m_pLine->start, view->m_pGraph->DeviceToWorld(x, y), flags);
    DrawLine(view);
    return TRUE;
}

BOOL COrthoTool::OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) {
    if (!m_bDrag || !m_pLine || !view || !view->m_pGraph) return TRUE;
    CWaitCursor wait;
    // The line must be removed while it still has the end point it was last drawn with, so this
    // comes before the new end is stored.
    DrawLine(view);
    CPoint end = view->m_pGraph->DeviceToWorld(x, y);
    if (view->m_hWnd && ::GetCapture() == view->m_hWnd) ::ReleaseCapture();
    m_bDrag = 0;
    if (flags & MK_CONTROL) SnapAt(view, end, end);
    m_pLine->end = end;
    const double angle = GetAngle(m_pLine->start, m_pLine->end);
    RepaintWorldRect(view, Straighten(view, angle));
    m_pLine.reset();
    return FALSE;
}

BOOL COrthoTool::OnProperties(CQentXPView* view) {
    if (view) GetViewHost().ShowToolProperties(view, 4);
    return TRUE;
}
