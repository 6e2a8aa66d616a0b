// The automatic stable window search on the readings of one thermocouple (pure computation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Docwright/ResultCodes.h"

namespace Docwright {

// Outcome of the search on one thermocouple. CALC_OK: Start is the index of the window start;
// CALC_TOO_FEW_SAMPLES fewer than 2 readings; CALC_FAILED the readings end too early or no window
// qualifies.
struct WindowSearch {
    int Code = CALC_FAILED;
    std::size_t Start = 0;
};

// The times the search looks at (milliseconds): the first two readings give the sample step,
// the last tells whether the readings reach far enough.
struct SampleTimes {
    std::int64_t First = 0;
    std::int64_t Second = 0;
    std::int64_t Last = 0;
};

// The readings v (corrected, ascending in time as delivered), searched from fromMs (the tolerance
// entry) to toMs (the report end) for the window of windowMs whose readings all lie in
// [low, high] and whose rate of change is the most even. The sample step is Second - First; a
// step of 0 or less, or a window of fewer than 2 samples, finds no window.
WindowSearch FindFlattestWindow(const std::vector<double>& v, const SampleTimes& t, std::int64_t fromMs,
                                std::int64_t toMs, std::int64_t windowMs, double low, double high);

// Room for k elements of T, kept from one use to the next and grown only when a larger k comes;
// never zeroed, so its contents until written mean nothing.
template <class T>
class ScratchArray {
public:
    T* Room(std::size_t k)
    {
        if (size_ < k) {
            data_.reset();
            data_.reset(new T[k]);
            size_ = k;
        }
        return data_.get();
    }

private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
};

// The buffers of the search, handed from one search to the next: a setpoint is searched once
// per thermocouple, and buffers kept at their largest size are neither allocated nor zeroed
// again for the next one. Values is the caller's, for the readings it searches.
struct WindowScratch {
    ScratchArray<double> Values;
    ScratchArray<double> Means;
    ScratchArray<double> Steps;
    ScratchArray<unsigned char> Skip;
    ScratchArray<std::int64_t> Fixed;
};

// The same search on the k readings at v, working in scratch.
WindowSearch FindFlattestWindow(const double* v, std::size_t k, const SampleTimes& t, std::int64_t fromMs,
                                std::int64_t toMs, std::int64_t windowMs, double low, double high,
                                WindowScratch& scratch);

// Steps of the search, open for their tests.
// m[i] = mean of v[i] .. v[min(i + 20, k) - 1] for i up to k - 2, m[k - 1] = m[k - 2]; k >= 2.
void ForwardMeans(const std::vector<double>& v, std::vector<double>& m);
// d[i] = |m[i] - m[i + 1]| for i up to k - 2, d[k - 1] = d[k - 2]; k >= 2.
void AbsoluteSteps(const std::vector<double>& m, std::vector<double>& d);
// llrint(x) for 0 <= x < 2^62, in the rounding mode set, without a library call.
std::int64_t NearestWhole(double x);
// The score of the window of w >= 2 differences starting at d: |d[w-1] - d[0] + b (w - 1)| with b
// the least-squares slope of (q, d[q]), computed straight from the means as the definition gives it.
double WindowScore(const double* d, std::size_t w);
// Over window starts s = 0, 1, ... while s + w <= n (n <= size of v and d, w >= 2): skips windows
// with a reading outside [low, high] (or a difference that is not finite) and gives the start of
// the lowest score, the earlier one on equal scores; -1 when none qualifies or none scores below
// the largest float. O(n) for any input: each window's score is an exact integer kept up to date
// as the window slides, so windows that tie are equal integers, and no window is summed again.
std::ptrdiff_t LowestScoreWindow(const std::vector<double>& v, const std::vector<double>& d, std::size_t w,
                                 std::size_t n, double low, double high);

}  // namespace Docwright
