/*
 * Exercises CMemMap, which passes one message between processes through a named shared section,
 * and CTThreadParam, which uses such a message to hand a thread its start parameter. A sender
 * posts bytes with a life in milliseconds, and a background waiter keeps the objects until the
 * message is taken, withdrawn or expired. WaitForWaiter reports that this waiter has ended, and
 * WasTaken, asked afterwards, tells whether a receiver was the reason. Several tests run a helper
 * program as the other process, and look in /dev/shm to see whether the objects exist. Each test
 * uses its own id or name, because the names are shared by all processes of the user.
 */
#include "common/memmap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "winapi.h"

namespace {

// An id no other test process uses at the same time.
DWORD UniqueId() {
    static std::atomic<DWORD> n{0};
    // The process id picks a block of 0x1000 ids and the counter an id inside it: process 5 gets
    // 0x40005001 first. These values lie far above 0xFFFF, the range that MakeId shifts, so an id
    // can be passed to the helper as it is. More than 0xFFF calls in one process would run into
    // the next block.
    return 0x40000000u + (DWORD(getpid()) % 0x10000u) * 0x1000u + (++n);
}

// Runs the helper to its end and returns what it printed, newline included. The limit of 30
// seconds keeps a stuck helper from hanging the test. The exit status is dropped, so callers judge
// by the text alone. Because pclose waits, the helper process is gone when this returns.
std::string RunHelper(const std::string& args) {
    std::string cmd = std::string("timeout 30 ") + MORVALEN_COMM_HELPER + " " + args;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return "<popen failed>";
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
    return out;
}

std::string ShmFile(const CString& name) { return "/dev/shm" + MorvalenKernelObjectPath(name); }

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Builds the string from the length, since a message has no terminating null to rely on. No
// message and an empty one both give "", so tests that care about the difference check GetData
// itself.
std::string Text(const CMemMap& m) {
    return m.GetData() ? std::string(reinterpret_cast<const char*>(m.GetData()), size_t(m.GetLength())) : "";
}

}  // namespace

TEST(MemMapId, MadeIdsAreNeverBelow0xFFFF) {
    EXPECT_EQ(CMemMap::MakeId(5), 65540u);
    EXPECT_EQ(CMemMap::MakeId(0), 65535u);
    // 0xFFFF is itself still shifted by 0xFFFF; 0x10000 is the first id kept unchanged.
    EXPECT_EQ(CMemMap::MakeId(0xFFFF), 0x1FFFEu);
    EXPECT_EQ(CMemMap::MakeId(0x10000), 0x10000u);
    CMemMap m;
    ASSERT_TRUE(m.Post("x", 1, 200));
    EXPECT_GE(m.GetIdValue(), 0xFFFFu);
    // Nobody receives this message, so the waiter ends when the 200 ms life is over, well inside
    // the 5000 ms allowed here.
    EXPECT_TRUE(m.WaitForWaiter(5000));
}

TEST(MemMapId, GetIdWithNameAndNames) {
    CMemMap m;
    EXPECT_EQ(m.GetId(), 0);
    // Zero bytes make the post fail, but the name has already been noted: GetId turns from 0 to
    // -1, the value for a message known by name.
    EXPECT_FALSE(m.Post("", 0, 100, 0, FALSE, "Named"));
    EXPECT_EQ(m.GetId(), -1);
    EXPECT_EQ(CMemMap::SectionName(12, nullptr, FALSE), "CMemMap_M_12");
    EXPECT_EQ(CMemMap::SectionName(12, nullptr, TRUE), "Global\\CMemMap_M_12");
    EXPECT_EQ(CMemMap::SectionName(0, "Conv", FALSE), "CMemMap_M_Conv");
}

TEST(MemMap, ZeroBytesPostNothing) {
    DWORD id = UniqueId();
    CMemMap m;
    EXPECT_FALSE(m.Post("abc", 0, 1000, id));
    // A refused empty post keeps the requested id, unlike a post whose id is already in use, which
    // resets it to 0.
    EXPECT_EQ(m.GetIdValue(), id);
    EXPECT_FALSE(Exists(ShmFile(CMemMap::SectionName(id, nullptr, FALSE))));
}

