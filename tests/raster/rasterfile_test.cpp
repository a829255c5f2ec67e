// Loading and saving image files through CTRaster: round trips, page
// normalisation, CALS in both forms, header repair, PDF output, saves that
// fail without touching the old file, TIFF files written by libtiff's tools
// (other compressions, tiles, damaged rows), and files that are no regular
// files or change while they are read.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "raster/cals.h"
#include "platform/gdi/crgn.h"
#include "raster/traster.h"
#include "tests/platform/imaging/imgtest_util.h"
#include "winapi.h"

namespace {

// Each test gets a new folder of its own, so Entries() counts exactly what that test and the code
// under it left behind. The tests rely on that count to show that a load or save leaves no extra
// file.
class RasterFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the six X's, so the template has to be a writable
        // array and not a string literal.
        char tmpl[] = "/tmp/mvrfXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    std::string Path(const char* name) const { return dir + "/" + name; }
    // Returns bare names in directory order, which is unspecified; callers use only the number of
    // entries. Subfolders count as entries too.
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
        closedir(d);
        return out;
    }
    std::string dir;
};

// A file that cannot be opened gives an empty vector and no error, so callers compare with known
// contents or check the size before they index into the result.
std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

// Opening an ofstream this way truncates, so an existing file is replaced as a whole. Several
// tests use this to put a patched image back under its old name.
void WriteAll(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Fills the current page with random pixels (palette pages keep a coloured palette).
void Scribble(CTRaster& r, unsigned seed) {
    ImgPage* p = r.GetPage();
    // A fixed seed makes the picture the same in every run. The colours are drawn inside braces,
    // which C++ evaluates left to right, so the order of the random numbers is fixed as well.
    std::mt19937 rng(seed);
    if (p->BitsPerPixel() == 4 || p->BitsPerPixel() == 8) {
        RGBQUAD pal[256];
        for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0};
        // 1 << BitsPerPixel gives 16 entries at 4 bits and 256 at 8 bits. All 256 are drawn in
        // both cases, so the random numbers used for the rows start at the same point of the
        // sequence.
        p->SetPalette(pal, 1 << p->BitsPerPixel());
    }
    for (int y = 0; y < p->Height(); ++y) {
        BYTE* row = p->RowPtr(y);
        // Bits behind the last pixel of a row are filled as well. They do no harm to comparisons,
        // because ExpectSamePictures looks at colours and not at row bytes.
        for (int i = 0; i < p->BytesPerLine(); ++i) row[i] = BYTE(rng());
    }
}

// Colours of every pixel of every page equal.
void ExpectSamePictures(CTRaster& a, CTRaster& b) {
    // A failing ASSERT leaves only this function, and the calling test goes on. Both rasters end
    // up on their last page, so a caller that needs a certain current page has to set it again.
    ASSERT_EQ(a.GetPageCount(), b.GetPageCount());
    for (int n = 0; n < a.GetPageCount(); ++n) {
        a.SetPage(n);
        b.SetPage(n);
        // Size and depth are fatal checks because the pixel loop below takes its limits from the
        // first raster alone. A different resolution is reported, but the pixels are still
        // compared.
        ASSERT_EQ(a.GetSize(), b.GetSize()) << "page " << n;
        ASSERT_EQ(a.GetBitsPerPixel(), b.GetBitsPerPixel()) << "page " << n;
        EXPECT_EQ(a.GetDpi(), b.GetDpi());
        for (int y = 0; y < a.GetSize().cy; ++y)
            for (int x = 0; x < a.GetSize().cx; ++x)
                ASSERT_EQ(a.GetPixelColor(x, y), b.GetPixelColor(x, y)) << "page " << n << " at " << x << "," << y;
    }
}

struct Trip {
    const char* name;
    // The index stands for a pixel depth: 0 is 1 bit, 1 is 4 bits, 2 is 8 bits and 3 is 24 bits
    // per pixel.
    int depth;  // blank-constructor depth index
    // Used twice: as the format asked of SaveFile, and as the value GetSourceFormat must return
    // after loading.
    int format;
    int pages;
    int width, height;
};

class RoundTrip : public RasterFiles, public ::testing::WithParamInterface<Trip> {};

