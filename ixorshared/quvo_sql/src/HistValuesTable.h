// HistValuesData: the samples of a history folder as an SQLite virtual table over the duskel reads.
#pragma once

#include "QuvoSqlInternal.h"

#include <sqlite3.h>

#include <memory>

namespace quvosql {

// What the table reads from: the catalogue and the handles of one open folder (both outlive it).
struct FolderState {
    std::shared_ptr<const FolderCatalog> catalog;
    FolderHandles* handles = nullptr;
};

// Registers the module and creates the table "HistValuesData" on the connection; SQLITE_OK or
// an SQLite code. Columns: AreaName, GroupName, Descriptor (texts), Time (local time text, see
// TimeText), Value (real), Status (0 for a good sample, else the recorder's status byte),
// PointId. A read asks the history files for the groups and points its equality constraints
// name, over the span its Time constraints give, one item at a time.
int CreateHistValuesTable(sqlite3* db, FolderState* state);

}  // namespace quvosql