TEST(MemMap, OtherProcessReceivesAndSenderSeesTaken) {
    DWORD id = UniqueId();
    CMemMap m;
    ASSERT_TRUE(m.Post("hello there", 11, 10000, id));
    EXPECT_EQ(RunHelper("receive " + std::to_string(id) + " 1000"), "hello there\n");
    // The helper has read the bytes by now, but the waiter needs a moment to notice. Waiting for
    // its end comes before WasTaken and before the check that the section is gone.
    ASSERT_TRUE(m.WaitForWaiter(5000));
    EXPECT_TRUE(m.WasTaken());
    EXPECT_FALSE(Exists(ShmFile(CMemMap::SectionName(id, nullptr, FALSE))));
    // The id is free again at once.
    CMemMap again;
    EXPECT_TRUE(again.Post("2", 1, 300, id));
    EXPECT_EQ(again.GetIdValue(), id);
    EXPECT_TRUE(again.WaitForWaiter(5000));
}

TEST(MemMap, ReceivesFromOtherProcessWithItsProcessId) {
    DWORD id = UniqueId();
    // RunHelper would block until the helper ended, yet this helper has to stay alive as the
    // sender. Its output is therefore read line by line, and "posted" tells that the message is
    // there to be received.
    std::string cmd = std::string("timeout 30 ") + MORVALEN_COMM_HELPER + " post " + std::to_string(id) + " 10000 abc";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "posted\n");
    CMemMap r(id, FALSE, 1000);
    EXPECT_EQ(Text(r), "abc");
    // The helper's process id is not known here, because the shell and timeout stand between it
    // and popen. The test can only require an id that is not zero and not its own.
    EXPECT_NE(r.GetSenderProcessId(), 0u);
    EXPECT_NE(r.GetSenderProcessId(), GetCurrentProcessId());
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "taken\n");
    pclose(f);
}

TEST(MemMap, PeekLeavesTheMessage) {
    DWORD id = UniqueId();
    CMemMap m;
    ASSERT_TRUE(m.Post("peek me", 7, 10000, id));
    EXPECT_EQ(RunHelper("receive " + std::to_string(id) + " 0 peek"), "peek me\n");
    // FALSE means the waiter is still running: a peek does not count as taking the message.
    EXPECT_FALSE(m.WaitForWaiter(100));
    EXPECT_FALSE(m.WasTaken());
    CMemMap r(id, FALSE, 0);
    EXPECT_EQ(Text(r), "peek me");
    ASSERT_TRUE(m.WaitForWaiter(5000));
    EXPECT_TRUE(m.WasTaken());
}

TEST(MemMap, ClaimedMessageIsRefusedToASecondReceiver) {
    DWORD id = UniqueId();
    CMemMap m;
    ASSERT_TRUE(m.Post("mine", 4, 10000, id));
    // A first receiver is reading: it holds the claim semaphore.
    HANDLE claim = CreateSemaphore(nullptr, 0, 1, CMemMap::SectionName(id, nullptr, FALSE) + "S");
    ASSERT_NE(claim, nullptr);
    EXPECT_EQ(RunHelper("receive " + std::to_string(id) + " 0"), "<empty>\n");
    EXPECT_EQ(RunHelper("receive " + std::to_string(id) + " 0 peek"), "mine\n");
    CloseHandle(claim);
    EXPECT_EQ(RunHelper("receive " + std::to_string(id) + " 0"), "mine\n");
    EXPECT_TRUE(m.WaitForWaiter(5000));
}

TEST(MemMap, UnreceivedMessageExpires) {
    DWORD id = UniqueId();
    CMemMap m;
    ASSERT_TRUE(m.Post("late", 4, 200, id));
    // TRUE says only that the waiter has ended, here because the 200 ms ran out. WasTaken is what
    // separates expiry from delivery.
    ASSERT_TRUE(m.WaitForWaiter(5000));
    EXPECT_FALSE(m.WasTaken());
    EXPECT_FALSE(Exists(ShmFile(CMemMap::SectionName(id, nullptr, FALSE))));
    EXPECT_EQ(RunHelper("receive " + std::to_string(id) + " 0"), "<empty>\n");
}

