/*
 * Does file access over POSIX descriptors, adds buffered text reading on top, and offers the same
 * interface over a block of memory. CFile passes requests to the system and turns a failed call's
 * errno into a thrown CFileException, while Open reports failure through its result. CStdioFile
 * takes bytes from a read-ahead buffer, so the descriptor's offset can be ahead of the caller's
 * position; writing, seeking and resizing first move it back. CMemFile leaves the descriptor
 * unused and tracks position, file size and buffer size separately, with growth handled in
 * GrowFile.
 */
#include "afxfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)
IMPLEMENT_DYNAMIC(CMemFile, CFile)

namespace {
// Works on the text of the path, so the file need not exist and symbolic links stay unresolved:
// "a/../b.txt" opened in /home becomes "/home/b.txt". The path is kept as given when it cannot be
// made absolute.
CString AbsolutePath(const char* path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return CString(path);
    return CString(p.lexically_normal().string());
}

// Gives the index just after the last separator, 5 for "/tmp/a.txt", or 0 without one, so substr
// from it yields the whole name.
size_t LastSeparator(const std::string& s) {
    size_t a = s.find_last_of("/\\");
    return a == std::string::npos ? 0 : a + 1;
}
}  // namespace

// ---- CFile --------------------------------------------------------------------

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
    // The details are collected in a local object and thrown again through AfxThrowFileException,
    // because catchers expect a pointer they can Delete.
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

// A close error is dropped here, since a destructor must not throw. Call Close first when the
// error matters.
CFile::~CFile() {
    if (m_fd >= 0) ::close(m_fd);
}

void CFile::ThrowErrno(int err) const { CFileException::ThrowErrno(err, m_strFileName); }

// A file that is already open is closed first, even if the new open then fails. After a failure
// m_fd is -1 and m_strFileName is unchanged; *pError is written only on failure.
BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    if (m_fd >= 0) Abort();
    auto fail = [&](int cause, int err) {
        if (pError) {
            pError->m_cause = cause;
            pError->m_lOsError = err;
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    };
    if (!lpszFileName || !*lpszFileName) return fail(CFileException::badPath, ENOENT);
    int flags = O_CLOEXEC;
    // The access mode is the low two bits; the value 3 names no mode and is refused.
    switch (nOpenFlags & 3) {
    case modeRead: flags |= O_RDONLY; break;
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default: return fail(CFileException::genericException, EINVAL);
    }
    if (nOpenFlags & modeCreate) {
        flags |= O_CREAT;
        // modeCreate alone empties an existing file; with modeNoTruncate its contents are kept.
        if (!(nOpenFlags & modeNoTruncate)) flags |= O_TRUNC;
    }
    int fd;
    do {
        fd = ::open(lpszFileName, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // errno is saved at once because later calls may overwrite it.
        int err = errno;
        return fail(CFileException::ErrnoToException(err), err);
    }
    struct stat st;
    // The system lets a directory be opened for reading, so it has to be detected afterwards and
    // turned away.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(CFileException::accessDenied, EISDIR);
    }
    m_fd = fd;
    m_strFileName = AbsolutePath(lpszFileName);
    return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (nCount == 0) return 0;
    if (!lpBuf) AfxThrowInvalidArgException();
    UINT done = 0;
    // One read may deliver less than asked, for example from a pipe, so the loop goes on until the
    // count is reached or read returns 0 at the end.
    while (done < nCount) {
        ssize_t r = ::read(m_fd, static_cast<char*>(lpBuf) + done, nCount - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno);
        }
        if (r == 0) break;
        done += UINT(r);
    }
    return done;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0) return;
    if (!lpBuf) AfxThrowInvalidArgException();
    UINT done = 0;
    while (done < nCount) {
        ssize_t r = ::write(m_fd, static_cast<const char*>(lpBuf) + done, nCount - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno);
        }
        // Treating a zero-byte write as a full disk keeps the loop from spinning without progress.
        if (r == 0) AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
        done += UINT(r);
    }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    int whence;
    switch (nFrom) {
    case begin: whence = SEEK_SET; break;
    case current: whence = SEEK_CUR; break;
    case end: whence = SEEK_END; break;
    default: AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
    }
    off_t r = ::lseek(m_fd, off_t(lOff), whence);
    if (r < 0) ThrowErrno(errno == EINVAL ? EINVAL : errno);
    return ULONGLONG(r);
}

