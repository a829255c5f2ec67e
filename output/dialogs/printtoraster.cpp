/*
 * Builds and runs two modal dialogs: one collects the settings for printing to a raster file, the
 * other shows the pages through the view. In the first, the chosen file format rules the colour
 * and multi page controls, which TakeFormat adjusts after each successful Browse. The second owns
 * a CPrintInfo that OnInitDialog creates, BeginPrinting fills, the page buttons move and Finish
 * releases after EndPrinting. Layout computes the page rectangle that both OnPaint and the print
 * target work with. The target pointer is borrowed and may be null.
 */
#include "output/dialogs/printtoraster.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "afxdlgs.h"
#include "common/dialogs/filepath.h"
#include "output/dialogs/paperformat.h"
#include "platform/uikit/dropshadow.h"
#include "raster/rasterformats.h"
#include "raster/traster.h"

namespace {

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

constexpr UINT IDS_MULTI_PAGE = 445;
constexpr UINT IDS_SAVE_RASTER_AS = 17818;
constexpr int kDefaultDpi = 300;
// Ascending order matters to the prefix search in OnInitDialog: "50" stands before "500", so a
// stored 50 finds its own item first.
const char* const kDpis[] = {"25", "50", "75", "96", "100", "150", "200", "300", "400", "500", "600", "700", "800"};
// The position in this list is the value of m_nColor. Index 0 is also what TakeFormat falls back
// to for formats without colour.
const char* const kColors[] = {"1-bit (black/white)", "8-bit (gray)", "8-bit (color)", "24-bit (color)"};

struct FormatInfo {
    CString desc, ext;
    BOOL multi = FALSE, color = FALSE;
};
// Works on a copy of the code because GetRasterFormatInfo takes its address; the caller's format
// stays as it is.
FormatInfo InfoOf(int code) {
    FormatInfo f;
    int c = code;
    GetRasterFormatInfo(&f.desc, &f.ext, &f.multi, &f.color, &c, nullptr, FALSE);
    return f;
}

}  // namespace

// --- print to raster --------------------------------------------------------------------

AFX_DLGTEMPLATE PrintToRasterTemplate() {
    using D = CDPrintToRaster;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Print to raster";
    t.size = CSize(260, 150);
    // CBS_DROPDOWNLIST allows no typed text, so the dpi that OnOK converts comes from the list.
    // The heights of 200 and 100 below include the dropped-down part.
    const DWORD list = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::Static, "File name:", 7, 9, 40, 8),
        Ctl(D::IDC_FILE, AfxCtl::Static, "", 50, 9, 180, 8),
        Ctl(D::IDC_BROWSE, AfxCtl::Button, "...", 234, 7, 19, 12, WS_TABSTOP),
        Ctl(D::IDC_FORMAT_DESC, AfxCtl::Static, "", 50, 22, 200, 8),
        Ctl(IDC_STATIC, AfxCtl::Static, "Size:", 7, 38, 40, 8),
        Ctl(D::IDC_SIZE, AfxCtl::ComboBox, "", 50, 36, 140, 200, list),
        Ctl(IDC_STATIC, AfxCtl::Static, "Dpi:", 7, 56, 40, 8),
        Ctl(D::IDC_DPI, AfxCtl::ComboBox, "", 50, 54, 60, 200, list),
        Ctl(IDC_STATIC, AfxCtl::Static, "Color:", 7, 74, 40, 8),
        Ctl(D::IDC_COLOR, AfxCtl::ComboBox, "", 50, 72, 100, 100, list),
        Ctl(D::IDC_OPEN, AfxCtl::CheckBox, "Open raster file", 50, 92, 120, 10, WS_TABSTOP),
        Ctl(D::IDC_MULTI, AfxCtl::CheckBox, "Create a multi page file", 50, 106, 120, 10, WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "Change file type by changing the file name", 7, 134, 130, 8, SS_RIGHT),
        Ctl(IDOK, AfxCtl::Button, "OK", 149, 129, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 203, 129, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDPrintToRaster, CProgramDialog)

BEGIN_MESSAGE_MAP(CDPrintToRaster, CProgramDialog)
    ON_BN_CLICKED(IDC_BROWSE, &CDPrintToRaster::OnBrowse)
