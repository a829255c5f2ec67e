// Region masks: building shapes, combining them with a page's region, and
// filling a page inside its region.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/imaging/imgkit.h"
#include "platform/imaging/imgkit_impl.h"

// Selects page pixels through a 1-bit mask laid over a bounding box, and paints a page through
// that mask. Each SetRgn call rasterises its shape into a temporary region clipped to the page,
// row by row, and hands it to Apply, which merges it with the page's current region, trims the
// result and stores it. Bits are MSB first and boxes are half open, so the right column and bottom
// row lie outside. A page with no region object is filled whole, while one whose region is empty
// is left untouched by Fill.
bool ImgRegion::Contains(int x, int y) const {
    if (x < m_box.left || x >= m_box.right || y < m_box.top || y >= m_box.bottom) return false;
    const BYTE* row = m_mask.data() + size_t(y - m_box.top) * m_stride;
    int c = x - m_box.left;
    return (row[c >> 3] >> (7 - (c & 7))) & 1;
}

// Bit 0 of the returned row is column m_box.left, not page column 0, so callers must subtract the
// box's left edge. The result is null for an empty region or a row outside the box; Extract tests
// for that, while Fill walks just the rows of the box.
const BYTE* ImgRegion::MaskRow(int y) const {
    if (IsEmpty() || y < m_box.top || y >= m_box.bottom) return nullptr;
    return m_mask.data() + size_t(y - m_box.top) * m_stride;
}

struct ImgRegionOps {
    // A region with an all-zero mask over box (box already clipped; may be empty).
    static int Make(ImgRegion& r, const RECT& box) {
        // The box is stored before the mask exists because IsEmpty is asked about it next. If the
        // allocation then fails, r holds a box without a matching mask, so a caller must drop r on
        // an error and not read it.
        r.m_box = box;
        if (r.IsEmpty()) {
            // Empty results are reduced to one form, a zero box with no stride and no mask, so
            // that no stale offsets survive in them.
            r.m_box = RECT{0, 0, 0, 0};
            r.m_stride = 0;
            r.m_mask.clear();
            return IMG_SUCCESS;
        }
        size_t w = size_t(box.right - box.left), h = size_t(box.bottom - box.top);
        r.m_stride = (w + 7) / 8;
        // The product is taken in 64 bits and held against the page cap before it is narrowed to
        // size_t for the allocation.
        uint64_t bytes = uint64_t(r.m_stride) * h;
        if (bytes > ImgGetMaxPageBytes()) return IMG_ERR_NO_MEMORY;
        try {
            r.m_mask.assign(size_t(bytes), 0);
        } catch (...) {
            return IMG_ERR_NO_MEMORY;
        }
        return IMG_SUCCESS;
    }

    // Sets mask bits [x0, x1) of page row y (clipped to the box).
    static void Span(ImgRegion& r, int y, int x0, int x1) {
        if (y < r.m_box.top || y >= r.m_box.bottom) return;
        x0 = std::max(x0, int(r.m_box.left));
        x1 = std::min(x1, int(r.m_box.right));
        if (x1 <= x0) return;
        BYTE* row = r.m_mask.data() + size_t(y - r.m_box.top) * r.m_stride;
        // For a = 3 and b = 13 the span touches bytes 0 and 1: first is 0x1F (bits 3 to 7) and
        // last is 0xF8 (bits 8 to 12), ten bits in all. When both ends share a byte the two masks
        // are ANDed: a = 2, b = 5 gives 0x3F & 0xF8 = 0x38. Bits are ORed in, so overlapping spans
        // do no harm.
        int a = x0 - r.m_box.left, b = x1 - r.m_box.left;  // bits [a, b)
        int ab = a >> 3, bb = (b - 1) >> 3;
        BYTE first = BYTE(0xFF >> (a & 7));
        BYTE last = BYTE(0xFF << (7 - ((b - 1) & 7)));
        if (ab == bb) {
            row[ab] |= BYTE(first & last);
            return;
        }
        row[ab] |= first;
        if (bb > ab + 1) std::memset(row + ab + 1, 0xFF, size_t(bb - ab - 1));
        row[bb] |= last;
    }

