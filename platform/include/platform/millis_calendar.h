// Calendar fields of long runs of times since 1601, the date worked out once per day.
#pragma once

#include "platform/systemtime.h"

#include <cstdint>
#include <optional>

namespace platform {

// FromMillis1601 for runs of times that mostly share their day (a survey's samples): the date is
// worked out once per day, the clock fields by division. Gives exactly what FromMillis1601 gives.
class MillisCalendar {
public:
    std::optional<SYSTEMTIME> Fields(std::int64_t ms)
    {
        if (!known_ || ms < dayStart_ || ms >= dayStart_ + kDayMs) {
            const std::optional<SYSTEMTIME> fields = FromMillis1601(ms);
            known_ = fields.has_value() && ms >= 0;
            if (!known_) return fields;
            day_ = *fields;
            dayStart_ = ms - ms % kDayMs;
        }
        std::int64_t rest = ms - dayStart_;
        SYSTEMTIME t = day_;
        t.wHour = static_cast<std::uint16_t>(rest / 3600000);
        rest %= 3600000;
        t.wMinute = static_cast<std::uint16_t>(rest / 60000);
        rest %= 60000;
        t.wSecond = static_cast<std::uint16_t>(rest / 1000);
        t.wMilliseconds = static_cast<std::uint16_t>(rest % 1000);
        return t;
    }

private:
    static constexpr std::int64_t kDayMs = 86400000;
    bool known_ = false;
    std::int64_t dayStart_ = 0;
    SYSTEMTIME day_{};
};

}  // namespace platform