END_MESSAGE_MAP()

CDPrintToRaster::CDPrintToRaster(CWnd* parent) : CProgramDialog(IDD, parent) {
    // The template is registered by the first dialog constructed and found again by later ones. It
    // has to be there before DoModal looks it up by IDD.
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(PrintToRasterTemplate());
}

// An index outside the list, such as -1 for no selection, gives an empty string.
const char* CDPrintToRaster::ColorLabel(int index) {
    return index >= 0 && index < static_cast<int>(std::size(kColors)) ? kColors[index] : "";
}

void CDPrintToRaster::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_FILE, m_strName);
    DDX_CBIndex(pDX, IDC_SIZE, m_nSize);
    // The dpi travels as text; m_nDpi is turned into m_strDpi in OnInitDialog and back in OnOK, so
    // it changes on OK only.
    DDX_CBString(pDX, IDC_DPI, m_strDpi);
    DDX_CBIndex(pDX, IDC_COLOR, m_nColor);
    DDX_Check(pDX, IDC_OPEN, m_bOpen);
    DDX_Check(pDX, IDC_MULTI, m_bMulti);
}

BOOL CDPrintToRaster::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    FillPaperFormats(static_cast<CComboBox*>(GetDlgItem(IDC_SIZE)));
    auto* dpis = static_cast<CComboBox*>(GetDlgItem(IDC_DPI));
    for (const char* d : kDpis) dpis->AddString(d);
    auto* colors = static_cast<CComboBox*>(GetDlgItem(IDC_COLOR));
    for (const char* c : kColors) colors->AddString(c);
    // The first item that begins with the stored dpi; a dpi the list does not
    // hold (0 before the first raster print) selects 300.
    CString dpi;
    dpi.Format("%d", m_nDpi);
    int at = dpis->FindString(-1, dpi);
    if (m_nDpi <= 0 || at == CB_ERR) at = dpis->FindStringExact(-1, "300");
    // Takes the whole item text, since the search matches prefixes: a stored 10 finds "100", and
    // m_strDpi must name an existing item for DDX_CBString to select it.
    dpis->GetLBText(at, m_strDpi);
    m_bOpen = 1;  // set on every opening
    // Selections can be made only now that the three lists have their items.
    UpdateData(FALSE);
    // FALSE keeps the caller's multi page choice; a format picked later in OnBrowse sets its own.
    TakeFormat(FALSE);
    if (CWnd* open = GetDlgItem(IDC_OPEN)) open->EnableWindow(TRUE);
    return TRUE;
}

// Brings the description, colour list and multi page box in line with m_nFormat. With takeMulti
// the box is also ticked or cleared to match what the format can do.
void CDPrintToRaster::TakeFormat(BOOL takeMulti) {
    const FormatInfo f = InfoOf(m_nFormat);
    m_strFormatDesc = f.desc;
    SetDlgItemText(IDC_FORMAT_DESC, f.desc);
    if (!f.color) {
        // Member and list change together: the next UpdateData(TRUE) reads the list and would
        // otherwise bring the old index back.
        m_nColor = 0;
        static_cast<CComboBox*>(GetDlgItem(IDC_COLOR))->SetCurSel(0);
    }
    if (takeMulti) {
        m_bMulti = f.multi ? 1 : 0;
        CheckDlgButton(IDC_MULTI, m_bMulti);
    }
    GetDlgItem(IDC_COLOR)->EnableWindow(f.color);
    GetDlgItem(IDC_MULTI)->EnableWindow(f.multi);
}

