// Previews of DWG files from outside: the image seeker, the sentinel, the
// entries and the BMP entry's bitmap header. A preview that is found lies
// wholly inside the input and its rows start inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/cadkit/cadkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> dib;
    if (!odDbGetPreviewBitmap(data, size, dib)) {
        if (!dib.empty()) std::abort();
        return 0;
    }
    if (dib.size() > size) std::abort();
    size_t bits = odDibBitsOffset(dib.data(), dib.size());
    if (bits == 0 || bits >= dib.size()) std::abort();
    // Every byte is read once, as a viewer would.
    unsigned sum = 0;
    for (unsigned char c : dib) sum += c;
    volatile unsigned keep = sum;
    (void)keep;
    return 0;
}
