// The data engine's connection: lazy plug-in objects per source type and record conversion.
#include <new>
#include <utility>

#include "Fetchwell/Fetchwell.h"
#include "IxorPlugin.h"
#include "ixorplugincreator/IxorPluginCreator.h"

namespace Fetchwell {

struct DataConnectionState {
    IxorDataBrowser* browser = nullptr;  // owned through the creator; null until the first browse
    int sourceType = 0;
    std::string sourcePath;
    HdaClient* history = nullptr;        // owned through the creator; null until the first data request
    bool historyConnected = false;       // false after a failed Connect: the object is kept but never asked
};

namespace {

constexpr int kUnexpected = 1;
constexpr int kOutOfMemory = 3;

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

    const char* fileName = IxorHistoryFileName(state.sourceType);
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
    const std::string connectString = IxorConnectString(state.sourceType, state.sourcePath);
    state.historyConnected = history->Connect(connectString.c_str()) == 0;
    return state.historyConnected ? 0 : FETCHWELL_PLUGIN_UNAVAILABLE;
}

// Makes the browser plug-in exist; its Connect result tells nothing (browsing will).
int EnsureBrowser(DataConnectionState& state)
{
    if (state.browser != nullptr) return 0;

    const char* fileName = IxorBrowserFileName(state.sourceType);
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

DataValue ToEngine(const HdaClient::DataValue& value)
{
    DataValue result;
    result.Value = value.Value;
    result.Time = value.Time;
    return result;
}

void AppendValues(const std::vector<HdaClient::DataValue>& from, std::vector<DataValue>* to)
{
    to->reserve(to->size() + from.size());
    for (const auto& value : from) to->push_back(ToEngine(value));
}

DataAvailabilityInfo ToEngine(const HdaClient::AvailabilityInfo& info)
{
    DataAvailabilityInfo result;
    result.First = info.First;
    result.Last = info.Last;
    result.Flags = info.Flags;
    return result;
}

}  // namespace

DataConnectionIfc::DataConnectionIfc() : state_(new DataConnectionState) {}

DataConnectionIfc::~DataConnectionIfc()
{
    delete state_;
}

// Every member makes its plug-in exist before it looks at its arguments, so a request answers 7
// whenever the plug-in is unavailable, whatever else is wrong with it.

int DataConnectionIfc::GetInstrumentList(std::vector<std::string>* instruments)
{
    return Guarded([&] {
        if (const int ready = EnsureBrowser(*state_); ready != 0) return ready;
        if (instruments == nullptr) return FETCHWELL_NULL_ARGUMENT;
        return BrowseNames(*state_, std::string(), instruments);
    });
}

int DataConnectionIfc::GetGroupListByInstrument(const std::string* instrument, std::vector<std::string>* groups)
{
    return Guarded([&] {
        if (const int ready = EnsureBrowser(*state_); ready != 0) return ready;
        if (instrument == nullptr || groups == nullptr) return FETCHWELL_NULL_ARGUMENT;
        return BrowseNames(*state_, *instrument, groups);
    });
}

int DataConnectionIfc::GetTagList(const std::string* instrument, const std::string* group,
                                  std::vector<std::string>* tags)
{
    return Guarded([&] {
        if (const int ready = EnsureBrowser(*state_); ready != 0) return ready;
        if (instrument == nullptr || group == nullptr || tags == nullptr) return FETCHWELL_NULL_ARGUMENT;
        return BrowseNames(*state_, *instrument + ":" + *group, tags);
    });
}

int DataConnectionIfc::GetBatchList(const std::string* instrument, const std::string* group,
                                    std::vector<BatchInfo>* batches)
{
    return Guarded([&] {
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
    return Guarded([&] {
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
    return Guarded([&] {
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
    return Guarded([&] {
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (tags == nullptr || from == nullptr || to == nullptr || errors == nullptr) return FETCHWELL_NULL_ARGUMENT;
        std::vector<HdaClient::TagDataError> found;
        const int result = state_->history->DoDataAnalysis(tags, from, to, &found);
        if (result != 0) return result;
        errors->reserve(errors->size() + found.size());
        for (auto& error : found) {
            TagDataError entry;
            entry.Tag = std::move(error.Tag);
            entry.Code = error.Code;
            errors->push_back(std::move(entry));
        }
        return 0;
    });
}

int DataConnectionIfc::GetTagValues(std::vector<TagValueList>* out, const std::vector<std::string>* tags,
                                    const SYSTEMTIME* from, const SYSTEMTIME* to)
{
    return Guarded([&] {
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (out == nullptr || tags == nullptr || from == nullptr || to == nullptr) return FETCHWELL_NULL_ARGUMENT;
        for (const std::string& tag : *tags) {
            std::vector<HdaClient::DataValue> values;
            if (state_->history->GetTagValues(tag, from, to, &values) != 0) return FETCHWELL_REQUEST_FAILED;
            TagValueList list;
            list.Name = tag;
            AppendValues(values, &list.Values);
            out->push_back(std::move(list));
        }
        return 0;
    });
}

int DataConnectionIfc::GetSingleTagValues(std::vector<DataValue>* out, const std::string* tag, const SYSTEMTIME* from,
                                          const SYSTEMTIME* to)
{
    return Guarded([&] {
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (out == nullptr || tag == nullptr || from == nullptr || to == nullptr) return FETCHWELL_NULL_ARGUMENT;
        std::vector<HdaClient::DataValue> values;
        if (state_->history->GetTagValues(*tag, from, to, &values) != 0) return FETCHWELL_REQUEST_FAILED;
        AppendValues(values, out);
        return 0;
    });
}

int DataConnectionIfc::PrecacheTagValues(const std::vector<std::string>* tags, const SYSTEMTIME* from,
                                         const SYSTEMTIME* to)
{
    return Guarded([&] {
        if (const int ready = EnsureHistory(*state_); ready != 0) return ready;
        if (tags == nullptr || from == nullptr || to == nullptr) return FETCHWELL_NULL_ARGUMENT;
        for (const std::string& tag : *tags) {
            if (state_->history->PrecacheTagValues(tag, from, to) != 0) return FETCHWELL_REQUEST_FAILED;
        }
        return 0;
    });
}

int DataConnectionIfc::GetInstrumentInfo(const std::string* instrument, InstrumentInfo* out)
{
    return Guarded([&] {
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
        IxorPluginCreator::DestroyObject(IxorBrowserFileName(state.sourceType), state.browser);
        state.browser = nullptr;
    }
    if (state.history != nullptr) {
        IxorPluginCreator::DestroyObject(IxorHistoryFileName(state.sourceType), state.history);
        state.history = nullptr;
    }
    delete connection;
    return 0;
}

}  // namespace Fetchwell
