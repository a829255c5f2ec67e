// Feature extractors on the 50 x 50 grid.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/glyphkit/glyphfont.h"
#include "glyphkit/features/preprocessing.h"

namespace {

// Checks three feature extractors on 50 x 50 glyph images: histograms, moments and plain block
// counts. The ValuesOf overloads run a fresh extractor on a raw image or on a CGlyphBitmap and
// copy its P::Count values out, so that whole vectors can be compared. Value 0 is the shape number
// passed in; for histograms and moments, values 1 and 2 are the centroid divided by 50. Small
// pictures are checked against numbers worked out by hand, and the raw and bitmap forms against
// each other.
template <class P>
std::vector<double> ValuesOf(const glyphfont::Image& img, double shape) {
    P p;
    p.Compute(img.Raw().data(), shape);
    return std::vector<double>(p.GetValues(), p.GetValues() + P::Count);
}

template <class P>
std::vector<double> ValuesOf(const CGlyphBitmap& bmp, double shape) {
    P p;
    p.Compute(&bmp, shape);
    return std::vector<double>(p.GetValues(), p.GetValues() + P::Count);
}

TEST(GlyphFeatures, EmptyImageGivesCentredCentroidAndZeros) {
    const glyphfont::Image empty;
    const auto histo = ValuesOf<CPreprocessingHisto>(empty, 1.25);
    // 27 values: shape, two centroid values, two histograms of 10 bins and four quadrants.
    ASSERT_EQ(histo.size(), 27u);
    EXPECT_EQ(histo[0], 1.25);
    // Without ink there is no total to divide by, so the centroid is set to the middle, 0.5.
    EXPECT_EQ(histo[1], 0.5);
    EXPECT_EQ(histo[2], 0.5);
    for (size_t i = 3; i < 27; ++i) EXPECT_EQ(histo[i], 0.0) << i;

    const auto moments = ValuesOf<CPreprocessingMoments>(empty, 1.25);
    ASSERT_EQ(moments.size(), 30u);
    EXPECT_EQ(moments[0], 1.25);
    EXPECT_EQ(moments[1], 0.5);
    EXPECT_EQ(moments[2], 0.5);
    for (size_t i = 3; i < 30; ++i) EXPECT_EQ(moments[i], 0.0) << i;

    const auto none = ValuesOf<CPreprocessingNone>(empty, 1.25);
    // The shape, then 10 x 10 blocks of 5 x 5 pixels.
    ASSERT_EQ(none.size(), 101u);
    EXPECT_EQ(none[0], 1.25);
    for (size_t i = 1; i < 101; ++i) EXPECT_EQ(none[i], 0.0) << i;
}

TEST(GlyphFeatures, SingleInkPixelAtOrigin) {
    glyphfont::Image img;
    img.ink[0][0] = 1;
    const auto histo = ValuesOf<CPreprocessingHisto>(img, 2.0);
    EXPECT_EQ(histo[1], 1.0 / 50);  // cx = 1
    EXPECT_EQ(histo[2], 1.0 / 50);  // cy = 1
    // A bin covers 5 lines of 50 pixels, so one ink pixel fills 1 / 250 of it.
    EXPECT_EQ(histo[3], 1.0 / 250);
    EXPECT_EQ(histo[13], 1.0 / 250);
    for (int b = 1; b < 10; ++b) {
        EXPECT_EQ(histo[size_t(3 + b)], 0.0);
        EXPECT_EQ(histo[size_t(13 + b)], 0.0);
    }
    EXPECT_EQ(histo[23], 0.0);  // Q1
    EXPECT_EQ(histo[24], 1.0);  // Q2 = 1 / (1 x 1)
    EXPECT_EQ(histo[25], 0.0);
    EXPECT_EQ(histo[26], 0.0);

    const auto moments = ValuesOf<CPreprocessingMoments>(img, 2.0);
    EXPECT_EQ(moments[1], 1.0 / 50);
    EXPECT_EQ(moments[2], 1.0 / 50);
    for (size_t i = 3; i < 26; ++i) EXPECT_EQ(moments[i], 0.0) << i;  // the pixel is the centroid
    EXPECT_EQ(moments[27], 1.0);

    const auto none = ValuesOf<CPreprocessingNone>(img, 2.0);
    EXPECT_EQ(none[1], 1.0);
    for (size_t i = 2; i < 101; ++i) EXPECT_EQ(none[i], 0.0);
}

TEST(GlyphFeatures, CentralMomentsOfTwoPixels) {
    // Pixels at columns 0 and 2 of row 0: T = 2, cx = 2, cy = 1; x + 1 - cx is -1 and 1.
    glyphfont::Image img;
    img.ink[0][0] = img.ink[0][2] = 1;
    const auto m = ValuesOf<CPreprocessingMoments>(img, 1.0);
    EXPECT_DOUBLE_EQ(m[3], 2.0 / 4.0);   // (2,0): 2 / T^2
    EXPECT_EQ(m[4], 0.0);                // (0,2)
    EXPECT_EQ(m[5], 0.0);                // (3,0): odd, cancels
    // The power of T is 1 + (p + q) / 2, so it is 2 for (2,0) and 3 for (4,0). The sum is (-1)^4 +
    // 1^4 = 2.
    EXPECT_DOUBLE_EQ(m[7], 2.0 / 8.0);   // (4,0): 2 / T^3
    EXPECT_DOUBLE_EQ(m[9], 0.0);         // (5,0)
    EXPECT_EQ(m[24], 0.0);               // (20,20): y term is 0
}

// With ink only at the far edge the centroid reaches 50 and some quadrants have no width or
// height; dividing by such an area would give infinity or NaN.
TEST(GlyphFeatures, InkOnlyInLastRowOrColumnGivesFiniteQuadrants) {
    glyphfont::Image lastColumn, lastRow, corner;
    for (int i = 0; i < 50; ++i) {
        lastColumn.ink[i][49] = 1;
        lastRow.ink[49][i] = 1;
    }
    corner.ink[49][49] = 1;
    for (const auto* img : {&lastColumn, &lastRow, &corner}) {
        const auto histo = ValuesOf<CPreprocessingHisto>(*img, 1.0);
        const auto moments = ValuesOf<CPreprocessingMoments>(*img, 1.0);
        for (double v : histo) EXPECT_TRUE(std::isfinite(v));
        for (double v : moments) EXPECT_TRUE(std::isfinite(v));
    }
    // All ink in the last column: cx = 50, so Q1 and Q4 have no area and are 0;
    // Q2 counts the rows above cy = 25.5 in columns below 50.
    const auto histo = ValuesOf<CPreprocessingHisto>(lastColumn, 1.0);
    EXPECT_EQ(histo[23], 0.0);
    // cy is the mean of 1 to 50, but the rows compared with it count from 0: rows 0 to 25 are
    // below 25.5, which makes 26 pixels, not 25.
    EXPECT_DOUBLE_EQ(histo[24], 26.0 / (25.5 * 50.0));
    EXPECT_EQ(histo[26], 0.0);
}

TEST(GlyphFeatures, FullBlockCounts25) {
    glyphfont::Image img;
    for (int y = 5; y < 10; ++y)
        for (int x = 10; x < 15; ++x) img.ink[y][x] = 1;
    const auto none = ValuesOf<CPreprocessingNone>(img, 1.0);
    // Rows 5 to 9 are block row 1 and columns 10 to 14 are block column 2, so the value is at 1 +
    // 10 + 2 = 13.
    EXPECT_EQ(none[1 + 10 * 1 + 2], 25.0);
    double total = 0;
    for (size_t i = 1; i < 101; ++i) total += none[i];
    // The total shows that no pixel was also counted in a neighbouring block.
    EXPECT_EQ(total, 25.0);
}

// The same picture as raw sample, as 1-bit bitmap with either palette order,
// and as 8-bit bitmap gives the same vector.
TEST(GlyphFeatures, RawAndBitmapFormsAgree) {
    for (const auto& glyph : glyphfont::Font()) {
        const glyphfont::Image img = glyphfont::Draw(glyph, {6, 5, 9, 3, 1});
        const glyphfont::Bitmap mono(img);

        // Palette in the other order: index 0 black, bits inverted.
        std::array<BYTE, 400> inverted{};
        // Bits and palette are both reversed, so the picture stays the same. The 400 bytes are 50
        // rows of 8: 50 bits need 7 bytes, rounded up to a multiple of 4.
        for (size_t i = 0; i < 400; ++i) inverted[i] = BYTE(~mono.bits[i]);
        const RGBQUAD blackFirst[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        CGlyphBitmap swapped = mono.view;
        swapped.bits = inverted.data();
        swapped.palette = blackFirst;

        // 8 bits a pixel, grey levels, no palette, wider stride.
        std::vector<BYTE> grey(50 * 64, 0xC0);
        // The last 14 bytes of each 64-byte row keep the filler. A reader that stepped by the
        // width of 50 would get a skewed picture. Without a palette, 0x20 has to count as ink and
        // 0xF0 as paper.
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) grey[size_t(64 * y + x)] = img.ink[y][x] ? 0x20 : 0xF0;
        CGlyphBitmap eight;
        eight.width = eight.height = 50;
        eight.bitsPerPixel = 8;
        eight.stride = 64;
        eight.bits = grey.data();

        const std::vector<const CGlyphBitmap*> forms = {&mono.view, &swapped, &eight};
        for (const CGlyphBitmap* bmp : forms) {
            // The doubles are compared exactly: equal ink has to give equal values to the last
            // bit, whatever form it came in.
            EXPECT_EQ(ValuesOf<CPreprocessingHisto>(img, 1.4), ValuesOf<CPreprocessingHisto>(*bmp, 1.4)) << glyph.code;
            EXPECT_EQ(ValuesOf<CPreprocessingMoments>(img, 1.4), ValuesOf<CPreprocessingMoments>(*bmp, 1.4))
                << glyph.code;
            EXPECT_EQ(ValuesOf<CPreprocessingNone>(img, 1.4), ValuesOf<CPreprocessingNone>(*bmp, 1.4)) << glyph.code;
        }
    }
}

TEST(GlyphFeatures, UnusableBitmapIsEmpty) {
    // Far smaller than the picture claimed below: even at 2 bytes a row, 50 rows would take 100
    // bytes, so the size check has to come before any pixel is read.
    BYTE bits[8] = {};
    CGlyphBitmap bad;
    bad.width = 50;
    bad.height = 50;
    bad.bitsPerPixel = 1;
    bad.stride = 2;  // shorter than a row
    bad.bits = bits;
    const glyphfont::Image empty;
    EXPECT_EQ(ValuesOf<CPreprocessingNone>(bad, 1.0), ValuesOf<CPreprocessingNone>(empty, 1.0));
    // 8 bytes would do for a row at 1 bit a pixel, but at 4 bits a row takes 25. The result must
    // again be that of an empty image.
    bad.stride = 8;
    bad.bitsPerPixel = 4;
    EXPECT_EQ(ValuesOf<CPreprocessingHisto>(bad, 1.0), ValuesOf<CPreprocessingHisto>(empty, 1.0));
}

}  // namespace
