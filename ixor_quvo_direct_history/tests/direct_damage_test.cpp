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
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

const bool gFolders = quvotest::UseProgramFolder(VESK_BIN_DIR);

constexpr char kDamagedFile[] = "T_0000010001000002.quvo";  // the sample's third file: 09:20 on
// The sample's first file (06:00 to 07:39) as a power cut leaves it: its last reading is at about
// 06:59 and the recording goes on with the second file at 07:40.
constexpr char kCutFile[] = "T_0000010001000000.quvo";

SYSTEMTIME May14(int hour, int minute)
{
    return SYSTEMTIME{2024, 5, 0, 14, static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute), 0, 0};
}

// A copy of the shipped sample folder.
class SampleCopy {
public:
    SampleCopy() : folder_("quvo-direct-damage")
    {
        fs::copy(VESK_SAMPLE_SURVEY, folder_.Path(), fs::copy_options::recursive);
    }
    const std::string& Path() const { return folder_.Path(); }

private:
    platform::ScratchFolder folder_;
};

// Rewrites a history file of the folder with `edit` applied at the start of its reading number
// `reading` (0-based; the byte 255 only ever starts a reading's record).
void EditAtReading(const std::string& folder, const char* file, int reading,
                   const std::function<void(std::string& bytes, std::size_t at)>& edit)
{
    const std::string path = folder + "/" + file;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int readings = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 255 && readings++ == reading) {
            edit(bytes, i);
            break;
        }
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One bit flipped inside the 66th reading of the third file (about 10:25).
void DamageThirdFile(const std::string& folder)
{
    EditAtReading(folder, kDamagedFile, 65, [](std::string& bytes, std::size_t at) {
        bytes[at + 2] = static_cast<char>(bytes[at + 2] ^ 0x01);
    });
}

// The first file cut inside its 61st reading.
void CutFirstFile(const std::string& folder)
{
    EditAtReading(folder, kCutFile, 60, [](std::string& bytes, std::size_t at) { bytes.resize(at + 3); });
}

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
    const std::int64_t at = fault.Time;
    EXPECT_GE(at, platform::ToMillis1601(May14(10, 20))) << what;
    EXPECT_LE(at, platform::ToMillis1601(May14(10, 30))) << what;
}

void ExpectNamesTheCut(const Fetchwell::ReadFault& fault, const std::string& what)
{
    EXPECT_EQ(fault.Kind, HdaFaultKind::Interrupted) << what;
    EXPECT_EQ(fs::path(fault.File).filename().string(), kCutFile) << what;
    const std::int64_t at = fault.Time;
    EXPECT_GE(at, platform::ToMillis1601(May14(6, 58))) << what;
    EXPECT_LE(at, platform::ToMillis1601(May14(7, 0))) << what;
    const std::int64_t next = fault.NextStart;
    EXPECT_GE(next, platform::ToMillis1601(May14(7, 39))) << what;
    EXPECT_LE(next, platform::ToMillis1601(May14(7, 42))) << what;
    // The second file's first reading, not its opening state at 07:39.
    EXPECT_EQ(fault.NextReading, platform::ToMillis1601(May14(7, 40))) << what;
}

// The sample's files hold 06:00-07:39, 07:40-09:19 and 09:20-10:59; each begins with an opening
// state at the last reading of the file before, a minute before its own first reading.
std::string SampleFile(int file) { return "T_000001000100000" + std::to_string(file) + ".quvo"; }

void RemoveFile(const std::string& folder, int file) { fs::remove(fs::path(folder) / SampleFile(file)); }

// A stretch no file holds: the file before it (none: empty), the last reading there (none: wYear
// 0), the file the readings go on in (or end with) and its first reading (none: wYear 0), a
// minute after that file's start. The recording's clock is UTC: its times are their instants.
void ExpectNamesTheStretch(const Fetchwell::ReadFault& fault, const std::string& what, const char* previous,
                           const SYSTEMTIME& time, const char* file, const SYSTEMTIME& next)
{
    EXPECT_EQ(fault.Kind, HdaFaultKind::Missing) << what;
    EXPECT_EQ(fs::path(fault.PreviousFile).filename().string(), previous) << what;
    EXPECT_EQ(fs::path(fault.File).filename().string(), file) << what;
    const auto same = [](std::int64_t a, const SYSTEMTIME& b) {
        return b.wYear == 0 ? a == 0 : a == platform::ToMillis1601(b);
    };
    EXPECT_TRUE(same(fault.Time, time)) << what << " " << fault.Time;
    EXPECT_TRUE(same(fault.NextReading, next)) << what << " " << fault.NextReading;
    if (next.wYear != 0) {
        EXPECT_EQ(fault.NextStart + 60000, platform::ToMillis1601(next)) << what;
    } else {
        EXPECT_EQ(fault.NextStart, 0) << what;
    }
}

