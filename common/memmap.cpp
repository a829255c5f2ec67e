/*
 * Carries a block of bytes from a poster to one receiver through a named section, and builds the
 * hand-over of thread start data on that. Post fills the section, then makes the taken semaphore,
 * then leaves both to a detached waiter thread. The receiving constructor claims the message,
 * copies the bytes, signals the taken semaphore and waits for the waiter to let go of the section.
 * The CMemMap, its waiter and a process-wide registry share one state object with its own lock.
 * CTThreadParam posts a small record under a fresh id and checks it in the new thread before
 * installing the creator's map.
 */
#include "common/memmap.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <sys/random.h>

#include "common/commonhost.h"
#include "common/sysutil.h"
#include "common/tguid.h"
#include "common/tsemaphore.h"
#include "winapi.h"

namespace {

// Bounds the receiver's wait for the end semaphore, so a sender that died after posting can't hold
// it up for good.
constexpr DWORD kEndWaitMs = 10000;
constexpr char kTrailerMagic[4] = {'M', 'V', 'S', 'P'};
constexpr int kTrailerBytes = 8;

CString Prefix(BOOL bGlobal) { return bGlobal ? CString("Global\\") : CString(); }

// The id wins: a name counts only when the id is 0. Id 70000 gives "70000", id 0 with name "x"
// gives "x", and id 0 without a name gives "0".
CString Suffix(DWORD nId, LPCTSTR pszName) {
    CString s;
    if (nId == 0 && pszName && *pszName) {
        s = pszName;
    } else {
        s.Format("%lu", static_cast<unsigned long>(nId));
    }
    return s;
}

CString TakenName(DWORD nId, LPCTSTR pszName, BOOL bGlobal) {
    return Prefix(bGlobal) + "CMemMap_S_" + Suffix(nId, pszName);
}

CString EndName(DWORD nId, LPCTSTR pszName, BOOL bGlobal) {
    return Prefix(bGlobal) + "CMemMap_SEnd_" + Suffix(nId, pszName);
}

// A made id is drawn from the system's random source, so that another
// process cannot foretell the names of a message and its semaphores.
DWORD RandomId() {
    DWORD id = 0;
    if (getrandom(&id, sizeof id, 0) == static_cast<ssize_t>(sizeof id)) return id;
    // Reached when the random source fails or gives fewer than 4 bytes: a GUID is folded to 32
    // bits by XOR.
    GUID g{};
    CoCreateGuid(&g);
    DWORD w[4];
    std::memcpy(w, &g, sizeof w);
    return w[0] ^ w[1] ^ w[2] ^ w[3];
}

}  // namespace

// Held through shared pointers by the CMemMap, the waiter thread and the registry, so the last of
// them frees it. The flags change only under lock; strTaken is set before the state is shared and
// then stays fixed, so Withdraw reads it without the lock.
struct CMemMapWaiterState {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    bool taken = false;
    bool withdrawn = false;
    CString strTaken;   // name of the taken semaphore
};

namespace {

// Every waiter of this process. At exit, messages that are still waiting for
// a receiver are withdrawn and the waiters are given a moment to end, so that
// no object of this process stays behind in the shared-memory folder.
class WaiterRegistry {
public:
    // Lives until the process ends, so that a late waiter never finds it gone.
    static WaiterRegistry& Get() {
        // The initialiser of the static runs once, however many threads post first, so EndAll is
        // registered a single time.
        static WaiterRegistry* r = [] {
            auto* p = new WaiterRegistry;
            std::atexit([] { Get().EndAll(); });
            return p;
        }();
        return *r;
    }
    void Add(const std::shared_ptr<CMemMapWaiterState>& s) {
        std::lock_guard<std::mutex> g(lock_);
        live_.push_back(s);
    }
    void Remove(const CMemMapWaiterState* s) {
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = live_.begin(); it != live_.end(); ++it) {
            if (it->get() == s) {
                live_.erase(it);
                break;
            }
        }
        cv_.notify_all();
    }
    void EndAll() {
        std::vector<std::shared_ptr<CMemMapWaiterState>> live;
        {
            std::lock_guard<std::mutex> g(lock_);
            // The copy keeps each state alive if its waiter removes itself meanwhile, and leaves
            // lock_ free so that those waiters can get through Remove.
            live = live_;
        }
        for (auto& s : live) {
            CString name;
            {
                std::lock_guard<std::mutex> g(s->lock);
                if (s->done) continue;
                // Set before the signal below, so the woken waiter finds the flag and doesn't
                // count the wake-up as a receiver.
                s->withdrawn = true;
                name = s->strTaken;
            }
            CTSemaphore taken;
            if (taken.Open(name, FALSE)) taken.Signal();
        }
        std::unique_lock<std::mutex> g(lock_);
        // The bound keeps a stuck waiter from blocking the exit of the process.
        cv_.wait_for(g, std::chrono::milliseconds(2000), [&] { return live_.empty(); });
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<std::shared_ptr<CMemMapWaiterState>> live_;
};

}  // namespace

