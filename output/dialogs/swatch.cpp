#include "output/dialogs/swatch.h"

void DrawColorSwatch(CDC& dc, const CRect& rect, COLORREF color) {
    dc.Draw3dRect(&rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    CRect inside = rect;
    inside.DeflateRect(1, 1);
    if (!inside.IsRectEmpty()) dc.FillSolidRect(&inside, color);
}

void DrawColorSwatchAt(CWnd* dialog, CDC& dc, int id, COLORREF color) {
    CWnd* place = dialog ? dialog->GetDlgItem(id) : nullptr;
    if (!place) return;
    CRect r;
    place->GetWindowRect(&r);
    dialog->ScreenToClient(&r);
    DrawColorSwatch(dc, r, color);
}
