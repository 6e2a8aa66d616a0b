#include "Docwright/LeadIn.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "Docwright/SurveyCalc.h"
#include "platform/reading_gap.h"
#include "platform/systemtime.h"

namespace Docwright {

bool LostRecording(HdaFaultKind kind)
{
    return kind == HdaFaultKind::Damaged || kind == HdaFaultKind::Unreadable || kind == HdaFaultKind::Empty ||
           kind == HdaFaultKind::Interrupted || kind == HdaFaultKind::Missing || kind == HdaFaultKind::NoMemory;
}

namespace {

// Each ahead of this much after the start, for the step into it; the break rule needs no more.
constexpr std::int64_t kAfterStartMs = 10 * 60 * 1000;
// However long the furnace stays within the band before the start, the look reads no further back
// than this many holds: a start that far past the coming within is told with the earliest reading
// read, still a time within the stretch.
constexpr int kMostHolds = 64;
// Before a long hold, the look reads these two hours before the start first: they settle most
// starts (a thermocouple warm for its first minutes, a start an hour into a hold). A read costs
// about the same whatever its length (the folder is listed and opened each time), so one such
// read, not a ladder of them; what it holds of the whole group is what it costs in memory.
constexpr std::int64_t kShortMs = 2 * 60 * 60 * 1000;
// A stretch shorter than the hold settles a thermocouple only where the walk ends this many
// readings inside it: the break rule weighs the steps beside a step, and those must be the
// recording's own, not the stretch's edge.
constexpr std::size_t kInsideReadings = 3;

// A name's lent readings as the look walks them, the thermocouple's correction added.
class LookReadings {
public:
    LookReadings(const LeadInReadings& lent, double correction, std::vector<std::int64_t>& times)
        : lent_(lent), correction_(correction), times_(lent.Times)
    {
        // The plug-in's own list: its calendar fields count, as they are.
        if (lent.Records != nullptr) {
            times.resize(lent.Count);
            for (std::size_t i = 0; i < lent.Count; ++i) times[i] = platform::ToMillis1601(lent.Records[i].Time);
            times_ = times.data();
        }
    }
    std::size_t size() const { return lent_.Count; }
    std::int64_t At(std::size_t i) const { return times_[i]; }
    double Value(std::size_t i) const { return lent_.Values[i] + correction_; }  // NaN: marked bad
    // Calendar fields only for the readings the look tells.
    SYSTEMTIME Time(std::size_t i) const
    {
        if (lent_.Records != nullptr) return lent_.Records[i].Time;
        return platform::FromMillis1601(times_[i]).value_or(SYSTEMTIME{});
    }

private:
    const LeadInReadings& lent_;
    double correction_ = 0.0;
    const std::int64_t* times_ = nullptr;
};

// One thermocouple's answer over one window.
struct TagLook {
    LeadIn::Kind What = LeadIn::IN_PERIOD;
    bool Came = false;
    std::int64_t AtMs = 0;
    SYSTEMTIME At{};
    double Reading = 0.0;
    bool Within = false;
    bool ReadFurther = false;  // the answer lies before the window, in a stretch that goes on
    Fetchwell::ReadFault Break;
    std::string FirstFile;
    bool FilesMissing = false;
};

// The milliseconds of the clock fields of an instant, as the readings' times are; 0 stays 0.
std::int64_t LocalMsOf(const SurveyClock& clock, std::int64_t instant)
{
    std::int64_t local = 0;
    clock.LocalMsOfInstants(&instant, 1, &local);
    return local;
}

// A break of the plug-in's between `after` and `until` (ms of clock fields; after 0: from the
// window's start): a file lost or passed over there, never a recorder stop between whole files.
const Fetchwell::ReadFault* LostBetween(const std::vector<Fetchwell::ReadFault>& passed, std::int64_t after,
                                        std::int64_t until, const SurveyClock& clock)
{
    for (const Fetchwell::ReadFault& fault : passed) {
        if (!LostRecording(fault.Kind)) continue;
        // Files the recorder numbered one after the other, the first closed: it stopped, no more.
        if (fault.Kind == HdaFaultKind::Missing && !fault.PreviousFile.empty() && fault.NoneBetween) continue;
        // The last file's end with nothing after it says nothing of the stretch before the start.
        if (fault.Kind == HdaFaultKind::Missing && fault.NextStart == 0) continue;
        const std::int64_t stops = LocalMsOf(clock, fault.Time);
        const std::int64_t goesOn = fault.ResumesAt() != 0 ? LocalMsOf(clock, fault.ResumesAt()) : until;
        if (stops <= until && goesOn >= after && (after == 0 || stops >= after || goesOn > after)) return &fault;
    }
    return nullptr;
}

// `shortWindow`: the window is shorter than the hold, so it settles only what the readings well
// inside it settle; anything else is read again over a longer one (ReadFurther), and judged there
// as a window of a whole hold judges it.
TagLook LookAt(const LookReadings& readings, const std::vector<Fetchwell::ReadFault>& passed, std::int64_t fromMs,
               std::int64_t startMs, double low, double high, bool throughStretch, bool windowAtLimit,
               bool shortWindow, const SurveyClock& clock)
{
    TagLook look;
    // The good readings before the start, and the first one at or after it.
    std::vector<std::size_t> good;
    std::optional<std::size_t> ahead;
    bool badBefore = false;
    bool ascending = true;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const bool bad = std::isnan(readings.Value(i));
        if (i > 0 && readings.At(i) < readings.At(i - 1)) ascending = false;
        if (readings.At(i) < startMs) {
            if (bad) badBefore = true;
            else good.push_back(i);
        } else if (!bad && !ahead) {
            ahead = i;
        }
    }
    const auto further = [&] {
        look.ReadFurther = true;
        return look;
    };
    // A clock set back would make a short window's readings other than a longer one's last ones.
    if (shortWindow && (good.size() <= kInsideReadings || !ascending)) return further();
    // The step into the start runs to the period's first reading: from outside the band, the
    // furnace crosses somewhere up to it. From within the band it came there before the start,
    // however long the readings stop after: the step then runs to the start, or to a reading
    // shortly after it.
    const bool lastWithin = !good.empty() && InsideBand(readings.Value(good.back()), low, high);
    const std::int64_t into =
        ahead && (!lastWithin || readings.At(*ahead) - startMs <= kAfterStartMs) ? readings.At(*ahead) : startMs;
    const auto at = [&](std::size_t k) { return readings.At(good[k]); };
    const auto stepTo = [&](std::size_t k) -> std::int64_t { return k >= 1 && k < good.size() ? at(k) - at(k - 1) : 0; };
    std::int64_t afterStep = 0;
    if (ahead)
        for (std::size_t i = *ahead + 1; i < readings.size(); ++i)
            if (!std::isnan(readings.Value(i))) {
                afterStep = readings.At(i) - readings.At(*ahead);
                break;
            }
    if (good.empty()) {
        // Nothing before the start in the window: a file lost or passed over there, or readings
        // marked bad, cut the stretch; else the recording begins there.
        if (const Fetchwell::ReadFault* lost = LostBetween(passed, 0, into, clock)) {
            look.What = lost->Kind == HdaFaultKind::Missing && lost->PreviousFile.empty() ? LeadIn::BEGINS : LeadIn::BROKEN;
            look.Break = *lost;
            look.FirstFile = lost->PreviousFile.empty() ? lost->File : std::string();
            look.FilesMissing = lost->Kind == HdaFaultKind::Missing && lost->PreviousFile.empty() && lost->EarlierMissing;
            if (look.What == LeadIn::BEGINS && !look.FilesMissing) look.Break = {};
            return look;
        }
        if (badBefore) {
            look.What = LeadIn::BROKEN;
            look.Break.Kind = HdaFaultKind::Silent;
            if (ahead) look.Break.NextStart = look.Break.NextReading = clock.InstantMs(readings.Time(*ahead));
            return look;
        }
        look.What = LeadIn::BEGINS;
        return look;
    }
    const std::size_t last = good.size() - 1;
    const std::int64_t stepBefore = platform::IntervalBeside(stepTo(last), stepTo(last >= 1 ? last - 1 : 0));
    if (platform::IsReadingGap(into - at(last), stepBefore, afterStep)) {
        // What lies in the break is told by the files a read over a whole hold passed.
        if (shortWindow) return further();
        if (const Fetchwell::ReadFault* lost = LostBetween(passed, at(last), into, clock)) {
            look.What = LeadIn::BROKEN;
            look.Break = *lost;
            return look;
        }
        // Readings marked bad between the last good one and the start: what they held is not known.
        bool badBetween = false;
        for (std::size_t i = 0; i < readings.size() && !badBetween; ++i)
            badBetween = std::isnan(readings.Value(i)) && readings.At(i) > at(last) && readings.At(i) < into;
        if (badBetween) {
            look.What = LeadIn::BROKEN;
            look.Break.Kind = HdaFaultKind::Silent;
            look.Break.Time = clock.InstantMs(readings.Time(good[last]));
            if (ahead) look.Break.NextStart = look.Break.NextReading = clock.InstantMs(readings.Time(*ahead));
            return look;
        }
        // The recorder stopped: the recording that leads into the period begins there.
        look.What = LeadIn::BEGINS;
        return look;
    }
    // The stretch reaches the start: back through it to the furnace's latest coming within the band.
    look.Within = InsideBand(readings.Value(good[last]), low, high);
    if (!look.Within && !throughStretch) return look;
    std::optional<std::size_t> entry;
    bool walkedToWindow = false;
    std::size_t ended = 0;  // the reading the walk ended at
    for (std::size_t k = good.size(); k-- > 0;) {
        ended = k;
        const bool inside = InsideBand(readings.Value(good[k]), low, high);
        if (inside) entry = k;
        else if (entry) break;  // outside again before it: the coming within is found
        if (k == 0) {
            walkedToWindow = true;
            break;
        }
        // A break ends the stretch.
        const std::int64_t before = platform::IntervalBeside(stepTo(k - 1), stepTo(k >= 2 ? k - 2 : 0));
        const std::int64_t after = platform::IntervalBeside(stepTo(k + 1), stepTo(k + 2));
        if (platform::IsReadingGap(stepTo(k), before, after)) break;
    }
    if (shortWindow && (walkedToWindow || ended < kInsideReadings)) return further();
    // The stretch goes on before the window (no break between the window's start and its first
    // reading), and the answer may lie there: read further back.
    if (walkedToWindow && !windowAtLimit &&
        !platform::IsReadingGap(at(0) - fromMs, 0, platform::IntervalBeside(stepTo(1), stepTo(2)))) {
        look.ReadFurther = true;
        return look;
    }
    if (!entry) return look;
    look.Came = true;
    look.What = LeadIn::CAME_BEFORE;
    look.AtMs = at(*entry);
    look.At = readings.Time(good[*entry]);
    look.Reading = readings.Value(good[*entry]);
    return look;
}

}  // namespace

