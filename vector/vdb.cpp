// The vector database: construction, reset and destruction, the entity list,
// selection, layers, line types, shared metafiles, pages and the value
// readers and writers of the property form.
#include "vector/vdb.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/emf.h"
#include "vector/entity.h"
#include "vector/entityset.h"
#include "vector/entpoly.h"
#include "vector/enttext.h"
#include "common/inidata.h"
#include "vector/layer.h"
#include "common/txml.h"
#include "common/tzip.h"
#include "vector/undo.h"
#include "vector/vdbcache.h"
#include "vector/vdbindex.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"
#include "winapi.h"

// Keeps a vector drawing in memory: the list of entities it owns, in drawing order, and beside it
// the tables of layers, line types, shared metafiles and pages. The calls that add, remove or
// replace entities make the database active, mark it modified, change the list and, while undo is
// recording, leave a record that can take the step back. Entities refer to line types by number
// and to metafiles by key, so a change in those tables has to keep such references right. The
// value readers and writers use the XML document when one is set, otherwise the ini data under a
// remembered section.
IMPLEMENT_SERIAL(CQZVPage, CObject, 1)
IMPLEMENT_SERIAL(CUser, CObject, 1)
IMPLEMENT_SERIAL(CLinetype, CObject, 1)
IMPLEMENT_SERIAL(CWmfReffs, CObject, 1)
IMPLEMENT_SERIAL(CQZVdb, CObject, 1)

namespace {
// Largest metafile taken from an archive.
constexpr DWORD kMaxStoredMetafile = 256u * 1024 * 1024;
}  // namespace

// --- small classes -----------------------------------------------------------------------

CQZVPage::CQZVPage(double scale, int unit, double dwgPunit, double origoX, double origoY, double rotation)
    : m_dScale(scale), m_nUnit(unit == -1 ? 0 : unit), m_dDwgPunit(dwgPunit), m_dOrigoX(origoX), m_dOrigoY(origoY),
      m_dRotation(rotation) {}

void CQZVPage::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_dScale << m_nUnit << m_dDwgSize << m_dDwgPunit << m_dOrigoX << m_dOrigoY << m_dRotation;
        return;
    }
    // Schema 53 on holds the DWG placement, 52 on the rotation.
    ar >> m_dScale >> m_nUnit >> m_dDwgSize;
    // These stand for what an older archive does not hold: at schema 51 nothing follows the size,
    // and at 52 the rotation follows it directly.
    m_dDwgPunit = m_dOrigoX = m_dOrigoY = m_dRotation = 0.0;
    if (g_nSchemaVersion > 52) ar >> m_dDwgPunit >> m_dOrigoX >> m_dOrigoY;
    if (g_nSchemaVersion >= 52) ar >> m_dRotation;
    m_bLayoutSynced = 0;
    // The test is written as a negation so that a NaN, which fails both comparisons, also becomes
    // 1.0.
    if (!(m_dScale > 0 && m_dScale <= 100000)) m_dScale = 1.0;
}

void CUser::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << m_nId << m_strName << m_nFlags;
    else
        ar >> m_nId >> m_strName >> m_nFlags;
}

void CLinetype::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strName << GetCount();
        for (int d : m_aDashes) ar << d;
        return;
    }
    CString name;
    int count = 0;
    ar >> name >> count;
    // A negative count must be refused before the cast below turns it into a huge unsigned one.
    if (count < 0) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    ar.CheckRemaining(static_cast<ULONGLONG>(count), 4);
    CArray<int, int> dashes;
    dashes.SetSize(count);
    for (int i = 0; i < count; ++i) ar >> dashes[i];
    // The members are set after the whole record has been read, so an exception on the way leaves
    // the line type as it was.
    m_strName = name;
    m_aDashes.Copy(dashes);
}

CWmfReffs::~CWmfReffs() {
    if (m_hEmf) DeleteEnhMetaFile(m_hEmf);
}

void CWmfReffs::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // With a null buffer the call gives the size in bytes; the second call fetches the bits.
        UINT n = m_hEmf ? GetEnhMetaFileBits(m_hEmf, 0, nullptr) : 0;
        std::vector<BYTE> bits(n);
        if (n) GetEnhMetaFileBits(m_hEmf, n, bits.data());
        // Bits that do not pack are stored as they are; the reader takes data
        // without the zip signature unchanged.
        CTMemZip packed(bits.data(), static_cast<int>(n));
        const BYTE* data = packed.GetData() ? packed.GetData() : bits.data();
        const int size = packed.GetData() ? packed.GetLength() : static_cast<int>(n);
        ar << size;
        if (size) ar.Write(data, static_cast<UINT>(size));
        return;
    }
    int n = 0;
    ar >> n;
    // The size is tested before the buffer is made from it, so a damaged archive cannot ask for
    // more than kMaxStoredMetafile bytes.
    if (n < 0 || static_cast<DWORD>(n) > kMaxStoredMetafile)
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    ar.CheckRemaining(static_cast<ULONGLONG>(n));
    std::vector<BYTE> bytes(static_cast<size_t>(n));
    if (n && ar.Read(bytes.data(), static_cast<UINT>(n)) != static_cast<UINT>(n))
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    HENHMETAFILE emf = nullptr;
    // Below schema 54 the bytes are in a packing only the old-format
    // converter reads; such a metafile stays empty.
    if (n && g_nSchemaVersion >= 54) {
        CTMemUnzip bits(bytes.data(), n);
        if (bits.GetData() && bits.GetLength() > 0)
            emf = SetEnhMetaFileBits(static_cast<UINT>(bits.GetLength()), bits.GetData());
    }
    // The old metafile is given up only now, when nothing more is read; an exception above leaves
    // it in place.
    if (m_hEmf) DeleteEnhMetaFile(m_hEmf);
    m_hEmf = emf;
    m_nRefs = 0;  // the entities that use it add their references
}

