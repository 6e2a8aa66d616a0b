// Cutting a time range into calendar steps.
#include "Generator/TimeStep.h"

#include "Generator/Calendar.h"

#include <cmath>
#include <optional>

namespace Generator {

namespace {

CalendarTime Increment(int unit, int count)
{
    switch (unit) {
    case CStepDefinition::kSeconds: return CalendarTime::Make(0, 0, 0, 0, 0, count);
    case CStepDefinition::kMinutes: return CalendarTime::Make(0, 0, 0, 0, count, 0);
    case CStepDefinition::kHours: return CalendarTime::Make(0, 0, 0, count, 0, 0);
    case CStepDefinition::kDays: return CalendarTime::Make(0, 0, count, 0, 0, 0);
    case CStepDefinition::kWeeks: return CalendarTime::Make(0, 0, count > 0x7FFFFFFF / 7 ? 0x7FFFFFFF : count * 7, 0, 0, 0);
    case CStepDefinition::kMonths: return CalendarTime::Make(0, count, 0, 0, 0, 0);
    case CStepDefinition::kYears: return CalendarTime::Make(count, 0, 0, 0, 0, 0);
    default:
        // Passes any end at the first step: the whole range is one interval.
        return CalendarTime::Make(2000, 1, 1, 0, 0, 0);
    }
}

void QuarterSteps(double t0, double t1, const CalendarTime& s, const CalendarTime& e, std::vector<TimeInterval>& list,
                  const platform::RecordingClock* clock)
{
    const CalendarTime three = CalendarTime::Make(0, 3, 0, 0, 0, 0);
    CalendarTime q = CalendarTime::Make(s.year, (s.month - 1) / 3 * 3 + 1, 1, 0, 0, 0);
    if (!q.Add(three) || e.LessOrEqual(q)) {
        list.emplace_back(t0, t1);
        return;
    }
    list.emplace_back(t0, q.ToTime(clock));
    CalendarTime c = q;
    while (static_cast<int>(list.size()) < CStepDefinition::kMaxIntervals - 1) {
        CalendarTime n = c;
        if (!n.Add(three) || !n.Less(e)) break;
        list.emplace_back(c.ToTime(clock), n.ToTime(clock));
        c = n;
    }
    list.emplace_back(c.ToTime(clock), t1);
}

}  // namespace

void CStepDefinition::GetSteps(double t0, double t1, std::vector<TimeInterval>& list,
                               const platform::RecordingClock* clock) const
{
    list.clear();
    if (!(t0 >= 0) || !(t1 >= 0)) return;
    const std::optional<CalendarTime> start = CalendarTime::FromTime(t0, clock);
    const std::optional<CalendarTime> end = CalendarTime::FromTime(t1, clock);
    if (!start || !end) return;
    if (unit == kQuarters) {
        QuarterSteps(t0, t1, *start, *end, list, clock);
        return;
    }
    // A step of less than one unit would never pass the end.
    const CalendarTime d = Increment(unit, count < 1 ? 1 : count);
    CalendarTime c = *start;
    CalendarTime n = *start;
    // Where the recording's clock shows a time twice, a step lands on the first pass after the
    // step before it: the start, then each end.
    double after = std::trunc(t0) - 1;
    bool more = true;
    while (more && static_cast<int>(list.size()) < kMaxIntervals - 1) {
        if (!n.Add(d) || !n.Less(*end)) break;
        const double from = c.ToTimeAfter(after, clock);
        double to = n.ToTimeAfter(from, clock);
        // A step that a clock change or an invalid date leaves empty joins the next one.
        // A local time that the spring-forward gap (or a day past the month's end) carries
        // past the end of the range ends the list, so no interval reaches beyond it.
        while (!(to > from) || !(to < t1)) {
            if (!(to < t1) || !n.Add(d) || !n.Less(*end)) {
                more = false;
                break;
            }
            to = n.ToTimeAfter(from, clock);
        }
        if (!more) break;
        list.emplace_back(from, to);
        c = n;
        after = from;
    }
    list.emplace_back(c.ToTimeAfter(after, clock), t1);
}

}  // namespace Generator
