// The one tolerance every numeric check of the survey computations uses.
#pragma once

#include <cmath>

#include <gtest/gtest.h>

namespace docwright_test {

// Hand-computed values carry a few roundings of readings such as 19.5 + 0.5; nothing more.
inline constexpr double kTolerance = 1e-9;

inline ::testing::AssertionResult Near(double actual, double expected)
{
    if (std::fabs(actual - expected) <= kTolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " differs from " << expected << " by more than " << kTolerance;
}

}  // namespace docwright_test

#define EXPECT_CLOSE(actual, expected) EXPECT_TRUE(::docwright_test::Near((actual), (expected)))
