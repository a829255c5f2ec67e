/*
 * Lets the user choose the unit, document size and scale of a CAD drawing, and applies them to its
 * layout, the document's page values and the vector entities. RunDwgSize is the entry: page 0 gets
 * the full size dialog, other pages one that changes just the unit. In CDDwgsize, size and scale
 * depend on each other, so a handler reads the controls into members, recalculates through
 * ScaleFromSize or SizeFromScale, and writes everything back with Refill. The layout is not
 * touched until Apply. A separate small dialog holds the choice of curve type for IGES export.
 */
#include "document/dialogs/dwgsize.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "afxdlgs.h"
#include "common/dialogs/lengthddx.h"
#include "document/dialogs/docdialog_impl.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "raster/dialogs/papersize.h"
#include "vector/entityset.h"
#include "vector/undo.h"
#include "vector/vdb.h"

namespace {

// The position in this table is the unit index that the combo boxes, the document and the layout
// share, so the order must stay. FormatDwgScale also relies on indexes 0 to 3 being the metric
// units.
constexpr DwgUnit kUnits[kDwgUnitCount] = {
        {"Millimeter", 1.0}, {"Centimeter", 10.0}, {"Meter", 1000.0}, {"Kilometer", 1000000.0},
        {"Inch", 25.4},      {"Feet", 304.8},      {"Yard", 914.4},   {"Mile", 1609344.0},
};
constexpr DWORD kDropList = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kEdit = WS_TABSTOP | ES_AUTOHSCROLL;

// A positive, finite number written out in full; 0 otherwise.
double PositiveNumber(const CString& text) {
    CString t = text;
    t.Trim();
    if (t.IsEmpty()) return 0;
    char* end = nullptr;
    const double v = std::strtod(t, &end);
    // The whole text must be used up: "2.5" passes, "12mm" leaves characters behind and "1e999"
    // becomes infinity, so the last two give 0.
    return (end && *end == '\0' && std::isfinite(v) && v > 0) ? v : 0;
}

// Sizes go to the layout as int in 1/10000 mm, which limits a side to a little over 214748 mm. NaN
// fails here too.
BOOL UsableLength(double mm) { return std::isfinite(mm) && mm > 0 && mm * 10000 < INT_MAX; }

void FillUnits(CWnd* dlg, int id) {
    auto* c = static_cast<CComboBox*>(dlg->GetDlgItem(id));
    // The combo style has no sorting, so an item's index equals its index in kUnits.
    for (const DwgUnit& u : kUnits) c->AddString(u.name);
}

CString ExtentText(double v) {
    CString s;
    s.Format("%.2lf ", v);
    return s;
}

// The document's view (the first that is one) zooms to the whole drawing.
void ZoomAllViews(CQentXPDoc* doc) {
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        if (auto* view = dynamic_cast<IDocView*>(doc->GetNextView(pos))) {
            view->ZoomAll();
            break;
        }
}

AFX_DLGTEMPLATE DwgSizeTemplate() {
    using D = CDDwgsize;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "DWG size";
    t.size = CSize(230, 170);
    t.items = {
            DocDlgItem(IDC_STATIC, AfxCtl::GroupBox, "Drawing units", 7, 7, 216, 48),
            DocDlgItem(D::IDC_UNIT, AfxCtl::ComboBox, "", 14, 19, 90, 120, kDropList),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Width:", 112, 21, 30, 8),
            DocDlgItem(D::IDC_DRAWING_WIDTH, AfxCtl::Static, "", 144, 21, 70, 8),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Height:", 112, 37, 30, 8),
            DocDlgItem(D::IDC_DRAWING_HEIGHT, AfxCtl::Static, "", 144, 37, 70, 8),
            DocDlgItem(IDC_STATIC, AfxCtl::GroupBox, "Document size", 7, 60, 216, 82),
            DocDlgItem(D::IDC_PAPER, AfxCtl::ComboBox, "", 14, 72, 150, 200, kDropList),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Width:", 14, 92, 30, 8),
            DocDlgItem(D::IDC_WIDTH, AfxCtl::Edit, "", 46, 90, 60, 12, kEdit),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Height:", 112, 92, 30, 8),
            DocDlgItem(D::IDC_HEIGHT, AfxCtl::Edit, "", 144, 90, 60, 12, kEdit),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Scale:", 14, 112, 30, 8),
            DocDlgItem(D::IDC_NUMERATOR, AfxCtl::Edit, "", 46, 110, 60, 12, kEdit),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, ":", 110, 112, 6, 8),
            DocDlgItem(D::IDC_DENOMINATOR, AfxCtl::Edit, "", 118, 110, 60, 12, kEdit),
            DocDlgItem(IDOK, AfxCtl::Button, "OK", 65, 149, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
            DocDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 119, 149, 50, 14, WS_TABSTOP),
            DocDlgItem(D::IDC_APPLY, AfxCtl::Button, "&Apply", 173, 149, 50, 14, WS_TABSTOP),
    };
    return t;
}

