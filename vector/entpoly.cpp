// The polyline: building, rounded corners, file forms, measuring, drawing,
// hit and grip tests, and vertex editing.
#include "vector/entpoly.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "afxarch.h"
#include "afxexcept.h"
#include "vector/curvecommon.h"
#include "platform/gdi/dc.h"
#include "vector/entbezier.h"
#include "vector/entline.h"
#include "vector/entityset.h"
#include "vector/enttext.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "common/lengthfmt.h"
#include "vector/tgraph.h"
#include "common/txml.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

IMPLEMENT_SERIAL(CEntityPolyline, CObject, 1)
MORVALEN_ENTITY_KIND(CEntityPolyline, ENT_POLYLINE)

using namespace curves;

namespace {
// Computes the corner from one segment standing on both sides, with 0 as the last argument where
// the other calls pass -1. OpenAt and MergeVertexToBezier use it for a vertex that has lost the
// neighbour its corner was computed with. A null corner or segment is ignored.
void Collapse(CSoftCorner* c, CEntity* seg) {
    if (!c || !seg) return;
    c->Compute(seg, seg, 0);
}

CPoint StartOf(CEntity* e) {
    POINT p;
    e->GetStartPoint(&p);
    return CPoint(p);
}
CPoint EndOf(CEntity* e) {
    POINT p;
    e->GetEndPoint(&p);
    return CPoint(p);
}
}  // namespace

// IMPLEMENT_SERIAL creates objects through this constructor, and Clone starts from it too. The
// chain is open, so its fill mode becomes -3.
CEntityPolyline::CEntityPolyline() : CEntityPolyline(0, 0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0) {}

// A fill mode counts only for a closed chain; an open one gets -3 whatever the caller passes. With
// closed = 0 and fillMode = -1 the polyline therefore starts as not fillable. The chain begins
// empty, and AddSegment fills the three arrays together.
CEntityPolyline::CEntityPolyline(int closed, int fillMode, COLORREF color, int layer, COLORREF fillColor, int freehand,
                                 int area)
    : m_bClosed(closed), m_bFreehand(freehand), m_bArea(area) {
    m_aSegments.SetSize(0, 10);
    m_aSmooth.SetSize(0, 10);
    m_aCorners.SetSize(0, 10);
    m_nFillMode = closed ? fillMode : -3;
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_crFill = fillColor;
    m_nStartGrip = m_nEndGrip = 1;
}

CEntityPolyline::~CEntityPolyline() { DeleteContents(); }

// The polyline owns its segments, corners and holes through raw pointers, so this is where they
// are freed. Code that hands a piece to another owner must first take it out of the array, as
// DetachSingleSegment does, or it would be deleted twice. CopyFrom and the readers also call this
// before refilling the chain.
void CEntityPolyline::DeleteContents() {
    for (INT_PTR i = 0; i < m_aSegments.GetSize(); ++i) delete m_aSegments[i];
    for (INT_PTR i = 0; i < m_aCorners.GetSize(); ++i) delete m_aCorners[i];
    for (INT_PTR i = 0; i < m_aHoles.GetSize(); ++i) delete m_aHoles[i];
    m_aSegments.RemoveAll();
    m_aCorners.RemoveAll();
    m_aSmooth.RemoveAll();
    m_aHoles.RemoveAll();
}

// Drops selection and grabs after the contents were replaced, since old grip numbers could point
// past the new chain. Here 0 means no grip, while HitTest uses -1. Both work because the tests
// look for values above 0 (a segment) or at most -10 (a hole).
void CEntityPolyline::ClearState() {
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
    m_nSecondGrabbed = 0;
    m_nStartGrip = m_nEndGrip = 1;
}

// Calls f on the segments in chain order and then, if asked, on the holes. The arrays are walked
// by index while f runs, so f must not add or remove segments or holes.
template <class F>
void CEntityPolyline::ForAll(F f, BOOL holes) {
    for (INT_PTR i = 0; i < m_aSegments.GetSize(); ++i) f(static_cast<CEntity*>(m_aSegments[i]));
    if (holes)
        for (INT_PTR i = 0; i < m_aHoles.GetSize(); ++i) f(static_cast<CEntity*>(m_aHoles[i]));
}

// --- building ----------------------------------------------------------------------------------

void CEntityPolyline::AddSegment(CEntity* seg, int smooth, int radius) {
    // Takes ownership of the segment; a null one is ignored. The polyline's layer is forced on it
    // with undo suspended, because building a chain is not an edit of the segment.
    if (!seg) return;
    SuspendUndo();
    seg->SetLayer(m_nLayer);
    ResumeUndo();
    m_aSegments.Add(seg);
    m_aSmooth.Add(smooth);
    // Segments, smooth flags and corners share one index and must grow together. Corner i belongs
    // to the vertex where segment i starts, between segments i - 1 and i: adding a third segment
    // computes corner 2 from segments 1 and 2. The first corner has no predecessor yet and stays
    // uncomputed until UpdateClosingCorner.
    auto* c = new CSoftCorner(radius);
    const INT_PTR n = m_aSegments.GetSize();
    if (n >= 2) c->Compute(Segment(static_cast<int>(n - 2)), Segment(static_cast<int>(n - 1)), -1);
    m_aCorners.Add(c);
}

void CEntityPolyline::UpdateClosingCorner() {
    // To be called once the last segment is in place, as only then is it known which segment meets
    // the first one. Open chains and chains of fewer than two segments have no closing corner and
    // are left alone.
    const int n = GetSegmentCount();
    if (m_bClosed && n >= 2) m_aCorners[0]->Compute(Segment(n - 1), Segment(0), -1);
}

BOOL CEntityPolyline::AddHole(CEntityPolyline* hole) {
    // Both outlines must be closed, and a polyline cannot be its own hole. On TRUE the hole
    // belongs to this polyline; on FALSE it still belongs to the caller, who has to delete it.
    if (!hole || !m_bClosed || !hole->m_bClosed || hole == this) return FALSE;
    RecordUndo();
    m_aHoles.Add(hole);
    if (m_pVdb) m_pVdb->SetModified(TRUE);
    return TRUE;
}

void CEntityPolyline::AddHoleFromPoints(const CArray<CPoint, CPoint>& pts) {
    if (pts.GetSize() < 2) return;
    auto* hole = new CEntityPolyline(1, -2, m_crColor, m_nLayer, m_crFill, 0, m_bArea);
    hole->SetVdb(m_pVdb);
    const INT_PTR n = pts.GetSize();
    for (INT_PTR i = 0; i < n; ++i) {
        const CPoint a = pts[i], b = pts[(i + 1) % n];
        auto* l = new CEntityLine(a.x, a.y, b.x, b.y, m_crColor, 0, FALSE);
        l->SetVdb(m_pVdb);
        hole->AddSegment(l, 0, 0);
    }
    hole->UpdateClosingCorner();
    // AddHole refuses the hole when this polyline is open, and then it is still ours to free.
    if (!AddHole(hole)) delete hole;
}

CEntity* CEntityPolyline::DetachSingleSegment() {
    // Gives the only segment to the caller, who then owns it; any other count returns null and
    // changes nothing. The arrays are emptied without deleting the segment so that the destructor
    // does not free it.
    if (GetSegmentCount() != 1) return nullptr;
    CEntity* seg = Segment(0);
    delete m_aCorners[0];
    m_aSegments.RemoveAll();
    m_aCorners.RemoveAll();
    m_aSmooth.RemoveAll();
    return seg;
}

BOOL CEntityPolyline::JoinAt(CEntity* first, CEntity* second, int x, int y) {
    if (!first || !second) return FALSE;
    // Joining an entity to itself means closing it: the path becomes closed but unfilled, and its
    // closing vertex starts without smoothing. FALSE then tells the caller that no joined chain
    // was built in this object.
    if (first == second) {
        if (auto* p = dynamic_cast<CEntityPolyline*>(first)) {
            p->m_bClosed = 1;
            p->m_nFillMode = -2;
            p->UpdateClosingCorner();
            if (p->m_aSmooth.GetSize() > 0) p->m_aSmooth[0] = 0;
        }
        return FALSE;
    }
    // The first entity must end at the joint and the second must start there, so either is turned
    // round in place if it lies the other way. With the joint at (10,0), a first line from (10,0)
    // to (0,0) is reversed to run from (0,0) to (10,0). The comparison is exact, without
    // tolerance.
    const CPoint joint(x, y);
    if (StartOf(first) == joint) first->Reverse();
    if (EndOf(second) == joint) second->Reverse();
    // Only clones go into the chain, so both source entities still belong to the caller. A
    // polyline as first source is copied whole, holes and style included, while a polyline as
    // second source gives its segments, smooth flags and corner radii one by one.
    if (dynamic_cast<CEntityPolyline*>(first))
        CopyFrom(first);
    else
        AddSegment(first->Clone(), 0, 0);
    if (auto* p = dynamic_cast<CEntityPolyline*>(second)) {
        for (int i = 0; i < p->GetSegmentCount(); ++i)
            AddSegment(p->Segment(i)->Clone(), p->m_aSmooth[i], p->m_aCorners[i]->m_nRadius);
    } else {
        AddSegment(second->Clone(), 0, 0);
    }
    // Segments from the second source may carry another layer or colour, so the whole chain is
    // given this polyline's style. Undo is suspended, as this is part of building the chain.
    CUndoSuspender suspend;
    SetLayer(m_nLayer);
    SetColor(m_crColor);
    return TRUE;
}

double CEntityPolyline::GetArea() {
    CArray<CPoint, CPoint> pts;
    // An outline of fewer than three points has no area. Holes are subtracted through the same
    // method, so a hole within a hole counts again: outlines of 100, 30 and 10, each inside the
    // one before, give 100 - (30 - 10) = 80.
    GetPoints(pts);
    double a = pts.GetSize() >= 3 ? GetPolygonArea(pts.GetData(), static_cast<int>(pts.GetSize())) : 0.0;
    for (int k = 0; k < GetHoleCount(); ++k) a -= Hole(k)->GetArea();
    return a;
}

