/*
 * Wraps a named counting semaphore whose release by one is made while a second semaphore, named
 * after the first, is held. Open settles the name and the main handle; Signal takes the companion
 * lock, releases the main semaphore and gives the lock back. Lock builds its name from m_szName,
 * so Open has to come first for both handles to belong together.
 */
#include "common/tsemaphore.h"

#include "common/sysutil.h"
#include "winapi.h"

#include <cstring>

CTSemaphore::CTSemaphore(LPCTSTR pszName, BOOL bCreate, BOOL bKeepSecurity, LONG lInitial, LONG lMaximum) {
    if (pszName && *pszName) Open(pszName, bCreate, bKeepSecurity, lInitial, lMaximum);
}

CTSemaphore::~CTSemaphore() {
    ReleaseLock();
    if (m_hSemaphore) CloseHandle(m_hSemaphore);
}

BOOL CTSemaphore::Open(LPCTSTR pszName, BOOL bCreate, BOOL bKeepSecurity, LONG lInitial, LONG lMaximum) {
    m_szName[0] = '\0';
    if (pszName) {
        // strncpy writes no terminator when the name fills all MAX_PATH characters, so the last
        // element is set by hand.
        strncpy(m_szName, pszName, MAX_PATH);
        m_szName[MAX_PATH] = '\0';
    }
    if (m_hSemaphore) {
        CloseHandle(m_hSemaphore);
        m_hSemaphore = nullptr;
    }
    m_bExisted = FALSE;
    if (bCreate) {
        m_hSemaphore = CreateSemaphore(nullptr, lInitial, lMaximum, m_szName);
        if (!m_hSemaphore) return FALSE;
        // Read directly after the creation, before another call can replace the thread's last
        // error.
        m_bExisted = GetLastError() == ERROR_ALREADY_EXISTS;
        // A new one already holds lInitial; another process that opened it
        // meanwhile may have released it, and that release must stay.
        if (m_bExisted && lInitial > 0)
            ReleaseSemaphore(m_hSemaphore, lInitial, nullptr);   // refused past the maximum: count unchanged
        if (!bKeepSecurity && SetNullDacl(m_hSemaphore) != 0) {
            CloseHandle(m_hSemaphore);
            m_hSemaphore = nullptr;
            return FALSE;
        }
    } else {
        m_hSemaphore = OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, m_szName);
        if (!m_hSemaphore) m_hSemaphore = OpenSemaphore(READ_CONTROL, FALSE, m_szName);
        m_bExisted = m_hSemaphore != nullptr;
    }
    return m_hSemaphore != nullptr;
}

void CTSemaphore::ReleaseLock() {
    if (!m_hLock) return;
    ReleaseSemaphore(m_hLock, 1, nullptr);
    CloseHandle(m_hLock);
    m_hLock = nullptr;
}

void CTSemaphore::Lock() {
    ReleaseLock();
    CString lockName = CString(m_szName) + "_LOCK";
    m_hLock = OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, lockName);
    if (m_hLock) {
        WaitForSingleObject(m_hLock, 100);
        return;
    }
    // A count of 0 out of 1 is the held state; ReleaseLock's release by 1 lets the next signaller
    // in.
    m_hLock = CreateSemaphore(nullptr, 0, 1, lockName);
    // Another signaller may have made it between the two calls; then it holds it.
    if (m_hLock && GetLastError() == ERROR_ALREADY_EXISTS) WaitForSingleObject(m_hLock, 100);
}

BOOL CTSemaphore::Signal() {
    Lock();
    BOOL released = m_hSemaphore ? ReleaseSemaphore(m_hSemaphore, 1, nullptr) : FALSE;
    ReleaseLock();
    return released;
}