CString CMemMap::SectionName(DWORD nId, LPCTSTR pszName, BOOL bGlobal) {
    return Prefix(bGlobal) + "CMemMap_M_" + Suffix(nId, pszName);
}

// 0 becomes 65535, 5 becomes 65540 and 65536 stays as it is. The result is never 0, which Post
// uses to mark failure.
DWORD CMemMap::MakeId(DWORD dwCounter) { return dwCounter <= 0xFFFF ? dwCounter + 0xFFFF : dwCounter; }

DWORD CMemMap::OpenSteps(DWORD dwOpenTimeout) {
    // Rounds up to whole steps: 25 ms gives 34 / 10 = 3. The sum is made in 64 bits because near
    // the top of the DWORD range the added 9 would wrap to a tiny count.
    return static_cast<DWORD>((static_cast<unsigned long long>(dwOpenTimeout) + 9) / 10);
}

CMemMap::CMemMap() = default;

CMemMap::~CMemMap() { delete[] m_pData; }

int CMemMap::GetId() const {
    if (m_nId == 0) return m_strName.IsEmpty() ? 0 : -1;
    return static_cast<int>(m_nId);
}

BOOL CMemMap::WaitForWaiter(DWORD dwMs) const {
    if (!m_pWaiter) return TRUE;
    std::unique_lock<std::mutex> g(m_pWaiter->lock);
    // Taken as milliseconds, INFINITE would end after about 49 days, so it gets a wait without a
    // limit.
    if (dwMs == INFINITE) {
        m_pWaiter->cv.wait(g, [&] { return m_pWaiter->done; });
        return TRUE;
    }
    return m_pWaiter->cv.wait_for(g, std::chrono::milliseconds(dwMs), [&] { return m_pWaiter->done; }) ? TRUE
                                                                                                        : FALSE;
}

BOOL CMemMap::WasTaken() const {
    if (!m_pWaiter) return FALSE;
    std::lock_guard<std::mutex> g(m_pWaiter->lock);
    return m_pWaiter->taken ? TRUE : FALSE;
}

void CMemMap::Withdraw() {
    if (!m_pWaiter) return;
    {
        std::lock_guard<std::mutex> g(m_pWaiter->lock);
        if (m_pWaiter->done) return;
        m_pWaiter->withdrawn = true;
    }
    // Wakes the waiter as a receiver would; it then ends the message.
    CTSemaphore taken;
    if (taken.Open(m_pWaiter->strTaken, FALSE)) taken.Signal();
    // On return the waiter has closed the section and its taken semaphore. If the semaphore
    // couldn't be opened above, this still waits until the waiter ends by itself.
    WaitForWaiter(INFINITE);
}