CEntity* CEntityPolyline::GetSegment(int index) {
    // The index is a hit code as left in m_nHitSegment. Zero and up is a segment, -1 to -9 means
    // the selected attribute, and -10 or less is a hole numbered from -10 down, so -12 is hole 2.
    if (index >= 0) return index < GetSegmentCount() ? Segment(index) : nullptr;
    if (index > -10) return GetSelectedAttribute();
    CEntityPolyline* p = this;
    // Within a hole, its own hit code says which part was meant, and that can again be a hole, so
    // the walk goes down until a code above -10 turns up. A hole number out of range, or a final
    // code that is no segment, gives null.
    while (index <= -10) {
        const int k = -index - 10;
        if (k >= p->GetHoleCount()) return nullptr;
        p = p->Hole(k);
        index = p->m_nHitSegment;
    }
    return index >= 0 && index < p->GetSegmentCount() ? p->Segment(index) : nullptr;
}

CEntityPolyline* CEntityPolyline::GetSelectedHole(int code) {
    // Codes above -10 name no hole and give null, but a hole code past the last hole is a caller's
    // error and throws.
    if (code > -10) return nullptr;
    const int k = -code - 10;
    if (k >= GetHoleCount()) AfxThrowInvalidArgException();
    return Hole(k);
}

int CEntityPolyline::GetCornerFlag(int index) const {
    if (index < 0 || index >= m_aSmooth.GetSize()) AfxThrowInvalidArgException();
    return m_aSmooth[index];
}

// --- vertices -----------------------------------------------------------------------------------

CPoint CEntityPolyline::GetVertex(int index) const {
    // A vertex number from 0 up is the start of that segment. A negative number is the end of
    // segment -index, which is how the last point of an open chain is reached: with three
    // segments, vertices 0, 1 and 2 are starts and -2 is the end of the last one. Numbers outside
    // the chain throw.
    const int n = GetSegmentCount();
    if (index >= 0) {
        if (index >= n) AfxThrowInvalidArgException();
        return StartOf(Segment(index));
    }
    if (-index >= n) AfxThrowInvalidArgException();
    return EndOf(Segment(-index));
}

int CEntityPolyline::GetSelectedVertex(int& index) {
    // A grab inside a hole is answered by the hole, and the index then counts the hole's segments
    // and not this chain's.
    if (m_nGrabbedGrip <= -10) {
        const int k = -m_nGrabbedGrip - 10;
        if (k < GetHoleCount()) return Hole(k)->GetSelectedVertex(index);
    }
    // Grip numbers are segment numbers plus one, with 0 in the second for none. The result is 1
    // for the free start, 2 for a vertex between two segments and 3 for the free end, with index
    // in the form GetVertex takes. Grips 2 and 3 give kind 2 and index 2, the start of segment 2.
    // Grip 4 alone in a chain of four gives kind 3 and index -3, the end of segment 3. Without a
    // valid grab it throws.
    const int g = m_nGrabbedGrip, s = m_nSecondGrabbed, n = GetSegmentCount();
    if (g <= 0 || g > n) AfxThrowInvalidArgException();
    if (g == 1 && s == 0) {
        index = 0;
        return 1;
    }
    if (s == g + 1) {
        index = g;
        return 2;
    }
    if (g == 1 && (s == n || (m_bClosed && s == 2))) {
        index = 0;
        return 2;
    }
    if (s == 0) {
        index = 1 - g;
        return 3;
    }
    AfxThrowInvalidArgException();
}

void CEntityPolyline::GetVertexSegments(CEntity*& before, CEntity*& after, int& bi, int& ai) {
    before = after = nullptr;
    bi = ai = -1;
    const int n = GetSegmentCount();
    const int g = m_nGrabbedGrip, s = m_nSecondGrabbed;
    // Leaves both segments null when nothing in this chain is grabbed. The check has to come
    // before GetSelectedVertex, which throws without a grab and, for a grab in a hole, returns an
    // index that does not fit this chain.
    if (g <= 0 || g > n) return;
    int index = 0;
    const int kind = GetSelectedVertex(index);
    // At a free start only the segment after exists, and at a free end only the one before. Vertex
    // 0 with a segment on both sides is the closing vertex, so its predecessor is the last
    // segment.
    if (kind == 1) {
        ai = 0;
    } else if (kind == 3) {
        bi = n - 1;
    } else if (index == 0) {
        bi = n - 1;
        ai = 0;
    } else {
        bi = index - 1;
        ai = index;
    }
    (void)s;
    if (bi >= 0) before = Segment(bi);
    if (ai >= 0) after = Segment(ai);
}

void CEntityPolyline::ResetSegmentCorners(int index) {
    const int n = GetSegmentCount();
    if (index < 0 || index >= n) return;
    // A segment touches the corner at its start and the one at its end. The end of the last
    // segment is vertex n, which is vertex 0 of a closed chain: segment 3 of four touches corners
    // 3 and 0. The ends of an open chain have no corner to compute. Smooth flags are cleared
    // because the new segment's direction need not match its neighbour's.
    for (int v : {index, index + 1}) {
        int vertex = v;
        if (vertex == n) {
            if (!m_bClosed) continue;
            vertex = 0;
        }
        if (vertex == 0 && !m_bClosed) continue;
        CEntity* a = Segment(vertex == 0 ? n - 1 : vertex - 1);
        m_aCorners[vertex]->Compute(a, Segment(vertex), -1);
        m_aSmooth[vertex] = 0;
    }
}

void CEntityPolyline::RecomputeCorner(int vertex) {
    // Unlike ResetSegmentCorners this keeps the smooth flag. Vertex n is taken as vertex 0 on a
    // closed chain, and numbers outside the chain are ignored, so callers can pass g + 1 or h + 2
    // without checking the ends.
    const int n = GetSegmentCount();
    if (n < 2) return;
    if (vertex == n && m_bClosed) vertex = 0;
    if (vertex < 0 || vertex >= n) return;
    if (vertex == 0 && !m_bClosed) return;
    m_aCorners[vertex]->Compute(Segment(vertex == 0 ? n - 1 : vertex - 1), Segment(vertex), -1);
}

BOOL CEntityPolyline::ReplaceSegment(int index, CEntity* e) {
    if (!e) return FALSE;
    // The undo state is recorded once for the whole polyline, and recording is then suspended
    // because the setters below would otherwise record on their own. The new segment takes the
    // chain's style, even if the call then returns FALSE.
    RecordUndo();
    CUndoSuspender suspend;
    e->SetColor(m_crColor);
    e->SetLayer(m_nLayer);
    e->SetLinetype(m_nLinetype);
    e->SetLineWidth(m_nLineWidth);
    // For a hole code the segment replaced is the one last hit within that hole. On TRUE the old
    // segment is gone and the new one is owned by the hole; on FALSE the caller still owns the new
    // one.
    if (index <= -10) {
        const int k = -index - 10;
        if (k >= GetHoleCount()) return FALSE;
        CEntityPolyline* h = Hole(k);
        const int hs = h->m_nHitSegment;
        if (hs < 0 || hs >= h->GetSegmentCount()) return FALSE;
        delete h->m_aSegments[hs];
        h->m_aSegments[hs] = e;
        h->ResetSegmentCorners(hs);
        return TRUE;
    }
    if (index < 0 || index >= GetSegmentCount()) AfxThrowInvalidArgException();
    delete m_aSegments[index];
    m_aSegments[index] = e;
    ResetSegmentCorners(index);
    return TRUE;
}

CEntity* CEntityPolyline::OpenAt(int index) {
    const int n = GetSegmentCount();
    if (index < 0 || index >= n) AfxThrowInvalidArgException();
    RecordUndo();
    SetSelected(1);
    // Opening a closed chain keeps it in one piece: the chosen vertex becomes both its start and
    // its end. The arrays are turned so that segment index comes first, as with four segments and
    // index 1, which gives the order 1, 2, 3, 0. Only pointers change places, so nothing is
    // deleted, and null is returned as there is no second piece.
    if (m_bClosed) {
        m_bClosed = 0;
        m_nFillMode = -3;
        if (index != 0) {
            CObArray segs;
            CArray<int, int> smooth;
            CArray<CSoftCorner*, CSoftCorner*> corners;
            for (int i = 0; i < n; ++i) {
                const int j = (index + i) % n;
                segs.Add(m_aSegments[j]);
                smooth.Add(m_aSmooth[j]);
                corners.Add(m_aCorners[j]);
            }
            m_aSegments.Copy(segs);
            m_aSmooth.Copy(smooth);
            m_aCorners.Copy(corners);
        }
        // The new start no longer has a segment before it, so its corner and smooth flag must go.
        Collapse(m_aCorners[0], Segment(0));
        m_aSmooth[0] = 0;
        return nullptr;
    }
    // An open chain is cut in two. The segments from index on move into a new polyline that the
    // caller owns, and this one keeps those before it; with index 0 it gives all of them away.
    CEntity* head = Segment(index);
    auto* rest = new CEntityPolyline(0, 0, head->m_crColor, head->m_nLayer, static_cast<COLORREF>(-1), 0, 0);
    rest->SetVdb(m_pVdb);
    Collapse(m_aCorners[index], head);
    m_aSmooth[index] = 0;
    for (int i = index; i < n; ++i) {
        // AddSegment creates new corners in the other chain and takes only the radius from the old
        // ones, which is why the old corner is deleted after it has been read. The segments are
        // not copied but change owner.
        rest->AddSegment(Segment(i), m_aSmooth[i], m_aCorners[i]->m_nRadius);
        delete m_aCorners[i];
    }
    // Cutting the arrays short drops pointers that were moved or deleted above. It must not free
    // them again.
    m_aSegments.SetSize(index);
    m_aSmooth.SetSize(index);
    m_aCorners.SetSize(index);
    return rest;
}

// --- drawing -----------------------------------------------------------------------------------

int CEntityPolyline::VertexShape(int k) const {
    // Grip shape for a vertex: 2 if smooth, 1 if plain. A freehand chain gives 0 for every vertex,
    // and Draw marks just its two ends instead.
    if (m_bFreehand) return 0;
    if (k >= 0 && k < m_aSmooth.GetSize() && m_aSmooth[k]) return 2;
    return 1;
}

