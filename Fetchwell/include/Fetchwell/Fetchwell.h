// The data engine: one connection per data source, answering browse and data requests through
// the plug-ins of the source's type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/recording_clock.h"
#include "platform/wintypes.h"

namespace Fetchwell {

// Result codes of the engine beside 0 and the plug-ins' own codes.
inline constexpr int FETCHWELL_REQUEST_FAILED = 1;      // a tag-value or pre-read call of the plug-in failed
inline constexpr int FETCHWELL_NULL_ARGUMENT = 4;       // a null or empty argument
inline constexpr int FETCHWELL_PLUGIN_UNAVAILABLE = 7;  // not loadable, not creatable, or it could not connect

struct DataSourceConnectionParam {
    int Type = 0;       // the type the plug-ins are told: 0 Ovlen archive database, 1 folder of history files
    std::string Path;   // database file or folder; empty lets the archive plug-ins find their database
    // The plug-in pair that answers ("x.dll" loads x.so from the program folder); empty names the
    // pair of the kind whose id is the type (Fetchwell/SourceKinds.h).
    std::string HistoryPlugin{};
    std::string BrowserPlugin{};
};

// Note the field order: value first, unlike the plug-ins' own record.
struct DataValue {
    double Value = 0.0;
    SYSTEMTIME Time{};  // local time
};

struct TagValueList {
    std::string Name;               // the tag
    std::vector<DataValue> Values;  // in recorded order (a clock set back steps back with it)
};

// A tag's pre-read values without calendar fields: Times[i] (local time as milliseconds since
// 1 January 1601 of its calendar fields, as platform::ToMillis1601 gives them; 0 for fields
// that are no valid time) goes with Values[i], in recorded order. The memory is lent: either the
// history plug-in's own cache (valid until the connection is closed or the tag's values are
// handed over by TakeSingleTagValues; Records null) or the
// SampleBuffer handed in (valid until it is used again; Records then holds the values as
// GetSingleTagValues gives them, with the plug-in's own calendar fields).
// Intervals, lent with the cache, are the recording intervals the plug-in read over the tag's
// pre-read (HdaSampleSpan), null when it tells none.
struct TagSamples {
    const std::int64_t* Times = nullptr;
    const double* Values = nullptr;
    std::size_t Count = 0;
    const DataValue* Records = nullptr;
    const HdaIntervalRun* Intervals = nullptr;
    std::size_t IntervalCount = 0;
};

// The caller's room for the samples of a plug-in that cannot lend its cache; reused from read to
// read, so its arrays grow to the longest read and are not allocated again.
struct SampleBuffer {
    std::vector<std::int64_t> Times;
    std::vector<double> Values;
    std::vector<DataValue> Records;
    std::vector<HdaIntervalRun> Intervals;  // the lent ones, where their times had to be converted
};

// A tag's pre-read values handed over by the history plug-in (TakeSingleTagValues): Values are
// the holder's to write, Times[i] (as in TagSamples, read-only) goes with Values[i]. Keeper holds
// both: they stay valid while a copy of it lives and go back to the plug-in with the last one,
// from any thread, also after the connection is closed.
struct TagSampleLease {
    const std::int64_t* Times = nullptr;
    double* Values = nullptr;
    std::size_t Count = 0;
    std::shared_ptr<void> Keeper;
};

struct BatchInfo {
    std::string Name;
    SYSTEMTIME Start{};
    SYSTEMTIME End{};
};

// Where a read of a tag stopped short of its period, as the history plug-in tells it.
using ReadFault = HdaReadFault;

struct TagDataError {
    std::string Tag;
    int Code = 0;  // 1 the sample spacing differs from the expected interval, 2 missing or bad-quality data
    ReadFault Fault;  // with code 2, File not empty when the tag's data stops short (damaged, unreadable, interrupted)
};

struct DataAvailabilityInfo {
    SYSTEMTIME First{};
    SYSTEMTIME Last{};
    int Flags = 0;  // the history plug-in's own meaning (the record interval)
    // The instants First and Last were recorded at; 0 when the plug-in cannot tell.
    std::int64_t FirstInstant = 0;
    std::int64_t LastInstant = 0;
};

struct InstrumentInfo {
    std::string Text;
};

// Stable-period findings of the report document creator; declared here so callers share one
// record. Times are instants (milliseconds since 1601-01-01 UTC; 0: none): a time of the hour a
// clock repeats stays the moment it was. Texts 3 and 4 and times 3 and 4 have no user and stay
// empty and zero.
struct StablePeriodInfo {
    std::string FirstCrossTag;
    std::string FirstStableTag;
    std::string LastStableTag;
    std::string Tag3;
    std::string Tag4;
    std::int64_t FirstCrossTime = 0;
    std::int64_t FirstStableTime = 0;
    std::int64_t LastStableTime = 0;
    std::int64_t Time3 = 0;
    std::int64_t Time4 = 0;
};

// Lowest and highest corrected reading of a thermocouple over a window, built and read only by
// the report document creator; times are instants as in StablePeriodInfo.
struct DeviationInfo {
    std::string Tag;          // full tag name ("DS1." or "DS2." form)
    int TcNumber = 0;         // the thermocouple's sequence number, 0-based
    double MinValue = 0.0;
    std::int64_t MinTime = 0;
    double MinDeviation = 0.0;  // MinValue minus the setpoint value
    double MaxValue = 0.0;
    std::int64_t MaxTime = 0;
    double MaxDeviation = 0.0;  // MaxValue minus the setpoint value
};

// Told while a request waits for another program to finish with the index of a history folder:
// the folder when the wait begins and again every few tenths of a second while it lasts, an empty
// text once when it has ended. True asks the wait to end now, as its time-out ends it. Called on
// the thread of the request, or on a thread a plug-in runs part of it on while it waits for that.
using WaitNotice = std::function<bool(const std::string& folder)>;

// Told once, before the end of a wait that reached its bound while another program still held the
// index: what holds it ("process 1234, name"; empty when the system does not tell). The request
// goes on without the index. Called as a WaitNotice is.
using WaitGaveUp = std::function<void(const std::string& holder)>;

// What a WaitNoticeScope tells the waits to.
struct WaitNotices {
    WaitNotice notice;
    WaitGaveUp gaveUp;
};

// For one scope, the requests the calling thread makes (of any connection, and of a plug-in object
// handed the notice with WaitNoticeHanded) tell their waits to `notice`, and a wait that gave up
// at its bound to `gaveUp` as well; an outer scope's come back after. The requests of other
// threads are never told to them.
class WaitNoticeScope {
public:
    explicit WaitNoticeScope(WaitNotice notice, WaitGaveUp gaveUp = {});
    ~WaitNoticeScope();
    WaitNoticeScope(const WaitNoticeScope&) = delete;
    WaitNoticeScope& operator=(const WaitNoticeScope&) = delete;

private:
    WaitNotices notices_;
    const WaitNotices* outer_;
};

// For one scope, a plug-in object that can tell its waits (IxorWaitNotice) tells those of its
// requests to the calling thread's WaitNoticeScope (to no one without one), and to no one after:
// for a caller that asks a plug-in object itself rather than through a connection.
class WaitNoticeHanded {
public:
    explicit WaitNoticeHanded(IxorPlugin* object);
    ~WaitNoticeHanded();
    WaitNoticeHanded(const WaitNoticeHanded&) = delete;
    WaitNoticeHanded& operator=(const WaitNoticeHanded&) = delete;

private:
    IxorWaitNotice* object_ = nullptr;
};

struct DataConnectionState;

// A connection to one data source. Made by OpenConnection and ended by CloseConnection, which
// destroys its plug-in objects; one thread at a time. Plug-ins are made and connected on first
// use: the history plug-in by the first data request, the browser by the first browse.
// Lists and arrays handed in are appended to, never cleared. Every member first makes its
// plug-in exist (7 when it cannot), then answers FETCHWELL_NULL_ARGUMENT for a null pointer
// argument.
class DataConnectionIfc {
public:
    DataConnectionIfc();
    // Frees the connection's own state only; plug-in objects go with CloseConnection.
    ~DataConnectionIfc();

