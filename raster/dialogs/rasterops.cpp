/*
 * Registers the templates and strings of a set of small raster dialogs and implements the dialogs
 * themselves. An OnInitDialog here prepares members and slider ranges, then calls the base class,
 * whose data exchange copies the members into the controls; steps that depend on the filled
 * controls follow that call. On OK the exchange runs the other way, and a failed check keeps the
 * dialog open. The calibration and scale dialogs write the page scale through the document
 * pointer, the colour depth dialog converts the raster itself, and the others leave their result
 * in members for the caller.
 */
#include "raster/dialogs/rasterops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/winapi/userlocale.h"
#include "raster/rasterhost.h"
#include "raster/traster.h"

namespace {

AFX_DLGITEM Item(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

AFX_DLGTEMPLATE Template(UINT id, LPCTSTR caption, int cx, int cy) {
    AFX_DLGTEMPLATE t;
    t.id = id;
    t.caption = caption;
    t.size = CSize(cx, cy);
    return t;
}

// The two scale numbers, shared by the calibration and the document scale.
void AddScaleItems(AFX_DLGTEMPLATE& t, int y) {
    t.items.push_back(Item(IDC_STATIC, AfxCtl::Static, "Scale:", 7, y + 2, 30, 10));
    t.items.push_back(Item(IDC_SCALE_LEFT, AfxCtl::Edit, "", 40, y, 40, 14, WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL));
    t.items.push_back(Item(IDC_STATIC, AfxCtl::Static, ":", 83, y + 2, 5, 10));
    t.items.push_back(Item(IDC_SCALE_RIGHT, AfxCtl::Edit, "", 90, y, 40, 14, WS_TABSTOP | ES_AUTOHSCROLL));
}

// WS_GROUP on the OK button ends the group opened by an earlier control. In the calibration dialog
// that is what limits the radio group to its two buttons.
void AddButtons(AFX_DLGTEMPLATE& t, LPCTSTR ok, int x) {
    t.items.push_back(Item(IDOK, AfxCtl::Button, ok, x, 7, 50, 14, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON));
    t.items.push_back(Item(IDCANCEL, AfxCtl::Button, "Cancel", x, 25, 50, 14, WS_TABSTOP));
}

// The order carries meaning: CDCallibrate::OnOK takes indices 0 to 3 as metric and 4 to 7 as inch
// based, and the index is also what is stored as the default unit.
const LPCTSTR kCalibUnits[8] = {"Millimeter", "Centimeter", "Meter", "Kilometer", "Inch", "Feet", "Yard", "Mile"};
const LPCTSTR kSetScaleUnits[8] = {"millimeter", "centimeter", "meter", "kilometer", "inch", "feet", "yard", "mile"};
// The item index is the key to ItemBits, ItemMaxColors and ItemOfDepth, and is compared with plain
// numbers in OnSelChange, ShowWantedColors and OnOK, so a reordering has to reach all of them.
const LPCTSTR kDepthItems[7] = {"1 - bit, black/white", "4 - bit, color", "8 - bit, color", "8 - bit, color dithered",
                                "8 - bit, gray scale", "24- bit color", "32- bit color"};

void FillCombo(CWnd* dlg, int id, const LPCTSTR* items, int n) {
    auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(id));
    // The exchange towards the controls can run more than once; a list that already has items is
    // left alone, or each run would append them again.
    if (!combo || combo->GetCount() > 0) return;
    for (int i = 0; i < n; ++i) combo->AddString(items[i]);
}

// The page scale of the document, 1 when there is none.
double PageScale(IRasterOpsDoc* doc) {
    double* s = doc ? doc->GetPageScale() : nullptr;
    // Zero, infinity and NaN also fall back to 1, because ScaleToSides may divide by the result.
    return s && std::isfinite(*s) && *s != 0 ? *s : 1.0;
}

// A scale above 1 shows as 1 : scale, any other as (1 / scale) : 1.
void ScaleToSides(double scale, double& left, double& right) {
    // A scale of 50 becomes 1 : 50 and 0.5 becomes 2 : 1. The OK handlers reverse this as right /
    // left, giving 50 and 0.5 again.
    if (scale > 1) {
        left = 1;
        right = scale;
    } else {
        left = 1 / scale;
        right = 1;
    }
}

}  // namespace

