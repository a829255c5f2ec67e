// The colour swatch of the layer and fill-colour dialogs: a sunken 3D frame
// in the system's button shadow (top and left) and highlight (bottom and
// right) colours, filled inside, one pixel smaller, with the colour.
#pragma once

#include "afxwin.h"

void DrawColorSwatch(CDC& dc, const CRect& rect, COLORREF color);

// Draws the swatch in the rectangle of the dialog's control id (a hidden
// static that marks the place), in the dialog's client coordinates.
void DrawColorSwatchAt(CWnd* dialog, CDC& dc, int id, COLORREF color);
