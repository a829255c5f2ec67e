// A slider with a buddy text beside it that shows the slider's position
// mapped linearly onto a real range, with a number of decimals and a unit
// text, or as a length in the program unit. The dialog calls UpdateBuddy when
// the slider moved (CRasterOpsDialog does so for every buddy slider).
#pragma once

#include "afxcmn.h"

class CRasterOpsSlider : public CSliderCtrl {
    DECLARE_DYNAMIC(CRasterOpsSlider)
public:
    // The value range shown, its decimals, length mode (the value is
    // millimetres shown in the program unit) and the unit text.
    void Init(double minimum, double maximum, int decimals, BOOL lengthMode, LPCTSTR unit);
    // Slider range, line size and page size (-1: a sixth of the range).
    void SetSliderRange(int minimum, int maximum, int lineSize, int pageSize = -1);
    // Moves the slider to the position of a value and shows it.
    void SetValue(double value);
    double GetValue() const;
    // The buddy's text (at most 256 characters).
    CString GetText() const;
    // The value target written on every change; the owning dialog (which
    // receives the slider's scroll messages).
    void SetOwner(double* target, CWnd* owner);
    // The text control beside the slider.
    void SetBuddyWnd(CWnd* buddy) { m_hBuddy = buddy ? buddy->m_hWnd : nullptr; }
    CWnd* GetBuddyWnd() const { return m_hBuddy ? CWnd::FromHandle(m_hBuddy) : nullptr; }
    // Shows the value of the current position in the buddy.
    void UpdateBuddy();
    // The text shown for a value.
    CString FormatValue(double value) const;

    double m_dMin = 0, m_dMax = 1;
    int m_nDecimals = 0;
    BOOL m_bLength = FALSE;
    CString m_strUnit;

protected:
    // WM_USER answers the position.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    HWND m_hBuddy = nullptr;
    double* m_pTarget = nullptr;
    HWND m_hOwner = nullptr;
};
