// Bit-block transfers: BitBlt, StretchBlt, PatBlt, StretchDIBits with the
// ternary raster operations, and the DIB conversions they rest on.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/gdi/emf.h"
#include "platform/gdi/gdi_impl.h"

namespace morvalen::gdi {

// Bits 16 to 23 of the code are a truth table indexed by pattern (4), source (2) and destination
// (1). The source matters if entries that differ only in the source bit differ. SRCCOPY has 0xCC:
// shifted and masked 0x33 against 0, so it is used. PATCOPY has 0xF0: 0x30 against 0x30, so it is
// not.
bool RopUsesSource(DWORD rop) {
    unsigned t = (rop >> 16) & 0xFF;
    return ((t >> 2) & 0x33) != (t & 0x33);
}
// The upper four table entries are those with the pattern bit set, so the two halves are compared:
// 0xF0 gives 0xF against 0, pattern used; 0xCC gives 0xC twice, not used.
bool RopUsesPattern(DWORD rop) {
    unsigned t = (rop >> 16) & 0xFF;
    return ((t >> 4) & 0x0F) != (t & 0x0F);
}

// Counts the four-byte entries that follow the header, so that header size plus four times this is
// where they end. An 8-bit DIB with biClrUsed 0 has 256, one that states 300 is held to 256, and a
// 16-bit BI_BITFIELDS one without colours has 3, its masks.
size_t DibColorCount(const BITMAPINFOHEADER& h) {
    if (h.biBitCount <= 8) {
        size_t full = size_t{1} << h.biBitCount;
        return h.biClrUsed ? std::min<size_t>(h.biClrUsed, full) : full;
    }
    size_t n = std::min<size_t>(h.biClrUsed, 256);
    if (h.biCompression == BI_BITFIELDS) n += 3;
    return n;
}

// Checks the header and returns the byte size of the pixels; 0 means the DIB is refused, and
// callers treat it so. The limits on width and height come before the arithmetic, which keeps the
// products below within 64 bits.
size_t DibImageSize(const BITMAPINFOHEADER& h) {
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return 0;
    if (h.biWidth <= 0 || h.biWidth > (1 << 20) || h.biHeight == 0 || h.biHeight < -(1 << 20) ||
        h.biHeight > (1 << 20))
        return 0;
    WORD bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    size_t rows = static_cast<size_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
    if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS) {
        if (h.biCompression == BI_BITFIELDS && bpp != 16 && bpp != 32) return 0;
        // Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) /
        // 32 = 8 words, 32 bytes.
        size_t stride = ((static_cast<size_t>(h.biWidth) * bpp + 31) / 32) * 4;
        size_t n = stride * rows;
        return n > (size_t{1} << 31) ? 0 : n;
    }
    // Compressed data has no size that follows from the dimensions. A header that leaves
    // biSizeImage at 0 is thereby refused by the callers' zero test.
    return h.biSizeImage;  // compressed: the stated size
}

// The rows of a run-length encoded DIB (BI_RLE8, BI_RLE4; bottom-up), the
// pixels that deltas and line ends skip left at colour 0. The surface may be
// at most 4096 times the data (16 MiB at least).
bool SurfaceFromRle(const BITMAPINFO* bmi, const uint8_t* p, size_t n, Surface& out) {
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    const bool four = h.biCompression == BI_RLE4;
    if (h.biBitCount != (four ? 4 : 8) || h.biHeight <= 0 || h.biWidth <= 0) return false;
    const size_t stride = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    // Checked before Init allocates, because a few bytes of run-length data can state very large
    // dimensions.
    if (stride * static_cast<size_t>(h.biHeight) > std::max<size_t>(size_t{1} << 24, n * 4096)) return false;
    if (!out.Init(h.biWidth, h.biHeight, h.biBitCount)) return false;
    out.topDown = false;
    out.dibSection = true;
    const auto* colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(bmi) + h.biSize);
    out.colors.assign(colors, colors + DibColorCount(h));
    long long x = 0, y = 0; // y counts rows from the bottom
    // Writes one pixel and moves right. Pixels past the right edge are dropped while x still
    // advances, so an overlong run does not wrap into the next row. Data row 0 is the bottom one
    // and goes to surface row height - 1.
    auto put = [&](uint32_t v) {
        if (x < out.width && y < out.height) out.Set(static_cast<int>(x), out.height - 1 - static_cast<int>(y), v);
        ++x;
    };
    size_t i = 0;
    // The data is read in byte pairs: a nonzero first byte is a run, a zero makes the second an
    // escape code or a literal count. Running out of data ends the loop without an error, and the
    // rows decoded so far are kept.
    while (i + 1 < n && y < out.height) {
        const uint8_t count = p[i], value = p[i + 1];
        i += 2;
        if (count > 0) {
            // A four-bit run alternates the two halves of its value byte, high half first: count 5
            // with 0x3A gives 3, A, 3, A, 3.
            for (int k = 0; k < count; ++k) put(four ? (k % 2 ? value & 15u : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            if (i + 1 >= n) break;
            x += p[i];
            y += p[i + 1];
            i += 2;
        } else { // absolute: value pixels, padded to a word
            // Five literal pixels of 4 bits take (5 + 1) / 2 = 3 bytes, and i then moves on by 4
            // to stay on a word boundary. The length is tested before the pixels are read.
            const size_t bytes = four ? (value + 1u) / 2 : value;
            if (i + bytes > n) break;
            for (int k = 0; k < value; ++k)
                put(four ? (k % 2 ? p[i + size_t(k) / 2] & 15u : p[i + size_t(k) / 2] >> 4) : p[i + size_t(k)]);
            i += (bytes + 1) & ~size_t{1};
        }
    }
    return true;
}

// Makes a surface from a packed DIB, or returns false for a form it does not take. The colour
// table or masks are read directly behind the header, so bmi must point at a block that really
// holds as many entries as DibColorCount says.
bool SurfaceFromDib(const BITMAPINFO* bmi, const void* bits, size_t bitsSize, Surface& out) {
    if (!bmi || !bits) return false;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    size_t need = DibImageSize(h);
    if (!need || bitsSize < need) return false;
    if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4)
        return SurfaceFromRle(bmi, static_cast<const uint8_t*>(bits), need, out);
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
    if (h.biCompression == BI_BITFIELDS) {
        DWORD m[3];
        // The masks must be the layouts named here, 8-8-8 in 32 bits or 5-5-5 in 16, because the
        // pixels are copied below without rearranging. A 5-6-5 DIB, whose red mask is 0xF800, is
        // refused.
        std::memcpy(m, reinterpret_cast<const uint8_t*>(bmi) + h.biSize, sizeof m);
        bool std32 = h.biBitCount == 32 && m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF;
        bool std16 = h.biBitCount == 16 && m[0] == 0x7C00 && m[1] == 0x3E0 && m[2] == 0x1F;
        if (!std32 && !std16) return false;
    }
    int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (!out.Init(h.biWidth, rows, h.biBitCount)) return false;
    // The rows are copied in the order they have in the DIB, and this flag records which end comes
    // first. The single copy relies on the surface using the same padded row length as
    // DibImageSize.
    out.topDown = h.biHeight < 0;
    out.dibSection = true;
    std::memcpy(out.bits.data(), bits, need);
    if (h.biBitCount <= 8) {
        const auto* colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(bmi) + h.biSize);
        size_t n = DibColorCount(h);
        out.colors.assign(colors, colors + n);
    }
    return true;
}

