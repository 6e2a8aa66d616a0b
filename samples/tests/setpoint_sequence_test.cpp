// Surveys whose setpoints follow each other as a furnace really runs them, recorded through the
// history-file writer and made into a report end to end: the verdict, the overshoot table and the
// times must follow the furnace, not the shape of the sample survey.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Docwright/Docwright.h"
#include "Docwright/SurveyCalc.h"
#include "Tessel/TableElements.h"
#include "data_check.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;
using ReportTessel::VeskReportDef;

// Each survey thermocouple's steady offset from the furnace, and the minutes it lags behind it.
constexpr double kOffset[vesk_sample::kSurveyTcs] = {-1.2, -0.6, 0.0, 0.4, 0.9, 1.5, -0.3, 0.6};
int Lag(int p) { return p % 3; }

// The furnace goes from one level to the next in a straight line over `ramp` minutes (within one
// recording interval when 0), goes `past` degrees past it and settles back over a few minutes.
struct Step {
    int minute;
    double level;
    int ramp = 0;
    double past = 1.0;
};

double Furnace(const std::vector<Step>& steps, int k)
{
    double level = 20.0;
    double previous = level;
    double degrees = 0.0;
    int since = -1;
    for (const Step& step : steps) {
        if (k < step.minute) break;
        previous = level;
        level = step.level;
        degrees = step.past;
        since = k - step.minute - step.ramp;
        if (since < 0) return previous + (level - previous) * static_cast<double>(k - step.minute) / step.ramp;
    }
    if (since < 0) return level;
    const double past = level > previous ? degrees : -degrees;
    return level + past * std::exp(-since / 3.0);
}

// The survey's history folder with these steps, made into a report (no PDF) by the sample's
// definition with these setpoints, each stable ten minutes after all are within tolerance.
// The recorder is stopped from minute stopFrom up to stopTo, but for one reading at minute lone
// when that lies between. With fixedStarts (minutes, one per setpoint) the stable periods start
// there instead. `status`, when given, is the status recorded for point p at minute k.
vesk_sample::ReportRun MakeReport(const char* name, const std::vector<Step>& steps,
                                  const std::vector<double>& setpoints,
                                  const std::function<void(const ReportTessel::ReportDocument&)>& inspect,
                                  int stopFrom = 0, int stopTo = 0, const std::vector<int>& fixedStarts = {},
                                  const std::function<int(int)>& everyMinutes = {}, int lone = -1,
                                  const std::function<std::uint8_t(int, int)>& status = {},
                                  std::vector<Fetchwell::TagDataError>* checked = nullptr)
{
    const fs::path folder = fs::temp_directory_path() / ("vesk-setpoint-sequence-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    vesk_sample::RecordingFaults recording;
    recording.value = [&](int k, int p, double) {
        const double furnace = p < vesk_sample::kSurveyTcs ? Furnace(steps, k - Lag(p)) + kOffset[p] : Furnace(steps, k);
        return std::round(furnace * 10.0) / 10.0;
    };
    if (stopTo > stopFrom) recording.stopped = [&](int k) { return k >= stopFrom && k < stopTo && k != lone; };
    recording.everyMinutes = everyMinutes;
    recording.status = status;
    if (!vesk_sample::WriteSurveyFolder(folder.string(), recording)) {
        vesk_sample::ReportRun run;
        run.Error = "cannot write " + folder.string();
        return run;
    }
    vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        folder.string(), "", "A4", false, VESK_BIN_DIR,
        [&](VeskReportDef& def) {
            def.SetpointList.clear();
            def.StabilityStartDefList.clear();
            def.TrendLineList.clear();
            for (std::size_t s = 0; s < setpoints.size(); ++s) {
                const int number = static_cast<int>(s);
                def.SetpointList.push_back({number, "", setpoints[s], 5.0, -5.0});
                SYSTEMTIME delay = platform::kTimeNotSet;
                delay.wMinute = 10;
                if (fixedStarts.empty())
                    def.StabilityStartDefList.push_back({number, 1, delay});
                else
                    def.StabilityStartDefList.push_back({number, 0, vesk_sample::At(fixedStarts[s])});
            }
        },
        inspect);
    // With `checked`: the data source page's consistency check of the same folder.
    if (checked != nullptr) *checked = data_check::Findings(folder);
    fs::remove_all(folder);
    return run;
}

