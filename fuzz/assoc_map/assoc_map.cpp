// The stored association maps ("MyExtensions", "PrevApplications") as the
// settings file holds them: any bytes read as a whole map or as nothing, and
// a map that reads writes back as bytes that read as the same map.
#include <cstdlib>

#include "app/filetypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMapStringToString map;
    if (!CDFileTypes::MapFromBytes(data, size, map)) {
        if (!map.IsEmpty()) abort();
        return 0;
    }
    const std::vector<BYTE> bytes = CDFileTypes::MapToBytes(map);
    CMapStringToString back;
    if (!CDFileTypes::MapFromBytes(bytes.data(), bytes.size(), back) || back.GetCount() != map.GetCount()) abort();
    CString key, value, other;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        map.GetNextAssoc(pos, key, value);
        if (!back.Lookup(key, other) || other != value) abort();
    }
    return 0;
}
