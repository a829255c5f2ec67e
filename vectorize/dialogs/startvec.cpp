/*
 * Lets the user choose a vectorization set and, for rasters of more than one bit per pixel, the
 * palette colours to trace. Opening the dialog fills the set names and lists the used colours,
 * most frequent first. Each row keeps its palette index in the item data and its tick in the state
 * image. Selecting a row stores it in m_nSelected and invalidates the preview, whose paint handler
 * calls back into the dialog to draw the raster in that one colour. Start turns the ticked rows
 * into m_colors.
 */
#include "vectorize/dialogs/startvec.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "vectorize/dialogs/vsettingsdlg.h"
#include "vectorize/tracesettings.h"

namespace {

using D = CDStartvec;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0, bool hidden = false) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style, hidden);
}

constexpr UINT IDS_LAYER_NAME = 17849;  // "Layer name"
constexpr UINT IDS_COLOR_NR = 17850;    // "Color nr:%d"
constexpr UINT IDB_STATES = 223;
constexpr int kUnchecked = 1, kChecked = 2;

// The state image number sits in bits 12 to 15 of the item state and counts from 1, so a ticked
// row holds 0x2000 and yields 2. A result of 0 means the row has no state image.
int StateOf(const CListCtrl& list, int item) {
    return static_cast<int>((list.GetItemState(item, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12);
}

void SetStateOf(CListCtrl& list, int item, int state) {
    list.SetItemState(item, INDEXTOSTATEIMAGEMASK(state), LVIS_STATEIMAGEMASK);
}

// The raster's palette set to white but for one entry while the preview
// paints, and put back afterwards, also when painting throws. The raster's
// change notification is suspended meanwhile, and its modified flag is put
// back, so neither raster nor document are marked modified.
class CSingleColorPalette {
public:
    CSingleColorPalette(CRaster* raster, int index) : m_raster(raster) {
        m_count = raster->GetPaletteEntries(m_saved.data());
        // Without a palette m_active stays false, and the destructor then leaves the raster
        // untouched.
        if (m_count <= 0) return;
        m_owner = raster->m_pOwnerDoc;
        m_modified = raster->IsModified();
        // The owner has to be detached before the first palette change, or that change could
        // already reach the document.
        raster->m_pOwnerDoc = nullptr;
        std::array<RGBQUAD, 256> single{};
        // With index 3 and 16 entries, entries 0 to 2 and 4 to 15 turn white and entry 3 keeps its
        // colour.
        for (int i = 0; i < m_count; ++i) single[i] = i == index ? m_saved[i] : RGBQUAD{255, 255, 255, 0};
        raster->SetPaletteEntries(single.data());
        m_active = true;
    }
    ~CSingleColorPalette() {
        if (!m_active) return;
        // The order matters: restoring the palette can set the modified flag again, so the flag is
        // put back after it, and the owner is attached last so that it sees neither step.
        m_raster->SetPaletteEntries(m_saved.data());
        m_raster->SetModified(m_modified);
        m_raster->m_pOwnerDoc = m_owner;
    }
    CSingleColorPalette(const CSingleColorPalette&) = delete;
    CSingleColorPalette& operator=(const CSingleColorPalette&) = delete;

private:
    CRaster* m_raster;
    std::array<RGBQUAD, 256> m_saved{};
    int m_count = 0;
    CObject* m_owner = nullptr;
    BOOL m_modified = FALSE;
    bool m_active = false;
};

}  // namespace

// The layout is built in code; the constructor registers it under the dialog's id.
AFX_DLGTEMPLATE StartvecTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Start vectorization";
    t.size = CSize(260, 196);
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::Static, "Setting:", 7, 9, 40, 8),
        Ctl(D::IDC_SET, AfxCtl::ComboBox, "", 50, 7, 148, 120, WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL),
        Ctl(D::IDC_ADJUST, AfxCtl::Button, "Adjust", 203, 7, 50, 14, WS_TABSTOP),
        Ctl(D::IDC_ONLY_SELECTED, AfxCtl::CheckBox, "Only selected area", 7, 27, 120, 10, WS_TABSTOP),
        Ctl(D::IDC_COLOR_GROUP, AfxCtl::GroupBox, "Color", 7, 42, 246, 128),
        Ctl(D::IDC_COLORS, AfxCtl::ListCtrl, "", 14, 54, 110, 110,
            WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS),
        Ctl(D::IDC_PREVIEW, AfxCtl::Static, "", 130, 54, 116, 110, SS_BLACKFRAME),
        Ctl(IDOK, AfxCtl::Button, "Start", 149, 176, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 203, 176, 50, 14, WS_TABSTOP),
    };
    return t;
}

