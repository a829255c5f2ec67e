// Net file reader: any bytes either load as a net or give an invalid net; a net
// that loads classifies and stores again without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "glyphkit/config/glyphhost.h"
#include "glyphkit/net/net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto net = CNet::LoadFromBytes(data, size);
    if (!net->IsValid()) return 0;
    BYTE bits[50 * 8] = {};
    for (int i = 0; i < 50 * 8; i += 3) bits[i] = 0x5A;
    CGlyphBitmap bitmap;
    bitmap.width = bitmap.height = 50;
    bitmap.stride = 8;
    bitmap.bits = bits;
    double confidence = 0;
    net->Classify(bitmap, 1.4, confidence);
    net->Classify(bitmap, 0.0);
    std::string bytes;
    net->StoreToBytes(bytes);
    return 0;
}