// Writes an uncompressed bottom-up DIB whatever the surface's own row order: Row(y) counts from
// the top, so row 0 lands in the last stride of the output. Both vectors are resized here, and
// their old content is not kept.
void SurfaceToDib(const Surface& s, std::vector<uint8_t>& header, std::vector<uint8_t>& bits) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = s.width;
    h.biHeight = s.height;  // bottom-up
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(s.bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(s.stride * s.height);
    // Paletted surfaces get a full table, 2, 16 or 256 entries for 1, 4 or 8 bits; entries the
    // surface lacks are written as black. Deeper surfaces get none.
    size_t nc = s.bpp <= 8 ? (size_t{1} << s.bpp) : 0;
    h.biClrUsed = static_cast<DWORD>(nc);
    header.resize(sizeof h + 4 * nc);
    std::memcpy(header.data(), &h, sizeof h);
    for (size_t i = 0; i < nc; ++i) {
        RGBQUAD q = i < s.colors.size() ? s.colors[i] : RGBQUAD{};
        std::memcpy(header.data() + sizeof h + 4 * i, &q, 4);
    }
    bits.resize(s.stride * s.height);
    for (int y = 0; y < s.height; ++y)
        std::memcpy(bits.data() + s.stride * (s.height - 1 - y), s.Row(y), s.stride);
}

cairo_surface_t* SurfaceToCairo(const Surface& s) { return SurfaceToCairo(s, 0, 0, s.width, s.height); }

cairo_surface_t* SurfaceToCairo(const Surface& s, int left, int top, int width, int height) {
    // The origin is clamped first because the width is limited by what is left of it: in a surface
    // 100 wide, left 90 and width 30 become 90 and 10. After this the loops below need no bounds
    // tests.
    left = std::clamp(left, 0, s.width);
    top = std::clamp(top, 0, s.height);
    width = std::clamp(width, 0, s.width - left);
    height = std::clamp(height, 0, s.height - top);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards,
    // so that it does not work from a stale state. The caller owns the returned surface.
    cairo_surface_flush(img);
    uint8_t* data = cairo_image_surface_get_data(img);
    // An image that could not be created has no data. It is still returned, so the caller destroys
    // it in the same way as a good one.
    if (!data) return img;
    const int stride = cairo_image_surface_get_stride(img);
    // COLORREF keeps red in the low byte, cairo's RGB24 word has it in bits 16 to 23, so the
    // channels are put in place one by one.
    auto pixel = [](COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); };
    // A paletted surface's colours once, not per pixel.
    std::vector<uint32_t> lut;
    if (s.bpp <= 8) {
        lut.resize(size_t{1} << s.bpp);
        for (uint32_t v = 0; v < lut.size(); ++v) lut[v] = pixel(s.ColorOf(v));
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        const uint8_t* src = s.Row(top + y);
        switch (s.bpp) {
        case 1:
            for (int x = 0; x < width; ++x) {
                const int sx = left + x;
                // The leftmost pixel is the high bit: column 10 is in byte 1, shifted down by 7 -
                // 2 = 5.
                row[x] = lut[(src[sx >> 3] >> (7 - (sx & 7))) & 1u];
            }
            break;
        case 4:
            for (int x = 0; x < width; ++x) {
                const int sx = left + x;
                // Two pixels share a byte, the even column in the high half.
                row[x] = lut[(src[sx >> 1] >> ((sx & 1) ? 0 : 4)) & 0xFu];
            }
            break;
        case 8:
            for (int x = 0; x < width; ++x) row[x] = lut[src[left + x]];
            break;
        case 24:
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = src + 3 * static_cast<size_t>(left + x);
                row[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
            }
            break;
        case 32:
            for (int x = 0; x < width; ++x) {
                uint32_t v;
                // Copied through memcpy, which needs no aligned address. The top byte is replaced
                // by 0xFF below.
                std::memcpy(&v, src + 4 * static_cast<size_t>(left + x), 4);
                row[x] = 0xFF000000u | (v & 0xFFFFFFu);
            }
            break;
        default:
            for (int x = 0; x < width; ++x) row[x] = pixel(s.ColorOf(s.Get(left + x, top + y)));
            break;
        }
    }
    cairo_surface_mark_dirty(img);
    return img;
}

namespace {

// The part (left, top, width, height, within the surface) of a 1-bit surface
// as an A1 image whose opaque pixels are those of value 1. cairo packs A1
// pixels into 32-bit words from the low bit up on little-endian machines
// (from the high bit on big-endian ones), the surface from the high bit of
// each byte.
cairo_surface_t* MonoToCairoMask(const Surface& s, int left, int top, int width, int height) {
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
    cairo_surface_flush(img);
    uint8_t* data = cairo_image_surface_get_data(img);
    if (!data) return img;
    const int stride = cairo_image_surface_get_stride(img);
    // Built once, on the first call: entry v is v with its bits in reverse order, so 0xB0
    // (10110000) becomes 0x0D (00001101).
    static const auto reversed = [] {
        std::array<uint8_t, 256> r{};
        for (int v = 0; v < 256; ++v) {
            int b = 0;
            for (int i = 0; i < 8; ++i) b |= ((v >> i) & 1) << (7 - i);
            r[size_t(v)] = uint8_t(b);
        }
        return r;
    }();
    const size_t bytes = (size_t(width) + 7) / 8, srcBytes = s.stride;
    // When the part does not start on a byte boundary, an output byte is joined from two source
    // bytes. With left 3 it is src[i] << 3 | src[i + 1] >> 5; at the end of the row the second
    // byte counts as 0, so nothing past the row is read.
    const int shift = left & 7;
    // The last byte's pixels past the width stay clear.
    const uint8_t tail = width % 8 ? uint8_t(0xFF00u >> (width % 8)) : uint8_t(0xFF);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = s.Row(top + y) + (left >> 3);
        const size_t avail = srcBytes - size_t(left >> 3);
        uint8_t* row = data + size_t(y) * size_t(stride);
        for (size_t i = 0; i < bytes; ++i) {
            uint8_t v = src[i];
            if (shift) v = uint8_t(v << shift | (i + 1 < avail ? src[i + 1] >> (8 - shift) : 0));
            if (i + 1 == bytes) v &= tail;
            row[i] = std::endian::native == std::endian::little ? reversed[v] : v;
        }
        std::memset(row + bytes, 0, size_t(stride) - bytes);
    }
    cairo_surface_mark_dirty(img);
    return img;
}

// Gives the brush's colour at a device pixel, counted from the brush origin so that neighbouring
// blits continue the same pattern. False means an empty pattern and leaves c as it was, so the
// caller must set it beforehand.
bool BrushColorAt(const Brush& b, const Dc& dc, int x, int y, COLORREF& c) {
    // Same rules as shape filling, hatch background always drawn for blits.
    switch (b.style) {
    case BS_SOLID: c = b.color; return true;
    case BS_HATCHED: {
        // The mask places a pixel in the 8 by 8 hatch cell on either side of the origin: -1 & 7 is
        // 7, where -1 % 8 would be -1.
        int hx = (x - dc.s.brushOrg.x) & 7, hy = (y - dc.s.brushOrg.y) & 7;
        bool on = false;
        switch (b.hatch) {
        case HS_HORIZONTAL: on = hy == 7; break;
        case HS_VERTICAL: on = hx == 7; break;
        case HS_FDIAGONAL: on = hx == hy; break;
        case HS_BDIAGONAL: on = hx == 7 - hy; break;
        case HS_CROSS: on = hx == 7 || hy == 7; break;
        case HS_DIAGCROSS: on = hx == hy || hx == 7 - hy; break;
        default: break;
        }
        c = on ? b.color : dc.s.bk;
        return true;
    }
    case BS_PATTERN:
    case BS_DIBPATTERNPT: {
        const Surface& p = b.pattern;
        if (p.width <= 0 || p.height <= 0) return false;
        // C++ remainders keep the sign, so the width is added and the remainder taken again: at -3
        // in a pattern 8 wide, -3 + 8 = 5.
        int px = ((x - dc.s.brushOrg.x) % p.width + p.width) % p.width;
        int py = ((y - dc.s.brushOrg.y) % p.height + p.height) % p.height;
        uint32_t v = p.Get(px, py);
        // A 1-bit pattern that is not a DIB section has no colours of its own: value 0 takes the
        // text colour and value 1 the background colour of the DC.
        c = (p.bpp == 1 && !p.dibSection) ? (v ? dc.s.bk : dc.s.text) : p.ColorOf(v);
        return true;
    }
    default: c = 0; return true;  // a null brush acts as black
    }
}

