// The entity base: construction, the base behaviour of the virtual
// operations, selectability, pens, brushes and grips.
#include "vector/entity.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/tguid.h"
#include "platform/gdi/dc.h"
#include "vector/enttext.h"
#include "vector/entityset.h"
#include "raster/geometry.h"
#include "vector/layer.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"
#include "winapi.h"

// Supplies what the drawing entities share: the kind registry, common properties, attached
// attribute texts, undo recording and the drawing tools. The default operations pass work on to
// the texts: when one text is selected, a move, rotation or scaling affects it alone and returns
// FALSE, otherwise the texts follow together and the result is TRUE. Property setters record undo
// before they change a field. Drawing code brackets its output with SelectDrawTools and
// RestoreDrawTools, which must see the same entity state and the same graph.
IMPLEMENT_SERIAL(CEntity, CObject, 1)

// --- kind registry -------------------------------------------------------------

namespace {
// A static inside a function is built on first use, so a registration made during static
// initialisation finds the map ready whatever the order of the source files.
std::map<UINT, CRuntimeClass*>& KindsByCode() {
    static std::map<UINT, CRuntimeClass*> m;
    return m;
}
std::map<const CRuntimeClass*, UINT>& CodesByKind() {
    static std::map<const CRuntimeClass*, UINT> m;
    return m;
}

// 5000 stands in when there is no database or its scale is not positive. The result is used as a
// divisor, so it must stay above zero.
int UnitsPerPixel(const CQZVdb* vdb) { return (vdb && vdb->m_nUnitsPerPixel > 0) ? vdb->m_nUnitsPerPixel : 5000; }
}  // namespace

// Registering a code again replaces its class in the first map; the earlier class still finds its
// code in the second.
void RegisterEntityKind(UINT code, CRuntimeClass* pClass) {
    KindsByCode()[code] = pClass;
    CodesByKind()[pClass] = code;
}

CRuntimeClass* FindEntityKind(UINT code) {
    auto it = KindsByCode().find(code);
    return it == KindsByCode().end() ? nullptr : it->second;
}

void UniteBounds(RECT& acc, const RECT& r) {
    // A reversed rectangle counts as having no bounds and is skipped.
    if (r.right < r.left || r.bottom < r.top) return;
    // Four zeros mean that nothing has been collected yet. Without this case the origin would be
    // pulled into the union.
    if (acc.left == 0 && acc.top == 0 && acc.right == 0 && acc.bottom == 0) {
        acc = r;
        return;
    }
    acc.left = std::min(acc.left, r.left);
    acc.top = std::min(acc.top, r.top);
    acc.right = std::max(acc.right, r.right);
    acc.bottom = std::max(acc.bottom, r.bottom);
}

// A positive percentage moves a channel towards 255: 200 at 50 gives 228. A negative one keeps
// that share of it: 200 at -70 gives 140, and 0 gives black.
COLORREF ShadeColor(COLORREF color, int percent) {
    auto shade = [percent](int c) {
        int v = percent > 0 ? c + MvTrunc((255 - c) * percent / 100.0 + 0.5) : MvTrunc(0.5 - c * percent / 100.0);
        return static_cast<BYTE>(v & 0xFF);
    };
    return RGB(shade(GetRValue(color)), shade(GetGValue(color)), shade(GetBValue(color)));
}

// --- construction ----------------------------------------------------------------

CEntity::CEntity() {
    // A new entity starts with an id of its own; CopyBase later replaces it with the source's id.
    m_id = CTGuid::Generate();
    m_aAttribs.SetSize(0, 10);
    m_pVdb = g_pActiveVdb;
    // Line width and transparency start from the active database's current settings; without one
    // the member defaults stay.
    if (m_pVdb) {
        m_nLineWidth = m_pVdb->m_nCurLinewidth;
        m_bTransparent = m_pVdb->m_nCurTransparent;
    }
    m_nPage = g_pActiveDoc ? g_pActiveDoc->GetCurrentPage() : 0;
}

CEntity::~CEntity() { DeleteAttributes(); }

