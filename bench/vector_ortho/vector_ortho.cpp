// Orthogonal adjustment of a vectorised drawing: a lattice of 100 000 line
// segments on an A0 sheet, each up to 2 degrees off horizontal or vertical,
// joined end to end, selected whole and straightened with a 3 degree
// deviation and a 0.5 mm adjustment. Also selecting the whole drawing by its
// extent, as the adjustment tool does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "vector/entityset.h"
#include "vector/entline.h"
#include "raster/geometry.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace {
constexpr int kSide = 224;       // lattice points per side: 2 * 223 * 224 ~ 100 000 segments
constexpr int kStep = 37000;     // 3.7 mm between lattice points

std::unique_ptr<CQZVdb> Lattice() {
    RegisterCurveKinds();
    g_pActiveDoc = nullptr;
    auto db = std::make_unique<CQZVdb>();
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> jitter(-600, 600);  // about 1 degree over one step
    std::vector<CPoint> pts(kSide * kSide);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) pts[r * kSide + c] = CPoint(c * kStep + jitter(rng), r * kStep + jitter(rng));
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            const CPoint p = pts[r * kSide + c];
            if (c + 1 < kSide) {
                const CPoint q = pts[r * kSide + c + 1];
                db->AddEntity(new CEntityLine(p.x, p.y, q.x, q.y, 0, 0, FALSE), nullptr);
            }
            if (r + 1 < kSide) {
                const CPoint q = pts[(r + 1) * kSide + c];
                db->AddEntity(new CEntityLine(p.x, p.y, q.x, q.y, 0, 0, FALSE), nullptr);
            }
        }
    return db;
}

void BM_SelectWholeDrawing(benchmark::State& state) {
    std::unique_ptr<CQZVdb> db = Lattice();
    db->m_bExtentDirty = 1;
    const CRect ext = db->GetExtent(0);
    for (auto _ : state) {
        std::unique_ptr<CEntitySet> all(db->SelectInRect(ext, 0));
        benchmark::DoNotOptimize(all.get());
    }
    state.SetItemsProcessed(state.iterations() * db->GetEntityList()->GetCount());
}
BENCHMARK(BM_SelectWholeDrawing)->Unit(benchmark::kMillisecond);

void BM_Orthogonalize(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CQZVdb> db = Lattice();
        db->m_bExtentDirty = 1;
        std::unique_ptr<CEntitySet> all(db->SelectInRect(db->GetExtent(0), 0));
        state.ResumeTiming();
        db->Orthogonalize(all.get(), 3, 5, 0.0);
        state.PauseTiming();
        all.reset();
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * (kSide - 1) * kSide);
}
BENCHMARK(BM_Orthogonalize)->Unit(benchmark::kMillisecond)->Iterations(2);
}  // namespace
