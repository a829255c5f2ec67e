// GUID text form and the generator of bulk identities.
#include "common/tguid.h"
#include "winapi.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the text form of CTGuid in both directions and the identities made by CTGuid::Generate.
// ToString and FromString are compared with fixed values and then with two reference helpers built
// on snprintf and sscanf, so the C library defines the expected result even for damaged text.
// Generated identities are tested for their version bits and for uniqueness within one thread,
// across threads and across a fork, using the raw bytes of the GUID as the set key.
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
    // With the brace at index 0 and dashes at 9 and 14, index 15 is the first digit of the third
    // group, which holds the version; index 20 is the first digit of the fourth group, which holds
    // the variant.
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
    // Parsing stops at the first mismatch and keeps what was read before it. "{ABCDEF01-1234"
    // fills Data1 and Data2 only, so Data3 and Data4 must still show the values of before.
    for (const Case& c : cases) {
        CTGuid g(before);
        g.FromString(c.text);
        EXPECT_EQ(g, c.after) << c.text;
    }
}

// The text forms as the C library's formatting and scanning make them (a text
// without its opening brace is read braced).
std::string FormattedByPrintf(const GUID& g) {
    char t[64];
    std::snprintf(t, sizeof t, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return t;
}

GUID ScannedByScanf(GUID g, const char* text) {
    // The scan format starts with a literal brace, so bare text is wrapped first. Empty text
    // becomes "{}", which converts nothing and leaves g as it came in.
    const std::string braced = text[0] == '{' ? std::string(text) : "{" + std::string(text) + "}";
    text = braced.c_str();
    unsigned long d1 = g.Data1;
    unsigned short d2 = g.Data2, d3 = g.Data3, d4[8];
    // The %hX conversion writes an unsigned short, so the bytes of Data4 go through wider
    // temporaries; scanning straight into them would overwrite their neighbours.
    for (int i = 0; i < 8; ++i) d4[i] = g.Data4[i];
    const int got = std::sscanf(text, "{%8lX-%4hX-%4hX-%2hX%2hX-%2hX%2hX%2hX%2hX%2hX%2hX}", &d1, &d2, &d3, &d4[0],
                                &d4[1], &d4[2], &d4[3], &d4[4], &d4[5], &d4[6], &d4[7]);
    // The return value counts the converted fields in order: 1 to 3 cover Data1 to Data3, and 4 +
    // i means that Data4[i] was read. A text ending after "-9A" gives 4, so only Data4[0] changes.
    if (got >= 1) g.Data1 = static_cast<uint32_t>(d1);
    if (got >= 2) g.Data2 = d2;
    if (got >= 3) g.Data3 = d3;
    for (int i = 0; i < 8; ++i)
        if (got >= 4 + i) g.Data4[i] = static_cast<uint8_t>(d4[i] & 0xFF);
    return g;
}

// The top four bits of Data3 must be 4 and the top two bits of Data4[0] must be binary 10. For
// example, 0x41FF >> 12 is 4, and 0xA3 & 0xC0 is 0x80.
bool IsVersion4(const CTGuid& g) { return (g.Data3 >> 12) == 4 && (g.Data4[0] & 0xC0) == 0x80; }

// The length is passed explicitly because a GUID may contain zero bytes, which would otherwise end
// the string early.
std::string Key(const GUID& g) { return std::string(reinterpret_cast<const char*>(&g), sizeof g); }

TEST(CTGuidTest, TextFormsAreThoseOfTheCLibrary) {
    for (int i = 0; i < 200; ++i) {
        const CTGuid g = CTGuid::Generate();
        EXPECT_EQ(g.ToString().str(), FormattedByPrintf(g));
    }
    const GUID before{0x11111111u, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}};
    // The written form in either case, and every one-byte change of it: a
    // non-digit, a blank, a sign, an end, a missing dash or brace.
    std::vector<std::string> texts = {"{FCE04362-A0B5-41FF-A329-9C3AFE8487F7}",
                                      "{fce04362-a0b5-41ff-a329-9c3afe8487f7}",
                                      "{FCE04362-A0B5-41FF-A329-9C3AFE8487F7}tail"};
    const std::string base = texts[0];
    for (size_t at = 0; at < base.size(); ++at)
        for (char c : {'G', ' ', '+', 'x', '-', '}', '\0'}) {
            std::string t = base;
            t[at] = c;
            // A zero byte stands for the end of the text, so the string is cut there: at position
            // 0 it becomes empty, at position 10 it keeps ten characters. Without a zero, find
            // gives npos and the whole text is kept.
            texts.push_back(t.substr(0, t.find('\0')));
        }
    for (const std::string& t : texts) {
        CTGuid g(before);
        g.FromString(t.c_str());
        EXPECT_EQ(Key(g), Key(ScannedByScanf(before, t.c_str()))) << t;
    }
}

TEST(CTGuidTest, GeneratedIdentitiesAreVersion4AndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 20000; ++i) {
        const CTGuid g = CTGuid::Generate();
        ASSERT_TRUE(IsVersion4(g)) << g.ToString().str();
        ASSERT_TRUE(seen.insert(Key(g)).second);
        CTGuid back;
        back.FromString(g.ToString().GetString());
        ASSERT_EQ(back, g);
    }
    // Each thread has its own generator, seeded apart.
    std::vector<std::vector<std::string>> made(4);
    std::vector<std::thread> threads;
    for (auto& m : made)
        threads.emplace_back([&m] {
            // Each thread fills its own vector, and made is not resized while they run, so no lock
            // is needed. The shared set is touched only after the joins.
            for (int i = 0; i < 5000; ++i) m.push_back(Key(CTGuid::Generate()));
        });
    for (auto& t : threads) t.join();
    for (const auto& m : made)
        for (const std::string& k : m) EXPECT_TRUE(seen.insert(k).second);
}

TEST(CTGuidTest, AForkedProcessRepeatsNoneOfItsParentsIdentities) {
    CTGuid::Generate();  // the parent's generator is seeded
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child inherits a copy of the seeded generator, so parent and child would both draw
        // the same next identity if the fork went unnoticed.
        const CTGuid g = CTGuid::Generate();
        const ssize_t n = write(fds[1], &g, sizeof g);
        // _exit skips the exit handlers and stdio buffers copied from the parent, so the child
        // does not run the test program's own shutdown.
        _exit(n == ssize_t(sizeof g) ? 0 : 1);
    }
    const CTGuid mine = CTGuid::Generate();
    CTGuid theirs;
    ASSERT_EQ(read(fds[0], &theirs, sizeof theirs), ssize_t(sizeof theirs));
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    close(fds[1]);
    EXPECT_TRUE(IsVersion4(theirs));
    EXPECT_NE(Key(mine), Key(theirs));
}

}  // namespace