AFX_DLGTEMPLATE DwgUnitTemplate() {
    using D = CDDWGUnit;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Drawing units";
    t.size = CSize(200, 80);
    t.items = {
            DocDlgItem(D::IDC_UNIT, AfxCtl::ComboBox, "", 7, 9, 90, 120, kDropList),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Width:", 104, 11, 30, 8),
            DocDlgItem(D::IDC_DRAWING_WIDTH, AfxCtl::Static, "", 136, 11, 60, 8),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Height:", 104, 27, 30, 8),
            DocDlgItem(D::IDC_DRAWING_HEIGHT, AfxCtl::Static, "", 136, 27, 60, 8),
            DocDlgItem(IDOK, AfxCtl::Button, "OK", 35, 59, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
            DocDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 89, 59, 50, 14, WS_TABSTOP),
            DocDlgItem(D::IDC_APPLY, AfxCtl::Button, "&Apply", 143, 59, 50, 14, WS_TABSTOP),
    };
    return t;
}

AFX_DLGTEMPLATE ExportIgesTemplate() {
    using D = CDExportIGES;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Settings for IGES export";
    t.size = CSize(180, 80);
    t.items = {
            DocDlgItem(IDC_STATIC, AfxCtl::GroupBox, "Bezier curves", 7, 7, 166, 42),
            DocDlgItem(D::IDC_PARAMETRIC, AfxCtl::RadioButton, "Parametric spline (112)", 14, 19, 150, 10,
                       WS_TABSTOP | WS_GROUP),
            DocDlgItem(D::IDC_RATIONAL, AfxCtl::RadioButton, "Rational B-spline (126)", 14, 32, 150, 10),
            DocDlgItem(IDOK, AfxCtl::Button, "OK", 69, 59, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP),
            DocDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 123, 59, 50, 14, WS_TABSTOP),
    };
    return t;
}

} // namespace

// An index outside the table falls back to millimetres, so callers get a usable factor.
const DwgUnit& GetDwgUnit(int index) { return kUnits[index < 0 ? 0 : (index >= kDwgUnitCount ? 0 : index)]; }

CString FormatDwgScale(double value, int unit) {
    CString s;
    // Metric units show whole numbers and the others two decimals: 2.6 reads "3" in metres and
    // "2.60" in inches. Later calculations parse this text, so they work with the rounded number.
    s.Format(unit >= 0 && unit <= 3 ? "%.0lf" : "%.2lf", value);
    return s;
}

// --- DWG size -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDDwgsize, CProgramDialog)

