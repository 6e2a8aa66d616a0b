// Copies of the sample survey's history folder broken the ways recorder folders get broken (a file
// lost in a copy, a damaged header, a power cut, a pipe named like a history file), read in place
// through the direct history plug-in and the report creator. Each either gives the intact
// sample's figures, where the break lies outside every setpoint's readings from the search for
// its crossing to its stable end, or fails naming the file or files and the times: none gives a
// verdict from the readings around the break.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Docwright/Docwright.h"
#include "Docwright/SurveyCalc.h"
#include "Fetchwell/Fetchwell.h"
#include "Fetchwell/SourceKinds.h"
#include "Tessel/TableElements.h"
#include "VeskWizard/DataSourceModel.h"
#include "VeskWizard/DataSourceRules.h"
#include "IxorPlugin.h"
#include "data_check.h"
#include "history_bytes.h"
#include "report_figures.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/scoped_env.h"
#include "platform/stuck_share.h"
#include "platform/systemtime.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;
using ReportTessel::VeskReportDef;

using report_figures::FileName;
using report_figures::Figures;
using report_figures::IntactFigures;
using report_figures::Made;
using report_figures::ReportOf;

using history_bytes::Bytes;
using history_bytes::SampleRecord;
using history_bytes::Write;

using history_bytes::EndHeader;

using vesk_sample::Stamp;

// A scratch copy of the shipped sample folder, removed again.
class SampleCopy : public history_bytes::SampleCopy {
public:
    explicit SampleCopy(const std::string& name) : history_bytes::SampleCopy("vesk-broken-sample", name) {}
};

using report_figures::Text;

// The sample recorded in a time zone with daylight saving, the report read with the PC's zone
// set to the same rules: what the report prints are local times of that zone.
struct ZonedRecording {
    const char* tz;
    vesk_sample::RecordingZone recording;
};

struct BreakCase {
    const char* name;
    std::function<void(const fs::path& folder)> spoil;
    bool made;                          // the intact sample's figures; else a failure naming:
    std::vector<int> files;             // these files (0 to 2, 3 for one after the sample's)
    std::vector<int> minutes;           // and these times, by the sample's minute
    std::function<void(VeskReportDef&)> adjust = {};
    std::vector<std::string> says = {};  // a failure: texts it names besides (the setpoint, a reading)
    // Made: the stretch without readings before a crossing told with the report, by the minutes
    // of the readings around it; none when empty.
    std::vector<int> toldBreak = {};
    const ZonedRecording* zone = nullptr;  // the sample written anew there; its times are local
    // With toldBreak (a failure: its two minutes): the data check lists that stretch once for each
    // channel it hits, told with the history file that holds it (0 to 2): every channel when the
    // recorder paused, else only these (1-based points), silent while the others were recorded.
    int breakFile = -1;
    std::vector<int> silent = {};
    // A failure: its whole text, the history folder's path taken out of it (empty: not compared).
    std::string exact = {};
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

void Remove(const fs::path& folder, int file) { fs::remove(folder / FileName(file)); }

// Its first bytes (the start header's opening) overwritten.
void DamageHeader(const fs::path& folder, int file)
{
    std::string bytes = Bytes(folder / FileName(file));
    for (std::size_t i = 0; i < 24 && i < bytes.size(); ++i) bytes[i] = '\x5a';
    Write(folder / FileName(file), bytes);
}

// Cut inside its sample record `sample` (0-based), as a power cut leaves it: no end header.
void CutInside(const fs::path& folder, int file, int sample)
{
    const std::string bytes = Bytes(folder / FileName(file));
    const std::size_t at = SampleRecord(bytes, sample);
    ASSERT_LT(at + 3, bytes.size());
    Write(folder / FileName(file), bytes.substr(0, at + 3));
}

// Every reading there, but the end header gone: the recorder never closed it.
void Unclosed(const fs::path& folder, int file)
{
    const std::string bytes = Bytes(folder / FileName(file));
    const std::size_t at = EndHeader(bytes);
    ASSERT_LT(at, bytes.size());
    Write(folder / FileName(file), bytes.substr(0, at));
}

// Its start time moved by `seconds`, nothing else changed.
void MoveStart(const fs::path& folder, int file, int seconds)
{
    Write(folder / FileName(file), history_bytes::MoveStart(Bytes(folder / FileName(file)), 10LL * seconds));
}

// Files `a` and `b` under each other's names.
void SwapFiles(const fs::path& folder, int a, int b)
{
    fs::rename(folder / FileName(a), folder / "swap");
    fs::rename(folder / FileName(b), folder / FileName(a));
    fs::rename(folder / "swap", folder / FileName(b));
}

// 4 KB of bytes that are no records after its end header, as a copy that went wrong may leave them.
// One bit of its bytes flipped, as a worn card or a copy over a bad line leaves it.
void FlipBit(const fs::path& folder, int file, std::size_t byte, int bit)
{
    std::string bytes = Bytes(folder / FileName(file));
    ASSERT_LT(byte, bytes.size());
    bytes[byte] = static_cast<char>(bytes[byte] ^ (1 << bit));
    Write(folder / FileName(file), bytes);
}

// The sample recorded anew with the survey thermocouples' readings (points 1 to 8) marked bad
// from minute `from` up to `until`, the control thermocouples recorded as ever.
void SurveyMarkedBad(const fs::path& folder, int from, int until)
{
    for (const int file : {0, 1, 2}) Remove(folder, file);
    vesk_sample::RecordingFaults faults;
    faults.status = [from, until](int k, int p) -> std::uint8_t {
        return p < vesk_sample::kSurveyTcs && k >= from && k < until ? 1 : 0;
    };
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), faults));
}

// The same with only the first survey thermocouple's readings (point 1) marked bad.
void FirstTcMarkedBad(const fs::path& folder, int from, int until)
{
    for (const int file : {0, 1, 2}) Remove(folder, file);
    vesk_sample::RecordingFaults faults;
    faults.status = [from, until](int k, int p) -> std::uint8_t { return p == 0 && k >= from && k < until ? 1 : 0; };
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), faults));
}

// The sample recorded anew with `faults`.
std::function<void(const fs::path&)> Recorded(vesk_sample::RecordingFaults faults)
{
    return [faults](const fs::path& folder) {
        for (const int file : {0, 1, 2}) Remove(folder, file);
        ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), faults));
    };
}

// `bits` bits flipped in record `record` of the file (history_bytes::FlipInRecord).
void FlipInRecord(const fs::path& folder, int file, int record, int bits = 1)
{
    std::string bytes = Bytes(folder / FileName(file));
    ASSERT_TRUE(history_bytes::FlipInRecord(bytes, record, bits));
    Write(folder / FileName(file), bytes);
}