// The entity owns its texts. Deleting them and emptying the array belong together, or the array
// would hold dangling pointers.
void CEntity::DeleteAttributes() {
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i) delete m_aAttribs[i].pText;
    m_aAttribs.RemoveAll();
    m_aAttribs.SetSize(0, 10);
}

void CEntity::RecordUndo(int flags) {
    // Every edit of an entity comes here first.
    if (m_pVdb) m_pVdb->NoteChange();
    // The record is made from the entity as it stands, so this call has to come before the fields
    // change.
    if (IsUndoRecording()) new CUndoVecEdit(this, flags, nullptr);
}

UINT CEntity::GetTypeCode() const {
    // The lookup uses the runtime class, so a derived object finds its own code; an unregistered
    // class gives 0.
    auto it = CodesByKind().find(GetRuntimeClass());
    return it == CodesByKind().end() ? 0 : it->second;
}

// --- selectability ------------------------------------------------------------------

BOOL CEntity::IsUserVisible() const {
    if (m_nFlags & ENT_HIDDEN_USER) return FALSE;
    if (!m_pVdb) return TRUE;
    CUser user;
    // A user missing from the table counts as visible; for a known one bit 1 of the flags decides.
    if (!m_pVdb->m_users.Lookup(static_cast<DWORD>(m_nUser), user)) return TRUE;
    return (user.m_nFlags & 1) != 0;
}

// The flag bits lift single tests: 1 the layer's visibility, 2 the excluded mark, 8 the user's
// visibility. The page test cannot be lifted. An entity without a database passes the page, layer
// and user tests.
BOOL CEntity::IsSelectable(int layer, int flags) const {
    if (m_pVdb && m_pVdb->m_pDoc && m_nPage != m_pVdb->m_pDoc->GetCurrentPage()) return FALSE;
    if (!(flags & 1) && m_pVdb) {
        CLayer* l = m_pVdb->GetLayer(layer);
        if (l && !l->IsShown()) return FALSE;
    }
    BOOL userVisible = TRUE;
    if (m_pVdb) {
        CUser user;
        if (m_pVdb->m_users.Lookup(static_cast<DWORD>(m_nUser), user)) userVisible = (user.m_nFlags & 1) != 0;
    }
    return ((flags & 2) || !(m_nFlags & ENT_EXCLUDED)) && ((flags & 8) || userVisible);
}

// The selected text takes precedence over the hot one. Both are kept as ids and looked up again
// here, so an id whose text is gone falls through instead of giving a stale pointer.
CEntityText* CEntity::GetSelectedAttribute() const {
    if (m_bHasSelAttrib) {
        int i = FindAttribute(m_selAttrib);
        if (i >= 0) return m_aAttribs[i].pText;
    }
    if (m_bHasHotAttrib) {
        int i = FindAttribute(m_hotAttrib);
        if (i >= 0) return m_aAttribs[i].pText;
    }
    return nullptr;
}

int CEntity::FindAttribute(const GUID& id) const {
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i)
        if (m_aAttribs[i].pText && m_aAttribs[i].pText->GetId() == id) return static_cast<int>(i);
    return -1;
}

COLORREF CEntity::GetLayerColor(int layer) const {
    CLayer* l = m_pVdb ? m_pVdb->GetLayer(layer) : nullptr;
    return l ? l->GetColor() : 0;
}

// The returned pen remains the layer's and must not be deleted by the caller; OwnsPen makes that
// distinction.
CPen* CEntity::GetLayerPen(int layer, BOOL highlight) const {
    CLayer* l = m_pVdb ? m_pVdb->GetLayer(layer) : nullptr;
    if (!l) return nullptr;
    return highlight ? l->GetHighlightPen() : l->GetPen();
}

// --- virtual operations: base behaviour ---------------------------------------------

BOOL CEntity::Draw(CTGraph* pGraph) {
    // The base has no shape of its own, so drawing it comes down to its visible texts.
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i)
        if (m_aAttribs[i].bVisible && m_aAttribs[i].pText) m_aAttribs[i].pText->Draw(pGraph);
    return FALSE;
}

