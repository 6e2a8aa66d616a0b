// The automatic stable window search: smoothing, differences and the flattest-window scan.
#include "Docwright/AutoWindow.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace Docwright {
namespace {

constexpr std::size_t kMeanSpan = 20;
// Exact sums of the screen: 52-bit differences times window positions, summed over a window.
__extension__ using Wide = __int128;
constexpr double kUnitRoundoff = DBL_EPSILON / 2;
// Differences beyond these magnitudes lose the error bound of the screen (overflow, subnormal
// numbers); such a tag is scanned with the exact scores alone.
constexpr double kLargestScreened = 1e30;
constexpr double kSmallestScreened = 1e-100;

bool Outside(double x, double low, double high) { return x < low || x > high; }

}  // namespace

void ForwardMeans(const std::vector<double>& v, std::vector<double>& m)
{
    const std::size_t k = v.size();
    m.resize(k);
    // Summed offset by offset over blocks that stay in the cache, so the loop over i vectorises;
    // each m[i] still adds v[i], v[i+1], ... in that order, the same numbers as a plain loop per i.
    std::size_t full = k >= kMeanSpan ? k - kMeanSpan + 1 : 0;  // i < full has all 20 readings
    if (full > k - 1) full = k - 1;
    constexpr std::size_t kBlock = 512;
    double sums[kBlock];
    const double* values = v.data();
    for (std::size_t begin = 0; begin < full; begin += kBlock) {
        const std::size_t count = std::min(kBlock, full - begin);
        for (std::size_t j = 0; j < count; ++j) sums[j] = 0.0;
        for (std::size_t o = 0; o < kMeanSpan; ++o) {
            const double* row = values + begin + o;
            for (std::size_t j = 0; j < count; ++j) sums[j] += row[j];
        }
        for (std::size_t j = 0; j < count; ++j) m[begin + j] = sums[j] / static_cast<double>(kMeanSpan);
    }
    for (std::size_t i = full; i + 1 < k; ++i) {
        double sum = 0.0;
        for (std::size_t j = i; j < k; ++j) sum += v[j];
        m[i] = sum / static_cast<double>(k - i);
    }
    m[k - 1] = m[k - 2];
}

void AbsoluteSteps(const std::vector<double>& m, std::vector<double>& d)
{
    const std::size_t k = m.size();
    d.assign(k, 0.0);
    for (std::size_t i = 0; i + 1 < k; ++i) d[i] = std::fabs(m[i] - m[i + 1]);
    d[k - 1] = d[k - 2];
}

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

