// Scripted history plug-in for the data engine's tests: answers from its script and counts calls.
#include <string_view>
#include <tuple>

#include "plugins/scripted_plugin_calls.h"
#include "plugins/scripted_plugins.h"

namespace {

ScriptedHistory g_script;

auto Key(const SYSTEMTIME& t)
{
    return std::tie(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

bool Within(const SYSTEMTIME& t, const SYSTEMTIME* from, const SYSTEMTIME* to)
{
    return !(Key(t) < Key(*from)) && !(Key(*to) < Key(t));
}

class ScriptedHistoryPlugin final : public HdaClient {
public:
    ScriptedHistoryPlugin() = default;
    ~ScriptedHistoryPlugin() override = default;

    int GetName(char* buffer, int size) override { return scripted::CopyName(buffer, size); }
    int Connect(const char* connectString) override { return scripted::Connect(g_script, connectString); }
    int Disconnect() override { return scripted::Disconnect(g_script); }

    int GetTagValues(std::string tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                     std::vector<DataValue>* values) override
    {
        ++g_script.tagValueCalls;
        const auto cached = cache_.find(tag);
        if (cached == cache_.end()) return HDA_TAG_NOT_PRECACHED;
        for (const DataValue& value : cached->second)
            if (Within(value.Time, from, to)) values->push_back(value);
        return 0;
    }

    int PrecacheTagValues(std::string tag, const SYSTEMTIME* from, const SYSTEMTIME* to) override
    {
        g_script.precached.push_back(tag);
        if (g_script.unreadableTags.count(tag) != 0) return 9;
        std::vector<DataValue>& cached = cache_[tag];
        cached.clear();
        if (const auto it = g_script.source.find(tag); it != g_script.source.end()) {
            for (const DataValue& value : it->second)
                if (Within(value.Time, from, to)) cached.push_back(value);
        }
        return 0;
    }

    int GetBatchList(std::string instrument, std::string group, std::vector<BatchData>* batches) override
    {
        ++g_script.otherCalls;
        g_script.instrument = instrument;
        g_script.group = group;
        batches->insert(batches->end(), g_script.batches.begin(), g_script.batches.end());
        return g_script.batchResult;
    }

    int GetInstrumentInfo(std::string instrument, std::string* info) override
    {
        ++g_script.otherCalls;
        g_script.instrument = instrument;
        if (!info->empty()) g_script.recordHandedClear = false;
        *info = g_script.instrumentText;
        return g_script.instrumentResult;
    }

    int GetDataAvailabilityInfo(const std::vector<std::string>* tags, AvailabilityInfo* info) override
    {
        ++g_script.otherCalls;
        g_script.tags = *tags;
        // The history-file plug-in refuses an empty tag list before it looks at anything.
        if (tags->empty() && std::string_view(SCRIPTED_PLUGIN_NAME) == "ixor_quvo_direct_history") return 13;
        return Fill(info);
    }

    int GetDataAvailabilityInfoByInstrumentGroup(std::string instrument, std::string group,
                                                 AvailabilityInfo* info) override
    {
        ++g_script.otherCalls;
        g_script.instrument = instrument;
        g_script.group = group;
        return Fill(info);
    }

    int DoDataAnalysis(const std::vector<std::string>* tags, const SYSTEMTIME*, const SYSTEMTIME*,
                       std::vector<TagDataError>* errors) override
    {
        ++g_script.otherCalls;
        g_script.tags = *tags;
        errors->insert(errors->end(), g_script.analysisErrors.begin(), g_script.analysisErrors.end());
        return g_script.analysisResult;
    }

private:
    // Like the real plug-ins, fills the record even when it then reports a failure.
    static int Fill(AvailabilityInfo* info)
    {
        const AvailabilityInfo clear{};
        if (!(info->First == clear.First && info->Last == clear.Last && info->Flags == 0))
            g_script.recordHandedClear = false;
        *info = g_script.availability;
        return g_script.availabilityResult;
    }

    std::map<std::string, std::vector<DataValue>> cache_;  // pre-read values by tag
};

}  // namespace

IXOR_PLUGIN_EXPORT ScriptedHistory* ScriptedHistoryOf() { return &g_script; }

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object)
{
    return scripted::Create<ScriptedHistoryPlugin>(g_script, object);
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object)
{
    return scripted::Destroy(g_script, object);
}
