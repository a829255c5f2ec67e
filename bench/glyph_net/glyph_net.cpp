// Training and classification speed of the six net types on the test font's
// glyph set (15 classes x 3 variants).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "tests/glyphkit/glyphtest.h"

namespace {

void BM_Train(benchmark::State& state) {
    const int type = int(state.range(0));
    const auto set = glyphtest::TrainingSet();
    // Taken out before the loop so that Raw() is not timed; raws[i] belongs to set[i].
    std::vector<std::string> raws;
    for (const auto& s : set) raws.push_back(s.image.Raw());
    for (auto _ : state) {
        // A new net for each iteration makes Train start from nothing. Its construction and the
        // adding of the examples count in the time as well.
        CNet net(int(set.size()), int(glyphfont::Font().size()), type);
        for (size_t i = 0; i < set.size(); ++i)
            net.AddExample(raws[i].data(), glyphfont::kShape, glyphtest::Codes({set[i].code}), 0);
        benchmark::DoNotOptimize(net.Train(nullptr, nullptr));
    }
    // One iteration counts as the whole set: 45 examples, so 10 iterations report 450.
    state.SetItemsProcessed(state.iterations() * int64_t(set.size()));
    state.SetLabel("examples/s");
}

void BM_Classify(benchmark::State& state) {
    const int type = int(state.range(0));
    auto net = glyphtest::TrainedNet(type);
    if (!net) {
        state.SkipWithError("training failed");
        return;
    }
    std::vector<std::unique_ptr<glyphfont::Bitmap>> inputs;
    for (const auto& s : glyphtest::HeldOutSet()) inputs.push_back(std::make_unique<glyphfont::Bitmap>(s.image));
    size_t i = 0;
    for (auto _ : state) {
        double confidence;
        benchmark::DoNotOptimize(net->Classify(inputs[i]->view, glyphfont::kShape, confidence));
        // Goes round the held-out glyphs, with three inputs 0, 1, 2, 0, so that the figure
        // averages over shapes. The set must not be empty, as its size is the divisor.
        i = (i + 1) % inputs.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("classifications/s");
}

}  // namespace

BENCHMARK(BM_Train)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classify)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
