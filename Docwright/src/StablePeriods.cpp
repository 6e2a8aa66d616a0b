// Crossing times, stable periods, leave times and extremes of every setpoint.
#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Docwright/AutoWindow.h"
#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"
#include "platform/parallel.h"
#include "platform/systemtime.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Docwright {
namespace {

// Two readings, or the outcome of a test of each (all bits set where it holds), in one vector
// register.
using Pair = double __attribute__((vector_size(16)));
using WholePair = std::int64_t __attribute__((vector_size(16)));

// Readings a walk tests at a time where nearly all of them only let it go on.
constexpr std::size_t kWalkBlock = 8;

// Whether test(pair) holds in both lanes for each of the kWalkBlock readings at values.
template <class Test>
bool EveryReading(const double* values, Test test)
{
    WholePair all = ~WholePair{};
    for (std::size_t j = 0; j < kWalkBlock; j += 2) {
        Pair pair;
        std::memcpy(&pair, values + j, sizeof pair);
        all &= test(pair);
    }
    return (all[0] & all[1]) == -1;
}

// One survey tag's answer while the crossing times or window starts are sought.
// Follows the good readings a search passes before the one it stops at: the step between the last
// two of them, the one before that (which says whether that step is the recording interval there)
// and the last of them, so that a stop right after a stretch without readings longer than a lost
// reading or two is told, with the reading before it. Whether the stretch is such a gap also
// depends on the interval after the stop (the recorder may have changed to a slower interval
// there), which the search does not see: the caller confirms it. A search that begins just before
// the stretch has not seen the steps before it either, and the caller reads them (HoleBefore).
class HoleWatch {
public:
    // The index of the first reading of the piece from `first` on whose corrected value lies
    // inside the band (enter) or outside it (SeekBand), taking the readings it passes on the way.
    std::size_t Seek(const Readings& readings, std::size_t first, double low, double high, double correction,
                     bool enter)
    {
        const std::size_t i = SeekBand(readings, first, low, high, correction, enter, &passed_);
        // Whether readings marked bad follow the last good one passed: they lie just before the
        // reading it stops at, or at the end of the piece, the stop in a later one.
        if (i > first) markedBad_ = std::isnan(readings.Values[i - 1]);
        return i;
    }
    // Whether the reading at `i` of the piece last passed (the one Seek stopped at) comes more
    // than the recording interval after the last good reading before it: a reading or more
    // between them has no good value. Whether that is a file's or the recorder's fault, which the
    // rules of lost readings bear, or the channel's alone, the caller tells (RecordedWithout).
    bool LongerThanInterval(const Readings& readings, std::size_t i)
    {
        if (passed_.Previous < 0) return false;
        const std::int64_t interval = Measured() ? Interval() : readings.RecordedInterval(i);
        firstUnseen_ = passed_.Previous + (interval > 0 ? interval : 1);
        return interval > 0 ? readings.Times[i] - passed_.Previous > interval : markedBad_;
    }
    // The earliest time a reading without a good value may lie at in that stretch: one recording
    // interval after the good reading before it.
    std::int64_t FirstUnseen() const { return firstUnseen_; }
    // Whether readings marked bad lie between the last good one passed and that reading.
    bool MarkedBadBefore() const { return markedBad_; }
    // Whether the reading at `i` of the piece last passed may follow a stretch that is a gap, by
    // the interval before it where the search saw it; kept for Confirmed.
    bool AfterHole(const Readings& readings, std::size_t i)
    {
        length_ = passed_.Previous >= 0 ? readings.Times[i] - passed_.Previous : 0;
        recorded_ = readings.RecordedInterval(i);
        return passed_.Previous >= 0 && IsReadingGap(length_, Measured() ? Interval() : 0, 0, recorded_);
    }
    // Whether the search has passed no good reading before the one it stopped at.
    bool NoneBefore() const { return passed_.Previous < 0; }
    // Whether the search saw the two steps before that stretch, which tell the interval there.
    bool Measured() const { return passed_.Beyond > 0; }
    // Whether that stretch is a gap with the interval after the reading it stopped at.
    bool Confirmed(std::int64_t intervalAfter) const { return IsReadingGap(length_, Interval(), intervalAfter, recorded_); }
    // The recording interval the step between the last two good readings passed tells
    // (IntervalBeside); 0 before two.
    std::int64_t Interval() const { return IntervalBeside(passed_.Step, passed_.Beyond); }
    // The instant of the last good reading before it.
    std::int64_t LastBefore() const { return passed_.Previous; }

private:
    PassedReadings passed_;
    bool markedBad_ = false;  // readings marked bad since the last good one passed
    std::int64_t firstUnseen_ = 0;
    std::int64_t length_ = 0;
    std::int64_t recorded_ = 0;  // the interval the recording gives for that stretch (0: none)
};

// A band's limits with, beside them, bounds a reading plainly beyond lies past: found once a
// band, they spare the readings far outside it (most of those a crossing or leave search passes)
// the slack InsideBand and OutsideBand weigh the limits with. The bounds sit a hundred thousand
// times the largest slack out, so every reading past them is outside by either test.
class BandBounds {
public:
    BandBounds(double low, double high)
        : low_(low), high_(high), lowSure_(low - 1e-8 * std::max(16.0, std::fabs(low))),
          highSure_(high + 1e-8 * std::max(16.0, std::fabs(high)))
    {
    }
    bool Inside(double reading) const
    {
        if (low_ <= reading && reading <= high_) return true;
        if (reading < lowSure_ || reading > highSure_) return false;
        return InsideBand(reading, low_, high_);
    }
    bool Outside(double reading) const
    {
        if (low_ <= reading && reading <= high_) return false;
        if (reading < lowSure_ || reading > highSure_) return true;
        return OutsideBand(reading, low_, high_);
    }
    // Lane by lane, all bits set where a reading is within the limits themselves (Inside then
    // holds, and Outside does not), or where it lies past a bound (Outside then holds, and Inside
    // does not); a reading that is not a number is neither.
    WholePair PlainlyInside(Pair reading) const { return (low_ <= reading) & (reading <= high_); }
    WholePair PlainlyOutside(Pair reading) const { return (reading < lowSure_) | (reading > highSure_); }

private:
    double low_;
    double high_;
    double lowSure_;
    double highSure_;
};

struct TcCandidate {
    std::string Tag;
    std::int64_t Time = 0;
    double BestScore = FLT_MAX;
    bool Found = false;
    bool AfterHole = false;  // crossings: found right after a stretch without readings
    std::int64_t HoleFrom = 0;
    bool AtFirst = false;  // crossings: found at the first good reading searched
    double FirstValue = 0.0;
    bool MarkedBad = false;  // crossings: the stretch before it holds readings marked bad
    std::int64_t FirstUnseen = 0;  // ... the earliest of them
};

void SortByTime(std::vector<TcCandidate>& candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(), [](const TcCandidate& a, const TcCandidate& b) {
        return a.Time < b.Time;
    });
}

// The stable period in whole seconds; its minutes are truncated.
std::int64_t StablePeriodSeconds(double minutes)
{
    const std::optional<std::int64_t> whole = StablePeriodMinutes(minutes);
    if (!whole) throw CalendarError("stable period out of range");
    return *whole * 60;
}

constexpr char kInsufficientData[] = "Insufficient data";

// The first instant the computations take for a time (1971-01-01 UTC): earlier ones are none.
const std::int64_t kFirstCalendarMs = UtcDayMs(1971, 1, 1);
const std::int64_t kUnixEpochMs = UtcDayMs(1970, 1, 1);

// An instant a stable period's arithmetic reached, where the calendar still represents it.
std::int64_t CalendarInstant(std::int64_t ms)
{
    if (ms <= 0 || !platform::FromMillis1601(ms)) throw CalendarError("calendar time out of range");
    return ms;
}

// A reading in the engine's own words: the fewest digits that give it back, in no locale.
std::string ShortestText(double value)
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

// Threads that look at lent readings side by side (the window searches, the extremes): eight were
// measured no faster than four on an 8-core machine, whose memory bandwidth they share, and took
// more processor time (the extremes were even slower with eight).
constexpr std::size_t kScanLanes = 4;

