// The shipped sample survey with a damaged or cut history file, read through the data engine as
// the report creator and the data consistency check read it: a read that stops at the damage or
// the cut fails and tells which file and from when, rather than handing over the readings before it.
#include "DuskelcapiWrapper.h"
#include "fetchwell_connection.h"
#include "program_folder.h"

#include "Fetchwell/Fetchwell.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/scoped_env.h"
#include "platform/scratch_folder.h"
#include "platform/systemtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

const bool gFolders = quvotest::UseProgramFolder(VESK_BIN_DIR);

constexpr char kDamagedFile[] = "T_0000010001000002.quvo";  // the sample's third file: 09:20 on

SYSTEMTIME May14(int hour, int minute)
{
    return SYSTEMTIME{2024, 5, 0, 14, static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute), 0, 0};
}

// A copy of the sample folder; with `damaged`, one bit flipped inside the 66th reading of the
// third file (about 10:25; the byte 255 only ever starts a reading's record).
class SampleCopy {
public:
    explicit SampleCopy(bool damaged) : folder_("quvo-direct-damage")
    {
        fs::copy(VESK_SAMPLE_SURVEY, folder_.Path(), fs::copy_options::recursive);
        if (!damaged) return;
        const std::string path = folder_ / kDamagedFile;
        std::string bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        int readings = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (static_cast<unsigned char>(bytes[i]) == 255 && readings++ == 65) {
                bytes[i + 2] = static_cast<char>(bytes[i + 2] ^ 0x01);
                break;
            }
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    const std::string& Path() const { return folder_.Path(); }

private:
    platform::ScratchFolder folder_;
};

// The tag paths the data source page gives the check: instrument, group and each browsed tag.
std::vector<std::string> CheckedTags(QuvoConnection& connection)
{
    const std::string instrument = "Furnace 1(1)";
    const std::string group = "Survey(1)";
    std::vector<std::string> tags;
    EXPECT_EQ(connection->GetTagList(&instrument, &group, &tags), 0);
    std::vector<std::string> paths;
    for (const std::string& tag : tags) paths.push_back(instrument + ":" + group + "." + tag);
    return paths;
}

void ExpectNamesTheDamage(const Fetchwell::ReadFault& fault, const std::string& what)
{
    EXPECT_EQ(fs::path(fault.File).filename().string(), kDamagedFile) << what;
    // The last reading before the damaged one, inside the damaged file's span.
    const std::int64_t at = platform::ToMillis1601(fault.Time);
    EXPECT_GE(at, platform::ToMillis1601(May14(10, 20))) << what;
    EXPECT_LE(at, platform::ToMillis1601(May14(10, 30))) << what;
}

TEST(DirectDamage, TheDataCheckReportsEveryTagStoppedByTheDamageWithFileAndTime)
{
    ASSERT_TRUE(gFolders);
    const platform::ScopedEnv zone("TZ", "UTC");
    const SYSTEMTIME from = May14(6, 0);
    const SYSTEMTIME to = May14(10, 59);
    {
        SampleCopy sample(false);
        QuvoConnection connection(sample.Path());
        const std::vector<std::string> tags = CheckedTags(connection);
        ASSERT_EQ(tags.size(), 10u);
        std::vector<Fetchwell::TagDataError> errors;
        ASSERT_EQ(connection->DoDataAnalysis(&tags, &from, &to, &errors), 0);
        EXPECT_TRUE(errors.empty()) << errors.front().Tag << " " << errors.front().Code;
    }
    SampleCopy sample(true);
    QuvoConnection connection(sample.Path());
    const std::vector<std::string> tags = CheckedTags(connection);
    ASSERT_EQ(tags.size(), 10u);
    std::vector<Fetchwell::TagDataError> errors;
    ASSERT_EQ(connection->DoDataAnalysis(&tags, &from, &to, &errors), 0);
    for (const std::string& tag : tags) {
        SCOPED_TRACE(tag);
        const auto it = std::find_if(errors.begin(), errors.end(),
                                     [&](const Fetchwell::TagDataError& e) { return e.Tag == tag && e.Code == 2; });
        ASSERT_NE(it, errors.end()) << "no quality error";
        ExpectNamesTheDamage(it->Fault, tag);
    }
    // A period that ends before the damage reads as before, and says nothing of it.
    const SYSTEMTIME before = May14(10, 0);
    errors.clear();
    ASSERT_EQ(connection->DoDataAnalysis(&tags, &from, &before, &errors), 0);
    EXPECT_TRUE(errors.empty());
}

TEST(DirectDamage, APreReadStoppedByTheDamageFailsAndTellsWhere)
{
    ASSERT_TRUE(gFolders);
    const platform::ScopedEnv zone("TZ", "UTC");
    SampleCopy sample(true);
    QuvoConnection connection(sample.Path());
    const std::vector<std::string> tag{"Furnace 1(1):Survey(1).TC 1(1)"};
    const std::vector<std::string> neighbour{"Furnace 1(1):Survey(1).TC 6(6)"};
    const SYSTEMTIME from = May14(6, 0);
    const SYSTEMTIME to = May14(10, 59);
    EXPECT_EQ(connection->PrecacheTagValues(&tag, &from, &to), Fetchwell::FETCHWELL_REQUEST_FAILED);
    // Nothing of the readings before the damage is kept for the tag.
    std::vector<Fetchwell::DataValue> values;
    EXPECT_EQ(connection->GetSingleTagValues(&values, &tag[0], &from, &to), Fetchwell::FETCHWELL_REQUEST_FAILED);
    EXPECT_TRUE(values.empty());
    Fetchwell::ReadFault fault;
    ASSERT_EQ(connection->GetReadFault(&tag[0], &fault), 0);
    ExpectNamesTheDamage(fault, tag[0]);
    // The group's other points share the read, and the fault.
    EXPECT_EQ(connection->PrecacheTagValues(&neighbour, &from, &to), Fetchwell::FETCHWELL_REQUEST_FAILED);
    ASSERT_EQ(connection->GetReadFault(&neighbour[0], &fault), 0);
    ExpectNamesTheDamage(fault, neighbour[0]);
    // A tag whose period ends before the damage reads and has no fault.
    const std::vector<std::string> other{"Furnace 1(1):Survey(1).TC 2(2)"};
    const SYSTEMTIME before = May14(10, 0);
    EXPECT_EQ(connection->PrecacheTagValues(&other, &from, &before), 0);
    EXPECT_EQ(connection->GetReadFault(&other[0], &fault), Fetchwell::FETCHWELL_REQUEST_FAILED);
}

// The sample's first file (06:00 to 07:39) cut inside its 61st reading, as a power cut leaves it:
// its last reading is at about 06:59 and the recording goes on with the second file at 07:40.
constexpr char kCutFile[] = "T_0000010001000000.quvo";

void CutFirstFile(const std::string& folder)
{
    const std::string path = folder + "/" + kCutFile;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int readings = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 255 && readings++ == 60) {
            bytes.resize(i + 3);
            break;
        }
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void ExpectNamesTheCut(const Fetchwell::ReadFault& fault, const std::string& what)
{
    EXPECT_EQ(fault.Kind, HdaFaultKind::Interrupted) << what;
    EXPECT_EQ(fs::path(fault.File).filename().string(), kCutFile) << what;
    const std::int64_t at = platform::ToMillis1601(fault.Time);
    EXPECT_GE(at, platform::ToMillis1601(May14(6, 58))) << what;
    EXPECT_LE(at, platform::ToMillis1601(May14(7, 0))) << what;
    const std::int64_t next = platform::ToMillis1601(fault.NextStart);
    EXPECT_GE(next, platform::ToMillis1601(May14(7, 39))) << what;
    EXPECT_LE(next, platform::ToMillis1601(May14(7, 42))) << what;
}

TEST(DirectInterruption, ReadsOverTheCutFailAndNameItPeriodsBesideItDoNot)
{
    ASSERT_TRUE(gFolders);
    const platform::ScopedEnv zone("TZ", "UTC");
    SampleCopy sample(false);
    CutFirstFile(sample.Path());
    QuvoConnection connection(sample.Path());
    const std::vector<std::string> tags = CheckedTags(connection);
    ASSERT_EQ(tags.size(), 10u);
    const SYSTEMTIME from = May14(6, 0);
    const SYSTEMTIME to = May14(10, 59);
    std::vector<Fetchwell::TagDataError> errors;
    ASSERT_EQ(connection->DoDataAnalysis(&tags, &from, &to, &errors), 0);
    for (const std::string& tag : tags) {
        SCOPED_TRACE(tag);
        const auto it = std::find_if(errors.begin(), errors.end(),
                                     [&](const Fetchwell::TagDataError& e) { return e.Tag == tag && e.Code == 2; });
        ASSERT_NE(it, errors.end()) << "no quality error";
        ExpectNamesTheCut(it->Fault, tag);
    }
    // A period that ends before the cut, or begins after it, holds no stop.
    const struct {
        SYSTEMTIME from, to;
    } beside[] = {{from, May14(6, 50)}, {May14(8, 0), to}};
    for (const auto& period : beside) {
        errors.clear();
        ASSERT_EQ(connection->DoDataAnalysis(&tags, &period.from, &period.to, &errors), 0);
        EXPECT_TRUE(errors.empty()) << errors.front().Tag;
    }
    // The report creator's pre-read fails the same way, and keeps nothing.
    const std::vector<std::string> tag{"Furnace 1(1):Survey(1).TC 3(3)"};
    EXPECT_EQ(connection->PrecacheTagValues(&tag, &from, &to), Fetchwell::FETCHWELL_REQUEST_FAILED);
    std::vector<Fetchwell::DataValue> values;
    EXPECT_EQ(connection->GetSingleTagValues(&values, &tag[0], &from, &to), Fetchwell::FETCHWELL_REQUEST_FAILED);
    EXPECT_TRUE(values.empty());
    Fetchwell::ReadFault fault;
    ASSERT_EQ(connection->GetReadFault(&tag[0], &fault), 0);
    ExpectNamesTheCut(fault, tag[0]);
}

}  // namespace
