// The program's tooltips: the kit's tooltip with a picture supplied by the
// main frame, descriptions looked up by label and a 20 second display time;
// and a plain tip shown at once at the mouse cursor.
#pragma once

#include <map>

#include "platform/uikit/uikit.h"

// What the main window supplies to the tooltips: the picture for a command
// (or for the hovered document tab when bTab), or null.
class CTooltipImageSource {
public:
    virtual ~CTooltipImageSource() = default;
    virtual CBCGPToolBarImages* GetTooltipImage(UINT nCmdID, BOOL bTab) = 0;
};

class CMyToolTipCtrl : public CBCGPToolTipCtrl {
    DECLARE_DYNCREATE(CMyToolTipCtrl)
public:
    static constexpr int kAutoPopMs = 20000;
    CMyToolTipCtrl() = default;

    // "description\nlabel" (the form of the command strings): the map gets
    // label -> description. FALSE, nothing stored, without a line feed.
    BOOL AddDescription(const CString& strText);
    CString FindDescription(const CString& strLabel) const;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0) override;
    void OnShow() override;
    CSize GetIconSize() override;
    BOOL OnDrawIcon(CDC* pDC, CRect rectImage) override;
    CSize OnDrawLabel(CDC* pDC, CRect rect, BOOL bCalcOnly) override;
    CSize OnDrawDescription(CDC* pDC, CRect rect, BOOL bCalcOnly) override;

    UINT GetCommand() const { return m_nCommand; }
    // The tip's own description, else the one registered for its label; it
    // follows the label, so a tip shown again for another label finds anew.
    CString ShownDescription() const;
    // The label as it is shown: every tab becomes four blanks.
    static CString ShownLabel(const CString& strLabel);

    std::map<CString, CString> m_descriptions;
    CBCGPRibbonBar* m_pRibbonBar = nullptr;
    CWnd* m_pRibbonPopupBar = nullptr;   // the kit's model has no panel popup bars yet
    CBCGPToolBar* m_pToolBar = nullptr;
    BOOL m_bTabWindow = FALSE;
    UINT m_nCommand = 0;

private:
    CBCGPToolBarImages* Picture() const;
};

// A plain tip shown at once at the mouse cursor near pParent. Flag bit 0
// gives the balloon look, bit 1 no animation and no fading. Colours of -1 and
// an empty title with icon 0 keep the defaults.
class CBalloonTip : public CBCGPToolTipCtrl {
public:
    enum : DWORD { kBalloon = 1, kNoFade = 2 };
    CBalloonTip(CWnd* pParent, DWORD dwFlags, const CString& strText, const CString& strTitle = CString(), int nIcon = 0,
                COLORREF clrBack = static_cast<COLORREF>(-1), COLORREF clrText = static_cast<COLORREF>(-1));
    ~CBalloonTip() override;
    CBalloonTip(const CBalloonTip&) = delete;
    CBalloonTip& operator=(const CBalloonTip&) = delete;
};