    DataConnectionIfc(const DataConnectionIfc&) = delete;
    DataConnectionIfc& operator=(const DataConnectionIfc&) = delete;

    // Browse requests: 7 when the browser is unavailable or the browse fails (nothing appended).
    int GetInstrumentList(std::vector<std::string>* instruments);
    int GetGroupListByInstrument(const std::string* instrument, std::vector<std::string>* groups);
    int GetTagList(const std::string* instrument, const std::string* group, std::vector<std::string>* tags);

    // Data requests: 7 when the history plug-in is unavailable or could not connect.
    // The plug-in's code; every batch it gave is appended, whatever the code.
    int GetBatchList(const std::string* instrument, const std::string* group, std::vector<BatchInfo>* batches);
    // out is zeroed (once the plug-in exists) and filled only when the plug-in answers 0; else
    // the plug-in's code.
    int GetDataAvailabilityInfo(const std::vector<std::string>* tags, DataAvailabilityInfo* out);
    // As above; 4 also for an empty instrument.
    int GetDataAvailabilityInfoByInstrumentGroup(std::string instrument, std::string group, DataAvailabilityInfo* out);
    // The plug-in's code; on 0 one entry per faulty tag is appended.
    int DoDataAnalysis(const std::vector<std::string>* tags, const SYSTEMTIME* from, const SYSTEMTIME* to,
                       std::vector<TagDataError>* errors);
    // One list per tag in the given order; 1 at the first tag the plug-in refuses (lists of the
    // tags before it stay appended).
    int GetTagValues(std::vector<TagValueList>* out, const std::vector<std::string>* tags, const SYSTEMTIME* from,
                     const SYSTEMTIME* to);
    // 1 when the plug-in refuses the tag (nothing appended); tags must be pre-read first.
    int GetSingleTagValues(std::vector<DataValue>* out, const std::string* tag, const SYSTEMTIME* from,
                           const SYSTEMTIME* to);
    // The values GetSingleTagValues would append, as a view (see TagSamples): the plug-in's
    // cache when it lends it, else buffer filled from the plug-in's list. 1 when the plug-in
    // refuses the tag (out empty).
    int ViewSingleTagValues(TagSamples* out, const std::string* tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                            SampleBuffer* buffer);
    // The values the plug-in recorded at fromMs..toMs (milliseconds since 1601-01-01 UTC, both
    // included), lent from its cache as ViewSingleTagValues lends them, but Times and the
    // Intervals' From are those instants, ascending (Records null). FETCHWELL_REQUEST_FAILED (out
    // empty) when the plug-in cannot lend instants or refuses the tag: the caller then views the
    // local times.
    int ViewSingleTagInstants(TagSamples* out, const std::string* tag, std::int64_t fromMs, std::int64_t toMs);
    // The values ViewSingleTagValues would lend from the plug-in's cache, handed over instead
    // (see TagSampleLease): for a caller that would copy them and has no further use for the
    // tag's cache. Views of the tag lent before end; a later request reads the tag from the
    // source again. 1 (out empty, the cache as it was) when the plug-in cannot hand them over or
    // ViewSingleTagValues would not lend them; the caller then reads them as before.
    int TakeSingleTagValues(TagSampleLease* out, const std::string* tag, const SYSTEMTIME* from, const SYSTEMTIME* to);
    // Pre-reads each tag in order over from..to; 1 at the first failing tag (later tags not read).
    int PrecacheTagValues(const std::vector<std::string>* tags, const SYSTEMTIME* from, const SYSTEMTIME* to);
    // Where the last read of the tag (PrecacheTagValues or DoDataAnalysis) stopped short (damaged or
    // unreadable data, an interrupted recording):
    // 0 with out filled; FETCHWELL_REQUEST_FAILED when it met none or the plug-in cannot tell.
    int GetReadFault(const std::string* tag, ReadFault* out);
    // The history files the last read of the tag passed over inside its period while a later file
    // held its readings (see HdaReadFaults::GetPassedFiles), appended to out: 0;
    // FETCHWELL_REQUEST_FAILED when the plug-in cannot tell.
    int GetPassedFiles(const std::string* tag, std::vector<ReadFault>* out);
    // The clock a recording was kept by, as the plug-in hands it over (HdaRecordingClock): of the
    // tag (pre-read first), or with an empty tag of the group whose data span was read last; its
    // changes at least over fromMs..toMs (milliseconds since 1601-01-01 UTC). 0 with *out filled;
    // FETCHWELL_REQUEST_FAILED when the plug-in cannot tell.
    int GetRecordingClock(const std::string* tag, std::int64_t fromMs, std::int64_t toMs,
                          platform::RecordingClock* out);
    // The plug-in's code; on 0 the text is stored in out->Text.
    int GetInstrumentInfo(const std::string* instrument, InstrumentInfo* out);