BEGIN_MESSAGE_MAP(CStartvecPreview, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CStartvecPreview::OnPaint() {
    // The paint DC is created even when there is no owner, because it validates the update region;
    // otherwise WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (m_pOwner) m_pOwner->PaintPreview(&dc);
}

IMPLEMENT_DYNAMIC(CDStartvec, CBCGPDialog)

BEGIN_MESSAGE_MAP(CDStartvec, CBCGPDialog)
    ON_BN_CLICKED(IDC_ADJUST, &CDStartvec::OnAdjust)
    ON_CBN_SELCHANGE(IDC_SET, &CDStartvec::OnSelchangeSet)
    ON_NOTIFY(NM_CLICK, IDC_COLORS, &CDStartvec::OnListClick)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_COLORS, &CDStartvec::OnListItemChanged)
END_MESSAGE_MAP()

CDStartvec::CDStartvec(const CVectorizeSource& source, CWnd* parent) : CBCGPDialog(IDD, parent), m_source(source) {
    // The resource table outlives the dialog, so the template is added only by the first instance
    // that finds it absent.
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(StartvecTemplate());
}

void CDStartvec::DoDataExchange(CDataExchange* pDX) {
    CBCGPDialog::DoDataExchange(pDX);
    DDX_CBString(pDX, IDC_SET, m_strSetName);
    DDX_Check(pDX, IDC_ONLY_SELECTED, m_nOnlySelected);
}

// Reads the stored sets by number from 1 until a load fails. They go into a scratch object, so the
// settings in use are not overwritten. A name already in the combo box is skipped; FindStringExact
// ignores case, so names differing only in case appear once.
void CDStartvec::FillSetNames() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_SET));
    if (!combo) return;
    combo->ResetContent();
    CVSettings scratch;
    // An empty list gets the factory sets first.
    if (!scratch.LoadFromList(1)) scratch.InitDefaults();
    for (int n = 1; scratch.LoadFromList(n); ++n)
        if (combo->FindStringExact(-1, scratch.name) == CB_ERR) combo->AddString(scratch.name);
}

BOOL CDStartvec::OnInitDialog() {
    CBCGPDialog::OnInitDialog();
    CenterWindow();
    // Must be cleared before RefreshColors is called below, which returns at once while it is set.
    m_bInitializing = FALSE;
    m_nOnlySelected = m_source.selection != nullptr;
    m_list.SubclassDlgItem(IDC_COLORS, this);
    // The owner is set before the control is subclassed, so that the first paint already finds it.
    m_preview.m_pOwner = this;
    m_preview.SubclassDlgItem(IDC_PREVIEW, this);
    CRect r;
    m_list.GetClientRect(&r);
    m_list.InsertColumn(0, AfxLoadStringOr(IDS_LAYER_NAME, "Layer name"), LVCFMT_LEFT, r.Width() - 16);
    if (CWnd* only = GetDlgItem(IDC_ONLY_SELECTED)) only->EnableWindow(m_source.selection != nullptr);
    FillSetNames();
    CVSettings* set = m_source.settings;
    // Settings without a name get the default set, so that the combo box has a name to select.
    if (set && set->name.IsEmpty()) set->Load(CVSettings::kDefaultName);
    m_strSetName = set ? set->name : CString();
    if (m_stateImages.Create(IDB_STATES, 16, 1, RGB(0, 255, 255))) m_list.SetImageList(&m_stateImages, LVSIL_STATE);
    // Mode 1 implies a raster that is not null; RefreshColors and FillColorList rely on this and
    // use the pointer unchecked.
    m_nColorMode = m_source.raster && m_source.raster->GetBitsPerPixel() > 1 ? 1 : 0;
    if (!m_nColorMode)
        if (CWnd* group = GetDlgItem(IDC_COLOR_GROUP)) group->EnableWindow(FALSE);
    // The members go to the controls first, because RefreshColors starts by reading the controls
    // back and would otherwise replace them with the controls' initial contents.
    UpdateData(FALSE);
    RefreshColors();
    return TRUE;
}

void CDStartvec::RefreshColors() {
    if (m_bInitializing) return;
    UpdateData(TRUE);
    for (int id : {IDC_PREVIEW, IDC_COLORS})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(m_nColorMode == 1);
    if (m_nColorMode == 1) {
        m_nColorCount = m_source.raster->GetColorCount(TRUE);
        UpdateData(FALSE);
        FillColorList();
        return;
    }
    m_list.DeleteAllItems();
    m_list.SetImageList(nullptr, LVSIL_SMALL);
    m_colorImages.DeleteImageList();
    m_nSelected = -1;
    UpdateData(FALSE);
    if (m_preview.m_hWnd) m_preview.Invalidate(FALSE);
}