// Has to run before one of the dialogs is opened, since they name their template only by ID. Some
// control IDs serve two templates, such as IDC_SIZE_SLIDER for speckle size and colour count, so
// changing one touches both dialogs.
void RegisterRasterOpsResources() {
    CResourceTable& r = AfxGetResources();
    r.AddString(IDS_RASTEROPS_DESPECKLE, "Delete speckles");
    r.AddString(IDS_RASTEROPS_FILLHOLES, "Fill holes");
    r.AddString(IDS_RASTEROPS_INCH, "inch");

    AFX_DLGTEMPLATE t = Template(IDD_RASTEROPS_CALIBRATE, "Calibration", 200, 96);
    AddScaleItems(t, 8);
    t.items.push_back(Item(IDC_STATIC, AfxCtl::Static, "Unit:", 7, 30, 30, 10));
    // For a drop-down combo box the height covers the opened list as well, which is why it reaches
    // over the controls below.
    t.items.push_back(Item(IDC_CALIB_UNIT, AfxCtl::ComboBox, "", 40, 28, 90, 80, WS_TABSTOP | CBS_DROPDOWNLIST));
    t.items.push_back(Item(IDC_STATIC, AfxCtl::GroupBox, "Type", 7, 48, 123, 40));
    // Only the first radio button carries WS_GROUP. DDX_Radio starts from it and numbers the
    // buttons up to the next group, so m_nType is 0 for Calibrate and 1 for Simple scaling.
    t.items.push_back(Item(IDC_CALIB_TYPE0, AfxCtl::RadioButton, "Calibrate", 14, 60, 100, 10, WS_TABSTOP | WS_GROUP));
    t.items.push_back(Item(IDC_CALIB_TYPE1, AfxCtl::RadioButton, "Simple scaling", 14, 72, 100, 10));
    AddButtons(t, "Continue", 143);
    r.AddDialog(t);

    t = Template(IDD_RASTEROPS_SCALE, "Document scale", 200, 40);
    AddScaleItems(t, 8);
    AddButtons(t, "OK", 143);
    r.AddDialog(t);

    t = Template(IDD_RASTEROPS_SETSCALE, "Type in the distance between the 2 points", 200, 56);
    t.items.push_back(Item(IDC_STATIC, AfxCtl::GroupBox, "Distance", 7, 7, 128, 40));
    t.items.push_back(Item(IDC_SETSCALE_DISTANCE, AfxCtl::Edit, "", 14, 22, 56, 14, WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL));
    t.items.push_back(Item(IDC_SETSCALE_UNIT, AfxCtl::ComboBox, "", 74, 22, 56, 80, WS_TABSTOP | CBS_DROPDOWNLIST));
    AddButtons(t, "OK", 143);
    r.AddDialog(t);

    t = Template(IDD_RASTEROPS_DESPECKLE, "Delete speckles", 200, 56);
    t.items.push_back(Item(IDC_STATIC, AfxCtl::Static, "Speckle size:", 7, 9, 50, 10));
    t.items.push_back(Item(IDC_SIZE_SLIDER, AfxCtl::Slider, "", 7, 20, 90, 14, WS_TABSTOP | WS_GROUP | TBS_HORZ));
    t.items.push_back(Item(IDC_SIZE_BUDDY, AfxCtl::Static, "", 100, 22, 36, 10));
    t.items.push_back(Item(IDC_ONLY_SELECTED, AfxCtl::CheckBox, "Only selected area", 7, 40, 120, 10, WS_TABSTOP | BS_AUTOCHECKBOX));
    AddButtons(t, "OK", 143);
    r.AddDialog(t);

    t = Template(IDD_RASTEROPS_ORTHO, "Orthogonal adjustment", 200, 92);
    t.items.push_back(Item(IDC_STATIC, AfxCtl::Static, "Max deviation:", 7, 9, 60, 10));
    t.items.push_back(Item(IDC_ORTHO_DEVIATION, AfxCtl::Slider, "", 7, 20, 90, 14, WS_TABSTOP | WS_GROUP | TBS_HORZ));
    t.items.push_back(Item(IDC_ORTHO_DEVIATION_BUDDY, AfxCtl::Static, "", 100, 22, 36, 10));
    t.items.push_back(Item(IDC_STATIC, AfxCtl::Static, "Max. adjustment:", 7, 39, 60, 10));
    t.items.push_back(Item(IDC_ORTHO_ADJUST, AfxCtl::Slider, "", 7, 50, 90, 14, WS_TABSTOP | TBS_HORZ));
    t.items.push_back(Item(IDC_ORTHO_ADJUST_BUDDY, AfxCtl::Static, "", 100, 52, 36, 10));
    t.items.push_back(Item(IDC_ONLY_SELECTED, AfxCtl::CheckBox, "Only selected entities", 7, 70, 110, 10, WS_TABSTOP | BS_AUTOCHECKBOX));
    t.items.push_back(Item(IDC_ORTHO_BASELINE, AfxCtl::CheckBox, "Baseline", 7, 80, 110, 10, WS_TABSTOP | BS_AUTOCHECKBOX));
    AddButtons(t, "Start", 143);
    r.AddDialog(t);

    t = Template(IDD_RASTEROPS_RASTERIZE, "Rasterize", 180, 40);
    t.items.push_back(Item(IDC_RASTERIZE_ONLY, AfxCtl::CheckBox, "Only selected enteties", 7, 12, 110, 10, WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX));
    AddButtons(t, "Start", 123);
    r.AddDialog(t);

    t = Template(IDD_RASTEROPS_COLORDEPTH, "Change Color depth", 250, 106);
    t.items.push_back(Item(IDC_STATIC, AfxCtl::Static, "Current depth:", 7, 9, 60, 10));
    t.items.push_back(Item(IDC_DEPTH_CURRENT, AfxCtl::Static, "", 70, 9, 110, 10));
    t.items.push_back(Item(IDC_STATIC, AfxCtl::Static, "Colors:", 7, 21, 60, 10));
    t.items.push_back(Item(IDC_DEPTH_COLORS, AfxCtl::Static, "", 70, 21, 110, 10));
    t.items.push_back(Item(IDC_STATIC, AfxCtl::Static, "Desired depth:", 7, 38, 60, 10));
    t.items.push_back(Item(IDC_DEPTH_LIST, AfxCtl::ComboBox, "", 70, 36, 110, 100, WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST));
    t.items.push_back(Item(IDC_STATIC, AfxCtl::Static, "Colors:", 7, 56, 60, 10));
    t.items.push_back(Item(IDC_SIZE_SLIDER, AfxCtl::Slider, "", 70, 54, 80, 14, WS_TABSTOP | TBS_HORZ));
    t.items.push_back(Item(IDC_DEPTH_BUDDY, AfxCtl::Static, "", 154, 56, 26, 10));
    t.items.push_back(Item(IDC_STATIC, AfxCtl::Static, "Desired colors:", 7, 74, 60, 10));
    t.items.push_back(Item(IDC_DEPTH_WANTED_COLORS, AfxCtl::Static, "", 70, 74, 110, 10));
    t.items.push_back(Item(IDC_DEPTH_SHARP, AfxCtl::CheckBox, "Sharp edges, on 1-bit", 7, 90, 120, 10, WS_TABSTOP | BS_AUTOCHECKBOX));
    AddButtons(t, "Convert", 193);
    r.AddDialog(t);
}

