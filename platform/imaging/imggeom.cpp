// Geometry: flip, reverse, rotate and resize.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/imaging/imgkit.h"
#include "platform/imaging/imgkit_impl.h"
#include "platform/imaging/imgreduce.h"

namespace {

// Flips, mirrors, rotates and resizes an ImgPage. Flip and Reverse work in place through one spare
// row. Rotate and Resize fill a new page, give it the source's row order and move it over *this at
// the end, so an error before that leaves the pixels as they were. Resize maps columns and rows
// once with ColumnMap, then picks ink-keeping, majority, nearest or average sampling by flags,
// depth and palette. The 1-bit paths share helpers that handle 64 bits at a time and read beyond
// the last byte needed, so their callers supply rows with slack. Free rotation steps through the
// source in 16.16 fixed point.
const double kPi = 3.14159265358979323846;

// Entry i is i with its bits mirrored: 0x16 (00010110) gives 0x68 (01101000). g_reverseInit fills
// the table during static initialisation, so Reverse gives wrong bits if another file's static
// initialiser calls it earlier.
BYTE g_reverseBits[256];
struct ReverseInit {
    ReverseInit() {
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                if (i & (1 << b)) r |= 0x80 >> b;
            g_reverseBits[i] = BYTE(r);
        }
    }
} g_reverseInit;

// Palette of 256 entries with entry i = (i, i, i): interpolation on indices is meaningful.
bool IsGreyRamp8(const ImgPage& pg) {
    // Only the colours count, not the reserved byte. A grey palette running from white to black
    // fails the test, and Rotate and Resize then copy nearest pixels instead of blending.
    if (pg.BitsPerPixel() != 8 || pg.PaletteCount() != 256) return false;
    const RGBQUAD* p = pg.Palette();
    for (int i = 0; i < 256; ++i)
        if (p[i].rgbRed != i || p[i].rgbGreen != i || p[i].rgbBlue != i) return false;
    return true;
}

// Copies the attributes that a geometry result keeps.
void Inherit(ImgPage& out, const ImgPage& src) {
    out.SetResolution(src.XResolution(), src.YResolution());
    out.SetPalette(src.Palette(), src.BitsPerPixel() <= 8 ? src.PaletteCount() : 0);
}

// Destination columns [x0(i), x1(i)) that partition the source when shrinking
// (n <= src), or the nearest source column when growing.
void ColumnMap(int src, int n, std::vector<int>& lo, std::vector<int>& hi) {
    lo.resize(size_t(n));
    hi.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Both bounds are rounded up, and hi of i is the same expression as lo of i + 1, so ranges
        // meet without gap or overlap and none is empty. With src = 10 and n = 4 they are 0-3,
        // 3-5, 5-8 and 8-10, the end not included.
        if (n <= src) {
            lo[size_t(i)] = int((int64_t(i) * src + n - 1) / n);
            hi[size_t(i)] = int((int64_t(i + 1) * src + n - 1) / n);
        } else {
            // Takes the source column under the centre of the destination column. With src = 2 and
            // n = 5 the columns are 0, 0, 1, 1, 1. The range is one wide, so callers can treat
            // growing and shrinking alike.
            int s = int((int64_t(2 * i + 1) * src) / (int64_t(2) * n));
            lo[size_t(i)] = s;
            hi[size_t(i)] = s + 1;
        }
    }
}

// Counts the set bits in [a, b), which must not be empty. With a = 3 and b = 13 the masks are 0x1F
// for the first byte and 0xF8 for the last, five bits each. When both ends lie in one byte the two
// masks are combined, otherwise its bits would be counted twice.
inline int CountBits(const BYTE* row, int a, int b) {
    int ab = a >> 3, bb = (b - 1) >> 3;
    BYTE first = BYTE(0xFF >> (a & 7));
    BYTE last = BYTE(0xFF << (7 - ((b - 1) & 7)));
    if (ab == bb) return __builtin_popcount(row[ab] & first & last);
    int c = __builtin_popcount(row[ab] & first) + __builtin_popcount(row[bb] & last);
    for (int i = ab + 1; i < bb; ++i) c += __builtin_popcount(row[i]);
    return c;
}

// --- bit rows, 64 bits at a time (MSB first) ---------------------------------

