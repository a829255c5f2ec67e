// The ribbon model shown as a wxRibbonBar: its categories as pages, panels
// holding button bars, galleries and native controls (edits, combo boxes,
// sliders, check boxes), colour buttons with their palette pop-up, the
// application button and the quick access toolbar at the left of the tab row,
// the tab-row elements (the Help button) at its right, key tips, the backstage
// view over the frame's client area and the kit's tooltips on hover.
// Controls keep their values in the model; the native widgets mirror them.
#include <wx/wx.h>
#include <wx/popupwin.h>
#include <wx/weakref.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/gallery.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/scrolwin.h>
#include <wx/statbmp.h>
#include <wx/statline.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

#undef _T
#include "platform/display/display.h"
#include "platform/display/display_impl.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/uikit/uikit.h"

namespace displaykit {
namespace {

using Kind = CBCGPBaseRibbonElement::Kind;

wxColour Colour(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A picture the framework paints through the gdi layer: a white 32-bit
// bitmap selected into a memory context, handed to paint, then read back.
wxBitmap Painted(CSize size, const std::function<void(CDC*, CRect)>& paint) {
    const int w = std::max(1, static_cast<int>(size.cx)), h = std::max(1, static_cast<int>(size.cy));
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateBitmap(w, h, 1, 32, px.data());
    CBitmap* old = dc.SelectObject(&bmp);
    paint(&dc, CRect(0, 0, w, h));
    dc.SelectObject(old);
    bmp.GetBitmapBits(static_cast<DWORD>(px.size() * 4), px.data());
    wxImage img(w, h);
    unsigned char* d = img.GetData();
    for (size_t i = 0; i < px.size(); ++i) {
        d[3 * i] = (px[i] >> 16) & 0xFF;
        d[3 * i + 1] = (px[i] >> 8) & 0xFF;
        d[3 * i + 2] = px[i] & 0xFF;
    }
    return wxBitmap(img);
}

// A 32-bit bitmap of the gdi layer as a toolkit bitmap; the bitmap is deleted.
wxBitmap FromHandle(HBITMAP hb) {
    if (!hb) return wxNullBitmap;
    BITMAP bm{};
    ::GetObject(reinterpret_cast<HGDIOBJ>(hb), sizeof bm, &bm);
    const int w = std::max<int>(1, bm.bmWidth), h = std::max<int>(1, bm.bmHeight);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
    ::GetBitmapBits(hb, static_cast<LONG>(px.size() * 4), px.data());
    ::DeleteObject(reinterpret_cast<HGDIOBJ>(hb));
    wxImage img(w, h);
    unsigned char* d = img.GetData();
    for (size_t i = 0; i < px.size(); ++i) {
        d[3 * i] = (px[i] >> 16) & 0xFF;
        d[3 * i + 1] = (px[i] >> 8) & 0xFF;
        d[3 * i + 2] = px[i] & 0xFF;
    }
    return wxBitmap(img);
}
// A picture as a disabled button shows it: grey and faded toward white, so
// that a dark picture shows its state too.
wxBitmap Disabled(const wxBitmap& b) { return b.IsOk() ? wxBitmap(b.ConvertToImage().ConvertToDisabled()) : wxNullBitmap; }
// The element's image as the element draws it (its image drawing hook), with
// the picture's transparency: drawn once over black and once over white, the
// difference of the two is what shows through.
wxBitmap Image(CBCGPBaseRibbonElement* e, bool large) {
    HBITMAP overBlack = e->RenderImage(large, RGB(0, 0, 0)), overWhite = e->RenderImage(large, RGB(255, 255, 255));
    BITMAP bm{};
    if (!overBlack || !overWhite || !::GetObject(reinterpret_cast<HGDIOBJ>(overBlack), sizeof bm, &bm) || bm.bmWidth <= 0 ||
        bm.bmHeight <= 0) {
        if (overBlack) ::DeleteObject(reinterpret_cast<HGDIOBJ>(overBlack));
        return FromHandle(overWhite);
    }
    const int w = bm.bmWidth, h = bm.bmHeight;
    std::vector<uint32_t> b(static_cast<size_t>(w) * h), wh(b.size());
    ::GetBitmapBits(overBlack, static_cast<LONG>(b.size() * 4), b.data());
    ::GetBitmapBits(overWhite, static_cast<LONG>(wh.size() * 4), wh.data());
    ::DeleteObject(reinterpret_cast<HGDIOBJ>(overBlack));
    ::DeleteObject(reinterpret_cast<HGDIOBJ>(overWhite));
    std::vector<DWORD> px(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        int a = 0;
        for (int shift : {0, 8, 16}) a += 255 - (int((wh[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
        a = std::clamp(a / 3, 0, 255);
        DWORD p = static_cast<DWORD>(a) << 24;
        if (a > 0)
            for (int shift : {0, 8, 16}) p |= static_cast<DWORD>(std::min(255, int((b[i] >> shift) & 0xFF) * 255 / a)) << shift;
        px[i] = p;
    }
    return wxBitmap(displaykit::PixelImage(px.data(), w, h));
}
bool IsLarge(CBCGPBaseRibbonElement* e) { return e->m_nLargeImageIndex >= 0 || e->m_bIsLarge; }
// A panel's icon (shown when the panel is collapsed): the first small image of its category.
wxBitmap PanelIcon(CBCGPRibbonCategory* c) {
    const std::vector<DWORD>* px = c->GetSmallImages().GetImagePixels(0);
    if (!px || c->GetSmallImages().m_cx <= 0) {
        wxImage img(16, 16);
        img.SetRGB(wxRect(0, 0, 16, 16), 90, 120, 170);
        return wxBitmap(img);
    }
    const int w = c->GetSmallImages().m_cx, h = c->GetSmallImages().m_cy;
    return wxBitmap(displaykit::PixelImage(px->data(), w, h));
}
// What decides a new picture of the element: its redraws and, for a colour
// button, its colour.
DWORD ImageKey(CBCGPBaseRibbonElement* e) {
    DWORD key = static_cast<DWORD>(e->m_nRedrawCount) * 2654435761u;
    if (auto* cb = dynamic_cast<CBCGPRibbonColorButton*>(e)) key ^= cb->GetColor() + 1;
    return key;
}
class RibbonHost;

// A button of the tab row: the application button, a quick access command or
// a tab-row element; a picture and/or a label, highlighted under the pointer.
class RowButton : public wxWindow {
public:
    RowButton(wxWindow* parent, CBCGPBaseRibbonElement* e, const wxBitmap& bmp, const wxString& label, bool filled)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
          element(e), bmp_(bmp), label_(label), filled_(filled) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        const wxSize ts = label_.empty() ? wxSize(0, 0) : dc.GetTextExtent(label_);
        const int w = (bmp_.IsOk() ? bmp_.GetWidth() + 6 : 4) + (ts.x ? ts.x + 12 : 0);
        SetSize(wxSize(std::max(22, w), 22));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC pdc(this);
            const wxSize z = GetClientSize();
            const wxColour back = picked_ ? wxColour(25, 60, 120)
                                  : filled_ ? (hot_ ? wxColour(60, 110, 180) : wxColour(43, 87, 154))
                                            : (hot_ ? wxColour(200, 220, 245) : GetParent()->GetBackgroundColour());
            pdc.SetPen(*wxTRANSPARENT_PEN);
            pdc.SetBrush(wxBrush(back));
            pdc.DrawRectangle(0, 0, z.x, z.y);
            int x = 3;
            if (bmp_.IsOk()) {
                pdc.DrawBitmap(bmp_, x, (z.y - bmp_.GetHeight()) / 2, true);
                x += bmp_.GetWidth() + 3;
            }
            if (!label_.empty()) {
                pdc.SetTextForeground(filled_ ? *wxWHITE : *wxBLACK);
                pdc.SetFont(GetFont());
                const wxSize ts2 = pdc.GetTextExtent(label_);
                pdc.DrawText(label_, x + 6, (z.y - ts2.y) / 2);
            }
        });
        Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& ev) {
            ev.Skip();
            hot_ = true;
            Refresh();
        });
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& ev) {
            ev.Skip();
            hot_ = false;
            Refresh();
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
            if (onClick) onClick();
        });
    }
    void SetPicture(const wxBitmap& b) {
        bmp_ = b;
        Refresh();
    }
    void SetPicked(bool on) {
        if (picked_ == on) return;
        picked_ = on;
        Refresh();
    }
    CBCGPBaseRibbonElement* element;
    std::function<void()> onClick;

private:
    wxBitmap bmp_;
    wxString label_;
    bool filled_;
    bool hot_ = false;
    bool picked_ = false;
};

// The colour button's drop-down: the palette's boxes in its columns (each box
// names its colour in its tooltip) and the "Other..." entry, which opens the
// colour dialog.
// The boxes of the palette by rows: each named group's rows (a row holds the
// button's column count), else the plain palette.
struct Box {
    COLORREF colour;
    CString name;
};
std::vector<std::vector<Box>> BoxRows(CBCGPRibbonColorButton* b) {
    std::vector<std::vector<Box>> rows;
    auto box = [](COLORREF c) { return Box{c, CBCGPRibbonColorButton::GetColorName(c)}; };
    for (int g = 0; g < b->GetColorGroupCount(); ++g)
        for (const auto& row : b->GetColorRows(g)) {
            rows.emplace_back();
            for (COLORREF c : row) rows.back().push_back(box(c));
        }
    if (rows.empty()) {
        const size_t cols = static_cast<size_t>(std::max(1, b->GetColumns()));
        for (size_t i = 0; i < b->m_palette.size(); ++i) {
            if (i % cols == 0) rows.emplace_back();
            rows.back().push_back(box(b->m_palette[i]));
        }
    }
    return rows;
}

