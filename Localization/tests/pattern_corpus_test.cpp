// Replays the seed corpus of the date-pattern fuzz target, so every build checks those inputs.
#include "OldPatternConversion.h"
#include "fuzz/PatternFuzzInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

TEST(LocalizationPatternCorpus, EverySeedKeepsThePropertiesOfTheConversion)
{
    const std::filesystem::path corpus = VESK_PATTERN_CORPUS;
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(localization_fuzz::RunPatternInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
        ++seeds;
    }
    EXPECT_GE(seeds, 5u);
}

// The one-pass conversion against the former one on every seed: the same text, except where
// the former one's replacement of a token also rewrote other text (a longer token holding it, or
// what an earlier replacement wrote), which is the fault the one pass mends.
TEST(LocalizationPatternCorpus, OnePassGivesTheFormerResultWhereThatRewroteNothingElse)
{
    std::set<std::string> rewritten;
    for (const auto& entry : std::filesystem::directory_iterator(VESK_PATTERN_CORPUS)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string pattern((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto former = localization_reference::ConvertPatternOld(pattern);
        if (former.rewroteOtherText)
            rewritten.insert(name);
        else
            EXPECT_EQ(localization::ConvertPattern(pattern), former.result) << name;
    }
    EXPECT_EQ(rewritten, std::set<std::string>({"token_inside_later_token"}));
}

}  // namespace