// --- construction --------------------------------------------------------------------------

CQZVdb::CQZVdb() : m_wmfRefs(10), m_users(10) { InitDefaults(); }

void CQZVdb::InitDefaults() {
    m_bSegmentPick = m_bClipboard = m_bLoadedFromFile = m_bAutoUpdate = m_bDrawingManager = 0;
    m_dUnitFactor = 0;
    // Taken before MakeActive, so that it names the database that was active until now. The
    // destructor puts it back.
    m_pPrevActive = g_pActiveVdb;
    MakeActive();
    m_pLayers = new CMapWordToOb(10);
    // Layer 0 is there from the start because m_nCurLayer begins at 0 and GetLayer falls back on
    // whatever layer the map holds. As a COLORREF, 0xFF0000 is blue: the red is in the low byte.
    m_pLayers->SetAt(0, new CLayer(VecLoadString(17829, "Ground"), 0xFF0000, 1));
    LoadLinetypes(m_aLinetypes, 0);
    m_pEntities = new CObList(10);
    m_pGripPen = new CPen(PS_SOLID, 0, 0x808080);
    m_nUnitsPerPixel = 5000;
    m_bExtentDirty = 0;
    m_bPolylineBuilding = 0;
    m_bSmoothSegment = 0;
    m_nModified = 0;
    m_pPenTable = nullptr;
    m_pDoc = nullptr;
    m_pSelection = nullptr;
    m_nCurLayer = 0;
    // The value -1 means that the colour comes from the current layer; GetCurrentColor resolves it
    // on request.
    m_crCurColor = static_cast<COLORREF>(-1);
    m_nStatus = 0;
    m_strLayerPrefix.Empty();
    m_nCurLinewidth = GetVectorHost().GetCurLinewidth();
    m_nCurTransparent = 0;
    m_strFileName.Empty();
    m_strSourcePath.Empty();
    m_nLoaded = 1;
    m_pIni = nullptr;
    m_users.RemoveAll();
    m_pCurrentEntity = nullptr;
    m_nSchemaVersion = kCurrentSchemaVersion;
    m_pXml = nullptr;
    m_nCurPage = 0;
    m_rcExtent.SetRectEmpty();
    CreatePlaceholderWmf();
}

CQZVdb::~CQZVdb() {
    // The metafiles go whatever their reference counts are. A ReleaseWmf that comes later finds no
    // entry and gives FALSE.
    ReleaseAllWmf();
    if (m_pLayers) {
        for (POSITION p = m_pLayers->GetStartPosition(); p;) {
            WORD k;
            CObject* o;
            m_pLayers->GetNextAssoc(p, k, o);
            delete o;
        }
        delete m_pLayers;
    }
    delete m_pSelection;  // holds positions only
    m_pSelection = nullptr;
    if (m_pEntities) {
        while (!m_pEntities->IsEmpty()) delete m_pEntities->RemoveHead();
        delete m_pEntities;
    }
    delete m_pGripPen;
    delete m_pIndex;
    delete m_pPaintCache;
    delete m_pPenTable;
    for (INT_PTR i = 0; i < m_aPages.GetSize(); ++i) delete m_aPages[i];
    m_aPages.RemoveAll();
    m_aLinetypes.RemoveAll();
    // If another database has become active meanwhile, it stays active.
    if (g_pActiveVdb == this) g_pActiveVdb = m_pPrevActive;
    if (m_pIni) {
        m_pIni->Close();
        delete m_pIni;
    }
}

void CQZVdb::ReleaseAllWmf() {
    for (POSITION p = m_wmfRefs.GetStartPosition(); p;) {
        ULONGLONG k;
        CWmfReffs* r;
        m_wmfRefs.GetNextAssoc(p, k, r);
        delete r;
    }
    m_wmfRefs.RemoveAll();
}

// --- entity list ------------------------------------------------------------------------------

void CQZVdb::SetModified(BOOL modified) {
    // The change is noted even when the flag is being cleared. The document's own flag is set from
    // here but not cleared.
    NoteChange();
    m_nModified = modified;
    if (modified && m_pDoc) m_pDoc->SetModifiedFlag(TRUE);
}

void CQZVdb::UniteExtent(const RECT& r) {
    NoteChange();
    UniteBounds(m_rcExtent, r);
}

void CQZVdb::GrowExtent(CEntity* e) {
    RECT r;
    e->GetBoundRect(&r, 0);
    UniteExtent(r);
}

