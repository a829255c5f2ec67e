// DXF files from outside: arbitrary bytes read strictly and leniently. Either
// read gives a database or an error with a description; a database read
// leniently is walked for its extents (inserts, hatches, splines, texts) and
// written again as R12 and 2000 (or refused with a description).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/cadkit/cadkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool strict : {true, false}) {
        try {
            OdDbDatabasePtr db = odReadDxf(data, size, strict);
            if (!db || db->layouts.empty() || db->modelSpace() < 0) std::abort();
            for (const auto& l : db->layouts)
                if (l.block < 0 || size_t(l.block) >= db->blocks.size()) std::abort();
            if (!strict) {
                db->blockExtents(db->modelSpace());
                OdDbViewport vp;
                db->zoomExtents(vp);
                for (int version : {16, 23}) {
                    try {
                        if (db->dxfOut(version).empty()) std::abort();
                    } catch (const OdError& e) {
                        if (e.description().empty()) std::abort();
                    }
                }
            }
        } catch (const OdError& e) {
            if (e.description().empty()) std::abort();
        }
    }
    return 0;
}
