// The automatic stable window search: smoothing, differences and the flattest-window scan.
#include "Docwright/AutoWindow.h"

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Docwright/SurveyCalc.h"

namespace Docwright {
namespace {

constexpr std::size_t kMeanSpan = 20;
// Scores are kept as exact integers in 128 bits: differences as multiples of a power of two,
// the largest below 2^kFixedBits.
__extension__ using Wide = __int128;
constexpr int kFixedBits = 62;
// Differences worked out at a time from the readings: their means stay in the first-level cache
// on the stack between the two steps, and only the differences go out to the search's buffer.
constexpr std::size_t kBlock = 512;

// Two doubles, or two 64-bit integers, in one vector register.
using Pair = double __attribute__((vector_size(16)));
using WholePair = std::int64_t __attribute__((vector_size(16)));

// Each of x (a difference as Mark keeps it) times factor, rounded to a whole number as llrint
// rounds it, or -1 for a difference passed over; every product lies in [0, 2^62]. Two at a time
// and without branches: there is no conversion of a pair of doubles to 64-bit integers before
// AVX-512, so each whole number is split exactly into a multiple of 2^32 and a remainder below
// 2^32 in size, and each part read off the bits of a double in [2^52, 2^53), whose units are its
// last bit. Every step after the first rounding is exact, in any rounding mode.
inline WholePair WholeNumbers(Pair x, double factor)
{
    constexpr double kUnitsOnly = 0x1p52;  // below it, adding it rounds to the units in the mode set
    constexpr double kHighOnly = 0x1p84;   // its units are 2^32
    constexpr double kMiddle = 0x1.8p52;   // a remainder of either sign stays in its binade
    const WholePair passedOver = x < 0.0;
    const Pair product = reinterpret_cast<Pair>(reinterpret_cast<WholePair>(x * factor) & ~passedOver);
    const WholePair small = product < kUnitsOnly;
    const Pair rounded = (product + kUnitsOnly) - kUnitsOnly;
    const Pair whole = reinterpret_cast<Pair>((reinterpret_cast<WholePair>(rounded) & small) |
                                              (reinterpret_cast<WholePair>(product) & ~small));
    const Pair high = (whole + kHighOnly) - kHighOnly;
    const Pair low = whole - high;  // exact
    const WholePair highPart = reinterpret_cast<WholePair>(high * 0x1p-32 + kUnitsOnly) - std::bit_cast<std::int64_t>(kUnitsOnly);
    const WholePair lowPart = reinterpret_cast<WholePair>(low + kMiddle) - std::bit_cast<std::int64_t>(kMiddle);
    return ((highPart << 32) + lowPart) | passedOver;
}

// Whether the steps below take eight numbers at a time: where the processor has 512-bit vectors
// (AVX-512F and DQ) and the tests have not turned them off. Every path gives the same numbers.
bool SupportsWideVectors()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return has;
#else
    return false;
#endif
}

std::atomic<bool>& WideVectorsAllowed()
{
    static std::atomic<bool> allowed{true};
    return allowed;
}

bool HasWideVectors() { return SupportsWideVectors() && WideVectorsAllowed().load(std::memory_order_relaxed); }

#if defined(__x86_64__) && defined(__GNUC__)
// WholeNumbers eight at a time where the processor converts doubles to 64-bit integers itself:
// the same product, rounded in the mode set as llrint and WholeNumbers round it, and -1 for a
// difference passed over. Returns how many it did (a multiple of 8); *passedOver becomes -1 when
// one was passed over.
__attribute__((target("avx512f,avx512dq"))) std::size_t WholeNumbersWide(std::int64_t* a, std::size_t n, double factor,
                                                                         std::int64_t* passedOver)
{
    const __m512d factors = _mm512_set1_pd(factor);
    const __m512i minusOne = _mm512_set1_epi64(-1);
    __mmask8 over = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d x = _mm512_loadu_pd(a + i);
        const __mmask8 out = _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_LT_OQ);
        over |= out;
        _mm512_storeu_si512(a + i, _mm512_mask_cvtpd_epi64(minusOne, static_cast<__mmask8>(~out), _mm512_mul_pd(x, factors)));
    }
    if (over != 0) *passedOver = -1;
    return i;
}
#endif

