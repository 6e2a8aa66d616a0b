// Archive history plug-in: exports, object, name and connection to the archive database.
#include "BrauvikHda.h"

#include "brauvik/ArchiveDatabase.h"
#include "brauvik/ArchivePath.h"
#include "brauvik/BrowseTree.h"
#include "ixorshared/PluginExports.h"

#include "platform/text.h"
#include "platform/diagnostics.h"

#include <cstdio>

namespace brauvik {

// Makes and deletes the history plug-in object and connects it to its source. Connect takes the
// path from the connect string, then either attaches it to the history-file provider or tests the
// archive and loads the value tables and time base that later reads look up. The connection it
// uses is local and closes on return, so the object keeps only the path and the loaded data.
void LogLine(const std::string& line)
{
    platform::DiagnosticF("ixorbrauvik_history: %s\n", line.c_str());
}

IxorBrauvikHda_Impl::IxorBrauvikHda_Impl() : quvo_(MakeQuvoDataProvider()) {}

IxorBrauvikHda_Impl::~IxorBrauvikHda_Impl() = default;

int IxorBrauvikHda_Impl::GetName(char* buffer, int size)
{
    if (buffer != nullptr && size > 0) platform::CopyToBuffer(buffer, static_cast<std::size_t>(size), "BrauvikHda");
    return 0;
}

int IxorBrauvikHda_Impl::Disconnect()
{
    return 0;
}

// Opens the archive only to see that it can be opened; the connection closes again on return.
int IxorBrauvikHda_Impl::CheckSource()
{
    if (connect_.m_param.m_nType != 0) return 3;
    COvlenDatabase database;
    return database.Open(databasePath_) != nullptr ? 0 : 101;
}

void IxorBrauvikHda_Impl::RegisterTables(SQLHDBC database, const std::vector<std::string>& names)
{
    OvlenBrowseGenerator tree;
    tree.Load(database);
    for (const std::string& name : names) {
        if (name.find("PVValues") == std::string::npos) continue;
        if (!IsSafeIdentifier(name)) {
            LogLine("value table skipped, its name cannot be used in a query: " + name);
            continue;
        }
        // A table without readable time data is left out with no log line; MakeRequest looks its
        // time data up again when one of its tags is read.
        const auto time = ReadTimeData(database, tree.GetAreaName(name), tree.GetDatasetName(name));
        if (time) tables_.push_back({name, *time});
    }
}

int IxorBrauvikHda_Impl::Connect(const char* connectString)
{
    try {
        // Must come before HistoryFileMode and CheckSource, which both go by the source type in
        // connect_.
        databasePath_ = ConnectDatabasePath(connect_, connectString, [](const std::string& line) { LogLine(line); });

        if (HistoryFileMode()) {
            quvo_->Attach(databasePath_);
            return 0;
        }
        // The file may be busy for a moment (the Ovlen product writes it): one more try.
        int result = CheckSource();
        if (result != 0) result = CheckSource();
        if (result != 0) return result;

        COvlenDatabase database;
        SQLHDBC handle = database.Open(databasePath_);
        // The test connection is already closed, so this second open can still fail.
        if (handle == nullptr) return 101;
        const auto names = ListTables(handle);
        if (!names) return 3;
        RegisterTables(handle, *names);
        // When loading fails the old list is cleared, so a new Connect never keeps the time base
        // of an earlier archive.
        if (auto table = LoadTimeBase(handle))
            timeBase_ = std::move(*table);
        else
            timeBase_.clear();
        return 0;
    } catch (const std::exception& e) {
        LogLine(std::string("Connect failed: ") + e.what());
        return 101;
    }
}

}  // namespace brauvik

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object) noexcept
{
    return ixorshared::CreatePluginObject<brauvik::IxorBrauvikHda_Impl>(object);
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object) noexcept
{
    return ixorshared::DestroyPluginObject(object);
}
