// The user's number format: separators from the user's locale or a test
// override, GetLocaleInfo and GetNumberFormat.
#include "platform/winapi/userlocale.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "winapi.h"

namespace {

const MorvalenNumberSeparators kGerman{",", "."};
const MorvalenNumberSeparators kEnglish{".", ","};

std::string Info(LCTYPE item, LCID lcid = LOCALE_USER_DEFAULT) {
    char buf[16] = "?";
    return GetLocaleInfo(lcid, item, buf, sizeof buf) > 0 ? buf : "<failed>";
}

std::string Number(const char* value, const NUMBERFMT* fmt = nullptr, LCID lcid = LOCALE_USER_DEFAULT) {
    char buf[64];
    return GetNumberFormat(lcid, 0, value, fmt, buf, sizeof buf) > 0 ? buf : "<failed>";
}

NUMBERFMT Format(UINT digits, UINT grouping = 3, UINT negativeOrder = 1, UINT leadingZero = 1) {
    static char dec[] = ",", thou[] = ".";
    return NUMBERFMT{digits, leadingZero, grouping, dec, thou, negativeOrder};
}

TEST(Locale, SeparatorsAndTheListSeparatorFollowTheOverride) {
    {
        ScopedLocaleOverride german(&kGerman);
        EXPECT_EQ(Info(LOCALE_SDECIMAL), ",");
        EXPECT_EQ(Info(LOCALE_STHOUSAND), ".");
        EXPECT_EQ(Info(LOCALE_SLIST), ";");   // ',' is taken by the decimals
        EXPECT_EQ(Info(LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE), ",");
        // The invariant locale is not the user's.
        EXPECT_EQ(Info(LOCALE_SDECIMAL, LOCALE_INVARIANT), ".");
        EXPECT_EQ(Info(LOCALE_SLIST, LOCALE_INVARIANT), ",");
        ScopedLocaleOverride english(&kEnglish);
        EXPECT_EQ(Info(LOCALE_SLIST), ",");
    }
    EXPECT_EQ(MorvalenSetLocaleOverride(nullptr), nullptr);   // every scope gave its override back
}

TEST(Locale, GetLocaleInfoReportsSizesAndFailures) {
    ScopedLocaleOverride german(&kGerman);
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, nullptr, 0), 2);
    char one[1];
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, one, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char buf[8];
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, 0x1004 /* an item not kept */, buf, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    EXPECT_EQ(GetLocaleInfo(0x0407 /* a named locale */, LOCALE_SDECIMAL, buf, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Locale, NumbersAreRoundedGroupedAndSigned) {
    struct Case {
        const char* value;
        NUMBERFMT fmt;
        const char* shown;
    } cases[] = {
        {"1234.5", Format(2), "1.234,50"},
        {"1234567.891", Format(1), "1.234.567,9"},
        {"999.995", Format(2), "1.000,00"},           // the carry runs through the groups
        {"0.005", Format(2), "0,01"},                 // half away from zero
        {"-0.005", Format(2), "-0,01"},
        {"-0.004", Format(2), "0,00"},                // a zero has no sign
        {"-1234.5", Format(1, 3, 0), "(1.234,5)"},
        {"-1234.5", Format(1, 3, 2), "- 1.234,5"},
        {"-1234.5", Format(1, 3, 3), "1.234,5-"},
        {"-1234.5", Format(1, 3, 4), "1.234,5 -"},
        {"0.5", Format(1, 3, 1, 0), ",5"},
        {"12345678", Format(0, 32), "1.23.45.678"},   // three, then twos
        {"12345678", Format(0, 30), "12345.678"},     // one group only
        {"12345678", Format(0, 0), "12345678"},
        {".25", Format(1), "0,3"},
        {"00042", Format(0), "42"},
        {"7", Format(3), "7,000"},
    };
    ScopedLocaleOverride english(&kEnglish);   // the format's separators win over the locale's
    for (const Case& c : cases) EXPECT_EQ(Number(c.value, &c.fmt), c.shown) << c.value;
}

TEST(Locale, TheDefaultFormatIsTheLocalesWithTwoDecimals) {
    ScopedLocaleOverride german(&kGerman);
    EXPECT_EQ(Number("-1234567.5"), "-1.234.567,50");
    EXPECT_EQ(Number("1234.5", nullptr, LOCALE_INVARIANT), "1,234.50");
}

TEST(Locale, IllFormedValuesAndFormatsAreRefused) {
    for (const char* bad : {"", "-", "+1", "1e5", "1.2.3", " 1", "1,5", "0x10", "1 "}) {
        EXPECT_EQ(Number(bad), "<failed>") << "\"" << bad << "\"";
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    NUMBERFMT tooManyDigits = Format(10), badOrder = Format(1, 3, 5);
    EXPECT_EQ(Number("1", &tooManyDigits), "<failed>");
    EXPECT_EQ(Number("1", &badOrder), "<failed>");
    NUMBERFMT fmt = Format(1);
    char buf[16];
    EXPECT_EQ(GetNumberFormat(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, "1", &fmt, buf, 16), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    EXPECT_EQ(GetNumberFormat(LOCALE_USER_DEFAULT, 0, "1234.5", &fmt, nullptr, 0), 8);   // "1.234,5"
    EXPECT_EQ(GetNumberFormat(LOCALE_USER_DEFAULT, 0, "1234.5", &fmt, buf, 7), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Locale, UserTextBecomesTheCForm) {
    ScopedLocaleOverride german(&kGerman);
    EXPECT_EQ(MorvalenUserNumberToC("1.234,5"), "1234.5");
    EXPECT_EQ(MorvalenUserNumberToC("1.234.567,5,5"), "1234567.5,5");   // only the first decimal separator
    EXPECT_EQ(MorvalenUserNumberToC("12 mm"), "12 mm");
    ScopedLocaleOverride english(&kEnglish);
    EXPECT_EQ(MorvalenUserNumberToC("1,234.5"), "1234.5");
}

// A real locale with ',' decimals, made with localedef into a private folder.
class RealLocale : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::filesystem::temp_directory_path() / ("mv_locale_" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(s_dir);
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (s_dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        s_made = std::system(cmd.c_str()) == 0;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }
    void SetUp() override {
        if (!s_made) GTEST_SKIP() << "localedef could not make de_DE.UTF-8";
        setenv("LOCPATH", s_dir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("LOCPATH");
        unsetenv("LC_ALL");
    }
    static inline std::filesystem::path s_dir;
    static inline bool s_made = false;
};

TEST_F(RealLocale, TheEnvironmentsLocaleGivesItsSeparatorsAndTheProcessKeepsPoints) {
    MorvalenNumberSeparators s{"?", "?"};
    ASSERT_TRUE(MorvalenNumberSeparatorsOf("de_DE.UTF-8", &s));
    EXPECT_EQ(s.decimal, ",");
    EXPECT_EQ(s.thousand, ".");
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    s = {"?", "?"};
    ASSERT_TRUE(MorvalenNumberSeparatorsOf("", &s));
    EXPECT_EQ(s.decimal, ",");
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1.5");   // reading the user's format switched nothing
    EXPECT_TRUE(MorvalenNumberSeparatorsOf("C", &s));
    EXPECT_EQ(s.decimal, ".");
    EXPECT_EQ(s.thousand, "");
    s = {"?", "?"};
    EXPECT_FALSE(MorvalenNumberSeparatorsOf("xx_NOWHERE.UTF-8", &s));
    EXPECT_EQ(s.decimal, "?");
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The real-locale tests load a locale they compiled into a private folder
// through LOCPATH; the C library's newlocale keeps the split copy of that path
// without a pointer to it, which the leak checker reports at exit. It is not
// ours to free, and it happens only with LOCPATH set.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }
#endif
