// Timing program (not a test): the date-pattern conversion of a 4,000-byte pattern, one pass
// against the former replace-everywhere conversion. Run a Release build: bench_localization_pattern
#include "LocalizationFormats.h"
#include "OldPatternConversion.h"
#include "platform/bench_args.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Gives the mean wall-clock seconds of one call: the clock brackets the whole loop and the total
// is divided by `runs`, which must be above zero.
template <class F>
double Seconds(F&& f, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

void Measure(const char* label, const std::string& pattern)
{
    // The lambdas write these by reference, so each keeps the size from its last run.
    std::size_t newBytes = 0;
    std::size_t oldBytes = 0;
    const double onePass = Seconds([&] { newBytes = localization::ConvertPattern(pattern).size(); }, 1000);
    // Called once, so this figure is a single sample, not a mean over 1000 calls.
    const double former =
        Seconds([&] { oldBytes = localization_reference::ConvertPatternOld(pattern).result.size(); }, 1);
    std::printf("%-28s %5zu bytes in: one pass %10.6f s -> %7zu bytes; former %10.6f s -> %9zu bytes\n", label,
                pattern.size(), onePass, newBytes, former, oldBytes);
}

// `piece` must not be empty, or the loop never ends for a nonzero `size`; the last copy is cut to
// fit.
std::string Repeat(const std::string& piece, std::size_t size)
{
    std::string out;
    while (out.size() < size) out += piece;
    return out.substr(0, size);
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_localization_pattern\n"
    "  times the date-pattern conversion of 4,000-byte patterns against the former conversion\n";

int main(int argc, char** argv)
{
    // A negative status lets the timing go on; zero or above becomes the exit code.
    if (const int status = platform::BenchArgs(kUsage).Parse(argc, argv); status >= 0) return status;
    Measure("\"d d d ...\"", Repeat("d ", 4000));
    Measure("\"dd.MM.yyyy HH:mm:ss ...\"", Repeat("dd.MM.yyyy HH:mm:ss ", 4000));
    // Numbering makes every token differ: "d0 " to "d821 " fill exactly 30 + 360 + 3610 = 4000
    // bytes.
    Measure("distinct tokens", [] {
        std::string p;
        for (int i = 0; p.size() < 4000; ++i) p += "d" + std::to_string(i) + " ";
        return p.substr(0, 4000);
    }());
    return 0;
}