TEST_P(RoundTrip, PixelIdentical) {
    const Trip t = GetParam();
    CTRaster r(300, t.depth, t.width, t.height);
    Scribble(r, 1);
    // The constructor already made the first page, so the loop adds only pages - 1 more. Each page
    // has its own seed (1, 2 and 3 for the three-page case), so swapped or repeated pages would
    // show up as different pixels.
    for (int i = 1; i < t.pages; ++i) {
        CTRaster more(300, t.depth, t.width, t.height);
        Scribble(more, unsigned(i + 1));
        // An index of -1 appends the page. The raster it comes from goes out of scope at the end
        // of each turn, while r goes on using the inserted page.
        ASSERT_GE(r.InsertPage(&more, -1), 0);
    }
    const std::string path = Path(t.name);
    ASSERT_TRUE(r.SaveFile(path.c_str(), t.format, nullptr, FALSE, "")) << r.GetErrorText().GetString();
    // The 5 and 7 are the position, which comes back through GetPosition below. Values other than
    // zero, and different from each other, show that both are stored and not swapped.
    CTRaster back(path.c_str(), nullptr, 5, 7, FALSE);
    ASSERT_TRUE(back.IsLoaded()) << back.GetErrorText().GetString();
    EXPECT_EQ(back.GetSourceFormat(), t.format);
    EXPECT_EQ(back.GetPosition(), CPoint(5, 7));
    EXPECT_EQ(back.GetPath(), CString(path.c_str()));
    ExpectSamePictures(r, back);
    // Only the saved image may be in the folder: neither the save nor the load may leave a
    // temporary file.
    EXPECT_EQ(Entries().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip,
                         ::testing::Values(Trip{"g4.tif", 0, 29, 3, 333, 211}, Trip{"rgb.png", 3, 75, 1, 97, 61},
                                           Trip{"four.pcx", 1, 1, 1, 77, 40}, Trip{"eight.pcx", 2, 1, 1, 64, 33},
                                           Trip{"eight.bmp", 2, 6, 1, 45, 30}, Trip{"c1.cal", 0, 50, 1, 640, 100},
                                           Trip{"tiles.c4", 0, 129, 1, 4000, 3000}),
                         [](const auto& i) {
                             std::string n = i.param.name;
                             // Test names in googletest may hold only letters, digits and
                             // underscores, so the dot has to go: "g4.tif" becomes "g4_tif".
                             n[n.find('.')] = '_';
                             return n;
                         });

// Checks the file byte by byte, which a round trip cannot do: a writer and a reader that shared
// the same mistake would still agree with each other. 4000 x 3000 pixels in tiles of 512 need 8
// across and 6 down, which gives the 48 used throughout.
TEST_F(RasterFiles, TiledCalsHeaderAndTileTable) {
    CTRaster r(400, 0, 4000, 3000);
    Scribble(r, 3);
    const std::string path = Path("big.c4");
    ASSERT_TRUE(r.SaveFile(path.c_str(), 129, nullptr, FALSE, "")) << r.GetErrorText().GetString();
    const std::vector<BYTE> f = ReadAll(path);
    ASSERT_GT(f.size(), 128u + 4 * 48);
    EXPECT_EQ(f[0], 128);
    // Joining the bytes with OR gives zero only when each of them is zero, so one comparison
    // covers all three.
    EXPECT_EQ(f[1] | f[2] | f[3], 0);
    EXPECT_EQ(f[4] | (f[5] << 8), 3000);
    // The width is stored in bytes per row: 4000 / 8 = 500. It is little-endian like the height
    // before it, whereas the data offset that follows is big-endian.
    EXPECT_EQ(f[6] | (f[7] << 8), 500);
    // Tile data starts after the 128-byte header and a table of 4 bytes per tile: 128 + 4 * 48 =
    // 320.
    EXPECT_EQ((f[8] << 24) | (f[9] << 16) | (f[10] << 8) | f[11], 128 + 4 * 48);
    EXPECT_EQ(f[12], 48);
    EXPECT_EQ((f[28] << 8) | f[29], 1);
    EXPECT_EQ(std::memcmp(&f[30], "hE\0\0", 4), 0);
    EXPECT_EQ(f[36], 4);
    EXPECT_EQ((f[38] << 8) | f[39], 400);
    for (int i : {13, 20, 27, 34, 35, 37, 40, 100, 127}) EXPECT_EQ(f[size_t(i)], 0) << i;
    // Tile lengths add up to the file; random pixels do not compress, so tiles are raw.
    size_t total = 128 + 4 * 48;
    for (int k = 0; k < 48; ++k) {
        const BYTE* e = &f[128 + 4 * size_t(k)];
        EXPECT_EQ(e[0], k);
        EXPECT_EQ(e[1], 1);
        // The length of a tile is a 16-bit little-endian number. A raw tile has 512 * 512 / 8 =
        // 32768 bytes, which still fits.
        total += size_t(e[2] | (e[3] << 8));
    }
    // Equality means that header, table and tiles fill the file, with no gap between them and
    // nothing after the last tile.
    EXPECT_EQ(total, f.size());
}

TEST_F(RasterFiles, TiledCalsWithTurnedTilesAndSmallTableLayout) {
    // A 1000-row page of 125 bytes per row: 2 x 2 tiles, a 16-byte table, data at 144.
    CTRaster wide(300, 0, 1000, 1000);
    ImgPage* p = wide.GetPage();
    // Blocks of 37 by 23 pixels are not square, so the pattern changes when it is turned or
    // mirrored. A tile put back in the wrong direction therefore shows in the comparison at the
    // end.
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x)
            if ((x / 37 + y / 23) % 3 == 0 || x == y) p->PutPixelColor(x, y, IMG_PALETTE_INDEX | 1);
    std::vector<BYTE> file;
    std::string error;
    ASSERT_EQ(WriteTiledCals(*p, file, &error), IMG_SUCCESS) << error;
    EXPECT_EQ(file[4] | (file[5] << 8), 1000);
    EXPECT_EQ(file[6] | (file[7] << 8), 128);  // 1000 pixels are padded to 128 bytes per row
    // The same layout with 125 bytes per row claimed: tiles across stay 2.
    ImgPage q;
    bool recognised = false;
    // 125 bytes are exactly 1000 pixels, so the reader now reports the true width, where 128 bytes
    // would stand for 1024. Both widths need two tiles of 512 across, so the table and the data
    // offset stay valid.
    file[6] = 125;
    ASSERT_EQ(ReadTiledCals(file.data(), file.size(), q, &recognised, nullptr, &error), IMG_SUCCESS) << error;
    EXPECT_TRUE(recognised);
    // Four tiles need a table of 16 bytes, so the data begins at 128 + 16 = 144.
    EXPECT_EQ((file[8] << 24) | (file[9] << 16) | (file[10] << 8) | file[11], 144);
    EXPECT_EQ(q.Width(), 1000);
    EXPECT_EQ(q.Height(), 1000);
    // Turned tiles: the stored picture is the page turned a quarter clockwise.
    ImgPage turned;
    // The turn works on a copy, because p has to stay upright as the reference for the comparison
    // below.
    ASSERT_EQ(turned.CopyFrom(*p), IMG_SUCCESS);
    // The angle is in hundredths of a degree, so 9000 is a quarter turn.
    ASSERT_EQ(turned.Rotate(9000, IMG_ROTATE_RESIZE, 0xFFFFFF), IMG_SUCCESS);
    ASSERT_EQ(turned.Width(), 1000);
    std::vector<BYTE> tf;
    ASSERT_EQ(WriteTiledCals(turned, tf, &error), IMG_SUCCESS);
    tf[30] = 0;  // not "hE": tiles stored turned
    tf[6] = 125;
    ASSERT_EQ(ReadTiledCals(tf.data(), tf.size(), q, &recognised, nullptr, &error), IMG_SUCCESS) << error;
    ASSERT_EQ(q.Width(), 1000);
    ASSERT_EQ(q.Height(), 1000);
    // Steps of 7 and 3 sample about 48,000 of the million pixels, spread over all four tiles.
    for (int y = 0; y < 1000; y += 7)
        for (int x = 0; x < 1000; x += 3) ASSERT_EQ(q.GetPixelColor(x, y), p->GetPixelColor(x, y)) << x << "," << y;
    // A wrong data offset is not a tiled CALS file.
    tf[11] ^= 4;
    // A layout that does not fit is no error: the call still succeeds and only clears recognised,
    // so callers must look at that flag as well as at the result.
    ASSERT_EQ(ReadTiledCals(tf.data(), tf.size(), q, &recognised, nullptr, &error), IMG_SUCCESS);
    EXPECT_FALSE(recognised);
}

