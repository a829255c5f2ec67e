// The main frame's commands: the page combo, the document windows, the
// docking bars' toggles and the key commands with their update rules.
#include <cstdlib>

#include "app/childframe.h"
#include "app/dupdate.h"
#include "app/frameutil.h"
#include "app/mainframe.h"
#include "app/programdefault.h"
#include "app/statusservices.h"
#include "document/qentxpdoc.h"
#include "platform/uikit/windowsdlg.h"
#include "vector/vdb.h"
#include "view/qentxpview.h"
#include "view/tools/rasarrow.h"
#include "view/tools/rastools.h"

// Turns a typed page number, counted from 1, into a page index counted from 0, or -1 when no jump
// is due. atoi reads leading digits, so "12abc" counts as 12, while empty text or plain words give
// 0 and are refused. Typing the number of the current page is refused too: with nCurrentPage 2,
// "3" gives -1.
int CMainFrame::TypedPageTarget(const CString& text, int nCurrentPage, int nPageCount) {
    const int n = std::atoi(text);
    if (n <= 0 || n == nCurrentPage + 1 || nPageCount <= 0) return -1;
    // A number past the end goes to the last page: with 10 pages, "25" gives the smaller of 24 and
    // 9, so index 9.
    return n - 1 < nPageCount - 1 ? n - 1 : nPageCount - 1;
}

// Looks at the notifications of the page combo and the browser bar's two boxes before the normal
// routing. None of the branches returns early, so the base class still gets the message whatever
// was done here.
BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == CStatusServices::kPageCombo) {
        CStatusServices* pStatus = GetStatusServices();
        // The status services' flag counts when that object exists; the frame's own flag is only
        // the substitute. While the flag is set no jump is made.
        const bool dirty = pStatus ? pStatus->m_bPageComboDirty != 0 : m_bPageComboDirty != 0;
        // The 0x8000 bit of GetKeyState is set while the key is down, so with Enter held a
        // notification of whatever code starts the jump.
        if (!dirty && (code == 512 || code == 1 || (GetKeyState(VK_RETURN) & 0x8000))) GoToTypedPage();
    }
    // The browser bar's boxes: the box's text (its edit field's while it has
    // one, else the text it keeps).
    auto boxText = [this, code](UINT box) {
        CString text;
        CWnd* window = m_wndBrowserBar.m_hWnd ? m_wndBrowserBar.m_wndToolBar.GetDlgItem(box) : nullptr;
        auto* combo = dynamic_cast<CComboBox*>(window);
        // At CBN_SELCHANGE a combo's edit field still shows the old text, so the newly selected
        // list entry is read instead.
        if (combo && code == CBN_SELCHANGE && combo->GetCurSel() >= 0)
            combo->GetLBText(combo->GetCurSel(), text);
        else if (window)
            window->GetWindowText(text);
        if (text.IsEmpty())
            if (auto* button = dynamic_cast<CBCGPToolbarComboBoxButton*>(m_wndBrowserBar.m_wndToolBar.GetControl(box)))
                text = button->GetText();
        return text;
    };
    // The filter follows two notification codes, the pause box below only one. The text is fetched
    // after the window test has passed.
    if (id == CMyBrowserBar::kFilterBox && (code == 1 || code == 1024) && m_wndBrowserBar.m_hWnd)
        m_wndBrowserBar.OnFilterChanged(boxText(id));
    if (id == CMyBrowserBar::kPauseBox && code == 1 && m_wndBrowserBar.m_hWnd)
        m_wndBrowserBar.OnPauseChanged(boxText(id));
    return CBCGPMDIFrameWnd::OnCommand(wParam, lParam);
}

// Reads the page typed in the ribbon's combo and moves the active document there. OnCommand calls
// it once its conditions on the notification are met.
void CMainFrame::GoToTypedPage() {
    CFrameWnd* pChild = GetActiveFrame();
    auto* pDoc = pChild ? dynamic_cast<CQentXPDoc*>(pChild->GetActiveDocument()) : nullptr;
    if (pDoc && m_pRibbonPageCombo) {
        CWaitCursor wait;
        CString text = m_pRibbonPageCombo->GetEditText();
        if (text.IsEmpty()) text = m_pRibbonPageCombo->GetText();
        const int page = TypedPageTarget(text, pDoc->m_nCurPage, pDoc->m_nPageCount);
        // TypedPageTarget's -1 stops here, so a refused entry leaves the page alone.
        if (page >= 0) pDoc->SetPage(page, dynamic_cast<CQentXPView*>(pChild->GetActiveView()), TRUE, 2);
    }
    // The focus leaves the combo even when there was no document or no valid page, so later keys
    // no longer go into its edit field.
    SetFocus();
}