// --- CRasterOpsDialog ------------------------------------------------------

IMPLEMENT_DYNAMIC(CRasterOpsDialog, CBCGPDialog)
BEGIN_MESSAGE_MAP(CRasterOpsDialog, CBCGPDialog)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

void CRasterOpsDialog::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    // The scroll message names the control as a plain window pointer.
    if (auto* slider = dynamic_cast<CRasterOpsSlider*>(reinterpret_cast<CWnd*>(pScrollBar))) slider->UpdateBuddy();
}

// Called before the base OnInitDialog so that the range can be set before DDX_Slider puts in the
// position; a trackbar limits a position to the range it has at that moment. A slider that already
// has a window is not subclassed twice.
void CRasterOpsDialog::AttachSlider(CRasterOpsSlider& slider, int sliderId, int buddyId) {
    if (!slider.m_hWnd) slider.SubclassDlgItem(static_cast<UINT>(sliderId), this);
    slider.SetBuddyWnd(GetDlgItem(buddyId));
}

// --- CDCallibrate ------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDCallibrate, CRasterOpsDialog)

CDCallibrate::CDCallibrate(IRasterOpsDoc* pDoc, CWnd* pParent) : CRasterOpsDialog(IDD_RASTEROPS_CALIBRATE, pParent), m_pDoc(pDoc) {}

