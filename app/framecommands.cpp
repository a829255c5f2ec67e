// The main frame's commands: the page combo and the document windows.
#include <cstdlib>

#include "app/frameutil.h"
#include "app/mainframe.h"
#include "app/statusservices.h"
#include "document/qentxpdoc.h"
#include "view/qentxpview.h"

int CMainFrame::TypedPageTarget(const CString& text, int nCurrentPage, int nPageCount) {
    const int n = std::atoi(text);
    if (n <= 0 || n == nCurrentPage + 1 || nPageCount <= 0) return -1;
    return n - 1 < nPageCount - 1 ? n - 1 : nPageCount - 1;
}

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == CStatusServices::kPageCombo) {
        CStatusServices* pStatus = GetStatusServices();
        const bool dirty = pStatus ? pStatus->m_bPageComboDirty != 0 : m_bPageComboDirty != 0;
        if (!dirty && (code == 512 || code == 1 || (GetKeyState(VK_RETURN) & 0x8000))) GoToTypedPage();
    }
    return CBCGPMDIFrameWnd::OnCommand(wParam, lParam);
}

void CMainFrame::GoToTypedPage() {
    CFrameWnd* pChild = GetActiveFrame();
    auto* pDoc = pChild ? dynamic_cast<CQentXPDoc*>(pChild->GetActiveDocument()) : nullptr;
    if (pDoc && m_pRibbonPageCombo) {
        CWaitCursor wait;
        CString text = m_pRibbonPageCombo->GetEditText();
        if (text.IsEmpty()) text = m_pRibbonPageCombo->GetText();
        const int page = TypedPageTarget(text, pDoc->m_nCurPage, pDoc->m_nPageCount);
        if (page >= 0) pDoc->SetPage(page, dynamic_cast<CQentXPView*>(pChild->GetActiveView()), TRUE, 2);
    }
    SetFocus();
}

// The position of the active document among the open ones (of the first
// template, in the order they were opened) and their count.
void CMainFrame::DocumentPosition(int* pIndex, int* pCount) {
    *pCount = 0;
    while (GetDocumentByIndex(*pCount)) ++*pCount;
    CFrameWnd* pChild = MDIGetActive();
    CDocument* pDoc = pChild ? pChild->GetActiveDocument() : nullptr;
    *pIndex = pDoc ? GetDocumentIndex(pDoc) : -1;
}

void CMainFrame::OnPreviousDocument() { MDIPrev(); }
void CMainFrame::OnNextDocument() { MDINext(); }

void CMainFrame::OnUpdatePreviousDocument(CCmdUI* pCmdUI) {
    int index = 0, count = 0;
    DocumentPosition(&index, &count);
    pCmdUI->Enable(count >= 2 && index >= 1);
}

void CMainFrame::OnUpdateNextDocument(CCmdUI* pCmdUI) {
    int index = 0, count = 0;
    DocumentPosition(&index, &count);
    pCmdUI->Enable(count >= 2 && index >= 0 && index < count - 1);
}
