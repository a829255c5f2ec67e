/*
 * Builds, combines, queries and exports pixel regions. A shape becomes sorted spans of pixels for
 * one row or slab of rows at a time, and BandWriter stacks these from top to bottom into the
 * rectangle list. Polygons get their spans from edge crossings, rounded shapes from the ellipse
 * equation, and rectangle lists and boolean operations from slabs cut at the tops and bottoms of
 * their inputs. Queries, equality and further combinations rely on the banded order of that list,
 * so code that changes it must keep the form. The global functions at the end turn handles into
 * Region objects, call these methods and translate the outcome into return codes.
 */
#include "platform/gdi/region.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace morvalen::gdi {
namespace {

using Span = std::pair<LONG, LONG>;  // [first, second)
using Spans = std::vector<Span>;

// Appends one band to a banded list, merging it into the band above when that
// band touches it and has the same spans.
class BandWriter {
public:
    // Keeps a reference to out, so the list must outlive the writer, and nothing else may change
    // it between calls of Add.
    explicit BandWriter(std::vector<RECT>& out) : out_(out) { out_.clear(); }

    // Bands must arrive from top to bottom with normalised spans, since nothing is sorted here.
    // Adding rows 0-1 and then 1-2 with the single span [2, 7) leaves one rectangle (2, 0, 7, 2).
    void Add(LONG top, LONG bottom, const Spans& spans) {
        if (spans.empty() || top >= bottom) return;
        // A band that starts below the previous bottom stays separate even with equal spans,
        // because merging it would fill the gap between them.
        if (prevStart_ != kNone && out_[prevStart_].bottom == top && SameSpans(spans)) {
            for (size_t i = prevStart_; i < out_.size(); ++i) out_[i].bottom = bottom;
            return;
        }
        // The previous band is the tail of the list from this index on, which is why SameSpans can
        // get its rectangle count from the list size alone.
        prevStart_ = out_.size();
        for (const Span& s : spans) out_.push_back(RECT{s.first, top, s.second, bottom});
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    bool SameSpans(const Spans& spans) const {
        if (out_.size() - prevStart_ != spans.size()) return false;
        for (size_t i = 0; i < spans.size(); ++i)
            if (out_[prevStart_ + i].left != spans[i].first || out_[prevStart_ + i].right != spans[i].second)
                return false;
        return true;
    }

    std::vector<RECT>& out_;
    size_t prevStart_ = kNone;
};

// Sorts spans and merges overlapping or touching ones; drops empty ones.
void NormaliseSpans(Spans& spans) {
    // Empty spans go first: one lying apart from the others would survive the merge and become a
    // rectangle of no width.
    spans.erase(std::remove_if(spans.begin(), spans.end(), [](const Span& s) { return s.first >= s.second; }),
                spans.end());
    std::sort(spans.begin(), spans.end());
    size_t n = 0;
    for (const Span& s : spans) {
        // The comparison includes equality so that touching spans join: [0, 3) and [3, 5) become
        // [0, 5). Rectangles of one band may not touch, or equal regions could have different
        // lists.
        if (n > 0 && s.first <= spans[n - 1].second) {
            spans[n - 1].second = std::max(spans[n - 1].second, s.second);
        } else {
            // Writing in place is possible because n never passes the position being read.
            spans[n++] = s;
        }
    }
    spans.resize(n);
}

bool Apply(int mode, bool a, bool b) {
    switch (mode) {
        case RGN_AND: return a && b;
        case RGN_OR: return a || b;
        case RGN_XOR: return a != b;
        case RGN_DIFF: return a && !b;
        default: return a;
    }
}

// One-dimensional boolean operation of two normalised span lists.
void CombineSpans(const RECT* a, size_t na, const RECT* b, size_t nb, int mode, Spans& out) {
    out.clear();
    // Boundaries of each list in increasing order: left0, right0, left1, ...
    size_t ia = 0, ib = 0;  // index into the boundary sequences (2 per span)
    // The sweep goes over the boundaries from left to right. Passing one flips whether the point
    // is inside that list, and a span of the result opens or closes only where the combined state
    // changes.
    bool inA = false, inB = false, inOut = false;
    LONG start = 0;
    auto boundary = [](const RECT* r, size_t i) { return (i & 1) ? r[i >> 1].right : r[i >> 1].left; };
    while (ia < 2 * na || ib < 2 * nb) {
        LONG x;
        if (ia < 2 * na && (ib >= 2 * nb || boundary(a, ia) <= boundary(b, ib))) {
            x = boundary(a, ia);
        } else {
            x = boundary(b, ib);
        }
        // Both lists take all their boundaries at x before the state is judged. For RGN_XOR of [0,
        // 5) and [5, 9), the two flips at 5 cancel out and the result is the single span [0, 9)
        // instead of two touching ones.
        while (ia < 2 * na && boundary(a, ia) == x) { inA = !inA; ++ia; }
        while (ib < 2 * nb && boundary(b, ib) == x) { inB = !inB; ++ib; }
        bool now = Apply(mode, inA, inB);
        if (now && !inOut) start = x;
        if (!now && inOut) out.emplace_back(start, x);
        inOut = now;
    }
}

// Row spans of a polygon at the pixel-centre line y + 0.5.
struct Edge {
    LONG x0, y0, x1, y1;  // y0 < y1
    int dir;              // +1 when the polygon runs downwards along it
};

// ceil(crossing x - 0.5) of an edge at row y: the first pixel whose centre is
// at or right of the crossing. Exact integer arithmetic.
LONG CrossingPixel(const Edge& e, LONG y) {
    using Wide = __int128;
    // The factors below can reach about 33 and 32 bits, so their product may not fit in 64 bits.
    const Wide dy = Wide(e.y1) - e.y0;
    const Wide dx = Wide(e.x1) - e.x0;
    // x0 + ceil(((2 * (y - y0) + 1) * dx - dy) / (2 * dy)); den > 0.
    const Wide num = (2 * (Wide(y) - e.y0) + 1) * dx - dy;
    const Wide den = 2 * dy;
    Wide q = num / den;
    // Division truncates towards zero, which already is the ceiling for a negative quotient; only
    // a positive remainder needs the step up.
    if (num % den != 0 && num > 0) ++q;  // ceil for positive den
    return static_cast<LONG>(e.x0 + q);
}

// Turns the crossings of one row into normalised spans. The active list may hold edges that miss
// the row, as they are filtered here; xs is scratch space passed in so that its memory is reused
// from row to row.
void RowSpans(const std::vector<Edge>& edges, const std::vector<size_t>& active, LONG y, int mode,
              std::vector<std::pair<LONG, int>>& xs, Spans& out) {
    xs.clear();
    for (size_t i : active) {
        const Edge& e = edges[i];
        // The lower end is excluded, so a vertex shared by an upper and a lower edge counts once
        // and the crossings of a closed polygon stay even in number.
        if (e.y0 <= y && y < e.y1) xs.emplace_back(CrossingPixel(e, y), e.dir);
    }
    std::sort(xs.begin(), xs.end());
    out.clear();
    if (mode == ALTERNATE) {
        for (size_t i = 0; i + 1 < xs.size(); i += 2) out.emplace_back(xs[i].first, xs[i + 1].first);
    } else {
        // The winding number is the running sum of edge directions, and a span lasts while it is
        // not zero. Two nested squares drawn in the same direction give 1, 2, 1, 0 and so one
        // span, where ALTERNATE would leave the inner square out.
        int w = 0;
        LONG start = 0;
        for (const auto& [x, d] : xs) {
            int before = w;
            w += d;
            if (before == 0 && w != 0) start = x;
            if (before != 0 && w == 0) out.emplace_back(start, x);
        }
    }
    // Crossings may round to the same pixel, and neighbouring spans may touch, so the raw pairs
    // can be empty or need joining.
    NormaliseSpans(out);
}

// Closes the polygon by linking the last point to the first, and turns each edge to run downwards,
// keeping its original direction in dir for the winding count.
std::vector<Edge> MakeEdges(const POINT* pts, int count) {
    std::vector<Edge> edges;
    edges.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const POINT& p = pts[i];
        const POINT& q = pts[(i + 1) % count];
        // A horizontal edge lies on an integer y and never crosses a line through pixel centres;
        // leaving it out also keeps dy in CrossingPixel from being zero.
        if (p.y == q.y) continue;
        if (p.y < q.y) edges.push_back(Edge{p.x, p.y, q.x, q.y, +1});
        else edges.push_back(Edge{q.x, q.y, p.x, p.y, -1});
    }
    return edges;
}

}  // namespace

