// Files: CFile (an operating-system file), CStdioFile (text lines) and
// CMemFile (a growing memory buffer). Failures throw CFileException, or
// CMemoryException when memory runs out.
//
// Linux notes:
// - Share modes (shareExclusive, shareDenyWrite, ...) are accepted and have no
//   effect: the system has no mandatory share locks.
// - m_lOsError of a CFileException is the errno value of the failed call.
// - GetFilePath is the absolute form of the opened path; GetFileName and
//   GetFileTitle split it at '/' and at '\\' (names taken from old files use
//   the latter).
// - Rename fails when the new name exists, as on the platform.
#pragma once

#include <string>

#include "afxexcept.h"
#include "afxobj.h"
#include "afxstr.h"
#include "atltime.h"

struct CFileStatus {
    CTime m_ctime;          // status change time
    CTime m_mtime;          // last modification
    CTime m_atime;          // last access
    ULONGLONG m_size = 0;   // bytes
    BYTE m_attribute = 0;   // CFile::Attribute bits
    TCHAR m_szFullName[MAX_PATH] = {};  // absolute path, cut to MAX_PATH - 1 bytes
};

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
    };
    enum Attribute : BYTE { normal = 0x00, readOnly = 0x01, hidden = 0x02, system = 0x04, volume = 0x08, directory = 0x10, archive = 0x20 };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens or throws CFileException.
    CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
    ~CFile() override;

    // FALSE on failure, with the cause in *pError when given.
    virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    virtual UINT Read(void* lpBuf, UINT nCount);  // fewer bytes at the end of the file
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual ULONGLONG GetPosition() const;
    virtual void Flush();
    virtual void Close();
    // Closes without reporting errors.
    virtual void Abort();

    virtual CString GetFilePath() const { return m_strFileName; }
    virtual CString GetFileName() const;
    virtual CString GetFileTitle() const;
    virtual void SetFilePath(LPCTSTR lpszNewName);
    BOOL IsOpen() const { return m_fd >= 0; }

    BOOL GetStatus(CFileStatus& rStatus) const;
    static BOOL GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus);
    static void Remove(LPCTSTR lpszFileName);
    static void Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);

protected:
    [[noreturn]] void ThrowErrno(int err) const;
    int m_fd = -1;
    CString m_strFileName;
};

// A text file read and written line by line. In text mode (the default; not
// with typeBinary) lines are held with "\n" in memory; ReadString takes "\n"
// and "\r\n" as line ends and WriteString writes every "\n" as "\r\n", as the
// platform's text files are. Text is UTF-8 in memory; a line read that is not
// valid UTF-8 is taken as windows-1252 (files of the ANSI program) and
// converted. WriteString writes UTF-8.
class CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile() = default;
    CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags);

    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    // The next line without its end; FALSE at the end of the file.
    virtual BOOL ReadString(CString& rString);
    // Up to nMax - 1 bytes of the next line, keeping its "\n"; null at the end.
    virtual LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
    virtual void WriteString(LPCTSTR lpsz);

    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetPosition() const override;
    void SetLength(ULONGLONG dwNewLen) override;
    void Close() override;
    void Abort() override;

private:
    int NextByte();  // -1 at the end
    void DropReadAhead();
    bool m_bText = true;
    std::string m_ahead;  // bytes read from the file and not yet consumed
    size_t m_aheadPos = 0;
};

// A file in memory. The buffer grows in steps of the grow size (the first
// through Alloc, later ones through Realloc); an attached buffer with grow
// size 0 cannot grow and a write past it throws CMemoryException. Bytes
// between the old end and a write past it read as zero.
class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT nGrowBytes = 1024);
    CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    ~CMemFile() override;

    // Uses the caller's buffer (not freed by the file). With nGrowBytes 0 the
    // buffer's contents are the file (length nBufferSize); otherwise the file
    // starts empty and may grow into new memory.
    void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    // Hands the buffer to the caller (who frees it with free() when the file
    // allocated it) and leaves the file empty.
    BYTE* Detach();

    BOOL Open(LPCTSTR, UINT, CFileException* = nullptr) override { return FALSE; }
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetLength() const override { return m_nFileSize; }
    void SetLength(ULONGLONG dwNewLen) override;
    ULONGLONG GetPosition() const override { return m_nPosition; }
    void Flush() override {}
    void Close() override;
    void Abort() override { Close(); }
    void SetFilePath(LPCTSTR lpszNewName) override;

    // The bytes of the file (valid until it grows or closes).
    const BYTE* GetBuffer() const { return m_lpBuffer; }

protected:
    virtual BYTE* Alloc(SIZE_T nBytes);
    virtual BYTE* Realloc(BYTE* lpMem, SIZE_T nBytes);
    virtual BYTE* Memcpy(BYTE* lpMemTarget, const BYTE* lpMemSource, SIZE_T nBytes);
    virtual void Free(BYTE* lpMem);
    virtual void GrowFile(SIZE_T dwNewLen);

    SIZE_T m_nGrowBytes = 1024;
    SIZE_T m_nPosition = 0;
    SIZE_T m_nBufferSize = 0;
    SIZE_T m_nFileSize = 0;
    BYTE* m_lpBuffer = nullptr;
    BOOL m_bAutoDelete = TRUE;
};
