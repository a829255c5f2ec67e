// The looking glass of CTool: a circle that shows the drawing under the
// cursor magnified, with a centimetre ruler. It follows the cursor while the
// cursor leaves its inner zone or Ctrl is held; otherwise it stays and the
// cursor works inside it (GetSnapPoint maps the clicks back).
#include <cmath>

#include "cadexchange/ctdgn.h"
#include "cadexchange/tdwg.h"
#include "document/pdf/tpdf.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/wmf.h"
#include "view/qentxpview.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"

namespace {

// Renders world rectangle w of a DWG or DGN host through an off-screen copy
// of the glass square q.
template <class Host, class Box>
void RenderCadInto(CDC* dc, Host* host, const CRect& q, const CRect& w, Box (Host::*toBox)(int, int, int, int),
                   BOOL (*render)(Host*, CDC*, const CRect&, Box)) {
    // The downcast at the call gives null when the document has no host or one of another class;
    // the circle then keeps what the screen showed.
    if (!host) return;
    CScreenDmp dump(dc, q.left, q.top, q.right, q.bottom, w.left, w.top, w.right, w.bottom);
    if (!dump.IsValid()) return;
    const CRect local(0, 0, q.Width(), q.Height());
    try {
        // The host draws at the origin of the off-screen bitmap, hence the local rectangle. The
        // result reaches the screen only after a successful render, so a failing or throwing host
        // leaves no half-drawn glass.
        if (render(host, &dump.m_dc, local, (host->*toBox)(w.left, w.top, w.right, w.bottom)))
            dc->BitBlt(q.left, q.top, q.Width(), q.Height(), &dump.m_dc, 0, 0, SRCCOPY);
    } catch (...) {
    }
}
BOOL RenderDwg(CTDwg* host, CDC* dc, const CRect& r, C3DRect box) { return host->Render(dc, r, box, 0.0); }
BOOL RenderDgn(CTDgn* host, CDC* dc, const CRect& r, C3DRect box) { return host->Render(dc, r, box); }

// The centimetre ruler: a cross through the centre of q with ticks every t
// pixels and the label "10cm".
void DrawRuler(CDC* dc, const CRect& q, int gx, int gy, int l) {
    const int r = CTool::kGlassRadius;
    CPen pen(PS_SOLID, 0, RGB(255, 0, 0));
    CPen* oldPen = dc->SelectObject(&pen);
    const CPoint m = q.CenterPoint();
    dc->MoveTo(q.left, m.y);
    dc->LineTo(q.right, m.y);
    dc->MoveTo(m.x, q.top);
    dc->LineTo(m.x, q.bottom);
    const int t = int(std::trunc(l + 0.5));
    // The test t > 0 stops the loop at once for a zero step, which would otherwise never advance
    // k.
    for (int k = t; t > 0 && k < r; k += t) {
        const int half = k % 2 == 0 ? 7 : 3;
        dc->MoveTo(m.x - half, m.y - k);
        dc->LineTo(m.x + half, m.y - k);
        dc->MoveTo(m.x - half, m.y + k);
        dc->LineTo(m.x + half, m.y + k);
        dc->MoveTo(m.x - k, m.y - half);
        dc->LineTo(m.x - k, m.y + half);
        dc->MoveTo(m.x + k, m.y - half);
        dc->LineTo(m.x + k, m.y + half);
    }
    // The old pen goes back before the local one is destroyed, because GDI cannot delete an object
    // that is still selected.
    dc->SelectObject(oldPen);
    CFont font;
    font.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    CFont* oldFont = dc->SelectObject(&font);
    const COLORREF oldText = dc->SetTextColor(RGB(255, 0, 0));
    const int oldMode = dc->SetBkMode(OPAQUE);
    // The label stands just above the second tick, which lies 2 * l from the centre: with l = 20
    // it starts 45 pixels above the centre and 9 to its right.
    dc->TextOut(gx + 9, gy - int(std::trunc(2.0 * l + 5 + 0.5)), CString("10cm"));
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
    dc->SelectObject(oldFont);
}

}  // namespace

// Gives the tick spacing in pixels, or 0 for no ruler. It measures a doubled world length and
// halves the pixel distance, which reduces the rounding error. The graph must hold the view's
// normal mapping, as the zoom is multiplied in here.
int CTool::GlassRulerStep(const CTGraph& g, double pageScale) {
    if (!std::isfinite(pageScale) || pageScale <= 0) return 0;
    const double world = std::trunc(500000.0 / pageScale * kGlassZoom * 2 + 0.5);
    // A length beyond the int range cannot be cast below, so such a scale gets no ruler.
    if (world >= 2147483647.0) return 0;
    const int l = (g.WorldToDevice(int(world), 0).x - g.WorldToDevice(0, 0).x) / 2;
    // Testing l first avoids a division by zero. Ticks that stand too close are refused: for a
    // radius of 120, a spacing of 10 gives 12 and no ruler, while 11 gives 10 and is kept.
    return l > 0 && kGlassRadius / l < 12 ? l : 0;
}