// WholeNumbers over the n >= 1 marks at a, in place; true when every difference is kept.
bool ToWholeNumbers(std::int64_t* a, std::size_t n, double factor)
{
    WholePair passedOver = {};
    std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasWideVectors()) {
        // A lane of a vector type has no address for every compiler.
        std::int64_t wideOver = 0;
        i = WholeNumbersWide(a, n, factor, &wideOver);
        passedOver[0] |= wideOver;
    }
#endif
    for (; i + 2 <= n; i += 2) {
        Pair x;
        std::memcpy(&x, a + i, sizeof x);
        const WholePair whole = WholeNumbers(x, factor);
        passedOver |= whole;  // only -1 has the sign bit
        std::memcpy(a + i, &whole, sizeof whole);
    }
    if (i < n) {
        const double last = std::bit_cast<double>(a[i]);
        a[i] = WholeNumbers(Pair{last, last}, factor)[0];
        passedOver[0] |= a[i];
    }
    return (passedOver[0] | passedOver[1]) >= 0;
}

// The k >= 2 readings the search looks at: each recorded value plus the correction, added where
// it is read, so every reader sees the numbers a corrected copy would hold.
struct Corrected {
    const double* Values;
    double Correction;
    std::size_t Count;

    double operator[](std::size_t i) const { return Values[i] + Correction; }
};

// m[i] of ForwardMeans for one i below k - 1, adding the readings in order.
double MeanAt(const Corrected& r, std::size_t i)
{
    const std::size_t end = std::min(i + kMeanSpan, r.Count);
    double sum = 0.0;
    for (std::size_t j = i; j < end; ++j) sum += r[j];
    return sum / static_cast<double>(end - i);
}

// Means worked out at a time: kBlock differences take kBlock + 1 of them, and each of those the
// twenty readings from its own on.
constexpr std::size_t kChunk = kBlock + 2;
constexpr std::size_t kChunkReadings = kChunk + kMeanSpan;

// out[i] = the mean of c[i] .. c[i + 19] for i below count, adding them in that order: eight
// means at a time, two to a vector register, each lane adding the numbers MeanAt adds in the
// order it adds them.
#if defined(__x86_64__) && defined(__GNUC__)
// SpanMeans 32 at a time, eight to a register, each lane adding in MeanAt's order; answers how
// many it did.
__attribute__((target("avx512f"))) std::size_t SpanMeansWide(const double* c, std::size_t count, double* out)
{
    constexpr std::size_t kRegisters = 4;
    constexpr std::size_t kLanes = 8 * kRegisters;
    const __m512d span = _mm512_set1_pd(static_cast<double>(kMeanSpan));
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        __m512d sums[kRegisters];
        for (std::size_t j = 0; j < kRegisters; ++j) sums[j] = _mm512_setzero_pd();
        for (std::size_t o = 0; o < kMeanSpan; ++o)
            for (std::size_t j = 0; j < kRegisters; ++j) sums[j] = _mm512_add_pd(sums[j], _mm512_loadu_pd(c + i + o + 8 * j));
        for (std::size_t j = 0; j < kRegisters; ++j) _mm512_storeu_pd(out + i + 8 * j, _mm512_div_pd(sums[j], span));
    }
    return i;
}
#endif

void SpanMeans(const double* c, std::size_t count, double* out)
{
    constexpr std::size_t kPairs = 4;  // enough sums in flight to hide the latency of an addition
    constexpr std::size_t kLanes = 2 * kPairs;
    std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasWideVectors()) i = SpanMeansWide(c, count, out);
#endif
    for (; i + kLanes <= count; i += kLanes) {
        Pair sums[kPairs] = {};
        for (std::size_t o = 0; o < kMeanSpan; ++o) {
            for (std::size_t j = 0; j < kPairs; ++j) {
                Pair pair;
                std::memcpy(&pair, c + i + o + 2 * j, sizeof pair);
                sums[j] += pair;
            }
        }
        for (std::size_t j = 0; j < kPairs; ++j) {
            const Pair mean = sums[j] / static_cast<double>(kMeanSpan);
            std::memcpy(out + i + 2 * j, &mean, sizeof mean);
        }
    }
    for (; i < count; ++i) {
        double sum = 0.0;
        for (std::size_t o = 0; o < kMeanSpan; ++o) sum += c[i + o];
        out[i] = sum / static_cast<double>(kMeanSpan);
    }
}