void GarbageAfterEnd(const fs::path& folder, int file)
{
    std::string garbage(4096, '\0');
    std::uint32_t state = 1u;
    for (char& c : garbage) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>((state >> 16) & 0xFF);
    }
    Write(folder / FileName(file), Bytes(folder / FileName(file)) + garbage);
}

// The state of every point in its first reading record overwritten.
void DamageFirstReading(const fs::path& folder, int file)
{
    std::string bytes = Bytes(folder / FileName(file));
    const std::size_t at = history_bytes::RecordOf(bytes, 274);
    ASSERT_LT(at + 40, bytes.size());
    for (std::size_t i = at + 12; i < at + 40; ++i) bytes[i] = '\x5a';
    Write(folder / FileName(file), bytes);
}

void Pipe(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

// Central European rules as a recorder keeps them: an hour ahead of its history's time, daylight
// saving from the last Sunday of March, 02:00 standard time, to the last Sunday of October,
// 03:00 daylight time; the PC in the same zone.
vesk_sample::RecordingZone CentralEurope(std::int64_t firstSecond)
{
    return {3600000, u"2,-1,1,7200000", u"9,-1,1,10800000", firstSecond};
}

// Seconds from 2024-01-01 00:00 to day `day` of the year (0-based) at h:m:s.
constexpr std::int64_t Second(int day, int h, int m, int s) { return ((std::int64_t{day} * 24 + h) * 60 + m) * 60 + s; }

// The clocks go on an hour at 2024-03-31 01:00 UTC and back an hour at 2024-10-27 01:00 UTC, each
// half a minute after the reading of minute 150, inside the hold of 600 (minutes 143-173).
const ZonedRecording kSpringNight{"Europe/Berlin", CentralEurope(Second(89, 22, 29, 30))};
const ZonedRecording kAutumnNight{"Europe/Berlin", CentralEurope(Second(299, 22, 29, 30))};
// The clocks go on half a minute after the reading of minute 99, the last of the first file.
const ZonedRecording kSpringAtAFile{"Europe/Berlin", CentralEurope(Second(89, 23, 20, 30))};

// The local time of the sample's minute in the zone set (TZ).
SYSTEMTIME LocalAt(const ZonedRecording& zone, int minute)
{
    const std::int64_t second = zone.recording.FirstSecond + std::int64_t{minute} * 60;
    const SYSTEMTIME utc = *platform::FromMillis1601(platform::ToMillis1601(SYSTEMTIME{2024, 1, 1, 1, 0, 0, 0, 0}) +
                                                     second * 1000);
    return *platform::UtcToLocal(utc);
}

// The history folder written anew in the zone; the report period its first to its last reading
// in local time, as a connection to it proposes.
std::function<void(const fs::path&)> RecordedIn(const ZonedRecording& zone, vesk_sample::RecordingFaults faults = {})
{
    return [&zone, faults](const fs::path& folder) {
        for (int file = 0; file < 3; ++file) Remove(folder, file);
        ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), faults, zone.recording));
    };
}
std::function<void(VeskReportDef&)> PeriodIn(const ZonedRecording& zone)
{
    return [&zone](VeskReportDef& definition) {
        definition.ReportStart = LocalAt(zone, 0);
        definition.ReportEnd = LocalAt(zone, vesk_sample::kSamples - 1);
    };
}

// The figures of a report on the zoned sample with each local time it prints ("yyyy-mm-dd
// hh:mm:ss" or "hh:mm:ss") put back as the intact sample prints the same minute of the survey:
// a time measured or printed wrongly (on the clock, or in UTC) names another minute.
std::vector<SYSTEMTIME> Window(const ZonedRecording& zone)
{
    std::vector<SYSTEMTIME> window;
    for (int minute = 0; minute < vesk_sample::kSamples; ++minute) window.push_back(LocalAt(zone, minute));
    return window;
}

Figures AsTheIntactSamplePrints(Figures figures, const ZonedRecording& zone)
{
    const std::vector<SYSTEMTIME> window = Window(zone);
    return report_figures::AsTheIntactSamplePrints(std::move(figures), window,
                                                   report_figures::WindowOffsets(window, zone.recording.FirstSecond));
}

