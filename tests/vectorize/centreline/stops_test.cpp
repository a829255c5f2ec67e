// Where the centre-line trace stops: Escape in each stage, failed
// allocations, and shapes at the limits of its tables and coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "common/tmemfile.h"
#include "raster/rasterclean.h"
#include "raster/rasterhost.h"
#include "tests/raster/cleantest.h"
#include "tests/vectorize/centreline/centretest.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "vectorize/centreline.h"
#include "vectorize/centreline_impl.h"
#include "vectorize/curvefit.h"
#include "vectorize/trace.h"
#include "vectorize/vectorizehost.h"
#include "vectorize/vectorizer.h"
#include "winapi.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Records what the trace reports and models the status line: current holds the id of the text
// showing, and an empty text sets it back to 0. EscapeInStage reads current to decide whether the
// key is down.
struct Host : IVectorizeHost {
    // Room for every call, so that recording one needs no memory while the
    // trace's allocations are made to fail.
    Host() {
        ids.reserve(1 << 16);
        progress.reserve(1 << 20);
    }
    bool HasMainFrame() override { return true; }
    void SetStatusTextId(UINT id) override {
        ids.push_back(id);
        current = id;
    }
    void SetStatusText(const CString& text) override {
        if (text.IsEmpty()) current = 0;
    }
    void SetProgress(int p) override { progress.push_back(p); }
    std::vector<UINT> ids;
    std::vector<int> progress;
    UINT current = 0;
};

Host* g_host = nullptr;
// Zero switches the key off; without that test an idle status line, whose current is also 0, would
// match.
UINT g_escapeIn = 0;  // Escape is down while this status text shows
// A plain function pointer carries no state, so the host and the wanted stage reach it through the
// two globals. 0x8000 is the high bit by which Windows reports a key as down.
SHORT EscapeInStage(int key) {
    return key == VK_ESCAPE && g_host && g_escapeIn && g_host->current == g_escapeIn ? SHORT(0x8000) : 0;
}

// A drawing with thick areas, free lines and nodes of every kind.
void DrawSample(CTRaster& r) {
    FillBox(r, 10, 10, 40, 40);
    StrokeLine(r, 60, 100, 380, 100, 3);
    // This stroke crosses the lines at y = 100 and y = 200, giving two crossings; the one at x =
    // 300 starts on the lower line and makes a T.
    StrokeLine(r, 200, 20, 200, 280, 3);
    StrokeLine(r, 60, 200, 380, 200, 5);
    StrokeLine(r, 300, 200, 300, 290, 3);
    StrokeCircle(r, 120, 240, 40, 3);
    // Thirty separate dashes, 4 px wide and 2 to 6 px high, one every 10 px from x = 60.
    for (int i = 0; i < 30; ++i) FillBox(r, 60 + 10 * i, 150, 4, 2 + i % 5);
}

// Runs the tracer on the raster's whole page into f; with failAfter the
// failAfter-th allocation of the trace fails, and every one after it.
int TraceDirect(CTRaster& r, CVSettings& set, CTMemFile& f, long failAfter = 0) {
    TRACEROWCONTEXT rows;
    // The row context is set up before the failure is armed, so allocation numbers count from the
    // trace call itself. EXPECT is used because ASSERT cannot leave a function that returns a
    // value.
    EXPECT_TRUE(InitTraceRowContext(rows, r, nullptr));
    const CSize size = r.GetSize();
    FailAllocationsAfter(failAfter);
    const int rc = TraceRaster(&f, &set, 0, 0, size.cx, size.cy, &rows, size.cy, 0, 0);
    // Disarmed at once, so that the assertions and the test's own containers can allocate again.
    FailAllocationsAfter(0);
    return rc;
}

class Stops : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRasterTracer();
        RegisterVdbVectorizer();
        RegisterCurveKinds();
    }
    // Runs also when an ASSERT leaves a test early: a pending failure or a pointer to a Host on
    // the finished test's stack must not reach the next test.
    void TearDown() override {
        FailAllocationsAfter(0);
        g_host = nullptr;
        g_escapeIn = 0;
    }
};

TEST_F(Stops, EscapeInEachStageGivesMinusTwoAndAddsNothing) {
    for (UINT stage : {kCreatingContoursId, kJoiningContoursId, kJoiningCentrelinesId, kJoiningIntersectionsId,
                       kCollectingLinesId}) {
        SCOPED_TRACE(stage);
        Host host;
        ScopedVectorizeHost registered(&host);
        g_host = &host;
        g_escapeIn = stage;
        ScopedKeyStateSource escape(&EscapeInStage);
        CTRaster r(300, 0, 400, 300);
        DrawSample(r);
        CVSettings set = MorvalenSet(300);
        CTMemFile f;
        // Bytes already in the file before the trace. An abort must cut the file back to these
        // five, not to zero, so the trace may remove only what it wrote itself.
        const BYTE before[5] = {1, 2, 3, 4, 5};
        f.Write(before, 5);
        EXPECT_EQ(TraceDirect(r, set, f), -2);
        EXPECT_EQ(f.GetLength(), 5u);
        // The stage's own id is the last one reported, which proves that no later stage began
        // after Escape.
        EXPECT_EQ(host.ids.back(), stage);
        EXPECT_EQ(host.progress.back(), 0);
        EXPECT_EQ(host.current, 0u);
        // Through the raster: no file and no message.
        CString error;
        // Starts as true so that the false below must have been written by the call. The key
        // source is still in force, so this second trace is stopped in the same stage.
        bool traced = true;
        TraceThrough(r, set, &error, &traced);
        EXPECT_FALSE(traced);
        EXPECT_TRUE(error.IsEmpty());
    }
}

