/*
 * Shows a picture in a borderless popup during start-up and takes it away on a timer or on the
 * first press. g_pSplash ties the static functions to the single window: ShowSplashScreen sets it,
 * and the destructor clears it. Each way of closing here goes through HideSplashScreen, which
 * destroys the window and with it the object.
 */
#include "app/splashwnd.h"

namespace {
BOOL g_bShowSplash = TRUE;
CSplashWnd* g_pSplash = nullptr;
}  // namespace

BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_TIMER()
END_MESSAGE_MAP()

void CSplashWnd::EnableSplashScreen(BOOL bEnable) { g_bShowSplash = bEnable; }
BOOL CSplashWnd::IsSplashScreenEnabled() { return g_bShowSplash; }
CSplashWnd* CSplashWnd::GetCurrent() { return g_pSplash; }

CSplashWnd::~CSplashWnd() {
    // Clearing the pointer here covers both a failed creation and a normal close, so no caller has
    // to reset it.
    if (g_pSplash == this) g_pSplash = nullptr;
}

void CSplashWnd::ShowSplashScreen(CWnd* pParentWnd) {
    if (!g_bShowSplash || g_pSplash) return;
    auto* splash = new CSplashWnd;
    g_pSplash = splash;
    if (!splash->Create(pParentWnd)) {
        // Not created (no bitmap, no window): the object goes, no splash.
        delete splash;
        return;
    }
    // Paints at once, without waiting for the message loop to deliver WM_PAINT.
    splash->UpdateWindow();
}

BOOL CSplashWnd::Create(CWnd* pParentWnd) {
    CString path;
    if (!AfxGetResources().GetImagePath(kBitmapId, &path)) return FALSE;
    HBITMAP bitmap = ReadBitmapPng(path);
    if (!bitmap) return FALSE;
    m_bitmap.Attach(reinterpret_cast<HGDIOBJ>(bitmap));
    m_size = m_bitmap.GetBitmapDimension();
    return CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, CRect(0, 0, m_size.cx, m_size.cy), pParentWnd, 0);
}

int CSplashWnd::OnCreate(LPCREATESTRUCT) {
    CenterWindow();
    SetTimer(kTimerId, kShowMs);
    return 0;
}

void CSplashWnd::OnPaint() {
    CPaintDC dc(this);
    CDC mem;
    if (!mem.CreateCompatibleDC(&dc)) return;
    CBitmap* old = mem.SelectObject(&m_bitmap);
    dc.BitBlt(0, 0, m_size.cx, m_size.cy, &mem, 0, 0, SRCCOPY);
    // The bitmap must leave the memory DC before that DC is destroyed, as it is selected again at
    // the next paint.
    mem.SelectObject(old);
}

void CSplashWnd::OnTimer(UINT_PTR) { HideSplashScreen(); }

void CSplashWnd::HideSplashScreen() {
    // Fetched first because DestroyWindow ends in PostNcDestroy, which deletes this object; no
    // member may be used after it.
    CWnd* main = AfxGetMainWnd();
    DestroyWindow();   // deletes this object
    if (main && main->m_hWnd) main->UpdateWindow();
}

BOOL CSplashWnd::PreTranslateAppMessage(MSG* pMsg) {
    // Once a press has closed the splash the pointer is null, so later messages leave here.
    if (!g_pSplash || !pMsg) return FALSE;
    switch (pMsg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        g_pSplash->HideSplashScreen();
        break;
    default:
        break;
    }
    return FALSE;
}
