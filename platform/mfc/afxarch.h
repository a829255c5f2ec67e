// CArchive: the framework's binary serialisation stream over a CFile. The byte
// format below is fixed: the program's stored documents and earlier files in it
// read, and what is written here reads wherever that format is read.
//
// Format:
// - Numbers are little-endian: BYTE, char, bool 1 byte (bool 0 or 1); WORD,
//   short, char16_t 2; DWORD, int (LONG, BOOL), float 4; LONGLONG, ULONGLONG,
//   double 8. Note that `long`, size_t, INT_PTR and DWORD_PTR are 64-bit here
//   and so take 8 bytes; the format has 4 for them, so archive code writes
//   such values through int/DWORD.
// - Count (WriteCount/ReadCount): WORD below 0xFFFF; else 0xFFFF and a DWORD
//   below 0xFFFFFFFF; else 0xFFFF, 0xFFFFFFFF and a 64-bit count.
// - CString: length prefix, then the characters. Prefix: 1 byte below 255;
//   else 0xFF and a WORD below 0xFFFE; else 0xFF, 0xFFFF and a DWORD below
//   0xFFFFFFFF; else 0xFF, 0xFFFF, 0xFFFFFFFF and a 64-bit length. A wide
//   string starts with the marker 0xFF 0xFFFE, then the same prefix counting
//   UTF-16 units, then UTF-16LE. A narrow string is windows-1252 and is
//   converted to UTF-8 on reading. On
//   writing, a string all of whose characters exist in windows-1252 is written
//   narrow, any other in the wide form (so no character is lost).
// - Objects (WriteObject/ReadObject, operator<< / >> of CObject pointers):
//   0x0000 is the null pointer; 0xFFFF starts a new class (schema WORD, name
//   length WORD, name) followed by the object's data; 0x8000|i refers to the
//   class stored at index i, followed by a new object's data; i (below
//   0x7FFF) refers back to an object already stored. Indexes of 0x7FFF and
//   above are written as 0x7FFF and a DWORD (with 0x80000000 set for a
//   class). Classes and objects share one index space starting at 1, in the
//   order they first appear.
//
// Reading is safe for any input: a count or length larger than the bytes left
// in the file throws CArchiveException::endOfFile before anything is
// allocated; a truncated file throws endOfFile; an unknown or unexpected class
// badClass; a stored schema other than the class's badSchema (unless the class
// is VERSIONABLE_SCHEMA; its Serialize then reads the stored one from
// GetObjectSchema); an index that names nothing, or names a class where an
// object is due, badIndex; objects nested deeper than kMaxObjectDepth
// genericException. When an object's Serialize throws, ReadObject deletes that
// object before the exception goes on, and later back references to it or to
// objects read inside it give null.
#pragma once

#include <string>
#include <vector>

#include "afxexcept.h"
#include "afxobj.h"
#include "afxstr.h"
#include "atltypes.h"

class CFile;
class CDocument;

class CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };
    static constexpr int kMaxObjectDepth = 2000;

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    // Closes (flushing a storing archive) unless bNoFlushOnDelete was given.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsByteSwapping() const { return FALSE; }
    // Loading: TRUE when nothing is left to read (buffer and file). Storing:
    // TRUE when nothing waits in the buffer.
    BOOL IsBufferEmpty() const;
    CFile* GetFile() const { return m_pFile; }

    // The schema of the object being read, once; (UINT)-1 afterwards.
    UINT GetObjectSchema();
    void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

    // Raw bytes. Read returns fewer at the end of the file.
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    // Writes the buffer to the file (storing), or gives unread buffered bytes
    // back to the file so that its position is the archive's (loading).
    void Flush();
    void Close();
    // Detaches from the file without writing what is buffered.
    void Abort();

    // Text lines: WriteString writes the bytes as they are (no terminator, no
    // line end added). ReadString reads to "\n"; the CString form drops the
    // "\n" and a "\r" before it and takes a line that is not UTF-8 as
    // windows-1252; the buffer form keeps "\n" and returns null at the end.
    void WriteString(LPCTSTR lpsz);
    BOOL ReadString(CString& rString);
    LPTSTR ReadString(LPTSTR lpsz, UINT nMax);

    // Objects and classes.
    CObject* ReadObject(const CRuntimeClass* pClass);
    void WriteObject(const CObject* pOb);
    // Enters an object that is not written through WriteObject into the
    // index space, so that later references to it are back references.
    void MapObject(const CObject* pOb);
    void WriteClass(const CRuntimeClass* pClassRef);
    CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                             DWORD* pObTag = nullptr);
    void SerializeClass(const CRuntimeClass* pClassRef);
    void SetStoreParams(UINT nHashSize = 2053, UINT nBlockSize = 128) { (void)nHashSize; (void)nBlockSize; }
    void SetLoadParams(UINT nGrowBy = 1024) { (void)nGrowBy; }

    DWORD_PTR ReadCount();
    void WriteCount(DWORD_PTR dwCount);

    // Bytes left to read (buffer and file). CheckRemaining throws endOfFile
    // when fewer than nBytes are left; readers call it before allocating for a
    // count or length taken from the file.
    ULONGLONG GetRemaining() const;
    void CheckRemaining(ULONGLONG nBytes) const;
    // nCount elements of at least nMinBytes each must still be in the file.
    void CheckRemaining(ULONGLONG nCount, ULONGLONG nMinBytes) const;

    // Strings in the archive form above.
    void WriteCString(const CString& s);
    CString ReadCString();

    CArchive& operator<<(BYTE by) { return PutLE(by, 1); }
    CArchive& operator<<(char ch) { return PutLE(static_cast<BYTE>(ch), 1); }
    CArchive& operator<<(signed char ch) { return PutLE(static_cast<BYTE>(ch), 1); }
    CArchive& operator<<(bool b) { return PutLE(b ? 1u : 0u, 1); }
    CArchive& operator<<(WORD w) { return PutLE(w, 2); }
    CArchive& operator<<(short w) { return PutLE(static_cast<WORD>(w), 2); }
    CArchive& operator<<(char16_t ch) { return PutLE(ch, 2); }
    CArchive& operator<<(DWORD dw) { return PutLE(dw, 4); }
    CArchive& operator<<(int i) { return PutLE(static_cast<DWORD>(i), 4); }
    CArchive& operator<<(long l) { return PutLE(static_cast<ULONGLONG>(l), 8); }
    CArchive& operator<<(unsigned long l) { return PutLE(static_cast<ULONGLONG>(l), 8); }
    CArchive& operator<<(long long l) { return PutLE(static_cast<ULONGLONG>(l), 8); }
    CArchive& operator<<(unsigned long long l) { return PutLE(static_cast<ULONGLONG>(l), 8); }
    CArchive& operator<<(float f);
    CArchive& operator<<(double d);
    CArchive& operator<<(LPCSTR psz) { WriteCString(CString(psz)); return *this; }
    CArchive& operator<<(const void*) = delete;  // a pointer that is no CObject has no stored form

    CArchive& operator>>(BYTE& by) { by = static_cast<BYTE>(GetLE(1)); return *this; }
    CArchive& operator>>(char& ch) { ch = static_cast<char>(GetLE(1)); return *this; }
    CArchive& operator>>(signed char& ch) { ch = static_cast<signed char>(GetLE(1)); return *this; }
    CArchive& operator>>(bool& b) { b = GetLE(1) != 0; return *this; }
    CArchive& operator>>(WORD& w) { w = static_cast<WORD>(GetLE(2)); return *this; }
    CArchive& operator>>(short& w) { w = static_cast<short>(GetLE(2)); return *this; }
    CArchive& operator>>(char16_t& ch) { ch = static_cast<char16_t>(GetLE(2)); return *this; }
    CArchive& operator>>(DWORD& dw) { dw = static_cast<DWORD>(GetLE(4)); return *this; }
    CArchive& operator>>(int& i) { i = static_cast<int>(static_cast<DWORD>(GetLE(4))); return *this; }
    CArchive& operator>>(long& l) { l = static_cast<long>(GetLE(8)); return *this; }
    CArchive& operator>>(unsigned long& l) { l = static_cast<unsigned long>(GetLE(8)); return *this; }
    CArchive& operator>>(long long& l) { l = static_cast<long long>(GetLE(8)); return *this; }
    CArchive& operator>>(unsigned long long& l) { l = static_cast<unsigned long long>(GetLE(8)); return *this; }
    CArchive& operator>>(float& f);
    CArchive& operator>>(double& d);

    CDocument* m_pDocument = nullptr;
    BOOL m_bForceFlat = TRUE;
    CString m_strFileName;

private:
    struct LoadEntry {
        enum Kind { kNull, kClass, kObject } kind;
        void* p;
    };
    // The index of each object and class stored, and the schema of each class
    // read (hash tables, defined in afxarch.cpp).
    struct Maps;

    CArchive& PutLE(ULONGLONG v, int n);
    ULONGLONG GetLE(int n);
    // Makes at least n bytes available in the buffer or throws endOfFile.
    void FillAtLeast(size_t n);
    void FlushStore();
    void CheckLoading() const;
    void CheckStoring() const;
    DWORD NextMapIndex();
    void WriteIndexTag(DWORD index, bool isClass);

    CFile* m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_buf;
    size_t m_cur = 0;  // loading: next byte to read; storing: bytes waiting
    size_t m_max = 0;  // loading: bytes in the buffer
    UINT m_nObjectSchema = UINT(-1);
    int m_depth = 0;
    DWORD m_nMapCount = 1;
    std::vector<LoadEntry> m_loadArray;
    Maps* m_maps = nullptr;  // owned
};

CArchive& operator<<(CArchive& ar, const CString& s);
CArchive& operator>>(CArchive& ar, CString& s);
CArchive& operator<<(CArchive& ar, const CObject* pOb);
CArchive& operator>>(CArchive& ar, CObject*& pOb);
CArchive& operator>>(CArchive& ar, const CObject*& pOb);

// Geometry as the framework stores it: the LONG fields in order.
CArchive& operator<<(CArchive& ar, const POINT& pt);
CArchive& operator<<(CArchive& ar, const SIZE& sz);
CArchive& operator<<(CArchive& ar, const RECT& rc);
CArchive& operator>>(CArchive& ar, POINT& pt);
CArchive& operator>>(CArchive& ar, SIZE& sz);
CArchive& operator>>(CArchive& ar, RECT& rc);