// m[b .. e - 1] of ForwardMeans into out[0 .. e - b - 1], b < e <= k, e - b <= kChunk; c[j] holds
// the corrected reading b + j, for every j below min(e + 19, k) - b.
void MeansChunk(const Corrected& r, const double* c, std::size_t b, std::size_t e, double* out)
{
    const std::size_t k = r.Count;
    std::size_t full = k >= kMeanSpan ? k - kMeanSpan + 1 : 0;  // i < full has all 20 readings
    if (full > k - 1) full = k - 1;
    const std::size_t spanEnd = std::clamp(full, b, e);
    if (spanEnd > b) SpanMeans(c, spanEnd - b, out);
    for (std::size_t i = spanEnd; i < e; ++i) out[i - b] = MeanAt(r, i + 1 < k ? i : k - 2);  // m[k - 1] repeats m[k - 2]
}

// The readings b .. e - 1, corrected, into c[0 .. e - b - 1]: each is read by twenty means and
// the band test, and corrected once.
void CorrectReadings(const Corrected& r, std::size_t b, std::size_t e, double* c)
{
    for (std::size_t j = b; j < e; ++j) c[j - b] = r[j];
}

// m[b .. e - 1] of ForwardMeans into out[0 .. e - b - 1], b < e <= k.
void MeansRange(const Corrected& r, std::size_t b, std::size_t e, double* out)
{
    double c[kChunkReadings];
    for (std::size_t at = b; at < e; at += kChunk) {
        const std::size_t end = std::min(at + kChunk, e);
        CorrectReadings(r, at, std::min(end + kMeanSpan, r.Count), c);
        MeansChunk(r, c, at, end, out + (at - b));
    }
}

// d[b .. e - 1] of AbsoluteSteps over the means into out[0 .. e - b - 1], b < e <= k,
// e - b <= kBlock.
void StepsBlock(const Corrected& r, std::size_t b, std::size_t e, double* out)
{
    // d[k - 1] repeats d[k - 2]: both are |m[k - 2] - m[k - 1]|.
    const std::size_t k = r.Count;
    const std::size_t first = std::min(b, k - 2);
    const std::size_t last = std::min(e, k - 1);  // the last mean needed
    double m[kChunk];
    MeansRange(r, first, last + 1, m);
    for (std::size_t i = b; i < e; ++i) {
        const std::size_t j = std::min(i, k - 2) - first;
        out[i - b] = std::fabs(m[j] - m[j + 1]);
    }
}

// d[b .. e - 1] into out, any b < e <= k.
void StepsRange(const Corrected& r, std::size_t b, std::size_t e, double* out)
{
    for (std::size_t at = b; at < e; at += kBlock) StepsBlock(r, at, std::min(at + kBlock, e), out + (at - b));
}

// The mark of a difference the scan passes over (its reading lies outside the band, or it is not
// finite); every difference kept is 0 or more.
constexpr double kPassedOver = -1.0;

// A difference as the scan keeps it: its bits, or those of kPassedOver; *largest follows the
// largest kept.
std::int64_t Mark(double reading, double difference, double low, double high, double* largest)
{
    const bool out = OutsideBand(reading, low, high) || !std::isfinite(difference);
    const double usable = out ? 0.0 : difference;
    *largest = usable > *largest ? usable : *largest;
    return std::bit_cast<std::int64_t>(out ? kPassedOver : difference);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The branch-free marking of MarkBlock eight at a time, from i up to plainEnd, for the readings c
// and means m of the block that starts at `first`; answers where it stopped. *dMax takes the
// largest kept (every one is 0 or more, so the order of the comparisons does not matter) and
// *others whether one was not plain.
__attribute__((target("avx512f"))) std::size_t MarkPlainWide(const double* c, const double* m, std::size_t first,
                                                             std::size_t i, std::size_t plainEnd, double low,
                                                             double high, std::int64_t* marked, double* dMax,
                                                             bool* others)
{
    const __m512d lows = _mm512_set1_pd(low);
    const __m512d highs = _mm512_set1_pd(high);
    const __m512d finite = _mm512_set1_pd(DBL_MAX);
    const __m512d passedOver = _mm512_set1_pd(kPassedOver);
    __m512d largest = _mm512_set1_pd(*dMax);
    __mmask8 allPlain = 0xff;
    for (; i + 8 <= plainEnd; i += 8) {
        const __m512d x = _mm512_loadu_pd(c + (i - first));
        const __m512d d =
            _mm512_abs_pd(_mm512_sub_pd(_mm512_loadu_pd(m + (i - first)), _mm512_loadu_pd(m + (i - first + 1))));
        const __mmask8 plain = _mm512_cmp_pd_mask(lows, x, _CMP_LE_OQ) & _mm512_cmp_pd_mask(x, highs, _CMP_LE_OQ) &
                               _mm512_cmp_pd_mask(d, finite, _CMP_LE_OQ);
        _mm512_storeu_si512(marked + i, _mm512_castpd_si512(_mm512_mask_blend_pd(plain, passedOver, d)));
        largest = _mm512_mask_max_pd(largest, plain, d, largest);  // largest is 0 or more
        allPlain &= plain;
    }
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, largest);
    *dMax = *std::max_element(lanes, lanes + 8);
    *others = *others || allPlain != 0xff;
    return i;
}
#endif

