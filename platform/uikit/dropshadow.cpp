#include "platform/uikit/dropshadow.h"

#include <algorithm>

#include "platform/gdi/dc.h"

void BCGPDrawShadow(CDC* dc, const CRect& r, int depth) {
    if (!dc || depth <= 0 || r.IsRectEmpty()) return;
    for (int i = 0; i < depth; ++i) {
        // From 96 at the edge to 192 at the far side of the band.
        const int g = std::min(255, 96 + 96 * i / std::max(1, depth - 1));
        const COLORREF c = RGB(g, g, g);
        dc->FillSolidRect(r.right + i, r.top + depth, 1, r.Height() - depth + i + 1, c);   // right band
        dc->FillSolidRect(r.left + depth, r.bottom + i, r.Width() - depth + i, 1, c);      // bottom band
    }
}
