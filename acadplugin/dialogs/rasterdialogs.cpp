/*
 * Runs the dialogs for making, placing, resizing and describing a raster, and the length fields
 * they share. In the three that take input, OnInitDialog derives the missing values and the base
 * class writes them to the controls; a change handler then reads the controls, adjusts the fields
 * and writes them back, and OnOK reads once more before closing. Sizes stay in millimetres between
 * these steps, and ReadLengthField and WriteLengthField convert them for an inch drawing. The
 * application object carries drawing unit and scale from one placement dialog to the next, and a
 * static folder does the same for browsing.
 */
#include "acadplugin/dialogs/rasterdialogs.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "acadplugin/arxapp.h"
#include "acadplugin/dialogs/acadview.h"
#include "acadplugin/dialogs/plugres_impl.h"
#include "acadplugin/request/requestclient.h"
#include "platform/acadhost/aced.h"
#include "platform/winapi/userlocale.h"

// The position of a row is its index in the combo boxes and in m_nPaperIndex, so both lists must
// keep this order; CDNewRaster starts at index 3, A3. Inch sizes are whole numbers in this unit: 8
// 1/2 in. is 215.9 mm, stored as 2159000. CDChras shows the part of changeText before the bracket
// as the format's name.
const RasterPaperSize RasterPaperSizes[kRasterPaperSizeCount] = {
    {"A5  (210 x 148 mm)", "A5  (210 x 148 mm)", 2100000, 1480000},
    {"A4  (297 x 210 mm)", "A4  (297 x 210 mm)", 2970000, 2100000},
    {"A4S  (210 x 297 mm)", "A4S  (210 x 297 mm)", 2100000, 2970000},
    {"A3  (420 x 297 mm)", "A3  (420 x 297 mm)", 4200000, 2970000},
    {"A3L  (594 x 297 mm)", "A3L  (594 x 297 mm)", 5940000, 2970000},
    {"A3LL  (841 x 297 mm)", "A3LL  (841 x 297 mm)", 8410000, 2970000},
    {"A3LLL  (1189 x 297 mm)", "A3LLL  (1189 x 297 mm)", 11890000, 2970000},
    {"A2  (594 x 420 mm)", "A2  (594 x 420 mm)", 5940000, 4200000},
    {"A2S  (420 x 594 mm)", "A2S  (420 x 594 mm)", 4200000, 5940000},
    {"A2L  (841 x 420 mm)", "A2L  (841 x 420 mm)", 8410000, 4200000},
    {"A2LL  (1189 x 420 mm)", "A2LL  (1189 x 420 mm)", 11890000, 4200000},
    {"A1  (841 x 594 mm)", "A1  (841 x 594 mm)", 8410000, 5940000},
    {"A1L  (1189 x 594 mm)", "A1L  (1189 x 594 mm)", 11890000, 5940000},
    {"A0  (1189 x 841 mm)", "A0  (1189 x 841 mm)", 11890000, 8410000},
    {"B5  (257 x 182 mm)", "B5  (257 x 182 mm)", 2570000, 1820000},
    {"Letter  (8 1/2 x 11 in.)", "Letter  (8 1/2 x 11 in.)", 2159000, 2794000},
    {"Legal  (8 1/2 x 14 in.)", "Legal  (8 1/2 x 14 in.)", 2159000, 3556000},
    {"Executive  (7 1/4 x 10 1/2 in.)", "Executive  (7 1/4 x 10 1/2 in.)", 1841500, 2667000},
    {"ANSI A (8 1/2 x 11 in.)", "ANSI A (11 x 8 1/2 x  in.)", 2794000, 2159000},
    {"ANSI B (11 X 17 in.)", "ANSI B (17 x 11 in.)", 4318000, 2794000},
    {"ANSI C (17 X 22 in.)", "ANSI C (22 x 17 in.)", 5588000, 4318000},
    {"ANSI D (22 X 34 in.)", "ANSI D (34 x 22 in.)", 8636000, 5588000},
    {"ANSI E (34 X 44 in.)", "ANSI E (44 x 34 in.)", 11176000, 8636000},
    {"ANSI F (28 X 40 in.)", "ANSI F (40 x 28 in.)", 10160000, 7112000},
    {"ARCH A (9 X 12 in.)", "ARCH A (12 x 9 in.)", 3048000, 2286000},
    {"ARCH B (12 X 18 in.)", "ARCH B (18 x 12 in.)", 4572000, 3048000},
    {"ARCH C (18 X 24 in.)", "ARCH C (24 x 18 in.)", 6096000, 4572000},
    {"ARCH D (24 X 36 in.)", "ARCH D (36 x 24 in.)", 9144000, 6096000},
    {"ARCH E (36 X 48 in.)", "ARCH E (48 x 36 in.)", 12192000, 9144000},
    {"ARCH E1 (30 X 42 in.)", "ARCH E1 (42 x 30 in.)", 10668000, 7620000},
};