BEGIN_MESSAGE_MAP(CDDwgsize, CProgramDialog)
ON_BN_CLICKED(IDC_APPLY, &CDDwgsize::OnApply)
ON_CBN_SELCHANGE(IDC_PAPER, &CDDwgsize::OnPaper)
ON_CBN_SELCHANGE(IDC_UNIT, &CDDwgsize::OnUnit)
ON_EN_KILLFOCUS(IDC_WIDTH, &CDDwgsize::OnSizeLeft)
ON_EN_KILLFOCUS(IDC_HEIGHT, &CDDwgsize::OnSizeLeft)
ON_EN_KILLFOCUS(IDC_NUMERATOR, &CDDwgsize::OnNumeratorLeft)
ON_EN_KILLFOCUS(IDC_DENOMINATOR, &CDDwgsize::OnDenominatorLeft)
END_MESSAGE_MAP()

CDDwgsize::CDDwgsize(CQentXPDoc* doc, IDwgLayout* drawing, CWnd* parent)
    : CProgramDialog(IDD, parent), m_pDoc(doc), m_pDrawing(drawing) {
    EnsureDialogTemplate(IDD, DwgSizeTemplate);
}

// The distance is half the sum of both side differences, in 1/10000 mm: 200 x 290 mm against a 210
// x 297 mm sheet gives (100000 + 70000) / 2 = 85000. Width is compared with width, so a turned
// sheet counts as a different size. On a tie the earlier item stays, and item 0 is the answer when
// nothing beats the starting bound.
int CDDwgsize::NearestPaperItem(int width, int height) {
    long long best = 268435455;
    int item = 0;
    for (int i = 0; i < kPaperListCount; ++i) {
        const PaperSize* p = GetPaperSize(PaperListRow(i));
        const long long d = (std::llabs(static_cast<long long>(p->width) - width) +
                             std::llabs(static_cast<long long>(p->height) - height)) /
                            2;
        if (d < best) {
            best = d;
            item = i;
        }
    }
    return item;
}

// Multiplies the drawing's true size by numerator / denominator. A drawing 10 wide in metres at 1
// : 50 gives 10 * 1000 / 50 = 200 mm. Without two positive numbers the size stays as it was.
void CDDwgsize::SizeFromScale() {
    const double f = GetDwgUnit(m_nUnit).millimetres;
    const double den = PositiveNumber(m_strDenominator);
    const double s = den > 0 ? PositiveNumber(m_strNumerator) / den : 0;
    if (!(s > 0)) return;
    const double w = m_dDrawingWidth * f * 10000 * s;
    const double h = m_dDrawingHeight * f * 10000 * s;
    m_dWidth = w / 10000;
    m_dHeight = h / 10000;
    // The paper list follows the new size, but only when both sides fit an int; otherwise the
    // selection stays.
    if (w < INT_MAX && h < INT_MAX) m_nPaper = NearestPaperItem(static_cast<int>(w + 0.5), static_cast<int>(h + 0.5));
}

// Finds the scale at which the whole drawing fits the document size. It writes only the two scale
// texts and leaves the size alone.
void CDDwgsize::ScaleFromSize() {
    const double f = GetDwgUnit(m_nUnit).millimetres;
    const double b = m_dDrawingWidth * f * 10000;
    const double c = m_dDrawingHeight * f * 10000;
    // Rounded to whole 1/10000 mm, as Apply does when it hands the size to the layout.
    const double w = static_cast<int>(m_dWidth * 10000 + 0.5);
    const double h = static_cast<int>(m_dHeight * 10000 + 0.5);
    // A side of 0 (drawing or document) leaves the scale as it is.
    if (!(b > 0) || !(c > 0) || !(w > 0) || !(h > 0)) return;
    // The side that is tighter decides. For 10 x 5 m on 200 x 200 mm, 2 > 1, so the width counts
    // and q = 10000 / 200 = 50.
    const double q = b / c > w / h ? b / w : c / h;
    // One side of the scale is always 1: q = 50 gives 1 : 50, while q = 0.5 is an enlargement and
    // gives 2 : 1.
    if (q > 1) {
        m_strNumerator = FormatDwgScale(1, m_nUnit);
        m_strDenominator = FormatDwgScale(q, m_nUnit);
    } else {
        m_strNumerator = FormatDwgScale(1 / q, m_nUnit);
        m_strDenominator = FormatDwgScale(1, m_nUnit);
    }
}

