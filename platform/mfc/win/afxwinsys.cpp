// System colours, window procedures and long values, control colours,
// deferred positioning and monitors.
#include <algorithm>
#include <vector>

#include "afxwin.h"
#include "platform/gdi/gdidefs.h"
#include "platform/mfc/win/wndstate.h"
#include "winapi.h"

// Answers colour queries from a fixed palette and reads or changes the window record that
// AfxGetWndState finds for a handle. Two probes learn a colour by experiment: they send a real
// colour or erase message with an off-screen DC and look at what the handler left behind. Position
// changes gather in a heap batch that travels as an HDWP from BeginDeferWindowPos to
// EndDeferWindowPos, which applies and frees it. Monitor handles are one-based indexes into a list
// fetched anew for each query, so a handle has meaning only against the current list.
DWORD GetSysColor(int nIndex) {
    switch (nIndex) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_MENU:
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    default: return 0;
    }
}

// ---------------------------------------------------------------------------

LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex) {
    AFX_WNDSTATE* st = AfxGetWndState(hWnd);
    if (!st) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (nIndex) {
    // A null wndProc stands for the default procedure. Callers get AfxWndProc instead of null and
    // can pass the value on to CallWindowProc.
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(st->wndProc ? st->wndProc : &AfxWndProc);
    case GWLP_USERDATA: return st->userData;
    case GWLP_ID: return static_cast<LONG_PTR>(st->id);
    case GWL_STYLE: return static_cast<LONG_PTR>(st->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(st->exStyle);
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    AFX_WNDSTATE* st = AfxGetWndState(hWnd);
    if (!st) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Read before the switch, so that the value returned is the one about to be replaced.
    const LONG_PTR old = GetWindowLongPtr(hWnd, nIndex);
    switch (nIndex) {
    case GWLP_WNDPROC: {
        auto proc = reinterpret_cast<WNDPROC>(dwNewLong);
        // AfxWndProc is stored as null, the state of a window that was not subclassed. A caller
        // that puts back the value it once read thus returns the window to direct handling by its
        // CWnd.
        st->wndProc = proc == &AfxWndProc ? nullptr : proc;
        break;
    }
    case GWLP_USERDATA: st->userData = dwNewLong; break;
    case GWLP_ID: st->id = static_cast<UINT>(dwNewLong); break;
    case GWL_STYLE:
        // Removing all bits and then adding the new ones makes this a plain assignment: (style &
        // 0) | new. Going through ModifyStyle also reports the change, and only if the value
        // differs.
        if (CWnd* w = CWnd::FromHandle(hWnd)) w->ModifyStyle(~0u, static_cast<DWORD>(dwNewLong));
        break;
    case GWL_EXSTYLE:
        if (CWnd* w = CWnd::FromHandle(hWnd)) w->ModifyStyleEx(~0u, static_cast<DWORD>(dwNewLong));
        break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
    return old;
}

LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!lpPrevWndFunc) return 0;
    return lpPrevWndFunc(hWnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------

namespace {

// Picks the message by which a control asks its parent for colours. A combo box asks as an edit
// does, and kinds without a case of their own ask as statics.
UINT CtlColorMessage(const AFX_WNDSTATE& st) {
    switch (st.kind) {
    case AfxCtl::Edit: return WM_CTLCOLOREDIT;
    case AfxCtl::ListBox: return WM_CTLCOLORLISTBOX;
    case AfxCtl::ScrollBar: return WM_CTLCOLORSCROLLBAR;
    case AfxCtl::Button:
    case AfxCtl::CheckBox:
    case AfxCtl::RadioButton:
    case AfxCtl::GroupBox:
        // Check boxes, radio buttons and group boxes are painted like statics on the platform.
        return (st.style & BS_TYPEMASK) == BS_PUSHBUTTON || (st.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON
                   ? WM_CTLCOLORBTN
                   : WM_CTLCOLORSTATIC;
    case AfxCtl::ComboBox: return WM_CTLCOLOREDIT;
    default: return WM_CTLCOLORSTATIC;
    }
}

}  // namespace

// Sends the parent the colour message with a scratch DC and reads the answer in two places: the
// brush from the result, the transparency from the background mode left in the DC. A control
// without state or parent gets a default AFX_CTLCOLOR.
AFX_CTLCOLOR AfxQueryCtlColor(HWND hCtl) {
    AFX_CTLCOLOR out;
    AFX_WNDSTATE* st = AfxGetWndState(hCtl);
    if (!st || !st->parent) return out;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // Fixed before the message, so that TRANSPARENT afterwards means that the mode was changed
    // while the message was handled.
    dc.SetBkMode(OPAQUE);
    out.brush = reinterpret_cast<HBRUSH>(::SendMessage(st->parent, CtlColorMessage(*st),
                                                       reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                                                       reinterpret_cast<LPARAM>(hCtl)));
    out.transparent = dc.GetBkMode() == TRANSPARENT;
    return out;
}

// Lets the window erase into a bitmap one pixel wide and as high as its client area, then reads
// the pixel at mid height. The full height matters for backgrounds that vary from top to bottom.
COLORREF AfxQueryBackgroundColor(HWND hWnd) {
    AFX_WNDSTATE* st = AfxGetWndState(hWnd);
    CWnd* w = CWnd::FromHandle(hWnd);
    if (!st || !w) return GetSysColor(COLOR_BTNFACE);
    CRect client;
    w->GetClientRect(&client);
    // At least one row, or an empty client area would leave no pixel to read.
    const int cy = std::max(1, client.Height());
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateBitmap(1, cy, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&bmp);
    // Marks the pixels as untouched. If this colour is still there after the erase, nothing was
    // drawn at that spot and the button face colour is returned.
    const COLORREF sentinel = RGB(1, 2, 3);
    dc.FillSolidRect(CRect(0, 0, 1, cy), sentinel);
    // The window paints its background as for a width of one pixel at its client's centre column.
    dc.SetViewportOrg(-(client.Width() / 2), 0);
    ::SendMessage(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    // Back to the bitmap's own coordinates for GetPixel. With a client width of 200 the origin was
    // -100, which put the window's column 100 on the bitmap's column 0.
    dc.SetViewportOrg(0, 0);
    const COLORREF c = dc.GetPixel(0, cy / 2);
    // bmp is declared after dc and so is destroyed first; it has to be out of the DC by then.
    dc.SelectObject(old);
    return c == sentinel ? GetSysColor(COLOR_BTNFACE) : c;
}

// ---------------------------------------------------------------------------

namespace {

struct DeferredMove {
    HWND hwnd;
    int x, y, cx, cy;
    UINT flags;
};
// The batch behind an HDWP. EndDeferWindowPos frees it, and so does a DeferWindowPos call that
// meets a bad window; the handle must not be used after either.
struct DeferredMoves {
    std::vector<DeferredMove> moves;
};

}  // namespace

HDWP BeginDeferWindowPos(int nNumWindows) {
    if (nNumWindows < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* d = new DeferredMoves;
    // The count is only a hint for the reservation; more moves than announced still fit.
    d->moves.reserve(static_cast<size_t>(nNumWindows));
    return reinterpret_cast<HDWP>(d);
}

HDWP DeferWindowPos(HDWP hWinPosInfo, HWND hWnd, HWND, int x, int y, int cx, int cy, UINT uFlags) {
    auto* d = reinterpret_cast<DeferredMoves*>(hWinPosInfo);
    if (!d) return nullptr;
    if (!IsWindow(hWnd)) {
        // As on the platform, a bad window ends the whole batch.
        delete d;
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    d->moves.push_back({hWnd, x, y, cx, cy, uFlags});
    return hWinPosInfo;
}

BOOL EndDeferWindowPos(HDWP hWinPosInfo) {
    auto* d = reinterpret_cast<DeferredMoves*>(hWinPosInfo);
    if (!d) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Each window is looked up again, because applying one move sends WM_MOVE and WM_SIZE, whose
    // handlers may destroy a window still waiting in the batch.
    for (const DeferredMove& m : d->moves)
        if (IsWindow(m.hwnd))
            if (CWnd* w = CWnd::FromHandle(m.hwnd)) w->SetWindowPos(nullptr, m.x, m.y, m.cx, m.cy, m.flags);
    delete d;
    return TRUE;
}

// ---------------------------------------------------------------------------

namespace {

// Gives its callers two guarantees: at least one monitor, and at least one marked primary. If the
// backend names none, there is one screen of 1920 by 1080 whose work area is all of it.
std::vector<AFX_MONITOR> Screens() {
    std::vector<AFX_MONITOR> m;
    if (CWndBackend* be = AfxGetBackend()) m = be->Monitors();
    if (m.empty()) m.push_back({CRect(0, 0, 1920, 1080), CRect(0, 0, 1920, 1080), true});
    if (std::none_of(m.begin(), m.end(), [](const AFX_MONITOR& s) { return s.primary; })) m.front().primary = true;
    return m;
}

// Adds one so that index 0 does not become a null handle; GetMonitorInfo subtracts it again.
HMONITOR HandleOf(size_t index) { return reinterpret_cast<HMONITOR>(index + 1); }

size_t PrimaryIndex(const std::vector<AFX_MONITOR>& m) {
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i].primary) return i;
    return 0;
}

// The monitor nearest a rectangle: the most overlap, else the least distance.
HMONITOR Pick(const CRect& r, DWORD flags) {
    const std::vector<AFX_MONITOR> m = Screens();
    long bestArea = 0;
    size_t best = m.size();
    for (size_t i = 0; i < m.size(); ++i) {
        CRect in;
        CRect probe = r;
        // An empty rectangle overlaps nothing, so its top left pixel is probed instead: a window
        // of size 0 at (50, 60) is tested as (50, 60, 51, 61).
        if (probe.IsRectEmpty()) probe = CRect(r.left, r.top, r.left + 1, r.top + 1);
        if (!in.IntersectRect(&probe, &m[i].rect)) continue;
        const long area = static_cast<long>(in.Width()) * in.Height();
        // Strictly greater, so that on equal overlap the earlier monitor wins.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best < m.size()) return HandleOf(best);
    if (flags == MONITOR_DEFAULTTOPRIMARY) return HandleOf(PrimaryIndex(m));
    if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
    long bestDistance = -1;
    for (size_t i = 0; i < m.size(); ++i) {
        // The gap along one axis, 0 where the ranges overlap. For a monitor from 0 to 1920 and a
        // rectangle from 2000 to 2100 the terms are 0, -2100 and 80, so dx is 80.
        const long dx = std::max({0L, static_cast<long>(m[i].rect.left - r.right), static_cast<long>(r.left - m[i].rect.right)});
        const long dy = std::max({0L, static_cast<long>(m[i].rect.top - r.bottom), static_cast<long>(r.top - m[i].rect.bottom)});
        const long d = dx * dx + dy * dy;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return HandleOf(best);
}

}  // namespace

HMONITOR MonitorFromPoint(POINT pt, DWORD dwFlags) { return Pick(CRect(pt.x, pt.y, pt.x + 1, pt.y + 1), dwFlags); }
HMONITOR MonitorFromRect(LPCRECT lprc, DWORD dwFlags) { return lprc ? Pick(CRect(*lprc), dwFlags) : nullptr; }
HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags) {
    CWnd* w = CWnd::FromHandle(hwnd);
    // Without a window there is no place to be near, so other flags give the monitor that holds
    // the pixel at (0, 0), or else the primary one.
    if (!w) return dwFlags == MONITOR_DEFAULTTONULL ? nullptr : Pick(CRect(0, 0, 1, 1), MONITOR_DEFAULTTOPRIMARY);
    CRect r;
    w->GetWindowRect(&r);
    return Pick(r, dwFlags);
}

BOOL GetMonitorInfo(HMONITOR hMonitor, LPMONITORINFO lpmi) {
    const std::vector<AFX_MONITOR> m = Screens();
    const size_t i = reinterpret_cast<size_t>(hMonitor);
    // The list was fetched again just now, so a handle taken while there were more monitors can be
    // out of range here.
    if (!lpmi || i == 0 || i > m.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpmi->rcMonitor = m[i - 1].rect;
    lpmi->rcWork = m[i - 1].work;
    lpmi->dwFlags = m[i - 1].primary ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}
