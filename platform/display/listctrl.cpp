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
#include <map>
#include <vector>

#include "afxcmn.h"
#include "platform/display/display_impl.h"
#include "platform/mfc/win/wndstate.h"

namespace displaykit {

namespace {

// Image n of the list copied into a picture of w * h pixels at column x0
// (nothing when the list has no such image).
void Put(DWORD* out, int w, int h, int x0, const CImageList* list, int n) {
    const std::vector<DWORD>* src = list && n >= 0 ? list->GetImagePixels(n) : nullptr;
    if (!src || src->size() < static_cast<size_t>(list->m_cx) * static_cast<size_t>(list->m_cy)) return;
    for (int y = 0; y < list->m_cy && y < h; ++y)
        for (int x = 0; x < list->m_cx && x0 + x < w; ++x)
            out[static_cast<size_t>(y) * w + x0 + x] = (*src)[static_cast<size_t>(y) * list->m_cx + x];
}

class ListHost : public wxListCtrl {
public:
    ListHost(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size, long style)
        : wxListCtrl(parent, wxID_ANY, pos, size, style), h_(h) {
        Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
            if (!syncing_) Selected(static_cast<int>(e.GetIndex()));
        });
        Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) {
            if (!syncing_ && !HasFlag(wxLC_SINGLE_SEL)) Selected(-1);
        });
        // The rows' mouse input reaches the list itself first, at points of
        // the rows' window; the toolkit handles it afterwards.
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { Mouse(e, WM_LBUTTONDOWN); });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { Mouse(e, WM_LBUTTONUP); });
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { Mouse(e, WM_LBUTTONDBLCLK); });
        // Moves with the left button down reach the list too (a drag from
        // its rows starts there).
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            e.Skip();
            if (e.LeftIsDown() && pressed_ && !editing_ && List())
                AfxUserMouse(List(), WM_MOUSEMOVE, pressPoint_ + CPoint(e.GetX() - pressAt_.x, e.GetY() - pressAt_.y),
                             MK_LBUTTON);
        });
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
            pictureW_ = 0;   // the rows' images are set again
        }
        SyncPictures(d);
        const long n = static_cast<long>(d.lvItems.size());
        // Rows added or removed at the end; every row's content is set below.
        if (n == 0 && GetItemCount() > 0) DeleteAllItems();
        while (GetItemCount() > n) DeleteItem(GetItemCount() - 1);
        while (GetItemCount() < n) InsertItem(GetItemCount(), wxString());
        const int columns = GetColumnCount();
        for (long i = 0; i < n; ++i) {
            const AFX_LVITEM& it = d.lvItems[static_cast<size_t>(i)];
            for (int c = 0; c < columns; ++c) {
                const wxString want = c < static_cast<int>(it.texts.size()) ? W(it.texts[static_cast<size_t>(c)]) : wxString();
                if (GetItemText(i, c) != want) SetItem(i, c, want);
            }
            const int image = static_cast<size_t>(i) < imageOf_.size() ? imageOf_[static_cast<size_t>(i)] : -1;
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
    // The user's selection: a list of one selectable row selects the row
    // alone; a list of several takes the toolkit's rows as they are selected
    // (Ctrl or Shift with a click adds rows, a press on a selected row keeps
    // the others for a drag), the row the user chose becoming the focused one.
    void Selected(int index) {
        CListCtrl* list = List();
        if (!list) return;
        if (HasFlag(wxLC_SINGLE_SEL)) {
            AfxUserSelect(list, index);
            return;
        }
        const int n = std::min(list->GetItemCount(), GetItemCount());
        const UINT mask = LVIS_SELECTED | (index >= 0 ? LVIS_FOCUSED : 0);
        for (int i = 0; i < n; ++i) {
            const UINT want =
                    (GetItemState(i, wxLIST_STATE_SELECTED) ? LVIS_SELECTED : 0) | (i == index ? LVIS_FOCUSED : 0);
            if (list->GetItemState(i, mask) != want) list->SetItemState(i, want, mask);
        }
    }

    // The rows' pictures, in one image list of the toolkit: a picture seen
    // before keeps its image, a new one is added (a list being filled row by
    // row adds each row's picture once). The image list starts again when the
    // rows are gone or the pictures change size.
    void SyncPictures(const AFX_CTLDATA& d) {
        const CImageList* state = d.imageState;
        const CImageList* icons = d.imageSmall;
        const int sw = state ? state->m_cx : 0, iw = icons ? icons->m_cx : 0;
        const int w = sw + iw, h = std::max(state ? state->m_cy : 0, icons ? icons->m_cy : 0);
        const size_t n = w > 0 && h > 0 ? d.lvItems.size() : 0;
        if (n == 0 || w != pictureW_ || h != pictureH_) {
            known_.clear();
            pictures_.clear();
            imageOf_.clear();
            pictureW_ = n == 0 ? 0 : w;
            pictureH_ = h;
            if (n == 0) {
                SetImageList(nullptr, wxIMAGE_LIST_SMALL);
                return;
            }
            AssignImageList(new wxImageList(w, h, false), wxIMAGE_LIST_SMALL);
        }
        wxImageList* list = GetImageList(wxIMAGE_LIST_SMALL);
        bool added = false;
        pictures_.resize(n);
        imageOf_.resize(n, -1);
        std::vector<DWORD> px(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (size_t i = 0; i < n; ++i) {
            const AFX_LVITEM& it = d.lvItems[i];
            std::fill(px.begin(), px.end(), 0);
            Put(px.data(), w, h, 0, state, static_cast<int>((it.state & LVIS_STATEIMAGEMASK) >> 12) - 1);
            Put(px.data(), w, h, sw, icons, it.image);
            if (imageOf_[i] >= 0 && pictures_[i] == px) continue;
            auto found = known_.find(px);
            if (found == known_.end()) {
                found = known_.emplace(px, list->Add(wxBitmap(PixelImage(px.data(), w, h)))).first;
                added = true;
            }
            pictures_[i] = px;
            imageOf_[i] = found->second;
        }
        if (added) Refresh();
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
        CListCtrl* list = List();
        if (!list || editing_) {
            e.Skip();
            return;
        }
        const CPoint pt = FrameworkPoint(e.GetPosition());
        // A move after the press is the press's point moved as the pointer moved.
        pressed_ = message == WM_LBUTTONDOWN;
        pressAt_ = e.GetPosition();
        pressPoint_ = pt;
        // A press on a state image is the framework's alone: the toolkit
        // selects no row for it.
        UINT flags = 0;
        list->HitTest(pt, &flags);
        e.Skip(message == WM_LBUTTONUP || !(flags & LVHT_ONITEMSTATEICON));
        AfxUserMouse(list, message, pt);
        // A click (on the button's release) and a double click notify the parent.
        if (message != WM_LBUTTONDOWN && List()) AfxUserListClick(List(), pt, message);
    }

    HWND h_;
    bool syncing_ = false, editing_ = false;
    // The last press of the left button, at the toolkit's and the framework's point.
    bool pressed_ = false;
    wxPoint pressAt_;
    CPoint pressPoint_;
    // Each row's picture (state image, then small image) and its image in the
    // toolkit's list; the pictures the list holds.
    std::vector<std::vector<DWORD>> pictures_;
    std::vector<int> imageOf_;
    std::map<std::vector<DWORD>, int> known_;
    int pictureW_ = 0, pictureH_ = 0;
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
