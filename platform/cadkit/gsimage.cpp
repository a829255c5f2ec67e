// A 1-bit picture stretched onto a raster device without handing the whole
// page to the stretch: the device pixels inside the clip box are worked out
// here, each from the page pixels the graphics layer's stretch would take for
// it (its box of source pixels when the picture is reduced, with the DC's
// stretch mode, else the one under its centre), and the result is copied
// one to one. Reduced copies a host keeps (OdGiImageReductions) hold whole
// rows of the picture at one device size, so that a repaint or a pan at that
// size only copies rows already made.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/cadkit/cadkit_impl.h"
#include "platform/cadkit/gs.h"
#include "platform/gdi/gdidefs.h"
#include "platform/gdi/region.h"
#include "platform/imaging/imgkit.h"
#include "platform/imaging/imgreduce.h"

// One device size of one page: rows of cx bits (DIB rows, top first), each
// made when first painted.
struct OdGiImageReductions::Copy {
    const ImgPage* page = nullptr;
    int pageW = 0, pageH = 0, cx = 0, cy = 0, rule = 0;
    size_t stride = 0;
    std::vector<BYTE> bits;
    std::vector<char> made;
};

OdGiImageReductions::OdGiImageReductions() = default;
OdGiImageReductions::~OdGiImageReductions() = default;

namespace {

// How a device pixel's bit follows from its source pixels.
enum Rule {
    kCentre,   // the source pixel under its centre
    kAnyInk,   // set when any source pixel is set
    kAllInk,   // set when every source pixel is set
};

// The most bits a kept copy holds (16 MiB); a larger device size is made for
// the visible part only, at each paint.
constexpr size_t kMaxCopyBits = size_t(1) << 27;
constexpr size_t kMaxCopies = 3;

int floorInt(double v) {
    v = std::floor(v);
    const double lim = 1 << 29;
    return int(v < -lim ? -lim : v > lim ? lim : v);
}
int ceilInt(double v) { return -floorInt(-v); }

// The source span [lo, hi) of device pixel i of n over a source of size
// source, as the stretch computes it: its edges i / n and (i + 1) / n
// scaled; the pixel under its centre for kCentre.
void span(int i, int n, int source, int rule, int& lo, int& hi) {
    if (rule == kCentre) {
        const double u = (double(i) + 0.5) / n;
        lo = std::clamp(floorInt(0.0 + u * source), 0, source - 1);
        hi = lo + 1;
        return;
    }
    const double a0 = 0.0 + double(i) / n * source, a1 = 0.0 + double(i + 1) / n * source;
    lo = std::max(0, floorInt(std::min(a0, a1)));
    hi = std::min(source, ceilInt(std::max(a0, a1)));
    if (hi <= lo) hi = lo + 1;  // not reached inside the picture
}

// Device rows [j0, j1) of columns [i0, i1) of the picture at cx x cy into
// out (rows of stride bytes, the first bit of each at column i0).
bool reduceRows(const ImgPage& page, int cx, int cy, int rule, int i0, int i1, int j0, int j1, BYTE* out,
                size_t stride, const char* skip = nullptr) {
    const int w = page.Width(), h = page.Height();
    const int n = i1 - i0;
    std::vector<int> lo(static_cast<size_t>(n)), hi(static_cast<size_t>(n));
    for (int i = i0; i < i1; ++i) span(i, cx, w, rule, lo[size_t(i - i0)], hi[size_t(i - i0)]);
    const BYTE flip = rule == kAllInk ? 0xFF : 0x00;
    ImgOrReducer reducer(lo.data(), hi.data(), n, w);
    std::vector<const BYTE*> rows;
    for (int j = j0; j < j1; ++j) {
        if (skip && skip[j]) continue;
        int y0 = 0, y1 = 0;
        span(j, cy, h, rule, y0, y1);
        rows.clear();
        for (int y = y0; y < y1; ++y) {
            const BYTE* r = page.RowPtr(y);
            if (!r) return false;
            rows.push_back(r);
        }
        reducer.Reduce(rows.data(), int(rows.size()), flip, rule == kAllInk, out + size_t(j - j0) * stride);
    }
    return true;
}

}  // namespace

