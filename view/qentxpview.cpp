/*
 * Drives the drawing window: it passes input to the active tool, keeps the visible world rectangle
 * and derives mapping and scroll bars from it. To change what is shown, a method sets m_rcVisible
 * and calls UpdateScrollBars, which fits m_pGraph to the window and takes the scroll range from
 * GetDocumentExtent; painting is requested separately. SetTool swaps the tool, and m_pTool must
 * never be left null, because it is used without a check. The view owns its tool, graph, zoom
 * history, raster cache and paper frame, but only borrows the document.
 */
#include "view/qentxpview.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "cadexchange/ctdgn.h"
#include "cadexchange/tdwg.h"
#include "document/pdf/tpdf.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "view/paperframe.h"
#include "view/tools/tool.h"
#include "view/tools/vecpoly.h"
#include "view/rastercache.h"
#include "view/viewhost.h"
#include "vector/wmf.h"

BYTE g_bDrawingInProgress = 0;

// The framework can create the view by its runtime class, which needs the constructor without
// arguments.
IMPLEMENT_DYNCREATE(CQentXPView, CView)

BEGIN_MESSAGE_MAP(CQentXPView, CView)
    ON_COMMAND(32779, &CQentXPView::OnZoomOut)
    ON_COMMAND(32780, &CQentXPView::OnZoomAll)
    ON_COMMAND(32825, &CQentXPView::OnPan)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEWHEEL()
    ON_WM_KEYDOWN()
    ON_WM_SETCURSOR()
    ON_WM_SIZE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_TIMER()
    ON_WM_ERASEBKGND()
    ON_WM_CONTEXTMENU()
    ON_MESSAGE(CTPdf::kRenderedMessage, &CQentXPView::OnPdfRendered)
    // The tool, mode and edit commands and their states (viewcommands.cpp, viewstates.cpp)
    ON_COMMAND_RANGE(32795, 32805, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32778, 32778, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32883, 32883, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32886, 32886, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32887, 32887, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32891, 32891, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(10218, 10218, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(10207, 10207, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(10208, 10208, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(10210, 10210, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(33045, 33045, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(10212, 10212, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32786, 32786, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32811, 32811, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(33037, 33037, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32835, 32835, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32836, 32836, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32914, 32914, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32925, 32925, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32965, 32965, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32966, 32966, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32967, 32967, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32968, 32968, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32973, 32973, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32974, 32974, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32979, 32979, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32980, 32980, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32983, 32983, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32988, 32988, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32989, 32989, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(32990, 32990, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(33038, 33038, &CQentXPView::OnChooseTool)
    ON_COMMAND_RANGE(33074, 33074, &CQentXPView::OnChooseTool)
    ON_COMMAND(32809, &CQentXPView::OnToolProperties)
    ON_COMMAND(33073, &CQentXPView::OnAperture)
    ON_COMMAND(339, &CQentXPView::OnPolyBack)
    ON_COMMAND(33077, &CQentXPView::OnPolyEnd)
    ON_COMMAND(340, &CQentXPView::OnPolyClose)
    ON_COMMAND(33113, &CQentXPView::OnWheelMode)
    ON_COMMAND(33082, &CQentXPView::OnOrbit)
    ON_COMMAND(33083, &CQentXPView::OnOrbitWireframe)
    ON_COMMAND(33084, &CQentXPView::OnOrbitHide)
    ON_COMMAND(33085, &CQentXPView::OnOrbitShade)
    ON_COMMAND(33086, &CQentXPView::OnOrbitPerspective)
    ON_COMMAND(32793, &CQentXPView::OnVectorize)
    ON_COMMAND(32950, &CQentXPView::OnShowDrawing)
    ON_COMMAND(32830, &CQentXPView::OnShowDwg)
    ON_COMMAND(32775, &CQentXPView::OnShowRaster)
    ON_COMMAND(32776, &CQentXPView::OnShowVectors)
    ON_COMMAND(32951, &CQentXPView::OnShowVectors)
    ON_COMMAND(32777, &CQentXPView::OnFilled)
    ON_COMMAND(32926, &CQentXPView::OnOnlySelected)
    ON_COMMAND(32986, &CQentXPView::OnLockZoom)
    ON_COMMAND(33109, &CQentXPView::OnFirstPage)
    ON_COMMAND(33110, &CQentXPView::OnLastPage)
    ON_COMMAND(32955, &CQentXPView::OnNextPage)
    ON_COMMAND(32954, &CQentXPView::OnPrevPage)
    ON_COMMAND(32995, &CQentXPView::OnZoomWidth)
    ON_COMMAND(32814, &CQentXPView::OnEscape)
    ON_COMMAND(112, &CQentXPView::OnPointArea)
    ON_COMMAND(335, &CQentXPView::OnFontXrefMapping)
    // The adjustment tools' commands (viewadjust.cpp).
    ON_COMMAND(32813, &CQentXPView::OnStartRotation)
    ON_COMMAND(33068, &CQentXPView::OnStartCalibration)
    ON_COMMAND(32815, &CQentXPView::OnPasteTransparent)
    ON_EN_KILLFOCUS(33066, &CQentXPView::OnFirstArmLength)
    ON_EN_KILLFOCUS(33065, &CQentXPView::OnSecondArmLength)
    ON_COMMAND(32882, &CQentXPView::OnDocumentProperties)
    ON_COMMAND(421, &CQentXPView::OnMoveSide)
    ON_COMMAND(32820, &CQentXPView::OnLayerList)
    ON_COMMAND(32919, &CQentXPView::OnOcr)
    ON_COMMAND(32952, &CQentXPView::OnRotateLeft)
    ON_COMMAND(32953, &CQentXPView::OnRotateRight)
    ON_COMMAND(32969, &CQentXPView::OnDocumentScale)
    ON_COMMAND(33016, &CQentXPView::OnAreaFillColor)
    ON_COMMAND(33029, &CQentXPView::OnSelectionFormat)
    ON_COMMAND(33031, &CQentXPView::OnBringToTop)
    ON_COMMAND(33197, &CQentXPView::OnBuildingHeightMarkup)
    ON_COMMAND(33199, &CQentXPView::OnAvailabilityTool)
    ON_COMMAND(33203, &CQentXPView::OnAngleMarkup)
    ON_COMMAND(33022, &CQentXPView::OnRasterizeEntities)
    ON_COMMAND_RANGE(344, 345, &CQentXPView::OnAreaMode)
    ON_COMMAND_RANGE(33094, 33099, &CQentXPView::OnStandardView)
    ON_COMMAND_RANGE(33124, 33126, &CQentXPView::OnStandardView)
    ON_COMMAND_RANGE(33128, 33128, &CQentXPView::OnStandardView)
    // The clipboard and deletion commands.
    ON_COMMAND(57634, &CQentXPView::OnEditCopy)
    ON_COMMAND(57635, &CQentXPView::OnEditCut)
    ON_COMMAND(57637, &CQentXPView::OnEditPaste)
    ON_COMMAND(32773, &CQentXPView::OnEditDelete)
    ON_COMMAND(57642, &CQentXPView::OnEditSelectAll)
    ON_COMMAND(32808, &CQentXPView::OnEditInvertSelection)
    // --- rendering to PDF and printing
    ON_COMMAND(33079, &CQentXPView::OnSaveAsPdf)
    ON_COMMAND(33081, &CQentXPView::OnSendAsMail)
    ON_COMMAND(ID_FILE_PRINT, &CQentXPView::OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_DIRECT, &CQentXPView::OnFilePrintDirect)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CQentXPView::OnFilePrintPreview)
    ON_COMMAND(311, &CQentXPView::OnFilePrintAll)
    // --- end of rendering to PDF and printing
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
        // Called only to move pos on; it becomes null after the last document and ends the loop.
        first->GetNextDoc(pos);
        ++count;
    }
    return count;
}

// Stops at the int limits instead of wrapping: 3000000000 becomes 2147483647.
int ClampToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

CQentXPView::CQentXPView() {
    // Set when the first template holds at most one document; a missing application or template
    // counts as 0 and sets it too.
    m_bFirstPaint = CountFirstTemplateDocuments() <= 1 ? 1 : 0;
    // A tool exists from the start because SetTool asks the outgoing tool for its id and ends it,
    // even on the first call.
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
    delete m_pRasterCache;
    // Release selects the entity again, so the entity must still exist when the view is destroyed.
    if (m_pPaperFrame) {
        m_pPaperFrame->Release();
        delete m_pPaperFrame;
    }
}

// Null without a document or with one of another class, so callers test the result.
CQentXPDoc* CQentXPView::GetDocument() const { return dynamic_cast<CQentXPDoc*>(m_pDocument); }

BOOL CQentXPView::PreCreateWindow(CREATESTRUCT& cs) {
    // Keeps the view's own painting from drawing over its child windows.
    cs.style |= WS_CLIPCHILDREN;
    return CView::PreCreateWindow(cs);
}

BOOL CQentXPView::PreTranslateMessage(MSG* pMsg) {
    // The tool sees every message before normal handling. On FALSE the view returns to the tool
    // used before; SetTool deletes the one just asked, so no pointer to it may be kept across this
    // line.
    if (!m_pTool->RelayEvent(pMsg)) SetTool(m_nPrevTool);
    // The main window's step for the right button's release: a click shows
    // the context menu, the end of a pan goes on to OnRButtonUp; the view
    // gets the release in both cases.
    if (pMsg->message == WM_RBUTTONUP && pMsg->hwnd == m_hWnd) OnFrameRButtonUp(*pMsg);
    if (pMsg->message == WM_RBUTTONDOWN) {
        // The frame's answer is ignored: the press goes on to CView in either case.
        if (CFrameWnd* frame = GetParentFrame()) frame->PreTranslateMessage(pMsg);
    }
    return CView::PreTranslateMessage(pMsg);
}

// The range reaches one document length beyond each end, and the thumb stands for the part in the
// window. In scroll units, a document from 0 to 3000 gives the range -3000 to 6000; a window that
// shows 1000 units around 1500 gives page 1000 and position 1000. The sums are done in 64 bits
// because twice a world coordinate can exceed an int.
void CQentXPView::SetScrollModel(CWnd* wnd, int bar, const CRect& extent, const CRect& visible,
                                 long long clientWorld) {
    const bool x = bar == SB_HORZ;
    const long long low = x ? extent.left : extent.top, high = x ? extent.right : extent.bottom;
    // With each end held to half the int range, hi - lo is at most INT_MAX.
    const long long lo = std::clamp<long long>((2 * low - high) / kScrollUnit, INT_MIN / 2, INT_MAX / 2);
    const long long hi = std::clamp<long long>((2 * high - low) / kScrollUnit, INT_MIN / 2, INT_MAX / 2);
    const long long v = clientWorld / kScrollUnit;
    const bool fits = v <= hi - lo;
    // A window larger than the range gets a page bigger than all its positions, 9002 for -3000 to
    // 6000, and Windows then finds nothing to scroll.
    const long long page = fits ? v : hi - lo + 2;
    const long long centre = ((x ? static_cast<long long>(visible.left) + visible.right
                                 : static_cast<long long>(visible.top) + visible.bottom) / 2) / kScrollUnit;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    // A bar that cannot scroll stays in its place, disabled.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = static_cast<int>(lo);
    si.nMax = static_cast<int>(hi);
    si.nPage = static_cast<UINT>(std::clamp<long long>(page, 0, INT_MAX));
    // The position is the thumb's leading edge, hence half a page before the centre. When nothing
    // can scroll the centre is passed as it is, and SetScrollInfo limits it to the range.
    si.nPos = ClampToInt(centre - (fits ? page / 2 : 0));
    wnd->SetScrollInfo(bar, &si, TRUE);
}

// Sets the same range as SetScrollModel but needs no graph or visible rectangle: no page size is
// given, and the position is the document's low end. The tab strip's bar gets the same horizontal
// values as the view's.
void CQentXPView::SetScrollFromExtent(int bar, int low, int high) {
    const long long lo = (2LL * low - high) / kScrollUnit;
    const long long hi = (2LL * high - low) / kScrollUnit;
    const int pos = low / kScrollUnit;
    // No redraw here, since SetScrollPos on the next line redraws the bar with both values.
    SetScrollRange(bar, ClampToInt(lo), ClampToInt(hi), FALSE);
    SetScrollPos(bar, pos, TRUE);
    CWnd* strip = m_pTabStrip ? m_pTabStrip->GetScrollWnd() : nullptr;
    if (strip && bar == SB_HORZ) {
        strip->SetScrollRange(SB_HORZ, ClampToInt(lo), ClampToInt(hi), FALSE);
        strip->SetScrollPos(SB_HORZ, pos, TRUE);
    }
}

void CQentXPView::OnInitialUpdate() {
    // The timers keep the idle animation running on a display; without one
    // there is nothing to animate, and a timer always due would keep a
    // program without windows from ending.
    if (AfxGetBackend()) SetTimer(kTimerStart, 1000);
    if (!m_pTabStrip) m_pTabStrip = GetViewHost().GetLayoutTabStrip(this);
    // The bars are set before the base class call, which triggers the first OnUpdate.
    const CRect ext = GetDocumentExtent(TRUE);
    SetScrollFromExtent(SB_HORZ, ext.left, ext.right);
    SetScrollFromExtent(SB_VERT, ext.top, ext.bottom);
    CView::OnInitialUpdate();
    CQentXPDoc* doc = GetDocument();
    const int initial = doc ? doc->m_nInitialTool : kToolZoom;
    SetTool(initial);
    if (initial == kToolPan) m_bPageWheel = 1;
}

// The layouts from 1 on are added in order behind the model's tab 0. The caller makes sure that
// there is a document; a drawing object of another class leaves the tabs untouched.
void CQentXPView::FillDwgTabs(IViewTabStrip& tabs) {
    auto* dwg = dynamic_cast<CTDwg*>(GetDocument()->m_pDwg);
    if (!dwg) return;
    tabs.SetTabLabel(0, "Model");
    tabs.Reset();
    for (int i = 1; i < dwg->GetLayoutCount(); ++i) tabs.AddTab(dwg->GetLayoutName(i));
    const int current = dwg->GetLayoutIndex(CString());
    // A negative index means that no layout was found, and the strip keeps its active tab.
    if (current >= 0) tabs.SetActiveTab(current);
}

// Called for the view that is entered and for the one that is left. Entering lifts the suspension
// that ResetView sets; leaving removes what belongs to the hover. The tab strip is looked up and
// laid out in both cases.
void CQentXPView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
    CQentXPDoc* doc = GetDocument();
    if (bActivate) {
        // Paints that came before the activation drew nothing and were
        // validated: the view asks for one now.
        if (m_bSuspended && m_hWnd) Invalidate(FALSE);
        // Clearing it after Invalidate is in time: the paint arrives later as a message of its
        // own.
        m_bSuspended = 0;
        if (doc) doc->UpdateFramePages();
    }
    if (!m_pTabStrip) m_pTabStrip = GetViewHost().GetLayoutTabStrip(this);
    // The tab strip is filled once, while its first tab still says "Empty".
    if (doc && m_pTabStrip && m_pTabStrip->GetTabCount() > 0 && m_pTabStrip->GetTabLabel(0) == kEmptyTab) {
        if (doc->m_nKind == 3 && doc->m_pDwg) {
            FillDwgTabs(*m_pTabStrip);
        } else if (!doc->m_mapLayouts.empty()) {
            m_pTabStrip->Reset();
            BOOL firstTab = TRUE;
            // The first layout takes over the label of tab 0 and only the others add a tab, so
            // three layouts need two calls of AddTab.
            for (const auto& [index, layout] : doc->m_mapLayouts) {
                if (firstTab) m_pTabStrip->SetTabLabel(0, layout.strName);
                else m_pTabStrip->AddTab(layout.strName);
                firstTab = FALSE;
            }
            m_pTabStrip->SetActiveTab(doc->m_nCurPage);
        }
    }
    // The hover tip and highlight belong to the view that is left: shown
    // over another document they would stay there.
    if (!bActivate && pDeactiveView == this) {
        if (m_hWnd) KillTimer(kTimerHover);
        delete m_pBalloonTip;
        m_pBalloonTip = nullptr;
        EndHover();
    }
    // Leaving for the print preview ends the print job's hold on the view.
    if (!bActivate && pDeactiveView == this && pActivateView && pActivateView != this &&
        GetViewHost().IsPrintPreview(pActivateView))
        m_bPrintingStarted = 0;
    if (m_pTabStrip) m_pTabStrip->RecalcLayout();
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

// Finishes a line that is still being drawn, so that its points are not lost. It needs the lines
// tool and at least 2 points: a single point makes no line, and other tools are left alone.
void CQentXPView::CommitToolWork() {
    auto* lines = dynamic_cast<CVecPolyTool*>(m_pTool);
    if (lines && lines->GetToolId() == kToolLines && lines->GetPoints().GetSize() >= 2) lines->Finish(this, FALSE);
}

// To be called once the document holds its new raster. The graph keeps a plain copy of the
// pointer, which would still name the old object, and the cache holds pixels made from it.
void CQentXPView::OnRasterReplaced() {
    CQentXPDoc* doc = GetDocument();
    if (m_pGraph) m_pGraph->m_pRaster = doc ? doc->m_pRaster : nullptr;
    if (m_pRasterCache) m_pRasterCache->Reset();
}

// Drops what the view built for its old content and starts again with a plain tool and no graph.
// The print settings are read again, while the PDF settings stay as they are.
void CQentXPView::ResetView() {
    if (m_hWnd) KillTimer(kTimerHover);
    delete m_pBalloonTip;
    m_pBalloonTip = nullptr;
    // The pointer is only dropped, without EndHover, so the entity is not touched here.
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
    if (m_pRasterCache) m_pRasterCache->Reset();
    // The view stays suspended until OnActivateView clears the mark and asks for a paint.
    m_bSuspended = 1;
    if (m_hWnd) Invalidate(TRUE);
    m_print.Load(GetViewHost());
}

// An empty rectangle is not stored: it returns FALSE and keeps what was remembered for that page
// before.
BOOL CQentXPView::RememberPageRect(int page) {
    if (m_rcVisible.IsRectEmpty()) return FALSE;
    m_mapPageRects[page] = m_rcVisible;
    return TRUE;
}

BOOL CQentXPView::RestorePageRect(int page) {
    auto it = m_mapPageRects.find(page);
    if (it == m_mapPageRects.end()) return FALSE;
    m_rcVisible = it->second;
    // Each remembered rectangle serves once; a second call for the page returns FALSE unless
    // RememberPageRect has run again.
    m_mapPageRects.erase(it);
    return TRUE;
}

// Turning pages with the wheel keeps the zoom: the rectangle of the page left
// moves to the end of the previous page (how 1) or the start of the next
// (how 0), with 10 device pixels of the window beyond the page.
void CQentXPView::ShiftFromPage(int oldPage, int how) {
    const CRect ext = GetDocumentExtent(TRUE);
    auto it = m_mapPageRects.find(oldPage);
    if (it != m_mapPageRects.end()) {
        m_rcVisible = it->second;
        m_mapPageRects.erase(it);
    }
    CRect client;
    if (m_hWnd) GetClientRect(&client);
    // With no zoom to carry over, or no window height to divide by, the whole page is shown
    // instead.
    if (m_rcVisible.IsRectEmpty() || client.Height() <= 0) {
        if (!ext.IsRectEmpty()) m_rcVisible = ext;
        UpdateScrollBars(FALSE);
        return;
    }
    // World units per pixel times 10. A visible height of 800000 in a window of 800 pixels gives
    // 10000.
    const int margin = static_cast<int>(static_cast<double>(m_rcVisible.Height()) / client.Height() * 10 + 0.5);
    CQentXPDoc* doc = GetDocument();
    const int pageHeight = doc ? doc->GetDrawingSize().cy : 0;
    // On a page 2970000 high with that margin of 10000, the rectangle's bottom lands at 2980000
    // when going back; going forward, its top lands at -10000. Width and height do not change, so
    // the zoom stays.
    if (how == 1)
        m_rcVisible.OffsetRect(0, pageHeight + margin - m_rcVisible.bottom);
    else
        m_rcVisible.OffsetRect(0, -margin - m_rcVisible.top);
    UpdateScrollBars(FALSE);
}

CTool* CQentXPView::NewTool(int n) { return CTool::CreateTool(n); }

// Ends the active tool, creates the one asked for and starts it. Choosing the active tool again,
// or a tool whose Begin refuses, ends with the plain tool. The outgoing tool is deleted only after
// m_pTool points to its successor, so the view never holds a deleted tool.
void CQentXPView::SetTool(int n) {
    CTool* outgoing = m_pTool;
    m_nPrevTool = outgoing->GetToolId();
    // End gets the address of n and can change the choice, so the comparison below uses the value
    // it leaves.
    outgoing->End(this, &n);
    if (n == m_nPrevTool) {
        // The active tool chosen again switches it off.
        m_pTool = NewTool(kToolPlain);
        m_pTool->Begin(this);
        // The plain tool also becomes the previous one, so a later return to the previous tool
        // does not bring back the one just switched off.
        m_nPrevTool = kToolPlain;
        delete outgoing;
        return;
    }
    m_pTool = NewTool(n);
    delete outgoing;
    // m_nPrevTool still names the outgoing tool here, even if the new one refuses.
    if (!m_pTool->Begin(this)) {
        CTool* refused = m_pTool;
        int next = kToolPlain;
        // The refused tool is ended as well, so that it can undo what Begin started. What it
        // writes to next is ignored.
        refused->End(this, &next);
        m_pTool = NewTool(kToolPlain);
        m_pTool->Begin(this);
        delete refused;
    }
    if (m_hWnd) SetFocus();
}

void CQentXPView::StoreHandOver(CTool* tool) {
    // Storing the same tool again must not delete it. Any other pointer replaces the stored tool,
    // which the view owns, and null just discards it.
    if (tool == m_pHandOver) return;
    delete m_pHandOver;
    m_pHandOver = tool;
}

// Gives the stored tool, and with it the duty to delete it, to the caller. The class must match
// exactly, not by a base class; otherwise the tool stays stored and null is returned.
CTool* CQentXPView::TakeHandOver(const CRuntimeClass* toolClass) {
    if (!m_pHandOver || m_pHandOver->GetRuntimeClass() != toolClass) return nullptr;
    CTool* tool = m_pHandOver;
    m_pHandOver = nullptr;
    return tool;
}

BOOL CQentXPView::IsRasterDocument() const {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pRaster) return FALSE;
    // Kind 2 counts even before its raster is loaded. Kind 1 counts only with a loaded raster and
    // no layouts.
    return doc->m_nKind == 2 || (doc->m_nKind == 1 && doc->m_pRaster->IsLoaded() && doc->m_mapLayouts.empty());
}

CRect CQentXPView::GetRasterWorldRect() const {
    CQentXPDoc* doc = GetDocument();
    if (!doc || !doc->m_pRaster || doc->m_pRaster->GetDpi() <= 0) return CRect();
    const CSize size = doc->m_pRaster->GetSize();
    const double dpi = doc->m_pRaster->GetDpi();
    const CPoint at = doc->m_pRaster->GetPosition();
    // An inch is 254000 world units. At 300 dpi, 3000 pixels come to 2540000 units, or 254 mm. The
    // sum is made in 64 bits and limited to int, so a huge raster does not wrap to a negative
    // edge.
    return CRect(at.x, at.y, ClampToInt(at.x + static_cast<long long>(size.cx * 254000.0 / dpi + 0.5)),
                 ClampToInt(at.y + static_cast<long long>(size.cy * 254000.0 / dpi + 0.5)));
}

// Brings the graph's mapping and the scroll bars in line with m_rcVisible; to be called after each
// change of it. Without a graph or a window the bars are left alone.
void CQentXPView::UpdateScrollBars(BOOL bWiden) {
    // A twentieth on each side: a width of 1000000 becomes 1100000.
    if (bWiden) m_rcVisible.InflateRect(m_rcVisible.Width() / 20, m_rcVisible.Height() / 20);
    CRect client;
    if (m_hWnd) GetClientRect(&client);
    if (m_pGraph && !m_rcVisible.IsRectEmpty() && !client.IsRectEmpty()) {
        m_pGraph->FitWorldRect(client.left, client.top, client.right, client.bottom, m_rcVisible.left, m_rcVisible.top,
                               m_rcVisible.right, m_rcVisible.bottom, m_dPixelAspect);
        if (bWiden) {
            // The fitted rectangle rarely has the window's shape. Reading the window's corners
            // back makes m_rcVisible the area really shown, including the strips beside or above
            // it.
            const CPoint a = m_pGraph->DeviceToWorld(0, 0);
            const CPoint b = m_pGraph->DeviceToWorld(client.Width(), client.Height());
            m_rcVisible.SetRect(a.x, a.y, b.x, b.y);
        }
    }
    // Asked for before the return below, so m_rcDocExtent is brought up to date even without a
    // window.
    const CRect ext = GetDocumentExtent(TRUE);
    if (!m_pGraph || !m_hWnd) return;
    if (!m_pTabStrip) m_pTabStrip = GetViewHost().GetLayoutTabStrip(this);
    const CPoint a = m_pGraph->DeviceToWorld(0, 0);
    const CPoint b = m_pGraph->DeviceToWorld(client.Width(), client.Height());
    // Widened to 64 bits before subtracting, as two int coordinates can lie further apart than an
    // int holds. The absolute value allows for an axis that runs the other way.
    const long long worldW = std::llabs(static_cast<long long>(b.x) - a.x);
    const long long worldH = std::llabs(static_cast<long long>(b.y) - a.y);
    if (CWnd* strip = m_pTabStrip ? m_pTabStrip->GetScrollWnd() : nullptr)
        SetScrollModel(strip, SB_HORZ, ext, m_rcVisible, worldW);
    SetScrollModel(this, SB_HORZ, ext, m_rcVisible, worldW);
    SetScrollModel(this, SB_VERT, ext, m_rcVisible, worldH);
}

// Joins the extents of the kinds of content that are switched on and keeps the result in
// m_rcDocExtent. Raster, metafile and PDF exclude each other in that order; vectors and the CAD
// drawing are added to whichever was found.
CRect CQentXPView::GetDocumentExtent(BOOL bInflate) {
    CRect ext;
    CQentXPDoc* doc = GetDocument();
    if (doc) {
        if (m_bShowRaster && IsRasterDocument()) ext = GetRasterWorldRect();
        else if (doc->m_pWmf && doc->m_pWmf->HasMetafile()) ext = GetMetafileWorldRect();
        else if (CTPdf* pdf = GetPdfReader()) ext = CRect(CPoint(0, 0), pdf->GetPageExtent());
        CQZVdb* vdb = doc->m_pVdb;
        if (m_bShowVector && vdb && vdb->GetEntityList() && !vdb->GetEntityList()->IsEmpty()) {
            // Set before GetExtent so that the query sees the mark.
            vdb->m_bExtentDirty = 1;
            const CRect v = vdb->GetExtent(0);
            if (ext.IsRectEmpty()) ext = v;
            else if (!v.IsRectEmpty()) ext.UnionRect(ext, v);
        }
        // The drawing's current layout (or model), grown by its widest pen.
        if (m_bShowCad) {
            CRect cad;
            int widest = 0;
            if (auto* dgn = dynamic_cast<CTDgn*>(doc->m_pDgn); dgn && dgn->IsLoaded()) {
                cad = dgn->GetModelRect(dgn->GetModelIndex(CString()));
            } else if (auto* dwg = dynamic_cast<CTDwg*>(doc->m_pDwg); dwg && dwg->database()) {
                cad = dwg->GetLayoutRect(dwg->GetLayoutIndex(CString()));
                widest = dwg->GetPenTable().GetMaxWidth();
            }
            if (!cad.IsRectEmpty()) {
                if (bInflate) {
                    // Eighty world units for each unit of pen width: a widest pen of 50 grows each
                    // side by 4000. For a DGN drawing widest stays 0 and nothing is added.
                    const int grow = static_cast<int>(widest * 100 * 0.8 + 0.5);
                    cad.InflateRect(grow, grow);
                }
                if (ext.IsRectEmpty()) ext = cad;
                else ext.UnionRect(ext, cad);
            }
        }
        // Last resort before the visible rectangle: the vector extent counts here even when
        // vectors are hidden or the list is empty.
        if (ext.IsRectEmpty() && vdb) ext = vdb->GetExtent(0);
    }
    // Keeping the present view means that an empty document does not upset the zoom; the result is
    // empty only when m_rcVisible is too.
    if (ext.IsRectEmpty()) ext = m_rcVisible;
    m_rcDocExtent = ext;
    return ext;
}

// Null unless the document is of kind 6 and its PDF is open, so callers need only the one test.
CTPdf* CQentXPView::GetPdfReader() const {
    CQentXPDoc* doc = GetDocument();
    auto* pdf = doc && doc->m_nKind == 6 ? dynamic_cast<CTPdf*>(doc->m_pPdf) : nullptr;
    return pdf && pdf->IsOpened() ? pdf : nullptr;
}

LRESULT CQentXPView::OnPdfRendered(WPARAM, LPARAM lParam) {
    // The reader's render thread finished the sharp render of this device
    // rectangle: the next paint of it shows the render.
    const CRect device = CTPdf::UnpackRendered(lParam);
    // Nothing is erased, so the coarser picture stays on screen until the paint replaces it.
    if (m_hWnd) InvalidateRect(&device, FALSE);
    return 0;
}

void CQentXPView::RedrawNow() {
    // Paints before it returns, unlike Invalidate, so a caller may draw on top straight
    // afterwards.
    if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Shows the whole document and forgets the zoom history. The tool's feedback is hidden first and
// shown again last, so it is drawn over the finished picture at the new zoom.
void CQentXPView::ZoomAll(BOOL bRedraw) {
    CWaitCursor wait;
    m_pTool->HideFeedback(this);
    // The paste tool does not survive the change of zoom. SetTool replaces m_pTool, so the
    // ShowFeedback at the end goes to the plain tool.
    if (m_pTool->GetToolId() == kToolEditPaste) SetTool(kToolPlain);
    DeleteZoomHistory();
    CQentXPDoc* doc = GetDocument();
    CQZVdb* vdb = doc ? doc->m_pVdb : nullptr;
    if (vdb) vdb->m_bExtentDirty = 1;
    const CRect ext = GetDocumentExtent(TRUE);
    // With an empty extent the old rectangle stays, since an empty one could not be fitted to the
    // window.
    if (!ext.IsRectEmpty()) m_rcVisible = ext;
    UpdateScrollBars(FALSE);
    if (bRedraw) RedrawNow();
    m_pTool->ShowFeedback(this);
}

void CQentXPView::DeleteZoomHistory() {
    while (m_pZoomHistory) {
        // The link is read before its node is deleted. The head ends as null, so the call can be
        // repeated on an empty list.
        CZoomNode* next = m_pZoomHistory->next;
        delete m_pZoomHistory;
        m_pZoomHistory = next;
    }
}
