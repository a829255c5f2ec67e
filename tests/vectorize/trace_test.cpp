// The outline tracer on small rasters, and despeckle with the real tracer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "tests/raster/cleantest.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "raster/rasterhost.h"
#include "afxwin.h"
#include "common/tmemfile.h"
#include "vectorize/trace.h"
#include "vectorize/vectorizehost.h"
#include "winapi.h"

namespace {

// One outline as the tracer writes it: a start corner in world units and one code byte per pixel
// step (0 right, 1 up, 2 left, 3 down). Type 3 is the outline of an ink area, type 1 that of a
// hole. The fields stand in the order of the file's header, y before x.
struct Record {
    int type, y, x;
    std::vector<BYTE> codes;
};

// Splits a trace file into records: each is a header of four 32-bit integers (type, y, x, code
// count) followed by that many code bytes. An empty file gives an empty list.
std::vector<Record> Records(const CMemFile& f) {
    std::vector<Record> out;
    const BYTE* d = f.GetBuffer();
    const size_t n = size_t(f.GetLength());
    size_t pos = 0;
    while (pos + 16 <= n) {
        int32_t h[4];
        std::memcpy(h, d + pos, 16);
        EXPECT_EQ(h[0] & ~0xFF, 0);  // three zero bytes after the type
        pos += 16;
        EXPECT_LE(pos + size_t(h[3]), n);
        out.push_back(Record{h[0], h[1], h[2], std::vector<BYTE>(d + pos, d + pos + h[3])});
        pos += size_t(h[3]);
    }
    EXPECT_EQ(pos, n);
    return out;
}

class Tracer : public ::testing::Test {
protected:
    void SetUp() override { RegisterRasterTracer(); }
    // Traces the raster (world position from the raster) at its dpi.
    std::vector<Record> Trace(CTRaster& r, CRgn* region = nullptr) {
        settings.lwidth = 0;
        std::unique_ptr<CMemFile> f(RasterTrace(r, region, &settings));
        EXPECT_TRUE(f);
        return f ? Records(*f) : std::vector<Record>{};
    }
    // Traces a 16 x 16 page with one box at 254 dpi into f; the tracer's result.
    int TraceBox(CTMemFile& f) {
        // Calls TraceRasterRuns without RasterTrace around it, so the row context and the dpi have
        // to be set up here, and the numeric result reaches the test: 0 on success, -2 on Escape.
        CTRaster r(254, 0, 16, 16);
        FillBox(r, 2, 2, 4, 4);
        TRACEROWCONTEXT rows;
        EXPECT_TRUE(InitTraceRowContext(rows, r, nullptr));
        settings.dpi = 254;
        return TraceRasterRuns(&f, &settings, 0, 0, 16, 16, &rows, 16, 0, 0, 0);
    }
    // googletest builds a new fixture object for each test, so a value set here by one test never
    // reaches another.
    CVSettings settings;
};

TEST_F(Tracer, SinglePixel) {
    CTRaster r(254, 0, 16, 8);  // u = 1000
    SetInk(r, 5, 3, true);
    const auto rec = Trace(r);
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].type, 3);
    // The path starts at the pixel's top left corner: x is 5 * 1000 = 5000, and row 3 of 8 lies 5
    // rows above the bottom edge, so y is 5000 too.
    EXPECT_EQ(rec[0].x, 5 * 1000);
    EXPECT_EQ(rec[0].y, (8 - 3) * 1000);  // y up from the bottom edge
    // Down, right, up, left: once round the pixel, counter-clockwise and back at the start.
    EXPECT_EQ(rec[0].codes, (std::vector<BYTE>{3, 0, 1, 2}));
    EXPECT_EQ(settings.dpi, 254);
}

