// Semaphores, mutexes and page-file sections, named or not.
//
// Every object is a POSIX shared-memory file: a header page (kind, count of
// holders, the semaphore or mutex itself, the section size) followed, for a
// section, by the section's bytes. Unnamed objects are memfd files.
#include "platform/winapi/kernelobj.h"
#include "winapi.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvalen::winapi {
namespace {

constexpr uint32_t kReady = 0x314B564Du;   // "MVK1"
// Stored in the shared header and compared by other processes, so the values must stay the same in
// all programs that share objects.
enum Kind : uint32_t { kSemaphore = 1, kMutex = 2, kSection = 3 };

struct SharedHeader {
    uint32_t state;      // kReady once the maker has set everything up
    uint32_t kind;
    int32_t refs;        // holders over all processes; the one that ends it removes the name
    int32_t maximum;     // semaphore maximum count
    uint64_t size;       // section bytes
    pthread_mutex_t guard;   // makes a semaphore's check against its maximum and the release one step
    // kind tells which member is live; a section uses neither.
    union {
        sem_t sem;
        pthread_mutex_t mutex;
    } u;
};

size_t PageSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// The header size rounded up to whole pages, because a section's bytes start right after it and
// mmap takes only page-aligned file offsets. With 4096-byte pages, a header of 104 bytes gives
// (104 + 4095) / 4096 * 4096 = 4096.
size_t HeaderBytes() {
    size_t page = PageSize();
    return (sizeof(SharedHeader) + page - 1) / page * page;
}

// Waits of the process-shared primitives take absolute monotonic times.
timespec AbsoluteMonotonic(DWORD ms) {
    // An absolute end lets an interrupted wait be resumed without growing longer. At 10.7 s, 1500
    // ms gives 11 s and 1200000000 ns, which the carry below turns into 12 s and 200000000 ns; the
    // wait calls reject a tv_nsec of a full second or more.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += static_cast<time_t>(ms / 1000);
    ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

// Locks a robust mutex and takes over from an owner that died. EOWNERDEAD means that the lock is
// held by the caller; unless it is marked consistent before the unlock, the mutex becomes unusable
// for everyone.
int LockRobust(pthread_mutex_t* m) {
    int r = pthread_mutex_lock(m);
    if (r == EOWNERDEAD) {
        pthread_mutex_consistent(m);
        r = 0;
    }
    return r;
}

// One process's hold on one object: a descriptor, the mapped header and one
// count in the header's holders.
class SharedObject {
public:
    // The order matters: the count lives in the mapping, so it is lowered before munmap, and
    // UnlinkIfSame needs the descriptor, so close comes last. header_ and path_ are both set only
    // on an object that holds a count under a name, which keeps half-opened and unnamed objects
    // from touching refs.
    ~SharedObject() {
        if (header_ && !path_.empty()) {
            if (__atomic_sub_fetch(&header_->refs, 1, __ATOMIC_ACQ_REL) == 0) UnlinkIfSame(path_, fd_);
        }
        if (header_ && !keepMapped_) munmap(header_, HeaderBytes());
        if (fd_ >= 0) close(fd_);
    }

    // A mutex that a thread still holds stays mapped, so that the kernel can
    // mark it abandoned when that thread ends.
    void KeepMapped() { keepMapped_ = true; }

    SharedHeader* Header() const { return header_; }
    int Fd() const { return fd_; }

    // Gone means that the name is absent or has no usable object behind it, so the caller may try
    // again; no last error is set for it. Failed is final and leaves the last error set.
    enum class OpenResult { Ok, Gone, Failed };

    static std::shared_ptr<SharedObject> Create(LPCSTR name, Kind kind, uint64_t size, LONG initial, LONG maximum,
                                                bool initialOwner, bool* existed);
    static std::shared_ptr<SharedObject> Open(LPCSTR name, Kind kind);

private:
    // Private, so objects come only from Create and Open, which must use new because make_shared
    // cannot reach this constructor.
    SharedObject() = default;

    static void UnlinkIfSame(const std::string& path, int fd) {
        // Remove the name only while it still names this object: another
        // process may have replaced a leftover meanwhile.
        struct stat mine {}, named {};
        if (fstat(fd, &mine) != 0) return;
        std::string file = "/dev/shm" + path;
        if (stat(file.c_str(), &named) != 0) return;
        // Device and inode together identify a file, whatever name it was opened by.
        if (mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) shm_unlink(path.c_str());
    }

    bool Initialise(Kind kind, uint64_t size, LONG initial, LONG maximum, bool initialOwner);
    OpenResult OpenExisting(const std::string& path, Kind kind, bool removeLeftover);

    int fd_ = -1;
    SharedHeader* header_ = nullptr;
    std::string path_;   // empty for an unnamed object
    bool keepMapped_ = false;
};

// Sizes, maps and fills the file behind fd_, which must be new and therefore all zero: state then
// reads as not ready until the last step. On failure the last error is set and the caller removes
// the name.
bool SharedObject::Initialise(Kind kind, uint64_t size, LONG initial, LONG maximum, bool initialOwner) {
    size_t total = HeaderBytes() + (kind == kSection ? size : 0);
    // Reserves the memory now, so that a shortage is reported here and not as a SIGBUS at a later
    // write. posix_fallocate returns its error and does not set errno; where the file system
    // cannot reserve, ftruncate only sets the length.
    int r = posix_fallocate(fd_, 0, static_cast<off_t>(total));
    if (r == EOPNOTSUPP || r == EINVAL) r = ftruncate(fd_, static_cast<off_t>(total)) == 0 ? 0 : errno;
    if (r != 0) {
        SetErrorFromErrno(r);
        return false;
    }
    void* p = mmap(nullptr, HeaderBytes(), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
        SetErrorFromErrno(errno);
        return false;
    }
    header_ = static_cast<SharedHeader*>(p);
    header_->kind = kind;
    // The maker's own hold, given back by the destructor.
    header_->refs = 1;
    header_->maximum = maximum;
    header_->size = size;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    // Robust, so that the death of a holder is reported to the next one that locks, which would
    // otherwise wait forever.
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&header_->guard, &attr);
    if (kind == kSemaphore) {
        sem_init(&header_->u.sem, 1, static_cast<unsigned>(initial));
    } else if (kind == kMutex) {
        // Set only after guard was initialised, so guard stays an ordinary mutex while the
        // object's mutex can be taken again by the thread that owns it.
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&header_->u.mutex, &attr);
        // Taken before state is published, so no other process can get the mutex ahead of its
        // initial owner.
        if (initialOwner) pthread_mutex_lock(&header_->u.mutex);
    }
    pthread_mutexattr_destroy(&attr);
    // Must come last. The release store pairs with the acquire load in OpenExisting: whoever sees
    // kReady also sees everything written above.
    __atomic_store_n(&header_->state, kReady, __ATOMIC_RELEASE);
    return true;
}