void CDDwgsize::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_UNIT, m_nUnit);
    DDX_Text(pDX, IDC_DRAWING_WIDTH, m_strDrawingWidth);
    DDX_Text(pDX, IDC_DRAWING_HEIGHT, m_strDrawingHeight);
    DDX_CBIndex(pDX, IDC_PAPER, m_nPaper);
    DDX_Length(pDX, IDC_WIDTH, m_dWidth);
    DDX_LengthShow(pDX, m_dWidth, 1);
    DDX_Length(pDX, IDC_HEIGHT, m_dHeight);
    DDX_LengthShow(pDX, m_dHeight, 1);
    DDX_Text(pDX, IDC_NUMERATOR, m_strNumerator);
    DDX_Text(pDX, IDC_DENOMINATOR, m_strDenominator);
}

BOOL CDDwgsize::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    CenterWindow();
    FillUnits(this, IDC_UNIT);
    auto* papers = static_cast<CComboBox*>(GetDlgItem(IDC_PAPER));
    // Items are added in list order, so m_nPaper can be turned into a paper through PaperListRow.
    for (int i = 0; i < kPaperListCount; ++i) papers->AddString(PaperListText(i, PaperListStyle::ChangeRaster));
    const int layout = m_pDrawing->CurrentLayout();
    const C3DRect e = m_pDrawing->GetLayoutExtents(layout);
    m_dDrawingWidth = e.p2.x - e.p1.x;
    m_dDrawingHeight = e.p2.y - e.p1.y;
    m_strDrawingWidth = ExtentText(m_dDrawingWidth);
    m_strDrawingHeight = ExtentText(m_dDrawingHeight);
    // A starting selection; SizeFromScale below replaces it when the scale gives a size that fits
    // an int.
    m_nPaper = 11;
    m_nUnit = *m_pDoc->GetPageUnit();
    if (m_nUnit < 0 || m_nUnit >= kDwgUnitCount) m_nUnit = 0;
    const CRect r = m_pDrawing->GetLayoutRect(layout);
    // The layout's present size, which remains only if SizeFromScale finds no usable scale.
    m_dWidth = r.Width() / 10000.0;
    m_dHeight = r.Height() / 10000.0;
    // Scale texts set before the dialog opens, as RunDwgSize does, take precedence over the stored
    // scale.
    if (m_strNumerator.IsEmpty() || m_strDenominator.IsEmpty()) {
        // A stored scale that is not a positive number reads as 1 : 1.
        double v = *m_pDoc->GetPageScale();
        if (!std::isfinite(v) || v <= 0) v = 1;
        m_strNumerator = FormatDwgScale(1, m_nUnit);
        // The stored scale is denominator over numerator, the value Apply writes: 50 stands for 1
        // : 50.
        m_strDenominator = FormatDwgScale(v, m_nUnit);
    }
    SizeFromScale();
    m_strLastNumerator = m_strNumerator;
    m_strLastDenominator = m_strDenominator;
    GetDlgItem(IDC_APPLY)->EnableWindow(FALSE);
    // This has to follow the filling of both combo boxes, since an index can only be selected once
    // its item exists.
    UpdateData(FALSE);
    // Cleared last: until then Changed turns the handlers away, so filling the controls does not
    // count as an edit.
    m_bSettingUp = FALSE;
    return TRUE;
}

