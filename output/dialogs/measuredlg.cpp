/*
 * Shows measured values as text in a unit picked from a combo box. One number serves as combo row,
 * "DefUnit" setting and unit argument of the formatting functions, so the order of the unit table
 * ties them together. The values stay in millimetres and are formatted afresh on each change, so
 * switching units adds up no rounding. CDArea reads the unit from its combo whenever it shows
 * values, while CDLength also keeps it in m_nUnit, where it can be read after the dialog closes.
 */
#include "output/dialogs/measuredlg.h"

#include "common/lengthfmt.h"
#include "view/viewhost.h"

namespace {

// The position is the unit index. A new name needs kUnitCount raised and a matching unit in the
// formatting functions.
constexpr const char* kUnits[] = {"millimeter", "centimeter", "meter", "kilometer",
                                  "inch",       "feet",       "yard",  "mile"};
constexpr int kUnitCount = 8;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0,
                bool hidden = false) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style, hidden);
}

int DefUnit() {
    int unit = 0;
    GetViewHost().GetSetting("DefUnit", unit);
    // A stored value outside 0 to 7, such as 8, falls back to millimeter.
    return unit >= 0 && unit < kUnitCount ? unit : 0;
}

// Rows must stay in table order because the row is the unit. With CBS_SORT in the template,
// centimeter would come first and be taken for unit 0.
void FillUnits(CWnd* dlg, int id, int unit) {
    auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(id));
    if (!combo) return;
    combo->ResetContent();
    for (int i = 0; i < kUnitCount; ++i) combo->AddString(kUnits[i]);
    combo->SetCurSel(unit);
}

int SelectedUnit(CWnd* dlg, int id) {
    auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(id));
    // Without a selection GetCurSel gives -1, which the range check turns into 0.
    const int unit = combo ? combo->GetCurSel() : 0;
    return unit >= 0 && unit < kUnitCount ? unit : 0;
}

}  // namespace

CString MeasureUnitName(int unit) { return unit >= 0 && unit < kUnitCount ? CString(kUnits[unit]) : CString(); }

