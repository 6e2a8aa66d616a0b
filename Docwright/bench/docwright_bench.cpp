// Benchmark of the survey computations: 40 thermocouples, 3 setpoints with automatic stability
// criteria, 1-second readings over 1 to 7 days (3 by default), read from memory through the
// computations' own reading interface (so the figure is the computation's, not a plug-in's).
// With --window-search: the automatic window search alone on 100,000 readings, noisy and
// repeating, against the previous scan in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Docwright/AutoWindow.h"
#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"
#include "platform/bench_args.h"
#include "platform/systemtime.h"
#include "previous_window_search.h"

namespace {

using ReportTessel::VeskReportDef;

// Readings held per tag, answered like the history plug-ins: both ends included, whole seconds;
// lent in place with integer times, as the data engine lends its cache.
class MemoryCalc final : public Docwright::SurveyCalc {
public:
    // The four vectors run in parallel: index i is the same reading in each, so a position found
    // in `seconds` serves for the other three. They must keep equal lengths, and `seconds` must
    // stay sorted for the binary searches in Span.
    struct Recorded {
        std::vector<std::int64_t> seconds;  // whole seconds since 1601, ascending
        std::vector<std::int64_t> times;    // the same in milliseconds
        std::vector<double> values;
        std::vector<Fetchwell::DataValue> readings;
    };
    // Keyed by the name Docwright::TcTagName gives. Record fills it and main registers the tags by
    // the same call, so the lookups in the overrides below match.
    std::map<std::string, Recorded> data;

protected:
    bool HasSource(const std::string& tag) const override { return data.count(tag) != 0; }

    // Appends to `out` and leaves what it already holds. A tag missing from `data` makes at()
    // throw, where HasSource just answers false.
    int ReadRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                     std::vector<Fetchwell::DataValue>* out) override
    {
        const Recorded& r = data.at(tag);
        const auto [begin, end] = Span(r, from, to);
        if (end > begin) out->insert(out->end(), r.readings.begin() + begin, r.readings.begin() + end);
        return 0;
    }

    // Copies nothing: the result points straight into the vectors of `data`, which must not be
    // resized or erased while a computation uses it. The sample buffer stays unused because there
    // is nothing to store.
    int ViewRecorded(const std::string& tag, std::int64_t from, std::int64_t to, Fetchwell::SampleBuffer*,
                     Docwright::Readings* out) override
    {
        const Recorded& r = data.at(tag);
        const auto [begin, end] = Span(r, from, to);
        // With `from` later than `to`, `end` can lie before `begin`; without this check the
        // negative difference would turn into a huge unsigned count. Such a range gives a count of
        // 0.
        const std::size_t count = end > begin ? static_cast<std::size_t>(end - begin) : 0;
        *out = Docwright::Readings{r.times.data() + begin, r.values.data() + begin, count, nullptr};
        return 0;
    }

private:
    // Turns a range in milliseconds into a half-open pair of positions. Both limits are cut to
    // whole seconds first: 10,500 to 12,900 becomes 10 to 12 and takes the readings of seconds 10,
    // 11 and 12. Equal limits still find the one reading of that second, because upper_bound goes
    // one past it.
    static std::pair<std::ptrdiff_t, std::ptrdiff_t> Span(const Recorded& r, std::int64_t from, std::int64_t to)
    {
        const std::int64_t first = from / 1000;
        const std::int64_t last = to / 1000;
        return {std::lower_bound(r.seconds.begin(), r.seconds.end(), first) - r.seconds.begin(),
                std::upper_bound(r.seconds.begin(), r.seconds.end(), last) - r.seconds.begin()};
    }
};