void VectorBlit(Dc& dc, const Xf& xf, double x, double y, double cx, double cy, const Surface* src, double sx,
                double sy, double scx, double scy, DWORD rop) {
    // The state saved here is restored at the end, so clip, transform and operator changes do not
    // reach later drawing. The clip rectangles are set before the transform because they are in
    // device units; the blit's own rectangle comes after it.
    cairo_t* cr = dc.vec->Cr();
    cairo_save(cr);
    if (dc.s.clipped) {
        // The rectangles are gathered into one path and clipped once, which gives their union.
        // Clipping after each would leave just their intersection. An empty list yields an empty
        // path, which clips everything away.
        for (const RECT& r : dc.s.clip) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(cr);
    }
    cairo_matrix_t m;
    cairo_matrix_init(&m, xf.m11, xf.m12, xf.m21, xf.m22, xf.dx, xf.dy);
    cairo_transform(cr, &m);
    cairo_rectangle(cr, x, y, cx, cy);
    cairo_clip(cr);
    if (src && src->bpp == 1 && (rop == SRCCOPY || rop == NOTSRCCOPY)) {
        // A 1-bit picture reaches the file as what it is: its extent filled
        // with the colour of value 0 and the colour of value 1 painted
        // through a 1-bit mask of its pixels, the part read as below.
        const double shrink = std::max(cx != 0 ? std::fabs(scx / cx) : 1.0, cy != 0 ? std::fabs(scy / cy) : 1.0);
        // The filter reads source pixels beyond the rectangle's edge, more of them the stronger
        // the reduction. 1000 source columns on 250 units are 4 per unit, so the rim is 2 + 4 = 6.
        // The cap at 64 bounds the extra work.
        const int rim = 2 + static_cast<int>(std::ceil(std::min(shrink, 64.0)));
        // Taking the smaller of the two ends as left, and the larger as right below, also covers
        // negative extents, which mirror the picture.
        const int left = static_cast<int>(std::floor(std::max(0.0, std::min(sx, sx + scx)))) - rim;
        const int top = static_cast<int>(std::floor(std::max(0.0, std::min(sy, sy + scy)))) - rim;
        const int right = static_cast<int>(std::ceil(std::min<double>(src->width, std::max(sx, sx + scx)))) + rim;
        const int bottom = static_cast<int>(std::ceil(std::min<double>(src->height, std::max(sy, sy + scy)))) + rim;
        const int partLeft = std::clamp(left, 0, src->width), partTop = std::clamp(top, 0, src->height);
        const int partW = std::clamp(right - partLeft, 0, src->width - partLeft);
        const int partH = std::clamp(bottom - partTop, 0, src->height - partTop);
        auto colour = [&](uint32_t v, double& r, double& g, double& b) {
            COLORREF c = src->ColorOf(v);
            if (rop == NOTSRCCOPY) c = RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
            r = GetRValue(c) / 255.0;
            g = GetGValue(c) / 255.0;
            b = GetBValue(c) / 255.0;
        };
        double r0, g0, b0, r1, g1, b1;
        colour(0, r0, g0, b0);
        colour(1, r1, g1, b1);
        // Read from the last call to the first: part pixels become source pixels relative to (sx,
        // sy), are scaled, and are moved to (x, y). With partLeft 6, sx 10, scale 2 and x 100,
        // part column 4 lands at 100 + (4 + 6 - 10) * 2 = 100.
        cairo_translate(cr, x, y);
        cairo_scale(cr, cx / scx, cy / scy);
        cairo_translate(cr, partLeft - sx, partTop - sy);
        cairo_rectangle(cr, 0, 0, partW, partH);
        cairo_set_source_rgb(cr, r0, g0, b0);
        cairo_fill(cr);
        // With two equal colours the fill above has already drawn the whole picture, and an empty
        // part has no pixels to mask.
        if (partW > 0 && partH > 0 && (r0 != r1 || g0 != g1 || b0 != b1)) {
            cairo_surface_t* mask = MonoToCairoMask(*src, partLeft, partTop, partW, partH);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
            cairo_set_source_rgb(cr, r1, g1, b1);
            cairo_mask(cr, pattern);
            // The pattern and cairo hold their own references, so ours are given up here.
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(mask);
        }
    } else if (src && RopUsesSource(rop)) {
        // Only the source rectangle (and a rim for the filter) is converted:
        // a large page drawn in strips would otherwise be converted whole for
        // every strip.
        const double shrink = std::max(cx != 0 ? std::fabs(scx / cx) : 1.0, cy != 0 ? std::fabs(scy / cy) : 1.0);
        const int rim = 2 + static_cast<int>(std::ceil(std::min(shrink, 64.0)));
        const int left = static_cast<int>(std::floor(std::max(0.0, std::min(sx, sx + scx)))) - rim;
        const int top = static_cast<int>(std::floor(std::max(0.0, std::min(sy, sy + scy)))) - rim;
        const int right = static_cast<int>(std::ceil(std::min<double>(src->width, std::max(sx, sx + scx)))) + rim;
        const int bottom = static_cast<int>(std::ceil(std::min<double>(src->height, std::max(sy, sy + scy)))) + rim;
        const int partLeft = std::max(0, left), partTop = std::max(0, top);
        cairo_surface_t* img = SurfaceToCairo(*src, partLeft, partTop, right - partLeft, bottom - partTop);
        // From here on the source origin is counted within the converted part, whose first pixel
        // is (partLeft, partTop) of the whole surface.
        sx -= partLeft;
        sy -= partTop;
        if (rop == NOTSRCCOPY || rop == MERGEPAINT) {
            // Inverted source: draw it and subtract from white.
            cairo_t* c2 = cairo_create(img);
            // Difference with white gives 1 - c for a channel, so 200 of 255 becomes 55. It is
            // applied to the converted copy, and the source surface stays unchanged.
            cairo_set_operator(c2, CAIRO_OPERATOR_DIFFERENCE);
            cairo_set_source_rgb(c2, 1, 1, 1);
            cairo_paint(c2);
            cairo_destroy(c2);
        }
        cairo_translate(cr, x, y);
        cairo_scale(cr, cx / scx, cy / scy);
        // The offset puts source point (sx, sy) on the origin, which the calls above have moved to
        // (x, y). The filter must be set after this call, since it belongs to the pattern just
        // made.
        cairo_set_source_surface(cr, img, -sx, -sy);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        if (rop == SRCAND || rop == MERGEPAINT) cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
        else if (rop == SRCPAINT) cairo_set_operator(cr, CAIRO_OPERATOR_LIGHTEN);
        cairo_paint(cr);
        cairo_surface_destroy(img);
    } else if (rop == BLACKNESS || rop == WHITENESS) {
        cairo_set_source_rgb(cr, rop == WHITENESS, rop == WHITENESS, rop == WHITENESS);
        cairo_paint(cr);
    } else if (RopUsesPattern(rop)) {
        Brush* b = dc.CurBrush();
        COLORREF c = b->color;
        cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
        if (b->style != BS_NULL) cairo_paint(cr);
    }
    cairo_restore(cr);
}

