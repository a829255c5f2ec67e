// Colour-resolution conversion, grey scale, binarisation, halftoning,
// inversion, the intensity histogram and the bit counts behind it.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/imaging/imgbits.h"

#include "tests/platform/imaging/imgtest_util.h"

namespace {

// Gives the real colour at any depth. A pixel of a palette page comes back as a flagged index,
// whose low byte selects the entry; other pixels are returned unchanged.
COLORREF ColourAt(const ImgPage& pg, int x, int y) {
    COLORREF v = pg.GetPixelColor(x, y);
    if (v & IMG_PALETTE_INDEX) {
        const RGBQUAD& q = pg.Palette()[v & 0xFF];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    return v;
}

// A 24-bit page of a handful of colours.
void Patchwork(ImgPage& pg, int w, int h) {
    ASSERT_EQ(pg.Create(w, h, 24), IMG_SUCCESS);
    // Patches are 3 pixels wide and 2 high and run through the list in order, so in row 0 the
    // pixels 0, 3, 6 and 12 are white, black, red and blue. The tests below rely on these
    // positions.
    const COLORREF colours[] = {RGB(255, 255, 255), RGB(0, 0, 0), RGB(200, 30, 30), RGB(20, 180, 40),
                                RGB(10, 20, 230), RGB(128, 128, 128), RGB(250, 240, 10)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pg.PutPixelColor(x, y, colours[(x / 3 + y / 2) % 7]);
}

double MeanIntensity(const ImgPage& pg) {
    double s = 0;
    for (int y = 0; y < pg.Height(); ++y)
        for (int x = 0; x < pg.Width(); ++x) {
            COLORREF c = ColourAt(pg, x, y);
            s += ImgIntensity(GetRValue(c), GetGValue(c), GetBValue(c));
        }
    // On a page of pure black and white this is 255 times the share of white pixels, which is how
    // the dither and halftone tests read a tone.
    return s / (double(pg.Width()) * pg.Height());
}

}  // namespace

TEST(ImgColour, FewColoursSurviveRoundTripsThroughEveryDepth) {
    ImgPage src;
    Patchwork(src, 31, 17);
    // Seven colours fit a 4-bit palette exactly, so no depth in the list may lose anything. Going
    // back to 24 bits makes the pages comparable pixel by pixel.
    for (int bits : {4, 8, 24, 32}) {
        ImgPage pg;
        pg.CopyFrom(src);
        ASSERT_EQ(pg.ColorRes(bits, IMG_CRF_NODITHER), IMG_SUCCESS) << bits;
        EXPECT_EQ(pg.BitsPerPixel(), bits);
        if (bits <= 8) {
            EXPECT_EQ(pg.PaletteCount(), 7);  // exact colours, no more
        }
        ASSERT_EQ(pg.ColorRes(24, IMG_CRF_NODITHER), IMG_SUCCESS);
        EXPECT_TRUE(SamePixels(pg, src)) << bits;
    }
    // 1 bit -> 24 -> 8 -> 1 with the page's own palette keeps every pixel.
    ImgPage bw;
    MakePage(bw, 29, 9, 1);
    Scramble(bw, 4);
    ImgPage orig;
    orig.CopyFrom(bw);
    ASSERT_EQ(bw.ColorRes(24, 0), IMG_SUCCESS);
    ASSERT_EQ(bw.ColorRes(8, 0), IMG_SUCCESS);
    // The palette is passed to fix the order of the two entries; without one, the conversion to
    // one bit puts black first.
    ASSERT_EQ(bw.ColorRes(1, 0, kWhiteBlack, 2), IMG_SUCCESS);
    EXPECT_TRUE(SamePixels(bw, orig));
    // 16 bits keep 5 bits per channel.
    ImgPage p16;
    p16.CopyFrom(src);
    ASSERT_EQ(p16.ColorRes(16, 0), IMG_SUCCESS);
    COLORREF c = p16.GetPixelColor(6, 0);
    // Five bits leave 32 levels, 8 apart, hence the tolerance.
    EXPECT_NEAR(GetRValue(c), 200, 8);
    EXPECT_NEAR(GetBValue(c), 30, 8);
}

TEST(ImgColour, ConversionToAGivenPaletteMapsToNearestEntries) {
    ImgPage pg;
    Patchwork(pg, 20, 10);
    RGBQUAD pal[256];
    ImgFixedPalette(4, pal);
    ASSERT_EQ(pg.ColorRes(4, IMG_CRF_NODITHER, pal, 16), IMG_SUCCESS);
    // A given palette is taken over whole, although the page has just seven colours; a palette
    // built by the conversion itself holds only the colours used.
    EXPECT_EQ(pg.PaletteCount(), 16);
    EXPECT_EQ(std::memcmp(pg.Palette(), pal, 16 * sizeof(RGBQUAD)), 0);
    EXPECT_EQ(ColourAt(pg, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(ColourAt(pg, 3, 0), RGB(0, 0, 0));
    EXPECT_EQ(ColourAt(pg, 12, 0), RGB(0, 0, 255));  // (10, 20, 230) nearest pure blue
    // Too many colours for the depth.
    EXPECT_EQ(pg.ColorRes(1, 0, pal, 16), IMG_ERR_INV_PARAMETER);
    // Two different refusals: above, the depth is valid but holds 2 entries and not 16; here the
    // depth itself does not exist.
    EXPECT_EQ(pg.ColorRes(3, 0), IMG_ERR_IMAGE_TYPE);
}

TEST(ImgColour, OptimisedPaletteOfManyColoursStaysClose) {
    ImgPage pg;
    ASSERT_EQ(pg.Create(64, 64, 24), IMG_SUCCESS);
    // Red follows x and green follows y, so all 4096 pixels differ in colour and 256 entries
    // cannot hold them exactly.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) pg.PutPixelColor(x, y, RGB(x * 4, y * 4, (x + y) * 2));
    ImgPage orig;
    orig.CopyFrom(pg);
    ASSERT_EQ(pg.ColorRes(8, IMG_CRF_NODITHER), IMG_SUCCESS);
    EXPECT_GT(pg.PaletteCount(), 128);
    EXPECT_LE(pg.PaletteCount(), 256);
    double err = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            COLORREF a = ColourAt(pg, x, y), b = orig.GetPixelColor(x, y);
            err += std::abs(int(GetRValue(a)) - int(GetRValue(b))) + std::abs(int(GetGValue(a)) - int(GetGValue(b))) +
                   std::abs(int(GetBValue(a)) - int(GetBValue(b)));
        }
    // The limit is on the sum over three channels, so a channel may be off by less than 7 on
    // average.
    EXPECT_LT(err / (64 * 64), 20.0);
}

TEST(ImgColour, DitheringKeepsTheMeanToneNoDitherThresholds) {
    for (int level : {64, 128, 192}) {
        ImgPage pg;
        ASSERT_EQ(pg.Create(100, 100, 24), IMG_SUCCESS);
        pg.Fill(RGB(level, level, level));
        ImgPage flat;
        flat.CopyFrom(pg);
        ASSERT_EQ(pg.ColorRes(1, IMG_CRF_FLOYDSTEINDITHER, kWhiteBlack, 2), IMG_SUCCESS);
        // The tone has to come from the share of white pixels: level 64 needs about a quarter of
        // them white.
        EXPECT_NEAR(MeanIntensity(pg), level, 6) << level;
        ASSERT_EQ(flat.ColorRes(1, IMG_CRF_NODITHER, kWhiteBlack, 2), IMG_SUCCESS);
        // The middle between black and white is 127.5, so 128 already turns white. The page is
        // flat, so one pixel speaks for all.
        EXPECT_EQ(ColourAt(flat, 50, 50), level < 128 ? RGB(0, 0, 0) : RGB(255, 255, 255));
    }
    // Colour palettes dither too: a purple field between red and blue.
    ImgPage pg;
    ASSERT_EQ(pg.Create(60, 60, 24), IMG_SUCCESS);
    pg.Fill(RGB(128, 0, 128));
    // RGBQUAD starts with blue, so entry 0 is red and entry 1 is blue. A red value of 128 out of
    // 255 calls for about half of the 3600 pixels to be red.
    const RGBQUAD rb[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};
    ASSERT_EQ(pg.ColorRes(1, IMG_CRF_FLOYDSTEINDITHER, rb, 2), IMG_SUCCESS);
    int red = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) red += pg.GetPixelColor(x, y) == (IMG_PALETTE_INDEX | 0);
    EXPECT_NEAR(red, 1800, 120);
}

namespace {

// Floyd-Steinberg to a grey palette written plainly: intensities of the
// colour pixels, errors in sixteenths rounded by (e + 8) >> 4 and clamped to
// +-255, 7 to the right, 3, 5 and 1 to the row below; with two levels the upper
// one is taken above their middle, else the nearest level (the first of equals).
std::vector<int> PlainDither(const ImgPage& src, const RGBQUAD* pal, int n) {
    const int w = src.Width(), h = src.Height();
    std::vector<int> out(size_t(w) * size_t(h));
    // Errors waiting for the current and the next row. Column x is kept in cell x + 1, so the
    // spare cells at both ends take what falls off the page, and the inner loop needs no edge
    // checks.
    std::vector<int> cur(size_t(w) + 2, 0), next(size_t(w) + 2, 0);
    // Finds the lighter of two entries, because palettes come in either order. The remainder keeps
    // the index valid for a palette of one entry; lo matters for two levels only.
    const int hi = pal[1 % n].rgbRed > pal[0].rgbRed ? 1 : 0, lo = 1 - hi;
    for (int y = 0; y < h; ++y) {
        std::fill(next.begin(), next.end(), 0);
        // The error passed to the right does not carry over from the end of one row to the start
        // of the next.
        int right = 0;
        for (int x = 0; x < w; ++x) {
            const COLORREF c = ColourAt(src, x, y);
            // The weights add up to 256, so white stays exactly 255; adding 128 rounds to nearest.
            const int grey = (GetRValue(c) * 77 + GetGValue(c) * 150 + GetBValue(c) * 29 + 128) >> 8;
            // The shares are added up in sixteenths and rounded once. With black and white, a
            // first pixel of 120 becomes black and passes 7 * 120 = 840 to the right, which adds
            // 848 >> 4 = 53, so the next pixel counts as 173 and becomes white.
            const int v = grey + ((cur[size_t(x) + 1] + right + 8) >> 4);
            int idx = 0;
            if (n == 2) {
                // Both sides are doubled to avoid a fraction. With levels 200 and 40, a value of
                // 120 gives 240 against 240, and the tie goes to the darker entry.
                idx = 2 * v > pal[0].rgbRed + pal[1].rgbRed ? hi : lo;
            } else {
                // Clamped for the search alone; the error below is taken from the unclamped value,
                // so what lies beyond black or white is still passed on.
                const int cv = std::clamp(v, 0, 255);
                for (int i = 1; i < n; ++i)
                    if (std::abs(cv - pal[i].rgbRed) < std::abs(cv - pal[idx].rgbRed)) idx = i;
            }
            const int e = std::clamp(v - int(pal[idx].rgbRed), -255, 255);
            right = 7 * e;
            // With the offset of one cell, these are the columns to the left, straight below and
            // to the right in the next row.
            next[size_t(x)] += 3 * e;
            next[size_t(x) + 1] += 5 * e;
            next[size_t(x) + 2] += e;
            out[size_t(y) * size_t(w) + size_t(x)] = idx;
        }
        // The collected errors become those of the current row; the old buffer is cleared at the
        // top of the loop.
        std::swap(cur, next);
    }
    return out;
}

}  // namespace

TEST(ImgColour, DitheringToGreyLevelsGivesThePlainFloydSteinbergPixels) {
    // The lighter entry is second here and first in the greys below, so both orders are covered.
    const RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    const RGBQUAD greys[2] = {{200, 200, 200, 0}, {40, 40, 40, 0}};  // even middle: ties go to the lower
    const RGBQUAD four[4] = {{0, 0, 0, 0}, {90, 90, 90, 0}, {160, 160, 160, 0}, {255, 255, 255, 0}};
    struct Case {
        int w, h, bits;
        const RGBQUAD* pal;
        int n;
        int content;  // 0 random colours, 1 flat mid grey, 2 ramp with extremes
    };
    // The 1-bit widths lie below, on and above multiples of 8, and the 4-bit widths are odd, so
    // the last byte of a row is often partly used. The flat page of 120 hits the tie between 200
    // and 40 at its first pixel.
    const Case cases[] = {
        {1, 9, 1, kWhiteBlack, 2, 0},   {7, 5, 1, kWhiteBlack, 2, 0},  {8, 6, 1, blackWhite, 2, 0},
        {9, 4, 1, greys, 2, 1},         {63, 17, 1, kWhiteBlack, 2, 2}, {200, 31, 1, kWhiteBlack, 2, 0},
        {130, 12, 1, greys, 2, 2},      {37, 11, 4, four, 4, 0},        {41, 9, 4, four, 4, 2},
    };
    for (const Case& c : cases) {
        ImgPage pg;
        ASSERT_EQ(pg.Create(c.w, c.h, 24), IMG_SUCCESS);
        // Seeded from the size, so a failing case gives the same pixels on each run.
        std::mt19937 rng(unsigned(c.w * 31 + c.h));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                if (c.content == 1) {
                    pg.PutPixelColor(x, y, RGB(120, 120, 120));
                } else if (c.content == 2) {
                    // A ramp from black to white with specks of pure black and white, which
                    // produce large errors. The maximum keeps a page one pixel wide from dividing
                    // by zero.
                    const int v = (x * 7 + y * 13) % 40 < 3 ? 255 * ((x + y) & 1) : (x * 255) / std::max(1, c.w - 1);
                    pg.PutPixelColor(x, y, RGB(v, v, v));
                } else {
                    pg.PutPixelColor(x, y, RGB(rng() & 255, rng() & 255, rng() & 255));
                }
            }
        // Must come before the conversion, which replaces the pixels of the page itself.
        const std::vector<int> want = PlainDither(pg, c.pal, c.n);
        ASSERT_EQ(pg.ColorRes(c.bits, IMG_CRF_FLOYDSTEINDITHER, c.pal, c.n), IMG_SUCCESS);
        ASSERT_EQ(pg.BitsPerPixel(), c.bits);
        int wrong = 0, first = -1;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (pg.GetPixelColor(x, y) != (IMG_PALETTE_INDEX | COLORREF(want[size_t(y) * size_t(c.w) + size_t(x)]))) {
                    if (first < 0) first = y * c.w + x;
                    ++wrong;
                }
        EXPECT_EQ(wrong, 0) << c.w << " x " << c.h << " to " << c.bits << " bits, first at " << first;
        // The padding bits of a 1-bit row stay clear.
        if (c.bits == 1 && c.w % 8) {
            for (int y = 0; y < c.h; ++y) {
                // Pixels fill a byte from its top bit. At width 9 the second byte holds one pixel,
                // and the mask 0xFF >> 1 = 0x7F picks the seven bits that must be zero.
                EXPECT_EQ(pg.RowPtr(y)[c.w / 8] & (0xFF >> (c.w % 8)), 0) << c.w << " row " << y;
            }
        }
    }
}

TEST(ImgColour, ToOneBitWithoutPaletteGivesBlackAndWhite) {
    ImgPage pg;
    Patchwork(pg, 21, 8);
    ASSERT_EQ(pg.ColorRes(1, IMG_CRF_NODITHER), IMG_SUCCESS);
    ASSERT_EQ(pg.PaletteCount(), 2);
    EXPECT_EQ(ColourAt(pg, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(ColourAt(pg, 3, 0), RGB(0, 0, 0));
    const RGBQUAD* p = pg.Palette();
    EXPECT_EQ(p[0].rgbRed, 0);  // black first: the fixed 1-bit palette
    EXPECT_EQ(p[1].rgbRed, 255);
}

TEST(ImgColour, GreyScaleAndGreyTest) {
    ImgPage pg;
    Patchwork(pg, 14, 6);
    EXPECT_FALSE(pg.IsGrayScale());
    ASSERT_EQ(pg.GrayScale(8), IMG_SUCCESS);
    EXPECT_EQ(pg.BitsPerPixel(), 8);
    EXPECT_EQ(pg.PaletteCount(), 256);
    EXPECT_TRUE(pg.IsGrayScale());
    EXPECT_EQ(pg.GetPixelColor(0, 0), IMG_PALETTE_INDEX | 255u);
    // With 256 grey entries the stored index is the intensity itself, here that of the red patch.
    EXPECT_EQ(pg.GetPixelColor(6, 0), IMG_PALETTE_INDEX | unsigned(ImgIntensity(200, 30, 30)));
    ImgPage grey24;
    ASSERT_EQ(grey24.Create(3, 3, 24), IMG_SUCCESS);
    grey24.Fill(RGB(90, 90, 90));
    EXPECT_TRUE(grey24.IsGrayScale());
    // A difference of one in a single channel is enough to make the page count as coloured.
    grey24.PutPixelColor(2, 2, RGB(90, 91, 90));
    EXPECT_FALSE(grey24.IsGrayScale());
    EXPECT_EQ(pg.GrayScale(2), IMG_ERR_IMAGE_TYPE);
}

TEST(ImgColour, AdaptiveBinarizationFindsLinesOnAnUnevenBackground) {
    // A background darkening from left to right with thin darker lines on it.
    ImgPage pg;
    ASSERT_EQ(pg.Create(300, 100, 8), IMG_SUCCESS);
    RGBQUAD g[256];
    // The inner call fills g and returns the entry count, and both happen before SetPalette runs.
    pg.SetPalette(g, ImgGreyPalette(8, g));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x) {
            // A line has 60 percent of the brightness around it: 138 at the left end, 78 at the
            // right. The background at the right is 131, darker than a line at the left, so no
            // single threshold could separate the two.
            int bg = 230 - x / 3;  // 230 .. 131
            bool line = (y == 50) || (x % 60 == 30);
            pg.PutPixelColor(x, y, IMG_PALETTE_INDEX | unsigned(line ? bg * 6 / 10 : bg));
        }
    ASSERT_EQ(pg.AdaptiveBinarize(), IMG_SUCCESS);
    ASSERT_EQ(pg.BitsPerPixel(), 1);
    auto black = [&](int x, int y) { return ColourAt(pg, x, y) == RGB(0, 0, 0); };
    EXPECT_TRUE(black(10, 50));
    EXPECT_TRUE(black(290, 50));
    EXPECT_TRUE(black(270, 10));
    EXPECT_FALSE(black(10, 10));
    EXPECT_FALSE(black(280, 80));  // dark background stays white
}

TEST(ImgColour, HalftoneRendersTonesAsDotShares) {
    for (int angle : {0, 4500}) {
        for (int level : {0, 64, 128, 192, 255}) {
            ImgPage pg;
            ASSERT_EQ(pg.Create(64, 64, 24), IMG_SUCCESS);
            pg.Fill(RGB(level, level, level));
            ASSERT_EQ(pg.Halftone(angle), IMG_SUCCESS);
            ASSERT_EQ(pg.BitsPerPixel(), 1);
            // At level 64 about 1028 of the 4096 pixels should be white; the tolerance allows some
            // 320 more or fewer.
            EXPECT_NEAR(MeanIntensity(pg), level, 20) << angle << " " << level;
        }
    }
}

TEST(ImgColour, InvertTwiceIsIdentityAtEveryDepth) {
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        ImgPage pg;
        MakePage(pg, 19, 7, bpp);
        Scramble(pg, unsigned(bpp) * 7);
        // Takes in whole rows with their padding, so the second inversion has to restore the
        // unused bits too.
        std::vector<BYTE> before(size_t(pg.BytesPerLine()) * 7);
        std::memcpy(before.data(), pg.Buffer().bits, before.size());
        ASSERT_EQ(pg.Invert(), IMG_SUCCESS);
        EXPECT_NE(std::memcmp(before.data(), pg.Buffer().bits, before.size()), 0);
        // The stored bits themselves are flipped, also on palette pages, where the indices change.
        EXPECT_EQ(pg.Buffer().bits[0], BYTE(~before[0]));
        ASSERT_EQ(pg.Invert(), IMG_SUCCESS);
        EXPECT_EQ(std::memcmp(before.data(), pg.Buffer().bits, before.size()), 0) << bpp;
    }
}

TEST(ImgColour, HistogramCountsPixelsByIntensity) {
    ImgPage pg;
    MakePage(pg, 37, 5, 1);  // width not a multiple of 8: padding must not count
    pg.Fill(IMG_PALETTE_INDEX | 1);
    for (int x = 0; x < 10; ++x) pg.PutPixelColor(x, 2, IMG_PALETTE_INDEX | 0);
    // Sets the padding at the end of the first stored row. Any pixels in that byte are already 1,
    // as row 2 is the middle one of five and not the first from either end, so a changed count can
    // come only from the padding.
    pg.Buffer().bits[pg.BytesPerLine() - 1] = 0xFF;
    DWORD h[256];
    ASSERT_EQ(pg.GetHistogram(h), IMG_SUCCESS);
    // Index 1 is black on this page, so the 175 pixels left at 1 count as intensity 0 and the ten
    // set to index 0 as 255.
    EXPECT_EQ(h[0], 37u * 5u - 10u);  // black ink
    EXPECT_EQ(h[255], 10u);

    ImgPage c;
    ASSERT_EQ(c.Create(4, 4, 24), IMG_SUCCESS);
    c.Fill(RGB(255, 0, 0));
    c.PutPixelColor(0, 0, RGB(255, 255, 255));
    ASSERT_EQ(c.GetHistogram(h), IMG_SUCCESS);
    EXPECT_EQ(h[ImgIntensity(255, 0, 0)], 15u);
    EXPECT_EQ(h[255], 1u);
    EXPECT_EQ(c.GetHistogram(nullptr), IMG_ERR_INV_PARAMETER);
}

TEST(ImgBits, CountsAgreeWithABitByBitCountAtEveryLengthAndOffset) {
    std::mt19937 rng(4);
    std::vector<BYTE> data(80);
    for (BYTE& b : data) b = BYTE(rng());
    // Plants a full byte, an empty one, and bytes with just the top or the bottom bit, whatever
    // the generator produced.
    data[3] = 0xFF, data[11] = 0x00, data[20] = 0x80, data[21] = 0x01;
    auto slow = [](const BYTE* p, size_t n) {
        uint64_t c = 0;
        for (size_t i = 0; i < n; ++i)
            for (int k = 0; k < 8; ++k) c += (p[i] >> k) & 1;
        return c;
    };
    for (int b = 0; b < 256; ++b) EXPECT_EQ(ImgBitCount(BYTE(b)), slow(reinterpret_cast<const BYTE*>(&b), 1));
    // Starts at 0 to 8 pass through each position within an 8-byte word, and the lengths run from
    // zero to the end of the data, so odd bytes before and after whole words are counted too.
    for (size_t from = 0; from < 9; ++from)
        for (size_t n = 0; from + n <= data.size(); ++n) {
            const uint64_t want = slow(data.data() + from, n);
            ASSERT_EQ(ImgBitCountBytes(data.data() + from, n), want) << from << " " << n;
            ASSERT_EQ(imgbits_impl::CountBytesPortable(data.data() + from, n), want) << from << " " << n;
#if defined(__x86_64__) || defined(__i386__)
            // The instruction exists only on processors that report it; calling this version
            // elsewhere would stop the test program.
            if (__builtin_cpu_supports("popcnt")) {
                ASSERT_EQ(imgbits_impl::CountBytesPopcnt(data.data() + from, n), want) << from << " " << n;
            }
#endif
        }
}

TEST(ImgColour, FixedAndGreyPalettes) {
    RGBQUAD p[256];
    EXPECT_EQ(ImgFixedPalette(8, p), 256);
    EXPECT_EQ(p[0].rgbRed, 0);
    EXPECT_EQ(p[215].rgbBlue, 255);
    EXPECT_EQ(ImgFixedPalette(4, p), 16);
    EXPECT_EQ(ImgGreyPalette(4, p), 16);
    EXPECT_EQ(p[15].rgbGreen, 255);
    // Sixteen greys from 0 to 255 are 255 / 15 = 17 apart.
    EXPECT_EQ(p[1].rgbGreen, 17);
    EXPECT_EQ(ImgFixedPalette(24, p), IMG_ERR_IMAGE_TYPE);
    EXPECT_EQ(ImgIntensity(255, 255, 255), 255);
    EXPECT_EQ(ImgIntensity(0, 0, 0), 0);
}
