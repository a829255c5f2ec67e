// The word-level 1-bit reduction, the run-copying 1-bit rotation and the
// averaging reduction, each against the pixel-by-pixel form it replaced (kept
// below as the reference) on random pages and on the corner cases.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/imaging/imgreduce.h"
#include "tests/platform/imaging/imgtest_util.h"

namespace {

// Entry 0 is black here, so ink is stored as 0 bits and any code that assumes ink is 1 gives a
// different page.
const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// --- the reference: the pixel-by-pixel forms ---------------------------------------------

void ColumnMap(int src, int n, std::vector<int>& lo, std::vector<int>& hi) {
    // Builds the half-open source span lo[i]..hi[i] behind each of the n target positions; the
    // resize references use it for columns and rows alike. The products are taken in 64 bits so
    // that position times size cannot overflow.
    lo.resize(size_t(n));
    hi.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        // When reducing, both ends are rounded up, so one span ends where the next begins and no
        // source column is skipped or counted twice. For 13 to 3 the spans are 0..5, 5..9 and
        // 9..13. With n <= src no span is empty.
        if (n <= src) {
            lo[size_t(i)] = int((int64_t(i) * src + n - 1) / n);
            hi[size_t(i)] = int((int64_t(i + 1) * src + n - 1) / n);
        } else {
            // When enlarging, the span is the one source column under the centre of the target
            // column. For 100 to 400, columns 0 to 3 read source column 0 and column 4 reads 900 /
            // 800 = 1.
            int s = int((int64_t(2 * i + 1) * src) / (int64_t(2) * n));
            lo[size_t(i)] = s;
            hi[size_t(i)] = s + 1;
        }
    }
}

// Pixels are stored from the high bit down, and b is exclusive, so an empty span gives false.
bool AnyBitRef(const BYTE* row, int a, int b) {
    for (int x = a; x < b; ++x)
        if ((row[x >> 3] >> (7 - (x & 7))) & 1) return true;
    return false;
}

void PutBit(BYTE* row, int x, bool on) {
    // Pixel 10 is mask 0x20 in byte 1. The other seven bits of the byte keep their values, which
    // lets callers build a row in any order.
    const BYTE m = BYTE(0x80 >> (x & 7));
    row[x >> 3] = on ? BYTE(row[x >> 3] | m) : BYTE(row[x >> 3] & ~m);
}

void Inherit(ImgPage& out, const ImgPage& src) {
    out.SetResolution(src.XResolution(), src.YResolution());
    // Above 8 bits the count is passed as 0, so no palette is carried over to a true-colour page.
    out.SetPalette(src.Palette(), src.BitsPerPixel() <= 8 ? src.PaletteCount() : 0);
}

// Returns the palette index of the darker entry, which is the bit value that the reduction must
// preserve. When both entries are equally bright, index 1 counts as ink.
int InkIndex(const ImgPage& pg) {
    const RGBQUAD* p = pg.Palette();
    const int i0 = ImgIntensity(p[0].rgbRed, p[0].rgbGreen, p[0].rgbBlue);
    const int i1 = ImgIntensity(p[1].rgbRed, p[1].rgbGreen, p[1].rgbBlue);
    return i1 <= i0 ? 1 : 0;
}

// Resize with IMG_SIZE_FAVORBLACK of a 1-bit page.
void ResizeInkRef(const ImgPage& src, int nw, int nh, ImgPage& out) {
    const int w = src.Width(), h = src.Height();
    ASSERT_EQ(out.Create(nw, nh, 1), IMG_SUCCESS);
    Inherit(out, src);
    std::vector<int> xl, xh, yl, yh;
    ColumnMap(w, nw, xl, xh);
    ColumnMap(h, nh, yl, yh);
    const int ink = InkIndex(src);
    // The XOR turns ink into 1 bits whatever the palette order, so a plain OR over the rows means
    // "some row has ink here".
    const BYTE flip = ink ? 0x00 : 0xFF;
    // One source row wide: it collects the OR of all the rows in a target row's span, and the
    // columns are then tested once on the result.
    std::vector<BYTE> acc(size_t(src.BytesPerLine()));
    for (int Y = 0; Y < nh; ++Y) {
        std::fill(acc.begin(), acc.end(), BYTE(0));
        for (int y = yl[size_t(Y)]; y < yh[size_t(Y)]; ++y) {
            const BYTE* s = src.RowPtr(y);
            // Padding bits are flipped and merged as well, but they have no effect because the
            // column spans end at w.
            for (size_t i = 0; i < acc.size(); ++i) acc[i] |= BYTE(s[i] ^ flip);
        }
        for (int X = 0; X < nw; ++X) {
            const bool on = AnyBitRef(acc.data(), xl[size_t(X)], xh[size_t(X)]);
            // Writes the pixel back in the page's own polarity. Only the nw pixels are set, so
            // padding stays as Create left it, and SameRows holds Resize to those same padding
            // bits.
            PutBit(out.RowPtr(Y), X, on ? ink : 1 - ink);
        }
    }
    out.ChangeOrder(src.Order());
}