TEST_F(Stops, EveryStageShowsItsTextAndClearsIt) {
    Host host;
    ScopedVectorizeHost registered(&host);
    CTRaster r(300, 0, 400, 300);
    DrawSample(r);
    CVSettings set = MorvalenSet(300);
    CTMemFile f;
    ASSERT_EQ(TraceDirect(r, set, f), 0);
    // Comparing whole vectors demands each stage once and in this order.
    EXPECT_EQ(host.ids, (std::vector<UINT>{kCreatingContoursId, kJoiningContoursId, kJoiningCentrelinesId,
                                           kJoiningIntersectionsId, kCollectingLinesId}));
    EXPECT_EQ(host.current, 0u);
    EXPECT_EQ(host.progress.back(), 0);
}

TEST_F(Stops, AFailedAllocationGivesMinusFourAndNothingAdded) {
    Host host;
    ScopedVectorizeHost registered(&host);
    CTRaster r(300, 0, 400, 300);
    DrawSample(r);
    CVSettings set = MorvalenSet(300);
    long total = 0;
    {
        CTMemFile f;
        TRACEROWCONTEXT rows;
        ASSERT_TRUE(InitTraceRowContext(rows, r, nullptr));
        // Counting starts after the row context is ready, the same point at which TraceDirect arms
        // its failure; allocation k here is therefore allocation k in the loop below.
        ResetAllocationCount();
        ASSERT_EQ(TraceRaster(&f, &set, 0, 0, 400, 300, &rows, 300, 0, 0), 0);
        total = AllocationCount();
    }
    // Guards against a loop that proves nothing because allocations were hardly counted.
    ASSERT_GT(total, 10);
    std::set<UINT> stagesHit;
    for (long k = 1; k <= total; ++k) {
        CTMemFile f;
        host.current = 0;
        const int rc = TraceDirect(r, set, f, k);
        const UINT stage = host.ids.empty() ? 0 : host.ids.back();
        // A result of 0 is accepted as well, since a failed allocation may be survived; any code
        // other than 0 and -4 ends the test.
        ASSERT_TRUE(rc == 0 || rc == -4) << "allocation " << k << ": " << rc;
        if (rc == -4) {
            stagesHit.insert(stage);
            EXPECT_EQ(f.GetLength(), 0u) << k;
            EXPECT_EQ(host.current, 0u) << k;
        }
    }
    EXPECT_TRUE(stagesHit.count(kJoiningIntersectionsId)) << "no failure inside the join pass";

    // Through the raster: the trace error, no file. The allocation numbers
    // of the join pass, counted from the raster's trace call.
    struct Watch : IVectorizeHost {
        bool HasMainFrame() override { return true; }
        void SetStatusTextId(UINT id) override {
            // The allocation after this report is the first of the join pass; the test on from
            // keeps the number from the first report only.
            if (id == kJoiningIntersectionsId && !from) from = AllocationCount() + 1;
        }
        long from = 0;
    } watch;
    ScopedVectorizeHost watching(&watch);
    struct Errors : IRasterHost {
        void ShowError(const CString& text) override { error = text; }
        CString error;
    } errors;
    ScopedRasterHost showing(&errors);
    // RasterTrace is counted afresh, from its own start to its end, because the numbers found for
    // the direct call do not carry over to it.
    ResetAllocationCount();
    std::unique_ptr<CMemFile> whole(RasterTrace(r, nullptr, &set));
    ASSERT_TRUE(whole);
    const long end = AllocationCount();
    ASSERT_GT(watch.from, 0);
    bool failedInJoin = false;
    // Tries the join pass's allocations in turn and stops at the first that makes the trace fail;
    // one that is survived still yields a file and the search goes on.
    for (long k = watch.from; k <= end && !failedInJoin; ++k) {
        errors.error.Empty();
        // Restarting the count in each round gives k the same meaning as in the complete run.
        ResetAllocationCount();
        // (only this one: the message needs memory too)
        FailAllocationAt(k);
        std::unique_ptr<CMemFile> f(RasterTrace(r, nullptr, &set));
        FailAllocationsAfter(0);
        if (!f) {
            EXPECT_EQ(errors.error, CString("Trace error \"#-4\""));
            failedInJoin = true;
        }
    }
    EXPECT_TRUE(failedInJoin);
}

// --- limits ------------------------------------------------------------------------------------

