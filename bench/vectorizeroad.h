// The vectoriser's road from a raster to entities as the vectorisation
// benchmarks run it: a raster of a drawn sheet, a host that times the stages by
// their status texts, and the timed loop of trace and vector creation.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "common/tmemfile.h"
#include "raster/rasterclean.h"
#include "raster/traster.h"
#include "tests/vectorize/sheetgen.h"
#include "vector/vdb.h"
#include "vectorize/tracesettings.h"
#include "vectorize/vectorizehost.h"

// A new raster with the sheet's pixels.
inline CTRaster* RasterOfSheet(const Sheet& s) {
    auto* r = new CTRaster(s.dpi, 0, s.width, s.height);
    for (int y = 0; y < s.height; ++y)
        std::memcpy(r->GetPage()->RowPtr(y), &s.bits[size_t(y) * size_t(s.stride)], size_t(s.stride));
    return r;
}

// The stages announce themselves by their status texts; the host keeps the
// time spent under each text.
class StageClock : public IVectorizeHost {
public:
    using Clock = std::chrono::steady_clock;
    bool HasMainFrame() override { return true; }
    void SetStatusTextId(UINT id) override { Switch(int(id)); }
    // Stops the current stage (-1) or starts another.
    void Switch(int stage) {
        const Clock::time_point now = Clock::now();
        if (m_stage >= 0) m_ms[m_stage] += std::chrono::duration<double, std::milli>(now - m_since).count();
        m_stage = stage;
        m_since = now;
    }
    double Ms(UINT id) const {
        auto it = m_ms.find(int(id));
        return it == m_ms.end() ? 0 : it->second;
    }
    double Total() const {
        double t = 0;
        for (const auto& [id, ms] : m_ms) t += ms;
        return t;
    }

private:
    std::map<int, double> m_ms;
    int m_stage = -1;
    Clock::time_point m_since;
};

struct RoadCounts {
    int entities = 0;
    size_t records = 0;  // of the trace file
};

// Traces the raster with the set and creates its entities, once per
// iteration (the database is freed outside the timing); false, with the
// benchmark skipped, when the trace fails. The stage times go to clock.
inline bool RunRoad(benchmark::State& state, CTRaster& raster, CVSettings& set, StageClock& clock, RoadCounts& counts) {
    ScopedVectorizeHost host(&clock);
    for (auto _ : state) {
        std::unique_ptr<CMemFile> traced(RasterTrace(raster, nullptr, &set));
        if (!traced) {
            state.SkipWithError("trace failed");
            return false;
        }
        auto vdb = std::make_unique<CQZVdb>();
        counts.entities = vdb->Vectorize(traced.get(), &set, raster.GetSize().cy, raster.GetSize().cx);
        clock.Switch(-1);
        counts.records = 0;
        for (ULONGLONG pos = 0; pos + 16 <= traced->GetLength(); ++counts.records) {
            int32_t n;
            std::memcpy(&n, traced->GetBuffer() + pos + 12, 4);
            pos += 16 + ULONGLONG(n);
        }
        state.PauseTiming();
        vdb.reset();
        state.ResumeTiming();
    }
    return true;
}
