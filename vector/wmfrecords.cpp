// Record-level work on metafile pictures.
#include "vector/wmfrecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/dc.h"
#include "platform/gdi/emf.h"
#include "vector/entwmf.h"
#include "raster/geometry.h"
#include "platform/gdi/gdiobj.h"
#include "gdiplus.h"
#include "platform/imaging/imaging_errors.h"
#include "platform/imaging/imgbits.h"
#include "platform/imaging/imgkit.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"

namespace {
// Draws, turns and copies the bitmaps and records held in enhanced metafiles. Drawing and turning
// both enumerate the metafile, check its bit-block records and take the pixels from the entity's
// cache, from a decoded TIFF or straight from the record. A turn stores its result and the
// exchanged size in that cache, so a later draw or turn starts from the turned pixels while the
// metafile stays untouched. The copy routines instead patch raw record bytes or play the metafile
// into a new one, and return a new handle. Bitmaps pass between these steps as bottom-up DIBs.
constexpr double kPi = 3.14159265358979323846;
constexpr DWORD kMaxBitmapBytes = 512u << 20;  // a bigger bitmap record is refused
constexpr LONG kMaxBitmapSide = 1 << 17;

// Goes through memcpy because p points into a byte buffer, where a direct DWORD read could break
// alignment and aliasing rules.
DWORD Get32(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}
void Put32(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }

DWORD PlainStride(LONG width, int bpp) {
    // DIB rows are padded to whole 32-bit words: 33 pixels at 1 bit give (33 + 31) / 32 = 2 words,
    // so 8 bytes. The 64-bit product keeps wide rows from wrapping.
    return static_cast<DWORD>(((static_cast<unsigned long long>(width) * bpp + 31) / 32) * 4);
}

// The metafile's bits when they form a valid metafile.
bool MetafileBits(HENHMETAFILE emf, std::vector<BYTE>& bits) {
    const UINT n = emf ? GetEnhMetaFileBits(emf, 0, nullptr) : 0;
    // A null handle or a failed size query leaves n at 0 and ends here, so callers may read a full
    // ENHMETAHEADER from bits after a true result.
    if (n < sizeof(ENHMETAHEADER)) return false;
    bits.resize(n);
    GetEnhMetaFileBits(emf, n, bits.data());
    return IsValidEnhMetaFile(bits.data(), bits.size());
}

// Calls f(type, record, size) for every record of valid metafile bits.
template <class F>
void ForEachRecord(std::vector<BYTE>& bits, F&& f) {
    size_t off = 0;
    while (off + 8 <= bits.size()) {
        const DWORD type = Get32(bits.data() + off), size = Get32(bits.data() + off + 4);
        // A size below 8 could stall the walk on one record. Comparing with the bytes left,
        // instead of adding size to off, cannot overflow.
        if (size < 8 || size > bits.size() - off) break;
        f(type, bits.data() + off, static_cast<size_t>(size));
        if (type == EMR_EOF) break;
        off += size;
    }
}

// Counts the set bits of row in the bit columns [from, to).
unsigned CountBits(const BYTE* row, unsigned from, unsigned to) {
    // Works in three stretches: single bits up to a byte boundary, whole bytes, then the remaining
    // bits. For [5, 18) these are bits 5 to 7, byte 1, and bits 16 and 17. The leftmost pixel is
    // the top bit of its byte, and an empty range gives 0.
    unsigned n = 0;
    while (from < to && (from & 7) != 0) {
        n += (row[from >> 3] >> (7 - (from & 7))) & 1;
        ++from;
    }
    while (from + 8 <= to) {
        n += ImgBitCount(row[from >> 3]);
        from += 8;
    }
    while (from < to) {
        n += (row[from >> 3] >> (7 - (from & 7))) & 1;
        ++from;
    }
    return n;
}

// Keeps the header and colour table in one block, the layout GDI expects behind a BITMAPINFO
// pointer. The pointer from Get holds only until bmi is resized.
struct DibInfo {
    std::vector<BYTE> bmi;  // header and colour table
    BITMAPINFO* Get() { return reinterpret_cast<BITMAPINFO*>(bmi.data()); }
};

DibInfo MakeDibInfo(const WmfBitmapRecord& rec, LONG width, LONG height, int bpp, DWORD sizeImage) {
    DibInfo d;
    const size_t colors = bpp <= 8 ? rec.colors.size() : 0;
    // At least one colour slot is reserved, so the block is never smaller than a BITMAPINFO even
    // for 24 and 32 bit bitmaps.
    d.bmi.assign(sizeof(BITMAPINFOHEADER) + std::max<size_t>(colors, 1) * sizeof(RGBQUAD), 0);
    BITMAPINFOHEADER h = rec.header;
    // The parser accepts longer headers, but only the plain one is copied here and the colours
    // follow it directly, so biSize has to be reset. BI_RGB likewise replaces the TIFF code,
    // because the bits are decoded by now.
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = static_cast<WORD>(bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = sizeImage;
    h.biClrUsed = static_cast<DWORD>(colors);
    std::memcpy(d.bmi.data(), &h, sizeof h);
    if (colors) std::memcpy(d.bmi.data() + sizeof h, rec.colors.data(), colors * sizeof(RGBQUAD));
    return d;
}

// dest = dest AND the picture drawn by paint into a memory bitmap (the
// picture's white leaves the destination unchanged).
template <class Paint>
void CombineAnd(HDC dst, int x, int y, int w, int h, Paint&& paint) {
    // Works on inverted pixels: mem starts as NOT dst, paint must draw with MERGEPAINT, which ORs
    // in NOT picture, and the last inverting copy yields dst AND picture. A white picture pixel
    // ORs in 0 and so keeps dst; a black one ORs in all ones and ends black.
    HDC mem = CreateCompatibleDC(dst);
    HBITMAP bmp = CreateCompatibleBitmap(dst, w, h);
    HBITMAP old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, dst, x, y, NOTSRCCOPY);
    paint(mem);
    BitBlt(dst, x, y, w, h, mem, 0, 0, NOTSRCCOPY);
    // The bitmap must leave the DC before DeleteObject, which fails on a bitmap that is still
    // selected.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

// Travels through the enumeration as the LPARAM. It lives on the stack of DrawBitmapRecords, which
// is enough because EnumEnhMetaFile returns only after the last callback.
struct DrawContext {
    CEntityWmf* entity;
    CTGraph* graph;
    RECT clip;
};

// Draws the source rectangle xl, yl, xr, yb into the device rectangle dl, dt, dr, db. The source y
// values count from the bottom row of the DIB, as StretchDIBits expects for bottom-up bits.
void Blit(DrawContext& ctx, const WmfBitmapRecord& rec, DibInfo& info, const BYTE* bits, bool tiffCoded, int dl,
          int dt, int dr, int db, int xl, int yl, int xr, int yb) {
    HDC dc = ctx.graph->m_pDC->GetSafeHdc();
    const int dw = dr - dl, dh = db - dt, sw = xr - xl, sh = yb - yl;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    const BITMAPINFOHEADER& h = info.Get()->bmiHeader;
    const bool tinted = (ctx.entity->GetFlags() & WMF_TINTED) != 0;
    const COLORREF line = ctx.entity->GetColor();
    // Only a 1-bit bitmap that is not enlarged in either direction goes on to the ink-level
    // reduction. The depth is tested as well because tiffCoded is also set for any cached bitmap,
    // which may have 8 bits after a turn.
    if (!tiffCoded || h.biBitCount != 1 || dw > sw || dh > sh) {
        if (!tinted) {
            StretchDIBits(dc, dl, dt, dw, dh, xl, yl, sw, sh, bits, info.Get(), DIB_RGB_COLORS, SRCCOPY);
            return;
        }
        if (h.biBitCount == 1 && info.bmi.size() >= sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD)) {
            RGBQUAD* table = reinterpret_cast<RGBQUAD*>(info.bmi.data() + sizeof(BITMAPINFOHEADER));
            // Entry 1 is the colour of the set bits. It changes only in info, which DrawProc
            // builds anew for each record, so the record's own table keeps its colours.
            table[1] = RGBQUAD{GetBValue(line), GetGValue(line), GetRValue(line), 0};
        }
        CombineAnd(dc, dl, dt, dw, dh, [&](HDC mem) {
            StretchDIBits(mem, 0, 0, dw, dh, xl, yl, sw, sh, bits, info.Get(), DIB_RGB_COLORS, MERGEPAINT);
        });
        return;
    }
    // Reduction of a 1-bit bitmap: ink levels per destination pixel.
    const int d = std::max(1, MvTrunc(static_cast<double>(sh) / dh * sw / dw));
    COLORREF levels[5];
    // d is the mean number of source pixels behind one destination pixel: 3000 x 3000 drawn at
    // 1000 x 1000 gives 9. It selects the colours here and scales the counts below, so both uses
    // need the same value.
    ReductionColors(tinted ? line : 0x202020, d, levels);
    // Taken from the buffer size rather than the width, because decoded TIFF rows keep the
    // record's stride, which can be wider than the plain one.
    const DWORD stride = h.biSizeImage / static_cast<DWORD>(h.biHeight);
    // Holds the end column of each destination pixel's source block, in 16.16 fixed point. With sw
    // 10 and dw 4 the ends are 2, 5, 7 and 10, so blocks differ by at most a column, and the last
    // one ends exactly at sw.
    std::vector<unsigned> colEnd(static_cast<size_t>(dw));
    for (int j = 0; j < dw; ++j)
        colEnd[j] = static_cast<unsigned>((static_cast<unsigned long long>(sw) * ((static_cast<unsigned>(j) + 1) * 65536u / static_cast<unsigned>(dw))) >> 16);
    BITMAPINFO bi{};
    // The negative height makes this DIB top-down, so row r of the loop below lies at px + r * dw.
    // At 32 bits the rows need no padding.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), dw, -dh, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* outBits = nullptr;
    HBITMAP out = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &outBits, nullptr, 0);
    if (!out || !outBits) return;
    auto* px = static_cast<DWORD*>(outBits);
    DWORD quads[5];
    // A COLORREF keeps red in its low byte while a 32-bit DIB pixel keeps blue there, so the
    // channels are exchanged.
    for (int i = 0; i < 5; ++i) quads[i] = (GetRValue(levels[i]) << 16) | (GetGValue(levels[i]) << 8) | GetBValue(levels[i]);
    std::vector<unsigned> counts(static_cast<size_t>(dw));
    int rowsUsed = 0;
    for (int r = 0; r < dh; ++r) {
        const int rowEnd = static_cast<int>((static_cast<unsigned long long>((static_cast<unsigned>(r) + 1) * 65536u / static_cast<unsigned>(dh)) * sh) / 65536u);
        std::fill(counts.begin(), counts.end(), 0u);
        // Starting at rowsUsed, each source row is counted for one destination row only. With sh 5
        // and dh 2, row 0 takes source rows 0 and 1, and row 1 takes rows 2 to 4.
        for (int i = rowsUsed; i < rowEnd && i < sh; ++i) {
            // i counts from the top of the source rectangle while the rows are stored bottom-up,
            // so the first row read is yl + sh - 1.
            const BYTE* row = bits + static_cast<size_t>(yl + sh - 1 - i) * stride;
            unsigned from = 0;
            for (int j = 0; j < dw; ++j) {
                counts[j] += CountBits(row, static_cast<unsigned>(xl) + from, static_cast<unsigned>(xl) + colEnd[j]);
                from = colEnd[j];
            }
        }
        rowsUsed = std::max(rowsUsed, rowEnd);
        for (int j = 0; j < dw; ++j) px[static_cast<size_t>(r) * dw + j] = quads[ReductionLevel(counts[j], static_cast<unsigned>(d))];
    }
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP old = SelectObject(mem, out);
    if (!tinted)
        BitBlt(dc, dl, dt, dw, dh, mem, 0, 0, SRCCOPY);
    else
        CombineAnd(dc, dl, dt, dw, dh, [&](HDC m2) { BitBlt(m2, 0, 0, dw, dh, mem, 0, 0, MERGEPAINT); });
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(out);
}

