// The survey-definition side of the channel, setpoint and stability pages.
#include "VeskWizard/SurveyTables.h"

#include "VeskWizard/RecordingTimes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "Fetchwell/Fetchwell.h"
#include "VeskWizard/DataSourceKinds.h"
#include "platform/c_locale.h"
#include "platform/systemtime.h"

namespace VeskWizard {

// Converts between the survey definition's lists and the rows the channel, setpoint and stability
// tables edit, and reads the numbers typed there. A tab takes its thermocouples out sorted by
// number, and storing them numbers them again from 0 by row position. That step hands back pairs
// of old and new numbers, which then have to be run through the lists that refer to thermocouples
// or setpoints by number, or those would point at the wrong entry. Tolerances, criteria and typed
// values get their defaults and parsing here too. The functions keep no state between calls and
// work on what they are given.
std::vector<Thermocouple> TabEntries(const std::vector<Thermocouple>& tcList, int type)
{
    std::vector<Thermocouple> out;
    for (const Thermocouple& tc : tcList) {
        if (tc.Type == type) out.push_back(tc);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Thermocouple& a, const Thermocouple& b) { return a.SequenceNumber < b.SequenceNumber; });
    return out;
}

// Rows and working entries match by index, and the old numbers are gathered before the second loop
// overwrites them. With working numbers 0, 2 and 5 and two rows, the result is 0 to 0 and 2 to 1;
// 5 gets no pair, which the Follow functions read as removed.
std::vector<Renumbering> StoreTabRows(std::vector<Thermocouple>& tcList, std::vector<Thermocouple>& working, int type,
                                      const std::vector<ChannelRow>& rows)
{
    std::vector<Renumbering> renumbered;
    for (std::size_t i = 0; i < working.size() && i < rows.size(); ++i)
        renumbered.push_back({working[i].SequenceNumber, static_cast<int>(i)});
    // Resizing, not rebuilding, lets an entry that stays keep the fields a row does not carry.
    working.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        working[i].Type = type;
        working[i].DataSourceType = rows[i].slot;
        working[i].SequenceNumber = static_cast<int>(i);
        working[i].Channel = rows[i].channel;
        working[i].Serial = rows[i].serial;
    }
    // The type's old entries are replaced as a whole and land at the end of the list, so position
    // in tcList says nothing; readers go by Type and SequenceNumber.
    std::erase_if(tcList, [type](const Thermocouple& tc) { return tc.Type == type; });
    tcList.insert(tcList.end(), working.begin(), working.end());
    return renumbered;
}

namespace {

// The new number of `old`; none when its row went. All at once from the old numbers, so two
// entries that swap numbers keep their own.
std::optional<int> NewNumber(const std::vector<Renumbering>& renumbered, int old)
{
    for (const Renumbering& r : renumbered)
        if (r.from == old) return r.to;
    return std::nullopt;
}

// Renumbers the field `number` picks of every entry; an entry whose number lost its row goes.
template <typename Entry, typename Pick>
void FollowNumbers(std::vector<Entry>& list, const std::vector<Renumbering>& renumbered, Pick number)
{
    std::vector<Entry> kept;
    // Each entry is a copy, so the list stays untouched until the kept entries replace it.
    for (Entry entry : list) {
        const std::optional<int> now = NewNumber(renumbered, number(entry));
        if (!now) continue;
        number(entry) = *now;
        kept.push_back(entry);
    }
    list = std::move(kept);
}

}  // namespace