BOOL CEntity::DrawMoveFeedback(CTGraph* pGraph, int dx, int dy) {
    if (CEntityText* sel = GetSelectedAttribute()) {
        sel->DrawMoveFeedback(pGraph, dx, dy);
        return FALSE;
    }
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i)
        if (m_aAttribs[i].bVisible && m_aAttribs[i].pText) m_aAttribs[i].pText->DrawMoveFeedback(pGraph, dx, dy);
    return TRUE;
}

BOOL CEntity::DrawRotateFeedback(CTGraph* pGraph, int cx, int cy, double angle) {
    if (CEntityText* sel = GetSelectedAttribute()) {
        // The factor 1.0 keeps the size, so the text feedback shows a pure rotation.
        sel->DrawTransformFeedback(pGraph, cx, cy, angle, 1.0);
        return FALSE;
    }
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i)
        if (m_aAttribs[i].bVisible && m_aAttribs[i].pText)
            m_aAttribs[i].pText->DrawTransformFeedback(pGraph, cx, cy, angle, 1.0);
    return TRUE;
}

// Keeps the longer direction of the segment: (0, 0) to (30, 10) becomes horizontal. Equal lengths
// give a vertical one. The differences are taken in 64 bits so that distant ends cannot overflow.
void CEntity::ConstrainOrtho(RECT& s) {
    if (std::abs(static_cast<long long>(s.bottom) - s.top) < std::abs(static_cast<long long>(s.right) - s.left))
        s.bottom = s.top;
    else
        s.right = s.left;
}

DWORD CEntity::HitTest(int x, int y, int tolerance, CTGraph* pGraph) {
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i) {
        CEntAttrib& a = m_aAttribs[i];
        if (!a.bVisible || !a.pText) continue;
        if (a.pText->HitTest(x, y, tolerance, pGraph) == 0) {
            // A locked text still makes the entity count as hit but does not become the selected
            // attribute, so a following move takes the entity as a whole.
            if (a.bLocked) return 0;
            m_bHasSelAttrib = TRUE;
            m_selAttrib = a.pText->GetId();
            return 0;
        }
    }
    return 0xFFFFFFFFu;
}

BOOL CEntity::HitGrip(int, int, int) { return FALSE; }

RECT* CEntity::GetStrokeBounds(RECT* pRect) {
    GetBoundRect(pRect, 0);
    // The width is in 1/10 mm: half of it in world units is 500 per tenth.
    const long long half = std::min<long long>(std::max(m_nLineWidth, 0) * 500LL, 1000000000LL);
    // Bounds without extent stay as they are. Otherwise each side grows by half the width: 3
    // tenths of a millimetre give 1500 units.
    if (half > 0 && (pRect->right > pRect->left || pRect->bottom > pRect->top)) {
        auto sat = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
        pRect->left = sat(pRect->left - half);
        pRect->top = sat(pRect->top - half);
        pRect->right = sat(pRect->right + half);
        pRect->bottom = sat(pRect->bottom + half);
    }
    return pRect;
}

RECT* CEntity::GetBoundRect(RECT* pRect, int margin) {
    // The zero rectangle is what UniteBounds takes as empty, so an entity without visible texts
    // reports 0, 0, 0, 0.
    CRect r(0, 0, 0, 0);
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i) {
        if (!m_aAttribs[i].bVisible || !m_aAttribs[i].pText) continue;
        RECT a;
        m_aAttribs[i].pText->GetBoundRect(&a, margin);
        UniteBounds(r, a);
    }
    *pRect = r;
    return pRect;
}

BOOL CEntity::IsSelected() { return 0; }

void CEntity::SetSelected(int flag) {
    // Deselecting also forgets the selected and hot texts, or later moves would still go to one of
    // them.
    if (flag == 0) {
        m_bHasSelAttrib = FALSE;
        m_bHasHotAttrib = FALSE;
    }
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i)
        if (m_aAttribs[i].bVisible && m_aAttribs[i].pText) m_aAttribs[i].pText->SetSelected(flag);
}

void CEntity::SetSelectedShared(int flag) {
    if (m_pVdb) m_pVdb->NoteChange();   // a selected entity's bounds take its grips
    m_bSelected = flag;
    m_nGrabbedGrip = 0;
    // The qualified name bypasses virtual dispatch, so an override of SetSelected can call this
    // method without recursion.
    CEntity::SetSelected(flag);
}

