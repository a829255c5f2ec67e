/*
 * Collects print settings for a printer or a raster file and shows how many sheets the print will
 * take. Almost every control leads to the same path: the controls are read into the settings, the
 * dependent controls are enabled or disabled, and the sheets are counted again. A rejected input
 * stops that path at its first step. The raster file name doubles as the destination, an empty one
 * meaning the printer, so it must be kept in step with the radio buttons. A small pop-up for
 * choosing a paper format follows at the end.
 */
#include "output/dialogs/doprint.h"

#include <algorithm>
#include <cmath>

#include "afxprint.h"
#include "cadexchange/pentable.h"
#include "cadexchange/tdwg.h"
#include "output/dialogs/paperformat.h"
#include "output/dialogs/pensize.h"
#include "output/dialogs/printtoraster.h"
#include "output/dialogs/watermarkdlg.h"
#include "raster/rasterformats.h"

namespace {

using D = CDoPrint;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0, bool hidden = false) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style, hidden);
}

constexpr UINT IDS_PRINTER_ON_PORT = 156;
constexpr UINT IDS_UPDATE_ALL_PENS = 417;
constexpr UINT IDS_MULTI_PAGE = 445;
constexpr int kDefaultRasterFormat = 29;  // TIFF, CCITT Group 4, multi page

}  // namespace

BEGIN_MESSAGE_MAP(CPrintPageIcon, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CPrintPageIcon::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(255, 255, 255));
    const int w = r.Width(), h = r.Height();
    // The page is half as thick as the client area. In 40 x 40 pixels the upright page is (10, 1,
    // 30, 39) and the lying one (1, 10, 39, 30).
    CRect page = m_bLandscape ? CRect(1, h / 4, w - 1, h - h / 4) : CRect(w / 4, 1, w - w / 4, h - 1);
    dc.FillSolidRect(&page, RGB(0, 0, 0));
    // The white fill, one pixel smaller on each side, leaves the black fill beneath as the page's
    // outline.
    page.DeflateRect(1, 1);
    dc.FillSolidRect(&page, RGB(255, 255, 255));
}