// The bits of a record: the entity's cache, else the decoded TIFF (kept as the
// cache), else the record's own. False when there are none to draw.
bool FindBits(CEntityWmf* e, const WmfBitmapRecord& rec, const BYTE*& bits, LONG& w, LONG& h, int& bpp,
              DWORD& sizeImage, bool& tiffCoded) {
    // The cache comes before the record because it may hold turned pixels whose size and depth no
    // longer match the record's header; all values are therefore taken from the entity together.
    if (!e->m_bitmapCache.empty()) {
        bits = e->m_bitmapCache.data();
        w = e->m_nBitmapWidth;
        h = e->m_nBitmapHeight;
        bpp = e->m_nCacheBpp;
        sizeImage = static_cast<DWORD>(e->m_bitmapCache.size());
        tiffCoded = true;
        return w > 0 && h > 0;
    }
    w = rec.header.biWidth;
    h = rec.header.biHeight;
    bpp = rec.header.biBitCount;
    tiffCoded = rec.tiff;
    if (rec.tiff) {
        std::vector<BYTE> dib;
        // Decoding into a local buffer means that a failure leaves the entity's cache empty. After
        // success the swap hands the buffer over without a copy, and later calls skip the
        // decoding.
        if (!DecodeTiffBitmap(rec, dib)) return false;
        e->m_bitmapCache.swap(dib);
        e->m_nBitmapWidth = w;
        e->m_nBitmapHeight = h;
        e->m_nCacheBpp = 1;
        bits = e->m_bitmapCache.data();
        sizeImage = static_cast<DWORD>(e->m_bitmapCache.size());
        return true;
    }
    // Plain bits are not copied: the pointer leads into the metafile record and must not be kept
    // beyond the enumeration callback.
    bits = rec.bits;
    sizeImage = PlainStride(w, bpp) * static_cast<DWORD>(h);
    return true;
}

