// The survey computations of the report creator: corrected reads, per-thermocouple statistics,
// crossing times and stable periods. Plain computation: readings come in through ReadRecorded,
// which the creator's context answers from its data connections and tests from scripted data.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Docwright/AutoWindow.h"
#include "Docwright/ResultCodes.h"
#include "Docwright/SurveyTime.h"
#include "Fetchwell/Fetchwell.h"
#include "Tessel/PageElements.h"
#include "Tessel/VeskReportDef.h"
#include "platform/cancel.h"
#include "platform/reading_gap.h"
#include "platform/recording_clock.h"

namespace Docwright {

using ReportTessel::VeskReportDef;

// The correction the report adds to a survey thermocouple's readings at a setpoint: the first
// entry for the pair in each correction list the definition uses, summed.
double CorrectionAt(const VeskReportDef& definition, int tcNumber, int setpointNumber);

// The tag of a thermocouple: "DS1." or "DS2." + instrument + ":" + group + "." + channel, after
// the data source of its slot; "Invalid Data Source" for any other slot.
std::string TcTagName(const VeskReportDef& definition, const VeskReportDef::Thermocouple& tc);
// The name the data engine is given: a tag beginning with "DS" loses the text up to its first
// "."; any other tag (and a "DS" tag without ".") passes unchanged.
std::string ReadName(const std::string& tag);

// A tag's recorded readings lent for reading in place (ascending time): Times[i], the instant it
// was recorded at (milliseconds since 1601-01-01 UTC), goes with the recorded Values[i]. Records,
// when set, holds the readings as the engine's records (copied, not lent).
// Intervals, when the source tells them, are the recording intervals over the readings' span, their
// From times measured as Times are.
struct Readings {
    const std::int64_t* Times = nullptr;
    const double* Values = nullptr;
    std::size_t Count = 0;
    const Fetchwell::DataValue* Records = nullptr;
    const HdaIntervalRun* Intervals = nullptr;
    std::size_t IntervalCount = 0;

    // The interval (ms) the recording gives for the step to reading i (IsReadingGap's `recorded`);
    // 0 where it tells none.
    std::int64_t RecordedInterval(std::size_t i) const;
};

// The index of the first reading from `first` on whose recorded value meets `meets`; Count when
// none does.
template <class Meets>
std::size_t FirstReading(const Readings& readings, std::size_t first, Meets meets)
{
    for (std::size_t i = first; i < readings.Count; ++i)
        if (meets(readings.Values[i])) return i;
    return readings.Count;
}

// The index of the first reading from `first` on that lies at `from` (milliseconds) or later and
// is a number; Count when none does. The readings before `from` are passed over by a search on
// their ascending times that starts at `guess`, not one by one: a data table's sample looks past
// a step of one-second readings for each thermocouple. Any guess gives the same answer; a good
// one (the answer itself) looks at two readings only.
std::size_t FirstNumberFrom(const Readings& readings, std::size_t first, std::int64_t from, std::size_t guess);

// The limits a chart draws its lines within (a summary chart's lowest and highest band).
struct TrendBand {
    double Low = 0.0;
    double High = 0.0;