// Joins an object that already exists under path. It checks the file, waits for its maker to
// finish, checks the kind, and then adds one to refs. With removeLeftover, a name whose object
// never became ready or has no holders is also unlinked, so that the caller's next round can
// create it anew.
SharedObject::OpenResult SharedObject::OpenExisting(const std::string& path, Kind kind, bool removeLeftover) {
    int fd = shm_open(path.c_str(), O_RDWR, 0);
    if (fd < 0) {
        if (errno == ENOENT) return OpenResult::Gone;
        SetErrorFromErrno(errno);
        return OpenResult::Failed;
    }
    // Owned from here on, so the destructor closes the descriptor on the failing returns below.
    fd_ = fd;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        SetErrorFromErrno(errno);
        return OpenResult::Failed;
    }
    // The mask picks the group and other bits: mode 0600 gives 0 and passes, 0640 gives 040 and is
    // refused.
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        // Made by someone else, or open to others: never used.
        t_lastError = ERROR_ACCESS_DENIED;
        return OpenResult::Failed;
    }
    // The maker may still be setting the object up; a header that does not
    // become ready within half a second was left by a maker that died.
    Deadline ready(500);
    // The header may not be touched before the file is long enough, since access to a mapping past
    // the end of its file raises SIGBUS.
    while (static_cast<size_t>(st.st_size) < HeaderBytes()) {
        if (ready.Remaining() == 0) goto leftover;
        Sleep(1);
        if (fstat(fd, &st) != 0) {
            SetErrorFromErrno(errno);
            return OpenResult::Failed;
        }
    }
    {
        // The enclosing braces keep p, h and refs in a scope of their own, because the goto above
        // may not jump over their initialisation.
        void* p = mmap(nullptr, HeaderBytes(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            SetErrorFromErrno(errno);
            return OpenResult::Failed;
        }
        SharedHeader* h = static_cast<SharedHeader*>(p);
        while (__atomic_load_n(&h->state, __ATOMIC_ACQUIRE) != kReady) {
            if (ready.Remaining() == 0) {
                munmap(h, HeaderBytes());
                goto leftover;
            }
            Sleep(1);
        }
        // All kinds share one set of names, so a semaphore's name can turn up here when a mutex is
        // asked for.
        if (h->kind != kind) {
            munmap(h, HeaderBytes());
            t_lastError = ERROR_INVALID_HANDLE;
            return OpenResult::Failed;
        }
        // The header's size is checked against the real length of the file, so that a section cut
        // short is refused at opening.
        if (kind == kSection && static_cast<uint64_t>(st.st_size) < HeaderBytes() + h->size) {
            munmap(h, HeaderBytes());
            t_lastError = ERROR_INVALID_HANDLE;
            return OpenResult::Failed;
        }
        // Join the holders unless the last one has just left: then the name
        // is about to go and the caller tries again.
        int32_t refs = __atomic_load_n(&h->refs, __ATOMIC_ACQUIRE);
        // A failed exchange loads the current count into refs, and the loop tests it again. If 2
        // was read and another holder leaves, the exchange fails, refs becomes 1, and the next
        // round stores 2. A count of 0 is never raised, because the holder that brought it there
        // is removing the name.
        while (refs > 0) {
            if (__atomic_compare_exchange_n(&h->refs, &refs, refs + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
                // Set only once the count is taken, so the destructor gives back exactly what was
                // joined.
                header_ = h;
                path_ = path;
                return OpenResult::Ok;
            }
        }
        munmap(h, HeaderBytes());
        if (!removeLeftover) return OpenResult::Gone;
    }
leftover:
    if (removeLeftover) UnlinkIfSame(path, fd);
    close(fd_);
    fd_ = -1;
    return OpenResult::Gone;
}

// Makes the object, or joins the one that already has the name; existed tells which. A joined
// object keeps its maker's size, counts and owner, and those passed here are ignored. A null or
// empty name gives an unnamed object that no other call can open. Null is returned with the last
// error set.
std::shared_ptr<SharedObject> SharedObject::Create(LPCSTR name, Kind kind, uint64_t size, LONG initial, LONG maximum,
                                                   bool initialOwner, bool* existed) {
    *existed = false;
    if (!name || !*name) {
        std::shared_ptr<SharedObject> o(new SharedObject);
        o->fd_ = memfd_create("morvalen-object", MFD_CLOEXEC);
        if (o->fd_ < 0) {
            SetErrorFromErrno(errno);
            return nullptr;
        }
        if (!o->Initialise(kind, size, initial, maximum, initialOwner)) return nullptr;
        return o;
    }
    std::string path = MorvalenKernelObjectPath(name);
    if (path.empty()) return nullptr;
    // A name that is going away (no holders left) is waited for; one that
    // stays without holders for long is a leftover and is removed.
    Deadline patience(500);
    // Each round tries to create, then to join. For a name left without holders, joining gives
    // Gone until patience has run out; the next OpenExisting then unlinks it, and the round after
    // that creates the object.
    for (;;) {
        // A fresh object each round, so nothing of a failed attempt is carried over.
        std::shared_ptr<SharedObject> o(new SharedObject);
        // O_EXCL makes the test for the name and its creation one step, so of several processes
        // only one becomes the maker.
        int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            o->fd_ = fd;
            o->path_ = path;
            // The umask can take bits away from the mode given to shm_open; fchmod sets exactly
            // 0600.
            if (fchmod(fd, 0600) != 0 || !o->Initialise(kind, size, initial, maximum, initialOwner)) {
                DWORD err = t_lastError;
                shm_unlink(path.c_str());
                // With the path cleared, the destructor neither lowers refs nor unlinks the name a
                // second time.
                o->path_.clear();
                // A failed fchmod sets no last error, so a zero is replaced to keep the failure
                // from looking like success.
                t_lastError = err ? err : ERROR_GEN_FAILURE;
                return nullptr;
            }
            return o;
        }
        if (errno != EEXIST) {
            SetErrorFromErrno(errno);
            return nullptr;
        }
        OpenResult r = o->OpenExisting(path, kind, patience.Remaining() == 0);
        if (r == OpenResult::Ok) {
            *existed = true;
            return o;
        }
        if (r == OpenResult::Failed) return nullptr;
        Sleep(1);
    }
}

