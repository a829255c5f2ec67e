// Pastes arbitrary bytes as the vector clipboard package into an empty
// database, and through the clipboard store.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vector/vclipboard.h"
#include "vector/vglobals.h"
#include "vector/vdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CQZVdb vdb;
    vdb.PastePackage(data, size);
    std::vector<BYTE> block(data, data + size);
    GetVectorHost().GetClipboard().SetData(kVectorPackageFormat, block);
    vdb.PasteFromClipboard();
    return 0;
}
