// The structure reader of CTPdfParser: cross-reference data, the page tree and
// the token functions.
#include "document/pdf/pdfparser.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "document/pdf/pdfparser_impl.h"
#include "raster/traster.h"

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The length is compared first, so a word cut off by the end of the data does not match and
// nothing beyond end is read.
bool StartsWith(const char* p, const char* end, const char* word) {
    const size_t n = std::strlen(word);
    return size_t(end - p) >= n && std::memcmp(p, word, n) == 0;
}

// Number tokens this long or longer are refused.
constexpr int MAX_NUMBER_TOKEN = 256;
// Hexadecimal string digits taken at most.
constexpr size_t MAX_HEX_DIGITS = 1000000;

}  // namespace

// --- token functions ---------------------------------------------------------

void CTPdfParser::SkipWhite(const char*& p, const char* end, bool backward) {
    // Going backwards, p stops on a byte that is not white or on the limit itself, whatever stands
    // there.
    if (backward) {
        // end is the lower limit here.
        while (p > end && IsWhite(*p)) --p;
        return;
    }
    while (p < end && IsWhite(*p)) ++p;
}

// Reads one value and leaves p behind it. The caller owns the result, which is not null: the end
// of the data, an unknown character or an overlong number gives a plain CJValue. Strings, names,
// hexadecimal strings and references all come back as CJString, so the caller must know from the
// context which it has. Arrays and dictionaries raise nesting by one per level, which bounds the
// recursion.
CJValue* CTPdfParser::ParseValue(const char*& p, const char* end, int nesting) {
    SkipWhite(p, end);
    if (p >= end) return new CJValue();
    if (nesting > MAX_NESTING) throw PdfParseFault();
    const char c = *p;
    if (c == '(') {
        const char* start = ++p;
        while (p < end && *p != ')') ++p;
        CString text(start, int(p - start));
        if (p < end) ++p;
        return new CJString(text);
    }
    if (c == '/') {
        // strchr also finds the zero that ends its own list, so a zero byte ends a name as well.
        const char* start = ++p;
        while (p < end && !std::strchr("\r\n /[]<>(", *p)) ++p;
        return new CJString(CString(start, int(p - start)));
    }
    if (c == '<') {
        if (p + 1 < end && p[1] == '<') return ParseDictionary(p, end, nesting + 1);
        ++p;
        // The digits stay text and are not turned into bytes. Those over the limit are dropped but
        // still passed over, so p ends behind the closing bracket all the same. An odd count is
        // filled up with a 0: ABC becomes ABC0.
        std::string digits;
        while (p < end && *p != '>') {
            if (!IsWhite(*p) && digits.size() < MAX_HEX_DIGITS) digits += *p;
            ++p;
        }
        if (p < end) ++p;
        if (digits.size() % 2) digits += '0';
        return new CJString(CString(digits.c_str(), int(digits.size())));
    }
    if (c == '[') return ParseArray(p, end, nesting + 1);
    if (StartsWith(p, end, "true")) {
        p += 4;
        return new CJBool(true);
    }
    if (StartsWith(p, end, "false")) {
        p += 5;
        return new CJBool(false);
    }
    if (StartsWith(p, end, "null")) {
        p += 4;
        // A null is the string "null", so a dictionary key with this value still counts as
        // present.
        return new CJString(CString("null"));
    }
    if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
        const char* start = p;
        if (c == '-') ++p;
        while (p < end && (*p == '.' || (*p >= '0' && *p <= '9'))) ++p;
        const int length = int(p - start);
        // p is already behind the refused token, so the caller can read on from there.
        if (length >= MAX_NUMBER_TOKEN) return new CJValue();
        const std::string token(start, size_t(length));
        // A reference is a number followed by a one-digit generation and R, with single spaces:
        // "12 0 R" becomes the string "12", which callers turn back into an object number with
        // atoi or AsInt. Without the R, as in "12 0 obj", the 12 is a plain number and p stays
        // before the space.
        if (end - p >= 4 && p[0] == ' ' && p[1] >= '0' && p[1] <= '9' && p[2] == ' ' && p[3] == 'R') {
            p += 4;
            return new CJString(CString(token.c_str(), length));
        }
        return new CJNumber(std::atof(token.c_str()));
    }
    // Stepping over the unknown byte keeps the loops in ParseArray and ParseDictionary moving;
    // without it they would meet the same byte forever.
    ++p;
    return new CJValue();
}