// The dialogs keep only the index of a unit, and the application object remembers it, so a new
// order would change what a remembered index means.
const char* const kDrawingUnits[kDrawingUnitCount] = {"Millimeter", "Centimeter", "Meter", "Kilometer",
                                                     "Inch",       "Feet",       "Yard",  "Mile"};

namespace {

// Bounds of the new raster's width and height, in the unit the field shows.
constexpr double kMinSizeMm = 0.01, kMaxSizeMm = 10000.0;
// The inch bounds are set on their own, not converted: 400 inches are 10160 mm, a little more than
// a metric drawing allows.
constexpr double kMinSizeIn = 0.001, kMaxSizeIn = 400.0;

// Adds 0.5 and truncates, kept inside the int range (NaN gives 0).
int RoundHalfUp(double v) {
    // 2.5 becomes 3 and 2.4 becomes 2. The range is checked before the cast because casting a
    // double outside the int range is undefined.
    v += 0.5;
    if (!(v == v)) return 0;
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// A control that is not found counts as a length field.
BOOL IsPlainField(HWND hCtl) {
    CWnd* ctl = CWnd::FromHandle(hCtl);
    return ctl && (ctl->GetExStyle() & WS_EX_TRANSPARENT) != 0;
}

// The number with the user's separators, `digits` decimals, groups of three.
CString FormatNumber(double value, int digits) {
    // NUMBERFMT takes at most 9 decimals.
    digits = std::clamp(digits, 0, 9);
    if (!std::isfinite(value)) value = 0;
    char plain[400];
    // At least six decimals are printed, so the rounding to fewer digits is left to
    // GetNumberFormat. The largest double has 309 digits before the point, which fits the buffer
    // with sign and decimals.
    std::snprintf(plain, sizeof plain, "%.*f", std::max(6, digits), value);
    // printf follows the C locale and may write a comma, while GetNumberFormat accepts only a
    // point in its input.
    for (char* p = plain; *p; ++p)
        if (*p == ',') *p = '.';
    // The format below points into these strings, so sep has to live until GetNumberFormat has
    // returned.
    const MorvalenNumberSeparators sep = MorvalenUserNumberSeparators();
    NUMBERFMT fmt{static_cast<UINT>(digits), 1, 3, const_cast<LPSTR>(sep.decimal.c_str()),
                  const_cast<LPSTR>(sep.thousand.c_str()), 1};
    char shown[600];
    // If the formatting fails, the plain text is shown, without grouping and with its six or more
    // decimals.
    return GetNumberFormat(LOCALE_USER_DEFAULT, 0, plain, &fmt, shown, sizeof shown) > 0 ? shown : plain;
}

// One folder for the whole process, returned by reference so that SetBrowseFolder can assign to
// it.
CString& BrowseFolder() {
    static CString folder;
    return folder;
}

// Callers append a name directly, so the result needs its final slash. The fallback adds one where
// it is missing; the application object's folder is returned as it stands.
CString ModuleFolder() {
    if (g_pArxApp && !g_pArxApp->m_strModuleFolder.IsEmpty()) return g_pArxApp->m_strModuleFolder;
    CString folder = GetModuleFolderFile(nullptr, "");
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/') folder += "/";
    return folder;
}

}  // namespace

// The negated test also turns NaN into 0. For 297 mm at 300 dpi the quotient is 3507.87, which
// gives 3508 pixels.
int RasterPixels(double mm, UINT dpi) {
    if (!(mm > 0)) return 0;
    return RoundHalfUp(mm / 25.4 * dpi);
}

// The height is tested with the resolution already lowered for the width, and a second lowering
// cannot break the width limit again. For 1189 x 841 mm at 2000 dpi the width allows 1399, and the
// height then brings it to 989. Truncating matters: rounding up could pass the limit again.
UINT LimitRasterDpi(double widthMm, double heightMm, UINT dpi) {
    if (widthMm > 0 && RasterPixels(widthMm, dpi) > kRasterMaxWidth)
        dpi = static_cast<UINT>(std::max(1.0, std::trunc(kRasterMaxWidth * 25.4 / widthMm)));
    if (heightMm > 0 && RasterPixels(heightMm, dpi) > kRasterMaxHeight)
        dpi = static_cast<UINT>(std::max(1.0, std::trunc(kRasterMaxHeight * 25.4 / heightMm)));
    return dpi;
}

BOOL IsMetricDrawing() {
    resbuf rb;
    // When the variable cannot be read, the drawing counts as metric.
    if (acedGetVar("LUNITS", &rb) != RTNORM || rb.restype != RTSHORT) return TRUE;
    return rb.resval.rint < 3;
}

// Reading does not fail: text that is no number gives 0, and strtod stops at the unit behind the
// number. With a point for thousands and a comma for decimals, "1.234,5 mm" becomes "1234,5 mm",
// then "1234.5 mm", and gives 1234.5.
void ReadLengthField(CDataExchange* pDX, double& value, int nIDC) {
    HWND hCtl = pDX->PrepareEditCtrl(nIDC);
    CString text;
    if (CWnd* ctl = CWnd::FromHandle(hCtl)) ctl->GetWindowText(text);
    std::string s(text.GetString());
    if (s.size() > 254) s.resize(254);
    const MorvalenNumberSeparators sep = MorvalenUserNumberSeparators();
    // This has to come before the decimal separator is replaced. Where the thousands separator is
    // a point, the other order would delete the decimal point as well.
    if (!sep.thousand.empty())
        for (size_t at; (at = s.find(sep.thousand)) != std::string::npos;) s.erase(at, sep.thousand.size());
    // The number as the field shows it, with the user's decimal separator.
    if (!sep.decimal.empty() && sep.decimal != ".") {
        const size_t at = s.find(sep.decimal);
        if (at != std::string::npos) s.replace(at, sep.decimal.size(), ".");
    }
    double v = std::strtod(s.c_str(), nullptr);
    // strtod also accepts "inf" and "nan", and returns infinity for a number too large.
    if (!std::isfinite(v)) v = 0;
    if (!IsPlainField(hCtl) && !IsMetricDrawing()) v *= 25.4;
    value = v;
}

// What is shown is rounded, so reading it back can change a value: 297 mm with no decimals is
// shown as 11.69 inches and comes back as 296.926 mm. The division works on a copy and leaves the
// caller's field alone.
void WriteLengthField(CDataExchange* pDX, int digits, double value, int nIDC) {
    HWND hCtl = pDX->PrepareEditCtrl(nIDC);
    CString unit;
    if (!IsPlainField(hCtl)) {
        if (IsMetricDrawing()) {
            unit = " mm";
        } else {
            unit = "\"";
            value /= 25.4;
            digits += 2;
        }
    }
    if (CWnd* ctl = CWnd::FromHandle(hCtl)) ctl->SetWindowText(FormatNumber(value, digits) + unit);
}

void DDX_Length(CDataExchange* pDX, int nIDC, double& value, int digits) {
    if (pDX->m_bSaveAndValidate) ReadLengthField(pDX, value, nIDC);
    else WriteLengthField(pDX, digits, value, nIDC);
}

// ---------------------------------------------------------------------------

CRasterPlacementDlg::CRasterPlacementDlg(UINT nIDTemplate, CWnd* pParent)
    : CDialog(nIDTemplate, pParent), m_hResource(AfxGetResourceHandle()) {
    // Without an application object the defaults of the class stay: index 0 and scale 1.
    if (g_pArxApp) {
        m_nUnitIndex = g_pArxApp->m_nUnitIndex;
        m_dScale = g_pArxApp->m_dScale;
    }
}

INT_PTR CRasterPlacementDlg::DoModal() {
    // The template is looked up before the window exists, so the scope in WindowProc would come
    // too late for it.
    CPluginResourceScope resources(m_hResource);
    return CDialog::DoModal();
}

LRESULT CRasterPlacementDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // DoModal's scope alone is not enough, since the host may make another table current while the
    // modal loop runs.
    CPluginResourceScope resources(m_hResource);
    return CDialog::WindowProc(message, wParam, lParam);
}