POINT* CEntity::GetSnapPoint(POINT* p) {
    p->x = p->y = 0;
    return p;
}

short CEntity::GetLayer() { return static_cast<short>(m_nLayer); }

void CEntity::SetLayer(int layer) {
    RecordUndo();
    m_nLayer = static_cast<WORD>(layer);
}

COLORREF CEntity::GetColor() { return m_crColor; }

void CEntity::SetColor(COLORREF color) {
    RecordUndo();
    m_crColor = color;
}

// Hidden texts move too, although the feedback skips them, so they are in the right place when
// shown again.
BOOL CEntity::MoveBy(int dx, int dy) {
    // The selected text moves before the suspender exists, so undo recording is still on for it.
    if (CEntityText* sel = GetSelectedAttribute()) {
        sel->MoveBy(dx, dy);
        return FALSE;
    }
    CUndoSuspender suspend;  // the owner's snapshot holds its attributes
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i)
        if (m_aAttribs[i].pText) m_aAttribs[i].pText->MoveBy(dx, dy);
    return TRUE;
}

BOOL CEntity::Rotate(int cx, int cy, double angle) {
    if (CEntityText* sel = GetSelectedAttribute()) {
        sel->Rotate(cx, cy, angle);
        return FALSE;
    }
    CUndoSuspender suspend;
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i)
        if (m_aAttribs[i].pText) m_aAttribs[i].pText->Rotate(cx, cy, angle);
    return TRUE;
}

BOOL CEntity::Scale(int cx, int cy, double fx, double fy) {
    if (CEntityText* sel = GetSelectedAttribute()) {
        sel->Scale(cx, cy, fx, fy);
        return FALSE;
    }
    CUndoSuspender suspend;
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i)
        if (m_aAttribs[i].pText) m_aAttribs[i].pText->Scale(cx, cy, fx, fy);
    return TRUE;
}

POINT* CEntity::GetStartPoint(POINT* p) {
    p->x = p->y = 0;
    return p;
}
POINT* CEntity::GetMidPoint(POINT* p) {
    p->x = p->y = 0;
    return p;
}
POINT* CEntity::GetEndPoint(POINT* p) {
    p->x = p->y = 0;
    return p;
}

// The texts follow the entity into its database, because they look up layers, users and scale
// through their own pointer.
void CEntity::SetVdb(CQZVdb* pVdb) {
    m_pVdb = pVdb;
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i)
        if (m_aAttribs[i].pText) m_aAttribs[i].pText->SetVdb(pVdb);
}

BOOL CEntity::ExportTo(CVecExport*) { return TRUE; }
CEntity* CEntity::SplitAtSnapPoint() { return nullptr; }
CEntity* CEntity::Reverse() { return this; }

// Creating through the runtime class yields an object of the derived type, which the virtual
// CopyFrom then fills. The caller owns the result.
CEntity* CEntity::Clone() {
    CObject* o = GetRuntimeClass()->CreateObject();
    auto* e = dynamic_cast<CEntity*>(o);
    // Reached when the class could not create an object or created something else; deleting a null
    // pointer is harmless.
    if (!e) {
        delete o;
        return nullptr;
    }
    e->CopyFrom(this);
    return e;
}

CEntity* CEntity::CopyFrom(CEntity* pSource) {
    CopyBase(pSource);
    return this;
}

