// The history-file SQL layer: a folder of history files opened as SQL tables, in process.
#pragma once

#include "brauvik/SqlConnection.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace QuvoDirect {
class CDuskelcapiManager;
}

namespace quvosql {

// The connection text of a folder: "Driver={Ferrotrace ODBC Driver};Dbq=,<folder>,1,1;".
std::string ConnectionText(const std::string& folder);

// The folder named by a connection text of that form (the Dbq value between its leading comma
// and its trailing ",1,1"); nullopt for any other text or an empty folder. The folder is taken
// as it stands, ';' and ',' included.
std::optional<std::string> FolderOfConnectionText(std::string_view text);

// "SELECT [DISTINCT] TOP n ..." becomes "SELECT [DISTINCT] ... LIMIT n"; any other text is
// returned as it stands. Quoted texts and names are never looked into.
std::string RewriteTop(std::string_view sql);

// Opens a folder of history files for SQL: the small tables (Areas, Groups, AreaGroups, Points,
// GroupPoints, Batches, BatchGroups) are filled from the folder now, HistValuesData reads the
// history files when a query asks for it. Each opening sees the folder as it is then.
// Outcome codes: 0 open; 2300 the text names no folder; 101 the folder holds no history files,
// the history-file library cannot be loaded, or the folder cannot be read.
struct OpenResult {
    std::unique_ptr<brauvik::SqlConnection> connection;
    int code = 0;
};
OpenResult Open(std::string_view connectionText);
// The same with a manager of the caller's (tests); Open uses the process-wide one.
OpenResult Open(std::string_view connectionText, QuvoDirect::CDuskelcapiManager& manager);

}  // namespace quvosql

namespace brauvik {

// One opening of a folder of history files through the layer, for one operation: closed when the
// object goes away (every rows object it gave must go first).
class CQuvoDatabase {
public:
    virtual ~CQuvoDatabase() = default;
    // The open database, or null for an empty folder or one the layer cannot open; once open,
    // later calls return the same database whatever folder they name.
    SqlConnection* Open(const std::string& folder);
    // Why the last Open gave null: 2300 no folder named, 101 the folder cannot be read.
    int Code() const { return code_; }

private:
    std::unique_ptr<SqlConnection> connection_;
    int code_ = 0;
};

}  // namespace brauvik
