/*
 * Builds the template of a small name-and-colour form and runs it. The name travels between
 * m_strName and the edit box through the data exchange, while the colour has no control value and
 * stays in m_color, which the swatch reads whenever it paints.
 */
#include "output/dialogs/editlayer.h"

AFX_DLGTEMPLATE EditLayerTemplate() {
    using D = CEditlayer;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Edit layer";
    t.size = CSize(200, 76);
    t.items = {
        AfxDlgItem(IDC_STATIC, AfxCtl::Static, "Layer name:", 7, 9, 50, 8),
        AfxDlgItem(D::IDC_NAME, AfxCtl::Edit, "", 60, 7, 133, 14, WS_TABSTOP | ES_AUTOHSCROLL),
        AfxDlgItem(IDC_STATIC, AfxCtl::Static, "Color:", 7, 30, 50, 8),
        AfxDlgItem(D::IDC_SWATCH, AfxCtl::Static, "", 60, 27, 40, 14, kPaintedPlaceStyle),
        AfxDlgItem(D::IDC_CHANGE_COLOR, AfxCtl::Button, "Change color...", 113, 27, 80, 14, WS_TABSTOP),
        AfxDlgItem(IDOK, AfxCtl::Button, "OK", 89, 55, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        AfxDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 143, 55, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CEditlayer, CProgramDialog)

BEGIN_MESSAGE_MAP(CEditlayer, CProgramDialog)
    ON_BN_CLICKED(IDC_CHANGE_COLOR, &CEditlayer::OnChangeColor)
END_MESSAGE_MAP()

CEditlayer::CEditlayer(CWnd* parent) : CProgramDialog(IDD, parent) {
    // Registered once per IDD; later instances find the template already there.
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(EditLayerTemplate());
}

void CEditlayer::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NAME, m_strName);
}

BOOL CEditlayer::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    m_swatch.SubclassDlgItem(IDC_SWATCH, this);
    // The lambda reads m_color through this at paint time, so a colour change needs only an
    // Invalidate.
    m_swatch.m_paint = [this](CDC& dc, const CRect& r) { DrawColorSwatch(dc, r, m_color); };
    CenterWindow();
    return TRUE;
}

// Accepting the colour dialog changes m_color at once, before OK closes this dialog, so a caller
// should take it only after IDOK.
void CEditlayer::OnChangeColor() {
    UpdateData(TRUE);
    CColorDialog dlg(m_color, CC_FULLOPEN, this);
    if (dlg.DoModal() != IDOK) return;
    m_color = dlg.GetColor();
    m_swatch.Invalidate();
}