void CDCallibrate::DoDataExchange(CDataExchange* pDX) {
    // The list must be filled before DDX_CBIndex below can select an item in it.
    if (!pDX->m_bSaveAndValidate) FillCombo(this, IDC_CALIB_UNIT, kCalibUnits, 8);
    DDX_Text(pDX, IDC_SCALE_LEFT, m_dLeft);
    // Each range check directly follows the transfer of its own field, so that a failure returns
    // the focus to that field. The lower limit also keeps OnOK from dividing by zero.
    DDV_MinMaxDouble(pDX, m_dLeft, 0.0001, 100000);
    DDX_Text(pDX, IDC_SCALE_RIGHT, m_dRight);
    DDV_MinMaxDouble(pDX, m_dRight, 0.0001, 100000);
    DDX_CBIndex(pDX, IDC_CALIB_UNIT, m_nUnit);
    DDX_Radio(pDX, IDC_CALIB_TYPE0, m_nType);
}

BOOL CDCallibrate::OnInitDialog() {
    // Written as a negated comparison so that NaN counts as unset too. A usable scale put in
    // m_dScale beforehand takes precedence over the document's.
    if (!(std::fabs(m_dScale) >= 0.0001)) m_dScale = PageScale(m_pDoc);
    ScaleToSides(m_dScale, m_dLeft, m_dRight);
    m_nUnit = GetRasterDialogsHost().GetDefUnit();
    // A stored unit outside the list falls back to millimeter; the index is used for the combo
    // selection in the base call below.
    if (m_nUnit < 0 || m_nUnit > 7) m_nUnit = 0;
    return CRasterOpsDialog::OnInitDialog();
}

void CDCallibrate::OnOK() {
    if (!UpdateData(TRUE)) return;
    // Entering 1 : 50 gives 50, and 2 : 1 gives 0.5. The value stays in m_dScale even when there
    // is no document to take it.
    m_dScale = m_dRight / m_dLeft;
    if (double* s = m_pDoc ? m_pDoc->GetPageScale() : nullptr) *s = m_dScale;
    IRasterDialogsHost& program = GetRasterDialogsHost();
    program.SetDefUnit(m_nUnit);
    // The program's unit is only mm or inch: choosing kilometer still sets mm, and choosing mile
    // sets inch. The exact choice survives in the default unit.
    if (m_nUnit < 4) {
        program.SetUnit("mm");
    } else {
        CResString inch(IDS_RASTEROPS_INCH);
        program.SetUnit(inch.IsFound() ? CString(inch) : CString("inch"));
    }
    EndDialog(IDOK);
}

// --- CDScale -----------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDScale, CRasterOpsDialog)

CDScale::CDScale(IRasterOpsDoc* pDoc, CWnd* pParent) : CRasterOpsDialog(IDD_RASTEROPS_SCALE, pParent), m_pDoc(pDoc) {}

void CDScale::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_SCALE_LEFT, m_dLeft);
    DDV_MinMaxDouble(pDX, m_dLeft, 0.0001, 100000);
    DDX_Text(pDX, IDC_SCALE_RIGHT, m_dRight);
    DDV_MinMaxDouble(pDX, m_dRight, 0.0001, 100000);
}

BOOL CDScale::OnInitDialog() {
    if (!(std::fabs(m_dScale) >= 0.0001)) m_dScale = PageScale(m_pDoc);
    ScaleToSides(m_dScale, m_dLeft, m_dRight);
    // The two sides have to be set by now, because this call moves them into the edit fields.
    return CRasterOpsDialog::OnInitDialog();
}

void CDScale::OnOK() {
    if (!UpdateData(TRUE)) return;
    m_dScale = m_dRight / m_dLeft;
    if (double* s = m_pDoc ? m_pDoc->GetPageScale() : nullptr) *s = m_dScale;
    // Set on every OK with a document, even if the scale entered equals the old one.
    if (m_pDoc) m_pDoc->SetModifiedFlag(TRUE);
    EndDialog(IDOK);
}

// --- CDSetScale ----------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDSetScale, CRasterOpsDialog)

CDSetScale::CDSetScale(CWnd* pParent) : CRasterOpsDialog(IDD_RASTEROPS_SETSCALE, pParent) {}

