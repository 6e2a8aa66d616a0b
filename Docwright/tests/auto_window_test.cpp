// The automatic stable window search: its steps by hand, and the screened scan against the
// direct formula over every window.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Docwright/AutoWindow.h"
#include "Docwright/SurveyCalc.h"
#include "previous_window_search.h"
#include "tolerance.h"

namespace {

using Docwright::AbsoluteSteps;
using Docwright::FindFlattestWindow;
using Docwright::ForwardMeans;
using Docwright::LowestScoreWindow;
using Docwright::WindowScore;

// The search as the definition states it: every window start, the direct score of each, the
// earlier start on equal scores.
std::ptrdiff_t ReferenceScan(const std::vector<double>& v, const std::vector<double>& d, std::size_t w,
                             std::size_t n, double low, double high)
{
    std::ptrdiff_t best = -1;
    double bestScore = FLT_MAX;
    for (std::size_t s = 0; s + w <= n; ++s) {
        bool inside = true;
        for (std::size_t q = 0; q < w; ++q)
            if (v[s + q] < low || v[s + q] > high) inside = false;
        if (!inside) continue;
        const double score = WindowScore(&d[s], w);
        if (score < bestScore) {
            bestScore = score;
            best = static_cast<std::ptrdiff_t>(s);
        }
    }
    return best;
}

// Readings every step milliseconds from 0.
Docwright::SampleTimes Times(std::size_t k, std::int64_t step)
{
    return {0, step, static_cast<std::int64_t>(k - 1) * step};
}

// The search taking two numbers at a time, or eight where the processor has 512-bit vectors,
// for the life of the object; the default again after it.
class WideVectorsAs {
public:
    explicit WideVectorsAs(bool wide) : wide_(Docwright::UseWideVectors(wide)) {}
    ~WideVectorsAs() { Docwright::UseWideVectors(true); }
    WideVectorsAs(const WideVectorsAs&) = delete;
    WideVectorsAs& operator=(const WideVectorsAs&) = delete;
    bool Wide() const { return wide_; }
    const char* Name() const { return wide_ ? "eight at a time" : "two at a time"; }

private:
    bool wide_;
};

TEST(AutoWindowSteps, ShortSeriesMeanEverythingToTheEnd)
{
    const std::vector<double> v{1.0, 2.0, 4.0, 8.0};
    std::vector<double> m;
    ForwardMeans(v, m);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_CLOSE(m[0], 15.0 / 4);
    EXPECT_CLOSE(m[1], 14.0 / 3);
    EXPECT_CLOSE(m[2], 6.0);
    EXPECT_CLOSE(m[3], 6.0);  // the last repeats the one before

    std::vector<double> d;
    AbsoluteSteps(m, d);
    EXPECT_CLOSE(d[0], 14.0 / 3 - 15.0 / 4);
    EXPECT_CLOSE(d[1], 6.0 - 14.0 / 3);
    EXPECT_CLOSE(d[2], 0.0);
    EXPECT_CLOSE(d[3], 0.0);
}

TEST(AutoWindowSteps, LongSeriesMeanTwentyReadingsForward)
{
    std::vector<double> v(25);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i);
    std::vector<double> m;
    ForwardMeans(v, m);
    EXPECT_CLOSE(m[0], 9.5);   // 0 .. 19
    EXPECT_CLOSE(m[5], 14.5);  // 5 .. 24, the last full span
    EXPECT_CLOSE(m[6], 15.0);  // 6 .. 24, 19 readings
    EXPECT_CLOSE(m[23], 23.5);
    EXPECT_CLOSE(m[24], 23.5);
}

TEST(AutoWindowSteps, MeansAreTheSumsInReadingOrderBitForBit)
{
    // The means as the definition adds them, one reading after the other from the first; mixed
    // magnitudes make any other order of additions show in the last bits.
    const auto reference = [](const std::vector<double>& v) {
        const std::size_t k = v.size();
        std::vector<double> m(k);
        for (std::size_t i = 0; i + 1 < k; ++i) {
            const std::size_t end = std::min(i + 20, k);
            double sum = 0.0;
            for (std::size_t j = i; j < end; ++j) sum += v[j];
            m[i] = sum / static_cast<double>(end - i);
        }
        m[k - 1] = m[k - 2];
        return m;
    };
    for (const bool wide : {false, true}) {
        const WideVectorsAs vectors(wide);
        std::mt19937_64 random(20);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int round = 0; round < 200; ++round) {
            const auto k = static_cast<std::size_t>(2 + random() % 700);
            std::vector<double> v(k);
            for (double& x : v) x = (unit(random) - 0.3) * std::ldexp(1.0, static_cast<int>(random() % 60) - 10);
            std::vector<double> m;
            ForwardMeans(v, m);
            const std::vector<double> expected = reference(v);
            ASSERT_EQ(m.size(), k);
            int wrong = 0;
            for (std::size_t i = 0; i < k; ++i)
                if (std::memcmp(&m[i], &expected[i], sizeof(double)) != 0 && ++wrong <= 3)
                    ADD_FAILURE() << vectors.Name() << ", round " << round << ", k " << k << ": m[" << i
                                  << "] = " << m[i] << ", in order " << expected[i];
        }
    }
}