// A furnace climbing to 300, 500 and 700 degrees, each held for most of a third of the survey,
// read by 40 thermocouples with their own offsets and 0.1-degree noise.
void Record(MemoryCalc& calc, const VeskReportDef& def, int seconds)
{
    // Three days are 259,200 seconds, so each phase lasts 86,400.
    const int phase = seconds / 3;
    // The fixed seed gives the same readings in every run of a build, so timings compare like with
    // like. The one generator is shared by all thermocouples, so changing their order or number
    // changes the noise of those that follow.
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0.0, 0.4);
    const std::int64_t start = platform::ToMillis1601(def.ReportStart);
    // Phase `part` climbs from levels[part] to levels[part + 1]; the last three must equal the
    // setpoints in main.
    const double levels[] = {20.0, 300.0, 500.0, 700.0};
    for (const VeskReportDef::Thermocouple& tc : def.TcList) {
        MemoryCalc::Recorded& r = calc.data[Docwright::TcTagName(def, tc)];
        r.seconds.resize(static_cast<std::size_t>(seconds));
        r.times.resize(static_cast<std::size_t>(seconds));
        r.values.resize(static_cast<std::size_t>(seconds));
        r.readings.resize(static_cast<std::size_t>(seconds));
        // Runs from -0.2 to 0.2 in steps of 0.05 and repeats after nine thermocouples.
        const double offset = 0.05 * (tc.SequenceNumber % 9) - 0.2;
        for (int i = 0; i < seconds; ++i) {
            // When `seconds` is no multiple of three, the readings left over would make a fourth
            // phase and index past `levels`. With 100 seconds a phase is 33, and i = 99 would give
            // 3; the limit keeps it in the last phase.
            const int part = std::min(i / phase, 2);
            const double since = static_cast<double>(i - part * phase);
            const double from = levels[part];
            const double target = levels[part + 1];
            // An exponential approach with a time constant of 1,800 s for sequence number 0 and
            // 3,360 s for 39, so the thermocouples reach the band at different times. In the first
            // phase, number 0 stands at 20 at the start and near 197 after 1,800 s, with 63% of
            // the climb done.
            const double level = target + (from - target) * std::exp(-since / (1800.0 + 40.0 * tc.SequenceNumber));
            const std::int64_t ms = start + std::int64_t{i} * 1000;
            const auto at = static_cast<std::size_t>(i);
            r.seconds[at] = ms / 1000;
            r.times[at] = ms;
            // Rounded to tenths after the offset and noise are added, so many neighbouring
            // readings are exactly equal.
            r.values[at] = std::round((level + offset + noise(random)) * 10.0) / 10.0;
            r.readings[at] = {r.values[at], *platform::FromMillis1601(ms)};
        }
    }
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The fastest of `runs` calls of f, in seconds.
template <class F>
double Fastest(int runs, F&& f)
{
    // Larger than any real timing, so the first run replaces it; with no runs it would be returned
    // as it is.
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto begin = std::chrono::steady_clock::now();
        f();
        best = std::min(best, Seconds(begin));
    }
    return best;
}

