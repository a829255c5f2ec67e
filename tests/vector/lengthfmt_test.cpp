// Lengths as text in the units of the unit table and the program unit.
#include <gtest/gtest.h>

#include "vector/lengthfmt.h"
#include "vector/vglobals.h"

namespace {

// Replaces just the program unit, which FormatLength asks for when the unit index is -1.
class InchHost : public IVectorHost {
public:
    CString GetUnit() override { return "inch"; }
};

TEST(FormatLength, UnitsDecimalsAndProgramUnit) {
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
    // A negative digit count is a maximum with trailing zeros dropped, so -3 gives 12.5 and 12. A
    // value that rounds to zero loses its minus sign: -0.001 gives 0.00.
    for (const Case& c : cases)
        EXPECT_EQ(FormatLength(c.mm, c.digits, c.unit, "", "", c.index), c.text) << c.text;
    EXPECT_EQ(FormatLength(5, 0, TRUE, "<", ">", 0), "<5 mm>");
    InchHost inch;
    IVectorHost* old = SetVectorHost(&inch);
    // As the program unit, inches get two more decimals than asked for and the inch mark.
    EXPECT_EQ(FormatLength(25.4, 1, TRUE, "", "", -1), "1.000\"");
    EXPECT_EQ(FormatLength(25.4, -1, FALSE, "", "", -1), "1");
    // The old host must go back, because inch is a local object that ends with this test.
    SetVectorHost(old);
}

}  // namespace