// The sample's files hold minutes 0-99, 100-199 and 200-299 (06:00 to 10:59); its stable periods
// are minutes 53-83 (400), 143-173 (600) and 243-273 (800), each setpoint's crossing looked for
// from the report start (400) or the previous one's leave, at about minute 100 and 200.
const BreakCase kCases[] = {
    // The readings begin at 07:40, already within the threshold of 400: the hold of 400 would be
    // judged on the ramp to 600. Refused as the files before the one the recording begins in
    // missing, naming that file.
    {"first_file_removed", [](const fs::path& f) { Remove(f, 0); }, false, {1}, {100}},
    {"middle_file_removed", [](const fs::path& f) { Remove(f, 1); }, false, {0, 2}, {99, 200}},
    {"last_file_removed", [](const fs::path& f) { Remove(f, 2); }, false, {1}, {199}},
    {"first_file_header_damaged", [](const fs::path& f) { DamageHeader(f, 0); }, false, {0}, {0, 100}},
    {"middle_file_header_damaged", [](const fs::path& f) { DamageHeader(f, 1); }, false, {1}, {99, 200}},
    // A power cut on the ramp to 600, the recording going on with the next file.
    {"middle_file_cut_on_a_ramp", [](const fs::path& f) { CutInside(f, 1, 25); }, false, {1}, {124, 200}},
    // The newest file cut inside the hold of 800.
    {"newest_file_cut_inside_a_hold", [](const fs::path& f) { CutInside(f, 2, 60); }, false, {2}, {259}},
    // Unclosed, with every reading there: nothing is missing.
    {"middle_file_not_closed", [](const fs::path& f) { Unclosed(f, 1); }, true, {}, {}},
    {"first_file_not_closed", [](const fs::path& f) { Unclosed(f, 0); }, true, {}, {}},
    // The newest file cut after the last stable period: the readings the figures rest on are there.
    {"newest_file_cut_after_the_last_hold", [](const fs::path& f) { CutInside(f, 2, 85); }, true, {}, {}},
    // A pipe named like the next history file: never opened, passed over.
    {"pipe_named_like_the_next_file", [](const fs::path& f) { Pipe(f / FileName(3)); }, true, {}, {}},
    // A pipe in the middle file's place: named as a file that cannot be read, rather than waited on.
    {"pipe_in_place_of_the_middle_file",
     [](const fs::path& f) {
         Remove(f, 1);
         Pipe(f / FileName(1));
     },
     false, {1}, {99, 200}},
    // The first file's start time damaged (no checksum covers it): every reading of the file would
    // move with it, past its end, so the file is damaged; its readings are missing up to the next
    // file's. (Moved back instead, the file cannot tell: see RecordingIntervalTest.)
    {"first_file_start_moved_forward_30_minutes", [](const fs::path& f) { MoveStart(f, 0, 30 * 60); }, false, {0}, {0, 100}},
    {"first_file_start_moved_forward_60_seconds", [](const fs::path& f) { MoveStart(f, 0, 60); }, false, {0}, {0, 100}},
    // The first and last files' names swapped, as a copy by hand may leave them: the readings of
    // 06:00 to 07:39 lie in the last file by name, the first holds 09:20 to 10:59. The first file
    // by name that begins before the one before it ends (the middle one) is named as out of the
    // recorder's order with the stretch the search for 400 needed, never a furnace that did not
    // reach 400.
    {"first_and_last_files_swapped", [](const fs::path& f) { SwapFiles(f, 0, 2); }, false, {1}, {0, 299},
     {}, {"out of the recorder's order"}},
    // The middle file's start moved two hours on (09:40 to 11:19), over the last file's readings
    // (09:20 on): the last is the one that begins before the one before it ends, and 800's
    // crossing is in neither as read.
    {"middle_file_start_moved_forward_2_hours", [](const fs::path& f) { MoveStart(f, 1, 2 * 3600); }, false, {2},
     {0, 299}, {}, {"out of the recorder's order"}},
    // The last file's start moved two hours on (11:20, past the report's end): the readings
    // end at 09:19 with the middle file, and the stretch to the last file's start is named, never
    // a thermocouple that gave out short of 800.
    {"last_file_start_moved_forward_2_hours", [](const fs::path& f) { MoveStart(f, 2, 2 * 3600); }, false, {1, 2},
     {199}, {}, {"When the furnace came to setpoint 800.0 is not in the readings"}},
    // Garbage after a file's end header: that file is named, not the intact one after it.
    // The first block's opening record damaged (record 14 of the first file, after the point
    // records): none of the file's readings can be placed.
    {"first_files_block_opening_one_bit_flipped", [](const fs::path& f) { FlipInRecord(f, 0, 14); }, false, {0},
     {0}, {}, {"cannot be read from"}},
    {"garbage_after_the_first_file", [](const fs::path& f) { GarbageAfterEnd(f, 0); }, false, {0}, {0, 100}},
    {"garbage_after_the_middle_file", [](const fs::path& f) { GarbageAfterEnd(f, 1); }, false, {1}, {99, 200}},
    // Its opening state unreadable: none of its readings can be read.
    {"first_reading_record_of_the_first_file_damaged", [](const fs::path& f) { DamageFirstReading(f, 0); }, false, {0}, {0, 100}},
    // The report start after the hold of 400, when the furnace is about to leave it: 400 is
    // within its threshold at the first reading, and its figures would come from the ramp to 600.
    // Refused, naming 400, its monitoring band and when the first thermocouple came within it
    // (06:35); on the copy without the first file, naming that reading and the file the recording
    // begins in, those before it missing.
    {"report_start_after_the_first_hold", [](const fs::path&) {}, false, {}, {100, 35},
     [](VeskReportDef& d) { d.ReportStart = vesk_sample::At(100); }, {"setpoint 400", "350.0 to 450.0"}},
    {"report_start_after_the_first_hold_without_the_first_file", [](const fs::path& f) { Remove(f, 0); }, false, {1},
     {100}, [](VeskReportDef& d) { d.ReportStart = vesk_sample::At(100); }, {"setpoint 400", "398.6"}},
    // One bit flipped in the first file's readings, TC 1's readings unreadable from 06:39 to the
    // file's end: a start after it cannot tell whether the furnace came within 400's band before
    // it (it did, at 06:35), and is refused naming the file and the stretch it lost.
    {"bit_flip_before_a_start_inside_the_first_hold", [](const fs::path& f) { FlipBit(f, 0, 4500, 3); }, false, {0},
     {62}, [](VeskReportDef& d) { d.ReportStart = vesk_sample::At(62); }, {"setpoint 400"}},
    // The same flip told with the stretch it takes out of the readings (from the last reading the
    // library reads before it to the first it reads again), not with the look's window.
    {"bit_flip_before_a_start_inside_the_first_hold_told_as_its_stretch",
     [](const fs::path& f) { FlipBit(f, 0, 4500, 3); }, false, {0}, {39, 42},
     [](VeskReportDef& d) { d.ReportStart = vesk_sample::At(62); }, {}, {}, nullptr, -1, {},
     "The history file T_0000010001000000.quvo is damaged, so the readings of Furnace 1(1):Survey(1).TC 1(1) from "
     "2024-05-14 06:39:00 to 2024-05-14 06:42:00 cannot be read. The report period begins within 350.0 to 450.0, "
     "the band of setpoint 400.0, right after that break: whether the furnace came there in the period or before "
     "2024-05-14 07:02:00 is not in the readings, so it cannot be judged. Copy the recorder's files again, or take "
     "setpoint 400.0 out of the survey."},
    // One bit flipped in the second file's reading of 07:45 (its record 19): the second file is
    // damaged, never the whole first one, at a start on that reading (placed from the block's
    // opening at 07:40, over the damage) and at the shipped start; the readings go on where the
    // library reads again (08:05, half way to its next block, which it decodes backwards).
    {"bit_flip_in_the_second_file_at_the_start", [](const fs::path& f) { FlipInRecord(f, 1, 19); }, false, {1},
     {104, 125}, [](VeskReportDef& d) { d.ReportStart = vesk_sample::At(105); }, {}, {}, nullptr, -1, {},
     "The history file T_0000010001000001.quvo is damaged: the readings of Furnace 1(1):Survey(1).TC 1(1) cannot be "
     "read from 2024-05-14 07:44:00 to 2024-05-14 08:05:00. Copy the file from the recorder again, or choose a "
     "report period that ends by 2024-05-14 07:44:00 or begins after 2024-05-14 08:05:00."},
    {"bit_flip_in_the_second_file_from_the_shipped_start", [](const fs::path& f) { FlipInRecord(f, 1, 19); }, false,
     {1}, {104, 125}, {}, {}, {}, nullptr, -1, {},
     "The history file T_0000010001000001.quvo is damaged: the readings of Furnace 1(1):Survey(1).TC 1(1) cannot be "
     "read from 2024-05-14 07:44:00 to 2024-05-14 08:05:00. Copy the file from the recorder again, or choose a "
     "report period that ends by 2024-05-14 07:44:00 or begins after 2024-05-14 08:05:00."},
    // In its second block (its reading of 08:50), the last of the file: nothing of the file after
    // it is read again, and the readings go on with the third file.
    {"bit_flip_in_the_second_file_after_the_start", [](const fs::path& f) { FlipInRecord(f, 1, 85); }, false, {1},
     {169, 200}, [](VeskReportDef& d) { d.ReportStart = vesk_sample::At(180); }, {}, {}, nullptr, -1, {},
     "The history file T_0000010001000001.quvo is damaged: the readings of Furnace 1(1):Survey(1).TC 1(1) cannot be "
     "read from 2024-05-14 08:49:00 to 2024-05-14 09:20:00. Copy the file from the recorder again, or choose a "
     "report period that ends by 2024-05-14 08:49:00 or begins after 2024-05-14 09:20:00."},
    {"bit_flip_before_a_later_start_inside_the_first_hold", [](const fs::path& f) { FlipBit(f, 0, 4500, 3); }, false,
     {0}, {66}, [](VeskReportDef& d) { d.ReportStart = vesk_sample::At(66); }, {"setpoint 400"}},
    {"bit_flip_early_before_a_start_on_the_first_ramp", [](const fs::path& f) { FlipBit(f, 0, 1500, 7); }, false, {0},
     {40}, [](VeskReportDef& d) { d.ReportStart = vesk_sample::At(40); }, {"setpoint 400"}},
    {"bit_flip_before_a_start_inside_the_first_hold_2500", [](const fs::path& f) { FlipBit(f, 0, 2500, 0); }, false,
     {0}, {50}, [](VeskReportDef& d) { d.ReportStart = vesk_sample::At(50); }, {"setpoint 400"}},
    {"bit_flip_before_a_start_inside_the_first_hold_3500", [](const fs::path& f) { FlipBit(f, 0, 3500, 0); }, false,
     {0}, {55}, [](VeskReportDef& d) { d.ReportStart = vesk_sample::At(55); }, {"setpoint 400"}},
    // The survey thermocouples' readings marked bad for the two minutes before a start inside the
    // hold of 400 (06:48 and 06:49), the control thermocouples recorded: the recording does not
    // begin there. Refused naming the thermocouple and the stretch without its readings.
    {"survey_marked_bad_just_before_a_start", [](const fs::path& f) { SurveyMarkedBad(f, 48, 50); }, false, {}, {47, 50},
     [](VeskReportDef& d) { d.ReportStart = vesk_sample::At(50); }, {"TC 1", "setpoint 400"}, {}, nullptr, -1, {},
     "Furnace 1(1):Survey(1).TC 1(1) has no readings from 2024-05-14 06:47:00 to 2024-05-14 06:50:00: none were "
     "recorded then, or they were marked bad. The report period begins within 350.0 to 450.0, the band of setpoint "
     "400.0, right after that break: whether the furnace came there in the period or before 2024-05-14 06:50:00 is "
     "not in the readings, so it cannot be judged. Take setpoint 400.0 out of the survey, or record the survey "
     "again."},
    // The survey thermocouples' readings marked bad for the single reading of 06:53, the first of
    // the stable period of 400, the control thermocouples recorded: the period would be judged
    // from 06:54 on, a reading the start rule does not name. Refused naming the stretch around it
    // (06:52 to 06:54) and 400, at the shipped start and at a later one before the crossing.
    {"survey_marked_bad_at_the_first_stable_start", [](const fs::path& f) { SurveyMarkedBad(f, 53, 54); }, false, {},
     {52, 54}, {}, {"survey thermocouple", "marked bad", "setpoint 400"}},
    {"survey_marked_bad_at_the_first_stable_start_from_06_30", [](const fs::path& f) { SurveyMarkedBad(f, 53, 54); },
     false, {}, {52, 54}, [](VeskReportDef& d) { d.ReportStart = vesk_sample::At(30); },
     {"survey thermocouple", "marked bad", "setpoint 400"}},
    // The newest file cut after its 10:32 or 10:31 reading, inside the stable period of 800
    // (10:03 to 10:33): the period's last readings are lost, and its figures and the table's 10:33
    // column would come from the readings short of its end. Refused naming the file and its last
    // reading.
    {"newest_file_cut_after_its_10_32_reading", [](const fs::path& f) { CutInside(f, 2, 73); }, false, {2}, {272}},
    {"newest_file_cut_after_its_10_31_reading", [](const fs::path& f) { CutInside(f, 2, 72); }, false, {2}, {271}},
    // The first file cut after its 07:24 reading: the 400 table's last sample (07:25), past the
    // stable end, is lost with the rest of the file.
    {"first_file_cut_after_its_07_24_reading", [](const fs::path& f) { CutInside(f, 0, 85); }, false, {0}, {84, 100}},
    // The recorder paused over a stable period's end, the file closed later: told from the last
    // reading to where the readings go on, past the end, as the data check lists the pause.
    {"recorder_paused_over_the_last_stable_end", Recorded({.stopped = [](int k) { return k >= 273 && k < 282; }}),
     false, {}, {272, 282}, {}, {"No survey thermocouple", "setpoint 800"}, {}, nullptr, 2},
    {"recorder_paused_over_the_600_stable_end", Recorded({.stopped = [](int k) { return k >= 170 && k < 176; }}),
     false, {}, {169, 176}, {}, {"No survey thermocouple", "setpoint 600"}, {}, nullptr, 1},
    // The same pause with the report end at 08:55 (a survey of 400 and 600), before the readings
    // go on: told from the last reading to the report end, as far as the readings were looked
    // for, as the data check lists the pause over that period.
    {"recorder_paused_over_the_600_stable_end_to_past_the_report_end",
     Recorded({.stopped = [](int k) { return k >= 170 && k < 176; }}), false, {}, {169, 175},
     [](VeskReportDef& d) {
         d.ReportEnd = vesk_sample::At(175);
         d.SetpointList.pop_back();
     },
     {"No survey thermocouple", "setpoint 600"}, {}, nullptr, 1},
    // The survey thermocouples' single reading at a stable period's end marked bad (07:23, 10:33),
    // or at the 400 table's last sample past it (07:25), the control thermocouples recorded: the
    // period would be judged to the reading before, its last column taken from another minute.
    // Refused naming the stretch around it, as at the period's start.
    {"survey_marked_bad_at_the_first_stable_end", [](const fs::path& f) { SurveyMarkedBad(f, 83, 84); }, false, {},
     {82, 84}, {}, {"survey thermocouple", "marked bad", "setpoint 400"}},
    {"survey_marked_bad_at_the_last_stable_end", [](const fs::path& f) { SurveyMarkedBad(f, 273, 274); }, false, {},
     {272, 274}, {}, {"survey thermocouple", "marked bad", "setpoint 800"}},
    {"survey_marked_bad_at_the_400_tables_last_sample", [](const fs::path& f) { SurveyMarkedBad(f, 85, 86); }, false,
     {}, {84, 86}, {}, {"survey thermocouple", "marked bad", "setpoint 400"}},
    // TC 1, the first survey thermocouple by name, decides where the furnace left 400 (its
    // reading of 07:40 is the first out of the band); its readings of 07:40 to 07:42 marked bad,
    // it left somewhere from 07:39 to 07:43, and 600 would be looked for and its ramp-up timed
    // from a later reading (or another thermocouple's). Refused naming TC 1, the stretch, 400 and
    // 600; every survey thermocouple marked bad from 07:40 to 07:49 likewise, naming them all.
    {"first_thermocouple_marked_bad_over_the_400_leave", [](const fs::path& f) { FirstTcMarkedBad(f, 100, 103); },
     false, {}, {99, 103}, {}, {}, {}, nullptr, -1, {},
     "Furnace 1(1):Survey(1).TC 1(1) has no readings from 2024-05-14 07:39:00 to 2024-05-14 07:43:00: none were "
     "recorded then, or they were marked bad. When the furnace left setpoint 400.0 is not in the readings, and "
     "setpoint 600.0 is looked for and its ramp-up timed from then, so it cannot be judged. Take setpoint 400.0 out "
     "of the survey, or record the survey again."},
    {"survey_marked_bad_over_the_400_leave", [](const fs::path& f) { SurveyMarkedBad(f, 100, 110); }, false, {},
     {99, 110}, {}, {}, {}, nullptr, -1, {},
     "No survey thermocouple has readings from 2024-05-14 07:39:00 to 2024-05-14 07:50:00: the recorder recorded "
     "nothing then, or the readings were marked bad. When the furnace left setpoint 400.0 is not in the readings, "
     "and setpoint 600.0 is looked for and its ramp-up timed from then, so it cannot be judged. Take setpoint 400.0 "
     "out of the survey, or record the survey again."},
    // Every survey thermocouple's reading of 06:35, the first crossing of 400, marked bad: the
    // furnace came within the threshold somewhere from 06:34 to 06:36, and the ramp-up would be
    // timed to 06:36. Refused naming the stretch and 400.
    {"survey_marked_bad_at_the_400_crossing", [](const fs::path& f) { SurveyMarkedBad(f, 35, 36); }, false, {},
     {34, 36}, {}, {}, {}, nullptr, -1, {},
     "No survey thermocouple has readings from 2024-05-14 06:34:00 to 2024-05-14 06:36:00: the recorder recorded "
     "nothing then, or the readings were marked bad. When the furnace came to setpoint 400.0 is not in the readings, "
     "and its ramp-up, overshoot and stable period rest on it, so it cannot be judged. Take setpoint 400.0 out of "
     "the survey, or record the survey again."},
    // The same at a report start on that reading: the stretch reaches back before the start, and
    // the first reading of the period (06:36) is no crossing to time the ramp-up to.
    {"survey_marked_bad_at_the_400_crossing_from_06_35", [](const fs::path& f) { SurveyMarkedBad(f, 35, 36); }, false,
     {}, {34, 36}, [](VeskReportDef& d) { d.ReportStart = vesk_sample::At(35); }, {}, {}, nullptr, -1, {},
     "No survey thermocouple has readings from 2024-05-14 06:34:00 to 2024-05-14 06:36:00: the recorder recorded "
     "nothing then, or the readings were marked bad. When the furnace came to setpoint 400.0 is not in the readings, "
     "and its ramp-up, overshoot and stable period rest on it, so it cannot be judged. Take setpoint 400.0 out of "
     "the survey, or record the survey again."},
    // The recorder paused on the ramp to 600 (07:44 to 07:50), the readings on both sides below
    // its band: no figure rests on them, and the report is the intact sample's.
    {"recorder_paused_on_the_ramp_below_the_next_band",
     [](const fs::path& f) {
         for (const int file : {0, 1, 2}) Remove(f, file);
         vesk_sample::RecordingFaults faults;
         faults.stopped = [](int k) { return k >= 104 && k < 110; };
         ASSERT_TRUE(vesk_sample::WriteSurveyFolder(f.string(), faults));
     },
     true, {}, {}, {}, {}, {103, 110}, nullptr, 1},
    // The same stretch without good readings of TC1 alone, the recorder recording the others.
    {"first_thermocouple_silent_on_the_ramp_below_the_next_band",
     [](const fs::path& f) {
         for (const int file : {0, 1, 2}) Remove(f, file);
         vesk_sample::RecordingFaults faults;
         faults.status = [](int k, int p) -> std::uint8_t { return p == 0 && k >= 104 && k < 110 ? 1 : 0; };
         ASSERT_TRUE(vesk_sample::WriteSurveyFolder(f.string(), faults));
     },
     true, {}, {}, {}, {}, {103, 110}, nullptr, 1, {1}},
    // Recorded in a zone with daylight saving (see kSpringNight): the clocks go on an hour inside
    // the hold of 600. Nothing is missing; ramp-up, lag and stable periods are the time that
    // passed, their times printed in local time.
    {"spring_change_inside_a_hold", RecordedIn(kSpringNight), true, {}, {}, PeriodIn(kSpringNight), {}, {}, &kSpringNight},
    // The recorder stopped for the reading of minute 100, between its first two files, as the
    // clocks went on (see kSpringAtAFile): two minutes passed between the files' readings, an
    // hour and two minutes on the clock. No reading the figures rest on is missing.
    {"spring_change_between_two_files", RecordedIn(kSpringAtAFile, {.stopped = [](int k) { return k == 100; }}), true, {},
     {}, PeriodIn(kSpringAtAFile), {}, {}, &kSpringAtAFile},
    // The clocks go back an hour inside the hold of 600: the readings of the two hours share their
    // clock times, not their instants, and are measured on those.
    {"autumn_change_inside_a_hold", RecordedIn(kAutumnNight), true, {}, {}, PeriodIn(kAutumnNight), {}, {},
     &kAutumnNight},
};