BOOL CMemMap::Post(const void* pData, int nLength, DWORD dwTimeout, DWORD nId, BOOL bGlobal, LPCTSTR pszName) {
    m_strName = pszName ? pszName : "";
    m_nId = nId;
    // The given id stays set though nothing is posted, so here only the return value tells the
    // outcome.
    if (nLength <= 0 || !pData) return FALSE;
    if (nLength > kMaxMessage) {
        m_nId = 0;
        return FALSE;
    }
    const bool bMadeId = nId == 0 && m_strName.IsEmpty();
    const DWORD nSize = static_cast<DWORD>(nLength) + 4 + kTrailerBytes;
    HANDLE hSection = nullptr;
    // A made id that happens to name a live message is drawn again.
    for (int attempt = 0; attempt < 8 && !hSection; ++attempt) {
        if (bMadeId) m_nId = MakeId(RandomId());
        CString strSection = SectionName(m_nId, m_strName, bGlobal);
        hSection = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, nSize, strSection);
        // CreateFileMapping hands back the existing section in this case, and writing to it would
        // overwrite another sender's message. A given id or name can't be redrawn, so then the
        // clash ends the post.
        if (hSection && GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(hSection);
            hSection = nullptr;
            if (!bMadeId) break;
            continue;
        }
        if (!hSection) break;
    }
    if (!hSection || (bGlobal && SetNullDacl(hSection) != 0)) {
        if (hSection) CloseHandle(hSection);
        m_nId = 0;
        return FALSE;
    }
    BYTE* p = static_cast<BYTE*>(MapViewOfFile(hSection, FILE_MAP_WRITE, 0, 0, nSize));
    if (!p) {
        CloseHandle(hSection);
        m_nId = 0;
        return FALSE;
    }
    // With 16 message bytes: length at 0, data at 4, magic at 20, process id at 24, 28 bytes in
    // all.
    std::memcpy(p, &nLength, 4);
    std::memcpy(p + 4, pData, static_cast<size_t>(nLength));
    DWORD pid = GetCurrentProcessId();
    std::memcpy(p + 4 + nLength, kTrailerMagic, 4);
    std::memcpy(p + 8 + nLength, &pid, 4);
    UnmapViewOfFile(p);

    // On the heap because the waiter thread uses it after Post has returned. It starts at 0, so
    // the waiter sleeps until a receiver or a withdrawal signals it.
    auto* pTaken = new CTSemaphore();
    if (!pTaken->Open(TakenName(m_nId, m_strName, bGlobal), TRUE, FALSE, 0, 1)) {
        delete pTaken;
        CloseHandle(hSection);
        m_nId = 0;
        return FALSE;
    }
    auto state = std::make_shared<CMemMapWaiterState>();
    CString strEnd = EndName(m_nId, m_strName, bGlobal);
    state->strTaken = TakenName(m_nId, m_strName, bGlobal);
    // Registered before the thread starts: a waiter that ended first would call Remove in vain,
    // and its state would then stay in the list.
    WaiterRegistry::Get().Add(state);
    try {
        // The captures are copies, since the CMemMap may be gone long before the waiter ends. From
        // here the thread owns the section handle and the semaphore.
        std::thread([state, hSection, pTaken, dwTimeout, strEnd]() {
            bool taken = WaitForSingleObject(pTaken->GetHandle(), dwTimeout) == WAIT_OBJECT_0;
            {
                std::lock_guard<std::mutex> g(state->lock);
                if (state->withdrawn) taken = false;
            }
            CloseHandle(hSection);
            delete pTaken;
            {
                // Closed before the sender learns that the message has ended,
                // so that a sender that exits then leaves nothing open.
                CTSemaphore end;
                if (end.Open(strEnd, FALSE)) end.Signal();
            }
            {
                // Comes after the handles are closed, because WaitForWaiter returns on done and
                // Withdraw relies on the section being released by then.
                std::lock_guard<std::mutex> g(state->lock);
                state->taken = taken;
                state->done = true;
                state->cv.notify_all();
            }
            WaiterRegistry::Get().Remove(state.get());
        }).detach();
    } catch (const std::exception&) {
        // std::thread throws when no thread can be had. The lambda has not run, so the handles
        // still belong to Post and are released here.
        WaiterRegistry::Get().Remove(state.get());
        delete pTaken;
        CloseHandle(hSection);
        m_nId = 0;
        return FALSE;
    }
    m_pWaiter = std::move(state);
    return TRUE;
}

