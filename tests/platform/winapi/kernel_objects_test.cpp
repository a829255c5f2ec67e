// Named semaphores, mutexes and sections, in one process and across two.
#include "winapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name of its own for every test, so that runs do not meet.
std::string UniqueName(const std::string& stem) {
    // The process id separates runs and the counter separates names within a run, as in
    // SemBasic_4711_1. The counter is a plain int, so names are made on the test's main thread and
    // captured by the others.
    static int counter = 0;
    return stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// The mapped path already starts with a slash, so it is appended directly. A name that maps to an
// empty path would give the directory /dev/shm itself, for which Exists() is true.
std::string ShmFile(const std::string& name) { return "/dev/shm" + MorvalenKernelObjectPath(name.c_str()); }

bool Exists(const std::string& file) { return access(file.c_str(), F_OK) == 0; }

// For user id 1000 this is "/mv1000_", so equal names of two users stay apart.
std::string UserPrefix() { return "/mv" + std::to_string(geteuid()) + "_"; }

// In these cases letters, digits, '_' and '-' stay as they are, and other bytes become a percent
// sign with two hex digits: '{' gives %7B, a backslash %5C. The percent sign is itself encoded as
// %25, so an encoded name cannot be confused with a literal one. "Local\" is dropped while
// "Global\" is kept in encoded form.
TEST(KernelObjectNames, MapToPrivatePosixNames) {
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"WORKING_12", UserPrefix() + "WORKING_12"},
        {"Global\\WORKING_12", UserPrefix() + "Global%5CWORKING_12"},
        {"Local\\READY_7", UserPrefix() + "READY_7"},
        {"{FCE04362-A0B5-41FF}#ALIVEOK_S", UserPrefix() + "%7BFCE04362-A0B5-41FF%7D%23ALIVEOK_S"},
        {"a/b c%", UserPrefix() + "a%2Fb%20c%25"},
        {"CMemMap_M_5S", UserPrefix() + "CMemMap_M_5S"},
    };
    for (const Case& c : cases) EXPECT_EQ(MorvalenKernelObjectPath(c.name), c.path) << c.name;

    SetLastError(0);
    // 300 characters exceed the 255 bytes Linux allows in a file name. The mapping refuses instead
    // of shortening, since two long names could otherwise end up as one object.
    EXPECT_EQ(MorvalenKernelObjectPath(std::string(300, 'x').c_str()), "");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(MorvalenKernelObjectPath(""), "");
    // Once the prefix is dropped nothing is left to name an object, so this counts as an empty
    // name.
    EXPECT_EQ(MorvalenKernelObjectPath("Local\\"), "");
}

