// Lengths as text in the units of the unit table and the program unit.
#include <gtest/gtest.h>

#include "common/lengthfmt.h"
#include "platform/winapi/userlocale.h"
#include "winapi.h"

namespace {

// A negative digit count is an upper limit: -3 allows up to three decimals and drops trailing
// zeros, so 12.5 gives "12.5" and 12.0 gives "12", while 2 pads to "12.50". The value is converted
// to the unit before it is rounded: -3.25 mm in unit 1 is -0.325 and prints as "-0.3 cm". A value
// that rounds to zero loses its sign, so -0.001 gives "0.00".
TEST(FormatLength, UnitsDecimalsAndProgramUnit) {
    const MorvalenNumberSeparators plain{".", ""};
    ScopedLocaleOverride locale(&plain);
    struct Case {
        double mm;
        int digits;
        BOOL unit;
        int index;
        const char* text;
    } cases[] = {
        {12.5, 2, TRUE, 0, "12.50 mm"},       {12.5, -3, TRUE, 0, "12.5 mm"},   {12.0, -3, FALSE, 0, "12"},
        {25.4, 2, TRUE, 4, "1.00 inch"},      {1500, 1, TRUE, 2, "1.5 m"},       {-0.001, 2, FALSE, 0, "0.00"},
        {-3.25, 1, TRUE, 1, "-0.3 cm"},       {1234567.0, 0, FALSE, 0, "1234567"}, {10, 2, TRUE, -1, "10.00 mm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLength(c.mm, c.digits, c.unit, "", "", c.index, "mm"), c.text) << c.text;
    // The prefix and suffix enclose the number together with its unit, not the number alone.
    EXPECT_EQ(FormatLength(5, 0, TRUE, "<", ">", 0, "mm"), "<5 mm>");
    // Any program unit but "mm" is inches, with two more decimals.
    EXPECT_EQ(FormatLength(25.4, 1, TRUE, "", "", -1, "inch"), "1.000\"");
    EXPECT_EQ(FormatLength(25.4, -1, FALSE, "", "", -1, "Zoll"), "1");
    // A unit of the table ignores the program unit; an index outside it is the program unit.
    EXPECT_EQ(FormatLength(25.4, 1, TRUE, "", "", 0, "inch"), "25.4 mm");
    // 8 is the first index past the eight units of the table, so the program unit applies: 0
    // decimals plus the two extra for inches give "1.00".
    EXPECT_EQ(FormatLength(25.4, 0, TRUE, "", "", 8, "inch"), "1.00\"");
}

TEST(FormatLength, TheNumberIsInTheUsersFormat) {
    const MorvalenNumberSeparators german{",", "."};
    ScopedLocaleOverride locale(&german);
    EXPECT_EQ(FormatLength(1234.5, 2, TRUE, "", "", 0, "mm"), "1.234,50 mm");
    EXPECT_EQ(FormatLength(-1234567.0, 0, FALSE, "", "", 0, "mm"), "-1.234.567");
    // Three decimals after a decimal comma: this is one inch, not a thousand.
    EXPECT_EQ(FormatLength(25.4, 1, TRUE, "", "", -1, "inch"), "1,000\"");
    EXPECT_EQ(FormatLength(1.0 / 3.0, 12, FALSE, "", "", 0, "mm"), "0,333333333");   // at most 9 decimals
    const MorvalenNumberSeparators plain{".", ""};
    // The inner override takes effect while the outer one is still in scope, so the grouping
    // points are gone from the next result.
    ScopedLocaleOverride c(&plain);
    EXPECT_EQ(FormatLength(1234567.0, 0, FALSE, "", "", 0, "mm"), "1234567");
}

TEST(FormatLength, MillimetresPerUnitOfTheTableAndOneOutsideIt) {
    // The position in this array is the unit index that FormatLength takes, so index 4 is the inch
    // of 25.4 mm.
    const double expected[8] = {1, 10, 1000, 1000000, 25.4, 304.8, 914.4, 1609344};
    for (int unit = 0; unit < 8; ++unit) EXPECT_DOUBLE_EQ(MillimetresPerUnit(unit), expected[unit]) << unit;
    for (int unit : {-1, 8, 1000}) EXPECT_EQ(MillimetresPerUnit(unit), 1.0) << unit;
}

// A locale with ',' as decimal and '.' as thousands separator.
class CommaLocale : public ::testing::Test {
protected:
    const MorvalenNumberSeparators separators{",", "."};
    // Must stay declared after separators: members are built in this order, and the override is
    // given the address of separators. It is also destroyed first, so the pointer stays valid for
    // as long as the override lives.
    ScopedLocaleOverride scope{&separators};
};

// In the inch row 12.5 / 25.4 is 0.49213, shown with 2 + 2 decimals as "0,4921".
TEST_F(CommaLocale, FormatLengthUsesTheLocaleSeparators) {
    struct Case {
        double mm;
        int digits;
        int unit;
        const char* programUnit;
        const char* text;
    } cases[] = {
        {12.5, 2, -1, "mm", "12,50 mm"},  {12.5, 2, -1, "inch", "0,4921\""}, {2.5, -3, 0, "mm", "2,5 mm"},
        {2, -3, 0, "mm", "2 mm"},         {1500, -3, 2, "mm", "1,5 m"},        {1234567.25, 2, 0, "mm", "1.234.567,25 mm"},
        {-1234.5, 1, 0, "mm", "-1.234,5 mm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLength(c.mm, c.digits, TRUE, "", "", c.unit, c.programUnit), c.text) << c.text;
}

// With convert set, an inch text comes back in millimetres: 1234.5 * 25.4 = 31356.3. Without it
// the number is returned as typed. Text after the number is ignored, and text without a number
// gives 0.
TEST_F(CommaLocale, ParseLengthTextReadsTheLocaleNumber) {
    struct Case {
        const char* text;
        BOOL convert;
        const char* programUnit;
        double value;
    } cases[] = {
        {"1.234,5", TRUE, "mm", 1234.5}, {"1.234,5", TRUE, "inch", 31356.3}, {"1.234,5", FALSE, "inch", 1234.5},
        {"abc", TRUE, "mm", 0},           {"", TRUE, "inch", 0},              {"-2,25 mm", TRUE, "mm", -2.25},
        {"1.000.000", FALSE, "mm", 1000000},
    };
    for (const Case& c : cases) {
        // No row expects -99, so a call that left v unwritten would fail, even for the rows that
        // expect 0.
        double v = -99;
        ParseLengthText(v, c.text, c.convert, c.programUnit);
        EXPECT_NEAR(v, c.value, 1e-9) << c.text;
    }
}

TEST(ParseLengthText, PointLocaleAndTheListSeparator) {
    const MorvalenNumberSeparators point{".", ","};
    ScopedLocaleOverride scope(&point);
    double v = 0;
    ParseLengthText(v, "1,234.5", FALSE, "mm");
    EXPECT_DOUBLE_EQ(v, 1234.5);
    char list[4] = {};
    // The returned count includes the terminating null, hence 2 for a one-character separator.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SLIST, list, 4), 2);
    EXPECT_STREQ(list, ",");
    const MorvalenNumberSeparators comma{",", "."};
    // The list separator follows from the decimal one: with a decimal comma it changes to ";", so
    // that lists and decimals can be told apart.
    ScopedLocaleOverride inner(&comma);
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SLIST, list, 4), 2);
    EXPECT_STREQ(list, ";");
    // Too small a buffer, the size asked for, a type that is no separator.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, list, 1), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0), 2);
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, 0x1234, list, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
}

}  // namespace
