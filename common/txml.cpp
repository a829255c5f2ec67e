/*
 * Parses an XML text into an index of elements, then finds, reads and edits elements through a
 * current position. The index holds byte offsets and lengths into m_strDoc, so an edit changes the
 * text first and then moves or grows the entries it affects. Load and SetDoc replace the text and
 * have ParseDoc rebuild the index, in which entry 0 stands for the document itself. The file
 * functions at the end turn UTF-8, windows-1252 or UTF-16LE bytes into UTF-8 in memory and back.
 */
#include "common/txml.h"
#include "platform/winapi/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

// ---------------------------------------------------------------- characters

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes from 0x61 up all pass, which takes in a to z and, without decoding, the bytes of non-ASCII
// UTF-8 characters. The parameter has to be unsigned: as a signed char, 0xC3 would be negative and
// fail the test.
bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x61;
}

bool IsAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The -1 for a character that is no digit ends the digit loop in UnescapeText.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The first c in [p, end), or end. Values, names and the text between tags are
// mostly a few bytes long: those are looked through here, longer runs by memchr.
const char* FindByte(const char* p, const char* end, char c) {
    const char* inlineEnd = end - p > 16 ? p + 16 : end;
    for (; p < inlineEnd; ++p)
        if (*p == c) return p;
    // A range of 16 bytes or fewer has been searched whole by now and p equals end; a longer one
    // goes on behind the bytes already looked at.
    if (p == end) return end;
    const void* f = std::memchr(p, c, size_t(end - p));
    return f ? static_cast<const char*>(f) : end;
}

// EscapeText's work, appended to out: runs of bytes that need no reference are
// copied as they stand. szText[n] is its terminator.
void AppendEscaped(std::string& out, const char* szText, size_t n, int nFlags) {
    const bool bQuotes = (nFlags & CTXml::ES_QUOTES) != 0;
    for (size_t i = 0; i < n; ++i) {
        size_t r = i;
        // The last step may read szText[n], the terminator promised above; the test r < n then
        // ends the run.
        for (char c = szText[r]; r < n && c != '<' && c != '>' && c != '&' && !(bQuotes && (c == '\'' || c == '"'));)
            c = szText[++r];
        out.append(szText + i, r - i);
        i = r;
        if (i >= n) break;
        char c = szText[i];
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': {
            // An ampersand that already begins a reference is copied through to its semicolon,
            // while one followed by a blank is escaped. Looking ahead needs no test against n,
            // because the terminator belongs to none of the accepted characters and stops the
            // scan.
            if (nFlags & CTXml::ES_KEEP_REFS) {
                char c1 = szText[i + 1];
                if (IsAsciiAlpha(c1) || c1 == '#' || c1 == ':' || c1 == '_') {
                    size_t j = i + 2;
                    while (IsAsciiAlpha(szText[j]) || IsDigit(szText[j]) || szText[j] == '-' ||
                           szText[j] == '.' || szText[j] == ':' || szText[j] == '_')
                        ++j;
                    if (szText[j] == ';') {
                        out.append(szText + i, j + 1 - i);
                        // i is left on the semicolon, which the loop's own ++i passes.
                        i = j;
                        break;
                    }
                }
            }
            out += "&amp;";
            break;
        }
        case '\'': out += "&apos;"; break;
        default: out += "&quot;"; break;  // '"'
        }
    }
}

// a[0, n) == b[0, n), for the short names of tags and attributes.
bool SameBytes(const char* a, const char* b, size_t n) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    for (size_t k = 0; k < n; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

// Character classes by table: what ends a tag's name (a blank, "/" or ">"),
// what ends a step's name in a FindElem path (" =/[]"), and what makes data
// more than its own text ("<" and "&").
enum : unsigned char { kEndsTagName = 1, kEndsPathName = 2, kNotPlainData = 4 };
// One byte of flags for each character code, filled in at compile time, so that a scan classifies
// a byte by a single lookup. The flags are or-ed in because "/" belongs to two classes.
struct CharClasses {
    unsigned char c[256];
    constexpr CharClasses() : c() {
        for (unsigned char b : {' ', '\t', '\r', '\n', '/', '>'}) c[b] |= kEndsTagName;
        for (unsigned char b : {' ', '=', '/', '[', ']'}) c[b] |= kEndsPathName;
        for (unsigned char b : {'<', '&'}) c[b] |= kNotPlainData;
    }
};
constexpr CharClasses kClasses;

// Without the cast, a byte from 0x80 up would become a negative index where char is signed.
bool EndsTagName(char c) { return kClasses.c[static_cast<unsigned char>(c)] & kEndsTagName; }
bool EndsPathName(char c) { return kClasses.c[static_cast<unsigned char>(c)] & kEndsPathName; }

// The code point at s[i], advancing i; -1 for a byte that starts no whole valid
// sequence, advancing one byte, so each byte of a damaged sequence counts alone.
long NextUtf8(const char* s, size_t n, size_t& i) {
    const size_t from = i;
    const char32_t cp = CString::DecodeUtf8(s, n, i);
    if (cp != CString::kBadUtf8) return long(cp);
    // Counted from the saved start, wherever DecodeUtf8 left i after a bad sequence.
    i = from + 1;
    return -1;
}

// The length of the run of ASCII bytes that s[0, n) begins with, eight bytes
// at a time.
size_t AsciiRun(const char* s, size_t n) {
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        // The words are filled by memcpy because s may have any alignment. The mask picks the top
        // bit of each byte, which is zero in ASCII, and or-ing the four words tests 32 bytes at
        // once. A block with a hit is left to the narrower loops below, which find the exact byte:
        // "abc" followed by 0xC3 gives 3.
        uint64_t w[4];
        std::memcpy(w, s + i, 32);
        if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) break;
    }
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

// Valid UTF-8 stays as it is; every malformed byte becomes "?".
void AppendSanitizedUtf8(std::string& out, const char* s, size_t n) {
    for (size_t i = 0; i < n;) {
        const size_t run = AsciiRun(s + i, n - i);
        out.append(s + i, run);
        i += run;
        if (i >= n) break;
        size_t from = i;
        // One bad byte costs one "?" and the scan resumes at the next: the bytes C3 28 become
        // "?(", as 28 is a valid character by itself.
        long cp = NextUtf8(s, n, i);
        if (cp < 0) out += '?';
        else out.append(s + from, i - from);
    }
}

std::string SanitizeUtf8(const char* s, size_t n) {
    std::string out;
    out.reserve(n);
    AppendSanitizedUtf8(out, s, n);
    return out;
}

// True when every sequence of s[0, n) is valid UTF-8.
bool IsValidUtf8(const char* s, size_t n) {
    for (size_t i = 0; i < n;) {
        i += AsciiRun(s + i, n - i);
        if (i < n && NextUtf8(s, n, i) < 0) return false;
    }
    return true;
}

// windows-1252 bytes 0x80-0x9F and the characters they stand for, taken from
// CString's own table; the five unassigned bytes stand for U+0081 and so on.
struct Cp1252High {
    // Indexed by the byte less 0x80. FromCp1252 looks up by index and ToCp1252 searches by value,
    // so both directions share this one table and agree with each other.
    char32_t cp[32];
    Cp1252High() {
        for (int b = 0; b < 32; ++b) {
            char ch = char(0x80 + b);
            CString s = CString::FromAnsi(&ch, 1);
            size_t i = 0;
            long v = NextUtf8(s.GetString(), size_t(s.GetLength()), i);
            cp[b] = v < 0 ? char32_t(0x80 + b) : char32_t(v);
        }
    }
};

const Cp1252High& HighTable() {
    // Built at the first use; the language lets one thread do so while others wait.
    static const Cp1252High table;
    return table;
}

// windows-1252 bytes to the in-memory text, as CString::FromAnsi converts
// them; runs of ASCII are copied as they stand.
std::string FromCp1252(const char* s, size_t n) {
    const Cp1252High& t = HighTable();
    std::string out;
    out.reserve(n + n / 8);
    for (size_t i = 0; i < n;) {
        const size_t run = AsciiRun(s + i, n - i);
        out.append(s + i, run);
        i += run;
        for (; i < n && static_cast<unsigned char>(s[i]) >= 0x80; ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            // From 0xA0 up a windows-1252 byte equals its code point, so just the 32 bytes below
            // that need the table: 0xE9 becomes U+00E9 directly, while 0x80 is looked up and
            // becomes U+20AC.
            CString::AppendUtf8(out, c >= 0xA0 ? char32_t(c) : t.cp[c - 0x80]);
        }
    }
    return out;
}

// The in-memory text as windows-1252 bytes. A character that windows-1252 cannot
// hold is written as a numeric character reference, which reading decodes again,
// so nothing typed into a document is lost by saving it.
std::string ToCp1252(const std::string& text) {
    const Cp1252High& t = HighTable();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t run = AsciiRun(text.data() + i, text.size() - i);
        out.append(text, i, run);
        i += run;
        if (i >= text.size()) break;
        // Four outcomes, tried in turn: a malformed byte gives "?", a code point that equals its
        // byte is stored as it is, one found in the table gives 0x80 plus its index, and the rest
        // become a decimal reference. U+20AC is entry 0 and gives the byte 0x80; U+0416 is in
        // neither range and is written as a reference with the number 1046.
        long cp = NextUtf8(text.data(), text.size(), i);
        if (cp < 0) { out += '?'; continue; }
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) { out += char(cp); continue; }
        int b = -1;
        for (int k = 0; k < 32; ++k)
            if (t.cp[k] == char32_t(cp)) { b = k; break; }
        if (b >= 0) { out += char(0x80 + b); continue; }
        char ref[32];
        std::snprintf(ref, sizeof ref, "&#%u;", unsigned(cp));
        out += ref;
    }
    return out;
}

CString ErrnoText(int err) {
    CString s(std::strerror(err));
    int cut = s.FindOneOf("\r\n");
    if (cut >= 0) s = s.Left(cut);
    return s;
}

// ---------------------------------------------------------------- tokenizer

enum NodeType {
    NT_END,
    NT_ELEMENT,
    NT_TEXT,
    NT_WHITESPACE,
    NT_END_TAG,
    NT_PI,
    NT_COMMENT,
    NT_CDATA,
    NT_DOCTYPE,
    NT_ERROR,
};

// What ParseNode found: nStart and nLength cover the node with its brackets, as offsets into the
// scanned text. The name range is filled for start and end tags, and bEmptyElem has a meaning for
// start tags.
struct Node {
    NodeType nType = NT_END;
    int nStart = 0;
    int nLength = 0;
    int nNameStart = 0;
    int nNameLen = 0;
    bool bEmptyElem = false;
    CString strError;  // for NT_ERROR
};

int FindSeq(const char* s, int nEnd, int nFrom, const char* seq) {
    int len = int(std::strlen(seq));
    // A match has to lie wholly before nEnd, so a sequence cut off by the end of the range is not
    // found.
    for (int i = nFrom; i + len <= nEnd; ++i)
        if (s[i] == seq[0] && std::memcmp(s + i, seq, size_t(len)) == 0) return i;
    return -1;
}