// Rotate of a 1-bit page by an angle that is not a quarter turn, nearest pixel.
void RotateMonoRef(const ImgPage& src, int angle, bool grow, int fillBit, ImgPage& out) {
    // Angles are in hundredths of a degree. The remainder keeps the sign of the angle, so -50
    // becomes 35950 after the correction, and 36050 becomes 50.
    int a = angle % 36000;
    if (a < 0) a += 36000;
    const double th = a / 100.0 * 3.14159265358979323846 / 180.0;
    const double c = std::cos(th), s = std::sin(th);
    const int w = src.Width(), h = src.Height();
    int nw = w, nh = h;
    if (grow) {
        const double fw = std::fabs(w * c) + std::fabs(h * s), fh = std::fabs(w * s) + std::fabs(h * c);
        // The page grows to the bounding box of the turned page. The 1e-6 keeps rounding noise in
        // the sine and cosine from adding a column, while a real excess still counts: a 1x1 page
        // turned by 0.01 degree measures about 1.00017 and becomes 2 wide.
        nw = std::max(int(std::ceil(fw - 1e-6)), 1);
        nh = std::max(int(std::ceil(fh - 1e-6)), 1);
    }
    ASSERT_EQ(out.Create(nw, nh, 1), IMG_SUCCESS);
    Inherit(out, src);
    const double hcx = w / 2.0, hcy = h / 2.0, dcx = nw / 2.0, dcy = nh / 2.0;
    const int64_t FP = 1 << 16;
    // Steps in 16.16 fixed point. At 0.5 degree they are 65534 and 572. Which pixel is picked
    // close to a pixel edge depends on this rounding, so a change to the arithmetic here changes
    // the expected bits.
    const int64_t ic = int64_t(std::llround(c * FP)), is = int64_t(std::llround(s * FP));
    for (int Y = 0; Y < nh; ++Y) {
        const double dy = Y + 0.5 - dcy, dx0 = 0.5 - dcx;
        // Maps the centre of the first target pixel in the row back into the source, turning about
        // the two page centres. Starting each row afresh from doubles keeps the rounding error of
        // the steps from building up down the page.
        const double sx0 = hcx + dx0 * c + dy * s, sy0 = hcy - dx0 * s + dy * c;
        int64_t u = int64_t(std::floor(sx0 * FP)), v = int64_t(std::floor(sy0 * FP));
        // One pixel to the right in the target moves by +cos across and -sin down in the source,
        // hence the opposite signs of the two steps.
        for (int X = 0; X < nw; ++X, u += ic, v -= is) {
            // The shift rounds towards minus infinity, so a position just left of the page gives
            // -1 and is rejected below. A division would round it to 0 and pull in the edge
            // column.
            const int64_t iu = u >> 16, iv = v >> 16;
            int bit = fillBit;
            // Target pixels that map outside the source keep the fill bit; the range test must
            // come before the row is read.
            if (iu >= 0 && iu < w && iv >= 0 && iv < h) bit = (src.RowPtr(int(iv))[iu >> 3] >> (7 - (iu & 7))) & 1;
            PutBit(out.RowPtr(Y), X, bit);
        }
    }
    out.ChangeOrder(src.Order());
}

// Blue, green and red of pixel x of a row (16 bits: x1r5g5b5, each 5 bits widened to 8).
void Channels(const BYTE* row, int x, int bpp, unsigned v[3]) {
    if (bpp == 16) {
        const unsigned w = row[x * 2] | (row[x * 2 + 1] << 8);
        const unsigned r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
        // Repeating the top bits in the low ones spreads 0..31 over the whole of 0..255: 31
        // becomes 255 and 16 becomes 132. Shifting alone would stop at 248.
        v[0] = (b << 3) | (b >> 2), v[1] = (g << 3) | (g >> 2), v[2] = (r << 3) | (r >> 2);
        return;
    }
    // For 32 bits the fourth byte is skipped, so it does not take part in the average.
    for (int k = 0; k < 3; ++k) v[k] = row[size_t(x) * size_t(bpp / 8) + size_t(k)];
}