// The automatic window search on 100,000 one-second readings at a 5-degree band: 0.1-degree
// noise, and a recorder repeating 700.0, 700.1, 700.2 (every third window ties), with windows of
// 10 minutes and 8 hours; the current search and the previous scan on the same readings.
int WindowSearchBench()
{
    constexpr std::size_t kReadings = 100000;
    std::mt19937_64 random(11);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::vector<double> noisy(kReadings);
    std::vector<double> repeating(kReadings);
    for (std::size_t i = 0; i < kReadings; ++i) {
        noisy[i] = std::round((700.0 + noise(random)) * 10.0) / 10.0;
        repeating[i] = 700.0 + 0.1 * static_cast<double>(i % 3);
    }
    // Evenly spaced times in milliseconds: the first reading at 0, then one every 1,000, the last
    // at 99,999,000.
    const Docwright::SampleTimes times{0, 1000, static_cast<std::int64_t>(kReadings - 1) * 1000};
    std::printf("window search, %zu readings a second apart, band 695 .. 705 (fastest of 3):\n", kReadings);
    std::printf("  %-10s %8s %12s %12s %12s\n", "readings", "window", "now [ms]", "previous [ms]", "same start");
    for (const std::int64_t windowSeconds : {600, 28800}) {
        for (const auto* series : {&noisy, &repeating}) {
            // Buffers kept from search to search, as a report's calculation keeps them.
            Docwright::WindowScratch scratch;
            Docwright::WindowSearch now;
            const double nowSeconds = Fastest(3, [&] {
                now = Docwright::FindFlattestWindow(series->data(), series->size(), times, 0, times.Last,
                                                    windowSeconds * 1000, 695.0, 705.0, scratch);
            });
            std::ptrdiff_t previous = -1;
            // The previous scan runs once on the repeating readings with the 8-hour window and
            // three times in the other cases. Its means and steps are worked out inside the timed
            // call, so they count towards its figure.
            const double previousSeconds = Fastest(series == &repeating && windowSeconds > 600 ? 1 : 3, [&] {
                std::vector<double> m;
                std::vector<double> d;
                Docwright::ForwardMeans(*series, m);
                Docwright::AbsoluteSteps(m, d);
                // This scan takes the window as a number of readings, which equals the seconds
                // only because the readings are one second apart; the current search takes
                // milliseconds.
                previous = PreviousWindowSearch::LowestScoreWindow(*series, d, static_cast<std::size_t>(windowSeconds),
                                                                   kReadings, 695.0, 705.0);
            });
            if (now.Code != Docwright::CALC_OK) {
                std::fprintf(stderr, "the window search found no window (code %d)\n", now.Code);
                return 1;
            }
            // Both starts are positions in the series. A difference is only printed and leaves the
            // exit status at 0.
            const bool same = previous == static_cast<std::ptrdiff_t>(now.Start);
            std::printf("  %-10s %8lld %12.2f %12.2f %12s\n", series == &noisy ? "noisy" : "repeating",
                        static_cast<long long>(windowSeconds), nowSeconds * 1e3, previousSeconds * 1e3,
                        same ? "yes" : "no");
        }
    }
    return 0;
}

}  // namespace

constexpr const char* kUsage =
    "usage: docwright_bench [days] [--window-search]\n"
    "  days             days of one-second readings held in memory, 1 to 7 (default 3); the\n"
    "                   three setpoints share them\n"
    "  --window-search  time the automatic window search alone instead, now and as it was\n";

