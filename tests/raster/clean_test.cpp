// Fill holes, the tracer's row feed, and how despeckle and trace call the
// registered tracer (a recording double here; the real tracer's runs are in
// tests/vectorize).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/raster/cleantest.h"
#include "platform/gdi/crgn.h"
#include "raster/rasterclean.h"
#include "raster/rasterhost.h"
#include "winapi.h"

namespace {

// One fill question: a small picture, a hole size and whether the centre pixel turns to ink. The
// expected answers aren't symmetric: at radius 30, ink at (3, 0) and (1, 4) fills the centre, but
// the same pair mirrored, (4, 1) and (0, 3), does not.
struct HoleCase {
    const char* name;
    std::vector<std::string> art;  // 5 x 5, the pixel asked about at (2, 2)
    int size;                      // 1/10 mm at 300 dpi
    bool filled;
};

class FillHolesCases : public ::testing::TestWithParam<HoleCase> {};

TEST_P(FillHolesCases, CentrePixel) {
    const HoleCase& c = GetParam();
    CTRaster r(300, 0, 5, 5);
    Draw(r, c.art);
    RasterFillHoles(r, c.size, nullptr);
    EXPECT_EQ(InkAt(r, 2, 2), c.filled) << c.name;
}

// Size 2 at 300 dpi gives a radius of 1 pixel; size 50 a radius of 30.
INSTANTIATE_TEST_SUITE_P(
    Pairs, FillHolesCases,
    ::testing::Values(
        HoleCase{"horizontal", {".....", ".....", ".#.#.", ".....", "....."}, 2, true},
        HoleCase{"vertical", {".....", "..#..", ".....", "..#..", "....."}, 2, true},
        HoleCase{"diagonal", {".....", ".#...", ".....", "...#.", "....."}, 2, true},
        HoleCase{"antidiagonal", {".....", "...#.", ".....", ".#...", "....."}, 2, true},
        HoleCase{"one side only", {".....", ".....", ".#...", ".....", "....."}, 50, false},
        HoleCase{"gap of two at radius one", {".....", ".....", "#..#.", ".....", "....."}, 2, false},
        HoleCase{"knight pair never tested", {".....", "....#", ".....", "#....", "....."}, 50, false},
        HoleCase{"near diagonal at distance two", {"...#.", ".....", ".....", ".....", ".#..."}, 50, true},
        HoleCase{"far pair at radius one", {"..#..", ".....", ".....", ".....", "..#.."}, 2, false},
        HoleCase{"far pair at radius two", {"..#..", ".....", ".....", ".....", "..#.."}, 4, true}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores here, so "one side only" becomes
        // one_side_only. Case names must still differ after this replacement, or the suite gets
        // duplicate test names.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(FillHoles, DecidesOnThePixelsAsTheyWere) {
    // (1, 0) is filled; (1, 1) would only be filled by the new ink above it.
    CTRaster r(300, 0, 3, 3);
    Draw(r, {"#.#", "...", ".#."});
    RasterFillHoles(r, 2, nullptr);
    // (1, 1) has ink only below it in the source picture. A fill that read its own output would
    // see the new ink at (1, 0) and turn the middle pixel black as well.
    EXPECT_EQ(Picture(r), (std::vector<std::string>{"###", "...", ".#."}));
    EXPECT_TRUE(r.IsModified());
}

TEST(FillHoles, WideRowsCrossWordBoundaries) {
    // Gaps at columns 63/64 and 127/128, and at the last column pair.
    CTRaster r(300, 0, 200, 3);
    for (int x = 0; x < 200; ++x) SetInk(r, x, 1, true);
    // Each two-pixel gap needs radius 2: pixel 63 has ink one step to the left at 62 and two steps
    // to the right at 65. Radius 1 would leave the gap open.
    for (int x : {63, 64, 127, 128, 199}) SetInk(r, x, 1, false);
    RasterFillHoles(r, 4, nullptr);  // radius 2
    for (int x = 0; x < 199; ++x) EXPECT_TRUE(InkAt(r, x, 1)) << x;
    EXPECT_FALSE(InkAt(r, 199, 1));  // no ink to its right
    // Row 0 has ink below it but no row above, so the missing side counts as white, just as it
    // does right of column 199.
    EXPECT_FALSE(InkAt(r, 64, 0));
}

TEST(FillHoles, RegionLimitsEveryChange) {
    // Two holes; the region holds only the left one.
    CTRaster r(300, 0, 12, 3);
    Draw(r, {"............", "#.#.....#.#.", "............"});
    CRgn rgn;
    // Right and bottom edges are exclusive, so columns 0 to 3 are inside. That takes in the left
    // hole together with both of its ink neighbours at 0 and 2; the hole at 9 has the same shape
    // but lies outside.
    rgn.CreateRectRgn(0, 0, 4, 3);
    RasterFillHoles(r, 2, &rgn);
    EXPECT_TRUE(InkAt(r, 1, 1));
    EXPECT_FALSE(InkAt(r, 9, 1));
}

TEST(FillHoles, InkOutsideTheRegionCountsAsWhite) {
    CTRaster r(300, 0, 8, 3);
    Draw(r, {"........", "#.#.....", "........"});
    CRgn rgn;
    rgn.CreateRectRgn(1, 0, 8, 3);  // the left ink pixel lies outside
    RasterFillHoles(r, 2, &rgn);
    // The hole itself is inside the region, but its left neighbour at column 0 is not, which
    // leaves ink on one side only.
    EXPECT_FALSE(InkAt(r, 1, 1));
}

TEST(FillHoles, PixelOutsideTheRegionBetweenInkInsideStaysWhite) {
    // The region is two columns with a gap; the gap pixel has ink on both sides.
    CTRaster r(300, 0, 3, 1);
    Draw(r, {"#.#"});
    CRgn left, right, both;
    left.CreateRectRgn(0, 0, 1, 1);
    right.CreateRectRgn(2, 0, 3, 1);
    // CombineRgn writes into a region that must already exist, so an empty one is created first.
    both.CreateRectRgn(0, 0, 0, 0);
    both.CombineRgn(&left, &right, RGN_OR);
    RasterFillHoles(r, 2, &both);
    EXPECT_FALSE(InkAt(r, 1, 0));
}

TEST(FillHoles, OtherDepthsAreLeftAlone) {
    CTRaster r(300, 2, 4, 4);  // 8 bits
    ASSERT_EQ(r.GetBitsPerPixel(), 8);
    // Whole rows are compared byte for byte, and the modified flag is checked too, so a fill that
    // merely marks the raster as changed also fails.
    std::vector<BYTE> before(size_t(r.GetBytesPerLine()) * 4), after(before.size());
    for (int y = 0; y < 4; ++y) r.GetRow(y, &before[size_t(y * r.GetBytesPerLine())]);
    RasterFillHoles(r, 50, nullptr);
    for (int y = 0; y < 4; ++y) r.GetRow(y, &after[size_t(y * r.GetBytesPerLine())]);
    EXPECT_EQ(before, after);
    EXPECT_FALSE(r.IsModified());
}

struct ProgressHost : IRasterHost {
    std::vector<int> shown;
    void SetProgress(int percent) override { shown.push_back(percent); }
};
// Stands in for the keyboard: the high bit of the state means the key is down, so Escape reads as
// held for as long as this source is registered.
SHORT EscapeDown(int key) { return key == VK_ESCAPE ? SHORT(0x8000) : 0; }

// Escape is held from the start, so the fill has to stop at an early check. Rows finished by then
// stay filled, with no rollback. The limit of 10 rows leaves the exact interval between checks
// open.
TEST(FillHoles, EscapeStopsAndKeepsTheRowsDone) {
    const int h = 400;
    CTRaster r(300, 0, 16, h);
    for (int y = 0; y < h; ++y) Draw(r, {"#.#"}, 0, y);
    ProgressHost host;
    {
        ScopedRasterHost registered(&host);
        ScopedKeyStateSource escape(&EscapeDown);
        RasterFillHoles(r, 2, nullptr);
    }
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), 0);  // the progress display is cleared
    EXPECT_TRUE(InkAt(r, 1, 0));
    EXPECT_FALSE(InkAt(r, 1, h - 1));
    int filled = 0;
    for (int y = 0; y < h; ++y) filled += InkAt(r, 1, y);
    EXPECT_LT(filled, 10);
}

