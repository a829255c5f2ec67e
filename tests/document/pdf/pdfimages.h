// Images of single-image PDF pages for the tests: a 1-bit picture, its rows
// as PDF holds them, its Group 4 strip and an embedded JBIG2 stream of one
// MMR generic region, and the rows of a raster to compare with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/imgkit.h"
#include "raster/traster.h"

namespace pdftest {

// A 1-bit test picture, bit 1 ink: a frame, a diagonal and a block.
inline std::unique_ptr<ImgPage> Picture(int width, int height) {
    auto page = std::make_unique<ImgPage>();
    page->Create(width, height, 1);
    for (int y = 0; y < height; ++y) {
        BYTE* row = page->RowPtr(y);
        std::memset(row, 0, ImgBytesPerLine(width, 1));
        for (int x = 0; x < width; ++x) {
            const bool ink = x < 3 || y < 3 || x >= width - 3 || y >= height - 3 || x == y * width / height ||
                             (x > width / 2 && x < width / 2 + 40 && y > 20 && y < 60);
            if (ink) row[x / 8] |= BYTE(0x80 >> (x % 8));
        }
    }
    return page;
}

// The rows as PDF holds them, each padded to a whole byte only.
inline size_t PackedRow(int width, int bits) { return (size_t(width) * size_t(bits) + 7) / 8; }

inline std::string Rows(const ImgPage& page, bool invert) {
    std::string out;
    const size_t n = PackedRow(page.Width(), page.BitsPerPixel());
    for (int y = 0; y < page.Height(); ++y) {
        const BYTE* row = page.RowPtr(y);
        for (size_t i = 0; i < n; ++i) out += char(invert ? ~row[i] : row[i]);
    }
    return out;
}

inline std::string G4(const ImgPage& page) {
    std::vector<BYTE> strip;
    EXPECT_EQ(ImgEncodeG4(page, strip), IMG_SUCCESS);
    return std::string(strip.begin(), strip.end());
}

inline std::string Be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// An embedded JBIG2 stream: page information, one immediate generic region
// coded as MMR (the Group 4 strip), end of page. pageWidth may differ from the
// region to make a page the dictionary does not describe.
inline std::string Jbig2Mmr(const ImgPage& page, uint32_t pageWidth) {
    const std::string mmr = G4(page);
    auto segment = [](uint32_t number, int type, const std::string& data) {
        return Be32(number) + char(type) + char(0) + char(1) + Be32(uint32_t(data.size())) + data;
    };
    const uint32_t w = uint32_t(page.Width()), h = uint32_t(page.Height());
    const std::string info = Be32(pageWidth) + Be32(h) + Be32(0) + Be32(0) + char(0) + char(0) + char(0);
    const std::string region = Be32(w) + Be32(h) + Be32(0) + Be32(0) + char(0) + char(1) + mmr;
    return segment(0, 48, info) + segment(1, 38, region) + segment(2, 49, "");
}

inline std::string RasterRows(CTRaster& r) {
    std::string out;
    std::vector<BYTE> row(size_t(r.GetBytesPerLine()));
    for (int y = 0; y < r.GetSize().cy; ++y) {
        r.GetRow(y, row.data());
        out.append(reinterpret_cast<char*>(row.data()), PackedRow(r.GetSize().cx, r.GetBitsPerPixel()));
    }
    return out;
}

}  // namespace pdftest
