// Rendering of shapes. On bitmaps each shape is first drawn into a coverage
// mask (cairo without antialiasing for fills and wide pens, a Bresenham walk
// for one-pixel pens), then the mask is combined bitwise with the pixels under
// the raster operation, so that every pixel is touched once per call: drawing a
// shape twice with R2_XORPEN gives the pixels back. Print DCs draw with cairo.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/gdi_impl.h"

namespace morvalen::gdi {

uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
    unsigned t = static_cast<unsigned>(rop2 - 1) & 15u;
    uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r;
}

uint32_t Rop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d) {
    unsigned t = (rop >> 16) & 0xFFu;
    uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!(t & (1u << i))) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}

namespace {

struct Box {
    int l, t, r, b;
    bool Empty() const { return l >= r || t >= b; }
    int W() const { return r - l; }
    int H() const { return b - t; }
};

Box Intersect(const Box& a, const Box& b) {
    return {std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)};
}

// Flattens Bezier segments; keeps figure starts and closes.
std::vector<std::vector<std::pair<double, double>>> Figures(const DevPath& p, std::vector<bool>* closed) {
    std::vector<std::vector<std::pair<double, double>>> out;
    // Many curves share a budget of points, so that a path of very many curves
    // stays cheap to flatten.
    size_t curves = 0;
    for (const PathPt& q : p) curves += q.kind == 2;
    curves /= 3;
    const double perCurve = curves ? std::max(2.0, static_cast<double>(1 << 20) / static_cast<double>(curves)) : 1024.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const PathPt& q = p[i];
        if (q.kind == 0 || out.empty()) {
            out.emplace_back();
            if (closed) closed->push_back(false);
            out.back().push_back({q.x, q.y});
        } else if (q.kind == 2 && i + 2 < p.size() && !out.back().empty()) {
            auto [x0, y0] = out.back().back();
            const PathPt &c1 = p[i], &c2 = p[i + 1], &e = p[i + 2];
            double len = std::hypot(c1.x - x0, c1.y - y0) + std::hypot(c2.x - c1.x, c2.y - c1.y) +
                         std::hypot(e.x - c2.x, e.y - c2.y);
            int n = static_cast<int>(std::clamp(std::ceil(std::sqrt(std::isfinite(len) ? len : 1.0) * 2), 2.0, std::min(1024.0, perCurve)));
            for (int k = 1; k <= n; ++k) {
                double t = static_cast<double>(k) / n, u = 1 - t;
                double x = u * u * u * x0 + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * e.x;
                double y = u * u * u * y0 + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * e.y;
                out.back().push_back({x, y});
            }
            i += 2;
            if (e.kind == 3 && closed) closed->back() = true;
            continue;
        } else {
            out.back().push_back({q.x, q.y});
        }
        if (q.kind == 3 && closed) closed->back() = true;
    }
    return out;
}

Box BoundsOf(const std::vector<std::vector<std::pair<double, double>>>& figs, double pad) {
    double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
    for (auto& f : figs)
        for (auto& [x, y] : f) {
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            l = std::min(l, x);
            t = std::min(t, y);
            r = std::max(r, x);
            b = std::max(b, y);
        }
    if (l > r) return {0, 0, 0, 0};
    const double lim = 1 << 29;
    auto c = [&](double v) { return static_cast<int>(std::clamp(v, -lim, lim)); };
    return {c(std::floor(l - pad)), c(std::floor(t - pad)), c(std::ceil(r + pad) + 1), c(std::ceil(b + pad) + 1)};
}

// BoundsOf the flattened path; a path without curves is measured on its own
// points, with no figures built.
Box PathBounds(const DevPath& p, double pad) {
    for (const PathPt& q : p)
        if (q.kind == 2) return BoundsOf(Figures(p, nullptr), pad);
    double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
    for (const PathPt& q : p) {
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) continue;
        l = std::min(l, q.x);
        t = std::min(t, q.y);
        r = std::max(r, q.x);
        b = std::max(b, q.y);
    }
    if (l > r) return {0, 0, 0, 0};
    const double lim = 1 << 29;
    auto c = [&](double v) { return static_cast<int>(std::clamp(v, -lim, lim)); };
    return {c(std::floor(l - pad)), c(std::floor(t - pad)), c(std::ceil(r + pad) + 1), c(std::ceil(b + pad) + 1)};
}

// Sutherland-Hodgman clip of a closed figure against a box; keeps the winding
// of every point inside the box.
std::vector<std::pair<double, double>> ClipFigure(const std::vector<std::pair<double, double>>& in, const Box& bx) {
    std::vector<std::pair<double, double>> cur = in, next;
    for (int edge = 0; edge < 4; ++edge) {
        next.clear();
        if (cur.empty()) break;
        auto inside = [&](const std::pair<double, double>& p) {
            switch (edge) {
            case 0: return p.first >= bx.l;
            case 1: return p.first <= bx.r;
            case 2: return p.second >= bx.t;
            default: return p.second <= bx.b;
            }
        };
        auto cross = [&](const std::pair<double, double>& a, const std::pair<double, double>& b) {
            double t;
            switch (edge) {
            case 0: t = (bx.l - a.first) / (b.first - a.first); break;
            case 1: t = (bx.r - a.first) / (b.first - a.first); break;
            case 2: t = (bx.t - a.second) / (b.second - a.second); break;
            default: t = (bx.b - a.second) / (b.second - a.second); break;
            }
            return std::pair<double, double>{a.first + (b.first - a.first) * t, a.second + (b.second - a.second) * t};
        };
        for (size_t i = 0; i < cur.size(); ++i) {
            const auto& a = cur[i];
            const auto& b = cur[(i + 1) % cur.size()];
            bool ia = inside(a), ib = inside(b);
            if (ia) next.push_back(a);
            if (ia != ib) next.push_back(cross(a, b));
        }
        cur.swap(next);
    }
    return cur;
}

