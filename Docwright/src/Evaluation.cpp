// The data check and the pass/fail evaluation over the stable periods found for every setpoint.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"

namespace Docwright {
namespace {

constexpr char kInsufficientData[] = "Insufficient data";

// One tag's longest stretch of a stable period without a reading that is a gap (Length 0 when
// it has none). Before and After index the readings around it; SIZE_MAX stands for the stable
// start or end.
struct ReadingHole {
    const std::string* Tag = nullptr;
    std::int64_t Length = 0;
    std::size_t Before = SIZE_MAX;
    std::size_t After = SIZE_MAX;
    SYSTEMTIME From{};
    SYSTEMTIME To{};
};

// The longest gap of start .. end in the tag's readings of the report period. Each stretch between
// two good readings counts for the part of it inside start .. end, and is measured by the steps
// beside it, which may lie outside: a stable period that begins or ends within a long step of a
// slower interval is no gap by itself. Where no reading lies before start (or after end) in the
// report period, start (or end) bounds the stretch.
ReadingHole LongestGap(const std::string& tag, const Readings& readings, std::int64_t start, std::int64_t end)
{
    std::vector<std::size_t> good;  // one reading a time, not a number counting as none
    for (std::size_t i = 0; i < readings.Count; ++i) {
        if (std::isnan(readings.Values[i])) continue;
        if (!good.empty() && readings.Times[good.back()] == readings.Times[i]) continue;
        good.push_back(i);
    }
    const auto at = [&](std::size_t g) { return readings.Times[good[g]]; };
    // The step to good reading g from the one before; 0 where there is none.
    const auto step = [&](std::size_t g) -> std::int64_t { return g >= 1 && g < good.size() ? at(g) - at(g - 1) : 0; };
    ReadingHole hole{&tag, 0, SIZE_MAX, SIZE_MAX, {}, {}};
    // Stretch g runs to good reading g from the one before it (g = 0: from start; g = good.size():
    // to end).
    for (std::size_t g = 0; g <= good.size(); ++g) {
        const bool fromReading = g > 0 && at(g - 1) >= start;
        const bool toReading = g < good.size() && at(g) <= end;
        const std::int64_t from = fromReading ? at(g - 1) : start;
        const std::int64_t to = toReading ? at(g) : end;
        if (from >= end || to <= start || to <= from) continue;
        const std::int64_t length = to - from;
        const std::int64_t before = g >= 1 ? IntervalBeside(step(g - 1), g >= 2 ? step(g - 2) : 0) : 0;
        if (length <= hole.Length || !IsReadingGap(length, before, IntervalBeside(step(g + 1), step(g + 2))))
            continue;
        hole = {&tag, length, fromReading ? good[g - 1] : SIZE_MAX, toReading ? good[g] : SIZE_MAX, {}, {}};
    }
    return hole;
}

bool IsSurveyTc(const TcTagInfo& info)
{
    return info.Thermocouple != nullptr && info.Thermocouple->Type == VeskReportDef::Thermocouple::TYPE_NORMAL;
}

}  // namespace

int SurveyCalc::CheckData()
{
    if (definition_ == nullptr) return CALC_FAILED;
    const double length = definition_->StablePeriod * 60.0 * 1000.0;
    if (!(std::fabs(length) < 9.0e18)) return CALC_FAILED;
    const auto windowMs = static_cast<std::int64_t>(length);
    // Measured from the report start, not from the stable start.
    const std::int64_t needed = InstantMs(reportStart_) + windowMs;
    for (const auto& [number, result] : setpoints_) {
        const std::int64_t stableStart = InstantMs(result->StableStart);
        const std::int64_t stableEnd = InstantMs(result->StableEnd);
        // Each survey tag's longest gap in the stable period.
        std::vector<ReadingHole> holes;
        for (const auto& [tag, info] : tcTags_) {
            if (!IsSurveyTc(info)) continue;
            Readings readings;
            const int rc = HasSource(tag) ? ViewRecorded(tag, &result->StableStart, &result->StableEnd, &lent_, &readings)
                                          : CALC_FAILED;
            if (rc != CALC_OK) {
                errorText_ = kInsufficientData;
                return rc;
            }
            std::int64_t latest = 0;
            for (std::size_t i = 0; i < readings.Count; ++i) latest = std::max(latest, readings.Times[i]);
            if (latest < needed) {
                if (readings.Count == 0)
                    Fail(kInsufficientData, {CalcFailure::READINGS_MISSING, tag, number, 0.0, 0.0, result->StableStart,
                                             result->StableEnd});
                else
                    errorText_ = kInsufficientData;
                return CALC_NO_DATA;
            }
            std::size_t last = SIZE_MAX;  // the reading before, SIZE_MAX before the first
            std::int64_t longestStep = 0;
            for (std::size_t i = 0; i < readings.Count; ++i) {
                // A value that is not a number is no reading.
                if (std::isnan(readings.Values[i])) continue;
                if (last != SIZE_MAX) longestStep = std::max(longestStep, readings.Times[i] - readings.Times[last]);
                // Two values at one time: the recorder's clock was set back, and the stable period
                // holds readings of another moment under its times (a repeated reading is harmless).
                if (last != SIZE_MAX && readings.Times[i] == readings.Times[last] &&
                    readings.Values[i] != readings.Values[last]) {
                    Fail(kInsufficientData, {CalcFailure::READINGS_TWICE, tag, number, 0.0, 0.0, readings.Time(i), {}});
                    return CALC_NO_DATA;
                }
                last = i;
            }
            // The steps beside the stable period's first and last stretch lie outside it.
            if (const int around = ViewAround(tag, *result, longestStep, &readings); around != CALC_OK) {
                errorText_ = kInsufficientData;
                return around;
            }
            ReadingHole hole = LongestGap(tag, readings, stableStart, stableEnd);
            // The readings are lent only until the next read: the hole keeps its own times.
            hole.From = hole.Before == SIZE_MAX ? result->StableStart : readings.Time(hole.Before);
            hole.To = hole.After == SIZE_MAX ? result->StableEnd : readings.Time(hole.After);
            holes.push_back(hole);
        }
        for (const ReadingHole& hole : holes) {
            if (hole.Length == 0) continue;
            Fail(kInsufficientData, {CalcFailure::READINGS_MISSING, *hole.Tag, number, 0.0, 0.0, hole.From, hole.To});
            return CALC_NO_DATA;
        }
    }
    return CALC_OK;
}

int SurveyCalc::ViewAround(const std::string& tag, const SetpointResult& result, std::int64_t longestStep,
                           Readings* out)
{
    // Three readings of other times on either side give the steps LongestGap measures the
    // outermost stretches by. Reading the whole report period for every setpoint and thermocouple
    // would cost more than the rest of the check; a few recording intervals on either side do,
    // widened where the recorder was slower or stopped there.
    const std::int64_t reportFrom = InstantMs(reportStart_);
    const std::int64_t reportTo = InstantMs(reportEnd_);
    const std::int64_t stableStart = InstantMs(result.StableStart);
    const std::int64_t stableEnd = InstantMs(result.StableEnd);
    const auto enough = [](const Readings& readings, std::size_t i, std::ptrdiff_t direction, std::int64_t beyond) {
        int seen = 0;
        std::int64_t previous = beyond;
        for (; i < readings.Count && seen < 3; i += static_cast<std::size_t>(direction)) {
            if (std::isnan(readings.Values[i]) || readings.Times[i] == previous) continue;
            previous = readings.Times[i];
            ++seen;
        }
        return seen >= 3;
    };
    for (std::int64_t margin = std::max<std::int64_t>(kLongestHoleMs, 4 * longestStep);; margin *= 4) {
        const bool fromReport = stableStart - margin <= reportFrom;
        const bool toReport = stableEnd + margin >= reportTo;
        const SYSTEMTIME from = fromReport ? reportStart_ : FromInstantMs(stableStart - margin);
        const SYSTEMTIME to = toReport ? reportEnd_ : FromInstantMs(stableEnd + margin);
        if (const int rc = ViewRecorded(tag, &from, &to, &lent_, out); rc != CALC_OK) return rc;
        std::size_t first = 0;  // the first reading of the stable period
        while (first < out->Count && out->Times[first] < stableStart) ++first;
        std::size_t after = first;  // the first after it
        while (after < out->Count && out->Times[after] <= stableEnd) ++after;
        const bool before = fromReport || (first > 0 && enough(*out, first - 1, -1, stableStart));
        if (before && (toReport || enough(*out, after, 1, stableEnd))) return CALC_OK;
    }
}

bool SurveyCalc::HoleBefore(const std::string& tag, const SYSTEMTIME& at)
{
    Readings readings;
    if (!HasSource(tag) || ViewRecorded(tag, &reportStart_, &at, &lent_, &readings) != CALC_OK) return false;
    if (readings.Count < 2 || readings.Times[readings.Count - 1] != InstantMs(at)) return false;
    // The last three good readings before it, latest first, one a time: the hole runs from the
    // first; the two steps before it give the recording interval there.
    std::int64_t before[3] = {0, 0, 0};
    int seen = 0;
    for (std::size_t i = readings.Count - 1; i > 0 && seen < 3; --i) {
        if (std::isnan(readings.Values[i - 1]) || (seen > 0 && readings.Times[i - 1] == before[seen - 1])) continue;
        before[seen++] = readings.Times[i - 1];
    }
    if (seen == 0) return false;
    const std::int64_t hole = readings.Times[readings.Count - 1] - before[0];
    // Measured by the intervals beside the hole, as a stable period's holes are.
    const std::int64_t stepBefore = seen >= 2 ? before[0] - before[1] : 0;
    const std::int64_t intervalBefore = IntervalBeside(stepBefore, seen >= 3 ? before[1] - before[2] : 0);
    // The interval after is read only when the one before leaves a gap possible.
    return IsReadingGap(hole, intervalBefore, 0) && IsReadingGap(hole, intervalBefore, IntervalAfter(tag, at));
}

std::int64_t SurveyCalc::IntervalAfter(const std::string& tag, const SYSTEMTIME& at)
{
    // The steps to the next two good readings of other times.
    std::int64_t previous = InstantMs(at);
    std::int64_t steps[2] = {0, 0};
    int taken = 0;
    bool found = false;
    if (!HasSource(tag)) return 0;
    const int rc = ScanRecorded(
        tag, &at, &reportEnd_,
        [&](const Readings& readings, std::size_t first) {
            for (std::size_t i = first; i < readings.Count; ++i) {
                if (readings.Times[i] <= previous || std::isnan(readings.Values[i])) continue;
                steps[taken++] = readings.Times[i] - previous;
                previous = readings.Times[i];
                if (taken == 2) return i;
            }
            return readings.Count;
        },
        &found);
    return rc == CALC_OK && taken > 0 ? IntervalBeside(steps[0], steps[1]) : 0;
}

bool SurveyCalc::FirstReadingAt(const std::string& tag, const SYSTEMTIME& at)
{
    Readings readings;
    if (!HasSource(tag) || ViewRecorded(tag, &reportStart_, &at, &lent_, &readings) != CALC_OK) return false;
    std::size_t first = 0;
    while (first < readings.Count && std::isnan(readings.Values[first])) ++first;
    return first < readings.Count && readings.Times[first] == InstantMs(at);
}

int SurveyCalc::EvaluateResult()
{
    verdict_ = {};
    if (definition_ == nullptr) return CALC_FAILED;
    for (const auto& [number, result] : setpoints_) {
        if (InstantMs(result->StableEnd) > InstantMs(definition_->ReportEnd)) {
            verdict_ = {VerdictReason::STABLE_AFTER_END, {}, number, 0.0, result->StableEnd, 0.0};
            return CALC_FAILED;
        }
        const VeskReportDef::Setpoint& setpoint = *result->Setpoint;
        const double low = setpoint.Value + setpoint.ToleranceLow;
        const double high = setpoint.Value + setpoint.ToleranceHigh;
        bool directionKnown = false;
        bool rising = true;
        std::vector<std::string> tags;
        for (const auto& [tag, info] : tcTags_) {
            if (!IsSurveyTc(info)) continue;
            tags.push_back(tag);
            if (!HasSource(tag)) return CALC_FAILED;
            const double correction = number >= 0 ? GetCorrection(tag, number) : 0.0;
            Readings readings;
            if (const int rc = ViewRecorded(tag, &result->StableStart, &result->StableEnd, &lent_, &readings); rc != CALC_OK)
                return rc;
            for (std::size_t i = 0; i < readings.Count; ++i) {
                const double x = readings.Values[i] + correction;
                const bool below = BelowLimit(x, low);
                if (below || AboveLimit(x, high)) {
                    verdict_ = {below ? VerdictReason::BELOW_BAND : VerdictReason::ABOVE_BAND, tag, number, x,
                                readings.Time(i), below ? low : high};
                    return CALC_FAILED;
                }
            }
            if (!directionKnown) {
                // The first survey tag in name order decides; a failed read counts as rising.
                double change = 1.0;
                GetApproachChange(&change, tag, *result);
                rising = change > 0.0;
                directionKnown = true;
            }
        }
        Fetchwell::DeviationInfo extremes[2];
        if (const int rc = FindExtremes(extremes, tags, &result->PeriodInfo.FirstCrossTime, &result->StableEnd,
                                        setpoint.Value, number);
            rc != CALC_OK)
            return rc;
        if (rising && AboveLimit(extremes[1].MaxValue, high)) {
            verdict_ = {VerdictReason::OVERSHOOT, extremes[1].Tag, number, extremes[1].MaxValue, extremes[1].MaxTime, high};
            return CALC_FAILED;
        }
        if (!rising && BelowLimit(extremes[0].MinValue, low)) {
            verdict_ = {VerdictReason::UNDERSHOOT, extremes[0].Tag, number, extremes[0].MinValue, extremes[0].MinTime, low};
            return CALC_FAILED;
        }
    }
    return CALC_OK;
}

}  // namespace Docwright
