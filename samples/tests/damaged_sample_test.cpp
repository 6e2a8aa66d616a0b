// Damaged and cut copies of the sample survey's history files: a report is never made from the
// part of the data before the damage or the cut; the creation fails and its text names the file
// and time (and, after a cut, where the recording goes on). A cut the period does not reach is
// no fault.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "history_bytes.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;

using history_bytes::Bytes;
using history_bytes::SampleRecord;
using history_bytes::Write;

// Byte offset of the n-th (0-based) record of a tag type (256 to 507) in a history file: such a
// record starts with the bytes 254 and type - 256; a data byte 254 is always escaped as 254 252
// or 254 253, so the pair is unambiguous. npos when there are fewer.
std::size_t TagRecord(const std::string& bytes, int type, int n)
{
    const std::string mark{static_cast<char>(254), static_cast<char>(type - 256)};
    std::size_t at = bytes.find(mark);
    for (int i = 0; i < n && at != std::string::npos; ++i) at = bytes.find(mark, at + 1);
    return at;
}

std::size_t LastTagRecord(const std::string& bytes, int type)
{
    return bytes.rfind(std::string{static_cast<char>(254), static_cast<char>(type - 256)});
}

constexpr int kReadingRecord = 274;
constexpr int kEndHeader = 257;

// The times "yyyy-mm-dd hh:mm:ss" a text names, in order.
std::vector<SYSTEMTIME> Stamps(const std::string& text)
{
    std::vector<SYSTEMTIME> out;
    const std::regex stamp(R"((\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), stamp); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        SYSTEMTIME t{};
        t.wYear = static_cast<std::uint16_t>(std::stoi(m[1]));
        t.wMonth = static_cast<std::uint16_t>(std::stoi(m[2]));
        t.wDay = static_cast<std::uint16_t>(std::stoi(m[3]));
        t.wHour = static_cast<std::uint16_t>(std::stoi(m[4]));
        t.wMinute = static_cast<std::uint16_t>(std::stoi(m[5]));
        t.wSecond = static_cast<std::uint16_t>(std::stoi(m[6]));
        out.push_back(t);
    }
    return out;
}

// Whole minutes from the sample's minute to the named time.
std::int64_t MinutesAfter(const SYSTEMTIME& named, int minute)
{
    return (platform::ToMillis1601(named) - platform::ToMillis1601(vesk_sample::At(minute))) / 60000;
}

// A scratch copy of the shipped sample folder, removed again.
class SampleCopy : public history_bytes::SampleCopy {
public:
    explicit SampleCopy(const std::string& name) : history_bytes::SampleCopy("vesk-cut-sample", name) {}
};

enum class Damage { FlipBit, ZeroBlock };

struct DamageCase {
    const char* name;
    int file;    // the sample file, 0 to 2
    int sample;  // the sample record within it that the damage starts in
    int offset;  // bytes after that record's first byte
    Damage damage;
    int amount;  // the bit flipped, or the bytes zeroed
};

// Every one lies inside the report period and before its end, so each setpoint's readings would
// otherwise be read through it.
const DamageCase kCases[] = {
    {"bit_flip_in_a_reading_at_800", 2, 65, 2, Damage::FlipBit, 0},
    {"bit_flip_in_a_reading_at_400", 0, 40, 3, Damage::FlipBit, 6},
    {"bit_flip_in_a_readings_checksum", 1, 30, -1, Damage::FlipBit, 1},
    {"bit_flip_in_the_first_reading_of_a_file", 1, 0, 4, Damage::FlipBit, 4},
    {"zeroed_block_at_600", 1, 20, 0, Damage::ZeroBlock, 512},
    {"zeroed_block_at_800", 2, 70, 5, Damage::ZeroBlock, 256},
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

std::string FileName(int file)
{
    return "T_000001000100000" + std::to_string(file) + ".quvo";
}

class DamagedSampleTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedSampleTest, CreationFailsNamingTheFileAndTime)
{
    const DamageCase& c = GetParam();
    const platform::ScopedEnv zone("TZ", "UTC");
    const fs::path folder =
        fs::temp_directory_path() / ("vesk-damaged-sample-" + std::to_string(::getpid()) + "-" + c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(VESK_SAMPLE_SURVEY, folder, fs::copy_options::recursive);
    const fs::path file = folder / FileName(c.file);
    std::string bytes = Bytes(file);
    const std::size_t record = SampleRecord(bytes, c.sample);
    // A negative offset reaches back into the record before: its checksum byte.
    ASSERT_NE(record, std::string::npos);
    const std::size_t at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(record) + c.offset);
    ASSERT_LT(at, bytes.size());
    switch (c.damage) {
    case Damage::FlipBit: bytes[at] = static_cast<char>(bytes[at] ^ (1 << c.amount)); break;
    case Damage::ZeroBlock:
        for (std::size_t i = at; i < at + static_cast<std::size_t>(c.amount) && i < bytes.size(); ++i) bytes[i] = 0;
        break;
    }
    Write(file, bytes);

