// The data engine's connection: lazy plug-in objects per source type and record conversion.
#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "Fetchwell/Fetchwell.h"
#include "Fetchwell/SourceKinds.h"
#include "IxorPlugin.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/millis_calendar.h"
#include "platform/systemtime.h"

namespace Fetchwell {

struct DataConnectionState {
    IxorDataBrowser* browser = nullptr;  // owned through the creator; null until the first browse
    int sourceType = 0;
    std::string sourcePath;
    std::string historyFile;             // the plug-in libraries the connection loads
    std::string browserFile;
    HdaClient* history = nullptr;        // owned through the creator; null until the first data request
    HdaSampleView* samples = nullptr;    // the same object when it lends its cache, else null
    HdaSampleHandover* handover = nullptr;  // the same object when it hands its cache over, else null
    HdaInstantView* instants = nullptr;  // the same object when it lends its cache on recorded instants, else null
    HdaReadFaults* faults = nullptr;     // the same object when it tells where reads met damage, else null
    HdaRecordingClock* clock = nullptr;  // the same object when it tells its recording's clock, else null
    IxorWaitNotice* historyNotice = nullptr;  // the same object when it tells the waits of its requests, else null
    IxorWaitNotice* browserNotice = nullptr;  // the same of the browser
    std::vector<HdaClient::DataValue> values;  // the plug-in's list, reused from read to read
    bool historyConnected = false;       // false after a failed Connect: the object is kept but never asked
    int historyConnectCode = 0;          // what that failed Connect answered
    int historyFolderCode = 0;           // the folder fault the last pre-read met after Connect, else 0
    ixorplugincreator::LoadProblem loadProblem;  // the last one a request of this connection met
};

namespace {

constexpr int kUnexpected = 1;
constexpr int kOutOfMemory = 3;

// The notice of the calling thread's innermost WaitNoticeScope; null outside one.
thread_local const WaitNotices* tWaitNotice = nullptr;

// The plug-ins' way to a WaitNotice (the context).
int TellWaitNotice(const char* folder, int waiting, void* context)
{
    const auto& notices = *static_cast<const WaitNotices*>(context);
    try {
        if (waiting == 2) {
            if (notices.gaveUp) notices.gaveUp(folder != nullptr ? std::string(folder) : std::string());
            return 0;
        }
        return notices.notice(waiting != 0 && folder != nullptr ? std::string(folder) : std::string()) ? 1 : 0;
    } catch (...) {
        return 0;  // nothing thrown into a plug-in
    }
}

// Has the object tell the waits of its requests to the thread's notice from now on (null: to no
// one). Nothing a plug-in throws here leaves.
void HandWaitNotice(IxorWaitNotice* object, const WaitNotices* notice) noexcept
{
    if (object == nullptr) return;
    try {
        if (notice != nullptr && notice->notice)
            object->SetWaitNotice(&TellWaitNotice, const_cast<WaitNotices*>(notice));
        else
            object->SetWaitNotice(nullptr, nullptr);
    } catch (...) {
        // An object that cannot take the notice tells its waits to no one.
    }
}

// The objects of a connection tell the waits of one request to the thread's notice, and to no
// one once it is over: the notice may not outlive the request.
class RequestNotice {
public:
    explicit RequestNotice(DataConnectionState& state) : state_(state)
    {
        HandWaitNotice(state_.historyNotice, tWaitNotice);
        HandWaitNotice(state_.browserNotice, tWaitNotice);
    }
    ~RequestNotice()
    {
        HandWaitNotice(state_.historyNotice, nullptr);
        HandWaitNotice(state_.browserNotice, nullptr);
    }
    RequestNotice(const RequestNotice&) = delete;
    RequestNotice& operator=(const RequestNotice&) = delete;

private:
    DataConnectionState& state_;
};

// Runs one engine request; nothing a plug-in or an allocation throws leaves the library.
template <typename Request>
int Guarded(Request&& request)
{
    try {
        return request();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kUnexpected;
    }
}

// Runs one request of a connection. What the thread noted about a library that could not be loaded
// (a plug-in, or a library a plug-in loads itself) stays with the connection, so the caller can say
// what is missing.
template <typename Request>
int Tracked(DataConnectionState& state, Request&& request)
{
    ixorplugincreator::ClearLoadProblem();
    const RequestNotice notice(state);
    const int result = Guarded(std::forward<Request>(request));
    if (ixorplugincreator::LoadProblem problem = ixorplugincreator::LastLoadProblem();
        result != 0 && problem.kind != ixorplugincreator::LoadProblem::NONE) {
        state.loadProblem = std::move(problem);
    }
    return result;
}

// Destroys an object the engine cannot use (wrong interface, or handed out with a failure code).
void Discard(const char* fileName, IxorPlugin* object)
{
    if (object != nullptr) IxorPluginCreator::DestroyObject(fileName, object);
}

// Makes the history plug-in exist and be connected. A failed creation leaves nothing, so the next
// request tries again; a failed Connect keeps the object (it is destroyed on close) but every
// request answers 7 rather than asking an object that has no source.
int EnsureHistory(DataConnectionState& state)
{
    if (state.history != nullptr) return state.historyConnected ? 0 : FETCHWELL_PLUGIN_UNAVAILABLE;

    const char* fileName = state.historyFile.c_str();
    IxorPlugin* object = nullptr;
    if (IxorPluginCreator::CreateObject(fileName, &object) != 0 || object == nullptr) {
        Discard(fileName, object);
        return FETCHWELL_PLUGIN_UNAVAILABLE;
    }
    auto* history = dynamic_cast<HdaClient*>(object);
    if (history == nullptr) {
        Discard(fileName, object);
        return FETCHWELL_PLUGIN_UNAVAILABLE;
    }
    state.history = history;
    state.samples = dynamic_cast<HdaSampleView*>(object);
    state.handover = dynamic_cast<HdaSampleHandover*>(object);
    state.instants = dynamic_cast<HdaInstantView*>(object);
    state.faults = dynamic_cast<HdaReadFaults*>(object);
    state.clock = dynamic_cast<HdaRecordingClock*>(object);
    state.historyNotice = dynamic_cast<IxorWaitNotice*>(object);
    HandWaitNotice(state.historyNotice, tWaitNotice);
    const std::string connectString = IxorConnectString(state.sourceType, state.sourcePath);
    state.historyConnectCode = history->Connect(connectString.c_str());
    state.historyConnected = state.historyConnectCode == 0;
    return state.historyConnected ? 0 : FETCHWELL_PLUGIN_UNAVAILABLE;
}

// Makes the browser plug-in exist; its Connect result tells nothing (browsing will).
int EnsureBrowser(DataConnectionState& state)
{
    if (state.browser != nullptr) return 0;

    const char* fileName = state.browserFile.c_str();
    IxorPlugin* object = nullptr;
    if (IxorPluginCreator::CreateObject(fileName, &object) != 0 || object == nullptr) {
        Discard(fileName, object);
        return FETCHWELL_PLUGIN_UNAVAILABLE;
    }
    auto* browser = dynamic_cast<IxorDataBrowser*>(object);
    if (browser == nullptr) {
        Discard(fileName, object);
        return FETCHWELL_PLUGIN_UNAVAILABLE;
    }
    state.browser = browser;
    state.browserNotice = dynamic_cast<IxorWaitNotice*>(object);
    HandWaitNotice(state.browserNotice, tWaitNotice);
    const std::string connectString = IxorConnectString(state.sourceType, state.sourcePath);
    static_cast<void>(browser->Connect(connectString.c_str()));
    return 0;
}

// Appends the names of the children of path; nothing is appended when the browse fails. The
// browser exists.
int BrowseNames(DataConnectionState& state, const std::string& path, std::vector<std::string>* names)
{
    std::vector<DataBrowserItem> items;
    if (state.browser->Browse(path, &items) != 0) return FETCHWELL_PLUGIN_UNAVAILABLE;
    names->reserve(names->size() + items.size());
    for (auto& item : items) names->push_back(std::move(item.Name));
    return 0;
}

void AppendValues(const std::vector<HdaClient::DataValue>& from, std::vector<DataValue>* to)
{
    to->reserve(to->size() + from.size());
    for (const auto& value : from) to->push_back(DataValue{value.Value, value.Time});
}

// Appends a tag's values straight into the engine's list: from the plug-in's lent cache when it
// offers one (one copy from the file to the caller), else through the plug-in's list, which
// also answers for a time the calendar cannot express (the plug-in's own fields then).
int AppendTagValues(DataConnectionState& state, const std::string& tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                    std::vector<DataValue>* out)
{
    if (state.samples != nullptr) {
        HdaSampleSpan span;
        if (state.samples->ViewTagSamples(tag, from, to, &span) != 0) return FETCHWELL_REQUEST_FAILED;
        const std::size_t before = out->size();
        out->reserve(before + span.Count);
        platform::MillisCalendar calendar;
        std::size_t i = 0;
        for (; i < span.Count; ++i) {
            const std::optional<SYSTEMTIME> fields = calendar.Fields(span.Times[i]);
            if (!fields) break;
            out->push_back(DataValue{span.Values[i], *fields});
        }
        if (i == span.Count) return 0;
        out->resize(before);
    }
    state.values.clear();
    if (state.history->GetTagValues(tag, from, to, &state.values) != 0) return FETCHWELL_REQUEST_FAILED;
    AppendValues(state.values, out);
    return 0;
}

DataAvailabilityInfo ToEngine(const HdaClient::AvailabilityInfo& info)
{
    DataAvailabilityInfo result;
    result.First = info.First;
    result.Last = info.Last;
    result.Flags = info.Flags;
    result.FirstInstant = info.FirstInstant;
    result.LastInstant = info.LastInstant;
    return result;
}

}  // namespace

WaitNoticeScope::WaitNoticeScope(WaitNotice notice, WaitGaveUp gaveUp)
    : notices_{std::move(notice), std::move(gaveUp)}, outer_(tWaitNotice)
{
    tWaitNotice = &notices_;
}

WaitNoticeScope::~WaitNoticeScope() { tWaitNotice = outer_; }

WaitNoticeHanded::WaitNoticeHanded(IxorPlugin* object) : object_(dynamic_cast<IxorWaitNotice*>(object))
{
    HandWaitNotice(object_, tWaitNotice);
}

WaitNoticeHanded::~WaitNoticeHanded() { HandWaitNotice(object_, nullptr); }

DataConnectionIfc::DataConnectionIfc() : state_(new DataConnectionState) {}

DataConnectionIfc::~DataConnectionIfc()
{
    delete state_;
}

ixorplugincreator::LoadProblem DataConnectionIfc::GetLoadProblem() const { return state_->loadProblem; }

int DataConnectionIfc::GetConnectFault() const
{
    return state_->historyConnectCode != 0 ? state_->historyConnectCode : state_->historyFolderCode;
}

// Every member makes its plug-in exist before it looks at its arguments, so a request answers 7
// whenever the plug-in is unavailable, whatever else is wrong with it.

int DataConnectionIfc::GetInstrumentList(std::vector<std::string>* instruments)
{
    return Tracked(*state_, [&] {
        if (const int ready = EnsureBrowser(*state_); ready != 0) return ready;
        if (instruments == nullptr) return FETCHWELL_NULL_ARGUMENT;
        return BrowseNames(*state_, std::string(), instruments);
    });
}

int DataConnectionIfc::GetGroupListByInstrument(const std::string* instrument, std::vector<std::string>* groups)
{
    return Tracked(*state_, [&] {
        if (const int ready = EnsureBrowser(*state_); ready != 0) return ready;
        if (instrument == nullptr || groups == nullptr) return FETCHWELL_NULL_ARGUMENT;
        return BrowseNames(*state_, *instrument, groups);
    });
}

int DataConnectionIfc::GetTagList(const std::string* instrument, const std::string* group,
                                  std::vector<std::string>* tags)
{
    return Tracked(*state_, [&] {
        if (const int ready = EnsureBrowser(*state_); ready != 0) return ready;
        if (instrument == nullptr || group == nullptr || tags == nullptr) return FETCHWELL_NULL_ARGUMENT;
        return BrowseNames(*state_, *instrument + ":" + *group, tags);
    });
}

int DataConnectionIfc::GetBatchList(const std::string* instrument, const std::string* group,
                                    std::vector<BatchInfo>* batches)
{
    return Tracked(*state_, [&] {
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (instrument == nullptr || group == nullptr || batches == nullptr) return FETCHWELL_NULL_ARGUMENT;
        std::vector<HdaClient::BatchData> found;
        const int result = state_->history->GetBatchList(*instrument, *group, &found);
        batches->reserve(batches->size() + found.size());
        for (auto& batch : found) {
            BatchInfo info;
            info.Name = std::move(batch.Name);
            info.Start = batch.Start;
            info.End = batch.End;
            batches->push_back(std::move(info));
        }
        return result;
    });
}

int DataConnectionIfc::GetDataAvailabilityInfo(const std::vector<std::string>* tags, DataAvailabilityInfo* out)
{
    return Tracked(*state_, [&] {
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (tags == nullptr || out == nullptr) return FETCHWELL_NULL_ARGUMENT;
        *out = DataAvailabilityInfo{};
        HdaClient::AvailabilityInfo info{};
        const int result = state_->history->GetDataAvailabilityInfo(tags, &info);
        if (result == 0) *out = ToEngine(info);
        return result;
    });
}

int DataConnectionIfc::GetDataAvailabilityInfoByInstrumentGroup(std::string instrument, std::string group,
                                                                DataAvailabilityInfo* out)
{
    return Tracked(*state_, [&] {
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (instrument.empty() || out == nullptr) return FETCHWELL_NULL_ARGUMENT;
        *out = DataAvailabilityInfo{};
        HdaClient::AvailabilityInfo info{};
        const int result =
            state_->history->GetDataAvailabilityInfoByInstrumentGroup(std::move(instrument), std::move(group), &info);
        if (result == 0) *out = ToEngine(info);
        return result;
    });
}

int DataConnectionIfc::DoDataAnalysis(const std::vector<std::string>* tags, const SYSTEMTIME* from,
                                      const SYSTEMTIME* to, std::vector<TagDataError>* errors)
{
    return Tracked(*state_, [&] {
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (tags == nullptr || from == nullptr || to == nullptr || errors == nullptr) return FETCHWELL_NULL_ARGUMENT;
        std::vector<HdaClient::TagDataError> found;
        const int result = state_->history->DoDataAnalysis(tags, from, to, &found);
        if (result != 0) return result;
        errors->reserve(errors->size() + found.size());
        for (auto& error : found) {
            TagDataError entry;
            HdaReadFault fault;
            // A tag's readings may break more than once in the period: the first break is its
            // fault, and each other one it is listed again with (the breaks of its read, in order).
            std::vector<HdaReadFault> more;
            if (error.Code == 2 && state_->faults != nullptr && state_->faults->GetReadFault(error.Tag, &fault)) {
                state_->faults->GetPassedFiles(error.Tag, &more);
                const auto same = [&](const HdaReadFault& other) {
                    return other.Kind == fault.Kind && other.File == fault.File && other.Time == fault.Time;
                };
                if (!more.empty() && same(more.front())) more.erase(more.begin());
                else more.clear();  // the read stopped short: its fault is the whole story
                entry.Fault = std::move(fault);
            }
            entry.Tag = std::move(error.Tag);
            entry.Code = error.Code;
            errors->push_back(entry);
            for (HdaReadFault& other : more) {
                entry.Fault = std::move(other);
                errors->push_back(entry);
            }
        }
        return 0;
    });
}

int DataConnectionIfc::GetTagValues(std::vector<TagValueList>* out, const std::vector<std::string>* tags,
                                    const SYSTEMTIME* from, const SYSTEMTIME* to)
{
    return Tracked(*state_, [&] {
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (out == nullptr || tags == nullptr || from == nullptr || to == nullptr) return FETCHWELL_NULL_ARGUMENT;
        for (const std::string& tag : *tags) {
            TagValueList list;
            list.Name = tag;
            if (const int rc = AppendTagValues(*state_, tag, from, to, &list.Values); rc != 0) return rc;
            out->push_back(std::move(list));
        }
        return 0;
    });
}

int DataConnectionIfc::GetSingleTagValues(std::vector<DataValue>* out, const std::string* tag, const SYSTEMTIME* from,
                                          const SYSTEMTIME* to)
{
    return Tracked(*state_, [&] {
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (out == nullptr || tag == nullptr || from == nullptr || to == nullptr) return FETCHWELL_NULL_ARGUMENT;
        return AppendTagValues(*state_, *tag, from, to, out);
    });
}

int DataConnectionIfc::ViewSingleTagValues(TagSamples* out, const std::string* tag, const SYSTEMTIME* from,
                                           const SYSTEMTIME* to, SampleBuffer* buffer)
{
    return Guarded([&] {
        const RequestNotice notice(*state_);
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (out == nullptr || tag == nullptr || from == nullptr || to == nullptr || buffer == nullptr)
            return FETCHWELL_NULL_ARGUMENT;
        *out = TagSamples{};
        DataConnectionState& state = *state_;
        if (state.samples != nullptr) {
            HdaSampleSpan span;
            if (state.samples->ViewTagSamples(*tag, from, to, &span) != 0) return FETCHWELL_REQUEST_FAILED;
            // Sorted times: when the first and last have calendar fields, every one has, and
            // the caller may work the fields out itself.
            if (span.Count == 0 || (platform::FromMillis1601(span.Times[0]).has_value() &&
                                    platform::FromMillis1601(span.Times[span.Count - 1]).has_value())) {
                *out = TagSamples{span.Times, span.Values, span.Count, nullptr, span.Intervals, span.IntervalCount};
                return 0;
            }
        }
        state.values.clear();
        if (state.history->GetTagValues(*tag, from, to, &state.values) != 0) return FETCHWELL_REQUEST_FAILED;
        buffer->Records.clear();
        AppendValues(state.values, &buffer->Records);
        buffer->Times.resize(state.values.size());
        buffer->Values.resize(state.values.size());
        for (std::size_t i = 0; i < state.values.size(); ++i) {
            const SYSTEMTIME& t = state.values[i].Time;
            buffer->Times[i] = platform::IsValidSystemTime(t) ? platform::ToMillis1601(t) : 0;
            buffer->Values[i] = state.values[i].Value;
        }
        *out = TagSamples{buffer->Times.data(), buffer->Values.data(), buffer->Times.size(), buffer->Records.data()};
        return 0;
    });
}

int DataConnectionIfc::ViewSingleTagInstants(TagSamples* out, const std::string* tag, std::int64_t fromMs,
                                             std::int64_t toMs)
{
    return Guarded([&] {
        const RequestNotice notice(*state_);
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (out == nullptr || tag == nullptr) return FETCHWELL_NULL_ARGUMENT;
        *out = TagSamples{};
        if (state_->instants == nullptr) return FETCHWELL_REQUEST_FAILED;
        HdaSampleSpan span;
        if (state_->instants->ViewTagInstants(*tag, fromMs, toMs, &span) != 0) return FETCHWELL_REQUEST_FAILED;
        *out = TagSamples{span.Times, span.Values, span.Count, nullptr, span.Intervals, span.IntervalCount};
        return 0;
    });
}

int DataConnectionIfc::TakeSingleTagValues(TagSampleLease* out, const std::string* tag, const SYSTEMTIME* from,
                                           const SYSTEMTIME* to)
{
    return Guarded([&] {
        const RequestNotice notice(*state_);
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (out == nullptr || tag == nullptr || from == nullptr || to == nullptr) return FETCHWELL_NULL_ARGUMENT;
        *out = TagSampleLease{};
        DataConnectionState& state = *state_;
        if (state.samples == nullptr || state.handover == nullptr) return FETCHWELL_REQUEST_FAILED;
        // Only what ViewSingleTagValues lends: times whose ends (so all of them) have calendar fields.
        HdaSampleSpan span;
        if (state.samples->ViewTagSamples(*tag, from, to, &span) != 0) return FETCHWELL_REQUEST_FAILED;
        if (span.Count != 0 && (!platform::FromMillis1601(span.Times[0]).has_value() ||
                                !platform::FromMillis1601(span.Times[span.Count - 1]).has_value()))
            return FETCHWELL_REQUEST_FAILED;
        HdaSampleLease lease;
        if (state.handover->TakeTagSamples(*tag, from, to, &lease) != 0) return FETCHWELL_REQUEST_FAILED;
        const auto release = lease.Release;
        // Should the record not be made, its deleter still gives the values back.
        out->Keeper = std::shared_ptr<void>(lease.Keeper, [release](void* keeper) noexcept {
            if (release != nullptr) release(keeper);
        });
        out->Times = lease.Times;
        out->Values = lease.Values;
        out->Count = lease.Count;
        return 0;
    });
}

int DataConnectionIfc::PrecacheTagValues(const std::vector<std::string>* tags, const SYSTEMTIME* from,
                                         const SYSTEMTIME* to)
{
    return Tracked(*state_, [&] {
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (tags == nullptr || from == nullptr || to == nullptr) return FETCHWELL_NULL_ARGUMENT;
        state_->historyFolderCode = 0;
        for (const std::string& tag : *tags) {
            const int rc = state_->history->PrecacheTagValues(tag, from, to);
            if (rc == 0) continue;
            // A folder that stopped answering (or went) after Connect is the folder's fault, not
            // the tag's: kept so that the caller can name the folder and the cause.
            if (rc == HDA_FOLDER_NO_ANSWER || rc == HDA_FOLDER_MISSING || rc == HDA_FOLDER_UNLISTABLE ||
                rc == HDA_FOLDER_EMPTY)
                state_->historyFolderCode = rc;
            return FETCHWELL_REQUEST_FAILED;
        }
        return 0;
    });
}

int DataConnectionIfc::GetReadFault(const std::string* tag, ReadFault* out)
{
    return Guarded([&] {
        const RequestNotice notice(*state_);
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (tag == nullptr || out == nullptr) return FETCHWELL_NULL_ARGUMENT;
        HdaReadFault fault;
        if (state_->faults == nullptr || !state_->faults->GetReadFault(*tag, &fault)) return FETCHWELL_REQUEST_FAILED;
        *out = std::move(fault);
        return 0;
    });
}

int DataConnectionIfc::GetRecordingClock(const std::string* tag, std::int64_t fromMs, std::int64_t toMs,
                                         platform::RecordingClock* out)
{
    return Guarded([&] {
        const RequestNotice notice(*state_);
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (tag == nullptr || out == nullptr) return FETCHWELL_NULL_ARGUMENT;
        platform::RecordingClock clock;
        if (state_->clock == nullptr || !state_->clock->GetRecordingClock(*tag, fromMs, toMs, &clock))
            return FETCHWELL_REQUEST_FAILED;
        // A clock whose lists do not fit together would be read out of bounds: none is told.
        if (clock.Offsets.size() != clock.Changes.size() + 1 ||
            !std::is_sorted(clock.Changes.begin(), clock.Changes.end()))
            return FETCHWELL_REQUEST_FAILED;
        *out = std::move(clock);
        return 0;
    });
}

int DataConnectionIfc::GetPassedFiles(const std::string* tag, std::vector<ReadFault>* out)
{
    return Guarded([&] {
        const RequestNotice notice(*state_);
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (tag == nullptr || out == nullptr) return FETCHWELL_NULL_ARGUMENT;
        if (state_->faults == nullptr) return FETCHWELL_REQUEST_FAILED;
        state_->faults->GetPassedFiles(*tag, out);
        return 0;
    });
}

int DataConnectionIfc::GetInstrumentInfo(const std::string* instrument, InstrumentInfo* out)
{
    return Tracked(*state_, [&] {
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (instrument == nullptr || out == nullptr) return FETCHWELL_NULL_ARGUMENT;
        std::string text;
        const int result = state_->history->GetInstrumentInfo(*instrument, &text);
        if (result == 0) out->Text = std::move(text);
        return result;
    });
}

int OpenConnection(const DataSourceConnectionParam* param, DataConnectionIfc** out)
{
    if (out == nullptr) return FETCHWELL_NULL_ARGUMENT;
    *out = nullptr;
    if (param == nullptr) return FETCHWELL_NULL_ARGUMENT;
    return Guarded([&] {
        auto* connection = new DataConnectionIfc;
        connection->state_->sourceType = param->Type;
        connection->state_->sourcePath = param->Path;
        // Unnamed plug-ins are those of the kind of that type; a type no kind has names none.
        const std::optional<SourceKind> kind = FindSourceKind(param->Type);
        connection->state_->historyFile =
            !param->HistoryPlugin.empty() ? param->HistoryPlugin : kind ? kind->historyPlugin : std::string();
        connection->state_->browserFile =
            !param->BrowserPlugin.empty() ? param->BrowserPlugin : kind ? kind->browserPlugin : std::string();
        *out = connection;
        return 0;
    });
}

int OpenOwnedConnection(const DataSourceConnectionParam* param, UniqueConnection* out)
{
    if (out == nullptr) return FETCHWELL_NULL_ARGUMENT;
    out->reset();
    DataConnectionIfc* connection = nullptr;
    const int rc = OpenConnection(param, &connection);
    out->reset(connection);
    return rc;
}

int CloseConnection(DataConnectionIfc* connection)
{
    if (connection == nullptr) return FETCHWELL_NULL_ARGUMENT;
    DataConnectionState& state = *connection->state_;
    if (state.browser != nullptr) {
        IxorPluginCreator::DestroyObject(state.browserFile.c_str(), state.browser);
        state.browser = nullptr;
    }
    if (state.history != nullptr) {
        IxorPluginCreator::DestroyObject(state.historyFile.c_str(), state.history);
        state.history = nullptr;
    }
    delete connection;
    return 0;
}

}  // namespace Fetchwell