void CEntityPolyline::DrawChain(CTGraph* g) {
    const int n = GetSegmentCount();
    const int rest = m_bFreehand ? 0 : 1;
    // A segment does not know its neighbours, so the corners at its two ends and the grip shapes
    // are lent to it for the length of its Draw call. In a closed triangle segment 2 gets corner 2
    // at its start and corner 0 at its end. Free ends of an open chain get no corner.
    for (int d = 0; d < n; ++d) {
        CEntity* seg = Segment(d);
        seg->m_pStartCorner = (d == 0 && !m_bClosed) ? nullptr : m_aCorners[d];
        if (d + 1 < n)
            seg->m_pEndCorner = m_aCorners[d + 1];
        else
            seg->m_pEndCorner = m_bClosed ? m_aCorners[0] : nullptr;
        seg->m_nStartGrip = VertexShape(d);
        seg->m_nEndGrip = d + 1 < n ? VertexShape(d + 1) : (m_bClosed ? VertexShape(0) : rest);
        seg->Draw(g);
        // The loan ends here. A corner can be deleted or replaced by later editing, and a pointer
        // left in the segment would then dangle.
        seg->m_nStartGrip = seg->m_nEndGrip = rest;
        seg->m_pStartCorner = seg->m_pEndCorner = nullptr;
    }
}

BOOL CEntityPolyline::Draw(CTGraph* g) {
    // On a layer that fails this test nothing is drawn and the result is FALSE. With a null graph
    // the method only answers that question.
    if (!IsSelectable(m_nLayer, 0)) return FALSE;
    if (!g) return TRUE;
    // When filling, the chain is drawn into a collector that gathers its points instead of going
    // to the target. Open paths and modes below -1 are drawn directly as outlines, as is a target
    // without a device context or with filling switched off.
    const bool fill = m_bClosed && m_nFillMode >= -1 && g->m_bFill && g->m_pDC;
    std::unique_ptr<CTGraphFill> collector;
    if (fill) collector = std::make_unique<CTGraphFill>(*g);
    CTGraph* target = fill ? collector.get() : g;
    DrawChain(target);
    // Holes are drawn by their chain only, not by their own Draw, so that their points land in the
    // same collector as further figures of one fill. The number of points so far is noted as the
    // place where each hole begins.
    for (int k = 0; k < GetHoleCount(); ++k) {
        if (fill) collector->m_counts.push_back(static_cast<int>(collector->m_points.size()));
        Hole(k)->DrawChain(target);
    }
    if (m_bSelected && m_bFreehand && GetSegmentCount() > 0) {
        const CPoint a = StartOf(Segment(0)), b = EndOf(Segment(GetSegmentCount() - 1));
        DrawGrip(g, a.x, a.y, 1);
        DrawGrip(g, b.x, b.y, 1);
    }
    if (fill) {
        // The counts hold where each figure starts; the collector wants the
        // number of points of each.
        std::vector<int> starts = collector->m_counts;
        // Turns start positions into lengths. With one hole starting at point 5 and nine points in
        // all, the starts become 0, 5, 9 and the counts 5 and 4. Figures without points are left
        // out.
        collector->m_counts.clear();
        starts.insert(starts.begin(), 0);
        starts.push_back(static_cast<int>(collector->m_points.size()));
        for (size_t i = 0; i + 1 < starts.size(); ++i)
            if (starts[i + 1] > starts[i]) collector->m_counts.push_back(starts[i + 1] - starts[i]);
        CPen* pen = nullptr;
        CBrush* brush = nullptr;
        SelectDrawTools(g, pen, brush);
        collector->Fill();
        RestoreDrawTools(g, pen, brush);
        // The collector took the segments' drawing for the fill, so the two grabbed segments are
        // drawn again straight onto the target, over the filled area.
        const int gg = m_nGrabbedGrip, s = m_nSecondGrabbed;
        if (gg > 0 && s > 0 && gg <= GetSegmentCount() && s <= GetSegmentCount()) {
            Segment(gg - 1)->Draw(g);
            Segment(s - 1)->Draw(g);
        }
    }
    CEntity::Draw(g);
    return TRUE;
}

BOOL CEntityPolyline::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    // The preview must choose its case in the same order as MoveBy: picked segment, picked hole,
    // grabbed grip, grabbed hole, whole polyline. If the two differed, the user would see a move
    // other than the one carried out.
    const int n = GetSegmentCount();
    const BOOL pick = m_pVdb && m_pVdb->m_bSegmentPick;
    if (pick && m_nHitSegment >= 0 && m_nHitSegment < n) {
        const int h = m_nHitSegment;
        Segment(h)->DrawMoveFeedback(g, dx, dy);
        // The neighbours stay attached to the picked segment, so each is shown as a straight line
        // from its far end to the shifted shared vertex, whatever its own kind. In a closed chain
        // the neighbours wrap round, and the comparison with h keeps a single segment from being
        // its own neighbour.
        const int prev = h > 0 ? h - 1 : (m_bClosed ? n - 1 : -1);
        const int next = h + 1 < n ? h + 1 : (m_bClosed ? 0 : -1);
        if (prev >= 0 && prev != h) {
            g->WMoveTo(StartOf(Segment(prev)));
            g->WLineTo(Shift(EndOf(Segment(prev)), dx, dy));
        }
        if (next >= 0 && next != h) {
            g->WMoveTo(Shift(StartOf(Segment(next)), dx, dy));
            g->WLineTo(EndOf(Segment(next)));
        }
        return TRUE;
    }
    if (pick && m_nHitSegment <= -10 && -m_nHitSegment - 10 < GetHoleCount())
        return Hole(-m_nHitSegment - 10)->DrawMoveFeedback(g, dx, dy), TRUE;
    if (m_nGrabbedGrip > 0 && m_nGrabbedGrip <= n) {
        CEntity* held = Segment(m_nGrabbedGrip - 1);
        held->DrawMoveFeedback(g, dx, dy);
        if (m_nSecondGrabbed > 0 && m_nSecondGrabbed <= n) {
            // With an ordinary vertex both segments follow the pointer. With a tangent handle the
            // vertex stays put: only the held handle moves, and at a smooth vertex the opposite
            // handle turns with it. The angle runs from the shifted handle to the vertex and so
            // points out on the other side.
            if (!m_bTangentHandle) {
                Segment(m_nSecondGrabbed - 1)->DrawMoveFeedback(g, dx, dy);
            } else if (m_bSmoothDrag) {
                if (auto* b = dynamic_cast<CEntityBezier*>(held)) {
                    const CPoint vertex = b->GetGrabbedEnd();
                    const double a = GetAngle(Shift(b->GetGrabbedHandle(), dx, dy), vertex);
                    TurnHandle(m_nSecondGrabbed - 1, vertex, a, g);
                }
            }
        }
        return TRUE;
    }
    if (m_nGrabbedGrip <= -10 && -m_nGrabbedGrip - 10 < GetHoleCount())
        return Hole(-m_nGrabbedGrip - 10)->DrawMoveFeedback(g, dx, dy), TRUE;
    if (CEntity::DrawMoveFeedback(g, dx, dy)) ForAll([&](CEntity* e) { e->DrawMoveFeedback(g, dx, dy); }, TRUE);
    return TRUE;
}

BOOL CEntityPolyline::DrawRotateFeedback(CTGraph* g, int cx, int cy, double angle) {
    if (CEntity::DrawRotateFeedback(g, cx, cy, angle))
        ForAll([&](CEntity* e) { e->DrawRotateFeedback(g, cx, cy, angle); }, TRUE);
    return TRUE;
}

// --- hit and grip tests ------------------------------------------------------------------------------

DWORD CEntityPolyline::HitTest(int x, int y, int tol, CTGraph* g) {
    // A hit test starts afresh and gives up any grab. What it finds is kept in m_nHitSegment in
    // the coding GetSegment reads, for later calls such as MoveBy or SplitAtSnapPoint.
    m_bHasSelAttrib = FALSE;
    m_nGrabbedGrip = -1;
    m_nSecondGrabbed = 0;
    m_nHitSegment = -1;
    const DWORD start = 100000000u;
    DWORD best = start;
    int vertexSnap = 0;
    const int n = GetSegmentCount();
    for (int i = 0; i < n; ++i) {
        const DWORD r = Segment(i)->HitTest(x, y, tol, g);
        // 0xFFFFFFFF is a miss, and the smallest other result wins; on a tie the earlier segment
        // stays. The snap point is copied at once because the next segment's test may write its
        // own into the database.
        if (r != 0xFFFFFFFFu && r < best) {
            best = r;
            m_nHitSegment = i;
            if (m_pVdb) {
                m_ptSnap = m_pVdb->m_ptSnap;
                vertexSnap = m_pVdb->m_bVertexSnap;
            }
        }
    }
    for (int k = 0; k < GetHoleCount(); ++k) {
        const DWORD r = Hole(k)->HitTest(x, y, tol, g);
        if (r != 0xFFFFFFFFu && r < best) {
            best = r;
            m_nHitSegment = -10 - k;
            if (m_pVdb) m_ptSnap = m_pVdb->m_ptSnap;
        }
    }
    // Outside segment picking the base test can win over the outline as well. The hit code then
    // becomes -1, which GetSegment reads as the selected attribute.
    if (!(m_pVdb && m_pVdb->m_bSegmentPick)) {
        const DWORD r = CEntity::HitTest(x, y, tol, g);
        if (r != 0xFFFFFFFFu && r < best) {
            best = r;
            m_nHitSegment = -1;
            if (m_pVdb) m_ptSnap = m_pVdb->m_ptSnap;
        }
    }
    if (best != start) {
        if (m_pVdb) {
            // Puts back the snap point of the winner, which later tests may have overwritten. The
            // vertex snap flag is kept only at a free end of an open chain, and all other hits
            // clear it.
            m_pVdb->m_ptSnap = m_ptSnap;
            const bool freeEnd = !m_bClosed && n > 0 &&
                                 ((m_nHitSegment == 0 && m_ptSnap == StartOf(Segment(0))) ||
                                  (m_nHitSegment == n - 1 && m_ptSnap == EndOf(Segment(n - 1))));
            m_pVdb->m_bVertexSnap = freeEnd ? vertexSnap : 0;
            m_pVdb->m_pCurrentEntity = this;
        }
        return best;
    }
    if (!m_bClosed) return start;
    // A point off the outline can still hit a closed polyline by lying inside it, but this is
    // tried only for chains of up to 20 segments.
    if (n > 20) return 0xFFFFFFFFu;
    CArray<CPoint, CPoint> pts;
    GetPoints(pts);
    if (pts.GetSize() >= 3 && PointInPolygon(pts.GetData(), static_cast<int>(pts.GetSize()), x, y)) {
        if (m_pVdb) {
            m_pVdb->m_bVertexSnap = 0;
            m_pVdb->m_pCurrentEntity = this;
        }
        // An inside hit is one less than the starting value of 100000000, so it loses to any
        // nearer result it is compared with.
        return 99999999u;
    }
    return 0xFFFFFFFFu;
}

