// Pages and regions of the raster request tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/crgn.h"
#include "raster/traster.h"

namespace requesttest {

namespace fs = std::filesystem;

// Builds the inputs of raster request tests and reads results back: boxes become either the bytes
// of a region or ink on a page file, and a page loaded from its path can be probed pixel by pixel.
// Painting and probing share this one colour, so they must stay in step.
constexpr COLORREF kInk = RGB(0, 0, 0);

struct Box {
    int l, t, r, b;
};

// RGNDATA bytes of rectangles (left, top, right, bottom, right and bottom
// exclusive).
inline std::vector<BYTE> RegionBytes(const std::vector<Box>& boxes) {
    std::vector<BYTE> out(32 + 16 * boxes.size());
    auto put = [&](size_t at, int32_t v) { std::memcpy(out.data() + at, &v, 4); };
    // Starts from the first box, not from zeros, which would stretch the bound to the origin.
    // Without boxes the result is just the 32-byte header with an empty bound.
    Box bound = boxes.empty() ? Box{0, 0, 0, 0} : boxes[0];
    for (const Box& b : boxes) {
        bound.l = std::min(bound.l, b.l), bound.t = std::min(bound.t, b.t);
        bound.r = std::max(bound.r, b.r), bound.b = std::max(bound.b, b.b);
    }
    // Header size, type 1 (RDH_RECTANGLES), count and rectangle bytes: two boxes give 32, 1, 2, 32
    // and 64 bytes in all.
    put(0, 32), put(4, 1), put(8, int32_t(boxes.size())), put(12, int32_t(16 * boxes.size()));
    put(16, bound.l), put(20, bound.t), put(24, bound.r), put(28, bound.b);
    for (size_t i = 0; i < boxes.size(); ++i) {
        put(32 + 16 * i, boxes[i].l), put(36 + 16 * i, boxes[i].t);
        put(40 + 16 * i, boxes[i].r), put(44 + 16 * i, boxes[i].b);
    }
    return out;
}

// A white 1-bit page with ink boxes, saved as a Group 4 TIFF.
inline std::string WritePage(const fs::path& path, int w, int h, int dpi, const std::vector<Box>& ink) {
    CTRaster page(dpi, 0, w, h);
    for (const Box& b : ink) {
        CRgn rgn;
        rgn.CreateRectRgn(b.l, b.t, b.r, b.b);
        page.FillRegion(&rgn, kInk);
    }
    // A failed save marks the test as failed, yet the path is still returned and the test runs on.
    EXPECT_TRUE(page.SaveFile(path.c_str(), -1, nullptr, FALSE, CString())) << path;
    return path.string();
}

// Never returns null: a failed load is reported, and the caller still gets the unloaded raster.
inline std::unique_ptr<CTRaster> Load(const std::string& path) {
    auto r = std::make_unique<CTRaster>(CString(path.c_str()), nullptr, 0, 0, FALSE);
    EXPECT_TRUE(r->IsLoaded()) << path;
    return r;
}

inline bool IsInk(const CTRaster& r, int x, int y) { return r.GetPixelColor(x, y) == kInk; }

} // namespace requesttest
