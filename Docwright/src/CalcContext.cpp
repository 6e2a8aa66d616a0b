// The report creator's context: data connections through the data engine and the pre-reads.
#include "Docwright/CalcContext.h"

#include "Docwright/FindingText.h"
#include "Docwright/LeadIn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>

#include "Docwright/ReportText.h"
#include "Docwright/SurveyTime.h"
#include "Fetchwell/SourceKinds.h"
#include "Localization/Localization.h"
#include "IxorPlugin.h"
#include "platform/systemtime.h"

namespace Docwright {

namespace {

// The hold the look before the start is given, in whole minutes (a period of no sense reads the
// least the look reads).
std::int64_t HoldMs(const VeskReportDef& definition)
{
    const double minutes = std::trunc(definition.StablePeriod);
    return minutes > 0.0 && minutes < 1.0e6 ? static_cast<std::int64_t>(minutes) * 60'000 : 0;
}

}  // namespace

CalcContext::~CalcContext() { Clear(); }

void CalcContext::Clear()
{
    UseClock(SurveyClock::PcZone());
    Begin(nullptr);
    connections_.clear();
    energyTags_.clear();
    leadFrom_.clear();
    leadFailed_.clear();
    taken_.clear();
}

SourceConnection* CalcContext::FindConnection(const std::string& tag) const
{
    if (tag.size() < 2 || tag[0] != 'D' || tag[1] != 'S') return nullptr;
    const std::size_t dot = tag.find('.');
    if (dot == std::string::npos || dot < 3) return nullptr;
    const auto it = connections_.find(tag.substr(0, dot));
    return it == connections_.end() ? nullptr : it->second.get();
}

bool CalcContext::HasSource(const std::string& tag) const { return FindConnection(tag) != nullptr; }

int CalcContext::ReadRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                              std::vector<Fetchwell::DataValue>* out)
{
    SourceConnection* source = FindConnection(tag);
    if (source == nullptr) return CALC_FAILED;
    const std::string name = ReadName(tag);
    from = PeriodFrom(tag, from);
    // The engine takes the recorder's clock fields.
    const SYSTEMTIME first = Clock().Fields(from);
    const SYSTEMTIME last = Clock().Fields(to);
    return source->Connection->GetSingleTagValues(out, &name, &first, &last);
}

int CalcContext::ViewRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                              Fetchwell::SampleBuffer* buffer, Readings* out)
{
    SourceConnection* source = FindConnection(tag);
    if (source == nullptr) return CALC_FAILED;
    const std::string name = ReadName(tag);
    from = PeriodFrom(tag, from);
    Fetchwell::TagSamples samples;
    // Readings on the instants they were recorded at need no conversion, and the hour a clock
    // repeats is two hours there. The clock fields' whole seconds are kept: a period's end takes
    // the readings of its last second.
    if (from != 0 && to != 0) {
        constexpr std::int64_t kSecondMs = 1000;
        if (source->Connection->ViewSingleTagInstants(&samples, &name, WholeSecondMs(from),
                                                      WholeSecondMs(to) + kSecondMs - 1) == 0) {
            *out = Readings{samples.Times, samples.Values, samples.Count, nullptr, samples.Intervals,
                            samples.IntervalCount};
            return CALC_OK;
        }
    }
    const SYSTEMTIME first = Clock().Fields(from);
    const SYSTEMTIME last = Clock().Fields(to);
    const int rc = source->Connection->ViewSingleTagValues(&samples, &name, &first, &last, buffer);
    *out = Readings{samples.Times, samples.Values, samples.Count, samples.Records, samples.Intervals, samples.IntervalCount};
    // The engine's times are clock readings: a night the clocks change, their differences are not
    // the time that passed. The computations measure on instants.
    const std::size_t n = samples.Count;
    if (n != 0 && !Clock().LocalMsAreInstants(samples.Times[0], samples.Times[n - 1])) {
        if (samples.Times != buffer->Times.data()) buffer->Times.assign(samples.Times, samples.Times + n);
        Clock().InstantsOfLocalMs(buffer->Times.data(), n, buffer->Times.data());
        out->Times = buffer->Times.data();
        // The intervals' times alike, so that each reading finds its own.
        buffer->Intervals.assign(samples.Intervals, samples.Intervals + samples.IntervalCount);
        std::vector<std::int64_t> starts(buffer->Intervals.size());
        for (std::size_t k = 0; k < starts.size(); ++k) starts[k] = buffer->Intervals[k].From;
        Clock().InstantsOfLocalMs(starts.data(), starts.size(), starts.data());
        for (std::size_t k = 0; k < starts.size(); ++k) buffer->Intervals[k].From = starts[k];
        out->Intervals = buffer->Intervals.empty() ? nullptr : buffer->Intervals.data();
    }
    return rc;
}

int CalcContext::TakeRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                              Fetchwell::TagSampleLease* out)
{
    *out = Fetchwell::TagSampleLease{};
    SourceConnection* source = FindConnection(tag);
    if (source == nullptr) return CALC_FAILED;
    const std::string name = ReadName(tag);
    const SYSTEMTIME first = Clock().Fields(PeriodFrom(tag, from));
    const SYSTEMTIME last = Clock().Fields(to);
    // The plug-in gives its samples away: a later view of the tag reads its files again.
    taken_.insert(tag);
    return source->Connection->TakeSingleTagValues(out, &name, &first, &last);
}

