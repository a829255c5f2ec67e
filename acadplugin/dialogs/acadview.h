// Helpers the plug-in's tools and dialogs share, over the host's current view
// and units (its system variables SCREENSIZE, VIEWCTR, VIEWSIZE, LUNITS and
// LUPREC): drawing points and view pixels, lengths as text in the host's
// length units, the brightness under a spot of a device context, and the
// palette of the product picture.
//
// Without a running host session the view is taken as 1 x 1 pixel showing
// one drawing unit around the origin, the units as decimal (LUNITS 2) with 4
// digits (LUPREC 4), the host's own defaults.
#pragma once

#include "afxwin.h"
#include "common/dialogs/ddbpalette.h"
#include "platform/acadhost/acgeom.h"

// The pixel of the active view (client coordinates) that shows the drawing
// point: s = VIEWSIZE / screen height; x = (x - cx) / s + W / 2 and
// y = (cy - y) / s + H / 2, each rounded by adding 0.5 and truncating. A
// point too far off the view for an int gives the int range's end.
CPoint WorldToScreen(double x, double y);

// The drawing point (z 0) under a pixel of the active view; the inverse of
// WorldToScreen up to the rounding.
AcGePoint3d ScreenToWorld(int px, int py);

// A length as text. digits -1: the host's LUPREC decimals, the value as it
// is, no unit text and no thousands separator. digits >= 0: with LUNITS
// above 2 the millimetres become inches with two more decimals and the unit
// text '"', else the unit text " mm"; the unit text only with showUnit; the
// user's thousands separator in groups of 3. The user's decimal separator, a
// leading zero and a leading minus in both cases (at most 9 decimals; a value
// that is no number counts as 0). Result: prefix, number, unit text, suffix.
CString FormatAcadLength(double value, int digits = -1, BOOL showUnit = TRUE, LPCTSTR prefix = nullptr,
                         LPCTSTR suffix = nullptr);

// TRUE when the 30 x 30 pixel block with its top left at (x, y), sampled at
// every third pixel both ways (100 samples, each grey (R + G + B) / 3
// rounded), has a mean grey (the sum divided by 100 in integers) above 128.
// A sample outside the device context's picture counts as white.
BOOL IsLightBackground(CDC* pDC, int x, int y);

// CDDBPalette (common/dialogs/ddbpalette.h): the palette of the product
// picture is CDDBPalette(CSplashWnd::kBitmapId) while the plug-in's resources
// are current.
