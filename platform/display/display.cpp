// The wxWidgets backend of the window framework.
#include <wx/wx.h>
#include <wx/clipbrd.h>
#include <wx/colordlg.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/odcombo.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/spinbutt.h>
#include <wx/tglbtn.h>
#include <wx/treectrl.h>
#include <wx/vlbox.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <vector>

// The framework's own _T (narrow text) replaces the toolkit's.
#undef _T
#include "platform/display/cursor_impl.h"
#include "platform/display/display.h"
#include "platform/display/display_impl.h"
#include "platform/display/filepreview_impl.h"
#include "platform/display/fontdialog_impl.h"
#include "platform/display/inputpeek_impl.h"
#include "platform/gdi/gdidefs.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/mfc/win/wndstate.h"
#include "platform/uikit/uikit.h"

namespace {

// The toolkit's spin button is an entry with its arrows; the program's spin
// is the arrows alone beside a buddy that shows the number, so the entry
// shows no text and takes no more room than the toolkit insists on.
void HideSpinEntry(wxWindow* w) {
    // The handle is the GTK widget behind the control. It can be null or another kind of widget,
    // and then the control is left as it is, since the calls below hold only for a spin button.
    GtkWidget* g = static_cast<GtkWidget*>(w->GetHandle());
    if (!g || !GTK_IS_SPIN_BUTTON(g)) return;
    // Made on the first call and shared by every spin button after that. The reference is held for
    // the life of the process, so no caller frees it.
    static GtkCssProvider* css = [] {
        GtkCssProvider* p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
                p, "spinbutton, spinbutton entry { min-width: 0; color: transparent; caret-color: transparent; }", -1, nullptr);
        return p;
    }();
    // The rules go on this widget's own style context and not on the screen, so spin buttons that
    // never pass through here keep their look. Application priority places the rules above those
    // of the theme.
    gtk_style_context_add_provider(gtk_widget_get_style_context(g), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_entry_set_width_chars(GTK_ENTRY(g), 0);
}

using displaykit::C;
using displaykit::Guard;
using displaykit::NoAmp;
using displaykit::W;

class Backend;
// Set by MorvalenDisplayStart and null again after MorvalenDisplayStop. The free functions at the
// end test it, so they can be called while no display runs.
Backend* g_be = nullptr;
// The loop is made active but never run: WaitEvents dispatches from it step by step, because the
// framework's own message pump stays in control.
wxGUIEventLoop* g_loop = nullptr;
// Becomes true only as the last step of a start that succeeded, which makes a second start return
// at once and a stop without a start do nothing.
bool g_started = false;

// Exists because the toolkit needs an application object. OnInit replaces the base version, which
// would parse the command line as the toolkit's own options, and it makes no window: the windows
// come later through Backend::OnCreate.
class SampleApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// A bitmap of the gdi layer as the toolkit's: a 32-bit one keeps its alpha
// (one that is clear everywhere carries none and is opaque), others are read
// as they show; null without a bitmap.
wxBitmap ToolkitBitmap(HBITMAP hb) {
    BITMAP bm{};
    if (!hb || !::GetObject(reinterpret_cast<HGDIOBJ>(hb), sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return wxNullBitmap;
    // Rows run from the top, each pixel a DWORD of alpha, red, green and blue from the highest
    // byte down. PixelImage expects this order.
    std::vector<DWORD> px(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight), 0);
    if (bm.bmBitsPixel == 32) {
        ::GetBitmapBits(hb, static_cast<LONG>(px.size() * 4), px.data());
    } else {
        // Bitmaps of other depths are read pixel by pixel through a device context, which turns
        // each stored value into a colour whatever the bitmap's layout. This is slower than the
        // block copy above but needs no case for each depth.
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        // The bitmap is selected only for the reading. The old object goes back before the context
        // ends with this block, so the caller's bitmap is left free for other contexts.
        HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), reinterpret_cast<HGDIOBJ>(hb));
        for (int y = 0; y < bm.bmHeight; ++y)
            for (int x = 0; x < bm.bmWidth; ++x) {
                const COLORREF c = dc.GetPixel(x, y);
                // A COLORREF has red in its lowest byte and the buffer has blue there, so the ends
                // are swapped: pure red, 0x000000FF, becomes 0x00FF0000. The alpha byte stays 0
                // here and is filled in by the test below.
                px[static_cast<size_t>(y) * static_cast<size_t>(bm.bmWidth) + static_cast<size_t>(x)] =
                    (DWORD{GetRValue(c)} << 16) | (DWORD{GetGValue(c)} << 8) | GetBValue(c);
            }
        ::SelectObject(dc.GetSafeHdc(), old);
    }
    // One pixel with some alpha is enough to keep the whole buffer as read. Pixels taken with
    // GetPixel all have alpha 0, so those bitmaps always become opaque here.
    if (std::all_of(px.begin(), px.end(), [](DWORD p) { return (p >> 24) == 0; }))
        for (DWORD& p : px) p |= 0xFF000000u;
    return wxBitmap(displaykit::PixelImage(px.data(), bm.bmWidth, bm.bmHeight));
}

// Native windows -------------------------------------------------------------


// A panel that shows the pixels of the framework window's surface and hands
// mouse and key input to the framework.
class SurfacePanel : public wxPanel {
public:
    // wxWANTS_CHARS lets the panel receive Tab and Return, which the toolkit would otherwise use
    // to move between controls. The panel keeps only the handle, so the framework window is looked
    // up anew for each event and may be gone by then.
    SurfacePanel(wxWindow* parent, HWND h, const wxPoint& p, const wxSize& s)
        : wxPanel(parent, wxID_ANY, p, s, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE), h_(h) {
        // Tells the toolkit that the paint handler covers the whole area, so the background is not
        // erased first. Erasing would flicker before the surface is drawn.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &SurfacePanel::OnPaint, this);
        for (auto [type, msg] : std::initializer_list<std::pair<wxEventTypeTag<wxMouseEvent>, UINT>>{
                 {wxEVT_MOTION, WM_MOUSEMOVE},     {wxEVT_LEFT_DOWN, WM_LBUTTONDOWN}, {wxEVT_LEFT_UP, WM_LBUTTONUP},
                 {wxEVT_LEFT_DCLICK, WM_LBUTTONDBLCLK}, {wxEVT_RIGHT_DOWN, WM_RBUTTONDOWN}, {wxEVT_RIGHT_UP, WM_RBUTTONUP},
                 {wxEVT_RIGHT_DCLICK, WM_RBUTTONDBLCLK}, {wxEVT_MIDDLE_DOWN, WM_MBUTTONDOWN},
                 {wxEVT_MIDDLE_UP, WM_MBUTTONUP}}) {
            // A plain copy for the lambda: before C++20 a lambda cannot capture a name from a
            // structured binding.
            UINT m = msg;
            Bind(type, [this, m](wxMouseEvent& e) { Mouse(m, e); });
        }
        Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
            // The rotation is signed and travels in the low 16 bits: a turn of -120 becomes
            // 0xFF88, so the receiver has to read it back as a signed 16-bit value.
            if (CWnd* w = CWnd::FromHandle(h_)) AfxUserMouse(w, WM_MOUSEWHEEL, CPoint(e.GetX(), e.GetY()), static_cast<UINT>(static_cast<WORD>(e.GetWheelRotation())));
        });
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
            if (CWnd* w = CWnd::FromHandle(h_)) AfxUserMouseLeave(w);
        });
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { Key(WM_KEYDOWN, e); });
        Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) { Key(WM_KEYUP, e); });
    }
    void Mouse(UINT msg, wxMouseEvent& e);
    void Key(UINT msg, wxKeyEvent& e);
    void OnPaint(wxPaintEvent&);
    // Asks for the paint of what changed in the surface: the rectangles
    // (client pixels), or all of it with null.
    void ShowChanged(const std::vector<RECT>* changed);
    // The area the paint that runs covers (client pixels).
    wxRegion PaintClip();
    HWND h_;
    // True while OnPaint lets the framework window paint itself. ShowChanged then puts its
    // requests off, and Backend::OnInvalidate drops its own, because the surface is about to be
    // shown anyway.
    bool painting_ = false;

private:
    // A paint shows only its own area: changes made while it runs are asked
    // for once it is done.
    wxRegion painted_;   // the area of the paint that runs
    // Client pixels that changed during a paint but lie outside the area it shows. They add up
    // here until the deferred call in ShowChanged asks for them and clears the region.
    wxRegion pending_;
    // Keeps one deferred call outstanding at a time, however many changes arrive during the paint.
    bool pendingAsked_ = false;
};