void CDPrintToRaster::OnBrowse() {
    // Saves the current control values first, so that the file dialog starts from the name shown.
    if (!UpdateData(TRUE)) return;
    CTRaster raster;
    int index = -1;
    const CString filter = raster.GetSaveFilter(m_nFormat, &index);
    const int slash = m_strName.ReverseFind('\\');
    const CString name = slash >= 0 ? m_strName.Mid(slash + 1) : m_strName;
    // The initial name is cut to 259 characters, which leaves room for the terminating null in a
    // buffer of 260.
    CFileDialogEx dlg(FALSE, nullptr, m_strName.Left(std::max(0, 260 - 1)), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      filter, this);
    dlg.m_ofn.strTitle = AfxLoadStringOr(IDS_SAVE_RASTER_AS, "Save raster as");
    // The file dialog counts filters from 1, GetSaveFilter from 0: index 2 becomes 3, and -1 for a
    // format not found selects the first filter.
    dlg.m_ofn.nFilterIndex = static_cast<DWORD>(index >= 0 ? index + 1 : 1);
    (void)name;
    if (dlg.DoModal() != IDOK) return;
    // Goes back from the 1-based filter to the format code: filter 3 asks for entry 2. If no code
    // comes back, it stays -1 and the old format is kept.
    int wanted = static_cast<int>(dlg.m_ofn.nFilterIndex) - 1, code = -1;
    raster.GetSaveFilter(-1, &wanted, &code);
    if (code != -1) m_nFormat = code;
    m_strName = dlg.GetPathName();
    SetDlgItemText(IDC_FILE, m_strName);
    m_bOpen = 1;
    CheckDlgButton(IDC_OPEN, 1);
    // Comes after m_nFormat is set, because the controls are adjusted from it.
    TakeFormat(TRUE);
}

void CDPrintToRaster::OnOK() {
    if (!UpdateData(TRUE)) return;
    const PaperFormat* size = GetPaperFormat(m_nSize);
    m_nDpi = std::atoi(m_strDpi);
    // With index 3, 300 dpi and multi page set, the size label is followed by ", 300 dpi, 24-bit
    // (color)" and the multi page text. The temporary strings live until Format returns, so their
    // GetString pointers stay valid.
    m_strDesc.Format("%s, %s dpi, %s%s", size ? size->label : "", m_strDpi.GetString(), ColorLabel(m_nColor),
                     m_bMulti ? AfxLoadStringOr(IDS_MULTI_PAGE, ", multi page").GetString() : "");
    CProgramDialog::OnOK();
}

// --- the page preview -------------------------------------------------------------------

