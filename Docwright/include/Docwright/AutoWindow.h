// The automatic stable window search on the readings of one thermocouple (pure computation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "Docwright/ResultCodes.h"

namespace Docwright {

// Outcome of the search on one thermocouple. CALC_OK: Start is the index of the window start;
// CALC_TOO_FEW_SAMPLES fewer than 2 readings; CALC_FAILED the readings end too early or (NoWindow)
// no window qualifies. A search over several thermocouples stops at the first that fails, but
// goes on past one without a window.
struct WindowSearch {
    int Code = CALC_FAILED;
    std::size_t Start = 0;
    bool NoWindow = false;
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

// Pages for ScratchArray, mapped and filled in one call when asked for (rather than met one page
// fault at a time) and given back to the system the moment they are released: a freed heap block
// of this size could stay with the process (in the heap of the thread that took it) and add to
// its peak memory. MapScratch throws std::bad_alloc.
void* MapScratch(std::size_t bytes);
void UnmapScratch(void* pages, std::size_t bytes);

// Room for k elements of T, kept from one use to the next and grown only when a larger k comes;
// never written by this class, so its contents until written mean nothing.
template <class T>
class ScratchArray {
    static_assert(std::is_trivial_v<T>);

public:
    ScratchArray() = default;
    ~ScratchArray() { Release(); }
    ScratchArray(ScratchArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    ScratchArray& operator=(ScratchArray&& other) noexcept
    {
        if (this != &other) {
            Release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }

    T* Room(std::size_t k)
    {
        if (size_ < k) {
            Release();
            data_ = static_cast<T*>(MapScratch(k * sizeof(T)));
            size_ = k;
        }
        return data_;
    }

private:
    void Release()
    {
        if (data_ != nullptr) UnmapScratch(data_, size_ * sizeof(T));
        data_ = nullptr;
        size_ = 0;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
};

// The buffer of the search, handed from one search to the next: a setpoint is searched once
// per thermocouple, and a buffer kept at its largest size is neither allocated nor touched for
// the first time again for the next one. Marked holds 8 bytes a reading searched: each
// difference of the means, then its integer.
struct WindowScratch {
    ScratchArray<std::int64_t> Marked;
};

// The same search on the k readings at v, each plus correction (added where it is read: the
// numbers are those of a corrected copy), working in scratch. Windows take only readings below
// `limit`; the later ones still smooth the means, so every window left scores as in the search
// over all k.
WindowSearch FindFlattestWindow(const double* v, std::size_t k, const SampleTimes& t, std::int64_t fromMs,
                                std::int64_t toMs, std::int64_t windowMs, double low, double high,
                                WindowScratch& scratch, double correction = 0.0, std::size_t limit = SIZE_MAX);

// Steps of the search, open for their tests.
// m[i] = mean of v[i] .. v[min(i + 20, k) - 1] for i up to k - 2, m[k - 1] = m[k - 2]; k >= 2.
void ForwardMeans(const std::vector<double>& v, std::vector<double>& m);
// d[i] = |m[i] - m[i + 1]| for i up to k - 2, d[k - 1] = d[k - 2]; k >= 2.
void AbsoluteSteps(const std::vector<double>& m, std::vector<double>& d);
// llrint(x) for 0 <= x < 2^62, in the rounding mode set, without a library call.
std::int64_t NearestWhole(double x);
// Whether the search may take eight numbers at a time where the processor has 512-bit vectors
// (it may unless told otherwise); answers whether it now does. For the tests, which compare the
// answers both ways: every way gives the same numbers.
bool UseWideVectors(bool allowed);
// The score of the window of w >= 2 differences starting at d: |d[w-1] - d[0] + b (w - 1)| with b
// the least-squares slope of (q, d[q]), computed straight from the means as the definition gives it.
double WindowScore(const double* d, std::size_t w);
// Over window starts s = 0, 1, ... while s + w <= n (n <= size of v and d, w >= 2): skips windows
// with a reading outside [low, high] (or a difference that is not finite) and gives the start of
// the lowest score, the earlier one on equal scores; -1 when none qualifies or none scores below
// the largest float. O(n) for any input: each window's score is an exact integer kept up to date
// as the window slides, so windows that tie are equal integers, and no window is summed again.
// Windows of up to 2^21 readings keep their factors in 64 bits; wideFactors keeps them in 128
// bits for any window, as longer ones need (the same answers).
std::ptrdiff_t LowestScoreWindow(const std::vector<double>& v, const std::vector<double>& d, std::size_t w,
                                 std::size_t n, double low, double high, bool wideFactors = false);

}  // namespace Docwright