TEST_F(Tracer, RingGivesOutlineAndHole) {
    CTRaster r(254, 0, 8, 8);
    Draw(r, {"", ".###", ".#.#", ".###"});
    const auto rec = Trace(r);
    ASSERT_EQ(rec.size(), 2u);
    // Two records of one type would share a key and leave the other type at size 0, so the checks
    // below also prove one outline and one hole. The 3 x 3 ring has 4 * 3 = 12 steps outside, its
    // one-pixel hole 4.
    std::map<int, size_t> byType;
    for (const auto& x : rec) byType[x.type] = x.codes.size();
    EXPECT_EQ(byType[3], 12u);
    EXPECT_EQ(byType[1], 4u);
}

TEST_F(Tracer, TwoTopsMergingBelowAreOneRecord) {
    CTRaster r(254, 0, 8, 8);
    // The two uprights start as separate tops and join only in the third row. The edge has 12
    // steps for the 3 x 3 box and 2 * 2 more for the sides of the notch, 16 in all.
    Draw(r, {"#.#", "#.#", "###"}, 2, 2);
    const auto rec = Trace(r);
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].type, 3);
    EXPECT_EQ(rec[0].codes.size(), 16u);
}

TEST_F(Tracer, WhitePageWritesNothing) {
    CTRaster r(254, 0, 64, 64);
    EXPECT_TRUE(Trace(r).empty());
}

TEST_F(Tracer, InkOnTheLastRowIsClosed) {
    CTRaster r(254, 0, 9, 4);
    // The box fills the last of 4 rows, so no blank row follows to end it; the closed path has 2 *
    // (9 + 1) = 20 steps.
    FillBox(r, 0, 3, 9, 1);
    const auto rec = Trace(r);
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].codes.size(), 20u);
}

TEST_F(Tracer, RegionStartingInsideAByteIsClippedToThePixel) {
    CTRaster r(254, 0, 32, 4);
    FillBox(r, 0, 0, 32, 4);
    CRgn rgn;
    rgn.CreateRectRgn(5, 1, 19, 3);  // 14 x 2 of ink, spanning three bytes
    const auto rec = Trace(r, &rgn);
    ASSERT_EQ(rec.size(), 1u);
    // A clip rounded out to whole bytes would run from x 0 to 24 and give 2 * (24 + 2) = 52 codes;
    // the exact clip gives x 5000 and 32 codes.
    EXPECT_EQ(rec[0].x, 5 * 1000);
    EXPECT_EQ(rec[0].codes.size(), 2u * (14 + 2));
}

TEST_F(Tracer, OffsetsMoveTheCoordinates) {
    CTRaster r(100, 0, 16, 10, 254000, -254000);  // offsets 100, 100; u = 2540
    SetInk(r, 2, 1, true);
    const auto rec = Trace(r);
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].x, (100 + 2) * 2540);
    EXPECT_EQ(rec[0].y, (10 - 1 + 100) * 2540);
}

// Ink recovered from the outlines: every path runs counter-clockwise (y up),
// and a pixel is ink when more ink outlines than hole outlines enclose it.
std::vector<std::string> Rebuild(const std::vector<Record>& rec, int w, int h, int u) {
    // Each row collects the signed vertical steps at its corner positions; the extra column takes
    // the edge at x = w, where ink in the last column ends.
    std::vector<std::vector<int>> wind(size_t(h), std::vector<int>(size_t(w) + 1, 0));
    for (const auto& r : rec) {
        int x = r.x / u, y = h - r.y / u;  // image corners, y down
        long area = 0;
        // Holes run the same way round as ink outlines, so their steps count with the opposite
        // sign and cancel the ink around them.
        const int sign = r.type == 3 ? 1 : -1;
        EXPECT_TRUE(r.type == 3 || r.type == 1);
        for (BYTE c : r.codes) {
            switch (c) {
                case 0: ++x; break;
                case 2: --x; break;
                // A step up crosses the row above the corner, so y is lowered before the row is
                // marked; a step down crosses the row at y and marks it first. An ink pixel at (5,
                // 3) thus leaves -1 at x 5 and +1 at x 6 of row 3.
                case 1: --y; wind[size_t(y)][size_t(x)] += sign; area -= x; break;  // up on screen
                case 3: wind[size_t(y)][size_t(x)] -= sign; ++y; area += x; break;
            }
        }
        EXPECT_EQ(x, r.x / u);
        EXPECT_EQ(y, h - r.y / u);  // closed
        // For a counter-clockwise path the sum is minus the number of enclosed pixels: a single
        // pixel at x 5 gives 5 - 6 = -1.
        EXPECT_LT(area, 0) << "a path of type " << r.type << " runs clockwise";
    }
    std::vector<std::string> out;
    for (int y = 0; y < h; ++y) {
        std::string line;
        int acc = 0;
        for (int x = 0; x < w; ++x) {
            // The running sum is below zero between a left edge (-1) and its right edge (+1);
            // inside a hole, the hole's own +1 brings it back to 0.
            acc += wind[size_t(y)][size_t(x)];
            line += acc < 0 ? '#' : '.';
        }
        out.push_back(line);
    }
    return out;
}