// The raster is blank, so progress has to be reported even when nothing gets filled.
TEST(FillHoles, ProgressRisesToTheEnd) {
    CTRaster r(300, 0, 8, 300);
    ProgressHost host;
    {
        ScopedRasterHost registered(&host);
        RasterFillHoles(r, 2, nullptr);
    }
    const std::vector<int>& shown = host.shown;
    // Guards the index size() - 2 below and makes sure there are at least two values before the
    // closing 0.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.back(), 0);
    // The closing 0 clears the display and would break the order, so it is left out of the check.
    // The value before it is 99, which is 299 * 100 / 300 in whole numbers for the last of 300
    // rows.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end() - 1));
    EXPECT_EQ(shown[shown.size() - 2], 99);
}

// --- row feed ----------------------------------------------------------------

TEST(ReadTraceRow, RegionIsClippedToThePixel) {
    CTRaster r(300, 0, 24, 3);
    FillBox(r, 0, 0, 24, 3);
    CRgn rgn;
    rgn.CreateRectRgn(3, 1, 13, 3);
    TRACEROWCONTEXT c;
    ASSERT_TRUE(InitTraceRowContext(c, r, &rgn));
    EXPECT_EQ(c.rowCount, 2);
    EXPECT_EQ(c.firstRow, 1);
    ASSERT_EQ(c.PackedBytes(), 2);
    BYTE row[2];
    // FALSE means more rows follow; TRUE comes with the last one. Packed rows hold the leftmost
    // pixel in the highest bit and keep the raster's byte alignment: columns 3 to 7 give 0x1F and
    // columns 8 to 12 give 0xF8.
    EXPECT_FALSE(ReadTraceRow(row, 1, &c));
    EXPECT_EQ(row[0], 0x1F);
    EXPECT_EQ(row[1], 0xF8);
    BYTE bytes[10];
    // With 8 bits a pixel the row starts at the region's left edge, so there are 10 bytes for
    // columns 3 to 12 and no white lead-in. Both formats advance the same row position.
    EXPECT_TRUE(ReadTraceRow(bytes, 8, &c));
    for (BYTE b : bytes) EXPECT_EQ(b, 1);
    // Past the last row: white, still the last.
    EXPECT_TRUE(ReadTraceRow(row, 1, &c));
    EXPECT_EQ(row[0], 0);
}