// The position of the active document among the open ones (of the first
// template, in the order they were opened) and their count.
void CMainFrame::DocumentPosition(int* pIndex, int* pCount) {
    *pCount = 0;
    while (GetDocumentByIndex(*pCount)) ++*pCount;
    // MDIGetActive is asked rather than GetActiveFrame, which would answer with the main frame
    // when no child is active. Here no child means no document, and the index becomes -1.
    CFrameWnd* pChild = MDIGetActive();
    CDocument* pDoc = pChild ? pChild->GetActiveDocument() : nullptr;
    *pIndex = pDoc ? GetDocumentIndex(pDoc) : -1;
}

void CMainFrame::OnUpdatePageCombo(CCmdUI* pCmdUI) {
    CFrameWnd* pChild = GetActiveFrame();
    // GetActiveFrame falls back to the main frame itself, so a result equal to this means that no
    // document window is active. The combo's list is then emptied as well as disabled.
    if (!pChild || pChild == this || !pChild->GetActiveDocument()) {
        if (CStatusServices* pStatus = GetStatusServices()) pStatus->FillPageCombo(0);
        pCmdUI->Enable(FALSE);
        return;
    }
    // With fewer than two entries there is no other page to choose.
    pCmdUI->Enable(m_pRibbonPageCombo && m_pRibbonPageCombo->GetCount() >= 2);
}

// Puts the child window's title before the program's: a child titled "Plan" and an m_strTitle of
// "Viewer" give "Plan - Viewer". Without a child title the base class builds the caption.
void CMainFrame::OnUpdateFrameTitle(BOOL bAddToTitle) {
    auto* pChild = dynamic_cast<CChildFrame*>(MDIGetActive());
    CString text;
    if (bAddToTitle && pChild && pChild->m_hWnd && pChild->GetActiveDocument()) pChild->GetWindowText(text);
    if (text.IsEmpty()) {
        CBCGPMDIFrameWnd::OnUpdateFrameTitle(bAddToTitle);
        return;
    }
    if (!m_strTitle.IsEmpty()) text += " - " + m_strTitle;
    if (m_hWnd) SetWindowText(text);
}

void CMainFrame::OnPreviousDocument() { MDIPrev(); }
void CMainFrame::OnNextDocument() { MDINext(); }

void CMainFrame::OnUpdatePreviousDocument(CCmdUI* pCmdUI) {
    int index = 0, count = 0;
    DocumentPosition(&index, &count);
    // With three open documents, index 0 has no previous one, and index 1 has both neighbours.
    pCmdUI->Enable(count >= 2 && index >= 1);
}

void CMainFrame::OnUpdateNextDocument(CCmdUI* pCmdUI) {
    int index = 0, count = 0;
    DocumentPosition(&index, &count);
    // An index of -1, meaning no active document, must be excluded explicitly because it would
    // pass the comparison with count - 1.
    pCmdUI->Enable(count >= 2 && index >= 0 && index < count - 1);
}

// The docking bars' toggles ----------------------------------------------------------

CBCGPDockingControlBar* CMainFrame::ToggledBar(UINT nID) {
    switch (nID) {
    case kBrowserBarId: return &m_wndBrowserBar;
    case kSymbolBarId: return &m_wndSymbolBar;
    case kPaperBarId: return &m_wndPaperBar;
    default: return nullptr;
    }
}

namespace {
// Shown as a docked or floating bar (an auto-hidden bar is not).
bool BarShown(const CBCGPDockingControlBar& bar) { return (bar.GetStyle() & WS_VISIBLE) && !bar.IsAutoHideMode(); }
// Tests the window's own style bit, which stays set while a parent window is hidden.
bool Shown(const CWnd& wnd) { return (wnd.GetStyle() & WS_VISIBLE) != 0; }
constexpr DWORD kAutoHideSide = 0x1400;
}  // namespace

