/*
 * Shows one grid row per attribute text and, on OK, turns the typed values into fresh copies of
 * those texts. Row i of the grid stands for m_texts[i] from OnInitDialog until OnOK, so rows must
 * not be sorted, added or removed in between.
 */
#include "output/dialogs/layoutattribs.h"

#include "vector/enttext.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

AFX_DLGTEMPLATE LayoutAttribsTemplate() {
    using D = CDLayoutAttribs;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Layout attribute";
    t.size = CSize(260, 170);
    t.items = {
            // The grid takes this place when the dialog opens.
            AfxDlgItem(D::IDC_GRID, AfxCtl::Static, "", 7, 7, 246, 136, 0, true),
            AfxDlgItem(IDOK, AfxCtl::Button, "OK", 149, 149, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
            AfxDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 203, 149, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDLayoutAttribs, CProgramDialog)

CDLayoutAttribs::CDLayoutAttribs(CWnd* parent) : CProgramDialog(IDD, parent) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(LayoutAttribsTemplate());
}

BOOL CDLayoutAttribs::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    CWnd* place = GetDlgItem(IDC_GRID);
    if (!place) return TRUE;
    CRect r;
    place->GetWindowRect(&r);
    // The placeholder's rectangle is taken in dialog coordinates before it is destroyed, because
    // the grid takes over its place and its id.
    ScreenToClient(&r);
    place->DestroyWindow();
    if (!m_grid.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, r, this, IDC_GRID)) return TRUE;
    CRect client;
    m_grid.GetClientRect(&client);
    // A client width of 400 gives 120 for the description and the remaining 280 for the value.
    const int description = client.Width() * 30 / 100;
    m_grid.InsertColumn(0, AfxLoadStringOr(21, "Description:"), description);
    m_grid.InsertColumn(1, AfxLoadStringOr(22, "Value:"), client.Width() - description);
    for (CEntityText* text : m_texts) {
        CBCGPGridRow* row = m_grid.CreateRow();
        // A null text still gets an empty row, which keeps row numbers equal to indexes in
        // m_texts.
        row->GetItem(0)->SetValue(text ? text->GetText() : CString());
        row->GetItem(0)->AllowEdit(FALSE);
        m_grid.AddRow(row, FALSE);
    }
    if (!m_texts.empty()) m_grid.SetCurSel(0);
    return TRUE;
}

void CDLayoutAttribs::OnOK() {
    // A value still being typed counts.
    m_grid.EndEditItem(TRUE);
    CQZVdb* vdb = m_pVdb ? m_pVdb : (g_pActiveDoc ? g_pActiveDoc->GetVdb() : nullptr);
    std::vector<CEntityText*> filled;
    {
        // The copies belong to no database's list yet: nothing to undo.
        CUndoSuspender suspend;
        for (size_t i = 0; i < m_texts.size(); ++i) {
            auto* copy = m_texts[i] ? dynamic_cast<CEntityText*>(m_texts[i]->Clone()) : nullptr;
            // Null entries are skipped, so the resulting array can be shorter than the one given.
            if (!copy) continue;
            const CBCGPGridRow* row = m_grid.GetRow(static_cast<int>(i));
            copy->SetText(row ? row->GetItem(1)->GetValue() : CString());
            copy->SetVdb(vdb);
            filled.push_back(copy);
        }
    }
    // Only the pointers are replaced; the texts given are not deleted here.
    m_texts = std::move(filled);
    CProgramDialog::OnOK();
}