// A8 mask of a filled device path within box.
void FillMask(std::vector<uint8_t>& mask, const Box& box, const DevPath& path, int fillMode, const Dc& dc) {
    auto figs = Figures(path, nullptr);
    Box cb{box.l - 2, box.t - 2, box.r + 2, box.b + 2};
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, box.W(), box.H());
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    for (auto& f : figs) {
        auto c = ClipFigure(f, cb);
        if (c.size() < 3) continue;
        cairo_move_to(cr, c[0].first - box.l, c[0].second - box.t);
        for (size_t i = 1; i < c.size(); ++i) cairo_line_to(cr, c[i].first - box.l, c[i].second - box.t);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < box.H(); ++y)
        for (int x = 0; x < box.W(); ++x)
            if (data[y * stride + x] >= 128) mask[static_cast<size_t>(y) * box.W() + x] = 1;
    cairo_surface_destroy(s);
    (void)dc;
}

// Style of a cosmetic pen in pixels: on, off, on, off...
std::vector<int> CosmeticStyle(const Pen& pen) {
    switch (pen.Kind()) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE: return {1, 1};
    case PS_USERSTYLE: {
        std::vector<int> v;
        for (DWORD e : pen.user) v.push_back(static_cast<int>(std::clamp<DWORD>(e, 1, 1 << 16)));
        if (v.size() % 2) v.insert(v.end(), v.begin(), v.end());
        return v;
    }
    default: return {};
    }
}

struct StyleWalk {
    std::vector<int> pat;
    long period = 0;
    long pos = 0;
    explicit StyleWalk(std::vector<int> p) : pat(std::move(p)) {
        for (int v : pat) period += v;
    }
    // 1 = pen, 2 = gap
    uint8_t At(long i) const {
        if (!period) return 1;
        long m = (pos + i) % period;
        for (size_t k = 0; k < pat.size(); ++k) {
            if (m < pat[k]) return (k % 2 == 0) ? 1 : 2;
            m -= pat[k];
        }
        return 1;
    }
};

// One-pixel line from (x0, y0) up to but not including (x1, y1); put(x, y, v)
// gets each pixel inside box with 1 for the pen and 2 for a gap of its style.
template <typename Put>
void ThinLine(const Box& box, long x0, long y0, long x1, long y1, StyleWalk& sw, Put&& put) {
    long dx = x1 - x0, dy = y1 - y0;
    long adx = std::labs(dx), ady = std::labs(dy);
    long n = std::max(adx, ady);
    if (n == 0) return;
    bool xmajor = adx >= ady;
    long sMaj = xmajor ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1);
    long maj0 = xmajor ? x0 : y0;
    long lo = xmajor ? box.l : box.t, hi = xmajor ? box.r - 1 : box.b - 1;
    // Steps whose major coordinate falls inside the box.
    long i0, i1;
    if (sMaj > 0) {
        i0 = lo - maj0;
        i1 = hi - maj0;
    } else {
        i0 = maj0 - hi;
        i1 = maj0 - lo;
    }
    i0 = std::max(i0, 0L);
    i1 = std::min(i1, n - 1);
    long dmin = xmajor ? dy : dx, amaj = xmajor ? adx : ady, amin = std::labs(dmin);
    long sMin = dmin > 0 ? 1 : -1;
    long min0 = xmajor ? y0 : x0;
    for (long i = i0; i <= i1; ++i) {
        long maj = maj0 + i * sMaj;
        // Minor coordinate rounded to nearest (half away from the start).
        long off = (2 * i * amin + amaj) / (2 * amaj);
        long mn = min0 + off * sMin;
        long x = xmajor ? maj : mn, y = xmajor ? mn : maj;
        if (x < box.l || x >= box.r || y < box.t || y >= box.b) continue;
        put(x, y, sw.At(i));
    }
    sw.pos += n;
}

template <typename Put> void ThinOutline(const Box& box, const DevPath& path, const Pen& pen, Put&& put) {
    std::vector<bool> closed;
    auto figs = Figures(path, &closed);
    StyleWalk sw(CosmeticStyle(pen));
    for (size_t f = 0; f < figs.size(); ++f) {
        auto& pts = figs[f];
        std::vector<std::pair<long, long>> ip;
        for (auto& [x, y] : pts) {
            const double lim = 1 << 29;
            ip.push_back({static_cast<long>(std::floor(std::clamp(x, -lim, lim) + 0.5)),
                          static_cast<long>(std::floor(std::clamp(y, -lim, lim) + 0.5))});
        }
        if (closed[f] && !ip.empty() && ip.front() != ip.back()) ip.push_back(ip.front());
        for (size_t i = 0; i + 1 < ip.size(); ++i)
            ThinLine(box, ip[i].first, ip[i].second, ip[i + 1].first, ip[i + 1].second, sw, put);
    }
}

// The one-pixel outline as a mask over box: a pixel of the pen stays the pen's
// where a gap of the style crosses it.
void ThinOutline(std::vector<uint8_t>& mask, const Box& box, const DevPath& path, const Pen& pen) {
    ThinOutline(box, path, pen, [&](long x, long y, uint8_t v) {
        uint8_t& m = mask[static_cast<size_t>(y - box.t) * box.W() + (x - box.l)];
        if (v == 1 || m == 0) m = v;
    });
}