class BrokenRecordingTest : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BrokenRecordingTest, GivesTheIntactFiguresOrNamesTheFileAndTimes)
{
    const BreakCase& c = GetParam();
    const platform::ScopedEnv zone("TZ", "UTC");
    const Figures& intact = IntactFigures();
    ASSERT_EQ(intact.Result, VeskReportDef::RESULT_PASS);
    const platform::ScopedEnv local("TZ", c.zone != nullptr ? c.zone->tz : "UTC");
    const SampleCopy copy(c.name);
    c.spoil(copy.Path());
    const Made made = ReportOf(copy.Path(), c.adjust);
    if (c.made) {
        ASSERT_EQ(made.Run.CreateRc, Docwright::CALC_OK) << made.Run.Error;
        const Figures found = c.zone != nullptr ? AsTheIntactSamplePrints(made.Found, *c.zone) : made.Found;
        EXPECT_TRUE(found == intact) << "figures other than the intact sample's";
        const std::vector<Docwright::RampBreak>& breaks = made.Run.RampBreaks;
        ASSERT_EQ(breaks.size(), c.toldBreak.empty() ? 0u : 1u);
        if (!breaks.empty()) {
            EXPECT_EQ(platform::ToMillis1601(made.Run.Clock.Fields(breaks[0].After)), platform::ToMillis1601(vesk_sample::At(c.toldBreak[0])));
            EXPECT_EQ(platform::ToMillis1601(made.Run.Clock.Fields(breaks[0].Until)), platform::ToMillis1601(vesk_sample::At(c.toldBreak[1])));
        }
        // The data source page's check lists the break Print names, with the file that holds it.
        if (c.breakFile >= 0) {
            data_check::ExpectOneBreak(data_check::Findings(copy.Path()), c.silent,
                                       c.silent.empty() ? HdaFaultKind::Paused : HdaFaultKind::Silent, c.toldBreak[0],
                                       c.toldBreak[1], FileName(c.breakFile));
        }
        return;
    }
    EXPECT_NE(made.Run.CreateRc, Docwright::CALC_OK) << "a report with the verdict " << made.Run.Definition.Result;
    const std::string& text = made.Run.Error;
    // The data source page's check lists the stretch Print names, from the same readings.
    if (c.breakFile >= 0) {
        // A stretch Print tells to the report end is one the check finds no reading after.
        const SYSTEMTIME end = made.Run.Definition.ReportEnd;
        const bool toEnd = platform::ToMillis1601(end) == platform::ToMillis1601(vesk_sample::At(c.minutes[1]));
        data_check::ExpectOneBreak(data_check::Findings(copy.Path(), made.Run.Definition.ReportStart, end), c.silent,
                                   c.silent.empty() ? HdaFaultKind::Paused : HdaFaultKind::Silent, c.minutes[0],
                                   toEnd ? -1 : c.minutes[1], FileName(c.breakFile));
    }
    for (const int file : c.files) EXPECT_NE(text.find(FileName(file)), std::string::npos) << FileName(file) << "\n" << text;
    // Nor is an intact file named as the damaged one: copying it again would change nothing.
    for (int file = 0; file <= 3; ++file) {
        if (std::find(c.files.begin(), c.files.end(), file) != c.files.end()) continue;
        EXPECT_EQ(text.find(FileName(file)), std::string::npos) << FileName(file) << "\n" << text;
    }
    // A file at fault is what the engineer is told of, not a furnace that never got there.
    if (!c.files.empty()) {
        EXPECT_EQ(text.find("never comes within"), std::string::npos) << text;
        EXPECT_EQ(text.find("did not reach that setpoint"), std::string::npos) << text;
    }
    // Two hours that share their clock times are no clock set back by hand.
    if (c.zone != nullptr) {
        EXPECT_EQ(text.find("set back"), std::string::npos) << text;
    }
    // A file may begin a minute after the one before it: a minute of slack.
    for (const int minute : c.minutes) {
        const bool named = text.find(Stamp(minute)) != std::string::npos ||
                           text.find(Stamp(minute - 1)) != std::string::npos ||
                           text.find(Stamp(minute + 1)) != std::string::npos;
        EXPECT_TRUE(named) << Stamp(minute) << "\n" << text;
    }
    for (const std::string& said : c.says) EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
    if (!c.exact.empty()) {
        std::string told = text;
        const std::string folder = copy.Path().string() + "/";
        for (std::size_t at = told.find(folder); at != std::string::npos; at = told.find(folder, at))
            told.erase(at, folder.size());
        EXPECT_EQ(told, c.exact);
        // The data source page's check refuses with Print's own words.
        VeskReportDef survey = made.Run.Definition;
        EXPECT_EQ(Docwright::CheckReportData(&survey, {}).Error, text);
    }
    // Where no file is at fault, copying the recorder's files again brings nothing back.
    if (c.files.empty()) {
        EXPECT_EQ(text.find("Copy the recorder's files"), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenRecordingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BreakCase>& param) { return std::string(param.param.name); });

// A pipe named like a history file, with nothing ever written to it, neither holds up the read
// nor the library: the next report on the same library is made from the intact files.
TEST(BrokenRecordingPipe, TheNextReadOnTheSameLibraryAnswers)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const Figures& intact = IntactFigures();
    {
        const SampleCopy copy("pipe-first");
        Remove(copy.Path(), 2);
        Pipe(copy.Path() / FileName(2));
        const Made made = ReportOf(copy.Path());
        EXPECT_NE(made.Run.CreateRc, Docwright::CALC_OK);
        EXPECT_NE(made.Run.Error.find(FileName(2)), std::string::npos) << made.Run.Error;
    }
    const SampleCopy copy("pipe-after");
    const Made made = ReportOf(copy.Path());
    ASSERT_EQ(made.Run.CreateRc, Docwright::CALC_OK) << made.Run.Error;
    EXPECT_TRUE(made.Found == intact);
}

