// The view's drawing: the paint pipeline into any DC, the repaint of changed
// areas and the idle animation, the print loop's DC preparation, the raster
// selection's marching outline and the document's thumbnail.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "cadexchange/ctdgn.h"
#include "cadexchange/tdwg.h"
#include "document/pdf/tpdf.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "vector/entityset.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/wmf.h"
#include "view/paperframe.h"
#include "view/qentxpview.h"
#include "view/rastercache.h"
#include "view/tools/orbittool.h"
#include "view/tools/rasadjust.h"
#include "view/tools/tool.h"
#include "view/viewhost.h"

CRect g_rcZoomLock;

namespace {

int ClampInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

CRect DeviceRect(CTGraph* g, const RECT& world) {
    CRect r(g->WorldToDevice(world.left, world.top), g->WorldToDevice(world.right, world.bottom));
    r.NormalizeRect();
    return r;
}

CRect WorldRect(CTGraph* g, const RECT& device) {
    CRect r(g->DeviceToWorld(device.left, device.top), g->DeviceToWorld(device.right, device.bottom));
    r.NormalizeRect();
    return r;
}

// The 8 x 8 pattern of the marching outline: diagonal stripes of four black
// and four white pixels, so that a shift of the brush origin by one pixel
// moves the dashes along every side.
CBitmap* MakeOutlineBitmap() {
    auto* bmp = new CBitmap;
    WORD rows[8];
    for (int y = 0; y < 8; ++y) {
        WORD bits = 0;
        for (int x = 0; x < 8; ++x)
            if (((x + y) & 7) < 4) bits = WORD(bits | (0x80 >> x));
        rows[y] = bits;
    }
    BYTE packed[16] = {};
    for (int y = 0; y < 8; ++y) packed[2 * y] = BYTE(~rows[y]);   // set bits are white
    bmp->CreateBitmap(8, 8, 1, 1, packed);
    return bmp;
}

}  // namespace

CBitmap* OutlinePattern() {
    static std::unique_ptr<CBitmap> pattern(MakeOutlineBitmap());
    return pattern.get();
}

BOOL RegionBorder(const CRgn& source, CRgn& border) {
    CRgn inner, moved;
    if (!inner.CreateRectRgn(0, 0, 0, 0) || !moved.CreateRectRgn(0, 0, 0, 0) || !border.CreateRectRgn(0, 0, 0, 0))
        return FALSE;
    inner.CopyRgn(&source);
    const POINT steps[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const POINT& s : steps) {
        moved.CopyRgn(&source);
        moved.OffsetRgn(s.x, s.y);
        inner.CombineRgn(&inner, &moved, RGN_AND);
    }
    return border.CombineRgn(&source, &inner, RGN_DIFF) != ERROR;
}