// Marks the pixels whose centres lie within r of the segment (x0, y0) - (x1,
// y1): the stroke of a round-capped pen. Per row the covered pixels of the
// convex outline are one run, the union of the two end discs and the band
// between them.
// span(y, a, b) gets the covered pixels a..b of row y inside box.
template <typename Span>
void Capsule(const Box& box, double x0, double y0, double x1, double y1, double r, Span&& span) {
    double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    double nx = len > 0 ? -dy / len * r : 0, ny = len > 0 ? dx / len * r : 0;
    // Corners of the band, in order around it.
    const double qx[4] = {x0 + nx, x1 + nx, x1 - nx, x0 - nx}, qy[4] = {y0 + ny, y1 + ny, y1 - ny, y0 - ny};
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(r))
        return;
    // Rows far outside the box are clamped before they become ints.
    const double lim = 1 << 30;
    int top = std::max(box.t, static_cast<int>(std::clamp(std::ceil(std::min(y0, y1) - r), -lim, lim)));
    int bottom = std::min(box.b - 1, static_cast<int>(std::clamp(std::floor(std::max(y0, y1) + r), -lim, lim)));
    for (int y = top; y <= bottom; ++y) {
        double lo = 1e300, hi = -1e300;
        auto disc = [&](double cx, double cy) {
            double h = r * r - (y - cy) * (y - cy);
            if (h < 0) return;
            double w = std::sqrt(h);
            lo = std::min(lo, cx - w);
            hi = std::max(hi, cx + w);
        };
        disc(x0, y0);
        disc(x1, y1);
        if (len > 0) {
            for (int e = 0; e < 4; ++e) {
                double ax = qx[e], ay = qy[e], bx = qx[(e + 1) % 4], by = qy[(e + 1) % 4];
                if ((y < std::min(ay, by)) || (y > std::max(ay, by))) continue;
                if (ay == by) {
                    lo = std::min({lo, ax, bx});
                    hi = std::max({hi, ax, bx});
                    continue;
                }
                double x = ax + (y - ay) * (bx - ax) / (by - ay);
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
        if (lo > hi) continue;
        int a = std::max(box.l, static_cast<int>(std::clamp(std::ceil(lo), -lim, lim)));
        int b = std::min(box.r - 1, static_cast<int>(std::clamp(std::floor(hi), -lim, lim)));
        if (a > b) continue;
        span(y, a, b);
    }
}

// Whether a wide pen strokes the union of one capsule per segment: solid,
// round ends and joins.
bool CapsulePen(const Pen& pen) {
    DWORD cap = pen.style & PS_ENDCAP_MASK, join = pen.style & PS_JOIN_MASK;
    bool dashed = pen.Kind() == PS_USERSTYLE ||
                  (pen.Kind() >= PS_DASH && pen.Kind() <= PS_DASHDOTDOT && (pen.style & PS_TYPE_MASK) == PS_GEOMETRIC);
    return !dashed && cap == PS_ENDCAP_ROUND && join == PS_JOIN_ROUND;
}

// The capsules of every segment of the figures; a figure of one point is a dot.
template <typename Span> void Capsules(const Box& box, const DevPath& path, double width, Span&& span) {
    std::vector<bool> closed;
    auto figs = Figures(path, &closed);
    const double lim = 1 << 24;
    for (size_t f = 0; f < figs.size(); ++f) {
        auto& pts = figs[f];
        for (auto& [x, y] : pts) {
            x = std::clamp(x, -lim, lim);
            y = std::clamp(y, -lim, lim);
        }
        if (closed[f] && !pts.empty()) pts.push_back(pts.front());
        if (pts.size() == 1) Capsule(box, pts[0].first, pts[0].second, pts[0].first, pts[0].second, width / 2, span);
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            Capsule(box, pts[i].first, pts[i].second, pts[i + 1].first, pts[i + 1].second, width / 2, span);
    }
}

// The wide outline as a mask over box. The path is placed relative to origin
// (a box holding box), so that the parts of one stroke drawn box by box are
// the parts of the stroke drawn over origin at once.
void WideOutline(std::vector<uint8_t>& mask, const Box& box, const Box& origin, const DevPath& path, const Pen& pen,
                 double width, double scale) {
    // A solid pen with round ends and joins strokes the union of one capsule
    // per segment.
    if (CapsulePen(pen)) {
        Capsules(box, path, width, [&](int y, int a, int b) {
            std::memset(mask.data() + static_cast<size_t>(y - box.t) * box.W() + (a - box.l), 1,
                        static_cast<size_t>(b - a + 1));
        });
        return;
    }
    std::vector<bool> closed;
    auto figs = Figures(path, &closed);
    DWORD cap = pen.style & PS_ENDCAP_MASK, join = pen.style & PS_JOIN_MASK;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, box.W(), box.H());
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, cap == PS_ENDCAP_FLAT ? CAIRO_LINE_CAP_BUTT
                           : cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                            : join == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_ROUND);
    if (pen.Kind() == PS_USERSTYLE && (pen.style & PS_TYPE_MASK) == PS_GEOMETRIC) {
        std::vector<double> d;
        for (DWORD e : pen.user) d.push_back(std::max(0.5, e * scale));
        cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), 0);
    } else if (pen.Kind() >= PS_DASH && pen.Kind() <= PS_DASHDOTDOT && (pen.style & PS_TYPE_MASK) == PS_GEOMETRIC) {
        std::vector<double> d;
        for (int e : CosmeticStyle(pen)) d.push_back(e * width / 3);
        cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), 0);
    }
    const double lim = 1 << 20;
    for (size_t f = 0; f < figs.size(); ++f) {
        auto& pts = figs[f];
        for (size_t i = 0; i < pts.size(); ++i) {
            // Pixel centres lie at half coordinates.
            double x = std::clamp(pts[i].first - origin.l + 0.5, -lim, lim) - (box.l - origin.l);
            double y = std::clamp(pts[i].second - origin.t + 0.5, -lim, lim) - (box.t - origin.t);
            if (i == 0) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
        }
        if (closed[f]) cairo_close_path(cr);
    }
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < box.H(); ++y)
        for (int x = 0; x < box.W(); ++x)
            if (data[y * stride + x] >= 128) mask[static_cast<size_t>(y) * box.W() + x] = 1;
    cairo_surface_destroy(s);
}