// Returns 1 on every path, since 0 would end the enumeration and drop the records that follow. A
// record that cannot be drawn is just passed over.
int DrawProc(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    auto& ctx = *reinterpret_cast<DrawContext*>(data);
    if (record->iType != EMR_BITBLT) return 1;
    WmfBitmapRecord rec;
    if (!ParseBitmapRecord(reinterpret_cast<const BYTE*>(record), record->nSize, rec)) return 1;
    const BYTE* bits = nullptr;
    LONG w = 0, h = 0;
    int bpp = 0;
    DWORD sizeImage = 0;
    bool tiffCoded = false;
    if (!FindBits(ctx.entity, rec, bits, w, h, bpp, sizeImage, tiffCoded)) return 1;
    ctx.entity->m_nBitmapWidth = w;
    ctx.entity->m_nBitmapHeight = h;
    RECT bound;
    ctx.entity->GetBoundRect(&bound, 0);
    const CRect a = FitBitmap(bound, w, h);
    if (a.Width() <= 0 || a.Height() <= 0) return 1;
    // Source pixels per world unit. One factor serves both axes because FitBitmap has kept the
    // bitmap's proportions.
    const double x = static_cast<double>(w) / a.Width();
    CRect c;
    if (!c.IntersectRect(a, &ctx.clip)) return 1;
    const int sl = MvTrunc((static_cast<double>(c.left) - a.left) * x + 0.5);
    const int st = MvTrunc((static_cast<double>(c.top) - a.top) * x + 0.5);
    // The right and bottom edges are limited to the bitmap, since rounding in the fitted rectangle
    // can carry them past its last column or row.
    const int sr = std::min<int>(w, MvTrunc((static_cast<double>(c.right) - a.left) * x + 0.5));
    const int sb = std::min<int>(h, MvTrunc((static_cast<double>(c.bottom) - a.top) * x + 0.5));
    const CPoint d1 = ctx.graph->WorldToDevice(c.left, c.top), d2 = ctx.graph->WorldToDevice(c.right, c.bottom);
    DibInfo info = MakeDibInfo(rec, w, h, bpp, sizeImage);
    // Turns the top-based rows into bottom-based ones: with h 100, st 10 and sb 40, Blit gets yl
    // 60 and yb 90.
    Blit(ctx, rec, info, bits, tiffCoded, d1.x, d1.y, d2.x, d2.y, sl, h - sb, sr, h - st);
    return 1;
}
}  // namespace

