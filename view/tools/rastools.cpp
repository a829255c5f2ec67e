/*
 * Draws freehand strokes and straight lines into the document's raster, with a circle of the pen's
 * size following the cursor. The circle, and with it the line being dragged, is drawn in XOR on
 * the window, so it has to be hidden before its position, the line's end or the pixels under it
 * change. A stroke paints a step per mouse move, while a line is painted once at the release. Both
 * clip the touched rectangle to the page, make the undo record, draw, and then repaint that
 * rectangle. Tool values are shared through a static record and the stored settings.
 */
#include "view/tools/rastools.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "view/viewhost.h"

IMPLEMENT_DYNAMIC(CRasDrawTool, CTool)
IMPLEMENT_DYNAMIC(CRasStrokeTool, CRasDrawTool)
IMPLEMENT_DYNCREATE(CRasErasTool, CRasStrokeTool)
IMPLEMENT_DYNCREATE(CRasPenTool, CRasStrokeTool)
IMPLEMENT_DYNCREATE(CRasLineTool, CRasDrawTool)

namespace {

// The property sheet's page flags: the Pixel page, the Erase page.
constexpr int kPagePixel = 1, kPageErase = 2;

// Values kept for the run of the program. SetEraserSize and SetRasterPenColor change them in
// memory only, whereas the pen width goes through the settings on each read and write.
struct CRasterToolValues {
    bool loaded = false;
    int eraser = 5;
    COLORREF colour = RGB(0, 0, 0);
};

CRasterToolValues& Values() {
    static CRasterToolValues values;
    if (!values.loaded) {
        values.loaded = true;
        values.eraser = 5;
        GetViewHost().GetSetting("EraseToolPixel", values.eraser);
    }
    return values;
}

CTRaster* RasterOf(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    return doc ? doc->m_pRaster : nullptr;
}

}  // namespace

void ResetRasterToolValues() {
    // The assignment clears the loaded flag, so the second call reads the eraser size from the
    // settings again.
    Values() = CRasterToolValues();
    Values();
}

int GetEraserSize() { return Values().eraser; }
void SetEraserSize(int pixels) { Values().eraser = pixels; }

int GetRasterPenWidth() {
    int width = 2;
    GetViewHost().GetSetting("PenToolPixel", width);
    return width;
}

void SetRasterPenWidth(int pixels) { GetViewHost().StoreSetting("PenToolPixel", pixels); }
COLORREF GetRasterPenColor() { return Values().colour; }
void SetRasterPenColor(COLORREF color) { Values().colour = color; }

BOOL CanEditRaster(CQentXPView* view) {
    // The tools' Begin relies on this test: once it has passed, RasterOf gives a raster that is
    // not null.
    CTRaster* raster = RasterOf(view);
    return view && view->IsRasterDocument() && raster && raster->IsLoaded();
}

// --- CRasDrawTool --------------------------------------------------------------------------

CRasDrawTool::CRasDrawTool(UINT icon, int hotX, int hotY) : m_cursor(icon, hotX, hotY) {}

BOOL CRasDrawTool::Begin(CQentXPView* view) {
    if (!CanEditRaster(view)) return FALSE;
    SetState(1);
    m_rcFeedback = FeedbackRect(view);
    return TRUE;
}

void CRasDrawTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    HideCircle(view);
}

void CRasDrawTool::SetToolCursor() { m_cursor.SetShape(1); }

CRect CRasDrawTool::FeedbackRect(CQentXPView* view) const {
    CTGraph* graph = view ? view->m_pGraph : nullptr;
    if (!graph) return CRect();
    const int w = GetWidth();
    // Mapping pixels (0, 0) and (w, w) gives the pen's size at the present zoom, and the offset
    // centres it on the origin, ready to be moved to the cursor. For device points (100, 200) and
    // (110, 190) the centre is (105, 195) and the result (-5, -5, 5, 5). NormalizeRect is needed
    // where an axis runs the other way.
    const CPoint d1 = graph->PixelToDevice(w, w), d0 = graph->PixelToDevice(0, 0);
    CRect r(d0.x, d0.y, d1.x, d1.y);
    r.OffsetRect(-(d1.x + d0.x) / 2, -(d1.y + d0.y) / 2);
    r.NormalizeRect();
    return r;
}

