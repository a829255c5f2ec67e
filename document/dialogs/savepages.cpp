/*
 * Asks for the options a chosen save format needs and passes the answers back to the caller.
 * RunSaveAsOptionPage picks a page from the kinds of document and target, presets it from the
 * CSaveAsValues, runs it and copies the results back only on IDOK. The pages share a row of Save,
 * Back and Cancel buttons, so the returned code tells the caller to go on, step back or stop.
 * RunSaveRasterChoice is a separate question about which pages of a raster to save. Sizes travel
 * as whole world units, 10000 to the millimetre, and colours as list indexes that become bits per
 * pixel at the end.
 */
#include "document/dialogs/savepages.h"

#include <sys/stat.h>

#include <cstdlib>
#include <iterator>

#include "afxdlgs.h"
#include "common/dialogs/filepath.h"
#include "common/dialogs/lengthddx.h"
#include "document/dialogs/docdialog_impl.h"
#include "document/qentxpdoc.h"
#include "document/saveas.h"
#include "raster/craster.h"
#include "raster/dialogs/papersize.h"
#include "raster/rasterformats.h"

namespace {

// Used by two pages: the raster page also takes a typed dpi, the DWG page only an item of the
// list. The rising order matters to the DWG page, which selects by prefix: "50" has to come before
// "500".
const char* const kDpis[] = {"25", "50", "75", "96", "100", "150", "200", "300", "400", "500", "600", "700", "800"};
// The order is fixed by BitsForChoice and by the preset in RunSaveAsOptionPage: index 0 is 1 bit,
// 1 is 8 bits, 2 is 24 bits.
const char* const kColors[] = {"1-bit (black/white)", "8-bit (color)", "24-bit (color)"};
constexpr DWORD kDropList = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// The three buttons every page ends with, along the bottom at y.
void AddPageButtons(AFX_DLGTEMPLATE& t, int y) {
    // The template's size must be set before this call, and its items assigned before it too,
    // since a later assignment would drop the buttons. With a width of 260 the right edge is 253,
    // which puts Save at 91, Back at 145 and Cancel at 199.
    const int right = t.size.cx - 7;
    t.items.push_back(DocDlgItem(IDOK, AfxCtl::Button, "Save", right - 162, y, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON));
    t.items.push_back(DocDlgItem(CSaveAsPage::IDC_BACK, AfxCtl::Button, "<< Back", right - 108, y, 50, 14, WS_TABSTOP));
    t.items.push_back(DocDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", right - 54, y, 50, 14, WS_TABSTOP));
}

// Items go in by array order, so a combo index is also an index into the array. The controls must
// exist, so the callers run it after the base OnInitDialog.
void FillCombo(CWnd* dlg, int id, const char* const* items, size_t count) {
    auto* c = static_cast<CComboBox*>(dlg->GetDlgItem(id));
    for (size_t i = 0; i < count; ++i) c->AddString(items[i]);
}

// The lookup takes the code through a pointer, so it gets a local copy; the nulls stand for
// details not wanted here. The extension comes without a dot, which the callers add.
CString FormatExt(int code) {
    CString desc, ext;
    int c = code;
    GetRasterFormatInfo(&desc, &ext, nullptr, nullptr, &c, nullptr, FALSE);
    return ext;
}

// The answer stays FALSE if the lookup does not set it, and the raster page then offers black and
// white only.
BOOL FormatHasColor(int code) {
    BOOL color = FALSE;
    int c = code;
    GetRasterFormatInfo(nullptr, nullptr, nullptr, &color, &c, nullptr, FALSE);
    return color;
}

// Any index other than 1 or 2 gives 1 bit, including the -1 of an empty selection.
int BitsForChoice(int choice) { return choice == 2 ? 24 : (choice == 1 ? 8 : 1); }

AFX_DLGTEMPLATE SaveToRasterTemplate() {
    using D = CDSaveToRaster;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Save to raster";
    t.size = CSize(260, 170);
    t.items = {
            DocDlgItem(IDC_STATIC, AfxCtl::Static,
                       "Any visible markup and/or vector elements in this drawing will automatically be rasterized and "
                       "included in the saved raster.",
                       7, 7, 246, 18),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Size:", 7, 32, 40, 8),
            DocDlgItem(D::IDC_SIZE, AfxCtl::ComboBox, "", 50, 30, 140, 200, kDropList),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Width:", 7, 50, 40, 8),
            DocDlgItem(D::IDC_WIDTH, AfxCtl::Edit, "", 50, 48, 60, 12, WS_TABSTOP | ES_AUTOHSCROLL),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Height:", 120, 50, 30, 8),
            DocDlgItem(D::IDC_HEIGHT, AfxCtl::Edit, "", 152, 48, 60, 12, WS_TABSTOP | ES_AUTOHSCROLL),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Dpi:", 7, 68, 40, 8),
            DocDlgItem(D::IDC_DPI, AfxCtl::ComboBox, "", 50, 66, 60, 200, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Color:", 7, 86, 40, 8),
            DocDlgItem(D::IDC_COLOR, AfxCtl::ComboBox, "", 50, 84, 100, 100, kDropList),
            DocDlgItem(
                    IDC_STATIC, AfxCtl::Static,
                    "For extended control over the size and scale of the saved image select 'Cancel' and instead use "
                    "the 'To Raster' function in the 'Print..' dialog menu.",
                    7, 106, 246, 26),
    };
    AddPageButtons(t, 149);
    return t;
}

AFX_DLGTEMPLATE SaveToDwgTemplate() {
    using D = CDSaveToDwg;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Save as DWG/DXF";
    t.size = CSize(270, 170);
    // The radio buttons must stay next to each other in this order. WS_GROUP on the first opens
    // the group and on the filename label closes it, and DDX_Radio numbers the buttons from
    // IDC_OLE: 0 is embedded, 1 is external.
    t.items = {
            DocDlgItem(IDC_STATIC, AfxCtl::Static,
                       "All displayed markup and vectors will be saved as drawing objects in CAD.\nAnd the rest of the "
                       "document will be saved as a raster object.",
                       7, 7, 256, 20),
            DocDlgItem(IDC_STATIC, AfxCtl::Static, "Should the raster object be saved as:", 7, 32, 200, 8),
            DocDlgItem(D::IDC_OLE, AfxCtl::RadioButton, "An embedded OLE object.", 14, 44, 200, 10,
                       WS_TABSTOP | WS_GROUP),
            DocDlgItem(D::IDC_EXTERNAL, AfxCtl::RadioButton, "Or as an external referenced raster file.", 14, 56, 200,
                       10),
            DocDlgItem(D::IDC_NAME_LABEL, AfxCtl::Static, "Filename:", 24, 74, 40, 8, WS_GROUP),
            DocDlgItem(D::IDC_NAME, AfxCtl::Static, "", 66, 74, 170, 8),
            DocDlgItem(D::IDC_BROWSE, AfxCtl::Button, "...", 240, 72, 19, 12, WS_TABSTOP),
            DocDlgItem(D::IDC_DPI_LABEL, AfxCtl::Static, "Dpi:", 24, 92, 40, 8),
            DocDlgItem(D::IDC_DPI, AfxCtl::ComboBox, "", 66, 90, 60, 200, kDropList),
            DocDlgItem(D::IDC_COLOR_LABEL, AfxCtl::Static, "Color:", 24, 110, 40, 8),
            DocDlgItem(D::IDC_COLOR, AfxCtl::ComboBox, "", 66, 108, 100, 100, kDropList),
    };
    AddPageButtons(t, 149);
    return t;
}

// Serves both pages that only inform. The buttons at 49 with a height of 14 leave a margin of 7
// below them in the height of 70.
AFX_DLGTEMPLATE TextPageTemplate(int id, LPCTSTR caption, LPCTSTR text) {
    AFX_DLGTEMPLATE t;
    t.id = id;
    t.caption = caption;
    t.size = CSize(240, 70);
    t.items = {DocDlgItem(IDC_STATIC, AfxCtl::Static, text, 7, 9, 226, 26)};
    AddPageButtons(t, 49);
    return t;
}

AFX_DLGTEMPLATE SaveRasterTemplate() {
    using D = CDSaveRaster;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Save raster";
    t.size = CSize(200, 96);
    // This dialog is not one of the Save As pages and has no Back, so it lists its own two
    // buttons. The three radio buttons count as 0, 1 and 2 for m_nChoice, and WS_GROUP on the
    // example text ends their group.
    t.items = {
            DocDlgItem(D::IDC_ONE_FILE, AfxCtl::RadioButton, "All pages in one file", 14, 10, 150, 10,
                       WS_TABSTOP | WS_GROUP),
            DocDlgItem(D::IDC_CURRENT, AfxCtl::RadioButton, "Only current page", 14, 24, 150, 10),
            DocDlgItem(D::IDC_SEPARATE, AfxCtl::RadioButton, "All pages in separate files", 14, 38, 150, 10),
            DocDlgItem(D::IDC_EXAMPLE, AfxCtl::Static, "Filename_001.TIF...", 26, 52, 160, 8, WS_GROUP),
            DocDlgItem(IDOK, AfxCtl::Button, "Save", 89, 75, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
            DocDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 143, 75, 50, 14, WS_TABSTOP),
    };
    return t;
}

} // namespace

// --- the pages' common end ---------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSaveAsPage, CProgramDialog)

BEGIN_MESSAGE_MAP(CSaveAsPage, CProgramDialog)
ON_BN_CLICKED(IDC_BACK, &CSaveAsPage::OnBack)
END_MESSAGE_MAP()

void CSaveAsPage::OnBack() { EndDialog(kSaveAsBack); }

// --- raster target ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDSaveToRaster, CSaveAsPage)

BEGIN_MESSAGE_MAP(CDSaveToRaster, CSaveAsPage)
ON_CBN_SELCHANGE(IDC_SIZE, &CDSaveToRaster::OnSizeChosen)
END_MESSAGE_MAP()

CDSaveToRaster::CDSaveToRaster(int formatCode) : CSaveAsPage(IDD), m_nFormat(formatCode) {
    EnsureDialogTemplate(IDD, SaveToRasterTemplate);
}

// The distance is the mean of the differences in width and height. The sides are not swapped:
// 2970000 x 2100000 against a paper of 2100000 x 2970000 is 870000 away. On a tie the earlier row
// wins, because the comparison is strict.
int CDSaveToRaster::NearestPaper(int width, int height) {
    int best = 0;
    double bestDistance = 0;
    for (int row = 0; row < kPaperSizeCount; ++row) {
        const PaperSize* p = GetPaperSize(row);
        // The subtraction is done in double, so large int sizes cannot overflow.
        const double d =
                (std::abs(static_cast<double>(p->width) - width) + std::abs(static_cast<double>(p->height) - height)) *
                0.5;
        if (row == 0 || d < bestDistance) {
            best = row;
            bestDistance = d;
        }
    }
    return best;
}

// The exchange fills m_dWidth and m_dHeight in millimetres. The world-unit members are not touched
// here; OnSizeChosen and OnOK bring them up to date.
void CDSaveToRaster::DoDataExchange(CDataExchange* pDX) {
    CSaveAsPage::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_SIZE, m_nSize);
    DDX_CBString(pDX, IDC_DPI, m_strDpi);
    DDX_CBIndex(pDX, IDC_COLOR, m_nColor);
    DDX_Length(pDX, IDC_WIDTH, m_dWidth);
    DDX_LengthShow(pDX, m_dWidth, 1);
    DDX_Length(pDX, IDC_HEIGHT, m_dHeight);
    DDX_LengthShow(pDX, m_dHeight, 1);
}

BOOL CDSaveToRaster::OnInitDialog() {
    CSaveAsPage::OnInitDialog();
    auto* sizes = static_cast<CComboBox*>(GetDlgItem(IDC_SIZE));
    for (int row = 0; row < kPaperSizeCount; ++row) sizes->AddString(PaperTableText(row));
    FillCombo(this, IDC_DPI, kDpis, std::size(kDpis));
    FillCombo(this, IDC_COLOR, kColors, std::size(kColors));
    // World units to millimetres: 2970000 becomes 297.0.
    m_dWidth = m_nWidth / 10000.0;
    m_dHeight = m_nHeight / 10000.0;
    m_strDpi.Format("%d", m_nDpi);
    const BOOL color = FormatHasColor(m_nFormat);
    // A format without colour forces the black/white item, and the list is locked so that it stays
    // so.
    if (!color) m_nColor = 0;
    GetDlgItem(IDC_COLOR)->EnableWindow(color);
    // Marks the closest paper in the list for orientation only. The width and height stay the
    // caller's own, even when they match no paper.
    m_nSize = NearestPaper(m_nWidth, m_nHeight);
    UpdateData(FALSE);
    NoteShownSizes();
    return TRUE;
}

// Remembers the two texts as the dialog wrote them, so that OnOK can tell an edited side from an
// untouched one. It has to follow each UpdateData(FALSE) that changes the sizes, or a size set by
// the program would look like one typed by the user.
void CDSaveToRaster::NoteShownSizes() {
    GetDlgItemText(IDC_WIDTH, m_strShownWidth);
    GetDlgItemText(IDC_HEIGHT, m_strShownHeight);
}

void CDSaveToRaster::OnSizeChosen() {
    // Reads the controls first: it fetches the new selection, and it keeps a dpi or colour the
    // user has just entered from being overwritten by the UpdateData(FALSE) below.
    UpdateData(TRUE);
    if (const PaperSize* p = GetPaperSize(m_nSize)) {
        // The paper's exact size is stored now. If its texts are left alone, OnOK keeps these
        // values without converting them back from the shown numbers.
        m_nWidth = p->width;
        m_nHeight = p->height;
        m_dWidth = m_nWidth / 10000.0;
        m_dHeight = m_nHeight / 10000.0;
    }
    UpdateData(FALSE);
    NoteShownSizes();
}

void CDSaveToRaster::OnOK() {
    if (!UpdateData(TRUE)) return;
    // The dpi and the sizes give the raster's pixels: a value that is not
    // above 0 would give none, so the page stays open for another.
    const int dpi = WholeDpi(m_strDpi);
    if (dpi == 0) {
        AfxMessageBox("The dpi must be a whole number above 0.", MB_OK | MB_ICONEXCLAMATION);
        GetDlgItem(IDC_DPI)->SetFocus();
        return;
    }
    // Written as a negated comparison so that a value that is not a number is refused as well.
    if (!(m_dWidth > 0) || !(m_dHeight > 0) || m_dWidth > 1e6 || m_dHeight > 1e6) {
        AfxMessageBox("The width and height must be above 0.", MB_OK | MB_ICONEXCLAMATION);
        // Puts the cursor in the first side that fails: a width of 210 with a height of 0 goes to
        // the height, while two bad sides go to the width.
        GetDlgItem(m_dWidth > 0 && m_dWidth <= 1e6 ? IDC_HEIGHT : IDC_WIDTH)->SetFocus();
        return;
    }
    m_nDpi = dpi;
    // A side left as shown keeps its exact size: the scan's own size gives
    // its own pixel count, not one the shown rounding moved by a pixel.
    CString width, height;
    GetDlgItemText(IDC_WIDTH, width);
    GetDlgItemText(IDC_HEIGHT, height);
    // Half a unit is added before the cut to int, because a product such as 297.1 * 10000 can come
    // out just below the whole number.
    if (width != m_strShownWidth) m_nWidth = static_cast<int>(m_dWidth * 10000 + 0.5);
    if (height != m_strShownHeight) m_nHeight = static_cast<int>(m_dHeight * 10000 + 0.5);
    EndDialog(IDOK);
}

// --- DWG/DXF target ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDSaveToDwg, CSaveAsPage)

BEGIN_MESSAGE_MAP(CDSaveToDwg, CSaveAsPage)
ON_BN_CLICKED(IDC_OLE, &CDSaveToDwg::OnOle)
ON_BN_CLICKED(IDC_EXTERNAL, &CDSaveToDwg::OnExternal)
ON_BN_CLICKED(IDC_BROWSE, &CDSaveToDwg::OnBrowse)
END_MESSAGE_MAP()

CDSaveToDwg::CDSaveToDwg(const CString& documentPath, const CString& target) : CSaveAsPage(IDD), m_strTarget(target) {
    EnsureDialogTemplate(IDD, SaveToDwgTemplate);
    CString ext = CFilePath(documentPath).GetExtension();
    ext.MakeLower();
    // m_nFormat is an index into RasterRefFormats, not a format code. The source document's
    // extension picks the starting format, so a .png begins as index 2 with 24-bit colour; other
    // extensions keep the members' defaults.
    if (ext == ".cal") {
        m_nFormat = 1;
    } else if (ext == ".png") {
        m_nFormat = 2;
        m_nColor = 2;
    }
    const CFilePath t(target);
    // Needs the format chosen above for its extension. A target /out/plan.dwg with the extension
    // png gives /out/plan.png, next to the drawing.
    m_strRasterPath = t.GetFolder() + t.GetTitle() + "." + FormatExt(RasterRefFormats[m_nFormat]);
    // The raster starts in the target's own folder, so the bare file name is enough to show.
    m_strShown = CFilePath(m_strRasterPath).GetFileName();
}

// Gives the path of a file as seen from the folder of another. From /a/b/x.dwg to /a/c/r.png one
// folder is shared, one "../" climbs out of b, and the result is "../c/r.png".
CString CDSaveToDwg::RelativePath(const CString& from, const CString& file) {
    // Folders common to both (from is a file: its own name does not count).
    auto parts = [](const CString& p) {
        std::vector<CString> out;
        int start = 0;
        // Runs one step past the last character so that the final part is stored too. Empty parts,
        // from a leading or doubled slash, are dropped.
        for (int i = 0; i <= p.GetLength(); ++i)
            if (i == p.GetLength() || p[i] == '/') {
                if (i > start) out.push_back(p.Mid(start, i - start));
                start = i + 1;
            }
        return out;
    };
    // Two paths can be compared only when both start at the root; otherwise the file comes back
    // unchanged.
    if (from.IsEmpty() || from[0] != '/' || file.IsEmpty() || file[0] != '/') return file;
    const std::vector<CString> a = parts(from), b = parts(file);
    // The bounds in the loop keep the last part of both paths out of the match, so a file name is
    // never counted as a shared folder.
    size_t common = 0;
    while (common + 1 < a.size() && common + 1 < b.size() && a[common] == b[common]) ++common;
    // With no shared top folder the full path is returned, not a climb to the root.
    if (common == 0) return file;
    CString rel;
    for (size_t i = common; i + 1 < a.size(); ++i) rel += "../";
    // Nothing to climb means the file lies in or below the same folder: from /a/x.dwg to /a/r.png
    // gives "./r.png".
    if (rel.IsEmpty()) rel = "./";
    for (size_t i = common; i < b.size(); ++i) rel += b[i] + (i + 1 < b.size() ? "/" : "");
    return rel;
}

void CDSaveToDwg::DoDataExchange(CDataExchange* pDX) {
    CSaveAsPage::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_OLE, m_nPlacement);
    DDX_Text(pDX, IDC_NAME, m_strShown);
    // A drop-down list: the first item that begins with the dpi, none when
    // no item does.
    auto* dpis = static_cast<CComboBox*>(GetDlgItem(IDC_DPI));
    // Without a selection the text ends up empty, which OnOK reads as 0 and refuses for an
    // external file.
    if (pDX->m_bSaveAndValidate) {
        m_strDpi.Empty();
        if (dpis->GetCurSel() >= 0) dpis->GetLBText(dpis->GetCurSel(), m_strDpi);
    } else {
        dpis->SetCurSel(m_strDpi.IsEmpty() ? -1 : dpis->FindString(-1, m_strDpi));
    }
    DDX_CBIndex(pDX, IDC_COLOR, m_nColor);
}

