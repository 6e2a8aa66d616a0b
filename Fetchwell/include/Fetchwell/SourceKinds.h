// The plug-in side of each kind of data source: which plug-in pair reads it, the type the pair is
// told, and whether its path names a file or a folder. Report creation and the windows both go
// through this table, so a kind registered at start-up is read the same way everywhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Fetchwell/Fetchwell.h"

namespace Fetchwell {

// What the path of a source names.
enum class SourceShape { File, Folder };

struct SourceKind {
    int id = 0;          // the source type as profiles, retained reports and "vesk.data" hold it
    int pluginType = 0;  // the type the plug-ins are told in their connect string ("T=<type>;...")
    std::string historyPlugin{};  // "x.dll" loads x.so from the program folder
    std::string browserPlugin{};
    SourceShape shape = SourceShape::Folder;
};

// The source types of the kinds shipped: an archive database file and a folder of history files.
inline constexpr int kArchiveSourceKind = 0;
inline constexpr int kHistoryFolderSourceKind = 1;

// Every kind: the shipped ones first, then those registered, in the order they were.
std::vector<SourceKind> SourceKinds();
// The kind with that id; none when no kind has it.
std::optional<SourceKind> FindSourceKind(int id);
// Adds a kind at the end, or replaces the kind of the same id where it stands. Meant for start-up,
// before any connection is made; safe from any thread (copies go out, so a kind handed out stays
// whole whatever is registered after).
void RegisterSourceKind(SourceKind kind);
// Takes the kind of that id out; false when there was none.
bool UnregisterSourceKind(int id);

// The parameters of a connection to `path` through the kind's plug-in pair.
DataSourceConnectionParam ConnectionParam(const SourceKind& kind, const std::string& path);

}  // namespace Fetchwell
