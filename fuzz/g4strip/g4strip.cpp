// Group 4 strips and raw pixel memory from outside (page images of PDF files):
// any bytes must give a page or a clear error, never a crash or a hang.
//
// Input: width (2 bytes, little-endian), height (2 bytes), mode byte, then the
// data. Mode 0 decodes a G4 strip; 1 loads raw pixels of (mode byte >> 1) & 7
// selecting the depth.
#include <cstdint>
#include <cstdlib>

#include "raster/traster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > (1u << 20)) return 0;
    // Sizes stay small so that a run is quick; the code paths are the same.
    const int width = 1 + ((data[0] | (data[1] << 8)) % 2048);
    const int height = 1 + ((data[2] | (data[3] << 8)) % 2048);
    const uint8_t mode = data[4];
    const BYTE* body = data + 5;
    const int length = static_cast<int>(size - 5);
    if ((mode & 1) == 0) {
        CTRaster r(body, length, width, height, 300);
        if (r.IsLoaded() && (r.GetSize().cx != width || r.GetSize().cy != height || r.GetBitsPerPixel() != 1))
            std::abort();
    } else {
        static const int depths[] = {1, 4, 8, 16, 24, 32, 3, 0};
        const int bits = depths[(mode >> 1) & 7];
        const int format = (mode & 0x10) ? 68 : 153;
        CTRaster r(body, length, bits, width, height, 300, nullptr, format, 0, 0);
        if (r.IsLoaded()) r.GetPixelColor(width - 1, height - 1);
    }
    return 0;
}
