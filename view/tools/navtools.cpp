#include "view/tools/navtools.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "raster/traster.h"
#include "vector/tgraph.h"
#include "view/qentxpview.h"
#include "view/viewhost.h"

IMPLEMENT_DYNCREATE(CZoomGlasTool, CTool)
IMPLEMENT_DYNCREATE(CPanTool, CTool)

namespace {

struct CMenuEntry {
    UINT command;
    UINT text;              // string table id
    const char* fallback;   // when the table has no such string
};

// The entries and a separator on top of the menu, without "Properties...".
void InsertOnTop(CMenu* menu, std::initializer_list<CMenuEntry> entries) {
    if (!menu) return;
    UINT pos = 0;
    for (const CMenuEntry& e : entries) {
        CString text;
        if (!GetViewHost().LoadString(e.text, text) || text.IsEmpty()) text = e.fallback;
        menu->InsertMenu(pos++, MF_BYPOSITION | MF_STRING, e.command, text);
    }
    menu->InsertMenu(pos, MF_BYPOSITION | MF_SEPARATOR);
    menu->RemoveMenu(kCmdToolProperties, MF_BYCOMMAND);
}

BOOL HasRasterResolution(const CTGraph& graph) { return graph.m_pRaster && graph.m_pRaster->GetDpi() > 0; }

// Moves the visible rectangle so that its top-left corner lies on a whole raster pixel.
void AlignVisible(CQentXPView* view) {
    const CPoint t = view->m_rcVisible.TopLeft();
    const CPoint aligned = AlignToRasterPixel(*view->m_pGraph, t);
    view->m_rcVisible.OffsetRect(aligned.x - t.x, aligned.y - t.y);
}

}  // namespace

CPoint AlignToRasterPixel(const CTGraph& graph, CPoint world) {
    if (!HasRasterResolution(graph)) return world;
    // Rounded to the nearest pixel on both sides of the raster's origin, so
    // that a corner already on a pixel stays where it is (the view's
    // surroundings lie at negative pixels).
    const double unit = 254000.0 / graph.m_pRaster->GetDpi();
    const CPoint at = graph.m_pRaster->GetPosition();
    auto align = [unit](double v, LONG origin) {
        const double pixel = std::floor((v - origin) / unit + 0.5);
        return static_cast<LONG>(std::clamp(origin + std::floor(pixel * unit + 0.5), -2147483648.0, 2147483647.0));
    };
    return CPoint(align(world.x, at.x), align(world.y, at.y));
}

// --- CZoomGlasTool -----------------------------------------------------------------------

CZoomGlasTool::CZoomGlasTool() : m_pen(PS_DOT, 0, RGB(0, 0, 0)), m_cursor(kIconZoomTool, 13, 12) {}

void CZoomGlasTool::End(CQentXPView* view, int* next) {
    if (m_bDragging && view) {
        // Left in the middle of a drag: the frame goes with the tool.
        DrawFrame(view);
        ::ReleaseCapture();
        m_bDragging = 0;
    }
    CTool::End(view, next);
    if (view) view->m_nPrevTool = kToolPlain;
}

void CZoomGlasTool::SetToolCursor() { m_cursor.SetShape(1); }

void CZoomGlasTool::DrawFrame(CQentXPView* view, CDC* into) {
    CTGraph* graph = view ? view->m_pGraph : nullptr;
    if (!graph || (!into && !view->m_hWnd)) return;
    CRect frame(m_ptStart, m_ptEnd);
    frame.NormalizeRect();
    if (frame.Width() < 4 || frame.Height() < 4) return;
    std::unique_ptr<CClientDC> window;
    if (!into) {
        window = std::make_unique<CClientDC>(view);
        into = window.get();
    }
    CDC* before = graph->GetDC();
    graph->SetDC(into);
    const int rop = into->SetROP2(R2_XORPEN);
    // The dotted pen's black dots change nothing in XOR; its gaps, drawn in
    // the white background colour, invert what is under them. The view's
    // own drawing leaves the context transparent, so both are set here.
    const int bkMode = into->SetBkMode(OPAQUE);
    const COLORREF bk = into->SetBkColor(RGB(255, 255, 255));
    CPen* oldPen = into->SelectObject(&m_pen);
    graph->MoveTo(m_ptStart);
    graph->LineTo(m_ptEnd.x, m_ptStart.y);
    graph->LineTo(m_ptEnd);
    graph->LineTo(m_ptStart.x, m_ptEnd.y);
    graph->LineTo(m_ptStart);
    into->SelectObject(oldPen);
    into->SetBkColor(bk);
    into->SetBkMode(bkMode);
    into->SetROP2(rop);
    graph->SetDC(before);
}