// Mark of d[b .. e - 1] into marked[b .. e - 1], b < e <= k, e - b <= kBlock: the readings are
// corrected and the means worked out for the block alone.
void MarkBlock(const Corrected& r, std::size_t b, std::size_t e, double low, double high, std::int64_t* marked,
               double* largest)
{
    const std::size_t k = r.Count;
    const std::size_t first = std::min(b, k - 2);
    const std::size_t last = std::min(e, k - 1);  // the last mean needed
    double c[kChunkReadings];
    CorrectReadings(r, first, std::min(last + kMeanSpan, k), c);
    double m[kChunk];
    MeansChunk(r, c, first, last + 1, m);
    // Nearly every reading lies plainly inside the band with a finite difference: those are
    // marked without a branch, and a block with any other is marked again one by one.
    const std::size_t plainEnd = std::min(e, k - 1);  // d[k - 1] repeats d[k - 2]
    double dMax = *largest;
    bool others = plainEnd < e;
    std::size_t i = b;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasWideVectors()) i = MarkPlainWide(c, m, first, i, plainEnd, low, high, marked, &dMax, &others);
#endif
#if defined(__SSE2__)
    // Two at a time: the largest is that of each lane's, as every difference kept is a number
    // of 0 or more (0 with its sign bit clear), which no order of comparisons changes.
    const __m128d lows = _mm_set1_pd(low);
    const __m128d highs = _mm_set1_pd(high);
    const __m128d finite = _mm_set1_pd(DBL_MAX);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d passedOver = _mm_set1_pd(kPassedOver);
    __m128d pairMax = _mm_set1_pd(dMax);
    __m128d allPlain = _mm_castsi128_pd(_mm_set1_epi32(-1));
    for (; i + 2 <= plainEnd; i += 2) {
        const __m128d x = _mm_loadu_pd(c + (i - first));
        const __m128d d = _mm_andnot_pd(sign, _mm_sub_pd(_mm_loadu_pd(m + (i - first)), _mm_loadu_pd(m + (i - first + 1))));
        const __m128d plain =
            _mm_and_pd(_mm_and_pd(_mm_cmple_pd(lows, x), _mm_cmple_pd(x, highs)), _mm_cmple_pd(d, finite));
        const __m128d kept = _mm_and_pd(d, plain);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(marked + i), _mm_castpd_si128(_mm_or_pd(kept, _mm_andnot_pd(plain, passedOver))));
        pairMax = _mm_max_pd(kept, pairMax);
        allPlain = _mm_and_pd(allPlain, plain);
    }
    alignas(16) double lanes[2];
    _mm_store_pd(lanes, pairMax);
    dMax = std::max(lanes[0], lanes[1]);
    others |= _mm_movemask_pd(allPlain) != 3;
#endif
    for (; i < plainEnd; ++i) {
        const double d = std::fabs(m[i - first] - m[i - first + 1]);
        const double x = c[i - first];
        const bool plain = (low <= x) & (x <= high) & (d <= DBL_MAX);
        marked[i] = std::bit_cast<std::int64_t>(plain ? d : kPassedOver);
        dMax = std::max(dMax, plain ? d : 0.0);
        others |= !plain;
    }
    if (others) {
        for (std::size_t at = b; at < e; ++at) {
            const std::size_t j = std::min(at, k - 2) - first;
            marked[at] = Mark(c[at - first], std::fabs(m[j] - m[j + 1]), low, high, &dMax);
        }
    }
    *largest = dMax;
}