// Carries new thermocouple numbers into the compare pairs, the trend lines and, for survey
// thermocouples, the correction lists. Call it once per StoreTabRows result: a second run would
// take new numbers for old ones.
void FollowRenumbering(ReportTessel::VeskReportDef& def, int type, const std::vector<Renumbering>& renumbered)
{
    const auto newNumber = [&renumbered](int old) { return NewNumber(renumbered, old); };
    const bool control = type == Thermocouple::TYPE_CONTROL;
    auto& pairs = def.BAC5621Analysis.CompareList;
    std::vector<ReportTessel::VeskReportDef::BAC5621Compare> keptPairs;
    for (auto pair : pairs) {
        // A pair names one survey and one control thermocouple; just the side of the renumbered
        // type changes, but losing that side drops the whole pair.
        int& number = control ? pair.CTcSequenceNumber : pair.TcSequenceNumber;
        const std::optional<int> now = newNumber(number);
        if (!now) continue;
        number = *now;
        keptPairs.push_back(pair);
    }
    pairs = std::move(keptPairs);
    std::vector<ReportTessel::VeskReportDef::TrendLine> keptLines;
    for (auto line : def.TrendLineList) {
        // Survey and control thermocouples are numbered separately, so a line of another type with
        // the same number means a different thermocouple and is kept as it is.
        if (line.TcType == type) {
            const std::optional<int> now = newNumber(line.TcSequenceNumber);
            if (!now) continue;
            line.TcSequenceNumber = *now;
        }
        keptLines.push_back(line);
    }
    def.TrendLineList = std::move(keptLines);
    // Correction factors belong to survey thermocouples only; those of a thermocouple that went
    // would otherwise come back on the next one added in its place.
    if (type == Thermocouple::TYPE_NORMAL)
        for (auto* list : {&def.TcCorrectionList, &def.InstrumentCorrectionList})
            FollowNumbers(*list, renumbered, [](auto& c) -> int& { return c.TcSequenceNumber; });
}

// The setpoint counterpart of FollowRenumbering. Trend lines are followed whatever their
// thermocouple type, since the setpoint number means the same for all of them; a setpoint without
// a pair takes its corrections, trend lines and stability start with it.
void FollowSetpointRenumbering(ReportTessel::VeskReportDef& def, const std::vector<Renumbering>& renumbered)
{
    for (auto* list : {&def.TcCorrectionList, &def.InstrumentCorrectionList})
        FollowNumbers(*list, renumbered, [](auto& c) -> int& { return c.SpSequenceNumber; });
    FollowNumbers(def.TrendLineList, renumbered, [](auto& line) -> int& { return line.SpSequenceNumber; });
    FollowNumbers(def.StabilityStartDefList, renumbered, [](auto& start) -> int& { return start.SpNumber; });
}

// Shrinking cuts rows from the end, and growing leaves the existing rows alone. From 2 rows to 4
// with three available names, assigning and a named source, row 2 gets the third name on DS1 and
// row 3 just the given slot.
void SetChannelCount(std::vector<ChannelRow>& rows, int count, bool assignChannels, bool sourceNamed,
                     const std::vector<std::string>& available, int slot)
{
    // A negative count is taken as 0; cast directly, it would become a huge size.
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    if (rows.size() >= n) {
        rows.resize(n);
        return;
    }
    for (std::size_t i = rows.size(); i < n; ++i) {
        ChannelRow row;
        row.slot = slot;
        if (assignChannels && i < available.size()) {
            row.slot = DataSourceEntry::TYPE_DS1;
            if (sourceNamed) row.channel = available[i];
        }
        rows.push_back(row);
    }
}

// Gives an empty list on failure. The failed flag, which may be null, is raised just when archive,
// instrument and group were all filled in, so a half-filled source is not reported as an error.
std::vector<std::string> FetchChannelNames(const DataSourceEntry& source, bool* failed)
{
    std::vector<std::string> names;
    const bool named = !source.CustomArchive.empty() && !source.InstrumentName.empty() && !source.GroupName.empty();
    if (failed != nullptr) *failed = false;
    const Fetchwell::DataSourceConnectionParam param =
        VeskWizard::ConnectionParam(VeskWizard::ShownDataSourceKind(source.SourceType), source.CustomArchive);
    Fetchwell::UniqueConnection connection;
    if (Fetchwell::OpenOwnedConnection(&param, &connection) != 0 || connection == nullptr ||
        connection->GetTagList(&source.InstrumentName, &source.GroupName, &names) != 0) {
        // A tag query that fails midway may have added names already; a partial list must not pass
        // for the full one.
        names.clear();
        if (failed != nullptr) *failed = named;
    }
    return names;
}