AFX_DLGTEMPLATE PreviewToFileTemplate() {
    using D = CDPreviewToFile;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "";
    // A popup without a caption, because OnInitDialog lays it exactly over the view.
    t.style = WS_POPUP;
    t.size = CSize(400, 300);
    // Only the control sizes count here. Layout reads them back and sets the positions, so the x
    // of 0 is never the final place.
    t.items = {
        Ctl(D::IDC_SETTINGS, AfxCtl::Button, "Settings...", 0, 1, 50, 14, WS_TABSTOP),
        Ctl(D::IDC_PREVIOUS, AfxCtl::Button, "<< Previous", 0, 1, 50, 14, WS_TABSTOP),
        Ctl(D::IDC_PAGE, AfxCtl::Static, "", 0, 4, 40, 8, SS_CENTER),
        Ctl(D::IDC_NEXT, AfxCtl::Button, "Next >>", 0, 1, 50, 14, WS_TABSTOP),
        Ctl(D::IDC_CANCEL, AfxCtl::Button, "Cancel", 0, 1, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDPreviewToFile, CDialog)

BEGIN_MESSAGE_MAP(CDPreviewToFile, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_PREVIOUS, &CDPreviewToFile::OnPrevious)
    ON_BN_CLICKED(IDC_NEXT, &CDPreviewToFile::OnNext)
    ON_BN_CLICKED(IDC_SETTINGS, &CDPreviewToFile::OnSettings)
    ON_BN_CLICKED(IDC_CANCEL, &CDPreviewToFile::OnCancelButton)
END_MESSAGE_MAP()

CDPreviewToFile::CDPreviewToFile(IPreviewTarget* view, int sizeIndex, int dpi, CWnd* parent)
    : CDialog(IDD, parent), m_pView(view) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(PreviewToFileTemplate());
    // Paper sizes are held at 254000 units to the inch. A width of 2100000 at 300 dpi gives
    // 2480.3, rounded to 2480 pixels. An index without a format leaves 0 x 0, for which FitPage
    // returns the whole area.
    if (const PaperFormat* f = GetPaperFormat(sizeIndex)) {
        m_nWidth = static_cast<int>(std::trunc(f->x / 254000.0 * dpi + 0.5));
        m_nHeight = static_cast<int>(std::trunc(f->y / 254000.0 * dpi + 0.5));
    }
}

// Finish sets the pointer to null after deleting it, so this frees something only if the dialog
// goes away without Finish.
CDPreviewToFile::~CDPreviewToFile() { delete m_pInfo; }

// Compares the aspect of page and area to find the side that limits the size. A 2480 x 3508 page
// in an area of 400 x 300 at the origin has aspect 0.707 against 1.333, so it keeps the full
// height; its width of 212.09 puts left at 94 and right at 306.
CRect CDPreviewToFile::FitPage(const CRect& area, int width, int height) {
    CRect r = area;
    // Also keeps the divisions below from dividing by zero.
    if (width <= 0 || height <= 0 || area.Width() <= 0 || area.Height() <= 0) return r;
    const double a = static_cast<double>(width) / height;
    const double w = area.Width(), h = area.Height();
    if (a > w / h) {
        r.top = static_cast<int>(std::trunc((area.top + area.bottom) / 2.0 - w / a * 0.5 + 0.5));
        // Measured from the rounded top, not from the centre, so that rounding the two edges
        // separately does not add up in the height.
        r.bottom = static_cast<int>(std::trunc(w / a + r.top + 0.5));
    } else {
        r.left = static_cast<int>(std::trunc((area.left + area.right) / 2.0 - h * a * 0.5 + 0.5));
        r.right = static_cast<int>(std::trunc(h * a + r.left + 0.5));
    }
    return r;
}

BOOL CDPreviewToFile::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_pView) {
        const CRect over = m_pView->GetClientScreenRect();
        // An empty rectangle leaves the dialog at its template size. The move may already send
        // WM_SIZE and run Layout, which therefore must not rely on m_pInfo.
        if (!over.IsRectEmpty()) MoveWindow(&over, FALSE);
    }
    CRect client;
    GetClientRect(&client);
    // Laid out before BeginPrinting, so the target has been given the page rectangle when it
    // counts its pages.
    Layout(client.Width(), client.Height());
    m_pInfo = new CPrintInfo;
    m_pInfo->m_bPreview = TRUE;
    m_pInfo->m_nCurPage = 1;
    // Must come before ShowPage, which reads the page count from m_pInfo for the label and the
    // buttons.
    if (m_pView) m_pView->BeginPrinting(m_pInfo);
    ShowPage();
    return TRUE;
}

void CDPreviewToFile::Layout(int cx, int cy) {
    // A minimised window reports 0 x 0; the last good rectangle is kept then.
    if (cx == 0 || cy == 0) return;
    CWnd* label = GetDlgItem(IDC_PAGE);
    // WM_SIZE can arrive before the controls exist.
    if (!label) return;
    auto size = [this](int id) {
        CRect r;
        GetDlgItem(id)->GetWindowRect(&r);
        return r.Size();
    };
    const int c = cx / 2;
    const CSize l = size(IDC_PAGE), prev = size(IDC_PREVIOUS), set = size(IDC_SETTINGS), next = size(IDC_NEXT),
                can = size(IDC_CANCEL);
    // The row is built outwards from the centred label with gaps of 4 pixels. With cx 800, a 60
    // wide label and 75 wide buttons, the left edges are Settings 212, Previous 291, label 370,
    // Next 434 and Cancel 513.
    const int labelLeft = c - l.cx / 2;
    label->MoveWindow(labelLeft, 2, l.cx, l.cy);
    const int prevLeft = labelLeft - 4 - prev.cx;
    GetDlgItem(IDC_PREVIOUS)->MoveWindow(prevLeft, 2, prev.cx, prev.cy);
    GetDlgItem(IDC_SETTINGS)->MoveWindow(prevLeft - 4 - set.cx, 2, set.cx, set.cy);
    const int nextLeft = labelLeft + l.cx + 4;
    GetDlgItem(IDC_NEXT)->MoveWindow(nextLeft, 2, next.cx, next.cy);
    GetDlgItem(IDC_CANCEL)->MoveWindow(nextLeft + next.cx + 4, 2, can.cx, can.cy);
    // The buttons start at y 2 and end at prev.cy + 2, which leaves 4 pixels between them and the
    // page area.
    const CRect area(6, prev.cy + 6, cx - 6, cy - 6);
    m_rcPage = FitPage(area, m_nWidth, m_nHeight);
    if (m_pView) m_pView->SetPreviewRect(m_rcPage);
}