TEST(Semaphore, CreateOpenAndMaximum) {
    std::string name = UniqueName("SemBasic");
    // A stale error is planted to show that a successful create resets it. Callers tell a new
    // object from an existing one by GetLastError, because both return a handle.
    SetLastError(1234);
    HANDLE a = CreateSemaphore(nullptr, 0, 2, name.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));

    // A second create opens the same object and ignores its counts.
    HANDLE b = CreateSemaphore(nullptr, 2, 2, name.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // With the second create's count of 2 this wait would succeed; the timeout shows that the
    // first create's 0 still holds.
    EXPECT_EQ(WaitForSingleObject(b, 0), DWORD(WAIT_TIMEOUT));

    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(a, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(b, 1, &previous));   // past the maximum: nothing changes
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
    // One wait through each handle uses up the two posts made above, and the third wait times out,
    // so the refused release added nothing, not even a part.
    EXPECT_EQ(WaitForSingleObject(b, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(a, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(a, 20), DWORD(WAIT_TIMEOUT));
    EXPECT_FALSE(ReleaseSemaphore(a, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    HANDLE c = OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(ReleaseSemaphore(c, 1, nullptr));
    EXPECT_EQ(WaitForSingleObject(a, 0), DWORD(WAIT_OBJECT_0));

    // The name lives while any handle does and goes with the last one.
    std::string file = ShmFile(name);
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(c));
    EXPECT_TRUE(Exists(file));
    EXPECT_TRUE(CloseHandle(b));
    EXPECT_FALSE(Exists(file));
    SetLastError(0);
    EXPECT_EQ(OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Semaphore, BadCountsAndHandles) {
    EXPECT_EQ(CreateSemaphore(nullptr, 2, 1, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // A maximum of zero is refused although the initial count does not exceed it.
    EXPECT_EQ(CreateSemaphore(nullptr, 0, 0, nullptr), nullptr);

    HANDLE h = CreateSemaphore(nullptr, 1, 1, nullptr);   // unnamed
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_TRUE(CloseHandle(h));
    // h now holds the value of a closed handle. No handle is created in between, so the calls that
    // follow must recognise it as invalid and fail.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(h, 0), DWORD(WAIT_FAILED));
    EXPECT_FALSE(ReleaseSemaphore(h, 1, nullptr));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(Semaphore, WaitWakesOnReleaseFromAnotherThread) {
    HANDLE h = CreateSemaphore(nullptr, 0, 1, UniqueName("SemThread").c_str());
    ASSERT_NE(h, nullptr);
    // The thread is joined before the handle is closed, so the release acts on an open handle. The
    // delay gives the main thread time to block; if the release came first, the stored count of 1
    // would satisfy the wait as well. The ten seconds only bound a failure.
    std::thread t([h] {
        Sleep(30);
        ReleaseSemaphore(h, 1, nullptr);
    });
    EXPECT_EQ(WaitForSingleObject(h, 10000), DWORD(WAIT_OBJECT_0));
    t.join();
    CloseHandle(h);
}

TEST(Semaphore, WaitForMultipleReportsTheSignalledOne) {
    HANDLE a = CreateSemaphore(nullptr, 0, 1, nullptr);
    HANDLE b = CreateSemaphore(nullptr, 0, 1, nullptr);
    HANDLE both[] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), DWORD(WAIT_TIMEOUT));
    ReleaseSemaphore(b, 1, nullptr);
    // The result is WAIT_OBJECT_0 plus the index in the array, and b stands at index 1.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 1000), DWORD(WAIT_OBJECT_0 + 1));
    EXPECT_EQ(WaitForSingleObject(b, 0), DWORD(WAIT_TIMEOUT));   // the wait took the count
    // Waiting for all handles at once is refused with an error of its own, so a caller cannot
    // mistake the result for a timeout.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), DWORD(WAIT_FAILED));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    CloseHandle(a);
    CloseHandle(b);
}

// The kind of object is not part of the mapped name. Asking for a section or a mutex under a
// semaphore's name therefore fails with ERROR_INVALID_HANDLE, neither making a second object nor
// reporting the name as missing.
TEST(KernelObjects, KindsShareOneNamespace) {
    std::string name = UniqueName("Kinds");
    HANDLE s = CreateSemaphore(nullptr, 0, 1, name.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenMutex(MUTEX_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(s);
}

// An object of the mapped name that is not private to this user is not used.
TEST(KernelObjects, ObjectNotPrivateToTheUserIsRefused) {
    std::string name = UniqueName("Foreign");
    std::string path = MorvalenKernelObjectPath(name.c_str());
    int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // The mode is set with fchmod because shm_open reduces its mode by the process umask, which
    // would commonly turn 0666 into 0644.
    ASSERT_EQ(fchmod(fd, 0666), 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);

    EXPECT_EQ(CreateSemaphore(nullptr, 0, 1, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

    // Giving a file to another owner needs root's rights, so other accounts skip this half.
    if (geteuid() == 0) {
        // Owned by another user, though with a private mode.
        ASSERT_EQ(fchmod(fd, 0600), 0);
        ASSERT_EQ(fchown(fd, 65534, 65534), 0);
        EXPECT_EQ(CreateMutex(nullptr, FALSE, name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
    EXPECT_TRUE(Exists("/dev/shm" + path));   // and it is left alone
    close(fd);
    // The object was made directly with shm_open and no handle stands for it, so the test has to
    // remove the name itself.
    shm_unlink(path.c_str());
}

// A name left by a maker that died before setting the object up is not
// mistaken for a live object: open reports it missing, create replaces it.
TEST(KernelObjects, HalfMadeLeftoverIsReplaced) {
    std::string name = UniqueName("Leftover");
    std::string path = MorvalenKernelObjectPath(name.c_str());
    int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);   // header never marked ready
    close(fd);

    EXPECT_EQ(OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    HANDLE h = CreateSemaphore(nullptr, 1, 1, name.c_str());
    ASSERT_NE(h, nullptr);
    // ERROR_SUCCESS and not ERROR_ALREADY_EXISTS marks the object as new, and the wait below
    // succeeds only if the initial count of 1 was really set up.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(h, 0), DWORD(WAIT_OBJECT_0));
    CloseHandle(h);
    EXPECT_FALSE(Exists("/dev/shm" + path));
}

TEST(Mutex, OwnershipRecursionAndAbandonment) {
    std::string name = UniqueName("Mutex");
    // Created as owned, which is the first level; the wait below adds a second. That is why two
    // releases succeed further down and the third fails.
    HANDLE m = CreateMutex(nullptr, TRUE, name.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), DWORD(WAIT_OBJECT_0));   // the owner may take it again

    DWORD otherWait = 0;
    BOOL otherRelease = TRUE;
    DWORD otherError = 0;
    // Ownership belongs to a thread and not to a handle, so a second thread is needed: on this one
    // the wait would simply add another level. The results are carried out in locals, which are
    // read after the join.
    std::thread([&] {
        HANDLE same = OpenMutex(MUTEX_ALL_ACCESS, FALSE, name.c_str());
        otherWait = WaitForSingleObject(same, 20);
        otherRelease = ReleaseMutex(same);
        // Read on the thread that made the failing call, and before CloseHandle, which might
        // replace the error.
        otherError = GetLastError();
        CloseHandle(same);
    }).join();
    EXPECT_EQ(otherWait, DWORD(WAIT_TIMEOUT));
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(otherError, DWORD(ERROR_NOT_OWNER));

    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));

    // A create of the existing mutex does not make the caller its owner.
    std::thread([&] {
        HANDLE again = CreateMutex(nullptr, TRUE, name.c_str());
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
        EXPECT_FALSE(ReleaseMutex(again));
        // A thread that ends holding the mutex abandons it.
        EXPECT_EQ(WaitForSingleObject(again, 0), DWORD(WAIT_OBJECT_0));
        // Closing the handle does not give the mutex up. The thread ends as its owner, while m
        // keeps the object alive to report that.
        CloseHandle(again);
    }).join();
    // WAIT_ABANDONED still hands over ownership, so it needs a release like any other successful
    // wait. The next wait returns plain WAIT_OBJECT_0: the abandonment is reported once.
    EXPECT_EQ(WaitForSingleObject(m, 1000), DWORD(WAIT_ABANDONED));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST(Section, SharedBytesSizeAndViews) {
    std::string name = UniqueName("Section");
    // 10000 is deliberately no multiple of a 4096-byte page, so that the checks at byte 9999 and
    // at length 10001 test the requested size and not a rounded one.
    HANDLE s = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10000, name.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    // A length of zero maps from the offset to the end of the section.
    auto* p = static_cast<char*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[9999], 0);
    strcpy(p, "hello");
    p[9999] = 'z';

    // A second create finds it and keeps its size.
    HANDLE again = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, name.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // Asks for 10000 bytes although the second create named only 100; it succeeds because the
    // first size stands.
    auto* q = static_cast<char*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 10000));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "hello");
    EXPECT_EQ(q[9999], 'z');
    EXPECT_TRUE(UnmapViewOfFile(q));
    // The address is no longer that of a view, so a second unmap has to fail.
    EXPECT_FALSE(UnmapViewOfFile(q));
    CloseHandle(again);

    // Views past the end, at an unaligned offset, or for writing a read-only handle.
    EXPECT_EQ(MapViewOfFile(s, FILE_MAP_READ, 0, 0, 10001), nullptr);
    EXPECT_EQ(MapViewOfFile(s, FILE_MAP_READ, 0, 100, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MAPPED_ALIGNMENT));
    HANDLE reader = OpenFileMapping(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(reader, nullptr);
    // The access given at open limits the views made through that handle, even though s can write
    // to the same section.
    EXPECT_EQ(MapViewOfFile(reader, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(reader);

    // A mapped view keeps the section alive after its last handle is closed.
    CloseHandle(s);
    HANDLE stillThere = OpenFileMapping(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(stillThere, nullptr);
    CloseHandle(stillThere);
    EXPECT_TRUE(UnmapViewOfFile(p));
    // p was the last thing holding the section, so unmapping it also removes the name.
    EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(Exists(ShmFile(name)));

    // With INVALID_HANDLE_VALUE there is no file to take a size from, so a size of zero has no
    // meaning.
    EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Section, UnnamedSection) {
    HANDLE s = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, nullptr);
    ASSERT_NE(s, nullptr);
    auto* a = static_cast<int*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    auto* b = static_cast<int*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_TRUE(a && b);
    // Written through one view and read through the other: both must show the same memory. Index 3
    // covers bytes 12 to 15 of the 64.
    a[3] = 77;
    EXPECT_EQ(b[3], 77);
    UnmapViewOfFile(a);
    UnmapViewOfFile(b);
    CloseHandle(s);
}

// Two processes exchange a value through a named section and a named
// semaphore; the objects are private to the user (mode 0600).
TEST(KernelObjects, TwoProcessesExchangeThroughSectionAndSemaphore) {
    std::string section = "Global\\" + UniqueName("Exchange_M");
    std::string go = "Global\\" + UniqueName("Exchange_GO");
    std::string done = "Global\\" + UniqueName("Exchange_DONE");
    HANDLE s = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, section.c_str());
    // Both semaphores start at zero, so neither wait can pass before the other process has posted.
    HANDLE hGo = CreateSemaphore(nullptr, 0, 1, go.c_str());
    HANDLE hDone = CreateSemaphore(nullptr, 0, 1, done.c_str());
    ASSERT_TRUE(s && hGo && hDone);

    for (const std::string& name : {section, go, done}) {
        std::string path = MorvalenKernelObjectPath(name.c_str());
        EXPECT_EQ(path.rfind(UserPrefix() + "Global%5C", 0), 0u) << path;
        struct stat st {};
        ASSERT_EQ(stat(("/dev/shm" + path).c_str(), &st), 0) << path;
        // The mask drops the file-type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
        EXPECT_EQ(st.st_uid, geteuid());
    }

    auto* words = static_cast<uint32_t*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(words, nullptr);
    // Stored before go is released, while the reply is read only after done is signalled, so the
    // semaphores order the accesses to the shared words. The reply expected in words[1] is the
    // double, 42000.
    words[0] = 21000;

    DWORD pid = 0;
    HANDLE child = CreateProcessFromArgv({WINAPI_TEST_HELPER, "section", section, go, done}, &pid);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(pid, 0u);
    EXPECT_TRUE(ReleaseSemaphore(hGo, 1, nullptr));
    EXPECT_EQ(WaitForSingleObject(hDone, 20000), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(words[1], 42000u);
    // The child has to be gone before the names are checked at the end, because handles it still
    // held would keep them alive.
    EXPECT_EQ(WaitForSingleObject(child, 20000), DWORD(WAIT_OBJECT_0));
    // Starts at 99 so that a code that was never filled in cannot pass for success.
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeProcess(child, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(child);

    // A view holds its section just as a handle does, so this has to come before the check that
    // the names are gone.
    UnmapViewOfFile(words);
    CloseHandle(s);
    CloseHandle(hGo);
    CloseHandle(hDone);
    for (const std::string& name : {section, go, done}) EXPECT_FALSE(Exists(ShmFile(name))) << name;
}

TEST(KernelObjects, ClockAndIdentity) {
    ULONGLONG t0 = GetTickCount64();
    Sleep(20);
    // Only the lower bound is checked, since a busy machine may sleep much longer than asked.
    EXPECT_GE(GetTickCount64() - t0, 20u);
    LARGE_INTEGER f, c1, c2;
    EXPECT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_TRUE(QueryPerformanceCounter(&c1));
    EXPECT_TRUE(QueryPerformanceCounter(&c2));
    EXPECT_GT(f.QuadPart, 0);
    // Equality is allowed because two calls in a row may read the same tick.
    EXPECT_GE(c2.QuadPart, c1.QuadPart);
    EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));

    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_GE(st.wYear, 2024);
    EXPECT_TRUE(st.wMonth >= 1 && st.wMonth <= 12);
    EXPECT_TRUE(st.wDay >= 1 && st.wDay <= 31);
    EXPECT_LT(st.wMilliseconds, 1000);
    GetLocalTime(&st);
    EXPECT_LT(st.wHour, 24);
}

}  // namespace

// A section cut shorter after it was opened gives no view instead of a view
// whose reads would fault.
TEST(KernelObjects, SectionCutShorterGivesNoView) {
    std::string name = UniqueName("Cut");
    HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, name.c_str());
    ASSERT_NE(h, nullptr);
    // The full view works at first, so the later refusal can come only from the cut and not from
    // the size or the access asked for.
    void* whole = MapViewOfFile(h, FILE_MAP_READ, 0, 0, 65536);
    ASSERT_NE(whole, nullptr);
    UnmapViewOfFile(whole);
    const int fd = open(ShmFile(name).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The section was made with 65536 bytes and its file now has 8192. mmap itself would accept
    // the old length, and touching a page past the end would then raise SIGBUS, so the file's
    // present size has to be looked at when a view is made.
    ASSERT_EQ(ftruncate(fd, 8192), 0);
    close(fd);
    EXPECT_EQ(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 65536), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(h);
}