    // Mask bits of page row y for columns [x0, x0 + n) into buf (zero outside the region).
    static void Extract(const ImgRegion& r, int y, int x0, int n, BYTE* buf) {
        // buf must hold (n + 7) / 8 bytes. Clearing it first is what makes columns and rows beyond
        // the region's box read as unselected, so two regions with different boxes can be combined
        // byte by byte.
        std::memset(buf, 0, (size_t(n) + 7) / 8);
        const BYTE* row = r.MaskRow(y);
        if (!row) return;
        int l = std::max(x0, int(r.m_box.left)), rr = std::min(x0 + n, int(r.m_box.right));
        if (rr <= l) return;
        imgk::BitBlt1(buf, l - x0, row, l - r.m_box.left, rr - l, ImgCombineOp::Copy);
    }

    // Shrinks the box to the set bits.
    static int Tighten(ImgRegion& r) {
        if (r.IsEmpty()) return IMG_SUCCESS;
        int w = r.m_box.right - r.m_box.left, h = r.m_box.bottom - r.m_box.top;
        int top = h, bottom = -1, left = w, right = -1;
        for (int y = 0; y < h; ++y) {
            const BYTE* row = r.m_mask.data() + size_t(y) * r.m_stride;
            int firstByte = -1, lastByte = -1;
            for (size_t i = 0; i < r.m_stride; ++i)
                if (row[i]) {
                    if (firstByte < 0) firstByte = int(i);
                    lastByte = int(i);
                }
            if (firstByte < 0) continue;
            top = std::min(top, y);
            bottom = y;
            // The byte at firstByte is known to be nonzero, so this search, and the one from the
            // other end below, stops inside its byte without a bounds test.
            int fb = firstByte * 8;
            while (!((row[fb >> 3] >> (7 - (fb & 7))) & 1)) ++fb;
            int lb = lastByte * 8 + 7;
            while (!((row[lb >> 3] >> (7 - (lb & 7))) & 1)) --lb;
            left = std::min(left, fb);
            right = std::max(right, lb);
        }
        // bottom is still -1 when no row had a set bit, and the region then becomes the empty one.
        if (bottom < 0) return Make(r, RECT{0, 0, 0, 0});
        if (top == 0 && bottom == h - 1 && left == 0 && right == w - 1) return IMG_SUCCESS;
        // left, right, top and bottom are inclusive offsets from the old box, hence the + 1 on the
        // far edges. With a box starting at column 100 and set bits from 4 to 9, the new box runs
        // from 104 to 110.
        RECT nb{r.m_box.left + left, r.m_box.top + top, r.m_box.left + right + 1, r.m_box.top + bottom + 1};
        ImgRegion t;
        int rc = Make(t, nb);
        if (rc != IMG_SUCCESS) return rc;
        int nw = nb.right - nb.left;
        for (int y = nb.top; y < nb.bottom; ++y) Extract(r, y, nb.left, nw, t.m_mask.data() + size_t(y - nb.top) * t.m_stride);
        r = std::move(t);
        return IMG_SUCCESS;
    }