// Resize with IMG_SIZE_RESAMPLE of an 8-bit grey, 16-, 24- or 32-bit page.
void ResizeAverageRef(const ImgPage& src, int nw, int nh, ImgPage& out) {
    const int w = src.Width(), h = src.Height(), bpp = src.BitsPerPixel();
    ASSERT_EQ(out.Create(nw, nh, bpp), IMG_SUCCESS);
    Inherit(out, src);
    std::vector<int> xl, xh, yl, yh;
    ColumnMap(w, nw, xl, xh);
    ColumnMap(h, nh, yl, yh);
    // An 8-bit page has one channel, its byte being averaged directly as a grey level, which is
    // why its palette has to be a grey ramp. The deeper formats have three.
    const size_t bpx = size_t(bpp / 8), ch = bpp == 8 ? 1 : 3;
    // Running totals for one target row, ch values per pixel, cleared before the next row. They
    // are 64 bits wide so that large spans cannot overflow them.
    std::vector<uint64_t> sums(size_t(nw) * ch);
    for (int Y = 0; Y < nh; ++Y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = yl[size_t(Y)]; y < yh[size_t(Y)]; ++y) {
            const BYTE* s = src.RowPtr(y);
            for (int X = 0; X < nw; ++X)
                for (int x = xl[size_t(X)]; x < xh[size_t(X)]; ++x) {
                    // The first element already holds the grey value of an 8-bit pixel; for deeper
                    // pages Channels overwrites all three.
                    unsigned v[3] = {s[x], 0, 0};
                    if (bpp > 8) Channels(s, x, bpp, v);
                    for (size_t k = 0; k < ch; ++k) sums[size_t(X) * ch + k] += v[k];
                }
        }
        BYTE* d = out.RowPtr(Y);
        for (int X = 0; X < nw; ++X) {
            // The number of source pixels in the box. ColumnMap gives spans of at least one
            // position, so this is not zero.
            const uint64_t n = uint64_t(xh[size_t(X)] - xl[size_t(X)]) * uint64_t(yh[size_t(Y)] - yl[size_t(Y)]);
            BYTE v[3];
            // Adding half the count rounds to nearest, with halves going up: a sum of 10 over 4
            // pixels is (10 + 2) / 4 = 3.
            for (size_t k = 0; k < ch; ++k) v[k] = BYTE((sums[size_t(X) * ch + k] + n / 2) / n);
            if (bpp == 16) {
                // Back to 5 bits by dropping the low three, which undoes the widening exactly for
                // a flat area: 132 gives 16 again. Bit 15 comes out as 0.
                const unsigned w16 = unsigned((v[2] >> 3) << 10) | unsigned((v[1] >> 3) << 5) | unsigned(v[0] >> 3);
                d[X * 2] = BYTE(w16 & 0xFF);
                d[X * 2 + 1] = BYTE(w16 >> 8);
            } else {
                // On 32-bit pages byte 3 is not written and keeps what Create put there.
                for (size_t k = 0; k < ch; ++k) d[size_t(X) * bpx + k] = v[k];
            }
        }
    }
    // Create was called without a row order, so the source's order is applied once the rows are
    // filled; SameRows compares it.
    out.ChangeOrder(src.Order());
}

// --- pages ----------------------------------------------------------------------------------

// Random ink of about percent in 100 of the pixels, padding bits random too.
void RandomMono(ImgPage& pg, int w, int h, unsigned seed, int percent, bool blackFirst = false,
                ImgOrder order = ImgOrder::TopDown) {
    ASSERT_EQ(pg.Create(w, h, 1, order), IMG_SUCCESS);
    pg.SetPalette(blackFirst ? kBlackWhite : kWhiteBlack, 2);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        BYTE* row = pg.RowPtr(y);
        // Running over whole rows rather than w pixels puts noise in the padding, so a reduction
        // that let padding leak into its last column would show up against the reference.
        for (int i = 0; i < pg.BytesPerLine() * 8; ++i) {
            const bool ink = int(rng() % 100) < percent;
            // With black first, an ink pixel is a 0 bit, so the comparison inverts the bit exactly
            // when blackFirst is set.
            PutBit(row, i, ink != blackFirst);
        }
    }
}

