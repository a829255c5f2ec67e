// CALS input: the tiled CALS reader, the kit's CALS Type 1 reader, and the
// header repair followed by the kit, for any bytes.
#include <cstdint>
#include <vector>

#include "raster/cals.h"
#include "platform/imaging/imgkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImgSetMaxPageBytes(uint64_t(64) << 20);
    ImgPage page;
    bool recognised = false;
    std::string error;
    int steps = 0;
    ReadTiledCals(data, size, page, &recognised, [&](int pct) { return pct >= 0 && pct <= 100 && ++steps < 20; },
                  &error);
    ImgPageList pages;
    ImgLoadMemory(data, size, pages);
    if (HasCalsHeader(data, size)) {
        std::vector<BYTE> copy(data, data + size);
        RepairCalsHeader(copy);
        if (copy.size() != size) __builtin_trap();
        ImgFileInfo info;
        if (ImgGetMemoryInfo(copy.data(), copy.size(), &info) == IMG_SUCCESS && info.format != 50) __builtin_trap();
        ImgLoadMemory(copy.data(), copy.size(), pages);
    }
    return 0;
}