wxColour Colour(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A framework-drawn window with its own scroll bars (WS_HSCROLL, WS_VSCROLL):
// the panel of its surface over the client area, native bars at its right
// and bottom edges and a box in the corner between them. Working a bar sends
// the framework WM_HSCROLL or WM_VSCROLL; the bar then shows what the window
// set (its position unchanged while the thumb is held).
class BarredSurface : public wxWindow {
public:
    BarredSurface(wxWindow* parent, HWND h, const wxPoint& p, const wxSize& s)
        : wxWindow(parent, wxID_ANY, p, s, wxBORDER_NONE), h_(h) {
        // The panel starts at the full size and is cut back to the client area by Place. The
        // toolkit deletes it, the bars and the corner together with this window, as it does with
        // all children.
        panel = new SurfacePanel(this, h, wxPoint(0, 0), s);
        corner_ = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
        corner_->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        // SB_HORZ is 0 and SB_VERT is 1, so both serve as indexes into bars_ and tracking_.
        for (int bar : {SB_HORZ, SB_VERT}) {
            auto* sb = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       bar == SB_HORZ ? wxSB_HORIZONTAL : wxSB_VERTICAL);
            bars_[bar] = sb;
            for (auto [type, code] : std::initializer_list<std::pair<wxEventTypeTag<wxScrollEvent>, UINT>>{
                     {wxEVT_SCROLL_TOP, SB_TOP},           {wxEVT_SCROLL_BOTTOM, SB_BOTTOM},
                     {wxEVT_SCROLL_LINEUP, SB_LINEUP},     {wxEVT_SCROLL_LINEDOWN, SB_LINEDOWN},
                     {wxEVT_SCROLL_PAGEUP, SB_PAGEUP},     {wxEVT_SCROLL_PAGEDOWN, SB_PAGEDOWN},
                     {wxEVT_SCROLL_THUMBTRACK, SB_THUMBTRACK}, {wxEVT_SCROLL_THUMBRELEASE, SB_THUMBPOSITION},
                     {wxEVT_SCROLL_CHANGED, SB_ENDSCROLL}}) {
                const UINT c = code;
                sb->Bind(type, [this, bar, c](wxScrollEvent&) { Used(bar, c); });
            }
        }
        Bind(wxEVT_SIZE, [this](wxSizeEvent&) { Place(); });
    }
    // Places the panel and the bars and shows the bars' state.
    void Sync() {
        Place();
        AFX_WNDSTATE* st = AfxGetWndState(h_);
        if (!st) return;
        for (int bar : {SB_HORZ, SB_VERT}) {
            // A bar whose thumb is held is passed over. Writing the framework's position into it
            // would pull the thumb from under the pointer.
            if (tracking_[bar]) continue;
            const bool x = bar == SB_HORZ;
            // The limits are widened to 64 bits because the count of positions can exceed an int:
            // 0 to INT_MAX makes 2147483648 positions, which the next line cuts to INT_MAX.
            const long long lo = x ? st->hScrollMin : st->vScrollMin, hi = x ? st->hScrollMax : st->vScrollMax;
            const long long range = std::clamp<long long>(hi - lo + 1, 1, INT_MAX);
            const bool off = (x ? st->hScrollOff : st->vScrollOff) == ESB_DISABLE_BOTH || hi <= lo;
            // A greyed bar shows its thumb over the whole trough.
            const int thumb = off ? static_cast<int>(range)
                                  : static_cast<int>(std::clamp<long long>(x ? st->hScrollPage : st->vScrollPage, 1, range));
            // The native bar counts from 0 and its last position is the range less the thumb. With
            // limits 10 to 109, page 20 and position 95, the range is 100, the thumb 20, and 95 -
            // 10 = 85 is cut to 80.
            const int pos = off ? 0 : static_cast<int>(std::clamp<long long>((x ? st->hScrollPos : st->vScrollPos) - lo, 0, range - thumb));
            wxScrollBar* sb = bars_[bar];
            if (sb->GetRange() != range || sb->GetThumbSize() != thumb || sb->GetThumbPosition() != pos)
                sb->SetScrollbar(pos, thumb, static_cast<int>(range), thumb);
            // Equal values mean a mismatch here: the bar is enabled though it should be off, or
            // disabled though it should be on. Only then is its state changed.
            if (sb->IsThisEnabled() == off) sb->Enable(!off);
        }
    }
    SurfacePanel* panel;

private:
    // Divides this window by the framework's client size: the bars take what that size leaves
    // free. With a window of 300 by 200 and a client area of 283 by 183, the horizontal bar is 283
    // by 17 at (0, 183), the vertical one 17 by 183 at (283, 0), and the corner 17 by 17.
    void Place() {
        AFX_WNDSTATE* st = AfxGetWndState(h_);
        if (!st) return;
        const CSize client = AfxClientSize(st);
        const wxSize all = GetClientSize();
        const bool h = (st->style & WS_HSCROLL) != 0, v = (st->style & WS_VSCROLL) != 0;
        const wxRect inner(0, 0, std::max(1, static_cast<int>(client.cx)), std::max(1, static_cast<int>(client.cy)));
        // Rectangles are compared before they are set, so a Sync that changes nothing causes no
        // layout or repaint. The std::max calls keep every size at 1 or more even when the client
        // area is empty.
        if (panel->GetRect() != inner) panel->SetSize(inner);
        const wxRect hr(0, inner.height, inner.width, std::max(1, all.y - inner.height));
        const wxRect vr(inner.width, 0, std::max(1, all.x - inner.width), inner.height);
        if (h && bars_[SB_HORZ]->GetRect() != hr) bars_[SB_HORZ]->SetSize(hr);
        if (v && bars_[SB_VERT]->GetRect() != vr) bars_[SB_VERT]->SetSize(vr);
        bars_[SB_HORZ]->Show(h);
        bars_[SB_VERT]->Show(v);
        corner_->Show(h && v);
        if (h && v) corner_->SetSize(wxRect(vr.x, hr.y, vr.width, hr.height));
    }
    // Runs for each event of a bar: it passes the code and position to the framework, then lets
    // Sync show what the window made of it. A window that refuses to scroll thus gets its bar put
    // back, unless the thumb is still held.
    void Used(int bar, UINT code) {
        CWnd* w = CWnd::FromHandle(h_);
        AFX_WNDSTATE* st = AfxGetWndState(h_);
        if (!w || !st || syncing_) return;
        // While the thumb is held the bar keeps it under the pointer.
        tracking_[bar] = code == SB_THUMBTRACK && wxGetMouseState().ButtonIsDown(wxMOUSE_BTN_ANY);
        // Added back because the native bar counts from 0 while the framework expects positions
        // from its own minimum. It undoes the subtraction in Sync.
        const int lo = bar == SB_HORZ ? st->hScrollMin : st->vScrollMin;
        {
            Guard g(syncing_);
            AfxUserScrollBar(w, bar, code, bars_[bar]->GetThumbPosition() + lo);
        }
        if (::IsWindow(h_)) Sync();
    }
    HWND h_;
    wxScrollBar* bars_[2]{};
    wxWindow* corner_;
    // One flag for each bar, set while its thumb is dragged and cleared by the next event of any
    // other kind. Sync reads it to know which bar to leave alone.
    bool tracking_[2]{};
    bool syncing_ = false;
};

// A size box: draws the grip's dots and, dragged with the left button,
// resizes the top-level window it stands in (whose size the framework then follows).
// An owner-drawn drop-down list (CBS_OWNERDRAWFIXED): the owner draws each
// row of the list and the closed box's face by WM_DRAWITEM (ODT_COMBOBOX)
// into a 32-bit surface of the row's size, first filled with the row's
// background, and tells the rows' height by WM_MEASUREITEM.
class OwnerDrawnCombo : public wxOwnerDrawnComboBox {
public:
    OwnerDrawnCombo(wxWindow* parent, int id, HWND h, const wxPoint& pos, int width)
        : wxOwnerDrawnComboBox(parent, id, wxEmptyString, pos, wxSize(width, -1), wxArrayString(), wxCB_READONLY), h_(h) {}

protected:
    // Draws a row in four steps: make a 32-bit surface, fill it with the background, let the owner
    // paint into it through WM_DRAWITEM, then copy the pixels into a toolkit image. Without an
    // owner window or a positive size nothing is drawn.
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override {
        CWnd* ctl = CWnd::FromHandle(h_);
        CWnd* owner = ctl ? ctl->GetParent() : nullptr;
        const int w = rect.width, h = rect.height;
        if (!owner || w <= 0 || h <= 0) return;
        const bool face = (flags & wxODCB_PAINTING_CONTROL) != 0;
        const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = w;
        // A negative height asks for rows from the top down, so the first pixel in memory is the
        // top left one, as in the wxImage filled below.
        bmi.bmiHeader.biHeight = -h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC screen = ::GetDC(nullptr);
        // The pixel memory belongs to the bitmap and is valid until the bitmap is deleted, so the
        // copy into the image has to come before the clean-up at the end.
        HBITMAP bitmap = ::CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC mem = ::CreateCompatibleDC(screen);
        ::ReleaseDC(nullptr, screen);
        if (bitmap && mem && bits) {
            HBITMAP old = ::SelectObject(mem, bitmap);
            const wxColour hi = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
            // The closed box keeps the window colour even when the toolkit flags it as selected.
            // Only rows of the open list are filled with the highlight colour.
            HBRUSH brush = ::CreateSolidBrush(selected && !face ? RGB(hi.Red(), hi.Green(), hi.Blue()) : GetSysColor(COLOR_WINDOW));
            const RECT all{0, 0, w, h};
            ::FillRect(mem, &all, brush);
            ::DeleteObject(brush);
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_COMBOBOX;
            dis.CtlID = static_cast<UINT>(ctl->GetDlgCtrlID());
            // A negative index turns into a very large unsigned number here. The lookup of the
            // row's data below tests the signed index first, so it never reads outside the list.
            dis.itemID = static_cast<UINT>(item);
            dis.itemAction = ODA_DRAWENTIRE;
            // ODS_COMBOBOXEDIT tells the owner that it draws the closed box and not a row of the
            // list, and many owners lay the two out differently.
            dis.itemState = (selected ? ODS_SELECTED : 0) | (face ? ODS_COMBOBOXEDIT : 0) | (IsThisEnabled() ? 0 : ODS_DISABLED);
            dis.hwndItem = h_;
            dis.hDC = mem;
            dis.rcItem = all;
            if (AFX_WNDSTATE* st = AfxGetWndState(h_); st && item >= 0 && item < static_cast<int>(st->ctl.items.size()))
                dis.itemData = st->ctl.items[static_cast<size_t>(item)].data;
            // The call returns only after the owner has drawn, so the structure can live on the
            // stack and the pixels can be read right after it.
            owner->SendMessage(WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
            // A 32-bit DIB row is blue, green, red, unused.
            wxImage image(w, h, false);
            const auto* px = static_cast<const unsigned char*>(bits);
            unsigned char* out = image.GetData();
            // One flat index is enough because a row of 32-bit pixels needs no padding, and
            // wxImage packs its 3 bytes per pixel without gaps. Blue and red change places on the
            // way.
            for (int i = 0; i < w * h; ++i) {
                out[i * 3] = px[i * 4 + 2];
                out[i * 3 + 1] = px[i * 4 + 1];
                out[i * 3 + 2] = px[i * 4];
            }
            dc.DrawBitmap(wxBitmap(image), rect.x, rect.y);
            ::SelectObject(mem, old);
        }
        // The context goes before the bitmap. Each is tested by itself because either may have
        // failed to be made while the other exists.
        if (mem) ::DeleteDC(mem);
        if (bitmap) ::DeleteObject(bitmap);
    }
    void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override {
        // The owner's drawing covers the row, selected or not.
        if (flags & wxODCB_PAINTING_CONTROL) wxOwnerDrawnComboBox::OnDrawBackground(dc, rect, item, flags);
    }
    wxCoord OnMeasureItem(size_t item) const override {
        CWnd* ctl = CWnd::FromHandle(h_);
        CWnd* owner = ctl ? ctl->GetParent() : nullptr;
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_COMBOBOX;
        mis.CtlID = ctl ? static_cast<UINT>(ctl->GetDlgCtrlID()) : 0;
        mis.itemID = static_cast<UINT>(item);
        // Zero stands for no answer. An owner that ignores WM_MEASUREITEM, or a control without an
        // owner, leaves it so, and the toolkit's own row height is used.
        mis.itemHeight = 0;
        if (AFX_WNDSTATE* st = AfxGetWndState(h_); st && item < st->ctl.items.size()) mis.itemData = st->ctl.items[item].data;
        if (owner) owner->SendMessage(WM_MEASUREITEM, static_cast<WPARAM>(mis.CtlID), reinterpret_cast<LPARAM>(&mis));
        return mis.itemHeight > 0 ? static_cast<wxCoord>(mis.itemHeight) : wxOwnerDrawnComboBox::OnMeasureItem(item);
    }

private:
    HWND h_;
};

// A list box with tab stops: each row's pieces between its tabs drawn where
// the framework lays them out (AfxTabbedTextStarts), so that they stand in
// columns; the toolkit's own list box draws a tab at its own stops.
class TabbedListBox : public wxVListBox {
public:
    TabbedListBox(wxWindow* parent, wxWindowID id, HWND h, const wxPoint& pos, const wxSize& size)
        : wxVListBox(parent, id, pos, size, wxBORDER_SUNKEN), h_(h) {}
    // Reads the text from the framework's state at each call, so the control holds no copy that
    // could go stale. A row past the end, or a window without state, gives an empty string.
    CString Row(size_t n) const {
        AFX_WNDSTATE* st = AfxGetWndState(h_);
        return st && n < st->ctl.items.size() ? st->ctl.items[n].text : CString();
    }
    // Where the row's text starts, from the row's left.
    static constexpr int kMargin = 3;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override {
        const CString row = Row(n);
        const std::vector<int> starts = AfxTabbedTextStarts(h_, row);
        dc.SetTextForeground(IsSelected(n) ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT) : GetForegroundColour());
        std::string s = row.GetString();
        size_t at = 0;
        // Walks the starts and the pieces together and stops at whichever ends first. For "A",
        // tab, "BB", tab, "C" the search begins at 0, then 2, then 5, and the pieces A, BB and C
        // go to the first three starts.
        for (size_t k = 0; k < starts.size(); ++k) {
            const size_t tab = s.find('\t', at);
            const std::string piece = s.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
            const wxString text = wxString::FromUTF8(piece.c_str());
            dc.DrawText(text, rect.x + kMargin + starts[k], rect.y + (rect.height - dc.GetCharHeight()) / 2);
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
    }
    // Six pixels more than the text, so the centring in OnDrawItem leaves about 3 above and 3
    // below it.
    wxCoord OnMeasureItem(size_t) const override { return GetCharHeight() + 6; }

private:
    HWND h_;
};

// Each drag keeps the pointer position and window size it began with, and every movement works out
// the new size from these two. Errors do not add up, and a pointer that returns to its start
// restores the old size.
class SizeGrip : public wxWindow {
public:
    SizeGrip(wxWindow* parent, const wxPoint& p, const wxSize& s)
        : wxWindow(parent, wxID_ANY, p, s, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
        SetCursor(wxCursor(wxCURSOR_SIZENWSE));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            const wxSize z = GetClientSize();
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(wxColour(128, 128, 128)));
            // Six dots of 2 by 2 pixels on a grid of 4: one in the first round, two in the second,
            // three in the third. Row 2 gives the points 4, 8 and 12 pixels left of the right edge
            // and 12, 8 and 4 above the bottom, which is the longest diagonal.
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col <= row; ++col) dc.DrawRectangle(z.x - 4 - col * 4, z.y - 4 - (row - col) * 4, 2, 2);
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            wxWindow* top = wxGetTopLevelParent(this);
            if (!top) return;
            // Taken in screen coordinates because the grip moves with the window's corner during
            // the drag, so positions relative to the grip would shift under the pointer.
            start_ = ClientToScreen(e.GetPosition());
            startSize_ = top->GetSize();
            // With the mouse captured, movements keep arriving when the pointer leaves this small
            // window. The motion handler takes HasCapture as the sign that a drag is under way.
            CaptureMouse();
        });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            if (!HasCapture() || !e.LeftIsDown()) return;
            wxWindow* top = wxGetTopLevelParent(this);
            const wxPoint now = ClientToScreen(e.GetPosition());
            // A window of 400 by 300 whose drag goes 30 to the right and 20 up becomes 430 by 280.
            // Neither side can go below 40, so the grip stays within reach.
            if (top) top->SetSize(std::max(40, startSize_.x + now.x - start_.x), std::max(40, startSize_.y + now.y - start_.y));
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
            if (HasCapture()) ReleaseMouse();
        });
        // The toolkit insists on a handler for a lost capture in any window that captures the
        // mouse. Nothing has to be undone, since the motion handler tests HasCapture by itself.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
    }