TEST_F(Stops, SixtyRayStarWithMoreBranchesThanTheTableHolds) {
    CTRaster r(300, 0, 400, 400);
    // Rays 6 degrees apart are about 0.105 r from their neighbours at radius r, so strokes of 1.5
    // px run together within roughly 14 px of the centre.
    for (int i = 0; i < 60; ++i) {
        const double a = 2 * kPi * i / 60;
        StrokeLine(r, 200, 200, 200 + 190 * std::cos(a), 200 + 190 * std::sin(a), 1.5);
    }
    CVSettings set = MorvalenSet(300);
    set.lwidth = 30;   // W = 18: the star's middle is no area
    set.minlink = 100; // 24 px: every node of the middle fuses
    bool traced = false;
    const auto rec = Centrelines(TraceThrough(r, set, nullptr, &traced));
    ASSERT_TRUE(traced);
    // Half the rays are enough: the test asks that the trace completes and keeps a useful result,
    // not that each ray survives.
    EXPECT_GE(rec.size(), 30u);
    for (const Record& c : rec) EXPECT_LE(c.HalfWidth(), 31);
}

TEST_F(Stops, HalfWidthsAboveThirtyOneAreClampedWithTheTypeBitsIntact) {
    // 600 dpi, lwidth 30: W = 36; a line 71 px thick has k = 36.
    CTRaster r(600, 0, 900, 200);
    FillBox(r, 50, 60, 800, 71);
    CVSettings set = MorvalenSet(600);
    set.lwidth = 30;
    ASSERT_EQ(CentrelineWindow(set), 36);
    std::unique_ptr<CMemFile> traced(RasterTrace(r, nullptr, &set));
    ASSERT_TRUE(traced);
    const auto rec = Centrelines(Records(*traced));
    ASSERT_FALSE(rec.empty());
    // The longest chain is taken as the bar's axis, so any short pieces beside it do not matter.
    const Record& longest = *std::max_element(rec.begin(), rec.end(), [](const Record& a, const Record& b) {
        return a.codes.size() < b.codes.size();
    });
    // The half width sits above three type bits. 31 << 3 is 248, the largest that fits in eight
    // bits, while 36 << 3 would be 288. Exact equality also shows that the low bits stayed zero.
    EXPECT_EQ(longest.type, 31 << 3);
    CQZVdb vdb;
    // The last two arguments are the raster's height and width, in that order.
    ASSERT_GT(vdb.Vectorize(traced.get(), &set, 200, 900), 0);
    // 63 px at 4.23 / 100 mm.
    EXPECT_EQ(GetVectorState().width, int(63 * (254000.0 / 600 / 100)));
}

TEST_F(Stops, CombOfMoreThan32000Teeth) {
    const int teeth = 32100;
    CTRaster r(300, 0, 2 * teeth + 100, 24);
    FillBox(r, 40, 2, 2 * teeth + 20, 3);
    // Teeth one pixel wide with one-pixel gaps hang from the bar, each meeting it at its own
    // place; the last stands at x = 64248 in a raster 64300 wide.
    for (int i = 0; i < teeth; ++i) FillBox(r, 50 + 2 * i, 5, 1, 16);
    CVSettings set = MorvalenSet(300);
    bool traced = false;
    const auto rec = Centrelines(TraceThrough(r, set, nullptr, &traced));
    ASSERT_TRUE(traced);
    EXPECT_GE(rec.size(), size_t(teeth) - 10);
}

TEST_F(Stops, RasterWiderThan65536Pixels) {
    CTRaster r(300, 0, 70000, 20);
    FillBox(r, 100, 8, 69800, 3);
    CVSettings set = MorvalenSet(300);
    const auto rec = Centrelines(TraceThrough(r, set));
    ASSERT_EQ(rec.size(), 1u);
    const auto p = PathOf(rec[0], 254000 / 300, 20);
    // The bar ends at 100 + 69800 = 69900. Kept in 16 bits, that x would wrap to 4364 and miss by
    // far more than the tolerance.
    EXPECT_NEAR(std::max(p.front().x, p.back().x), 69900, 3);
    EXPECT_NEAR(std::min(p.front().x, p.back().x), 100, 3);
}

TEST_F(Stops, NodesOnRowsBeyond65535AreJoinedLikeAnyOther) {
    // y of a skeleton pixel of row r is height - r - 1: the bars below put a
    // junction's y at and around 65535.
    const int height = 70000;
    // bar runs from 4462 to 4466, the middle row of the horizontal line, which puts y at 65537
    // down to 65533; 4464 gives 65535 exactly.
    for (int bar = height - 65536 - 2; bar <= height - 65536 + 2; ++bar) {
        SCOPED_TRACE(bar);
        CTRaster r(300, 0, 80, height);
        FillBox(r, 5, bar - 1, 70, 3);
        // The stem starts on the row right under the three-row bar, so the two touch and form a T.
        FillBox(r, 39, bar + 2, 3, 60);
        CVSettings set = MorvalenSet(300);
        const auto rec = Centrelines(TraceThrough(r, set));
        ASSERT_EQ(rec.size(), 2u);
        int nodeEnds = 0;
        for (const Record& c : rec) nodeEnds += (c.type & 4) != 0;
        EXPECT_EQ(nodeEnds, 1);  // the stem, pulled to the junction
    }
}

}  // namespace