// Serves both directions. Scale and coordinates are plain fields, so their 2 and 4 decimals hold
// in inch drawings too. A read also overwrites m_strSize with the text on screen, so SizeText has
// to be called after reading, not before.
void CRasterPlacementDlg::ExchangePlacement(CDataExchange* pDX) {
    DDX_CBIndex(pDX, IDC_UNITS, m_nUnitIndex);
    DDX_Length(pDX, IDC_SCALE, m_dScale, 2);
    DDX_Length(pDX, IDC_X, m_dX, 4);
    DDX_Length(pDX, IDC_Y, m_dY, 4);
    DDX_Length(pDX, IDC_Z, m_dZ, 4);
    DDX_Text(pDX, IDC_SIZETEXT, m_strSize);
    DDX_Check(pDX, IDC_ZOOM, m_bZoom);
    DDX_Check(pDX, IDC_SAVEPATH, m_bSavePath);
}

// Must run before CDialog::OnInitDialog, whose data exchange selects m_nUnitIndex in the list.
void CRasterPlacementDlg::FillUnits() {
    if (auto* units = static_cast<CComboBox*>(GetDlgItem(IDC_UNITS))) {
        units->ResetContent();
        for (const char* unit : kDrawingUnits) units->AddString(unit);
    }
    // The index may come from the application object unchecked; one outside the list becomes 0,
    // Millimeter.
    if (m_nUnitIndex < 0 || m_nUnitIndex >= kDrawingUnitCount) m_nUnitIndex = 0;
}

