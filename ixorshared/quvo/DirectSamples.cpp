// Reading the good samples of every point of an open group over a period.
#include "DirectSamples.h"

#include "DuskelcapiWrapper.h"
#include "IxorPlugin.h"
#include "platform/systemtime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QuvoDirect {

namespace {

// Room for the samples a read will likely give, so that growing 40 arrays side by side does not
// leave the freed smaller arrays behind in the heap (the peak would near twice the samples).
std::size_t ExpectedItems(double span, double intervalMs)
{
    if (!(intervalMs > 0.0) || !(span > 0.0)) {
        return 0;
    }
    const double items = span / intervalMs + 2.0;
    return items > 4.0e7 ? 0 : static_cast<std::size_t>(items);
}

// A value is a reading when its status is good and it is a number. A recorder may store infinity
// or not-a-number with a good status (an open input, an overflowing conversion); counted, it
// would be printed as "inf" and judged as a temperature. It is no reading, as a bad status is.
bool GoodValue(const duskel_item_value& v) { return GoodStatus(v.status) && std::isfinite(v.value); }

// Whether none of v[0..n) is infinite or not a number: none has every exponent bit set.
bool AllFinite(const double* v, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Two values at a time; the low halves of the mask are zero, so their comparison is always
    // true and only the high halves' (the sign bit of each lane) tells.
    const __m128i exponent = _mm_set_epi32(0x7ff00000, 0, 0x7ff00000, 0);
    __m128i special = _mm_setzero_si128();
    for (; i + 2 <= n; i += 2) {
        const __m128i x = _mm_and_si128(_mm_castpd_si128(_mm_loadu_pd(v + i)), exponent);
        special = _mm_or_si128(special, _mm_cmpeq_epi32(x, exponent));
    }
    if (_mm_movemask_pd(_mm_castsi128_pd(special)) != 0) {
        return false;
    }
#endif
    for (; i < n; ++i) {
        if (!std::isfinite(v[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

platform::LargeArrayMappings& CacheArrays::Mappings()
{
    // Kept mappings stay resident (MADV_FREE would let the kernel take them back, but every first
    // write to such a page then traps again: on a virtual machine the reuse took longer than fresh
    // pages). Never destroyed: arrays may be released by other static objects at exit.
    static auto* mappings = new platform::LargeArrayMappings(
        {.spreadCacheLines = true, .keptBytes = std::size_t{256} << 20, .carveKept = true});
    return *mappings;
}

std::size_t KeptLargeBytes() { return CacheArrays::Mappings().KeptBytes(); }

std::int64_t PointSamples::IntervalAt(const IntervalRuns* runs, std::int64_t time)
{
    if (runs == nullptr) {
        return 0;
    }
    const auto after = std::upper_bound(runs->begin(), runs->end(), time,
                                        [](std::int64_t t, const HdaIntervalRun& run) { return t < run.From; });
    return after == runs->begin() ? 0 : std::prev(after)->IntervalMs;
}

HistoryCalendar::HistoryCalendar(int baseYear)
{
    if (baseYear >= 1601 && baseYear <= 30827) {
        SYSTEMTIME start{};
        start.wYear = static_cast<std::uint16_t>(baseYear);
        start.wMonth = 1;
        start.wDay = 1;
        yearStart_ = platform::ToMillis1601(start);
    } else {
        mode_ = Mode::Library;
    }
}

std::int64_t HistoryCalendar::HistoryMillis(const CDuskelcapiWrapper& api, void* handle, double time)
{
    const double whole = std::trunc(time);
    const bool computable = std::isfinite(whole) && std::fabs(whole) < 4.0e14;
    if (mode_ == Mode::Computed && computable) {
        return yearStart_ + static_cast<std::int64_t>(whole);
    }
    SYSTEMTIME h = kDefaultTime;
    api.duskel_time_to_systemtime(handle, time, &h, 1970);
    const std::int64_t answer = SampleTime(h);
    if (mode_ == Mode::Unknown) {
        mode_ = computable && answer == yearStart_ + static_cast<std::int64_t>(whole) ? Mode::Computed : Mode::Library;
    }
    return answer;
}

bool GroupRead::Matches(std::int64_t inst, std::int64_t grp, const SYSTEMTIME& f, const SYSTEMTIME& t) const
{
    return instrument == inst && group == grp && from == f && to == t;
}

std::int64_t SampleTime(const SYSTEMTIME& t)
{
    return platform::ToMillis1601(t);
}

SYSTEMTIME SampleSystemTime(std::int64_t time)
{
    const auto t = platform::FromMillis1601(time);
    return t ? *t : kDefaultTime;
}

namespace {

// Gives every point that still shares the group's time column a column of its own.
void OwnTimes(std::vector<std::shared_ptr<TimeArray>>& own, const TimeArray& shared, const std::vector<ValueArray>& values)
{
    for (std::size_t p = 0; p < own.size(); ++p) {
        if (!own[p]) {
            own[p] = std::make_shared<TimeArray>(shared.begin(),
                                                 shared.begin() + static_cast<std::ptrdiff_t>(values[p].size()));
        }
    }
}

// Sorts one point's samples by time, keeping the order of equal times.
void SortSamples(TimeArray& times, ValueArray& values)
{
    if (std::is_sorted(times.begin(), times.end())) {
        return;
    }
    std::vector<std::size_t> order(times.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
    TimeArray sortedTimes(times.size());
    ValueArray sortedValues(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        sortedTimes[i] = times[order[i]];
        sortedValues[i] = values[order[i]];
    }
    times.swap(sortedTimes);
    values.swap(sortedValues);
}

// Items a bulk request asks for at most. An item of 40 points takes about 1.6 kB of records, so
// one request's items (about 400 kB) are still in the cache when they are copied into the arrays:
// the pre-read of 40 points over 3 days took about 1.1x one pass of the library at 64 to 256
// items a request, 1.4-2x at 1024 and 1.6-2.2x at 8192, which also held 12 MB more.
constexpr int kMaxBatch = 256;

// Items of one bulk request: those left from history time `at` to `until` at the group's record
// interval, and the one after them that ends the read; without a usable interval a small batch.
int BatchSize(double at, double until, double intervalMs)
{
    if (!(intervalMs > 0.0) || !(until >= at)) {
        return 64;
    }
    const double items = (until - at) / intervalMs + 2.0;
    return items >= kMaxBatch ? kMaxBatch : std::max(1, static_cast<int>(items));
}

// Frees the items of one bulk request however their copying ends.
struct BatchRelease {
    const CDuskelcapiWrapper& api;
    void* handle;
    duskel_data_item* items;
    int count;
    BatchRelease(const CDuskelcapiWrapper& a, void* h, duskel_data_item* i, int n) : api(a), handle(h), items(i), count(n) {}
    ~BatchRelease() { api.duskel_free_items(handle, items, count); }
    BatchRelease(const BatchRelease&) = delete;
    BatchRelease& operator=(const BatchRelease&) = delete;
};

// The history time of each of `n` items, as duskel_time_from_ptime gives it. That is one request
// an item; within one slice of the history, though, the time is the ptime plus the slice's whole
// shift. So the items are taken in runs that cross no segment, slice, gap or break after their
// first item; when every ptime of a run is whole and the library gives its first and last item
// the same whole shift, the items between take that shift, with exactly the library's result
// (every figure a whole number below 2^52). Any other run is asked item by item.
void BatchTimes(const CDuskelcapiWrapper& api, void* handle, const duskel_data_item* items, std::size_t n,
                std::vector<double>& times)
{
    times.resize(n);
    const auto whole = [](double x) { return std::fabs(x) < 4.0e15 && x == std::trunc(x); };
    const auto crosses = [](const duskel_data_item& it) {
        return it.segment_changes != 0 || it.slice_changes != 0 || it.slice_gaps != 0 || it.breaks != 0 ||
               it.layout_changes != 0;
    };
    for (std::size_t begin = 0; begin < n;) {
        std::size_t end = begin + 1;
        bool wholeTimes = whole(items[begin].ptime);
        while (end < n && !crosses(items[end])) {
            wholeTimes = wholeTimes && whole(items[end].ptime);
            ++end;
        }
        times[begin] = api.duskel_time_from_ptime(handle, items[begin].ptime);
        if (end - begin > 1) {
            const std::size_t last = end - 1;
            times[last] = api.duskel_time_from_ptime(handle, items[last].ptime);
            const double shift = times[begin] - items[begin].ptime;
            const bool oneShift = wholeTimes && whole(shift) && whole(times[begin]) &&
                                  times[last] - items[last].ptime == shift;
            for (std::size_t i = begin + 1; i < last; ++i) {
                times[i] = oneShift ? items[i].ptime + shift : api.duskel_time_from_ptime(handle, items[i].ptime);
            }
        }
        begin = end;
    }
}

}  // namespace

GroupSampleTake::GroupSampleTake(std::size_t pointCount, std::size_t first, std::size_t last, std::size_t expected)
    : first_(std::min(first, pointCount)), last_(std::min(last, pointCount)), values_(pointCount), own_(pointCount)
{
    if (expected > 0) {
        shared_.reserve(expected);
        for (std::size_t p = first_; p < last_; ++p) {
            values_[p].reserve(expected);
        }
    }
}

std::size_t GroupSampleTake::AppendSingles(std::size_t p, const duskel_data_item* const* items, std::size_t n)
{
    double* const out = gathered_.data();
    std::size_t i = 0;
    for (; i < n; ++i) {
        const duskel_data_item& item = *items[i];
        if (p >= item.num_points) {
            break;
        }
        const duskel_item_point& point = item.points[p];
        if (point.num_values != 1 || !GoodValue(point.values[0])) {
            break;
        }
        out[i] = point.values[0].value;
    }
    values_[p].insert(values_[p].end(), out, out + i);
    return i;
}

void GroupSampleTake::Append(const duskel_data_item* const* items, const std::int64_t* times, std::size_t n,
                             const double* intervals)
{
    for (std::size_t at = 0; at < n; at += kPiece) {
        AppendPiece(items + at, times + at, std::min(kPiece, n - at), intervals != nullptr ? intervals + at : nullptr);
    }
}

bool GroupSampleTake::AppendAllSingles(const duskel_data_item* const* items, std::size_t n)
{
    // The statuses are or-ed together and the values screened for infinity and not-a-number once
    // for the whole piece rather than value by value: a point then costs a few instructions.
    const std::size_t points = last_ - first_;
    transposed_.resize(points * kPiece);
    double* const out = transposed_.data();
    unsigned statuses = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const duskel_data_item& item = *items[i];
        if (item.num_points < last_) {
            return false;
        }
        const duskel_item_point* const point = item.points + first_;
        for (std::size_t q = 0; q < points; ++q) {
            if (point[q].num_values != 1) {
                return false;
            }
            const duskel_item_value& v = point[q].values[0];
            statuses |= v.status;
            out[q * kPiece + i] = v.value;
        }
    }
    if (!GoodStatus(static_cast<std::uint8_t>(statuses))) {
        return false;
    }
    for (std::size_t q = 0; q < points; ++q) {
        if (!AllFinite(out + q * kPiece, n)) {
            return false;
        }
    }
    for (std::size_t q = 0; q < points; ++q) {
        values_[first_ + q].insert(values_[first_ + q].end(), out + q * kPiece, out + q * kPiece + n);
    }
    return true;
}

void GroupSampleTake::AppendPiece(const duskel_data_item* const* items, const std::int64_t* times, std::size_t n,
                                  const double* intervals)
{
    const std::size_t before = shared_.size();
    shared_.insert(shared_.end(), times, times + n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto interval = intervals != nullptr ? static_cast<std::int64_t>(std::llround(intervals[i])) : 0;
        if (runs_.empty() || runs_.back().IntervalMs != interval) {
            runs_.push_back({times[i], interval});
        }
    }
    if (ownCount_ == 0 && AppendAllSingles(items, n)) {
        return;
    }
    for (std::size_t p = first_; p < last_; ++p) {
        std::size_t i = 0;
        if (!own_[p]) {
            i = AppendSingles(p, items, n);
            if (i == n) {
                continue;
            }
            own_[p] = std::make_shared<TimeArray>(shared_.begin(),
                                                  shared_.begin() + static_cast<std::ptrdiff_t>(before + i));
            ++ownCount_;
        }
        TimeArray& own = *own_[p];
        ValueArray& values = values_[p];
        for (; i < n; ++i) {
            const duskel_data_item& item = *items[i];
            if (p >= item.num_points) {
                continue;
            }
            const duskel_item_point& point = item.points[p];
            for (int k = 0; k < point.num_values; ++k) {
                if (GoodValue(point.values[k])) {
                    own.push_back(times[i]);
                    values.push_back(point.values[k].value);
                }
            }
        }
    }
}

void GroupSampleTake::Finish(std::vector<PointSamples>& out)
{
    out.assign(values_.size(), PointSamples{});
    if (!std::is_sorted(shared_.begin(), shared_.end())) {
        OwnTimes(own_, shared_, values_);
    }
    std::shared_ptr<const TimeArray> common;
    // Runs only where the history files told an interval somewhere in the read.
    const bool told = std::any_of(runs_.begin(), runs_.end(), [](const HdaIntervalRun& run) { return run.IntervalMs > 0; });
    const std::shared_ptr<const IntervalRuns> runs = told ? std::make_shared<const IntervalRuns>(std::move(runs_)) : nullptr;
    for (std::size_t p = first_; p < last_; ++p) {
        out[p].intervals = runs;
        if (own_[p]) {
            SortSamples(*own_[p], values_[p]);
            out[p].times = std::move(own_[p]);
        } else {
            if (!common) {
                common = std::make_shared<const TimeArray>(std::move(shared_));
            }
            out[p].times = common;
        }
        out[p].values = std::move(values_[p]);
    }
}

int ReadEndCode(int rc, bool firstItem)
{
    // The end of the data ends the read, and so does a group without data (it never gets a read
    // position). Any other failure ends it too, but what came before is then not the period's
    // data: a report made from it would silently miss the rest.
    if (rc == QUVO_ERR_END_FORWARD || (rc == QUVO_ERR_NOT_POSITIONED && firstItem)) {
        return 0;
    }
    // Memory that ran out says nothing about the file: told as such, not as a file to make readable.
    if (rc == QUVO_ERR_NO_MEMORY) {
        return HDA_DATA_NO_MEMORY;
    }
    return rc == QUVO_ERR_MALFORMED ? HDA_DATA_DAMAGED : HDA_DATA_UNREADABLE;
}

int ReadGroupSamples(const CDuskelcapiWrapper& api, void* handle, const GroupZone& zone, std::size_t pointCount,
                     std::size_t only, double intervalMs, int baseYear, const SYSTEMTIME& from, const SYSTEMTIME& to,
                     std::vector<PointSamples>& out)
{
    out.assign(pointCount, PointSamples{});
    api.duskel_set_direction(handle, DUSKEL_FORWARD);
    api.duskel_set_interval(handle, 0.0);
    api.duskel_set_message_mode(handle, DUSKEL_MESSAGES_NEWEST_100);
    double e = 0.0;
    api.duskel_set_ptime_earliest(handle, &e);
    // A local period over the hour the clock repeats holds both of its passes.
    const SYSTEMTIME historyFrom = zone.FirstHistoryTime(from);
    const SYSTEMTIME historyTo = zone.LastHistoryTime(to);
    const double tf = api.duskel_systemtime_to_time(handle, &historyFrom, 1970);
    const double tt = api.duskel_systemtime_to_time(handle, &historyTo, 1970);
    const double f = api.duskel_time_from_ptime(handle, e);
    if (f > tt) {
        return 2;
    }
    const std::size_t first = only == kAllPoints ? 0 : std::min(only, pointCount);
    const std::size_t last = only == kAllPoints ? pointCount : std::min(pointCount, only + 1);
    std::size_t expected = 0;
    double latest = 0.0;
    if (api.duskel_get_ptime_latest(handle, &latest) == 0) {
        const double span = std::min(tt, api.duskel_time_from_ptime(handle, latest)) - std::max(tf, f);
        expected = ExpectedItems(span, intervalMs);
    }
    GroupSampleTake samples(pointCount, first, last, expected);
    bool startsAtTime = false;
    if (f < tf) {
        const double t = tf > 0 ? tf - 1 : tf;
        double found = 0.0;
        if (api.duskel_ptime_from_time(handle, t, e, DUSKEL_TIME_SEARCH_FIRST, &e, &found) == 0) {
            int segments = 0;
            // Placed on damaged data, the read has no position to go on from: its items are not
            // the end of the group's data, and a read taken for that would hide the damage.
            if (api.duskel_set_ptime(handle, e, &segments) == QUVO_ERR_MALFORMED) {
                return HDA_DATA_DAMAGED;
            }
            startsAtTime = true;
        }
    }
    HistoryCalendar calendar(baseYear);
    std::vector<const duskel_data_item*> picked;
    std::vector<std::int64_t> pickedTimes;
    std::vector<double> pickedIntervals;
    // The recording interval of each of the n items the last read delivered, asked of the library
    // beside the items (their record has no room for it); 0 where it is not known, or when the
    // library is one that does not tell it.
    std::vector<double> intervals;
    const auto readIntervals = [&](std::size_t n) {
        intervals.assign(n, 0.0);
        if (api.duskel_get_item_intervals(handle, intervals.data(), static_cast<int>(n)) != static_cast<int>(n)) {
            std::fill(intervals.begin(), intervals.end(), 0.0);
        }
    };
    // Takes the items of the period among n items at history times u into the arrays; true when
    // one of them ends the read.
    const auto take = [&](const duskel_data_item* items, const double* u, std::size_t n) {
        picked.clear();
        pickedTimes.clear();
        pickedIntervals.clear();
        bool ended = false;
        for (std::size_t i = 0; i < n && !ended; ++i) {
            if (tf <= u[i] && u[i] <= tt) {
                picked.push_back(&items[i]);
                pickedTimes.push_back(calendar.HistoryMillis(api, handle, u[i]));
                pickedIntervals.push_back(intervals[i]);
            }
            ended = u[i] >= tt;
        }
        samples.Append(picked.data(), pickedTimes.data(), picked.size(), pickedIntervals.data());
        return ended;
    };
    // Items come in bulk requests sized to what is left of the period; a request that delivers
    // fewer than it asked for is followed by a single one, whose code tells the end of the data
    // from a failure (a bulk request only says that it failed).
    std::vector<duskel_data_item> batch;
    std::vector<double> times;
    double position = std::max(tf, f);  // history time of the last item read
    double lastPtime = 0.0;              // and its ptime
    std::size_t taken = 0;               // items read
    for (;;) {
        const int wanted = BatchSize(position, tt, intervalMs);
        if (batch.size() < static_cast<std::size_t>(wanted)) {
            batch.resize(static_cast<std::size_t>(wanted));
        }
        const int n = wanted > 1 ? api.duskel_get_next_items(handle, batch.data(), wanted) : 0;
        if (n < 0) {
            // Failed before its first item, the request leaves no position, and the single
            // request below could not tell why. The handle is placed again where that item's
            // read began, as the server itself does after a bulk read that met the end.
            int segments = 0;
            double start = 0.0;
            // Placing at the start again meets what the first placing met.
            if (taken == 0) {
                (void)(startsAtTime ? api.duskel_set_ptime(handle, e, &segments)
                                    : api.duskel_set_ptime_earliest(handle, &start));
            } else if (api.duskel_set_ptime(handle, lastPtime, &segments) == QUVO_ERR_MALFORMED) {
                return HDA_DATA_DAMAGED;
            }
        }
        if (n > 0) {
            const BatchRelease release{api, handle, batch.data(), n};
            readIntervals(static_cast<std::size_t>(n));
            BatchTimes(api, handle, batch.data(), static_cast<std::size_t>(n), times);
            const bool ended = take(batch.data(), times.data(), static_cast<std::size_t>(n));
            position = times[static_cast<std::size_t>(n) - 1];
            lastPtime = batch[static_cast<std::size_t>(n) - 1].ptime;
            taken += static_cast<std::size_t>(n);
            if (ended) {
                break;
            }
            if (n == wanted) {
                continue;
            }
        }
        duskel_data_item item{};
        if (const int rc = api.duskel_get_next_item(handle, &item); rc != 0) {
            if (const int end = ReadEndCode(rc, taken == 0); end != 0) {
                return end;
            }
            break;
        }
        readIntervals(1);
        position = api.duskel_time_from_ptime(handle, item.ptime);
        lastPtime = item.ptime;
        ++taken;
        const bool ended = take(&item, &position, 1);
        api.duskel_free_item(handle, &item);
        if (ended) {
            break;
        }
    }
    samples.Finish(out);
    return 0;
}

}  // namespace QuvoDirect