void CMainFrame::OnToggleBar(UINT nID) {
    CBCGPDockingControlBar* pBar = ToggledBar(nID);
    // A bar that was suppressed at creation has no window, and its toggle does nothing.
    if (!pBar || !pBar->m_hWnd) return;
    // From a hidden bar the toggle makes an auto-hide tab at the left; from
    // the tab it removes the bar.
    if (!BarShown(*pBar) && pBar->IsAutoHideMode()) {
        pBar->SetAutoHideMode(FALSE, kAutoHideSide, nullptr, TRUE);
        pBar->ShowControlBar(FALSE, FALSE, TRUE);
    } else {
        // BarShown is false for an auto-hidden bar, so this branch gets bars that are fully hidden
        // or shown docked or floating. Hidden ones are shown and shown ones hidden; both then
        // enter auto-hide mode.
        pBar->ShowControlBar(!BarShown(*pBar), FALSE, TRUE);
        pBar->SetAutoHideMode(TRUE, kAutoHideSide, nullptr, FALSE);
    }
    RecalcLayout();
}

void CMainFrame::OnUpdateToggleBar(CCmdUI* pCmdUI) {
    CBCGPDockingControlBar* pBar = ToggledBar(pCmdUI->m_nID);
    const bool exists = pBar && pBar->m_hWnd;
    pCmdUI->Enable(exists);
    // An auto-hide tab counts as checked, although BarShown reports FALSE for it.
    pCmdUI->SetCheck(exists && (BarShown(*pBar) || pBar->IsAutoHideMode()) ? 1 : 0);
}

void CMainFrame::OnStatusRow() {
    if (!m_wndRibbonStatusBar.m_hWnd) return;
    ShowControlBar(&m_wndRibbonStatusBar, !Shown(m_wndRibbonStatusBar), FALSE, FALSE);
    RecalcLayout();
    // RDW_UPDATENOW repaints before the call returns, so the area the row gave up or took is
    // redrawn at once.
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void CMainFrame::OnUpdateStatusRow(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_wndRibbonStatusBar.m_hWnd && Shown(m_wndRibbonStatusBar) ? 1 : 0);
}

// The key commands -----------------------------------------------------------------

BOOL CMainFrame::ForwardKeyToFocusedBox(UINT nID) {
    CWnd* pBox = nullptr;
    // The page combo is asked only when the filter combo has no focus. FALSE tells OnKeyCommand to
    // run the command itself.
    if (!IsFilterComboFocused(&pBox) && !IsPageComboFocused(&pBox)) return FALSE;
    // The ribbon's own page box has the focus but no window to send to. TRUE still uses up the
    // key, so that it does not switch a mode.
    if (!pBox) return TRUE;
    switch (nID) {
    // The key arrived as a command, so the box never saw it and gets it again as a message.
    // Letters go as characters; Delete goes as a key press, which is what an edit field acts on.
    case kCmdPolylineKey: pBox->SendMessage(WM_CHAR, 'p', 0); break;
    case kCmdSnapKey: pBox->SendMessage(WM_CHAR, 's', 0); break;
    case kCmdMagnifierKey: pBox->SendMessage(WM_CHAR, 'z', 0); break;
    case kCmdDeleteKey: pBox->SendMessage(WM_KEYDOWN, VK_DELETE, 0); break;
    default: break;
    }
    return TRUE;
}

CQentXPView* CMainFrame::ActiveProgramView() {
    CFrameWnd* pChild = GetActiveFrame();
    return pChild && pChild != this ? dynamic_cast<CQentXPView*>(pChild->GetActiveView()) : nullptr;
}

IViewTabStrip* CMainFrame::GetPageTabsOf(CView* view) {
    auto* child = view && view->m_hWnd ? dynamic_cast<CChildFrame*>(view->GetParentFrame()) : nullptr;
    return child ? &child->PageTabs() : nullptr;
}