// Works with the scale held at this moment, so the fields must have been read first. Scale 2 with
// 210 x 148.5 mm gives "420.0 , 297.0". The chosen drawing unit does not enter.
void CRasterPlacementDlg::SizeText(double widthMm, double heightMm) {
    m_strSize.Format("%.1lf , %.1lf", m_dScale * widthMm, m_dScale * heightMm);
}

// Both OnOK methods call this after their final read has succeeded, so Cancel leaves the
// remembered unit and scale untouched.
void CRasterPlacementDlg::Remember() {
    if (!g_pArxApp) return;
    g_pArxApp->m_nUnitIndex = m_nUnitIndex;
    g_pArxApp->m_dScale = m_dScale;
}

BOOL CRasterPlacementDlg::ReadFields() {
    // With the flag off, leaving a half-filled field brings up no range message; the ranges are
    // checked on OK.
    m_bValidate = FALSE;
    return UpdateData(TRUE);
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDNewRaster, CRasterPlacementDlg)
    ON_CBN_SELCHANGE(IDC_PAPER, &CDNewRaster::OnPaperChange)
    ON_CBN_SELCHANGE(IDC_UNITS, &CDNewRaster::OnSizeChange)
    ON_EN_KILLFOCUS(IDC_SCALE, &CDNewRaster::OnSizeChange)
    ON_EN_KILLFOCUS(IDC_WIDTH, &CDNewRaster::OnSizeChange)
    ON_EN_KILLFOCUS(IDC_HEIGHT, &CDNewRaster::OnSizeChange)
    ON_EN_KILLFOCUS(IDC_DPI, &CDNewRaster::OnSizeChange)
    ON_EN_KILLFOCUS(IDC_X, &CDNewRaster::OnPointChange)
    ON_EN_KILLFOCUS(IDC_Y, &CDNewRaster::OnPointChange)
    ON_EN_KILLFOCUS(IDC_Z, &CDNewRaster::OnPointChange)
    ON_BN_CLICKED(IDC_BROWSE, &CDNewRaster::OnBrowse)
END_MESSAGE_MAP()

CDNewRaster::CDNewRaster(CWnd* pParent) : CRasterPlacementDlg(IDD, pParent) {}

CString CDNewRaster::GetBrowseFolder() {
    // Setting an empty folder therefore brings the default back at the next call.
    if (BrowseFolder().IsEmpty()) BrowseFolder() = ModuleFolder() + "Examples/";
    return BrowseFolder();
}

void CDNewRaster::SetBrowseFolder(const CString& folder) { BrowseFolder() = folder; }

// The resolution can only go down here: after a very large size it stays lowered when a smaller
// one is chosen. SizeText uses the current m_dScale.
void CDNewRaster::SetSize(double widthMm, double heightMm) {
    SizeText(widthMm, heightMm);
    m_dWidth = widthMm;
    m_dHeight = heightMm;
    m_nDpi = LimitRasterDpi(widthMm, heightMm, m_nDpi);
}