std::vector<Fetchwell::ReadFault> CalcContext::PassedFiles(const std::string& tag) const
{
    std::vector<Fetchwell::ReadFault> files;
    SourceConnection* source = FindConnection(tag);
    if (source == nullptr) return files;
    const std::string name = ReadName(tag);
    if (source->Connection->GetPassedFiles(&name, &files) != 0) files.clear();
    DropLeadFiles(tag, files);
    return files;
}

bool CalcContext::PassedFileIn(const std::string& tag, std::int64_t from, std::int64_t to,
                               Fetchwell::ReadFault* out) const
{
    for (Fetchwell::ReadFault& file : PassedFiles(tag)) {
        // The file's stretch runs from the last reading before it to the next file's start, or on
        // to the end where the readings do not go on.
        const bool later = file.Time != 0 && file.Time >= to;
        const bool earlier = file.NextStart != 0 && file.NextStart <= from;
        if (later || earlier) continue;
        *out = std::move(file);
        return true;
    }
    return false;
}

bool CalcContext::LostFileIn(const std::string& tag, std::int64_t from, std::int64_t to,
                             Fetchwell::ReadFault* out) const
{
    // A file whose readings cannot be placed in time may hold any of them. (A file lost at a
    // known stretch is told where a rule needs that stretch, not for a crossing elsewhere.)
    for (Fetchwell::ReadFault& file : PassedFiles(tag))
        if (IsUnplacedFile(file, to)) {
            *out = std::move(file);
            return true;
        }
    static_cast<void>(from);
    return false;
}

int CalcContext::Prepare(const VeskReportDef* definition)
{
    try {
        return PrepareSteps(definition);
    } catch (const std::exception&) {
        // A time in the data the calendar refuses, or memory running out.
        return CALC_FAILED;
    }
}

int CalcContext::PrepareSteps(const VeskReportDef* definition)
{
    if (definition == nullptr) return CALC_BAD_ARGUMENT;
    Clear();
    Begin(definition);


    const VeskReportDef::DataSource* sources[] = {&definition->DataSource1, &definition->DataSource2};
    for (int slot = 0; slot < 2; ++slot) {
        if (CancelRequested()) return CALC_CANCELLED;
        bool used = false;
        for (const VeskReportDef::Thermocouple& tc : definition->TcList) used = used || tc.DataSourceType == slot;
        if (!used) continue;
        const VeskReportDef::DataSource& source = *sources[slot];
        // A folder source always names its folder; a file source (the archive database) only when
        // told to, else its plug-ins find the default one. A type no kind has names no plug-ins.
        const std::optional<Fetchwell::SourceKind> kind = Fetchwell::FindSourceKind(source.SourceType);
        Fetchwell::DataSourceConnectionParam param;
        if (kind) param = Fetchwell::ConnectionParam(*kind, {});
        else param.Type = source.SourceType;
        if (source.UseCustomArchive != 0 || (kind && kind->shape == Fetchwell::SourceShape::Folder))
            param.Path = source.CustomArchive;
        Fetchwell::UniqueConnection connection;
        if (const int rc = Fetchwell::OpenOwnedConnection(&param, &connection); rc != CALC_OK) {
            Fail(ErrorText(), {CalcFailure::SOURCE_FAILED, {}, -1, 0.0, 0.0});
            return rc;
        }
        connections_["DS" + std::to_string(slot + 1)] =
            std::make_unique<SourceConnection>(&source, std::move(connection), param);
    }

    // A week of one-second readings takes a while a tag: the user may stop between two.
    for (const VeskReportDef::Thermocouple& tc : definition->TcList) {
        if (CancelRequested()) return CALC_CANCELLED;
        if (const int rc = PrecacheTcTag(TcTagName(*definition, tc), &tc); rc != CALC_OK) return rc;
    }

    UseRecordingClock();
    if (const int rc = RefuseRepeatedClockHour(); rc != CALC_OK) return rc;

    if ((definition->ReportContent & ReportTessel::content::kEnergyTrend) != 0)
        for (const std::string& tag : definition->EnergyTrendList) {
            if (CancelRequested()) return CALC_CANCELLED;
            PrecacheEnergyTag(tag);
        }

    const int rc = ComputeSetpoints();
    if (rc == CALC_OK || rc == CALC_CANCELLED) return rc;
    // A stretch the failure names that ends before the stop has nothing to do with it.
    const CalcFailure found = Failure();
    const bool stretch = found.What == CalcFailure::READINGS_MISSING || found.What == CalcFailure::CROSSING_UNSEEN ||
                         found.What == CalcFailure::READINGS_TWICE;
    const std::int64_t named = stretch ? (found.Until != 0 ? found.Until : found.After) : 0;
    // The recording stops (the newest file ends without being closed, or before the period does)
    // after the crossing of the setpoint that failed was looked for from: what its search did not find lies after the
    // stop, and the engineer is told where the recording stops rather than what is missing.
    for (const auto& [tag, info] : TcTags()) {
        if (info.Thermocouple == nullptr || info.Thermocouple->Type != VeskReportDef::Thermocouple::TYPE_NORMAL) continue;
        SourceConnection* source = FindConnection(tag);
        const std::string name = ReadName(tag);
        std::vector<Fetchwell::ReadFault> files;
        if (source == nullptr || source->Connection->GetPassedFiles(&name, &files) != 0) continue;
        DropLeadFiles(tag, files);
        for (const Fetchwell::ReadFault& file : files) {
            const bool stops = file.Kind == HdaFaultKind::Interrupted || file.Kind == HdaFaultKind::Missing;
            if (!stops || file.NextStart != 0) continue;
            const std::int64_t stop = file.Time;
            if (stop < LastSearchFrom()) continue;
            if (stretch && named < stop) continue;
            CalcFailure failure{CalcFailure::READ_FAILED, tag, -1, 0.0, 0.0};
            failure.Passed = file;
            Fail(FaultText(name, file), failure);
            return CALC_HISTORY_STOPS_SHORT;
        }
    }
    return rc;
}

