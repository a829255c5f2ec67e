// The raster size dialogs.
#include "raster/dialogs/rastersize.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/lengthfmt.h"
#include "platform/winapi/userlocale.h"
#include "raster/dialogs/rasteropshost.h"
#include "raster/traster.h"

namespace {

// Controls join the tab order by default, so labels and group boxes pass style 0.
AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = WS_TABSTOP) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

// Any unit text other than "mm" counts as inches.
bool ProgramUnitIsMm() { return GetRasterDialogsHost().GetUnit() == "mm"; }

// A length in world units in the program unit with one decimal (three in inches) and the unit.
CString ShowUnits(int units) {
    // 10000 world units make a millimetre: 2970000 units are 297 mm.
    return FormatLength(units / 10000.0, 1, TRUE, "", "", -1, GetRasterDialogsHost().GetUnit());
}

// The text without the locale's thousands separators, with its decimal separator as '.'.
CString Plain(const CString& text) { return CString(MorvalenUserNumberToC(text.GetString()).c_str()); }

// A world size from a number of millimetres (or inches), rounded; FALSE when
// it lies outside 1 .. 99999999.
BOOL TakeUnits(double value, double unitsPer, int* out) {
    // 8.5 inches at 254000 units per inch give 2159000; 210 mm at 10000 per millimetre give
    // 2100000.
    const double u = value * unitsPer;
    if (!std::isfinite(u)) return FALSE;
    const double r = std::floor(u + 0.5);
    // The range is checked while the number is still a double, so a huge input cannot overflow the
    // int. On refusal *out stays untouched, and the callers rely on that to keep their last
    // accepted size.
    if (r < kRasterMinUnits || r > kRasterMaxUnits) return FALSE;
    *out = static_cast<int>(r);
    return TRUE;
}

// Needs the dialog's controls to exist. Items are added in paper list order and the combo box has
// no sort style, so an item's index can be handed straight to PaperListRow.
void FillSizeList(CWnd* dlg, PaperListStyle style) {
    auto* list = static_cast<CComboBox*>(dlg->GetDlgItem(IDC_RASTER_SIZELIST));
    if (!list) return;
    list->ResetContent();
    for (int i = 0; i < kPaperListCount; ++i) list->AddString(PaperListText(i, style));
}

}  // namespace

// Takes the number at the start of the text and ignores what follows, so a field showing a unit,
// such as "210.0 mm", reads as 210. Empty text, text without a leading number and infinite values
// return FALSE and leave *value alone.
BOOL ParseRasterLength(const CString& text, double* value) {
    CString t = Plain(text);
    t.Trim();
    if (t.IsEmpty()) return FALSE;
    char* end = nullptr;
    const double v = std::strtod(t.GetString(), &end);
    if (end == t.GetString() || !std::isfinite(v)) return FALSE;
    *value = v;
    return TRUE;
}

// Exchanges an edit field in the program unit with a variable that is kept in millimetres, so the
// caller never converts. The unit is asked for on each call and must not change while the dialog
// is open, or the shown number would be read in the wrong unit.
void DDX_RasterLength(CDataExchange* pDX, int nIDC, double& millimetres) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    CWnd* edit = CWnd::FromHandle(h);
    const bool mm = ProgramUnitIsMm();
    if (pDX->m_bSaveAndValidate) {
        CString text;
        edit->GetWindowText(text);
        double v = 0;
        if (!ParseRasterLength(text, &v)) {
            AfxMessageBox(AFX_IDP_PARSE_REAL, MB_ICONEXCLAMATION | MB_OK);
            // Fail leaves by an exception in MFC, so the assignment below is not reached and the
            // caller's value survives.
            pDX->Fail();
        }
        millimetres = mm ? v : v * 25.4;
    } else {
        CString s;
        // Ten significant digits without trailing zeros: 210 mm shows as "210", and 297 mm in
        // inches as "11.69291339".
        s.Format("%.10g", mm ? millimetres : millimetres / 25.4);
        edit->SetWindowText(s);
    }
}

