/*
 * Edits pen widths in a working table kept apart from the stored one. OnInitDialog loads the
 * settings into the drawing's pen table and copies that to m_pPens; label edits and "Read in..."
 * change only m_pPens, and OnOK writes it back to the same section. List row, width index and
 * image index are the same number i, and the pen shown is i + 1. The list only displays the table,
 * so each change goes to m_pPens before the row text.
 */
#include "output/dialogs/pensize.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "cadexchange/tdwg.h"
#include "platform/cadkit/cadkit.h"

namespace {

using D = CDPensize;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

constexpr UINT IDS_LINE_WIDTH = 17853;
constexpr UINT IDS_COLOR = 17854;
constexpr UINT IDS_TOO_WIDE = 416;
constexpr char kSection[] = "ProgramDefault";
constexpr int kImage = 16;
constexpr COLORREF kMaskColour = RGB(255, 0, 255);

// 25 gives "0.25 mm".
CString WidthText(int hundredths) {
    CString s;
    s.Format("%.2lf mm", hundredths / 100.0);
    return s;
}

// One 16 x 16 image per pen in the colour of its colour index (index 7 black):
// a square with a dark frame on a transparent ground.
void MakeImages(CImageList& images) {
    const int n = CPenTable::kPens;
    const int stride = n * kImage;
    std::vector<DWORD> px(static_cast<size_t>(stride) * kImage);
    // A COLORREF has red in its lowest byte, a 32-bit bitmap has blue there. RGB(255, 0, 0) is
    // 0x0000FF and becomes 0xFF0000.
    auto bgr = [](COLORREF c) {
        return static_cast<DWORD>(GetRValue(c)) << 16 | static_cast<DWORD>(GetGValue(c)) << 8 | GetBValue(c);
    };
    for (int i = 0; i < n; ++i) {
        const COLORREF colour = i + 1 == 7 ? RGB(0, 0, 0) : static_cast<COLORREF>(odRgbFromAci(i + 1));
        for (int y = 0; y < kImage; ++y)
            for (int x = 0; x < kImage; ++x) {
                COLORREF c = kMaskColour;
                // Pixels 0 and 15 stay in the mask colour, so neighbouring images have a gap; the
                // frame lies on 1 and 14.
                if (x >= 1 && x <= 14 && y >= 1 && y <= 14)
                    c = (x == 1 || x == 14 || y == 1 || y == 14) ? RGB(64, 64, 64) : colour;
                // All images share one wide strip. With 254 pens a row has 4064 pixels, so x = 3,
                // y = 1 of image 2 is at 4064 + 32 + 3 = 4099.
                px[static_cast<size_t>(y) * stride + static_cast<size_t>(i) * kImage + x] = bgr(c);
            }
    }
    CBitmap strip;
    strip.CreateBitmap(stride, kImage, 1, 32, px.data());
    images.Create(kImage, kImage, ILC_COLOR32 | ILC_MASK, n, 0);
    // The image list cuts the strip into 16-pixel images and makes the mask colour transparent. It
    // copies the pixels, so the bitmap may go afterwards.
    images.Add(&strip, kMaskColour);
}

}  // namespace

AFX_DLGTEMPLATE PensizeTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Pen width";
    t.size = CSize(190, 226);
    t.items = {
        Ctl(D::IDC_LIST, AfxCtl::ListCtrl, "", 7, 7, 120, 212,
            WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_EDITLABELS),
        Ctl(IDOK, AfxCtl::Button, "OK", 133, 7, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 133, 24, 50, 14, WS_TABSTOP),
        Ctl(D::IDC_EDIT, AfxCtl::Button, "Edit...", 133, 50, 50, 14, WS_TABSTOP),
        Ctl(D::IDC_READ, AfxCtl::Button, "Read in...", 133, 67, 50, 14, WS_TABSTOP),
        Ctl(D::IDC_SAVE, AfxCtl::Button, "Save...", 133, 84, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDPensize, CProgramDialog)

BEGIN_MESSAGE_MAP(CDPensize, CProgramDialog)
    ON_BN_CLICKED(IDC_EDIT, &CDPensize::OnEdit)
    ON_BN_CLICKED(IDC_READ, &CDPensize::OnRead)
    ON_BN_CLICKED(IDC_SAVE, &CDPensize::OnSave)
    ON_NOTIFY(LVN_ENDLABELEDIT, IDC_LIST, &CDPensize::OnEndLabelEdit)
END_MESSAGE_MAP()

CDPensize::CDPensize(CWnd* parent) : CProgramDialog(IDD, parent) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(PensizeTemplate());
    m_pDwg = std::make_unique<CTDwg>(CString(), CString(), nullptr, CString(), FALSE);
    // The pen table is built on the drawing, which must outlive it. The class declares m_pDwg
    // first, so it is destroyed last.
    m_pPens = std::make_unique<CPenTable>(m_pDwg.get(), CString(), 1.0);
}

