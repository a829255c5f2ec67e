// The layer property sheet and its three pages.
#include "vector/dialogs/layersheet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "vector/entity.h"
#include "vector/layer.h"
#include "raster/traster.h"
#include "vector/vdb.h"
#include "vector/vdbquery.h"

namespace {

// Shows markup layers, CAD layers and user groups on the pages of one property sheet and writes
// the user's choices back. A page fills its list in OnInitDialog and holds shown, hidden and
// current purely as state images of the rows; the drawing is changed in OnApply. Each page takes a
// bit from RegisterPage when it is initialised and reports it through OnPageApplied after writing,
// and the sheet refreshes the views once all registered bits are in. Descriptions from a ".lst"
// file label the CAD layers and can also switch them on or off in the list.
AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = WS_TABSTOP) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

// Single selection lets OnEdit and OnDelete work on the one row they find selected.
constexpr DWORD kListStyle = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP;

// 0x00RRGGBB pixels of the image lists from a COLORREF.
DWORD Px(COLORREF c) { return (static_cast<DWORD>(GetRValue(c)) << 16) | (static_cast<DWORD>(GetGValue(c)) << 8) | GetBValue(c); }

// Adds images drawn by a function to an image list (the whole strip at once).
template <class F>
int AddDrawn(CImageList& list, int count, F pixel) {
    // The strip is count cells wide. In cells of 16, strip column 35 is column 3 of image 2, and
    // that is what the drawing function receives.
    const int w = list.m_cx * count, h = list.m_cy;
    std::vector<DWORD> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = pixel(x / list.m_cx, x % list.m_cx, y);
    CBitmap bmp;
    if (!bmp.CreateBitmap(w, h, 1, 32, px.data())) return -1;
    // The mask colour has to equal kKey. Its red and blue bytes are the same, so it reads alike as
    // a COLORREF and as a 0x00RRGGBB pixel. The result is the index of the first new image, or -1
    // on failure.
    return list.Add(&bmp, static_cast<COLORREF>(0xFF00FF));
}

constexpr DWORD kKey = 0xFF00FF;   // transparent in the drawn images

// The eye of a shown layer or the empty box of a hidden one in a 16 x 16 cell.
DWORD VisibilityPixel(bool shown, int x, int y) {
    const bool frame = (x == 2 || x == 13) && y >= 2 && y <= 13 ? true : (y == 2 || y == 13) && x >= 2 && x <= 13;
    if (frame) return 0x404040;
    // The fill covers 4 to 11, which leaves a white ring one pixel wide inside the frame at 2 and
    // 13.
    if (shown && x > 3 && x < 12 && y > 3 && y < 12) return 0x20A020;
    return x > 2 && x < 13 && y > 2 && y < 13 ? 0xFFFFFF : kKey;
}

// Whether the bytes are well-formed UTF-8.
bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The number of continuation bytes announced by the lead byte; 4 marks a byte that cannot
        // start a character. For example 0xC3 shifted right by 5 is 6, so one byte follows.
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
        // Also rejects a sequence cut off by the end of the string. For a single byte (n is 0) the
        // length part cannot fail, because i is below the size.
        if (n == 4 || i + n >= s.size() + (n ? 0 : 1)) return false;
        for (size_t k = 1; k <= n; ++k)
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

// --- the ".lst" descriptions ------------------------------------------------------------

void ParseLayerDescriptions(const char* data, size_t size, CLayerDescriptions& out) {
    out.clear();
    if (!data) return;
    size_t i = 0;
    while (i < size) {
        size_t end = i;
        while (end < size && data[end] != '\n') ++end;
        size_t len = end - i;
        if (len > 0 && data[i + len - 1] == '\r') --len;
        std::string line(data + i, len);
        // Moves on before the tests below: a skipped line would otherwise be read again without
        // end.
        i = end + 1;
        if (line.empty() || line[0] == ';') continue;
        const size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        const size_t next = line.find('|', bar + 1);
        std::string name = line.substr(0, bar);
        // Text behind a second bar is ignored: "WALL|-Outer walls|x" gives the name WALL and the
        // description "-Outer walls". The leading sign is kept for ApplyDescriptions.
        std::string desc = line.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
        CString n(name.c_str()), d(desc.c_str());
        // A name or description that is not UTF-8 is in the ANSI code page (windows-1252).
        if (!IsUtf8(name)) n = CString::FromAnsi(name);
        if (!IsUtf8(desc)) d = CString::FromAnsi(desc);
        // When a name occurs twice, the later line wins.
        out[n] = d;
    }
}