struct Period {
    SYSTEMTIME from, to;
};

// A way the sample's recording is spoiled, what every read stopped by it must say, periods beside
// it that read as before, and the tags of the pre-read: one stopped, one of its group that shares
// the read, one read only beside the spoiled part.
struct Spoiled {
    const char* name;
    void (*spoil)(const std::string& folder);
    void (*expectNamed)(const Fetchwell::ReadFault& fault, const std::string& what);
    std::vector<Period> beside;
    std::string stopped, neighbour, besideTag;
    // The pre-read stops at it; else (a file not closed, the recording going on in the next one)
    // the readings around it are kept and the break is told with the files passed over.
    bool readStops = true;
};

void PrintTo(const Spoiled& c, std::ostream* os) { *os << c.name; }

const SYSTEMTIME kFrom = May14(6, 0);
const SYSTEMTIME kTo = May14(10, 59);

const Spoiled kSpoiled[] = {
    {"Damaged", DamageThirdFile, ExpectNamesTheDamage, {{kFrom, May14(10, 0)}}, "Furnace 1(1):Survey(1).TC 1(1)",
     "Furnace 1(1):Survey(1).TC 6(6)", "Furnace 1(1):Survey(1).TC 2(2)"},
    {"Interrupted", CutFirstFile, ExpectNamesTheCut, {{kFrom, May14(6, 50)}, {May14(8, 0), kTo}},
     "Furnace 1(1):Survey(1).TC 3(3)", "Furnace 1(1):Survey(1).TC 6(6)", "Furnace 1(1):Survey(1).TC 2(2)", false},
    // Lost in a copy: the recording begins with the second file's first reading, breaks from the
    // first file's last reading to the third file's first, or ends with the second file.
    {"FirstFileRemoved", [](const std::string& folder) { RemoveFile(folder, 0); },
     [](const Fetchwell::ReadFault& fault, const std::string& what) {
         ExpectNamesTheStretch(fault, what, "", SYSTEMTIME{}, "T_0000010001000001.quvo", May14(7, 40));
     },
     {{May14(7, 40), kTo}}, "Furnace 1(1):Survey(1).TC 1(1)", "Furnace 1(1):Survey(1).TC 6(6)",
     "Furnace 1(1):Survey(1).TC 2(2)", false},
    {"MiddleFileRemoved", [](const std::string& folder) { RemoveFile(folder, 1); },
     [](const Fetchwell::ReadFault& fault, const std::string& what) {
         ExpectNamesTheStretch(fault, what, "T_0000010001000000.quvo", May14(7, 39), "T_0000010001000002.quvo",
                               May14(9, 20));
     },
     {{kFrom, May14(7, 39)}, {May14(9, 20), kTo}}, "Furnace 1(1):Survey(1).TC 4(4)", "Furnace 1(1):Survey(1).TC 6(6)",
     "Furnace 1(1):Survey(1).TC 2(2)", false},
    {"LastFileRemoved", [](const std::string& folder) { RemoveFile(folder, 2); },
     [](const Fetchwell::ReadFault& fault, const std::string& what) {
         ExpectNamesTheStretch(fault, what, "T_0000010001000001.quvo", May14(9, 19), "T_0000010001000001.quvo",
                               SYSTEMTIME{});
     },
     {{kFrom, May14(9, 19)}}, "Furnace 1(1):Survey(1).TC 5(5)", "Furnace 1(1):Survey(1).TC 6(6)",
     "Furnace 1(1):Survey(1).TC 2(2)", false},
};

class SpoiledSample : public ::testing::TestWithParam<Spoiled> {
protected:
    void SetUp() override { ASSERT_TRUE(gFolders); }
    const platform::ScopedEnv zone{"TZ", "UTC"};
};

