// Pen tables from outside: arbitrary bytes read as ".pen" text and as the
// three profile values. A read either fails and leaves the widths alone or
// gives widths within 0..4095.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cadexchange/pentable.h"

namespace {
void Check(bool ok, const int* w, int n, int untouched) {
    for (int i = 0; i < n; ++i) {
        if (ok && (w[i] < 0 || w[i] > CPenTable::kMaxWidth)) std::abort();
        if (!ok && w[i] != untouched) std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int widths[CPenTable::kPens];
    std::fill(std::begin(widths), std::end(widths), -7);
    Check(ParsePenText(reinterpret_cast<const char*>(data), size, widths), widths, CPenTable::kPens, -7);

    // The profile form: the input as one value, and cut into the three values.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CString value(text.c_str());
    for (int count : {85, 84}) {
        std::fill(std::begin(widths), std::end(widths), -7);
        Check(ParsePenProfileValue(value, count, widths), widths, count, -7);
    }
    if (text.size() >= 762) {
        const int counts[3] = {85, 85, 84};
        size_t at = 0;
        for (int k = 0; k < 3; ++k) {
            std::fill(std::begin(widths), std::end(widths), -7);
            const CString part(text.substr(at, static_cast<size_t>(counts[k]) * 3).c_str());
            Check(ParsePenProfileValue(part, counts[k], widths), widths, counts[k], -7);
            at += static_cast<size_t>(counts[k]) * 3;
        }
    }
    return 0;
}