void CDSetScale::DoDataExchange(CDataExchange* pDX) {
    if (!pDX->m_bSaveAndValidate) FillCombo(this, IDC_SETSCALE_UNIT, kSetScaleUnits, 8);
    DDX_Text(pDX, IDC_SETSCALE_DISTANCE, m_dDistance);
    // The scale is later divided by the distance: it must be above 0.
    if (pDX->m_bSaveAndValidate && !(m_dDistance > 0)) {
        // The negated test above also catches NaN. Fail throws, so the unit below is not read and
        // m_nUnit keeps its value, and the focus goes back to the distance field.
        AfxMessageBox("Please enter a number greater than 0.", MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    DDX_CBIndex(pDX, IDC_SETSCALE_UNIT, m_nUnit);
}

// --- CDDespecle ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDDespecle, CRasterOpsDialog)

CDDespecle::CDDespecle(CWnd* pParent) : CRasterOpsDialog(IDD_RASTEROPS_DESPECKLE, pParent) {}

void CDDespecle::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_ONLY_SELECTED, m_bOnlySelected);
    DDX_Slider(pDX, IDC_SIZE_SLIDER, m_nSize);
}

BOOL CDDespecle::OnInitDialog() {
    AttachSlider(m_slider, IDC_SIZE_SLIDER, IDC_SIZE_BUDDY);
    // Positions 1 to 20 are paired with 0.1 to 2.0, a tenth per step. m_nSize holds the position,
    // not the shown value, and is clamped to the same limits before the base call transfers it.
    m_slider.SetSliderRange(1, 20, 1);
    m_slider.Init(0.1, 2.0, 1, TRUE, "");
    m_nSize = std::clamp(m_nSize, 1, 20);
    BOOL r = CRasterOpsDialog::OnInitDialog();
    // The position arrives with the exchange in the base call, so the number beside the slider can
    // be brought up to date only now.
    m_slider.UpdateBuddy();
    // The value passed in doubles as permission: if it is zero the box stays unticked and
    // disabled, otherwise it starts ticked and the user may clear it.
    GetDlgItem(IDC_ONLY_SELECTED)->EnableWindow(m_bOnlySelected != 0);
    // Lets one template serve several commands; when the ID finds no string, the caption of the
    // template stays.
    CResString caption(m_nCaptionId);
    if (caption.IsFound()) SetWindowText(caption);
    return r;
}

// --- CDOrtho -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDOrtho, CRasterOpsDialog)

CDOrtho::CDOrtho(CWnd* pParent) : CRasterOpsDialog(IDD_RASTEROPS_ORTHO, pParent) {}

void CDOrtho::DoDataExchange(CDataExchange* pDX) {
    DDX_Slider(pDX, IDC_ORTHO_DEVIATION, m_nDeviation);
    DDX_Slider(pDX, IDC_ORTHO_ADJUST, m_nAdjust);
    DDX_Check(pDX, IDC_ONLY_SELECTED, m_bOnlySelected);
    DDX_Check(pDX, IDC_ORTHO_BASELINE, m_bBaseline);
}

BOOL CDOrtho::OnInitDialog() {
    AttachSlider(m_deviation, IDC_ORTHO_DEVIATION, IDC_ORTHO_DEVIATION_BUDDY);
    m_deviation.SetSliderRange(1, 44, 1);
    // Here position and value are the same number, 1 to 44, with the UTF-8 degree sign as suffix.
    // The adjustment slider below instead pairs 0 to 20 with 0.0 to 2.0, so m_nAdjust counts
    // tenths.
    m_deviation.Init(1, 44, 0, FALSE, "\xC2\xB0");
    AttachSlider(m_adjust, IDC_ORTHO_ADJUST, IDC_ORTHO_ADJUST_BUDDY);
    m_adjust.SetSliderRange(0, 20, 1);
    m_adjust.Init(0.0, 2.0, 1, TRUE, "");
    BOOL r = CRasterOpsDialog::OnInitDialog();
    m_deviation.UpdateBuddy();
    m_adjust.UpdateBuddy();
    GetDlgItem(IDC_ONLY_SELECTED)->EnableWindow(m_bOnlySelected != 0);
    return r;
}

// --- DRasterize ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(DRasterize, CRasterOpsDialog)

DRasterize::DRasterize(CWnd* pParent) : CRasterOpsDialog(IDD_RASTEROPS_RASTERIZE, pParent) {}

void DRasterize::DoDataExchange(CDataExchange* pDX) { DDX_Check(pDX, IDC_RASTERIZE_ONLY, m_bOnlySelected); }