private:
    wxPoint start_;
    wxSize startSize_;
};

// Translates the toolkit's key code into a Windows virtual key. The result 0 means there is none,
// and the callers then leave the key to the toolkit.
UINT VirtualKey(int code) {
    switch (code) {
    case WXK_ESCAPE: return VK_ESCAPE;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return VK_RETURN;
    case WXK_TAB: return VK_TAB;
    case WXK_BACK: return VK_BACK;
    case WXK_DELETE: return VK_DELETE;
    case WXK_INSERT: return VK_INSERT;
    case WXK_SHIFT: return VK_SHIFT;
    case WXK_CONTROL: return VK_CONTROL;
    case WXK_ALT: return VK_MENU;
    case WXK_LEFT: return VK_LEFT;
    case WXK_RIGHT: return VK_RIGHT;
    case WXK_UP: return VK_UP;
    case WXK_DOWN: return VK_DOWN;
    case WXK_HOME: return VK_HOME;
    case WXK_END: return VK_END;
    case WXK_PAGEUP: return VK_PRIOR;
    case WXK_PAGEDOWN: return VK_NEXT;
    case WXK_SPACE: return VK_SPACE;
    case WXK_ADD:
    case WXK_NUMPAD_ADD: return VK_ADD;
    case WXK_SUBTRACT:
    case WXK_NUMPAD_SUBTRACT: return VK_SUBTRACT;
    default:
        // The function keys are consecutive in both sets, so the distance carries over: WXK_F5 is
        // 4 past WXK_F1 and becomes VK_F1 + 4.
        if (code >= WXK_F1 && code <= WXK_F12) return static_cast<UINT>(VK_F1 + (code - WXK_F1));
        // The virtual key of a letter is its capital's ASCII code, so 'a' (97) becomes 65. Shift
        // is reported apart, by Modifiers.
        if (code >= 'a' && code <= 'z') return static_cast<UINT>(code - 32);
        if (code > 0 && code < 0x80) return static_cast<UINT>(code);
        return 0;
    }
}

void SurfacePanel::Mouse(UINT msg, wxMouseEvent& e) {
    // Skipping the event lets the toolkit finish its own handling of the click or movement as
    // well.
    e.Skip();
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) SetFocus();
    // The modifier keys are passed on before the mouse message, so the framework has their present
    // state when it handles the click.
    AfxUserKeyState(VK_CONTROL, e.ControlDown());
    AfxUserKeyState(VK_SHIFT, e.ShiftDown());
    if (CWnd* w = CWnd::FromHandle(h_)) AfxUserMouse(w, msg, CPoint(e.GetX(), e.GetY()));
}
// The modifiers the toolkit reports with a key event (held when it happened).
UINT Modifiers(const wxKeyEvent& e) {
    return (e.ShiftDown() ? MK_SHIFT : 0) | (e.ControlDown() ? MK_CONTROL : 0) | (e.AltDown() ? AFX_MK_ALT : 0);
}
void SurfacePanel::Key(UINT msg, wxKeyEvent& e) {
    UINT vk = VirtualKey(e.GetKeyCode());
    // An unknown key is skipped, so the toolkit can go on with it. A key that has a translation is
    // used up here and goes to the framework alone.
    if (!vk) {
        e.Skip();
        return;
    }
    if (CWnd* w = CWnd::FromHandle(h_)) AfxUserKey(w, msg, vk, Modifiers(e));
}
void SurfacePanel::OnPaint(wxPaintEvent&) {
    // The paint context has to be made in every paint handler, even one that then draws nothing,
    // so it comes before the test of the window. It also makes GTKPaintContext valid below.
    wxPaintDC dc(this);
    CWnd* w = CWnd::FromHandle(h_);
    if (!w) return;
    {
        // The block limits the flag to the framework's own painting. Changes reported in that time
        // reach ShowChanged, which compares them with painted_, so the area has to be read before
        // UpdateWindow.
        Guard g(painting_);
        painted_ = PaintClip();
        CSize sz;
        // A surface that is missing or not the size of the panel cannot be patched in parts. The
        // whole window is made invalid, so that UpdateWindow paints all of it anew.
        if (!AfxGetSurface(h_, &sz) || sz.cx != GetClientSize().x || sz.cy != GetClientSize().y) w->Invalidate();
        w->UpdateWindow();
    }
    CSize sz;
    // Asked for again after the update, because the painting may have put a new surface in place
    // of the one seen above.
    const BYTE* px = AfxGetSurface(h_, &sz);
    if (!px || sz.cx <= 0 || sz.cy <= 0) return;
    // A 32-bit DIB row is blue, green, red, unused: cairo's RGB24 on a
    // little-endian machine, so the surface is painted as it is, and only
    // within the paint's clip (an animation step asks for a band of a few
    // pixels, not for the whole window).
    cairo_t* cr = GTKPaintContext();
    if (!cr) return;
    // Cairo borrows the framework's pixels here and copies nothing, so the image must be gone
    // before the surface can change. The format ignores the fourth byte of each pixel.
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(const_cast<BYTE*>(px), CAIRO_FORMAT_RGB24, sz.cx, sz.cy, sz.cx * 4);
    cairo_save(cr);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    // Restoring also drops the image as the context's source, which releases the context's hold on
    // it before the image is destroyed.
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

wxRegion SurfacePanel::PaintClip() {
    // The toolkit's update region is the box of the clip; the clip itself
    // may be a few thin bands.
    cairo_t* cr = GTKPaintContext();
    // Cairo returns a list even when the clip cannot be put in whole rectangles, with an error
    // status in it. Such a list must be destroyed like any other, and the toolkit's update region
    // is used in its place.
    cairo_rectangle_list_t* list = cr ? cairo_copy_clip_rectangle_list(cr) : nullptr;
    if (!list || list->status != CAIRO_STATUS_SUCCESS) {
        if (list) cairo_rectangle_list_destroy(list);
        return GetUpdateRegion();
    }
    wxRegion clip;
    for (int i = 0; i < list->num_rectangles; ++i) {
        const cairo_rectangle_t& r = list->rectangles[i];
        // Edges are rounded outwards so that a pixel covered in part counts as covered: from 10.2
        // with a width of 5.5 the result runs from 10 to 16.
        const int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
        const int x1 = static_cast<int>(std::ceil(r.x + r.width)), y1 = static_cast<int>(std::ceil(r.y + r.height));
        if (x1 > x0 && y1 > y0) clip.Union(wxRect(x0, y0, x1 - x0, y1 - y0));
    }
    cairo_rectangle_list_destroy(list);
    return clip;
}

// Outside a paint the changed rectangles are requested at once. During a paint only what lies
// outside the painted area is kept and asked for later, so the panel neither misses a change nor
// repaints what it is just showing.
void SurfacePanel::ShowChanged(const std::vector<RECT>* changed) {
    // Many small rectangles cost more to paint one by one than their box.
    constexpr size_t kMaxRects = 64;
    if (painting_) {
        // What this paint shows already needs no paint of its own.
        wxRegion outside;
        if (!changed) {
            outside = wxRegion(wxRect(GetClientSize()));
        } else {
            for (const RECT& r : *changed)
                if (r.right > r.left && r.bottom > r.top) outside.Union(wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
        }
        // If the paint covers rows 0 to 100 and the window changed rows 80 to 120, only rows 100
        // to 120 remain. When nothing remains, the running paint already shows it all.
        outside.Subtract(painted_);
        if (outside.IsEmpty()) return;
        pending_.Union(outside);
        if (!pendingAsked_) {
            pendingAsked_ = true;
            // The call runs from the toolkit's pending events, after the paint handler has
            // returned. If the panel is deleted first, its pending calls go with it.
            CallAfter([this] {
                pendingAsked_ = false;
                for (wxRegionIterator it(pending_); it; ++it) RefreshRect(it.GetRect(), false);
                pending_.Clear();
            });
        }
        return;
    }
    if (!changed) {
        Refresh(false);
        return;
    }
    // Beyond 64 rectangles a single box around them is requested. It may repaint more pixels, but
    // in one piece.
    if (changed->size() > kMaxRects) {
        wxRect box;
        for (const RECT& r : *changed) box.Union(wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
        RefreshRect(box, false);
        return;
    }
    for (const RECT& r : *changed)
        if (r.right > r.left && r.bottom > r.top) RefreshRect(wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top), false);
}

// Tab row of a tab control: labels drawn, a click selects.
class TabPanel : public wxPanel {
public:
    TabPanel(wxWindow* parent, HWND h, const wxPoint& p, const wxSize& s) : wxPanel(parent, wxID_ANY, p, s), h_(h) {
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            AFX_WNDSTATE* st = AfxGetWndState(h_);
            if (!st) return;
            int x = 2;
            // The rectangles are rebuilt at each paint, so a click is tested against the tabs as
            // last drawn. A label 40 pixels wide gives a tab of 56 starting at 2, and the next tab
            // starts at 60.
            rects_.clear();
            dc.SetPen(*wxGREY_PEN);
            for (size_t i = 0; i < st->ctl.items.size(); ++i) {
                wxString t = NoAmp(st->ctl.items[i].text);
                wxSize ts = dc.GetTextExtent(t);
                wxRect r(x, 2, ts.x + 16, 22);
                dc.SetBrush(static_cast<int>(i) == st->ctl.curSel ? *wxWHITE_BRUSH : wxBrush(wxColour(225, 225, 225)));
                dc.DrawRectangle(r);
                dc.DrawText(t, r.x + 8, r.y + 4);
                rects_.push_back(r);
                x += r.width + 2;
            }
            dc.DrawLine(0, 24, GetClientSize().x, 24);
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            for (size_t i = 0; i < rects_.size(); ++i)
                if (rects_[i].Contains(e.GetPosition())) AfxUserSelect(CWnd::FromHandle(h_), static_cast<int>(i));
        });
    }
    HWND h_;
    std::vector<wxRect> rects_;
};

// Ties an item of the native tree to the framework's node, so that a selection can be handed back
// by its handle. The tree control owns the object and deletes it with the item.
struct TreeData : wxTreeItemData {
    explicit TreeData(HANDLE h) : node(h) {}
    HANDLE node;
};

// Backend ---------------------------------------------------------------------