// A3 at 300 dpi gives 4961 x 3508 pixels.
CSize CDNewRaster::GetPixelSize() const {
    return CSize(RasterPixels(m_dWidth, m_nDpi), RasterPixels(m_dHeight, m_nDpi));
}

// Lists and size are prepared before CDialog::OnInitDialog because that call writes the fields to
// the controls. A valid paper index overrides the width and height set by the caller, so a caller
// with a size of its own has to set m_nPaperIndex to -1.
BOOL CDNewRaster::OnInitDialog() {
    if (auto* paper = static_cast<CComboBox*>(GetDlgItem(IDC_PAPER)))
        for (const RasterPaperSize& row : RasterPaperSizes) paper->AddString(row.newText);
    FillUnits();
    if (m_nPaperIndex >= 0 && m_nPaperIndex < kRasterPaperSizeCount)
        SetSize(RasterPaperSizes[m_nPaperIndex].width / 10000.0, RasterPaperSizes[m_nPaperIndex].height / 10000.0);
    else
        SetSize(m_dWidth, m_dHeight);
    CDialog::OnInitDialog();
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(!m_strFileName.IsEmpty());
    return TRUE;
}

void CDNewRaster::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_PAPER, m_nPaperIndex);
    const BOOL metric = IsMetricDrawing();
    for (auto [id, value] : {std::pair<int, double*>{IDC_WIDTH, &m_dWidth}, {IDC_HEIGHT, &m_dHeight}}) {
        DDX_Length(pDX, id, *value, 2);
        // A size not above 0 would make no raster: refused like any value out of range.
        if (m_bValidate) {
            // The value is already in millimetres, so it is turned back into the unit shown; the
            // limits in a refusal then match what the user typed. The check follows the exchange
            // of the same field, as MFC requires.
            const double shown = metric ? *value : *value / 25.4;
            DDV_MinMaxDouble(pDX, shown, metric ? kMinSizeMm : kMinSizeIn, metric ? kMaxSizeMm : kMaxSizeIn);
        }
    }
    DDX_Text(pDX, IDC_DPI, m_nDpi);
    // No upper limit is needed at this point, as SetSize lowers the resolution to the pixel limits
    // afterwards.
    if (m_bValidate) DDV_MinMaxUInt(pDX, m_nDpi, 1, UINT_MAX);
    DDX_Text(pDX, IDC_FILENAME, m_strFileName);
    ExchangePlacement(pDX);
}

// The fields are read first so that values typed elsewhere survive the rewriting at the end. The
// chosen paper then replaces the width and height just read.
void CDNewRaster::OnPaperChange() {
    if (!ReadFields()) return;
    if (m_nPaperIndex >= 0 && m_nPaperIndex < kRasterPaperSizeCount)
        SetSize(RasterPaperSizes[m_nPaperIndex].width / 10000.0, RasterPaperSizes[m_nPaperIndex].height / 10000.0);
    UpdateData(FALSE);
}

// Besides the size text and the resolution this refreshes how the fields look: "100" typed as a
// width becomes "100.00 mm" in a metric drawing with a decimal point.
void CDNewRaster::OnSizeChange() {
    if (!ReadFields()) return;
    SetSize(m_dWidth, m_dHeight);
    UpdateData(FALSE);
}

void CDNewRaster::OnPointChange() {
    if (ReadFields()) UpdateData(FALSE);
}

void CDNewRaster::OnBrowse() {
    // Keeps what has been typed so far, which the UpdateData(FALSE) at the end would otherwise
    // replace with older values.
    ReadFields();
    CFileDialog dlg(FALSE, "tif", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                    "TIFF (*.tif)|*.tif|CALS (*.cal)|*.cal||", this);
    dlg.m_ofn.strInitialDir = GetBrowseFolder();
    if (dlg.DoModal() != IDOK) return;
    m_strFileName = dlg.GetPathName();
    const int slash = m_strFileName.ReverseFind('/');
    // The slash is kept, so "/a/b.tif" leaves "/a/", the same form as the default folder.
    if (slash >= 0) SetBrowseFolder(m_strFileName.Left(slash + 1));
    // nFilterIndex counts from 1. The type follows the chosen filter, not the extension of the
    // name.
    m_nFileType = dlg.m_ofn.nFilterIndex == 2 ? 1 : 0;
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(!m_strFileName.IsEmpty());
    UpdateData(FALSE);
}