// True when the window's score (its integer form `score`, see LowestScoreWindow) lies below the
// search's starting score, the largest float; only differences near 1e38 come close to it, and
// there the definition's own formula decides (exactScore() gives it).
template <class ExactScore>
bool BelowStartingScore(Wide score, Wide twoDen, int scale, const ExactScore& exactScore)
{
    const double approx = std::ldexp(static_cast<double>(score) / static_cast<double>(twoDen), -scale);
    if (approx < FLT_MAX * (1.0 - 1e-9)) return true;
    if (approx > FLT_MAX * (1.0 + 1e-9)) return false;
    return exactScore() < FLT_MAX;
}

__extension__ using Unsigned = unsigned __int128;

// The lowest score a scan has found, carried from one stretch of differences to the next: the
// window's start (-1 before any), and what a later window's integer must pass to beat it.
struct LowestSoFar {
    std::ptrdiff_t At = -1;
    Unsigned BeatOffset = 0;
    Unsigned BeatBelow = 0;
    bool Zero = false;  // an exact 0, which nothing later beats
};

// The scan of ScanMarked over the integers at fixed (-1 for a difference passed over), w <= n,
// the differences multiples of 2^-scale, taking what it finds into *lowest; fixed[0] is the
// difference at `origin`, whose windows' starts *lowest and exactScore count from the first
// difference. Factor holds w - 1, (w - 1)(w + 1), (w - 1)^2, 2(w - 1) and w (w^2 - 1) / 6.
template <class Factor, bool kAllKept, class ExactScore>
void SlideScores(const std::int64_t* fixed, std::size_t w, std::size_t n, int scale, const ExactScore& exactScore,
                 std::size_t origin, LowestSoFar* lowest)
{
    // Nearly always every difference is kept, and the scan has no -1 to look out for.
    const auto kept = [](std::int64_t f) { return kAllKept || f >= 0 ? f : std::int64_t{0}; };
    const auto passedOver = [](std::int64_t f) { return !kAllKept && f < 0; };
    // With S0 = sum f[s + q] and S1 = sum q f[s + q], the score times 2 * sum (q - mean q)^2 is
    // |twoDen (f[s + w - 1] - f[s]) + A| with A = (w - 1)(2 S1 - (w - 1) S0): one integer per
    // window, so equal scores are equal integers. As the window slides, f[s] leaving and f[s + w]
    // entering, S0 gains f[s + w] - f[s] and S1 loses S0 - f[s] and gains (w - 1) f[s + w]; so A
    // gains (w - 1)((w + 1) f[s] + (w - 1) f[s + w]) - B with B = 2 (w - 1) S0, and B gains
    // 2 (w - 1)(f[s + w] - f[s]): every step a few products of one factor and one integer, and no
    // window summed again. A difference passed over counts as 0 in the sums, and a window
    // holding one is not scored.
    const auto wm1 = static_cast<Factor>(w - 1);
    const Factor twoDen = static_cast<Factor>(static_cast<Wide>(w) * (static_cast<Wide>(w) * static_cast<Wide>(w) - 1) / 6);
    const Factor leavingFactor = wm1 * static_cast<Factor>(w + 1);
    const Factor enteringFactor = wm1 * wm1;
    const Factor stepFactor = 2 * wm1;
    Wide s0 = 0;
    Wide s1 = 0;
    std::size_t unusable = 0;
    for (std::size_t q = 0; q < w; ++q) {
        s0 += kept(fixed[q]);
        s1 += static_cast<Wide>(q) * kept(fixed[q]);
        unusable += passedOver(fixed[q]);
    }
    Wide a = static_cast<Wide>(wm1) * (2 * s1 - static_cast<Wide>(wm1) * s0);
    Wide b = static_cast<Wide>(stepFactor) * s0;

    std::ptrdiff_t best = lowest->At;
    // With a best score B > 0, a window's signed integer x beats it when |x| < B, that is when
    // x + B - 1, taken without its sign, lies below 2B - 1: one addition and one comparison.
    Unsigned beatOffset = lowest->BeatOffset;
    Unsigned beatBelow = lowest->BeatBelow;
    for (std::size_t s = 0;; ++s) {
        if (unusable == 0) {
            const Wide signedScore = static_cast<Wide>(twoDen) * static_cast<Wide>(fixed[s + w - 1] - fixed[s]) + a;
            const auto score = [&] { return signedScore < 0 ? -signedScore : signedScore; };
            // A lower score than the best found is below the starting score too; before any is
            // found, a window must beat the starting score, the largest float.
            if (best >= 0 ? static_cast<Unsigned>(signedScore) + beatOffset < beatBelow
                          : BelowStartingScore(score(), static_cast<Wide>(twoDen), scale,
                                               [&] { return exactScore(origin + s); })) {
                best = static_cast<std::ptrdiff_t>(origin + s);
                const auto bestScore = static_cast<Unsigned>(score());
                // Scores are never below 0, so nothing later can beat an exact 0.
                if (bestScore == 0) {
                    lowest->Zero = true;
                    break;
                }
                beatOffset = bestScore - 1;
                beatBelow = 2 * bestScore - 1;
            }
        }
        if (s + w >= n) break;
        const std::int64_t entering = fixed[s + w];
        const std::int64_t leaving = fixed[s];
        unusable += passedOver(entering);
        unusable -= passedOver(leaving);
        a += static_cast<Wide>(leavingFactor) * static_cast<Wide>(kept(leaving)) +
             static_cast<Wide>(enteringFactor) * static_cast<Wide>(kept(entering)) - b;
        b += static_cast<Wide>(stepFactor) * static_cast<Wide>(kept(entering) - kept(leaving));
    }
    lowest->At = best;
    lowest->BeatOffset = beatOffset;
    lowest->BeatBelow = beatBelow;
}