    // A value below Low reads Low, one above High reads High; the rest (a NaN too) as they are.
    double Hold(double value) const { return value < Low ? Low : (value > High ? High : value); }
};

// A survey thermocouple without a good reading for longer than the break rule lets pass, inside a
// stable period or just before it comes within a band, was not watched for that stretch: the
// rule is the data check's too (platform/reading_gap.h).
using platform::IntervalBeside;
using platform::IsReadingGap;
using platform::kLongestHoleMs;

// The longest stretch of start .. end (ms) in a tag's readings without a good reading (one a
// time; a value that is not a number counts as none) that is a gap; Length 0 when there is none.
// Each stretch between two good readings counts for the part of it inside start .. end, and is
// measured by the steps beside it, which may lie outside: a stable period that begins or ends
// within a long step of a slower interval is no gap by itself. Where no reading lies before start
// (or after end), start (or end) bounds the stretch. Before and After index the good readings
// around it; SIZE_MAX stands for start or end.
struct ReadingGap {
    std::int64_t Length = 0;
    std::size_t Before = SIZE_MAX;
    std::size_t After = SIZE_MAX;
};
// wholeSteps: a step over start or end counts with its whole length (a stable period's edges).
ReadingGap LongestGap(const Readings& readings, std::int64_t start, std::int64_t end, bool wholeSteps = false);
// LongestGap of start..middle (`toMiddle`) and of middle..end (`fromMiddle`), in one walk.
void LongestGaps(const Readings& readings, std::int64_t start, std::int64_t middle, std::int64_t end,
                 ReadingGap* toMiddle, ReadingGap* fromMiddle);

// What a search for a band has passed on its way, carried from one piece of readings to the
// next: the time of the last good reading (a value that is a number; -1 before any, and the
// latest time where the clock was set back), the step to it from the good reading before and the
// step before that (each counted only where the time rose; 0 before them), and the index of the
// last good reading in the piece last walked (SIZE_MAX when it had none).
struct PassedReadings {
    std::int64_t Previous = -1;
    std::int64_t Step = 0;
    std::int64_t Beyond = 0;
    std::size_t Before = SIZE_MAX;
};

// The index of the first reading from `first` on whose value plus the correction lies inside
// low .. high (enter), or outside them (otherwise), as InsideBand and OutsideBand tell; Count when
// none does. The readings before it are taken into *passed.
std::size_t SeekBand(const Readings& readings, std::size_t first, double low, double high, double correction,
                     bool enter, PassedReadings* passed);

// The lowest and the highest of a tag's corrected readings (value + correction) with the first
// index holding each: a reading that is not a number is neither, and only a value below DBL_MAX
// can be the lowest (above -DBL_MAX the highest); SIZE_MAX where there is none.
struct ReadingExtremes {
    double Lowest = DBL_MAX;
    double Highest = -DBL_MAX;
    std::size_t LowAt = SIZE_MAX;
    std::size_t HighAt = SIZE_MAX;
};
ReadingExtremes FindReadingExtremes(const double* values, std::size_t count, double correction);

// What stopped a computation, for a message that names what the engineer should change: the
// error text says it in the engine's words only.
struct CalcFailure {
    enum Kind {
        NONE,             // nothing failed, or nothing more is known than the error text
        SOURCE_FAILED,    // a data source could not be opened (Tag: the tag that needed it, if any)
        READ_FAILED,      // a thermocouple's readings could not be read for the report period
        NO_THERMOCOUPLES, // a setpoint has no survey thermocouple to look at
        NO_CROSSING,      // Tag never comes within Low..High for Setpoint in the period searched
        STABLE_AFTER_END, // the stable period of Setpoint would end after the report end
        STABLE_BEFORE_CROSSING, // the Real Time stable start of Setpoint (After) lies before its first
                                // crossing (Until, by Tag) into Low..High, the monitoring band
        READINGS_MISSING, // Tag has no reading from After to Until while Setpoint is held
        READINGS_TWICE,   // Tag has two different readings at After while Setpoint is held: the
                          // recorder's clock was set back, and two moments share the times
        CROSSING_UNSEEN,  // Tag has no reading from After to Until and is within Low..High at
                          // Until: when it came within them for Setpoint is not known (with
                          // FirstReading: Until is its first reading from After, the report
                          // start, on, Reading its value; the furnace got there before)
        INDEX_NO_SPACE,     // Tag's history folder (Folder) could not be indexed: its disk is full
        INDEX_NOT_WRITABLE, // the same, the folder being read-only or not this user's to write
        ENERGY_ITEM_UNREAD, // the energy chart's data item Tag could not be read for the report period
        ENERGY_ITEM_COUNT,  // the energy chart has not one data item per phase (Setpoint: how many it has)
        FOLDER_MISSING,     // Tag's history folder (Folder) does not exist
        FOLDER_UNLISTABLE,  // Tag's history folder (Folder) cannot be listed: no folder, or not this user's to read
        FOLDER_EMPTY,       // Tag's history folder (Folder) holds no history files
        FOLDER_NO_ANSWER,   // Tag's history folder (Folder) did not answer within the read time limit
        CROSSED_BEFORE_START, // Tag came within Low..High, the monitoring band of Setpoint, at After
                              // (Reading), before the report start (Until): the period does not
                              // hold the furnace's approach to that setpoint
        FILES_BEFORE_MISSING, // Tag's recording begins at Until (Reading), already within Low..High,
                              // the monitoring band of Setpoint, in the history file Passed.File, and
                              // the files the recorder wrote before it are not in the folder
        HOLD_NOT_RECORDED,    // Setpoint's recording begins at After within Low..High (its approach
                              // not recorded), and Tag reads Reading at Until, past that band, inside
                              // the stable period: the furnace was moving on, its hold not recorded
        REPEATED_CLOCK,       // a time typed (Setpoint: the stable start's setpoint, else -1), or the
                              // readings of Tag, lie in the hour the clocks repeat: the error text
                              // names it and what to choose, and is what the engineer is told
    };
    Kind What = NONE;
    std::string Tag;
    int Setpoint = -1;  // the setpoint's sequence number
    double Low = 0.0;
    double High = 0.0;
    // NO_CROSSING: where the search began when it began after the setpoint before (a setpoint
    // the furnace comes back or down to is looked for after the previous hold); zero when the
    // search covered the report period. READINGS_MISSING, CROSSING_UNSEEN: the start of the stretch
    // without readings. Times here are instants (0: none).
    std::int64_t After = 0;
    // READINGS_MISSING, CROSSING_UNSEEN: the end of that stretch. NO_CROSSING: the time of Tag's
    // last reading in the period searched, when its readings stop a gap (IsReadingGap) before
    // that period ends (it gave out before reaching the band); zero otherwise, and when it has no
    // reading at all.
    std::int64_t Until = 0;
    // NO_CROSSING: Low..High is the monitoring band (the setpoint less and plus the monitoring
    // threshold), not the tolerance band: the threshold is what to look at.
    bool Monitoring = false;
    // READINGS_MISSING, CROSSING_UNSEEN: a history file the read passed over within After..Until
    // (empty, damaged or unreadable) that should hold the missing readings; File empty when none
    // is known.
    Fetchwell::ReadFault Passed{};
    // INDEX_NO_SPACE, INDEX_NOT_WRITABLE, FOLDER_MISSING, FOLDER_UNLISTABLE, FOLDER_EMPTY,
    // FOLDER_NO_ANSWER: the history folder.
    std::string Folder{};
    // READINGS_MISSING, CROSSING_UNSEEN: where the stretch lies among the setpoint's readings,
    // for advice that can work: a stable period can be placed elsewhere, a ramp cannot.
    enum Place {
        IN_HOLD,       // it meets the stable period
        ON_RAMP,       // between the first crossing and the stable start
        FROM_START,    // from the report start on: the tag has no reading of the period before it
        AT_CROSSING,   // where the crossing search found none: the furnace may have got there then
        AT_LEAVE,      // just before the reading that left the band after the stable period: the
                       // furnace may have left it then, and the next setpoint is measured from it
    };
    Place Where = IN_HOLD;
    // READINGS_MISSING: the setpoint's first crossing, which the readings are needed from.
    std::int64_t Crossing = 0;
    // READINGS_MISSING: no survey thermocouple has a reading inside After..Until either: the
    // recorder recorded nothing then, which names them all rather than Tag.
    bool Every = false;
    // CROSSING_UNSEEN: Until is the tag's first reading of the period, already within Low..High.
    bool FirstReading = false;
    double Reading = 0.0;  // that reading, corrected (CROSSED_BEFORE_START, FILES_BEFORE_MISSING too)
};

// A stretch without readings before a setpoint's first crossing: no figure rests on it (the
// ramp-up is timed between the readings around it, or not recorded when the leave lies in it),
// but the engineer is told of it with the report.
struct RampBreak {
    int Setpoint = -1;        // the setpoint's sequence number
    std::string Tag;          // the first survey thermocouple in name order that has one
    std::int64_t After = 0;   // its last reading before it, or the report start (FromStart); an instant
    std::int64_t Until = 0;   // its next reading
    bool FromStart = false;   // its readings begin only at Until
    // No stretch: the recording itself begins at Until with Tag already within the setpoint's
    // monitoring band (Reading, corrected), so how the furnace came there was not recorded and the
    // ramp-up reads Not recorded.
    bool Approach = false;
    double Reading = 0.0;
    // Every survey thermocouple has the same stretch: the recorder recorded nothing then.
    bool Every = false;
    Fetchwell::ReadFault Passed{};  // a history file passed over there (File empty when none)
};

// A setpoint with the automatic stability start whose search found no window of the stable
// period's length inside its tolerance band: its stable period started at the tolerance entry.
struct WindowFallback {
    int Setpoint = -1;  // the setpoint's sequence number
    std::int64_t StableStart = 0;  // an instant
};

// The reading that failed the survey, for the engineer to be told which thermocouple broke which
// rule, where and when: the verdict alone says nothing of it.
struct VerdictReason {
    enum Kind {
        NONE,              // the survey passed, or was not evaluated
        ABOVE_BAND,        // Tag read Reading at Time inside the stable period of Setpoint, above Limit
        BELOW_BAND,        // ... below Limit
        OVERSHOOT,         // heating up, Tag read Reading at Time before the stable period, above Limit
        UNDERSHOOT,        // cooling down, Tag read Reading at Time before the stable period, below Limit
        STABLE_AFTER_END,  // the stable period of Setpoint ends after the report end
    };
    Kind What = NONE;
    std::string Tag;
    int Setpoint = -1;       // the setpoint's sequence number
    double Reading = 0.0;    // corrected
    std::int64_t Time = 0;   // an instant
    double Limit = 0.0;      // the tolerance limit it passed
};

// One pre-read thermocouple tag; the thermocouple is the definition's (not owned).
struct TcTagInfo {
    std::string Tag;
    const VeskReportDef::Thermocouple* Thermocouple = nullptr;
};

// What is found for one setpoint; the setpoint and its stability start are the definition's.
class SetpointResult {
public:
    SetpointResult(const VeskReportDef::Setpoint* setpoint, const VeskReportDef::StabilityStartDef* start)
        : Setpoint(setpoint), StabilityStart(start)
    {
    }