RECT Region::Box() const {
    if (rects_.empty()) return RECT{0, 0, 0, 0};
    // Top and bottom come straight from the first and last rectangle because bands are in order;
    // left and right can be set by any band, so they need the loop.
    RECT box{rects_.front().left, rects_.front().top, rects_.front().right, rects_.back().bottom};
    for (const RECT& r : rects_) {
        box.left = std::min(box.left, r.left);
        box.right = std::max(box.right, r.right);
    }
    return box;
}

int Region::Kind() const {
    if (rects_.empty()) return NULLREGION;
    return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::Contains(LONG x, LONG y) const {
    // First rectangle whose bottom lies below y; its band is the only candidate.
    auto it = std::partition_point(rects_.begin(), rects_.end(), [y](const RECT& r) { return r.bottom <= y; });
    for (; it != rects_.end() && it->top <= y; ++it) {
        // Rectangles of a band run from left to right, so once x lies left of one, the later ones
        // cannot hold it.
        if (x < it->left) return false;
        if (x < it->right) return true;
    }
    return false;
}

bool Region::Intersects(const RECT& q) const {
    if (q.left >= q.right || q.top >= q.bottom) return false;
    // The binary search works because bottoms never decrease along the list. The loop then passes
    // through every band that starts above the bottom of q.
    auto it = std::partition_point(rects_.begin(), rects_.end(), [&](const RECT& r) { return r.bottom <= q.top; });
    for (; it != rects_.end() && it->top < q.bottom; ++it)
        if (it->left < q.right && q.left < it->right) return true;
    return false;
}

void Region::SetRect(LONG l, LONG t, LONG r, LONG b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    rects_.clear();
    // A rectangle without width or height leaves the region empty, as an empty rectangle may not
    // be stored in the list.
    if (l < r && t < b) rects_.push_back(RECT{l, t, r, b});
}

// Sweeps the rows with a list of active edges, so that a row looks only at edges that reach it.
// Two points are accepted but give an empty region, since the edge there and the edge back cross
// each row at the same pixel.
bool Region::SetPolygon(const POINT* pts, int count, int mode) {
    if (!pts || count < 2 || (mode != ALTERNATE && mode != WINDING)) return false;
    LONG ymin = pts[0].y, ymax = pts[0].y;
    for (int i = 1; i < count; ++i) {
        ymin = std::min(ymin, pts[i].y);
        ymax = std::max(ymax, pts[i].y);
    }
    // Widened before subtracting, as the distance between two extreme coordinates does not fit in
    // 32 bits.
    if (int64_t(ymax) - ymin > kMaxPolygonRows) return false;
    std::vector<Edge> edges = MakeEdges(pts, count);
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    std::vector<RECT> out;
    BandWriter writer(out);
    std::vector<size_t> active;
    std::vector<std::pair<LONG, int>> xs;
    Spans spans;
    size_t next = 0;
    // Row y stands for the centre line y + 0.5, so the last row is ymax - 1. Edges join once their
    // top is reached, which needs the sort by y0, and leave when their bottom is.
    for (LONG y = ymin; y < ymax; ++y) {
        while (next < edges.size() && edges[next].y0 <= y) active.push_back(next++);
        active.erase(std::remove_if(active.begin(), active.end(), [&](size_t i) { return edges[i].y1 <= y; }),
                     active.end());
        RowSpans(edges, active, y, mode, xs, spans);
        writer.Add(y, y + 1, spans);
    }
    rects_ = std::move(out);
    return true;
}

bool Region::SetRoundRect(LONG l, LONG t, LONG r, LONG b, LONG w, LONG h) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (int64_t(b) - t > kMaxPolygonRows) return false;
    rects_.clear();
    // The shape spans [l, r - 1] x [t, b - 1].
    const double L = l, T = t, R = double(r) - 1, B = double(b) - 1;
    if (R <= L || B <= T) return true;
    // w and h are the full axes of the corner ellipse, so half of each is the radius. Limiting
    // them to the size of the shape keeps opposite corners from overlapping.
    const double rx = std::min(std::fabs(double(w)), R - L) / 2;
    const double ry = std::min(std::fabs(double(h)), B - T) / 2;
    std::vector<RECT> out;
    BandWriter writer(out);
    Spans spans(1);
    for (int64_t y = t; y < int64_t(b) - 1; ++y) {
        const double yc = double(y) + 0.5;
        double dx = rx;
        // With a zero radius on either axis the corners are square, and this test also avoids the
        // division by ry.
        if (rx > 0 && ry > 0) {
            double dy = 0;
            // dy is the distance of the row centre from the nearer corner centre line, and stays 0
            // in the straight middle part.
            if (yc < T + ry) dy = T + ry - yc;
            else if (yc > B - ry) dy = yc - (B - ry);
            double q = 1 - (dy / ry) * (dy / ry);
            if (q <= 0) continue;
            dx = rx * std::sqrt(q);
        }
        const double xa = L + rx - dx, xb = R - rx + dx;
        // For (0, 0, 5, 5) with w = h = 5, both radii are 2. Row 0 has dy = 1.5 and dx about 1.32,
        // so the edges 0.68 and 3.32 give [1, 3); row 1 gives [0, 4), and the whole is a dot four
        // pixels wide.
        spans[0] = Span(static_cast<LONG>(std::ceil(xa - 0.5)), static_cast<LONG>(std::ceil(xb - 0.5)));
        if (spans[0].first >= spans[0].second) continue;
        writer.Add(static_cast<LONG>(y), static_cast<LONG>(y + 1), spans);
    }
    rects_ = std::move(out);
    return true;
}

