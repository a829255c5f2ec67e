/*
 * Draws a framed colour swatch and lets a static control hand its painting to a callback.
 */
#include "output/dialogs/swatch.h"

void DrawColorSwatch(CDC& dc, const CRect& rect, COLORREF color) {
    dc.Draw3dRect(&rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    CRect inside = rect;
    inside.DeflateRect(1, 1);
    if (!inside.IsRectEmpty()) dc.FillSolidRect(&inside, color);
}

BEGIN_MESSAGE_MAP(CPaintedPlace, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CPaintedPlace::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    // Without a callback nothing is drawn, but CPaintDC has still validated the area.
    if (m_paint) m_paint(dc, r);
}