// Clears out before opening the file, so after FALSE the map is empty and the former descriptions
// are gone.
BOOL ReadLayerDescriptionFile(const CString& path, CLayerDescriptions& out) {
    out.clear();
    FILE* f = std::fopen(path.GetString(), "rb");
    if (!f) return FALSE;
    std::string text;
    char buf[65536];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Checked before appending, so text does not grow past the limit however large the file
        // is.
        if (text.size() + n > kMaxLayerDescriptionFile) {
            tooLarge = true;
            break;
        }
        text.append(buf, n);
    }
    // The error state has to be read while the stream is still open.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (tooLarge || failed) return FALSE;
    ParseLayerDescriptions(text.data(), text.size(), out);
    return TRUE;
}

// --- shared page handling ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLayerPageBase, CBCGPPropertyPage)
    ON_BN_CLICKED(IDC_LAYER_SHOWALL, &CLayerPageBase::OnShowAll)
    ON_BN_CLICKED(IDC_LAYER_HIDEALL, &CLayerPageBase::OnHideAll)
END_MESSAGE_MAP()

CLayerPageBase::CLayerPageBase(UINT nIDTemplate, CLayerProperty* pSheet)
    : CBCGPPropertyPage(nIDTemplate), m_pOwner(pSheet) {}

void CLayerPageBase::DoDataExchange(CDataExchange* pDX) {
    CBCGPPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LAYER_LIST, m_list);
}

