/*
 * Turns mouse events into picks, moves, grip drags and joins on the view's vector database. A
 * button press hit-tests in a fixed order and records the outcome in m_nDrag and the start point
 * in m_pDrag; mouse moves read both to draw XOR feedback, and the release applies the change and
 * clears the drag. Drawing the same XOR image twice removes it, so m_pDrag->current may change
 * only while the image is off the screen. Sets returned by the database's searches belong to the
 * tool until they become the selection or are merged into it and deleted.
 */
#include "view/tools/vecarrow.h"

#include <cmath>
#include <cstdlib>

#include "document/qentxpdoc.h"
#include "raster/geometry.h"
#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entcircle.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "view/qentxpview.h"
#include "view/tools/rastools.h"
#include "view/viewhost.h"

IMPLEMENT_DYNCREATE(CVecArrowTool, CTool)

namespace {

// HitTest distances up to this are hits.
constexpr DWORD kHitLimit = 99999998u;

CRect BoundOf(CEntity* e, int margin) {
    CRect r;
    if (e) e->GetBoundRect(&r, margin);
    return r;
}

BOOL SettingOn(LPCTSTR key) {
    int value = 0;
    GetViewHost().GetSetting(key, value);
    return value != 0;
}

CString Text(UINT id, const char* fallback) {
    CString text;
    if (!GetViewHost().LoadString(id, text) || text.IsEmpty()) text = fallback;
    return text;
}

// Inserts at position 0, so each call pushes the earlier items down and a menu must be built from
// its last item to its first.
void InsertItem(CMenu* menu, UINT id, const CString& text, UINT extra = 0) {
    menu->InsertMenu(0, MF_BYPOSITION | MF_STRING | extra, id, text);
}
void InsertSeparator(CMenu* menu) { menu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR); }

// Deletes the selection (its members stay in the database).
void DropSelection(CQZVdb* vdb) {
    delete vdb->GetSelection();
    // GetSelection returns a reference to the database's own pointer; without this reset it would
    // go on pointing at the deleted set.
    vdb->GetSelection() = nullptr;
}

// The XOR context on the view's window: the view's graph draws into it until
// the object goes.
class CXorScope {
public:
    // Needs a view with a window and a graph, which the callers check first. The null brush keeps
    // closed shapes unfilled. The destructor gives the graph its old context back before m_dc
    // goes, so the graph is not left with a pointer to a dead one.
    CXorScope(CQentXPView* view, CPen* pen) : m_graph(view->m_pGraph), m_dc(view) {
        m_oldDC = m_graph->GetDC();
        m_rop = m_dc.SetROP2(R2_XORPEN);
        m_oldPen = m_dc.SelectObject(pen);
        m_oldBrush = ::SelectObject(m_dc.GetSafeHdc(), ::GetStockObject(NULL_BRUSH));
        m_graph->SetDC(&m_dc);
    }
    ~CXorScope() {
        m_graph->SetDC(m_oldDC);
        if (m_oldBrush) ::SelectObject(m_dc.GetSafeHdc(), m_oldBrush);
        if (m_oldPen) m_dc.SelectObject(m_oldPen);
        m_dc.SetROP2(m_rop);
    }
    CXorScope(const CXorScope&) = delete;
    CXorScope& operator=(const CXorScope&) = delete;
    CTGraph* Graph() const { return m_graph; }

private:
    CTGraph* m_graph;
    CClientDC m_dc;
    CDC* m_oldDC;
    CPen* m_oldPen;
    HGDIOBJ m_oldBrush;
    int m_rop;
};

}  // namespace

CQZVdb* VecDatabase(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    return doc ? doc->m_pVdb : nullptr;
}

BOOL VecDatabaseReady(CQentXPView* view) {
    CQZVdb* vdb = VecDatabase(view);
    return vdb && vdb->m_nLoaded != 0;
}

