// The kit's tab controls (BCGPTabWnd windows) on the screen: a row of tabs,
// each with its icon and label, the active one white under a line of the
// accent colour, the others grey; with close boxes when the control has
// them. A click activates a tab (or closes it on its box), the pointer
// resting on a tab shows its tip. The row lies at the top or bottom of the
// control's rectangle, whose rest is its active window's.
#include <wx/dcbuffer.h>
#include <wx/wx.h>

#undef _T
#include "platform/display/display_impl.h"
#include "platform/gdi/icon.h"
#include "platform/uikit/uikit.h"

namespace displaykit {
namespace {

constexpr int kIcon = 16;
constexpr int kPad = 8;
constexpr int kClose = 14;

// The row keeps the control's handle, not a pointer, and looks the control up anew where it needs
// it, because the control can be destroyed while the row still exists. Tab data stays in the
// control; the row holds only the places computed from it and the tab under the pointer.
class TabRow : public wxWindow {
public:
    TabRow(wxWindow* parent, HWND h, const wxPoint& p, const wxSize& s)
        : wxWindow(parent, wxID_ANY, p, s, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE), h_(h) {
        // wxAutoBufferedPaintDC needs this style: the system then leaves the background alone, and
        // Paint clears it itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { Click(e.GetPosition()); });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { Hover(e.GetPosition()); });
        // Forgetting the tab here makes a return to the same tab count as a change, so that Hover
        // sets its tip again.
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
            hover_ = -1;
            UnsetToolTip();
        });
    }
    CBCGPTabWnd* Tabs() const { return dynamic_cast<CBCGPTabWnd*>(CWnd::FromHandlePermanent(h_)); }
    // The row's place in the control's rectangle (parent coordinates).
    wxRect RowIn(const wxRect& control) const {
        CBCGPTabWnd* t = Tabs();
        const int height = std::min(control.height, CBCGPTabWnd::kRowHeight);
        const bool bottom = t && t->m_location == CBCGPTabWnd::LOCATION_BOTTOM;
        // GetBottom() is the last pixel row inside, hence the + 1. A control at y 100 and 200 high
        // ends at 299, so a row 20 high at the bottom starts at 299 + 1 - 20 = 280.
        return wxRect(control.x, bottom ? control.GetBottom() + 1 - height : control.y, control.width,
                      std::max(1, height));
    }
    void Sync() {
        PlaceTabs();
        Refresh();
    }

private:
    struct Place {
        wxRect tab, close;
    };
    // Where each tab and its close box are.
    void PlaceTabs() {
        // The list is rebuilt in tab order, so an index into places_ is also the control's tab
        // index. If the control is gone the list stays empty and TabAt finds nothing.
        places_.clear();
        CBCGPTabWnd* t = Tabs();
        if (!t) return;
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        int x = 2;
        const int height = GetClientSize().y;
        for (int i = 0; i < t->GetTabsNum(); ++i) {
            const wxSize text = dc.GetTextExtent(NoAmp(t->GetTabLabel(i)));
            // A label 40 wide with icon and close box gives 8 + 40 + 8 + 20 + 18 = 94. The label
            // then runs from 28 to 68 and the box starts at 94 - 8 - 14 = 72. Paint must advance
            // by the same amounts, or label and box would collide.
            int w = kPad + text.x + kPad;
            if (t->GetTabHicon(i)) w += kIcon + 4;
            if (t->m_bCloseBtn) w += kClose + 4;
            Place p;
            p.tab = wxRect(x, 1, w, std::max(1, height - 2));
            // Without close boxes the rectangle stays empty, which Paint tests before drawing the
            // cross and which contains no click point.
            if (t->m_bCloseBtn) p.close = wxRect(x + w - kPad - kClose, (height - kClose) / 2, kClose, kClose);
            places_.push_back(p);
            x += w + 1;
        }
    }
    int TabAt(const wxPoint& at) const {
        for (size_t i = 0; i < places_.size(); ++i)
            if (places_[i].tab.Contains(at)) return static_cast<int>(i);
        return -1;
    }
    void Paint() {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(wxColour(0xF0, 0xF0, 0xF0)));
        dc.Clear();
        CBCGPTabWnd* t = Tabs();
        if (!t) return;
        PlaceTabs();
        const COLORREF accent = CBCGPVisualManager2013::GetAccentColorRGB();
        const wxColour accentColour(GetRValue(accent), GetGValue(accent), GetBValue(accent));
        dc.SetFont(GetFont());
        for (int i = 0; i < t->GetTabsNum() && i < static_cast<int>(places_.size()); ++i) {
            const Place& p = places_[static_cast<size_t>(i)];
            const bool active = i == t->GetActiveTab();
            dc.SetPen(wxPen(wxColour(0xC8, 0xC8, 0xC8)));
            dc.SetBrush(wxBrush(active ? *wxWHITE : wxColour(0xDE, 0xDE, 0xDE)));
            dc.DrawRectangle(p.tab);
            if (active) {
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(accentColour));
                const bool bottom = t->m_location == CBCGPTabWnd::LOCATION_BOTTOM;
                // Three pixel rows on the outer edge: for tabs at the bottom, GetBottom() - 2 is
                // the first of the last three.
                dc.DrawRectangle(p.tab.x, bottom ? p.tab.GetBottom() - 2 : p.tab.y, p.tab.width, 3);
            }
            int x = p.tab.x + kPad;
            if (HICON icon = t->GetTabHicon(i)) {
                SIZE is{};
                if (const std::vector<DWORD>* px = AfxGetIconPixels(icon, &is); px && is.cx > 0 && is.cy > 0) {
                    wxImage img = PixelImage(px->data(), is.cx, is.cy);
                    if (is.cx != kIcon || is.cy != kIcon) img.Rescale(kIcon, kIcon, wxIMAGE_QUALITY_HIGH);
                    dc.DrawBitmap(wxBitmap(img), x, p.tab.y + (p.tab.height - kIcon) / 2, true);
                }
                // The label moves on even when the icon's pixels could not be had, since PlaceTabs
                // has reserved the room for it.
                x += kIcon + 4;
            }
            const wxString label = NoAmp(t->GetTabLabel(i));
            dc.SetTextForeground(*wxBLACK);
            dc.DrawText(label, x, p.tab.y + (p.tab.height - dc.GetTextExtent(label).y) / 2);
            if (!p.close.IsEmpty()) {
                dc.SetPen(wxPen(wxColour(0x60, 0x60, 0x60), 1));
                wxRect c = p.close;
                c.Deflate(3);
                // DrawLine leaves out its end point, so both strokes are aimed one pixel further.
                dc.DrawLine(c.GetLeft(), c.GetTop(), c.GetRight() + 1, c.GetBottom() + 1);
                dc.DrawLine(c.GetRight(), c.GetTop(), c.GetLeft() - 1, c.GetBottom() + 1);
            }
        }
    }
    void Click(const wxPoint& at) {
        // Labels or tabs may have changed since the last paint, so the places are computed again
        // before the hit test.
        PlaceTabs();
        const int i = TabAt(at);
        CBCGPTabWnd* t = Tabs();
        if (i < 0 || !t) return;
        UnsetToolTip();
        if (places_[static_cast<size_t>(i)].close.Contains(at))
            t->OnCloseTab(i);
        else
            t->OnClickTab(i);
        // The control may be gone with the tab it closed.
        if (CWnd::FromHandlePermanent(h_)) Sync();
    }
    void Hover(const wxPoint& at) {
        const int i = TabAt(at);
        // Motion events within one tab stop here; the tip is fetched again when the pointer enters
        // another tab or a gap.
        if (i == hover_) return;
        hover_ = i;
        CBCGPTabWnd* t = Tabs();
        CString text, description;
        if (i < 0 || !t || !t->GetTabTooltip(i, &text, &description)) {
            UnsetToolTip();
            return;
        }
        wxString tip = W(text);
        if (!description.IsEmpty()) tip += (tip.empty() ? "" : "\n") + W(description);
        SetToolTip(tip);
    }

    HWND h_;
    std::vector<Place> places_;
    int hover_ = -1;
};

} // namespace

wxWindow* CreateTabRow(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size) {
    auto* row = new TabRow(parent, h, pos, size);
    // The constructor gets the control's whole rectangle; the row is then cut down to its strip,
    // which needs the handle already stored.
    row->SetSize(row->RowIn(wxRect(pos, size)));
    return row;
}

bool IsTabRow(wxWindow* w) { return dynamic_cast<TabRow*>(w) != nullptr; }

wxRect TabRowPlace(wxWindow* w, const wxRect& control) {
    auto* row = dynamic_cast<TabRow*>(w);
    // A window of another kind gets the control's rectangle back unchanged, so callers need not
    // test the type first.
    return row ? row->RowIn(control) : control;
}

bool SyncTabRow(wxWindow* w) {
    auto* row = dynamic_cast<TabRow*>(w);
    if (!row) return false;
    row->Sync();
    return true;
}

} // namespace displaykit
