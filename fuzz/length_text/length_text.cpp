// Length texts in the user's number format, as the length fields read and
// show them: any typed text is made C form without fault; any value text is
// formatted without writing past the size it reports, and a formatted number
// reads back, through the typed-text path, as the value rounded to its decimals.
#include "platform/winapi/userlocale.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const MorvalenNumberSeparators forms[3] = {{",", "."}, {".", ","}, {",", "\xE2\x80\xAF"}};
    const MorvalenNumberSeparators& sep = forms[data[0] % 3];
    const UINT decimals = static_cast<UINT>(data[0] / 3 % 10);
    ScopedLocaleOverride locale(&sep);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string typed = MorvalenUserNumberToC(text.c_str());
    if (typed.size() > text.size()) abort();
    std::strtod(typed.c_str(), nullptr);

    NUMBERFMT fmt{decimals, 1, 3, const_cast<LPSTR>(sep.decimal.c_str()), const_cast<LPSTR>(sep.thousand.c_str()), 1};
    const int need = GetNumberFormat(LOCALE_USER_DEFAULT, 0, text.c_str(), &fmt, nullptr, 0);
    if (need <= 0) return 0;
    std::vector<char> shown(static_cast<size_t>(need) + 8, '#');
    if (GetNumberFormat(LOCALE_USER_DEFAULT, 0, text.c_str(), &fmt, shown.data(), need) != need) abort();
    if (shown[static_cast<size_t>(need) - 1] != '\0' || shown[static_cast<size_t>(need)] != '#') abort();
    if (GetNumberFormat(LOCALE_USER_DEFAULT, 0, text.c_str(), &fmt, shown.data(), need - 1) != 0) abort();
    GetNumberFormat(LOCALE_USER_DEFAULT, 0, text.c_str(), &fmt, shown.data(), need);
    if (text.size() > 300) return 0;   // compare values only where doubles hold them
    const double value = std::strtod(text.c_str(), nullptr);
    const double back = std::strtod(MorvalenUserNumberToC(shown.data()).c_str(), nullptr);
    const double step = std::pow(10.0, -static_cast<double>(decimals));
    if (std::isfinite(value) && std::isfinite(back) && std::fabs(back - value) > step * 0.5000001 + std::fabs(value) * 1e-12)
        abort();
    return 0;
}
