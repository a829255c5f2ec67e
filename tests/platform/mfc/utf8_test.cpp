/*
 * Tests CString's UTF-8 decoder and encoder against one table of byte sequences, then the
 * conversions to and from UTF-16 and windows-1252. The table gives, for each input, the code
 * points expected and how many bytes each one uses up. The decoding test compares those steps
 * directly, and the encoding test feeds the same code points back and expects the original bytes
 * when the input was valid.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afxstr.h"

namespace {

// Marks an invalid sequence. It has to differ from U+FFFD, because a correctly encoded replacement
// character is valid data in the table.
constexpr char32_t kBad = CString::kBadUtf8;

struct Step {
    char32_t cp;  // kBad for an invalid sequence
    size_t bytes;  // how far the decoder moved
    bool operator==(const Step&) const = default;
};

// Decodes until the input is used up, recording how far each call moved i. The loop ends only
// because the decoder advances at least one byte even on bad input. For x, E2, 82 it gives {'x',
// 1} and then {kBad, 2}.
std::vector<Step> DecodeAll(const std::string& s) {
    std::vector<Step> steps;
    for (size_t i = 0; i < s.size();) {
        const size_t from = i;
        const char32_t cp = CString::DecodeUtf8(s.data(), s.size(), i);
        steps.push_back({cp, i - from});
    }
    return steps;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Step. The cast prints the code point as a number.
void PrintTo(const Step& s, std::ostream* os) { *os << "{0x" << std::hex << uint32_t(s.cp) << ", " << std::dec << s.bytes << "}"; }

struct Case {
    const char* what;
    // A std::string rather than a pointer, so that a case can contain a zero byte.
    std::string bytes;
    std::vector<Step> steps;
};

// A complete sequence with a forbidden value is consumed whole as one bad step: F4 90 80 80 spells
// 0x110000, one above the limit, and counts as 4 bytes. Bytes from F8 up start nothing and cost
// one step each. Where a literal is split before "A", the split is needed because A would
// otherwise be read as another hex digit of the escape.
const Case kCases[] = {
    // Every length at both ends of its range.
    {"nul", std::string(1, '\0'), {{0, 1}}},
    {"ascii max", "\x7F", {{0x7F, 1}}},
    {"2-byte min", "\xC2\x80", {{0x80, 2}}},
    {"2-byte max", "\xDF\xBF", {{0x7FF, 2}}},
    {"3-byte min", "\xE0\xA0\x80", {{0x800, 3}}},
    {"3-byte max", "\xEF\xBF\xBF", {{0xFFFF, 3}}},
    {"replacement char is data", "\xEF\xBF\xBD", {{0xFFFD, 3}}},
    {"4-byte min", "\xF0\x90\x80\x80", {{0x10000, 4}}},
    {"max code point", "\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}},
    {"mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {{'a', 1}, {0xE9, 2}, {0x20AC, 3}, {0x1F600, 4}}},
    // Around and inside the surrogate range.
    {"below surrogates", "\xED\x9F\xBF", {{0xD7FF, 3}}},
    {"first surrogate", "\xED\xA0\x80", {{kBad, 3}}},
    {"last surrogate", "\xED\xBF\xBF", {{kBad, 3}}},
    {"above surrogates", "\xEE\x80\x80", {{0xE000, 3}}},
    {"surrogate pair as two sequences", "\xED\xA0\xBD\xED\xB8\x80", {{kBad, 3}, {kBad, 3}}},
    // Above the last code point.
    {"max + 1", "\xF4\x90\x80\x80", {{kBad, 4}}},
    {"F7 lead", "\xF7\xBF\xBF\xBF", {{kBad, 4}}},
    // Overlong forms never yield the code point they spell.
    {"overlong nul", "\xC0\x80", {{kBad, 2}}},
    {"overlong slash", "\xC0\xAF", {{kBad, 2}}},
    {"overlong 2-byte max", "\xC1\xBF", {{kBad, 2}}},
    {"overlong 3-byte", "\xE0\x9F\xBF", {{kBad, 3}}},
    {"overlong 3-byte nul", "\xE0\x80\x80", {{kBad, 3}}},
    {"overlong 4-byte", "\xF0\x8F\xBF\xBF", {{kBad, 4}}},
    // Bytes that start nothing.
    {"lone continuation", "\x80\xBF", {{kBad, 1}, {kBad, 1}}},
    {"F8 lead", "\xF8\x88\x80\x80\x80", {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}},
    {"FE FF", "\xFE\xFF", {{kBad, 1}, {kBad, 1}}},
    // Cut short: by the end, or by a byte that is not a continuation; that
    // byte is never swallowed.
    {"2-byte cut by end", "\xC3", {{kBad, 1}}},
    {"3-byte cut by end", "x\xE2\x82", {{'x', 1}, {kBad, 2}}},
    {"4-byte cut by end", "\xF0\x9F\x98", {{kBad, 3}}},
    {"cut by ascii", "\xE2\x82" "A", {{kBad, 2}, {'A', 1}}},
    {"cut by a lead", "\xC3\xC3\xA9", {{kBad, 1}, {0xE9, 2}}},
    {"4-byte cut by a lead", "\xF0\x9F\xE2\x82\xAC", {{kBad, 2}, {0x20AC, 3}}},
};

TEST(Utf8Codec, DecodesEveryCaseOfTheTable) {
    for (const Case& c : kCases) {
        EXPECT_EQ(DecodeAll(c.bytes), c.steps) << c.what;
        bool valid = true;
        // The expected validity follows from the steps, so a new case needs no separate flag: one
        // kBad makes the whole input invalid.
        for (const Step& s : c.steps) valid = valid && s.cp != kBad;
        EXPECT_EQ(CString::IsUtf8(c.bytes), valid) << c.what;
    }
}

TEST(Utf8Codec, EncodingAValidCaseGivesItsBytesBack) {
    for (const Case& c : kCases) {
        std::string out;
        bool valid = true;
        for (const Step& s : c.steps) {
            valid = valid && s.cp != kBad;
            CString::AppendUtf8(out, s.cp);
        }
        // Invalid input is encoded too but not compared, since its bad bytes come out as
        // replacement characters and the original bytes are lost.
        if (valid) {
            EXPECT_EQ(out, c.bytes) << c.what;
        }
    }
}

TEST(Utf8Codec, WhatHasNoUtf8FormIsWrittenAsTheReplacementCharacter) {
    for (char32_t cp : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0x7FFFFFFF), kBad}) {
        std::string out;
        CString::AppendUtf8(out, cp);
        EXPECT_EQ(out, "\xEF\xBF\xBD") << std::hex << uint32_t(cp);
    }
}

TEST(Utf8Codec, ConversionsReplaceEachInvalidSequenceOnce) {
    // Overlong '/', a surrogate, a cut sequence followed by 'A', then the
    // largest code point as a surrogate pair.
    const CString s("\xC0\xAF\xED\xA0\x80\xE2\x82" "A\xF4\x8F\xBF\xBF");
    // Three bad sequences of 2, 3 and 2 bytes give one U+FFFD each, not one per byte. U+10FFFF
    // minus 0x10000 is 0xFFFFF, whose two halves of ten bits give DBFF and DFFF.
    EXPECT_EQ(s.ToUtf16(), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD, u'A', 0xDBFF, 0xDFFF}));
    std::string ansi;
    // The result is false because characters were lost, yet the output is still filled, with one
    // question mark for each bad sequence and one for U+10FFFF.
    EXPECT_FALSE(s.TryToAnsi(ansi));
    EXPECT_EQ(ansi, "???A?");
    EXPECT_EQ(CString::FromUtf16(s.ToUtf16()).str(), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "A\xF4\x8F\xBF\xBF");
}

}  // namespace
