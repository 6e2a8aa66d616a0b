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

// One tag's longest gap in a stable period, with the times around it: the readings are lent only
// until the next read.
struct ReadingHole {
    const std::string* Tag = nullptr;
    ReadingGap Gap;
    std::int64_t From = 0;  // instants
    std::int64_t To = 0;
    bool AtEdge = false;  // a reading the period needs at its start or end, lost
};

// The last good reading before `at`, and the first after it; SIZE_MAX where there is none.
std::size_t LastGoodBefore(const Readings& readings, std::int64_t at)
{
    std::size_t found = SIZE_MAX;
    for (std::size_t i = 0; i < readings.Count && readings.Times[i] < at; ++i)
        if (!std::isnan(readings.Values[i])) found = i;
    return found;
}
std::size_t FirstGoodAfter(const Readings& readings, std::int64_t at)
{
    for (std::size_t i = 0; i < readings.Count; ++i)
        if (readings.Times[i] > at && !std::isnan(readings.Values[i])) return i;
    return SIZE_MAX;
}

// The time of the last sample the setpoint's data table (and the table of thermocouple pairs)
// shows: its samples run a sample step apart from the crossing (a fixed stable start's grid
// through that start) up to a step past the stable end, so the last may lie after the end.
std::int64_t LastTableSample(const SetpointResult& result, const VeskReportDef& definition)
{
    const std::int64_t step = std::int64_t{definition.SampleStep < 1 ? 1 : definition.SampleStep} * 60000;
    const std::int64_t crossed = result.PeriodInfo.FirstCrossTime;
    const std::int64_t end = result.StableEnd + step;
    if (end <= crossed || crossed <= 0) return result.StableEnd;
    std::int64_t first = crossed;
    std::int64_t count = (end - crossed) / step + ((end - crossed) % step != 0 ? 1 : 0);
    if (result.StabilityStart != nullptr && result.StabilityStart->CriteriaType == VeskReportDef::kCriteriaRealTime) {
        const std::int64_t t0 = result.StableStart - (result.StableStart - crossed) / step * step;
        first = crossed < t0 ? t0 : t0 + step;
        while (count > 0 && first + count * step > end) --count;
    }
    return count > 0 ? first + (count - 1) * step : result.StableEnd;
}

bool IsSurveyTc(const TcTagInfo& info)
{
    return info.Thermocouple != nullptr && info.Thermocouple->Type == VeskReportDef::Thermocouple::TYPE_NORMAL;
}

// The stretch at one edge of a stable period (its start or its end) where a reading the period
// needs is not among the good ones: the good readings around it (SIZE_MAX where there is none on
// that side), and whether a reading marked bad lies between them.
struct EdgeStretch {
    bool Found = false;
    std::size_t Before = SIZE_MAX;
    std::size_t After = SIZE_MAX;
    bool MarkedBad = false;
};

// The recording interval at good reading `at`, by the two steps on the side `direction` (-1:
// before it, 1: after it) that IntervalBeside takes; 0 where they tell none.
std::int64_t IntervalNear(const Readings& readings, std::size_t at, int direction)
{
    std::int64_t times[3] = {readings.Times[at], 0, 0};
    int seen = 1;
    for (std::size_t i = at; seen < 3;) {
        if (direction < 0 ? i == 0 : i + 1 >= readings.Count) break;
        i = direction < 0 ? i - 1 : i + 1;
        if (std::isnan(readings.Values[i]) || readings.Times[i] == times[seen - 1]) continue;
        times[seen++] = readings.Times[i];
    }
    const auto step = [&](int k) { return seen > k ? (times[k] - times[k - 1]) * direction : 0; };
    const std::int64_t beside = IntervalBeside(step(1), step(2));
    return beside != 0 ? beside : readings.RecordedInterval(at);
}