    // Result of combining the page's old region with a shape.
    static int Apply(ImgPage& pg, ImgRegion&& shape, ImgRgnMode mode) {
        // The new region is built apart and swapped in at the very end, so an error on the way
        // leaves the page's old region as it was. A page without a region counts as an empty one
        // here: Or then yields the shape, and And yields nothing.
        const RECT page{0, 0, pg.Width(), pg.Height()};
        const ImgRegion* old = pg.m_region.get();
        ImgRegion empty;
        if (!old) old = &empty;
        // An empty region has its box at the origin, so including it in the union would stretch
        // the result to column 0 and row 0. The flags leave it out.
        auto unite = [](const RECT& a, const RECT& b, bool ae, bool be) {
            if (ae) return b;
            if (be) return a;
            return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                        std::max(a.bottom, b.bottom)};
        };
        RECT box{0, 0, 0, 0};
        switch (mode) {
        case ImgRgnMode::Set: {
            int rc = Tighten(shape);
            if (rc != IMG_SUCCESS) return rc;
            pg.m_region = std::make_unique<ImgRegion>(std::move(shape));
            return IMG_SUCCESS;
        }
        // The complement is taken within the page, whatever the old region was, and so needs the
        // whole page as its box.
        case ImgRgnMode::SetNot: box = page; break;
        case ImgRgnMode::Or:
        case ImgRgnMode::Xor: box = unite(old->m_box, shape.m_box, old->IsEmpty(), shape.IsEmpty()); break;
        case ImgRgnMode::And:
            if (old->IsEmpty() || shape.IsEmpty()) break;
            // Boxes that do not meet give a right edge at or before the left one, or the same
            // vertically. Make depends on IsEmpty to catch this before it computes sizes.
            box = RECT{std::max(old->m_box.left, shape.m_box.left), std::max(old->m_box.top, shape.m_box.top),
                       std::min(old->m_box.right, shape.m_box.right),
                       std::min(old->m_box.bottom, shape.m_box.bottom)};
            break;
        // Removing bits cannot reach outside the old region, so its box is enough.
        case ImgRgnMode::AndNot: box = old->m_box; break;
        }
        ImgRegion res;
        int rc = Make(res, box);
        if (rc != IMG_SUCCESS) return rc;
        if (!res.IsEmpty()) {
            int w = box.right - box.left;
            std::vector<BYTE> a(res.m_stride), b(res.m_stride);
            for (int y = box.top; y < box.bottom; ++y) {
                BYTE* d = res.m_mask.data() + size_t(y - box.top) * res.m_stride;
                Extract(shape, y, box.left, w, b.data());
                // For w = 10 the last byte keeps 0xFF << 6, that is 0xC0, its top two bits. SetNot
                // turns the padding into ones, which Tighten would take for selected columns. A
                // width that is a multiple of 8 is left out because the shift would be 8 and clear
                // a full byte.
                if (mode != ImgRgnMode::SetNot) Extract(*old, y, box.left, w, a.data());
                for (size_t i = 0; i < res.m_stride; ++i) {
                    switch (mode) {
                    case ImgRgnMode::SetNot: d[i] = BYTE(~b[i]); break;
                    case ImgRgnMode::Or: d[i] = BYTE(a[i] | b[i]); break;
                    case ImgRgnMode::And: d[i] = BYTE(a[i] & b[i]); break;
                    case ImgRgnMode::Xor: d[i] = BYTE(a[i] ^ b[i]); break;
                    case ImgRgnMode::AndNot: d[i] = BYTE(a[i] & ~b[i]); break;
                    case ImgRgnMode::Set: break;
                    }
                }
                // Clear the bits past the box width in the last byte.
                if (w & 7) d[res.m_stride - 1] &= BYTE(0xFF << (8 - (w & 7)));
            }
        }
        rc = Tighten(res);
        if (rc != IMG_SUCCESS) return rc;
        pg.m_region = std::make_unique<ImgRegion>(std::move(res));
        return IMG_SUCCESS;
    }

    // Takes 64-bit edges so that callers can add a width or 1 to a coordinate without overflow.
    // The result fits the page's int range, and a rectangle that misses the page comes back as the
    // zero box, which the callers treat as an empty shape and not as an error.
    static RECT Clip(const ImgPage& pg, int64_t l, int64_t t, int64_t r, int64_t b) {
        l = std::max<int64_t>(l, 0);
        t = std::max<int64_t>(t, 0);
        r = std::min<int64_t>(r, pg.Width());
        b = std::min<int64_t>(b, pg.Height());
        if (r <= l || b <= t) return RECT{0, 0, 0, 0};
        return RECT{LONG(l), LONG(t), LONG(r), LONG(b)};
    }
};

namespace {

bool PageUsable(const ImgPage& pg) { return pg.Width() > 0 && pg.Height() > 0; }

// Columns whose centres lie in [xl, xr).
inline void CentreSpan(double xl, double xr, int* x0, int* x1) {
    // Column x has its centre at x + 0.5, so it is inside when x >= xl - 0.5 and x < xr - 0.5. For
    // xl = 2.5 and xr = 5.5 the result is [2, 5): column 2 is taken, column 5 is left to a span
    // that starts at 5.5. Shapes that share an edge thus neither overlap nor leave a gap.
    double a = std::ceil(xl - 0.5), b = std::ceil(xr - 0.5);
    a = std::max(a, -1e9);
    b = std::min(b, 1e9);
    *x0 = int(a);
    *x1 = int(b);
}

}  // namespace

int ImgPage::SetRgnRect(const RECT& rc, ImgRgnMode mode) {
    return imgk::Guarded([&]() -> int {
        if (!PageUsable(*this)) return IMG_ERR_NO_BITMAP;
        ImgRegion s;
        // Edges are not swapped here: a rectangle with right <= left is an empty shape, and Set
        // then leaves a region that selects nothing.
        RECT box = ImgRegionOps::Clip(*this, rc.left, rc.top, rc.right, rc.bottom);
        int e = ImgRegionOps::Make(s, box);
        if (e != IMG_SUCCESS) return e;
        for (int y = box.top; y < box.bottom; ++y) ImgRegionOps::Span(s, y, box.left, box.right);
        return ImgRegionOps::Apply(*this, std::move(s), mode);
    });
}

