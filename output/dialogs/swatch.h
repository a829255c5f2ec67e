// The colour swatch of the layer and fill-colour dialogs: a sunken 3D frame
// in the system's button shadow (top and left) and highlight (bottom and
// right) colours, filled inside, one pixel smaller, with the colour.
#pragma once

#include <functional>

#include "afxcmn.h"

void DrawColorSwatch(CDC& dc, const CRect& rect, COLORREF color);

// A static control that paints what its owner dialog gives it (a swatch, a
// picture, a preview) over its whole client area, so that the picture is the
// control's own on every display.
class CPaintedPlace : public CStatic {
public:
    std::function<void(CDC& dc, const CRect& client)> m_paint;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

// The style of such a place in a dialog template: a surface of its own.
constexpr DWORD kPaintedPlaceStyle = SS_BITMAP;
