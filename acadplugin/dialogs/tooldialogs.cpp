/*
 * Builds the templates of six modal dialogs in code, puts them into a resource table under their
 * ids, and runs the dialogs. RegisterToolDialogResources has to come before a dialog is opened,
 * since the dialogs name their templates by id alone. On opening, a dialog sets up its controls
 * and then writes its public members into them; OK reads them back through DoDataExchange. The
 * rasterize dialog works differently: it edits a pen table that it owns, and its list rows are
 * text made from that table, with row, pen and swatch sharing one zero-based index.
 */
#include "acadplugin/dialogs/tooldialogs.h"

#include <algorithm>
#include <cstdlib>

#include "acadplugin/dialogs/acadview.h"
#include "acadplugin/dialogs/plugres_impl.h"
#include "platform/cadkit/cadkit.h"

namespace {

constexpr UINT IDS_LINE_WIDTH = 40016;
constexpr UINT IDS_COLOR = 17854;
// Side of a swatch in pixels: the cell size of the strip in MakeSwatches and the image size of the
// list, which have to agree.
constexpr int kSwatch = 16;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

AFX_DLGTEMPLATE Dialog(UINT id, LPCTSTR caption, int cx, int cy) {
    AFX_DLGTEMPLATE t;
    t.id = id;
    t.caption = caption;
    t.fontFace = "MS Shell Dlg";
    t.fontSize = 8;
    t.size = CSize(cx, cy);
    return t;
}

// The width edit, its spin and the length text, as the eraser and pen dialogs have them.
void AddWidthItems(AFX_DLGTEMPLATE& t, LPCTSTR label) {
    t.items.push_back(Ctl(-1, AfxCtl::Static, label, 7, 9, 80, 8, SS_LEFT));
    t.items.push_back(Ctl(CDErasPen::IDC_WIDTH, AfxCtl::Edit, "", 90, 7, 36, 12,
                          WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL));
    // UDS_AUTOBUDDY pairs the spin with the control just before it, so the edit has to stay
    // directly ahead of it in the list. UDS_SETBUDDYINT makes the spin write its position into
    // that edit.
    t.items.push_back(Ctl(CDErasPen::IDC_SPIN, AfxCtl::Spin, "", 128, 2, 52, 24,
                          UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS));
    t.items.push_back(Ctl(CDErasPen::IDC_MM, AfxCtl::Static, "0.3 mm", 184, 9, 50, 8, SS_LEFT));
}

void AddOkCancel(AFX_DLGTEMPLATE& t, int x, int y, LPCTSTR ok = "OK") {
    t.items.push_back(Ctl(IDOK, AfxCtl::Button, ok, x, y, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON));
    t.items.push_back(Ctl(IDCANCEL, AfxCtl::Button, "Cancel", x + 56, y, 50, 14, WS_TABSTOP));
}

// Shared by the despeckle and fill dialogs. CDFill inherits the data exchange and the opening of
// CDDespecle, so both templates need these same control ids.
AFX_DLGTEMPLATE SizeTemplate(UINT id, LPCTSTR caption, LPCTSTR label) {
    AFX_DLGTEMPLATE t = Dialog(id, caption, 186, 84);
    t.items = {
        Ctl(CDDespecle::IDC_ONLY_SELECTED, AfxCtl::CheckBox, "Only selected area", 7, 7, 120, 10,
            WS_TABSTOP | BS_AUTOCHECKBOX),
        Ctl(-1, AfxCtl::Static, label, 7, 24, 60, 8, SS_LEFT),
        // The value text comes right before its slider: the slider's buddy.
        Ctl(CDDespecle::IDC_VALUE, AfxCtl::Static, "1", 70, 24, 40, 8, SS_LEFT),
        Ctl(CDDespecle::IDC_SLIDER, AfxCtl::Slider, "", 7, 36, 172, 16, WS_TABSTOP | TBS_HORZ | TBS_AUTOTICKS),
    };
    AddOkCancel(t, 73, 63);
    return t;
}

void RegisterPicture(CResourceTable& table, const CString& folder, UINT id) {
    CString base = folder;
    // A slash is added only where one is missing: "pics" and "pics/" both give "pics/195.png" for
    // id 195, and an empty folder gives "195.png".
    if (!base.IsEmpty() && base[base.GetLength() - 1] != '/') base += "/";
    CString path;
    path.Format("%s%u.png", base.GetString(), id);
    table.AddImage(id, path);
}

}  // namespace