// SlideScores for integers that are all kept, with factors below 2^63, in fewer products: with
// Q = 2 S1 - (w - 1) S0, the signed integer of a window is (w - 1) / 6 times
// y = w (w + 1) (f[s + w - 1] - f[s]) + 6 Q, so |y| orders the windows as the score does, and equal
// scores are equal |y|. As the window slides, Q gains (w + 1) f[s] + (w - 1) f[s + w] - 2 S0, that
// is w (f[s] + f[s + w]) + (f[s] - f[s + w]) - 2 S0: with R = 6 Q and T = 12 S0 every step takes
// two products of a factor and an integer where the sliding of A and B took four, and the loop
// keeps fewer factors in registers. |y| < 2^109 for windows up to 2^21 readings.
template <class ExactScore>
void SlideKeptScores(const std::int64_t* fixed, std::size_t w, std::size_t n, int scale, const ExactScore& exactScore,
                     std::size_t origin, LowestSoFar* lowest)
{
    const auto ww = static_cast<std::int64_t>(w);
    const std::int64_t span = ww * (ww + 1);  // the factor of the difference, below 2^43
    const std::int64_t sumFactor = 6 * ww;
    // S1 = w S0 - sum (w - q) f[q], and that sum is the sum of the running sums of f: two
    // additions a reading instead of a product.
    Unsigned running = 0;
    Unsigned ofRunning = 0;
    for (std::size_t q = 0; q < w; ++q) {
        running += static_cast<std::uint64_t>(fixed[q]);
        ofRunning += running;
    }
    const auto s0 = static_cast<Wide>(running);
    const Wide s1 = static_cast<Wide>(ww) * s0 - static_cast<Wide>(ofRunning);
    Wide r = 6 * (2 * s1 - static_cast<Wide>(ww - 1) * s0);
    Wide t = 12 * s0;

    std::ptrdiff_t best = lowest->At;
    // With a best |y| of B > 0, a window's y beats it when |y| < B, that is when y + B - 1, taken
    // without its sign, lies below 2B - 1: one addition and one comparison.
    Unsigned beatOffset = lowest->BeatOffset;
    Unsigned beatBelow = lowest->BeatBelow;
    const auto yAt = [&](std::size_t s) {
        return static_cast<Wide>(span) * static_cast<Wide>(fixed[s + w - 1] - fixed[s]) + r;
    };
    const auto slide = [&](std::size_t s) {
        const std::int64_t leaving = fixed[s];
        const std::int64_t entering = fixed[s + w];
        // Both at most 2^62: their difference fits 64 bits, their sum 64 bits without a sign.
        const Wide shift = 6 * static_cast<Wide>(leaving - entering);
        const std::uint64_t sum = static_cast<std::uint64_t>(leaving) + static_cast<std::uint64_t>(entering);
        r += static_cast<Wide>(sumFactor) * static_cast<Wide>(sum) + shift - t;
        t -= 2 * shift;
    };
    // Takes the window at s as the best; true when nothing can beat it.
    const auto take = [&](std::size_t s, Wide y) {
        best = static_cast<std::ptrdiff_t>(origin + s);
        const auto magnitude = static_cast<Unsigned>(y < 0 ? -y : y);
        if (magnitude == 0) return lowest->Zero = true;
        beatOffset = magnitude - 1;
        beatBelow = 2 * magnitude - 1;
        return false;
    };
    std::size_t s = 0;
    bool more = true;  // windows left to look at
    // Before any window is found, one must beat the starting score, the largest float: the
    // window's score is |y| / (w (w + 1)) times 2^-scale.
    while (best < 0) {
        const Wide y = yAt(s);
        if (BelowStartingScore(y < 0 ? -y : y, static_cast<Wide>(span), scale, [&] { return exactScore(origin + s); }) &&
            take(s, y)) {
            more = false;
            break;
        }
        if (s + w >= n) {
            more = false;
            break;
        }
        slide(s++);
    }
    // Then only the comparison with the best: the loop holds little else than the sums.
    while (more) {
        const Wide y = yAt(s);
        if (static_cast<Unsigned>(y) + beatOffset < beatBelow) [[unlikely]] {
            if (take(s, y)) break;
        }
        if (s + w >= n) break;
        slide(s++);
    }
    lowest->At = best;
    lowest->BeatOffset = beatOffset;
    lowest->BeatBelow = beatBelow;
}