// Walks the list once, comparing each rectangle with its predecessor and, at the start of a band,
// the whole band with the one above. An empty list passes.
bool Region::IsBanded(const RECT* rects, size_t count) {
    size_t bandStart = 0;
    for (size_t i = 0; i < count; ++i) {
        const RECT& r = rects[i];
        if (r.left >= r.right || r.top >= r.bottom) return false;
        if (i == 0) continue;
        const RECT& p = rects[i - 1];
        if (r.top == p.top) {
            // Equality is refused too, because two touching rectangles of a band should have been
            // one.
            if (r.bottom != p.bottom || r.left <= p.right) return false;
        } else {
            if (r.top < p.bottom) return false;
            // Touching bands with equal spans must have been merged.
            if (r.top == p.bottom) {
                // bandStart still marks the band above at this point, so the difference is its
                // rectangle count; it moves to the new band only after the comparison.
                size_t prevCount = i - bandStart;
                size_t j = i;
                while (j < count && rects[j].top == r.top) ++j;
                if (j - i == prevCount) {
                    bool same = true;
                    for (size_t k = 0; k < prevCount && same; ++k)
                        same = rects[bandStart + k].left == rects[i + k].left &&
                               rects[bandStart + k].right == rects[i + k].right;
                    if (same) return false;
                }
            }
            bandStart = i;
        }
    }
    return true;
}