TEST(MemMap, WithdrawnMessageEndsAtOnce) {
    DWORD id = UniqueId();
    CMemMap m;
    ASSERT_TRUE(m.Post("gone", 4, 60000, id));
    m.Withdraw();
    // A wait of 0 succeeds only if the waiter has already ended when Withdraw returns, long before
    // the 60 second life is over.
    EXPECT_TRUE(m.WaitForWaiter(0));
    EXPECT_FALSE(m.WasTaken());
    EXPECT_FALSE(Exists(ShmFile(CMemMap::SectionName(id, nullptr, FALSE))));
    CMemMap r(id, FALSE, 0);
    EXPECT_EQ(r.GetData(), nullptr);
}

TEST(MemMap, SenderThatExitsLeavesNoObjects) {
    DWORD id = UniqueId();
    EXPECT_EQ(RunHelper("post " + std::to_string(id) + " 60000 abc exit"), "posted\n");
    EXPECT_FALSE(Exists(ShmFile(CMemMap::SectionName(id, nullptr, FALSE))));
    EXPECT_FALSE(Exists(ShmFile("CMemMap_S_" + CString(std::to_string(id).c_str()))));
    CMemMap r(id, FALSE, 0);
    EXPECT_EQ(r.GetData(), nullptr);
}

TEST(MemMap, OpenTimeOutWaitsForALatePost) {
    DWORD id = UniqueId();
    std::thread poster([id] {
        Sleep(150);
        CMemMap m;
        m.Post("soon", 4, 5000, id);
        // The wait is longer than the message's 5000 ms life, so the waiter has ended in either
        // case before m goes out of scope.
        m.WaitForWaiter(6000);
    });
    CMemMap r(id, FALSE, 3000);
    EXPECT_EQ(Text(r), "soon");
    poster.join();
    CMemMap none(id, FALSE, 0);
    EXPECT_EQ(none.GetData(), nullptr);
}

// A receive tries once, then once more after each 10 ms step while the time-out
// left before the step is at least 1 ms: 10 tries twice, 100 waits 100 ms.
TEST(MemMap, OpenTimeOutCountsItsTenMillisecondSteps) {
    struct Case {
        DWORD timeout, steps;
    } cases[] = {{0, 0}, {1, 1}, {9, 1}, {10, 1}, {11, 2}, {20, 2}, {25, 3}, {100, 10}, {3000, 300}};
    // The count is the time-out divided by 10, rounded up: 11 leaves 1 ms after the first step,
    // which is enough for a second.
    for (const Case& c : cases) EXPECT_EQ(CMemMap::OpenSteps(c.timeout), c.steps) << c.timeout;
    // The largest time-out also has to round up. Adding 9 before dividing would wrap in 32 bits
    // and give 0 steps.
    EXPECT_EQ(CMemMap::OpenSteps(0xFFFFFFFFu), 429496730u);
    // Each step sleeps at least its 10 ms.
    const DWORD id = UniqueId();
    const auto start = std::chrono::steady_clock::now();
    CMemMap r(id, FALSE, 100);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.GetData(), nullptr);
    // Only a lower bound is checked, since a loaded machine can make each sleep longer.
    EXPECT_GE(waited, std::chrono::milliseconds(100));
}