TEST(AutoWindowSteps, NearestWholeRoundsAsLlrintInEveryRoundingMode)
{
    // Halves (ties go to the even neighbour in the default mode), the edges of 2^52 where the
    // shortcut changes, whole values above it, and random values of every magnitude the scan makes.
    std::vector<double> values{0.0,          0.25,         0.5,          1.5,          2.5,
                               1e-300,       0.49999999999999994,        4503599627370495.5,
                               0x1p52 - 1.0, 0x1p52,       0x1p52 + 2.0, 0x1p53 + 2.0,
                               0x1p61,       0x1p62 - 1024.0};
    std::mt19937_64 random(52);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 20000; ++i) values.push_back(std::ldexp(unit(random), static_cast<int>(random() % 63)));
    const int modes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    const int saved = std::fegetround();
    for (const bool wide : {false, true}) {
        const WideVectorsAs vectors(wide);
        for (const int mode : modes) {
            std::fesetround(mode);
            int wrong = 0;
            for (const double x : values) {
                const std::int64_t expected = std::llrint(x);
                const std::int64_t got = Docwright::NearestWhole(x);
                if (got != expected && ++wrong <= 5)
                    ADD_FAILURE() << vectors.Name() << ", mode " << mode << ": " << x << " gives " << got
                                  << ", llrint " << expected;
            }
            EXPECT_EQ(wrong, 0) << vectors.Name() << ", mode " << mode;
        }
    }
    std::fesetround(saved);
}

TEST(AutoWindowSteps, WindowScoreByHand)
{
    // Differences 1, 3, 2: slope 0.5, score |2 - 1 + 0.5 * 2| = 2.
    const double d1[] = {1.0, 3.0, 2.0};
    EXPECT_CLOSE(WindowScore(d1, 3), 2.0);
    // Falling differences 4, 2, 0: slope -2, score |0 - 4 - 4| = 8.
    const double d2[] = {4.0, 2.0, 0.0};
    EXPECT_CLOSE(WindowScore(d2, 3), 8.0);
    const double flat[] = {0.25, 0.25, 0.25, 0.25};
    EXPECT_EQ(WindowScore(flat, 4), 0.0);
}

// Data shapes that stress the screen: noise, smooth settling (every window a new best), exact
// repeats (ties), flat stretches (exact zeros), band edges and a non-finite reading.
std::vector<double> Shape(int kind, std::size_t k, std::mt19937_64& random)
{
    std::vector<double> v(k);
    std::normal_distribution<double> noise(0.0, 0.3);
    for (std::size_t i = 0; i < k; ++i) {
        const double x = static_cast<double>(i);
        switch (kind) {
        case 0: v[i] = 100.0 + noise(random); break;
        case 1: v[i] = 100.0 - 8.0 * std::exp(-x / 300.0); break;
        case 2: v[i] = 100.0 + 0.1 * static_cast<double>(i % 37); break;                       // exact repeats
        case 3: v[i] = i < k / 2 ? 100.0 + 0.001 * x : 100.0 + 0.001 * static_cast<double>(k / 2); break;
        case 4: v[i] = 100.0 + 4.9 * std::sin(x / 50.0) + std::round(noise(random) * 10.0) / 10.0; break;
        default: v[i] = 100.0 + std::round(noise(random) * 10.0) / 10.0; break;                // 0.1 resolution
        }
    }
    return v;
}

TEST(AutoWindowScan, ScreenedScanPicksTheDirectFormulasWindow)
{
    std::mt19937_64 random(20240314);
    for (int kind = 0; kind < 6; ++kind) {
        for (const std::size_t w : {2u, 3u, 10u, 30u, 57u}) {
            std::vector<double> v = Shape(kind, 1200, random);
            if (kind == 5 && w == 30u) v[600] = std::nan("");  // a NaN makes its windows unusable
            std::vector<double> m;
            std::vector<double> d;
            ForwardMeans(v, m);
            AbsoluteSteps(m, d);
            for (const std::size_t n : {v.size(), v.size() - 7}) {
                SCOPED_TRACE(::testing::Message() << "shape " << kind << ", window " << w << ", n " << n);
                EXPECT_EQ(LowestScoreWindow(v, d, w, n, 95.0, 105.0), ReferenceScan(v, d, w, n, 95.0, 105.0));
                EXPECT_EQ(LowestScoreWindow(v, d, w, n, 99.0, 101.0), ReferenceScan(v, d, w, n, 99.0, 101.0));
            }
        }
    }
}