    Fetchwell::StablePeriodInfo* GetStablePeriodInfo() { return &PeriodInfo; }
    Fetchwell::DeviationInfo* GetExtremes() { return Extremes; }  // [0] lowest, [1] highest
    std::int64_t* GetStableStart() { return &StableStart; }
    std::int64_t* GetStableEnd() { return &StableEnd; }
    void SetRising(bool rising) { Rising = rising; }
    bool IsRising() const { return Rising; }

    const VeskReportDef::Setpoint* Setpoint;
    const VeskReportDef::StabilityStartDef* StabilityStart;
    Fetchwell::StablePeriodInfo PeriodInfo;
    Fetchwell::DeviationInfo Extremes[2];
    // Instants (milliseconds since 1601-01-01 UTC), as every time of the results.
    std::int64_t StableStart = 0;
    std::int64_t StableEnd = 0;
    // Where the setpoint before it ended (the time its crossing was looked for after); zero for
    // the first setpoint.
    std::int64_t PreviousEnd = 0;
    bool Rising = true;
    // The reading of the first crossing, and the one that left the tolerance band after the
    // stable period, came after the recorder missed readings: the furnace got there, or left,
    // some time unrecorded before.
    bool CrossedAfterHole = false;
    bool LeftAfterHole = false;
    // A survey thermocouple never came within the monitoring threshold after the setpoint
    // before: the furnace did not get to this one (its crossing is that setpoint's end).
    bool Unreached = false;
    // The first crossing is the recording's first reading, the furnace already there: its
    // approach was not recorded (ApproachTag read ApproachReading then).
    bool ApproachUnrecorded = false;
    std::string ApproachTag;
    double ApproachReading = 0.0;
};

// What the recording holds before the report start, asked when a survey thermocouple's first
// reading of the period already lies within the first setpoint's monitoring band, or when one
// never comes within it in the period.
struct BeforeStart {
    bool Known = false;     // the source could tell; else nothing below is known
    bool Readings = false;  // a survey thermocouple has readings before the report start
    // The earliest of them within the band: who, when and what it read (corrected).
    bool Crossed = false;
    std::string Tag;
    std::int64_t Time = 0;  // an instant
    double Reading = 0.0;
    // No readings before it: the history file the recording begins in, and whether the recorder's
    // sequence of files shows files before it that are not there.
    std::string FirstFile;
    bool FilesMissing = false;
    // ... or a file before all readings that the read passed over (damaged, unreadable, empty):
    // what it held is not known.
    bool FilePassed = false;
    // A thermocouple still within the band at its last reading before the start (Crossed then
    // tells when its stay there began); without it Crossed is a coming within that ended before.
    bool Within = false;
    // A damaged or missing file, or readings marked bad, between the last reading before the
    // start and the start: the break (Break.Time 0 when nothing is read before it) and the
    // thermocouple it cuts.
    bool Broken = false;
    Fetchwell::ReadFault Break{};
    std::string BrokenTag{};
    // A thermocouple whose step from its last reading before the start to its first in the
    // period is longer than the recording interval (LeadIn's StepTag); empty when none.
    std::string StepTag{};
    std::int64_t StepFrom = 0;
    std::int64_t StepUntil = 0;
    bool StepMarked = false;
    std::int64_t StepInterval = 0;
};

// The computations over one report. Tags are full tag names; readings are the recorded values
// plus, for a survey thermocouple, its corrections at the setpoint (never for a control one).
// Not thread-safe; one report at a time.
class SurveyCalc {
public:
    SurveyCalc() = default;
    virtual ~SurveyCalc() = default;
    SurveyCalc(const SurveyCalc&) = delete;
    SurveyCalc& operator=(const SurveyCalc&) = delete;