class Backend : public CWndBackend {
public:
    // Maps framework handles to their native windows without owning them. OnCreate adds an entry
    // and OnDestroy removes it. A window whose parent has no native window gets no entry, so every
    // lookup has to allow for null.
    std::map<HWND, wxWindow*> natives;
    // The bitmap each button shows (CButton::SetBitmap).
    std::map<HWND, HBITMAP> buttonBitmaps;
    // The panels that show the painting of caption-less pop-ups, by window.
    std::map<HWND, SurfacePanel*> popupPanels;
    // Finds the panel that shows a window's surface. The pop-up table comes first because Native
    // gives the dialog or frame around the panel in that case. Null means a native control that
    // draws itself.
    SurfacePanel* PaintedPanel(HWND h) {
        auto it = popupPanels.find(h);
        if (it != popupPanels.end()) return it->second;
        if (auto* b = dynamic_cast<BarredSurface*>(Native(h))) return b->panel;
        return dynamic_cast<SurfacePanel*>(Native(h));
    }
    std::set<HWND> painting;
    // Set while the framework's state is written into the native windows. The controls' handlers
    // test it, since otherwise a value set by Sync would come back to the framework as if the user
    // had entered it.
    bool syncing = false;
    bool alive = true;
    std::map<int, bool> keys;
    // Kept by DialogBaseUnits after its first measurement; a width of 0 means not yet measured.
    CSize baseUnits;

    wxWindow* Native(HWND h) {
        auto it = natives.find(h);
        return it == natives.end() ? nullptr : it->second;
    }
    // The framework window a native window (or the nearest of its parents) shows.
    HWND Handle(wxWindow* w) {
        for (; w; w = w->GetParent())
            for (auto& [h, n] : natives)
                if (n == w) return h;
        return nullptr;
    }

    // Keys pressed in native controls go through the framework's
    // pre-translation first (Escape and Return of dialogs, Tab, accelerators);
    // the custom-drawn panels hand their keys to the framework themselves.
    void OnCharHook(HWND top, wxKeyEvent& e) {
        // The ribbon is asked first, and a key it takes goes no further.
        if (displaykit::RibbonHostKey(Native(top), e)) return;
        wxWindow* focus = wxWindow::FindFocus();
        UINT vk = VirtualKey(e.GetKeyCode());
        // A panel with the focus sends its own key events, so passing the key on here too would
        // deliver it twice. The skip lets that later event happen.
        if (!vk || dynamic_cast<SurfacePanel*>(focus)) {
            e.Skip();
            return;
        }
        HWND target = Handle(focus);
        // The focus may be in a native window that belongs to no framework window, or to one
        // outside this top-level window. The key then goes to the top-level window itself.
        if (!target || (target != top && !CWnd::FromHandle(top)->IsChild(CWnd::FromHandle(target)))) target = top;
        // The framework's focus is brought in line before the key is sent, because the toolkit can
        // move its focus without the framework having heard of it yet.
        if (::GetFocus() != target) AfxUserFocus(CWnd::FromHandle(target));
        // Only a key the framework did not use reaches the native control. That is how Return can
        // close a dialog while ordinary typing still goes into an edit.
        if (!AfxUserNativeKey(CWnd::FromHandle(target), vk, Modifiers(e))) e.Skip();
    }

    // Makes the native window for a new framework window: a dialog, a captionless pop-up, an
    // ordinary frame, or a control inside its parent. The window is then entered in the table and
    // filled by Sync, so a parent has to be created before its children.
    void OnCreate(HWND h) override {
        AFX_WNDSTATE* st = AfxGetWndState(h);
        if (!st) return;
        CRect r = st->rect;
        wxPoint pos(r.left, r.top);
        wxSize size(std::max(1, r.Width()), std::max(1, r.Height()));
        wxWindow* w = nullptr;
        if (!(st->style & WS_CHILD)) {
            wxWindow* owner = Native(st->owner);
            // This is the Windows class name of dialogs.
            if (st->className == "#32770") {
                auto* d = new wxDialog(owner, wxID_ANY, W(st->text), pos, wxDefaultSize,
                                       wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | ((st->style & WS_THICKFRAME) ? wxRESIZE_BORDER : 0));
                // The framework's rectangle is used as the client area, and the toolkit's caption
                // and borders come on top of it. The size handler and Sync below count the same
                // way, so the two sides agree.
                d->SetClientSize(size);
                // A right double click on the dialog's bare ground reaches the dialog.
                d->Bind(wxEVT_RIGHT_DCLICK, [h](wxMouseEvent& e) {
                    e.Skip();
                    if (CWnd* cw = CWnd::FromHandle(h)) AfxUserMouse(cw, WM_RBUTTONDBLCLK, CPoint(e.GetX(), e.GetY()));
                });
                // The pointer leaving the dialog (for another program's window
                // too) ends its leave tracking, with the cursor where it went.
                d->Bind(wxEVT_LEAVE_WINDOW, [h](wxMouseEvent& e) {
                    e.Skip();
                    const wxPoint at = wxGetMousePosition();
                    ::SetCursorPos(at.x, at.y);
                    if (CWnd* cw = CWnd::FromHandle(h)) AfxUserMouseLeave(cw);
                });
                // A dialog that paints (a preview, colour swatches) shows its
                // painting below its controls: a panel of its surface, made
                // before the controls so that they lie above it.
                if (CWnd* cw = CWnd::FromHandle(h); cw && cw->HandlesMessage(WM_PAINT)) {
                    auto* panel = new SurfacePanel(d, h, wxPoint(0, 0), size);
                    // The panel is no part of a layout, so it has to follow the dialog's client
                    // area by hand.
                    d->Bind(wxEVT_SIZE, [panel, d](wxSizeEvent& e) {
                        e.Skip();
                        panel->SetSize(wxRect(wxPoint(0, 0), d->GetClientSize()));
                    });
                    popupPanels[h] = panel;
                }
                w = d;
            } else if ((st->style & WS_POPUP) && !(st->style & WS_CAPTION)) {
                // A pop-up without a caption (the splash): a borderless window
                // over its owner that shows the window's own painting and takes
                // its input.
                auto* f = new wxFrame(owner, wxID_ANY, W(st->text), pos, wxDefaultSize,
                                      wxBORDER_NONE | wxFRAME_NO_TASKBAR | (owner ? wxFRAME_FLOAT_ON_PARENT : 0));
                f->SetClientSize(size);
                auto* panel = new SurfacePanel(f, h, wxPoint(0, 0), size);
                f->Bind(wxEVT_SIZE, [panel](wxSizeEvent& e) {
                    e.Skip();
                    panel->SetSize(wxRect(wxPoint(0, 0), e.GetSize()));
                });
                popupPanels[h] = panel;
                w = f;
            } else {
                auto* f = new wxFrame(owner, wxID_ANY, W(st->text), pos, wxDefaultSize, wxDEFAULT_FRAME_STYLE);
                f->SetClientSize(size);
                w = f;
            }
            w->Bind(wxEVT_CHAR_HOOK, [this, h](wxKeyEvent& e) { OnCharHook(h, e); });
            w->Bind(wxEVT_CLOSE_WINDOW, [h](wxCloseEvent& e) {
                // The toolkit is kept from closing the window on its own. The framework gets the
                // request and may refuse it; if it does close the window, the native one goes
                // through OnDestroy.
                if (e.CanVeto()) e.Veto();
                if (CWnd* cw = CWnd::FromHandle(h)) AfxUserClose(cw);
            });
            w->Bind(wxEVT_SIZE, [this, h](wxSizeEvent& e) {
                e.Skip();
                // Sizes set by Sync end here. Only a resize by the user or the window manager goes
                // on to the framework.
                if (syncing) return;
                wxWindow* n = Native(h);
                CWnd* cw = CWnd::FromHandle(h);
                if (!n || !cw) return;
                CRect cur;
                // Only the size comes from the native window. The corner is read from the
                // framework, so that a resize does not move the window there.
                cw->GetWindowRect(&cur);
                wxSize cs = n->GetClientSize();
                Guard g(syncing);
                cw->MoveWindow(cur.left, cur.top, cs.x, cs.y);
            });
        } else {
            wxWindow* parent = Native(st->parent);
            if (!parent) return;
            w = MakeControl(st, parent, pos, size);
            // A native control that takes the focus gives it to its framework window.
            if (w && !dynamic_cast<SurfacePanel*>(w) && !dynamic_cast<BarredSurface*>(w) && !displaykit::IsRibbonHost(w) &&
                !displaykit::IsStatusHost(w) &&
                !displaykit::IsDockingPane(w))
                w->Bind(wxEVT_SET_FOCUS, [this, h](wxFocusEvent& e) {
                    e.Skip();
                    // Tells the framework only of a change it did not make itself: OnFocus sets
                    // the flag around its own SetFocus, and a window that already has the
                    // framework's focus needs no second notice.
                    if (!syncing && ::GetFocus() != h) AfxUserFocus(CWnd::FromHandle(h));
                });
        }
        if (!w) return;
        // Entered before the first Sync, because setting the contents can raise events whose
        // handlers look the window up by its handle.
        natives[h] = w;
        Sync(h, w, st, true);
    }

