/*
 * Builds arcs, Beziers, circles and lines from clicked points. The shared base keeps the points in
 * m_p and the progress in m_nFlags, where one bit is the step and another marks a pressed button;
 * a release fixes a point and moves the step bit up. Toggle draws or erases the XOR preview that
 * DrawShape gives for the step, and Finish has the subclass add the entity, joins it and returns
 * to step 1. The line tool replaces the move and release handling with its own two-click course.
 */
#include "view/tools/vecdraw.h"

#include <cmath>

#include "document/qentxpdoc.h"
#include "raster/geometry.h"
#include "vector/curvemath.h"
#include "vector/entityset.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "view/qentxpview.h"
#include "view/tools/rastools.h"
#include "view/tools/vecarrow.h"
#include "view/viewhost.h"

IMPLEMENT_DYNAMIC(CVecDrawTool, CTool)
IMPLEMENT_DYNCREATE(CVecArcTool, CVecDrawTool)
IMPLEMENT_DYNCREATE(CVecBezierTool, CVecDrawTool)
IMPLEMENT_DYNCREATE(CVecCircleTool, CVecDrawTool)
IMPLEMENT_DYNCREATE(CVecLineTool, CVecDrawTool)

namespace {

BOOL SettingOn(LPCTSTR key) {
    int value = 0;
    GetViewHost().GetSetting(key, value);
    return value != 0;
}

int UnitsPerPixel(CQentXPView* view) {
    CQZVdb* vdb = VecDatabase(view);
    return vdb && vdb->m_nUnitsPerPixel > 0 ? vdb->m_nUnitsPerPixel : 1;
}

}  // namespace

void ApplyMarkupDefaultToCurrent(CQentXPView* view, LPCTSTR kind) {
    CQZVdb* vdb = VecDatabase(view);
    if (vdb && kind) GetViewHost().ApplyMarkupDefault(kind, vdb->GetCurrentEntity());
}

// The button bit must lie above the tool's steps: three points use steps 1, 2 and 4 with button 8,
// four points also use 8 and so need 16. The white pen makes each XOR draw invert the pixels below
// it.
CVecDrawTool::CVecDrawTool(int points, UINT button, UINT icon1, UINT icon2)
    : m_nPoints(points), m_nButton(button), m_pen(PS_SOLID, 0, RGB(255, 255, 255)) {
    if (icon1) m_pSnapCursor = new CColorCursor(icon1, 11, 11, icon2);
}

CVecDrawTool::~CVecDrawTool() = default;

BOOL CVecDrawTool::Begin(CQentXPView* view) {
    SetState(1);
    m_nFlags = 1;
    if (!VecDatabaseReady(view)) return FALSE;
    if (view) {
        if (auto* kept = dynamic_cast<CVecDrawTool*>(view->TakeHandOver(GetRuntimeClass()))) {
            // Resumes the shape that End stored before a zoom. The button bit is masked out, so a
            // press from before the zoom cannot count as one now, and the preview is drawn again
            // if a point is already fixed.
            m_nFlags = kept->m_nFlags & ~m_nButton;
            for (int i = 0; i < 4; ++i) m_p[i] = kept->m_p[i];
            delete kept;
            if (GetStep() != 1) Toggle(view);
        }
        view->StoreHandOver(nullptr);
    }
    return TRUE;
}

void CVecDrawTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    if (view && next && *next == kToolZoom) {
        // The copy is made through the runtime class, so it has the subclass's type, which Begin
        // asks for. The view keeps it because this tool ends here while the points must outlive
        // the zoom.
        auto* kept = dynamic_cast<CVecDrawTool*>(GetRuntimeClass()->CreateObject());
        if (kept) {
            kept->m_nFlags = m_nFlags;
            for (int i = 0; i < 4; ++i) kept->m_p[i] = m_p[i];
            view->StoreHandOver(kept);
        }
    }
    if (m_bFeedback) Toggle(view);
    ::ReleaseCapture();
}