// --- records ------------------------------------------------------------------------------------

DWORD BitmapStride(const BITMAPINFOHEADER& h) {
    if (h.biCompression == BI_TIFF_PRIVATE) return h.biHeight > 0 ? h.biSizeImage / static_cast<DWORD>(h.biHeight) : 0;
    return PlainStride(h.biWidth, h.biBitCount);
}

bool ParseBitmapRecord(const BYTE* r, size_t size, WmfBitmapRecord& out) {
    if (!r || size < 100) return false;
    // The offsets and sizes are widened to 64 bits so that the sums below cannot wrap round and
    // slip past the size check.
    const unsigned long long offBmi = Get32(r + 84), cbBmi = Get32(r + 88), offBits = Get32(r + 92),
                             cbBits = Get32(r + 96);
    if (cbBmi < sizeof(BITMAPINFOHEADER) || offBmi + cbBmi > size || offBits + cbBits > size) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, r + offBmi, sizeof h);
    if (h.biSize < sizeof h || h.biSize > cbBmi) return false;
    // A negative height would mean a top-down DIB. It is refused here because the row arithmetic
    // in the drawing, decoding and turning code relies on bottom-up rows.
    if (h.biWidth <= 0 || h.biHeight <= 0 || h.biWidth > kMaxBitmapSide || h.biHeight > kMaxBitmapSide) return false;
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    out.tiff = h.biCompression == BI_TIFF_PRIVATE;
    if (!out.tiff && h.biCompression != BI_RGB) return false;
    size_t colors = 0;
    if (bpp <= 8) {
        // A biClrUsed of 0 stands for the full table, 256 entries at 8 bits. The count is then cut
        // to what the record really holds after its header.
        colors = h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t(1) << bpp) : size_t(1) << bpp;
        const unsigned long long avail = (cbBmi - h.biSize) / sizeof(RGBQUAD);
        colors = static_cast<size_t>(std::min<unsigned long long>(colors, avail));
        if (colors == 0) return false;
    }
    const DWORD plain = PlainStride(h.biWidth, bpp);
    // The side limit alone is not enough: 131072 x 131072 at 1 bit needs 16384 bytes a row, 2 GB
    // in all, and is refused here.
    if (static_cast<unsigned long long>(plain) * h.biHeight > kMaxBitmapBytes) return false;
    if (out.tiff) {
        // The decoded DIB must hold every row at the stride the header gives.
        if (bpp != 1 || h.biSizeImage > kMaxBitmapBytes) return false;
        if (h.biSizeImage / static_cast<DWORD>(h.biHeight) < plain) return false;
        if (cbBits == 0) return false;
    } else if (static_cast<unsigned long long>(plain) * h.biHeight > cbBits) {
        return false;
    }
    out.header = h;
    out.colors.resize(colors);
    // The table begins after biSize bytes, which may be more than the plain header copied above.
    if (colors) std::memcpy(out.colors.data(), r + offBmi + h.biSize, colors * sizeof(RGBQUAD));
    // out only borrows the bits, so it must not outlive the record it was parsed from.
    out.bits = r + offBits;
    out.bitsSize = static_cast<DWORD>(cbBits);
    return true;
}

