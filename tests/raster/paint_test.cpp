// Raster painting: the own scaler's grey levels, the whole-page fit, the
// paths to the scaler and the plain stretch, printing in bands, drawing in
// world coordinates, the bitmap makers and the raster metafile.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "raster/craster.h"
#include "raster/rasterpaint.h"
#include "raster/traster.h"

namespace {

// A 32-bit memory DC of w x h filled with one colour.
struct MemDC {
    CDC dc;
    CBitmap bmp;
    // The bitmap selected before ours; it must go back in before bmp is destroyed. The destructor
    // body runs ahead of the member destructors, so bmp is no longer selected when it is deleted.
    CBitmap* old = nullptr;
    // The default fill is red because the scaler paints white and greys: a pixel that is still red
    // was not touched.
    MemDC(int w, int h, COLORREF fill = RGB(255, 0, 0)) {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateBitmap(w, h, 1, 32, nullptr);
        // A fresh memory DC holds a 1 x 1 bitmap, so the fill has to come after this selection to
        // reach the real one.
        old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, w, h, fill);
    }
    ~MemDC() { dc.SelectObject(old); }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
};

// Sets palette index 1 in the half-open rectangle [x0, x1) x [y0, y1). The flag makes the low bits
// a palette index instead of a colour, so this suits 1-bit pages whose index 1 is the ink.
void Ink(CTRaster& r, int x0, int y0, int x1, int y1) {
    ImgPage* p = r.GetPage();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) p->PutPixelColor(x, y, IMG_PALETTE_INDEX | 1);
}

TEST(RasterScaler, ShadesDarkenForSmallRatios) {
    // The mono ratios sit on both sides of each step: from 21 to 20, and again from 14 to 13, the
    // row of shades moves one place towards the dark end, until at 6 all four levels share the
    // darkest one.
    struct Case {
        bool mono;
        int ratio;
        COLORREF s1, s2, s3, s4;
    } cases[] = {
        {true, 400, 0xC8C8C8, 0x8C8C8C, 0x404040, 0x202020},
        {true, 21, 0xC8C8C8, 0x8C8C8C, 0x404040, 0x202020},
        {true, 20, 0x8C8C8C, 0x404040, 0x202020, 0x202020},
        {true, 14, 0x8C8C8C, 0x404040, 0x202020, 0x202020},
        {true, 13, 0x404040, 0x202020, 0x202020, 0x202020},
        {true, 6, 0x202020, 0x202020, 0x202020, 0x202020},
        {false, 1, 0x1E1E1E, 0x1E1E1E, 0x1E1E1E, 0x1E1E1E},
        {false, 100, 0x6E6E6E, 0x5A5A5A, 0x3C3C3C, 0x1E1E1E},
    };
    for (const Case& c : cases) {
        // Indexed by level: 0 is no visible ink and always white, 1 to 4 are the shades from light
        // to dark.
        COLORREF s[5];
        RasterScalerShades(c.mono, c.ratio, s);
        EXPECT_EQ(s[0], 0xFFFFFFu);
        EXPECT_EQ(s[1], c.s1) << c.ratio;
        EXPECT_EQ(s[2], c.s2) << c.ratio;
        EXPECT_EQ(s[3], c.s3) << c.ratio;
        EXPECT_EQ(s[4], c.s4) << c.ratio;
    }
    // The level comes from the share of ink, not from the bare count: one pixel gives level 1 out
    // of 400 as well as out of 4, but 0 out of 5000.
    EXPECT_EQ(RasterScalerLevel(0, 400), 0);
    EXPECT_EQ(RasterScalerLevel(1, 400), 1);
    EXPECT_EQ(RasterScalerLevel(400, 400), 4);
    EXPECT_EQ(RasterScalerLevel(1, 5000), 0) << "far below a 1024th of the ratio stays white";
    EXPECT_EQ(RasterScalerLevel(1, 4), 1);
    EXPECT_EQ(RasterScalerLevel(2, 4), 2);
}

