// The markup of the drawing benchmarks: random horizontal and vertical line
// segments of 1 to 21 mm inside a world area, the same for the same seed.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

struct BenchSegment {
    int x1, y1, x2, y2;
};

inline std::vector<BenchSegment> RandomSegments(int count, int worldWidth, int worldHeight, unsigned seed) {
    std::vector<BenchSegment> v;
    std::mt19937 rng(seed);
    for (int i = 0; i < count; ++i) {
        const int x = int(rng() % unsigned(worldWidth)), y = int(rng() % unsigned(worldHeight));
        const int len = 10000 + int(rng() % 200000);   // 1 to 21 mm
        const bool across = rng() & 1;
        v.push_back({x, y, across ? std::min(worldWidth, x + len) : x, across ? y : std::min(worldHeight, y + len)});
    }
    return v;
}