    const vesk_sample::ReportRun run =
        vesk_sample::MakeSampleReport(folder.string(), "", "A4", false, VESK_BIN_DIR);
    fs::remove_all(folder);
    EXPECT_NE(run.CreateRc, Docwright::CALC_OK) << "a report from the readings before the damage, result " << run.Definition.Result;
    EXPECT_NE(run.Error.find(FileName(c.file)), std::string::npos) << run.Error;
    EXPECT_NE(run.Error.find("damaged"), std::string::npos) << run.Error;
    // The time is that of the last reading before the damaged one, by the sample's minute count
    // (a file may begin a minute after the one before it: up to a minute of slack per file).
    std::smatch m;
    const std::regex stamp(R"((\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d))");
    ASSERT_TRUE(std::regex_search(run.Error, m, stamp)) << run.Error;
    SYSTEMTIME named{};
    named.wYear = static_cast<std::uint16_t>(std::stoi(m[1]));
    named.wMonth = static_cast<std::uint16_t>(std::stoi(m[2]));
    named.wDay = static_cast<std::uint16_t>(std::stoi(m[3]));
    named.wHour = static_cast<std::uint16_t>(std::stoi(m[4]));
    named.wMinute = static_cast<std::uint16_t>(std::stoi(m[5]));
    named.wSecond = static_cast<std::uint16_t>(std::stoi(m[6]));
    const int damaged = c.file * vesk_sample::kSamplesPerFile + c.sample + (c.offset < 0 ? -1 : 0);
    const std::int64_t minutes =
        (platform::ToMillis1601(named) - platform::ToMillis1601(vesk_sample::At(damaged))) / 60000;
    EXPECT_GE(minutes, -2) << run.Error;
    EXPECT_LE(minutes, c.file) << run.Error;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedSampleTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& param) {
                             return std::string(param.param.name);
                         });

// Where a copy of a history file is cut off.
enum class Cut {
    InsideSample,          // inside sample record `at` (0-based) of the file
    InsideBlockOpening,    // inside the reading record that opens block `at` (0-based) of the file
    BeforeEndHeader,       // just before the end header: every reading is there, but not closed
};

struct CutCase {
    const char* name;
    int file;        // the sample file, 0 to 2
    Cut cut;
    int at;
    int reportEnd;   // the minute the report period ends (the sample's period ends at 299)
    int stop;        // the minute of the last reading before the cut the text must name; -1 no fault
    int next;        // the minute the next file begins, named too; -1 when none follows
};

// Each file holds 100 minutes in two blocks of 50; the report period runs from minute 0.
const CutCase kCuts[] = {
    {"newest_file_cut_inside_a_reading", 2, Cut::InsideSample, 70, 299, 269, -1},
    {"newest_file_cut_inside_the_record_opening_a_block", 2, Cut::InsideBlockOpening, 1, 299, 249, -1},
    {"middle_file_cut_inside_a_reading", 0, Cut::InsideSample, 60, 299, 59, 100},
    // Every reading there, only the end header lost: the next file goes on a minute later, and
    // nothing the report rests on is missing.
    {"closed_middle_file_cut_before_its_end_header", 1, Cut::BeforeEndHeader, 0, 299, -1, -1},
    {"newest_file_cut_after_the_report_period", 2, Cut::InsideSample, 92, 285, -1, -1},
    {"newest_file_without_end_header_holding_the_whole_period", 2, Cut::BeforeEndHeader, 0, 299, -1, -1},
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutSampleTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutSampleTest, CreationNamesWhereTheRecordingStopsInsideThePeriod)
{
    const CutCase& c = GetParam();
    const platform::ScopedEnv zone("TZ", "UTC");
    const SampleCopy copy(c.name);
    const fs::path file = copy.Path() / FileName(c.file);
    const std::string bytes = Bytes(file);
    std::size_t at = std::string::npos;
    switch (c.cut) {
    case Cut::InsideSample: at = SampleRecord(bytes, c.at) + 3; break;
    case Cut::InsideBlockOpening: at = TagRecord(bytes, kReadingRecord, c.at) + 3; break;
    case Cut::BeforeEndHeader: at = LastTagRecord(bytes, kEndHeader); break;
    }
    ASSERT_LT(at, bytes.size());
    Write(file, bytes.substr(0, at));

    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        copy.Path().string(), "", "A4", false, VESK_BIN_DIR,
        [&](ReportTessel::VeskReportDef& definition) { definition.ReportEnd = vesk_sample::At(c.reportEnd); });
    if (c.stop < 0) {
        EXPECT_EQ(run.CreateRc, 0) << run.Error;
        return;
    }
    EXPECT_NE(run.CreateRc, 0) << "a report over the cut, result " << run.Definition.Result;
    EXPECT_NE(run.Error.find(FileName(c.file)), std::string::npos) << run.Error;
    EXPECT_NE(run.Error.find("without being closed"), std::string::npos) << run.Error;
    const std::vector<SYSTEMTIME> stamps = Stamps(run.Error);
    ASSERT_EQ(stamps.size(), c.next < 0 ? 1u : 2u) << run.Error;
    // A file may begin a minute after the one before it: up to a minute of slack per file.
    EXPECT_GE(MinutesAfter(stamps[0], c.stop), -1) << run.Error;
    EXPECT_LE(MinutesAfter(stamps[0], c.stop), c.file + 1) << run.Error;
    if (c.next >= 0) {
        EXPECT_NE(run.Error.find("next file begins"), std::string::npos) << run.Error;
        EXPECT_GE(MinutesAfter(stamps[1], c.next), -1) << run.Error;
        EXPECT_LE(MinutesAfter(stamps[1], c.next), c.file + 2) << run.Error;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CutSampleTest, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<CutCase>& param) { return std::string(param.param.name); });

}  // namespace