// A 10000 x 10000 1-bit page: one lone ink pixel, a solid square, and a
// hairline across the page.
class LargeMonoPage : public ::testing::Test {
protected:
    // Built once for the suite because filling and holding a page this size is costly. The tests
    // share it, so they may only read it.
    static void SetUpTestSuite() {
        raster = new CTRaster(300, 0, 10000, 10000);
        Ink(*raster, 5, 5, 6, 6);              // alone in destination pixel (0, 0) at 1/20
        Ink(*raster, 1000, 1000, 1100, 1100);  // solid
        Ink(*raster, 0, 3000, 10000, 3001);    // one row thick
    }
    static void TearDownTestSuite() {
        delete raster;
        raster = nullptr;
    }
    static CTRaster* raster;
};
CTRaster* LargeMonoPage::raster = nullptr;

TEST_F(LargeMonoPage, ReducedToOneTwentiethGreysByInkShare) {
    MemDC m(500, 500);
    // A source of all -1 stands for the whole page. 10000 to 500 is 20 to 1 each way, so each
    // destination pixel stands for 20 x 20 = 400 source pixels.
    ASSERT_EQ(PaintRaster(raster, &m.dc, CRect(0, 0, 500, 500), CRect(-1, -1, -1, -1)), 1);
    EXPECT_EQ(m.At(0, 0), 0xC8C8C8u) << "one ink pixel out of 400";
    EXPECT_EQ(m.At(3, 3), 0xFFFFFFu);
    // Destination pixel 52 covers source columns and rows 1040 to 1059, wholly inside the square
    // at 1000 to 1099.
    EXPECT_EQ(m.At(52, 52), 0x202020u) << "fully inked";
    // The hairline: 19 or 20 ink pixels out of 400 still shows.
    EXPECT_EQ(m.At(250, 150), 0xC8C8C8u);
    // Row 151 starts at source row 3020, past the hairline at 3000, which lies in row 150 alone.
    EXPECT_EQ(m.At(250, 151), 0xFFFFFFu);
}