LeadIn LookBack(const LeadInReader& read, const std::vector<LeadInTag>& tags, const SYSTEMTIME& start,
                const SYSTEMTIME& end, double low, double high, std::int64_t holdMs, bool throughStretch,
                const SurveyClock& clock)
{
    LeadIn found;
    if (tags.empty()) return found;
    const std::int64_t startMs = platform::ToMillis1601(start);
    const std::int64_t window = std::max<std::int64_t>(holdMs, 10 * 60 * 1000);
    std::vector<TagLook> looks(tags.size());
    std::vector<bool> pending(tags.size(), true);
    // Where a window holds no reading from the start on, the read goes on ahead, four times further
    // each time, to the period's first readings: the files the recording begins in, or lost ones
    // before them, are told by a read that meets them.
    const std::int64_t endMs = std::max(platform::ToMillis1601(end), startMs + kAfterStartMs);
    std::int64_t aheadMs = kAfterStartMs;
    bool further = false;  // a tag asks to read further ahead
    // Two hours before the start first, where the hold is at least twice as long.
    bool shortWindow = window >= 2 * kShortMs;
    std::vector<std::int64_t> times;  // the times of a plug-in's own list
    for (int holds = 1; holds <= kMostHolds;) {
        std::vector<std::string> names;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (pending[i]) {
                names.push_back(tags[i].Name);
                which.push_back(i);
            }
        if (names.empty()) break;
        const std::int64_t fromMs = startMs - (shortWindow ? kShortMs : window * holds);
        const std::optional<SYSTEMTIME> from = platform::FromMillis1601(fromMs);
        const std::optional<SYSTEMTIME> to = platform::FromMillis1601(std::min(endMs, startMs + aheadMs));
        if (!from || !to) return found;
        const bool atEnd = startMs + aheadMs >= endMs;
        further = false;
        std::size_t told = 0;
        const auto each = [&](std::size_t n, const LeadInReadings& lent, const std::vector<Fetchwell::ReadFault>& passed) {
            if (n >= which.size()) return;
            ++told;
            const std::size_t i = which[n];
            const LookReadings readings(lent, tags[i].Correction, times);
            looks[i] = LookAt(readings, passed, fromMs, startMs, low, high, throughStretch,
                              !shortWindow && holds * 2 > kMostHolds, shortWindow, clock);
            pending[i] = looks[i].ReadFurther;
            // Readings that stop just before a start inside a damaged file's lost stretch would
            // seem to lead into it: the step into the start may run to the period's first reading,
            // which a read over the hold looks for ahead.
            bool noneAhead = true;
            for (std::size_t k = 0; k < readings.size() && noneAhead; ++k)
                noneAhead = readings.At(k) < startMs || std::isnan(readings.Value(k));
            if (noneAhead && !atEnd) {
                pending[i] = true;
                if (!shortWindow) further = true;
            }
        };
        if (!read(names, *from, *to, each) || told != names.size()) return found;
        if (shortWindow) shortWindow = false;
        else if (further) aheadMs *= 4;
        else holds *= 2;
    }
    // The earliest coming within of all thermocouples is told; else a break; else where the
    // recording begins; else the crossing lies in the period.
    const TagLook* came = nullptr;
    const TagLook* broken = nullptr;
    const TagLook* begins = nullptr;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const TagLook& look = looks[i];
        if (look.Came && (look.Within || throughStretch) && (came == nullptr || look.AtMs < came->AtMs)) {
            came = &look;
            found.Tag = tags[i].Name;
        }
        if (look.What == LeadIn::BROKEN && broken == nullptr) {
            broken = &look;
            found.BrokenTag = tags[i].Name;
        }
        if (look.What == LeadIn::BEGINS && (begins == nullptr || (look.FilesMissing && !begins->FilesMissing)))
            begins = &look;
        found.Within = found.Within || look.Within;
    }
    if (came != nullptr) {
        found.What = LeadIn::CAME_BEFORE;
        found.At = came->At;
        found.Reading = came->Reading;
    } else if (broken != nullptr) {
        found.What = LeadIn::BROKEN;
        found.Break = broken->Break;
    } else if (begins != nullptr) {
        found.What = LeadIn::BEGINS;
        found.FirstFile = begins->FirstFile;
        found.FilesMissing = begins->FilesMissing;
        found.Break = begins->Break;
    } else {
        found.What = LeadIn::IN_PERIOD;
    }
    return found;
}