inline uint64_t LoadBE64(const BYTE* p) {
    uint64_t v;
    // memcpy allows any address, aligned or not. The swap puts the first byte on top on a
    // little-endian processor, so that the leftmost pixel is the highest bit.
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

inline void StoreBE64(BYTE* p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// The 64 bits from bit pos on; 9 bytes from pos / 8 on must be readable.
inline uint64_t Bits64(const BYTE* row, int64_t pos) {
    const BYTE* p = row + (pos >> 3);
    const unsigned sh = unsigned(pos & 7);
    // With pos = 3 the first eight bytes give 61 bits and the top 3 bits of p[8] fill the low end.
    // With sh = 0 the ninth byte adds nothing but is still read, hence the slack that every caller
    // must provide.
    return (LoadBE64(p) << sh) | (uint64_t(p[8]) << sh >> 8);
}

// The top n bits set (0 <= n <= 64).
inline uint64_t TopMask(int n) { return n ? ~uint64_t(0) << (64 - n) : 0; }

// Writes a row of bits from its first byte on, whole words as they fill.
class BitWriter {
public:
    explicit BitWriter(BYTE* out) : m_out(out) {}
    // The top n bits of v (1 <= n <= 64; the bits below them 0).
    void Put(uint64_t v, int n) {
        // m_fill is at most 63 between calls, so this shift is defined. Bits of v below the top n
        // must be 0, or they would be ORed into pixels written later.
        m_acc |= v >> m_fill;
        m_fill += n;
        if (m_fill >= 64) {
            StoreBE64(m_out, m_acc);
            m_out += 8;
            m_fill -= 64;
            // The word took n - m_fill bits of v, and the rest moves to the top. With 60 bits held
            // and n = 10, four bits complete the word and v << 4 keeps the other six. At m_fill =
            // 0 the shift could be 64, so that case is handled apart.
            m_acc = m_fill ? v << (n - m_fill) : 0;
        }
    }
    // n bits of one value, 0 or 1.
    void Repeat(int bit, int64_t n) {
        const uint64_t w = bit ? ~uint64_t(0) : 0;
        for (; n >= 64; n -= 64) Put(w, 64);
        // Masked because Put wants zeros below the n bits; Copy does the same with its tail.
        if (n) Put(w & TopMask(int(n)), int(n));
    }
    // n bits of a row from bit pos on (9 bytes readable past every 64-bit step).
    void Copy(const BYTE* row, int64_t pos, int64_t n) {
        for (; n >= 64; n -= 64, pos += 64) Put(Bits64(row, pos), 64);
        if (n) Put(Bits64(row, pos) & TopMask(int(n)), int(n));
    }
    // The bits still held; the rest of their last byte 0.
    void Flush() {
        // Writes just the bytes that hold pending bits: with 10 bits held these are two, taken
        // from shifts 56 and 48. Without this call after the last Put the end of the row would be
        // lost.
        for (int i = 0; i < m_fill; i += 8) *m_out++ = BYTE(m_acc >> (56 - i));
        m_acc = 0;
        m_fill = 0;
    }

private:
    BYTE* m_out;
    // The top m_fill bits are pending pixels and the rest are 0, which is what lets Put simply OR
    // new bits in.
    uint64_t m_acc = 0;
    int m_fill = 0;
};

// Mask of the packing step k (1 based) for groups of 2^lg bits: blocks of 2^k bits
// every 2^(lg + k) bits.
constexpr uint64_t PackMask(int lg, int k) {
    // PackMask(1, 0) is 0x5555555555555555 and PackMask(1, 1) is 0x3333333333333333. A block of 64
    // bits is built apart, since shifting 1 by 64 is undefined.
    uint64_t m = 0;
    const int block = 1 << k, every = 1 << (lg + k);
    for (int at = 0; at < 64; at += every) m |= (block == 64 ? ~uint64_t(0) : ((uint64_t(1) << block) - 1)) << at;
    return m;
}

// Packing steps K .. 6 - LG: the bits at every 2^LG-th place, from the bottom,
// gathered into the low bits.
template <int LG, int K>
inline uint64_t PackFrom(uint64_t w) {
    if constexpr (LG + K > 6) {
        return w;
    } else {
        constexpr uint64_t mask = PackMask(LG, K);
        // Each step joins neighbouring blocks into blocks twice as long. For LG = 1 the shifts are
        // 1, 2, 4, 8 and 16. In the low byte, 01010001 becomes 00110001 and then 00001101, the
        // four wanted bits side by side.
        constexpr int shift = ((1 << LG) - 1) << (K - 1);
        return PackFrom<LG, K + 1>((w | (w >> shift)) & mask);
    }
}

// ORs every group of 2^LG bits of w (the first group in the top bits) and packs
// the 64 >> LG results into the top bits, in order.
template <int LG>
inline uint64_t FoldPack(uint64_t w) {
    if constexpr (LG == 0) {
        return w;
    } else {
        constexpr int f = 1 << LG;
        // The shifts add up to f - 1, so a group's top bit collects exactly its own f bits. The
        // lower bits also pick up bits of the next group, and the mask tops drops them.
        for (int s = 1; s < f; s <<= 1) w |= w << s;  // each group's top bit: the OR of the group
        constexpr uint64_t tops = PackMask(LG, 0);
        // The tops are moved to the bottom of their groups, packed into the low 64 >> LG bits and
        // lifted to the top, where BitWriter::Put expects them. For LG = 3 that is 8 results,
        // lifted by 56.
        return PackFrom<LG, 1>((w >> (f - 1)) & tops) << (64 - (64 >> LG));
    }
}

// Any set bit in [a, b) of a row with slack (see Bits64).
inline bool AnyBit(const BYTE* row, int64_t a, int64_t b) {
    // The loop leaves at most 64 bits for the masked test, so bits from b on never count even
    // though they are read.
    for (; b - a > 64; a += 64)
        if (Bits64(row, a)) return true;
    return (Bits64(row, a) & TopMask(int(b - a))) != 0;
}

template <int LG>
void ReduceRun(BitWriter& out, const BYTE* row, int64_t pos, int count) {
    // Each 64 source bits give per destination pixels. For LG = 3 that is 8, so a run of 20 pixels
    // takes two full words and a last one with 4; the mask there removes results that belong to
    // the columns after the run.
    constexpr int per = 64 >> LG;
    for (; count >= per; count -= per, pos += 64) out.Put(FoldPack<LG>(Bits64(row, pos)), per);
    if (count) out.Put(FoldPack<LG>(Bits64(row, pos)) & TopMask(count), count);
}

}  // namespace

// --- ink-keeping 1-bit reduction ----------------------------------------------

ImgOrReducer::ImgOrReducer(const int* lo, const int* hi, int count, int srcWidth)
    : m_lo(lo, lo + count), m_hi(hi, hi + count), m_count(count) {
    m_srcBytes = (size_t(srcWidth) + 7) / 8;
    // The 16 extra bytes are the slack Bits64 needs at the end of the row. They stay 0 because
    // Reduce writes m_srcBytes bytes at most.
    m_or.assign(m_srcBytes + 16, 0);
    // Splits the destination columns into runs that together cover 0 to count in order, since
    // Reduce writes the output strictly from left to right. A run takes in neighbours of equal
    // width whose source ranges touch.
    for (int x = 0; x < count;) {
        const int width = hi[x] - lo[x];
        int end = x + 1;
        while (end < count && hi[end] - lo[end] == width && lo[end] == hi[end - 1]) ++end;
        const int lg = std::countr_zero(unsigned(width));
        // Such runs can be folded 64 bits at a time. Shrinking 1000 columns to 250 gives width 4
        // throughout, so a single run with lg = 2. Up to width 32 a word still yields two pixels
        // or more.
        if (end - x >= 2 && width <= 32 && (width & (width - 1)) == 0) {
            m_runs.push_back({x, end - x, lo[x], lg});
        } else if (!m_runs.empty() && m_runs.back().log2 < 0) {
            // Irregular widths, such as 2, 3, 2, 3, would give a run for nearly every column. They
            // are merged into one general run, which looks its ranges up in m_lo and m_hi.
            m_runs.back().count += end - x;
        } else {
            m_runs.push_back({x, end - x, lo[x], -1});
        }
        x = end;
    }
}

void ImgOrReducer::Reduce(const BYTE* const* rows, int rowCount, BYTE flip, bool invert, BYTE* out) {
    // The OR of the rows, 16 bytes a step.
    using Block = uint64_t __attribute__((vector_size(16)));
    BYTE* acc = m_or.data();
    const size_t n = m_srcBytes;
    // Multiplying repeats the byte eight times: 0xFF gives all ones, 0x00 leaves the rows as they
    // are. After the XOR a 1 means ink for either palette order, so OR keeps ink. Padding bits can
    // turn into 1 as well, but no column range reaches them.
    const uint64_t flip64 = 0x0101010101010101ull * flip;
    const Block flips = {flip64, flip64};
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Block a, b;
        // Row 0 is read without a test, so rowCount must be at least 1. The memcpy calls allow
        // rows at any address.
        std::memcpy(&a, rows[0] + i, 16);
        a ^= flips;
        for (int r = 1; r < rowCount; ++r) {
            std::memcpy(&b, rows[r] + i, 16);
            a |= b ^ flips;
        }
        std::memcpy(acc + i, &a, 16);
    }
    // The last bytes go one by one, so the page's rows are not read beyond m_srcBytes; only the
    // accumulator has slack.
    for (; i < n; ++i) {
        BYTE a = 0;
        for (int r = 0; r < rowCount; ++r) a = BYTE(a | (rows[r][i] ^ flip));
        acc[i] = a;
    }
    BitWriter bw(out);
    for (const Run& run : m_runs) {
        switch (run.log2) {
        case 0: ReduceRun<0>(bw, acc, run.src, run.count); break;
        case 1: ReduceRun<1>(bw, acc, run.src, run.count); break;
        case 2: ReduceRun<2>(bw, acc, run.src, run.count); break;
        case 3: ReduceRun<3>(bw, acc, run.src, run.count); break;
        case 4: ReduceRun<4>(bw, acc, run.src, run.count); break;
        case 5: ReduceRun<5>(bw, acc, run.src, run.count); break;
        default: {
            uint64_t bits = 0;
            int held = 0;
            for (int x = run.x; x < run.x + run.count; ++x) {
                // The general run tests each column's own range and collects the answers from the
                // top bit down, up to 64 before they go to the writer.
                bits |= uint64_t(AnyBit(acc, m_lo[size_t(x)], m_hi[size_t(x)])) << (63 - held);
                if (++held == 64) {
                    bw.Put(bits, 64);
                    bits = 0;
                    held = 0;
                }
            }
            if (held) bw.Put(bits, held);
        }
        }
    }
    // Has to come before the inversion, which works on the finished bytes of out.
    bw.Flush();
    if (invert) {
        const size_t bytes = (size_t(m_count) + 7) / 8;
        for (size_t i = 0; i < bytes; ++i) out[i] = BYTE(~out[i]);
        // Clears the padding that the inversion has set. With 13 pixels the last byte is masked
        // with 0xF8, which keeps its five pixels.
        if (m_count & 7) out[bytes - 1] &= BYTE(0xFF << (8 - (m_count & 7)));
    }
}

