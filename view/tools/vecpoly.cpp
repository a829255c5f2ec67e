/*
 * Turns clicked corners into lines, polylines, area objects or holes, or only measures them.
 * Presses gather corners in world units while an XOR line follows the mouse in device pixels, so
 * every distance threshold is a pixel distance. Finish hands the corners to CreateEntities, which
 * works between two undo groups, and then shows the length or area dialog. The rectangle tool gets
 * four corners from its two-click base and shares that area dialog. An area object the user does
 * not keep is taken back through undo.
 */
#include "view/tools/vecpoly.h"

#include <cmath>
#include <memory>

#include "document/qentxpdoc.h"
#include "raster/geometry.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "view/tools/rastools.h"
#include "view/tools/vecdraw.h"
#include "view/tools/tooldialogs.h"
#include "view/viewhost.h"

IMPLEMENT_DYNAMIC(CVecPolyTool, CTool)
IMPLEMENT_DYNAMIC(CVecRectAreaTool, CVecTwoClickTool)

namespace {

constexpr UINT kIdsBack = 105, kIdsClose = 341, kIdsExit = 342;
constexpr UINT kIconShapeJoin = 487;

CString ToolString(UINT id, LPCTSTR fallback) {
    CString text;
    if (!GetViewHost().LoadString(id, text) || text.IsEmpty()) text = fallback;
    return text;
}

// The value starts at 0, so a key that GetSetting leaves untouched counts as off.
BOOL SettingOn(LPCTSTR key) {
    int value = 0;
    GetViewHost().GetSetting(key, value);
    return value != 0;
}

CQZVdb* Database(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    return doc ? doc->m_pVdb : nullptr;
}

BOOL DatabaseReady(CQentXPView* view) {
    CQZVdb* vdb = Database(view);
    return vdb && vdb->m_nLoaded != 0;
}

UINT PolyIcon(int kind) {
    switch (kind) {
    case kToolPolyArea: return 367;
    case kToolPolyMeasure: return 368;
    case kToolLength: return 383;
    case kToolLines: return 377;
    default: return 369;
    }
}

// Right and bottom are the largest coordinates themselves: (10,40) and (30,20) give left 10, top
// 20, right 30, bottom 40. Corners on one level line therefore give a height of 0, and an empty
// list gives an empty rectangle.
CRect BoundsOf(const CArray<CPoint, CPoint>& points) {
    if (points.GetSize() == 0) return CRect();
    CRect r(points[0], points[0]);
    for (INT_PTR i = 1; i < points.GetSize(); ++i) {
        r.left = std::min(r.left, points[i].x);
        r.top = std::min(r.top, points[i].y);
        r.right = std::max(r.right, points[i].x);
        r.bottom = std::max(r.bottom, points[i].y);
    }
    return r;
}

// The area dialog for a closed corner list; TRUE when the object made for it
// is to stay (always TRUE when none is offered).
BOOL ShowAreaOf(CQentXPView* view, const CArray<CPoint, CPoint>& points, double width, double height,
                BOOL offerKeep) {
    const double s = ViewPageScale(view);
    CAreaReadout values;
    values.area = WorldAreaToSquareMillimetres(GetPolygonArea(points), s);
    values.perimeter = WorldToMillimetres(GetPolylineLength(points, TRUE), s);
    values.width = WorldToMillimetres(width, s);
    values.height = WorldToMillimetres(height, s);
    // This goes in as the offer to keep the object and is read back below as the user's answer.
    values.keep = offerKeep;
    GetToolDialogs().ShowArea(values);
    return !offerKeep || values.keep;
}

// Takes back the object just made (its undo group) and repaints where it was.
void DropLastObject(CQentXPView* view, const CRect& world) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc) return;
    // The undo comes before the repaint, so that the area is painted without the object.
    UndoLast(doc, FALSE);
    RepaintWorldRect(view, world);
}

void FocusView(CQentXPView* view) {
    if (view && view->m_hWnd) view->SetFocus();
}