bool DecodeTiffBitmap(const WmfBitmapRecord& rec, std::vector<BYTE>& dib) {
    const BITMAPINFOHEADER& h = rec.header;
    if (!rec.tiff || !rec.bits || rec.bitsSize == 0 || h.biHeight <= 0) return false;
    ImgPage page;
    if (ImgLoadMemoryPage(rec.bits, rec.bitsSize, 0, page) != IMG_SUCCESS) return false;
    if (page.Width() != h.biWidth || page.Height() != h.biHeight || page.BitsPerPixel() != 1) return false;
    const DWORD stride = h.biSizeImage / static_cast<DWORD>(h.biHeight);
    const DWORD plain = PlainStride(h.biWidth, 1);
    if (stride < plain || static_cast<unsigned long long>(stride) * h.biHeight > h.biSizeImage) return false;
    // A set bit is ink: invert when the page's first palette entry is dark.
    bool invert = false;
    if (page.PaletteCount() >= 1) {
        const RGBQUAD& p0 = page.Palette()[0];
        // The three channels sum to 0 for black and 765 for white, so 384 splits them about half
        // way. A black first entry means that clear bits are ink, and the rows are inverted.
        invert = (p0.rgbRed + p0.rgbGreen + p0.rgbBlue) < 384;
    }
    dib.assign(h.biSizeImage, 0);
    // Copies no more than either row holds; what remains of a wider stride stays 0 from the assign
    // above.
    const size_t copy = std::min<size_t>(static_cast<size_t>(page.BytesPerLine()), plain);
    for (LONG i = 0; i < h.biHeight; ++i) {
        const BYTE* src = page.RowPtr(i);
        if (!src) return false;
        BYTE* dst = dib.data() + static_cast<size_t>(h.biHeight - 1 - i) * stride;
        std::memcpy(dst, src, copy);
        if (invert)
            for (size_t k = 0; k < copy; ++k) dst[k] = static_cast<BYTE>(~dst[k]);
    }
    return true;
}