POSITION CQZVdb::AddEntity(CEntity* pEntity, POSITION after) {
    MakeActive();
    ENSURE_ARG(pEntity);
    SetModified(TRUE);
    pEntity->SetVdb(this);
    GrowExtent(pEntity);
    // Only a polyline can take the segment; when something else became
    // current meanwhile, the entity is inserted on its own instead of lost.
    auto* polyline = m_bPolylineBuilding ? dynamic_cast<CEntityPolyline*>(m_pCurrentEntity) : nullptr;
    // The cast also accepts classes derived from the polyline, so the type code narrows it to a
    // plain one.
    if (polyline && polyline->GetTypeCode() == ENT_POLYLINE) {
        // Smooth joining lasts as long as the segments are Beziers; the first one of another type
        // ends it before it is added.
        if (pEntity->GetTypeCode() != ENT_BEZIER) m_bSmoothSegment = 0;
        polyline->AddSegment(pEntity, m_bSmoothSegment ? 1 : 0, m_nCornerRadius);
        // The caller gets the position of the polyline, since the segment has none of its own in
        // the list. No CUndoVecAdd is made on this path.
        return FindFromTail(polyline);
    }
    m_pCurrentEntity = pEntity;
    // Without a position to follow, the entity goes to the tail and so is drawn last.
    POSITION pos = after ? m_pEntities->InsertAfter(after, pEntity) : m_pEntities->AddTail(pEntity);
    if (IsUndoRecording()) new CUndoVecAdd(m_pEntities, pos);
    return pos;
}

POSITION CQZVdb::AddText(int x, int y, const CString& text, const CString& face, int height, int weight, BOOL italic,
                         POSITION after) {
    MakeActive();
    SetModified(TRUE);
    return InsertNew(new CEntityText(x, y, text, face, height, weight, italic, m_crCurColor, m_nCurLayer), after);
}

void CQZVdb::RemoveEntity(POSITION pos) {
    MakeActive();
    SetModified(TRUE);
    ENSURE_ARG(pos);
    NoteChange();
    auto* e = static_cast<CEntity*>(m_pEntities->GetAt(pos));
    if (m_pCurrentEntity == e) m_pCurrentEntity = nullptr;
    if (IsUndoRecording()) {
        // GetPrev steps prev back by one, to null at the head. For A, B, C with B removed, the id
        // of A is kept and Restore inserts B after A. This has to happen before RemoveAt, which
        // makes pos invalid.
        POSITION prev = pos;
        m_pEntities->GetPrev(prev);
        GUID before{};
        if (prev)
            before = static_cast<CEntity*>(m_pEntities->GetAt(prev))->GetId();
        else
            CoCreateGuid(&before);  // matches nothing: the entity was the head
        m_pEntities->RemoveAt(pos);
        // The record now owns the entity, so it is not deleted here; without a record it is freed
        // at once.
        new CUndoVecDel(e, m_pEntities, before, this);
    } else {
        m_pEntities->RemoveAt(pos);
        delete e;
    }
}

// Puts pNew at the position of pOld without freeing pOld, which stays with the caller, as
// CUndoVecEdit::Restore relies on. On FALSE the list is unchanged and pNew stays with the caller
// too.
BOOL CQZVdb::ReplaceEntity(CEntity* pOld, CEntity* pNew) {
    MakeActive();
    SetModified(TRUE);
    POSITION pos = FindEntity(pOld);
    if (!pos || !pNew) return FALSE;
    m_pEntities->SetAt(pos, pNew);
    // The record clones pOld and finds its place again through the id of pNew, so pOld must still
    // be alive here.
    if (IsUndoRecording()) new CUndoVecReplace(pOld, m_pEntities, pNew->GetId());
    pNew->SetVdb(this);
    m_pCurrentEntity = pNew;
    return TRUE;
}

// Searches backwards, which is quick for an entity added lately, such as the polyline being built.
// Gives null when the entity is not in the list.
POSITION CQZVdb::FindFromTail(CEntity* pEntity) const {
    POSITION pos = m_pEntities->GetTailPosition();
    while (pos && m_pEntities->GetAt(pos) != pEntity) m_pEntities->GetPrev(pos);
    return pos;
}

POSITION CQZVdb::FindEntity(CEntity* pEntity) const {
    if (!pEntity) return nullptr;
    return m_pEntities->Find(pEntity);
}

// Looks among the entities and, for each, among its attributes. The result can therefore be a text
// that is not in the list itself; a caller that needs a position must ask FindEntity as well.
CEntity* CQZVdb::FindEntityById(const GUID& id) const {
    for (POSITION p = m_pEntities->GetHeadPosition(); p;) {
        auto* e = static_cast<CEntity*>(m_pEntities->GetNext(p));
        if (e->GetId() == id) return e;
        int i = e->FindAttribute(id);
        if (i >= 0) return e->GetAttributeEntry(i).pText;
    }
    return nullptr;
}

// Gives the entry itself and not a copy, so that CUndoVecEdit can exchange the text in it.
CEntAttrib* CQZVdb::FindAttributeEntry(const GUID& id) const {
    for (POSITION p = m_pEntities->GetHeadPosition(); p;) {
        auto* e = static_cast<CEntity*>(m_pEntities->GetNext(p));
        int i = e->FindAttribute(id);
        if (i >= 0) return &e->GetAttributeEntry(i);
    }
    return nullptr;
}

CEntity* CQZVdb::GetEntityAt(POSITION pos) const {
    ENSURE_ARG(pos);
    return static_cast<CEntity*>(m_pEntities->GetAt(pos));
}

CEntity* CQZVdb::GetFirstEntity(POSITION& pos) const {
    // GetNext moves pos on to the entity after the one returned, and to null after the last.
    // Callers test pos before GetNextEntity, which does not accept null.
    pos = m_pEntities->GetHeadPosition();
    if (!pos) return nullptr;
    return static_cast<CEntity*>(m_pEntities->GetNext(pos));
}

