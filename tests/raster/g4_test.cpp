// Group 4 pages through CTRaster: TIFF saves write each page as one strip,
// pages loaded from a Group 4 strip keep it while it can stand for them, and
// the PDF of such a page carries the strip itself.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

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

// Rows of every page of a bilevel TIFF file as libtiff decodes them, the
// padding bits of each row's last byte cleared.
std::vector<std::vector<BYTE>> DecodedRows(const std::string& path, int page) {
    std::vector<std::vector<BYTE>> rows;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t || !TIFFSetDirectory(t, uint16_t(page))) return rows;
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    std::vector<BYTE> line(size_t(TIFFScanlineSize(t)));
    for (uint32_t y = 0; y < h; ++y) {
        TIFFReadScanline(t, line.data(), y, 0);
        std::vector<BYTE> row(line.begin(), line.begin() + (w + 7) / 8);
        if (w % 8) row.back() &= BYTE(0xFF00 >> (w % 8));
        rows.push_back(row);
    }
    TIFFClose(t);
    return rows;
}

// The rows of a binary PBM file (1 is black), padding bits cleared; empty when it is none.
std::vector<std::vector<BYTE>> PbmRows(const std::string& path, int* width) {
    const std::vector<BYTE> f = ReadAll(path);
    std::vector<std::vector<BYTE>> rows;
    int w = 0, h = 0, used = 0;
    const std::string head(f.begin(), f.begin() + long(std::min<size_t>(f.size(), 64)));
    if (std::sscanf(head.c_str(), "P4 %d %d%n", &w, &h, &used) != 2 || w <= 0) return rows;
    const size_t bytes = size_t(w + 7) / 8, start = size_t(used) + 1;
    if (f.size() < start + bytes * size_t(h)) return rows;
    for (int y = 0; y < h; ++y) {
        std::vector<BYTE> row(f.begin() + long(start + bytes * size_t(y)),
                              f.begin() + long(start + bytes * size_t(y + 1)));
        if (w % 8) row.back() &= BYTE(0xFF00 >> (w % 8));
        rows.push_back(row);
    }
    *width = w;
    return rows;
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
    // libtiff's own tool reads the file as two one-strip Group 4 pages.
    if (!Shell("command -v tiffinfo").empty()) {
        const std::string info = Shell("tiffinfo " + path);
        EXPECT_EQ(info.find("Cannot"), std::string::npos) << info;
        size_t pages = 0;
        for (size_t at = info.find("CCITT Group 4"); at != std::string::npos; at = info.find("CCITT Group 4", at + 1))
            ++pages;
        EXPECT_EQ(pages, 2u) << info;
        EXPECT_NE(info.find("Rows/Strip: 1100"), std::string::npos) << info;
        EXPECT_NE(info.find("Rows/Strip: 2001"), std::string::npos) << info;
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

TEST_F(G4Pages, PdfOfAnUnchangedPageCarriesItsStripAndReadsBackBitIdentical) {
    if (Shell("command -v pdfimages").empty()) GTEST_SKIP() << "poppler-utils not installed";
    const RGBQUAD wb[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    ImgPage first, second;
    ASSERT_EQ(first.Create(997, 613, 1), IMG_SUCCESS);
    ASSERT_EQ(second.Create(640, 480, 1), IMG_SUCCESS);
    first.SetPalette(wb, 2);
    second.SetPalette(wb, 2);
    Draw(first, 4);
    Draw(second, 5);
    // The first page's strip ends in two bytes libtiff's coder would not
    // write, so that only a copy of it can show them; the second page is in
    // strips of 8 rows and is coded again.
    Layout copied;
    ASSERT_EQ(ImgEncodeG4(first, copied.rawStrip), IMG_SUCCESS);
    copied.rawStrip.push_back(0);
    copied.rawStrip.push_back(0);
    const std::string source = Path("source.tif");
    TIFF* t = TIFFOpen(source.c_str(), "w");
    ASSERT_NE(t, nullptr);
    AddPage(t, first, copied);
    AddPage(t, second, {.rowsPerStrip = 8});
    TIFFClose(t);

    CTRaster r(source.c_str(), nullptr, 0, 0, FALSE);
    ASSERT_EQ(r.GetPageCount(), 2) << r.GetErrorText().GetString();
    auto check = [&](const std::string& name, int changedX, int changedY) {
        SCOPED_TRACE(name);
        const std::string pdf = Path(name + ".pdf");
        ASSERT_TRUE(r.SaveFile(pdf.c_str(), 999, nullptr, FALSE, "G4")) << r.GetErrorText().GetString();
        Shell("pdfimages -ccitt " + pdf + " " + Path(name + "-raw"));
        Shell("pdfimages " + pdf + " " + Path(name));
        const std::vector<BYTE> stream = ReadAll(Path(name + "-raw-000.ccitt"));
        ASSERT_FALSE(stream.empty());
        EXPECT_EQ(stream == copied.rawStrip, changedX < 0) << "the first page's image is its source strip";
        for (int page = 0; page < 2; ++page) {
            char file[32];
            std::snprintf(file, sizeof file, "-%03d.pbm", page);
            int width = 0;
            const std::vector<std::vector<BYTE>> got = PbmRows(Path(name + file), &width);
            std::vector<std::vector<BYTE>> want = DecodedRows(source, page);
            ASSERT_FALSE(want.empty());
            if (page == 0 && changedX >= 0)
                want[size_t(changedY)][size_t(changedX / 8)] ^= BYTE(0x80 >> (changedX % 8));
            ASSERT_EQ(got.size(), want.size()) << "page " << page;
            for (size_t y = 0; y < want.size(); ++y) ASSERT_EQ(got[y], want[y]) << "page " << page << " row " << y;
        }
    };
    check("unchanged", -1, -1);
    // One pixel changed: the page is coded again, and the PDF shows the change.
    r.SetPage(0);
    ImgPage* p = r.GetPage();
    p->PutPixelColor(996, 612,
                     p->GetPixelColor(996, 612) == (IMG_PALETTE_INDEX | 1) ? IMG_PALETTE_INDEX : IMG_PALETTE_INDEX | 1);
    check("changed", 996, 612);
}

// The Must-show of the multi-page PDF: a ten-page Group 4 file opened and
// saved as PDF is never decoded, and pdfimages finds every page's source strip
// in the PDF byte for byte, and the pictures bit for bit.
TEST_F(G4Pages, PdfOfATenPageFileCarriesEveryStripWithoutDecodingAPage) {
    if (Shell("command -v pdfimages").empty()) GTEST_SKIP() << "poppler-utils not installed";
    const RGBQUAD wb[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    const std::string source = Path("ten.tif");
    TIFF* t = TIFFOpen(source.c_str(), "w");
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 10; ++i) {
        // Widths on and off multiples of 8 and 32.
        ImgPage page;
        ASSERT_EQ(page.Create(259 + 61 * i, 150 + 23 * i, 1), IMG_SUCCESS);
        page.SetPalette(wb, 2);
        Draw(page, 20 + unsigned(i));
        AddPage(t, page, {});
    }
    TIFFClose(t);
    const std::vector<std::vector<BYTE>> strips = OneStrips(source);
    ASSERT_EQ(strips.size(), 10u);

    CTRaster r(source.c_str(), nullptr, 0, 0, FALSE);
    ASSERT_EQ(r.GetPageCount(), 10) << r.GetErrorText().GetString();
    EXPECT_EQ(r.GetErrorText(), CString());
    const std::string pdf = Path("ten.pdf");
    ASSERT_TRUE(r.SaveFile(pdf.c_str(), 999, nullptr, FALSE, "G4")) << r.GetErrorText().GetString();
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(r.GetPageList()->Get(i)->IsDecoded()) << "page " << i;
    Shell("pdfimages -ccitt " + pdf + " " + Path("raw"));
    Shell("pdfimages " + pdf + " " + Path("img"));
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        char name[32];
        std::snprintf(name, sizeof name, "raw-%03d.ccitt", i);
        EXPECT_EQ(ReadAll(Path(name)), strips[size_t(i)]);
        std::snprintf(name, sizeof name, "img-%03d.pbm", i);
        int width = 0;
        const std::vector<std::vector<BYTE>> got = PbmRows(Path(name), &width);
        const std::vector<std::vector<BYTE>> want = DecodedRows(source, i);
        EXPECT_EQ(width, 259 + 61 * i);
        ASSERT_EQ(got.size(), want.size());
        for (size_t y = 0; y < want.size(); ++y) ASSERT_EQ(got[y], want[y]) << "row " << y;
    }
    // Pages that were looked at and changed are coded again from their pixels.
    ASSERT_TRUE(r.SetPage(3));
    ImgPage* p = r.GetPage();
    EXPECT_TRUE(p->IsDecoded());
    EXPECT_NE(p->G4Source(), nullptr) << "looking keeps the strip";
    p->PutPixelColor(0, 0, p->GetPixelColor(0, 0) ^ 1);
    ASSERT_TRUE(r.SaveFile(pdf.c_str(), 999, nullptr, FALSE, "G4")) << r.GetErrorText().GetString();
    Shell("pdfimages -ccitt " + pdf + " " + Path("again"));
    Shell("pdfimages " + pdf + " " + Path("againimg"));
    EXPECT_NE(ReadAll(Path("again-003.ccitt")), strips[3]);
    EXPECT_EQ(ReadAll(Path("again-004.ccitt")), strips[4]);
    int width = 0;
    std::vector<std::vector<BYTE>> want = DecodedRows(source, 3);
    want[0][0] ^= 0x80;
    EXPECT_EQ(PbmRows(Path("againimg-003.pbm"), &width), want);
}

// A damaged page after the first: the file opens as one without damage (the
// damaged page is not decoded yet); making the page current decodes it and
// tells its rows as loading a file of that page alone does, with the same
// pixels; from then on the page is coded again where it is saved. Never
// looked at, its strip goes into a PDF as the file holds it.
TEST_F(G4Pages, ADamagedLaterPageIsToldWhenItIsFirstUsed) {
    const RGBQUAD wb[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    ImgPage pages[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(pages[i].Create(517, 300, 1), IMG_SUCCESS);
        pages[i].SetPalette(wb, 2);
        Draw(pages[i], 40 + unsigned(i));
    }
    std::vector<BYTE> good;
    ASSERT_EQ(ImgEncodeG4(pages[1], good), IMG_SUCCESS);
    std::vector<BYTE> spoilt = good, cut(good.begin(), good.begin() + long(good.size() / 3));
    for (size_t i = 0; i < 12; ++i) spoilt[spoilt.size() / 2 + i] = BYTE(i & 1 ? 0x00 : 0x03);
    struct Case {
        const char* what;
        std::vector<BYTE> strip;
    } cases[] = {{"bytes spoilt", spoilt}, {"strip cut short", cut}, {"no row to be had", std::vector<BYTE>(400, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string three = Path("three.tif"), alone = Path("alone.tif");
        TIFF* t = TIFFOpen(three.c_str(), "w");
        ASSERT_NE(t, nullptr);
        AddPage(t, pages[0], {});
        AddPage(t, pages[1], {.rawStrip = c.strip});
        AddPage(t, pages[2], {});
        TIFFClose(t);
        t = TIFFOpen(alone.c_str(), "w");
        ASSERT_NE(t, nullptr);
        AddPage(t, pages[1], {.rawStrip = c.strip});
        TIFFClose(t);

        CTRaster r(three.c_str(), nullptr, 0, 0, FALSE);
        ASSERT_EQ(r.GetPageCount(), 3) << r.GetErrorText().GetString();
        EXPECT_EQ(r.GetErrorText(), CString());
        ImgPage* damaged = r.GetPageList()->Get(1);
        EXPECT_FALSE(damaged->IsDecoded());
        // Unlooked at, the strip is copied as it stands.
        if (!Shell("command -v pdfimages").empty()) {
            const std::string pdf = Path("three.pdf");
            ASSERT_TRUE(r.SaveFile(pdf.c_str(), 999, nullptr, FALSE, "")) << r.GetErrorText().GetString();
            Shell("pdfimages -ccitt " + pdf + " " + Path("raw"));
            EXPECT_EQ(ReadAll(Path("raw-001.ccitt")), c.strip);
        }
        ASSERT_TRUE(r.SetPage(1));
        const std::string text = r.GetErrorText().GetString();
        EXPECT_EQ(text.rfind("Raster Warning: page 2: ", 0), 0u) << text;
        EXPECT_NE(text.find(" of 300 rows did not decode cleanly ("), std::string::npos) << text;
        EXPECT_EQ(damaged->G4Source(), nullptr);
        EXPECT_EQ(damaged->DecodeWarning(), text.substr(std::strlen("Raster Warning: page 2: ")));
        // The other pages are whole.
        for (int i : {0, 2}) {
            ASSERT_TRUE(r.SetPage(i));
            for (int y = 0; y < 300; ++y)
                ASSERT_EQ(std::memcmp(r.GetPage()->RowPtr(y), pages[i].RowPtr(y), 65), 0) << "page " << i << " row " << y;
        }
        // The page alone, decoded while it is loaded: the same rows, told the same way.
        CTRaster single(alone.c_str(), nullptr, 0, 0, FALSE);
        if (single.IsLoaded()) {
            const std::string told = single.GetErrorText().GetString();
            EXPECT_EQ(told.substr(told.find(": ", 16)), text.substr(text.find(": ", 16))) << told;
            for (int y = 0; y < 300; ++y)
                ASSERT_EQ(std::memcmp(damaged->RowPtr(y), single.GetPage()->RowPtr(y), 65), 0) << "row " << y;
        } else {
            // A strip the decoder cannot get past fails a one-page load; here the
            // rows before it are kept and the rest of the page stays white.
            EXPECT_NE(std::string(single.GetErrorText().GetString()).find("cannot be decoded"), std::string::npos)
                << single.GetErrorText().GetString();
            const std::vector<BYTE> white(65, 0);
            for (int y = 0; y < 300; ++y) ASSERT_EQ(std::memcmp(damaged->RowPtr(y), white.data(), 65), 0) << "row " << y;
        }
    }
}