class ColourPopup : public wxPopupTransientWindow {
public:
    ColourPopup(wxWindow* parent, CBCGPRibbonColorButton* b) : wxPopupTransientWindow(parent, wxBORDER_SIMPLE), button_(b) {
        auto* panel = new wxPanel(this);
        panel->SetBackgroundColour(*wxWHITE);
        auto* col = new wxBoxSizer(wxVERTICAL);
        const CSize size = b->GetColorBoxSize();
        auto* grid = new wxBoxSizer(wxVERTICAL);
        for (const auto& row : BoxRows(b)) {
            auto* line = new wxBoxSizer(wxHORIZONTAL);
            for (const Box& bx : row) {
                const COLORREF c = bx.colour;
                auto* box = new wxWindow(panel, wxID_ANY, wxDefaultPosition, wxSize(size.cx, size.cy), wxBORDER_NONE);
                box->SetBackgroundColour(Colour(c));
                if (!bx.name.IsEmpty()) box->SetToolTip(W(bx.name));
                box->Bind(wxEVT_LEFT_UP, [this, c](wxMouseEvent&) { Pick(c); });
                boxes.push_back(box);
                line->Add(box, 0, wxRIGHT, 2);
            }
            grid->Add(line, 0, wxBOTTOM, 2);
        }
        col->Add(grid, 0, wxALL, 4);
        if (!b->m_strOther.IsEmpty()) {
            other = new wxButton(panel, wxID_ANY, NoAmp(b->m_strOther), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT | wxBORDER_NONE);
            other->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Other(); });
            col->Add(other, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
        }
        panel->SetSizerAndFit(col);
        SetClientSize(panel->GetSize());
    }
    void Pick(COLORREF c) {
        CBCGPRibbonColorButton* b = button_;
        Dismiss();
        // The pick runs once the pop-up is gone (its command may open a dialog).
        wxTheApp->CallAfter([b, c] { b->OnUserColor(c); });
    }
    void Other() {
        CBCGPRibbonColorButton* b = button_;
        Dismiss();
        wxTheApp->CallAfter([b] {
            CColorDialog dlg(b->GetColor(), CC_FULLOPEN);
            if (dlg.DoModal() == IDOK) b->OnUserColor(dlg.GetColor());
        });
    }
    std::vector<wxWindow*> boxes;
    wxButton* other = nullptr;

private:
    CBCGPRibbonColorButton* button_;
};

ColourPopup* g_colourPopup = nullptr;   // the one shown, for tests

// A gallery's drop-down: its items one under another, as the element paints
// them, and its sub-items (commands) below; the grip at the bottom resizes it
// when the gallery allows that (only in height when it says so).
class GalleryPopup : public wxPopupTransientWindow {
public:
    static constexpr int kGrip = 8;
    GalleryPopup(wxWindow* parent, CBCGPRibbonPaletteButton* g, CWnd* frame) : wxPopupTransientWindow(parent, wxBORDER_SIMPLE), g_(g) {
        SetBackgroundColour(*wxWHITE);
        auto* col = new wxBoxSizer(wxVERTICAL);
        list_ = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
        list_->SetBackgroundColour(*wxWHITE);
        auto* items = new wxBoxSizer(wxVERTICAL);
        CDC measure;
        measure.CreateCompatibleDC(nullptr);
        g->OnCalcTextSize(&measure);
        CSize size = g->GetItemSize();
        if (size.cx <= 0 || size.cy <= 0) size = CSize(32, 32);
        for (int i = 0; i < g->GetCount(); ++i) {
            const wxBitmap bmp = Painted(size, [g, i](CDC* dc, CRect r) { g->OnDrawPaletteIcon(dc, r, i, static_cast<COLORREF>(-1)); });
            auto* item = new wxStaticBitmap(list_, wxID_ANY, bmp);
            if (!g->GetItemToolTip(i).IsEmpty()) item->SetToolTip(W(g->GetItemToolTip(i)));
            item->Bind(wxEVT_LEFT_UP, [this, i](wxMouseEvent&) {
                CBCGPRibbonPaletteButton* gallery = g_;
                Dismiss();
                wxTheApp->CallAfter([gallery, i] { gallery->OnUserSelect(i); });
            });
            items->Add(item, 0, wxALL, 1);
            this->items.push_back(item);
        }
        list_->SetSizer(items);
        list_->SetScrollRate(0, std::max<int>(1, size.cy));
        const int rows = std::min(g->GetCount(), 12);
        list_->SetMinSize(wxSize(size.cx + 24, std::max(1, rows) * (size.cy + 2) + 2));
        col->Add(list_, 1, wxEXPAND);
        for (int i = 0; i < g->GetSubItemCount(); ++i) {
            CBCGPBaseRibbonElement* sub = g->GetSubItem(i);
            auto* b = new wxButton(this, wxID_ANY, NoAmp(sub->GetText()), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT | wxBU_LEFT | wxBORDER_NONE);
            const UINT id = sub->GetID();
            b->Bind(wxEVT_BUTTON, [this, id, frame](wxCommandEvent&) {
                Dismiss();
                wxTheApp->CallAfter([id, frame] { AfxUserCommand(frame, id); });
            });
            col->Add(b, 0, wxEXPAND | wxALL, 1);
            subItems.push_back(b);
        }
        if (g->IsMenuResizeEnabled()) {
            grip = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxSize(-1, kGrip));
            grip->SetBackgroundColour(wxColour(225, 225, 225));
            grip->SetCursor(wxCursor(g->IsMenuResizeVertical() ? wxCURSOR_SIZENS : wxCURSOR_SIZENWSE));
            grip->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
                from_ = grip->ClientToScreen(e.GetPosition());
                start_ = GetSize();
                grip->CaptureMouse();
            });
            grip->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
                if (!grip->HasCapture()) return;
                const wxPoint now = grip->ClientToScreen(e.GetPosition());
                const int w = g_->IsMenuResizeVertical() ? start_.x : std::max(40, start_.x + now.x - from_.x);
                SetSize(w, std::max(3 * kGrip, start_.y + now.y - from_.y));
                Layout();
            });
            grip->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
                if (grip->HasCapture()) grip->ReleaseMouse();
            });
            grip->Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
            col->Add(grip, 0, wxEXPAND);
        }
        SetSizerAndFit(col);
    }
    std::vector<wxWindow*> items, subItems;
    wxWindow* grip = nullptr;

private:
    CBCGPRibbonPaletteButton* g_;
    wxScrolledWindow* list_;
    wxPoint from_;
    wxSize start_;
};
GalleryPopup* g_galleryPopup = nullptr;
std::set<RibbonHost*> g_hosts;
class BackstageHost;
std::set<BackstageHost*> g_backstages;

// The backstage view (a BCGPBackstageView window over the frame's client
// area): its entries on the left, the page of the chosen view, a dialog that
// is a child of the view's window, on the right on the page colour with the
// watermark picture at the lower right.
class BackstageHost : public wxPanel {
public:
    static constexpr int kListWidth = 160, kPageMargin = 24;
    BackstageHost(wxWindow* parent, HWND h, const wxPoint& p, const wxSize& s)
        : wxPanel(parent, wxID_ANY, p, s, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE), h_(h) {
        g_backstages.insert(this);
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        list_ = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(kListWidth, std::max(1, s.y)));
        list_->SetBackgroundColour(wxColour(43, 87, 154));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            list_->SetSize(0, 0, kListWidth, std::max(1, GetClientSize().y));
        });
        // It covers the ribbon and the views.
        Raise();
    }
    ~BackstageHost() override { g_backstages.erase(this); }
    CBCGPRibbonBackstageView* View() const { return dynamic_cast<CBCGPRibbonBackstageView*>(CWnd::FromHandlePermanent(h_)); }
    void Sync() {
        CBCGPRibbonBackstageView* v = View();
        if (!v) return;
        if (entries.empty()) Fill(v);
        for (auto& [e, row] : entries) row->SetPicked(e == v->GetSelectedEntry());
        // The page stands right of the entries, its template's size.
        if (CDialog* page = v->GetPage(); page && page->m_hWnd) {
            CRect r;
            page->GetWindowRect(&r);
            CPoint o(0, 0);
            v->ClientToScreen(&o);
            if (r.left - o.x != kListWidth + kPageMargin || r.top - o.y != kPageMargin)
                page->MoveWindow(kListWidth + kPageMargin, kPageMargin, r.Width(), r.Height());
        }
        Raise();
        Refresh();
    }
    void Fill(CBCGPRibbonBackstageView* v);
    void Paint();
    // The page's letters: the entry with that access key acts.
    bool Key(int letter) {
        CBCGPRibbonBackstageView* v = View();
        if (!v) return false;
        const HWND h = h_;
        wxTheApp->CallAfter([h, letter] {
            if (auto* view = dynamic_cast<CBCGPRibbonBackstageView*>(CWnd::FromHandlePermanent(h)))
                view->OnAccessKey(static_cast<TCHAR>(letter));
        });
        return true;
    }
    HWND h_;
    std::vector<std::pair<CBCGPBaseRibbonElement*, RowButton*>> entries;

private:
    wxPanel* list_;
    wxBitmap watermark_;
    UINT watermarkId_ = 0;
};

