/*
 * Lets the user pick two open drawings by radio buttons painted inside an owner-drawn list. The
 * list holds the two chosen row numbers and reports a change to the dialog, which then
 * re-evaluates which buttons may be pressed. Row numbers index the dialog's vector of entries
 * directly, so both must keep the same order. Either closing button copies the chosen documents to
 * the result members before the dialog ends.
 */
#include "output/dialogs/comparedlg.h"

#include <algorithm>

#include "cadexchange/tdwg.h"
#include "document/qentxpdoc.h"

namespace {

using D = CDCompare;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

// The mask colour of the radio images: pixels left in it become transparent, so DrawRadio must not
// paint with it.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// One radio image of 16 x 16 at x: a ring, filled when chosen, bluish when hot.
void DrawRadio(CDC& dc, int x, bool chosen, bool hot) {
    CPen ring(PS_SOLID, 1, hot ? RGB(0, 90, 200) : RGB(96, 96, 96));
    CBrush face(hot ? RGB(225, 235, 255) : RGB(255, 255, 255));
    CPen* oldPen = dc.SelectObject(&ring);
    CBrush* oldBrush = dc.SelectObject(&face);
    dc.Ellipse(x + 2, 2, x + 14, 14);
    if (chosen) {
        CBrush dot(hot ? RGB(0, 90, 200) : RGB(0, 0, 0));
        dc.SelectObject(&dot);
        dc.Ellipse(x + 5, 5, x + 11, 11);
        // Puts face back before dot goes out of scope; a brush still selected into a device
        // context cannot be deleted properly.
        dc.SelectObject(&face);
    }
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

}  // namespace

// --- the radio list ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDoubleRadioListBox, CBCGPListBox)

BEGIN_MESSAGE_MAP(CDoubleRadioListBox, CBCGPListBox)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

int CDoubleRadioListBox::ColumnAt(int x) const {
    // Both ranges exclude their right edge. With the revision column at 40, x = 15 gives 0, 16 to
    // 39 give -1, 40 gives 1 and 56 gives -1.
    if (x >= kOriginalX && x < kOriginalX + kRadio) return 0;
    if (x >= m_nRevisionX && x < m_nRevisionX + kRadio) return 1;
    return -1;
}

void CDoubleRadioListBox::LoadImages() {
    // DrawItem calls this for every row it paints, so a filled list returns at once.
    if (m_images.GetImageCount() >= 4) return;
    m_images.DeleteImageList();
    // The bitmap resource counts only if it yields all four images; a shorter one is thrown away
    // and the images are drawn instead.
    if (m_images.Create(kRadioBitmap, kRadio, 0, kMagenta) && m_images.GetImageCount() >= 4) return;
    m_images.DeleteImageList();
    m_images.Create(kRadio, kRadio, 0, 4, 0);
    CDC dc;
    CBitmap strip;
    if (!dc.CreateCompatibleDC(nullptr) || !strip.CreateBitmap(4 * kRadio, kRadio, 1, 32, nullptr)) return;
    CBitmap* old = dc.SelectObject(&strip);
    dc.FillSolidRect(0, 0, 4 * kRadio, kRadio, kMagenta);
    // The index encodes the state: an odd one is chosen, 2 and above are hot. DrawItem computes
    // its image numbers by the same rule.
    for (int i = 0; i < 4; ++i) DrawRadio(dc, i * kRadio, (i & 1) != 0, i >= 2);
    // The strip must leave the device context before Add, since an image list cannot take a bitmap
    // that is still selected.
    dc.SelectObject(old);
    m_images.Add(&strip, kMagenta);
}

void CDoubleRadioListBox::MeasureItem(LPMEASUREITEMSTRUCT mis) {
    if (mis) mis->itemHeight = kRowHeight;
}

void CDoubleRadioListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    // An empty owner-drawn list is asked to paint item -1 when it gets the focus.
    if (!dis || dis->itemID == static_cast<UINT>(-1)) return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    const int row = static_cast<int>(dis->itemID);
    const CRect r(dis->rcItem);
    const bool hot = IsHotItem(row);
    dc->FillSolidRect(&r, hot ? kHotRow : RGB(255, 255, 255));
    LoadImages();
    // Chosen adds 1 and hot adds 2. With the pointer on the original column of the revision's row,
    // image0 is 2 and image1 is 1.
    const int image0 = (row == m_nOriginal ? 1 : 0) + (hot && m_nHotColumn == 0 ? 2 : 0);
    const int image1 = (row == m_nRevision ? 1 : 0) + (hot && m_nHotColumn == 1 ? 2 : 0);
    m_images.Draw(dc, image0, CPoint(r.left + kOriginalX, r.top), 0);
    m_images.Draw(dc, image1, CPoint(r.left + m_nRevisionX, r.top), 0);
    CString text;
    GetText(row, text);
    // The text keeps its distance of 58 - 40 = 18 pixels from the revision column: if that column
    // moves to 52, the text starts at 70.
    CRect t(r.left + m_nRevisionX + (kTextX - kRevisionX), r.top, r.right, r.bottom);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    CFont* oldFont = nullptr;
    if (CWnd* parent = GetParent())
        if (CFont* font = parent->GetFont()) oldFont = dc->SelectObject(font);
    // DT_NOPREFIX keeps an ampersand in a path from turning into an underline.
    dc->DrawText(text, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS);
    if (oldFont) dc->SelectObject(oldFont);
}

