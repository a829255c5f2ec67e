// Inside of the winapi layer: the handle table and the object kinds behind
// HANDLE. Not for use outside platform/winapi.
#pragma once

#include "wintypes.h"

#include <cerrno>
#include <memory>
#include <string>

namespace morvalen::winapi {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED (last error set).
    virtual DWORD Wait(DWORD ms);
    // Gives back what a successful wait took; used when a wait must be undone.
    virtual void UndoWait() {}
};

// Table of this process's handles. Add never returns a value that was given
// out before, so a stale handle cannot reach a newer object.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE h);
template <typename T> std::shared_ptr<T> LookupHandleAs(HANDLE h) {
    return std::dynamic_pointer_cast<T>(LookupHandle(h));
}

// Win32 code for an errno value.
DWORD ErrorFromErrno(int err);
extern thread_local DWORD t_lastError;
inline void SetErrorFromErrno(int err) { t_lastError = ErrorFromErrno(err); }

// Milliseconds left until a deadline of the monotonic clock; INFINITE stays.
struct Deadline {
    explicit Deadline(DWORD ms);
    bool infinite;
    long long endNs;
    // Remaining milliseconds (0 when passed); INFINITE when infinite.
    DWORD Remaining() const;
};
long long MonotonicNs();

// Random bytes from the kernel's generator; false on failure.
bool RandomBytes(void* p, size_t n);

}  // namespace morvalen::winapi