// Joins an existing object and never creates or removes one. A name that is present but has no
// holders is retried for up to half a second, since its last holder may be about to unlink it or a
// new maker about to replace it.
std::shared_ptr<SharedObject> SharedObject::Open(LPCSTR name, Kind kind) {
    if (!name || !*name) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    std::string path = MorvalenKernelObjectPath(name);
    if (path.empty()) return nullptr;
    Deadline patience(500);
    for (;;) {
        std::shared_ptr<SharedObject> o(new SharedObject);
        OpenResult r = o->OpenExisting(path, kind, false);
        if (r == OpenResult::Ok) return o;
        if (r == OpenResult::Failed) return nullptr;
        // Gone: either no such name, or one on its way out.
        std::string file = "/dev/shm" + path;
        if (access(file.c_str(), F_OK) != 0 || patience.Remaining() == 0) {
            t_lastError = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        Sleep(1);
    }
}

class SemaphoreObject : public KernelObject {
public:
    explicit SemaphoreObject(std::shared_ptr<SharedObject> o) : obj_(std::move(o)) {}

    // The sem_ calls return -1 and put the reason in errno, unlike the pthread calls in
    // MutexObject, which return it. A signal ends a wait with EINTR, so both blocking waits are
    // repeated; the timed one keeps its absolute end.
    DWORD Wait(DWORD ms) override {
        sem_t* s = &obj_->Header()->u.sem;
        int r;
        if (ms == 0) {
            r = sem_trywait(s);
        } else if (ms == INFINITE) {
            while ((r = sem_wait(s)) != 0 && errno == EINTR) {
            }
        } else {
            timespec abs = AbsoluteMonotonic(ms);
            while ((r = sem_clockwait(s, CLOCK_MONOTONIC, &abs)) != 0 && errno == EINTR) {
            }
        }
        if (r == 0) return WAIT_OBJECT_0;
        if (errno == EAGAIN || errno == ETIMEDOUT) return WAIT_TIMEOUT;
        SetErrorFromErrno(errno);
        return WAIT_FAILED;
    }
    void UndoWait() override { sem_post(&obj_->Header()->u.sem); }

    // Adds count all at once or not at all. With a maximum of 3 and a value of 2, a count of 2
    // makes 4 and fails with ERROR_TOO_MANY_POSTS, nothing posted and previous left unwritten.
    BOOL Release(LONG count, LPLONG previous) {
        SharedHeader* h = obj_->Header();
        if (count <= 0) {
            t_lastError = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
        // Without the guard, two releasers could both pass the check against the maximum before
        // either had posted.
        if (LockRobust(&h->guard) != 0) {
            t_lastError = ERROR_GEN_FAILURE;
            return FALSE;
        }
        int value = 0;
        sem_getvalue(&h->u.sem, &value);
        // POSIX lets sem_getvalue report waiters as a negative number; for the check that counts
        // as 0.
        if (value < 0) value = 0;
        BOOL ok = FALSE;
        // Added in 64 bits, because value plus a large count can overflow an int.
        if (static_cast<long long>(value) + count > h->maximum) {
            t_lastError = ERROR_TOO_MANY_POSTS;
        } else {
            if (previous) *previous = value;
            for (LONG i = 0; i < count; ++i) sem_post(&h->u.sem);
            ok = TRUE;
        }
        pthread_mutex_unlock(&h->guard);
        return ok;
    }

private:
    std::shared_ptr<SharedObject> obj_;
};

class MutexObject : public KernelObject {
public:
    explicit MutexObject(std::shared_ptr<SharedObject> o, bool held) : obj_(std::move(o)), held_(held ? 1 : 0) {}
    ~MutexObject() override {
        // Must run before obj_ is released, since the SharedObject's destructor reads the flag.
        // This body runs before the members are destroyed.
        if (held_ > 0) obj_->KeepMapped();
    }

    DWORD Wait(DWORD ms) override {
        pthread_mutex_t* m = &obj_->Header()->u.mutex;
        int r;
        if (ms == 0) {
            r = pthread_mutex_trylock(m);
        } else if (ms == INFINITE) {
            // The mutex is recursive, so a thread that already owns it gets it again at once and
            // must release it once for each take.
            r = pthread_mutex_lock(m);
        } else {
            timespec abs = AbsoluteMonotonic(ms);
            r = pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &abs);
        }
        if (r == 0) {
            ++held_;
            return WAIT_OBJECT_0;
        }
        // The last owner ended without releasing. The caller now owns the mutex, so the take is
        // counted as in the normal case, but WAIT_ABANDONED warns that the data it protects may be
        // half changed.
        if (r == EOWNERDEAD) {
            pthread_mutex_consistent(m);
            ++held_;
            return WAIT_ABANDONED;
        }
        if (r == EBUSY || r == ETIMEDOUT) return WAIT_TIMEOUT;
        SetErrorFromErrno(r);
        return WAIT_FAILED;
    }
    void UndoWait() override {
        if (pthread_mutex_unlock(&obj_->Header()->u.mutex) == 0 && held_ > 0) --held_;
    }

    BOOL Release() {
        int r = pthread_mutex_unlock(&obj_->Header()->u.mutex);
        if (r == 0) {
            // A thread may take the mutex through one handle and release it through another, so
            // this handle's count can already be 0 and must not go below.
            if (held_ > 0) --held_;
            return TRUE;
        }
        // EPERM is the answer to a thread that does not own the mutex.
        t_lastError = r == EPERM ? ERROR_NOT_OWNER : ErrorFromErrno(r);
        return FALSE;
    }

private:
    std::shared_ptr<SharedObject> obj_;
    std::atomic<int> held_;   // takes through this handle not yet given back
};

class SectionObject : public KernelObject {
public:
    SectionObject(std::shared_ptr<SharedObject> o, bool writable) : obj_(std::move(o)), writable_(writable) {}
    const std::shared_ptr<SharedObject>& Shared() const { return obj_; }
    bool Writable() const { return writable_; }

private:
    std::shared_ptr<SharedObject> obj_;
    // Belongs to this handle, not to the section: another handle to the same section may differ.
    bool writable_;
};

// Mapped views: each keeps its section alive, as on the platform.
struct View {
    void* base;
    size_t length;
    // Also keeps this process's count in refs, so a section's name lasts while a view of it is
    // mapped, even with no handle left.
    std::shared_ptr<SharedObject> section;
};

struct ViewTable {
    std::mutex lock;
    std::map<uintptr_t, View> views;   // by the address handed out
};

ViewTable& Views() {
    // Never destroyed, so views can still be unmapped by objects that end after static destruction
    // has begun.
    static ViewTable* t = new ViewTable;
    return *t;
}

}  // namespace
}  // namespace morvalen::winapi

