// Corrected reads and the per-thermocouple statistics of the survey computations.
#include "Docwright/SurveyCalc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "Docwright/ReportText.h"
#include "Docwright/SurveyTime.h"
#include "platform/systemtime.h"
#include "Localization/Localization.h"

namespace Docwright {
namespace {

const VeskReportDef::Correction* FirstCorrection(const std::vector<VeskReportDef::Correction>& list, int tcNumber,
                                                 int setpointNumber)
{
    for (const VeskReportDef::Correction& entry : list)
        if (entry.TcSequenceNumber == tcNumber && entry.SpSequenceNumber == setpointNumber) return &entry;
    return nullptr;
}

}  // namespace

double CorrectionAt(const VeskReportDef& definition, int tcNumber, int setpointNumber)
{
    double sum = 0.0;
    if (definition.UseTcCorrection != 0)
        if (const auto* entry = FirstCorrection(definition.TcCorrectionList, tcNumber, setpointNumber))
            sum = entry->Correction;
    if (definition.UseInstrumentCorrection != 0)
        if (const auto* entry = FirstCorrection(definition.InstrumentCorrectionList, tcNumber, setpointNumber))
            sum += entry->Correction;
    return sum;
}

std::string TcTagName(const VeskReportDef& definition, const VeskReportDef::Thermocouple& tc)
{
    const VeskReportDef::DataSource* source = nullptr;
    const char* prefix = nullptr;
    if (tc.DataSourceType == VeskReportDef::DataSource::TYPE_DS1) {
        source = &definition.DataSource1;
        prefix = "DS1.";
    } else if (tc.DataSourceType == VeskReportDef::DataSource::TYPE_DS2) {
        source = &definition.DataSource2;
        prefix = "DS2.";
    } else {
        return "Invalid Data Source";
    }
    return prefix + source->InstrumentName + ":" + source->GroupName + "." + tc.Channel;
}

std::string ReadName(const std::string& tag)
{
    if (tag.rfind("DS", 0) != 0) return tag;
    const std::size_t dot = tag.find('.');
    return dot == std::string::npos ? tag : tag.substr(dot + 1);
}

std::int64_t Readings::RecordedInterval(std::size_t i) const
{
    if (Intervals == nullptr || i >= Count) return 0;
    const HdaIntervalRun* end = Intervals + IntervalCount;
    const HdaIntervalRun* after = std::upper_bound(Intervals, end, Times[i],
                                                   [](std::int64_t t, const HdaIntervalRun& run) { return t < run.From; });
    return after == Intervals ? 0 : (after - 1)->IntervalMs;
}

std::size_t FirstNumberFrom(const Readings& readings, std::size_t first, std::int64_t from, std::size_t guess)
{
    const std::int64_t* times = readings.Times;
    const std::size_t n = readings.Count;
    std::size_t i = first;
    if (i < n && times[i] < from) {
        // The answer lies in (before, after]: steps doubling away from the guess until they
        // bracket it, then halving back, so a guess near the answer costs a few looks near it.
        std::size_t before = i;  // lies before `from`
        std::size_t after = std::clamp(guess, before + 1, n);  // at `from` or later, or the end
        std::size_t step = 1;
        if (after < n && times[after] < from) {
            before = after;
            while (n - before > step && times[before + step] < from) {
                before += step;
                step *= 2;
            }
            after = n - before > step ? before + step : n;
        } else {
            while (after - before > step && times[after - step] >= from) {
                after -= step;
                step *= 2;
            }
            if (after - before > step) before = after - step;
        }
        i = static_cast<std::size_t>(std::lower_bound(times + before + 1, times + after, from) - times);
    }
    while (i < n && std::isnan(readings.Values[i])) ++i;
    return i;
}

int SurveyCalc::ViewRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                             Fetchwell::SampleBuffer* buffer, Readings* out)
{
    std::vector<Fetchwell::DataValue>& records = buffer->Records;
    records.clear();
    const int rc = ReadRecorded(tag, from, to, &records);
    buffer->Times.resize(records.size());
    buffer->Values.resize(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        buffer->Times[i] = clock_.InstantMs(records[i].Time);
        buffer->Values[i] = records[i].Value;
    }
    *out = Readings{buffer->Times.data(), buffer->Values.data(), records.size(), records.data()};
    return rc;
}