// --- CDChangeRaster -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDChangeRaster, CBCGPDialog)
    ON_CBN_SELCHANGE(IDC_RASTER_SIZELIST, &CDChangeRaster::OnSelectSize)
    ON_EN_KILLFOCUS(IDC_RASTER_WIDTH, &CDChangeRaster::OnSizeKillFocus)
    ON_EN_KILLFOCUS(IDC_RASTER_HEIGHT, &CDChangeRaster::OnSizeKillFocus)
END_MESSAGE_MAP()

CDChangeRaster::CDChangeRaster(CWnd* pParent) : CBCGPDialog(IDD, pParent) {
    // Adds the built-in template only when none is registered under this id, and does so before
    // the dialog window is created from it.
    if (!AfxGetResources().GetDialog(IDD)) RegisterTemplate();
}

AFX_DLGTEMPLATE CDChangeRaster::Template() {
    AFX_DLGTEMPLATE t;
    t.id = IDD;
    t.caption = "Change raster";
    t.size = CSize(250, 170);
    // The combo box height of 120 includes its dropped-down list. The ids tie these items to the
    // message map and to DoDataExchange.
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Current size", 7, 7, 236, 52, 0),
        Ctl(IDC_STATIC, AfxCtl::Static, "Format:", 14, 20, 40, 8, 0),
        Ctl(IDC_CUR_FORMAT, AfxCtl::Static, "", 56, 20, 70, 8, 0),
        Ctl(IDC_STATIC, AfxCtl::Static, "DPI:", 134, 20, 30, 8, 0),
        Ctl(IDC_CUR_DPI, AfxCtl::Static, "", 166, 20, 70, 8, 0),
        Ctl(IDC_STATIC, AfxCtl::Static, "Width:", 14, 38, 40, 8, 0),
        Ctl(IDC_CUR_WIDTH, AfxCtl::Static, "", 56, 38, 70, 8, 0),
        Ctl(IDC_STATIC, AfxCtl::Static, "Height:", 134, 38, 30, 8, 0),
        Ctl(IDC_CUR_HEIGHT, AfxCtl::Static, "", 166, 38, 70, 8, 0),
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "New size", 7, 64, 236, 78, 0),
        Ctl(IDC_RASTER_SIZELIST, AfxCtl::ComboBox, "", 14, 78, 222, 120, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "Width:", 14, 100, 40, 8, 0),
        Ctl(IDC_RASTER_WIDTH, AfxCtl::Edit, "", 56, 98, 70, 14, ES_AUTOHSCROLL | WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "Height:", 134, 100, 30, 8, 0),
        Ctl(IDC_RASTER_HEIGHT, AfxCtl::Edit, "", 166, 98, 70, 14, ES_AUTOHSCROLL | WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "DPI:", 14, 122, 40, 8, 0),
        Ctl(IDC_RASTER_DPI, AfxCtl::Edit, "", 56, 120, 70, 14, ES_AUTOHSCROLL | WS_TABSTOP),
        Ctl(IDOK, AfxCtl::Button, "OK", 132, 150, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 190, 150, 50, 14),
    };
    return t;
}

void CDChangeRaster::RegisterTemplate() { AfxGetResources().AddDialog(Template()); }

CSize CDChangeRaster::GetPixelSize() const {
    return CSize(WorldToPixels(m_nNewWidth, m_nDpi), WorldToPixels(m_nNewHeight, m_nDpi));
}