void CalcContext::UseRecordingClock()
{
    UseClock(SurveyClock::PcZone());
    const auto first = std::find_if(TcTags().begin(), TcTags().end(),
                                     [&](const auto& entry) { return FindConnection(entry.first) != nullptr; });
    if (first == TcTags().end()) return;
    Fetchwell::DataConnectionIfc& connection = *FindConnection(first->first)->Connection;
    const std::string name = ReadName(first->first);
    // The period's clock times lie within a day of their instants: the clock the plug-in hands
    // over holds every change a couple of days either side of them.
    constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
    const std::int64_t from = platform::ToMillis1601(*GetReportStart()) - 2 * kDayMs;
    const std::int64_t to = platform::ToMillis1601(*GetReportEnd()) + 2 * kDayMs;
    RecordingClock clock;
    if (to <= from || connection.GetRecordingClock(&name, from, to, &clock) != 0) return;
    UseClock(SurveyClock::Of(std::move(clock)));
}

int CalcContext::RefuseRepeatedClockHour()
{
    // A time typed in the hour the clocks repeat names two moments an hour apart: the engineer is
    // asked for one that names a single moment rather than given the figures of a guess.
    const VeskReportDef* definition = Definition();
    struct Typed {
        const SYSTEMTIME* Time;
        const char* Key;
        const VeskReportDef::Setpoint* Setpoint;
    };
    std::vector<Typed> typed{{GetReportStart(), "Error.RepeatedClockReportStart", nullptr},
                             {GetReportEnd(), "Error.RepeatedClockReportEnd", nullptr}};
    for (const VeskReportDef::StabilityStartDef& start : definition->StabilityStartDefList) {
        if (start.CriteriaType != VeskReportDef::kCriteriaRealTime) continue;
        const auto setpoint = std::find_if(definition->SetpointList.begin(), definition->SetpointList.end(),
                                           [&](const auto& s) { return s.SequenceNumber == start.SpNumber; });
        if (setpoint != definition->SetpointList.end())
            typed.push_back({&start.Start, "Error.RepeatedClockStableStart", &*setpoint});
    }
    // These times name the hour as the clock shows it, both passes at once: a pass's offset
    // beside them would say the opposite of the sentence.
    const auto asShown = [](const SYSTEMTIME& t) {
        std::string text;
        Localization::GetInst()->DateTimeToString(text, t);
        return text;
    };
    for (const Typed& time : typed) {
        const std::optional<RepeatedHour> hour = Clock().RepeatedHourIn(*time.Time, *time.Time);
        if (!hour) continue;
        std::string text = TranslateReportText(time.Key);
        ReplaceAll(text, "$Time", asShown(*time.Time));
        ReplaceAll(text, "$From", asShown(hour->From));
        ReplaceAll(text, "$Until", asShown(hour->Until));
        if (time.Setpoint != nullptr) ReplaceAll(text, "$Setpoint", NumberToText(time.Setpoint->Value));
        Fail(text, {CalcFailure::REPEATED_CLOCK, {}, time.Setpoint != nullptr ? time.Setpoint->SequenceNumber : -1, 0.0,
                    0.0});
        return CALC_NO_DATA;
    }
    // Readings that carry only their clock times cannot be told apart in that hour, where the
    // ones on the instants they were recorded at are measured on the time that passed.
    const std::optional<RepeatedHour> hour = Clock().RepeatedHourIn(*GetReportStart(), *GetReportEnd());
    if (!hour) return CALC_OK;
    const SYSTEMTIME last = platform::FromMillis1601(platform::ToMillis1601(hour->Until) - 1).value_or(hour->Until);
    Fetchwell::SampleBuffer buffer;
    for (const auto& [tag, info] : TcTags()) {
        SourceConnection* source = FindConnection(tag);
        const std::string name = ReadName(tag);
        Fetchwell::TagSamples recorded;
        if (source != nullptr && source->Connection->ViewSingleTagInstants(&recorded, &name, 0, 0) == 0) continue;
        Readings readings;
        if (ViewRecorded(tag, InstantMs(hour->From), InstantMs(last), &buffer, &readings) != CALC_OK ||
            readings.Count == 0)
            continue;
        std::string text = TranslateReportText("Error.RepeatedClockHour");
        ReplaceAll(text, "$Tag", name);
        ReplaceAll(text, "$From", asShown(hour->From));
        ReplaceAll(text, "$Until", asShown(hour->Until));
        Fail(text, {CalcFailure::REPEATED_CLOCK, tag, -1, 0.0, 0.0});
        return CALC_NO_DATA;
    }
    return CALC_OK;
}