int SurveyCalc::LendReadings(const std::string& tag, std::int64_t from, std::int64_t to, bool corrected,
                             int setpointNumber, Fetchwell::SampleBuffer* buffer, Readings* out, double* correction)
{
    *out = Readings{};
    *correction = 0.0;
    if (buffer == nullptr) return CALC_BAD_ARGUMENT;
    if (!HasSource(tag)) return CALC_FAILED;
    if (corrected && setpointNumber >= 0) *correction = GetCorrection(tag, setpointNumber);
    return ViewRecorded(tag, from, to, buffer, out);
}

void SurveyCalc::Begin(const VeskReportDef* definition)
{
    failure_ = {};
    failureText_.clear();
    verdict_ = {};
    setpoints_.clear();
    tcTags_.clear();
    crossings_.clear();
    before_.clear();
    leaves_.clear();
    rises_.clear();
    windows_.clear();
    deviations_.clear();
    definition_ = definition;
    reportStartFields_ = definition != nullptr ? definition->ReportStart : SYSTEMTIME{};
    reportEndFields_ = definition != nullptr ? definition->ReportEnd : SYSTEMTIME{};
    reportStart_ = clock_.InstantMs(reportStartFields_);
    reportEnd_ = clock_.InstantMs(reportEndFields_);
    searchFrom_ = 0;
}

void SurveyCalc::UseClock(SurveyClock clock)
{
    clock_ = std::move(clock);
    reportStart_ = clock_.InstantMs(reportStartFields_);
    reportEnd_ = clock_.InstantMs(reportEndFields_);
}

void SurveyCalc::AddTcTag(const std::string& tag, const VeskReportDef::Thermocouple* tc)
{
    tcTags_.emplace(tag, TcTagInfo{tag, tc});
}

const TcTagInfo* SurveyCalc::FindTcTag(const std::string& tag) const
{
    const auto it = tcTags_.find(tag);
    return it == tcTags_.end() ? nullptr : &it->second;
}

bool SurveyCalc::IsControlTc(const std::string& tag) const
{
    const TcTagInfo* info = FindTcTag(tag);
    return info != nullptr && info->Thermocouple != nullptr &&
           info->Thermocouple->Type == VeskReportDef::Thermocouple::TYPE_CONTROL;
}

double SurveyCalc::GetCorrection(const std::string& tag, int setpointNumber) const
{
    const TcTagInfo* info = FindTcTag(tag);
    if (definition_ == nullptr || info == nullptr || info->Thermocouple == nullptr || IsControlTc(tag)) return 0.0;
    return CorrectionAt(*definition_, info->Thermocouple->SequenceNumber, setpointNumber);
}

bool SurveyCalc::PassedFileIn(const std::string&, std::int64_t, std::int64_t, Fetchwell::ReadFault*) const
{
    return false;
}

std::string SurveyCalc::BreakText(const CalcFailure&) const { return {}; }

std::string SurveyCalc::CrossingAtFirstReadingText(const CalcFailure&) const { return {}; }

BeforeStart SurveyCalc::LookBeforeStart(const std::vector<std::string>&, double, double, int) { return {}; }

std::string SurveyCalc::DateTimeText(std::int64_t time) const { return InstantText(clock_, time); }

int SurveyCalc::ReadTagValues(std::vector<Fetchwell::TagValueList>* out, const std::vector<std::string>* tags,
                              std::int64_t from, std::int64_t to, int setpointNumber)
{
    if (tags == nullptr) return CALC_BAD_ARGUMENT;
    const std::vector<bool> flags(tags->size(), true);
    return ReadTagValuesWithFlags(out, tags, &flags, from, to, setpointNumber);
}

int SurveyCalc::ReadTagValuesWithFlags(std::vector<Fetchwell::TagValueList>* out,
                                       const std::vector<std::string>* tags, const std::vector<bool>* flags,
                                       std::int64_t from, std::int64_t to, int setpointNumber)
{
    if (out == nullptr || tags == nullptr || flags == nullptr || flags->size() != tags->size())
        return CALC_BAD_ARGUMENT;
    for (std::size_t i = 0; i < tags->size(); ++i) {
        const std::string& tag = (*tags)[i];
        if (!HasSource(tag)) return CALC_FAILED;
        const bool corrected = (*flags)[i];
        const double correction = corrected && setpointNumber >= 0 ? GetCorrection(tag, setpointNumber) : 0.0;
        Fetchwell::TagValueList list;
        list.Name = tag;
        if (const int rc = ReadRecorded(tag, from, to, &list.Values); rc != CALC_OK) return rc;
        if (corrected)
            for (Fetchwell::DataValue& value : list.Values) value.Value += correction;
        out->push_back(std::move(list));
    }
    return CALC_OK;
}

