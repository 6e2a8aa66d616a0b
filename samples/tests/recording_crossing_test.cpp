// Where the first setpoint's crossing lies when the report period does not begin below its band:
// recordings of the sample's survey written by the history writer, each with one thing changed
// (the report start, where the recording begins, a file missing, a reading that begins warm),
// read in place through the direct history plug-in and the report creator. A report is made
// from every recording that holds the furnace's way to the setpoint, or begins with it there and
// lacks nothing before; every other is refused, naming what is missing and when, never a file
// that is whole as the damaged one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Docwright/Docwright.h"
#include "Docwright/SurveyCalc.h"
#include "Tessel/TableElements.h"
#include "data_check.h"
#include "Fetchwell/SourceKinds.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "IxorPlugin.h"
#include "history_bytes.h"
#include "report_figures.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "sample_report.h"
#include "sample_survey.h"
#include "VeskWizard/DataSourceRules.h"
#include "VeskWizard/PrintingNotices.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {
namespace fs = std::filesystem;
using Docwright::CalcFailure;
using ReportTessel::VeskReportDef;
using vesk_sample::At;
using vesk_sample::Stamp;

std::string FileName(int file) { return "T_000001000100000" + std::to_string(file) + ".quvo"; }

// The sample's hold of 400 once settled (minutes 60 to 99), again and again: a furnace at 400.
double Holding(int k, int p) { return vesk_sample::Reading(60 + ((k % 40) + 40) % 40, p); }

// What the recording holds: the sample's own folder, or one written anew with these faults.
struct Recording {
    std::optional<vesk_sample::RecordingFaults> faults = {};  // none: the shipped sample's files
    std::vector<int> removed = {};                         // files (0 to 2) taken out of it
    // Anything else done to the folder once written (a file cut, another survey beside it).
    std::function<void(const fs::path&)> change = {};
};

struct CrossingCase {
    const char* name;
    Recording recording;
    std::function<void(VeskReportDef&)> adjust = {};
    // Made: the ramp-up of each setpoint as printed. Refused: told is the failure's kind, and
    // the text holds says.
    bool made = false;
    std::vector<std::string> rampUp = {};
    bool approachTold = false;  // made: Print tells the first setpoint's approach was not recorded
    CalcFailure::Kind told = CalcFailure::NONE;
    int setpoint = 0;
    int after = -1;  // the failure's After, by the sample's minute (-1: not asserted)
    int until = -1;  // the failure's Until, likewise
    std::vector<std::string> says = {};
    std::vector<int> files = {};  // the history files the text names (0 to 2); no other
    std::string once = {};        // said exactly once, when given
    std::string never = {};       // not said, when given
    // What the data source page's check lists over the report period (or from `from`): nothing
    // where Print makes the report with no break or refuses for the setpoint alone, else the
    // stretch Print names, with the same cause.
    struct Check {
        int from = -1;                         // the check's start, by the sample's minute; -1: the report start
        std::optional<HdaFaultKind> kind = {};  // none: no finding at all
        std::vector<int> points = {};          // the 1-based points it hits; empty: every one
        int after = -1;                        // the last reading before it; -1: none
        int until = -1;                        // the first reading after it
        int file = -1;                         // the file the readings go on in (0 to 2)
        int previous = -1;                     // the file they stop in, when another; -1: none
        bool earlierMissing = false;           // the recorder wrote files before `file` that are not there
        // Points may have one finding more, of a sample spacing other than the recorder's (code
        // 1), as the readings a damaged file leaves show; at least one has.
        bool spacing = false;
    };
    std::vector<Check> checks = {Check{}};
};

void PrintTo(const CrossingCase& c, std::ostream* out) { *out << c.name; }

vesk_sample::RecordingFaults Faults(std::function<void(vesk_sample::RecordingFaults&)> set)
{
    vesk_sample::RecordingFaults faults;
    set(faults);
    return faults;
}

// The recorder started at 06:45 with the furnace holding at 400 until the ramp to 600.
vesk_sample::RecordingFaults StartedHolding()
{
    return Faults([](vesk_sample::RecordingFaults& f) {
        f.stopped = [](int k) { return k < 45; };
        f.value = [](int k, int p, double reading) { return k < 100 ? Holding(k, p) : reading; };
    });
}

// The furnace held at `low` from minute 10 (reached in five minutes from 20 °C), then heated to
// 400 as the sample heats from minute 100; setpoints low and 400 with the threshold given.
std::function<void(VeskReportDef&)> LowSetpoint(double low, double threshold)
{
    return [low, threshold](VeskReportDef& d) {
        d.MonitoringThreshold = threshold;
        d.SetpointList = {{0, "", low, 5.0, -5.0}, {1, "", 400.0, 5.0, -5.0}};
        SYSTEMTIME delay = platform::kTimeNotSet;
        delay.wMinute = 10;
        d.StabilityStartDefList = {{0, 1, delay}, {1, 1, delay}};
        d.TrendLineList.clear();
    };
}
vesk_sample::RecordingFaults HeldLowThen400(double low)
{
    return Faults([low](vesk_sample::RecordingFaults& f) {
        f.value = [low](int k, int p, double) {
            const double offset = p < vesk_sample::kSurveyTcs ? 0.1 * (p % 4) : 0.0;
            double level = 20.0;
            if (k >= 10 && k < 15) level = 20.0 + (low - 20.0) * (k - 10) / 5.0;
            else if (k >= 15 && k < 100) level = low;
            else if (k >= 100 && k < 140) level = low + (400.0 - low) * (k - 100) / 40.0;
            else if (k >= 140) level = 400.0;
            return std::round((level + offset) * 10.0) / 10.0;
        };
    });
}

// The history file `file` of the folder cut after `bytes` bytes, as a copy interrupted or a card
// pulled leaves it.
std::function<void(const fs::path&)> CutFile(int file, std::function<std::size_t(const std::string&)> bytes)
{
    return [file, bytes](const fs::path& folder) {
        const fs::path path = folder / FileName(file);
        const std::string all = history_bytes::Bytes(path);
        history_bytes::Write(path, all.substr(0, std::min(all.size(), bytes(all))));
    };
}