CVecArrowTool::CVecArrowTool() : m_pen(PS_DOT, 0, RGB(0, 0, 0)) {
    SetCurrentAperture(GetViewHost().GetAperture());
    // The eight bitmaps have consecutive ids and slot i holds kBitmapFirstSide + i; SetToolCursor
    // relies on that to find the slot.
    for (UINT i = 0; i < 8; ++i) m_apSide[i] = new CAppCursor(kBitmapFirstSide + i, 0xFFFF00, 15, 15);
    m_pNormal = new CAppCursor(kBitmapVecArrow, 0xFFFF00, 11, 11);
}

CVecArrowTool::~CVecArrowTool() {
    if (m_pDrag) ::ReleaseCapture();
    delete m_pDrag;
    for (CAppCursor* c : m_apSide) delete c;
    delete m_pNormal;
}

BOOL CVecArrowTool::Begin(CQentXPView* view) {
    delete m_pSnapCursor;
    m_pSnapCursor = new CColorCursor(kIconVecArrow, 11, 11, kIconVecArrowJoin);
    m_nShape = 1;
    SetState(1);
    return VecDatabaseReady(view);
}

// For another tool the selection survives: grip mode turns back into whole-entity selection, and
// after move-side mode the area is just repainted. m_bSegmentPick is read before it is cleared
// because the last case depends on its old value.
void CVecArrowTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    CQZVdb* vdb = VecDatabase(view);
    if (!vdb) return;
    const BOOL moveSide = vdb->m_bSegmentPick != 0;
    vdb->m_bSegmentPick = 0;
    CEntitySet* sel = vdb->GetSelection();
    if (!sel) return;
    if (next && *next == kToolVecArrow) {
        const CRect r = BoundOf(sel, 0);
        sel->SetSelected(FALSE);
        sel->m_bGripMode = FALSE;
        RepaintWorldRect(view, r);
        DropSelection(vdb);
    } else if (sel->m_bGripMode) {
        sel->m_bGripMode = FALSE;
        sel->SetSelected(TRUE);
        RepaintWorldRect(view, BoundOf(sel, 0));
    } else if (moveSide) {
        RepaintWorldRect(view, BoundOf(sel, 0));
    }
}

void CVecArrowTool::UseCursor(UINT bitmap) { m_nCursorBitmap = bitmap; }

void CVecArrowTool::SetShape(int shape) {
    m_nShape = shape;
    if (m_pSnapCursor) m_pSnapCursor->SetShape(shape);
}

// The range test guards the index into m_apSide: bitmap 30028 with the first at 30024 shows slot
// 4.
void CVecArrowTool::SetToolCursor() {
    if (m_nCursorBitmap == kBitmapVecArrow) {
        if (m_pSnapCursor) m_pSnapCursor->SetShape(m_nShape);
    } else if (m_nCursorBitmap >= kBitmapFirstSide && m_nCursorBitmap < kBitmapFirstSide + 8) {
        m_apSide[m_nCursorBitmap - kBitmapFirstSide]->Show();
    }
}

// A second call with the same two points erases the band. The size test looks at those points
// only, so the drawing and the erasing call agree on whether there is a band at all. The
// differences are taken in long long because those of two distant coordinates could overflow.
void CVecArrowTool::DrawBand(CQentXPView* view) {
    if (!m_pDrag || !view->m_hWnd || !view->m_pGraph) return;
    const CPoint a = m_pDrag->start, b = m_pDrag->current;
    if (std::llabs(static_cast<long long>(b.x) - a.x) <= 1 && std::llabs(static_cast<long long>(b.y) - a.y) <= 1)
        return;
    CXorScope xor_(view, &m_pen);
    CTGraph* g = xor_.Graph();
    // The dotted pen's gaps are drawn in white, so that in XOR the band
    // inverts what is under it (a black dash alone would leave it unchanged).
    CDC* dc = g->GetDC();
    const int bkMode = dc->SetBkMode(OPAQUE);
    const COLORREF bk = dc->SetBkColor(RGB(255, 255, 255));
    g->WMoveTo(a.x, a.y);
    g->WLineTo(b.x, a.y);
    g->WLineTo(b.x, b.y);
    g->WLineTo(a.x, b.y);
    g->WLineTo(a.x, a.y);
    dc->SetBkColor(bk);
    dc->SetBkMode(bkMode);
}