ULONGLONG CFile::GetLength() const {
    struct stat st;
    if (::fstat(m_fd, &st) != 0) ThrowErrno(errno);
    return ULONGLONG(st.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
    // off_t is signed, so a larger value would turn negative in the cast.
    if (dwNewLen > ULONGLONG(INT64_MAX)) AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
    int r;
    do {
        r = ::ftruncate(m_fd, off_t(dwNewLen));
    } while (r != 0 && errno == EINTR);
    if (r != 0) ThrowErrno(errno);
}

ULONGLONG CFile::GetPosition() const {
    // A move by zero from the current place returns the offset without changing it.
    off_t r = ::lseek(m_fd, 0, SEEK_CUR);
    if (r < 0) ThrowErrno(errno);
    return ULONGLONG(r);
}

void CFile::Flush() {
    if (m_fd < 0) return;
    // EINVAL and EROFS mean that the descriptor does not support syncing, as with a pipe, and are
    // not counted as failures.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) ThrowErrno(errno);
}

void CFile::Close() {
    if (m_fd < 0) return;
    int fd = m_fd;
    // Cleared before the close, so that after a throw the destructor does not close a number the
    // system may have reused. EINTR is not retried for the same reason: Linux has already released
    // the descriptor.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno);
}

void CFile::Abort() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

CString CFile::GetFileName() const {
    const std::string& s = m_strFileName.str();
    return CString(s.substr(LastSeparator(s)));
}

CString CFile::GetFileTitle() const {
    std::string name = GetFileName().str();
    size_t dot = name.rfind('.');
    // A leading dot does not start an extension: ".profile" stays whole, while "a.tar.gz" becomes
    // "a.tar".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return CString(name);
}

// Changes the stored name only; nothing is renamed on disk.
void CFile::SetFilePath(LPCTSTR lpszNewName) {
    if (!lpszNewName) AfxThrowInvalidArgException();
    m_strFileName = *lpszNewName ? AbsolutePath(lpszNewName) : CString();
}

namespace {
void FillStatus(const struct stat& st, const char* path, CFileStatus& rStatus) {
    rStatus.m_ctime = CTime(st.st_ctime);
    rStatus.m_mtime = CTime(st.st_mtime);
    rStatus.m_atime = CTime(st.st_atime);
    rStatus.m_size = ULONGLONG(st.st_size);
    BYTE a = CFile::normal;
    if (S_ISDIR(st.st_mode)) a |= CFile::directory;
    // Reflects the owner's write permission bit, not whether this process may write.
    if (!(st.st_mode & S_IWUSR)) a |= CFile::readOnly;
    rStatus.m_attribute = a;
    CString full = AbsolutePath(path);
    size_t n = morvalen_min(full.str().size(), size_t(MAX_PATH - 1));
    std::memcpy(rStatus.m_szFullName, full.GetString(), n);
    rStatus.m_szFullName[n] = 0;
}
}  // namespace

BOOL CFile::GetStatus(CFileStatus& rStatus) const {
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return FALSE;
    // An open file whose name was cleared still has a status; "." only fills the path argument,
    // and the full name is emptied again below.
    FillStatus(st, m_strFileName.IsEmpty() ? "." : m_strFileName.GetString(), rStatus);
    if (m_strFileName.IsEmpty()) rStatus.m_szFullName[0] = 0;
    return TRUE;
}

BOOL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus) {
    struct stat st;
    if (!lpszFileName || !*lpszFileName || ::stat(lpszFileName, &st) != 0) return FALSE;
    FillStatus(st, lpszFileName, rStatus);
    return TRUE;
}

