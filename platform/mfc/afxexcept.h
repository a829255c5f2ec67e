// The framework's exceptions. They are thrown by pointer, as the framework
// does, and the catcher releases them:
//     try { ... } catch (CException* e) { e->Delete(); }
// Each is thrown as a pointer to its own class, so a handler for one kind,
// catch (CFileException* e), works as well.
// Delete frees exceptions made with new (all AfxThrow* functions except the
// memory exception, which is one static object, so that it can be thrown when
// nothing more can be allocated). A catcher that lets an exception go on uses
// `throw;` and does not Delete it.
#pragma once

#include "afxobj.h"
#include "afxstr.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
    ~CException() override = default;

    // Frees the exception when it was made with new; a no-op for static ones.
    void Delete();
    // Copies the message, NUL-terminated and cut to nMaxError - 1 bytes.
    virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;
    // The message as a string (empty when the exception has none).
    CString GetErrorMessage() const;
    // Has no dialog here: hands the message to the report handler (by default it
    // is written to standard error) and returns its answer (1 = OK).
    virtual int ReportError(UINT nType = 0, UINT nMessageID = 0) const;

    BOOL m_bAutoDelete;

protected:
    virtual CString Describe() const { return CString(); }
};

// The receiver of ReportError; the window layer installs one that shows a
// message box. Returns the previous handler.
using AFX_REPORT_ERROR_HANDLER = int (*)(LPCTSTR lpszMessage, UINT nType);
AFX_REPORT_ERROR_HANDLER AfxSetReportErrorHandler(AFX_REPORT_ERROR_HANDLER pfn);

class CSimpleException : public CException {
    DECLARE_DYNAMIC(CSimpleException)
public:
    explicit CSimpleException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
};

class CMemoryException : public CSimpleException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    explicit CMemoryException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}
protected:
    CString Describe() const override { return "Out of memory."; }
};

class CNotSupportedException : public CSimpleException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    explicit CNotSupportedException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}
protected:
    CString Describe() const override { return "Unsupported operation was attempted."; }
};

class CInvalidArgException : public CSimpleException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    explicit CInvalidArgException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}
protected:
    CString Describe() const override { return "Invalid argument."; }
};

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, LPCTSTR lpszFileName = nullptr)
        : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName) {}

    // m_lOsError holds the errno value of the failed call (-1 when there is none).
    static int ErrnoToException(int nErrno);
    static int OsErrorToException(LONG lOsError) { return ErrnoToException(static_cast<int>(lOsError)); }
    [[noreturn]] static void ThrowErrno(int nErrno, LPCTSTR lpszFileName = nullptr);
    [[noreturn]] static void ThrowOsError(LONG lOsError, LPCTSTR lpszFileName = nullptr);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;

protected:
    CString Describe() const override;
};

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };

    explicit CArchiveException(int cause = none, LPCTSTR lpszArchiveName = nullptr)
        : m_cause(cause), m_strFileName(lpszArchiveName) {}

    int m_cause;
    CString m_strFileName;

protected:
    CString Describe() const override;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCTSTR lpszFileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName = nullptr);

// Checks an argument and throws CInvalidArgException when it does not hold.
#define ENSURE_ARG(cond) do { if (!(cond)) AfxThrowInvalidArgException(); } while (0)
#define ENSURE(cond) ENSURE_ARG(cond)