void CVecArrowTool::DrawMove(CQentXPView* view) {
    CQZVdb* vdb = VecDatabase(view);
    if (!m_pDrag || !vdb || !vdb->GetSelection() || !view->m_hWnd || !view->m_pGraph) return;
    CXorScope xor_(view, &m_pen);
    vdb->GetSelection()->DrawMoveFeedback(xor_.Graph(), m_pDrag->current.x - m_pDrag->start.x,
                                          m_pDrag->current.y - m_pDrag->start.y);
}

// Tests the press in the order grip, selected entity, any entity, empty space, and the first match
// decides the drag. Each path leaves m_nDrag describing it, since OnMouseMove and OnLButtonUp
// choose their work by those flags.
BOOL CVecArrowTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) {
    CQZVdb* vdb = VecDatabase(view);
    if (!vdb || !view->m_pGraph) return TRUE;
    const CPoint p = GetSnapPoint(view, x, y, flags, TRUE);
    delete m_pDrag;
    m_pDrag = new CDrag{p, p};
    if (view->m_hWnd) view->SetCapture();
    m_nDrag &= WORD(~kOnSelected);
    const int aperture = GetCurrentAperture();
    const BOOL shift = (flags & MK_SHIFT) != 0;

    if (CEntitySet* sel = vdb->GetSelection()) {
        // In grip mode the bounds are taken before the mode changes, as leaving it needs a
        // repaint. An empty rectangle means the mode was off, and later paths compute the bounds
        // if they need them.
        CRect r = sel->m_bGripMode ? BoundOf(sel, 1) : CRect();
        if (sel->HitGrip(p.x, p.y, aperture)) {
            UseCursor(kBitmapVecArrow);
            SetToolCursor();
            vdb->m_bSegmentPick = 0;
            if (r.IsRectEmpty()) r = BoundOf(sel, 1);
            sel->m_bGripMode = TRUE;
            // No move image is on the screen yet, so the first OnMouseMove must not try to erase
            // one.
            m_nDrag = kButtonDown | kNoErase;
            m_ptGrip = vdb->m_ptSnap;
            RepaintWorldRect(view, r);
            return TRUE;
        }
        sel->m_bGripMode = FALSE;
        if (POSITION hit = sel->FindNearest(p.x, p.y, aperture, view->m_pGraph)) {
            // Without Shift, or in move-side mode, the press prepares a move. kOnSelected marks it
            // so that a release without movement can toggle move-side mode.
            if (vdb->m_bSegmentPick || !shift) {
                if (!r.IsRectEmpty()) RepaintWorldRect(view, r);
                m_nDrag = kButtonDown | kOnSelected;
                if (sel->GetCount() > 1) sel->ClearAttributeSelection();
                return TRUE;
            }
            if (r.IsRectEmpty()) r = BoundOf(sel, 1);
            // The whole set is unmarked while the entity is still a member, and the rest is marked
            // again afterwards; unmarking after RemoveAt would miss the removed entity.
            sel->SetSelected(FALSE);
            sel->RemoveAt(hit);
            sel->SetSelected(TRUE);
            RepaintWorldRect(view, r);
            if (sel->GetCount() > 0) {
                GetViewHost().ResetSelectionInfo();
            } else {
                DropSelection(vdb);
                delete m_pDrag;
                m_pDrag = nullptr;
            }
            m_nDrag = 0;
            return TRUE;
        }
        UseCursor(kBitmapVecArrow);
        SetToolCursor();
        vdb->m_bSegmentPick = 0;
        if (!shift) {
            m_nDrag = 0;
            if (r.IsRectEmpty()) r = BoundOf(sel, 1);
            sel->SetSelected(FALSE);
            RepaintWorldRect(view, r);
            DropSelection(vdb);
        }
    }

    // The returned set belongs to this method: it becomes the selection, or it is merged into the
    // old one and deleted. An old one still exists here only if Shift kept it.
    CEntitySet* s = vdb->HitTest(p.x, p.y, aperture, view->m_pGraph, 0);
    if (!s) {
        m_nDrag = kButtonDown | kBand;
        return TRUE;
    }
    if (CEntitySet* sel = vdb->GetSelection()) {
        sel->AddSet(s);
        delete s;
    } else {
        vdb->GetSelection() = s;
    }
    CEntitySet* sel = vdb->GetSelection();
    GetViewHost().ResetSelectionInfo();
    sel->SetSelected(TRUE);
    RepaintWorldRect(view, BoundOf(sel, 1));
    // kOnSelected stays off, so the click that selects a polyline does not also toggle move-side
    // mode; that takes another click.
    m_nDrag = kButtonDown;
    return TRUE;
}