std::ptrdiff_t LowestScoreWindow(const std::vector<double>& v, const std::vector<double>& d, std::size_t w,
                                 std::size_t n, double low, double high)
{
    if (w < 2 || n < w) return -1;

    // Screen: each difference as an integer multiple of 2^-K (K chosen so the largest fits in 52
    // bits), summed exactly in 128 bits. The screened score then differs from the true one by at
    // most 4 * 2^-K plus a few roundings, and WindowScore from the true one by at most about
    // 6 w u dMax; errorBound covers both with room to spare.
    double dMax = 0.0;
    std::size_t unusable = 0;  // windows with a reading outside the band or a difference not finite
    std::vector<unsigned char> skip(n);
    for (std::size_t i = 0; i < n; ++i) {
        skip[i] = Outside(v[i], low, high) || !std::isfinite(d[i]);
        if (std::isfinite(d[i]) && d[i] > dMax) dMax = d[i];
    }
    // Beyond these magnitudes every window goes to the exact score.
    const bool screened = !(dMax > kLargestScreened || (dMax > 0.0 && dMax < kSmallestScreened));
    const int scale = screened && dMax > 0.0 ? 51 - std::ilogb(dMax) : 0;
    const double unit = std::ldexp(1.0, -scale);
    const auto wd = static_cast<double>(w);
    const double errorBound = (32.0 * wd + 256.0) * kUnitRoundoff * dMax + 8.0 * unit;
    const double den = wd * (wd * wd - 1.0) / 12.0;  // sum of (q - mean q)^2

    // Scaling by a power of two is exact; any rounding to the nearest integer serves the bound.
    const double toFixed = std::ldexp(1.0, scale);
    std::vector<std::int64_t> fixed(n);
    for (std::size_t i = 0; i < n; ++i)
        fixed[i] = screened && std::isfinite(d[i]) ? static_cast<std::int64_t>(std::lrint(d[i] * toFixed)) : 0;

    Wide s0 = 0;  // sum of fixed[s + q]
    Wide s1 = 0;  // sum of q * fixed[s + q]
    for (std::size_t q = 0; q < w; ++q) {
        s0 += fixed[q];
        s1 += static_cast<Wide>(q) * fixed[q];
        unusable += skip[q];
    }

    std::ptrdiff_t best = -1;
    double bestScreen = 0.0;
    // Unscreened, the exact scores start from the search's own starting score.
    double bestExact = FLT_MAX;
    bool bestExactKnown = !screened;
    for (std::size_t s = 0;; ++s) {
        if (unusable == 0) {
            // 2 * sum (q - mean q) fixed[s + q] is an exact integer.
            const Wide twiceNum = 2 * s1 - static_cast<Wide>(w - 1) * s0;
            const double slope = static_cast<double>(twiceNum) * 0.5 * unit / den;
            const double ends = static_cast<double>(fixed[s + w - 1] - fixed[s]) * unit;
            const double screen = std::fabs(ends + slope * (wd - 1.0));
            if (screened && best < 0) {
                // Within the screened magnitudes every score lies far below the starting score.
                best = static_cast<std::ptrdiff_t>(s);
                bestScreen = screen;
            } else if (screened && screen + errorBound < bestScreen - errorBound) {
                best = static_cast<std::ptrdiff_t>(s);  // certainly lower
                bestScreen = screen;
                bestExactKnown = false;
            } else if (!screened || screen - errorBound <= bestScreen + errorBound) {
                // Too close for the screen: the exact scores decide, ties keeping the earlier.
                if (!bestExactKnown) {
                    bestExact = WindowScore(&d[static_cast<std::size_t>(best)], w);
                    bestExactKnown = true;
                }
                const double exact = WindowScore(&d[s], w);
                if (exact < bestExact) {
                    best = static_cast<std::ptrdiff_t>(s);
                    bestScreen = screen;
                    bestExact = exact;
                }
            }
            // Scores are never below 0, so nothing later can beat an exact 0.
            if (bestExactKnown && bestExact == 0.0) break;
        }
        if (s + w >= n) break;
        unusable += skip[s + w];
        unusable -= skip[s];
        s1 += -(s0 - fixed[s]) + static_cast<Wide>(w - 1) * fixed[s + w];
        s0 += fixed[s + w] - fixed[s];
    }
    return best;
}

WindowSearch FindFlattestWindow(const std::vector<double>& v, const SampleTimes& t, std::int64_t fromMs,
                                std::int64_t toMs, std::int64_t windowMs, double low, double high)
{
    const std::size_t k = v.size();
    if (k < 2) return {8, 0};
    if (t.Last < fromMs + windowMs) return {1, 0};
    const std::int64_t step = t.Second - t.First;
    if (step <= 0) return {1, 0};  // no usable sample step: no window rather than a division by it

    std::vector<double> m;
    std::vector<double> d;
    ForwardMeans(v, m);
    AbsoluteSteps(m, d);

    const auto size = static_cast<std::int64_t>(k);
    std::int64_t w = windowMs / step;
    if (w > size) w = size;
    std::int64_t n = (toMs - fromMs) / step;
    if (n > size) n = size;
    if (w < 2 || n < w) return {1, 0};
    const std::ptrdiff_t start =
        LowestScoreWindow(v, d, static_cast<std::size_t>(w), static_cast<std::size_t>(n), low, high);
    if (start < 0) return {1, 0};
    return {0, static_cast<std::size_t>(start)};
}

}  // namespace Docwright