int SurveyCalc::TakeRecorded(const std::string&, std::int64_t, std::int64_t, Fetchwell::TagSampleLease* out)
{
    *out = Fetchwell::TagSampleLease{};
    return CALC_FAILED;
}

void SurveyCalc::AppendTrendValues(ReportTessel::TrendValues* out, const Readings& readings, double correction,
                                   const TrendBand* band)
{
    const std::size_t n = readings.Count;
    const std::size_t before = out->size();
    out->reserve(before + n);
    // Readings are charted at their instants, Times[i] (those of records as well).
    for (std::size_t i = 0; i < n; ++i) {
        const double value = readings.Values[i] + correction;
        if (ReportTessel::TrendValues::MillisFit(readings.Times[i]))
            out->PushBack(value, readings.Times[i]);
        else
            out->push_back(ReportTessel::TrendValue{value, SYSTEMTIME{}});
    }
    if (band != nullptr)
        for (double& value : out->Values().subspan(before)) value = band->Hold(value);
}

const std::shared_ptr<ReportTessel::TrendValues::Times>* SurveyCalc::TrendTimes(const std::int64_t* times,
                                                                                std::size_t n)
{
    // The lines of one group over one period read the same times: they share one array, whose
    // times all fit (so the same times need no second look).
    if (trendTimes_ != nullptr && trendTimes_->size() == n &&
        (n == 0 || std::memcmp(trendTimes_->data(), times, n * sizeof(std::int64_t)) == 0))
        return &trendTimes_;
    if (!std::all_of(times, times + n, ReportTessel::TrendValues::MillisFit)) return nullptr;
    trendTimes_ = std::make_shared<ReportTessel::TrendValues::Times>(times, times + n);
    return &trendTimes_;
}

namespace {

// values[i] = values[i] + correction, held within the band when there is one: in one pass, as
// a line of a summary chart holds three days of one-second readings.
void CorrectTrendValues(double* values, std::size_t n, double correction, const TrendBand* band)
{
    if (band == nullptr) {
        for (std::size_t i = 0; i < n; ++i) values[i] += correction;
        return;
    }
    const TrendBand hold = *band;
    for (std::size_t i = 0; i < n; ++i) values[i] = hold.Hold(values[i] + correction);
}

}  // namespace

int SurveyCalc::ReadTrendValues(ReportTessel::TrendValues* out, const std::string& tag, std::int64_t from,
                                std::int64_t to, int setpointNumber, const TrendBand* band)
{
    if (out == nullptr) return CALC_BAD_ARGUMENT;
    if (!HasSource(tag)) return CALC_FAILED;
    const double correction = setpointNumber >= 0 ? GetCorrection(tag, setpointNumber) : 0.0;
    Readings readings;
    if (const int rc = ViewRecorded(tag, from, to, &lent_, &readings); rc != CALC_OK) return rc;
    const std::size_t n = readings.Count;
    // A chart places its points on the readings' instants and names them by the clock only where
    // it labels them.
    const std::shared_ptr<ReportTessel::TrendValues::Times>* times =
        readings.Records == nullptr && out->empty() ? TrendTimes(readings.Times, n) : nullptr;
    if (times == nullptr) {
        AppendTrendValues(out, readings, correction, band);
        return CALC_OK;
    }
    ReportTessel::TrendValues::ValueArray values(readings.Values, readings.Values + n);
    CorrectTrendValues(values.data(), n, correction, band);
    out->Assign(*times, std::move(values));
    return CALC_OK;
}