BOOL CDSaveToDwg::OnInitDialog() {
    CSaveAsPage::OnInitDialog();
    // Both lists must be filled before the UpdateData(FALSE) below, which looks up the dpi by its
    // text and the colour by its index.
    FillCombo(this, IDC_DPI, kDpis, std::size(kDpis));
    FillCombo(this, IDC_COLOR, kColors, std::size(kColors));
    m_strDpi.Format("%d", m_nDpi);
    UpdateData(FALSE);
    EnableExternal(m_nPlacement == 1);
    return TRUE;
}

// The colour has a further condition: it can be chosen only for format index 2. OnBrowse sets the
// colour to black/white when another format is picked, so the locked list agrees with the result.
void CDSaveToDwg::EnableExternal(BOOL on) {
    for (int id : {IDC_NAME_LABEL, IDC_NAME, IDC_BROWSE, IDC_DPI_LABEL, IDC_COLOR_LABEL, IDC_DPI})
        GetDlgItem(id)->EnableWindow(on);
    GetDlgItem(IDC_COLOR)->EnableWindow(on && m_nFormat == 2);
}

// Passes a fixed value, since m_nPlacement still holds the earlier choice until the next exchange.
void CDSaveToDwg::OnOle() { EnableExternal(FALSE); }

void CDSaveToDwg::OnExternal() { EnableExternal(TRUE); }

