// The automatic stable window search: smoothing, differences and the flattest-window scan.
#include "Docwright/AutoWindow.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace Docwright {
namespace {

constexpr std::size_t kMeanSpan = 20;
// Scores are kept as exact integers in 128 bits: differences as multiples of a power of two,
// the largest below 2^kFixedBits.
__extension__ using Wide = __int128;
constexpr int kFixedBits = 62;

bool Outside(double x, double low, double high) { return x < low || x > high; }

// NearestWhole, here where the scan can have it inline.
std::int64_t RoundWhole(double x)
{
    // Below 2^52, adding 2^52 leaves no bits below the units, so the addition rounds x as llrint
    // does (in whatever rounding mode is set) and the subtraction is exact; from 2^52 on x is whole
    // already. Both are worked out and one picked by a mask: a branch on the size of each
    // difference is a guess the processor often loses.
    constexpr double kUnitsOnly = 0x1p52;
    const auto rounded = static_cast<std::int64_t>((x + kUnitsOnly) - kUnitsOnly);
    const auto whole = static_cast<std::int64_t>(x);
    const std::int64_t small = -static_cast<std::int64_t>(x < kUnitsOnly);  // all bits set below 2^52
    return (rounded & small) | (whole & ~small);
}

// True when the window's score (its integer form `score`, see LowestScoreWindow) lies below the
// search's starting score, the largest float; only differences near 1e38 come close to it, and
// there the definition's own formula decides.
bool BelowStartingScore(Wide score, Wide twoDen, int scale, const double* d, std::size_t w)
{
    const double approx = std::ldexp(static_cast<double>(score) / static_cast<double>(twoDen), -scale);
    if (approx < FLT_MAX * (1.0 - 1e-9)) return true;
    if (approx > FLT_MAX * (1.0 + 1e-9)) return false;
    return WindowScore(d, w) < FLT_MAX;
}

// ForwardMeans on the k >= 2 readings at values into m[0 .. k - 1].
void MeansInto(const double* values, std::size_t k, double* m)
{
    // Eight means at a time, summed offset by offset in registers two to a vector; each m[i]
    // still adds v[i], v[i+1], ... in that order, the same numbers as a plain loop per i.
    std::size_t full = k >= kMeanSpan ? k - kMeanSpan + 1 : 0;  // i < full has all 20 readings
    if (full > k - 1) full = k - 1;
    using Pair = double __attribute__((vector_size(16)));
    constexpr std::size_t kLanes = 8;
    constexpr std::size_t kPairs = kLanes / 2;
    std::size_t begin = 0;
    for (; begin + kLanes <= full; begin += kLanes) {
        Pair sums[kPairs] = {};
        for (std::size_t o = 0; o < kMeanSpan; ++o) {
            const double* row = values + begin + o;
            for (std::size_t j = 0; j < kPairs; ++j) {
                Pair pair;
                std::memcpy(&pair, row + 2 * j, sizeof pair);
                sums[j] += pair;
            }
        }
        for (std::size_t j = 0; j < kPairs; ++j) {
            const Pair mean = sums[j] / static_cast<double>(kMeanSpan);
            std::memcpy(m + begin + 2 * j, &mean, sizeof mean);
        }
    }
    for (; begin < full; ++begin) {
        double sum = 0.0;
        for (std::size_t o = 0; o < kMeanSpan; ++o) sum += values[begin + o];
        m[begin] = sum / static_cast<double>(kMeanSpan);
    }
    for (std::size_t i = full; i + 1 < k; ++i) {
        double sum = 0.0;
        for (std::size_t j = i; j < k; ++j) sum += values[j];
        m[i] = sum / static_cast<double>(k - i);
    }
    m[k - 1] = m[k - 2];
}

// AbsoluteSteps on the k >= 2 means at m into d[0 .. k - 1].
void StepsInto(const double* m, std::size_t k, double* d)
{
    for (std::size_t i = 0; i + 1 < k; ++i) d[i] = std::fabs(m[i] - m[i + 1]);
    d[k - 1] = d[k - 2];
}

}  // namespace

void ForwardMeans(const std::vector<double>& v, std::vector<double>& m)
{
    m.resize(v.size());
    MeansInto(v.data(), v.size(), m.data());
}

void AbsoluteSteps(const std::vector<double>& m, std::vector<double>& d)
{
    d.resize(m.size());
    StepsInto(m.data(), m.size(), d.data());
}

std::int64_t NearestWhole(double x) { return RoundWhole(x); }

double WindowScore(const double* d, std::size_t w)
{
    double qSum = 0.0;
    double dSum = 0.0;
    for (std::size_t q = 0; q < w; ++q) {
        qSum += static_cast<double>(q);
        dSum += d[q];
    }
    const double qMean = qSum / static_cast<double>(w);
    const double dMean = dSum / static_cast<double>(w);
    double num = 0.0;
    double den = 0.0;
    for (std::size_t q = 0; q < w; ++q) {
        const double dq = static_cast<double>(q) - qMean;
        num += dq * (d[q] - dMean);
        den += dq * dq;
    }
    const double slope = num / den;
    return std::fabs(d[w - 1] - d[0] + slope * static_cast<double>(w - 1));
}

