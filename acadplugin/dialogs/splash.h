// The splash window: the product picture (bitmap 102 of the plug-in's
// resources) in a top-level pop-up window of its size, centred on the screen,
// for 2000 ms from each load of the plug-in. At most one exists; it goes by
// itself at its window timer (the host's message loop runs it) and then
// updates the host's main window. The splash paints only: the host and the
// plug-in's commands are usable meanwhile.
#pragma once

#include "afxwin.h"

class CSplashWnd : public CWnd {
public:
    static constexpr UINT kBitmapId = 102;
    static constexpr UINT kTimerId = 1;
    static constexpr UINT kShowMs = 2000;

    // The splash switch (on at start); the load turns it on before it shows
    // the splash.
    static void EnableSplashScreen(BOOL bEnable = TRUE);
    static BOOL IsSplashScreenEnabled();
    // Shows the splash unless the switch is off or one is shown already; a
    // splash that cannot be made (no bitmap 102, no window) is dropped
    // silently. The splash has no parent: pParentWnd is not used.
    static void ShowSplashScreen(CWnd* pParentWnd = nullptr);
    // The splash shown now, or null.
    static CSplashWnd* GetCurrent();

protected:
    CSplashWnd() = default;
    ~CSplashWnd() override;
    BOOL Create();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override { delete this; }

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);

    HINSTANCE m_hResource = nullptr;   // the resources current when it was made
    CBitmap m_bitmap;
    CSize m_size;

    DECLARE_MESSAGE_MAP()
};
