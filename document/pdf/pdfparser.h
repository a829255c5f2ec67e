// CTPdfParser: the part of a PDF file's structure the PDF reader needs to show
// single-image pages itself. It reads the cross-reference data (classic tables,
// cross-reference streams, incremental updates through Prev) from the file and
// walks the page tree; catalogue, page-tree nodes, page dictionaries and
// indirect values come as source text from the reader's PDF kit. Parsed
// objects are JSON values (common/jvalue.h): dictionaries CJObject, arrays
// CJArray, names, strings and references CJString, numbers CJNumber.
//
// The parser is partial and gives up silently: any fault of the file leaves
// no page list, and the reader then renders every page through the kit.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "afxfile.h"
#include "afxstr.h"
#include "common/jvalue.h"
#include "wintypes.h"

class CTRaster;

// What the parser needs of the reader that owns it.
class CTPdfParserOwner {
public:
    virtual ~CTPdfParserOwner() = default;
    // The PDF file's path.
    virtual CString GetPath() const = 0;
    // The source text of an object by number, beginning with its value ("<<"
    // first for a dictionary); empty when the kit has no such object.
    virtual CString GetObjectSource(int nObject) = 0;
    // The page rotation as an angle: 0, pi/2, pi or 3pi/2.
    virtual double GetRotationAngle() const = 0;
};

class CTPdfParser {
public:
    // Bytes of the file one read puts into the parse window (a NUL follows).
    static constexpr int WINDOW = 9999;
    // Sections chained by Prev and levels of the page tree followed at most.
    static constexpr int MAX_DEPTH = 64;
    // The largest buffer an inflate may grow to.
    static constexpr size_t MAX_INFLATE = size_t(64) << 20;
    // Nested arrays and dictionaries a value may have.
    static constexpr int MAX_NESTING = 200;

    // Reads the whole structure; never throws.
    explicit CTPdfParser(CTPdfParserOwner* pOwner);
    ~CTPdfParser();
    CTPdfParser(const CTPdfParser&) = delete;
    CTPdfParser& operator=(const CTPdfParser&) = delete;

    // --- what construction found ------------------------------------------
    const std::vector<int>& GetPageList() const { return m_aPages; }
    BOOL HasPages() const { return m_bHasPages; }
    int GetDefaultPageWidth() const { return m_nDefaultWidth; }
    int GetDefaultPageHeight() const { return m_nDefaultHeight; }
    // Object number -> offset of its header; negated object-stream number for
    // objects inside an object stream.
    const std::map<int, int>& GetXrefTable() const { return m_xref; }
    int GetRoot() const { return m_nRoot; }
    // The current page decoded from its single image, or null; owned here.
    CTRaster* GetPageRaster() const { return m_pPageRaster; }

    // --- reading objects through the table --------------------------------
    // The dictionary of an object in the file; null when the object is not in
    // the table, lies inside an object stream or is no dictionary. The caller
    // owns the result.
    CJObject* ReadObjectDictionary(CFile& file, int nObject);
    // count raw (undecoded) bytes of an object's stream data; FALSE when the
    // object cannot be read or the bytes run past the end of the file.
    BOOL ReadStreamBytes(CFile& file, int nObject, int64_t count, std::vector<BYTE>& out);
    // The integer of a member, following an indirect reference through the
    // kit; FALSE when the member is absent or is no number.
    BOOL GetIntValue(const CJObject* pDict, const CString& strKey, int& nValue);

    // Decodes the page's single image into the page raster (pdfimage.cpp);
    // TRUE when the page raster exists afterwards.
    BOOL ExtractPageImage(int nPage);

    // --- token functions ------------------------------------------------------
    // Each works on a cursor inside [cursor, end) and never reads at or past
    // end; an input that ends early ends the token there.
    static void SkipWhite(const char*& p, const char* end, bool backward = false);
    // The value at the cursor (white space skipped first), owned by the
    // caller; never null (a null value for anything unknown).
    static CJValue* ParseValue(const char*& p, const char* end, int nesting = 0);
    static CJObject* ParseDictionary(const char*& p, const char* end, int nesting = 0);
    static CJArray* ParseArray(const char*& p, const char* end, int nesting = 0);
    // Steps over "n g obj"; the object number, or -1 when none is there.
    static int SkipObjectHeader(const char*& p, const char* end);
    // A kit source text parsed as a dictionary; null when it is none.
    static CJObject* ParseSourceDictionary(const CString& strSource);

private:
    void Parse();
    // Reads at most WINDOW bytes at offset into the window; the count read.
    int FillWindow(CFile& file, int64_t offset);
    void ReadXrefSection(CFile& file, int64_t offset);
    // The rows of a cross-reference stream whose data starts at file offset
    // dataOffset; FALSE when they cannot be inflated.
    BOOL DecodeXrefStream(CFile& file, int64_t dataOffset, const CJObject* pDict, std::vector<BYTE>& rows);
    BOOL ReadPageTree(int nObject, std::vector<int>& pages, int depth);
    // The kit's source of an object parsed as a dictionary (null: none).
    CJObject* FetchDictionary(int nObject);
    // Seeks to the object's entry and steps over its header and dictionary:
    // the dictionary and the file offset of the byte after it.
    CJObject* ReadObjectAt(CFile& file, int nObject, int64_t* pAfter);
    void AddEntry(int nObject, int nValue);

    CTPdfParserOwner* m_pOwner;
    char m_window[WINDOW + 1];
    int m_nWindowLength = 0;
    int64_t m_nFileSize = 0;
    std::map<int, int> m_xref;
    std::vector<int> m_aPages;
    std::set<int64_t> m_visitedSections;
    std::set<int> m_visitedNodes;
    int m_nDefaultWidth = 0;
    int m_nDefaultHeight = 0;
    int m_nRoot = 0;
    CTRaster* m_pPageRaster = nullptr;
    BOOL m_bHasPages = FALSE;
};

// Inflates zlib data: the buffer starts at max(10 x size, 4 KiB) and grows by
// half while it is too small, up to CTPdfParser::MAX_INFLATE. FALSE on any
// failure, out then empty.
BOOL PdfInflate(const BYTE* data, size_t size, std::vector<BYTE>& out);
