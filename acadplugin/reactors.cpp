// The editor reactor and the deferred saves.
#include "acadplugin/reactors.h"

#include <memory>

#include "acadplugin/acraster.h"
#include "acadplugin/arxapp.h"
#include "acadplugin/frametimer.h"
#include "acadplugin/tempmfc.h"
#include "common/dialogs/filepath.h"
#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/atil.h"

namespace {
// Looked up afresh each time; null when the registry or its editor entry is absent, and the
// reactor is then neither added nor removed.
AcEditor* Editor() {
    AcRxDictionary* sys = acrxSysRegistry();
    return sys ? AcEditor::cast(sys->at("AcEditor")) : nullptr;
}

void FlushDeferredSaves(const CCheckDef& reactor) {
    if (reactor.m_nNoFlush || !g_pArxApp) return;
    CSaveRaster::FlushAll(g_pArxApp->m_pSaveHead);
}
}  // namespace

CCheckDef::CCheckDef() {
    if (AcEditor* ed = Editor()) ed->addReactor(this);
}

CCheckDef::~CCheckDef() {
    if (AcEditor* ed = Editor()) ed->removeReactor(this);
}

void CCheckDef::databaseToBeDestroyed(AcDbDatabase*) {
    // Needed before the flush, which can open a message box and a file dialog.
    CTempMFC state;
    FlushDeferredSaves(*this);
}

void CCheckDef::saveComplete(AcDbDatabase*, const char*) {
    CTempMFC state;
    // The database passed in is not looked at: one completed save offers the deferred saves of all
    // drawings in the list.
    FlushDeferredSaves(*this);
}

// A plain flag, not a count: the next end, cancel or failure clears it, whichever command that
// belongs to.
void CCheckDef::commandWillStart(const char*) { SetCommandActive(true); }
void CCheckDef::commandEnded(const char*) { SetCommandActive(false); }
void CCheckDef::commandCancelled(const char*) { SetCommandActive(false); }
void CCheckDef::commandFailed(const char*) { SetCommandActive(false); }

// --- deferred saves ---------------------------------------------------------------

CSaveRaster* CSaveRaster::Queue(CSaveRaster*& head, AcDbRasterImageDef* def) {
    if (!def) return nullptr;
    AcDbObjectId id = def->objectId();
    if (Search(head, &id, false)) return nullptr;
    // The entry keeps a reference to the caller's head variable, not its value, so that variable
    // must outlive the entry.
    auto* save = new CSaveRaster(head);
    save->m_id = id;
    save->m_pNext = head;
    if (head) head->m_pPrev = save;
    head = save;
    def->addReactor(save);
    return save;
}

bool CSaveRaster::Search(CSaveRaster*& head, const AcDbObjectId* id, bool del) {
    if (!id) {
        const bool any = head != nullptr;
        CSaveRaster* tail = head;
        while (tail && tail->m_pNext) tail = tail->m_pNext;
        // Deleting an entry unlinks it, so the previous one is read first. The result tells
        // whether the list held anything at the start, with or without del.
        while (del && tail) {
            CSaveRaster* prev = tail->m_pPrev;
            delete tail;
            tail = prev;
        }
        return any;
    }
    for (CSaveRaster* s = head; s; s = s->m_pNext) {
        if (s->m_id == *id) {
            // Returning straight after the delete matters, as the loop would otherwise read the
            // next link from the freed entry.
            if (del) delete s;
            return true;
        }
    }
    return false;
}

// The loop ends because each Flush deletes its entry and the destructor moves head on. It must
// therefore be the same variable the entries were queued with. New entries go to the front, so the
// latest one is offered first.
void CSaveRaster::FlushAll(CSaveRaster*& head) {
    while (head) head->Flush();
}

