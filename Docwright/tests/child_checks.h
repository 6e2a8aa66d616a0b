// Checks run in a death-test child: the calculation context starts afresh there, and
// a crash inside the creator fails one test instead of the whole suite.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace docwright_test {

// Runs `checks` and ends the child with 0 when none of them failed, writing each failed check to
// standard error, where the parent's EXPECT_EXIT shows it.
template <typename Checks>
[[noreturn]] void ExitWithChecks(Checks&& checks)
{
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        checks();
    }
    int failed = 0;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        if (!result.failed()) continue;
        ++failed;
        std::fprintf(stderr, "%s:%d: %s\n", result.file_name() != nullptr ? result.file_name() : "?",
                     result.line_number(), result.message());
    }
    std::exit(failed != 0 ? 1 : 0);
}

}  // namespace docwright_test