void CDSaveToDwg::OnBrowse() {
    // Saves the current radio button, dpi and colour, which the UpdateData(FALSE) at the end would
    // otherwise put back to their old values.
    UpdateData(TRUE);
    CString filter;
    // Adds one filter for each format, in the order of RasterRefFormats, so that the filter picked
    // in the file dialog can be turned back into m_nFormat. An entry reads "description
    // (*.ext)|*.ext|", and the extra bar after the loop ends the list.
    for (int code : RasterRefFormats) {
        CString desc, ext;
        int c = code;
        GetRasterFormatInfo(&desc, &ext, nullptr, nullptr, &c, nullptr, FALSE);
        filter.AppendFormat("%s (*.%s)|*.%s|", desc.GetString(), ext.GetString(), ext.GetString());
    }
    filter += "|";
    CFileDialogEx dlg(FALSE, nullptr, m_strRasterPath, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
    // File dialog filters count from 1, the formats from 0, hence the shift here and back again
    // below.
    dlg.m_ofn.nFilterIndex = static_cast<DWORD>(m_nFormat + 1);
    if (dlg.DoModal() != IDOK) return;
    const int chosen = static_cast<int>(dlg.m_ofn.nFilterIndex) - 1;
    // An index outside the table leaves the earlier format in force.
    if (chosen >= 0 && chosen < static_cast<int>(std::size(RasterRefFormats))) m_nFormat = chosen;
    m_strRasterPath = dlg.GetPathName();
    // The relative form is for display; the full path in m_strRasterPath is what the caller
    // receives.
    m_strShown = RelativePath(m_strTarget, m_strRasterPath);
    if (m_nFormat != 2) m_nColor = 0;
    UpdateData(FALSE);
    EnableExternal(m_nPlacement == 1);
}

void CDSaveToDwg::OnOK() {
    if (!UpdateData(TRUE)) return;
    // An empty text gives 0. That matters for an external raster, which is checked next.
    m_nDpi = std::atoi(m_strDpi);
    if (m_nPlacement == 1) {
        // The raster's pixels come from the dpi: without one there would be none.
        if (m_nDpi <= 0) {
            AfxMessageBox("Choose the dpi of the raster file.", MB_OK | MB_ICONEXCLAMATION);
            GetDlgItem(IDC_DPI)->SetFocus();
            return;
        }
        // A No returns to the open page, where the user can browse for another name.
        if (CFileExists(m_strRasterPath, FALSE) &&
            AfxMessageBox("Should the existing raster file be replaced ?", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    } else {
        // An embedded object has no file of its own, so the caller gets an empty reference path.
        m_strRasterPath.Empty();
    }
    EndDialog(IDOK);
}

// --- the two text pages -----------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDSaveOnlyVec, CSaveAsPage)

CDSaveOnlyVec::CDSaveOnlyVec() : CSaveAsPage(IDD) {
    // TextPageTemplate takes arguments, unlike the builders passed to EnsureDialogTemplate, so the
    // check for a registered template is written out here.
    if (!AfxGetResources().GetDialog(IDD))
        AfxGetResources().AddDialog(
                TextPageTemplate(IDD, "Only vectors", "To the selected format only markup and vectors can be saved"));
}

IMPLEMENT_DYNAMIC(CDRedlineToDwg, CSaveAsPage)

CDRedlineToDwg::CDRedlineToDwg() : CSaveAsPage(IDD) {
    if (!AfxGetResources().GetDialog(IDD))
        AfxGetResources().AddDialog(TextPageTemplate(IDD, "Markup and vectors",
                                                     "All displayed markup and vectors will be saved as drawing "
                                                     "objects in CAD. This only applies to Model space"));
}

// --- "Save raster" ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDSaveRaster, CProgramDialog)

BEGIN_MESSAGE_MAP(CDSaveRaster, CProgramDialog)
ON_BN_CLICKED(IDC_ONE_FILE, &CDSaveRaster::OnChoice)
ON_BN_CLICKED(IDC_CURRENT, &CDSaveRaster::OnChoice)
ON_BN_CLICKED(IDC_SEPARATE, &CDSaveRaster::OnChoice)
END_MESSAGE_MAP()

CDSaveRaster::CDSaveRaster() : CProgramDialog(IDD, nullptr) { EnsureDialogTemplate(IDD, SaveRasterTemplate); }

void CDSaveRaster::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_ONE_FILE, m_nChoice);
    DDX_Text(pDX, IDC_EXAMPLE, m_strExample);
}

BOOL CDSaveRaster::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    UpdateData(FALSE);
    // A preset of 1 rules out the single file. RunSaveRasterChoice sets it when the caller says
    // that one file cannot hold the pages.
    if (m_nChoice == 1) GetDlgItem(IDC_ONE_FILE)->EnableWindow(FALSE);
    // The example starts greyed whatever the preset; OnChoice enables it once separate files are
    // clicked.
    GetDlgItem(IDC_EXAMPLE)->EnableWindow(FALSE);
    return TRUE;
}