// Ends with the parser's status when that is 0 or more, 2 for a bad number of days, 1 when a
// computation fails and 0 otherwise.
int main(int argc, char** argv)
{
    std::string daysText = "3";
    bool windowSearch = false;
    if (const int status =
            platform::BenchArgs(kUsage).Plain(&daysText).Flag("--window-search", &windowSearch).Parse(argc, argv);
        status >= 0)
        return status;
    int days = 0;
    if (!platform::ParseWhole(daysText, 1, 7, days)) {
        std::fprintf(stderr, "days is a whole number from 1 to 7\n%s", kUsage);
        return 2;
    }
    // The days are checked before this, so a bad number ends the program even though the window
    // search doesn't use them.
    if (windowSearch) return WindowSearchBench();
    const int seconds = days * 86400;
    VeskReportDef def;
    def.ReportStart = SYSTEMTIME{2024, 3, 0, 11, 0, 0, 0, 0};
    // The end is the last reading itself, not the midnight after it, since both ends of a range
    // are included: one day runs from 00:00:00 to 23:59:59 on 11 March.
    def.ReportEnd = *platform::FromMillis1601(platform::ToMillis1601(def.ReportStart) + std::int64_t{seconds - 1} * 1000);
    def.MonitoringThreshold = 50.0;
    def.StablePeriod = 30.0;
    def.DataSource1.InstrumentName = "Furnace";
    def.DataSource1.GroupName = "Load";
    def.UseTcCorrection = 1;
    for (int i = 0; i < 40; ++i) {
        VeskReportDef::Thermocouple tc;
        tc.SequenceNumber = i;
        tc.Channel = "TC" + std::to_string(i + 1);
        def.TcList.push_back(tc);
        def.TcCorrectionList.push_back({i % 3, i, 0.1});
    }
    // The same levels that Record holds; a setpoint changed only here would no longer have
    // readings that settle at it.
    const double setpoints[] = {300.0, 500.0, 700.0};
    for (int i = 0; i < 3; ++i) {
        def.SetpointList.push_back(VeskReportDef::Setpoint{i, "", setpoints[i], 10.0, -10.0});
        // Kind 2 is the automatic start, so no time is given: the computation has to find it.
        def.StabilityStartDefList.push_back(VeskReportDef::StabilityStartDef{i, 2, platform::kTimeNotSet});
    }

    MemoryCalc calc;
    // Recording is done once, before any timing, and every run reads the same data.
    Record(calc, def, seconds);
    double best = 1e9;
    int rc = Docwright::CALC_OK;
    for (int run = 0; run < 3 && rc == Docwright::CALC_OK; ++run) {
        // Each run starts afresh with Begin and registers its tags again, outside the timed part.
        // ComputeSetpoints must come before the deviations, which are taken over the stable
        // periods it finds.
        calc.Begin(&def);
        for (const VeskReportDef::Thermocouple& tc : def.TcList) calc.AddTcTag(Docwright::TcTagName(def, tc), &tc);
        const auto begin = std::chrono::steady_clock::now();
        rc = calc.ComputeSetpoints();
        std::vector<std::string> tags;
        for (const auto& entry : calc.TcTags()) tags.push_back(entry.first);
        for (const auto& [number, result] : calc.Setpoints()) {
            std::vector<Fetchwell::DeviationInfo> deviations;
            // Keeps the first failure: once `rc` is not CALC_OK, the remaining setpoints are
            // passed over and the outer loop ends too.
            rc = rc != Docwright::CALC_OK ? rc
                         : calc.ComputeDeviations(&deviations, tags, result->StableStart, result->StableEnd,
                                                  result->Setpoint->Value, number, false);
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        best = std::min(best, elapsed);
    }
    // A computation that failed has no time worth printing.
    if (rc != Docwright::CALC_OK) {
        std::string error;
        calc.GetErrorText(&error);
        std::fprintf(stderr, "the computation failed with %d: %s\n", rc, error.c_str());
        return 1;
    }
    // These are the results of the last run, still held by `calc`. They go to stderr, which leaves
    // only the timing line on stdout.
    for (const auto& [number, result] : calc.Setpoints()) {
        const auto& info = result->PeriodInfo;
        const SYSTEMTIME crossed = calc.FromInstantMs(info.FirstCrossTime);
        const SYSTEMTIME stable = calc.FromInstantMs(result->StableStart);
        const SYSTEMTIME firstStable = calc.FromInstantMs(info.FirstStableTime);
        std::fprintf(stderr, "setpoint %d: first cross %02u:%02u day %u, stable %02u:%02u:%02u day %u (first window %s %02u:%02u:%02u)\n",
                     number, unsigned{crossed.wHour}, unsigned{crossed.wMinute}, unsigned{crossed.wDay},
                     unsigned{stable.wHour}, unsigned{stable.wMinute}, unsigned{stable.wSecond}, unsigned{stable.wDay},
                     info.FirstStableTag.c_str(), unsigned{firstStable.wHour}, unsigned{firstStable.wMinute},
                     unsigned{firstStable.wSecond});
    }
    // The 40 and the 3 are fixed text and have to follow the loops above that fill the definition.
    std::printf("40 thermocouples, 3 setpoints (automatic), %d days of 1-second readings: %.3f s (best of 3)\n", days,
                best);
    return 0;
}
