// Region data from outside (clipboard, files): ExtCreateRegion must refuse or
// accept any bytes, and what it accepts must be a well-formed banded region that
// survives a round trip through GetRegionData.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/region.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte chooses the size claimed to the reader (the real size, or
    // one short of it) so that both honest and lying callers are covered.
    if (size > (1u << 20)) return 0;
    DWORD claimed = static_cast<DWORD>(size);
    if (size > 0 && (data[0] & 1) && claimed > 0) --claimed;
    std::vector<uint8_t> copy(data, data + size);
    HRGN h = ExtCreateRegion(nullptr, claimed, size ? reinterpret_cast<const RGNDATA*>(copy.data()) : nullptr);
    if (!h) return 0;
    const auto& rects = morvalen::gdi::RegionFromHandle(h)->Rects();
    if (!morvalen::gdi::Region::IsBanded(rects.data(), rects.size())) std::abort();
    DWORD need = GetRegionData(h, 0, nullptr);
    std::vector<uint8_t> out(need);
    if (GetRegionData(h, need, reinterpret_cast<RGNDATA*>(out.data())) != need) std::abort();
    HRGN back = ExtCreateRegion(nullptr, need, reinterpret_cast<const RGNDATA*>(out.data()));
    if (!back || !EqualRgn(h, back)) std::abort();
    RECT box;
    GetRgnBox(h, &box);
    PtInRegion(h, box.left, box.top);
    DeleteObject(back);
    DeleteObject(h);
    return 0;
}