// Width and height pass through here only as texts. The world sizes that GetPixelSize uses are set
// by OnInitDialog, OnSelectSize and OnSizeKillFocus, while the DPI is taken over here.
void CDChangeRaster::DoDataExchange(CDataExchange* pDX) {
    CBCGPDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CUR_DPI, m_strCurDpi);
    DDX_Text(pDX, IDC_CUR_FORMAT, m_strCurFormat);
    DDX_Text(pDX, IDC_CUR_HEIGHT, m_strCurHeight);
    DDX_Text(pDX, IDC_CUR_WIDTH, m_strCurWidth);
    DDX_CBIndex(pDX, IDC_RASTER_SIZELIST, m_nSel);
    DDX_Text(pDX, IDC_RASTER_WIDTH, m_strNewWidth);
    DDX_Text(pDX, IDC_RASTER_HEIGHT, m_strNewHeight);
    // The DPI divides the world size into pixels: the same limits as a new raster.
    DDX_Text(pDX, IDC_RASTER_DPI, m_nDpi);
    // Must directly follow the exchange of the DPI field, because a failed check returns the focus
    // to the control exchanged last.
    DDV_MinMaxInt(pDX, m_nDpi, kRasterMinDpi, kRasterMaxDpi);
}

// Works out the current size first, then looks for a paper that fits it, and fills the controls
// last. Without a loaded raster, or with a DPI of 0, the current size stays 0 x 0.
BOOL CDChangeRaster::OnInitDialog() {
    // Keeps the handlers from reading half-filled controls until the end of this method.
    m_bInit = TRUE;
    CenterWindow();
    int curW = 0, curH = 0;
    if (m_pRaster && m_pRaster->IsLoaded()) {
        m_nDpi = m_pRaster->GetDpi();
        const CSize px = m_pRaster->GetSize();
        if (m_nDpi > 0) {
            // 254000 world units make an inch: 2480 pixels at 300 DPI give 2099733 units, about
            // 210 mm. The arithmetic is done in double because the product can exceed an int.
            curW = static_cast<int>(px.cx * 254000.0 / m_nDpi + 0.5);
            curH = static_cast<int>(px.cy * 254000.0 / m_nDpi + 0.5);
        }
    }
    m_strCurDpi.Format("%d ", m_nDpi);
    m_strCurWidth = ShowUnits(curW);
    m_strCurHeight = ShowUnits(curH);
    m_strCurFormat = AfxLoadStringOr(IDS_ALTERED, "Altered ");
    m_nNewWidth = curW;
    m_nNewHeight = curH;
    m_nSel = -1;
    for (int i = 0; i < kPaperListCount; ++i) {
        const PaperSize* p = GetPaperSize(PaperListRow(i));
        // A paper matches when both sides are less than 5 mm off, and the first match wins. The
        // new size then becomes the exact paper size: 2099733 units become 2100000 for a paper of
        // that width. Without a match no list item is selected.
        if (std::abs(p->width - curW) < 50000 && std::abs(p->height - curH) < 50000) {
            m_nSel = i;
            const CString text = PaperListText(i, PaperListStyle::ChangeRaster);
            const int blank = text.Find(' ');
            // Keeps the first word of the list text with its blank, like the trailing blank of
            // "Altered ".
            m_strCurFormat = blank >= 0 ? text.Left(blank + 1) : text;
            m_nNewWidth = p->width;
            m_nNewHeight = p->height;
            break;
        }
    }
    m_strNewWidth = ShowUnits(m_nNewWidth);
    m_strNewHeight = ShowUnits(m_nNewHeight);
    CBCGPDialog::OnInitDialog();
    FillSizeList(this, PaperListStyle::ChangeRaster);
    // The base class already exchanged data while the list was empty; only now can the selection
    // take effect.
    UpdateData(FALSE);
    m_bInit = FALSE;
    return TRUE;
}

// Writes just the two size fields instead of calling UpdateData, so a DPI being typed is neither
// checked nor overwritten. Setting the text sends no focus message, so OnSizeKillFocus is not
// triggered again.
void CDChangeRaster::ShowNewSize() {
    m_strNewWidth = ShowUnits(m_nNewWidth);
    m_strNewHeight = ShowUnits(m_nNewHeight);
    SetDlgItemText(IDC_RASTER_WIDTH, m_strNewWidth);
    SetDlgItemText(IDC_RASTER_HEIGHT, m_strNewHeight);
}