    // The last library a request of this connection could not load (a plug-in, or a library the
    // plug-in loads itself), with where it was looked for; kind NONE when every load succeeded.
    ixorplugincreator::LoadProblem GetLoadProblem() const;
    // What the history plug-in's Connect answered when it failed (a data request then answers 7):
    // HDA_INDEX_NO_SPACE, HDA_INDEX_NOT_WRITABLE, or another code of the plug-in's own. After a
    // Connect that succeeded, the folder fault (HDA_FOLDER_*) the last PrecacheTagValues met, as
    // a share that stopped answering since; 0 otherwise.
    int GetConnectFault() const;

private:
    friend int OpenConnection(const DataSourceConnectionParam*, DataConnectionIfc**);
    friend int CloseConnection(DataConnectionIfc*);

    DataConnectionState* state_;  // owned
};

// 4 for a null param or out; otherwise a new connection for the source (nothing loaded yet,
// so a path that does not exist still gives 0) into *out and 0. The caller owns it until
// CloseConnection.
int OpenConnection(const DataSourceConnectionParam* param, DataConnectionIfc** out);

// 4 for null. Destroys the browser object, then the history object (never disconnecting them),
// deletes the connection and returns 0.
int CloseConnection(DataConnectionIfc* connection);

// Ends the connection it is given with CloseConnection.
struct ConnectionCloser {
    void operator()(DataConnectionIfc* connection) const { CloseConnection(connection); }
};

// The one owner of a connection for everyone who opens one: the report creator, the wizard.
using UniqueConnection = std::unique_ptr<DataConnectionIfc, ConnectionCloser>;

// As OpenConnection, into an owner; the connection `out` held before is closed first.
int OpenOwnedConnection(const DataSourceConnectionParam* param, UniqueConnection* out);

}  // namespace Fetchwell
