// The time zone of a history group: converting between the caller's local time and the history's time.
#pragma once

#include "brauvik/ArchiveTime.h"
#include "platform/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace QuvoDirect {

// A group's zone as its information gives it, over the archive time base's zone arithmetic:
// offset in milliseconds (local = history + offset) and, when daylight saving is on, the start
// and end rule texts "%d,%d,%d,%d". Starts as offset 0 without daylight saving.
class GroupZone {
public:
    void Load(std::int32_t offsetMs, std::u16string_view startRule, std::u16string_view endRule, bool useDst);

    // History calendar time -> local calendar time, to the millisecond whatever the offset's part
    // of a second; a time that cannot be converted stays as it is.
    SYSTEMTIME ToLocalTime(const SYSTEMTIME& history) const;
    // Local calendar time -> history calendar time, the same way. A local time in the hour
    // repeated when daylight saving ends reads as daylight time; one in the skipped hour as
    // standard time.
    SYSTEMTIME ToHistoryTime(const SYSTEMTIME& local) const;

    // ToLocalTime on milliseconds since 1601 of the calendar fields (the cache's time scale).
    std::int64_t ToLocalMillis(std::int64_t historyMillis) const;
    // The same for each of n times, in place.
    void ToLocalMillis(std::int64_t* times, std::size_t n) const;

    // The zone's clock over the history times fromMs..toMs (the history's time is the
    // recorder's UTC): its offsets and the instants of their changes.
    platform::RecordingClock Clock(std::int64_t fromMs, std::int64_t toMs) const;

    // Whether the local clock is the history's own (offset 0, no daylight saving): a history time
    // is then its local time as it stands.
    bool KeepsHistoryTime() const;

    // The history times a local time (ms since 1601 of its calendar fields) stands for, as the
    // edges of a local period: the earliest whose local time is at or after `local`, and the
    // latest whose local time is at or before it. A local time of the hour repeated when daylight
    // saving ends has two history times, an hour apart, and a period from it starts at the first
    // and one to it ends at the last; one of the skipped hour has none, and a period from (to) it
    // starts (ends) where the clock went on.
    std::int64_t FirstHistoryMillis(std::int64_t local) const;
    std::int64_t LastHistoryMillis(std::int64_t local) const;
    // The same on calendar fields; a time the zone cannot convert stays as it is.
    SYSTEMTIME FirstHistoryTime(const SYSTEMTIME& local) const;
    SYSTEMTIME LastHistoryTime(const SYSTEMTIME& local) const;

private:
    std::int64_t EdgeHistoryMillis(std::int64_t local, bool first) const;

    brauvik::DstZone zone_;  // with the offset's whole seconds
    std::int32_t fraction_ = 0;  // the offset's milliseconds beyond them
};

}  // namespace QuvoDirect