// The lowest and highest of values[0 .. count) + correction, starting from DBL_MAX and -DBL_MAX
// (the start stays where no value passes it).
void BlockExtremes(const double* values, std::size_t count, double correction, double* lowest, double* highest)
{
    std::size_t i = 0;
    double low = DBL_MAX;
    double high = -DBL_MAX;
#if defined(__SSE2__)
    // minpd(x, low) is x < low ? x : low lane by lane, as the one-at-a-time walk compares: a value
    // that is not a number leaves the lane as it was. Four pairs of lanes hide the latency of each step.
    const __m128d c = _mm_set1_pd(correction);
    __m128d low0 = _mm_set1_pd(DBL_MAX);
    __m128d low1 = low0;
    __m128d low2 = low0;
    __m128d low3 = low0;
    __m128d high0 = _mm_set1_pd(-DBL_MAX);
    __m128d high1 = high0;
    __m128d high2 = high0;
    __m128d high3 = high0;
    for (; i + 8 <= count; i += 8) {
        const __m128d x0 = _mm_add_pd(_mm_loadu_pd(values + i), c);
        const __m128d x1 = _mm_add_pd(_mm_loadu_pd(values + i + 2), c);
        const __m128d x2 = _mm_add_pd(_mm_loadu_pd(values + i + 4), c);
        const __m128d x3 = _mm_add_pd(_mm_loadu_pd(values + i + 6), c);
        low0 = _mm_min_pd(x0, low0);
        low1 = _mm_min_pd(x1, low1);
        low2 = _mm_min_pd(x2, low2);
        low3 = _mm_min_pd(x3, low3);
        high0 = _mm_max_pd(x0, high0);
        high1 = _mm_max_pd(x1, high1);
        high2 = _mm_max_pd(x2, high2);
        high3 = _mm_max_pd(x3, high3);
    }
    alignas(16) double lanes[8];
    _mm_store_pd(lanes, _mm_min_pd(_mm_min_pd(low0, low1), _mm_min_pd(low2, low3)));
    _mm_store_pd(lanes + 2, _mm_max_pd(_mm_max_pd(high0, high1), _mm_max_pd(high2, high3)));
    low = lanes[0] < lanes[1] ? lanes[0] : lanes[1];
    high = lanes[2] > lanes[3] ? lanes[2] : lanes[3];
#endif
    for (; i < count; ++i) {
        const double x = values[i] + correction;
        low = x < low ? x : low;
        high = x > high ? x : high;
    }
    *lowest = low;
    *highest = high;
}

// SeekBand for one direction, its state in locals: stored through the pointer, each reading
// would write it back, as it may share memory with the readings' times.
template <bool kEnter>
std::size_t SeekBandWalk(const Readings& readings, std::size_t first, const BandBounds& band, double correction,
                         PassedReadings* passed)
{
    const auto meets = [&](double value) {
        return kEnter ? band.Inside(value + correction) : band.Outside(value + correction);
    };
    // Nearly every reading a search passes lies plainly off what it seeks, at a time a step after
    // the one before: for a block of such readings the state is that of its last three.
    const Pair corrections{correction, correction};
    const auto plainlyPassed = [&](Pair v) {
        return kEnter ? band.PlainlyOutside(v + corrections) : band.PlainlyInside(v + corrections);
    };
    std::int64_t previous = passed->Previous;
    std::int64_t step = passed->Step;
    std::int64_t beyond = passed->Beyond;
    std::size_t before = SIZE_MAX;
    const std::size_t count = readings.Count;
    std::size_t j = first;
    while (j < count) {
        const std::size_t end = std::min(j + kWalkBlock, count);
        if (end - j == kWalkBlock && previous >= 0 && EveryReading(readings.Values + j, plainlyPassed)) {
            const std::int64_t* t = readings.Times + j;
            bool rising = t[0] > previous;
            for (std::size_t k = 1; k < kWalkBlock; ++k) rising &= t[k] > t[k - 1];
            if (rising) {
                previous = t[kWalkBlock - 1];
                step = t[kWalkBlock - 1] - t[kWalkBlock - 2];
                beyond = t[kWalkBlock - 2] - t[kWalkBlock - 3];
                before = end - 1;
                j = end;
                continue;
            }
        }
        for (; j < end; ++j) {
            const double value = readings.Values[j];
            if (meets(value)) break;
            if (std::isnan(value)) continue;
            const std::int64_t time = readings.Times[j];
            if (previous >= 0 && time > previous) {
                beyond = step;
                step = time - previous;
            }
            previous = std::max(previous, time);
            before = j;
        }
        if (j < end) break;
    }
    *passed = {previous, step, beyond, before};
    return j;
}

}  // namespace

std::size_t SeekBand(const Readings& readings, std::size_t first, double low, double high, double correction,
                     bool enter, PassedReadings* passed)
{
    const BandBounds band(low, high);
    return enter ? SeekBandWalk<true>(readings, first, band, correction, passed)
                 : SeekBandWalk<false>(readings, first, band, correction, passed);
}

ReadingExtremes FindReadingExtremes(const double* values, std::size_t count, double correction)
{
    // The extreme values a block at a time, keeping the first block that holds each; then the
    // first reading holding it in that block. Zeros of either sign compare equal, so the value
    // answered is that reading's, not the blocks' minimum.
    constexpr std::size_t kBlock = 512;
    double low = DBL_MAX;
    double high = -DBL_MAX;
    std::size_t lowBlock = SIZE_MAX;
    std::size_t highBlock = SIZE_MAX;
    for (std::size_t b = 0; b < count; b += kBlock) {
        double blockLow = 0.0;
        double blockHigh = 0.0;
        BlockExtremes(values + b, std::min(kBlock, count - b), correction, &blockLow, &blockHigh);
        if (blockLow < low) {
            low = blockLow;
            lowBlock = b;
        }
        if (blockHigh > high) {
            high = blockHigh;
            highBlock = b;
        }
    }
    ReadingExtremes found;
    const auto first = [&](std::size_t block, double value) {
        std::size_t i = block;
        while (!(values[i] + correction == value)) ++i;
        return i;
    };
    if (lowBlock != SIZE_MAX) {
        found.LowAt = first(lowBlock, low);
        found.Lowest = values[found.LowAt] + correction;
    }
    if (highBlock != SIZE_MAX) {
        found.HighAt = first(highBlock, high);
        found.Highest = values[found.HighAt] + correction;
    }
    return found;
}

SetpointResult* SurveyCalc::FindSetpointResult(int setpointNumber)
{
    const auto it = setpoints_.find(setpointNumber);
    return it == setpoints_.end() ? nullptr : it->second.get();
}

int SurveyCalc::ComputeSetpoints()
{
    if (definition_ == nullptr) return CALC_BAD_ARGUMENT;
    // The setpoints' searches share their lanes' buffers: touched for the first time once, not
    // once a setpoint. Given back when the setpoints are done.
    struct KeptLanes {
        SurveyCalc& Calc;
        explicit KeptLanes(SurveyCalc& calc) : Calc(calc) { Calc.keepSearchLanes_ = true; }
        ~KeptLanes()
        {
            Calc.keepSearchLanes_ = false;
            Calc.searchLanes_.clear();
        }
        KeptLanes(const KeptLanes&) = delete;
        KeptLanes& operator=(const KeptLanes&) = delete;
    } kept(*this);
    std::int64_t notBefore = 0;  // none for the first setpoint
    for (const VeskReportDef::Setpoint& setpoint : definition_->SetpointList) {
        if (CancelRequested()) return CALC_CANCELLED;
        searchFrom_ = notBefore != 0 ? notBefore : reportStart_;
        if (const int rc = ComputeSetpoint(&setpoint, notBefore); rc != CALC_OK) return rc;
        // The next setpoint is measured from where this one's thermocouples leave the band, or
        // from its stable end when none does.
        SetpointResult* result = FindSetpointResult(setpoint.SequenceNumber);
        std::int64_t limit = result->StableEnd;
        std::int64_t leave = 0;
        std::string leaveTag;
        bool leftInHole = false;
        std::int64_t markedFrom = 0;
        if (FindLeaveReading(setpoint.SequenceNumber, reportEnd_, &leave, &leaveTag, &leftInHole, &markedFrom) ==
            CALC_OK) {
            limit = leave + 1;
            result->LeftAfterHole = leftInHole || HoleBefore(leaveTag, leave);
        }
        // The setpoint after it is looked for, and its ramp timed, from where this one was left:
        // a leave somewhere among readings marked bad would give it figures from a guess.
        if (markedFrom != 0 && &setpoint != &definition_->SetpointList.back()) {
            CalcFailure failure{CalcFailure::READINGS_MISSING, leaveTag, setpoint.SequenceNumber, 0.0, 0.0, markedFrom,
                                leave};
            failure.Where = CalcFailure::AT_LEAVE;
            failure.Crossing = result->PeriodInfo.FirstCrossTime;
            failure.Every = EverySurveyTcWithout(markedFrom, leave);
            Fail(kInsufficientData, failure);
            return CALC_NO_DATA;
        }
        notBefore = limit;
    }
    return CALC_OK;
}

