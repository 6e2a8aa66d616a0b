// Recordings of the sample survey whose recorder changed its interval for a while, paused before
// closing a file, or whose file start was damaged, read in place through the direct history
// plug-in and the report creator, and checked by the data source page's consistency check. A step
// the recorded interval explains is no break, and a file closed some while after its last reading
// is whole: both give the intact sample's figures. A start time the file itself shows to be wrong
// is refused naming that file, also where an index written before that was checked holds it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Docwright/Docwright.h"
#include "Docwright/SurveyCalc.h"
#include "IxorPlugin.h"
#include "data_check.h"
#include "history_bytes.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "report_figures.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;
using report_figures::FileName;
using report_figures::Figures;
using report_figures::Made;
using ReportTessel::VeskReportDef;
using vesk_sample::Stamp;

// The tables whose cells are times (ramp-up, lag): where a slower interval leaves readings out of a
// stable period, its temperatures are those of the readings taken, but no time moves.
constexpr std::size_t kRampUpTable = 0;
constexpr std::size_t kLagTable = 5;

// The history folder written anew with `faults` in place of the shipped files.
void Rewrite(const fs::path& folder, const vesk_sample::RecordingFaults& faults)
{
    for (int file = 0; file < 3; ++file) fs::remove(folder / FileName(file));
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), faults));
}

// Its start time moved by `seconds`, nothing else changed.
void MoveStart(const fs::path& folder, int file, int seconds)
{
    const fs::path path = folder / FileName(file);
    history_bytes::Write(path, history_bytes::MoveStart(history_bytes::Bytes(path), 10LL * seconds));
}