bool HatchBit(ULONG hatch, int x, int y) {
    x &= 7;
    y &= 7;
    switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x == 7 - y;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x == 7 - y;
    default: return false;
    }
}

// Colour of the brush at device pixel (x, y); false when the pixel stays.
bool BrushColor(const Brush& b, const Dc& dc, int x, int y, COLORREF& c) {
    switch (b.style) {
    case BS_SOLID: c = b.color; return true;
    case BS_HATCHED:
        if (HatchBit(b.hatch, x - dc.s.brushOrg.x, y - dc.s.brushOrg.y)) {
            c = b.color;
            return true;
        }
        if (dc.s.bkMode == OPAQUE) {
            c = dc.s.bk;
            return true;
        }
        return false;
    case BS_PATTERN:
    case BS_DIBPATTERNPT: {
        const Surface& p = b.pattern;
        if (p.width <= 0 || p.height <= 0) return false;
        int px = ((x - dc.s.brushOrg.x) % p.width + p.width) % p.width;
        int py = ((y - dc.s.brushOrg.y) % p.height + p.height) % p.height;
        uint32_t v = p.Get(px, py);
        if (p.bpp == 1 && !p.dibSection) c = v ? dc.s.bk : dc.s.text;
        else c = p.ColorOf(v);
        return true;
    }
    default: return false;
    }
}

// The clip rectangles inside box, as a per-row test.
bool InClip(const Dc& dc, int x, int y) { return dc.ClipContains(x, y); }

void Combine(Dc& dc, Surface& s, const Box& box, const std::vector<uint8_t>* fill, const std::vector<uint8_t>* line,
             Brush* brush, Pen* pen, int rop2) {
    uint32_t mask = s.Mask();
    uint32_t penV = pen ? s.ValueOf(pen->color) : 0;
    uint32_t bkV = s.ValueOf(dc.s.bk);
    bool solid = brush && brush->style == BS_SOLID;
    uint32_t brushV = solid ? s.ValueOf(brush->color) : 0;
    const bool clipped = dc.s.clipped, copy = rop2 == R2_COPYPEN;
    const size_t w = static_cast<size_t>(box.W());
    if (copy && !clipped && s.bpp == 1 && (!fill || solid)) {
        // One-bit pixels copied: each marked pixel's bit is set or cleared in place.
        for (int y = box.t; y < box.b; ++y) {
            const uint8_t* lrow = line ? line->data() + static_cast<size_t>(y - box.t) * w : nullptr;
            const uint8_t* frow = fill ? fill->data() + static_cast<size_t>(y - box.t) * w : nullptr;
            uint8_t* row = s.Row(y);
            for (size_t i = 0; i < w; ++i) {
                if (i + 8 <= w) {
                    uint64_t a = 0, b = 0;
                    if (lrow) std::memcpy(&a, lrow + i, 8);
                    if (frow) std::memcpy(&b, frow + i, 8);
                    if ((a | b) == 0) {
                        i += 7;
                        continue;
                    }
                }
                uint8_t lm = lrow ? lrow[i] : 0, fm = frow ? frow[i] : 0;
                uint32_t src;
                if (lm == 1) src = penV;
                else if (lm == 2 && dc.s.bkMode == OPAQUE) src = bkV;
                else if (fm) src = brushV;
                else continue;
                int x = box.l + static_cast<int>(i);
                uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
                if (src & 1) row[x >> 3] |= bit;
                else row[x >> 3] &= static_cast<uint8_t>(~bit);
            }
        }
        return;
    }
    if (copy && !clipped && (s.bpp == 32 || s.bpp == 24) && (!fill || solid)) {
        // True-colour pixels copied: each marked pixel's value written in place.
        const size_t bytes = static_cast<size_t>(s.bpp / 8);
        for (int y = box.t; y < box.b; ++y) {
            const uint8_t* lrow = line ? line->data() + static_cast<size_t>(y - box.t) * w : nullptr;
            const uint8_t* frow = fill ? fill->data() + static_cast<size_t>(y - box.t) * w : nullptr;
            uint8_t* row = s.Row(y) + static_cast<size_t>(box.l) * bytes;
            for (size_t i = 0; i < w; ++i) {
                if (i + 8 <= w) {
                    uint64_t a = 0, b = 0;
                    if (lrow) std::memcpy(&a, lrow + i, 8);
                    if (frow) std::memcpy(&b, frow + i, 8);
                    if ((a | b) == 0) {
                        i += 7;
                        continue;
                    }
                }
                uint8_t lm = lrow ? lrow[i] : 0, fm = frow ? frow[i] : 0;
                uint32_t src;
                if (lm == 1) src = penV;
                else if (lm == 2 && dc.s.bkMode == OPAQUE) src = bkV;
                else if (fm) src = brushV;
                else continue;
                src &= mask;
                if (bytes == 4) {
                    std::memcpy(row + i * 4, &src, 4);
                } else {
                    row[i * 3] = static_cast<uint8_t>(src);
                    row[i * 3 + 1] = static_cast<uint8_t>(src >> 8);
                    row[i * 3 + 2] = static_cast<uint8_t>(src >> 16);
                }
            }
        }
        return;
    }
    for (int y = box.t; y < box.b; ++y) {
        const uint8_t* lrow = line ? line->data() + static_cast<size_t>(y - box.t) * w : nullptr;
        const uint8_t* frow = fill ? fill->data() + static_cast<size_t>(y - box.t) * w : nullptr;
        for (int x = box.l; x < box.r; ++x) {
            size_t i = static_cast<size_t>(x - box.l);
            // Runs of untouched pixels are passed eight at a time.
            if (i + 8 <= w) {
                uint64_t a = 0, b = 0;
                if (lrow) std::memcpy(&a, lrow + i, 8);
                if (frow) std::memcpy(&b, frow + i, 8);
                if ((a | b) == 0) {
                    x += 7;
                    continue;
                }
            }
            uint8_t lm = lrow ? lrow[i] : 0;
            uint8_t fm = frow ? frow[i] : 0;
            if (!lm && !fm) continue;
            if (clipped && !InClip(dc, x, y)) continue;
            uint32_t src;
            if (lm == 1) src = penV;
            else if (lm == 2 && dc.s.bkMode == OPAQUE) src = bkV;
            else if (fm) {
                if (solid) src = brushV;
                else {
                    COLORREF c;
                    if (!brush || !BrushColor(*brush, dc, x, y, c)) continue;
                    src = s.ValueOf(c);
                }
            } else continue;
            s.Set(x, y, copy ? src & mask : Rop2(rop2, src, s.Get(x, y)) & mask);
        }
    }
}