TEST_F(LargeMonoPage, ReducedToOneHalfAnyInkIsDarkest) {
    MemDC m(1000, 1000);
    ASSERT_EQ(PaintRasterScaled(raster, &m.dc, CRect(0, 0, 1000, 1000), CRect(0, 0, 2000, 2000)), 1);
    // Destination pixel (2, 2) covers source pixels 4 and 5 each way and so holds the lone ink
    // pixel (5, 5); pixel (0, 0) covers 0 and 1 and stays white.
    EXPECT_EQ(m.At(2, 2), 0x202020u) << "r = 4: one ink pixel already gives the darkest shade";
    EXPECT_EQ(m.At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(m.At(520, 520), 0x202020u);
    // An unaligned source left edge reads the same pixels.
    MemDC u(100, 100);
    // With the source starting at column 1, destination column 2 covers columns 5 and 6, so the
    // ink at (5, 5) still lands in pixel (2, 2).
    PaintRasterScaled(raster, &u.dc, CRect(0, 0, 100, 100), CRect(1, 0, 201, 200));
    EXPECT_EQ(u.At(2, 2), 0x202020u);
}

// The own scaler's picture pixel by pixel from the rules: destination column
// i covers source columns e(i - 1) .. e(i) - 1, rows alike, the ink count of
// that area gives the level and the level the shade.
TEST(RasterScaler, MonoPagesMatchThePixelRulesOnRandomPages) {
    // A fixed seed, with plain remainders in place of the library's distributions, gives the same
    // pages on every run and every standard library, so a failing round can be repeated.
    std::mt19937 rng(9);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + int(rng() % 300), h = 1 + int(rng() % 200);
        CTRaster r(300, 0, w, h);
        ImgPage* pg = r.GetPage();
        // Every fifth round has black as palette entry 0, so a scaler that takes set bits for ink
        // without looking at the palette fails there.
        const bool inkIsZero = round % 5 == 4;
        if (inkIsZero) {
            const RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
            pg->SetPalette(blackWhite, 2);
        }
        const int density = int(rng() % 30);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool ink = int(rng() % 100) < density || (y % 37 == 3) || (x % 53 == 5);
                // Ink is written as index 1 normally and as index 0 when the palette is swapped;
                // paper gets the other index.
                pg->PutPixelColor(x, y, IMG_PALETTE_INDEX | (ink != inkIsZero ? 1 : 0));
            }
        // A source inside the page or off its edges, left edges at any bit.
        const int sl = int(rng() % unsigned(w)) - 4, st = int(rng() % unsigned(h)) - 3;
        const int sw = 1 + int(rng() % unsigned(w + 6)), sh = 1 + int(rng() % unsigned(h + 6));
        // The destination is never larger than the source in either direction, so each round is a
        // reduction or 1:1 and each destination pixel covers at least one source column and row.
        const int dw = 1 + int(rng() % unsigned(sw)), dh = 1 + int(rng() % unsigned(sh));
        const int ox = int(rng() % 5), oy = int(rng() % 5);
        // The offsets are at most 4, so the 10 spare pixels leave a red margin beyond the right
        // and bottom edges for the check at the end of the round.
        MemDC m(dw + 10, dh + 10);
        ASSERT_EQ(PaintRasterScaled(&r, &m.dc, CRect(ox, oy, ox + dw, oy + dh), CRect(sl, st, sl + sw, st + sh)), 1);
        // Source pixels per destination pixel, cut to a whole number and at least 1: 7 rows onto 2
        // and 3 columns onto 2 give 3.5 x 1.5 = 5.25, so 5.
        const int ratio = std::max(1, int(double(sh) / dh * double(sw) / dw));
        COLORREF shades[5];
        RasterScalerShades(true, ratio, shades);
        // The exclusive end of the source span for destination index i. 8 source columns on 3
        // destination columns end at 2, 5 and 8, so the spans are 2, 3 and 3 wide and the last one
        // always ends at s.
        auto cover = [](int i, int d, int s) { return int(uint64_t(i + 1) * uint64_t(s) / uint64_t(d)); };
        for (int y = 0, y0 = 0; y < dh; ++y) {
            const int y1 = cover(y, dh, sh);
            for (int i = 0, x0 = 0; i < dw; ++i) {
                const int x1 = cover(i, dw, sw);
                int count = 0;
                // yy and xx count from the source corner, which may lie off the page. The limits
                // keep st + yy in 0 to h - 1 and sl + xx in 0 to w - 1, so the part beyond the
                // page adds no ink but the ratio still counts its area. With st = -3 the first row
                // read is yy = 3.
                for (int yy = std::max(y0, -st); yy < std::min(y1, h - st); ++yy)
                    for (int xx = std::max(x0, -sl); xx < std::min(x1, w - sl); ++xx)
                        count += (pg->GetPixelColor(sl + xx, st + yy) & 0xFF) != (inkIsZero ? 1u : 0u);
                ASSERT_EQ(m.At(ox + i, oy + y), shades[RasterScalerLevel(count, ratio)])
                    << "round " << round << " at " << i << ", " << y;
                // The next span starts where this one ended, so no source pixel is counted twice
                // or left out.
                x0 = std::max(x0, x1);
            }
            y0 = std::max(y0, y1);
        }
        EXPECT_EQ(m.At(ox + dw, oy + dh), RGB(255, 0, 0)) << "outside the destination";
    }
}

TEST(RasterPaint, WholePageIsFittedAndCentred) {
    CTRaster r(300, 0, 200, 100);
    MemDC m(100, 100);
    // A 200 x 100 page in a 100 x 100 square becomes 100 x 50, with (100 - 50) / 2 = 25 rows left
    // free above and below: it fills rows 25 to 74.
    ASSERT_EQ(r.Paint(&m.dc, CRect(0, 0, 100, 100), CRect(-1, -1, -1, -1)), 1);
    EXPECT_EQ(m.At(50, 24), RGB(255, 0, 0)) << "above the fitted page";
    EXPECT_EQ(m.At(50, 25), 0xFFFFFFu);
    EXPECT_EQ(m.At(50, 74), 0xFFFFFFu);
    EXPECT_EQ(m.At(50, 75), RGB(255, 0, 0));
    // An empty destination, and below it a source without width, return 0 instead of 1.
    EXPECT_EQ(r.Paint(&m.dc, CRect(0, 0, 0, 100), CRect(-1, -1, -1, -1)), 0);
    EXPECT_EQ(PaintRaster(&r, &m.dc, CRect(0, 0, 10, 10), CRect(5, 5, 5, 9)), 0);
}