TEST_F(Tracer, OutlinesRebuildRandomPictures) {
    // A fixed seed with plain remainders repeats the same pictures on every run and platform,
    // since the C++ standard fixes this engine's output but not that of the library's
    // distributions.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 40);
        const int density = int(rng() % 100);
        CTRaster r(254, 0, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (int(rng() % 100) < density) SetInk(r, x, y, true);
        const auto rec = Trace(r);
        ASSERT_EQ(Rebuild(rec, w, h, 1000), Picture(r)) << "round " << round << " " << w << "x" << h;
    }
}

// Ink pixels that touch only at a corner are one area whichever way they
// lie: a 1-pixel line slanting either way and a 1-pixel ring are one ink
// outline each (the ring with its hole), and the outlines give the pixels back.
TEST_F(Tracer, InkTouchingAtACornerIsOneAreaEitherWay) {
    struct Case {
        const char* name;
        std::vector<std::string> art;
        size_t holes;
    };
    const std::vector<Case> cases = {
        {"a diagonal falling to the right", {"#....", ".#...", "..#..", "...#.", "....#"}, 0},
        {"a diagonal rising to the right", {"....#", "...#.", "..#..", ".#...", "#...."}, 0},
        {"two pixels touching at a corner", {"#.", ".#"}, 0},
        {"a ring a pixel wide", {"..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."}, 1},
        {"a diamond a pixel wide", {"...#...", "..#.#..", ".#...#.", "#.....#", ".#...#.", "..#.#..", "...#..."}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = int(c.art[0].size()) + 4, h = int(c.art.size()) + 4;
        CTRaster r(254, 0, w, h);
        Draw(r, c.art, 2, 2);
        const auto rec = Trace(r);
        size_t ink = 0, holes = 0;
        for (const auto& x : rec) (x.type == 3 ? ink : holes) += 1;
        // If touching at a corner did not connect pixels, each five-pixel diagonal would give 5
        // outlines instead of 1.
        EXPECT_EQ(ink, 1u);
        EXPECT_EQ(holes, c.holes);
        EXPECT_EQ(Rebuild(rec, w, h, 1000), Picture(r));
    }
}

// Takes the place of the real key state: the high bit of the SHORT means the key is down, as in
// GetAsyncKeyState.
SHORT EscapeDown(int key) { return key == VK_ESCAPE ? SHORT(0x8000) : 0; }

TEST_F(Tracer, EscapeReturnsMinusTwoAndWritesNothing) {
    struct EscHost : IVectorizeHost {
        bool HasMainFrame() override { return true; }
        void SetProgress(int p) override { last = p; }
        // Starts at -1 so that the 0 expected below can only come from a SetProgress call.
        int last = -1;
    } host;
    ScopedVectorizeHost registered(&host);
    ScopedKeyStateSource escape(&EscapeDown);
    CTMemFile f;
    EXPECT_EQ(TraceBox(f), -2);
    EXPECT_EQ(f.GetLength(), 0u);
    EXPECT_EQ(host.last, 0);
}

TEST_F(Tracer, WithoutAMainFrameEscapeIsNotPolled) {
    ScopedKeyStateSource escape(&EscapeDown);
    CTMemFile f;
    // No host is registered here, so the key reported as down goes unnoticed and the box is traced
    // to the end.
    EXPECT_EQ(TraceBox(f), 0);
    EXPECT_GT(f.GetLength(), 0u);
}

TEST_F(Tracer, StatusTextAndProgressGoThroughTheHost) {
    struct Host : IVectorizeHost {
        bool HasMainFrame() override { return true; }
        void SetStatusTextId(UINT id) override { ids.push_back(id); }
        void SetProgress(int p) override { progress.push_back(p); }
        std::vector<UINT> ids;
        std::vector<int> progress;
    } host;
    ScopedVectorizeHost registered(&host);
    CTRaster r(254, 0, 16, 300);
    FillBox(r, 2, 2, 4, 4);
    Trace(r);
    EXPECT_EQ(host.ids, (std::vector<UINT>{kCreatingContoursId, kJoiningContoursId}));
    EXPECT_GT(host.progress.size(), 50u);
    EXPECT_EQ(host.progress.back(), 0);
}

TEST_F(Tracer, BadArgumentsAreRefused) {
    CTRaster r(254, 0, 16, 16);
    TRACEROWCONTEXT rows;
    ASSERT_TRUE(InitTraceRowContext(rows, r, nullptr));
    CTMemFile f;
    settings.dpi = 0;
    EXPECT_EQ(TraceRasterRuns(&f, &settings, 0, 0, 16, 16, &rows, 16, 0, 0, 0), -3);
    // A valid dpi again, so that the next refusal comes from the empty x range 8 to 8 and the last
    // from the null file.
    settings.dpi = 254;
    EXPECT_EQ(TraceRasterRuns(&f, &settings, 8, 0, 8, 16, &rows, 16, 0, 0, 0), -3);
    EXPECT_EQ(TraceRasterRuns(nullptr, &settings, 0, 0, 16, 16, &rows, 16, 0, 0, 0), -3);
}

TEST_F(Tracer, WorldCoordinatesOutsideInt32FailAndWriteNothing) {
    // At 1 dpi a pixel is 254000 world units: 8455 pixels up is past 2^31.
    CTRaster r(1, 0, 16, 16);
    FillBox(r, 2, 2, 4, 4);
    settings.dpi = 1;
    struct Case {
        int yOffset;
        int result;
    } cases[] = {{8440, 0}, {8455, -3}, {-8480, -3}};
    // The box's top edge is 14 rows up: (14 + 8440) * 254000 = 2147316000 still fits in 32 bits,
    // (14 + 8455) * 254000 = 2151126000 does not. With -8480 the edge comes to -2150364000, below
    // the lowest value.
    for (const Case& c : cases) {
        TRACEROWCONTEXT rows;
        ASSERT_TRUE(InitTraceRowContext(rows, r, nullptr));
        CTMemFile f;
        EXPECT_EQ(TraceRasterRuns(&f, &settings, 0, 0, 16, 16, &rows, 16, 0, c.yOffset, 0), c.result) << c.yOffset;
        if (c.result) {
            EXPECT_EQ(f.GetLength(), 0u) << c.yOffset;
        }
        TRACEROWCONTEXT again;
        ASSERT_TRUE(InitTraceRowContext(again, r, nullptr));
        CTMemFile g;
        EXPECT_EQ(TraceRasterSpecks(&g, &settings, 0, 0, 16, 16, &again, 16, 0, c.yOffset, 0, 10, 100), c.result)
            << c.yOffset;
    }
}

TEST_F(Tracer, ATraceErrorShowsTheStringTablesText) {
    // 8460 rows at 1 dpi: the top row lies past 2^31 world units.
    struct Host : IRasterHost {
        void ShowError(const CString& text) override { shown = text; }
        CString shown;
    } host;
    ScopedRasterHost registered(&host);
    // The text must be in the table before the trace runs, because the message is built from it,
    // with the result code -3 in place of %d.
    AfxGetResources().AddString(kTraceErrorId, "Tracing failed (%d)");
    CTRaster r(1, 0, 16, 8460);
    SetInk(r, 3, 0, true);
    settings.lwidth = 0;
    std::unique_ptr<CMemFile> f(RasterTrace(r, nullptr, &settings));
    EXPECT_FALSE(f);
    EXPECT_EQ(host.shown, CString("Tracing failed (-3)"));
}

// A global, because the key state source is a plain function and has no object to keep a count in.
int g_polls = 0;
// The && skips the increment for other keys, so only questions about Escape are counted: the first
// four are answered with up, the fifth with down.
SHORT EscapeAtTheFifthPoll(int key) { return key == VK_ESCAPE && ++g_polls >= 5 ? SHORT(0x8000) : 0; }

TEST_F(Tracer, EscapeAtALaterPollStillLeavesTheTraceFileEmpty) {
    struct EscHost : IVectorizeHost {
        bool HasMainFrame() override { return true; }
    } host;
    ScopedVectorizeHost registered(&host);
    g_polls = 0;
    ScopedKeyStateSource escape(&EscapeAtTheFifthPoll);
    CTRaster r(254, 0, 64, 400);
    FillBox(r, 2, 2, 40, 390);
    TRACEROWCONTEXT rows;
    ASSERT_TRUE(InitTraceRowContext(rows, r, nullptr));
    settings.dpi = 254;
    CTMemFile f;
    EXPECT_EQ(TraceRasterRuns(&f, &settings, 0, 0, 64, 400, &rows, 400, 0, 0, 0), -2);
    // Exactly 5: once Escape is seen, the tracer stops without asking again.
    EXPECT_EQ(g_polls, 5);
    EXPECT_EQ(f.GetLength(), 0u);
}

TEST_F(Tracer, OtherTracersCollectOutlinesRowByRowInTheContourState) {
    // One ink pixel at x 9 of a row of 16 (bytes: border, 2 of pixels, border).
    const BYTE blank[4] = {0, 0, 0, 0};
    const BYTE ink[4] = {0, 0, 0x40, 0};
    // The contour calls share state that no argument carries, so their order matters: begin, one
    // scan per row from the top, write the file, and only then EndContours.
    ASSERT_TRUE(BeginContours(4));
    // The bit 0x40 in byte 2 is column 2 * 8 + 1 = 17; the offset of -8 takes off the border byte
    // and gives x 9.
    EXPECT_EQ(ScanContourRow(ink, blank, 4, 20, -8), 0);
    // Each call gets a row and the one before it. The blank row after the ink closes the pixel's
    // outline, and y falls by one because it counts upwards.
    EXPECT_EQ(ScanContourRow(blank, ink, 4, 19, -8), 0);
    settings.dpi = 254;
    CTMemFile f;
    EXPECT_EQ(WriteContourFile(&f, &settings, 0), 0);
    EndContours();
    const auto rec = Records(f);
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].type, 3);
    EXPECT_EQ(rec[0].x, 9 * 1000);
    EXPECT_EQ(rec[0].y, 20 * 1000);
    EXPECT_EQ(rec[0].codes, (std::vector<BYTE>{3, 0, 1, 2}));
}