CMemMap::CMemMap(DWORD nId, BOOL bGlobal, DWORD dwOpenTimeout, LPCTSTR pszName, BOOL bPeek) {
    m_nId = nId;
    m_strName = (nId == 0 && pszName) ? pszName : "";
    if (nId == 0 && m_strName.IsEmpty()) return;
    CString strSection = SectionName(m_nId, m_strName, bGlobal);
    // The claim is the existence of this object, not its count: whoever creates it reads the
    // message. A peek goes on even if it is there already.
    HANDLE hClaim = CreateSemaphore(nullptr, 0, 1, strSection + "S");
    if (!hClaim) return;
    if (GetLastError() == ERROR_ALREADY_EXISTS && !bPeek) {
        CloseHandle(hClaim);
        return;
    }
    // The sender makes the taken semaphore only after the bytes are in place:
    // a section without it is still being written (or its sender is gone).
    // Read before then, the bytes could be incomplete, and the sender could
    // never learn that its message was taken.
    CTSemaphore taken;
    HANDLE hSection = nullptr;
    for (DWORD step = 0, steps = OpenSteps(dwOpenTimeout);; ++step) {
        hSection = OpenFileMapping(FILE_MAP_READ, FALSE, strSection);
        if (hSection) {
            if (taken.Open(TakenName(m_nId, m_strName, bGlobal), FALSE)) break;
            CloseHandle(hSection);
            hSection = nullptr;
        }
        if (step >= steps) break;
        Sleep(10);
    }
    bool bRead = false;
    if (hSection) {
        const BYTE* pHead = static_cast<const BYTE*>(MapViewOfFile(hSection, FILE_MAP_READ, 0, 0, 4));
        if (pHead) {
            int n = 0;
            std::memcpy(&n, pHead, 4);
            UnmapViewOfFile(pHead);
            // The length comes from shared memory, so it is bounded before it sizes a view or an
            // allocation.
            if (n >= 0 && n <= kMaxMessage) {
                SIZE_T nWith = static_cast<SIZE_T>(n) + 4 + kTrailerBytes;
                const BYTE* p = static_cast<const BYTE*>(MapViewOfFile(hSection, FILE_MAP_READ, 0, 0, nWith));
                bool bTrailer = p != nullptr;
                // A section with no room for the trailer can't be mapped at the longer size; it is
                // read without one and the sender's process id stays 0.
                if (!p) p = static_cast<const BYTE*>(MapViewOfFile(hSection, FILE_MAP_READ, 0, 0, SIZE_T(n) + 4));
                if (p) {
                    if (n > 0) {
                        m_pData = new (std::nothrow) BYTE[static_cast<size_t>(n)];
                        if (m_pData) {
                            std::memcpy(m_pData, p + 4, static_cast<size_t>(n));
                            m_nLength = n;
                        }
                    }
                    if (bTrailer && std::memcmp(p + 4 + n, kTrailerMagic, 4) == 0)
                        std::memcpy(&m_nSenderPid, p + 8 + n, 4);
                    UnmapViewOfFile(p);
                    // If the allocation failed this is false, and the message is then not reported
                    // as taken.
                    bRead = n == 0 || m_pData != nullptr;
                }
            }
        }
        CloseHandle(hSection);
    }
    if (bRead && !bPeek) {
        // Must exist before the taken signal: the waiter only opens it, and would otherwise find
        // nothing and leave this thread waiting the full 10 seconds.
        HANDLE hEnd = CreateSemaphore(nullptr, 0, 1, EndName(m_nId, m_strName, bGlobal));
        if (taken.Signal() && hEnd) WaitForSingleObject(hEnd, kEndWaitMs);
        if (hEnd) CloseHandle(hEnd);
    }
    // Held until here so that a second receiver backs off during the hand-over too.
    CloseHandle(hClaim);
}

// ---------------------------------------------------------------------------
// CTThreadParam