int CalcContext::PrecacheTcTag(const std::string& tag, const VeskReportDef::Thermocouple* tc)
{
    if (FindTcTag(tag) != nullptr) return CALC_OK;  // the first thermocouple on a tag stays recorded
    SourceConnection* source = FindConnection(tag);
    if (source == nullptr) {
        Fail(ErrorText(), {CalcFailure::SOURCE_FAILED, tag, -1, 0.0, 0.0});
        return CALC_FAILED;
    }
    const std::vector<std::string> names{ReadName(tag)};
    // A source the look before the start reads (one with a survey thermocouple) is read from
    // before the start, every thermocouple on it alike: a plug-in reads a group's points together
    // only over one stretch. Where that read fails, the period is read again as it was read
    // alone, so that a fault before the start never refuses a report: the look, which reads
    // there on its own then, meets and tells it where it matters.
    bool surveyed = false;
    if (const VeskReportDef* definition = Definition())
        for (const VeskReportDef::Thermocouple& other : definition->TcList)
            surveyed = surveyed || (other.Type == VeskReportDef::Thermocouple::TYPE_NORMAL &&
                                    FindConnection(TcTagName(*definition, other)) == source);
    if (surveyed && leadFailed_.count(source) == 0) {
        const SYSTEMTIME from = LeadFrom();
        if (source->Connection->PrecacheTagValues(&names, &from, GetReportEnd()) == CALC_OK) {
            leadFrom_[tag] = from;
            AddTcTag(tag, tc);
            return CALC_OK;
        }
        leadFailed_.insert(source);
    }
    const int rc = source->Connection->PrecacheTagValues(&names, GetReportStart(), GetReportEnd());
    if (rc == CALC_OK) {
        AddTcTag(tag, tc);
        return CALC_OK;
    }
    if (const std::string stop = ReadFaultText(tag); !stop.empty()) {
        Fail(stop, {CalcFailure::READ_FAILED, tag, -1, 0.0, 0.0});
        return CALC_HISTORY_STOPS_SHORT;
    }
    // A folder whose index could not be written is neither the survey's fault nor its channels':
    // the engineer is to free space on the disk or make the folder writable.
    if (const int connect = source->Connection->GetConnectFault();
        connect == HDA_INDEX_NO_SPACE || connect == HDA_INDEX_NOT_WRITABLE) {
        CalcFailure failure{connect == HDA_INDEX_NO_SPACE ? CalcFailure::INDEX_NO_SPACE : CalcFailure::INDEX_NOT_WRITABLE,
                            tag, -1, 0.0, 0.0};
        failure.Folder = source->DataSource->CustomArchive;
        Fail("Cannot write the index of the history folder " + failure.Folder, failure);
        return rc;
    }
    // A folder with nothing to read, or one that did not answer: the engineer is told which
    // folder and why.
    const int connect = source->Connection->GetConnectFault();
    if (const char* key = connect == HDA_FOLDER_MISSING      ? "Error.HistoryFolderMissing"
                          : connect == HDA_FOLDER_UNLISTABLE ? "Error.HistoryFolderUnlistable"
                          : connect == HDA_FOLDER_EMPTY      ? "Error.HistoryFolderEmpty"
                          : connect == HDA_FOLDER_NO_ANSWER  ? "Error.HistoryFolderNoAnswer"
                                                             : nullptr) {
        CalcFailure failure{connect == HDA_FOLDER_MISSING      ? CalcFailure::FOLDER_MISSING
                            : connect == HDA_FOLDER_UNLISTABLE ? CalcFailure::FOLDER_UNLISTABLE
                            : connect == HDA_FOLDER_EMPTY      ? CalcFailure::FOLDER_EMPTY
                                                               : CalcFailure::FOLDER_NO_ANSWER,
                            tag, -1, 0.0, 0.0};
        failure.Folder = source->DataSource->CustomArchive;
        std::string text = TranslateReportText(key);
        ReplaceAll(text, "$Folder", failure.Folder);
        ReplaceAll(text, "$Tag", names.front());
        Fail(text, failure);
        return rc;
    }
    Fail("Cannot get values for tag \"" + names.front() + "\" on the time interval from " +
             DateTimeText(ReportStartMs()) + " to " + DateTimeText(ReportEndMs()),
         {CalcFailure::READ_FAILED, tag, -1, 0.0, 0.0});
    return rc;
}

std::string CalcContext::ReadFaultText(const std::string& tag) const
{
    // A read that stopped short names the file and the time of its last reading: the engineer can
    // then mend or replace that file, or choose a period the recording covers, rather than look
    // for a fault in the survey.
    SourceConnection* source = FindConnection(tag);
    const std::string name = ReadName(tag);
    Fetchwell::ReadFault fault;
    if (source == nullptr || source->Connection->GetReadFault(&name, &fault) != 0) return std::string();
    return FaultText(name, fault);
}

