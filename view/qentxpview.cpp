#include "view/qentxpview.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "view/paperframe.h"
#include "view/tools/tool.h"
#include "view/viewhost.h"

BYTE g_bDrawingInProgress = 0;

IMPLEMENT_DYNCREATE(CQentXPView, CView)

BEGIN_MESSAGE_MAP(CQentXPView, CView)
    ON_COMMAND(32779, &CQentXPView::OnZoomOut)
    ON_COMMAND(32780, &CQentXPView::OnZoomAll)
    ON_COMMAND(32825, &CQentXPView::OnPan)
    ON_WM_MOUSEWHEEL()
    ON_WM_ERASEBKGND()
    ON_WM_CONTEXTMENU()
    ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
END_MESSAGE_MAP()

namespace {

// The documents of the application's first template (0 without one).
int CountFirstTemplateDocuments() {
    CWinApp* app = AfxGetApp();
    if (!app) return 0;
    POSITION tpl = app->GetFirstDocTemplatePosition();
    CDocTemplate* first = tpl ? app->GetNextDocTemplate(tpl) : nullptr;
    if (!first) return 0;
    int count = 0;
    for (POSITION pos = first->GetFirstDocPosition(); pos;) {
        first->GetNextDoc(pos);
        ++count;
    }
    return count;
}

int ClampToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

CQentXPView::CQentXPView() {
    m_bFirstPaint = CountFirstTemplateDocuments() <= 1 ? 1 : 0;
    m_pTool = new CTool;
    IViewHost& host = GetViewHost();
    host.GetSetting("Filled", m_bFilled);
    m_pdf.Load(host);
    m_print.Load(host);
}

CQentXPView::~CQentXPView() {
    delete m_pPanCursor;
    if (m_hWnd) KillTimer(kTimerHover);
    delete m_pGraph;
    DeleteZoomHistory();
    delete m_pTool;
    delete m_pSelOutline;
    delete m_pRotControl;
    delete m_pHandOver;
    delete m_pBalloonTip;
    if (m_pPaperFrame) {
        m_pPaperFrame->Release();
        delete m_pPaperFrame;
    }
}

CQentXPDoc* CQentXPView::GetDocument() const { return dynamic_cast<CQentXPDoc*>(m_pDocument); }

BOOL CQentXPView::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style |= WS_CLIPCHILDREN;
    return CView::PreCreateWindow(cs);
}

BOOL CQentXPView::PreTranslateMessage(MSG* pMsg) {
    if (!m_pTool->RelayEvent(pMsg)) SetTool(m_nPrevTool);
    if (pMsg->message == WM_RBUTTONDOWN) {
        if (CFrameWnd* frame = GetParentFrame()) frame->PreTranslateMessage(pMsg);
    }
    return CView::PreTranslateMessage(pMsg);
}

void CQentXPView::SetScrollModel(CWnd* wnd, int bar, const CRect& extent, const CRect& visible,
                                 long long clientWorld) {
    const bool x = bar == SB_HORZ;
    const long long low = x ? extent.left : extent.top, high = x ? extent.right : extent.bottom;
    const long long lo = std::clamp<long long>((2 * low - high) / kScrollUnit, INT_MIN / 2, INT_MAX / 2);
    const long long hi = std::clamp<long long>((2 * high - low) / kScrollUnit, INT_MIN / 2, INT_MAX / 2);
    const long long v = clientWorld / kScrollUnit;
    const bool fits = v <= hi - lo;
    const long long page = fits ? v : hi - lo + 2;
    const long long centre = ((x ? static_cast<long long>(visible.left) + visible.right
                                 : static_cast<long long>(visible.top) + visible.bottom) / 2) / kScrollUnit;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = static_cast<int>(lo);
    si.nMax = static_cast<int>(hi);
    si.nPage = static_cast<UINT>(std::clamp<long long>(page, 0, INT_MAX));
    si.nPos = ClampToInt(centre - (fits ? page / 2 : 0));
    wnd->SetScrollInfo(bar, &si, TRUE);
}