int ImgPage::Flip() {
    return imgk::Guarded([&]() -> int {
        if (!Pixels()) return IMG_ERR_NO_BITMAP;
        std::vector<BYTE> tmp(m_stride);
        // Swaps rows from both ends towards the middle, so an odd height leaves its middle row
        // alone. RowPtr takes the page's row number, so the loop does not depend on the stored
        // order.
        for (int y = 0, z = m_height - 1; y < z; ++y, --z) {
            BYTE* a = RowPtr(y);
            BYTE* b = RowPtr(z);
            std::memcpy(tmp.data(), a, m_stride);
            std::memcpy(a, b, m_stride);
            std::memcpy(b, tmp.data(), m_stride);
        }
        m_region.reset();
        return IMG_SUCCESS;
    });
}

int ImgPage::Reverse() {
    return imgk::Guarded([&]() -> int {
        if (!Pixels()) return IMG_ERR_NO_BITMAP;
        std::vector<BYTE> tmp(m_stride + 1);
        m_region.reset();
        const int w = m_width;
        if (m_bpp == 1) {
            size_t used = imgk::UsedRowBytes(w, 1);
            // Mirroring whole bytes brings the row's padding to the front. A width of 13 uses 2
            // bytes and has 3 padding bits, so the copy back starts at bit 3.
            int pad = int(used * 8 - size_t(w));
            for (int y = 0; y < m_height; ++y) {
                BYTE* row = RowPtr(y);
                for (size_t i = 0; i < used; ++i) tmp[i] = g_reverseBits[row[used - 1 - i]];
                imgk::BitBlt1(row, 0, tmp.data(), pad, w, ImgCombineOp::Copy);
            }
            return IMG_SUCCESS;
        }
        if (m_bpp == 4) {
            for (int y = 0; y < m_height; ++y) {
                BYTE* row = RowPtr(y);
                // Each pixel is read from the copy, because writing the left half in place would
                // destroy the pixels needed for the right half.
                std::memcpy(tmp.data(), row, m_stride);
                for (int x = 0; x < w; ++x) imgk::SetIndex(row, x, 4, imgk::GetIndex(tmp.data(), w - 1 - x, 4));
            }
            return IMG_SUCCESS;
        }
        const size_t bpx = size_t(m_bpp / 8);
        for (int y = 0; y < m_height; ++y) {
            BYTE* row = RowPtr(y);
            std::memcpy(tmp.data(), row, size_t(w) * bpx);
            // The source starts at the last pixel and walks back while the destination walks
            // forward; the bytes within a pixel keep their order.
            const BYTE* src = tmp.data() + size_t(w - 1) * bpx;
            BYTE* dst = row;
            for (int x = 0; x < w; ++x, src -= bpx, dst += bpx) {
                switch (bpx) {
                case 4: dst[3] = src[3]; [[fallthrough]];
                case 3: dst[2] = src[2]; [[fallthrough]];
                case 2: dst[1] = src[1]; [[fallthrough]];
                default: dst[0] = src[0];
                }
            }
        }
        return IMG_SUCCESS;
    });
}