// Expects p on "<<". Besides the closing ">>" it passes a following "stream" keyword with its line
// end, so for a stream object p is left on the first data byte. ReadXrefSection and ReadObjectAt
// compute file offsets from that position.
CJObject* CTPdfParser::ParseDictionary(const char*& p, const char* end, int nesting) {
    if (nesting > MAX_NESTING) throw PdfParseFault();
    std::unique_ptr<CJObject> dict(new CJObject());
    p = std::min(p + 2, end);
    for (;;) {
        if (p >= end || *p == '>') break;
        SkipWhite(p, end);
        if (p >= end || StartsWith(p, end, ">>")) break;
        std::unique_ptr<CJValue> key(ParseValue(p, end, nesting));
        std::unique_ptr<CJValue> value(ParseValue(p, end, nesting));
        // release hands the value over to the dictionary. When the key is not a string, both are
        // freed here and reading goes on with the next pair.
        if (key->GetType() == CJValue::JSTRING) dict->Set(key->GetRef().AsString(), value.release());
    }
    if (StartsWith(p, end, ">>")) p += 2;
    SkipWhite(p, end);
    if (StartsWith(p, end, "stream")) {
        p += 6;
        // Passes "\r\n" or a lone "\n" and no further white space, because the next byte already
        // belongs to the stream data.
        if (p < end && *p == '\r') ++p;
        if (p < end) ++p;
    }
    return dict.release();
}

// Expects p on the opening bracket. If the closing one is missing, the elements read up to the end
// of the data are returned.
CJArray* CTPdfParser::ParseArray(const char*& p, const char* end, int nesting) {
    if (nesting > MAX_NESTING) throw PdfParseFault();
    std::unique_ptr<CJArray> array(new CJArray());
    if (p < end) ++p;
    for (;;) {
        SkipWhite(p, end);
        if (p >= end) break;
        if (*p == ']') {
            ++p;
            break;
        }
        array->Add(ParseValue(p, end, nesting));
    }
    return array.release();
}

// Returns the object number, or -1 when no number stands at p. For "12 0 obj" the value read is
// 12, and the 6 bytes passed after it are " 0 obj", so the generation has one digit.
int CTPdfParser::SkipObjectHeader(const char*& p, const char* end) {
    std::unique_ptr<CJValue> number(ParseValue(p, end));
    if (number->GetType() != CJValue::JNUMBER) return -1;
    const int n = number->GetRef().AsInt();
    p = std::min(p + 6, end);
    SkipWhite(p, end);
    return n;
}

// Null unless the text begins, after white space, with a dictionary; the caller owns the result.
CJObject* CTPdfParser::ParseSourceDictionary(const CString& strSource) {
    const char* p = strSource.GetString();
    const char* end = p + strSource.GetLength();
    SkipWhite(p, end);
    if (!StartsWith(p, end, "<<")) return nullptr;
    return ParseDictionary(p, end);
}

// --- construction ------------------------------------------------------------

CTPdfParser::CTPdfParser(CTPdfParserOwner* pOwner) : m_pOwner(pOwner) {
    m_window[0] = m_window[WINDOW] = 0;
    try {
        Parse();
    } catch (...) {
        // Any fault of the file: no page list, the reader renders through the kit.
        m_aPages.clear();
        m_xref.clear();
        m_bHasPages = FALSE;
    }
}