TEST_F(Tracer, WideRowWithManyActiveChains) {
    // Every other column inked over 40000 columns: 20000 contours side by side.
    const int w = 40000;
    CTRaster r(254, 0, w, 3);
    // With two inked rows all 20000 outlines are still open when the second row is scanned; the
    // blank third row ends them.
    for (int x = 0; x < w; x += 2) {
        SetInk(r, x, 0, true);
        SetInk(r, x, 1, true);
    }
    const auto rec = Trace(r);
    EXPECT_EQ(rec.size(), size_t(w / 2));
}

// --- despeckle with the real tracer ------------------------------------------

class Despeckle : public Tracer {
protected:
    struct Host : IRasterHost {
        int errors = 0;
        void ShowError(const CString&) override { ++errors; }
    } host;
    // Declared after host: members are built in order and destroyed in reverse, so the
    // registration never outlives the object it points to.
    ScopedRasterHost registered{&host};
};

TEST_F(Despeckle, NineByNineGoesTenWideStays) {
    // Size 10 at 254 dpi: s = 10 pixels.
    CTRaster r(254, 0, 80, 40);
    FillBox(r, 2, 2, 9, 9);    // removed
    FillBox(r, 20, 2, 10, 9);  // 10 wide: kept
    FillBox(r, 40, 2, 9, 10);  // 10 high: kept
    FillBox(r, 60, 2, 1, 1);   // single pixel: removed
    // A comb inside a 9 x 9 box: its outline has 40 codes or more, so it stays.
    Draw(r, {"#########", "#.#.#.#.#", "#.#.#.#.#", "#.#.#.#.#", "#.#.#.#.#", "#.#.#.#.#", "#.#.#.#.#",
             "#.#.#.#.#", "#.#.#.#.#"},
         2, 20);
    RasterDespeckle(r, TRUE, 10, nullptr, &settings);
    EXPECT_EQ(host.errors, 0);
    EXPECT_FALSE(InkAt(r, 2, 2));
    EXPECT_FALSE(InkAt(r, 10, 10));
    EXPECT_FALSE(InkAt(r, 60, 2));
    // The 10 x 9 box has only 2 * (10 + 9) = 38 codes, fewer than 40, so it is its width that
    // keeps it.
    EXPECT_TRUE(InkAt(r, 20, 2));
    EXPECT_TRUE(InkAt(r, 29, 10));
    EXPECT_TRUE(InkAt(r, 40, 11));
    EXPECT_TRUE(InkAt(r, 2, 20));
    // The comb's last pixel. Four notches, each 8 deep, bring its outline to 36 + 4 * 16 = 100
    // codes.
    EXPECT_TRUE(InkAt(r, 10, 28));
    EXPECT_TRUE(r.IsModified());
}