BOOL CEntityPolyline::HitGrip(int x, int y, int tol) {
    const int n = GetSegmentCount();
    if (!m_bFreehand) {
        for (int i = 0; i < n; ++i) {
            if (i == 0) {
                // A handle of the vertex already held is tried before the grips, since the handles
                // belong to that grab. Only if this fails are the tangent flags cleared and a new
                // vertex looked for.
                if (m_nGrabbedGrip > 0 && m_nGrabbedGrip <= n && HitTangentHandle(x, y, tol)) return TRUE;
                m_bTangentHandle = m_bSmoothDrag = 0;
            }
            CEntity* seg = Segment(i);
            if (!seg->HitGrip(x, y, tol)) continue;
            const int oldG = m_nGrabbedGrip, oldS = m_nSecondGrabbed;
            m_nGrabbedGrip = i + 1;
            m_nSecondGrabbed = 0;
            if (m_pVdb) m_ptSnap = m_pVdb->m_ptSnap;
            // Only the free ends of an open chain may keep the vertex snap flag. It is saved
            // before the neighbour is asked below, because that test can overwrite it in the
            // database.
            int snapFlag = 0;
            if (!m_bClosed && m_pVdb &&
                ((i == 0 && m_ptSnap == StartOf(Segment(0))) ||
                 (m_nGrabbedGrip == n && m_ptSnap == EndOf(Segment(n - 1)))))
                snapFlag = m_pVdb->m_bVertexSnap;
            // Two segments meet at an inner vertex, and both must be grabbed or a move would tear
            // the chain. At vertex 2 of four segments, segment 1 answers first with its end and
            // segment 2 is added, giving grips 2 and 3. The closing vertex is found through the
            // start of segment 0 and adds the last segment as the second grip.
            if (m_ptSnap == EndOf(seg) && m_nGrabbedGrip < n) {
                Segment(i + 1)->HitGrip(x, y, tol);
                m_nSecondGrabbed = i + 2;
            } else if (m_bClosed && n > 1 && m_ptSnap == StartOf(Segment(0))) {
                Segment(n - 1)->HitGrip(x, y, tol);
                m_nSecondGrabbed = n;
            }
            if (m_pVdb) {
                m_pVdb->m_bVertexSnap = snapFlag;
                m_pVdb->m_ptSnap = m_ptSnap;
                m_pVdb->m_pCurrentEntity = this;
            }
            // Segments held by the former grab but not by the new one are set back to plain
            // selection.
            for (int old : {oldG, oldS})
                if (old > 0 && old <= n && old != m_nGrabbedGrip && old != m_nSecondGrabbed)
                    Segment(old - 1)->SetSelected(TRUE);
            return TRUE;
        }
    }
    // A grip in a hole is noted as -10 minus the hole's number. The hole keeps its own grip
    // numbers, and later calls are passed on to it.
    for (int k = 0; k < GetHoleCount(); ++k) {
        if (Hole(k)->HitGrip(x, y, tol)) {
            m_nGrabbedGrip = -10 - k;
            if (m_pVdb) {
                m_ptSnap = m_pVdb->m_ptSnap;
                m_pVdb->m_pCurrentEntity = this;
            }
            return TRUE;
        }
    }
    if (m_pVdb) m_pVdb->m_bVertexSnap = 0;
    return FALSE;
}

RECT* CEntityPolyline::GetBoundRect(RECT* pRect, int margin) {
    RECT acc{0, 0, 0, 0};
    ForAll(
        [&](CEntity* e) {
            RECT r;
            e->GetBoundRect(&r, margin);
            UniteBounds(acc, r);
        },
        TRUE);
    if (GetSegmentCount() > 0) {
        RECT base;
        CEntity::GetBoundRect(&base, margin);
        if (base.right > base.left || base.bottom > base.top) UniteBounds(acc, base);
        // An exactly horizontal or vertical chain would give a rectangle without height or width,
        // so it is made one unit larger: left = right = 500 becomes 500 to 501. The sum is done in
        // 64 bits and limited, as a coordinate may already be at the top of the int range.
        if (acc.right == acc.left) acc.right = SatI(acc.right + 1LL);
        if (acc.bottom == acc.top) acc.bottom = SatI(acc.bottom + 1LL);
    }
    *pRect = acc;
    return pRect;
}

void CEntityPolyline::SetSelected(int flag) {
    // Also ends any drag of a second segment or a tangent handle, then passes the flag to segments
    // and holes so that their own state matches.
    SetSelectedShared(flag);
    m_nSecondGrabbed = 0;
    m_bSmoothDrag = m_bTangentHandle = 0;
    ForAll([&](CEntity* e) { e->SetSelected(flag); }, TRUE);
}

POINT* CEntityPolyline::GetSnapPoint(POINT* p) {
    *p = m_ptSnap;
    return p;
}

// --- style --------------------------------------------------------------------------------------------

void CEntityPolyline::SetLayer(int layer) {
    // One undo state for the whole polyline is recorded before recording is suspended. The
    // segments' own setters would otherwise each record a step. The other style setters and the
    // transformations follow the same order.
    RecordUndo();
    SuspendUndo();
    m_nLayer = static_cast<WORD>(layer);
    ForAll([&](CEntity* e) { e->SetLayer(layer); }, TRUE);
    ResumeUndo();
    CUndoSuspender suspend;
    CEntity::SetLayer(layer);
}

void CEntityPolyline::SetColor(COLORREF color) {
    RecordUndo();
    CUndoSuspender suspend;
    m_crColor = color;
    // Colour is the one style setter here that leaves the holes out; layer, width, line type,
    // transparency and frame reach them.
    ForAll([&](CEntity* e) { e->SetColor(color); }, FALSE);
}

void CEntityPolyline::SetTransparent(BOOL v) {
    RecordUndo();
    CUndoSuspender suspend;
    CEntity::SetTransparent(v);
    ForAll([&](CEntity* e) { e->SetTransparent(v); }, TRUE);
}

void CEntityPolyline::SetFrame(BOOL v) {
    RecordUndo();
    CUndoSuspender suspend;
    CEntity::SetFrame(v);
    ForAll([&](CEntity* e) { e->SetFrame(v); }, TRUE);
}

void CEntityPolyline::SetLineWidth(int v) {
    RecordUndo();
    CUndoSuspender suspend;
    m_nLineWidth = v;
    ForAll([&](CEntity* e) { e->SetLineWidth(v); }, TRUE);
}

void CEntityPolyline::SetLinetype(int v) {
    RecordUndo();
    CUndoSuspender suspend;
    m_nLinetype = v;
    ForAll([&](CEntity* e) { e->SetLinetype(v); }, TRUE);
}

void CEntityPolyline::SetVdb(CQZVdb* pVdb) {
    CEntity::SetVdb(pVdb);
    // Segments and holes need the same database as the polyline, since their hit tests leave the
    // snap point there for this class to read.
    ForAll([&](CEntity* e) { e->SetVdb(pVdb); }, TRUE);
}

// --- transformations ------------------------------------------------------------------------------------

BOOL CEntityPolyline::MoveBy(int dx, int dy) {
    RecordUndo();
    CUndoSuspender suspend;
    const int n = GetSegmentCount();
    const BOOL pick = m_pVdb && m_pVdb->m_bSegmentPick;
    if (pick && m_nHitSegment >= 0 && m_nHitSegment < n) {
        const int h = m_nHitSegment;
        // The picked segment moves as a whole and its neighbours are stretched to follow. The
        // shared vertices are read from the neighbours, which have not moved yet.
        Segment(h)->MoveBy(dx, dy);
        const int prev = h > 0 ? h - 1 : (m_bClosed ? n - 1 : -1);
        const int next = h + 1 < n ? h + 1 : (m_bClosed ? 0 : -1);
        // Moves one end of a neighbour by grabbing its grip at the shared vertex and calling its
        // ordinary MoveBy. Setting the selection to its present value afterwards ends this
        // temporary grab. The test against h keeps a lone segment of a closed chain from being
        // moved twice.
        auto drag = [&](int i, CPoint at) {
            if (i < 0 || i == h) return;
            CEntity* s = Segment(i);
            if (s->HitGrip(at.x, at.y, -1)) s->MoveBy(dx, dy);
            s->SetSelected(s->IsSelected());
        };
        if (prev >= 0) drag(prev, EndOf(Segment(prev)));
        if (next >= 0) drag(next, StartOf(Segment(next)));
        // The neighbours change shape too, so the corners at their far ends need computing as
        // well, four in all. In a closed chain of four with h = 0 the numbers -1 to 2 become 3, 0,
        // 1 and 2; adding n keeps the remainder from being negative. On an open chain
        // RecomputeCorner ignores those outside.
        for (int v : {h - 1, h, h + 1, h + 2}) RecomputeCorner(m_bClosed ? (v + n) % n : v);
    } else if (pick && m_nHitSegment <= -10 && -m_nHitSegment - 10 < GetHoleCount()) {
        Hole(-m_nHitSegment - 10)->MoveBy(dx, dy);
    } else if (m_nGrabbedGrip > 0 && m_nGrabbedGrip <= n) {
        const int g = m_nGrabbedGrip - 1;
        const int s = m_nSecondGrabbed - 1;
        auto* held = dynamic_cast<CEntityBezier*>(Segment(g));
        // The opposite handle follows the held one onto its line; the angle
        // is taken before the move, from where the handle is going.
        double mirror = 0;
        const bool turn = s >= 0 && s < n && m_bTangentHandle && m_bSmoothDrag && held;
        if (turn) mirror = GetAngle(Shift(held->GetGrabbedHandle(), dx, dy), held->GetGrabbedEnd());
        const CPoint vertex = held ? held->GetGrabbedEnd() : CPoint();
        Segment(g)->MoveBy(dx, dy);
        // The second segment moves along only when a vertex is dragged. When a handle is dragged
        // the vertex stays, and at a smooth vertex the opposite handle is turned instead.
        if (s >= 0 && s < n && !m_bTangentHandle) Segment(s)->MoveBy(dx, dy);
        if (turn) TurnHandle(s, vertex, mirror, nullptr);
        // Each moved segment affects the corner at its start and the one at its end. Some may be
        // computed twice, which does no harm.
        RecomputeCorner(g);
        RecomputeCorner(g + 1);
        if (s >= 0 && s < n) {
            RecomputeCorner(s);
            RecomputeCorner(s + 1);
        }
    } else if (m_nGrabbedGrip <= -10 && -m_nGrabbedGrip - 10 < GetHoleCount()) {
        Hole(-m_nGrabbedGrip - 10)->MoveBy(dx, dy);
    } else if (CEntity::MoveBy(dx, dy)) {
        ForAll([&](CEntity* e) { e->MoveBy(dx, dy); }, TRUE);
        // A move of the whole chain keeps its shape, so the corners are shifted along and not
        // computed again.
        for (int i = 0; i < n; ++i) m_aCorners[i]->Offset(dx, dy);
    }
    if (n > 0) GrowExtent(this);
    return TRUE;
}