namespace {

// Whether the engine's clock times are, one for one, those of the instants: the readings handed
// over by clock time are then the ones viewed on instants, in the same order. Compared a stretch
// at a time, so that no second array of the times is made for a line.
bool SameClockTimes(const SurveyClock& clock, const std::int64_t* instants, const std::int64_t* localMs, std::size_t n)
{
    constexpr std::size_t kStretch = 2048;
    std::int64_t local[kStretch];
    for (std::size_t at = 0; at < n; at += kStretch) {
        const std::size_t m = std::min(kStretch, n - at);
        clock.LocalMsOfInstants(instants + at, m, local);
        if (std::memcmp(local, localMs + at, m * sizeof(std::int64_t)) != 0) return false;
    }
    return true;
}

}  // namespace

int SurveyCalc::TakeTrendValues(ReportTessel::TrendValues* out, const std::string& tag, std::int64_t from,
                                std::int64_t to, int setpointNumber, const TrendBand* band)
{
    if (out == nullptr) return CALC_BAD_ARGUMENT;
    if (!HasSource(tag)) return CALC_FAILED;
    if (!out->empty() || from == 0 || to == 0) return ReadTrendValues(out, tag, from, to, setpointNumber, band);
    Fetchwell::TagSampleLease lease;
    const std::shared_ptr<ReportTessel::TrendValues::Times>* times = nullptr;
    if (clock_.LocalMsAreInstants(from, to)) {
        // A clock at UTC without a change over the period: the clock times the engine hands its
        // readings over with are their instants.
        if (TakeRecorded(tag, from, to, &lease) != CALC_OK) return ReadTrendValues(out, tag, from, to, setpointNumber, band);
        times = TrendTimes(lease.Times, lease.Count);
        if (times == nullptr) {
            const double correction = setpointNumber >= 0 ? GetCorrection(tag, setpointNumber) : 0.0;
            AppendTrendValues(out, Readings{lease.Times, lease.Values, lease.Count, nullptr}, correction, band);
            return CALC_OK;
        }
    } else {
        // Any other clock: the line's times are the instants the readings are viewed on (those
        // of the group's lines are one array), and its values the ones the engine hands over,
        // once their clock times are found to be those instants' own, one for one (the hour a
        // clock repeats holds its clock times twice, in the order they were recorded). No
        // thermocouple's readings are copied for its line.
        Readings readings;
        if (ViewRecorded(tag, from, to, &lent_, &readings) != CALC_OK || readings.Records != nullptr ||
            (times = TrendTimes(readings.Times, readings.Count)) == nullptr)
            return ReadTrendValues(out, tag, from, to, setpointNumber, band);
        if (TakeRecorded(tag, from, to, &lease) != CALC_OK || lease.Count != (*times)->size() ||
            !SameClockTimes(clock_, (*times)->data(), lease.Times, lease.Count))
            return ReadTrendValues(out, tag, from, to, setpointNumber, band);
    }
    // The correction as ReadTrendValues adds it, into the values that are the line's now.
    const double correction = setpointNumber >= 0 ? GetCorrection(tag, setpointNumber) : 0.0;
    CorrectTrendValues(lease.Values, lease.Count, correction, band);
    out->Adopt(*times, lease.Values, lease.Count, std::move(lease.Keeper));
    return CALC_OK;
}

int SurveyCalc::ComputeDeviations(std::vector<Fetchwell::DeviationInfo>* out, const std::vector<std::string>& tags,
                                  std::int64_t from, std::int64_t to, double setpointValue,
                                  int setpointNumber, bool keepControl)
{
    const auto key = std::make_tuple(tags, from, to, setpointValue, setpointNumber, keepControl);
    auto known = deviations_.find(key);
    if (known == deviations_.end()) {
        Deviations found;
        found.Code = ReadDeviations(&found.Records, tags, from, to, setpointValue, setpointNumber, keepControl);
        known = deviations_.emplace(key, std::move(found)).first;
    }
    out->insert(out->end(), known->second.Records.begin(), known->second.Records.end());
    return known->second.Code;
}

