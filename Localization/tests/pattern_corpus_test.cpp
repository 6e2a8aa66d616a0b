// Replays the seed corpus of the date-pattern fuzz target, so every build checks those inputs.
#include "fuzz/PatternFuzzInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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

}  // namespace
