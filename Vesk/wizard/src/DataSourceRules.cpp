// The data source page's rules: checks before Connect, explanations, messages, period and store.
#include "VeskWizard/DataSourceRules.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "Docwright/Docwright.h"
#include "Docwright/SurveyCalc.h"
#include "VeskCore/UiText.h"
#include "platform/systemtime.h"

namespace VeskWizard {

namespace {

// Turns what is known of a recorder source into decisions, message texts and survey fields around
// a connect. The rules keep no state in this file: each works from its arguments, and what is
// remembered between calls sits in the SourceCache handed in. Before a connect the path is tested;
// a failed one is classified by ExplainFailedConnect, and SourceFaultMessage has words for the
// faults. After a successful one, other rules pick the instrument and group and decide whether the
// report period stays. RunConsistencyCheck then tests the group's data with the probe ProbeOf
// builds, and StoreDataSourceChoice writes the choice into the survey.
struct FaultText {
    SourceFault fault;
    const char* key;
    const char* english;
};

// One message per fault the kinds' diagnoses find; %1 is the path.
constexpr FaultText kFaultTexts[] = {
    {SourceFault::Missing, "MSG_SOURCE_MISSING", "%1 does not exist. Choose an existing one with the ... button."},
    {SourceFault::NotReadable, "MSG_SOURCE_NOT_READABLE",
     "You have no permission to read %1. Ask for read access, or copy the data to a folder of your own."},
    {SourceFault::NotFolder, "MSG_QUVO_NOT_FOLDER",
     "%1 is a file, not a folder. Choose the folder that holds the history files (*.quvo)."},
    {SourceFault::NoHistoryFiles, "MSG_QUVO_NO_HISTORY_FILES",
     "%1 holds no Quvo history files (*.quvo). Choose the folder the recorder wrote its history files to."},
    {SourceFault::PathTooLong, "MSG_QUVO_PATH_TOO_LONG",
     "The path %1 is longer than history folders may be (256 characters). Copy the folder to a place with a "
     "shorter path and choose the copy."},
    {SourceFault::NoAnswer, "MSG_QUVO_FOLDER_NO_ANSWER",
     "%1 did not answer within a minute: the network share or disk that holds it, or the connection to it, "
     "stopped answering. Check the network share and the connection to it; the folder is read again once it "
     "answers."},
    {SourceFault::NotFile, "MSG_OVLEN_NOT_FILE",
     "%1 is a folder, not an archive database. Choose the Ovlen archive database file (*.olx)."},
    {SourceFault::NotDatabase, "MSG_OVLEN_NOT_DATABASE",
     "%1 is not a database file. Choose the Ovlen archive database file (*.olx)."},
    {SourceFault::Locked, "MSG_OVLEN_LOCKED",
     "Another program holds %1 locked: it is writing to the archive database or copying it. Wait until it has "
     "finished, or close it, and try again."},
};

}  // namespace

// Tries the default place first, then the table, and falls back on the kind's own unreadable text
// for SourceFault::Unknown or any other fault without a row. A new fault therefore needs a row
// above to get words of its own. Placeholders are returned unfilled.
KindText SourceFaultMessage(SourceFault fault, const DataSourceKind& kind, bool ownPathChosen)
{
    // While the default place is in use the path cannot be edited, so the table's advice to use
    // the ... button would lead nowhere. In this text %1 stands for the option to choose, not for
    // the path as in the table.
    if (fault == SourceFault::Missing && !PathEditable(kind, ownPathChosen))
        return {"MSG_DEFAULT_SOURCE_MISSING",
                "No Ovlen archive database is at that default place. Choose \"%1\", then the archive database with "
                "the ... button."};
    for (const FaultText& text : kFaultTexts)
        if (text.fault == fault) return {text.key, text.english};
    return kind.unreadable;
}

// No value means the connect may go ahead. Only an empty path is stopped here; whether a path
// exists or can be read is found out after a failed connect.
std::optional<KindText> CheckBeforeConnect(const DataSourceKind& kind, const std::string& path)
{
    if (path.empty()) return kind.noPath;
    return std::nullopt;
}

ConnectFailure ExplainFailedConnect(const DataSourceKind& kind, const std::string& path, bool locked,
                                    bool loadProblemKnown)
{
    ConnectFailure failure;
    // A lock outranks the diagnosis, which is then not run at all. A kind without a diagnose
    // function ends as Unknown.
    failure.fault = locked ? SourceFault::Locked : kind.diagnose ? kind.diagnose(path) : SourceFault::Unknown;
    // The load problem is named only when nothing more exact was found: with a known load problem
    // and a diagnosis of Missing, the failure stays Missing and this is false.
    failure.namesLoadProblem = loadProblemKnown && failure.fault == SourceFault::Unknown;
    return failure;
}

std::string ConnectFailedDetail(const DataSourceKind& kind, const std::string& path, const std::string& why)
{
    // The line break is written with or without the path, so the reason stands on the second line
    // in both cases.
    return (kind.failureNamesPath ? path : std::string()) + "\n" + why;
}

bool ShowsDefaultPath(const DataSourceKind& kind, int useCustomArchive)
{
    return kind.defaultPath && useCustomArchive == 0;
}

// A kind without a default place has nothing but the typed path, so its path can be edited
// whatever ownPathChosen says.
bool PathEditable(const DataSourceKind& kind, bool ownPathChosen) { return !kind.defaultPath || ownPathChosen; }

bool ClearsPathOnKindChange(const DataSourceKind& from, bool defaultChosen, const std::string& path,
                            const DataSourceKind& to)
{
    // The path is dropped only while it still equals the old kind's default; one the user entered
    // survives the change. The test for from.defaultPath must stay first, because the last term
    // calls it.
    return from.defaultPath && defaultChosen && !to.defaultPath && path == from.defaultPath();
}

// Tells a span that was not obtained for the shown group from one that was asked for and is of no
// use. A negative result counts as not read, a positive one as unreadable.
SpanOutcome SpanOf(int availabilityResult, bool forGroupShown, const Fetchwell::DataAvailabilityInfo& span)
{
    if (availabilityResult < 0 || !forGroupShown) return SpanOutcome::NotRead;
    // One valid end is enough for Read: result 0 with a valid First and an invalid Last passes.
    // Code that needs both ends has to test them itself, as RunConsistencyCheck does.
    if (availabilityResult != 0 || (!IsValidSystemTime(span.First) && !IsValidSystemTime(span.Last)))
        return SpanOutcome::Unreadable;
    return SpanOutcome::Read;
}

// Picks the largest unit that divides the interval without a remainder: 120000 gives 2 min, 90000
// gives 90 s and 1500 gives 1500 ms. Zero or less gives an empty text.
std::string RecordIntervalText(int milliseconds)
{
    if (milliseconds <= 0) return {};
    const auto amount = [](int value) { return std::vector<Phrase>{Literal(std::to_string(value))}; };
    // Minutes must be tried before seconds, since every multiple of 60000 is also one of 1000 and
    // would otherwise be shown in seconds.
    if (milliseconds % 60000 == 0) return Render(Ui("IDS_RECORD_INTERVAL_MIN", "%1 min", amount(milliseconds / 60000)));
    if (milliseconds % 1000 == 0) return Render(Ui("IDS_RECORD_INTERVAL_S", "%1 s", amount(milliseconds / 1000)));
    return Render(Ui("IDS_RECORD_INTERVAL_MS", "%1 ms", amount(milliseconds)));
}

bool KeepsReportPeriod(const SYSTEMTIME& start, const SYSTEMTIME& end, bool byTimePeriod,
                       const Fetchwell::DataAvailabilityInfo* span, bool sameSource,
                       const platform::RecordingClock* clock)
{
    if (!IsValidSystemTime(start) || !IsValidSystemTime(end)) return false;
    // Without a span, or when the report is not made by time period, there is nothing to hold the
    // period against, so two valid times are enough.
    if (!byTimePeriod || span == nullptr) return true;
    // Partial coverage is enough to keep the period; only one wholly outside the data is given up.
    // A different source gives it up even where the times would fit.
    return sameSource && IsAnalysisPeriodValid(clock, start, end) &&
           CoverageOf(clock, start, end, *span) != PeriodCoverage::None;
}

// Applies KeepsReportPeriod with what the cache holds, without asking the source again. A missing
// cache or span is passed on as null, which keeps any period with valid times.
bool KeepsReportPeriodAfterConnect(const SYSTEMTIME& start, const SYSTEMTIME& end, bool byTimePeriod,
                                   SourceCache* cache, const std::string& instrument, const std::string& group,
                                   bool sameSource)
{
    Fetchwell::DataAvailabilityInfo span;
    const bool spanKnown =
        byTimePeriod && cache != nullptr &&
        CachedAvailability(*cache, instrument, group, span,
                           [](const std::string&, const std::string&, Fetchwell::DataAvailabilityInfo*) {
                               return 1;  // asked just now: the cache has it, or the source gave none
                           }) == 0;
    // Held in a local so that the raw pointer passed on below stays valid for the whole call.
    const std::shared_ptr<const platform::RecordingClock> clock =
        cache != nullptr ? CachedClock(*cache, instrument, group) : nullptr;
    return KeepsReportPeriod(start, end, byTimePeriod, spanKnown ? &span : nullptr, sameSource, clock.get());
}

// The flag in the result marks a name filled in here rather than given. A given name is kept even
// if the list does not hold it; with none or several instruments an empty name stays empty, and
// ChooseFromListsSentence asks for a choice among several.
ConnectPick InstrumentAfterConnect(const std::string& named, const std::vector<std::string>& instruments)
{
    if (named.empty() && instruments.size() == 1) return {instruments.front(), true};
    return {named, false};
}

bool AsksOnlyGroup(const std::string& namedGroup) { return namedGroup.empty(); }

ConnectPick GroupAfterConnect(const std::string& named, const std::string& onlyGroup)
{
    // An empty onlyGroup means there is no single group to take, so the name stays empty and is
    // not flagged as picked.
    if (AsksOnlyGroup(named) && !onlyGroup.empty()) return {onlyGroup, true};
    return {named, false};
}

// Takes the list by value, so sorting leaves the caller's order alone.
std::string JoinedNames(std::vector<std::string> names)
{
    const auto lower = [](const std::string& s) {
        std::string out = s;
        // std::tolower is undefined for negative values other than EOF, which a plain char above
        // 127 can be; hence the cast to unsigned char first.
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    // Names that differ only in case compare equal and keep their given order: b, A, a becomes "A,
    // a, b".
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

std::optional<Phrase> ChooseFromListsSentence(const std::string& instrument, const std::vector<std::string>& instruments,
                                              const std::string& group, const std::vector<std::string>& groups)
{
    // With more than one to choose from, the engineer is told which lists to choose from, and the
    // period waits for that choice.
    if (instrument.empty() && instruments.size() > 1)
        return Ui("IDS_CONNECT_CHOOSE_INSTRUMENT",
                  "It holds %1 instruments: %2. Choose the instrument, then its group, from the lists: the report "
                  "period then becomes the span of their data.",
                  {Literal(std::to_string(instruments.size())), Literal(JoinedNames(instruments))});
    // Groups belong to an instrument, so this is asked only once one is named. A single group
    // raises no question.
    if (group.empty() && !instrument.empty() && groups.size() > 1)
        return Ui("IDS_CONNECT_CHOOSE_GROUP",
                  "The instrument %1 holds %2 groups: %3. Choose the group from the list: the report period then "
                  "becomes the span of its data.",
                  {Literal(instrument), Literal(std::to_string(groups.size())), Literal(JoinedNames(groups))});
    return std::nullopt;
}

ConnectSpan SpanAfterConnect(bool readingComplete, bool locked, const std::vector<std::string>& groups,
                             const std::string& group)
{
    // A list from an incomplete or locked reading cannot prove that a group is absent, so this
    // comes before the search.
    if (!readingComplete || locked) return ConnectSpan::Cleared;
    // The survey's thermocouples are read from the instrument and group it names: a source
    // without them connects, but no report can be made from it as the survey stands.
    if (std::find(groups.begin(), groups.end(), group) == groups.end()) return ConnectSpan::GroupMissing;
    return ConnectSpan::Shown;
}

// Both texts take the instrument as %1 and the group as %2, although the group comes first in the
// sentence; the arguments must be passed in that order.
KindText GroupUnreadableMessage(bool sourceChanged)
{
    if (sourceChanged)
        return {"MSG_SOURCE_CHANGED",
                "The data source has changed since it was connected: the group %2 of the instrument %1 cannot be "
                "read."};
    return {"MSG_GROUP_DATA_NOT_READ",
            "No recorded data of the group %2 of the instrument %1 could be read: it is damaged, cut short or empty. "
            "Copy the recorder's files again, or choose another instrument and group."};
}

KindText GroupNotInSourceMessage()
{
    return {"MSG_SURVEY_GROUP_NOT_IN_SOURCE",
            "This data source has no group %2 of the instrument %1, which the survey reads its thermocouples from. "
            "Choose the instrument and group from the lists, or connect to the data source that holds them."};
}

bool SaysGroupNotInSource(const std::vector<std::string>& groups, const std::string& group)
{
    // An empty group is no finding here, as the message would have no name to show.
    // SpanAfterConnect differs: it answers GroupMissing for an empty name the list does not hold.
    return !group.empty() && std::find(groups.begin(), groups.end(), group) == groups.end();
}

// In both texts %1 and %2 are the ends of the group's data, not of the report period. Any other
// coverage needs no message.
std::optional<KindText> CoverageMessage(PeriodCoverage coverage)
{
    if (coverage == PeriodCoverage::None)
        return KindText{"IDS_CONSISTENCY_NO_DATA_IN_PERIOD",
                        "No data of the group was recorded in this period: its data runs from %1 to %2. Set the "
                        "report period within it under Report start and Report end, or connect the data source that "
                        "holds this period."};
    if (coverage == PeriodCoverage::Part)
        return KindText{"IDS_CONSISTENCY_PERIOD_PART",
                        "The recorded data covers only part of this period: the group's data runs from %1 to %2, and "
                        "the report has no readings for the rest. Set the report period within it under Report start "
                        "and Report end, or connect the data source that holds the rest."};
    return std::nullopt;
}

KindText StartBeforeFirstSetpointMessage()
{
    // A report start set later than where the data begins may lie past the first setpoint's
    // crossing: the advice to set the period within the data says where within it.
    return {"IDS_CONSISTENCY_START_BEFORE_SETPOINT",
            "A report start after the furnace reaches the first setpoint gives that setpoint no verdict: keep the "
            "report start before it."};
}

// Collects what RunConsistencyCheck needs from the survey for one data source slot. The channels
// and the rows of corrections run in parallel, and each row follows the order of SetpointList:
// three matching thermocouples and two setpoints give three rows of two values.
SurveyProbe ProbeOf(const ReportTessel::VeskReportDef& survey, int slot)
{
    SurveyProbe probe;
    probe.setpoints = survey.SetpointList;
    probe.threshold = survey.MonitoringThreshold;
    probe.stablePeriod = survey.StablePeriod;
    // The whole survey is copied, so later edits to the caller's survey do not reach a check
    // already prepared.
    probe.survey = survey;
    for (const ReportTessel::VeskReportDef::Thermocouple& tc : survey.TcList)
        if (tc.Type == ReportTessel::VeskReportDef::Thermocouple::TYPE_NORMAL && tc.DataSourceType == slot &&
            !tc.Channel.empty()) {
            probe.channels.push_back(tc.Channel);
            // This reference holds only until the next row is added, so it must not be kept beyond
            // this pass of the loop.
            std::vector<double>& corrections = probe.corrections.emplace_back();
            for (const ReportTessel::VeskReportDef::Setpoint& setpoint : survey.SetpointList)
                corrections.push_back(Docwright::CorrectionAt(survey, tc.SequenceNumber, setpoint.SequenceNumber));
        }
    return probe;
}

bool ToldOfSetpoint(const Docwright::CalcFailure& failure)
{
    using Failure = Docwright::CalcFailure;
    // A negative index means the failure belongs to no single setpoint, so there is none to tell
    // of.
    if (failure.Setpoint < 0) return false;
    switch (failure.What) {
    case Failure::NO_CROSSING:
    case Failure::STABLE_AFTER_END:
    case Failure::STABLE_BEFORE_CROSSING:
    case Failure::READINGS_MISSING:
    case Failure::READINGS_TWICE:
    case Failure::CROSSING_UNSEEN:
    case Failure::CROSSED_BEFORE_START:
    case Failure::FILES_BEFORE_MISSING:
    case Failure::HOLD_NOT_RECORDED:
        return true;
    // Reasons not listed above are kept quiet. A new one must be added to the list before the
    // check reports it.
    default:
        return false;
    }
}

// Brings a check that met a lock into a settled state. Its errors are dropped because they may
// stem from channels that could not be read.
void SettleLockedCheck(ConsistencyCheck& check, const std::string& failure)
{
    check.errors.clear();
    // A count of zero or more shows that the channel list was read, so it was the analysis that
    // failed. RunConsistencyCheck leaves the count alone when it gives up on the list.
    check.analysisFailed = check.channels >= 0;
    check.failure = failure;
}

CheckOutcome RunConsistencyCheck(Fetchwell::DataConnectionIfc& connection, SourceCache& cache,
                                 const std::string& instrument, const std::string& group, const SYSTEMTIME& start,
                                 const SYSTEMTIME& end, ConsistencyCheck& check, const CheckHooks& hooks,
                                 const SurveyProbe& probe)
{
    CheckOutcome outcome;
    // The findings are told, and the stretch before the start read, by the recording's clock.
    const std::shared_ptr<const platform::RecordingClock> cached = CachedClock(cache, instrument, group);
    // Without a cached clock, check.clock keeps what the caller put there until the span has been
    // read.
    if (cached) check.clock = Docwright::SurveyClock::Of(*cached);
    outcome.clock = check.clock;
    const auto lockedNow = [&] { return hooks.locked && hooks.locked(); };
    std::vector<std::string> tags;
    std::string inst = instrument;
    std::string grp = group;
    if (hooks.run(CheckStep::Channels, 0, [&] { return connection.GetTagList(&inst, &grp, &tags); },
                  &outcome.locked) != 0)
        return outcome;
    // A group of no channels in a source that stayed locked is a list that was not read.
    if (tags.empty() && lockedNow()) {
        outcome.locked = true;
        return outcome;
    }
    check.channels = static_cast<int>(tags.size());
    if ((outcome.cancelled = hooks.cancelled())) return outcome;
    const std::vector<std::string> paths = AnalysisTagPaths(instrument, group, tags);
    // The analysis gets pointers to these copies, so start and end stay unchanged for the clock
    // and the readings further down.
    SYSTEMTIME from = start;
    SYSTEMTIME to = end;
    const int result = hooks.run(
        CheckStep::Analysis, paths.size(), [&] { return connection.DoDataAnalysis(&paths, &from, &to, &check.errors); },
        &outcome.locked);
    check.analysisFailed = result != 0;
    // The analysis answers a channel it could not read as missing data. When the driver gave up on
    // the lock, those are no findings about the data.
    if (!check.errors.empty() && lockedNow()) outcome.locked = true;
    if (outcome.locked || check.analysisFailed || hooks.cancelled()) return outcome;
    // Channels without faults say nothing of the hours the recording does not reach: the span of
    // the group's data does. A span the lock keeps back is only not known: the findings stand.
    bool spanLocked = false;
    // The lock is noted in spanLocked and not in outcome.locked, so the run is not marked as
    // locked for the span alone. The connection is handed in as the source to ask when the cache
    // has no span.
    outcome.spanResult = hooks.run(
        CheckStep::Span, 0,
        [&] {
            return CachedAvailability(cache, instrument, group, outcome.span,
                                      [&connection](const std::string& i, const std::string& g,
                                                    Fetchwell::DataAvailabilityInfo* out) {
                                          return connection.GetDataAvailabilityInfoByInstrumentGroup(i, g, out);
                                      });
        },
        &spanLocked);
    // A group whose clock was not kept with its span: the plug-in tells the clock of the group
    // whose span it read last, this one.
    if (!cached && outcome.spanResult == 0) {
        // The clock is asked for over a window two days wider at each end, that is 172,800,000 ms.
        // A one-day report thus asks for five days.
        constexpr std::int64_t kDaysMs = 2 * 24 * 3'600'000LL;
        const std::string source;
        platform::RecordingClock recording;
        if (connection.GetRecordingClock(&source, platform::ToMillis1601(start) - kDaysMs,
                                         platform::ToMillis1601(end) + kDaysMs, &recording) == 0)
            check.clock = Docwright::SurveyClock::Of(std::move(recording));
        // The outcome took its copy before this clock was known, so it is copied again.
        outcome.clock = check.clock;
    }
    const Fetchwell::DataAvailabilityInfo& span = outcome.span;
    // Judging needs a survey, at least one setpoint and one channel, and both ends of the span.
    // The survey must be tested here because it is dereferenced below.
    if (outcome.spanResult != 0 || !probe.survey || probe.setpoints.empty() || probe.channels.empty() ||
        !IsValidSystemTime(span.First) || !IsValidSystemTime(span.Last) || hooks.cancelled())
        return outcome;
    // The setpoints are judged by Print's own computation of the survey over the period, not by
    // rules of the check's own: a rule of its own told of readings Print reports on, and missed
    // what Print refuses. What it refuses a setpoint for is told in its words; where it makes the
    // report, nothing is.
    ReportTessel::VeskReportDef survey = *probe.survey;
    // The period under test replaces the stored one in this copy only; the probe keeps its own.
    survey.ReportStart = start;
    survey.ReportEnd = end;
    Docwright::DataCheck judged;
    bool locked = false;
    (void)hooks.run(CheckStep::Readings, probe.channels.size(),
                    [&] {
                        // The verdict travels through judged, and the 0 returned only tells
                        // hooks.run that the step ran. The cancel hook is handed in so that a long
                        // computation can be stopped.
                        judged = Docwright::CheckReportData(&survey, hooks.cancelled);
                        return 0;
                    },
                    &locked);
    // After a lock or a cancel the verdict may rest on readings that are incomplete, so it is
    // dropped and the earlier findings stand.
    if (locked || hooks.cancelled() || judged.Code == Docwright::CALC_OK) return outcome;
    if (ToldOfSetpoint(judged.Failure)) {
        outcome.refused = judged.Failure;
        // Kept with the failure so that its times can be told by the clock the computation used.
        outcome.refusedClock = judged.Clock;
    }
    return outcome;
}

// Writes one slot's source, the period and the batch into the survey. Old values are compared
// before they are overwritten, because the thermocouple list and the stability starts depend on
// whether they changed.
void StoreDataSourceChoice(CSurveyReportDef& survey, const DataSourceChoice& choice)
{
    using DataSource = ReportTessel::VeskReportDef::DataSource;
    survey.DataSource1.Type = DataSource::TYPE_DS1;
    survey.DataSource2.Type = DataSource::TYPE_DS2;
    // Any slot value other than TYPE_DS2 goes to the first source.
    DataSource& stored = choice.slot == DataSource::TYPE_DS2 ? survey.DataSource2 : survey.DataSource1;
    // Working on a copy keeps the fields not set here and leaves the old instrument and group in
    // stored for the comparison below.
    DataSource copy = stored;
    copy.SourceType = choice.entry.SourceType;
    copy.UseCustomArchive = choice.entry.UseCustomArchive;
    copy.CustomArchive = choice.entry.CustomArchive;
    copy.GroupName = choice.entry.GroupName;
    copy.InstrumentName = choice.entry.InstrumentName;
    // The thermocouples name channels of the old group, so they mean nothing in another one. A new
    // archive path or source type alone keeps them.
    if (copy.InstrumentName != stored.InstrumentName || copy.GroupName != stored.GroupName) survey.TcList.clear();
    stored = copy;

    const SYSTEMTIME oldStart = survey.ReportStart;
    survey.ReportStart = choice.start;
    survey.ReportEnd = choice.end;
    // Real-time criteria start with the report, so they follow a moved start. If the start is the
    // same to the second, their stored starts are left as they are.
    if (!SameSecond(oldStart, choice.start)) {
        for (auto& def : survey.StabilityStartDefList) {
            if (def.CriteriaType == ReportTessel::VeskReportDef::kCriteriaRealTime) def.Start = choice.start;
        }
    }
    // No batch in the choice leaves the stored one in place, unless it is cleared below.
    if (choice.batch) survey.BatchID = *choice.batch;
    survey.DataSourceType = choice.slot;
    survey.IsDataByBatch = choice.byBatch ? 1 : 0;
    // Must come after the batch is stored: with byBatch false, even a batch given in the choice
    // ends up empty.
    if (survey.IsDataByBatch == 0) survey.BatchID.clear();
}

}  // namespace VeskWizard