AFX_DLGTEMPLATE DoPrintTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Print";
    t.size = CSize(330, 300);
    const DWORD tab = WS_TABSTOP;
    // Order and WS_GROUP carry meaning here: DDX_Radio numbers the buttons from the first of a
    // group up to the next WS_GROUP. "Entire document", "Displayed area" and "Selected area" thus
    // become 0, 1 and 2 in m_nWhat. A control moved into or out of a group shifts these values.
    // The two page icons share one place, and ShowPrinterLine shows one of them.
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Printer", 7, 4, 316, 54),
        Ctl(D::IDC_TO_PRINTER, AfxCtl::RadioButton, "To Printer", 14, 16, 60, 10, tab | WS_GROUP),
        Ctl(D::IDC_TO_RASTER, AfxCtl::RadioButton, "To Raster", 78, 16, 60, 10),
        Ctl(D::IDC_PROPERTIES, AfxCtl::Button, "&Properties...", 256, 14, 60, 14, tab | WS_GROUP),
        Ctl(D::IDC_PRINTER_LINE, AfxCtl::Static, "", 14, 30, 200, 8),
        Ctl(D::IDC_ORIENTATION, AfxCtl::Static, "Orientation: ", 14, 42, 200, 8),
        Ctl(D::IDC_RASTER_DESC, AfxCtl::Static, "", 14, 42, 240, 8, 0, true),
        Ctl(D::IDC_PORTRAIT, AfxCtl::Custom, "", 290, 32, 20, 20),
        Ctl(D::IDC_LANDSCAPE, AfxCtl::Custom, "", 290, 32, 20, 20),

        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Print area", 7, 62, 156, 56),
        Ctl(D::IDC_ENTIRE, AfxCtl::RadioButton, "&Entire document", 14, 74, 140, 10, tab | WS_GROUP),
        Ctl(D::IDC_DISPLAYED, AfxCtl::RadioButton, "Displayed area", 14, 87, 140, 10),
        Ctl(D::IDC_SELECTED, AfxCtl::RadioButton, "Selected area", 14, 100, 140, 10),
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Pages", 167, 62, 156, 56),
        Ctl(D::IDC_CURRENT, AfxCtl::RadioButton, "Current", 174, 74, 70, 10, tab | WS_GROUP),
        Ctl(D::IDC_ALL, AfxCtl::RadioButton, "All", 174, 87, 70, 10),
        Ctl(D::IDC_NO_MARGINS, AfxCtl::CheckBox, "No margins", 174, 100, 80, 10, tab | WS_GROUP),

        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Scale", 7, 122, 156, 56),
        Ctl(D::IDC_FIT, AfxCtl::RadioButton, "&Fit to paper", 14, 134, 80, 10, tab | WS_GROUP),
        Ctl(D::IDC_SCALE, AfxCtl::RadioButton, "Scale", 14, 148, 40, 10),
        Ctl(D::IDC_SCALE1, AfxCtl::Edit, "", 58, 146, 40, 14, tab | WS_GROUP),
        Ctl(IDC_STATIC, AfxCtl::Static, ":", 101, 149, 6, 8),
        Ctl(D::IDC_SCALE2, AfxCtl::Edit, "", 110, 146, 40, 14, tab),
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Pens", 167, 122, 156, 56),
        Ctl(D::IDC_BW, AfxCtl::RadioButton, "Black and white", 174, 134, 80, 10, tab | WS_GROUP),
        Ctl(D::IDC_COLOR, AfxCtl::RadioButton, "Color", 174, 147, 80, 10),
        Ctl(D::IDC_USE_PENWIDTH, AfxCtl::CheckBox, "Use Pen Width", 174, 160, 70, 10, tab | WS_GROUP),
        Ctl(D::IDC_PEN_WIDTH, AfxCtl::Button, "Pen Width...", 256, 158, 60, 14, tab),

        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Paper head", 7, 182, 316, 70),
        Ctl(D::IDC_PAPER_HEAD, AfxCtl::CheckBox, "Paper head", 14, 194, 70, 10, tab),
        Ctl(D::IDC_FILE_NAME, AfxCtl::CheckBox, "&File name", 14, 207, 70, 10, tab),
        Ctl(D::IDC_SCALE_INFO, AfxCtl::CheckBox, "&Scale info", 90, 207, 70, 10, tab),
        Ctl(D::IDC_TIME, AfxCtl::CheckBox, "Time and date", 166, 207, 70, 10, tab),
        Ctl(D::IDC_USER_TEXT, AfxCtl::CheckBox, "User text:", 14, 222, 60, 10, tab),
        Ctl(D::IDC_TEXT, AfxCtl::Edit, "", 78, 220, 238, 14, tab | ES_AUTOHSCROLL),
        Ctl(IDC_STATIC, AfxCtl::Static, "X (mm):", 14, 238, 30, 8),
        Ctl(D::IDC_XPOS, AfxCtl::Edit, "", 46, 236, 36, 13, tab),
        Ctl(IDC_STATIC, AfxCtl::Static, "Y (mm):", 90, 238, 30, 8),
        Ctl(D::IDC_YPOS, AfxCtl::Edit, "", 122, 236, 36, 13, tab),

        Ctl(D::IDC_WATERMARK, AfxCtl::CheckBox, "Watermark", 14, 260, 60, 10, tab),
        Ctl(D::IDC_WATERMARK_PROPS, AfxCtl::Button, "Properties...", 78, 258, 60, 14, tab),
        Ctl(D::IDC_PAGES_LABEL, AfxCtl::Static, "Number of pages that will print:", 150, 261, 120, 8),
        Ctl(D::IDC_PAGE_COUNT, AfxCtl::Static, "", 272, 261, 40, 8),
        Ctl(D::kPreview, AfxCtl::Button, "Preview...", 157, 280, 50, 14, tab),
        Ctl(IDOK, AfxCtl::Button, "Print", 211, 280, 50, 14, tab | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 265, 280, 50, 14, tab),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDoPrint, CProgramDialog)