// The start header of history file `file` moved by `seconds`, its checksum written to fit.
std::function<void(const fs::path&)> MoveStartBy(int file, int seconds)
{
    return [file, seconds](const fs::path& folder) {
        const fs::path path = folder / FileName(file);
        history_bytes::Write(path, history_bytes::MoveStart(history_bytes::Bytes(path), 10LL * seconds));
    };
}

// History file `file` of the folder damaged after the folder was indexed: the bytes from `from`
// to `to` (of its length) zeroed, its size and modification time kept, as a file written over in
// place on the card leaves it. The index's entry for it still matches by size and time.
std::function<void(const fs::path&)> DamagedAfterIndexing(int file,
                                                          std::function<std::size_t(const std::string&)> from,
                                                          std::function<std::size_t(const std::string&)> to)
{
    return [file, from, to](const fs::path& folder) {
        (void)data_check::Findings(folder);
        const fs::path path = folder / FileName(file);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        std::string bytes = history_bytes::Bytes(path);
        const std::size_t end = std::min(bytes.size(), to(bytes));
        for (std::size_t i = from(bytes); i < end; ++i) bytes[i] = 0;
        history_bytes::Write(path, bytes);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
}

// The same survey written a day before, in the same folder: the recorder numbers today's files on
// from yesterday's (3 to 5), as one left running or restarted without emptying the folder does.
void YesterdayBeside(const fs::path& folder)
{
    const fs::path yesterday = folder.string() + "-yesterday";
    fs::remove_all(yesterday);
    fs::create_directories(yesterday);
    vesk_sample::RecordingZone zone;
    zone.FirstSecond -= 24 * 3600;
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(yesterday.string(), {}, zone));
    for (int file = 2; file >= 0; --file) fs::rename(folder / FileName(file), folder / FileName(file + 3));
    for (int file = 0; file < 3; ++file) fs::rename(yesterday / FileName(file), folder / FileName(file));
    fs::remove_all(yesterday);
}

// The recorder's files numbered from its first, 0, on: a recording the writer began in a later
// file of the sample's is the recorder's whole recording.
void NumberedFromZero(const fs::path& folder)
{
    int to = 0;
    for (int file = 0; file < 3; ++file)
        if (fs::exists(folder / FileName(file))) {
            if (file != to) fs::rename(folder / FileName(file), folder / FileName(to));
            ++to;
        }
}

// The furnace at 196 cooling to 100 from minute 20 to 40 and holding there: one setpoint, 100,
// reached from above.
vesk_sample::RecordingFaults CoolingTo100()
{
    return Faults([](vesk_sample::RecordingFaults& f) {
        f.value = [](int k, int p, double) {
            const double offset = p < vesk_sample::kSurveyTcs ? 0.1 * (p % 4) : 0.0;
            const double level = k < 20 ? 196.0 : k < 40 ? 196.0 - 96.0 * (k - 20) / 20.0 : 100.0;
            return std::round((level + offset) * 10.0) / 10.0;
        };
    });
}

// The sample's survey through the holds of 400 and 600, then the furnace at 800 from 09:20 and
// cooling to 600 from 09:55 to 10:10, held there: a setpoint of 600 surveyed on the way down,
// whose band the furnace passed through on the way up (08:03).
vesk_sample::RecordingFaults DownTo600From800()
{
    return Faults([](vesk_sample::RecordingFaults& f) {
        f.value = [](int k, int p, double reading) {
            if (k < 200) return reading;
            const double offset = p < vesk_sample::kSurveyTcs ? 0.1 * (p % 4) : 0.0;
            const double level = k < 235 ? 800.0 : k < 250 ? 800.0 - 200.0 * (k - 235) / 15.0 : 600.0;
            return std::round((level + offset) * 10.0) / 10.0;
        };
    });
}

// The furnace cold until 08:00, heated to 200 by 08:10 (through the band of 100 on the way),
// held there, and cooled to 100 from 08:45 to 09:05: one setpoint, 100, after a hold at 200.
vesk_sample::RecordingFaults To100AfterAHoldAt200()
{
    return Faults([](vesk_sample::RecordingFaults& f) {
        f.value = [](int k, int p, double) {
            const double offset = p < vesk_sample::kSurveyTcs ? 0.1 * (p % 4) : 0.0;
            const double level = k < 120   ? 20.0
                                 : k < 130 ? 20.0 + 18.0 * (k - 120)
                                 : k < 165 ? 200.0
                                 : k < 185 ? 200.0 - 5.0 * (k - 165)
                                           : 100.0;
            return std::round((level + offset) * 10.0) / 10.0;
        };
    });
}

// The survey of one setpoint with a delayed stable start, from `start` (the sample's minute).
std::function<void(VeskReportDef&)> OneSetpointFrom(double value, int start)
{
    return [value, start](VeskReportDef& d) {
        d.ReportStart = At(start);
        d.SetpointList = {{0, "", value, 5.0, -5.0}};
        SYSTEMTIME delay = platform::kTimeNotSet;
        delay.wMinute = 10;
        d.StabilityStartDefList = {{0, 1, delay}};
        d.TrendLineList.clear();
    };
}

