// The framework's popup menus (CMenu::TrackPopupMenu) on the display: a
// native popup menu at the point, and the command the user picks from it.
#include <wx/menu.h>
#include <wx/window.h>

#undef _T
#include "platform/display/display.h"
#include "platform/display/display_impl.h"

UINT displaykit::NativePopupMenu(const CMenu& menu, CPoint screen, CWnd* owner) {
    wxWindow* at = owner && owner->m_hWnd ? MorvalenDisplayWindow(owner->m_hWnd) : nullptr;
    if (!at) return 0;
    wxMenu native;
    std::vector<UINT> ids;
    FillMenu(native, menu, &ids);
    if (ids.empty()) return 0;
    // The framework's screen point in the owner's client area, which is the
    // native window's.
    CPoint client(screen);
    owner->ScreenToClient(&client);
    const int chosen = at->GetPopupMenuSelectionFromUser(native, wxPoint(client.x, client.y));
    return chosen >= 1 && chosen <= static_cast<int>(ids.size()) ? ids[static_cast<size_t>(chosen - 1)] : 0;
}