BOOL DRasterize::OnInitDialog() {
    BOOL r = CRasterOpsDialog::OnInitDialog();
    CenterWindow();
    // As in the other dialogs with this box, an incoming zero leaves it disabled.
    GetDlgItem(IDC_RASTERIZE_ONLY)->EnableWindow(m_bOnlySelected != 0);
    return r;
}

// --- CDNewColorDepth ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDNewColorDepth, CRasterOpsDialog)
BEGIN_MESSAGE_MAP(CDNewColorDepth, CRasterOpsDialog)
    ON_CBN_SELCHANGE(IDC_DEPTH_LIST, &CDNewColorDepth::OnSelChange)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CDNewColorDepth::CDNewColorDepth(IRasterOpsDoc* pDoc, CWnd* pParent)
    : CRasterOpsDialog(IDD_RASTEROPS_COLORDEPTH, pParent), m_pDoc(pDoc) {}

// Items 2, 3 and 4 share 8 bits and are told apart only by the further arguments OnOK passes. An
// index outside the list, such as -1 for no selection, gives 8.
int CDNewColorDepth::ItemBits(int item) {
    static const int bits[7] = {1, 4, 8, 8, 8, 24, 32};
    return item >= 0 && item < 7 ? bits[item] : 8;
}

// The 2 for the 24 and 32 bit items is no real limit: it collapses the slider range to one value,
// which OnSelChange takes as the sign to disable the slider.
int CDNewColorDepth::ItemMaxColors(int item) {
    static const int max[7] = {2, 16, 256, 256, 256, 2, 2};
    return item >= 0 && item < 7 ? max[item] : 2;
}

// The grey flag matters at 8 bits only. Item 3 is never returned, so a dithered page shows as
// plain 8 bit colour, and a depth not listed, such as 16, ends at the 32 bit item.
int CDNewColorDepth::ItemOfDepth(int bits, BOOL grey) {
    switch (bits) {
    case 1: return 0;
    case 4: return 1;
    case 8: return grey ? 4 : 2;
    case 24: return 5;
    default: return 6;
    }
}

CString CDNewColorDepth::GroupDigits(unsigned long long value) {
    const MorvalenNumberSeparators locale = MorvalenUserNumberSeparators();
    // A locale without a thousands separator gets a space, so long numbers are still grouped.
    const std::string sep = locale.thousand.empty() ? " " : locale.thousand;
    char digits[32], shown[64];
    std::snprintf(digits, sizeof digits, "%llu", value);
    // No decimals and groups of three: with a comma as separator 16777216 shows as 16,777,216. The
    // structure only points into locale and sep, which must therefore live until the call returns.
    // If formatting fails, the plain digits are shown.
    NUMBERFMT fmt{0, 1, 3, const_cast<LPSTR>(locale.decimal.c_str()), const_cast<LPSTR>(sep.c_str()), 1};
    return GetNumberFormat(LOCALE_USER_DEFAULT, 0, digits, &fmt, shown, sizeof shown) > 0 ? CString(shown)
                                                                                        : CString(digits);
}

void CDNewColorDepth::DoDataExchange(CDataExchange* pDX) {
    DDX_CBIndex(pDX, IDC_DEPTH_LIST, m_nItem);
    DDX_Slider(pDX, IDC_SIZE_SLIDER, m_nColors);
    DDX_Check(pDX, IDC_DEPTH_SHARP, m_bSharp);
}

BOOL CDNewColorDepth::OnInitDialog() {
    FillCombo(this, IDC_DEPTH_LIST, kDepthItems, 7);
    CTRaster* raster = m_pDoc ? m_pDoc->GetRaster() : nullptr;
    // Without a raster the dialog opens as for 1 bit; OnOK then closes it without converting.
    const int bits = raster ? raster->GetBitsPerPixel() : 1;
    const BOOL grey = raster && raster->GetPage() && raster->GetPage()->IsGrayScale();
    m_nItem = ItemOfDepth(bits, grey);
    SetDlgItemText(IDC_DEPTH_CURRENT, kDepthItems[m_nItem]);
    unsigned long long colours = raster ? static_cast<unsigned long long>(std::max(raster->GetColorCount(TRUE), 0)) : 0;
    // When no colours were counted, the number the depth can hold is shown instead, so 8 bits
    // gives 256. The bound of 64 keeps the shift defined.
    if (colours < 1) colours = bits > 0 && bits < 64 ? 1ull << bits : 0;
    SetDlgItemText(IDC_DEPTH_COLORS, GroupDigits(colours));
    AttachSlider(m_slider, IDC_SIZE_SLIDER, IDC_DEPTH_BUDDY);
    m_slider.SetSliderRange(2, ItemMaxColors(m_nItem), 1);
    m_slider.Init(2, ItemMaxColors(m_nItem), 0, FALSE, "");
    m_nColors = ItemMaxColors(m_nItem);
    BOOL r = CRasterOpsDialog::OnInitDialog();
    // Selecting an item from code sends no change notification, so the handler is called by hand.
    // It reads the selection from the list and therefore has to follow the base call.
    OnSelChange();
    return r;
}