void CDChangeRaster::OnSelectSize() {
    if (m_bInit) return;
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_RASTER_SIZELIST));
    m_nSel = list ? list->GetCurSel() : -1;
    const PaperSize* p = GetPaperSize(PaperListRow(m_nSel));
    // No paper belongs to the selection: the size stays as it was.
    if (!p) return;
    m_nNewWidth = p->width;
    m_nNewHeight = p->height;
    ShowNewSize();
}

// Serves both fields, whichever lost the focus. An unreadable or out-of-range entry leaves its
// world size unchanged, and ShowNewSize then replaces the typed text with that last accepted size.
void CDChangeRaster::OnSizeKillFocus() {
    if (m_bInit) return;
    const double unitsPer = ProgramUnitIsMm() ? 10000.0 : 254000.0;
    CString w, h;
    GetDlgItemText(IDC_RASTER_WIDTH, w);
    GetDlgItemText(IDC_RASTER_HEIGHT, h);
    double v = 0;
    if (ParseRasterLength(w, &v)) TakeUnits(v, unitsPer, &m_nNewWidth);
    if (ParseRasterLength(h, &v)) TakeUnits(v, unitsPer, &m_nNewHeight);
    ShowNewSize();
}

// --- CDNewRaster ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDNewRaster, CBCGPDialog)
    ON_CBN_SELCHANGE(IDC_RASTER_SIZELIST, &CDNewRaster::OnSelectSize)
    ON_EN_KILLFOCUS(IDC_RASTER_WIDTH, &CDNewRaster::OnChanged)
    ON_EN_KILLFOCUS(IDC_RASTER_HEIGHT, &CDNewRaster::OnChanged)
    ON_EN_KILLFOCUS(IDC_RASTER_DPI, &CDNewRaster::OnChanged)
    ON_BN_CLICKED(IDC_COLORS2, &CDNewRaster::OnChanged)
    ON_BN_CLICKED(IDC_COLORS16, &CDNewRaster::OnChanged)
    ON_BN_CLICKED(IDC_COLORS256, &CDNewRaster::OnChanged)
END_MESSAGE_MAP()

CDNewRaster::CDNewRaster(CWnd* pParent) : CBCGPDialog(IDD, pParent) {
    if (!AfxGetResources().GetDialog(IDD)) RegisterTemplate();
    // Gives the object a usable size before the dialog is shown. The initial m_nSel must name an
    // existing paper, since the result is used directly.
    const PaperSize* p = GetPaperSize(PaperListRow(m_nSel));
    m_nNewWidth = p->width;
    m_nNewHeight = p->height;
    m_strSize = MakeSizeText();
}

AFX_DLGTEMPLATE CDNewRaster::Template() {
    AFX_DLGTEMPLATE t;
    t.id = IDD;
    t.caption = "Insert new raster";
    t.size = CSize(250, 160);
    // WS_GROUP on the first radio button opens the group and WS_GROUP on the size text closes it;
    // DDX_Radio counts the buttons between them. The three colour ids must also stay consecutive,
    // because Recompute subtracts the first from the checked one.
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::Static, "Raster size", 7, 9, 50, 8, 0),
        Ctl(IDC_RASTER_SIZELIST, AfxCtl::ComboBox, "", 60, 7, 183, 120, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "Width:", 7, 30, 40, 8, 0),
        Ctl(IDC_RASTER_WIDTH, AfxCtl::Edit, "", 60, 28, 60, 14, ES_AUTOHSCROLL | WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "Height:", 128, 30, 40, 8, 0),
        Ctl(IDC_RASTER_HEIGHT, AfxCtl::Edit, "", 170, 28, 60, 14, ES_AUTOHSCROLL | WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "DPI:", 7, 52, 40, 8, 0),
        Ctl(IDC_RASTER_DPI, AfxCtl::Edit, "", 60, 50, 60, 14, ES_AUTOHSCROLL | WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Colors", 7, 70, 236, 30, 0),
        Ctl(IDC_COLORS2, AfxCtl::RadioButton, "2 colors", 14, 84, 60, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP),
        Ctl(IDC_COLORS16, AfxCtl::RadioButton, "16 colors", 90, 84, 60, 10, BS_AUTORADIOBUTTON),
        Ctl(IDC_COLORS256, AfxCtl::RadioButton, "256 colors", 166, 84, 60, 10, BS_AUTORADIOBUTTON),
        Ctl(IDC_SIZETEXT, AfxCtl::Static, "", 7, 110, 236, 8, WS_GROUP),
        Ctl(IDOK, AfxCtl::Button, "OK", 132, 138, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 190, 138, 50, 14),
    };
    return t;
}

