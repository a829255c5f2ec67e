/*
 * Lets the user edit the page settings of the PDF output in a modal dialog. On opening, the size
 * and dpi preset by the caller become a list item and a text; on OK they are turned back into
 * numbers, checked and written to the program settings. In between, the Auto and original-size
 * boxes change the controls directly, and the members catch up at the UpdateData(TRUE) in OnOK.
 */
#include "document/dialogs/pdfsettings.h"

#include <cstdlib>
#include <iterator>

#include "afxdlgs.h"
#include "document/dialogs/docdialog_impl.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "raster/dialogs/papersize.h"

namespace {

// Suggestions, as the dpi box also takes typed text. "300" has to stay in the list because
// ApplyAuto selects it by its text.
const char* const kDpis[] = {"50", "96", "100", "150", "200", "250", "300", "400", "500", "600"};
// An item of the size list, not a row of the paper table; PaperListRow turns one into the other.
// It is also the fallback for a size that the list does not have.
constexpr int kAutoItem = 1; // A4
constexpr int kAutoMargin = 10;
// The items are added from 0 mm upwards, so an item's index is its margin in mm and m_nMargin
// serves as both.
constexpr int kMarginCount = 21; // 0 .. 20 mm

AFX_DLGTEMPLATE PdfSettingsTemplate() {
    using D = CDPdfSettings;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "PDF Settings";
    t.size = CSize(225, 100);
    const DWORD list = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    t.items = {
            DocDlgItem(D::IDC_AUTO, AfxCtl::CheckBox, "Auto: A4, dpi >=300, color, all pages", 7, 7, 160, 10,
                       WS_TABSTOP),
            DocDlgItem(D::IDC_ORIGIN, AfxCtl::CheckBox, "Keep original size", 7, 20, 100, 10, WS_TABSTOP),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Document size:", 7, 36, 55, 8),
            DocDlgItem(D::IDC_SIZE, AfxCtl::ComboBox, "", 64, 34, 154, 200, list),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Dpi:", 7, 54, 55, 8),
            DocDlgItem(D::IDC_DPI, AfxCtl::ComboBox, "", 64, 52, 50, 200, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN),
            DocDlgItem(D::IDC_COLOR, AfxCtl::CheckBox, "Color", 124, 53, 40, 10, WS_TABSTOP),
            DocDlgItem(D::IDC_ALL, AfxCtl::CheckBox, "All pages", 168, 53, 50, 10, WS_TABSTOP),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Margin:", 7, 72, 55, 8),
            DocDlgItem(D::IDC_MARGIN, AfxCtl::ComboBox, "", 64, 70, 50, 200, list),
            DocDlgItem(IDOK, AfxCtl::Button, "OK", 114, 81, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
            DocDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 168, 81, 50, 14, WS_TABSTOP),
    };
    return t;
}

} // namespace

IMPLEMENT_DYNAMIC(CDPdfSettings, CProgramDialog)

BEGIN_MESSAGE_MAP(CDPdfSettings, CProgramDialog)
ON_BN_CLICKED(IDC_AUTO, &CDPdfSettings::OnAuto)
ON_BN_CLICKED(IDC_ORIGIN, &CDPdfSettings::OnOrigin)
END_MESSAGE_MAP()

CDPdfSettings::CDPdfSettings(CQentXPDoc* doc) : CProgramDialog(IDD, nullptr), m_pDoc(doc) {
    EnsureDialogTemplate(IDD, PdfSettingsTemplate);
}

// Both sides must match exactly and in this order: a size with width and height swapped is found
// only if the list has an item for it that way round.
int CDPdfSettings::ItemOfSize(int width, int height) {
    for (int item = 0; item < kPaperListCount; ++item) {
        const PaperSize* p = GetPaperSize(PaperListRow(item));
        if (p->width == width && p->height == height) return item;
    }
    return -1;
}

void CDPdfSettings::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_AUTO, m_bAuto);
    DDX_Check(pDX, IDC_ORIGIN, m_bOrigin);
    DDX_CBIndex(pDX, IDC_SIZE, m_nSize);
    DDX_CBString(pDX, IDC_DPI, m_strDpi);
    DDX_Check(pDX, IDC_COLOR, m_bColor);
    DDX_Check(pDX, IDC_ALL, m_bAll);
    DDX_CBIndex(pDX, IDC_MARGIN, m_nMargin);
}

