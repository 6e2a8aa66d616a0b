// The table of data-source kinds and the two kinds the program ships.
#include "Fetchwell/SourceKinds.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "IxorPlugin.h"

namespace Fetchwell {

namespace {

std::mutex& TableMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The shipped kinds, the stored type told to the plug-ins as it stands. The browser for
// history-file folders is a stand-in of ours; where it is missing, browsing such a source finds no
// plug-in.
const SourceKind& ShippedArchiveKind()
{
    static const SourceKind kind{SOURCE_TYPE_OVLEN, SOURCE_TYPE_OVLEN, "ixorbrauvik_history.dll",
                                 "ixorbrauvik_browser.dll", SourceShape::File};
    return kind;
}

const SourceKind& ShippedFolderKind()
{
    static const SourceKind kind{SOURCE_TYPE_QUVO, SOURCE_TYPE_QUVO, "ixor_quvo_direct_history.dll",
                                 "ixor_quvo_direct_browser.dll", SourceShape::Folder};
    return kind;
}

std::vector<SourceKind>& Table()
{
    static std::vector<SourceKind> kinds{ShippedArchiveKind(), ShippedFolderKind()};
    return kinds;
}

}  // namespace

std::vector<SourceKind> SourceKinds()
{
    const std::lock_guard<std::mutex> hold(TableMutex());
    return Table();
}

std::optional<SourceKind> FindSourceKind(int id)
{
    const std::lock_guard<std::mutex> hold(TableMutex());
    const std::vector<SourceKind>& kinds = Table();
    const auto found = std::find_if(kinds.begin(), kinds.end(), [id](const SourceKind& k) { return k.id == id; });
    if (found == kinds.end()) return std::nullopt;
    return *found;
}

SourceKind KindReadAs(int id)
{
    if (std::optional<SourceKind> kind = FindSourceKind(id)) return std::move(*kind);
    if (std::optional<SourceKind> folder = FindSourceKind(SOURCE_TYPE_QUVO)) return std::move(*folder);
    return ShippedFolderKind();
}

void RegisterSourceKind(SourceKind kind)
{
    const std::lock_guard<std::mutex> hold(TableMutex());
    std::vector<SourceKind>& kinds = Table();
    const auto found = std::find_if(kinds.begin(), kinds.end(), [&](const SourceKind& k) { return k.id == kind.id; });
    if (found != kinds.end())
        *found = std::move(kind);
    else
        kinds.push_back(std::move(kind));
}

bool UnregisterSourceKind(int id)
{
    const std::lock_guard<std::mutex> hold(TableMutex());
    return std::erase_if(Table(), [id](const SourceKind& k) { return k.id == id; }) != 0;
}

DataSourceConnectionParam ConnectionParam(const SourceKind& kind, const std::string& path)
{
    DataSourceConnectionParam param;
    param.Type = kind.pluginType;
    param.Path = path;
    param.HistoryPlugin = kind.historyPlugin;
    param.BrowserPlugin = kind.browserPlugin;
    return param;
}

}  // namespace Fetchwell
