// Private state of the archive history plug-in object.
#pragma once

#include "IxorPlugin.h"

#include "brauvik/ArchiveCatalog.h"
#include "brauvik/ArchiveRecords.h"
#include "brauvik/ArchiveTime.h"
#include "brauvik/ConnString.h"
#include "brauvik/QuvoProvider.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brauvik {

// One registered value table with its time data.
struct PVTableInfo {
    std::string name;
    ArchiveTimeData time;
};

// The history plug-in over an Ovlen archive database (type 0) or, through the history-file
// provider, a folder of history files (type 1). It holds no database connection between calls:
// every operation opens the archive, works and closes it. One thread at a time.
class IxorBrauvikHda_Impl final : public HdaClient,
                                  public HdaReadFaults,
                                  public HdaRecordingClock,
                                  public HdaInstantView {
public:
    IxorBrauvikHda_Impl();
    ~IxorBrauvikHda_Impl() override;

    int GetName(char* buffer, int size) override;
    int Connect(const char* connectString) override;
    int Disconnect() override;
    int GetTagValues(std::string tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                     std::vector<DataValue>* values) override;
    int PrecacheTagValues(std::string tag, const SYSTEMTIME* from, const SYSTEMTIME* to) override;
    int GetBatchList(std::string instrument, std::string group, std::vector<BatchData>* batches) override;
    int GetInstrumentInfo(std::string instrument, std::string* info) override;
    int GetDataAvailabilityInfo(const std::vector<std::string>* tags, AvailabilityInfo* info) override;
    int GetDataAvailabilityInfoByInstrumentGroup(std::string instrument, std::string group,
                                                 AvailabilityInfo* info) override;
    int DoDataAnalysis(const std::vector<std::string>* tags, const SYSTEMTIME* from, const SYSTEMTIME* to,
                       std::vector<TagDataError>* errors) override;
    bool GetReadFault(const std::string& tag, HdaReadFault* out) override;
    void GetPassedFiles(const std::string& tag, std::vector<HdaReadFault>* out) override;
    bool GetRecordingClock(const std::string& tag, std::int64_t fromMs, std::int64_t toMs,
                           platform::RecordingClock* out) override;
    int ViewTagInstants(const std::string& tag, std::int64_t fromMs, std::int64_t toMs, HdaSampleSpan* out) override;

private:
    // Cached values of one tag. values (with each one's whole seconds since 1970) are in local
    // time order, equal local times in the order they were recorded: the hour an area's clocks go
    // back, its two passes interleave there. instants (ms since 1601 UTC) with numbers are the
    // same readings in the order they were recorded, lent as they stand; an archive area tells
    // them, and history files their points' (a batch table read from them does not: both empty).
    struct CachedTag {
        std::vector<DataValue> values;
        std::vector<std::int64_t> seconds;
        std::vector<std::int64_t> instants;
        std::vector<double> numbers;
        DstZone zone;  // of the tag's area: the clock its local times were kept by
    };

    bool HistoryFileMode() const { return connect_.m_param.m_nType == 1; }
    // A time as the source's records hold it (ms since 1970) <-> its clock's calendar fields: an
    // archive's through the PC's local time, which its stored times are turned into; history
    // files' as the fields stand.
    std::optional<std::int64_t> MsOfClock(const SYSTEMTIME* t, bool withMilliseconds) const;
    SYSTEMTIME ClockOfMs(std::int64_t ms) const;
    int CheckSource();
    void RegisterTables(SQLHDBC database, const std::vector<std::string>& names);

    // The read request of a tag path: table and column names formed, time data found (from a
    // registered table, else read by name). nullopt when the time data cannot be had.
    std::optional<TagReadRequest> MakeRequest(const std::string& tag, SQLHDBC database);
    // The value read: a request with at least one value record, or nullopt; with readFault_ set
    // when a fetch failed part-way (nothing of it is returned).
    std::optional<TagReadRequest> ReadValues(const std::string& tag, const SYSTEMTIME* from, const SYSTEMTIME* to);
    // The first instant (ms since 1601 UTC) the clock of the recording a tag's request reads shows
    // the local time `local` at: its area's, or in history-file mode its group's; the local time's
    // own milliseconds when that clock cannot be had.
    std::int64_t FirstInstantOf(const std::string& tag, const TagReadRequest& request, const SYSTEMTIME& local) const;
    // Keeps the fault of the last ReadValues for the tag, or forgets the tag's fault.
    void NoteFault(const std::string& tag);
    // Area and dataset whose time data a BatchDetails tag is read with.
    bool BatchTableDataset(std::string& area, std::string& dataset) const;

    std::unique_ptr<CQuvoDataProvider> quvo_;
    std::vector<TimeBaseRecord> timeBase_;
    std::vector<PVTableInfo> tables_;
    CConnString connect_;
    std::string databasePath_;
    std::string queryText_;  // the value query built last
    std::map<std::string, CachedTag> cache_;
    // By tag as given: where its last read (pre-read or data check) stopped at a fetch that
    // failed part-way; readFault_ is that of the last ReadValues that met one.
    std::map<std::string, HdaReadFault> faults_;
    std::optional<HdaReadFault> readFault_;
    // By tag as given: the stretches without its readings its last data check found (Paused,
    // Silent), the first of them its fault; a read of the tag forgets them.
    std::map<std::string, std::vector<HdaReadFault>> pauses_;
    // The zone of the area whose data span was read last: the source's clock as the window shows it.
    std::optional<DstZone> spanZone_;
    // In history-file mode: the area and group whose data span or batches were read last.
    std::optional<std::pair<std::string, std::string>> spanGroup_;
};

// One line on standard error (libraries show no dialogs).
void LogLine(const std::string& line);

}  // namespace brauvik