void CEntity::CopyBase(const CEntity* s) {
    // Without this test a self copy would delete its own texts before copying them.
    if (s == this) return;
    m_nEndGrip = s->m_nEndGrip;
    m_nStartGrip = s->m_nStartGrip;
    m_pVdb = s->m_pVdb;
    m_nLayer = s->m_nLayer;
    m_nFillMode = s->m_nFillMode;
    m_crFill = s->m_crFill;
    m_crColor = s->m_crColor;
    m_nLineWidth = s->m_nLineWidth;
    m_nPage = s->m_nPage;
    // The copy carries the same id as the source, so a lookup by id cannot tell the two apart.
    m_id = s->m_id;
    m_nFlags = s->m_nFlags;
    m_bTransparent = s->m_bTransparent;
    m_bFrame = s->m_bFrame;
    m_nUser = s->m_nUser;
    m_nLinetype = s->m_nLinetype;
    // Selection is copied on request of the global flag; otherwise the target keeps its own state.
    if (g_bCloneSelection) m_bSelected = s->m_bSelected;
    DeleteAttributes();
    for (INT_PTR i = 0; i < s->m_aAttribs.GetSize(); ++i) {
        const CEntAttrib& a = s->m_aAttribs[i];
        if (!a.pText) continue;
        CEntAttrib copy;
        // Texts are cloned, not shared, since both entities delete theirs. Null entries are
        // dropped, so indices may differ from the source.
        copy.pText = static_cast<CEntityText*>(a.pText->Clone());
        copy.bLocked = a.bLocked;
        copy.bVisible = a.bVisible;
        m_aAttribs.Add(copy);
    }
}

int CEntity::Explode(BOOL, int) {
    CQZVdb* vdb = m_pVdb;
    if (!vdb) return 0;
    // The entity must be in its database's list; otherwise nothing is changed and 0 is returned.
    POSITION me = vdb->FindEntity(this);
    if (!me) return 0;
    CEntity* clone = Clone();
    if (!clone) return 0;
    POSITION pos = vdb->AddEntity(clone, me);
    vdb->Select(pos, FALSE);
    // The selection has to let go of this entity before it is removed, or it could keep a pointer
    // to a deleted object. The local vdb is used because members may be gone after the removal.
    if (vdb->m_pSelection) vdb->m_pSelection->Remove(this);
    vdb->RemoveEntity(me);  // may delete this entity
    return 1;
}

void CEntity::GetDescription(CString& text, double) { text = "Unknown entity"; }

int CEntity::GetFillMode() { return m_nFillMode; }
COLORREF CEntity::GetFillColor() { return m_crFill; }

void CEntity::SetFill(COLORREF color, int mode) {
    RecordUndo();
    m_crFill = color;
    // -3 marks an entity that cannot be filled. Its mode stays as it is, though the colour above
    // is stored.
    if (m_nFillMode == -3 || mode == -3) return;
    // -4 means filled in whatever way fits: an unfilled -2 becomes solid -1, while a hatch such as
    // 2 stays 2.
    m_nFillMode = mode == -4 ? std::max(m_nFillMode, -1) : mode;
}

void CEntity::SetTransparent(BOOL transparent) {
    RecordUndo();
    m_bTransparent = transparent;
    // Suspended after the entity's own record is made, so the texts add no undo steps of their
    // own.
    CUndoSuspender suspend;
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i)
        if (m_aAttribs[i].pText) m_aAttribs[i].pText->SetTransparent(transparent);
}

void CEntity::SetFrame(BOOL frame) {
    RecordUndo();
    // An entity with mode -3 gets no brush, so without a frame nothing of its shape would be
    // drawn.
    if (m_nFillMode != -3) m_bFrame = frame;
}

void CEntity::SetLineWidth(int width) {
    RecordUndo();
    m_nLineWidth = width;
}

void CEntity::SetLinetype(int linetype) {
    RecordUndo();
    m_nLinetype = linetype;
}

int CEntity::GetPoints(CArray<CPoint, CPoint>&) { return 0; }

void CEntity::SetPage(int page) { m_nPage = page; }

// Holds one set of selection and grip state for RestoreState; a second call overwrites the first.
// The hot text is not part of it.
void CEntity::SaveState() {
    m_saved.nEndGrip = m_nEndGrip;
    m_saved.nStartGrip = m_nStartGrip;
    m_saved.bSelected = m_bSelected;
    m_saved.bHasSelAttrib = m_bHasSelAttrib;
    m_saved.selAttrib = m_selAttrib;
    m_saved.nFlags = m_nFlags;
    m_saved.ptSnap = m_ptSnap;
    m_saved.nGrabbedGrip = m_nGrabbedGrip;
}