void CDNewRaster::OnOK() {
    // Enter can reach OnOK even while the button is disabled, so its state is tested here again.
    CWnd* ok = GetDlgItem(IDOK);
    if (ok && !ok->IsWindowEnabled()) return;   // no file chosen yet
    // The flag is set just for this one exchange; left on, it would make later reads check ranges
    // too.
    m_bValidate = TRUE;
    const BOOL valid = UpdateData(TRUE);
    m_bValidate = FALSE;
    if (!valid) return;
    Remember();
    // Typed and confirmed with Enter, the size has not been through SetSize yet.
    SetSize(m_dWidth, m_dHeight);
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDLTAttache, CRasterPlacementDlg)
    ON_CBN_SELCHANGE(IDC_UNITS, &CDLTAttache::OnFieldChange)
    ON_EN_KILLFOCUS(IDC_SCALE, &CDLTAttache::OnFieldChange)
    ON_EN_KILLFOCUS(IDC_X, &CDLTAttache::OnFieldChange)
    ON_EN_KILLFOCUS(IDC_Y, &CDLTAttache::OnFieldChange)
    ON_EN_KILLFOCUS(IDC_Z, &CDLTAttache::OnFieldChange)
END_MESSAGE_MAP()

CDLTAttache::CDLTAttache(CWnd* pParent) : CRasterPlacementDlg(IDD, pParent) {}

void CDLTAttache::SetSize() { SizeText(m_dRasterWidth, m_dRasterHeight); }

// The size text is made before the base class writes the fields, and needs m_dRasterWidth and
// m_dRasterHeight set by then.
BOOL CDLTAttache::OnInitDialog() {
    FillUnits();
    SetSize();
    CDialog::OnInitDialog();
    return TRUE;
}

void CDLTAttache::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    ExchangePlacement(pDX);
}

// The read brings in the new scale, SetSize recalculates the text with it, and the write shows the
// result.
void CDLTAttache::OnFieldChange() {
    if (!ReadFields()) return;
    SetSize();
    UpdateData(FALSE);
}

void CDLTAttache::OnOK() {
    m_bValidate = TRUE;
    const BOOL valid = UpdateData(TRUE);
    m_bValidate = FALSE;
    if (!valid) return;
    Remember();
    // Calculated again after the last read, so m_strSize fits the confirmed scale when the caller
    // looks at it.
    SetSize();
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDChras, CDialog)
    ON_CBN_SELCHANGE(IDC_PAPER, &CDChras::OnPaperChange)
    ON_EN_KILLFOCUS(IDC_NEWWIDTH, &CDChras::OnSizeChange)
    ON_EN_KILLFOCUS(IDC_NEWHEIGHT, &CDChras::OnSizeChange)
    ON_EN_KILLFOCUS(IDC_NEWDPI, &CDChras::OnSizeChange)
END_MESSAGE_MAP()

CDChras::CDChras(CWnd* pParent) : CDialog(IDD, pParent), m_hResource(AfxGetResourceHandle()) {}

INT_PTR CDChras::DoModal() {
    CPluginResourceScope resources(m_hResource);
    return CDialog::DoModal();
}

LRESULT CDChras::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CPluginResourceScope resources(m_hResource);
    return CDialog::WindowProc(message, wParam, lParam);
}

// Meant for after IDOK, when OnOK has brought size and resolution to their final values.
CSize CDChras::GetNewPixelSize() const {
    return CSize(RasterPixels(m_dNewWidth, m_nNewDpi), RasterPixels(m_dNewHeight, m_nNewDpi));
}