namespace {

// LowestScoreWindow on v and d, with room for n flags in skip and n integers in fixed.
std::ptrdiff_t ScanIn(const double* v, const double* d, std::size_t w, std::size_t n, double low, double high,
                      unsigned char* skip, std::int64_t* fixed)
{
    if (w < 2 || n < w) return -1;

    // Each difference as an integer multiple of 2^-scale, the largest below 2^bits. Differences
    // of means of recorded readings are multiples of one small power of two, so for them the
    // integers are exact and so is every score below; otherwise only the bits below 2^-scale are
    // lost, far less than a floating-point evaluation of the definition loses.
    double dMax = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // A reading outside the band or a difference that is not finite.
        const bool out = Outside(v[i], low, high) || !std::isfinite(d[i]);
        skip[i] = out;
        const double usable = out ? 0.0 : d[i];  // differences are never below 0
        dMax = usable > dMax ? usable : dMax;
    }
    // Sums below stay within 128 bits: |score numerator| < w^3 * 2^(bits + 1).
    int wBits = 0;
    while (wBits < 63 && (std::size_t{1} << wBits) <= w) ++wBits;
    const int bits = std::min(kFixedBits, 124 - 3 * wBits);
    const int scale = dMax > 0.0 ? bits - 1 - std::ilogb(dMax) : 0;
    // A product with a normal power of two is as exact as ldexp (no value here overflows, and
    // one that underflows rounds to 0 either way), and far cheaper per difference.
    const bool byFactor = scale > -1000 && scale < 1000;
    const double factor = byFactor ? std::ldexp(1.0, scale) : 0.0;
    if (byFactor) {
        // Without branches: a skipped difference becomes 0, which no window that is scored holds.
        for (std::size_t i = 0; i < n; ++i) fixed[i] = RoundWhole(skip[i] ? 0.0 : d[i] * factor);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            fixed[i] = skip[i] ? 0 : static_cast<std::int64_t>(std::llrint(std::ldexp(d[i], scale)));
    }

    // With S0 = sum f[s + q] and S1 = sum q f[s + q], the score times 2 * sum (q - mean q)^2 is
    // |twoDen (f[s + w - 1] - f[s]) + (w - 1)(2 S1 - (w - 1) S0)|: one integer per window, kept
    // up to date as the window slides, so equal scores are equal integers.
    const Wide wm1 = static_cast<Wide>(w) - 1;
    const Wide twoDen = static_cast<Wide>(w) * (static_cast<Wide>(w) * static_cast<Wide>(w) - 1) / 6;
    Wide s0 = 0;
    Wide s1 = 0;
    std::size_t unusable = 0;
    for (std::size_t q = 0; q < w; ++q) {
        s0 += fixed[q];
        s1 += static_cast<Wide>(q) * fixed[q];
        unusable += skip[q];
    }

    std::ptrdiff_t best = -1;
    Wide bestScore = 0;
    for (std::size_t s = 0;; ++s) {
        if (unusable == 0) {
            Wide score = twoDen * (fixed[s + w - 1] - fixed[s]) + wm1 * (2 * s1 - wm1 * s0);
            if (score < 0) score = -score;
            // A lower score than the best found is below the starting score too; before any is
            // found, a window must beat the starting score, the largest float.
            if (best >= 0 ? score < bestScore : BelowStartingScore(score, twoDen, scale, &d[s], w)) {
                best = static_cast<std::ptrdiff_t>(s);
                bestScore = score;
                // Scores are never below 0, so nothing later can beat an exact 0.
                if (score == 0) break;
            }
        }
        if (s + w >= n) break;
        unusable += skip[s + w];
        unusable -= skip[s];
        s1 += -(s0 - fixed[s]) + wm1 * fixed[s + w];
        s0 += fixed[s + w] - fixed[s];
    }
    return best;
}

}  // namespace

std::ptrdiff_t LowestScoreWindow(const std::vector<double>& v, const std::vector<double>& d, std::size_t w,
                                 std::size_t n, double low, double high)
{
    if (w < 2 || n < w) return -1;
    std::vector<unsigned char> skip(n);
    std::vector<std::int64_t> fixed(n);
    return ScanIn(v.data(), d.data(), w, n, low, high, skip.data(), fixed.data());
}

WindowSearch FindFlattestWindow(const std::vector<double>& v, const SampleTimes& t, std::int64_t fromMs,
                                std::int64_t toMs, std::int64_t windowMs, double low, double high)
{
    WindowScratch scratch;
    return FindFlattestWindow(v.data(), v.size(), t, fromMs, toMs, windowMs, low, high, scratch);
}

WindowSearch FindFlattestWindow(const double* v, std::size_t k, const SampleTimes& t, std::int64_t fromMs,
                                std::int64_t toMs, std::int64_t windowMs, double low, double high,
                                WindowScratch& scratch)
{
    if (k < 2) return {CALC_TOO_FEW_SAMPLES, 0};
    if (t.Last < fromMs + windowMs) return {CALC_FAILED, 0};
    const std::int64_t step = t.Second - t.First;
    if (step <= 0) return {CALC_FAILED, 0};  // no usable sample step: no window rather than a division by it
    const auto size = static_cast<std::int64_t>(k);
    std::int64_t w = windowMs / step;
    if (w > size) w = size;
    std::int64_t n = (toMs - fromMs) / step;
    if (n > size) n = size;
    if (w < 2 || n < w) return {CALC_FAILED, 0};

    double* m = scratch.Means.Room(k);
    double* d = scratch.Steps.Room(k);
    MeansInto(v, k, m);
    StepsInto(m, k, d);
    const auto count = static_cast<std::size_t>(n);
    const std::ptrdiff_t start = ScanIn(v, d, static_cast<std::size_t>(w), count, low, high,
                                        scratch.Skip.Room(count), scratch.Fixed.Room(count));
    if (start < 0) return {CALC_FAILED, 0};
    return {CALC_OK, static_cast<std::size_t>(start)};
}

}  // namespace Docwright
