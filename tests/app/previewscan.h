// The scan the preview tests show: 400 x 200 pixels at 200 dpi, the left
// half black, saved as a Group 4 TIFF.
#pragma once

#include <string>
#include <vector>

#include "raster/traster.h"

inline bool WriteHalfBlackScan(const std::string& path) {
    const int w = 400, h = 200, stride = w / 8;
    std::vector<BYTE> rows(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride / 2; ++x) rows[static_cast<size_t>(y) * stride + x] = 0xFF;
    const RGBQUAD palette[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    CTRaster r(rows.data(), static_cast<int>(rows.size()), 1, w, h, 200, palette, 153, 0, 0);
    return r.SaveFile(path.c_str(), 29, nullptr, FALSE, "") != FALSE;
}
