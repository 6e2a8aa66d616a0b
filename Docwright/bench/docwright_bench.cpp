// Benchmark of the survey computations: 40 thermocouples, 3 setpoints with automatic stability
// criteria, 1-second readings over 3 days, read from memory through the computations' own
// reading interface (so the figure is the computation's, not a plug-in's).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"
#include "platform/bench_args.h"
#include "platform/systemtime.h"

namespace {

using ReportTessel::VeskReportDef;

// Readings held per tag, answered like the history plug-ins: both ends included, whole seconds.
class MemoryCalc final : public Docwright::SurveyCalc {
public:
    struct Recorded {
        std::vector<std::int64_t> seconds;  // whole seconds since 1601, ascending
        std::vector<Fetchwell::DataValue> readings;
    };
    std::map<std::string, Recorded> data;

protected:
    bool HasSource(const std::string& tag) const override { return data.count(tag) != 0; }

    int ReadRecorded(const std::string& tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                     std::vector<Fetchwell::DataValue>* out) override
    {
        const Recorded& r = data.at(tag);
        const std::int64_t first = Docwright::InstantMs(*from) / 1000;
        const std::int64_t last = Docwright::InstantMs(*to) / 1000;
        const auto begin = std::lower_bound(r.seconds.begin(), r.seconds.end(), first) - r.seconds.begin();
        const auto end = std::upper_bound(r.seconds.begin(), r.seconds.end(), last) - r.seconds.begin();
        if (end > begin) out->insert(out->end(), r.readings.begin() + begin, r.readings.begin() + end);
        return 0;
    }
};

// A furnace climbing to 300, 500 and 700 degrees, each held for most of a day, read by 40
// thermocouples with their own offsets and 0.1-degree noise.
void Record(MemoryCalc& calc, const VeskReportDef& def, int seconds)
{
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0.0, 0.4);
    const std::int64_t start = platform::ToMillis1601(def.ReportStart);
    const double levels[] = {20.0, 300.0, 500.0, 700.0};
    for (const VeskReportDef::Thermocouple& tc : def.TcList) {
        MemoryCalc::Recorded& r = calc.data[Docwright::TcTagName(def, tc)];
        r.seconds.resize(static_cast<std::size_t>(seconds));
        r.readings.resize(static_cast<std::size_t>(seconds));
        const double offset = 0.05 * (tc.SequenceNumber % 9) - 0.2;
        for (int i = 0; i < seconds; ++i) {
            const int day = std::min(i / 86400, 2);
            const double phase = static_cast<double>(i - day * 86400);
            const double from = levels[day];
            const double target = levels[day + 1];
            const double level = target + (from - target) * std::exp(-phase / (1800.0 + 40.0 * tc.SequenceNumber));
            const std::int64_t ms = start + std::int64_t{i} * 1000;
            r.seconds[static_cast<std::size_t>(i)] = ms / 1000;
            r.readings[static_cast<std::size_t>(i)] = {
                std::round((level + offset + noise(random)) * 10.0) / 10.0, *platform::FromMillis1601(ms)};
        }
    }
}

}  // namespace

constexpr const char* kUsage =
    "usage: docwright_bench [days]\n"
    "  days  days of one-second readings held in memory (default 3)\n";

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (platform::IsOption(argv[i])) return platform::ExitWithUsage(argv[i], kUsage);
    }
    const int days = argc > 1 ? std::atoi(argv[1]) : 3;
    const int seconds = days * 86400;
    VeskReportDef def;
    def.ReportStart = SYSTEMTIME{2024, 3, 0, 11, 0, 0, 0, 0};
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
    const double setpoints[] = {300.0, 500.0, 700.0};
    for (int i = 0; i < 3; ++i) {
        def.SetpointList.push_back(VeskReportDef::Setpoint{i, "", setpoints[i], 10.0, -10.0});
        def.StabilityStartDefList.push_back(VeskReportDef::StabilityStartDef{i, 2, platform::kTimeNotSet});
    }

    MemoryCalc calc;
    Record(calc, def, seconds);
    double best = 1e9;
    int rc = 0;
    for (int run = 0; run < 3; ++run) {
        calc.Begin(&def);
        for (const VeskReportDef::Thermocouple& tc : def.TcList) calc.AddTcTag(Docwright::TcTagName(def, tc), &tc);
        const auto begin = std::chrono::steady_clock::now();
        rc = calc.ComputeSetpoints();
        std::vector<std::string> tags;
        for (const auto& entry : calc.TcTags()) tags.push_back(entry.first);
        for (const auto& [number, result] : calc.Setpoints()) {
            std::vector<Fetchwell::DeviationInfo> deviations;
            rc = rc != 0 ? rc
                         : calc.ComputeDeviations(&deviations, tags, &result->StableStart, &result->StableEnd,
                                                  result->Setpoint->Value, number, false);
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        best = std::min(best, elapsed);
    }
    std::fprintf(stderr, "result %d\n", rc);
    for (const auto& [number, result] : calc.Setpoints()) {
        const auto& info = result->PeriodInfo;
        std::fprintf(stderr, "setpoint %d: first cross %02u:%02u day %u, stable %02u:%02u:%02u day %u (first window %s %02u:%02u:%02u)\n",
                     number, unsigned{info.FirstCrossTime.wHour}, unsigned{info.FirstCrossTime.wMinute},
                     unsigned{info.FirstCrossTime.wDay}, unsigned{result->StableStart.wHour},
                     unsigned{result->StableStart.wMinute}, unsigned{result->StableStart.wSecond},
                     unsigned{result->StableStart.wDay}, info.FirstStableTag.c_str(),
                     unsigned{info.FirstStableTime.wHour}, unsigned{info.FirstStableTime.wMinute},
                     unsigned{info.FirstStableTime.wSecond});
    }
    std::printf("40 thermocouples, 3 setpoints (automatic), %d days of 1-second readings: %.3f s (best of 3)\n", days,
                best);
    return rc == 0 ? 0 : 1;
}