int SurveyCalc::ComputeSetpoint(const VeskReportDef::Setpoint* setpoint, std::int64_t notBefore)
{
    if (setpoint == nullptr || definition_ == nullptr) return CALC_BAD_ARGUMENT;
    const int number = setpoint->SequenceNumber;
    if (setpoints_.count(number) != 0) return CALC_FAILED;
    const auto& starts = definition_->StabilityStartDefList;
    const auto start = std::find_if(starts.begin(), starts.end(),
                                    [number](const VeskReportDef::StabilityStartDef& s) { return s.SpNumber == number; });
    if (start == starts.end()) return CALC_FAILED;
    std::vector<std::string> tags;
    for (const VeskReportDef::Thermocouple& tc : definition_->TcList)
        if (tc.Type == VeskReportDef::Thermocouple::TYPE_NORMAL) tags.push_back(TcTagName(*definition_, tc));
    if (tags.empty()) {
        Fail(errorText_, {CalcFailure::NO_THERMOCOUPLES, {}, number, 0.0, 0.0});
        return CALC_FAILED;
    }
    SetpointResult* result =
        setpoints_.emplace(number, std::make_unique<SetpointResult>(setpoint, &*start)).first->second.get();
    result->PreviousEnd = notBefore;
    const int rc = FindStablePeriod(number, tags, &result->PeriodInfo, &result->StableStart, &result->StableEnd,
                                    result->Extremes, notBefore);
    result->Unreached = unreached_;
    result->ApproachUnrecorded = approachUnrecorded_;
    result->ApproachTag = approachTag_;
    result->ApproachReading = approachReading_;
    if (rc == CALC_OK) {
        const std::string& tag = result->PeriodInfo.FirstCrossTag;
        result->CrossedAfterHole = HoleBefore(tag, result->PeriodInfo.FirstCrossTime);
    }
    return rc;
}

