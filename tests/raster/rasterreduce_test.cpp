// The raster's own 1-bit reduction (CTRaster::Resize of a shrinking 1-bit page)
// against the bit-by-bit form it replaced, kept here as the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "raster/traster.h"

namespace {

// Destination pixel (i, y) is ink when any source pixel in columns
// [i * sw / dw, (i + 1) * sw / dw) and rows [y * sh / dh, (y + 1) * sh / dh) is,
// at least one of each.
std::vector<std::vector<BYTE>> ReduceMonoRef(const ImgPage& src, int dw, int dh) {
    const int64_t sw = src.Width(), sh = src.Height();
    std::vector<std::vector<BYTE>> out(size_t(dh), std::vector<BYTE>(size_t(ImgBytesPerLine(dw, 1))));
    std::vector<BYTE> acc(size_t(src.BytesPerLine()));
    for (int64_t y = 0; y < dh; ++y) {
        const int64_t r0 = y * sh / dh, r1 = std::max((y + 1) * sh / dh, r0 + 1);
        std::fill(acc.begin(), acc.end(), BYTE(0));
        for (int64_t sy = r0; sy < r1 && sy < sh; ++sy) {
            const BYTE* row = src.RowPtr(int(sy));
            for (size_t k = 0; k < acc.size(); ++k) acc[k] |= row[k];
        }
        for (int64_t i = 0; i < dw; ++i) {
            const int64_t c0 = i * sw / dw, c1 = std::min(std::max((i + 1) * sw / dw, c0 + 1), sw);
            bool ink = false;
            for (int64_t c = c0; c < c1; ++c) ink |= (acc[size_t(c >> 3)] >> (7 - (c & 7))) & 1;
            if (ink) out[size_t(y)][size_t(i >> 3)] |= BYTE(0x80 >> (i & 7));
        }
    }
    return out;
}

}  // namespace

TEST(RasterReduce, ShrinkingAOneBitPageMatchesTheBitByBitReduction) {
    struct Case {
        int w, h, dw, dh;
    } cases[] = {
        {1000, 800, 250, 200}, {1001, 803, 250, 201}, {13244, 40, 3311, 10}, {2480, 24, 620, 6}, {64, 64, 16, 16},
        {65, 33, 16, 8},       {33, 31, 8, 7},        {4096, 8, 64, 2},      {4096, 4, 128, 1},  {1000, 10, 333, 3},
        {1000, 10, 7, 9},      {97, 50, 13, 49},      {1, 2, 1, 1},          {1, 40, 1, 10},     {40, 1, 10, 1},
        {1000, 1, 1, 1},       {9, 9, 1, 1},          {100, 20, 400, 5},     {100, 20, 25, 80},  {8, 8, 7, 7},
    };
    unsigned seed = 1;
    for (const Case& c : cases)
        for (int percent : {50, 2}) {
            CTRaster r(300, 0, c.w, c.h);
            ImgPage& page = *r.GetPage();
            std::mt19937 rng(seed++);
            for (int y = 0; y < c.h; ++y) {
                BYTE* row = page.RowPtr(y);
                for (int x = 0; x < c.w; ++x)
                    if (int(rng() % 100) < percent) row[x >> 3] = BYTE(row[x >> 3] | (0x80 >> (x & 7)));
            }
            ImgPage src;
            ASSERT_EQ(src.CopyFrom(page), IMG_SUCCESS);
            ASSERT_EQ(r.Resize(c.dw, c.dh, 0), 1);
            // The height may have been lowered by one (a special height); the reference takes the result's.
            const CSize size = r.GetSize();
            ASSERT_EQ(size.cx, c.dw);
            const auto want = ReduceMonoRef(src, size.cx, size.cy);
            for (int y = 0; y < size.cy; ++y)
                ASSERT_EQ(std::memcmp(r.GetPage()->RowPtr(y), want[size_t(y)].data(), want[size_t(y)].size()), 0)
                    << c.w << "x" << c.h << " -> " << size.cx << "x" << size.cy << " row " << y << " ink " << percent;
        }
}