int CLayerPageBase::GetState(int item) const {
    // The list view keeps the number of the state image in bits 12 to 15. It counts from 1, and 0
    // means that the row has no state image.
    return static_cast<int>((m_list.GetItemState(item, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12);
}

void CLayerPageBase::SetState(int item, int state) {
    m_list.SetItemState(item, INDEXTOSTATEIMAGEMASK(state), LVIS_STATEIMAGEMASK);
}

int CLayerPageBase::AddColorIcon(COLORREF color) {
    // Creates the list on first need if the page has not done so; m_hImageList tells whether it
    // exists.
    if (!m_small.m_hImageList) m_small.Create(16, 16, ILC_COLOR32 | ILC_MASK, 8, 8);
    // The colour inside a dark frame.
    const DWORD c = Px(color);
    // Each call appends a new image, also for a colour seen before, and returns its index for the
    // row.
    return AddDrawn(m_small, 1, [c](int, int x, int y) -> DWORD {
        if (x == 0 || y == 0 || x == 15 || y == 15) return kKey;
        if (x == 1 || y == 1 || x == 14 || y == 14) return 0x000000;
        // A layer in the key colour itself would turn transparent, so its red is lowered by one.
        return c == kKey ? 0xFE00FF : c;
    });
}

void CLayerPageBase::MakeOnOffStates() {
    m_state.DeleteImageList();
    if (!m_state.Create(223, 16, 0, 0xFFFFFFFF)) {
        m_state.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
        // The fallback when image resource 223 cannot be loaded. State numbers count from 1, so
        // image 0 is drawn for state 1 (hidden) and image 1 for state 2 (shown).
        AddDrawn(m_state, 2, [](int img, int x, int y) { return VisibilityPixel(img == 1, x, y); });
    }
    m_list.SetImageList(&m_state, LVSIL_STATE);
}

// Writes the plain states without a current-layer marker. The markup page has a SetAll of its own
// that keeps the marker.
void CLayerPageBase::SetAll(BOOL shown) {
    for (int i = 0; i < m_list.GetItemCount(); ++i) SetState(i, shown ? kLayerShown : kLayerHidden);
    SetModified();
}

void CLayerPageBase::OnShowAll() { SetAll(TRUE); }
void CLayerPageBase::OnHideAll() { SetAll(FALSE); }

// --- page 1: markup layers ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLayerPropertyPage1, CLayerPageBase)
    ON_BN_CLICKED(IDC_CREATE, &CLayerPropertyPage1::OnCreate)
    ON_BN_CLICKED(IDC_EDIT, &CLayerPropertyPage1::OnEdit)
    ON_BN_CLICKED(IDC_DELETE, &CLayerPropertyPage1::OnDelete)
    ON_NOTIFY(NM_CLICK, IDC_LAYER_LIST, &CLayerPropertyPage1::OnListClick)
    ON_NOTIFY(LVN_BEGINLABELEDIT, IDC_LAYER_LIST, &CLayerPropertyPage1::OnBeginLabelEdit)
    ON_NOTIFY(LVN_ENDLABELEDIT, IDC_LAYER_LIST, &CLayerPropertyPage1::OnEndLabelEdit)
END_MESSAGE_MAP()

CLayerPropertyPage1::CLayerPropertyPage1(CLayerProperty* pSheet) : CLayerPageBase(IDD, pSheet) {}

// The pointer stored as item data by AddItem. The record itself belongs to m_records, so callers
// must not delete it.
CLayerPropertyPage1::Record* CLayerPropertyPage1::GetRecord(int item) const {
    return reinterpret_cast<Record*>(m_list.GetItemData(item));
}

// The two states with the marker are the highest, so one comparison finds the current row. Returns
// -1 when no row is marked.
int CLayerPropertyPage1::GetCurrentItem() const {
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (GetState(i) >= kLayerHiddenCurrent) return i;
    return -1;
}

int CLayerPropertyPage1::AddItem(const CString& name, int number, COLORREF color, int state) {
    // The records sit behind unique_ptr, so the raw pointers kept as item data stay valid when the
    // vector grows. Deleting a row leaves its record here.
    m_records.push_back(std::make_unique<Record>(Record{number, color}));
    const int i = m_list.InsertItem(m_list.GetItemCount(), name, AddColorIcon(color));
    m_list.SetItemData(i, reinterpret_cast<DWORD_PTR>(m_records.back().get()));
    SetState(i, state);
    return i;
}

BOOL CLayerPropertyPage1::OnInitDialog() {
    // The bit is taken when the page's window is initialised. A page the user has not opened has
    // no bit, and OnPageApplied does not wait for it.
    m_nBit = m_pOwner->RegisterPage();
    CLayerPageBase::OnInitDialog();
    CRect r;
    m_list.GetClientRect(&r);
    m_list.InsertColumn(0, AfxLoadStringOr(IDS_LAYER_NAME, "Layer name"), LVCFMT_LEFT, r.Width() - 16);
    m_small.Create(16, 16, ILC_COLOR32 | ILC_MASK, 8, 8);
    m_list.SetImageList(&m_small, LVSIL_SMALL);
    // Four images 32 wide: visibility on the left, the current-layer marker on the right.
    if (!m_state.Create(221, 32, 0, 0xFFFF00)) {
        m_state.Create(32, 16, ILC_COLOR32 | ILC_MASK, 4, 0);
        AddDrawn(m_state, 4, [](int img, int x, int y) -> DWORD {
            // Images 0 to 3 are hidden, shown, hidden and current, shown and current, matching
            // states 1 to 4. The odd images therefore carry the filled box.
            if (x < 16) return VisibilityPixel(img == 1 || img == 3, x, y);
            const int cx = x - 16;
            // A triangle with its tip on the left: one pixel high at cx 4 and seven high (y 5 to
            // 11) at cx 11.
            const bool marker = img >= 2 && cx >= 4 && cx <= 11 && y >= 8 - (cx - 4) / 2 && y <= 8 + (cx - 4) / 2;
            return marker ? 0xD02020 : kKey;
        });
    }
    m_list.SetImageList(&m_state, LVSIL_STATE);

    CQZVdb* vdb = m_pOwner->m_pHost->GetVdb();
    if (vdb) {
        std::vector<int> numbers;
        POSITION pos = nullptr;
        CLayer* layer = nullptr;
        for (int k = vdb->GetNextLayer(pos, layer, TRUE); k >= 0; k = vdb->GetNextLayer(pos, layer, FALSE))
            numbers.push_back(k);
        // Orders the rows by layer number, whatever order GetNextLayer delivers.
        std::sort(numbers.begin(), numbers.end());
        for (int k : numbers) {
            CLayer* l = vdb->GetLayer(k);
            const int i = AddItem(l->GetName(), k, l->GetColor(), l->IsShown() ? kLayerShown : kLayerHidden);
            // m_nCurLayer is a short while the keys are WORDs. Layer 40000 is held as -25536 and
            // would not match without the cast.
            if (k == static_cast<WORD>(vdb->m_nCurLayer)) {
                // Adding 2 turns hidden or shown into the same state with the current marker;
                // subtracting 2 takes the marker away again.
                SetState(i, GetState(i) + 2);
                m_list.EnsureVisible(i, FALSE);
                m_list.SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            }
        }
    }
    return TRUE;
}

void CLayerPropertyPage1::OnListClick(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    auto* nm = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR);
    UINT flags = 0;
    const int i = m_list.HitTest(CPoint(nm->ptAction), &flags);
    // Clicks on the name or the colour icon are left to the list, for selecting and label editing.
    if (i < 0 || !(flags & LVHT_ONITEMSTATEICON)) return;
    const int state = GetState(i);
    if (nm->ptAction.x < 16) {
        // Left half: shown and hidden.
        static const int toggled[5] = {0, kLayerShown, kLayerHidden, kLayerShownCurrent, kLayerHiddenCurrent};
        // The table swaps 1 with 2 and 3 with 4, so visibility flips and the current marker stays
        // where it is.
        if (state >= 1 && state <= 4) SetState(i, toggled[state]);
    } else if (state < kLayerHiddenCurrent) {
        // Right half: the current-layer marker moves here.
        const int old = GetCurrentItem();
        // The marker is taken off the old row before the new one gets it, so that one row at most
        // is current.
        if (old >= 0) SetState(old, GetState(old) - 2);
        SetState(i, state + 2);
    }
    SetModified();
}

// FALSE permits the edit to begin.
void CLayerPropertyPage1::OnBeginLabelEdit(NMHDR*, LRESULT* pResult) { *pResult = FALSE; }

void CLayerPropertyPage1::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* di = reinterpret_cast<NMLVDISPINFO*>(pNMHDR);
    // The text pointer is null when the edit was cancelled. Returning FALSE for that or for an
    // empty text makes the list keep the old name.
    const bool accept = di->item.pszText && *di->item.pszText;
    *pResult = accept ? TRUE : FALSE;
    if (accept) SetModified();
}