int SurveyCalc::FindStablePeriod(int setpointNumber, const std::vector<std::string>& tags,
                                 Fetchwell::StablePeriodInfo* info, std::int64_t* stableStart, std::int64_t* stableEnd,
                                 Fetchwell::DeviationInfo extremes[2], std::int64_t notBefore)
{
    SetpointResult* result = FindSetpointResult(setpointNumber);
    if (result == nullptr || definition_ == nullptr) return CALC_FAILED;
    const VeskReportDef::Setpoint& setpoint = *result->Setpoint;
    const VeskReportDef::StabilityStartDef& criteria = *result->StabilityStart;

    const double threshold = definition_->MonitoringThreshold;
    int rc = GetCrossTime(&info->FirstCrossTag, &info->FirstCrossTime, reportStart_, reportEnd_, tags,
                          setpoint.Value - threshold, setpoint.Value + threshold, setpointNumber, true);
    // A later setpoint whose band the furnace passed earlier is measured from the previous one's end.
    const bool afterPrevious = notBefore != 0 && !(notBefore < info->FirstCrossTime);
    unreached_ = false;
    approachUnrecorded_ = false;
    approachTag_.clear();
    approachReading_ = 0.0;
    if (afterPrevious && rc == CALC_OK) {
        // A furnace cooling down to a lower setpoint, or coming back to one, gets within its
        // threshold only some time after the previous hold: from that hold's end on, the crossing
        // is where a thermocouple gets there, or the end itself when one is there already (the
        // reading the previous hold ended at is looked at too). The ramp-up time, the data tables
        // and the charts start at that crossing. No crossing after the hold leaves the end, and
        // the tolerance search after it says what is missing.
        const std::string text = errorText_;
        const std::string failureText = failureText_;
        const CalcFailure failure = failure_;
        const std::int64_t from = notBefore - 1;
        std::string tag;
        std::int64_t again = 0;
        failure_ = {};
        const int found = GetCrossTime(&tag, &again, from, reportEnd_, tags, setpoint.Value - threshold,
                                       setpoint.Value + threshold, setpointNumber, true);
        // A thermocouple that never gets there (rather than one that cannot be read).
        const bool neverThere = found != CALC_OK && failure_.What == CalcFailure::NO_CROSSING;
        errorText_ = text;
        failureText_ = failureText;
        failure_ = failure;
        if (found == CALC_OK && again > notBefore) {
            info->FirstCrossTag = tag;
            info->FirstCrossTime = again;
            // Got back there in a stretch without readings: the ramp, the overshoot scan and a
            // delayed start would all run from a time the furnace was there already.
            if (unseenCrossing_.Found) return FailUnseenCrossing(setpointNumber, setpoint.Value - threshold,
                                                                 setpoint.Value + threshold);
        } else {
            info->FirstCrossTime = notBefore + 1;
            unreached_ = neverThere;
        }
    } else if (afterPrevious) {
        info->FirstCrossTime = notBefore + 1;
    }
    const double monitorLow = setpoint.Value - threshold;
    const double monitorHigh = setpoint.Value + threshold;
    if (rc != CALC_OK && failure_.What == CalcFailure::NO_CROSSING) {
        failure_.Monitoring = true;
        // Never within the band in the period, though the furnace came there before the report
        // start: the period begins past the setpoint (a report start on the next ramp).
        if (!afterPrevious) {
            const CalcFailure never = failure_;
            const std::string text = errorText_;
            const std::string failureText = failureText_;
            const BeforeStart& before = KnownBeforeStart(tags, monitorLow, monitorHigh, setpointNumber);
            if (before.Known && before.Crossed) return FailBeforeStart(setpointNumber, monitorLow, monitorHigh, before);
            failure_ = never;
            errorText_ = text;
            failureText_ = failureText;
        }
    }
    if (rc != CALC_OK) return rc;
    // A thermocouple within the band at its first reading of the period: the readings before the
    // report start say whether the furnace got there before it (refused: the setpoint would be
    // judged on whatever the period holds, a later ramp or another hold) or whether that reading
    // is the crossing. Where the recording itself begins there, the first reading is the crossing
    // unless the recorder's files before it are missing; how the furnace came there was not
    // recorded when it was at the setpoint already, or when the report starts before the
    // recording.
    if (atFirstReading_.Found && !afterPrevious) {
        const UnseenCrossing first = atFirstReading_;
        const BeforeStart& before = KnownBeforeStart(tags, monitorLow, monitorHigh, setpointNumber);
        if (!before.Known) return FailUnseenCrossing(setpointNumber, monitorLow, monitorHigh, true);
        // A damaged or missing file, or readings marked bad, just before the start: whether the
        // furnace came there in the period or before is not in the readings.
        if (before.Broken) return FailBrokenBefore(setpointNumber, monitorLow, monitorHigh, before);
        if ((before.Crossed && before.Within) || (!before.Readings && before.FilesMissing))
            return FailBeforeStart(setpointNumber, monitorLow, monitorHigh, before);
        // A thermocouple's step into the period longer than the recording interval while the
        // recorder recorded the others: its readings there were marked bad, and the furnace may
        // have come within the band at any of them, before the start or after, with the ramp-up
        // timed to the reading after. Only a reading due before the crossing picked could have
        // been an earlier one.
        if (!before.StepTag.empty() && before.StepFrom + before.StepInterval < info->FirstCrossTime &&
            RecordedWithout(before.StepTag, before.StepFrom, before.StepUntil, before.StepMarked)) {
            unseenCrossing_ = {true, before.StepTag, before.StepFrom, before.StepUntil};
            unseenCrossing_.MarkedBad = true;
            return FailUnseenCrossing(setpointNumber, monitorLow, monitorHigh);
        }
        atFirstReading_ = {};
        if (!before.Readings) {
            const bool atSetpoint = InsideBand(first.Nearest, setpoint.Value + setpoint.ToleranceLow,
                                               setpoint.Value + setpoint.ToleranceHigh);
            approachUnrecorded_ = atSetpoint || info->FirstCrossTime > reportStart_;
            approachTag_ = first.Tag;
            approachReading_ = first.Reading;
        }
    }
    // A crossing before the previous hold is measured from that hold's end whenever it was.
    if (unseenCrossing_.Found && !afterPrevious) return FailUnseenCrossing(setpointNumber, setpoint.Value - threshold,
                                                                           setpoint.Value + threshold);

    const double low = setpoint.Value + setpoint.ToleranceLow;
    const double high = setpoint.Value + setpoint.ToleranceHigh;
    std::string toleranceTag;
    std::int64_t toleranceEntry = 0;
    if (criteria.CriteriaType != VeskReportDef::kCriteriaRealTime) {
        rc = GetCrossTime(&toleranceTag, &toleranceEntry, info->FirstCrossTime, reportEnd_, tags, low, high,
                          setpointNumber, false);
        // The band was read before the previous hold, so "never in the band" would be untrue: the
        // readings after that hold are what lack it.
        if (rc != CALC_OK && afterPrevious && failure_.What == CalcFailure::NO_CROSSING)
            failure_.After = notBefore + 1;
        if (rc != CALC_OK) return rc;
        if (unseenCrossing_.Found) return FailUnseenCrossing(setpointNumber, low, high);
    }

    // The stable period is measured in whole seconds from a start on whole seconds: the time
    // that passed, also over a night the clocks change.
    const std::int64_t periodMs = StablePeriodSeconds(definition_->StablePeriod) * 1000;
    const std::int64_t reportEndSecond = WholeSecondMs(TypedInstantMs(clock_, reportEndFields_));
    switch (criteria.CriteriaType) {
    case VeskReportDef::kCriteriaRealTime: {
        const std::int64_t typedStart = TypedInstantMs(clock_, criteria.Start);
        const std::int64_t end = WholeSecondMs(typedStart) + periodMs;
        // A stable period that begins before the furnace reached the setpoint judges the ramp, or
        // another setpoint's hold, against this one's band.
        if (clock_.InstantMs(criteria.Start) < info->FirstCrossTime) {
            Fail("The fixed stable start of setpoint " + std::to_string(setpointNumber + 1) + ", " +
                     DateTimeText(typedStart) + ", lies before its first crossing at " +
                     DateTimeText(info->FirstCrossTime),
                 {CalcFailure::STABLE_BEFORE_CROSSING, info->FirstCrossTag, setpointNumber, setpoint.Value - threshold,
                  setpoint.Value + threshold, typedStart, info->FirstCrossTime});
            return CALC_BAD_ARGUMENT;
        }
        if (end > reportEndSecond) {
            Fail(kInsufficientData, {CalcFailure::STABLE_AFTER_END, {}, setpointNumber, 0.0, 0.0});
            return CALC_BAD_ARGUMENT;
        }
        *stableStart = typedStart;
        *stableEnd = CalendarInstant(end);
        break;
    }
    case VeskReportDef::kCriteriaElapsedTime: {
        if (toleranceEntry < kFirstCalendarMs) return CALC_BAD_ARGUMENT;
        const std::int64_t start = WholeSecondMs(toleranceEntry) + std::int64_t{criteria.Start.wMinute} * 60 * 1000;
        const std::int64_t end = start + periodMs;
        if (end > reportEndSecond) {
            Fail(kInsufficientData, {CalcFailure::STABLE_AFTER_END, {}, setpointNumber, 0.0, 0.0});
            return CALC_BAD_ARGUMENT;
        }
        *stableStart = CalendarInstant(start);
        *stableEnd = CalendarInstant(end);
        break;
    }
    case VeskReportDef::kCriteriaAnalysis: {
        // The search ends where the furnace holds the next setpoint: a window beyond that belongs
        // to another hold. A failed search (a failed read included, which leaves the end
        // at the report end) falls back to the tolerance entry; its code goes no further.
        std::int64_t searchEnd = 0;
        (void)FindRiseStart(setpointNumber, tags, toleranceEntry, &searchEnd);
        const bool found = FindAutoWindow(info, toleranceEntry, searchEnd, tags, low, high, setpointNumber) == CALC_OK;
        *stableStart = found ? info->LastStableTime : toleranceEntry;
        const std::int64_t start = *stableStart >= kFirstCalendarMs ? WholeSecondMs(*stableStart) : kUnixEpochMs;
        const std::int64_t end = start + periodMs;
        if (end > reportEndSecond) {
            Fail(kInsufficientData, {CalcFailure::STABLE_AFTER_END, {}, setpointNumber, 0.0, 0.0});
            return CALC_BAD_ARGUMENT;
        }
        *stableEnd = CalendarInstant(end);
        break;
    }
    default:
        return CALC_FAILED;
    }
    // With the approach not recorded, only the setpoint's own hold may give it a verdict: a
    // stable period that holds a reading past the monitoring band lies on the furnace's way on (a
    // recording that begins as the hold ends), and would judge that way against this setpoint.
    if (approachUnrecorded_) {
        std::vector<TagExtremes> found;
        if (ScanExtremes(tags, *stableStart, *stableEnd, setpointNumber, false, false, &found) == CALC_OK)
            for (const TagExtremes& t : found) {
                const bool above = t.HighAt != SIZE_MAX && t.Highest > monitorHigh;
                const bool below = t.LowAt != SIZE_MAX && t.Lowest < monitorLow;
                if (!above && !below) continue;
                CalcFailure failure{CalcFailure::HOLD_NOT_RECORDED, *t.Tag, setpointNumber, monitorLow, monitorHigh,
                                    info->FirstCrossTime, above ? t.HighestTime() : t.LowestTime()};
                failure.Reading = above ? t.Highest : t.Lowest;
                std::string text = HoldNotRecordedText(failure);
                if (text.empty())
                    text = "The recording begins at " + DateTimeText(failure.After) +
                           " within the band of the setpoint, and tag " + failure.Tag + " reads " +
                           ShortestText(failure.Reading) + " at " + DateTimeText(failure.Until) +
                           ", past it, inside the stable period: the hold of the setpoint was not recorded";
                Fail(text, failure);
                return CALC_NO_DATA;
            }
    }
    if (extremes == nullptr) return CALC_OK;
    return FindExtremes(extremes, tags, *stableStart, *stableEnd, setpoint.Value, setpointNumber);
}

int SurveyCalc::FailUnseenCrossing(int setpointNumber, double low, double high, bool firstReading)
{
    const UnseenCrossing& unseen = firstReading ? atFirstReading_ : unseenCrossing_;
    CalcFailure failure{CalcFailure::CROSSING_UNSEEN, unseen.Tag, setpointNumber, low, high, unseen.From, unseen.To};
    failure.Where = firstReading ? CalcFailure::FROM_START : CalcFailure::ON_RAMP;
    failure.FirstReading = firstReading;
    failure.Reading = unseen.Reading;
    // Marked bad on every survey thermocouple: the recorder had none of them then.
    if (!firstReading && unseen.MarkedBad) failure.Every = EverySurveyTcWithout(unseen.From, unseen.To);
    std::string text = firstReading ? CrossingAtFirstReadingText(failure) : std::string();
    if (text.empty() && firstReading)
        text = "Tag " + unseen.Tag + " reads " + ShortestText(unseen.Reading) + " at " + DateTimeText(unseen.To) +
               ", its first reading from " + DateTimeText(unseen.From) +
               " on, already within the band of the setpoint: choose a report start before the furnace reached it";
    else if (text.empty())
        text = "No readings of tag " + unseen.Tag + " from " + DateTimeText(unseen.From) + " to " +
               DateTimeText(unseen.To) + ", in which it reached the band of the setpoint";
    Fail(text, failure);
    // No file stands for the stretch: the recorder recorded nothing then, and the text says so.
    if (!firstReading && failure_.Passed.File.empty())
        if (std::string told = BreakText(failure_); !told.empty()) {
            errorText_ = told;
            failureText_ = std::move(told);
        }
    return CALC_NO_DATA;
}