// ---- strokes straight into the pixels ----

// Whether drawing a pixel twice under the mix mode gives what drawing it once
// gives (R2_COPYPEN, R2_MERGEPEN, ... but not R2_XORPEN or R2_NOT). The modes
// work bit by bit, so one bit of pen and pixel decides.
bool RepeatsHarmlessly(int rop2) {
    for (uint32_t p = 0; p < 2; ++p)
        for (uint32_t d = 0; d < 2; ++d) {
            uint32_t once = Rop2(rop2, p, d) & 1u;
            if ((Rop2(rop2, p, once) & 1u) != once) return false;
        }
    return true;
}

// Writes the pixels of a stroke under the DC's mix mode and clip, each with
// the value of the pen (or the background for the gaps of a style drawn
// opaque), the way Combine writes the pixels of a mask.
class StrokeWriter {
public:
    StrokeWriter(Dc& dc, Surface& s, const Pen& pen)
        : dc_(dc), s_(s), mask_(s.Mask()), penV_(s.ValueOf(pen.color) & s.Mask()),
          bkV_(s.ValueOf(dc.s.bk) & s.Mask()), rop2_(dc.s.rop2), copy_(dc.s.rop2 == R2_COPYPEN),
          opaque_(dc.s.bkMode == OPAQUE), clipped_(dc.s.clipped) {
        if (clipped_) {
            int n = 0;
            for (const RECT& r : dc.s.clip)
                if (r.left < r.right && r.top < r.bottom && n++ == 0) rect_ = r;
            oneRect_ = n == 1;
        }
    }

    // One pixel: v 1 for the pen, 2 for a gap of its style.
    void Pixel(int x, int y, uint8_t v) {
        if (v != 1 && !opaque_) return;
        if (clipped_ && !dc_.ClipContains(x, y)) return;
        Write(x, y, v == 1 ? penV_ : bkV_);
    }

    // The pen's pixels a..b of row y.
    void Span(int y, int a, int b) {
        if (!clipped_) {
            Run(y, a, b);
        } else if (oneRect_) {
            const RECT& r = rect_;
            if (y < r.top || y >= r.bottom) return;
            Run(y, std::max(a, static_cast<int>(r.left)), std::min(b, static_cast<int>(r.right) - 1));
        } else {
            for (int x = a; x <= b; ++x)
                if (dc_.ClipContains(x, y)) Write(x, y, penV_);
        }
    }

private:
    void Write(int x, int y, uint32_t v) {
        if (copy_ && s_.bpp == 32) std::memcpy(s_.Row(y) + 4 * static_cast<size_t>(x), &v, 4);
        else if (copy_) s_.Set(x, y, v);
        else s_.Set(x, y, Rop2(rop2_, v, s_.Get(x, y)) & mask_);
    }

    void Run(int y, int a, int b) {
        if (a > b) return;
        if (copy_ && s_.bpp == 1) {
            // The bits of the partial bytes at the ends under a mask, whole bytes between.
            uint8_t* row = s_.Row(y);
            const bool on = penV_ & 1u;
            const int ba = a >> 3, bb = b >> 3;
            const uint8_t ma = static_cast<uint8_t>(0xFFu >> (a & 7)), mb = static_cast<uint8_t>(0xFFu << (7 - (b & 7)));
            auto put = [&](int i, uint8_t m) {
                if (on) row[i] |= m;
                else row[i] &= static_cast<uint8_t>(~m);
            };
            if (ba == bb) {
                put(ba, ma & mb);
                return;
            }
            put(ba, ma);
            if (bb > ba + 1) std::memset(row + ba + 1, on ? 0xFF : 0x00, static_cast<size_t>(bb - ba - 1));
            put(bb, mb);
            return;
        }
        if (copy_ && s_.bpp == 32) {
            uint8_t* p = s_.Row(y) + 4 * static_cast<size_t>(a);
            for (int x = a; x <= b; ++x, p += 4) std::memcpy(p, &penV_, 4);
            return;
        }
        for (int x = a; x <= b; ++x) Write(x, y, penV_);
    }

    Dc& dc_;
    Surface& s_;
    uint32_t mask_, penV_, bkV_;
    int rop2_;
    bool copy_, opaque_, clipped_, oneRect_ = false;
    RECT rect_{0, 0, 0, 0};  // the clip when it is one rectangle
};

