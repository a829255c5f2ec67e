// Entity sets and the vector clipboard package.
#include "vector/entityset.h"

#include <memory>

#include "vector/tgraph.h"
#include "vector/vclipboard.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

// Keeps a selection as database list positions and lets it act as one entity. Adding, merging and
// removing edit the member list, while each operation resolves every position through m_pList and
// forwards the call to the entity found there. FOR_MEMBERS does this walk, moving to the next node
// before its body runs and skipping null entities. Most edits reach only visible members, but
// m_bAllMembers widens MoveBy, Rotate and Scale to hidden ones, which BuildPackage uses to shift
// the whole set to the origin and back around serialization.
IMPLEMENT_SERIAL(CEntitySet, CObject, 1)

CEntitySet::CEntitySet() = default;

CEntitySet::CEntitySet(CObList* pList) : m_pMembers(new CPtrList(10)), m_pList(pList) {}

// Frees only the list of positions. The entities and m_pList belong elsewhere and outlive the set.
CEntitySet::~CEntitySet() { delete m_pMembers; }

void CEntitySet::MarkModified() {
    if (m_pVdb) m_pVdb->SetModified(TRUE);
}

// Members keep their order, and the previous ones are dropped first. m_bAllMembers is not taken
// over, so a copy starts with its own setting.
void CEntitySet::Copy(const CEntitySet& o) {
    if (&o == this) return;
    m_bGripMode = o.m_bGripMode;
    m_bSelected = o.m_bSelected;
    m_pList = o.m_pList;
    m_pVdb = o.m_pVdb;
    if (!m_pMembers) m_pMembers = new CPtrList(10);
    m_pMembers->RemoveAll();
    if (o.m_pMembers) m_pMembers->AddTail(o.m_pMembers);
}

// The clone is a second list of the same positions, not a copy of the entities. The caller has to
// delete it.
CEntity* CEntitySet::Clone() {
    auto* s = new CEntitySet(m_pList);
    s->Copy(*this);
    return s;
}

BOOL CEntitySet::IsMember(POSITION pos) const {
    return m_pMembers && pos && m_pMembers->Find(static_cast<void*>(pos)) != nullptr;
}

// Fixed entities and positions already present are refused. The duplicate test is a linear search,
// so filling a set one by one grows quadratically.
void CEntitySet::Add(POSITION pos) {
    if (!pos || !m_pList) return;
    if (!m_pMembers) m_pMembers = new CPtrList(10);
    if (IsMember(pos)) return;
    auto* e = static_cast<CEntity*>(m_pList->GetAt(pos));
    if (!e || (e->GetFlags() & ENT_FIXED)) return;
    m_pMembers->AddTail(static_cast<void*>(pos));
}

// Positions are taken over without looking at the entities, so both sets must refer to the same
// database list.
void CEntitySet::AddSet(const CEntitySet* s) {
    if (!s || !s->m_pMembers || s == this) return;
    for (POSITION n = s->m_pMembers->GetHeadPosition(); n;) {
        auto pos = static_cast<POSITION>(s->m_pMembers->GetNext(n));
        if (!IsMember(pos)) {
            if (!m_pMembers) m_pMembers = new CPtrList(10);
            m_pMembers->AddTail(static_cast<void*>(pos));
        }
    }
}

// Takes two searches: the entity gives its database position, and that position gives the member
// node to unlink.
void CEntitySet::Remove(CEntity* pEntity) {
    if (!m_pMembers || !m_pList || !pEntity) return;
    POSITION pos = m_pList->Find(pEntity);
    if (!pos) return;
    if (POSITION n = m_pMembers->Find(static_cast<void*>(pos))) m_pMembers->RemoveAt(n);
}

// The node comes from this set's member list, as FindNearest returns it. A database position must
// not be passed here.
void CEntitySet::RemoveAt(POSITION node) {
    if (m_pMembers && node) m_pMembers->RemoveAt(node);
}

void CEntitySet::RemoveSet(const CEntitySet* s) {
    if (!s || !s->m_pMembers || !m_pMembers) return;
    if (s == this) {
        m_pMembers->RemoveAll();
        return;
    }
    for (POSITION n = s->m_pMembers->GetHeadPosition(); n;) {
        void* pos = s->m_pMembers->GetNext(n);
        if (POSITION m = m_pMembers->Find(pos)) m_pMembers->RemoveAt(m);
    }
}