int ImgPage::SetRgnRects(const RECT* rects, int count, ImgRgnMode mode) {
    return imgk::Guarded([&]() -> int {
        if (!PageUsable(*this)) return IMG_ERR_NO_BITMAP;
        if (count < 0 || (count > 0 && !rects)) return IMG_ERR_INV_PARAMETER;
        // The first pass finds the box around the rectangles that have an area. l stays at
        // INT64_MAX if there is none, and that value then selects the empty box.
        int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
        for (int i = 0; i < count; ++i) {
            const RECT& q = rects[i];
            if (q.right <= q.left || q.bottom <= q.top) continue;
            l = std::min<int64_t>(l, q.left);
            t = std::min<int64_t>(t, q.top);
            r = std::max<int64_t>(r, q.right);
            b = std::max<int64_t>(b, q.bottom);
        }
        RECT box = l == INT64_MAX ? RECT{0, 0, 0, 0} : ImgRegionOps::Clip(*this, l, t, r, b);
        ImgRegion s;
        int e = ImgRegionOps::Make(s, box);
        if (e != IMG_SUCCESS) return e;
        if (!s.IsEmpty()) {
            for (int i = 0; i < count; ++i) {
                const RECT& q = rects[i];
                int y0 = std::max<int>(q.top, box.top), y1 = std::min<int>(q.bottom, box.bottom);
                // Rectangles skipped in the first pass need no test here, as either the row range
                // is empty or Span finds x1 <= x0.
                for (int y = y0; y < y1; ++y) ImgRegionOps::Span(s, y, q.left, q.right);
            }
        }
        return ImgRegionOps::Apply(*this, std::move(s), mode);
    });
}

int ImgPage::SetRgnMask(const BYTE* bits, int width, int height, size_t stride, int x, int y, ImgRgnMode mode) {
    return imgk::Guarded([&]() -> int {
        if (!PageUsable(*this)) return IMG_ERR_NO_BITMAP;
        if (width < 0 || height < 0 || (width > 0 && height > 0 && (!bits || stride < (size_t(width) + 7) / 8)))
            return IMG_ERR_INV_PARAMETER;
        RECT box = ImgRegionOps::Clip(*this, x, y, int64_t(x) + width, int64_t(y) + height);
        ImgRegion s;
        int e = ImgRegionOps::Make(s, box);
        if (e != IMG_SUCCESS) return e;
        if (!s.IsEmpty()) {
            int w = box.right - box.left;
            for (int py = box.top; py < box.bottom; ++py) {
                // The mask's own origin is (x, y) on the page and may be negative. With x = -3 the
                // box starts at page column 0 and copying starts at source bit 3. The clipped box
                // keeps py - y below height.
                const BYTE* src = bits + size_t(py - y) * stride;
                imgk::BitBlt1(s.m_mask.data() + size_t(py - box.top) * s.m_stride, 0, src, int64_t(box.left) - x, w,
                              ImgCombineOp::Copy);
            }
        }
        return ImgRegionOps::Apply(*this, std::move(s), mode);
    });
}