// Rows compared byte by byte, padding included.
::testing::AssertionResult SameRows(const ImgPage& a, const ImgPage& b) {
    // The sizes and row lengths are settled first because the memcmp below relies on both pages
    // having equally long rows.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel() ||
        a.BytesPerLine() != b.BytesPerLine())
        return ::testing::AssertionFailure() << "size " << a.Width() << "x" << a.Height() << " against "
                                             << b.Width() << "x" << b.Height();
    if (a.Order() != b.Order()) return ::testing::AssertionFailure() << "row order";
    // Of the palette only the entry count is compared, not the colours.
    if (a.XResolution() != b.XResolution() || a.PaletteCount() != b.PaletteCount())
        return ::testing::AssertionFailure() << "resolution or palette";
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.RowPtr(y), b.RowPtr(y), size_t(a.BytesPerLine())) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

}  // namespace

// --- 1-bit reduction ----------------------------------------------------------------------

TEST(ImgReduceInk, ResizeFavorBlackMatchesThePixelByPixelForm) {
    // The sizes mix whole ratios (1000 to 250), ratios just off whole (1001 to 250), spans as wide
    // as 64 columns (4096 to 64), single rows and columns, and pages that shrink one way while
    // growing the other (100x20 to 400x5). 2000 to 1999 has spans of one column except for a
    // single span of two.
    struct Case {
        int w, h, nw, nh;
    } cases[] = {
        {1000, 800, 250, 200},  {1001, 803, 250, 200}, {13, 11, 3, 2},     {64, 64, 16, 16},  {65, 65, 16, 16},
        {33, 40, 16, 20},       {31, 9, 15, 4},        {256, 8, 32, 1},    {4096, 4, 64, 2},  {4096, 3, 128, 1},
        {2048, 2, 64, 1},       {1000, 10, 333, 3},    {1000, 10, 7, 9},   {97, 50, 13, 49},  {640, 40, 80, 5},
        {640, 40, 40, 5},       {640, 40, 20, 5},      {1, 2, 1, 1},       {1, 40, 1, 10},    {40, 1, 10, 1},
        {1, 1000, 1, 1},        {1000, 1, 1, 1},       {9, 9, 1, 1},       {100, 20, 400, 5}, {100, 20, 25, 80},
        {8, 8, 7, 7},           {2000, 30, 1999, 29},  {129, 7, 64, 3},    {500, 3, 125, 2},
    };
    unsigned seed = 1;
    for (const Case& c : cases)
        for (bool blackFirst : {false, true})
            for (ImgOrder order : {ImgOrder::TopDown, ImgOrder::BottomUp})
                for (int percent : {50, 3}) {
                    ImgPage page, ref;
                    RandomMono(page, c.w, c.h, seed++, percent, blackFirst, order);
                    page.SetResolution(300, 200);
                    // The reference is made first, because Resize replaces the contents of page
                    // itself.
                    ResizeInkRef(page, c.nw, c.nh, ref);
                    ASSERT_EQ(page.Resize(c.nw, c.nh, IMG_SIZE_FAVORBLACK), IMG_SUCCESS);
                    EXPECT_TRUE(SameRows(page, ref)) << c.w << "x" << c.h << " -> " << c.nw << "x" << c.nh
                                                     << (blackFirst ? " black first" : "") << " ink " << percent;
                }
}