namespace {

// What a copy from a certificate PDF or a word processor gives in place of "-": the minus sign,
// the hyphens, the figure and en dashes, the small and the full-width hyphen-minus (UTF-8).
constexpr std::string_view kMinusSigns[] = {"\u2212", "\u2010", "\u2011", "\u2012",
                                            "\u2013", "\uFE63", "\uFF0D"};

}  // namespace

std::optional<double> LeadingNumber(const std::string& text)
{
    // A minus pasted from a certificate makes a negative number: refused, -0.5 could not be pasted.
    std::string plain = text;
    const std::size_t at = plain.find_first_not_of(" \t\n\v\f\r");
    if (at != std::string::npos)
        for (const std::string_view minus : kMinusSigns)
            if (plain.compare(at, minus.size(), minus) == 0) {
                plain.replace(at, minus.size(), "-");
                break;
            }
    // Decimal digits first: "nan", "inf" and "0x10" are words or hexadecimal to the engineer, and
    // a stored NaN or infinity would reach the report and the saved profile.
    const std::optional<double> value = platform::LeadingDecimal(plain);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    // A number that goes on after a comma ("1,5", "1,500") is a decimal comma or a thousands
    // separator, and which one the text does not say: read up to the comma, 1,5 became 1 without
    // a word. Refused, the engineer sees the text was not taken and types it with a point.
    const char* p = plain.data() + at;
    const char* const end = plain.data() + plain.size();
    // from_chars takes no leading plus, so the sign is stepped over by hand.
    if (*p == '-' || *p == '+') ++p;
    double ignored = 0.0;
    // Run for its end pointer alone: in "1,500" it stops at the comma, and the digit behind it
    // makes the text refused, while "20, approx" still reads as 20.
    const char* const after = std::from_chars(p, end, ignored, std::chars_format::general).ptr;
    if (after != end && *after == ',' && after + 1 != end && std::isdigit(static_cast<unsigned char>(after[1])))
        return std::nullopt;
    return value;
}

// Unreadable text and a typed 0 look the same here; a caller that must tell them apart uses
// LeadingNumber, as the voltage check of the energy trend does.
double ReadNumber(const std::string& text) { return LeadingNumber(text).value_or(0.0); }

// Both ends belong to a range and the first match wins: with 0 to 100 and 100 to 200, the value
// 100 gets the first. The pointer leads into the caller's vector and lasts no longer than its
// elements stay put.
const TemperatureRange* ClassRangeOf(const std::vector<TemperatureRange>& ranges, double value)
{
    for (const TemperatureRange& range : ranges) {
        if (range.From <= value && value <= range.To) return &range;
    }
    return nullptr;
}

// Without a class range the band is 5 percent of the magnitude either way, but at least 5: 400
// gives -20 and 20, while 60 would give -3 and 3, a width of 6, and so becomes -5 and 5.
Tolerances DefaultTolerances(const std::vector<TemperatureRange>& ranges, double value)
{
    if (const TemperatureRange* range = ClassRangeOf(ranges, value)) return {range->ToleranceLow, range->ToleranceHigh};
    Tolerances band{-0.05 * std::fabs(value), 0.05 * std::fabs(value)};
    if (band.high - band.low < 10.0) band = {-5.0, 5.0};
    return band;
}

// Moves setpoints still on the old default to the new one and returns the indexes, not the
// sequence numbers, of those left with tolerances of their own that differ from it. If a new range
// turns the default for 400 from 20 into 14, a setpoint at 20 follows, and one typed as 10 stays
// and is returned.
std::vector<std::size_t> FollowClassTolerances(std::vector<Setpoint>& setpoints,
                                               const std::vector<TemperatureRange>& before,
                                               const std::vector<TemperatureRange>& after)
{
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < setpoints.size(); ++i) {
        Setpoint& sp = setpoints[i];
        const Tolerances was = DefaultTolerances(before, sp.Value);
        const Tolerances now = DefaultTolerances(after, sp.Value);
        if (was.low == now.low && was.high == now.high) continue;
        // Both limits have to match exactly; one edited limit is enough to make the pair the
        // engineer's own.
        if (sp.ToleranceLow == was.low && sp.ToleranceHigh == was.high) {
            sp.ToleranceLow = now.low;
            sp.ToleranceHigh = now.high;
        } else if (sp.ToleranceLow != now.low || sp.ToleranceHigh != now.high) {
            kept.push_back(i);
        }
    }
    return kept;
}