// A plain copy at 1:1 through a whole-pixel shift between two surfaces of one
// byte-aligned format: the pixels BlitSurface would pick one by one, copied a
// row span at a time. False (nothing done) for any other case.
bool CopyRows(Dc& dc, const Xf& xf, double x, double y, double cx, double cy, const Surface& src, double sx,
              double sy, double scx, double scy, Surface& d, const RECT& area) {
    // Accepts integral values below 2^29 in size, so that the sums of two or three of them formed
    // below still fit an int.
    auto whole = [](double v) { return v == std::floor(v) && std::fabs(v) < double(1 << 29); };
    // Unit scale, no turn and positive equal extents mean that one device pixel is exactly one
    // source pixel, in the same direction. Anything else is left to the general path.
    if (xf.m11 != 1 || xf.m22 != 1 || xf.m12 != 0 || xf.m21 != 0 || !whole(xf.dx) || !whole(xf.dy)) return false;
    if (!whole(x) || !whole(y) || !whole(sx) || !whole(sy) || cx <= 0 || cy <= 0 || scx != cx || scy != cy ||
        !whole(cx) || !whole(cy))
        return false;
    // A surface onto itself keeps the pixel-by-pixel order of the general path.
    if (&src == &d || src.bpp < 8 || src.bpp % 8 || src.bpp != d.bpp) return false;
    const int bytes = src.bpp / 8;
    // Device pixel px takes source column px + shiftX.
    const int x0 = int(x + xf.dx), y0 = int(y + xf.dy);
    // With x 100 and sx 10 the shift is -90: device column 100 reads source column 10. The bounds
    // below use it to stay inside the source: column 0 is met at device 90, and a source 50 wide
    // ends at 50 + 90 = 140.
    const int shiftX = int(sx) - x0, shiftY = int(sy) - y0;
    const int64_t left = std::max<int64_t>({area.left, x0, -int64_t(shiftX)});
    const int64_t right = std::min<int64_t>({area.right, int64_t(x0) + int64_t(cx), int64_t(src.width) - shiftX});
    const int64_t top = std::max<int64_t>({area.top, y0, -int64_t(shiftY)});
    const int64_t bottom = std::min<int64_t>({area.bottom, int64_t(y0) + int64_t(cy), int64_t(src.height) - shiftY});
    auto span = [&](int py, int64_t a, int64_t e) {
        if (a >= e) return;
        std::memmove(d.Row(py) + size_t(a) * size_t(bytes), src.Row(int(py + shiftY)) + size_t(a + shiftX) * size_t(bytes),
                     size_t(e - a) * size_t(bytes));
    };
    for (int64_t py = top; py < bottom; ++py) {
        // Without a clip the span is copied whole. Otherwise the row is cut against the clip
        // rectangles that cross it; span drops the cuts that come out empty.
        if (!dc.s.clipped) {
            span(int(py), left, right);
            continue;
        }
        for (const RECT& rc : dc.s.clip)
            if (rc.top <= py && py < rc.bottom) span(int(py), std::max<int64_t>(left, rc.left), std::min<int64_t>(right, rc.right));
    }
    // True means the blit is dealt with, even when no pixel was visible. BlitSurface then returns
    // without trying the other paths.
    return true;
}

// A 1-bit source at 1:1 through a whole-pixel shift onto a surface of 24 or
// 32 bits: each pixel's value from the two-entry table, combined with the
// destination by the raster operation (one without a pattern), as the
// general path does it pixel by pixel. False (nothing done) for any other case.
bool ExpandMonoRows(Dc& dc, const Xf& xf, double x, double y, double cx, double cy, const Surface& src, double sx,
                    double sy, double scx, double scy, Surface& d, const RECT& area, const uint32_t lut[2], DWORD rop) {
    auto whole = [](double v) { return v == std::floor(v) && std::fabs(v) < double(1 << 29); };
    if (xf.m11 != 1 || xf.m22 != 1 || xf.m12 != 0 || xf.m21 != 0 || !whole(xf.dx) || !whole(xf.dy)) return false;
    if (!whole(x) || !whole(y) || !whole(sx) || !whole(sy) || cx <= 0 || cy <= 0 || scx != cx || scy != cy ||
        !whole(cx) || !whole(cy))
        return false;
    // Patterns are excluded because the operation below is called with a pattern value of 0, which
    // would be wrong for a code that reads it.
    if (src.bpp != 1 || (d.bpp != 32 && d.bpp != 24) || RopUsesPattern(rop)) return false;
    const int bytes = d.bpp / 8;
    const uint32_t mask = d.Mask();
    const int x0 = int(x + xf.dx), y0 = int(y + xf.dy);
    const int shiftX = int(sx) - x0, shiftY = int(sy) - y0;
    const int64_t left = std::max<int64_t>({area.left, x0, -int64_t(shiftX)});
    const int64_t right = std::min<int64_t>({area.right, int64_t(x0) + int64_t(cx), int64_t(src.width) - shiftX});
    const int64_t top = std::max<int64_t>({area.top, y0, -int64_t(shiftY)});
    const int64_t bottom = std::min<int64_t>({area.bottom, int64_t(y0) + int64_t(cy), int64_t(src.height) - shiftY});
    // The pixels of one row; Op combines a source value with the destination's.
    auto pixels = [&](auto op, int py, int64_t a, int64_t e) {
        const uint8_t* in = src.Row(int(py + shiftY));
        uint8_t* out = d.Row(py) + size_t(a) * size_t(bytes);
        for (int64_t px = a; px < e; ++px, out += bytes) {
            const int64_t sxp = px + shiftX;
            // The value is already in the destination's format, as BlitSurface filled the table,
            // so the operation can work on whole pixels.
            const uint32_t sv = lut[(in[sxp >> 3] >> (7 - (sxp & 7))) & 1];
            if (bytes == 4) {
                uint32_t dv;
                std::memcpy(&dv, out, 4);
                const uint32_t v = op(sv, dv) & mask;
                std::memcpy(out, &v, 4);
            } else {
                // Three bytes are joined low byte first and written back in the same order,
                // without touching the neighbouring pixel's first byte as a four-byte access
                // would.
                const uint32_t dv = out[0] | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16;
                const uint32_t v = op(sv, dv) & mask;
                out[0] = uint8_t(v);
                out[1] = uint8_t(v >> 8);
                out[2] = uint8_t(v >> 16);
            }
        }
    };
    auto span = [&](int py, int64_t a, int64_t e) {
        if (a >= e) return;
        // The operation is chosen once per span, so that the inner loop for plain copies and ANDs
        // does not go through Rop3 for each pixel.
        if (rop == SRCCOPY) pixels([](uint32_t s, uint32_t) { return s; }, py, a, e);
        else if (rop == SRCAND) pixels([](uint32_t s, uint32_t t) { return s & t; }, py, a, e);
        else pixels([rop](uint32_t s, uint32_t t) { return Rop3(rop, 0, s, t); }, py, a, e);
    };
    for (int64_t py = top; py < bottom; ++py) {
        if (!dc.s.clipped) {
            span(int(py), left, right);
            continue;
        }
        for (const RECT& rc : dc.s.clip)
            if (rc.top <= py && py < rc.bottom) span(int(py), std::max<int64_t>(left, rc.left), std::min<int64_t>(right, rc.right));
    }
    return true;
}

