/*
 * Turns entities about a point, either by a handle the user drags or so that a clicked line stands
 * upright. The first tool keeps the selection's frame and a handle, previews the turn in XOR and
 * applies it on the press; an emptied frame then tells End that the turn was made. The second
 * reads the clicked line's direction from the database after a hit test and turns about the
 * clicked point. Both enclose the change in undo groups, repaint the bounds from before and after
 * it, and return FALSE from the press.
 */
#include "view/tools/vecrotate.h"

#include <cmath>

#include "document/qentxpdoc.h"
#include "raster/geometry.h"
#include "vector/entityset.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "view/qentxpview.h"
#include "view/tools/rastools.h"
#include "view/tools/vecpoly.h"
#include "view/viewhost.h"

IMPLEMENT_DYNAMIC(CVecRotateTool, CTool)
IMPLEMENT_DYNAMIC(CVerticalTool, CTool)

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr UINT kBitmapRotate = 232, kIconVertical = 485;
constexpr UINT kIdsOnlySelected = 17862;

CString ToolString(UINT id, LPCTSTR fallback) {
    CString text;
    if (!GetViewHost().LoadString(id, text) || text.IsEmpty()) text = fallback;
    return text;
}

CQZVdb* Database(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    return doc ? doc->m_pVdb : nullptr;
}

CEntitySet* Selection(CQentXPView* view) {
    CQZVdb* vdb = Database(view);
    return vdb ? vdb->GetSelection() : nullptr;
}

CRect BoundOf(CEntity* e) {
    // Zeroed first, so a null entity yields an empty rectangle, which adds nothing to a union.
    RECT r{};
    if (e) e->GetBoundRect(&r, 0);
    return r;
}

}  // namespace

// Directions up to pi end at pi/2, the others at 3 pi/2, and the turn is never negative. In
// degrees: 30 turns by 60 to 90; 120 turns by 330 to 450, which is 90; 200 turns by 70 to 270; 300
// turns by 330 to 630, which is 270.
double VerticalTurn(double d) {
    if (d <= kPi / 2) return kPi / 2 - d;
    if (d <= kPi) return 2 * kPi - (d - kPi / 2);
    if (d <= 3 * kPi / 2) return 3 * kPi / 2 - d;
    return 2 * kPi - (d - 3 * kPi / 2);
}

// --- CVecRotateTool -------------------------------------------------------------------------

CVecRotateTool::CVecRotateTool() = default;

// The angle is not stored but worked out from frame and handle, so moving the handle is all it
// takes to change the turn.
double CVecRotateTool::GetTurn() const { return GetAngle(GetCentre(), m_ptHandle); }

BOOL CVecRotateTool::Begin(CQentXPView* view) {
    SetState(1);
    CEntitySet* sel = Selection(view);
    if (!sel) return FALSE;
    m_rcFrame = BoundOf(sel);
    const CPoint c = GetCentre();
    // The handle starts one frame width beside the centre and level with it, so the preview begins
    // without a turn.
    m_ptHandle = CPoint(c.x + m_rcFrame.Width(), c.y);
    DrawFeedback(view);
    if (view && view->m_hWnd) view->SetCapture();
    return TRUE;
}

void CVecRotateTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    // A frame that is still filled means no press was made, so the XOR preview is still on the
    // screen and the drawing below erases it. After a press the frame is empty and the next tool
    // is left as it is.
    if (!m_rcFrame.IsRectEmpty()) {
        // Left without a turn: the selection tool comes back.
        DrawFeedback(view);
        if (next) *next = kToolVecArrow;
    }
    ::ReleaseCapture();
}

void CVecRotateTool::SetToolCursor() {
    if (!m_pCursor) m_pCursor = std::make_unique<CAppCursor>(kBitmapRotate, RGB(0, 255, 255), 11, 11);
    else m_pCursor->Show();
}

// Draws in XOR, so a second call with the same frame, handle and selection erases the first. Every
// change to one of them must therefore stand between an erasing and a drawing call.
void CVecRotateTool::DrawFeedback(CQentXPView* view) {
    if (!view || !view->m_hWnd || !view->m_pGraph || m_rcFrame.IsRectEmpty()) return;
    CClientDC dc(view);
    CTGraph* g = view->m_pGraph;
    // The graph is lent a DC that lives only in this function; the old one must be back before
    // returning.
    CDC* old = g->GetDC();
    g->SetDC(&dc);
    CPen pen(PS_DOT, 0, RGB(0, 0, 0));
    const int rop = dc.SetROP2(R2_XORPEN);
    CPen* oldPen = dc.SelectObject(&pen);
    const CPoint c = GetCentre();
    const double a = GetTurn();
    const CPoint corners[] = {{m_rcFrame.left, m_rcFrame.top},
                              {m_rcFrame.right, m_rcFrame.top},
                              {m_rcFrame.right, m_rcFrame.bottom},
                              {m_rcFrame.left, m_rcFrame.bottom}};
    g->WMoveTo(RotatePoint(corners[0], c, a));
    // The index wraps at 4, so the last line returns to the first corner and closes the frame.
    for (int i = 1; i <= 4; ++i) g->WLineTo(RotatePoint(corners[i % 4], c, a));
    g->WMoveTo(c);
    g->WLineTo(m_ptHandle);
    if (CEntitySet* sel = Selection(view)) sel->DrawRotateFeedback(g, c.x, c.y, a);
    dc.SelectObject(oldPen);
    dc.SetROP2(rop);
    g->SetDC(old);
}

