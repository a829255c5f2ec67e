// Last error, clocks, the handle table, waiting and GUIDs.
#include "winapi.h"
#include "platform/winapi/kernelobj.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace morvalen::winapi {

// Provides the last error of each thread, clocks, sleeping, handles and random GUIDs on top of
// POSIX calls. A HANDLE is a number that one process-wide table maps to a shared KernelObject.
// Waiting and closing take a reference under the table's lock and go on with it after the lock is
// released, so a long wait does not hold up other handle calls. Tick counts, performance counter
// and deadlines share one monotonic clock, which setting the wall clock does not move; only
// GetLocalTime and GetSystemTime read the wall clock.
thread_local DWORD t_lastError = 0;

// A plain KernelObject cannot be waited on: the call fails at once, whatever the timeout.
DWORD KernelObject::Wait(DWORD) {
    t_lastError = ERROR_INVALID_HANDLE;
    return WAIT_FAILED;
}

namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Starting above zero keeps null from naming an entry. Values are not reused while the counter
    // climbs, so a closed handle is simply not found instead of reaching a newer object.
    uintptr_t next = 0x1000;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable;   // lives until exit, also for static destructors
    return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// The caller gets a reference of its own, so the object survives a CloseHandle on another thread.
// A miss gives null and leaves the last error to the caller.
std::shared_ptr<KernelObject> LookupHandle(HANDLE h) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.objects.end()) return nullptr;
    return it->second;
}

// Hands the object out instead of destroying it here: its destructor then runs after the lock is
// released and may itself use the table, whose mutex is not recursive.
static std::shared_ptr<KernelObject> RemoveHandle(HANDLE h) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.objects.end()) return nullptr;
    std::shared_ptr<KernelObject> o = std::move(it->second);
    t.objects.erase(it);
    return o;
}

// Several errno values share one result, so the errno cannot be recovered from it; unlisted ones
// become ERROR_GEN_FAILURE.
DWORD ErrorFromErrno(int err) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EBUSY: return ERROR_BUSY;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EIO: return ERROR_GEN_FAILURE;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    case EAGAIN: return ERROR_NO_SYSTEM_RESOURCES;
    default: return ERROR_GEN_FAILURE;
    }
}

long long MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// For INFINITE only the flag counts and endNs goes unused. The product is formed in 64 bits, as
// 5000 ms in nanoseconds already exceeds 32.
Deadline::Deadline(DWORD ms) : infinite(ms == INFINITE), endNs(MonotonicNs() + static_cast<long long>(ms) * 1000000LL) {}

DWORD Deadline::Remaining() const {
    if (infinite) return INFINITE;
    long long left = endNs - MonotonicNs();
    if (left <= 0) return 0;
    // Rounds up, so 0.3 ms left counts as 1 and a result of 0 means that the time is really over.
    return static_cast<DWORD>((left + 999999) / 1000000);
}

bool RandomBytes(void* p, size_t n) {
    auto* out = static_cast<unsigned char*>(p);
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, hence the loop.
    // After a failure the buffer may be partly filled.
    while (n > 0) {
        ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace morvalen::winapi

using namespace morvalen::winapi;

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(MonotonicNs() / 1000000LL); }
// The cut to 32 bits wraps to 0 after about 49.7 days; unsigned subtraction of two counts still
// gives the right distance across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (!lpPerformanceCount) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    lpPerformanceCount->QuadPart = MonotonicNs();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (!lpFrequency) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    // Must match the unit of MonotonicNs, which is nanoseconds.
    lpFrequency->QuadPart = 1000000000LL;
    return TRUE;
}

void Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == INFINITE) {
        // pause returns after each handled signal, so only the loop makes the sleep endless.
        for (;;) pause();
    }
    // tv_nsec has to stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    timespec ts{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    // An interrupted nanosleep stores the time left in ts, so the retry sleeps only the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