std::string CalcContext::FaultText(const std::string& name, const Fetchwell::ReadFault& fault) const
{
    const bool next = fault.NextStart != 0;
    const char* key = "Error.DamagedHistory";
    switch (fault.Kind) {
    case HdaFaultKind::Paused:  // a data check's findings, which no read answers
    case HdaFaultKind::Silent: break;
    // Where the readings can be read again after the damage, a period after it is a choice too;
    // damaged before the period's first reading, no period that ends by then is left.
    case HdaFaultKind::Damaged:
        key = next                             ? "Error.DamagedHistoryResumed"
              : fault.Time <= ReportStartMs() ? "Error.DamagedHistoryFromStart"
                                              : "Error.DamagedHistory";
        break;
    case HdaFaultKind::Unreadable: key = fault.NoAnswer ? "Error.NoAnswerHistory" : "Error.UnreadableHistory"; break;
    case HdaFaultKind::Empty: key = "Error.EmptyHistory"; break;
    case HdaFaultKind::NoMemory: key = "Error.HistoryNoMemory"; break;
    case HdaFaultKind::Interrupted: key = next ? "Error.InterruptedHistoryResumed" : "Error.InterruptedHistory"; break;
    case HdaFaultKind::Missing:
        key = fault.PreviousFile.empty() ? "Error.HistoryBeginsLate"
              : next                     ? "Error.HistoryFilesMissing"
                                         : "Error.HistoryEndsEarly";
        break;
    }
    std::string text = TranslateReportText(key);
    ReplaceAll(text, "$File", fault.File);
    ReplaceAll(text, "$Previous", fault.PreviousFile);
    ReplaceAll(text, "$Tag", name);
    ReplaceAll(text, "$Time", DateTimeText(fault.Time));
    // A file's start repeats the reading before the break; the readings go on at its first own.
    if (next) ReplaceAll(text, "$Next", DateTimeText(fault.ResumesAt()));
    return text;
}

std::string CalcContext::BreakText(const CalcFailure& failure) const
{
    // What stands for the stretch (a file passed over, one not closed, one missing), then why it
    // matters: the setpoint's figures would rest on it.
    const std::string name = ReadName(failure.Tag);
    const Fetchwell::ReadFault& file = failure.Passed;
    std::string text;
    if (file.File.empty()) {
        // Without the lexicon (the key comes back marked) the engine's own words stand.
        if (const std::string gap = TranslateReportText("Error.ReadingsGap"); gap.empty() || gap == "$Error.ReadingsGap")
            return {};
        text = ReadingsGapText(failure, {name}, Clock());
    } else {
        Fetchwell::ReadFault told = file;
        // A file with nothing before it: its stretch begins where the readings are missing from.
        if (told.Time == 0) told.Time = failure.After;
        const bool passed = told.Kind == HdaFaultKind::Damaged || told.Kind == HdaFaultKind::Unreadable ||
                            told.Kind == HdaFaultKind::Empty;
        // A damaged file past the last reading before the stretch, with no next start, lies out
        // of the recorder's order: its readings' times cannot be told.
        const bool unplaced = IsUnplacedFile(told, failure.Until);
        if (unplaced) {
            text = TranslateReportText("Error.UnplacedHistory");
            ReplaceAll(text, "$File", told.File);
            ReplaceAll(text, "$Tag", name);
            ReplaceAll(text, "$From", DateTimeText(failure.After));
            ReplaceAll(text, "$Until", DateTimeText(failure.Until));
        } else if (passed) {
            text = TranslateReportText(told.Kind == HdaFaultKind::Damaged      ? "Error.PassedDamagedHistory"
                                       : told.Kind == HdaFaultKind::Unreadable
                                           ? (told.NoAnswer ? "Error.PassedNoAnswerHistory" : "Error.PassedUnreadableHistory")
                                                                               : "Error.PassedEmptyHistory");
            ReplaceAll(text, "$File", told.File);
            ReplaceAll(text, "$Tag", name);
            ReplaceAll(text, "$From", DateTimeText(failure.After));
            ReplaceAll(text, "$Until", DateTimeText(failure.Until));
        } else {
            text = FaultText(name, told);
        }
        // A recording that stops says already to choose a period that ends by then.
        if (told.NextStart == 0) return text;
    }
    const SetpointResult* result = nullptr;
    for (const auto& [number, found] : Setpoints())
        if (number == failure.Setpoint) result = found.get();
    if (result == nullptr || result->Setpoint == nullptr) return text;
    // Why it matters, by where it lies, with what can mend it there: a stable period may be
    // placed where the readings are, a ramp or a crossing only recorded again.
    const char* key = "Error.BreakInHold";
    // Without a file that stands for the stretch the recorder recorded nothing then: copying its
    // files again changes nothing.
    if (failure.Where == CalcFailure::AT_CROSSING)
        key = file.File.empty() ? "Error.BreakAtCrossingUnrecorded" : "Error.BreakAtCrossing";
    else if (failure.Where == CalcFailure::AT_LEAVE)
        key = "Error.BreakAtLeave";
    else if (failure.What == CalcFailure::CROSSING_UNSEEN)
        key = failure.FirstReading   ? "Error.BreakBeforeFirstReading"
              : file.File.empty()    ? "Error.BreakAtCrossingUnrecorded"
                                     : "Error.BreakAtCrossing";
    else if (failure.Where == CalcFailure::ON_RAMP)
        key = "Error.BreakOnRamp";
    else if (failure.Where == CalcFailure::FROM_START)
        key = "Error.BreakFromStart";
    // A stretch inside the hold is worded as the window words it, with the Real Time starts that
    // can still judge the setpoint.
    if (failure.What == CalcFailure::READINGS_MISSING && failure.Where == CalcFailure::IN_HOLD) {
        CalcFailure told = failure;
        told.Crossing = result->PeriodInfo.FirstCrossTime;
        const double minutes = Definition() != nullptr ? Definition()->StablePeriod : 0.0;
        return text + " " + HoldBreakText(told, {name, NumberToText(result->Setpoint->Value)}, minutes, Clock());
    }
    std::string why = TranslateReportText(key);
    if (failure.What == CalcFailure::READINGS_MISSING && failure.Where == CalcFailure::ON_RAMP)
        why += " " + TranslateReportText("Error.BreakOnRampAdvice");
    // A leave is what the setpoint after it is measured from: that one is what cannot be judged.
    if (failure.Where == CalcFailure::AT_LEAVE && Definition() != nullptr)
        if (const VeskReportDef::Setpoint* next = SetpointAfter(*Definition(), failure.Setpoint))
            ReplaceAll(why, "$Next", NumberToText(next->Value));
    ReplaceAll(why, "$Setpoint", NumberToText(result->Setpoint->Value));
    ReplaceAll(why, "$Crossing", DateTimeText(result->PeriodInfo.FirstCrossTime));
    return text + " " + why;
}

