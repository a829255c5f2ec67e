// Named semaphores with their "_LOCK" companion.
#include "common/tsemaphore.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <unistd.h>

namespace {

std::string UniqueName(const char* stem) {
    static int counter = 0;
    return std::string(stem) + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

bool ObjectExists(const std::string& name) {
    return access(("/dev/shm" + MorvalenKernelObjectPath(name.c_str())).c_str(), F_OK) == 0;
}

// Takes every count the semaphore has and tells how many there were.
int Drain(HANDLE h) {
    int n = 0;
    while (WaitForSingleObject(h, 0) == WAIT_OBJECT_0) ++n;
    return n;
}

TEST(CTSemaphoreTest, OpenOfMissingSemaphoreFails) {
    CTSemaphore s;
    EXPECT_FALSE(s.Open(UniqueName("Missing").c_str()));
    EXPECT_FALSE(s.m_bExisted);
    EXPECT_EQ(s.m_hSemaphore, nullptr);
    CTSemaphore t(UniqueName("MissingToo").c_str());
    EXPECT_EQ(t.m_hSemaphore, nullptr);
}

TEST(CTSemaphoreTest, CreateNewAndExisting) {
    std::string name = UniqueName("Counts");
    CTSemaphore first(name.c_str(), TRUE, FALSE, 1, 2);
    ASSERT_NE(first.m_hSemaphore, nullptr);
    EXPECT_FALSE(first.m_bExisted);
    EXPECT_STREQ(first.m_szName, name.c_str());

    // Created again with initial count 1 while it holds 1: it then holds 2.
    CTSemaphore second(name.c_str(), TRUE, FALSE, 1, 2);
    ASSERT_NE(second.m_hSemaphore, nullptr);
    EXPECT_TRUE(second.m_bExisted);
    // A third time passes the maximum: the count stays.
    CTSemaphore third(name.c_str(), TRUE, FALSE, 1, 2);
    EXPECT_TRUE(third.m_bExisted);
    EXPECT_EQ(Drain(first.m_hSemaphore), 2);

    CTSemaphore opened(name.c_str());
    EXPECT_TRUE(opened.m_bExisted);
    ASSERT_NE(opened.m_hSemaphore, nullptr);
    EXPECT_TRUE(opened.Signal());
    EXPECT_EQ(Drain(first.m_hSemaphore), 1);
}

TEST(CTSemaphoreTest, SignalLeavesNoLockBehind) {
    std::string name = UniqueName("Signal");
    CTSemaphore s(name.c_str(), TRUE, FALSE, 0, 1);
    ASSERT_NE(s.m_hSemaphore, nullptr);
    EXPECT_TRUE(s.Signal());
    EXPECT_EQ(s.m_hLock, nullptr);
    EXPECT_FALSE(ObjectExists(name + "_LOCK"));
    EXPECT_FALSE(s.Signal());   // maximum 1 reached
    EXPECT_EQ(Drain(s.m_hSemaphore), 1);
}

TEST(CTSemaphoreTest, LockSerialisesSignallers) {
    std::string name = UniqueName("Lock");
    CTSemaphore holder(name.c_str(), TRUE, FALSE, 0, 5);
    holder.Lock();
    ASSERT_NE(holder.m_hLock, nullptr);
    EXPECT_TRUE(ObjectExists(name + "_LOCK"));

    // A second signaller waits for the lock; the holder's next signal hands it over.
    std::thread other([&] {
        CTSemaphore s(name.c_str());
        EXPECT_TRUE(s.Signal());
    });
    EXPECT_TRUE(holder.Signal());
    other.join();
    EXPECT_EQ(Drain(holder.m_hSemaphore), 2);
    EXPECT_FALSE(ObjectExists(name + "_LOCK"));

    // A lock still held when its object goes is given back.
    {
        CTSemaphore s(name.c_str());
        s.Lock();
        EXPECT_TRUE(ObjectExists(name + "_LOCK"));
    }
    EXPECT_FALSE(ObjectExists(name + "_LOCK"));
}

}  // namespace
