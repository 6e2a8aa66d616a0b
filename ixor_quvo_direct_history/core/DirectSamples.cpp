// Reading the good samples of every point of an open group over a period.
#include "DirectSamples.h"

#include "DuskelcapiWrapper.h"
#include "platform/systemtime.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>

namespace QuvoDirect {

namespace {

// Room for the samples a read will likely give, so that growing 40 arrays side by side does not
// leave the freed smaller arrays behind in the heap (the peak would near twice the samples).
std::size_t ExpectedItems(double span, double intervalMs)
{
    // Written as !(x > 0) so that NaN is turned away too. 0 means that nothing is reserved.
    if (!(intervalMs > 0.0) || !(span > 0.0)) {
        return 0;
    }
    // A span of 10000 ms at 1000 ms gives 10 + 2 = 12, with room for both ends.
    const double items = span / intervalMs + 2.0;
    // Past 40 million items the arrays grow as they fill instead; the limit also keeps the cast
    // within range.
    return items > 4.0e7 ? 0 : static_cast<std::size_t>(items);
}

}  // namespace

void* MapLarge(std::size_t bytes)
{
    // Rounds up to whole 4 kB pages: 5000 bytes become 8192, while 4096 stay 4096.
    const std::size_t length = (bytes + 4095) & ~std::size_t{4095};
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        // CacheAllocator tests for null, not MAP_FAILED, before it throws bad_alloc.
        return nullptr;
    }
    ::madvise(p, length, MADV_HUGEPAGE);  // a hint: without huge pages nothing else changes
    return p;
}

// bytes must be the size given to MapLarge; the same rounding then covers the whole mapping.
void UnmapLarge(void* p, std::size_t bytes) noexcept
{
    ::munmap(p, (bytes + 4095) & ~std::size_t{4095});
}

HistoryCalendar::HistoryCalendar(int baseYear)
{
    // Outside the years a SYSTEMTIME can express as a file time there is no start to compute from,
    // so the library converts every time.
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
    // The bound keeps the casts to a 64-bit integer defined; NaN and infinity go to the library.
    const bool computable = std::isfinite(whole) && std::fabs(whole) < 4.0e14;
    if (mode_ == Mode::Computed && computable) {
        return yearStart_ + static_cast<std::int64_t>(whole);
    }
    // Filled beforehand, so a conversion that writes nothing yields this default rather than an
    // undefined time.
    SYSTEMTIME h = kDefaultTime;
    api.duskel_time_to_systemtime(handle, time, &h, 1970);
    const std::int64_t answer = SampleTime(h);
    if (mode_ == Mode::Unknown) {
        // The first call settles the mode for the object's life. A first time that is not
        // computable also settles on Library.
        mode_ = computable && answer == yearStart_ + static_cast<std::int64_t>(whole) ? Mode::Computed : Mode::Library;
    }
    return answer;
}

bool GroupRead::Matches(std::int64_t inst, std::int64_t grp, const SYSTEMTIME& f, const SYSTEMTIME& t) const
{
    // Both ends must be equal; a read of a longer period does not match a part of it.
    return instrument == inst && group == grp && from == f && to == t;
}

std::int64_t SampleTime(const SYSTEMTIME& t)
{
    return platform::ToMillis1601(t);
}

SYSTEMTIME SampleSystemTime(std::int64_t time)
{
    const auto t = platform::FromMillis1601(time);
    // A time that has no calendar form becomes the default time.
    return t ? *t : kDefaultTime;
}

