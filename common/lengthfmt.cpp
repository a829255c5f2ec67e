// Length formatting.
#include "common/lengthfmt.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "winapi.h"

namespace {

struct UnitEntry {
    const char* name;
    double perUnit;
};
constexpr UnitEntry kUnits[8] = {{" mm", 1.0},       {" cm", 10.0},    {" m", 1000.0},    {" km", 1000000.0},
                                 {" inch", 25.4},    {" feet", 304.8}, {" yard", 914.4},  {" mile", 1609344.0}};

// A separator of the user's locale (GetLocaleInfo).
std::string LocaleText(LCTYPE type) {
    char buf[33] = {};
    if (!GetLocaleInfo(LOCALE_USER_DEFAULT, type, buf, sizeof buf)) return std::string();
    return buf;
}

// The number with the given decimals, grouped by 3, in the locale's separators.
std::string LocaleNumber(double value, int decimals) {
    std::string dec = LocaleText(LOCALE_SDECIMAL);
    if (dec.empty()) dec = ".";
    const std::string thou = LocaleText(LOCALE_STHOUSAND);
    if (!std::isfinite(value)) value = 0;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s(buf);
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.erase(0, 1);
    size_t dot = s.find('.');
    std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot + 1);
    // "-0.00" is shown without its sign.
    if (negative && whole.find_first_not_of('0') == std::string::npos && frac.find_first_not_of('0') == std::string::npos)
        negative = false;
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += thou;
        grouped += whole[i];
    }
    std::string out = negative ? "-" : "";
    out += grouped;
    if (!frac.empty()) out += dec + frac;
    return out;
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
        if (digits != -1) digits += 2;
    }
    int decimals = digits;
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
    if (decimals > 20) decimals = 20;
    CString out;
    out.Format("%s%s%s%s", prefix ? prefix : "", LocaleNumber(value, decimals).c_str(), unitText.GetString(),
               suffix ? suffix : "");
    return out;
}

void ParseLengthText(double& value, const CString& text, BOOL convert, const CString& programUnit) {
    const std::string dec = LocaleText(LOCALE_SDECIMAL), thou = LocaleText(LOCALE_STHOUSAND);
    std::string t(text.GetString());
    if (!thou.empty())
        for (size_t at; (at = t.find(thou)) != std::string::npos;) t.erase(at, thou.size());
    if (!dec.empty())
        if (const size_t at = t.find(dec); at != std::string::npos) t.replace(at, dec.size(), ".");
    value = std::strtod(t.c_str(), nullptr);
    if (convert && programUnit != "mm") value *= 25.4;
}
