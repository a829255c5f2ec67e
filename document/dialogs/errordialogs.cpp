// The error dialogs.
#include "document/dialogs/errordialogs.h"

namespace {

// Layout() hands this table out as a bare pointer with no length, so the all-zero row has to stay
// last as its end mark. The label's row names IDC_PATH in place of a border, which ties that edge
// to the path control.
CLayoutRow g_cantReadLayout[] = {
    {IDOK, kAnchorBorder, kAnchorKeep, kAnchorBorder, kAnchorBorder, kLayoutCentreH},
    {CDCantReadFile::IDC_PATH, kAnchorBorder, kAnchorBorder, kAnchorBorder, kAnchorBorder, kLayoutCentreV},
    {CDCantReadFile::IDC_LABEL, kAnchorBorder, kAnchorKeep, kAnchorBorder, CDCantReadFile::IDC_PATH, kLayoutCentreH},
    {0, 0, 0, 0, 0, 0},
};

}  // namespace

AFX_DLGTEMPLATE CantReadFileTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = CDCantReadFile::IDD;
    t.caption = "Error";
    t.size = CSize(250, 82);
    t.style |= WS_THICKFRAME;
    // The controls are centred by hand in the width of 250: label 75 + 100 + 75, path 7 + 236 + 7,
    // OK 100 + 50 + 100. A new width needs new x values here.
    t.items = {
        AfxDlgItem(CDCantReadFile::IDC_LABEL, AfxCtl::Static, "Can't read the file:", 75, 13, 100, 10, SS_CENTER),
        AfxDlgItem(CDCantReadFile::IDC_PATH, AfxCtl::Static, "", 7, 29, 236, 24, SS_CENTER),
        AfxDlgItem(IDOK, AfxCtl::Button, "OK", 100, 60, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
    };
    return t;
}

AFX_DLGTEMPLATE ExceptionErrorTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = CDExceptionError::IDD;
    t.caption = "Error";
    t.size = CSize(260, 86);
    // The class declares no handler for either button, so the base dialog ends with IDOK or
    // IDCANCEL and the caller of DoModal acts on the choice.
    t.items = {
        AfxDlgItem(CDExceptionError::IDC_PICTURE, AfxCtl::Static, "", 7, 7, 32, 32, SS_BITMAP),
        AfxDlgItem(CDExceptionError::IDC_TEXT, AfxCtl::Static,
                   "A serious exception error has happened, and the program has to exit.", 46, 10, 207, 28, 0),
        AfxDlgItem(IDOK, AfxCtl::Button, "Save the current work", 46, 62, 100, 16, BS_DEFPUSHBUTTON | WS_TABSTOP),
        AfxDlgItem(IDCANCEL, AfxCtl::Button, "Exit the program", 153, 62, 100, 16, WS_TABSTOP),
    };
    return t;
}

// --- can't read the file ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDCantReadFile, CResizableDialog)

CDCantReadFile::CDCantReadFile(CWnd* pParent) : CResizableDialog(IDD, pParent) {
    // The template has to be registered before the dialog is created from its id. Later instances
    // find it there and skip the building.
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(CantReadFileTemplate());
    EnableVisualManagerStyle();
}

CLayoutRow* CDCantReadFile::Layout() { return g_cantReadLayout; }

void CDCantReadFile::DoDataExchange(CDataExchange* pDX) {
    CResizableDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_PATH, m_strPath);
}

BOOL CDCantReadFile::OnInitDialog() {
    const BOOL result = CResizableDialog::OnInitDialog();
    MessageBeep(MB_ICONEXCLAMATION);
    return result;
}

// --- exception error ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDExceptionError, CBCGPDialog)

CDExceptionError::CDExceptionError(CWnd* pParent) : CBCGPDialog(IDD, pParent) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(ExceptionErrorTemplate());
    EnableVisualManagerStyle();
}

BOOL CDExceptionError::OnInitDialog() {
    const BOOL result = CBCGPDialog::OnInitDialog();
    // A missing control or bitmap is passed over, so the text and both buttons still appear
    // without the picture.
    if (auto* picture = static_cast<CStatic*>(GetDlgItem(IDC_PICTURE)))
        if (HBITMAP bitmap = AfxLoadBitmap(IDB_PICTURE)) picture->SetBitmap(bitmap);
    return result;
}