void CQentXPView::OnDraw(CDC* pDC) {
    // 1. The first paint of the only window only asks for a paint (a drawing
    // off screen or on paper draws at once).
    if (m_bFirstPaint && !pDC->IsPrinting()) {
        m_bFirstPaint = 0;
        if (m_hWnd) InvalidateRect(nullptr, FALSE);
        return;
    }
    // 2. Nothing to draw, or another view is drawing: a refused screen paint
    // asks again for its area, so that it is not left validated unpainted.
    if (g_bDrawingInProgress) {
        CRect clip;
        if (m_hWnd && !pDC->IsPrinting() && pDC->GetClipBox(&clip) != NULLREGION) InvalidateRect(&clip, FALSE);
        return;
    }
    CQentXPDoc* doc = GetDocument();
    if (m_bSuspended || !m_hWnd || !::IsWindow(m_hWnd) || !doc || !doc->m_pRaster || !doc->m_pVdb ||
        !doc->m_pVdb->GetEntityList())
        return;
    CHere here;
    const BOOL printing = pDC->IsPrinting();
    const BOOL metafile = m_pGraph && m_pGraph->m_bMetafile;

    CRect client;
    GetClientRect(&client);
    // 5. Empty-view mode.
    if (m_bEmptyView) {
        GetViewHost().DrawEmptyBackground(pDC, m_bmBackground, client, TRUE);
        return;
    }
    // 6. The 3D orbit tool draws the model itself, on the whole page or
    // client area; a failed drawing ends the tool.
    if (auto* orbit = dynamic_cast<C3DOrbitTool*>(m_pTool); orbit && orbit->IsStarted()) {
        CTDwg* dwg = dynamic_cast<CTDwg*>(doc->m_pDwg);
        if (dwg && dwg->GetLayoutIndex(CString()) == 0) {
            const CRect area = printing ? CRect(0, 0, pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES)) : client;
            if (!orbit->DrawView(pDC, area)) SetTool(kToolPlain);
            return;
        }
    }
    // 8. The graphics context at the first paint.
    if (!m_pGraph) {
        CDC* attrib = pDC;
        const int ax = attrib->GetDeviceCaps(ASPECTX), ay = attrib->GetDeviceCaps(ASPECTY);
        m_dPixelAspect = ax > 0 && ay > 0 ? static_cast<double>(ay) / ax : 1.0;
        CRect strokes;
        const CRect ext = GetDocumentExtent(TRUE, &strokes);
        m_pGraph = new CTGraph(doc->m_pRaster);
        m_pGraph->m_pWnd = this;
        ShowWholeExtent(ext, strokes);
        doc->m_pVdb->SetPixelSize(m_pGraph, 1.0);
    }
    // 7. The update rectangle (device) and, when printing, the clip.
    CRect update;
    pDC->GetClipBox(&update);
    if (printing) SetPrintClip(pDC, update);
    // 9. The zoom lock.
    if (!g_rcZoomLock.IsRectEmpty()) {
        if (!update.IsRectEmpty() && g_rcZoomLock != m_rcZoomLock) {
            m_pZoomHistory = new CZoomNode{m_rcVisible, m_pZoomHistory};
            m_rcZoomLock = g_rcZoomLock;
            const double w = m_rcDocExtent.Width(), h = m_rcDocExtent.Height();
            m_rcVisible.SetRect(ClampInt(static_cast<long long>(w / 10000 * m_rcZoomLock.left + 0.5)),
                                ClampInt(static_cast<long long>(h / 10000 * m_rcZoomLock.top + 0.5)),
                                ClampInt(static_cast<long long>(w / 10000 * m_rcZoomLock.right + 0.5)),
                                ClampInt(static_cast<long long>(h / 10000 * m_rcZoomLock.bottom + 0.5)));
            UpdateScrollBars(TRUE);
        }
    } else {
        m_rcZoomLock.SetRectEmpty();
    }
    // 10. Bind the context.
    m_pGraph->SetDC(pDC);
    m_pGraph->m_bFill = m_bFilled;
    pDC->SetBkMode(TRANSPARENT);
    const CRect worldUpdate = WorldRect(m_pGraph, update);
    const BOOL selectionOnly = doc->m_pShownOnly != nullptr;
    // A printed sheet or a page raster starts white: the vector layer must
    // not paint white over the layers printed before it.
    BOOL background = printing && !metafile;
    // 11. The raster layer.
    if (m_bShowRaster && IsRasterDocument() && !selectionOnly) {
        CRaster* raster = doc->m_pRaster;
        const CRect page = GetRasterWorldRect();
        if (printing) {
            int fast = 1;
            if (GetViewHost().GetSetting("Print_Fast", fast)) raster->m_bFastPrint = BYTE(fast != 0);
            if (m_print.m_bPenBW) raster->m_bGreyPrint = 1;
        } else {
            PaintPageSurroundings(pDC, DeviceRect(m_pGraph, page), update);
            background = TRUE;
            if (m_print.m_bPenBW) raster->m_bGreyPrint = 1;
        }
        CRect area = worldUpdate;
        if (raster->GetBitsPerPixel() > 1) {
            CRect grown = update;
            grown.InflateRect(2, 2);
            area = WorldRect(m_pGraph, grown);
        }
        CRect draw;
        if (raster->IsLoaded() && draw.IntersectRect(area, page)) DrawRasterLayer(raster, draw);
        raster->m_bGreyPrint = 0;
    }
    // 12. The metafile layer.
    if (m_bShowWmf && doc->m_pWmf && doc->m_pWmf->HasMetafile() && !selectionOnly) {
        const CRect page = GetMetafileWorldRect();
        const CRect devPage = DeviceRect(m_pGraph, page);
        if (!printing) {
            CRect inside;
            inside.IntersectRect(update, devPage);
            if (inside == update) {
                pDC->FillSolidRect(&update, RGB(255, 255, 255));
            } else {
                PaintPageSurroundings(pDC, devPage, update);
                pDC->FillSolidRect(&devPage, RGB(255, 255, 255));
            }
            background = TRUE;
        }
        CRect meet;
        if (meet.IntersectRect(worldUpdate, page))
            doc->m_pWmf->Draw(m_pGraph, page.left, page.top, page.right, page.bottom);
    }
    // 13-14. The DWG and DGN layers.
    if (m_bShowCad && !selectionOnly) {
        if (auto* dwg = dynamic_cast<CTDwg*>(doc->m_pDwg); dwg && dwg->database()) {
            const int layout = dwg->GetLayoutIndex(CString());
            if (DrawCadLayer(*dwg, pDC, update, worldUpdate, dwg->GetLayoutRect(layout), layout,
                             dwg->GetPenTable().GetMaxWidth(), doc->m_nKind == 3))
                background = TRUE;
        } else if (auto* dgn = dynamic_cast<CTDgn*>(doc->m_pDgn); dgn && dgn->IsLoaded()) {
            const int model = dgn->GetModelIndex(CString());
            if (DrawCadLayer(*dgn, pDC, update, worldUpdate, dgn->GetModelRect(model), model, 0, doc->m_nKind == 7))
                background = TRUE;
        }
    }
    // 15. The PDF layer.
    if (m_bShowPdf && !selectionOnly)
        if (CTPdf* pdf = GetPdfReader()) {
            const CSize extent = pdf->GetPageExtent();
            const CRect page(0, 0, extent.cx, extent.cy);
            const CRect devPage = DeviceRect(m_pGraph, page);
            if (!printing) {
                PaintPageSurroundings(pDC, devPage, update);
                background = TRUE;
            }
            // The part of the page the update rectangle shows, in device
            // pixels and in the world. A sharp render the reader made for
            // these very rectangles is shown when they come again, so they
            // follow from the device rectangle alone.
            CRect device;
            if (device.IntersectRect(update, devPage)) {
                CRect world = WorldRect(m_pGraph, device);
                world.IntersectRect(world, page);
                if (!world.IsRectEmpty()) pdf->Draw(pDC, device, world);
            }
        }

    // 16. A hidden vector layer comes back when entities were added since.
    CQZVdb* vdb = doc->m_pVdb;
    const int count = static_cast<int>(vdb->GetEntityList()->GetCount());
    if (!m_bShowVector && count > m_nHiddenVectorCount) {
        m_bShowVector = 1;
        g_bDrawingInProgress = 0;
        Invalidate(FALSE);
        return;
    }
    // 17. The vector layer.
    if (m_bShowVector) {
        if (!background) pDC->FillSolidRect(&update, RGB(255, 255, 255));
        CRect meet;
        CRect ext = vdb->GetExtent(0);
        ext.InflateRect(0, 0, 1, 1);   // an entity of one point still meets the area
        if (meet.IntersectRect(worldUpdate, ext)) {
            const BOOL blackPens = printing && !metafile && m_print.m_bPenBW && !doc->m_bExporting;
            if (blackPens) vdb->LoadPenTable(-1.0);
            if (selectionOnly) {
                vdb->SetPixelSize(m_pGraph, 1.0);
                doc->m_pShownOnly->Draw(m_pGraph);
            } else {
                vdb->Draw(m_pGraph, worldUpdate, 1.0);
            }
            if (blackPens) vdb->FreePenTable();
        }
    }
    if (printing) {
        // 18. The paper overlays (the paper head comes with printing).
        if (!metafile) {
            pDC->SelectClipRgn(nullptr);
            OnDrawPaperHead(pDC);
            if (m_pPaperFrame && m_pPaperFrame->GetEntity()) m_pPaperFrame->Draw(m_pGraph);
        }
        // 19. The watermark comes with the output subsystem.
        if (m_print.m_bWaterMark) OnDrawWatermark(pDC, worldUpdate);
        return;
    }
    // 20. The screen overlays: the raster selection, the tool's feedback.
    if (doc->m_pRasterSel) {
        auto* outline = new CRgn;
        if (RegionToDevice(doc->m_pRasterSel, outline)) {
            delete m_pSelOutline;
            m_pSelOutline = outline;
            DrawSelectionOutline(pDC, 0);
        } else {
            delete outline;
        }
    }
    // The rotation control lies under the tool's own drawing.
    if (CRotFri* rotation = RotationControlOf(this); rotation && !pDC->IsPrinting()) rotation->Draw(pDC);
    m_pTool->OnDraw(pDC, this);
    // 21. The thumbnail.
    if (!metafile && !update.IsRectEmpty()) MakeThumbnail(pDC, client);
}

