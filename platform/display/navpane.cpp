// The navigation pane of a property sheet as real widgets: a panel in a
// darker shade than the dialog, holding one button per page with the page's
// icon above its title. A click on a button goes to the framework as the
// button's click; the pane activates the page.
#include <wx/wx.h>
#undef _T

#include <vector>

#include "platform/display/display_impl.h"
#include "afxdlgs.h"
#include "platform/mfc/win/wndstate.h"

namespace displaykit {

namespace {

CPropertySheetNavPane* PaneOf(HWND h) { return dynamic_cast<CPropertySheetNavPane*>(CWnd::FromHandle(h)); }

// Image n of the list with its transparency; an invalid bitmap when the list
// has no such image.
wxBitmap ListImage(const CImageList* list, int n) {
    const std::vector<DWORD>* px = list ? list->GetImagePixels(n) : nullptr;
    const int w = list ? list->m_cx : 0, h = list ? list->m_cy : 0;
    if (!px || w <= 0 || h <= 0 || px->size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return wxBitmap();
    return wxBitmap(PixelImage(px->data(), w, h));
}

}  // namespace

wxWindow* CreateSheetNavigationPart(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size) {
    AFX_WNDSTATE* st = AfxGetWndState(h);
    if (!st) return nullptr;
    if (PaneOf(h)) {
        auto* panel = new wxPanel(parent, wxID_ANY, pos, size, wxBORDER_SUNKEN);
        panel->SetBackgroundColour(wxColour(128, 128, 128));
        return panel;
    }
    CPropertySheetNavPane* pane = PaneOf(st->parent);
    if (!pane || st->kind != AfxCtl::Button) return nullptr;
    auto* b = new wxButton(parent, wxID_ANY, NoAmp(st->text), pos, size);
    const int page = static_cast<int>(st->id) - static_cast<int>(CPropertySheetNavPane::kFirstButtonId);
    const wxBitmap icon = ListImage(pane->m_pImages, page);
    if (icon.IsOk()) {
        b->SetBitmap(icon, wxTOP);
        b->SetBitmapMargins(0, 2);
    }
    b->Bind(wxEVT_BUTTON, [h](wxCommandEvent&) {
        if (CWnd* w = CWnd::FromHandle(h)) AfxUserClick(w);
    });
    return b;
}

}  // namespace displaykit