BOOL CEntityPolyline::Rotate(int cx, int cy, double angle) {
    RecordUndo();
    CUndoSuspender suspend;
    // The base class decides whether the whole polyline turns; only then do segments, holes and
    // corners follow. The corners are turned with the chain, just as MoveBy shifts them.
    if (CEntity::Rotate(cx, cy, angle)) {
        ForAll([&](CEntity* e) { e->Rotate(cx, cy, angle); }, TRUE);
        for (int i = 0; i < GetSegmentCount(); ++i) m_aCorners[i]->Rotate(cx, cy, angle);
    }
    return TRUE;
}

BOOL CEntityPolyline::Scale(int cx, int cy, double fx, double fy) {
    RecordUndo();
    CUndoSuspender suspend;
    if (CEntity::Scale(cx, cy, fx, fy)) {
        ForAll([&](CEntity* e) { e->Scale(cx, cy, fx, fy); }, TRUE);
        for (int i = 0; i < GetSegmentCount(); ++i) m_aCorners[i]->Scale(cx, cy, fx, fy);
    }
    return TRUE;
}

POINT* CEntityPolyline::GetStartPoint(POINT* p) {
    *p = GetSegmentCount() ? StartOf(Segment(0)) : CPoint();
    return p;
}

POINT* CEntityPolyline::GetMidPoint(POINT* p) { return CEntity::GetMidPoint(p); }

POINT* CEntityPolyline::GetEndPoint(POINT* p) {
    *p = GetSegmentCount() ? EndOf(Segment(GetSegmentCount() - 1)) : CPoint();
    return p;
}

BOOL CEntityPolyline::ExportTo(CVecExport* x) {
    // Without an exporter there is nothing to do and the call counts as done. Otherwise the first
    // failing step ends the export with FALSE.
    if (!x) return TRUE;
    x->SetLineWidth(m_nLineWidth);
    // Filled as drawn: a closed path with a solid or hatched fill; -2 (unfilled)
    // and -3 (not fillable, every open path) go out as outlines.
    const bool filled = m_bClosed && m_nFillMode >= -1;
    const COLORREF c = filled ? m_crFill : m_crColor;
    if (!x->BeginPolyline(m_bClosed, filled, m_aSmooth.GetData(), c, m_nLayer)) return FALSE;
    for (int i = 0; i < GetSegmentCount(); ++i)
        if (!Segment(i)->ExportTo(x)) return FALSE;
    if (!x->EndPolyline()) return FALSE;
    // Holes follow as polylines of their own after the outer path has been ended, so the calls to
    // the exporter do not nest.
    for (int k = 0; k < GetHoleCount(); ++k)
        if (!Hole(k)->ExportTo(x)) return FALSE;
    return TRUE;
}

// Reversal keeps each vertex's smooth flag and corner with its vertex: the
// new vertex j is the old vertex n - j, and a corner's tangent points and
// turn sense swap with the direction of travel.
CEntity* CEntityPolyline::Reverse() {
    RecordUndo();
    CUndoSuspender suspend;
    const int n = GetSegmentCount();
    if (n == 0) return this;
    CObArray segs;
    CArray<int, int> smooth;
    CArray<CSoftCorner*, CSoftCorner*> corners;
    // With three segments the new order is 2, 1, 0 and the corners come from old vertices 0, 2 and
    // 1. New vertex 1 then lies between old segments 2 and 1, which is where old vertex 2 was.
    // Taking the corners in the same order as the segments would put them one vertex off.
    for (int j = 0; j < n; ++j) {
        CEntity* s = Segment(n - 1 - j);
        s->Reverse();
        segs.Add(s);
        const int old = (n - j) % n;
        smooth.Add(m_aSmooth[old]);
        CSoftCorner* c = m_aCorners[old];
        std::swap(c->m_ptFirst, c->m_ptSecond);
        // The turn values 1 and 2 change places, and 0 stays as it is.
        if (c->m_nTurn) c->m_nTurn = 3 - c->m_nTurn;
        corners.Add(c);
    }
    m_aSegments.Copy(segs);
    m_aSmooth.Copy(smooth);
    m_aCorners.Copy(corners);
    for (int k = 0; k < GetHoleCount(); ++k) Hole(k)->Reverse();
    return this;
}

CEntity* CEntityPolyline::Clone() {
    auto* p = new CEntityPolyline();
    p->CopyFrom(this);
    return p;
}

CEntity* CEntityPolyline::CopyFrom(CEntity* pSource) {
    auto* s = dynamic_cast<CEntityPolyline*>(pSource);
    // Copying from itself would delete the contents before reading them, so it is skipped. A
    // source that is no polyline leaves the chain alone and gives only what CopyBase takes.
    if (s && s != this) {
        CUndoSuspender suspend;
        DeleteContents();
        // The closed flag has to be copied before the holes, because AddHole refuses a hole on an
        // open polyline and the copy would be deleted.
        m_bClosed = s->m_bClosed;
        for (int i = 0; i < s->GetSegmentCount(); ++i) {
            AddSegment(s->Segment(i)->Clone(), s->m_aSmooth[i], s->m_aCorners[i]->m_nRadius);
            // The corner keeps its source geometry, so a copy draws alike.
            *m_aCorners[i] = *s->m_aCorners[i];
        }
        for (int k = 0; k < s->GetHoleCount(); ++k) {
            auto* h = static_cast<CEntityPolyline*>(s->Hole(k)->Clone());
            if (!AddHole(h)) delete h;
        }
        UpdateClosingCorner();
        m_bFreehand = s->m_bFreehand;
        m_bArea = s->m_bArea;
        m_nSecondGrabbed = s->m_nSecondGrabbed;
        m_bTangentHandle = s->m_bTangentHandle;
        m_bSmoothDrag = s->m_bSmoothDrag;
        m_nHitSegment = s->m_nHitSegment;
        m_nGrabbedGrip = s->m_nGrabbedGrip;
        m_ptSnap = s->m_ptSnap;
    }
    CopyBase(pSource);
    return this;
}

int CEntityPolyline::Explode(BOOL toLines, int segments) {
    int count = 0;
    // The pieces are exploded first, while this polyline is still in the database; then it leaves
    // the selection and the database. After RemoveEntity only locals are used, so the result does
    // not depend on what happens to this object there.
    CQZVdb* vdb = m_pVdb;
    ForAll([&](CEntity* e) { count += e->Explode(toLines, segments); }, TRUE);
    if (vdb) {
        if (vdb->m_pSelection) vdb->m_pSelection->Remove(this);
        if (POSITION me = vdb->FindEntity(this)) vdb->RemoveEntity(me);
    }
    return count;
}

void CEntityPolyline::GetDescription(CString& text, double scale) {
    const CString kind = m_bArea ? "Area" : (m_bFreehand ? "Freehand" : "Polyline");
    RECT r;
    GetBoundRect(&r, 0);
    CArray<CPoint, CPoint> pts;
    GetPoints(pts);
    const double len = GetPolylineLength(pts.GetData(), static_cast<int>(pts.GetSize()), m_bClosed);
    const int unit = GetVectorHost().GetDefUnit();
    const CString programUnit = GetVectorHost().GetUnit();
    // The side is computed in 64 bits because the difference of two int coordinates can overflow.
    // The division by 10000 is a whole-number one here: a width of 123456789 gives 12345 before
    // scaling. The length below keeps its fraction.
    CString w = FormatLength(static_cast<double>((static_cast<long long>(r.right) - r.left) / 10000) * scale, 2, TRUE,
                             "", "", unit, programUnit);
    CString h = FormatLength(static_cast<double>((static_cast<long long>(r.bottom) - r.top) / 10000) * scale, 2, TRUE,
                             "", "", unit, programUnit);
    CString l = FormatLength(len / 10000.0 * scale, 2, TRUE, "", "", unit, programUnit);
    CString head = VecLoadString(61454, "Object type: %s\nLayer: %s");
    CString size = VecLoadString(61455, "\nWidth: %s\nHeight: %s");
    if (m_bClosed) {
        // The divisions by 1000000 and by 100 together make 10000 squared, matching the 10000 used
        // for lengths. At scale 1 a square of 100000 by 100000 gives 100, that is 10 by 10, before
        // the unit is taken into account.
        const double area = GetArea() / 1000000.0 * scale * scale / 100 / MillimetresPerUnit(unit);
        CString a = FormatLength(area, 2, TRUE, "", "\xC2\xB2", unit, programUnit);
        CString tail = VecLoadString(61458, "\nPerimeter: %s") + VecLoadString(61459, "\nArea: %s");
        // The values must stand in the order of the placeholders in the joined texts: kind, layer,
        // width, height, then perimeter and area, or length alone for an open chain.
        text = FillFormat(head + size + tail, {kind, LayerName(this), w, h, l, a});
    } else {
        text = FillFormat(head + size + VecLoadString(61457, "\nLength: %s"), {kind, LayerName(this), w, h, l});
    }
}