void CRasDrawTool::DrawCircle(CQentXPView* view, CDC* into) {
    if (!view || !view->m_pGraph || (!into && !view->m_hWnd)) return;
    std::unique_ptr<CClientDC> window;
    CDC* dc = into;
    if (!dc) {
        window = std::make_unique<CClientDC>(view);
        dc = window.get();
    }
    // A circle on the screen is drawn again (to go, or where a repaint
    // covered it) as it was drawn, whatever the width or the zoom is now;
    // only a new circle takes the present size.
    if (!into && !IsCircleShown()) m_rcFeedback = FeedbackRect(view);
    CRect circle = m_rcFeedback;
    circle.OffsetRect(m_ptCursor);
    const int rop = dc->SetROP2(R2_XORPEN);
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* oldPen = dc->SelectObject(&pen);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Ellipse(&circle);
    // Lets a tool add its own feedback with the same pen and XOR mode, so that it comes and goes
    // together with the circle.
    DrawMore(view, dc);
    if (oldBrush) dc->SelectObject(static_cast<CBrush*>(oldBrush));
    // The local pen is destroyed on return and must not stay selected in a context that lives on.
    dc->SelectObject(oldPen);
    dc->SetROP2(rop);
    // On the window a drawing turns shown into hidden and back, so the bit flips. Drawing into a
    // repaint restores a circle that is already shown, so the bit stays set.
    if (into) m_nFeedback |= 1;
    else m_nFeedback ^= 1;
}

void CRasDrawTool::OnDraw(CDC* dc, CQentXPView* view) {
    // A repaint painted over the part of the circle inside it: drawn again
    // there, the circle is whole on the screen. A circle that is not shown
    // is not drawn, since a repaint covers only part of it.
    if (dc && IsCircleShown()) DrawCircle(view, dc);
}

void RepaintWorldRect(CQentXPView* view, CRect world) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc) return;
    world.NormalizeRect();
    CWorldRectHint hint(world);
    // The null sender means that no view is left out: other windows on the same document show the
    // change too.
    doc->CDocument::UpdateAllViews(nullptr, 0, &hint);
}

void RepaintRasterPixels(CQentXPView* view, const CRect& pixels) {
    if (!view || !view->m_pGraph) return;
    // Right and bottom lie one past the last pixel, so their world points are the far edge of the
    // area. The corners may come out in reverse order, which RepaintWorldRect puts right.
    const CPoint a = view->m_pGraph->PixelToWorld(pixels.left, pixels.top);
    const CPoint b = view->m_pGraph->PixelToWorld(pixels.right, pixels.bottom);
    RepaintWorldRect(view, CRect(a, b));
}

void CRasDrawTool::ShowAfterRepaint(CQentXPView* view) {
    // The changed pixels are on the screen before the circle goes back.
    if (view && view->m_hWnd) view->UpdateWindow();
    if (!IsCircleShown()) DrawCircle(view);
}

CRect CRasDrawTool::ClipToRaster(CTRaster* raster, CRect pixels) {
    if (!raster || !raster->IsLoaded()) return CRect();
    const CSize size = raster->GetSize();
    pixels.NormalizeRect();
    CRect clipped;
    // An empty result stands for no loaded raster as well as for no overlap, and callers then skip
    // the drawing. On a page of 100 x 50, (-3, 10, 4, 17) becomes (0, 10, 4, 17).
    if (!clipped.IntersectRect(&pixels, CRect(0, 0, size.cx, size.cy))) return CRect();
    return clipped;
}

// --- CRasStrokeTool ------------------------------------------------------------------------

CRasStrokeTool::~CRasStrokeTool() {
    if (m_bDrag) ::ReleaseCapture();
}

// Paints one step of a stroke inside the given rectangle, which must enclose all that the pen
// touches: it bounds both the undo record and the repaint. A step wholly off the page leaves no
// record and does not open the group.
void CRasStrokeTool::PaintStep(CQentXPView* view, const CRect& pixels, CPoint to, BOOL dot) {
    CTRaster* raster = RasterOf(view);
    const CRect saved = ClipToRaster(raster, pixels);
    if (saved.IsRectEmpty()) return;
    if (g_pActiveDoc) {
        // The first step that reaches the page opens the group, and the release closes it, so the
        // many records of a stroke are bracketed together.
        if (!m_bBracketOpen) new CUndoGroup;
        CRgn region;
        region.CreateRectRgn(saved.left, saved.top, saved.right, saved.bottom);
        // Has to be made before the pen draws, while the raster still holds the old pixels.
        new CUndoRasEditFree(raster, &region);
    }
    m_bBracketOpen = TRUE;
    // Set again for each step, because other tools set the width and colour of the same raster's
    // pen.
    raster->SetPenWidth(GetWidth());
    raster->SetPenColor(GetColor());
    if (dot) {
        raster->PenMoveTo(to.x, to.y);
    } else {
        raster->PenLineTo(to.x, to.y);
    }
    RepaintRasterPixels(view, saved);
}