const BeforeStart& SurveyCalc::KnownBeforeStart(const std::vector<std::string>& tags, double low, double high,
                                                int setpointNumber)
{
    const auto key = std::make_tuple(setpointNumber, tags, low, high);
    auto known = before_.find(key);
    if (known == before_.end()) known = before_.emplace(key, LookBeforeStart(tags, low, high, setpointNumber)).first;
    return known->second;
}

int SurveyCalc::FailBeforeStart(int setpointNumber, double low, double high, const BeforeStart& before)
{
    CalcFailure failure;
    if (before.Crossed) {
        failure = {CalcFailure::CROSSED_BEFORE_START, before.Tag, setpointNumber, low, high, before.Time, reportStart_};
        failure.Reading = before.Reading;
    } else {
        failure = {CalcFailure::FILES_BEFORE_MISSING, atFirstReading_.Tag, setpointNumber,       low,
                   high,                               atFirstReading_.From, atFirstReading_.To};
        failure.Reading = atFirstReading_.Reading;
        failure.Passed.Kind = HdaFaultKind::Missing;
        failure.Passed.File = before.FirstFile;
    }
    std::string text = CrossingAtFirstReadingText(failure);
    if (text.empty() && before.Crossed)
        text = "Tag " + failure.Tag + " came within " + ShortestText(low) + " to " + ShortestText(high) +
               ", the monitoring band of the setpoint, at " + DateTimeText(failure.After) + " (reading " +
               ShortestText(failure.Reading) + "), before the report start " + DateTimeText(failure.Until);
    else if (text.empty())
        text = "The recording of tag " + failure.Tag + " begins at " + DateTimeText(failure.Until) +
               " within the band of the setpoint, in the history file " + before.FirstFile +
               ", and the history files before it are missing";
    Fail(text, failure);
    return CALC_NO_DATA;
}

int SurveyCalc::FailBrokenBefore(int setpointNumber, double low, double high, const BeforeStart& before)
{
    const Fetchwell::ReadFault& cut = before.Break;
    const std::int64_t resumes = cut.ResumesAt() != 0 ? cut.ResumesAt() : atFirstReading_.To;
    CalcFailure failure{CalcFailure::CROSSING_UNSEEN, before.BrokenTag, setpointNumber, low, high,
                        cut.Time != 0 ? cut.Time : reportStart_, resumes};
    failure.Where = CalcFailure::FROM_START;
    failure.FirstReading = true;
    failure.Reading = atFirstReading_.Reading;
    failure.Passed = cut;
    std::string text = BrokenBeforeText(failure);
    if (text.empty())
        text = "The readings of tag " + failure.Tag + " before the report start " + DateTimeText(reportStart_) +
               " are cut" + (cut.File.empty() ? std::string() : " by the history file " + cut.File) + " up to " +
               DateTimeText(resumes) + ": whether the furnace came within " + ShortestText(low) + " to " +
               ShortestText(high) + " in the period or before is not known";
    Fail(text, failure);
    return CALC_NO_DATA;
}

bool SurveyCalc::RecordedWithout(const std::string& tag, std::int64_t after, std::int64_t until, bool markedBad)
{
    // A history file damaged, cut or missing there is told by the rules of lost readings.
    if (Fetchwell::ReadFault passed; PassedFileIn(tag, after, until, &passed) && passed.Kind != HdaFaultKind::Paused &&
                                     passed.Kind != HdaFaultKind::Silent)
        return false;
    return markedBad || OthersRecordedIn(tag, after, until);
}

bool SurveyCalc::OthersRecordedIn(const std::string& tag, std::int64_t after, std::int64_t until)
{
    Fetchwell::SampleBuffer buffer;
    for (const auto& [other, info] : tcTags_) {
        if (other == tag || !HasSource(other)) continue;
        Readings readings;
        if (ViewRecorded(other, after, until, &buffer, &readings) != CALC_OK) continue;
        for (std::size_t i = 0; i < readings.Count; ++i)
            if (!std::isnan(readings.Values[i]) && readings.Times[i] > after && readings.Times[i] < until) return true;
    }
    return false;
}

std::vector<WindowFallback> SurveyCalc::WindowFallbacks() const
{
    std::vector<WindowFallback> fallbacks;
    if (definition_ == nullptr) return fallbacks;
    for (const VeskReportDef::Setpoint& setpoint : definition_->SetpointList) {
        const auto it = setpoints_.find(setpoint.SequenceNumber);
        if (it == setpoints_.end() || it->second->StabilityStart->CriteriaType != VeskReportDef::kCriteriaAnalysis) continue;
        // The search writes its window times only when it finds a window for every thermocouple.
        if (it->second->PeriodInfo.LastStableTime == 0)
            fallbacks.push_back({setpoint.SequenceNumber, it->second->StableStart});
    }
    return fallbacks;
}