int CEntityPolyline::GetPoints(CArray<CPoint, CPoint>& points) {
    // The points are appended to the caller's array in chain order. Holes are not included, so
    // GetArea handles them separately.
    int total = 0;
    for (int i = 0; i < GetSegmentCount(); ++i) total += Segment(i)->GetPoints(points);
    return total;
}

void CEntityPolyline::SaveState() {
    CEntity::SaveState();
    // RestoreState reads the same four places, so any change here must be made there too.
    m_aShadow[0] = m_bTangentHandle;
    m_aShadow[1] = m_bSmoothDrag;
    m_aShadow[2] = m_nSecondGrabbed;
    m_aShadow[3] = m_nHitSegment;
}

void CEntityPolyline::RestoreState() {
    CEntity::RestoreState();
    m_bTangentHandle = m_aShadow[0];
    m_bSmoothDrag = m_aShadow[1];
    m_nSecondGrabbed = m_aShadow[2];
    m_nHitSegment = m_aShadow[3];
}

// --- file forms -----------------------------------------------------------------------------------------

void CEntityPolyline::Serialize(CArchive& ar) {
    // One load scope for the base part and the chain: an attribute read by
    // the base cannot come back as a segment or hole.
    CEntityLoadScope scope;
    // Marks this polyline as still being read, so that a reference to it among its own segments or
    // holes can be refused.
    CEntityLoadScope::CReading mark(this);
    CEntity::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(m_aSegments.GetSize());
        for (INT_PTR i = 0; i < m_aSegments.GetSize(); ++i) ar.WriteObject(m_aSegments[i]);
        ar.WriteCount(m_aSmooth.GetSize());
        for (INT_PTR i = 0; i < m_aSmooth.GetSize(); ++i) ar << m_aSmooth[i];
        ar.WriteCount(m_aCorners.GetSize());
        // Corners are stored from last to first, and the reader fills them in the same backward
        // order. Changing one side alone would give the corners to the wrong vertices.
        for (INT_PTR i = m_aCorners.GetSize() - 1; i >= 0; --i) m_aCorners[i]->Write(ar);
        ar.WriteCount(m_aHoles.GetSize());
        for (INT_PTR i = 0; i < m_aHoles.GetSize(); ++i) ar.WriteObject(m_aHoles[i]);
        ar << m_bClosed << m_bFreehand << m_bArea;
        return;
    }
    // Everything is read into locals first: a damaged archive leaves the
    // polyline as it was and leaks nothing.
    std::vector<std::unique_ptr<CObject>> segs, holes;
    std::vector<int> smooth;
    std::vector<std::unique_ptr<CSoftCorner>> corners;
    auto readObjects = [&](std::vector<std::unique_ptr<CObject>>& out, bool hole) {
        const DWORD_PTR count = ar.ReadCount();
        // The count comes from the file, so it is checked against what is left in the archive
        // before the loop relies on it.
        ar.CheckRemaining(count, 2);
        for (DWORD_PTR i = 0; i < count; ++i) {
            CObject* o = ar.ReadObject(nullptr);
            if (!o) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
            // A reference to an object that is owned or still being read
            // (this polyline, its database) is refused untouched; a new
            // object of the wrong kind is ours to delete.
            if (!CEntityLoadScope::Adopt(o)) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
            // Owned from here on, so the object is freed if the next check throws. A segment may
            // be any entity except a polyline, and a hole must be a polyline.
            std::unique_ptr<CObject> owned(o);
            const bool fits = hole ? dynamic_cast<CEntityPolyline*>(o) != nullptr
                                   : (dynamic_cast<CEntity*>(o) && !dynamic_cast<CEntityPolyline*>(o));
            if (!fits) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
            out.push_back(std::move(owned));
        }
    };
    readObjects(segs, false);
    DWORD_PTR count = ar.ReadCount();
    ar.CheckRemaining(count, 4);
    for (DWORD_PTR i = 0; i < count; ++i) {
        int v;
        ar >> v;
        smooth.push_back(v);
    }
    count = ar.ReadCount();
    // Has to come before the resize below, which would otherwise allocate whatever a damaged count
    // asks for.
    ar.CheckRemaining(count, 40);
    corners.resize(count);
    for (DWORD_PTR i = count; i-- > 0;) {
        corners[i] = std::make_unique<CSoftCorner>();
        corners[i]->Read(ar);
    }
    // Archives before schema 40 have no holes. They carry fill, colours and layer after the closed
    // flag, where newer ones have the freehand and area flags.
    if (g_nSchemaVersion >= 40) readObjects(holes, true);
    int closed = 0, freehand = 0, area = 0;
    ar >> closed;
    if (g_nSchemaVersion >= 40) {
        ar >> freehand >> area;
    } else {
        int fill, fillColor, color;
        WORD layer;
        ar >> fill >> fillColor >> color >> layer;
        // The older form only knew filled or not, which becomes -1 or -2 here. Transparency and
        // frame are not in that part of the file and get fixed values.
        m_nFillMode = fill ? -1 : -2;
        m_crFill = static_cast<COLORREF>(fillColor);
        m_crColor = static_cast<COLORREF>(color);
        m_nLayer = layer;
        m_bTransparent = FALSE;
        m_bFrame = TRUE;
    }
    // The three arrays run in step; a file where they do not is damaged.
    if (smooth.size() != segs.size() || corners.size() != segs.size())
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    // From here on nothing more is read. The old contents go and the new pieces pass from the
    // locals to the arrays.
    DeleteContents();
    for (size_t i = 0; i < segs.size(); ++i) {
        m_aSegments.Add(segs[i].release());
        m_aSmooth.Add(smooth[i]);
        m_aCorners.Add(corners[i].release());
    }
    for (auto& h : holes) m_aHoles.Add(h.release());
    m_bClosed = closed;
    m_bFreehand = freehand;
    m_bArea = area;
    ClearState();
    CUndoSuspender suspend;
    // Brings segments and holes onto the polyline's own layer. Loading is not an edit, so undo is
    // suspended.
    ForAll([&](CEntity* e) { e->SetLayer(m_nLayer); }, TRUE);
}

BOOL CEntityPolyline::WriteJson(CJObject* o, BOOL asAttribute) {
    // The kind of chain is carried in the type number: 0x2000 for freehand, 0x4000 for an area,
    // with freehand winning if both are set. The lowest bit marks an attribute.
    int type = static_cast<int>(ENT_POLYLINE) | (m_bFreehand ? 0x2000 : (m_bArea ? 0x4000 : 0));
    JsonSetNumber(o, "type", type | (asAttribute ? 1 : 0));
    CEntity::WriteJson(o, asAttribute);
    JsonSetBool(o, "closed", m_bClosed != 0);
    // Writes the first start point and then every end point, so n segments give n + 1 points. A
    // closed triangle gives four, the last equal to the first. Only the vertices are stored, and
    // ReadJson joins them with straight lines.
    auto pointList = [](CEntityPolyline* p) {
        auto* pts = new CJArray();
        for (int i = 0; i < p->GetSegmentCount(); ++i) {
            if (i == 0) pts->Add(JsonPoint(StartOf(p->Segment(0))));
            pts->Add(JsonPoint(EndOf(p->Segment(i))));
        }
        return pts;
    };
    o->Set(CString("points"), pointList(this));
    if (GetHoleCount()) {
        auto* holes = new CJArray();
        for (int k = 0; k < GetHoleCount(); ++k) holes->Add(pointList(Hole(k)));
        o->Set(CString("holes"), holes);
    }
    return TRUE;
}

BOOL CEntityPolyline::ReadJson(CJObject* o) {
    if (!CEntity::ReadJson(o)) return FALSE;
    int type = 0;
    JsonGetInt(o, "type", type);
    m_bFreehand = (type & 0x2000) ? 1 : 0;
    m_bArea = (!m_bFreehand && (type & 0x4000)) ? 1 : 0;
    // An area counts as closed unless the object says otherwise; other polylines start from open.
    BOOL closed = m_bArea;
    JsonGetBool(o, "closed", closed);
    m_bClosed = closed ? 1 : 0;
    CArray<CPoint, CPoint> pts;
    JsonReadPoints(o, pts);
    DeleteContents();
    // Consecutive points are joined and nothing is added at the end, since WriteJson repeats the
    // first point of a closed chain. Four points give three lines; fewer than two give an empty
    // chain.
    for (INT_PTR i = 0; i + 1 < pts.GetSize(); ++i) {
        auto* l = new CEntityLine(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, m_crColor, 0, FALSE);
        l->m_nLinetype = m_nLinetype;
        l->m_nLineWidth = m_nLineWidth;
        l->SetVdb(m_pVdb);
        AddSegment(l, 0, 0);
    }
    UpdateClosingCorner();
    if (CJValue* h = o->Get(CString("holes")); h && h->GetType() == CJValue::JARRAY) {
        auto* list = static_cast<CJArray*>(h);
        for (INT_PTR k = 0; k < list->GetSize(); ++k) {
            CJValue* one = list->GetAt(k);
            if (!one || one->GetType() != CJValue::JARRAY) continue;
            // JsonReadPoints looks for a member named "points", so the bare list of a hole is
            // wrapped in an object. A clone goes in, and the original stays in its own tree.
            CJObject wrap;
            wrap.Set(CString("points"), one->Clone());
            CArray<CPoint, CPoint> hp;
            JsonReadPoints(&wrap, hp);
            AddHoleFromPoints(hp);
        }
    }
    return TRUE;
}

// --- tangent handles and smooth vertices ------------------------------------------------------------------

void CEntityPolyline::TurnHandle(int segment, CPoint vertex, double angle, CTGraph* pGraph) {
    if (segment < 0 || segment >= GetSegmentCount()) return;
    // Only a Bezier has handles; other segments are left as they are. Grip 2 is the handle next to
    // the start point and grip 3 the one next to the end point, so the vertex must match one of
    // the two ends exactly.
    auto* b = dynamic_cast<CEntityBezier*>(Segment(segment));
    if (!b) return;
    int handleGrip = 0;
    if (vertex == b->m_p[0])
        handleGrip = 2;
    else if (vertex == b->m_p[3])
        handleGrip = 3;
    else
        return;
    const CPoint off = b->GetHandleOffset(vertex, angle);
    // The handle's grip is set just for this call, so that the Bezier's MoveBy or DrawMoveFeedback
    // acts on that handle alone. The former grip is put back afterwards. With a graph only the
    // preview is drawn, without one the curve changes.
    const int old = b->m_nGrabbedGrip;
    b->m_nGrabbedGrip = handleGrip;
    if (pGraph)
        b->DrawMoveFeedback(pGraph, off.x, off.y);
    else if (off.x || off.y)
        b->MoveBy(off.x, off.y);
    b->m_nGrabbedGrip = old;
}

