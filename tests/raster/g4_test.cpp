// Group 4 pages through CTRaster: TIFF saves write each page as one strip.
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