const CrossingCase kCases[] = {
    // The readings before 07:40 hold the crossing of 400 (06:35): the period begins after it.
    {.name = "report_start_0740_after_the_crossing",
     .recording = {},
     .adjust = [](VeskReportDef& d) { d.ReportStart = At(100); },
     .told = CalcFailure::CROSSED_BEFORE_START, .after = 35,
     .says = {"setpoint 400", "350.0 to 450.0", Stamp(35), Stamp(100)}},
    // A minute after the first thermocouple came within 350 to 450 (06:35), 33 degrees short of
    // the tolerance band: named with the band the rule uses and that time.
    {.name = "report_start_0636_a_minute_after_the_crossing",
     .recording = {},
     .adjust = [](VeskReportDef& d) { d.ReportStart = At(36); },
     .told = CalcFailure::CROSSED_BEFORE_START, .after = 35,
     .says = {"setpoint 400", "350.0 to 450.0", Stamp(35), Stamp(36)}},
    // The recorder started at 06:45 with the furnace at 400, the report from where the data
    // begins (delay) or from 06:00 (fixed starts): its first reading is the crossing, and the
    // ramp-up to 400 was not recorded. (A fixed start times the next ramps to the first data
    // table time, five minutes on.)
    {.name = "recorder_started_holding_delay",
     .recording = {StartedHolding()},
     .adjust = [](VeskReportDef& d) { d.ReportStart = At(45); },
     .made = true, .rampUp = {"Not recorded", "0:22:00", "0:22:00"}, .approachTold = true},
    {.name = "recorder_started_holding_fixed_start",
     .recording = {StartedHolding()},
     .adjust =
         [](VeskReportDef& d) {
             for (VeskReportDef::StabilityStartDef& s : d.StabilityStartDefList) s.CriteriaType = 0;
             d.StabilityStartDefList[0].Start = At(60);
             d.StabilityStartDefList[1].Start = At(143);
             d.StabilityStartDefList[2].Start = At(243);
         },
     .made = true, .rampUp = {"Not recorded", "0:27:00", "0:27:00"}, .approachTold = true,
     // The recording begins at 06:45, the first file the recorder wrote: the stretch Print tells
     // as the approach not recorded, with no file missing before it.
     .checks = {{.kind = HdaFaultKind::Missing, .until = 45, .file = 0}}},
    // Room temperature within the monitoring band of a low first setpoint: the furnace starts
    // cold, there, and is seen coming to the setpoint.
    {.name = "setpoint_30_threshold_10_from_cold",
     .recording = {HeldLowThen400(30.0)},
     .adjust = LowSetpoint(30.0, 10.0),
     .made = true, .rampUp = {"0:00:00", "0:38:00"}},
    {.name = "setpoint_60_threshold_50_from_cold",
     .recording = {HeldLowThen400(60.0)},
     .adjust = LowSetpoint(60.0, 50.0),
     .made = true, .rampUp = {"0:00:00", "0:34:00"}},
    // TC1 reads 360 for its first three minutes, the others cold: its first reading is the
    // crossing, as the readings show it; the holds are the intact sample's.
    {.name = "one_thermocouple_starts_warm",
     .recording = {Faults([](vesk_sample::RecordingFaults& f) {
         f.value = [](int k, int p, double reading) { return p == 0 && k < 3 ? 360.0 : reading; };
     })},
     .made = true, .rampUp = {"0:00:00", "0:22:00", "0:22:00"}},
    // TC3 without good readings until 06:38, already within the band then: the crossing (06:35,
    // by the others) lies in its stretch, which is told.
    {.name = "third_thermocouple_without_readings_until_0638",
     .recording = {Faults([](vesk_sample::RecordingFaults& f) {
         f.status = [](int k, int p) -> std::uint8_t { return p == 2 && k < 38 ? 1 : 0; };
     })},
     .told = CalcFailure::READINGS_MISSING,
     .says = {"TC 3", Stamp(0), Stamp(38)},
     .checks = {{.kind = HdaFaultKind::Silent, .points = {3}, .until = 38, .file = 0}}},
    // The copy without its first file, from 07:40, where its data begins: the files before the
    // one the recording begins in are missing, and named by it.
    {.name = "first_file_missing_report_start_0740",
     .recording = {.faults = {}, .removed = {0}},
     .adjust = [](VeskReportDef& d) { d.ReportStart = At(100); },
     .told = CalcFailure::FILES_BEFORE_MISSING,
     .says = {"setpoint 400", "350.0 to 450.0", "Copy the recorder's files again, or take setpoint 400.0 out"},
     .files = {1},
     // From 07:40 the period lies inside the data; from 06:00 the check names the file the
     // recording begins in and the earlier ones missing, as Print does.
     .checks = {{}, {.from = 0, .kind = HdaFaultKind::Missing, .until = 100, .file = 1, .earlierMissing = true}}},
    // From 07:48 every thermocouple reads above the band of 400, which they came within at 06:35.
    {.name = "report_start_0748_past_the_band",
     .recording = {},
     .adjust = [](VeskReportDef& d) { d.ReportStart = At(108); },
     .told = CalcFailure::CROSSED_BEFORE_START, .after = 35,
     .says = {"setpoint 400", "350.0 to 450.0", Stamp(35), Stamp(108)}},
    // From 07:40 with the second file missing: the readings go on only at 09:19, past the band.
    // The files around the stretch the period begins in are named, as the data check names them.
    {.name = "second_file_missing_report_start_0740",
     .recording = {.faults = {}, .removed = {1}},
     .adjust = [](VeskReportDef& d) { d.ReportStart = At(100); },
     .told = CalcFailure::CROSSED_BEFORE_START, .after = 35,
     .says = {"setpoint 400", "350.0 to 450.0", Stamp(35), "missing from the folder"},
     .files = {0, 2},
     .checks = {{.kind = HdaFaultKind::Missing, .after = 99, .until = 200, .file = 2, .previous = 0}}},
    // The recorder paused from 07:58 to 08:06, inside one intact file, while the furnace came
    // within the band of 600 (08:03): told as not recorded, with advice that can work.
    {.name = "recorder_paused_over_the_crossing_of_600",
     .recording = {Faults([](vesk_sample::RecordingFaults& f) { f.stopped = [](int k) { return k >= 118 && k < 126; }; })},
     .told = CalcFailure::CROSSING_UNSEEN, .setpoint = 1, .after = 117, .until = 126,
     .says = {"setpoint 600.0", "record the survey again", Stamp(117), Stamp(126)},
     .never = "Copy the recorder's files",
     .checks = {{.kind = HdaFaultKind::Paused, .after = 117, .until = 126, .file = 1}}},
    // The middle file missing: the files around it named, and the advice to copy them once.
    {.name = "middle_file_missing",
     .recording = {.faults = {}, .removed = {1}},
     .told = CalcFailure::CROSSING_UNSEEN, .setpoint = 1,
     .files = {0, 2}, .once = "Copy the recorder's files again",
     .checks = {{.kind = HdaFaultKind::Missing, .after = 99, .until = 200, .file = 2, .previous = 0}}},
    // A first file cut short just after its first readings (as a copy interrupted): from 07:40,
    // where the next file's readings begin, the stretch before the start is the cut file, not the
    // recording's beginning. Named, never a crossing.
    {.name = "first_file_cut_after_its_first_readings_report_start_0740",
     .recording = {.faults = {}, .removed = {}, .change = CutFile(0, [](const std::string& b) {
                       return history_bytes::SampleRecord(b, 5);
                   })},
     .adjust = [](VeskReportDef& d) { d.ReportStart = At(100); },
     .told = CalcFailure::CROSSING_UNSEEN, .after = 4, .until = 100,
     .says = {"setpoint 400", Stamp(4), Stamp(100), "Copy the recorder's files again"},
     .files = {0},
     .checks = {{}, {.from = 0, .kind = HdaFaultKind::Interrupted, .after = 4, .until = 100, .file = 0}}},
    // Cut right after its first reading record: nothing of it before 07:40 is read.
    {.name = "first_file_cut_after_its_first_record",
     .recording = {.faults = {}, .removed = {}, .change = CutFile(0, [](const std::string& b) {
                       return history_bytes::SampleRecord(b, 1);
                   })},
     .told = CalcFailure::CROSSING_UNSEEN, .after = 0, .until = 100,
     .says = {"setpoint 400", Stamp(0), Stamp(100), "Copy the recorder's files again"},
     .files = {0},
     .checks = {{.kind = HdaFaultKind::Interrupted, .after = 0, .until = 100, .file = 0}}},
    // The recorder began at 07:40 as the hold of 400 ends: neither the approach nor the hold was
    // recorded, and the stable period would lie on the ramp to 600. The data check tells the
    // same refusal. The files are whole: no copy of them is advised, but what can work.
    {.name = "recording_begins_at_0740_as_the_hold_ends",
     .recording = {.faults = Faults([](vesk_sample::RecordingFaults& f) { f.stopped = [](int k) { return k < 100; }; }),
                   .removed = {}, .change = NumberedFromZero},
     .adjust = [](VeskReportDef& d) { d.ReportStart = At(100); },
     .told = CalcFailure::HOLD_NOT_RECORDED, .after = 100,
     .says = {"setpoint 400", Stamp(100), "neither the approach nor the hold",
              "out of the survey, or record the survey again"},
     .never = "Copy the recorder's files"},
    // Yesterday's survey in the same folder, the recorder stopped overnight: today's recording
    // begins with its own first file, whatever came before the stop.
    {.name = "yesterdays_survey_then_one_thermocouple_starts_warm",
     .recording = {.faults = Faults([](vesk_sample::RecordingFaults& f) {
                       f.value = [](int k, int p, double reading) { return p == 0 && k < 3 ? 360.0 : reading; };
                   }),
                   .removed = {}, .change = YesterdayBeside},
     .made = true, .rampUp = {"0:00:00", "0:22:00", "0:22:00"}},
    {.name = "yesterdays_survey_then_recorder_started_holding",
     .recording = {.faults = StartedHolding(), .removed = {}, .change = YesterdayBeside},
     .adjust = [](VeskReportDef& d) { d.ReportStart = At(45); },
     .made = true, .rampUp = {"Not recorded", "0:22:00", "0:22:00"}, .approachTold = true},
    // Today the furnace never got to 400: told as never reached, not by yesterday's crossing.
    {.name = "yesterdays_survey_then_never_reaching_400",
     .recording = {.faults = Faults([](vesk_sample::RecordingFaults& f) {
                       f.value = [](int, int p, double) { return 300.0 + 0.1 * (p % 4); };
                   }),
                   .removed = {}, .change = YesterdayBeside},
     .told = CalcFailure::NO_CROSSING,
     .says = {"never comes within 350.0 to 450.0", "setpoint 400.0", Stamp(0)},
     .never = "2024-05-13"},
    // The first file cut two minutes before the end of the stable period of 400 (07:25): the
    // readings stop at 07:23 and go on only in the next file, at 07:40. The period was not
    // watched to its end and is not judged.
    {.name = "first_file_cut_inside_the_last_minutes_of_the_400_hold",
     .recording = {.faults = {}, .removed = {}, .change = CutFile(0, [](const std::string& b) {
                       return history_bytes::SampleRecord(b, 84);
                   })},
     .told = CalcFailure::READINGS_MISSING, .after = 83, .until = 100,
     .says = {"Setpoint 400.0", Stamp(83), Stamp(100), "cannot be judged"},
     .files = {0},
     .checks = {{.kind = HdaFaultKind::Interrupted, .after = 83, .until = 100, .file = 0}}},
    // The second file cut inside the stable period of 600.
    {.name = "second_file_cut_inside_the_600_hold",
     .recording = {.faults = {}, .removed = {}, .change = CutFile(1, [](const std::string&) { return 6300; })},
     .told = CalcFailure::READINGS_MISSING, .setpoint = 1,
     .says = {"Setpoint 600.0", Stamp(171), Stamp(200), "cannot be judged"},
     .files = {1},
     .checks = {{.kind = HdaFaultKind::Interrupted, .after = 171, .until = 200, .file = 1}}},
    // A middle file whose start header was moved back: its readings would overlap the previous
    // file's, which no recorder writes. Named as damaged, never read with moved times.
    {.name = "second_file_start_moved_back_1_minute",
     .recording = {.faults = {}, .removed = {}, .change = MoveStartBy(1, -60)},
     .told = CalcFailure::CROSSING_UNSEEN, .setpoint = 1, .says = {"is damaged", "setpoint 600.0", Stamp(99), Stamp(200), "Copy the recorder's files again"}, .files = {1},
     .checks = {{.kind = HdaFaultKind::Damaged, .after = 99, .until = 200, .file = 1}}},
    {.name = "second_file_start_moved_back_10_minutes",
     .recording = {.faults = {}, .removed = {}, .change = MoveStartBy(1, -600)},
     .told = CalcFailure::CROSSING_UNSEEN, .setpoint = 1, .says = {"is damaged", "setpoint 600.0", Stamp(99), Stamp(200), "Copy the recorder's files again"}, .files = {1},
     .checks = {{.kind = HdaFaultKind::Damaged, .after = 99, .until = 200, .file = 1}}},
    {.name = "second_file_start_moved_back_30_minutes",
     .recording = {.faults = {}, .removed = {}, .change = MoveStartBy(1, -1800)},
     .told = CalcFailure::CROSSING_UNSEEN, .setpoint = 1, .says = {"is damaged", "setpoint 600.0", Stamp(99), Stamp(200), "Copy the recorder's files again"}, .files = {1},
     .checks = {{.kind = HdaFaultKind::Damaged, .after = 99, .until = 200, .file = 1}}},
    {.name = "third_file_start_moved_back_1_minute",
     .recording = {.faults = {}, .removed = {}, .change = MoveStartBy(2, -60)},
     .told = CalcFailure::READ_FAILED, .setpoint = -1, .says = {"is damaged", Stamp(199), "Copy the file from the recorder again"}, .files = {2},
     // The check names the same file as damaged from the same reading on, and the spacing of the
     // readings it leaves, one finding each.
     .checks = {{.kind = HdaFaultKind::Damaged, .after = 199, .file = 2, .spacing = true}}},
    // A middle file whose start header was moved forward: its readings would overlap the next
    // file's. Named as damaged, as one moved back is.
    {.name = "second_file_start_moved_forward_10_minutes",
     .recording = {.faults = {}, .removed = {}, .change = MoveStartBy(1, 600)},
     .told = CalcFailure::CROSSING_UNSEEN, .setpoint = 1, .says = {"is damaged", "setpoint 600.0", Stamp(99), Stamp(200), "Copy the recorder's files again"}, .files = {1},
     .checks = {{.kind = HdaFaultKind::Damaged, .after = 99, .until = 200, .file = 1}}},
    {.name = "second_file_start_moved_forward_1_hour",
     .recording = {.faults = {}, .removed = {}, .change = MoveStartBy(1, 3600)},
     .told = CalcFailure::CROSSING_UNSEEN, .setpoint = 1, .says = {"is damaged", "setpoint 600.0", Stamp(99), Stamp(200), "Copy the recorder's files again"}, .files = {1},
     .checks = {{.kind = HdaFaultKind::Damaged, .after = 99, .until = 200, .file = 1}}},
    // The first file written over after the folder was indexed, its size and time kept: from its
    // third sample record on, or its second half. The index still holds the file's span; its readings
    // are damaged, and named as for a file damaged before the folder was indexed.
    {.name = "first_file_damaged_after_indexing_from_its_third_reading",
     .recording = {.faults = {}, .removed = {}, .change = DamagedAfterIndexing(0, [](const std::string& b) {
                       return history_bytes::SampleRecord(b, 2);
                   }, [](const std::string& b) { return b.size(); })},
     .told = CalcFailure::CROSSING_UNSEEN, .after = 0, .until = 100,
     .says = {"setpoint 400", Stamp(0), Stamp(100), "Copy the recorder's files again"},
     .files = {0},
     .checks = {{.kind = HdaFaultKind::Interrupted, .after = 0, .until = 100, .file = 0}}},
    {.name = "first_file_damaged_after_indexing_in_its_second_half",
     .recording = {.faults = {}, .removed = {}, .change = DamagedAfterIndexing(0, [](const std::string& b) {
                       return b.size() / 2;
                   }, [](const std::string& b) { return b.size(); })},
     .told = CalcFailure::CROSSING_UNSEEN, .after = 37, .until = 100,
     .says = {"setpoint 400", Stamp(37), Stamp(100), "Copy the recorder's files again"},
     .files = {0},
     .checks = {{.kind = HdaFaultKind::Interrupted, .after = 37, .until = 100, .file = 0}}},
    // The recorder paused at 07:20, inside the stable period of 400 (06:53 to 07:23), and closed
    // its first file five minutes later; the next file begins at 07:40. No copy holds the
    // readings: the stretch is named, with the Real Time starts that still fit before it.
    {.name = "recorder_paused_in_the_400_stable_period_file_closed_later",
     .recording = {Faults([](vesk_sample::RecordingFaults& f) {
         f.stopped = [](int k) { return k >= 80 && k < 100; };
         f.closedAfter = [](int file) { return file == 0 ? 5 : 0; };
     })},
     .told = CalcFailure::READINGS_MISSING, .after = 79, .until = 83,
     .says = {"Setpoint 400.0", "no copy of the recorder's files holds them",
              "choose a Real Time start for setpoint 400.0 from " + Stamp(35) + " to " + Stamp(49)},
     .never = "Insufficient data",
     // The check tells the stretch between the first file's close and the next file.
     .checks = {{.kind = HdaFaultKind::Missing, .after = 84, .until = 100, .file = 1, .previous = 0}}},
    // Paused for five minutes inside the stable period of 600, within one file: a stable period
    // of 30 minutes fits between the crossing and the pause.
    {.name = "recorder_paused_5_minutes_in_the_600_stable_period",
     .recording = {Faults([](vesk_sample::RecordingFaults& f) { f.stopped = [](int k) { return k >= 160 && k < 165; }; })},
     .told = CalcFailure::READINGS_MISSING, .setpoint = 1, .after = 159, .until = 165,
     .says = {"Setpoint 600.0", Stamp(159), Stamp(165),
              "choose a Real Time start for setpoint 600.0 from " + Stamp(123) + " to " + Stamp(129)},
     .never = "Insufficient data",
     .checks = {{.kind = HdaFaultKind::Paused, .after = 159, .until = 165, .file = 1}}},
    // Paused from 06:45 to 07:30: the stable period of 400 lies wholly inside the pause.
    {.name = "recorder_paused_through_the_400_stable_period",
     .recording = {Faults([](vesk_sample::RecordingFaults& f) { f.stopped = [](int k) { return k >= 45 && k < 90; }; })},
     .told = CalcFailure::READINGS_MISSING, .after = 53, .until = 83,
     .says = {"Setpoint 400.0", "no stable period of 30 minutes fits", "record the survey again"},
     .never = "No data values",
     .checks = {{.kind = HdaFaultKind::Paused, .after = 44, .until = 90, .file = 0}}},
    // The recorder started at 06:45 with the furnace holding at 400 and TC 2 at 456, past the
    // band, for its first two readings: the readings within the band are the crossing, and the
    // report is made; nothing is told where the data begins.
    {.name = "recorder_started_holding_one_thermocouple_past_the_band",
     .recording = {Faults([](vesk_sample::RecordingFaults& f) {
         f.stopped = [](int k) { return k < 45; };
         f.value = [](int k, int p, double reading) {
             return k < 47 && p == 1 ? 456.0 : k < 100 ? Holding(k, p) : reading;
         };
     })},
     .adjust = [](VeskReportDef& d) { d.ReportStart = At(45); },
     .made = true, .rampUp = {"Not recorded", "0:22:00", "0:22:00"}, .approachTold = true},
    // The last file cut after its reading of 10:31 or 10:32 (6,407 or 6,476 bytes), a minute or
    // two before the stable period of 800 ends (10:33): the reading the period ends on is lost
    // with the rest of the file. Refused naming the file and the stretch, as a cut a reading
    // earlier is; never a report with the period's last column blank.
    {.name = "last_file_cut_after_its_1031_reading",
     .recording = {.faults = {}, .removed = {}, .change = CutFile(2, [](const std::string& b) {
                       return history_bytes::SampleRecord(b, 72);
                   })},
     .told = CalcFailure::READINGS_MISSING, .setpoint = 2, .after = 271, .until = 273,
     .says = {"stops at " + Stamp(271), "ends without being closed by the recorder"},
     .files = {2},
     .checks = {{.kind = HdaFaultKind::Interrupted, .after = 271, .file = 2}}},
    {.name = "last_file_cut_after_its_1032_reading",
     .recording = {.faults = {}, .removed = {}, .change = CutFile(2, [](const std::string& b) {
                       return history_bytes::SampleRecord(b, 73);
                   })},
     .told = CalcFailure::READINGS_MISSING, .setpoint = 2, .after = 272, .until = 273,
     .says = {"stops at " + Stamp(272), "ends without being closed by the recorder"},
     .files = {2},
     .checks = {{.kind = HdaFaultKind::Interrupted, .after = 272, .file = 2}}},
    // The recorder paused after its reading of 10:32 and closed the file later: no copy holds
    // the reading the period ends on.
    {.name = "recorder_paused_at_1032_file_closed_later",
     .recording = {Faults([](vesk_sample::RecordingFaults& f) {
         f.stopped = [](int k) { return k >= 273; };
         f.closedAfter = [](int file) { return file == 2 ? 10 : 0; };
     })},
     .told = CalcFailure::READINGS_MISSING, .setpoint = 2, .after = 272, .until = 273,
     .says = {"Setpoint 800.0", Stamp(272), Stamp(273)},
     // The check tells the stretch from the file's close on, as for a pause in the first file.
     .checks = {{.kind = HdaFaultKind::Missing, .after = 282, .file = 2, .previous = 2}}},
    // The first file cut after its reading of 07:24, a minute before the stable period of 400
    // ends (07:25); the readings go on at 07:40 in the next file.
    {.name = "first_file_cut_after_its_0724_reading",
     .recording = {.faults = {}, .removed = {}, .change = CutFile(0, [](const std::string& b) {
                       return history_bytes::SampleRecord(b, 85);
                   })},
     .told = CalcFailure::READINGS_MISSING, .after = 84, .until = 100,
     .says = {"Setpoint 400.0", Stamp(84), Stamp(100)},
     .files = {0},
     .checks = {{.kind = HdaFaultKind::Interrupted, .after = 84, .until = 100, .file = 0}}},
    // The recorder paused from 08:50 to 08:55, over the end of the stable period of 600 (08:53):
    // Print and the check name the same readings around the stretch, 08:49 and 08:56.
    {.name = "recorder_paused_0850_to_0855_over_the_600_stable_end",
     .recording = {Faults([](vesk_sample::RecordingFaults& f) { f.stopped = [](int k) { return k >= 170 && k < 176; }; })},
     .told = CalcFailure::READINGS_MISSING, .setpoint = 1, .after = 169, .until = 176,
     .says = {"Setpoint 600.0", Stamp(169), Stamp(176)},
     .checks = {{.kind = HdaFaultKind::Paused, .after = 169, .until = 176, .file = 1}}},
    // The first file cut to 2,000 bytes, the report from 07:40 where the next file begins: the
    // stretch before the start is the cut file. Print names it, and so does the page's check,
    // whose analysis of the period from 07:40 finds nothing.
    {.name = "first_file_cut_to_2000_bytes_report_start_0740",
     .recording = {.faults = {}, .removed = {}, .change = CutFile(0, [](const std::string&) { return 2000; })},
     .adjust = [](VeskReportDef& d) { d.ReportStart = At(100); },
     .told = CalcFailure::CROSSING_UNSEEN,
     .says = {"setpoint 400", Stamp(100), "Copy the recorder's files again"},
     .files = {0},
     .checks = {{}}},
    // Cut to 1,184 bytes: the same, from the report start at 06:00.
    {.name = "first_file_cut_to_1184_bytes",
     .recording = {.faults = {}, .removed = {}, .change = CutFile(0, [](const std::string&) { return 1184; })},
     .told = CalcFailure::CROSSING_UNSEEN,
     .says = {"setpoint 400", Stamp(100), "Copy the recorder's files again"},
     .files = {0},
     .checks = {}},
    // Heated to 800 through the band of 600 (08:03), and surveyed at 600 on the way down from
    // 09:50: the period holds the furnace coming to 600 from above (within its threshold at
    // 10:07), and the report is made; the check tells nothing of the band passed on the way up.
    {.name = "heated_to_800_surveyed_at_600_on_the_way_down_from_0950",
     .recording = {DownTo600From800()},
     .adjust = OneSetpointFrom(600.0, 230),
     .made = true, .rampUp = {"0:17:00"}},
    // One setpoint, 100, after a hold at 200 the furnace came to through the band of 100: from
    // 08:45 the furnace cools to 100 (within its threshold at 08:55), and the report is made.
    {.name = "one_setpoint_100_after_a_hold_at_200_start_0845",
     .recording = {To100AfterAHoldAt200()},
     .adjust = OneSetpointFrom(100.0, 165),
     .made = true, .rampUp = {"0:10:00"}},
    // One setpoint, 100, the furnace cooling to it from 196: the period from 06:10 holds the
    // crossing from above, and the report is made.
    {.name = "cooling_to_setpoint_100_from_196",
     .recording = {CoolingTo100()},
     .adjust =
         [](VeskReportDef& d) {
             d.ReportStart = At(10);
             d.SetpointList = {{0, "", 100.0, 5.0, -5.0}};
             SYSTEMTIME delay = platform::kTimeNotSet;
             delay.wMinute = 10;
             d.StabilityStartDefList = {{0, 1, delay}};
             d.TrendLineList.clear();
         },
     .made = true, .rampUp = {"0:20:00"}},
};