void CDoubleRadioListBox::OnLButtonDown(UINT, CPoint point) {
    BOOL outside = FALSE;
    const int row = static_cast<int>(ItemFromPoint(point, outside));
    const int column = ColumnAt(point.x);
    // A press beside the radios does nothing, and the base class is not called, so the list's own
    // selection plays no part in the choice.
    if (outside || column < 0 || GetCount() <= 0) return;
    int& mine = column == 0 ? m_nOriginal : m_nRevision;
    int& other = column == 0 ? m_nRevision : m_nOriginal;
    if (mine == row) return;
    const int old = mine;
    // Keeps the two roles on different rows. With original 0 and revision 1, a press on row 1 in
    // the original column gives original 1 and revision 0.
    if (other == row) other = old;   // the two rows swap roles
    mine = row;
    if (m_hWnd) Invalidate(FALSE);
    NotifyParent(LBN_SELCHANGE);
}

void CDoubleRadioListBox::InvalidateRadios(int row) {
    CRect r;
    if (row < 0 || !m_hWnd || GetItemRect(row, &r) == LB_ERR) return;
    for (int x : {kOriginalX, m_nRevisionX}) {
        CRect radio(r.left + x, r.top, r.left + x + kRadio, r.bottom);
        InvalidateRect(&radio, FALSE);
    }
}

void CDoubleRadioListBox::OnMouseMove(UINT flags, CPoint point) {
    // The old hot row is read before the base class handles the move and may change it.
    const int oldRow = GetHotItem(), oldColumn = m_nHotColumn;
    BOOL outside = FALSE;
    ItemFromPoint(point, outside);
    // Set before the base class call so that a repaint it causes already finds the new column.
    m_nHotColumn = outside ? -1 : ColumnAt(point.x);
    // A new hot row repaints both rows whole; in the same row only the radios.
    CBCGPListBox::OnMouseMove(flags, point);
    if (GetHotItem() == oldRow && m_nHotColumn != oldColumn) InvalidateRadios(oldRow);
}

void CDoubleRadioListBox::OnMouseLeave() {
    m_nHotColumn = -1;
    CBCGPListBox::OnMouseLeave();
}

// --- the dialog --------------------------------------------------------------------------------

AFX_DLGTEMPLATE CompareTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Compare drawings";
    t.size = CSize(300, 150);
    // The box of "Original:" spans 7 to 47 and so reaches past the start of "Revision:" at 32;
    // PlaceColumnLabels separates them if the drawn text needs it. LBS_HASSTRINGS makes the
    // owner-drawn list store the paths that DrawItem fetches with GetText.
    t.items = {
        Ctl(D::IDC_ORIGINAL_LABEL, AfxCtl::Static, "Original:", 7, 7, 40, 8),
        Ctl(D::IDC_REVISION_LABEL, AfxCtl::Static, "Revision:", 32, 7, 40, 8),
        Ctl(D::IDC_LIST, AfxCtl::ListBox, "", 7, 18, 286, 80, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS),
        Ctl(D::IDC_FIX_ORIGIN, AfxCtl::CheckBox, "Fix origin (if the two dwg files have been selected in 'Model space')",
            7, 104, 286, 10, WS_TABSTOP),
        Ctl(D::IDC_MANUAL, AfxCtl::Button, "Manual adjustment...", 7, 129, 90, 14, WS_TABSTOP),
        Ctl(IDOK, AfxCtl::Button, "Compare", 189, 129, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 243, 129, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDCompare, CProgramDialog)

BEGIN_MESSAGE_MAP(CDCompare, CProgramDialog)
    ON_LBN_SELCHANGE(IDC_LIST, &CDCompare::OnListChange)
    ON_BN_CLICKED(IDC_FIX_ORIGIN, &CDCompare::OnFixOrigin)
    ON_BN_CLICKED(IDC_MANUAL, &CDCompare::OnManual)
END_MESSAGE_MAP()

BOOL CDCompare::IsModelSpaceDwg(CQentXPDoc* doc) {
    if (!doc || doc->m_nKind != 3) return FALSE;
    auto* dwg = dynamic_cast<CTDwg*>(doc->m_pDwg);
    return dwg && dwg->IsOpen() && doc->GetCurrentPage() == 0;
}

std::vector<CDCompare::Entry> CDCompare::OpenDrawings() {
    std::vector<Entry> out;
    CWinApp* app = AfxGetApp();
    if (!app) return out;
    POSITION tp = app->GetFirstDocTemplatePosition();
    // Only the first template is walked. Documents without a path are left out, as the path is all
    // that a row shows.
    CDocTemplate* tpl = tp ? app->GetNextDocTemplate(tp) : nullptr;
    if (!tpl) return out;
    for (POSITION pos = tpl->GetFirstDocPosition(); pos;) {
        auto* doc = dynamic_cast<CQentXPDoc*>(tpl->GetNextDoc(pos));
        if (!doc || doc->GetPathName().IsEmpty()) continue;
        out.push_back({doc, doc->GetPathName(), IsModelSpaceDwg(doc)});
    }
    return out;
}

// The entries are a snapshot of plain document pointers, which the dialog does not own; they hold
// only while those documents stay open.
CDCompare::CDCompare(CWnd* parent) : CProgramDialog(IDD, parent), m_entries(OpenDrawings()) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(CompareTemplate());
}

