// The editor reactor and the deferred saves.
#include "acadplugin/reactors.h"

#include <memory>

#include "acadplugin/acraster.h"
#include "acadplugin/arxapp.h"
#include "acadplugin/frametimer.h"
#include "acadplugin/tempmfc.h"
#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/atil.h"

namespace {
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
    CTempMFC state;
    FlushDeferredSaves(*this);
}

void CCheckDef::saveComplete(AcDbDatabase*, const char*) {
    CTempMFC state;
    FlushDeferredSaves(*this);
}

void CCheckDef::commandWillStart(const char*) { SetCommandActive(true); }
void CCheckDef::commandEnded(const char*) { SetCommandActive(false); }
void CCheckDef::commandCancelled(const char*) { SetCommandActive(false); }
void CCheckDef::commandFailed(const char*) { SetCommandActive(false); }

// --- deferred saves ---------------------------------------------------------------

CSaveRaster* CSaveRaster::Queue(CSaveRaster*& head, AcDbRasterImageDef* def) {
    if (!def) return nullptr;
    AcDbObjectId id = def->objectId();
    if (Search(head, &id, false)) return nullptr;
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
        while (del && tail) {
            CSaveRaster* prev = tail->m_pPrev;
            delete tail;
            tail = prev;
        }
        return any;
    }
    for (CSaveRaster* s = head; s; s = s->m_pNext) {
        if (s->m_id == *id) {
            if (del) delete s;
            return true;
        }
    }
    return false;
}

void CSaveRaster::FlushAll(CSaveRaster*& head) {
    while (head) head->Flush();
}

CSaveRaster::~CSaveRaster() {
    // A reactor still attached (a definition that never discarded its image) is taken off.
    AcDbRasterImageDef* def = nullptr;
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
            if (doc && docs->lockDocument(doc, AcAp::kWrite) != Acad::eOk) doc = nullptr;
        }
    } catch (...) {
        doc = nullptr;  // no lock then; the definition is still offered
    }
    AcDbRasterImageDef* def = nullptr;
    if (acdbOpenObject(def, m_id, AcDb::kForWrite) == Acad::eOk && def) {
        std::unique_ptr<Atil::Image> copy(def->imageCopy());
        m_bCalledByFlush = true;
        onDeleteImage(def, copy.get());
        copy.reset();
        def->close();
    }
    if (doc) acDocManager->unlockDocument(doc);
    delete this;
}

void CSaveRaster::OfferSave(AcDbRasterImageDef* def, const Atil::Image* image) {
    // The question "Save changes to %s?" and, on Yes, the save dialog with
    // the raster formats the main program offers and the save of the
    // wrapped definition and image through it belong here.
    (void)def;
    (void)image;
}

bool CSaveRaster::onDeleteImage(const AcDbRasterImageDef* def, const Atil::Image* image) {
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
    if (!m_bCalledByFlush) delete this;
    return false;
}
