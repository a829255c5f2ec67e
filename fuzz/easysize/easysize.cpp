// "EasySize" placements from the hand-editable profile: any text is read
// without fault; a text that is taken lies within the bounds and writes back
// as the same text it reads from.
#include "app/newjob.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CSize screen(1920, 1080);
    CRect r;
    if (!CNewJob::ParsePlacement(text.c_str(), screen, &r)) return 0;
    for (long v : {long(r.left), long(r.top), long(r.right), long(r.bottom)})
        if (v < -1000000 || v > 1000000) abort();
    if (r.Width() <= 0 || r.Height() <= 0 || r.Width() > 8 * screen.cx || r.Height() > 8 * screen.cy) abort();
    CString written;
    written.Format("%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    CRect back;
    if (!CNewJob::ParsePlacement(written, screen, &back) || back != r) abort();
    return 0;
}