void CTool::UpdateGlass(CQentXPView* view, int x, int y, UINT flags) {
    int gx = x, gy = y;
    UINT f = flags;
    if (m_pGlassRgn) {
        CRect box;
        m_pGlassRgn->GetRgnBox(&box);
        // Taking a third of the radius off each side leaves a zone of two thirds: a radius of 90
        // gives an inner circle of 60.
        const int shrink = m_nGlassRadius / 3;
        box.DeflateRect(shrink, shrink);
        CRgn zone;
        zone.CreateEllipticRgnIndirect(&box);
        if (!zone.PtInRegion(x, y)) {
            // Leaving the zone is treated like holding Ctrl, so one test below decides about
            // drawing.
            f |= MK_CONTROL;
            CPoint last = m_ptLastCursor;
            view->ScreenToClient(&last);
            // The centre moves by the cursor's travel and does not jump to the cursor: centre 100,
            // last cursor 160 and cursor 165 give 105. With Ctrl inside the zone gx and gy stay at
            // the cursor, which centres the glass on it.
            gx = x + m_ptGlassCentre.x - last.x;
            gy = y + m_ptGlassCentre.y - last.y;
        }
    }
    if (!m_pGlassRgn || (f & MK_CONTROL)) DrawGlass(view, gx, gy);
    CPoint screen(x, y);
    view->ClientToScreen(&screen);
    // Stored even when nothing was drawn, so the next travel is measured from the latest position.
    // Screen coordinates stay valid if the window moves.
    m_ptLastCursor = screen;
}

void CTool::DrawGlass(CQentXPView* view, int gx, int gy) {
    CTGraph* g = view->m_pGraph;
    CQentXPDoc* doc = view->GetDocument();
    if (!g || !doc || !view->m_hWnd) return;
    CClientDC dc(view);
    dc.SetBkMode(TRANSPARENT);

    m_ptGlassWorld = g->DeviceToWorld(gx, gy);
    m_nGlassRadius = kGlassRadius;
    const CRect q(gx - kGlassRadius, gy - kGlassRadius, gx + kGlassRadius, gy + kGlassRadius);
    auto* ellipse = new CRgn;
    ellipse->CreateEllipticRgnIndirect(&q);
    if (m_pGlassRgn) {
        CRgn rest;
        rest.CreateRectRgn(0, 0, 0, 0);
        // Only the part of the old circle that the new one leaves free is repainted, and at once,
        // before the new content is drawn. CombineRgn needs an existing target region, hence the
        // empty one above.
        rest.CombineRgn(m_pGlassRgn, ellipse, RGN_DIFF);
        view->RedrawWindow(nullptr, &rest, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        delete m_pGlassRgn;
    }
    m_pGlassRgn = ellipse;
    m_nGlassZoom = kGlassZoom;
    dc.SelectClipRgn(ellipse);

    CRect client;
    view->GetClientRect(&client);
    const int clientHeight = client.Height() > 0 ? client.Height() : 1;
    const double worldHeight = std::fabs(double(g->DeviceToWorld(0, client.bottom).y) - g->DeviceToWorld(0, 0).y);
    // Half the side of the world square shown. If 1000 pixels show 2000000 units, radius 100 and
    // zoom 2 give 2000 * 100 / 2 = 100000 units.
    const int h = int(std::trunc(worldHeight / clientHeight * kGlassRadius / kGlassZoom + 0.5));
    const CRect w(m_ptGlassWorld.x - h, m_ptGlassWorld.y - h, m_ptGlassWorld.x + h, m_ptGlassWorld.y + h);

    // Maps w onto q for one drawing call and then restores the view's own mapping, which the ruler
    // step below relies on.
    auto fitted = [&](auto&& draw) {
        g->PushState();
        g->SetDC(&dc);
        g->FitWorldRect(q.left, q.top, q.right, q.bottom, w.left, w.top, w.right, w.bottom, 1.0);
        draw();
        g->PopState();
    };
    switch (doc->m_nKind) {
    case 3:
        if (view->m_bShowCad)
            RenderCadInto<CTDwg, C3DRect>(&dc, DYNAMIC_DOWNCAST(CTDwg, doc->m_pDwg), q, w, &CTDwg::DocRectToDwg,
                                          &RenderDwg);
        break;
    case 7:
        if (view->m_bShowCad)
            RenderCadInto<CTDgn, C3DRect>(&dc, DYNAMIC_DOWNCAST(CTDgn, doc->m_pDgn), q, w, &CTDgn::DocRectToDgn,
                                          &RenderDgn);
        break;
    case 4:
    case 5:
        if (view->m_bShowWmf) {
            dc.FillSolidRect(&q, RGB(255, 255, 255));
            if (doc->m_pWmf) fitted([&] { doc->m_pWmf->Draw(g, w.left, w.top, w.right, w.bottom); });
        }
        break;
    case 1:
    case 2:
        dc.FillSolidRect(&q, RGB(255, 255, 255));
        if (view->m_bShowRaster && doc->m_pRaster && doc->m_pRaster->IsLoaded())
            fitted([&] { g->DrawRaster(doc->m_pRaster, w.left, w.top, w.right, w.bottom); });
        break;
    case 6:
        // The page renders without the reader's cache: the glass magnifies.
        if (view->m_bShowPdf)
            if (CTPdf* pdf = view->GetPdfReader()) {
                dc.FillSolidRect(&q, RGB(255, 255, 255));
                pdf->RenderPage(&dc, q, w);
            }
        break;
    default:
        break;
    }
    // The vector drawing comes after the switch, so it lies on top of the background of each
    // document kind.
    if (view->m_bShowVector && doc->m_pVdb) fitted([&] { doc->m_pVdb->Draw(g, w, 1.0); });

    const int l = GlassRulerStep(*g, doc->m_pVdb ? *doc->GetPageScale() : 0.0);
    if (l > 0) DrawRuler(&dc, q, gx, gy, l);
    dc.SelectClipRgn(nullptr);
    // Read by the next UpdateGlass, in client coordinates, as the point from which the glass moves
    // on.
    m_ptGlassCentre = CPoint(gx, gy);
}