AFX_DLGTEMPLATE AreaTemplate() {
    using D = CDArea;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Area and size";
    t.size = CSize(186, 130);
    // The combo box height of 100 includes the opened list, so it may reach past the controls
    // below it.
    t.items = {
        Ctl(-1, AfxCtl::Static, "Area:", 7, 9, 50, 8),
        Ctl(D::IDC_AREA, AfxCtl::Static, "", 60, 9, 119, 8, SS_CENTER),
        Ctl(-1, AfxCtl::Static, "Perimeter:", 7, 23, 50, 8),
        Ctl(D::IDC_PERIMETER, AfxCtl::Static, "", 60, 23, 119, 8, SS_CENTER),
        Ctl(-1, AfxCtl::Static, "Width:", 7, 37, 50, 8),
        Ctl(D::IDC_WIDTH, AfxCtl::Static, "", 60, 37, 119, 8, SS_CENTER),
        Ctl(-1, AfxCtl::Static, "Height:", 7, 51, 50, 8),
        Ctl(D::IDC_HEIGHT, AfxCtl::Static, "", 60, 51, 119, 8, SS_CENTER),
        Ctl(-1, AfxCtl::Static, "Unit:", 7, 67, 50, 8),
        Ctl(D::IDC_UNIT, AfxCtl::ComboBox, "", 60, 65, 119, 100, WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL),
        Ctl(D::IDC_COUNT_LABEL, AfxCtl::Static, "Number of selected areas:", 7, 83, 100, 8),
        Ctl(D::IDC_COUNT, AfxCtl::Static, "", 110, 83, 69, 8),
        Ctl(D::IDC_KEEP, AfxCtl::CheckBox, "Save the area object", 7, 95, 120, 10, WS_TABSTOP),
        Ctl(IDOK, AfxCtl::Button, "OK", 129, 109, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
    };
    return t;
}

AFX_DLGTEMPLATE LengthTemplate() {
    using D = CDLength;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Length";
    t.size = CSize(186, 62);
    t.items = {
        Ctl(-1, AfxCtl::Static, "Length:", 7, 9, 50, 8),
        Ctl(D::IDC_LENGTH, AfxCtl::Static, "", 60, 9, 119, 8, SS_CENTER),
        Ctl(-1, AfxCtl::Static, "Unit:", 7, 25, 50, 8),
        Ctl(D::IDC_UNIT, AfxCtl::ComboBox, "", 60, 23, 119, 100, WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL),
        Ctl(IDOK, AfxCtl::Button, "OK", 129, 41, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDArea, CProgramDialog)

BEGIN_MESSAGE_MAP(CDArea, CProgramDialog)
    ON_CBN_SELCHANGE(IDC_UNIT, &CDArea::OnSelchangeUnit)
END_MESSAGE_MAP()

CDArea::CDArea(CWnd* parent) : CProgramDialog(IDD, parent) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(AreaTemplate());
}

CString CDArea::AreaText(double squareMillimetres, int unit) {
    // FormatLength converts a length, dividing by the unit size once; an area needs that twice, so
    // the first division is done here. For 2000000 square millimetres in meters, 2000000 / 1000 =
    // 2000 is passed on and shown as 2.00. The two bytes are the superscript two in UTF-8.
    return FormatLength(squareMillimetres / MillimetresPerUnit(unit), 2, FALSE, "", "\xC2\xB2", unit, "mm");
}

CString CDArea::LengthText(double millimetres, int unit) {
    return FormatLength(millimetres, 2, FALSE, "", "", unit, "mm");
}

BOOL CDArea::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    CenterWindow();
    if (m_nCount == 0) {
        GetDlgItem(IDC_COUNT_LABEL)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_COUNT)->ShowWindow(SW_HIDE);
    }
    // m_bKeep carries the offer in and the answer out. The offer is saved before the member is
    // cleared, so a dialog that ends without OK reports FALSE.
    m_bOffered = m_bKeep;
    m_bKeep = FALSE;
    GetDlgItem(IDC_KEEP)->ShowWindow(m_bOffered ? SW_SHOW : SW_HIDE);
    // Must come before ShowValues, which reads the unit from the combo.
    FillUnits(this, IDC_UNIT, DefUnit());
    ShowValues();
    return TRUE;
}

void CDArea::ShowValues() {
    const int unit = SelectedUnit(this, IDC_UNIT);
    SetDlgItemText(IDC_AREA, AreaText(m_dArea, unit));
    SetDlgItemText(IDC_PERIMETER, LengthText(m_dPerimeter, unit));
    SetDlgItemText(IDC_WIDTH, LengthText(m_dWidth, unit));
    SetDlgItemText(IDC_HEIGHT, LengthText(m_dHeight, unit));
    CString count;
    count.Format("%d", m_nCount);
    SetDlgItemText(IDC_COUNT, count);
}

void CDArea::OnSelchangeUnit() { ShowValues(); }

void CDArea::OnOK() {
    // A box that was not offered counts as unticked. The state is read before the base class ends
    // the dialog.
    m_bKeep = m_bOffered && IsDlgButtonChecked(IDC_KEEP) == BST_CHECKED;
    CProgramDialog::OnOK();
}

IMPLEMENT_DYNAMIC(CDLength, CProgramDialog)

BEGIN_MESSAGE_MAP(CDLength, CProgramDialog)
    ON_CBN_SELCHANGE(IDC_UNIT, &CDLength::OnSelchangeUnit)
END_MESSAGE_MAP()

CDLength::CDLength(CWnd* parent) : CProgramDialog(IDD, parent), m_nUnit(DefUnit()) {
    // The unit was read in the constructor, so a caller can still change m_nUnit before the dialog
    // opens; CDArea reads the setting only in OnInitDialog.
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(LengthTemplate());
}

BOOL CDLength::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    CenterWindow();
    FillUnits(this, IDC_UNIT, m_nUnit);
    ShowValue();
    return TRUE;
}

void CDLength::ShowValue() {
    // The combo decides: the member is brought up to date first and then used for the text.
    m_nUnit = SelectedUnit(this, IDC_UNIT);
    SetDlgItemText(IDC_LENGTH, CDArea::LengthText(m_dLength, m_nUnit));
}

void CDLength::OnSelchangeUnit() { ShowValue(); }