void CQentXPView::SetScrollFromExtent(int bar, int low, int high) {
    const long long lo = (2LL * low - high) / kScrollUnit;
    const long long hi = (2LL * high - low) / kScrollUnit;
    const int pos = low / kScrollUnit;
    SetScrollRange(bar, ClampToInt(lo), ClampToInt(hi), FALSE);
    SetScrollPos(bar, pos, TRUE);
    if (m_pTabStrip && bar == SB_HORZ) {
        m_pTabStrip->SetScrollRange(SB_HORZ, ClampToInt(lo), ClampToInt(hi), FALSE);
        m_pTabStrip->SetScrollPos(SB_HORZ, pos, TRUE);
    }
}

void CQentXPView::OnInitialUpdate() {
    SetTimer(kTimerStart, 1000);
    if (!m_pTabStrip) m_pTabStrip = GetViewHost().GetLayoutTabStrip(this);
    const CRect ext = GetDocumentExtent(TRUE);
    SetScrollFromExtent(SB_HORZ, ext.left, ext.right);
    SetScrollFromExtent(SB_VERT, ext.top, ext.bottom);
    CView::OnInitialUpdate();
    CQentXPDoc* doc = GetDocument();
    const int initial = doc ? doc->m_nInitialTool : kToolZoom;
    SetTool(initial);
    if (initial == kToolPan) m_bPageWheel = 1;
}

