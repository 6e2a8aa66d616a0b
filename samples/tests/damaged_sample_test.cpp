// Damaged copies of the sample survey's history files: a report is never made from the part of
// the data before the damage; the creation fails and its text names the damaged file and time.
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

#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;

std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Byte offset of sample record n (0-based) of a history file: the byte 255 only ever starts a
// sample record (inside records it is escaped), and each file's samples follow in time order.
std::size_t SampleRecord(const std::string& bytes, int n)
{
    int seen = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 255 && seen++ == n) return i;
    }
    return std::string::npos;
}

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

}  // namespace
