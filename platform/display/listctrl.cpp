// The list control as a real report list. Each row shows its state image and
// its small image side by side at the left of the first column, as the
// framework lays a row out, so that a click lands on the same part of the row
// in both: the framework's hit test and the dialogs' own handling (a state
// image that toggles) see the click where the user made it. A label edit the
// framework starts shows in the toolkit's editor; the framework decides on
// the text it ends with.
#include <wx/wx.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#undef _T

#include <algorithm>
#include <vector>

#include "afxcmn.h"
#include "platform/display/display_impl.h"
#include "platform/mfc/win/wndstate.h"

namespace displaykit {

namespace {

// A row's picture: the state image, then the small image, each left blank
// when the row has none (or the list has no such image list).
struct RowPicture {
    int w = 0, h = 0;
    std::vector<DWORD> px;  // 0xAARRGGBB, w * h
    bool operator==(const RowPicture& o) const { return w == o.w && h == o.h && px == o.px; }
};

void Put(RowPicture* out, int x0, const CImageList* list, int n) {
    const std::vector<DWORD>* src = list && n >= 0 ? list->GetImagePixels(n) : nullptr;
    if (!src || src->size() < static_cast<size_t>(list->m_cx) * static_cast<size_t>(list->m_cy)) return;
    for (int y = 0; y < list->m_cy && y < out->h; ++y)
        for (int x = 0; x < list->m_cx; ++x)
            out->px[static_cast<size_t>(y) * out->w + x0 + x] = (*src)[static_cast<size_t>(y) * list->m_cx + x];
}

class ListHost : public wxListCtrl {
public:
    ListHost(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size, long style)
        : wxListCtrl(parent, wxID_ANY, pos, size, style), h_(h) {
        Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
            if (!syncing_) AfxUserSelect(List(), static_cast<int>(e.GetIndex()));
        });
        // The rows' mouse input reaches the list itself first, at points of
        // the rows' window; the toolkit handles it afterwards.
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { Mouse(e, WM_LBUTTONDOWN); });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { Mouse(e, WM_LBUTTONUP); });
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { Mouse(e, WM_LBUTTONDBLCLK); });
        Bind(wxEVT_LIST_END_LABEL_EDIT, [this](wxListEvent& e) {
            if (!editing_) return;
            editing_ = false;
            // The framework takes the text or refuses it; the row shows what it keeps.
            e.Veto();
            const CString text = C(e.GetLabel());
            AfxUserEndLabelEdit(List(), e.IsEditCancelled() ? nullptr : text.GetString());
        });
    }

    CListCtrl* List() const { return dynamic_cast<CListCtrl*>(CWnd::FromHandle(h_)); }

    void Sync() {
        AFX_WNDSTATE* st = AfxGetWndState(h_);
        if (!st) return;
        Guard g(syncing_);
        const AFX_CTLDATA& d = st->ctl;
        bool rebuild = GetColumnCount() != static_cast<int>(std::max<size_t>(d.columns.size(), 1));
        for (size_t c = 0; !rebuild && c < d.columns.size(); ++c) {
            wxListItem col;
            col.SetMask(wxLIST_MASK_TEXT);
            GetColumn(static_cast<int>(c), col);
            rebuild = col.GetText() != W(d.columns[c].text) || GetColumnWidth(static_cast<int>(c)) != d.columns[c].width;
        }
        if (rebuild) {
            ClearAll();
            for (size_t c = 0; c < d.columns.size(); ++c)
                InsertColumn(static_cast<long>(c), W(d.columns[c].text), wxLIST_FORMAT_LEFT, d.columns[c].width);
            if (d.columns.empty()) InsertColumn(0, "");
            pictures_.clear();
        }
        SyncPictures(d);
        const long n = static_cast<long>(d.lvItems.size());
        if (GetItemCount() != n) {
            DeleteAllItems();
            for (long i = 0; i < n; ++i) InsertItem(i, wxString());
        }
        const int columns = GetColumnCount();
        for (long i = 0; i < n; ++i) {
            const AFX_LVITEM& it = d.lvItems[static_cast<size_t>(i)];
            for (int c = 0; c < columns; ++c) {
                const wxString want = c < static_cast<int>(it.texts.size()) ? W(it.texts[static_cast<size_t>(c)]) : wxString();
                if (GetItemText(i, c) != want) SetItem(i, c, want);
            }
            const int image = images_.empty() ? -1 : imageOf_[static_cast<size_t>(i)];
            wxListItem info;
            info.SetId(i);
            info.SetMask(wxLIST_MASK_IMAGE);
            GetItem(info);
            if (info.GetImage() != image) SetItemImage(i, image);
            const long want = ((it.state & LVIS_SELECTED) ? wxLIST_STATE_SELECTED : 0) | ((it.state & LVIS_FOCUSED) ? wxLIST_STATE_FOCUSED : 0);
            const long mask = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
            if (GetItemState(i, mask) != want) SetItemState(i, want, mask);
        }
        SyncEdit(d);
    }