void CDNewRaster::RegisterTemplate() { AfxGetResources().AddDialog(Template()); }

CSize CDNewRaster::GetPixelSize() const {
    return CSize(WorldToPixels(m_nNewWidth, m_nDpi), WorldToPixels(m_nNewHeight, m_nDpi));
}

// m_nColors is the radio button index, not a number of colours: 0 gives 1 bit, 1 gives 4 and 2
// gives 8.
int CDNewRaster::GetBitsPerPixel() const { return m_nColors == 2 ? 8 : m_nColors == 1 ? 4 : 1; }

CString CDNewRaster::MakeSizeText() const {
    const CSize px = GetPixelSize();
    // Pixels per byte, the counterpart of GetBitsPerPixel; both must change together. 2480 x 3508
    // pixels in 2 colours are 1087480 bytes and show as 1061Kb, since the division drops the
    // remainder.
    const long long perByte = m_nColors == 2 ? 1 : m_nColors == 1 ? 2 : 8;
    // Wide enough for the largest paper at the highest resolution.
    const long long kb = static_cast<long long>(px.cx) * px.cy / perByte / 1024;
    CString s;
    s.Format("%d x %d pixel, %lldKb", static_cast<int>(px.cx), static_cast<int>(px.cy), kb);
    return s;
}

// On saving, the DPI and both lengths are exchanged before the size text is made from them. A
// field that fails ends the exchange there, so the block at the end runs only with values that
// passed.
void CDNewRaster::DoDataExchange(CDataExchange* pDX) {
    CBCGPDialog::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_RASTER_SIZELIST, m_nSel);
    DDX_Text(pDX, IDC_SIZETEXT, m_strSize);
    DDX_Radio(pDX, IDC_COLORS2, m_nColors);
    DDX_Text(pDX, IDC_RASTER_DPI, m_nDpi);
    DDV_MinMaxInt(pDX, m_nDpi, kRasterMinDpi, kRasterMaxDpi);
    DDX_RasterLength(pDX, IDC_RASTER_WIDTH, m_dWidth);
    DDX_RasterLength(pDX, IDC_RASTER_HEIGHT, m_dHeight);
    if (pDX->m_bSaveAndValidate) {
        // What was typed becomes the size when it is one a raster can have.
        TakeUnits(m_dWidth, 10000.0, &m_nNewWidth);
        // The factor is 10000 in either program unit, because DDX_RasterLength has already turned
        // inches into millimetres.
        TakeUnits(m_dHeight, 10000.0, &m_nNewHeight);
        // Written back so the millimetre fields agree with the world size even when the typed one
        // was refused: 20000 mm would be 200000000 units, so the former size returns.
        m_dWidth = m_nNewWidth / 10000.0;
        m_dHeight = m_nNewHeight / 10000.0;
        m_strSize = MakeSizeText();
    }
}