namespace {

// The prompt of the tool: the selection's count, or the idle text.
CString SelectionPrompt(CEntitySet* sel) {
    if (!sel) return CTool::IdlePrompt();
    CString text;
    text.Format(Text(kIdsSelectedCount, "%d entities are selected"), static_cast<int>(sel->GetCount()));
    return text;
}

}  // namespace

BOOL CVecArrowTool::OnUpdate(CQentXPView* view, int, int, UINT, int) {
    CView* active = GetViewHost().GetActiveView();
    if (!view || (active && active != view)) return FALSE;
    CQZVdb* vdb = VecDatabase(view);
    const CString prompt = SelectionPrompt(vdb ? vdb->GetSelection() : nullptr);
    if (prompt != m_strPrompt) SetPrompt(prompt, TRUE);
    return FALSE;
}

BOOL CVecArrowTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    CQZVdb* vdb = VecDatabase(view);
    CEntitySet* sel = vdb ? vdb->GetSelection() : nullptr;
    m_strPrompt = SelectionPrompt(sel);
    CTool::OnMouseMove(view, x, y, flags);
    if (!vdb || !view->m_pGraph) return TRUE;
    const CPoint p = GetSnapPoint(view, x, y, flags, FALSE);

    if ((m_nDrag & kButtonDown) && m_pDrag) {
        m_nDrag &= WORD(~kOnSelected);
        if (m_nDrag & kBand) {
            // The first call erases the band at the old point, the second draws it at the new one.
            // Changing current earlier would leave the old band on the screen.
            DrawBand(view);
            m_pDrag->current = p;
            DrawBand(view);
        } else if (sel) {
            const BOOL join = sel->m_bGripMode && vdb->m_bVertexSnap && m_nSnapKind == 1 &&
                              SettingOn("VectorSnap") && SettingOn("Polyline");
            SetShape(join ? 2 : 1);
            // Erasing is skipped when there is no image: before the first one, and after a repaint
            // wiped it, when OnDraw has set kNoErase. XORing then would draw the old image
            // instead.
            if (!(m_nDrag & kNoErase) && m_bFeedback) DrawMove(view);
            m_bFeedback = 0;
            m_pDrag->current = p;
            if (flags & MK_SHIFT) {
                // The rectangle serves as two points, the start in left and top, the end in right
                // and bottom, so it may be inverted. ConstrainOrtho adjusts the end, which is read
                // back.
                RECT seg{m_pDrag->start.x, m_pDrag->start.y, p.x, p.y};
                sel->ConstrainOrtho(seg);
                m_pDrag->current = CPoint(seg.right, seg.bottom);
            }
            DrawMove(view);
            m_bFeedback = 1;
            m_nDrag &= WORD(~kNoErase);
        }
    } else if (sel && vdb->m_bSegmentPick) {
        UseCursor(kBitmapVecArrow);
        if (CEntity* first = sel->GetEntity(nullptr)) {
            auto* poly = dynamic_cast<CEntityPolyline*>(first);
            if (poly && first->HitTest(p.x, p.y, GetCurrentAperture(), view->m_pGraph) <= kHitLimit) {
                if (CEntity* seg = poly->GetSegment(poly->m_nHitSegment)) {
                    POINT a{}, b{};
                    seg->GetStartPoint(&a);
                    seg->GetEndPoint(&b);
                    UseCursor(SideCursorBitmap(GetAngle(a, b)));
                }
            }
        }
    } else {
        UseCursor(kBitmapVecArrow);
        SetShape(1);
    }
    SetToolCursor();
    return TRUE;
}

