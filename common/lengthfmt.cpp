// Length formatting.
#include "common/lengthfmt.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/winapi/userlocale.h"

namespace {

// The name starts with a space because FormatLength appends it directly to the number.
struct UnitEntry {
    const char* name;
    double perUnit;
};
// The position is the unit index callers pass, so reordering entries changes the meaning of their
// indexes.
constexpr UnitEntry kUnits[8] = {{" mm", 1.0},       {" cm", 10.0},    {" m", 1000.0},    {" km", 1000000.0},
                                 {" inch", 25.4},    {" feet", 304.8}, {" yard", 914.4},  {" mile", 1609344.0}};

// The number with the given decimals in the user's number format (GetNumberFormat: groups of 3,
// the locale's separators, a leading minus and no sign on a zero).
std::string LocaleNumber(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    // Holds the largest double: 309 digits, a sign, a point and the 9 decimals FormatLength
    // allows.
    char plain[400];
    std::snprintf(plain, sizeof plain, "%.*f", decimals, value);
    // Must outlive the GetNumberFormat call, as fmt points into its strings.
    const MorvalenNumberSeparators sep = MorvalenUserNumberSeparators();
    NUMBERFMT fmt{static_cast<UINT>(decimals), 1, 3, const_cast<LPSTR>(sep.decimal.c_str()),
                  const_cast<LPSTR>(sep.thousand.c_str()), 1};
    char shown[512];
    // Falls back to the plain digits when formatting fails.
    return GetNumberFormat(LOCALE_USER_DEFAULT, 0, plain, &fmt, shown, sizeof shown) > 0 ? shown : plain;
}

}  // namespace

double MillimetresPerUnit(int unit) { return unit >= 0 && unit <= 7 ? kUnits[unit].perUnit : 1.0; }

CString FormatLength(double millimetres, int digits, BOOL withUnit, LPCTSTR prefix, LPCTSTR suffix, int unit,
                     const CString& programUnit) {
    CString unitText;
    double value = millimetres;
    if (unit >= 0 && unit <= 7) {
        if (withUnit) unitText = kUnits[unit].name;
        value = millimetres / kUnits[unit].perUnit;
    } else if (programUnit == "mm") {
        if (withUnit) unitText = " mm";
    } else {
        if (withUnit) unitText = "\"";
        value = millimetres / 25.4;
        // With digits 2, 50.8 mm is shown as 2.0000". -1 is exempt, as adding 2 would turn "at
        // most one decimal" into exactly one.
        if (digits != -1) digits += 2;
    }
    int decimals = digits;
    // Finds the last nonzero decimal among the first nine. With digits -3, 12.5 has it at position
    // 1 and shows one decimal, while 12 has none and shows no decimals.
    if (digits < 0) {
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.10lf", std::isfinite(value) ? value : 0.0);
        const char* dot = std::strchr(buf, '.');
        int last = 0;
        if (dot)
            for (int i = 1; i <= 9 && dot[i]; ++i)
                if (dot[i] != '0') last = i;
        decimals = std::min(-digits, last);
    }
    if (decimals > 9) decimals = 9;   // the most a number format shows
    CString out;
    out.Format("%s%s%s%s", prefix ? prefix : "", LocaleNumber(value, decimals).c_str(), unitText.GetString(),
               suffix ? suffix : "");
    return out;
}

// strtod gives 0 when no number starts the text, and infinities or NaN also become 0. With convert
// set and inches as program unit, 2 yields 50.8.
void ParseLengthText(double& value, const CString& text, BOOL convert, const CString& programUnit) {
    const std::string plain = MorvalenUserNumberToC(text.GetString());
    value = std::strtod(plain.c_str(), nullptr);
    if (!std::isfinite(value)) value = 0;
    if (convert && programUnit != "mm") value *= 25.4;
}