int ReadGroupSamples(const CDuskelcapiWrapper& api, void* handle, const GroupZone& zone, std::size_t pointCount,
                     std::size_t only, double intervalMs, int baseYear, const SYSTEMTIME& from, const SYSTEMTIME& to,
                     std::vector<SampleArray>& out)
{
    // Sized before any return, so the caller finds one array per point, empty ones included, even
    // with code 2.
    out.assign(pointCount, SampleArray{});
    api.duskel_set_direction(handle, DUSKEL_FORWARD);
    api.duskel_set_interval(handle, 0.0);
    api.duskel_set_message_mode(handle, DUSKEL_MESSAGES_NEWEST_100);
    double e = 0.0;
    api.duskel_set_ptime_earliest(handle, &e);
    // The period is moved to history time because the limits below are compared with the library's
    // own times.
    const SYSTEMTIME historyFrom = zone.ToHistoryTime(from);
    const SYSTEMTIME historyTo = zone.ToHistoryTime(to);
    const double tf = api.duskel_systemtime_to_time(handle, &historyFrom, 1970);
    const double tt = api.duskel_systemtime_to_time(handle, &historyTo, 1970);
    const double f = api.duskel_time_from_ptime(handle, e);
    if (f > tt) {
        return 2;
    }
    double latest = 0.0;
    if (api.duskel_get_ptime_latest(handle, &latest) == 0) {
        // The overlap of period and history: for a history of 2000 to 9000 and a period of 5000 to
        // 20000 it is 9000 - 5000 = 4000. No overlap gives a negative span and reserves nothing.
        const double span = std::min(tt, api.duskel_time_from_ptime(handle, latest)) - std::max(tf, f);
        const std::size_t expected = ExpectedItems(span, intervalMs);
        for (std::size_t p = 0; p < out.size(); ++p) {
            if (only == kAllPoints || only == p) {
                out[p].reserve(expected);
            }
        }
    }
    if (f < tf) {
        // Searches from just before the period so that its first item is not passed over. If the
        // search fails, reading starts at the earliest item and the test on u drops what lies
        // before.
        const double t = tf > 0 ? tf - 1 : tf;
        double found = 0.0;
        if (api.duskel_ptime_from_time(handle, t, e, DUSKEL_TIME_SEARCH_FIRST, &e, &found) == 0) {
            int segments = 0;
            api.duskel_set_ptime(handle, e, &segments);
        }
    }
    HistoryCalendar calendar(baseYear);
    for (;;) {
        duskel_data_item item{};
        if (api.duskel_get_next_item(handle, &item) != 0) {
            break;
        }
        const double u = api.duskel_time_from_ptime(handle, item.ptime);
        if (tf <= u && u <= tt) {
            const std::int64_t local = zone.ToLocalMillis(calendar.HistoryMillis(api, handle, u));
            const std::size_t points = std::min<std::size_t>(pointCount, item.num_points);
            const std::size_t first = only == kAllPoints ? 0 : only;
            // With only = 2 and 5 points the loop runs for 2 alone; with only = 7 it does not run.
            // An item may hold fewer points than pointCount, hence the minimum.
            const std::size_t last = only == kAllPoints ? points : std::min(points, only + 1);
            for (std::size_t p = first; p < last; ++p) {
                const duskel_item_point& point = item.points[p];
                for (int v = 0; v < point.num_values; ++v) {
                    const duskel_item_value& value = point.values[v];
                    // Values of another status leave no entry, so the arrays of one group can
                    // differ in length.
                    if (value.status == 0 || value.status == 16) {
                        out[p].push_back({local, value.value});
                    }
                }
            }
        }
        // Comes after the last use of item.points and before the break, so the final item is freed
        // too.
        api.duskel_free_item(handle, &item);
        if (u >= tt) {
            break;
        }
    }
    const auto earlier = [](const DirectSample& a, const DirectSample& b) { return a.time < b.time; };
    for (SampleArray& samples : out) {
        // Items arrive in history order, and local times may step back against it. The check
        // spares sorted arrays the sort and its extra memory; the stable sort keeps samples of
        // equal time in reading order.
        if (!std::is_sorted(samples.begin(), samples.end(), earlier)) {
            std::stable_sort(samples.begin(), samples.end(), earlier);
        }
    }
    return 0;
}

}  // namespace QuvoDirect
