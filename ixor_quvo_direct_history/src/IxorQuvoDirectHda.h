// The direct history plug-in object: recorded values, batches and data ranges of a history-file folder.
#pragma once

#include "ConnectString.h"
#include "DirectSamples.h"
#include "DuskelcapiManager.h"
#include "GroupZone.h"
#include "IxorPlugin.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Reads a folder of history files through duskelcapi: one shared duskel handle per folder (the
// manager's), instrument, group and point selected by the numbers in the tag's components. Not
// thread-safe: one caller thread at a time, as the data engine calls it. Its cache is lent out
// read-only (ViewTagSamples, ViewTagInstants) and lives as long as the object, unless a tag's
// values are handed over (TakeTagSamples): that tag is then read again when it is asked for.
// The cache holds each reading at its instant (its history time); the local views lend a column
// of the group clock's times made from a time column once, kept beside it, or for a group whose
// clock is the history's own the instants themselves.
class IxorQuvoDirectHda final : public HdaClient,
                                public HdaSampleView,
                                public HdaSampleHandover,
                                public HdaInstantView,
                                public HdaReadFaults,
                                public HdaRecordingClock,
                                public IxorWaitNotice {
public:
    explicit IxorQuvoDirectHda(QuvoDirect::CDuskelcapiManager& manager = QuvoDirect::CDuskelcapiManager::GetInstance());
    ~IxorQuvoDirectHda() override;
    IxorQuvoDirectHda(const IxorQuvoDirectHda&) = delete;
    IxorQuvoDirectHda& operator=(const IxorQuvoDirectHda&) = delete;

    int GetName(char* buffer, int size) override;
    int Connect(const char* connectString) override;
    int Disconnect() override;
    int GetTagValues(std::string tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                     std::vector<DataValue>* values) override;
    int PrecacheTagValues(std::string tag, const SYSTEMTIME* from, const SYSTEMTIME* to) override;
    int ViewTagSamples(const std::string& tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                       HdaSampleSpan* out) override;
    int ViewTagInstants(const std::string& tag, std::int64_t fromMs, std::int64_t toMs, HdaSampleSpan* out) override;
    int TakeTagSamples(const std::string& tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                       HdaSampleLease* out) override;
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
    void SetWaitNotice(IxorWaitNoticeFn notice, void* context) override;

    // The duskel handle of the object's folder; null while not connected.
    void* Handle() const { return handle_; }

private:
    // Reads one tag's good samples over from..to. With `keep`, a read of a point reads its whole
    // group once and keeps it there, so the group's other points come from it for the same period.
    int ReadTag(const std::string& tag, const SYSTEMTIME& from, const SYSTEMTIME& to,
                QuvoDirect::SharedSamples& out, std::optional<QuvoDirect::GroupRead>* keep);
    int ReadPoint(const std::vector<std::string>& parts, std::int64_t instrument, std::int64_t group,
                  const SYSTEMTIME& from, const SYSTEMTIME& to, QuvoDirect::SharedSamples& out,
                  std::optional<QuvoDirect::GroupRead>* keep);
    int FromGroupRead(const QuvoDirect::GroupRead& read, const std::string& point, QuvoDirect::SharedSamples& out);
    void ReadBatches(std::vector<BatchData>& out);
    int AvailabilityOf(const std::string& instrument, const std::string& group, AvailabilityInfo& out, bool widen);
    // Where a read over from.. that answered rc (HDA_DATA_DAMAGED, HDA_DATA_UNREADABLE or
    // HDA_DATA_NO_MEMORY) stopped: the file that holds the damage and the last reading before it;
    // for damaged data also where the library reads again after it. The handle still has its
    // group open, and is placed elsewhere afterwards.
    HdaReadFault DamageAt(const SYSTEMTIME& from, int rc);
    // The files of the open group whose recording stops without an end header where their
    // stretch (to the next file's start, longer than a reading or two lost at `intervalMs`; to
    // the end for the newest) meets from..to, appended to out (none when the library cannot tell).
    void InterruptionsIn(const SYSTEMTIME& from, const SYSTEMTIME& to, double intervalMs, std::vector<HdaReadFault>& out);
    // The stretches of from..to no file of the open group holds, longer than a reading or two
    // lost at `intervalMs` (from the period's start to the first file, and between two files;
    // at `lastIntervalMs` from the last file to the period's end), appended to out unless a break
    // already in it ends where the stretch does.
    void MissingIn(const SYSTEMTIME& from, const SYSTEMTIME& to, double intervalMs, double lastIntervalMs,
                   std::vector<HdaReadFault>& out);
    // The first file of the open group the library passes over after its last readings, when
    // those end before `to`, as out (damaged, empty, or unreadable when it cannot be opened); false when
    // there is none (or the library cannot tell).
    bool UnusableTailBefore(const SYSTEMTIME& to, HdaReadFault& out);
    // The files of the open group the library passes over with a later file after them whose
    // stretch (from the last reading before each to the next file's start) meets from..to.
    std::vector<HdaReadFault> PassedOverIn(const SYSTEMTIME& from, const SYSTEMTIME& to);
    // A history file of the open group with its first and last time on the history's time line
    // (ms since 1601 of its calendar fields, which the clocks' changes leave alone).
    struct HistoryFile {
        std::string path;
        std::int64_t start = 0;
        std::int64_t end = 0;
    };
    // The open group's files in time order; none when the library cannot tell.
    std::vector<HistoryFile> FilesInOrder();
    // The stretches of from..to without a good sample in `samples` that are breaks by the creator's
    // rule (platform/reading_gap.h), measured on the instants, as indexes of the samples around
    // each (platform::kNoReading for the period's start or end).
    std::vector<std::pair<std::size_t, std::size_t>> GapsIn(const QuvoDirect::PointSamples& samples,
                                                            const SYSTEMTIME& from, const SYSTEMTIME& to) const;
    // Whether one of `gaps` (GapsIn) of `samples` meets from..to (instants, ms since 1601).
    static bool MeetsAGap(const QuvoDirect::PointSamples& samples, const std::vector<std::pair<std::size_t, std::size_t>>& gaps,
                          std::int64_t from, std::int64_t to);
    // Each of `gaps` (GapsIn) no break in `told` already stands for, appended to told: Paused where
    // no point of `group` has a sample inside it, else Silent, with the file or files of files_
    // that hold the samples around it.
    void PausesIn(const QuvoDirect::PointSamples& samples, const std::vector<std::pair<std::size_t, std::size_t>>& gaps,
                  const std::vector<QuvoDirect::SharedSamples>& group, const SYSTEMTIME& from, const SYSTEMTIME& to,
                  std::vector<HdaReadFault>& told) const;
    // True for the codes of HdaFaultKind.
    static bool IsFault(int rc);
    // Keeps (a code of HdaFaultKind) or forgets the tag's fault after a read that answered rc, and
    // the files that read passed over.
    void NoteFault(const std::string& tag, int rc);
    void LoadZone(const duskel_group_info& info);
    // A pre-read tag's samples, read again over the pre-read's period when they were handed
    // over; the read's code.
    struct CachedTag;
    int Refill(const std::string& tag, CachedTag& entry);
    SYSTEMTIME PtimeToLocal(double ptime);
    // The instant of a ptime of the open group: its history time, ms since 1601.
    std::int64_t PtimeToInstant(double ptime);
    // An instant on the clock of the group read last (zone_).
    SYSTEMTIME InstantToLocal(std::int64_t instant) const;
    // The instants zone_ gives a local period from..to (ms since 1601): from the first pass of
    // `from` to the last of `to`.
    std::pair<std::int64_t, std::int64_t> InstantsOf(const SYSTEMTIME& from, const SYSTEMTIME& to) const;
    // A pre-read tag's samples from..to (local times, whole seconds as ViewTagSamples compares
    // them), as the indexes first..last-1 of its instants.
    static std::pair<std::size_t, std::size_t> LocalRange(const CachedTag& entry, const SYSTEMTIME& from,
                                                          const SYSTEMTIME& to);
    // The local times and interval runs a pre-read tag's local views lend: its own when its
    // group's clock is the history's, else made once per time column and kept in localTimes_
    // and localRuns_.
    struct LocalColumns {
        std::shared_ptr<const QuvoDirect::TimeArray> times;
        std::shared_ptr<const QuvoDirect::IntervalRuns> intervals;
    };
    LocalColumns LocalOf(const CachedTag& entry);
    const QuvoDirect::CDuskelcapiWrapper& Api() const;

    QuvoDirect::CDuskelcapiManager& manager_;
    void* handle_ = nullptr;  // one use of the folder's handle; null while not connected
    QuvoDirect::WaitNotice notice_;  // whom the waits of the requests are told to
    QuvoDirect::DirectConnectInfo connect_;
    struct CachedTag {
        QuvoDirect::SharedSamples samples;  // null once handed over, until the tag is asked for again
        SYSTEMTIME from{}, to{};            // the period of the tag's pre-read
        QuvoDirect::GroupZone zone;         // of the tag's group: its readings' clock
    };
    std::map<std::string, CachedTag> cache_;  // by tag as given; the data is never refreshed
    // The local times of each cached time column (and interval runs) lent on a clock other than
    // the history's: keyed by the column, which the entry holds, so the key lives as the entry.
    struct LocalTimes {
        std::shared_ptr<const QuvoDirect::TimeArray> instants;
        std::shared_ptr<const QuvoDirect::TimeArray> local;
    };
    struct LocalRuns {
        std::shared_ptr<const QuvoDirect::IntervalRuns> instants;
        std::shared_ptr<const QuvoDirect::IntervalRuns> local;
    };
    std::map<const QuvoDirect::TimeArray*, LocalTimes> localTimes_;
    std::map<const QuvoDirect::IntervalRuns*, LocalRuns> localRuns_;
    // Forgets the local columns of time columns and runs no cached tag holds any more.
    void DropUnusedLocalColumns();
    QuvoDirect::GroupZone zone_;                              // of the group read last
    bool zoneRead_ = false;                                   // zone_ is a group's, not the default
    std::optional<QuvoDirect::GroupRead> groupRead_;          // while tags are being pre-read
    std::map<std::string, HdaReadFault> faults_;  // by tag as given: where its last read met damage
    HdaReadFault readFault_;                      // of the last ReadTag that answered a code of HdaFaultKind
    std::map<std::string, std::vector<HdaReadFault>> passedByTag_;  // by tag as given: of its last read
    std::vector<HdaReadFault> passed_;            // the files the last ReadTag passed over (PassedOverIn)
    bool analysing_ = false;         // while DoDataAnalysis reads: ReadPoint keeps files_
    std::vector<HistoryFile> files_;  // of the group ReadPoint read last while analysing
};
