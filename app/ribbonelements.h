// The program's own ribbon and status-bar elements: the ribbon bar (locks the
// active view while the backstage view covers it), the status bar (3 pixels
// taller), the current-colour pane, the white-labelled status check boxes,
// the fill-pattern button, the colour button with the theme palette, the
// spacer between small buttons and a toolbar combo button.
#pragma once

#include "platform/uikit/uikit.h"

// The ten theme colours and the fifty shades of the colour buttons, each with
// its name ("Blue", "Blue, Lighter 80%"). The shades are listed column by
// column: the five shades of a theme colour follow each other.
struct CPaletteColor {
    COLORREF color;
    const char* name;
};
const std::vector<CPaletteColor>& ThemeColors();
const std::vector<CPaletteColor>& ShadeColors();

// The swatch of the three colour elements: a sunken one-pixel frame around
// the rectangle, the inside filled with the brush (the brush's colour taken
// palette-relative); a null brush leaves the inside alone.
void DrawColorSwatch(CDC* pDC, CRect rect, CBrush* pFill);

class CMyRibbonBar : public CBCGPRibbonBar {
    DECLARE_DYNAMIC(CMyRibbonBar)
public:
    CMyRibbonBar() = default;
    ~CMyRibbonBar() override = default;
    // Window updates of the main window's active view are locked while the
    // backstage view is open; after it closes the messages keep flowing for
    // 100 ms before the view is unlocked and repaints.
    BOOL ShowBackstageView() override;
    void CloseBackstageView() override;
    // The view locked by the backstage view, or null.
    CWnd* GetLockedView() const { return m_hLockedView && ::IsWindow(m_hLockedView) ? CWnd::FromHandle(m_hLockedView) : nullptr; }

private:
    HWND m_hLockedView = nullptr;
};

class CMyRibbonStatusBar : public CBCGPRibbonStatusBar {
    DECLARE_DYNAMIC(CMyRibbonStatusBar)
public:
    CMyRibbonStatusBar() = default;
    ~CMyRibbonStatusBar() override = default;
    // The kit's size, 3 pixels higher.
    CSize CalcSize() const override;
};

// The current-colour read-out: a swatch of the drawing colour in place of
// the pane's image; -1 follows the current layer and shows a white "L".
class CMyRibbonStatusBarPane : public CBCGPRibbonStatusBarPane {
    DECLARE_DYNCREATE(CMyRibbonStatusBarPane)
public:
    CMyRibbonStatusBarPane() = default;
    CMyRibbonStatusBarPane(UINT nCmdID, LPCTSTR lpszText, BOOL bIsStatic, HICON hIcon)
        : CBCGPRibbonStatusBarPane(nCmdID, lpszText, bIsStatic, hIcon) {}
    ~CMyRibbonStatusBarPane() override;
    // Nothing without an active document of the main frame's active frame.
    void OnDrawImage(CDC* pDC, CRect rectImage, BOOL bLarge) override;
    int m_nColor = -1;
};

// A status-bar check box whose label is white (the menu text colour inside a
// popup menu).
class CMyRibbonStatusBarCheckBox : public CBCGPRibbonCheckBox {
    DECLARE_DYNCREATE(CMyRibbonStatusBarCheckBox)
public:
    CMyRibbonStatusBarCheckBox() = default;
    CMyRibbonStatusBarCheckBox(UINT nID, LPCTSTR lpszText) : CBCGPRibbonCheckBox(nID, lpszText) {}
    ~CMyRibbonStatusBarCheckBox() override = default;
    void OnDrawLabel(CDC* pDC, CRect rectText, COLORREF clrText) override;
};

// The fill-pattern button: a swatch in the pattern's hatch (0 to 5, the
// hatch brush styles) or solid (-1) in the colour.
class CMyPatternRibbonButton : public CBCGPRibbonButton {
    DECLARE_DYNCREATE(CMyPatternRibbonButton)
public:
    CMyPatternRibbonButton() = default;
    CMyPatternRibbonButton(UINT nID, LPCTSTR lpszText, int nSmallImageIndex) : CBCGPRibbonButton(nID, lpszText, nSmallImageIndex, -1) {}
    void OnDrawImage(CDC* pDC, CRect rectImage, BOOL bLarge) override;
    int m_nPattern = -1;
    COLORREF m_clrColor = RGB(0, 0, 255);   // 0xFF0000 as COLORREF
};

// The colour button with the named theme palette: 10 theme colours in a row,
// the 50 shades under them, boxes of 17 x 17; the face shows a swatch of the
// current colour.
class CMyRibbonColorButton : public CBCGPRibbonColorButton {
    DECLARE_DYNCREATE(CMyRibbonColorButton)
public:
    CMyRibbonColorButton() = default;
    CMyRibbonColorButton(UINT nID, LPCTSTR lpszText, int nSmallImageIndex, COLORREF color = RGB(0, 0, 0));
    ~CMyRibbonColorButton() override = default;
    void OnDrawImage(CDC* pDC, CRect rectImage, BOOL bLarge) override;
};

// A gap between small buttons: 19 x 22, draws nothing, no tab stop.
class CSpacerRibbonButton : public CBCGPBaseRibbonElement {
    DECLARE_DYNCREATE(CSpacerRibbonButton)
public:
    CSpacerRibbonButton() = default;
    CSize GetRegularSize(CDC*) override { return CSize(19, 22); }
    BOOL IsTabStop() const override { return FALSE; }
    void OnDrawImage(CDC*, CRect, BOOL) override {}
    void OnDrawLabel(CDC*, CRect, COLORREF) override {}
};

// A toolbar combo button whose text is always "Hello World".
class CMTbCombo : public CBCGPToolbarComboBoxButton {
    DECLARE_SERIAL(CMTbCombo)
public:
    CMTbCombo() = default;
    ~CMTbCombo() override = default;
    LPCTSTR GetText() const override { return "Hello World"; }
};
