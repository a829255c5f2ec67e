/*
 * Places a text at a clicked point, and works out a scale from two clicked points and the distance
 * typed for them. The text tool does all its work in one press. The scale tool runs on the bits of
 * m_nFlags: 1 for a first point, 2 for a second point far enough away, 4 for an XOR line on the
 * screen. Mouse moves set the second point, and a press with bits 1 and 2 both set ends the
 * measuring and opens the dialogs.
 */
#include "view/tools/vectext.h"

#include <memory>

#include "common/lengthfmt.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "raster/geometry.h"
#include "vector/entityset.h"
#include "vector/enttext.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "view/qentxpview.h"
#include "view/tools/rastools.h"
#include "view/tools/tooldialogs.h"
#include "view/tools/vecdraw.h"
#include "view/viewhost.h"

IMPLEMENT_DYNAMIC(CTextingTool, CTool)
IMPLEMENT_DYNAMIC(CSetScaleTool, CTool)

namespace {

constexpr UINT kIconTexting = 382, kIconSetScale = 384, kIconLength = 383;
constexpr UINT kIdsSetScaleHelp = 3;

template <class T>
T Setting(LPCTSTR key, T fallback) {
    // Starts as the fallback, which is what the caller gets when GetSetting leaves it untouched.
    T value = fallback;
    GetViewHost().GetSetting(key, value);
    return value;
}

CQZVdb* Database(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    return doc ? doc->m_pVdb : nullptr;
}

}  // namespace

// The reverse of WorldToMillimetres. With a unit of 10 mm, a typed distance of 5 over 100000 world
// units gives 10 x 5 x 10000 / 100000 = 5, and 100000 units at scale 5 are again 50 mm. Coinciding
// points give 0 instead of a division by zero.
double ScaleFromDistance(double distance, int unit, double d) {
    if (d == 0) return 0;
    return MillimetresPerUnit(unit) * distance * 10000.0 / d;
}

// --- CTextingTool ---------------------------------------------------------------------------

CTextingTool::CTextingTool() { m_pSnapCursor = new CColorCursor(kIconTexting, 11, 11); }

void CTextingTool::SetToolCursor() {
    if (m_pSnapCursor) m_pSnapCursor->SetShape(0);
}

BOOL CTextingTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT) {
    CQZVdb* vdb = Database(view);
    if (!vdb || !view->m_pGraph) return FALSE;
    CPoint p = view->m_pGraph->DeviceToWorld(x, y);
    // Cleared before the hit test, so that a value left from an earlier test is not taken for a
    // snap of this click.
    vdb->m_bVertexSnap = 0;
    if (CEntitySet* hit = vdb->HitTest(p.x, p.y, GetCurrentAperture(), view->m_pGraph, 0)) {
        if (vdb->m_bVertexSnap) p = vdb->m_ptSnap;
        delete hit;
    }
    CString text;
    // A cancelled dialog ends the tool before anything is added to the database.
    if (!GetToolDialogs().ShowTexting(text)) return FALSE;
    vdb->AddText(p.x, p.y, text, Setting<CString>("Font", "Arial"), Setting<int>("FontSize", 10),
                 Setting<int>("FontWeight", 400), Setting<int>("FontItalic", 0), nullptr);
    ApplyMarkupDefaultToCurrent(view, "Text");
    CEntity* added = vdb->GetCurrentEntity();
    // Anything but a text entity, or none at all, skips the measuring and the repaint.
    if (auto* t = dynamic_cast<CEntityText*>(added)) {
        if (view->m_hWnd) {
            CClientDC dc(view);
            CDC* old = view->m_pGraph->GetDC();
            view->m_pGraph->SetDC(&dc);
            // The size of a text depends on the device, so the graph is lent the window's DC for
            // this call. The bounds read below, and so the repaint, rely on the result.
            t->RecalcRect(view->m_pGraph);
            view->m_pGraph->SetDC(old);
        }
        RECT r{};
        t->GetBoundRect(&r, 0);
        RepaintWorldRect(view, r);
    }
    return FALSE;
}

// --- CSetScaleTool --------------------------------------------------------------------------

CSetScaleTool::CSetScaleTool(int number) : m_nNumber(number) {
    m_pSnapCursor = new CColorCursor(number == 34 ? kIconLength : kIconSetScale, 11, 11);
}

BOOL CSetScaleTool::Begin(CQentXPView* view) {
    SetState(1);
    CQZVdb* vdb = Database(view);
    if (!vdb || !vdb->m_nLoaded) return FALSE;
    // The help shows only for the set-scale number, and only once the database is known to be
    // loaded.
    if (m_nNumber == kToolSetScale) {
        CString text;
        if (!GetViewHost().LoadString(kIdsSetScaleHelp, text) || text.IsEmpty())
            text = "To let the computer calculate the scale, select two known points and type in the distance.";
        AfxMessageBox(text, MB_OK);
    }
    return TRUE;
}