BOOL CEntityPolyline::HitTangentHandle(int x, int y, int tol) {
    const int n = GetSegmentCount();
    // Handles can be taken only at a vertex that is already grabbed. On success m_nGrabbedGrip is
    // the segment whose handle is held and m_nSecondGrabbed the one across the vertex, which is
    // what MoveBy expects.
    if (m_nGrabbedGrip <= 0 || m_nGrabbedGrip > n) return FALSE;
    auto onHandle = [](CEntity* e) {
        auto* b = dynamic_cast<CEntityBezier*>(e);
        return b && (b->m_nGrabbedGrip == 2 || b->m_nGrabbedGrip == 3);
    };
    auto vertexSmooth = [&]() {
        int index = 0;
        const int kind = GetSelectedVertex(index);
        return kind == 2 && index >= 0 && index < n ? m_aSmooth[index] : 0;
    };
    // The other segment must hold the vertex again, as its own grip may have changed. Selecting it
    // first clears the old grip, and the test is made at the vertex itself.
    auto regrab = [&](CEntity* e, CPoint at) {
        e->SetSelected(TRUE);
        return e->HitGrip(at.x, at.y, -1);
    };
    CEntity* first = Segment(m_nGrabbedGrip - 1);
    CEntity* second = m_nSecondGrabbed > 0 && m_nSecondGrabbed <= n ? Segment(m_nSecondGrabbed - 1) : nullptr;
    if (dynamic_cast<CEntityBezier*>(first) && first->HitGrip(x, y, tol) && onHandle(first)) {
        if (m_bSmoothDrag) return TRUE;
        if (m_pVdb) m_ptSnap = m_pVdb->m_ptSnap;
        if (second) {
            // If the other side cannot be grabbed at the vertex, the handle is given up, and
            // HitGrip goes on to look for ordinary grips.
            if (!regrab(second, static_cast<CEntityBezier*>(first)->GetGrabbedEnd())) {
                first->SetSelected(TRUE);
                return FALSE;
            }
        }
        m_bSmoothDrag = vertexSmooth();
    } else if (second && dynamic_cast<CEntityBezier*>(second) && second->HitGrip(x, y, tol) && onHandle(second)) {
        if (m_pVdb) m_ptSnap = m_pVdb->m_ptSnap;
        if (!regrab(first, static_cast<CEntityBezier*>(second)->GetGrabbedEnd())) {
            second->SetSelected(TRUE);
            return FALSE;
        }
        // The smooth flag must be looked up before the swap: GetSelectedVertex finds an inner
        // vertex only when the second grip is one above the first.
        if (!m_bSmoothDrag) m_bSmoothDrag = vertexSmooth();
        std::swap(m_nGrabbedGrip, m_nSecondGrabbed);
    } else {
        return FALSE;
    }
    m_bTangentHandle = 1;
    if (m_pVdb) {
        m_pVdb->m_bVertexSnap = 0;
        m_pVdb->m_ptSnap = m_ptSnap;
        m_pVdb->m_pCurrentEntity = this;
    }
    return TRUE;
}

void CEntityPolyline::SetSoftCorner(int index) {
    // Records no undo state itself; ToggleSoftCorner does that. An index outside the chain throws,
    // while the free start of an open chain is ignored because nothing joins there. The radius
    // goes to 0, so the smooth vertex is not rounded as well.
    const int n = GetSegmentCount();
    if (index < 0 || index >= n) AfxThrowInvalidArgException();
    if (index == 0 && !m_bClosed) return;
    m_aSmooth[index] = 1;
    m_aCorners[index]->m_nRadius = 0;
    auto* q = dynamic_cast<CEntityBezier*>(Segment(index));
    auto* r = dynamic_cast<CEntityBezier*>(Segment(index == 0 ? n - 1 : index - 1));
    // Only two different Beziers have a handle on each side to line up. The angle c runs into the
    // vertex and e out of it, and m lies halfway: half the difference is added to whichever of the
    // two the turning direction selects. Angles of 0 and 90 degrees give 45.
    if (q && r && q != r) {
        const CPoint vertex = q->m_p[0];
        const double c = GetAngle(r->m_p[2], vertex);
        const double e = GetAngle(vertex, q->m_p[1]);
        const double d = GetAngleDiff(c, e);
        const double m = GetAngleDirection(c, e) == 2 ? d / 2 + c : d / 2 + e;
        CUndoSuspender suspend;
        // The outgoing handle is turned to m and the incoming one to the opposite direction, half
        // a turn further, so that both lie on one line through the vertex.
        TurnHandle(index, vertex, m, nullptr);
        if (r->m_p[3] == vertex) TurnHandle(index == 0 ? n - 1 : index - 1, vertex, m + M_PI, nullptr);
    }
    RecomputeCorner(index);
}

void CEntityPolyline::ToggleSoftCorner(int index) {
    const int n = GetSegmentCount();
    if (index < 0 || index >= n) AfxThrowInvalidArgException();
    RecordUndo();
    CUndoSuspender suspend;
    if (m_aSmooth[index]) {
        m_aSmooth[index] = 0;
        m_aCorners[index]->m_nRadius = 0;
        // A move by nothing runs the usual move code for whatever is grabbed or picked, which also
        // brings the extent up to date. The corner of this vertex is then computed by itself,
        // since it need not be the grabbed one.
        MoveBy(0, 0);
        RecomputeCorner(index);
    } else {
        SetSoftCorner(index);
    }
}

// --- property form ------------------------------------------------------------------------------------------

BOOL CEntityPolyline::WriteProps(const CString& section, BOOL asAttribute) {
    // A polyline without a database uses the active one; with neither there is nowhere to write
    // and the result is FALSE.
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    vdb->WriteValue("Type", static_cast<UINT>(static_cast<int>(ENT_POLYLINE) | (asAttribute ? 1 : 0)), section);
    CEntity::WriteProps(section, asAttribute);
    // The flags add up as 1 for closed, 2 for freehand and 4 for area, so a closed area is 5.
    // ReadProps takes them apart by the same bits.
    vdb->WriteValue("Prop0", static_cast<UINT>((m_bClosed ? 1 : 0) + 2 * (m_bFreehand ? 1 : 0) + 4 * (m_bArea ? 1 : 0)));
    const int n = GetSegmentCount();
    // In the XML form each segment sits in its own Vertex element with its smooth flag, and holes
    // nest as whole polylines. Every IntoElem needs its OutOfElem, or what follows would be
    // written at the wrong depth.
    if (CTXml* xml = vdb->m_pXml) {
        xml->AddElem("Vertexes");
        xml->IntoElem();
        for (int i = 0; i < n; ++i) {
            xml->AddElem("Vertex");
            xml->IntoElem();
            vdb->WriteValue("Prop100", m_aSmooth[i]);
            Segment(i)->WriteProps(CString(), TRUE);
            xml->OutOfElem();
        }
        xml->OutOfElem();
        xml->AddElem("Holes");
        xml->IntoElem();
        for (int k = 0; k < GetHoleCount(); ++k) {
            xml->AddElem("Hole");
            xml->IntoElem();
            Hole(k)->WriteProps(CString(), TRUE);
            xml->OutOfElem();
        }
        xml->OutOfElem();
        return TRUE;
    }
    // Without XML the parts go to sections named after the polyline's. For a section S the flags
    // are L0, L1 and so on in S-L, the segments are in S-E-0 onward and the holes in S-M-0 onward.
    CString sub;
    sub.Format("%s-L", section.GetString());
    for (int i = 0; i < n; ++i) {
        CString key;
        key.Format("L%d", i);
        vdb->WriteValue(key, m_aSmooth[i], sub);
    }
    for (int i = 0; i < n; ++i) {
        sub.Format("%s-E-%d", section.GetString(), i);
        Segment(i)->WriteProps(sub, TRUE);
    }
    for (int k = 0; k < GetHoleCount(); ++k) {
        sub.Format("%s-M-%d", section.GetString(), k);
        Hole(k)->WriteProps(sub, TRUE);
    }
    return TRUE;
}

