// The rectangle texts of resizable dialogs as the registry holds them: any
// text is read without fault; a text that is taken has a positive size,
// coordinates within the bound and writes back as the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/dialogs/easysize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CRect r;
    if (!ParseLayoutRect(text.c_str(), &r)) return 0;
    for (long v : {long(r.left), long(r.top), long(r.right), long(r.bottom)})
        if (v < -1000000 || v > 1000000) std::abort();
    if (r.Width() <= 0 || r.Height() <= 0) std::abort();
    CRect back;
    if (!ParseLayoutRect(LayoutRectText(r), &back) || back != r) std::abort();
    return 0;
}