CEntity* CQZVdb::GetNextEntity(POSITION& pos) const {
    ENSURE_ARG(pos);
    return static_cast<CEntity*>(m_pEntities->GetNext(pos));
}

CEntity*& CQZVdb::GetCurrentEntity() {
    // The pointer is looked for in the list without being followed, so one to an entity already
    // deleted does no harm and is dropped here.
    if (m_pCurrentEntity && !FindEntity(m_pCurrentEntity)) m_pCurrentEntity = nullptr;
    return m_pCurrentEntity;
}

void CQZVdb::MoveEntityAfter(CEntity* pEntity, POSITION after) {
    MakeActive();
    POSITION pos = FindEntity(pEntity);
    // An entity cannot be put after itself: RemoveAt would destroy the very position that
    // InsertAfter needs. BringToTop on the last entity ends here.
    if (!pos || pos == after) return;
    NoteChange();
    m_pEntities->RemoveAt(pos);
    if (after)
        m_pEntities->InsertAfter(after, pEntity);
    else
        m_pEntities->AddHead(pEntity);
}

void CQZVdb::BringToTop(CEntity* pEntity) {
    MakeActive();
    POSITION pos = FindEntity(pEntity);
    if (!pos || m_pEntities->GetCount() == 1) return;
    if (IsUndoRecording()) {
        // The predecessor is what the entity moves back after. For the head it is null, which
        // MoveEntityAfter takes as a move to the head.
        POSITION before = pos;
        m_pEntities->GetPrev(before);
        new CUndoVecEdit(pEntity, CUndoVecEdit::kMove, before);
    }
    MoveEntityAfter(pEntity, m_pEntities->GetTailPosition());
    SetModified(TRUE);
}

CEntity* CQZVdb::CreateEntity(UINT code) {
    // Bit 0 marks an attribute in the stored forms, where the type is written OR asAttribute.
    // Codes 8192 and 8193 thus both become ENT_POLYLINE.
    code &= ~1u;
    if (code == 8192 || code == 16384) code = ENT_POLYLINE;
    if (code == 32768) code = ENT_LINE;
    if (code == ENT_BUILDHEIGHT || code == ENT_ANGLE) return nullptr;
    CRuntimeClass* cls = FindEntityKind(code);
    if (!cls) return nullptr;
    CObject* o = cls->CreateObject();
    // A registered class that is not an entity is deleted again and null is returned. Otherwise
    // the new entity belongs to the caller.
    auto* e = dynamic_cast<CEntity*>(o);
    if (!e) delete o;
    return e;
}

// --- selection -------------------------------------------------------------------------------

void CQZVdb::Select(POSITION pos, BOOL clear) {
    MakeActive();
    // ClearSelection deletes the set and leaves the pointer null, so the next test builds a new
    // one. Without clear the position joins the existing set.
    if (clear && m_pSelection) ClearSelection();
    if (!m_pSelection) {
        m_pSelection = new CEntitySet(m_pEntities);
        m_pSelection->SetVdb(this);
    }
    m_pSelection->Add(pos);
}

void CQZVdb::ClearSelection() {
    if (!m_pSelection) return;
    // The entities are told first, because the set that knows which ones are selected is gone
    // after the next line.
    m_pSelection->SetSelected(0);
    delete m_pSelection;
    m_pSelection = nullptr;
}

// --- layers ----------------------------------------------------------------------------------

CLayer* CQZVdb::GetLayer(int number) const {
    CObject* o = nullptr;
    // The range is tested before the cast, as 65536 would turn into layer 0. An unknown number
    // gets the first layer in the map's own order, which need not be the lowest; null comes back
    // only from an empty map.
    if (number >= 0 && number <= 0xFFFF && m_pLayers->Lookup(static_cast<WORD>(number), o)) return static_cast<CLayer*>(o);
    POSITION p = m_pLayers->GetStartPosition();
    if (!p) return nullptr;
    WORD k;
    m_pLayers->GetNextAssoc(p, k, o);
    return static_cast<CLayer*>(o);
}

int CQZVdb::FindLayer(const CString& name) const {
    for (POSITION p = m_pLayers->GetStartPosition(); p;) {
        WORD k;
        CObject* o;
        m_pLayers->GetNextAssoc(p, k, o);
        if (static_cast<CLayer*>(o)->m_strName == name) return k;
    }
    return -1;
}

int CQZVdb::FindOrAddLayer(const CString& name, COLORREF color, int flags) {
    MakeActive();
    SetModified(TRUE);
    int found = FindLayer(name);
    // A layer that already has this name keeps its own colour and flags; the arguments count for a
    // new layer only.
    if (found >= 0) return found;
    CObject* o;
    for (int k = 0; k <= 0xFFFF; ++k) {
        // The lowest free number is taken: with 0, 1 and 3 in use the new layer becomes 2.
        if (!m_pLayers->Lookup(static_cast<WORD>(k), o)) {
            m_pLayers->SetAt(static_cast<WORD>(k), new CLayer(name, color, flags));
            return k;
        }
    }
    return -1;  // all 65536 numbers are in use
}

int CQZVdb::GetNextLayer(POSITION& pos, CLayer*& pLayer, BOOL first) const {
    if (first) pos = m_pLayers->GetStartPosition();
    // After the last layer pos is null, so the following call gives -1 and a null layer, which
    // ends the caller's loop.
    if (!pos) {
        pLayer = nullptr;
        return -1;
    }
    WORD k;
    CObject* o;
    m_pLayers->GetNextAssoc(pos, k, o);
    pLayer = static_cast<CLayer*>(o);
    return k;
}

