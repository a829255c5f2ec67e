// The user's number separators (GetLocaleInfo).
#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cstring>
#include <string>

#include "winapi.h"

namespace {

// Null means that the environment's separators apply. Only the pointer is kept, so the struct and
// its strings must outlive their registration.
std::atomic<const LOCALESEPARATORS*> g_override{nullptr};

struct EnvironmentSeparators {
    std::string decimal = ".", thousands;
    EnvironmentSeparators() {
        // The environment's LC_NUMERIC as a locale object of its own; the
        // process locale stays as it is.
        locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
        // Without a locale object the defaults stay: a point, and no thousands separator.
        if (!loc) return;
        const char* d = nl_langinfo_l(RADIXCHAR, loc);
        const char* t = nl_langinfo_l(THOUSEP, loc);
        // An empty radix is skipped so that the point stays. Both strings are copied before
        // freelocale ends the locale they belong to.
        if (d && *d) decimal = d;
        if (t) thousands = t;
        freelocale(loc);
    }
};

const EnvironmentSeparators& Environment() {
    // Read once, at the first call without an override; later changes of the environment are not
    // seen.
    static const EnvironmentSeparators s;
    return s;
}

}  // namespace

const LOCALESEPARATORS* MorvalenSetLocaleSeparators(const LOCALESEPARATORS* separators) {
    return g_override.exchange(separators);
}

int GetLocaleInfo(LCID, LCTYPE LCType, LPSTR lpLCData, int cchData) {
    std::string decimal, thousands, list;
    if (const LOCALESEPARATORS* o = g_override.load()) {
        decimal = o->decimal ? o->decimal : "";
        thousands = o->thousands ? o->thousands : "";
        if (o->list) list = o->list;
    } else {
        decimal = Environment().decimal;
        thousands = Environment().thousands;
    }
    std::string text;
    switch (LCType) {
        case LOCALE_SDECIMAL: text = decimal; break;
        case LOCALE_STHOUSAND: text = thousands; break;
        // The override's list separator wins; otherwise a decimal comma gives a semicolon, so that
        // 1,5 is not split in a list.
        case LOCALE_SLIST: text = !list.empty() ? list : decimal == "," ? ";" : ","; break;
        default: SetLastError(ERROR_INVALID_FLAGS); return 0;
    }
    // Counts the closing null: a one-byte separator needs 2, which is also the answer when cchData
    // is 0.
    const int need = static_cast<int>(text.size()) + 1;
    if (cchData == 0) return need;
    if (!lpLCData || cchData < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpLCData, text.c_str(), size_t(need));
    return need;
}
