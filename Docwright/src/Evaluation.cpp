// The data check and the pass/fail evaluation over the stable periods found for every setpoint.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"

namespace Docwright {
namespace {

constexpr char kInsufficientData[] = "Insufficient data";

// One tag's longest stretch of a stable period without a reading. Before and After index the
// readings around it; SIZE_MAX stands for the stable start or end.
struct ReadingHole {
    const std::string* Tag = nullptr;
    std::int64_t Length = 0;
    std::size_t Before = SIZE_MAX;
    std::size_t After = SIZE_MAX;
    SYSTEMTIME From{};
    SYSTEMTIME To{};
};

// The data source part of a tag ("DS1"); the whole tag when it has none.
std::string SourceOf(const std::string& tag) { return tag.substr(0, tag.find('.')); }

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
        // Each survey tag's longest stretch of the stable period without a reading, with the
        // stable start and end as its outer bounds, and per data source the shortest step between
        // two readings of any of its tags: its recording interval (two recorders may record at
        // different rates).
        std::vector<ReadingHole> holes;
        std::map<std::string, std::int64_t> intervals;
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
            std::int64_t& interval = intervals[SourceOf(tag)];
            ReadingHole hole{&tag, 0, SIZE_MAX, SIZE_MAX, {}, {}};
            std::int64_t previous = stableStart;
            std::size_t last = SIZE_MAX;  // the reading before, SIZE_MAX before the first
            for (std::size_t i = 0; i < readings.Count; ++i) {
                // A value that is not a number is no reading.
                if (std::isnan(readings.Values[i])) continue;
                const std::int64_t at = readings.Times[i];
                const std::int64_t step = last != SIZE_MAX ? at - readings.Times[last] : 0;
                // Two values at one time: the recorder's clock was set back, and the stable period
                // holds readings of another moment under its times (a repeated reading is harmless).
                if (last != SIZE_MAX && step == 0 && readings.Values[i] != readings.Values[last]) {
                    Fail(kInsufficientData, {CalcFailure::READINGS_TWICE, tag, number, 0.0, 0.0, readings.Time(i), {}});
                    return CALC_NO_DATA;
                }
                if (step > 0 && (interval == 0 || step < interval)) interval = step;
                if (at - previous > hole.Length) hole = {&tag, at - previous, last, i, {}, {}};
                previous = std::max(previous, at);
                last = i;
            }
            if (stableEnd - previous > hole.Length) hole = {&tag, stableEnd - previous, last, SIZE_MAX, {}, {}};
            // The readings are lent only until the next read: the hole keeps its own times.
            hole.From = hole.Before == SIZE_MAX ? result->StableStart : readings.Time(hole.Before);
            hole.To = hole.After == SIZE_MAX ? result->StableEnd : readings.Time(hole.After);
            holes.push_back(hole);
        }
        for (const ReadingHole& hole : holes) {
            // A stable period shorter than the recording interval gives no interval to measure by.
            const std::int64_t interval = intervals[SourceOf(*hole.Tag)];
            if (interval == 0 || hole.Length <= std::max(2 * interval, kLongestHoleMs)) continue;
            Fail(kInsufficientData, {CalcFailure::READINGS_MISSING, *hole.Tag, number, 0.0, 0.0, hole.From, hole.To});
            return CALC_NO_DATA;
        }
    }
    return CALC_OK;
}

bool SurveyCalc::HoleBefore(const std::string& tag, const SYSTEMTIME& at)
{
    Readings readings;
    if (!HasSource(tag) || ViewRecorded(tag, &reportStart_, &at, &lent_, &readings) != CALC_OK) return false;
    if (readings.Count < 2 || readings.Times[readings.Count - 1] != InstantMs(at)) return false;
    std::size_t before = readings.Count - 1;
    while (before > 0 && std::isnan(readings.Values[before - 1])) --before;
    if (before == 0) return false;
    const std::int64_t hole = readings.Times[readings.Count - 1] - readings.Times[before - 1];
    // Measured by the recording interval before the hole, as a stable period's holes are.
    const std::int64_t interval = before >= 2 ? readings.Times[before - 1] - readings.Times[before - 2] : 0;
    return hole > std::max(2 * interval, kLongestHoleMs);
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