// Needs an existing member list and a non-null node. Starting from GetHeadPosition gives both,
// since it returns null when there is nothing to walk.
POSITION CEntitySet::GetNext(POSITION& node) const { return static_cast<POSITION>(m_pMembers->GetNext(node)); }

// A member node holds a database position, which m_pList then turns into the entity. An empty set
// gives null.
CEntity* CEntitySet::GetEntity(POSITION node) const {
    if (!m_pMembers || !m_pList) return nullptr;
    if (!node) node = m_pMembers->GetHeadPosition();
    if (!node) return nullptr;
    return static_cast<CEntity*>(m_pList->GetAt(static_cast<POSITION>(m_pMembers->GetAt(node))));
}

// Calls f(entity) for every member in order.
#define FOR_MEMBERS(e)                                                                 \
    if (m_pMembers)                                                                    \
        for (POSITION node_ = m_pMembers->GetHeadPosition(); node_;)                   \
            if (CEntity* e = static_cast<CEntity*>(                                    \
                    m_pList->GetAt(static_cast<POSITION>(m_pMembers->GetNext(node_))))) \
                if (true)

int* CEntitySet::GetColors() const {
    int* a = new int[static_cast<size_t>(GetCount()) + 1];
    int i = 0;
    FOR_MEMBERS(e) a[i++] = static_cast<int>(e->GetColor());
    return a;
}

int* CEntitySet::GetLayers() const {
    int* a = new int[static_cast<size_t>(GetCount()) + 1];
    int i = 0;
    FOR_MEMBERS(e) a[i++] = e->GetLayer();
    return a;
}

void CEntitySet::SetColors(const int* colors) {
    if (!colors) return;
    int i = 0;
    FOR_MEMBERS(e) if (e->IsUserVisible()) e->SetColor(static_cast<COLORREF>(colors[i++]));
}

void CEntitySet::SetLayers(const int* layers) {
    if (!layers) return;
    int i = 0;
    FOR_MEMBERS(e) if (e->IsUserVisible()) e->SetLayer(layers[i++]);
}

void CEntitySet::ClearAttributeSelection() { FOR_MEMBERS(e) e->m_bHasSelAttrib = FALSE; }

// Hidden members stay in the database but still leave the set.
void CEntitySet::DeleteMembers() {
    if (!m_pMembers || !m_pVdb) return;
    for (POSITION n = m_pMembers->GetHeadPosition(); n;) {
        // The step to the next node reads this set's own list, so removing the entity from the
        // database list does not disturb the walk.
        auto pos = static_cast<POSITION>(m_pMembers->GetNext(n));
        auto* e = static_cast<CEntity*>(m_pList->GetAt(pos));
        if (e && e->IsUserVisible()) m_pVdb->RemoveEntity(pos);
    }
    m_pMembers->RemoveAll();
}

// Returns a new set owned by the caller, or null when no grip is hit. A line that is hit also
// remembers which end was grabbed, so a later move of the hits drags just that end.
CEntitySet* CEntitySet::FindGripHits(int x, int y) {
    auto* hits = new CEntitySet(m_pList);
    hits->SetVdb(m_pVdb);
    if (m_pMembers)
        for (POSITION n = m_pMembers->GetHeadPosition(); n;) {
            auto pos = static_cast<POSITION>(m_pMembers->GetNext(n));
            auto* e = static_cast<CEntity*>(m_pList->GetAt(pos));
            // The constructor used above has already created the member list, and the positions
            // come from a set without duplicates, so they are appended directly.
            if (e && e->HitGrip(x, y, -1)) hits->m_pMembers->AddTail(static_cast<void*>(pos));
        }
    if (hits->GetCount() == 0) {
        delete hits;
        return nullptr;
    }
    return hits;
}

// The result is a node of the member list, not a database position. It suits GetEntity and
// RemoveAt, and is null when nothing is close enough.
POSITION CEntitySet::FindNearest(int x, int y, int tolerance, CTGraph* g) {
    POSITION best = nullptr;
    DWORD bestDist = 2000000000u;
    if (!m_pMembers) return nullptr;
    for (POSITION n = m_pMembers->GetHeadPosition(); n;) {
        // GetNext moves n on, so the node of the current member has to be kept beforehand.
        POSITION here = n;
        auto pos = static_cast<POSITION>(m_pMembers->GetNext(n));
        auto* e = static_cast<CEntity*>(m_pList->GetAt(pos));
        RECT r;
        e->GetBoundRect(&r, tolerance);
        if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
        DWORD d = e->HitTest(x, y, tolerance, g);
        // The strict comparison lets the earlier member win a tie: distances 5, 3 and 3 select the
        // second member. The starting value lies above the accepted limit, so the first valid hit
        // is taken.
        if (d <= 99999998u && d < bestDist) {
            bestDist = d;
            best = here;
        }
    }
    return best;
}