static void FillSystemTime(const tm& t, long nsec, LPSYSTEMTIME st) {
    st->wYear = static_cast<WORD>(t.tm_year + 1900);
    st->wMonth = static_cast<WORD>(t.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st->wDay = static_cast<WORD>(t.tm_mday);
    st->wHour = static_cast<WORD>(t.tm_hour);
    st->wMinute = static_cast<WORD>(t.tm_min);
    // tm_sec can be 60 in a leap second, which is shown as 59.
    st->wSecond = static_cast<WORD>(t.tm_sec > 59 ? 59 : t.tm_sec);
    st->wMilliseconds = static_cast<WORD>(nsec / 1000000L);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    if (!lpSystemTime) return;
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    FillSystemTime(t, ts.tv_nsec, lpSystemTime);
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    if (!lpSystemTime) return;
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    gmtime_r(&ts.tv_sec, &t);
    FillSystemTime(t, ts.tv_nsec, lpSystemTime);
}

namespace {
std::atomic<KEYSTATESOURCE> g_keyStateSource{nullptr};
}  // namespace

KEYSTATESOURCE MorvalenSetKeyStateSource(KEYSTATESOURCE source) { return g_keyStateSource.exchange(source); }

SHORT GetAsyncKeyState(int nVirtKey) {
    // Loaded once, so a source removed by another thread between the test and the call cannot lead
    // to a call through null.
    KEYSTATESOURCE source = g_keyStateSource.load();
    return source ? source(nVirtKey) : 0;
}

BOOL CloseHandle(HANDLE hObject) {
    // The object goes when the last reference does: a thread still waiting
    // on it holds one of its own.
    std::shared_ptr<KernelObject> o = RemoveHandle(hObject);
    if (!o) {
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    o.reset();
    return TRUE;
}

BOOL GetHandleInformation(HANDLE hObject, LPDWORD lpdwFlags) {
    if (!LookupHandle(hObject)) {
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    if (lpdwFlags) *lpdwFlags = 0;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    std::shared_ptr<KernelObject> o = LookupHandle(hHandle);
    if (!o) {
        t_lastError = ERROR_INVALID_HANDLE;
        return WAIT_FAILED;
    }
    return o->Wait(dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
    // With at most 64 handles, WAIT_OBJECT_0 + i stays below WAIT_ABANDONED (0x80), so the two
    // result ranges cannot overlap.
    if (nCount == 0 || nCount > 64 || !lpHandles) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return WAIT_FAILED;
    }
    if (bWaitAll) {
        t_lastError = ERROR_NOT_SUPPORTED;
        return WAIT_FAILED;
    }
    // Every handle is resolved before the first wait, so a bad one fails the call before any
    // object is touched, and the references keep the objects alive throughout.
    std::vector<std::shared_ptr<KernelObject>> objects;
    for (DWORD i = 0; i < nCount; ++i) {
        std::shared_ptr<KernelObject> o = LookupHandle(lpHandles[i]);
        if (!o) {
            t_lastError = ERROR_INVALID_HANDLE;
            return WAIT_FAILED;
        }
        objects.push_back(std::move(o));
    }
    Deadline deadline(dwMilliseconds);
    for (;;) {
        // Polls in index order, so the lowest index wins when several objects are ready.
        for (DWORD i = 0; i < nCount; ++i) {
            DWORD r = objects[i]->Wait(0);
            if (r == WAIT_OBJECT_0) return WAIT_OBJECT_0 + i;
            if (r == WAIT_ABANDONED) return WAIT_ABANDONED + i;
            if (r == WAIT_FAILED) return WAIT_FAILED;
        }
        // Checked after a full pass, so a timeout of 0 still tries each object once. Otherwise the
        // next pass comes about a millisecond later.
        if (deadline.Remaining() == 0) return WAIT_TIMEOUT;
        Sleep(1);
    }
}

HRESULT CoCreateGuid(GUID* pguid) {
    if (!pguid) return E_INVALIDARG;
    unsigned char b[16];
    if (!RandomBytes(b, sizeof b)) return E_FAIL;
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);   // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);   // variant 10xx
    // The bytes are joined high byte first on any machine, so the version set in b[6] lands in the
    // top four bits of Data3 and the variant in Data4[0].
    pguid->Data1 = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    pguid->Data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
    pguid->Data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
    for (int i = 0; i < 8; ++i) pguid->Data4[i] = b[8 + i];
    return S_OK;
}