// A 1-bit TIFF written directly through libtiff.
void WriteBilevelTiff(const std::string& path, int photometric, float xres, float yres, int w, int h) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    // TIFFSetField takes variable arguments and cannot convert them, so the 32-bit tags need the
    // exact type. The float resolutions below are promoted to double, which is what libtiff reads.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, xres);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, yres);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Rounds up to whole bytes: a width of 50 pixels needs (50 + 7) / 8 = 7 bytes.
    std::vector<BYTE> row(size_t((w + 7) / 8));
    for (int y = 0; y < h; ++y) {
        // Ink (a black stripe) in the left eighth; min-is-black stores black as 0.
        for (int x = 0; x < w; ++x) {
            // At a width of 64 the ink covers columns 0 to 7, which is why the test can expect
            // black at column 2 and white at column 40.
            const bool ink = x < w / 8;
            const bool bit = photometric == PHOTOMETRIC_MINISBLACK ? !ink : ink;
            // The leftmost pixel is the highest bit: x = 2 gives the mask 0x20. The same buffer
            // serves every row, so a pixel that is off has to be cleared explicitly.
            if (bit) row[size_t(x / 8)] |= BYTE(0x80 >> (x & 7));
            else row[size_t(x / 8)] &= BYTE(~(0x80 >> (x & 7)));
        }
        TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
    }
    TIFFClose(t);
}

TEST_F(RasterFiles, NormalisationOfLoadedPages) {
    const std::string mib = Path("minisblack.tif");
    WriteBilevelTiff(mib, PHOTOMETRIC_MINISBLACK, 300, 300, 64, 20);
    CTRaster r(mib.c_str(), nullptr, 0, 0, FALSE);
    ASSERT_TRUE(r.IsLoaded()) << r.GetErrorText().GetString();
    // The file stores black as 0, yet after loading entry 0 is white and entry 1 is black. Since
    // the colours of the picture must stay right, the pixel bits have to be inverted together with
    // the palette; the index check below confirms it.
    EXPECT_EQ(r.GetPaletteColor(0), RGB(255, 255, 255));
    EXPECT_EQ(r.GetPaletteColor(1), RGB(0, 0, 0));
    EXPECT_EQ(r.GetPixelColor(2, 5), RGB(0, 0, 0));
    EXPECT_EQ(r.GetPixelColor(40, 5), RGB(255, 255, 255));
    EXPECT_EQ(r.GetPage()->GetPixelColor(2, 5), IMG_PALETTE_INDEX | 1);

    const std::string fax = Path("fax.tif");
    WriteBilevelTiff(fax, PHOTOMETRIC_MINISWHITE, 200, 100, 80, 30);
    CTRaster s(fax.c_str(), nullptr, 0, 0, TRUE);
    ASSERT_TRUE(s.IsLoaded());
    // The page has 200 dpi across and only 100 down, so its rows are doubled, from 30 to 60, and
    // both resolutions become 200. The picture keeps its physical proportions.
    EXPECT_EQ(s.GetSize(), CSize(80, 60));
    EXPECT_EQ(s.GetDpi(), 200);
    EXPECT_EQ(s.GetPage()->YResolution(), 200);
    const std::string tall = Path("tall.tif");
    WriteBilevelTiff(tall, PHOTOMETRIC_MINISWHITE, 100, 300, 50, 30);
    CTRaster u(tall.c_str(), nullptr, 0, 0, FALSE);
    // Here the width has the lower resolution: 50 * 300 / 100 = 150 columns, while the 30 rows
    // stay as they are.
    EXPECT_EQ(u.GetSize(), CSize(150, 30));
    EXPECT_EQ(u.GetDpi(), 300);
    const std::string odd = Path("odd.tif");
    WriteBilevelTiff(odd, PHOTOMETRIC_MINISWHITE, 6000, 6000, 16, 16);
    CTRaster v(odd.c_str(), nullptr, 0, 0, FALSE);
    // A declared 6000 dpi is not taken over; the page gets 300 instead.
    EXPECT_EQ(v.GetDpi(), 300);
}

// A CALS Type 1 file with the given records replaced.
std::vector<BYTE> CalsFile(CTRaster& r, const char* srcdocid, const char* dstdocid, const char* orient) {
    std::vector<BYTE> f;
    std::string error;
    // ASSERT cannot be used here because it returns without a value, and this function returns a
    // vector.
    EXPECT_EQ(WriteCalsType1(*r.GetPage(), f, &error), IMG_SUCCESS);
    auto put = [&](size_t off, const char* text) {
        // The header consists of 128-byte records padded with spaces. Blanking the whole record
        // first removes what is left of a longer old text, and memcpy leaves out the terminating
        // zero. The text must not be longer than 128 characters.
        std::memset(&f[off], ' ', 128);
        std::memcpy(&f[off], text, std::strlen(text));
    };
    // A null pointer leaves the record as the writer made it. The offsets 0, 128 and 896 are the
    // first, second and eighth records.
    if (srcdocid) put(0, srcdocid);
    if (dstdocid) put(128, dstdocid);
    if (orient) put(896, orient);
    return f;
}

TEST_F(RasterFiles, CalsHeaderRepairAndOrientation) {
    CTRaster r(200, 0, 120, 50);
    // A single dot close to one corner makes a flip or a turn visible through one pixel.
    r.GetPage()->PutPixelColor(3, 1, IMG_PALETTE_INDEX | 1);  // a dot near the top
    const std::string broken = Path("broken.cal");
    const std::vector<BYTE> bytes = CalsFile(r, "srcdocid: 12-34", "nonsense here", nullptr);
    WriteAll(broken, bytes);
    CTRaster a(broken.c_str(), nullptr, 0, 0, FALSE);
    ASSERT_TRUE(a.IsLoaded()) << a.GetErrorText().GetString();
    EXPECT_EQ(a.GetSourceFormat(), 50);
    EXPECT_EQ(a.GetDpi(), 200);
    EXPECT_EQ(a.GetPixelColor(3, 1), RGB(0, 0, 0));
    // The repair happens only in memory: the file on disk keeps its broken header, and the entry
    // count below shows that no repaired copy is left next to it.
    EXPECT_EQ(ReadAll(broken), bytes);
    EXPECT_EQ(Entries().size(), 1u);

    const std::string up = Path("up.cal");
    WriteAll(up, CalsFile(r, nullptr, nullptr, "rorient: 000,90"));
    CTRaster b(up.c_str(), nullptr, 0, 0, FALSE);
    ASSERT_TRUE(b.IsLoaded());
    // The page has 50 rows, so row 1 moves to 49 - 1 = 48 while the column stays 3. The picture is
    // flipped top to bottom, not turned.
    EXPECT_EQ(b.GetPixelColor(3, 48), RGB(0, 0, 0));
    EXPECT_EQ(b.GetPixelColor(3, 1), RGB(255, 255, 255));

    const std::string nocomma = Path("nocomma.cal");
    const std::vector<BYTE> nc = CalsFile(r, nullptr, nullptr, "rorient: 270");
    WriteAll(nocomma, nc);
    CTRaster c(nocomma.c_str(), nullptr, 0, 0, FALSE);
    ASSERT_TRUE(c.IsLoaded());
    // Without the comma the record has no second angle. The page then loads as stored, with the
    // dot in its old place, even though the record says 270.
    EXPECT_EQ(c.GetPixelColor(3, 1), RGB(0, 0, 0));
    EXPECT_EQ(ReadAll(nocomma), nc);
}