std::string CalcContext::CrossingAtFirstReadingText(const CalcFailure& failure) const
{
    const bool before = failure.What == CalcFailure::CROSSED_BEFORE_START;
    const bool filesMissing = failure.What == CalcFailure::FILES_BEFORE_MISSING;
    std::string text = TranslateReportText(before         ? "Error.CrossedBeforeStart"
                                           : filesMissing ? "Error.FilesBeforeMissing"
                                                          : "Error.CrossingAtFirstReading");
    const VeskReportDef* definition = Definition();
    std::string setpoint;
    if (definition != nullptr)
        for (const VeskReportDef::Setpoint& s : definition->SetpointList)
            if (s.SequenceNumber == failure.Setpoint) setpoint = NumberToText(s.Value);
    ReplaceAll(text, "$Tag", ReadName(failure.Tag));
    ReplaceAll(text, "$Reading", NumberToText(failure.Reading));
    ReplaceAll(text, "$Time", DateTimeText(before ? failure.After : failure.Until));
    ReplaceAll(text, "$From", DateTimeText(failure.After));
    ReplaceAll(text, "$Low", NumberToText(failure.Low));
    ReplaceAll(text, "$High", NumberToText(failure.High));
    ReplaceAll(text, "$Setpoint", setpoint);
    ReplaceAll(text, "$File", failure.Passed.File);
    if (filesMissing) {
        std::string advice = TranslateReportText("Error.FilesBeforeMissingAdvice");
        ReplaceAll(advice, "$Setpoint", setpoint);
        return text + " " + advice;
    }
    if (before) {
        // When the furnace came within the band is in the readings: a start before then holds it.
        ReplaceAll(text, "$Start", DateTimeText(failure.Until));
        std::string advice = TranslateReportText("Error.CrossedBeforeStartAdvice");
        ReplaceAll(advice, "$Time", DateTimeText(failure.After));
        // A period that begins where no history file holds readings is told that too, as the
        // data check tells it: an earlier start alone would then meet the same missing files.
        Fetchwell::ReadFault passed;
        if (PassedFileIn(failure.Tag, ReportStartMs(), ReportStartMs(), &passed) &&
            passed.Kind == HdaFaultKind::Missing && !passed.PreviousFile.empty() && passed.NextStart != 0)
            return text + " " + FaultText(ReadName(failure.Tag), passed) + " " + advice;
        return text + " " + advice;
    }
    // A file missing or damaged there is told after it, with what to do then; else the period
    // is what to change.
    Fetchwell::ReadFault passed;
    if (PassedFileIn(failure.Tag, failure.After, failure.Until, &passed)) return text;
    std::string advice = TranslateReportText("Error.CrossingAtFirstReadingAdvice");
    ReplaceAll(advice, "$Setpoint", setpoint);
    return text + " " + advice;
}

