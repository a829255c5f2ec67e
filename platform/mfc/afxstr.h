// CString: the framework's string. Text is held as UTF-8 (TCHAR is char); the
// conversions to and from UTF-16 and the ANSI code page (windows-1252) are here
// for the formats that store those forms.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "wintypes.h"

class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(LPCTSTR psz) : m_s(psz ? psz : "") {}
    CString(LPCTSTR pch, int nLength) : m_s(pch ? std::string(pch, nLength > 0 ? size_t(nLength) : 0) : std::string()) {}
    CString(TCHAR ch, int nRepeat = 1) : m_s(nRepeat > 0 ? size_t(nRepeat) : 0, ch) {}
    CString(const std::string& s) : m_s(s) {}
    CString(std::string&& s) noexcept : m_s(std::move(s)) {}
    CString(std::string_view s) : m_s(s) {}

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCTSTR psz) { m_s = psz ? psz : ""; return *this; }
    CString& operator=(TCHAR ch) { m_s.assign(1, ch); return *this; }

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    TCHAR GetAt(int i) const { return m_s.at(size_t(i)); }
    void SetAt(int i, TCHAR ch) { m_s.at(size_t(i)) = ch; }
    TCHAR operator[](int i) const { return GetAt(i); }
    operator LPCTSTR() const { return m_s.c_str(); }
    LPCTSTR GetString() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }

    CString& operator+=(const CString& s) { m_s += s.m_s; return *this; }
    CString& operator+=(LPCTSTR psz) { if (psz) m_s += psz; return *this; }
    CString& operator+=(TCHAR ch) { m_s += ch; return *this; }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, LPCTSTR b) { CString r(a); r += b; return r; }
    friend CString operator+(LPCTSTR a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, TCHAR b) { CString r(a); r += b; return r; }
    friend CString operator+(TCHAR a, const CString& b) { CString r(a); r += b; return r; }

    int Compare(LPCTSTR psz) const;
    int CompareNoCase(LPCTSTR psz) const;
    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString& a, LPCTSTR b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_s != b.m_s; }
    friend bool operator!=(const CString& a, LPCTSTR b) { return a.Compare(b) != 0; }
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }
    friend bool operator>(const CString& a, const CString& b) { return a.m_s > b.m_s; }

    CString Left(int n) const;
    CString Right(int n) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString SpanIncluding(LPCTSTR set) const;
    CString SpanExcluding(LPCTSTR set) const;
    CString Tokenize(LPCTSTR tokens, int& start) const;

    int Find(TCHAR ch, int start = 0) const;
    int Find(LPCTSTR sub, int start = 0) const;
    int ReverseFind(TCHAR ch) const;
    int FindOneOf(LPCTSTR set) const;

    int Replace(TCHAR oldCh, TCHAR newCh);
    int Replace(LPCTSTR oldStr, LPCTSTR newStr);
    int Remove(TCHAR ch);
    int Insert(int index, TCHAR ch);
    int Insert(int index, LPCTSTR psz);
    int Delete(int index, int count = 1);

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(TCHAR ch);
    CString& Trim(LPCTSTR set);
    CString& TrimLeft();
    CString& TrimLeft(TCHAR ch);
    CString& TrimLeft(LPCTSTR set);
    CString& TrimRight();
    CString& TrimRight(TCHAR ch);
    CString& TrimRight(LPCTSTR set);

    void Format(LPCTSTR fmt, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(LPCTSTR fmt, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCTSTR fmt, va_list args);
    void Append(LPCTSTR psz, int n) { if (psz && n > 0) m_s.append(psz, size_t(n)); }

    // Buffer access: GetBuffer gives room for at least nMin characters plus the
    // terminator; ReleaseBuffer(-1) takes the length up to the first NUL.
    LPTSTR GetBuffer(int nMinBufLength = 0);
    LPTSTR GetBufferSetLength(int nLength);
    void ReleaseBuffer(int nNewLength = -1);
    void Truncate(int nNewLength) { if (nNewLength >= 0 && size_t(nNewLength) < m_s.size()) m_s.resize(size_t(nNewLength)); }

    // Code-page conversions. UTF-16 little-endian code units; the ANSI code page
    // is windows-1252. Invalid input is replaced, never rejected.
    std::u16string ToUtf16() const;
    static CString FromUtf16(const char16_t* p, size_t n);
    static CString FromUtf16(const std::u16string& s) { return FromUtf16(s.data(), s.size()); }
    std::string ToAnsi() const;
    // The windows-1252 form in out; false when some character has none (it
    // is then written as '?') or the text is not valid UTF-8.
    bool TryToAnsi(std::string& out) const;
    static CString FromAnsi(const char* p, size_t n);
    static CString FromAnsi(const std::string& s) { return FromAnsi(s.data(), s.size()); }

    // The UTF-8 codec under these conversions, for code that reads or writes
    // UTF-8 bytes itself. AppendUtf8 adds the form of one code point; a
    // surrogate or a value above U+10FFFF is written as U+FFFD.
    static void AppendUtf8(std::string& out, char32_t cp);
    // Decodes the sequence at s[i] (i < n), moves i past it and returns its
    // code point. Returns kBadUtf8 for a byte that starts no sequence, a
    // sequence cut short by the end or by a byte that does not continue it, an
    // overlong form, a surrogate or a value above U+10FFFF; i then moves past
    // the lead byte and the continuation bytes that follow it, never past a
    // byte that could start the next sequence.
    static constexpr char32_t kBadUtf8 = 0xFFFFFFFF;
    static char32_t DecodeUtf8(const char* s, size_t n, size_t& i);
    // True when every sequence of s decodes.
    static bool IsUtf8(std::string_view s);

private:
    std::string m_s;
};

struct CStringHash {
    size_t operator()(const CString& s) const { return std::hash<std::string>()(s.str()); }
};