// Each block's cells below its heading row, by row.
std::vector<std::vector<std::string>> BlockRows(const ReportTessel::BlockTableData& data, int rows)
{
    std::vector<std::vector<std::string>> blocks;
    for (const ReportTessel::BlockData& block : data.Blocks) {
        std::vector<std::string> cells(static_cast<std::size_t>(rows));
        for (const ReportTessel::PositionedTableCell& cell : block.Cells)
            if (cell.PositionY >= 1 && cell.PositionY <= rows) cells[static_cast<std::size_t>(cell.PositionY - 1)] = cell.Text;
        blocks.push_back(cells);
    }
    return blocks;
}

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<double> setpoints;
    std::vector<bool> rising;  // per setpoint: approached from below
};

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

const SequenceCase kCases[] = {
    {"heated_to_each_setpoint_within_one_reading", {{10, 400.0}, {100, 600.0}, {200, 800.0}}, {400.0, 600.0, 800.0},
     {true, true, true}},
    {"cooled_to_a_lower_setpoint_within_one_reading", {{10, 800.0}, {100, 600.0}}, {800.0, 600.0}, {true, false}},
    // Eight degrees past: from short of the band to beyond it between two readings, then back in.
    {"heated_past_the_band_within_one_reading", {{10, 400.0, 0, 8.0}, {100, 600.0, 0, 8.0}}, {400.0, 600.0},
     {true, true}},
    {"cooled_past_the_band_within_one_reading", {{10, 800.0}, {100, 600.0, 0, 8.0}}, {800.0, 600.0}, {true, false}},
};

class SetpointSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

// A furnace that reaches a setpoint between two readings has its first crossing at a reading
// already at the setpoint: how it approached shows in the reading before, not in the noise after.
TEST_P(SetpointSequenceTest, ASetpointReachedWithinOneReadingIsJudgedByItsApproach)
{
    const SequenceCase& c = GetParam();
    const platform::ScopedEnv zone("TZ", "UTC");
    std::vector<std::vector<std::string>> overshoot;
    const vesk_sample::ReportRun run =
        MakeReport(c.name, c.steps, c.setpoints, [&](const ReportTessel::ReportDocument& document) {
            if (const auto* table = document.GetElementAs<ReportTessel::MaxOverShoot>())
                overshoot = BlockRows(table->Data, vesk_sample::kSurveyTcs);
        });
    const Docwright::VerdictReason& verdict = run.Verdict;
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    // A degree past the setpoint stays well inside the tolerance of five; eight do not.
    bool within = true;
    for (const Step& step : c.steps) within = within && step.past < 5.0;
    EXPECT_EQ(run.Definition.Result, within ? VeskReportDef::RESULT_PASS : VeskReportDef::RESULT_FAIL)
        << "verdict " << verdict.What << " at setpoint " << verdict.Setpoint << " on " << verdict.Tag;
    ASSERT_EQ(overshoot.size(), c.setpoints.size());
    for (std::size_t s = 0; s < c.setpoints.size(); ++s)
        for (int p = 0; p < vesk_sample::kSurveyTcs; ++p) {
            // The reading at the step goes past the setpoint, the way the furnace came.
            const double past = c.steps[s].past;
            char expected[32];
            std::snprintf(expected, sizeof expected, "%.1f", kOffset[p] + (c.rising[s] ? past : -past));
            EXPECT_EQ(overshoot[s][static_cast<std::size_t>(p)], expected)
                << "setpoint " << c.setpoints[s] << ", TC" << p + 1;
        }
}

struct RampCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<double> setpoints;
    std::vector<std::string> rampUp;  // per setpoint, as the report prints it
    int stopFrom = 0;                 // the minutes the recorder was stopped
    int stopTo = 0;
    std::vector<int> fixedStarts = {};  // the minutes the stable periods start at, when fixed
    bool passes = true;
    bool refused = false;  // no report: a stretch without readings, named with its times
    std::function<int(int)> everyMinutes = {};  // the recorder's interval at each minute
    int lone = -1;  // the one minute recorded while the recorder was stopped
    std::function<std::uint8_t(int k, int p)> status = {};  // the status of point p at minute k
    // Refused: what the failure tells, the stretch by the minutes of the readings around it, and
    // the history files that should hold it (the recorder starts a new file after a stop across
    // the hundredth minute), each named in the text.
    Docwright::CalcFailure::Kind told = Docwright::CalcFailure::READINGS_MISSING;
    int gapFrom = -1;
    int gapTo = -1;
    std::vector<int> files = {};
    int tc = 1;  // the thermocouple named (TC1 to TC8)
    // Made: the stretch without readings before a crossing told with the report (setpoint, and the
    // minutes of the readings around it); none when empty.
    std::vector<int> rampBreak = {};
};

