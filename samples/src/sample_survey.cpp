// Readings, history files and report definition of the sample survey.
#include "sample_survey.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "IxorPlugin.h"
#include "quvo_writer.h"

namespace vesk_sample {
namespace {

namespace qw = quvo_writer;
namespace content = ReportTessel::content;

// Steady offset from the setpoint, minutes of lag behind the ramp and overshoot peak of each point.
constexpr double kOffset[kPoints] = {-1.2, -0.6, 0.0, 0.4, 0.9, 1.5, -0.3, 0.6, 0.2, -0.2};
constexpr int kLag[kPoints] = {0, 1, 2, 1, 3, 2, 1, 0, 0, 0};
constexpr double kOvershoot[kPoints] = {2.0, 2.6, 1.4, 3.1, 1.8, 2.2, 2.9, 1.1, 0.8, 0.6};
constexpr double kAmbient = 20.0;
constexpr std::uint64_t kTicksPerMinute = 600;  // ten ticks a second

// Noise of -0.3 to +0.3 in tenths, one draw per reading in the order they are recorded.
std::vector<double> MakeNoise()
{
    std::vector<double> noise(static_cast<std::size_t>(kSamples) * kPoints);
    std::uint32_t state = 20240514u;
    for (double& n : noise) {
        state = state * 1664525u + 1013904223u;
        n = static_cast<double>(static_cast<int>((state >> 16) % 7) - 3) / 10.0;
    }
    return noise;
}

double Noise(int k, int p)
{
    static const std::vector<double> noise = MakeNoise();
    return noise[static_cast<std::size_t>(k) * kPoints + static_cast<std::size_t>(p)];
}

// The furnace without noise: a linear ramp from the previous level, then the new level with a
// rise-and-decay overshoot peaking three minutes after the ramp ends.
double Furnace(int k, int p)
{
    int segment = 0;
    while (segment < 2 && k >= kRampStart[segment + 1]) ++segment;
    const double from = segment == 0 ? kAmbient : kSetpoints[segment - 1] + kOffset[p];
    const double to = kSetpoints[segment] + kOffset[p];
    const double t = static_cast<double>(k - kRampStart[segment] - kLag[p]);
    const double ramp = kRampMinutes[segment];
    if (t < 0) return from;
    if (t < ramp) return from + (to - from) * t / ramp;
    const double u = (t - ramp) / 3.0;
    return to + kOvershoot[p] * u * std::exp(1.0 - u);
}

}  // namespace

SYSTEMTIME At(int minute)
{
    const std::int64_t ms = platform::ToMillis1601(SYSTEMTIME{2024, 5, 0, 14, 6, 0, 0, 0}) +
                            static_cast<std::int64_t>(minute) * 60000;
    return *platform::FromMillis1601(ms);
}

std::string Stamp(int minute)
{
    const SYSTEMTIME t = At(minute);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

double Reading(int k, int p) { return std::round((Furnace(k, p) + Noise(k, p)) * 10.0) / 10.0; }

bool WriteSurveyFolder(const std::string& folder) { return WriteSurveyFolder(folder, RecordingFaults{}); }

bool WriteSurveyFolder(const std::string& folder, const RecordingFaults& faults)
{
    return WriteSurveyFolder(folder, faults, RecordingZone{});
}

bool WriteSurveyFolder(const std::string& folder, const RecordingFaults& faults, const RecordingZone& zone)
{
    // Every file begins one interval before its first sample, with the reading the recorder held
    // then: the first at 05:59 with the 06:00 reading, each later one at the previous file's last
    // sample, so the files together hold one reading a minute from 06:00 to 10:59.
    // Ticks from 1 January 2024 to the first reading, less that interval.
    if (zone.FirstSecond < 60) return false;
    std::uint64_t start = static_cast<std::uint64_t>(zone.FirstSecond) * (kTicksPerMinute / 60) - kTicksPerMinute;
    std::uint32_t segment = 0;
    const auto stopped = [&](int k) { return faults.stopped && faults.stopped(k); };
    // A minute between two readings of a slower interval.
    const auto between = [&](int k) { return faults.everyMinutes && k % std::max(1, faults.everyMinutes(k)) != 0; };
    for (std::uint32_t file = 0; static_cast<int>(file) * kSamplesPerFile < kSamples; ++file) {
        int k = static_cast<int>(file) * kSamplesPerFile;
        const int end = std::min(k + kSamplesPerFile, kSamples);
        // A file begins with the first minute the recorder was running.
        while (k < end && (stopped(k) || between(k))) {
            start += kTicksPerMinute;
            ++k;
        }
        if (k == end) continue;
        const int setBack = faults.setBack ? faults.setBack(static_cast<int>(file)) : 0;
        start -= static_cast<std::uint64_t>(setBack) * kTicksPerMinute;
        // A recorder whose clock is set back begins a new time segment: only that tells its
        // readings apart from a file whose start was damaged.
        if (setBack > 0) ++segment;
        qw::Options o;
        o.startTix = start;
        o.timeSegment = segment;
        o.hist.ticksPerSecond = 10;
        o.hist.baseYear = 2024;
        o.interval = kTicksPerMinute;
        o.seg.interval1 = kTicksPerMinute;
        o.seg.interval2 = kTicksPerMinute;
        o.seg.instrument = u"Furnace 1";
        o.seg.groupname = u"Survey";
        o.seg.tzValue = static_cast<std::uint32_t>(zone.OffsetMs);
        o.seg.tzdststart = zone.DstStart;
        o.seg.tzdstend = zone.DstEnd;
        o.seg.tzFlag = zone.DstStart.empty() ? 0 : 1;
        o.samplesPerBlock = 50;
        for (int p = 0; p < kPoints; ++p) {
            qw::Point point;
            point.number = static_cast<std::uint16_t>(p + 1);
            point.doubles = !faults.singles;
            point.width = faults.singles ? 4 : 8;
            const std::string name = "TC " + std::to_string(p + 1);
            point.descriptor = std::u16string(name.begin(), name.end());
            o.points.push_back(point);
        }
        qw::Writer w(o);
        const auto state = [&](int i) {
            qw::State s;
            for (int p = 0; p < kPoints; ++p) {
                s.values.push_back(faults.value ? faults.value(i, p, Reading(i, p)) : Reading(i, p));
                s.valueStatus.push_back(faults.status ? faults.status(i, p) : 0);
            }
            return s;
        };
        w.Begin(state(k > 0 ? k - 1 : 0));
        std::uint64_t pause = 0;    // the minutes stopped since the last sample
        std::uint64_t skipped = 0;  // the minutes of a slower interval since the last sample
        for (; k < end; ++k) {
            if (stopped(k)) {
                pause += kTicksPerMinute;
                continue;
            }
            if (between(k)) {
                skipped += kTicksPerMinute;
                continue;
            }
            if (w.Interval() != kTicksPerMinute + skipped) w.SetInterval(kTicksPerMinute + skipped);
            if (pause != 0) w.NewBlock(pause);
            pause = 0;
            skipped = 0;
            w.Sample(state(k));
        }
        const int late = faults.closedAfter ? faults.closedAfter(static_cast<int>(file)) : 0;
        w.FinishAt(w.AbsTime() + static_cast<std::uint64_t>(std::max(0, late)) * kTicksPerMinute, 0, 0);
        if (!w.Save(folder + "/" + qw::FileName("T", 1, 0, 1, file))) return false;
        start = w.AbsTime() + pause + skipped;
    }
    return true;
}

ReportTessel::VeskReportDef Definition(const std::string& folder, const std::string& pdfFolder)
{
    using ReportTessel::VeskReportDef;
    VeskReportDef def;
    def.ProfileName = "Sample survey";
    def.ReportNumber = "TUS-2024-0514";
    def.CustomerName = "Northfield Heat Treatment Ltd";
    def.CustomerAddress = "12 Foundry Lane, Sheffield S9 2RX";
    def.ApplianceId = "Furnace 1";
    def.ApplianceManufacturer = "Kelmet Thermal";
    def.ApplianceModel = "KT-1200 box furnace";
    def.ApplianceSerial = "KT12-0457";
    def.ApplianceClass = "2";
    def.TestSpecification = "AMS2750, class 2";
    def.Engineer = "A. Lindqvist";
    def.GeneratedBy = "Vesk";
    def.InstrumentType = "Type B";
    def.CompanyName = "Vesk Pyrometry Services";
    def.CompanyAddress = "Unit 4, Riverside Park, Leeds LS10 1AB";
    def.CompanyInfo1 = "Temperature uniformity surveys and instrument calibration";
    def.CompanyInfo2 = "www.example.com";
    def.FooterLeft = "Calvane $Version";
    def.ApplianceType = 0;
    def.Size1 = 1.2;
    def.Size2 = 0.9;
    def.Size3 = 1.5;
    def.DimensionUnit = "m";
    def.MonitoringThreshold = 50.0;
    def.StablePeriod = 30.0;
    // No next survey is due for a sample; the front page leaves that line empty.
    def.SurveyDate = platform::kTimeNotSet;
    def.PageFormatName = "A4";
    // The profile's language and formats, which the program applies when the survey is loaded.
    def.ReportLanguage = "English";
    def.DateFormat = "yyyy-MM-dd";
    def.TimeFormat = "24H";
    def.TemperatureUnit = "°C";
    def.FloatPrecision = 1;
    def.SetpointAV = {255, 16711680, 1};
    def.PdfFilePath = pdfFolder;
    def.ReportTargets = 1;
    // Front and header pages, summary and data tables, a chart per setpoint, the summary chart,
    // BAC5621, ramp-up and lag times, the control thermocouples.
    def.ReportContent = content::kHeaderPages | content::kSummary | content::kSetpointCharts | content::kSummaryChart |
                        content::kBac5621 | content::kRampUpTimes | content::kLagTimes | content::kControlTables;
    def.TestInstrument = {"Yokogawa GP20", "S5T912345", "CAL-24-0311", At(60 * 24 * 200)};  // 2024-11-30
    def.SampleStep = 5;
    // The period a connection to the folder proposes: its first to its last reading.
    def.ReportStart = At(0);
    def.ReportEnd = At(kSamples - 1);
    def.DataSource1.SourceType = SOURCE_TYPE_QUVO;
    def.DataSource1.UseCustomArchive = 1;
    def.DataSource1.CustomArchive = folder;
    def.DataSource1.InstrumentName = "Furnace 1(1)";
    def.DataSource1.GroupName = "Survey(1)";
    def.SetupNoteList = {"Thermocouples placed as in the appliance drawing, 50 mm from the walls."};
    def.ControllerOffsetList = {{"Controller", 0.0, 0.0}, {"Over-temperature", 0.0, 0.0}};
    def.ApplianceInstrumentList = {{"Eurotherm 3508", "EU3508-22817", "Control instrument", At(-60 * 24 * 30)},
                                   {"Eurotherm 2132", "EU2132-10455", "Over-temperature instrument", At(-60 * 24 * 30)}};
    def.TemperatureRangeList = {{300.0, 900.0, "2", 5.0, -5.0}};
    def.EngineerCommentList = {"Survey made with the load space empty; door closed throughout."};
    for (int p = 0; p < kPoints; ++p) {
        VeskReportDef::Thermocouple tc;
        // Each kind numbered from 0, as the channel pages number them: TC1-TC8, CTC1 and CTC2.
        tc.SequenceNumber = p < kSurveyTcs ? p : p - kSurveyTcs;
        tc.Type = p < kSurveyTcs ? VeskReportDef::Thermocouple::TYPE_NORMAL : VeskReportDef::Thermocouple::TYPE_CONTROL;
        tc.Channel = "TC " + std::to_string(p + 1) + "(" + std::to_string(p + 1) + ")";
        tc.Serial = "N-24-" + std::to_string(1001 + p);
        static const char* const kPositions[kPoints] = {
            "Front top left", "Front top right", "Front bottom left", "Front bottom right", "Rear top left",
            "Rear top right", "Rear bottom left", "Rear bottom right", "Control zone 1", "Control zone 2"};
        tc.PositionComment = kPositions[p];
        def.TcList.push_back(tc);
    }
    for (int s = 0; s < 3; ++s) {
        def.SetpointList.push_back({s, "", kSetpoints[s], kTolerance, -kTolerance});
        // Stable ten minutes after every survey thermocouple is within tolerance.
        SYSTEMTIME delay = platform::kTimeNotSet;
        delay.wMinute = 10;
        def.StabilityStartDefList.push_back({s, 1, delay});
        for (int p = 0; p < kSurveyTcs; ++p) def.TrendLineList.push_back({1, s, p, 0});
        for (int c = 0; c < kControlTcs; ++c) def.TrendLineList.push_back({1, s, c, 1});
    }
    def.BAC5621Analysis.Enabled = 1;
    // TC1 against CTC1 and TC8 against CTC2.
    def.BAC5621Analysis.CompareList = {{0, 0}, {7, 1}};
    return def;
}

}  // namespace vesk_sample