    // Forgets everything, then takes the definition (not owned) and copies its report period.
    void Begin(const VeskReportDef* definition);
    const VeskReportDef* Definition() const { return definition_; }
    // Asked between the tags read and the setpoints computed; a yes ends the step under way with
    // CALC_CANCELLED. Kept across Begin: it belongs to the run, not to the report.
    void SetCancelCheck(platform::CancelCheck check) { cancel_ = std::move(check); }
    bool CancelRequested() const { return platform::CancelRequested(cancel_); }

    void GetErrorText(std::string* out) const { *out = errorText_; }
    void SetErrorText(const std::string& text) { errorText_ = text; }
    const std::string& ErrorText() const { return errorText_; }
    // What the current error text stands for; NONE when a later step replaced the text without
    // saying more.
    CalcFailure Failure() const { return errorText_ == failureText_ ? failure_ : CalcFailure{}; }
    // Records the failure with the error text it goes with, and for a stretch without readings
    // the history file passed over there, when there is one.
    void Fail(const std::string& text, const CalcFailure& failure)
    {
        errorText_ = text;
        failureText_ = text;
        failure_ = failure;
        // A file the caller found for a stretch stands (one the stretch's times alone would not
        // find); a crossing unseen whose caller found its file has told it in its own text.
        const bool callerFound = failure.What == CalcFailure::READINGS_MISSING && !failure.Passed.File.empty();
        if ((failure.What == CalcFailure::READINGS_MISSING || failure.What == CalcFailure::CROSSING_UNSEEN) &&
            (callerFound || PassedFileIn(failure.Tag, failure.After, failure.Until, &failure_.Passed))) {
            // The text then names the file (or files) and the times, whoever reads it: in place
            // of the bare "Insufficient data", after what a crossing unseen says.
            if (std::string told = BreakText(failure_); !told.empty()) {
                if (failure.What == CalcFailure::CROSSING_UNSEEN)
                    told = text + (!text.empty() && text.back() != '.' ? ". " : " ") + told;
                errorText_ = told;
                failureText_ = std::move(told);
            }
        } else if (failure.What == CalcFailure::READINGS_MISSING) {
            // No file stands for the stretch (the recorder paused, or marked its readings bad):
            // the text still names the stretch, and what can judge the setpoint without it.
            if (std::string told = BreakText(failure_); !told.empty()) {
                errorText_ = told;
                failureText_ = std::move(told);
            }
        }
    }
    // The code for a stretch without readings Fail was last told: CALC_HISTORY_STOPS_SHORT when a
    // file that stops without being closed, or one missing, stands for it (the recorded files
    // fall short, not the survey or the thermocouple); else `otherwise`.
    int StretchCode(int otherwise) const
    {
        const bool files = !failure_.Passed.File.empty() && (failure_.Passed.Kind == HdaFaultKind::Interrupted ||
                                                             failure_.Passed.Kind == HdaFaultKind::Missing);
        return files ? CALC_HISTORY_STOPS_SHORT : otherwise;
    }
    // The report period as typed (the data engine's reads take it so).
    const SYSTEMTIME* GetReportStart() const { return &reportStartFields_; }
    const SYSTEMTIME* GetReportEnd() const { return &reportEndFields_; }
    // The same as instants, by the clock the survey is measured by.
    std::int64_t ReportStartMs() const { return reportStart_; }
    std::int64_t ReportEndMs() const { return reportEnd_; }

    // The clock the survey's times are measured and printed by: the PC's zone until UseClock
    // names another (the recording's); the report period is measured again by it.
    void UseClock(SurveyClock clock);
    const SurveyClock& Clock() const { return clock_; }
    // The instant of typed clock fields, and the clock fields of an instant, by that clock.
    std::int64_t InstantMs(const SYSTEMTIME& t) const { return clock_.InstantMs(t); }
    SYSTEMTIME FromInstantMs(std::int64_t ms) const { return clock_.Fields(ms); }

    // Pre-read thermocouple tags, walked in byte order of their names.
    void AddTcTag(const std::string& tag, const VeskReportDef::Thermocouple* tc);
    const TcTagInfo* FindTcTag(const std::string& tag) const;
    const std::map<std::string, TcTagInfo>& TcTags() const { return tcTags_; }
    bool IsControlTc(const std::string& tag) const;
    // Thermocouple correction, then instrument correction, as the definition enables them.
    double GetCorrection(const std::string& tag, int setpointNumber) const;

    // One list per tag, corrected for setpoint numbers of 0 and more; 1 for a tag without a data
    // source, else the engine's code at the first failing read (earlier lists stay in out).
    int ReadTagValues(std::vector<Fetchwell::TagValueList>* out, const std::vector<std::string>* tags,
                      std::int64_t from, std::int64_t to, int setpointNumber);
    // The same with one flag per tag: a tag is corrected only when its flag is set.
    int ReadTagValuesWithFlags(std::vector<Fetchwell::TagValueList>* out, const std::vector<std::string>* tags,
                               const std::vector<bool>* flags, std::int64_t from, std::int64_t to,
                               int setpointNumber);

    // The tag's readings from..to as trend-line values (value, time), corrected as ReadTagValues
    // corrects them and then, with a band, held within it (TrendBand::Hold); appended to out.
    // Lines read into empty lists over the same times share them. 1 for a tag without a data
    // source, else the engine's code.
    int ReadTrendValues(ReportTessel::TrendValues* out, const std::string& tag, std::int64_t from,
                        std::int64_t to, int setpointNumber, const TrendBand* band = nullptr);
    // The same values and times, for the tag's last read in the report: into an empty list, the
    // engine may hand its copy of the readings over to the line instead of lending them (no
    // second copy; the line then holds the engine's array). A later read of the tag still
    // works: the engine reads it from the source again.
    int TakeTrendValues(ReportTessel::TrendValues* out, const std::string& tag, std::int64_t from,
                        std::int64_t to, int setpointNumber, const TrendBand* band = nullptr);