void CVecDrawTool::SetToolCursor() {
    if (m_pSnapCursor) m_pSnapCursor->SetShape(0);
}

BOOL CVecDrawTool::OnLButtonDown(CQentXPView* view, int, int, UINT) {
    if (view && view->m_hWnd) view->SetCapture();
    m_nFlags |= m_nButton;
    return TRUE;
}

void CVecDrawTool::DrawShape(CTGraph* g, int unitsPerPixel) {
    switch (GetStep()) {
    case 2:
        g->WMoveTo(m_p[0]);
        g->WLineTo(m_p[1]);
        break;
    case 4: {
        if (m_nPoints == 2) {
            g->WMoveTo(m_p[0]);
            g->WLineTo(m_p[1]);
            break;
        }
        CPoint b = m_p[1], c;
        const int d = ArcSweepPoints(m_p[0], b, m_p[2], c);
        const int r = static_cast<int>(GetDistance(c, m_p[0]));
        g->WArc(c.x - r, c.y - r, c.x + r, c.y + r, m_p[0].x, m_p[0].y, m_p[2].x, m_p[2].y, d);
        break;
    }
    case 8: {
        // FitBezier4 works on copies, so m_p keeps the clicked points, which AddEntity passes on
        // and the next preview starts from.
        CPoint c1 = m_p[1], c2 = m_p[2];
        FitBezier4(m_p[0], c1, c2, m_p[3]);
        DrawBezierPolyline(g, m_p[0], c1, c2, m_p[3], unitsPerPixel);
        break;
    }
    default:
        break;
    }
}

void CVecCircleTool::DrawShape(CTGraph* g, int unitsPerPixel) {
    if (GetStep() != 4) {
        CVecDrawTool::DrawShape(g, unitsPerPixel);
        return;
    }
    CPoint b = m_p[1], c;
    ArcSweepPoints(m_p[0], b, m_p[2], c);
    const int r = static_cast<int>(GetDistance(c, m_p[0]));
    g->WArc(c.x - r, c.y - r, c.x + r, c.y + r, m_p[0].x, m_p[0].y, m_p[0].x, m_p[0].y, 1);
}

// Flips m_bFeedback and XORs the shape, so two calls with unchanged points and step leave the
// screen as it was. Change m_p or the step only while m_bFeedback is off.
void CVecDrawTool::Toggle(CQentXPView* view) {
    m_bFeedback = !m_bFeedback;
    if (!view || !view->m_hWnd || !view->m_pGraph) return;
    CClientDC dc(view);
    CTGraph* g = view->m_pGraph;
    CDC* old = g->GetDC();
    g->SetDC(&dc);
    const int rop = dc.SetROP2(R2_XORPEN);
    CPen* oldPen = dc.SelectObject(&m_pen);
    HGDIOBJ oldBrush = ::SelectObject(dc.GetSafeHdc(), ::GetStockObject(NULL_BRUSH));
    DrawShape(g, UnitsPerPixel(view));
    if (oldBrush) ::SelectObject(dc.GetSafeHdc(), oldBrush);
    if (oldPen) dc.SelectObject(oldPen);
    dc.SetROP2(rop);
    g->SetDC(old);
}

// Without a context it just toggles. With one, the preview is drawn once into it and the flag
// stays as it is, because the image is meant to be on the screen again after the repaint.
void CVecDrawTool::OnDraw(CDC* dc, CQentXPView* view) {
    if (!dc) {
        Toggle(view);
        return;
    }
    if (!m_bFeedback || !view || !view->m_pGraph) return;
    CTGraph* g = view->m_pGraph;
    CDC* old = g->GetDC();
    g->SetDC(dc);
    const int rop = dc->SetROP2(R2_XORPEN);
    CPen* oldPen = dc->SelectObject(&m_pen);
    HGDIOBJ oldBrush = ::SelectObject(dc->GetSafeHdc(), ::GetStockObject(NULL_BRUSH));
    DrawShape(g, UnitsPerPixel(view));
    if (oldBrush) ::SelectObject(dc->GetSafeHdc(), oldBrush);
    if (oldPen) dc->SelectObject(oldPen);
    dc->SetROP2(rop);
    g->SetDC(old);
}