// --- rotate ----------------------------------------------------------------

namespace {

// Quarter turns clockwise, exact.
int RotateQuarter(const ImgPage& src, ImgPage& out, int quarters) {
    const int w = src.Width(), h = src.Height(), bpp = src.BitsPerPixel();
    const int nw = quarters == 2 ? w : h, nh = quarters == 2 ? h : w;
    int rc = out.Create(nw, nh, bpp);
    if (rc != IMG_SUCCESS) return rc;
    if (!imgk::WorkFits(std::max<int64_t>(src.Width(), out.Width()), std::max<int64_t>(src.Height(), out.Height())))
        return IMG_ERR_MEMORY_TOO_LOW;
    Inherit(out, src);
    std::vector<const BYTE*> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[size_t(y)] = src.RowPtr(y);
    const size_t bpx = size_t(bpp / 8);
    for (int Y = 0; Y < nh; ++Y) {
        BYTE* d = out.RowPtr(Y);
        for (int X = 0; X < nw; ++X) {
            int sx, sy;
            // Looks up the source of each destination pixel. Turning a page 3 wide and 2 high
            // once, the destination's top left pixel comes from (0, 1), the bottom left one; with
            // three turns it comes from (2, 0), the top right one.
            if (quarters == 1) {
                sx = Y;
                sy = h - 1 - X;
            } else if (quarters == 2) {
                sx = w - 1 - X;
                sy = h - 1 - Y;
            } else {
                sx = w - 1 - Y;
                sy = X;
            }
            const BYTE* s = rows[size_t(sy)];
            if (bpp <= 8) imgk::SetIndex(d, X, bpp, imgk::GetIndex(s, sx, bpp));
            else imgk::CopyPix(d + size_t(X) * bpx, s + size_t(sx) * bpx, bpx);
        }
    }
    return IMG_SUCCESS;
}

// x / d for 32-bit values by a multiplication: the estimate through
// floor(2^32 / d) is at most one below.
class Divider {
public:
    explicit Divider(uint32_t d) : m_d(d), m_m(d ? (uint64_t(1) << 32) / d : 0) {}
    uint32_t operator()(uint32_t x) const {
        uint32_t q = uint32_t((x * m_m) >> 32);
        // Corrects the estimate. For 7 / 7 the factor is 613566756, the product falls just short
        // of 2^32 and q comes out as 0; since 1 * 7 <= 7 it is raised to 1. Comparing in 64 bits
        // avoids overflow.
        if ((uint64_t(q) + 1) * m_d <= x) ++q;
        return q;
    }

private:
    uint64_t m_d, m_m;
};

// One row of a nearest-sampled 1-bit rotation: destination pixel X takes source
// pixel (u(X) >> 16, v(X) >> 16), u(X) = u0 + X ic, v(X) = v0 - X is, in 16.16
// fixed point, and fill outside the source. With 0 < ic <= 1.0 (a small angle)
// the samples step along one source row a column at a time between breaks, so
// the row is copied as runs of source bits: a run ends where v crosses to
// another row or u - X crosses to another column offset. The samples are the
// ones of taking each pixel on its own. rows: 9 bytes readable from every row's
// last used byte on.
void RotateRowRuns(const BYTE* const* rows, int64_t W, int64_t H, int64_t u0, int64_t v0, int64_t ic, int64_t is,
                   int nw, int fill, BYTE* d) {
    const int64_t FP = 1 << 16, drift = FP - ic;  // u - X falls by drift a pixel
    const Divider byDrift{uint32_t(drift)}, byStep{uint32_t(is < 0 ? -is : is)};
    BitWriter bw(d);
    int64_t off = 0, offEnd = 0;  // column offset u - X, up to (not including) offEnd
    for (int64_t X = 0; X < nw;) {
        if (X == offEnd) {
            // u less X whole pixels, so source column = X + off for as long as the integer part
            // stays the same.
            const int64_t e = u0 - X * drift;
            off = e >> 16;
            // Counts the pixels until the fraction drops below 0. With a fraction of 250 and a
            // drift of 100 it runs 250, 150, 50, so the offset lasts 3 pixels: 250 / 100 + 1.
            // Without drift it lasts to the end of the row, and byDrift must not be used.
            offEnd = drift > 0 ? X + byDrift(uint32_t(e - off * FP)) + 1 : nw;
        }
        const int64_t v = v0 - X * is, iv = v >> 16;
        const uint32_t rv = uint32_t(v - iv * FP);  // 0 .. FP - 1
        int64_t end = std::min<int64_t>(nw, offEnd);
        // v falls by is a pixel, so the row lasts while rv - k * is is not negative. For a
        // negative is v rises, and the distance to the next row is FP - 1 - rv. The + 1 counts
        // pixel X itself, so each pass moves on by at least one pixel.
        if (is > 0) end = std::min<int64_t>(end, X + byStep(rv) + 1);
        else if (is < 0) end = std::min<int64_t>(end, X + byStep(uint32_t(FP) - rv - 1) + 1);
        // Source columns a .. b - 1 of row iv; outside the page is fill.
        const int64_t a = X + off, b = end + off;
        // The unsigned comparison also catches negative rows, which turn into huge values.
        if (uint64_t(iv) >= uint64_t(H)) {
            bw.Repeat(fill, end - X);
        } else if (a >= 0 && b <= W) {
            bw.Copy(rows[size_t(iv)], a, end - X);
        } else {
            // Splits the run into fill on the left, source bits and fill on the right. With a =
            // -5, b = 20 and W = 100 it writes 5 fill bits and copies columns 0 to 19. A run
            // wholly to one side gives l = r, so nothing is copied and one fill covers it.
            const int64_t l = std::clamp<int64_t>(a, 0, W), r = std::clamp<int64_t>(b, 0, W);
            if (l > a) bw.Repeat(fill, std::min(l, b) - a);
            if (r > l) bw.Copy(rows[size_t(iv)], l, r - l);
            if (b > std::max(r, a)) bw.Repeat(fill, b - std::max(r, a));
        }
        X = end;
    }
    bw.Flush();
}

}  // namespace

