// Plot style tables from outside: arbitrary bytes parsed as a ".ctb"; a table
// that parses answers every colour index with a weight of -1 or above 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/cadkit/ctb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto table = OdPsPlotStyleTable::parse(data, size);
    if (!table) return 0;
    for (int aci = -1; aci <= 257; ++aci) {
        double w = table->lineWeight(aci);
        if (!(w == -1 || w > 0)) std::abort();
        COLORREF c;
        table->colour(aci, c);
    }
    return 0;
}