COLORREF CQZVdb::GetCurrentColor(BOOL resolve) const {
    if (resolve && m_crCurColor == static_cast<COLORREF>(-1)) {
        CLayer* l = GetLayer(m_nCurLayer);
        return l ? l->GetColor() : 0;
    }
    return m_crCurColor;
}

// --- line types ------------------------------------------------------------------------------

int CQZVdb::GetLinetypeSegmentCount(int index) const {
    if (index < 0 || index >= m_aLinetypes.GetSize()) return 0;
    return m_aLinetypes[index].GetCount();
}

CString CQZVdb::GetLinetypeName(int index) const {
    if (index < 0 || index >= m_aLinetypes.GetSize()) return CString();
    return m_aLinetypes[index].m_strName;
}

CLinetype CQZVdb::GetLinetype(int index) const {
    if (index < 0 || index >= m_aLinetypes.GetSize()) return CLinetype();
    return m_aLinetypes[index];
}

// An index outside the array, such as -1, appends the line type instead of replacing one.
void CQZVdb::SetLinetype(int index, const CLinetype& linetype) {
    MakeActive();
    if (index >= 0 && index < m_aLinetypes.GetSize())
        m_aLinetypes[index] = linetype;
    else
        m_aLinetypes.Add(linetype);
}

void CQZVdb::RemoveLinetype(int index) {
    MakeActive();
    if (index < 0 || index >= m_aLinetypes.GetSize()) return;
    m_aLinetypes.RemoveAt(index);
    for (POSITION p = m_pEntities->GetHeadPosition(); p;) {
        auto* e = static_cast<CEntity*>(m_pEntities->GetNext(p));
        int lt = e->GetLinetype();
        // Entities store the index plus one, with 0 for no entry of the table. When index 2 is
        // removed, a stored 3 becomes 0, a 5 becomes 4 and a 2 stays, so the remaining entities
        // keep their line types.
        if (lt == index + 1)
            e->SetLinetype(0);
        else if (lt > index + 1)
            e->SetLinetype(lt - 1);
    }
}

// "Linetypes" with "Linetype" children: attribute "name" and "s0", "s1", ...
// (dash entries in 1/10 mm; 0 or a missing one ends the list; at most 99).
void ReadLinetypes(CArray<CLinetype, const CLinetype&>& out, CTXml& xml, int flag) {
    xml.ResetMainPos();
    if (!xml.FindElem("Linetypes")) return;  // the array stays as it is
    // With flag set the line types are merged into those already there; otherwise they replace
    // them.
    if (!flag) out.RemoveAll();
    if (!xml.IntoElem()) return;
    while (xml.FindElem("Linetype")) {
        CLinetype lt;
        lt.m_strName = xml.GetAttrib("name");
        for (int i = 0; i < 99; ++i) {
            CString key;
            key.Format("s%d", i);
            int v = std::atoi(xml.GetAttrib(key));
            if (v == 0) break;
            lt.m_aDashes.Add(v);
        }
        // When merging, the first line type of a name wins, both against the array and within the
        // elements being read.
        if (flag && HasLinetype(out, lt.m_strName)) continue;
        out.Add(lt);
    }
    xml.OutOfElem();
}

void LoadLinetypes(CArray<CLinetype, const CLinetype&>& linetypes, int flag) {
    CString text = GetVectorHost().GetLinetypesXml();
    // Cleared before the text is tested, so without usable XML the result is an empty list and not
    // the old one. With flag set the list stays as it is in that case.
    if (!flag) linetypes.RemoveAll();
    if (text.IsEmpty()) return;
    CTXml xml;
    if (!xml.SetDoc(text)) return;
    ReadLinetypes(linetypes, xml, flag);
}

BOOL HasLinetype(const CArray<CLinetype, const CLinetype&>& linetypes, const CString& name) {
    for (const CLinetype& lt : linetypes)
        if (lt.m_strName == name) return TRUE;
    return FALSE;
}

void WriteLinetypes(const CArray<CLinetype, const CLinetype&>& linetypes, CTXml& x) {
    x.AddElem("Linetypes");
    x.IntoElem();
    for (const CLinetype& lt : linetypes) {
        x.AddElem("Linetype");
        x.SetAttrib("name", lt.m_strName);
        for (int i = 0; i < lt.GetCount(); ++i) {
            CString key;
            key.Format("s%d", i);
            x.SetAttrib(key, lt.m_aDashes[i]);
        }
    }
    x.OutOfElem();
}

CString LinetypesXml(const CArray<CLinetype, const CLinetype&>& linetypes) {
    CTXml xml;
    WriteLinetypes(linetypes, xml);
    return xml.GetDoc();
}

// --- metafiles ---------------------------------------------------------------------------------