void CQentXPView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
    if (bActivate) {
        m_bSuspended = 0;
        if (CQentXPDoc* doc = GetDocument()) doc->UpdateFramePages();
    }
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CQentXPView::OnDraw(CDC* pDC) {
    // 1. The first paint of the only window only asks for a paint.
    if (m_bFirstPaint) {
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
    if (m_bSuspended || !m_hWnd || !::IsWindow(m_hWnd) || !doc || !doc->m_pRaster || !doc->m_pVdb) return;
    CHere here;

    CRect client;
    GetClientRect(&client);
    if (m_bEmptyView) {
        GetViewHost().DrawEmptyBackground(pDC, m_bmBackground, client, TRUE);
        return;
    }
    // 7. The update rectangle (device).
    CRect update;
    pDC->GetClipBox(&update);
    // 8. The graphics context at the first paint.
    if (!m_pGraph) {
        const int ax = pDC->GetDeviceCaps(ASPECTX), ay = pDC->GetDeviceCaps(ASPECTY);
        m_dPixelAspect = ax > 0 && ay > 0 ? static_cast<double>(ay) / ax : 1.0;
        m_rcVisible = GetDocumentExtent(TRUE);
        m_pGraph = new CTGraph(doc->m_pRaster);
        m_pGraph->m_pWnd = this;
        UpdateScrollBars(FALSE);
        doc->m_pVdb->SetPixelSize(m_pGraph, 1.0);
    }
    // 10. Bind the context.
    m_pGraph->SetDC(pDC);
    m_pGraph->m_bFill = m_bFilled;
    pDC->SetBkMode(TRANSPARENT);
    CRect worldUpdate;
    {
        const CPoint a = m_pGraph->DeviceToWorld(update.left, update.top);
        const CPoint b = m_pGraph->DeviceToWorld(update.right, update.bottom);
        worldUpdate.SetRect(a.x, a.y, b.x, b.y);
        worldUpdate.NormalizeRect();
    }
    BOOL background = FALSE;
    // 11. The raster layer.
    if (m_bShowRaster && IsRasterDocument()) {
        const CRect page = GetRasterWorldRect();
        if (!pDC->IsPrinting()) {
            const CPoint a = m_pGraph->WorldToDevice(page.left, page.top);
            const CPoint b = m_pGraph->WorldToDevice(page.right, page.bottom);
            CRect devPage(a, b);
            devPage.NormalizeRect();
            PaintPageSurroundings(pDC, devPage, update);
            background = TRUE;
        }
        CRect area = worldUpdate;
        if (doc->m_pRaster->GetBitsPerPixel() > 1) {
            const CPoint a = m_pGraph->DeviceToWorld(update.left - 2, update.top - 2);
            const CPoint b = m_pGraph->DeviceToWorld(update.right + 2, update.bottom + 2);
            area.SetRect(a.x, a.y, b.x, b.y);
            area.NormalizeRect();
        }
        CRect draw;
        if (doc->m_pRaster->IsLoaded() && draw.IntersectRect(area, page))
            m_pGraph->DrawRaster(doc->m_pRaster, draw.left, draw.top, draw.right, draw.bottom);
    }
    // 16. A hidden vector layer comes back when entities were added since.
    CQZVdb* vdb = doc->m_pVdb;
    const int count = vdb->GetEntityList() ? static_cast<int>(vdb->GetEntityList()->GetCount()) : 0;
    if (!m_bShowVector && count > m_nHiddenVectorCount) {
        m_bShowVector = 1;
        Invalidate(FALSE);
        return;
    }
    // 17. The vector layer.
    if (m_bShowVector) {
        if (!background) pDC->FillSolidRect(&update, RGB(255, 255, 255));
        CRect meet;
        const CRect ext = vdb->GetExtent(0);
        CRect grown = ext;
        grown.InflateRect(0, 0, 1, 1);   // an entity of one point still meets the area
        if (meet.IntersectRect(worldUpdate, grown)) vdb->Draw(m_pGraph, worldUpdate, 1.0);
    }
    if (pDC->IsPrinting()) return;
    // 20. The current tool's feedback.
    m_pTool->OnDraw(pDC, this);
}

CRect CQentXPView::WidenToRasterPixels(const RECT& world, int dpi) {
    if (dpi <= 0) return CRect(world);
    const double p = 254000.0 / dpi;
    auto low = [p](LONG v) { return ClampToInt(static_cast<long long>(std::floor(std::floor(v / p) * p))); };
    auto high = [p](LONG v) { return ClampToInt(static_cast<long long>(std::ceil(std::ceil(v / p) * p))); };
    return CRect(low(world.left), low(world.top), high(world.right), high(world.bottom));
}

void CQentXPView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
    if (auto* hint = dynamic_cast<CWorldRectHint*>(pHint)) {
        if (!m_pGraph) return;
        CRect world(hint->rect);
        world.NormalizeRect();
        CQentXPDoc* doc = GetDocument();
        if (IsRasterDocument()) world = WidenToRasterPixels(world, doc->m_pRaster->GetDpi());
        CRect device(m_pGraph->WorldToDevice(world.left, world.top), m_pGraph->WorldToDevice(world.right, world.bottom));
        device.NormalizeRect();
        device.InflateRect(1, 1);
        if (m_hWnd) RedrawWindow(&device, nullptr, RDW_ERASE | RDW_INVALIDATE);
        return;
    }
    if (!pHint && lHint >= 1 && lHint <= 8) {
        // The idle animation passes its "animated" flag as the sender.
        int* animated = reinterpret_cast<int*>(pSender);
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

void CQentXPView::ResetView() {
    if (m_hWnd) KillTimer(kTimerHover);
    delete m_pBalloonTip;
    m_pBalloonTip = nullptr;
    m_pHoverEntity = nullptr;
    m_bMagnifier = 0;
    m_rcVisible.SetRectEmpty();
    delete m_pGraph;
    m_pGraph = nullptr;
    DeleteZoomHistory();
    delete m_pTool;
    m_pTool = new CTool;
    delete m_pSelOutline;
    m_pSelOutline = nullptr;
    delete m_pRotControl;
    m_pRotControl = nullptr;
    delete m_pHandOver;
    m_pHandOver = nullptr;
    m_nRotValue = -1;
    m_rcZoomLock.SetRectEmpty();
    m_bPageWheel = 0;
    m_bSuspended = 1;
    if (m_hWnd) Invalidate(TRUE);
    m_print.Load(GetViewHost());
}

BOOL CQentXPView::RememberPageRect(int page) {
    if (m_rcVisible.IsRectEmpty()) return FALSE;
    m_mapPageRects[page] = m_rcVisible;
    return TRUE;
}

BOOL CQentXPView::RestorePageRect(int page) {
    auto it = m_mapPageRects.find(page);
    if (it == m_mapPageRects.end()) return FALSE;
    m_rcVisible = it->second;
    m_mapPageRects.erase(it);
    return TRUE;
}

CTool* CQentXPView::NewTool(int n) { return CTool::CreateTool(n); }

void CQentXPView::SetTool(int n) {
    CTool* outgoing = m_pTool;
    m_nPrevTool = outgoing->GetToolId();
    outgoing->End(this, &n);
    if (n == m_nPrevTool) {
        // The active tool chosen again switches it off.
        m_pTool = NewTool(kToolPlain);
        m_pTool->Begin(this);
        m_nPrevTool = kToolPlain;
        delete outgoing;
        return;
    }
    m_pTool = NewTool(n);
    delete outgoing;
    if (!m_pTool->Begin(this)) {
        CTool* refused = m_pTool;
        int next = kToolPlain;
        refused->End(this, &next);
        m_pTool = NewTool(kToolPlain);
        m_pTool->Begin(this);
        delete refused;
    }
    if (m_hWnd) SetFocus();
}

void CQentXPView::StoreHandOver(CTool* tool) {
    if (tool == m_pHandOver) return;
    delete m_pHandOver;
    m_pHandOver = tool;
}

CTool* CQentXPView::TakeHandOver(const CRuntimeClass* toolClass) {
    if (!m_pHandOver || m_pHandOver->GetRuntimeClass() != toolClass) return nullptr;
    CTool* tool = m_pHandOver;
    m_pHandOver = nullptr;
    return tool;
}

BOOL CQentXPView::IsRasterDocument() const {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pRaster) return FALSE;
    return doc->m_nKind == 2 || (doc->m_nKind == 1 && doc->m_pRaster->IsLoaded() && doc->m_mapLayouts.empty());
}

CRect CQentXPView::GetRasterWorldRect() const {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pRaster || doc->m_pRaster->GetDpi() <= 0) return CRect();
    const CSize size = doc->m_pRaster->GetSize();
    const double dpi = doc->m_pRaster->GetDpi();
    const CPoint at = doc->m_pRaster->GetPosition();
    return CRect(at.x, at.y, ClampToInt(at.x + static_cast<long long>(size.cx * 254000.0 / dpi + 0.5)),
                 ClampToInt(at.y + static_cast<long long>(size.cy * 254000.0 / dpi + 0.5)));
}