int SurveyCalc::ReadDeviations(std::vector<Fetchwell::DeviationInfo>* out, const std::vector<std::string>& tags,
                               std::int64_t from, std::int64_t to, double setpointValue, int setpointNumber,
                               bool keepControl)
{
    std::vector<TagExtremes> found;
    const int code = ScanExtremes(tags, from, to, setpointNumber, keepControl, false, &found);
    for (const TagExtremes& t : found) {
        Fetchwell::DeviationInfo record;
        record.Tag = *t.Tag;
        const TcTagInfo* info = FindTcTag(*t.Tag);
        record.TcNumber = info != nullptr && info->Thermocouple != nullptr ? info->Thermocouple->SequenceNumber : 0;
        // Calendar fields only for the two readings the record names.
        if (t.LowAt != SIZE_MAX) {
            record.MinValue = t.Lowest;
            record.MinTime = t.LowestTime();
            record.MinDeviation = t.Lowest - setpointValue;
        }
        if (t.HighAt != SIZE_MAX) {
            record.MaxValue = t.Highest;
            record.MaxTime = t.HighestTime();
            record.MaxDeviation = t.Highest - setpointValue;
        }
        out->push_back(std::move(record));
    }
    return code;
}

int SurveyCalc::GetValueChange(double* out, const std::string& tag, std::int64_t from, std::int64_t to)
{
    if (!HasSource(tag)) return CALC_NO_DATA;
    Readings readings;
    // Recorded readings: the correction would cancel out of the difference.
    if (const int rc = ViewRecorded(tag, from, to, &lent_, &readings); rc != CALC_OK) {
        char text[64];
        std::snprintf(text, sizeof text, "\", rc = %d", rc);
        errorText_ = "Cannot get tag values for tag \"" + tag + text;
        return CALC_NO_DATA;
    }
    // A value that is not a number (or an open thermocouple's infinity) is no reading: a change
    // from or to it says nothing of which way the furnace goes, and would count as cooling.
    std::size_t first = 0;
    while (first < readings.Count && !std::isfinite(readings.Values[first])) ++first;
    std::size_t last = readings.Count;
    while (last > first && !std::isfinite(readings.Values[last - 1])) --last;
    *out = last > first ? readings.Values[last - 1] - readings.Values[first] : 0.0;
    return CALC_OK;
}

int SurveyCalc::GetApproachChange(double* out, const std::string& tag, const SetpointResult& result)
{
    if (!HasSource(tag)) return CALC_FAILED;
    Readings readings;
    if (const int rc = ViewRecorded(tag, reportStart_, result.StableEnd, &lent_, &readings); rc != CALC_OK) return rc;
    // A furnace that reaches the setpoint between two readings is at the setpoint from the
    // crossing on, and the change after it is the settling alone: a degree past the setpoint and
    // back would turn a heating up into a cooling down. The reading before the crossing still
    // shows where the furnace came from; for a later setpoint, whose crossing may be the very
    // reading that left the hold before, the last reading of that hold does.
    const std::int64_t began = result.PreviousEnd != 0 ? result.PreviousEnd - 1 : result.PeriodInfo.FirstCrossTime;
    const auto at = std::lower_bound(readings.Times, readings.Times + readings.Count, began);
    std::size_t first = static_cast<std::size_t>(at - readings.Times);
    std::size_t before = first;
    while (before > 0 && !std::isfinite(readings.Values[before - 1])) --before;
    if (before > 0) {
        first = before - 1;
    } else {
        while (first < readings.Count && !std::isfinite(readings.Values[first])) ++first;
    }
    std::size_t last = readings.Count;
    while (last > first && !std::isfinite(readings.Values[last - 1])) --last;
    *out = last > first ? readings.Values[last - 1] - readings.Values[first] : 0.0;
    return CALC_OK;
}

int SurveyCalc::ScanRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                             const std::function<std::size_t(const Readings&, std::size_t)>& find, bool* stopped)
{
    *stopped = false;
    const std::int64_t last = to;
    std::int64_t start = from;
    if (start > last) return CALC_OK;  // an empty period reads nothing, in one piece or many
    std::int64_t piece = 3600000;
    // Engines may compare whole seconds, so a piece can hand back readings the previous one had:
    // in ascending time, they lead the piece.
    std::int64_t seen = -1;
    for (;;) {
        const std::int64_t end = last - start > piece ? start + piece : last;
        Readings readings;
        if (const int rc = ViewRecorded(tag, start, end, &lent_, &readings); rc != CALC_OK) return rc;
        std::size_t first = 0;
        while (first < readings.Count && readings.Times[first] <= seen) ++first;
        if (first < readings.Count) {
            if (find(readings, first) < readings.Count) {
                *stopped = true;
                return CALC_OK;
            }
            seen = readings.Times[readings.Count - 1];
        }
        if (end == last) return CALC_OK;
        start = end + 1;
        piece *= 2;
    }
}