void CLayerPropertyPage1::OnCreate() {
    // The number -1 marks a layer that the drawing does not have yet; ApplyLayers finds it a free
    // one. The colour is blue, since a COLORREF has its red in the lowest byte.
    AddItem("No name", -1, 0xFF0000, kLayerShown);
    SetModified();
}

void CLayerPropertyPage1::OnEdit() {
    const int i = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (i < 0) return;
    Record* rec = GetRecord(i);
    CString name = m_list.GetItemText(i, 0);
    COLORREF color = rec->color;
    // EditLayer gets copies of the name and colour to change, so a refused edit leaves the row and
    // its record untouched.
    if (!m_pOwner->m_pHost->EditLayer(name, color)) return;
    if (!name.IsEmpty()) m_list.SetItemText(i, 0, name);
    if (color != rec->color) {
        rec->color = color;
        LVITEM it;
        it.mask = LVIF_IMAGE;
        it.iItem = i;
        // The new icon is appended and the row pointed at it; the previous image stays in the
        // list, so the indices of other rows keep their meaning.
        it.iImage = AddColorIcon(color);
        m_list.SetItem(&it);
    }
    SetModified();
}

void CLayerPropertyPage1::OnDelete() {
    const int i = m_list.GetNextItem(-1, LVNI_SELECTED);
    // The last layer cannot be deleted, which also guarantees that a row 0 remains for the marker
    // and the selection below.
    if (i < 0 || m_list.GetItemCount() < 2) return;
    const Record* rec = GetRecord(i);
    CQZVdb* vdb = m_pOwner->m_pHost->GetVdb();
    // A layer with number -1 exists in the list alone, so no entity needs to be searched for. The
    // search runs over the drawing and stops at the first entity on the layer.
    if (vdb && rec->number >= 0) {
        POSITION pos = nullptr;
        for (CEntity* e = vdb->GetFirstEntity(pos); e; e = pos ? vdb->GetNextEntity(pos) : nullptr) {
            if (static_cast<WORD>(e->GetLayer()) == static_cast<WORD>(rec->number)) {
                AfxMessageBox(AfxLoadStringOr(IDS_LAYER_NOT_EMPTY, "The layer is not empty, and therefore it can not be deleted"));
                return;
            }
        }
    }
    const bool wasCurrent = GetState(i) >= kLayerHiddenCurrent;
    m_list.DeleteItem(i);
    // Done after the deletion, so row 0 is one of the remaining rows. None of them is marked at
    // this point, so adding 2 gives a valid state.
    if (wasCurrent) SetState(0, GetState(0) + 2);
    const int sel = i > 0 ? i - 1 : 0;
    m_list.SetItemState(sel, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SetModified();
}

void CLayerPropertyPage1::SetAll(BOOL shown) {
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        // The marker is read before the state is overwritten and added back, so showing or hiding
        // everything does not change the current layer.
        const bool current = GetState(i) >= kLayerHiddenCurrent;
        SetState(i, (shown ? kLayerShown : kLayerHidden) + (current ? 2 : 0));
    }
    SetModified();
}

