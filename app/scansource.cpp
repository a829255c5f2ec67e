/*
 * Shows the names of the scan devices in a modal list and gives back the index of the one picked,
 * or -1. Choose finds the current source among the names and runs the dialog, which stores its
 * selection in m_nChoice for Choose to read after IDOK.
 */
#include "app/scansource.h"

#include "raster/scanner.h"

namespace {

AFX_DLGTEMPLATE ScanSourceTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = CScanSourceDlg::IDD;
    t.caption = "Select Source";
    t.size = CSize(200, 110);
    t.items = {
            AfxDlgItem(CScanSourceDlg::IDC_SOURCES, AfxCtl::ListBox, "", 7, 7, 130, 96,
                       WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY),
            AfxDlgItem(IDOK, AfxCtl::Button, "Select", 143, 7, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
            AfxDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 143, 24, 50, 14, WS_TABSTOP),
    };
    return t;
}

} // namespace

IMPLEMENT_DYNAMIC(CScanSourceDlg, CDialog)

BEGIN_MESSAGE_MAP(CScanSourceDlg, CDialog)
ON_LBN_DBLCLK(IDC_SOURCES, &CScanSourceDlg::OnDoubleClick)
END_MESSAGE_MAP()

CScanSourceDlg::CScanSourceDlg(const std::vector<CString>& names, int current, CWnd* parent)
    : CDialog(IDD, parent), m_names(names), m_nCurrent(current) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(ScanSourceTemplate());
}

BOOL CScanSourceDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_SOURCES, this);
    // The list box has no sort style, so a row's number is also the index in m_names, which
    // m_nChoice relies on.
    for (const CString& name : m_names) m_list.AddString(name);
    m_list.SetCurSel(m_nCurrent >= 0 && m_nCurrent < static_cast<int>(m_names.size()) ? m_nCurrent : 0);
    CenterWindow();
    return TRUE;
}

void CScanSourceDlg::OnOK() {
    // Read before the base class ends the dialog, while the list's window still exists.
    m_nChoice = m_list.GetCurSel();
    CDialog::OnOK();
}

void CScanSourceDlg::OnDoubleClick() { OnOK(); }

int CScanSourceDialogChooser::Choose(const std::vector<CString>& names) {
    if (names.empty()) return -1;
    const CString current = GetTwainSource();
    int at = 0;
    // Without a match the first name is preselected; among equal names the last one wins.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == current) at = static_cast<int>(i);
    CScanSourceDlg dlg(names, at);
    return dlg.DoModal() == IDOK ? dlg.m_nChoice : -1;
}