// Drives ImgOrReducer directly with hand-made spans, which reaches widths, mixtures and starting
// offsets that a resize of a whole page would not produce. The layouts list pairs of span width
// and repeat count.
TEST(ImgReduceInk, ReducerTakesEveryRunWidthAtAnyBitOffset) {
    // Spans built from runs of one width each, starting at odd bit offsets;
    // every row count, flip and inversion against the bit-by-bit OR.
    const std::vector<std::vector<std::pair<int, int>>> layouts = {
        {{1, 300}},                     // a plain copy
        {{2, 150}}, {{4, 75}}, {{8, 40}}, {{16, 20}}, {{32, 9}},
        {{64, 5}}, {{3, 100}}, {{5, 7}, {4, 30}, {6, 2}, {4, 9}},
        {{4, 1}, {2, 1}, {4, 1}, {8, 1}},  // runs of one column each
        {{32, 1}, {16, 3}, {1, 70}, {8, 17}, {2, 65}},
        {{100, 2}, {200, 1}, {1, 1}},
    };
    std::mt19937 rng(5);
    for (const auto& layout : layouts)
        for (int start : {0, 1, 3, 7, 8, 13}) {
            std::vector<int> lo, hi;
            // Spans follow each other without gaps: {3, 100} from start 7 gives 7..10, 10..13 and
            // so on.
            int x = start;
            for (auto [width, count] : layout)
                for (int i = 0; i < count; ++i, x += width) {
                    lo.push_back(x);
                    hi.push_back(x + width);
                }
            // Up to 8 unused columns follow the last span, so the reducer cannot take the end of
            // the spans for the end of the row.
            const int srcWidth = x + int(rng() % 9);
            const int count = int(lo.size());
            // One reducer serves all 20 combinations of row count, flip and inversion, so a result
            // that depended on an earlier Reduce call would fail here.
            ImgOrReducer reducer(lo.data(), hi.data(), count, srcWidth);
            for (int rowCount = 1; rowCount <= 5; ++rowCount)
                for (BYTE flip : {BYTE(0), BYTE(0xFF)})
                    for (bool invert : {false, true}) {
                        // The rows have exactly the bytes that srcWidth needs, without rounding up
                        // to a word.
                        std::vector<std::vector<BYTE>> rows(size_t(rowCount), std::vector<BYTE>((size_t(srcWidth) + 7) / 8));
                        std::vector<const BYTE*> ptrs;
                        for (auto& r : rows) {
                            // About one byte in six is random and the rest are blank after the
                            // flip. Denser rows would make nearly every wide span come out set and
                            // hide mistakes.
                            for (BYTE& b : r) b = BYTE(rng() % 6 == 0 ? rng() : (flip ? 0xFF : 0));
                            ptrs.push_back(r.data());
                        }
                        // Four extra bytes and the 0xA5 pattern catch writes past the end: the
                        // whole vectors are compared, so the bytes behind the result must keep the
                        // pattern.
                        std::vector<BYTE> out((size_t(count) + 7) / 8 + 4, 0xA5), want(out);
                        for (int X = 0; X < count; ++X) {
                            bool on = false;
                            for (const auto& r : rows)
                                for (int b = lo[size_t(X)]; b < hi[size_t(X)]; ++b)
                                    on |= (((r[size_t(b) >> 3] ^ flip) >> (7 - (b & 7))) & 1) != 0;
                            PutBit(want.data(), X, on != invert);
                        }
                        // The unused bits of the last byte must be 0, even with invert set. For
                        // 300 spans these are bits 300 to 303.
                        for (int b = count; b < ((count + 7) & ~7); ++b) PutBit(want.data(), b, false);
                        reducer.Reduce(ptrs.data(), rowCount, flip, invert, out.data());
                        // layout is a reference into layouts, so the pointer difference is its
                        // index in the list.
                        ASSERT_EQ(out, want) << "layout " << &layout - layouts.data() << " start " << start
                                             << " rows " << rowCount << " flip " << int(flip) << " invert " << invert;
                    }
        }
}

// --- 1-bit rotation -------------------------------------------------------------------------

