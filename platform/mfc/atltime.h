// CTime: a point in time in whole seconds (time_t inside). The broken-down
// fields are local time.
#pragma once

#include <ctime>

#include "wintypes.h"

// Stores a moment as a single time_t and turns it into calendar fields on demand. The constructors
// take a time_t directly or build one from local fields through mktime, and the field getters go
// back through Local(), which converts m_time afresh on each call. Comparisons use only the stored
// number.
class CTime {
public:
    CTime() noexcept = default;
    CTime(time_t t) noexcept : m_time(t) {}
    // Local time; out-of-range fields are normalised as mktime does.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1) noexcept {
        std::tm tm{};
        // March 2024 goes in as tm_year 124 and tm_mon 2; GetYear and GetMonth undo these shifts.
        tm.tm_year = nYear - 1900;
        tm.tm_mon = nMonth - 1;
        tm.tm_mday = nDay;
        tm.tm_hour = nHour;
        tm.tm_min = nMin;
        tm.tm_sec = nSec;
        // A negative nDST, the default, lets mktime decide whether daylight saving applies; other
        // values are reduced to 0 or 1.
        tm.tm_isdst = nDST < 0 ? -1 : (nDST > 0 ? 1 : 0);
        m_time = std::mktime(&tm);
    }

    static CTime GetCurrentTime() noexcept { return CTime(std::time(nullptr)); }
    time_t GetTime() const noexcept { return m_time; }

    int GetYear() const noexcept { return Local().tm_year + 1900; }
    int GetMonth() const noexcept { return Local().tm_mon + 1; }
    int GetDay() const noexcept { return Local().tm_mday; }
    int GetHour() const noexcept { return Local().tm_hour; }
    int GetMinute() const noexcept { return Local().tm_min; }
    int GetSecond() const noexcept { return Local().tm_sec; }
    int GetDayOfWeek() const noexcept { return Local().tm_wday + 1; }  // 1 = Sunday

    friend bool operator==(CTime a, CTime b) noexcept { return a.m_time == b.m_time; }
    friend bool operator!=(CTime a, CTime b) noexcept { return a.m_time != b.m_time; }
    friend bool operator<(CTime a, CTime b) noexcept { return a.m_time < b.m_time; }
    friend bool operator>(CTime a, CTime b) noexcept { return a.m_time > b.m_time; }
    friend bool operator<=(CTime a, CTime b) noexcept { return a.m_time <= b.m_time; }
    friend bool operator>=(CTime a, CTime b) noexcept { return a.m_time >= b.m_time; }

private:
    std::tm Local() const noexcept {
        std::tm tm{};
        // localtime_r fills this local tm instead of a shared static buffer, so concurrent getters
        // do not overwrite each other's fields.
        localtime_r(&m_time, &tm);
        return tm;
    }
    time_t m_time = 0;
};
