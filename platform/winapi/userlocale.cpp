// The user's number format over POSIX locales (newlocale, nl_langinfo_l).
#include "platform/winapi/userlocale.h"

#include <atomic>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

#include "winapi.h"

namespace {

// Answers locale queries and formats decimal numbers as text without switching the process locale.
// A request first turns its LCID into separators: the invariant set, or the user's, which are the
// override held here if there is one and otherwise the environment's, read once. GetNumberFormat
// then works on digit strings alone (split, round, strip zeros, group, add the sign, copy out), so
// no binary floating point can disturb a digit. The override is only a pointer, and readers copy
// the object behind it without a lock, so it must not change while it is registered.
std::atomic<const MorvalenNumberSeparators*> g_override{nullptr};

// The lambda runs on the first call only, and the language makes that initialisation thread-safe;
// a later change of the environment variables goes unnoticed.
const MorvalenNumberSeparators& EnvironmentSeparators() {
    static const MorvalenNumberSeparators s = [] {
        MorvalenNumberSeparators r{".", ""};
        if (!MorvalenNumberSeparatorsOf("", &r)) MorvalenNumberSeparatorsOf("C", &r);
        return r;
    }();
    return s;
}

// The list separator stays empty here, so LOCALE_SLIST derives ',' from the decimal '.'.
const MorvalenNumberSeparators kInvariant{".", ","};

// The separators of an LCID; false, with ERROR_INVALID_PARAMETER, for an unknown one.
bool SeparatorsOf(LCID locale, MorvalenNumberSeparators* pOut) {
    switch (locale) {
    case 0:
    case LOCALE_USER_DEFAULT:
    case LOCALE_SYSTEM_DEFAULT:
        *pOut = MorvalenUserNumberSeparators();
        return true;
    case LOCALE_INVARIANT:
        *pOut = kInvariant;
        return true;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
}

// Copies text and its zero as the locale functions do.
int CopyOut(const std::string& text, LPSTR out, int cch) {
    const int need = static_cast<int>(text.size()) + 1;
    // The size query is answered before the pointer is checked, so out may be null when cch is 0.
    // For "abc" it returns 4.
    if (cch == 0) return need;
    if (cch < 0 || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A short buffer is left untouched; there is no truncated copy.
    if (cch < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text.c_str(), static_cast<size_t>(need));
    return need;
}

// Splits "-123.45" into sign, whole digits and fraction digits; false when ill-formed.
bool SplitValue(const char* v, bool* negative, std::string* whole, std::string* frac) {
    *negative = *v == '-';
    if (*negative) ++v;
    while (*v >= '0' && *v <= '9') *whole += *v++;
    if (*v == '.') {
        ++v;
        while (*v >= '0' && *v <= '9') *frac += *v++;
    }
    // Anything left over, as in "1e5" or "+1", is refused, and so are "-" and "." for want of a
    // digit; "5." and ".5" pass. The digits are appended, so both strings must come in empty.
    return *v == '\0' && (!whole->empty() || !frac->empty());
}

// Rounds the digits whole.frac to `decimals` places, half away from zero.
void RoundDigits(std::string* whole, std::string* frac, size_t decimals) {
    // Must be decided before the resize cuts the digit off. The sign is kept elsewhere, so
    // rounding the magnitude up is rounding away from zero.
    const bool up = frac->size() > decimals && (*frac)[decimals] >= '5';
    frac->resize(decimals, '0');
    if (!up) return;
    // Joining both parts lets a carry cross the point: 9.996 to 2 places gives "999", which
    // becomes "000" and then "1000", split again into "10" and "00".
    std::string all = *whole + *frac;
    int i = static_cast<int>(all.size()) - 1;
    for (; i >= 0; --i) {
        if (all[static_cast<size_t>(i)] == '9') {
            all[static_cast<size_t>(i)] = '0';
        } else {
            ++all[static_cast<size_t>(i)];
            break;
        }
    }
    if (i < 0) all.insert(all.begin(), '1');
    *whole = all.substr(0, all.size() - decimals);
    *frac = all.substr(all.size() - decimals);
}

// The whole digits with separators inserted by the grouping digits of NUMBERFMT::Grouping.
std::string Group(const std::string& whole, UINT grouping, const std::string& sep) {
    std::string sizes = std::to_string(grouping);   // most significant digit: the group nearest the point
    std::string out;   // built from the right
    size_t end = whole.size();
    size_t k = 0;
    int size = 0;
    while (end > 0) {
        // Past the last digit, size keeps its value and so repeats: 1234567 becomes 12,34,567 with
        // grouping 32. A 0 takes all that remains: 1234,567 with 30.
        if (k < sizes.size()) size = sizes[k++] - '0';
        else if (sizes.back() == '0') size = 0;
        // The >= keeps a separator from leading the number: for 123456, the second group of three
        // finds end at 3 and is added bare.
        if (size == 0 || static_cast<size_t>(size) >= end) {
            out.insert(0, whole.substr(0, end));
            break;
        }
        out.insert(0, sep + whole.substr(end - static_cast<size_t>(size), static_cast<size_t>(size)));
        end -= static_cast<size_t>(size);
    }
    return out;
}

}  // namespace

BOOL MorvalenNumberSeparatorsOf(const char* localeName, MorvalenNumberSeparators* pOut) {
    locale_t loc = newlocale(LC_NUMERIC_MASK, localeName ? localeName : "", static_cast<locale_t>(nullptr));
    if (!loc) return FALSE;
    const char* dec = nl_langinfo_l(RADIXCHAR, loc);
    const char* thou = nl_langinfo_l(THOUSEP, loc);
    // The texts belong to loc, so they must be copied before freelocale. The list member is not
    // touched.
    pOut->decimal = dec && *dec ? dec : ".";
    pOut->thousand = thou ? thou : "";
    freelocale(loc);
    return TRUE;
}

MorvalenNumberSeparators MorvalenUserNumberSeparators() {
    const MorvalenNumberSeparators* o = g_override.load();
    return o ? *o : EnvironmentSeparators();
}

const MorvalenNumberSeparators* MorvalenSetLocaleOverride(const MorvalenNumberSeparators* pSeparators) {
    return g_override.exchange(pSeparators);
}

std::string MorvalenUserNumberToC(const char* text) {
    const MorvalenNumberSeparators s = MorvalenUserNumberSeparators();
    std::string t = text ? text : "";
    // An empty separator would be found at position 0 for ever, and the loop would not end.
    if (!s.thousand.empty())
        for (size_t at; (at = t.find(s.thousand)) != std::string::npos;) t.erase(at, s.thousand.size());
    // This has to follow the removal above: with '.' for thousands and ',' for decimals, "1.234,5"
    // becomes "1234,5" and then "1234.5". The other way round the new point would be erased too.
    if (s.decimal != ".") {
        const size_t at = t.find(s.decimal);
        if (at != std::string::npos) t.replace(at, s.decimal.size(), ".");
    }
    return t;
}

int GetLocaleInfo(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
    MorvalenNumberSeparators s;
    if (!SeparatorsOf(Locale, &s)) return 0;
    switch (LCType & ~static_cast<LCTYPE>(LOCALE_NOUSEROVERRIDE)) {
    case LOCALE_SDECIMAL:
        return CopyOut(s.decimal, lpLCData, cchData);
    case LOCALE_STHOUSAND:
        return CopyOut(s.thousand, lpLCData, cchData);
    case LOCALE_SLIST:
        if (!s.list.empty()) return CopyOut(s.list, lpLCData, cchData);
        return CopyOut(s.decimal == "," ? ";" : ",", lpLCData, cchData);
    default:
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
}

int GetNumberFormat(LCID Locale, DWORD dwFlags, LPCSTR lpValue, const NUMBERFMT* lpFormat, LPSTR lpNumberStr,
                    int cchNumber) {
    MorvalenNumberSeparators s;
    if (!SeparatorsOf(Locale, &s)) return 0;
    if (lpFormat && dwFlags != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    UINT digits = 2, leadingZero = 1, grouping = 3, negativeOrder = 1;
    std::string dec = s.decimal, thou = s.thousand;
    if (lpFormat) {
        // Checked before use, since NegativeOrder indexes the five rows of kForms below.
        if (!lpFormat->lpDecimalSep || !lpFormat->lpThousandSep || lpFormat->NumDigits > 9 ||
            lpFormat->NegativeOrder > 4 || lpFormat->Grouping > 9999) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        digits = lpFormat->NumDigits;
        leadingZero = lpFormat->LeadingZero;
        grouping = lpFormat->Grouping;
        negativeOrder = lpFormat->NegativeOrder;
        dec = lpFormat->lpDecimalSep;
        thou = lpFormat->lpThousandSep;
    }
    bool negative = false;
    std::string whole, frac;
    if (!lpValue || !SplitValue(lpValue, &negative, &whole, &frac)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Rounding comes before the zeros are stripped because it can create a whole digit: 0.999
    // becomes 1.00.
    RoundDigits(&whole, &frac, digits);
    const size_t firstDigit = whole.find_first_not_of('0');
    whole = firstDigit == std::string::npos ? std::string() : whole.substr(firstDigit);
    // Tested on the rounded digits, so -0.004 gives 0.00 without a sign, and before the next line
    // puts a "0" into whole.
    if (whole.empty() && frac.find_first_not_of('0') == std::string::npos) negative = false;
    if (whole.empty() && leadingZero) whole = "0";
    // With the defaults and the separators '.' and ',', "-1234.567" arrives here as "1234" and
    // "57" and leaves as "-1,234.57".
    std::string number = Group(whole, grouping, thou);
    if (digits > 0) number += dec + frac;
    if (negative) {
        static const char* const kForms[5][2] = {{"(", ")"}, {"-", ""}, {"- ", ""}, {"", "-"}, {"", " -"}};
        number = kForms[negativeOrder][0] + number + kForms[negativeOrder][1];
    }
    return CopyOut(number, lpNumberStr, cchNumber);
}
