#include "output/dialogs/layoutattribs.h"

#include "vector/enttext.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

AFX_DLGTEMPLATE LayoutAttribsTemplate() {
    using D = CDLayoutAttribs;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Layout attribute";
    t.size = CSize(260, 190);
    t.items = {
            AfxDlgItem(D::IDC_GRID, AfxCtl::ListCtrl, "", 7, 7, 246, 128,
                       WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS),
            AfxDlgItem(-1, AfxCtl::Static, AfxLoadStringOr(22, "Value:"), 7, 144, 40, 8),
            AfxDlgItem(D::IDC_VALUE, AfxCtl::Edit, "", 50, 142, 203, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL),
            AfxDlgItem(IDOK, AfxCtl::Button, "OK", 149, 169, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
            AfxDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 203, 169, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDLayoutAttribs, CProgramDialog)

BEGIN_MESSAGE_MAP(CDLayoutAttribs, CProgramDialog)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_GRID, &CDLayoutAttribs::OnGridChanged)
ON_EN_CHANGE(IDC_VALUE, &CDLayoutAttribs::OnValueChanged)
END_MESSAGE_MAP()

CDLayoutAttribs::CDLayoutAttribs(CWnd* parent) : CProgramDialog(IDD, parent) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(LayoutAttribsTemplate());
}

CListCtrl* CDLayoutAttribs::Grid() { return static_cast<CListCtrl*>(GetDlgItem(IDC_GRID)); }

int CDLayoutAttribs::SelectedRow() {
    CListCtrl* grid = Grid();
    return grid ? grid->GetNextItem(-1, LVNI_SELECTED) : -1;
}

BOOL CDLayoutAttribs::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    CListCtrl* grid = Grid();
    if (!grid) return TRUE;
    CRect client;
    grid->GetClientRect(&client);
    const int description = client.Width() * 30 / 100;
    grid->InsertColumn(0, AfxLoadStringOr(21, "Description:"), LVCFMT_LEFT, description);
    grid->InsertColumn(1, AfxLoadStringOr(22, "Value:"), LVCFMT_LEFT, client.Width() - description);
    for (size_t i = 0; i < m_texts.size(); ++i) {
        const int row = grid->InsertItem(static_cast<int>(i), m_texts[i] ? m_texts[i]->GetText() : CString());
        grid->SetItemText(row, 1, "");
    }
    if (!m_texts.empty()) grid->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (CWnd* value = GetDlgItem(IDC_VALUE)) value->EnableWindow(!m_texts.empty());
    return TRUE;
}

void CDLayoutAttribs::OnGridChanged(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    const int row = SelectedRow();
    CWnd* value = GetDlgItem(IDC_VALUE);
    if (!value || row < 0) return;
    m_bLoading = TRUE;
    value->SetWindowText(Grid()->GetItemText(row, 1));
    m_bLoading = FALSE;
}

void CDLayoutAttribs::OnValueChanged() {
    const int row = SelectedRow();
    CWnd* value = GetDlgItem(IDC_VALUE);
    if (m_bLoading || !value || row < 0) return;
    CString text;
    value->GetWindowText(text);
    Grid()->SetItemText(row, 1, text);
}

void CDLayoutAttribs::OnOK() {
    CListCtrl* grid = Grid();
    CQZVdb* vdb = m_pVdb ? m_pVdb : (g_pActiveDoc ? g_pActiveDoc->GetVdb() : nullptr);
    std::vector<CEntityText*> filled;
    {
        // The copies belong to no database's list yet: nothing to undo.
        CUndoSuspender suspend;
        for (size_t i = 0; i < m_texts.size(); ++i) {
            auto* copy = m_texts[i] ? dynamic_cast<CEntityText*>(m_texts[i]->Clone()) : nullptr;
            if (!copy) continue;
            copy->SetText(grid ? grid->GetItemText(static_cast<int>(i), 1) : CString());
            copy->SetVdb(vdb);
            filled.push_back(copy);
        }
    }
    m_texts = std::move(filled);
    CProgramDialog::OnOK();
}
