// The ratios the bars' benchmark program prints at its end: each source
// registers its pairs (ours, peer) and what they compare, and may register a
// set-up that runs before the benchmarks (false ends the program).
#pragma once

#include <functional>
#include <string>
#include <vector>

struct CBarsRatio {
    std::string what, ours, peer;
};
std::vector<CBarsRatio>& BarsRatios();
std::vector<std::function<bool()>>& BarsSetups();
std::vector<std::function<void()>>& BarsCleanups();

// Registers at static initialisation: static CBarsBench reg({...}, setup, cleanup);
struct CBarsBench {
    CBarsBench(std::vector<CBarsRatio> ratios, std::function<bool()> setup = nullptr,
               std::function<void()> cleanup = nullptr) {
        for (auto& r : ratios) BarsRatios().push_back(std::move(r));
        if (setup) BarsSetups().push_back(std::move(setup));
        if (cleanup) BarsCleanups().push_back(std::move(cleanup));
    }
};