// Counts the pixels of each palette index, sorts the counts and makes a ticked row for each listed
// colour. Only 4 and 8 bits per pixel are counted; at other depths all counts stay 0, the list
// remains empty and m_nSelected becomes -1.
void CDStartvec::FillColorList() {
    UpdateData(TRUE);
    CRaster* raster = m_source.raster;
    const int bits = raster->GetBitsPerPixel();
    const CSize size = raster->GetSize();
    // Every row and every pixel counts, an odd last row and an odd last
    // 4-bit pixel included.
    std::array<std::pair<int, long long>, 256> histogram;
    for (int i = 0; i < 256; ++i) histogram[i] = {i, 0};
    if (bits == 4 || bits == 8) {
        std::vector<BYTE> row(static_cast<size_t>(std::max(raster->GetBytesPerLine(), 1)));
        for (int y = 0; y < size.cy; ++y) {
            raster->GetRow(y, row.data());
            for (int x = 0; x < size.cx; ++x) {
                const BYTE b = bits == 4 ? row[x / 2] : row[x];
                // The left pixel of a 4-bit pair is in the high half of the byte: x = 4 reads the
                // high half of row[2], x = 5 its low half.
                const int index = bits == 4 ? (x % 2 == 0 ? b >> 4 : b & 0x0F) : b;
                ++histogram[index].second;
            }
        }
    }
    // The index travels with its count, so it survives the sort. Being stable, the sort leaves
    // equally frequent colours in palette order.
    std::stable_sort(histogram.begin(), histogram.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

    m_list.DeleteAllItems();
    // The list lets go of the image list before it is destroyed, so the control never holds a dead
    // handle.
    m_list.SetImageList(nullptr, LVSIL_SMALL);
    m_colorImages.DeleteImageList();
    m_colorImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 256, 1);
    m_list.SetImageList(&m_colorImages, LVSIL_SMALL);
    std::array<RGBQUAD, 256> palette{};
    const int entries = raster->GetPaletteEntries(palette.data());
    const CString format = AfxLoadStringOr(IDS_COLOR_NR, "Color nr:%d");
    for (int k = 0; k < std::min(m_nColorCount, 256); ++k) {
        const auto [index, count] = histogram[k];
        // Counts are in falling order, so the first zero ends the used colours.
        if (count == 0) break;
        if (index >= entries) continue;
        const RGBQUAD& q = palette[index];
        if (q.rgbRed == 255 && q.rgbGreen == 255 && q.rgbBlue == 255) continue;
        CString text;
        // The number shown is the row's position, not the palette index: if palette entry 7 is the
        // first listed, it is labelled 1 and 7 goes into the item data.
        text.Format(format.GetString(), m_list.GetItemCount() + 1);
        const int item = m_list.InsertItem(m_list.GetItemCount(), text, AddColorImage(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue)));
        SetStateOf(m_list, item, kChecked);
        m_list.SetItemData(item, static_cast<DWORD_PTR>(index));
    }
    if (m_list.GetItemCount() > 0) {
        m_nColorCount = m_list.GetItemCount();
        m_nSelected = 0;
        m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if (m_preview.m_hWnd) m_preview.Invalidate(FALSE);
    } else {
        m_nSelected = -1;
    }
    UpdateData(FALSE);
}

int CDStartvec::AddColorImage(COLORREF color) { return AddColorSwatch(m_colorImages, color); }

CRect CDStartvec::PreviewRect() {
    CRect r;
    if (m_preview.m_hWnd) m_preview.GetClientRect(&r);
    return r;
}

// Gives the source rectangle, the selection's bounding box or else the whole raster, and the
// largest centred rectangle of the same proportions in the preview. A 200 x 100 source in a 100 x
// 100 box is relatively wider, so shrink is 100 - 50 = 50 and 25 pixels go from top and bottom. An
// odd shrink takes its extra pixel from the bottom or right.
void CDStartvec::PreviewLayout(CRect* dst, CRect* src) {
    CRect box = PreviewRect();
    const CSize size = m_source.raster ? m_source.raster->GetSize() : CSize();
    CRect source(0, 0, size.cx, size.cy);
    if (m_source.selection) {
        CRect b;
        if (m_source.selection->GetRgnBox(&b) != NULLREGION && !b.IsRectEmpty()) source = b;
    }
    const int pw = box.Width(), ph = box.Height(), sw = source.Width(), sh = source.Height();
    if (sw > 0 && sh > 0 && pw > 0 && ph > 0) {
        if (static_cast<double>(sw) / sh > static_cast<double>(pw) / ph) {
            const int shrink = ph - static_cast<int>(static_cast<double>(pw) * sh / sw);
            box.top += shrink / 2;
            box.bottom -= shrink - shrink / 2;
        } else {
            const int shrink = pw - static_cast<int>(static_cast<double>(ph) * sw / sh);
            box.left += shrink / 2;
            box.right -= shrink - shrink / 2;
        }
    }
    *dst = box;
    *src = source;
}

