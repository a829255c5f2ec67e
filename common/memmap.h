// CMemMap: one message, a block of bytes, carried from a sender to one receiver
// through a named shared-memory section, between threads or processes. A
// message is identified by a number (or by a name).
//
// Section layout (little-endian): int32 length n, then the n message bytes,
// then an 8-byte trailer "MVSP" + the sender's process id (readers that only
// know the first n + 4 bytes are not disturbed by it).
//
// Object names (prefix "Global\" for a global message; with a name instead of
// an id the name takes the id's place):
//   section          "%sCMemMap_M_%lu"     made by the sender
//   claim semaphore  section name + "S"    made by the receiver while it reads
//   taken semaphore  "%sCMemMap_S_%lu"     made by the sender once the bytes are in place,
//                                           released by the receiver
//   end semaphore    "%sCMemMap_SEnd_%lu"  made by the receiver, released by the sender's waiter
// Every object is private to the user (mode 0600, per-user name prefix, see
// winapi.h); a section made by another user, or open to others, is never read.
//
// The sender posts and goes on at once; a waiter thread keeps the message
// alive until a receiver has taken it or the time-out has passed.
#pragma once

#include <memory>

#include "afxstr.h"
#include "wintypes.h"

struct CMemMapWaiterState;

class CMemMap {
public:
    // An empty object (nothing posted, nothing received).
    CMemMap();
    // Receiving: reads message nId (or pszName when nId is 0) within
    // dwOpenTimeout ms (0: one try). Without bPeek the message is claimed
    // (a message another receiver holds gives an empty result) and ended.
    // A section whose taken semaphore does not exist yet is still being
    // written and is not read. Afterwards GetData/GetLength hold the bytes,
    // or NULL and 0.
    CMemMap(DWORD nId, BOOL bGlobal, DWORD dwOpenTimeout, LPCTSTR pszName = nullptr, BOOL bPeek = FALSE);
    // Frees the received bytes. A posted message belongs to its waiter thread
    // and lives on.
    ~CMemMap();
    CMemMap(const CMemMap&) = delete;
    CMemMap& operator=(const CMemMap&) = delete;

    // Sending. Length 0 posts nothing (the id stays as given). With id 0 and
    // no name a fresh id is made (MakeId of a random value). A section of that name that exists
    // already is not touched. On failure the id becomes 0. TRUE when posted.
    BOOL Post(const void* pData, int nLength, DWORD dwTimeout, DWORD nId = 0, BOOL bGlobal = FALSE,
              LPCTSTR pszName = nullptr);

    // The id; when it is 0: -1 if a name is used, else 0.
    int GetId() const;
    DWORD GetIdValue() const { return m_nId; }
    const BYTE* GetData() const { return m_pData; }
    int GetLength() const { return m_nLength; }
    // Receiving side: the process id the sender wrote into the section (0 when
    // the section carried none).
    DWORD GetSenderProcessId() const { return m_nSenderPid; }

    // Sending side: waits up to dwMs for the waiter thread to end (message
    // taken or expired). TRUE when it has ended, or when nothing was posted.
    BOOL WaitForWaiter(DWORD dwMs) const;
    // Sending side: TRUE once a receiver has taken the message.
    BOOL WasTaken() const;
    // Sending side: ends a message that no receiver has taken yet, at once.
    void Withdraw();

    // A made id from a drawn value: values of 0xFFFF or less get 0xFFFF
    // added, so made ids are never below 0xFFFF.
    static DWORD MakeId(DWORD dwCounter);
    // The 10 ms steps a receive waits for a section that does not exist yet:
    // one try, then after each step one more while the time-out left before
    // the step is at least 1 ms (0: none; 10: one, two tries; 100: ten).
    static DWORD OpenSteps(DWORD dwOpenTimeout);
    // The name of the section of a message.
    static CString SectionName(DWORD nId, LPCTSTR pszName, BOOL bGlobal);

    // Largest message accepted by a receiver.
    static constexpr int kMaxMessage = 0x40000000;

private:
    DWORD m_nId = 0;
    CString m_strName;
    BYTE* m_pData = nullptr;
    int m_nLength = 0;
    DWORD m_nSenderPid = 0;
    std::shared_ptr<CMemMapWaiterState> m_pWaiter;
};

// Thread start data. The creating thread makes a CTThreadParam with send TRUE
// and passes GetArgument() as the thread argument; the worker makes one with
// send FALSE from that argument as its first act. The argument is an
// in-process start block (user pointer and the creator's window-handle map);
// the block is also announced as a 16-byte shared-memory message that holds
// no pointer, only what another process may see: the send flag, the creator's
// process and thread ids and the message id. The worker takes the message,
// checks that it belongs to this block and process, and installs the
// creator's window-handle map for the time of its CTThreadParam.
class CTThreadParam {
public:
    // bSend TRUE: pArg is the user pointer. bSend FALSE: pArg is the thread
    // argument that the creator passed.
    CTThreadParam(void* pArg, BOOL bSend, BOOL bGlobal = FALSE);
    // Worker side: removes the installed map from the worker thread again.
    ~CTThreadParam();
    CTThreadParam(const CTThreadParam&) = delete;
    CTThreadParam& operator=(const CTThreadParam&) = delete;

    // Creator side: the thread argument (owned by the worker from then on).
    // When no thread could be started, the creator gives it back with
    // FreeArgument.
    void* GetArgument() const { return m_pArgument; }
    static void FreeArgument(void* pArgument);

    // Worker side: TRUE when the start message was received and matched.
    BOOL IsValid() const { return m_bValid; }

    BYTE m_bSend = 0;
    void* m_pHandleMap = nullptr;
    void* m_pUser = nullptr;
    int m_nId = 0;

    // The calling thread's window-handle map, through the common host
    // (commonhost.h; by default one pointer per thread).
    static void* GetThreadHandleMap();
    static void SetThreadHandleMap(void* pMap);

    static constexpr int kMessageBytes = 16;

private:
    void* m_pArgument = nullptr;
    BOOL m_bValid = FALSE;
    void* m_pPreviousMap = nullptr;
};