void Unterminated(Node& nd, const char* what, int nEnd) {
    nd.nType = NT_ERROR;
    // The node takes up all that is left, so the next scan finds the end: after an unterminated
    // construct nothing more is parsed.
    nd.nLength = nEnd - nd.nStart;
    nd.strError.Format("%s at offset %d unterminated", what, nd.nStart);
}

// An error node runs to the next ">" (inclusive) or up to the next "<".
void ErrorNode(Node& nd, const char* s, int nEnd, const char* what) {
    nd.nType = NT_ERROR;
    // Starting one byte behind the "<" gives the node a length of at least 1, which keeps the
    // caller's loop moving. For "<<a>" the first "<" becomes an error node of length 1 and the
    // element after it is still found.
    for (int q = nd.nStart + 1; q < nEnd; ++q) {
        if (s[q] == '>' || s[q] == '<') {
            nd.nLength = q - nd.nStart + (s[q] == '>' ? 1 : 0);
            nd.strError.Format("Incorrect %s at offset %d", what, nd.nStart);
            return;
        }
    }
    Unterminated(nd, "tag", nEnd);
}

// Scans one node of s[nPos, nEnd).
void ParseNode(const char* s, int nEnd, int nPos, Node& nd) {
    // Callers reuse one Node for a whole scan, so the results of the previous node are wiped
    // first, the error text just when there is one.
    nd.nType = NT_END;
    nd.nStart = nPos;
    nd.nLength = 0;
    nd.nNameStart = 0;
    nd.nNameLen = 0;
    nd.bEmptyElem = false;
    if (!nd.strError.IsEmpty()) nd.strError.Empty();
    if (nPos >= nEnd) return;
    if (s[nPos] != '<') {
        // Text runs up to the next "<" or the end of the range; it counts as whitespace when the
        // run holds blanks alone.
        const int q = int(FindByte(s + nPos, s + nEnd, '<') - s);
        int b = nPos;
        while (b < q && IsBlank(s[b])) ++b;
        nd.nType = b == q ? NT_WHITESPACE : NT_TEXT;
        nd.nLength = q - nPos;
        return;
    }
    if (nPos + 1 >= nEnd) {
        Unterminated(nd, "tag", nEnd);
        return;
    }
    char c = s[nPos + 1];
    if (c == '/') {
        // The name stops at the first blank, "/" or ">", the tag at the next ">". Blanks behind
        // the name are thus allowed, and the tag "</a  >" still has the name "a".
        int q = nPos + 2;
        nd.nNameStart = q;
        while (q < nEnd && !EndsTagName(s[q])) ++q;
        nd.nNameLen = q - nd.nNameStart;
        while (q < nEnd && s[q] != '>') ++q;
        if (q >= nEnd) return Unterminated(nd, "Element end tag", nEnd);
        nd.nType = NT_END_TAG;
        nd.nLength = q + 1 - nPos;
        return;
    }
    if (c == '?') {
        int q = FindSeq(s, nEnd, nPos + 2, "?>");
        if (q < 0) return Unterminated(nd, "Processing instruction", nEnd);
        nd.nType = NT_PI;
        nd.nLength = q + 2 - nPos;
        return;
    }
    if (c == '!') {
        char c2 = nPos + 2 < nEnd ? s[nPos + 2] : '\0';
        char c3 = nPos + 3 < nEnd ? s[nPos + 3] : '\0';
        if (c2 == '-') {
            if (c3 != '-') return ErrorNode(nd, s, nEnd, "comment tag");
            // The search begins behind the four opening characters, so that the dashes in "<!-->"
            // do not count as the end of the comment too.
            int q = FindSeq(s, nEnd, nPos + 4, "-->");
            if (q < 0) return Unterminated(nd, "Comment", nEnd);
            nd.nType = NT_COMMENT;
            nd.nLength = q + 3 - nPos;
            return;
        }
        if (c2 == '[') {
            if (c3 != 'C') return ErrorNode(nd, s, nEnd, "tag");
            int q = FindSeq(s, nEnd, nPos + 3, "]]>");
            if (q < 0) return Unterminated(nd, "CDATA Section", nEnd);
            nd.nType = NT_CDATA;
            nd.nLength = q + 3 - nPos;
            return;
        }
        if (c2 == 'D') {
            // Ends at the first ">" outside a nested declaration; inside one a
            // quoted ">" does not end it.
            for (int q = nPos + 2; q < nEnd; ++q) {
                if (s[q] == '>') {
                    nd.nType = NT_DOCTYPE;
                    nd.nLength = q + 1 - nPos;
                    return;
                }
                if (s[q] == '<' && q + 2 < nEnd && s[q + 1] == '!' &&
                    (s[q + 2] == 'E' || s[q + 2] == 'A' || s[q + 2] == 'N')) {
                    q += 3;
                    while (q < nEnd && s[q] != '>') {
                        if (s[q] == '"' || s[q] == '\'') {
                            char quote = s[q++];
                            while (q < nEnd && s[q] != quote) ++q;
                            if (q >= nEnd) break;
                        }
                        ++q;
                    }
                    // q now rests on the ">" of the nested declaration, and the for loop's ++q
                    // passes it. Without the skipping above, that ">" would be taken for the end
                    // of the whole DOCTYPE.
                    if (q >= nEnd) break;
                }
            }
            return Unterminated(nd, "Doctype", nEnd);
        }
        return ErrorNode(nd, s, nEnd, "! tag");
    }
    if (!IsNameStart(static_cast<unsigned char>(c))) return ErrorNode(nd, s, nEnd, "tag name character");

    // Start tag.
    int q = nPos + 1;
    nd.nNameStart = q;
    while (q < nEnd && !EndsTagName(s[q])) ++q;
    int nNameEnd = q;
    nd.nNameLen = q - nd.nNameStart;
    // A quote has a meaning only behind "=", where it hides a ">" inside the value: the tag <a
    // b="x>y"> ends at its second ">". A quote met elsewhere is passed like an ordinary byte. An
    // unquoted value runs to a blank or to the ">" that ends the tag.
    while (q < nEnd && s[q] != '>') {
        if (s[q] != '=') {
            ++q;
            continue;
        }
        ++q;
        while (q < nEnd && IsBlank(s[q])) ++q;
        if (q < nEnd && (s[q] == '"' || s[q] == '\'')) {
            char quote = s[q++];
            while (q < nEnd && s[q] != quote) ++q;
            if (q < nEnd) ++q;
        } else {
            while (q < nEnd && !IsBlank(s[q]) && s[q] != '>') ++q;
        }
    }
    if (q >= nEnd) return Unterminated(nd, "Element tag", nEnd);
    nd.nType = NT_ELEMENT;
    nd.nLength = q + 1 - nPos;
    // The "/" before ">" closes the element when it follows the name, a blank or a quote, as in
    // <a/>, <a /> and <a b="c"/>. In <a b=c/> it is part of the unquoted value, and the element
    // stays open.
    if (s[q - 1] == '/') {
        int before = q - 2;
        nd.bEmptyElem = (q - 1 == nNameEnd) || IsBlank(s[before]) || s[before] == '"' || s[before] == '\'';
    }
}

// The file forms (under "files" below): the whole file to the in-memory text
// and back, as ReadTextFile and WriteTextFile do it, without a CString between.
BOOL ReadTextBytes(LPCTSTR szPath, std::string& strDoc, CString* pstrNote, UINT* pnDocFlags);
BOOL WriteTextBytes(LPCTSTR szPath, const std::string& strDoc, CString* pstrNote, UINT* pnDocFlags);

}  // namespace

// ---------------------------------------------------------------- construction

CTXml::CTXml() {
    // Entry 0 has to exist before the parse touches it. Parsing the empty text then leaves the new
    // object in a defined state, with the error "Empty document" and no element.
    ClearIndex(8);
    ParseDoc();
}

CTXml::CTXml(LPCTSTR szTextOrPath) {
    ClearIndex(8);
    const char* p = szTextOrPath ? szTextOrPath : "";
    const char* q = p;
    while (IsBlank(*q)) ++q;
    struct stat st;
    // A string whose first character behind blanks is "<" is taken as XML at once, without asking
    // the file system. Another string is tried as a path if it names something that exists and is
    // no folder; when that does not give a well-formed document, the string itself is parsed as
    // text.
    if (*q != '<' && *p && ::stat(p, &st) == 0 && !S_ISDIR(st.st_mode) && Load(p)) return;
    // Load sets the flags of the file form before it parses, so they may be left over here; a text
    // given directly starts with none.
    m_nDocFlags = 0;
    SetDoc(p);
}

CTXml::CTXml(const CString& strTextOrPath) : CTXml(strTextOrPath.GetString()) {}

CTXml::~CTXml() = default;

void CTXml::ClearIndex(int nReserve) {
    // Drops the name table of FindFirstElem, whose slots refer to entries that are about to go.
    m_iNamedParent = -1;
    m_aSegs.clear();
    m_aSegs.emplace_back();
    m_aSegs.back().reserve(size_t(std::min(nReserve, kSegSize)));
    // This is entry 0, the document. Since no element gets that number, an index of 0 can mean
    // "none" in the links and in the current position, and NewPos counts from 1.
    m_aSegs.back().emplace_back();
    m_iPosFree = 1;
}

// Hands out the next entry, adding a segment when the last one is full. Growing a segment may move
// its entries, so a reference obtained from Pos before this call must not be used after it;
// callers fetch their entries again by number.
int CTXml::NewPos() {
    int i = m_iPosFree++;
    size_t seg = size_t(i) >> kSegBits;
    if (seg >= m_aSegs.size()) {
        // The index already filled a whole segment: the next one is made whole too.
        m_aSegs.emplace_back();
        m_aSegs.back().reserve(size_t(kSegSize));
    }
    std::vector<ElemPos>& v = m_aSegs[seg];
    // Grows by half and 8 more, up to a whole segment: 8 entries become 8 + 4 + 8 = 20. Small
    // documents thus take little room, and many additions cause few moves.
    if (v.size() == v.capacity()) v.reserve(std::min(size_t(kSegSize), v.size() + v.size() / 2 + 8));
    v.emplace_back();
    return i;
}

void CTXml::ResetAllPos() {
    // The position consists of three entry numbers: the parent level, the current element in it
    // and the current child below that. A current element of 0 under a parent means "before the
    // first child", which is where the searches then begin.
    m_iPosParent = 0;
    ResetMainPos();
}

void CTXml::ResetMainPos() {
    m_iPos = 0;
    m_iPosChild = 0;
    m_nNodeType = 0;
    m_nNodeOffset = 0;
    m_nNodeLength = 0;
}

// ---------------------------------------------------------------- load, save

