/*
 * Keeps one MDI child window, its row of page tabs and its title in step with the document.
 * Activation stores the frame's view, which the icon, mouse activation and the page strip then
 * use. A tab change, by the user or through the strip, arrives as a notice that turns the document
 * to that page. The title is decorated by changing the document's title briefly around the base
 * class's update, guarded by a state that all frames share.
 */
#include "app/childframe.h"

#include "document/qentxpdoc.h"
#include "view/qentxpview.h"

IMPLEMENT_DYNCREATE(CChildFrame, CBCGPMDIChildWnd)

BEGIN_MESSAGE_MAP(CChildFrame, CBCGPMDIChildWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_MOUSEACTIVATE()
    ON_REGISTERED_MESSAGE(BCGM_ON_CHANGING_ACTIVE_TAB, &CChildFrame::OnChangingActiveTab)
END_MESSAGE_MAP()

namespace {
// The title decoration of all child frames: 0 idle, 1 busy (a title change
// made by the decoration itself is ignored), 2 the plain frame's update runs.
int s_nTitleState = 0;
}  // namespace

CChildFrame::~CChildFrame() {
    if (m_hFileIcon) DestroyIcon(m_hFileIcon);
}

// A failed query leaves the handle null, so the next call asks again; a document without a path
// gets the window's own icon until it has one.
HICON CChildFrame::GetFrameIcon() {
    auto* pDoc = m_pView && m_pView->m_hWnd ? dynamic_cast<CQentXPDoc*>(m_pView->GetDocument()) : nullptr;
    if (pDoc && pDoc->m_nKind != 0) {
        if (!m_hFileIcon && !pDoc->GetPathName().IsEmpty()) {
            SHFILEINFO info;
            if (SHGetFileInfo(pDoc->GetPathName(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON))
                m_hFileIcon = info.hIcon;
        }
        if (m_hFileIcon) return m_hFileIcon;
    }
    return GetIcon(FALSE);
}

BOOL CChildFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CBCGPMDIChildWnd::PreCreateWindow(cs)) return FALSE;
    // Set after the base class has run, so whatever style it chose is replaced.
    cs.style = kStyle;
    return TRUE;
}

// Returning -1 makes the window's creation fail. The tabs start with an empty rectangle and get
// their size in OnSize.
int CChildFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBCGPMDIChildWnd::OnCreate(lpCreateStruct) == -1) return -1;
    if (!m_wndPageTabs.Create(CBCGPTabWnd::STYLE_FLAT_SHARED_HORZ_SCROLL, CRect(0, 0, 0, 0), this, kPageTabsId,
                              CBCGPTabWnd::LOCATION_BOTTOM, FALSE))
        return -1;
    m_wndPageTabs.SetFlatFrame(TRUE, m_wndPageTabs.m_hWnd != nullptr);
    m_wndPageTabs.SetTabBorderSize(0, TRUE);
    return 0;
}

void CChildFrame::ActivateFrame(int) {
    MDIMaximize();
    CBCGPMDIChildWnd::ActivateFrame(SW_SHOWMAXIMIZED);
    CView* pView = GetActiveView();
    if (pView) m_pView = pView;
    // The lookup by window handle keeps repeated activations from adding a second tab for the same
    // view.
    if (pView && pView->m_hWnd && m_wndPageTabs.GetTabFromHwnd(pView->m_hWnd) < 0) m_wndPageTabs.AddTab(pView, "Empty");
}

int CChildFrame::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
    const int answer = CBCGPMDIChildWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    if (answer == MA_NOACTIVATE || answer == MA_NOACTIVATEANDEAT || !GetParentFrame()) return answer;
    if (m_pView && m_pView->m_hWnd) SetActiveView(m_pView);
    return answer;
}

BOOL CChildFrame::DestroyWindow() {
    // The order matters: the flag stops title updates first, then the view pointer is cleared so
    // that icon and mouse handling no longer reach the view while the window goes down.
    m_bClosing = 1;
    m_pView = nullptr;
    for (int i = m_wndPageTabs.GetTabsNum() - 1; i >= 0; --i) m_wndPageTabs.RemoveTab(i);
    return CBCGPMDIChildWnd::DestroyWindow();
}

void CChildFrame::OnSize(UINT nType, int cx, int cy) {
    CBCGPMDIChildWnd::OnSize(nType, cx, cy);
    // A size message can come before OnCreate has made the tab control.
    if (!m_wndPageTabs.m_hWnd) return;
    m_wndPageTabs.MoveWindow(0, 0, cx + 1, cy + 3, FALSE);
    // The frame's layout gave the view the whole client area; with a row of
    // tabs it leaves the row's height below the view.
    m_wndPageTabs.RecalcLayout();
}