void CDSaveRaster::OnChoice() {
    // The clicked button has to be read into m_nChoice first, as all three buttons share this
    // handler.
    UpdateData(TRUE);
    GetDlgItem(IDC_EXAMPLE)->EnableWindow(m_nChoice == 2);
}

// --- which page ---------------------------------------------------------------------------

namespace {

// None means there is nothing to ask, not that the save is refused: RunSaveAsOptionPage answers it
// with IDOK.
enum class Page { None, ToRaster, ToDwg, OnlyVec, Redline };

// Decides from the target first and the document second. A document of kind 3 gets the markup page
// only when vectors are shown; without them, saving to DWG goes on with no question.
Page PageFor(int docKind, int entryKind, BOOL vectors, BOOL rasterLoaded) {
    switch (entryKind) {
        case kSaveAsRaster:
            return Page::ToRaster;
        case kSaveAsDwg:
            // The DWG page asks how to store the raster object, so a document of kind 1 with no
            // raster loaded skips it.
            if (docKind == 1) return rasterLoaded ? Page::ToDwg : Page::None;
            if (docKind == 3) return vectors ? Page::Redline : Page::None;
            return Page::ToDwg;
        case kSaveAsDwf:
            if (docKind == 3) return vectors ? Page::Redline : Page::None;
            return Page::OnlyVec;
        case kSaveAsVector:
            return Page::OnlyVec;
        default:
            return Page::None;
    }
}

} // namespace