bool odStretchMonoPage(HDC dc, const ImgPage& page, int x, int y, int cx, int cy, DWORD rop,
                       OdGiImageReductions* store) {
    const int w = page.Width(), h = page.Height();
    if (page.BitsPerPixel() != 1 || page.PaletteCount() != 2 || w < 1 || h < 1 || cx < 1 || cy < 1) return false;
    // A raster surface of true colour under a plain mapping (whole-pixel shifts only).
    if (::GetDeviceCaps(dc, TECHNOLOGY) != DT_RASDISPLAY || ::GetDeviceCaps(dc, BITSPIXEL) < 24) return false;
    if (::GetMapMode(dc) != MM_TEXT) return false;
    if (::GetGraphicsMode(dc) == GM_ADVANCED) {
        XFORM world{};
        if (!::GetWorldTransform(dc, &world) || world.eM11 != 1 || world.eM12 != 0 || world.eM21 != 0 ||
            world.eM22 != 1 || world.eDx != 0 || world.eDy != 0)
            return false;
    }
    // The stretch's rule: a reduction on either axis takes each device
    // pixel's box with the stretch mode (AND keeps black, OR keeps white,
    // one pixel for COLORONCOLOR); HALFTONE's averages are left to it.
    const RGBQUAD* pal = page.Palette();
    const COLORREF c0 = RGB(pal[0].rgbRed, pal[0].rgbGreen, pal[0].rgbBlue);
    const COLORREF c1 = RGB(pal[1].rgbRed, pal[1].rgbGreen, pal[1].rgbBlue);
    int rule = kCentre;
    if (w > cx || h > cy) {
        const int mode = ::GetStretchBltMode(dc);
        if (mode == BLACKONWHITE || mode == WHITEONBLACK) {
            // Both colours in one box give c0 & c1 (c0 | c1): one bit holds it
            // when that is one of the two.
            const COLORREF both = mode == BLACKONWHITE ? (c0 & c1) : (c0 | c1);
            if (both == c1) rule = kAnyInk;
            else if (both == c0) rule = kAllInk;
            else return false;
        } else if (mode != COLORONCOLOR) {
            return false;
        }
    }
    RECT clip{};
    const int kind = ::GetClipBox(dc, &clip);
    if (kind == ERROR) return false;
    if (kind == NULLREGION) return true;
    const int i0 = std::max(0, int(std::max<long long>(0, (long long)clip.left - x))),
              i1 = int(std::clamp<long long>((long long)clip.right - x, 0, cx));
    const int j0 = std::max(0, int(std::max<long long>(0, (long long)clip.top - y))),
              j1 = int(std::clamp<long long>((long long)clip.bottom - y, 0, cy));
    if (i0 >= i1 || j0 >= j1) return true;

    std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD));
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi->bmiHeader.biPlanes = 1;
    bmi->bmiHeader.biBitCount = 1;
    bmi->bmiHeader.biCompression = BI_RGB;
    bmi->bmiHeader.biClrUsed = 2;
    bmi->bmiColors[0] = pal[0];
    bmi->bmiColors[1] = pal[1];
    try {
        if (store && size_t(cx) * size_t(cy) <= kMaxCopyBits) {
            auto& copies = store->copies;
            auto it = std::find_if(copies.begin(), copies.end(), [&](const auto& c) {
                return c->page == &page && c->pageW == w && c->pageH == h && c->cx == cx && c->cy == cy &&
                       c->rule == rule;
            });
            if (it == copies.end()) {
                auto c = std::make_unique<OdGiImageReductions::Copy>();
                c->page = &page;
                c->pageW = w;
                c->pageH = h;
                c->cx = cx;
                c->cy = cy;
                c->rule = rule;
                c->stride = (size_t(cx) + 31) / 32 * 4;
                c->bits.assign(c->stride * size_t(cy), 0);
                c->made.assign(size_t(cy), 0);
                copies.insert(copies.begin(), std::move(c));
                if (copies.size() > kMaxCopies) copies.resize(kMaxCopies);
            } else {
                std::rotate(copies.begin(), it, it + 1);
            }
            OdGiImageReductions::Copy& c = *copies.front();
            // The rows not made yet, made across the whole width.
            if (std::find(c.made.begin() + j0, c.made.begin() + j1, 0) != c.made.begin() + j1 &&
                !reduceRows(page, cx, cy, rule, 0, cx, j0, j1, c.bits.data() + size_t(j0) * c.stride, c.stride,
                            c.made.data()))
                return false;
            std::fill(c.made.begin() + j0, c.made.begin() + j1, 1);
            bmi->bmiHeader.biWidth = cx;
            bmi->bmiHeader.biHeight = -(j1 - j0);
            ::StretchDIBits(dc, x + i0, y + j0, i1 - i0, j1 - j0, i0, 0, i1 - i0, j1 - j0,
                            c.bits.data() + size_t(j0) * c.stride, bmi, DIB_RGB_COLORS, rop);
            return true;
        }
        const size_t stride = (size_t(i1 - i0) + 31) / 32 * 4;
        std::vector<BYTE> bits(stride * size_t(j1 - j0));
        if (!reduceRows(page, cx, cy, rule, i0, i1, j0, j1, bits.data(), stride)) return false;
        bmi->bmiHeader.biWidth = i1 - i0;
        bmi->bmiHeader.biHeight = -(j1 - j0);
        ::StretchDIBits(dc, x + i0, y + j0, i1 - i0, j1 - j0, 0, 0, i1 - i0, j1 - j0, bits.data(), bmi,
                        DIB_RGB_COLORS, rop);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