// The ramp-up row of a report (one cell a setpoint), or empty when it has none.
std::vector<std::string> RampUpCells(const ReportTessel::ReportDocument& document)
{
    std::vector<std::string> cells;
    if (const auto* table = document.GetElementAs<ReportTessel::RampUpTimeTable>())
        for (const ReportTessel::BlockData& block : table->Data.Blocks)
            for (const ReportTessel::PositionedTableCell& cell : block.Cells)
                if (cell.PositionY == 1) cells.push_back(cell.Text);
    return cells;
}

struct Outcome {
    vesk_sample::ReportRun Run;
    std::vector<std::string> RampUp;
    CalcFailure Failure;
    std::vector<Docwright::RampBreak> Breaks;
};

Outcome ReportOf(const fs::path& folder, const std::function<void(VeskReportDef&)>& adjust)
{
    Outcome outcome;
    outcome.Run = report_figures::ReportOf(folder, adjust,
                                           [&](const ReportTessel::ReportDocument& document, report_figures::Figures&) {
                                               outcome.RampUp = RampUpCells(document);
                                           })
                      .Run;
    outcome.Failure = outcome.Run.Failure;
    outcome.Breaks = outcome.Run.RampBreaks;
    return outcome;
}

// The data source page's check of the folder over the report period (each of the row's checks)
// lists what the row expects of it, and nothing else.
void ExpectTheCheckAgrees(const CrossingCase& c, const fs::path& folder, const VeskReportDef& definition)
{
    for (const CrossingCase::Check& check : c.checks) {
        const SYSTEMTIME from = check.from >= 0 ? At(check.from) : definition.ReportStart;
        const std::vector<Fetchwell::TagDataError> findings = data_check::Findings(folder, from, definition.ReportEnd);
        SCOPED_TRACE("the check from " + (check.from >= 0 ? Stamp(check.from) : std::string("the report start")));
        if (!check.kind) {
            EXPECT_TRUE(findings.empty()) << data_check::Said(findings);
            continue;
        }
        std::vector<Fetchwell::TagDataError> breaks;
        std::size_t spacing = 0;
        for (const Fetchwell::TagDataError& e : findings) {
            if (check.spacing && e.Code == 1 && e.Fault.File.empty()) ++spacing;
            else breaks.push_back(e);
        }
        if (check.spacing) {
            EXPECT_GT(spacing, 0u) << data_check::Said(findings);
            EXPECT_LE(spacing, check.points.empty() ? static_cast<std::size_t>(vesk_sample::kPoints) : check.points.size())
                << data_check::Said(findings);
        }
        data_check::ExpectOneBreak(breaks, check.points, *check.kind, check.after, check.until, FileName(check.file),
                                   check.previous >= 0 ? FileName(check.previous) : std::string());
        for (const Fetchwell::TagDataError& e : breaks)
            EXPECT_EQ(e.Fault.EarlierMissing, check.earlierMissing) << e.Tag;
    }
}