// Reads the controls and reports just the first bad field, which then gets the focus. Both OK and
// Apply pass through here before anything is changed.
BOOL CDDwgsize::ReadChecked() {
    if (!UpdateData(TRUE)) return FALSE;
    struct {
        BOOL ok;
        int id;
        const char* text;
    } checks[] = {
            {PositiveNumber(m_strNumerator) > 0, IDC_NUMERATOR, "The scale must be two numbers above 0."},
            {PositiveNumber(m_strDenominator) > 0, IDC_DENOMINATOR, "The scale must be two numbers above 0."},
            {UsableLength(m_dWidth), IDC_WIDTH, "The document width must be above 0."},
            {UsableLength(m_dHeight), IDC_HEIGHT, "The document height must be above 0."},
    };
    for (const auto& c : checks)
        if (!c.ok) {
            AfxMessageBox(c.text, MB_OK | MB_ICONEXCLAMATION);
            GetDlgItem(c.id)->SetFocus();
            return FALSE;
        }
    return TRUE;
}

// Also records the scale texts as the ones to return to after a refused entry, so it is called
// once size and scale have been brought into line.
void CDDwgsize::Refill() {
    m_strLastNumerator = m_strNumerator;
    m_strLastDenominator = m_strDenominator;
    UpdateData(FALSE);
}

// The gate for the edit handlers. It refuses while the dialog is being set up or has no window;
// otherwise it brings the members up to date and enables the Apply button.
BOOL CDDwgsize::Changed() {
    if (m_bSettingUp || !m_hWnd) return FALSE;
    UpdateData(TRUE);
    GetDlgItem(IDC_APPLY)->EnableWindow(TRUE);
    return TRUE;
}

void CDDwgsize::OnPaper() {
    if (!Changed()) return;
    if (const PaperSize* p = GetPaperSize(PaperListRow(m_nPaper))) {
        m_dWidth = p->width / 10000.0;
        m_dHeight = p->height / 10000.0;
    }
    // The size is not recalculated from the scale here, so the document keeps the exact
    // measurements of the chosen paper even if the drawing has other proportions.
    ScaleFromSize();
    Refill();
}

void CDDwgsize::OnUnit() {
    if (!Changed()) return;
    // A new unit changes the drawing's true size, so the scale is adapted to the present document
    // size. A drawing of 100 x 100 units on 100 x 100 mm goes from 1 : 1 in millimetres to 1 :
    // 1000 in metres.
    ScaleFromSize();
    SizeFromScale();
    Refill();
}

void CDDwgsize::OnSizeLeft() {
    if (!Changed()) return;
    if (!UsableLength(m_dWidth) || !UsableLength(m_dHeight)) {
        // A side that is no length is refused: the size goes back to the scale's.
        AfxMessageBox("The document size must be above 0.", MB_OK | MB_ICONEXCLAMATION);
        SizeFromScale();
        Refill();
        return;
    }
    ScaleFromSize();
    // The size then follows the rounded scale and takes the drawing's proportions. For a 10 x 5 m
    // drawing, typing 300 x 200 mm gives q = 33.3, shown as 33, and the size becomes about 303 x
    // 151.5 mm.
    SizeFromScale();
    Refill();
}

// The text is a reference to one of the scale members, because Changed refreshes that member from
// its control before it is examined here.
void CDDwgsize::ScaleTextLeft(CString& text, const CString& last) {
    if (!Changed()) return;
    // A number that is not above 0 is refused: the text goes back.
    const double v = PositiveNumber(text);
    if (!(v > 0)) {
        AfxMessageBox("The scale must be two numbers above 0.", MB_OK | MB_ICONEXCLAMATION);
        text = last;
    } else {
        // Rewrites the entry in the unit's number format, so "2.6" turns into "3" with a metric
        // unit.
        text = FormatDwgScale(v, m_nUnit);
    }
    SizeFromScale();
    Refill();
}

void CDDwgsize::OnNumeratorLeft() { ScaleTextLeft(m_strNumerator, m_strLastNumerator); }

void CDDwgsize::OnDenominatorLeft() { ScaleTextLeft(m_strDenominator, m_strLastDenominator); }

