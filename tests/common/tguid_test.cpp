// GUID text form.
#include "common/tguid.h"
#include "winapi.h"

#include <gtest/gtest.h>


namespace {

TEST(CTGuidTest, ToStringIsBracedUpperCase) {
    EXPECT_EQ(CTGuid().ToString(), "{00000000-0000-0000-0000-000000000000}");
    GUID g{0xFCE04362u, 0xA0B5, 0x41FF, {0xA3, 0x29, 0x9C, 0x3A, 0xFE, 0x84, 0x87, 0xF7}};
    EXPECT_EQ(CTGuid(g).ToString(), "{FCE04362-A0B5-41FF-A329-9C3AFE8487F7}");

    CTGuid fresh;
    ASSERT_EQ(CoCreateGuid(&fresh), S_OK);
    std::string text = fresh.ToString().str();
    // {XXXXXXXX-XXXX-4XXX-[89AB]XXX-XXXXXXXXXXXX} in upper-case hexadecimal
    ASSERT_EQ(text.size(), 38u);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == 0) EXPECT_EQ(c, '{');
        else if (i == 37) EXPECT_EQ(c, '}');
        else if (i == 9 || i == 14 || i == 19 || i == 24) EXPECT_EQ(c, '-') << i;
        else EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << text;
    }
    EXPECT_EQ(text[15], '4');
    EXPECT_NE(std::string("89AB").find(text[20]), std::string::npos) << text;
    CTGuid back;
    back.FromString(text.c_str());
    EXPECT_EQ(back, fresh);
}

TEST(CTGuidTest, FromStringWithAndWithoutBraces) {
    const GUID expected{0xFCE04362u, 0xA0B5, 0x41FF, {0xA3, 0x29, 0x9C, 0x3A, 0xFE, 0x84, 0x87, 0xF7}};
    CString bare = "FCE04362-A0B5-41FF-A329-9C3AFE8487F7";
    CTGuid a;
    a.FromString(bare);
    EXPECT_EQ(a, expected);
    EXPECT_EQ(bare, "{FCE04362-A0B5-41FF-A329-9C3AFE8487F7}");   // the caller's string is wrapped

    CString braced = "{fce04362-a0b5-41ff-a329-9c3afe8487f7}";   // lower case reads too
    CTGuid b;
    b.FromString(braced);
    EXPECT_EQ(b, expected);
    EXPECT_EQ(braced, "{fce04362-a0b5-41ff-a329-9c3afe8487f7}");
}

TEST(CTGuidTest, FieldsTheTextDoesNotReachStay) {
    const GUID before{0x11111111u, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}};
    struct Case {
        const char* text;
        GUID after;
    } cases[] = {
        {"{ABCDEF01-1234", {0xABCDEF01u, 0x1234, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}}},
        {"{ABCDEF01-1234-5678-9A", {0xABCDEF01u, 0x1234, 0x5678, {0x9A, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}}},
        {"not a guid", before},
        {"", before},
    };
    for (const Case& c : cases) {
        CTGuid g(before);
        g.FromString(c.text);
        EXPECT_EQ(g, c.after) << c.text;
    }
}

}  // namespace
