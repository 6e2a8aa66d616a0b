// Cached samples of the direct history plug-in and the group read that fills them.
#pragma once

#include "GroupZone.h"
#include "IxorPlugin.h"
#include "platform/large_array.h"
#include "platform/wintypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct duskel_data_item;

namespace QuvoDirect {

class CDuskelcapiWrapper;

// The cache's arrays from 64 kB (a point's values over two hours and more of one-second samples)
// each live in a mapping of their own, page-rounded plus one page, starting at another cache line
// of its first page: a group's arrays are written side by side, a short run of values each per
// piece of samples. A released mapping stays in the process for a later array of its length down
// to half of it, or for shorter ones that each take its last pages until they are released, up to
// 256 MB of them in all (KeptLargeBytes): the first write to a fresh page costs more than reading
// its samples from the history. Below a megabyte too: the reads of a few hours to a day before a
// report start (the look at where the furnace came within its band) took fresh heap pages for
// each, where kept mappings would have had them. Nothing is held beyond the array and one page
// while it lives.
struct CacheArrays {
    static constexpr std::size_t kLargeBytes = std::size_t{64} << 10;
    static platform::LargeArrayMappings& Mappings();
};
std::size_t KeptLargeBytes();

template <class T>
using CacheAllocator = platform::LargeArrayAllocator<T, CacheArrays>;

using TimeArray = std::vector<std::int64_t, CacheAllocator<std::int64_t>>;
using ValueArray = std::vector<double, CacheAllocator<double>>;

// One point's good samples over a read, sorted by time: Time(i) goes with values[i]; times are
// the instants the readings were recorded at, their history times (the recorder's UTC) as
// milliseconds since 1601, whatever the group's zone: the night a clock goes back its local
// times repeat an hour, the instants never do. The points of a group that have one good value
// at every sample time of the read share one time column, so a sample costs its value's 8 bytes.
// The recording intervals the history files give over a read, in time order: one run from each
// sample's instant the interval changed at. Shared by every point of the read.
using IntervalRuns = std::vector<HdaIntervalRun>;

struct PointSamples {
    std::shared_ptr<const TimeArray> times = std::make_shared<const TimeArray>();  // never null
    ValueArray values;
    std::shared_ptr<const IntervalRuns> intervals;  // null when the read told none

    std::size_t size() const { return values.size(); }
    bool empty() const { return values.empty(); }
    std::int64_t Time(std::size_t i) const { return (*times)[i]; }
    // The recording interval (ms) sample i came at; 0 when not known.
    std::int64_t RecordedInterval(std::size_t i) const { return IntervalAt(intervals.get(), Time(i)); }
    static std::int64_t IntervalAt(const IntervalRuns* runs, std::int64_t time);
};
// Shared read-only. The objects are made non-const: a holder that is the only one left may hand
// the values over (the direct plug-in's TakeTagSamples) instead of having them copied.
using SharedSamples = std::shared_ptr<PointSamples>;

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
    HdaReadFault fault;               // with a code of HdaFaultKind: where the read stopped short
    std::vector<HdaReadFault> passed;  // files the read passed over inside its period (a gap in it)

    bool Matches(std::int64_t inst, std::int64_t grp, const SYSTEMTIME& f, const SYSTEMTIME& t) const;
};

// The recorder marks good values with status 0 or 16: no bit but 16 set.
constexpr bool GoodStatus(std::uint8_t status) { return (status & ~16) == 0; }

// The good samples (a good status and a finite value) of a group's points as its items come, one
// array per point. The points whose item has exactly one good value at every time so far share
// the items' time column; from its first gap or extra value on a point keeps times of its own.
// Only positions first..last-1 are filled.
class GroupSampleTake {
public:
    GroupSampleTake(std::size_t pointCount, std::size_t first, std::size_t last, std::size_t expected);

    // Takes n items, items[i] at instant times[i] (the cache's time scale), recorded at interval
    // intervals[i] (ms; 0 not known; null: none known).
    void Append(const duskel_data_item* const* items, const std::int64_t* times, std::size_t n,
                const double* intervals = nullptr);
    // One array per position, each sorted by time (equal times in the order they came); the take
    // is spent.
    void Finish(std::vector<PointSamples>& out);

private:
    // Items taken a piece at a time: each point's values of the piece go to its array in one run
    // instead of a value at a time beside all the other points' arrays. Pieces of 32 items of 40
    // points took about half the time of the take item by item; 16, 64 and 256 took longer.
    static constexpr std::size_t kPiece = 32;
    void AppendPiece(const duskel_data_item* const* items, const std::int64_t* times, std::size_t n,
                     const double* intervals);
    // Takes items[0..n) (n up to kPiece) when each has exactly one good value at every position
    // first..last-1, reading them item by item into a piece's scratch of values point by point;
    // false, with nothing taken, otherwise. Only while no point has times of its own.
    bool AppendAllSingles(const duskel_data_item* const* items, std::size_t n);
    // Appends the value of position p of items[0..n) (n up to kPiece) while each item has exactly
    // one value there and it is good; answers how many items that is.
    std::size_t AppendSingles(std::size_t p, const duskel_data_item* const* items, std::size_t n);

    std::size_t first_ = 0, last_ = 0;
    TimeArray shared_;
    std::vector<ValueArray> values_;
    std::vector<std::shared_ptr<TimeArray>> own_;
    std::array<double, kPiece> gathered_{};
    std::size_t ownCount_ = 0;      // points of first..last-1 with times of their own
    IntervalRuns runs_;             // where the items' recording interval changed
    std::vector<double> transposed_;  // a piece's values point by point: kPiece a point
};

// What a value read answers when the library's next-item call gave rc (not 0), firstItem when no
// item came before it: 0 when the read simply ends (the end of the data; a group without data,
// which never gets a read position), HDA_DATA_DAMAGED for malformed data, HDA_DATA_NO_MEMORY when
// memory ran out, HDA_DATA_UNREADABLE for any other failure (a file that cannot be read, a lost
// connection).
int ReadEndCode(int rc, bool firstItem);

// Reads the points of the group the handle has open over from..to (local times, both included:
// from the first instant the zone gives `from` to the last it gives `to`) into out, on their
// instants: one array per position of the group's pointCount points, sorted by time; only
// position `only` is filled unless it is kAllPoints. intervalMs, the group's record interval,
// only sizes the arrays; baseYear is the group's. 0, or 2 when the history begins
// after the period, or HDA_DATA_DAMAGED (malformed data), HDA_DATA_NO_MEMORY or HDA_DATA_UNREADABLE
// (any other failure of the library) when the read stopped before the end of the period (out then holds
// nothing usable; the handle's position is that of the last item read).
inline constexpr std::size_t kAllPoints = static_cast<std::size_t>(-1);
int ReadGroupSamples(const CDuskelcapiWrapper& api, void* handle, const GroupZone& zone, std::size_t pointCount,
                     std::size_t only, double intervalMs, int baseYear, const SYSTEMTIME& from,
                     const SYSTEMTIME& to, std::vector<PointSamples>& out);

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
