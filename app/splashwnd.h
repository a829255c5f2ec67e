// The splash window: the product picture (bitmap 625) shown for one second
// while the main window is being built. At most one exists; it closes at its
// one-second timer or at the first key or mouse press the application sees,
// and that press still goes on to its window.
#pragma once

#include "afxwin.h"

class CSplashWnd : public CWnd {
public:
    static constexpr UINT kBitmapId = 625;
    static constexpr UINT kTimerId = 1;
    static constexpr UINT kShowMs = 1000;

    // The show-splash switch of the command line.
    static void EnableSplashScreen(BOOL bEnable = TRUE);
    static BOOL IsSplashScreenEnabled();
    // Shows the splash centred on the parent (the screen without one) unless
    // the switch is off, one is shown already or the bitmap is missing.
    static void ShowSplashScreen(CWnd* pParentWnd = nullptr);
    // Called first by the application's PreTranslateMessage: a key press or a
    // mouse button press (client or non-client area) hides the splash. The
    // message is never consumed: FALSE.
    static BOOL PreTranslateAppMessage(MSG* pMsg);
    // The splash shown now, or null.
    static CSplashWnd* GetCurrent();

    // Destroys the window (the object deletes itself) and updates the main
    // window at once.
    void HideSplashScreen();

protected:
    CSplashWnd() = default;
    ~CSplashWnd() override;
    BOOL Create(CWnd* pParentWnd);
    void PostNcDestroy() override { delete this; }

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);

    CBitmap m_bitmap;
    CSize m_size;

    DECLARE_MESSAGE_MAP()
};