int ReductionLevel(unsigned count, unsigned d) {
    if (d == 0) d = 1;
    // Computes 4 * count / d rounded up, in 1/1024 steps. With d 9, one ink pixel gives (4 * 113 +
    // 1023) >> 10 = 1 and five give 3. The cap at 4 matters because d is a mean, and a single
    // block can hold more pixels than that.
    const unsigned long long v = (4ull * (static_cast<unsigned long long>(count) * 1024 / d) + 1023) >> 10;
    return static_cast<int>(std::min<unsigned long long>(4, v));
}

void ReductionColors(COLORREF ink, int d, COLORREF levels[5]) {
    auto mix = [&](double k) {
        auto ch = [&](int c) { return c == 255 ? 255 : static_cast<int>(255 - (255 - c) * k); };
        return RGB(ch(GetRValue(ink)), ch(GetGValue(ink)), ch(GetBValue(ink)));
    };
    levels[0] = 0xFFFFFF;
    levels[1] = mix(0.25);
    levels[2] = mix(0.52);
    levels[3] = mix(0.85);
    levels[4] = ink;
    // Small blocks get darker levels, so thin lines do not fade: each pass moves the colours one
    // level down. From d 14 to 20 there is one pass, from 7 to 13 two, and below 7 three, after
    // which any level above 0 is the full ink.
    if (d < 21) {
        const int n = (20 - d) / 7 + 1;
        for (int i = 0; i < n; ++i) {
            levels[1] = levels[2];
            levels[2] = levels[3];
            levels[3] = levels[4];
        }
    }
}

bool QuarterTurnBits(const std::vector<BYTE>& in, int width, int height, int bpp, bool cw, std::vector<BYTE>& out) {
    if ((bpp != 1 && bpp != 8) || width <= 0 || height <= 0) return false;
    // The stride is derived from the buffer, so rows wider than the plain stride turn correctly,
    // while a buffer too short for its rows is refused on the next line.
    const size_t oldStride = in.size() / static_cast<size_t>(height);
    if (oldStride < PlainStride(width, bpp)) return false;
    const int nw = height, nh = width;
    const size_t newStride = PlainStride(nw, bpp);
    out.assign(newStride * static_cast<size_t>(nh), 0);
    // Rows of the DIBs are bottom-up; coordinates below are from the top.
    auto get = [&](int x, int y) -> int {
        const BYTE* row = in.data() + static_cast<size_t>(height - 1 - y) * oldStride;
        return bpp == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
    };
    for (int y2 = 0; y2 < nh; ++y2) {
        BYTE* row = out.data() + static_cast<size_t>(nh - 1 - y2) * newStride;
        for (int x2 = 0; x2 < nw; ++x2) {
            // Maps each new pixel back to its old one. Clockwise, the old top left pixel (0, 0) is
            // read for x2 = height - 1, y2 = 0, the new top right; the other way it lands at the
            // bottom left.
            const int v = cw ? get(y2, height - 1 - x2) : get(width - 1 - y2, x2);
            if (bpp == 1) {
                if (v) row[x2 >> 3] |= static_cast<BYTE>(0x80 >> (x2 & 7));
            } else {
                row[x2] = static_cast<BYTE>(v);
            }
        }
    }
    return true;
}

