// Painting a raster onto device contexts, bitmaps and metafiles; the own
// scaler for reduced 1-bit and large colour pages.
#include "raster/rasterpaint.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/imaging/imgbits.h"
#include "raster/geometry.h"

namespace {

// --- raw pixels of a device-dependent bitmap (rows from the top, WORD aligned)

size_t RawStride(int width, int bpp) { return ((static_cast<size_t>(width) * size_t(bpp) + 15) / 16) * 2; }

// Pixels narrower than a byte are packed from the high end: x 0 is bit 7 at 1 bit, and the high
// nibble at 4 bits. Wider pixels are copied into the low bytes of v, the rest staying 0; at 24
// bits x 2 reads bytes 6 to 8.
uint32_t GetRaw(const BYTE* row, int x, int bpp) {
    switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu;
    default: {
        uint32_t v = 0;
        const int n = bpp / 8;
        std::memcpy(&v, row + size_t(x) * size_t(n), size_t(n));
        return v;
    }
    }
}

// The inverse of GetRaw. Below 8 bits it changes just the pixel's own bits, so neighbours in the
// same byte survive. At 1 bit a nonzero v sets the bit.
void PutRaw(BYTE* row, int x, int bpp, uint32_t v) {
    switch (bpp) {
    case 1: {
        const BYTE m = BYTE(0x80u >> (x & 7));
        row[x >> 3] = v ? BYTE(row[x >> 3] | m) : BYTE(row[x >> 3] & ~m);
        break;
    }
    case 4: {
        BYTE& b = row[x >> 1];
        b = (x & 1) ? BYTE((b & 0xF0) | (v & 0xF)) : BYTE((b & 0x0F) | ((v & 0xF) << 4));
        break;
    }
    default: std::memcpy(row + size_t(x) * size_t(bpp / 8), &v, size_t(bpp / 8)); break;
    }
}