int ImgPage::Rotate(int angle, int flags, COLORREF fill) {
    return imgk::Guarded([&]() -> int {
        if (!Pixels()) return IMG_ERR_NO_BITMAP;
        // The angle is in hundredths of a degree. The remainder keeps its sign in C++, so -9000
        // has to be brought to 27000 before the comparisons below.
        int a = angle % 36000;
        if (a < 0) a += 36000;
        if (a == 0) return IMG_SUCCESS;
        COLORREF fillv;
        if (!imgk::ResolveValue(*this, fill, &fillv)) return IMG_ERR_INV_PARAMETER;
        const bool grow = (flags & IMG_ROTATE_RESIZE) != 0;
        ImgPage out;
        // The exact path needs a result with swapped sides. A quarter turn of a page that is not
        // square, without IMG_ROTATE_RESIZE, keeps the old size and crops, so it goes through the
        // general sampling below.
        if ((a == 9000 || a == 27000 || a == 18000) && (grow || a == 18000 || m_width == m_height)) {
            int rc = RotateQuarter(*this, out, a / 9000);
            if (rc != IMG_SUCCESS) return rc;
            out.ChangeOrder(m_order);
            *this = std::move(out);
            return IMG_SUCCESS;
        }
        const double th = a / 100.0 * kPi / 180.0;
        const double c = std::cos(th), s = std::sin(th);
        const int w = m_width, h = m_height, bpp = m_bpp;
        int nw = w, nh = h;
        if (grow) {
            double fw = std::fabs(w * c) + std::fabs(h * s), fh = std::fabs(w * s) + std::fabs(h * c);
            // Checked while still floating point, as converting a value beyond the range of int is
            // undefined.
            if (fw > 2e9 || fh > 2e9) return IMG_ERR_NO_MEMORY;
            // The small allowance keeps rounding noise from adding a column: 200.0000000001 gives
            // 200 and not 201.
            nw = int(std::ceil(fw - 1e-6));
            nh = int(std::ceil(fh - 1e-6));
            nw = std::max(nw, 1);
            nh = std::max(nh, 1);
            }
        int rc = out.Create(nw, nh, bpp);
        if (rc != IMG_SUCCESS) return rc;
        if (!imgk::WorkFits(std::max<int64_t>(m_width, out.Width()), std::max<int64_t>(m_height, out.Height())))
            return IMG_ERR_MEMORY_TOO_LOW;
        Inherit(out, *this);
        // Every destination pixel is written below (new area with the fill value),
        // so the fresh page memory is touched once.

        // Source position of destination pixel centre (X + .5, Y + .5):
        //   sx = w/2 + dx cos + dy sin, sy = h/2 - dx sin + dy cos, d = dest - dest centre.
        const double hcx = w / 2.0, hcy = h / 2.0, dcx = nw / 2.0, dcy = nh / 2.0;
        // Blending needs pixel values that can be averaged: deep pages or the grey ramp. Other
        // palette pages fall back to the nearest pixel even when resampling is asked for.
        const bool bilinear = (flags & IMG_ROTATE_RESAMPLE) && (bpp >= 16 || IsGreyRamp8(*this));
        const int64_t FP = 1 << 16;
        // Steps per destination pixel, 65536 being one source pixel. For 1 degree ic is 65526 and
        // is is 1144.
        const int64_t ic = int64_t(std::llround(c * FP)), is = int64_t(std::llround(s * FP));
        std::vector<const BYTE*> rows(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) rows[size_t(y)] = RowPtr(y);
        const size_t bpx = size_t(bpp / 8);
        BYTE fillPix[4] = {0, 0, 0, 0};
        if (bpp > 8) imgk::SetDeep(fillPix, 0, bpp, fillv);
        const int64_t W = w, H = h;
        // Small angles of 1-bit pages: copies of runs (see RotateRowRuns), with the
        // rows that end within 9 bytes of the pixel memory read from padded copies.
        const bool runs = bpp == 1 && !bilinear && ic > 0 && std::llabs(is) <= FP / 4;
        std::vector<BYTE> padded;
        if (runs) {
            const size_t used = imgk::UsedRowBytes(w, 1);
            const BYTE* end = m_bits + m_stride * size_t(h);
            std::vector<int> near;
            for (int y = 0; y < h; ++y)
                if (size_t(end - rows[size_t(y)]) < used + 9) near.push_back(y);
            // Sized once for all the short rows, because rows will point into it and a later
            // growth would leave those pointers dangling. The 9 bytes behind each copy stay 0.
            padded.assign(near.size() * (used + 9), 0);
            for (size_t i = 0; i < near.size(); ++i) {
                BYTE* copy = padded.data() + i * (used + 9);
                std::memcpy(copy, rows[size_t(near[i])], used);
                rows[size_t(near[i])] = copy;
            }
        }

        for (int Y = 0; Y < nh; ++Y) {
            BYTE* d = out.RowPtr(Y);
            double dy = Y + 0.5 - dcy, dx0 = 0.5 - dcx;
            // The start is computed anew for each row, so the rounding of ic and is adds up over
            // one row at most and not over the page.
            double sx0 = hcx + dx0 * c + dy * s, sy0 = hcy - dx0 * s + dy * c;
            if (!bilinear) {
                // floor, like the right shifts later, rounds down: a position of -0.3 falls in
                // column -1, outside the page, where cutting towards zero would take column 0.
                int64_t u = int64_t(std::floor(sx0 * FP)), v = int64_t(std::floor(sy0 * FP));
                if (runs) {
                    RotateRowRuns(rows.data(), W, H, u, v, ic, is, nw, int(fillv & 1), d);
                } else if (bpp == 1) {
                    const int fb = int(fillv & 1);
                    for (int X = 0; X < nw; X += 8) {
                        int n = std::min(8, nw - X);
                        unsigned byte = 0;
                        for (int k = 0; k < n; ++k) {
                            int64_t iu = u >> 16, iv = v >> 16;
                            int bit = fb;
                            // As unsigned values, negative positions become huge, so one
                            // comparison for each axis covers both edges.
                            if (uint64_t(iu) < uint64_t(W) && uint64_t(iv) < uint64_t(H))
                                bit = (rows[size_t(iv)][iu >> 3] >> (7 - (iu & 7))) & 1;
                            byte |= unsigned(bit) << (7 - k);
                            u += ic;
                            v -= is;
                        }
                        if (n < 8) {
                            // The last byte may be shared with padding; bits beyond the row's
                            // width keep their value.
                            BYTE m = BYTE(0xFF << (8 - n));
                            d[X >> 3] = BYTE((d[X >> 3] & ~m) | (byte & m));
                        } else {
                            d[X >> 3] = BYTE(byte);
                        }
                    }
                } else {
                    for (int X = 0; X < nw; ++X, u += ic, v -= is) {
                        int64_t iu = u >> 16, iv = v >> 16;
                        if (uint64_t(iu) >= uint64_t(W) || uint64_t(iv) >= uint64_t(H)) {
                            if (bpp <= 8) imgk::SetIndex(d, X, bpp, int(fillv));
                            else imgk::CopyPix(d + size_t(X) * bpx, fillPix, bpx);
                            continue;
                        }
                        const BYTE* sr = rows[size_t(iv)];
                        if (bpp <= 8) imgk::SetIndex(d, X, bpp, imgk::GetIndex(sr, int(iu), bpp));
                        else imgk::CopyPix(d + size_t(X) * bpx, sr + size_t(iu) * bpx, bpx);
                    }
                }
                continue;
            }
            // Bilinear: sample at (sx - .5, sy - .5); neighbours outside take the fill colour.
            int64_t u = int64_t(std::floor((sx0 - 0.5) * FP)), v = int64_t(std::floor((sy0 - 0.5) * FP));
            for (int X = 0; X < nw; ++X, u += ic, v -= is) {
                int64_t iu = u >> 16, iv = v >> 16;
                // -1 is still let through: such a sample has its right or lower neighbour inside
                // the page, so the edge blends into the fill colour.
                if (iu < -1 || iv < -1 || iu >= W || iv >= H) {
                    if (bpp == 8) d[X] = BYTE(fillv);
                    else imgk::CopyPix(d + size_t(X) * bpx, fillPix, bpx);
                    continue;
                }
                unsigned fu = unsigned(u & 0xFFFF) >> 8, fv = unsigned(v & 0xFFFF) >> 8;  // 0..255
                // The four weights always add up to 65536. With fu = 128 and fv = 64 they are
                // 24576, 24576, 8192 and 8192.
                unsigned wts[4] = {(256 - fu) * (256 - fv), fu * (256 - fv), (256 - fu) * fv, fu * fv};
                // 16-bit pixels are kept out because their channels share bytes and have to be
                // unpacked with GetDeep first.
                if (iu >= 0 && iv >= 0 && iu + 1 < W && iv + 1 < H && bpp != 16) {
                    // Interior: all four neighbours inside the source.
                    const BYTE* p0 = rows[size_t(iv)] + size_t(iu) * bpx;
                    const BYTE* p1 = rows[size_t(iv) + 1] + size_t(iu) * bpx;
                    BYTE* q = d + size_t(X) * bpx;
                    const int nc = bpp == 8 ? 1 : 3;
                    auto same = [&](const BYTE* a, const BYTE* b) {
                        return a[0] == b[0] && (nc == 1 || (a[1] == b[1] && a[2] == b[2]));
                    };
                    if (same(p0, p0 + bpx) && same(p0, p1) && same(p0, p1 + bpx)) {
                        for (int k = 0; k < nc; ++k) q[k] = p0[k];  // flat area: nothing to blend
                    } else {
                        for (int k = 0; k < nc; ++k)
                            q[k] = BYTE((p0[k] * wts[0] + p0[size_t(k) + bpx] * wts[1] + p1[k] * wts[2] +
                                         p1[size_t(k) + bpx] * wts[3] + 32768) >> 16);
                    }
                    if (bpp == 32) q[3] = 0;
                    continue;
                }
                int64_t px[4] = {iu, iu + 1, iu, iu + 1}, py[4] = {iv, iv, iv + 1, iv + 1};
                if (bpp == 8) {
                    unsigned acc = 0;
                    for (int k = 0; k < 4; ++k) {
                        unsigned val = fillv & 0xFF;
                        if (uint64_t(px[k]) < uint64_t(W) && uint64_t(py[k]) < uint64_t(H))
                            val = rows[size_t(py[k])][px[k]];
                        acc += val * wts[k];
                    }
                    // Adding half of 65536 rounds to the nearest value. The largest sum, 255 *
                    // 65536 + 32768, fits 32 bits and still gives 255.
                    d[X] = BYTE((acc + 32768) >> 16);
                    continue;
                }
                unsigned accB = 0, accG = 0, accR = 0;
                for (int k = 0; k < 4; ++k) {
                    BYTE bb, gg, rr;
                    if (uint64_t(px[k]) < uint64_t(W) && uint64_t(py[k]) < uint64_t(H)) {
                        const BYTE* p = rows[size_t(py[k])] + size_t(px[k]) * bpx;
                        if (bpp == 16) {
                            // Unpacked to 8 bits a channel, so that the same weights serve each
                            // deep format; SetDeep packs the result again.
                            COLORREF cr = imgk::GetDeep(rows[size_t(py[k])], int(px[k]), 16);
                            rr = GetRValue(cr); gg = GetGValue(cr); bb = GetBValue(cr);
                        } else {
                            bb = p[0]; gg = p[1]; rr = p[2];
                        }
                    } else {
                        rr = GetRValue(fillv); gg = GetGValue(fillv); bb = GetBValue(fillv);
                    }
                    accB += bb * wts[k];
                    accG += gg * wts[k];
                    accR += rr * wts[k];
                }
                imgk::SetDeep(d, X, bpp, RGB((accR + 32768) >> 16, (accG + 32768) >> 16, (accB + 32768) >> 16));
            }
        }
        out.ChangeOrder(m_order);
        *this = std::move(out);
        return IMG_SUCCESS;
    });
}

