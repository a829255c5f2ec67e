/*
 * Searches, slices, edits, formats and converts text held in one std::string of UTF-8 bytes, so
 * lengths and indexes count bytes, not characters. Slices come back as new strings, while the
 * editing methods change m_s in place. The conversions pass through single code points: DecodeUtf8
 * takes them out of UTF-8 and AppendUtf8 writes them back, with the windows-1252 table in between
 * for ANSI text. Formatting funnels into FormatV. A caller that writes through GetBuffer must call
 * ReleaseBuffer afterwards so that the length matches the text again.
 */
#include "afxstr.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
const char* const kWhitespace = " \t\r\n\v\f";

// Folds ASCII letters whatever the C locale: 'A' (65) gives 97, and bytes from 0x80 come back
// unchanged.
int lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// windows-1252 code points of bytes 0x80..0x9F; 0 marks the five unassigned bytes.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0};
}  // namespace

void CString::AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC takes this branch: 0x20AC >> 12 is 2, giving E2; the middle six bits are 0x02,
        // giving 82; the low six are 0x2C, giving AC.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

char32_t CString::DecodeUtf8(const char* s, size_t n, size_t& i) {
    // The lead byte is consumed before it is tested, so i advances on failure too and the loops
    // over a whole string come to an end.
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else return kBadUtf8;
    for (int k = 0; k < extra; ++k) {
        // The offending byte is left unread: in E2 82 41 the call fails with i at the 41, which
        // the next call decodes as 'A'.
        if (i >= n || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return kBadUtf8;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    // Smallest code point that needs the given number of continuation bytes. C0 80 yields 0 with
    // extra 1, which is below 0x80 and so rejected as overlong.
    static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kBadUtf8;
    return cp;
}

bool CString::IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();)
        if (DecodeUtf8(s.data(), s.size(), i) == kBadUtf8) return false;
    return true;
}

