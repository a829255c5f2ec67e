// The UI kit's drop shadow: a soft grey band of the given depth to the right
// of and below a rectangle, darker near it, as if it lay on the surface.
#pragma once

#include "atltypes.h"

class CDC;

void BCGPDrawShadow(CDC* dc, const CRect& rect, int depth);