// A 1-bit source reduced with HALFTONE and copied (SRCCOPY) onto a surface
// of 24 or 32 bits through a transform without turn or shear: each pixel takes
// the average colour of the source pixels between its corners, as the general
// path gives it, but the source spans of the columns and rows are worked out
// once each and the ink of a span counted a byte at a time. False (nothing
// done) for any other case.
bool ReduceMonoRows(Dc& dc, const Xf& inv, double x, double y, double cx, double cy, const Surface& src, double sx,
                    double sy, double scx, double scy, Surface& d, const RECT& area, COLORREF c0, COLORREF c1) {
    // Returning false here, before anything is written, lets the caller fall back to the general
    // path. Once past this test the function finishes the blit itself and returns true.
    if (inv.m12 != 0 || inv.m21 != 0 || src.bpp != 1 || (d.bpp != 24 && d.bpp != 32)) return false;
    if (area.left >= area.right || area.top >= area.bottom) return true;
    // Without turn or shear a column's source span does not depend on the row
    // nor a row's on the column: the same sums as the general path's.
    struct Span {
        int a = 0, e = 0;  // empty where the pixel's centre lies outside
    };
    std::vector<Span> cols(size_t(area.right - area.left)), rows(size_t(area.bottom - area.top));
    int widest = 0, highest = 0;
    for (int px = area.left; px < area.right; ++px) {
        double lx, ly, lx0, ly0, lx1, ly1;
        inv.Apply(px + 0.5, area.top + 0.5, lx, ly);
        const double u = (lx - x) / cx;
        // The pixel's centre decides whether it belongs to the blit; written as a negation, the
        // test also rejects a value that is not a number. A skipped column keeps its empty span
        // and is passed over when drawing.
        if (!(u >= 0 && u < 1)) continue;
        inv.Apply(px, area.top, lx0, ly0);
        inv.Apply(px + 1, area.top + 1, lx1, ly1);
        const double a0 = sx + (lx0 - x) / cx * scx, a1 = sx + (lx1 - x) / cx * scx;
        Span& c = cols[size_t(px - area.left)];
        // Rounding outwards takes in partly covered source columns. Reducing 100 columns to 30,
        // pixel 0 covers 0 to 3.33 and reads 0 to 3, pixel 1 covers 3.33 to 6.67 and reads 3 to 6,
        // so neighbours can share a column.
        c.a = std::max(0, Lim(std::floor(std::min(a0, a1))));
        c.e = std::min(src.width, Lim(std::ceil(std::max(a0, a1))));
        widest = std::max(widest, c.e - c.a);
    }
    for (int py = area.top; py < area.bottom; ++py) {
        double lx, ly, lx0, ly0, lx1, ly1;
        inv.Apply(area.left + 0.5, py + 0.5, lx, ly);
        const double v = (ly - y) / cy;
        if (!(v >= 0 && v < 1)) continue;
        inv.Apply(area.left, py, lx0, ly0);
        inv.Apply(area.left + 1, py + 1, lx1, ly1);
        const double b0 = sy + (ly0 - y) / cy * scy, b1 = sy + (ly1 - y) / cy * scy;
        Span& r = rows[size_t(py - area.top)];
        // As for the columns, with the rows' own factors. Limits beyond the source are cut to it,
        // so a span may come out empty.
        r.a = std::max(0, Lim(std::floor(std::min(b0, b1))));
        r.e = std::min(src.height, Lim(std::ceil(std::max(b0, b1))));
        highest = std::max(highest, r.e - r.a);
    }
    // The value of n1 ink pixels among n, kept for the small boxes a reduction has.
    const uint32_t mask = d.Mask();
    auto value = [&](long n, long n1) {
        const long n0 = n - n1;
        return d.ValueOf(RGB((n1 * GetRValue(c1) + n0 * GetRValue(c0)) / n, (n1 * GetGValue(c1) + n0 * GetGValue(c0)) / n,
                             (n1 * GetBValue(c1) + n0 * GetBValue(c0)) / n)) &
               mask;
    };
    // The largest box a pixel can have. Up to 64 source pixels, the results are tabulated for n
    // pixels of which n1 are ink, at most 65 * 65 = 4225 entries. Entry 0 stands for impossible
    // pairs and spares value() a division by zero.
    const long most = long(widest) * long(highest);
    const bool cached = most <= 64;
    std::vector<uint32_t> table;
    if (cached)
        for (long n = 0; n <= most; ++n)
            for (long n1 = 0; n1 <= most; ++n1) table.push_back(n && n1 <= n ? value(n, n1) : 0);
    // The ink of a source row before each column of the columns read, for
    // the rows of the current span (a row is read by one or two spans).
    int lo = src.width, hi = 0;
    for (const Span& c : cols)
        if (c.e > c.a) {
            lo = std::min(lo, c.a);
            hi = std::max(hi, c.e);
        }
    // No column reads a source pixel, so there is nothing to draw; this also keeps the buffer
    // sizes below positive.
    if (lo >= hi) return true;
    // There are as many row buffers as the tallest span has rows. A span's rows are consecutive,
    // so yy % kept gives them different slots, and the pointers gathered for one span stay good
    // until it is drawn.
    const int kept = std::max(1, highest);
    std::vector<std::vector<int32_t>> before(size_t(kept), std::vector<int32_t>(size_t(hi - lo) + 1));
    std::vector<int> beforeRow(size_t(kept), -1);
    auto inkBefore = [&](int yy) -> const int32_t* {
        const size_t slot = size_t(yy % kept);
        int32_t* pre = before[slot].data();
        // A slot is filled again only if it holds another row; the start value -1 matches no row.
        // Overlapping spans of neighbouring output rows thus reuse the row they share.
        if (beforeRow[slot] != yy) {
            beforeRow[slot] = yy;
            const uint8_t* row = src.Row(yy);
            int32_t acc = 0;
            pre[0] = 0;
            for (int sxp = lo; sxp < hi; ++sxp) {
                // Running count of set bits: a row 0, 1, 1, 0 gives 0, 0, 1, 2, 2. The ink in
                // columns 1 and 2 is then pre[3] - pre[1] = 2, whatever the width of the span.
                acc += (row[sxp >> 3] >> (7 - (sxp & 7))) & 1;
                pre[sxp - lo + 1] = acc;
            }
        }
        return pre;
    };
    std::vector<const int32_t*> spanRows(static_cast<size_t>(kept));
    const int bytes = d.bpp / 8;
    auto span = [&](int py, const Span& r, int a, int e) {
        uint8_t* out = d.Row(py);
        const int height = r.e - r.a;
        for (int yy = r.a; yy < r.e; ++yy) spanRows[size_t(yy - r.a)] = inkBefore(yy);
        for (int px = a; px < e; ++px) {
            const Span& c = cols[size_t(px - area.left)];
            const long n = long(c.e - c.a) * long(height);
            // A column or row outside the blit has an empty span; the destination pixel is left as
            // it is.
            if (n <= 0) continue;
            long n1 = 0;
            for (int k = 0; k < height; ++k) n1 += spanRows[size_t(k)][c.e - lo] - spanRows[size_t(k)][c.a - lo];
            // The table is laid out by n, then n1. For 4 by 4 boxes most is 16, so 4 ink pixels
            // among 16 are at 16 * 17 + 4 = 276; black ink on white gives 12 * 255 / 16 = 191 per
            // channel.
            const uint32_t v = cached ? table[size_t(n * (most + 1) + n1)] : value(n, n1);
            uint8_t* p = out + size_t(px) * size_t(bytes);
            if (bytes == 4) {
                std::memcpy(p, &v, 4);
            } else {
                p[0] = uint8_t(v);
                p[1] = uint8_t(v >> 8);
                p[2] = uint8_t(v >> 16);
            }
        }
    };
    for (int py = area.top; py < area.bottom; ++py) {
        const Span& r = rows[size_t(py - area.top)];
        if (r.e <= r.a) continue;
        if (!dc.s.clipped) {
            span(py, r, area.left, area.right);
            continue;
        }
        for (const RECT& rc : dc.s.clip)
            if (rc.top <= py && py < rc.bottom)
                span(py, r, std::max<int>(area.left, rc.left), std::min<int>(area.right, rc.right));
    }
    return true;
}

}  // namespace

