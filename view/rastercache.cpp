/*
 * Paints a strongly reduced 1-bit page from cached ink counts of page blocks instead of from its
 * pixels. Paint first lets Check throw away counts of another page or state and Refresh recount
 * changed blocks, then takes one level from GetLevel, while MakeSpans turns each axis into block
 * ranges with weights. The weighted sums become shades in a 32-bit image that goes to the device
 * unscaled. DropChanged only queues rectangles, so counts may lag behind the page until the next
 * paint.
 */
#include "view/rastercache.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/imaging/imgkit.h"
#include "raster/rasterpaint.h"
#include "raster/traster.h"

namespace {

// The blocks of one level under each device pixel on one axis: device pixel
// i covers the page pixels [a, b) with b = s0 + (i + 1) * sw / d, as the
// scaler divides them, which are the level cells [first, first + count) with
// the share of each cell in weights.
struct Spans {
    std::vector<int> first, count, offset;
    std::vector<float> weights;
    int lowCell = 0, highCell = 0;   // all cells touched: [lowCell, highCell)
};

// Only the device pixels [from, to) of the d are made, at 0 on.
Spans MakeSpans(int s0, int sw, int d, int factor, int cells, int from, int to) {
    Spans s;
    const int n = std::max(0, to - from);
    s.first.resize(size_t(n));
    s.count.resize(size_t(n));
    s.offset.resize(size_t(n));
    s.lowCell = cells;
    // Starting at the border the whole image has at from, and not at s0, gives a part the same
    // pixel borders as a full paint. The product is 64-bit because from * sw can exceed an int.
    long long a = s0 + static_cast<long long>(from) * sw / d;
    for (int i = from; i < to; ++i) {
        const long long b = s0 + (static_cast<long long>(i) + 1) * sw / d;
        // With s0 = 0, sw = 10, d = 2 and factor 2, pixel 0 ends at page pixel 5, which is cell
        // 2.5, and gets the weights 1, 1, 0.5. Pixel 1 gets 0.5, 1, 1, so the cut cell 2 is shared
        // out and not counted twice.
        const double ua = double(a) / factor, ub = double(b) / factor;
        const int c0 = std::max(0, static_cast<int>(std::floor(ua)));
        const int c1 = std::min(cells, static_cast<int>(std::ceil(ub)));
        s.first[size_t(i - from)] = c0;
        s.offset[size_t(i - from)] = static_cast<int>(s.weights.size());
        int k = 0;
        for (int c = c0; c < c1; ++c, ++k) s.weights.push_back(float(std::min(ub, c + 1.0) - std::max(ua, double(c))));
        s.count[size_t(i - from)] = k;
        if (k > 0) {
            s.lowCell = std::min(s.lowCell, c0);
            s.highCell = std::max(s.highCell, c1);
        }
        a = b;
    }
    // If no cell was touched, lowCell still holds cells; setting both to 0 makes the range empty
    // instead of negative.
    if (s.highCell < s.lowCell) s.lowCell = s.highCell = 0;
    return s;
}

}  // namespace

void CRasterCache::Reset() {
    m_levels.clear();
    m_changed.clear();
    m_pPage = nullptr;
    m_nStamp = 0;
}

std::vector<int> CRasterCache::GetLevelFactors() const {
    std::vector<int> f;
    for (const Level& l : m_levels) f.push_back(l.factor);
    return f;
}

void CRasterCache::DropChanged(const CRect& pixels) {
    CRect r = pixels;
    r.NormalizeRect();
    // Without levels there is nothing to recount, since a level made later reads the page as it is
    // then. Normalizing first keeps a rectangle with swapped edges from passing as empty.
    if (!m_levels.empty() && !r.IsRectEmpty()) m_changed.push_back(r);
}