// The data source page's check of the folder over the report period with the survey's setpoints
// tells what Print refuses a setpoint for, from Print's own computation: the same setpoint, cause,
// thermocouple, times and file; in Print's words. Nothing where Print makes the report.
void ExpectThePageAgrees(const fs::path& folder, const Outcome& outcome)
{
    const VeskReportDef& definition = outcome.Run.Definition;
    ixorplugincreator::SetPluginFolder(VESK_BIN_DIR);
    const Fetchwell::DataSourceConnectionParam param =
        Fetchwell::ConnectionParam(*Fetchwell::FindSourceKind(SOURCE_TYPE_QUVO), folder.string());
    Fetchwell::UniqueConnection connection;
    ASSERT_EQ(Fetchwell::OpenOwnedConnection(&param, &connection), 0);
    std::vector<std::string> instruments;
    ASSERT_EQ(connection->GetInstrumentList(&instruments), 0);
    ASSERT_FALSE(instruments.empty());
    std::vector<std::string> groups;
    ASSERT_EQ(connection->GetGroupListByInstrument(&instruments[0], &groups), 0);
    ASSERT_FALSE(groups.empty());
    VeskWizard::CheckHooks hooks;
    hooks.run = [](VeskWizard::CheckStep, std::size_t, const std::function<int()>& ask, bool*) { return ask(); };
    hooks.cancelled = [] { return false; };
    VeskWizard::SourceCache cache;
    VeskWizard::ConsistencyCheck check;
    const int slot = definition.TcList.empty() ? 0 : definition.TcList.front().DataSourceType;
    const VeskWizard::CheckOutcome page =
        VeskWizard::RunConsistencyCheck(*connection, cache, instruments[0], groups[0], definition.ReportStart,
                                        definition.ReportEnd, check, hooks, VeskWizard::ProbeOf(definition, slot));
    const CalcFailure& failure = outcome.Failure;
    SCOPED_TRACE("the data source page's check");
    if (outcome.Run.CreateRc == Docwright::CALC_OK || !VeskWizard::ToldOfSetpoint(failure)) {
        EXPECT_FALSE(page.refused.has_value()) << VeskWizard::Render(VeskWizard::ComputationFailureText(
            definition, page.refusedClock, *page.refused));
        return;
    }
    ASSERT_TRUE(page.refused.has_value()) << "Print refuses a setpoint; the page does not tell it:\n"
                                          << outcome.Run.Error;
    const CalcFailure& told = *page.refused;
    EXPECT_EQ(told.What, failure.What);
    EXPECT_EQ(told.Setpoint, failure.Setpoint);
    EXPECT_EQ(told.Tag, failure.Tag);
    EXPECT_EQ(told.After, failure.After);
    EXPECT_EQ(told.Until, failure.Until);
    EXPECT_EQ(told.Reading, failure.Reading);
    EXPECT_EQ(fs::path(told.Passed.File).filename(), fs::path(failure.Passed.File).filename());
    EXPECT_EQ(told.Passed.ResumesAt(), failure.Passed.ResumesAt());
    // In Print's words: the sentence Print refuses with.
    const std::string said = VeskWizard::Render(VeskWizard::ComputationFailureText(definition, page.refusedClock, told));
    EXPECT_EQ(said, VeskWizard::Render(VeskWizard::ComputationFailureText(definition, outcome.Run.Clock, failure)));
}