// Whether the readings of a stable period reach its edge: at its end (`atEnd`) a good reading at
// the end itself, or one a recording interval before it with the next good one after it; at its
// start the same, mirrored. A reading due inside the period that is not among the good ones is
// found with the good readings around it: the edge stretch a file cut or paused there, a damaged
// record or readings marked bad leave. The step is the recording interval beside the readings
// inside the period (the good reading nearest the edge and the ones beyond it).
EdgeStretch StretchAtEdge(const Readings& readings, std::int64_t edge, bool atEnd)
{
    EdgeStretch found;
    std::size_t inside = SIZE_MAX;   // the good reading nearest the edge inside the period
    std::size_t outside = SIZE_MAX;  // the first good one beyond it
    for (std::size_t i = 0; i < readings.Count; ++i) {
        if (std::isnan(readings.Values[i])) continue;
        const std::int64_t t = readings.Times[i];
        if (atEnd ? t <= edge : t < edge) {
            if (atEnd) inside = i;
            else outside = i;
        } else {
            if (atEnd) {
                if (outside == SIZE_MAX) outside = i;
            } else if (inside == SIZE_MAX) {
                inside = i;
            }
        }
    }
    if (inside == SIZE_MAX || readings.Times[inside] == edge) return found;
    const std::int64_t interval = IntervalNear(readings, inside, atEnd ? -1 : 1);
    if (interval <= 0) return found;
    const std::int64_t distance = atEnd ? edge - readings.Times[inside] : readings.Times[inside] - edge;
    // The next reading would lie beyond the edge: nothing the period needs is missing there.
    if (distance < interval) return found;
    const std::size_t low = atEnd ? inside : outside;
    const std::size_t high = atEnd ? outside : inside;
    for (std::size_t i = low == SIZE_MAX ? 0 : low + 1; i < (high == SIZE_MAX ? readings.Count : high); ++i)
        if (std::isnan(readings.Values[i])) found.MarkedBad = true;
    found.Found = true;
    found.Before = low;
    found.After = high;
    return found;
}

}  // namespace

