// Zip archives on files (CTZip) and the single-entry in-memory zip of one buffer
// (CTMemZip packs, CTMemUnzip unpacks). Built on zlib and its minizip layer.
//
// Entry names read from an archive are cleaned before they are listed, looked up
// or used as file names (see CTZip::CleanEntryName), so extraction never writes
// outside the target folder.
#pragma once

#include <cstddef>

#include "afxstr.h"
#include "wintypes.h"

class CStringArray;
struct CTZipArchive;  // the open archive (reading or writing); private to tzip.cpp
struct CTMemArchive;  // an archive in memory; private to tzip.cpp

class CTZip {
public:
    // bCreate TRUE: a new archive is written at pszPath; it is built in a temporary
    // file beside it and renamed into place by Close, so a failed or interrupted
    // write never replaces an existing file. bCreate FALSE: the existing archive is
    // opened for reading. An empty password means none; otherwise it is the
    // traditional zip encryption password of every entry. A failure leaves the
    // archive closed (IsOpen() FALSE).
    CTZip(LPCTSTR pszPath, BOOL bCreate, LPCTSTR pszPassword = "");
    virtual ~CTZip();
    CTZip(const CTZip&) = delete;
    CTZip& operator=(const CTZip&) = delete;

    BOOL IsOpen() const { return m_hZip != nullptr; }
    // 0 after a successful operation, else the zip layer's code (ZIP_* / UNZ_*;
    // file system failures give ZIP_ERRNO, an entry not found UNZ_END_OF_LIST_OF_FILE).
    int GetLastError() const { return m_nLastError; }

    // Finishes a written archive (central directory, then rename into place) and
    // closes it; nothing when already closed. A written archive that cannot be
    // finished leaves no file behind and sets the last error.
    void Close();

    // Appends the cleaned names of all entries, in archive order. FALSE when no
    // archive is open for reading or the zip layer fails; the array is then left
    // as it was.
    BOOL GetEntries(CStringArray& arEntries);

    // Writes entries as files below pszFolder (created as needed), with the file
    // times of the entries. A non-empty pszEntry writes only the first entry whose
    // cleaned name matches it ignoring case (FALSE when there is none); an empty
    // one writes every entry, going on after a failed entry. bKeepPaths FALSE drops
    // the folder part of each name. Entries whose name cleans to nothing are
    // skipped. Each file is written to a temporary file in its folder, checked
    // (length and CRC) and renamed into place. TRUE when no error occurred.
    BOOL Extract(LPCTSTR pszFolder, LPCTSTR pszEntry, BOOL bKeepPaths);
    // The largest entry Extract writes: an entry declaring more is refused
    // (UNZ_BADZIPFILE) before a byte of it is written. Every entry is checked
    // while it inflates against the size it declares. 0 (the default): no limit.
    void SetMaxEntrySize(size_t nBytes) { m_nMaxEntrySize = nBytes; }

    // Adds the file at pszPath, or a folder entry when it is a folder. The entry
    // name is the file name when bKeepPath is FALSE; otherwise the path after the
    // longest common leading part with pszBaseFolder plus one separator, or the
    // whole path when pszBaseFolder is empty. Leading separators are never stored.
    BOOL Add(LPCTSTR pszPath, BOOL bKeepPath, LPCTSTR pszBaseFolder);

    // The cleaning applied to every name read from an archive:
    //  - a leading drive ("C:") and leading '/' or '\' are removed;
    //  - when a component is ".." (between separators, at the start or at the end;
    //    '/' and '\' both count as separators) everything up to and including the
    //    last such component and the separator after it is removed;
    //  - both steps repeat until the name no longer changes.
    // So "../../x" -> "x", "/abs/y" -> "abs/y", "C:\\w\\z" -> "w\\z", "a/../b" -> "b",
    // "a/.." -> "" (skipped). The result never leaves the folder it is put in.
    static CString CleanEntryName(const CString& strName);

private:
    BOOL ExtractCurrent(const CString& strFolder, const CString& strName, BOOL bKeepPaths);

    CTZipArchive* m_hZip = nullptr;
    int m_nLastError = 0;
    size_t m_nMaxEntrySize = 0;
};

// Packs a buffer as an in-memory zip holding the single deflated entry "cmp". The
// packed bytes belong to this object; GetData() is NULL and GetLength() 0 when the
// buffer could not be packed into length + 20000 bytes (the caller then keeps the
// data unpacked).
class CTMemZip {
public:
    CTMemZip(const void* pData, int nLength);
    ~CTMemZip();
    CTMemZip(const CTMemZip&) = delete;
    CTMemZip& operator=(const CTMemZip&) = delete;

    const BYTE* GetData() const { return m_pData; }
    int GetLength() const { return m_nLength; }

private:
    CTMemArchive* m_hZip = nullptr;
    BYTE* m_pData = nullptr;
    int m_nLength = 0;
};

// Unpacks what CTMemZip packed. Data that does not begin with "PK" is copied
// unchanged. Otherwise the entry "cmp" (any letter case) is inflated; the result
// is empty (NULL, 0) when it is missing, encrypted, declares an unpacked size above
// the limit, or does not inflate to exactly its declared length and CRC.
class CTMemUnzip {
public:
    CTMemUnzip(const void* pData, int nLength);
    ~CTMemUnzip();
    CTMemUnzip(const CTMemUnzip&) = delete;
    CTMemUnzip& operator=(const CTMemUnzip&) = delete;

    const BYTE* GetData() const { return m_pData; }
    int GetLength() const { return m_nLength; }

    // Largest unpacked size accepted (default 256 MiB, never above INT_MAX).
    static void SetMaxUnpackedSize(size_t nBytes);
    static size_t GetMaxUnpackedSize();

private:
    CTMemArchive* m_hZip = nullptr;
    BYTE* m_pData = nullptr;
    int m_nLength = 0;
};
