// The sample survey recorded by clocks that change the night of the survey, at report starts all
// through it: the stretch that leads into each start is measured on the instants its readings
// were recorded at, so each report, or each refusal and the moments it names, is that of the same
// survey recorded in UTC. A clock that skips an hour is no stretch without readings before the
// start, and a coming within in the first pass of an hour the clock repeats is that pass's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Docwright/Docwright.h"
#include "history_bytes.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "report_figures.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;
using ReportTessel::VeskReportDef;
using report_figures::Made;

// Seconds from 2024-01-01 00:00 UTC to day `day` of the year (0-based) at h:m:s.
constexpr std::int64_t Second(int day, int h, int m, int s) { return ((std::int64_t{day} * 24 + h) * 60 + m) * 60 + s; }

// The nights the clocks change in 2024, in UTC: central Europe on at 03-31 01:00 and back at
// 10-27 01:00; New South Wales back at 04-06 16:00 (03:00 daylight time, the first Sunday of
// April) and on at 10-05 16:00 (02:00 standard time, the first Sunday of October).
constexpr std::int64_t kBerlinSpring = Second(90, 1, 0, 0);
constexpr std::int64_t kBerlinAutumn = Second(300, 1, 0, 0);
constexpr std::int64_t kSydneyAutumn = Second(96, 16, 0, 0);
constexpr std::int64_t kSydneySpring = Second(278, 16, 0, 0);

struct Night {
    const char* name;
    const char* zone;  // the same rules as a TZ: the window's and the PC's zone
    std::int32_t offsetMs;
    const char16_t* dstStart;
    const char16_t* dstEnd;
    std::int64_t change;  // the change, seconds as above
    bool skips;           // the clocks go on: an hour of clock times no reading carries
};

const Night kNights[] = {
    {"berlin_spring", "Europe/Berlin", 3600000, u"2,-1,1,7200000", u"9,-1,1,10800000", kBerlinSpring, true},
    {"berlin_autumn", "Europe/Berlin", 3600000, u"2,-1,1,7200000", u"9,-1,1,10800000", kBerlinAutumn, false},
    {"sydney_spring", "Australia/Sydney", 36000000, u"9,1,1,7200000", u"3,1,1,10800000", kSydneySpring, true},
    {"sydney_autumn", "Australia/Sydney", 36000000, u"9,1,1,7200000", u"3,1,1,10800000", kSydneyAutumn, false},
};

// The change half a minute after the reading of these sample minutes: on the ramp to 400, in its
// hold, on the ramp to 600 and in its hold.
constexpr int kChangeMinutes[] = {20, 45, 120, 165};

// Whether every night, change and start was asked for (VESK_CLOCK_SWEEP=all; about a quarter of
// an hour with the sanitizers). Without it each night is tried with its change in the hold of 400,
// Berlin's also on the ramp to 600, at the starts from 20 minutes before the change to 80 after
// it: the starts whose look walks over the change, also from past an hour the clock repeats.
bool WholeSweep()
{
    const char* asked = std::getenv("VESK_CLOCK_SWEEP");
    return asked != nullptr && std::string(asked) == "all";
}

// The sample's minute m as an instant (ms since 1601), minute 0 recorded at `first` (seconds as above).
std::int64_t InstantOf(std::int64_t first, double minute)
{
    return platform::ToMillis1601(SYSTEMTIME{2024, 1, 1, 1, 0, 0, 0, 0}) + first * 1000 +
           static_cast<std::int64_t>(minute * 60000.0);
}

// The clock fields of an instant in the zone TZ names.
SYSTEMTIME LocalOf(std::int64_t instant) { return *platform::UtcToLocal(*platform::FromMillis1601(instant)); }

// What a report at a start came to, its moments as minutes of the sample (or "-").
struct Outcome {
    int rc = 0;
    int result = -1;
    int failure = 0;
    int setpoint = 0;
    std::string after;
    std::string until;
    report_figures::Figures figures;

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    return out << "rc " << o.rc << ", result " << o.result << ", failure " << o.failure << " of setpoint " << o.setpoint
               << " from minute " << o.after << " to " << o.until;
}

std::string MinuteOf(std::int64_t instant, std::int64_t firstInstant)
{
    if (instant == 0) return "-";
    return std::to_string(static_cast<double>(instant - firstInstant) / 60000.0);
}

Outcome OutcomeOf(const Made& made, std::int64_t firstInstant)
{
    Outcome o;
    o.rc = made.Run.CreateRc;
    o.result = made.Run.CreateRc == Docwright::CALC_OK ? made.Found.Result : -1;
    o.failure = made.Run.Failure.What;
    o.setpoint = made.Run.Failure.Setpoint;
    o.after = MinuteOf(made.Run.Failure.After, firstInstant);
    o.until = MinuteOf(made.Run.Failure.Until, firstInstant);
    return o;
}

