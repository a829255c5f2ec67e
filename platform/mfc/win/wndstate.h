// The state behind a window handle: what the framework keeps for each window
// and control (AfxGetWndState in afxwin.h gives it for a handle). The window
// and control classes and the display backend read and change it; other code
// goes through the classes.
#pragma once

#include <map>
#include <vector>

#include "afxwin.h"

struct AFX_LISTITEM {
    CString text;
    DWORD_PTR data = 0;
    bool selected = false;
    int height = 0;   // owner-drawn variable rows: 0 until measured
};
struct AFX_LVCOLUMN {
    CString text;
    int width = 100;
    int fmt = 0;
};
struct AFX_LVITEM {
    std::vector<CString> texts;   // one per column (at least one)
    int image = -1;
    UINT state = 0;               // LVIS_* bits with the state image index in bits 12..15
    DWORD_PTR data = 0;
};
struct AFX_TVNODE {
    CString text;
    int image = 0, selImage = 0;
    UINT state = 0;
    DWORD_PTR data = 0;
    HANDLE parent = nullptr;
    std::vector<HANDLE> children;
};

struct AFX_CTLDATA {
    // list and combo boxes, tab items
    std::vector<AFX_LISTITEM> items;
    int curSel = -1;
    int itemHeight = 0;   // owner-drawn fixed rows: 0 until measured
    int topIndex = 0;     // owner-drawn lists: the first row shown
    // buttons
    int check = 0;
    // sliders, progress bars, scroll bars, spins
    int minPos = 0, maxPos = 100, pos = 0, lineSize = 1, pageSize = 10, ticFreq = 1;
    HWND buddy = nullptr;
    // list control
    std::vector<AFX_LVCOLUMN> columns;
    std::vector<AFX_LVITEM> lvItems;
    DWORD lvExStyle = 0;
    CImageList* imageNormal = nullptr;
    CImageList* imageSmall = nullptr;
    CImageList* imageState = nullptr;
    int editItem = -1;
    // tree control
    std::map<HANDLE, AFX_TVNODE> nodes;
    std::vector<HANDLE> roots;
    HANDLE selNode = nullptr;
    uintptr_t nextNode = 1;
    // edit selection and limits
    int selStart = 0, selEnd = 0;
    int limitText = 0;
    BOOL modified = FALSE;
    HBITMAP bitmap = nullptr;
};

struct AFX_WNDSTATE {
    HWND hwnd = nullptr;
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children;   // z order: first is the top
    CWnd* wrapper = nullptr;      // the permanent CWnd attached to the handle
    bool wrapperOwned = false;    // the framework made the wrapper and deletes it
    UINT id = 0;
    AfxCtl kind = AfxCtl::Custom;
    CString className;
    CString text;
    CRect rect;                   // in the parent's client coordinates (screen for top-level windows)
    DWORD style = 0, exStyle = 0;
    BYTE alpha = 255;             // the opacity of a layered window
    CRect invalid;                // pending paint area in client coordinates
    bool erase = false;
    bool painted = false;         // a paint DC took the pending area during the WM_PAINT being handled
    bool destroying = false;
    HCURSOR classCursor = nullptr;
    HICON bigIcon = nullptr, smallIcon = nullptr;   // the window's own icons (SetIcon; not owned)
    HFONT font = nullptr;
    // painting surface: a 32-bit top-down DIB of the client size
    HBITMAP surface = nullptr;
    void* surfaceBits = nullptr;
    CSize surfaceSize;
    int hScrollPos = 0, vScrollPos = 0, hScrollMax = 0, vScrollMax = 0, hScrollPage = 0, vScrollPage = 0;
    int hScrollMin = 0, vScrollMin = 0;   // a range may start below 0
    // The window's own bars (a framework-drawn child window with WS_HSCROLL /
    // WS_VSCROLL shows them beside its client area): the arrows disabled
    // (ESB_DISABLE_* bits), and the thumb's place while the user drags it.
    UINT hScrollOff = 0, vScrollOff = 0;
    bool hScrollTracking = false, vScrollTracking = false;
    int hScrollTrack = 0, vScrollTrack = 0;
    AFX_CTLDATA ctl;
    HMENU menu = nullptr;
    bool modalDisabled = false;
    WNDPROC wndProc = nullptr;    // a procedure put in front of the framework's (GWLP_WNDPROC)
    LONG_PTR userData = 0;        // GWLP_USERDATA
    std::vector<CWnd*> temps;     // wrappers made by FromHandle or replaced by Attach
};

// The size of a window's client area: its rectangle less the bars it shows
// beside it (see AFX_WNDSTATE::hScrollOff).
CSize AfxClientSize(const AFX_WNDSTATE* st);
// Whether the window shows its own bars rather than a native control's.
bool AfxHasStandardBars(const AFX_WNDSTATE* st);

// While one lives, GetKeyState answers from the keyboard again rather than
// from the key event being handled: a modal loop or dialog opened by a key
// handles events of its own.
class CAfxNoEventModifiers {
public:
    CAfxNoEventModifiers();
    ~CAfxNoEventModifiers();
    CAfxNoEventModifiers(const CAfxNoEventModifiers&) = delete;
    CAfxNoEventModifiers& operator=(const CAfxNoEventModifiers&) = delete;

private:
    int m_old;
};