// Segments of the outline's figures, to tell whether a stroke can cross itself.
size_t SegmentCount(const DevPath& path) {
    size_t n = 0;
    for (size_t i = 1; i < path.size(); ++i) n += path[i].kind != 0;
    return n;
}

// A wide pen of other ends, joins or dashes (stroked by cairo) over a large
// box: the box is cut into strips of rows, and each strip is masked only
// between the leftmost and rightmost reach of the segments that pass it, so a
// long slanted line costs about what its pixels cost. Strips do not overlap,
// so every pixel is combined once. Paths of many segments keep the one mask.
bool StrokeInStrips(Dc& dc, Surface& s, const Box& area, const DevPath& outline, Pen& pen, double width) {
    const Box box = Intersect(area, PathBounds(outline, width / 2 + 2));
    if (box.Empty()) return true;
    const double scale = dc.Transform().Scale();
    std::vector<bool> closed;
    auto figs = Figures(outline, &closed);
    size_t points = 0;
    for (auto& f : figs) points += f.size();
    const bool dashed = (pen.style & PS_TYPE_MASK) == PS_GEOMETRIC &&
                        (pen.Kind() == PS_USERSTYLE || (pen.Kind() >= PS_DASH && pen.Kind() <= PS_DASHDOTDOT));
    if (static_cast<int64_t>(box.W()) * box.H() <= (1 << 16) || points > 64 || dashed) {
        std::vector<uint8_t> lm(static_cast<size_t>(box.W()) * box.H(), 0);
        WideOutline(lm, box, box, outline, pen, width, scale);
        Combine(dc, s, box, nullptr, &lm, nullptr, &pen, dc.s.rop2);
        return true;
    }
    // How far the ink may reach from a segment: half the width, a square end's
    // corner, or a mitre (cairo's limit is ten half widths).
    const double reach = ((pen.style & PS_JOIN_MASK) == PS_JOIN_MITER ? 5 * width : width) + 2;
    constexpr int kStrip = 32;
    const int strips = (box.H() + kStrip - 1) / kStrip;
    std::vector<double> lo(static_cast<size_t>(strips), 1e300), hi(static_cast<size_t>(strips), -1e300);
    auto reachOf = [&](double ax, double ay, double bx, double by) {
        if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) {
            // A point at no finite place: the whole box.
            for (int k = 0; k < strips; ++k) lo[k] = box.l, hi[k] = box.r;
            return;
        }
        const double top = std::min(ay, by) - reach, bottom = std::max(ay, by) + reach;
        int k0 = static_cast<int>(std::floor((std::max(top, double(box.t)) - box.t) / kStrip));
        int k1 = static_cast<int>(std::floor((std::min(bottom, double(box.b)) - box.t) / kStrip));
        k0 = std::max(k0, 0);
        k1 = std::min(k1, strips - 1);
        for (int k = k0; k <= k1; ++k) {
            // The part of the segment within the strip's rows widened by the reach.
            const double y0 = box.t + k * kStrip - reach, y1 = box.t + (k + 1) * kStrip + reach;
            double xa = ax, xb = bx;
            if (ay != by) {
                double t0 = (y0 - ay) / (by - ay), t1 = (y1 - ay) / (by - ay);
                if (t0 > t1) std::swap(t0, t1);
                t0 = std::clamp(t0, 0.0, 1.0);
                t1 = std::clamp(t1, 0.0, 1.0);
                xa = ax + (bx - ax) * t0;
                xb = ax + (bx - ax) * t1;
            }
            lo[k] = std::min({lo[k], xa - reach, xb - reach});
            hi[k] = std::max({hi[k], xa + reach, xb + reach});
        }
    };
    for (size_t f = 0; f < figs.size(); ++f) {
        auto& pts = figs[f];
        if (pts.size() == 1) reachOf(pts[0].first, pts[0].second, pts[0].first, pts[0].second);
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            reachOf(pts[i].first, pts[i].second, pts[i + 1].first, pts[i + 1].second);
        if (closed[f] && pts.size() > 1) reachOf(pts.back().first, pts.back().second, pts[0].first, pts[0].second);
    }
    std::vector<uint8_t> lm;
    for (int k = 0; k < strips; ++k) {
        if (lo[k] > hi[k]) continue;
        const double lim = 1 << 29;
        Box part{std::max(box.l, static_cast<int>(std::clamp(std::floor(lo[k]), -lim, lim))), box.t + k * kStrip,
                 std::min(box.r, static_cast<int>(std::clamp(std::ceil(hi[k]), -lim, lim)) + 1),
                 std::min(box.b, box.t + (k + 1) * kStrip)};
        if (part.Empty()) continue;
        lm.assign(static_cast<size_t>(part.W()) * part.H(), 0);
        WideOutline(lm, part, box, outline, pen, width, scale);
        Combine(dc, s, part, nullptr, &lm, nullptr, &pen, dc.s.rop2);
    }
    return true;
}

