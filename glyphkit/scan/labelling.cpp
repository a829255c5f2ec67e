/*
 * Finds connected ink components in one pass over the raster and measures gaps and overlaps
 * between their boxes. LabelComponents holds just two rows of component numbers, the previous and
 * the current one. Each ink pixel takes the number of a neighbour already visited or starts a new
 * component, and two components that meet at a pixel are merged at once. Numbers index the box and
 * alive lists, so merged entries stay in place, marked dead, until the final list is built.
 */
#include "glyphkit/scan/labelling.h"

#include <algorithm>

#include "glyphkit/scan/workraster.h"

namespace glyphkit {

namespace {

constexpr int kNone = -1;

// Components while labelling: boxes by reference number, each alive until it
// is merged into another.
struct Components {
    std::vector<RECT> box;
    std::vector<char> alive;

    int Start(int x, int y) {
        box.push_back(RECT{x, y, x, y});
        alive.push_back(1);
        return static_cast<int>(box.size()) - 1;
    }
    void Grow(int c, int x, int y) {
        RECT& r = box[size_t(c)];
        if (x < r.left) r.left = x;
        if (x > r.right) r.right = x;
        if (y < r.top) r.top = y;
        if (y > r.bottom) r.bottom = y;
    }
};

}  // namespace

BOOL LabelComponents(CRaster& raster, std::vector<RECT>& boxes, GLYPH_PROGRESS progress, void* user) {
    boxes.clear();
    const int W = raster.Width(), H = raster.Height();
    if (W <= 0 || H <= 0) return TRUE;
    // With H = 100 the callback runs ten times, from 4 to 40; with H = 19 it runs on every row, up
    // to 76.
    const int interval = std::max(1, H / 10);
    int percent = 0;
    Components comps;
    std::vector<int> prev(size_t(W), kNone), cur(size_t(W), kNone);

    // Merging b into a: a grows by b's box, b leaves the list, and every
    // reference to b in the previous row and before column k in this row becomes a.
    auto merge = [&](int a, int b, int k) {
        // a and b must differ, or the surviving component would be marked dead. Columns from k on
        // are still kNone in cur, so they need no renaming.
        UnionInto(comps.box[size_t(a)], comps.box[size_t(b)]);
        comps.alive[size_t(b)] = 0;
        for (int& r : prev)
            if (r == b) r = a;
        for (int x = 0; x < k; ++x)
            if (cur[size_t(x)] == b) cur[size_t(x)] = a;
    };

    for (int i = 0; i < H; ++i) {
        if (progress && i % interval == 0) {
            percent += 4;
            if (!progress(user, percent)) return FALSE;
        }
        const BYTE* row = raster.ReadRow(i);
        std::fill(cur.begin(), cur.end(), kNone);
        for (int k = 0; k < W; ++k) {
            const BYTE byte = row[k >> 3];
            // Skips a whole byte; the loop's own increment adds the eighth step, and cur already
            // holds kNone there.
            if (byte == 0xFF && (k & 7) == 0) {
                k += 7;  // eight background pixels
                continue;
            }
            if (byte & (0x80 >> (k & 7))) continue;  // background
            const int UL = k > 0 ? prev[size_t(k - 1)] : kNone;
            const int U = prev[size_t(k)];
            const int UR = k + 1 < W ? prev[size_t(k + 1)] : kNone;
            const int L = k > 0 ? cur[size_t(k - 1)] : kNone;
            int label = kNone;
            if (k == 0) {
                label = U != kNone ? U : UR;
            } else if (k == W - 1) {
                // The last column has no upper right neighbour, so no two separate components can
                // meet here.
                label = UL != kNone ? UL : U != kNone ? U : L;
            } else if (UL != kNone) {
                if (U != kNone) {
                    // U touches both UL and UR, so they already carry its number and no merge is
                    // needed.
                    label = U;
                } else if (UR == kNone || UR == UL) {
                    label = UL;
                } else {
                    // The pixel joins two separate parts. With ink at columns 1 and 3 of row 0 and
                    // column 2 of row 1, component 1 merges into 0, whose box ends as columns 1 to
                    // 3, rows 0 to 1.
                    label = UL;
                    merge(UL, UR, k);
                }
            } else if (U != kNone) {
                label = U;
            } else if (UR != kNone) {
                // L and UR do not touch each other, so this pixel may be their first link.
                if (L != kNone && L != UR) {
                    label = L;
                    merge(L, UR, k);
                } else {
                    label = UR;
                }
            } else {
                label = L;
            }
            if (label == kNone) label = comps.Start(k, i);
            else comps.Grow(label, k, i);
            cur[size_t(k)] = label;
        }
        std::swap(prev, cur);
    }
    // List order: newest first.
    for (size_t c = comps.box.size(); c-- > 0;)
        if (comps.alive[c]) boxes.push_back(comps.box[c]);
    return TRUE;
}

// Sum of the horizontal and vertical distances, 0 when the boxes meet: 5 columns and 3 rows apart
// gives 8.
int RectGap(const RECT& a, const RECT& b) {
    int dx = 0;
    if (a.right < b.left) dx = b.left - a.right;
    else if (b.right < a.left) dx = a.left - b.right;
    if (a.bottom < b.top) return dx + (b.top - a.bottom);
    if (b.bottom >= a.top) return dx;
    return dx + (a.top - b.bottom);
}

int HorizontalGap(const RECT& a, const RECT& b) {
    if (a.right < b.left) return b.left - a.right;
    if (b.right >= a.left) return 0;
    return a.left - b.right;
}

namespace {
// Shared length as a fraction of the shorter interval: 0 to 10 against 5 to 25 gives 5 / 10 = 0.5.
double Overlap(LONG aLo, LONG aHi, LONG bLo, LONG bHi) {
    const LONG lo = std::max(aLo, bLo), hi = std::min(aHi, bHi);
    const LONG width = std::min(aHi - aLo, bHi - bLo);
    if (lo < hi) return width > 0 ? double(hi - lo) / width : 1.0;
    // A one-pixel interval has length 0, so lying within the other counts as full overlap. Longer
    // intervals that share just an end point give 0.
    if (lo == hi && (aHi == aLo || bHi == bLo)) return 1.0;
    return 0.0;
}
}  // namespace

double HorizontalOverlap(const RECT& a, const RECT& b) { return Overlap(a.left, a.right, b.left, b.right); }
double VerticalOverlap(const RECT& a, const RECT& b) { return Overlap(a.top, a.bottom, b.top, b.bottom); }

void UnionInto(RECT& a, const RECT& b) {
    a.left = std::min(a.left, b.left);
    a.top = std::min(a.top, b.top);
    a.right = std::max(a.right, b.right);
    a.bottom = std::max(a.bottom, b.bottom);
}

}  // namespace glyphkit