    // The tag's recorded readings from..to lent in place (see Readings), with the correction
    // ReadTagValuesWithFlags would add to each when `corrected` (0 otherwise). `buffer` holds them
    // when the engine cannot lend its cache, so views with buffers of their own stay valid side
    // by side. 1 for a tag without a data source, else the engine's code.
    int LendReadings(const std::string& tag, std::int64_t from, std::int64_t to, bool corrected,
                     int setpointNumber, Fetchwell::SampleBuffer* buffer, Readings* out, double* correction);

    // Per-thermocouple statistics.
    int ComputeDeviations(std::vector<Fetchwell::DeviationInfo>* out, const std::vector<std::string>& tags,
                          std::int64_t from, std::int64_t to, double setpointValue, int setpointNumber,
                          bool keepControl);
    int GetValueChange(double* out, const std::string& tag, std::int64_t from, std::int64_t to);
    // Which way the furnace came to a setpoint, as the tag's change of reading from where the
    // approach began to its last reading by the stable end: greater than 0 when heating up. The
    // approach begins at the tag's last reading before the setpoint before it ended, or for the
    // first setpoint before its first crossing; at its first reading after that when it has none
    // before. 1 for a tag without a data source, else the engine's code; out stays as it is then.
    int GetApproachChange(double* out, const std::string& tag, const SetpointResult& result);
    int FindBandEntry(std::int64_t* out, const std::string& tag, int setpointNumber, bool enter, std::int64_t from,
                      std::int64_t to, double low, double high);
    // The tag's corrected reading just before `at`: its last good reading of the report period
    // earlier than `at`. 1 for a tag without a data source or without such a reading, else the
    // engine's code; out stays as it is then.
    int ReadingBefore(double* out, const std::string& tag, int setpointNumber, std::int64_t at);
    int FindMinimum(Fetchwell::DataValue* out, const std::string& tag, int setpointNumber, std::int64_t from,
                    std::int64_t to);
    int FindMaximum(Fetchwell::DataValue* out, const std::string& tag, int setpointNumber, std::int64_t from,
                    std::int64_t to);

    // Crossing times and stable periods.
    // Every setpoint of the definition in list order, each measured from where the previous one
    // left the band; stops at the first failing setpoint.
    int ComputeSetpoints();
    int ComputeSetpoint(const VeskReportDef::Setpoint* setpoint, std::int64_t notBefore);
    // extremes may be null when the caller has no use for them.
    int FindStablePeriod(int setpointNumber, const std::vector<std::string>& tags, Fetchwell::StablePeriodInfo* info,
                         std::int64_t* stableStart, std::int64_t* stableEnd, Fetchwell::DeviationInfo extremes[2],
                         std::int64_t notBefore);
    int GetCrossTime(std::string* tag, std::int64_t* time, std::int64_t from, std::int64_t to,
                     const std::vector<std::string>& tags, double low, double high, int setpointNumber,
                     bool pickEarliest);
    int FindAutoWindow(Fetchwell::StablePeriodInfo* info, std::int64_t from, std::int64_t to,
                       const std::vector<std::string>& tags, double low, double high, int setpointNumber);
    // Where the automatic search of a setpoint ends: the time at which the last of the tags from
    // `from` on has reached the tolerance band of the next setpoint in list order outside this
    // setpoint's band and stayed there for at least the stable period (the furnace holds the
    // next setpoint there); the report end for the last setpoint, when either setpoint's level
    // lies in the other's band, or when a tag never gets there.
    // A read's failure gives its code.
    int FindRiseStart(int setpointNumber, const std::vector<std::string>& tags, std::int64_t from,
                      std::int64_t* riseStart);
    // The time just after the first survey reading from the setpoint's stable end up to `to`
    // that lies outside its tolerance band (limit untouched when none does: 1).
    int FindLeaveTime(int setpointNumber, std::int64_t to, std::int64_t* limit);
    // The same reading's own time, and the tag that read it when asked; `inHole` when asked: the
    // tag left in a stretch without readings, and `leave` is its last reading before it.
    // `markedFrom` when asked: the tag that decides (the first in name order that left) has
    // readings marked bad from its good reading at markedFrom to `leave`, longer than the
    // recording interval, so it left somewhere among them; 0 otherwise.
    int FindLeaveReading(int setpointNumber, std::int64_t to, std::int64_t* leave, std::string* tag = nullptr,
                         bool* inHole = nullptr, std::int64_t* markedFrom = nullptr);
    // Whether the tag's reading at `at` follows the reading before it by more than a lost
    // reading or two: the recorder missed what happened in between. False when `at` is no
    // reading time of the tag, or the tag has no reading before it in the report period.
    bool HoleBefore(const std::string& tag, std::int64_t at);
    // Whether no survey thermocouple has a good reading strictly between `after` and `until`.
    bool EverySurveyTcWithout(std::int64_t after, std::int64_t until);
    // The tag's readings of a setpoint's stable period with three readings of other times on
    // either side where the report period has them; longestStep, the longest step within it.
    int ViewAround(const std::string& tag, const SetpointResult& result, std::int64_t longestStep, Readings* out);
    // The same around the span start..end (instants in ms) instead of a stable period.
    int ViewAround(const std::string& tag, std::int64_t start, std::int64_t end, std::int64_t longestStep,
                   Readings* out);
    // The recording interval just after the tag's reading at `at` (IntervalBeside): the step to
    // its next good reading in the report period, where the step after that one does not make it
    // a stop; 0 when there is none or it cannot be read.
    std::int64_t IntervalAfter(const std::string& tag, std::int64_t at);
    int FindExtremes(Fetchwell::DeviationInfo extremes[2], const std::vector<std::string>& tags,
                     std::int64_t from, std::int64_t to, double setpointValue, int setpointNumber);
    SetpointResult* FindSetpointResult(int setpointNumber);