void CQentXPView::UpdateScrollBars(BOOL bWiden) {
    if (bWiden) m_rcVisible.InflateRect(m_rcVisible.Width() / 20, m_rcVisible.Height() / 20);
    CRect client;
    if (m_hWnd) GetClientRect(&client);
    if (m_pGraph && !m_rcVisible.IsRectEmpty() && !client.IsRectEmpty()) {
        m_pGraph->FitWorldRect(client.left, client.top, client.right, client.bottom, m_rcVisible.left, m_rcVisible.top,
                               m_rcVisible.right, m_rcVisible.bottom, m_dPixelAspect);
        if (bWiden) {
            const CPoint a = m_pGraph->DeviceToWorld(0, 0);
            const CPoint b = m_pGraph->DeviceToWorld(client.Width(), client.Height());
            m_rcVisible.SetRect(a.x, a.y, b.x, b.y);
        }
    }
    const CRect ext = GetDocumentExtent(TRUE);
    if (!m_pGraph || !m_hWnd) return;
    if (!m_pTabStrip) m_pTabStrip = GetViewHost().GetLayoutTabStrip(this);
    const CPoint a = m_pGraph->DeviceToWorld(0, 0);
    const CPoint b = m_pGraph->DeviceToWorld(client.Width(), client.Height());
    const long long worldW = std::llabs(static_cast<long long>(b.x) - a.x);
    const long long worldH = std::llabs(static_cast<long long>(b.y) - a.y);
    if (m_pTabStrip) SetScrollModel(m_pTabStrip, SB_HORZ, ext, m_rcVisible, worldW);
    SetScrollModel(this, SB_HORZ, ext, m_rcVisible, worldW);
    SetScrollModel(this, SB_VERT, ext, m_rcVisible, worldH);
}