int SurveyCalc::FindBandEntry(std::int64_t* out, const std::string& tag, int setpointNumber, bool enter,
                              std::int64_t from, std::int64_t to, double low, double high)
{
    if (!HasSource(tag)) return CALC_NO_DATA;
    const double correction = GetCorrection(tag, setpointNumber);
    bool found = false;
    const int rc = ScanRecorded(
        tag, from, to,
        [&](const Readings& readings, std::size_t first) {
            const std::size_t i = FirstReading(readings, first, [&](double value) {
                const double x = value + correction;
                return enter ? InsideBand(x, low, high) : OutsideBand(x, low, high);
            });
            if (i < readings.Count) *out = readings.Times[i];
            return i;
        },
        &found);
    return rc == CALC_OK && found ? CALC_OK : CALC_NO_DATA;
}

int SurveyCalc::ReadingBefore(double* out, const std::string& tag, int setpointNumber, std::int64_t at)
{
    if (!HasSource(tag)) return CALC_FAILED;
    Readings readings;
    if (const int rc = ViewRecorded(tag, reportStart_, at, &lent_, &readings); rc != CALC_OK) return rc;
    // Engines may compare whole seconds and hand back the reading at `at` itself, or later ones.
    const std::int64_t until = at;
    for (std::size_t i = readings.Count; i > 0; --i) {
        if (readings.Times[i - 1] >= until || std::isnan(readings.Values[i - 1])) continue;
        *out = readings.Values[i - 1] + GetCorrection(tag, setpointNumber);
        return CALC_OK;
    }
    return CALC_FAILED;
}

int SurveyCalc::FindExtreme(Fetchwell::DataValue* out, const std::string& tag, int setpointNumber,
                            std::int64_t from, std::int64_t to, bool lowest)
{
    if (!HasSource(tag)) return CALC_NO_DATA;
    const double correction = GetCorrection(tag, setpointNumber);
    Readings readings;
    if (ViewRecorded(tag, from, to, &lent_, &readings) != 0) return CALC_NO_DATA;
    if (readings.Count == 0) return CALC_OK;  // the caller zeroes out beforehand
    double best = readings.Values[0] + correction;
    std::size_t bestAt = 0;
    for (std::size_t i = 0; i < readings.Count; ++i) {
        const double x = readings.Values[i] + correction;
        if (lowest ? x < best : x > best) {
            best = x;
            bestAt = i;
        }
    }
    // An engine's record: the clock fields the reading was recorded with.
    *out = Fetchwell::DataValue{best, readings.Records != nullptr ? readings.Records[bestAt].Time
                                                                  : clock_.Fields(readings.Times[bestAt])};
    return CALC_OK;
}

int SurveyCalc::FindMinimum(Fetchwell::DataValue* out, const std::string& tag, int setpointNumber,
                            std::int64_t from, std::int64_t to)
{
    return FindExtreme(out, tag, setpointNumber, from, to, true);
}

int SurveyCalc::FindMaximum(Fetchwell::DataValue* out, const std::string& tag, int setpointNumber,
                            std::int64_t from, std::int64_t to)
{
    return FindExtreme(out, tag, setpointNumber, from, to, false);
}

int MaxInt(const int* a, const int* b) { return *a > *b ? *a : *b; }
std::int64_t MinInt64(const std::int64_t* a, const std::int64_t* b) { return *a < *b ? *a : *b; }
unsigned MinUnsigned(const unsigned* a, const unsigned* b) { return *a < *b ? *a : *b; }

unsigned MinOf3(const unsigned* a, const unsigned* b, const unsigned* c)
{
    const unsigned first = MinUnsigned(a, b);
    return MinUnsigned(&first, c);
}

double MinDouble(const double* a, const double* b) { return *a < *b ? *a : *b; }
double MaxDouble(const double* a, const double* b) { return *a > *b ? *a : *b; }

double ClampDouble(const double* value, const double* low, const double* high)
{
    if (*value < *low) return *low;
    if (*value > *high) return *high;
    return *value;
}

}  // namespace Docwright
