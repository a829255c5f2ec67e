// The archive form of the vector database. Writing always gives the newest
// form; reading follows the schema version of the file (g_nSchemaVersion).
//
//   stored metafiles   (52+)  count, then per entry int64 key and the CWmfReffs form
//   pages              (52+)  count, then per page an object reference to a CQZVPage
//   line types         (65+)  count, then per line type the CLinetype form
//   markup users       (52+)  count, then per user uint32 key and the CUser form
//   layers                    count, then per layer uint16 number and an object reference
//   entities                  count, then per entity an object reference, in list order
//   extent                    four int32
//   current layer, colour     int16, int32
//   status, layer prefix (52+) int32, string
//   current page       (61+)  int32
//   XML-origin flag    (62+)  byte
//
// Reading takes everything into temporaries first: a damaged archive raises
// its archive exception and leaves the database as it was. Every object read
// is adopted (CEntityLoadScope) before it is kept, so a back reference to an
// object that has an owner is refused; a caller that reads objects of its own
// from the same archive before the database adopts them in an enclosing scope.
#include <memory>
#include <vector>

#include "vector/entity.h"
#include "vector/entityset.h"
#include "vector/entpoly.h"
#include "vector/entwmf.h"
#include "vector/layer.h"
#include "vector/vdb.h"
#include "vector/vdbquery.h"
#include "vector/vglobals.h"

namespace {

// A polyline that holds no segment has no geometry to draw, hit or measure.
bool IsEmptyPolyline(const CEntity* e) {
    const auto* p = dynamic_cast<const CEntityPolyline*>(e);
    return p && p->GetSegmentCount() == 0;
}

// The next object of the archive, adopted.
template <class T>
T* ReadOwned(CArchive& ar, const CRuntimeClass* cls) {
    CObject* o = ar.ReadObject(cls);
    if (!o) return nullptr;
    if (!CEntityLoadScope::Adopt(o))
        AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    auto* t = dynamic_cast<T*>(o);
    if (!t) {
        delete o;
        AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    }
    return t;
}

struct ReadParts {
    std::vector<std::pair<ULONGLONG, std::unique_ptr<CWmfReffs>>> wmf;
    std::vector<std::unique_ptr<CQZVPage>> pages;
    std::vector<CLinetype> linetypes;
    std::vector<std::pair<DWORD, CUser>> users;
    std::vector<std::pair<WORD, std::unique_ptr<CLayer>>> layers;
    std::vector<std::unique_ptr<CEntity>> entities;
    RECT extent{};
    short curLayer = 0;
    int curColor = -1;
    int status = 0;
    CString prefix;
    int curPage = 0;
    BYTE xmlOrigin = 0;
};

}  // namespace