std::string CalcContext::BrokenBeforeText(const CalcFailure& failure) const
{
    const std::string name = ReadName(failure.Tag);
    const Fetchwell::ReadFault& cut = failure.Passed;
    const bool earlier = cut.Time != 0;
    const bool passed = cut.Kind == HdaFaultKind::Damaged || cut.Kind == HdaFaultKind::Unreadable ||
                        cut.Kind == HdaFaultKind::Empty;
    std::string text;
    if (cut.File.empty() || (passed && earlier)) {
        // Readings marked bad, or a file passed over between two read: the stretch with its times.
        const char* key = cut.File.empty()                      ? "Error.ReadingsGap"
                          : cut.Kind == HdaFaultKind::Damaged    ? "Error.PassedDamagedHistory"
                          : cut.Kind == HdaFaultKind::Unreadable ? "Error.PassedUnreadableHistory"
                                                                 : "Error.PassedEmptyHistory";
        text = TranslateReportText(key);
        ReplaceAll(text, "$File", cut.File);
        ReplaceAll(text, "$Tag", name);
        ReplaceAll(text, "$From", DateTimeText(failure.After));
        ReplaceAll(text, "$Until", DateTimeText(failure.Until));
    } else if (passed) {
        text = TranslateReportText("Error.PassedBeforeStart");
        ReplaceAll(text, "$File", cut.File);
        ReplaceAll(text, "$Tag", name);
        ReplaceAll(text, "$Until", DateTimeText(failure.Until));
    } else {
        text = FaultText(name, cut);
    }
    std::string why = TranslateReportText("Error.BrokenBeforeStart");
    // A start before the break would put the break inside the period, where the crossing may lie:
    // only the files, or leaving the setpoint out, mend it. Readings marked bad are no file to
    // copy again: no copy holds what the recorder did not record.
    std::string advice = TranslateReportText(cut.File.empty() ? "Error.MarkedBeforeStartAdvice"
                                                              : "Error.BrokenBeforeStartAdvice");
    std::string setpoint;
    if (const VeskReportDef* definition = Definition())
        for (const VeskReportDef::Setpoint& s : definition->SetpointList)
            if (s.SequenceNumber == failure.Setpoint) setpoint = NumberToText(s.Value);
    for (std::string* part : {&why, &advice}) {
        ReplaceAll(*part, "$Setpoint", setpoint);
        ReplaceAll(*part, "$Low", NumberToText(failure.Low));
        ReplaceAll(*part, "$High", NumberToText(failure.High));
        ReplaceAll(*part, "$From", DateTimeText(failure.After));
        ReplaceAll(*part, "$Start", DateTimeText(ReportStartMs()));
    }
    return text + " " + why + " " + advice;
}

std::string CalcContext::NoCrossingText(const CalcFailure& failure, std::int64_t from, std::int64_t to) const
{
    // A thermocouple whose readings end early gave out; else the furnace did not get there.
    const bool gaveOut = failure.Until != 0;
    const std::string key = gaveOut ? "Error.NoCrossingReadingsEnd" : "Error.NoCrossing";
    std::string text = TranslateReportText(key);
    // Without the lexicon (the key comes back marked) the engine's own words stand; the text
    // itself begins with a placeholder.
    if (text.empty() || text == "$" + key) return {};
    std::string setpoint;
    if (const VeskReportDef* definition = Definition())
        for (const VeskReportDef::Setpoint& s : definition->SetpointList)
            if (s.SequenceNumber == failure.Setpoint) setpoint = NumberToText(s.Value);
    ReplaceAll(text, "$Tag", ReadName(failure.Tag));
    ReplaceAll(text, "$Setpoint", setpoint);
    ReplaceAll(text, "$Low", NumberToText(failure.Low));
    ReplaceAll(text, "$High", NumberToText(failure.High));
    // The search runs from just after the time it was handed (the report start, or a hold's end).
    ReplaceAll(text, "$From", DateTimeText(from));
    ReplaceAll(text, "$Until", DateTimeText(gaveOut ? failure.Until : to));
    return text;
}

std::string CalcContext::HoldNotRecordedText(const CalcFailure& failure) const
{
    std::string setpoint;
    if (const VeskReportDef* definition = Definition())
        for (const VeskReportDef::Setpoint& s : definition->SetpointList)
            if (s.SequenceNumber == failure.Setpoint) setpoint = NumberToText(s.Value);
    return Docwright::HoldNotRecordedText(failure, {ReadName(failure.Tag), setpoint}, Clock());
}