TEST_F(Despeckle, RingIsErasedWithItsHoleAndNeighboursStay) {
    CTRaster r(254, 0, 24, 12);
    Draw(r, {"", ".###", ".#.#", ".###"});
    FillBox(r, 5, 0, 12, 12);  // large, touching the ring diagonally at no point
    RasterDespeckle(r, TRUE, 10, nullptr, &settings);
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) EXPECT_FALSE(InkAt(r, x, y));
    for (int y = 0; y < 12; ++y) EXPECT_TRUE(InkAt(r, 5, y) && InkAt(r, 16, y));
}

// A 1-pixel line slanting either way is one area as long as the line: it
// stays when it is longer than the speck size.
TEST_F(Despeckle, ThinDiagonalsLongerThanTheSizeStayEitherWay) {
    CTRaster r(254, 0, 40, 20);
    // The lines end at columns 15 and 22 and never touch each other. If each pixel counted as an
    // area of its own, all of them would go as specks.
    for (int i = 0; i < 14; ++i) {
        SetInk(r, 2 + i, 2 + i, true);   // falling to the right
        SetInk(r, 35 - i, 2 + i, true);  // rising to the right
    }
    RasterDespeckle(r, TRUE, 10, nullptr, &settings);
    for (int i = 0; i < 14; ++i) {
        EXPECT_TRUE(InkAt(r, 2 + i, 2 + i)) << i;
        EXPECT_TRUE(InkAt(r, 35 - i, 2 + i)) << i;
    }
}

