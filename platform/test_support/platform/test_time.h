// Tests only: a SYSTEMTIME from its fields, with the day of the week filled in, and the moment a
// local wall time names.
#pragma once

#include "platform/systemtime.h"

#include <cstdint>
#include <ctime>

namespace platform {

inline SYSTEMTIME TestTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    SYSTEMTIME t;
    t.wYear = static_cast<std::uint16_t>(y);
    t.wMonth = static_cast<std::uint16_t>(mo);
    t.wDay = static_cast<std::uint16_t>(d);
    t.wHour = static_cast<std::uint16_t>(h);
    t.wMinute = static_cast<std::uint16_t>(mi);
    t.wSecond = static_cast<std::uint16_t>(s);
    t.wMilliseconds = static_cast<std::uint16_t>(ms);
    t.wDayOfWeek = static_cast<std::uint16_t>(DayOfWeek(y, mo, d));
    return t;
}

// The epoch seconds of a local wall time, in the zone TZ names (the C library decides a time
// that daylight saving skips or repeats).
inline std::time_t TestLocalTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    std::tm tm = ToTm(TestTime(y, mo, d, h, mi, s));
    return std::mktime(&tm);
}

}  // namespace platform