// LowestScoreWindow over the n marked differences at a (Mark's, the largest kept dMax), turned
// into their integers in place; exactScore(s) is WindowScore of the window at s. wide: 128-bit
// factors whatever the window's length.
template <class ExactScore>
std::ptrdiff_t ScanMarked(std::int64_t* a, std::size_t w, std::size_t n, double dMax, const ExactScore& exactScore,
                          bool wide = false)
{
    if (w < 2 || n < w) return -1;

    // Each difference as an integer multiple of 2^-scale, the largest below 2^bits. Differences
    // of means of recorded readings are multiples of one small power of two, so for them the
    // integers are exact and so is every score below; otherwise only the bits below 2^-scale are
    // lost, far less than a floating-point evaluation of the definition loses.
    // Sums below stay within 128 bits: |score numerator| < w^3 * 2^(bits + 1).
    int wBits = 0;
    while (wBits < 63 && (std::size_t{1} << wBits) <= w) ++wBits;
    const int bits = std::min(kFixedBits, 124 - 3 * wBits);
    const int scale = dMax > 0.0 ? bits - 1 - std::ilogb(dMax) : 0;
    // A product with a normal power of two is as exact as ldexp (no value here overflows, and
    // one that underflows rounds to 0 either way), and far cheaper per difference. A difference
    // passed over becomes -1: no integer kept is below 0.
    const bool byFactor = scale > -1000 && scale < 1000;
    const double factor = byFactor ? std::ldexp(1.0, scale) : 0.0;
    bool allKept = true;
    if (byFactor) {
        allKept = ToWholeNumbers(a, n, factor);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const double x = std::bit_cast<double>(a[i]);
            a[i] = x < 0.0 ? -1 : static_cast<std::int64_t>(std::llrint(std::ldexp(x, scale)));
            allKept = allKept && a[i] >= 0;
        }
    }
    // Factors below 2^63 multiply as one 64 x 64 -> 128-bit product each; windows of up to 2^21
    // readings (24 days of 1-second samples) have them.
    LowestSoFar lowest;
    if (!wide && w <= (std::size_t{1} << 21)) {
        if (allKept) {
            SlideKeptScores(a, w, n, scale, exactScore, 0, &lowest);
            return lowest.At;
        }
        // A window holding a difference passed over is not scored: each stretch of kept ones
        // long enough for a window is scanned alone, in order, with nothing to look out for.
        std::size_t from = 0;
        while (from < n && !lowest.Zero) {
            while (from < n && a[from] < 0) ++from;
            std::size_t to = from;
            while (to < n && a[to] >= 0) ++to;
            if (to - from >= w) SlideKeptScores(a + from, w, to - from, scale, exactScore, from, &lowest);
            from = to;
        }
        return lowest.At;
    }
    SlideScores<Wide, false>(a, w, n, scale, exactScore, 0, &lowest);
    return lowest.At;
}

}  // namespace