BOOL CRasStrokeTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT) {
    if (!view || !view->m_pGraph) return TRUE;
    EraseFeedback(view);
    if (view->m_hWnd) view->SetCapture();
    m_bDrag = 1;
    m_bBracketOpen = FALSE;
    const CPoint p = view->m_pGraph->DeviceToPixel(x, y, FALSE);
    m_ptLast = p;
    const int e = GetWidth(), h = e / 2;
    // The dot's square with rounded corners lies within e pixels from
    // p - h; two more on the far sides take in the rounding of its edge.
    HideCircle(view);
    // With width 5 and p = (10, 10), h is 2 and the rectangle is (8, 8, 15, 15).
    PaintStep(view, CRect(p.x - h, p.y - h, p.x - h + e + 2, p.y - h + e + 2), p, TRUE);
    ShowAfterRepaint(view);
    return TRUE;
}

BOOL CRasStrokeTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    if (RunsBaseMove()) CTool::OnMouseMove(view, x, y, flags);
    if (!view || !view->m_pGraph) return TRUE;
    const CPoint p = view->m_pGraph->DeviceToPixel(x, y, FALSE);
    // The circle is taken off at the old m_ptCursor; changing the point first would leave the old
    // circle behind.
    HideCircle(view);
    m_ptCursor = CPoint(x, y);
    // Moves within one raster pixel only carry the circle along, so they add no undo records.
    if (m_bDrag && p != m_ptLast) {
        const int h = GetWidth() / 2;
        CRect step(m_ptLast, p);
        step.NormalizeRect();
        // Half the width plus 2 covers the pen on both sides of the segment. From (10, 10) to (20,
        // 12) with width 5 the rectangle is (6, 6, 24, 16).
        step.InflateRect(h + 2, h + 2);
        // The pen starts from the last point even when the patch before
        // missed the page.
        if (CTRaster* raster = RasterOf(view)) raster->SetPenPos(m_ptLast.x, m_ptLast.y);
        PaintStep(view, step, p, FALSE);
        // Advances even when PaintStep skipped the step, so a stroke that leaves the page and
        // returns enters from where the cursor really was.
        m_ptLast = p;
        ShowAfterRepaint(view);
        return TRUE;
    }
    DrawCircle(view);
    return TRUE;
}

BOOL CRasStrokeTool::OnLButtonUp(CQentXPView*, int, int, UINT) {
    ::ReleaseCapture();
    m_bDrag = 0;
    // Closes the group opened in PaintStep. A stroke that did not touch the page opened none, so
    // nothing is added.
    if (m_bBracketOpen && g_pActiveDoc) new CUndoGroup;
    m_bBracketOpen = FALSE;
    return TRUE;
}

// --- the eraser and the pen ------------------------------------------------------------------

CRasErasTool::CRasErasTool() : CRasStrokeTool(kIconRasErase, 11, 11) {}

BOOL CRasErasTool::OnProperties(CQentXPView* view) {
    if (!view) return TRUE;
    GetViewHost().ShowToolProperties(view, kPageErase);
    // A visible circle keeps its old size, as it can be erased only with the rectangle it was
    // drawn with; DrawCircle measures anew for the next one.
    if (!IsCircleShown()) m_rcFeedback = FeedbackRect(view);
    return TRUE;
}

CRasPenTool::CRasPenTool()
    : CRasStrokeTool(kIconRasPen, 10, 21), m_nWidth(GetRasterPenWidth()), m_crPen(GetRasterPenColor()) {}

BOOL CRasPenTool::Begin(CQentXPView* view) {
    if (!CRasStrokeTool::Begin(view)) return FALSE;
    CTRaster* raster = RasterOf(view);
    raster->SetPenColor(m_crPen);
    // The colour is read back so that the tool holds what the raster's pen reports, which need not
    // be the colour asked for.
    m_crPen = raster->GetPenColor();
    return TRUE;
}

BOOL CRasPenTool::OnProperties(CQentXPView* view) {
    if (!view) return TRUE;
    GetViewHost().ShowToolProperties(view, kPagePixel);
    m_nWidth = GetRasterPenWidth();
    m_crPen = GetRasterPenColor();
    if (!IsCircleShown()) m_rcFeedback = FeedbackRect(view);
    return TRUE;
}

// --- CRasLineTool --------------------------------------------------------------------------