void CFile::Remove(LPCTSTR lpszFileName) {
    if (!lpszFileName) AfxThrowInvalidArgException();
    if (::unlink(lpszFileName) != 0) CFileException::ThrowErrno(errno, lpszFileName);
}

void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
    if (!lpszOldName || !lpszNewName) AfxThrowInvalidArgException();
    // The check for an existing target and the rename are one atomic step here.
    if (::renameat2(AT_FDCWD, lpszOldName, AT_FDCWD, lpszNewName, RENAME_NOREPLACE) == 0) return;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // The file system cannot refuse to replace by itself.
        struct stat st;
        // lstat does not follow links, so a dangling link under the new name also counts as
        // existing.
        if (::lstat(lpszNewName, &st) == 0) CFileException::ThrowErrno(EEXIST, lpszOldName);
        if (::rename(lpszOldName, lpszNewName) == 0) return;
        err = errno;
    }
    CFileException::ThrowErrno(err, lpszOldName);
}

// ---- CStdioFile -------------------------------------------------------------------

CStdioFile::CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
    // The base is default-constructed and Open is called here, so that this class's Open runs and
    // sets the text mode.
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    m_ahead.clear();
    m_aheadPos = 0;
    m_bText = !(nOpenFlags & typeBinary);
    return CFile::Open(lpszFileName, nOpenFlags & ~UINT(typeText | typeBinary), pError);
}

int CStdioFile::NextByte() {
    if (m_aheadPos >= m_ahead.size()) {
        m_ahead.resize(4096);
        // The qualified call goes straight to the descriptor; this class's own Read would serve
        // from the buffer being refilled.
        UINT n = CFile::Read(m_ahead.data(), UINT(m_ahead.size()));
        m_ahead.resize(n);
        m_aheadPos = 0;
        if (n == 0) return -1;
    }
    // Going through unsigned char keeps byte 0xFF as 255, distinct from the -1 that marks the end.
    return static_cast<unsigned char>(m_ahead[m_aheadPos++]);
}

// Moves the descriptor back to the caller's position: with 4096 bytes buffered and 100 consumed,
// it seeks back 3996. With nothing unread there is no seek, so files that cannot seek still work
// for plain writing.
void CStdioFile::DropReadAhead() {
    size_t unread = m_ahead.size() - m_aheadPos;
    m_ahead.clear();
    m_aheadPos = 0;
    if (unread > 0) CFile::Seek(-LONGLONG(unread), current);
}

BOOL CStdioFile::ReadString(CString& rString) {
    std::string line;
    int c = NextByte();
    // Only a missing first byte means the end. An empty line returns TRUE with an empty string,
    // and a last line without "\n" is still returned.
    if (c < 0) {
        rString.Empty();
        return FALSE;
    }
    for (; c >= 0; c = NextByte()) {
        if (c == '\n') break;
        line += char(c);
    }
    if (m_bText && !line.empty() && line.back() == '\r') line.pop_back();
    // The encoding is decided for each line separately, so one file may mix both.
    rString = CString::IsUtf8(line) ? CString(std::move(line)) : CString::FromAnsi(line);
    return TRUE;
}

LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax) {
    if (!lpsz || nMax == 0) AfxThrowInvalidArgException();
    UINT n = 0;
    while (n + 1 < nMax) {
        int c = NextByte();
        if (c < 0) break;
        if (c == '\r' && m_bText) {
            int d = NextByte();
            // "\r\n" is stored as a single "\n". After a lone "\r" the byte looked at is put back;
            // this holds across a refill too, because NextByte has just advanced m_aheadPos to at
            // least 1.
            if (d == '\n') c = '\n';
            else if (d >= 0) --m_aheadPos;
        }
        lpsz[n++] = char(c);
        if (c == '\n') break;
    }
    lpsz[n] = 0;
    return n == 0 ? nullptr : lpsz;
}