    // Chooses the native window by falling steps: parts of a sheet's navigation, the standard
    // control kinds, then the class names with hosts of their own. What is left gets a panel of
    // its surface, so every child window ends up with something that shows it.
    wxWindow* MakeControl(AFX_WNDSTATE* st, wxWindow* parent, wxPoint pos, wxSize size) {
        HWND h = st->hwnd;
        DWORD s = st->style;
        int id = wxID_ANY;
        CWnd* me = CWnd::FromHandle(h);
        // The handlers keep the handle and ask for the window when an event comes. A stored
        // pointer could outlive the framework window.
        auto cw = [h]() { return CWnd::FromHandle(h); };
        if (wxWindow* nav = displaykit::CreateSheetNavigationPart(parent, h, pos, size)) return nav;
        switch (st->kind) {
        case AfxCtl::Static:
            // The low five bits of the style hold the kind of static. Frames and bitmaps have no
            // native counterpart here, so the framework paints them itself.
            if ((s & 0x1F) == SS_BLACKFRAME || (s & 0x1F) == SS_ETCHEDFRAME || (s & 0x1F) == SS_BITMAP) return new SurfacePanel(parent, h, pos, size);
            return new wxStaticText(parent, id, NoAmp(AfxShownText(h)), pos, size, (s & SS_CENTER) ? wxALIGN_CENTER_HORIZONTAL : ((s & SS_RIGHT) ? wxALIGN_RIGHT : 0));
        case AfxCtl::Edit: {
            long style = 0;
            if (s & ES_MULTILINE) style |= wxTE_MULTILINE;
            if (s & ES_READONLY) style |= wxTE_READONLY;
            if (s & ES_PASSWORD) style |= wxTE_PASSWORD;
            auto* t = new wxTextCtrl(parent, id, W(st->text), pos, size, style);
            t->Bind(wxEVT_TEXT, [this, t, cw](wxCommandEvent&) {
                if (!syncing) AfxUserSetText(cw(), C(t->GetValue()));
            });
            return t;
        }
        case AfxCtl::Button: {
            auto* b = new wxButton(parent, id, NoAmp(AfxShownText(h)), pos, size);
            b->Bind(wxEVT_BUTTON, [cw](wxCommandEvent&) { AfxUserClick(cw()); });
            if ((s & BS_TYPEMASK) == BS_DEFPUSHBUTTON) b->SetDefault();
            return b;
        }
        case AfxCtl::CheckBox: {
            DWORD t = s & BS_TYPEMASK;
            if (s & BS_PUSHLIKE) {
                // A button that stays down while checked.
                auto* b = new wxToggleButton(parent, id, NoAmp(st->text), pos, size);
                b->Bind(wxEVT_TOGGLEBUTTON, [this, h, cw](wxCommandEvent&) {
                    AfxUserClick(cw());
                    // The native button has already changed its look, but the framework decides
                    // whether the check really changed. Sync puts its state back. State and native
                    // window are looked up again because the click may have closed the dialog, and
                    // Sync does nothing for a null window.
                    if (AFX_WNDSTATE* st2 = AfxGetWndState(h)) Sync(h, Native(h), st2, false);
                });
                return b;
            }
            auto* b = new wxCheckBox(parent, id, NoAmp(st->text), pos, size, (t == BS_3STATE || t == BS_AUTO3STATE) ? wxCHK_3STATE : 0);
            b->Bind(wxEVT_CHECKBOX, [this, h, cw](wxCommandEvent&) {
                AfxUserClick(cw());
                if (AFX_WNDSTATE* st2 = AfxGetWndState(h)) Sync(h, Native(h), st2, false);
            });
            return b;
        }
        case AfxCtl::RadioButton: {
            // WS_GROUP marks the first button of a group. The radio buttons made after it join the
            // same group until the next one that has the style.
            auto* b = new wxRadioButton(parent, id, NoAmp(st->text), pos, size, (s & WS_GROUP) ? wxRB_GROUP : 0);
            b->Bind(wxEVT_RADIOBUTTON, [cw](wxCommandEvent&) { AfxUserClick(cw()); });
            return b;
        }
        case AfxCtl::GroupBox: return new wxStaticBox(parent, id, NoAmp(st->text), pos, size);
        case AfxCtl::ComboBox: {
            // The low two bits hold the kind of combo box. The owner-drawn list is tested before
            // the plain one because both have the same kind.
            if ((s & 3) == CBS_DROPDOWNLIST && (s & CBS_OWNERDRAWFIXED)) {
                auto* c = new OwnerDrawnCombo(parent, id, h, pos, size.x);
                c->Bind(wxEVT_COMBOBOX, [this, cw](wxCommandEvent& e) {
                    if (!syncing) AfxUserSelect(cw(), e.GetSelection());
                });
                return c;
            }
            if ((s & 3) == CBS_DROPDOWNLIST) {
                // The height is left to the toolkit, and Sync keeps it so.
                auto* c = new wxChoice(parent, id, pos, wxSize(size.x, -1));
                c->Bind(wxEVT_CHOICE, [cw](wxCommandEvent& e) { AfxUserSelect(cw(), e.GetSelection()); });
                return c;
            }
            auto* c = new wxComboBox(parent, id, W(st->text), pos, wxSize(size.x, -1));
            c->Bind(wxEVT_COMBOBOX, [cw](wxCommandEvent& e) { AfxUserSelect(cw(), e.GetSelection()); });
            c->Bind(wxEVT_TEXT, [this, c, cw](wxCommandEvent&) {
                if (!syncing) AfxUserSetText(cw(), C(c->GetValue()));
            });
            return c;
        }
        case AfxCtl::ListBox: {
            // An owner-drawn list paints its rows itself and takes the mouse.
            if (s & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) return new SurfacePanel(parent, h, pos, size);
            if (s & LBS_USETABSTOPS) {
                auto* l = new TabbedListBox(parent, id, h, pos, size);
                l->Bind(wxEVT_LISTBOX, [this, cw](wxCommandEvent& e) {
                    if (!syncing) AfxUserSelect(cw(), e.GetSelection());
                });
                return l;
            }
            auto* l = new wxListBox(parent, id, pos, size);
            l->Bind(wxEVT_LISTBOX, [this, cw](wxCommandEvent& e) {
                if (!syncing) AfxUserSelect(cw(), e.GetSelection());
            });
            return l;
        }
        case AfxCtl::Slider: {
            // The toolkit needs a range of at least one step, so equal limits are widened: 5 to 5
            // becomes 5 to 6. Sync uses the same expression, so the two do not keep correcting
            // each other.
            auto* sl = new wxSlider(parent, id, st->ctl.pos, st->ctl.minPos, std::max(st->ctl.minPos + 1, st->ctl.maxPos), pos, size,
                                    (s & TBS_VERT) ? wxSL_VERTICAL : wxSL_HORIZONTAL);
            sl->Bind(wxEVT_SLIDER, [this, sl, cw](wxCommandEvent&) {
                if (!syncing) AfxUserScroll(cw(), sl->GetValue());
            });
            return sl;
        }
        // The 100 only fills the constructor's argument; Sync sets the real range as soon as the
        // control is made.
        case AfxCtl::Progress: return new wxGauge(parent, id, 100, pos, size);
        case AfxCtl::ScrollBar: {
            if (s & (SBS_SIZEBOX | SBS_SIZEGRIP)) return new SizeGrip(parent, pos, size);
            auto* sb = new wxScrollBar(parent, id, pos, size, (s & SBS_VERT) ? wxSB_VERTICAL : wxSB_HORIZONTAL);
            // The position is reported from the framework's minimum, while the native bar counts
            // from 0. The same is done while the thumb is dragged, so the program can follow the
            // movement.
            sb->Bind(wxEVT_SCROLL_CHANGED, [this, sb, h, cw](wxScrollEvent&) {
                AFX_WNDSTATE* st2 = AfxGetWndState(h);
                if (!syncing && st2) AfxUserScroll(cw(), sb->GetThumbPosition() + st2->ctl.minPos);
            });
            sb->Bind(wxEVT_SCROLL_THUMBTRACK, [this, sb, h, cw](wxScrollEvent&) {
                AFX_WNDSTATE* st2 = AfxGetWndState(h);
                if (!syncing && st2) AfxUserScroll(cw(), sb->GetThumbPosition() + st2->ctl.minPos);
            });
            return sb;
        }
        case AfxCtl::Spin: {
            auto* sp = new wxSpinButton(parent, id, pos, size, wxSP_VERTICAL);
            HideSpinEntry(sp);
            sp->Bind(wxEVT_SPIN, [this, sp, cw](wxSpinEvent&) {
                if (!syncing) AfxUserScroll(cw(), sp->GetValue());
            });
            return sp;
        }
        case AfxCtl::ListCtrl: return displaykit::CreateListHost(parent, h, pos, size);
        case AfxCtl::TreeCtrl: {
            // The native tree has a single root while the framework can have several top nodes. A
            // hidden root takes them all as its children.
            auto* t = new wxTreeCtrl(parent, id, pos, size, wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT);
            t->Bind(wxEVT_TREE_SEL_CHANGED, [this, t, cw](wxTreeEvent& e) {
                // Sync rebuilds the tree from nothing, and the selection events this causes must
                // not be taken for the user's choice.
                if (syncing) return;
                auto* d = dynamic_cast<TreeData*>(t->GetItemData(e.GetItem()));
                if (auto* tree = dynamic_cast<CTreeCtrl*>(cw()); tree && d) tree->SelectItem(d->node);
            });
            return t;
        }
        case AfxCtl::TabCtrl: return new TabPanel(parent, h, pos, size);
        default: break;
        }
        (void)me;
        if (st->className == "BCGPRibbonBar") return displaykit::CreateRibbonHost(parent, h, pos, size);
        if (st->className == "BCGPBackstageView") return displaykit::CreateBackstageHost(parent, h, pos, size);
        if (st->className == "BCGPDockingBar") return displaykit::CreateDockingPane(parent, h, pos, size);
        if (st->className == "BCGPTabWnd") return displaykit::CreateTabRow(parent, h, pos, size);
        if (st->className == "BCGPRibbonStatusBar") return displaykit::CreateStatusHost(parent, h, pos, size);
        // Decided once, when the window is made. A window that gets a scroll style later keeps the
        // plain panel, since nothing replaces its native window.
        if (AfxHasStandardBars(st) && (s & (WS_HSCROLL | WS_VSCROLL))) return new BarredSurface(parent, h, pos, size);
        return new SurfacePanel(parent, h, pos, size);
    }

    // Copies the framework's nodes depth first in the order of their handles. A handle with no
    // node is left out together with whatever lies under it.
    void AddTree(wxTreeCtrl* t, const AFX_CTLDATA& d, wxTreeItemId parent, const std::vector<HANDLE>& kids) {
        for (HANDLE k : kids) {
            auto it = d.nodes.find(k);
            if (it == d.nodes.end()) continue;
            wxTreeItemId id = t->AppendItem(parent, W(it->second.text), -1, -1, new TreeData(k));
            // The children come before the expansion, because an item that has none yet cannot be
            // opened.
            AddTree(t, d, id, it->second.children);
            if (it->second.state & TVIS_EXPANDED) t->Expand(id);
            if (d.selNode == k) t->SelectItem(id);
        }
    }