TEST_F(RasterFiles, FilesThatDoNotLoad) {
    CTRaster missing(Path("none.tif").c_str(), nullptr, 0, 0, FALSE);
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.GetErrorText(), CString("Raster Error: Can't open file"));
    const std::string plot = Path("plot.plt");
    WriteAll(plot, {'I', 'N', ';', 'S', 'P', '1', ';'});
    CTRaster p(plot.c_str(), nullptr, 0, 0, FALSE);
    EXPECT_FALSE(p.IsLoaded());
    EXPECT_EQ(p.GetErrorText(), CString("Raster Error: Can't read file format"));
    const std::string junk = Path("junk.bin");
    WriteAll(junk, std::vector<BYTE>(300, 0x5A));
    CTRaster j(junk.c_str(), nullptr, 0, 0, FALSE);
    EXPECT_FALSE(j.IsLoaded());
    // The first 36 characters are exactly the fixed part of the message, so any detail that
    // follows it does not matter here.
    EXPECT_EQ(j.GetErrorText().Left(36), CString("Raster Error: Can't read file format"));
    // A page above the page cap is refused with a text that says so.
    CTRaster big(300, 2, 600, 600);
    const std::string bigPath = Path("big.png");
    ASSERT_TRUE(big.SaveFile(bigPath.c_str(), 75, nullptr, FALSE, ""));
    const uint64_t cap = ImgGetMaxPageBytes();
    ImgSetMaxPageBytes(100000);
    CTRaster refused(bigPath.c_str(), nullptr, 0, 0, FALSE);
    // The limit applies to the whole process, so it is put back right after the load and before
    // any check. Later loads then see the usual value.
    ImgSetMaxPageBytes(cap);
    EXPECT_FALSE(refused.IsLoaded());
    EXPECT_NE(std::string(refused.GetErrorText().GetString()).find("page size limit"), std::string::npos)
        << refused.GetErrorText().GetString();
}

// Kept at file scope so that the progress callback can be a lambda without captures.
std::vector<int> g_progress;
// Follows the Windows convention that the top bit of a key state means the key is down.
SHORT EscapeDown(int key) { return key == VK_ESCAPE ? SHORT(0x8000) : 0; }

TEST_F(RasterFiles, ProgressAndEscape) {
    CTRaster r(300, 2, 200, 900);
    Scribble(r, 9);
    const std::string path = Path("p.tif");
    ASSERT_TRUE(r.SaveFile(path.c_str(), 17, nullptr, FALSE, ""));
    g_progress.clear();
    CTRaster a(path.c_str(), [](int pct) { g_progress.push_back(pct); }, 0, 0, FALSE);
    ASSERT_TRUE(a.IsLoaded());
    ASSERT_GE(g_progress.size(), 3u);
    // A load ends with an extra call of 0 after the 100, so the last value is not the highest one.
    EXPECT_EQ(g_progress.back(), 0);
    EXPECT_EQ(g_progress[g_progress.size() - 2], 100);
    // The loop stops before the final 0. Writing i + 1 < size() instead of subtracting from the
    // size also avoids wrapping an unsigned zero.
    for (size_t i = 0; i + 1 < g_progress.size(); ++i) EXPECT_EQ(g_progress[i] % 10, 0);
    // The simulated key stays down until the end of the test, so the load that has to succeed must
    // come before this line.
    ScopedKeyStateSource escape(&EscapeDown);
    CTRaster b(path.c_str(), [](int) {}, 0, 0, FALSE);
    EXPECT_FALSE(b.IsLoaded());
    // Escape does not leave a partly loaded raster: the result has no pages at all.
    EXPECT_EQ(b.GetPageCount(), 0);
}

TEST_F(RasterFiles, SavingChoosesFormatsAndPages) {
    CTRaster colour(300, 3, 60, 40);
    Scribble(colour, 4);
    CTRaster second(300, 3, 60, 40);
    ASSERT_GE(colour.InsertPage(&second, -1), 0);
    // Sets the current page explicitly, so that the checks below do not depend on which page
    // InsertPage leaves current.
    colour.SetPage(0);
    const std::string g4 = Path("ht.tif");
    ASSERT_TRUE(colour.SaveFile(g4.c_str(), 29, nullptr, FALSE, ""));
    // The file on disk is 1 bit deep, but the raster in memory keeps its 24 bits: the conversion
    // for saving must not change the source.
    EXPECT_EQ(colour.GetBitsPerPixel(), 24);
    ImgFileInfo info;
    ASSERT_EQ(ImgGetFileInfo(g4.c_str(), &info), IMG_SUCCESS);
    EXPECT_EQ(info.format, 29);
    EXPECT_EQ(info.bitsPerPixel, 1);
    EXPECT_EQ(info.pages, 2);
    const std::string natural = Path("natural.png");
    // With -1 the caller names no format. The result is expected to be format 75 with one page,
    // although the raster has two.
    ASSERT_TRUE(colour.SaveFile(natural.c_str(), -1, nullptr, TRUE, ""));
    ASSERT_EQ(ImgGetFileInfo(natural.c_str(), &info), IMG_SUCCESS);
    EXPECT_EQ(info.format, 75);
    EXPECT_EQ(info.pages, 1);
    const std::string cals = Path("first.cal");
    ASSERT_TRUE(colour.SaveFile(cals.c_str(), 50, nullptr, FALSE, ""));
    ASSERT_EQ(ImgGetFileInfo(cals.c_str(), &info), IMG_SUCCESS);
    EXPECT_EQ(info.format, 50);
    EXPECT_EQ(info.width, 60);
    // A region is saved as the part of the current page inside it, in the source format.
    CTRaster loaded(g4.c_str(), nullptr, 0, 0, FALSE);
    ASSERT_TRUE(loaded.IsLoaded());
    CRgn box;
    // The right and bottom edges of a region are exclusive, so the saved part is 30 - 10 = 20
    // pixels wide.
    box.CreateRectRgn(10, 5, 30, 25);
    const std::string part = Path("part.tif");
    // Format 0 means the format the raster was loaded from, here 29. Only the current page is
    // written when a region is given, although the raster has two.
    ASSERT_TRUE(loaded.SaveFile(part.c_str(), 0, &box, FALSE, "")) << loaded.GetErrorText().GetString();
    ASSERT_EQ(ImgGetFileInfo(part.c_str(), &info), IMG_SUCCESS);
    EXPECT_EQ(info.format, 29);
    EXPECT_EQ(info.pages, 1);
    EXPECT_EQ(info.width, 20);
    CRgn outside;
    outside.CreateRectRgn(500, 500, 600, 600);
    EXPECT_FALSE(loaded.SaveFile(Path("none.tif").c_str(), 0, &outside, FALSE, ""));
    // The four files are ht.tif, natural.png, first.cal and part.tif. The save with a region off
    // the page must not have created none.tif.
    EXPECT_EQ(Entries().size(), 4u);
    // Rows no library here writes keep failing with the format error and a text.
    EXPECT_FALSE(colour.SaveFile(Path("x.psd").c_str(), 76, nullptr, FALSE, ""));
    EXPECT_NE(std::string(colour.GetErrorText().GetString()).find("Adobe Photoshop 3.0"), std::string::npos);
    EXPECT_FALSE(colour.SaveFile(Path("x.bin").c_str(), 5, nullptr, FALSE, ""));
}

