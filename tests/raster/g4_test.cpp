// Group 4 pages through CTRaster: TIFF saves write each page as one strip, and
// pages loaded from a Group 4 strip keep it while it can stand for them.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "raster/traster.h"

namespace {

class G4Pages : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mvg4tXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

// Lines along and across the page and scattered specks, drawn from seed.
void Draw(ImgPage& p, unsigned seed) {
    std::mt19937 rng(seed);
    const int w = p.Width(), h = p.Height();
    auto ink = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h) p.PutPixelColor(x, y, IMG_PALETTE_INDEX | 1);
    };
    for (int i = 0; i < 40; ++i) {
        const int x = int(rng() % unsigned(w)), y = int(rng() % unsigned(h)), len = int(rng() % 600),
                  width = 1 + int(rng() % 4);
        for (int t = 0; t < len; ++t)
            for (int k = 0; k < width; ++k) {
                if (i % 3 == 0)
                    ink(x + t, y + k);
                else if (i % 3 == 1)
                    ink(x + k, y + t);
                else
                    ink(x + t + k, y + t);
            }
    }
    for (int i = 0; i < 300; ++i) ink(int(rng() % unsigned(w)), int(rng() % unsigned(h)));
}

// How a test TIFF page is written with libtiff.
struct Layout {
    uint16_t compression = COMPRESSION_CCITTFAX4;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint32_t rowsPerStrip = 0; // 0: the whole page
    uint32_t t6Options = 0;
    float xdpi = 300, ydpi = 300;
    std::vector<BYTE> rawStrip; // written as the page's one strip instead of coding the rows
};

void AddPage(TIFF* t, const ImgPage& p, const Layout& l) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(p.Width()));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(p.Height()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(t, TIFFTAG_FILLORDER, l.fillOrder);
    if (l.compression == COMPRESSION_CCITTFAX4) TIFFSetField(t, TIFFTAG_T6OPTIONS, l.t6Options);
    if (l.compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_T4OPTIONS, GROUP3OPT_2DENCODING);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, l.xdpi);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, l.ydpi);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip ? l.rowsPerStrip : uint32_t(p.Height()));
    if (!l.rawStrip.empty()) {
        TIFFWriteRawStrip(t, 0, const_cast<BYTE*>(l.rawStrip.data()), tmsize_t(l.rawStrip.size()));
    } else {
        for (int y = 0; y < p.Height(); ++y) TIFFWriteScanline(t, const_cast<BYTE*>(p.RowPtr(y)), uint32_t(y), 0);
    }
    TIFFWriteDirectory(t);
}

// The raw strips of every page of a TIFF file (empty for pages of several strips).
std::vector<std::vector<BYTE>> OneStrips(const std::string& path) {
    std::vector<std::vector<BYTE>> out;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return out;
    do {
        std::vector<BYTE> strip;
        if (TIFFNumberOfStrips(t) == 1) {
            strip.resize(size_t(TIFFGetStrileByteCount(t, 0)));
            TIFFReadRawStrip(t, 0, strip.data(), tmsize_t(strip.size()));
        }
        out.push_back(strip);
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return out;
}

} // namespace

TEST_F(G4Pages, TiffSavesWriteEachPageAsTheOneStripLibtiffCodes) {
    CTRaster r(300, 0, 1700, 1100);
    Draw(*r.GetPage(), 1);
    CTRaster tall(300, 0, 333, 2001);
    Draw(*tall.GetPage(), 2);
    ASSERT_GE(r.InsertPage(&tall, -1), 0);
    const std::string path = Path("two.tif");
    ASSERT_TRUE(r.SaveFile(path.c_str(), 29, nullptr, FALSE, "")) << r.GetErrorText().GetString();
    const std::vector<std::vector<BYTE>> strips = OneStrips(path);
    ASSERT_EQ(strips.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        std::vector<BYTE> own;
        ASSERT_EQ(ImgEncodeG4(*r.GetPageList()->Get(i), own), IMG_SUCCESS);
        EXPECT_FALSE(strips[size_t(i)].empty()) << "page " << i << " has several strips";
        EXPECT_EQ(strips[size_t(i)], own) << "page " << i;
    }
    CTRaster back(path.c_str(), nullptr, 0, 0, FALSE);
    ASSERT_EQ(back.GetPageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        r.SetPage(i);
        back.SetPage(i);
        for (int y = 0; y < r.GetSize().cy; ++y) {
            std::vector<BYTE> a(size_t(r.GetBytesPerLine())), b(a.size());
            r.GetRow(y, a.data());
            back.GetRow(y, b.data());
            ASSERT_EQ(a, b) << "page " << i << " row " << y;
        }
    }
}

TEST_F(G4Pages, LoadedPagesKeepTheirStripOnlyWhereItStandsForThePage) {
    ImgPage page;
    ASSERT_EQ(page.Create(517, 300, 1), IMG_SUCCESS);
    const RGBQUAD wb[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    page.SetPalette(wb, 2);
    Draw(page, 3);
    std::vector<BYTE> spoilt;
    ASSERT_EQ(ImgEncodeG4(page, spoilt), IMG_SUCCESS);
    for (size_t i = 0; i < 12; ++i) spoilt[spoilt.size() / 2 + i] = BYTE(i & 1 ? 0x00 : 0x03);
    struct Case {
        const char* what;
        Layout layout;
        bool kept;
    } cases[] = {
            {"one strip", {}, true},
            {"16 rows a strip", {.rowsPerStrip = 16}, false},
            {"min-is-black", {.photometric = PHOTOMETRIC_MINISBLACK}, false},
            {"fill order 2", {.fillOrder = FILLORDER_LSB2MSB}, false},
            {"uncompressed mode allowed", {.t6Options = GROUP4OPT_UNCOMPRESSED}, false},
            {"stretched on loading (200 x 100 dpi)", {.xdpi = 200, .ydpi = 100}, false},
            {"Group 3", {.compression = COMPRESSION_CCITTFAX3}, false},
            {"damaged rows", {.rawStrip = spoilt}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("case.tif");
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        AddPage(t, page, c.layout);
        TIFFClose(t);
        CTRaster r(path.c_str(), nullptr, 0, 0, FALSE);
        ASSERT_TRUE(r.IsLoaded()) << r.GetErrorText().GetString();
        const std::vector<BYTE>* kept = r.GetPage()->G4Source();
        ASSERT_EQ(kept != nullptr, c.kept);
        if (kept) {
            EXPECT_EQ(*kept, OneStrips(path).at(0));
        }
    }
    // A CALS Type 1 file and the strip constructor keep their strips too.
    std::vector<BYTE> strip;
    ASSERT_EQ(ImgEncodeG4(page, strip), IMG_SUCCESS);
    CTRaster fromStrip(strip.data(), int(strip.size()), page.Width(), page.Height(), 300);
    ASSERT_NE(fromStrip.GetPage()->G4Source(), nullptr);
    EXPECT_EQ(*fromStrip.GetPage()->G4Source(), strip);
    const std::string cals = Path("page.cal");
    ASSERT_TRUE(fromStrip.SaveFile(cals.c_str(), 50, nullptr, FALSE, ""));
    CTRaster fromCals(cals.c_str(), nullptr, 0, 0, FALSE);
    ASSERT_TRUE(fromCals.IsLoaded());
    ASSERT_NE(fromCals.GetPage()->G4Source(), nullptr);
    EXPECT_EQ(*fromCals.GetPage()->G4Source(), strip);
}