void CDPreviewToFile::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    Layout(cx, cy);
    // The page is refitted to the new size, so the old picture has to be redrawn everywhere, not
    // just in newly uncovered parts.
    Invalidate();
}

void CDPreviewToFile::ShowPage() {
    if (!m_pInfo) return;
    // A target that reports no pages still shows "1 / 1", with both buttons disabled.
    const UINT count = std::max<UINT>(1, m_pInfo->GetMaxPage());
    CString label;
    label.Format("%u / %u", m_pInfo->m_nCurPage, count);
    SetDlgItemText(IDC_PAGE, label);
    GetDlgItem(IDC_PREVIOUS)->EnableWindow(m_pInfo->m_nCurPage > 1);
    GetDlgItem(IDC_NEXT)->EnableWindow(m_pInfo->m_nCurPage < count);
    // On the first and last page one button has just been disabled and may hold the focus, so the
    // focus moves to the one still usable. On pages between, it stays where it is.
    if (count > 1) {
        if (m_pInfo->m_nCurPage == 1) GetDlgItem(IDC_NEXT)->SetFocus();
        else if (m_pInfo->m_nCurPage == count) GetDlgItem(IDC_PREVIOUS)->SetFocus();
    }
    Invalidate();
}

BOOL CDPreviewToFile::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    // The same grey as in OnPaint; returning TRUE tells Windows that the background is done.
    pDC->FillSolidRect(&r, RGB(192, 192, 192));
    return TRUE;
}

void CDPreviewToFile::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(192, 192, 192));
    if (m_rcPage.IsRectEmpty()) return;
    // The border is a black rectangle 2 pixels larger on each side, whose middle the white page
    // covers later. The shadow lies outside the page and so has to be drawn before clipping
    // starts.
    CRect frame = m_rcPage;
    frame.InflateRect(2, 2);
    dc.FillSolidRect(&frame, RGB(0, 0, 0));
    BCGPDrawShadow(&dc, frame, 5);
    // RestoreDC undoes the clipping together with any pens, fonts or mapping the target leaves
    // selected in the DC.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(&m_rcPage);
    dc.FillSolidRect(&m_rcPage, RGB(255, 255, 255));
    if (m_pView && m_pInfo) {
        // Preview mode is on just for this call, so that the view's other drawing is not affected.
        // The current page is printed anew on every repaint.
        m_pView->SetPreviewMode(TRUE);
        m_pView->PrintPage(&dc, m_pInfo);
        m_pView->SetPreviewMode(FALSE);
    }
    dc.RestoreDC(saved);
}

void CDPreviewToFile::OnPrevious() {
    if (!m_pInfo || m_pInfo->m_nCurPage <= 1) return;
    --m_pInfo->m_nCurPage;
    ShowPage();
}

void CDPreviewToFile::OnNext() {
    if (!m_pInfo || m_pInfo->m_nCurPage >= m_pInfo->GetMaxPage()) return;
    ++m_pInfo->m_nCurPage;
    ShowPage();
}

// Common end of the dialog. EndPrinting still needs the info, so it comes before the delete; the
// null pointer then makes OnPaint, ShowPage and a second Finish skip their work.
void CDPreviewToFile::Finish(int result) {
    if (m_pInfo) {
        if (m_pView) m_pView->EndPrinting(m_pInfo);
        delete m_pInfo;
        m_pInfo = nullptr;
    }
    EndDialog(result);
}

// Settings and Enter both end with IDOK, the Cancel button and Esc with IDCANCEL. CDialog's own
// OnOK and OnCancel are not called, since they would close without EndPrinting.
void CDPreviewToFile::OnSettings() { Finish(IDOK); }
void CDPreviewToFile::OnOK() { Finish(IDOK); }
void CDPreviewToFile::OnCancelButton() { Finish(IDCANCEL); }
void CDPreviewToFile::OnCancel() { Finish(IDCANCEL); }
