/*
 * Turns mouse presses and moves into markup entities in the view's vector database. In the
 * two-click tools a press stores the first point, moves rebuild the shape in world units and show
 * it in XOR, and a press on a valid shape erases the outline and hands over to the subclass's
 * Commit. The flag bits carry the state between these calls, and kShown must match what is on the
 * window, because drawing the outline again is also how it is erased. The freehand tool keeps its
 * own point list instead and builds a polyline from it when the button is released.
 */
#include "view/tools/vecmarkup.h"

#include <cmath>
#include <cstdlib>

#include "document/qentxpdoc.h"
#include "raster/geometry.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "view/qentxpview.h"
#include "view/tools/rastools.h"
#include "view/tools/vecarrow.h"
#include "view/tools/vecdraw.h"
#include "view/viewhost.h"

// The two-click base is abstract and the symbol tool's constructor needs a tool number, so these
// two get IMPLEMENT_DYNAMIC. The DYNCREATE classes can be built without arguments from their
// runtime class.
IMPLEMENT_DYNAMIC(CVecTwoClickTool, CTool)
IMPLEMENT_DYNCREATE(CVecRectToolDC, CVecTwoClickTool)
IMPLEMENT_DYNCREATE(CVecCircleToolDC, CVecTwoClickTool)
IMPLEMENT_DYNCREATE(CVecLineToolDC, CVecTwoClickTool)
IMPLEMENT_DYNCREATE(CVecLinearrowTool, CVecTwoClickTool)
IMPLEMENT_DYNAMIC(CVecSymbolTool, CVecTwoClickTool)
IMPLEMENT_DYNCREATE(CVecFreeTool, CTool)

namespace {

// A shape is made only from this many device pixels on.
constexpr int kMinShape = 4;

CString Text(UINT id, const char* fallback) {
    CString text;
    if (!GetViewHost().LoadString(id, text) || text.IsEmpty()) text = fallback;
    return text;
}

// Measures on the device rather than in world units, so the limit for a shape feels the same at
// any zoom. The cast drops the fraction: 3.9 pixels count as 3 and stay below kMinShape.
int DeviceDistance(CTGraph* g, CPoint a, CPoint b) {
    const CPoint da = g->WorldToDevice(a), db = g->WorldToDevice(b);
    return static_cast<int>(GetDistance(da, db));
}

// The rectangle from a to b; with Shift a square of the shorter side in the
// quadrant of the drag.
CRect DragRect(CPoint a, CPoint b, UINT flags) {
    CRect r(a.x, a.y, b.x, b.y);
    if (flags & MK_SHIFT) {
        // Widened before subtracting, since the difference of two int coordinates may not fit in
        // an int.
        const long long w = std::llabs(static_cast<long long>(r.right) - r.left);
        const long long h = std::llabs(static_cast<long long>(r.bottom) - r.top);
        // The longer side is cut to the shorter one and keeps its sign. A drag from (0,0) to
        // (10,-6) has w 10 and h 6, so right becomes 6 and bottom stays -6.
        if (w < h)
            r.bottom = static_cast<int>(r.top + (r.bottom >= r.top ? w : -w));
        else
            r.right = static_cast<int>(r.left + (r.right >= r.left ? h : -h));
    }
    return r;
}

const UINT kSymbolIcons[4] = {381, 385, 386, 387};

}  // namespace

CVecTwoClickTool::CVecTwoClickTool(EShape shape, UINT icon, BOOL snaps, BOOL baseFirst, int sheet)
    : m_eShape(shape), m_bBaseFirst(baseFirst), m_nSheet(sheet), m_pen(PS_SOLID, 0, RGB(255, 255, 255)) {
    // Exactly one of the two cursors is created, and Cursor() returns whichever exists. The
    // destructor here deletes just m_pOwnCursor.
    if (snaps)
        m_pSnapCursor = new CColorCursor(icon, 11, 11);
    else
        m_pOwnCursor = new CColorCursor(icon, 11, 11);
}

CVecTwoClickTool::~CVecTwoClickTool() { delete m_pOwnCursor; }

BOOL CVecTwoClickTool::Begin(CQentXPView* view) {
    SetState(1);
    m_nFlags = 0;
    return VecDatabaseReady(view);
}