ULONGLONG CQZVdb::AddWmf(HENHMETAFILE emf) {
    // A key other than 0 means that the metafile has been taken over: an equal one may be stored
    // already and the handle passed in deleted, so the caller goes on with the key. On 0 the
    // handle stays with the caller.
    MakeActive();
    if (!emf) return 0;
    UINT n = GetEnhMetaFileBits(emf, 0, nullptr);
    if (n == 0) return 0;
    std::vector<BYTE> bits(n);
    GetEnhMetaFileBits(emf, n, bits.data());
    // The key is the sum of the bytes taken as signed values; 0 is kept for
    // "no metafile". Different bits under the same sum take the next free key.
    long long sum = 0;
    // The bytes 01 and FF count as 1 and -1 and give 0, which the loop below skips for key 1. A
    // negative sum simply becomes a large unsigned key.
    for (BYTE b : bits) sum += static_cast<signed char>(b);
    ULONGLONG key = static_cast<ULONGLONG>(sum);
    for (;; ++key) {
        if (key == 0) continue;
        CWmfReffs* ref = nullptr;
        if (!m_wmfRefs.Lookup(key, ref)) break;
        bool same = ref->m_hEmf == emf;
        // The sizes are compared first, so the stored bits are fetched only where they can be
        // equal. An entry without a metafile matches nothing here and its key is passed over.
        if (!same && ref->m_hEmf && GetEnhMetaFileBits(ref->m_hEmf, 0, nullptr) == n) {
            std::vector<BYTE> stored(n);
            GetEnhMetaFileBits(ref->m_hEmf, n, stored.data());
            same = stored == bits;
        }
        if (same) {
            ++ref->m_nRefs;
            // When the very same handle is added again it is the stored one and must live on.
            if (ref->m_hEmf != emf) DeleteEnhMetaFile(emf);
            return key;
        }
    }
    m_wmfRefs.SetAt(key, new CWmfReffs(emf));
    return key;
}

ULONGLONG CQZVdb::AddWmfRef(ULONGLONG key) {
    CWmfReffs* ref = nullptr;
    // An unknown key gives 0, the value that stands for no metafile, and no count changes.
    if (!m_wmfRefs.Lookup(key, ref)) return 0;
    ++ref->m_nRefs;
    return key;
}

BOOL CQZVdb::ReleaseWmf(ULONGLONG key) {
    CWmfReffs* ref = nullptr;
    if (!m_wmfRefs.Lookup(key, ref)) return FALSE;
    // The last reference deletes the metafile, and a handle got from GetWmf earlier is then
    // invalid. TRUE says that the key was known, not that the metafile is gone.
    if (--ref->m_nRefs <= 0) {
        m_wmfRefs.RemoveKey(key);
        delete ref;
    }
    return TRUE;
}

HENHMETAFILE CQZVdb::GetWmf(ULONGLONG key) const {
    CWmfReffs* ref = nullptr;
    // A known key gives its own handle even when that is null; the placeholder stands in for
    // unknown keys.
    if (m_wmfRefs.Lookup(key, ref)) return ref->m_hEmf;
    if (m_wmfRefs.Lookup(m_nPlaceholderKey, ref)) return ref->m_hEmf;
    return nullptr;
}

void CQZVdb::CreatePlaceholderWmf() {
    HDC ref = ::GetDC(nullptr);
    // The frame is in hundredths of a millimetre: 100 pixels at 96 to the inch are 254000 / 96 =
    // 2645 in integer division.
    RECT frame{0, 0, 100 * 2540 / 96, 100 * 2540 / 96};
    HDC dc = CreateEnhMetaFile(ref, nullptr, &frame, nullptr);
    ::ReleaseDC(nullptr, ref);
    if (!dc) return;
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 100, 0);
    LineTo(dc, 100, 100);
    LineTo(dc, 0, 100);
    LineTo(dc, 0, 0);
    // The pen is back at (0, 0) after the square, so the first diagonal follows on directly; the
    // second needs a move.
    LineTo(dc, 100, 100);
    MoveToEx(dc, 100, 0, nullptr);
    LineTo(dc, 0, 100);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    if (emf) m_nPlaceholderKey = AddWmf(emf);
}

// --- pages --------------------------------------------------------------------------------------

CQZVPage* CQZVdb::GetPageRecord(int page) {
    // Missing records are made on demand, so asking an empty list for page 3 adds four of them,
    // even if the value is just read. A negative page counts as page 0.
    if (page < 0) page = 0;
    while (m_aPages.GetSize() <= page) m_aPages.Add(new CQZVPage());
    return static_cast<CQZVPage*>(m_aPages[page]);
}

// The accessors give references into the record, to read or to assign. They stay good while the
// array grows, since it holds pointers to the records.
double& CQZVdb::GetPageScale(int page) { return GetPageRecord(page)->m_dScale; }
int& CQZVdb::GetPageUnit(int page) { return GetPageRecord(page)->m_nUnit; }
double& CQZVdb::GetPageDwgSize(int page) { return GetPageRecord(page)->m_dDwgSize; }
double& CQZVdb::GetPageDwgPunit(int page) { return GetPageRecord(page)->m_dDwgPunit; }
double& CQZVdb::GetPageOrigoX(int page) { return GetPageRecord(page)->m_dOrigoX; }
double& CQZVdb::GetPageOrigoY(int page) { return GetPageRecord(page)->m_dOrigoY; }

// --- colours ---------------------------------------------------------------------------------------