// A list already in banded form is copied as it is. Other lists are cut into slabs at every top
// and bottom: (0, 0, 4, 4) and (2, 2, 6, 6) give the slabs 0-2, 2-4 and 4-6 with the spans [0, 4),
// [0, 6) and [2, 6).
bool Region::SetRects(const RECT* rects, size_t count) {
    if (IsBanded(rects, count)) {
        rects_.assign(rects, rects + count);
        return true;
    }
    std::vector<RECT> in;
    in.reserve(count);
    std::vector<LONG> ys;
    ys.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        RECT r = rects[i];
        if (r.left >= r.right || r.top >= r.bottom) continue;
        in.push_back(r);
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    std::sort(in.begin(), in.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<RECT> out;
    BandWriter writer(out);
    std::vector<const RECT*> active;
    Spans spans;
    size_t next = 0;
    uint64_t work = 0;
    // No rectangle starts or ends inside a slab, so those active at y0 cover it down to y1. The
    // active pointers refer into in, which must not grow from here on.
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const LONG y0 = ys[k], y1 = ys[k + 1];
        while (next < in.size() && in[next].top <= y0) active.push_back(&in[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [&](const RECT* r) { return r->bottom <= y0; }),
                     active.end());
        // Counts the spans visited plus one per slab, so many tall overlapping rectangles cannot
        // make the work grow with the square of their number. A refusal leaves rects_ as it was.
        work += active.size() + 1;
        if (work > kMaxUnionWork || out.size() > kMaxRects) return false;
        spans.clear();
        for (const RECT* r : active) spans.emplace_back(r->left, r->right);
        NormaliseSpans(spans);
        writer.Add(y0, y1, spans);
    }
    rects_ = std::move(out);
    return true;
}