BOOL CTXml::Load(LPCTSTR szPath) {
    // The file is read into locals, so that a failed read leaves the document, its index and its
    // flags as they were and changes the error text alone.
    CString strNote;
    UINT nFlags = m_nDocFlags;
    std::string strText;
    if (!ReadTextBytes(szPath, strText, &strNote, &nFlags)) {
        m_strError = strNote;
        return FALSE;
    }
    m_strDoc = std::move(strText);
    // What has just been read holds no edits yet, so a change flag from the previous text is not
    // carried over.
    m_nDocFlags = nFlags & ~UINT(DF_CHANGED);
    // The note has to be in place before the parse, because ParseDoc puts it in front of its own
    // message.
    m_strError = strNote;
    return ParseDoc();
}

BOOL CTXml::SetDoc(LPCTSTR szDoc) {
    m_strDoc = szDoc ? szDoc : "";
    // Otherwise ParseDoc would take an old error for the note of a load and carry it into the new
    // message.
    m_strError.Empty();
    return ParseDoc();
}

BOOL CTXml::SetDoc(const CString& strDoc) {
    m_strDoc = strDoc.str();
    m_strError.Empty();
    return ParseDoc();
}

BOOL CTXml::Save(LPCTSTR szPath) {
    CString strNote;
    // The flags kept from the last load choose the file form, so a document read from UTF-16LE is
    // written as UTF-16LE again.
    UINT nFlags = m_nDocFlags;
    BOOL bOk = WriteTextBytes(szPath, m_strDoc, &strNote, &nFlags);
    m_strError = strNote;
    return bOk;
}

// ---------------------------------------------------------------- parser

void CTXml::MarkIllFormed(const CString& strError) {
    // The mark goes on the document's entry, where IsWellFormed looks for it. The text of the
    // first error is kept; later ones just find the mark already set.
    Pos(0).nFlags |= EP_ILL_FORMED;
    if (m_strError.IsEmpty()) m_strError = strError;
}

BOOL CTXml::ParseDoc() {
    // A text found here is the note of a load. It is set aside, so that MarkIllFormed sees an
    // empty error, and put in front of the result at the end, for example "120 bytes, No root
    // element".
    CString strNote = m_strError;
    m_strError.Empty();
    ResetAllPos();
    if (m_strDoc.size() > size_t(kMaxDocLength)) {
        // Too large for 32-bit offsets: keep nothing of it rather than a broken index.
        m_strDoc.clear();
        ClearIndex(8);
        m_strError = "Document too large";
    } else {
        // A first guess of one element for each 64 bytes: a text of 6400 bytes asks for 108
        // entries. NewPos adds more when the guess is too low.
        ClearIndex(int(m_strDoc.size() / 64 + 8));
        Pos(0).nLength = int(m_strDoc.size());
        if (m_strDoc.empty()) {
            m_strError = "Empty document";
        } else {
            int iRoot = ParseElem();
            Pos(0).nLength = int(m_strDoc.size());
            if (!iRoot)
                m_strError = "No root element";
            else if (Pos(iRoot).iNext)
                m_strError = "Root element has sibling";
        }
    }
    // The parse leaves no position behind: searches start before the first top-level element.
    ResetAllPos();
    if (!strNote.IsEmpty()) m_strError = m_strError.IsEmpty() ? strNote : strNote + ", " + m_strError;
    return IsWellFormed();
}

void CTXml::LinkLast(int iParent, int i) {
    // The first child's iPrev points to the last child, while the last child's iNext is 0.
    // Appending therefore needs no walk: with children a and b, a.iPrev is b, and a new c goes
    // behind b and into a.iPrev.
    ElemPos& P = Pos(iParent);
    ElemPos& E = Pos(i);
    E.iParent = iParent;
    E.iNext = 0;
    if (!P.iChild) {
        P.iChild = i;
        E.iPrev = i;
        E.nFlags |= EP_FIRST;
    } else {
        int iFirst = P.iChild;
        int iLast = Pos(iFirst).iPrev;
        Pos(iLast).iNext = i;
        E.iPrev = iLast;
        Pos(iFirst).iPrev = i;
    }
}

void CTXml::LinkAfter(int iPrev, int i) {
    ElemPos& A = Pos(iPrev);
    ElemPos& E = Pos(i);
    int iParent = A.iParent;
    E.iParent = iParent;
    E.iPrev = iPrev;
    E.iNext = A.iNext;
    // When iPrev was the last child, the new element is the last one now, and the first child's
    // iPrev has to say so. With a single child, that first child is iPrev itself. The new element
    // never becomes the first, so EP_FIRST needs no care here.
    if (A.iNext)
        Pos(A.iNext).iPrev = i;
    else
        Pos(Pos(iParent).iChild).iPrev = i;
    A.iNext = i;
}

int CTXml::LastChild(int iParent) const {
    int iFirst = Pos(iParent).iChild;
    return iFirst ? Pos(iFirst).iPrev : 0;
}

// Closes the open elements aOpen[nFrom..] as not ended, innermost first: each
// loses its end, and its children become its following siblings. A negative
// nEndTagStart means the end of the document was reached.
void CTXml::CloseNotEnded(std::vector<int>& aOpen, size_t nFrom, int nEndTagStart, int nEndTagNameStart,
                          int nEndTagNameLen) {
    if (nFrom >= aOpen.size()) return;
    {
        // One message is made for the whole group, naming the innermost element. Its name is
        // counted out of the text, from the byte behind "<" to the first byte that ends a tag
        // name.
        const ElemPos& inner = Pos(aOpen.back());
        int nNameLen = 0;
        const char* s = m_strDoc.data();
        while (inner.nStart + 1 + nNameLen < int(m_strDoc.size())) {
            char c = s[inner.nStart + 1 + nNameLen];
            if (EndsTagName(c)) break;
            ++nNameLen;
        }
        CString strName(s + inner.nStart + 1, nNameLen);
        CString strError;
        if (nEndTagStart < 0)
            strError.Format("Element '%s' at offset %d not ended", strName.GetString(), inner.nStart);
        else
            strError.Format("End tag '%s' at offset %d does not match start tag '%s' at offset %d",
                            CString(s + nEndTagNameStart, nEndTagNameLen).GetString(), nEndTagStart + 1,
                            strName.GetString(), inner.nStart);
        MarkIllFormed(strError);
    }
    // In <a><b><c></a> the end tag closes c and b as not ended. First c, which has no children, is
    // cut down to its start tag; then b is, and its child c is hung behind it. Element a ends up
    // with the children b and c, side by side.
    int iOuter = aOpen[nFrom];
    while (aOpen.size() > nFrom) {
        int i = aOpen.back();
        aOpen.pop_back();
        ElemPos& E = Pos(i);
        E.nLength = E.nStartTagLen;
        E.nEndTagLen = 0;
        E.nFlags |= EP_NOT_ENDED;
        if (E.iChild) {
            // i is the last child of its parent: its child list follows it there.
            int iFirst = E.iChild;
            int iLast = Pos(iFirst).iPrev;
            int iParentFirst = Pos(E.iParent).iChild;
            E.iChild = 0;
            // Overwriting iNext loses nothing, as the element is the last child of its parent. The
            // moved list ends where it ended before, so its last element becomes the parent's last
            // child and is entered in the first sibling's iPrev. That sibling may be the closed
            // element itself.
            E.iNext = iFirst;
            Pos(iFirst).iPrev = i;
            Pos(iFirst).nFlags &= ~EP_FIRST;
            Pos(iParentFirst).iPrev = iLast;
        }
    }
    // The parents of all moved elements are fixed once, so that each element is
    // visited a single time however deep the unclosed nesting was.
    int iParent = Pos(iOuter).iParent;
    for (int x = Pos(iOuter).iNext; x; x = Pos(x).iNext) Pos(x).iParent = iParent;
}

