// The kinds of data source the program reads recorded data from, as the windows show them: the data
// engine's table of kinds (Fetchwell/SourceKinds.h), each entry extended by the windows' own part.
// The data source page, the item browser, the survey tables and the checks go through it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Fetchwell/Fetchwell.h"
#include "Fetchwell/SourceKinds.h"
#include "VeskWizard/DataSourceModel.h"

namespace VeskWizard {

// A text of the windows: its lexicon key and the English shown where the lexicon lacks the key.
struct KindText {
    std::string key;
    std::string english;
};

// What the path of a source names, and so what the "..." picker and a drop take.
using SourceShape = Fetchwell::SourceShape;

// How the windows show a kind of data source and check its path. The data engine's entry of the
// kind carries it (`Fetchwell::SourceKind::shown`); the shipped kinds' are the program's own.
struct KindWindowPart {
    // The path the program finds by itself (the default archive), offered beside a path of the
    // engineer's own; null when the path is always the engineer's.
    std::function<std::string()> defaultPath{};
    // Why a connection to `path` failed, as far as the path itself tells (Unknown: it looks right).
    std::function<SourceFault(const std::string& path)> diagnose{};
    // Another program may hold the source locked while it writes or copies it (a database file):
    // requests are watched for that lock, and a failure under it is told as the lock.
    bool lockable = false;

    KindText caption;        // the kind's choice on the page
    KindText pathLabel{};    // over the path, for a kind without a default path
    KindText browseTitle;    // the "..." picker's title
    std::string browseFilter{};  // the picker's file filter, for a file kind
    KindText noPath;         // Connect with no path given
    KindText connectFailed;  // Connect failed; the explanation follows
    bool failureNamesPath = false;  // connectFailed's text is followed by the path, then the explanation
    KindText connected;      // Connect succeeded
    KindText unreadable;     // the path looks right but the plug-ins refused it; %1 the path
};

// One kind of data source as the windows see it: the data engine's entry (id, the type told to the
// plug-ins, the pair, file or folder), which report creation reads too, and the windows' part.
// Adding a kind is its plug-in pair and one of these, registered.
struct DataSourceKind : Fetchwell::SourceKind, KindWindowPart {};

// Every kind the windows can show, in the order the page lists them: the shipped ones first, then
// those registered (a kind registered in the data engine alone, with no window part, is not listed).
std::vector<DataSourceKind> DataSourceKinds();
// The kind with that id; none when no kind has it.
std::optional<DataSourceKind> FindDataSourceKind(int id);
// The kind a stored source type is shown and read as (Fetchwell::KindReadAs): its own, and for a
// type no kind has, the folder of history files.
DataSourceKind ShownDataSourceKind(int id);
// Adds a kind at the end of the data engine's table with its window part, or replaces the kind of
// the same id where it stands, so that reports are made from it too. Before the pages that list
// the kinds are made (a page lists the kinds there were when it was made).
void RegisterDataSourceKind(DataSourceKind kind);
// Takes the kind of that id out of the data engine's table; false when there was none.
bool UnregisterDataSourceKind(int id);

// The data engine's parameters for a connection to `path` through the kind's plug-in pair.
Fetchwell::DataSourceConnectionParam ConnectionParam(const DataSourceKind& kind, const std::string& path);

// How the shipped kinds explain a failed connect: an archive database file (a folder, not a
// database, locked) and a folder of history files (a file, no history files, no index and not
// writable, a path too long for the reader).
SourceFault DiagnoseArchive(const std::string& path);
SourceFault DiagnoseHistoryFolder(const std::string& path);

}  // namespace VeskWizard