    // Data check and pass/fail, over every setpoint result and survey tag.
    // 0 when every survey thermocouple has readings in every stable period up to at least the
    // report start plus the stable period, with no stretch between them (or from the stable start
    // or to the stable end) of more than two recording intervals and two minutes; else the
    // failing read's code or 3, with the text "Insufficient data" (READINGS_MISSING when a
    // thermocouple has no reading for such a stretch, or from its last reading to the stable end
    // when its readings stop short of the report start plus the stable period; READINGS_TWICE
    // when it has two different readings at one time).
    // Then the readings every setpoint's verdict rests on, as CheckFigureSpans checks them.
    int CheckData();
    // 0 when every survey thermocouple has readings from each setpoint's first crossing to its
    // stable end, with no stretch there (between two readings, or from the last to the stable
    // end; a stretch that begins before the crossing counts for its part after it) longer than a
    // gap (IsReadingGap); else READINGS_MISSING for the longest such stretch of the first
    // thermocouple and setpoint, in setpoint order, named from the reading before it (or the
    // report start, FROM_START) to the one after it, and placed (IN_HOLD where it meets the stable
    // period, else ON_RAMP), with CALC_NO_DATA, or CALC_HISTORY_STOPS_SHORT when the files fall
    // short there (StretchCode); another code when data cannot be read. The furnace may have
    // passed into the band and beyond it and back out in such a stretch, unrecorded: an
    // overshoot would never be seen. A crossing seen only at the end of a stretch fails earlier,
    // in the crossing search (CROSSING_UNSEEN). A stretch between where the search for the
    // crossing starts and the crossing is no error: it goes to RampBreaks. A stretch outside
    // every span (after a stable end, up to the leave) is not looked at.
    int CheckFigureSpans();
    // 0 when the survey passes; 1 when a reading of a stable period lies outside the tolerance
    // band, a stable period ends after the report end, or the thermocouples overshoot the band
    // (heating) or undershoot it (cooling) between the first crossing and the stable end; another
    // code when data cannot be read.
    int EvaluateResult();
    // Why the last EvaluateResult failed the survey; NONE after a pass or before any.
    const VerdictReason& Verdict() const { return verdict_; }
    // The setpoints, in the definition's order, whose stable period fell back to the tolerance
    // entry because their automatic search found no window.
    std::vector<WindowFallback> WindowFallbacks() const;
    // The stretches without readings before each setpoint's first crossing, in setpoint order, as
    // the last CheckFigureSpans found them (one a setpoint at most).
    const std::vector<RampBreak>& RampBreaks() const { return rampBreaks_; }
    const std::map<int, std::unique_ptr<SetpointResult>>& Setpoints() const { return setpoints_; }

protected:
    // Whether a data source answers the tag.
    virtual bool HasSource(const std::string& tag) const = 0;
    // Appends the recorded readings of the tag from..to (both included, ascending time); the data
    // engine's code. Only asked for tags HasSource answers.
    virtual int ReadRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                             std::vector<Fetchwell::DataValue>* out) = 0;
    // The same readings lent: from the data engine's cache, or held in `buffer` (valid until it
    // is used again); the engine's code. This one reads them through ReadRecorded into buffer.
    virtual int ViewRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                             Fetchwell::SampleBuffer* buffer, Readings* out);
    // The readings ViewRecorded would lend, handed over to the caller (the engine's cache of the
    // tag is then read again when asked for). CALC_OK, or another code when they cannot be
    // handed over (out empty, nothing changed): the caller reads them as before. This one never
    // hands over.
    virtual int TakeRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                             Fetchwell::TagSampleLease* out);
    // A history file the read of the tag passed over whose stretch meets from..to, into out: true;
    // false (out untouched) when there is none or the source cannot tell. This one knows none.
    virtual bool PassedFileIn(const std::string& tag, std::int64_t from, std::int64_t to,
                              Fetchwell::ReadFault* out) const;
    // A history file the read of the tag lost readings to that may hold some of from..to, into
    // out: one out of the recorder's order whose times cannot be told (NextStart 0, Time at or
    // past `to`); true. False (out untouched) when there is none or the source cannot tell. This
    // one knows none.
    virtual bool LostFileIn(const std::string& tag, std::int64_t from, std::int64_t to, Fetchwell::ReadFault* out) const
    {
        static_cast<void>(tag);
        static_cast<void>(from);
        static_cast<void>(to);
        static_cast<void>(out);
        return false;
    }
    // The error text of a crossing at a tag's first reading of the report period
    // (CROSSING_UNSEEN with FirstReading), or one before the report start (CROSSED_BEFORE_START,
    // FILES_BEFORE_MISSING); empty for the engine's own words. This one gives none.
    virtual std::string CrossingAtFirstReadingText(const CalcFailure& failure) const;
    // The text of a break just before the report start (failure.Passed) that leaves the setpoint
    // unjudged: the file or stretch and its times, why, and what can mend it; empty where the
    // context cannot tell it.
    virtual std::string BrokenBeforeText(const CalcFailure&) const { return {}; }
    // The text of HOLD_NOT_RECORDED: the setpoint, the reading that shows the furnace moving on,
    // and what can mend it; empty where the context cannot tell it.
    virtual std::string HoldNotRecordedText(const CalcFailure&) const { return {}; }
    // The text of NO_CROSSING over the search from..to: the thermocouple, the setpoint's band and
    // the stretch searched, with what can mend it; empty where the context cannot tell it.
    virtual std::string NoCrossingText(const CalcFailure&, std::int64_t, std::int64_t) const { return {}; }
    // What the recording of the survey tags holds before the report start, for the band low..high
    // of the setpoint (corrected readings). This one knows nothing (Known false).
    virtual BeforeStart LookBeforeStart(const std::vector<std::string>& tags, double low, double high,
                                        int setpointNumber);
    // The error text for a stretch without readings (READINGS_MISSING, CROSSING_UNSEEN), naming
    // the thermocouple, the times and the break in the files that stands for it (failure.Passed:
    // the file or files) when one does; empty to keep the text the failure came with. This one
    // keeps it.
    virtual std::string BreakText(const CalcFailure& failure) const;
    // Date and time of an error text of an instant, by the survey's clock, with its pass through
    // an hour the recording's clock shows twice.
    std::string DateTimeText(std::int64_t time) const;
    // Where the crossing of the setpoint ComputeSetpoints computed last was looked for from: the
    // report start, or the previous setpoint's end.
    std::int64_t LastSearchFrom() const { return searchFrom_; }