void CZoomGlasTool::OnDraw(CDC* dc, CQentXPView* view) {
    if (m_bDragging) DrawFrame(view, dc);
}

BOOL CZoomGlasTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT) {
    if (!view || !view->m_pGraph) return FALSE;
    EraseFeedback(view);
    if (view->m_hWnd) view->SetCapture();
    m_ptStart = m_ptEnd = CPoint(x, y);
    DrawFrame(view);
    m_bDragging = 1;
    return TRUE;
}

BOOL CZoomGlasTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    CTool::OnMouseMove(view, x, y, flags);
    if (m_bDragging) {
        DrawFrame(view);
        m_ptEnd = CPoint(x, y);
        DrawFrame(view);
    }
    return TRUE;
}

BOOL CZoomGlasTool::OnLButtonUp(CQentXPView* view, int, int, UINT) {
    if (!m_bDragging || !view) return TRUE;
    DrawFrame(view);
    ::ReleaseCapture();
    m_bDragging = 0;
    CRect frame(m_ptStart, m_ptEnd);
    frame.NormalizeRect();
    CTGraph* graph = view->m_pGraph;
    if (graph && frame.Width() > kMinZoomFrame && frame.Height() > kMinZoomFrame &&
        view->m_rcVisible.Height() > kMinVisibleHeight) {
        view->PushZoomHistory();
        const CPoint a = graph->DeviceToWorld(frame.left, frame.top);
        const CPoint b = graph->DeviceToWorld(frame.right, frame.bottom);
        view->m_rcVisible.SetRect(a.x, a.y, b.x, b.y);
        view->m_rcVisible.NormalizeRect();
        view->UpdateScrollBars(TRUE);
        AlignVisible(view);
        view->UpdateScrollBars(FALSE);
        if (view->m_hWnd) view->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
    // Chosen from another tool: one zoom, then back to that tool.
    const int prev = view->m_nPrevTool;
    return prev != kToolPlain && prev != kToolPan ? FALSE : TRUE;
}

BOOL CZoomGlasTool::OnContextMenu(CQentXPView*, int, int, UINT, CMenu* menu) {
    InsertOnTop(menu, {{kCmdZoomOut, 9826, "Zoom out"}, {kCmdZoomAll, 8, "Zoom all"}, {kCmdPan, 9825, "Pan"}});
    return TRUE;
}

// --- CPanTool ----------------------------------------------------------------------------

CPanTool::CPanTool() : m_cursor(kIconPanTool, 13, 8) {}

void CPanTool::SetToolCursor() { m_cursor.SetShape(1); }

BOOL CPanTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT) {
    if (view && view->m_hWnd) view->SetCapture();
    m_ptAnchor = CPoint(x, y);
    m_bDragging = 1;
    return TRUE;
}

BOOL CPanTool::OnLButtonUp(CQentXPView*, int, int, UINT) {
    ::ReleaseCapture();
    m_bDragging = 0;
    return TRUE;
}

BOOL CPanTool::OnMouseMove(CQentXPView* view, int x, int y, UINT) {
    if (!m_bDragging || !view || !view->m_pGraph || CPoint(x, y) == m_ptAnchor) return TRUE;
    CTGraph& graph = *view->m_pGraph;
    // On a raster page the picture moves by whole raster pixels only.
    if (view->IsRasterDocument() && HasRasterResolution(graph) &&
        graph.DeviceToPixel(m_ptAnchor.x, m_ptAnchor.y, FALSE) == graph.DeviceToPixel(x, y, FALSE))
        return TRUE;
    const CPoint before = view->m_rcVisible.TopLeft();
    const CPoint from = graph.DeviceToWorld(m_ptAnchor), to = graph.DeviceToWorld(x, y);
    view->m_rcVisible.OffsetRect(from.x - to.x, from.y - to.y);
    AlignVisible(view);
    // The anchor moves as far as the picture really moved on the screen (the
    // old corner before and after), so that rounding to raster pixels does
    // not add up over many moves.
    const CPoint m = graph.WorldToDevice(before);
    view->UpdateScrollBars(FALSE);
    m_ptAnchor += graph.WorldToDevice(before) - m;
    if (view->m_hWnd) view->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_INVALIDATE);
    return TRUE;
}

BOOL CPanTool::OnContextMenu(CQentXPView*, int, int, UINT, CMenu* menu) {
    InsertOnTop(menu, {{kCmdZoomIn, 355, "Zoom in"}, {kCmdZoomOut, 61446, "Zoom out"}, {kCmdZoomAll, 8, "Zoom all"}});
    return TRUE;
}
