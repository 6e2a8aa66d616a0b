// The committed sample survey folder is what the sample program writes, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/scoped_env.h"

namespace {
namespace fs = std::filesystem;

std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(SampleSurveyTest, RegeneratedFolderEqualsTheCommittedOne)
{
    const fs::path scratch = fs::temp_directory_path() / ("vesk-sample-survey-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    const std::string command = std::string("'") + VESK_SAMPLE_MAKER + "' '" + scratch.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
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

}  // namespace