private:
    // One tag's lowest and highest corrected reading over a period, the first of equal ones.
    struct TagExtremes {
        const std::string* Tag = nullptr;
        Readings Lent;  // empty once looked at, for readings that were copied
        double Correction = 0.0;
        double Lowest = DBL_MAX;
        double Highest = -DBL_MAX;
        std::size_t LowAt = SIZE_MAX;  // SIZE_MAX: no reading below DBL_MAX
        std::size_t HighAt = SIZE_MAX;
        std::int64_t LowTime = 0;
        std::int64_t HighTime = 0;

        std::int64_t LowestTime() const { return Lent.Count != 0 ? Lent.Times[LowAt] : LowTime; }
        std::int64_t HighestTime() const { return Lent.Count != 0 ? Lent.Times[HighAt] : HighTime; }
    };
    // The extremes of each tag in the tags' order (control tags only with keepControl) into
    // found, up to the first tag that fails: CALC_FAILED for a tag without a source, the engine's
    // code for a failing read and, with emptyFails, CALC_NO_DATA for a tag without readings in
    // the period (found keeps the tags before it). Readings the data engine lends stay valid
    // while the others are gathered, so those tags are looked at side by side; readings copied
    // into the calculation's one buffer are looked at at once.
    int ScanExtremes(const std::vector<std::string>& tags, std::int64_t from, std::int64_t to,
                     int setpointNumber, bool keepControl, bool emptyFails, std::vector<TagExtremes>* found);
    int ReadDeviations(std::vector<Fetchwell::DeviationInfo>* out, const std::vector<std::string>& tags,
                       std::int64_t from, std::int64_t to, double setpointValue, int setpointNumber,
                       bool keepControl);
    // Whether the tag has no good reading strictly between `after` and `until` while the
    // recorder went on: readings of its marked bad there (`markedBad`, seen by the caller), or
    // another thermocouple's good reading there. False where a history file damaged, cut or
    // missing stands for the stretch: the rules of lost readings tell that.
    bool RecordedWithout(const std::string& tag, std::int64_t after, std::int64_t until, bool markedBad);
    // Whether a thermocouple other than `tag` (survey or control) has a good reading strictly
    // between `after` and `until`: the recorder recorded then. A buffer of its own keeps the
    // caller's readings lent.
    bool OthersRecordedIn(const std::string& tag, std::int64_t after, std::int64_t until);
    int ScanLeave(int setpointNumber, std::int64_t stableEnd, std::int64_t to, double low, double high,
                  std::int64_t* leave, std::string* tag, bool* inHole, std::int64_t* markedFrom);
    // Hands the tag's recorded readings from..to, in time order, to find a piece at a time until
    // it stops (*stopped then true): find(readings, first) looks at readings first .. Count - 1
    // and answers the index it stops at, or Count to go on. Read in growing pieces: most searches
    // end near their start, and the rest of a long period need not be fetched. The engine's code
    // of a failing read.
    int ScanRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                     const std::function<std::size_t(const Readings&, std::size_t)>& find, bool* stopped);
    int FindExtreme(Fetchwell::DataValue* out, const std::string& tag, int setpointNumber, std::int64_t from,
                    std::int64_t to, bool lowest);
    // The shared times of trend lines, made (or kept) to hold times[0..n); null when one of them
    // does not fit (TrendValues::MillisFit).
    const std::shared_ptr<ReportTessel::TrendValues::Times>* TrendTimes(const std::int64_t* times, std::size_t n);
    // Appends n readings plus the correction one by one (times MillisFit refuses kept whole),
    // each then held within the band when there is one.
    static void AppendTrendValues(ReportTessel::TrendValues* out, const Readings& readings, double correction,
                                  const TrendBand* band);

    const VeskReportDef* definition_ = nullptr;
    platform::CancelCheck cancel_;
    // The report period as typed, and as the instants the computations measure from (made by the
    // clock, UseClock).
    SYSTEMTIME reportStartFields_{};
    SYSTEMTIME reportEndFields_{};
    std::int64_t reportStart_ = 0;
    std::int64_t reportEnd_ = 0;
    std::int64_t searchFrom_ = 0;  // LastSearchFrom
    SurveyClock clock_ = SurveyClock::PcZone();
    std::string errorText_;
    CalcFailure failure_;
    std::string failureText_;  // the error text failure_ was recorded with
    // Whether a thermocouple of the last FindStablePeriod never came within the threshold after
    // the previous setpoint's end.
    bool unreached_ = false;
    // Whether the last FindStablePeriod took the recording's first reading as the crossing, the
    // furnace already at the setpoint then: who read what.
    bool approachUnrecorded_ = false;
    std::string approachTag_;
    double approachReading_ = 0.0;
    VerdictReason verdict_;
    std::map<std::string, TcTagInfo> tcTags_;
    std::map<int, std::unique_ptr<SetpointResult>> setpoints_;
    Fetchwell::SampleBuffer lent_;               // ViewRecorded's lists, reused from read to read
    // The buffers of the window searches, one per lane; kept from search to search while the
    // setpoints are computed (keepSearchLanes_), otherwise given back after each search.
    std::vector<WindowScratch> searchLanes_;
    bool keepSearchLanes_ = false;
    // The times of the last trend line read whole; lines over the same times share them.
    std::shared_ptr<ReportTessel::TrendValues::Times> trendTimes_;

    // What the last GetCrossTime could not see: a thermocouple whose crossing may lie anywhere
    // in a stretch without readings, so the time picked may not be the crossing's.
    struct UnseenCrossing {
        bool Found = false;
        std::string Tag;
        std::int64_t From = 0;
        std::int64_t To = 0;
        double Reading = 0.0;  // atFirstReading_: the reading at To, corrected
        // atFirstReading_: of all first readings within the band, the one nearest its middle.
        double Nearest = 0.0;
        bool MarkedBad = false;  // the stretch holds readings marked bad: the recorder went on
    };
    UnseenCrossing unseenCrossing_;
    // What the last GetCrossTime picking the earliest found of a thermocouple within the band at
    // its first reading from where it searched: the furnace may have got there any time before.
    // Only a search from the report start counts it: one from the previous hold's end looks at
    // that hold's last reading, which is the approach.
    UnseenCrossing atFirstReading_;
    // Fails the setpoint for the crossing of Low..High that `unseen` names (unseenCrossing_ or,
    // with firstReading, atFirstReading_).
    int FailUnseenCrossing(int setpointNumber, double low, double high, bool firstReading = false);
    std::vector<RampBreak> rampBreaks_;  // RampBreaks

    // Answers the recorded data gives again and again within one report: the charts search the
    // same crossings and leave times as the main computation, and the temperature and
    // deviation tables the same statistics. Forgotten with the report.
    struct Crossing {
        bool Found = false;
        std::int64_t Time = 0;
        std::int64_t LastReading = -1;  // not found: the last reading's instant, -1 for none
        // Not found: the recording interval the step to the last reading tells (IntervalBeside), 0
        // for none.
        std::int64_t LastInterval = 0;
        // Found right after a stretch without readings: the reading before it (HoleFrom) and the
        // crossing lie further apart than a lost reading or two.
        bool AfterHole = false;
        std::int64_t HoleFrom = 0;
        // Found more than the recording interval after the good reading before it (HoleFrom)
        // while the recorder went on (RecordedWithout), however short the stretch.
        bool AfterMarkedBad = false;
        std::int64_t FirstUnseen = 0;  // one recording interval after HoleFrom
        // Found at the first good reading searched (value: that reading, corrected).
        bool AtFirst = false;
        double FirstValue = 0.0;
    };
    struct Leave {
        int Code = 0;
        std::int64_t Time = 0;
        std::string Tag;
        bool InHole = false;  // left somewhere in a stretch without readings, Time before it
        std::int64_t MarkedFrom = 0;  // left among readings marked bad from there (FindLeaveReading)
    };
    struct Deviations {
        int Code = 0;
        std::vector<Fetchwell::DeviationInfo> Records;
    };
    struct WindowStart {
        int Code = 0;  // the search's; Time is set only for CALC_OK
        std::int64_t Time = 0;
        bool NoWindow = false;  // with CALC_FAILED: searched, no window (the walk goes on)
    };
    std::map<std::tuple<std::string, std::int64_t, std::int64_t, double, double, double>, Crossing> crossings_;
    // LookBeforeStart's answers by setpoint, tags and band: the charts ask again.
    std::map<std::tuple<int, std::vector<std::string>, double, double>, BeforeStart> before_;
    // What the recording holds before the report start for the band, kept (before_).
    const BeforeStart& KnownBeforeStart(const std::vector<std::string>& tags, double low, double high,
                                        int setpointNumber);
    // Fails the first setpoint for a crossing before the report start or for files missing before
    // the recording's first reading (`before`, with the band low..high).
    int FailBeforeStart(int setpointNumber, double low, double high, const BeforeStart& before);
    // Refuses the setpoint whose period begins within its band after a break in the recording
    // just before the start (before.Break), naming it.
    int FailBrokenBefore(int setpointNumber, double low, double high, const BeforeStart& before);
    std::map<std::tuple<int, std::int64_t, std::int64_t, double, double>, Leave> leaves_;
    std::map<std::tuple<int, std::vector<std::string>, std::int64_t>, std::int64_t> rises_;
    // One tag's window start by (tag, from, to, window length, band low, band high, correction).
    std::map<std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t, double, double, double>, WindowStart>
        windows_;
    std::map<std::tuple<std::vector<std::string>, std::int64_t, std::int64_t, double, int, bool>, Deviations>
        deviations_;
};