BOOL CEntityPolyline::ReadProps(const CString& section) {
    if (!CEntity::ReadProps(section)) return FALSE;
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    const UINT flags = vdb->ReadUInt("Prop0", 0, section);
    // Segments and holes are collected first and only then replace the
    // current ones; a segment kind that cannot stand in a chain (another
    // polyline) or a hole that is not a polyline is skipped.
    std::vector<std::unique_ptr<CEntity>> segs;
    std::vector<int> smooth;
    std::vector<std::unique_ptr<CEntityPolyline>> holes;
    // Makes one segment or hole from its stored type, or returns null for type 0, an unknown type
    // or a kind that does not fit. The database is set before ReadProps so that the part reads
    // from the same source. The caller owns the result.
    auto create = [&](UINT type, const CString& sub, bool hole) -> CEntity* {
        if (type == 0) return nullptr;
        CEntity* e = CQZVdb::CreateEntity(type);
        if (!e) return nullptr;
        const bool fits = hole ? dynamic_cast<CEntityPolyline*>(e) != nullptr : dynamic_cast<CEntityPolyline*>(e) == nullptr;
        if (!fits) {
            delete e;
            return nullptr;
        }
        e->SetVdb(vdb);
        e->ReadProps(sub);
        return e;
    };
    // Polylines nest only as holes of holes; a file nesting deeper is damaged.
    static thread_local int t_depth = 0;
    struct Depth {
        Depth() { ++t_depth; }
        ~Depth() { --t_depth; }
    } depth;
    const bool nestedTooDeep = t_depth > 64;
    if (CTXml* xml = vdb->m_pXml; xml && !nestedTooDeep) {
        if (xml->FindFirstElem("Vertexes") && xml->IntoElem()) {
            while (xml->FindElem("Vertex")) {
                if (!xml->IntoElem()) break;
                // Read before the entity is created, while the position is still in this Vertex
                // element. The flag is stored only together with its segment, so the two lists
                // stay in step.
                const int sm = vdb->ReadInt("Prop100", 0);
                if (CEntity* e = create(vdb->ReadUInt("Type", 0), CString(), false)) {
                    segs.emplace_back(e);
                    smooth.push_back(sm);
                }
                xml->OutOfElem();
            }
            xml->OutOfElem();
        }
        if (xml->FindFirstElem("Holes") && xml->IntoElem()) {
            while (xml->FindElem("Hole")) {
                if (!xml->IntoElem()) break;
                if (CEntity* e = create(vdb->ReadUInt("Type", 0), CString(), true))
                    holes.emplace_back(static_cast<CEntityPolyline*>(e));
                xml->OutOfElem();
            }
            xml->OutOfElem();
        }
    } else if (!nestedTooDeep) {
        CString sub;
        sub.Format("%s-L", section.GetString());
        std::vector<int> flagsRead;
        for (int i = 0;; ++i) {
            CString key;
            key.Format("L%d", i);
            const int v = vdb->ReadInt(key, -1, sub);
            // The number of flags is not stored; the list ends at the first missing key, for which
            // -1 stands.
            if (v == -1) break;
            flagsRead.push_back(v);
        }
        for (int i = 0;; ++i) {
            sub.Format("%s-E-%d", section.GetString(), i);
            const UINT type = vdb->ReadUInt("Type", 0, sub);
            if (type == 0) break;
            if (CEntity* e = create(type, sub, false)) {
                segs.emplace_back(e);
                // The flag is taken by the number in the file and not by the position in the list.
                // If segment 1 is skipped, segment 2 still gets flag 2. Segments beyond the end of
                // the flags count as not smooth.
                smooth.push_back(static_cast<size_t>(i) < flagsRead.size() ? flagsRead[i] : 0);
            }
        }
        for (int k = 0;; ++k) {
            sub.Format("%s-M-%d", section.GetString(), k);
            const UINT type = vdb->ReadUInt("Type", 0, sub);
            if (type == 0) break;
            if (CEntity* e = create(type, sub, true)) holes.emplace_back(static_cast<CEntityPolyline*>(e));
        }
    }
    DeleteContents();
    m_bClosed = (flags & 1) ? 1 : 0;
    m_bFreehand = (flags & 2) ? 1 : 0;
    m_bArea = (flags & 4) ? 1 : 0;
    // The property form holds no corner radius, so each corner starts with 0.
    for (size_t i = 0; i < segs.size(); ++i) AddSegment(segs[i].release(), smooth[i], 0);
    UpdateClosingCorner();
    // Added directly and not through AddHole, which would record an undo state and mark the
    // database as modified during loading.
    for (auto& h : holes) m_aHoles.Add(h.release());
    ClearState();
    CUndoSuspender suspend;
    ForAll([&](CEntity* e) { e->SetLayer(m_nLayer); }, TRUE);
    return TRUE;
}

// --- deleting a vertex ------------------------------------------------------------------------------------

CEntity* CEntityPolyline::MergeVertexToBezier() {
    int n = GetSegmentCount();
    // Removes the grabbed vertex. A closed chain of two segments is refused, as one segment could
    // not close it. The return value is null unless a single segment is left; then it is a clone
    // of that segment, owned by the caller.
    if (m_bClosed && n == 2) return nullptr;
    CEntity* before = nullptr;
    CEntity* after = nullptr;
    int bi = -1, ai = -1;
    GetVertexSegments(before, after, bi, ai);
    if (!before && !after) return nullptr;
    RecordUndo();
    CUndoSuspender suspend;
    // Removes one segment with its flag and corner, and lowers n with them, so the later range
    // checks see the shortened chain.
    auto removeAt = [&](int i) {
        delete m_aSegments[i];
        delete m_aCorners[i];
        m_aSegments.RemoveAt(i);
        m_aSmooth.RemoveAt(i);
        m_aCorners.RemoveAt(i);
        --n;
    };
    auto collapseAt = [&](int i) {
        if (i < 0 || i >= n) return;
        Collapse(m_aCorners[i], Segment(i));
        m_aSmooth[i] = 0;
    };
    CPoint regrab;
    // The two segments become one Bezier from the far start to the far end, with their midpoints
    // as the inner points. The lines (0,0)-(10,0)-(10,10) give a curve from (0,0) to (10,10) with
    // inner points (5,0) and (10,5). All of this is read before either segment is deleted.
    if (before && after) {
        POINT bs, bm, am, ae;
        before->GetStartPoint(&bs);
        before->GetMidPoint(&bm);
        after->GetMidPoint(&am);
        after->GetEndPoint(&ae);
        auto* bez = new CEntityBezier(bs.x, bs.y, CPoint(bm), CPoint(am), ae.x, ae.y, before->m_crColor, before->m_nLayer);
        bez->SetVdb(m_pVdb);
        bez->SetSelected(1);
        delete m_aSegments[bi];
        m_aSegments[bi] = bez;
        removeAt(ai);
        // At the closing vertex the segment after is number 0, and removing it moves the others
        // down. With four segments, bi = 3 and ai = 0 leave three, the curve is number 2, and the
        // corner at its end is corner 0.
        const int newB = ai < bi ? bi - 1 : bi;
        collapseAt(newB + 1 < n ? newB + 1 : 0);
        collapseAt(newB);
        regrab = CPoint(ae);
    } else if (after) {
        // At a free end the outer segment is simply dropped. The point to grab next is its inner
        // end, and it must be read before the segment is deleted.
        regrab = EndOf(after);
        removeAt(ai);
        collapseAt(ai);
    } else {
        regrab = StartOf(before);
        removeAt(bi);
    }
    if (n == 1) return Segment(0)->Clone();
    SetSelected(1);
    // Grabs the vertex that took the removed one's place, so that the user can go on deleting.
    // Selecting everything first clears the old grips.
    HitGrip(regrab.x, regrab.y, 0);
    return nullptr;
}

// --- inserting a vertex and orthogonal drags ----------------------------------------------------------------

CEntity* CEntityPolyline::SplitAtSnapPoint() {
    // The corners at both ends were computed for the whole segment, so they are computed anew and
    // their smooth flags cleared. A hit code that is no segment does nothing here and returns
    // below.
    ResetSegmentCorners(m_nHitSegment);
    const int h = m_nHitSegment;
    if (h < 0 || h >= GetSegmentCount()) return nullptr;
    // The segment's own split is expected to give a temporary polyline of two pieces. Anything
    // else is freed and the chain keeps its segment.
    std::unique_ptr<CEntity> split(Segment(h)->SplitAtSnapPoint());
    auto* two = dynamic_cast<CEntityPolyline*>(split.get());
    if (!two || two->GetSegmentCount() != 2) return nullptr;
    RecordUndo();
    CEntity* first = two->Segment(0);
    CEntity* second = two->Segment(1);
    // The pieces change owner; the temporary polyline keeps only its corners.
    two->m_aSegments.RemoveAll();
    // The first piece takes the old place and the second goes in behind it, with a flag and a
    // corner at the same index. Splitting segment 1 of three gives four, and the former corner 2
    // becomes corner 3, still at the start of the same segment.
    delete m_aSegments[h];
    m_aSegments[h] = first;
    m_aSegments.InsertAt(h + 1, second);
    m_aSmooth.InsertAt(h + 1, 0);
    auto* c = new CSoftCorner(0);
    c->Compute(first, second, -1);
    m_aCorners.InsertAt(h + 1, c);
    for (INT_PTR i = 0; i < two->m_aCorners.GetSize(); ++i) delete two->m_aCorners[i];
    two->m_aCorners.RemoveAll();
    two->m_aSmooth.RemoveAll();
    first->SetSelected(m_bSelected);
    second->SetSelected(m_bSelected);
    if (m_pVdb) m_pVdb->m_pCurrentEntity = this;
    // The polyline was changed in place, so there is no new entity to hand to the caller.
    return nullptr;
}

void CEntityPolyline::ConstrainOrtho(RECT& s) {
    const int n = GetSegmentCount();
    const BOOL pick = m_pVdb && m_pVdb->m_bSegmentPick;
    if (pick && m_nHitSegment <= -10 && -m_nHitSegment - 10 < GetHoleCount()) {
        Hole(-m_nHitSegment - 10)->ConstrainOrtho(s);
        return;
    }
    if (pick && m_nHitSegment >= 0 && m_nHitSegment < n) {
        CEntity* seg = Segment(m_nHitSegment);
        const double a = GetAngle(StartOf(seg), EndOf(seg));
        // The rectangle is used as a line: left and top are where the drag began, right and bottom
        // where it is now. Only the second point is changed.
        const CPoint from(s.left, s.top), to(s.right, s.bottom);
        const double b = GetAngle(from, to);
        double best = a, diff = GetAngleDiff(a, b);
        // The drag is held to the segment's own direction or a right angle to it, whichever is
        // nearest, and keeps its length. For a segment at 30 degrees the choices are 30, 120, 210
        // and 300, so a drag at 100 degrees goes to 120.
        for (int k = 1; k < 4; ++k) {
            const double c = a + k * 1.5707963267948966;
            const double d = GetAngleDiff(c, b);
            if (d < diff) best = c, diff = d;
        }
        const CPoint p = GetPolarPoint(from, best, GetDistance(from, to));
        s.right = p.x;
        s.bottom = p.y;
        return;
    }
    if (m_nGrabbedGrip > 0 && m_nGrabbedGrip <= n) {
        // The segments at the grabbed vertex constrain the drag in turn, the second working on
        // what the first left. With a tangent handle the second segment does not move with the
        // pointer, so it has no say.
        Segment(m_nGrabbedGrip - 1)->ConstrainOrtho(s);
        if (m_nSecondGrabbed > 0 && m_nSecondGrabbed <= n && !m_bTangentHandle)
            Segment(m_nSecondGrabbed - 1)->ConstrainOrtho(s);
        return;
    }
    CEntity::ConstrainOrtho(s);
}