TEST(RasterPaint, LargeColourPagesUseTheScalerUnlessEnlarged) {
    CTRaster r(300, 3, 4001, 3000);
    // Stops the test if this size no longer counts as large, since the checks below would then
    // look at another path.
    ASSERT_TRUE(r.IsLargeColorImage());
    ImgPage* p = r.GetPage();
    p->PutPixelColor(10, 10, RGB(128, 128, 128));
    p->PutPixelColor(20, 20, RGB(200, 10, 10));
    // 1:1 goes through the scaler: r = 1, greys take the (darkened) shades,
    // colours their average.
    MemDC one(100, 100);
    PaintRaster(&r, &one.dc, CRect(0, 0, 100, 100), CRect(0, 0, 100, 100));
    EXPECT_EQ(one.At(10, 10), 0x1E1E1Eu);
    EXPECT_EQ(one.At(20, 20), RGB(200, 10, 10));
    EXPECT_EQ(one.At(30, 30), 0xFFFFFFu);
    // Enlarged: the plain stretch keeps the colour.
    MemDC big(100, 100);
    PaintRaster(&r, &big.dc, CRect(0, 0, 100, 100), CRect(0, 0, 50, 50));
    // At twice the size source pixel 10 fills destination pixels 20 and 21.
    EXPECT_EQ(big.At(21, 21), RGB(128, 128, 128));
}

TEST(RasterPaint, ScalerAveragesManyColouredPixelsWithoutWrapping) {
    CTRaster r(300, 3, 4001, 3000);
    ImgPage* p = r.GetPage();
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) p->PutPixelColor(x, y, RGB(200, 100, 50));
    MemDC m(20, 20);
    // Each destination pixel averages 20 x 20 = 400 source pixels. The red sum is 400 x 200 =
    // 80000, above the 65535 a 16-bit sum can hold; green and blue stay below it, so a wrap would
    // show in red only.
    PaintRasterScaled(&r, &m.dc, CRect(0, 0, 20, 20), CRect(0, 0, 400, 400));
    EXPECT_EQ(m.At(10, 10), RGB(200, 100, 50)) << "400 pixels per column sum beyond 16 bits";
}