BeforeStart CalcContext::LookBeforeStart(const std::vector<std::string>& tags, double low, double high,
                                         int setpointNumber)
{
    BeforeStart found;
    const SYSTEMTIME* start = GetReportStart();
    if (start == nullptr || Definition() == nullptr) return found;
    // The stretch that leads into the start, read on a connection of its own for each source (the
    // report's own keeps the period's readings), all its thermocouples at once, a hold at a time.
    std::map<SourceConnection*, std::vector<LeadInTag>> bySource;
    for (const std::string& tag : tags) {
        if (IsControlTc(tag)) continue;
        SourceConnection* source = FindConnection(tag);
        if (source == nullptr) return BeforeStart{};
        bySource[source].push_back({ReadName(tag), GetCorrection(tag, setpointNumber)});
    }
    const std::int64_t holdMs = HoldMs(*Definition());
    std::optional<LeadIn> told;
    std::string toldTag;
    for (const auto& [source, names] : bySource) {
        // A window the report's own read holds for every name is lent from it; any other is read
        // on a connection of its own, as is the data check of a stretch without readings (which
        // would read the period's files again and change what the report's read tells of them).
        std::map<std::string, std::string> tagOf;
        for (const std::string& tag : tags)
            if (FindConnection(tag) == source) tagOf.emplace(ReadName(tag), tag);
        LeadInReader reader = ReadLeadInFrom(source->Param);
        reader.Read = [this, connection = source, tagOf, own = std::move(reader.Read)](
                          const std::vector<std::string>& read, std::int64_t fromMs, std::int64_t toMs,
                          const SurveyClock& clock, const LeadInVisit& each) {
            for (const std::string& name : read) {
                const auto tag = tagOf.find(name);
                if (tag == tagOf.end() || !HoldsLeadIn(tag->second, fromMs, toMs)) return own(read, fromMs, toMs, clock, each);
            }
            // The files as a read of the window alone lists them: none whose stretch ends before
            // it, nor one from past its end, which the report's read over the whole period also
            // lists; and where the readings go on after a break, only as far as the window shows.
            const LeadInVisit window = [&](std::size_t n, const LeadInReadings& readings,
                                           const std::vector<Fetchwell::ReadFault>& passed) {
                std::vector<Fetchwell::ReadFault> inside;
                for (const Fetchwell::ReadFault& file : passed)
                    if ((file.NextStart == 0 || file.NextStart > fromMs) && (file.Time == 0 || file.Time < toMs)) {
                        inside.push_back(file);
                        if (inside.back().NextReading > toMs) inside.back().NextReading = 0;
                    }
                each(n, readings, inside);
            };
            return ReadLeadInOn(*connection->Connection, true).Read(read, fromMs, toMs, clock, window);
        };
        const LeadIn look = LookBack(reader, names, ReportStartMs(), ReportEndMs(), low, high, holdMs, true, Clock());
        if (look.What == LeadIn::UNKNOWN) return BeforeStart{};
        // A coming within of any source is told, the earliest; else a break; else where the
        // recording begins; else the crossing lies in the period.
        const auto rank = [](const LeadIn& l) {
            return l.What == LeadIn::CAME_BEFORE ? 0 : l.What == LeadIn::BROKEN ? 1 : l.What == LeadIn::BEGINS ? 2 : 3;
        };
        if (!told || rank(look) < rank(*told) ||
            (rank(look) == 0 && rank(*told) == 0 && look.At < told->At))
            told = look;
    }
    if (!told) return found;
    // The names read are the source's; the failure names the report's tags.
    const auto tagOf = [&](const std::string& name) {
        for (const std::string& tag : tags)
            if (ReadName(tag) == name) return tag;
        return name;
    };
    found.Known = true;
    found.Readings = told->What != LeadIn::BEGINS;
    found.Crossed = told->What == LeadIn::CAME_BEFORE;
    found.Within = told->Within;
    if (found.Crossed) {
        found.Tag = tagOf(told->Tag);
        found.Time = told->At;
        found.Reading = told->Reading;
    }
    found.Broken = told->What == LeadIn::BROKEN;
    if (found.Broken) {
        found.Break = told->Break;
        found.BrokenTag = tagOf(told->BrokenTag);
    }
    found.FirstFile = told->FirstFile;
    found.FilesMissing = told->FilesMissing;
    if (!told->StepTag.empty()) {
        found.StepTag = tagOf(told->StepTag);
        found.StepFrom = told->StepFrom;
        found.StepUntil = told->StepUntil;
        found.StepMarked = told->StepMarked;
        found.StepInterval = told->StepInterval;
    }
    return found;
}

SYSTEMTIME CalcContext::LeadFrom() const
{
    // Counted on the clock fields the plug-in is asked by: where the clocks go on in the stretch,
    // it holds less than the window, and the look reads that window on its own.
    const std::int64_t lead = Definition() != nullptr ? LeadInFirstWindowMs(HoldMs(*Definition())) : 0;
    const std::optional<SYSTEMTIME> from = platform::FromMillis1601(platform::ToMillis1601(*GetReportStart()) - lead);
    return from ? *from : *GetReportStart();
}

bool CalcContext::HoldsLeadIn(const std::string& tag, std::int64_t fromMs, std::int64_t toMs) const
{
    const auto lead = leadFrom_.find(tag);
    if (lead == leadFrom_.end() || taken_.count(tag) != 0) return false;
    return Clock().InstantMs(lead->second) <= fromMs && toMs <= ReportEndMs();
}

std::int64_t CalcContext::PeriodFrom(const std::string& tag, std::int64_t from) const
{
    return from < ReportStartMs() && leadFrom_.count(tag) != 0 ? ReportStartMs() : from;
}

void CalcContext::DropLeadFiles(const std::string& tag, std::vector<Fetchwell::ReadFault>& files) const
{
    if (leadFrom_.count(tag) == 0) return;
    const std::int64_t start = ReportStartMs();
    // A read of the period lists a break only where the readings go on after its start, and a
    // recording that ends (no file after the last) only where it ends inside the period.
    std::erase_if(files, [start](const Fetchwell::ReadFault& file) {
        const bool before = file.NextStart != 0 && file.NextStart <= start;
        const bool endedBefore =
            file.Kind == HdaFaultKind::Missing && file.NextStart == 0 && file.Time != 0 && file.Time < start;
        return before || endedBefore;
    });
}

int CalcContext::PrecacheEnergyTag(const std::string& tag)
{
    if (IsEnergyTagCached(tag)) return CALC_OK;
    SourceConnection* source = FindConnection(tag);
    if (source == nullptr) return CALC_FAILED;
    const std::vector<std::string> names{ReadName(tag)};
    const int rc = source->Connection->PrecacheTagValues(&names, GetReportStart(), GetReportEnd());
    if (rc == CALC_OK) energyTags_.insert(tag);
    return rc;
}

}  // namespace Docwright
