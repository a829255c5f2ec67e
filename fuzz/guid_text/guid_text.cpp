// GUID texts from files: any text is read without fault, and a GUID's own
// text form reads back to the same GUID.
#include "common/tguid.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CString s(text.c_str());
    CTGuid g;
    g.FromString(s);
    CTGuid back;
    back.FromString(g.ToString());
    if (back != g) abort();
    return 0;
}