// Small helpers of the element builders; on equal arguments each gives the second.
int MaxInt(const int* a, const int* b);
std::int64_t MinInt64(const std::int64_t* a, const std::int64_t* b);
unsigned MinUnsigned(const unsigned* a, const unsigned* b);
unsigned MinOf3(const unsigned* a, const unsigned* b, const unsigned* c);
double MinDouble(const double* a, const double* b);
double MaxDouble(const double* a, const double* b);
double ClampDouble(const double* value, const double* low, const double* high);

// A corrected reading against a tolerance limit. Reading plus correction and setpoint plus
// tolerance are sums of decimal figures that binary doubles round a few units of their last
// place apart, so a reading landing on a limit is taken as on it (inside the band): only a
// distance far below the finest figure a report prints counts as beyond.
// The slack is well above the rounding of two sums of figures up to a few thousand and well
// below half a unit of the ninth decimal. Inline: the scans ask it of every reading.
// An infinite reading (corrections adding up beyond the largest number) is beyond every limit:
// scaled by it, the slack would be infinite and take it as on the limit.
inline double LimitSlack(double reading, double limit)
{
    return 1e-13 * std::max({16.0, std::isinf(reading) ? 0.0 : std::fabs(reading), std::fabs(limit)});
}
inline bool AboveLimit(double reading, double limit) { return reading - limit > LimitSlack(reading, limit); }
inline bool BelowLimit(double reading, double limit) { return limit - reading > LimitSlack(reading, limit); }
// A corrected reading against a band, its limits taken as above: every step that asks whether a
// reading is in a band (crossing, tolerance entry, leaving, the window search, the verdict) asks
// the same question. A reading that is not a number is neither inside nor outside. A reading
// plainly inside, nearly every one, needs no slack.
inline bool InsideBand(double reading, double low, double high)
{
    if (low <= reading && reading <= high) return true;
    return !std::isnan(reading) && !BelowLimit(reading, low) && !AboveLimit(reading, high);
}
inline bool OutsideBand(double reading, double low, double high)
{
    if (low <= reading && reading <= high) return false;
    return BelowLimit(reading, low) || AboveLimit(reading, high);
}

}  // namespace Docwright
