// Undo records and Edit > Undo.
#include "vector/undo.h"

#include "platform/gdi/crgn.h"
#include "vector/entity.h"
#include "vector/entityset.h"
#include "vector/enttext.h"
#include "raster/traster.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

// --- CUndo ----------------------------------------------------------------------------

CUndo::CUndo() : m_pOwner(g_pActiveDoc) {
    // Without an active document the record joins no list, and the destructor then has nothing to
    // unlink.
    if (!m_pOwner) return;
    CUndo*& head = m_pOwner->UndoHead();
    m_pNext = head;
    head = this;
}

CUndo::~CUndo() {
    if (!m_pOwner) return;
    // The record is normally the head; unlink it wherever it is.
    for (CUndo** p = &m_pOwner->UndoHead(); *p; p = &(*p)->m_pNext) {
        // p is the address of the link that leads to the record, so the head and a record further
        // down are taken out by the same assignment.
        if (*p == this) {
            *p = m_pNext;
            break;
        }
    }
    m_pNext = nullptr;
}

void CUndo::Undo() {
    try {
        Restore();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    // This runs after a failed Restore too. The destructor unlinks the record, which is what
    // brings UndoLast to the next head; the record must not be touched after the call.
    delete this;
}

CQZVdb* CUndo::GetVdb() const {
    CQZVdb* vdb = m_pOwner ? m_pOwner->GetVdb() : nullptr;
    return vdb ? vdb : g_pActiveVdb;
}

// --- raster records ------------------------------------------------------------------------

namespace {
// A copy of the part of the raster's current page inside the region (the
// whole page without one), in memory with the page's own pixels.
CTRaster* CopyPagePart(CTRaster* raster, CRgn* region, CRect& box) {
    // A null copy makes Restore do nothing, so an unloaded raster leaves a harmless record.
    if (!raster || !raster->IsLoaded()) return nullptr;
    CSize size = raster->GetSize();
    CRgn whole;
    CRgn* rgn = region;
    if (!rgn) {
        whole.CreateRectRgn(0, 0, size.cx, size.cy);
        rgn = &whole;
    }
    rgn->GetRgnBox(&box);
    CRect page(0, 0, size.cx, size.cy);
    // The box is cut to the page because its corner is where Restore pastes: a region box of (-10,
    // -10)-(50, 50) becomes (0, 0)-(50, 50).
    if (!box.IntersectRect(&box, &page)) return nullptr;
    auto* copy = new CTRaster(raster, rgn);
    if (!copy->IsLoaded()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

CRgn* CopyRegion(CRgn* region) {
    if (!region) return nullptr;
    auto* r = new CRgn();
    // CopyRgn needs an existing region as its target, so an empty one is made first.
    r->CreateRectRgn(0, 0, 0, 0);
    r->CopyRgn(region);
    return r;
}
}  // namespace

CUndoRasEdit::CUndoRasEdit(CTRaster* pRaster, CRgn* pRegion)
    : m_pRegion(CopyRegion(pRegion)), m_pRaster(pRaster), m_nPage(pRaster ? pRaster->GetCurrentPage() : 0) {
    // The call fills m_rcBox as well as giving the copy, and m_rcBox is constructed after
    // m_pSaved, so this stands in the body and not in the initialiser list.
    m_pSaved = CopyPagePart(pRaster, pRegion, m_rcBox);
}

CUndoRasEdit::~CUndoRasEdit() {
    delete m_pSaved;
    delete m_pRegion;
}

void CUndoRasEdit::Restore() {
    // The page may have been deleted since the record was made; its old number is then beyond the
    // count and nothing is restored.
    if (!m_pRaster || !m_pSaved || m_nPage >= m_pRaster->GetPageCount()) return;
    const int current = m_pRaster->GetCurrentPage();
    if (m_pRaster->SetPage(m_nPage)) {
        if (m_pRegion) {
            m_pRaster->SetClipRegion(m_pRegion);
            m_pRaster->Paste(m_pSaved, m_rcBox.left, m_rcBox.top, FALSE);
            m_pRaster->ClearClipRegion();
        } else if (m_pRaster->InsertPage(m_pSaved, m_nPage) == m_nPage) {
            // The saved page now has the number m_nPage and the edited one has moved up by one, so
            // for page 2 it is page 3 that goes. Inserting first means that a failed insert leaves
            // the edited page where it was.
            m_pRaster->DeletePage(m_nPage + 1);
        }
        m_pRaster->SetModified(TRUE);
    }
    m_pRaster->SetPage(current);
}

void CUndoRasterHost::RecordRasterEdit(CTRaster* raster) {
    // The new record links itself into the document's list, which then owns it. The test is needed
    // because without a document no list would hold it.
    if (g_pActiveDoc) new CUndoRasEdit(raster, nullptr);
}

CUndoRasEditFree::CUndoRasEditFree(CTRaster* pRaster, CRgn* pRegion)
    : m_pRaster(pRaster), m_nPage(pRaster ? pRaster->GetCurrentPage() : 0) {
    m_pPatch = CopyPagePart(pRaster, pRegion, m_rcBox);
}

CUndoRasEditFree::~CUndoRasEditFree() { delete m_pPatch; }

void CUndoRasEditFree::Restore() {
    if (!m_pRaster || !m_pPatch || m_nPage >= m_pRaster->GetPageCount()) return;
    const int current = m_pRaster->GetCurrentPage();
    if (m_pRaster->SetPage(m_nPage)) {
        m_pRaster->Paste(m_pPatch, m_rcBox.left, m_rcBox.top, FALSE);
        m_pRaster->SetModified(TRUE);
    }
    m_pRaster->SetPage(current);
}

// --- vector records ------------------------------------------------------------------------

CUndoVecAdd::CUndoVecAdd(CObList* pList, POSITION pos) : m_pList(pList), m_pos(pos) {
    ENSURE_ARG(pList && pos);
    // Restore finds the entity by this id and not by the position, which may be out of date by
    // then.
    if (auto* e = dynamic_cast<CEntity*>(pList->GetAt(pos))) m_id = e->GetId();
}

void CUndoVecAdd::Restore() {
    CQZVdb* vdb = GetVdb();
    if (!vdb) return;
    CEntity* e = vdb->FindEntityById(m_id);
    // FindEntityById can also give an attribute's text. That has no position in the list, so it
    // ends at the next test like an entity that is gone.
    POSITION pos = e ? vdb->FindEntity(e) : nullptr;
    if (!pos) return;  // gone already: nothing to take back
    vdb->NoteChange();
    vdb->GetEntityList()->RemoveAt(pos);
    if (vdb->m_pCurrentEntity == e) vdb->m_pCurrentEntity = nullptr;
    delete e;
}

CUndoVecDel::CUndoVecDel(CEntity* pEntity, CObList* pList, const GUID& precedingId, CQZVdb* pVdb)
    : m_pList(pList), m_preceding(precedingId), m_pEntity(pEntity), m_pVdb(pVdb) {
    if (m_pEntity) m_pEntity->SetSelected(0);
}

CUndoVecDel::~CUndoVecDel() { delete m_pEntity; }

void CUndoVecDel::Restore() {
    CQZVdb* vdb = m_pVdb ? m_pVdb : GetVdb();
    if (!vdb || !m_pEntity) return;
    vdb->NoteChange();
    CEntity* before = vdb->FindEntityById(m_preceding);
    POSITION after = before ? vdb->FindEntity(before) : nullptr;
    // Without its predecessor the entity was the first: it goes back to the
    // head, so that the drawing order comes back.
    if (after)
        vdb->GetEntityList()->InsertAfter(after, m_pEntity);
    else
        vdb->GetEntityList()->AddHead(m_pEntity);
    m_pEntity->SetVdb(vdb);
    vdb->m_bExtentDirty = 0;
    // The list owns the entity again; a pointer left here would make the destructor delete it.
    m_pEntity = nullptr;
}

CUndoVecEdit::CUndoVecEdit(CEntity* pEntity, int flags, POSITION movePos)
    : m_pSnapshot(nullptr), m_pos(nullptr), m_nFlags(static_cast<WORD>(flags)), m_movePos(movePos) {
    ENSURE_ARG(pEntity);
    m_id = pEntity->GetId();
    // The position stays null for an attribute's text, which lives in its entity and not in the
    // list. Restore chooses its branch by this.
    if (CQZVdb* vdb = GetVdb()) m_pos = vdb->FindEntity(pEntity);
    if (m_nFlags & kMove) {
        m_pSnapshot = pEntity;
    } else {
        m_pSnapshot = pEntity->Clone();
        if (m_pSnapshot) {
            m_pSnapshot->m_bSelected = FALSE;
            m_pSnapshot->m_nGrabbedGrip = 0;
        }
    }
}

CUndoVecEdit::~CUndoVecEdit() {
    if (!(m_nFlags & kMove)) delete m_pSnapshot;
}

void CUndoVecEdit::Restore() {
    CQZVdb* vdb = GetVdb();
    if (!vdb || !m_pSnapshot) return;
    vdb->NoteChange();
    if (m_pos) {
        CEntity* current = vdb->FindEntityById(m_id);
        if (!current || !vdb->FindEntity(current)) return;
        // ReplaceEntity would otherwise leave a CUndoVecReplace for the very step that is being
        // taken back.
        CUndoSuspender suspend;
        if (m_nFlags & kMove) {
            vdb->MoveEntityAfter(current, m_movePos);
        } else if (vdb->ReplaceEntity(current, m_pSnapshot)) {
            // The list has taken the snapshot over, and ReplaceEntity leaves the entity it
            // replaced to its caller, which is why that one is deleted here.
            m_pSnapshot = nullptr;
            delete current;
        }
        return;
    }
    if (m_nFlags & kMove) return;
    CEntAttrib* entry = vdb->FindAttributeEntry(m_id);
    auto* text = dynamic_cast<CEntityText*>(m_pSnapshot);
    if (!entry || !text) return;
    // The attribute entry owns its text, so the edited text is freed before the snapshot takes its
    // place.
    delete entry->pText;
    entry->pText = text;
    m_pSnapshot = nullptr;
}

CUndoVecReplace::CUndoVecReplace(CEntity* pReplaced, CObList* pList, const GUID& newId)
    : m_pClone(pReplaced ? pReplaced->Clone() : nullptr), m_pList(pList), m_newId(newId) {}

CUndoVecReplace::~CUndoVecReplace() { delete m_pClone; }

void CUndoVecReplace::Restore() {
    CQZVdb* vdb = GetVdb();
    if (!vdb || !m_pClone) return;
    CEntity* current = vdb->FindEntityById(m_newId);
    POSITION pos = current ? vdb->FindEntity(current) : nullptr;
    if (!pos) return;  // the new entity is gone: the record is dropped
    vdb->NoteChange();
    // SetAt keeps the position, so the entity comes back at the same place in the drawing order.
    vdb->GetEntityList()->SetAt(pos, m_pClone);
    m_pClone->SetVdb(vdb);
    if (vdb->m_pCurrentEntity == current) vdb->m_pCurrentEntity = m_pClone;
    m_pClone = nullptr;
    delete current;
}

// --- the list ----------------------------------------------------------------------------------

void UndoLast(IUndoOwner* pDoc, BOOL bUpdateViews) {
    if (!pDoc || !pDoc->UndoHead()) return;
    // The selection holds list positions, and the records are about to remove and insert entities,
    // so it has to go first.
    if (CQZVdb* vdb = pDoc->GetVdb()) vdb->ClearSelection();
    // Records look up the active document; it is this one while they run.
    IUndoOwner* previous = g_pActiveDoc;
    g_pActiveDoc = pDoc;
    CUndoSuspender suspend;  // taking changes back records nothing new
    // A reference to the owner's own head pointer: after each Undo it already shows the next
    // record.
    CUndo*& head = pDoc->UndoHead();
    if (head->IsGroup()) {
        // This takes off the closing group record; the loop then runs down to the opening one,
        // which goes last. With group, edit, add, group on the list, four records go. The first
        // group record met ends the bracket, so brackets cannot be nested.
        head->Undo();
        while (head && !head->IsGroup()) head->Undo();
        if (head) head->Undo();
    } else {
        head->Undo();
    }
    g_pActiveDoc = previous;
    if (bUpdateViews) pDoc->UpdateAllViews();
}

// Deleting a record unlinks it and brings up the next head, which is what ends the loop. No change
// is put back; the records just free what they own.
void ClearUndoList(IUndoOwner* pDoc) {
    if (!pDoc) return;
    while (CUndo* head = pDoc->UndoHead()) delete head;
}