// A sender makes its section, writes the bytes and only then makes the taken
// semaphore. A receiver that came in between read bytes that might not all be
// there yet, and its sender, finding no release, reported the message as
// never taken. Here the sender's steps are taken by hand.
TEST(MemMap, SectionIsReadOnlyOnceItsSenderHasMadeTheTakenSemaphore) {
    const DWORD id = UniqueId();
    const std::string text = "complete";
    // The section holds a 4-byte length, the text and 8 further bytes: 20 bytes for "complete".
    const DWORD size = DWORD(4 + text.size() + 8);
    HANDLE section = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                       CMemMap::SectionName(id, nullptr, FALSE));
    ASSERT_NE(section, nullptr);
    BYTE* p = static_cast<BYTE*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, size));
    ASSERT_NE(p, nullptr);
    const int n = int(text.size());
    std::memcpy(p, &n, 4);
    std::memcpy(p + 4, text.data(), text.size());
    UnmapViewOfFile(p);
    {
        // The bytes are already complete at this point; the message is refused because the taken
        // semaphore does not exist yet.
        CMemMap early(id, FALSE, 0);
        EXPECT_EQ(early.GetData(), nullptr);
    }
    std::string got;
    std::thread receiver([&] {
        CMemMap r(id, FALSE, 3000);
        got = Text(r);
    });
    // Gives the receiver time for several failed attempts, so that it has to pick the message up
    // on a later step.
    Sleep(100);
    const CString idText = std::to_string(id).c_str();
    HANDLE taken = CreateSemaphore(nullptr, 0, 1, "CMemMap_S_" + idText);
    // Failures from here to the join must not leave the function: returning with the receiver
    // thread still joinable would terminate the program. Hence EXPECT and the null checks below.
    EXPECT_NE(taken, nullptr);
    // The receiver releases it, and waits for the end signal of the sender.
    EXPECT_EQ(WaitForSingleObject(taken, 3000), WAIT_OBJECT_0);
    // Opened, not created: the receiver has made the end semaphore before it releases the taken
    // one, so it exists once the wait above succeeds.
    HANDLE end = OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, "CMemMap_SEnd_" + idText);
    EXPECT_NE(end, nullptr);
    if (end) ReleaseSemaphore(end, 1, nullptr);
    receiver.join();
    EXPECT_EQ(got, text);
    if (end) CloseHandle(end);
    if (taken) CloseHandle(taken);
    CloseHandle(section);
}

TEST(MemMap, AnIdInUseCannotBePostedTwice) {
    DWORD id = UniqueId();
    CMemMap a, b;
    ASSERT_TRUE(a.Post("a", 1, 5000, id));
    EXPECT_FALSE(b.Post("b", 1, 5000, id));
    // The refused post gives up the id, and the first sender's message stays intact, as the
    // receive below shows.
    EXPECT_EQ(b.GetIdValue(), 0u);
    CMemMap r(id, FALSE, 0);
    EXPECT_EQ(Text(r), "a");
}

TEST(MemMap, ObjectsArePrivateToTheUser) {
    DWORD id = UniqueId();
    CMemMap m;
    ASSERT_TRUE(m.Post("private", 7, 10000, id));
    std::string prefix = "/dev/shm/mv" + std::to_string(geteuid()) + "_";
    for (CString name : {CMemMap::SectionName(id, nullptr, FALSE), CString("CMemMap_S_") + std::to_string(id).c_str()}) {
        std::string path = ShmFile(name);
        EXPECT_EQ(path.rfind(prefix, 0), 0u) << path;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
        EXPECT_EQ(st.st_uid, geteuid());
    }
    CMemMap r(id, FALSE, 0);
    EXPECT_EQ(Text(r), "private");
}

TEST(MemMap, SectionOpenToOthersIsNotRead) {
    DWORD id = UniqueId();
    std::string path = ShmFile(CMemMap::SectionName(id, nullptr, FALSE));
    {
        std::ofstream f(path, std::ios::binary);
        // Read as a message, the first four bytes would claim a length of 0x10101010, far more
        // than the file holds.
        std::string junk(4096, '\x10');
        f.write(junk.data(), std::streamsize(junk.size()));
    }
    // The mode is set explicitly, because the one ofstream creates the file with depends on the
    // umask.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    CMemMap r(id, FALSE, 0);
    EXPECT_EQ(r.GetData(), nullptr);
    EXPECT_EQ(r.GetLength(), 0);
    unlink(path.c_str());
}