void CRasterCache::Refresh(CTRaster* raster) {
    for (const CRect& r : m_changed)
        for (Level& l : m_levels) {
            const int f = l.factor;
            // Rounds outward so that partly touched blocks are recounted too: with f = 8, pixels
            // 10 to 17 give cells 1 to 3, the end exclusive. The clamps keep the cells inside the
            // level.
            CRect cells(std::max(0, static_cast<int>(r.left) / f), std::max(0, static_cast<int>(r.top) / f),
                        std::min(l.width, static_cast<int>(r.right + f - 1) / f),
                        std::min(l.height, static_cast<int>(r.bottom + f - 1) / f));
            if (!cells.IsRectEmpty())
                RasterInkCountsIn(*raster->GetPage(), f, cells, l.counts.data(), size_t(l.width));
        }
    m_changed.clear();
}

void CRasterCache::Check(CTRaster* raster) {
    const void* page = raster->GetPage();
    // The queued rectangles go with the levels, because levels made from here on count the current
    // page anyway.
    if (page != m_pPage || raster->GetChangeCount() != m_nStamp) {
        m_levels.clear();
        m_changed.clear();
        m_pPage = page;
        m_nStamp = raster->GetChangeCount();
    }
}

const CRasterCache::Level* CRasterCache::GetLevel(CTRaster* raster, int factor) {
    for (const Level& l : m_levels)
        if (l.factor == factor) return &l;
    Level made;
    made.factor = factor;
    const Level* finer = nullptr;
    for (const Level& l : m_levels)
        if (l.factor * 2 == factor) finer = &l;
    if (finer) {
        // Two by two blocks of the finer level; a finer level of odd size has
        // a last column or row of its own.
        made.width = (finer->width + 1) / 2;
        made.height = (finer->height + 1) / 2;
        try {
            made.counts.assign(size_t(made.width) * size_t(made.height), 0);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        for (int y = 0; y < finer->height; ++y) {
            const uint16_t* in = finer->counts.data() + size_t(y) * size_t(finer->width);
            uint16_t* out = made.counts.data() + size_t(y / 2) * size_t(made.width);
            // Four blocks of the finer level add up to one here. At the largest factor, 128, a
            // full block holds 128 * 128 = 16384, which fits uint16_t; a factor of 256 could reach
            // 65536 and would not.
            for (int x = 0; x < finer->width; ++x) out[x / 2] = uint16_t(out[x / 2] + in[x]);
        }
    } else if (!RasterInkCounts(*raster->GetPage(), factor, made.counts, made.width, made.height)) {
        return nullptr;
    }
    ++m_nBuilds;
    // Inserting before the first coarser level keeps the list finest first. The insertion may move
    // the levels, so a pointer returned earlier must not be used after it.
    auto at = std::find_if(m_levels.begin(), m_levels.end(), [factor](const Level& l) { return l.factor > factor; });
    return &*m_levels.insert(at, std::move(made));
}

BOOL CRasterCache::Paint(CTRaster* raster, CDC* dc, const CRect& dst, const CRect& src, const CRect* part) {
    if (!raster || !dc || !raster->IsLoaded() || raster->GetBitsPerPixel() != 1 || raster->GetDCRefCount() > 0 ||
        dc->IsPrinting() || dst.IsRectEmpty() || src.IsRectEmpty())
        return FALSE;
    const int sw = src.Width(), sh = src.Height(), fw = dst.Width(), fh = dst.Height();
    // The device pixels painted, relative to dst.
    CRect win(0, 0, fw, fh);
    if (part) {
        CRect within;
        // A part outside dst leaves nothing to paint, which counts as served, not as a refusal.
        if (!within.IntersectRect(*part, dst)) return TRUE;
        within.OffsetRect(-dst.left, -dst.top);
        win = within;
    }
    const int dw = win.Width(), dh = win.Height();
    // The whole quotients are compared and the weaker axis decides: 5000 x 3500 page pixels into
    // 1000 x 1000 give min(5, 3) = 3, which is refused. A reduction of 20 leads to factor 8, as 16
    // would exceed 20 / 2.
    const int reduction = std::min(sw / fw, sh / fh);
    if (reduction < kMinReduction) return FALSE;
    // At least two blocks under a device pixel on each axis.
    int factor = 2;
    while (factor * 2 <= reduction / 2 && factor * 2 <= kMaxFactor) factor *= 2;
    // The order matters: Check drops stale levels before Refresh spends work on them, and Refresh
    // must finish before GetLevel, which may add up a finer level's counts.
    Check(raster);
    Refresh(raster);
    const Level* level = GetLevel(raster, factor);
    if (!level) return FALSE;

    const Spans cols = MakeSpans(src.left, sw, fw, factor, level->width, win.left, win.right);
    const Spans rows = MakeSpans(src.top, sh, fh, factor, level->height, win.top, win.bottom);
    // Page pixels per device pixel by area, for example 100 at 10 to 1 on both axes. It comes from
    // the whole dst, not from win, so that a part gets the same shades as the full paint.
    const int ratio = std::max(1, static_cast<int>(double(sh) / fh * double(sw) / fw));
    COLORREF shades[5];
    RasterScalerShades(true, ratio, shades);
    // A COLORREF has red in its low byte, a 32-bit DIB pixel has blue there, so the two change
    // places.
    uint32_t bgr[5];
    for (int i = 0; i < 5; ++i)
        bgr[i] = uint32_t(GetBValue(shades[i])) | uint32_t(GetGValue(shades[i])) << 8 |
                 uint32_t(GetRValue(shades[i])) << 16;
    // The pixel of each count up to the most one device pixel can hold.
    std::vector<uint32_t> pixelOf;
    {
        // The truncated borders give a device pixel at most one page pixel more than the quotient
        // on each axis: at 10 to 1 that is 11 * 11 = 121. For a huge reduction the table stays
        // empty and each pixel works out its shade directly.
        const long long most = static_cast<long long>(sw / fw + 1) * (sh / fh + 1);
        if (most < 1 << 20) {
            pixelOf.resize(size_t(most) + 1);
            for (size_t c = 0; c < pixelOf.size(); ++c) pixelOf[c] = bgr[RasterScalerLevel(int(c), ratio)];
        }
    }
    std::vector<uint32_t> bits;
    std::vector<float> band;
    try {
        bits.resize(size_t(dw) * size_t(dh));
        band.resize(size_t(std::max(0, cols.highCell - cols.lowCell)));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    // The band holds only the touched columns, so band index 0 is level cell lo. Weighting rows
    // first and columns afterwards gives each block the product of its two shares: half by half
    // adds a quarter of its count.
    const int lo = cols.lowCell, width = cols.highCell - cols.lowCell;
    for (int y = 0; y < dh; ++y) {
        // The rows of blocks under device row y, weighted, added into one band.
        std::fill(band.begin(), band.end(), 0.0f);
        const float* wr = rows.weights.data() + rows.offset[size_t(y)];
        for (int k = 0; k < rows.count[size_t(y)]; ++k) {
            const uint16_t* in = level->counts.data() + size_t(rows.first[size_t(y)] + k) * size_t(level->width) + lo;
            const float w = wr[k];
            float* b = band.data();
            for (int c = 0; c < width; ++c) b[c] += w * float(in[c]);
        }
        uint32_t* out = bits.data() + size_t(y) * size_t(dw);
        for (int x = 0; x < dw; ++x) {
            const float* wc = cols.weights.data() + cols.offset[size_t(x)];
            const float* b = band.data() + (cols.first[size_t(x)] - lo);
            float sum = 0;
            for (int k = 0; k < cols.count[size_t(x)]; ++k) sum += wc[k] * b[k];
            // Adding 0.5 before the cut rounds to the nearest count, so 7.5 becomes 8.
            const int count = static_cast<int>(sum + 0.5f);
            out[x] = size_t(count) < pixelOf.size() ? pixelOf[size_t(count)] : bgr[RasterScalerLevel(count, ratio)];
        }
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = dw;
    // The negative height makes the image top-down, matching bits, whose first row is the top one.
    // Rows of 32-bit pixels need no padding.
    bmi.bmiHeader.biHeight = -dh;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    ::SetDIBitsToDevice(dc->GetSafeHdc(), dst.left + win.left, dst.top + win.top, DWORD(dw), DWORD(dh), 0, 0, 0,
                        UINT(dh), bits.data(), &bmi, DIB_RGB_COLORS);
    return TRUE;
}