class RibbonHost : public wxRibbonBar {
public:
    RibbonHost(wxWindow* parent, HWND h, const wxPoint& p, const wxSize& s)
        : wxRibbonBar(parent, wxID_ANY, p, s,
                      (wxRIBBON_BAR_DEFAULT_STYLE & ~wxRIBBON_BAR_SHOW_HELP_BUTTON) | wxRIBBON_BAR_SHOW_PANEL_EXT_BUTTONS),
          h_(h), defaultRight_(m_tab_margin_right) {
        g_hosts.insert(this);
        Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, &RibbonHost::OnClick, this);
        Bind(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, &RibbonHost::OnDropdown, this);
        Bind(wxEVT_RIBBONGALLERY_SELECTED, [this](wxRibbonGalleryEvent& e) {
            auto it = galleries_.find(e.GetGallery());
            if (it == galleries_.end() || !e.GetGalleryItem()) return;
            const int index = static_cast<int>(reinterpret_cast<intptr_t>(e.GetGallery()->GetItemClientData(e.GetGalleryItem())));
            CBCGPRibbonPaletteButton* g = it->second;
            CallAfter([g, index] { g->OnUserSelect(index); });
        });
        Bind(wxEVT_RIBBONPANEL_EXTBUTTON_ACTIVATED, [this](wxRibbonPanelEvent& e) {
            auto it = launchers_.find(e.GetPanel());
            if (it != launchers_.end() && it->second) AfxUserCommand(Frame(), it->second);
        });
        Bind(wxEVT_RIBBONBAR_PAGE_CHANGED, [this](wxRibbonBarEvent& e) {
            if (syncing_) return;
            CBCGPRibbonBar* m = Model();
            auto it = pageCategory_.find(e.GetPage());
            if (m && it != pageCategory_.end()) m->SetActiveCategory(it->second);
            CallAfter([this] { PlaceRects(); });
        });
        // The minimise arrow, a click on a tab of the minimised bar and the focus
        // leaving it show or hide the panels; the bar's window in the frame takes
        // the new height once the toolkit has handled the click.
        Bind(wxEVT_RIBBONBAR_TOGGLED, [this](wxRibbonBarEvent&) { FitHeight(); });
        auto fitLater = [this](auto& e) {
            e.Skip();
            CallAfter([this] { FitHeight(); });
        };
        Bind(wxEVT_LEFT_DOWN, fitLater);
        Bind(wxEVT_LEFT_DCLICK, fitLater);
        Bind(wxEVT_KILL_FOCUS, fitLater);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            CallAfter([this] {
                PlaceRow();
                PlaceRects();
            });
        });
        tipTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowTip(); });
        altTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (wxGetKeyState(WXK_ALT)) return;
            altTimer_.Stop();
            if (!altAlone_) return;
            altAlone_ = false;
            if (KeyTipsShown()) HideKeyTips();
            else ShowKeyTips();
        });
    }
    ~RibbonHost() override {
        g_hosts.erase(this);
        HideTip();
    }
    CBCGPRibbonBar* Model() const { return dynamic_cast<CBCGPRibbonBar*>(CWnd::FromHandlePermanent(h_)); }
    CWnd* Frame() const {
        CBCGPRibbonBar* m = Model();
        CFrameWnd* f = m ? m->GetParentFrame() : nullptr;
        return f ? static_cast<CWnd*>(f) : AfxGetMainWnd();
    }

    // What the native pages show: categories, panels and elements. The active
    // category is not part of it; Sync switches pages without rebuilding them.
    CString Signature(CBCGPRibbonBar* m) const {
        CString s;
        auto addElem = [&](CBCGPBaseRibbonElement* el) {
            s.AppendFormat("(%u:%s:%d:%d", el->GetID(), el->GetText(), el->IsVisible(), static_cast<int>(el->GetKind()));
            if (auto* g = dynamic_cast<CBCGPRibbonPaletteButton*>(el); g && el->GetKind() == Kind::Gallery)
                s.AppendFormat(":%d:%d", g->GetCount(), g->m_nRedrawCount);
            s += ")";
        };
        auto addCat = [&](CBCGPRibbonCategory* c) {
            s.AppendFormat("[%s|%d]", c->GetName(), c->IsVisible());
            for (int p = 0; p < c->GetPanelCount(); ++p) {
                CBCGPRibbonPanel* panel = c->GetPanel(p);
                s.AppendFormat("{%s}", panel->GetName());
                for (int e = 0; e < panel->GetCount(); ++e) addElem(panel->GetElement(e));
            }
        };
        if (m->GetBackstageCategory()) addCat(m->GetBackstageCategory());
        for (int i = 0; i < m->GetCategoryCount(); ++i) addCat(m->GetCategory(i));
        s += "<";
        for (UINT id : m->m_qat) s.AppendFormat("%u,", id);
        s += ">";
        for (int i = 0; i < m->GetTabElementCount(); ++i) addElem(m->GetTabElement(i));
        if (m->GetMainButton()) s.AppendFormat("#%s", m->GetMainButton()->GetText());
        return s;
    }
    void Sync() {
        CBCGPRibbonBar* m = Model();
        if (!m) return;
        Guard g(syncing_);
        CString sig = Signature(m);
        if (sig != signature_) {
            // The pages are built again once the model's changes of this turn
            // are done (building a ribbon changes it once per element).
            if (!rebuildDue_) {
                if (!rebuildPending_) {
                    rebuildPending_ = true;
                    CallAfter([this] {
                        rebuildPending_ = false;
                        Guard due(rebuildDue_);
                        Sync();
                    });
                }
                return;
            }
            signature_ = sig;
            Rebuild(m);
        }
        for (auto& [bar, elems] : bars_)
            for (CBCGPBaseRibbonElement* e : elems) {
                const int id = static_cast<int>(e->GetID());
                bar->EnableButton(id, !e->IsDisabled());
                // A colour or a redraw changes what the element's own drawing shows.
                auto& last = imageKeys_[e];
                if (last != ImageKey(e)) {
                    last = ImageKey(e);
                    const wxBitmap bmp = Image(e, IsLarge(e));
                    const wxBitmap small = IsLarge(e) ? Image(e, false) : bmp;
                    bar->SetButtonIcon(id, bmp, small, Disabled(bmp), Disabled(small));
                }
            }
        for (auto& [e, w] : controls_) Mirror(e, w);
        for (auto& [page, cat] : pageCategory_)
            if (cat == m->GetActiveCategory() && GetActivePage() != GetPageNumber(page)) SetActivePage(page);
        for (BackstageHost* b : g_backstages)
            if (CBCGPRibbonBackstageView* v = b->View(); v && v->GetRibbonBar() == m) b->Sync();
        // A drop-down the model opened (a key tip) shows its menu.
        if (m->GetDroppedDown() && !droppingDown_) {
            droppingDown_ = true;
            CallAfter([this] { RunDroppedDown(); });
        }
    }
    // A native control shows the model's value.
    void Mirror(CBCGPBaseRibbonElement* e, wxWindow* w) {
        if (w->IsThisEnabled() == static_cast<bool>(e->IsDisabled())) w->Enable(!e->IsDisabled());
        if (auto* c = dynamic_cast<wxCheckBox*>(w)) {
            if (c->GetValue() != (e->IsChecked() != 0)) c->SetValue(e->IsChecked() != 0);
        } else if (auto* sl = dynamic_cast<wxSlider*>(w)) {
            auto* s = static_cast<CBCGPRibbonSlider*>(e);
            const int hi = std::max(s->GetRangeMin() + 1, s->GetRangeMax());
            if (sl->GetMin() != s->GetRangeMin() || sl->GetMax() != hi) sl->SetRange(s->GetRangeMin(), hi);
            if (sl->GetValue() != s->GetPos()) sl->SetValue(s->GetPos());
        } else if (auto* combo = dynamic_cast<CBCGPRibbonComboBox*>(e)) {
            wxArrayString items;
            for (int i = 0; i < combo->GetCount(); ++i) items.Add(W(combo->GetItem(i)));
            // The combo box first: some toolkit ports make it a kind of choice.
            if (auto* cb = dynamic_cast<wxComboBox*>(w)) {
                if (cb->GetStrings() != items) cb->Set(items);
                const wxString text = combo->GetCurSel() >= 0 ? W(combo->GetItem(combo->GetCurSel())) : W(combo->GetEditText());
                if (cb->GetValue() != text) cb->ChangeValue(text);
            } else if (auto* ch = dynamic_cast<wxChoice*>(w)) {
                if (ch->GetStrings() != items) ch->Set(items);
                if (ch->GetSelection() != combo->GetCurSel()) ch->SetSelection(combo->GetCurSel());
            }
        } else if (auto* edit = dynamic_cast<CBCGPRibbonEdit*>(e)) {
            if (auto* t = dynamic_cast<wxTextCtrl*>(w); t && t->GetValue() != W(edit->GetEditText())) t->ChangeValue(W(edit->GetEditText()));
        }
    }

    // A native control for an element of a panel; null for the elements that
    // go into button bars or galleries.
    wxWindow* MakeControl(wxWindow* parent, CBCGPBaseRibbonElement* el) {
        const int width = [&] {
            if (auto* ed = dynamic_cast<CBCGPRibbonEdit*>(el); ed && ed->m_nWidth > 0) return ed->m_nWidth;
            if (auto* sl = dynamic_cast<CBCGPRibbonSlider*>(el); sl && sl->m_nWidth > 0) return sl->m_nWidth;
            return -1;
        }();
        switch (el->GetKind()) {
        case Kind::CheckBox: {
            auto* c = new wxCheckBox(parent, wxID_ANY, NoAmp(el->GetText()));
            c->Bind(wxEVT_CHECKBOX, [this, el, c](wxCommandEvent&) {
                // The model decides: the command's update handler sets the check.
                c->SetValue(el->IsChecked() != 0);
                el->OnClick();
                if (CWinApp* app = AfxGetApp()) app->OnIdle(0);
            });
            return c;
        }
        case Kind::ComboBox: {
            // The element's width is its text's room; the toolkit's frame and
            // drop-down button come on top of it.
            auto* combo = static_cast<CBCGPRibbonComboBox*>(el);
            if (!combo->m_bHasEditBox) {
                auto* ch = new wxChoice(parent, wxID_ANY);
                if (width > 0) ch->SetMinSize(wxSize(ch->GetSizeFromTextSize(width).x, -1));
                ch->SetSize(ch->GetBestSize());
                ch->Bind(wxEVT_CHOICE, [combo](wxCommandEvent& e) { combo->OnUserSelect(e.GetSelection()); });
                return ch;
            }
            auto* cb = new wxComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxTE_PROCESS_ENTER);
            if (width > 0) cb->SetMinSize(wxSize(cb->GetSizeFromTextSize(width).x, -1));
            cb->SetSize(cb->GetBestSize());
            cb->Bind(wxEVT_COMBOBOX, [combo](wxCommandEvent& e) { combo->OnUserSelect(e.GetSelection()); });
            cb->Bind(wxEVT_TEXT_ENTER, [combo, cb](wxCommandEvent&) {
                const int i = combo->FindItem(C(cb->GetValue()));
                if (i >= 0) combo->OnUserSelect(i);
                else combo->OnUserEdit(C(cb->GetValue()));
            });
            return cb;
        }
        case Kind::Edit: {
            auto* ed = static_cast<CBCGPRibbonEdit*>(el);
            auto* t = new wxTextCtrl(parent, wxID_ANY, W(ed->GetEditText()), wxDefaultPosition, wxSize(width, -1), wxTE_PROCESS_ENTER);
            t->Bind(wxEVT_TEXT_ENTER, [ed, t](wxCommandEvent&) { ed->OnUserEdit(C(t->GetValue())); });
            return t;
        }
        case Kind::Slider: {
            auto* s = static_cast<CBCGPRibbonSlider*>(el);
            auto* sl = new wxSlider(parent, wxID_ANY, s->GetPos(), s->GetRangeMin(), std::max(s->GetRangeMin() + 1, s->GetRangeMax()),
                                    wxDefaultPosition, wxSize(width, -1));
            sl->Bind(wxEVT_SLIDER, [this, s, sl](wxCommandEvent&) {
                if (!syncing_) s->OnUserMove(sl->GetValue());
            });
            return sl;
        }
        case Kind::Label: return new wxStaticText(parent, wxID_ANY, NoAmp(el->GetText()));
        default: return nullptr;
        }
    }
    // A gallery shown in the ribbon: its items painted by the element.
    wxRibbonGallery* MakeGallery(wxWindow* parent, CBCGPRibbonPaletteButton* g) {
        auto* gal = new wxRibbonGallery(parent);
        CDC measure;
        measure.CreateCompatibleDC(nullptr);
        g->OnCalcTextSize(&measure);
        CSize item = g->GetItemSize();
        if (item.cx <= 0 || item.cy <= 0) item = CSize(32, 32);
        for (int i = 0; i < g->GetCount(); ++i) {
            wxBitmap bmp = Painted(item, [g, i](CDC* dc, CRect r) { g->OnDrawPaletteIcon(dc, r, i, static_cast<COLORREF>(-1)); });
            gal->Append(bmp, wxID_ANY, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
        }
        galleries_[gal] = g;
        return gal;
    }
    void AddCategory(CBCGPRibbonCategory* c, const CString& label) {
        auto* page = new wxRibbonPage(this, wxID_ANY, NoAmp(label));
        pageCategory_[page] = c;
        for (int p = 0; p < c->GetPanelCount(); ++p) {
            CBCGPRibbonPanel* panel = c->GetPanel(p);
            auto* wp = new wxRibbonPanel(page, wxID_ANY, NoAmp(panel->GetName()), PanelIcon(c), wxDefaultPosition, wxDefaultSize,
                                         wxRIBBON_PANEL_DEFAULT_STYLE | (panel->m_nLaunchID ? wxRIBBON_PANEL_EXT_BUTTON : 0));
            launchers_[wp] = panel->m_nLaunchID;
            // A minimised panel opens at the size its controls need, which it
            // measured when it last closed, with its controls hidden (they
            // then take no room), so the next opening came out a sliver. In
            // the click, before the panel opens, the controls show and the
            // panel measures them again.
            wp->Bind(wxEVT_LEFT_DOWN, [this, wp](wxMouseEvent& e) {
                if (wp->IsMinimised() && !wp->GetExpandedPanel()) {
                    for (wxWindow* child : wp->GetChildren()) child->Show();
                    wp->Realize();
                    wp->InvalidateBestSize();
                    // Once open (the toolkit opens it after this handler) it
                    // closes on Escape.
                    wxWeakRef<wxRibbonPanel> panel(wp);
                    CallAfter([panel] {
                        if (panel) CloseOnEscape(panel);
                    });
                }
                e.Skip();
            });
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            wxRibbonButtonBar* bb = nullptr;
            bool bbLarge = false;  // the first button of bb is a large one
            wxBoxSizer* column = nullptr;
            int inColumn = 0;
            for (int e = 0; e < panel->GetCount(); ++e) {
                CBCGPBaseRibbonElement* el = panel->GetElement(e);
                if (!el->IsVisible()) continue;
                if (el->GetKind() == Kind::Separator) {
                    bb = nullptr;
                    column = nullptr;
                    row->Add(new wxStaticLine(wp, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0, wxEXPAND | wxALL, 3);
                    continue;
                }
                if (wxWindow* w = MakeControl(wp, el)) {
                    if (!column || inColumn == 3) {
                        column = new wxBoxSizer(wxVERTICAL);
                        row->Add(column, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
                        inColumn = 0;
                    }
                    bb = nullptr;
                    wxSizer* target = column;
                    // An edit, combo box or slider with a label shows it beside the control.
                    if (el->GetKind() != Kind::CheckBox && el->GetKind() != Kind::Label && *el->GetText()) {
                        auto* line = new wxBoxSizer(wxHORIZONTAL);
                        line->Add(new wxStaticText(wp, wxID_ANY, NoAmp(el->GetText())), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
                        column->Add(line, 0, wxALL, 1);
                        target = line;
                    }
                    target->Add(w, 0, wxALL | (target == column ? 0 : wxALIGN_CENTER_VERTICAL), 1);
                    ++inColumn;
                    controls_[el] = w;
                    Tooltip(w, el);
                    continue;
                }
                if (el->GetKind() == Kind::Gallery) {
                    bb = nullptr;
                    column = nullptr;
                    auto* g = static_cast<CBCGPRibbonPaletteButton*>(el);
                    wxRibbonGallery* gal = MakeGallery(wp, g);
                    row->Add(gal, 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
                    // (the gallery finds the item under the pointer after this handler; it
                    // tells when that changes)
                    gal->Bind(wxEVT_MOTION, [this, g, gal](wxMouseEvent& ev) {
                        ev.Skip();
                        tipPoint_ = gal->ClientToScreen(ev.GetPosition());
                    });
                    gal->Bind(wxEVT_RIBBONGALLERY_HOVER_CHANGED, [this, g, gal](wxRibbonGalleryEvent& ev) {
                        wxRibbonGalleryItem* hot = ev.GetGalleryItem();
                        const int item = hot ? static_cast<int>(reinterpret_cast<intptr_t>(gal->GetItemClientData(hot))) : -1;
                        Hover(hot ? g : nullptr, gal, gal->ScreenToClient(tipPoint_), item);
                    });
                    // The gallery's extension button drops its items and sub-items down.
                    gal->Bind(wxEVT_BUTTON, [this, g, gal](wxCommandEvent&) {
                        HideTip();
                        ShowGalleryPopup(g, gal);
                    });
                    gal->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& ev) {
                        ev.Skip();
                        Leave();
                    });
                    continue;
                }
                if (el->GetID() == 0) continue;
                // A bar draws all its large pictures at the size of its first
                // button's: a large button after small ones starts a bar of
                // its own, or its picture would shrink to the small size.
                const bool large = IsLarge(el);
                if (bb && large && !bbLarge) bb = nullptr;
                if (!bb) {
                    bbLarge = large;
                    bb = new wxRibbonButtonBar(wp);
                    row->Add(bb, 0, wxALIGN_CENTER_VERTICAL);
                    column = nullptr;
                    for (auto type : {wxEVT_MOTION, wxEVT_ENTER_WINDOW})
                        bb->Bind(type, [this, bb](wxMouseEvent& ev) {
                            ev.Skip();
                            Hover(ElementAt(bb, ev.GetPosition()), bb, ev.GetPosition());
                        });
                    bb->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& ev) {
                        ev.Skip();
                        Leave();
                    });
                }
                auto& elems = bars_[bb];
                const int id = static_cast<int>(el->GetID());
                const wxBitmap bmp = Image(el, large), small = large ? Image(el, false) : bmp;
                imageKeys_[el] = ImageKey(el);
                const wxString text = NoAmp(el->GetText());
                wxRibbonButtonKind kind = wxRIBBON_BUTTON_NORMAL;
                if (el->GetMenu() || el->GetSubItemCount() > 0 || el->GetKind() == Kind::Gallery || el->GetKind() == Kind::ColorButton)
                    kind = el->m_bIsDefaultCommand || el->GetKind() == Kind::ColorButton ? wxRIBBON_BUTTON_HYBRID : wxRIBBON_BUTTON_DROPDOWN;
                bb->AddButton(id, text, bmp, small, Disabled(bmp), Disabled(small), kind);
                elems.push_back(el);
                if (!measuring_) labels_[id] = text;
            }
            // The controls keep their room while hidden: a minimised panel
            // hides them, and measured without them it would come out whole
            // at the minimised size at its next layout (a tab switch), its
            // controls shown cut off instead of its button.
            ReserveRoom(row);
            wp->SetSizer(row);
        }
    }
    static void ReserveRoom(wxSizer* sizer) {
        for (wxSizerItem* item : sizer->GetChildren()) {
            item->SetFlag(item->GetFlag() | wxRESERVE_SPACE_EVEN_IF_HIDDEN);
            if (wxSizer* inner = item->GetSizer()) ReserveRoom(inner);
        }
    }
    // Native tooltips for native controls: the element's tooltip text.
    static void Tooltip(wxWindow* w, CBCGPBaseRibbonElement* el) {
        if (!el->GetToolTipText().IsEmpty()) w->SetToolTip(W(el->GetToolTipText()));
    }
    void Rebuild(CBCGPRibbonBar* m) {
        HideTip();
        promptElement_ = nullptr;
        // The old pages are destroyed when the toolkit is idle; until then they stay hidden.
        for (size_t i = 0; i < GetPageCount(); ++i) GetPage(i)->Hide();
        ClearPages();
        pageCategory_.clear();
        bars_.clear();
        labels_.clear();
        controls_.clear();
        galleries_.clear();
        launchers_.clear();
        imageKeys_.clear();
        // The context categories not shown are pages too, without their tabs:
        // the bar is as high as its highest page, so that the frame's client
        // area keeps its place when a context tab appears or goes.
        std::vector<wxRibbonPage*> untabbed;
        for (int i = 0; i < m->GetCategoryCount(); ++i) {
            CBCGPRibbonCategory* c = m->GetCategory(i);
            if (c->IsVisible()) {
                AddCategory(c, c->GetName());
            } else if (c->GetContextID() != 0) {
                Guard g(measuring_);
                AddCategory(c, c->GetName());
                untabbed.push_back(GetPage(GetPageCount() - 1));
            }
        }
        for (wxRibbonPage* page : untabbed) HidePage(static_cast<size_t>(GetPageNumber(page)));
        BuildRow(m);
        Realize();
        for (auto& [page, cat] : pageCategory_)
            if (cat == m->GetActiveCategory()) SetActivePage(page);
        // Realize places the pages below the tab row it had before measuring the
        // new one (none, after ClearPages); a size event places them below the new one.
        SendSizeEvent();
        FitHeight();
        CallAfter([this] { PlaceRects(); });
    }
    // The application button and the quick access commands at the left of the
    // tab row, the tab-row elements at its right.
    void BuildRow(CBCGPRibbonBar* m) {
        for (RowButton* b : left_) b->Destroy();
        for (RowButton* b : right_) b->Destroy();
        left_.clear();
        right_.clear();
        if (CBCGPRibbonMainButton* mb = m->GetMainButton()) {
            auto* b = new RowButton(this, mb, wxNullBitmap, NoAmp(mb->GetText()), true);
            b->onClick = [this] { OpenBackstage(); };
            left_.push_back(b);
        }
        for (UINT id : m->m_qat) {
            CBCGPBaseRibbonElement* e = m->FindByID(id, FALSE, TRUE);
            if (!e) continue;
            auto* b = new RowButton(this, e, Image(e, false), wxEmptyString, false);
            b->onClick = [this, id] { AfxUserCommand(Frame(), id); };
            left_.push_back(b);
        }
        for (int i = 0; i < m->GetTabElementCount(); ++i) {
            CBCGPBaseRibbonElement* e = m->GetTabElement(i);
            if (!e->IsVisible()) continue;
            auto* b = new RowButton(this, e, e->m_nSmallImageIndex >= 0 ? Image(e, false) : wxNullBitmap, NoAmp(e->GetText()), false);
            b->onClick = [this, e] { ActivateRowElement(e); };
            right_.push_back(b);
        }
        for (RowButton* b : left_) BindTip(b);
        for (RowButton* b : right_) BindTip(b);
        PlaceRow();
    }
    void BindTip(RowButton* b) {
        // (the pointer's arrival counts: a pointer placed on the button brings no motion)
        for (auto type : {wxEVT_MOTION, wxEVT_ENTER_WINDOW})
            b->Bind(type, [this, b](wxMouseEvent& ev) {
                ev.Skip();
                Hover(b->element, b, ev.GetPosition());
            });
        b->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& ev) {
            ev.Skip();
            Leave();
        });
        b->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& ev) {
            ev.Skip();
            HideTip();
        });
    }
    void PlaceRow() {
        const int rowH = std::max(22, m_tab_height);
        int x = 4;
        for (RowButton* b : left_) {
            b->Move(x, std::max(0, (rowH - b->GetSize().y) / 2));
            x += b->GetSize().x + 2;
        }
        int right = 0;
        for (RowButton* b : right_) right += b->GetSize().x + 2;
        int rx = GetClientSize().x - defaultRight_ - right;
        for (RowButton* b : right_) {
            b->Move(rx, std::max(0, (rowH - b->GetSize().y) / 2));
            rx += b->GetSize().x + 2;
        }
        const int wantLeft = std::max(left_.empty() ? 10 : x + 8, 10), wantRight = defaultRight_ + right;
        if (wantLeft != m_tab_margin_left || wantRight != m_tab_margin_right) SetTabCtrlMargins(wantLeft, wantRight);
        for (RowButton* b : left_) b->Raise();
        for (RowButton* b : right_) b->Raise();
    }
    // Where the point p of window w lies in the bar's client area, and
    // whether w shows there. Inside the bar the windows' own positions add up
    // (they hold before the top-level window first shows, when the toolkit
    // knows no screen positions yet). A window outside it (a minimised
    // panel's controls in their pop-up) goes through the screen while both
    // show.
    bool InBar(wxWindow* w, wxPoint* p) const {
        wxPoint at = *p;
        for (wxWindow* up = w; up != this; up = up->GetParent()) {
            if (!up || up->IsTopLevel()) {
                if (!w->IsShownOnScreen() || !IsShownOnScreen()) return false;
                *p = ScreenToClient(w->ClientToScreen(*p));
                return true;
            }
            if (!up->IsShown()) return false;
            at += up->GetPosition() + up->GetClientAreaOrigin();
        }
        *p = at;
        return true;
    }
    bool InBar(wxWindow* w, const wxRect& r, CRect* out) const {
        wxPoint o = r.GetPosition();
        if (!InBar(w, &o)) return false;
        *out = CRect(o.x, o.y, o.x + r.width, o.y + r.height);
        return true;
    }
    // The rectangles of a button bar's elements; empty for those not shown.
    void PlaceBar(wxRibbonButtonBar* bar, const std::vector<CBCGPBaseRibbonElement*>& elems) {
        for (CBCGPBaseRibbonElement* e : elems) {
            const wxRect r = bar->GetItemRect(static_cast<int>(e->GetID()));
            if (r.IsEmpty() || !InBar(bar, r, &e->m_rect)) e->m_rect.SetRectEmpty();
        }
    }
    // The element rectangles in the bar's client coordinates, so that the
    // model's hit tests (the hover, the tooltips) find what the screen shows.
    void PlaceRects() {
        CBCGPRibbonBar* m = Model();
        if (!m) return;
        m->ForEachElement([](CBCGPBaseRibbonElement* e) { e->m_rect.SetRectEmpty(); });
        auto whole = [](wxWindow* w) { return wxRect(wxPoint(0, 0), w->GetSize()); };
        // (a quick access button shows an element of a panel, which keeps the
        // panel's rectangle)
        for (RowButton* b : left_)
            if (b->element && b->element == m->GetMainButton()) InBar(b, whole(b), &b->element->m_rect);
        for (RowButton* b : right_)
            if (b->element) InBar(b, whole(b), &b->element->m_rect);
        for (auto& [bar, elems] : bars_) PlaceBar(bar, elems);
        for (auto& [e, w] : controls_) InBar(w, whole(w), &e->m_rect);
        for (auto& [gal, g] : galleries_) InBar(gal, whole(gal), &g->m_rect);
    }
    // The element of a button bar under its point p, by the model's hit test
    // on the rectangles the bar shows now; disabled buttons count (they show
    // their tips too).
    CBCGPBaseRibbonElement* ElementAt(wxRibbonButtonBar* bar, wxPoint p) {
        CBCGPRibbonBar* m = Model();
        auto it = bars_.find(bar);
        if (!m || it == bars_.end()) return nullptr;
        PlaceBar(bar, it->second);
        if (!InBar(bar, &p)) return nullptr;
        CBCGPBaseRibbonElement* hit = m->HitTest(CPoint(p.x, p.y), TRUE);
        return std::find(it->second.begin(), it->second.end(), hit) != it->second.end() ? hit : nullptr;
    }
    // The bar's window in the frame gets the height the native bar needs: the
    // tab row, and the panels when they are shown.
    void FitHeight() {
        CBCGPRibbonBar* m = Model();
        if (!m || !m->GetParent()) return;
        InvalidateBestSize();
        int h = GetBestSize().y;
        // As high as the highest page, those without tabs too (see Rebuild).
        if (ArePanelsShown())
            for (size_t i = 0; i < GetPageCount(); ++i) h = std::max(h, m_tab_height + GetPage(i)->GetBestSize().y);
        CRect r;
        m->GetWindowRect(&r);
        if (h <= 0 || h == r.Height()) return;
        CPoint o(0, 0);
        m->GetParent()->ClientToScreen(&o);
        r.OffsetRect(-o.x, -o.y);
        m->MoveWindow(r.left, r.top, r.Width(), h);
        if (auto* f = dynamic_cast<CFrameWnd*>(m->GetParent())) f->RecalcLayout();
    }
    CBCGPBaseRibbonElement* Find(wxRibbonButtonBar* bar, int id) {
        auto it = bars_.find(bar);
        if (it == bars_.end()) return nullptr;
        for (CBCGPBaseRibbonElement* e : it->second)
            if (static_cast<int>(e->GetID()) == id) return e;
        return nullptr;
    }
    // A minimised panel shown open closes on Escape, as a menu does: the key
    // reaches the window it opens in when that has the focus, else the frame
    // (see Key).
    static void CloseOnEscape(wxRibbonPanel* minimised) {
        wxRibbonPanel* open = minimised->GetExpandedPanel();
        wxWindow* top = open ? wxGetTopLevelParent(open) : nullptr;
        if (!top) return;
        wxWeakRef<wxRibbonPanel> panel(minimised);
        top->Bind(wxEVT_CHAR_HOOK, [panel, top](wxKeyEvent& k) {
            if (k.GetKeyCode() != WXK_ESCAPE || !panel || !panel->GetExpandedPanel()) {
                k.Skip();
                return;
            }
            // Taken down after the key's handling, which its window gets; the
            // frame is active again, the keys going where they went before.
            top->Hide();
            panel->CallAfter([panel] {
                if (!panel) return;
                panel->HideExpanded();
                if (wxWindow* frame = wxGetTopLevelParent(panel)) frame->Raise();
            });
        });
    }
    bool CloseExpandedPanel() {
        for (auto& [panel, launch] : launchers_)
            if (panel->GetExpandedPanel()) {
                panel->HideExpanded();
                return true;
            }
        return false;
    }
    void OnClick(wxRibbonButtonBarEvent& e) {
        HideTip();
        // A minimised panel shown expanded closes once a command of it is
        // chosen, as a menu does: hidden at once (a dialog the command opens
        // is not covered), taken down after the event.
        wxRibbonPanel* expanded = nullptr;
        for (wxWindow* w = e.GetBar(); w && !expanded; w = w->GetParent()) expanded = wxDynamicCast(w, wxRibbonPanel);
        wxWeakRef<wxRibbonPanel> dummy(expanded ? expanded->GetExpandedDummy() : nullptr);
        if (dummy) {
            if (wxWindow* top = wxGetTopLevelParent(expanded)) top->Hide();
            CallAfter([dummy] {
                if (dummy) dummy->HideExpanded();
            });
        }
        if (CBCGPBaseRibbonElement* el = Find(e.GetBar(), e.GetId())) el->OnClick();
    }
    void OnDropdown(wxRibbonButtonBarEvent& e) {
        HideTip();
        CBCGPBaseRibbonElement* el = Find(e.GetBar(), e.GetId());
        if (!el) return;
        if (auto* cb = dynamic_cast<CBCGPRibbonColorButton*>(el)) {
            ShowColourPopup(cb, e.GetBar(), e.GetBar()->GetItemRect(e.GetId()));
            return;
        }
        const wxRect r = e.GetBar()->GetItemRect(e.GetId());
        RunMenu(e.GetBar(), r.GetBottomLeft(), el);
    }
    // The element's drop-down; the menu's item n + 1 is command ids[n].
    static void FillElementMenu(wxMenu& menu, CBCGPBaseRibbonElement* el, std::vector<UINT>* ids) {
        if (el->GetMenu()) FillMenu(menu, *el->GetMenu(), ids);
        for (int i = 0; i < el->GetSubItemCount(); ++i) {
            ids->push_back(el->GetSubItem(i)->GetID());
            menu.Append(static_cast<int>(ids->size()), NoAmp(el->GetSubItem(i)->GetText()));
        }
    }
    // Runs the menu at the window's point and sends the chosen command.
    void RunMenu(wxWindow* at, wxPoint where, CBCGPBaseRibbonElement* el) {
        wxMenu menu;
        std::vector<UINT> ids;
        FillElementMenu(menu, el, &ids);
        if (ids.empty()) {
            el->OnClick();
            return;
        }
        const int chosen = at->GetPopupMenuSelectionFromUser(menu, where);
        if (chosen >= 1 && chosen <= static_cast<int>(ids.size())) AfxUserCommand(Frame(), ids[static_cast<size_t>(chosen - 1)]);
    }
    void ShowColourPopup(CBCGPRibbonColorButton* cb, wxWindow* under, const wxRect& r) {
        auto* pop = new ColourPopup(this, cb);
        g_colourPopup = pop;
        pop->Bind(wxEVT_DESTROY, [pop](wxWindowDestroyEvent& ev) {
            ev.Skip();
            if (g_colourPopup == pop) g_colourPopup = nullptr;
        });
        pop->Position(under->ClientToScreen(r.GetBottomLeft()), wxSize(0, 0));
        pop->Popup();
    }
    void ShowGalleryPopup(CBCGPRibbonPaletteButton* g, wxWindow* under) {
        auto* pop = new GalleryPopup(this, g, Frame());
        g_galleryPopup = pop;
        pop->Bind(wxEVT_DESTROY, [pop](wxWindowDestroyEvent& ev) {
            ev.Skip();
            if (g_galleryPopup == pop) g_galleryPopup = nullptr;
        });
        pop->Position(under->ClientToScreen(wxPoint(0, under->GetSize().y)), wxSize(0, 0));
        pop->Popup();
    }
    // A tab-row element: its menu below it (the Help button), else its command.
    void ActivateRowElement(CBCGPBaseRibbonElement* e) {
        HideTip();
        RowButton* b = nullptr;
        for (RowButton* r : right_)
            if (r->element == e) b = r;
        if (b) RunMenu(b, wxPoint(0, b->GetSize().y), e);
    }

    // Whether a native control of a panel has the focus; the toolkit's own
    // focus widget of the window counts too (it has one also while the
    // window is not the active one).
    bool ControlHasFocus(wxWindow* top) const {
        wxWindow* focus = wxWindow::FindFocus();
        GtkWidget* widget = GTK_IS_WINDOW(top->GetHandle()) ? gtk_window_get_focus(GTK_WINDOW(top->GetHandle())) : nullptr;
        for (auto& [e, w] : controls_) {
            if (focus && (focus == w || w->IsDescendant(focus))) return true;
            GtkWidget* own = w->GetHandle();
            if (widget && own && (widget == own || gtk_widget_is_ancestor(widget, own))) return true;
        }
        return false;
    }
    void Parts(::MorvalenRibbonParts* out) const {
        for (RowButton* b : left_) out->rowLeft.emplace_back(b->element ? b->element->GetID() : 0, b);
        for (RowButton* b : right_) out->rowRight.emplace_back(b->element ? b->element->GetID() : 0, b);
        for (auto& [e, w] : controls_) out->controls[e->GetID()] = w;
        for (auto& [gal, g] : galleries_) out->galleries[g->GetID()] = gal;
        for (const KeyTip& k : keyTips_) out->keyTips.push_back(k.label);
        CBCGPRibbonBar* m = Model();
        for (BackstageHost* b : g_backstages)
            if (CBCGPRibbonBackstageView* v = b->View(); v && m && v->GetRibbonBar() == m) {
                out->backstage = b;
                CDialog* page = v->GetPage();
                out->backstagePage = page ? MorvalenDisplayWindow(page->m_hWnd) : nullptr;
                for (auto& en : b->entries) out->backstageEntries.push_back(en.second);
            }
        if (tip_ && tip_->m_hWnd && tip_->IsWindowVisible()) out->tooltip = tip_.get();
        if (g_galleryPopup && g_galleryPopup->IsShown()) {
            out->galleryPopup = g_galleryPopup;
            out->galleryItems = g_galleryPopup->items;
            out->gallerySubItems = g_galleryPopup->subItems;
            out->galleryGrip = g_galleryPopup->grip;
        }
        if (g_colourPopup && g_colourPopup->IsShown()) {
            out->colourPopup = g_colourPopup;
            out->colourBoxes = g_colourPopup->boxes;
            out->colourOther = g_colourPopup->other;
        }
    }

    // Tooltips ------------------------------------------------------------------
    // The pointer rests on an element (on a gallery's item when item >= 0):
    // its tip shows after a while.
    void Hover(CBCGPBaseRibbonElement* e, wxWindow* over, wxPoint at, int item = -1) {
        if (e != tipElement_ || item != tipItem_) {
            HideTip();
            tipElement_ = e;
            tipItem_ = item;
            if (e) tipTimer_.StartOnce(400);
        }
        tipPoint_ = over->ClientToScreen(at);
        // The tip finds its element by the cursor in the framework's screen
        // coordinates, which start at the frame's place as the framework
        // knows it.
        wxPoint inBar = at;
        CBCGPRibbonBar* m = Model();
        if (m && InBar(over, &inBar)) {
            tipCursor_ = CPoint(inBar.x, inBar.y);
            m->ClientToScreen(&tipCursor_);
        } else {
            tipCursor_ = CPoint(tipPoint_.x, tipPoint_.y);
        }
        Prompt(e);
    }
    // The pointer left the elements: no tip, the idle message.
    void Leave() {
        HideTip();
        Prompt(nullptr);
    }
    // The status bar shows the prompt of the element under the pointer (its
    // description), and the idle message once the pointer leaves it.
    void Prompt(CBCGPBaseRibbonElement* e) {
        if (e == promptElement_) return;
        promptElement_ = e;
        auto* f = dynamic_cast<CFrameWnd*>(Frame());
        if (!f) return;
        if (e) f->SetMessageText(e->GetDescription());
        else f->SetMessageText(AFX_IDS_IDLEMESSAGE);
    }
    void ShowTip() {
        CBCGPRibbonBar* m = Model();
        if (!m || !tipElement_ || KeyTipsShown()) return;
        CBCGPBaseRibbonElement* e = tipElement_;
        CString label = e->GetToolTipText();
        if (auto* g = dynamic_cast<CBCGPRibbonPaletteButton*>(e); g && tipItem_ >= 0) label = g->GetItemToolTip(tipItem_);
        if (label.IsEmpty() && tipItem_ < 0) label = CString(NoAmp(e->GetText()).utf8_str().data());
        if (label.IsEmpty()) return;
        if (!tip_) {
            CRuntimeClass* rtc = CBCGPTooltipManager::Get().m_pToolTipClass;
            CObject* made = rtc ? rtc->CreateObject() : nullptr;
            tip_.reset(dynamic_cast<CBCGPToolTipCtrl*>(made));
            if (!tip_) {
                delete made;
                tip_ = std::make_unique<CBCGPToolTipCtrl>();
            }
            CBCGPToolTipParams params = CBCGPTooltipManager::Get().m_params;
            tip_->SetParams(&params);
            if (!tip_->Create(m)) {
                tip_.reset();
                return;
            }
        }
        tip_->SetWindowText(label);
        tip_->SetDescription(e->GetDescription());
        ::SetCursorPos(tipCursor_.x, tipCursor_.y);
        tip_->Popup(CPoint(tipPoint_.x, tipPoint_.y));
    }
    void HideTip() {
        tipTimer_.Stop();
        tipElement_ = nullptr;
        tipItem_ = -1;
        if (tip_ && tip_->m_hWnd && tip_->IsWindowVisible()) tip_->Hide();
    }

    // Key tips ------------------------------------------------------------------
    struct KeyTip {
        wxString keys;
        wxWindow* label;
    };
    bool KeyTipsShown() const { return !keyTips_.empty(); }
    void ShowKeyTips() {
        CBCGPRibbonBar* m = Model();
        if (!m) return;
        HideTip();
        auto add = [this](const CString& keys, wxWindow* over) {
            if (keys.IsEmpty()) return;
            auto* t = new wxStaticText(this, wxID_ANY, W(keys).Upper(), wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxALIGN_CENTER_HORIZONTAL);
            t->SetBackgroundColour(wxColour(255, 255, 200));
            t->SetForegroundColour(*wxBLACK);
            const wxPoint p = ScreenToClient(over->GetScreenPosition());
            t->Move(p.x + over->GetSize().x / 2 - t->GetSize().x / 2, p.y + over->GetSize().y - t->GetSize().y / 2);
            t->Raise();
            keyTips_.push_back(KeyTip{W(keys).Lower(), t});
        };
        for (CBCGPBaseRibbonElement* e : m->GetKeyTipElements()) {
            for (RowButton* b : left_)
                if (b->element == e) add(e->GetKeys(), b);
            for (RowButton* b : right_)
                if (b->element == e) add(e->GetKeys(), b);
        }
    }
    void HideKeyTips() {
        for (KeyTip& k : keyTips_) k.label->Destroy();
        keyTips_.clear();
    }
    bool Key(wxKeyEvent& e) {
        CBCGPRibbonBar* m = Model();
        if (!m) return false;
        const int code = e.GetKeyCode();
        if (m->IsBackstageViewActive()) {
            if (code == WXK_ESCAPE) {
                CallAfter([this] { CloseBackstage(); });
                return true;
            }
            if (code == WXK_ALT) return true;
            if (code < 0x80 && std::isalpha(code) && !e.ControlDown())
                for (BackstageHost* b : g_backstages)
                    if (CBCGPRibbonBackstageView* v = b->View(); v && v->GetRibbonBar() == m) return b->Key(std::tolower(code));
            return false;
        }
        if (code == WXK_ESCAPE && CloseExpandedPanel()) return true;
        // Alt pressed and released alone shows (or hides) the key tips; Alt
        // held with another key is that key's shortcut.
        if (code == WXK_ALT && !e.ControlDown() && !e.ShiftDown()) {
            altAlone_ = true;
            altTimer_.Start(kAltPollMs);
            return true;
        }
        altAlone_ = false;
        if (!KeyTipsShown()) return false;
        HideKeyTips();
        if (code == WXK_ESCAPE) return true;
        if (code >= 0x80 || !std::isalnum(code)) return false;
        // The key tip acts after the key's handling (it may open a menu).
        const CString keys(static_cast<char>(std::tolower(code)));
        CallAfter([this, keys] {
            if (CBCGPRibbonBar* bar = Model()) bar->OnKeyTip(keys);
        });
        return true;
    }
    // The model's dropped-down element: its menu below its button.
    void RunDroppedDown() {
        CBCGPRibbonBar* m = Model();
        CBCGPBaseRibbonElement* e = m ? m->GetDroppedDown() : nullptr;
        if (e) {
            RowButton* b = nullptr;
            for (RowButton* r : right_)
                if (r->element == e) b = r;
            for (RowButton* r : left_)
                if (r->element == e) b = r;
            if (b) {
                RunMenu(b, wxPoint(0, b->GetSize().y), e);
            } else {
                for (auto& [bar, elems] : bars_)
                    if (std::find(elems.begin(), elems.end(), e) != elems.end()) {
                        const wxRect r = bar->GetItemRect(static_cast<int>(e->GetID()));
                        RunMenu(bar, r.GetBottomLeft(), e);
                        break;
                    }
            }
        }
        if (CBCGPRibbonBar* bar = Model()) bar->CloseDropDown();
        droppingDown_ = false;
    }

    // Backstage -----------------------------------------------------------------
    void OpenBackstage() {
        HideTip();
        HideKeyTips();
        if (CBCGPRibbonBar* m = Model()) m->ShowBackstageView();
    }
    void CloseBackstage() {
        if (CBCGPRibbonBar* m = Model()) m->CloseBackstageView();
    }

    HWND h_;
    const int defaultRight_;
    bool syncing_ = false;
    bool measuring_ = false;   // building a page whose tab is not shown
    CString signature_;
    std::map<wxRibbonPage*, CBCGPRibbonCategory*> pageCategory_;
    std::map<wxRibbonButtonBar*, std::vector<CBCGPBaseRibbonElement*>> bars_;
    std::map<CBCGPBaseRibbonElement*, wxWindow*> controls_;
    std::map<wxRibbonGallery*, CBCGPRibbonPaletteButton*> galleries_;
    std::map<wxRibbonPanel*, UINT> launchers_;
    std::map<CBCGPBaseRibbonElement*, DWORD> imageKeys_;   // what the shown picture was drawn for
    std::vector<RowButton*> left_, right_;
    std::vector<KeyTip> keyTips_;
    bool droppingDown_ = false;
    bool rebuildPending_ = false, rebuildDue_ = false;
    static constexpr int kAltPollMs = 30;
    bool altAlone_ = false;   // Alt is down and no other key came since
    wxTimer altTimer_;
    std::unique_ptr<CBCGPToolTipCtrl> tip_;
    CBCGPBaseRibbonElement* tipElement_ = nullptr;
    int tipItem_ = -1;
    wxPoint tipPoint_;       // the pointer on the screen
    CPoint tipCursor_;       // the same in the framework's screen coordinates
    wxTimer tipTimer_;
    CBCGPBaseRibbonElement* promptElement_ = nullptr;   // whose prompt the status bar shows