TEST_F(Despeckle, RegionLimitsAllChanges) {
    CTRaster r(254, 0, 40, 20);
    FillBox(r, 2, 2, 3, 3);    // inside the region
    FillBox(r, 30, 2, 3, 3);   // outside
    FillBox(r, 13, 8, 6, 4);   // cut by the region's edge at x = 16
    CRgn rgn;
    rgn.CreateRectRgn(0, 0, 16, 20);
    RasterDespeckle(r, TRUE, 10, &rgn, &settings);
    EXPECT_FALSE(InkAt(r, 3, 3));
    EXPECT_TRUE(InkAt(r, 31, 3));
    EXPECT_FALSE(InkAt(r, 13, 8));  // the part inside is a small speck now
    // At 6 x 4 the whole box is below the size; its columns from 16 on stay only because they lie
    // outside the region.
    for (int y = 8; y < 12; ++y)
        for (int x = 16; x < 19; ++x) EXPECT_TRUE(InkAt(r, x, y));
}

TEST_F(Despeckle, RasterAwayFromTheOriginErasesTheRightPixels) {
    CTRaster r(254, 0, 40, 20, 254000 * 3, -254000 * 2);
    FillBox(r, 4, 4, 3, 3);
    FillBox(r, 20, 4, 15, 3);
    // Outlines come in world units, here shifted by 762 and 508 pixels, and have to be taken back
    // to raster positions before anything is erased.
    RasterDespeckle(r, TRUE, 10, nullptr, &settings);
    EXPECT_FALSE(InkAt(r, 5, 5));
    EXPECT_TRUE(InkAt(r, 20, 4));
    EXPECT_TRUE(InkAt(r, 34, 6));
}