// The outline must come off the window here, as nothing else would undo the XOR drawing once
// another tool is active.
void CVecTwoClickTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    HideShape(view);
    ::ReleaseCapture();
}

void CVecTwoClickTool::SetToolCursor() {
    if (CColorCursor* c = Cursor()) c->SetShape(0);
}

// A white pen in XOR mode inverts the pixels, so a second call with the same points and the same
// view scale restores them. The null brush leaves the interior untouched. Without a dc it makes
// one for the window, which is deleted only after the old pen, brush and drawing mode are back.
void CVecTwoClickTool::DrawShape(CQentXPView* view, CDC* dc) {
    if (!view || !view->m_pGraph) return;
    CClientDC* window = nullptr;
    if (!dc) {
        if (!view->m_hWnd) return;
        window = new CClientDC(view);
        dc = window;
    }
    CTGraph* g = view->m_pGraph;
    const int rop = dc->SetROP2(R2_XORPEN);
    CPen* oldPen = dc->SelectObject(&m_pen);
    HGDIOBJ oldBrush = ::SelectObject(dc->GetSafeHdc(), ::GetStockObject(NULL_BRUSH));
    if (m_eShape == kLineShape) {
        dc->MoveTo(g->WorldToDevice(m_p1));
        dc->LineTo(g->WorldToDevice(m_p2));
    } else {
        const CPoint a = g->WorldToDevice(m_rcShape.left, m_rcShape.top);
        const CPoint b = g->WorldToDevice(m_rcShape.right, m_rcShape.bottom);
        if (m_eShape == kRectShape)
            dc->Rectangle(a.x, a.y, b.x, b.y);
        else
            dc->Ellipse(a.x, a.y, b.x, b.y);
    }
    if (oldBrush) ::SelectObject(dc->GetSafeHdc(), oldBrush);
    if (oldPen) dc->SelectObject(oldPen);
    dc->SetROP2(rop);
    delete window;
}

// Erases by drawing the same outline again, so call it before m_p2 or m_rcShape changes. When
// kShown is clear it does nothing, as drawing would then leave an outline behind.
void CVecTwoClickTool::HideShape(CQentXPView* view) {
    if (!(m_nFlags & kShown)) return;
    DrawShape(view);
    m_nFlags &= ~kShown;
}

// Works on the database's current entity, so it has to run after Commit has added the new one or
// made the changed area current.
void CVecTwoClickTool::RepaintCurrent(CQentXPView* view) {
    CQZVdb* vdb = VecDatabase(view);
    if (CEntity* e = vdb ? vdb->GetCurrentEntity() : nullptr) {
        CRect r;
        e->GetBoundRect(&r, 0);
        RepaintWorldRect(view, r);
    }
}

// A press commits only when the last move left a valid shape. Otherwise it starts over at the
// pressed point, so a second press too close to the first simply moves the start.
BOOL CVecTwoClickTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) {
    if ((m_nFlags & kFirstSet) && (m_nFlags & kValid)) {
        HideShape(view);
        // A drag up or to the left leaves the rectangle's sides swapped; Commit relies on them
        // being ordered. Lines keep their direction from m_p1 to m_p2.
        if (m_eShape != kLineShape) m_rcShape.NormalizeRect();
        Commit(view);
        return TRUE;
    }
    if (view && view->m_hWnd) view->SetCapture();
    m_nFlags = kFirstSet;
    m_p1 = m_p2 = GetSnapPoint(view, x, y, flags, TRUE);
    return TRUE;
}

// The flags stay as they are, so the shape goes on following the mouse with the button up until
// the next press.
BOOL CVecTwoClickTool::OnLButtonUp(CQentXPView*, int, int, UINT) {
    ::ReleaseCapture();
    return TRUE;
}

BOOL CVecCircleToolDC::OnLButtonUp(CQentXPView* view, int, int, UINT) {
    ::ReleaseCapture();
    EraseFeedback(view);
    return TRUE;
}

BOOL CVecTwoClickTool::OnContextMenu(CQentXPView* view, int, int, UINT, CMenu*) {
    HideShape(view);
    ::ReleaseCapture();
    EraseFeedback(view);
    return TRUE;
}