// Builds the whole index in one pass. A stack of open elements takes the place of recursion, so
// deep nesting uses no call stack: a start tag makes an entry below the top of the stack, and the
// matching end tag fills in its final lengths and takes it off. The result is the first top-level
// element, or 0 when there is none.
int CTXml::ParseElem() {
    const char* s = m_strDoc.data();
    const int nEnd = int(m_strDoc.size());
    std::vector<int> aOpen;
    aOpen.reserve(6);
    // An end tag most often closes the innermost open element, which costs one
    // name comparison. Any other end tag searches the open elements; beyond
    // kDeep of them a count of the open elements of each name stands beside the
    // stack, so that an end tag of a name that is not open costs nothing,
    // whatever the depth. The count is dropped again below half that depth.
    constexpr size_t kDeep = 64;
    std::unordered_map<std::string_view, int> mapOpen;
    bool bCounted = false;
    // The view points into the document text, and so do the keys of mapOpen. They hold because the
    // text does not change during the parse.
    auto nameOf = [&](int i) { return std::string_view(s + Pos(i).nStart + 1, size_t(NameLen(i))); };
    auto nameIs = [&](int i, std::string_view name) {
        return NameLen(i) == int(name.size()) && SameBytes(s + Pos(i).nStart + 1, name.data(), name.size());
    };
    // The first and last child of each open element (aKids[d + 1] for aOpen[d])
    // and of the document (aKids[0]), so that appending a child reads neither
    // its parent's entry nor its first sibling's, as LinkLast does. Closing
    // elements changes the lists of the closed ones only.
    struct Kids {
        int iFirst = 0, iLast = 0;
    };
    std::vector<Kids> aKids(1);
    aKids.reserve(8);
    auto forget = [&](size_t nFrom) {
        if (!bCounted) return;
        // Takes the elements from nFrom up out of the count. It reads their names through the
        // stack, so it has to run before they are removed from it.
        for (size_t k = nFrom; k < aOpen.size(); ++k) {
            auto it = mapOpen.find(nameOf(aOpen[k]));
            if (it != mapOpen.end() && --it->second == 0) mapOpen.erase(it);
        }
    };

    Node nd;
    int nPos = 0;
    for (;;) {
        // Text between elements is passed over; so are the blanks that begin it.
        while (nPos < nEnd && IsBlank(s[nPos])) ++nPos;
        ParseNode(s, nEnd, nPos, nd);
        if (nd.nType == NT_END) break;
        // The nodes that get here are at least one byte long, so each round moves forward and the
        // loop ends.
        nPos = nd.nStart + nd.nLength;
        switch (nd.nType) {
        case NT_ELEMENT: {
            int iParent = aOpen.empty() ? 0 : aOpen.back();
            int i = NewPos();
            // Fetched after NewPos, which may have moved the entries.
            ElemPos& E = Pos(i);
            E.nStart = nd.nStart;
            E.nStartTagLen = nd.nLength;
            E.nLength = nd.nLength;
            E.nLevel = Pos(iParent).nLevel + 1;
            // The low bits of the flags hold the length of the name, at most EP_NAME_LEN. For a
            // longer name LongNameLen counts the bytes in the text.
            E.nFlags = UINT(std::min(nd.nNameLen, int(EP_NAME_LEN)));
            E.iParent = iParent;
            Kids& K = aKids.back();
            if (!K.iFirst) {
                Pos(iParent).iChild = i;
                E.iPrev = i;
                E.nFlags |= EP_FIRST;
                K.iFirst = i;
            } else {
                Pos(K.iLast).iNext = i;
                E.iPrev = K.iLast;
                Pos(K.iFirst).iPrev = i;
            }
            K.iLast = i;
            if (!nd.bEmptyElem) {
                // A leaf holding text, "<name ...>text</name>", ends here at once,
                // as its end tag would end it (it is the innermost open element).
                const int t = int(FindByte(s + nPos, s + nEnd, '<') - s);
                const int nName = nd.nNameLen;
                // For "<b>hi</b>" at offset 0, nPos is 3 and t is 5. The "/" stands at 6, the name
                // at 7 and a byte that ends it at 8, so gt is 8, the element is 9 bytes long and
                // its end tag 4. The first comparison also covers a text with no further "<",
                // where t equals nEnd.
                if (t + 2 + nName < nEnd && s[t + 1] == '/' && SameBytes(s + t + 2, s + nd.nNameStart, size_t(nName)) &&
                    EndsTagName(s[t + 2 + nName])) {
                    const int gt = int(FindByte(s + t + 2 + nName, s + nEnd, '>') - s);
                    if (gt < nEnd) {
                        E.nLength = gt + 1 - E.nStart;
                        E.nEndTagLen = gt + 1 - t;
                        nPos = gt + 1;
                        break;
                    }
                }
                // Both stacks grow together, so that aKids stays one longer than aOpen and its
                // last entry describes the children of the innermost open element.
                aOpen.push_back(i);
                aKids.emplace_back();
                if (bCounted) {
                    ++mapOpen[std::string_view(s + nd.nNameStart, size_t(nd.nNameLen))];
                } else if (aOpen.size() > kDeep) {
                    // The 65th open element starts the count. It takes in the whole stack,
                    // including the element just pushed.
                    for (int x : aOpen) ++mapOpen[nameOf(x)];
                    bCounted = true;
                }
            }
            break;
        }
        case NT_END_TAG: {
            std::string_view name(s + nd.nNameStart, size_t(nd.nNameLen));
            // k is one more than the index of the matching open element, so that 0 can mean that
            // none matches.
            size_t k = aOpen.size();
            if (k > 0 && nameIs(aOpen[k - 1], name)) {
                // the innermost open element
            } else if (!bCounted || mapOpen.count(name)) {
                while (k > 0 && !nameIs(aOpen[k - 1], name)) --k;
            } else {
                k = 0;
            }
            if (k == 0) {
                CString strError;
                strError.Format("No start tag for end tag '%s' at offset %d", CString(name).GetString(),
                                nd.nStart);
                // An end tag without an open partner is reported and otherwise passed over; the
                // open elements stay open.
                MarkIllFormed(strError);
                break;
            }
            // The elements leave the count first, while the stack still holds them. Those above
            // the match are then closed as not ended, which makes the match the top of the stack
            // for the lines below.
            forget(k - 1);
            if (k < aOpen.size()) CloseNotEnded(aOpen, k, nd.nStart, nd.nNameStart, nd.nNameLen);
            int i = aOpen.back();
            aOpen.pop_back();
            aKids.resize(aOpen.size() + 1);
            ElemPos& E = Pos(i);
            E.nLength = nd.nStart + nd.nLength - E.nStart;
            E.nEndTagLen = nd.nLength;
            // Counting starts above 64 open elements and stops below 32. The gap keeps a document
            // whose depth swings around one limit from building the count anew again and again.
            if (bCounted && aOpen.size() < kDeep / 2) {
                mapOpen.clear();
                bCounted = false;
            }
            break;
        }
        case NT_ERROR:
            MarkIllFormed(nd.strError);
            break;
        default:
            break;
        }
    }
    // Elements still open at the end of the text are closed here; with none open the call does
    // nothing.
    CloseNotEnded(aOpen, 0, -1, 0, 0);
    return Pos(0).iChild;
}

BOOL CTXml::IsWellFormed() const {
    const ElemPos& D = Pos(0);
    // Well-formed means three things here: no error was marked during the parse, there is a
    // top-level element, and it has no sibling.
    if (D.nFlags & EP_ILL_FORMED) return FALSE;
    if (!D.iChild) return FALSE;
    return Pos(D.iChild).iNext == 0;
}

// ---------------------------------------------------------------- navigation

int CTXml::LongNameLen(int i) const {
    const ElemPos& E = Pos(i);
    const char* t = m_strDoc.data() + E.nStart + 1;
    const int nMax = E.nStartTagLen - 1;  // the tag always ends in ">"
    int k = 0;
    while (k < nMax && !EndsTagName(t[k])) ++k;
    return k;
}

bool CTXml::TagNameIs(int i, const char* pName, int nNameLen) const {
    // The lengths are compared first, so "ab" does not match the element "abc", and no text is
    // read when they differ.
    return NameLen(i) == nNameLen && SameBytes(m_strDoc.data() + Pos(i).nStart + 1, pName, size_t(nNameLen));
}

// Scans the attributes of element i's start tag. Gives the first attribute named
// pName (value range without quotes, name end, whether it has "=" and quotes) and
// in pLastEnd the end of the last attribute (or of the tag name).
bool CTXml::FindAttrib(int i, const char* pName, int nNameLen, int* pValStart, int* pValEnd, int* pNameEnd,
                       bool* pHasValue, bool* pQuoted, int* pLastEnd) const {
    const ElemPos& E = Pos(i);
    const char* s = m_strDoc.data();
    int nEnd = E.nStart + E.nStartTagLen - 1;  // the closing ">"
    int q = E.nStart + 1;
    while (q < nEnd && !EndsTagName(s[q])) ++q;
    int nLastEnd = q;
    bool bFound = false;
    // The scan goes on to the end of the tag even after a match, because pLastEnd asks for the end
    // of the last attribute. SetAttrib puts a new attribute there.
    while (q < nEnd) {
        if (IsBlank(s[q]) || s[q] == '/') {
            ++q;
            continue;
        }
        int ns = q;
        while (q < nEnd && !IsBlank(s[q]) && s[q] != '=' && s[q] != '/' && s[q] != '>') ++q;
        int ne = q;
        // r looks past blanks for the "=", so <a b = "1"> is read like <a b="1">. Without a "=", q
        // stays at the end of the name and the attribute is a bare one.
        int r = q;
        while (r < nEnd && IsBlank(s[r])) ++r;
        int vs = ne, ve = ne;
        bool bValue = false, bQuoted = false;
        if (r < nEnd && s[r] == '=') {
            bValue = true;
            ++r;
            while (r < nEnd && IsBlank(s[r])) ++r;
            if (r < nEnd && (s[r] == '"' || s[r] == '\'')) {
                char quote = s[r];
                bQuoted = true;
                vs = r + 1;
                ve = vs;
                while (ve < nEnd && s[ve] != quote) ++ve;
                q = ve < nEnd ? ve + 1 : nEnd;
            } else {
                vs = r;
                ve = r;
                while (ve < nEnd && !IsBlank(s[ve]) && s[ve] != '>') ++ve;
                q = ve;
            }
        }
        // Keeps the loop moving when a byte belongs to no name and no value.
        if (q == ns) ++q;  // a lone "=" or other stray byte
        nLastEnd = q;
        // Of two attributes with the same name the first counts; bFound keeps a later one from
        // overwriting the results.
        if (!bFound && ne - ns == nNameLen && nNameLen > 0 && std::memcmp(s + ns, pName, size_t(nNameLen)) == 0) {
            bFound = true;
            if (!bValue) {  // a bare attribute stands for its own name
                vs = ns;
                ve = ne;
            }
            if (pValStart) *pValStart = vs;
            if (pValEnd) *pValEnd = ve;
            if (pNameEnd) *pNameEnd = ne;
            if (pHasValue) *pHasValue = bValue;
            if (pQuoted) *pQuoted = bQuoted;
        }
    }
    if (pLastEnd) *pLastEnd = nLastEnd;
    return bFound;
}

CString CTXml::GetAttrib(LPCTSTR szName) const {
    // No current element, no such attribute and an empty value all give the same empty text, so a
    // caller cannot tell them apart by the result.
    if (!m_iPos || !szName) return CString();
    int vs = 0, ve = 0;
    if (!FindAttrib(m_iPos, szName, int(std::strlen(szName)), &vs, &ve, nullptr, nullptr, nullptr, nullptr))
        return CString();
    return UnescapeText(m_strDoc.data() + vs, ve - vs);
}

CString CTXml::GetData() const {
    if (!m_iPos) return CString();
    const ElemPos& E = Pos(m_iPos);
    // An element with child elements has no data here, and neither has one without an end tag,
    // whose length is that of its start tag.
    if (E.iChild || E.nLength <= E.nStartTagLen) return CString();
    const char* s = m_strDoc.data();
    int nFrom = E.nStart + E.nStartTagLen;
    // For "<b>hi</b>" at offset 0 the data runs from 3 to 0 + 9 - 4 = 5.
    int nTo = E.nStart + E.nLength - E.nEndTagLen;
    if (nTo <= nFrom) return CString();
    // Without any "<" the data is a single text and needs no scan by nodes; its blanks are kept.
    if (FindByte(s + nFrom, s + nTo, '<') == s + nTo) return UnescapeText(s + nFrom, nTo - nFrom);
    std::string out;
    Node nd;
    for (int nPos = nFrom;;) {
        // Data with markup is put together from its nodes. Text is unescaped, a CDATA section is
        // copied as it stands without its 9 opening and 3 closing bytes, and the rest, including
        // runs of blanks alone, is left out. "a<!--x-->b" gives "ab".
        ParseNode(s, nTo, nPos, nd);
        if (nd.nType == NT_END || nd.nLength <= 0) break;
        if (nd.nType == NT_TEXT)
            out += UnescapeText(s + nd.nStart, nd.nLength).str();
        else if (nd.nType == NT_CDATA && nd.nLength >= 12)
            out.append(s + nd.nStart + 9, size_t(nd.nLength - 12));
        nPos = nd.nStart + nd.nLength;
    }
    return CString(std::move(out));
}

// Gives the data as a view into the document instead of a copy. That works when it holds neither
// "<" nor "&", since its bytes are then the data itself; FALSE means that GetData has to put it
// together. The view holds until the document's text changes.
BOOL CTXml::GetPlainData(std::string_view& data) const {
    data = std::string_view();
    if (!m_iPos) return TRUE;
    const ElemPos& E = Pos(m_iPos);
    if (E.iChild || E.nLength <= E.nStartTagLen) return TRUE;
    const char* s = m_strDoc.data();
    const int nFrom = E.nStart + E.nStartTagLen;
    const int nTo = E.nStart + E.nLength - E.nEndTagLen;
    if (nTo <= nFrom) return TRUE;
    for (int q = nFrom; q < nTo; ++q)
        if (kClasses.c[static_cast<unsigned char>(s[q])] & kNotPlainData) return FALSE;
    data = std::string_view(s + nFrom, size_t(nTo - nFrom));
    return TRUE;
}