TEST(RasterPaint, PrintingPaintsInBandsAndGreyOnRequest) {
    CTRaster r(300, 3, 300, 200);  // small colour page: the plain stretch, in bands
    r.GetPage()->Fill(RGB(255, 0, 0));
    // Blue appears neither in the page nor in its grey, so a gap between two bands would show.
    MemDC m(150, 100, RGB(0, 0, 255));
    // Makes the painter treat this memory DC as a printer, with the result still readable pixel by
    // pixel.
    m.dc.m_bPrinting = TRUE;
    ASSERT_EQ(PaintRaster(&r, &m.dc, CRect(0, 0, 150, 100), CRect(0, 0, 300, 200)), 1);
    EXPECT_EQ(m.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(m.At(149, 99), RGB(255, 0, 0)) << "the last band ends at the destination bottom";
    r.m_bGreyPrint = 1;
    ASSERT_EQ(PaintRaster(&r, &m.dc, CRect(0, 0, 150, 100), CRect(0, 0, 300, 200)), 1);
    const COLORREF c = m.At(75, 50);
    EXPECT_EQ(GetRValue(c), GetGValue(c));
    // Pure red has a luminance of 0.299 x 255, about 76; the tolerance leaves room for rounding.
    EXPECT_NEAR(GetRValue(c), 76, 2);
    EXPECT_EQ(r.GetBitsPerPixel(), 24) << "the raster itself stays in colour";
}

TEST(RasterPaint, PrintsThroughAPrinterContext) {
    char base[] = "/tmp/paint_printXXXXXX";
    // mkstemp writes the name into the array, which is why base is not a pointer to a literal.
    // Only the unique name is wanted, so the file goes at once and the PDF takes the name with its
    // own ending.
    const int fd = mkstemp(base);
    ASSERT_GE(fd, 0);
    close(fd);
    unlink(base);
    const std::string out = std::string(base) + ".pdf";
    CDC dc;
    ASSERT_TRUE(dc.Attach(CreatePrintDC(PrintTarget::Pdf, 21000, 29700, 150)));
    DOCINFO di{sizeof(DOCINFO), "paint", out.c_str(), nullptr, 0};
    ASSERT_GT(dc.StartDoc(&di), 0);
    dc.StartPage();
    CTRaster colour(300, 3, 4001, 3000);  // large: bands through the scaler
    colour.GetPage()->Fill(RGB(0, 0, 200));
    EXPECT_EQ(PaintRaster(&colour, &dc, CRect(0, 0, 1000, 750), CRect(-1, -1, -1, -1)), 1);
    CTRaster mono(300, 0, 2000, 2000);
    Ink(mono, 0, 0, 2000, 10);
    mono.m_bGreyPrint = 1;
    // Placed from row 800 on, below the first picture, which ends at 750.
    EXPECT_EQ(PaintRaster(&mono, &dc, CRect(0, 800, 500, 1300), CRect(-1, -1, -1, -1)), 1);
    EXPECT_EQ(mono.GetBitsPerPixel(), 1);
    dc.EndPage();
    EXPECT_GT(dc.EndDoc(), 0);
    // Detached first, so that the CDC no longer owns the handle when it is deleted here.
    HDC h = dc.Detach();
    DeleteDC(h);
    FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_GT(std::ftell(f), 1000);
    std::fclose(f);
    unlink(out.c_str());
}

// Device pixels = raster pixels x zoom.
struct ZoomTarget : CRasterDrawTarget {
    CDC* dc;
    double zoom;
    // Number of calls to each fill method; they tell which way the drawing went.
    int mono = 0, solid = 0;
    ZoomTarget(CDC* d, double z) : dc(d), zoom(z) {}
    CDC* GetTargetDC() const override { return dc; }
    CPoint WorldToRasterPixel(int x, int y, BOOL) const override { return CPoint(x, y); }
    CPoint RasterPixelToDevice(int px, int py) const override {
        return CPoint(int(px * zoom), int(py * zoom));
    }
    double GetRasterPixelZoom() const override { return zoom; }
    // Only counts, so the 1-bit case below leaves no pixels to read back.
    void FillRasterPixel(int, int, COLORREF) override { ++mono; }
    void FillRasterPixelSolid(int px, int py, COLORREF c) override {
        ++solid;
        dc->FillSolidRect(int(px * zoom), int(py * zoom), int(zoom), int(zoom), c);
    }
};

TEST(RasterDraw, ZoomEightPaintsSquaresBelowItPaints) {
    CTRaster r(300, 2, 10, 10);  // 8 bits
    r.GetPage()->PutPixelColor(2, 3, IMG_PALETTE_INDEX | 0);
    // Read back from the raster, because the colour of index 0 depends on the page's palette.
    const COLORREF ink = r.GetPixelColor(2, 3);
    MemDC m(100, 100);
    ZoomTarget z8(&m.dc, 8.0);
    DrawRasterWorld(&r, z8, 0, 0, 5, 5);
    // 0 to 5 with both ends is 6 each way, 6 x 6 = 36 calls: paper pixels are filled too, not just
    // the ink.
    EXPECT_EQ(z8.solid, 36) << "both ends of the pixel rectangle";
    EXPECT_EQ(m.At(2 * 8 + 4, 3 * 8 + 4), ink);
    MemDC n(100, 100);
    ZoomTarget z79(&n.dc, 7.9);
    DrawRasterWorld(&r, z79, 0, 0, 5, 5);
    EXPECT_EQ(z79.solid, 0);
    EXPECT_EQ(n.At(int(2.5 * 7.9), int(3.5 * 7.9)), ink) << "painted through the stretch";
    // 1-bit rasters are widened to whole bytes and use the 1-bit pixel fill.
    CTRaster mono(300, 0, 20, 20);
    ZoomTarget zm(&m.dc, 8.0);
    DrawRasterWorld(&mono, zm, 9, 9, 10, 10);
    EXPECT_EQ(zm.mono, (16 - 8 + 1) * (11 - 8 + 1)) << "columns 8..16, rows 8..11";
}

TEST(RasterBitmaps, WholePageAndRectangle) {
    CTRaster r(300, 0, 100, 50);
    Ink(r, 0, 0, 50, 50);
    HBITMAP whole = r.MakeBitmap(20, 20);
    ASSERT_NE(whole, nullptr);
    BITMAP bm{};
    GetObject(whole, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 20);
    EXPECT_EQ(bm.bmHeight, 20);
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        HBITMAP old = SelectObject(dc.m_hDC, whole);
        EXPECT_EQ(dc.GetPixel(15, 10), 0xFFFFFFu) << "stretched without aspect fit";
        EXPECT_NE(dc.GetPixel(5, 10), 0xFFFFFFu);
        // The bitmap has to leave the DC before DeleteObject below, which cannot delete a selected
        // bitmap.
        SelectObject(dc.m_hDC, old);
    }
    DeleteObject(whole);
    // Left, top, right and bottom with the last two exclusive: 60 - 40 = 20 wide and 20 - 10 = 10
    // high.
    HBITMAP part = r.MakeRectBitmap(40, 10, 60, 20);
    ASSERT_NE(part, nullptr);
    GetObject(part, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 20);
    EXPECT_EQ(bm.bmHeight, 10);
    DeleteObject(part);
    EXPECT_EQ(MakeRasterRectBitmap(&r, 200, 200, 300, 300), nullptr);
}