// Draws a line in device pixels on the view's window (or into dc) with the
// raster operation.
void DeviceLine(CQentXPView* view, CDC* into, CPoint a, CPoint b, COLORREF colour, int rop) {
    // A window is needed only when no dc is passed in; a repaint supplies its own.
    if (!view || (!into && !view->m_hWnd)) return;
    // Declared out here so that a client DC made below lives until the line is drawn and the old
    // pen is back.
    std::unique_ptr<CClientDC> window;
    CDC* dc = into;
    if (!dc) {
        window = std::make_unique<CClientDC>(view);
        dc = window.get();
    }
    CPen pen(PS_SOLID, 0, colour);
    const int oldRop = dc->SetROP2(rop);
    CPen* oldPen = dc->SelectObject(&pen);
    dc->MoveTo(a);
    dc->LineTo(b);
    dc->SelectObject(oldPen);
    dc->SetROP2(oldRop);
}

}  // namespace

// At scale 1, 10000 world units are 1 mm; 250000 units at scale 2 are 25 x 2 = 50 mm.
// ScaleFromDistance solves the same relation for the scale, so the two must change together.
double WorldToMillimetres(double world, double scale) { return world / 10000.0 * scale; }

// The scale counts twice because both sides grow with it. A rectangle of 20000 by 30000 units has
// an area of 600000000, which gives 600 and then 6 square mm at scale 1, the same as 2 mm x 3 mm.
double WorldAreaToSquareMillimetres(double area, double scale) { return area / 1000000.0 * scale * scale / 100.0; }

double ViewPageScale(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc) return 1.0;
    const double* scale = doc->GetPageScale();
    return scale ? *scale : 1.0;
}

// --- CVecPolyTool ---------------------------------------------------------------------------

CVecPolyTool::CVecPolyTool(int kind) : m_nKind(kind) {
    m_pSnapCursor = new CColorCursor(PolyIcon(kind), 11, 11, kIconShapeJoin);
}

BOOL CVecPolyTool::Begin(CQentXPView* view) {
    SetState(1);
    CQZVdb* vdb = Database(view);
    // The polygon and lines tools preview in the database's current colour; the other kinds, or a
    // view without a database, use the area green.
    if (vdb && (m_nKind == kToolPolygon || m_nKind == kToolLines)) m_crSegment = vdb->GetCurrentColor(TRUE);
    else m_crSegment = kAreaGreen;
    return DatabaseReady(view);
}

// Leaving the lines tool with two or more corners still makes the lines, as an open run; for the
// other kinds, or a single corner, the corners are thrown away.
void CVecPolyTool::End(CQentXPView* view, int* next) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    EraseFeedback(view);
    if (m_aPoints.GetSize() > 0) {
        if (m_nKind == kToolLines && m_aPoints.GetSize() >= 2) {
            Finish(view, FALSE);
            // When the plain tool was to follow, the lines tool starts again instead, with the
            // plain tool noted as the one before it.
            if (next && *next == kToolPlain && view) {
                view->m_nPrevTool = kToolPlain;
                *next = kToolLines;
            }
        } else {
            // The rubber line goes first, because HideRubber reads the flag that is cleared below;
            // the bounds are likewise taken while the corners still exist.
            HideRubber(view);
            const CRect r = BoundsOf(m_aPoints);
            m_aPoints.RemoveAll();
            m_nFlags = 0;
            RepaintWorldRect(view, r);
        }
    }
    ::ReleaseCapture();
}

void CVecPolyTool::SetToolCursor() {
    if (m_pSnapCursor) m_pSnapCursor->SetShape(0);
}

BOOL CVecPolyTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) {
    const CPoint p = GetSnapPoint(view, x, y, flags, TRUE);
    if (view && view->m_hWnd) view->SetCapture();
    if (!view || !view->m_pGraph) return TRUE;
    CTGraph* g = view->m_pGraph;
    // Without a placed first point this press starts a new run: old corners go, and the entity
    // snapped to, if the snap is of kind 1, is remembered for joining the start.
    if (m_aPoints.GetSize() == 0 || !(m_nFlags & 4)) {
        m_aPoints.RemoveAll();
        m_posStartJoin = m_nSnapKind == 1 ? m_posSnapped : nullptr;
        m_posEndJoin = nullptr;
        m_ptLastDevice = g->WorldToDevice(p);
        m_aPoints.Add(p);
        m_nFlags |= 4;
        return TRUE;
    }
    const CPoint device = g->WorldToDevice(p);
    // The cast drops the fraction, so a corner must lie at least 4 pixels from the last: an offset
    // of 3 by 2 pixels (3.6) is ignored. This also swallows the second press of a double click on
    // one spot.
    if (static_cast<int>(GetDistance(m_ptLastDevice, device)) <= 3) return TRUE;
    // Must come before m_ptLastDevice changes, since XOR only erases a line drawn again between
    // the same two ends.
    HideRubber(view);
    const CPoint last = m_aPoints[m_aPoints.GetSize() - 1];
    const CPoint q = OrthoPoint(last, p, flags);
    // Taken from the aligned point q and not from the click, so that the next rubber line starts
    // at the stored corner.
    m_ptLastDevice = g->WorldToDevice(q);
    m_aPoints.Add(q);
    // Set anew with each further corner, and null when that corner did not snap to an entity.
    m_posEndJoin = m_nSnapKind == 1 ? m_posSnapped : nullptr;
    DeviceLine(view, nullptr, g->WorldToDevice(last), m_ptLastDevice, m_crSegment, R2_COPYPEN);
    // A line placed with the lines tool is a change of the drawing at once:
    // it becomes an entity when the tool ends, or before the document is
    // saved or closed (CommitToolWork).
    if (m_nKind == kToolLines)
        if (CQentXPDoc* doc = view->GetDocument()) doc->SetModifiedFlag(TRUE);
    return TRUE;
}