void CSetScaleTool::End(CQentXPView* view, int* next) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    EraseFeedback(view);
    // Bit 4 means the line is still on the screen; drawing it again in XOR takes it away.
    if (m_nFlags & 4) DrawLine(view);
}

void CSetScaleTool::SetToolCursor() {
    if (m_pSnapCursor) m_pSnapCursor->SetShape(0);
}

void CSetScaleTool::DrawLine(CQentXPView* view, CDC* into) {
    if (!view || !view->m_pGraph || (!into && !view->m_hWnd)) return;
    std::unique_ptr<CClientDC> window;
    CDC* dc = into;
    if (!dc) {
        window = std::make_unique<CClientDC>(view);
        dc = window.get();
    }
    CTGraph* g = view->m_pGraph;
    CDC* old = g->GetDC();
    g->SetDC(dc);
    CPen pen(PS_SOLID, 0, RGB(255, 255, 255));
    const int rop = dc->SetROP2(R2_XORPEN);
    CPen* oldPen = dc->SelectObject(&pen);
    g->WMoveTo(m_p1);
    g->WLineTo(m_p2);
    dc->SelectObject(oldPen);
    dc->SetROP2(rop);
    g->SetDC(old);
    // Drawing into a repaint's dc leaves the line visible, so the bit is set; on the window each
    // call flips between shown and erased.
    if (into) m_nFlags |= 4;
    else m_nFlags ^= 4;
}

void CSetScaleTool::OnDraw(CDC* dc, CQentXPView* view) {
    if (!dc) DrawLine(view);
    else if (m_nFlags & 4) DrawLine(view, dc);
}

BOOL CSetScaleTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    CTool::OnMouseMove(view, x, y, flags);
    const CPoint p = GetSnapPoint(view, x, y, flags, FALSE);
    if (!(m_nFlags & 1) || !view || !view->m_pGraph) return TRUE;
    // The old line must go before m_p2 changes, or XOR would leave it behind.
    if (m_nFlags & 4) DrawLine(view);
    const CPoint a = view->m_pGraph->WorldToDevice(m_p1), b = view->m_pGraph->WorldToDevice(p);
    if (static_cast<int>(GetDistance(a, b)) < 4) {
        // Within 4 pixels of the first point there is no second point, so a press now sets the
        // first point anew instead of opening the dialog.
        m_nFlags &= ~2u;
        return TRUE;
    }
    m_p2 = OrthoPoint(m_p1, p, flags);
    m_nFlags |= 2;
    // The magnifier only suppresses the line; the second point counts all the same.
    if (!view->m_bMagnifier) DrawLine(view);
    return TRUE;
}

BOOL CSetScaleTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) {
    // Both bits are needed to finish; any other state makes this press the first point.
    if ((m_nFlags & 3) != 3) {
        if (view && view->m_hWnd) view->SetCapture();
        m_nFlags = 1;
        m_p1 = GetSnapPoint(view, x, y, flags, TRUE);
        return TRUE;
    }
    ::ReleaseCapture();
    EraseFeedback(view);
    // The line is erased before the flags are cleared and before a dialog covers the view.
    if (m_nFlags & 4) DrawLine(view);
    m_nFlags = 0;
    // The second point is the aligned one from the last mouse move, not the position of this
    // press.
    const double d = GetDistance(m_p1, m_p2);
    double distance = 0;
    int unit = 0;
    // Distances up to 0.0001 and coinciding points are dropped, so that no scale of zero is passed
    // on.
    if (GetToolDialogs().ShowSetScale(distance, unit) && distance > 0.0001 && d > 0) {
        const double scale = ScaleFromDistance(distance, unit, d);
        // A DWG document's model layout takes the scale in the DWG size dialog.
        CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
        if (doc && doc->m_nKind == 3 && doc->GetCurrentPage() == 0) {
            CString one, measured;
            one.Format("%.2lf", 1.0);
            measured.Format("%.6lf", scale);
            GetDocumentHost().RunDwgSize(doc, one, measured);
        } else {
            GetToolDialogs().ShowDocumentScale(doc, scale);
        }
    }
    // Done after a cancelled dialog as well.
    if (view) view->m_nPrevTool = kToolPlain;
    return FALSE;
}

BOOL CSetScaleTool::OnLButtonUp(CQentXPView*, int, int, UINT) {
    ::ReleaseCapture();
    return TRUE;
}