BOOL CDDwgsize::Apply() {
    const double num = PositiveNumber(m_strNumerator), den = PositiveNumber(m_strDenominator);
    // Tested before the first change, so unusable values leave the drawing and the document
    // untouched.
    if (!(num > 0) || !(den > 0) || !UsableLength(m_dWidth) || !UsableLength(m_dHeight)) return FALSE;
    const int layout = m_pDrawing->CurrentLayout();
    const int w0 = m_pDrawing->GetLayoutRect(layout).Width();
    m_pDrawing->FitToSize(static_cast<int>(m_dWidth * 10000 + 0.5), static_cast<int>(m_dHeight * 10000 + 0.5));
    // The width is read back instead of assumed, because the factor below needs what the layout
    // really has after fitting.
    const int w1 = m_pDrawing->GetLayoutRect(layout).Width();
    *m_pDoc->GetPageDwgSize() = w1;
    m_pDrawing->SetLayoutUnitIndex(layout, m_nUnit);
    *m_pDoc->GetPageUnit() = m_nUnit;
    *m_pDoc->GetPageScale() = den / num;
    *m_pDoc->GetPageDwgPunit() = m_pDrawing->GetLayoutScale(layout);
    m_pDoc->SetModifiedFlag();
    // A layout of no width before gives no factor: the offset and the
    // vectors stay as they are.
    if (w0 != 0) {
        // The entities must grow with the drawing beneath them: going from 200 to 300 mm gives k =
        // 1.5, and an offset of 100000 becomes 150000.
        const double k = static_cast<double>(w1) / w0;
        const CPoint offset = m_pDrawing->GetLayoutOffset(0);
        m_pDrawing->SetLayoutOffset(static_cast<int>(offset.x * k + 0.5), static_cast<int>(offset.y * k + 0.5), 0);
        if (CQZVdb* vdb = m_pDoc->m_pVdb) {
            vdb->m_bExtentDirty = 1;
            // Selecting with the full extent picks up the entities to scale, so the extent is
            // marked stale first. It is marked again afterwards because scaling moves it. The set
            // is released at the end of this block.
            std::unique_ptr<CEntitySet> all(vdb->SelectInRect(vdb->GetExtent(0), 0));
            if (all) {
                all->m_bAllMembers = 1;
                // One Undo takes the whole scaling back.
                g_pActiveDoc = m_pDoc;
                if (IsUndoRecording()) new CUndoGroup;
                // Scaled about the origin by the same factor both ways, so the entities keep their
                // shape.
                all->Scale(0, 0, k, k);
                if (IsUndoRecording()) new CUndoGroup;
            }
            vdb->m_bExtentDirty = 1;
        }
    }
    m_pDrawing->ResetViews(-1);
    m_pDrawing->ResetViews(-2);
    ZoomAllViews(m_pDoc);
    // The qualified call runs the base class's version directly, past an override in the document
    // class.
    m_pDoc->CDocument::UpdateAllViews(nullptr);
    return TRUE;
}

void CDDwgsize::OnApply() {
    if (!ReadChecked()) return;
    // Disabled until the next edit, when Changed enables it again.
    GetDlgItem(IDC_APPLY)->EnableWindow(FALSE);
    Apply();
}

void CDDwgsize::OnOK() {
    // Refused input keeps the dialog open.
    if (!ReadChecked()) return;
    Apply();
    EndDialog(IDOK);
}

// --- drawing units --------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDDWGUnit, CProgramDialog)

BEGIN_MESSAGE_MAP(CDDWGUnit, CProgramDialog)
ON_CBN_SELCHANGE(IDC_UNIT, &CDDWGUnit::OnUnit)
ON_BN_CLICKED(IDC_APPLY, &CDDWGUnit::OnApply)
END_MESSAGE_MAP()

CDDWGUnit::CDDWGUnit(CQentXPDoc* doc, IDwgLayout* drawing, CWnd* parent)
    : CProgramDialog(IDD, parent), m_pDoc(doc), m_pDrawing(drawing) {
    EnsureDialogTemplate(IDD, DwgUnitTemplate);
}

