/*
 * Pins down CString's behaviour for slicing and searching, in-place editing, and conversion
 * between UTF-8, windows-1252 and UTF-16. Each test builds its own strings, so the tests can run
 * in any order. Inside the editing test, later checks depend on what earlier calls left in the
 * same string.
 */
#include <gtest/gtest.h>

#include "afxstr.h"

TEST(CString, SlicesClampLikeTheFramework) {
    CString s("Morvalen");
    EXPECT_EQ(s.Left(3), "Mor");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Right(20), "Morvalen");
    EXPECT_EQ(s.Mid(3), "valen");
    EXPECT_EQ(s.Mid(-2, 3), "Mor");
    EXPECT_EQ(s.Mid(8), "");
    EXPECT_EQ(s.Find('v'), 3);
    EXPECT_EQ(s.Find("len", 4), 5);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(s.Find('M', 9), -1);
    EXPECT_EQ(s.ReverseFind('a'), 4);
}

TEST(CString, EditingAndTrimming) {
    CString s("  a;b;;c  ");
    s.Trim();
    EXPECT_EQ(s, "a;b;;c");
    // Tokenize carries its place in pos and skips empty fields, so the double semicolon yields no
    // empty token between b and c. Only the call that finds nothing more sets pos to -1.
    int pos = 0;
    EXPECT_EQ(s.Tokenize(";", pos), "a");
    EXPECT_EQ(s.Tokenize(";", pos), "b");
    EXPECT_EQ(s.Tokenize(";", pos), "c");
    EXPECT_EQ(s.Tokenize(";", pos), "");
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(s.Replace(";", "--"), 3);
    EXPECT_EQ(s, "a--b----c");
    EXPECT_EQ(s.Replace("", "x"), 0);
    EXPECT_EQ(CString("AbC").CompareNoCase("aBc"), 0);
    EXPECT_LT(CString("abc").CompareNoCase("abd"), 0);
    CString f;
    f.Format("%d-%s-%.2f", 7, "x", 1.5);
    EXPECT_EQ(f, "7-x-1.50");
    char* buf = f.GetBuffer(32);
    buf[0] = 'Q';
    buf[1] = 0;
    // ReleaseBuffer without a length takes the text up to the terminator, hence the zero written
    // at buf[1].
    f.ReleaseBuffer();
    EXPECT_EQ(f, "Q");
}

TEST(CString, CodePageConversions) {
    // "€ä" in UTF-8 is E2 82 AC C3 A4; windows-1252 80 E4.
    CString s = CString::FromAnsi("\x80\xE4", 2);
    EXPECT_EQ(s.str(), "\xE2\x82\xAC\xC3\xA4");
    EXPECT_EQ(s.ToAnsi(), "\x80\xE4");
    // A character outside windows-1252 becomes '?'.
    EXPECT_EQ(CString("\xE4\xB8\xAD").ToAnsi(), "?");
    std::u16string w = CString("a\xF0\x9F\x98\x80").ToUtf16();  // U+1F600 is a surrogate pair
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[1], 0xD83D);
    EXPECT_EQ(CString::FromUtf16(w), CString("a\xF0\x9F\x98\x80"));
    // A lone surrogate is replaced, not passed on.
    const char16_t lone[] = {0xD800, u'x'};
    EXPECT_EQ(CString::FromUtf16(lone, 2).str(), "\xEF\xBF\xBDx");
}