// Derives the current size from pixels and resolution and looks for a paper that fits. 4961 x 3508
// pixels at 300 dpi give 4200313 x 2970107, within 5 mm of A3, so the format is A3 and the size
// becomes exactly 420 x 297 mm.
BOOL CDChras::OnInitDialog() {
    if (auto* paper = static_cast<CComboBox*>(GetDlgItem(IDC_PAPER)))
        for (const RasterPaperSize& row : RasterPaperSizes) paper->AddString(row.changeText);
    m_nNewDpi = m_nDpi;
    // The size in 1/10000 mm; without a resolution there is no size.
    auto tenThousandths = [this](int px) {
        // 254000 is 25.4 mm per inch in 1/10000 mm.
        return m_nDpi > 0 && px > 0 ? static_cast<long long>(double(px) / m_nDpi * 254000 + 0.5) : 0LL;
    };
    long long w = tenThousandths(m_sizePixels.cx), h = tenThousandths(m_sizePixels.cy);
    m_strFormat = kAltered;
    m_nPaperIndex = -1;
    for (int i = 0; i < kRasterPaperSizeCount; ++i) {
        const RasterPaperSize& row = RasterPaperSizes[i];
        // Both sides must differ by less than 5 mm, and the first matching row wins. Orientation
        // counts: 297 x 420 mm is not taken for A3.
        if (std::llabs(row.width - w) < 50000 && std::llabs(row.height - h) < 50000) {
            m_nPaperIndex = i;
            const CString text(row.changeText);
            const int open = text.Find('(');
            m_strFormat = open >= 0 ? text.Left(open) : text;
            w = row.width;
            h = row.height;
            break;
        }
    }
    // The new size starts equal to the current one, so OK without a change asks for no resizing.
    m_dWidth = m_dNewWidth = w / 10000.0;
    m_dHeight = m_dNewHeight = h / 10000.0;
    CDialog::OnInitDialog();
    return TRUE;
}

void CDChras::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // The current values are shown only: read back they would be rounded.
    if (!pDX->m_bSaveAndValidate) {
        DDX_Text(pDX, IDC_FORMAT, m_strFormat);
        DDX_Length(pDX, IDC_CURWIDTH, m_dWidth, 0);
        DDX_Length(pDX, IDC_CURHEIGHT, m_dHeight, 0);
        DDX_Text(pDX, IDC_CURDPI, m_nDpi);
    }
    DDX_CBIndex(pDX, IDC_PAPER, m_nPaperIndex);
    DDX_Length(pDX, IDC_NEWWIDTH, m_dNewWidth, 0);
    DDX_Length(pDX, IDC_NEWHEIGHT, m_dNewHeight, 0);
    DDX_Text(pDX, IDC_NEWDPI, m_nNewDpi);
    // Limit may lower the resolution after this check but not below 20: even at the largest
    // height, 10000 mm, it still allows 83 dpi.
    if (m_bValidate) DDV_MinMaxUInt(pDX, m_nNewDpi, 20, 2000);
}

// The sizes are clamped first because LimitRasterDpi ignores a size of 0, which is what an
// unreadable field gives; such a field becomes 1 mm.
void CDChras::Limit() {
    m_dNewWidth = std::clamp(m_dNewWidth, 1.0, 10000.0);
    m_dNewHeight = std::clamp(m_dNewHeight, 1.0, 10000.0);
    m_nNewDpi = LimitRasterDpi(m_dNewWidth, m_dNewHeight, m_nNewDpi);
}

void CDChras::OnPaperChange() {
    m_bValidate = FALSE;
    if (!UpdateData(TRUE)) return;
    if (m_nPaperIndex >= 0 && m_nPaperIndex < kRasterPaperSizeCount) {
        m_dNewWidth = RasterPaperSizes[m_nPaperIndex].width / 10000.0;
        m_dNewHeight = RasterPaperSizes[m_nPaperIndex].height / 10000.0;
    }
    UpdateData(FALSE);
    // Takes the size back as the fields show it, so the limits apply to the rounded value. In an
    // inch drawing 420 mm is shown as 16.54 inches and returns as 420.116 mm.
    UpdateData(TRUE);
    Limit();
    UpdateData(FALSE);
}

void CDChras::OnSizeChange() {
    m_bValidate = FALSE;
    if (!UpdateData(TRUE)) return;
    Limit();
    UpdateData(FALSE);
}

void CDChras::OnOK() {
    m_bValidate = TRUE;
    const BOOL valid = UpdateData(TRUE);
    m_bValidate = FALSE;
    if (!valid) return;
    // Sizes are compared in whole millimetres because the fields round: 420.116 mm read back from
    // an inch field still equals the current 420.
    auto changed = [this] {
        return m_nNewDpi != m_nDpi || RoundHalfUp(m_dNewWidth) != RoundHalfUp(m_dWidth) ||
               RoundHalfUp(m_dNewHeight) != RoundHalfUp(m_dHeight);
    };
    // Typed and confirmed with Enter, a new size has not been limited yet;
    // an unchanged one stays as it is.
    if (changed()) Limit();
    // Asked a second time because Limit may have brought the values back to the current ones.
    m_bResize = changed();
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------

CDProperties::CDProperties(CWnd* pParent) : CDialog(IDD, pParent), m_hResource(AfxGetResourceHandle()) {}

INT_PTR CDProperties::DoModal() {
    CPluginResourceScope resources(m_hResource);
    return CDialog::DoModal();
}

LRESULT CDProperties::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CPluginResourceScope resources(m_hResource);
    return CDialog::WindowProc(message, wParam, lParam);
}

