// Readings of the recording's clock and their instants, by that clock's offsets and changes.
#include "VeskWizard/RecordingTimes.h"

#include "Docwright/ReportText.h"
#include "platform/systemtime.h"

#include <algorithm>

namespace VeskWizard {

namespace {

// Turns clock readings into instants and back by a recording clock's offsets and changes, and
// words the refusal of readings that match no single instant. ReadClockTime classifies a reading,
// and its result feeds the elapsed time, the refusal text and the advised replacement bound. With
// no clock, the reading's own milliseconds stand in for the instant. Milliseconds that cannot be
// converted back to fields become an all-zero SYSTEMTIME.
SYSTEMTIME FieldsOf(std::int64_t localMs) { return platform::FromMillis1601(localMs).value_or(SYSTEMTIME{}); }

}  // namespace

// Fields that fail validation return a default ClockTime. Otherwise instantMs is set for Once and
// NoClock, and from and until for Skipped and Twice.
ClockTime ReadClockTime(const platform::RecordingClock* clock, const SYSTEMTIME& fields)
{
    ClockTime time;
    if (!platform::IsValidSystemTime(fields)) return time;
    const std::int64_t local = platform::ToMillis1601(fields);
    if (clock == nullptr) {
        time.kind = ClockTime::Kind::NoClock;
        time.instantMs = local;
        return time;
    }
    // Each change shows the readings between its two offsets never (forward) or twice (back).
    for (std::size_t i = 0; i < clock->Changes.size(); ++i) {
        // Offsets[i] holds before change i and Offsets[i + 1] after it, so Offsets needs one entry
        // more than Changes. For a change at 01:00 with offsets going from +1 h to +2 h, before is
        // 02:00 and after is 03:00, so 02:30 is Skipped. With the offsets swapped, 02:30 is Twice.
        const std::int64_t change = clock->Changes[i];
        const std::int64_t before = change + clock->Offsets[i];
        const std::int64_t after = change + clock->Offsets[i + 1];
        const std::int64_t low = std::min(before, after);
        const std::int64_t high = std::max(before, after);
        // The range is half-open: in that example 02:00 is inside and 03:00 is already an ordinary
        // reading.
        if (local < low || local >= high) continue;
        time.kind = after > before ? ClockTime::Kind::Skipped : ClockTime::Kind::Twice;
        time.from = FieldsOf(low);
        time.until = FieldsOf(high);
        return time;
    }
    time.kind = ClockTime::Kind::Once;
    time.instantMs = clock->InstantsOfLocal(local).earlier;
    return time;
}

SYSTEMTIME ClockReadingAt(const platform::RecordingClock& clock, std::int64_t instantMs)
{
    return FieldsOf(clock.LocalMs(instantMs));
}

// Counts real time, not the difference of the readings: across that forward change, 01:30 to 03:30
// is one hour. The result is negative when to comes before from.
std::optional<std::int64_t> ElapsedOnClock(const platform::RecordingClock* clock, const SYSTEMTIME& from,
                                           const SYSTEMTIME& to)
{
    const ClockTime start = ReadClockTime(clock, from);
    const ClockTime end = ReadClockTime(clock, to);
    const auto single = [](const ClockTime& t) {
        return t.kind == ClockTime::Kind::Once || t.kind == ClockTime::Kind::NoClock;
    };
    if (!single(start) || !single(end)) return std::nullopt;
    return end.instantMs - start.instantMs;
}

namespace {

// The third field is the day of the week, so this is 1 January, a Thursday.
const std::int64_t kEpoch1970Ms = platform::ToMillis1601(SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0});

}  // namespace

long long ClockSeconds(const SYSTEMTIME& fields)
{
    const std::int64_t ms = platform::ToMillis1601(fields) - kEpoch1970Ms;
    // Rounds down on both sides of 1970, where plain division would round towards zero: -1 ms
    // gives -1, and -1001 ms gives -2.
    return static_cast<long long>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

SYSTEMTIME FromClockSeconds(long long seconds) { return FieldsOf(kEpoch1970Ms + static_cast<std::int64_t>(seconds) * 1000); }

Text RefusalOf(const ClockTime& time, const SYSTEMTIME& typed, TypedWhat what, double setpoint)
{
    if (time.kind == ClockTime::Kind::Skipped) {
        return {Ui("CLOCK_TIME_SKIPPED",
                   "%1 is a clock time the recording's clock skipped when it was put forward (%2 up to %3): no "
                   "moment has that time. Type a time before %2 or at %3 or later.",
                   {DateTime(typed), DateTime(time.from), DateTime(time.until)})};
    }
    if (time.kind != ClockTime::Kind::Twice) return {};
    // The window refuses such a time with the very words the report would.
    static const char* const kKeys[] = {"Error.RepeatedClockReportStart", "Error.RepeatedClockReportEnd",
                                        "Error.RepeatedClockStableStart"};
    // The enum's value is the index, so kKeys must keep the order of TypedWhat and gain an entry
    // with it.
    std::string text = Docwright::TranslateReportText(kKeys[static_cast<int>(what)]);
    Docwright::ReplaceAll(text, "$Time", Render(DateTime(typed)));
    Docwright::ReplaceAll(text, "$From", Render(DateTime(time.from)));
    Docwright::ReplaceAll(text, "$Until", Render(DateTime(time.until)));
    Docwright::ReplaceAll(text, "$Setpoint", Docwright::NumberToText(setpoint));
    return {Literal(std::move(text))};
}

std::optional<SYSTEMTIME> AdvisedBound(const ClockTime& time, TypedWhat what)
{
    if (time.kind != ClockTime::Kind::Twice) return std::nullopt;
    // Of the two bounds the refusal names, the one on the far side of the hour from the period:
    // the other would leave out the readings of the hour, both passes of it.
    if (what != TypedWhat::ReportStart) return time.until;
    // from is itself a repeated reading, so the bound steps back one second: 02:00:00 gives
    // 01:59:59. until needs no step, being outside the range.
    return FieldsOf(platform::ToMillis1601(time.from) - 1000);
}

Phrase ClockNotKnown()
{
    return Ui("CLOCK_NOT_KNOWN",
              "The clock the recording was kept by is not known until the data source is connected: the time is "
              "kept as typed, and is checked against that clock once Connect on the data source page has read it.");
}

}  // namespace VeskWizard