namespace {

// LongestGap of each of `spans` spans (start, end) of the readings, in one walk over them: the
// spans a setpoint's readings are checked in (the way to its crossing, and from there to its
// stable end) share every reading, and walking them once costs half. With `wholeSteps`, a step
// that runs over a span's edge is judged by its whole length, not by the part inside: readings
// that stop short of a stable period's end and go on only later were not watched to its end, however
// little of the break lies inside it.
template <std::size_t Spans>
void WalkGaps(const Readings& readings, const std::int64_t (&spans)[Spans][2], ReadingGap (&gaps)[Spans],
              bool wholeSteps = false)
{
    // One walk over the good readings (one a time, not a number counting as none), the last three
    // of them in locals. Nearly every stretch is a recording interval, far shorter than any gap
    // can be: only a stretch longer than that and than the longest gap so far has the steps
    // beside it measured, the two after it read ahead then.
    const std::size_t count = readings.Count;
    std::size_t last = SIZE_MAX;  // the last good reading met
    std::int64_t t1 = 0;          // its time
    std::int64_t t2 = 0;          // the good reading's before it
    std::int64_t t3 = 0;          // and the one's before that
    int seen = 0;                 // good readings met, counted up to three
    // The shortest stretch that may be a gap in some span: no longer than the longest gap so far
    // in any of them is no new gap in that one.
    const auto shortest = [&]() {
        std::int64_t least = std::max(gaps[0].Length, kLongestHoleMs);
        for (std::size_t k = 1; k < Spans; ++k) least = std::min(least, std::max(gaps[k].Length, kLongestHoleMs));
        return least;
    };
    std::int64_t threshold = shortest();
    // The stretch to the good reading `next` (SIZE_MAX: to end) from the last one met, in span k.
    const auto measure = [&](std::size_t k, std::size_t next, std::int64_t nextTime) {
        const std::int64_t start = spans[k][0];
        const std::int64_t end = spans[k][1];
        ReadingGap& gap = gaps[k];
        const bool fromReading = seen > 0 && t1 >= start;
        // Whole steps: a span whose last reading falls on its end and is followed by a break has
        // readings that stop there, and the break is told up to where they go on.
        const bool toReading = next != SIZE_MAX && (nextTime <= end || (wholeSteps && seen > 0 && t1 == end));
        const std::int64_t from = fromReading ? t1 : start;
        const std::int64_t to = toReading ? nextTime : end;
        if (from > end || (from == end && !(wholeSteps && next != SIZE_MAX)) || to <= start || to <= from) return;
        const std::int64_t length = wholeSteps && seen > 0 ? (next != SIZE_MAX ? nextTime : to) - t1 : to - from;
        if (length <= std::max(gap.Length, kLongestHoleMs)) return;
        const std::int64_t before = IntervalBeside(seen >= 2 ? t1 - t2 : 0, seen >= 3 ? t2 - t3 : 0);
        std::int64_t after[2] = {0, 0};
        if (next != SIZE_MAX) {
            std::int64_t previous = nextTime;
            int taken = 0;
            for (std::size_t j = next + 1; j < count && taken < 2; ++j) {
                if (std::isnan(readings.Values[j]) || readings.Times[j] == previous) continue;
                after[taken++] = readings.Times[j] - previous;
                previous = readings.Times[j];
            }
        }
        const std::int64_t recorded = next != SIZE_MAX ? readings.RecordedInterval(next) : 0;
        if (IsReadingGap(length, before, IntervalBeside(after[0], after[1]), recorded)) {
            gap = {length, fromReading ? last : SIZE_MAX, toReading ? next : SIZE_MAX};
            threshold = shortest();
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (std::isnan(readings.Values[i])) continue;
        const std::int64_t t = readings.Times[i];
        if (seen > 0 && t == t1) continue;
        // The part of the step inside a span is no longer than the step.
        if (seen == 0 || t - t1 > threshold)
            for (std::size_t k = 0; k < Spans; ++k) measure(k, i, t);
        t3 = t2;
        t2 = t1;
        t1 = t;
        last = i;
        seen = std::min(seen + 1, 3);
    }
    for (std::size_t k = 0; k < Spans; ++k) measure(k, SIZE_MAX, 0);
}

}  // namespace

ReadingGap LongestGap(const Readings& readings, std::int64_t start, std::int64_t end, bool wholeSteps)
{
    const std::int64_t spans[1][2] = {{start, end}};
    ReadingGap gaps[1];
    WalkGaps(readings, spans, gaps, wholeSteps);
    return gaps[0];
}

void LongestGaps(const Readings& readings, std::int64_t start, std::int64_t middle, std::int64_t end,
                 ReadingGap* toMiddle, ReadingGap* fromMiddle)
{
    const std::int64_t spans[2][2] = {{start, middle}, {middle, end}};
    ReadingGap gaps[2];
    WalkGaps(readings, spans, gaps);
    *toMiddle = gaps[0];
    *fromMiddle = gaps[1];
}

int SurveyCalc::CheckData()
{
    if (definition_ == nullptr) return CALC_FAILED;
    const double length = definition_->StablePeriod * 60.0 * 1000.0;
    if (!(std::fabs(length) < 9.0e18)) return CALC_FAILED;
    const auto windowMs = static_cast<std::int64_t>(length);
    // Measured from the report start, not from the stable start.
    const std::int64_t needed = reportStart_ + windowMs;
    for (const auto& [number, result] : setpoints_) {
        const std::int64_t stableStart = result->StableStart;
        const std::int64_t stableEnd = result->StableEnd;
        // Each survey tag's longest gap in the stable period.
        std::vector<ReadingHole> holes;
        for (const auto& [tag, info] : tcTags_) {
            if (!IsSurveyTc(info)) continue;
            Readings readings;
            const int rc = HasSource(tag) ? ViewRecorded(tag, result->StableStart, result->StableEnd, &lent_, &readings)
                                          : CALC_FAILED;
            if (rc != CALC_OK) {
                errorText_ = kInsufficientData;
                return rc;
            }
            // One walk gives what both checks below take: the latest time, the last reading that
            // is a number, the longest step between readings, and the first time read twice.
            std::int64_t latest = 0;
            std::size_t lastGood = SIZE_MAX;  // the last reading that is a number
            std::int64_t longestStep = 0;
            std::size_t twice = SIZE_MAX;  // the first reading at the time of the one before, with another value
            for (std::size_t i = 0; i < readings.Count; ++i) {
                latest = std::max(latest, readings.Times[i]);
                // A value that is not a number is no reading.
                if (std::isnan(readings.Values[i])) continue;
                if (lastGood != SIZE_MAX) {
                    longestStep = std::max(longestStep, readings.Times[i] - readings.Times[lastGood]);
                    // Two values at one time: the recorder's clock was set back, and the stable period
                    // holds readings of another moment under its times (a repeated reading is harmless).
                    if (twice == SIZE_MAX && readings.Times[i] == readings.Times[lastGood] &&
                        readings.Values[i] != readings.Values[lastGood])
                        twice = i;
                }
                lastGood = i;
            }
            if (latest < needed) {
                // Where the stable period ends no earlier than `needed`, the readings stop before
                // it ends, and from the last of them on it was not watched: the engineer is told so
                // as for any other stretch. One that ends earlier (it begins before the report
                // start) cannot reach `needed` whatever was recorded.
                if (lastGood == SIZE_MAX || stableEnd >= needed) {
                    const std::int64_t from = lastGood == SIZE_MAX ? result->StableStart : readings.Times[lastGood];
                    CalcFailure failure{CalcFailure::READINGS_MISSING, tag, number, 0.0, 0.0, from, result->StableEnd};
                    failure.Crossing = result->PeriodInfo.FirstCrossTime;
                    failure.Every = EverySurveyTcWithout(from, result->StableEnd);
                    Fail(kInsufficientData, failure);
                    return StretchCode(CALC_NO_DATA);
                }
                errorText_ = kInsufficientData;
                return CALC_NO_DATA;
            }
            if (twice != SIZE_MAX) {
                Fail(kInsufficientData, {CalcFailure::READINGS_TWICE, tag, number, 0.0, 0.0, readings.Times[twice], 0});
                return CALC_NO_DATA;
            }
            // The steps beside the stable period's first and last stretch lie outside it.
            if (const int around = ViewAround(tag, *result, longestStep, &readings); around != CALC_OK) {
                errorText_ = kInsufficientData;
                return around;
            }
            const ReadingGap gap = LongestGap(readings, stableStart, stableEnd, true);
            if (gap.Length != 0) {
                // Told by the good readings around it, also where it runs over the period's edge
                // (the stretch is what the engineer looks for in the recording, and what the data
                // check lists); only up to the edge where a file's fault lies beyond it, which is
                // told for itself.
                Fetchwell::ReadFault beyond;
                std::size_t before = gap.Before != SIZE_MAX ? gap.Before : LastGoodBefore(readings, stableStart);
                if (gap.Before == SIZE_MAX && before != SIZE_MAX &&
                    PassedFileIn(tag, readings.Times[before], stableStart, &beyond))
                    before = SIZE_MAX;
                std::size_t after = gap.After != SIZE_MAX ? gap.After : FirstGoodAfter(readings, stableEnd);
                // No good reading from the stable end to the report end, and no file fault there:
                // the stretch runs to the report end, as far as the readings were looked for (the
                // data check's break of the same readings ends there too).
                const bool toReportEnd = after == SIZE_MAX && !PassedFileIn(tag, stableEnd, reportEnd_, &beyond);
                if (gap.After == SIZE_MAX && after != SIZE_MAX && PassedFileIn(tag, stableEnd, readings.Times[after], &beyond))
                    after = SIZE_MAX;
                holes.push_back({&tag, gap, before == SIZE_MAX ? result->StableStart : readings.Times[before],
                                 after != SIZE_MAX ? readings.Times[after]
                                 : toReportEnd     ? reportEnd_
                                                   : result->StableEnd});
                continue;
            }
            // A reading the period needs at either edge, lost where a reading or two elsewhere in
            // it would be borne: the figures and the data table there would come from the
            // readings short of the edge, printed as if the period were whole. The data table's
            // last sample may lie past the stable end: its reading is needed too.
            const std::int64_t tableLast = LastTableSample(*result, *definition_);
            const std::size_t holesBefore = holes.size();
            for (const bool atEnd : {true, false}) {
                const EdgeStretch edge = StretchAtEdge(readings, atEnd ? stableEnd : stableStart, atEnd);
                if (!edge.Found) continue;
                const std::int64_t from = edge.Before == SIZE_MAX ? result->StableStart : readings.Times[edge.Before];
                const std::int64_t to = edge.After == SIZE_MAX ? result->StableEnd : readings.Times[edge.After];
                // Readings that simply stop before the period's end are the report period's
                // concern (`needed` above); a file cut or closed after a pause there is a stretch
                // lost.
                Fetchwell::ReadFault passed;
                const bool stops = edge.Before == SIZE_MAX || edge.After == SIZE_MAX;
                bool lost = edge.MarkedBad ||
                            (stops ? PassedFileIn(tag, from, reportEnd_, &passed)
                                   : PassedFileIn(tag, from, to, &passed) && passed.Kind != HdaFaultKind::Paused &&
                                         passed.Kind != HdaFaultKind::Silent);
                // The period's first and last readings are the ones its rules place it on: where
                // the recorder recorded other thermocouples then and this one has no good reading
                // (its readings marked bad or no number), the period would be judged from a later
                // or to an earlier reading than the rules name, its figures (and the data table's
                // column there) other than the recording's.
                if (!lost && !stops) lost = OthersRecordedIn(tag, from, to);
                if (!lost) continue;
                ReadingGap stretch;
                stretch.Length = std::max<std::int64_t>(to - from, 1);
                stretch.Before = edge.Before;
                stretch.After = edge.After;
                holes.push_back({&tag, stretch, from, to, true});
                break;
            }
            if (holes.size() != holesBefore || tableLast <= stableEnd || tableLast > reportEnd_) continue;
            // Read on from the stable end until a good reading after the sample, or the report
            // end: the stretch there is measured to where the readings go on.
            for (std::int64_t margin = 4 * std::max(tableLast - stableEnd, kLongestHoleMs);; margin *= 4) {
                const std::int64_t to = std::min(reportEnd_, tableLast + margin);
                if (const int viewed = ViewRecorded(tag, stableEnd - 4 * kLongestHoleMs, to, &lent_, &readings);
                    viewed != CALC_OK) {
                    errorText_ = kInsufficientData;
                    return viewed;
                }
                if (to == reportEnd_ || FirstGoodAfter(readings, tableLast) != SIZE_MAX) break;
            }
            const EdgeStretch edge = StretchAtEdge(readings, tableLast, true);
            if (!edge.Found) continue;
            const std::int64_t from = edge.Before == SIZE_MAX ? stableEnd : readings.Times[edge.Before];
            const std::int64_t to = edge.After == SIZE_MAX ? tableLast : readings.Times[edge.After];
            Fetchwell::ReadFault passed;
            bool lost = edge.MarkedBad ||
                        (edge.After == SIZE_MAX ? PassedFileIn(tag, from, reportEnd_, &passed)
                                                : PassedFileIn(tag, from, to, &passed) &&
                                                      passed.Kind != HdaFaultKind::Paused &&
                                                      passed.Kind != HdaFaultKind::Silent);
            // The table's last column is this thermocouple's reading there, as at the period's end.
            if (!lost && edge.After != SIZE_MAX && edge.Before != SIZE_MAX) lost = OthersRecordedIn(tag, from, to);
            if (!lost) continue;
            ReadingGap stretch;
            stretch.Length = std::max<std::int64_t>(to - from, 1);
            holes.push_back({&tag, stretch, from, to, true});
        }
        for (const ReadingHole& hole : holes) {
            if (hole.Gap.Length == 0) continue;
            // Readings that reach the period's end and stop there for a recorder stop leave it
            // whole; only a file cut short or damaged there may have ended the period where the
            // readings stop rather than where the furnace did.
            if (hole.From == stableEnd && !hole.AtEdge) {
                Fetchwell::ReadFault passed;
                const bool damaged = PassedFileIn(*hole.Tag, hole.From, hole.To, &passed) &&
                                     (passed.Kind == HdaFaultKind::Interrupted || passed.Kind == HdaFaultKind::Damaged ||
                                      passed.Kind == HdaFaultKind::Unreadable || passed.Kind == HdaFaultKind::Empty);
                if (!damaged) continue;
            }
            CalcFailure failure{CalcFailure::READINGS_MISSING, *hole.Tag, number, 0.0, 0.0, hole.From, hole.To};
            // What a stable period placed elsewhere has to keep clear of, for advice that can work.
            failure.Crossing = result->PeriodInfo.FirstCrossTime;
            failure.Every = EverySurveyTcWithout(hole.From, hole.To);
            Fail(kInsufficientData, failure);
            return StretchCode(CALC_NO_DATA);
        }
    }
    return CheckFigureSpans();
}

int SurveyCalc::CheckFigureSpans()
{
    rampBreaks_.clear();
    if (definition_ == nullptr) return CALC_FAILED;
    // The overshoot scan, the extremes and the stable period of a setpoint rest on the readings
    // from its first crossing to its stable end. A stretch without them there (a file missing or
    // damaged, a recording that begins late, the recorder stopped) may hide a pass through the
    // band: the furnace may have gone beyond it and back unrecorded, and the verdict would come
    // from the readings around it as if nothing were missing. A crossing seen only at the end of
    // such a stretch the crossing search has told already (CROSSING_UNSEEN, with the band it
    // reached). Before the crossing, from where its search starts, no figure rests on the
    // readings: the crossing is the first reading within the band after a reading off it, and the
    // ramp-up is timed between the two readings it names. A stretch there is kept to be told.
    for (const auto& [number, result] : setpoints_) {
        // The search for a later setpoint's crossing looks at the reading the one before ended at
        // too (a millisecond before PreviousEnd).
        const bool first = result->PreviousEnd == 0;
        const std::int64_t from = first ? reportStart_ : result->PreviousEnd - 1;
        const std::int64_t searchStart = from;
        const std::int64_t crossing = std::max(result->PeriodInfo.FirstCrossTime, searchStart);
        const std::int64_t end = result->StableEnd;
        if (end <= searchStart) continue;
        bool rampTold = false;
        std::size_t toldAt = SIZE_MAX;  // the stretch told for this setpoint, in rampBreaks_
        bool everyTag = true;           // every survey thermocouple so far has that stretch
        // The recording begins with the furnace there: that is what the engineer is told of the
        // way to this setpoint, not the stretch from the report start to the first reading.
        if (result->ApproachUnrecorded) {
            RampBreak approach;
            approach.Setpoint = number;
            approach.Tag = result->ApproachTag;
            approach.After = reportStart_;
            approach.Until = result->PeriodInfo.FirstCrossTime;
            approach.Approach = true;
            approach.Reading = result->ApproachReading;
            rampBreaks_.push_back(std::move(approach));
            rampTold = true;
        }
        for (const auto& [tag, info] : tcTags_) {
            if (!IsSurveyTc(info)) continue;
            Readings readings;
            const int rc = HasSource(tag) ? ViewRecorded(tag, from, result->StableEnd, &lent_, &readings) : CALC_FAILED;
            if (rc != CALC_OK) {
                errorText_ = kInsufficientData;
                return rc;
            }
            // The steps beside the span's first and last stretch lie outside it, as for a stable period.
            std::int64_t longestStep = 0;
            std::int64_t previous = -1;
            for (std::size_t i = 0; i < readings.Count; ++i) {
                if (std::isnan(readings.Values[i])) continue;
                if (previous >= 0) longestStep = std::max(longestStep, readings.Times[i] - previous);
                previous = readings.Times[i];
            }
            if (const int around = ViewAround(tag, searchStart, end, longestStep, &readings); around != CALC_OK) {
                errorText_ = kInsufficientData;
                return around;
            }
            // The good readings around a stretch that begins or ends outside the part measured:
            // the view holds the report period's readings beside it. None before it: the tag's
            // readings begin after the report start.
            const auto stretch = [&](const ReadingGap& gap, std::int64_t start, std::int64_t stop) {
                RampBreak found;
                std::size_t before = gap.Before;
                if (before == SIZE_MAX)
                    for (std::size_t i = 0; i < readings.Count && readings.Times[i] < start; ++i)
                        if (!std::isnan(readings.Values[i])) before = i;
                std::size_t after = gap.After;
                if (after == SIZE_MAX)
                    for (std::size_t i = 0; i < readings.Count && after == SIZE_MAX; ++i)
                        if (readings.Times[i] >= stop && !std::isnan(readings.Values[i])) after = i;
                found.FromStart = before == SIZE_MAX;
                found.After = found.FromStart ? reportStart_ : readings.Times[before];
                found.Until = after != SIZE_MAX ? readings.Times[after] : stop;
                return found;
            };
            // The way to the crossing is looked at only where its stretch would be told.
            const bool toCrossing = crossing > searchStart && !(rampTold && toldAt == SIZE_MAX);
            ReadingGap held;   // from the crossing to the stable end
            ReadingGap onWay;  // from the search start to the crossing
            if (crossing < end && toCrossing) {
                LongestGaps(readings, searchStart, crossing, end, &onWay, &held);
            } else if (crossing < end) {
                held = LongestGap(readings, crossing, end);
            } else if (toCrossing) {
                onWay = LongestGap(readings, searchStart, crossing);
            }
            if (crossing < end) {
                const ReadingGap& gap = held;
                if (gap.Length != 0) {
                    const RampBreak found = stretch(gap, crossing, end);
                    CalcFailure failure{CalcFailure::READINGS_MISSING, tag, number, 0.0, 0.0, found.After, found.Until};
                    const bool hold = found.Until > result->StableStart && found.After < end;
                    failure.Crossing = result->PeriodInfo.FirstCrossTime;
                    failure.Where = found.FromStart ? CalcFailure::FROM_START
                                    : hold          ? CalcFailure::IN_HOLD
                                                    : CalcFailure::ON_RAMP;
                    if (!found.FromStart) failure.Every = EverySurveyTcWithout(found.After, found.Until);
                    Fail(kInsufficientData, failure);
                    return StretchCode(CALC_NO_DATA);
                }
            }
            if (!toCrossing) continue;
            const ReadingGap& gap = onWay;
            if (gap.Length == 0) {
                everyTag = false;
                continue;
            }
            RampBreak found = stretch(gap, searchStart, crossing);
            // Told once, with the first thermocouple; the others say whether all of them have it.
            if (rampTold) {
                const RampBreak& told = rampBreaks_[toldAt];
                everyTag = everyTag && found.After == told.After && found.Until == told.Until;
                continue;
            }
            found.Setpoint = number;
            found.Tag = tag;
            (void)PassedFileIn(tag, found.After, found.Until, &found.Passed);
            toldAt = rampBreaks_.size();
            rampBreaks_.push_back(std::move(found));
            rampTold = true;
        }
        if (toldAt != SIZE_MAX) rampBreaks_[toldAt].Every = everyTag;
    }
    return CALC_OK;
}

bool SurveyCalc::EverySurveyTcWithout(std::int64_t after, std::int64_t until)
{
    const std::int64_t from = after;
    const std::int64_t to = until;
    for (const auto& [tag, info] : tcTags_) {
        if (!IsSurveyTc(info)) continue;
        Readings readings;
        if (!HasSource(tag) || ViewRecorded(tag, after, until, &lent_, &readings) != CALC_OK) return false;
        for (std::size_t i = 0; i < readings.Count; ++i)
            if (!std::isnan(readings.Values[i]) && readings.Times[i] > from && readings.Times[i] < to) return false;
    }
    return true;
}

int SurveyCalc::ViewAround(const std::string& tag, const SetpointResult& result, std::int64_t longestStep,
                           Readings* out)
{
    return ViewAround(tag, result.StableStart, result.StableEnd, longestStep, out);
}

int SurveyCalc::ViewAround(const std::string& tag, std::int64_t stableStart, std::int64_t stableEnd,
                           std::int64_t longestStep, Readings* out)
{
    // Three readings of other times on either side give the steps LongestGap measures the
    // outermost stretches by. Reading the whole report period for every setpoint and thermocouple
    // would cost more than the rest of the check; a few recording intervals on either side do,
    // widened where the recorder was slower or stopped there.
    const std::int64_t reportFrom = reportStart_;
    const std::int64_t reportTo = reportEnd_;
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
        const std::int64_t from = fromReport ? reportStart_ : stableStart - margin;
        const std::int64_t to = toReport ? reportEnd_ : stableEnd + margin;
        if (const int rc = ViewRecorded(tag, from, to, &lent_, out); rc != CALC_OK) return rc;
        std::size_t first = 0;  // the first reading of the stable period
        while (first < out->Count && out->Times[first] < stableStart) ++first;
        std::size_t after = first;  // the first after it
        while (after < out->Count && out->Times[after] <= stableEnd) ++after;
        const bool before = fromReport || (first > 0 && enough(*out, first - 1, -1, stableStart));
        if (before && (toReport || enough(*out, after, 1, stableEnd))) return CALC_OK;
    }
}