BEGIN_MESSAGE_MAP(CDoPrint, CProgramDialog)
    ON_BN_CLICKED(IDC_PAPER_HEAD, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_FILE_NAME, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_TIME, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_SCALE_INFO, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_USER_TEXT, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_ENTIRE, &CDoPrint::OnArea)
    ON_BN_CLICKED(IDC_DISPLAYED, &CDoPrint::OnArea)
    ON_BN_CLICKED(IDC_SELECTED, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_FIT, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_SCALE, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_USE_PENWIDTH, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_BW, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_COLOR, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_CURRENT, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_ALL, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_NO_MARGINS, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_WATERMARK, &CDoPrint::OnChange)
    ON_BN_CLICKED(IDC_TO_PRINTER, &CDoPrint::OnDestination)
    ON_BN_CLICKED(IDC_TO_RASTER, &CDoPrint::OnDestination)
    ON_BN_CLICKED(IDC_PROPERTIES, &CDoPrint::OnProperties)
    ON_BN_CLICKED(IDC_PEN_WIDTH, &CDoPrint::OnPenWidth)
    ON_BN_CLICKED(IDC_WATERMARK_PROPS, &CDoPrint::OnWatermarkProperties)
    ON_BN_CLICKED(kPreview, &CDoPrint::OnPreview)
    ON_EN_KILLFOCUS(IDC_SCALE1, &CDoPrint::OnScaleKillFocus)
    ON_EN_KILLFOCUS(IDC_SCALE2, &CDoPrint::OnScaleKillFocus)
END_MESSAGE_MAP()

CDoPrint::CDoPrint(BOOL bCountPages, IPrintTarget* pView, CWnd* parent)
    : CProgramDialog(IDD, parent), m_bCountPages(bCountPages), m_pView(pView) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(DoPrintTemplate());
    m_settings.m_bFit = 1;
    // A scale of 1:1 rather than 0:0, which CountSheets would refuse.
    m_settings.m_dScale1 = m_settings.m_dScale2 = 1.0;
}

void CDoPrint::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    CPrintSettings& s = m_settings;
    // The radio indices run opposite to the flags: the first button, index 0, stands for a flag
    // that is set. The destination is not stored by itself but derived from the raster name.
    if (!pDX->m_bSaveAndValidate) {
        m_nFit = s.m_bFit ? 0 : 1;
        m_nBW = s.m_bPenBW ? 0 : 1;
        m_nDestination = s.m_strRasterName.IsEmpty() ? 0 : 1;
    }
    DDX_Check(pDX, IDC_PAPER_HEAD, s.m_bPaperHead);
    DDX_Check(pDX, IDC_FILE_NAME, s.m_bFileName);
    DDX_Check(pDX, IDC_TIME, s.m_bTime);
    DDX_Check(pDX, IDC_SCALE_INFO, s.m_bScale);
    DDX_Check(pDX, IDC_USER_TEXT, s.m_bText);
    DDX_Text(pDX, IDC_TEXT, s.m_strText);
    // A range or length check must directly follow the exchange of its own field, so that a
    // failure puts the focus on that control.
    DDV_MaxChars(pDX, s.m_strText, 100);
    DDX_Radio(pDX, IDC_ENTIRE, s.m_nWhat);
    DDX_Radio(pDX, IDC_FIT, m_nFit);
    DDX_Text(pDX, IDC_SCALE1, s.m_dScale1);
    DDX_Text(pDX, IDC_SCALE2, s.m_dScale2);
    DDX_Check(pDX, IDC_USE_PENWIDTH, s.m_bUsePenwidth);
    DDX_Radio(pDX, IDC_BW, m_nBW);
    DDX_Text(pDX, IDC_XPOS, s.m_nXPos);
    DDV_MinMaxInt(pDX, s.m_nXPos, 0, 2000);
    DDX_Text(pDX, IDC_YPOS, s.m_nYPos);
    DDV_MinMaxInt(pDX, s.m_nYPos, 0, 2000);
    DDX_Radio(pDX, IDC_CURRENT, m_nPages);
    DDX_Check(pDX, IDC_NO_MARGINS, s.m_bNoMargins);
    DDX_Check(pDX, IDC_WATERMARK, s.m_bWaterMark);
    DDX_Radio(pDX, IDC_TO_PRINTER, m_nDestination);
    // Reached only when every check above has passed, because a failed one leaves by an exception.
    // Fields exchanged before the failure have already taken their new values.
    if (pDX->m_bSaveAndValidate) {
        s.m_bFit = m_nFit == 0;
        s.m_bPenBW = m_nBW == 0;
        // For a single page m_nPages was forced to 0, so the caller's m_bAllPages is left as it
        // was.
        if (!m_bOnePage) s.m_bAllPages = m_nPages;
    }
}

