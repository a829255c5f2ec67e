/*
 * Measures elapsed milliseconds against a replaceable clock: a CTimer keeps the reading of its
 * start and subtracts it from a new one, so both readings must come from clocks with the same
 * origin.
 */
#include "common/ttimer.h"

#include <cstdint>
#include <ctime>

namespace {
CHostSlot<ITimerClock> g_clock;
}  // namespace

LONGLONG ITimerClock::NowMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Fractions are cut: 2 s and 345678901 ns give 2000 + 345 = 2345.
    return static_cast<LONGLONG>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

ITimerClock& GetTimerClock() { return g_clock.Get(); }
ITimerClock* SetTimerClock(ITimerClock* clock) { return g_clock.Set(clock); }

CTimer::CTimer() : m_nStart(GetTimerClock().NowMilliseconds()) {}

void CTimer::Restart() { m_nStart = GetTimerClock().NowMilliseconds(); }

int CTimer::Elapsed() const {
    // The low 32 bits of the difference, taken as signed.
    uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(GetTimerClock().NowMilliseconds() - m_nStart));
    return static_cast<int>(low);
}

BOOL CTimer::HasElapsed(int nMilliseconds) const {
    return GetTimerClock().NowMilliseconds() - m_nStart > static_cast<LONGLONG>(nMilliseconds) ? TRUE : FALSE;
}