void CEntity::RestoreState() {
    m_nEndGrip = m_saved.nEndGrip;
    m_nStartGrip = m_saved.nStartGrip;
    m_bSelected = m_saved.bSelected;
    m_bHasSelAttrib = m_saved.bHasSelAttrib;
    m_selAttrib = m_saved.selAttrib;
    m_nFlags = m_saved.nFlags;
    m_ptSnap = m_saved.ptSnap;
    m_nGrabbedGrip = m_saved.nGrabbedGrip;
}

// The entity takes ownership of the text and deletes it later. The result is its index, or -1 for
// a null text.
int CEntity::AddAttribute(CEntityText* pText, BOOL locked, BOOL visible) {
    if (!pText) return -1;
    pText->SetVdb(m_pVdb);
    const CRect& box = pText->m_rcBox;
    // An all-zero box marks a text that has no place yet; a text with a box keeps its position.
    if (box.left == 0 && box.top == 0 && box.right == 0 && box.bottom == 0) {
        // The size has to be known before the text can be centred, and the second call below
        // rebuilds the box at the final position.
        pText->RecalcRect(nullptr);
        if (m_aAttribs.IsEmpty()) {
            RECT own;
            GetBoundRect(&own, 0);
            const long long cx = (static_cast<long long>(own.left) + own.right) / 2;
            const long long cy = (static_cast<long long>(own.top) + own.bottom) / 2;
            const long long w = static_cast<long long>(pText->m_rcBox.right) - pText->m_rcBox.left;
            const long long h = static_cast<long long>(pText->m_rcBox.bottom) - pText->m_rcBox.top;
            // The first text is centred on the entity: bounds of 1000 by 400 from the origin and a
            // text of 200 by 100 give (400, 150).
            pText->m_nX = static_cast<int>(std::clamp<long long>(cx - w / 2, INT32_MIN, INT32_MAX));
            pText->m_nY = static_cast<int>(std::clamp<long long>(cy - h / 2, INT32_MIN, INT32_MAX));
        } else {
            RECT last;
            m_aAttribs[m_aAttribs.GetSize() - 1].pText->GetBoundRect(&last, 0);
            // A further text goes directly below the last one, with the same left edge.
            pText->m_nX = last.left;
            pText->m_nY = last.bottom;
        }
        pText->RecalcRect(nullptr);
    }
    CEntAttrib a;
    a.pText = pText;
    a.bLocked = locked ? 1 : 0;
    a.bVisible = visible ? 1 : 0;
    return static_cast<int>(m_aAttribs.Add(a));
}

// The id is taken by value, so it is still valid in the comparisons after the text that carries it
// has been deleted.
BOOL CEntity::RemoveAttribute(GUID id) {
    int i = FindAttribute(id);
    if (i < 0) return FALSE;
    delete m_aAttribs[i].pText;
    m_aAttribs.RemoveAt(i);
    if (m_bHasSelAttrib && m_selAttrib == id) m_bHasSelAttrib = FALSE;
    if (m_bHasHotAttrib && m_hotAttrib == id) m_bHasHotAttrib = FALSE;
    return TRUE;
}

// --- pens, brushes and grips ------------------------------------------------------------

