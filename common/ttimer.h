// A millisecond stopwatch and the clock it reads.
#pragma once

#include "platform/winapi/hostslot.h"
#include "wintypes.h"

// The clock of every stopwatch: milliseconds since a fixed moment. The default
// reads the monotonic clock, so that setting the system time never makes a
// stopwatch run backwards or stall; tests register a clock they advance.
class ITimerClock {
public:
    virtual ~ITimerClock() = default;
    virtual LONGLONG NowMilliseconds();
};

// The registered clock; never null (the default when none is set).
ITimerClock& GetTimerClock();
// Registers a clock (null restores the default); returns the previous one
// (null for the default). The caller keeps ownership.
ITimerClock* SetTimerClock(ITimerClock* clock);
// Registers a clock for the lifetime of the object (tests).
using ScopedTimerClock = CScopedSetter<ITimerClock*, &SetTimerClock>;

class CTimer {
public:
    CTimer();   // starts now
    virtual ~CTimer() = default;

    // Starts again now.
    void Restart();
    // Milliseconds since the start in 32-bit signed arithmetic: it wraps past
    // 2^31 ms (about 24.8 days) to negative numbers.
    int Elapsed() const;
    // TRUE when strictly more than nMilliseconds have passed since the start,
    // counted in 64 bits (no wrap).
    BOOL HasElapsed(int nMilliseconds) const;

private:
    LONGLONG m_nStart;
};
