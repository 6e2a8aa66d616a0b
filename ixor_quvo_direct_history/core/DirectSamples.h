// Cached samples of the direct history plug-in and the group read that fills them.
#pragma once

#include "GroupZone.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace QuvoDirect {

class CDuskelcapiWrapper;

// One good value: local time as milliseconds since 1601 of its calendar fields, and the value.
// 16 bytes, so three days of one-second samples of 40 points stay near 170 MB.
struct DirectSample {
    std::int64_t time = 0;
    double value = 0.0;
};
static_assert(sizeof(DirectSample) == 16);

// Mappings of their own for the large arrays of CacheAllocator (exactly as long as asked, to the
// next 4 kB page), marked as wanting huge pages.
void* MapLarge(std::size_t bytes);
void UnmapLarge(void* p, std::size_t bytes) noexcept;

// Puts arrays of 2 MB and more into mappings that may use huge pages: filling a group's cache
// then faults in a few hundred large pages instead of some 40,000 small ones. Nothing is held
// beyond the array itself, so the memory figure stays that of the samples.
template <class T>
struct CacheAllocator {
    using value_type = T;
    CacheAllocator() = default;
    template <class U>
    CacheAllocator(const CacheAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > kLargeBytes / sizeof(T)) {
            if (void* p = MapLarge(n * sizeof(T))) {
                return static_cast<T*>(p);
            }
            throw std::bad_alloc();
        }
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n > kLargeBytes / sizeof(T)) {
            UnmapLarge(p, n * sizeof(T));
        } else {
            std::allocator<T>().deallocate(p, n);
        }
    }
    friend bool operator==(const CacheAllocator&, const CacheAllocator&) { return true; }
    static constexpr std::size_t kLargeBytes = std::size_t{2} << 20;
};

using SampleArray = std::vector<DirectSample, CacheAllocator<DirectSample>>;
using SharedSamples = std::shared_ptr<const SampleArray>;

// 1 February 1970 00:00:00: the time before a conversion fills one, and the end of a running batch.
inline constexpr SYSTEMTIME kDefaultTime{1970, 2, 0, 1, 0, 0, 0, 0};

// Every point of one open group read once over one period: for each position of the group's
// point list, the good samples of that point, sorted by time, exactly as a read of that point
// alone gives them.
struct GroupRead {
    std::int64_t instrument = 0;
    std::int64_t group = 0;
    SYSTEMTIME from{}, to{};
    int code = 3;                     // the read's code for every point of the group
    std::vector<std::int32_t> pointNumbers;  // the group information's point list
    std::vector<SharedSamples> points;       // by position; empty unless code is 0
    GroupZone zone;                   // the zone the group information gave

    bool Matches(std::int64_t inst, std::int64_t grp, const SYSTEMTIME& f, const SYSTEMTIME& t) const;
};

// Reads the points of the group the handle has open over from..to (local times, both included)
// through the zone into out: one array per position of the group's pointCount points, sorted by
// time; only position `only` is filled unless it is kAllPoints. intervalMs, the group's record
// interval, only sizes the arrays; baseYear is the group's. 0, or 2 when the history begins
// after the period.
inline constexpr std::size_t kAllPoints = static_cast<std::size_t>(-1);
int ReadGroupSamples(const CDuskelcapiWrapper& api, void* handle, const GroupZone& zone, std::size_t pointCount,
                     std::size_t only, double intervalMs, int baseYear, const SYSTEMTIME& from,
                     const SYSTEMTIME& to, std::vector<SampleArray>& out);

// Calendar fields of history times during a read of one open group, as milliseconds since 1601.
// The library's own conversion asks the request server three questions per call; within one open
// group it is 1 January of the group's base year plus the whole milliseconds, which is computed
// here once the library has agreed on the first time. Should it ever disagree, the library
// answers all.
class HistoryCalendar {
public:
    explicit HistoryCalendar(int baseYear);
    // time: a history time of the open group (duskel_time_from_ptime).
    std::int64_t HistoryMillis(const CDuskelcapiWrapper& api, void* handle, double time);

private:
    enum class Mode { Unknown, Computed, Library };
    Mode mode_ = Mode::Unknown;
    std::int64_t yearStart_ = 0;
};

// Calendar time <-> the cache's time scale.
std::int64_t SampleTime(const SYSTEMTIME& t);
SYSTEMTIME SampleSystemTime(std::int64_t time);

}  // namespace QuvoDirect
