// Docking bars (BCGPDockingBar windows) on the screen. A docked bar shows a
// caption with its title, an auto-hide pin and a close box above its
// content. An auto-hidden bar is a tab at its side of the frame (the frame's
// layout gives it the strip's width); a click on the tab slides the bar out
// over the client area at its own width, and it slides back into its tab as
// soon as the focus is somewhere else.
#include <wx/wx.h>
#include <wx/dcbuffer.h>

#include <gtk/gtk.h>

#include <algorithm>

#undef _T
#include "platform/display/display_impl.h"
#include "platform/uikit/uikit.h"

namespace displaykit {
namespace {

constexpr int kCaption = 20;      // the caption's height
constexpr int kSlideSteps = 5;    // the slide's steps, kSlideStepMs apart
constexpr int kSlideStepMs = 20;
constexpr int kFocusPollMs = 100;

class DockPane : public wxWindow {
public:
    DockPane(wxWindow* parent, HWND h, const wxPoint& p, const wxSize& s)
        : wxWindow(parent, wxID_ANY, p, s, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS), h_(h), place_(p, s) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { Click(e.GetPosition()); });
        slide_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
        focus_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (slid_ && !HasFocusInside()) SlideIn();
        });
    }
    CBCGPDockingControlBar* Bar() const { return dynamic_cast<CBCGPDockingControlBar*>(CWnd::FromHandlePermanent(h_)); }
    bool AutoHidden() const {
        CBCGPDockingControlBar* b = Bar();
        return b && b->IsAutoHideMode();
    }
    bool RightSide() const {
        CBCGPDockingControlBar* b = Bar();
        return b && (b->GetCurrentAlignment() & CBRS_ALIGN_RIGHT);
    }
    // The place the frame's layout gives the bar.
    void Place(const wxRect& r) {
        place_ = r;
        if (!AutoHidden() && slid_) {
            slid_ = false;
            slide_.Stop();
            focus_.Stop();
        }
        if (!slid_ && GetRect() != r) SetSize(r);
        Refresh();
    }
    // The width the bar slides out to: the width it was created with.
    int OutWidth() const {
        CBCGPDockingControlBar* b = Bar();
        return std::max(kCaption * 3, b ? b->m_nDockedWidth : 200);
    }
    void SlideOut() {
        if (slid_) return;
        slid_ = true;
        step_ = 0;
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
        const int w = place_.width + (OutWidth() - place_.width) * step_ / kSlideSteps;
        const int x = RightSide() ? place_.GetRight() + 1 - w : place_.x;
        SetSize(x, place_.y, w, place_.height);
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
            dc.DrawRectangle(RightSide() ? 0 : z.x - 3, 4, 3, std::max(0, z.y - 8));
            dc.SetTextForeground(*wxBLACK);
            dc.SetFont(GetFont());
            const wxSize ts = dc.GetTextExtent(title);
            dc.DrawRotatedText(title, (z.x - ts.y) / 2, 8 + ts.x, 90);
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
    wxRect place_;
    bool slid_ = false;
    int step_ = 0;
    wxTimer slide_, focus_;
};

}  // namespace

wxWindow* CreateDockingPane(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size) { return new DockPane(parent, h, pos, size); }
bool IsDockingPane(wxWindow* w) { return dynamic_cast<DockPane*>(w) != nullptr; }
void PlaceDockingPane(wxWindow* w, const wxRect& place) {
    if (auto* p = dynamic_cast<DockPane*>(w)) p->Place(place);
}
bool DockingPaneSlidOut(wxWindow* w) {
    auto* p = dynamic_cast<DockPane*>(w);
    return p && p->IsSlidOut();
}

}  // namespace displaykit