bool SurveyCalc::HoleBefore(const std::string& tag, std::int64_t at)
{
    Readings readings;
    if (!HasSource(tag) || ViewRecorded(tag, reportStart_, at, &lent_, &readings) != CALC_OK) return false;
    if (readings.Count < 2 || readings.Times[readings.Count - 1] != at) return false;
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
    const std::int64_t recorded = readings.RecordedInterval(readings.Count - 1);
    return IsReadingGap(hole, intervalBefore, 0, recorded) &&
           IsReadingGap(hole, intervalBefore, IntervalAfter(tag, at), recorded);
}

std::int64_t SurveyCalc::IntervalAfter(const std::string& tag, std::int64_t at)
{
    // The steps to the next two good readings of other times.
    std::int64_t previous = at;
    std::int64_t steps[2] = {0, 0};
    int taken = 0;
    bool found = false;
    if (!HasSource(tag)) return 0;
    const int rc = ScanRecorded(
        tag, at, reportEnd_,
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

int SurveyCalc::EvaluateResult()
{
    verdict_ = {};
    if (definition_ == nullptr) return CALC_FAILED;
    for (const auto& [number, result] : setpoints_) {
        if (result->StableEnd > InstantMs(definition_->ReportEnd)) {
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
            if (const int rc = ViewRecorded(tag, result->StableStart, result->StableEnd, &lent_, &readings); rc != CALC_OK)
                return rc;
            for (std::size_t i = 0; i < readings.Count; ++i) {
                const double x = readings.Values[i] + correction;
                // Plainly inside, nearly every reading: no slack to weigh.
                if (low <= x && x <= high) continue;
                const bool below = BelowLimit(x, low);
                if (below || AboveLimit(x, high)) {
                    verdict_ = {below ? VerdictReason::BELOW_BAND : VerdictReason::ABOVE_BAND, tag, number, x,
                                readings.Times[i], below ? low : high};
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
        if (const int rc = FindExtremes(extremes, tags, result->PeriodInfo.FirstCrossTime, result->StableEnd,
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