public:
    std::map<int, wxString> labels_;   // labels of the buttons shown, by command id
};

void BackstageHost::Fill(CBCGPRibbonBackstageView* v) {
    list_->DestroyChildren();
    entries.clear();
    auto* col = new wxBoxSizer(wxVERTICAL);
    // The way back: closes the view.
    auto* back = new RowButton(list_, nullptr, wxNullBitmap, wxString::FromUTF8("\xE2\x86\x90"), true);
    const HWND h = h_;
    back->onClick = [h] {
        wxTheApp->CallAfter([h] {
            if (auto* view = dynamic_cast<CBCGPRibbonBackstageView*>(CWnd::FromHandlePermanent(h)); view && view->GetRibbonBar())
                view->GetRibbonBar()->CloseBackstageView();
        });
    };
    col->Add(back, 0, wxALL, 6);
    for (CBCGPBaseRibbonElement* e : v->GetEntries()) {
        if (!e->IsVisible() || e->GetKind() == Kind::Separator) continue;
        auto* row = new RowButton(list_, e, e->m_nSmallImageIndex >= 0 ? Image(e, false) : wxNullBitmap, NoAmp(e->GetText()), true);
        row->SetMinSize(wxSize(kListWidth - 12, 28));
        row->SetSize(wxSize(kListWidth - 12, 28));
        row->onClick = [h, e] {
            wxTheApp->CallAfter([h, e] {
                if (auto* view = dynamic_cast<CBCGPRibbonBackstageView*>(CWnd::FromHandlePermanent(h))) view->ClickEntry(e);
            });
        };
        col->Add(row, 0, wxLEFT | wxRIGHT | wxTOP, 6);
        entries.emplace_back(e, row);
    }
    list_->SetSizer(col);
    list_->Layout();
    watermarkId_ = v->m_nWatermark;
    CString path;
    watermark_ = wxNullBitmap;
    if (watermarkId_ && AfxGetResources().GetImagePath(watermarkId_, &path)) watermark_ = wxBitmap(W(path), wxBITMAP_TYPE_PNG);
}