CSaveRaster::~CSaveRaster() {
    // A reactor still attached (a definition that never discarded its image) is taken off.
    AcDbRasterImageDef* def = nullptr;
    // The last argument lets an erased definition be opened too, so the reactor also comes off one
    // of those.
    if (!m_id.isNull() && m_id.isValid() && acdbOpenObject(def, m_id, AcDb::kForRead, true) == Acad::eOk && def) {
        def->removeReactor(this);
        def->close();
    }
    if (m_pPrev) m_pPrev->m_pNext = m_pNext;
    else if (m_head == this) m_head = m_pNext;
    if (m_pNext) m_pNext->m_pPrev = m_pPrev;
}

void CSaveRaster::Flush() {
    AcApDocument* doc = nullptr;
    try {
        if (AcApDocManager* docs = acDocManager) {
            doc = docs->curDocument();
            // A document that could not be locked is forgotten, so the unlock at the end is
            // skipped for it.
            if (doc && docs->lockDocument(doc, AcAp::kWrite) != Acad::eOk) doc = nullptr;
        }
    } catch (...) {
        doc = nullptr;  // no lock then; the definition is still offered
    }
    AcDbRasterImageDef* def = nullptr;
    if (acdbOpenObject(def, m_id, AcDb::kForWrite) == Acad::eOk && def) {
        std::unique_ptr<Atil::Image> copy(def->imageCopy());
        // Keeps onDeleteImage from deleting this entry while Flush is still using it; Flush does
        // that itself as its last step. Calling onDeleteImage directly gives a flush the same
        // steps as a real discard, only on a copy of the image.
        m_bCalledByFlush = true;
        onDeleteImage(def, copy.get());
        copy.reset();
        def->close();
    }
    if (doc) acDocManager->unlockDocument(doc);
    delete this;
}

void CSaveRaster::OfferSave(AcDbRasterImageDef* def, const Atil::Image* image) {
    if (!def) return;
    const CString file = def->sourceFileName();
    CString question;
    question.Format("Save changes to %s?", file.GetString());
    // Any answer but Yes gives up the offer, and the entry is deleted all the same.
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;

    // The main program names the formats it can save this raster in and the
    // list position of the file's own format; the user picks name and type.
    CAcraster raster(def, const_cast<Atil::Image*>(image));
    int index = -1;
    const CString filter = raster.GetSaveFilter(&index, nullptr);
    if (filter.IsEmpty()) return;
    CFileDialogEx dialog(FALSE, nullptr, raster.GetFilePath(), 0x1806, filter, acedGetAcadFrame());
    // The dialog counts its types from 1, the list from 0: position 2 becomes 3 here and is turned
    // back into 2 below. With no known position the first type is preselected.
    dialog.m_ofn.nFilterIndex = DWORD(index >= 0 ? index + 1 : 1);
    dialog.m_ofn.strTitle = "Save raster as";
    if (dialog.DoModal() != IDOK) return;
    int chosen = int(dialog.m_ofn.nFilterIndex) - 1;
    // Any given code asks for the code of the chosen type.
    int code = 0;
    // An empty filter or a negative code ends the offer without saving.
    if (raster.GetSaveFilter(&chosen, &code).IsEmpty() || code < 0) return;
    CWaitCursor wait;
    raster.SaveToFile(dialog.GetPathName(), code, nullptr);
}

bool CSaveRaster::onDeleteImage(const AcDbRasterImageDef* def, const Atil::Image* image) {
    // Taken off first, so the definition no longer refers to this entry while the dialogs run or
    // after the entry has deleted itself.
    if (def) const_cast<AcDbRasterImageDef*>(def)->removeReactor(this);
    if (def && def->imageModified()) {
        CTempMFC state;
        // The current raster's copy is of the image going away.
        if (g_pArxApp && g_pArxApp->m_pRaster) {
            DropCurrentRaster();
            if (CView* view = acedGetAcadDwgView())
                view->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
        }
        OfferSave(const_cast<AcDbRasterImageDef*>(def), image);
    }
    // When the host discards the image the entry is used up, even if nothing was modified and no
    // save was offered. No member may be touched after this.
    if (!m_bCalledByFlush) delete this;
    return false;
}
