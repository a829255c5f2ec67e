/*
 * Asks whether curves are split into lines and into how many, keeping the count within 1 to 50.
 * Setup clamps the count, attaches and ranges the slider, fills the controls and then sets their
 * enabled state, in that order. After that, each click on the check box refreshes the enabled
 * state.
 */
#include "output/dialogs/explodedlg.h"

#include <algorithm>

namespace {

using D = CDExplode;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

// Limits shared by the clamp and the slider range, so both must change together.
constexpr int kFewest = 1, kMost = 50;

}  // namespace

AFX_DLGTEMPLATE ExplodeTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Explode";
    t.size = CSize(200, 76);
    t.items = {
        Ctl(D::IDC_TO_LINES, AfxCtl::CheckBox, "Explode Bezier curves to lines", 7, 7, 186, 10, WS_TABSTOP),
        // The slider's value text, its unit taken from the label.
        Ctl(D::IDC_LINES_TEXT, AfxCtl::Static, " lines", 7, 22, 60, 8),
        Ctl(D::IDC_LINES, AfxCtl::Slider, "", 7, 32, 186, 14, WS_TABSTOP),
        Ctl(IDOK, AfxCtl::Button, "Explode", 89, 55, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 143, 55, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDExplode, CProgramDialog)

BEGIN_MESSAGE_MAP(CDExplode, CProgramDialog)
    ON_BN_CLICKED(IDC_TO_LINES, &CDExplode::OnToLines)
END_MESSAGE_MAP()

CDExplode::CDExplode(CWnd* parent) : CProgramDialog(IDD, parent) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(ExplodeTemplate());
}

void CDExplode::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_TO_LINES, m_bToLines);
    DDX_Slider(pDX, IDC_LINES, m_nLines);
}

BOOL CDExplode::OnInitDialog() {
    // Clamped before any transfer to the controls: 0 becomes 1 and 80 becomes 50.
    m_nLines = std::clamp(m_nLines, kFewest, kMost);
    CProgramDialog::OnInitDialog();
    m_lines.SubclassDlgItem(IDC_LINES, this);
    m_lines.Init(kFewest, kMost, 0, FALSE, "Use.Predefined.Unit");
    m_lines.SetSliderRange(kFewest, kMost, 1);
    // Transfers the values again now that the slider is attached and has its range. EnableLines
    // must follow, because it reads the check box itself.
    UpdateData(FALSE);
    EnableLines();
    return TRUE;
}

void CDExplode::OnToLines() { EnableLines(); }

// Reads the control and not m_bToLines, which a click leaves unchanged until the next
// UpdateData(TRUE). A missing box counts as unchecked.
void CDExplode::EnableLines() {
    auto* box = static_cast<CButton*>(GetDlgItem(IDC_TO_LINES));
    const BOOL on = box && box->GetCheck() == BST_CHECKED;
    for (int id : {IDC_LINES, IDC_LINES_TEXT})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}
