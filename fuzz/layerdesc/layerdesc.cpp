// Layer description files (".lst"): arbitrary bytes parsed into names and
// descriptions; every entry must be a name found before a bar.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vector/dialogs/layersheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CLayerDescriptions d;
    ParseLayerDescriptions(reinterpret_cast<const char*>(data), size, d);
    if (d.size() > size) std::abort();
    for (const auto& [name, desc] : d)
        if (name.Find('\n') >= 0 || desc.Find('\n') >= 0 || desc.Find('|') >= 0) std::abort();
    return 0;
}
