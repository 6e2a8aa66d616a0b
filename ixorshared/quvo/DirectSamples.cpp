// Reading the good samples of every point of an open group over a period.
#include "DirectSamples.h"

#include "DuskelcapiWrapper.h"
#include "IxorPlugin.h"
#include "platform/systemtime.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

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

// Bytes of each mapping: one page more than the array, which starts at a varying offset in its
// first page.
std::size_t MappedLength(std::size_t bytes)
{
    return ((bytes + 4095) & ~std::size_t{4095}) + 4096;
}

std::atomic<std::uint32_t> gNextOffset{0};

}  // namespace

void* MapLarge(std::size_t bytes)
{
    const std::size_t length = MappedLength(bytes);
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    ::madvise(p, length, MADV_HUGEPAGE);  // a hint: without huge pages nothing else changes
    // A group's arrays are written side by side, one value each per sample: starting them at
    // the same offset of their pages would put every write of a sample into one cache set.
    const std::size_t offset = (gNextOffset.fetch_add(1, std::memory_order_relaxed) % 63 + 1) * 64;
    return static_cast<char*>(p) + offset;
}

void UnmapLarge(void* p, std::size_t bytes) noexcept
{
    const auto start = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{4095};
    ::munmap(reinterpret_cast<void*>(start), MappedLength(bytes));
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

}  // namespace

int ReadEndCode(int rc, bool firstItem)
{
    // The end of the data ends the read, and so does a group without data (it never gets a read
    // position). Any other failure ends it too, but what came before is then not the period's
    // data: a report made from it would silently miss the rest.
    if (rc == QUVO_ERR_END_FORWARD || (rc == QUVO_ERR_NOT_POSITIONED && firstItem)) {
        return 0;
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
    const SYSTEMTIME historyFrom = zone.ToHistoryTime(from);
    const SYSTEMTIME historyTo = zone.ToHistoryTime(to);
    const double tf = api.duskel_systemtime_to_time(handle, &historyFrom, 1970);
    const double tt = api.duskel_systemtime_to_time(handle, &historyTo, 1970);
    const double f = api.duskel_time_from_ptime(handle, e);
    if (f > tt) {
        return 2;
    }
    const std::size_t first = only == kAllPoints ? 0 : std::min(only, pointCount);
    const std::size_t last = only == kAllPoints ? pointCount : std::min(pointCount, only + 1);
    // The sample times of the read, and each point's values. A point keeps sharing the times
    // while it has exactly one good value at each of them; from its first gap or extra value on
    // it keeps times of its own (own[p] set).
    TimeArray shared;
    std::vector<ValueArray> values(pointCount);
    std::vector<std::shared_ptr<TimeArray>> own(pointCount);
    std::size_t expected = 0;
    double latest = 0.0;
    if (api.duskel_get_ptime_latest(handle, &latest) == 0) {
        const double span = std::min(tt, api.duskel_time_from_ptime(handle, latest)) - std::max(tf, f);
        expected = ExpectedItems(span, intervalMs);
        shared.reserve(expected);
        for (std::size_t p = first; p < last; ++p) {
            values[p].reserve(expected);
        }
    }
    if (f < tf) {
        const double t = tf > 0 ? tf - 1 : tf;
        double found = 0.0;
        if (api.duskel_ptime_from_time(handle, t, e, DUSKEL_TIME_SEARCH_FIRST, &e, &found) == 0) {
            int segments = 0;
            api.duskel_set_ptime(handle, e, &segments);
        }
    }
    const auto good = [](const duskel_item_value& value) { return value.status == 0 || value.status == 16; };
    HistoryCalendar calendar(baseYear);
    for (bool firstItem = true;; firstItem = false) {
        duskel_data_item item{};
        if (const int rc = api.duskel_get_next_item(handle, &item); rc != 0) {
            if (const int end = ReadEndCode(rc, firstItem); end != 0) {
                return end;
            }
            break;
        }
        const double u = api.duskel_time_from_ptime(handle, item.ptime);
        if (tf <= u && u <= tt) {
            const std::int64_t local = zone.ToLocalMillis(calendar.HistoryMillis(api, handle, u));
            const std::size_t before = shared.size();
            shared.push_back(local);
            for (std::size_t p = first; p < last; ++p) {
                const int count = p < item.num_points ? item.points[p].num_values : 0;
                const duskel_item_value* v = p < item.num_points ? item.points[p].values : nullptr;
                if (!own[p]) {
                    if (count == 1 && good(v[0])) {
                        values[p].push_back(v[0].value);
                        continue;
                    }
                    own[p] = std::make_shared<TimeArray>(shared.begin(),
                                                         shared.begin() + static_cast<std::ptrdiff_t>(before));
                }
                for (int k = 0; k < count; ++k) {
                    if (good(v[k])) {
                        own[p]->push_back(local);
                        values[p].push_back(v[k].value);
                    }
                }
            }
        }
        api.duskel_free_item(handle, &item);
        if (u >= tt) {
            break;
        }
    }
    if (!std::is_sorted(shared.begin(), shared.end())) {
        OwnTimes(own, shared, values);
    }
    std::shared_ptr<const TimeArray> common;
    for (std::size_t p = first; p < last; ++p) {
        if (own[p]) {
            SortSamples(*own[p], values[p]);
            out[p].times = std::move(own[p]);
        } else {
            if (!common) {
                common = std::make_shared<const TimeArray>(std::move(shared));
            }
            out[p].times = common;
        }
        out[p].values = std::move(values[p]);
    }
    return 0;
}

}  // namespace QuvoDirect