void RegisterToolDialogResources(CResourceTable& table, const CString& pictureFolder) {
    for (const AFX_DLGTEMPLATE& t : {CDErasPen::Template(), CDRasPen::Template(), CDDespecle::Template(),
                                     CDFill::Template(), CDrotate::Template(), CDRasterize::Template()})
        table.AddDialog(t);
    RegisterPicture(table, pictureFolder, CDRasterize::kFrameBitmap);
    RegisterPicture(table, pictureFolder, CDRasterize::kSurroundBitmap);
}

// --- the common base --------------------------------------------------------------------------

CPluginToolDialog::CPluginToolDialog(UINT nIDTemplate, CWnd* pParent)
    : CDialog(nIDTemplate, pParent), m_hResource(AfxGetResourceHandle()) {}

// Covers the steps of the modal run that happen outside a window message, such as finding the
// template by its id. WindowProc sets the same resources again for each message, as other code may
// have changed them in between.
INT_PTR CPluginToolDialog::DoModal() {
    CPluginResourceScope resources(m_hResource);
    return CDialog::DoModal();
}

LRESULT CPluginToolDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CPluginResourceScope resources(m_hResource);
    return CDialog::WindowProc(message, wParam, lParam);
}

// --- eraser and pen ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDErasPen, CPluginToolDialog)
    ON_EN_UPDATE(IDC_WIDTH, &CDErasPen::OnWidthUpdate)
END_MESSAGE_MAP()

CDErasPen::CDErasPen(CWnd* pParent, UINT nIDTemplate) : CPluginToolDialog(nIDTemplate, pParent) {}

AFX_DLGTEMPLATE CDErasPen::Template() {
    AFX_DLGTEMPLATE t = Dialog(IDD, "Eraser size", 240, 52);
    AddWidthItems(t, "Width in pixels:");
    AddOkCancel(t, 127, 32);
    return t;
}

// 25.4 / dpi is the size of a pixel in millimetres. At 300 dpi a width of 10 pixels is 25.4 / 300
// x 10, about 0.847 mm, which goes on to be formatted with 2 decimals.
CString CDErasPen::WidthText(int width, int dpi) {
    // Without a raster there is no resolution to measure the width by.
    if (dpi <= 0) return CString();
    return FormatAcadLength(25.4 / dpi * width, 2, TRUE);
}

void CDErasPen::DoDataExchange(CDataExchange* pDX) {
    CPluginToolDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_WIDTH, m_nWidth);
    DDX_Text(pDX, IDC_MM, m_strMM);
}

// The base call already runs one data exchange, but before the length text is computed and the
// colour list filled. That is why the fields are written a second time near the end.
BOOL CDErasPen::OnInitDialog() {
    CPluginToolDialog::OnInitDialog();
    SetWindowPos(nullptr, m_nX, m_nY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_strMM = WidthText(m_nWidth, m_nDpi);
    m_spin.SubclassDlgItem(IDC_SPIN, this);
    m_spin.SetBuddy(GetDlgItem(IDC_WIDTH));   // the spin's own buddy, the control before it
    // The range goes first because SetPos limits the position to the range in force.
    m_spin.SetRange(1, 100);
    m_spin.SetPos(m_nWidth);
    // In CDRasPen this adds the colour entries. They must be there before UpdateData, since
    // selecting an index in an empty combo has no effect.
    FillControls();
    UpdateData(FALSE);
    GotoDlgCtrl(GetDlgItem(IDC_WIDTH));
    // Cleared last: the steps above change the edit's text, and each such change raises EN_UPDATE,
    // which OnWidthUpdate has to ignore until the dialog is filled.
    m_bInit = FALSE;
    return FALSE;   // the focus stays on the width
}

void CDErasPen::OnWidthUpdate() {
    if (m_bInit || !m_spin.m_hWnd) return;
    // The spin reads the typed number (within its range); only the length
    // text is written back, so the text being typed stays as it is.
    m_nWidth = m_spin.GetPos();
    m_strMM = WidthText(m_nWidth, m_nDpi);
    SetDlgItemText(IDC_MM, m_strMM);
}

BEGIN_MESSAGE_MAP(CDRasPen, CDErasPen)
    ON_WM_MEASUREITEM()
    ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CDRasPen::CDRasPen(CWnd* pParent) : CDErasPen(pParent, IDD) {}

AFX_DLGTEMPLATE CDRasPen::Template() {
    AFX_DLGTEMPLATE t = Dialog(IDD, "Pen attributes", 240, 76);
    AddWidthItems(t, "Pen width in pixels:");
    t.items.push_back(Ctl(-1, AfxCtl::Static, "Pen color from the raster palette:", 7, 33, 120, 8, SS_LEFT));
    t.items.push_back(Ctl(IDC_COLOR, AfxCtl::ComboBox, "", 130, 31, 50, 60,
                          WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_SORT | CBS_HASSTRINGS));
    AddOkCancel(t, 127, 55);
    return t;
}

void CDRasPen::DoDataExchange(CDataExchange* pDX) {
    CDErasPen::DoDataExchange(pDX);
    // Exchanges the position in the list, not the text, so the palette entry is right only while
    // positions and entry numbers agree. No selection is -1.
    DDX_CBIndex(pDX, IDC_COLOR, m_nColor);
}

void CDRasPen::FillControls() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_COLOR));
    if (!combo) return;
    // The combo has CBS_SORT, so the entries stand in text order. That equals number order for 0
    // to 9, but "10" would come before "2"; the two entries of a bitonal raster keep their places.
    // With a count of 0 the list stays empty.
    for (int i = 0; i < m_nColorCount; ++i) {
        CString text;
        text.Format("%d", i);
        combo->AddString(text);
    }
}