// The recorder stopped after every thermocouple came within the band of 400 (the last at minute 43)
// and before the stable start (minute 53), while the furnace overshot the band: the overshoot lies in the stretch without readings, and
// the survey would pass on the readings around it. It is refused, naming the stretch.
TEST(BrokenRecordingGap, AnOvershootInAGapBeforeTheStableStartIsRefused)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const fs::path folder = fs::temp_directory_path() / ("vesk-overshoot-gap-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    vesk_sample::RecordingFaults faults;
    faults.stopped = [](int k) { return k >= 45 && k < 52; };
    faults.value = [](int k, int p, double reading) { return k >= 45 && k < 52 && p < 8 ? 430.0 : reading; };
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), faults));
    const Made made = ReportOf(folder);
    const Docwright::CalcFailure failure = made.Run.Failure;
    fs::remove_all(folder);
    EXPECT_NE(made.Run.CreateRc, Docwright::CALC_OK) << "a report with the verdict " << made.Run.Definition.Result;
    EXPECT_EQ(failure.What, Docwright::CalcFailure::READINGS_MISSING) << made.Run.Error;
    EXPECT_EQ(failure.Setpoint, 0);
    EXPECT_EQ(platform::ToMillis1601(made.Run.Clock.Fields(failure.After)), platform::ToMillis1601(vesk_sample::At(44)));
    EXPECT_EQ(platform::ToMillis1601(made.Run.Clock.Fields(failure.Until)), platform::ToMillis1601(vesk_sample::At(52)));
    EXPECT_NE(made.Run.Error.find(Stamp(44)), std::string::npos) << made.Run.Error;
    EXPECT_NE(made.Run.Error.find(Stamp(52)), std::string::npos) << made.Run.Error;
}

