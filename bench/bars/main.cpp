// The main of the bars' benchmarks: every registered set-up, the benchmarks,
// the registered ratios ours / peer, the clean-ups.
#include "bench/bars/barsbench.h"
#include "bench/benchratio.h"

// Holds the lists that CBarsBench constructors fill during static initialisation and that main
// walks later; each is a function-local static, built on first call, so registering works whatever
// order the source files initialise in.
std::vector<CBarsRatio>& BarsRatios() {
    static std::vector<CBarsRatio> ratios;
    return ratios;
}
std::vector<std::function<bool()>>& BarsSetups() {
    static std::vector<std::function<bool()>> setups;
    return setups;
}
std::vector<std::function<void()>>& BarsCleanups() {
    static std::vector<std::function<void()>> cleanups;
    return cleanups;
}

int main(int argc, char** argv) {
    return RatioMain(
            argc, argv,
            [] {
                // Stops at the first set-up that returns false; RatioMain then returns 1 without
                // running the benchmarks or the report callback.
                for (auto& setup : BarsSetups())
                    if (!setup()) return false;
                return true;
            },
            [](const RatioReporter& reporter) {
                for (const CBarsRatio& r : BarsRatios()) reporter.PrintRatio(r.what.c_str(), r.ours, r.peer);
                for (auto& cleanup : BarsCleanups()) cleanup();
            });
}