// The parser owns the raster that ExtractPageImage stores, until it is replaced or the parser
// goes.
CTPdfParser::~CTPdfParser() { delete m_pPageRaster; }

// Loads the one window that all file reading here shares, so pointers into it are void after the
// next call. m_nFileSize must be set beforehand, since an offset outside the file is a fault. The
// zero behind the last byte read ends the text even when the read is short.
int CTPdfParser::FillWindow(CFile& file, int64_t offset) {
    if (offset < 0 || offset >= m_nFileSize) throw PdfParseFault();
    file.Seek(offset, CFile::begin);
    m_nWindowLength = int(file.Read(m_window, WINDOW));
    m_window[m_nWindowLength] = 0;
    m_window[WINDOW] = 0;
    return m_nWindowLength;
}

// Works from the end of the file: "startxref" gives the newest cross-reference section, the
// sections give the root object, that names the page tree, and the tree gives the page list. Each
// early return leaves the page list empty. The file is closed before the tree is read because the
// object texts then come from the owner.
void CTPdfParser::Parse() {
    if (!m_pOwner) return;
    CFile file;
    if (!file.Open(m_pOwner->GetPath(), CFile::modeRead | CFile::shareDenyNone)) return;
    m_nFileSize = int64_t(file.GetLength());
    // Only the last 100 bytes are searched, backwards; a keyword starting at
    // their first byte does not count.
    const int64_t tailLength = std::min<int64_t>(100, m_nFileSize);
    // The keyword has 9 bytes and needs one before it, so a shorter file cannot match.
    if (tailLength < 10) return;
    char tail[101];
    file.Seek(m_nFileSize - tailLength, CFile::begin);
    const int got = int(file.Read(tail, UINT(tailLength)));
    tail[got] = 0;
    int found = -1;
    // The search starts at the last place where 9 bytes fit, so of several keywords the last one
    // in the file wins.
    for (int i = got - 9; i >= 1; --i) {
        if (std::memcmp(tail + i, "startxref", 9) == 0) {
            found = i;
            break;
        }
    }
    if (found < 0) return;
    const char* p = tail + found + 9;
    const char* end = tail + got;
    SkipWhite(p, end);
    std::unique_ptr<CJValue> offset(ParseValue(p, end));
    if (offset->GetType() != CJValue::JNUMBER) return;
    ReadXrefSection(file, offset->GetRef().AsInt());
    file.Close();

    if (m_nRoot == 0) return;
    std::unique_ptr<CJObject> catalog(FetchDictionary(m_nRoot));
    if (!catalog) return;
    // The reference reads as its object number: "3 0 R" gives "3".
    const CString pages = catalog->GetText("Pages");
    if (pages.IsEmpty()) return;
    std::vector<int> list;
    m_bHasPages = ReadPageTree(std::atoi(pages.GetString()), list, 0);
    m_aPages.swap(list);
}

// A positive value is a file offset; a negative one is the negated number of the object stream
// that holds the object. ReadObjectAt reads objects with positive values.
void CTPdfParser::AddEntry(int nObject, int nValue) {
    // Sections are read newest first: an entry already there stays.
    m_xref.emplace(nObject, nValue);
}