int RunSaveAsOptionPage(CQentXPDoc* doc, const CSaveAsFT& entry, CSaveAsValues& values, const CString& initialName,
                        const CString& target) {
    // The pointer is tested first, so a document without a raster counts as not loaded.
    const BOOL rasterLoaded = doc->m_pRaster && doc->m_pRaster->IsLoaded();
    switch (PageFor(doc->m_nKind, entry.m_nKind, GetSaveAsHost().GetShown(doc).bVectors, rasterLoaded)) {
        case Page::ToRaster: {
            CDSaveToRaster page(entry.m_nCode);
            page.m_nWidth = values.nWidth;
            page.m_nHeight = values.nHeight;
            page.m_nDpi = values.nDpi;
            // Bits become the nearest list item that can hold them: 24 gives 2, 8 and 4 give 1,
            // and 1 gives 0. On the way back BitsForChoice turns item 1 into 8, so 4 bits come
            // back as 8.
            page.m_nColor = values.nBitsPerPixel > 8 ? 2 : (values.nBitsPerPixel > 1 ? 1 : 0);
            const int result = static_cast<int>(page.DoModal());
            // Back and Cancel leave the caller's values untouched, so the page can be opened again
            // with the same presets.
            if (result == IDOK) {
                values.nWidth = page.m_nWidth;
                values.nHeight = page.m_nHeight;
                values.nDpi = page.m_nDpi;
                values.nBitsPerPixel = BitsForChoice(page.m_nColor);
            }
            return result;
        }
        case Page::ToDwg: {
            CDSaveToDwg page(initialName, target);
            // Other kinds of document start with the page's own default dpi.
            if (doc->m_nKind == 2) page.m_nDpi = values.nDpi;
            const int result = static_cast<int>(page.DoModal());
            if (result == IDOK) {
                // Empty for an embedded object, as OnOK cleared it; bOle tells the two cases
                // apart.
                values.strRasterRef = page.m_strRasterPath;
                values.nDpi = page.m_nDpi;
                values.bOle = page.m_nPlacement == 0;
                values.nRasterRefFormat = RasterRefFormats[page.m_nFormat];
                values.nBitsPerPixel = BitsForChoice(page.m_nColor);
                // This page has no size fields, so the drawing's own size is handed on.
                const CSize size = doc->GetDrawingSize();
                values.nWidth = size.cx;
                values.nHeight = size.cy;
            }
            return result;
        }
        case Page::OnlyVec: {
            CDSaveOnlyVec page;
            // This page has no options, so its closing code is the whole answer.
            return static_cast<int>(page.DoModal());
        }
        case Page::Redline: {
            CDRedlineToDwg page;
            return static_cast<int>(page.DoModal());
        }
        default:
            return IDOK;
    }
}

// Returns FALSE for anything but Save, and choice then keeps its value. After Save it holds 0 for
// one file, 1 for the current page or 2 for separate files.
BOOL RunSaveRasterChoice(int& choice, const CString& example, BOOL oneFile) {
    CDSaveRaster dlg;
    // When one file is not possible, the caller's choice is passed over and the current page is
    // preset.
    dlg.m_nChoice = oneFile ? choice : 1;
    dlg.m_strExample = example;
    if (dlg.DoModal() != IDOK) return FALSE;
    choice = dlg.m_nChoice;
    return TRUE;
}