void PrintTo(const RampCase& c, std::ostream* out) { *out << c.name; }

using vesk_sample::Stamp;

// The name of the writer's history file `file` (0 for minutes 0-99, and so on).
std::string FileName(int file) { return "T_000001000100000" + std::to_string(file) + ".quvo"; }

// The earliest thermocouples (no lag) come within the monitoring threshold of 50 at minute 15 of a
// ramp of 10 degrees a minute, at minute 38 of the heating up to 800; TC1 leaves the tolerance band
// of the hold before at the ramp's first minute.
const RampCase kRampCases[] = {
    {"cooled_to_a_lower_setpoint", {{0, 800.0, 40}, {100, 600.0, 20}}, {800.0, 600.0}, {"0:38:00", "0:14:00"}},
    {"back_to_the_first_setpoint", {{10, 600.0}, {100, 800.0, 20}, {200, 600.0, 20}}, {600.0, 800.0, 600.0},
     {"0:10:00", "0:14:00", "0:14:00"}},
    // Stopped from 07:35 to 07:50: the reading that left 400 (07:50) says nothing of when the
    // furnace left, so the crossing of 600 is looked for from the last reading before the stop
    // (07:34), and the ramp-up of 600 is not recorded. The readings after the stop are short of
    // the band of 600, its crossing (07:55) follows a reading below it: no figure rests on the
    // stop, which is told with the report. Stopped from 07:45 to 08:00: the furnace came within
    // the threshold of 600 at 07:55, unrecorded, and the stable period that starts from there
    // cannot be placed. Heating up to 400 at 9.5 degrees a minute crosses 350 at minute 35.
    {.name = "recorder_stopped_as_the_furnace_left_the_setpoint_before", .steps = {{0, 400.0, 40}, {100, 600.0, 20}},
     .setpoints = {400.0, 600.0}, .rampUp = {"0:35:00", "Not recorded"}, .stopFrom = 95, .stopTo = 110,
     .rampBreak = {1, 94, 110}},
    {.name = "recorder_stopped_as_the_furnace_came_to_the_setpoint", .steps = {{0, 400.0, 40}, {100, 600.0, 20}},
     .setpoints = {400.0, 600.0}, .rampUp = {}, .stopFrom = 105, .stopTo = 120, .refused = true,
     .told = Docwright::CalcFailure::CROSSING_UNSEEN, .gapFrom = 104, .gapTo = 120},
    // Already at 400 when the recording starts, nothing before it missing: its first reading is
    // the crossing, and how the furnace got there was not recorded.
    {.name = "recording_starts_at_the_first_setpoint", .steps = {{-10, 400.0}, {100, 600.0, 20}},
     .setpoints = {400.0, 600.0}, .rampUp = {"Not recorded", "0:14:00"}},
    // Held at 800 to the end: the furnace never comes back down to 600, and its fixed stable
    // period fails. The first data table time, 06:40, ends the ramp up to 800.
    {"never_back_down_to_the_last_setpoint", {{0, 800.0, 40}}, {800.0, 600.0}, {"0:40:00", "Not reached"}, 0, 0,
     {60, 200}, false},
    // Stopped from 07:44 to 07:52, after the furnace left 400 and before it came within the
    // threshold of 600, the readings on both sides short of the band: the ramp-up runs from the
    // leave to the crossing as recorded, and the stop is told with the report.
    {.name = "recorder_stopped_half_way_up_the_ramp", .steps = {{0, 400.0, 40}, {100, 600.0, 20}},
     .setpoints = {400.0, 600.0}, .rampUp = {"0:35:00", "0:14:00"}, .stopFrom = 104, .stopTo = 112,
     .rampBreak = {1, 103, 112}},
    // Two setpoints with fixed stable starts, the recorder stopped from 08:32 to 08:35 early on the
    // ramp from 100 to 200 (about 105 before, 130 after, short of 150, the threshold of 200): no
    // figure rests on the stop, the report is made and tells it, as the data check lists it.
    {.name = "two_setpoints_fixed_start_recorder_stopped_on_the_ramp", .steps = {{0, 100.0, 20}, {150, 200.0, 20}},
     .setpoints = {100.0, 200.0}, .rampUp = {"0:10:00", "0:14:00"}, .stopFrom = 152, .stopTo = 156, .fixedStarts = {60, 190},
     .rampBreak = {1, 151, 156}},
    // Back down from 800 at ten degrees a minute, the furnace comes within the threshold of 600 at
    // 09:35, while the recorder is stopped from 09:30 to 09:45: the band was passed on the way to
    // 800, but when the furnace got back to it is not known either.
    {.name = "recorder_stopped_as_the_furnace_came_back_to_the_first_setpoint",
     .steps = {{10, 600.0}, {100, 800.0, 20}, {200, 600.0, 20}}, .setpoints = {600.0, 800.0, 600.0}, .rampUp = {},
     .stopFrom = 210, .stopTo = 225, .refused = true, .told = Docwright::CalcFailure::CROSSING_UNSEEN, .gapFrom = 209,
     .gapTo = 225},
    // The recorder set to read every five minutes from 07:30 on (or until 07:50): the leave of 400
    // and the crossing of 600 are readings of that interval, recorded as well as it records
    // anything. The ramp-up time runs from the five-minute reading that left 400 (07:45) to the
    // first within the threshold of 600 (07:55).
    {"five_minute_readings_from_the_hold_on", {{0, 400.0, 40}, {100, 600.0, 20}}, {400.0, 600.0},
     {"0:35:00", "0:10:00"}, 0, 0, {}, true, false, [](int k) { return k >= 90 ? 5 : 1; }},
    {"five_minute_readings_until_the_ramp", {{0, 400.0, 40}, {100, 600.0, 20}}, {400.0, 600.0},
     {"0:35:00", "0:10:00"}, 0, 0, {}, true, false, [](int k) { return k < 110 ? 5 : 1; }},
    // Over to five minutes just as the furnace left 400 (07:40) and as it came within the threshold of
    // 600 (07:51): a reading of the new interval right after one of the old.
    {"five_minute_readings_from_the_leave_on", {{0, 400.0, 40}, {100, 600.0, 20}}, {400.0, 600.0},
     {"0:35:00", "0:10:00"}, 0, 0, {}, true, false, [](int k) { return k >= 100 ? 5 : 1; }},
    {"five_minute_readings_from_the_crossing_on", {{0, 400.0, 40}, {100, 600.0, 20}}, {400.0, 600.0},
     {"0:35:00", "0:14:00"}, 0, 0, {}, true, false, [](int k) { return k >= 111 ? 5 : 1; }},
    // Stopped for twenty minutes as it went over to five-minute readings, the furnace coming
    // within the threshold of 600 meanwhile: still not recorded (the crossing unseen, with the
    // files around the stop).
    {.name = "recorder_stopped_as_it_went_over_to_five_minute_readings", .steps = {{0, 400.0, 40}, {100, 600.0, 20}},
     .setpoints = {400.0, 600.0}, .rampUp = {}, .stopFrom = 100, .stopTo = 120, .refused = true,
     .everyMinutes = [](int k) { return k >= 100 ? 5 : 1; }, .told = Docwright::CalcFailure::CROSSING_UNSEEN,
     .gapFrom = 99, .gapTo = 120, .files = {0, 1}},
    // Stopped twice around one reading as the furnace came within the threshold of 600 (TC4 read
    // 550.4 at 07:55, alone between 07:44 and 08:05) or as it left 400 (at 07:42, alone between
    // 07:34 and 07:50): neither stop is the recording interval of the other. The crossing after a
    // stop is unseen: refused. The leave of 400 lies in the first stop, so the crossing of 600 is
    // looked for from 07:34 on and its ramp-up is not recorded; both stops lie before it, below
    // its band, and are told with the report.
    {.name = "recorder_stopped_twice_around_one_reading_as_the_furnace_came_to_the_setpoint",
     .steps = {{0, 400.0, 40}, {100, 600.0, 20}}, .setpoints = {400.0, 600.0}, .rampUp = {}, .stopFrom = 105,
     .stopTo = 125, .refused = true, .lone = 115, .told = Docwright::CalcFailure::CROSSING_UNSEEN, .gapFrom = 104,
     .gapTo = 115, .tc = 4},
    {.name = "recorder_stopped_twice_around_one_reading_as_the_furnace_left_the_setpoint_before",
     .steps = {{0, 400.0, 40}, {100, 600.0, 20}}, .setpoints = {400.0, 600.0},
     .rampUp = {"0:35:00", "Not recorded"}, .stopFrom = 95, .stopTo = 110, .lone = 102, .rampBreak = {1, 94, 102}},
    // The same with the stable period of 400 fixed to end at 07:30, just before the stop: the leave
    // search from there has no step before the stop, and the check of the reading it found takes
    // the steps before the stable end. The leave lies in the first stop: the crossing of 600 is
    // looked for from 07:30 on, its ramp-up not recorded, and the stops are told.
    {.name = "recorder_stopped_twice_around_one_reading_right_after_the_stable_period",
     .steps = {{0, 400.0, 40}, {100, 600.0, 20}}, .setpoints = {400.0, 600.0}, .rampUp = {"0:40:00", "Not recorded"},
     .stopFrom = 91, .stopTo = 110, .fixedStarts = {60, 160}, .lone = 102, .rampBreak = {1, 90, 102}},
    // TC1, first in name order, gives no good reading from 07:35 to 07:42 (or 07:44) while the
    // others go on: it decides where the furnace left 400, and it left somewhere in that stretch
    // (its next reading, 07:43 or 07:45, is out of the band). Another thermocouple's leave does
    // not stand in for it: 600 would be looked for and its ramp-up timed from a minute the first
    // one does not tell. Refused naming TC1 and the stretch from its last good reading.
    {.name = "first_thermocouple_silent_as_the_furnace_left_the_setpoint_before",
     .steps = {{0, 400.0, 40}, {100, 600.0, 20}}, .setpoints = {400.0, 600.0}, .rampUp = {}, .refused = true,
     .status = [](int k, int p) -> std::uint8_t { return p == 0 && k >= 95 && k < 103 ? 1 : 0; },
     .told = Docwright::CalcFailure::READINGS_MISSING, .gapFrom = 94, .gapTo = 103},
    {.name = "first_thermocouple_silent_into_the_ramp", .steps = {{0, 400.0, 40}, {100, 600.0, 20}},
     .setpoints = {400.0, 600.0}, .rampUp = {}, .refused = true,
     .status = [](int k, int p) -> std::uint8_t { return p == 0 && k >= 95 && k < 105 ? 1 : 0; },
     .told = Docwright::CalcFailure::READINGS_MISSING, .gapFrom = 94, .gapTo = 105},
    // Stopped from 07:56 to 08:06, just after TC4 came within the threshold of 600 (07:55): the
    // furnace came within the tolerances meanwhile, and the search for that starts at 07:55.
    {.name = "recorder_stopped_right_after_the_furnace_came_within_the_threshold",
     .steps = {{0, 400.0, 40}, {100, 600.0, 20}}, .setpoints = {400.0, 600.0}, .rampUp = {}, .stopFrom = 116,
     .stopTo = 126, .refused = true, .told = Docwright::CalcFailure::CROSSING_UNSEEN, .gapFrom = 115, .gapTo = 126,
     .tc = 8},
    // On its way to 600 the furnace shoots to 700 (07:49) and falls back to 520 (07:51) while the
    // recorder is stopped from 07:47 to 07:54: it went into the band of 600, past it and back out
    // unrecorded, and the readings on both sides of the stop are short of the band. Nothing in
    // the readings tells this stop from a pause on a plain ramp: the first crossing recorded is at
    // 08:00, the figures come from the readings from there, and the stop is told with the report
    // for the engineer to judge.
    {.name = "recorder_stopped_while_the_furnace_shot_through_the_band_and_back",
     .steps = {{0, 400.0, 40}, {100, 500.0, 5}, {107, 700.0, 2}, {110, 520.0, 1}, {112, 600.0, 20}},
     .setpoints = {400.0, 600.0}, .rampUp = {"0:35:00", "0:19:00"}, .stopFrom = 107, .stopTo = 114,
     .rampBreak = {1, 106, 114}},
};