// The report creator's pre-read of a tag stopped by the spoiled part fails, keeps nothing of the
// readings before it, and names it.
void ExpectPreReadStopped(QuvoConnection& connection, const Spoiled& c)
{
    const std::vector<std::string> tag{c.stopped};
    if (!c.readStops) {
        ASSERT_EQ(connection->PrecacheTagValues(&tag, &kFrom, &kTo), 0);
        std::vector<Fetchwell::DataValue> values;
        EXPECT_EQ(connection->GetSingleTagValues(&values, &tag[0], &kFrom, &kTo), 0);
        EXPECT_FALSE(values.empty());
        std::vector<Fetchwell::ReadFault> passed;
        ASSERT_EQ(connection->GetPassedFiles(&tag[0], &passed), 0);
        ASSERT_FALSE(passed.empty());
        c.expectNamed(passed.front(), tag[0]);
        return;
    }
    EXPECT_EQ(connection->PrecacheTagValues(&tag, &kFrom, &kTo), Fetchwell::FETCHWELL_REQUEST_FAILED);
    std::vector<Fetchwell::DataValue> values;
    EXPECT_EQ(connection->GetSingleTagValues(&values, &tag[0], &kFrom, &kTo), Fetchwell::FETCHWELL_REQUEST_FAILED);
    EXPECT_TRUE(values.empty());
    Fetchwell::ReadFault fault;
    ASSERT_EQ(connection->GetReadFault(&tag[0], &fault), 0);
    c.expectNamed(fault, tag[0]);
}

TEST_P(SpoiledSample, TheDataCheckReportsEveryTagStoppedWithFileAndTime)
{
    const Spoiled& c = GetParam();
    {
        // The sample as shipped checks clean.
        SampleCopy clean;
        QuvoConnection connection(clean.Path());
        const std::vector<std::string> tags = CheckedTags(connection);
        ASSERT_EQ(tags.size(), 10u);
        std::vector<Fetchwell::TagDataError> errors;
        ASSERT_EQ(connection->DoDataAnalysis(&tags, &kFrom, &kTo, &errors), 0);
        EXPECT_TRUE(errors.empty()) << errors.front().Tag << " " << errors.front().Code;
    }
    SampleCopy sample;
    c.spoil(sample.Path());
    QuvoConnection connection(sample.Path());
    const std::vector<std::string> tags = CheckedTags(connection);
    ASSERT_EQ(tags.size(), 10u);
    std::vector<Fetchwell::TagDataError> errors;
    ASSERT_EQ(connection->DoDataAnalysis(&tags, &kFrom, &kTo, &errors), 0);
    for (const std::string& tag : tags) {
        SCOPED_TRACE(tag);
        const auto it = std::find_if(errors.begin(), errors.end(),
                                     [&](const Fetchwell::TagDataError& e) { return e.Tag == tag && e.Code == 2; });
        ASSERT_NE(it, errors.end()) << "no quality error";
        c.expectNamed(it->Fault, tag);
    }
    // A period that ends before the spoiled part, or begins after it, reads as before and says
    // nothing of it.
    for (const Period& period : c.beside) {
        errors.clear();
        ASSERT_EQ(connection->DoDataAnalysis(&tags, &period.from, &period.to, &errors), 0);
        EXPECT_TRUE(errors.empty()) << errors.front().Tag;
    }
    // The pre-read after the check fails the same way.
    ExpectPreReadStopped(connection, c);
}

TEST_P(SpoiledSample, APreReadStoppedFailsKeepsNothingAndTellsWhere)
{
    const Spoiled& c = GetParam();
    SampleCopy sample;
    c.spoil(sample.Path());
    QuvoConnection connection(sample.Path());
    ExpectPreReadStopped(connection, c);
    // The group's other points share the read, and the fault (or the break told).
    Fetchwell::ReadFault fault;
    const std::vector<std::string> neighbour{c.neighbour};
    if (c.readStops) {
        EXPECT_EQ(connection->PrecacheTagValues(&neighbour, &kFrom, &kTo), Fetchwell::FETCHWELL_REQUEST_FAILED);
        ASSERT_EQ(connection->GetReadFault(&neighbour[0], &fault), 0);
        c.expectNamed(fault, neighbour[0]);
    } else {
        EXPECT_EQ(connection->PrecacheTagValues(&neighbour, &kFrom, &kTo), 0);
        std::vector<Fetchwell::ReadFault> passed;
        ASSERT_EQ(connection->GetPassedFiles(&neighbour[0], &passed), 0);
        ASSERT_FALSE(passed.empty());
        c.expectNamed(passed.front(), neighbour[0]);
    }
    // A tag whose period lies beside the spoiled part reads and has no fault.
    const std::vector<std::string> other{c.besideTag};
    for (const Period& period : c.beside) {
        EXPECT_EQ(connection->PrecacheTagValues(&other, &period.from, &period.to), 0);
        EXPECT_EQ(connection->GetReadFault(&other[0], &fault), Fetchwell::FETCHWELL_REQUEST_FAILED);
    }
}

INSTANTIATE_TEST_SUITE_P(DirectHistory, SpoiledSample, ::testing::ValuesIn(kSpoiled),
                         [](const ::testing::TestParamInfo<Spoiled>& row) { return std::string(row.param.name); });

}  // namespace