LeadInReader ReadLeadInOn(Fetchwell::DataConnectionIfc& connection)
{
    return [&connection](const std::vector<std::string>& names, const SYSTEMTIME& from, const SYSTEMTIME& to,
                         const LeadInVisit& each) {
        SYSTEMTIME readFrom = from;
        SYSTEMTIME readTo = to;
        // All at once; where that fails, each on its own: a window the recording has no readings
        // in answers no readings, and one whose read stopped at damaged data answers where.
        const bool together = connection.PrecacheTagValues(&names, &readFrom, &readTo) == 0;
        // The plug-in's cache lent, its times as numbers: a window may hold days of one-second
        // readings of dozens of thermocouples, and the look needs calendar fields of a few.
        Fetchwell::SampleBuffer buffer;
        std::vector<Fetchwell::ReadFault> files;
        for (std::size_t n = 0; n < names.size(); ++n) {
            const std::string& name = names[n];
            files.clear();
            LeadInReadings got;
            const std::vector<std::string> one{name};
            const bool read = together || connection.PrecacheTagValues(&one, &readFrom, &readTo) == 0;
            if (read) {
                Fetchwell::TagSamples view;
                if (connection.ViewSingleTagValues(&view, &name, &readFrom, &readTo, &buffer) != 0) return false;
                got = {view.Times, view.Values, view.Records, view.Count};
            } else {
                Fetchwell::ReadFault stopped;
                if (connection.GetReadFault(&name, &stopped) == 0) files.push_back(std::move(stopped));
            }
            (void)connection.GetPassedFiles(&name, &files);
            each(n, got, files);
        }
        return true;
    };
}

LeadInReader ReadLeadInFrom(const Fetchwell::DataSourceConnectionParam& param)
{
    return [param](const std::vector<std::string>& names, const SYSTEMTIME& from, const SYSTEMTIME& to,
                   const LeadInVisit& each) {
        // A connection of its own for each window: the plug-in keeps one stretch of a tag.
        Fetchwell::UniqueConnection connection;
        if (Fetchwell::OpenOwnedConnection(&param, &connection) != 0 || connection == nullptr) return false;
        return ReadLeadInOn(*connection)(names, from, to, each);
    };
}

}  // namespace Docwright
