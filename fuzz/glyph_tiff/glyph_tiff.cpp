// The 1-bit TIFF reader of glyphkit's segmentation input, and a scan of what it reads.
#include <cstddef>
#include <cstdint>

#include "glyphkit/scan/glyphtiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGlyphBilevelImage image;
    CString error;
    if (GlyphReadBilevelTiff(data, size, image, error)) {
        // A read image is complete: every row is there.
        if (image.bits.size() != image.Stride() * static_cast<size_t>(image.height)) __builtin_trap();
    } else if (error.IsEmpty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