BOOL CVecDrawTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    CTool::OnMouseMove(view, x, y, flags);
    if (!view || !view->m_pGraph) return TRUE;
    const CPoint p = GetSnapPoint(view, x, y, flags, FALSE);
    const UINT step = GetStep();
    const BOOL joinStep = step == 1 || step == LastStep();
    const BOOL join = joinStep && m_posSnapped && SettingOn("VectorSnap") && SettingOn("Polyline");
    if (m_pSnapCursor) m_pSnapCursor->SetShape(join ? 2 : 1);
    if (step == 1) {
        m_p[0] = p;
        return TRUE;
    }
    if (m_bFeedback) Toggle(view);
    // Steps 2, 4 and 8 move points 1, 2 and 3. The old preview has to go first, as it can be
    // erased only with the old point.
    m_p[step == 2 ? 1 : step == 4 ? 2 : 3] = p;
    Toggle(view);
    return TRUE;
}

// Adds the entity, then joins it and applies the defaults, with an undo group before and after
// when Brackets asks for them. The start join is cleared so that it cannot carry over to the next
// shape.
void CVecDrawTool::Finish(CQentXPView* view, POSITION endJoin) {
    CQZVdb* vdb = VecDatabase(view);
    if (!vdb) return;
    if (Brackets()) new CUndoGroup;
    POSITION pos = AddEntity(vdb);
    if (Joins() && pos && (m_posStartJoin || endJoin)) vdb->JoinEntities(m_posStartJoin, pos, endJoin);
    ApplyMarkupDefaultToCurrent(view, MarkupKind());
    if (Brackets()) new CUndoGroup;
    if (CEntity* e = vdb->GetCurrentEntity()) {
        CRect r;
        e->GetBoundRect(&r, 0);
        RepaintWorldRect(view, r);
    }
    m_posStartJoin = nullptr;
    m_nFlags = 1;
}

// A release sets the next point as well, so that the preview does not use one left from an earlier
// shape. For an arc, step 1 sets m_p[1] and moves to 2, step 2 sets m_p[2] and moves to 4, and
// step 4 sets m_p[2] for good and calls Finish. m_p[0] comes from the last mouse move at step 1.
BOOL CVecDrawTool::OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) {
    if (!(m_nFlags & m_nButton)) return TRUE;
    m_nFlags &= ~m_nButton;
    const CPoint p = GetSnapPoint(view, x, y, flags, TRUE);
    const UINT step = GetStep();
    if (step == 1) {
        m_nFlags = 2;
        m_p[1] = p;
        m_posStartJoin = m_posSnapped;
    } else if (step == LastStep()) {
        if (m_bFeedback) Toggle(view);
        ::ReleaseCapture();
        m_p[m_nPoints - 1] = p;
        Finish(view, m_posSnapped);
        return TRUE;
    } else {
        if (m_bFeedback) Toggle(view);
        m_p[step == 2 ? 2 : 3] = p;
        m_nFlags = step << 1;
    }
    if (!m_bFeedback) Toggle(view);
    ::ReleaseCapture();
    return TRUE;
}

BOOL CVecDrawTool::OnProperties(CQentXPView* view) {
    if (view) GetViewHost().ShowToolProperties(view, 4);
    return TRUE;
}

// --- the four tools ----------------------------------------------------------------------

CVecArcTool::CVecArcTool() : CVecDrawTool(3, 8, 481, 482) {}
POSITION CVecArcTool::AddEntity(CQZVdb* vdb) {
    return vdb->AddArc(m_p[0].x, m_p[0].y, m_p[1].x, m_p[1].y, m_p[2].x, m_p[2].y, nullptr);
}

