// The flattest-window scan as it stood before scores were kept as sliding integers: a
// floating-point screen with an error bound, and the definition's formula (WindowScore) for
// every window the screen could not decide. Kept as the reference the current scan must agree
// with, by the tests and by the benchmark that times both.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Docwright/AutoWindow.h"

namespace PreviousWindowSearch {

__extension__ using Wide = __int128;

inline std::ptrdiff_t LowestScoreWindow(const std::vector<double>& v, const std::vector<double>& d, std::size_t w,
                                        std::size_t n, double low, double high)
{
    using Docwright::WindowScore;
    constexpr double kUnitRoundoff = DBL_EPSILON / 2;
    constexpr double kLargestScreened = 1e30;
    constexpr double kSmallestScreened = 1e-100;
    const auto Outside = [](double x, double lo, double hi) { return x < lo || x > hi; };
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

}  // namespace PreviousWindowSearch