// The ring's bounding box is the whole raster, so clipping to the box alone would pass the hole as
// ink. The region has to be applied row by row.
TEST(ReadTraceRow, RegionWithAHoleLeavesTheHoleWhite) {
    CTRaster r(300, 0, 16, 3);
    FillBox(r, 0, 0, 16, 3);
    CRgn outer, inner, ring;
    outer.CreateRectRgn(0, 0, 16, 3);
    inner.CreateRectRgn(5, 1, 11, 2);
    ring.CreateRectRgn(0, 0, 0, 0);
    ring.CombineRgn(&outer, &inner, RGN_DIFF);
    TRACEROWCONTEXT c;
    ASSERT_TRUE(InitTraceRowContext(c, r, &ring));
    BYTE row[2];
    ReadTraceRow(row, 1, &c);
    EXPECT_EQ(row[0], 0xFF);
    ReadTraceRow(row, 1, &c);
    EXPECT_EQ(row[0], 0xF8);  // columns 5..7 white
    EXPECT_EQ(row[1], 0x1F);  // columns 8..10 white
    EXPECT_TRUE(ReadTraceRow(row, 1, &c));
    EXPECT_EQ(row[1], 0xFF);
}

TEST(ReadTraceRow, DeepPixelsAreInkWhenTheirBlueIsZero) {
    for (int depth : {1, 2}) {  // 4 and 8 bits
        CTRaster r(300, depth, 10, 1);
        RGBQUAD pal[256] = {};
        const int n = r.GetPaletteEntries(pal);
        ASSERT_GE(n, 3);
        // RGBQUAD lists blue, green, red, so {0, 0, 255} is red. The entries must be set before
        // the pixels are judged, because ink is decided by the palette colour and not by the
        // index.
        pal[0] = RGBQUAD{255, 255, 255, 0};
        pal[1] = RGBQUAD{0, 0, 255, 0};  // red: blue 0, ink
        pal[2] = RGBQUAD{255, 0, 0, 0};  // blue: white for the tracer
        r.SetPaletteEntries(pal);
        ImgPage* page = r.GetPage();
        for (int x = 0; x < 10; ++x) page->PutPixelColor(x, 0, IMG_PALETTE_INDEX | (x % 3));
        TRACEROWCONTEXT c;
        ASSERT_TRUE(InitTraceRowContext(c, r, nullptr));
        BYTE packed[2];
        EXPECT_TRUE(ReadTraceRow(packed, 1, &c));
        EXPECT_EQ(packed[0], 0x49) << depth;  // x = 1, 4, 7
        EXPECT_EQ(packed[1], 0x00) << depth;
        // The first read used up the only row, so the context is set up again before reading it in
        // the other format.
        ASSERT_TRUE(InitTraceRowContext(c, r, nullptr));
        BYTE bytes[10];
        ReadTraceRow(bytes, 8, &c);
        for (int x = 0; x < 10; ++x) EXPECT_EQ(bytes[x], x % 3 == 1 ? 1 : 0) << x;
    }
}

