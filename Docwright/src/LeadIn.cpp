#include "Docwright/LeadIn.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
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

// A name's lent readings as the look walks them, the thermocouple's correction added: one
// window's, lent in parts (in time order) where a longer window read only what lay before the
// last one's.
class LookReadings {
public:
    LookReadings(const LeadInReadings* parts, std::size_t count, double correction) : correction_(correction)
    {
        for (std::size_t p = 0; p < count; ++p) {
            if (parts[p].Count == 0) continue;
            parts_.push_back(&parts[p]);
            begins_.push_back(size_);
            size_ += parts[p].Count;
        }
        if (!parts_.empty()) Seek(0);
    }
    std::size_t size() const { return size_; }
    std::int64_t At(std::size_t i) const
    {
        if (i - first_ >= count_) Seek(i);
        return times_[i - first_];
    }
    double Value(std::size_t i) const  // NaN: marked bad
    {
        if (i - first_ >= count_) Seek(i);
        return values_[i - first_] + correction_;
    }

private:
    // The walks go reading by reading, so the part of the last reading asked mostly holds the
    // next: its place and arrays are at hand, and only a reading outside it looks the part up.
    void Seek(std::size_t i) const
    {
        const std::size_t p =
            static_cast<std::size_t>(std::upper_bound(begins_.begin(), begins_.end(), i) - begins_.begin()) - 1;
        first_ = begins_[p];
        count_ = parts_[p]->Count;
        times_ = parts_[p]->Times;
        values_ = parts_[p]->Values;
    }

    std::vector<const LeadInReadings*> parts_;
    std::vector<std::size_t> begins_;
    std::size_t size_ = 0;
    mutable std::size_t first_ = 0;  // the part at hand: its first reading's place, its count
    mutable std::size_t count_ = 0;
    mutable const std::int64_t* times_ = nullptr;
    mutable const double* values_ = nullptr;
    double correction_ = 0.0;
};

// One thermocouple's answer over one window.
struct TagLook {
    LeadIn::Kind What = LeadIn::IN_PERIOD;
    bool Came = false;
    std::int64_t AtMs = 0;
    double Reading = 0.0;
    bool Within = false;
    bool ReadFurther = false;  // the answer lies before the window, in a stretch that goes on
    Fetchwell::ReadFault Break;
    std::string FirstFile;
    bool FilesMissing = false;
    // BEGINS at a stretch without readings that no file's fault explains: from the last reading
    // before it (0: the window's start) to the first after it, where the recorder may have gone
    // on recording the group's other channels.
    bool Unexplained = false;
    std::int64_t GapFrom = 0;
    std::int64_t GapUntil = 0;
    // A step into the period's first reading longer than the recording interval (GapFrom to
    // GapUntil), no break by the rules of lost readings; StepMarked: readings marked bad lent there.
    bool LongStep = false;
    bool StepMarked = false;
    std::int64_t StepInterval = 0;  // the recording interval before it
};

// A break of the plug-in's between `after` and `until` (instants; after 0: from the window's
// start): a file lost or passed over there, never a recorder stop between whole files.
const Fetchwell::ReadFault* LostBetween(const std::vector<Fetchwell::ReadFault>& passed, std::int64_t after,
                                        std::int64_t until)
{
    for (const Fetchwell::ReadFault& fault : passed) {
        if (!LostRecording(fault.Kind)) continue;
        // Files the recorder numbered one after the other, the first closed: it stopped, no more.
        if (fault.Kind == HdaFaultKind::Missing && !fault.PreviousFile.empty() && fault.NoneBetween) continue;
        // The last file's end with nothing after it says nothing of the stretch before the start.
        if (fault.Kind == HdaFaultKind::Missing && fault.NextStart == 0) continue;
        const std::int64_t stops = fault.Time;
        const std::int64_t goesOn = fault.ResumesAt() != 0 ? fault.ResumesAt() : until;
        if (stops <= until && goesOn >= after && (after == 0 || stops >= after || goesOn > after)) return &fault;
    }
    return nullptr;
}

