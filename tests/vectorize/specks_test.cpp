// The speck search of despeckle against the way despeckle worked before it:
// every outline of the page traced by TraceRasterRuns, the small ink outlines
// picked from them and filled pixel by pixel. That older despeckle is kept
// here as the reference; the speck search must give the same records and the
// same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/tmemfile.h"
#include "platform/gdi/crgn.h"
#include "raster/rasterhost.h"
#include "tests/raster/cleantest.h"
#include "vectorize/trace.h"
#include "vectorize/vectorizehost.h"
#include "winapi.h"

namespace {

// --- the reference ------------------------------------------------------------

struct RecordView {
    // The four numbers of a record's header in file order. The starts are in world units, and
    // count is the number of one-byte codes behind the header.
    int flags, startY, startX, count;
    // Points into the file's own buffer, so a view is good only as long as the file lives and is
    // not written to.
    const BYTE* codes;
};

// Splits the file into records of a 16-byte header and count codes, so a record of 12 codes takes
// 28 bytes.
std::vector<RecordView> RecordsOf(const CMemFile& file) {
    std::vector<RecordView> out;
    const BYTE* data = file.GetBuffer();
    const size_t length = size_t(file.GetLength());
    size_t pos = 0;
    while (pos + 16 <= length) {
        int32_t h[4];
        // Copied out, because after a record whose count is no multiple of 4 the next header is
        // not aligned for int32_t.
        std::memcpy(h, data + pos, sizeof h);
        pos += 16;
        // The negative test comes first, since the cast would turn such a count into a huge one.
        if (h[3] < 0 || size_t(h[3]) > length - pos) break;
        out.push_back(RecordView{h[0], h[1], h[2], h[3], data + pos});
        pos += size_t(h[3]);
    }
    // Leftover bytes too few for a header fail the calling test here.
    EXPECT_EQ(pos, length);
    return out;
}

// The record's outline in pixels (y down) is a speck of size s.
bool IsSpeck(const RecordView& rec, int s, int u, int height, int xOffset, int yOffset) {
    // The count is the outline's length in pixel steps. The limit of 4 * s also turns away a
    // winding outline whose box would fit; 64 bits keep the product from overflowing. Fewer than 4
    // steps cannot enclose a pixel.
    if (!(rec.flags & 2) || int64_t(rec.count) >= 4 * int64_t(s) || rec.count < 4) return false;
    // World units become pixels through u, the page's offset comes off, and y, which counts upward
    // there, is turned into a row counted from the top.
    const int x = rec.startX / u - xOffset, y = height - (rec.startY / u - yOffset);
    int px = x, py = y, minX = x, maxX = x, minY = y, maxY = y;
    for (int i = 0; i < rec.count; ++i) {
        // The low two bits give the direction: right, up, left, down.
        switch (rec.codes[i] & 3) {
            case 0: ++px; break;
            case 1: --py; break;
            case 2: --px; break;
            case 3: ++py; break;
        }
        minX = std::min(minX, px), maxX = std::max(maxX, px);
        minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
    // The positions are pixel corners, so the difference is the width in pixels. For s = 3 a 2 x 2
    // block has 8 steps and an extent of 2 and passes; a 3 x 3 block has 12 steps and already
    // fails the limit above.
    return maxX - minX < s && maxY - minY < s;
}

// Covers x0 up to but not including x1. A reversed range does nothing, which FillOutline relies on
// when it clips to rectangles.
void SetBitsOneByOne(BYTE* row, int x0, int x1, bool value) {
    for (int x = x0; x < x1; ++x) {
        const BYTE bit = BYTE(0x80 >> (x & 7));
        row[x >> 3] = value ? BYTE(row[x >> 3] | bit) : BYTE(row[x >> 3] & ~bit);
    }
}

// Fills the inside of one outline by nonzero winding, row by row, from its vertical steps alone.
// The parameters x and y start at the first corner and then serve as the pen. Without rects the
// page alone limits the fill.
void FillOutline(ImgPage& page, const RecordView& rec, int x, int y, bool whiteBit, const std::vector<RECT>* rects) {
    // The first walk only finds the rows touched, so that the second can index them from minY.
    int minY = y, maxY = y;
    for (int i = 0, py = y; i < rec.count; ++i) {
        py += (rec.codes[i] & 3) == 1 ? -1 : (rec.codes[i] & 3) == 3 ? 1 : 0;
        minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
    std::vector<std::vector<std::pair<int, int>>> edges(size_t(maxY - minY));
    for (int i = 0; i < rec.count; ++i) {
        switch (rec.codes[i] & 3) {
            case 0: ++x; break;
            case 2: --x; break;
            // A step up crosses the row above the pen, so y moves before the crossing is stored. A
            // step down crosses the row at the pen, so there y moves afterwards. Swapping either
            // order would put the crossing in a wrong row.
            case 1: --y; edges[size_t(y - minY)].push_back({x, -1}); break;
            case 3: edges[size_t(y - minY)].push_back({x, 1}); ++y; break;
        }
    }
    for (int r = 0; r < maxY - minY; ++r) {
        auto& e = edges[size_t(r)];
        const int py = minY + r;
        if (e.empty() || py < 0 || py >= page.Height()) continue;
        // From left to right the sum of the steps tells inside from outside. A block two pixels
        // wide starting at x = 3 has crossings at 3 and 5 in each row, so pixels 3 and 4 are
        // filled; two crossings at the same x give an empty span.
        std::sort(e.begin(), e.end());
        int wind = 0;
        for (size_t i = 0; i + 1 < e.size(); ++i) {
            wind += e[i].second;
            const int x0 = std::max(e[i].first, 0), x1 = std::min(e[i + 1].first, page.Width());
            if (wind == 0 || x0 >= x1) continue;
            if (!rects) {
                SetBitsOneByOne(page.RowPtr(py), x0, x1, whiteBit);
                continue;
            }
            for (const RECT& rc : *rects)
                if (rc.top <= py && py < rc.bottom)
                    SetBitsOneByOne(page.RowPtr(py), std::max<int>(x0, rc.left), std::min<int>(x1, rc.right),
                                    whiteBit);
        }
    }
}

// Truncates toward zero. Callers pass a negative unit for y, so at 254 dpi a y position of -508000
// gives an offset of 508 pixels.
int PixelOffset(int dpi, LONG world, double unit) { return int(dpi * (world / unit)); }

// The whole box is traced into the file before the first pixel is erased, so erasing cannot change
// which outlines are found. White specks are handled as ink on an inverted page, which is turned
// back at the end.
void ReferenceDespeckle(CTRaster& raster, BOOL blackSpecks, int size, CRgn* region) {
    ImgPage* page = raster.GetPage();
    const int dpi = raster.GetDpi();
    if (!blackSpecks) raster.Invert();
    TRACEROWCONTEXT rows;
    if (InitTraceRowContext(rows, raster, region)) {
        CVSettings settings;
        settings.dpi = dpi;
        const int xOffset = PixelOffset(dpi, raster.GetPosition().x, 254000.0);
        const int yOffset = PixelOffset(dpi, raster.GetPosition().y, -254000.0);
        const int height = page->Height();
        CTMemFile file;
        const RECT box = rows.box;
        const int rc = TraceRasterRuns(&file, &settings, int(box.left), int(box.top), int(box.right),
                                       int(box.bottom), &rows, height, xOffset, yOffset, kDespeckleStatusId);
        EXPECT_EQ(rc, 0);
        // The size is in tenths of a millimetre, 254 to the inch, rounded to pixels: 3 at 254 dpi
        // stays 3, at 300 dpi it becomes 4.
        const int s = int(dpi * (size / 254.0) + 0.5), u = 254000 / dpi;
        // The bit value that shows as white. It is read after the inversion above, so it fits the
        // page as it stands during the fill.
        const bool whiteBit = page->PaletteCount() > 0 && page->Palette()[0].rgbBlue == 0;
        for (const RecordView& rec : RecordsOf(file))
            if (IsSpeck(rec, s, u, height, xOffset, yOffset))
                FillOutline(*page, rec, rec.startX / u - xOffset, height - (rec.startY / u - yOffset), whiteBit,
                            region ? &rows.rects : nullptr);
    }
    if (!blackSpecks) raster.Invert();
}

// --- pages ----------------------------------------------------------------------

// Noise of the given density, boxes of 1 to 12 pixels a side and pixels that
// touch at corners only, both ways.
void Scribble(CTRaster& r, std::mt19937& rng) {
    const CSize size = r.GetSize();
    const int w = int(size.cx), h = int(size.cy);
    // Between 0 and 39 per cent ink, so some pages start out blank.
    const int density = int(rng() % 40);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (int(rng() % 100) < density) SetInk(r, x, y, true);
    for (int i = int(rng() % 12); i > 0; --i) {
        const int bw = 1 + int(rng() % 12), bh = 1 + int(rng() % 12);
        const int x0 = int(rng() % unsigned(w)), y0 = int(rng() % unsigned(h));
        FillBox(r, x0, y0, std::min(bw, w - x0), std::min(bh, h - y0));
    }
    // The size test in the condition also keeps the remainders below from dividing by zero on a
    // page one pixel wide or high.
    for (int i = int(rng() % 10); i > 0 && w > 1 && h > 1; --i) {
        const int x = int(rng() % unsigned(w - 1)), y = int(rng() % unsigned(h - 1));
        const bool slash = rng() % 2;
        SetInk(r, x, y + (slash ? 1 : 0), true);
        SetInk(r, x + 1, y + (slash ? 0 : 1), true);
    }
}

class Specks : public ::testing::Test {
protected:
    struct Host : IRasterHost {
        int errors = 0;
        void ShowError(const CString&) override { ++errors; }
    } host;
    // Declared after host, so it is constructed after it and destroyed before it.
    ScopedRasterHost registeredHost{&host};
    void SetUp() override { RegisterRasterTracer(); }

    // The records of both tracers for a speck size s: the speck search's, and
    // the full trace's that despeckle erases.
    void CompareRecords(CTRaster& r, CRgn* region, int s, const std::string& what) {
        const int dpi = r.GetDpi(), u = 254000 / dpi;
        const int xOffset = PixelOffset(dpi, r.GetPosition().x, 254000.0);
        const int yOffset = PixelOffset(dpi, r.GetPosition().y, -254000.0);
        const int height = int(r.GetSize().cy);
        CVSettings settings;
        settings.dpi = dpi;
        // Each tracer gets a context of its own, set up the same way, so neither run depends on
        // the state the other leaves behind.
        TRACEROWCONTEXT a, b;
        ASSERT_TRUE(InitTraceRowContext(a, r, region));
        ASSERT_TRUE(InitTraceRowContext(b, r, region));
        const RECT box = a.box;
        CTMemFile full, specks;
        ASSERT_EQ(TraceRasterRuns(&full, &settings, int(box.left), int(box.top), int(box.right), int(box.bottom),
                                  &a, height, xOffset, yOffset, 0),
                  0);
        ASSERT_EQ(TraceRasterSpecks(&specks, &settings, int(box.left), int(box.top), int(box.right),
                                    int(box.bottom), &b, height, xOffset, yOffset, 0, s, 4 * s),
                  0);
        std::vector<BYTE> want;
        for (const RecordView& rec : RecordsOf(full)) {
            if (!IsSpeck(rec, s, u, height, xOffset, yOffset)) continue;
            // The header lies directly in front of the codes in the buffer, so this takes the raw
            // record. Comparing bytes checks the headers and the order of the records along with
            // the codes.
            const BYTE* p = rec.codes - 16;
            want.insert(want.end(), p, rec.codes + rec.count);
        }
        const BYTE* got = specks.GetBuffer();
        EXPECT_EQ(std::vector<BYTE>(got, got + specks.GetLength()), want) << what;
    }

    // Despeckle and the reference on copies of r; the pictures must agree.
    void CompareDespeckle(const CTRaster& r, BOOL black, int size, CRgn* region, const std::string& what) {
        CTRaster ours, reference;
        // Both copies start from the same picture, and r stays as it was for the caller's next
        // comparison.
        ours.Copy(const_cast<CTRaster*>(&r));
        reference.Copy(const_cast<CTRaster*>(&r));
        CVSettings settings;
        RasterDespeckle(ours, black, size, region, &settings);
        ReferenceDespeckle(reference, black, size, region);
        EXPECT_EQ(Picture(ours), Picture(reference)) << what;
        EXPECT_EQ(host.errors, 0);
    }
};

TEST_F(Specks, RecordsAreTheSmallOutlinesOfTheFullTrace) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + int(rng() % 150), h = 1 + int(rng() % 50);
        const int s = 1 + int(rng() % 14);
        // At 254 dpi a pixel is 1000 world units, and positions in steps of 254000 shift the page
        // by whole multiples of 254 pixels.
        CTRaster r(254, 0, w, h, LONG(rng() % 5) * 254000, -LONG(rng() % 5) * 254000);
        Scribble(r, rng);
        const std::string what = "round " + std::to_string(round) + ", " + std::to_string(w) + " x " +
                                 std::to_string(h) + ", s " + std::to_string(s);
        CompareRecords(r, nullptr, s, what);
        // A box that starts and ends inside bytes.
        const int x0 = int(rng() % unsigned(w)), y0 = int(rng() % unsigned(h));
        CRgn box;
        // The right and bottom sides lie at least one pixel past x0 and y0 and at most on the page
        // border, so the box is never empty and never leaves the page.
        box.CreateRectRgn(x0, y0, x0 + 1 + int(rng() % unsigned(w - x0)), y0 + 1 + int(rng() % unsigned(h - y0)));
        CompareRecords(r, &box, s, what + " in a box");
    }
}

TEST_F(Specks, DespeckleMatchesTheFullTraceOnRandomPages) {
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        const int w = 1 + int(rng() % 130), h = 1 + int(rng() % 60);
        // The resolution repeats every 3 rounds and the speck colour every 4, so 12 rounds go
        // through each pairing.
        const int dpi = round % 3 == 0 ? 254 : round % 3 == 1 ? 300 : 400;
        const int size = 1 + int(rng() % 12);
        CTRaster r(dpi, 0, w, h, LONG(rng() % 3) * 254000, LONG(rng() % 3) * -254000);
        Scribble(r, rng);
        const BOOL black = round % 4 != 3;
        const std::string what = "round " + std::to_string(round) + ", " + std::to_string(w) + " x " +
                                 std::to_string(h) + ", size " + std::to_string(size);
        CompareDespeckle(r, black, size, nullptr, what);
        CRgn ellipse;
        // The ellipse may reach past the page on any side, which puts the clipping to page and
        // region to work together.
        ellipse.CreateEllipticRgn(int(rng() % unsigned(w)) - 5, int(rng() % unsigned(h)) - 5,
                                  int(rng() % unsigned(w)) + 8, int(rng() % unsigned(h)) + 8);
        if (ellipse.GetSafeHandle()) CompareDespeckle(r, black, size, &ellipse, what + " in an ellipse");
    }
}