// Returns FALSE when a field is rejected; the handlers then stop, so they do not work with
// half-read settings.
BOOL CDoPrint::Exchange() { return UpdateData(TRUE); }

void CDoPrint::Show(int id, BOOL show) {
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

BOOL CDoPrint::OnInitDialog() {
    // A negative m_nPages is the caller's sign for a document with one page. It is turned into 0
    // before the base class call loads the controls, so that "Current" comes up checked.
    if (m_nPages < 0) {
        m_bOnePage = TRUE;
        m_nPages = 0;
    }
    const int kind = m_pView ? m_pView->GetDocumentKind() : 0;
    m_bColorChoice = kind == 1 || kind == 3;
    // Without a colour choice the flag is cleared, which shows as "Color" in the disabled pair of
    // buttons.
    if (!m_bColorChoice) m_settings.m_bPenBW = 0;
    // Bit 1 of the behaviour value forces the watermark on. This too must precede the base class
    // call, which fills the check boxes.
    if (m_nWatermarkBehavior & 1) m_settings.m_bWaterMark = 1;
    CProgramDialog::OnInitDialog();
    m_portrait.SubclassDlgItem(IDC_PORTRAIT, this);
    // Set before the window is attached, so that its first paint already shows the lying page.
    m_landscape.m_bLandscape = TRUE;
    m_landscape.SubclassDlgItem(IDC_LANDSCAPE, this);
    UpdateData(FALSE);
    // Saves the template's caption before SwitchDestination can overwrite the control with the
    // raster format; it is put back on return to the printer.
    GetDlgItemText(IDC_ORIENTATION, m_strOrientation);
    if (m_bOnePage)
        if (CWnd* all = GetDlgItem(IDC_ALL)) all->EnableWindow(FALSE);
    SwitchDestination();
    // The preview button goes together with the page count: a caller that does not want counting
    // gets neither.
    if (!m_bCountPages)
        for (int id : {int(IDC_PAGES_LABEL), int(IDC_PAGE_COUNT), int(kPreview)}) Show(id, FALSE);
    Enable();
    CountPages();
    return TRUE;
}

void CDoPrint::Enable() {
    const CPrintSettings& s = m_settings;
    auto en = [this](int id, BOOL on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    };
    const BOOL dwg = m_pView && m_pView->GetDocumentKind() == 3;
    en(IDC_BW, m_bColorChoice);
    en(IDC_COLOR, m_bColorChoice);
    // Pen widths can be used only for kind 3, while kind 1 still gets the choice between black and
    // white and colour.
    en(IDC_USE_PENWIDTH, m_bColorChoice && dwg);
    en(IDC_PEN_WIDTH, m_bColorChoice && s.m_bUsePenwidth);
    for (int id : {IDC_SCALE_INFO, IDC_FILE_NAME, IDC_TIME, IDC_USER_TEXT, IDC_XPOS, IDC_YPOS}) en(id, s.m_bPaperHead);
    en(IDC_TEXT, s.m_bPaperHead && s.m_bText);
    en(IDC_SCALE1, m_nFit == 1);
    en(IDC_SCALE2, m_nFit == 1);
    // Printing all pages leaves no room for a partial area. A choice of one is reset both in the
    // settings and in the radio buttons; if only the setting changed, the next exchange would read
    // the old button back.
    if (m_nPages == 1) {
        if (m_settings.m_nWhat != 0) {
            m_settings.m_nWhat = 0;
            CheckRadioButton(IDC_ENTIRE, IDC_SELECTED, IDC_ENTIRE);
        }
        en(IDC_DISPLAYED, FALSE);
        en(IDC_SELECTED, FALSE);
    } else {
        en(IDC_DISPLAYED, TRUE);
        // The selected area is on offer only while m_bSelectedArea says there is one; OnArea
        // clears that flag.
        en(IDC_SELECTED, m_bSelectedArea);
    }
    // With bit 1 set, bit 4 decides whether the user may change the check box and bit 2 whether
    // the properties open. A value of 5 thus frees the check box but locks the properties.
    if (m_nWatermarkBehavior & 1) {
        en(IDC_WATERMARK, (m_nWatermarkBehavior & 4) != 0);
        en(IDC_WATERMARK_PROPS, (m_nWatermarkBehavior & 2) != 0);
    }
}

int CDoPrint::CountSheets(const CRect& world, double scale1, double scale2, int sheetWidth, int sheetHeight) {
    // Nothing can be divided by such values, so one sheet is reported. The negated comparisons
    // also catch NaN.
    if (!(scale1 > 0) || !(scale2 > 0) || sheetWidth <= 0 || sheetHeight <= 0) return 1;
    auto mm = [&](long long length) {
        // World lengths are 1/10000 mm. The scaled length loses its part millimetre, so 297.9 mm
        // still fits on a sheet of 297 mm.
        const double v = std::trunc(static_cast<double>(length) * scale1 / scale2 + 0.5);
        // Converting a double beyond the range of long long is undefined. Such a length, or a NaN,
        // becomes 0 and ends as one sheet below.
        if (!(v < 9.0e18)) return 0LL;  // no sensible print
        return static_cast<long long>(v) / 10000;
    };
    // One side is widened before the subtraction, as the difference of two int coordinates can
    // exceed an int.
    const long long w = mm(static_cast<long long>(world.right) - world.left);
    const long long h = mm(static_cast<long long>(world.bottom) - world.top);
    // Division rounded up. An area of 594 x 841 mm on sheets of 190 x 277 mm takes 783 / 190 = 4
    // across and 1117 / 277 = 4 down, so 16 sheets; at 1:2 it is 297 x 420 mm and takes 2 x 2 = 4.
    const long long across = (w + sheetWidth - 1) / sheetWidth, down = (h + sheetHeight - 1) / sheetHeight;
    const long long n = across * down;
    // An empty area gives 0 and still counts as one sheet, as does a number too large for an int.
    if (n <= 0 || n > 0x7FFFFFFF) return 1;
    return static_cast<int>(n);
}

BOOL CDoPrint::SheetOf(int* width, int* height) {
    // Gives the sheet in whole millimetres, from the paper format for a raster and from the device
    // for a printer. On FALSE the two outputs may be unset, so the caller must test the result.
    if (m_nDestination == 1) {
        const PaperFormat* f = GetPaperFormat(m_settings.m_nRasterSize);
        if (!f) return FALSE;
        *width = f->x / 10000;
        *height = f->y / 10000;
        return TRUE;
    }
    CDC dc;
    if (!AfxCreatePrinterDC(dc)) return FALSE;
    BOOL ok = TRUE;
    // Without margins the whole physical sheet counts, which the driver reports only in pixels;
    // with margins the printable size is available in millimetres directly.
    if (m_settings.m_bNoMargins) {
        const int hs = dc.GetDeviceCaps(HORZSIZE);
        // The resolution comes from the printable width: 4724 pixels over 200 mm give 599.9,
        // rounded to 600 dpi. A physical width of 4961 pixels then makes 4961 / 600 x 25.4 = 210
        // mm. The same dpi serves the height. A reported width of 0 yields no resolution and the
        // function fails.
        const int dpi = hs > 0 ? static_cast<int>(std::trunc(dc.GetDeviceCaps(HORZRES) * 25.4 / hs + 0.5)) : 0;
        ok = dpi > 0;
        if (ok) {
            *width = static_cast<int>(std::trunc(dc.GetDeviceCaps(PHYSICALWIDTH) / static_cast<double>(dpi) * 25.4 + 0.5));
            *height = static_cast<int>(std::trunc(dc.GetDeviceCaps(PHYSICALHEIGHT) / static_cast<double>(dpi) * 25.4 + 0.5));
        }
    } else {
        *width = dc.GetDeviceCaps(HORZSIZE);
        *height = dc.GetDeviceCaps(VERTSIZE);
    }
    dc.DeleteDC();
    return ok;
}

void CDoPrint::CountPages() {
    if (!m_bCountPages) return;
    // Stays 1 when the print is fitted to the paper, when there is no view and when the sheet size
    // cannot be found.
    int n = 1;
    if (!m_settings.m_bFit && m_pView) {
        const CRect area = m_pView->GetPrintArea(m_settings.m_nWhat, m_settings.m_bUsePenwidth);
        int sw = 0, sh = 0;
        if (SheetOf(&sw, &sh)) n = CountSheets(area, m_settings.m_dScale1, m_settings.m_dScale2, sw, sh);
    }
    m_strPageCount.Format("%d", n);
    SetDlgItemText(IDC_PAGE_COUNT, m_strPageCount);
}

void CDoPrint::ShowPrinterLine() {
    AFX_PRINTERDEFAULTS d;
    AfxGetPrinterDeviceDefaults(&d);
    CString line = AfxLoadStringOr(IDS_PRINTER_ON_PORT, "%1 on %2");
    line.Replace("%1", d.strDevice);
    line.Replace("%2", d.strPort);
    m_strPrinterLine = line;
    SetDlgItemText(IDC_PRINTER_LINE, line);
    // Orientation 1 is the Windows value for portrait. The two conditions are opposites, so
    // exactly one of the icons is shown.
    Show(IDC_PORTRAIT, d.nOrientation == 1);
    Show(IDC_LANDSCAPE, d.nOrientation != 1);
}

void CDoPrint::SwitchDestination() {
    CPrintSettings& s = m_settings;
    if (m_nDestination == 1) {
        Show(IDC_PORTRAIT, FALSE);
        Show(IDC_LANDSCAPE, FALSE);
        Show(IDC_ORIENTATION, TRUE);
        Show(IDC_RASTER_DESC, TRUE);
        // Must be read before the name is built below. It is also TRUE after a spell on the
        // printer, because that branch empties the name; size, resolution and colour then start
        // again from their defaults, while a format already chosen is kept.
        const BOOL first = s.m_strRasterName.IsEmpty();
        if (s.m_nRasterFormat == -1) s.m_nRasterFormat = kDefaultRasterFormat;
        CString desc, ext;
        BOOL multi = FALSE;
        // The call receives the address of a copy, so the setting itself stays unchanged whatever
        // comes back in it.
        int code = s.m_nRasterFormat;
        GetRasterFormatInfo(&desc, &ext, &multi, nullptr, &code, nullptr, FALSE);
        const CString path = m_pView ? m_pView->GetDocumentPath() : CString();
        // Accepts both kinds of slash and takes the last one. With none, the result is -1, which
        // makes the folder empty and the title the whole path.
        const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
        const CString folder = path.Left(slash + 1);
        CString title = path.Mid(slash + 1);
        const int dot = title.ReverseFind('.');
        if (dot >= 0) title = title.Left(dot);
        // For C:\plans\house.dwg and the extension tif this gives C:\plans\new_house.tif, next to
        // the drawing. The prefix keeps the raster apart from the document's own name.
        s.m_strRasterName.Format("%snew_%s.%s", folder.GetString(), title.GetString(), ext.GetString());
        if (first) {
            // These values and the description below state the same defaults in two forms; a
            // change to one needs the other changed too.
            s.m_nRasterSize = 2;
            s.m_nRasterDpi = 300;
            s.m_nRasterColor = 0;
            s.m_bRasterOpen = 1;
            s.m_bRasterMulti = multi ? 1 : 0;
            s.m_strRasterDesc.Format("A4S  (210 x 297 mm), 300 dpi, 1-bit%s",
                                     multi ? AfxLoadStringOr(IDS_MULTI_PAGE, ", multi page").GetString() : "");
        }
        m_strPrinterLine = s.m_strRasterName;
        SetDlgItemText(IDC_PRINTER_LINE, s.m_strRasterName);
        SetDlgItemText(IDC_ORIENTATION, desc);
        SetDlgItemText(IDC_RASTER_DESC, s.m_strRasterDesc);
    } else {
        // Emptying the name is what records the printer as the destination: DoDataExchange derives
        // the radio button from it whenever the controls are loaded.
        s.m_strRasterName.Empty();
        Show(IDC_RASTER_DESC, FALSE);
        Show(IDC_ORIENTATION, TRUE);
        if (CWnd* w = GetDlgItem(IDC_RASTER_DESC)) w->Invalidate();
        ShowPrinterLine();
        SetDlgItemText(IDC_ORIENTATION, m_strOrientation);
    }
    // Printer and raster have different sheet sizes, so the count depends on the destination.
    CountPages();
}

void CDoPrint::OnChange() {
    if (!Exchange()) return;
    // Enable comes before the count because it may set the print area back to the entire document.
    Enable();
    CountPages();
}

void CDoPrint::OnArea() {
    if (!Exchange()) return;
    // Choosing the entire document or the displayed area gives up the selected area in the view.
    // The cleared flag makes Enable disable that button, until a caller supplies an area again.
    if (m_pView) m_pView->ReleaseSelectedArea();
    m_bSelectedArea = FALSE;
    Enable();
    CountPages();
}

void CDoPrint::OnScaleKillFocus() {
    if (!Exchange()) return;
    // No control's state depends on the scale values, so Enable is not needed here.
    CountPages();
}

void CDoPrint::OnDestination() {
    if (!Exchange()) return;
    // Uses the m_nDestination that the exchange has just read, and counts the sheets itself.
    SwitchDestination();
    Enable();
}

void CDoPrint::OnProperties() {
    if (!Exchange()) return;
    if (m_nDestination == 0) {
        // TRUE asks for the printer setup dialog instead of the print dialog; pages and selection
        // are chosen in this dialog.
        CPrintDialog dlg(TRUE, PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE,
                         this);
        if (dlg.DoModal() == IDOK) {
            // The new printer must be set first, since the line and the orientation icon are read
            // back from the application's printer defaults.
            AfxSetAppPrinter(dlg.m_printer);
            ShowPrinterLine();
        }
    } else {
        CPrintSettings& s = m_settings;
        // The dialog works on copies of the settings, which are taken over together on OK; a
        // cancel leaves them all as they were.
        CDPrintToRaster dlg(this);
        dlg.m_strName = s.m_strRasterName;
        dlg.m_nSize = s.m_nRasterSize;
        dlg.m_nFormat = s.m_nRasterFormat;
        dlg.m_nDpi = s.m_nRasterDpi;
        dlg.m_nColor = s.m_nRasterColor;
        dlg.m_bOpen = s.m_bRasterOpen;
        dlg.m_bMulti = s.m_bRasterMulti;
        if (dlg.DoModal() == IDOK) {
            s.m_strRasterName = dlg.m_strName;
            s.m_nRasterSize = dlg.m_nSize;
            s.m_nRasterFormat = dlg.m_nFormat;
            s.m_nRasterDpi = dlg.m_nDpi;
            s.m_nRasterColor = dlg.m_nColor;
            s.m_bRasterOpen = dlg.m_bOpen;
            s.m_bRasterMulti = dlg.m_bMulti;
            s.m_strRasterDesc = dlg.m_strDesc;
            m_strPrinterLine = s.m_strRasterName;
            SetDlgItemText(IDC_PRINTER_LINE, s.m_strRasterName);
            SetDlgItemText(IDC_ORIENTATION, dlg.m_strFormatDesc);
            SetDlgItemText(IDC_RASTER_DESC, s.m_strRasterDesc);
        }
    }
    // A new printer, paper size or orientation changes the sheet, so the number is worked out
    // again.
    CountPages();
}

void CDoPrint::OnPenWidth() {
    if (!Exchange()) return;
    CDPensize dlg(this);
    if (dlg.DoModal() != IDOK || !m_pView) return;
    // The document's own drawing has every layout's views reset, without a question.
    if (CTDwg* own = m_pView->GetDwg())
        for (int i = 0; i < own->GetLayoutCount(); ++i) own->ResetViews(i, FALSE);
    BOOL asked = FALSE;
    for (CTDwg* other : m_pView->GetOtherDwgs()) {
        if (!other) continue;
        // The question comes once, at the first other drawing found, and its answer holds for all
        // of them: No leaves the loop. Without other drawings nothing is asked.
        if (!asked) {
            asked = TRUE;
            if (AfxMessageBox(AfxLoadStringOr(IDS_UPDATE_ALL_PENS,
                                              "Should all pen files for all opened document be updated ?"),
                              MB_YESNO | MB_ICONQUESTION) != IDYES)
                break;
        }
        // The table is copied before the layouts are reset and the views updated, so that they
        // draw with the new pens.
        other->GetPenTable().Copy(dlg.GetPenTable());
        for (int i = 0; i < other->GetLayoutCount(); ++i) other->ResetViews(i, FALSE);
        m_pView->UpdateViewsOf(other);
    }
}

void CDoPrint::OnWatermarkProperties() {
    if (!Exchange() || !m_pWaterMarks) return;
    // The dialog edits this local copy through its pointer. The text is stored back after DoModal,
    // whichever way the dialog was closed.
    CString text = *m_pWaterMarks;
    CDWaterMark dlg(&text, this);
    dlg.m_nBehavior = m_nWatermarkBehavior;
    dlg.DoModal();
    *m_pWaterMarks = text;
}

void CDoPrint::OnPreview() {
    if (!Exchange()) return;
    // DoModal returns this id, by which the caller tells a preview from a print; the settings are
    // already up to date.
    EndDialog(kPreview);
}

void CDoPrint::OnOK() {
    // The base class is not called: the exchange it would make is done here, and the dialog ends
    // only if that succeeds.
    if (!Exchange()) return;
    EndDialog(IDOK);
}

// --- the paper-format pop-up -----------------------------------------------------------

AFX_DLGTEMPLATE SelectFormatTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = CDSelectFormat::IDD;
    t.caption = "";
    t.style = WS_POPUP | WS_BORDER;
    // As high as the closed combo box alone; the 200 units given for the combo below are the room
    // for its dropped list.
    t.size = CSize(130, 14);
    t.items = {
        Ctl(CDSelectFormat::IDC_FORMATS, AfxCtl::ComboBox, "", 0, 0, 130, 200,
            WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDSelectFormat, CProgramDialog)

BEGIN_MESSAGE_MAP(CDSelectFormat, CProgramDialog)
    ON_CBN_SELCHANGE(IDC_FORMATS, &CDSelectFormat::OnSelect)
END_MESSAGE_MAP()

CDSelectFormat::CDSelectFormat(CWnd* parent) : CProgramDialog(IDD, parent) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(SelectFormatTemplate());
}

BOOL CDSelectFormat::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_FORMATS));
    // OnSelect takes the list index as the format number, so the entries must stay in the order in
    // which they are filled in.
    FillPaperFormats(combo);
    return TRUE;
}

void CDSelectFormat::OnSelect() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_FORMATS));
    const int at = combo ? combo->GetCurSel() : CB_ERR;
    // No selection counts as format 0.
    m_nFormat = at == CB_ERR ? 0 : at;
    // Picking an entry closes the pop-up at once, as there is no OK button.
    EndDialog(IDOK);
}