// Draws a blit on a vector page or a surface. On a surface it tries the special row loops first,
// from the narrowest condition on, and falls through to the pixel loop at the end, which defines
// the result the others must match. The source rectangle is in the source's device pixels, the
// destination one in logical units that xf maps.
void BlitSurface(Dc& dc, const Xf& xf, double x, double y, double cx, double cy, const Surface* src, double sx,
                 double sy, double scx, double scy, DWORD rop, COLORREF srcBk) {
    if (cx == 0 || cy == 0) return;
    bool useSrc = RopUsesSource(rop);
    // A source extent of zero would leave nothing to sample, and VectorBlit divides by it.
    if (useSrc && (!src || scx == 0 || scy == 0)) return;
    if (dc.kind == DcKind::Metafile) return;
    if (dc.vec) {
        VectorBlit(dc, xf, x, y, cx, cy, src, sx, sy, scx, scy, rop);
        return;
    }
    Surface* d = dc.Target();
    if (!d) return;
    Xf inv;
    // The loops go over device pixels and map back to the source, so a transform that cannot be
    // inverted draws nothing.
    if (!xf.Invert(inv)) return;
    // The four corners are needed because a turned or mirrored rectangle can have its extremes at
    // any of them.
    double xs[4], ys[4];
    xf.Apply(x, y, xs[0], ys[0]);
    xf.Apply(x + cx, y, xs[1], ys[1]);
    xf.Apply(x + cx, y + cy, xs[2], ys[2]);
    xf.Apply(x, y + cy, xs[3], ys[3]);
    RECT cb = dc.ClipBounds();
    const double lim = 1 << 29;
    // Clamped to 2^29 before the conversion, since a double outside the range of int has no
    // defined result. Rounding outwards may take in pixels beyond the edge; the centre test in the
    // loop drops them.
    int l = static_cast<int>(std::max<double>(cb.left, std::floor(std::clamp(*std::min_element(xs, xs + 4), -lim, lim))));
    int t = static_cast<int>(std::max<double>(cb.top, std::floor(std::clamp(*std::min_element(ys, ys + 4), -lim, lim))));
    int r = static_cast<int>(std::min<double>(cb.right, std::ceil(std::clamp(*std::max_element(xs, xs + 4), -lim, lim))));
    int b = static_cast<int>(std::min<double>(cb.bottom, std::ceil(std::clamp(*std::max_element(ys, ys + 4), -lim, lim))));
    if (l >= r || t >= b) return;
    bool usePat = RopUsesPattern(rop);
    Brush* brush = dc.CurBrush();
    uint32_t mask = d->Mask();
    // Colour conversion of source values into destination values.
    bool sameFormat = src && src->bpp == d->bpp && (src->bpp > 8 || src->colors == d->colors);
    // Same format means equal depth and, up to 8 bits, equal colour tables, as an index means the
    // same colour only then. The values can then be copied without conversion.
    if (rop == SRCCOPY && sameFormat && CopyRows(dc, xf, x, y, cx, cy, *src, sx, sy, scx, scy, *d, RECT{l, t, r, b}))
        return;
    bool monoSrcDdb = src && src->bpp == 1 && !src->dibSection;
    bool monoDstDdb = d->bpp == 1 && !d->dibSection;
    std::vector<uint32_t> lut;
    if (src && src->bpp <= 8 && !sameFormat) {
        lut.resize(size_t{1} << src->bpp);
        for (size_t i = 0; i < lut.size(); ++i) {
            COLORREF c = monoSrcDdb ? (i ? dc.s.bk : dc.s.text) : src->ColorOf(static_cast<uint32_t>(i));
            // Into a monochrome bitmap, pixels of the source's background colour become 1 and
            // others 0.
            lut[i] = monoDstDdb ? (c == srcBk ? 1u : 0u) : d->ValueOf(c);
        }
        // Between two monochrome bitmaps the bits go over as they are, without a detour through
        // text and background colours.
        if (monoSrcDdb && monoDstDdb) lut = {0, 1};
    }
    if (src && src->bpp == 1 && lut.size() == 2 && !monoDstDdb &&
        ExpandMonoRows(dc, xf, x, y, cx, cy, *src, sx, sy, scx, scy, *d, RECT{l, t, r, b}, lut.data(), rop))
        return;
    // Turns a source value into a destination value. The table's size is a power of two, so the
    // mask keeps the index inside it; sources deeper than 8 bits have no table and are converted
    // by colour.
    auto convert = [&](uint32_t v) -> uint32_t {
        if (sameFormat) return v;
        if (!lut.empty()) return lut[v & (lut.size() - 1)];
        COLORREF c = src->ColorOf(v);
        return monoDstDdb ? (c == srcBk ? 1u : 0u) : d->ValueOf(c);
    };
    // Reductions: HALFTONE averages the source pixels under a destination
    // pixel; BLACKONWHITE ANDs and WHITEONBLACK ORs them, so that thin black
    // (white) lines survive; COLORONCOLOR keeps one of them.
    bool shrink = useSrc && xf.AxisAligned() &&
                  (std::fabs(scx) > std::fabs(cx * xf.m11) || std::fabs(scy) > std::fabs(cy * xf.m22));
    // An average needs a colour that a palette of 8 bits or fewer may not hold, so such
    // destinations use the single-pixel choice instead.
    bool halftone = shrink && dc.s.stretchMode == HALFTONE && d->bpp > 8;
    bool andScans = shrink && dc.s.stretchMode == BLACKONWHITE;
    bool orScans = shrink && dc.s.stretchMode == WHITEONBLACK;
    if (halftone && rop == SRCCOPY && src->bpp == 1) {
        const COLORREF c0 = monoSrcDdb ? dc.s.text : src->ColorOf(0), c1 = monoSrcDdb ? dc.s.bk : src->ColorOf(1);
        if (ReduceMonoRows(dc, inv, x, y, cx, cy, *src, sx, sy, scx, scy, *d, RECT{l, t, r, b}, c0, c1)) return;
    }
    for (int py = t; py < b; ++py) {
        for (int px = l; px < r; ++px) {
            if (!dc.ClipContains(px, py)) continue;
            double lx, ly;
            // A pixel is judged by its centre. Reducing 4 columns to 2, pixel 0 has u = 0.25 and
            // reads column 1, pixel 1 has u = 0.75 and reads column 3. The half-open range below
            // keeps two adjoining blits from both drawing the pixel on their border.
            inv.Apply(px + 0.5, py + 0.5, lx, ly);
            double u = (lx - x) / cx, v = (ly - y) / cy;
            if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) continue;
            uint32_t sv = 0;
            if (useSrc) {
                double fx = sx + u * scx, fy = sy + v * scy;
                int ix = Lim(std::floor(fx)), iy = Lim(std::floor(fy));
                if (halftone || andScans || orScans) {
                    double lx0, ly0, lx1, ly1;
                    // The pixel's opposite corners mark the source box it covers. Two are enough
                    // because these modes are used just for axis-aligned transforms.
                    inv.Apply(px, py, lx0, ly0);
                    inv.Apply(px + 1, py + 1, lx1, ly1);
                    double a0 = sx + (lx0 - x) / cx * scx, a1 = sx + (lx1 - x) / cx * scx;
                    double b0 = sy + (ly0 - y) / cy * scy, b1 = sy + (ly1 - y) / cy * scy;
                    int x0 = std::max(0, Lim(std::floor(std::min(a0, a1))));
                    int x1 = std::min(src->width, Lim(std::ceil(std::max(a0, a1))));
                    int y0 = std::max(0, Lim(std::floor(std::min(b0, b1))));
                    int y1 = std::min(src->height, Lim(std::ceil(std::max(b0, b1))));
                    bool any = false;
                    if (!halftone) {
                        // AND starts from all ones and OR from zero, the values that leave the
                        // first pixel unchanged. The combining is done on converted values, so in
                        // direct colour one black pixel, 0, makes the AND black.
                        uint32_t acc = andScans ? mask : 0;
                        for (int yy = y0; yy < y1; ++yy)
                            for (int xx = x0; xx < x1; ++xx) {
                                uint32_t val = convert(src->Get(xx, yy));
                                acc = andScans ? (acc & val) : (acc | val);
                                any = true;
                            }
                        sv = acc;
                    } else {
                        long rs = 0, gs = 0, bs = 0, n = 0;
                        for (int yy = y0; yy < y1; ++yy)
                            for (int xx = x0; xx < x1; ++xx) {
                                COLORREF c = monoSrcDdb ? (src->Get(xx, yy) ? dc.s.bk : dc.s.text)
                                                        : src->ColorOf(src->Get(xx, yy));
                                rs += GetRValue(c);
                                gs += GetGValue(c);
                                bs += GetBValue(c);
                                ++n;
                            }
                        // The channels are averaged apart and rounded down: three white pixels and
                        // one black give 765 / 4 = 191.
                        if (n) sv = d->ValueOf(RGB(rs / n, gs / n, bs / n));
                        any = n > 0;
                    }
                    // A box that lies outside the source has no value; the destination pixel stays
                    // rather than turning black.
                    if (!any) continue;
                } else {
                    // Source positions outside the surface are skipped as well, so a rectangle
                    // that reaches past the bitmap draws just the part that exists.
                    if (ix < 0 || iy < 0 || ix >= src->width || iy >= src->height) continue;
                    sv = convert(src->Get(ix, iy));
                }
            }
            uint32_t pv = 0;
            if (usePat) {
                // Black is set first because BrushColorAt leaves the colour alone for an empty
                // pattern.
                COLORREF c = 0;
                BrushColorAt(*brush, dc, px, py, c);
                pv = d->ValueOf(c);
            }
            uint32_t dv = d->Get(px, py);
            // The operation may set bits the destination's depth does not have, as an inversion
            // does; the mask removes them.
            d->Set(px, py, Rop3(rop, pv, sv, dv) & mask);
        }
    }
}

