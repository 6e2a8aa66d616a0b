// The committed sample survey folder and retained report are what the sample program writes,
// byte for byte, and the folder holds the readings and the times its description states.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Fetchwell/Fetchwell.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;

std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The history files of a folder; the index a reader may have left beside them is no part of it.
std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "quvoindex.dat") names.insert(entry.path().filename().string());
    return names;
}

TEST(SampleSurveyTest, RegeneratedFolderEqualsTheCommittedOne)
{
    const fs::path scratch = fs::temp_directory_path() / ("vesk-sample-survey-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    const fs::path report = scratch.string() + ".veskrep";
    const std::string command =
        std::string("'") + VESK_SAMPLE_MAKER + "' '" + scratch.string() + "' '" + report.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(Bytes(report) == Bytes(VESK_SAMPLE_REPORT_FILE)) << "the retained report differs from the committed one";
    fs::remove(report);
    const fs::path committed = VESK_SAMPLE_SURVEY;
    ASSERT_EQ(Names(scratch), Names(committed));
    EXPECT_EQ(Names(committed).size(), 3u);  // three files of 100 minutes
    for (const std::string& name : Names(committed)) {
        SCOPED_TRACE(name);
        const std::string made = Bytes(scratch / name);
        EXPECT_FALSE(made.empty());
        EXPECT_TRUE(made == Bytes(committed / name)) << "differs from the committed file";
    }
    fs::remove_all(scratch);
}

std::string Clock(const SYSTEMTIME& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// The folder read as the program reads it (data engine, direct history plug-in) holds one reading
// a minute of every point from 06:00 to 10:59, nothing before or after, and from them the times the
// sample's description states: the monitoring band (setpoint - 50) first reached at 06:35, 08:03
// and 09:43; every survey thermocouple within the tolerance of 5 at 06:43, 08:13 and 09:53, so
// stable ten minutes later for 30 minutes: 06:53-07:23, 08:23-08:53 and 10:03-10:33.
TEST(SampleSurveyTest, TheFolderHoldsTheStatedReadingsAndTimes)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const fs::path copy = fs::temp_directory_path() / ("vesk-sample-data-" + std::to_string(::getpid()));
    fs::remove_all(copy);
    fs::copy(VESK_SAMPLE_SURVEY, copy, fs::copy_options::recursive);
    ixorplugincreator::SetPluginFolder(VESK_BIN_DIR);
    Fetchwell::DataSourceConnectionParam param;
    param.Type = 1;
    param.Path = copy.string();
    Fetchwell::DataConnectionIfc* connection = nullptr;
    ASSERT_EQ(Fetchwell::OpenConnection(&param, &connection), 0);
    std::vector<std::string> tags;
    const std::string instrument = "Furnace 1(1)";
    const std::string group = "Survey(1)";
    const int listed = connection->GetTagList(&instrument, &group, &tags);
    if (listed != 0 || tags.size() != static_cast<std::size_t>(vesk_sample::kPoints)) Fetchwell::CloseConnection(connection);
    ASSERT_EQ(listed, 0);
    ASSERT_EQ(tags.size(), static_cast<std::size_t>(vesk_sample::kPoints));
    std::vector<std::string> paths;
    for (const std::string& tag : tags) paths.push_back(instrument + ":" + group + "." + tag);
    // An hour either side: anything outside 06:00-10:59 would show.
    const SYSTEMTIME from = vesk_sample::At(-60);
    const SYSTEMTIME to = vesk_sample::At(vesk_sample::kSamples + 60);
    std::vector<Fetchwell::TagValueList> lists;
    Fetchwell::DataAvailabilityInfo available;
    const int precached = connection->PrecacheTagValues(&paths, &from, &to);
    const int read = connection->GetTagValues(&lists, &paths, &from, &to);
    const int availability = connection->GetDataAvailabilityInfoByInstrumentGroup(instrument, group, &available);
    Fetchwell::CloseConnection(connection);
    ASSERT_EQ(precached, 0);
    ASSERT_EQ(read, 0);
    ASSERT_EQ(availability, 0);
    fs::remove_all(copy);
    // The span the program proposes: from the first reading (the first file's opening state a
    // minute before is no reading), to the last.
    EXPECT_EQ(Clock(available.First), "2024-05-14 06:00:00");
    EXPECT_EQ(Clock(available.Last), "2024-05-14 10:59:00");

    ASSERT_EQ(lists.size(), paths.size());
    for (std::size_t p = 0; p < lists.size(); ++p) {
        SCOPED_TRACE(paths[p]);
        const std::vector<Fetchwell::DataValue>& values = lists[p].Values;
        ASSERT_EQ(values.size(), static_cast<std::size_t>(vesk_sample::kSamples));
        EXPECT_EQ(Clock(values.front().Time), "2024-05-14 06:00:00");
        EXPECT_EQ(Clock(values.back().Time), "2024-05-14 10:59:00");
        for (int k = 0; k < vesk_sample::kSamples; ++k) {
            const Fetchwell::DataValue& v = values[static_cast<std::size_t>(k)];
            ASSERT_EQ(Clock(v.Time), Clock(vesk_sample::At(k))) << k;
            ASSERT_DOUBLE_EQ(v.Value, vesk_sample::Reading(k, static_cast<int>(p))) << k;
        }
    }

    // The times, from the readings read back; the survey thermocouples are the first eight points.
    const auto value = [&](int k, int p) { return lists[static_cast<std::size_t>(p)].Values[static_cast<std::size_t>(k)].Value; };
    const char* const crossings[] = {"06:35", "08:03", "09:43"};
    const char* const inBand[] = {"06:43", "08:13", "09:53"};
    const char* const stable[][2] = {{"06:53", "07:23"}, {"08:23", "08:53"}, {"10:03", "10:33"}};
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(vesk_sample::kSetpoints[s]);
        const double sp = vesk_sample::kSetpoints[s];
        int cross = -1;
        int band = -1;
        for (int k = vesk_sample::kRampStart[s]; k < vesk_sample::kSamples && band < 0; ++k) {
            bool any = false;
            bool all = true;
            for (int p = 0; p < vesk_sample::kSurveyTcs; ++p) {
                any = any || value(k, p) >= sp - 50.0;
                all = all && std::abs(value(k, p) - sp) <= vesk_sample::kTolerance;
            }
            if (any && cross < 0) cross = k;
            if (all) band = k;
        }
        const auto hhmm = [](int k) { return Clock(vesk_sample::At(k)).substr(11, 5); };
        EXPECT_EQ(hhmm(cross), crossings[s]);
        EXPECT_EQ(hhmm(band), inBand[s]);
        EXPECT_EQ(hhmm(band + 10), stable[s][0]);
        EXPECT_EQ(hhmm(band + 40), stable[s][1]);
        // Inside the stable period every survey reading stays within tolerance.
        for (int k = band + 10; k <= band + 40; ++k)
            for (int p = 0; p < vesk_sample::kSurveyTcs; ++p)
                EXPECT_LE(std::abs(value(k, p) - sp), vesk_sample::kTolerance) << k << " " << p;
    }
}

}  // namespace