// Follows the chain of Prev offsets in a loop, reading a table or a stream at each stop, until a
// section has no Prev. Anything malformed throws, and the constructor then drops all that was
// collected.
void CTPdfParser::ReadXrefSection(CFile& file, int64_t offset) {
    for (int depth = 0;; ++depth) {
        // The set of visited offsets stops a chain that leads back to itself; the depth limit
        // stops one that is merely too long.
        if (depth >= MAX_DEPTH || !m_visitedSections.insert(offset).second) throw PdfParseFault();
        FillWindow(file, offset);
        const char* p = m_window;
        const char* end = m_window + m_nWindowLength;
        std::unique_ptr<CJObject> dict;
        if (StartsWith(p, end, "xref")) {
            // Classic table. fileNext is the file offset of the byte after the window.
            int64_t fileNext = offset + m_nWindowLength;
            p += 4;
            SkipWhite(p, end);
            // Each round takes one subsection: "0 6" announces six entries, for the objects 0 to
            // 5.
            while (!StartsWith(p, end, "trailer")) {
                std::unique_ptr<CJValue> first(ParseValue(p, end));
                std::unique_ptr<CJValue> count(ParseValue(p, end));
                if (first->GetType() != CJValue::JNUMBER || count->GetType() != CJValue::JNUMBER)
                    throw PdfParseFault();
                const int nFirst = first->GetRef().AsInt();
                const int nCount = count->GetRef().AsInt();
                if (nFirst < 0 || nCount < 0) throw PdfParseFault();
                for (int i = 0; i < nCount; ++i) {
                    // A standard entry is 20 bytes long, so 50 bytes hold the next one whole with
                    // room to spare. At the end of the file there is nothing to add and the rest
                    // is parsed as it is.
                    if (end - p < 50 && fileNext < m_nFileSize) {
                        // Refill: the bytes left move to the front, the file fills the rest.
                        const int left = int(end - p);
                        // The bytes kept may overlap their new place, hence memmove.
                        std::memmove(m_window, p, size_t(left));
                        file.Seek(fileNext, CFile::begin);
                        const int more = int(file.Read(m_window + left, UINT(WINDOW - left)));
                        fileNext += more;
                        m_nWindowLength = left + more;
                        m_window[m_nWindowLength] = 0;
                        p = m_window;
                        end = m_window + m_nWindowLength;
                    }
                    std::unique_ptr<CJValue> entry(ParseValue(p, end));
                    std::unique_ptr<CJValue> generation(ParseValue(p, end));
                    if (entry->GetType() != CJValue::JNUMBER || generation->GetType() != CJValue::JNUMBER)
                        throw PdfParseFault();
                    SkipWhite(p, end);
                    if (p >= end) throw PdfParseFault();
                    const int value = entry->GetRef().AsInt();
                    // Free entries, and used ones with offset 0, are passed over but still counted
                    // by i, so the later object numbers stay right.
                    if (*p == 'n' && value != 0) {
                        if (value < 0 || value >= m_nFileSize) throw PdfParseFault();
                        if (int64_t(nFirst) + i <= INT32_MAX) AddEntry(nFirst + i, value);
                    }
                    ++p;
                }
                SkipWhite(p, end);
                if (p >= end) throw PdfParseFault();
            }
            p += 7;
            SkipWhite(p, end);
            if (!StartsWith(p, end, "<<")) throw PdfParseFault();
            dict.reset(ParseDictionary(p, end));
        } else {
            // Cross-reference stream.
            if (SkipObjectHeader(p, end) < 0) return;
            if (!StartsWith(p, end, "<<")) throw PdfParseFault();
            dict.reset(ParseDictionary(p, end));
            std::vector<BYTE> rows;
            // p is on the first data byte, so its distance from the window's start plus offset is
            // the place of the data in the file. A stream that does not decode adds no entries,
            // but the Root and Prev of its dictionary are still used below.
            if (DecodeXrefStream(file, offset + (p - m_window), dict.get(), rows)) {
                const CJArray* w = dynamic_cast<const CJArray*>(dict->Get("W"));
                if (!w || w->GetSize() < 2) throw PdfParseFault();
                int64_t width = 0;
                int widths[2] = {0, 0};
                for (INT_PTR i = 0; i < w->GetSize(); ++i) {
                    const int n = w->GetAt(i)->GetRef().AsInt();
                    // At most 8 bytes per field, so that the field read below fits in 64 bits.
                    if (n < 0 || n > 8) throw PdfParseFault();
                    if (i < 2) widths[i] = n;
                    // Fields after the second are not read but count towards the row width.
                    width += n;
                }
                if (width == 0) throw PdfParseFault();
                // An incomplete last row is dropped.
                const int64_t rowCount = int64_t(rows.size()) / width;
                std::vector<int> numbers;
                if (const CJArray* index = dynamic_cast<const CJArray*>(dict->Get("Index"))) {
                    // Index holds pairs of first number and count: [0 1 20 2] gives the numbers 0,
                    // 20 and 21 to the first three rows.
                    for (INT_PTR i = 0; i + 1 < index->GetSize(); i += 2) {
                        const int first = index->GetAt(i)->GetRef().AsInt();
                        const int count = index->GetAt(i + 1)->GetRef().AsInt();
                        // Checked before the numbers are added, so every number has a row to read.
                        // The sums are 64-bit because two large ints would overflow.
                        if (first < 0 || count < 0 || int64_t(numbers.size()) + count > rowCount ||
                            int64_t(first) + count > INT32_MAX)
                            throw PdfParseFault();
                        for (int k = 0; k < count; ++k) numbers.push_back(first + k);
                    }
                } else {
                    for (int64_t k = 0; k < rowCount && k <= INT32_MAX; ++k) numbers.push_back(int(k));
                }
                for (size_t r = 0; r < numbers.size(); ++r) {
                    const BYTE* row = rows.data() + int64_t(r) * width;
                    const int type = row[0];
                    if (type == 0) continue;
                    uint64_t field = 0;
                    // The highest byte comes first. With W = [1 2 1] a row is 4 bytes, and 01 02
                    // 58 00 is type 1 with the field 0x0258, so the object is at offset 600.
                    for (int k = 0; k < widths[1]; ++k) field = (field << 8) | row[widths[0] + k];
                    if (type == 2) {
                        // The field is the number of an object stream and is stored negated, so it
                        // must fit in an int: 15 becomes -15.
                        if (field > uint64_t(INT32_MAX)) throw PdfParseFault();
                        AddEntry(numbers[r], -int(field));
                    } else {
                        if (field >= uint64_t(m_nFileSize)) throw PdfParseFault();
                        AddEntry(numbers[r], int(field));
                    }
                }
            }
        }
        // The newest section that names a root decides; older ones do not replace it.
        if (m_nRoot == 0) {
            const CString root = dict->GetText("Root");
            if (!root.IsEmpty()) m_nRoot = std::atoi(root.GetString());
        }
        const CJValue* prev = dict->Get("Prev");
        if (!prev) return;
        if (prev->GetType() != CJValue::JNUMBER) throw PdfParseFault();
        offset = prev->GetRef().AsInt();
    }
}