BOOL CDCompare::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_LIST, this);
    // Needs the list's window, so it follows the subclassing.
    PlaceColumnLabels();
    m_list.ResetContent();
    // Rows are added in vector order and the list has no LBS_SORT style; sorting would break the
    // link between row and entry.
    for (const Entry& e : m_entries) m_list.AddString(e.path);
    m_list.m_nOriginal = 0;
    // With fewer than two entries this row does not exist; UpdateChoice notices that and disables
    // the buttons.
    m_list.m_nRevision = 1;
    UpdateChoice();
    return TRUE;
}

// The labels head the list's two radio columns. Where the display's font
// draws "Original:" into "Revision:", the revision label moves right of it
// and the list's revision column moves under its label.
void CDCompare::PlaceColumnLabels() {
    CWnd* original = GetDlgItem(IDC_ORIGINAL_LABEL);
    CWnd* revision = GetDlgItem(IDC_REVISION_LABEL);
    if (!original || !revision || !m_list.m_hWnd) return;
    CString text;
    original->GetWindowText(text);
    const int need = AfxTextNeed(AfxTextPart::Plain, text);
    if (need <= 0) return;
    CRect o, r, l;
    original->GetWindowRect(&o);
    revision->GetWindowRect(&r);
    m_list.GetWindowRect(&l);
    ScreenToClient(&o);
    ScreenToClient(&r);
    ScreenToClient(&l);
    const int gap = 6;
    if (o.left + need + gap <= r.left) return;
    // Example in pixels: a label at 10 needing 50 plus the gap of 6 ends at 66. If the revision
    // label starts at 48, the shift is 18 and the list's column moves from 40 to 58.
    const int shift = o.left + need + gap - r.left;
    r.OffsetRect(shift, 0);
    revision->MoveWindow(r);
    m_list.m_nRevisionX = CDoubleRadioListBox::kRevisionX + shift;
}

void CDCompare::UpdateChoice() {
    const int n = static_cast<int>(m_entries.size());
    // Guards the unchecked indexing below and in TakeRows: both rows must exist and differ.
    const bool valid = n >= 2 && m_list.m_nOriginal >= 0 && m_list.m_nOriginal < n && m_list.m_nRevision >= 0 &&
                       m_list.m_nRevision < n && m_list.m_nOriginal != m_list.m_nRevision;
    auto* fix = static_cast<CButton*>(GetDlgItem(IDC_FIX_ORIGIN));
    CWnd* manual = GetDlgItem(IDC_MANUAL);
    CWnd* compare = GetDlgItem(IDOK);
    if (compare) compare->EnableWindow(valid);
    const bool bothModel = valid && m_entries[m_list.m_nOriginal].modelSpaceDwg && m_entries[m_list.m_nRevision].modelSpaceDwg;
    if (fix) {
        // Cleared before the manual button's state is worked out below. Otherwise a tick left from
        // an earlier pair would keep manual adjustment disabled for a pair that cannot use a fixed
        // origin.
        if (!bothModel) fix->SetCheck(BST_UNCHECKED);
        fix->EnableWindow(bothModel);
    }
    if (manual) manual->EnableWindow(valid && !(fix && fix->GetCheck() == BST_CHECKED));
}

void CDCompare::OnListChange() { UpdateChoice(); }
void CDCompare::OnFixOrigin() { UpdateChoice(); }

void CDCompare::TakeRows() {
    // No range check here: both callers return first if their button is disabled, and UpdateChoice
    // enables the buttons only for valid rows.
    m_pOriginal = m_entries[m_list.m_nOriginal].doc;
    m_pRevision = m_entries[m_list.m_nRevision].doc;
}

void CDCompare::OnOK() {
    CWnd* compare = GetDlgItem(IDOK);
    if (compare && !compare->IsWindowEnabled()) return;
    TakeRows();
    auto* fix = static_cast<CButton*>(GetDlgItem(IDC_FIX_ORIGIN));
    m_bFixOrigin = fix && fix->GetCheck() == BST_CHECKED;
    m_bManual = FALSE;
    EndDialog(IDOK);
}

void CDCompare::OnManual() {
    CWnd* manual = GetDlgItem(IDC_MANUAL);
    if (manual && !manual->IsWindowEnabled()) return;
    TakeRows();
    // The fixed origin and manual adjustment exclude each other. Since both buttons end with IDOK,
    // the caller tells them apart by m_bManual.
    m_bFixOrigin = FALSE;
    m_bManual = TRUE;
    EndDialog(IDOK);
}