// The first record of a type, or null.
const BYTE* FindRecord(const std::vector<BYTE>& emf, DWORD type, int* count) {
    // Walks the record chain: each record starts with its type and its whole size in bytes, 4
    // bytes each. The result points into emf and is valid only as long as that vector is
    // unchanged.
    const BYTE* found = nullptr;
    *count = 0;
    for (size_t off = 0; off + 8 <= emf.size();) {
        DWORD t, n;
        std::memcpy(&t, emf.data() + off, 4);
        std::memcpy(&n, emf.data() + off + 4, 4);
        // A size below the 8 bytes of type and size is malformed, and a size of 0 would keep the
        // loop in place for ever.
        if (n < 8) break;
        if (t == type) {
            if (!found) found = emf.data() + off;
            // Counting goes on after the first match so that a caller can demand exactly one
            // record.
            ++*count;
        }
        off += n;
    }
    return found;
}

DWORD U32(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST(RasterMetafile, OneBitRasterBecomesAGroup4BitBlock) {
    CTRaster r(300, 0, 3000, 1500);
    Ink(r, 0, 600, 3000, 660);  // a bar across, rows 200..220 at a third
    HENHMETAFILE emf = RasterToMetafile(&r, 1000, 1000, 300);
    ASSERT_NE(emf, nullptr);
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    EXPECT_EQ(CRect(h.rclBounds.left, h.rclBounds.top, h.rclBounds.right, h.rclBounds.bottom), CRect(0, 0, 1000, 500));
    // The frame is in hundredths of a millimetre: 1000 pixels at 300 dpi are 1000 / 300 x 2540 =
    // 8466.7, rounded to 8467.
    EXPECT_EQ(CRect(h.rclFrame.left, h.rclFrame.top, h.rclFrame.right, h.rclFrame.bottom), CRect(0, 0, 8467, 4233));
    EXPECT_EQ(h.szlDevice.cx, 1000);
    EXPECT_EQ(h.szlDevice.cy, 500);
    EXPECT_EQ(h.szlMillimeters.cx, 84);
    EXPECT_EQ(h.szlMillimeters.cy, 42);
    // Taken from the whole millimetres, 84 x 1000, not from the exact 84.67 mm.
    EXPECT_EQ(h.szlMicrometers.cx, 84000);

    // The call without a buffer only returns the size; the next one copies the bytes, after which
    // the handle can go.
    std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bits.size()), bits.data());
    DeleteEnhMetaFile(emf);
    EXPECT_EQ(h.nBytes, bits.size());
    int count = 0;
    const BYTE* rec = FindRecord(bits, EMR_BITBLT, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(rec, bits.data() + U32(bits.data() + 4)) << "right after the header";
    const DWORD size = U32(rec + 4), n = U32(rec + 96);
    EXPECT_EQ(size % 4, 0u);
    // Fixed part 100, bitmap header 40 and two palette entries of 4 make 148; then come the bits,
    // padded to a multiple of 4. With n = 10 the padding is 2, with n = 12 it is 0.
    EXPECT_EQ(size, 148 + n + (4 - n % 4) % 4);
    EXPECT_EQ(U32(rec + 40), SRCCOPY);
    EXPECT_EQ(U32(rec + 84), 100u);
    EXPECT_EQ(U32(rec + 88), 48u);
    EXPECT_EQ(U32(rec + 92), 148u);
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, rec + 100, sizeof bih);
    EXPECT_EQ(bih.biCompression, 0xFF00u);
    EXPECT_EQ(bih.biWidth, 1000);
    EXPECT_EQ(bih.biHeight, 500);
    // The unpacked size: 1000 bits are 125 bytes, rounded up to a 4-byte boundary as 128 per row.
    // The packed length is n.
    EXPECT_EQ(bih.biSizeImage, 128u * 500u);
    EXPECT_EQ(bih.biXPelsPerMeter, 300);
    // The palette follows the 40-byte header at offset 100: entry 0 is white, entry 1 black.
    EXPECT_EQ(U32(rec + 140), 0x00FFFFFFu);
    EXPECT_EQ(U32(rec + 144), 0u);

    // The bits are a TIFF file libtiff reads.
    char path[] = "/tmp/paint_testXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, rec + 148, n), ssize_t(n));
    close(fd);
    TIFF* tif = TIFFOpen(path, "r");
    ASSERT_NE(tif, nullptr);
    uint32_t w = 0, hh = 0;
    uint16_t comp = 0;
    float xres = 0;
    char* software = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &hh);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &comp);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_SOFTWARE, &software);
    EXPECT_EQ(w, 1000u);
    EXPECT_EQ(hh, 500u);
    EXPECT_EQ(comp, COMPRESSION_CCITTFAX4);
    EXPECT_FLOAT_EQ(xres, 300.0f);
    ASSERT_NE(software, nullptr);
    // The string belongs to the open TIFF, so it has to be compared before TIFFClose.
    EXPECT_STREQ(software, "Qent Rastermodule");
    std::vector<BYTE> image(size_t(TIFFStripSize(tif)));
    ASSERT_GT(TIFFReadEncodedStrip(tif, 0, image.data(), tsize_t(image.size())), 0);
    TIFFClose(tif);
    unlink(path);
    // TIFF rows end on a whole byte, 1000 / 8 = 125, without the padding to 128 of the bitmap
    // header above.
    const size_t stride = 125;
    // Row 210 lies inside the bar at rows 200 to 219 and byte 60 holds columns 480 to 487; a set
    // bit is ink. Row 50 is above the bar.
    EXPECT_EQ(image[stride * 210 + 60], 0xFF) << "the bar is ink";
    EXPECT_EQ(image[stride * 50 + 60], 0x00);
}