bool Region::Combine(const Region& a, const Region* b, int mode) {
    if (mode < RGN_AND || mode > RGN_COPY) return false;
    if (mode == RGN_COPY) {
        if (&a != this) rects_ = a.rects_;
        return true;
    }
    if (!b) return false;
    // Either reference may be this region's own list, so the result is gathered in out and moved
    // in only after the last read.
    const std::vector<RECT>& ra = a.rects_;
    const std::vector<RECT>& rb = b->rects_;
    // Every band boundary of both regions.
    std::vector<LONG> ys;
    ys.reserve(2 * (ra.size() + rb.size()));
    for (const RECT& r : ra) { ys.push_back(r.top); ys.push_back(r.bottom); }
    for (const RECT& r : rb) { ys.push_back(r.top); ys.push_back(r.bottom); }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    std::vector<RECT> out;
    BandWriter writer(out);
    Spans spans;
    size_t ia = 0, ib = 0;
    // The band of a list that covers [y0, y1): start index and count (0 if none).
    auto bandAt = [](const std::vector<RECT>& r, size_t& i, LONG y0, size_t& n) {
        while (i < r.size() && r[i].bottom <= y0) ++i;
        n = 0;
        if (i < r.size() && r[i].top <= y0)
            while (i + n < r.size() && r[i + n].top == r[i].top) ++n;
    };
    // Taking (3, 3, 6, 6) from (0, 0, 10, 10) with RGN_DIFF gives the slabs 0-3, 3-6 and 6-10. The
    // middle one holds [0, 3) and [6, 10), so the result has four rectangles. The indices ia and
    // ib only move forward, as y0 grows.
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const LONG y0 = ys[k], y1 = ys[k + 1];
        size_t na = 0, nb = 0;
        bandAt(ra, ia, y0, na);
        bandAt(rb, ib, y0, nb);
        if (na == 0 && nb == 0) continue;
        CombineSpans(na ? &ra[ia] : nullptr, na, nb ? &rb[ib] : nullptr, nb, mode, spans);
        writer.Add(y0, y1, spans);
    }
    rects_ = std::move(out);
    return true;
}