BOOL CVecTwoClickTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    if (m_bBaseFirst) CTool::OnMouseMove(view, x, y, flags);
    if (view && view->m_pGraph) {
        const CPoint p = GetSnapPoint(view, x, y, flags, FALSE);
        if (m_nFlags & kFirstSet) {
            // The old outline must be erased while m_p2 and m_rcShape still hold the values it was
            // drawn with.
            HideShape(view);
            CPoint end = p;
            if (m_eShape == kLineShape) end = OrthoPoint(m_p1, p, flags);
            if (DeviceDistance(view->m_pGraph, m_p1, end) < kMinShape) {
                // Without kValid the next press starts a new shape instead of committing a tiny
                // one.
                m_nFlags &= ~kValid;
            } else {
                if (m_eShape == kLineShape) {
                    m_p2 = end;
                } else if (m_eShape == kCircleShape) {
                    // The radius is in world units with the fraction dropped. Centre (100,100) and
                    // mouse (103,104) give radius 5 and the square (95,95) to (105,105).
                    const int r = static_cast<int>(GetDistance(m_p1, p));
                    m_rcShape = CRect(m_p1.x - r, m_p1.y - r, m_p1.x + r, m_p1.y + r);
                } else {
                    m_rcShape = DragRect(m_p1, p, flags);
                }
                m_nFlags |= kValid;
                // With the magnifier on, the shape is still valid and can be committed, but it is
                // not drawn; kShown stays clear so that HideShape draws nothing either.
                if (!view->m_bMagnifier) {
                    DrawShape(view);
                    m_nFlags |= kShown;
                }
            }
        }
    }
    if (!m_bBaseFirst) CTool::OnMouseMove(view, x, y, flags);
    return TRUE;
}

BOOL CVecTwoClickTool::OnProperties(CQentXPView* view) {
    if (view) GetViewHost().ShowToolProperties(view, m_nSheet);
    return TRUE;
}

// A repaint wipes the outline while kShown stays set. Drawing the rectangle or circle again keeps
// both in step, so the next HideShape erases it rather than drawing it.
void CVecTwoClickTool::OnDraw(CDC* dc, CQentXPView* view) {
    if (m_eShape != kLineShape && (m_nFlags & kShown) && dc) DrawShape(view, dc);
}

// --- the shapes ------------------------------------------------------------------------------

BOOL MakeHoleIfAsked(CQZVdb* vdb, const CArray<CPoint, CPoint>& corners) {
    // The question appears only if an enclosing polyline is found; a null database or no such
    // polyline gives FALSE without asking.
    CEntityPolyline* area = vdb ? vdb->FindEnclosingPolyline(corners) : nullptr;
    if (!area || AfxMessageBox(Text(kIdsHoleQuestion, "Should a hole be created in the underlaying area object ?"),
                               MB_YESNO | MB_ICONQUESTION) != IDYES)
        return FALSE;
    area->AddHoleFromPoints(corners);
    // Assigns through the returned reference, so that the caller's RepaintCurrent covers the area
    // with its new hole.
    vdb->GetCurrentEntity() = area;
    return TRUE;
}

void CVecTwoClickTool::ShapeCorners(CArray<CPoint, CPoint>& corners) const {
    const CRect& r = m_rcShape;
    corners.RemoveAll();
    corners.Add(CPoint(r.left, r.top));
    corners.Add(CPoint(r.right, r.top));
    corners.Add(CPoint(r.right, r.bottom));
    corners.Add(CPoint(r.left, r.bottom));
}

void CVecRectToolDC::Commit(CQentXPView* view) {
    // Cleared before the hole question can open its message box, so no shape is in progress while
    // the box is up.
    m_nFlags = 0;
    CQZVdb* vdb = VecDatabase(view);
    if (!vdb) return;
    CArray<CPoint, CPoint> corners;
    ShapeCorners(corners);
    if (!MakeHoleIfAsked(vdb, corners)) {
        const CRect& r = m_rcShape;
        vdb->AddRect(r.left, r.top, r.right, r.bottom, nullptr, static_cast<COLORREF>(-1), -2,
                     static_cast<COLORREF>(-1));
        // Applied to a new rectangle only; an area that received a hole keeps its own markup.
        ApplyMarkupDefaultToCurrent(view, "Rect");
    }
    RepaintCurrent(view);
    ::ReleaseCapture();
    EraseFeedback(view);
}

