// The display: shows the framework's windows as real windows through
// wxWidgets (GTK). Frames and dialogs become top-level windows, controls of
// dialog templates native controls, the ribbon model a ribbon bar, views
// panels that show the pixels the view painted into its surface. Native input
// is turned into the framework's messages (the AfxUser* entry points), modal
// loops wait for native events, message boxes, file and colour dialogs are
// native, and the clipboard is the system's.
#pragma once

#include "afxwin.h"

class wxWindow;

// Starts the toolkit (needs a display, e.g. DISPLAY set or run under
// xvfb-run) and attaches the backend; false without a display.
bool MorvalenDisplayStart(int argc, char** argv);
// Detaches the backend and stops the toolkit.
void MorvalenDisplayStop();
// The native window that shows a framework window (null when none).
wxWindow* MorvalenDisplayWindow(HWND h);
// The button labels the native ribbon of a ribbon window shows, by command id.
#include <map>
#include <string>
std::map<int, std::string> MorvalenDisplayRibbonLabels(HWND ribbon);
// The native parts of a ribbon window, for tests that drive and read them.
#include <vector>
struct MorvalenRibbonParts {
    // The tab row: the application button and the quick access commands at
    // its left, the tab-row elements at its right, each with its command id.
    std::vector<std::pair<UINT, wxWindow*>> rowLeft, rowRight;
    std::map<UINT, wxWindow*> controls;    // native controls of the panels
    std::map<UINT, wxWindow*> galleries;   // galleries shown in the panels
    std::vector<wxWindow*> keyTips;        // the key tips shown
    wxWindow* backstage = nullptr;         // the backstage view (shown or not)
    wxWindow* backstagePage = nullptr;     // its page area
    std::vector<wxWindow*> backstageEntries;
    wxWindow* colourPopup = nullptr;       // the colour drop-down shown
    std::vector<wxWindow*> colourBoxes;
    wxWindow* colourOther = nullptr;
    CWnd* tooltip = nullptr;               // the tooltip control shown on hover
    wxWindow* galleryPopup = nullptr;      // a gallery's drop-down shown
    std::vector<wxWindow*> galleryItems, gallerySubItems;
    wxWindow* galleryGrip = nullptr;       // its resize grip (null when it has none)
};
MorvalenRibbonParts MorvalenDisplayRibbonParts(HWND ribbon);
// The window a floating docking bar floats in; null while it is docked.
wxWindow* MorvalenDisplayFloatingWindow(HWND bar);
// Handles pending native events and framework messages for up to ms milliseconds.
void MorvalenDisplayPump(DWORD ms);

// The clipboard of a process that ends soon (the request server).
#include <functional>
// Reads what the system clipboard's owner offers now into the process's
// clipboard store (the display started); false when this process owns it or
// the owner does not answer.
bool MorvalenClipboardReadOwner();
// Keeps a picture on the system clipboard after this process has ended. A
// detached process of its own (no parent, no terminal, none of this process's
// descriptors) starts the display and runs put, which puts the picture on its
// clipboard store. A running clipboard manager is then handed the contents
// (SAVE_TARGETS) and that process ends, the manager taking the clipboard over;
// else (or when the manager fetched nothing) that process owns the clipboard
// until another program takes it, or the display ends. Called while this process has not started
// the display. True once the contents are held; false when the display
// cannot be started, put fails, or no answer came within timeoutMs.
bool MorvalenClipboardKeepDetached(int argc, char** argv, const std::function<bool()>& put, DWORD timeoutMs);