// The progress callback below captures nothing and therefore reports through this global; clear it
// before each use.
std::vector<int> g_progress;

TEST(ReadTraceRow, ProgressRecordIsCalledWhenThePercentageGrows) {
    CTRaster r(300, 0, 8, 4);
    TRACEROWCONTEXT c;
    ASSERT_TRUE(InitTraceRowContext(c, r, nullptr));
    g_progress.clear();
    c.progress = [](int p) { g_progress.push_back(p); };
    BYTE row[1];
    // The reads themselves drive the callback. Each of the four rows adds 25 percent, and the last
    // read, which ends the loop, still reports 100.
    while (!ReadTraceRow(row, 1, &c)) {
    }
    EXPECT_EQ(g_progress, (std::vector<int>{25, 50, 75, 100}));
}

TEST(ReadTraceRow, RegionOffThePageGivesNoContext) {
    CTRaster r(300, 0, 8, 8);
    CRgn rgn;
    rgn.CreateRectRgn(20, 20, 30, 30);
    TRACEROWCONTEXT c;
    EXPECT_FALSE(InitTraceRowContext(c, r, &rgn));
    CTRaster deep(300, 3, 8, 8);  // 24 bits
    EXPECT_FALSE(InitTraceRowContext(c, deep, nullptr));
}

// --- despeckle and trace against a recording tracer -------------------------

class RecordingTracer : public CRasterTracer {
public:
    // The test sets result and method to steer the caller; the other fields record what the caller
    // passed. statusId starts at 1 so that a recorded 0 proves that 0 was really passed.
    int result = 0;
    int method = 0;
    int calls = 0, lineCalls = 0;
    int left = 0, top = 0, right = 0, bottom = 0, height = 0, xOffset = 0, yOffset = 0;
    UINT statusId = 1;
    int preparedDpi = 0;
    int rowsSeen = 0;
    CMemFile* NewTraceFile() override { return new CMemFile; }
    int PrepareSettings(CVSettings*, int dpi) override {
        // The value returned here picks the tracer: 0 leads to TraceOutlines, 1 to TraceLines.
        preparedDpi = dpi;
        return method;
    }
    int TraceOutlines(CMemFile*, CVSettings*, int l, int t, int r, int b, TRACEROWCONTEXT* rows, int h, int x,
                      int y, UINT id) override {
        ++calls;
        left = l, top = t, right = r, bottom = b, height = h, xOffset = x, yOffset = y, statusId = id;
        // Holds 512 packed pixels, far more than the widest raster traced here, which has 40.
        // rowsSeen misses the last row, whose read returns TRUE, and adds up over calls.
        BYTE buf[64];
        while (!ReadTraceRow(buf, 1, rows)) ++rowsSeen;
        return result;
    }
    int TraceLines(CMemFile*, CVSettings*, int, int, int, int, TRACEROWCONTEXT*, int, int, int) override {
        ++lineCalls;
        return result;
    }
};

class HostErrors : public IRasterHost {
public:
    std::vector<CString> errors;
    void ShowError(const CString& text) override { errors.push_back(text); }
};

class CleanWithTracer : public ::testing::Test {
protected:
    // Declaration order matters: members are destroyed in reverse, so each registration ends
    // before the tracer or host it points to is gone.
    RecordingTracer tracer;
    ScopedRasterTracer registeredTracer{&tracer};
    HostErrors host;
    ScopedRasterHost registered{&host};
};