TEST_F(RasterFiles, FailedSavesKeepTheOldFile) {
    CTRaster r(300, 3, 300, 300);
    Scribble(r, 5);
    const std::string target = Path("keep.png");
    // The old file is 5000 bytes long, more than the 4096 the child may write, and has a fixed
    // content. Overwriting or shortening it in place would show in the comparison.
    const std::vector<BYTE> old(5000, 0x42);
    WriteAll(target, old);
    // Disk full: a child whose files may not grow beyond 4 KiB.
    for (int format : {75, 50, 129, 999}) {
        // The size limit lasts for the life of a process and an ordinary user cannot raise it
        // again, so it is set in a child and the test itself can go on writing files.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Going over the limit normally ends the process with SIGXFSZ. With the signal
            // ignored, write fails with an error instead, and SaveFile can handle that like a full
            // disk.
            signal(SIGXFSZ, SIG_IGN);
            rlimit lim{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &lim);
            const BOOL ok = r.SaveFile(target.c_str(), format, nullptr, FALSE, "");
            // The child reports through its exit code, since a failed EXPECT in it would not reach
            // the parent. _exit skips destructors and exit handlers, so the child does not run
            // TearDown and delete the folder the parent still uses.
            _exit(!ok && !r.GetErrorText().IsEmpty() ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << format;
        EXPECT_EQ(ReadAll(target), old) << format;
        // One entry means that the failed save also removed whatever temporary file it had
        // started.
        EXPECT_EQ(Entries().size(), 1u) << format;
    }
    // A folder that cannot be written (as an unprivileged user), and one that does not exist.
    const std::string locked = Path("locked");
    mkdir(locked.c_str(), 0755);
    const std::string inLocked = locked + "/old.bmp";
    WriteAll(inLocked, old);
    // Permission bits do not stop root, so for root the folder keeps its mode and the child below
    // changes to an unprivileged user instead. Exit code 2 tells a failed change of user apart
    // from a wrong result.
    if (geteuid() != 0) chmod(locked.c_str(), 0555);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
        const BOOL ok = r.SaveFile(inLocked.c_str(), 6, nullptr, FALSE, "");
        _exit(!ok && r.GetErrorText().Find("cannot create") >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadAll(inLocked), old);
    // Write permission has to come back before TearDown, because rm cannot delete the file inside
    // a folder that is read-only for its owner.
    chmod(locked.c_str(), 0755);
    EXPECT_FALSE(r.SaveFile(Path("no/such/dir/x.png").c_str(), 75, nullptr, FALSE, ""));
    EXPECT_FALSE(r.GetErrorText().IsEmpty());
}

// Error output is merged into the result and the exit code is dropped. For "command -v" an empty
// result means that the tool is not installed, and the tests use this to skip themselves.
std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

// Value of a "Key:   value" line of pdfinfo's output.
std::string Field(const std::string& info, const std::string& key) {
    size_t at = info.find(key + ":");
    if (at == std::string::npos) return "<missing>";
    // Skips the colon and the padding after it: "Pages:   3" gives "3". The value runs to the end
    // of the line, so spaces inside it are kept.
    at = info.find_first_not_of(' ', at + key.size() + 1);
    return info.substr(at, info.find('\n', at) - at);
}

TEST_F(RasterFiles, PdfOpensWithItsMetadata) {
    if (Shell("command -v pdfinfo").empty()) GTEST_SKIP() << "poppler-utils not installed";
    CTRaster r(200, 0, 400, 300);
    ImgPage* p = r.GetPage();
    for (int y = 100; y < 120; ++y)
        for (int x = 0; x < 400; ++x) p->PutPixelColor(x, y, IMG_PALETTE_INDEX | 1);
    const std::string pdf = Path("out.pdf");
    // The title holds a letter outside ASCII and a pair of parentheses. PDF uses parentheses to
    // delimit strings, so both need correct encoding to come back unchanged.
    ASSERT_TRUE(r.SaveFile(pdf.c_str(), 999, nullptr, FALSE, "Plan \xC3\xA9tage (2)"));
    std::string info = Shell("pdfinfo " + pdf);
    EXPECT_EQ(Field(info, "Pages"), "1");
    EXPECT_EQ(Field(info, "Author"), "Qentara");
    EXPECT_EQ(Field(info, "Creator"), "Qent Rastermodule");
    EXPECT_EQ(Field(info, "Title"), "Plan \xC3\xA9tage (2)");
    // 400 pixels at 200 dpi are 2 inches, or 144 points; 300 pixels are 1.5 inches, or 108 points.
    EXPECT_EQ(Field(info, "Page size"), "144 x 108 pts");
    const std::string created = Field(Shell("pdfinfo -isodates " + pdf), "CreationDate");
    // A UTC time such as YYYY-MM-DDTHH:MM:SSZ has 20 characters. Only the first 11, the date and
    // the T, are compared with the clock.
    ASSERT_EQ(created.size(), 20u) << created;
    EXPECT_EQ(created.back(), 'Z');
    char now[32];
    const time_t t = time(nullptr);
    struct tm utc;
    gmtime_r(&t, &utc);
    strftime(now, sizeof now, "%Y-%m-%dT", &utc);
    EXPECT_EQ(created.substr(0, 11), now);
    // The page renders: the black band lies where it was drawn.
    Shell("pdftoppm -r 200 -gray " + pdf + " " + Path("page"));
    const std::vector<BYTE> pgm = ReadAll(Path("page-1.pgm"));
    ASSERT_GT(pgm.size(), 400u * 300u);
    // The pixels are the last 400 * 300 bytes of the file. Counting back from the end avoids
    // parsing the text header, whose length varies.
    const BYTE* pix = pgm.data() + pgm.size() - 400 * 300;
    // Row 110 lies inside the band drawn from 100 to 119, and row 50 lies above it. The limits
    // leave room for small differences in the renderer's grey values.
    EXPECT_LT(pix[110 * 400 + 200], 50);
    EXPECT_GT(pix[50 * 400 + 200], 200);
    // A colour raster: a deflated indexed page and an RGB page, in their colours.
    CTRaster paint(100, 2, 50, 50);
    paint.GetPage()->Fill(IMG_PALETTE_INDEX | 7);
    paint.SetPaletteColor(7, RGB(200, 40, 10));
    CTRaster rgb(100, 3, 50, 50);
    rgb.GetPage()->Fill(RGB(10, 90, 220));
    ASSERT_GE(paint.InsertPage(&rgb, -1), 0);
    const std::string pdf2 = Path("colour.pdf");
    ASSERT_TRUE(paint.SaveFile(pdf2.c_str(), 999, nullptr, FALSE, "c"));
    EXPECT_EQ(Field(Shell("pdfinfo " + pdf2), "Pages"), "2");
    Shell("pdftoppm -r 100 " + pdf2 + " " + Path("c"));
    for (auto [page, colour] : {std::pair{"c-1.ppm", RGB(200, 40, 10)}, std::pair{"c-2.ppm", RGB(10, 90, 220)}}) {
        const std::vector<BYTE> ppm = ReadAll(Path(page));
        ASSERT_GT(ppm.size(), 50u * 50u * 3u) << page;
        // Steps back over the 7500 bytes of pixels and then forward to the middle one: (25 * 50 +
        // 25) * 3 = 3825.
        const BYTE* px = ppm.data() + ppm.size() - 50 * 50 * 3 + (25 * 50 + 25) * 3;
        EXPECT_NEAR(px[0], GetRValue(colour), 3) << page;
        EXPECT_NEAR(px[1], GetGValue(colour), 3) << page;
        EXPECT_NEAR(px[2], GetBValue(colour), 3) << page;
    }
}

// --- files written by libtiff's tools ----------------------------------------------------

// Runs one of libtiff's tools; its output when it fails.
::testing::AssertionResult Tool(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    const int status = pclose(p);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << cmd << ": " << out;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and inside a helper
// it would leave only the helper while the test went on.
#define NEED_TIFF_TOOLS() \
    if (Shell("command -v tiffcp").empty()) GTEST_SKIP() << "libtiff-tools not installed"

// The value field of a tag of the first directory of a little-endian TIFF file
// (the offset of its first value when that does not fit); 0 when absent.
size_t TagValue(const std::vector<BYTE>& f, uint16_t tag, uint16_t* type) {
    // at() checks the range, so a truncated file or a bad offset throws an exception instead of
    // reading past the buffer.
    auto le16 = [&](size_t o) { return unsigned(f.at(o) | (f.at(o + 1) << 8)); };
    auto le32 = [&](size_t o) { return size_t(le16(o) | (le16(o + 2) << 16)); };
    const size_t ifd = le32(4);
    for (unsigned i = 0, n = le16(ifd); i < n; ++i) {
        // A directory starts with a 2-byte count, followed by entries of 12 bytes: tag (2), type
        // (2), number of values (4), and a value or offset (4).
        const size_t e = ifd + 2 + 12 * i;
        if (le16(e) != tag) continue;
        *type = uint16_t(le16(e + 2));
        // Type 3 is a 16-bit number; every other type is counted as 4 bytes, which suits the
        // 32-bit tags used here. One such value is 4 bytes and sits in the entry itself; two are 8
        // bytes, so the entry holds their offset.
        const size_t bytes = (*type == 3 ? 2 : 4) * le32(e + 4);
        return bytes <= 4 ? e + 8 : le32(e + 8);
    }
    return 0;
}

uint32_t TagNumber(const std::vector<BYTE>& f, uint16_t tag) {
    uint16_t type = 0;
    const size_t at = TagValue(f, tag, &type);
    // Position 0 can stand for an absent tag because the file header is there. The caller gets 0
    // as the number as well. When a tag has several values, only the first is read.
    if (!at) return 0;
    return type == 3 ? uint32_t(f[at] | (f[at + 1] << 8))
                     : uint32_t(f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (uint32_t(f[at + 3]) << 24));
}

// Makes the first directory declare another picture size (its tiles stay as they are).
void DeclareSize(std::vector<BYTE>& f, uint32_t w, uint32_t h) {
    // Tags 256 and 257 are the width and the height of the picture.
    for (auto [tag, v] : {std::pair{uint16_t(256), w}, std::pair{uint16_t(257), h}}) {
        uint16_t type = 0;
        const size_t at = TagValue(f, tag, &type);
        ASSERT_NE(at, 0u);
        f[at] = BYTE(v);
        f[at + 1] = BYTE(v >> 8);
        // A 16-bit field has only two bytes of its own, so the upper half of the value is written
        // only for the 32-bit type 4.
        if (type == 4) {
            f[at + 2] = BYTE(v >> 16);
            f[at + 3] = BYTE(v >> 24);
        } else {
            ASSERT_LT(v, 65536u);
        }
    }
}

// Lines and boxes on a 1-bit page: content the fax codings compress and that shows damage.
void Drawing(CTRaster& r) {
    ImgPage* p = r.GetPage();
    for (int y = 0; y < p->Height(); ++y)
        for (int x = 0; x < p->Width(); ++x) {
            // Draws a 3-row line every 37 rows, a 2-column line every 53 columns, and 20 x 15
            // boxes with a fine pattern inside. Both ink and blank pixels are written, so earlier
            // page content does not matter.
            const bool ink = y % 37 < 3 || x % 53 < 2 || ((x / 20 + y / 15) % 7 == 0 && (x * y) % 3 != 0);
            p->PutPixelColor(x, y, IMG_PALETTE_INDEX | (ink ? 1 : 0));
        }
}

// On Linux this is the highest memory use so far, in kilobytes. It never falls, so the difference
// of two readings shows only growth beyond the earlier peak.
long PeakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TEST_F(RasterFiles, EveryTiffCompressionKeepsAllPagesAndATableRow) {
    NEED_TIFF_TOOLS();
    CTRaster r(300, 2, 97, 61);
    Scribble(r, 21);
    for (unsigned i = 2; i <= 3; ++i) {
        CTRaster more(300, 2, 97, 61);
        Scribble(more, 20 + i);
        ASSERT_GE(r.InsertPage(&more, -1), 0);
    }
    const std::string source = Path("three.tif");
    ASSERT_TRUE(r.SaveFile(source.c_str(), 17, nullptr, FALSE, ""));
    // Compressions the table has no row for, written by tiffcp, and the kit's own Deflate.
    const std::string kitDeflate = Path("kit-deflate.tif");
    ASSERT_EQ(ImgSaveFile(kitDeflate.c_str(), *r.GetPageList(), IMG_FMT_TIF_DEFLATE, 0, 0), IMG_SUCCESS);
    for (const char* compression : {"zip", "zip:2", "lzma", "zstd", "kit"}) {
        SCOPED_TRACE(compression);
        std::string path = kitDeflate;
        if (std::string(compression) != "kit") {
            // copy.tif is overwritten on each turn. The last turn, "kit", reads kit-deflate.tif
            // instead and leaves the copy of the turn before in place.
            path = Path("copy.tif");
            ASSERT_TRUE(Tool(std::string("tiffcp -c ") + compression + " " + source + " " + path));
        }
        const std::vector<BYTE> before = ReadAll(path);
        CTRaster back(path.c_str(), nullptr, 0, 0, FALSE);
        ASSERT_TRUE(back.IsLoaded()) << back.GetErrorText().GetString();
        EXPECT_EQ(back.GetSourceFormat(), 17);
        ExpectSamePictures(r, back);
        EXPECT_EQ(ReadAll(path), before);
        // A plain save writes the source format: all pages again.
        const std::string again = Path("again.tif");
        ASSERT_TRUE(back.SaveFile(again.c_str(), 0, nullptr, FALSE, "")) << back.GetErrorText().GetString();
        CTRaster reread(again.c_str(), nullptr, 0, 0, FALSE);
        ASSERT_TRUE(reread.IsLoaded());
        EXPECT_EQ(reread.GetSourceFormat(), 17);
        ExpectSamePictures(r, reread);
        // The four files are three.tif, kit-deflate.tif, copy.tif and again.tif. Removing the last
        // one at the end of each turn keeps the count the same for the next.
        EXPECT_EQ(Entries().size(), 4u);
        std::remove(again.c_str());
    }
    // A compression libtiff has no codec for (a code no codec has) stays a format that cannot be read.
    ASSERT_TRUE(Tool("tiffcp -L -c lzw " + source + " " + Path("odd.tif")));
    std::vector<BYTE> f = ReadAll(Path("odd.tif"));
    uint16_t type = 0;
    const size_t at = TagValue(f, 259, &type);
    ASSERT_EQ(type, 3);
    // Tag 259 holds the compression as one 16-bit number inside its entry. 65000 is 0xFDE8, so the
    // bytes written are E8 and then FD.
    f[at] = BYTE(65000 & 0xFF);
    f[at + 1] = BYTE(65000 >> 8);
    WriteAll(Path("odd.tif"), f);
    CTRaster odd(Path("odd.tif").c_str(), nullptr, 0, 0, FALSE);
    EXPECT_FALSE(odd.IsLoaded());
    EXPECT_EQ(odd.GetErrorText().Left(36), CString("Raster Error: Can't read file format")) << odd.GetErrorText().GetString();
}

struct TiledCase {
    const char* name;
    int depth;           // blank-constructor depth index
    int sourceFormat;    // written by the program, then tiled by tiffcp
    const char* tiffcp;  // tiffcp's options
    // May differ from sourceFormat, because it follows what tiffcp wrote: the g3:2d case starts as
    // 29 and loads as 28.
    int format;          // source format after loading
    int bits;
};

class TiledTiff : public RasterFiles, public ::testing::WithParamInterface<TiledCase> {};

TEST_P(TiledTiff, KeepsItsDepthAndPalette) {
    NEED_TIFF_TOOLS();
    const TiledCase c = GetParam();
    // Sizes that are no multiple of the tiles: the last tiles of a row and column are partial.
    CTRaster r(300, c.depth, 333, 211);
    if (c.depth == 0) Drawing(r);
    else Scribble(r, 4);
    const std::string strips = Path("strips.tif"), tiled = Path("tiled.tif");
    ASSERT_TRUE(r.SaveFile(strips.c_str(), c.sourceFormat, nullptr, FALSE, ""));
    ASSERT_TRUE(Tool(std::string("tiffcp ") + c.tiffcp + " " + strips + " " + tiled));
    CTRaster back(tiled.c_str(), nullptr, 0, 0, FALSE);
    ASSERT_TRUE(back.IsLoaded()) << back.GetErrorText().GetString();
    // A clean load leaves the text empty. A raster can be loaded and still carry a warning here,
    // as the test with damaged rows shows, so IsLoaded alone would not prove it.
    EXPECT_EQ(back.GetErrorText(), CString());
    EXPECT_EQ(back.GetBitsPerPixel(), c.bits);
    EXPECT_EQ(back.GetSourceFormat(), c.format);
    ExpectSamePictures(r, back);
    // A plain save keeps depth and pixels (no halftoning of a bilevel page).
    const std::string saved = Path("saved.tif");
    ASSERT_TRUE(back.SaveFile(saved.c_str(), 0, nullptr, FALSE, "")) << back.GetErrorText().GetString();
    CTRaster again(saved.c_str(), nullptr, 0, 0, FALSE);
    ASSERT_TRUE(again.IsLoaded());
    ExpectSamePictures(r, again);
    const std::string bmp = Path("saved.bmp");
    ASSERT_TRUE(back.SaveFile(bmp.c_str(), 6, nullptr, FALSE, ""));
    ImgFileInfo info;
    ASSERT_EQ(ImgGetFileInfo(bmp.c_str(), &info), IMG_SUCCESS);
    EXPECT_EQ(info.bitsPerPixel, c.bits);
}

// The tile sizes given are multiples of 16, as TIFF requires, and include wide, tall and square
// ones. The "separate" case stores red, green and blue in tiles of their own, which the loader has
// to join again.
INSTANTIATE_TEST_SUITE_P(
    Tiffcp, TiledTiff,
    ::testing::Values(TiledCase{"g4", 0, 29, "-t -w 64 -l 64 -c g4", 29, 1},
                      TiledCase{"g3", 0, 29, "-t -w 128 -l 32 -c g3:2d", 28, 1},
                      TiledCase{"palette4_lzw", 1, 17, "-t -w 32 -l 16 -c lzw", 17, 4},
                      TiledCase{"palette8_zip", 2, 17, "-t -w 16 -l 48 -c zip", 17, 8},
                      TiledCase{"rgb_packbits", 3, 17, "-t -w 96 -l 64 -c packbits", 87, 24},
                      TiledCase{"rgb_none", 3, 17, "-t -c none", 3, 24},
                      TiledCase{"rgb_separate", 3, 17, "-t -p separate -c lzw", 17, 24}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(RasterFiles, TiledTiffsDeclaringHugePagesStayWithinThePageCap) {
    NEED_TIFF_TOOLS();
    // A bilevel and a CMYK file of one real 512 x 512 tile that declare 23170 x 23170
    // pixels: the bilevel page is 67 MB, the colour page and an RGBA read buffer of it
    // would be 3.8 GB together, more than the page cap of 2 GiB.
    CTRaster bilevel(300, 0, 40, 30);
    Drawing(bilevel);
    CTRaster colour(300, 3, 40, 30);
    Scribble(colour, 8);
    struct Case {
        CTRaster* r;
        int format;
        const char* compression;
    };
    for (const Case& c : {Case{&bilevel, 29, "g4"}, Case{&colour, 86, "lzw"}}) {
        SCOPED_TRACE(c.compression);
        const std::string small = Path("small.tif"), tiled = Path("tiled.tif");
        ASSERT_TRUE(c.r->SaveFile(small.c_str(), c.format, nullptr, FALSE, ""));
        ASSERT_TRUE(Tool(std::string("tiffcp -L -t -w 512 -l 512 -c ") + c.compression + " " + small + " " + tiled));
        std::vector<BYTE> f = ReadAll(tiled);
        // One RGBA buffer for this size takes 23170 * 23170 * 4 = 2,147,395,600 bytes, just under
        // 2 GiB. Only the sum with the 24-bit page goes over the cap, so a check of each buffer
        // alone would let it through.
        DeclareSize(f, 23170, 23170);
        WriteAll(tiled, f);
        const long before = PeakKilobytes();
        CTRaster huge(tiled.c_str(), nullptr, 0, 0, FALSE);
        // This bound is far below the size of the colour buffers, so the refusal must come before
        // they are allocated and filled.
        EXPECT_LT(PeakKilobytes() - before, 300 * 1024L) << "kilobytes";
        EXPECT_FALSE(huge.IsLoaded());
        if (c.format == 86) {
            EXPECT_NE(std::string(huge.GetErrorText().GetString()).find("page size limit"), std::string::npos)
                << huge.GetErrorText().GetString();
        }
    }
}

TEST_F(RasterFiles, DamagedG4RowsLoadWithAWarning) {
    NEED_TIFF_TOOLS();
    CTRaster r(200, 0, 640, 400);
    Drawing(r);
    const std::string ours = Path("ours.tif"), g4 = Path("g4.tif");
    ASSERT_TRUE(r.SaveFile(ours.c_str(), 3, nullptr, FALSE, ""));
    // One strip of every row, written by tiffcp; bytes in its middle are then spoilt.
    ASSERT_TRUE(Tool("tiffcp -L -c g4 -r 100000 " + ours + " " + g4));
    CTRaster clean(g4.c_str(), nullptr, 0, 0, FALSE);
    ASSERT_TRUE(clean.IsLoaded());
    EXPECT_EQ(clean.GetErrorText(), CString());
    ExpectSamePictures(r, clean);
    std::vector<BYTE> f = ReadAll(g4);
    // Tag 273 is the offset of the strip in the file and tag 279 its length in bytes.
    const uint32_t offset = TagNumber(f, 273), length = TagNumber(f, 279);
    // More than 100 bytes guarantees that the 12 bytes spoilt from the middle on stay inside the
    // strip and do not reach the directory.
    ASSERT_GT(length, 100u);
    ASSERT_LE(size_t(offset) + length, f.size());
    for (uint32_t i = 0; i < 12; ++i) f[offset + length / 2 + i] = BYTE(i & 1 ? 0x00 : 0x03);
    WriteAll(g4, f);
    CTRaster back(g4.c_str(), nullptr, 0, 0, FALSE);
    ASSERT_TRUE(back.IsLoaded()) << back.GetErrorText().GetString();
    const std::string text = back.GetErrorText().GetString();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The number of bad rows is left open in the next check, because it depends on where
    // the decoder finds its place again.
    EXPECT_EQ(text.rfind("Raster Warning: page 1: ", 0), 0u) << text;
    EXPECT_NE(text.find(" of 400 rows did not decode cleanly ("), std::string::npos) << text;
    EXPECT_NE(text.find("Fax4Decode"), std::string::npos) << text;
    // The rows before the damage are whole.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(back.GetPixelColor(x, y), r.GetPixelColor(x, y)) << x << "," << y;
}

// --- files that are no regular files, and files that change during a load ----------------

TEST_F(RasterFiles, FifosDevicesAndFoldersAreRefusedWithoutWaiting) {
    const std::string fifo = Path("pipe.tif"), folder = Path("folder.tif");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never reaches an end.
    // Either would hang a loader that opened and read the path without first looking at its type.
    for (const std::string& path : {fifo, std::string("/dev/zero"), folder}) {
        for (BOOL copy : {FALSE, TRUE}) {
            EXPECT_EQ(InChild([&] {
                          CTRaster r(path.c_str(), nullptr, 0, 0, copy);
                          const CString text = r.GetErrorText();
                          return !r.IsLoaded() && text.Find("Raster Error: Can't open file") == 0 &&
                                         text.Find("not a regular file") > 0
                                     ? 0
                                     : 1;
                      }),
                      0)
                << path << (copy ? " copied" : "");
        }
    }
}

// At file scope for the same reason as g_progress: the callback that empties the file captures
// nothing and still needs its name.
std::string g_shortenedFile;

TEST_F(RasterFiles, AFileShortenedDuringTheLoadDoesNotEndTheProgram) {
    CTRaster r(300, 2, 600, 500);
    Scribble(r, 30);
    for (unsigned i = 0; i < 3; ++i) {
        CTRaster more(300, 2, 600, 500);
        Scribble(more, 31 + i);
        ASSERT_GE(r.InsertPage(&more, -1), 0);
    }
    g_shortenedFile = Path("four.tif");
    // Four pages of 600 x 500 pixels at one byte each are 1.2 MB of pixels, so much of the file is
    // still unread when the callback cuts it.
    ASSERT_TRUE(r.SaveFile(g_shortenedFile.c_str(), 3, nullptr, FALSE, ""));
    // The progress callback empties the file after the first page.
    EXPECT_EQ(InChild([&] {
                  // If the loader maps the file, touching a page behind the new end raises SIGBUS,
                  // which ends a process by default. The load therefore runs through InChild, and
                  // the outcome is passed on as a return value.
                  CTRaster back(g_shortenedFile.c_str(), [](int) { truncate(g_shortenedFile.c_str(), 0); }, 0, 0, FALSE);
                  // The load still has to succeed with all four pages. Their pixels are not
                  // compared, since the data behind them was gone.
                  return back.IsLoaded() && back.GetPageCount() == 4 ? 0 : 1;
              }),
              0);
}

}  // namespace
