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

struct Reading {
    std::int64_t At = 0;
    double Value = 0.0;  // NaN: a reading the recorder marked bad
    SYSTEMTIME Time{};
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

bool Told(const SYSTEMTIME& t) { return t.wYear != 0; }

// A break of the plug-in's between `after` and `until` (ms; after 0: from the window's start):
// a file lost or passed over there, never a recorder stop between whole files.
const Fetchwell::ReadFault* LostBetween(const std::vector<Fetchwell::ReadFault>& passed, std::int64_t after,
                                        std::int64_t until)
{
    for (const Fetchwell::ReadFault& fault : passed) {
        if (!LostRecording(fault.Kind)) continue;
        // Files the recorder numbered one after the other, the first closed: it stopped, no more.
        if (fault.Kind == HdaFaultKind::Missing && !fault.PreviousFile.empty() && fault.NoneBetween) continue;
        // The last file's end with nothing after it says nothing of the stretch before the start.
        if (fault.Kind == HdaFaultKind::Missing && !Told(fault.NextStart)) continue;
        const std::int64_t stops = Told(fault.Time) ? platform::ToMillis1601(fault.Time) : 0;
        const std::int64_t goesOn = Told(fault.ResumesAt()) ? platform::ToMillis1601(fault.ResumesAt()) : until;
        if (stops <= until && goesOn >= after && (after == 0 || stops >= after || goesOn > after)) return &fault;
    }
    return nullptr;
}

TagLook LookAt(const std::vector<Reading>& readings, const std::vector<Fetchwell::ReadFault>& passed,
               std::int64_t fromMs, std::int64_t startMs, double low, double high, bool throughStretch, bool windowAtLimit)
{
    TagLook look;
    // The good readings before the start, and the first one at or after it.
    std::vector<std::size_t> good;
    std::optional<std::size_t> ahead;
    bool badBefore = false;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const bool bad = std::isnan(readings[i].Value);
        if (readings[i].At < startMs) {
            if (bad) badBefore = true;
            else good.push_back(i);
        } else if (!bad && !ahead) {
            ahead = i;
        }
    }
    // The step into the start runs to the period's first reading: from outside the band, the
    // furnace crosses somewhere up to it. From within the band it came there before the start,
    // however long the readings stop after: the step then runs to the start, or to a reading
    // shortly after it.
    const bool lastWithin = !good.empty() && InsideBand(readings[good.back()].Value, low, high);
    const std::int64_t into =
        ahead && (!lastWithin || readings[*ahead].At - startMs <= kAfterStartMs) ? readings[*ahead].At : startMs;
    const auto at = [&](std::size_t k) { return readings[good[k]].At; };
    const auto stepTo = [&](std::size_t k) -> std::int64_t { return k >= 1 && k < good.size() ? at(k) - at(k - 1) : 0; };
    std::int64_t afterStep = 0;
    if (ahead)
        for (std::size_t i = *ahead + 1; i < readings.size(); ++i)
            if (!std::isnan(readings[i].Value)) {
                afterStep = readings[i].At - readings[*ahead].At;
                break;
            }
    if (good.empty()) {
        // Nothing before the start in the window: a file lost or passed over there, or readings
        // marked bad, cut the stretch; else the recording begins there.
        if (const Fetchwell::ReadFault* lost = LostBetween(passed, 0, into)) {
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
            if (ahead) look.Break.NextStart = look.Break.NextReading = readings[*ahead].Time;
            return look;
        }
        look.What = LeadIn::BEGINS;
        return look;
    }
    const std::size_t last = good.size() - 1;
    const std::int64_t stepBefore = platform::IntervalBeside(stepTo(last), stepTo(last >= 1 ? last - 1 : 0));
    if (platform::IsReadingGap(into - at(last), stepBefore, afterStep)) {
        if (const Fetchwell::ReadFault* lost = LostBetween(passed, at(last), into)) {
            look.What = LeadIn::BROKEN;
            look.Break = *lost;
            return look;
        }
        // Readings marked bad between the last good one and the start: what they held is not known.
        const bool badBetween = std::any_of(readings.begin(), readings.end(), [&](const Reading& r) {
            return std::isnan(r.Value) && r.At > at(last) && r.At < into;
        });
        if (badBetween) {
            look.What = LeadIn::BROKEN;
            look.Break.Kind = HdaFaultKind::Silent;
            look.Break.Time = readings[good[last]].Time;
            if (ahead) look.Break.NextStart = look.Break.NextReading = readings[*ahead].Time;
            return look;
        }
        // The recorder stopped: the recording that leads into the period begins there.
        look.What = LeadIn::BEGINS;
        return look;
    }
    // The stretch reaches the start: back through it to the furnace's latest coming within the band.
    look.Within = InsideBand(readings[good[last]].Value, low, high);
    if (!look.Within && !throughStretch) return look;
    std::optional<std::size_t> entry;
    bool walkedToWindow = false;
    for (std::size_t k = good.size(); k-- > 0;) {
        const bool inside = InsideBand(readings[good[k]].Value, low, high);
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
    look.At = readings[good[*entry]].Time;
    look.Reading = readings[good[*entry]].Value;
    return look;
}

}  // namespace