long long CDProperties::RasterBytes(int depth, int width, int height) {
    // The cast comes first so that the whole product is formed in 64 bits: 24 x 65535 x 32767 is
    // about 51.5 billion bits, far beyond an int. Dividing last drops only a fraction of the
    // total.
    return static_cast<long long>(depth) * width * height / 8;
}

void CDProperties::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // Ties m_tree to the control during the first exchange; until then m_tree has no window.
    DDX_Control(pDX, IDC_TREE, m_tree);
}

// Here the base class goes first, since its data exchange attaches the tree that the next lines
// use. If the picture cannot be loaded, the tree is filled without images. The list is a member
// because the control only refers to it and does not own it.
BOOL CDProperties::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_images.Create(kBitmapId, 16, 0, RGB(255, 255, 255))) m_tree.SetImageList(&m_images, 0);
    Fill();
    return TRUE;
}

// Image 0 marks the root, 1 a line of text and 2 a group.
void CDProperties::Fill() {
    m_tree.DeleteAllItems();
    HTREEITEM root = m_tree.InsertItem("Current raster", 0, 0);
    auto leaf = [this](HTREEITEM parent, const CString& text) { m_tree.InsertItem(text, 1, 1, parent); };
    CString text;
    text.Format("%s %s", "File name:", m_strFilePath.GetString());
    leaf(root, text);
    long long fileSize = 0;
    struct stat st {};
    // With no path, a missing file or something other than a regular file, the line still appears,
    // with 0 bytes.
    if (!m_strFilePath.IsEmpty() && ::stat(m_strFilePath.GetString(), &st) == 0 && S_ISREG(st.st_mode))
        fileSize = st.st_size;
    text.Format("%s %lld bytes", "File size:", fileSize);
    leaf(root, text);
    text.Format("%s %s", "File type:", "");
    leaf(root, text);
    text.Format("%s %u dpi", "Resolution:", m_nDpi);
    leaf(root, text);
    // Keeps the shift within what a signed 64-bit number can hold; the depth in brackets is shown
    // unclamped. Depth 24 gives 16777216 colors.
    const int depth = std::clamp(m_nColorDepth, 0, 62);
    text.Format("%s %lld (%d bit)", "Number of colors:", 1LL << depth, m_nColorDepth);
    leaf(root, text);
    text.Format("%s %lld bytes", "Raster size:", RasterBytes(m_nColorDepth, m_sizePixels.cx, m_sizePixels.cy));
    leaf(root, text);

    HTREEITEM dwg = m_tree.InsertItem("Size in DWG units", 2, 2, root);
    text.Format("%s %.2lf:%.2lf", "Insertion point:", m_ptOrigin.x, m_ptOrigin.y);
    leaf(dwg, text);
    leaf(dwg, FormatAcadLength(m_vU.x, 2, FALSE, "Width: "));
    leaf(dwg, FormatAcadLength(m_vV.y, 2, FALSE, "Height: "));

    HTREEITEM doc = m_tree.InsertItem("Document size", 2, 2, root);
    // A resolution of 0 gives 0 mm instead of a division by zero.
    auto mm = [this](int px) { return m_nDpi > 0 ? double(px) / m_nDpi * 25.4 : 0.0; };
    leaf(doc, FormatAcadLength(mm(m_sizePixels.cx), 0, TRUE, "Width: "));
    leaf(doc, FormatAcadLength(mm(m_sizePixels.cy), 0, TRUE, "Height: "));
    text.Format("%s%d pixel", "Width: ", m_sizePixels.cx);
    leaf(doc, text);
    text.Format("%s%d pixel", "Height: ", m_sizePixels.cy);
    leaf(doc, text);
    // Comes last because a tree item without children cannot be expanded. The two groups below the
    // root stay closed.
    m_tree.Expand(root, TVE_EXPAND);
}