// --- the forwarded operations --------------------------------------------------------------

BOOL CEntitySet::Draw(CTGraph* g) {
    FOR_MEMBERS(e) e->Draw(g);
    return TRUE;
}

BOOL CEntitySet::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    FOR_MEMBERS(e) if (e->IsUserVisible()) e->DrawMoveFeedback(g, dx, dy);
    return TRUE;
}

BOOL CEntitySet::DrawRotateFeedback(CTGraph* g, int cx, int cy, double a) {
    FOR_MEMBERS(e) if (e->IsUserVisible()) e->DrawRotateFeedback(g, cx, cy, a);
    return TRUE;
}

// A lone member applies its own rule, which lets a line with a grabbed end be constrained from its
// other end.
void CEntitySet::ConstrainOrtho(RECT& s) {
    if (GetCount() == 1)
        GetEntity(nullptr)->ConstrainOrtho(s);
    else
        CEntity::ConstrainOrtho(s);
}

DWORD CEntitySet::HitTest(int x, int y, int tolerance, CTGraph* g) {
    DWORD best = 0xFFFFFFFFu;
    FOR_MEMBERS(e) {
        RECT r;
        e->GetBoundRect(&r, tolerance);
        // The rectangle already includes the tolerance, so this cheap test skips the exact one for
        // distant members.
        if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
        DWORD d = e->HitTest(x, y, tolerance, g);
        // The limit filters out the 0xFFFFFFFF that a line returns for a miss.
        if (d < 100000000u && d < best) best = d;
    }
    return best == 0xFFFFFFFFu ? 0 : best;
}

// Grips answer only when exactly one member is present and visible.
BOOL CEntitySet::HitGrip(int x, int y, int tolerance) {
    if (GetCount() != 1) return FALSE;
    CEntity* e = GetEntity(nullptr);
    return e->IsUserVisible() && e->HitGrip(x, y, tolerance);
}

// An empty set yields an all-zero rectangle.
RECT* CEntitySet::GetBoundRect(RECT* pRect, int margin) {
    CRect u(0, 0, 0, 0);
    FOR_MEMBERS(e) {
        RECT r;
        e->GetBoundRect(&r, margin);
        UniteBounds(u, r);
    }
    *pRect = u;
    return pRect;
}

// Reaches hidden members too, and leaves the set's own m_bSelected as it was.
void CEntitySet::SetSelected(int flag) { FOR_MEMBERS(e) e->SetSelected(flag); }

void CEntitySet::SetLayer(int layer) {
    MarkModified();
    FOR_MEMBERS(e) if (e->IsUserVisible()) e->SetLayer(layer);
}

void CEntitySet::SetColor(COLORREF color) {
    MarkModified();
    FOR_MEMBERS(e) if (e->IsUserVisible()) e->SetColor(color);
}

// Rotate and Scale follow the same pattern: Reaches lets hidden members through only while
// m_bAllMembers is set.
BOOL CEntitySet::MoveBy(int dx, int dy) {
    MarkModified();
    FOR_MEMBERS(e) if (Reaches(e)) e->MoveBy(dx, dy);
    return TRUE;
}

BOOL CEntitySet::Rotate(int cx, int cy, double a) {
    MarkModified();
    FOR_MEMBERS(e) if (Reaches(e)) e->Rotate(cx, cy, a);
    return TRUE;
}

BOOL CEntitySet::Scale(int cx, int cy, double fx, double fy) {
    MarkModified();
    FOR_MEMBERS(e) if (Reaches(e)) e->Scale(cx, cy, fx, fy);
    return TRUE;
}

// The first member that fails ends the export with FALSE.
BOOL CEntitySet::ExportTo(CVecExport* pExport) {
    IVectorHost& host = GetVectorHost();
    const INT_PTR count = GetCount();
    host.SetProgress(1);
    int shown = 1;
    INT_PTR i = 0;
    FOR_MEMBERS(e) {
        // With three members the values are 33, 66 and 100. The host is called only when the whole
        // percentage rises, so a large set does not report every member.
        int pct = static_cast<int>((i + 1) * 100 / (count ? count : 1));
        if (pct > shown) host.SetProgress(shown = pct);
        ++i;
        if (!e->ExportTo(pExport)) return FALSE;
    }
    host.SetProgress(0);
    return TRUE;
}

