// The report creator's context: the data connections of one report and its pre-read tags, over
// which the survey computations read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"

namespace Docwright {

// One opened data source; deleting it closes its connection.
struct SourceConnection {
    SourceConnection(const VeskReportDef::DataSource* source, Fetchwell::UniqueConnection connection,
                     Fetchwell::DataSourceConnectionParam param = {})
        : DataSource(source), Connection(std::move(connection)), Param(std::move(param))
    {
    }

    const VeskReportDef::DataSource* DataSource;  // the definition's, not owned
    Fetchwell::UniqueConnection Connection;
    Fetchwell::DataSourceConnectionParam Param;  // what it was opened with

};

class CalcContext : public SurveyCalc {
public:
    CalcContext() = default;
    ~CalcContext() override;

    // Opens the connections the thermocouples need, pre-reads their tags (and the energy-trend
    // tags when the report shows that trend) over the report period and finds every setpoint's
    // stable period. 4 for a null definition; else the first failing step's code, with what was
    // found so far left in the context. A calendar fault in the data answers 1; the cancel check
    // (SetCancelCheck) saying yes between two tags or setpoints answers CALC_CANCELLED.
    int Prepare(const VeskReportDef* definition);
    // Closes every connection and forgets the report.
    void Clear();

    // The connection of a "DSn." tag, or null.
    SourceConnection* FindConnection(const std::string& tag) const;
    bool IsEnergyTagCached(const std::string& tag) const { return energyTags_.count(tag) != 0; }
    // The clock of the recording the figures are measured by once prepared; null when the source
    // could not tell it (then the PC's zone).
    const RecordingClock* MeasuredClock() const { return Clock().Recording(); }

protected:
    bool HasSource(const std::string& tag) const override;
    int ReadRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                     std::vector<Fetchwell::DataValue>* out) override;
    int ViewRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                     Fetchwell::SampleBuffer* buffer, Readings* out) override;
    int TakeRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                     Fetchwell::TagSampleLease* out) override;
    bool PassedFileIn(const std::string& tag, std::int64_t from, std::int64_t to,
                      Fetchwell::ReadFault* out) const override;
    bool LostFileIn(const std::string& tag, std::int64_t from, std::int64_t to,
                    Fetchwell::ReadFault* out) const override;
    // The files the last read of the tag passed over or found missing, as the plug-in lists them.
    std::vector<Fetchwell::ReadFault> PassedFiles(const std::string& tag) const;
    std::string BreakText(const CalcFailure& failure) const override;
    std::string CrossingAtFirstReadingText(const CalcFailure& failure) const override;
    BeforeStart LookBeforeStart(const std::vector<std::string>& tags, double low, double high,
                                int setpointNumber) override;
    std::string BrokenBeforeText(const CalcFailure& failure) const override;
    std::string HoldNotRecordedText(const CalcFailure& failure) const override;
    std::string NoCrossingText(const CalcFailure& failure, std::int64_t from, std::int64_t to) const override;

private:
    int PrepareSteps(const VeskReportDef* definition);
    // CALC_NO_DATA, with the error text, when a thermocouple has readings in the hour the end of
    // daylight saving repeats within the report period.
    int RefuseRepeatedClockHour();
    int PrecacheTcTag(const std::string& tag, const VeskReportDef::Thermocouple* tc);
    // Takes the clock the first pre-read thermocouple's recording was kept by, as its plug-in
    // hands it over for the report period and a margin, and measures by it from then on (the
    // times typed in read on it too); a source that cannot tell leaves the PC's zone.
    void UseRecordingClock();
    int PrecacheEnergyTag(const std::string& tag);
    // Where a survey thermocouple's pre-read begins: far enough before the start that the look
    // before it (LookBeforeStart) finds its first window in the report's own read.
    SYSTEMTIME LeadFrom() const;
    // Whether the tag's pre-read on the report's connection holds its readings over fromMs..toMs
    // (instants), so that the look may read them there rather than read the files again.
    bool HoldsLeadIn(const std::string& tag, std::int64_t fromMs, std::int64_t toMs) const;
    // `from` moved up to the report start for a tag pre-read from before it: the survey's
    // computations take the period's readings alone, as they did when only the period was read.
    std::int64_t PeriodFrom(const std::string& tag, std::int64_t from) const;
    // The files a lead pre-read passed over before the start, which a read of the period alone
    // would not have listed, left out.
    void DropLeadFiles(const std::string& tag, std::vector<Fetchwell::ReadFault>& files) const;
    // The lexicon's text naming the damaged history file and time where the tag's last read
    // stopped; empty when that read met no damage.
    std::string ReadFaultText(const std::string& tag) const;
    // The lexicon's text for a break in the files of the tag named `name` (as the source names it).
    std::string FaultText(const std::string& name, const Fetchwell::ReadFault& fault) const;

    std::map<std::string, std::unique_ptr<SourceConnection>> connections_;  // by "DS1", "DS2"
    std::set<std::string> energyTags_;
    // The tags pre-read from before the start, with the clock fields their read began at.
    std::map<std::string, SYSTEMTIME> leadFrom_;
    // The sources a pre-read from before the start failed on: their later tags read the period
    // alone, so a damaged lead stretch costs one read more, not one for every tag.
    std::set<const SourceConnection*> leadFailed_;
    // Tags whose readings were handed over (TakeRecorded): a view of them reads the files again.
    std::set<std::string> taken_;
};

}  // namespace Docwright
