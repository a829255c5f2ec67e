// What the files of the display share: text conversion between the
// framework's UTF-8 strings and the toolkit's, a re-entry guard, and the
// entry points of the ribbon host (ribbonhost.cpp) and the docking bars
// (docking.cpp) that the backend calls.
#pragma once

#include <wx/string.h>

#include <map>
#include <string>
#include <vector>

#undef _T
#include "afxwin.h"

class wxWindow;
class wxKeyEvent;
class wxPoint;
class wxSize;
class wxRect;
class wxMenu;
class wxImage;
struct MorvalenRibbonParts;

namespace displaykit {

inline wxString W(const CString& s) { return wxString::FromUTF8(s.GetString()); }
inline CString C(const wxString& s) { return CString(s.utf8_str().data()); }
// A label without its mnemonic marks ("&&" stays one '&').
inline wxString NoAmp(const CString& s) {
    wxString t = W(s);
    t.Replace("&&", "\x01");
    t.Replace("&", "");
    t.Replace("\x01", "&");
    return t;
}

// The bridge of the clipboard store to the X clipboard (clipbridge.cpp),
// from the display's start to its stop.
void StartClipboardBridge();
void StopClipboardBridge();
// Whether the bridge owns the X clipboard.
bool ClipboardBridgeOwns();
// Reads the targets of the X clipboard's owner now into the store (waiting
// for the answer); false while the bridge owns it or no answer came.
bool ReadClipboardOwnerFormats();
// Hands what the bridge offers to a running clipboard manager (SAVE_TARGETS);
// true once the manager has fetched a copy or taken the clipboard over.
bool StoreClipboardWithManager();

struct Guard {
    bool& flag;
    bool old;
    explicit Guard(bool& f) : flag(f), old(f) { flag = true; }
    ~Guard() { flag = old; }
};

// An image of w * h pixels 0xAARRGGBB (alpha 0 transparent), rows top down.
wxImage PixelImage(const DWORD* px, int w, int h);

// The items of a framework menu appended to a native menu; native item n + 1
// stands for the command (*ids)[n] (the toolkit takes no ids above 0x7FFF).
void FillMenu(wxMenu& out, const CMenu& in, std::vector<UINT>* ids);
// Shows the menu natively at the screen point over the owner's window; the
// command chosen, 0 for none (popupmenu.cpp).
UINT NativePopupMenu(const CMenu& menu, CPoint screen, CWnd* owner);

// The ribbon bar of a BCGPRibbonBar window, and the backstage view of a
// BCGPBackstageView window (both "ribbon hosts" below).
wxWindow* CreateRibbonHost(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size);
wxWindow* CreateBackstageHost(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size);
// Shows the model again; false when the window is no ribbon host.
bool SyncRibbonHost(wxWindow* w);
bool IsRibbonHost(wxWindow* w);
// The ribbon status bar of a BCGPRibbonStatusBar window, its elements as
// native controls; Sync: false when the window is none.
wxWindow* CreateStatusHost(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size);
bool SyncStatusHost(wxWindow* w);
bool IsStatusHost(wxWindow* w);
// A key pressed in the top-level window top: the ribbon's key tips (Alt, then
// a tip's letter) and Escape in the backstage view, and keys typed into a
// native control of a panel (skipped on to the control). True when the key
// needs nothing more from the backend.
bool RibbonHostKey(wxWindow* top, wxKeyEvent& e);
// The button labels the ribbon host shows, by command id.
std::map<int, std::string> RibbonHostLabels(wxWindow* w);
// The native parts of the ribbon host, for tests.
void RibbonHostParts(wxWindow* w, ::MorvalenRibbonParts* out);

// A docking bar (BCGPDockingBar window): a caption above its content while
// docked, a tab at its side while auto-hidden that slides the bar out.
wxWindow* CreateDockingPane(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size);
bool IsDockingPane(wxWindow* w);
// The place the frame's layout gives the bar (a slid-out bar keeps its
// width until it slides back).
void PlaceDockingPane(wxWindow* w, const wxRect& place);
// Whether an auto-hidden bar is slid out.
// Whether a window of a bar that is a tab is kept hidden (its visibility
// kept for the bar's slide out).
bool DockingPaneHolds(wxWindow* child, bool visible);
bool DockingPaneSlidOut(wxWindow* w);
// The window a floating bar floats in; null while it is docked.
wxWindow* DockingPaneFloatingWindow(wxWindow* w);

// The row of a kit tab control (BCGPTabWnd window): its tabs with icons and
// labels; a click activates a tab or closes it, a resting pointer shows its tip.
wxWindow* CreateTabRow(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size);
bool IsTabRow(wxWindow* w);
// Where the row lies in the control's rectangle (its top or bottom strip).
wxRect TabRowPlace(wxWindow* w, const wxRect& control);
// Shows the control's tabs again; false when the window is no tab row.
bool SyncTabRow(wxWindow* w);

// The navigation pane of a property sheet and its page buttons (a page's icon
// above its title); null for any other window.
wxWindow* CreateSheetNavigationPart(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size);

// The list control: a report list showing the rows' state and small images,
// with the framework's label edits in the toolkit's editor.
wxWindow* CreateListHost(wxWindow* parent, HWND h, const wxPoint& pos, const wxSize& size);
// Shows the list's state again; false when the window is no list host.
bool SyncListHost(wxWindow* w);

// A window that accepts files (WS_EX_ACCEPTFILES) takes drops of other
// programs: their local files as WM_DROPFILES (dragdrop.cpp).
void AcceptDroppedFiles(wxWindow* w, HWND h);
// The drag picture of the docking bars as a window of its own, from the
// display's start to its stop.
void StartDragOverlay();
void StopDragOverlay();

}  // namespace displaykit
