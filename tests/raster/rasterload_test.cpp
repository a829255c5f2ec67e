/*
 * Checks the two constructors of CTRaster that build a raster from bytes in memory: one from a
 * CCITT Group 4 strip, the other from raw pixel rows at 1, 8 or 24 bits. Picture draws a known
 * 1-bit image, EncodeG4 has libtiff compress it, and the first test compares every decoded pixel
 * with the drawing. The same strip, cut short or paired with a wrong size, then serves as broken
 * input. A refused input is expected to leave an unloaded raster, so the tests read the outcome
 * from IsLoaded and the error text.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "raster/traster.h"

namespace {

// Encodes rows (1 bit, bit 1 black) as one CCITT Group 4 strip through libtiff.
std::vector<BYTE> EncodeG4(const std::vector<std::vector<BYTE>>& rows, int width) {
    // mkstemp overwrites the six X characters in place, so the path has to be a writable array. It
    // also opens the file, but only the name is needed, since TIFFOpen opens it by path.
    char path[] = "/tmp/mvg4XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    TIFF* t = TIFFOpen(path, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(rows.size()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // With all rows in one strip, strip 0 read below is the whole picture as a single Group 4
    // stream.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) TIFFWriteScanline(t, const_cast<BYTE*>(rows[y].data()), uint32_t(y), 0);
    TIFFClose(t);
    // Closing the writer flushes the strip and the directory; only then can the compressed bytes
    // be read back undecoded.
    t = TIFFOpen(path, "r");
    std::vector<BYTE> strip(size_t(TIFFRawStripSize(t, 0)));
    TIFFReadRawStrip(t, 0, strip.data(), tmsize_t(strip.size()));
    TIFFClose(t);
    std::remove(path);
    return strip;
}

struct Picture {
    int width = 75, height = 40;
    std::vector<std::vector<BYTE>> rows;
    Picture() {
        // 75 pixels take (75 + 7) / 8 = 10 bytes a row, and the last byte uses just its top 3
        // bits, so partial bytes are covered too.
        rows.assign(size_t(height), std::vector<BYTE>(size_t((width + 7) / 8), 0));
        for (int y = 0; y < height; ++y) {
            Set(y % width, y);  // a diagonal
            Set(10, y);         // a vertical line
        }
        for (int x = 0; x < width; ++x) Set(x, 30);
    }
    // The leftmost pixel is the highest bit: x = 10 lands in byte 1 with mask 0x80 >> 2 = 0x20.
    // Neither method checks bounds.
    void Set(int x, int y) { rows[size_t(y)][size_t(x / 8)] |= BYTE(0x80 >> (x % 8)); }
    bool Ink(int x, int y) const { return (rows[size_t(y)][size_t(x / 8)] >> (7 - x % 8)) & 1; }
};

}  // namespace

TEST(RasterLoad, GroupFourStripDecodes) {
    Picture p;
    const std::vector<BYTE> strip = EncodeG4(p.rows, p.width);
    ASSERT_FALSE(strip.empty());
    CTRaster r(strip.data(), int(strip.size()), p.width, p.height, 400);
    ASSERT_TRUE(r.IsLoaded()) << r.GetErrorText().GetString();
    EXPECT_EQ(r.GetSize(), CSize(p.width, p.height));
    EXPECT_EQ(r.GetDpi(), 400);
    EXPECT_EQ(r.GetPaletteColor(0), 0xFFFFFFu);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            ASSERT_EQ(r.GetPixelColor(x, y) == 0, p.Ink(x, y)) << x << "," << y;
}

TEST(RasterLoad, BrokenStripsLeaveAnEmptyRaster) {
    Picture p;
    const std::vector<BYTE> strip = EncodeG4(p.rows, p.width);
    std::vector<BYTE> garbage(200);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = BYTE(i * 37 + 11);
    // The strip codes 40 rows, so the last case asks for 160 and must fail instead of returning a
    // partly filled page.
    struct Case {
        const char* what;
        std::vector<BYTE> data;
        int width, height;
    } cases[] = {
        {"truncated", std::vector<BYTE>(strip.begin(), strip.begin() + long(strip.size() / 3)), p.width, p.height},
        {"garbage", garbage, 300, 300},
        {"zero width", strip, 0, 10},
        {"more rows than coded", strip, p.width, p.height * 4},
    };
    for (const Case& c : cases) {
        CTRaster r(c.data.data(), int(c.data.size()), c.width, c.height, 300);
        EXPECT_FALSE(r.IsLoaded()) << c.what;
        EXPECT_EQ(r.GetPageCount(), 0) << c.what;
        EXPECT_FALSE(r.GetErrorText().IsEmpty()) << c.what;
    }
    CTRaster none(nullptr, 10, 10, 10, 300);
    EXPECT_FALSE(none.IsLoaded());
}

TEST(RasterLoad, RawPixels) {
    // 1 bit, 10 pixels a row (2 bytes), given palette black, white: after loading
    // bit 1 is ink whatever the palette said.
    const BYTE mono[] = {0x80, 0x40, 0x00, 0x00, 0xFF, 0xC0};
    const RGBQUAD bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    CTRaster m(mono, sizeof mono, 1, 10, 3, 200, bw, 153, 7, 8);
    ASSERT_TRUE(m.IsLoaded()) << m.GetErrorText().GetString();
    EXPECT_EQ(m.GetPaletteColor(0), 0xFFFFFFu);
    EXPECT_EQ(m.GetPixelColor(0, 0), 0u);
    // Pixel 9 is the second bit of the row's second byte, the 0x40 in the data.
    EXPECT_EQ(m.GetPixelColor(9, 0), 0u);
    EXPECT_EQ(m.GetPixelColor(1, 0), 0xFFFFFFu);
    EXPECT_EQ(m.GetPixelColor(9, 2), 0u);
    EXPECT_EQ(m.GetPosition(), CPoint(7, 8));
    EXPECT_EQ(m.GetDpi(), 200);

    // 8 bits without a palette: the grey ramp.
    const BYTE grey[] = {0, 128, 255, 7, 9, 11};
    CTRaster g(grey, sizeof grey, 8, 3, 2, 300, nullptr, 153, 0, 0);
    ASSERT_TRUE(g.IsLoaded());
    EXPECT_EQ(g.GetPixelColor(1, 0), RGB(128, 128, 128));
    // Rows are packed without padding: pixel (2, 1) is byte 1 * 3 + 2 = 5, which holds 11.
    EXPECT_EQ(g.GetPixelColor(2, 1), RGB(11, 11, 11));

    // 24 bits, blue, green, red.
    const BYTE deep[] = {1, 2, 3, 4, 5, 6};
    CTRaster d(deep, sizeof deep, 24, 2, 1, 300, nullptr, 153, 0, 0);
    ASSERT_TRUE(d.IsLoaded());
    EXPECT_EQ(d.GetPixelColor(1, 0), RGB(6, 5, 4));

    // A 3 by 2 page at 8 bits needs 6 bytes, so a length of 5 is one short. Each row breaks one
    // thing and expects its exact message.
    struct Bad {
        const char* what;
        int length, bits, width, height, format;
        const char* text;
    } bad[] = {
        {"short data", 5, 8, 3, 2, 153, "Raster Error: Error reading file"},
        {"huge rows", 6, 8, 2000000000, 2000000000, 153, "Raster Error: Error reading file"},
        {"depth", 6, 3, 3, 2, 153, "Raster Error: Invalid parameter passed"},
        {"format", 6, 8, 3, 2, 158, "Raster Error: Can't read file format"},
        {"negative length", -1, 8, 3, 2, 153, "Raster Error: Invalid parameter passed"},
    };
    for (const Bad& b : bad) {
        CTRaster r(grey, b.length, b.bits, b.width, b.height, 300, nullptr, b.format, 0, 0);
        EXPECT_FALSE(r.IsLoaded()) << b.what;
        EXPECT_EQ(r.GetErrorText(), b.text) << b.what;
    }
}