int ImgPage::SetRgnRoundRect(const RECT& rc, int ew, int eh, ImgRgnMode mode) {
    return imgk::Guarded([&]() -> int {
        if (!PageUsable(*this)) return IMG_ERR_NO_BITMAP;
        // Unlike SetRgnRect, this accepts edges in either order.
        int64_t l = std::min(rc.left, rc.right), r = std::max(rc.left, rc.right);
        int64_t t = std::min(rc.top, rc.bottom), b = std::max(rc.top, rc.bottom);
        RECT box = ImgRegionOps::Clip(*this, l, t, r, b);
        ImgRegion s;
        int e = ImgRegionOps::Make(s, box);
        if (e != IMG_SUCCESS) return e;
        // ew and eh are the full width and height of the corner ellipse, so the radii are half of
        // them. Limiting them to the rectangle keeps opposite corners from overlapping. The
        // unclipped edges are used, so a shape partly off the page keeps its curve.
        double a = std::clamp<double>(std::abs(double(ew)), 0, double(r - l)) / 2;
        double bb = std::clamp<double>(std::abs(double(eh)), 0, double(b - t)) / 2;
        for (int y = box.top; y < box.bottom; ++y) {
            // dy is how far the row's centre reaches into a corner zone, and dx the ellipse's half
            // width there. For a 10 by 10 rectangle with ew = eh = 10, row 0 has dy = 4.5 and dx =
            // 5 * sqrt(0.19) = 2.18, so the span is 2.82 to 7.18, columns 3 to 6. Between the
            // corners dx = a gives the full width.
            double yc = y + 0.5;
            double dy = 0;
            if (yc < t + bb) dy = (t + bb) - yc;
            else if (yc > b - bb) dy = yc - (b - bb);
            double dx = a;
            if (dy > 0 && bb > 0) {
                double q = 1 - (dy / bb) * (dy / bb);
                dx = q > 0 ? a * std::sqrt(q) : 0;
            }
            int x0, x1;
            CentreSpan(double(l) + a - dx, double(r) - a + dx, &x0, &x1);
            ImgRegionOps::Span(s, y, x0, x1);
        }
        return ImgRegionOps::Apply(*this, std::move(s), mode);
    });
}

int ImgPage::SetRgnEllipse(const RECT& rc, ImgRgnMode mode) {
    // An ellipse is a rounded rectangle whose corner ellipse is as large as the rectangle. The
    // differences are taken in 64 bits since the edges may lie further apart than an int can hold.
    return SetRgnRoundRect(rc, int(std::min<int64_t>(std::abs(int64_t(rc.right) - rc.left), INT32_MAX)),
                           int(std::min<int64_t>(std::abs(int64_t(rc.bottom) - rc.top), INT32_MAX)), mode);
}

int ImgPage::SetRgnPolygon(const POINT* pts, int count, ImgPolyFill fill, ImgRgnMode mode) {
    return imgk::Guarded([&]() -> int {
        if (!PageUsable(*this)) return IMG_ERR_NO_BITMAP;
        if (count < 0 || (count > 0 && !pts)) return IMG_ERR_INV_PARAMETER;
        ImgRegion s;
        // Fewer than three points enclose nothing, but the empty shape still goes through Apply so
        // that the mode takes effect: SetNot, for one, then selects the whole page.
        if (count < 3) {
            int e = ImgRegionOps::Make(s, RECT{0, 0, 0, 0});
            if (e != IMG_SUCCESS) return e;
            return ImgRegionOps::Apply(*this, std::move(s), mode);
        }
        int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
        for (int i = 0; i < count; ++i) {
            l = std::min<int64_t>(l, pts[i].x);
            r = std::max<int64_t>(r, pts[i].x);
            t = std::min<int64_t>(t, pts[i].y);
            b = std::max<int64_t>(b, pts[i].y);
        }
        RECT box = ImgRegionOps::Clip(*this, l, t, r + 1, b + 1);
        int e = ImgRegionOps::Make(s, box);
        if (e != IMG_SUCCESS) return e;
        struct Hit {
            double x;
            int dir;
        };
        std::vector<Hit> hits;
        for (int y = box.top; y < box.bottom; ++y) {
            double yc = y + 0.5;
            hits.clear();
            for (int i = 0; i < count; ++i) {
                const POINT& p = pts[i];
                const POINT& q = pts[(i + 1) % count];
                // A horizontal edge cannot cross a row centre, and letting it through would divide
                // by zero below. Vertices have whole coordinates and yc ends in .5, so no row
                // passes through a vertex and each crossing is counted once.
                if (p.y == q.y) continue;
                double y0 = p.y, y1 = q.y;
                int dir = y1 > y0 ? 1 : -1;
                if ((yc < std::min(y0, y1)) || (yc >= std::max(y0, y1))) continue;
                double x = p.x + (yc - y0) * (double(q.x) - p.x) / (y1 - y0);
                hits.push_back({x, dir});
            }
            std::sort(hits.begin(), hits.end(), [](const Hit& u, const Hit& v) { return u.x < v.x; });
            int wind = 0;
            // Each gap between neighbouring hits is judged by itself. Two nested squares drawn in
            // the same direction give directions +1, +1, -1, -1: the winding sums 1, 2, 1, 0 fill
            // all three gaps, while Alternate fills the first and third and leaves the inner
            // square open.
            for (size_t k = 0; k < hits.size(); ++k) {
                bool inside;
                if (fill == ImgPolyFill::Alternate) {
                    inside = (k % 2) == 0;
                } else {
                    wind += hits[k].dir;
                    inside = wind != 0;
                }
                if (inside && k + 1 < hits.size()) {
                    int x0, x1;
                    CentreSpan(hits[k].x, hits[k + 1].x, &x0, &x1);
                    ImgRegionOps::Span(s, y, x0, x1);
                }
            }
        }
        return ImgRegionOps::Apply(*this, std::move(s), mode);
    });
}