    // Brings one native window in line with the framework's state: place first, then enabling,
    // contents and at last visibility. Most values are compared before they are set, so that
    // calling it for every small change costs little and leaves the cursor and scroll position of
    // a control alone.
    void Sync(HWND h, wxWindow* w, AFX_WNDSTATE* st, bool created) {
        if (!w || !st) return;
        Guard g(syncing);
        bool top = !(st->style & WS_CHILD);
        if (top) {
            if (auto* tl = dynamic_cast<wxTopLevelWindow*>(w)) {
                if (tl->GetTitle() != W(st->text)) tl->SetTitle(W(st->text));
            }
            wxSize cs(std::max(1, st->rect.Width()), std::max(1, st->rect.Height()));
            if (w->GetClientSize() != cs) w->SetClientSize(cs);
            // A new top-level window is moved even if it claims to be in place already, because
            // until it is shown the toolkit may report a position the window manager has not
            // applied.
            if (created || w->GetPosition() != wxPoint(st->rect.left, st->rect.top)) w->Move(st->rect.left, st->rect.top);
            // A layered window's opacity, where the desktop composes windows.
            if (st->exStyle & WS_EX_LAYERED)
                if (auto* tl = dynamic_cast<wxTopLevelWindow*>(w); tl && tl->CanSetTransparent()) tl->SetTransparent(st->alpha);
        } else {
            // A child the framework moved to another parent (a toolbar docked
            // or floated) moves with its native window.
            if (wxWindow* parent = Native(st->parent); parent && w->GetParent() != parent && !created) w->Reparent(parent);
            wxRect want(st->rect.left, st->rect.top, std::max(1, st->rect.Width()), std::max(1, st->rect.Height()));
            // In a dialog template the height of a combo box includes its open list. The closed
            // box therefore keeps the height the toolkit gave it.
            if (dynamic_cast<wxChoice*>(w) || dynamic_cast<wxComboBox*>(w) || dynamic_cast<OwnerDrawnCombo*>(w)) want.height = w->GetSize().y;
            // The toolkit draws a check box or radio button no lower than its
            // indicator needs (a lower one draws clipped and warns); it keeps the
            // middle of the template's rectangle.
            if (dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w)) {
                // A rectangle at y 20 with height 10 and a need of 18 becomes y 16 with height 18,
                // so the text stays on the same line as its neighbours.
                int need = w->GetBestSize().y;
                if (want.height < need) {
                    want.y -= (need - want.height) / 2;
                    want.height = need;
                }
            }
            // The toolkit's spin is an entry with its arrows; given more room
            // than the arrows need it shows its number in that entry, beside
            // the buddy that shows it already. It takes the arrows' size, at
            // the side of its rectangle that faces its buddy (the left one
            // unless it stands at the buddy's left), keeping the middle.
            if (dynamic_cast<wxSpinButton*>(w)) {
                // With a rectangle from 100 that is 20 wide and arrows that need 14, the spin
                // stays at 100, or starts at 106 with UDS_ALIGNLEFT. A height of 20 against a need
                // of 30 moves it up by 5.
                const wxSize best = w->GetBestSize();
                if (want.width > best.x) {
                    if (st->style & UDS_ALIGNLEFT) want.x += want.width - best.x;
                    want.width = best.x;
                }
                want.y += (want.height - best.y) / 2;
                want.height = best.y;
            }
            if (displaykit::IsTabRow(w)) want = displaykit::TabRowPlace(w, want);
            if (displaykit::IsDockingPane(w)) displaykit::PlaceDockingPane(w, want);
            else if (w->GetRect() != want) w->SetSize(want);
        }
        // IsThisEnabled gives the control's own flag. IsEnabled would also count the parents, and
        // every control of a disabled dialog would then look wrong and be set again.
        bool enabled = !(st->style & WS_DISABLED);
        if (w->IsThisEnabled() != enabled) w->Enable(enabled);
        const AFX_CTLDATA& d = st->ctl;
        if (auto* t = dynamic_cast<wxTextCtrl*>(w)) {
            // ChangeValue sends no text event, unlike SetValue. The comparison also matters while
            // the user types: writing the same text again would move the insertion point.
            if (t->GetValue() != W(st->text)) t->ChangeValue(W(st->text));
        } else if (auto* b = dynamic_cast<wxCheckBox*>(w)) {
            if (b->GetLabel() != NoAmp(st->text)) b->SetLabel(NoAmp(st->text));
            b->Set3StateValue(d.check == 2 ? wxCHK_UNDETERMINED : d.check ? wxCHK_CHECKED : wxCHK_UNCHECKED);
        } else if (auto* tb = dynamic_cast<wxToggleButton*>(w)) {
            if (tb->GetLabel() != NoAmp(st->text)) tb->SetLabel(NoAmp(st->text));
            if (tb->GetValue() != (d.check != 0)) tb->SetValue(d.check != 0);
        } else if (auto* rb = dynamic_cast<wxRadioButton*>(w)) {
            if (rb->GetLabel() != NoAmp(st->text)) rb->SetLabel(NoAmp(st->text));
            // Only setting is done here. The toolkit clears the other buttons of the group when
            // one is set.
            if (d.check && !rb->GetValue()) rb->SetValue(true);
        } else if (auto* oc = dynamic_cast<OwnerDrawnCombo*>(w)) {
            wxArrayString items;
            for (auto& it : d.items) items.Add(W(it.text));
            // Replacing the rows drops the selection, so the selection is compared only
            // afterwards.
            if (oc->GetStrings() != items) oc->Set(items);
            if (oc->GetSelection() != d.curSel) oc->SetSelection(d.curSel);
            oc->Refresh();   // the owner's drawing may have changed with its data
        } else if (auto* cb = dynamic_cast<wxComboBox*>(w)) {
            // Asked before the choice: some toolkit ports make a combo box a kind of choice.
            wxArrayString items;
            for (auto& it : d.items) items.Add(W(it.text));
            if (cb->GetStrings() != items) cb->Set(items);
            // Done after the rows, because replacing them can change the text in the entry.
            if (cb->GetValue() != W(st->text)) cb->ChangeValue(W(st->text));
        } else if (auto* c = dynamic_cast<wxChoice*>(w)) {
            wxArrayString items;
            for (auto& it : d.items) items.Add(W(it.text));
            if (c->GetStrings() != items) c->Set(items);
            if (c->GetSelection() != d.curSel) c->SetSelection(d.curSel);
        } else if (auto* tl = dynamic_cast<TabbedListBox*>(w)) {
            tl->SetItemCount(d.items.size());
            // A selection of -1 leaves the native one as it is; only a real row is passed on.
            if (d.curSel >= 0 && tl->GetSelection() != d.curSel) tl->SetSelection(d.curSel);
            tl->Refresh();
        } else if (auto* l = dynamic_cast<wxListBox*>(w)) {
            wxArrayString items;
            for (auto& it : d.items) items.Add(W(it.text));
            if (l->GetStrings() != items) l->Set(items);
            if (d.curSel >= 0 && l->GetSelection() != d.curSel) l->SetSelection(d.curSel);
        } else if (auto* sl = dynamic_cast<wxSlider*>(w)) {
            if (sl->GetMin() != d.minPos || sl->GetMax() != std::max(d.minPos + 1, d.maxPos)) sl->SetRange(d.minPos, std::max(d.minPos + 1, d.maxPos));
            if (sl->GetValue() != d.pos) sl->SetValue(d.pos);
        } else if (auto* ga = dynamic_cast<wxGauge*>(w)) {
            // The gauge counts from 0, so both the range and the position are taken relative to
            // the minimum. The clamp keeps a position outside the limits from reaching the
            // toolkit.
            int range = std::max(1, d.maxPos - d.minPos);
            if (ga->GetRange() != range) ga->SetRange(range);
            ga->SetValue(std::clamp(d.pos - d.minPos, 0, range));
        } else if (auto* sb = dynamic_cast<wxScrollBar*>(w)) {
            // Both limits count as positions, so 0 to 100 gives a range of 101.
            int range = std::max(1, d.maxPos - d.minPos + 1);
            int page = std::max(1, d.pageSize);
            sb->SetScrollbar(d.pos - d.minPos, page, range, page);
        } else if (auto* sp = dynamic_cast<wxSpinButton*>(w)) {
            // An up-down control may have its limits reversed, so that its up arrow lowers the
            // number. The toolkit needs them in order.
            sp->SetRange(std::min(d.minPos, d.maxPos), std::max(d.minPos, d.maxPos));
            sp->SetValue(d.pos);
        } else if (displaykit::SyncListHost(w)) {
        } else if (auto* tr = dynamic_cast<wxTreeCtrl*>(w)) {
            // The tree is built anew each time. Which items are open afterwards comes from the
            // nodes' TVIS_EXPANDED state alone.
            tr->DeleteAllItems();
            wxTreeItemId root = tr->AddRoot("");
            AddTree(tr, d, root, d.roots);
        } else if (displaykit::SyncRibbonHost(w)) {
        } else if (displaykit::SyncStatusHost(w)) {
        } else if (dynamic_cast<wxButton*>(w) || dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxStaticBox*>(w)) {
            const wxString label = NoAmp(dynamic_cast<wxStaticBox*>(w) ? st->text : AfxShownText(h));
            if (w->GetLabel() != label) w->SetLabel(label);
            // A button's bitmap (BM_SETIMAGE) shows above its text.
            if (auto* b = dynamic_cast<wxButton*>(w)) {
                auto shown = buttonBitmaps.find(h);
                // The handle last given to the button is compared with the wanted one, so the
                // conversion, which can go pixel by pixel, runs only when the handle changes.
                const HBITMAP had = shown == buttonBitmaps.end() ? nullptr : shown->second;
                if (had != d.bitmap) {
                    buttonBitmaps[h] = d.bitmap;
                    const wxBitmap bmp = ToolkitBitmap(d.bitmap);
                    // A bitmap that is null or cannot be read turns into an empty one, which takes
                    // the old picture off the button.
                    b->SetBitmap(bmp.IsOk() ? bmp : wxBitmap(), wxTOP);
                }
            }
        } else if (dynamic_cast<TabPanel*>(w)) {
            w->Refresh();
        } else if (displaykit::SyncTabRow(w)) {
        } else if (auto* barred = dynamic_cast<BarredSurface*>(w)) {
            barred->Sync();
        }
        bool visible = (st->style & WS_VISIBLE) != 0;
        // A dialog's colours are asked for each time it is about to appear, when its controls
        // exist and can be asked for theirs.
        if (visible && !w->IsShown() && dynamic_cast<wxDialog*>(w)) ApplyColours(h, w);
        // Visibility comes last, so that the window appears with its contents in place. A docking
        // pane that decides this for itself answers true here and is left alone.
        if (displaykit::DockingPaneHolds(w, visible)) {
        } else if (w->IsShown() != visible) {
            // A caption-less pop-up leaves the focus where it is.
            auto* tl = dynamic_cast<wxTopLevelWindow*>(w);
            if (visible && tl && popupPanels.count(h) && !dynamic_cast<wxDialog*>(w)) tl->ShowWithoutActivating();
            else w->Show(visible);
        }
    }

    // The background a dialog paints (WM_ERASEBKGND) and the colours its
    // static-like controls are given (WM_CTLCOLOR*): a transparent static
    // shows the dialog's background through, an opaque one its brush; edits,
    // lists and push buttons keep the toolkit's look.
    void ApplyColours(HWND h, wxWindow* w) {
        const wxColour back = Colour(AfxQueryBackgroundColor(h));
        w->SetBackgroundColour(back);
        AFX_WNDSTATE* st = AfxGetWndState(h);
        if (!st) return;
        for (HWND child : st->children) {
            wxWindow* n = Native(child);
            AFX_WNDSTATE* cs = AfxGetWndState(child);
            if (!n || !cs) continue;
            const bool staticLike = dynamic_cast<wxStaticText*>(n) || dynamic_cast<wxCheckBox*>(n) ||
                                    dynamic_cast<wxRadioButton*>(n) || dynamic_cast<wxStaticBox*>(n);
            if (!staticLike) continue;
            const AFX_CTLCOLOR c = AfxQueryCtlColor(child);
            LOGBRUSH lb{};
            // Without a brush, or with one that cannot be read, there is no colour to take over
            // and the control keeps the toolkit's.
            if (!c.brush || !GetObject(c.brush, sizeof lb, &lb)) continue;
            const wxColour colour = c.transparent ? back : Colour(lb.lbColor);
            // A check box or radio button coloured as its dialog keeps the
            // toolkit's own colours: a background given to it would fill its
            // indicator too and hide the check.
            const bool indicator = dynamic_cast<wxCheckBox*>(n) || dynamic_cast<wxRadioButton*>(n);
            if (indicator && colour == back) continue;
            n->SetBackgroundColour(colour);
        }
        w->Refresh();
    }

    void Bell() override { wxBell(); }
    int ScrollBarSize() override {
        if (barSize == 0) barSize = std::max(1, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X));
        return barSize;
    }
    int barSize = 0;

    std::vector<AFX_MONITOR> Monitors() override {
        std::vector<AFX_MONITOR> out;
        // The right and bottom edges are the first pixels outside: a second monitor of 1920 at x
        // 1920 runs from 1920 to 3840. The second rectangle leaves out panels and docks.
        for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
            wxDisplay d(i);
            const wxRect g = d.GetGeometry(), a = d.GetClientArea();
            out.push_back({CRect(g.x, g.y, g.x + g.width, g.y + g.height), CRect(a.x, a.y, a.x + a.width, a.y + a.height),
                           d.IsPrimary()});
        }
        return out;
    }

    void OnDestroy(HWND h) override {
        wxWindow* w = Native(h);
        // The entries go before the native window does. Destroying it can raise events, and their
        // handlers then find no window for the handle and stop.
        natives.erase(h);
        popupPanels.erase(h);
        buttonBitmaps.erase(h);
        if (!w) return;
        // Native children of this window went with the framework's children already.
        if (w->IsTopLevel()) {
            // The toolkit deletes a top-level window only at a later idle moment, so it is hidden
            // first to vanish at once.
            w->Hide();
            w->Destroy();
        } else {
            w->Destroy();
        }
    }
    void OnChanged(HWND h) override {
        wxWindow* w = Native(h);
        if (!w) return;
        AFX_WNDSTATE* st = AfxGetWndState(h);
        Sync(h, w, st, false);
        if (st && (st->exStyle & WS_EX_ACCEPTFILES) && !(st->style & WS_CHILD)) displaykit::AcceptDroppedFiles(w, h);
    }
    void OnFocus(HWND h) override {
        wxWindow* w = Native(h);
        // A window with its own bars takes the keys in the panel of its client area.
        if (auto* b = dynamic_cast<BarredSurface*>(w)) w = b->panel;
        // Nothing to do when the focus is there already. Otherwise the flag set below keeps the
        // focus handler from reporting the change back to the framework that asked for it.
        if (!w || wxWindow::FindFocus() == w) return;
        Guard g(syncing);
        w->SetFocus();
        // A selection the framework made (a failed validation selects the text) shows.
        AFX_WNDSTATE* st = AfxGetWndState(h);
        if (auto* t = dynamic_cast<wxTextCtrl*>(w); t && st && st->ctl.selStart != st->ctl.selEnd)
            t->SetSelection(st->ctl.selStart, st->ctl.selEnd);
    }
    void OnInvalidate(HWND h) override {
        if (displaykit::SyncTabRow(Native(h))) return;
        // The paint asked for covers the window's invalid area, which holds
        // every rectangle invalidated since its last paint.
        auto* p = PaintedPanel(h);
        AFX_WNDSTATE* st = AfxGetWndState(h);
        // OnPaint itself makes the window invalid when the surface has the wrong size. Asking for
        // another paint at that moment would start the next one as soon as this ends, again and
        // again.
        if (!p || p->painting_ || !st) return;
        const CRect& r = st->invalid;
        // With no invalid area recorded the whole panel is repainted, which shows too much rather
        // than too little.
        if (r.IsRectEmpty()) p->Refresh(false);
        else p->RefreshRect(wxRect(r.left, r.top, r.Width(), r.Height()), false);
    }
    void OnSurfaceChanged(HWND h, const std::vector<RECT>* changed) override {
        if (auto* p = PaintedPanel(h)) p->ShowChanged(changed);
    }
    // Ends a wait in WaitEvents early, so that work the framework has just queued does not have to
    // wait for the time-out.
    void Wake() override { wxWakeUpIdle(); }
    void OnModalStart(HWND h) override {
        if (wxWindow* w = Native(h)) w->Raise();
    }
    // One step of the native side for the framework's pump. What is waiting is dispatched at once,
    // otherwise the call sleeps until an event comes or the time runs out.
    bool WaitEvents(DWORD ms) override {
        if (!g_loop) return false;
        if (g_loop->Pending()) {
            while (g_loop->Pending()) g_loop->Dispatch();
        } else {
            // No wait lasts longer than 100 ms, even for INFINITE, so the pump comes round
            // regularly to look at its own messages.
            g_loop->DispatchTimeout(ms == INFINITE ? 100 : std::min<DWORD>(ms, 100));
        }
        // A running event loop would do these two steps itself. As this one is never run, calls
        // put off with CallAfter and idle work such as late window deletion depend on them.
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        return alive;
    }
    // The toolkit knows only OK, Cancel, Yes and No. Boxes with other buttons borrow these under
    // new labels, and the answer is translated back: in an abort, retry, ignore box Retry is the
    // No button and returns IDRETRY.
    int MessageBox(CWnd* owner, const CString& text, const CString& caption, UINT type) override {
        long style = 0;
        UINT t = type & MB_TYPEMASK;
        switch (t) {
        case MB_OKCANCEL:
        case MB_RETRYCANCEL: style = wxOK | wxCANCEL; break;
        case MB_YESNO: style = wxYES_NO; break;
        case MB_YESNOCANCEL:
        case MB_ABORTRETRYIGNORE: style = wxYES_NO | wxCANCEL; break;
        default: style = wxOK; break;
        }
        switch (type & MB_ICONMASK) {
        case MB_ICONHAND: style |= wxICON_ERROR; break;
        case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
        case MB_ICONEXCLAMATION: style |= wxICON_WARNING; break;
        case MB_ICONASTERISK: style |= wxICON_INFORMATION; break;
        default: break;
        }
        // The box belongs to the top-level window of its owner, since that is the window the
        // toolkit has to block.
        wxWindow* parent = owner ? Native(owner->GetTopLevelParent() ? owner->GetTopLevelParent()->m_hWnd : owner->m_hWnd) : nullptr;
        wxMessageDialog dlg(parent, W(text), W(caption), style);
        if (t == MB_ABORTRETRYIGNORE) dlg.SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore");
        if (t == MB_RETRYCANCEL) dlg.SetOKCancelLabels("&Retry", "Cancel");
        int r = dlg.ShowModal();
        switch (r) {
        case wxID_OK: return t == MB_RETRYCANCEL ? IDRETRY : IDOK;
        case wxID_YES: return t == MB_ABORTRETRYIGNORE ? IDABORT : IDYES;
        case wxID_NO: return t == MB_ABORTRETRYIGNORE ? IDRETRY : IDNO;
        default: return t == MB_ABORTRETRYIGNORE ? IDIGNORE : IDCANCEL;
        }
    }
    // Dialog templates are laid out in units of the dialog font; the display
    // draws their controls in the toolkit's default font, so the units follow
    // that font: the average width of the 52 letters and the line height.
    CSize DialogBaseUnits() override {
        if (baseUnits.cx == 0) {
            wxScreenDC dc;
            dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
            wxSize ext = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
            // Adding 26, half of 52, rounds to the nearest pixel: a width of 390 is 7.5 for each
            // letter and gives 8. Neither unit may be 0, because 0 stands for not measured.
            baseUnits = CSize(std::max(1, (ext.x + 26) / 52), std::max(1, ext.y));
        }
        return baseUnits;
    }
    // The same font as a pango description, for measuring texts.
    CString DialogFont() override {
        if (dialogFont.IsEmpty()) dialogFont = C(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetNativeFontInfoDesc());
        return dialogFont;
    }
    CString dialogFont;
    void SetCursor(HCURSOR h) override {
        if (DisplayShowMadeCursor(h)) return;
        // The cases below are the Win32 numbers of the system cursors, from IDC_ARROW (32512) to
        // IDC_HAND (32649).
        UINT id = AfxCursorId(h);
        wxStockCursor c = wxCURSOR_ARROW;
        switch (id) {
        case 32512: c = wxCURSOR_ARROW; break;
        case 32513: c = wxCURSOR_IBEAM; break;
        case 32514: c = wxCURSOR_WAIT; break;
        case 32515: c = wxCURSOR_CROSS; break;
        case 32642: c = wxCURSOR_SIZENWSE; break;
        case 32643: c = wxCURSOR_SIZENESW; break;
        case 32644: c = wxCURSOR_SIZEWE; break;
        case 32645: c = wxCURSOR_SIZENS; break;
        case 32646: c = wxCURSOR_SIZING; break;
        case 32648: c = wxCURSOR_NO_ENTRY; break;
        case 32649: c = wxCURSOR_HAND; break;
        default: c = (reinterpret_cast<uintptr_t>(h) & 0x20000) ? wxCURSOR_ARROW : wxCURSOR_CROSS; break;
        }
        wxSetCursor(wxCursor(c));
    }
    bool ClipboardSetText(const CString& text) override {
        if (!wxTheClipboard->Open()) return false;
        // The clipboard takes ownership of the data object, so it is not deleted here. Every
        // successful Open needs its Close, whatever SetData answers.
        bool ok = wxTheClipboard->SetData(new wxTextDataObject(W(text)));
        wxTheClipboard->Close();
        return ok;
    }
    bool ClipboardGetText(CString* out) override {
        if (!wxTheClipboard->Open()) return false;
        wxTextDataObject data;
        bool ok = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data);
        wxTheClipboard->Close();
        // The text is handed out only when it was really read; otherwise the caller's string stays
        // as it was.
        if (ok) *out = C(data.GetText());
        return ok;
    }
};