void CChildFrame::CPageStrip::Reset() {
    CBCGPTabWnd& tabs = m_frame.m_wndPageTabs;
    // Removes from the end so the remaining indexes stay valid, and stops before tab 0: of four
    // tabs, 3, 2 and 1 go.
    for (int i = tabs.GetTabsNum() - 1; i >= 1; --i) tabs.RemoveTab(i);
}

void CChildFrame::CPageStrip::AddTab(const CString& label) {
    CView* view = m_frame.m_pView ? m_frame.m_pView : m_frame.GetActiveView();
    if (view) m_frame.m_wndPageTabs.AddTab(view, label);
}

void CChildFrame::CPageStrip::RecalcLayout() {
    // The row shows from the second tab on and takes its height from the view.
    if (m_frame.m_wndPageTabs.m_hWnd) m_frame.m_wndPageTabs.RecalcLayout();
}

void CChildFrame::CPageStrip::Show(BOOL bShow) {
    CBCGPTabWnd& tabs = m_frame.m_wndPageTabs;
    // Does nothing when the row is already in the wanted state, for instance hidden and bShow
    // FALSE.
    if (!tabs.m_hWnd || (tabs.m_bRowHidden != FALSE) == (bShow == FALSE)) return;
    tabs.HideRow(!bShow);
    // The view takes the whole client area again, or leaves the row its height.
    CRect client;
    m_frame.GetClientRect(&client);
    // The frame's own size has not changed, so no size message would come; the handler is called
    // directly.
    m_frame.OnSize(SIZE_RESTORED, client.Width(), client.Height());
}

LRESULT CChildFrame::OnChangingActiveTab(WPARAM wParam, LPARAM) {
    const int index = static_cast<int>(wParam);
    // The first notice comes from the frame's own first tab.
    if (m_nCurrentTab == -10) {
        m_nCurrentTab = -9;
        return 0;
    }
    if (index >= 0 && index != m_nCurrentTab) {
        // Stored before the page is set, so a repeated notice for the same tab does nothing. After
        // the swallowed first notice the value is -9, so even index 0 counts as a change.
        m_nCurrentTab = index;
        auto* pDoc = dynamic_cast<CQentXPDoc*>(GetActiveDocument());
        auto* pView = dynamic_cast<CQentXPView*>(GetActiveView());
        if (pDoc) pDoc->SetPage(index, pView, TRUE, 2);
    }
    return 0;
}

CString CChildFrame::TitleSuffix(BOOL bModified, int nCurrentPage, int nPageCount) {
    CString suffix = bModified ? " *" : "";
    if (nPageCount > 1) {
        // Page 1 (zero-based) of 3 in a modified document gives " * (2-3)".
        CString withPages;
        withPages.Format("%s (%d-%d)", suffix.GetString(), nCurrentPage + 1, nPageCount);
        suffix = withPages;
    }
    return suffix;
}

// A modified "plan" on the first of two pages is shown as "plan * (1-2)", and the document is
// called "plan" again afterwards. Calls that come back during the two title changes return at
// once; those during the base update go straight to the base class.
void CChildFrame::OnUpdateFrameTitle(BOOL bAddToTitle) {
    if (m_bClosing) return;
    if (!bAddToTitle || s_nTitleState == 2) {
        CBCGPMDIChildWnd::OnUpdateFrameTitle(bAddToTitle);
        return;
    }
    if (s_nTitleState == 1) return;
    auto* pDoc = dynamic_cast<CQentXPDoc*>(GetActiveDocument());
    if (!pDoc) return;
    // The document's title carries the decoration only while the plain
    // frame's update shows it.
    s_nTitleState = 1;
    const CString title = pDoc->GetTitle();
    m_strShownSuffix = TitleSuffix(pDoc->IsModified(), pDoc->m_nCurPage, pDoc->m_nPageCount);
    pDoc->SetTitle(title + m_strShownSuffix);
    s_nTitleState = 2;
    CBCGPMDIChildWnd::OnUpdateFrameTitle(bAddToTitle);
    s_nTitleState = 1;
    pDoc->SetTitle(title);
    s_nTitleState = 0;
}

void CChildFrame::RefreshTitle() {
    if (m_bClosing || s_nTitleState != 0) return;
    auto* pDoc = dynamic_cast<CQentXPDoc*>(GetActiveDocument());
    // Compares with the suffix last shown, so frequent calls cost no title update while nothing
    // has changed.
    if (pDoc && TitleSuffix(pDoc->IsModified(), pDoc->m_nCurPage, pDoc->m_nPageCount) != m_strShownSuffix)
        OnUpdateFrameTitle(TRUE);
}