TEST_F(Specks, LargeSpeckSizesAgree) {
    // Sizes far above the page and the window: the whole page is one window.
    std::mt19937 rng(8);
    for (int round = 0; round < 20; ++round) {
        CTRaster r(254, 0, 40 + int(rng() % 60), 10 + int(rng() % 40));
        Scribble(r, rng);
        for (int s : {20, 45, 200}) CompareRecords(r, nullptr, s, "round " + std::to_string(round));
        CompareDespeckle(r, TRUE, 500, nullptr, "size 500, round " + std::to_string(round));
    }
}

TEST_F(Specks, CornerCases) {
    struct Case {
        const char* name;
        int w, h;
        std::vector<std::string> art;
    };
    // The only ink is pixel 64, the first bit of the ninth byte.
    std::string wide(65, '.');
    wide[64] = '#';
    const std::vector<Case> cases = {
        {"one ink pixel page", 1, 1, {"#"}},
        {"one white pixel page", 1, 1, {"."}},
        {"one row", 13, 1, {"#.##.###.####"}},
        {"one column", 1, 9, {"#", ".", "#", "#", ".", "#", "#", "#", "#"}},
        {"specks in the four corners", 9, 7, {"#.......#", ".........", ".........", ".........", ".........",
                                              ".........", "##.....##"}},
        {"specks on the borders of a width of 7", 7, 6, {"...#...", "#.....#", "#.....#", ".......", ".......",
                                                         "..###.."}},
        {"a speck over the byte border of a width of 9", 9, 3, {".......##", ".......##", "........."}},
        {"a speck on the last bit of a width of 65", 65, 2, {wide, wide}},
        {"corners touching both ways", 8, 6, {"#.......", ".#......", "........", ".#......", "#.......",
                                              "........"}},
        {"a ring with a dot inside", 7, 7, {"#####..", "#...#..", "#.#.#..", "#...#..", "#####..", ".......",
                                            "......."}},
        {"two tops joined below", 6, 4, {"#.#...", "#.#...", "###...", "......"}},
        {"a hole with an ink tooth", 9, 6, {"#########", "#.......#", "#...#...#", "#..###..#", "#########",
                                            "........."}},
        {"all ink", 10, 4, {"##########", "##########", "##########", "##########"}},
    };
    for (const Case& c : cases) {
        CTRaster r(254, 0, c.w, c.h);
        Draw(r, c.art);
        // At 254 dpi a size equals its number of pixels, so the same value serves both
        // comparisons.
        for (int size : {1, 2, 3, 4, 5, 6, 10}) {
            const std::string what = std::string(c.name) + ", size " + std::to_string(size);
            CompareRecords(r, nullptr, size, what);
            CompareDespeckle(r, TRUE, size, nullptr, what);
            CompareDespeckle(r, FALSE, size, nullptr, what + ", white specks");
        }
    }
}

