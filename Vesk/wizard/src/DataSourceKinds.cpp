// The registry of data-source kinds and the two kinds the program ships.
#include "VeskWizard/DataSourceKinds.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace VeskWizard {

namespace {

// A shipped kind as the data engine's table has it, to which the windows add their part.
DataSourceKind PluginPart(int id)
{
    DataSourceKind kind;
    if (std::optional<Fetchwell::SourceKind> found = Fetchwell::FindSourceKind(id))
        static_cast<Fetchwell::SourceKind&>(kind) = std::move(*found);
    return kind;
}

DataSourceKind ArchiveKind()
{
    DataSourceKind kind = PluginPart(kArchiveSourceKind);
    kind.defaultPath = FindDefaultArchivePath;
    kind.diagnose = DiagnoseArchive;
    kind.lockable = true;
    kind.caption = {"IDC_RADIO_OVLEN", "Ovlen archive database"};
    kind.browseTitle = {"IDS_SELECT_OVLEN_ARCHIVE", "Select the Ovlen archive database"};
    kind.browseFilter = "OLX (*.olx)";
    kind.noPath = {"MSG_NO_OVLEN_DATABASE", "No Ovlen database is selected. Please, select valid Ovlen database."};
    kind.connectFailed = {"MSG_OVLEN_CONNECT_FAILED", "Error: can't connect to the selected Ovlen database. Path is"};
    kind.failureNamesPath = true;
    kind.connected = {"MSG_OVLEN_CONNECTED", "Connection to Ovlen database succeeded!"};
    kind.unreadable = {"MSG_OVLEN_NOT_ARCHIVE",
                       "%1 could not be read as an Ovlen archive database: it is another database, or another program "
                       "holds it locked. Close that program and connect again, or choose the archive database file "
                       "(*.olx)."};
    return kind;
}

DataSourceKind HistoryFolderKind()
{
    DataSourceKind kind = PluginPart(kHistoryFolderSourceKind);
    kind.diagnose = DiagnoseHistoryFolder;
    kind.caption = {"IDC_RADIO_QUVO", "Folder of Quvo history files"};
    kind.pathLabel = {"IDC_ST_SELECT_QUVO_FOLDER", "&Folder with the Quvo history files:"};
    kind.browseTitle = {"QUVO_SELECT_FOLDER_DIALOG_INFO", "Select folder with Quvo files"};
    kind.noPath = {"MSG_NO_QUVO_FOLDER", "No Quvo folder is selected. Please, select Quvo folder path."};
    kind.connectFailed = {"MSG_QUVO_CONNECT_FAILED", "Error: can't connect to the selected Quvo folder."};
    kind.connected = {"MSG_QUVO_CONNECTED", "Connection to Quvo succeeded!"};
    kind.unreadable = {"MSG_QUVO_FILES_NOT_READ",
                       "The history files in %1 could not be read: they are damaged or not Quvo history files. Copy "
                       "them from the recorder again, or choose another folder."};
    return kind;
}

// Changed on the GUI thread only, but read by the workers that open browsers and connections too:
// every access holds the mutex, and copies go out, so a kind handed out stays whole whatever is
// registered after.
std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The kinds listed here are put in the data engine's table as well (the shipped two are there
// already, for programs without windows), so a kind described here is read by report creation too;
// the pages ask for the kinds when the main window makes them, before anything is printed.
std::vector<DataSourceKind>& Registry()
{
    static std::vector<DataSourceKind> kinds = [] {
        std::vector<DataSourceKind> listed{ArchiveKind(), HistoryFolderKind()};
        for (const DataSourceKind& kind : listed) Fetchwell::RegisterSourceKind(kind);
        return listed;
    }();
    return kinds;
}

}  // namespace

std::vector<DataSourceKind> DataSourceKinds()
{
    const std::lock_guard<std::mutex> hold(RegistryMutex());
    return Registry();
}

std::optional<DataSourceKind> FindDataSourceKind(int id)
{
    const std::lock_guard<std::mutex> hold(RegistryMutex());
    const std::vector<DataSourceKind>& kinds = Registry();
    const auto found = std::find_if(kinds.begin(), kinds.end(), [id](const DataSourceKind& k) { return k.id == id; });
    if (found == kinds.end()) return std::nullopt;
    return *found;
}

DataSourceKind ShownDataSourceKind(int id)
{
    if (std::optional<DataSourceKind> kind = FindDataSourceKind(id)) return std::move(*kind);
    if (std::optional<DataSourceKind> folder = FindDataSourceKind(kHistoryFolderSourceKind)) return std::move(*folder);
    return HistoryFolderKind();
}

void RegisterDataSourceKind(DataSourceKind kind)
{
    Fetchwell::RegisterSourceKind(kind);
    const std::lock_guard<std::mutex> hold(RegistryMutex());
    std::vector<DataSourceKind>& kinds = Registry();
    const auto found =
        std::find_if(kinds.begin(), kinds.end(), [&](const DataSourceKind& k) { return k.id == kind.id; });
    if (found != kinds.end())
        *found = std::move(kind);
    else
        kinds.push_back(std::move(kind));
}

bool UnregisterDataSourceKind(int id)
{
    Fetchwell::UnregisterSourceKind(id);
    const std::lock_guard<std::mutex> hold(RegistryMutex());
    return std::erase_if(Registry(), [id](const DataSourceKind& k) { return k.id == id; }) != 0;
}

Fetchwell::DataSourceConnectionParam ConnectionParam(const DataSourceKind& kind, const std::string& path)
{
    return Fetchwell::ConnectionParam(kind, path);
}

}  // namespace VeskWizard