CPen* CEntity::MakePen(COLORREF color, BOOL selected) {
    const int upp = UnitsPerPixel(m_pVdb);
    // The width is in tenths of a millimetre, 1000 units each: 10 at 5000 units per pixel gives 2
    // pixels.
    int w = static_cast<int>(static_cast<long long>(m_nLineWidth) * 1000 / upp);
    if (m_pVdb && m_pVdb->m_pPenTable && m_pVdb->m_pPenTable->GetMaxWidth() >= 0) {
        // Colour index 0 has no pen of its own: width 0, as the layers get.
        const int index = CQZVdb::NearestColorIndex(color) - 1;
        w = index >= 0 ? m_pVdb->m_pPenTable->GetWidth(index) : 0;
        // With a pen table the colour serves to choose the width, and the pen itself is black.
        color = 0;
    }
    if (w < 0) w = 0;
    CPen* pen = nullptr;
    if (selected) {
        if (m_pVdb && m_pVdb->m_bSegmentPick) {
            pen = new CPen(PS_DASH, 0, RGB(0, 0, 0));
        } else {
            LOGBRUSH lb{BS_SOLID, ShadeColor(color, g_bHoverHighlight ? -85 : -70), 0};
            // The dash lengths, 3 on and 7 off, mark a selected entity whatever its own linetype.
            static const DWORD kDashes[2] = {3, 7};
            pen = new CPen(PS_GEOMETRIC | PS_USERSTYLE, 2, &lb, 2, kDashes);
        }
    } else if (m_nLinetype > 0 && m_pVdb && m_nLinetype - 1 < m_pVdb->m_aLinetypes.GetSize() &&
               m_pVdb->GetLinetypeSegmentCount(m_nLinetype - 1) > 0) {
        // Linetypes are numbered from 1 and 0 means a solid line, hence the minus one.
        const CLinetype& lt = m_pVdb->m_aLinetypes[m_nLinetype - 1];
        DWORD dashes[99];
        int n = std::min(lt.GetCount(), 99);
        for (int i = 0; i < n; ++i) {
            long long d = static_cast<long long>(lt.m_aDashes[i]) * 1000 / upp;
            // Scaled like the line width: 20 at 5000 units per pixel gives 4 pixels. The lower
            // limit of 1 keeps a short dash from becoming zero when zoomed out.
            dashes[i] = static_cast<DWORD>(std::clamp<long long>(d, 1, 1000000));
        }
        LOGBRUSH lb{BS_SOLID, color, 0};
        pen = new CPen(PS_GEOMETRIC | PS_USERSTYLE, w, &lb, n, dashes);
    } else {
        pen = new CPen(PS_SOLID, w, color);
    }
    // A pen that could not be created is given up here, and SelectDrawTools then falls back to the
    // null pen.
    if (!pen->GetSafeHandle()) {
        delete pen;
        return nullptr;
    }
    return pen;
}

namespace {
// MakePen was used (and the pen is the caller's) under these conditions.
bool OwnsPen(const CEntity& e) {
    // Evaluated once when selecting and again when restoring. If frame, selection, colour, width
    // or linetype changed in between, a layer's pen could be deleted or an own pen lost.
    return (e.m_bFrame || e.m_bSelected) &&
           (e.m_crColor != static_cast<COLORREF>(-1) || e.m_nLineWidth > 0 || e.m_nLinetype > 0 ||
            (e.m_pVdb && e.m_pVdb->m_bSegmentPick));
}
// Depends on the graph's fill switch as well, so both calls need the same graph with the switch
// unchanged.
bool OwnsBrush(const CEntity& e, const CTGraph* g) { return e.m_nFillMode >= -1 && g->m_bFill; }
}  // namespace

void CEntity::SelectDrawTools(CTGraph* g, CPen*& pPen, CBrush*& pBrush) {
    pPen = nullptr;
    pBrush = nullptr;
    if (m_bFrame || m_bSelected) {
        if (OwnsPen(*this))
            pPen = MakePen(m_crColor != static_cast<COLORREF>(-1) ? m_crColor : GetLayerColor(m_nLayer), m_bSelected);
        else
            pPen = GetLayerPen(m_nLayer, m_bSelected);
    }
    COLORREF fill = m_bSelected ? ShadeColor(m_crFill, g_bHoverHighlight ? -85 : -70) : m_crFill;
    if (OwnsBrush(*this, g)) {
        // Mode -1 is a solid brush; from 0 on the mode is the hatch style.
        pBrush = m_nFillMode == -1 ? new CBrush(fill) : new CBrush(m_nFillMode, fill);
        if (!pBrush->GetSafeHandle()) {
            delete pBrush;
            pBrush = nullptr;
        }
    }
    CDC* dc = g->m_pDC;
    if (!dc) return;
    // The kept pen and brush are stored once, so selecting tools again before a restore does not
    // overwrite the originals.
    if (!g->m_pKeptPen) g->m_pKeptPen = dc->GetCurrentPen();
    if (!g->m_pKeptBrush) g->m_pKeptBrush = dc->GetCurrentBrush();
    if (pPen)
        dc->SelectObject(pPen);
    else
        dc->SelectStockObject(NULL_PEN);
    if (pBrush)
        dc->SelectObject(pBrush);
    else
        dc->SelectStockObject(NULL_BRUSH);
    m_nSavedRop = dc->GetROP2();
    if (m_bTransparent) {
        BOOL black = m_pVdb && m_pVdb->m_pDoc && m_pVdb->m_pDoc->GetDocKind() == 3 &&
                     m_pVdb->m_pDoc->HasBlackBackground();
        // R2_MASKPEN combines pen and background with AND, which on black would leave black.
        // R2_MASKPENNOT inverts the background first, so over black the pen's colour appears.
        dc->SetROP2(black ? R2_MASKPENNOT : R2_MASKPEN);
    }
}