// Inflates zlib data whose plain size is not known, by trying again with a larger buffer. out is
// empty when it fails.
BOOL PdfInflate(const BYTE* data, size_t size, std::vector<BYTE>& out) {
    out.clear();
    // size is limited before it is multiplied, so the product cannot wrap for a huge input. 1000
    // bytes start with room for 10000, then 15000, then 22500.
    size_t capacity = std::max<size_t>(size_t(4096), std::min(size, CTPdfParser::MAX_INFLATE) * 10);
    capacity = std::min(capacity, CTPdfParser::MAX_INFLATE);
    for (;;) {
        out.resize(capacity);
        uLongf length = uLongf(capacity);
        const int rc = uncompress(out.data(), &length, data, uLong(size));
        if (rc == Z_OK) {
            out.resize(length);
            return TRUE;
        }
        // A buffer that is too small is worth another round; other errors would come back the
        // same. At MAX_INFLATE growing ends.
        if (rc != Z_BUF_ERROR || capacity >= CTPdfParser::MAX_INFLATE) break;
        capacity = std::min(CTPdfParser::MAX_INFLATE, capacity + capacity / 2);
    }
    out.clear();
    return FALSE;
}

// Reads, inflates and un-predicts the stream at dataOffset into plain rows for ReadXrefSection.
// FALSE leaves rows empty.
BOOL CTPdfParser::DecodeXrefStream(CFile& file, int64_t dataOffset, const CJObject* pDict, std::vector<BYTE>& rows) {
    rows.clear();
    const CJValue* lengthValue = pDict->Get("Length");
    if (!lengthValue) return FALSE;
    const int64_t length = lengthValue->GetRef().AsInt();
    // Tested before the buffer is allocated, so a false length cannot ask for more than the file
    // holds or than MAX_INFLATE.
    if (length <= 0 || dataOffset + length > m_nFileSize || size_t(length) > MAX_INFLATE) return FALSE;
    int columns = 0;
    const CJObject* parms = dynamic_cast<const CJObject*>(pDict->Get("DecodeParms"));
    if (!parms) parms = dynamic_cast<const CJObject*>(pDict->Get("FDecodeParms"));
    if (parms) {
        if (const CJValue* value = parms->Get("Columns")) columns = value->GetRef().AsInt();
    }
    // The stream data may reach past the window: it is read from the file whole.
    std::vector<BYTE> data(static_cast<size_t>(length));
    file.Seek(dataOffset, CFile::begin);
    if (file.Read(data.data(), UINT(length)) != UINT(length)) return FALSE;
    std::vector<BYTE> inflated;
    if (!PdfInflate(data.data(), data.size(), inflated)) return FALSE;
    // Without a Columns value the inflated bytes are taken as the rows themselves.
    if (columns <= 0) {
        rows.swap(inflated);
        return TRUE;
    }
    // Every row is un-predicted as PNG Up, whatever its filter byte says.
    const size_t stride = size_t(columns) + 1;
    // A stored row is one filter byte and the columns. With 4 columns the stride is 5, so 23
    // inflated bytes give 4 rows and the last 3 bytes are dropped.
    const size_t count = inflated.size() / stride;
    rows.assign(count * size_t(columns), 0);
    for (size_t r = 0; r < count; ++r) {
        const BYTE* in = inflated.data() + r * stride + 1;
        BYTE* outRow = rows.data() + r * size_t(columns);
        // The row above is the decoded one, so the rows must be worked through from the top; the
        // first has none and adds 0.
        const BYTE* above = r ? outRow - columns : nullptr;
        // The sum wraps at 256 as PNG requires: 250 stored under 10 gives 4.
        for (int i = 0; i < columns; ++i) outRow[i] = BYTE(in[i] + (above ? above[i] : 0));
    }
    return TRUE;
}