BOOL CVecRotateTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    DrawFeedback(view);
    m_ptHandle = GetSnapPoint(view, x, y, flags, FALSE);
    // Shift moves the handle onto the nearer axis through the centre: an offset of 30 by 10
    // becomes 30 by 0. Equal offsets go to the vertical axis.
    if (flags & MK_SHIFT) {
        const CPoint c = GetCentre();
        if (std::abs(m_ptHandle.y - c.y) < std::abs(m_ptHandle.x - c.x)) m_ptHandle.y = c.y;
        else m_ptHandle.x = c.x;
    }
    DrawFeedback(view);
    return TRUE;
}

BOOL CVecRotateTool::OnContextMenu(CQentXPView*, int, int, UINT, CMenu* menu) {
    if (menu) {
        menu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
        menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, kCmdToolCancel, ToolString(kIdsCancel, "Cancel"));
    }
    return TRUE;
}

BOOL CVecRotateTool::OnLButtonDown(CQentXPView* view, int, int, UINT) {
    // Erases the preview while the selection is still unturned; afterwards its outline would no
    // longer match.
    DrawFeedback(view);
    CEntitySet* sel = Selection(view);
    if (sel) {
        new CUndoGroup;
        const CPoint c = GetCentre();
        // The turn comes from the last mouse move; the position of the press itself is not used.
        sel->Rotate(c.x, c.y, GetTurn());
        new CUndoGroup;
        // The frame still holds the bounds from before the turn, so the union covers the old and
        // the new place.
        RepaintWorldRect(view, m_rcFrame | BoundOf(sel));
    }
    m_rcFrame.SetRectEmpty();
    return FALSE;
}

// --- CVerticalTool --------------------------------------------------------------------------

CVerticalTool::CVerticalTool() : CVerticalTool(kIconVertical, 15, 14) {}

CVerticalTool::CVerticalTool(UINT icon, int hotX, int hotY) { m_pSnapCursor = new CColorCursor(icon, hotX, hotY); }

BOOL CVerticalTool::Begin(CQentXPView* view) {
    SetState(1);
    if (!view) return TRUE;
    const CTool* handed = view->PeekHandOver();
    // A tool of the same class handed over its choice, so the user is not asked again.
    if (handed && handed->GetRuntimeClass() == GetRuntimeClass()) {
        m_bAll = static_cast<const CVerticalTool*>(handed)->m_bAll;
    } else if (Selection(view)) {
        const CString question = ToolString(kIdsOnlySelected, "Adjust only selected entities ?");
        // Yes turns only the selection. Without a selection there is no question, and m_bAll keeps
        // its initial 1.
        m_bAll = AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION) == IDYES ? 0 : 1;
    }
    view->StoreHandOver(nullptr);
    return TRUE;
}

void CVerticalTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    if (!view || !next) return;
    if (*next == kToolZoom) {
        // Zooming only interrupts the tool, so a new one carries the choice across. MakeKept must
        // return the tool's own class, or the class check in Begin rejects it.
        CVerticalTool* kept = MakeKept();
        kept->m_bAll = m_bAll;
        view->StoreHandOver(kept);
    } else if (*next != GetToolId()) {
        view->m_nPrevTool = kToolPlain;
    }
}

void CVerticalTool::SetToolCursor() {
    if (m_pSnapCursor) m_pSnapCursor->SetShape(0);
}

BOOL CVerticalTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    CTool::OnMouseMove(view, x, y, flags);
    GetSnapPoint(view, x, y, flags, FALSE);
    return TRUE;
}

BOOL CVerticalTool::OnProperties(CQentXPView* view) {
    if (view) GetViewHost().ShowToolProperties(view, 4);
    return TRUE;
}

BOOL CVerticalTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) {
    const CPoint p = GetSnapPoint(view, x, y, flags, TRUE);
    CQZVdb* vdb = Database(view);
    if (!vdb || !view->m_pGraph) return FALSE;
    CWaitCursor wait;
    CEntitySet* hit = vdb->HitTest(p.x, p.y, GetViewHost().GetAperture(), view->m_pGraph, 0);
    if (!hit) return FALSE;
    new CUndoGroup;
    // The set only shows that something was hit and is deleted here; the line's direction is read
    // from m_dMeasured.
    delete hit;
    const double r = TurnFor(vdb->m_dMeasured);
    CRect changed;
    CEntitySet* sel = vdb->GetSelection();
    if (m_bAll || !sel) {
        // Set before the extent is asked for, because the rectangle has to take in every entity.
        vdb->m_bExtentDirty = 1;
        CEntitySet* all = vdb->SelectInRect(vdb->GetExtent(0), 0);
        if (all) {
            changed = BoundOf(all);
            // Turning about the clicked point keeps that point of the line in place.
            all->Rotate(p.x, p.y, r);
            changed |= BoundOf(all);
            // This set was made for the call and is deleted, while the selection in the other
            // branch stays with the database.
            delete all;
        }
    } else {
        changed = BoundOf(sel);
        sel->Rotate(p.x, p.y, r);
        changed |= BoundOf(sel);
    }
    new CUndoGroup;
    RepaintWorldRect(view, changed);
    return FALSE;
}