int SurveyCalc::GetCrossTime(std::string* tag, std::int64_t* time, std::int64_t from, std::int64_t to,
                             const std::vector<std::string>& tags, double low, double high, int setpointNumber,
                             bool pickEarliest)
{
    unseenCrossing_ = {};
    atFirstReading_ = {};
    if (tags.empty()) return CALC_BAD_ARGUMENT;
    std::vector<TcCandidate> candidates;
    for (const std::string& name : tags)
        if (!IsControlTc(name)) candidates.push_back(TcCandidate{name});
    for (TcCandidate& candidate : candidates) {
        if (!HasSource(candidate.Tag)) return CALC_FAILED;
        const double correction = GetCorrection(candidate.Tag, setpointNumber);
        const auto key = std::make_tuple(candidate.Tag, from, to, low, high, correction);
        auto known = crossings_.find(key);
        if (known == crossings_.end()) {
            Crossing crossing;
            HoleWatch holes;
            bool longer = false;  // found more than the recording interval after the reading before
            bool markedBad = false;
            std::int64_t longerFrom = 0;
            std::int64_t firstUnseen = 0;
            if (const int rc = ScanRecorded(
                    candidate.Tag, from, to,
                    [&](const Readings& readings, std::size_t first) {
                        const std::size_t i = holes.Seek(readings, first, low, high, correction, true);
                        if (i < readings.Count) {
                            crossing.Time = readings.Times[i];
                            if (holes.NoneBefore()) {
                                crossing.AtFirst = true;
                                crossing.FirstValue = readings.Values[i] + correction;
                            }
                            if (holes.AfterHole(readings, i)) {
                                crossing.AfterHole = true;
                                crossing.HoleFrom = holes.LastBefore();
                            }
                            if (holes.LongerThanInterval(readings, i)) {
                                longer = true;
                                markedBad = holes.MarkedBadBefore();
                                longerFrom = holes.LastBefore();
                                firstUnseen = holes.FirstUnseen();
                            }
                            return i;
                        }
                        // Where the readings stop, for a thermocouple that never gets there.
                        for (std::size_t j = readings.Count; j > first; --j)
                            if (!std::isnan(readings.Values[j - 1])) {
                                crossing.LastReading = readings.Times[j - 1];
                                break;
                            }
                        return i;
                    },
                    &crossing.Found);
                rc != CALC_OK)
                return rc;
            if (crossing.AfterHole)
                crossing.AfterHole = holes.Measured() ? holes.Confirmed(IntervalAfter(candidate.Tag, crossing.Time))
                                                      : HoleBefore(candidate.Tag, crossing.Time);
            crossing.LastInterval = holes.Interval();
            if (longer && RecordedWithout(candidate.Tag, longerFrom, crossing.Time, markedBad)) {
                crossing.AfterMarkedBad = true;
                crossing.HoleFrom = longerFrom;
                crossing.FirstUnseen = firstUnseen;
            }
            known = crossings_.emplace(key, crossing).first;
        }
        candidate.Found = known->second.Found;
        candidate.Time = known->second.Time;
        // Readings marked bad before the first reading within the band: the recorder went on,
        // and the thermocouple may have got there at any of them. Only the first crossing is
        // refused for it; the tolerance entry bears it as the stable period's readings do.
        candidate.AfterHole = known->second.AfterHole || (pickEarliest && known->second.AfterMarkedBad);
        candidate.MarkedBad = pickEarliest && known->second.AfterMarkedBad;
        candidate.HoleFrom = known->second.HoleFrom;
        candidate.FirstUnseen = known->second.FirstUnseen;
        candidate.AtFirst = known->second.AtFirst;
        candidate.FirstValue = known->second.FirstValue;
        if (!candidate.Found) {
            // A file that lost readings the search needed from `after` on: that file, with the
            // stretch, is what to mend, not the setpoint.
            const auto lostAtCrossing = [&](std::int64_t after, Fetchwell::ReadFault file) {
                CalcFailure failure{CalcFailure::READINGS_MISSING, candidate.Tag, setpointNumber, low, high, after, to};
                failure.Where = CalcFailure::AT_CROSSING;
                failure.Passed = std::move(file);
                Fail(kInsufficientData, failure);
                return StretchCode(CALC_FAILED);
            };
            // One out of the recorder's order may hold the crossing anywhere in the stretch.
            if (Fetchwell::ReadFault lost; LostFileIn(candidate.Tag, from, to, &lost))
                return lostAtCrossing(from, std::move(lost));
            CalcFailure failure{CalcFailure::NO_CROSSING, candidate.Tag, setpointNumber, low, high};
            // More than a lost reading or two of its interval short of the end: the thermocouple
            // gave out, and the band is not what to look at first.
            if (known->second.LastReading >= 0 &&
                IsReadingGap(to - known->second.LastReading, known->second.LastInterval, 0)) {
                // Ended by a file missing, damaged or moved past the period: that file is what is
                // told, not a thermocouple that gave out short of a band it may have reached.
                const std::int64_t ended = known->second.LastReading;
                if (Fetchwell::ReadFault file; PassedFileIn(candidate.Tag, ended, to, &file) && file.Time >= ended)
                    return lostAtCrossing(ended, std::move(file));
                failure.Until = ended;
            }
            std::string text = NoCrossingText(failure, from, to);
            Fail(text.empty() ? "Cannot get cross time for tag " + candidate.Tag : text, failure);
            return CALC_FAILED;
        }
    }
    // Every tag given belongs to a control thermocouple: there is no time to pick.
    if (candidates.empty()) return CALC_FAILED;
    SortByTime(candidates);
    const TcCandidate& picked = pickEarliest ? candidates.front() : candidates.back();
    *tag = picked.Tag;
    *time = picked.Time;
    // A thermocouple seen in the band only after a stretch without readings got there somewhere
    // in that stretch: the latest of them may have been earlier, and any whose stretch begins
    // before the earliest may have been the earliest.
    // One already within the band at its first reading got there at some time before, which
    // may have been the earliest: the first of them in time.
    if (pickEarliest) {
        const double middle = (low + high) / 2.0;
        for (const TcCandidate& candidate : candidates) {
            if (!candidate.AtFirst) continue;
            if (!atFirstReading_.Found)
                atFirstReading_ = {true, candidate.Tag, from, candidate.Time, candidate.FirstValue, candidate.FirstValue};
            if (std::fabs(candidate.FirstValue - middle) < std::fabs(atFirstReading_.Nearest - middle))
                atFirstReading_.Nearest = candidate.FirstValue;
        }
    }
    // Readings marked bad are readings at their times: only one before the time picked could
    // have been the earlier crossing.
    for (const TcCandidate& candidate : candidates) {
        if (!candidate.AfterHole) continue;
        const std::int64_t unseenFrom = candidate.MarkedBad ? candidate.FirstUnseen : candidate.HoleFrom;
        if (pickEarliest ? unseenFrom < picked.Time : &candidate == &picked) {
            unseenCrossing_ = {true, candidate.Tag, candidate.HoleFrom, candidate.Time};
            unseenCrossing_.MarkedBad = candidate.MarkedBad;
            break;
        }
    }
    return CALC_OK;
}

int SurveyCalc::FindAutoWindow(Fetchwell::StablePeriodInfo* info, std::int64_t from, std::int64_t to,
                               const std::vector<std::string>& tags, double low, double high, int setpointNumber)
{
    if (tags.empty() || definition_ == nullptr) return CALC_BAD_ARGUMENT;
    const double windowLength = definition_->StablePeriod * 60.0 * 1000.0;
    if (!(std::fabs(windowLength) < 9.0e18)) return CALC_FAILED;  // no window of such a length
    const auto windowMs = static_cast<std::int64_t>(windowLength);
    const std::int64_t fromMs = from;
    const std::int64_t toMs = to;
    std::vector<TcCandidate> candidates;
    for (const std::string& name : tags)
        if (!IsControlTc(name)) candidates.push_back(TcCandidate{name});

    // Each tag's answer is kept for the next search over the same readings: the summary chart
    // asks what the setpoint computation asked. Readings the data engine lends from its cache
    // stay valid while the others are gathered, so their searches run side by side; readings
    // copied into the calculation's one buffer last only until the next read and are searched
    // at once.
    using WindowKey = decltype(windows_)::key_type;
    struct Pending {
        WindowKey Key;
        Readings Lent;
        double Correction = 0.0;
        WindowSearch Search{};
    };
    // Windows end by `to`, but the search sees the readings to the report end, as a search over
    // the whole report does: the means that smooth a window's last readings take up to twenty
    // readings after them, and the windows are counted in steps up to the report end (counted to
    // an earlier end, a first step longer than the later spacing would leave windows out).
    const std::int64_t readToMs = reportEnd_ > toMs ? reportEnd_ : to;
    const auto search = [&](const Readings& readings, double correction, WindowScratch& scratch) {
        const std::size_t k = readings.Count;
        SampleTimes times;
        if (k >= 2) times = {readings.Times[0], readings.Times[1], readings.Times[k - 1]};
        const std::size_t limit =
            static_cast<std::size_t>(std::upper_bound(readings.Times, readings.Times + k, toMs) - readings.Times);
        return FindFlattestWindow(readings.Values, k, times, fromMs, readToMs, windowMs, low, high, scratch,
                                  correction, limit);
    };
    const auto startOf = [](const Readings& readings, const WindowSearch& found) {
        WindowStart start{found.Code, {}, found.NoWindow};
        if (found.Code == CALC_OK) start.Time = readings.Times[found.Start];
        return start;
    };
    // Per candidate gathered: its answer, or which of the pending searches gives it.
    struct Slot {
        WindowStart Start;
        std::size_t Pending = SIZE_MAX;
    };
    std::vector<Slot> slots;
    std::vector<Pending> pending;
    int gatherCode = CALC_OK;  // the first failure met while gathering, at candidate slots.size()
    if (searchLanes_.empty()) searchLanes_.resize(1);
    {
        WindowScratch& scratch = searchLanes_.front();  // the lanes below start after the gathering
        for (const TcCandidate& candidate : candidates) {
            if (!HasSource(candidate.Tag)) {
                gatherCode = CALC_FAILED;
                break;
            }
            const double correction = GetCorrection(candidate.Tag, setpointNumber);
            WindowKey key = std::make_tuple(candidate.Tag, fromMs, toMs, windowMs, low, high, correction);
            Slot slot;
            if (const auto known = windows_.find(key); known != windows_.end()) {
                slot.Start = known->second;
            } else if (const auto same = std::find_if(pending.begin(), pending.end(),
                                                      [&](const Pending& p) { return p.Key == key; });
                       same != pending.end()) {
                slot.Pending = static_cast<std::size_t>(same - pending.begin());
            } else {
                Readings readings;
                if (const int rc = ViewRecorded(candidate.Tag, from, readToMs, &lent_, &readings); rc != CALC_OK) {
                    gatherCode = rc;
                    break;
                }
                if (readings.Records == nullptr) {
                    slot.Pending = pending.size();
                    pending.push_back(Pending{std::move(key), readings, correction});
                } else {
                    slot.Start = startOf(readings, search(readings, correction, scratch));
                    windows_.emplace(std::move(key), slot.Start);
                }
            }
            slots.push_back(slot);
        }
    }
    // Each lane works in a buffer of its own (8 bytes a reading) and takes the next search
    // waiting when it is done with one.
    const std::size_t lanes = std::min({pending.size(), kScanLanes, platform::ParallelThreads()});
    if (searchLanes_.size() < lanes) searchLanes_.resize(lanes);
    // The lanes search instants: no clock is asked there.
    platform::ForEachInLanes(pending.size(), lanes, [&](std::size_t j, std::size_t lane) {
        pending[j].Search = search(pending[j].Lent, pending[j].Correction, searchLanes_[lane]);
    });
    if (!keepSearchLanes_) searchLanes_.clear();
    std::vector<WindowStart> searched;
    searched.reserve(pending.size());
    for (const Pending& p : pending) {
        searched.push_back(startOf(p.Lent, p.Search));
        windows_.emplace(p.Key, searched.back());
    }
    // Answers in the tags' order, as one search after the other gives them: the first tag that
    // fails ends the walk with its code, even after a tag without a window; a missing window
    // fails the search only once every tag was searched.
    bool missing = false;
    for (std::size_t c = 0; c < slots.size(); ++c) {
        const WindowStart& known = slots[c].Pending == SIZE_MAX ? slots[c].Start : searched[slots[c].Pending];
        if (known.Code != CALC_OK && !known.NoWindow) return known.Code;
        missing = missing || known.Code != CALC_OK;
        candidates[c].Time = known.Time;
        candidates[c].Found = known.Code == CALC_OK;
    }
    if (gatherCode != CALC_OK) return gatherCode;
    if (missing) return CALC_FAILED;
    // No survey thermocouple among the tags: no window start to report.
    if (candidates.empty()) return CALC_FAILED;
    SortByTime(candidates);
    info->FirstStableTag = candidates.front().Tag;
    info->FirstStableTime = candidates.front().Time;
    info->LastStableTag = candidates.back().Tag;
    info->LastStableTime = candidates.back().Time;
    return CALC_OK;
}