// Returns the sum of what the members report. The temporary clone releases only its position list
// when it goes out of scope.
int CEntitySet::Explode(BOOL toLines, int segments) {
    std::unique_ptr<CEntitySet> copy(static_cast<CEntitySet*>(Clone()));
    int total = 0;
    // Members are collected first: exploding removes them from the list.
    std::vector<CEntity*> members;
    if (copy->m_pMembers)
        for (POSITION n = copy->m_pMembers->GetHeadPosition(); n;)
            members.push_back(static_cast<CEntity*>(m_pList->GetAt(static_cast<POSITION>(copy->m_pMembers->GetNext(n)))));
    for (CEntity* e : members) total += e->Explode(toLines, segments);
    return total;
}

// A color of -1 keeps each member's present fill color, so the mode can change alone across
// differently colored members.
void CEntitySet::SetFill(COLORREF color, int mode) {
    MarkModified();
    FOR_MEMBERS(e) if (e->IsUserVisible()) e->SetFill(color == static_cast<COLORREF>(-1) ? e->GetFillColor() : color, mode);
}

void CEntitySet::SetTransparent(BOOL b) {
    MarkModified();
    FOR_MEMBERS(e) if (e->IsUserVisible()) e->SetTransparent(b);
}

void CEntitySet::SetFrame(BOOL b) {
    MarkModified();
    FOR_MEMBERS(e) if (e->IsUserVisible()) e->SetFrame(b);
}

void CEntitySet::SetLineWidth(int w) {
    MarkModified();
    FOR_MEMBERS(e) if (e->IsUserVisible()) e->SetLineWidth(w);
}

void CEntitySet::SetLinetype(int t) {
    MarkModified();
    FOR_MEMBERS(e) if (e->IsUserVisible()) e->SetLinetype(t);
}

// --- the clipboard package -------------------------------------------------------------------------

std::vector<BYTE> CEntitySet::BuildPackage() {
    std::vector<BYTE> package;
    CUndoSuspender suspend;  // the temporary moves leave no records
    // Deselecting comes before measuring, because selection and grabbed grips enlarge a line's
    // bounds.
    SetSelected(0);
    RECT box;
    GetBoundRect(&box, 0);
    // Every member is moved, so that the copy starts at (0, 0) whoever sees it.
    const BYTE all = m_bAllMembers;
    m_bAllMembers = 1;
    MoveBy(-box.left, -box.top);
    try {
        // This list only borrows the entities, and its destructor does not delete them.
        CObList list(10);
        FOR_MEMBERS(e) list.AddTail(e);
        CMemFile file(4096);
        {
            CArchive ar(&file, CArchive::store, 4096);
            list.Serialize(ar);
            // Closing flushes the archive buffer into the file. Measured earlier, the length could
            // miss the last bytes.
            ar.Close();
        }
        const ULONGLONG n = file.GetLength();
        // The length is stored lowest byte first: 300 bytes become 44, 1, 0, 0. A larger stream
        // leaves the package empty.
        if (n <= 0x7FFFFFFF) {
            package.resize(4 + static_cast<size_t>(n));
            package[0] = static_cast<BYTE>(n);
            package[1] = static_cast<BYTE>(n >> 8);
            package[2] = static_cast<BYTE>(n >> 16);
            package[3] = static_cast<BYTE>(n >> 24);
            file.SeekToBegin();
            file.Read(package.data() + 4, static_cast<UINT>(n));
        }
    } catch (CException* e) {
        e->Delete();
        package.clear();
    }
    // Runs after a caught exception as well, and while m_bAllMembers is still set, so hidden
    // members return to their places too.
    MoveBy(box.left, box.top);
    m_bAllMembers = all;
    SetSelected(1);
    return package;
}

BOOL CEntitySet::CopyToClipboard() {
    std::vector<BYTE> package = BuildPackage();
    // A successful package has at least its four length bytes, so empty can only mean that
    // building failed.
    if (package.empty()) return FALSE;
    return GetVectorHost().GetClipboard().SetData(kVectorPackageFormat, package);
}