TEST(ImgRotateMono, SmallAnglesSampleTheSamePixelsAsPixelByPixel) {
    const int sizes[][2] = {{1, 1},  {1, 9},   {9, 1},   {7, 5},    {31, 33},  {33, 31},
                            {64, 64}, {65, 3}, {200, 150}, {1000, 37}, {37, 700}};
    // Angles lie close to no turn, a half turn and a full turn from both sides, and also below 0
    // and above 36000. Multiples of 9000 must stay out, since the reference does not cover quarter
    // turns.
    const int angles[] = {1, 2, 17, 50, 99, 100, 333, 700, 1000, 1400, 1450, 1460, 2000, 4500,
                          17999, 18001, 35999, 35998, 35950, 35000, 34600, 34550, 34540, -50, 36050};
    unsigned seed = 100;
    for (const auto& sz : sizes)
        for (int angle : angles)
            for (bool grow : {true, false}) {
                ++seed;
                // Palette order, fill bit, ink density and row order are taken from the seed
                // instead of from further nested loops, so a failing case repeats exactly.
                const bool blackFirst = seed % 3 == 0;
                const int fillBit = int(seed % 2);
                ImgPage page, ref;
                RandomMono(page, sz[0], sz[1], seed, seed % 4 ? 50 : 5, blackFirst,
                           seed % 5 ? ImgOrder::TopDown : ImgOrder::BottomUp);
                RotateMonoRef(page, angle, grow, fillBit, ref);
                // The fill is given as a palette index, so the expected bit does not depend on
                // which entry is white.
                ASSERT_EQ(page.Rotate(angle, grow ? IMG_ROTATE_RESIZE | IMG_ROTATE_RESAMPLE : 0,
                                      IMG_PALETTE_INDEX | unsigned(fillBit)),
                          IMG_SUCCESS);
                EXPECT_TRUE(SameRows(page, ref)) << sz[0] << "x" << sz[1] << " by " << angle << (grow ? " grown" : "");
            }
    // White given as a colour fills with the palette's white entry.
    for (bool blackFirst : {false, true}) {
        ImgPage page, ref;
        RandomMono(page, 300, 200, 9, 20, blackFirst);
        RotateMonoRef(page, 50, true, blackFirst ? 1 : 0, ref);
        ASSERT_EQ(page.Rotate(50, IMG_ROTATE_RESIZE | IMG_ROTATE_RESAMPLE, RGB(255, 255, 255)), IMG_SUCCESS);
        EXPECT_TRUE(SameRows(page, ref)) << blackFirst;
    }
}

// Checks quarter turns against index arithmetic instead of RotateMonoRef: each pixel must equal
// one source pixel, with no fill and no sampling. The odd sizes put row ends in the middle of a
// byte.
TEST(ImgRotateMono, QuarterTurnsStayExactCopies) {
    const int sizes[][2] = {{1, 1}, {1, 40}, {40, 1}, {33, 9}, {64, 65}, {127, 31}};
    for (const auto& sz : sizes) {
        ImgPage src;
        RandomMono(src, sz[0], sz[1], unsigned(sz[0] * 100 + sz[1]), 40);
        for (int quarters = 1; quarters <= 3; ++quarters) {
            ImgPage page;
            page.CopyFrom(src);
            ASSERT_EQ(page.Rotate(9000 * quarters, IMG_ROTATE_RESIZE | IMG_ROTATE_RESAMPLE, RGB(255, 255, 255)),
                      IMG_SUCCESS);
            const int w = sz[0], h = sz[1];
            ASSERT_EQ(page.Width(), quarters == 2 ? w : h);
            ASSERT_EQ(page.Height(), quarters == 2 ? h : w);
            for (int y = 0; y < page.Height(); ++y)
                for (int x = 0; x < page.Width(); ++x) {
                    // One quarter turn is clockwise: on a 33x9 page the result is 9x33 and its top
                    // left pixel comes from (0, 8), the source's bottom left. Three quarters take
                    // it from (32, 0), and a half turn from (32, 8).
                    const int sx = quarters == 1 ? y : quarters == 2 ? w - 1 - x : w - 1 - y;
                    const int sy = quarters == 1 ? h - 1 - x : quarters == 2 ? h - 1 - y : x;
                    ASSERT_EQ(IsInk(page, x, y), IsInk(src, sx, sy)) << w << "x" << h << " " << quarters;
                }
        }
    }
}

