/*
 * Lists an MDI frame's child windows in a multi-select list box and activates or closes the chosen
 * ones. FillList copies the children that have a window handle into m_windows and adds one row for
 * each, so a row index is also an index into m_windows. Selected relies on that match to turn
 * selected rows back into pointers. Both command handlers start from Selected, and closing ends by
 * filling the list again.
 */
#include "platform/uikit/windowsdlg.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CBCGPWindowsManagerDlg, CDialog)
ON_BN_CLICKED(IDC_WINDOWS_ACTIVATE, &CBCGPWindowsManagerDlg::OnActivate)
ON_LBN_DBLCLK(IDC_WINDOWS_LIST, &CBCGPWindowsManagerDlg::OnActivate)
ON_BN_CLICKED(IDC_WINDOWS_CLOSE, &CBCGPWindowsManagerDlg::OnCloseWindows)
END_MESSAGE_MAP()

CBCGPWindowsManagerDlg::CBCGPWindowsManagerDlg(CMDIFrameWnd* pMDIFrame)
    : CDialog(IDD, pMDIFrame), m_pMDIFrame(pMDIFrame) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(Template());
}

AFX_DLGTEMPLATE CBCGPWindowsManagerDlg::Template() {
    AFX_DLGTEMPLATE tpl;
    tpl.id = IDD;
    tpl.caption = "Windows";
    tpl.size = CSize(250, 140);
    // LBS_SORT must stay out of these styles: sorted rows would no longer match m_windows by
    // index. LBS_EXTENDEDSEL lets several rows be chosen for closing.
    tpl.items.push_back(AfxDlgItem(IDC_WINDOWS_LIST, AfxCtl::ListBox, "", 7, 7, 170, 126,
                                   LBS_NOTIFY | LBS_EXTENDEDSEL | WS_VSCROLL | WS_BORDER | WS_TABSTOP));
    tpl.items.push_back(AfxDlgItem(IDC_WINDOWS_ACTIVATE, AfxCtl::Button, "&Activate", 186, 7, 57, 14,
                                   BS_DEFPUSHBUTTON | WS_TABSTOP));
    tpl.items.push_back(AfxDlgItem(IDC_WINDOWS_CLOSE, AfxCtl::Button, "&Close Window(s)", 186, 25, 57, 14, WS_TABSTOP));
    tpl.items.push_back(AfxDlgItem(IDCANCEL, AfxCtl::Button, "OK", 186, 119, 57, 14, WS_TABSTOP));
    return tpl;
}

BOOL CBCGPWindowsManagerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    FillList();
    return TRUE;
}

void CBCGPWindowsManagerDlg::FillList() {
    m_windows.clear();
    // The frame keeps its windows in activation order, the active one last.
    if (m_pMDIFrame)
        for (auto it = m_pMDIFrame->m_children.rbegin(); it != m_pMDIFrame->m_children.rend(); ++it)
            if (*it && (*it)->m_hWnd) m_windows.push_back(*it);
    CListBox* pList = GetList();
    if (!pList) return;
    pList->ResetContent();
    CMDIChildWnd* pActive = m_pMDIFrame ? m_pMDIFrame->MDIGetActive() : nullptr;
    for (size_t i = 0; i < m_windows.size(); ++i) {
        CString title;
        m_windows[i]->GetWindowText(title);
        pList->AddString(title);
        if (m_windows[i] == pActive) pList->SetSel(static_cast<int>(i), TRUE);
    }
    // The buttons follow m_windows on every refill, so closing the last child greys both.
    if (CWnd* pActivate = GetDlgItem(IDC_WINDOWS_ACTIVATE)) pActivate->EnableWindow(!m_windows.empty());
    if (CWnd* pClose = GetDlgItem(IDC_WINDOWS_CLOSE)) pClose->EnableWindow(!m_windows.empty());
}

std::vector<CMDIChildWnd*> CBCGPWindowsManagerDlg::Selected() {
    std::vector<CMDIChildWnd*> chosen;
    CListBox* pList = GetList();
    if (!pList) return chosen;
    for (int i = 0; i < pList->GetCount() && i < static_cast<int>(m_windows.size()); ++i)
        if (pList->GetSel(i) > 0) chosen.push_back(m_windows[static_cast<size_t>(i)]);
    return chosen;
}

void CBCGPWindowsManagerDlg::OnActivate() {
    const std::vector<CMDIChildWnd*> chosen = Selected();
    // Without a selection the dialog stays open.
    if (chosen.empty() || !m_pMDIFrame) return;
    m_pMDIFrame->MDIActivate(chosen.front());
    EndDialog(IDOK);
}

void CBCGPWindowsManagerDlg::OnCloseWindows() {
    for (CMDIChildWnd* pChild : Selected()) {
        // A window an earlier close took with it is gone from the frame.
        if (!m_pMDIFrame) break;
        const auto& open = m_pMDIFrame->m_children;
        // The pointer is looked up before it is dereferenced, as an earlier WM_CLOSE may have
        // destroyed the child; m_hWnd is read only when the frame still lists it.
        if (std::find(open.begin(), open.end(), pChild) == open.end() || !pChild->m_hWnd) continue;
        pChild->SendMessage(WM_CLOSE, 0, 0);
    }
    // SendMessage returns after the child has handled the message, so one that declined to close
    // gets its row back here.
    FillList();
}
