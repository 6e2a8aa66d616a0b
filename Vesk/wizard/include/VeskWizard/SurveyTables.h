// What the channel, setpoint and stability pages do to the survey definition, without widgets.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Tessel/VeskReportDef.h"
#include "platform/systemtime.h"

namespace VeskWizard {

using Thermocouple = ReportTessel::VeskReportDef::Thermocouple;
using Setpoint = ReportTessel::VeskReportDef::Setpoint;
using StabilityStartDef = ReportTessel::VeskReportDef::StabilityStartDef;
using TemperatureRange = ReportTessel::VeskReportDef::TemperatureRange;
using DataSourceEntry = ReportTessel::VeskReportDef::DataSource;

// ---- channels ----------------------------------------------------------------------------------------

// One row of a channel tab.
struct ChannelRow {
    int slot = 0;  // DataSource::TYPE_DS1 or TYPE_DS2
    std::string channel;
    std::string serial;
};

// The tab's own entries of `tcList` (those of `type`), by sequence number.
std::vector<Thermocouple> TabEntries(const std::vector<Thermocouple>& tcList, int type);

// A thermocouple's number before and after a tab stored its rows.
struct Renumbering {
    int from = 0;
    int to = 0;
};

// Stores a tab's rows: the working entries keep the position comment of their place, every entry
// of `type` leaves `tcList` and the rows come back at its tail numbered 0 to n - 1. Entries of
// the other type stay where they were. Returns the old and new number of every entry that kept
// a row (the entry at row i is the one that was there).
std::vector<Renumbering> StoreTabRows(std::vector<Thermocouple>& tcList, std::vector<Thermocouple>& working, int type,
                                      const std::vector<ChannelRow>& rows);

// What names a thermocouple of `type` by its number follows it to its new number: the BAC5621
// pairs, the trend lines and (survey thermocouples) the correction factors. Those whose
// thermocouple lost its row go with it.
void FollowRenumbering(ReportTessel::VeskReportDef& def, int type, const std::vector<Renumbering>& renumbered);

// The same for a setpoint (renumbered from its old to its new row): its correction factors, trend
// lines and stability start follow it; those of a setpoint that lost its row go with it, so a
// setpoint added later in its place starts without them.
void FollowSetpointRenumbering(ReportTessel::VeskReportDef& def, const std::vector<Renumbering>& renumbered);

// Rows after the count is set to `count`: trailing rows go, new rows come at the end. On the
// survey tab (`assignChannels`) new row i takes the i-th available channel when there is one and
// data source 1 names its instrument and group; new rows take `slot`.
void SetChannelCount(std::vector<ChannelRow>& rows, int count, bool assignChannels, bool sourceNamed,
                     const std::vector<std::string>& available, int slot);

// The tags of a data source's instrument and group over a connection of their own; empty when
// the source cannot be opened or browsed. `failed` (may be null) tells which: true when a source
// that names its folder or archive, instrument and group could not be opened or browsed.
std::vector<std::string> FetchChannelNames(const DataSourceEntry& source, bool* failed = nullptr);

// ---- setpoints -------------------------------------------------------------------------------------

// The decimal number a typed text begins with ("." as separator whatever the locale, leading
// blanks skipped, trailing characters ignored; a minus sign or dash pasted from a document is a
// "-"); none when it does not begin with one ("nan", "inf" and hexadecimal are not numbers), when
// the number goes on after a comma ("1,5": no comma is taken as a separator) or when it is too
// large for a double.
std::optional<double> LeadingNumber(const std::string& text);

// A number typed into a table: its leading number, 0 when none ("." is the decimal separator
// whatever the process locale says).
double ReadNumber(const std::string& text);

struct Tolerances {
    double low = 0.0;
    double high = 0.0;
};
// The first temperature range holding `value`, or null when none does.
const TemperatureRange* ClassRangeOf(const std::vector<TemperatureRange>& ranges, double value);

// The band proposed for a setpoint: the first temperature range holding it, else 5 % either side
// and at least 10 wide.
Tolerances DefaultTolerances(const std::vector<TemperatureRange>& ranges, double value);

// The setpoints by sequence number.
std::vector<Setpoint> SortedSetpoints(const std::vector<Setpoint>& list);

// The equipment classes changed from `before` to `after`. A setpoint still holding the band the
// old classes proposed for it takes the band the new ones propose: the report judges it by the
// class it falls in. A band the engineer typed is kept. Returns the positions in `setpoints` of
// the kept bands the new classes would set otherwise, so the engineer can be told of them.
std::vector<std::size_t> FollowClassTolerances(std::vector<Setpoint>& setpoints,
                                               const std::vector<TemperatureRange>& before,
                                               const std::vector<TemperatureRange>& after);

// ---- stability criteria ------------------------------------------------------------------------------

// One criteria row: the setpoint it belongs to, its type and its start (type 0: the recording
// clock's reading as ClockSeconds gives it, kStartNotSet while the engineer has chosen none; type 1: the delay in minutes; type 2:
// nothing).
struct CriteriaRow {
    int spNumber = 0;
    int type = 0;
    long long startSeconds = 0;
    int delayMinutes = 0;
};

// The start of a Real Time row the engineer has not chosen a time for. It is stored as a start of
// all zero fields, which the check before a run refuses as not set (RealTimeStartSet).
constexpr long long kStartNotSet = 0;
// Whether a stored Real Time start is a time at all: not the "not set" marker (nor the zero start
// older pages stored).
constexpr bool RealTimeStartSet(const SYSTEMTIME& start) { return !platform::IsTimeNotSet(start); }


// The stability start types of a criteria row (the drop-down's item values): the survey's own.
using CriteriaType = ReportTessel::VeskReportDef::StabilityCriteria;
using enum ReportTessel::VeskReportDef::StabilityCriteria;

// The one rule for a delay, of the grid's cell and of the check before a run alike: whole minutes
// from 1 to 65535 (what the start's fields hold). A delay of 0 judges the setpoint on the instant
// its last thermocouple came within tolerance.
constexpr int kDelayMinMinutes = 1;
constexpr int kDelayMaxMinutes = 65535;
constexpr bool DelayAccepted(long long minutes) { return minutes >= kDelayMinMinutes && minutes <= kDelayMaxMinutes; }
// The delay a row starts with: that of the shipped sample survey.
constexpr int kDefaultDelayMinutes = 10;

// The start a row takes when it gets a type (a setpoint without a definition yet, or another type
// chosen in the grid): a delay is the default delay; a fixed start is not set, since no time but
// the engineer's reading of the recording is right for it (the check before a run refuses it
// until a time is picked).
CriteriaRow DefaultCriteria(int spNumber, int type);

// Rows for the setpoints (sorted), each an Elapsed Time start after the default delay unless a
// definition says otherwise; definitions of setpoints that do not exist are skipped.
std::vector<CriteriaRow> BuildCriteriaRows(const std::vector<Setpoint>& sortedSetpoints,
                                           const std::vector<StabilityStartDef>& defs);
// One definition per row.
std::vector<StabilityStartDef> StoreCriteriaRows(const std::vector<CriteriaRow>& rows);

// A delay typed into the grid: whole minutes DelayAccepted takes; none otherwise, so "-5" never
// becomes a delay of 65531 minutes, nor "0" one the run refuses.
std::optional<int> ParseDelay(const std::string& text);

// The general values: what the boxes show, and what a box's text stores. An unchanged text keeps
// the stored value, so showing and hiding the page never changes it.
std::string WholeNumberText(double value);
double StoredGeneralValue(const std::string& text, const std::string& shownText, double storedValue);

}  // namespace VeskWizard