// The extra check boxes of a file dialog, and the file under the cursor for its preview.
class FileDialogHook : public wxFileDialogCustomizeHook {
public:
    FileDialogHook(CFileDialog* f, wxFileDialog* dlg) : f_(f), dlg_(dlg) {}
    void AddCustomControls(wxFileDialogCustomize& c) override {
        for (auto& ch : f_->m_checks) {
            wxFileDialogCheckBox* b = c.AddCheckBox(NoAmp(ch.label));
            b->SetValue(ch.checked != 0);
            // The boxes are kept in the order of m_checks, because TransferDataFromCustomControls
            // pairs the two lists by index. The toolkit owns the controls.
            boxes_.push_back(b);
        }
        // The preview pane's check box reports each click at once.
        if (f_->m_sizePane.cx > 0 && f_->m_sizePane.cy > 0 && !f_->m_strPaneCheck.IsEmpty()) {
            // This box is not added to boxes_: its state is written at every click, and an extra
            // entry would have no partner in m_checks.
            wxFileDialogCheckBox* b = c.AddCheckBox(NoAmp(f_->m_strPaneCheck));
            b->SetValue(f_->m_bPaneChecked != 0);
            CFileDialog* f = f_;
            b->Bind(wxEVT_CHECKBOX, [f](wxCommandEvent& e) {
                // The flag is stored before the message goes out, so the dialog's handler finds
                // the new state.
                f->m_bPaneChecked = e.IsChecked() ? TRUE : FALSE;
                f->OnPaneMessage(WM_COMMAND, MAKEWPARAM(f->m_nPaneCheckId, BN_CLICKED), 0);
            });
        }
    }
    void UpdateCustomControls() override { f_->SetCurrentFile(C(dlg_->GetCurrentlySelectedFilename())); }
    void TransferDataFromCustomControls() override {
        for (size_t i = 0; i < boxes_.size() && i < f_->m_checks.size(); ++i) f_->m_checks[i].checked = boxes_[i]->GetValue();
    }

private:
    CFileDialog* f_;
    wxFileDialog* dlg_;
    std::vector<wxFileDialogCheckBox*> boxes_;
};

// A save dialog's name field follows the chosen file type: on the chooser's
// filter change the dialog gets the type and the name (OnTypeChange) and the
// name it leaves goes back into the field.
struct FilterFollow {
    CFileDialog* f;
    GtkFileChooser* chooser;
    // Set while the name is written back, so that a notification caused by the writing does not
    // call OnTypeChange again.
    bool busy = false;
};
void OnChooserFilter(GObject*, GParamSpec*, gpointer data) {
    auto* ff = static_cast<FilterFollow*>(data);
    if (ff->busy) return;
    GSList* filters = gtk_file_chooser_list_filters(ff->chooser);
    // The place in the chooser's list, counted from 0, or -1 when no filter is set. The framework
    // counts from 1, so the first type becomes 1.
    const int index = g_slist_index(filters, gtk_file_chooser_get_filter(ff->chooser));
    // Only the list is freed. The filters in it still belong to the chooser.
    g_slist_free(filters);
    if (index < 0) return;
    ff->f->m_ofn.nFilterIndex = static_cast<DWORD>(index + 1);
    gchar* name = gtk_file_chooser_get_current_name(ff->chooser);
    ff->f->m_strNameField = name ? name : "";
    g_free(name);
    const CString before = ff->f->m_strNameField;
    ff->f->OnTypeChange();
    // If the dialog kept the name, the field is not touched, and the user's selection in it stays.
    if (ff->f->m_strNameField == before) return;
    ff->busy = true;
    gtk_file_chooser_set_current_name(ff->chooser, ff->f->m_strNameField.GetString());
    ff->busy = false;
}