// Defined here because the header only declares CTDwg, and the unique_ptr needs the full type to
// delete it.
CDPensize::~CDPensize() = default;

int CDPensize::ParseWidth(const CString& text) {
    // Reading stops at the first character that is no part of the number, so "0.35 mm" as shown in
    // the list gives 0.35.
    const double v = std::strtod(text, nullptr);
    // Written as a negated range so that "nan", which strtod accepts, is refused too.
    if (!(v >= 0.0 && v <= 5.0)) return -1;
    // 0.126 gives 12.6 + 0.5 = 13.1 and so 13.
    return static_cast<int>(std::trunc(v * 100 + 0.5));
}

BOOL CDPensize::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    CenterWindow();
    CWaitCursor wait;
    CPenTable& stored = m_pDwg->GetPenTable();
    stored.LoadFromProfile(kSection);
    m_pPens->Copy(stored);
    m_list.SubclassDlgItem(IDC_LIST, this);
    CRect r;
    m_list.GetClientRect(&r);
    // Measured while the list is empty, before a scroll bar takes its share. A width of 200 gives
    // columns of 132 and 52, leaving 16 pixels free.
    m_list.InsertColumn(0, AfxLoadStringOr(IDS_LINE_WIDTH, "Line width"), LVCFMT_LEFT, r.Width() * 66 / 100);
    m_list.InsertColumn(1, AfxLoadStringOr(IDS_COLOR, "Color"), LVCFMT_LEFT, r.Width() * 34 / 100 - 16);
    MakeImages(m_images);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    for (int i = 0; i < CPenTable::kPens; ++i) {
        m_list.InsertItem(i, WidthText(m_pPens->m_nWidth[i]), i);
        CString number;
        number.Format("%d", i + 1);
        m_list.SetItemText(i, 1, number);
    }
    return TRUE;
}

void CDPensize::RefreshWidths() {
    for (int i = 0; i < CPenTable::kPens && i < m_list.GetItemCount(); ++i)
        m_list.SetItemText(i, 0, WidthText(m_pPens->m_nWidth[i]));
}

void CDPensize::OnEdit() {
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    // EditLabel needs the focus on the list, and after a click the button has it.
    m_list.SetFocus();
    m_list.EditLabel(row);
}

void CDPensize::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
    // The list never takes the typed text: the row shows the stored width.
    *pResult = FALSE;
    auto* info = reinterpret_cast<NMLVDISPINFO*>(pNMHDR);
    if (!info->item.pszText) return;  // the edit was cancelled
    const int row = info->item.iItem;
    if (row < 0 || row >= CPenTable::kPens) return;
    const int width = ParseWidth(info->item.pszText);
    if (width < 0) {
        AfxMessageBox(AfxLoadStringOr(IDS_TOO_WIDE, "To big value can't exceed 5mm"), MB_ICONEXCLAMATION | MB_OK);
        // The table and the row keep the former width.
        return;
    }
    m_pPens->m_nWidth[row] = width;
    m_list.SetItemText(row, 0, WidthText(width));
}

void CDPensize::OnRead() {
    // The rows are rewritten only after a successful load.
    if (m_pPens->LoadFile(CString())) RefreshWidths();
}

void CDPensize::OnSave() { m_pPens->SaveFile(CString()); }

void CDPensize::OnOK() {
    // Only OK writes the settings, so leaving by Cancel drops all edits with the working table.
    m_pPens->SaveToProfile(kSection);
    CProgramDialog::OnOK();
}
