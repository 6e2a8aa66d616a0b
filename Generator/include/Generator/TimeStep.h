// Calendar steps of a time axis (every 15 minutes, every day, every quarter ...) and the
// consecutive intervals they cut a time range into.
#pragma once

#include <utility>
#include <vector>

namespace platform {
struct RecordingClock;
}

namespace Generator {

// (start, end) in seconds since 1970-01-01 UTC.
using TimeInterval = std::pair<double, double>;

class CStepDefinition {
public:
    // Units of a step.
    static constexpr int kSeconds = 1;
    static constexpr int kMinutes = 2;
    static constexpr int kHours = 3;
    static constexpr int kDays = 4;
    static constexpr int kWeeks = 5;
    static constexpr int kMonths = 6;
    static constexpr int kYears = 7;
    static constexpr int kQuarters = 8;
    // The most intervals one range is cut into; the rest of the range becomes the last one.
    static constexpr int kMaxIntervals = 10000;

    CStepDefinition() = default;
    virtual ~CStepDefinition() = default;
    CStepDefinition(const CStepDefinition&) = default;
    CStepDefinition& operator=(const CStepDefinition&) = default;

    int unit = kHours;
    // Units in one step; a count below 1 steps by one unit.
    int count = 1;

    // Clears the list and fills it with the intervals from t0 to t1, stepping from t0 on the
    // local calendar (of the recording's clock, else the PC's zone; quarters from calendar
    // quarter starts). Empty when t0 or t1 is negative or cannot be converted; any unit other
    // than 1 to 8 gives the one interval (t0, t1).
    void GetSteps(double t0, double t1, std::vector<TimeInterval>& list,
                  const platform::RecordingClock* clock = nullptr) const;
};

}  // namespace Generator