TEST(AutoWindowScan, ExtremeMagnitudesStillFollowTheDirectFormula)
{
    // Differences too small or too large for the screen's error bound, and scores beyond the
    // search's starting score (the largest float), which never win.
    std::mt19937_64 random(5);
    const std::vector<double> v = Shape(0, 400, random);
    std::vector<double> m;
    std::vector<double> d;
    ForwardMeans(v, m);
    AbsoluteSteps(m, d);
    for (const double factor : {1e-150, 1e-95, 1e29, 1e36, 1e45}) {
        std::vector<double> scaled = d;
        for (double& x : scaled) x *= factor;
        SCOPED_TRACE(factor);
        EXPECT_EQ(LowestScoreWindow(v, scaled, 20, v.size(), 95.0, 105.0),
                  ReferenceScan(v, scaled, 20, v.size(), 95.0, 105.0));
    }
    std::vector<double> huge = d;
    for (double& x : huge) x *= 1e45;
    EXPECT_EQ(LowestScoreWindow(v, huge, 20, v.size(), 95.0, 105.0), -1);
}

TEST(AutoWindowScan, EqualScoresKeepTheEarlierWindow)
{
    // A pattern repeating every 12 readings gives windows 12 apart identical differences.
    std::vector<double> v(240);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 100.0 + (i % 12 < 6 ? 0.5 : -0.5) * static_cast<double>(i % 6);
    std::vector<double> d(v.size());
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = 0.1 * static_cast<double>(i % 12);
    const std::ptrdiff_t start = LowestScoreWindow(v, d, 5, v.size(), 90.0, 110.0);
    EXPECT_EQ(start, ReferenceScan(v, d, 5, v.size(), 90.0, 110.0));
    EXPECT_LT(start, 12);
}

// Recorder-like readings for the comparison with the previous scan: 0.1-degree steps around a
// furnace level, short and long repeating patterns (many exact ties), ramps, noise, plateaus,
// excursions out of the band and doubles of full precision.
std::vector<double> RandomReadings(std::mt19937_64& random, std::size_t k, double* furnaceLevel)
{
    std::uniform_int_distribution<int> pick(0, 6);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.2);
    const double level = std::round(100.0 + 900.0 * unit(random));
    *furnaceLevel = level;
    const int kind = pick(random);
    const auto period = static_cast<std::size_t>(2 + static_cast<int>(unit(random) * 40));
    std::vector<double> pattern(period);
    for (double& p : pattern) p = level + 0.1 * std::round(unit(random) * 4.0 - 2.0);
    std::vector<double> v(k);
    for (std::size_t i = 0; i < k; ++i) {
        const double x = static_cast<double>(i);
        switch (kind) {
        case 0: v[i] = pattern[i % period]; break;
        case 1: v[i] = level + 0.1 * static_cast<double>(i % 3); break;  // 700.0, 700.1, 700.2, ...
        case 2: v[i] = std::round((level - 3.0 * std::exp(-x / 200.0) + noise(random)) * 10.0) / 10.0; break;
        case 3: v[i] = level + noise(random); break;
        case 4: v[i] = std::round((level + 0.01 * std::floor(x / 50.0)) * 10.0) / 10.0; break;  // plateaus
        case 5: v[i] = pattern[(i / 7) % period]; break;
        default: v[i] = std::round((level + 2.0 * std::sin(x / 30.0) + noise(random)) * 10.0) / 10.0; break;
        }
        if (unit(random) < 0.002) v[i] = level + 50.0;  // a reading out of the band
    }
    return v;
}

// One round of the comparisons with the previous scan: the readings and their steps.
struct ScanRound {
    std::vector<double> v;
    std::vector<double> d;
    double level = 0;
};

ScanRound RandomScanRound(std::mt19937_64& random, std::size_t k)
{
    ScanRound r;
    r.v = RandomReadings(random, k, &r.level);
    std::vector<double> m;
    ForwardMeans(r.v, m);
    AbsoluteSteps(m, r.d);
    return r;
}

// The definition's score in quadruple precision: about 34 digits, so windows whose scores agree
// that far tie, while the double formula of WindowScore can still set them 15 digits apart.
__extension__ using Quad = __float128;
Quad QuadScore(const std::vector<double>& d, std::size_t s, std::size_t w)
{
    Quad sum = 0;
    for (std::size_t q = 0; q < w; ++q) sum += d[s + q];
    const Quad qMean = Quad(static_cast<double>(w - 1)) / 2;
    const Quad dMean = sum / Quad(static_cast<double>(w));
    Quad num = 0;
    Quad den = 0;
    for (std::size_t q = 0; q < w; ++q) {
        const Quad dq = Quad(static_cast<double>(q)) - qMean;
        num += dq * (Quad(d[s + q]) - dMean);
        den += dq * dq;
    }
    const Quad score = Quad(d[s + w - 1]) - Quad(d[s]) + num / den * Quad(static_cast<double>(w - 1));
    return score < 0 ? -score : score;
}