BOOL CDPdfSettings::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    auto* sizes = static_cast<CComboBox*>(GetDlgItem(IDC_SIZE));
    for (int i = 0; i < kPaperListCount; ++i) sizes->AddString(PaperListText(i, PaperListStyle::NewRaster));
    auto* dpis = static_cast<CComboBox*>(GetDlgItem(IDC_DPI));
    for (const char* d : kDpis) dpis->AddString(d);
    auto* margins = static_cast<CComboBox*>(GetDlgItem(IDC_MARGIN));
    for (int mm = 0; mm < kMarginCount; ++mm) {
        CString text;
        text.Format("%d mm", mm);
        margins->AddString(text);
    }
    // A margin outside the list falls back to 10 mm instead of the nearest end: 25 becomes 10, not
    // 20.
    if (m_nMargin < 0 || m_nMargin >= kMarginCount) m_nMargin = kAutoMargin;
    m_strDpi.Format("%d", m_nDpi);
    const int item = ItemOfSize(m_nWidth, m_nHeight);
    m_nSize = m_bOrigin ? -1 : (item >= 0 ? item : kAutoItem);
    // The lists have to be filled by now, since an index can select only an item that exists.
    UpdateData(FALSE);
    // Comes after UpdateData because it reads the Auto box from the screen, not from m_bAuto.
    ApplyAuto();
    return TRUE;
}

// Ticking Auto overwrites the other controls and locks them. Clearing it unlocks them with the
// Auto values still in place; what was there before is not brought back.
void CDPdfSettings::ApplyAuto() {
    const BOOL on = IsDlgButtonChecked(IDC_AUTO);
    auto* sizes = static_cast<CComboBox*>(GetDlgItem(IDC_SIZE));
    if (on) {
        sizes->SetCurSel(kAutoItem);
        SetDlgItemText(IDC_DPI, "300");
        static_cast<CComboBox*>(GetDlgItem(IDC_DPI))->SelectString(-1, "300");
        CheckDlgButton(IDC_COLOR, 1);
        CheckDlgButton(IDC_ALL, 1);
        static_cast<CComboBox*>(GetDlgItem(IDC_MARGIN))->SetCurSel(kAutoMargin);
        CheckDlgButton(IDC_ORIGIN, 0);
    }
    // Sets the size list along with the rest, so the original-size exception below must follow it.
    for (int id : {IDC_SIZE, IDC_DPI, IDC_COLOR, IDC_ALL, IDC_MARGIN, IDC_ORIGIN}) GetDlgItem(id)->EnableWindow(!on);
    // Without Auto, a kept original size still has no paper to choose.
    if (!on && IsDlgButtonChecked(IDC_ORIGIN)) sizes->EnableWindow(FALSE);
}

void CDPdfSettings::OnAuto() { ApplyAuto(); }

void CDPdfSettings::OnOrigin() {
    auto* sizes = static_cast<CComboBox*>(GetDlgItem(IDC_SIZE));
    if (IsDlgButtonChecked(IDC_ORIGIN)) {
        sizes->EnableWindow(FALSE);
        // No selection gives m_nSize -1 at the next exchange. Clearing the box selects A4, not the
        // paper chosen earlier.
        sizes->SetCurSel(-1);
    } else {
        sizes->EnableWindow(TRUE);
        sizes->SetCurSel(kAutoItem);
    }
}

void CDPdfSettings::OnOK() {
    if (!UpdateData(TRUE)) return;
    // The dpi divides the page into pixels: it must be a whole number above 0.
    const int dpi = WholeDpi(m_strDpi);
    // WholeDpi reports a text it does not accept as 0. Returning before EndDialog keeps the dialog
    // open with the user's entries.
    if (dpi == 0) {
        AfxMessageBox("The dpi must be a whole number above 0.", MB_OK | MB_ICONEXCLAMATION);
        GetDlgItem(IDC_DPI)->SetFocus();
        return;
    }
    m_nDpi = dpi;
    // The size is taken from the document at this point, whatever width and height the caller
    // preset.
    if (m_bOrigin) {
        const CSize size = m_pDoc ? m_pDoc->GetDrawingSize() : CSize();
        m_nWidth = size.cx;
        m_nHeight = size.cy;
    } else if (const PaperSize* p = GetPaperSize(PaperListRow(m_nSize >= 0 ? m_nSize : kAutoItem))) {
        m_nWidth = p->width;
        m_nHeight = p->height;
    }
    // Reached only once the dpi has passed, so Cancel or a refused dpi leaves the stored settings
    // as they were.
    IDocumentHost& host = GetDocumentHost();
    host.WriteProfileInt("PdfAuto", m_bAuto);
    host.WriteProfileInt("PdfXSize", m_nWidth);
    host.WriteProfileInt("PdfYSize", m_nHeight);
    host.WriteProfileInt("PdfDpi", m_nDpi);
    host.WriteProfileInt("PdfColor", m_bColor);
    host.WriteProfileInt("PdfAll", m_bAll);
    host.WriteProfileInt("PdfMargin", m_nMargin);
    host.WriteProfileInt("PdfOrigin", m_bOrigin);
    EndDialog(IDOK);
}