void CQentXPView::DrawRasterLayer(CRaster* raster, const CRect& world) {
    // The page pixels and device rectangle the raster's own world drawing
    // would take: whole bytes of a 1-bit page and a row more on each side.
    CDC* dc = m_pGraph->GetDC();
    const CSize size = raster->GetSize();
    const CPoint a = m_pGraph->WorldToPixel(world.left, world.top, TRUE);
    const CPoint b = m_pGraph->WorldToPixel(world.right, world.bottom, TRUE);
    CRect px(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    if (raster->GetBitsPerPixel() == 1 && m_bRasterCache && !dc->IsPrinting()) {
        px.left &= ~7;
        px.right = std::min<LONG>((px.right & ~7) + 8, size.cx);
        if (px.top != 0) --px.top;
        if (px.bottom != size.cy) ++px.bottom;
        const CRect dev(m_pGraph->PixelToDevice(px.left, px.top), m_pGraph->PixelToDevice(px.right, px.bottom));
        // The part of one picture of the whole page, as the raster's own
        // drawing paints it: a repaint shows each pixel where a whole paint does.
        const CRect whole(m_pGraph->PixelToDevice(0, 0), m_pGraph->PixelToDevice(size.cx, size.cy));
        if (!m_pRasterCache) m_pRasterCache = new CRasterCache;
        if (m_pRasterCache->Paint(raster, dc, whole, CRect(CPoint(0, 0), size), &dev)) return;
    }
    m_pGraph->DrawRaster(raster, world.left, world.top, world.right, world.bottom);
}

void CQentXPView::SetPrintClip(CDC* dc, CRect& update) {
    CQentXPDoc* doc = GetDocument();
    if (!m_rcPrintArea.IsRectEmpty()) {
        // The area is closed: a stroke on its right or bottom edge lies on
        // the pixel that its device rectangle would leave out.
        CRect area = DeviceRect(m_pGraph, m_rcPrintArea);
        area.InflateRect(0, 0, 1, 1);
        update.IntersectRect(update, area);
    }
    CRgn clip;
    if (m_pGraph->m_bMetafile) {
        if (doc->m_pRasterSel) {
            CRgn sel;
            if (RegionToDevice(doc->m_pRasterSel, &sel)) dc->SelectClipRgn(&sel);
        }
        if (m_szPrintOverride.cx > 0 && m_szPrintOverride.cy > 0)
            update.SetRect(0, 0, m_szPrintOverride.cx, m_szPrintOverride.cy);
        return;
    }
    switch (m_print.m_nWhat) {
    case 1: {
        CRect visible = DeviceRect(m_pGraph, m_rcVisible);
        visible.IntersectRect(visible, update);
        clip.CreateRectRgnIndirect(&visible);
        break;
    }
    case 2: {
        CRgn box;
        box.CreateRectRgnIndirect(&update);
        if (m_pPaperFrame && m_pPaperFrame->GetRegion(m_pGraph, clip)) {
            clip.CombineRgn(&clip, &box, RGN_AND);
        } else if (doc->m_pRasterSel && RegionToDevice(doc->m_pRasterSel, &clip)) {
            clip.CombineRgn(&clip, &box, RGN_AND);
        } else {
            clip.CopyRgn(&box);
        }
        break;
    }
    default: clip.CreateRectRgnIndirect(&update); break;
    }
    dc->SelectClipRgn(&clip);
}

void CQentXPView::MakeThumbnail(CDC* dc, const CRect& client) {
    CQentXPDoc* doc = GetDocument();
    const CSize size = doc->GetDrawingSize();
    CRect shown = DeviceRect(m_pGraph, CRect(0, 0, size.cx, size.cy));
    shown.IntersectRect(shown, client);
    if (shown.IsRectEmpty()) return;
    const CExtentsFit fit(0, 0, kThumbnailSize, kThumbnailSize, shown.left, shown.top, shown.right, shown.bottom, TRUE);
    const CRect& to = fit.m_rcDevice;
    if (to.IsRectEmpty()) return;
    doc->m_bmThumbnail.DeleteObject();
    if (!doc->m_bmThumbnail.CreateCompatibleBitmap(dc, to.Width(), to.Height())) return;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&doc->m_bmThumbnail);
    // One client pixel per thumbnail pixel: the copy runs after every paint,
    // and the drawing layer's other modes visit every client pixel.
    mem.SetStretchBltMode(COLORONCOLOR);
    mem.StretchBlt(0, 0, to.Width(), to.Height(), dc, shown.left, shown.top, shown.Width(), shown.Height(), SRCCOPY);
    mem.SelectObject(old);
    doc->m_bThumbnailValid = true;
}