void CDRasPen::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    if (nIDCtl != IDC_COLOR || !lpMeasureItemStruct) {
        CDErasPen::OnMeasureItem(nIDCtl, lpMeasureItemStruct);
        return;
    }
    lpMeasureItemStruct->itemHeight = kItemHeight;
}

// Paints an entry as a plain block of its colour and never draws the number. The focus frame is
// painted on its own, as a focus change can arrive without a request to redraw the whole entry.
void CDRasPen::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (nIDCtl != IDC_COLOR || !lpDrawItemStruct) {
        CDErasPen::OnDrawItem(nIDCtl, lpDrawItemStruct);
        return;
    }
    const DRAWITEMSTRUCT& dis = *lpDrawItemStruct;
    CDC* dc = CDC::FromHandle(dis.hDC);
    if (!dc) return;
    if (dis.itemAction & ODA_DRAWENTIRE) {
        // An empty combo asks for its edit part with no item: nothing to fill.
        if (static_cast<int>(dis.itemID) < 0) return;
        CRect rc(dis.rcItem);
        rc.DeflateRect(3, 2, 3, 2);
        dc->FillSolidRect(&rc, PenColor(static_cast<int>(dis.itemID)));
    }
    // The frame lies outside the colour block, which is inset by 3 and 2 pixels, so drawing it
    // leaves the block intact. Losing the focus paints the same frame in white, which wipes out
    // the black one.
    if (dis.itemAction & ODA_FOCUS) {
        CRect rc(dis.rcItem);
        rc.DeflateRect(1, 0, 1, 0);
        CBrush brush((dis.itemState & ODS_FOCUS) ? RGB(0, 0, 0) : RGB(255, 255, 255));
        dc->FrameRect(&rc, &brush);
    }
}

// --- despeckle and fill ------------------------------------------------------------------------

CDDespecle::CDDespecle(CWnd* pParent, UINT nIDTemplate) : CPluginToolDialog(nIDTemplate, pParent) {}

AFX_DLGTEMPLATE CDDespecle::Template() { return SizeTemplate(IDD, "Despeckles", "Speckle size:"); }

AFX_DLGTEMPLATE CDFill::Template() { return SizeTemplate(IDD, "Fill", "Size:"); }

void CDDespecle::DoDataExchange(CDataExchange* pDX) {
    CPluginToolDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SLIDER, m_slider);
    DDX_Check(pDX, IDC_ONLY_SELECTED, m_bOnlySelected);
    DDX_Slider(pDX, IDC_SLIDER, m_nSize);
}

BOOL CDDespecle::OnInitDialog() {
    CPluginToolDialog::OnInitDialog();   // subclasses the slider
    // The values 0.1 to 2.0 lie over the positions 1 to 20, a tenth per step, so the preset size
    // 10 stands for 1.0.
    m_slider.Init(0.1, 2.0, 1, TRUE, "");
    m_slider.SetSliderRange(1, 20, 1);   // page size a sixth of the range: 3
    // Repeated because the base call set the slider's position before its range was known.
    UpdateData(FALSE);
    // The caller's preset also decides whether the box can be used. When it is FALSE the box is
    // disabled and unticked, so the result stays FALSE.
    if (CWnd* check = GetDlgItem(IDC_ONLY_SELECTED)) check->EnableWindow(m_bOnlySelected);
    return TRUE;
}