using namespace morvalen::winapi;

// Turns an object name into its shared-memory name, the same in each process of one user. For user
// 1000, "Local\App 1" loses its prefix and becomes "/mv1000_App%201". The percent sign is itself
// escaped, so two different names cannot give the same path. Empty text is returned on failure,
// with the last error set.
std::string MorvalenKernelObjectPath(LPCSTR lpName) {
    if (!lpName || !*lpName) {
        t_lastError = ERROR_INVALID_NAME;
        return {};
    }
    std::string name = lpName;
    // Only a leading prefix in exactly this spelling is dropped; in other names the backslash is
    // escaped as %5C.
    if (name.rfind("Local\\", 0) == 0) name.erase(0, 6);
    if (name.empty()) {
        t_lastError = ERROR_INVALID_NAME;
        return {};
    }
    std::string path = "/mv" + std::to_string(geteuid()) + "_";
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '-';
        if (plain) {
            path += static_cast<char>(c);
        } else {
            path += '%';
            path += hex[c >> 4];
            path += hex[c & 15];
        }
    }
    // The leading slash is not part of the file name, which may have at most 255 bytes. An escaped
    // byte counts as three.
    if (path.size() - 1 > 255) {
        t_lastError = ERROR_FILENAME_EXCED_RANGE;
        return {};
    }
    return path;
}