TEST_F(CleanWithTracer, TracePassesTheRasterPositionInPixels) {
    // A position of 254000 is one inch in units of 1/10000 mm, hence 100 pixels at 100 dpi. The
    // vertical axis is flipped, so -254000 becomes +100.
    CTRaster r(100, 0, 40, 30, 254000, -254000);
    std::unique_ptr<CMemFile> f(RasterTrace(r, nullptr, nullptr));
    ASSERT_TRUE(f);
    EXPECT_EQ(tracer.xOffset, 100);
    EXPECT_EQ(tracer.yOffset, 100);
    EXPECT_EQ(tracer.preparedDpi, 100);
    EXPECT_EQ(tracer.height, 30);
    EXPECT_EQ(tracer.statusId, 0u);
    EXPECT_EQ(tracer.right, 40);
    EXPECT_EQ(tracer.bottom, 30);
}

TEST_F(CleanWithTracer, TraceWithARegionTracesItsBox) {
    CTRaster r(200, 0, 40, 30);
    CRgn rgn;
    rgn.CreateEllipticRgn(5, 6, 25, 20);
    std::unique_ptr<CMemFile> f(RasterTrace(r, &rgn, nullptr));
    ASSERT_TRUE(f);
    RECT box;
    // The ellipse's own box is the reference, since its outermost columns depend on how the curve
    // is rasterised.
    rgn.GetRgnBox(&box);
    EXPECT_EQ(tracer.left, box.left);
    EXPECT_EQ(tracer.top, 6);
    EXPECT_EQ(tracer.bottom, box.bottom);
    EXPECT_EQ(tracer.rowsSeen + 1, box.bottom - 6);
}

TEST_F(CleanWithTracer, TraceMethodAboveZeroUsesTheOtherTracer) {
    tracer.method = 1;
    CTRaster r(200, 0, 8, 8);
    std::unique_ptr<CMemFile> f(RasterTrace(r, nullptr, nullptr));
    EXPECT_TRUE(f);
    EXPECT_EQ(tracer.calls, 0);
    EXPECT_EQ(tracer.lineCalls, 1);
}

TEST_F(CleanWithTracer, TraceResults) {
    CTRaster r(200, 0, 8, 8);
    // -2 is a cancel and stays silent; -1 is shown to the user with its code. Both give a null
    // file.
    tracer.result = -2;
    EXPECT_EQ(RasterTrace(r, nullptr, nullptr), nullptr);
    EXPECT_TRUE(host.errors.empty());
    tracer.result = -1;
    EXPECT_EQ(RasterTrace(r, nullptr, nullptr), nullptr);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], CString("Trace error \"#-1\""));
}

TEST_F(CleanWithTracer, DespeckleFailureChangesNothing) {
    CTRaster r(254, 0, 16, 16);
    FillBox(r, 2, 2, 3, 3);
    const auto before = Picture(r);
    // The cancel and the failure run on the same raster, so the single error counted afterwards
    // must come from -3.
    for (int rc : {-2, -3}) {
        tracer.result = rc;
        RasterDespeckle(r, TRUE, 10, nullptr, nullptr);
        EXPECT_EQ(Picture(r), before);
    }
    ASSERT_EQ(host.errors.size(), 1u);  // -2 is a cancel, not an error
    EXPECT_EQ(host.errors[0], CString("Trace error \"#-3\""));
    EXPECT_EQ(tracer.statusId, kDespeckleStatusId);
    // White specks: the raster is inverted for the trace and back afterwards.
    tracer.result = -2;
    RasterDespeckle(r, FALSE, 10, nullptr, nullptr);
    EXPECT_EQ(Picture(r), before);
    EXPECT_EQ(tracer.statusId, kFillWhiteStatusId);
}

TEST_F(CleanWithTracer, DespeckleOfEightBitsDoesNothing) {
    CTRaster r(254, 2, 16, 16);
    RasterDespeckle(r, TRUE, 10, nullptr, nullptr);
    EXPECT_EQ(tracer.calls, 0);
    EXPECT_FALSE(r.IsModified());
}

// Uses no fixture, because that would register the recording tracer. Both calls must report the
// missing tracer, which makes two errors.
TEST(CleanWithoutTracer, DespeckleAndTraceReportAndChangeNothing) {
    HostErrors host;
    ScopedRasterHost registered(&host);
    ScopedRasterTracer noTracer(nullptr);
    CTRaster r(254, 0, 16, 16);
    FillBox(r, 2, 2, 3, 3);
    const auto before = Picture(r);
    RasterDespeckle(r, TRUE, 10, nullptr, nullptr);
    EXPECT_EQ(RasterTrace(r, nullptr, nullptr), nullptr);
    EXPECT_EQ(Picture(r), before);
    EXPECT_EQ(host.errors.size(), 2u);
}

}  // namespace