RECT FitBitmap(const RECT& r, int width, int height) {
    CRect a(r);
    if (width <= 0 || height <= 0) return a;
    const double rw = static_cast<double>(r.right) - r.left, rh = static_cast<double>(r.bottom) - r.top;
    // A bitmap wider in proportion than r loses height, otherwise width, half on each side. For
    // 400 x 100 in a 200 x 200 rectangle, 75 units go from top and bottom, leaving 200 x 50.
    if (rh > 0 && static_cast<double>(width) / height > rw / rh) {
        const int cut = MvTrunc((rh - static_cast<double>(height) / width * rw) * 0.5 + 0.5);
        a.top += cut;
        a.bottom -= cut;
    } else if (rw > 0 || rh > 0) {
        const int cut = MvTrunc((rw - static_cast<double>(width) / height * rh) * 0.5 + 0.5);
        a.left += cut;
        a.right -= cut;
    }
    return a;
}

void DrawBitmapRecords(CEntityWmf* e, CTGraph* g, const RECT& clip) {
    if (!e || !g || !g->m_pDC) return;
    HENHMETAFILE emf = e->GetMetafile();
    if (!emf) return;
    DrawContext ctx{e, g, clip};
    // No DC is passed because nothing is played back here; DrawProc draws through the graph's own
    // DC.
    EnumEnhMetaFile(nullptr, emf, DrawProc, &ctx, nullptr);
}

void TurnBitmapRecords(CEntityWmf* e, bool cw) {
    HENHMETAFILE emf = e ? e->GetMetafile() : nullptr;
    if (!emf) return;
    struct Ctx {
        CEntityWmf* e;
        bool cw;
    } ctx{e, cw};
    EnumEnhMetaFile(nullptr, emf,
                    [](HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) -> int {
                        auto& c = *reinterpret_cast<Ctx*>(data);
                        if (record->iType != EMR_BITBLT) return 1;
                        WmfBitmapRecord rec;
                        if (!ParseBitmapRecord(reinterpret_cast<const BYTE*>(record), record->nSize, rec)) return 1;
                        const BYTE* bits = nullptr;
                        LONG w = 0, h = 0;
                        int bpp = 0;
                        DWORD sizeImage = 0;
                        bool tiffCoded = false;
                        if (!FindBits(c.e, rec, bits, w, h, bpp, sizeImage, tiffCoded)) return 1;
                        // The pixels are copied first because bits may point into the very cache
                        // that is replaced below.
                        std::vector<BYTE> in(bits, bits + sizeImage), out;
                        // The shared metafile stays as it is: the turned bits
                        // and their size live in this entity's cache.
                        if (!QuarterTurnBits(in, w, h, bpp, c.cw, out)) return 1;
                        c.e->m_bitmapCache.swap(out);
                        // Size and depth must change together with the bits, as FindBits reads
                        // them as one set. Turning 400 x 300 twice thus gives 300 x 400 and then
                        // 400 x 300 again.
                        c.e->m_nBitmapWidth = h;
                        c.e->m_nBitmapHeight = w;
                        c.e->m_nCacheBpp = bpp;
                        return 1;
                    },
                    &ctx, nullptr);
}

// --- copies ---------------------------------------------------------------------------------------

HENHMETAFILE MakePrintCopy(HENHMETAFILE emf) {
    std::vector<BYTE> bits;
    if (!MetafileBits(emf, bits)) return nullptr;
    ForEachRecord(bits, [](DWORD type, BYTE* r, size_t size) {
        if (type == EMR_CREATEPEN && size >= 28) {
            // The mask leaves out the top byte of the colour, so only red, green and blue decide
            // whether the pen is white.
            if ((Get32(r + 24) & 0xFFFFFF) != 0xFFFFFF) Put32(r + 24, 0);
        } else if (type == EMR_CREATEBRUSHINDIRECT && size >= 20) {
            const DWORD c = Get32(r + 16);
            // The plain mean of the channels: pure red gives 255 / 3 = 85, written back as
            // 0x555555. Records keep their size, so the patched bits still match the metafile
            // header.
            const DWORD g = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
            Put32(r + 16, g * 0x010101u);
        }
    });
    return SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
}