// Sets the last error on success too, after AddHandle, because it is how a caller learns whether a
// named object was made or joined.
static HANDLE Finish(std::shared_ptr<KernelObject> object, bool existed) {
    HANDLE h = AddHandle(std::move(object));
    t_lastError = existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    return h;
}

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName) {
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    bool existed = false;
    auto o = SharedObject::Create(lpName, kSemaphore, 0, lInitialCount, lMaximumCount, false, &existed);
    if (!o) return nullptr;
    return Finish(std::make_shared<SemaphoreObject>(std::move(o)), existed);
}

HANDLE OpenSemaphore(DWORD, BOOL, LPCSTR lpName) {
    auto o = SharedObject::Open(lpName, kSemaphore);
    if (!o) return nullptr;
    return Finish(std::make_shared<SemaphoreObject>(std::move(o)), false);
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    // Null both for a handle that is not in the table and for one of another kind.
    auto s = LookupHandleAs<SemaphoreObject>(hSemaphore);
    if (!s) {
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    return s->Release(lReleaseCount, lpPreviousCount);
}

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    bool existed = false;
    // The initial owner takes a mutex only when this call made it.
    auto o = SharedObject::Create(lpName, kMutex, 0, 0, 0, bInitialOwner != FALSE, &existed);
    if (!o) return nullptr;
    // Ownership is recorded only when Create locked the mutex, which it does just for a new
    // object. A caller that joined one must wait for it like everyone else.
    return Finish(std::make_shared<MutexObject>(std::move(o), bInitialOwner && !existed), existed);
}

