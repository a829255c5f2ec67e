// Shared pieces of the scanners: 8-connected component labelling of a
// working raster and the box geometry of the scanners.
#pragma once

#include <vector>

#include "glyphkit/net/rbfcores.h"  // GLYPH_PROGRESS
#include "wintypes.h"

namespace glyphkit {

class CRaster;

// The bounding boxes (right and bottom inclusive) of the 8-connected ink
// components, in component-list order: every new component enters at the
// head, so the newest comes first. With a callback, it is called with 4, 8,
// 12, ... at every row that is a multiple of max(1, H / 10); FALSE when it
// returned 0 (boxes then undefined).
BOOL LabelComponents(CRaster& raster, std::vector<RECT>& boxes, GLYPH_PROGRESS progress, void* user);

// Box geometry on inclusive boxes (see the scanners).
int RectGap(const RECT& a, const RECT& b);
int HorizontalGap(const RECT& a, const RECT& b);
double HorizontalOverlap(const RECT& a, const RECT& b);
double VerticalOverlap(const RECT& a, const RECT& b);
void UnionInto(RECT& a, const RECT& b);

}  // namespace glyphkit