// `shortWindow`: the window is shorter than the hold, so it settles only what the readings well
// inside it settle; anything else is read again over a longer one (ReadFurther), and judged there
// as a window of a whole hold judges it.
TagLook LookAt(const LookReadings& readings, const std::vector<Fetchwell::ReadFault>& passed, std::int64_t fromMs,
               std::int64_t startMs, double low, double high, bool throughStretch, bool windowAtLimit,
               bool shortWindow)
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
            if (ahead) look.Break.NextStart = look.Break.NextReading = readings.At(*ahead);
            return look;
        }
        look.What = LeadIn::BEGINS;
        look.Unexplained = true;
        look.GapFrom = fromMs;
        look.GapUntil = into;
        return look;
    }
    const std::size_t last = good.size() - 1;
    const std::int64_t stepBefore = platform::IntervalBeside(stepTo(last), stepTo(last >= 1 ? last - 1 : 0));
    if (platform::IsReadingGap(into - at(last), stepBefore, afterStep)) {
        // What lies in the break is told by the files a read over a whole hold passed.
        if (shortWindow) return further();
        if (const Fetchwell::ReadFault* lost = LostBetween(passed, at(last), into)) {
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
            look.Break.Time = at(last);
            if (ahead) look.Break.NextStart = look.Break.NextReading = readings.At(*ahead);
            return look;
        }
        // The recorder stopped: the recording that leads into the period begins there, unless
        // the group's other channels go on through the stretch (asked once for all thermocouples).
        look.What = LeadIn::BEGINS;
        look.Unexplained = true;
        look.GapFrom = at(last);
        look.GapUntil = into;
        return look;
    }
    // A step into the period's first reading longer than the recording interval, no break by the
    // rules of lost readings: the caller tells whether the channel alone lacks readings there.
    if (ahead && into == readings.At(*ahead) && stepBefore > 0 && into - at(last) > stepBefore) {
        bool badBetween = false;
        for (std::size_t i = good[last] + 1; i < *ahead && !badBetween; ++i) badBetween = std::isnan(readings.Value(i));
        look.LongStep = true;
        look.StepMarked = badBetween;
        look.GapFrom = at(last);
        look.GapUntil = into;
        look.StepInterval = stepBefore;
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
    look.Reading = readings.Value(good[*entry]);
    return look;
}

// A window never shorter than this, however short the hold.
constexpr std::int64_t kLeastWindowMs = 10 * 60 * 1000;

}  // namespace

std::int64_t LeadInFirstWindowMs(std::int64_t holdMs)
{
    const std::int64_t window = std::max(holdMs, kLeastWindowMs);
    // Two hours before the start first, where the hold is at least twice as long.
    return window >= 2 * kShortMs ? kShortMs : window;
}