// The previous scan's window, or an earlier one with the same score: on equal scores the
// earlier window stays, which the previous scan's double formula did not always hold.
::testing::AssertionResult SameOrEarlierTie(const std::vector<double>& d, std::size_t w, std::ptrdiff_t now,
                                            std::ptrdiff_t previous)
{
    if (now == previous) return ::testing::AssertionSuccess();
    if (now >= 0 && previous >= 0 && now < previous) {
        const Quad a = QuadScore(d, static_cast<std::size_t>(now), w);
        const Quad b = QuadScore(d, static_cast<std::size_t>(previous), w);
        const Quad gap = a > b ? a - b : b - a;
        if (gap <= (a > b ? a : b) * Quad(1e-28)) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "window " << now << " where the previous scan found " << previous;
}

TEST(AutoWindowScan, AgreesWithThePreviousScanOnRandomReadings)
{
    std::mt19937_64 random(58);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int found = 0;
    int earlierTies = 0;
    for (int round = 0; round < 400; ++round) {
        const auto k = static_cast<std::size_t>(2 + static_cast<int>(unit(random) * 1500));
        const ScanRound readings = RandomScanRound(random, k);
        const std::vector<double>& v = readings.v;
        const std::vector<double>& d = readings.d;
        const double level = readings.level;
        const std::size_t w =
            2 + static_cast<std::size_t>(unit(random) * (round % 4 == 0 ? 5 : std::min(300.0, static_cast<double>(k))));
        const std::size_t n = k - static_cast<std::size_t>(unit(random) * static_cast<double>(k / 4));
        // Bands from tight (many windows passed over) to wide.
        const double low = level - 0.15 - 3.0 * unit(random);
        const double high = level + 0.15 + 3.0 * unit(random);
        SCOPED_TRACE(::testing::Message() << "round " << round << ", k " << k << ", w " << w << ", n " << n);
        const std::ptrdiff_t now = LowestScoreWindow(v, d, w, n, low, high);
        const std::ptrdiff_t previous = PreviousWindowSearch::LowestScoreWindow(v, d, w, n, low, high);
        EXPECT_TRUE(SameOrEarlierTie(d, w, now, previous));
        EXPECT_EQ(previous, ReferenceScan(v, d, w, n, low, high));
        found += now >= 0 ? 1 : 0;
        earlierTies += now != previous ? 1 : 0;
    }
    EXPECT_GT(found, 200);       // most rounds find a window, so few compare -1 with -1
    EXPECT_LT(earlierTies, 20);  // ties decided by rounding stay the exception
}

TEST(AutoWindowScan, FactorsKeptIn128BitsGiveTheSameWindows)
{
    // Windows beyond 2^21 readings multiply by 128-bit factors; on the recorder-like readings,
    // ties and all, they choose as the 64-bit ones do.
    std::mt19937_64 random(128);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int found = 0;
    for (int round = 0; round < 300; ++round) {
        const auto k = static_cast<std::size_t>(2 + static_cast<int>(unit(random) * 1500));
        const ScanRound readings = RandomScanRound(random, k);
        const std::vector<double>& v = readings.v;
        const std::vector<double>& d = readings.d;
        const double level = readings.level;
        const std::size_t w = 2 + static_cast<std::size_t>(unit(random) * std::min(300.0, static_cast<double>(k)));
        const double low = level - 0.15 - 3.0 * unit(random);
        const double high = level + 0.15 + 3.0 * unit(random);
        SCOPED_TRACE(::testing::Message() << "round " << round << ", k " << k << ", w " << w);
        const std::ptrdiff_t narrow = LowestScoreWindow(v, d, w, k, low, high);
        EXPECT_EQ(LowestScoreWindow(v, d, w, k, low, high, true), narrow);
        found += narrow >= 0 ? 1 : 0;
    }
    EXPECT_GT(found, 150);
}

TEST(AutoWindowScan, RepeatingReadingsOverLongWindowsAgreeWithThePreviousScan)
{
    // The pattern whose windows all tie with one another every third start.
    std::vector<double> v(6000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 700.0 + 0.1 * static_cast<double>(i % 3);
    std::vector<double> m;
    std::vector<double> d;
    ForwardMeans(v, m);
    AbsoluteSteps(m, d);
    for (const std::size_t w : {3u, 4u, 600u, 1500u}) {
        SCOPED_TRACE(w);
        const std::ptrdiff_t now = LowestScoreWindow(v, d, w, v.size(), 695.0, 705.0);
        EXPECT_EQ(now, PreviousWindowSearch::LowestScoreWindow(v, d, w, v.size(), 695.0, 705.0));
        EXPECT_GE(now, 0);
        EXPECT_LT(now, 3);  // the first of the tied windows
    }
    // Two samples: the last window alone has equal differences (d[k - 1] repeats d[k - 2]).
    EXPECT_EQ(LowestScoreWindow(v, d, 2, v.size(), 695.0, 705.0), static_cast<std::ptrdiff_t>(v.size() - 2));
}

TEST(AutoWindowScan, WindowsOfMillionsOfReadingsFollowTheDirectFormula)
{
    // Past 2^21 readings a window's factors no longer fit 64 bits: the scan multiplies in 128.
    std::mt19937_64 random(21);
    const std::size_t w = (std::size_t{1} << 21) + 3;
    const std::vector<double> v = Shape(5, w + 40, random);
    std::vector<double> m;
    std::vector<double> d;
    ForwardMeans(v, m);
    AbsoluteSteps(m, d);
    const std::ptrdiff_t start = LowestScoreWindow(v, d, w, v.size(), 0.0, 2000.0);
    EXPECT_EQ(start, ReferenceScan(v, d, w, v.size(), 0.0, 2000.0));
    EXPECT_GT(start, 0);  // not simply the first window
}

TEST(AutoWindowScan, WindowsWithAReadingOutsideTheBandArePassedOver)
{
    std::vector<double> v(40, 100.0);
    for (std::size_t i = 0; i < 40; ++i)
        if (i < 15 || i > 24) v[i] = 120.0;  // only readings 15 .. 24 lie in the band
    std::vector<double> d(40, 0.5);
    EXPECT_EQ(LowestScoreWindow(v, d, 10, 40, 95.0, 105.0), 15);
    EXPECT_EQ(LowestScoreWindow(v, d, 11, 40, 95.0, 105.0), -1);
}

TEST(AutoWindowSearch, WindowLengthAndStepDecideTheSearch)
{
    // 30 readings 60 s apart; a 10-minute window is 10 samples.
    std::vector<double> v(30, 120.0);
    for (std::size_t i = 12; i < 22; ++i) v[i] = 100.0;
    const auto t = Times(v.size(), 60'000);
    const auto found = FindFlattestWindow(v, t, 0, t.Last, 600'000, 95.0, 105.0);
    EXPECT_EQ(found.Code, Docwright::CALC_OK);
    EXPECT_EQ(found.Start, 12u);

    // The first two readings alone decide the step: later gaps of 120 s change nothing.
    const Docwright::SampleTimes uneven{0, 60'000, 60'000 + 28 * 120'000};
    const auto stepped = FindFlattestWindow(v, uneven, 0, uneven.Last, 600'000, 95.0, 105.0);
    EXPECT_EQ(stepped.Code, Docwright::CALC_OK);
    EXPECT_EQ(stepped.Start, 12u);
}

TEST(AutoWindowSearch, BuffersHandedFromSearchToSearchChangeNoAnswer)
{
    // Searches of every size in turn, larger and smaller, through one set of buffers as a report
    // runs them, against each search with buffers of its own.
    std::mt19937_64 random(64);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Docwright::WindowScratch scratch;
    int found = 0;
    for (int round = 0; round < 300; ++round) {
        const auto k = static_cast<std::size_t>(2 + static_cast<int>(unit(random) * 2000));
        double level = 0;
        std::vector<double> v = RandomReadings(random, k, &level);
        const auto t = Times(k, 1000);
        const auto windowMs = static_cast<std::int64_t>(2 + unit(random) * std::min(300.0, static_cast<double>(k))) * 1000;
        const auto toMs = t.Last - static_cast<std::int64_t>(unit(random) * static_cast<double>(k / 4)) * 1000;
        const double low = level - 0.15 - 3.0 * unit(random);
        const double high = level + 0.15 + 3.0 * unit(random);
        SCOPED_TRACE(::testing::Message() << "round " << round << ", k " << k << ", window " << windowMs);
        const auto alone = FindFlattestWindow(v, t, 0, toMs, windowMs, low, high);
        const auto shared = FindFlattestWindow(v.data(), k, t, 0, toMs, windowMs, low, high, scratch);
        EXPECT_EQ(shared.Code, alone.Code);
        EXPECT_EQ(shared.Start, alone.Start);
        found += alone.Code == Docwright::CALC_OK ? 1 : 0;
    }
    EXPECT_GT(found, 150);  // most rounds compare a window, not two failures
}

// The search's answer against a reference start (negative: no window); true where a window was
// expected, so a test can see that most rounds compare a window, not two failures.
bool ExpectWindowAt(const Docwright::WindowSearch& got, std::ptrdiff_t expected)
{
    if (expected < 0) {
        EXPECT_EQ(got.Code, Docwright::CALC_FAILED);
        return false;
    }
    EXPECT_EQ(got.Code, Docwright::CALC_OK);
    EXPECT_EQ(got.Start, static_cast<std::size_t>(expected));
    return true;
}

TEST(AutoWindowSearch, CorrectedReadingsSearchedWhereTheyLieFindTheWindowOfACorrectedCopy)
{
    // The search adds the correction as it reads and keeps the means only block by block: against
    // a corrected copy taken through every step whole. Lengths around the blocks' edges, bands
    // that pass readings over, a reading that is not a number, and magnitudes whose differences
    // need the exact formula (near the largest float) or a scale beyond a plain factor.
    std::mt19937_64 random(2026);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::size_t lengths[] = {2, 3, 19, 20, 21, 40, 511, 512, 513, 1023, 1024, 1025, 1537, 2600};
    const double corrections[] = {0.0, 0.75, -0.5, 0.1, -2.3e-3};
    const double magnitudes[] = {1.0, 1.0, 1.0, 1e-290, 1e36, 1e40};
    Docwright::WindowScratch scratch;
    int found = 0;
    int rounds = 0;
    for (const std::size_t k : lengths) {
        for (const double correction : corrections) {
            for (const double magnitude : magnitudes) {
                double level = 0;
                std::vector<double> v = RandomReadings(random, k, &level);
                if (k > 100 && unit(random) < 0.2) v[k / 3] = std::nan("");
                for (double& x : v) x *= magnitude;
                const double c = correction * magnitude;
                const double low = (level - 0.15 - 3.0 * unit(random)) * magnitude;
                const double high = (level + 0.15 + 3.0 * unit(random)) * magnitude;
                const std::int64_t step = 1000;
                const auto t = Times(k, step);
                const auto windowMs = static_cast<std::int64_t>(2 + unit(random) * std::min(400.0, static_cast<double>(k))) * step;
                const auto toMs = t.Last - static_cast<std::int64_t>(unit(random) * static_cast<double>(k / 4)) * step;
                SCOPED_TRACE(::testing::Message() << "k " << k << ", correction " << c << ", magnitude " << magnitude
                                                  << ", window " << windowMs << ", to " << toMs);
                std::vector<double> copy(k);
                for (std::size_t i = 0; i < k; ++i) copy[i] = v[i] + c;
                std::vector<double> m;
                std::vector<double> d;
                ForwardMeans(copy, m);
                AbsoluteSteps(m, d);
                const auto w = static_cast<std::size_t>(std::min<std::int64_t>(windowMs / step, static_cast<std::int64_t>(k)));
                const auto n = static_cast<std::size_t>(std::min<std::int64_t>(toMs / step, static_cast<std::int64_t>(k)));
                // Readings ending before one window from the start give no window at all.
                const std::ptrdiff_t expected = t.Last < windowMs ? -1 : LowestScoreWindow(copy, d, w, n, low, high);
                const auto got = FindFlattestWindow(v.data(), k, t, 0, toMs, windowMs, low, high, scratch, c);
                ++rounds;
                found += ExpectWindowAt(got, expected) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(found, rounds / 2);  // most compare a window, not two failures
}

TEST(AutoWindowSearch, EightAtATimeFindsTheWindowsOfTwoAtATime)
{
    // Where the processor has 512-bit vectors the means, the marks and their integers are taken
    // eight at a time; the two-at-a-time steps stay as the reference. Lengths around eight and the
    // blocks' edges, readings that repeat (ties), a reading that is not a number, bands that pass
    // readings over or lie on their edges, magnitudes beyond a plain factor, and every rounding
    // mode.
    if (!WideVectorsAs(true).Wide()) GTEST_SKIP() << "no 512-bit vectors on this processor";
    std::mt19937_64 random(8);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::size_t lengths[] = {2, 7, 8, 9, 31, 33, 63, 520, 1031, 2600};
    const double magnitudes[] = {1.0, 1.0, 1e-290, 1e36};
    const int modes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    const int saved = std::fegetround();
    Docwright::WindowScratch scratch;
    int found = 0;
    int rounds = 0;
    for (const std::size_t k : lengths) {
        for (const double magnitude : magnitudes) {
            for (const int mode : modes) {
                double level = 0;
                std::vector<double> v = RandomReadings(random, k, &level);
                if (unit(random) < 0.3)
                    for (std::size_t i = 0; i < k; ++i) v[i] = level + 0.1 * static_cast<double>(i % 3);
                if (k > 100 && unit(random) < 0.3) v[k / 2] = std::nan("");
                // One step far larger than the others sets the integers' scale, in any lane.
                if (unit(random) < 0.5) v[random() % k] += 2.0;
                for (double& x : v) x *= magnitude;
                const double correction = (unit(random) - 0.5) * magnitude;
                double low = (level - 0.15 - 3.0 * unit(random)) * magnitude;
                double high = (level + 0.15 + 3.0 * unit(random)) * magnitude;
                if (unit(random) < 0.4) {
                    // The lowest and highest corrected readings lie on the band's edges, which hold them.
                    low = high = v[0] + correction;
                    for (const double x : v)
                        if (!std::isnan(x)) low = std::min(low, x + correction), high = std::max(high, x + correction);
                }
                const auto t = Times(k, 1000);
                const auto windowMs =
                    static_cast<std::int64_t>(2 + unit(random) * std::min(400.0, static_cast<double>(k))) * 1000;
                SCOPED_TRACE(::testing::Message() << "k " << k << ", magnitude " << magnitude << ", mode " << mode
                                                  << ", window " << windowMs);
                std::fesetround(mode);
                Docwright::WindowSearch two;
                {
                    const WideVectorsAs narrow(false);
                    two = FindFlattestWindow(v.data(), k, t, 0, t.Last, windowMs, low, high, scratch, correction);
                }
                const Docwright::WindowSearch eight =
                    FindFlattestWindow(v.data(), k, t, 0, t.Last, windowMs, low, high, scratch, correction);
                std::fesetround(saved);
                EXPECT_EQ(eight.Code, two.Code);
                EXPECT_EQ(eight.Start, two.Start);
                EXPECT_EQ(eight.NoWindow, two.NoWindow);
                ++rounds;
                found += two.Code == Docwright::CALC_OK ? 1 : 0;
            }
        }
    }
    EXPECT_GT(found, rounds / 2);  // most compare a window, not two failures
}

// The search from the corrected readings as its integers define it, with nothing shared with
// the search but the band test: the means added in reading order, each difference kept as a
// whole multiple of 2^-scale (the largest kept below 2^min(62, 124 - 3 bits of w)), and each
// window's score summed afresh in 128 bits, the earlier window kept on equal scores.
__extension__ using Wide = __int128;
std::ptrdiff_t DirectExactSearch(const std::vector<double>& corrected, std::size_t w, std::size_t n, double low,
                                 double high)
{
    const std::size_t k = corrected.size();
    std::vector<double> m(k);
    for (std::size_t i = 0; i + 1 < k; ++i) {
        const std::size_t end = std::min(i + 20, k);
        double sum = 0.0;
        for (std::size_t j = i; j < end; ++j) sum += corrected[j];
        m[i] = sum / static_cast<double>(end - i);
    }
    m[k - 1] = m[k - 2];
    std::vector<double> d(k);
    for (std::size_t i = 0; i + 1 < k; ++i) d[i] = std::fabs(m[i] - m[i + 1]);
    d[k - 1] = d[k - 2];
    if (w < 2 || n < w) return -1;
    std::vector<char> kept(n);
    double dMax = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        kept[i] = !Docwright::OutsideBand(corrected[i], low, high) && std::isfinite(d[i]);
        if (kept[i]) dMax = std::max(dMax, d[i]);
    }
    const int bits = std::min(62, 124 - 3 * static_cast<int>(std::bit_width(w)));
    const int scale = dMax > 0.0 ? bits - 1 - std::ilogb(dMax) : 0;
    std::vector<std::int64_t> f(n);
    for (std::size_t i = 0; i < n; ++i) f[i] = kept[i] ? std::llrint(std::ldexp(d[i], scale)) : 0;
    const Wide wide = static_cast<Wide>(w);
    const Wide twoDen = wide * (wide * wide - 1) / 6;
    std::ptrdiff_t best = -1;
    Wide bestScore = 0;
    for (std::size_t s = 0; s + w <= n; ++s) {
        if (std::find(kept.begin() + static_cast<std::ptrdiff_t>(s), kept.begin() + static_cast<std::ptrdiff_t>(s + w), 0) !=
            kept.begin() + static_cast<std::ptrdiff_t>(s + w))
            continue;
        Wide s0 = 0;
        Wide s1 = 0;
        for (std::size_t q = 0; q < w; ++q) {
            s0 += f[s + q];
            s1 += static_cast<Wide>(q) * f[s + q];
        }
        Wide score = twoDen * (f[s + w - 1] - f[s]) + (wide - 1) * (2 * s1 - (wide - 1) * s0);
        if (score < 0) score = -score;
        if (best < 0 || score < bestScore) {
            best = static_cast<std::ptrdiff_t>(s);
            bestScore = score;
        }
    }
    return best;
}

TEST(AutoWindowSearch, FindsTheWindowOfScoresSummedWindowByWindow)
{
    // Recorder-like readings (ties, plateaus, excursions out of the band, now and then a reading
    // that is not a number), corrected, of lengths around the blocks the search works in, windows
    // that end before the readings do, and magnitudes whose differences need more than a factor.
    std::mt19937_64 random(3001);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::size_t lengths[] = {2, 3, 21, 22, 23, 30, 513, 514, 515, 1029, 1500, 2100};
    const double corrections[] = {0.0, 0.3, -1.7};
    Docwright::WindowScratch scratch;
    int found = 0;
    int rounds = 0;
    for (const std::size_t k : lengths) {
        for (const double correction : corrections) {
            for (const double magnitude : {1.0, 1.0, 1e-290}) {
                double level = 0;
                std::vector<double> v = RandomReadings(random, k, &level);
                if (k > 100 && unit(random) < 0.3) v[static_cast<std::size_t>(unit(random) * static_cast<double>(k))] = std::nan("");
                for (double& x : v) x *= magnitude;
                const double c = correction * magnitude;
                const double low = (level - 0.15 - 3.0 * unit(random)) * magnitude;
                const double high = (level + 0.15 + 3.0 * unit(random)) * magnitude;
                const auto t = Times(k, 1000);
                const auto w = static_cast<std::size_t>(2 + unit(random) * std::min(300.0, static_cast<double>(k)));
                const auto n = k - static_cast<std::size_t>(unit(random) * static_cast<double>(k / 3));
                const auto limit = unit(random) < 0.5 ? SIZE_MAX : n;  // a window end before the report end
                const std::int64_t toMs = unit(random) < 0.5 ? t.Last : static_cast<std::int64_t>(n) * 1000;
                const std::size_t searched = std::min({static_cast<std::size_t>(toMs / 1000), k, limit});
                SCOPED_TRACE(::testing::Message() << "k " << k << ", correction " << c << ", magnitude " << magnitude
                                                  << ", w " << w << ", searched " << searched);
                std::vector<double> copy(k);
                for (std::size_t i = 0; i < k; ++i) copy[i] = v[i] + c;
                const auto windowMs = static_cast<std::int64_t>(std::min(w, k)) * 1000;
                const std::ptrdiff_t expected =
                    t.Last < windowMs ? -1 : DirectExactSearch(copy, std::min(w, k), searched, low, high);
                const auto got = FindFlattestWindow(v.data(), k, t, 0, toMs, windowMs, low, high, scratch, c, limit);
                ++rounds;
                found += ExpectWindowAt(got, expected) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(found, rounds / 2);  // most compare a window, not two failures
}

TEST(AutoWindowSearch, ScoresAtTheLargestFloatAreDecidedByTheDefinitionsFormula)
{
    // Three readings v0, 0, 0 and one window of two: the differences are v0 / 3 and 0, the score
    // 2 v0 / 3. The search's starting score, the largest float, only lets a lower score win; so
    // near it the definition's formula decides, over differences the search works out again.
    const double edge = 1.5 * static_cast<double>(FLT_MAX);  // score exactly the largest float
    struct Case {
        double v0;
        int code;
    };
    const Case cases[] = {
        {edge, Docwright::CALC_FAILED},
        {std::nextafter(edge, 0.0), Docwright::CALC_OK},
        {std::nextafter(edge, HUGE_VAL), Docwright::CALC_FAILED},
        {edge * (1.0 - 1e-10), Docwright::CALC_OK},
    };
    Docwright::WindowScratch scratch;
    for (const Case& c : cases) {
        for (const double correction : {0.0, -1.0}) {
            SCOPED_TRACE(::testing::Message() << "v0 " << c.v0 << ", correction " << correction);
            const std::vector<double> v{c.v0 - correction, -correction, -correction};
            const auto t = Times(v.size(), 1000);
            const auto found = FindFlattestWindow(v.data(), v.size(), t, 0, 2000, 2000, -DBL_MAX, DBL_MAX, scratch,
                                                  correction);
            EXPECT_EQ(found.Code, c.code);
            EXPECT_EQ(found.Start, 0u);
        }
    }
}

TEST(AutoWindowSearch, NoWindowCases)
{
    const std::vector<double> v(30, 100.0);
    const auto t = Times(v.size(), 60'000);
    struct Case {
        const char* what;
        std::vector<double> values;
        Docwright::SampleTimes times;
        std::int64_t windowMs;
        int code;
    };
    // The means of the twenty readings up to one that is not a number are not numbers either,
    // nor the differences they give, and those lie up to twenty readings before it (in the search's
    // working blocks of 512, some of them in a block before the reading's): every window of 510
    // holds that reading or one of those differences.
    std::vector<double> spoiled(540, 100.0);
    spoiled[520] = std::nan("");
    const auto spoiledTimes = Times(spoiled.size(), 60'000);
    auto sameTime = t;
    sameTime.Second = sameTime.First;
    auto backwards = t;
    backwards.Second = backwards.First - 60'000;
    const Case cases[] = {
        {"one reading", {100.0}, {}, 600'000, Docwright::CALC_TOO_FEW_SAMPLES},
        {"no reading", {}, {}, 600'000, Docwright::CALC_TOO_FEW_SAMPLES},
        {"data ends before from + window", v, t, 30 * 60'000, Docwright::CALC_FAILED},
        {"window shorter than a step", v, t, 59'000, Docwright::CALC_FAILED},
        {"window of one sample", v, t, 60'000, Docwright::CALC_FAILED},
        {"step of zero", v, sameTime, 600'000, Docwright::CALC_FAILED},
        {"negative step", v, backwards, 600'000, Docwright::CALC_FAILED},
        {"differences that are not numbers", spoiled, spoiledTimes, 510 * 60'000, Docwright::CALC_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = FindFlattestWindow(c.values, c.times, 0, c.times.Last, c.windowMs, 95.0, 105.0);
        EXPECT_EQ(result.Code, c.code);
    }
    // Two samples make the smallest window there is.
    const auto two = FindFlattestWindow(v, t, 0, t.Last, 120'000, 95.0, 105.0);
    EXPECT_EQ(two.Code, Docwright::CALC_OK);
    EXPECT_EQ(two.Start, 0u);
}

}  // namespace