BOOL CVecPolyTool::OnLButtonUp(CQentXPView*, int, int, UINT) {
    ::ReleaseCapture();
    return TRUE;
}

// On the window a second XOR call erases the first, so the flag toggles. A dc passed in belongs to
// a repaint whose old line is already gone, so there the flag is simply set.
void CVecPolyTool::DrawRubber(CQentXPView* view, CDC* dc) {
    DeviceLine(view, dc, m_ptLastDevice, m_ptRubberEnd, RGB(255, 255, 255), R2_XORPEN);
    if (dc) m_nFlags |= 1;
    else m_nFlags ^= 1;
}

BOOL CVecPolyTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    // Swallows the one mouse move after the context menu, which would otherwise bring the rubber
    // line straight back.
    if (m_nFlags & 16) {
        m_nFlags &= ~16u;
        return TRUE;
    }
    CTool::OnMouseMove(view, x, y, flags);
    const CPoint p = GetSnapPoint(view, x, y, flags, FALSE);
    if (m_nKind == kToolLines && m_pSnapCursor) {
        // The join shape shows only when a run would really be joined: snapped to an entity, with
        // both settings on. CreateEntities joins only polylines, which the lines tool makes only
        // with "Polyline" on.
        const BOOL join = m_nSnapKind == 1 && SettingOn("VectorSnap") && SettingOn("Polyline");
        m_pSnapCursor->SetShape(join ? 1 : 0);
    }
    if (m_aPoints.GetSize() == 0 || !view || !view->m_pGraph) return TRUE;
    // Erased before m_ptRubberEnd moves, for the same reason as in OnLButtonDown; it stays hidden
    // while the mouse is within 3 pixels of the last corner or the magnifier is on.
    HideRubber(view);
    const CPoint device = view->m_pGraph->WorldToDevice(p);
    if (GetDistance(m_ptLastDevice, device) > 3 && !view->m_bMagnifier) {
        m_ptRubberEnd = OrthoPoint(m_ptLastDevice, device, flags);
        DrawRubber(view);
    }
    return TRUE;
}

BOOL CVecPolyTool::OnContextMenu(CQentXPView* view, int, int, UINT, CMenu* menu) {
    EraseFeedback(view);
    ::ReleaseCapture();
    if (IsRubberShown()) {
        HideRubber(view);
        m_nFlags |= 16;
    }
    const INT_PTR n = m_aPoints.GetSize();
    if (n == 0 || !menu) return TRUE;
    // Each item goes in at position 0, so the code builds the menu from the bottom up. With three
    // corners the lines tool shows Exit, Close, Back, a separator, Cancel and a separator above
    // the items already there.
    menu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
    menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, kCmdToolCancel, ToolString(kIdsCancel, "Cancel"));
    menu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
    menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, kCmdBackOnePoint, ToolString(kIdsBack, "Back"));
    if (n > 2 && m_nKind != kToolLength)
        menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, kCmdClosePolygon, ToolString(kIdsClose, "Close"));
    // A length has nothing to close, so the same command appears here as "Exit" and from two
    // corners on.
    if (n >= 2 && m_nKind == kToolLength)
        menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, kCmdClosePolygon, ToolString(kIdsExit, "Exit"));
    if (n >= 2 && m_nKind == kToolLines)
        menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, kCmdEndLines, ToolString(kIdsExit, "Exit"));
    return TRUE;
}