// --- rotate ------------------------------------------------------------------------------------

CDrotate::CDrotate(CWnd* pParent) : CPluginToolDialog(IDD, pParent) {}

AFX_DLGTEMPLATE CDrotate::Template() {
    AFX_DLGTEMPLATE t = Dialog(IDD, "Rotate raster", 150, 100);
    // The order of the radio buttons is the meaning of m_nChoice: DDX_Radio counts from IDC_90
    // through the group. WS_GROUP on the first button opens the group and WS_GROUP on the check
    // box ends it, so a new angle belongs between them, and its place shifts the numbers after it.
    t.items = {
        Ctl(IDC_90, AfxCtl::RadioButton, "90\xC2\xB0", 30, 9, 60, 10, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON),
        Ctl(IDC_MINUS_90, AfxCtl::RadioButton, "-90\xC2\xB0", 30, 25, 60, 10, BS_AUTORADIOBUTTON),
        Ctl(IDC_180, AfxCtl::RadioButton, "180\xC2\xB0", 30, 41, 60, 10, BS_AUTORADIOBUTTON),
        Ctl(IDC_FREE, AfxCtl::RadioButton, "Free", 30, 57, 60, 10, BS_AUTORADIOBUTTON),
        Ctl(IDC_ONLY_SELECTED, AfxCtl::CheckBox, "Only selected area", 7, 71, 100, 10,
            WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX),
    };
    AddOkCancel(t, 37, 82);
    return t;
}

void CDrotate::DoDataExchange(CDataExchange* pDX) {
    CPluginToolDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_90, m_nChoice);
    DDX_Check(pDX, IDC_ONLY_SELECTED, m_bOnlySelected);
}

BOOL CDrotate::OnInitDialog() {
    // Set before the base call, whose data exchange ticks the button. A choice preset by the
    // caller is overwritten here.
    m_nChoice = 0;
    CPluginToolDialog::OnInitDialog();
    if (CWnd* check = GetDlgItem(IDC_ONLY_SELECTED)) check->EnableWindow(m_bOnlySelected);
    return TRUE;
}

// --- rasterize ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDRasterize, CPluginToolDialog)
    ON_NOTIFY(LVN_KEYDOWN, IDC_LIST, &CDRasterize::OnListKeyDown)
    ON_NOTIFY(LVN_ENDLABELEDIT, IDC_LIST, &CDRasterize::OnEndLabelEdit)
    ON_BN_CLICKED(IDC_SAVE, &CDRasterize::OnSave)
    ON_BN_CLICKED(IDC_TO_FILE, &CDRasterize::OnToFile)
    ON_BN_CLICKED(IDC_FROM_FILE, &CDRasterize::OnFromFile)
END_MESSAGE_MAP()

CDRasterize::CDRasterize(CWnd* pParent)
    : CPluginToolDialog(IDD, pParent), m_pPenTable(std::make_unique<CPenTable>(kSection, 1.0)) {}

CDRasterize::~CDRasterize() = default;

AFX_DLGTEMPLATE CDRasterize::Template() {
    AFX_DLGTEMPLATE t = Dialog(IDD, "Rasterizing", 196, 200);
    AFX_DLGITEM save = Ctl(IDC_SAVE, AfxCtl::Button, "Save", 139, 92, 50, 14, WS_TABSTOP);
    // Disabled at first, as nothing has been changed yet. A label edit or a loaded file enables
    // it, and saving disables it again.
    save.disabled = true;
    t.items = {
        Ctl(IDC_LIST, AfxCtl::ListCtrl, "", 7, 7, 126, 170,
            WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_EDITLABELS),
        Ctl(IDOK, AfxCtl::Button, "Start", 139, 7, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 139, 24, 50, 14, WS_TABSTOP),
        Ctl(IDC_TO_FILE, AfxCtl::Button, "To file...", 139, 58, 50, 14, WS_TABSTOP),
        Ctl(IDC_FROM_FILE, AfxCtl::Button, "From file...", 139, 75, 50, 14, WS_TABSTOP),
        save,
        Ctl(IDC_ONLY_SELECTED, AfxCtl::CheckBox, "Only selected area", 7, 183, 120, 10,
            WS_TABSTOP | BS_AUTOCHECKBOX),
    };
    return t;
}