namespace {

// Carries the two pointers within the process. The magic marks a block in use and is cleared
// before the block is deleted.
struct StartBlock {
    DWORD magic;
    DWORD nId;
    void* pHandleMap;
    void* pUser;
};
constexpr DWORD kStartMagic = 0x4D565450;   // "MVTP"

// 1 + 3 + 4 + 4 + 4 = 16 bytes with no hidden padding; the reserved bytes go out as zero because
// the sender clears the whole struct.
struct StartMessage {
    BYTE bSend;
    BYTE reserved[3];
    DWORD nProcess;
    DWORD nThread;
    DWORD nId;
};
static_assert(sizeof(StartMessage) == CTThreadParam::kMessageBytes);

constexpr DWORD kStartTimeoutMs = 10000;

}  // namespace

void* CTThreadParam::GetThreadHandleMap() { return GetCommonHost().GetThreadHandleMap(); }
void CTThreadParam::SetThreadHandleMap(void* pMap) { GetCommonHost().SetThreadHandleMap(pMap); }

void CTThreadParam::FreeArgument(void* pArgument) {
    auto* b = static_cast<StartBlock*>(pArgument);
    if (b && b->magic == kStartMagic) {
        b->magic = 0;
        delete b;
    }
}

CTThreadParam::CTThreadParam(void* pArg, BOOL bSend, BOOL bGlobal) {
    m_bSend = bSend ? 1 : 0;
    if (bSend) {
        m_pHandleMap = GetThreadHandleMap();
        m_pUser = pArg;
        StartMessage msg{};
        msg.bSend = 1;
        msg.nProcess = GetCurrentProcessId();
        msg.nThread = GetCurrentThreadId();
        // The id is made first so that the message can carry it.
        CMemMap post;
        for (int attempt = 0; attempt < 8 && post.GetIdValue() == 0; ++attempt) {
            LARGE_INTEGER li{};
            QueryPerformanceCounter(&li);
            msg.nId = CMemMap::MakeId(static_cast<DWORD>(li.QuadPart & 0xFFFFFFFFu));
            // A clash sets the id back to 0, which drives the next round. The posted message
            // outlives this local object and expires after 10 seconds if no worker takes it.
            post.Post(&msg, sizeof msg, kStartTimeoutMs, msg.nId, bGlobal);
        }
        m_nId = static_cast<int>(post.GetIdValue());
        if (m_nId == 0) return;
        m_pArgument = new StartBlock{kStartMagic, post.GetIdValue(), m_pHandleMap, m_pUser};
        m_bValid = TRUE;
        return;
    }
    auto* b = static_cast<StartBlock*>(pArg);
    if (!b || b->magic != kStartMagic) return;
    m_nId = static_cast<int>(b->nId);
    m_pHandleMap = b->pHandleMap;
    m_pUser = b->pUser;
    DWORD nId = b->nId;
    // Freed before the checks, so the early returns below leave no block behind. The fields were
    // copied first and stay set even if the object ends up invalid.
    FreeArgument(b);
    // One try is enough, as the creator posted the message before it had an argument to start the
    // thread with.
    CMemMap msg(nId, bGlobal, 0);
    StartMessage got{};
    if (msg.GetLength() != sizeof got) return;
    std::memcpy(&got, msg.GetData(), sizeof got);
    // The process id is compared twice, in the record and in the section's trailer, so a message
    // posted under this id by another process is not accepted.
    if (got.bSend != 1 || got.nId != nId || got.nProcess != GetCurrentProcessId() ||
        msg.GetSenderProcessId() != GetCurrentProcessId())
        return;
    m_bValid = TRUE;
    m_pPreviousMap = GetThreadHandleMap();
    SetThreadHandleMap(m_pHandleMap);
}

CTThreadParam::~CTThreadParam() {
    // Only a worker that passed the checks has installed a map, so only then is there an earlier
    // one to put back.
    if (!m_bSend && m_bValid) SetThreadHandleMap(m_pPreviousMap);
}