CRect CQentXPView::GetDocumentExtent(BOOL) {
    CRect ext;
    CQentXPDoc* doc = GetDocument();
    if (doc) {
        if (m_bShowRaster && IsRasterDocument()) ext = GetRasterWorldRect();
        CQZVdb* vdb = doc->m_pVdb;
        if (m_bShowVector && vdb && vdb->GetEntityList() && !vdb->GetEntityList()->IsEmpty()) {
            vdb->m_bExtentDirty = 1;
            const CRect v = vdb->GetExtent(0);
            if (ext.IsRectEmpty()) ext = v;
            else if (!v.IsRectEmpty()) ext.UnionRect(ext, v);
        }
        if (ext.IsRectEmpty() && vdb) ext = vdb->GetExtent(0);
    }
    if (ext.IsRectEmpty()) ext = m_rcVisible;
    m_rcDocExtent = ext;
    return ext;
}

BOOL CQentXPView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    if (m_pTool->OnMouseWheel(this, zDelta, pt.x, pt.y, nFlags)) return TRUE;
    if (std::abs(static_cast<int>(zDelta)) <= 20 || !m_pGraph) return TRUE;
    if (m_bPageWheel) return TRUE;   // turning pages comes with the page scrolling
    CPoint client = pt;
    if (m_hWnd) ScreenToClient(&client);
    const CPoint w0 = m_pGraph->DeviceToWorld(client.x, client.y);
    const double f = zDelta > 0 ? -0.1 : 0.1;
    const long long dx = static_cast<long long>(m_rcVisible.Width() * f);
    const long long dy = static_cast<long long>(m_rcVisible.Height() * f);
    const long long width = static_cast<long long>(m_rcVisible.Width()) + 2 * dx;
    const long long height = static_cast<long long>(m_rcVisible.Height()) + 2 * dy;
    const CRect ext = m_rcDocExtent.IsRectEmpty() ? GetDocumentExtent(TRUE) : m_rcDocExtent;
    const long long largest =
        std::min<long long>(kMaxVisibleSize, kMaxZoomOut * std::max<long long>({ext.Width(), ext.Height(), 1}));
    if (zDelta < 0 && (width > largest || height > largest)) return TRUE;   // zoomed out as far as it goes
    m_pTool->HideFeedback(this);
    m_rcVisible.InflateRect(static_cast<int>(dx), static_cast<int>(dy));
    UpdateScrollBars(FALSE);
    const CPoint w1 = m_pGraph->DeviceToWorld(client.x, client.y);
    m_rcVisible.OffsetRect(w0.x - w1.x, w0.y - w1.y);
    UpdateScrollBars(FALSE);
    RedrawNow();
    m_pTool->ShowFeedback(this);
    return TRUE;
}

void CQentXPView::RedrawNow() {
    if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CQentXPView::ZoomAll(BOOL bRedraw) {
    CWaitCursor wait;
    m_pTool->HideFeedback(this);
    if (m_pTool->GetToolId() == kToolEditPaste) SetTool(kToolPlain);
    DeleteZoomHistory();
    CQentXPDoc* doc = GetDocument();
    CQZVdb* vdb = doc ? doc->m_pVdb : nullptr;
    if (vdb) vdb->m_bExtentDirty = 1;
    const CRect ext = GetDocumentExtent(TRUE);
    if (!ext.IsRectEmpty()) m_rcVisible = ext;
    UpdateScrollBars(FALSE);
    if (bRedraw) RedrawNow();
    m_pTool->ShowFeedback(this);
}

void CQentXPView::DeleteZoomHistory() {
    while (m_pZoomHistory) {
        CZoomNode* next = m_pZoomHistory->next;
        delete m_pZoomHistory;
        m_pZoomHistory = next;
    }
}