TEST(MemMap, GlobalMessagesNeedTheGlobalFlagOnBothSides) {
    DWORD id = UniqueId();
    CMemMap m;
    ASSERT_TRUE(m.Post("g", 1, 5000, id, TRUE));
    EXPECT_TRUE(Exists(ShmFile("Global\\CMemMap_M_" + CString(std::to_string(id).c_str()))));
    CMemMap local(id, FALSE, 0);
    // The prefix "Global\" makes a different object name, so a receiver without the flag does not
    // find the message, although the id is the same.
    EXPECT_EQ(local.GetData(), nullptr);
    CMemMap global(id, TRUE, 0);
    EXPECT_EQ(Text(global), "g");
    EXPECT_TRUE(m.WaitForWaiter(5000));
    EXPECT_TRUE(m.WasTaken());
}

TEST(MemMap, NamedMessage) {
    CString name;
    name.Format("memmap_test_%d", int(getpid()));
    CMemMap m;
    ASSERT_TRUE(m.Post("named", 5, 5000, 0, FALSE, name));
    EXPECT_EQ(m.GetId(), -1);
    CMemMap r(0, FALSE, 0, name);
    EXPECT_EQ(Text(r), "named");
}

TEST(ThreadParam, WorkerGetsUserPointerAndCreatorsMap) {
    int creatorsMap = 0, workersOwn = 0, user = 0;
    CTThreadParam::SetThreadHandleMap(&creatorsMap);
    CTThreadParam send(&user, TRUE);
    ASSERT_NE(send.GetArgument(), nullptr);
    EXPECT_GE(DWORD(send.m_nId), 0xFFFFu);
    void* arg = send.GetArgument();
    void* seenUser = nullptr;
    void* seenMap = nullptr;
    // Starts at a value that is neither map, so a worker that failed to store its result would be
    // noticed.
    void* afterMap = &user;
    bool valid = false;
    std::thread worker([&] {
        CTThreadParam::SetThreadHandleMap(&workersOwn);
        {
            // While recv lives, the worker uses the creator's handle map. Its destructor puts the
            // worker's own map back, which is why afterMap is read outside this block.
            CTThreadParam recv(arg, FALSE);
            valid = recv.IsValid();
            seenUser = recv.m_pUser;
            seenMap = CTThreadParam::GetThreadHandleMap();
        }
        afterMap = CTThreadParam::GetThreadHandleMap();
    });
    worker.join();
    // The map belongs to the calling thread and outlives the test, while creatorsMap is a local
    // variable; the pointer has to be cleared before it dangles.
    CTThreadParam::SetThreadHandleMap(nullptr);
    EXPECT_TRUE(valid);
    EXPECT_EQ(seenUser, &user);
    EXPECT_EQ(seenMap, &creatorsMap);
    EXPECT_EQ(afterMap, &workersOwn);
}

TEST(ThreadParam, MessageCarriesNoPointerAndUnusedArgumentIsFreed) {
    int user = 0;
    CTThreadParam send(&user, TRUE);
    // Only a peek, so that the same message can still be received further down.
    CMemMap peek(DWORD(send.m_nId), FALSE, 0, nullptr, TRUE);
    ASSERT_EQ(peek.GetLength(), CTThreadParam::kMessageBytes);
    const BYTE* p = peek.GetData();
    EXPECT_EQ(p[0], 1);
    DWORD pid, id;
    memcpy(&pid, p + 4, 4);
    memcpy(&id, p + 12, 4);
    EXPECT_EQ(pid, GetCurrentProcessId());
    EXPECT_EQ(id, DWORD(send.m_nId));
    CTThreadParam::FreeArgument(send.GetArgument());   // no thread was started
    // FreeArgument releases the argument but does not withdraw the message, which can still be
    // taken here.
    CMemMap taken(DWORD(send.m_nId), FALSE, 0);
    EXPECT_EQ(taken.GetLength(), CTThreadParam::kMessageBytes);
    // A worker whose message has been taken by someone else is not valid.
    CTThreadParam send2(&user, TRUE);
    CMemMap stolen(DWORD(send2.m_nId), FALSE, 0);
    ASSERT_EQ(stolen.GetLength(), CTThreadParam::kMessageBytes);
    CTThreadParam recv(send2.GetArgument(), FALSE);
    EXPECT_FALSE(recv.IsValid());
}