bool Region::Offset(LONG dx, LONG dy) {
    if (rects_.empty()) return true;
    RECT box = Box();
    constexpr int64_t lo = std::numeric_limits<LONG>::min(), hi = std::numeric_limits<LONG>::max();
    // Checking the bounding box in 64 bits covers every rectangle, so the region is either moved
    // as a whole or not touched.
    if (int64_t(box.left) + dx < lo || int64_t(box.right) + dx > hi || int64_t(box.top) + dy < lo ||
        int64_t(box.bottom) + dy > hi)
        return false;
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
    return true;
}

Region* RegionFromHandle(HRGN h) { return static_cast<Region*>(GdiObject::FromHandle(h, OBJ_REGION)); }

bool PointInPolygonRow(const POINT* pts, int count, int mode, LONG x, LONG y) {
    if (!pts || count < 2) return false;
    std::vector<Edge> edges = MakeEdges(pts, count);
    // All edges are listed as active, since RowSpans drops those that miss the row; for a single
    // row no sorting by y0 is needed.
    std::vector<size_t> active(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) active[i] = i;
    std::vector<std::pair<LONG, int>> xs;
    Spans spans;
    RowSpans(edges, active, y, mode, xs, spans);
    for (const Span& s : spans)
        if (s.first <= x && x < s.second) return true;
    return false;
}

}  // namespace morvalen::gdi

using morvalen::gdi::Region;
using morvalen::gdi::RegionFromHandle;

namespace {
HRGN Publish(Region* r) { return r->Handle<HRGN>(); }
}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto* r = new Region();
    r->SetRect(left, top, right, bottom);
    return Publish(r);
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) return nullptr;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
    auto* r = new Region();
    if (!r->SetRoundRect(left, top, right, bottom, width, height)) {
        delete r;
        return nullptr;
    }
    return Publish(r);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    // An ellipse is a rounded rectangle whose corner axes are as long as its sides. The sides are
    // measured in 64 bits and without sign, because the corners may be given in either order and
    // lie far apart.
    const int64_t w = std::llabs(int64_t(right) - left), h = std::llabs(int64_t(bottom) - top);
    return CreateRoundRectRgn(left, top, right, bottom, int(std::min<int64_t>(w, INT32_MAX)),
                              int(std::min<int64_t>(h, INT32_MAX)));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
    if (!rect) return nullptr;
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreatePolygonRgn(const POINT* points, int count, int mode) {
    auto* r = new Region();
    if (!r->SetPolygon(points, count, mode)) {
        delete r;
        return nullptr;
    }
    return Publish(r);
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    Region* r = RegionFromHandle(rgn);
    if (!r) return FALSE;
    r->SetRect(left, top, right, bottom);
    return TRUE;
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
    Region* d = RegionFromHandle(dest);
    Region* a = RegionFromHandle(src1);
    // RGN_COPY does not look at src2, so the caller may pass any value for it.
    Region* b = mode == RGN_COPY ? nullptr : RegionFromHandle(src2);
    if (!d || !a || (mode != RGN_COPY && !b)) return ERROR;
    if (!d->Combine(*a, b, mode)) return ERROR;
    return d->Kind();
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    Region* r = RegionFromHandle(rgn);
    if (!r || !r->Offset(dx, dy)) return ERROR;
    return r->Kind();
}

// An empty region fills rect with zeros and returns NULLREGION; on ERROR rect is not written.
int GetRgnBox(HRGN rgn, LPRECT rect) {
    Region* r = RegionFromHandle(rgn);
    if (!r || !rect) return ERROR;
    *rect = r->Box();
    return r->Kind();
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    Region* r = RegionFromHandle(rgn);
    return r && r->Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
    Region* r = RegionFromHandle(rgn);
    if (!r || !rect) return FALSE;
    RECT q = *rect;
    // Intersects takes a reversed rectangle as empty, so the sides are put in order first, on a
    // copy.
    if (q.left > q.right) std::swap(q.left, q.right);
    if (q.top > q.bottom) std::swap(q.top, q.bottom);
    return r->Intersects(q) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    Region* ra = RegionFromHandle(a);
    Region* rb = RegionFromHandle(b);
    // ERROR is 0, so callers cannot tell an invalid handle from unequal regions.
    if (!ra || !rb) return ERROR;
    const auto& x = ra->Rects();
    const auto& y = rb->Rects();
    if (x.size() != y.size()) return FALSE;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::memcmp(&x[i], &y[i], sizeof(RECT)) != 0) return FALSE;
    return TRUE;
}

