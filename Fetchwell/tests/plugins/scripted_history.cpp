// Scripted history plug-in for every suite that reads recorded data: answers from its script or
// from a description file named by the connect string, and counts calls.
#include <sys/stat.h>

#include <cstdio>
#include <string_view>
#include <tuple>

#include "plugins/scripted_description.h"
#include "plugins/scripted_plugin_calls.h"
#include "plugins/scripted_plugins.h"

namespace {

ScriptedHistory g_script;

// Like the real plug-ins, times are compared in whole seconds: milliseconds never decide.
auto Key(const SYSTEMTIME& t)
{
    return std::tie(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// The recorders' good statuses; the real plug-ins drop every other sample when pre-reading.
bool IsGoodStatus(int status) { return status == 0 || status == 16; }

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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
    // A path naming a regular file is read as a description (3 when it cannot be read); any other
    // path leaves the plug-in answering from its in-memory script alone.
    int Connect(const char* connectString) override
    {
        const int rc = scripted::Connect(g_script, connectString);
        const std::string path = scripted::ConnectPath(g_script.connectString);
        if (rc != 0 || !IsRegularFile(path)) return rc;
        std::string error;
        described_ = scripted::ReadDescription(path, description_, error);
        if (!described_) {
            std::fprintf(stderr, "scripted history: %s\n", error.c_str());
            return 3;
        }
        return description_.connectResult;
    }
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
        if (g_script.unreadableTags.count(tag) != 0 || description_.refused.count(tag) != 0) return 9;
        if (description_.readResult != 0) return description_.readResult;
        const auto described = description_.samples.find(tag);
        // A described source knows its tags; any other tag path cannot be used.
        if (described_ && described == description_.samples.end() && g_script.source.count(tag) == 0) return 2;
        std::vector<DataValue>& cached = cache_[tag];
        cached.clear();
        if (described != description_.samples.end()) {
            for (const scripted::DescribedSample& sample : described->second)
                if (IsGoodStatus(sample.Status) && Within(sample.Value.Time, from, to)) cached.push_back(sample.Value);
        } else if (const auto it = g_script.source.find(tag); it != g_script.source.end()) {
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
    bool described_ = false;                 // Connect read a description file
    scripted::Description description_;      // its tags, samples and refused tags
};

}  // namespace

IXOR_PLUGIN_EXPORT ScriptedHistory* ScriptedHistoryOf() { return &g_script; }

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object) noexcept
{
    return scripted::Create<ScriptedHistoryPlugin>(g_script, object);
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object) noexcept
{
    return scripted::Destroy(g_script, object);
}