LeadIn LookBack(const LeadInReader& read, const std::vector<LeadInTag>& tags, std::int64_t startMs, std::int64_t end,
                double low, double high, std::int64_t holdMs, bool throughStretch, const SurveyClock& clock)
{
    LeadIn found;
    if (tags.empty() || !read.Read || startMs <= 0) return found;
    const std::int64_t window = std::max(holdMs, kLeastWindowMs);
    std::vector<TagLook> looks(tags.size());
    std::vector<bool> pending(tags.size(), true);
    // Where a window holds no reading from the start on, the read goes on ahead, four times further
    // each time, to the period's first readings: the files the recording begins in, or lost ones
    // before them, are told by a read that meets them.
    const std::int64_t endMs = std::max(end, startMs + kAfterStartMs);
    std::int64_t aheadMs = kAfterStartMs;
    bool further = false;  // a tag asks to read further ahead
    // The first window is the one a report's own read is made to cover (LeadInFirstWindowMs).
    const std::int64_t firstMs = LeadInFirstWindowMs(holdMs);
    bool shortWindow = firstMs < window;
    // A thermocouple's readings of its last window, where the read lent them to keep, told no
    // break and lent them in order: a longer window then reads only the stretch before them. A
    // file missing or not closed meets a longer window exactly where it meets one of its two
    // parts, so the parts' readings and breaks are the whole window's.
    struct Held {
        std::int64_t From = 0;  // 0: nothing held
        std::int64_t To = 0;
        std::vector<LeadInReadings> Parts;  // in time order, each with its Keep
    };
    std::vector<Held> held(tags.size());
    for (int holds = 1; holds <= kMostHolds;) {
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (pending[i]) which.push_back(i);
        if (which.empty()) break;
        const std::int64_t fromMs = startMs - (shortWindow ? firstMs : window * holds);
        const std::int64_t toMs = std::min(endMs, startMs + aheadMs);
        if (fromMs <= 0) return found;
        const bool atEnd = startMs + aheadMs >= endMs;
        further = false;
        const auto judge = [&](std::size_t i, const LeadInReadings* parts, std::size_t count,
                               const std::vector<Fetchwell::ReadFault>& passed) {
            const LookReadings readings(parts, count, tags[i].Correction);
            looks[i] = LookAt(readings, passed, fromMs, startMs, low, high, throughStretch,
                              !shortWindow && holds * 2 > kMostHolds, shortWindow);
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
        // Reads `of` (places in `tags`) over readFrom..readTo; `took` is handed each one's readings
        // and breaks. False when the source failed or left a name untold.
        const auto readEach = [&](const std::vector<std::size_t>& of, std::int64_t readFrom, std::int64_t readTo,
                                  const auto& took) {
            std::vector<std::string> names;
            for (const std::size_t i : of) names.push_back(tags[i].Name);
            std::size_t told = 0;
            const auto each = [&](std::size_t n, const LeadInReadings& lent, const std::vector<Fetchwell::ReadFault>& passed) {
                if (n >= of.size()) return;
                ++told;
                took(of[n], lent, passed);
            };
            return read.Read(names, readFrom, readTo, clock, each) && told == names.size();
        };
        // Those held over the rest of this window read only what lies before, by where it begins.
        std::map<std::int64_t, std::vector<std::size_t>> before;
        std::vector<std::size_t> whole;
        for (const std::size_t i : which) {
            if (held[i].From > fromMs && held[i].To == toMs) before[held[i].From].push_back(i);
            else whole.push_back(i);
        }
        for (const auto& entry : before) {
            // Named, not bound: clang before 16 lets no lambda capture a structured binding.
            const std::int64_t heldFrom = entry.first;
            const std::vector<std::size_t>& of = entry.second;
            const auto joined = [&](std::size_t i, const LeadInReadings& lent, const std::vector<Fetchwell::ReadFault>& passed) {
                Held& kept = held[i];
                // Files missing or not closed are told by where their stretch lies, the same in a
                // part as in the whole window; a read that stopped at damage, or lent nothing (it
                // may have met no file at all), is not.
                bool joins = lent.Count > 0;
                for (const Fetchwell::ReadFault& fault : passed)
                    joins = joins && (fault.Kind == HdaFaultKind::Missing || fault.Kind == HdaFaultKind::Interrupted);
                for (std::size_t k = 0; k < lent.Count && joins; ++k)
                    joins = (k == 0 || lent.Times[k] > lent.Times[k - 1]) && lent.Times[k] < heldFrom;
                if (!joins) {
                    // Whatever the stretch holds is told as a read of the whole window tells it.
                    kept = Held{};
                    whole.push_back(i);
                    return;
                }
                kept.Parts.insert(kept.Parts.begin(), lent);
                kept.From = fromMs;
                judge(i, kept.Parts.data(), kept.Parts.size(), passed);
                // Readings lent for the call only, or a window with breaks, are read whole next time.
                if (!pending[i] || !passed.empty() || lent.Keep == nullptr) kept = Held{};
            };
            if (!readEach(of, fromMs, heldFrom - 1, joined)) return found;
        }
        if (!whole.empty()) {
            std::sort(whole.begin(), whole.end());
            const auto readWhole = [&](std::size_t i, const LeadInReadings& lent, const std::vector<Fetchwell::ReadFault>& passed) {
                judge(i, &lent, 1, passed);
                Held& kept = held[i];
                kept = Held{};
                if (!pending[i] || lent.Keep == nullptr || !passed.empty() ||
                    !std::is_sorted(lent.Times, lent.Times + lent.Count) || (lent.Count > 0 && lent.Times[0] < fromMs))
                    return;
                kept.From = fromMs;
                kept.To = toMs;
                kept.Parts.push_back(lent);
            };
            if (!readEach(whole, fromMs, toMs, readWhole)) return found;
        }
        if (shortWindow) shortWindow = false;
        else if (further) aheadMs *= 4;
        else holds *= 2;
    }
    // A stretch without a thermocouple's readings that no file explains: where the rest of the
    // group has readings there, the recorder went on and this channel's readings were marked bad
    // (or it had none). What the furnace did then is not known: no recording begins there.
    if (read.Marked) {
        std::vector<std::string> names;
        std::vector<std::size_t> which;
        std::int64_t from = 0;
        std::int64_t until = 0;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            const TagLook& look = looks[i];
            if (look.What != LeadIn::BEGINS || !look.Unexplained) continue;
            names.push_back(tags[i].Name);
            which.push_back(i);
            from = from == 0 ? look.GapFrom : std::min(from, look.GapFrom);
            until = std::max(until, look.GapUntil);
        }
        if (!names.empty() && from > 0 && until > from)
            for (const LeadInMarked& marked : read.Marked(names, from, until, clock)) {
                if (marked.Name >= which.size()) continue;
                TagLook& look = looks[which[marked.Name]];
                const Fetchwell::ReadFault& stretch = marked.Stretch;
                const std::int64_t stops = stretch.Time != 0 ? stretch.Time : from;
                const std::int64_t goesOn = stretch.ResumesAt() != 0 ? stretch.ResumesAt() : until;
                if (look.What != LeadIn::BEGINS || stops >= look.GapUntil || goesOn <= look.GapFrom) continue;
                look.What = LeadIn::BROKEN;
                look.Break = {};
                look.Break.Kind = HdaFaultKind::Silent;
                look.Break.Time = stretch.Time;
                look.Break.NextStart = stretch.NextStart;
                look.Break.NextReading = stretch.NextReading;
                look.FirstFile.clear();
                look.FilesMissing = false;
            }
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
        if (look.What == LeadIn::IN_PERIOD && look.LongStep && found.StepTag.empty()) {
            found.StepTag = tags[i].Name;
            found.StepFrom = look.GapFrom;
            found.StepUntil = look.GapUntil;
            found.StepMarked = look.StepMarked;
            found.StepInterval = look.StepInterval;
        }
        found.Within = found.Within || look.Within;
    }
    if (came != nullptr) {
        found.What = LeadIn::CAME_BEFORE;
        found.At = came->AtMs;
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

LeadIn LookBack(const LeadInReader& read, const std::vector<LeadInTag>& tags, const SYSTEMTIME& start,
                const SYSTEMTIME& end, double low, double high, std::int64_t holdMs, bool throughStretch,
                const SurveyClock& clock)
{
    return LookBack(read, tags, clock.InstantMs(start), clock.InstantMs(end), low, high, holdMs, throughStretch, clock);
}

namespace {

// Readings lent with their clock fields only (a plug-in that cannot lend instants), made the
// instants they were recorded at: in recorded order, a reading of the hour the clock shows twice
// that comes before a reading of an earlier instant was recorded in the hour's first pass. Copied
// into `times` and `values`, ascending.
void InstantsOfFields(const Fetchwell::TagSamples& view, const SurveyClock& clock, std::vector<std::int64_t>& times,
                      std::vector<double>& values)
{
    const std::size_t n = view.Count;
    std::vector<std::int64_t> local(n);
    for (std::size_t i = 0; i < n; ++i)
        local[i] = view.Records != nullptr ? platform::ToMillis1601(view.Records[i].Time) : view.Times[i];
    times.resize(n);
    clock.InstantsOfLocalMs(local.data(), n, times.data());
    values.assign(view.Values, view.Values + n);
    if (n == 0) return;
    const std::optional<SYSTEMTIME> first = platform::FromMillis1601(local.front());
    const std::optional<SYSTEMTIME> last = platform::FromMillis1601(local.back());
    if (first && last)
        if (const std::optional<RepeatedHour> hour = clock.RepeatedHourIn(*first, *last)) {
            const std::int64_t from = platform::ToMillis1601(hour->From);
            const std::int64_t until = platform::ToMillis1601(hour->Until);
            for (std::size_t i = n - 1; i-- > 0;)
                if (local[i] >= from && local[i] < until && times[i] >= times[i + 1]) times[i] -= until - from;
        }
    if (std::is_sorted(times.begin(), times.end())) return;
    // A clock set back by hand: the readings in the order of their instants.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
    std::vector<std::int64_t> sortedTimes(n);
    std::vector<double> sortedValues(n);
    for (std::size_t i = 0; i < n; ++i) {
        sortedTimes[i] = times[order[i]];
        sortedValues[i] = values[order[i]];
    }
    times.swap(sortedTimes);
    values.swap(sortedValues);
}

}  // namespace

namespace {

// Reads `names` on `connection`; readings lent from its cache carry `keep`, which holds them.
// `preRead`: every name is pre-read over the window, so nothing is asked of the plug-in but its
// views (a plug-in may read a tag again when asked to pre-read it, and lose the longer stretch).
bool ReadOn(Fetchwell::DataConnectionIfc& connection, const std::shared_ptr<const void>& keep, bool preRead,
            const std::vector<std::string>& names, std::int64_t fromMs, std::int64_t toMs, const SurveyClock& clock,
            const LeadInVisit& each)
{
    // The plug-in is asked by clock fields; those of the first and last instant take in every
    // reading between, also over the hour a clock shows twice.
    SYSTEMTIME readFrom = clock.Fields(fromMs);
    SYSTEMTIME readTo = clock.Fields(toMs);
    // All at once; where that fails, each on its own: a window the recording has no readings
    // in answers no readings, and one whose read stopped at damaged data answers where.
    const bool together = preRead || connection.PrecacheTagValues(&names, &readFrom, &readTo) == 0;
    Fetchwell::SampleBuffer buffer;
    std::vector<std::int64_t> times;
    std::vector<double> values;
    std::vector<Fetchwell::ReadFault> files;
    for (std::size_t n = 0; n < names.size(); ++n) {
        const std::string& name = names[n];
        files.clear();
        LeadInReadings got;
        const std::vector<std::string> one{name};
        const bool read = together || connection.PrecacheTagValues(&one, &readFrom, &readTo) == 0;
        if (read) {
            // The plug-in's cache lent on the instants its readings were recorded at.
            Fetchwell::TagSamples view;
            if (connection.ViewSingleTagInstants(&view, &name, fromMs, toMs) == 0) {
                got = {view.Times, view.Values, view.Count, keep};
            } else {
                if (connection.ViewSingleTagValues(&view, &name, &readFrom, &readTo, &buffer) != 0) return false;
                InstantsOfFields(view, clock, times, values);
                got = {times.data(), values.data(), times.size(), nullptr};
            }
        } else {
            Fetchwell::ReadFault stopped;
            if (connection.GetReadFault(&name, &stopped) == 0) files.push_back(std::move(stopped));
        }
        (void)connection.GetPassedFiles(&name, &files);
        each(n, got, files);
    }
    return true;
}

}  // namespace

LeadInReader ReadLeadInOn(Fetchwell::DataConnectionIfc& connection, bool preRead)
{
    LeadInReader reader;
    // Its cache is the caller's, which may read it over another stretch: lent for the call only,
    // unless the caller pre-read it for the look and reads it no more while the look runs (a
    // report's own read), when it holds the readings for the look's longer windows as well.
    reader.Read = [&connection, preRead](const std::vector<std::string>& names, std::int64_t fromMs,
                                         std::int64_t toMs, const SurveyClock& clock, const LeadInVisit& each) {
        const std::shared_ptr<const void> keep =
            preRead ? std::shared_ptr<const void>(&connection, [](const void*) {}) : nullptr;
        return ReadOn(connection, keep, preRead, names, fromMs, toMs, clock, each);
    };
    reader.Marked = [&connection](const std::vector<std::string>& names, std::int64_t fromMs, std::int64_t toMs,
                                  const SurveyClock& clock) {
        // The plug-in's data check tells a channel without readings while its group's others have
        // theirs from a recorder that paused.
        std::vector<LeadInMarked> marked;
        SYSTEMTIME from = clock.Fields(fromMs);
        SYSTEMTIME to = clock.Fields(toMs);
        std::vector<Fetchwell::TagDataError> errors;
        if (connection.DoDataAnalysis(&names, &from, &to, &errors) != 0) return marked;
        for (const Fetchwell::TagDataError& error : errors) {
            if (error.Code != 2 || error.Fault.Kind != HdaFaultKind::Silent) continue;
            const auto name = std::find(names.begin(), names.end(), error.Tag);
            if (name != names.end())
                marked.push_back({static_cast<std::size_t>(name - names.begin()), error.Fault});
        }
        return marked;
    };
    return reader;
}

LeadInReader ReadLeadInFrom(const Fetchwell::DataSourceConnectionParam& param)
{
    // A connection of its own for each window: the plug-in keeps one stretch of a tag.
    const auto open = [param] {
        auto connection = std::make_shared<Fetchwell::UniqueConnection>();
        if (Fetchwell::OpenOwnedConnection(&param, connection.get()) != 0 || *connection == nullptr) connection.reset();
        return connection;
    };
    LeadInReader reader;
    reader.Read = [open](const std::vector<std::string>& names, std::int64_t fromMs, std::int64_t toMs,
                         const SurveyClock& clock, const LeadInVisit& each) {
        // The connection lives on while a reading it lent is kept.
        const auto connection = open();
        return connection != nullptr && ReadOn(**connection, connection, false, names, fromMs, toMs, clock, each);
    };
    reader.Marked = [open](const std::vector<std::string>& names, std::int64_t fromMs, std::int64_t toMs,
                           const SurveyClock& clock) {
        const auto connection = open();
        return connection != nullptr ? ReadLeadInOn(**connection).Marked(names, fromMs, toMs, clock)
                                     : std::vector<LeadInMarked>{};
    };
    return reader;
}

}  // namespace Docwright