void* MapScratch(std::size_t bytes)
{
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    return pages;
}

void UnmapScratch(void* pages, std::size_t bytes) { ::munmap(pages, bytes); }

void ForwardMeans(const std::vector<double>& v, std::vector<double>& m)
{
    m.resize(v.size());
    if (v.size() < 2) return;
    MeansRange(Corrected{v.data(), 0.0, v.size()}, 0, v.size(), m.data());
}

void AbsoluteSteps(const std::vector<double>& m, std::vector<double>& d)
{
    const std::size_t k = m.size();
    d.resize(k);
    for (std::size_t i = 0; i + 1 < k; ++i) d[i] = std::fabs(m[i] - m[i + 1]);
    d[k - 1] = d[k - 2];
}

std::int64_t NearestWhole(double x)
{
    // Through the scan's own conversion of its marks, eight at a time where it takes them so.
    std::int64_t marks[8];
    for (std::int64_t& mark : marks) mark = std::bit_cast<std::int64_t>(x);
    ToWholeNumbers(marks, 8, 1.0);
    return marks[0];
}

bool UseWideVectors(bool allowed)
{
    WideVectorsAllowed().store(allowed, std::memory_order_relaxed);
    return SupportsWideVectors() && allowed;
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
                                 std::size_t n, double low, double high, bool wideFactors)
{
    if (w < 2 || n < w) return -1;
    std::vector<std::int64_t> marked(n);
    double dMax = 0.0;
    for (std::size_t i = 0; i < n; ++i) marked[i] = Mark(v[i], d[i], low, high, &dMax);
    return ScanMarked(marked.data(), w, n, dMax, [&](std::size_t s) { return WindowScore(&d[s], w); }, wideFactors);
}

WindowSearch FindFlattestWindow(const std::vector<double>& v, const SampleTimes& t, std::int64_t fromMs,
                                std::int64_t toMs, std::int64_t windowMs, double low, double high)
{
    WindowScratch scratch;
    return FindFlattestWindow(v.data(), v.size(), t, fromMs, toMs, windowMs, low, high, scratch);
}

WindowSearch FindFlattestWindow(const double* v, std::size_t k, const SampleTimes& t, std::int64_t fromMs,
                                std::int64_t toMs, std::int64_t windowMs, double low, double high,
                                WindowScratch& scratch, double correction, std::size_t limit)
{
    if (k < 2) return {CALC_TOO_FEW_SAMPLES, 0};
    if (t.Last < fromMs + windowMs) return {CALC_FAILED, 0};
    const std::int64_t step = t.Second - t.First;
    if (step <= 0) return {CALC_FAILED, 0, true};  // no usable sample step: no window rather than a division by it
    const auto size = static_cast<std::int64_t>(k);
    std::int64_t w = windowMs / step;
    if (w > size) w = size;
    std::int64_t n = (toMs - fromMs) / step;
    if (n > size) n = size;
    if (n > 0 && static_cast<std::uint64_t>(n) > limit) n = static_cast<std::int64_t>(limit);
    if (w < 2 || n < w) return {CALC_FAILED, 0, true};

    // One pass from the readings to the marked differences: the means live only block by block.
    const Corrected readings{v, correction, k};
    const auto count = static_cast<std::size_t>(n);
    std::int64_t* marked = scratch.Marked.Room(count);
    double dMax = 0.0;
    for (std::size_t b = 0; b < count; b += kBlock) MarkBlock(readings, b, std::min(b + kBlock, count), low, high, marked, &dMax);
    const auto window = static_cast<std::size_t>(w);
    const std::ptrdiff_t start = ScanMarked(marked, window, count, dMax, [&](std::size_t s) {
        // The differences were given up for their integers: the window's are worked out again.
        std::vector<double> again(window);
        StepsRange(readings, s, s + window, again.data());
        return WindowScore(again.data(), window);
    });
    if (start < 0) return {CALC_FAILED, 0, true};
    return {CALC_OK, static_cast<std::size_t>(start)};
}

}  // namespace Docwright