// The report starts tried, in minutes of the sample: every five minutes, and for a night the
// clocks go on, the first clock time after the skipped hour (what the window advises for a time
// typed there), half a minute after the reading before the change.
std::vector<double> Starts(const Night& night, int change)
{
    std::vector<double> starts;
    for (int minute = 5; minute < vesk_sample::kSamples - 5; minute += 5)
        if (WholeSweep() || (minute >= change - 20 && minute <= change + 80)) starts.push_back(minute);
    if (night.skips) starts.push_back(change + 0.5);
    return starts;
}

// The same survey recorded in UTC from the sample's own first reading, by start.
class UtcOutcomes {
public:
    const Outcome& At(double minute)
    {
        auto found = known_.find(minute);
        if (found != known_.end()) return found->second;
        const platform::ScopedEnv zone("TZ", "UTC");
        const std::int64_t first = vesk_sample::RecordingZone{}.FirstSecond;
        const std::int64_t start = InstantOf(first, minute);
        Made made = report_figures::ReportOf(copy_.Path(), [&](VeskReportDef& definition) {
            definition.ReportStart = LocalOf(start);
            definition.ReportEnd = LocalOf(InstantOf(first, vesk_sample::kSamples - 1));
        });
        Outcome o = OutcomeOf(made, InstantOf(first, 0));
        o.figures = made.Found;
        return known_.emplace(minute, o).first->second;
    }

private:
    history_bytes::SampleCopy copy_{"vesk-clock-utc", "utc"};
    std::map<double, Outcome> known_;
};

UtcOutcomes& Utc()
{
    static UtcOutcomes outcomes;
    return outcomes;
}

struct ClockCase {
    Night night;
    int change;
};

void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.night.name << " at minute " << c.change; }

std::vector<ClockCase> Cases()
{
    std::vector<ClockCase> cases;
    for (const Night& night : kNights)
        for (const int change : kChangeMinutes)
            if (WholeSweep() || change == 45 || (change == 120 && night.zone == std::string("Europe/Berlin")))
                cases.push_back({night, change});
    return cases;
}

class LeadInClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(LeadInClockTest, EachStartGivesWhatTheSurveyRecordedInUtcGives)
{
    const ClockCase& c = GetParam();
    const Night& night = c.night;
    // Minute `change` read half a minute before the change.
    const std::int64_t first = night.change - std::int64_t{c.change} * 60 - 30;
    const vesk_sample::RecordingZone recording{night.offsetMs, night.dstStart, night.dstEnd, first};
    const history_bytes::SampleCopy copy("vesk-clock-zone", std::string(night.name) + std::to_string(c.change));
    for (int file = 0; file < 3; ++file) fs::remove(copy.Path() / report_figures::FileName(file));
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(copy.Path().string(), {}, recording));
    const std::vector<double> starts = Starts(night, c.change);
    std::vector<Outcome> references;
    for (const double minute : starts) references.push_back(Utc().At(minute));
    const platform::ScopedEnv zone("TZ", night.zone);
    std::vector<SYSTEMTIME> window;
    for (int minute = 0; minute < vesk_sample::kSamples; ++minute) window.push_back(LocalOf(InstantOf(first, minute)));
    const std::vector<std::int64_t> offsets = report_figures::WindowOffsets(window, first);
    // The window's clock changes between the minute of the change and the next: an hour more or
    // less than the minute that passed.
    const std::int64_t step = platform::ToMillis1601(window[static_cast<std::size_t>(c.change) + 1]) -
                              platform::ToMillis1601(window[static_cast<std::size_t>(c.change)]);
    ASSERT_EQ(step, night.skips ? 61 * 60000 : -59 * 60000) << "no change of the clocks in the window";
    for (std::size_t s = 0; s < starts.size(); ++s) {
        SCOPED_TRACE("start at minute " + std::to_string(starts[s]));
        const Made made = report_figures::ReportOf(copy.Path(), [&](VeskReportDef& definition) {
            definition.ReportStart = LocalOf(InstantOf(first, starts[s]));
            definition.ReportEnd = window.back();
        });
        Outcome got = OutcomeOf(made, InstantOf(first, 0));
        // A start typed in the hour the clock shows twice names two moments: refused as such.
        const std::int64_t start = InstantOf(first, starts[s]);
        constexpr std::int64_t kHour = 3600000;
        const auto same = [](const SYSTEMTIME& a, const SYSTEMTIME& b) {
            return platform::ToMillis1601(a) == platform::ToMillis1601(b);
        };
        if (same(LocalOf(start), LocalOf(start - kHour)) || same(LocalOf(start), LocalOf(start + kHour))) {
            EXPECT_EQ(got.failure, Docwright::CalcFailure::REPEATED_CLOCK) << made.Run.Error;
            continue;
        }
        got.figures = report_figures::AsTheIntactSamplePrints(made.Found, window, offsets);
        const Outcome& utc = references[s];
        EXPECT_TRUE(got == utc) << "recorded by " << night.zone << ": " << got << "\n" << made.Run.Error
                                << "\nin UTC: " << utc << (got.figures == utc.figures ? "" : "\nother figures");
    }
}

INSTANTIATE_TEST_SUITE_P(Nights, LeadInClockTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ClockCase>& param) {
                             return std::string(param.param.night.name) + "_" + std::to_string(param.param.change);
                         });

}  // namespace
