// The corner commands of a polyline grabbed with the vector selection tool:
// a corner inserted at the snap point, a soft corner switched at the grabbed
// vertex, and the polyline broken open at a vertex.
#include <memory>

#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "vector/entityset.h"
#include "vector/entpoly.h"
#include "vector/undo.h"
#include "vector/vdb.h"

namespace {

// The grabbed vertex of a plain kind (2) and its index; FALSE for any other
// grab and when nothing is grabbed.
BOOL GrabbedPlainVertex(CEntityPolyline* poly, int& index) {
    try {
        return poly->GetSelectedVertex(index) == 2;
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    }
}

}  // namespace

void CQentXPDoc::PushUndoBracket() {
    g_pActiveDoc = this;
    if (IsUndoRecording()) new CUndoGroup;
}

void CQentXPDoc::RepaintWorld(const RECT& r) {
    CWorldRectHint hint(r);
    CDocument::UpdateAllViews(nullptr, 0, &hint);
}

void CQentXPDoc::OnInsertCorner() {
    if (!m_pVdb) return;
    CEntity* e = m_pVdb->GetCurrentEntity();
    // Without a current entity in the list there is nothing to split.
    if (!e || !m_pVdb->FindEntity(e)) return;
    PushUndoBracket();
    RECT r;
    e->GetBoundRect(&r, 0);
    e->RecordUndo();
    if (auto* poly = dynamic_cast<CEntityPolyline*>(e); poly && poly->m_nHitSegment <= -10) {
        try {
            e = poly->GetSelectedHole(poly->m_nHitSegment);
        } catch (CException* ex) {
            ex->Delete();
            PushUndoBracket();
            return;
        }
    }
    const int width = e->GetLineWidth();
    if (CEntity* split = e->SplitAtSnapPoint()) {
        if (m_pVdb->ReplaceEntity(e, split)) {
            delete e;
            e = split;
        } else {
            delete split;
        }
    }
    e->SetLineWidth(width);
    PushUndoBracket();
    RepaintWorld(r);
}

void CQentXPDoc::OnLockCorner() {
    if (!m_pVdb) return;
    CEntitySet* sel = m_pVdb->GetSelection();
    if (!sel || sel->GetCount() < 1) return;
    auto* poly = dynamic_cast<CEntityPolyline*>(sel->GetEntity(nullptr));
    if (!poly || poly->GetCornerGrip() != 0) return;
    int index = 0;
    if (!GrabbedPlainVertex(poly, index)) return;
    // A vertex of a grabbed hole is the hole's own corner.
    CEntityPolyline* owner = poly;
    if (poly->m_nGrabbedGrip <= -10) {
        try {
            owner = poly->GetSelectedHole(poly->m_nGrabbedGrip);
        } catch (CException* ex) {
            ex->Delete();
            return;
        }
    }
    RECT r;
    poly->GetBoundRect(&r, 0);
    g_pActiveDoc = this;
    owner->ToggleSoftCorner(index);
    RECT after;
    poly->GetBoundRect(&after, 0);
    UniteBounds(r, after);
    RepaintWorld(r);
}

void CQentXPDoc::OnBreak() {
    if (!m_pVdb) return;
    const CPoint at = m_pVdb->m_ptSnap;
    OnInsertCorner();
    CEntity* current = m_pVdb->GetCurrentEntity();
    if (current && m_pVdb->FindEntity(current) && current->HitGrip(at.x, at.y, 0)) OnBreakPoly();
}

void CQentXPDoc::OnBreakPoly() {
    if (!m_pVdb) return;
    auto* poly = dynamic_cast<CEntityPolyline*>(m_pVdb->GetCurrentEntity());
    if (!poly || !m_pVdb->FindEntity(poly)) return;
    int index = 0;
    if (!GrabbedPlainVertex(poly, index)) return;
    PushUndoBracket();
    RECT r;
    poly->GetBoundRect(&r, 0);
    CEntity* second = nullptr;
    try {
        second = poly->OpenAt(index);
    } catch (CException* ex) {
        ex->Delete();
    }
    if (second) {
        // A part of one segment goes on as that segment.
        if (CEntity* single = poly->DetachSingleSegment()) {
            if (m_pVdb->ReplaceEntity(poly, single)) {
                delete poly;
                m_pVdb->Select(m_pVdb->FindEntity(single), TRUE);
                single->SetSelected(TRUE);
            } else {
                delete single;
            }
        }
        if (auto* rest = dynamic_cast<CEntityPolyline*>(second)) {
            if (CEntity* single = rest->DetachSingleSegment()) {
                delete rest;
                second = single;
            }
        }
        POSITION pos = m_pVdb->AddEntity(second, nullptr);
        m_pVdb->Select(pos, FALSE);
        second->SetSelected(TRUE);
    }
    PushUndoBracket();
    RepaintWorld(r);
}
