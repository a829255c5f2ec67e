#include "view/qentxpview.h"

#include <algorithm>
#include <climits>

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

void CQentXPView::OnDraw(CDC*) {
    if (m_bSuspended || g_bDrawingInProgress) return;
    CHere here;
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

CRect CQentXPView::GetDocumentExtent(BOOL) {
    CRect ext;
    CQentXPDoc* doc = GetDocument();
    if (doc) {
        const bool rasterDoc = doc->m_nKind == 2 ||
                               (doc->m_nKind == 1 && doc->m_pRaster && doc->m_pRaster->IsLoaded() &&
                                doc->m_mapLayouts.empty());
        if (m_bShowRaster && rasterDoc && doc->m_pRaster && doc->m_pRaster->GetDpi() > 0) {
            const CSize size = doc->m_pRaster->GetSize();
            const double dpi = doc->m_pRaster->GetDpi();
            CRect page(0, 0, ClampToInt(static_cast<long long>(size.cx * 254000.0 / dpi + 0.5)),
                       ClampToInt(static_cast<long long>(size.cy * 254000.0 / dpi + 0.5)));
            page.OffsetRect(doc->m_pRaster->GetPosition());
            ext = page;
        }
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

void CQentXPView::DeleteZoomHistory() {
    while (m_pZoomHistory) {
        CZoomNode* next = m_pZoomHistory->next;
        delete m_pZoomHistory;
        m_pZoomHistory = next;
    }
}