void CLayerPropertyPage1::ApplyLayers() {
    CQZVdb* vdb = m_pOwner->m_pHost->GetVdb();
    if (!vdb) return;
    vdb->MakeActive();
    CMapWordToOb* table = vdb->m_pLayers;
    // The table holds plain pointers and RemoveAll does not free what they point to, so the layers
    // are deleted first. Any CLayer pointer fetched earlier is invalid from here on.
    for (POSITION p = table->GetStartPosition(); p;) {
        WORD k;
        CObject* o;
        table->GetNextAssoc(p, k, o);
        delete o;
    }
    table->RemoveAll();
    const int count = m_list.GetItemCount();
    // Builds a new layer from what the row shows now: its text without leading blanks, the colour
    // of its record and the visibility from its state.
    auto make = [&](int i) {
        CString name = m_list.GetItemText(i, 0);
        name.TrimLeft();
        auto* l = new CLayer(name, GetRecord(i)->color, 1);
        const int st = GetState(i);
        l->SetStatus(st == kLayerShown || st == kLayerShownCurrent ? 1 : 0);
        return l;
    };
    // Existing layers go in first under their old numbers, because entities refer to their layer
    // by number. New layers fill the gaps afterwards: with 0 and 2 taken, the first new one
    // becomes 1.
    for (int i = 0; i < count; ++i) {
        Record* rec = GetRecord(i);
        CObject* o = nullptr;
        if (rec->number < 0) continue;
        // Should two rows carry the same number, the layer entered earlier is freed and the later
        // row takes its place.
        if (table->Lookup(static_cast<WORD>(rec->number), o)) delete o;
        table->SetAt(static_cast<WORD>(rec->number), make(i));
    }
    for (int i = 0; i < count; ++i) {
        Record* rec = GetRecord(i);
        if (rec->number >= 0) continue;
        CObject* o = nullptr;
        int k = 0;
        while (k <= 0xFFFF && table->Lookup(static_cast<WORD>(k), o)) ++k;
        if (k > 0xFFFF) break;  // every number is in use
        table->SetAt(static_cast<WORD>(k), make(i));
        // Remembered so that a second Apply treats the layer as an existing one and keeps its
        // number.
        rec->number = k;
    }
    // Has to follow the numbering, since the current row may be a layer that has just received its
    // number.
    const int cur = GetCurrentItem();
    if (cur >= 0 && GetRecord(cur)->number >= 0) vdb->m_nCurLayer = static_cast<short>(GetRecord(cur)->number);
    // The layers belong to the drawing: the document has changed.
    vdb->SetModified(TRUE);
}

BOOL CLayerPropertyPage1::OnApply() {
    // The layers are written before the page reports, because the last report makes the sheet
    // recompute the extent and redraw.
    ApplyLayers();
    m_pOwner->OnPageApplied(m_nBit);
    return CLayerPageBase::OnApply();
}

// --- page 2: DWG layers and DGN levels ---------------------------------------------------------

CString CLayerPropertyPage2::s_strLastFile;

BEGIN_MESSAGE_MAP(CLayerPropertyPage2, CLayerPageBase)
    ON_NOTIFY(NM_CLICK, IDC_LAYER_LIST, &CLayerPropertyPage2::OnListClick)
    ON_BN_CLICKED(IDC_READIN, &CLayerPropertyPage2::OnReadIn)
    ON_BN_CLICKED(IDC_EDITDESC, &CLayerPropertyPage2::OnEditDescriptions)
END_MESSAGE_MAP()

CLayerPropertyPage2::CLayerPropertyPage2(CLayerProperty* pSheet) : CLayerPageBase(IDD, pSheet) {}

BOOL CLayerPropertyPage2::OnInitDialog() {
    m_nBit = m_pOwner->RegisterPage();
    CLayerPageBase::OnInitDialog();
    CRect r;
    m_list.GetClientRect(&r);
    const int w = r.Width() / 2 - 4;
    m_list.InsertColumn(0, AfxLoadStringOr(IDS_LAYER_NAME, "Layer name"), LVCFMT_LEFT, w);
    m_list.InsertColumn(1, AfxLoadStringOr(IDS_LAYER_DESCRIPTION, "Layer description"), LVCFMT_LEFT, w);
    m_small.Create(16, 16, ILC_COLOR32 | ILC_MASK, 8, 8);
    m_list.SetImageList(&m_small, LVSIL_SMALL);
    MakeOnOffStates();
    const int kind = m_pOwner->m_pHost->GetDocKind();
    // The cursor already stands on the first layer, hence the loop that tests at its end. No
    // cursor leaves the list empty.
    if (std::unique_ptr<ICadLayerCursor> c = m_pOwner->m_pHost->FirstCadLayer()) {
        do {
            const int i = m_list.InsertItem(m_list.GetItemCount(), c->GetName(), AddColorIcon(c->GetColor()));
            SetState(i, c->IsVisible() ? kLayerShown : kLayerHidden);
        } while (c->Next());
    }
    // The path is static and so outlives the sheet: the file read last is applied again when the
    // page opens for document kind 3.
    if (kind == 3 && !s_strLastFile.IsEmpty()) ReadLayerDescriptions(s_strLastFile);
    return TRUE;
}

void CLayerPropertyPage2::OnListClick(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    auto* nm = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR);
    UINT flags = 0;
    const int i = m_list.HitTest(CPoint(nm->ptAction), &flags);
    if (i < 0 || !(flags & LVHT_ONITEMSTATEICON)) return;
    SetState(i, GetState(i) == kLayerShown ? kLayerHidden : kLayerShown);
    SetModified();
}

void CLayerPropertyPage2::ReadLayerDescriptions(const CString& path) {
    // A file that cannot be read leaves m_descriptions empty, and the description column is then
    // blank.
    ReadLayerDescriptionFile(path, m_descriptions);
    ApplyDescriptions();
}