void CDDWGUnit::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_UNIT, m_nUnit);
    DDX_Text(pDX, IDC_DRAWING_WIDTH, m_strDrawingWidth);
    DDX_Text(pDX, IDC_DRAWING_HEIGHT, m_strDrawingHeight);
}

BOOL CDDWGUnit::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    FillUnits(this, IDC_UNIT);
    const int layout = m_pDrawing->CurrentLayout();
    const C3DRect e = m_pDrawing->GetLayoutExtents(layout);
    m_strDrawingWidth = ExtentText(e.p2.x - e.p1.x);
    m_strDrawingHeight = ExtentText(e.p2.y - e.p1.y);
    // The unit comes from the current layout here, whereas the size dialog takes it from the
    // document's page value.
    m_nUnit = m_pDrawing->GetLayoutUnit(layout);
    if (m_nUnit < 0 || m_nUnit >= kDwgUnitCount) m_nUnit = 0;
    UpdateData(FALSE);
    // OK and Apply stay disabled until a unit is picked, which leaves Cancel as the button to use
    // before that.
    GetDlgItem(IDOK)->EnableWindow(FALSE);
    GetDlgItem(IDC_APPLY)->EnableWindow(FALSE);
    return TRUE;
}

// Only notes that a choice was made; the combo box is read later, in OnApply.
void CDDWGUnit::OnUnit() {
    GetDlgItem(IDOK)->EnableWindow(TRUE);
    GetDlgItem(IDC_APPLY)->EnableWindow(TRUE);
    m_bChanged = TRUE;
}

// Stores the unit in the document and the current layout. The vector entities are not scaled here,
// unlike in CDDwgsize::Apply.
void CDDWGUnit::OnApply() {
    CWaitCursor wait;
    UpdateData(TRUE);
    GetDlgItem(IDOK)->EnableWindow(FALSE);
    GetDlgItem(IDC_APPLY)->EnableWindow(FALSE);
    *m_pDoc->GetPageUnit() = m_nUnit;
    m_pDrawing->SetLayoutUnit(m_nUnit, m_pDrawing->CurrentLayout());
    m_pDrawing->ResetViews(-1);
    m_pDoc->SetModifiedFlag();
    ZoomAllViews(m_pDoc);
    m_pDoc->CDocument::UpdateAllViews(nullptr);
    // Keeps OnOK from applying the same choice a second time.
    m_bChanged = FALSE;
}

void CDDWGUnit::OnOK() {
    if (m_bChanged) OnApply();
    EndDialog(IDOK);
}

// --- IGES ---------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDExportIGES, CProgramDialog)

CDExportIGES::CDExportIGES(CWnd* parent) : CProgramDialog(IDD, parent) {
    EnsureDialogTemplate(IDD, ExportIgesTemplate);
}

void CDExportIGES::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    // The value is the position within the radio group: 0 for the parametric spline, 1 for the
    // rational B-spline. The WS_GROUP styles in the template mark where the group starts and ends.
    DDX_Radio(pDX, IDC_PARAMETRIC, m_nBezier);
}

BOOL CDExportIGES::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}

// --- the command ---------------------------------------------------------------------------

BOOL RunDwgSize(CQentXPDoc* doc, IDwgLayout* drawing, const CString& numerator, const CString& denominator) {
    if (!doc || !drawing) return FALSE;
    if (doc->GetCurrentPage() != 0) {
        CDDWGUnit dlg(doc, drawing);
        dlg.DoModal();
        // TRUE here means that the dialog was shown, even if the user cancelled it.
        return TRUE;
    }
    CDDwgsize dlg(doc, drawing);
    // A scale is taken over only when both texts are given; otherwise the dialog starts from the
    // document's stored scale.
    if (!numerator.IsEmpty() && !denominator.IsEmpty()) {
        dlg.m_strNumerator = numerator;
        dlg.m_strDenominator = denominator;
    }
    // Cancel after Apply returns FALSE although the applied changes remain.
    return dlg.DoModal() == IDOK;
}