HANDLE OpenMutex(DWORD, BOOL, LPCSTR lpName) {
    auto o = SharedObject::Open(lpName, kMutex);
    if (!o) return nullptr;
    return Finish(std::make_shared<MutexObject>(std::move(o), false), false);
}

BOOL ReleaseMutex(HANDLE hMutex) {
    auto m = LookupHandleAs<MutexObject>(hMutex);
    if (!m) {
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    return m->Release();
}

HANDLE CreateFileMapping(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD dwMaximumSizeHigh,
                         DWORD dwMaximumSizeLow, LPCSTR lpName) {
    if (hFile != INVALID_HANDLE_VALUE) {
        t_lastError = ERROR_INVALID_HANDLE;   // only page-file sections are made here
        return nullptr;
    }
    // Only the low byte is looked at, so section flags above it are accepted and have no effect.
    DWORD protect = flProtect & 0xFFu;
    if (protect != PAGE_READWRITE && protect != PAGE_READONLY) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    // A high part of 1 and a low part of 0 make 4 GiB.
    uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    if (size == 0) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    bool existed = false;
    auto o = SharedObject::Create(lpName, kSection, size, 0, 0, false, &existed);
    if (!o) return nullptr;
    // Read-only limits the views made through this handle; the file itself is opened for reading
    // and writing in either case.
    return Finish(std::make_shared<SectionObject>(std::move(o), protect == PAGE_READWRITE), existed);
}

HANDLE OpenFileMapping(DWORD dwDesiredAccess, BOOL, LPCSTR lpName) {
    auto o = SharedObject::Open(lpName, kSection);
    if (!o) return nullptr;
    bool writable = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    return Finish(std::make_shared<SectionObject>(std::move(o), writable), false);
}

// Maps part of a section and records the view, so that UnmapViewOfFile can find its length again.
// The offset must be a multiple of the page size and lie inside the section; a length of 0 means
// everything from the offset to the end.
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                     SIZE_T dwNumberOfBytesToMap) {
    auto s = LookupHandleAs<SectionObject>(hFileMappingObject);
    if (!s) {
        t_lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    // FILE_MAP_COPY shares its bit with the query right inside FILE_MAP_ALL_ACCESS;
    // a copy-on-write view is asked for by that bit alone.
    bool copy = dwDesiredAccess == FILE_MAP_COPY;
    bool write = copy || (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    // A copy-on-write view is allowed on a read-only handle, because its writes go to private
    // pages and never reach the section.
    if (write && !copy && !s->Writable()) {
        t_lastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    const std::shared_ptr<SharedObject>& so = s->Shared();
    uint64_t size = so->Header()->size;
    uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    if (offset % PageSize() != 0) {
        t_lastError = ERROR_MAPPED_ALIGNMENT;
        return nullptr;
    }
    // The offset is tested first so that the subtraction cannot wrap. For a section of 10000 bytes
    // and an offset of 4096, 5904 bytes are left: asking for 6000 fails, and asking for 0 maps all
    // 5904.
    if (offset >= size || dwNumberOfBytesToMap > size - offset) {
        t_lastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    size_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : static_cast<size_t>(size - offset);
    // The object must still hold the view: one cut shorter since it was
    // opened would fault on the first read past its end.
    struct stat st;
    if (fstat(so->Fd(), &st) != 0 || static_cast<uint64_t>(st.st_size) < HeaderBytes() + offset + length) {
        t_lastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    int prot = PROT_READ | (write ? PROT_WRITE : 0);
    int flags = copy ? MAP_PRIVATE : MAP_SHARED;
    // The caller's offset counts from the section's first byte, so the header is skipped here and
    // never shows up in a view.
    void* p = mmap(nullptr, length, prot, flags, so->Fd(), static_cast<off_t>(HeaderBytes() + offset));
    if (p == MAP_FAILED) {
        SetErrorFromErrno(errno);
        return nullptr;
    }
    ViewTable& t = Views();
    std::lock_guard<std::mutex> g(t.lock);
    t.views[reinterpret_cast<uintptr_t>(p)] = View{p, length, so};
    return p;
}

// Takes only the exact address that MapViewOfFile returned; one inside a view is not found.
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
    View v;
    {
        ViewTable& t = Views();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.views.find(reinterpret_cast<uintptr_t>(lpBaseAddress));
        if (it == t.views.end()) {
            t_lastError = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
        // Moved out so that the section is let go when v ends, after the lock is released; that
        // may close the descriptor and unlink the name.
        v = std::move(it->second);
        t.views.erase(it);
    }
    // Unmapped only after the entry is erased. The other way round, another thread could be given
    // the same address by mmap and have its new entry erased here.
    munmap(v.base, v.length);
    return TRUE;
}