// Turns the side by a quarter turn, folds the result into one half turn and rounds it to eighths
// of that. A horizontal side, 0, becomes pi/2, e = 4 and bitmap 30024 + 8 - 4 = 30028; a 45 degree
// side becomes 3 pi/4, e = 6 and 30026. Two subtractions suffice for angles up to 2 pi, as 2.5 pi
// folds to pi/2.
UINT SideCursorBitmap(double sideAngle) {
    constexpr double kPi = 3.14159265358979323846;
    double a = sideAngle + kPi / 2;
    for (int i = 0; i < 2 && a >= kPi; ++i) a -= kPi;
    int e = static_cast<int>(std::floor(a * 8 / kPi + 0.5));
    // A vertical side folds to 0, and directions just below a half turn round to 8. Both mean the
    // same arrow, so 0 becomes 8 and the result stays within the eight bitmaps.
    if (e == 0) e = 8;
    return kBitmapFirstSide + 8 - static_cast<UINT>(e);
}

BOOL CVecArrowTool::OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) {
    CQZVdb* vdb = VecDatabase(view);
    // Measured at the last point a mouse move recorded, not at the release point; a shift of 1
    // unit or less in both directions still counts as a click.
    const BOOL dragged =
        m_pDrag && (std::llabs(static_cast<long long>(m_pDrag->current.x) - m_pDrag->start.x) > 1 ||
                    std::llabs(static_cast<long long>(m_pDrag->current.y) - m_pDrag->start.y) > 1);
    if (vdb && view->m_pGraph && m_pDrag && (m_nDrag & kBand)) {
        DrawBand(view);
        ::ReleaseCapture();
        CRect rect(m_pDrag->start, m_pDrag->current);
        // The drag may run in any direction: from (50, 40) to (10, 90) the normalized rectangle is
        // left 10, top 40, right 50, bottom 90.
        rect.NormalizeRect();
        if (CEntitySet* found = vdb->SelectInRect(rect, 0)) {
            if (CEntitySet* sel = vdb->GetSelection()) {
                sel->AddSet(found);
                delete found;
                GetViewHost().ResetSelectionInfo();
            } else {
                vdb->GetSelection() = found;
            }
            vdb->GetSelection()->SetSelected(TRUE);
            RepaintWorldRect(view, BoundOf(vdb->GetSelection(), 0));
        }
        m_nDrag = 0;
    } else if (vdb && view->m_pGraph && dragged && (m_nDrag & kButtonDown) && vdb->GetSelection()) {
        CEntitySet* sel = vdb->GetSelection();
        if (m_bFeedback) DrawMove(view);
        m_bFeedback = 0;
        ::ReleaseCapture();
        const CPoint p = GetSnapPoint(view, x, y, flags, FALSE);
        (void)p;
        if (m_pSnapCursor) m_pSnapCursor->SetAperture(0, 0);
        CEntitySet* hitSet = nullptr;
        if (m_nSnapKind == 1 && sel->m_bGripMode && vdb->m_bVertexSnap && SettingOn("VectorSnap")) {
            if (CEntitySet* hit = vdb->HitTest(p.x, p.y, GetCurrentAperture(), view->m_pGraph, 0)) {
                // A snapped end moves by exact points, not by mouse points: a grip at (100, 100)
                // pressed at (102, 99) and dropped on an end at (200, 150) moves by (100, 50), so
                // both ends coincide.
                m_pDrag->start = m_ptGrip;
                m_pDrag->current = vdb->m_ptSnap;
                if (vdb->m_bVertexSnap && SettingOn("Polyline"))
                    hitSet = hit;
                else
                    delete hit;
                if (CEntity* first = sel->GetEntity(nullptr)) first->HitGrip(m_ptGrip.x, m_ptGrip.y, 0);
            }
        }
        CRect u = BoundOf(sel, 0);
        // One group is opened before and one after the change, so the move and a join are undone
        // together.
        new CUndoGroup;
        sel->MoveBy(m_pDrag->current.x - m_pDrag->start.x, m_pDrag->current.y - m_pDrag->start.y);
        if (hitSet) {
            CEntity* m = sel->GetEntity(nullptr);
            CEntity* o = hitSet->GetEntity(nullptr);
            if (m && o && m != o) {
                auto* poly = new CEntityPolyline(0, 0, o->GetColor(), o->GetLayer(), static_cast<COLORREF>(-1), 0, 0);
                // On success m leaves the selection and the database, and poly takes o's place
                // there. FindEntity can find poly only after ReplaceEntity, and o may be deleted
                // only once it has been replaced. On failure poly is discarded and the plain move
                // stands.
                if (poly->JoinAt(o, m, m_pDrag->current.x, m_pDrag->current.y)) {
                    sel->Remove(m);
                    vdb->RemoveEntity(vdb->FindEntity(m));
                    vdb->ReplaceEntity(o, poly);
                    sel->Add(vdb->FindEntity(poly));
                    sel->SetSelected(TRUE);
                    sel->m_bGripMode = FALSE;
                    delete o;
                } else {
                    delete poly;
                }
            }
            delete hitSet;
            sel->SetSelected(TRUE);
            GetViewHost().ResetSelectionInfo();
        }
        new CUndoGroup;
        u |= BoundOf(sel, 0);
        RepaintWorldRect(view, u);
    } else if (vdb && !dragged && vdb->GetSelection() && (m_nDrag & kOnSelected)) {
        CEntitySet* sel = vdb->GetSelection();
        auto* poly = sel->GetCount() == 1 ? dynamic_cast<CEntityPolyline*>(sel->GetEntity(nullptr)) : nullptr;
        if (poly && !poly->m_bFreehand) {
            vdb->m_bSegmentPick = !vdb->m_bSegmentPick;
            if (!vdb->m_bSegmentPick) UseCursor(kBitmapVecArrow);
            RepaintWorldRect(view, BoundOf(poly, 1));
        }
    }
    if (vdb && vdb->GetSelection()) vdb->GetSelection()->ClearAttributeSelection();
    m_nDrag &= WORD(~kButtonDown);
    delete m_pDrag;
    m_pDrag = nullptr;
    ::ReleaseCapture();
    SetShape(1);
    if (m_pSnapCursor) m_pSnapCursor->SetAperture(0, 0);
    EraseFeedback(view);
    return TRUE;
}

