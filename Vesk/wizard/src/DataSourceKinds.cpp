// The data-source kinds as the windows show them, and the window part of the two kinds shipped.
#include "VeskWizard/DataSourceKinds.h"

#include <utility>

#include "IxorPlugin.h"

namespace VeskWizard {

namespace {

KindWindowPart ArchiveKind()
{
    KindWindowPart kind;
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

KindWindowPart HistoryFolderKind()
{
    KindWindowPart kind;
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

// The window part of each kind in the data engine's own table (Fetchwell/src/SourceKinds.cpp), by
// its id; null for any other id. Made once and never changed, so it needs no lock.
const KindWindowPart* ShippedWindowPart(int id)
{
    static const std::pair<int, KindWindowPart> parts[] = {
        {SOURCE_TYPE_OVLEN, ArchiveKind()},
        {SOURCE_TYPE_QUVO, HistoryFolderKind()},
    };
    for (const auto& [partId, part] : parts)
        if (partId == id) return &part;
    return nullptr;
}

// An entry of the data engine's table with its window part: the one it carries, else the shipped
// one of its id; none when it has neither.
std::optional<DataSourceKind> Shown(Fetchwell::SourceKind entry)
{
    const KindWindowPart* part = std::any_cast<KindWindowPart>(&entry.shown);
    if (part == nullptr) part = ShippedWindowPart(entry.id);
    if (part == nullptr) return std::nullopt;
    DataSourceKind kind;
    static_cast<KindWindowPart&>(kind) = *part;
    entry.shown.reset();
    static_cast<Fetchwell::SourceKind&>(kind) = std::move(entry);
    return kind;
}

}  // namespace

std::vector<DataSourceKind> DataSourceKinds()
{
    std::vector<DataSourceKind> kinds;
    for (Fetchwell::SourceKind& entry : Fetchwell::SourceKinds())
        if (std::optional<DataSourceKind> kind = Shown(std::move(entry))) kinds.push_back(std::move(*kind));
    return kinds;
}

std::optional<DataSourceKind> FindDataSourceKind(int id)
{
    std::optional<Fetchwell::SourceKind> entry = Fetchwell::FindSourceKind(id);
    if (!entry) return std::nullopt;
    return Shown(std::move(*entry));
}

DataSourceKind ShownDataSourceKind(int id)
{
    if (std::optional<DataSourceKind> kind = Shown(Fetchwell::KindReadAs(id))) return std::move(*kind);
    // A kind the data engine alone was told of has nothing to show, so it is shown as the folder
    // kind too, which always has its part.
    return *Shown(Fetchwell::KindReadAs(SOURCE_TYPE_QUVO));
}

void RegisterDataSourceKind(DataSourceKind kind)
{
    const KindWindowPart part = kind;
    Fetchwell::SourceKind entry = std::move(kind);
    entry.shown = part;
    Fetchwell::RegisterSourceKind(std::move(entry));
}

bool UnregisterDataSourceKind(int id) { return Fetchwell::UnregisterSourceKind(id); }

Fetchwell::DataSourceConnectionParam ConnectionParam(const DataSourceKind& kind, const std::string& path)
{
    return Fetchwell::ConnectionParam(kind, path);
}

}  // namespace VeskWizard