BOOL CTXml::IntoElem() {
    if (!m_iPos) return FALSE;
    // Moves down one level: the current element becomes the parent, and the child position becomes
    // the current one. Without a child position the current element is 0, and the next search
    // starts at the first child.
    m_iPosParent = m_iPos;
    m_iPos = m_iPosChild;
    m_iPosChild = 0;
    m_nNodeType = m_iPos ? 1 : 0;
    m_nNodeOffset = m_nNodeLength = 0;
    return TRUE;
}

BOOL CTXml::OutOfElem() {
    if (!m_iPosParent) return FALSE;
    // The element being left is kept as the child position, so that a following IntoElem returns
    // to it. At the top level the parent is 0 and there is nothing to leave.
    m_iPosChild = m_iPos;
    m_iPos = m_iPosParent;
    m_iPosParent = Pos(m_iPos).iParent;
    m_nNodeType = 1;
    m_nNodeOffset = m_nNodeLength = 0;
    return TRUE;
}

int CTXml::NextInDocOrder(int i) const {
    if (Pos(i).iChild) return Pos(i).iChild;
    // Without a child the walk goes to the next sibling, or climbs until an ancestor has one. In
    // <a><b><c/></b><d/></a> the step from c finds no sibling, goes up to b and returns d.
    // Climbing to entry 0 ends the walk.
    while (i) {
        if (Pos(i).iNext) return Pos(i).iNext;
        i = Pos(i).iParent;
    }
    return 0;
}

namespace {

// The bracketed conditions of a path step: p at "[", the text between each "["
// and its "]" (a "]" inside quotes does not end it), and the position after
// the last group. Nothing is copied.
struct CondScan {
    const char* p;
    bool Next(std::string_view& cond) {
        if (*p != '[') return false;
        const char* b = ++p;
        char quote = 0;
        while (*p && (quote || *p != ']')) {
            if (quote && *p == quote) quote = 0;
            else if (!quote && (*p == '"' || *p == '\'')) quote = *p;
            ++p;
        }
        cond = std::string_view(b, size_t(p - b));
        // A group that is not closed runs to the end of the path, and p then stays on the
        // terminator so that nothing beyond it is read.
        if (*p == ']') ++p;
        return true;
    }
};

bool IsNumberCond(std::string_view cond) { return !cond.empty() && IsDigit(cond[0]); }

// The leading digits of a number condition, saturated at INT_MAX.
int NumberCond(std::string_view cond) {
    long n = 0;
    for (char c : cond) {
        if (!IsDigit(c)) break;
        // Cut back to INT_MAX after each digit, so that the next n * 10 stays within a 64-bit
        // long. "12abc" gives 12.
        n = std::min(n * 10 + (c - '0'), long(INT_MAX));
    }
    return int(n);
}

}  // namespace

// A condition is "@name", "@name=value" (value optionally quoted), or a child
// tag; the conditions are the bracket groups from pConds on, number groups
// (the position) skipped.
bool CTXml::StepMatches(int i, std::string_view name, const char* pConds) const {
    // "*" stands for an element of any name. The conditions that follow must all hold, so the
    // first one that fails decides.
    if (name != "*" && !TagNameIs(i, name.data(), int(name.size()))) return false;
    CondScan scan{pConds};
    std::string_view c;
    while (scan.Next(c)) {
        if (c.empty() || IsNumberCond(c)) continue;
        if (c[0] == '@') {
            size_t eq = c.find('=');
            std::string_view attr = c.substr(1, eq == std::string_view::npos ? std::string_view::npos : eq - 1);
            int vs = 0, ve = 0;
            if (!FindAttrib(i, attr.data(), int(attr.size()), &vs, &ve, nullptr, nullptr, nullptr, nullptr))
                return false;
            if (eq != std::string_view::npos) {
                std::string_view want = c.substr(eq + 1);
                // Quotes are removed when the same one stands at both ends, so [@id="7"] and
                // [@id=7] ask for the same value.
                if (want.size() >= 2 && (want[0] == '"' || want[0] == '\'') && want.back() == want[0])
                    want = want.substr(1, want.size() - 2);
                std::string_view have(m_strDoc.data() + vs, size_t(ve - vs));
                // The raw value is compared in place, and a copy is made just for one that holds a
                // reference. The value in the path is not unescaped, so a path names the plain
                // character where the document has the reference.
                if (std::memchr(have.data(), '&', have.size())) {
                    if (UnescapeText(have.data(), int(have.size())).str() != want) return false;
                } else if (have != want) {
                    return false;
                }
            }
        } else {
            bool bHas = false;
            // One child of that name is enough; the loop stops at the first.
            for (int x = Pos(i).iChild; x && !bHas; x = Pos(x).iNext)
                bHas = TagNameIs(x, c.data(), int(c.size()));
            if (!bHas) return false;
        }
    }
    return true;
}

BOOL CTXml::FindElem(LPCTSTR szPath) {
    if (!szPath || !*szPath) return FALSE;
    const char* p = szPath;
    // The start of the path sets the start of the search. "//" goes on in document order behind
    // the current element, "/" begins at the top of the document, and a plain name looks at the
    // siblings behind the current element. With no current element the first child of the parent
    // level comes first. Repeating a plain search therefore walks from match to match. All the
    // work is done on locals, so a failed search leaves the position unchanged.
    int iParent = m_iPosParent;
    int iCur = m_iPos;
    bool bDocOrder = false;
    if (p[0] == '/' && p[1] == '/') {
        bDocOrder = true;
        p += 2;
    } else if (p[0] == '/') {
        iParent = 0;
        iCur = 0;
        ++p;
    }
    int iMatch = 0;
    for (bool bFirstStep = true;; bFirstStep = false) {
        // One step: a name, then conditions in square brackets.
        const char* q = p;
        while (*q && !EndsPathName(*q)) ++q;
        std::string_view name(p, size_t(q - p));
        if (name.empty()) return FALSE;
        const char* pConds = q;
        // The position counts the elements that meet the name and the other conditions of the
        // step: item[@x=1][2] is the second item whose x is 1. Without a number the first one is
        // taken, and of several numbers the last one counts.
        int nNth = 1;
        CondScan scan{q};
        std::string_view cond;
        while (scan.Next(cond)) {
            if (!IsNumberCond(cond)) continue;
            nNth = NumberCond(cond);
            if (nNth < 1) return FALSE;
        }
        q = scan.p;
        int nSeen = 0;
        iMatch = 0;
        if (bFirstStep && bDocOrder) {
            // The walk is not confined to the parent level: once that is used up, NextInDocOrder
            // climbs out and goes on to the end of the document.
            for (int x = iCur ? NextInDocOrder(iCur) : Pos(iParent).iChild; x; x = NextInDocOrder(x))
                if (StepMatches(x, name, pConds) && ++nSeen == nNth) {
                    iMatch = x;
                    break;
                }
        } else {
            for (int x = iCur ? Pos(iCur).iNext : Pos(iParent).iChild; x; x = Pos(x).iNext)
                if (StepMatches(x, name, pConds) && ++nSeen == nNth) {
                    iMatch = x;
                    break;
                }
        }
        if (!iMatch) return FALSE;
        while (*q && *q != '/') ++q;  // anything unexpected after a step is ignored
        if (*q != '/') break;
        p = q + 1;
        // The next step looks at the children of this one match, from the first on. There is no
        // going back: for "a/b" the search fails when the first a has no b, even if a later a has
        // one.
        iParent = iMatch;
        iCur = 0;
    }
    m_iPos = iMatch;
    m_iPosParent = Pos(iMatch).iParent;
    m_iPosChild = 0;
    m_nNodeType = 1;
    m_nNodeOffset = m_nNodeLength = 0;
    return TRUE;
}

namespace {

// A tag name as a key of FindFirstElem's table: a name of up to 15 bytes is
// its bytes and its length, so that equal keys are equal names; a longer name
// gives its first 15 bytes and the mark 255, and equal keys are then compared
// in the text.
// Bytes p[0, m) (m up to 8) as one little-endian word, with no read outside them.
uint64_t LoadBytes(const char* p, size_t m) {
    if (m >= 4) {
        // Two four-byte reads that may overlap; the bytes they share are equal.
        uint32_t lo, hi;
        // For 6 bytes, lo holds bytes 0 to 3 and hi bytes 2 to 5. Shifted by 8 * 2 = 16 bits, hi
        // puts bytes 2 and 3 on the places they already have in lo, where or-ing equal bits
        // changes nothing.
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + m - 4, 4);
        return uint64_t(lo) | (uint64_t(hi) << (8 * (m - 4)));
    }
    if (m == 0) return 0;
    const auto byte = [p](size_t k) { return uint64_t(static_cast<unsigned char>(p[k])) << (8 * k); };
    // Covers 1 to 3 bytes without a branch: the three positions are 0, 0, 0 for one byte, 0, 1, 1
    // for two and 0, 1, 2 for three.
    return byte(0) | byte(m / 2) | byte(m - 1);
}

CTXml::NameKey MakeNameKey(const char* p, size_t n) {
    CTXml::NameKey key;
    key.a = LoadBytes(p, std::min<size_t>(n, 8));
    if (n > 8) key.b = LoadBytes(p + 8, std::min<size_t>(n - 8, 7));
    // Bytes 8 to 14 of the name fill the low 56 bits of b, and the top byte holds the length. From
    // 15 bytes on the mark 255 stands there, which tells the callers to compare the text as well.
    key.b |= uint64_t(n < 15 ? n : 255) << 56;
    return key;
}