// A logical palette of a page's colour table, or null.
HPALETTE MakePagePalette(const ImgPage& page) {
    // The caller deletes the palette, after selecting it out of its device context.
    const int n = page.PaletteCount();
    if (n <= 0) return nullptr;
    std::vector<BYTE> mem(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(n));
    auto* lp = reinterpret_cast<LOGPALETTE*>(mem.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(n);
    for (int i = 0; i < n; ++i) {
        const RGBQUAD& q = page.Palette()[i];
        // Copied field by field because RGBQUAD starts with blue and PALETTEENTRY with red.
        lp->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    return ::CreatePalette(lp);
}

// The kit painter: the page's palette realised, the source stretched onto the
// destination by the drawing layer (averaging reductions with scaleToGrey).
int KitPaint(CDC* dc, const CRect& dst, const CRect& src, const ImgPage& page, bool scaleToGrey) {
    if (dst.IsRectEmpty() || src.IsRectEmpty() || !page.IsAllocated()) return 0;
    const HDC hdc = dc->GetSafeHdc();
    // The cast is needed to reach Buffer; the pixels are only read here.
    ImgBuffer buf = const_cast<ImgPage&>(page).Buffer();
    std::vector<BYTE> bmiMem(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bmi = reinterpret_cast<BITMAPINFO*>(bmiMem.data());
    const bool bottomUp = buf.order == ImgOrder::BottomUp;
    // A negative height tells GDI that the rows run from the top, so either row order is passed
    // without copying the pixels.
    bmi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), buf.width, bottomUp ? buf.height : -buf.height,
                                      1, WORD(buf.bitsPerPixel), BI_RGB, 0, 0, 0, DWORD(buf.colors), 0};
    if (buf.colors > 0) std::memcpy(bmi->bmiColors, buf.palette, sizeof(RGBQUAD) * size_t(buf.colors));
    // For a bottom-up bitmap GDI counts source rows from the lower edge: in a page of 100 rows the
    // rectangle from 10 to 30 starts at 70.
    const int sy = bottomUp ? buf.height - src.bottom : src.top;

    HPALETTE pal = MakePagePalette(page);
    HPALETTE oldPal = pal ? ::SelectPalette(hdc, pal, FALSE) : nullptr;
    if (pal) ::RealizePalette(hdc);
    // HALFTONE averages the source pixels that fall on one destination pixel, while COLORONCOLOR
    // drops the surplus ones, which would break thin lines in a reduction.
    const int oldMode = ::SetStretchBltMode(hdc, scaleToGrey ? HALFTONE : COLORONCOLOR);
    ::StretchDIBits(hdc, dst.left, dst.top, dst.Width(), dst.Height(), src.left, sy, src.Width(), src.Height(),
                    buf.bits, bmi, DIB_RGB_COLORS, SRCCOPY);
    if (oldMode > 0) ::SetStretchBltMode(hdc, oldMode);
    if (pal) {
        ::SelectPalette(hdc, oldPal, FALSE);
        ::DeleteObject(pal);
    }
    return 1;
}

// The value each shade takes in the pixel format of bitmaps compatible with
// hdc: the shades are set into a probe bitmap and read back.
bool ProbeShades(HDC hdc, const COLORREF shades[5], uint32_t values[5], int* bpp) {
    // Knowing the raw values lets the scaler write pixels straight into a byte buffer, without a
    // colour conversion by GDI for each one. The outputs stay untouched on failure, where both
    // handles are already released.
    HBITMAP probe = ::CreateCompatibleBitmap(hdc, 5, 1);
    HDC mem = probe ? ::CreateCompatibleDC(hdc) : nullptr;
    if (!mem) {
        if (probe) ::DeleteObject(probe);
        return false;
    }
    HBITMAP old = ::SelectObject(mem, probe);
    for (int i = 0; i < 5; ++i) ::SetPixel(mem, i, 0, shades[i]);
    BITMAP bm{};
    ::GetObject(probe, sizeof bm, &bm);
    *bpp = bm.bmBitsPixel;
    // GetBitmapBits delivers WORD-aligned rows, so the buffer size comes from RawStride: five
    // pixels at 24 bits are 15 bytes, rounded up to 16.
    std::vector<BYTE> row(RawStride(5, bm.bmBitsPixel));
    ::GetBitmapBits(probe, LONG(row.size()), row.data());
    for (int i = 0; i < 5; ++i) values[i] = GetRaw(row.data(), i, bm.bmBitsPixel);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::DeleteObject(probe);
    return true;
}

// Ink is the darker of the first two palette entries. With black at 0 and white at 1 the answer is
// true; with equal entries or fewer than two, bit 1 counts as ink.
bool InkIsZero(const ImgPage& page) {
    if (page.PaletteCount() < 2) return false;
    const RGBQUAD a = page.Palette()[0], b = page.Palette()[1];
    return ImgIntensity(a.rgbRed, a.rgbGreen, a.rgbBlue) < ImgIntensity(b.rgbRed, b.rgbGreen, b.rgbBlue);
}

// Source extent covered by destination index i (exclusive end). Exact
// integer division: a 16.16 fixed-point ratio would lose the fraction and
// shift a paint near 1:1 by a pixel, leaving the first row and column empty.
uint32_t CoverEnd(int64_t i, int64_t d, int64_t s) {
    // With 10 source pixels on 3 destination pixels the ends are 3, 6 and 10. The last index
    // yields s exactly, so no source pixel is lost, and each end is the beginning of the next
    // pixel. d must not be 0.
    return static_cast<uint32_t>(uint64_t(i + 1) * uint64_t(s) / uint64_t(d));
}

// 1-bit page: counts the ink under each destination pixel of a dw x dh
// picture of src, one destination row at a time: onRow(y, counts) with dw
// counts.
// Only the destination pixels of part (destination coordinates, within
// 0..dw x 0..dh; null: all) are counted: onRow gets the row within part and
// the counts of part's columns, divided as in the picture of the whole.
template <class OnRow>
void CountMonoInk(const ImgPage& page, const CRect& src, int dw, int dh, OnRow&& onRow, const CRect* part = nullptr) {
    const int sw = src.Width(), sh = src.Height();
    const CRect win = part ? *part : CRect(0, 0, dw, dh);
    const size_t nbytes = (size_t(sw) + 7) / 8;
    struct Entry {
        // Counted from the left edge of part, so it indexes counts directly.
        int col;
        BYTE mask;
    };
    // One entry per destination column and source byte it touches, by byte.
    std::vector<Entry> entries;
    // The entries of byte b lie from first[b] up to first[b + 1]; the additional last element
    // closes the range of the last byte.
    std::vector<uint32_t> first(nbytes + 1, 0);
    {
        std::vector<std::vector<Entry>> perByte(nbytes);
        uint32_t begin = 0;
        // Walks the columns of the whole picture even for a part, because begin carries over from
        // one to the next; entries outside the part are dropped further down.
        for (int i = 0; i < dw; ++i) {
            const uint32_t end = std::min<uint32_t>(CoverEnd(i, dw, sw), uint32_t(sw));
            for (uint32_t c = begin; c < end;) {
                // Splits a column's pixels at byte borders. With 20 pixels on 2 columns, column 0
                // gets mask FF in byte 0 and C0 in byte 1; column 1 gets 3F in byte 1 and F0 in
                // byte 2.
                const uint32_t b = c >> 3;
                BYTE mask = 0;
                for (; c < end && (c >> 3) == b; ++c) {
                    const int64_t abs = int64_t(src.left) + c;
                    // Pixels beside the page get no mask bit and so count as paper.
                    if (abs >= 0 && abs < page.Width()) mask = BYTE(mask | (0x80u >> (c & 7)));
                }
                if (mask && i >= win.left && i < win.right) perByte[b].push_back({i - int(win.left), mask});
            }
            begin = std::max(begin, end);
        }
        for (size_t b = 0; b < nbytes; ++b) {
            first[b] = uint32_t(entries.size());
            entries.insert(entries.end(), perByte[b].begin(), perByte[b].end());
        }
        first[nbytes] = uint32_t(entries.size());
    }
    // XOR with this value makes ink bits 1 under either palette, so the counting below needs one
    // form only.
    const BYTE flip = InkIsZero(page) ? 0xFF : 0x00;
    const uint64_t blank = flip ? ~uint64_t(0) : 0;  // eight white bytes
    // When the rectangle starts on a byte border inside the page, its rows are read in place.
    // Otherwise GetRowCol puts a copy into rowBuf, with src.left as the first pixel, since the
    // masks count bits from there.
    const bool direct = src.left >= 0 && (src.left & 7) == 0 && src.right <= page.Width();
    std::vector<BYTE> rowBuf(nbytes + 1);
    std::vector<int> counts(static_cast<size_t>(std::max(0, win.Width())));
    // Resumes where the preceding row of the whole picture ends: with 10 source rows on 3 and a
    // part starting at row 1, counting begins at source row 3.
    uint32_t rowBegin = win.top > 0 ? std::min<uint32_t>(CoverEnd(win.top - 1, dh, sh), uint32_t(sh)) : 0;
    for (int y = int(win.top); y < win.bottom; ++y) {
        const uint32_t rowEnd = std::min<uint32_t>(CoverEnd(y, dh, sh), uint32_t(sh));
        std::fill(counts.begin(), counts.end(), 0);
        for (uint32_t r = rowBegin; r < rowEnd; ++r) {
            const int64_t py = int64_t(src.top) + r;
            // Rows above or below the page add nothing but still belong to their destination row.
            if (py < 0 || py >= page.Height()) continue;
            const BYTE* row;
            if (direct) {
                row = page.RowPtr(int(py)) + src.left / 8;
            } else {
                page.GetRowCol(int(py), src.left, sw, rowBuf.data(), rowBuf.size());
                row = rowBuf.data();
            }
            // One source byte may serve several columns; each takes the ink bits under its own
            // mask.
            auto add = [&](size_t b, BYTE v) {
                for (uint32_t k = first[b]; k < first[b + 1]; ++k)
                    counts[size_t(entries[k].col)] += int(ImgBitCount(BYTE(v & entries[k].mask)));
            };
            // Eight bytes at a time; only the bytes holding ink are looked at.
            size_t b = 0;
            for (; b + 8 <= nbytes; b += 8) {
                uint64_t ink;
                // Copied rather than read through a cast pointer, as row + b need not be aligned
                // to eight bytes.
                std::memcpy(&ink, row + b, sizeof ink);
                ink ^= blank;
                // Takes the lowest byte with ink, counts it whole and clears it. If ink is 300000
                // hex, the lowest set bit is 20, so at is 2, the byte is 30 hex, and clearing it
                // ends the loop.
                while (ink) {
                    const int at = __builtin_ctzll(ink) >> 3;  // the byte at row + b + at (little-endian load)
                    add(b + size_t(at), BYTE(ink >> (8 * at)));
                    ink &= ~(uint64_t(0xFF) << (8 * at));
                }
            }
            for (; b < nbytes; ++b)
                if (const BYTE v = BYTE(row[b] ^ flip)) add(b, v);
        }
        rowBegin = std::max(rowBegin, rowEnd);
        // The same counts buffer is cleared and refilled for the next row, so the callback has to
        // use it before it returns.
        onRow(y - int(win.top), counts.data());
    }
}

// 1-bit page: each destination pixel shaded by the ink under it.
void ScaleMono(const ImgPage& page, const CRect& src, int dw, int dh, int ratio, const uint32_t vals[5], int bbp,
               std::vector<BYTE>& bits, size_t stride, const CRect& part) {
    const int sw = src.Width(), sh = src.Height();
    // The pixel value of each ink count, up to the most pixels one destination
    // pixel covers, when that is a small table.
    auto value = [&](int count) {
        // On a 1-bit device there are no greys: level 0 takes the paper value and levels 1 to 4
        // all take the darkest shade.
        const int level = RasterScalerLevel(count, ratio);
        return bbp == 1 ? vals[level ? 4 : 0] : vals[level];
    };
    std::vector<uint32_t> valueOf;
    {
        // Walks the same column and row extents as CountMonoInk, so widest times highest is an
        // upper bound for a count and the table can be indexed without a check.
        uint64_t widest = 0, highest = 0;
        for (int i = 0, from = 0; i < dw; ++i) {
            const int end = int(std::min<uint32_t>(CoverEnd(i, dw, sw), uint32_t(sw)));
            widest = std::max<uint64_t>(widest, uint64_t(std::max(end - from, 0)));
            from = std::max(from, end);
        }
        for (int y = 0, from = 0; y < dh; ++y) {
            const int end = int(std::min<uint32_t>(CoverEnd(y, dh, sh), uint32_t(sh)));
            highest = std::max<uint64_t>(highest, uint64_t(std::max(end - from, 0)));
            from = std::max(from, end);
        }
        if (widest * highest < 65536) {
            // One element more than the largest count, because a count of 0 needs its entry too.
            valueOf.resize(size_t(widest * highest) + 1);
            for (size_t c = 0; c < valueOf.size(); ++c) valueOf[c] = value(int(c));
        }
    }
    const int pw = part.Width();
    CountMonoInk(
            page, src, dw, dh,
            [&](int y, const int* counts) {
                BYTE* out = bits.data() + stride * size_t(y);
                // The table holds ready pixel values, so at 32 bits one copy per pixel is enough.
                // Other depths, or a table that would grow too large, compute the value per pixel.
                if (bbp == 32 && !valueOf.empty()) {
                    for (int i = 0; i < pw; ++i) std::memcpy(out + 4 * size_t(i), &valueOf[size_t(counts[i])], 4);
                    return;
                }
                for (int i = 0; i < pw; ++i) PutRaw(out, i, bbp, value(counts[i]));
            },
            &part);
}

// Large colour page: the average of the non-white pixels under each
// destination pixel; greys become the shades.
void ScaleColor(const ImgPage& page, const CRect& src, int dw, int dh, const uint32_t vals[5], int bbp,
                std::vector<BYTE>& bits, size_t stride, std::vector<std::pair<CPoint, COLORREF>>& colored) {
    const int sw = src.Width(), sh = src.Height();
    // The caller admits 24 and 32 bits here, so this is 3 or 4, with blue, green and red in the
    // first three bytes.
    const int bp = page.BitsPerPixel() / 8;
    // The visible columns of the source inside the page.
    const int left = std::max(0, src.left), right = std::min(page.Width(), src.right);
    // Nothing of the source lies on the page; the white that the caller filled in stays.
    if (right <= left) return;
    // Destination column of each visible source column. With 10 columns on 3, columns 0 to 3 go to
    // 0, 4 to 6 to 1 and 7 to 9 to 2. Since k stays below sw, the result stays below dw.
    std::vector<int> map(size_t(right - left));
    for (int x = left; x < right; ++x) {
        const uint64_t k = uint64_t(x - src.left);
        map[size_t(x - left)] = int(k * uint64_t(dw) / uint64_t(sw));
    }
    // Sums are kept wide: a column of many dark pixels must not wrap.
    std::vector<int64_t> sb(static_cast<size_t>(dw)), sg(static_cast<size_t>(dw)), sr(static_cast<size_t>(dw));
    std::vector<int64_t> cnt(static_cast<size_t>(dw));
    // In strong reductions of 24-bit pages the row is tested in steps of four bytes rather than
    // pixel by pixel, trading samples for speed.
    const bool grouped = bp == 3 && sw > 2 * dw;
    const size_t rowBytes = size_t(right - left) * size_t(bp);
    uint32_t rowBegin = 0;
    for (int y = 0; y < dh; ++y) {
        const uint32_t rowEnd = std::min<uint32_t>(CoverEnd(y, dh, sh), uint32_t(sh));
        // Starting at -1 and adding each value plus 1 makes the later division round up: 10 and 11
        // give -1 + 11 + 12 = 22, and 22 / 2 is 11. A sum of white pixels still divides to 255, so
        // the result fits a byte.
        std::fill(sb.begin(), sb.end(), -1);
        std::fill(sg.begin(), sg.end(), -1);
        std::fill(sr.begin(), sr.end(), -1);
        std::fill(cnt.begin(), cnt.end(), 0);
        auto add = [&](const BYTE* px, size_t k) {
            const size_t c = size_t(map[k]);
            sb[c] += px[0] + 1;
            sg[c] += px[1] + 1;
            sr[c] += px[2] + 1;
            ++cnt[c];
        };
        for (uint32_t r = rowBegin; r < rowEnd; ++r) {
            const int64_t py = int64_t(src.top) + r;
            if (py < 0 || py >= page.Height()) continue;
            const BYTE* row = page.RowPtr(int(py)) + size_t(left) * size_t(bp);
            if (grouped) {
                for (size_t j = 0; j < rowBytes; j += 4) {
                    const size_t n = std::min<size_t>(4, rowBytes - j);
                    bool white = true;
                    for (size_t q = 0; q < n; ++q) white = white && row[j + q] == 0xFF;
                    if (white) continue;
                    // The sample is the pixel holding the first byte of the group: steps 0, 4, 8
                    // and 12 give pixels 0, 1, 2 and 4, so pixel 3 is passed over. As the byte
                    // that is not white may belong to the next pixel, a white pixel can be added
                    // too.
                    const size_t k = j / 3;
                    add(row + k * 3, k);
                }
            } else {
                for (size_t k = 0; k < size_t(right - left); ++k) {
                    const BYTE* px = row + k * size_t(bp);
                    if (px[0] != 0xFF || px[1] != 0xFF || px[2] != 0xFF) add(px, k);
                }
            }
        }
        rowBegin = std::max(rowBegin, rowEnd);
        BYTE* out = bits.data() + stride * size_t(y);
        for (int i = 0; i < dw; ++i) {
            const int64_t n = cnt[size_t(i)];
            // No pixel was added, so the white background stays.
            if (n == 0) continue;
            const int64_t b = sb[size_t(i)] / n, g = sg[size_t(i)] / n, rr = sr[size_t(i)] / n;
            if (bbp == 1) {
                // On a 1-bit device an average that is not pure white becomes the darkest shade.
                if (!(b == 255 && g == 255 && rr == 255)) PutRaw(out, i, bbp, vals[4]);
                continue;
            }
            // Compares the sums, not the rounded averages, so a slight tint that division would
            // hide is still treated as colour.
            if (sb[size_t(i)] == sg[size_t(i)] && sg[size_t(i)] == sr[size_t(i)]) {
                if (g == 255) continue;
                // Four equal steps of brightness: 0 to 63 takes shade 4, 64 to 127 shade 3, 128 to
                // 191 shade 2, and 192 to 254 shade 1.
                PutRaw(out, i, bbp, vals[4 - (g >> 6)]);
            } else {
                // The raw value of an arbitrary colour in the device format is unknown here, so
                // the caller sets these pixels through GDI.
                colored.push_back({CPoint(i, y), RGB(BYTE(rr), BYTE(g), BYTE(b))});
            }
        }
    }
}

}  // namespace

