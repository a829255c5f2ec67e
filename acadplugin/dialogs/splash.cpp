/*
 * Shows a picture in a borderless pop-up window until a timer closes it. ShowSplashScreen makes
 * the one window object and records it in a module-wide pointer; Create then loads the bitmap
 * before it makes the window, because the picture's size is also the window's. OnCreate places the
 * window and starts the timer. OnTimer destroys the window, PostNcDestroy then deletes the object,
 * and the destructor clears the pointer, so a later call can show a new splash.
 */
#include "acadplugin/dialogs/splash.h"

#include "acadplugin/dialogs/acadview.h"
#include "acadplugin/dialogs/plugres_impl.h"

namespace {
BOOL g_bShowSplash = TRUE;
CSplashWnd* g_pSplash = nullptr;
}  // namespace

// Returns null when the id has no path or the file gives no bitmap, and then leaves *pSize as it
// was. The callers attach the result to a CBitmap, which deletes it.
HBITMAP LoadPluginPicture(UINT nID, CSize* pSize) {
    CString path;
    if (!AfxGetResources().GetImagePath(nID, &path) || path.IsEmpty()) return nullptr;
    HBITMAP bitmap = ReadBitmapPng(path);
    if (bitmap && pSize) {
        BITMAP bm{};
        if (GetObject(bitmap, sizeof bm, &bm)) *pSize = CSize(bm.bmWidth, bm.bmHeight);
    }
    return bitmap;
}

BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_TIMER()
END_MESSAGE_MAP()

void CSplashWnd::EnableSplashScreen(BOOL bEnable) { g_bShowSplash = bEnable; }
BOOL CSplashWnd::IsSplashScreenEnabled() { return g_bShowSplash; }
CSplashWnd* CSplashWnd::GetCurrent() { return g_pSplash; }

CSplashWnd::~CSplashWnd() {
    if (g_pSplash == this) g_pSplash = nullptr;
}

void CSplashWnd::ShowSplashScreen(CWnd*) {
    if (!g_bShowSplash || g_pSplash) return;
    auto* splash = new CSplashWnd;
    g_pSplash = splash;
    if (!splash->Create()) {
        delete splash;
        return;
    }
    splash->UpdateWindow();
}

BOOL CSplashWnd::Create() {
    m_hResource = AfxGetResourceHandle();
    HBITMAP bitmap = LoadPluginPicture(kBitmapId, &m_size);
    if (!bitmap) return FALSE;
    m_bitmap.Attach(reinterpret_cast<HGDIOBJ>(bitmap));
    return CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, CRect(0, 0, m_size.cx, m_size.cy), nullptr, 0);
}

LRESULT CSplashWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Create stores the handle before CreateEx, because that call already sends messages through
    // here.
    CPluginResourceScope resources(m_hResource);
    return CWnd::WindowProc(message, wParam, lParam);
}

int CSplashWnd::OnCreate(LPCREATESTRUCT) {
    // Centred on the work area of the screen it stands on.
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (GetMonitorInfo(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &mi)) {
        const CRect area(mi.rcWork);
        // On a work area from 0 to 1920, a picture 400 wide starts at 0 + (1920 - 400) / 2 = 760.
        MoveWindow(area.left + (area.Width() - m_size.cx) / 2, area.top + (area.Height() - m_size.cy) / 2, m_size.cx,
                   m_size.cy);
    } else {
        CenterWindow();
    }
    SetTimer(kTimerId, kShowMs);
    return 0;
}

void CSplashWnd::OnPaint() {
    CPaintDC dc(this);
    CDDBPalette palette(kBitmapId);
    CPalette* oldPalette = dc.SelectPalette(&palette, FALSE);
    dc.RealizePalette();
    CDC mem;
    if (mem.CreateCompatibleDC(&dc)) {
        CBitmap* old = mem.SelectObject(&m_bitmap);
        dc.BitBlt(0, 0, m_size.cx, m_size.cy, &mem, 0, 0, SRCCOPY);
        mem.SelectObject(old);
    }
    // The local palette must leave the DC before its destructor runs.
    if (oldPalette) dc.SelectPalette(oldPalette, FALSE);
    dc.RealizePalette();
}

void CSplashWnd::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kTimerId) return;
    // DestroyWindow ends in "delete this", so the code after it may use locals only.
    CWnd* main = AfxGetMainWnd();
    DestroyWindow();   // the object goes after the window's last message
    if (main && main->m_hWnd) main->UpdateWindow();
}