size_t NameKeyHash(const CTXml::NameKey& key) {
    const uint64_t h = (key.a ^ (key.b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    // The high bits of the product are used because they depend on more bits of the key than the
    // low ones do. The callers cut the result down to their table with a mask.
    return size_t(h >> 40);
}

}  // namespace

void CTXml::IndexNames(int iParent) {
    // At most half the slots are taken: a level with more children starts over
    // with twice the slots.
    size_t nSlots = 32;
    // The number of slots stays a power of two, so that a mask can replace the division. An entry
    // number of 0 marks a free slot, which works because 0 is never an element.
    m_aNamed.assign(nSlots, NamedSlot());
    size_t nMask = nSlots - 1, nTaken = 0;
    const char* s = m_strDoc.data();
    for (int x = Pos(iParent).iChild; x; x = Pos(x).iNext) {
        // nTaken counts the children visited, not the different names. The 17th child makes 34 >
        // 32, so the table is emptied, doubled to 64 slots, and the walk starts over with the
        // first child, counted again as 1.
        if (2 * ++nTaken > nSlots) {
            m_aNamed.assign(nSlots *= 2, NamedSlot());
            nMask = nSlots - 1;
            nTaken = 0;
            x = Pos(iParent).iChild;
            ++nTaken;
        }
        const char* t = s + Pos(x).nStart + 1;
        const int n = NameLen(x);
        const NameKey key = MakeNameKey(t, size_t(n));
        // A taken slot sends the search on to the next one, round the end of the table. As at
        // least half the slots are free, a free one turns up and the loop ends.
        for (size_t h = NameKeyHash(key) & nMask;; h = (h + 1) & nMask) {
            NamedSlot& slot = m_aNamed[h];
            if (!slot.i) {
                slot.i = x;
                slot.key = key;
                break;
            }
            // An earlier element of the name stays.
            if (slot.key == key && (n < 15 || TagNameIs(slot.i, t, n))) break;
        }
    }
    // The table serves this one parent until another is asked for, an element is added or the
    // index is cleared. Setting an attribute does not spoil it, since the slots hold entry numbers
    // and no text offsets.
    m_iNamedParent = iParent;
}

BOOL CTXml::FindFirstElem(LPCTSTR szName) {
    // Unlike FindElem, this gives up the current element before it searches. The search thus
    // covers all children of the parent level, and a miss leaves no current element.
    m_iPos = m_iPosChild = 0;
    m_nNodeType = m_nNodeOffset = m_nNodeLength = 0;
    if (!szName || !*szName) return FALSE;
    // A name with a blank, "/" or ">" in it is no tag's name; FindElem says so.
    size_t n = 0;
    while (szName[n] && !(kClasses.c[static_cast<unsigned char>(szName[n])] & (kEndsPathName | kEndsTagName))) ++n;
    // A name with path characters, and "*", go to FindElem, which starts at the first child
    // because the position was just cleared.
    if (szName[n] || (n == 1 && szName[0] == '*')) return FindElem(szName);
    const NameKey key = MakeNameKey(szName, n);
    if (m_iNamedParent != m_iPosParent) IndexNames(m_iPosParent);
    const size_t nMask = m_aNamed.size() - 1;
    // Follows the same order of slots as IndexNames, so reaching a free slot proves that the name
    // is not there. Equal keys settle names below 15 bytes; longer ones are compared in the text
    // too.
    for (size_t h = NameKeyHash(key) & nMask; m_aNamed[h].i; h = (h + 1) & nMask) {
        const NamedSlot& slot = m_aNamed[h];
        if (!(slot.key == key) || (n >= 15 && !TagNameIs(slot.i, szName, int(n)))) continue;
        m_iPos = slot.i;
        m_iPosChild = 0;
        m_nNodeType = 1;
        m_nNodeOffset = m_nNodeLength = 0;
        return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------- editing

void CTXml::ShiftSubtree(int i, int nShift) {
    // Visits the element and all its descendants without recursion. Climbing stops at i itself, so
    // the siblings of i are not touched; the caller decides about those.
    int n = i;
    for (;;) {
        Pos(n).nStart += nShift;
        if (Pos(n).iChild) {
            n = Pos(n).iChild;
            continue;
        }
        while (n != i && !Pos(n).iNext) n = Pos(n).iParent;
        if (n == i) break;
        n = Pos(n).iNext;
    }
}

// After a change of nShift bytes inside iParent behind its child iPrev (0 = before
// all its children): the later siblings and everything after the ancestors move,
// the ancestors grow.
void CTXml::ShiftBehind(int iParent, int iPrev, int nShift) {
    for (int x = iPrev ? Pos(iPrev).iNext : Pos(iParent).iChild; x; x = Pos(x).iNext) ShiftSubtree(x, nShift);
    for (int a = iParent;; a = Pos(a).iParent) {
        // For a change inside c in <a><b><c/></b><d/></a>, the elements c, b and a and the
        // document grow, while d moves. An ancestor keeps its start, since the change lies behind
        // it. Entry 0 comes last and has no siblings.
        Pos(a).nLength += nShift;
        if (a == 0) break;
        for (int y = Pos(a).iNext; y; y = Pos(y).iNext) ShiftSubtree(y, nShift);
    }
}

BOOL CTXml::AddElem(LPCTSTR szName, LPCTSTR szValue, int nFlags) {
    if (!szName || !*szName) return FALSE;
    bool bValue = szValue && *szValue;
    // An element written without an end tag has no place for a value, so asking for both is
    // refused.
    if ((nFlags & AE_NO_END) && bValue) return FALSE;
    int iParent, iPrev;
    if (nFlags & AE_CHILD) {
        // With AE_CHILD the element goes below the current one, behind the child position;
        // otherwise it goes behind the current element on its own level. An iPrev of 0 here means
        // that no neighbour is set, and the element is put behind the last child.
        if (!m_iPos) return FALSE;
        iParent = m_iPos;
        iPrev = m_iPosChild;
    } else {
        iParent = m_iPosParent;
        iPrev = m_iPos;
    }

    // The element's text first; what goes around it is added below.
    const size_t nName = std::strlen(szName);
    const size_t nValue = bValue ? std::strlen(szValue) : 0;
    // Built in the document's own scratch buffer: no allocation per element.
    std::string& strInsert = m_strInsert;
    strInsert.clear();
    strInsert.reserve(2 * nName + nValue + nValue / 8 + 16);
    strInsert += '<';
    strInsert.append(szName, nName);
    int nStartTagLen, nEndTagLen = 0;
    if (bValue) {
        strInsert += '>';
        nStartTagLen = int(strInsert.size());
        if (nFlags & AE_CDATA) strInsert += EncodeCData(szValue).str();
        else AppendEscaped(strInsert, szValue, nValue, 0);
        strInsert += "</";
        strInsert.append(szName, nName);
        strInsert += '>';
        // The name plus the three characters "</" and ">".
        nEndTagLen = int(nName) + 3;
    } else {
        strInsert += (nFlags & AE_NO_END) ? ">" : (nFlags & AE_SPACE_EMPTY) ? " />" : "/>";
        nStartTagLen = int(strInsert.size());
    }
    const int nElemLen = int(strInsert.size());

    // An empty document gets its declaration along with its first element. It names windows-1252,
    // which is the form a later save then uses.
    const char* pDecl = m_strDoc.empty() && iParent == 0 ? "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n" : "";
    // An upper bound that leaves room for the line breaks and the parent's end tag that may be
    // added below. It is tested before the document is touched, so a refusal changes nothing in
    // it.
    if (m_strDoc.size() + std::strlen(pDecl) + 2 * strInsert.size() + nName + 16 > size_t(kMaxDocLength))
        return FALSE;
    if (*pDecl) {
        m_strDoc = pDecl;
        Pos(0).nLength = int(m_strDoc.size());
    }

    const ElemPos& P = Pos(iParent);
    // A parent as long as its start tag is either of the form <a/> or was never closed. The flag
    // and the "/" before the ">" tell the two apart, because just the first can be opened up to
    // take a child. <a></a> is the third case and has its own test.
    bool bNoEndTag = iParent && P.nLength == P.nStartTagLen;
    bool bParentEmpty = bNoEndTag && !(P.nFlags & EP_NOT_ENDED) && P.nStartTagLen >= 3 &&
                        m_strDoc[size_t(P.nStart + P.nStartTagLen - 2)] == '/';
    bool bParentNoContent = iParent && !bNoEndTag && P.nLength == P.nStartTagLen + P.nEndTagLen;
    int nInsert;
    if (iPrev)
        nInsert = Pos(iPrev).nStart + Pos(iPrev).nLength;
    else if (iParent == 0)
        nInsert = int(m_strDoc.size());
    else if (bNoEndTag || bParentNoContent)
        nInsert = P.nStart + P.nStartTagLen;
    else
        nInsert = P.nStart + P.nLength - P.nEndTagLen;
    // Blanks up to the next tag are skipped, so that the element starts on the line of that tag
    // and pushes it to the next. When text follows the blanks, the element goes in front of them
    // instead.
    if (!bNoEndTag) {
        int q = nInsert;
        while (q < int(m_strDoc.size()) && IsBlank(m_strDoc[size_t(q)])) ++q;
        if (q == int(m_strDoc.size()) || m_strDoc[size_t(q)] == '<') nInsert = q;
    }
    // From here on iPrev is the neighbour the entry is linked behind; it stays 0 when the parent
    // has no children.
    if (!iPrev) iPrev = LastChild(iParent);

    int nElemOffset = 0, nReplaced = 0;
    int nParentNameLen = 0;
    if (bParentEmpty) {
        nInsert = P.nStart + P.nStartTagLen - 2;
        while (P.nStart + 1 + nParentNameLen < nInsert) {
            char c = m_strDoc[size_t(P.nStart + 1 + nParentNameLen)];
            if (EndsTagName(c)) break;
            ++nParentNameLen;
        }
        // Opens up an empty parent: in <a/> the "/" is replaced by ">", a line break, the element,
        // a line break and "</a", and the old ">" closes the new end tag. The element starts 3
        // bytes into the inserted text, and one byte of the old text is gone.
        strInsert.insert(0, ">\r\n");
        strInsert += "\r\n</";
        strInsert.append(m_strDoc, size_t(P.nStart + 1), size_t(nParentNameLen));
        nElemOffset = 3;
        nReplaced = 1;
    } else if (bParentNoContent) {
        strInsert.insert(0, "\r\n");
        strInsert += "\r\n";
        nElemOffset = 2;
    } else {
        strInsert += "\r\n";
    }
    // The name table may lack the new element from now on, so the next FindFirstElem has to build
    // it again.
    m_iNamedParent = -1;
    size_t nNeed = m_strDoc.size() + strInsert.size();
    // Reserves half as much again, so that a document built by many additions is seldom copied as
    // a whole.
    if (nNeed > m_strDoc.capacity()) m_strDoc.reserve(nNeed + nNeed / 2 + 128);
    m_strDoc.replace(size_t(nInsert), size_t(nReplaced), strInsert);
    m_nDocFlags |= DF_CHANGED;
    int nShift = int(strInsert.size()) - nReplaced;
    if (strInsert.capacity() > 65536) std::string().swap(strInsert);  // a large value's room is not kept

    if (bParentEmpty) {
        ElemPos& PP = Pos(iParent);
        // The start tag lost its "/", as <a/> became <a>. The new end tag is the name plus 3
        // bytes.
        PP.nStartTagLen -= 1;
        PP.nEndTagLen = nParentNameLen + 3;
    }
    // Has to come before the new element is linked: its start is already the final one, and as a
    // sibling behind iPrev it would be moved a second time.
    ShiftBehind(iParent, iPrev, nShift);

    // P must not be used beyond this point, as NewPos may move the entries.
    int i = NewPos();
    ElemPos& E = Pos(i);
    E.nStart = nInsert + nElemOffset;
    E.nLength = nElemLen;
    E.nStartTagLen = nStartTagLen;
    E.nEndTagLen = nEndTagLen;
    E.nLevel = Pos(iParent).nLevel + 1;
    size_t nTagName = 0;
    while (nTagName < nName && !EndsTagName(szName[nTagName])) ++nTagName;
    E.nFlags = UINT(std::min(nTagName, size_t(EP_NAME_LEN)));
    if (nFlags & AE_NO_END) E.nFlags |= EP_NOT_ENDED;
    if (iPrev)
        LinkAfter(iPrev, i);
    else
        LinkLast(iParent, i);

    if (nFlags & AE_CHILD) {
        // The current element stays and the new one becomes its child position, so that children
        // added one after another keep their order.
        m_iPosChild = i;
    } else {
        m_iPos = i;
        m_iPosChild = 0;
    }
    m_nNodeType = 1;
    m_nNodeOffset = m_nNodeLength = 0;
    return TRUE;
}

BOOL CTXml::SetAttrib(LPCTSTR szName, LPCTSTR szValue) {
    if (!m_iPos || !szName || !*szName) return FALSE;
    int nNameLen = int(std::strlen(szName));
    std::string strValue = "\"" + EscapeText(szValue ? szValue : "", ES_QUOTES).str() + "\"";
    int vs = 0, ve = 0, ne = 0, nLastEnd = 0;
    bool bHasValue = false, bQuoted = false;
    size_t nAt, nRemove;
    std::string strInsert;
    if (FindAttrib(m_iPos, szName, nNameLen, &vs, &ve, &ne, &bHasValue, &bQuoted, &nLastEnd)) {
        // Three cases: an attribute with a value gets a new one, quotes included; a bare attribute
        // gets "=" and the value behind its name; a missing one is added behind the last
        // attribute. Setting b to 2 in <a b='1'> takes out the 3 bytes of '1' and puts in 3 bytes
        // with double quotes, a shift of 0.
        if (bHasValue) {
            nAt = size_t(bQuoted ? vs - 1 : vs);
            size_t nEndAt = size_t(ve);
            // The closing quote is taken out too, unless the value ran to the end of the tag
            // without one.
            if (bQuoted && ve < Pos(m_iPos).nStart + Pos(m_iPos).nStartTagLen - 1) ++nEndAt;  // closing quote
            nRemove = nEndAt - nAt;
            strInsert = strValue;
        } else {
            nAt = size_t(ne);
            nRemove = 0;
            strInsert = "=" + strValue;
        }
    } else {
        // This place lies before a closing "/", so <a/> becomes <a b="2"/> and remains an empty
        // element.
        nAt = size_t(nLastEnd);
        nRemove = 0;
        strInsert = " " + std::string(szName) + "=" + strValue;
    }
    // Signed, because a shorter value makes the text shrink.
    long nShift = long(strInsert.size()) - long(nRemove);
    if (long(m_strDoc.size()) + nShift > long(kMaxDocLength)) return FALSE;
    m_strDoc.replace(nAt, nRemove, strInsert);
    m_nDocFlags |= DF_CHANGED;
    Pos(m_iPos).nStartTagLen += int(nShift);
    // With 0 as the child, all children count as lying behind the start tag and move; the element
    // itself and its ancestors grow.
    ShiftBehind(m_iPos, 0, int(nShift));
    return TRUE;
}

BOOL CTXml::SetAttrib(LPCTSTR szName, int nValue) {
    CString s;
    s.Format("%d", nValue);
    return SetAttrib(szName, s.GetString());
}

// ---------------------------------------------------------------- text helpers

CString CTXml::GetDeclaredEncoding(LPCTSTR szDoc) {
    if (!szDoc) return CString();
    // Whatever stands before the first "<" is ignored. If that "<" does not open a "<?", the text
    // has no declaration and the result is empty.
    const char* lt = std::strchr(szDoc, '<');
    if (!lt || lt[1] != '?') return CString();
    const char* end = std::strstr(lt + 2, "?>");
    if (!end) return CString();
    // The declaration's attributes, scanned like those of a start tag.
    const char* q = lt + 2;
    while (q < end && !IsBlank(*q)) ++q;
    while (q < end) {
        if (IsBlank(*q)) {
            ++q;
            continue;
        }
        const char* ns = q;
        while (q < end && !IsBlank(*q) && *q != '=') ++q;
        std::string_view name(ns, size_t(q - ns));
        while (q < end && IsBlank(*q)) ++q;
        if (q >= end || *q != '=') {
            if (q == ns) ++q;
            continue;
        }
        ++q;
        while (q < end && IsBlank(*q)) ++q;
        const char* vs = q;
        const char* ve;
        if (q < end && (*q == '"' || *q == '\'')) {
            char quote = *q++;
            vs = q;
            while (q < end && *q != quote) ++q;
            ve = q;
            if (q < end) ++q;
        } else {
            while (q < end && !IsBlank(*q)) ++q;
            ve = q;
        }
        // The name is compared with its case, and the value is returned as written. <?xml
        // version="1.0" encoding="windows-1252"?> gives windows-1252.
        if (name == "encoding") return CString(vs, int(ve - vs));
    }
    return CString();
}

CString CTXml::EscapeText(LPCTSTR szText, int nFlags) {
    if (!szText) return CString();
    std::string out;
    size_t n = std::strlen(szText);
    out.reserve(n + n / 8);
    AppendEscaped(out, szText, n, nFlags);
    return CString(std::move(out));
}

CString CTXml::UnescapeText(LPCTSTR szText, int nTextLength) {
    if (!szText) return CString();
    // A negative length stands for a text that ends at its zero.
    size_t n = nTextLength < 0 ? std::strlen(szText) : size_t(nTextLength);
    std::string out;
    out.reserve(n);
    static const struct {
        const char* ref;
        char ch;
    } kRefs[] = {{"&lt;", '<'}, {"&amp;", '&'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    // The output is not read again, so a reference is decoded once: "&amp;lt;" becomes "&lt;" and
    // not "<". An ampersand that begins no known reference is copied as it is.
    for (size_t i = 0; i < n; ++i) {
        const size_t nRun = size_t(FindByte(szText + i, szText + n, '&') - (szText + i));
        out.append(szText + i, nRun);
        i += nRun;
        if (i >= n) break;
        const char c = '&';
        bool bDone = false;
        for (const auto& r : kRefs) {
            size_t len = std::strlen(r.ref);
            if (i + len <= n && std::memcmp(szText + i, r.ref, len) == 0) {
                out += r.ch;
                // i stops on the last byte of the reference, and the loop's ++i passes it.
                i += len - 1;
                bDone = true;
                break;
            }
        }
        if (bDone) continue;
        // Numeric reference: the ";" within 10 characters, enough for every
        // character value in decimal or hexadecimal.
        if (i + 1 < n && szText[i + 1] == '#') {
            size_t j = i + 2;
            bool bHex = j < n && (szText[j] == 'x');
            if (bHex) ++j;
            size_t nDigits = 0;
            unsigned long v = 0;
            while (j < n && j <= i + 10 && szText[j] != ';') {
                int d = bHex ? HexValue(szText[j]) : (IsDigit(szText[j]) ? szText[j] - '0' : -1);
                if (d < 0) break;
                v = v * (bHex ? 16 : 10) + unsigned(d);
                // Leaving as soon as the value is beyond the last code point also keeps v from
                // overflowing.
                if (v > 0x10FFFF) break;
                ++nDigits;
                ++j;
            }
            // Zero, surrogates and values above 0x10FFFF name no character that could be stored,
            // so such a reference stays in the text as written. The longest decimal one, for
            // 1114111, has its semicolon at i + 9 and fits the limit.
            if (j < n && j <= i + 10 && szText[j] == ';' && nDigits > 0 && v > 0 && v <= 0x10FFFF &&
                !(v >= 0xD800 && v <= 0xDFFF)) {
                CString::AppendUtf8(out, char32_t(v));
                i = j;
                continue;
            }
        }
        out += c;
    }
    return CString(std::move(out));
}

CString CTXml::EncodeCData(LPCTSTR szData) {
    std::string v = szData ? szData : "";
    std::string out = "<![CDATA[";
    for (size_t pos = 0;;) {
        size_t f = v.find("]]>", pos);
        if (f == std::string::npos) {
            out.append(v, pos, std::string::npos);
            break;
        }
        out.append(v, pos, f - pos);
        // The data must not hold the closing mark, so the mark is divided between two sections:
        // a]]>b becomes <![CDATA[a]]]]><![CDATA[>b]]>. GetData joins the sections again.
        out += "]]]]><![CDATA[>";
        pos = f + 3;
    }
    out += "]]>";
    return CString(std::move(out));
}

CString CTXml::EncodeBase64(const unsigned char* pBuffer, int nBufferLen) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "\r\n";
    if (!pBuffer || nBufferLen <= 0) return CString(std::move(out));
    out.reserve(size_t(nBufferLen) / 3 * 4 + size_t(nBufferLen) / 24 + 8);
    int nLine = 0;
    int i = 0;
    for (; i + 3 <= nBufferLen; i += 3) {
        unsigned v = (unsigned(pBuffer[i]) << 16) | (unsigned(pBuffer[i + 1]) << 8) | pBuffer[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
        nLine += 4;
        // A line holds 64 characters, which stand for 48 bytes. The text begins with a line break
        // of its own, even when there is nothing to encode.
        if (nLine == 64) {
            out += "\r\n";
            nLine = 0;
        }
    }
    int nRest = nBufferLen - i;
    if (nRest > 0) {
        // One or two bytes are left over and are filled up with zero bits. The single byte 0x41
        // gives "QQ==", and two bytes give three characters and one "=".
        unsigned v = unsigned(pBuffer[i]) << 16;
        if (nRest == 2) v |= unsigned(pBuffer[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += nRest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
        out += "\r\n";
    }
    return CString(std::move(out));
}

int CTXml::DecodeBase64(const CString& strBase64, unsigned char* pBuffer, int nBufferLen) {
    const std::string& s = strBase64.str();
    // A length of 0 asks for a buffer size. The answer is an upper bound, not the exact length: 8
    // characters give (8 / 4 + 1) * 3 = 9, although they decode to 6 bytes at most.
    if (nBufferLen == 0) return int(std::min<size_t>((s.size() / 4 + 1) * 3, INT_MAX));
    if (!pBuffer || nBufferLen < 0) return 0;
    auto digit = [](char c) -> unsigned {
        if (c >= 'A' && c <= 'Z') return unsigned(c - 'A');
        if (c >= 'a' && c <= 'z') return unsigned(c - 'a' + 26);
        if (c >= '0' && c <= '9') return unsigned(c - '0' + 52);
        if (c == '+') return 62;
        if (c == '/') return 63;
        return 0;
    };
    // First the size, so that a too small buffer is refused before any write.
    for (int pass = 0; pass < 2; ++pass) {
        size_t nOut = 0;
        int nDigits = 0, nPad = 0;
        unsigned v = 0;
        for (char c : s) {
            if (c == '\r' || c == '\n') continue;
            // An "=" counts as padding and also enters the group as a zero digit. "QQ==" makes one
            // group with nPad 2, which yields 3 - 2 = 1 byte, 0x41. A group with fewer than four
            // characters at the end yields nothing.
            if (c == '=') ++nPad;
            v = (v << 6) | digit(c);
            if (++nDigits == 4) {
                int nBytes = std::max(0, 3 - nPad);  // the padding count runs on over groups
                if (pass == 1) {
                    unsigned char b[3] = {(unsigned char)(v >> 16), (unsigned char)(v >> 8), (unsigned char)v};
                    std::memcpy(pBuffer + nOut, b, size_t(nBytes));
                }
                nOut += size_t(nBytes);
                nDigits = 0;
                v = 0;
            }
        }
        // Tested after both passes but decisive in the first, which has written nothing yet. A
        // result of 0 thus stands for a refusal as well as for no data.
        if (nOut > size_t(nBufferLen)) return 0;
        if (pass == 1) return int(nOut);
    }
    return 0;
}

CString CTXml::AnsiToUtf8(LPCTSTR szText) {
    if (!szText) return CString();
    // The text in memory is UTF-8 already, so there is nothing to convert: this function and the
    // next both replace malformed bytes by "?" and leave the rest.
    return CString(SanitizeUtf8(szText, std::strlen(szText)));
}

CString CTXml::Utf8ToAnsi(LPCTSTR szText) {
    if (!szText) return CString();
    return CString(SanitizeUtf8(szText, std::strlen(szText)));
}

// ---------------------------------------------------------------- files

namespace {

bool DeclaresUtf8(const char* text) {
    CString enc = CTXml::GetDeclaredEncoding(text);
    // A text without a declared encoding counts as UTF-8. Reading and writing both ask this
    // function, so they agree on the form of a document.
    return enc.IsEmpty() || enc.Left(5).CompareNoCase("UTF-8") == 0;
}

// The whole file in bytes: read straight into a buffer of the file's size, so
// that the bytes are copied once. False with the note on failure.
bool ReadWholeFile(const char* szPath, std::string& bytes, CString& strNote) {
    int fd = szPath ? ::open(szPath, O_RDONLY | O_CLOEXEC) : -1;
    // Nothing was opened for a null path, so errno is set by hand for the note below.
    if (!szPath) errno = ENOENT;
    struct stat st;
    bool bOk = false;
    if (fd < 0) {
        strNote = ErrnoText(errno);
    } else if (::fstat(fd, &st) != 0) {
        strNote = ErrnoText(errno);
    } else if (S_ISDIR(st.st_mode)) {
        strNote = ErrnoText(EISDIR);
    } else if (S_ISREG(st.st_mode) && st.st_size > off_t(CTXml::kMaxDocLength)) {
        strNote = "File too large";
    } else {
        // The size is a first guess: a file that grows while it is read, or one
        // that tells no size, is read on in steps up to the limit.
        size_t nHave = 0;
        // The one byte more than the size lets the final read return 0 without the buffer having
        // to grow: a file of 100 bytes fills 100 of 101, and the next read reports the end.
        bytes.resize(S_ISREG(st.st_mode) ? size_t(st.st_size) + 1 : size_t(65536));
        bOk = true;
        for (;;) {
            if (nHave == bytes.size()) {
                // The buffer may grow to one byte beyond the limit. If even that byte is filled,
                // the file is too large.
                if (bytes.size() > size_t(CTXml::kMaxDocLength)) {
                    strNote = "File too large";
                    bOk = false;
                    break;
                }
                bytes.resize(std::min(bytes.size() * 2, size_t(CTXml::kMaxDocLength) + 1));
            }
            ssize_t r = ::read(fd, &bytes[nHave], bytes.size() - nHave);
            if (r < 0) {
                // A read interrupted by a signal is no failure and is simply made again.
                if (errno == EINTR) continue;
                strNote = ErrnoText(errno);
                bOk = false;
                break;
            }
            if (r == 0) break;
            nHave += size_t(r);
        }
        if (bOk && nHave > size_t(CTXml::kMaxDocLength)) {
            strNote = "File too large";
            bOk = false;
        }
        bytes.resize(bOk ? nHave : 0);
    }
    if (fd >= 0) ::close(fd);
    return bOk;
}

// The file's bytes to the in-memory text: the byte-order mark decides the form,
// then the declaration. Text that needs no conversion is taken over as it is.
void DecodeFileBytes(std::string&& bytes, std::string& strDoc, UINT& nFlags, CString& strNote) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // The flags set here let a later save write the same form again, so each of the three branches
    // clears what does not apply to it.
    if (bytes.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        nFlags |= CTXml::DF_UTF16LE;
        nFlags &= ~UINT(CTXml::DF_UTF8BOM);
        size_t nWide = (bytes.size() - 2) / 2;
        std::u16string wide(nWide, u'\0');
        // The low byte comes first: the bytes 41 00 give the character A. An odd last byte has no
        // partner, is left out by the division above and is mentioned in the note.
        for (size_t k = 0; k < nWide; ++k) wide[k] = char16_t(b[2 + 2 * k] | (b[3 + 2 * k] << 8));
        strDoc = CString::FromUtf16(wide).str();
        strNote.Format("%s%d wide chars to %d bytes", "UTF-16LE BOM + ", int(nWide), int(strDoc.size()));
        // Every character has a form in memory; what cannot be kept is said.
        int nBad = 0;
        for (size_t k = 0; k < nWide; ++k) {
            char16_t w = wide[k];
            // A high surrogate directly followed by a low one is a whole character and both are
            // passed; any other surrogate is counted as unpaired.
            if (w >= 0xD800 && w <= 0xDBFF && k + 1 < nWide && wide[k + 1] >= 0xDC00 && wide[k + 1] <= 0xDFFF)
                ++k;
            else if (w >= 0xD800 && w <= 0xDFFF)
                ++nBad;
        }
        if (nBad) strNote.AppendFormat(" (%d unpaired surrogates replaced)", nBad);
        if (bytes.size() % 2) strNote += " (odd last byte dropped)";
        return;
    }
    const char* pPrefix = "";
    size_t nSkip = 0;
    if (bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        nFlags |= CTXml::DF_UTF8BOM;
        nFlags &= ~UINT(CTXml::DF_UTF16LE);
        pPrefix = "UTF-8 BOM + ";
        nSkip = 3;
    } else {
        nFlags &= ~UINT(CTXml::DF_UTF16LE | CTXml::DF_UTF8BOM);
    }
    // content points into bytes, so it must not be used after the move at the end. The string's
    // own terminator also ends the text for DeclaresUtf8.
    const char* content = bytes.data() + nSkip;
    const size_t nContent = bytes.size() - nSkip;
    strNote.Format("%s%d bytes", pPrefix, int(nContent));
    // Valid UTF-8, and windows-1252 without a byte above 0x7F, read unchanged.
    bool bSame;
    if (DeclaresUtf8(content)) {
        bSame = IsValidUtf8(content, nContent);
        if (!bSame) strDoc = SanitizeUtf8(content, nContent);
    } else {
        bSame = AsciiRun(content, nContent) == nContent;
        if (!bSame) strDoc = FromCp1252(content, nContent);
    }
    // Unchanged text is handed over without a copy; just the byte-order mark is cut off first.
    if (bSame) {
        if (nSkip) bytes.erase(0, nSkip);
        strDoc = std::move(bytes);
    }
}

BOOL ReadTextBytes(LPCTSTR szPath, std::string& strDoc, CString* pstrNote, UINT* pnDocFlags) {
    CString strNote;
    UINT nFlags = pnDocFlags ? *pnDocFlags : 0;
    std::string bytes;
    BOOL bOk = ReadWholeFile(szPath, bytes, strNote);
    // Runs after a successful read alone, so a failure leaves strDoc untouched and gives the flags
    // back as they came.
    if (bOk) DecodeFileBytes(std::move(bytes), strDoc, nFlags, strNote);
    if (pstrNote) *pstrNote = strNote;
    if (pnDocFlags) *pnDocFlags = nFlags;
    return bOk;
}

// Turns the in-memory text into the form named by the flags and the declaration. UTF-16LE comes
// first and does not ask for the declaration; the other forms follow the declared encoding. The
// flags are read and not written back. The note tells the sizes, or the error when writing failed.
BOOL WriteTextBytes(LPCTSTR szPath, const std::string& strDoc, CString* pstrNote, UINT* pnDocFlags) {
    namespace wa = morvalen::winapi;
    UINT nFlags = pnDocFlags ? *pnDocFlags : 0;
    CString strNote;
    const std::string strTarget = szPath && *szPath ? szPath : "";
    wa::AtomicResult written;
    if (nFlags & CTXml::DF_UTF16LE) {
        std::u16string wide = CString(strDoc).ToUtf16();
        std::string bytes;
        bytes.reserve(2 + wide.size() * 2);
        bytes += char(0xFF);
        bytes += char(0xFE);
        // Low byte first, matching the mark FF FE in front: A is written as 41 00.
        for (char16_t w : wide) {
            bytes += char(w & 0xFF);
            bytes += char(w >> 8);
        }
        strNote.Format("%d bytes to %s%d wide chars", int(strDoc.size()), "UTF-16LE BOM + ", int(wide.size()));
        written = wa::WriteFileAtomic(strTarget, bytes);
    } else {
        const char* pPrefix = (nFlags & CTXml::DF_UTF8BOM) ? "UTF-8 BOM + " : "";
        // Text that is its own file form (valid UTF-8 under a UTF-8 declaration,
        // plain ASCII under another) is written from the document as it stands.
        std::string converted;
        // Points at the document itself and is turned to the converted copy just when a conversion
        // is needed, so the usual text is written without being copied.
        const std::string* pContent = &strDoc;
        if (DeclaresUtf8(strDoc.c_str())) {
            if (!IsValidUtf8(strDoc.data(), strDoc.size()))
                pContent = &(converted = SanitizeUtf8(strDoc.data(), strDoc.size()));
        } else if (AsciiRun(strDoc.data(), strDoc.size()) != strDoc.size()) {
            pContent = &(converted = ToCp1252(strDoc));
        }
        strNote.Format("%s%d bytes", pPrefix, int(pContent->size()));
        // A failure leaves the old file as it was (see platform/winapi/atomicfile.h).
        if (*pPrefix) {
            wa::AtomicFile file;
            // The mark is written as a piece of its own, so the text need not be copied behind it.
            // Commit is reached when all the steps before it succeeded; the result is fetched in
            // either case.
            if (file.Open(strTarget) && file.Write("\xEF\xBB\xBF", 3) && file.Write(*pContent)) file.Commit();
            written = file.Result();
        } else {
            written = wa::WriteFileAtomic(strTarget, *pContent);
        }
    }
    BOOL bOk = written.Ok();
    if (!bOk) strNote = written.Text().c_str();
    if (pstrNote) *pstrNote = strNote;
    return bOk;
}

}  // namespace

BOOL CTXml::ReadTextFile(LPCTSTR szPath, CString& strDoc, CString* pstrNote, UINT* pnDocFlags) {
    std::string text;
    BOOL bOk = ReadTextBytes(szPath, text, pstrNote, pnDocFlags);
    // The caller's text is replaced after a successful read alone.
    if (bOk) strDoc = CString(std::move(text));
    return bOk;
}

BOOL CTXml::WriteTextFile(LPCTSTR szPath, const CString& strDoc, CString* pstrNote, UINT* pnDocFlags) {
    return WriteTextBytes(szPath, strDoc.str(), pstrNote, pnDocFlags);
}