// File patterns match names whatever their case, as the framework's filters
// mean them ("*.QZJ" shows "plan.qzj"); the native chooser matches exactly,
// so every letter becomes a bracket of its two cases. (Only for opening: a
// save dialog takes the extension it appends from the pattern.)
CString CaseFreePatterns(const CString& patterns) {
    CString out;
    for (int i = 0; i < patterns.GetLength(); ++i) {
        // The character functions are defined only for unsigned values, so a byte above 0x7F must
        // not reach them as a negative number.
        const unsigned char c = static_cast<unsigned char>(patterns[i]);
        if (std::isalpha(c)) {
            out += '[';
            // "*.QZJ" becomes "*.[qQ][zZ][jJ]", while the star, the dot, digits and separators
            // pass unchanged.
            out += static_cast<char>(std::tolower(c));
            out += static_cast<char>(std::toupper(c));
            out += ']';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Shows the native dialog for the framework's one and copies the answer back. The framework object
// is changed only after an OK, apart from what the hooks report while the dialog is open.
INT_PTR NativeCommonDialog(CCommonDialog* d) {
    wxWindow* parent = nullptr;
    if (CWnd* m = AfxGetMainWnd()) parent = MorvalenDisplayWindow(m->m_hWnd);
    if (auto* f = dynamic_cast<CFileDialog*>(d)) {
        // A folder picker is a file dialog too, so it has to be told apart inside this branch
        // before any file filters are built.
        if (dynamic_cast<CFolderPickerDialog*>(d)) {
            wxDirDialog dd(parent, "Select folder", W(f->m_strFileName));
            if (dd.ShowModal() != wxID_OK) return IDCANCEL;
            f->m_selected = {C(dd.GetPath())};
            return IDOK;
        }
        wxString wild;
        for (auto& flt : f->m_filters) {
            if (!wild.empty()) wild += "|";
            // The toolkit wants names and patterns in turn, split by bars, as in
            // "Plans|*.[qQ][zZ][jJ]|All|*".
            wild += W(flt.name) + "|" + W(f->m_bOpenFileDialog ? CaseFreePatterns(flt.patterns) : flt.patterns);
        }
        long style = f->m_bOpenFileDialog ? wxFD_OPEN : wxFD_SAVE;
        if (f->m_bOpenFileDialog && (f->m_ofn.Flags & OFN_FILEMUSTEXIST)) style |= wxFD_FILE_MUST_EXIST;
        if (!f->m_bOpenFileDialog && (f->m_ofn.Flags & OFN_OVERWRITEPROMPT)) style |= wxFD_OVERWRITE_PROMPT;
        if (f->m_ofn.Flags & OFN_ALLOWMULTISELECT) style |= wxFD_MULTIPLE;
        CString name = f->m_strFileName;
        // Without a slash this is -1: the initial folder is used, and Mid(0) takes the whole name.
        // "/tmp/plan.qzj" splits into "/tmp" and "plan.qzj".
        int slash = name.ReverseFind('/');
        wxFileDialog fd(parent, f->m_ofn.strTitle.IsEmpty() ? wxString(f->m_bOpenFileDialog ? "Open" : "Save As") : W(f->m_ofn.strTitle),
                        slash >= 0 ? W(name.Left(slash)) : W(f->m_ofn.strInitialDir), W(name.Mid(slash + 1)),
                        wild.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wild, style);
        // The framework counts filters from 1 and uses 0 for none chosen, while the toolkit counts
        // from 0. The way back, after the dialog, adds the 1 again.
        if (f->m_ofn.nFilterIndex > 0) fd.SetFilterIndex(static_cast<int>(f->m_ofn.nFilterIndex) - 1);
        // The toolkit keeps only a pointer to the hook, so it has to live until ShowModal has
        // returned. The same holds for follow, whose address is the signal's data.
        FileDialogHook hook(f, &fd);
        fd.SetCustomizeHook(hook);
        FilterFollow follow{f, GTK_FILE_CHOOSER(fd.GetHandle())};
        CFilePreviewPane pane(f, follow.chooser);
        gulong followId = 0;
        if (!f->m_bOpenFileDialog && follow.chooser)
            followId = g_signal_connect(follow.chooser, "notify::filter", G_CALLBACK(OnChooserFilter), &follow);
        const int answer = fd.ShowModal();
        // Disconnected while the chooser still exists and before follow leaves the scope, so no
        // late notification can reach it.
        if (followId) g_signal_handler_disconnect(follow.chooser, followId);
        if (answer != wxID_OK) return IDCANCEL;
        wxArrayString paths;
        if (style & wxFD_MULTIPLE) fd.GetPaths(paths);
        else paths.Add(fd.GetPath());
        f->m_selected.clear();
        for (auto& p : paths) f->m_selected.push_back(C(p));
        f->m_ofn.nFilterIndex = static_cast<DWORD>(fd.GetFilterIndex() + 1);
        return f->m_selected.empty() ? IDCANCEL : IDOK;
    }
    if (auto* font = dynamic_cast<CFontDialog*>(d)) return NativeFontDialog(font, parent);
    if (auto* c = dynamic_cast<CColorDialog*>(d)) {
        wxColourData data;
        data.SetChooseFull((c->m_cc.Flags & CC_FULLOPEN) != 0);
        COLORREF v = c->GetColor();
        data.SetColour(wxColour(GetRValue(v), GetGValue(v), GetBValue(v)));
        wxColourDialog cd(parent, &data);
        if (cd.ShowModal() != wxID_OK) return IDCANCEL;
        wxColour r = cd.GetColourData().GetColour();
        c->SetCurrentColor(RGB(r.Red(), r.Green(), r.Blue()));
        return IDOK;
    }
    // A kind of dialog not handled above counts as cancelled, so its caller changes nothing.
    return IDCANCEL;
}

// Pointer input the toolkit holds while the loop does not run (a render's
// abort poll): the message's kind, no window, nothing taken out.
bool NativeInputPeek(UINT first, UINT last, MSG* msg) {
    unsigned m = 0;
    if (!DisplayInputWaiting(first, last, &m)) return false;
    // The message names its kind only: window, parameters and position are zero, and the input
    // itself stays in the toolkit's queue.
    if (msg) *msg = MSG{nullptr, m, 0, 0, 0, {}};
    return true;
}

// The icon theme's icon of a file's type: the MIME type from the desktop's
// shared MIME database (by the name and the first bytes), its icon at the size
// asked.
HICON NativeFileIcon(const CString& path, int size) {
    char head[4096];
    gsize got = 0;
    // A file that cannot be opened is not an error. With no bytes read, the type is guessed from
    // the name alone.
    if (FILE* f = std::fopen(path.GetString(), "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    }
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(path.GetString(), got ? reinterpret_cast<const guchar*>(head) : nullptr, got, &uncertain);
    // Each step from here on can give null, and each return comes after the objects held so far
    // have been released.
    if (!type) return nullptr;
    GIcon* gicon = g_content_type_get_icon(type);
    g_free(type);
    if (!gicon) return nullptr;
    GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_default(), gicon, size, GTK_ICON_LOOKUP_FORCE_SIZE);
    g_object_unref(gicon);
    if (!info) return nullptr;
    GdkPixbuf* pb = gtk_icon_info_load_icon(info, nullptr);
    g_object_unref(info);
    if (!pb) return nullptr;
    const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb), n = gdk_pixbuf_get_n_channels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    const bool alpha = gdk_pixbuf_get_has_alpha(pb);
    std::vector<DWORD> bgra(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are found by the stride because they can end in padding, and pixels by the
            // channel count, which is 3 without alpha and 4 with it.
            const guchar* p = px + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * n;
            const DWORD a = alpha ? p[3] : 255;
            // The bytes are red, green, blue and alpha in memory: 11, 22, 33, FF in hex become
            // 0xFF112233. Without an alpha channel the pixel is opaque.
            bgra[static_cast<size_t>(y) * w + x] = (a << 24) | (DWORD(p[0]) << 16) | (DWORD(p[1]) << 8) | p[2];
        }
    // Released only after the loop, because px points into the picture's own memory.
    g_object_unref(pb);
    return AfxCreateIconFromPixels(w, h, bgra);
}

// Answers in the form of GetKeyState: the high bit is set while the key is down, which makes the
// result negative. The low toggle bit is never set, and keys without a translation count as up.
SHORT NativeKeyState(int vk) {
    wxKeyCode code = WXK_NONE;
    switch (vk) {
    case VK_ESCAPE: code = WXK_ESCAPE; break;
    case VK_CONTROL: code = WXK_CONTROL; break;
    case VK_SHIFT: code = WXK_SHIFT; break;
    case VK_MENU: code = WXK_ALT; break;
    case VK_LBUTTON: return wxGetMouseState().LeftIsDown() ? static_cast<SHORT>(0x8000) : 0;
    case VK_RBUTTON: return wxGetMouseState().RightIsDown() ? static_cast<SHORT>(0x8000) : 0;
    case VK_MBUTTON: return wxGetMouseState().MiddleIsDown() ? static_cast<SHORT>(0x8000) : 0;
    default:
        if (vk >= 'A' && vk <= 'Z') code = static_cast<wxKeyCode>(vk);
        else if (vk >= '0' && vk <= '9') code = static_cast<wxKeyCode>(vk);
        break;
    }
    if (code == WXK_NONE) return 0;
    return wxGetKeyState(code) ? static_cast<SHORT>(0x8000) : 0;
}

}  // namespace

wxImage displaykit::PixelImage(const DWORD* px, int w, int h) {
    // The image starts without cleared memory, which is fine because the loop writes every pixel.
    // InitAlpha has to come first, since SetAlpha needs the alpha plane.
    wxImage img(w, h, false);
    img.InitAlpha();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 0x80FF0000 comes out as red 255, green 0, blue 0 with an alpha of 128.
            const DWORD p = px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            img.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            img.SetAlpha(x, y, (p >> 24) & 0xFF);
        }
    return img;
}

// Starts the toolkit first, then the loop, the backend and the hooks, and last the clipboard
// bridge and drag overlay, which need a running toolkit. It returns false when the display cannot
// be opened.
bool MorvalenDisplayStart(int argc, char** argv) {
    if (g_started) return true;
    // Static, so that the substitute arguments remain valid after this function has returned.
    static char name[] = "morvalen";
    static char* defaultArgv[] = {name, nullptr};
    if (argc <= 0 || !argv) {
        argc = 1;
        argv = defaultArgv;
    }
    // Set before the toolkit starts, so that it uses this object and does not make one of its own.
    wxApp::SetInstance(new SampleApp);
    if (!wxEntryStart(argc, argv)) return false;
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        // The start has succeeded by now, so it has to be paired with its clean-up before giving
        // up.
        wxEntryCleanup();
        return false;
    }
    g_loop = new wxGUIEventLoop;
    wxEventLoopBase::SetActive(g_loop);
    g_be = new Backend;
    AfxSetBackend(g_be);
    AfxSetCommonDialogHook(&NativeCommonDialog);
    AfxSetKeyStateHook(&NativeKeyState);
    AfxSetInputPeekHook(&NativeInputPeek);
    AfxSetPopupMenuHook(&displaykit::NativePopupMenu);
    AfxSetFileIconHook(&NativeFileIcon);
    displaykit::StartClipboardBridge();
    displaykit::StartDragOverlay();
    g_started = true;
    return true;
}

void MorvalenDisplayStop() {
    if (!g_started) return;
    // The bridge and the overlay use the toolkit, so they end while it still runs.
    displaykit::StopClipboardBridge();
    displaykit::StopDragOverlay();
    // The framework lets go of the backend and the hooks before the backend is deleted, so that no
    // later change of a window calls into it.
    AfxSetBackend(nullptr);
    AfxSetCommonDialogHook(nullptr);
    AfxSetKeyStateHook(nullptr);
    AfxSetInputPeekHook(nullptr);
    AfxSetPopupMenuHook(nullptr);
    AfxSetFileIconHook(nullptr);
    delete g_be;
    g_be = nullptr;
    // A last idle round while the loop is still active lets windows waiting for deletion go before
    // the toolkit is shut down.
    wxTheApp->ProcessIdle();
    wxEventLoopBase::SetActive(nullptr);
    delete g_loop;
    g_loop = nullptr;
    wxEntryCleanup();
    g_started = false;
}

// Null both when no display runs and when the window has no native counterpart.
wxWindow* MorvalenDisplayWindow(HWND h) { return g_be ? g_be->Native(h) : nullptr; }

std::map<int, std::string> MorvalenDisplayRibbonLabels(HWND ribbon) {
    return displaykit::RibbonHostLabels(MorvalenDisplayWindow(ribbon));
}

wxWindow* MorvalenDisplayFloatingWindow(HWND bar) { return displaykit::DockingPaneFloatingWindow(MorvalenDisplayWindow(bar)); }

MorvalenRibbonParts MorvalenDisplayRibbonParts(HWND ribbon) {
    MorvalenRibbonParts out;
    displaykit::RibbonHostParts(MorvalenDisplayWindow(ribbon), &out);
    return out;
}

// Runs the program for about the given time. The test stands at the end, so even 0 ms gives one
// full round: framework messages, then native events, then the application's idle work.
void MorvalenDisplayPump(DWORD ms) {
    if (!g_be) return;
    wxLongLong end = wxGetLocalTimeMillis() + ms;
    do {
        while (AfxPumpMessage()) {
        }
        // Waits of at most 20 ms keep the overrun past the end small. With 50 ms and no input that
        // makes about three rounds.
        g_be->WaitEvents(20);
        if (CWinApp* app = AfxGetApp()) app->OnIdle(0);
    } while (wxGetLocalTimeMillis() < end);
}
