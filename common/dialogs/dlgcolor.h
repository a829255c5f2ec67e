// The program-wide dialog background: one colour and one solid brush of it,
// the colour handling of the program's dialogs and pages, and a dialog with a
// colour of its own. Used on the user-interface thread only.
#pragma once

#include "afxdlgs.h"
#include "platform/uikit/uikit.h"

// Stores the colour and replaces the brush with one of that colour.
void SetDialogBackgroundColor(COLORREF color);
// 0 the system's button face, 1 0xEEDDCF, 2 0xF1EDE9, 3 white, any other 0xFEEFE2.
void SetDialogColorScheme(int scheme);
COLORREF GetDialogBackgroundColor();
// The program-wide brush; null until a colour was set.
CBrush* GetDialogBackgroundBrush();

// The colour handling of a page or dialog that paints with a brush (the
// program-wide one when brush is null): erasing fills the client area;
// edit and list-box controls keep the default look (null), static controls
// get the brush with a transparent text background, every other kind the brush.
BOOL DialogEraseBackground(CWnd* pWnd, CDC* pDC, CBrush* pBrush = nullptr);
HBRUSH DialogCtlColor(CDC* pDC, UINT nCtlColor, CBrush* pBrush = nullptr);

// A plain dialog painted in a colour of its own.
class CBgColorDialog : public CDialog {
    DECLARE_DYNAMIC(CBgColorDialog)
public:
    CBgColorDialog(UINT nIDTemplate, CWnd* pParent, COLORREF color);

    COLORREF m_color;
    CBrush m_brush;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()
};

// A UI-kit dialog painted in the program-wide dialog background, with the
// colour handling above (the program's own dialogs derive from it).
class CProgramDialog : public CBCGPDialog {
    DECLARE_DYNAMIC(CProgramDialog)
public:
    explicit CProgramDialog(UINT nIDTemplate, CWnd* pParent = nullptr) : CBCGPDialog(nIDTemplate, pParent) {}

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()
};