CRect CQentXPView::WidenToRasterPixels(const RECT& world, int dpi) {
    if (dpi <= 0) return CRect(world);
    const double p = 254000.0 / dpi;
    auto low = [p](LONG v) { return ClampInt(static_cast<long long>(std::floor(std::floor(v / p) * p))); };
    auto high = [p](LONG v) { return ClampInt(static_cast<long long>(std::ceil(std::ceil(v / p) * p))); };
    return CRect(low(world.left), low(world.top), high(world.right), high(world.bottom));
}

void CQentXPView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
    if (auto* hint = dynamic_cast<CWorldRectHint*>(pHint)) {
        if (!m_pGraph) {
            if (m_pRasterCache) m_pRasterCache->Reset();
            return;
        }
        CRect world(hint->rect);
        world.NormalizeRect();
        CQentXPDoc* doc = GetDocument();
        if (IsRasterDocument()) world = WidenToRasterPixels(world, doc->m_pRaster->GetDpi());
        // The reduced copies of the raster count that area again.
        if (m_pRasterCache) {
            const CPoint a = m_pGraph->WorldToPixel(world.left, world.top, FALSE);
            const CPoint b = m_pGraph->WorldToPixel(world.right, world.bottom, FALSE);
            CRect pixels(a, b);
            pixels.NormalizeRect();
            pixels.InflateRect(1, 1);
            m_pRasterCache->DropChanged(pixels);
        }
        CRect device = DeviceRect(m_pGraph, world);
        device.InflateRect(1, 1);
        if (m_hWnd) RedrawWindow(&device, nullptr, RDW_ERASE | RDW_INVALIDATE);
        return;
    }
    if (!pHint && lHint >= 1 && lHint <= 8) {
        // The idle animation passes its "animated" flag as the sender.
        int* animated = reinterpret_cast<int*>(pSender);
        CQentXPDoc* doc = GetDocument();
        if (doc && doc->m_pRasterSel && m_pSelOutline && m_hWnd) {
            // Clipped to the outline's band, the step changes only the band
            // on the screen.
            CRgn band;
            CClientDC dc(this);
            if (RegionBorder(*m_pSelOutline, band)) dc.SelectClipRgn(&band);
            DrawSelectionOutline(&dc, static_cast<int>(lHint) - 1);
            if (animated) *animated = 1;
        }
        CPoint cursor;
        ::GetCursorPos(&cursor);
        if (m_hWnd) ScreenToClient(&cursor);
        UINT keys = 0;
        if (::GetKeyState(VK_SHIFT) < 0) keys |= 4;
        if (::GetKeyState(VK_CONTROL) < 0) keys |= 8;
        if (m_pTool->OnUpdate(this, cursor.x, cursor.y, keys, static_cast<int>(lHint) - 1) && animated) *animated = 1;
        return;
    }
    CView::OnUpdate(pSender, lHint, pHint);
}

