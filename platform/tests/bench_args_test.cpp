// The benchmark programs' command line: usage on request, and nothing run on a line it cannot
// read whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bench_args.h"

namespace {

// Checks how the benchmark programs read their command line. Parse() feeds a list of words to a
// parser set up with one option of each kind and returns the status together with the values,
// which start at recognisable defaults. Status -1 means the line was read and the program goes on,
// 0 that usage was asked for and printed to standard output, 2 that the line was refused with the
// usage on standard error. The last test calls the number reader directly.
constexpr const char* kUsage = "usage: bench [folder] [--days D] [--auto] [--keep FILE]\n";

struct Parsed {
    int status = -1;
    std::string folder = "default";
    int days = 3;
    bool automatic = false;
    std::string keep;
};

Parsed Parse(std::vector<std::string> words)
{
    // The program name goes in before the pointers are taken, because an insertion moves the
    // strings. The pointers then stay good through the parse, as `words` lives until the return.
    Parsed p;
    words.insert(words.begin(), "bench");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    p.status = platform::BenchArgs(kUsage)
                   .Whole("--days", 1, 7, &p.days)
                   .Flag("--auto", &p.automatic)
                   .Text("--keep", &p.keep)
                   .Plain(&p.folder)
                   .Parse(static_cast<int>(argv.size()), argv.data());
    return p;
}

TEST(BenchArgs, UsageOnRequestEndsTheProgramWithoutAnError)
{
    for (const char* help : {"--help", "-h"}) {
        ::testing::internal::CaptureStdout();
        // The request stands between words that are valid themselves, so it has to win over what
        // comes before and after it.
        const Parsed p = Parse({"/tmp/folder", help, "--days", "5"});
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(p.status, 0) << help;
        EXPECT_EQ(out, kUsage);
    }
}

TEST(BenchArgs, ValuesFlagsAndAFolderAreTaken)
{
    // The first "--auto" is the value of "--keep"; only the second one sets the flag.
    const Parsed p = Parse({"--days", "7", "/tmp/folder", "--keep", "--auto", "--auto"});
    EXPECT_EQ(p.status, -1);
    EXPECT_EQ(p.days, 7);
    EXPECT_TRUE(p.automatic);
    EXPECT_EQ(p.folder, "/tmp/folder");
    EXPECT_EQ(p.keep, "--auto") << "a text option takes the next word whatever it looks like";
    const Parsed none = Parse({});
    EXPECT_EQ(none.status, -1);
    EXPECT_EQ(none.days, 3);
    EXPECT_EQ(none.folder, "default");
}

TEST(BenchArgs, LinesItCannotReadEndWithStatusTwo)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--dayz", "3"},       // unknown option
        {"--days"},            // value missing
        {"--days", "0"},       // below the range
        {"--days", "8"},       // above it
        {"--days", "3x"},      // not a whole number
        {"--days", "-1"},      // not one either
        {"--days", ""},        // empty
        {"one", "two"},        // one plain argument too many
        {"--keep"},            // file missing
        {"--keep", ""},        // empty file name
    };
    for (const auto& words : bad) {
        ::testing::internal::CaptureStderr();
        const Parsed p = Parse(words);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(p.status, 2) << words.front();
        EXPECT_NE(err.find(kUsage), std::string::npos);
    }
}

TEST(BenchArgs, WholeNumbers)
{
    int out = -5;
    EXPECT_TRUE(platform::ParseWhole("42", 1, 100, out));
    EXPECT_EQ(out, 42);
    // The value lies inside the range given, so only its ten digits can have it refused.
    EXPECT_FALSE(platform::ParseWhole("1234567890", 1, 2000000000, out));  // more digits than taken
    EXPECT_FALSE(platform::ParseWhole("+4", 1, 100, out));
    EXPECT_EQ(out, 42);  // untouched by a failure
}

}  // namespace
