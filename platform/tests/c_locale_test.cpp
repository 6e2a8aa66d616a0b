// Numbers read in the C locale, whatever locale the process has chosen.
#include "platform/c_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

TEST(LeadingDecimal, DecimalNumbersOnlyAndTheirEnds)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    // A locale with a decimal comma, where the machine has one: "." stays the separator.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1.5", 1.5},         {"  -2.25 mm", -2.25}, {"+.5", 0.5},      {"7e2x", 700.0},   {"5e", 5.0},
        {"1,5", 1.0},         {"", std::nullopt},    {"-", std::nullopt}, {".", std::nullopt},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"0x10", 0.0},    {"x1", std::nullopt},
        {"1e-400", 0.0},      {"1e400", kInf},       {"-1e400", -kInf},
    };
    for (const auto& c : cases) {
        const std::optional<double> read = platform::LeadingDecimal(c.text);
        ASSERT_EQ(read.has_value(), c.value.has_value()) << c.text;
        if (read) {
            EXPECT_EQ(*read, *c.value) << c.text;
        }
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}