BOOL CVecPolyTool::OnProperties(CQentXPView* view) {
    if (view) GetViewHost().ShowToolProperties(view, 4);
    return TRUE;
}

void CVecPolyTool::OnDraw(CDC* dc, CQentXPView* view) {
    if (!dc || !view || !view->m_pGraph || m_aPoints.GetSize() == 0) return;
    // Corners are converted from world units at each repaint, so the segments follow a changed
    // zoom or scroll position.
    for (INT_PTR i = 1; i < m_aPoints.GetSize(); ++i)
        DeviceLine(view, dc, view->m_pGraph->WorldToDevice(m_aPoints[i - 1]),
                   view->m_pGraph->WorldToDevice(m_aPoints[i]), m_crSegment, R2_COPYPEN);
    if (IsRubberShown()) DrawRubber(view, dc);
}

void CVecPolyTool::RemoveLastPoint(CQentXPView* view) {
    if (m_aPoints.GetSize() == 0) return;
    HideRubber(view);
    // Taken before the corner is removed, so that the repaint also covers the segment that
    // disappears.
    const CRect r = BoundsOf(m_aPoints);
    m_aPoints.RemoveAt(m_aPoints.GetSize() - 1);
    if (m_aPoints.GetSize() > 0) {
        if (view && view->m_pGraph) m_ptLastDevice = view->m_pGraph->WorldToDevice(m_aPoints[m_aPoints.GetSize() - 1]);
        RepaintWorldRect(view, r);
    } else {
        // With no corner left the first-point flag goes too, and the next press starts a new run.
        m_nFlags &= ~4u;
        RepaintWorldRect(view, r);
    }
}

BOOL CVecPolyTool::CreateEntities(CQentXPView* view, BOOL close) {
    CQZVdb* vdb = Database(view);
    if (!vdb) return FALSE;
    BOOL measure = TRUE;
    // This group and the one at the end enclose the new entities, so that one undo step takes them
    // all back; DropLastObject relies on it.
    new CUndoGroup;
    if (close && MakeHoleIfAsked(vdb, m_aPoints)) {
        measure = FALSE;
    } else {
        const BOOL area = m_nKind == kToolPolyArea;
        // The lines tool makes one polyline or separate lines depending on the setting; polygon
        // and area are polylines in either case.
        const BOOL polyline = m_nKind == kToolPolygon || area || (m_nKind == kToolLines && SettingOn("Polyline"));
        COLORREF c = vdb->GetCurrentColor(FALSE);
        if (area) {
            c = kAreaGreen;
            vdb->BeginPolyline(close, 5, 0, kAreaGreen, vdb->m_nCurLayer, 0, kAreaGreen, 0, 1);
        } else if (polyline) {
            vdb->BeginPolyline(close, -2, 0, c, vdb->m_nCurLayer, 0, static_cast<COLORREF>(-1), 0, 0);
        }
        const LPCTSTR kind = area ? "Area" : "Line";
        // Each line between two clicked points takes the markup default (the
        // closing line does not); it is set before the line joins the
        // database, which keeps it out of the undo records.
        auto addLine = [&](CPoint a, CPoint b, bool withDefault) {
            auto* line = new CEntityLine(a.x, a.y, b.x, b.y, c, vdb->m_nCurLayer, FALSE);
            if (withDefault) GetViewHost().ApplyMarkupDefault(kind, line);
            vdb->AddEntity(line, nullptr);
        };
        // Four corners give three lines here, and the closing line makes the fourth.
        for (INT_PTR i = 1; i < m_aPoints.GetSize(); ++i) addLine(m_aPoints[i - 1], m_aPoints[i], true);
        if (close) addLine(m_aPoints[m_aPoints.GetSize() - 1], m_aPoints[0], false);
        if (polyline) {
            vdb->EndPolyline();
            // Read after EndPolyline, so that the current entity is the finished polyline and not
            // one of its lines.
            if (CEntity* e = vdb->GetCurrentEntity()) e->SetTransparent(TRUE);
        }
        ApplyMarkupDefaultToCurrent(view, kind);
        // Only an open polyline has free ends to join; one of the two positions may be null.
        if (polyline && m_nKind == kToolLines && !close && (m_posStartJoin || m_posEndJoin))
            vdb->JoinEntities(m_posStartJoin, vdb->FindEntity(vdb->GetCurrentEntity()), m_posEndJoin);
    }
    new CUndoGroup;
    return measure;
}