TEST_F(Specks, SpecksAtTheBorderAreErased) {
    // Specks touching every edge of a page whose width is no multiple of 8.
    CTRaster r(254, 0, 21, 11);
    Draw(r, {"##........#........##", "##.................##", ".....................", "#...................#",
             ".....................", "...........##########", ".....................", "#...................#",
             ".....................", "##.................##", "##.......###.......##"});
    CVSettings settings;
    // The result is held against a picture written out by hand, so this test does not lean on the
    // reference. The page's rows use 5 bits of their third byte.
    RasterDespeckle(r, TRUE, 3, nullptr, &settings);  // s = 3 at 254 dpi
    std::vector<std::string> want(11, std::string(21, '.'));
    want[5] = "...........##########";
    want[10] = ".........###.........";  // three wide: no speck of size 3
    EXPECT_EQ(Picture(r), want);
}

TEST_F(Specks, AReaderThatEndsEarlyLeavesTheRestWhite) {
    CTRaster r(254, 0, 20, 12);
    FillBox(r, 2, 2, 3, 6);  // cut after row 4: a 3 x 3 speck is left
    FillBox(r, 10, 7, 2, 2);  // below the cut
    CVSettings settings;
    settings.dpi = 254;
    TRACEROWCONTEXT a, b;
    ASSERT_TRUE(InitTraceRowContext(a, r, nullptr));
    ASSERT_TRUE(InitTraceRowContext(b, r, nullptr));
    // Both tracers are still given a box of 12 rows, while their contexts now offer only the first
    // 5.
    a.rowCount = b.rowCount = 5;
    CTMemFile full, specks;
    ASSERT_EQ(TraceRasterRuns(&full, &settings, 0, 0, 20, 12, &a, 12, 0, 0, 0), 0);
    // The speck limits are s = 5 and 20 steps, so the 3 x 3 block, with an outline of 12 steps,
    // has to come out of both tracers.
    ASSERT_EQ(TraceRasterSpecks(&specks, &settings, 0, 0, 20, 12, &b, 12, 0, 0, 0, 5, 20), 0);
    const auto all = RecordsOf(full), small = RecordsOf(specks);
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(std::vector<BYTE>(small[0].codes, small[0].codes + small[0].count),
              std::vector<BYTE>(all[0].codes, all[0].codes + all[0].count));
    EXPECT_EQ(small[0].count, 12);
}