// The recorder stopped just before the furnace left the hold of 400 (minute 100) and went on only
// once it was within the threshold of 600 (minute 126): how the furnace got into the band, an
// overshoot included, is not in the readings. The leave of 400 lies in the stretch, so the crossing
// of 600 is looked for from its last reading before it, and the stretch is told with the files
// around it; no report is made from the readings after the stop.
TEST(BrokenRecordingGap, ACrossingRightAfterAGapFromTheHoldBeforeIsRefused)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const fs::path folder = fs::temp_directory_path() / ("vesk-crossing-gap-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    vesk_sample::RecordingFaults faults;
    faults.stopped = [](int k) { return k >= 95 && k < 126; };
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), faults));
    const Made made = ReportOf(folder);
    const Docwright::CalcFailure failure = made.Run.Failure;
    fs::remove_all(folder);
    EXPECT_NE(made.Run.CreateRc, Docwright::CALC_OK) << "a report with the verdict " << made.Run.Definition.Result;
    EXPECT_EQ(failure.What, Docwright::CalcFailure::CROSSING_UNSEEN) << made.Run.Error;
    EXPECT_EQ(failure.Setpoint, 1);
    EXPECT_EQ(platform::ToMillis1601(made.Run.Clock.Fields(failure.After)), platform::ToMillis1601(vesk_sample::At(94)));
    EXPECT_EQ(platform::ToMillis1601(made.Run.Clock.Fields(failure.Until)), platform::ToMillis1601(vesk_sample::At(126)));
    EXPECT_NE(made.Run.Error.find(Stamp(94)), std::string::npos) << made.Run.Error;
    EXPECT_NE(made.Run.Error.find(Stamp(126)), std::string::npos) << made.Run.Error;
    EXPECT_NE(made.Run.Error.find(FileName(0)), std::string::npos) << made.Run.Error;
    EXPECT_NE(made.Run.Error.find(FileName(1)), std::string::npos) << made.Run.Error;
}

