// The data source page's rules without its widgets: what Connect checks first and how a failure is
// explained, which message follows what the source answered, how the report period follows the
// data, and what the page stores in the survey.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Docwright/SurveyCalc.h"
#include "Fetchwell/Fetchwell.h"
#include "Tessel/VeskReportDef.h"
#include "VeskCore/SurveyData.h"
#include "VeskWizard/DataSourceKinds.h"
#include "VeskWizard/DataSourceModel.h"
#include "VeskWizard/Notice.h"
#include "platform/wintypes.h"

namespace VeskWizard {

// The message that names what is wrong with a source's path (%1) and what to choose instead; for
// Unknown (the path looks right, the plug-ins refused it all the same) the kind's own. The default
// path missing is told apart: the ... button stays shut until the engineer chooses a path of their
// own, so that message says to make that choice (%1, its caption) first; the failure has named the
// path already.
KindText SourceFaultMessage(SourceFault fault, const DataSourceKind& kind, bool ownPathChosen = true);

// The check before Connect: the message that stops it (no path given), none when it may go on.
std::optional<KindText> CheckBeforeConnect(const DataSourceKind& kind, const std::string& path);

// What a failed Connect is explained with: the library that could not be loaded, when one was met
// and the path looks right; else what is wrong with the path (the lock, when a request failed
// while another program held the source locked). The kind's diagnosis may wait the read time limit
// on a share that stopped answering (at once when the plug-in's look is still held there): it is
// run off the GUI thread.
struct ConnectFailure {
    SourceFault fault = SourceFault::Unknown;
    bool namesLoadProblem = false;
};
ConnectFailure ExplainFailedConnect(const DataSourceKind& kind, const std::string& path, bool locked,
                                    bool loadProblemKnown);
// What follows the kind's connect-failed text: the path where the kind names it, then the
// explanation on a line of its own.
std::string ConnectFailedDetail(const DataSourceKind& kind, const std::string& path, const std::string& why);

// Whether the page shows the kind's default path for a stored entry (a kind with one, and an entry
// that does not use a path of its own); else the entry's own path.
bool ShowsDefaultPath(const DataSourceKind& kind, int useCustomArchive);
// Whether the path can be typed and browsed: always for a kind without a default path, else when
// the engineer chose a path of their own.
bool PathEditable(const DataSourceKind& kind, bool ownPathChosen);
// Whether a change from kind `from` to `to` empties the path: the path shown was the program's own
// default (not one the engineer chose), which means nothing to a kind without a default.
bool ClearsPathOnKindChange(const DataSourceKind& from, bool defaultChosen, const std::string& path,
                            const DataSourceKind& to);

// What the read of a group's span tells about the group's data, for data of a time period.
enum class SpanOutcome {
    NotRead,     // not asked for the group shown (a cancelled reading): no failure of the data
    Unreadable,  // the request failed, or the span has neither a first nor a last time
    Read,        // the span's valid bounds are the report period
};
SpanOutcome SpanOf(int availabilityResult, bool forGroupShown, const Fetchwell::DataAvailabilityInfo& span);
// The group's record interval as the history plug-ins report it (milliseconds), as the engineer
// reads it: in whole minutes or seconds where it is some, else in milliseconds, with the unit.
// Empty when the plug-in could not tell (none, or less).
std::string RecordIntervalText(int milliseconds);

// After Connect listed the source's instruments: the instrument the page shows. The survey's own
// stays; a survey that names none takes the source's only one. `picked`: Connect chose it, which
// changes the survey as a pick from the list does.
struct ConnectPick {
    std::string name;
    bool picked = false;
};
ConnectPick InstrumentAfterConnect(const std::string& named, const std::vector<std::string>& instruments);
// Whether Connect asks the source for the instrument's only group: the survey names no group.
bool AsksOnlyGroup(const std::string& namedGroup);
// The group the page shows: the survey's, or, when it names none, the instrument's only group as
// the source gave it (`onlyGroup`, empty when the instrument has none or several).
ConnectPick GroupAfterConnect(const std::string& named, const std::string& onlyGroup);
// What Connect adds to "connected" while the engineer still has to choose from the lists: the
// source's instruments when none is shown and it has several, else the instrument's groups when
// none is shown and it has several; none otherwise.
std::optional<Phrase> ChooseFromListsSentence(const std::string& instrument, const std::vector<std::string>& instruments,
                                              const std::string& group, const std::vector<std::string>& groups);
// The names of a list as the lists show them: sorted without regard to case, comma-separated.
std::string JoinedNames(std::vector<std::string> names);

// What the "Data available" boxes show once Connect filled the lists.
enum class ConnectSpan {
    Cleared,       // the reading was stopped or the archive locked: no span of a group not read
    GroupMissing,  // the source lacks the survey's group: no span, and the period stays
    Shown,         // the span of the survey's group
};
ConnectSpan SpanAfterConnect(bool readingComplete, bool locked, const std::vector<std::string>& groups,
                             const std::string& group);

// After Connect showed the span of the survey's group: whether the report period the engineer had
// stays. A period that is set stays, for data by batch always; for data of a time period only when
// it was chosen for this folder or archive (`sameSource`: the one the survey names, or the one
// connected last) and is a proper period with a part in the data (`span`, when it was read), on
// the recording's `clock` when it is known. An unset period, one wholly outside the data, or one
// of another folder or archive becomes the data's span: a period kept from other data may begin
// before this recording or hours before its first reading.
bool KeepsReportPeriod(const SYSTEMTIME& start, const SYSTEMTIME& end, bool byTimePeriod,
                       const Fetchwell::DataAvailabilityInfo* span, bool sameSource,
                       const platform::RecordingClock* clock = nullptr);
// The same with the span Connect has just read into `cache` (none when it holds none, or for data
// by batch, whose span tells nothing about the period).
bool KeepsReportPeriodAfterConnect(const SYSTEMTIME& start, const SYSTEMTIME& end, bool byTimePeriod,
                                   SourceCache* cache, const std::string& instrument, const std::string& group,
                                   bool sameSource);

// What the page says when the group's data cannot be read: that the source changed since Connect
// (the detail then says what changed and what to do), or that the data is damaged, short or empty.
// %1 the instrument, %2 the group.
KindText GroupUnreadableMessage(bool sourceChanged);
// The group named by the survey is missing from the groups the source lists: a source without it
// connects, but the survey cannot read its thermocouples from it. %1 the instrument, %2 the group.
KindText GroupNotInSourceMessage();
// Whether Connect says that the survey's group is missing: a group is named and the source's
// groups lack it.
bool SaysGroupNotInSource(const std::vector<std::string>& groups, const std::string& group);

// How the data falls short of a consistency check's period (%1 and %2 the data's first and last
// times); none when it spans all of it or is not known.
std::optional<KindText> CoverageMessage(PeriodCoverage coverage);
// Said after the coverage message: a report start to set within the data is one before the
// furnace reaches the first setpoint.
KindText StartBeforeFirstSetpointMessage();
// Whether a refusal of Print's computation is one the check tells of the survey's setpoints: what
// the readings give a setpoint (its crossing, hold, stable period, the stretch before the start),
// not a source or the energy chart the check tells otherwise.
bool ToldOfSetpoint(const Docwright::CalcFailure& failure);
// A check that met another program's lock found nothing about the data: its findings go, it reads
// as not analysed once the channels were listed, and `failure` (the lock, with what to do) says why.
void SettleLockedCheck(ConsistencyCheck& check, const std::string& failure);

// The requests of one consistency check, in order: the group's channels, the analysis of all of
// them over the period, and the span of the group's data (kept in the source's cache).
// Then, for a survey whose setpoints and survey thermocouples the group records, Print's
// computation of the survey over the period (Readings).
enum class CheckStep { Channels, Analysis, Span, Readings };
struct CheckHooks {
    // Runs one request under its step (`channels`: how many the analysis reads) and gives its
    // answer; sets *locked when it failed while another program held the source locked.
    std::function<int(CheckStep step, std::size_t channels, const std::function<int()>& ask, bool* locked)> run;
    // Whether the engineer stopped the check.
    std::function<bool()> cancelled;
    // Whether another program holds the source locked now; null for a kind that cannot be.
    std::function<bool()> locked{};
};
struct CheckOutcome {
    bool cancelled = false;  // stopped before the analysis: nothing was checked
    bool locked = false;     // the lock kept back what was asked: nothing found says anything of the data
    int spanResult = -1;     // the span's request; -1 when it was not asked
    Fetchwell::DataAvailabilityInfo span{};
    // Print's refusal of a setpoint, as its computation of the survey over the period gives it
    // (ToldOfSetpoint); none where it makes the report, or the survey names no setpoint or
    // survey thermocouple of the group.
    std::optional<Docwright::CalcFailure> refused{};
    // The clock that refusal's times were measured by and are told by.
    Docwright::SurveyClock refusedClock = Docwright::SurveyClock::PcZone();
    // The clock the group's recording was kept by.
    Docwright::SurveyClock clock = Docwright::SurveyClock::PcZone();
};
// What the survey asks of the group's readings: its setpoints, their crossing threshold, and the
// channels of its survey thermocouples in this data source.
struct SurveyProbe {
    std::vector<ReportTessel::VeskReportDef::Setpoint> setpoints;
    double threshold = 0.0;
    std::vector<std::string> channels;
    // For each channel, the correction the report adds to its readings at each of `setpoints`.
    std::vector<std::vector<double>> corrections{};
    // The stable period in minutes.
    double stablePeriod = 0.0;
    // The survey itself, reading the data source checked: Print's own computation of it over the
    // period says what its setpoints are refused for.
    std::optional<ReportTessel::VeskReportDef> survey{};
};
// The survey thermocouples and setpoints of `survey` read from data source `slot` (0 DS1, 1 DS2).
SurveyProbe ProbeOf(const ReportTessel::VeskReportDef& survey, int slot);
// Runs the check of the instrument's group over the period into `check` (channels, errors,
// analysisFailed). The analysis reads every channel in one request, so a cancel holds until it
// begins; a failed or locked analysis asks no span. With `probe` naming the survey, its setpoints
// and channels, Print's computation over the period gives the refusal of a setpoint it tells.
CheckOutcome RunConsistencyCheck(Fetchwell::DataConnectionIfc& connection, SourceCache& cache,
                                 const std::string& instrument, const std::string& group, const SYSTEMTIME& start,
                                 const SYSTEMTIME& end, ConsistencyCheck& check, const CheckHooks& hooks,
                                 const SurveyProbe& probe = {});

// What the page holds when it stores: the chosen data source slot and its entry as shown, the
// report period, data by batch or of a time period, and the batch chosen (none when none is).
struct DataSourceChoice {
    int slot = 0;  // DataSource::TYPE_DS1 or TYPE_DS2
    ReportTessel::VeskReportDef::DataSource entry;  // source type, own path flag, path, instrument, group
    SYSTEMTIME start{};
    SYSTEMTIME end{};
    bool byBatch = false;
    std::optional<std::string> batch{};
};
// Stores the choice in the survey: the slot's entry (another instrument or group empties the
// thermocouple list, which was read from the old one), the period (a new start moves the fixed
// stable starts with it), the slot, and the batch only for data by batch.
void StoreDataSourceChoice(CSurveyReportDef& survey, const DataSourceChoice& choice);

}  // namespace VeskWizard
