/*
 * Backs the memory file with one mmap range in place of heap blocks. The base class asks for
 * memory through Alloc, Realloc and Free; the first two end in Commit, which opens further pages
 * at the same address. The record methods work on top of Seek, Read and Write, with offsets
 * derived from the record size.
 */
#include "common/tmemfile.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {
// Rounds up to whole pages, as mprotect needs: with 4096-byte pages, 20000 becomes 5 * 4096 =
// 20480.
SIZE_T PageRound(SIZE_T n) {
    static const SIZE_T page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}
}  // namespace

CTMemFile::CTMemFile() : CMemFile(20000) {}

// Closed here, while Free still reaches this class: the base's destructor would
// hand the range to free().
CTMemFile::~CTMemFile() { Close(); }

void CTMemFile::SetFilePath(LPCTSTR lpszNewName) {
    if (!lpszNewName) AfxThrowInvalidArgException();
    m_strFileName = lpszNewName;
}

UINT CTMemFile::Read(void* lpBuf, UINT nCount) {
    if (!m_lpBuffer) return 0;
    return CMemFile::Read(lpBuf, nCount);
}

bool CTMemFile::Commit(SIZE_T nBytes) {
    if (nBytes > kReservedBytes) return false;
    const SIZE_T want = PageRound(nBytes);
    if (want <= m_nCommitted) return true;
    // Just the pages past the committed part change. The count moves only on success, so a failed
    // call leaves the earlier pages usable and the bookkeeping right.
    if (mprotect(m_pReserved + m_nCommitted, want - m_nCommitted, PROT_READ | PROT_WRITE) != 0) return false;
    m_nCommitted = want;
    return true;
}

BYTE* CTMemFile::Alloc(SIZE_T nBytes) {
    if (nBytes > kReservedBytes) return nullptr;
    if (!m_pReserved) {
        const SIZE_T len = PageRound(kReservedBytes);
        void* p = mmap(nullptr, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        m_pReserved = static_cast<BYTE*>(p);
        m_nReserved = len;
        m_nCommitted = 0;
    }
    if (!Commit(nBytes)) {
        Free(m_pReserved);
        return nullptr;
    }
    return m_pReserved;
}

// A null result leaves the range and its contents as they were.
BYTE* CTMemFile::Realloc(BYTE* lpMem, SIZE_T nBytes) {
    if (!lpMem || lpMem != m_pReserved || !Commit(nBytes)) return nullptr;
    return lpMem;
}

void CTMemFile::Free(BYTE* lpMem) {
    if (!lpMem || lpMem != m_pReserved) return;
    munmap(m_pReserved, m_nReserved);
    m_pReserved = nullptr;
    m_nReserved = m_nCommitted = 0;
}

BOOL CTMemFile::ReadRecord(void* pBuffer, int nRecord) {
    if (nRecord < 0 || m_nRecordSize < 0) return FALSE;
    const LONGLONG offset = static_cast<LONGLONG>(nRecord) * m_nRecordSize;
    // The record must lie wholly inside the file: with size 16, record 2 spans bytes 32 to 48, so
    // a length of 47 is refused.
    if (static_cast<ULONGLONG>(offset) + static_cast<ULONGLONG>(m_nRecordSize) > GetLength()) return FALSE;
    Seek(offset, begin);
    return Read(pBuffer, static_cast<UINT>(m_nRecordSize)) == static_cast<UINT>(m_nRecordSize);
}

BOOL CTMemFile::WriteRecord(const void* pBuffer, int nRecord) {
    if (nRecord < 0 || m_nRecordSize < 0) return FALSE;
    try {
        Seek(static_cast<LONGLONG>(nRecord) * m_nRecordSize, begin);
        Write(pBuffer, static_cast<UINT>(m_nRecordSize));
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}
