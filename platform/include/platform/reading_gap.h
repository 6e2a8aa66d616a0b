// When a stretch between two good readings of a channel is a break in its recording: one rule for
// the report creator and the history plug-ins' data check, so both call the same stretches breaks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

// A channel the recorder has no good reading of for longer than this, and longer than two
// recording intervals (one lost reading is let pass), was not watched for that stretch. The gap
// may be the recorder stopped, a history file missing or unreadable, or the channel's readings
// marked bad or never recorded. Lengths are elapsed time (ms): the night the clocks go on or back
// is no longer or shorter than the recording was.
inline constexpr std::int64_t kLongestHoleMs = 2 * 60 * 1000;

// Whether a stretch of `length` ms between two good readings of a tag is such a gap, given the
// steps between its readings just before and just after it (0 where there is none), and the
// interval the recording itself gives for the stretch (`recorded`, 0 where it tells none). A
// recorder may change its interval during a survey (readings every ten seconds, then every five
// minutes): the first step of the slower interval is as long as the ones after it, and the last
// one as long as the ones before it, so the recording interval beside a stretch is the longer
// of those two steps, not the shortest step the recorder ever took. A slower interval kept for
// a reading or two has no such steps beside it: where the history files record the interval the
// recorder took the reading after the stretch at, that interval explains the step. A pause is
// recorded with the interval the recorder kept, so it stays a gap.
inline bool IsReadingGap(std::int64_t length, std::int64_t stepBefore, std::int64_t stepAfter,
                         std::int64_t recorded = 0)
{
    return length > std::max(2 * std::max({stepBefore, stepAfter, recorded}), kLongestHoleMs);
}

// The recording interval a step beside a stretch tells, given the step beyond it (0 where there
// is none): the step itself only where the recorder kept to it, the step beyond being at least
// half as long; none otherwise. One reading between two stops would otherwise make each stop
// pass for the other's interval. The steps IsReadingGap is given are these.
inline std::int64_t IntervalBeside(std::int64_t beside, std::int64_t beyond)
{
    return beyond == 0 || 2 * beyond >= beside ? beside : 0;
}

// Where ReadingGaps finds a stretch at the period's start or end: no reading on that side.
inline constexpr std::size_t kNoReading = static_cast<std::size_t>(-1);

// The stretches of from..to (elapsed ms) without one of a channel's `count` good readings, in
// time order, that are gaps by IsReadingGap, as the indexes of the readings around each
// (kNoReading for the period's start or end). `elapsed(i)` is reading i's elapsed time (ms);
// `plain(i)` may tell, without measuring it, that the step to reading i from the one before is
// too short to be one (a plug-in whose times must be converted to be measured saves the work);
// `recorded(i)` is the interval the recording gives for the step to reading i (0: none).
template <class Elapsed, class Plain, class Recorded>
std::vector<std::pair<std::size_t, std::size_t>> ReadingGaps(std::size_t count, std::int64_t from, std::int64_t to,
                                                             Elapsed elapsed, Plain plain, Recorded recorded)
{
    std::vector<std::pair<std::size_t, std::size_t>> gaps;
    if (count == 0) {
        return gaps;  // a channel without any reading is told as such
    }
    // The step to reading i from the one before; 0 where there is none.
    const auto step = [&](std::size_t i) -> std::int64_t {
        return i >= 1 && i < count ? elapsed(i) - elapsed(i - 1) : 0;
    };
    if (IsReadingGap(elapsed(0) - from, 0, IntervalBeside(step(1), step(2)))) {
        gaps.emplace_back(kNoReading, 0);
    }
    for (std::size_t i = 1; i < count; ++i) {
        if (plain(i)) {
            continue;
        }
        if (IsReadingGap(step(i), IntervalBeside(step(i - 1), step(i - 2)), IntervalBeside(step(i + 1), step(i + 2)),
                         recorded(i))) {
            gaps.emplace_back(i - 1, i);
        }
    }
    if (IsReadingGap(to - elapsed(count - 1), IntervalBeside(step(count - 1), step(count - 2)), 0)) {
        gaps.emplace_back(count - 1, kNoReading);
    }
    return gaps;
}

// The same where the recording tells no interval of its own (an archive database).
template <class Elapsed, class Plain>
std::vector<std::pair<std::size_t, std::size_t>> ReadingGaps(std::size_t count, std::int64_t from, std::int64_t to,
                                                             Elapsed elapsed, Plain plain)
{
    return ReadingGaps(count, from, to, elapsed, plain, [](std::size_t) { return std::int64_t{0}; });
}

// The mean step between a channel's `count` readings (elapsed(i) as for ReadingGaps), leaving out
// the stretches ReadingGaps found: a break is told on its own, so one channel's pause does not set
// its spacing apart from every other channel's. Where every step is such a stretch, the mean of
// all of them; 0 with fewer than two readings.
template <class Elapsed>
double MeanStepBesideGaps(std::size_t count, Elapsed elapsed, const std::vector<std::pair<std::size_t, std::size_t>>& gaps)
{
    if (count < 2) {
        return 0.0;
    }
    double sum = 0.0;
    std::size_t steps = 0;
    for (std::size_t k = 1; k < count; ++k) {
        if (std::find(gaps.begin(), gaps.end(), std::make_pair(k - 1, k)) == gaps.end()) {
            sum += static_cast<double>(elapsed(k) - elapsed(k - 1));
            ++steps;
        }
    }
    if (steps > 0) {
        return sum / static_cast<double>(steps);
    }
    return static_cast<double>(elapsed(count - 1) - elapsed(0)) / static_cast<double>(count - 1);
}

}  // namespace platform