namespace {

void RecordBlt(Dc& dc, uint32_t type, int x, int y, int cx, int cy, const Surface* src, int scx, int scy,
               DWORD rop, COLORREF srcBk, double lx0, double ly0) {
    RECT devb;
    {
        Xf xf = dc.Transform();
        double xs[4], ys[4];
        xf.Apply(x, y, xs[0], ys[0]);
        xf.Apply(x + cx, y, xs[1], ys[1]);
        xf.Apply(x + cx, y + cy, xs[2], ys[2]);
        xf.Apply(x, y + cy, xs[3], ys[3]);
        // Record bounds include their last pixel, hence the - 1: a blit at 10 that is 5 wide
        // covers 10 to 14.
        devb = {Lim(std::floor(*std::min_element(xs, xs + 4))),
                Lim(std::floor(*std::min_element(ys, ys + 4))),
                Lim(std::ceil(*std::max_element(xs, xs + 4))) - 1,
                Lim(std::ceil(*std::max_element(ys, ys + 4))) - 1};
        dc.rec->AddBounds(devb.left, devb.top, devb.right, devb.bottom);
    }
    std::vector<uint8_t> hdr, bits;
    if (src) SurfaceToDib(*src, hdr, bits);
    RecBuf b;
    b.rect(devb).i32(x).i32(y).i32(cx).i32(cy).u32(rop).i32(static_cast<int32_t>(lx0)).i32(static_cast<int32_t>(ly0));
    // The source transform is written as identity because the cut-out bitmap is already in device
    // pixels.
    b.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(srcBk).u32(DIB_RGB_COLORS);
    // Offsets count from the start of the record: 8 bytes of type and size, 16 of bounds, 28 for
    // place, size, operation and source origin start, and so on up to 100. EMR_STRETCHBLT has the
    // two source extents in addition, 8 bytes, so its bitmap starts at 108.
    uint32_t fixed = type == EMR_STRETCHBLT ? 108 : 100;
    if (src) {
        b.u32(fixed).u32(static_cast<uint32_t>(hdr.size())).u32(fixed + static_cast<uint32_t>(hdr.size()))
            .u32(static_cast<uint32_t>(bits.size()));
    } else {
        b.u32(0).u32(0).u32(0).u32(0);
    }
    if (type == EMR_STRETCHBLT) b.i32(scx).i32(scy);
    if (src) b.bytes(hdr.data(), hdr.size()).bytes(bits.data(), bits.size());
    dc.rec->Emit(type, b);
}

// Cuts the part of a source DC's bitmap that a blit reads (device rows from the
// top), with the mono-bitmap colours resolved as the blit would.
bool SourceRegion(Dc& sdc, int sx, int sy, int scx, int scy, Surface& out, int& ox, int& oy) {
    Surface* s = sdc.Target();
    if (!s) return false;
    POINT p = sdc.DevPt(sx, sy);
    // The smaller and larger ends are taken so that negative extents work, and both are cut to the
    // bitmap. If nothing is left the function fails, and so does the recording blit.
    int l = std::max(0, std::min<int>(p.x, p.x + scx)), t = std::max(0, std::min<int>(p.y, p.y + scy));
    int r = std::min(s->width, std::max<int>(p.x, p.x + scx)), b = std::min(s->height, std::max<int>(p.y, p.y + scy));
    if (l >= r || t >= b) return false;
    if (!out.Init(r - l, b - t, s->bpp)) return false;
    out.topDown = true;
    out.dibSection = true;
    out.colors = s->colors;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) out.Set(x - l, y - t, s->Get(x, y));
    // The blit's start within the cut. At device x -5 the cut begins at 0 and ox is -5; mirrored
    // from 20 with extent -10 the cut begins at 10 and ox is 10.
    ox = p.x - l;
    oy = p.y - t;
    return true;
}