int CString::Compare(LPCTSTR psz) const {
    // strcmp stops at the first NUL, unlike operator== on two CStrings, which compares the whole
    // stored length.
    int r = std::strcmp(m_s.c_str(), psz ? psz : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(LPCTSTR psz) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_s.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(psz ? psz : "");
    for (;; ++a, ++b) {
        int ca = lower(*a), cb = lower(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

CString CString::Left(int n) const {
    if (n <= 0) return CString();
    return CString(m_s.substr(0, size_t(n)));
}

CString CString::Right(int n) const {
    if (n <= 0) return CString();
    // Without this test the subtraction below would wrap around for an n larger than the length.
    if (size_t(n) >= m_s.size()) return *this;
    return CString(m_s.substr(m_s.size() - size_t(n)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    // substr throws when first lies past the end, so that case returns early; a count that runs
    // past the end is clipped by substr.
    if (count <= 0 || size_t(first) >= m_s.size()) return CString();
    return CString(m_s.substr(size_t(first), size_t(count)));
}

CString CString::SpanIncluding(LPCTSTR set) const {
    return Left(int(std::strspn(m_s.c_str(), set ? set : "")));
}

CString CString::SpanExcluding(LPCTSTR set) const {
    return Left(int(std::strcspn(m_s.c_str(), set ? set : "")));
}

// Leading delimiters are skipped, so runs of them give no empty tokens. For "a,b" with "," and
// start 0 the calls return "a" (start 2), "b" (start 4), then an empty string with start -1, which
// tells the caller's loop to stop.
CString CString::Tokenize(LPCTSTR tokens, int& start) const {
    if (start < 0 || size_t(start) >= m_s.size()) { start = -1; return CString(); }
    std::string_view t(tokens ? tokens : "");
    size_t b = m_s.find_first_not_of(t, size_t(start));
    if (b == std::string::npos) { start = -1; return CString(); }
    size_t e = m_s.find_first_of(t, b);
    if (e == std::string::npos) e = m_s.size();
    start = int(e + 1);
    return CString(m_s.substr(b, e - b));
}

int CString::Find(TCHAR ch, int start) const {
    if (start < 0 || size_t(start) > m_s.size()) return -1;
    size_t p = m_s.find(ch, size_t(start));
    return p == std::string::npos ? -1 : int(p);
}

int CString::Find(LPCTSTR sub, int start) const {
    if (!sub || start < 0 || size_t(start) > m_s.size()) return -1;
    size_t p = m_s.find(sub, size_t(start));
    return p == std::string::npos ? -1 : int(p);
}

int CString::ReverseFind(TCHAR ch) const {
    size_t p = m_s.rfind(ch);
    return p == std::string::npos ? -1 : int(p);
}

int CString::FindOneOf(LPCTSTR set) const {
    size_t p = m_s.find_first_of(set ? set : "");
    return p == std::string::npos ? -1 : int(p);
}

int CString::Replace(TCHAR oldCh, TCHAR newCh) {
    int n = 0;
    for (char& c : m_s)
        if (c == oldCh) { c = newCh; ++n; }
    return n;
}

int CString::Replace(LPCTSTR oldStr, LPCTSTR newStr) {
    // An empty search string would match at pos again and again without moving it on, so it counts
    // as nothing to replace.
    if (!oldStr || !*oldStr) return 0;
    std::string_view o(oldStr), r(newStr ? newStr : "");
    std::string out;
    int n = 0;
    size_t pos = 0;
    for (;;) {
        size_t p = m_s.find(o, pos);
        if (p == std::string::npos) break;
        // m_s stays unchanged until the swap, so oldStr and newStr may point into it. Replacement
        // text is not searched again: "aaa" with "aa" replaced by "b" becomes "ba", count 1.
        out.append(m_s, pos, p - pos);
        out.append(r);
        pos = p + o.size();
        ++n;
    }
    if (n) { out.append(m_s, pos, std::string::npos); m_s.swap(out); }
    return n;
}

int CString::Remove(TCHAR ch) {
    size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return int(before - m_s.size());
}

int CString::Insert(int index, TCHAR ch) {
    index = std::clamp(index, 0, GetLength());
    m_s.insert(size_t(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, LPCTSTR psz) {
    index = std::clamp(index, 0, GetLength());
    if (psz) m_s.insert(size_t(index), psz);
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index < 0) index = 0;
    if (count > 0 && size_t(index) < m_s.size()) m_s.erase(size_t(index), size_t(count));
    return GetLength();
}

CString& CString::MakeUpper() {
    // The bytes of multi-byte UTF-8 sequences lie outside 'a'..'z', so non-ASCII text passes
    // unchanged.
    for (char& c : m_s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return *this;
}

CString& CString::MakeLower() {
    for (char& c : m_s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_s.begin(), m_s.end());
    return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(TCHAR ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(LPCTSTR set) { return TrimRight(set).TrimLeft(set); }
CString& CString::TrimLeft() { return TrimLeft(kWhitespace); }
CString& CString::TrimRight() { return TrimRight(kWhitespace); }
// A ch of 0 makes an empty set, which trims nothing.
CString& CString::TrimLeft(TCHAR ch) { char s[2] = {ch, 0}; return TrimLeft(s); }
CString& CString::TrimRight(TCHAR ch) { char s[2] = {ch, 0}; return TrimRight(s); }

CString& CString::TrimLeft(LPCTSTR set) {
    size_t p = m_s.find_first_not_of(set ? set : "");
    m_s.erase(0, p == std::string::npos ? m_s.size() : p);
    return *this;
}

CString& CString::TrimRight(LPCTSTR set) {
    size_t p = m_s.find_last_not_of(set ? set : "");
    m_s.erase(p == std::string::npos ? 0 : p + 1);
    return *this;
}

void CString::FormatV(LPCTSTR fmt, va_list args) {
    // vsnprintf uses up the va_list it is given, so the measuring pass runs on a copy and args
    // stays fresh for the writing pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) { m_s.clear(); return; }
    // The extra byte is for the terminator that vsnprintf writes; resize drops it again. Building
    // in out keeps arguments that point into this string valid until the swap.
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(size_t(n));
    m_s.swap(out);
}

void CString::Format(LPCTSTR fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    FormatV(fmt, ap);
    va_end(ap);
}

void CString::AppendFormat(LPCTSTR fmt, ...) {
    CString tail;
    va_list ap;
    va_start(ap, fmt);
    tail.FormatV(fmt, ap);
    va_end(ap);
    m_s += tail.m_s;
}

LPTSTR CString::GetBuffer(int nMinBufLength) {
    // Growing makes GetLength report the enlarged size until ReleaseBuffer: "ab" with 10 becomes
    // 10 bytes long, and once "hello" and its NUL are written, ReleaseBuffer() cuts it to 5.
    if (nMinBufLength > 0 && size_t(nMinBufLength) > m_s.size()) m_s.resize(size_t(nMinBufLength), '\0');
    return m_s.data();
}

LPTSTR CString::GetBufferSetLength(int nLength) {
    m_s.resize(nLength > 0 ? size_t(nLength) : 0, '\0');
    return m_s.data();
}

void CString::ReleaseBuffer(int nNewLength) {
    if (nNewLength < 0) nNewLength = int(std::strlen(m_s.c_str()));
    if (size_t(nNewLength) <= m_s.size()) m_s.resize(size_t(nNewLength));
}

std::u16string CString::ToUtf16() const {
    std::u16string out;
    out.reserve(m_s.size());
    for (size_t i = 0; i < m_s.size();) {
        char32_t cp = DecodeUtf8(m_s.data(), m_s.size(), i);
        if (cp == kBadUtf8) cp = 0xFFFD;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // U+1F600 less 0x10000 is 0xF600; its top bits 0x3D give D83D and its low ten bits
            // 0x200 give DE00.
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

CString CString::FromUtf16(const char16_t* p, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);  // a lone surrogate is written as U+FFFD
    }
    return CString(std::move(out));
}

std::string CString::ToAnsi() const {
    std::string out;
    TryToAnsi(out);
    return out;
}

bool CString::TryToAnsi(std::string& out) const {
    out.clear();
    out.reserve(m_s.size());
    bool exact = true;
    for (size_t i = 0; i < m_s.size();) {
        char32_t cp = DecodeUtf8(m_s.data(), m_s.size(), i);
        if (cp == kBadUtf8) { out += '?'; exact = false; continue; }
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) { out += char(cp); continue; }
        // The five bytes that windows-1252 leaves undefined read as U+0081.. and
        // are written back as the same bytes.
        if (cp < 0xA0 && !kCp1252High[cp - 0x80]) { out += char(cp); continue; }
        // 0 can stand for "not found" because mapped bytes start at 0x80. U+20AC sits at index 0
        // and gives 0x80; U+0080 itself matches no entry and becomes '?'.
        char mapped = 0;
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] && kCp1252High[k] == cp) { mapped = char(0x80 + k); break; }
        if (!mapped) { mapped = '?'; exact = false; }
        out += mapped;
    }
    return exact;
}

CString CString::FromAnsi(const char* p, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        // Outside 0x80..0x9F a windows-1252 byte equals its code point. Inside, the table decides:
        // 0x93 is index 19, U+201C.
        if (c < 0x80 || c >= 0xA0) AppendUtf8(out, c);
        else AppendUtf8(out, kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : char32_t(c));
    }
    return CString(std::move(out));
}