// --- resize ----------------------------------------------------------------

namespace {

int MaxSpan(const std::vector<int>& lo, const std::vector<int>& hi) {
    int m = 0;
    for (size_t i = 0; i < lo.size(); ++i) m = std::max(m, hi[i] - lo[i]);
    return m;
}

// Adds a row of bytes to the column sums (or sets them).
template <typename ColSum>
void AddRow(ColSum* sums, const BYTE* row, size_t n, bool first) {
    // The first row overwrites the sums, so they need no clearing between destination rows.
    for (size_t i = 0; i < n; ++i) sums[i] = ColSum((first ? 0 : sums[i]) + row[i]);
}

// The same for 16-bit sums, 16 bytes a step.
template <>
void AddRow<uint16_t>(uint16_t* sums, const BYTE* row, size_t n, bool first) {
    using Bytes = uint8_t __attribute__((vector_size(16)));
    using Words = uint16_t __attribute__((vector_size(16)));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes b;
        std::memcpy(&b, row + i, 16);
        // Widens the low and high eight bytes to 16-bit lanes before adding. The lanes wrap
        // silently, so the caller must limit the number of rows; Resize does so by its choice of
        // ColSum.
        const Words lo = __builtin_convertvector(__builtin_shufflevector(b, b, 0, 1, 2, 3, 4, 5, 6, 7), Words);
        const Words hi = __builtin_convertvector(__builtin_shufflevector(b, b, 8, 9, 10, 11, 12, 13, 14, 15), Words);
        Words s0 = lo, s1 = hi;
        if (!first) {
            std::memcpy(&s0, sums + i, 16);
            std::memcpy(&s1, sums + i + 8, 16);
            s0 += lo;
            s1 += hi;
        }
        std::memcpy(sums + i, &s0, 16);
        std::memcpy(sums + i + 8, &s1, 16);
    }
    for (; i < n; ++i) sums[i] = uint16_t((first ? 0 : sums[i]) + row[i]);
}