void CVecPolyTool::Finish(CQentXPView* view, BOOL close) {
    if (m_aPoints.GetSize() < 2) {
        m_aPoints.RemoveAll();
        m_nFlags = 0;
        return;
    }
    ::ReleaseCapture();
    // Needs the flags as they are, so it comes before they are cleared.
    HideRubber(view);
    m_nFlags = 0;
    const CRect r = BoundsOf(m_aPoints);
    BOOL measure = m_nKind != kToolLines;
    if (m_nKind == kToolPolygon || m_nKind == kToolPolyArea || m_nKind == kToolLines)
        measure = CreateEntities(view, close) && measure;
    // The points are measured from a copy: the tool has none left while its
    // dialog shows, so the repaints meanwhile take the feedback away.
    CArray<CPoint, CPoint> points;
    points.Copy(m_aPoints);
    m_aPoints.RemoveAll();
    RepaintWorldRect(view, r);
    // A plain polygon gets here too but shows no dialog; only the focus returns to the view.
    if (measure) {
        const double s = ViewPageScale(view);
        if (m_nKind == kToolLength) {
            GetToolDialogs().ShowLength(WorldToMillimetres(GetPolylineLength(points, FALSE), s));
        } else if (m_nKind == kToolPolyArea || m_nKind == kToolPolyMeasure) {
            const BOOL offer = m_nKind == kToolPolyArea;
            if (ShowAreaOf(view, points, r.Width(), r.Height(), offer)) {
                // A kept area object takes the markup default once more.
                if (offer) ApplyMarkupDefaultToCurrent(view, "Area");
            } else if (offer) {
                DropLastObject(view, r);
            }
        }
        FocusView(view);
    }
    m_nFlags = 0;
}

// --- CVecRectAreaTool -----------------------------------------------------------------------

CVecRectAreaTool::CVecRectAreaTool(int mode)
    : CVecTwoClickTool(kRectShape, mode == 0 ? 365 : 366, TRUE, TRUE, 12), m_nMode(mode) {}

void CVecRectAreaTool::Commit(CQentXPView* view) {
    m_nFlags = 0;
    CArray<CPoint, CPoint> corners;
    ShapeCorners(corners);
    CQZVdb* vdb = Database(view);
    BOOL hole = FALSE;
    CRect made;
    if (m_nMode == 0 && vdb) {
        new CUndoGroup;
        // A hole takes the place of the area object, so nothing is built, and the dialog further
        // down is skipped.
        hole = MakeHoleIfAsked(vdb, corners);
        if (!hole) {
            vdb->BeginPolyline(TRUE, 5, 0, kAreaGreen, vdb->m_nCurLayer, 0, kAreaGreen, 0, 1);
            for (int i = 0; i < 4; ++i) {
                // The remainder brings the fourth side from corner 3 back to corner 0.
                const CPoint a = corners[i], b = corners[(i + 1) % 4];
                vdb->AddEntity(new CEntityLine(a.x, a.y, b.x, b.y, kAreaGreen, 0, FALSE), nullptr);
            }
            vdb->EndPolyline();
            if (CEntity* e = vdb->GetCurrentEntity()) {
                // Until the end of this block, transparency and markup default stay out of the
                // undo records; undo then only has to remove the object.
                CUndoSuspender quiet;
                e->SetTransparent(TRUE);
                ApplyMarkupDefaultToCurrent(view, "Area");
            }
        }
        new CUndoGroup;
        // The bounds are read after the markup default is applied, since they serve both this
        // repaint and the one after a take-back.
        if (CEntity* e = vdb->GetCurrentEntity()) {
            RECT box;
            e->GetBoundRect(&box, 0);
            made = box;
        }
        RepaintWorldRect(view, made);
    }
    ::ReleaseCapture();
    EraseFeedback(view);
    if (hole) return;
    // Width and height are measured along the two sides that meet at corner 0, whereas Finish uses
    // the bounding box of its corners.
    const double width = GetDistance(corners[0], corners[1]);
    const double height = GetDistance(corners[0], corners[3]);
    const BOOL offer = m_nMode == 0;
    if (!ShowAreaOf(view, corners, width, height, offer) && offer) DropLastObject(view, made);
    FocusView(view);
}