COLORREF CQZVdb::GetIndexColor(int index) {
    // The colour index palette: 0 white, 1 red, 2 yellow, 3 green, 4 cyan,
    // 5 blue, 6 magenta, 7 black, 8 and 9 two greys; 10..249 24 hues in steps
    // of 15 degrees, ten entries each: the full colour and its half-saturated
    // tint at the brightness levels 255, 165, 127, 76 and 38; 250..254 greys
    // of levels 0, 45, 91, 137 and 183; 255 the grey 179.
    static const COLORREF kNamed[10] = {RGB(255, 255, 255), RGB(255, 0, 0),   RGB(255, 255, 0), RGB(0, 255, 0),
                                        RGB(0, 255, 255),   RGB(0, 0, 255),   RGB(255, 0, 255), RGB(0, 0, 0),
                                        RGB(128, 128, 128), RGB(192, 192, 192)};
    static const int kGrey[6] = {0, 45, 91, 137, 183, 179};
    static const int kLevel[5] = {255, 165, 127, 76, 38};
    if (index < 0 || index > 255) return 0;
    if (index < 10) return kNamed[index];
    // The last six indices map onto kGrey in order, so 255 takes the sixth entry.
    if (index >= 250) return RGB(kGrey[index - 250], kGrey[index - 250], kGrey[index - 250]);
    // For index 35, k is 25: hue 2, level 127 (25 % 10 / 2 = 2) and, k being odd, the tint.
    const int k = index - 10, hue = k / 10, level = kLevel[(k % 10) / 2];
    const bool tint = (k % 2) != 0;
    // Each channel in quarters of the level: a sector of 60 degrees holds
    // four hues, one channel rising or falling across it.
    const int sector = hue / 4, q = hue % 4;
    int x[3];
    switch (sector) {
        case 0: x[0] = 4, x[1] = q, x[2] = 0; break;
        case 1: x[0] = 4 - q, x[1] = 4, x[2] = 0; break;
        case 2: x[0] = 0, x[1] = 4, x[2] = q; break;
        case 3: x[0] = 0, x[1] = 4 - q, x[2] = 4; break;
        case 4: x[0] = q, x[1] = 0, x[2] = 4; break;
        default: x[0] = 4, x[1] = 0, x[2] = 4 - q; break;
    }
    int c[3];
    // The tint lies halfway between the full colour and the grey of the level. For index 35 x is
    // 4, 2, 0, which gives 127, 95, 63; the full colour at index 34 gives 127, 63, 0.
    for (int i = 0; i < 3; ++i) c[i] = tint ? level * (4 + x[i]) / 8 : level * x[i] / 4;
    return RGB(c[0], c[1], c[2]);
}