void CLayerPropertyPage2::ApplyDescriptions() {
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        const CString text = m_list.GetItemText(i, 0);
        const int bar = text.Find('|');
        // Looks up the part behind the first bar, as a name from the file cannot contain one:
        // "SITE|WALL" is found under WALL.
        const CString name = bar >= 0 ? text.Mid(bar + 1) : text;
        CString desc;
        auto it = m_descriptions.find(name);
        if (it != m_descriptions.end()) {
            desc = it->second;
            // A leading minus hides the row, a plus shows it, and the sign is cut off: "-Outer
            // walls" hides the layer and displays "Outer walls". Without a sign the state stays as
            // it is.
            if (!desc.IsEmpty() && desc[0] == '-') {
                SetState(i, kLayerHidden);
                desc = desc.Mid(1);
            } else if (!desc.IsEmpty() && desc[0] == '+') {
                SetState(i, kLayerShown);
                desc = desc.Mid(1);
            }
        }
        // Written for rows without an entry too, which removes text left from earlier
        // descriptions.
        m_list.SetItemText(i, 1, desc);
    }
}

void CLayerPropertyPage2::OnReadIn() {
    CFileDialog dlg(TRUE, nullptr, s_strLastFile, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                    AfxLoadStringOr(IDS_LST_FILTER, "Layer description file (*.lst)|*.lst||"), this);
    if (dlg.DoModal() != IDOK) return;
    s_strLastFile = dlg.GetPathName();
    ReadLayerDescriptions(s_strLastFile);
    SetModified();
}

void CLayerPropertyPage2::OnEditDescriptions() {
    m_pOwner->m_pHost->EditLayerDescriptions(m_descriptions);
    ApplyDescriptions();
    SetModified();
}

BOOL CLayerPropertyPage2::OnApply() {
    CWaitCursor wait;
    ILayerSheetHost* host = m_pOwner->m_pHost;
    const int count = m_list.GetItemCount();
    // Lets a row serve one layer only, so layers that share a name keep separate states. With rows
    // A, B, A and layers arriving as A, A, B, the rows taken are 0, 2 and 1.
    std::vector<bool> used(static_cast<size_t>(count), false);
    if (std::unique_ptr<ICadLayerCursor> c = host->FirstCadLayer()) {
        int k = 0;
        do {
            // The item in the same place, or else the first unused one of that name.
            const CString name = c->GetName();
            int item = -1;
            if (k < count && !used[static_cast<size_t>(k)] && m_list.GetItemText(k, 0) == name) item = k;
            for (int i = 0; item < 0 && i < count; ++i)
                if (!used[static_cast<size_t>(i)] && m_list.GetItemText(i, 0) == name) item = i;
            if (item >= 0) {
                used[static_cast<size_t>(item)] = true;
                c->SetVisible(GetState(item) == kLayerShown);
            }
            ++k;
        } while (c->Next());
    }
    const CRect r = host->GetCadLayoutRect();
    // Converts the layout to pixels at 300 per inch, with 254000 units to the inch: a width of
    // 2100000 gives 2480.3 and so 2480. The absolute value admits a rectangle with swapped edges.
    const long long w = static_cast<long long>(std::abs(static_cast<double>(r.Width())) * 300 / 254000.0 + 0.5);
    const long long h = static_cast<long long>(std::abs(static_cast<double>(r.Height())) * 300 / 254000.0 + 0.5);
    // An empty layout, or one whose pixel size exceeds the int range, leaves the raster as it is.
    if (CTRaster* raster = host->GetRaster(); raster && w > 0 && h > 0 && w <= INT_MAX && h <= INT_MAX)
        raster->Create(300, 0, static_cast<int>(w), static_cast<int>(h), TRUE);
    if (host->GetViewTool() == 36) host->SetViewTool(0);
    host->ResetCadViews();
    m_pOwner->OnPageApplied(m_nBit);
    return CLayerPageBase::OnApply();
}

// --- page 3: user groups -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLayerPropertyPage3, CLayerPageBase)
    ON_NOTIFY(NM_CLICK, IDC_LAYER_LIST, &CLayerPropertyPage3::OnListClick)
END_MESSAGE_MAP()

CLayerPropertyPage3::CLayerPropertyPage3(CLayerProperty* pSheet) : CLayerPageBase(IDD, pSheet) {}