private:
    // The rows' pictures, in one image list of the toolkit (rows with equal
    // pictures share an image); made again only when a picture changed.
    void SyncPictures(const AFX_CTLDATA& d) {
        const CImageList* state = d.imageState;
        const CImageList* icons = d.imageSmall;
        const int sw = state ? state->m_cx : 0, iw = icons ? icons->m_cx : 0;
        const int h = std::max(state ? state->m_cy : 0, icons ? icons->m_cy : 0);
        std::vector<RowPicture> now;
        if (sw + iw > 0 && h > 0)
            for (const AFX_LVITEM& it : d.lvItems) {
                RowPicture p;
                p.w = sw + iw;
                p.h = h;
                p.px.assign(static_cast<size_t>(p.w) * p.h, 0);
                Put(&p, 0, state, static_cast<int>((it.state & LVIS_STATEIMAGEMASK) >> 12) - 1);
                Put(&p, sw, icons, it.image);
                now.push_back(std::move(p));
            }
        if (now == pictures_) return;
        pictures_ = std::move(now);
        images_.clear();
        imageOf_.assign(pictures_.size(), -1);
        for (size_t i = 0; i < pictures_.size(); ++i) {
            size_t k = 0;
            while (k < images_.size() && !(images_[k] == pictures_[i])) ++k;
            if (k == images_.size()) images_.push_back(pictures_[i]);
            imageOf_[i] = static_cast<int>(k);
        }
        if (images_.empty()) {
            SetImageList(nullptr, wxIMAGE_LIST_SMALL);
            return;
        }
        auto* list = new wxImageList(images_[0].w, images_[0].h, false, static_cast<int>(images_.size()));
        for (const RowPicture& p : images_) list->Add(wxBitmap(PixelImage(p.px.data(), p.w, p.h)));
        AssignImageList(list, wxIMAGE_LIST_SMALL);
        Refresh();
    }

    // The framework's label edit shown in the toolkit's editor, and ended
    // there when the framework ends it.
    void SyncEdit(const AFX_CTLDATA& d) {
        if (d.editItem >= 0 && !editing_ && d.editItem < GetItemCount()) {
            editing_ = true;
            if (!EditLabel(d.editItem)) editing_ = false;
        } else if (d.editItem < 0 && editing_) {
            editing_ = false;
            EndEditLabel(true);
        }
    }

    // A point of the rows' window in the framework's layout of the list: the
    // same part (state image, small image, label) of the same row.
    CPoint FrameworkPoint(const wxPoint& p) const {
        CListCtrl* list = List();
        AFX_WNDSTATE* st = AfxGetWndState(h_);
        int flags = 0;
        const long item = HitTest(p, flags);
        if (!list || !st || item < 0) return CPoint(p.x, 0);   // above the rows: no item
        CRect row;
        list->GetItemRect(static_cast<int>(item), &row, LVIR_BOUNDS);
        const int sw = st->ctl.imageState ? st->ctl.imageState->m_cx : 0;
        const int iw = st->ctl.imageSmall ? st->ctl.imageSmall->m_cx : 0;
        int x = sw + iw + 2;
        if (flags & wxLIST_HITTEST_ONITEMICON) {
            // The picture's left edge: where the toolkit's hit test turns to it.
            int left = 0, f = 0;
            for (; left < p.x; ++left) {
                HitTest(wxPoint(left, p.y), f);
                if (f & wxLIST_HITTEST_ONITEMICON) break;
            }
            x = std::clamp(p.x - left, 0, std::max(0, sw + iw - 1));
        }
        return CPoint(x, row.top + row.Height() / 2);
    }

    void Mouse(wxMouseEvent& e, UINT message) {
        e.Skip();
        CListCtrl* list = List();
        if (!list || editing_) return;
        const CPoint pt = FrameworkPoint(e.GetPosition());
        AfxUserMouse(list, message, pt);
        // A click (on the button's release) and a double click notify the parent.
        if (message != WM_LBUTTONDOWN && List()) AfxUserListClick(List(), pt, message);
    }

    HWND h_;
    bool syncing_ = false, editing_ = false;
    std::vector<RowPicture> pictures_, images_;
    std::vector<int> imageOf_;
};

}  // namespace

wxWindow* CreateListHost(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size) {
    AFX_WNDSTATE* st = AfxGetWndState(h);
    long style = wxLC_REPORT;
    if (st && (st->style & LVS_SINGLESEL)) style |= wxLC_SINGLE_SEL;
    return new ListHost(parent, h, pos, size, style);
}

bool SyncListHost(wxWindow* w) {
    auto* l = dynamic_cast<ListHost*>(w);
    if (l) l->Sync();
    return l != nullptr;
}

}  // namespace displaykit