// The recorder stopped after the hold of 400 and before the furnace left it for 600: no figure
// rests on those readings, and the report is the intact sample's.
TEST(BrokenRecordingGap, AGapOutsideEveryFiguresSpanGivesTheIntactFigures)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const Figures& intact = IntactFigures();
    const fs::path folder = fs::temp_directory_path() / ("vesk-outside-gap-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    vesk_sample::RecordingFaults faults;
    faults.stopped = [](int k) { return k >= 86 && k < 96; };
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), faults));
    const Made made = ReportOf(folder);
    fs::remove_all(folder);
    ASSERT_EQ(made.Run.CreateRc, Docwright::CALC_OK) << made.Run.Error;
    EXPECT_TRUE(made.Found == intact);
}

}  // namespace

namespace {

// A history folder with nothing to read: the report is refused with a text naming the folder and
// what is wrong with it, not one about the survey's tags.
struct FolderCase {
    const char* name;
    std::function<fs::path(const fs::path& scratch)> folder;  // the folder the report reads
    const char* cause;                                        // said in the text
    bool stuck = false;  // the folder lies on a share that stops answering (held until the report is refused)
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

const FolderCase kFolderCases[] = {
    {"missing", [](const fs::path& s) { return s / "not-there"; }, "does not exist"},
    {"empty", [](const fs::path& s) { return s; }, "holds no history files"},
    {"only_other_files",
     [](const fs::path& s) {
         std::ofstream(s / "notes.txt") << "copied the wrong folder";
         return s;
     },
     "holds no history files"},
    {"a_file_not_a_folder",
     [](const fs::path& s) {
         std::ofstream(s / "history") << "x";
         return s / "history";
     },
     "cannot be listed"},
    // The sample's files, on a share that does not answer: no fault of the files, told as what it is.
    {"a_share_that_does_not_answer",
     [](const fs::path& s) {
         fs::copy(VESK_SAMPLE_SURVEY, s, fs::copy_options::recursive);
         return s;
     },
     "did not answer within a minute", true},
};

class BrokenRecordingFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(BrokenRecordingFolderTest, NamesTheFolderAndWhatIsWrong)
{
    const FolderCase& c = GetParam();
    const platform::ScopedEnv zone("TZ", "UTC");
    const fs::path scratch = fs::temp_directory_path() / ("vesk-broken-folder-" + std::to_string(::getpid()) + "-" + c.name);
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const fs::path folder = c.folder(scratch);
    std::optional<platform::testing::StuckShare> share;
    if (c.stuck) share.emplace(folder.string());
    const Made made = ReportOf(scratch, [&](VeskReportDef& definition) { definition.DataSource1.CustomArchive = folder.string(); });
    if (share) {
        EXPECT_EQ(share->Held(), 1);  // waited on once, not once for every channel
        share.reset();
    }
    fs::remove_all(scratch);
    EXPECT_NE(made.Run.CreateRc, Docwright::CALC_OK);
    const std::string& text = made.Run.Error;
    EXPECT_NE(text.find(folder.string()), std::string::npos) << text;
    EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    EXPECT_EQ(text.find("Cannot get values"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Folders, BrokenRecordingFolderTest, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase>& param) { return std::string(param.param.name); });

// The data check over the zoned samples, as the data source page asks it for every channel of the
// group over the report period: the night the clocks go on is no break, also where the recorder
// began a new file then, a reading lost between the two; nor is the night they go back.
TEST(BrokenRecordingZone, TheDataCheckFindsNoBreakWhereTheClocksGoOn)
{
    const platform::ScopedEnv zone("TZ", "Europe/Berlin");
    const struct {
        const char* name;
        const ZonedRecording* zone;
        vesk_sample::RecordingFaults faults;
    } cases[] = {
        {"inside_a_hold", &kSpringNight, {}},
        {"between_two_files", &kSpringAtAFile, {.stopped = [](int k) { return k == 100; }}},
        // Nor where they go back: the clock times step back an hour, the recording does not.
        {"autumn_inside_a_hold", &kAutumnNight, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleCopy copy(std::string("check-") + c.name);
        RecordedIn(*c.zone, c.faults)(copy.Path());
        const std::vector<Fetchwell::TagDataError> errors =
            data_check::Findings(copy.Path(), LocalAt(*c.zone, 0), LocalAt(*c.zone, vesk_sample::kSamples - 1));
        EXPECT_TRUE(errors.empty()) << data_check::Said(errors);
    }
}

// A power cut in the middle file the night the clocks go back (see kAutumnNight), its last reading
// in the hour they repeat, in the first pass (on the ramp to 600) or the second (inside its hold):
// Print refuses the hold naming that reading with its pass, before the next file's first reading
// (in the second pass, an hour later than the first pass's clock times say); the data source page's
// check tells the same file with the same times.
TEST(BrokenRecordingZone, ACutInTheRepeatedHourIsToldWithItsPass)
{
    const platform::ScopedEnv zone("TZ", kAutumnNight.tz);
    const struct {
        const char* name;
        int sample;        // the middle file cut inside this sample record
        std::string last;  // its last reading before the cut, as printed
        std::string next;  // the next file's first reading
    } cases[] = {
        {"first_pass", 25, "2024-10-27 02:33:30 +02:00", "2024-10-27 02:49:30 +01:00"},
        {"second_pass", 60, "2024-10-27 02:08:30 +01:00", "2024-10-27 02:49:30 +01:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleCopy copy(std::string("autumn-cut-") + c.name);
        RecordedIn(kAutumnNight)(copy.Path());
        CutInside(copy.Path(), 1, c.sample);
        const Made made = ReportOf(copy.Path(), PeriodIn(kAutumnNight));
        ASSERT_NE(made.Run.CreateRc, Docwright::CALC_OK) << "a report with the verdict " << made.Run.Definition.Result;
        const std::string& text = made.Run.Error;
        const std::size_t last = text.find(c.last);
        const std::size_t next = text.find(c.next);
        EXPECT_NE(text.find(FileName(1)), std::string::npos) << text;
        EXPECT_NE(last, std::string::npos) << c.last << "\n" << text;
        EXPECT_NE(next, std::string::npos) << c.next << "\n" << text;
        EXPECT_LT(last, next) << text;

        ixorplugincreator::SetPluginFolder(VESK_BIN_DIR);
        const Fetchwell::DataSourceConnectionParam param =
            Fetchwell::ConnectionParam(*Fetchwell::FindSourceKind(SOURCE_TYPE_QUVO), copy.Path().string());
        Fetchwell::UniqueConnection connection;
        ASSERT_EQ(Fetchwell::OpenOwnedConnection(&param, &connection), 0);
        VeskWizard::CheckHooks hooks;
        hooks.run = [](VeskWizard::CheckStep, std::size_t, const std::function<int()>& ask, bool*) { return ask(); };
        hooks.cancelled = [] { return false; };
        VeskWizard::SourceCache cache;
        VeskWizard::ConsistencyCheck check;
        const VeskReportDef& definition = made.Run.Definition;
        VeskWizard::RunConsistencyCheck(*connection, cache, definition.DataSource1.InstrumentName,
                                        definition.DataSource1.GroupName, definition.ReportStart, definition.ReportEnd,
                                        check, hooks, {});
        VeskWizard::ConsistencyTexts texts;
        texts.resumed = "%1 stops at %2, the next file at %3.";
        const std::string said = VeskWizard::ConsistencyText(check, texts);
        const std::string cut = FileName(1) + " stops at " + c.last + ", the next file at " + c.next + ".";
        EXPECT_NE(said.find(cut), std::string::npos) << cut << "\n" << said;
    }
}

// The data check over the shipped sample and recordings of it that lost no reading: none has a
// finding, though the recorder changed its interval (its slower readings are no pauses) or lost
// a single reading. Two pauses inside one file are each listed, with that file.
TEST(BrokenRecordingCheck, ThePausesInsideAFileAreListedAndNothingElse)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const struct {
        const char* name;
        std::function<bool(int)> stopped;
        std::function<int(int)> everyMinutes;
    } intact[] = {
        {"shipped", {}, {}},
        {"every_five_minutes_inside_a_hold_and_on", {}, [](int k) { return k >= 70 && k < 95 ? 5 : 1; }},
        {"every_five_minutes_then_every_minute", {}, [](int k) { return k < 160 ? 5 : 1; }},
        {"every_five_minutes_one_reading_lost", [](int k) { return k >= 60 && k < 65; }, [](int) { return 5; }},
        {"one_reading_lost", [](int k) { return k == 150; }, {}},
    };
    for (const auto& c : intact) {
        SCOPED_TRACE(c.name);
        const SampleCopy copy(std::string("check-intact-") + c.name);
        if (c.stopped || c.everyMinutes) {
            for (const int file : {0, 1, 2}) Remove(copy.Path(), file);
            ASSERT_TRUE(vesk_sample::WriteSurveyFolder(copy.Path().string(),
                                                       {.stopped = c.stopped, .everyMinutes = c.everyMinutes}));
        }
        const std::vector<Fetchwell::TagDataError> errors = data_check::Findings(copy.Path());
        EXPECT_TRUE(errors.empty()) << data_check::Said(errors);
    }
    const SampleCopy copy("check-two-pauses");
    for (const int file : {0, 1, 2}) Remove(copy.Path(), file);
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(copy.Path().string(),
                                               {.stopped = [](int k) { return (k >= 104 && k < 110) || (k >= 210 && k < 220); }}));
    std::vector<Fetchwell::TagDataError> first;
    std::vector<Fetchwell::TagDataError> second;
    for (const Fetchwell::TagDataError& e : data_check::Findings(copy.Path()))
        (e.Fault.Time < platform::ToMillis1601(vesk_sample::At(200)) ? first : second).push_back(e);
    data_check::ExpectOneBreak(first, {}, HdaFaultKind::Paused, 103, 110, FileName(1));
    data_check::ExpectOneBreak(second, {}, HdaFaultKind::Paused, 209, 220, FileName(2));
}

}  // namespace
