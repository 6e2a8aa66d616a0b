// The one table of the kinds of data source: which plug-in pair reads each, the type the pair is
// told, and whether its path names a file or a folder, with room for what a program adds to show
// it. Report creation and the windows both go through this table, so a kind registered at
// start-up is read the same way everywhere, with or without windows.
#pragma once

#include <any>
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
    // What a program adds to show the kind (the windows' texts and path checks), carried with the
    // kind and never read by the engine; empty for the shipped kinds, whose program knows them.
    std::any shown{};
};

// Every kind: the shipped ones first (SOURCE_TYPE_OVLEN, SOURCE_TYPE_QUVO), then those
// registered, in the order they were.
std::vector<SourceKind> SourceKinds();
// The kind with that id; none when no kind has it.
std::optional<SourceKind> FindSourceKind(int id);
// The kind a stored source type is read as where one must be chosen (the windows): its own, and
// for a type no kind has, the folder of history files, as every type but the archive's has always
// been read; the shipped folder kind when even that was taken out.
SourceKind KindReadAs(int id);
// Adds a kind at the end, or replaces the kind of the same id where it stands. Meant for start-up,
// before any connection is made; safe from any thread (copies go out, so a kind handed out stays
// whole whatever is registered after).
void RegisterSourceKind(SourceKind kind);
// Takes the kind of that id out; false when there was none.
bool UnregisterSourceKind(int id);

// The parameters of a connection to `path` through the kind's plug-in pair.
DataSourceConnectionParam ConnectionParam(const SourceKind& kind, const std::string& path);

}  // namespace Fetchwell
