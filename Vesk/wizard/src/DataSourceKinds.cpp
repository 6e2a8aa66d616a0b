// The registry of data-source kinds and the two kinds the program ships.
#include "VeskWizard/DataSourceKinds.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace VeskWizard {

namespace {

DataSourceKind ArchiveKind()
{
    DataSourceKind kind;
    kind.id = kArchiveSourceKind;
    kind.pluginType = kArchiveSourceKind;
    kind.historyPlugin = "ixorbrauvik_history.dll";
    kind.browserPlugin = "ixorbrauvik_browser.dll";
    kind.shape = SourceShape::File;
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
    DataSourceKind kind;
    kind.id = kHistoryFolderSourceKind;
    kind.pluginType = kHistoryFolderSourceKind;
    kind.historyPlugin = "ixor_quvo_direct_history.dll";
    kind.browserPlugin = "ixor_quvo_direct_browser.dll";
    kind.shape = SourceShape::Folder;
    kind.diagnose = DiagnoseHistoryFolder;
    kind.caption = {"IDC_RADIO_QUVO", "Folder of Quvo history files"};
    kind.pathLabel = {"IDC_ST_SELECT_QUVO_FOLDER", "Folder with the Quvo history files:"};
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

std::vector<DataSourceKind>& Registry()
{
    static std::vector<DataSourceKind> kinds{ArchiveKind(), HistoryFolderKind()};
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
    const std::lock_guard<std::mutex> hold(RegistryMutex());
    return std::erase_if(Registry(), [id](const DataSourceKind& k) { return k.id == id; }) != 0;
}

Fetchwell::DataSourceConnectionParam ConnectionParam(const DataSourceKind& kind, const std::string& path)
{
    Fetchwell::DataSourceConnectionParam param;
    param.Type = kind.pluginType;
    param.Path = path;
    param.HistoryPlugin = kind.historyPlugin;
    param.BrowserPlugin = kind.browserPlugin;
    return param;
}

}  // namespace VeskWizard