// Win32 key state calls report a held key in the high bit, which this sets for Escape alone.
SHORT EscapeDown(int key) { return key == VK_ESCAPE ? SHORT(0x8000) : 0; }

TEST_F(Specks, EscapeWritesNothingAndArgumentsAreChecked) {
    struct EscHost : IVectorizeHost {
        bool HasMainFrame() override { return true; }
        void SetStatusTextId(UINT id) override { ids.push_back(id); }
        std::vector<UINT> ids;
    } vhost;
    ScopedVectorizeHost registered(&vhost);
    CTRaster r(254, 0, 16, 16);
    FillBox(r, 2, 2, 2, 2);
    CVSettings settings;
    settings.dpi = 254;
    TRACEROWCONTEXT rows;
    ASSERT_TRUE(InitTraceRowContext(rows, r, nullptr));
    CTMemFile f;
    {
        // The inner block ends the faked key before the next trace; left in place, it would cancel
        // that one too.
        ScopedKeyStateSource escape(&EscapeDown);
        EXPECT_EQ(TraceRasterSpecks(&f, &settings, 0, 0, 16, 16, &rows, 16, 0, 0, kDespeckleStatusId, 5, 20), -2);
    }
    EXPECT_EQ(f.GetLength(), 0u);
    // Exactly one status message is expected, even though the trace was cancelled.
    EXPECT_EQ(vhost.ids, std::vector<UINT>{kDespeckleStatusId});
    // The cancelled run had the context in use, so it is set up again before the trace that has to
    // succeed.
    ASSERT_TRUE(InitTraceRowContext(rows, r, nullptr));
    EXPECT_EQ(TraceRasterSpecks(&f, &settings, 0, 0, 16, 16, &rows, 16, 0, 0, 0, 5, 20), 0);
    EXPECT_EQ(RecordsOf(f).size(), 1u);
    // The refused arguments, each with the result -3: no file, a box whose left and right sides
    // are both 8, and a resolution of zero.
    EXPECT_EQ(TraceRasterSpecks(nullptr, &settings, 0, 0, 16, 16, &rows, 16, 0, 0, 0, 5, 20), -3);
    EXPECT_EQ(TraceRasterSpecks(&f, &settings, 8, 0, 8, 16, &rows, 16, 0, 0, 0, 5, 20), -3);
    settings.dpi = 0;
    EXPECT_EQ(TraceRasterSpecks(&f, &settings, 0, 0, 16, 16, &rows, 16, 0, 0, 0, 5, 20), -3);
}

}  // namespace