// Without a region object Fill covers the whole page again, which an empty region would not do.
void ImgPage::FreeRgn() { m_region.reset(); }

// --- fill ------------------------------------------------------------------

int ImgPage::Fill(COLORREF value) {
    return imgk::Guarded([&]() -> int {
        if (!Pixels()) return IMG_ERR_NO_BITMAP;
        COLORREF v;
        if (!imgk::ResolveValue(*this, value, &v)) return IMG_ERR_INV_PARAMETER;
        // Byte pattern of one pixel, or a fill byte for packed depths.
        BYTE fillByte = 0;
        // Packed depths repeat the value through the byte, so 4-bit value 0xA becomes 0xAA and
        // whole bytes can be written whatever column they start at.
        if (m_bpp == 1) fillByte = (v & 1) ? 0xFF : 0x00;
        else if (m_bpp == 4) fillByte = BYTE((v & 0x0F) * 0x11);
        else if (m_bpp == 8) fillByte = BYTE(v);
        BYTE pix[4] = {0, 0, 0, 0};
        if (m_bpp > 8) imgk::SetDeep(pix, 0, m_bpp, v);
        const int bpx = m_bpp / 8;

        if (!m_region) {
            if (m_bpp <= 8) {
                std::memset(m_bits, fillByte, m_stride * size_t(m_height));
                return IMG_SUCCESS;
            }
            BYTE* first = m_bits;
            for (int x = 0; x < m_width; ++x) std::memcpy(first + size_t(x) * size_t(bpx), pix, size_t(bpx));
            // The first row is the pattern for the others and is copied with its full stride, so
            // whatever its padding bytes hold goes along.
            for (int y = 1; y < m_height; ++y) std::memcpy(m_bits + size_t(y) * m_stride, first, m_stride);
            return IMG_SUCCESS;
        }
        const ImgRegion& rg = *m_region;
        if (rg.IsEmpty()) return IMG_SUCCESS;
        const RECT box = rg.Bounds();
        const int w = box.right - box.left;
        std::vector<BYTE> mask;
        if (m_bpp == 1) {
            // Region mask realigned to page bytes, then merged byte by byte.
            int b0 = box.left >> 3, b1 = (box.right - 1) >> 3;
            mask.assign(size_t(b1 - b0 + 1), 0);
            for (int y = box.top; y < box.bottom; ++y) {
                std::fill(mask.begin(), mask.end(), BYTE(0));
                // For box.left = 10 and w = 5 the mask is one byte, for page byte 1, with its bits
                // starting at bit 2. It is cleared for each row because the bits around the copied
                // ones must be 0, or neighbouring page pixels would be painted.
                imgk::BitBlt1(mask.data(), box.left & 7, rg.MaskRow(y), 0, w, ImgCombineOp::Copy);
                BYTE* row = RowPtr(y) + b0;
                for (size_t i = 0; i < mask.size(); ++i) row[i] = BYTE((row[i] & ~mask[i]) | (fillByte & mask[i]));
            }
            return IMG_SUCCESS;
        }
        for (int y = box.top; y < box.bottom; ++y) {
            const BYTE* m = rg.MaskRow(y);
            BYTE* row = RowPtr(y);
            for (int c = 0; c < w; ++c) {
                // An empty mask byte skips eight columns: c = 8 becomes 15 and the loop's
                // increment moves it to 16.
                if (!m[c >> 3]) {
                    c |= 7;
                    continue;
                }
                if (!((m[c >> 3] >> (7 - (c & 7))) & 1)) continue;
                int x = box.left + c;
                if (m_bpp <= 8) imgk::SetIndex(row, x, m_bpp, int(v));
                else
                    for (int k = 0; k < bpx; ++k) row[size_t(x) * size_t(bpx) + size_t(k)] = pix[k];
            }
        }
        return IMG_SUCCESS;
    });
}