void CEntity::RestoreDrawTools(CTGraph* g, CPen* pPen, CBrush* pBrush) {
    if (g->m_pDC) {
        // Pen and brush must leave the device context before they are deleted below, since GDI
        // does not delete selected objects properly.
        g->RestorePenBrush();
        g->m_pDC->SetROP2(m_nSavedRop);
    }
    if (pBrush && OwnsBrush(*this, g)) delete pBrush;
    if (pPen && OwnsPen(*this)) delete pPen;
}

void CEntity::DrawGrip(CTGraph* g, int x, int y, int shape) {
    if (g_bHoverHighlight || !g || !g->m_pDC) return;
    CDC* dc = g->m_pDC;
    CPen* before = dc->GetCurrentPen();
    if (m_pVdb && m_pVdb->m_pGripPen) dc->SelectObject(m_pVdb->m_pGripPen);
    // The grip is laid out around the device point, so it keeps its pixel size at every zoom.
    CPoint p = g->WorldToDevice(x, y);
    auto outline = [&](const POINT* pts, int n) {
        g->MoveTo(pts[0].x, pts[0].y);
        for (int i = 1; i < n; ++i) g->LineTo(pts[i].x, pts[i].y);
        g->LineTo(pts[0].x, pts[0].y);
    };
    const int px = p.x, py = p.y;
    switch (shape) {
        case 1:
        case 9: {
            int r = shape == 1 ? 2 : 4;
            POINT sq[4] = {{px - r, py - r}, {px + r, py - r}, {px + r, py + r}, {px - r, py + r}};
            outline(sq, 4);
            break;
        }
        case 2: {
            POINT oc[8] = {{px - 1, py - 2}, {px + 1, py - 2}, {px + 2, py - 1}, {px + 2, py + 1},
                           {px + 1, py + 2}, {px - 1, py + 2}, {px - 2, py + 1}, {px - 2, py - 1}};
            outline(oc, 8);
            break;
        }
        case 4:
            // Five rows fill a solid block. The line goes to px + 3 because GDI leaves out the end
            // pixel.
            for (int yy = py - 2; yy <= py + 2; ++yy) {
                g->MoveTo(px - 2, yy);
                g->LineTo(px + 3, yy);
            }
            break;
        case 10: {
            POINT c[20];
            for (int i = 0; i < 20; ++i) {
                double a = i * 6.283185307179586 / 20;
                // Twenty points on a radius of 4 pixels approximate a circle; i = 5 gives (px, py
                // + 4).
                c[i] = {px + MvRound(4 * std::cos(a)), py + MvRound(4 * std::sin(a))};
            }
            outline(c, 20);
            break;
        }
        default:
            break;
    }
    if (before) dc->SelectObject(before);
}

void CEntity::DrawControlLine(CTGraph* g, POINT a, POINT b) {
    if (!g || !g->m_pDC) return;
    CDC* dc = g->m_pDC;
    CPen* before = dc->GetCurrentPen();
    if (m_pVdb && m_pVdb->m_pGripPen) dc->SelectObject(m_pVdb->m_pGripPen);
    g->WMoveTo(a.x, a.y);
    g->WLineTo(b.x, b.y);
    if (before) dc->SelectObject(before);
    // The grip marks the far end b, and the pen is restored before because DrawGrip selects and
    // restores its own.
    DrawGrip(g, b.x, b.y, 4);
}