TEST(ImgRotateMono, InkLandsWithinAPixelOfTheExactRotation) {
    // Lines, a thick bar and dots; every ink pixel of the result maps back, by the
    // exact rotation about the page centres, to within a pixel of source ink, and
    // the amount of ink stays.
    ImgPage src;
    MakePage(src, 517, 389, 1);
    for (int x = 20; x < 500; ++x) src.PutPixelColor(x, 100, IMG_PALETTE_INDEX | 1);
    for (int y = 10; y < 380; ++y) src.PutPixelColor(260, y, IMG_PALETTE_INDEX | 1);
    for (int y = 300; y < 340; ++y)
        for (int x = 50; x < 450; ++x) src.PutPixelColor(x, y, IMG_PALETTE_INDEX | 1);
    std::mt19937 rng(3);
    for (int i = 0; i < 500; ++i) src.PutPixelColor(int(rng() % 517), int(rng() % 389), IMG_PALETTE_INDEX | 1);
    // Counted from the finished page because the random dots may fall on each other or on the
    // lines.
    int srcInk = 0;
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) srcInk += IsInk(src, x, y);
    for (int angle : {1, 50, 333, 1000, 35999, 35950, 34700}) {
        ImgPage pg;
        pg.CopyFrom(src);
        ASSERT_EQ(pg.Rotate(angle, IMG_ROTATE_RESIZE | IMG_ROTATE_RESAMPLE, RGB(255, 255, 255)), IMG_SUCCESS);
        const double th = angle / 100.0 * 3.14159265358979323846 / 180.0, c = std::cos(th), s = std::sin(th);
        int ink = 0, stray = 0;
        for (int Y = 0; Y < pg.Height(); ++Y)
            for (int X = 0; X < pg.Width(); ++X) {
                if (!IsInk(pg, X, Y)) continue;
                ++ink;
                const double dx = X + 0.5 - pg.Width() / 2.0, dy = Y + 0.5 - pg.Height() / 2.0;
                // The same backward mapping as in RotateMonoRef, but in doubles for every pixel,
                // so it is independent of the fixed-point steps.
                const double sx = src.Width() / 2.0 + dx * c + dy * s, sy = src.Height() / 2.0 - dx * s + dy * c;
                bool near = false;
                // The loops cover the source pixels whose centres may lie within 1 of the mapped
                // point, and the test inside drops the surplus. For sx = 10.3 columns 8 to 10 are
                // tried, and 8 is rejected because its centre is 1.8 away.
                for (int j = int(std::floor(sy - 1.5)); j <= int(std::floor(sy + 0.5)) && !near; ++j)
                    for (int i = int(std::floor(sx - 1.5)); i <= int(std::floor(sx + 0.5)) && !near; ++i)
                        near = std::fabs(i + 0.5 - sx) <= 1 && std::fabs(j + 0.5 - sy) <= 1 && IsInk(src, i, j);
                stray += !near;
            }
        EXPECT_EQ(stray, 0) << angle;
        // Nearest-pixel sampling can drop or repeat single pixels, so the count may drift by 2
        // percent. The lines and the bar alone make 16809 ink pixels, which allows at least 336.
        EXPECT_NEAR(ink, srcInk, srcInk / 50) << angle;
    }
}

// --- averaging reduction --------------------------------------------------------------------

TEST(ImgResizeAverage, MatchesThePixelByPixelAverage) {
    // Besides plain reductions there are single pixels, one axis growing while the other shrinks,
    // 5000 columns averaged into one, and 99x97 to 33x97, where the rows pass through one to one.
    struct Case {
        int w, h, nw, nh;
    } cases[] = {
        {400, 300, 100, 75}, {401, 303, 100, 75}, {64, 64, 16, 16}, {13, 11, 3, 2},   {1, 1, 1, 2},
        {1, 40, 1, 10},      {40, 1, 10, 1},      {9, 9, 1, 1},     {300, 20, 7, 19}, {20, 300, 19, 7},
        {50, 40, 200, 10},   {50, 40, 10, 160},   {5000, 3, 1, 1},  {3, 5000, 2, 1},  {99, 97, 33, 97},
    };
    unsigned seed = 40;
    for (int bpp : {8, 16, 24, 32})
        for (const Case& c : cases)
            for (ImgOrder order : {ImgOrder::TopDown, ImgOrder::BottomUp}) {
                ImgPage page, ref;
                ASSERT_EQ(page.Create(c.w, c.h, bpp, order), IMG_SUCCESS);
                // MakePage takes no row order, so the order is set again afterwards.
                if (bpp == 8) MakePage(page, c.w, c.h, 8), page.ChangeOrder(order);
                Scramble(page, seed++);
                // Bit 15 of 16 bits and byte 3 of 32 bits hold no colour.
                for (int y = 0; y < c.h && (bpp == 16 || bpp == 32); ++y)
                    for (int x = 0; x < c.w; ++x) {
                        // The reference writes neither of these, so they are cleared in the input
                        // to keep the byte comparison about colour alone.
                        if (bpp == 16) page.RowPtr(y)[size_t(x) * 2 + 1] &= 0x7F;
                        else page.RowPtr(y)[size_t(x) * 4 + 3] = 0;
                    }
                ResizeAverageRef(page, c.nw, c.nh, ref);
                ASSERT_EQ(page.Resize(c.nw, c.nh, IMG_SIZE_RESAMPLE), IMG_SUCCESS);
                EXPECT_TRUE(SameRows(page, ref)) << bpp << " bits " << c.w << "x" << c.h << " -> " << c.nw << "x"
                                                 << c.nh;
            }
}