// --- page tree -----------------------------------------------------------------

CJObject* CTPdfParser::FetchDictionary(int nObject) {
    if (!m_pOwner) return nullptr;
    // The text comes from the owner and not through m_xref, so no open file is needed here.
    return ParseSourceDictionary(m_pOwner->GetObjectSource(nObject));
}

// Appends the pages below nObject in reading order. FALSE, for a node that is not of type Pages or
// that added nothing, tells the calling level to enter the object itself as a page. The depth
// limit and the visited set end a tree that loops.
BOOL CTPdfParser::ReadPageTree(int nObject, std::vector<int>& pages, int depth) {
    if (depth >= MAX_DEPTH || !m_visitedNodes.insert(nObject).second) throw PdfParseFault();
    std::unique_ptr<CJObject> node(FetchDictionary(nObject));
    if (!node || node->GetText("Type") != "Pages") {
        // A leaf may be reached again only through a fault of the tree.
        m_visitedNodes.erase(nObject);
        return FALSE;
    }
    const CJValue* countValue = node->Get("Count");
    const int count = countValue ? countValue->GetRef().AsInt() : 0;
    const CJArray* kids = dynamic_cast<const CJArray*>(node->Get("Kids"));
    if (const CJArray* box = dynamic_cast<const CJArray*>(node->Get("MediaBox")); box && box->GetSize() >= 4) {
        // ExtractPageImage falls back on this size when a page has no MediaBox of its own. The
        // array holds two corners, so [10 10 622 802] is 612 by 792.
        m_nDefaultWidth = box->GetAt(2)->GetRef().AsInt() - box->GetAt(0)->GetRef().AsInt();
        m_nDefaultHeight = box->GetAt(3)->GetRef().AsInt() - box->GetAt(1)->GetRef().AsInt();
    }
    if (!kids) return FALSE;
    const size_t before = pages.size();
    for (INT_PTR i = 0; i < kids->GetSize(); ++i) {
        const int kid = std::atoi(kids->GetAt(i)->GetRef().AsString().GetString());
        // When there are as many kids as Count says, they are entered as pages without being
        // fetched, so a flat list of 500 pages costs one fetch. Otherwise each kid is tried as a
        // subtree first.
        if (kids->GetSize() == count || !ReadPageTree(kid, pages, depth + 1)) pages.push_back(kid);
    }
    return pages.size() > before;
}