void BackstageHost::Paint() {
    wxPaintDC dc(this);
    const wxSize z = GetClientSize();
    CBCGPRibbonBackstageView* v = View();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(Colour(v ? v->m_clrPage : RGB(255, 255, 255))));
    dc.DrawRectangle(kListWidth, 0, std::max(0, z.x - kListWidth), z.y);
    if (watermark_.IsOk())
        dc.DrawBitmap(watermark_, z.x - watermark_.GetWidth() - kPageMargin, z.y - watermark_.GetHeight() - kPageMargin, true);
}

// Return stays down for the framework while the command of a Return typed
// into an edit field runs, as it is for the command the kit's edit field
// sends from the key press.
class ReturnHeld {
public:
    ReturnHeld() {
        previous_ = AfxSetKeyStateHook(nullptr);
        AfxSetKeyStateHook([under = previous_](int vk) -> SHORT {
            if (vk == VK_RETURN) return static_cast<SHORT>(0x8000);
            return under ? under(vk) : 0;
        });
    }
    ~ReturnHeld() { AfxSetKeyStateHook(std::move(previous_)); }
    ReturnHeld(const ReturnHeld&) = delete;
    ReturnHeld& operator=(const ReturnHeld&) = delete;

private:
    AFX_KEYSTATE_HOOK previous_;
};