void CDNewColorDepth::OnSelChange() {
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_DEPTH_LIST));
    const int item = list ? list->GetCurSel() : m_nItem;
    const int max = ItemMaxColors(item);
    // The range is widened before the position is set; going from 1 bit to 8 bits, 256 would
    // otherwise be cut to the old maximum of 2. The user's earlier colour count is dropped on each
    // change of depth.
    m_slider.SetSliderRange(2, max, 1);
    m_slider.Init(2, max, 0, FALSE, "");
    m_slider.SetPos(max);
    m_slider.UpdateBuddy();
    m_slider.EnableWindow(max != 2);
    if (CWnd* buddy = m_slider.GetBuddyWnd()) buddy->EnableWindow(max != 2);
    CWnd* sharp = GetDlgItem(IDC_DEPTH_SHARP);
    sharp->EnableWindow(item == 0);
    // Clearing the tick as well as disabling the box keeps a choice made for 1 bit from reaching
    // the conversion to another depth.
    if (item != 0) CheckDlgButton(IDC_DEPTH_SHARP, BST_UNCHECKED);
    ShowWantedColors();
}

void CDNewColorDepth::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    // The base handler refreshes the number beside the slider; the wanted colour count is a
    // separate text and follows here.
    CRasterOpsDialog::OnHScroll(nSBCode, nPos, pScrollBar);
    ShowWantedColors();
}

void CDNewColorDepth::ShowWantedColors() {
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_DEPTH_LIST));
    const int item = list ? list->GetCurSel() : m_nItem;
    unsigned long long n = static_cast<unsigned long long>(std::max(m_slider.GetPos(), 0));
    // For the two deepest items the slider stands at 2, so the count comes from the depth:
    // 16777216 or 4294967296. The second needs the 64 bit shift.
    if (item == 5) n = 1ull << 24;
    else if (item == 6) n = 1ull << 32;
    SetDlgItemText(IDC_DEPTH_WANTED_COLORS, GroupDigits(n));
}

void CDNewColorDepth::OnOK() {
    if (!UpdateData(TRUE)) return;
    CTRaster* raster = m_pDoc ? m_pDoc->GetRaster() : nullptr;
    // With nothing to convert the dialog ends as cancelled, so the caller does not take it for a
    // change.
    if (!raster || !raster->IsLoaded()) {
        EndDialog(IDCANCEL);
        return;
    }
    CWaitCursor wait;
    // Must come before the conversion, while the raster still holds the old page.
    GetRasterHost().RecordRasterEdit(raster);
    // Only the 4 and 8 bit items pass on the slider's count; 1, 24 and 32 bits pass 0.
    const bool passCount = m_nItem >= 1 && m_nItem <= 4;
    // The last argument is FALSE for the dithered item alone. Item 3 with 64 colours thus asks for
    // 8 bits, 64 colours, no grey and FALSE at the end, while item 4 sets the grey argument.
    const int rc = raster->ChangeColorDepth(ItemBits(m_nItem), nullptr, passCount ? m_nColors : 0, m_nItem == 4,
                                            m_bSharp, m_nItem != 3);
    // The views are refreshed after a failure too. No null check is needed, because a raster could
    // only have come from m_pDoc.
    m_pDoc->UpdateAllViews();
    if (rc < 0) {
        // The page is unchanged; say why instead of reporting success.
        AfxMessageBox(raster->GetErrorText(), MB_ICONEXCLAMATION);
        EndDialog(IDCANCEL);
        return;
    }
    EndDialog(IDOK);
}