void CVecCircleToolDC::Commit(CQentXPView* view) {
    CQZVdb* vdb = VecDatabase(view);
    if (vdb) {
        const CRect& r = m_rcShape;
        // Summed in 64 bits, as the sum of two large coordinates could overflow an int.
        const int midX = static_cast<int>((static_cast<long long>(r.left) + r.right) / 2);
        const int midY = static_cast<int>((static_cast<long long>(r.top) + r.bottom) / 2);
        // Passes three points of the circle: left, top and right. The square (95,95) to (105,105)
        // gives (95,100), (100,95) and (105,100).
        vdb->AddCircle(r.left, midY, midX, r.top, r.right, midY, nullptr);
        ApplyMarkupDefaultToCurrent(view, "Circle");
        RepaintCurrent(view);
    }
    m_nFlags = 0;
    ::ReleaseCapture();
    EraseFeedback(view);
}

void CVecLineToolDC::Commit(CQentXPView* view) {
    if (CQZVdb* vdb = VecDatabase(view)) {
        vdb->AddLine(m_p1.x, m_p1.y, m_p2.x, m_p2.y, FALSE, nullptr);
        RepaintCurrent(view);
    }
    EraseFeedback(view);
    // The end becomes the start of the next link: after (0,0) to (50,0) the next line begins at
    // (50,0). kValid is left clear, so the mouse must move away from there before a press adds
    // another line.
    m_p1 = m_p2;
    m_nFlags = kFirstSet;
}

// The base call hides the outline but keeps kFirstSet, which tells here that a chain is open. Both
// items go in at position 0, separator first, so "Cancel" ends up above it.
BOOL CVecLineToolDC::OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) {
    CVecTwoClickTool::OnContextMenu(view, x, y, flags, menu);
    if (menu && (m_nFlags & kFirstSet)) {
        menu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
        menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, kCmdCancelTool, Text(kIdsCancel, "Cancel"));
    }
    return TRUE;
}

BOOL CVecLineToolDC::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    CVecTwoClickTool::OnMouseMove(view, x, y, flags);
    if (view && m_pOwnCursor) {
        // The square shows only while Ctrl is held and the magnifier is off; in other cases the
        // size 0 takes it away again.
        const BOOL square = (flags & MK_CONTROL) && !view->m_bMagnifier;
        m_pOwnCursor->SetAperture(square ? GetCurrentAperture() : 0, RGB(0, 0, 255));
    }
    return TRUE;
}

void CVecLinearrowTool::Commit(CQentXPView* view) {
    if (CQZVdb* vdb = VecDatabase(view)) {
        vdb->AddLine(m_p1.x, m_p1.y, m_p2.x, m_p2.y, TRUE, nullptr);
        ApplyMarkupDefaultToCurrent(view, "Arrow");
        RepaintCurrent(view);
    }
    m_nFlags = 0;
    ::ReleaseCapture();
    EraseFeedback(view);
}

// Tool 39 takes icon entry 2, which is 386, and symbol index 2. A number outside 37 to 40 falls
// back to the icon of 37, which keeps the lookup inside the table.
CVecSymbolTool::CVecSymbolTool(int tool)
    : CVecTwoClickTool(kRectShape, kSymbolIcons[(tool >= kToolFirstSymbol && tool <= kToolLastSymbol ? tool : 37) - 37],
                       FALSE, FALSE, 0),
      m_nTool(tool),
      m_nSymbol(tool - kToolFirstSymbol) {}

void CVecSymbolTool::Commit(CQentXPView* view) {
    if (CQZVdb* vdb = VecDatabase(view)) {
        const CRect& r = m_rcShape;
        vdb->AddSymbol(r.left, r.top, r.right, r.bottom, m_nSymbol, nullptr, static_cast<COLORREF>(-1), -2,
                       static_cast<COLORREF>(-1));
        ApplyMarkupDefaultToCurrent(view, "Symbol");
        RepaintCurrent(view);
    }
    m_nFlags = 0;
    ::ReleaseCapture();
    EraseFeedback(view);
}