class RecordingCrossingTest : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(RecordingCrossingTest, MakesTheReportOrNamesWhatIsMissing)
{
    const CrossingCase& c = GetParam();
    const platform::ScopedEnv zone("TZ", "UTC");
    const history_bytes::SampleCopy copy("vesk-crossing", c.name);
    if (c.recording.faults) {
        for (int file = 0; file < 3; ++file) fs::remove(copy.Path() / FileName(file));
        ASSERT_TRUE(vesk_sample::WriteSurveyFolder(copy.Path().string(), *c.recording.faults));
    }
    for (const int file : c.recording.removed) fs::remove(copy.Path() / FileName(file));
    if (c.recording.change) c.recording.change(copy.Path());
    const Outcome outcome = ReportOf(copy.Path(), c.adjust);
    const std::string& text = outcome.Run.Error;
    if (c.made) {
        ASSERT_EQ(outcome.Run.CreateRc, Docwright::CALC_OK) << text;
        EXPECT_EQ(outcome.RampUp, c.rampUp);
        const bool told = !outcome.Breaks.empty() && outcome.Breaks.front().Approach;
        EXPECT_EQ(told, c.approachTold);
        if (c.approachTold) {
            EXPECT_EQ(outcome.Breaks.front().Setpoint, 0);
            EXPECT_EQ(platform::ToMillis1601(outcome.Run.Clock.Fields(outcome.Breaks.front().Until)), platform::ToMillis1601(At(45)));
        }
        ExpectTheCheckAgrees(c, copy.Path(), outcome.Run.Definition);
        ExpectThePageAgrees(copy.Path(), outcome);
        return;
    }
    EXPECT_NE(outcome.Run.CreateRc, Docwright::CALC_OK) << "a report with the verdict " << outcome.Run.Definition.Result;
    EXPECT_EQ(outcome.Failure.What, c.told) << text;
    EXPECT_EQ(outcome.Failure.Setpoint, c.setpoint) << text;
    if (c.after >= 0) {
        EXPECT_EQ(platform::ToMillis1601(outcome.Run.Clock.Fields(outcome.Failure.After)), platform::ToMillis1601(At(c.after))) << text;
    }
    for (const std::string& said : c.says) EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
    // No whole file is named as the damaged one, nor advice the data cannot follow.
    for (int file = 0; file < 3; ++file) {
        const bool named = std::find(c.files.begin(), c.files.end(), file) != c.files.end();
        EXPECT_EQ(text.find(FileName(file)) != std::string::npos, named) << FileName(file) << "\n" << text;
    }
    EXPECT_EQ(text.find("Cannot get cross time"), std::string::npos) << text;
    if (!c.once.empty()) {
        const std::size_t at = text.find(c.once);
        EXPECT_NE(at, std::string::npos) << text;
        if (at != std::string::npos) {
            EXPECT_EQ(text.find(c.once, at + 1), std::string::npos) << text;
        }
    }
    if (!c.never.empty()) {
        EXPECT_EQ(text.find(c.never), std::string::npos) << text;
    }
    if (c.until >= 0) {
        EXPECT_EQ(platform::ToMillis1601(outcome.Run.Clock.Fields(outcome.Failure.Until)), platform::ToMillis1601(At(c.until))) << text;
    }
    ExpectTheCheckAgrees(c, copy.Path(), outcome.Run.Definition);
    ExpectThePageAgrees(copy.Path(), outcome);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingCrossingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CrossingCase>& param) { return std::string(param.param.name); });

}  // namespace