void CMainFrame::OnKeyCommand(UINT nID) {
    // Must come first: otherwise typing p, s or z into a combo would switch a drawing mode, and
    // Delete would reach the view.
    if (ForwardKeyToFocusedBox(nID)) return;
    CQentXPView* pView = ActiveProgramView();
    switch (nID) {
    case kCmdPolylineKey:
        // The program-wide modes are settings the drawing tools read.
        if (m_pSettings) m_pSettings->m_nPolyline = !m_pSettings->m_nPolyline;
        break;
    case kCmdSnapKey:
        if (m_pSettings) m_pSettings->m_nVectorSnap = !m_pSettings->m_nVectorSnap;
        break;
    case kCmdMagnifierKey:
        if (pView) ToggleMagnifier(pView);
        break;
    case kCmdDeleteKey:
        // The view's own delete command.
        if (pView) pView->OnCmdMsg(nID, CN_COMMAND, nullptr, nullptr);
        return;
    default: return;
    }
    // The three mode keys give the focus back to the view; Delete has returned before this.
    if (pView && pView->m_hWnd) pView->SetFocus();
}

void CMainFrame::ToggleMagnifier(CQentXPView* pView) {
    CTool* pTool = pView->GetTool();
    if (!pTool) return;
    if (pView->m_bMagnifier) {
        // Closing the glass also clears the view's flag.
        pTool->EraseFeedback(pView);
        return;
    }
    // Set before the mouse move below, so that the flag already reads 1 while the tool handles it.
    pView->m_bMagnifier = 1;
    // The tool draws the glass at the cursor.
    CPoint cursor;
    ::GetCursorPos(&cursor);
    if (pView->m_hWnd) pView->ScreenToClient(&cursor);
    // A tool that declines the move is replaced by the view's previous tool.
    if (!pTool->OnMouseMove(pView, cursor.x, cursor.y, 0)) pView->SetTool(pView->GetPrevTool());
}

// Decides both the enabled state and the check mark. *pCheck stays -1 for a command without a
// mark, which OnUpdateKeyCommand takes as a sign to leave the mark alone.
BOOL CMainFrame::KeyCommandEnabled(UINT nID, int* pCheck) {
    *pCheck = -1;
    CQentXPView* pView = ActiveProgramView();
    CQentXPDoc* pDoc = pView ? pView->GetDocument() : nullptr;
    // Without a document, or with one of kind 0, all the key commands are disabled.
    if (!pDoc || pDoc->m_nKind == 0) return FALSE;
    CTool* pTool = pView->GetTool();
    switch (nID) {
    case kCmdPolylineKey:
        *pCheck = m_pSettings && m_pSettings->m_nPolyline ? 1 : 0;
        return TRUE;
    case kCmdSnapKey:
        *pCheck = m_pSettings && m_pSettings->m_nVectorSnap ? 1 : 0;
        return TRUE;
    case kCmdMagnifierKey:
        // The glass works while the tool is inside one of its steps.
        *pCheck = pView->m_bMagnifier ? 1 : 0;
        return pTool && pTool->GetState() != 0;
    case kCmdDeleteKey: {
        const int tool = pTool ? pTool->GetToolId() : -1;
        // The raster selection on a raster that may be edited, or the
        // vector selection with a selected set.
        if (tool == kToolRasArrow && pDoc->m_pRaster && CanEditRaster(pView)) return TRUE;
        return tool == kToolVecArrow && pDoc->m_pVdb && pDoc->m_pVdb->GetSelection();
    }
    default: return FALSE;
    }
}

void CMainFrame::OnUpdateKeyCommand(CCmdUI* pCmdUI) {
    int check = -1;
    pCmdUI->Enable(KeyCommandEnabled(pCmdUI->m_nID, &check));
    if (check >= 0) pCmdUI->SetCheck(check);
}

// Serves commands that are available in every state. An update handler that enables the item also
// keeps MFC from greying it for want of a command handler.
void CMainFrame::OnUpdateAlwaysEnabled(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

// The frame's own commands ------------------------------------------------------------

void CMainFrame::OnSearchForUpdates() {
    CDUpdate dlg(404, TRUE, this);
    dlg.DoModal();
}

void CMainFrame::OnWindowsDialog() {
    CBCGPWindowsManagerDlg dlg(this);
    dlg.DoModal();
}

void CMainFrame::OnHelpCommand(UINT) { HtmlHelp(0); }