void CDStartvec::PaintPreview(CDC* pDC) {
    CDC& dc = *pDC;
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // The preview stands on the dialog's face, where the sunken edge shows
    // on all four sides (its light half would vanish on white).
    const CRect area = PreviewRect();
    dc.FillSolidRect(&area, GetSysColor(COLOR_BTNFACE));
    // With nothing to show, only the empty frame is drawn around the whole area.
    if (m_nSelected < 0 || m_nSelected >= m_list.GetItemCount() || !m_source.raster) {
        const CRect r = PreviewRect();
        dc.Draw3dRect(&r, shadow, light);
        return;
    }
    const int index = static_cast<int>(m_list.GetItemData(m_nSelected));
    CRect dst, src;
    PreviewLayout(&dst, &src);
    dc.Draw3dRect(&dst, shadow, light);
    // Keeps the image inside the one-pixel edge just drawn.
    dst.DeflateRect(1, 1);
    // Has to live until Paint returns; leaving the scope restores the palette.
    CSingleColorPalette single(m_source.raster, index);
    m_source.raster->Paint(&dc, dst, src);
}

void CDStartvec::Preview(int item) {
    if (item < 0 || item >= m_list.GetItemCount()) return;
    m_nSelected = item;
    if (m_preview.m_hWnd) m_preview.Invalidate(FALSE);
}

void CDStartvec::OnListClick(NMHDR*, LRESULT* pResult) {
    Preview(m_list.GetNextItem(-1, LVNI_SELECTED));
    *pResult = 0;
}

void CDStartvec::OnListItemChanged(NMHDR* pNMHDR, LRESULT* pResult) {
    // A selection made without a click notification (the display's list, the keyboard) previews too.
    const auto* nm = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
    // Only the change from unselected to selected counts, so ticking a row, which also changes its
    // state, does not move the preview.
    if ((nm->uChanged & LVIF_STATE) && (nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED)) Preview(nm->iItem);
    *pResult = 0;
}

// Handles ticking and the arrow keys before the list sees them. A click on the state icon toggles
// the tick and is still passed on, so the list can select the row too. Up and down are consumed
// even at the ends of the list, so the list does not move a second time. With m_nSelected at -1,
// down selects row 0.
BOOL CDStartvec::PreTranslateMessage(MSG* pMsg) {
    if (m_list.m_hWnd && pMsg->hwnd == m_list.m_hWnd) {
        if (pMsg->message == WM_LBUTTONDOWN) {
            const CPoint pt(GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam));
            UINT flags = 0;
            const int item = m_list.HitTest(pt, &flags);
            if (item >= 0 && (flags & LVHT_ONITEMSTATEICON))
                SetStateOf(m_list, item, StateOf(m_list, item) == kUnchecked ? kChecked : kUnchecked);
        } else if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_UP || pMsg->wParam == VK_DOWN)) {
            const int item = m_nSelected + (pMsg->wParam == VK_UP ? -1 : 1);
            if (item >= 0 && item < m_list.GetItemCount()) {
                m_list.SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                Preview(item);
            }
            return TRUE;
        }
    }
    return CBCGPDialog::PreTranslateMessage(pMsg);
}

void CDStartvec::OnAdjust() {
    UpdateData(TRUE);
    if (!m_source.settings) return;
    // The sheet edits its own copy, so cancelling it leaves the settings as they were.
    CVSettingsDlg sheet(this);
    *sheet.m_pSettings = *m_source.settings;
    if (sheet.DoModal() != IDOK) return;
    *m_source.settings = *sheet.m_pSettings;
    m_strSetName = m_source.settings->name;
    FillSetNames();
    // Refilling the combo box cleared its selection; this selects the current name again.
    UpdateData(FALSE);
}

void CDStartvec::OnSelchangeSet() {
    UpdateData(TRUE);
    // The chosen set is loaded into the source's settings immediately, not when Start is pressed.
    if (m_source.settings) m_source.settings->Load(m_strSetName);
}

void CDStartvec::OnOK() {
    UpdateData(TRUE);
    m_colors.RemoveAll();
    // Row 0 is read and deleted until the list is empty, so the ticks and indices must be taken
    // before each deletion. The labels serve as keys and are distinct because they are numbered by
    // row; the values are palette indices stored as pointers. With no colour rows m_colors stays
    // empty.
    while (m_list.GetItemCount() > 0) {
        if (StateOf(m_list, 0) == kChecked)
            m_colors.SetAt(m_list.GetItemText(0, 0), reinterpret_cast<void*>(static_cast<intptr_t>(m_list.GetItemData(0))));
        m_list.DeleteItem(0);
    }
    CBCGPDialog::OnOK();
}