BOOL RasterInkCounts(const ImgPage& page, int factor, std::vector<uint16_t>& counts, int& width, int& height) {
    width = height = 0;
    counts.clear();
    // The upper limit keeps a full cell within 16 bits: 128 * 128 is 16384.
    if (!page.IsAllocated() || page.BitsPerPixel() != 1 || factor < 1 || factor > 128) return FALSE;
    // Rounded up, so a remainder gets a cell of its own: 10 pixels at factor 4 make 3 cells.
    const int w = (page.Width() + factor - 1) / factor, h = (page.Height() + factor - 1) / factor;
    try {
        counts.resize(size_t(w) * size_t(h));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    width = w;
    height = h;
    return RasterInkCountsIn(page, factor, CRect(0, 0, w, h), counts.data(), size_t(w));
}

// out points to cell (0, 0) of the whole grid, and stride counts elements, not bytes. Only the
// given cells are written: with left 2, top 1 and stride 10 the first one is out[12]. This lets a
// caller refresh a region in place; an empty region succeeds without writing.
BOOL RasterInkCountsIn(const ImgPage& page, int factor, const CRect& cells, uint16_t* out, size_t stride) {
    if (!page.IsAllocated() || page.BitsPerPixel() != 1 || factor < 1 || factor > 128 || !out) return FALSE;
    if (cells.IsRectEmpty()) return TRUE;
    // Whole blocks: the cells at the right and bottom reach past the page,
    // whose missing pixels count as paper.
    const CRect src(cells.left * factor, cells.top * factor, cells.right * factor, cells.bottom * factor);
    CountMonoInk(page, src, cells.Width(), cells.Height(), [&](int y, const int* row) {
        uint16_t* to = out + size_t(cells.top + y) * stride + size_t(cells.left);
        for (int i = 0; i < cells.Width(); ++i) to[i] = uint16_t(row[i]);
    });
    return TRUE;
}

// ratio is the number of source pixels per destination pixel. The result goes from paper at 0 to
// the darkest shade at 4, the order in which RasterScalerLevel numbers its levels.
void RasterScalerShades(bool mono, int ratio, COLORREF shades[5]) {
    static const COLORREF kMono[5] = {0xFFFFFF, 0xC8C8C8, 0x8C8C8C, 0x404040, 0x202020};
    static const COLORREF kColor[5] = {0xFFFFFF, 0x6E6E6E, 0x5A5A5A, 0x3C3C3C, 0x1E1E1E};
    std::memcpy(shades, mono ? kMono : kColor, sizeof(COLORREF) * 5);
    if (ratio < 21) {
        // Small reductions have few pixels per cell, so partial ink is drawn darker: ratios 14 to
        // 20 shift the middle shades once, 7 to 13 twice, and 1 to 6 three times, after which
        // levels 1 to 3 equal level 4. Paper and the darkest shade do not move.
        const int times = (20 - ratio) / 7 + 1;
        for (int t = 0; t < times; ++t) {
            shades[1] = shades[2];
            shades[2] = shades[3];
            shades[3] = shades[4];
        }
    }
}

int RasterScalerLevel(int count, int ratio) {
    if (count <= 0) return 0;
    if (ratio < 1) ratio = 1;
    // The ink share in quarters, rounded up: at ratio 16 a count of 4 gives (4 * 256 - 1) >> 10 =
    // 0, plus 1 is level 1, while 5 gives level 2. A pixel that covers more source than the
    // averaged ratio can exceed 4, hence the clamp.
    const int level = ((4 * MvTrunc(1024.0 * count / ratio) - 1) >> 10) + 1;
    return std::clamp(level, 0, 4);
}

// A given page replaces the raster's own, which is how a print paints a converted copy. Returns 1
// when painted or when part misses dst, and 0 when an argument is unusable or a bitmap or buffer
// cannot be had.
int PaintRasterScaled(CTRaster* raster, CDC* dc, const CRect& dst, const CRect& src, const ImgPage* page,
                      const CRect* part) {
    const ImgPage* pg = page ? page : (raster ? raster->GetPage() : nullptr);
    if (!pg || !pg->IsAllocated() || !dc || dst.IsRectEmpty() || src.IsRectEmpty()) return 0;
    const int sw = src.Width(), sh = src.Height();
    const bool mono = pg->BitsPerPixel() == 1;
    const bool deep = pg->BitsPerPixel() == 24 || pg->BitsPerPixel() == 32;
    // Enlargements (and depths the scaler does not read) go to the plain stretch.
    if (sw < dst.Width() || sh < dst.Height() || !(mono || deep))
        return KitPaint(dc, dst, src, *pg, !(sw < dst.Width() || sh < dst.Height()));
    // The destination pixels painted, relative to dst: part of a 1-bit picture.
    CRect win(0, 0, dst.Width(), dst.Height());
    // Applies to 1-bit pages; a colour page ignores part and is painted whole.
    if (part && mono) {
        CRect within;
        if (!within.IntersectRect(*part, dst)) return 1;
        within.OffsetRect(-dst.left, -dst.top);
        win = within;
    }
    // fw and fh are the size of the whole picture, dw and dh that of the painted window. The mono
    // scaler needs both: the first pair decides which source pixels a destination pixel covers,
    // the second how much memory is used.
    const int fw = dst.Width(), fh = dst.Height(), dw = win.Width(), dh = win.Height();
    // Area ratio, from the whole picture so that it does not change with the part: 1000 x 2000
    // pixels on 250 x 500 give 4 * 4 = 16.
    const int ratio = std::max(1, MvTrunc(double(sh) / fh * double(sw) / fw));
    COLORREF shades[5];
    RasterScalerShades(mono, ratio, shades);
    const HDC hdc = dc->GetSafeHdc();
    uint32_t vals[5];
    int bbp = 0;
    if (!ProbeShades(hdc, shades, vals, &bbp)) return 0;
    // Made from hdc, not from the memory context, which starts with a 1-bit bitmap and would give
    // a monochrome one. It also has to match the format that ProbeShades measured.
    HBITMAP bmp = ::CreateCompatibleBitmap(hdc, dw, dh);
    HDC mem = bmp ? ::CreateCompatibleDC(hdc) : nullptr;
    if (!mem) {
        if (bmp) ::DeleteObject(bmp);
        return 0;
    }
    HBITMAP old = ::SelectObject(mem, bmp);
    const size_t stride = RawStride(dw, bbp);
    std::vector<BYTE> bits;
    try {
        bits.resize(stride * size_t(dh));
    } catch (const std::bad_alloc&) {
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
        ::DeleteObject(bmp);
        return 0;
    }
    // The mono scaler writes every pixel; the colour scaler leaves white ones.
    if (!mono) {
        // Builds one white row and copies it to the others, which is quicker than setting each
        // pixel at depths below a byte.
        for (int x = 0; x < dw; ++x) PutRaw(bits.data(), x, bbp, vals[0]);
        for (int y = 1; y < dh; ++y) std::memcpy(bits.data() + stride * size_t(y), bits.data(), stride);
    }
    std::vector<std::pair<CPoint, COLORREF>> colored;
    if (mono)
        ScaleMono(*pg, src, fw, fh, ratio, vals, bbp, bits, stride, win);
    else
        ScaleColor(*pg, src, dw, dh, vals, bbp, bits, stride, colored);
    ::SetBitmapBits(bmp, DWORD(bits.size()), bits.data());
    // Has to follow SetBitmapBits, which overwrites the whole bitmap.
    for (const auto& [p, c] : colored) ::SetPixel(mem, p.x, p.y, c);
    ::BitBlt(hdc, dst.left + win.left, dst.top + win.top, dw, dh, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::DeleteObject(bmp);
    return 1;
}

// Both rectangles are copies, so the fitting below does not reach the caller. Screen and preview
// paints take one call; a real print is cut into bands.
int PaintRaster(CTRaster* raster, CDC* dc, CRect dst, CRect src) {
    if (!raster || !dc || !raster->GetPage() || !raster->GetPage()->IsAllocated()) return 0;
    const ImgPage& page = *raster->GetPage();
    // The value -1 in all four fields asks for the whole page, centred in dst with its proportions
    // kept. Any other source is stretched to dst as given.
    if (src == CRect(-1, -1, -1, -1)) {
        if (dst.IsRectEmpty()) return 0;
        src = CRect(0, 0, page.Width(), page.Height());
        const int64_t sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
        if (sw <= 0 || sh <= 0) return 0;
        if (double(sw) / double(sh) > double(dw) / double(dh)) {
            // A page wider in proportion than dst keeps the full width: 200 x 100 on 100 x 100 is
            // 50 high, so 25 is taken off the top and the bottom.
            const int d = int((dh - MvTrunc(double(dw) * double(sh) / double(sw))) / 2);
            dst.top += d;
            dst.bottom -= d;
        } else {
            const int d = int((dw - MvTrunc(double(dh) * double(sw) / double(sh))) / 2);
            dst.left += d;
            dst.right -= d;
        }
    }
    if (dst.IsRectEmpty() || src.IsRectEmpty()) return 0;

    if (dc->IsPrinting() && !dc->IsPrintPreview()) {
        const ImgPage* pg = &page;
        std::unique_ptr<ImgPage> grey;
        if (raster->m_bGreyPrint) {
            grey = std::make_unique<ImgPage>();
            RECT rc = src;
            // Copies just the source rectangle before converting it, so src is then restated
            // relative to the copy.
            if (grey->CopyRectFrom(page, rc) != IMG_SUCCESS || grey->GrayScale(8) != IMG_SUCCESS) return 0;
            pg = grey.get();
            src = CRect(0, 0, grey->Width(), grey->Height());
        }
        const int sh = src.Height(), dh = dst.Height();
        // A band is a tenth of the rows, or as many as fit about ten million bytes if that is
        // more. With 3508 rows of 7440 bytes the second rule gives 1344, so the bands hold 1344,
        // 1344 and 820 rows.
        int band = sh / 10;
        const int bpl = raster->GetBytesPerLine();
        if (bpl > 0 && band < 10000000 / bpl) band = 10000000 / std::max(1, pg->BytesPerLine());
        band = std::max(1, band);
        for (int t = 0; t < sh; t += band) {
            const int rows = std::min(band, sh - t);
            const bool last = t + rows >= sh;
            // Computed from the start of the picture, not added up band by band. The lower edge of
            // one band uses the same formula as the upper edge of the next, so rounding leaves
            // neither gap nor overlap; the last band ends exactly at dst.bottom.
            const int top = dst.top + MvTrunc(double(t) / sh * dh + 0.5);
            const int bottom = last ? dst.bottom : dst.top + MvTrunc(double(t + rows) / sh * dh + 0.5);
            const CRect bandDst(dst.left, top, dst.right, bottom);
            const CRect bandSrc(src.left, src.top + t, src.right, src.top + t + rows);
            // Rounding can leave a thin band without a device row.
            if (bandDst.IsRectEmpty()) continue;
            // A grey copy has 8 bits per pixel, so the scaler passes it on to KitPaint.
            if (raster->IsLargeColorImage())
                PaintRasterScaled(raster, dc, bandDst, bandSrc, pg);
            else
                KitPaint(dc, bandDst, bandSrc, *pg, true);
        }
        return 1;
    }
    if (page.BitsPerPixel() == 1 || raster->IsLargeColorImage()) return PaintRasterScaled(raster, dc, dst, src);
    return KitPaint(dc, dst, src, page, true);
}

void DrawRasterWorld(CTRaster* raster, CRasterDrawTarget& target, int x1, int y1, int x2, int y2) {
    if (!raster || !raster->IsLoaded()) return;
    CDC* dc = target.GetTargetDC();
    if (!dc) return;
    const CSize size = raster->GetSize();
    CPoint a = target.WorldToRasterPixel(x1, y1, TRUE), b = target.WorldToRasterPixel(x2, y2, TRUE);
    // Put in order here because the mapping may turn an axis, so that the first corner is not the
    // upper left one.
    CRect px(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    if (raster->GetBitsPerPixel() == 1) {
        // Whole bytes, so that the scaler reads aligned rows; never past the page.
        px.left &= ~7;
        // A right edge of 20 becomes 24, and 24 becomes 32: one byte more than strictly needed at
        // a border, but not past the page width.
        px.right = std::min<LONG>((px.right & ~7) + 8, size.cx);
        if (px.top != 0) --px.top;
        if (px.bottom != size.cy) ++px.bottom;
    }
    const CPoint d1 = target.RasterPixelToDevice(px.left, px.top);
    const CPoint d2 = target.RasterPixelToDevice(px.right, px.bottom);
    const CRect dev(d1, d2);
    // At this magnification each raster pixel is drawn by the target as a block of its own,
    // instead of stretching the bitmap.
    if (target.GetRasterPixelZoom() >= 8 && raster->GetBitsPerPixel() <= 8 && !dc->IsPrinting()) {
        if (dev.IsRectEmpty() || px.IsRectEmpty()) return;
        dc->FillSolidRect(&dev, RGB(255, 255, 255));
        const bool mono = raster->GetBitsPerPixel() == 1;
        // Both ends of the pixel rectangle, within the page.
        const int right = std::min<int>(px.right, size.cx - 1), bottom = std::min<int>(px.bottom, size.cy - 1);
        for (int y = px.top; y <= bottom; ++y)
            for (int x = px.left; x <= right; ++x) {
                const COLORREF c = raster->GetPixelColor(x, y);
                if (mono)
                    target.FillRasterPixel(x, y, c);
                else
                    target.FillRasterPixelSolid(x, y, c);
            }
        return;
    }
    // A reduced 1-bit page is one picture of the whole page, of which a paint
    // shows its part: a repaint of a small changed area then shows every
    // pixel on the row and column the paint of the whole window gives it.
    if (raster->GetBitsPerPixel() == 1 && !dc->IsPrinting()) {
        // The device rectangle of the complete page, mostly outside the window when zoomed in; it
        // fixes the pixel grid, while dev limits what is computed and drawn.
        const CRect whole(target.RasterPixelToDevice(0, 0), target.RasterPixelToDevice(size.cx, size.cy));
        // Enlarged pages fail this test and are stretched by PaintRaster below.
        if (!whole.IsRectEmpty() && whole.Width() <= size.cx && whole.Height() <= size.cy) {
            PaintRasterScaled(raster, dc, whole, CRect(0, 0, size.cx, size.cy), nullptr, &dev);
            return;
        }
    }
    PaintRaster(raster, dc, dev, px);
}

// The page is stretched to exactly cx by cy: passing the full rectangle, not the -1 one, avoids
// the fitting in PaintRaster. The caller owns the returned bitmap and has to delete it.
HBITMAP MakeRasterBitmap(CTRaster* raster, int cx, int cy) {
    if (!raster || !raster->IsLoaded() || cx <= 0 || cy <= 0) return nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, cx, cy);
    HDC mem = bmp ? ::CreateCompatibleDC(screen) : nullptr;
    if (!mem) {
        if (bmp) ::DeleteObject(bmp);
        ::ReleaseDC(nullptr, screen);
        return nullptr;
    }
    HBITMAP old = ::SelectObject(mem, bmp);
    ::PatBlt(mem, 0, 0, cx, cy, WHITENESS);
    {
        CDC dc;
        dc.Attach(mem);
        const CSize size = raster->GetSize();
        PaintRaster(raster, &dc, CRect(0, 0, cx, cy), CRect(0, 0, size.cx, size.cy));
        // Detached before dc is destroyed, because its destructor would otherwise delete the
        // context that is still needed to select the old bitmap back.
        dc.Detach();
    }
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
    return bmp;
}

// Goes through a DIB, so GDI converts the pixels to the screen format. The caller deletes the
// bitmap.
HBITMAP MakeRasterRectBitmap(CTRaster* raster, int x1, int y1, int x2, int y2) {
    if (!raster || !raster->IsLoaded()) return nullptr;
    ImgPage part;
    const RECT rc{x1, y1, x2, y2};
    if (part.CopyRectFrom(*raster->GetPage(), rc) != IMG_SUCCESS) return nullptr;
    std::vector<BYTE> dib;
    if (part.ToDIB(dib) != IMG_SUCCESS || dib.size() < sizeof(BITMAPINFOHEADER)) return nullptr;
    auto* bmi = reinterpret_cast<const BITMAPINFO*>(dib.data());
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    // A zero colour count means a full table up to 8 bits and none above. An 8-bit page with a
    // 40-byte header thus has its pixels at 40 + 256 * 4 = 1064.
    size_t colors = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? (size_t(1) << h.biBitCount) : 0);
    const size_t off = h.biSize + colors * sizeof(RGBQUAD);
    if (off > dib.size()) return nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP bmp = ::CreateDIBitmap(screen, &h, CBM_INIT, dib.data() + off, bmi, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    return bmp;
}

// --- metafile -------------------------------------------------------------------

namespace {

// These two overwrite bytes at a fixed place, so the buffer must already have its final size. They
// store in host order, which is the file's order on a little-endian machine.
void Put16(std::vector<BYTE>& v, size_t at, uint16_t x) { std::memcpy(v.data() + at, &x, 2); }
void Put32(std::vector<BYTE>& v, size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); }

// A one-strip CCITT Group 4 TIFF file of a 1-bit page (bit 1 black): header,
// the strip, then the directory and its values.
bool MakeG4Tiff(const ImgPage& page, int dpi, std::vector<BYTE>& out) {
    std::vector<BYTE> strip;
    if (ImgEncodeG4(page, strip) != IMG_SUCCESS) return false;
    static const char kSoftware[] = "Qent Rastermodule";
    const uint32_t nSoftware = sizeof kSoftware;  // with the NUL
    // Has to equal the number of tag calls below, since the positions of all values after the
    // directory are computed from it.
    const int kTags = 17;
    // Rounds up to an even offset, as TIFF demands: a strip of 100 bytes puts the directory at
    // 108, one of 101 at 110.
    const size_t ifd = (8 + strip.size() + 1) & ~size_t(1);
    const size_t values = ifd + 2 + size_t(kTags) * 12 + 4;
    // The two resolutions are fractions of 8 bytes, too large for a directory entry; the entries
    // store their offsets, and likewise that of the text.
    const size_t xres = values, yres = values + 8, soft = values + 16;
    out.assign(soft + nSoftware + (nSoftware & 1), 0);
    out[0] = 'I';
    out[1] = 'I';
    Put16(out, 2, 42);
    Put32(out, 4, uint32_t(ifd));
    std::memcpy(out.data() + 8, strip.data(), strip.size());
    Put16(out, ifd, kTags);
    size_t at = ifd + 2;
    // Writes one 12-byte entry and moves on, so the calls must come in ascending tag order. A
    // single 16-bit value sits in the first half of the value field; other types store a 32-bit
    // value or an offset.
    auto tag = [&](uint16_t id, uint16_t type, uint32_t count, uint32_t value) {
        Put16(out, at, id);
        Put16(out, at + 2, type);
        Put32(out, at + 4, count);
        if (type == 3 && count == 1) {
            Put32(out, at + 8, 0);
            Put16(out, at + 8, uint16_t(value));
        } else {
            Put32(out, at + 8, value);
        }
        at += 12;
    };
    const uint32_t w = uint32_t(page.Width()), h = uint32_t(page.Height());
    tag(256, 4, 1, w);                          // ImageWidth
    tag(257, 4, 1, h);                          // ImageLength
    tag(258, 3, 1, 1);                          // BitsPerSample
    tag(259, 3, 1, 4);                          // Compression: CCITT T.6
    tag(262, 3, 1, 0);                          // Photometric: min-is-white
    tag(266, 3, 1, 1);                          // FillOrder
    tag(273, 4, 1, 8);                          // StripOffsets
    tag(274, 3, 1, 1);                          // Orientation
    tag(277, 3, 1, 1);                          // SamplesPerPixel
    tag(278, 4, 1, 0xFFFFFFFFu);                // RowsPerStrip: unlimited
    tag(279, 4, 1, uint32_t(strip.size()));     // StripByteCounts
    tag(282, 5, 1, uint32_t(xres));             // XResolution
    tag(283, 5, 1, uint32_t(yres));             // YResolution
    tag(284, 3, 1, 1);                          // PlanarConfiguration
    tag(293, 4, 1, 0);                          // T6Options
    tag(296, 3, 1, 2);                          // ResolutionUnit: inch
    tag(305, 2, nSoftware, uint32_t(soft));     // Software
    Put32(out, at, 0);                          // no further directory
    Put32(out, xres, uint32_t(dpi));
    Put32(out, xres + 4, 1);
    Put32(out, yres, uint32_t(dpi));
    Put32(out, yres + 4, 1);
    std::memcpy(out.data() + soft, kSoftware, nSoftware);
    return true;
}

// Converts pixels to hundredths of a millimetre, the unit of a metafile frame: 300 pixels at 300
// dpi give 2540.
int FrameUnits(int v, int dpi) { return MvTrunc(double(v) / dpi * 2540 + 0.5); }

}  // namespace

// Grey and colour pages are drawn into the metafile by GDI. For 1 bit GDI produces just a frame of
// header and setup records, and the page is inserted into its bytes by hand. width and height are
// the largest size allowed. The caller owns the returned handle; null means failure.
HENHMETAFILE RasterToMetafile(CTRaster* raster, int width, int height, int dpi) {
    if (!raster || !raster->IsLoaded() || width <= 0 || height <= 0 || dpi <= 0) return nullptr;
    const CSize size = raster->GetSize();
    if (size.cx <= 0 || size.cy <= 0) return nullptr;
    const double a = double(size.cx) / size.cy;
    // Shrinks one side to keep the page's proportions: 2000 x 1000 in a box of 800 x 800 gives 800
    // x 400.
    if (a > double(width) / height)
        height = std::max(1, MvTrunc(width / a + 0.5));
    else
        width = std::max(1, MvTrunc(height * a + 0.5));
    const bool mono = raster->GetBitsPerPixel() == 1;
    // A 1-bit raster of the picture's own size goes in without a copy.
    const bool asIs = mono && size.cx == width && size.cy == height;

    // The reference context sets the device sizes of the header; for 1 bit
    // they are written over below, so a pixel stands in for the page.
    HDC ref = ::CreateCompatibleDC(nullptr);
    HBITMAP refBmp = ref ? ::CreateBitmap(mono ? 1 : width, mono ? 1 : height, 1, 1, nullptr) : nullptr;
    if (!refBmp) {
        if (ref) ::DeleteDC(ref);
        return nullptr;
    }
    HBITMAP oldRef = ::SelectObject(ref, refBmp);
    // Used on both the early and the normal way out; the bitmap is selected out before it is
    // deleted.
    auto freeRef = [&] {
        ::SelectObject(ref, oldRef);
        ::DeleteObject(refBmp);
        ::DeleteDC(ref);
    };
    const RECT frame{0, 0, FrameUnits(width, dpi), FrameUnits(height, dpi)};
    HDC meta = ::CreateEnhMetaFile(ref, nullptr, &frame, "CRaster2Emf\0\0");
    if (!meta) {
        freeRef();
        return nullptr;
    }
    ::SetMapMode(meta, MM_ANISOTROPIC);
    ::SetPolyFillMode(meta, WINDING);

    CTRaster copy;
    // When the raster goes in as it is, copy stays empty and must not be read later. Otherwise the
    // resizing works on the copy, which leaves the caller's raster unchanged.
    bool ok = asIs || (copy.Copy(raster) && copy.Resize(width, height, 2) == 1);
    if (ok && !mono) {
        if (copy.GetBitsPerPixel() != 8) ok = copy.ChangeColorDepth(8, nullptr, 0, FALSE, FALSE, TRUE) >= 0;
        HDC src = ok ? copy.GetDC() : nullptr;
        if (src) {
            ::BitBlt(meta, 0, 0, width, height, src, 0, 0, SRCCOPY);
            copy.ReleaseDC();
        } else {
            ok = false;
        }
    }
    // Called after a failure too, since closing is what ends the metafile context; the unwanted
    // result is deleted below.
    HENHMETAFILE emf = ::CloseEnhMetaFile(meta);
    freeRef();
    if (!emf || !ok) {
        if (emf) ::DeleteEnhMetaFile(emf);
        return nullptr;
    }
    ENHMETAHEADER hdr{};
    if (!mono) {
        ::GetEnhMetaFileHeader(emf, sizeof hdr, &hdr);
        // These bounds denote an empty picture, meaning that the blit left no drawing in the
        // metafile.
        if (hdr.rclBounds.left == 0 && hdr.rclBounds.top == 0 && hdr.rclBounds.right == -1 &&
            hdr.rclBounds.bottom == -1) {
            ::DeleteEnhMetaFile(emf);
            return nullptr;
        }
        return emf;
    }

    // 1 bit: the page goes in as a Group 4 TIFF file in one bit-block record.
    // The resize may leave one row less than asked; the bitmap always gets the
    // size its header states, the missing row white.
    const ImgPage* pg = asIs ? raster->GetPage() : copy.GetPage();
    ImgPage exact;
    if (pg->Width() != width || pg->Height() != height) {
        if (exact.Create(width, height, 1) != IMG_SUCCESS) {
            ::DeleteEnhMetaFile(emf);
            return nullptr;
        }
        // The colour table goes along so that ink and paper keep their meaning in the enlarged
        // page.
        if (pg->PaletteCount() > 0) exact.SetPalette(pg->Palette(), pg->PaletteCount());
        ImgCombine(exact, 0, 0, width, height, *pg, 0, 0, ImgCombineOp::Copy);
        pg = &exact;
    }
    std::vector<BYTE> tiff;
    // The first call asks for the size, the second fetches the bytes. The handle can go after
    // that, as the rest works on the copy.
    const UINT n0 = ::GetEnhMetaFileBits(emf, 0, nullptr);
    std::vector<BYTE> bits(n0);
    ::GetEnhMetaFileBits(emf, n0, bits.data());
    ::DeleteEnhMetaFile(emf);
    if (!MakeG4Tiff(*pg, dpi, tiff) || bits.size() < 108) return nullptr;
    uint32_t hsize = 0;
    // The header record states its own length at offset 4. It has to cover the 108 bytes that are
    // replaced below, and it marks where the first record after it starts.
    std::memcpy(&hsize, bits.data() + 4, 4);
    if (hsize < 108 || hsize > bits.size()) return nullptr;
    std::memcpy(&hdr, bits.data(), sizeof hdr);
    hdr.rclBounds = RECTL{0, 0, width, height};
    hdr.rclFrame = RECTL{0, 0, FrameUnits(width, dpi), FrameUnits(height, dpi)};
    hdr.szlDevice = SIZEL{width, height};
    // The frame is in hundredths of a millimetre: 2480 pixels at 300 dpi give 20997, hence 209
    // millimetres and 209000 micrometres.
    hdr.szlMillimeters = SIZEL{(hdr.rclFrame.right - hdr.rclFrame.left) / 100,
                               (hdr.rclFrame.bottom - hdr.rclFrame.top) / 100};
    hdr.szlMicrometers = SIZEL{hdr.szlMillimeters.cx * 1000, hdr.szlMillimeters.cy * 1000};

    const size_t n = tiff.size();
    // Metafile records must be a multiple of four bytes long: 5 bytes of data get 3 bytes of
    // padding, 8 get none.
    const size_t pad = (4 - n % 4) % 4;
    // The fixed fields take 100 bytes, the bitmap header 40 and the two colours 8, so the TIFF
    // data starts at 148.
    const size_t recSize = 148 + n + pad;
    std::vector<BYTE> rec(recSize, 0);
    Put32(rec, 0, EMR_BITBLT);
    Put32(rec, 4, uint32_t(recSize));
    // The first four numbers are the bounds of the record, the other four the position and size of
    // the destination.
    const int32_t ints[] = {0, 0, width, height, 0, 0, width, height};
    std::memcpy(rec.data() + 8, ints, sizeof ints);
    Put32(rec, 40, SRCCOPY);
    const float xf[6] = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(rec.data() + 52, xf, sizeof xf);
    Put32(rec, 76, 0);
    Put32(rec, 80, DIB_RGB_COLORS);
    // Offset and length of the bitmap header with its colours, then of the data, both counted from
    // the start of the record.
    Put32(rec, 84, 100);
    Put32(rec, 88, 48);
    Put32(rec, 92, 148);
    Put32(rec, 96, uint32_t(n));
    // Size of the unpacked picture, with rows of whole 32-bit units: 100 pixels take 16 bytes. The
    // packed length is the one stored at offset 96.
    const uint32_t rowBytes = ((uint32_t(width) + 31) / 32) * 4;
    const BITMAPINFOHEADER bih{40, width, height, 1, 1, BI_TIFF_PRIVATE, rowBytes * uint32_t(height), dpi, dpi, 0, 0};
    std::memcpy(rec.data() + 100, &bih, sizeof bih);
    // Colour 0 is white and colour 1 black, in line with the bits of the TIFF data.
    Put32(rec, 140, 0x00FFFFFFu);
    Put32(rec, 144, 0);
    std::memcpy(rec.data() + 148, tiff.data(), n);

    // The header states the record count and total length of the metafile, so both must grow with
    // the inserted record.
    hdr.nRecords += 1;
    hdr.nBytes += uint32_t(recSize);
    std::vector<BYTE> out;
    out.reserve(bits.size() + recSize);
    // The new record goes right behind the header, which leaves the end-of-file record last. The
    // old header is copied in full and then overwritten with the changed fields, so anything
    // beyond them is kept.
    out.insert(out.end(), bits.begin(), bits.begin() + hsize);
    std::memcpy(out.data(), &hdr, sizeof hdr);
    out.insert(out.end(), rec.begin(), rec.end());
    out.insert(out.end(), bits.begin() + hsize, bits.end());
    return ::SetEnhMetaFileBits(UINT(out.size()), out.data());
}

// --- the raster's own entries ---------------------------------------------------------

int CTRaster::Paint(CDC* dc, CRect dst, CRect src) { return PaintRaster(this, dc, dst, src); }
HBITMAP CTRaster::MakeBitmap(int cx, int cy) { return MakeRasterBitmap(this, cx, cy); }
HBITMAP CTRaster::MakeRectBitmap(int x1, int y1, int x2, int y2) { return MakeRasterRectBitmap(this, x1, y1, x2, y2); }