// With no selection the menu is left untouched, and grip mode offers corner commands only. As
// InsertItem puts each item on top, the calls run from the bottom of the menu upwards: the segment
// commands end up below those for the whole selection, and the last call heads the menu.
BOOL CVecArrowTool::OnContextMenu(CQentXPView* view, int x, int y, UINT, CMenu* menu) {
    CQZVdb* vdb = VecDatabase(view);
    CEntitySet* sel = vdb ? vdb->GetSelection() : nullptr;
    if (!menu || !sel || !view->m_pGraph) return TRUE;
    const CPoint p = view->m_pGraph->DeviceToWorld(x, y);
    const int aperture = GetCurrentAperture();
    CEntity* single = sel->GetCount() == 1 ? sel->GetEntity(nullptr) : nullptr;
    auto* poly = dynamic_cast<CEntityPolyline*>(single);

    if (sel->m_bGripMode) {
        int index = 0;
        if (poly && poly->GetGrabbedGrip() != 0 && poly->GetCornerGrip() == 0 && !poly->m_bArea &&
            poly->GetSelectedVertex(index) == 2) {
            const CPoint v = poly->GetVertex(index);
            // The vertex must lie near the click: with an aperture of 5 and 10 units per pixel the
            // tolerance is (5 + 4) * 10 = 90 world units each way.
            const long long tol = static_cast<long long>(aperture + 4) * vdb->m_nUnitsPerPixel;
            if (std::llabs(static_cast<long long>(p.x) - v.x) <= tol &&
                std::llabs(static_cast<long long>(p.y) - v.y) <= tol) {
                InsertSeparator(menu);
                CEntity *before = nullptr, *after = nullptr;
                int bi = -1, ai = -1;
                poly->GetVertexSegments(before, after, bi, ai);
                if (dynamic_cast<CEntityBezier*>(before) && dynamic_cast<CEntityBezier*>(after))
                    InsertItem(menu, kCmdLockedCorner, Text(17872, "Locked corner"),
                               poly->GetCornerFlag(index) ? MF_CHECKED : 0);
                InsertItem(menu, kCmdBreakCorner, Text(17870, "Break"));
            }
        }
        return TRUE;
    }

    if (single && (dynamic_cast<CEntityLine*>(single) || dynamic_cast<CEntityArc*>(single) ||
                   dynamic_cast<CEntityCircle*>(single) || dynamic_cast<CEntityBezier*>(single) || poly) &&
        single->HitTest(p.x, p.y, aperture, view->m_pGraph) <= kHitLimit) {
        InsertSeparator(menu);
        // HitTest in the condition above has run before m_nHitSegment is read. For a polyline the
        // type of that segment, not the polyline itself, decides which conversions are offered.
        CEntity* e = poly ? poly->GetSegment(poly->m_nHitSegment) : single;
        auto* line = dynamic_cast<CEntityLine*>(e);
        const BOOL plain = !(poly && poly->m_bFreehand) && !(line && line->m_bArrow);
        if (e && plain) {
            const BOOL circle = dynamic_cast<CEntityCircle*>(e) != nullptr;
            if (line) {
                InsertItem(menu, kCmdLineToBezier, "Line -> Bezier");
                InsertItem(menu, kCmdLineToArc, "Line -> Arc");
            } else if (dynamic_cast<CEntityArc*>(e)) {
                InsertItem(menu, kCmdArcToBezier, "Arc -> Bezier");
                InsertItem(menu, kCmdArcToLine, "Arc -> Line");
            } else if (circle) {
                InsertItem(menu, kCmdCircleToArc, "Circle -> Arc");
            } else if (dynamic_cast<CEntityBezier*>(e)) {
                InsertItem(menu, kCmdBezierToArc, "Bezier -> Arc");
                InsertItem(menu, kCmdBezierToLine, "Bezier -> Line");
            }
            if (!circle) {
                InsertSeparator(menu);
                if (!(poly && poly->m_bArea)) InsertItem(menu, kCmdBreakEntity, Text(17870, "Break"));
                InsertItem(menu, kCmdInsertCorner, Text(17871, "Insert corner"));
            }
        }
    }
    InsertSeparator(menu);
    InsertItem(menu, kCmdExplode, "Explode...");
    if (poly && !poly->m_bFreehand) InsertItem(menu, kCmdMoveSide, Text(116, "Move side"));
    InsertItem(menu, kCmdRotateSelection, Text(17875, "Rotate"));
    if (single) InsertItem(menu, kCmdOnTop, Text(33031, "On top"));
    return TRUE;
}

BOOL CVecArrowTool::OnProperties(CQentXPView* view) {
    if (view) GetViewHost().ShowToolProperties(view, 4);
    return TRUE;
}

// m_bFeedback stays set, so only the next erasing call is skipped; OnMouseMove then draws afresh
// and clears kNoErase.
void CVecArrowTool::OnDraw(CDC*, CQentXPView*) {
    if (m_bFeedback && m_pDrag) m_nDrag |= kNoErase;
}
