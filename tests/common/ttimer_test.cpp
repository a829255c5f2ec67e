// The millisecond stopwatch over a clock the tests advance.
#include "common/ttimer.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>

namespace {

class ManualClock : public ITimerClock {
public:
    LONGLONG NowMilliseconds() override { return m_now; }
    void Advance(LONGLONG ms) { m_now += ms; }
    LONGLONG m_now = 1'000'000;
};

class CTimerTest : public ::testing::Test {
protected:
    ManualClock clock_;
    ScopedTimerClock scope_{&clock_};
};

TEST_F(CTimerTest, HasElapsedIsStrictlyMoreThanTheGivenMilliseconds) {
    CTimer timer;
    clock_.Advance(700);
    timer.Restart();
    EXPECT_FALSE(timer.HasElapsed(50));
    clock_.Advance(50);
    EXPECT_FALSE(timer.HasElapsed(50));   // exactly 50 is not more than 50
    EXPECT_EQ(timer.Elapsed(), 50);
    clock_.Advance(1);
    EXPECT_TRUE(timer.HasElapsed(50));
    EXPECT_EQ(timer.Elapsed(), 51);
}

TEST_F(CTimerTest, RestartCountsFromTheNewStart) {
    CTimer timer;
    clock_.Advance(5000);
    EXPECT_EQ(timer.Elapsed(), 5000);
    timer.Restart();
    EXPECT_EQ(timer.Elapsed(), 0);
    clock_.Advance(20);
    EXPECT_EQ(timer.Elapsed(), 20);
}

TEST_F(CTimerTest, ElapsedWrapsPast2To31MillisecondsButHasElapsedDoesNot) {
    CTimer timer;
    clock_.Advance(LONGLONG(INT_MAX));
    EXPECT_EQ(timer.Elapsed(), INT_MAX);
    clock_.Advance(1);   // 2^31 ms
    EXPECT_EQ(timer.Elapsed(), INT_MIN);
    clock_.Advance(4);
    EXPECT_EQ(timer.Elapsed(), INT_MIN + 4);
    EXPECT_TRUE(timer.HasElapsed(INT_MAX));
    clock_.Advance((LONGLONG(1) << 31) - 4);   // 2^32 ms: the low 32 bits are 0 again
    EXPECT_EQ(timer.Elapsed(), 0);
    EXPECT_TRUE(timer.HasElapsed(50));
}

// The default clock is the monotonic one, not the time of day, which can be
// set back and would stall every stopwatch.
TEST(CTimerClock, TheDefaultClockIsTheMonotonicClock) {
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    LONGLONG now = GetTimerClock().NowMilliseconds();
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_GE(now, LONGLONG(before.tv_sec) * 1000 + before.tv_nsec / 1000000);
    EXPECT_LE(now, LONGLONG(after.tv_sec) * 1000 + after.tv_nsec / 1000000);
    CTimer timer;
    EXPECT_GE(timer.Elapsed(), 0);
    EXPECT_FALSE(timer.HasElapsed(60'000));
}

}  // namespace
