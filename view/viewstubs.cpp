/*
 * Format queries search one function-local static list, which starts empty, so each format is
 * reported absent until a list is set.
 */
#include "view/viewstubs.h"

#include <algorithm>

namespace {
std::vector<UINT>& StubFormats() {
    static std::vector<UINT> formats;
    return formats;
}
}  // namespace

BOOL IsClipboardFormatAvailable(UINT format) {
    const std::vector<UINT>& f = StubFormats();
    return std::find(f.begin(), f.end(), format) != f.end();
}

void SetStubClipboardFormats(const std::vector<UINT>& formats) { StubFormats() = formats; }