// --- freehand ----------------------------------------------------------------------------------

CVecFreeTool::CVecFreeTool() : m_pen(PS_SOLID, 0, RGB(255, 255, 255)), m_cursor(376, 10, 21) {}

// Gives the mouse back if the tool is destroyed in the middle of a stroke.
CVecFreeTool::~CVecFreeTool() {
    if (m_nDrawing) ::ReleaseCapture();
}

BOOL CVecFreeTool::Begin(CQentXPView* view) {
    SetState(1);
    return VecDatabaseReady(view);
}

void CVecFreeTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    // OnLButtonUp empties the list, so two or more points here mean a stroke was cut off. Its
    // pieces exist only as XOR drawing on the window, hence the update of the views. The qualified
    // call runs CDocument's own version, bypassing an override.
    if (m_aPoints.GetSize() >= 2) {
        if (CQentXPDoc* doc = view ? view->GetDocument() : nullptr) doc->CDocument::UpdateAllViews(nullptr, 0, nullptr);
    }
    ::ReleaseCapture();
}

void CVecFreeTool::SetToolCursor() { m_cursor.SetShape(0); }

BOOL CVecFreeTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT) {
    EraseFeedback(view);
    if (!view || !view->m_pGraph) return TRUE;
    if (view->m_hWnd) view->SetCapture();
    // The last point is kept in device pixels for the distance test and the drawing, the list in
    // world units for the entities.
    m_ptLast = CPoint(x, y);
    m_nDrawing = 8;
    m_aPoints.Add(view->m_pGraph->DeviceToWorld(x, y));
    return TRUE;
}

BOOL CVecFreeTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    CTool::OnMouseMove(view, x, y, flags);
    if (!m_nDrawing || !view || !view->m_pGraph) return TRUE;
    // Thins out the points. From (10,10) a move to (12,13) is 3.6 pixels, cut to 3, and is
    // skipped; (13,14) is 5 away and is kept. m_ptLast moves only with kept points, so slow motion
    // still adds up.
    if (static_cast<int>(GetDistance(m_ptLast, CPoint(x, y))) <= 3) return TRUE;
    if (view->m_hWnd) {
        CClientDC dc(view);
        const int rop = dc.SetROP2(R2_XORPEN);
        CPen* old = dc.SelectObject(&m_pen);
        dc.MoveTo(m_ptLast);
        // LineTo leaves out its end pixel, so the joint with the next piece is not inverted twice.
        dc.LineTo(x, y);
        if (old) dc.SelectObject(old);
        dc.SetROP2(rop);
    }
    m_ptLast = CPoint(x, y);
    m_aPoints.Add(view->m_pGraph->DeviceToWorld(x, y));
    return TRUE;
}

// Joins neighbouring points with lines between BeginPolyline and EndPolyline, so 4 points make 3
// lines. A click without enough movement has one point and adds nothing. The list and the drawing
// state are reset in either case, ready for the next stroke.
BOOL CVecFreeTool::OnLButtonUp(CQentXPView* view, int, int, UINT) {
    CQZVdb* vdb = VecDatabase(view);
    if (m_nDrawing && vdb && m_aPoints.GetSize() >= 2) {
        // Read once, so that the polyline and its lines share the same colour and layer.
        const COLORREF color = vdb->GetCurrentColor(FALSE);
        const int layer = vdb->m_nCurLayer;
        vdb->BeginPolyline(0, -2, 0, color, layer, 0, static_cast<COLORREF>(-1), 1, 0);
        for (INT_PTR i = 1; i < m_aPoints.GetSize(); ++i) {
            const CPoint a = m_aPoints[i - 1], b = m_aPoints[i];
            vdb->AddEntity(new CEntityLine(a.x, a.y, b.x, b.y, color, layer, FALSE), nullptr);
        }
        vdb->EndPolyline();
        ApplyMarkupDefaultToCurrent(view, "Freehand");
        if (CEntity* e = vdb->GetCurrentEntity()) {
            CRect r;
            e->GetBoundRect(&r, 0);
            RepaintWorldRect(view, r);
        }
    }
    m_aPoints.RemoveAll();
    m_nDrawing = 0;
    ::ReleaseCapture();
    return TRUE;
}