void CStdioFile::WriteString(LPCTSTR lpsz) {
    if (!lpsz) AfxThrowInvalidArgException();
    std::string out;
    if (m_bText) {
        for (const char* p = lpsz; *p; ++p) {
            // "a\nb" is written as four bytes. A "\r" already in the text is not recognised, so
            // callers pass bare "\n".
            if (*p == '\n') out += '\r';
            out += *p;
        }
    } else {
        out = lpsz;
    }
    Write(out.data(), UINT(out.size()));
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
    if (nCount == 0) return 0;
    if (!lpBuf) AfxThrowInvalidArgException();
    // Buffered bytes go first and the rest comes directly from the descriptor: with 10 unread and
    // 25 asked, 10 are copied and 15 read. Line ends are not translated.
    size_t have = morvalen_min(size_t(nCount), m_ahead.size() - m_aheadPos);
    std::memcpy(lpBuf, m_ahead.data() + m_aheadPos, have);
    m_aheadPos += have;
    if (have == nCount) return nCount;
    return UINT(have) + CFile::Read(static_cast<char*>(lpBuf) + have, nCount - UINT(have));
}

void CStdioFile::Write(const void* lpBuf, UINT nCount) {
    // Without this the bytes would land after the read-ahead instead of at the caller's position.
    DropReadAhead();
    CFile::Write(lpBuf, nCount);
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom) {
    // Needed for seeks from current, which must count from the caller's position and not from the
    // end of the read-ahead.
    DropReadAhead();
    return CFile::Seek(lOff, nFrom);
}

// With the descriptor at 4096 and 3996 bytes unread, the caller is at 100.
ULONGLONG CStdioFile::GetPosition() const { return CFile::GetPosition() - (m_ahead.size() - m_aheadPos); }

void CStdioFile::SetLength(ULONGLONG dwNewLen) {
    // Otherwise later reads could still return buffered bytes that the new length has cut off.
    DropReadAhead();
    CFile::SetLength(dwNewLen);
}

void CStdioFile::Close() {
    m_ahead.clear();
    m_aheadPos = 0;
    CFile::Close();
}

void CStdioFile::Abort() {
    m_ahead.clear();
    m_aheadPos = 0;
    CFile::Abort();
}

// ---- CMemFile ---------------------------------------------------------------------

CMemFile::CMemFile(UINT nGrowBytes) : m_nGrowBytes(nGrowBytes) {}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) { Attach(lpBuffer, nBufferSize, nGrowBytes); }

// Virtual calls made in a destructor stop at this class, so a subclass with its own Free has to
// call Close in its own destructor.
CMemFile::~CMemFile() { Close(); }

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) {
    // Releases the previous buffer before the arguments are checked, so a refused Attach leaves
    // the file empty.
    Close();
    if (!lpBuffer && nBufferSize) AfxThrowInvalidArgException();
    m_lpBuffer = lpBuffer;
    m_nBufferSize = nBufferSize;
    m_nGrowBytes = nGrowBytes;
    m_nFileSize = nGrowBytes == 0 ? nBufferSize : 0;
    m_nPosition = 0;
    m_bAutoDelete = FALSE;
}

// The length is reset as well, so ask GetLength before detaching. Ownership returns to TRUE so
// that memory allocated by later writes is freed.
BYTE* CMemFile::Detach() {
    BYTE* p = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
    return p;
}

// A request for zero bytes may yield null, which GrowFile would take for exhausted memory; hence
// at least one byte.
BYTE* CMemFile::Alloc(SIZE_T nBytes) { return static_cast<BYTE*>(std::malloc(nBytes ? nBytes : 1)); }

BYTE* CMemFile::Realloc(BYTE* lpMem, SIZE_T nBytes) { return static_cast<BYTE*>(std::realloc(lpMem, nBytes ? nBytes : 1)); }

BYTE* CMemFile::Memcpy(BYTE* lpMemTarget, const BYTE* lpMemSource, SIZE_T nBytes) {
    if (nBytes) std::memcpy(lpMemTarget, lpMemSource, nBytes);
    return lpMemTarget;
}

void CMemFile::Free(BYTE* lpMem) { std::free(lpMem); }