TEST(RasterMetafile, ColourRasterIsDrawnAndEmptyInputRefused) {
    CTRaster r(200, 3, 400, 400);
    r.GetPage()->Fill(RGB(0, 128, 0));
    HENHMETAFILE emf = RasterToMetafile(&r, 100, 50, 200);
    ASSERT_NE(emf, nullptr);
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    // 50 pixels at 200 dpi are a quarter of an inch, 635 hundredths of a millimetre.
    EXPECT_EQ(h.rclFrame.right, 635) << "the square page keeps its aspect: 50 x 50 pixels at 200 dpi";
    EXPECT_EQ(h.rclFrame.bottom, 635);
    EXPECT_GT(h.rclBounds.right, 0);
    DeleteEnhMetaFile(emf);
    CTRaster empty;
    EXPECT_EQ(RasterToMetafile(&empty, 100, 100, 300), nullptr);
    EXPECT_EQ(RasterToMetafile(&r, 100, 100, 0), nullptr);
}

TEST(RasterMetafile, DocumentRasterMakesItThroughItsMember) {
    // The page stays blank: bounds and frame follow from its size and the dpi, so they equal those
    // of the inked page of the same size above.
    CRaster r(300, 0, 3000, 1500, 0, 0);
    HENHMETAFILE emf = r.ToMetafile(1000, 1000, 300);
    ASSERT_NE(emf, nullptr);
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    DeleteEnhMetaFile(emf);
    EXPECT_EQ(CRect(h.rclBounds.left, h.rclBounds.top, h.rclBounds.right, h.rclBounds.bottom), CRect(0, 0, 1000, 500));
    EXPECT_EQ(CRect(h.rclFrame.left, h.rclFrame.top, h.rclFrame.right, h.rclFrame.bottom), CRect(0, 0, 8467, 4233));
    CRaster empty;
    EXPECT_EQ(empty.ToMetafile(100, 100, 300), nullptr);
}

}  // namespace