CRasLineTool::CRasLineTool() : CRasDrawTool(kIconRasLine, 11, 11), m_nWidth(GetRasterPenWidth()) {}

CRasLineTool::~CRasLineTool() {
    // A line exists from the press to the release, so it also tells that the capture is held.
    if (m_pLine) ::ReleaseCapture();
    delete m_pLine;
}

BOOL CRasLineTool::Begin(CQentXPView* view) {
    if (!CRasDrawTool::Begin(view)) return FALSE;
    CTRaster* raster = RasterOf(view);
    raster->SetPenColor(GetRasterPenColor());
    // Unlike the pen tool, which keeps its own copy, this tool writes the colour read back to the
    // shared value, and the release takes it from there.
    SetRasterPenColor(raster->GetPenColor());
    return TRUE;
}

BOOL CRasLineTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT) {
    if (!view || !view->m_pGraph) return TRUE;
    if (view->m_hWnd) view->SetCapture();
    const CPoint p = view->m_pGraph->DeviceToWorld(x, y);
    delete m_pLine;
    m_pLine = new CLine{p, p};
    return TRUE;
}

void CRasLineTool::DrawMore(CQentXPView* view, CDC* dc) {
    if (!m_pLine) return;
    CTGraph* graph = view->m_pGraph;
    // The graph draws into whatever context it holds, so the one used for the circle is lent to it
    // and the former one put back.
    CDC* before = graph->GetDC();
    graph->SetDC(dc);
    graph->WMoveTo(m_pLine->start);
    graph->WLineTo(m_pLine->end);
    graph->SetDC(before);
}

BOOL CRasLineTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    CTool::OnMouseMove(view, x, y, flags);
    if (!view || !view->m_pGraph) return TRUE;
    const CPoint p = view->m_pGraph->DeviceToWorld(x, y);
    HideCircle(view);
    m_ptCursor = CPoint(x, y);
    if (m_pLine) {
        // The end changes between HideCircle and DrawCircle, since both draw the line too: the
        // first needs the old end, the second the new one.
        m_pLine->end = OrthoPoint(m_pLine->start, p, flags);
    }
    DrawCircle(view);
    return TRUE;
}

BOOL CRasLineTool::OnLButtonUp(CQentXPView* view, int, int, UINT) {
    if (!m_pLine) return TRUE;
    // Takes over the line so that it is freed on all the returns below. m_pLine stays set until
    // HideCircle has run, because DrawMore needs it to erase the line from the screen.
    std::unique_ptr<CLine> line(m_pLine);
    CTGraph* graph = view ? view->m_pGraph : nullptr;
    CTRaster* raster = RasterOf(view);
    if (!graph || !raster) {
        m_pLine = nullptr;
        ::ReleaseCapture();
        return TRUE;
    }
    CWaitCursor wait;
    HideCircle(view);
    m_pLine = nullptr;
    ::ReleaseCapture();
    const CPoint a = graph->WorldToPixel(line->start.x, line->start.y, FALSE);
    const CPoint b = graph->WorldToPixel(line->end.x, line->end.y, FALSE);
    CRect pixels(a, b);
    pixels.NormalizeRect();
    // Half the width plus 1 takes in the thickness: width 5 from (10, 20) to (30, 20) gives (7,
    // 17, 33, 23).
    pixels.InflateRect(m_nWidth / 2 + 1, m_nWidth / 2 + 1);
    const CRect saved = ClipToRaster(raster, pixels);
    if (saved.IsRectEmpty()) return TRUE;
    if (g_pActiveDoc) {
        CRgn region;
        region.CreateRectRgn(saved.left, saved.top, saved.right, saved.bottom);
        // The whole line is a single record, so it needs no group around it, unlike a stroke.
        new CUndoRasEdit(raster, &region);
    }
    raster->SetPenWidth(m_nWidth);
    raster->SetPenColor(GetRasterPenColor());
    // The line runs between the unclipped ends, so its slope stays right when part of it lies off
    // the page; clipping applies to the record and the repaint.
    raster->SetPenPos(a.x, a.y);
    raster->PenLineTo(b.x, b.y);
    RepaintRasterPixels(view, saved);
    return TRUE;
}

BOOL CRasLineTool::OnProperties(CQentXPView* view) {
    if (!view) return TRUE;
    GetViewHost().ShowToolProperties(view, kPagePixel);
    m_nWidth = GetRasterPenWidth();
    if (!IsCircleShown()) m_rcFeedback = FeedbackRect(view);
    return TRUE;
}
