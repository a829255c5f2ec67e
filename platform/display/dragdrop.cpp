// Drag and drop with other programs and the drag picture of the docking
// bars: a window whose extended style accepts files (WS_EX_ACCEPTFILES)
// takes the text/uri-list of a drop (XDND); its local files reach it as
// WM_DROPFILES. The picture that follows a drag from a bar is a borderless
// window of its own, shaped to the picture's opaque pixels.
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/popupwin.h>
#include <wx/region.h>

#include "platform/display/display_impl.h"
#include "platform/uikit/dragimage.h"
#include "platform/winapi/dropfiles.h"

namespace displaykit {

namespace {

// The raw text/uri-list of a drop, read by the platform's reader (local
// regular files only).
class UriListTarget : public wxDropTarget {
public:
    explicit UriListTarget(HWND h) : wxDropTarget(new wxCustomDataObject(wxDataFormat("text/uri-list"))), h_(h) {}
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override {
        if (!GetData()) return wxDragNone;
        auto* data = static_cast<wxCustomDataObject*>(GetDataObject());
        const std::string text(static_cast<const char*>(data->GetData()), data->GetSize());
        const std::vector<std::string> files = ReadUriList(text);
        if (files.empty() || !::IsWindow(h_)) return wxDragNone;
        HANDLE drop = AfxMakeDropFiles(files, POINT{x, y});
        ::SendMessage(h_, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        // The receiver frees it; one that does not take the message leaves it here.
        DragFinish(drop);
        return def == wxDragMove ? wxDragCopy : def;
    }
    wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult def) override {
        return def == wxDragMove ? wxDragCopy : def;
    }

private:
    HWND h_;
};

// The drag picture: a pop-up window, shaped to the picture so that only its
// opaque pixels show. A pop-up takes its place and size from the program
// alone; a top-level frame is sized by the window manager, and without one
// it came up 1 x 1 and the picture was not seen.
class OverlayHost : public IDragImageHost {
public:
    void Show(const std::vector<DWORD>& pixels, int w, int h, POINT topLeft) override {
        Hide();
        if (w <= 0 || h <= 0 || pixels.size() < static_cast<size_t>(w) * h) return;
        const wxImage image = PixelImage(pixels.data(), w, h);
        bitmap_ = wxBitmap(image);
        popup_ = new wxPopupWindow(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxBORDER_NONE | wxFRAME_SHAPED);
        popup_->SetSize(topLeft.x, topLeft.y, w, h);
        // Destroyed with its parent, it is forgotten.
        popup_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == popup_) popup_ = nullptr;
            e.Skip();
        });
        popup_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(popup_);
            dc.DrawBitmap(bitmap_, 0, 0, true);
        });
        wxImage mask = image;
        if (!mask.HasMask()) mask.ConvertAlphaToMask();
        popup_->SetShape(wxRegion(wxBitmap(mask)));
        popup_->Show();
        popup_->Update();
    }
    void Move(POINT topLeft) override {
        if (popup_) popup_->Move(topLeft.x, topLeft.y);
    }
    void Hide() override {
        if (!popup_) return;
        popup_->Destroy();
        popup_ = nullptr;
    }

private:
    wxPopupWindow* popup_ = nullptr;
    wxBitmap bitmap_;
};

OverlayHost* g_overlay = nullptr;

} // namespace

void AcceptDroppedFiles(wxWindow* w, HWND h) {
    if (w && !w->GetDropTarget()) w->SetDropTarget(new UriListTarget(h));
}

void StartDragOverlay() {
    if (g_overlay) return;
    g_overlay = new OverlayHost;
    SetDragImageHost(g_overlay);
}

void StopDragOverlay() {
    if (!g_overlay) return;
    SetDragImageHost(nullptr);
    g_overlay->Hide();
    delete g_overlay;
    g_overlay = nullptr;
}

} // namespace displaykit
