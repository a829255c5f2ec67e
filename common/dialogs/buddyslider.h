// A slider with a value label (its buddy) that follows the thumb. The buddy is
// the control before the slider in the dialog's group order, as a rule a
// static text. The slider's position maps linearly onto a real range; the
// label shows the value with a number of decimals and a unit text, or as a
// length in the program unit (IDialogsHost). The label is set and placed on
// every painting of the slider.
//
// A slider with the extended style WS_EX_TRANSPARENT has no label: Init finds
// no buddy, painting shows nothing, SetText never moves the thumb; the owner
// callback still runs after every painting.
#pragma once

#include "afxcmn.h"

using BUDDYOWNERPROC = void (*)(void* pArg);

class CBuddySlider : public CSliderCtrl {
    DECLARE_DYNAMIC(CBuddySlider)
public:
    // The real values at the slider's minimum and maximum, the decimals,
    // length mode (the value is millimetres shown in the program unit) and the
    // unit text; "Use.Predefined.Unit" takes the buddy's current text as the
    // unit. Hides the buddy until the next painting.
    void Init(double realMin, double realMax, int decimals, BOOL lengthMode, LPCTSTR unit);
    // Slider range, line size and page size (-1: a sixth of the range), redrawn.
    void SetSliderRange(int minimum, int maximum, int lineSize, int pageSize = -1);
    // Called with the argument after every painting of the slider.
    void SetOwner(BUDDYOWNERPROC callback, void* pArg);
    // Sets the label; with move, the number at the text's start (C form, '.')
    // moves the thumb to its position (a text that is no number: to 0's).
    void SetText(LPCTSTR text, BOOL move);
    // Shows the value and moves the thumb to its position.
    void SetValue(double value);
    // The real value of the current position.
    double GetValue() const;
    // The label's current text (at most 255 characters).
    CString GetText() const;
    // The text the painting shows for a value.
    CString FormatValue(double value) const;
    CWnd* GetBuddy() const { return m_hBuddy ? CWnd::FromHandle(m_hBuddy) : nullptr; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Steps after the slider painted itself: the label, then the owner callback.
    void PaintLabel();
    // The label's size for its text (in the display's font on a display), and
    // the label placed with its middle at x (a vertical slider's at y).
    CSize TextSize(CWnd* buddy, const CString& text);
    void PlaceLabel(CWnd* buddy, const CString& text, double x, double y);
    bool Marked() const { return (GetExStyle() & WS_EX_TRANSPARENT) != 0; }
    // The slider position of a real value, rounded by adding 0.5 and truncating.
    int PositionOf(double value) const;

    HWND m_hBuddy = nullptr;
    int m_nLabelY = 0;
    int m_nTrackStart = 0, m_nTrackEnd = 0;
    double m_dRealMin = 0.0, m_dRealMax = 10.0;
    int m_nDecimals = 0;
    CString m_strUnit;
    BOOL m_bLength = FALSE;
    BOOL m_bInit = FALSE;
    BOOL m_bRangeSet = FALSE;
    BUDDYOWNERPROC m_pfnOwner = nullptr;
    void* m_pOwnerArg = nullptr;
};