std::vector<Setpoint> SortedSetpoints(const std::vector<Setpoint>& list)
{
    std::vector<Setpoint> out = list;
    std::stable_sort(out.begin(), out.end(),
                     [](const Setpoint& a, const Setpoint& b) { return a.SequenceNumber < b.SequenceNumber; });
    return out;
}

CriteriaRow DefaultCriteria(int spNumber, int type)
{
    CriteriaRow row;
    row.spNumber = spNumber;
    row.type = type;
    row.startSeconds = kStartNotSet;
    if (type == kCriteriaElapsedTime) row.delayMinutes = kDefaultDelayMinutes;
    return row;
}

// Each setpoint starts with the elapsed-time default, and the stored definitions then overwrite
// it; of two for the same setpoint the later wins.
std::vector<CriteriaRow> BuildCriteriaRows(const std::vector<Setpoint>& sortedSetpoints,
                                           const std::vector<StabilityStartDef>& defs)
{
    std::vector<CriteriaRow> rows;
    for (const Setpoint& sp : sortedSetpoints) rows.push_back(DefaultCriteria(sp.SequenceNumber, kCriteriaElapsedTime));
    for (const StabilityStartDef& def : defs) {
        // The stored number is used as an index, so the setpoints have to be numbered 0, 1, 2
        // without gaps for a definition to reach its own row.
        if (def.SpNumber < 0 || static_cast<std::size_t>(def.SpNumber) >= rows.size()) continue;
        CriteriaRow& row = rows[static_cast<std::size_t>(def.SpNumber)];
        // Any unknown stored type is shown as real time.
        row.type = def.CriteriaType == kCriteriaElapsedTime || def.CriteriaType == kCriteriaAnalysis ? def.CriteriaType
                                                                                                   : kCriteriaRealTime;
        row.delayMinutes = row.type == kCriteriaElapsedTime ? def.Start.wMinute : 0;
        row.startSeconds = row.type == kCriteriaRealTime && RealTimeStartSet(def.Start) ? ClockSeconds(def.Start) : kStartNotSet;
    }
    return rows;
}

// The inverse of BuildCriteriaRows. Analysis rows and real-time rows without a start keep an
// all-zero Start.
std::vector<StabilityStartDef> StoreCriteriaRows(const std::vector<CriteriaRow>& rows)
{
    std::vector<StabilityStartDef> defs;
    for (const CriteriaRow& row : rows) {
        StabilityStartDef def;
        def.SpNumber = row.spNumber;
        def.CriteriaType = row.type;
        def.Start = SYSTEMTIME{};
        if (row.type == kCriteriaRealTime && row.startSeconds != kStartNotSet) def.Start = FromClockSeconds(row.startSeconds);
        if (row.type == kCriteriaElapsedTime) {
            const auto delay = static_cast<std::uint16_t>(row.delayMinutes);
            // The delay goes into all three fields as plain minutes, not as a clock time;
            // BuildCriteriaRows reads it back from wMinute.
            def.Start.wHour = delay;
            def.Start.wMinute = delay;
            def.Start.wSecond = delay;
        }
        defs.push_back(def);
    }
    return defs;
}

std::optional<int> ParseDelay(const std::string& text)
{
    // Five digits at most keep the sum below 100000, so the int cannot overflow before
    // DelayAccepted judges the range.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (!DelayAccepted(value)) return std::nullopt;
    return value;
}

// Cuts towards zero, without rounding: 99.9 gives "99" and -0.5 gives "0". The value has to be
// finite and fit a long long, or the cast is undefined.
std::string WholeNumberText(double value)
{
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

// Text left as shown returns the stored value with its full precision: 399.96 shown as "400" stays
// 399.96 and is not rounded by a mere visit to the page.
double StoredGeneralValue(const std::string& text, const std::string& shownText, double storedValue)
{
    if (text == shownText) return storedValue;
    return ReadNumber(text);
}

}  // namespace VeskWizard
