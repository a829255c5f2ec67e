// Fill holes, despeckle and trace, and the row feed of the contour tracer.
#include "raster/rasterclean.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/gdi/crgn.h"
#include "raster/rasterhost.h"
#include "winapi.h"

namespace {

// Not owned: it is only stored and handed back, so whoever installs a tracer must keep it alive
// while it is set.
CRasterTracer* g_tracer = nullptr;

// The region's rectangles clipped to the page, in (top, left) order; the page
// itself without a region. Empty when nothing of the page is left.
std::vector<RECT> ClippedRects(CRgn* region, int width, int height) {
    std::vector<RECT> out;
    const RECT page{0, 0, width, height};
    if (!region) {
        if (width > 0 && height > 0) out.push_back(page);
        return out;
    }
    // A region object without a handle selects nothing, unlike a null pointer, which selects the
    // whole page.
    if (!region->GetSafeHandle()) return out;
    // The first call asks only for the size in bytes, the second fills the buffer.
    const int need = region->GetRegionData(nullptr, 0);
    if (need < int(sizeof(RGNDATAHEADER))) return out;
    std::vector<BYTE> data(static_cast<size_t>(need));
    if (region->GetRegionData(reinterpret_cast<RGNDATA*>(data.data()), need) == 0) return out;
    RGNDATAHEADER header;
    std::memcpy(&header, data.data(), sizeof header);
    // The rectangle count must fit the bytes that came back.
    const size_t room = (data.size() - sizeof header) / sizeof(RECT);
    if (header.dwSize != sizeof header || header.nCount > room) return out;
    out.reserve(header.nCount);
    for (DWORD i = 0; i < header.nCount; ++i) {
        RECT r;
        std::memcpy(&r, data.data() + sizeof header + i * sizeof(RECT), sizeof r);
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, width);
        r.bottom = std::min<LONG>(r.bottom, height);
        if (r.left < r.right && r.top < r.bottom) out.push_back(r);
    }
    // The row walkers below stop at the first rectangle that starts under their row, so they would
    // miss rectangles in any other order.
    std::stable_sort(out.begin(), out.end(), [](const RECT& a, const RECT& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    return out;
}

RECT BoundsOf(const std::vector<RECT>& rects) {
    // The list must not be empty; callers check that first.
    RECT box = rects.front();
    for (const RECT& r : rects) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    return box;
}

// Walks the rectangles of banded (top, left) order row by row, downwards.
class RowRects {
public:
    explicit RowRects(const std::vector<RECT>& rects) : m_rects(rects) {}
    // Calls fn(left, right) for every rectangle that holds row y; rows must
    // not go back up.
    template <class Fn>
    void ForRow(int y, Fn&& fn) {
        while (m_cursor < m_rects.size() && m_rects[m_cursor].bottom <= y) ++m_cursor;
        // The cursor drops only finished rectangles at the front. A finished one behind a taller
        // one is still met here, hence the test of its bottom.
        for (size_t i = m_cursor; i < m_rects.size() && m_rects[i].top <= y; ++i)
            if (m_rects[i].bottom > y) fn(int(m_rects[i].left), int(m_rects[i].right));
    }

private:
    // Only a reference, so the list must outlive this object and stay unchanged.
    const std::vector<RECT>& m_rects;
    size_t m_cursor = 0;
};

// Copies the pixels [x0, x1) of a raw row into dst, whose byte 0 is the
// source byte base; pixels per byte 1 << shift.
void CopyPixels(BYTE* dst, const BYTE* src, int base, int x0, int x1, int shift) {
    if (x0 >= x1) return;
    if (shift == 0) {
        std::memcpy(dst + (x0 - base), src + x0, size_t(x1 - x0));
        return;
    }
    // per is the number of pixels in a byte and bits the size of one: 8 and 1 for shift 3, 2 and 4
    // for shift 1.
    const int per = 1 << shift, bits = 8 >> shift;
    const int fb = x0 >> shift, lb = (x1 - 1) >> shift;
    auto maskOf = [&](int from, int to) {  // pixels from..to-1 of one byte, in-byte indices
        BYTE m = 0;
        // Pixel 0 sits in the highest bits. At 1 bit, pixels 2 to 4 give 0x38; at 4 bits, pixel 0
        // gives 0xF0.
        for (int p = from; p < to; ++p) m |= BYTE(((1 << bits) - 1) << (8 - bits * (p + 1)));
        return m;
    };
    auto part = [&](int b, int from, int to) {
        BYTE& d = dst[b - base];
        const BYTE m = maskOf(from, to);
        // The other pixels of the byte are kept, as they may hold the fill colour or the edge of a
        // neighbouring rectangle.
        d = BYTE((d & ~m) | (src[b] & m));
    };
    if (fb == lb) {
        part(fb, x0 - fb * per, x1 - fb * per);
        return;
    }
    // Only partly covered end bytes are masked, the rest is copied whole. At 1 bit, pixels 3 to 19
    // touch bytes 0 to 2: bytes 0 and 2 are merged and byte 1 is copied.
    int wholeFrom = fb, wholeTo = lb + 1;  // bytes copied whole
    if (x0 != fb * per) part(fb, x0 - fb * per, per), ++wholeFrom;
    if (x1 != (lb + 1) * per) part(lb, 0, x1 - lb * per), --wholeTo;
    if (wholeTo > wholeFrom) std::memcpy(dst + (wholeFrom - base), src + wholeFrom, size_t(wholeTo - wholeFrom));
}

// Only the blue part decides; red and green are not looked at.
inline bool IsInk(const RGBQUAD& q) { return q.rgbBlue == 0; }

// Sets the pixels [x0, x1) of a 1-bit row to value, a byte at a time.
void SetRowBits(BYTE* row, int x0, int x1, bool value) {
    if (x0 >= x1) return;
    const int fb = x0 >> 3, lb = (x1 - 1) >> 3;
    // head covers the pixels from x0 to the end of its byte, tail those from the start of the last
    // byte up to x1 - 1. For x0 3 and x1 20 they are 0x1F and 0xF0; within a single byte both
    // limits apply at once, so the masks are combined.
    const BYTE head = BYTE(0xFF >> (x0 & 7)), tail = BYTE(0xFF << (7 - ((x1 - 1) & 7)));
    auto apply = [&](BYTE& b, BYTE m) { b = value ? BYTE(b | m) : BYTE(b & ~m); };
    if (fb == lb) {
        apply(row[fb], BYTE(head & tail));
        return;
    }
    apply(row[fb], head);
    if (lb > fb + 1) std::memset(row + fb + 1, value ? 0xFF : 0x00, size_t(lb - fb - 1));
    apply(row[lb], tail);
}

CString TraceErrorText(int code) {
    // The default text is static, so an error can be worded even when no tracer is installed.
    if (CRasterTracer* tracer = GetRasterTracer()) return tracer->ErrorText(code);
    return CRasterTracer::ErrorTextDefault(code);
}

}  // namespace

// Returns the previous tracer so that the caller can put it back.
CRasterTracer* SetRasterTracer(CRasterTracer* tracer) {
    CRasterTracer* old = g_tracer;
    g_tracer = tracer;
    return old;
}

CRasterTracer* GetRasterTracer() { return g_tracer; }

// --- row feed --------------------------------------------------------------

BOOL InitTraceRowContext(TRACEROWCONTEXT& c, const CTRaster& raster, CRgn* region) {
    c = TRACEROWCONTEXT();
    const ImgPage* page = raster.GetPage();
    if (!page || !page->IsAllocated()) return FALSE;
    const int bits = page->BitsPerPixel();
    // Ink is decided by palette index, so only indexed depths can feed the tracer.
    if (bits != 1 && bits != 4 && bits != 8) return FALSE;
    c.rects = ClippedRects(region, page->Width(), page->Height());
    if (c.rects.empty()) return FALSE;
    c.box = BoundsOf(c.rects);
    c.rowCount = int(c.box.bottom - c.box.top);
    // The shift turns a pixel position into a byte position: 8, 2 or 1 pixels per byte give 3, 1
    // or 0.
    c.pixelShift = bits == 1 ? 3 : bits == 4 ? 1 : 0;
    c.firstRow = int(c.box.top);
    c.page = page;
    c.bytesPerLine = page->BytesPerLine();
    // Limited to the indices the depth can express, which also bounds the copy into the palette
    // array.
    c.paletteCount = std::min(page->PaletteCount(), 1 << bits);
    if (c.paletteCount > 0) std::memcpy(c.palette, page->Palette(), sizeof(RGBQUAD) * size_t(c.paletteCount));
    int back = page->NearestIndex(raster.GetBackColor());
    if (back < 0) back = 0;
    // The background index is repeated across the whole byte, so rows can be filled bytewise:
    // index 7 at 4 bits gives 0x77.
    c.fillValue = bits == 1 ? BYTE(back ? 0xFF : 0x00) : bits == 4 ? BYTE((back & 15) | ((back & 15) << 4)) : BYTE(back);
    // Counts the page bytes the box touches, including partly used ones. At 1 bit a box from 5 to
    // 21 touches bytes 0 to 2, so 3.
    c.bytesPerBoxRow = int(((c.box.right - 1) >> c.pixelShift) - (c.box.left >> c.pixelShift) + 1);
    c.row.assign(size_t(c.bytesPerBoxRow), c.fillValue);
    return TRUE;
}

// Delivers the next row of the box, downwards, as one bit per pixel for packing 1 and one byte per
// pixel otherwise, with 1 for ink. TRUE means that no further row follows, and it already comes
// with the last row. Bad arguments also give TRUE, which ends a reading loop.
BOOL ReadTraceRow(BYTE* dst, int packing, TRACEROWCONTEXT* c) {
    if (!c || !dst || !c->page) return TRUE;
    const int width = int(c->box.right - c->box.left);
    const int packedBytes = c->PackedBytes();
    // A call past the end still fills the buffer, with white.
    if (c->rowsDelivered >= c->rowCount) {
        std::memset(dst, 0, size_t(packing == 1 ? packedBytes : width));
        return TRUE;
    }
    const int shift = c->pixelShift;
    const int base = int(c->box.left >> shift);  // page byte at buffer byte 0
    const int y = c->firstRow + c->rowsDelivered;
    // The buffer is reset for each row, so that pixels inside the box but outside the region show
    // the background instead of the row before.
    std::fill(c->row.begin(), c->row.end(), c->fillValue);
    if (const BYTE* src = c->page->RowPtr(y)) {
        // Rectangles of the row: the band that holds y (banded order).
        for (size_t i = c->rectCursor; i < c->rects.size() && c->rects[i].top <= y; ++i) {
            const RECT& r = c->rects[i];
            if (r.bottom <= y) continue;
            CopyPixels(c->row.data(), src, base, int(r.left), int(r.right), shift);
        }
    }
    if (c->progress) {
        // Multiplied in 64 bits so that tall pages cannot overflow; the callback runs only when
        // the percentage rises.
        const int pct = int(int64_t(c->rowsDelivered + 1) * 100 / c->rowCount);
        if (pct > c->progressLast) {
            c->progressLast = pct;
            c->progress(pct);
        }
    }

    // Ink per palette index.
    bool ink[256];
    // An index without a palette entry is never ink.
    for (int i = 0; i < 256; ++i) ink[i] = i < c->paletteCount ? IsInk(c->palette[i]) : false;
    const int alignedLeft = base << shift;  // pixel of buffer byte 0
    const int x0 = int(c->box.left), x1 = int(c->box.right);
    auto rawIndex = [&](int x) -> int {  // palette index of page pixel x (inside the buffer)
        const int rel = x - alignedLeft;
        const BYTE b = c->row[size_t(rel >> shift)];
        if (shift == 0) return b;
        if (shift == 1) return (rel & 1) ? (b & 15) : (b >> 4);
        return (b >> (7 - (rel & 7))) & 1;
    };
    if (packing == 1) {
        const int packedBase = x0 & ~7;
        // At 1 bit the buffer and dst start at the same multiple of 8, so whole bytes can be
        // copied or inverted without shifting.
        if (shift == 3) {
            const bool ink0 = ink[0], ink1 = ink[1];
            const BYTE* row = c->row.data();
            if (ink1 && !ink0) {
                std::memcpy(dst, row, size_t(packedBytes));
            } else if (ink0 && !ink1) {
                for (int i = 0; i < packedBytes; ++i) dst[i] = BYTE(~row[i]);
            } else {
                // Both entries count alike, so the pixels make no difference and the row is solid.
                std::memset(dst, ink0 ? 0xFF : 0x00, size_t(packedBytes));
            }
        } else {
            // The loop below only sets bits, so the row must start out white.
            std::memset(dst, 0, size_t(packedBytes));
            for (int x = x0; x < x1; ++x)
                if (ink[rawIndex(x)]) dst[(x - packedBase) >> 3] |= BYTE(0x80 >> ((x - packedBase) & 7));
        }
        // Pixels of the edge bytes outside the box are white.
        if (packedBytes > 0) {
            // The bytewise paths also carry pixels beside the box. For a box from 5 to 21 the
            // first byte is masked with 0x1F and the last with 0xF8.
            const int lead = x0 - packedBase;
            dst[0] &= BYTE(0xFF >> lead);
            const int tail = (x1 - packedBase) & 7;
            if (tail) dst[packedBytes - 1] &= BYTE(0xFF << (8 - tail));
        }
    } else {
        for (int x = x0; x < x1; ++x) dst[x - x0] = ink[rawIndex(x)] ? 1 : 0;
    }
    ++c->rowsDelivered;
    // Must follow the increment: it drops the rectangles that end above the next row, so that the
    // search there starts at the right band.
    while (c->rectCursor < c->rects.size() && c->rects[c->rectCursor].bottom <= c->firstRow + c->rowsDelivered)
        ++c->rectCursor;
    return c->rowsDelivered >= c->rowCount;
}

// --- fill holes -----------------------------------------------------------

namespace {

using Word = uint64_t;

// Rows as 64-bit words, pixel x in word x / 64 at bit 63 - x % 64.

// dst[x] = src[x - k] (zero where x - k < 0).
void ShiftTowardsRight(Word* dst, const Word* src, int n, int k) {
    // k splits into whole words and remaining bits: 70 is one word and 6 bits. The case of 0 bits
    // is kept apart because shifting a word by 64 is undefined.
    const int ws = k >> 6, bs = k & 63;
    for (int i = n - 1; i >= 0; --i) {
        const int j = i - ws;
        Word v = 0;
        if (j >= 0) {
            v = bs ? src[j] >> bs : src[j];
            if (bs && j > 0) v |= src[j - 1] << (64 - bs);
        }
        dst[i] = v;
    }
}

// dst[x] = src[x + k] (zero past the end).
void ShiftTowardsLeft(Word* dst, const Word* src, int n, int k) {
    const int ws = k >> 6, bs = k & 63;
    for (int i = 0; i < n; ++i) {
        const int j = i + ws;
        Word v = 0;
        if (j < n) {
            v = bs ? src[j] << bs : src[j];
            if (bs && j + 1 < n) v |= src[j + 1] >> (64 - bs);
        }
        dst[i] = v;
    }
}

void BytesToWords(const BYTE* bytes, int nBytes, Word* words, int nWords) {
    for (int i = 0; i < nWords; ++i) {
        Word v = 0;
        for (int b = 0; b < 8; ++b) {
            const int k = i * 8 + b;
            // The first byte ends up highest, which puts pixel 0 at bit 63. Bytes past the row
            // read as white.
            v = (v << 8) | (k < nBytes ? bytes[k] : 0);
        }
        words[i] = v;
    }
}

// Sets the bits [x0, x1) of a word row.
void SetWordBits(Word* w, int x0, int x1) {
    for (int x = x0; x < x1;) {
        const int i = x >> 6, b = x & 63;
        const int n = std::min(64 - b, x1 - x);
        // A full word needs its own case, since 1 << 64 is undefined. For pixels 60 to 69 the
        // first pass sets the 4 lowest bits of word 0, the second the 6 highest of word 1.
        const Word m = (n == 64 ? ~Word(0) : ((Word(1) << n) - 1)) << (64 - b - n);
        w[i] |= m;
        x += n;
    }
}

}  // namespace

// Turns a white pixel into ink when, for some distance k from 1 to d, ink lies on both sides of
// it: left and right, above and below, or above and below with a sideways step of one pixel. Bit 1
// is taken as ink. A ring of rows holds the ink as it was before filling, so filled pixels do not
// cause further filling.
void RasterFillHoles(CTRaster& raster, int size, CRgn* region) {
    ImgPage* page = raster.GetPage();
    if (!page || !page->IsAllocated() || page->BitsPerPixel() != 1) return;
    const int width = page->Width(), height = page->Height();
    const int dpi = raster.GetDpi();
    if (dpi <= 0 || size <= 0) return;
    // Half of size, given in 1/10 mm, as rounded pixels: size 5 at 300 dpi is 5.9 pixels, which
    // gives a radius of 3.
    const double dd = dpi * (size / 254.0) * 0.5 + 0.5;
    // A radius past the page's size finds nothing more.
    const int d = int(std::min<double>(dd, double(std::max(width, height))));
    if (d < 1) return;
    std::vector<RECT> rects = ClippedRects(region, width, height);
    if (rects.empty()) return;
    const RECT box = BoundsOf(rects);
    const bool masked = region != nullptr;

    const int nWords = (width + 63) / 64;
    const int nBytes = page->BytesPerLine();
    // The rows y - d to y + d are needed at the same time, and this many slots keep them from
    // overwriting each other.
    const int slots = 2 * d + 1;
    // Ring of window rows: ink, ink shifted one pixel each way, region mask.
    std::vector<Word> ink(size_t(slots) * nWords), inkR(ink.size()), inkL(ink.size()), mask;
    if (masked) mask.assign(ink.size(), 0);
    std::vector<Word> acc(static_cast<size_t>(nWords)), t1(acc.size()), t2(acc.size());
    // Keeps the used pixels of the last word, so that padding bits never count as ink. A width of
    // 70 keeps the 6 highest bits.
    Word tailMask = width % 64 ? ~Word(0) << (64 - width % 64) : ~Word(0);
    RowRects loadRects(rects);

    // The window starts above the page, where y is negative and % gives a negative rest; adding
    // slots brings it into range. With 7 slots, row -3 goes to slot 4.
    auto slot = [&](int y) { return size_t(((y % slots) + slots) % slots) * size_t(nWords); };
    auto load = [&](int y) {  // row y into its slot; outside the page or the region white
        const size_t o = slot(y);
        Word* r = &ink[o];
        if (y < 0 || y >= height || y < box.top || y >= box.bottom) {
            std::fill(r, r + nWords, 0);
            if (masked) std::fill(&mask[o], &mask[o] + nWords, 0);
        } else {
            BytesToWords(page->RowPtr(y), nBytes, r, nWords);
            r[nWords - 1] &= tailMask;
            if (masked) {
                Word* m = &mask[o];
                std::fill(m, m + nWords, 0);
                loadRects.ForRow(y, [&](int l, int rr) { SetWordBits(m, l, rr); });
                // Ink outside the region is removed here, so it cannot serve as one side of a gap.
                for (int i = 0; i < nWords; ++i) r[i] &= m[i];
            }
        }
        // The slanted pairs need the same one-pixel shift for every k, so it is done once per row
        // at loading.
        ShiftTowardsRight(&inkR[o], r, nWords, 1);
        ShiftTowardsLeft(&inkL[o], r, nWords, 1);
    };

    const int top = int(box.top), bottom = int(box.bottom);
    const int rows = bottom - top;
    // Loads the first window except its last row, which the main loop adds. Rows must be loaded
    // downwards, because loadRects cannot go back.
    for (int y = top - d; y < top + d; ++y) load(y);
    int lastPct = 0;
    bool changed = false;
    
    for (int y = top; y < bottom; ++y) {
        // Replaces row y - d - 1, which is no longer needed. The row is read before anything at or
        // below it has been filled.
        load(y + d);
        const Word* mid = &ink[slot(y)];
        std::fill(acc.begin(), acc.end(), 0);
        for (int k = 1; k <= d; ++k) {
            // (x - k, y) and (x + k, y)
            ShiftTowardsRight(t1.data(), mid, nWords, k);
            ShiftTowardsLeft(t2.data(), mid, nWords, k);
            const size_t up = slot(y - k), dn = slot(y + k);
            for (int i = 0; i < nWords; ++i) {
                acc[i] |= (t1[i] & t2[i])                   // horizontal
                          | (ink[up + i] & ink[dn + i])     // vertical
                          | (inkR[up + i] & inkL[dn + i])   // (x - 1, y - k) and (x + 1, y + k)
                          | (inkL[up + i] & inkR[dn + i]);  // (x + 1, y - k) and (x - 1, y + k)
            }
        }
        const Word* m = masked ? &mask[slot(y)] : nullptr;
        bool any = false;
        for (int i = 0; i < nWords; ++i) {
            // Leaves only pixels that are white now and, with a region, lie inside it.
            acc[i] &= ~mid[i];
            if (m) acc[i] &= m[i];
            any |= acc[i] != 0;
        }
        acc[nWords - 1] &= tailMask;
        if (any) {
            BYTE* row = page->RowPtr(y);
            for (int i = 0; i < nWords; ++i) {
                if (!acc[i]) continue;
                for (int b = 0; b < 8; ++b) {
                    const int k = i * 8 + b;
                    // Bits are only added, so existing ink stays. Byte 0 of a word is its highest,
                    // matching BytesToWords.
                    if (k < nBytes) row[k] |= BYTE(acc[i] >> (56 - 8 * b));
                }
            }
            changed = true;
        }
        const int pct = int(int64_t(y - top) * 100 / rows);
        if (pct > lastPct) {
            lastPct = pct;
            GetRasterHost().SetProgress(pct);
            // Escape ends the work early; rows filled so far stay and are still reported as
            // modified below.
            if (GetAsyncKeyState(VK_ESCAPE) < 0) break;
        }
    }
    GetRasterHost().SetProgress(0);
    if (changed) raster.SetModified(TRUE);
}

// --- despeckle ------------------------------------------------------------

namespace {

// One outline: four 32-bit numbers followed by count step codes of one byte each. codes points
// into the file's buffer, so a view must not outlive the file or a change to it.
struct TraceRecordView {
    int flags, startY, startX, count;
    const BYTE* codes;
};

// Reads the records of a trace file; FALSE at a record that does not fit.
template <class Fn>
bool ForEachTraceRecord(const CMemFile& file, Fn&& fn) {
    const BYTE* data = file.GetBuffer();
    const uint64_t length = file.GetLength();
    uint64_t pos = 0;
    while (pos < length) {
        if (length - pos < 16) return false;
        int32_t h[4];
        std::memcpy(h, data + pos, sizeof h);
        pos += 16;
        // Comparing with the bytes that are left, instead of adding to pos, cannot overflow; a
        // negative count is refused before it is made unsigned.
        if (h[3] < 0 || uint64_t(h[3]) > length - pos) return false;
        fn(TraceRecordView{h[0], h[1], h[2], h[3], data + pos});
        pos += uint64_t(h[3]);
    }
    return true;
}

// A vertical edge of a chain: the pixel row it spans, its x and its direction
// (-1 up, +1 down).
struct ChainEdge {
    int y, x, dir;
    bool operator<(const ChainEdge& o) const {
        return y != o.y ? y < o.y : x != o.x ? x < o.x : dir < o.dir;
    }
};

// Sets to white every pixel inside the closed chain (nonzero winding), only
// inside the rectangles of the region when one is given. edges is scratch
// space kept between calls.
void ErasePolygon(ImgPage& page, int x, int y, const BYTE* codes, int n, bool whiteBit,
                  const std::vector<RECT>* regionRects, std::vector<ChainEdge>& edges) {
    edges.clear();
    for (int i = 0; i < n; ++i) {
        switch (codes[i] & 3) {
            case 0: ++x; break;
            case 2: --x; break;
            // An upward step records its row after moving and a downward step before moving, so
            // both name the pixel row they cross: from 5 up to 4 and from 4 down to 5 are both row
            // 4. Horizontal steps bound no pixels within a row and are not recorded.
            case 1: --y; edges.push_back({y, x, -1}); break;
            case 3: edges.push_back({y, x, 1}); ++y; break;
        }
    }
    // Sorting brings the edges of a row together from left to right, which the winding count below
    // needs.
    std::sort(edges.begin(), edges.end());
    for (size_t from = 0; from < edges.size();) {
        const int py = edges[from].y;
        size_t to = from;
        while (to < edges.size() && edges[to].y == py) ++to;
        // A chain may reach beyond the page; such rows are skipped and the columns are clipped
        // below.
        if (py >= 0 && py < page.Height()) {
            BYTE* row = page.RowPtr(py);
            int wind = 0;
            for (size_t i = from; i + 1 < to; ++i) {
                // The sum of directions tells how often the outline surrounds the span up to the
                // next edge. A nonzero sum in either turning direction is inside.
                wind += edges[i].dir;
                if (wind == 0) continue;
                const int x0 = std::max(edges[i].x, 0), x1 = std::min(edges[i + 1].x, page.Width());
                if (x0 >= x1) continue;
                if (!regionRects) {
                    SetRowBits(row, x0, x1, whiteBit);
                    continue;
                }
                for (const RECT& rc : *regionRects) {
                    // The rectangles are sorted by top, so none after this one can reach the row.
                    if (rc.top > py) break;
                    if (rc.bottom <= py) continue;
                    const int a = std::max<int>(x0, rc.left), b = std::min<int>(x1, rc.right);
                    if (a < b) SetRowBits(row, a, b, whiteBit);
                }
            }
        }
        from = to;
    }
}

void ShowTraceError(int code) {
    GetRasterHost().RemovePendingKeyDown();
    GetRasterHost().ShowError(TraceErrorText(code));
}

// Pixel offsets of the raster's world position.
void PositionInPixels(const CTRaster& raster, int dpi, int* x, int* y) {
    // The y offset has its sign turned, as the outlines count y upwards while page rows count
    // downwards.
    const CPoint p = raster.GetPosition();
    *x = int(dpi * (p.x / 254000.0));
    *y = int(dpi * (p.y / -254000.0));
}

}  // namespace

// Lets the tracer write speck outlines to a memory file, then erases from the page those that pass
// the size tests. Nothing is erased before tracing has ended, so an error from the tracer leaves
// the pixels unchanged.
void RasterDespeckle(CTRaster& raster, BOOL blackSpecks, int size, CRgn* region, CVSettings* settings) {
    ImgPage* page = raster.GetPage();
    if (!page || !page->IsAllocated() || page->BitsPerPixel() != 1) return;
    CRasterTracer* tracer = GetRasterTracer();
    const int dpi = raster.GetDpi();
    if (!tracer || dpi <= 0) {
        ShowTraceError(-3);
        return;
    }
    // White specks are handled as black ones on an inverted raster. The guard below inverts it
    // back on every way out, including the early returns.
    if (!blackSpecks) raster.Invert();
    struct Uninvert {
        CTRaster& r;
        BOOL black;
        ~Uninvert() {
            if (!black) r.Invert();
        }
    } uninvert{raster, blackSpecks};

    TRACEROWCONTEXT rows;
    // Must come after the inversion, because it copies the palette that decides what is ink.
    if (!InitTraceRowContext(rows, raster, region)) return;
    tracer->PrepareSettings(settings, dpi);
    int xOffset = 0, yOffset = 0;
    PositionInPixels(raster, dpi, &xOffset, &yOffset);
    const int height = page->Height();
    std::unique_ptr<CMemFile> file(tracer->NewTraceFile());
    if (!file) {
        ShowTraceError(-1);
        return;
    }
    const RECT box = rows.box;
    // The speck limit in whole pixels: size 5 at 300 dpi is 5.9 and becomes 6.
    const int s = int(dpi * (size / 254.0) + 0.5);
    const int rc = tracer->TraceSpecks(file.get(), settings, int(box.left), int(box.top), int(box.right),
                                       int(box.bottom), &rows, height, xOffset, yOffset,
                                       blackSpecks ? kDespeckleStatusId : kFillWhiteStatusId, s,
                                       int(std::min<int64_t>(4 * int64_t(s), INT_MAX)));
    // -2 ends the work without a message; every other nonzero code is shown.
    if (rc == -2) return;
    if (rc != 0) {
        ShowTraceError(rc);
        return;
    }
    // Whole world units per pixel, 846 at 300 dpi. A resolution above 254000 gives 0, and the
    // check keeps it out of the divisions below.
    const int u = 254000 / dpi;
    if (u <= 0) return;
    std::vector<ChainEdge> edges;
    // White is the bit of the palette entry that is not ink.
    const bool whiteBit = page->PaletteCount() > 0 && page->Palette()[0].rgbBlue == 0;
    const std::vector<RECT>* regionRects = region ? &rows.rects : nullptr;
    const bool whole = ForEachTraceRecord(*file, [&](const TraceRecordView& rec) {
        // Even a single pixel needs 4 steps, so a shorter chain encloses nothing. A square of s by
        // s pixels has 4 * s steps and is already too large.
        if (!(rec.flags & 2) || int64_t(rec.count) >= 4 * int64_t(s) || rec.count < 4) return;
        const int x = rec.startX / u - xOffset;
        // Outline positions grow upwards from the bottom of the page, so the height turns them
        // into page rows.
        const int y = height - (rec.startY / u - yOffset);
        // Walks the chain once just to measure it, since its extent must be known before any pixel
        // is erased.
        int px = x, py = y, minX = x, maxX = x, minY = y, maxY = y;
        for (int i = 0; i < rec.count; ++i) {
            switch (rec.codes[i] & 3) {
                case 0: ++px; break;
                case 1: --py; break;
                case 2: --px; break;
                case 3: ++py; break;
            }
            minX = std::min(minX, px), maxX = std::max(maxX, px);
            minY = std::min(minY, py), maxY = std::max(maxY, py);
        }
        // The step count alone would let thin lines pass: with s 6, a line of 10 by 1 pixels has
        // 22 steps, below 24, but its width of 10 rules it out.
        if (maxX - minX >= s || maxY - minY >= s) return;
        ErasePolygon(*page, x, y, rec.codes, rec.count, whiteBit, regionRects, edges);
    });
    (void)whole;  // a torn tail record is skipped; the whole ones are applied
    raster.SetModified(TRUE);
}

// --- trace ----------------------------------------------------------------

CMemFile* RasterTrace(CTRaster& raster, CRgn* region, CVSettings* settings) {
    CRasterTracer* tracer = GetRasterTracer();
    const int dpi = raster.GetDpi();
    TRACEROWCONTEXT rows;
    // A missing page, an unsupported depth or an empty region gives null without a message, even
    // when no tracer is installed.
    if (!InitTraceRowContext(rows, raster, region)) return nullptr;
    if (!tracer || dpi <= 0) {
        ShowTraceError(-3);
        return nullptr;
    }
    // The settings decide the kind of trace: 0 or less follows outlines, a positive value traces
    // lines.
    const int method = tracer->PrepareSettings(settings, dpi);
    std::unique_ptr<CMemFile> file(tracer->NewTraceFile());
    if (!file) {
        ShowTraceError(-1);
        return nullptr;
    }
    int xOffset = 0, yOffset = 0;
    PositionInPixels(raster, dpi, &xOffset, &yOffset);
    const int height = raster.GetPage()->Height();
    const RECT box = rows.box;
    const int rc = method <= 0
                       ? tracer->TraceOutlines(file.get(), settings, int(box.left), int(box.top), int(box.right),
                                               int(box.bottom), &rows, height, xOffset, yOffset, 0)
                       : tracer->TraceLines(file.get(), settings, int(box.left), int(box.top), int(box.right),
                                            int(box.bottom), &rows, height, xOffset, yOffset);
    // From here the caller owns the file and must delete it. On any other code the partly written
    // file is deleted on return.
    if (rc == 0) return file.release();
    // As in RasterDespeckle, -2 stays silent, so a null result does not imply that an error was
    // shown.
    if (rc != -2) ShowTraceError(rc);
    return nullptr;
}