HENHMETAFILE RecordExportCopy(HENHMETAFILE emf, int rotation, int frameWidth, int frameHeight) {
    ENHMETAHEADER hdr{};
    if (!emf || GetEnhMetaFileHeader(emf, sizeof hdr, &hdr) < sizeof hdr) return nullptr;
    const int W = hdr.rclBounds.right - hdr.rclBounds.left, H = hdr.rclBounds.bottom - hdr.rclBounds.top;
    if (W <= 0 || H <= 0 || frameWidth <= 0) return nullptr;
    // t is the extent of the finished picture and d the place of the unturned picture in it.
    // Turning 400 x 200 by 900 gives t about 200 x 400 and d from (-100, 100) to (300, 300), so
    // both share one centre and the turn fills t.
    CRect t(0, 0, W, H), d(0, 0, W, H);
    if (rotation != 0) {
        const CPoint c(W / 2, H / 2);
        const double a = -rotation / 1800.0 * kPi;
        CPoint q[4] = {RotatePoint(CPoint(0, 0), c, a), RotatePoint(CPoint(W, 0), c, a), RotatePoint(CPoint(W, H), c, a),
                       RotatePoint(CPoint(0, H), c, a)};
        const CRect b = TurnedRect::Bounds(q);
        t.SetRect(0, 0, b.Width(), b.Height());
        d.OffsetRect(t.Width() / 2 - (d.left + d.right) / 2, t.Height() / 2 - (d.top + d.bottom) / 2);
    }
    HDC rec = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    if (!rec) return nullptr;
    SetMapMode(rec, MM_TEXT);
    {
        // The inner block ends the Graphics object before CloseEnhMetaFile, so GDI+ has released
        // the recording DC by then.
        Gdiplus::Graphics gr(rec);
        gr.SetPageUnit(Gdiplus::UnitPixel);
        if (rotation != 0) {
            const Gdiplus::REAL u = static_cast<Gdiplus::REAL>((d.left + d.right) / 2);
            const Gdiplus::REAL v = static_cast<Gdiplus::REAL>((d.top + d.bottom) / 2);
            // With append order the steps act as written: the centre moves to the origin, the
            // picture turns, and the centre moves back.
            gr.TranslateTransform(-u, -v, Gdiplus::MatrixOrderAppend);
            gr.RotateTransform(static_cast<Gdiplus::REAL>(-rotation / 10.0), Gdiplus::MatrixOrderAppend);
            gr.TranslateTransform(u, v, Gdiplus::MatrixOrderAppend);
        }
        Gdiplus::Metafile mf(emf);
        gr.DrawImage(&mf, Gdiplus::RectF(static_cast<Gdiplus::REAL>(d.left), static_cast<Gdiplus::REAL>(d.top),
                                         static_cast<Gdiplus::REAL>(d.Width()), static_cast<Gdiplus::REAL>(d.Height())));
    }
    HENHMETAFILE made = CloseEnhMetaFile(rec);
    std::vector<BYTE> bits;
    if (!MetafileBits(made, bits)) {
        if (made) DeleteEnhMetaFile(made);
        return nullptr;
    }
    // The bits are already copied, so the intermediate handle can go; the header is corrected in
    // the copy.
    DeleteEnhMetaFile(made);
    ENHMETAHEADER nh;
    std::memcpy(&nh, bits.data(), sizeof nh);
    // Dots per inch of the original: frameWidth in 1/100 mm becomes inches, so 600 pixels over
    // 2540 give 600. The frame below is worked out from it, so a turned picture with a larger
    // extent keeps its scale. When p is 0 the recorded header stays.
    const int p = MvTrunc(W / (frameWidth / 100.0 / 25.4) + 0.5);
    if (p > 0) {
        nh.rclBounds = RECTL{0, 0, t.Width(), t.Height()};
        auto f = [&](LONG v) { return static_cast<LONG>(MvTrunc(v / static_cast<double>(p) * 25.4 * 100)); };
        nh.rclFrame = RECTL{f(0), f(0), f(t.Width()), f(t.Height())};
        nh.szlDevice = SIZEL{t.Width(), t.Height()};
        nh.szlMillimeters = SIZEL{(nh.rclFrame.right - nh.rclFrame.left) / 100, (nh.rclFrame.bottom - nh.rclFrame.top) / 100};
        nh.szlMicrometers = SIZEL{nh.szlMillimeters.cx * 1000, nh.szlMillimeters.cy * 1000};
        std::memcpy(bits.data(), &nh, sizeof nh);
    }
    (void)frameHeight;
    return SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
}