class StatusHost;
std::set<StatusHost*> g_statusHosts;

// The ribbon status bar: panes as texts, picture buttons, the combo box (with
// its edit field, or as a choice without one), check boxes and the progress
// element as native controls, made once for the elements shown and brought
// up to date on every change.
class StatusHost : public wxPanel {
public:
    StatusHost(wxWindow* parent, HWND h, const wxPoint& p, const wxSize& s)
        : wxPanel(parent, wxID_ANY, p, s, wxBORDER_SIMPLE), h_(h) {
        g_statusHosts.insert(this);
    }
    ~StatusHost() override { g_statusHosts.erase(this); }
    // True while the edit field of one of the bar's combo boxes has the
    // keyboard focus: the keys typed are the field's.
    bool EditHasFocus() const {
        const wxWindow* focus = wxWindow::FindFocus();
        for (auto& [e, w] : items_)
            if (dynamic_cast<wxComboBox*>(w) && focus && (focus == w || w->IsDescendant(const_cast<wxWindow*>(focus))))
                return true;
        return false;
    }
    void Sync() {
        auto* m = dynamic_cast<CBCGPRibbonStatusBar*>(CWnd::FromHandlePermanent(h_));
        if (!m) return;
        std::vector<CBCGPBaseRibbonElement*> shown;
        auto collect = [&](CBCGPBaseRibbonElement* e) {
            if (!e || !e->IsVisible()) return;
            if (auto* g = dynamic_cast<CBCGPRibbonButtonsGroup*>(e)) {
                for (int i = 0; i < g->GetCount(); ++i)
                    if (CBCGPBaseRibbonElement* b = g->GetButton(i); b && b->IsVisible()) shown.push_back(b);
            } else {
                shown.push_back(e);
            }
        };
        for (int i = 0; i < m->GetCount(); ++i) collect(m->GetElement(i));
        shown.push_back(nullptr);  // the space between the bar's two ends
        for (int i = 0; i < m->GetExCount(); ++i) collect(m->GetExElement(i));
        if (shown != shown_) Build(shown);
        bool resized = false;
        for (auto& [e, w] : items_) resized = Update(e, w) || resized;
        if (resized) Layout();
    }

private:
    void Build(const std::vector<CBCGPBaseRibbonElement*>& shown) {
        // A combo box's field goes with its control: the element, when it
        // is still there (a removed element is gone), loses the focus.
        for (auto& [e, w] : items_)
            if (dynamic_cast<wxComboBox*>(w) && std::find(shown.begin(), shown.end(), e) != shown.end())
                static_cast<CBCGPRibbonEdit*>(e)->OnUserFocus(FALSE);
        DestroyChildren();
        items_.clear();
        pushed_.clear();
        shown_ = shown;
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        for (CBCGPBaseRibbonElement* e : shown) {
            if (!e) {
                sizer->AddStretchSpacer();
                continue;
            }
            wxWindow* w = Make(e);
            if (!w) continue;
            items_.emplace_back(e, w);
            sizer->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
        }
        SetSizer(sizer);
        Layout();
    }
    wxWindow* Make(CBCGPBaseRibbonElement* e) {
        switch (e->GetKind()) {
        case Kind::Progress: {
            auto* pb = static_cast<CBCGPRibbonProgressBar*>(e);
            return new wxGauge(this, wxID_ANY, std::max(1, pb->GetRangeMax() - pb->GetRangeMin()), wxDefaultPosition,
                               wxSize(pb->m_nWidth, 16));
        }
        case Kind::Separator: return new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxSize(1, 16), wxLI_VERTICAL);
        case Kind::ComboBox: {
            auto* combo = static_cast<CBCGPRibbonComboBox*>(e);
            // A combo box of the bar tells its frame of the new selection as
            // a combo box control does.
            auto select = [this, combo](int i) {
                combo->OnUserSelect(i);
                CWnd* bar = CWnd::FromHandlePermanent(h_);
                if (CFrameWnd* frame = bar ? bar->GetParentFrame() : nullptr)
                    frame->SendMessage(WM_COMMAND, MAKEWPARAM(combo->GetID(), CBN_SELCHANGE), 0);
                if (CWinApp* app = AfxGetApp()) app->OnIdle(0);
            };
            const wxSize size(std::max(60, combo->m_nWidth + 40), -1);
            if (!combo->m_bHasEditBox) {
                auto* ch = new wxChoice(this, wxID_ANY, wxDefaultPosition, size);
                ch->Bind(wxEVT_CHOICE, [select](wxCommandEvent& ev) { select(ev.GetSelection()); });
                return ch;
            }
            auto* cb = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, size, 0, nullptr,
                                      wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
            const CString tip = e->GetToolTipText();
            if (!tip.IsEmpty()) cb->SetToolTip(W(tip));
            cb->Bind(wxEVT_COMBOBOX, [select](wxCommandEvent& ev) { select(ev.GetSelection()); });
            // Return sends the typed text as the element's command.
            cb->Bind(wxEVT_TEXT_ENTER, [combo, cb](wxCommandEvent&) {
                {
                    ReturnHeld held;
                    combo->OnUserEdit(C(cb->GetValue()));
                }
                if (CWinApp* app = AfxGetApp()) app->OnIdle(0);
            });
            // The frame asks the element whether its field has the focus.
            auto focus = [combo](bool on) {
                return [combo, on](wxFocusEvent& ev) {
                    ev.Skip();
                    combo->OnUserFocus(on);
                };
            };
            cb->Bind(wxEVT_SET_FOCUS, focus(true));
            cb->Bind(wxEVT_KILL_FOCUS, focus(false));
            return cb;
        }
        case Kind::CheckBox: {
            auto* c = new wxCheckBox(this, wxID_ANY, NoAmp(e->GetText()));
            c->Bind(wxEVT_CHECKBOX, [e, c](wxCommandEvent&) {
                // The command's update handler sets the check.
                c->SetValue(e->IsChecked() != 0);
                e->OnClick();
                if (CWinApp* app = AfxGetApp()) app->OnIdle(0);
            });
            return c;
        }
        case Kind::Button: {
            const wxBitmap picture = Image(e, false);
            if (*e->GetText() || !picture.IsOk()) break;
            auto* b = new wxBitmapButton(this, wxID_ANY, picture, wxDefaultPosition, wxDefaultSize,
                                         wxBU_EXACTFIT | wxBORDER_NONE);
            const CString tip = e->GetToolTipText();
            if (!tip.IsEmpty()) b->SetToolTip(W(tip));
            b->Bind(wxEVT_BUTTON, [e](wxCommandEvent&) {
                e->OnClick();
                if (CWinApp* app = AfxGetApp()) app->OnIdle(0);
            });
            return b;
        }
        default: break;
        }
        return new wxStaticText(this, wxID_ANY, NoAmp(e->GetText()));
    }
    // The control shows the element; true when its size may have changed.
    bool Update(CBCGPBaseRibbonElement* e, wxWindow* w) {
        if (w->IsThisEnabled() == static_cast<bool>(e->IsDisabled())) w->Enable(!e->IsDisabled());
        if (auto* g = dynamic_cast<wxGauge*>(w)) {
            auto* pb = static_cast<CBCGPRibbonProgressBar*>(e);
            const int range = std::max(1, pb->GetRangeMax() - pb->GetRangeMin());
            if (g->GetRange() != range) g->SetRange(range);
            if (g->GetValue() != pb->GetPos() - pb->GetRangeMin()) g->SetValue(pb->GetPos() - pb->GetRangeMin());
        } else if (auto* cb = dynamic_cast<wxComboBox*>(w)) {
            // Before the choice: some toolkit ports make the combo box a kind
            // of choice. The field shows the element's text when that
            // changed; what the user is typing stays until then.
            auto* combo = static_cast<CBCGPRibbonComboBox*>(e);
            wxArrayString items;
            for (int i = 0; i < combo->GetCount(); ++i) items.Add(W(combo->GetItem(i)));
            bool refill = false;
            if (cb->GetStrings() != items) {
                cb->Set(items);
                refill = true;
            }
            const wxString text = W(combo->GetEditText());
            auto at = pushed_.find(w);
            if (refill || at == pushed_.end() || at->second != text) {
                if (cb->GetValue() != text) cb->ChangeValue(text);
                pushed_[w] = text;
            }
        } else if (auto* ch = dynamic_cast<wxChoice*>(w)) {
            auto* combo = static_cast<CBCGPRibbonComboBox*>(e);
            wxArrayString items;
            for (int i = 0; i < combo->GetCount(); ++i) items.Add(W(combo->GetItem(i)));
            if (ch->GetStrings() != items) ch->Set(items);
            if (ch->GetSelection() != combo->GetCurSel()) ch->SetSelection(combo->GetCurSel());
        } else if (auto* c = dynamic_cast<wxCheckBox*>(w)) {
            if (c->GetValue() != (e->IsChecked() != 0)) c->SetValue(e->IsChecked() != 0);
        } else if (auto* t = dynamic_cast<wxStaticText*>(w)) {
            // A pane shows one line: line breaks (a command's prompt may
            // hold one) are blanks.
            wxString text = NoAmp(e->GetText());
            text.Replace("\r\n", " ");
            text.Replace("\r", " ");
            text.Replace("\n", " ");
            if (t->GetLabel() != text) {
                t->SetLabel(text);
                return true;
            }
        }
        return false;
    }

    HWND h_;
    std::vector<CBCGPBaseRibbonElement*> shown_;
    std::vector<std::pair<CBCGPBaseRibbonElement*, wxWindow*>> items_;
    // The text last shown in each combo box's field.
    std::map<wxWindow*, wxString> pushed_;
};

}  // namespace

