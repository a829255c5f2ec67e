// The dialog "Properties for new entities" (template 164): the colour of new
// objects (by layer, or a custom colour from the system colour dialog), their
// line width in 1/10 mm (0 is one pixel) and the transparent flag. The caller
// sets the public values before showing it and reads them after OK.
#pragma once

#include "common/dialogs/dlgcolor.h"

class CSelColor : public CProgramDialog {
    DECLARE_DYNAMIC(CSelColor)
public:
    enum { IDD = 164 };
    explicit CSelColor(CWnd* pParent = nullptr);

    COLORREF m_color = static_cast<COLORREF>(-1);   // -1: by layer
    COLORREF m_layerColor = 0;                      // shown for "Color by layer"
    int m_nLineWidth = 0;                           // 1/10 mm, 0 .. 50
    BOOL m_bTransparent = FALSE;

    // The text of a line width: "1 pixel" for 0, else "%.1lf mm".
    static CString WidthText(int nLineWidth);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnByLayer();
    afx_msg void OnCustom();
    afx_msg void OnSelectColor();
    afx_msg void OnWidthDelta(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

    int m_nChoice = 0;   // 0 by layer, 1 custom
    COLORREF m_custom = 0;
    CString m_strWidth;
};

AFX_DLGTEMPLATE SelColorTemplate();