BOOL CLayerPropertyPage3::OnInitDialog() {
    m_nBit = m_pOwner->RegisterPage();
    CLayerPageBase::OnInitDialog();
    CRect r;
    m_list.GetClientRect(&r);
    m_list.InsertColumn(0, AfxLoadStringOr(IDS_GROUP_NAME, "Group name"), LVCFMT_LEFT, r.Width() - 4);
    // Two icons: a group of others (negative id) and a user.
    if (!m_small.Create(431, 16, 0, 0xFFFFFFFF)) {
        m_small.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
        AddDrawn(m_small, 2, [](int img, int x, int y) -> DWORD {
            // The figure is a disc of radius 3 about (8, 5) above a block from row 9 to 14 that
            // reaches 5 columns to either side.
            const int dx = x - 8, head = (y - 5) * (y - 5) + dx * dx, body = y >= 9 && y <= 14 && std::abs(dx) <= 5;
            if (head <= 9 || body) return img ? 0x2060C0 : 0x808080;
            return kKey;
        });
    }
    m_list.SetImageList(&m_small, LVSIL_SMALL);
    MakeOnOffStates();
    if (CQZVdb* vdb = m_pOwner->m_pHost->GetVdb()) {
        // The rows follow the order in which the map is walked, and OnApply relies on that: a row
        // stores no key of its user.
        for (POSITION p = vdb->m_users.GetStartPosition(); p;) {
            DWORD key;
            CUser u;
            vdb->m_users.GetNextAssoc(p, key, u);
            const int i = m_list.InsertItem(m_list.GetItemCount(), u.m_strName, u.m_nId >= 0 ? 1 : 0);
            // Bit 0 of the flags says whether the group is shown.
            SetState(i, (u.m_nFlags & 1) ? kLayerShown : kLayerHidden);
        }
    }
    return TRUE;
}

void CLayerPropertyPage3::OnListClick(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    auto* nm = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR);
    UINT flags = 0;
    const int i = m_list.HitTest(CPoint(nm->ptAction), &flags);
    if (i < 0 || !(flags & LVHT_ONITEMSTATEICON)) return;
    SetState(i, GetState(i) == kLayerShown ? kLayerHidden : kLayerShown);
    SetModified();
}

BOOL CLayerPropertyPage3::OnApply() {
    if (CQZVdb* vdb = m_pOwner->m_pHost->GetVdb()) {
        // Copies the users out first, so the map is not written to while its position is in use.
        std::vector<std::pair<DWORD, CUser>> users;
        for (POSITION p = vdb->m_users.GetStartPosition(); p;) {
            DWORD key;
            CUser u;
            vdb->m_users.GetNextAssoc(p, key, u);
            users.emplace_back(key, u);
        }
        // Pairs the row and the user by position, and stops at the shorter of the two.
        for (size_t i = 0; i < users.size() && static_cast<int>(i) < m_list.GetItemCount(); ++i) {
            CUser& u = users[i].second;
            // Changes bit 0 alone; the other flags of the user are kept.
            if (GetState(static_cast<int>(i)) == kLayerShown) u.m_nFlags |= 1;
            else u.m_nFlags &= ~1;
            vdb->m_users.SetAt(users[i].first, u);
        }
    }
    m_pOwner->OnPageApplied(m_nBit);
    return CLayerPageBase::OnApply();
}

// --- the sheet -------------------------------------------------------------------------------------

namespace {
CString SheetCaption() { return AfxLoadStringOr(CLayerProperty::IDS_CAPTION, "Layer"); }

AFX_DLGTEMPLATE PageTemplate(UINT id, LPCTSTR caption, std::vector<AFX_DLGITEM> items) {
    AFX_DLGTEMPLATE t;
    t.id = id;
    t.caption = caption;
    t.size = CSize(250, 180);
    t.style = WS_CHILD | WS_CAPTION;
    t.items = std::move(items);
    return t;
}
}  // namespace

// A template that the resource table already has takes precedence, so opening a second sheet does
// not add another set. The controls have to keep the ids that the message maps use.
void CLayerProperty::RegisterTemplates() {
    CResourceTable& res = AfxGetResources();
    if (!res.GetDialog(CLayerPropertyPage1::IDD))
        res.AddDialog(PageTemplate(CLayerPropertyPage1::IDD, "Markup layer",
                                   {Ctl(IDC_LAYER_LIST, AfxCtl::ListCtrl, "", 7, 7, 170, 166, kListStyle | LVS_EDITLABELS),
                                    Ctl(CLayerPropertyPage1::IDC_CREATE, AfxCtl::Button, "Create new", 185, 7, 58, 14),
                                    Ctl(CLayerPropertyPage1::IDC_EDIT, AfxCtl::Button, "Edit...", 185, 25, 58, 14),
                                    Ctl(CLayerPropertyPage1::IDC_DELETE, AfxCtl::Button, "Delete", 185, 43, 58, 14),
                                    Ctl(IDC_LAYER_SHOWALL, AfxCtl::Button, "Show all", 185, 141, 58, 14),
                                    Ctl(IDC_LAYER_HIDEALL, AfxCtl::Button, "Hide all", 185, 159, 58, 14)}));
    if (!res.GetDialog(CLayerPropertyPage2::IDD))
        res.AddDialog(PageTemplate(CLayerPropertyPage2::IDD, "DWG layer",
                                   {Ctl(IDC_LAYER_LIST, AfxCtl::ListCtrl, "", 7, 7, 170, 166, kListStyle),
                                    Ctl(IDC_STATIC, AfxCtl::GroupBox, "Layer description", 183, 7, 62, 52, 0),
                                    Ctl(CLayerPropertyPage2::IDC_READIN, AfxCtl::Button, "Read in...", 187, 19, 54, 14),
                                    Ctl(CLayerPropertyPage2::IDC_EDITDESC, AfxCtl::Button, "Edit...", 187, 39, 54, 14),
                                    Ctl(IDC_LAYER_SHOWALL, AfxCtl::Button, "Show all", 185, 141, 58, 14),
                                    Ctl(IDC_LAYER_HIDEALL, AfxCtl::Button, "Hide all", 185, 159, 58, 14)}));
    if (!res.GetDialog(CLayerPropertyPage3::IDD))
        res.AddDialog(PageTemplate(CLayerPropertyPage3::IDD, "User groups",
                                   {Ctl(IDC_LAYER_LIST, AfxCtl::ListCtrl, "", 7, 7, 170, 166, kListStyle),
                                    Ctl(IDC_LAYER_SHOWALL, AfxCtl::Button, "Show all", 185, 141, 58, 14),
                                    Ctl(IDC_LAYER_HIDEALL, AfxCtl::Button, "Hide all", 185, 159, 58, 14)}));
}