// Puts into the folder's index what a build without the check of a file's end against its
// readings stored for `file`: its end header and the offsets of that header and of its last
// reading record, with no mark of any check. The index must already list the file (any read of
// the folder does).
void IndexEndAsUnchecked(const fs::path& folder, int file)
{
    const std::string bytes = history_bytes::Bytes(folder / FileName(file));
    const std::size_t end = history_bytes::EndHeader(bytes);
    const std::size_t last = bytes.rfind(std::string{'\xfe', '\x12'}, end);  // the last reading record (274)
    ASSERT_NE(end, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    // The sample's files end at their last reading, minute 99, 199, 299 in ticks of 1/10 s since
    // the group's base year; every other field of the header is 0.
    const vesk_sample::RecordingZone sample;
    const double endTime = static_cast<double>((sample.FirstSecond + (file * 100 + 99) * 60) * 10);
    std::vector<std::uint8_t> image(40, 0);
    const auto put = [&](std::size_t at, std::uint64_t v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) image[at + i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
    };
    put(0, static_cast<std::uint32_t>(end - last), 4);
    put(4, std::bit_cast<std::uint64_t>(endTime), 8);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "quvoindex.dat").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* update = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "UPDATE files SET endpos = ?1, lastrdr = ?2, endheaderlen = 40, endheader = ?3, "
                                 "hasrdr = NULL WHERE filename = ?4",
                                 -1, &update, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_bind_int64(update, 1, static_cast<sqlite3_int64>(end));
    sqlite3_bind_int64(update, 2, static_cast<sqlite3_int64>(last));
    sqlite3_bind_blob(update, 3, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
    const std::string name = FileName(file);
    sqlite3_bind_text(update, 4, name.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(update), SQLITE_DONE) << sqlite3_errmsg(db);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_finalize(update);
    sqlite3_close(db);
}

struct IntervalCase {
    const char* name;
    std::function<void(const fs::path& folder)> record;
    // Made with the intact sample's figures (every table; only the time tables with `slower`);
    // else refused naming these files (0 to 2) and no other.
    bool made;
    std::vector<int> files = {};
    // Made: readings left out by a slower interval inside a stable period.
    bool slower = false;
    // The data check lists one stretch without readings for every channel, from the reading of
    // minute `pause[0]` to that of `pause[1]` (the period's end when 300), in history file
    // `pauseFile`, the one before it `previousFile` when it runs over from there; nothing
    // else. Nothing at all when empty.
    std::vector<int> pause = {};
    int pauseFile = -1;
    int previousFile = -1;
    // Made from readings as the files hold them, whose figures are not the intact sample's; the
    // data check lists the pause.
    bool asWritten = false;
};

void PrintTo(const IntervalCase& c, std::ostream* out) { *out << c.name; }

// The sample's readings every minute from 06:00 to 10:59, its stable periods minutes 53-83 (400),
// 143-173 (600) and 243-273 (800); its files hold minutes 0-99, 100-199 and 200-299.
const IntervalCase kCases[] = {
    // Readings every 5 minutes from 08:30 to 08:40, inside the hold of 600, every minute else.
    {"five_minute_readings_inside_the_600_hold",
     [](const fs::path& f) { Rewrite(f, {.everyMinutes = [](int k) { return k >= 150 && k <= 160 ? 5 : 1; }}); }, true,
     {}, true},
    // The whole hold of 600 and the minutes around it every 5 minutes.
    {"the_600_hold_every_five_minutes",
     [](const fs::path& f) { Rewrite(f, {.everyMinutes = [](int k) { return k >= 135 && k <= 180 ? 5 : 1; }}); }, true,
     {}, true},
    // The recorder paused at 10:45 and closed its last file 15 minutes later.
    {"last_file_closed_15_minutes_after_a_pause",
     [](const fs::path& f) {
         Rewrite(f, {.stopped = [](int k) { return k > 285; }, .closedAfter = [](int file) { return file == 2 ? 15 : 0; }});
     },
     true, {}, false, {285, 300}, 2},
    // The recorder paused 5 minutes before the end of the middle file, then began the next one.
    {"middle_file_paused_5_minutes_before_the_next_began",
     [](const fs::path& f) {
         Rewrite(f, {.stopped = [](int k) { return k >= 195 && k < 200; },
                     .closedAfter = [](int file) { return file == 1 ? 5 : 0; }});
     },
     true, {}, false, {194, 200}, 2, 1},
    // The first file's start damaged half an hour early: its readings end half an hour before its
    // end, as a recorder paused then would have left them. Nothing in the file tells the two
    // apart, so it is read as written: the readings of 06:30 to 07:39 stand at 06:00 to 07:09, and
    // the data check tells the stretch to the next file's first reading as a pause, with both
    // files; no file is called damaged.
    {"first_file_start_moved_half_an_hour_early", [](const fs::path& f) { MoveStart(f, 0, -30 * 60); }, true, {}, false,
     {69, 100}, 1, 0, true},
    // The first file's start damaged a minute late: its last reading lies after its end.
    {"first_file_start_moved_a_minute_late", [](const fs::path& f) { MoveStart(f, 0, 60); }, false, {0}},
    // The same damage in a folder whose index an earlier build wrote, before files were checked
    // against their end: the entry is checked again when first used.
    {"first_file_start_moved_late_in_an_earlier_index",
     [](const fs::path& f) {
         MoveStart(f, 0, 60);
         data_check::Findings(f);  // lists the files in the index
         IndexEndAsUnchecked(f, 0);
     },
     false, {0}},
};

// Every finding of the data check, one per line.
std::string Listed(const std::vector<Fetchwell::TagDataError>& errors) { return data_check::Said(errors); }

class RecordingIntervalTest : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(RecordingIntervalTest, TheRecordingsOwnFactsDecide)
{
    const IntervalCase& c = GetParam();
    const platform::ScopedEnv zone("TZ", "UTC");
    const Figures& intact = report_figures::IntactFigures();
    ASSERT_EQ(intact.Result, VeskReportDef::RESULT_PASS);
    const history_bytes::SampleCopy copy("vesk-interval-sample", c.name);
    c.record(copy.Path());
    const Made made = report_figures::ReportOf(copy.Path());
    const std::vector<Fetchwell::TagDataError> findings = data_check::Findings(copy.Path());
    if (c.made) {
        ASSERT_EQ(made.Run.CreateRc, Docwright::CALC_OK) << made.Run.Error << "\ndata check:\n" << Listed(findings);
        EXPECT_EQ(made.Found.Result, VeskReportDef::RESULT_PASS);
        if (c.asWritten) {
            // The readings as written, half an hour early: the figures move with them. The stretch
            // lies after the hold of 400 and below the band of 600, so no figure rests on it.
            EXPECT_FALSE(made.Found == intact);
            EXPECT_TRUE(made.Run.RampBreaks.empty());
            data_check::ExpectOneBreak(findings, {}, HdaFaultKind::Paused, c.pause[0], c.pause[1], FileName(c.pauseFile),
                                       FileName(c.previousFile));
            return;
        }
        if (c.slower) {
            ASSERT_EQ(made.Found.Tables.size(), intact.Tables.size());
            EXPECT_TRUE(made.Found.Tables[kRampUpTable] == intact.Tables[kRampUpTable]) << "ramp-up times moved";
            EXPECT_TRUE(made.Found.Tables[kLagTable] == intact.Tables[kLagTable]) << "lag times moved";
        } else {
            EXPECT_TRUE(made.Found == intact) << "figures other than the intact sample's";
        }
        // No break before a crossing is told: none lies between a search's start and its crossing.
        EXPECT_TRUE(made.Run.RampBreaks.empty());
        if (c.pause.empty()) {
            EXPECT_TRUE(findings.empty()) << Listed(findings);
        } else {
            std::vector<int> all;
            const int until = c.pause[1];
            if (until < vesk_sample::kSamples) {
                data_check::ExpectOneBreak(findings, {}, HdaFaultKind::Paused, c.pause[0], until, FileName(c.pauseFile),
                                           c.previousFile >= 0 ? FileName(c.previousFile) : std::string{});
            } else {
                // A pause up to the period's end: told from its last reading on, in the file that holds it.
                ASSERT_EQ(findings.size(), static_cast<std::size_t>(vesk_sample::kPoints)) << Listed(findings);
                for (const Fetchwell::TagDataError& e : findings) {
                    EXPECT_EQ(e.Fault.Kind, HdaFaultKind::Paused) << Listed(findings);
                    EXPECT_EQ(e.Fault.Time, platform::ToMillis1601(vesk_sample::At(c.pause[0]))) << Listed(findings);
                    EXPECT_EQ(fs::path(e.Fault.File).filename().string(), FileName(c.pauseFile)) << Listed(findings);
                }
            }
        }
        return;
    }
    EXPECT_NE(made.Run.CreateRc, Docwright::CALC_OK)
        << "a report with the verdict " << made.Run.Definition.Result
        << (made.Found == intact ? ", the intact sample's figures" : ", figures other than the intact sample's");
    const std::string& text = made.Run.Error;
    for (int file = 0; file <= 3; ++file) {
        const bool named = std::find(c.files.begin(), c.files.end(), file) != c.files.end();
        EXPECT_EQ(text.find(FileName(file)) != std::string::npos, named) << FileName(file) << "\n" << text;
    }
    // The data check names the same file as damaged, and no whole file.
    ASSERT_FALSE(findings.empty()) << text;
    for (const Fetchwell::TagDataError& e : findings) {
        const std::string file = fs::path(e.Fault.File).filename().string();
        EXPECT_TRUE(std::find_if(c.files.begin(), c.files.end(), [&](int f) { return FileName(f) == file; }) !=
                    c.files.end())
            << Listed(findings);
        EXPECT_EQ(e.Fault.Kind, HdaFaultKind::Damaged) << Listed(findings);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingIntervalTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IntervalCase>& param) { return std::string(param.param.name); });

}  // namespace

