// Archive browser plug-in: exports, object, name and opening the archive database.
#include "BrauvikBrowser.h"

#include "brauvik/ArchivePath.h"
#include "ixorshared/PluginExports.h"

#include "platform/text.h"
#include "platform/diagnostics.h"

#include <cstdio>

namespace brauvik {
namespace {

void LogLine(const std::string& line)
{
    platform::DiagnosticF("ixorbrauvik_browser: %s\n", line.c_str());
}

}  // namespace

IxorBrauvikBrowser_Impl::IxorBrauvikBrowser_Impl() : quvo_(MakeQuvoDataProvider()), quvoBrowser_(*quvo_) {}

IxorBrauvikBrowser_Impl::~IxorBrauvikBrowser_Impl() = default;

int IxorBrauvikBrowser_Impl::GetName(char* buffer, int size)
{
    if (buffer != nullptr && size > 0) platform::CopyToBuffer(buffer, static_cast<std::size_t>(size), "Brauvik Browser");
    return 0;
}

int IxorBrauvikBrowser_Impl::Connect(const char* connectString)
{
    try {
        worker_ = std::make_unique<COvlenDatabase>();
        Open(connectString, 2);
    } catch (const std::exception& e) {
        LogLine(std::string("Connect failed: ") + e.what());
    }
    return 0;
}

int IxorBrauvikBrowser_Impl::Disconnect()
{
    return 0;
}

int IxorBrauvikBrowser_Impl::Open(const char* connectString, int)
{
    try {
        // The same rule as the history plug-in: the two may never open different databases.
        databasePath_ = ConnectDatabasePath(connect_, connectString, [](const std::string& line) { LogLine(line); });

        if (connect_.m_param.m_nType == 1) {
            quvo_->Attach(databasePath_);
            return 0;
        }
        if (!worker_) worker_ = std::make_unique<COvlenDatabase>();
        SQLHDBC database = worker_->Open(databasePath_);
        if (database == nullptr) database = worker_->Open(databasePath_);
        // A reload replaces the tree; a failed open leaves it empty rather than stale.
        tree_.Load(database);
        return database != nullptr ? 0 : 3;
    } catch (const std::exception& e) {
        LogLine(std::string("the archive cannot be opened: ") + e.what());
        tree_.Fill({});
        return 3;
    }
}

}  // namespace brauvik

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object) noexcept
{
    return ixorshared::CreatePluginObject<brauvik::IxorBrauvikBrowser_Impl>(object);
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object) noexcept
{
    return ixorshared::DestroyPluginObject(object);
}