void CQZVdb::Serialize(CArchive& ar) {
    MakeActive();
    if (ar.IsStoring()) {
        // Hidden entities are written with their real pages.
        CVdbRealPages realPages(this);
        ar.WriteCount(static_cast<DWORD_PTR>(m_wmfRefs.GetCount()));
        for (POSITION p = m_wmfRefs.GetStartPosition(); p;) {
            ULONGLONG key;
            CWmfReffs* ref;
            m_wmfRefs.GetNextAssoc(p, key, ref);
            ar << key;
            ref->Serialize(ar);
        }
        ar.WriteCount(static_cast<DWORD_PTR>(m_aPages.GetSize()));
        for (INT_PTR i = 0; i < m_aPages.GetSize(); ++i) ar.WriteObject(m_aPages[i]);
        ar.WriteCount(static_cast<DWORD_PTR>(m_aLinetypes.GetSize()));
        for (INT_PTR i = 0; i < m_aLinetypes.GetSize(); ++i) m_aLinetypes[i].Serialize(ar);
        ar.WriteCount(static_cast<DWORD_PTR>(m_users.GetCount()));
        for (POSITION p = m_users.GetStartPosition(); p;) {
            DWORD key;
            CUser user;
            m_users.GetNextAssoc(p, key, user);
            ar << key;
            user.Serialize(ar);
        }
        ar.WriteCount(static_cast<DWORD_PTR>(m_pLayers->GetCount()));
        for (POSITION p = m_pLayers->GetStartPosition(); p;) {
            WORD key;
            CObject* o;
            m_pLayers->GetNextAssoc(p, key, o);
            ar << key;
            ar.WriteObject(o);
        }
        ar.WriteCount(static_cast<DWORD_PTR>(m_pEntities->GetCount()));
        for (POSITION p = m_pEntities->GetHeadPosition(); p;) ar.WriteObject(m_pEntities->GetNext(p));
        ar << static_cast<int>(m_rcExtent.left) << static_cast<int>(m_rcExtent.top)
           << static_cast<int>(m_rcExtent.right) << static_cast<int>(m_rcExtent.bottom);
        ar << m_nCurLayer << static_cast<int>(m_crCurColor);
        ar << m_nStatus << m_strLayerPrefix;
        ar << m_nCurPage;
        ar << m_bXmlOrigin;
        return;
    }

    const int v = g_nSchemaVersion;
    ReadParts in;
    {
        CEntityLoadScope scope;
        CEntityLoadScope::CReading reading(this);
        if (v >= 52) {
            DWORD_PTR n = ar.ReadCount();
            ar.CheckRemaining(n, 12);  // key and byte count
            for (DWORD_PTR i = 0; i < n; ++i) {
                ULONGLONG key;
                ar >> key;
                auto ref = std::make_unique<CWmfReffs>();
                ref->Serialize(ar);
                in.wmf.emplace_back(key, std::move(ref));
            }
            n = ar.ReadCount();
            ar.CheckRemaining(n, 2);
            for (DWORD_PTR i = 0; i < n; ++i) {
                CQZVPage* page = ReadOwned<CQZVPage>(ar, RUNTIME_CLASS(CQZVPage));
                if (!page) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
                in.pages.emplace_back(page);
            }
            if (v >= 65) {
                n = ar.ReadCount();
                ar.CheckRemaining(n, 5);
                for (DWORD_PTR i = 0; i < n; ++i) {
                    CLinetype lt;
                    lt.Serialize(ar);
                    in.linetypes.push_back(lt);
                }
            }
            n = ar.ReadCount();
            ar.CheckRemaining(n, 13);
            for (DWORD_PTR i = 0; i < n; ++i) {
                DWORD key;
                ar >> key;
                CUser user;
                user.Serialize(ar);
                in.users.emplace_back(key, user);
            }
        }
        DWORD_PTR n = ar.ReadCount();
        ar.CheckRemaining(n, 4);
        for (DWORD_PTR i = 0; i < n; ++i) {
            WORD key;
            ar >> key;
            CLayer* layer = ReadOwned<CLayer>(ar, RUNTIME_CLASS(CLayer));
            if (layer) in.layers.emplace_back(key, std::unique_ptr<CLayer>(layer));
        }
        n = ar.ReadCount();
        ar.CheckRemaining(n, 2);
        for (DWORD_PTR i = 0; i < n; ++i) {
            CEntity* e = ReadOwned<CEntity>(ar, nullptr);
            if (!e) continue;
            std::unique_ptr<CEntity> owned(e);
            if (dynamic_cast<CEntitySet*>(e)) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
            if (IsEmptyPolyline(e)) continue;  // dropped
            in.entities.push_back(std::move(owned));
        }
        int l, t, r, b;
        ar >> l >> t >> r >> b;
        in.extent = RECT{l, t, r, b};
        ar >> in.curLayer >> in.curColor;
        if (v >= 52) ar >> in.status >> in.prefix;
        if (v >= 61) ar >> in.curPage;
        if (v >= 62) ar >> in.xmlOrigin;
    }

    // Everything is read: the database takes it over.
    m_nLoaded = 1;
    ClearSelection();
    for (POSITION p = m_pLayers->GetStartPosition(); p;) {
        WORD k;
        CObject* o;
        m_pLayers->GetNextAssoc(p, k, o);
        delete o;
    }
    m_pLayers->RemoveAll();
    m_aLinetypes.RemoveAll();
    if (v < 52) {
        m_aPages.Add(new CQZVPage(1.0, 0, 0.0, 0.0, 0.0, 0.0));
    } else {
        ReleaseAllWmf();
        for (auto& [key, ref] : in.wmf) {
            CWmfReffs* old = nullptr;
            if (m_wmfRefs.Lookup(key, old)) delete old;
            m_wmfRefs.SetAt(key, ref.release());
        }
        CreatePlaceholderWmf();
        for (auto& page : in.pages) m_aPages.Add(page.release());
        for (const CLinetype& lt : in.linetypes) m_aLinetypes.Add(lt);
        m_users.RemoveAll();
        for (const auto& [key, user] : in.users) m_users.SetAt(key, user);
    }
    for (auto& [key, layer] : in.layers) {
        CObject* old = nullptr;
        if (m_pLayers->Lookup(key, old)) delete old;
        m_pLayers->SetAt(key, layer.release());
    }
    // Entities always find a layer: a file without layers keeps the ground layer.
    if (m_pLayers->IsEmpty()) m_pLayers->SetAt(0, new CLayer(VecLoadString(17829, "Ground"), 0xFF0000, 1));
    for (auto& e : in.entities) {
        CEntity* entity = e.release();
        m_pEntities->AddTail(entity);
        entity->SetVdb(this);  // a polyline passes it on to its segments and holes
        // The metafiles' use counts are rebuilt by the entities that use them.
        if (auto* wmf = dynamic_cast<CEntityWmf*>(entity)) wmf->ResolveWmf(this);
    }
    m_rcExtent = in.extent;
    NoteChange();
    m_nCurLayer = in.curLayer;
    m_crCurColor = static_cast<COLORREF>(in.curColor);
    m_nStatus = in.status;
    m_strLayerPrefix = in.prefix;
    m_nCurPage = in.curPage;
    m_bXmlOrigin = in.xmlOrigin ? 1 : 0;
    m_nUnitsPerPixel = 5000;
    m_pCurrentEntity = nullptr;
}
