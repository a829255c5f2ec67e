/*
 * Builds the template in code and registers it on first use; the framework's data exchange then
 * copies both check boxes to and from the members.
 */
#include "output/dialogs/attribdefault.h"

AFX_DLGTEMPLATE AttributeDefaultTemplate() {
    using D = CDAttributeDefault;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Default attributes for new objects";
    t.size = CSize(220, 84);
    t.items = {
            AfxDlgItem(-1, AfxCtl::Static,
                       "Set the selected object's attributes as default for new objects of this type.", 7, 7, 206, 18),
            AfxDlgItem(D::IDC_FOR_ALL, AfxCtl::CheckBox, "Use as default for all new objects.", 7, 30, 206, 10,
                       WS_TABSTOP),
            AfxDlgItem(D::IDC_RESET, AfxCtl::CheckBox, "Reset to default", 7, 44, 206, 10, WS_TABSTOP),
            AfxDlgItem(IDOK, AfxCtl::Button, "OK", 163, 63, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDAttributeDefault, CProgramDialog)

CDAttributeDefault::CDAttributeDefault(CWnd* parent) : CProgramDialog(IDD, parent) {
    // A template already registered under this id is kept, so the dialog can be constructed
    // repeatedly.
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(AttributeDefaultTemplate());
}

void CDAttributeDefault::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    // The two boxes are exchanged independently: both may be set at once, and the caller has to
    // decide which takes precedence.
    DDX_Check(pDX, IDC_FOR_ALL, m_bForAll);
    DDX_Check(pDX, IDC_RESET, m_bReset);
}