// Sums of the destination pixels' columns, rounded to the nearest average.
// Division by n <= 4096 goes through m = 2^32 / n + 1: for x < 256 n,
// (x m) >> 32 is exactly x / n.
template <typename ColSum, size_t BPX>
void AverageColumns(const ColSum* sums, const std::vector<int>& xl, const std::vector<int>& xh, uint64_t rows,
                    const std::vector<uint64_t>& recip, int minLen, int bpp, BYTE* d) {
    // Three channels are averaged for 32-bit pixels too; their fourth byte is left out of the sums
    // and not written.
    constexpr size_t CH = BPX == 1 ? 1 : 3;
    const size_t nw = xl.size();
    for (size_t X = 0; X < nw; ++X) {
        const ColSum* p = sums + size_t(xl[X]) * BPX;
        const int len = xh[X] - xl[X];
        uint64_t acc[3] = {0, 0, 0};
        for (int k = 0; k < len; ++k, p += BPX) {
            acc[0] += p[0];
            if constexpr (CH == 3) {
                acc[1] += p[1];
                acc[2] += p[2];
            }
        }
        // Adding half of n rounds to nearest. With a sum of 10 over 4 pixels, 12 * (2^30 + 1) >>
        // 32 is 3, which is 2.5 rounded up. m = 0 marks an area above 4096 pixels, where the plain
        // division is used.
        const uint64_t n = uint64_t(len) * rows, half = n / 2, m = recip[size_t(len - minLen)];
        auto average = [&](uint64_t sum) { return BYTE(m ? ((sum + half) * m) >> 32 : (sum + half) / n); };
        if constexpr (CH == 1) {
            d[X] = average(acc[0]);
        } else {
            const BYTE b = average(acc[0]), g = average(acc[1]), r = average(acc[2]);
            // BPX is 3 here although the page has 16 bits, since BoxAverage summed a widened row;
            // SetDeep packs the averages back.
            if (bpp == 16) {
                imgk::SetDeep(d, int(X), 16, RGB(r, g, b));
            } else {
                BYTE* q = d + X * BPX;
                q[0] = b;
                q[1] = g;
                q[2] = r;
            }
        }
    }
}

// Box average over the covered source pixels (nearest along a growing axis) of
// an 8-bit grey, 16-, 24- or 32-bit page: the covered rows are summed per byte
// column, then the columns of each destination pixel. 16-bit rows are read as
// 24-bit ones. ColSum holds the sum of the most rows a destination row covers.
template <typename ColSum>
void BoxAverage(const ImgPage& src, ImgPage& out, const std::vector<int>& xl, const std::vector<int>& xh,
                const std::vector<int>& yl, const std::vector<int>& yh) {
    const int w = src.Width(), bpp = src.BitsPerPixel();
    const size_t bpx = bpp == 16 ? 3 : size_t(bpp / 8), cols = size_t(w) * bpx;
    std::vector<ColSum> sums(cols);
    std::vector<BYTE> wide(bpp == 16 ? cols : 0);
    // The range of column widths gives the size of the table of factors. ColumnMap's widths differ
    // by one at most, so it has one or two entries.
    int minLen = INT32_MAX, maxLen = 0;
    for (size_t X = 0; X < xl.size(); ++X) {
        minLen = std::min(minLen, xh[X] - xl[X]);
        maxLen = std::max(maxLen, xh[X] - xl[X]);
    }
    std::vector<uint64_t> recip(size_t(maxLen - minLen + 1));
    for (int Y = 0; Y < out.Height(); ++Y) {
        const int y0 = yl[size_t(Y)], y1 = yh[size_t(Y)];
        for (int y = y0; y < y1; ++y) {
            const BYTE* s = src.RowPtr(y);
            if (bpp == 16) {
                for (int x = 0; x < w; ++x) {
                    const COLORREF cr = imgk::GetDeep(s, x, 16);
                    BYTE* q = wide.data() + size_t(x) * 3;
                    q[0] = GetBValue(cr), q[1] = GetGValue(cr), q[2] = GetRValue(cr);
                }
                s = wide.data();
            }
            // Passing y == y0 makes the first covered row restart the sums.
            AddRow(sums.data(), s, cols, y == y0);
        }
        const uint64_t rows = uint64_t(y1 - y0);
        for (int len = minLen; len <= maxLen; ++len) {
            const uint64_t n = uint64_t(len) * rows;
            // Filled again for each destination row, because the number of covered rows can change
            // from one to the next and the area with it.
            recip[size_t(len - minLen)] = n <= 4096 ? (uint64_t(1) << 32) / n + 1 : 0;
        }
        BYTE* d = out.RowPtr(Y);
        // The pixel size becomes a template argument so that the inner loops run with a constant
        // step. 16-bit pages take case 3.
        switch (bpx) {
        case 1: AverageColumns<ColSum, 1>(sums.data(), xl, xh, rows, recip, minLen, bpp, d); break;
        case 3: AverageColumns<ColSum, 3>(sums.data(), xl, xh, rows, recip, minLen, bpp, d); break;
        default: AverageColumns<ColSum, 4>(sums.data(), xl, xh, rows, recip, minLen, bpp, d); break;
        }
    }
}

}  // namespace

