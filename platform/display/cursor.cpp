// The cursors made at run time, shown by the toolkit: the cursor's look
// (opaque and transparent pixels) with its hot spot.
#include <wx/wx.h>
#include <wx/cursor.h>
#include <wx/image.h>

#undef _T
#include "platform/display/cursor_impl.h"
#include "platform/display/display_impl.h"

namespace {

// The toolkit's cursor of the last handle shown: SetCursor comes with every
// mouse move, mostly with the same handle.
struct LastCursor {
    HCURSOR handle = nullptr;
    wxCursor cursor;
};
LastCursor& Last() {
    static LastCursor last;
    return last;
}

bool MakeNative(HCURSOR h, wxCursor* out) {
    AFX_ICONIMAGE look;
    if (!AfxGetIconImage(h, &look) || look.width <= 0 || look.height <= 0) return false;
    wxImage img = displaykit::PixelImage(look.pixels.data(), look.width, look.height);
    img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, look.hot.x);
    img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, look.hot.y);
    *out = wxCursor(img);
    return out->IsOk();
}

}  // namespace

bool DisplayShowMadeCursor(HCURSOR h) {
    if (!h) {
        // No cursor: none is shown over the program's windows.
        wxSetCursor(wxCursor(wxCURSOR_BLANK));
        return true;
    }
    if (!AfxIsMadeIcon(h)) return false;
    LastCursor& last = Last();
    if (last.handle != h || !last.cursor.IsOk()) {
        wxCursor made;
        if (!MakeNative(h, &made)) return false;
        last.handle = h;
        last.cursor = made;
    }
    wxSetCursor(last.cursor);
    return true;
}