namespace {

// Recordings that lost nothing, of many shapes: each is made, passes as the sample does, and the
// data check finds nothing in it. A rule that refused one of them would refuse an intact recording.
TEST(RecordingIntervalShapes, AnIntactRecordingIsMadeAndChecksClean)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const struct {
        const char* name;
        vesk_sample::RecordingFaults faults;
    } shapes[] = {
        {"shipped", {}},
        {"two_five_minute_readings_in_each_hold",
         {.everyMinutes = [](int k) { return (k > 60 && k <= 70) || (k > 150 && k <= 160) || (k > 250 && k <= 260) ? 5 : 1; }}},
        {"three_five_minute_readings_on_a_ramp", {.everyMinutes = [](int k) { return k > 110 && k <= 125 ? 5 : 1; }}},
        {"ten_minute_readings_through_a_hold_and_on", {.everyMinutes = [](int k) { return k >= 140 && k < 200 ? 10 : 1; }}},
        {"two_minute_readings_from_the_middle_file_on", {.everyMinutes = [](int k) { return k >= 100 ? 2 : 1; }}},
        {"five_minute_readings_across_a_file_boundary", {.everyMinutes = [](int k) { return k > 90 && k <= 110 ? 5 : 1; }}},
        {"one_reading_lost_in_a_slow_stretch",
         {.stopped = [](int k) { return k == 155; }, .everyMinutes = [](int k) { return k > 150 && k <= 165 ? 5 : 1; }}},
        {"each_file_closed_a_minute_after_its_last_reading_before_a_stop",
         {.stopped = [](int k) { return k == 99 || k == 199; }, .closedAfter = [](int file) { return file < 2 ? 1 : 0; }}},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const history_bytes::SampleCopy copy("vesk-interval-shape", shape.name);
        if (std::string(shape.name) != "shipped") Rewrite(copy.Path(), shape.faults);
        const Made made = report_figures::ReportOf(copy.Path());
        EXPECT_EQ(made.Run.CreateRc, Docwright::CALC_OK) << made.Run.Error;
        EXPECT_EQ(made.Found.Result, VeskReportDef::RESULT_PASS);
        const std::vector<Fetchwell::TagDataError> findings = data_check::Findings(copy.Path());
        EXPECT_TRUE(findings.empty()) << Listed(findings);
    }
}

}  // namespace