// 25 becomes "0.25 mm". ParseWidth can read this text back, because it stops at the unit.
CString CDRasterize::RowText(int hundredths) {
    CString s;
    s.Format("%.2lf mm", hundredths / 100.0);
    return s;
}

// strtod stops at the first character it cannot use, so "0.25 mm" is read as 0.25, while "abc"
// leaves end at the start and fails. The negated range test also rejects NaN. Adding 0.5 rounds to
// the nearest hundredth: 0.254 gives 25 and 4.999 gives 500. A tiny width such as 0.004 gives 0,
// which is why failure is -1 and callers test for a negative value.
int CDRasterize::ParseWidth(LPCTSTR text) {
    if (!text) return -1;
    char* end = nullptr;
    const double x = std::strtod(text, &end);
    if (end == text || !(x > 0.0 && x < 5.0)) return -1;
    return static_cast<int>(x * 100 + 0.5);
}

COLORREF CDRasterize::IndexColor(int index) {
    if (index == 7) return RGB(0, 0, 0);   // white in the host's index colours; black on paper
    return static_cast<COLORREF>(odRgbFromAci(index));
}

void CDRasterize::DoDataExchange(CDataExchange* pDX) {
    CPluginToolDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_ONLY_SELECTED, m_bOnlySelected);
}

// The swatches are optional: when a DC, a bitmap or the image list cannot be made, the function
// returns early and the rows keep their texts. Without the two pictures the cells are plain
// coloured squares.
void CDRasterize::MakeSwatches() {
    // A strip of 254 cells, each filled with its colour, ORed with the
    // surround (white around the square) and ANDed with the frame (black on
    // its border); the surround is the mask too (white is transparent).
    const int width = kSwatch * CPenTable::kPens;
    CBitmap frame, surround;
    HBITMAP frameBits = LoadPluginPicture(kFrameBitmap, nullptr);
    HBITMAP surroundBits = LoadPluginPicture(kSurroundBitmap, nullptr);
    if (frameBits) frame.Attach(reinterpret_cast<HGDIOBJ>(frameBits));
    if (surroundBits) surround.Attach(reinterpret_cast<HGDIOBJ>(surroundBits));
    CDC dc, src, maskDc;
    CBitmap strip, mask;
    if (!dc.CreateCompatibleDC(nullptr) || !src.CreateCompatibleDC(nullptr) || !maskDc.CreateCompatibleDC(nullptr))
        return;
    if (!strip.CreateBitmap(width, kSwatch, 1, 32, nullptr) || !mask.CreateBitmap(width, kSwatch, 1, 1, nullptr)) return;
    CBitmap* oldStrip = dc.SelectObject(&strip);
    CBitmap* oldMask = maskDc.SelectObject(&mask);
    dc.FillSolidRect(0, 0, width, kSwatch, RGB(0, 0, 0));
    // Black in the mask means opaque, so a cell stays fully visible if there is no surround
    // picture to copy in.
    maskDc.FillSolidRect(0, 0, width, kSwatch, RGB(0, 0, 0));
    for (int i = 0; i < CPenTable::kPens; ++i) {
        const int x = i * kSwatch;
        // Cell i holds colour index i + 1: index 7 is in cell 6, at x = 96.
        dc.FillSolidRect(x, 0, kSwatch, kSwatch, IndexColor(i + 1));
        if (surround.GetSafeHandle()) {
            CBitmap* old = src.SelectObject(&surround);
            // OR turns the cell white where the surround is white and keeps the colour where it is
            // black.
            dc.BitBlt(x, 0, kSwatch, kSwatch, &src, 0, 0, SRCPAINT);
            // Copying to a 1-bit bitmap turns pixels of the source DC's background colour into
            // white and the rest into black. That colour is white by default, so the white
            // surround becomes the transparent part.
            maskDc.BitBlt(x, 0, kSwatch, kSwatch, &src, 0, 0, SRCCOPY);
            src.SelectObject(old);
        }
        if (frame.GetSafeHandle()) {
            CBitmap* old = src.SelectObject(&frame);
            dc.BitBlt(x, 0, kSwatch, kSwatch, &src, 0, 0, SRCAND);
            src.SelectObject(old);
        }
    }
    // Both bitmaps must be out of their DCs before they go to the image list, which cannot use a
    // bitmap that is still selected.
    dc.SelectObject(oldStrip);
    maskDc.SelectObject(oldMask);
    if (!m_images.Create(kSwatch, kSwatch, ILC_COLOR32 | ILC_MASK, 256, 1)) return;
    // Add cuts the strip into images of 16 pixels each, so cell i becomes image i, the number
    // OnInitDialog gives to row i.
    m_images.Add(&strip, &mask);
}