DWORD GetRegionData(HRGN rgn, DWORD dwCount, LPRGNDATA data) {
    Region* r = RegionFromHandle(rgn);
    if (!r) return 0;
    const auto& rects = r->Rects();
    const uint64_t need = sizeof(RGNDATAHEADER) + uint64_t(rects.size()) * sizeof(RECT);
    // The size is returned as a DWORD, so one that does not fit is reported as failure instead of
    // being cut off.
    if (need > 0xFFFFFFFFull) return 0;
    if (!data) return static_cast<DWORD>(need);
    // A buffer that is too small is left unwritten. Three rectangles need 32 + 3 * 16 = 80 bytes.
    if (dwCount < need) return 0;
    RGNDATAHEADER h{};
    h.dwSize = sizeof(RGNDATAHEADER);
    h.iType = RDH_RECTANGLES;
    h.nCount = static_cast<DWORD>(rects.size());
    h.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    h.rcBound = r->Box();
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    std::memcpy(bytes, &h, sizeof h);
    if (!rects.empty()) std::memcpy(bytes + sizeof h, rects.data(), rects.size() * sizeof(RECT));
    return dwCount;
}

HRGN ExtCreateRegion(const XFORM* xform, DWORD dwCount, const RGNDATA* data) {
    if (!data || dwCount < sizeof(RGNDATAHEADER)) return nullptr;
    RGNDATAHEADER h;
    std::memcpy(&h, data, sizeof h);
    if (h.dwSize != sizeof(RGNDATAHEADER) || h.iType != RDH_RECTANGLES) return nullptr;
    // The product is formed in 64 bits so that a huge nCount cannot wrap, and the subtraction
    // cannot go below zero after the first check. This must come before the vector is sized from
    // nCount.
    if (uint64_t(h.nCount) * sizeof(RECT) > uint64_t(dwCount) - sizeof(RGNDATAHEADER)) return nullptr;
    // The rectangles may sit unaligned in the caller's buffer: copy them out.
    std::vector<RECT> rects(h.nCount);
    if (h.nCount)
        std::memcpy(rects.data(), reinterpret_cast<const unsigned char*>(data) + sizeof h, h.nCount * sizeof(RECT));
    if (xform) {
        // Rotation or shear would turn rectangles into shapes that a rectangle list cannot hold.
        if (xform->eM12 != 0 || xform->eM21 != 0) return nullptr;
        for (RECT& r : rects) {
            double v[4] = {r.left * double(xform->eM11) + xform->eDx, r.top * double(xform->eM22) + xform->eDy,
                           r.right * double(xform->eM11) + xform->eDx, r.bottom * double(xform->eM22) + xform->eDy};
            for (double& c : v) {
                // Written as a negated comparison so that NaN is refused as well; the limit keeps
                // the rounded value within LONG.
                if (!(std::fabs(c) < 2147483647.0)) return nullptr;
                c = std::floor(c + 0.5);
            }
            // A negative scale swaps the sides: with eM11 = -1, left 2 and right 5 become -2 and
            // -5, and are stored as -5 and -2. Scaling can also make rectangles empty, overlap or
            // change order, which SetRects sorts out below.
            r = RECT{LONG(std::min(v[0], v[2])), LONG(std::min(v[1], v[3])), LONG(std::max(v[0], v[2])),
                     LONG(std::max(v[1], v[3]))};
        }
    }
    auto* r = new Region();
    if (!r->SetRects(rects.data(), rects.size())) {
        delete r;
        return nullptr;
    }
    return Publish(r);
}