int SurveyCalc::FindRiseStart(int setpointNumber, const std::vector<std::string>& tags, std::int64_t from,
                              std::int64_t* riseStart)
{
    *riseStart = reportEnd_;
    const SetpointResult* result = FindSetpointResult(setpointNumber);
    if (result == nullptr || definition_ == nullptr) return CALC_FAILED;
    const auto& list = definition_->SetpointList;
    const auto self = std::find_if(list.begin(), list.end(), [setpointNumber](const VeskReportDef::Setpoint& s) {
        return s.SequenceNumber == setpointNumber;
    });
    if (self == list.end() || std::next(self) == list.end()) return CALC_OK;
    const VeskReportDef::Setpoint& next = *std::next(self);
    const auto key = std::make_tuple(setpointNumber, tags, from);
    if (const auto known = rises_.find(key); known != rises_.end()) {
        *riseStart = known->second;
        return CALC_OK;
    }
    const double low = result->Setpoint->Value + result->Setpoint->ToleranceLow;
    const double high = result->Setpoint->Value + result->Setpoint->ToleranceHigh;
    const double nextLow = next.Value + next.ToleranceLow;
    const double nextHigh = next.Value + next.ToleranceHigh;
    // A tag has arrived at the next hold at a reading inside the next setpoint's tolerance band and
    // outside this one's from which its readings stay so for at least the stable period: a stay
    // that long is no excursion of this hold, while a shorter one (a single reading among them)
    // leaves the search going. Every window of this setpoint up to the arrival is kept, since a
    // window holding a reading of the stay lies out of the band. An excursion that only reaches
    // the next setpoint's monitoring band is part of this hold. The search ends when the last tag
    // has arrived: a tag still in this band until then keeps its windows.
    // When either setpoint's level lies in the other's band (a setpoint repeated, or two close
    // together), holding one reads in the band of the other: one hold may wander between the two
    // bands for any length of time, and no stay tells the next hold from this one.
    const bool levelsMeet =
        InsideBand(next.Value, low, high) || InsideBand(result->Setpoint->Value, nextLow, nextHigh);
    const double stay = definition_->StablePeriod * 60.0 * 1000.0;
    if (levelsMeet || !(std::fabs(stay) < 9.0e18)) {
        rises_.emplace(key, *riseStart);
        return CALC_OK;
    }
    const auto stayMs = static_cast<std::int64_t>(stay);
    const BandBounds hold(low, high);
    const BandBounds nextHold(nextLow, nextHigh);
    std::int64_t until = 0;
    bool anyArrived = false;
    for (const std::string& tag : tags) {
        if (IsControlTc(tag) || !HasSource(tag)) continue;
        const double correction = GetCorrection(tag, setpointNumber);
        const double nextCorrection = GetCorrection(tag, next.SequenceNumber);
        // The stay under way, carried from one piece of readings to the next.
        bool staying = false;
        std::int64_t stayFrom = 0;
        std::int64_t at = 0;
        bool arrived = false;
        if (const int rc = ScanRecorded(
                tag, from, reportEnd_,
                [&](const Readings& readings, std::size_t first) {
                    // One walk, its state in locals: kept in the captured variables, each
                    // reading would write them back, as they may share memory with the times.
                    // The calendar time of a stay's first reading is worked out only for the
                    // stay the piece ends in.
                    bool inStay = staying;
                    std::int64_t since = stayFrom;
                    std::size_t began = SIZE_MAX;  // where the last stay begun in this piece began
                    // Whether the walk arrives at reading i, taking it.
                    const auto arrives = [&](std::size_t i) {
                        const double value = readings.Values[i];
                        if (hold.Inside(value + correction) || !nextHold.Inside(value + nextCorrection)) {
                            inStay = false;
                            return false;
                        }
                        if (!inStay) {
                            inStay = true;
                            since = readings.Times[i];
                            began = i;
                        }
                        return readings.Times[i] - since >= stayMs;
                    };
                    // Nearly all readings lie plainly in this hold, plainly off the next one, or
                    // (in a stay) plainly in the next hold and off this one: a block of such
                    // readings needs no test one by one, and only a stay's times are compared.
                    const Pair corrections{correction, correction};
                    const Pair nextCorrections{nextCorrection, nextCorrection};
                    const std::size_t count = readings.Count;
                    std::size_t i = first;
                    while (i < count) {
                        const std::size_t end = std::min(i + kWalkBlock, count);
                        if (end - i == kWalkBlock && EveryReading(readings.Values + i, [&](Pair v) {
                                return hold.PlainlyInside(v + corrections) | nextHold.PlainlyOutside(v + nextCorrections);
                            })) {
                            inStay = false;
                            i = end;
                            continue;
                        }
                        if (end - i == kWalkBlock && EveryReading(readings.Values + i, [&](Pair v) {
                                return hold.PlainlyOutside(v + corrections) & nextHold.PlainlyInside(v + nextCorrections);
                            })) {
                            if (!inStay) {
                                inStay = true;
                                since = readings.Times[i];
                                began = i;
                            }
                            while (i < end && readings.Times[i] - since < stayMs) ++i;
                            if (i < end) break;
                            continue;
                        }
                        while (i < end && !arrives(i)) ++i;
                        if (i < end) break;
                    }
                    if (inStay && began != SIZE_MAX) at = readings.Times[began];
                    staying = inStay;
                    stayFrom = since;
                    return i;
                },
                &arrived);
            rc != CALC_OK)
            return rc;
        if (!arrived) {
            // This tag may still hold windows up to the report end.
            anyArrived = false;
            break;
        }
        if (!anyArrived || at > until) until = at;
        anyArrived = true;
    }
    if (anyArrived) *riseStart = until;
    rises_.emplace(key, *riseStart);
    return CALC_OK;
}

int SurveyCalc::FindLeaveTime(int setpointNumber, std::int64_t to, std::int64_t* limit)
{
    std::int64_t leave = 0;
    const int rc = FindLeaveReading(setpointNumber, to, &leave);
    if (rc == CALC_OK) *limit = leave + 1;
    return rc;
}