void FillMenu(wxMenu& out, const CMenu& in, std::vector<UINT>* ids) {
    for (auto& it : in.Items()) {
        if (it.flags & MF_SEPARATOR) out.AppendSeparator();
        else if (it.popup) {
            auto* sub = new wxMenu;
            FillMenu(*sub, *it.popup, ids);
            out.AppendSubMenu(sub, NoAmp(it.text));
        } else {
            ids->push_back(it.id);
            wxMenuItem* mi = out.Append(static_cast<int>(ids->size()), NoAmp(it.text));
            mi->Enable(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        }
    }
}

wxWindow* CreateRibbonHost(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size) { return new RibbonHost(parent, h, pos, size); }
wxWindow* CreateBackstageHost(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size) {
    return new BackstageHost(parent, h, pos, size);
}
bool IsRibbonHost(wxWindow* w) { return dynamic_cast<RibbonHost*>(w) || dynamic_cast<BackstageHost*>(w); }
wxWindow* CreateStatusHost(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size) {
    return new StatusHost(parent, h, pos, size);
}
bool IsStatusHost(wxWindow* w) { return dynamic_cast<StatusHost*>(w) != nullptr; }
bool SyncStatusHost(wxWindow* w) {
    auto* s = dynamic_cast<StatusHost*>(w);
    if (s) s->Sync();
    return s != nullptr;
}
bool SyncRibbonHost(wxWindow* w) {
    if (auto* r = dynamic_cast<RibbonHost*>(w)) {
        r->Sync();
        return true;
    }
    if (auto* b = dynamic_cast<BackstageHost*>(w)) {
        b->Sync();
        return true;
    }
    return false;
}
bool RibbonHostKey(wxWindow* top, wxKeyEvent& e) {
    for (RibbonHost* r : g_hosts) {
        if (wxGetTopLevelParent(r) != top || !r->IsShownOnScreen()) continue;
        if (r->Key(e)) return true;
        // Keys typed into a native control of a panel stay with the control.
        if (r->ControlHasFocus(top)) {
            e.Skip();
            return true;
        }
    }
    // So do keys typed into the edit field of a status bar's combo box (Z,
    // S, P and Del there are the field's, not the view's or the frame's).
    for (StatusHost* s : g_statusHosts)
        if (wxGetTopLevelParent(s) == top && s->EditHasFocus()) {
            e.Skip();
            return true;
        }
    return false;
}
void RibbonHostParts(wxWindow* w, ::MorvalenRibbonParts* out) {
    auto* r = dynamic_cast<RibbonHost*>(w);
    if (!r) return;
    r->Parts(out);
}
std::map<int, std::string> RibbonHostLabels(wxWindow* w) {
    std::map<int, std::string> out;
    if (auto* r = dynamic_cast<RibbonHost*>(w))
        for (auto& [id, label] : r->labels_) out[id] = label.utf8_string();
    return out;
}

}  // namespace displaykit
