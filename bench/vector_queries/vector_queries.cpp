// Database queries over 1 000 000 short line segments spread over an A0
// sheet (841 x 1189 mm): the nearest entity under the cursor, selecting by a
// 100 mm rectangle, and drawing the whole database into a screen-sized bitmap
// with the sheet fitted into it.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "platform/gdi/dc.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vdbquery.h"
#include "vector/vglobals.h"

namespace {
constexpr int kW = 8410000, kH = 11890000;  // A0 in world units
constexpr int kCount = 1000000;

// The database is built on the first call and then shared by all three benchmarks. Each of them
// calls this before its timing loop, so the million insertions are not timed. It is never deleted,
// and the fixed seed draws the same random sequence in each run.
CQZVdb& Database() {
    static CQZVdb* vdb = [] {
        RegisterCurveKinds();
        g_pActiveDoc = nullptr;
        auto* db = new CQZVdb();
        std::mt19937 rng(7);
        // World units are 10000 to the millimetre, so a line runs at most 2 mm along each axis.
        // Starts stop 20000 short of the far edges: the largest x, 8390000 + 20000, just reaches
        // kW. A start near 0 can still end at a negative coordinate.
        std::uniform_int_distribution<int> x(0, kW - 20000), y(0, kH - 20000), d(-20000, 20000);
        for (int i = 0; i < kCount; ++i) {
            const int x1 = x(rng), y1 = y(rng);
            db->AddEntity(new CEntityLine(x1, y1, x1 + d(rng), y1 + d(rng), 0, 0, FALSE), nullptr);
        }
        db->m_nUnitsPerPixel = 5000;
        return db;
    }();
    return *vdb;
}

void BM_HitTest(benchmark::State& state) {
    CQZVdb& db = Database();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> x(0, kW), y(0, kH);
    for (auto _ : state) {
        std::unique_ptr<CEntitySet> hit(VdbHitTest(&db, x(rng), y(rng), -5000, nullptr, 0));
        benchmark::DoNotOptimize(hit.get());
    }
    // Items are stored entities, not queries: one hit test counts as 1000000 items.
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMillisecond);

void BM_SelectInRect(benchmark::State& state) {
    CQZVdb& db = Database();
    std::mt19937 rng(13);
    // The corner leaves room for the 100 mm side, so the rectangle stays on the sheet: at most
    // 7410000 + 1000000 = 8410000 in x.
    std::uniform_int_distribution<int> x(0, kW - 1000000), y(0, kH - 1000000);
    for (auto _ : state) {
        const int l = x(rng), t = y(rng);
        std::unique_ptr<CEntitySet> s(VdbSelectInRect(&db, RECT{l, t, l + 1000000, t + 1000000}, 0));
        benchmark::DoNotOptimize(s.get());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_SelectInRect)->Unit(benchmark::kMillisecond);

void BM_DrawWholeDatabase(benchmark::State& state) {
    CQZVdb& db = Database();
    const int w = 1920, h = 1200;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bm;
    bm.CreateBitmap(w, h, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&bm);
    CTGraph g;
    g.SetDC(&dc);
    g.FitWorldRect(0, 0, w, h, 0, 0, kW, kH, 1.0);
    const RECT clip{0, 0, kW, kH};
    for (auto _ : state) VdbDraw(&db, &g, clip, 1.0);
    // bm is destroyed before dc, so it must be selected out first; GDI does not delete a bitmap
    // still selected into a device context.
    dc.SelectObject(old);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_DrawWholeDatabase)->Unit(benchmark::kMillisecond);
}  // namespace