// Starts from the same defaults each time the dialog opens: 300 DPI, 2 colours and paper list item
// 3. Values put into these fields beforehand are replaced.
BOOL CDNewRaster::OnInitDialog() {
    m_bInit = TRUE;
    CenterWindow();
    m_nDpi = 300;
    m_nColors = 0;
    m_nSel = 3;
    const PaperSize* p = GetPaperSize(PaperListRow(m_nSel));
    m_nNewWidth = p->width;
    m_nNewHeight = p->height;
    m_dWidth = m_nNewWidth / 10000.0;
    m_dHeight = m_nNewHeight / 10000.0;
    m_strSize = MakeSizeText();
    CBCGPDialog::OnInitDialog();
    FillSizeList(this, PaperListStyle::NewRaster);
    // Repeats the exchange now that the list has items to select from.
    UpdateData(FALSE);
    m_bInit = FALSE;
    return TRUE;
}

// Reads the controls one by one instead of through UpdateData, so an unfinished entry brings up no
// message box; whatever cannot be used leaves its member at the last accepted value. Afterwards
// the lengths and the size text are shown anew from the members.
void CDNewRaster::Recompute() {
    const bool mm = ProgramUnitIsMm();
    CString text;
    double v = 0;
    GetDlgItemText(IDC_RASTER_WIDTH, text);
    // Inches go through millimetres here: 8.5 becomes 215.9 and then 2159000 units.
    if (ParseRasterLength(text, &v)) TakeUnits(mm ? v : v * 25.4, 10000.0, &m_nNewWidth);
    GetDlgItemText(IDC_RASTER_HEIGHT, text);
    if (ParseRasterLength(text, &v)) TakeUnits(mm ? v : v * 25.4, 10000.0, &m_nNewHeight);
    GetDlgItemText(IDC_RASTER_DPI, text);
    char* end = nullptr;
    text.Trim();
    const long dpi = std::strtol(text.GetString(), &end, 10);
    // Unlike the lengths, the DPI must be a whole number with nothing after it: " 300 " is
    // accepted, "300x" is not. A refused text stays in the field, as it is not rewritten below,
    // and is checked again by DoDataExchange on saving.
    if (end != text.GetString() && *end == '\0' && dpi >= kRasterMinDpi && dpi <= kRasterMaxDpi)
        m_nDpi = static_cast<int>(dpi);
    const int colours = GetCheckedRadioButton(IDC_COLORS2, IDC_COLORS256);
    // The result is 0 when no button is checked, and the previous choice is kept.
    if (colours) m_nColors = colours - IDC_COLORS2;
    m_dWidth = m_nNewWidth / 10000.0;
    m_dHeight = m_nNewHeight / 10000.0;
    m_strSize = MakeSizeText();
    CString s;
    s.Format("%.10g", mm ? m_dWidth : m_dWidth / 25.4);
    SetDlgItemText(IDC_RASTER_WIDTH, s);
    s.Format("%.10g", mm ? m_dHeight : m_dHeight / 25.4);
    SetDlgItemText(IDC_RASTER_HEIGHT, s);
    SetDlgItemText(IDC_SIZETEXT, m_strSize);
}

void CDNewRaster::OnSelectSize() {
    if (m_bInit) return;
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_RASTER_SIZELIST));
    const int sel = list ? list->GetCurSel() : -1;
    const PaperSize* p = GetPaperSize(PaperListRow(sel));
    if (!p) return;
    // Stored only once the paper is found, so m_nSel does not take on an empty selection.
    m_nSel = sel;
    m_nNewWidth = p->width;
    m_nNewHeight = p->height;
    const bool mm = ProgramUnitIsMm();
    CString s;
    // The fields must be written before Recompute, which reads the size back from them. Ten digits
    // are enough for that: 2970000 units show as 11.69291339 inches and round to 2970000 again.
    s.Format("%.10g", mm ? p->width / 10000.0 : p->width / 254000.0);
    SetDlgItemText(IDC_RASTER_WIDTH, s);
    s.Format("%.10g", mm ? p->height / 10000.0 : p->height / 254000.0);
    SetDlgItemText(IDC_RASTER_HEIGHT, s);
    Recompute();
}

// Shared by the radio buttons and by the size and DPI fields when they lose the focus, so the size
// text is not updated while the user is still typing.
void CDNewRaster::OnChanged() {
    if (m_bInit) return;
    Recompute();
}