void CMemFile::GrowFile(SIZE_T dwNewLen) {
    if (dwNewLen <= m_nBufferSize) return;
    if (m_nGrowBytes == 0) AfxThrowMemoryException();
    SIZE_T need = dwNewLen - m_nBufferSize;
    // Rounds up to whole steps: from 1024 bytes with a grow size of 1024, a length of 2500 needs
    // 1476 more, so 2 steps and a new size of 3072. The next check keeps that sum from
    // overflowing.
    SIZE_T steps = need / m_nGrowBytes + (need % m_nGrowBytes ? 1 : 0);
    if (steps > (SIZE_MAX - m_nBufferSize) / m_nGrowBytes) AfxThrowMemoryException();
    SIZE_T newSize = m_nBufferSize + steps * m_nGrowBytes;
    BYTE* p;
    if (!m_lpBuffer) {
        p = Alloc(newSize);
    } else if (!m_bAutoDelete) {
        // The caller's buffer is never reallocated: the file moves to its own memory.
        p = Alloc(newSize);
        if (p) Memcpy(p, m_lpBuffer, m_nFileSize);
    } else {
        p = Realloc(m_lpBuffer, newSize);
    }
    // The members change only after this point, so when memory runs out the old buffer and
    // contents remain valid.
    if (!p) AfxThrowMemoryException();
    m_lpBuffer = p;
    m_bAutoDelete = TRUE;
    m_nBufferSize = newSize;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
    // Seek may leave the position past the end; returning here also keeps the subtraction below
    // from wrapping.
    if (nCount == 0 || m_nPosition >= m_nFileSize) return 0;
    if (!lpBuf) AfxThrowInvalidArgException();
    SIZE_T n = morvalen_min(SIZE_T(nCount), m_nFileSize - m_nPosition);
    Memcpy(static_cast<BYTE*>(lpBuf), m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return UINT(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0) return;
    if (!lpBuf) AfxThrowInvalidArgException();
    if (m_nPosition > SIZE_MAX - nCount) AfxThrowMemoryException();
    SIZE_T endPos = m_nPosition + nCount;
    if (endPos > m_nBufferSize) GrowFile(endPos);
    // Fills the gap left by a seek past the end: with size 10 and position 20, writing 5 bytes
    // zeroes 10 to 19 and makes the size 25.
    if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    Memcpy(m_lpBuffer + m_nPosition, static_cast<const BYTE*>(lpBuf), nCount);
    m_nPosition = endPos;
    if (endPos > m_nFileSize) m_nFileSize = endPos;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
    LONGLONG base;
    switch (nFrom) {
    case begin: base = 0; break;
    case current: base = LONGLONG(m_nPosition); break;
    case end: base = LONGLONG(m_nFileSize); break;
    default: AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
    }
    LONGLONG pos;
    // A place past the end is accepted and allocates nothing until a write. Overflow or a place
    // before the start throws and leaves the position alone.
    if (__builtin_add_overflow(base, lOff, &pos) || pos < 0)
        AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
    m_nPosition = SIZE_T(pos);
    return ULONGLONG(pos);
}

void CMemFile::SetLength(ULONGLONG dwNewLen) {
    if (dwNewLen > SIZE_MAX) AfxThrowMemoryException();
    SIZE_T n = SIZE_T(dwNewLen);
    if (n > m_nBufferSize) GrowFile(n);
    // Buffer bytes past the file size may be uninitialised or left from before a shrink, so they
    // are cleared. Shrinking keeps the buffer and pulls the position back to the new end.
    if (n > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, n - m_nFileSize);
    if (n < m_nPosition) m_nPosition = n;
    m_nFileSize = n;
}

void CMemFile::Close() {
    // An attached buffer belongs to the caller and is only forgotten. The reset below makes a
    // second Close harmless.
    if (m_lpBuffer && m_bAutoDelete) Free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
}

void CMemFile::SetFilePath(LPCTSTR lpszNewName) {
    if (!lpszNewName) AfxThrowInvalidArgException();
    // Kept exactly as given, unlike in CFile, which makes it absolute.
    m_strFileName = lpszNewName;
}