int ImgPage::Resize(int nw, int nh, int flags) {
    return imgk::Guarded([&]() -> int {
        if (!Pixels()) return IMG_ERR_NO_BITMAP;
        if (nw <= 0 || nh <= 0) return IMG_ERR_INV_PARAMETER;
        // The same size returns before anything is created or copied.
        if (nw == m_width && nh == m_height) return IMG_SUCCESS;
        const int w = m_width, h = m_height, bpp = m_bpp;
        ImgPage out;
        int rc = out.Create(nw, nh, bpp);
        if (rc != IMG_SUCCESS) return rc;
        if (!imgk::WorkFits(std::max<int64_t>(m_width, out.Width()), std::max<int64_t>(m_height, out.Height())))
            return IMG_ERR_MEMORY_TOO_LOW;
        Inherit(out, *this);
        std::vector<int> xl, xh, yl, yh;
        ColumnMap(w, nw, xl, xh);
        ColumnMap(h, nh, yl, yh);
        const size_t bpx = size_t(bpp / 8);

        // IMG_SIZE_FAVORBLACK is tested first inside, so it wins when both flags are set.
        if (bpp == 1 && (flags & (IMG_SIZE_FAVORBLACK | IMG_SIZE_RESAMPLE))) {
            // Work on "ink" bits (1 = ink) whatever the palette order.
            const int ink = imgk::InkIndex(*this);
            const BYTE flip = ink ? 0x00 : 0xFF;
            if (flags & IMG_SIZE_FAVORBLACK) {
                // The column runs are the same for every row, so one reducer serves the whole
                // page. Passing ink == 0 as invert turns its output, where 1 is ink, back into the
                // page's palette order.
                ImgOrReducer reducer(xl.data(), xh.data(), nw, w);
                std::vector<const BYTE*> rows;
                for (int Y = 0; Y < nh; ++Y) {
                    rows.clear();
                    for (int y = yl[size_t(Y)]; y < yh[size_t(Y)]; ++y) rows.push_back(RowPtr(y));
                    reducer.Reduce(rows.data(), int(rows.size()), flip, ink == 0, out.RowPtr(Y));
                }
                out.ChangeOrder(m_order);
                *this = std::move(out);
                return IMG_SUCCESS;
            }
            // Majority of the covered pixels.
            std::vector<BYTE> acc(m_stride);
            std::vector<int> counts(static_cast<size_t>(nw));
            for (int Y = 0; Y < nh; ++Y) {
                BYTE* d = out.RowPtr(Y);
                const int y0 = yl[size_t(Y)], y1 = yh[size_t(Y)];
                std::fill(counts.begin(), counts.end(), 0);
                for (int y = y0; y < y1; ++y) {
                    const BYTE* s = RowPtr(y);
                    for (size_t i = 0; i < m_stride; ++i) acc[i] = BYTE(s[i] ^ flip);
                    // CountBits stays within each column's range, so padding bits that the XOR has
                    // set are not counted.
                    for (int X = 0; X < nw; ++X) counts[size_t(X)] += CountBits(acc.data(), xl[size_t(X)], xh[size_t(X)]);
                }
                for (int X = 0; X < nw; ++X) {
                    int area = (xh[size_t(X)] - xl[size_t(X)]) * (y1 - y0);
                    // A tie goes to ink: two ink pixels in a 2 x 2 area give 4 >= 4.
                    bool on = counts[size_t(X)] * 2 >= area;
                    imgk::SetIndex(d, X, 1, on ? ink : 1 - ink);
                }
            }
            out.ChangeOrder(m_order);
            *this = std::move(out);
            return IMG_SUCCESS;
        }

        const bool average = (flags & IMG_SIZE_RESAMPLE) && (bpp >= 16 || IsGreyRamp8(*this));
        if (!average) {
            std::vector<int> sxs(static_cast<size_t>(nw));
            // Picks the column under each destination centre, for growing and shrinking alike.
            // From 10 columns to 4 these are 1, 3, 6 and 8.
            for (int X = 0; X < nw; ++X) sxs[size_t(X)] = int((int64_t(2 * X + 1) * w) / (int64_t(2) * nw));
            for (int Y = 0; Y < nh; ++Y) {
                int sy = int((int64_t(2 * Y + 1) * h) / (int64_t(2) * nh));
                const BYTE* s = RowPtr(sy);
                BYTE* d = out.RowPtr(Y);
                if (bpp <= 8) {
                    for (int X = 0; X < nw; ++X) imgk::SetIndex(d, X, bpp, imgk::GetIndex(s, sxs[size_t(X)], bpp));
                } else {
                    for (int X = 0; X < nw; ++X) imgk::CopyPix(d + size_t(X) * bpx, s + size_t(sxs[size_t(X)]) * bpx, bpx);
                }
            }
            out.ChangeOrder(m_order);
            *this = std::move(out);
            return IMG_SUCCESS;
        }

        const int maxRows = MaxSpan(yl, yh);
        // The limits are the most rows whose sum of 255s still fits: 257 * 255 = 65535 and
        // 16843009 * 255 = 2^32 - 1. One row more could overflow a column sum.
        if (maxRows <= 257) BoxAverage<uint16_t>(*this, out, xl, xh, yl, yh);
        else if (maxRows <= 16843009) BoxAverage<uint32_t>(*this, out, xl, xh, yl, yh);
        else BoxAverage<uint64_t>(*this, out, xl, xh, yl, yh);
        // Rows were written through RowPtr in the new page's own order; the caller's order is
        // restored before the page replaces *this.
        out.ChangeOrder(m_order);
        *this = std::move(out);
        return IMG_SUCCESS;
    });
}