// Shared by BitBlt, StretchBlt and PatBlt. A recording destination gets a record with a copy of
// the source pixels; otherwise the source rectangle is turned into device pixels and drawn by
// BlitSurface. The source DC is looked up when the operation reads it, so a null handle is
// accepted for the rest.
BOOL Blt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy, DWORD rop, bool stretch) {
    Dc* d = DcFromHandle(dst);
    if (!d) return FALSE;
    bool useSrc = RopUsesSource(rop);
    Dc* s = useSrc ? DcFromHandle(src) : nullptr;
    if (useSrc && !s) return FALSE;
    if (d->rec) {
        if (!useSrc) {
            RecordBlt(*d, EMR_BITBLT, x, y, cx, cy, nullptr, 0, 0, rop, 0, 0, 0);
            return TRUE;
        }
        Surface part;
        int ox = 0, oy = 0;
        if (!SourceRegion(*s, sx, sy, scx, scy, part, ox, oy)) return FALSE;
        if (part.bpp == 1 && s->Target() && !s->Target()->dibSection) {
            // A monochrome bitmap takes the destination's text and background colours.
            COLORREF t = d->s.text, b = d->s.bk;
            // Entry 0 is the text colour and entry 1 the background, as in BlitSurface. RGBQUAD
            // starts with blue, the reverse of COLORREF. The colours must be fixed now, since the
            // record carries a DIB with its own table.
            part.colors = {{GetBValue(t), GetGValue(t), GetRValue(t), 0}, {GetBValue(b), GetGValue(b), GetRValue(b), 0}};
        }
        RecordBlt(*d, stretch ? EMR_STRETCHBLT : EMR_BITBLT, x, y, cx, cy, &part, scx, scy, rop, s->s.bk, ox, oy);
        return TRUE;
    }
    const Surface* ss = nullptr;
    double fsx = 0, fsy = 0, fscx = scx, fscy = scy;
    if (useSrc) {
        ss = s->Target();
        if (!ss) return FALSE;
        double dx, dy;
        // The start point goes through the source DC's whole transform, the extents through its
        // scale alone: with a scale of 2, 10 logical units read 20 pixels. Negative factors give
        // negative extents, which mirror.
        s->Dev(sx, sy, dx, dy);
        Xf st = s->Transform();
        fsx = dx;
        fsy = dy;
        fscx = scx * st.m11;
        fscy = scy * st.m22;
    }
    BlitSurface(*d, d->Transform(), x, y, cx, cy, ss, fsx, fsy, fscx, fscy, rop, s ? s->s.bk : 0);
    return TRUE;
}

}  // namespace

}  // namespace morvalen::gdi

using namespace morvalen::gdi;

// The source extents are the destination's in logical units, so two DCs of different scale still
// lead to a stretched copy.
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, DWORD rop) {
    return Blt(dst, x, y, cx, cy, src, sx, sy, cx, cy, rop, false);
}

BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy, DWORD rop) {
    return Blt(dst, x, y, cx, cy, src, sx, sy, scx, scy, rop, true);
}

BOOL PatBlt(HDC dc, int x, int y, int cx, int cy, DWORD rop) {
    // There is no source DC to read from, so an operation that needs one is refused here.
    if (RopUsesSource(rop)) return FALSE;
    return Blt(dc, x, y, cx, cy, nullptr, 0, 0, 0, 0, rop, false);
}

namespace morvalen::gdi {

// bitsSize: the bytes at bits; for compressed forms all of them are the data.
int StretchDibBits(HDC h, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy, const void* bits,
                   size_t bitsSize, const BITMAPINFO* bmi, UINT usage, DWORD rop) {
    Dc* d = DcFromHandle(h);
    if (!d || !bmi || !bits) return 0;
    const BITMAPINFOHEADER& hd = bmi->bmiHeader;
    size_t imageSize = DibImageSize(hd);
    if (!imageSize) return 0;
    bool compressed = hd.biCompression != BI_RGB && hd.biCompression != BI_BITFIELDS;
    // For compressed data the byte count given by the caller is used when recording, in place of
    // the header's figure. Uncompressed data must reach the size that follows from the header.
    if (compressed) imageSize = bitsSize;
    else if (imageSize > bitsSize) return 0;
    int rows = hd.biHeight < 0 ? -hd.biHeight : hd.biHeight;
    if (d->rec) {
        // Recorded as given, compressed forms included.
        size_t hdrSize = hd.biSize + 4 * DibColorCount(hd);
        RECT devb;
        Xf xf = d->Transform();
        double xs[2], ys[2];
        xf.Apply(x, y, xs[0], ys[0]);
        xf.Apply(x + cx, y + cy, xs[1], ys[1]);
        devb = {Lim(std::floor(std::min(xs[0], xs[1]))), Lim(std::floor(std::min(ys[0], ys[1]))),
                Lim(std::ceil(std::max(xs[0], xs[1]))) - 1,
                Lim(std::ceil(std::max(ys[0], ys[1]))) - 1};
        d->rec->AddBounds(devb.left, devb.top, devb.right, devb.bottom);
        RecBuf b;
        b.rect(devb).i32(x).i32(y).i32(sx).i32(sy).i32(scx).i32(scy);
        // The fixed part is 80 bytes: 8 of type and size, 16 of bounds, 24 of place and source
        // rectangle, 16 for these two offset and size pairs, 16 for usage, operation and
        // destination size. Header and colours follow it, then the pixels.
        b.u32(80).u32(static_cast<uint32_t>(hdrSize)).u32(80 + static_cast<uint32_t>(hdrSize))
            .u32(static_cast<uint32_t>(imageSize));
        b.u32(usage).u32(rop).i32(cx).i32(cy);
        // Padding to four bytes keeps the next record aligned, since compressed data can have an
        // odd length.
        b.bytes(bmi, hdrSize).bytes(bits, imageSize).pad4();
        d->rec->Emit(EMR_STRETCHDIBITS, b);
        return scy ? std::abs(scy) : rows;
    }
    Surface src;
    if (!SurfaceFromDib(bmi, bits, imageSize, src)) return 0;
    // Source rows of a bottom-up DIB count from the bottom.
    double top = src.topDown ? sy : rows - sy - scy;
    // BlitSurface counts rows from the top. For a bottom-up DIB of 100 rows, sy 10 and scy 20 give
    // 100 - 10 - 20 = 70, so rows 70 to 89 from the top are read.
    BlitSurface(*d, d->Transform(), x, y, cx, cy, &src, sx, top, scx, scy, rop, 0);
    return std::abs(scy);
}

}  // namespace morvalen::gdi

// This call is given no data length, so it is derived from the header, and the caller must supply
// that many bytes. A null header gives 0 and is refused further on.
int StretchDIBits(HDC h, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop) {
    // Compressed data is biSizeImage bytes long.
    size_t n = bmi ? (bmi->bmiHeader.biCompression == BI_RGB || bmi->bmiHeader.biCompression == BI_BITFIELDS
                          ? DibImageSize(bmi->bmiHeader)
                          : bmi->bmiHeader.biSizeImage)
                   : 0;
    return StretchDibBits(h, x, y, cx, cy, sx, sy, scx, scy, bits, n, bmi, usage, rop);
}

int SetDIBitsToDevice(HDC h, int x, int y, DWORD cx, DWORD cy, int sx, int sy, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* bmi, UINT usage) {
    // Equal source and destination extents with SRCCOPY, so the pixels are copied without scaling
    // when the DC has unit scale.
    return StretchDIBits(h, x, y, static_cast<int>(cx), static_cast<int>(cy), sx, sy, static_cast<int>(cx),
                         static_cast<int>(cy), bits, bmi, usage, SRCCOPY);
}