int CQZVdb::NearestColorIndex(COLORREF color) {
    // The distance is at most 3 * 255 = 765, so the start value of 1000 lets the first colour in.
    int best = 0, bestDist = 1000;
    for (int i = 0; i < 256; ++i) {
        COLORREF c = GetIndexColor(i);
        int d = std::abs(GetRValue(c) - GetRValue(color)) + std::abs(GetGValue(c) - GetGValue(color)) +
                std::abs(GetBValue(c) - GetBValue(color));
        // A tie keeps the lower index: pure red gives 1, although index 10 is the same colour.
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// --- named values --------------------------------------------------------------------------------

void CQZVdb::WriteValue(LPCTSTR key, LPCTSTR value, LPCTSTR section, LPCTSTR second) {
    // In the XML form the value becomes an element at the document's current place, and section
    // and second are not used.
    if (m_pXml) {
        m_pXml->AddElem(key, value, 0);
        return;
    }
    // The section is remembered, so a run of values needs to name it just once; null or an empty
    // string keeps the last one.
    if (section && *section) m_strCurSection = section;
    if (second && *second) m_strCurElement = second;
    if (m_pIni) m_pIni->SetValue(m_strCurSection, key, value);
}

// The numbers in their "%d", "%u", "%d;%d" and "%lld" forms.
void CQZVdb::WriteValue(LPCTSTR key, int value, LPCTSTR section, LPCTSTR second) {
    // to_chars writes no terminator, so one byte is held back for it. The longest int,
    // -2147483648, has 11 characters.
    char text[16];
    *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
    WriteValue(key, text, section, second);
}

void CQZVdb::WriteValue(LPCTSTR key, UINT value, LPCTSTR section, LPCTSTR second) {
    char text[16];
    *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
    WriteValue(key, text, section, second);
}

void CQZVdb::WriteValue(LPCTSTR key, POINT value, LPCTSTR section, LPCTSTR second) {
    // Two numbers of up to 11 characters, the semicolon and the terminator need 24 bytes.
    char text[32];
    char* p = std::to_chars(text, text + 12, static_cast<int>(value.x)).ptr;
    *p++ = ';';
    *std::to_chars(p, p + 12, static_cast<int>(value.y)).ptr = '\0';
    WriteValue(key, text, section, second);
}

void CQZVdb::WriteValue(LPCTSTR key, LONGLONG value, LPCTSTR section, LPCTSTR second) {
    // The longest value has 20 characters with its sign, which leaves room for the terminator.
    char text[24];
    *std::to_chars(text, text + sizeof text - 1, static_cast<long long>(value)).ptr = '\0';
    WriteValue(key, text, section, second);
}

namespace {

// A value in its plain written form, an optional "-" and 1 to maxDigits
// decimal digits from p on; gives the value and the end. Other forms (blanks,
// "+", longer numbers) are left to the C library's conversions.
bool PlainInteger(const char* p, const char* end, int maxDigits, long long& value, const char*& stop) {
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    long long v = 0;
    int n = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++n) {
        // One digit too many fails the whole conversion, so v cannot overflow; leading zeros count
        // as digits. The outputs are set on success only.
        if (n == maxDigits) return false;
        v = v * 10 + (*p - '0');
    }
    if (n == 0) return false;
    value = negative ? -v : v;
    // The end lets a caller go on from there: for "12;5" the value is 12 and stop is at the
    // semicolon.
    stop = p;
    return true;
}

// The whole text is a plain integer of at most maxDigits digits.
bool PlainInteger(std::string_view text, int maxDigits, long long& value) {
    const char* stop = nullptr;
    return PlainInteger(text.data(), text.data() + text.size(), maxDigits, value, stop) &&
           stop == text.data() + text.size();
}

}  // namespace

BOOL CQZVdb::FindValue(LPCTSTR key, LPCTSTR section, LPCTSTR element, CString& value) {
    if (m_pXml) {
        if (!m_pXml->FindFirstElem(key)) return FALSE;
        value = m_pXml->GetData();
        return TRUE;
    }
    // The readers share the remembered section with the writers, so naming it in either changes it
    // for both.
    if (section && *section) m_strCurSection = section;
    if (element && *element) m_strCurElement = element;
    return m_pIni && m_pIni->GetValue(m_strCurSection, key, value);
}

BOOL CQZVdb::FindValueText(LPCTSTR key, LPCTSTR section, LPCTSTR element, std::string_view& text, CString& buffer) {
    // The text may point into buffer, so the caller must keep buffer alive and unchanged while it
    // uses the view. XML data that cannot be had in plain form goes through buffer like an ini
    // value.
    if (m_pXml) {
        if (!m_pXml->FindFirstElem(key)) return FALSE;
        if (m_pXml->GetPlainData(text)) return TRUE;
        buffer = m_pXml->GetData();
    } else if (!FindValue(key, section, element, buffer)) {
        return FALSE;
    }
    text = buffer.str();
    return TRUE;
}

CString CQZVdb::ReadValue(LPCTSTR key, LPCTSTR def, LPCTSTR section, LPCTSTR element) {
    CString v;
    // The default is for a missing value; one that is there but empty is returned empty.
    return FindValue(key, section, element, v) ? v : CString(def);
}

// The defaults need no round trip through their text forms: each of these
// conversions gives back exactly the value its format wrote. Values in their
// plain written form are converted here; any other text goes to the C
// library's conversion as a string of its own.
int CQZVdb::ReadInt(LPCTSTR key, int def, LPCTSTR section, LPCTSTR element) {
    std::string_view v;
    CString buffer;
    if (!FindValueText(key, section, element, v, buffer)) return def;
    long long n;
    // Nine digits fit an int whatever they are, so the cast loses nothing; longer text goes to
    // atoi.
    return PlainInteger(v, 9, n) ? int(n) : std::atoi(CString(v));
}

UINT CQZVdb::ReadUInt(LPCTSTR key, UINT def, LPCTSTR section, LPCTSTR element) {
    std::string_view s;
    CString buffer;
    if (!FindValueText(key, section, element, s, buffer)) return def;
    long long n;
    // Up to 15 digits are exact in a double. A negative value within the int range keeps its bit
    // pattern, so "-1" gives 0xFFFFFFFF; a lower one, or a NaN, gives 0.
    double v = PlainInteger(s, 15, n) ? double(n) : std::atof(CString(s));
    // Out-of-range text saturates instead of converting undefinedly.
    if (!(v >= 0)) return v < 0 && v >= -2147483648.0 ? static_cast<UINT>(static_cast<int>(v)) : 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<UINT>(v);
}

double CQZVdb::ReadDouble(LPCTSTR key, double def, int precision, LPCTSTR section, LPCTSTR element) {
    CString v;
    if (FindValue(key, section, element, v)) return std::atof(v);
    // The default is rounded to the precision, as its text form would be.
    CString d;
    // With precision 2 a default of 0.12345 comes back as 0.12, the same as if it had been written
    // and read.
    d.Format("%.*lf", precision, def);
    return std::atof(d);
}

CPoint CQZVdb::ReadPoint(LPCTSTR key, int defX, int defY, LPCTSTR section, LPCTSTR element) {
    std::string_view v;
    CString buffer;
    if (!FindValueText(key, section, element, v, buffer)) return CPoint(defX, defY);
    const char* end = v.data() + v.size();
    long long x = 0, y = 0;
    const char* stop = nullptr;
    // The quick path needs the whole text in the written form, such as "12;-5"; the last test
    // refuses anything left over after the second number.
    if (PlainInteger(v.data(), end, 9, x, stop) && stop < end && *stop == ';' &&
        PlainInteger(stop + 1, end, 9, y, stop) && stop == end)
        return CPoint(int(x), int(y));
    int sx = 0, sy = 0;
    // Text that does not hold two numbers gives (0, 0), not the default, which is kept for a
    // missing value.
    if (std::sscanf(CString(v).GetString(), "%d;%d", &sx, &sy) != 2) sx = sy = 0;
    return CPoint(sx, sy);
}

LONGLONG CQZVdb::ReadInt64(LPCTSTR key, LONGLONG def, LPCTSTR section, LPCTSTR element) {
    std::string_view v;
    CString buffer;
    if (!FindValueText(key, section, element, v, buffer)) return def;
    long long n;
    // Eighteen digits stay below the 64-bit limit of about 9.2e18.
    return PlainInteger(v, 18, n) ? n : std::atoll(CString(v));
}
