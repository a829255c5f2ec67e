// CTXml: the XML document of the program. The whole document is one text string;
// beside it an index of the elements found in that text makes navigation cheap.
// Every change is a splice of the text followed by a shift of the index, so a
// document is never re-parsed after an edit.
//
// In memory the text is the program's own string form (UTF-8). The file form is
// decided when a file is read or written: UTF-16LE with byte-order mark, UTF-8
// (with or without its mark), or windows-1252 for a file whose declaration names
// another encoding (the declaration this class writes says "windows-1252").
//
// Reading: construct from text or path, FindElem the root, IntoElem, loop FindElem
// over the children with GetAttrib and GetData, OutOfElem.
// Writing: an empty CTXml, AddElem the root, SetAttrib, IntoElem, AddElem the
// children, OutOfElem, then Save or GetDoc. One element per line, CR LF line ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "afxstr.h"
#include "wintypes.h"

class CTXml {
public:
    // Document flags (GetDocFlags).
    enum {
        DF_UTF16LE = 1,   // the file was UTF-16LE with byte-order mark; Save writes it so
        DF_CHANGED = 2,   // the text was changed after loading
        DF_UTF8BOM = 4,   // the file had a UTF-8 byte-order mark; Save writes it again
    };
    // AddElem flags.
    enum {
        AE_CDATA = 0x1,        // value as a CDATA section instead of escaped text
        AE_SPACE_EMPTY = 0x4,  // empty element written "<name />"
        AE_NO_END = 0x10,      // start tag only, no end tag (no value allowed)
        AE_CHILD = 0x4000,     // add as a child of the current element
    };
    // EscapeText flags.
    enum {
        ES_KEEP_REFS = 0x8,    // keep an ampersand that starts a well-formed reference
        ES_QUOTES = 0x100,     // also escape ' and " (attribute values)
    };

    // An empty document (error text "Empty document").
    CTXml();
    // Loads the file the argument names; when it names no file, or the file cannot
    // be read or is not well-formed, the argument itself is parsed as XML text.
    // An argument that begins with "<" (after blanks) is always taken as text.
    explicit CTXml(LPCTSTR szTextOrPath);
    explicit CTXml(const CString& strTextOrPath);
    CTXml(const CTXml&) = default;
    CTXml& operator=(const CTXml&) = default;
    ~CTXml();

    BOOL Load(LPCTSTR szPath);
    BOOL SetDoc(LPCTSTR szDoc);
    BOOL SetDoc(const CString& strDoc);
    BOOL Save(LPCTSTR szPath);
    CString GetDoc() const { return CString(m_strDoc); }
    // The last load or write note, or parse error.
    CString GetError() const { return m_strError; }
    UINT GetDocFlags() const { return m_nDocFlags; }
    void SetDocFlags(UINT nFlags) { m_nDocFlags = nFlags; }

    // Navigation.
    void ResetMainPos();
    BOOL FindElem(LPCTSTR szPath);
    // ResetMainPos, then FindElem(szName): the first element of the current
    // level with that name. For a plain name (no path, condition or "*") the
    // names of the level's elements are indexed at the first call there, so
    // that reading the many named values of one element is one pass over them.
    BOOL FindFirstElem(LPCTSTR szName);
    BOOL IntoElem();
    BOOL OutOfElem();
    CString GetAttrib(LPCTSTR szName) const;
    CString GetData() const;
    // The data of the current element as it stands in the text when it holds
    // neither markup nor a reference, so that GetData gives it unchanged: a
    // view into the document, valid until the next change. FALSE otherwise.
    BOOL GetPlainData(std::string_view& data) const;
    BOOL IsWellFormed() const;

    // Editing.
    BOOL AddElem(LPCTSTR szName, LPCTSTR szValue = NULL, int nFlags = 0);
    BOOL SetAttrib(LPCTSTR szName, LPCTSTR szValue);
    BOOL SetAttrib(LPCTSTR szName, int nValue);