CVecBezierTool::CVecBezierTool() : CVecDrawTool(4, 16, 483, 484) {}
POSITION CVecBezierTool::AddEntity(CQZVdb* vdb) {
    return vdb->AddBezier(m_p[0].x, m_p[0].y, m_p[1].x, m_p[1].y, m_p[2].x, m_p[2].y, m_p[3].x, m_p[3].y, nullptr);
}

CVecCircleTool::CVecCircleTool() : CVecDrawTool(3, 8, 479, 0) {}
POSITION CVecCircleTool::AddEntity(CQZVdb* vdb) {
    return vdb->AddCircle(m_p[0].x, m_p[0].y, m_p[1].x, m_p[1].y, m_p[2].x, m_p[2].y, nullptr);
}

CVecLineTool::CVecLineTool() : CVecDrawTool(2, 8, 0, 0), m_pCursor(new CAppCursor(233, kCursorTransparent, 11, 11)) {}
CVecLineTool::~CVecLineTool() { delete m_pCursor; }

void CVecLineTool::SetToolCursor() { m_pCursor->Show(); }

POSITION CVecLineTool::AddEntity(CQZVdb* vdb) {
    return vdb->AddLine(m_p[0].x, m_p[0].y, m_p[1].x, m_p[1].y, FALSE, nullptr);
}

CPoint CVecLineTool::ClickPoint(CQentXPView* view, int x, int y, UINT flags, POSITION& join) {
    join = nullptr;
    CTGraph* g = view->m_pGraph;
    const CPoint w = g->DeviceToWorld(x, y);
    CQZVdb* vdb = VecDatabase(view);
    if (!(flags & MK_CONTROL) || !vdb) return w;
    CEntitySet* hit = vdb->HitTest(w.x, w.y, GetCurrentAperture(), g, 0);
    if (!hit) return w;
    const CPoint s = vdb->m_ptSnap;
    if (vdb->m_bVertexSnap && SettingOn("Polyline")) {
        // The set's node holds the POSITION that JoinEntities needs; it is read out before the
        // set, and the node with it, is deleted.
        POSITION node = hit->GetHeadPosition();
        join = node ? hit->GetNext(node) : nullptr;
    }
    delete hit;
    return s;
}

BOOL CVecLineTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    m_pView = view;
    if (!view || !view->m_pGraph) return TRUE;
    const BOOL ctrl = (flags & MK_CONTROL) && !view->m_bMagnifier;
    m_pCursor->SetAperture(ctrl ? GetCurrentAperture() : 0, ctrl && SettingOn("Polyline") ? 231 : 0, TRUE);
    // The line goes from step 1 straight to 4, so a preview exists only here; DrawShape has a
    // two-point case for it.
    if (GetStep() != 4) return TRUE;
    if (m_bFeedback) Toggle(view);
    m_p[1] = OrthoPoint(m_p[0], view->m_pGraph->DeviceToWorld(x, y), flags);
    Toggle(view);
    return TRUE;
}

BOOL CVecLineTool::OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) {
    if (!(m_nFlags & m_nButton) || !view || !view->m_pGraph) return TRUE;
    m_nFlags &= ~m_nButton;
    POSITION join = nullptr;
    const CPoint p = ClickPoint(view, x, y, flags, join);
    if (GetStep() == 1) {
        m_posStartJoin = join;
        m_p[0] = p;
        // The first preview runs from the possibly snapped first point to the raw mouse position,
        // replacing the end left by an earlier line.
        m_p[1] = view->m_pGraph->DeviceToWorld(x, y);
        m_nFlags = 4;
        Toggle(view);
        ::ReleaseCapture();
        return TRUE;
    }
    if (m_bFeedback) Toggle(view);
    ::ReleaseCapture();
    m_p[1] = p;
    Finish(view, join);
    return TRUE;
}