TEST_F(Despeckle, DocumentRasterCleansAndTracesThroughItsMembers) {
    CRaster r(254, 0, 40, 20, 0, 0);
    FillBox(r, 2, 2, 3, 3);    // a speck
    FillBox(r, 20, 4, 15, 3);  // a bar with a one-pixel hole
    SetInk(r, 27, 5, false);
    settings.lwidth = 0;
    std::unique_ptr<CMemFile> f(r.Trace(nullptr, &settings));
    ASSERT_TRUE(f);
    const auto member = Records(*f);
    const auto direct = Trace(r);
    ASSERT_EQ(member.size(), 3u);  // the speck, the bar and its hole
    ASSERT_EQ(member.size(), direct.size());
    for (size_t i = 0; i < member.size(); ++i) {
        EXPECT_EQ(member[i].type, direct[i].type);
        EXPECT_EQ(member[i].x, direct[i].x);
        EXPECT_EQ(member[i].y, direct[i].y);
        EXPECT_EQ(member[i].codes, direct[i].codes);
    }
    CRgn right;
    right.CreateRectRgn(20, 0, 40, 20);
    // The records read above are copies, so the first file can be freed when the pointer takes the
    // new one.
    f.reset(r.Trace(&right, &settings));
    ASSERT_TRUE(f);
    EXPECT_EQ(Records(*f).size(), 2u);  // the speck is outside

    r.FillHoles(2, nullptr);  // radius 1 at 254 dpi
    EXPECT_TRUE(InkAt(r, 27, 5));
    r.Despeckle(TRUE, 2, nullptr, &settings);  // s = 2: the 3 x 3 speck stays
    EXPECT_TRUE(InkAt(r, 3, 3));
    r.Despeckle(TRUE, 10, nullptr, &settings);
    EXPECT_FALSE(InkAt(r, 3, 3));
    EXPECT_TRUE(InkAt(r, 20, 4));
    EXPECT_TRUE(InkAt(r, 34, 6));
    EXPECT_EQ(host.errors, 0);
}

TEST_F(Despeckle, WhiteSpecksAreFilled) {
    CTRaster r(254, 0, 30, 30);
    FillBox(r, 0, 0, 30, 30);
    SetInk(r, 10, 10, false);
    for (int x = 2; x < 28; ++x) SetInk(r, x, 20, false);  // a long white line stays
    RasterDespeckle(r, FALSE, 10, nullptr, &settings);
    EXPECT_TRUE(InkAt(r, 10, 10));
    // The white line is 26 pixels long, above the size of 10.
    EXPECT_FALSE(InkAt(r, 5, 20));
    EXPECT_TRUE(InkAt(r, 0, 0));  // inverted back
}

}  // namespace
