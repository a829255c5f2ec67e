/*
 * Formats into a 512-byte stack buffer first and repeats the work in the string itself only when
 * the text is longer; a formatting error gives an empty string.
 */
#include "cadexchange/textformat_impl.h"

#include <cstdio>

std::string FormatTextV(const char* format, va_list args) {
    char small[512];
    va_list again;
    // The first pass uses up args, so a second one needs this copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    std::string out;
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        // One extra byte holds the terminator, which the last resize drops.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatTextV(format, args);
    va_end(args);
    return out;
}