LeadIn LookBack(const LeadInReader& read, const std::vector<LeadInTag>& tags, const SYSTEMTIME& start,
                const SYSTEMTIME& end, double low, double high, std::int64_t holdMs, bool throughStretch)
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
    for (int holds = 1; holds <= kMostHolds; holds = further ? holds : holds * 2) {
        std::vector<std::string> names;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (pending[i]) {
                names.push_back(tags[i].Name);
                which.push_back(i);
            }
        if (names.empty()) break;
        const std::int64_t fromMs = startMs - window * holds;
        const std::optional<SYSTEMTIME> from = platform::FromMillis1601(fromMs);
        const std::optional<SYSTEMTIME> to = platform::FromMillis1601(std::min(endMs, startMs + aheadMs));
        if (!from || !to) return found;
        const bool atEnd = startMs + aheadMs >= endMs;
        further = false;
        std::vector<std::vector<Fetchwell::DataValue>> values;
        std::vector<std::vector<Fetchwell::ReadFault>> passed;
        if (!read(names, *from, *to, values, passed) || values.size() != names.size()) return found;
        for (std::size_t n = 0; n < names.size(); ++n) {
            const std::size_t i = which[n];
            std::vector<Reading> readings;
            readings.reserve(values[n].size());
            for (const Fetchwell::DataValue& value : values[n])
                readings.push_back({platform::ToMillis1601(value.Time), value.Value + tags[i].Correction, value.Time});
            static const std::vector<Fetchwell::ReadFault> kNone;
            looks[i] = LookAt(readings, n < passed.size() ? passed[n] : kNone, fromMs, startMs, low, high,
                              throughStretch, holds * 2 > kMostHolds);
            pending[i] = looks[i].ReadFurther;
            // Readings that stop just before a start inside a damaged file's lost stretch would
            // seem to lead into it: the step into the start may run to the period's first reading.
            const bool noneAhead = std::none_of(readings.begin(), readings.end(), [&](const Reading& r) {
                return r.At >= startMs && !std::isnan(r.Value);
            });
            if (noneAhead && !atEnd) pending[i] = further = true;
        }
        if (further) aheadMs *= 4;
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
                         std::vector<std::vector<Fetchwell::DataValue>>& values,
                         std::vector<std::vector<Fetchwell::ReadFault>>& passed) {
        SYSTEMTIME readFrom = from;
        SYSTEMTIME readTo = to;
        // All at once; where that fails, each on its own: a window the recording has no readings
        // in answers no readings, and one whose read stopped at damaged data answers where.
        const bool together = connection.PrecacheTagValues(&names, &readFrom, &readTo) == 0;
        for (const std::string& name : names) {
            std::vector<Fetchwell::DataValue>& got = values.emplace_back();
            std::vector<Fetchwell::ReadFault>& files = passed.emplace_back();
            const std::vector<std::string> one{name};
            const bool read = together || connection.PrecacheTagValues(&one, &readFrom, &readTo) == 0;
            if (read && connection.GetSingleTagValues(&got, &name, &readFrom, &readTo) != 0) return false;
            if (!read) {
                Fetchwell::ReadFault stopped;
                if (connection.GetReadFault(&name, &stopped) == 0) files.push_back(std::move(stopped));
            }
            (void)connection.GetPassedFiles(&name, &files);
        }
        return true;
    };
}

LeadInReader ReadLeadInFrom(const Fetchwell::DataSourceConnectionParam& param)
{
    return [param](const std::vector<std::string>& names, const SYSTEMTIME& from, const SYSTEMTIME& to,
                   std::vector<std::vector<Fetchwell::DataValue>>& values,
                   std::vector<std::vector<Fetchwell::ReadFault>>& passed) {
        // A connection of its own for each window: the plug-in keeps one stretch of a tag.
        Fetchwell::UniqueConnection connection;
        if (Fetchwell::OpenOwnedConnection(&param, &connection) != 0 || connection == nullptr) return false;
        return ReadLeadInOn(*connection)(names, from, to, values, passed);
    };
}

}  // namespace Docwright