class SetpointRampTest : public ::testing::TestWithParam<RampCase> {};

// A setpoint whose band the furnace passed on its way to an earlier one is reached again only
// after that hold: its ramp-up time runs from the end of that hold to the new crossing. A ramp
// whose start or end the recorder missed has no ramp-up time; the table says so.
TEST_P(SetpointRampTest, TheRampUpTimeRunsUntilTheFurnaceGetsThere)
{
    const RampCase& c = GetParam();
    const platform::ScopedEnv zone("TZ", "UTC");
    std::vector<std::string> rampUp;
    std::vector<Fetchwell::TagDataError> checked;
    const vesk_sample::ReportRun run =
        MakeReport(c.name, c.steps, c.setpoints, [&](const ReportTessel::ReportDocument& document) {
            if (const auto* table = document.GetElementAs<ReportTessel::RampUpTimeTable>())
                for (const std::vector<std::string>& block : BlockRows(table->Data, 1)) rampUp.push_back(block[0]);
        }, c.stopFrom, c.stopTo, c.fixedStarts, c.everyMinutes, c.lone, c.status, c.rampBreak.empty() ? nullptr : &checked);
    if (c.refused) {
        const Docwright::CalcFailure& failure = run.Failure;
        // Files that fall short where the figures rest are the recording's fault, not the survey's;
        // a crossing unseen is the survey's whatever stands for the stretch.
        const bool files = !c.files.empty() && c.told == Docwright::CalcFailure::READINGS_MISSING;
        EXPECT_EQ(run.CreateRc, files ? Docwright::CALC_HISTORY_STOPS_SHORT : Docwright::CALC_NO_DATA) << run.Error;
        EXPECT_EQ(failure.What, c.told) << run.Error;
        EXPECT_EQ(platform::ToMillis1601(run.Clock.Fields(failure.After)), platform::ToMillis1601(vesk_sample::At(c.gapFrom)))
            << run.Error;
        EXPECT_EQ(platform::ToMillis1601(run.Clock.Fields(failure.Until)), platform::ToMillis1601(vesk_sample::At(c.gapTo)))
            << run.Error;
        // The text names the thermocouple, the stretch and the files; the readings go on at the
        // next file's first reading (its start, a minute before, repeats the reading before).
        const std::string tc = "TC " + std::to_string(c.tc) + "(" + std::to_string(c.tc) + ")";
        EXPECT_NE(run.Error.find(tc), std::string::npos) << run.Error;
        EXPECT_NE(run.Error.find(Stamp(c.gapFrom)), std::string::npos) << run.Error;
        EXPECT_NE(run.Error.find(Stamp(c.gapTo)), std::string::npos) << run.Error;
        if (!c.files.empty()) {
            EXPECT_EQ(run.Error.find(Stamp(c.gapTo - 1)), std::string::npos) << run.Error;
        }
        for (const int file : c.files) EXPECT_NE(run.Error.find(FileName(file)), std::string::npos) << run.Error;
        return;
    }
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    EXPECT_EQ(run.Definition.Result, c.passes ? VeskReportDef::RESULT_PASS : VeskReportDef::RESULT_FAIL);
    EXPECT_EQ(rampUp, c.rampUp);
    // The stretches told; an approach the recording begins after is no stretch.
    std::vector<Docwright::RampBreak> breaks = run.RampBreaks;
    std::erase_if(breaks, [](const Docwright::RampBreak& b) { return b.Approach; });
    if (c.rampBreak.empty()) {
        EXPECT_TRUE(breaks.empty()) << "told of a break at setpoint " << breaks.front().Setpoint;
        return;
    }
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].Setpoint, c.rampBreak[0]);
    EXPECT_FALSE(breaks[0].FromStart);
    EXPECT_EQ(platform::ToMillis1601(run.Clock.Fields(breaks[0].After)), platform::ToMillis1601(vesk_sample::At(c.rampBreak[1])));
    EXPECT_EQ(platform::ToMillis1601(run.Clock.Fields(breaks[0].Until)), platform::ToMillis1601(vesk_sample::At(c.rampBreak[2])));
    // The data source page's check lists the same stretch for that thermocouple; for a
    // thermocouple silent while the recorder went on, for it alone.
    const std::string tc = breaks[0].Tag.substr(breaks[0].Tag.find("TC "));
    const auto listed = std::find_if(checked.begin(), checked.end(), [&](const Fetchwell::TagDataError& e) {
        return e.Code == 2 && e.Tag.find(tc) != std::string::npos &&
               e.Fault.Time == platform::ToMillis1601(vesk_sample::At(c.rampBreak[1])) &&
               e.Fault.ResumesAt() == platform::ToMillis1601(vesk_sample::At(c.rampBreak[2]));
    });
    EXPECT_NE(listed, checked.end()) << tc << "\n" << data_check::Said(checked);
    if (c.status && listed != checked.end()) {
        for (const Fetchwell::TagDataError& e : checked) EXPECT_NE(e.Tag.find(tc), std::string::npos) << data_check::Said(checked);
        EXPECT_EQ(listed->Fault.Kind, HdaFaultKind::Silent);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetpointRampTest, ::testing::ValuesIn(kRampCases),
                         [](const ::testing::TestParamInfo<RampCase>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Cases, SetpointSequenceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SequenceCase>& param) { return std::string(param.param.name); });

}  // namespace