CLayerProperty::CLayerProperty(ILayerSheetHost* pHost, CWnd* pParent)
    : CBCGPPropertySheet(SheetCaption(), pParent), m_pHost(pHost) {
    // The templates are registered before the pages are constructed, as each page refers to its
    // template by id.
    RegisterTemplates();
    m_pPage1 = std::make_unique<CLayerPropertyPage1>(this);
    AddPage(m_pPage1.get());
    const int kind = pHost ? pHost->GetDocKind() : 1;
    // The CAD page exists for document kinds 3 and 7 only. Without a host the kind counts as 1,
    // which leaves the markup page alone.
    if (kind == 3 || kind == 7) {
        m_pPage2 = std::make_unique<CLayerPropertyPage2>(this);
        AddPage(m_pPage2.get());
    }
    CQZVdb* vdb = pHost ? pHost->GetVdb() : nullptr;
    if (vdb && vdb->m_users.GetCount() > 0) {
        m_pPage3 = std::make_unique<CLayerPropertyPage3>(this);
        AddPage(m_pPage3.get());
    }
    SetIconsList(IDB_PAGE_ICONS, 32, 0xFF00FF);
    // Drops the icons of absent pages so that the rest line up with the tabs. Index 2 goes before
    // index 1, because removing 1 first would shift the third icon down.
    if (!m_pPage3 && m_Icons.GetImageCount() > 2) m_Icons.Remove(2);
    if (!m_pPage2 && m_Icons.GetImageCount() > 1) m_Icons.Remove(1);
}

CLayerProperty::~CLayerProperty() {
    // The window is destroyed in the destructor body, while the page objects still exist; as
    // members they are freed right after it.
    if (m_hWnd) CWnd::DestroyWindow();
}

UINT CLayerProperty::RegisterPage() {
    // Hands out the current bit and moves on to the next, so pages are numbered in the order in
    // which they were opened.
    const UINT bit = m_nNextBit;
    m_nNextBit <<= 1;
    m_nRegistered |= bit;
    return bit;
}

void CLayerProperty::OnPageApplied(UINT bit) {
    m_nApplied |= bit;
    // With two pages opened, the first report returns here and the second does the refresh, so the
    // views are redrawn once per Apply.
    if (m_nApplied != m_nRegistered) return;
    CWaitCursor wait;
    if (CQZVdb* vdb = m_pHost->GetVdb()) {
        // Marks the extent as out of date before asking for it, so that it is worked out from the
        // new layer states before the views update.
        vdb->m_bExtentDirty = TRUE;
        VdbGetExtent(vdb, 0);
    }
    m_pHost->UpdateAllViews();
    // Cleared so that the next Apply collects the reports of the pages from the start.
    m_nApplied = 0;
    m_pHost->ResetSelectionInfo();
    ++m_nRefreshes;
}

BOOL CLayerProperty::OnInitDialog() {
    CBCGPPropertySheet::OnInitDialog();
    // A DGN drawing has levels: its page's tab says so.
    if (m_pPage2 && m_pHost->GetDocKind() == 7) {
        const int index = GetPageIndex(m_pPage2.get());
        TCITEM item;
        // Text is the one field passed, so the tab keeps its icon. The title string has to live
        // until SetItem returns, since the item holds just a pointer to it.
        item.mask = TCIF_TEXT;
        CString title("DGN Levels");
        item.pszText = const_cast<LPTSTR>(title.GetString());
        m_tab.SetItem(index, &item);
    }
    return TRUE;
}