// A pen-only shape drawn into the pixels along the stroke, with no mask over
// its bounding box, so that a long line costs what its pixels cost. Where the
// mix mode must see each pixel once (R2_XORPEN ...) or a pen pixel must win
// over a gap crossing it, the pixels are gathered, sorted and merged first, as
// the mask would have merged them. Returns false for pens it does not draw
// (wide pens with other ends or joins, or dashed wide pens).
bool StrokeDirect(Dc& dc, Surface& s, const Box& area, const DevPath& outline, Pen& pen, double width) {
    const bool thin = width <= 1.0;
    if (!thin && !CapsulePen(pen)) return StrokeInStrips(dc, s, area, outline, pen, width);
    StrokeWriter out(dc, s, pen);
    if (outline.size() == 2 && outline[0].kind == 0 && outline[1].kind == 1) {
        // One segment (LineTo): drawn as the figures would draw it, without building them.
        const PathPt &p0 = outline[0], &p1 = outline[1];
        if (thin) {
            const double lim = 1 << 29;
            auto r = [&](double v) { return static_cast<long>(std::floor(std::clamp(v, -lim, lim) + 0.5)); };
            StyleWalk sw(CosmeticStyle(pen));
            ThinLine(area, r(p0.x), r(p0.y), r(p1.x), r(p1.y), sw,
                     [&](long x, long y, uint8_t v) { out.Pixel(static_cast<int>(x), static_cast<int>(y), v); });
        } else {
            const double lim = 1 << 24;
            Capsule(area, std::clamp(p0.x, -lim, lim), std::clamp(p0.y, -lim, lim), std::clamp(p1.x, -lim, lim),
                    std::clamp(p1.y, -lim, lim), width / 2, [&](int y, int a, int b) { out.Span(y, a, b); });
        }
        return true;
    }
    const bool once = !RepeatsHarmlessly(dc.s.rop2);
    if (thin) {
        const bool styledOpaque = !CosmeticStyle(pen).empty() && dc.s.bkMode == OPAQUE;
        // One segment never meets a pixel twice.
        if ((!once && !styledOpaque) || SegmentCount(outline) <= 1) {
            ThinOutline(area, outline, pen, [&](long x, long y, uint8_t v) {
                out.Pixel(static_cast<int>(x), static_cast<int>(y), v);
            });
            return true;
        }
        // Keys in row order; a pixel of the pen sorts before a gap at the same place.
        std::vector<uint64_t> keys;
        const uint64_t w = static_cast<uint64_t>(area.W());
        ThinOutline(area, outline, pen, [&](long x, long y, uint8_t v) {
            keys.push_back(((static_cast<uint64_t>(y - area.t) * w + static_cast<uint64_t>(x - area.l)) << 1) |
                           (v == 1 ? 0u : 1u));
        });
        std::sort(keys.begin(), keys.end());
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i && (keys[i] >> 1) == (keys[i - 1] >> 1)) continue;
            const uint64_t at = keys[i] >> 1;
            out.Pixel(area.l + static_cast<int>(at % w), area.t + static_cast<int>(at / w), (keys[i] & 1) ? 2 : 1);
        }
        return true;
    }
    if (!once || SegmentCount(outline) <= 1) {
        Capsules(area, outline, width, [&](int y, int a, int b) { out.Span(y, a, b); });
        return true;
    }
    // Overlapping capsules merged row by row into their union.
    struct Run {
        int y, a, b;
    };
    std::vector<Run> runs;
    Capsules(area, outline, width, [&](int y, int a, int b) { runs.push_back({y, a, b}); });
    std::sort(runs.begin(), runs.end(), [](const Run& p, const Run& q) { return p.y != q.y ? p.y < q.y : p.a < q.a; });
    for (size_t i = 0; i < runs.size();) {
        Run u = runs[i++];
        while (i < runs.size() && runs[i].y == u.y && runs[i].a <= u.b + 1) u.b = std::max(u.b, runs[i++].b);
        out.Span(u.y, u.a, u.b);
    }
    return true;
}

// ---- vector output ----

void SetSourceColor(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

void PathToCairo(cairo_t* cr, const DevPath& p, bool forFill) {
    std::vector<bool> closed;
    auto figs = Figures(p, &closed);
    for (size_t f = 0; f < figs.size(); ++f) {
        for (size_t i = 0; i < figs[f].size(); ++i) {
            double x = figs[f][i].first, y = figs[f][i].second;
            if (!forFill) {
                x += 0.5;
                y += 0.5;
            }
            if (i == 0) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
        }
        if (closed[f] || forFill) cairo_close_path(cr);
    }
}

void ClipCairo(Dc& dc, cairo_t* cr) {
    if (!dc.s.clipped) return;
    for (const RECT& r : dc.s.clip) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
}

void BrushSource(cairo_t* cr, Dc& dc, Brush& b) {
    if (b.style == BS_SOLID) {
        SetSourceColor(cr, b.color);
        return;
    }
    // Hatches and patterns as repeated images in device pixels.
    int w = 8, h = 8;
    if (b.style == BS_PATTERN || b.style == BS_DIBPATTERNPT) {
        w = std::max(1, b.pattern.width);
        h = std::max(1, b.pattern.height);
    }
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    auto* data = cairo_image_surface_get_data(img);
    int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c;
            uint32_t v = 0;
            if (BrushColor(b, dc, x + dc.s.brushOrg.x, y + dc.s.brushOrg.y, c))
                v = 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            std::memcpy(data + y * stride + 4 * x, &v, 4);
        }
    cairo_surface_mark_dirty(img);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(img);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, -dc.s.brushOrg.x, -dc.s.brushOrg.y);
    cairo_pattern_set_matrix(pat, &m);
    cairo_set_source(cr, pat);
    cairo_pattern_destroy(pat);
    cairo_surface_destroy(img);
}

double PenDeviceWidth(Dc& dc, const Pen& pen) {
    if ((pen.style & PS_TYPE_MASK) == PS_COSMETIC && pen.ext) return 1;
    double w = pen.width * dc.Transform().Scale();
    return w <= 1.0 ? 1.0 : w;
}