void CQentXPView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
    // A preview started after the print job began stops at once.
    if (pInfo && pInfo->m_bPreview && m_bPrintingStarted) {
        pInfo->m_bContinuePrinting = FALSE;
        return;
    }
    CView::OnPrepareDC(pDC, pInfo);
}

BOOL CQentXPView::RegionToDevice(CRgn* source, CRgn* target, CDC* previewDC) {
    if (!source || !target || !m_pGraph || !source->GetSafeHandle()) return FALSE;
    const int bytes = source->GetRegionData(nullptr, 0);
    if (bytes <= 0) return FALSE;
    std::vector<BYTE> data(static_cast<size_t>(bytes));
    auto* rd = reinterpret_cast<RGNDATA*>(data.data());
    if (source->GetRegionData(rd, bytes) <= 0) return FALSE;
    // A preview DC shows the printer's pixels at the screen's resolution.
    double sx = 1, sy = 1;
    if (previewDC && previewDC->m_hAttribDC) {
        const int px = ::GetDeviceCaps(previewDC->m_hAttribDC, LOGPIXELSX);
        const int py = ::GetDeviceCaps(previewDC->m_hAttribDC, LOGPIXELSY);
        if (px > 0 && py > 0) {
            sx = double(previewDC->GetDeviceCaps(LOGPIXELSX)) / px;
            sy = double(previewDC->GetDeviceCaps(LOGPIXELSY)) / py;
        }
    }
    auto convert = [&](LONG& x, LONG& y) {
        CPoint p = m_pGraph->PixelToDevice(x, y);
        x = static_cast<LONG>(std::lround(p.x * sx));
        y = static_cast<LONG>(std::lround(p.y * sy));
    };
    auto* rects = reinterpret_cast<RECT*>(rd->Buffer);
    for (DWORD i = 0; i < rd->rdh.nCount; ++i) {
        convert(rects[i].left, rects[i].top);
        convert(rects[i].right, rects[i].bottom);
    }
    convert(rd->rdh.rcBound.left, rd->rdh.rcBound.top);
    convert(rd->rdh.rcBound.right, rd->rdh.rcBound.bottom);
    if (target->GetSafeHandle()) target->DeleteObject();
    return target->CreateFromData(nullptr, bytes, rd);
}