BOOL CDRasterize::OnInitDialog() {
    CPluginToolDialog::OnInitDialog();
    CWaitCursor wait;
    CenterWindow();
    m_list.SubclassDlgItem(IDC_LIST, this);
    CRect rc;
    m_list.GetWindowRect(&rc);
    // The width has to be column 0, because a list control edits only an item's label in place.
    // For a list 200 pixels wide the columns get 132 and 68 - 16 = 52, which leaves 16 pixels
    // free.
    m_list.InsertColumn(0, AfxLoadStringOr(IDS_LINE_WIDTH, "Line width"), LVCFMT_LEFT,
                        static_cast<int>(0.66 * rc.Width()));
    m_list.InsertColumn(1, AfxLoadStringOr(IDS_COLOR, "Color"), LVCFMT_LEFT,
                        static_cast<int>(0.34 * rc.Width()) - 16);
    MakeSwatches();
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    for (int i = 0; i < CPenTable::kPens; ++i) {
        // The last argument picks the swatch. The visible number is i + 1, as pens are counted
        // from 0 and colour indexes from 1.
        m_list.InsertItem(i, RowText(m_pPenTable->GetWidth(i)), i);
        CString number;
        number.Format("%d", i + 1);
        m_list.SetItemText(i, 1, number);
    }
    if (CWnd* check = GetDlgItem(IDC_ONLY_SELECTED)) check->EnableWindow(m_bOnlySelected);
    return TRUE;
}

// Rewrites only the width texts; numbers and swatches depend on the row alone and stay valid when
// the table changes.
void CDRasterize::RefreshRows() {
    for (int i = 0; i < CPenTable::kPens && i < m_list.GetItemCount(); ++i)
        m_list.SetItemText(i, 0, RowText(m_pPenTable->GetWidth(i)));
}

void CDRasterize::OnListKeyDown(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    auto* key = reinterpret_cast<NMLVKEYDOWN*>(pNMHDR);
    if (key->wVKey != VK_F2) return;
    // Gives -1 when no row is selected, and then no edit starts.
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row >= 0) m_list.EditLabel(row);
}

void CDRasterize::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
    // The list never takes the typed text: the handler sets the row's text
    // from the width it keeps.
    *pResult = FALSE;
    auto* info = reinterpret_cast<NMLVDISPINFO*>(pNMHDR);
    if (!info->item.pszText) return;   // the edit was cancelled
    const int row = info->item.iItem;
    if (row < 0 || row >= m_list.GetItemCount()) return;
    const int width = ParseWidth(info->item.pszText);
    // An unusable text changes nothing: the table keeps its width and the row its old text.
    if (width < 0) return;
    m_pPenTable->m_nWidth[std::min(row, CPenTable::kPens - 1)] = width;
    // Shows the rounded width, not the typed one: after "0.254" the row reads "0.25 mm".
    m_list.SetItemText(row, 0, RowText(width));
    if (CWnd* save = GetDlgItem(IDC_SAVE)) save->EnableWindow(TRUE);
}

void CDRasterize::OnSave() {
    m_pPenTable->SaveToProfile(kSection);
    if (CWnd* save = GetDlgItem(IDC_SAVE)) save->EnableWindow(FALSE);
}

void CDRasterize::OnToFile() { m_pPenTable->SaveFile(CString()); }

void CDRasterize::OnFromFile() {
    // When nothing is loaded, the rows and the Save button stay as they are.
    if (!m_pPenTable->LoadFile(CString())) return;
    RefreshRows();
    // The loaded widths are so far only in memory, so they can now be saved to the profile.
    if (CWnd* save = GetDlgItem(IDC_SAVE)) save->EnableWindow(TRUE);
}

// Stores the widths whether or not Save was pressed, and closes the dialog itself instead of
// calling the base. If the data exchange fails, the dialog stays open and nothing is stored.
void CDRasterize::OnOK() {
    if (!UpdateData(TRUE)) return;
    m_pPenTable->SaveToProfile(kSection);
    EndDialog(IDOK);
}