void VectorShape(Dc& dc, const DevPath* fill, const DevPath* outline, bool useBrush, bool usePen) {
    cairo_t* cr = dc.vec->Cr();
    cairo_save(cr);
    ClipCairo(dc, cr);
    Brush* b = dc.CurBrush();
    if (fill && useBrush && b->style != BS_NULL) {
        cairo_new_path(cr);
        PathToCairo(cr, *fill, true);
        cairo_set_fill_rule(cr, dc.s.fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        BrushSource(cr, dc, *b);
        cairo_fill(cr);
    }
    Pen* p = dc.CurPen();
    if (outline && usePen && p->Kind() != PS_NULL) {
        cairo_new_path(cr);
        PathToCairo(cr, *outline, false);
        double w = PenDeviceWidth(dc, *p);
        cairo_set_line_width(cr, w);
        std::vector<int> st = CosmeticStyle(*p);
        if (!st.empty() && p->Kind() != PS_SOLID) {
            std::vector<double> d;
            for (int e : st) d.push_back(p->Kind() == PS_USERSTYLE ? e * dc.Transform().Scale() : e * std::max(1.0, w / 3));
            cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), 0);
        }
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        SetSourceColor(cr, p->color);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

}  // namespace

void RenderShape(Dc& dc, const DevPath* fill, const DevPath* outline, bool useBrush, bool usePen) {
    Pen* pen = dc.CurPen();
    Brush* brush = dc.CurBrush();
    bool drawPen = usePen && outline && pen->Kind() != PS_NULL;
    bool drawBrush = useBrush && fill && brush->style != BS_NULL;
    if (dc.kind == DcKind::Metafile) {
        // Only the bounds matter while recording.
        double pad = drawPen ? PenDeviceWidth(dc, *pen) / 2 : 0;
        const DevPath* p = outline ? outline : fill;
        if (!p) return;
        auto b = PathBounds(*p, pad);
        if (!b.Empty()) dc.rec->AddBounds(b.l, b.t, b.r - 1, b.b - 1);
        return;
    }
    if (dc.vec) {
        VectorShape(dc, fill, outline, drawBrush, drawPen);
        return;
    }
    Surface* s = dc.Target();
    if (!s || (!drawPen && !drawBrush)) return;
    RECT cb = dc.ClipBounds();
    Box area{cb.left, cb.top, cb.right, cb.bottom};
    double width = drawPen ? PenDeviceWidth(dc, *pen) : 0;
    // A stroke alone goes straight into the pixels along it.
    if (drawPen && !drawBrush) {
        if (area.Empty()) return;
        if (StrokeDirect(dc, *s, area, *outline, *pen, width)) return;
    }
    Box shape{0, 0, 0, 0};
    if (drawBrush) shape = PathBounds(*fill, 1);
    if (drawPen) {
        Box ob = PathBounds(*outline, width / 2 + 2);
        shape = shape.Empty() ? ob : Box{std::min(shape.l, ob.l), std::min(shape.t, ob.t), std::max(shape.r, ob.r),
                                         std::max(shape.b, ob.b)};
    }
    Box box = Intersect(area, shape);
    if (box.Empty()) return;
    size_t n = static_cast<size_t>(box.W()) * box.H();
    std::vector<uint8_t> fm, lm;
    if (drawBrush) {
        fm.assign(n, 0);
        FillMask(fm, box, *fill, dc.s.fillMode, dc);
    }
    if (drawPen) {
        lm.assign(n, 0);
        if (width <= 1.0) ThinOutline(lm, box, *outline, *pen);
        else WideOutline(lm, box, box, *outline, *pen, width, dc.Transform().Scale());
    }
    Combine(dc, *s, box, drawBrush ? &fm : nullptr, drawPen ? &lm : nullptr, brush, pen, dc.s.rop2);
}

void RenderRectFill(Dc& dc, const RECT& r, Brush* brush, int rop2) {
    if (!brush || brush->style == BS_NULL) return;
    if (dc.kind == DcKind::Metafile) {
        dc.rec->AddBounds(r.left, r.top, r.right - 1, r.bottom - 1);
        return;
    }
    if (dc.vec) {
        cairo_t* cr = dc.vec->Cr();
        cairo_save(cr);
        ClipCairo(dc, cr);
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        BrushSource(cr, dc, *brush);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    Surface* s = dc.Target();
    if (!s) return;
    RECT cb = dc.ClipBounds();
    Box box = Intersect({cb.left, cb.top, cb.right, cb.bottom}, {r.left, r.top, r.right, r.bottom});
    if (box.Empty()) return;
    if (brush->style == BS_SOLID && rop2 == R2_COPYPEN) {
        // A plain fill: whole bytes where the pixels fill them; under a clip
        // each of its rectangles in turn (filling one twice changes nothing).
        uint32_t v = s->ValueOf(brush->color) & s->Mask();
        auto fill = [&](const Box& part) {
            for (int y = part.t; y < part.b; ++y) {
                int x = part.l;
                if (s->bpp == 1) {
                    uint8_t* row = s->Row(y);
                    for (; x < part.r && (x & 7); ++x) s->Set(x, y, v);
                    int whole = (part.r - x) / 8;
                    if (whole > 0) {
                        std::memset(row + x / 8, v ? 0xFF : 0x00, static_cast<size_t>(whole));
                        x += whole * 8;
                    }
                } else if (s->bpp == 32) {
                    uint8_t* row = s->Row(y) + 4 * static_cast<size_t>(x);
                    for (; x < part.r; ++x, row += 4) std::memcpy(row, &v, 4);
                }
                for (; x < part.r; ++x) s->Set(x, y, v);
            }
        };
        if (!dc.s.clipped) {
            fill(box);
            return;
        }
        for (const RECT& rc : dc.s.clip) {
            const Box part = Intersect(box, {rc.left, rc.top, rc.right, rc.bottom});
            if (!part.Empty()) fill(part);
        }
        return;
    }
    std::vector<uint8_t> fm(static_cast<size_t>(box.W()) * box.H(), 1);
    Combine(dc, *s, box, &fm, nullptr, brush, nullptr, rop2);
}

}  // namespace morvalen::gdi
