// CDFillColor: the modal "Select color" dialog (template 1551) that chooses
// the raster's pen colour for filling, from the colour dialog ("Select
// color...") or by a click on any pixel of the screen outside the dialog.
// The pen colour changes at once; the caller fills only on "Fill" (IDOK).
#pragma once

#include "common/dialogs/dlgcolor.h"

class CTRaster;
class CDFillColor;

// The swatch (static 1266): paints the pen colour in itself.
class CFillColorSwatch : public CStatic {
public:
    CDFillColor* m_pOwner = nullptr;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class CDFillColor : public CProgramDialog {
    DECLARE_DYNAMIC(CDFillColor)
public:
    enum { IDD = 1551, IDC_SWATCH = 1266, IDC_SELECT = 3 };
    static constexpr UINT kPickCursor = 435;
    explicit CDFillColor(CTRaster* raster, CWnd* parent = nullptr);

    CTRaster* GetRaster() const { return m_pRaster; }
    // A press at the screen point outside the dialog takes the colour of that
    // pixel; TRUE when the pen colour changed.
    BOOL PickAt(CPoint screen);

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnSelect();
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CRect ScreenRect();
    CTRaster* m_pRaster;
    CFillColorSwatch m_swatch;
};

AFX_DLGTEMPLATE FillColorTemplate();
