// A named semaphore with a companion lock semaphore (name + "_LOCK") that
// serialises the processes and threads that signal it.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

class CTSemaphore {
public:
    // Clears the fields; with a name, opens or creates it (Open).
    CTSemaphore(LPCTSTR pszName = nullptr, BOOL bCreate = FALSE, BOOL bKeepSecurity = FALSE, LONG lInitial = 0,
                LONG lMaximum = 1);
    // Closes the semaphore and gives back a lock that is still held.
    ~CTSemaphore();
    CTSemaphore(const CTSemaphore&) = delete;
    CTSemaphore& operator=(const CTSemaphore&) = delete;

    // Keeps the name (at most MAX_PATH characters) and closes a semaphore
    // already held. bCreate: creates the semaphore; a new one starts at
    // lInitial, an existing one gets lInitial added when that stays within
    // its maximum (m_bExisted TRUE). Unless bKeepSecurity, the object gets a
    // NULL DACL (SetNullDacl). Otherwise opens an existing semaphore
    // (m_bExisted TRUE when found). TRUE when a handle is held.
    BOOL Open(LPCTSTR pszName, BOOL bCreate = FALSE, BOOL bKeepSecurity = FALSE, LONG lInitial = 0,
              LONG lMaximum = 1);

    // Takes the companion lock: gives back a lock still held, then waits at
    // most 100 ms for name + "_LOCK", or creates it held when it does not
    // exist. Best effort: after the wait the caller goes on either way.
    void Lock();
    // Lock, release the semaphore by 1, give the lock back. TRUE when the
    // semaphore was released.
    BOOL Signal();

    HANDLE GetHandle() const { return m_hSemaphore; }

    HANDLE m_hSemaphore = nullptr;
    HANDLE m_hLock = nullptr;
    TCHAR m_szName[MAX_PATH + 1] = {};
    BOOL m_bExisted = FALSE;

private:
    void ReleaseLock();
};