int SurveyCalc::FindLeaveReading(int setpointNumber, std::int64_t to, std::int64_t* leave, std::string* tag,
                                 bool* inHole, std::int64_t* markedFrom)
{
    SetpointResult* result = FindSetpointResult(setpointNumber);
    if (result == nullptr) return CALC_FAILED;
    const double low = result->Setpoint->Value + result->Setpoint->ToleranceLow;
    const double high = result->Setpoint->Value + result->Setpoint->ToleranceHigh;
    const auto key = std::make_tuple(setpointNumber, result->StableEnd, to, low, high);
    auto known = leaves_.find(key);
    if (known == leaves_.end()) {
        Leave found;
        found.Code = ScanLeave(setpointNumber, result->StableEnd, to, low, high, &found.Time, &found.Tag, &found.InHole,
                               &found.MarkedFrom);
        known = leaves_.emplace(key, found).first;
    }
    if (known->second.Code == CALC_OK) *leave = known->second.Time;
    if (known->second.Code == CALC_OK && tag != nullptr) *tag = known->second.Tag;
    if (known->second.Code == CALC_OK && inHole != nullptr) *inHole = known->second.InHole;
    if (markedFrom != nullptr) *markedFrom = known->second.Code == CALC_OK ? known->second.MarkedFrom : 0;
    return known->second.Code;
}

int SurveyCalc::ScanLeave(int setpointNumber, std::int64_t stableEnd, std::int64_t to, double low,
                          double high, std::int64_t* leave, std::string* leaveTag, bool* inHole,
                          std::int64_t* markedFrom)
{
    *inHole = false;
    *markedFrom = 0;
    // A tag that left in a stretch without readings of its own (a file cut or lost, the recorder
    // paused) does not say when it left; the next tag in name order whose leave was recorded
    // decides. One whose readings were marked bad while the recorder went on still decides: it
    // answers with that stretch (markedFrom), which the caller refuses. Only when every tag that
    // left did so unrecorded is the leave unknown: the first of them answers, with its last
    // reading before the stretch.
    bool unseen = false;
    std::int64_t unseenLeave = 0;
    std::string unseenTag;
    for (const auto& [tag, info] : tcTags_) {
        if (info.Thermocouple == nullptr || info.Thermocouple->Type != VeskReportDef::Thermocouple::TYPE_NORMAL)
            continue;
        if (!HasSource(tag)) return CALC_FAILED;
        const double correction = GetCorrection(tag, setpointNumber);
        bool left = false;
        // A reading out of the band right after a stretch without readings: the tag left somewhere
        // in that stretch, so the next setpoint is looked for from its last reading before it.
        HoleWatch holes;
        std::int64_t seen = 0;  // the first reading out of the band
        bool longer = false;  // more than the recording interval after the good reading before it
        bool markedBad = false;
        if (const int rc = ScanRecorded(
                tag, stableEnd, to,
                [&](const Readings& readings, std::size_t first) {
                    const std::size_t i = holes.Seek(readings, first, low, high, correction, false);
                    if (i < readings.Count) {
                        seen = readings.Times[i];
                        *inHole = holes.AfterHole(readings, i);
                        *leave = *inHole ? holes.LastBefore() : seen;
                        longer = holes.LongerThanInterval(readings, i);
                        markedBad = holes.MarkedBadBefore();
                    }
                    return i;
                },
                &left);
            rc != CALC_OK)
            return rc;
        // Its readings marked bad before the first one out of the band, the recorder going on:
        // this tag decides the leave, and it may have left at any of them. No other tag's leave
        // stands in for it; the caller is told the stretch.
        if (left && longer && RecordedWithout(tag, holes.LastBefore(), seen, markedBad)) {
            *leave = seen;
            *leaveTag = tag;
            *inHole = false;
            *markedFrom = holes.LastBefore();
            return CALC_OK;
        }
        if (left) {
            if (*inHole && !(holes.Measured() ? holes.Confirmed(IntervalAfter(tag, seen)) : HoleBefore(tag, seen))) {
                *inHole = false;
                *leave = seen;
            }
            if (!*inHole) {
                *leaveTag = tag;
                return CALC_OK;
            }
            if (!unseen) {
                unseen = true;
                unseenLeave = *leave;
                unseenTag = tag;
            }
            *inHole = false;
        }
    }
    if (!unseen) return CALC_FAILED;
    *leave = unseenLeave;
    *leaveTag = unseenTag;
    *inHole = true;
    return CALC_OK;
}

int SurveyCalc::ScanExtremes(const std::vector<std::string>& tags, std::int64_t from, std::int64_t to,
                             int setpointNumber, bool keepControl, bool emptyFails, std::vector<TagExtremes>* found)
{
    const auto look = [](TagExtremes& t) {
        const ReadingExtremes e = FindReadingExtremes(t.Lent.Values, t.Lent.Count, t.Correction);
        t.Lowest = e.Lowest;
        t.LowAt = e.LowAt;
        t.Highest = e.Highest;
        t.HighAt = e.HighAt;
    };
    std::vector<std::size_t> lent;  // which of found are looked at side by side
    int code = CALC_OK;             // the first failure met, which answers after the tags before it
    for (const std::string& tag : tags) {
        if (!keepControl && IsControlTc(tag)) continue;
        if (!HasSource(tag)) {
            code = CALC_FAILED;
            break;
        }
        TagExtremes t;
        t.Tag = &tag;
        t.Correction = GetCorrection(tag, setpointNumber);
        if (const int rc = ViewRecorded(tag, from, to, &lent_, &t.Lent); rc != CALC_OK) {
            code = rc;
            break;
        }
        if (t.Lent.Count == 0 && emptyFails) {
            // The whole stretch without readings (a stable period inside a pause): told as any
            // stretch of the hold, with what can still judge the setpoint.
            CalcFailure failure{CalcFailure::READINGS_MISSING, tag, setpointNumber, 0.0, 0.0, from, to};
            if (const SetpointResult* result = FindSetpointResult(setpointNumber))
                failure.Crossing = result->PeriodInfo.FirstCrossTime;
            Fail("No data values were found for tag \"" + ReadName(tag) + "\" on the time interval from " +
                     DateTimeText(from) + " to " + DateTimeText(to),
                 failure);
            code = CALC_NO_DATA;
            break;
        }
        if (t.Lent.Records == nullptr) {
            lent.push_back(found->size());
        } else {
            look(t);
            if (t.LowAt != SIZE_MAX) t.LowTime = t.Lent.Times[t.LowAt];
            if (t.HighAt != SIZE_MAX) t.HighTime = t.Lent.Times[t.HighAt];
            t.Lent = Readings{};
        }
        found->push_back(std::move(t));
    }
    platform::ForEachInLanes(lent.size(), kScanLanes, [&](std::size_t j, std::size_t) { look((*found)[lent[j]]); });
    return code;
}

int SurveyCalc::FindExtremes(Fetchwell::DeviationInfo extremes[2], const std::vector<std::string>& tags,
                             std::int64_t from, std::int64_t to, double setpointValue, int setpointNumber)
{
    // A tag's lowest replaces the one so far only when strictly lower (its highest only when
    // strictly higher), which is what one pass over every reading in the tags' order gives.
    std::vector<TagExtremes> found;
    const int code = ScanExtremes(tags, from, to, setpointNumber, false, true, &found);
    double lowest = DBL_MAX;
    double highest = -DBL_MAX;
    bool haveLowest = false;
    bool haveHighest = false;
    for (const TagExtremes& t : found) {
        const bool lower = t.LowAt != SIZE_MAX && t.Lowest < lowest;
        const bool higher = t.HighAt != SIZE_MAX && t.Highest > highest;
        if (!lower && !higher) continue;
        const TcTagInfo* info = FindTcTag(*t.Tag);
        const int tcNumber = info != nullptr && info->Thermocouple != nullptr ? info->Thermocouple->SequenceNumber : 0;
        // Calendar fields only for the readings the records name.
        if (lower) {
            lowest = t.Lowest;
            extremes[0] =
                Fetchwell::DeviationInfo{*t.Tag, tcNumber, lowest, t.LowestTime(), lowest - setpointValue, 0.0, {}, 0.0};
            haveLowest = true;
        }
        if (higher) {
            highest = t.Highest;
            extremes[1] =
                Fetchwell::DeviationInfo{*t.Tag, tcNumber, 0.0, {}, 0.0, highest, t.HighestTime(), highest - setpointValue};
            haveHighest = true;
        }
    }
    if (code != CALC_OK) return code;
    return haveLowest && haveHighest ? CALC_OK : CALC_NO_DATA;
}

}  // namespace Docwright