// --- objects through the table ---------------------------------------------------

CJObject* CTPdfParser::ReadObjectAt(CFile& file, int nObject, int64_t* pAfter) {
    // Taken anew from the file the caller opened, because the offset checks here, in FillWindow
    // and in ReadStreamBytes rest on it.
    m_nFileSize = int64_t(file.GetLength());
    const auto it = m_xref.find(nObject);
    // An entry of 0 or less has no file offset of its own; the object is then reported as null.
    if (it == m_xref.end() || it->second <= 0 || it->second >= m_nFileSize) return nullptr;
    FillWindow(file, it->second);
    const char* p = m_window;
    const char* end = m_window + m_nWindowLength;
    if (SkipObjectHeader(p, end) < 0 || !StartsWith(p, end, "<<")) return nullptr;
    CJObject* dict = ParseDictionary(p, end);
    // For a stream object this is the file offset of its first data byte, which ReadStreamBytes
    // reads from.
    if (pAfter) *pAfter = it->second + (p - m_window);
    return dict;
}

CJObject* CTPdfParser::ReadObjectDictionary(CFile& file, int nObject) {
    return ReadObjectAt(file, nObject, nullptr);
}

// Gives the first count bytes of the stream as stored, with no filter undone. count comes from the
// caller, which may ask for less than the whole stream, as the palette reading does.
BOOL CTPdfParser::ReadStreamBytes(CFile& file, int nObject, int64_t count, std::vector<BYTE>& out) {
    out.clear();
    int64_t start = 0;
    std::unique_ptr<CJObject> dict(ReadObjectAt(file, nObject, &start));
    // Checked against the file before out is sized; the 32-bit limit is there because Read takes a
    // UINT.
    if (!dict || count < 0 || start + count > m_nFileSize || count > int64_t(UINT32_MAX)) return FALSE;
    out.resize(size_t(count));
    file.Seek(start, CFile::begin);
    // A count of 0 succeeds with an empty out.
    if (count && file.Read(out.data(), UINT(count)) != UINT(count)) {
        out.clear();
        return FALSE;
    }
    return TRUE;
}

// Takes a number given directly or through a reference: for "8 0 R" the owner's text of object 8
// is parsed, and 1234 there gives 1234. One step is followed, so a reference to another reference
// fails. nValue is untouched on FALSE, which lets callers preset a default.
BOOL CTPdfParser::GetIntValue(const CJObject* pDict, const CString& strKey, int& nValue) {
    const CJValue* value = pDict ? pDict->Get(strKey) : nullptr;
    if (!value) return FALSE;
    if (value->GetType() == CJValue::JNUMBER) {
        nValue = value->GetRef().AsInt();
        return TRUE;
    }
    if (value->GetType() != CJValue::JSTRING || !m_pOwner) return FALSE;
    const CString source = m_pOwner->GetObjectSource(value->GetRef().AsInt());
    const char* p = source.GetString();
    std::unique_ptr<CJValue> target(ParseValue(p, p + source.GetLength()));
    if (target->GetType() != CJValue::JNUMBER) return FALSE;
    nValue = target->GetRef().AsInt();
    return TRUE;
}
