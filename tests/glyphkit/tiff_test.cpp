// The 1-bit TIFF input of segmentation, against files written by libtiff here.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "glyphkit/scan/glyphtiff.h"

namespace {

// Writes small images through libtiff and checks what the bilevel reader makes of them, then sends
// an image through the project's own writer and back. WriteTiff lays down one fixed ink pattern
// whose polarity, depth and compression the caller picks, so the same expected bytes serve each
// readable variant. The files live in the test temp directory under a name with the process id,
// which keeps test processes running side by side apart. Refusals are checked by a false return
// together with the error text.
std::string TempPath(const char* name) { return ::testing::TempDir() + name + std::to_string(::getpid()) + ".tif"; }

// A 10 x 3 image with ink at (0,0), (9,1) and (4,2), written with the photometric and depth.
void WriteTiff(const std::string& path, uint16_t photometric, uint16_t bits, uint16_t compression) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    // A failed ASSERT returns from this helper only, and the calling test goes on. ASSERT also
    // needs a void function, so no status is returned.
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 10u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 3u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1u);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 80.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_CENTIMETER));
    const int ink[3] = {0, 9, 4};
    for (uint32_t y = 0; y < 3; ++y) {
        // Sixteen bytes cover both depths: ten pixels take 2 bytes at 1 bit and 10 bytes at 8
        // bits.
        std::vector<unsigned char> row(16, 0);
        if (bits == 1) {
            // The leftmost pixel is the top bit: column 9 goes to byte 1 as 0x80 >> 1 = 0x40.
            row[size_t(ink[y] / 8)] |= 0x80 >> (ink[y] % 8);
            if (photometric == PHOTOMETRIC_MINISBLACK)
                for (auto& b : row) b = static_cast<unsigned char>(~b);
        } else {
            row[size_t(ink[y])] = 255;
        }
        ASSERT_GE(TIFFWriteScanline(t, row.data(), y, 0), 0);
    }
    // Closing writes the directory, so the file cannot be read before this.
    TIFFClose(t);
}

TEST(GlyphTiff, ReadsInkWhateverTheBitMeans) {
    for (uint16_t photometric : {uint16_t(PHOTOMETRIC_MINISWHITE), uint16_t(PHOTOMETRIC_MINISBLACK)})
        for (uint16_t compression : {uint16_t(COMPRESSION_NONE), uint16_t(COMPRESSION_CCITTFAX4), uint16_t(COMPRESSION_LZW)}) {
            const std::string path = TempPath("glyphtiff_read");
            WriteTiff(path, photometric, 1, compression);
            CGlyphBilevelImage image;
            CString error;
            ASSERT_TRUE(GlyphReadBilevelTiffFile(path.c_str(), image, error)) << error.GetString();
            ::unlink(path.c_str());
            ASSERT_EQ(image.width, 10);
            ASSERT_EQ(image.height, 3);
            EXPECT_EQ(image.dpi, 203);  // 80 per centimetre
            ASSERT_EQ(image.Stride(), 2u);
            // Two bytes a row with ink as 1 in either polarity. The six unused low bits of each
            // second byte must be 0 too, even where the file was written inverted.
            const std::vector<BYTE> expected = {0x80, 0x00, 0x00, 0x40, 0x08, 0x00};
            EXPECT_EQ(image.bits, expected) << "photometric " << photometric << " compression " << compression;
        }
}

TEST(GlyphTiff, WrittenPagesReadBack) {
    CGlyphBilevelImage image;
    image.width = 13;
    image.height = 5;
    image.dpi = 600;
    image.bits.assign(image.Stride() * 5, 0);
    // A width of 13 leaves three unused low bits in the second byte; they stay 0 so that the plain
    // byte comparison holds.
    image.bits[1] = 0xF8;   // the last five pixels of row 0
    image.bits[8] = 0x81;   // row 4
    const std::string path = TempPath("glyphtiff_write");
    CString error;
    ASSERT_TRUE(GlyphWriteBilevelTiffFile(path.c_str(), image, error)) << error.GetString();
    CGlyphBilevelImage back;
    ASSERT_TRUE(GlyphReadBilevelTiffFile(path.c_str(), back, error)) << error.GetString();
    ::unlink(path.c_str());
    EXPECT_EQ(back.bits, image.bits);
    EXPECT_EQ(back.dpi, 600);
    // A file that cannot be written leaves nothing behind and says so.
    EXPECT_FALSE(GlyphWriteBilevelTiffFile("/nonexistent/dir/x.tif", image, error));
    EXPECT_FALSE(error.IsEmpty());
}

TEST(GlyphTiff, RefusesWhatIsNotABilevelTiff) {
    CGlyphBilevelImage image;
    CString error;
    const std::string path = TempPath("glyphtiff_grey");
    WriteTiff(path, PHOTOMETRIC_MINISBLACK, 8, COMPRESSION_NONE);
    EXPECT_FALSE(GlyphReadBilevelTiffFile(path.c_str(), image, error));
    EXPECT_STREQ(error.GetString(), "Only 1-bit images can be segmented");

    // Cut short: the header is there, the pixels are not.
    WriteTiff(path, PHOTOMETRIC_MINISWHITE, 1, COMPRESSION_NONE);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::unlink(path.c_str());
    // A classic TIFF header has 8 bytes, so 4 cuts inside it and 12 just after it.
    for (size_t keep : {size_t(0), size_t(4), size_t(12), bytes.size() / 2}) {
        EXPECT_FALSE(GlyphReadBilevelTiff(bytes.data(), keep, image, error)) << keep;
        EXPECT_FALSE(error.IsEmpty());
    }
    const char text[] = "not an image at all";
    EXPECT_FALSE(GlyphReadBilevelTiff(text, sizeof text, image, error));
    EXPECT_FALSE(GlyphReadBilevelTiffFile("/nonexistent/glyph.tif", image, error));
}

}  // namespace