void CQentXPView::DrawSelectionOutline(CDC* dc, int offset) {
    if (!dc || !m_pSelOutline || !m_pSelOutline->GetSafeHandle()) return;
    CBrush brush;
    if (!brush.CreatePatternBrush(OutlinePattern())) return;
    CRgn border;
    if (!RegionBorder(*m_pSelOutline, border)) return;
    const CPoint old = dc->SetBrushOrg(offset, 0);
    dc->FillRgn(&border, &brush);
    dc->SetBrushOrg(old.x, old.y);
}

namespace {
HENHMETAFILE CadEmf(CTDwg& host, int w, int h, const CRect& world, int dpi) { return host.CreateEmf(w, h, world, dpi, 0.0); }
HENHMETAFILE CadEmf(CTDgn& host, int w, int h, const CRect& world, int dpi) { return host.CreateEmf(w, h, world, dpi); }
}  // namespace

template <class Host>
BOOL CQentXPView::DrawCadLayer(Host& host, CDC* dc, const CRect& update, const CRect& world, const CRect& page,
                               int index, int maxPenWidth, BOOL printSwitches) {
    const BOOL printing = dc->IsPrinting();
    const BOOL metafile = m_pGraph->m_bMetafile;
    BOOL painted = FALSE;
    if (!printing && !metafile) {
        CRect client;
        GetClientRect(&client);
        const CRect device = DeviceRect(m_pGraph, page);
        CRect meet;
        if (meet.IntersectRect(device, client)) {
            // The pens' widest line may stand out of the page by half its width.
            const int unitsPerPixel = std::max(1, GetDocument()->m_pVdb->m_nUnitsPerPixel);
            const int margin = std::max(4, static_cast<int>(maxPenWidth * 100.0 / unitsPerPixel + 0.5));
            CRect grown = device;
            grown.InflateRect(margin, margin);
            if (index < 1) {
                int dark = 0;
                GetViewHost().GetSetting("DarkDWG", dark);
                CRgn outside, hole;
                outside.CreateRectRgnIndirect(&update);
                hole.CreateRectRgnIndirect(&device);
                if (outside.CombineRgn(&outside, &hole, RGN_DIFF) != NULLREGION) {
                    CBrush brush(dark ? RGB(0, 0, 0) : RGB(255, 255, 255));
                    dc->FillRgn(&outside, &brush);
                }
            } else {
                PaintPageSurroundings(dc, grown, update);
            }
            painted = TRUE;
            CRect clip;
            clip.IntersectRect(grown, client);
            dc->IntersectClipRect(&clip);
        }
    }
    if (printing && !metafile) {
        if (printSwitches) {
            host.SetWhiteBackground(TRUE, FALSE);
            host.SetBlackAndWhite(m_print.m_bPenBW != 0, FALSE);
        }
        host.ShowLineWeights(m_print.m_bUsePenwidth != 0, FALSE);
    }
    if (printing && metafile) {
        // The clipboard picture: the device area rendered at 300 dpi into a
        // metafile played into the picture.
        if (HENHMETAFILE emf = CadEmf(host, update.Width(), update.Height(), world, 300)) {
            dc->PlayMetaFile(emf, &update);
            DeleteEnhMetaFile(emf);
        }
    } else {
        host.Draw(dc, update.left, update.top, update.right, update.bottom, world.left, world.top, world.right,
                  world.bottom, FALSE);
    }
    if (printing && !metafile) {
        int dark = 0, bw = 0, thick = 0;
        GetViewHost().GetSetting("DarkDWG", dark);
        GetViewHost().GetSetting("BwDWG", bw);
        GetViewHost().GetSetting("ThickLinesDWG", thick);
        host.SetWhiteBackground(!dark, FALSE);
        host.SetBlackAndWhite(bw != 0, FALSE);
        host.ShowLineWeights(thick != 0, FALSE);
    }
    return painted;
}

