// Pasting the vector package from the clipboard.
#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "common/tguid.h"
#include "vector/entity.h"
#include "vector/entityset.h"
#include "vector/entpoly.h"
#include "vector/vclipboard.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "winapi.h"

// Turns a package of archived entities into new entities of the database and selects them.
// PasteFromClipboard fetches the bytes and PastePackage does the work in stages: check the length,
// read the entities into temporaries that own them, give clashing identifiers new values, then add
// and select. The list and the selection are touched only in the last stage, so a package that
// cannot be read leaves both alone.
BOOL CQZVdb::PasteFromClipboard() {
    std::vector<BYTE> block;
    if (!GetVectorHost().GetClipboard().GetData(kVectorPackageFormat, block)) return FALSE;
    return PastePackage(block.data(), block.size());
}

BOOL CQZVdb::PastePackage(const BYTE* data, size_t size) {
    MakeActive();
    if (!data || size < 4) return FALSE;
    // The length is stored low byte first: 10 01 00 00 (hex) is 272. A set top bit makes n
    // negative, which the next check refuses; bytes beyond n are ignored.
    const int n = static_cast<int>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24));
    if (n <= 0 || static_cast<size_t>(n) > size - 4) return FALSE;

    // Read every entity first; a damaged package changes nothing.
    std::vector<std::unique_ptr<CEntity>> pasted;
    const BYTE saveClipboard = m_bClipboard;
    const int saveSchema = g_nSchemaVersion;
    // Both settings apply to the reading alone and are put back after the try block, whether it
    // succeeded or threw.
    m_bClipboard = 1;
    g_nSchemaVersion = kCurrentSchemaVersion;
    BOOL ok = TRUE;
    try {
        CEntityLoadScope scope;
        CMemFile file(const_cast<BYTE*>(data + 4), static_cast<UINT>(n), 0);
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete, 4096);
        DWORD_PTR count = ar.ReadCount();
        ar.CheckRemaining(count, 2);
        for (DWORD_PTR i = 0; i < count; ++i) {
            CObject* o = ar.ReadObject(nullptr);
            // A refused object already has an owner, so it is not deleted here; keeping it would
            // free it twice.
            if (!o || !CEntityLoadScope::Adopt(o)) AfxThrowArchiveException(CArchiveException::badIndex);
            auto* e = dynamic_cast<CEntity*>(o);
            if (!e || dynamic_cast<CEntitySet*>(e)) {
                // Not yet in pasted, so nothing else would free it when the exception leaves the
                // loop.
                delete o;
                AfxThrowArchiveException(CArchiveException::badClass);
            }
            // A polyline without segments has nothing to paste.
            if (auto* p = dynamic_cast<CEntityPolyline*>(e); p && p->GetSegmentCount() == 0) {
                delete e;
                continue;
            }
            pasted.emplace_back(e);
        }
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        ok = FALSE;
    }
    m_bClipboard = saveClipboard;
    g_nSchemaVersion = saveSchema;
    if (!ok || pasted.empty()) return FALSE;

    // Identifiers stay unique in the database even when the package was
    // written with real identifiers (a copy made without the clipboard flag).
    using Key = std::array<BYTE, sizeof(GUID)>;
    auto keyOf = [](const GUID& g) {
        Key k;
        std::memcpy(k.data(), &g, sizeof g);
        return k;
    };
    std::set<Key> ids;
    for (POSITION p = m_pEntities->GetHeadPosition(); p;) ids.insert(keyOf(static_cast<CEntity*>(m_pEntities->GetNext(p))->GetId()));
    for (auto& e : pasted) {
        // The insert both tests and reserves the identifier. If two pasted entities share one, the
        // first keeps it and the second draws new ones until an insert succeeds.
        while (!ids.insert(keyOf(e->GetId())).second) {
            e->SetId(CTGuid::Generate());
        }
    }

    ClearSelection();
    m_pSelection = new CEntitySet(m_pEntities);
    m_pSelection->SetVdb(this);
    const int page = g_pActiveDoc ? g_pActiveDoc->GetCurrentPage() : 0;
    for (auto& e : pasted) {
        e->SetUser(0);
        e->SetPage(page);
        // The temporary gives up ownership here; the selection refers to the entity by its list
        // position.
        POSITION pos = AddEntity(e.release(), nullptr);
        m_pSelection->Add(pos);
    }
    if (m_pSelection->GetCount() == 0) {
        delete m_pSelection;
        m_pSelection = nullptr;
        return FALSE;
    }
    return TRUE;
}
