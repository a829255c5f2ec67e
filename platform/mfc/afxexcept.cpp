/*
 * Turns failures into exception objects thrown by pointer, and those objects into text for the
 * user. The AfxThrow functions create the object, after the errno and OS error helpers have mapped
 * a system code to a cause. A handler catches the pointer, may ask for the message or report it,
 * and ends with Delete. Messages are built on demand by Describe from the stored cause and name,
 * and reports go through one replaceable, process-wide handler.
 */
#include "afxexcept.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {
int defaultReport(LPCTSTR lpszMessage, UINT) {
    std::fprintf(stderr, "%s\n", lpszMessage ? lpszMessage : "");
    return 1;
}
// Never null, since the setter puts the default back for a null argument; ReportError therefore
// calls it unchecked.
AFX_REPORT_ERROR_HANDLER g_reportHandler = defaultReport;
}  // namespace

// Returns the handler that was in force, so a caller can install its own for a while and then pass
// the old one back.
AFX_REPORT_ERROR_HANDLER AfxSetReportErrorHandler(AFX_REPORT_ERROR_HANDLER pfn) {
    AFX_REPORT_ERROR_HANDLER old = g_reportHandler;
    g_reportHandler = pfn ? pfn : defaultReport;
    return old;
}

void CException::Delete() {
    // Heap exceptions free themselves here, while the static memory exception is built with FALSE
    // and must stay alive for the next throw.
    if (m_bAutoDelete) delete this;
}

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    CString msg = Describe();
    if (lpszError && nMaxError > 0) {
        // One byte is kept for the terminator: with nMaxError 10 at most 9 bytes are copied, and a
        // longer message is cut.
        size_t n = morvalen_min(size_t(nMaxError - 1), msg.str().size());
        std::memcpy(lpszError, msg.GetString(), n);
        lpszError[n] = 0;
    }
    // The result tells whether a message exists, even if no buffer was given or the text was cut.
    return msg.IsEmpty() ? FALSE : TRUE;
}

CString CException::GetErrorMessage() const { return Describe(); }

int CException::ReportError(UINT nType, UINT) const {
    CString msg = Describe();
    if (msg.IsEmpty()) msg = "An unexpected error occurred.";
    return g_reportHandler(msg, nType);
}

// Many codes share one cause, for example EROFS and EEXIST both give accessDenied, so the mapping
// cannot be reversed; ThrowErrno passes the raw number along as well.
int CFileException::ErrnoToException(int nErrno) {
    switch (nErrno) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY: return sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    case ESPIPE:
    case EINVAL: return badSeek;
    case EIO: return hardIO;
    case ENOTEMPTY: return removeCurrentDir;
    default: return genericException;
    }
}

void CFileException::ThrowErrno(int nErrno, LPCTSTR lpszFileName) {
    AfxThrowFileException(ErrnoToException(nErrno), nErrno, lpszFileName);
}

void CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName) {
    AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

CString CFileException::Describe() const {
    // Stays in use for causes without a case of their own, such as genericException.
    const char* what = "An unexpected error occurred while accessing";
    switch (m_cause) {
    case none: what = "No error occurred with"; break;
    case fileNotFound: what = "The file was not found:"; break;
    case badPath: what = "The path is not valid:"; break;
    case tooManyOpenFiles: what = "Too many files are open to open"; break;
    case accessDenied: what = "Access was denied to"; break;
    case invalidFile: what = "An invalid file handle was used with"; break;
    case removeCurrentDir: what = "The directory cannot be removed:"; break;
    case directoryFull: what = "The directory is full:"; break;
    case badSeek: what = "An error occurred while seeking in"; break;
    case hardIO: what = "A hardware I/O error occurred while accessing"; break;
    case sharingViolation: what = "A sharing violation occurred while accessing"; break;
    case lockViolation: what = "A locking violation occurred while accessing"; break;
    case diskFull: what = "The disk is full while accessing"; break;
    case endOfFile: what = "An attempt was made to access past the end of"; break;
    default: break;
    }
    // The phrase runs on into the name, so fileNotFound with a.txt reads "The file was not found:
    // a.txt."; new phrases must be worded to fit.
    CString s(what);
    s += ' ';
    s += m_strFileName.IsEmpty() ? CString("an unnamed file") : m_strFileName;
    s += '.';
    return s;
}

CString CArchiveException::Describe() const {
    const char* what = "An unexpected error occurred while reading or writing";
    switch (m_cause) {
    case none: what = "No error occurred with"; break;
    case readOnly: what = "An attempt was made to write to the reading archive of"; break;
    case endOfFile: what = "Unexpected end of file while reading"; break;
    case writeOnly: what = "An attempt was made to read from the writing archive of"; break;
    case badIndex: what = "Invalid file format (bad object index) in"; break;
    case badClass: what = "Invalid file format (unexpected object class) in"; break;
    case badSchema: what = "Unexpected file format (unsupported object version) in"; break;
    default: break;
    }
    CString s(what);
    s += ' ';
    s += m_strFileName.IsEmpty() ? CString("an unnamed archive") : m_strFileName;
    s += '.';
    return s;
}

void AfxThrowMemoryException() {
    // A static object spares a heap allocation just when memory has run out. Every throw shares
    // it, so nothing specific to one failure can be kept in it.
    static CMemoryException s_memoryException(FALSE);
    throw &s_memoryException;
}

void AfxThrowNotSupportedException() { throw new CNotSupportedException; }

void AfxThrowInvalidArgException() { throw new CInvalidArgException; }

void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
    // The catcher takes over the heap object and releases it through Delete.
    throw new CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName) {
    throw new CArchiveException(cause, lpszArchiveName);
}
