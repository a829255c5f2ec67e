// The scanner's page builder on a frame description and bytes as a device
// sends them: 16 bytes of description (format, last frame, depth, palette,
// bytes per line, pixels per line, lines) followed by the data.
#include <cstdint>
#include <cstring>

#include "raster/scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    ScanFrameInfo f;
    f.format = data[0] % 4;
    f.lastFrame = data[1] & 1;
    f.depth = data[2];
    const bool palette = data[3] & 1;
    int32_t v[3];
    std::memcpy(v, data + 4, sizeof v);
    f.bytesPerLine = v[0];
    f.pixelsPerLine = v[1];
    f.lines = v[2];
    auto page = MakeScanPage(f, data + 16, size - 16, 100, palette);
    if (page && (page->Width() != f.pixelsPerLine || page->Height() <= 0)) __builtin_trap();
    return 0;
}
