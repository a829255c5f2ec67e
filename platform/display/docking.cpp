// Docking bars (BCGPDockingBar windows) on the screen. A docked bar shows a
// caption with its title, an auto-hide pin and a close box above its
// content. An auto-hidden bar is a tab at its side of the frame (the frame's
// layout gives it the strip's width); a click on the tab slides the bar out
// over the client area at its own width (at the top or bottom: its own
// height), and it slides back into its tab as soon as the focus is somewhere
// else. A bar dragged by its caption floats in a window of its own, which
// follows the pointer; released near an edge of its frame it docks at that
// side (the nearest edge where the bar may dock). The frame's layout places the
// docked bars, so the drag follows the pointer itself (polled, which keeps
// working while the bar moves from one window into another).
#include <wx/wx.h>
#include <wx/dcbuffer.h>
#include <wx/weakref.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <set>

#undef _T
#include "platform/display/display_impl.h"
#include "platform/uikit/uikit.h"

namespace displaykit {
namespace {

constexpr int kCaption = 20;      // the caption's height
constexpr int kSlideSteps = 5;    // the slide's steps, kSlideStepMs apart
constexpr int kSlideStepMs = 20;
constexpr int kFocusPollMs = 100;
constexpr int kDragPollMs = 15;
constexpr int kDragStart = 8;     // pixels the pointer moves before a drag floats the bar
constexpr int kDockZone = 40;     // pixels from a frame edge where a release docks

class DockPane : public wxWindow {
public:
    DockPane(wxWindow* parent, HWND h, const wxPoint& p, const wxSize& s)
        : wxWindow(parent, wxID_ANY, p, s, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS), h_(h), place_(p, s) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { Click(e.GetPosition()); });
        slide_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
        drag_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Drag(); });
        focus_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (slid_ && !HasFocusInside()) SlideIn();
        });
    }
    CBCGPDockingControlBar* Bar() const { return dynamic_cast<CBCGPDockingControlBar*>(CWnd::FromHandlePermanent(h_)); }
    bool AutoHidden() const {
        CBCGPDockingControlBar* b = Bar();
        return b && b->IsAutoHideMode();
    }
    DWORD Side() const {
        CBCGPDockingControlBar* b = Bar();
        return b ? b->DockedSide() : static_cast<DWORD>(CBRS_ALIGN_LEFT);
    }
    bool Horizontal() const { return Side() == CBRS_ALIGN_TOP || Side() == CBRS_ALIGN_BOTTOM; }
    // The place the frame's layout gives the bar.
    void Place(const wxRect& r) {
        if (floating_) {
            place_ = r;
            return;
        }
        if (!AutoHidden() && slid_) {
            slid_ = false;
            slide_.Stop();
            focus_.Stop();
        }
        // The bar's own move to its slid-out place comes back here.
        if (slid_ && r == out_) return;
        place_ = r;
        if (!slid_ && GetRect() != r) SetSize(r);
        if (IsTab()) HoldContent();
        else ReleaseContent();
        Refresh();
    }
    // A tab shows only its caption: the bar's windows wait until it slides
    // out (or docks), so that a click on the tab reaches the tab.
    bool IsTab() const { return AutoHidden() && !slid_ && !floating_; }
    void HoldContent() {
        for (wxWindow* c : GetChildren())
            if (c->IsShown()) {
                held_.insert(c);
                c->Hide();
            }
    }
    void ReleaseContent() {
        for (wxWindow* c : GetChildren())
            if (held_.count(c)) c->Show();
        held_.clear();
    }
    // The visibility the bar's framework gives one of its windows: a tab
    // keeps it for later.
    bool Hold(wxWindow* child, bool visible) {
        if (!IsTab()) return false;
        if (visible) held_.insert(child);
        else held_.erase(child);
        if (child->IsShown()) child->Hide();
        return true;
    }
    // The bar's framework window takes the place the bar slides out to (or
    // its tab's again), so that it lays its windows out at that size.
    // With release the bar's windows show once they are laid out there.
    void MoveBar(const wxRect& r, bool release = false) {
        const HWND h = h_;
        CallAfter([this, h, r, release] {
            if (auto* bar = dynamic_cast<CBCGPDockingControlBar*>(CWnd::FromHandlePermanent(h)))
                bar->MoveWindow(r.x, r.y, r.width, r.height);
            if (release && slid_) ReleaseContent();
        });
    }
    // The tabs of this side of the frame: the union of their places.
    wxRect Strip() const {
        wxRect strip = place_;
        if (!GetParent()) return strip;
        for (wxWindow* w : GetParent()->GetChildren()) {
            auto* other = dynamic_cast<DockPane*>(w);
            if (other && other != this && other->IsShown() && other->AutoHidden() && !other->floating_ &&
                other->Side() == Side())
                strip.Union(other->place_);
        }
        return strip;
    }
    // The bar slides out beside its side's tabs, which stay in sight and
    // can be clicked.
    wxRect OutRect() const {
        const wxRect strip = Strip();
        if (Horizontal()) {
            const int h = OutHeight();
            return wxRect(place_.x, Side() == CBRS_ALIGN_BOTTOM ? strip.y - h : strip.GetBottom() + 1, place_.width, h);
        }
        const int w = OutWidth();
        return wxRect(Side() == CBRS_ALIGN_RIGHT ? strip.x - w : strip.GetRight() + 1, place_.y, w, place_.height);
    }
    // The width the bar slides out to: the width it was created with.
    int OutWidth() const {
        CBCGPDockingControlBar* b = Bar();
        return std::max(kCaption * 3, b ? b->m_nDockedWidth : 200);
    }
    // The height it slides out to at the top or bottom: the height it was
    // created with, at most half of its frame's client height.
    int OutHeight() const {
        CBCGPDockingControlBar* b = Bar();
        const int half = GetParent() ? GetParent()->GetClientSize().y / 2 : 200;
        return std::max(kCaption * 3, std::min(b ? b->m_nDockedHeight : 200, half));
    }
    void SlideOut() {
        if (slid_) return;
        slid_ = true;
        step_ = 0;
        out_ = OutRect();
        // The windows wait for the framework's layout at the slid-out size:
        // shown at the tab's width the toolkit has no room for their scroll
        // bars.
        MoveBar(out_, true);
        Raise();
        SetFocus();
        slide_.Start(kSlideStepMs);
        focus_.Start(kFocusPollMs);
    }
    void SlideIn() {
        slid_ = false;
        slide_.Stop();
        focus_.Stop();
        SetSize(place_);
        HoldContent();
        MoveBar(place_);
        Refresh();
    }
    bool IsSlidOut() const { return slid_; }
    // One step of the slide: the width grows towards its full size.
    void Step() {
        if (!slid_) {
            slide_.Stop();
            return;
        }
        step_ = std::min(kSlideSteps, step_ + 1);
        // It grows out of the tabs' edge to its full size.
        if (Horizontal()) {
            const int h = std::max(1, out_.height * step_ / kSlideSteps);
            const int y = Side() == CBRS_ALIGN_BOTTOM ? out_.GetBottom() + 1 - h : out_.y;
            SetSize(out_.x, y, out_.width, h);
        } else {
            const int w = std::max(1, out_.width * step_ / kSlideSteps);
            const int x = Side() == CBRS_ALIGN_RIGHT ? out_.GetRight() + 1 - w : out_.x;
            SetSize(x, out_.y, w, out_.height);
        }
        Refresh();
        if (step_ == kSlideSteps) slide_.Stop();
    }
    // Whether the focus is in the bar: the toolkit's focus window, or the
    // focus widget of the frame (which it keeps also while the frame is not
    // the active window).
    bool HasFocusInside() const {
        wxWindow* f = wxWindow::FindFocus();
        if (f && (f == this || IsDescendant(f))) return true;
        wxWindow* top = wxGetTopLevelParent(const_cast<DockPane*>(this));
        GtkWidget* widget = top && GTK_IS_WINDOW(top->GetHandle()) ? gtk_window_get_focus(GTK_WINDOW(top->GetHandle())) : nullptr;
        GtkWidget* own = GetHandle();
        return widget && own && (widget == own || gtk_widget_is_ancestor(widget, own));
    }
    wxRect CloseBox() const { return wxRect(GetClientSize().x - kCaption, 0, kCaption, kCaption); }
    wxRect PinBox() const { return wxRect(GetClientSize().x - 2 * kCaption, 0, kCaption, kCaption); }
    void Click(wxPoint p) {
        CBCGPDockingControlBar* b = Bar();
        if (!b) return;
        if (AutoHidden() && !slid_) {
            SlideOut();
            return;
        }
        SetFocus();
        if (p.y < kCaption && !CloseBox().Contains(p) && !PinBox().Contains(p) && (b->m_dwBCGStyle & CBRS_BCGP_FLOAT)) {
            dragFrom_ = ClientToScreen(p);
            grip_ = p;
            dragging_ = true;
            drag_.Start(kDragPollMs);
            return;
        }
        if (CloseBox().Contains(p) && (b->m_dwBCGStyle & CBRS_BCGP_CLOSE)) {
            const HWND h = h_;
            CallAfter([h] {
                if (auto* bar = dynamic_cast<CBCGPDockingControlBar*>(CWnd::FromHandlePermanent(h))) bar->ShowControlBar(FALSE, FALSE, FALSE);
            });
        } else if (PinBox().Contains(p) && (b->m_dwBCGStyle & CBRS_BCGP_AUTOHIDE)) {
            const HWND h = h_;
            const bool hide = !b->IsAutoHideMode();
            slid_ = false;
            slide_.Stop();
            focus_.Stop();
            CallAfter([h, hide] {
                if (auto* bar = dynamic_cast<CBCGPDockingControlBar*>(CWnd::FromHandlePermanent(h)))
                    bar->SetAutoHideMode(hide, bar->GetCurrentAlignment());
            });
        }
    }
    // The drag by the caption: a first move floats the bar, its window then
    // follows the pointer; the release docks it near a frame edge.
    void Drag() {
        const wxMouseState ms = wxGetMouseState();
        const wxPoint at = ms.GetPosition();
        if (!ms.LeftIsDown()) {
            drag_.Stop();
            dragging_ = false;
            if (floating_) DropAt(at);
            return;
        }
        if (!floating_) {
            if (std::abs(at.x - dragFrom_.x) + std::abs(at.y - dragFrom_.y) < kDragStart) return;
            Float(at);
        }
        if (floatFrame_) floatFrame_->Move(at - grip_);
    }
    void Float(wxPoint at) {
        CBCGPDockingControlBar* b = Bar();
        wxWindow* top = wxGetTopLevelParent(this);
        if (!b || !top) return;
        home_ = GetParent();
        // From the top or bottom the bar floats at its own width.
        const wxSize size = Horizontal() ? wxSize(OutWidth(), std::max(kCaption * 3, GetSize().y))
                                         : wxSize(std::max(OutWidth(), GetSize().x), GetSize().y);
        // The pointer keeps its place on the caption, left of the pin.
        grip_.x = std::min(grip_.x, std::max(0, size.x - 2 * kCaption - 1));
        floatFrame_ = new wxFrame(top, wxID_ANY, NoAmp(b->GetCaption()), at - grip_, wxDefaultSize,
                                  wxBORDER_SIMPLE | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT);
        floatFrame_->SetClientSize(size);
        Reparent(floatFrame_);
        SetSize(wxRect(wxPoint(0, 0), size));
        floatFrame_->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) { e.Veto(); });
        floatFrame_->Show();
        floating_ = true;
        // The frame's layout leaves the bar out.
        if (CBCGPFrameImpl* site = b->m_pDockSite) {
            auto& d = site->m_docked;
            d.erase(std::remove(d.begin(), d.end(), b), d.end());
        }
        b->m_bDocked = FALSE;
        if (CFrameWnd* f = b->GetParentFrame()) f->RecalcLayout();
    }
    void DropAt(wxPoint at) {
        CBCGPDockingControlBar* b = Bar();
        wxWindow* top = wxGetTopLevelParent(home_ ? home_ : this);
        if (!b || !top || !home_) return;
        const wxRect area(top->GetScreenPosition(), top->GetClientSize());
        // The nearest edge within the zone where the bar may dock.
        const struct {
            DWORD side;
            int distance;
        } edges[] = {{CBRS_ALIGN_LEFT, std::abs(at.x - area.x)},
                     {CBRS_ALIGN_RIGHT, std::abs(at.x - area.GetRight())},
                     {CBRS_ALIGN_TOP, std::abs(at.y - area.y)},
                     {CBRS_ALIGN_BOTTOM, std::abs(at.y - area.GetBottom())}};
        DWORD side = 0;
        int best = kDockZone;
        for (const auto& e : edges)
            if ((b->m_dwEnabledAlign & e.side) && e.distance < best) {
                side = e.side;
                best = e.distance;
            }
        if (!side) return;
        Reparent(home_);
        floatFrame_->Destroy();
        floatFrame_ = nullptr;
        floating_ = false;
        b->m_dwAlign = side;
        CFrameWnd* f = b->GetParentFrame();
        if (auto* mdi = dynamic_cast<CBCGPMDIFrameWnd*>(f)) mdi->DockControlBar(b);
        else if (auto* sdi = dynamic_cast<CBCGPFrameWnd*>(f)) sdi->DockControlBar(b);
        SetSize(place_);
        Refresh();
    }
    bool IsFloating() const { return floating_; }
    wxWindow* FloatingWindow() const { return floatFrame_; }
    ~DockPane() override {
        // The bar's window goes; the window it floated in goes after it.
        if (floatFrame_) {
            wxWeakRef<wxFrame> f(floatFrame_);
            f->Hide();
            wxTheApp->CallAfter([f] {
                if (f) f->Destroy();
            });
        }
    }

    void Paint() {
        wxAutoBufferedPaintDC dc(this);
        const wxSize z = GetClientSize();
        CBCGPDockingControlBar* b = Bar();
        const wxString title = b ? NoAmp(b->GetCaption()) : wxString();
        dc.SetPen(*wxTRANSPARENT_PEN);
        if (AutoHidden() && !slid_) {
            // The tab: the caption written upwards along the strip.
            dc.SetBrush(wxBrush(wxColour(225, 230, 240)));
            dc.DrawRectangle(0, 0, z.x, z.y);
            dc.SetBrush(wxBrush(wxColour(43, 87, 154)));
            dc.SetTextForeground(*wxBLACK);
            dc.SetFont(GetFont());
            const wxSize ts = dc.GetTextExtent(title);
            // The accent line on the edge towards the client area; at the
            // top or bottom the caption is written along the strip.
            switch (Side()) {
            case CBRS_ALIGN_TOP:
                dc.DrawRectangle(4, z.y - 3, std::max(0, z.x - 8), 3);
                dc.DrawText(title, 8, (z.y - ts.y) / 2);
                break;
            case CBRS_ALIGN_BOTTOM:
                dc.DrawRectangle(4, 0, std::max(0, z.x - 8), 3);
                dc.DrawText(title, 8, (z.y - ts.y) / 2);
                break;
            case CBRS_ALIGN_RIGHT:
                dc.DrawRectangle(0, 4, 3, std::max(0, z.y - 8));
                dc.DrawRotatedText(title, (z.x - ts.y) / 2, 8 + ts.x, 90);
                break;
            default:
                dc.DrawRectangle(z.x - 3, 4, 3, std::max(0, z.y - 8));
                dc.DrawRotatedText(title, (z.x - ts.y) / 2, 8 + ts.x, 90);
                break;
            }
            return;
        }
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(0, 0, z.x, z.y);
        dc.SetBrush(wxBrush(wxColour(43, 87, 154)));
        dc.DrawRectangle(0, 0, z.x, kCaption);
        dc.SetTextForeground(*wxWHITE);
        dc.SetFont(GetFont());
        dc.DrawText(title, 6, (kCaption - dc.GetTextExtent(title).y) / 2);
        // The pin (auto-hide) and the close box.
        dc.SetPen(*wxWHITE_PEN);
        const wxRect pin = PinBox().Deflate(6), close = CloseBox().Deflate(6);
        dc.DrawLine(pin.x, pin.y + pin.height / 2, pin.GetRight(), pin.y + pin.height / 2);
        dc.DrawLine(pin.x + pin.width / 2, pin.y, pin.x + pin.width / 2, pin.GetBottom());
        dc.DrawLine(close.GetTopLeft(), close.GetBottomRight());
        dc.DrawLine(close.GetTopRight(), close.GetBottomLeft());
        dc.SetPen(wxPen(wxColour(160, 160, 160)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(0, 0, z.x, z.y);
    }

private:
    HWND h_;
    wxRect place_, out_;
    std::set<wxWindow*> held_;
    bool slid_ = false;
    int step_ = 0;
    wxTimer slide_, focus_, drag_;
    bool dragging_ = false, floating_ = false;
    wxPoint dragFrom_, grip_;
    wxWindow* home_ = nullptr;
    wxFrame* floatFrame_ = nullptr;
};

}  // namespace

wxWindow* CreateDockingPane(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size) { return new DockPane(parent, h, pos, size); }
bool IsDockingPane(wxWindow* w) { return dynamic_cast<DockPane*>(w) != nullptr; }
void PlaceDockingPane(wxWindow* w, const wxRect& place) {
    if (auto* p = dynamic_cast<DockPane*>(w)) p->Place(place);
}
wxWindow* DockingPaneFloatingWindow(wxWindow* w) {
    auto* p = dynamic_cast<DockPane*>(w);
    return p ? p->FloatingWindow() : nullptr;
}
bool DockingPaneHolds(wxWindow* child, bool visible) {
    auto* p = child ? dynamic_cast<DockPane*>(child->GetParent()) : nullptr;
    return p && p->Hold(child, visible);
}
bool DockingPaneSlidOut(wxWindow* w) {
    auto* p = dynamic_cast<DockPane*>(w);
    return p && p->IsSlidOut();
}

}  // namespace displaykit