void CQentXPView::PaintPageSurroundings(CDC* dc, const CRect& page, const CRect& update) {
    CRect client;
    GetClientRect(&client);
    CRect inside;
    inside.IntersectRect(update, page);
    if (inside != update) {
        CRgn clip, hole;
        clip.CreateRectRgnIndirect(&client);
        hole.CreateRectRgnIndirect(&page);
        clip.CombineRgn(&clip, &hole, RGN_DIFF);
        dc->SelectClipRgn(&clip);
        GetViewHost().DrawEmptyBackground(dc, m_bmBackground, client, FALSE);
        dc->SelectClipRgn(nullptr);
    }
    // The sides are clamped to just outside the client area, so that the
    // frame of a page larger than the window never crosses the window.
    CRect frame(std::clamp<LONG>(page.left, -3, client.right + 3), std::clamp<LONG>(page.top, -3, client.bottom + 3),
                std::clamp<LONG>(page.right, -3, client.right + 3), std::clamp<LONG>(page.bottom, -3, client.bottom + 3));
    if (frame.Width() < 11 || frame.Height() < 11) return;
    frame.InflateRect(2, 2);
    CBrush brush(kPageFrameColor);
    dc->FrameRect(&frame, &brush);
}

CRect CQentXPView::GetMetafileWorldRect() const {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pWmf || !doc->m_pWmf->HasMetafile()) return CRect();
    const CSize dev = doc->m_pWmf->GetDeviceSize(TRUE);
    const double upp = doc->m_pWmf->GetUnitsPerPixel();
    return CRect(0, 0, ClampInt(std::llround(dev.cx * upp)), ClampInt(std::llround(dev.cy * upp)));
}