    // Text helpers.
    static CString GetDeclaredEncoding(LPCTSTR szDoc);
    static CString EscapeText(LPCTSTR szText, int nFlags = 0);
    static CString UnescapeText(LPCTSTR szText, int nTextLength = -1);
    static CString EncodeCData(LPCTSTR szData);
    static CString EncodeBase64(const unsigned char* pBuffer, int nBufferLen);
    // Size 0: returns the size to reserve. Else the bytes written, 0 when the
    // buffer is too small.
    static int DecodeBase64(const CString& strBase64, unsigned char* pBuffer, int nBufferLen);
    // UTF-8 to and from the in-memory form. Both are UTF-8 here, so these only
    // replace invalid byte sequences by "?".
    static CString AnsiToUtf8(LPCTSTR szText);
    static CString Utf8ToAnsi(LPCTSTR szText);
    // Reads a whole text file into the in-memory form; pnDocFlags gets DF_UTF16LE
    // and DF_UTF8BOM as found. The note tells what was read, or why it failed.
    static BOOL ReadTextFile(LPCTSTR szPath, CString& strDoc, CString* pstrNote = NULL,
                             UINT* pnDocFlags = NULL);
    // Writes the text in the form the flags and its declaration ask for, through a
    // temporary file in the same folder that replaces the target when complete.
    static BOOL WriteTextFile(LPCTSTR szPath, const CString& strDoc, CString* pstrNote = NULL,
                              UINT* pnDocFlags = NULL);

    // Largest document text handled (offsets are 32-bit).
    static constexpr int kMaxDocLength = 0x7FF00000;

private:
    struct ElemPos {
        int nStart = 0;        // offset of "<"
        int nLength = 0;       // start of start tag to end of end tag
        int nStartTagLen = 0;
        int nEndTagLen = 0;    // 0 without end tag
        int nLevel = 0;        // 0 document, 1 root, ...
        UINT nFlags = 0;       // EP_*
        int iParent = 0;
        int iChild = 0;        // first child
        int iNext = 0;         // next sibling, 0 = last
        int iPrev = 0;         // previous sibling; the first child holds the last child
    };
    enum : UINT {
        EP_NAME_LEN = 0xFFu,        // the tag name's length; 255 stands for 255 and longer
        EP_FIRST = 1u << 19,        // first child of its parent
        EP_NOT_ENDED = 1u << 20,    // start tag without end tag
        EP_ILL_FORMED = 1u << 23,   // on entry 0: the document is not well-formed
    };
    static constexpr int kSegBits = 16;
    static constexpr int kSegSize = 1 << kSegBits;

    ElemPos& Pos(int i) { return m_aSegs[size_t(i) >> kSegBits][size_t(i) & (kSegSize - 1)]; }
    const ElemPos& Pos(int i) const { return m_aSegs[size_t(i) >> kSegBits][size_t(i) & (kSegSize - 1)]; }
    int NewPos();
    void ClearIndex(int nReserve);
    void ResetAllPos();
    void MarkIllFormed(const CString& strError);
    BOOL ParseDoc();
    int ParseElem();
    void CloseNotEnded(std::vector<int>& aOpen, size_t nFrom, int nEndTagStart, int nEndTagNameStart,
                       int nEndTagNameLen);
    void LinkLast(int iParent, int i);
    void LinkAfter(int iPrev, int i);
    void ShiftSubtree(int i, int nShift);
    void ShiftBehind(int iParent, int iPrev, int nShift);
    int LastChild(int iParent) const;
    // The length of element i's tag name (up to a blank, "/" or ">").
    int NameLen(int i) const {
        const UINT n = Pos(i).nFlags & EP_NAME_LEN;
        return n < EP_NAME_LEN ? int(n) : LongNameLen(i);
    }
    int LongNameLen(int i) const;
    bool TagNameIs(int i, const char* pName, int nNameLen) const;
    bool FindAttrib(int i, const char* pName, int nNameLen, int* pValStart, int* pValEnd, int* pNameEnd,
                    bool* pHasValue, bool* pQuoted, int* pLastEnd) const;
    bool StepMatches(int i, std::string_view name, const char* pConds) const;
    int NextInDocOrder(int i) const;
    void IndexNames(int iParent);

    std::string m_strDoc;
    CString m_strError;
    int m_iPosParent = 0;
    int m_iPos = 0;
    int m_iPosChild = 0;
    int m_iPosFree = 1;
    int m_nNodeType = 0;
    int m_nNodeOffset = 0;
    int m_nNodeLength = 0;
    UINT m_nDocFlags = 0;
    std::vector<std::vector<ElemPos>> m_aSegs;
    // FindFirstElem's table: the first element of each name among the children
    // of m_iNamedParent (-1: none indexed), by name hash with linear probing.
    // Every change of the index drops it.
public:
    struct NameKey {  // see MakeNameKey (txml.cpp)
        uint64_t a = 0, b = 0;
        bool operator==(const NameKey& o) const { return a == o.a && b == o.b; }
    };

private:
    struct NamedSlot {
        int i = 0;  // 0: empty
        NameKey key;
    };
    int m_iNamedParent = -1;
    std::vector<NamedSlot> m_aNamed;
    std::string m_strInsert;  // AddElem's text of the new element
};
