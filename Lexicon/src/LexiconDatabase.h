// The lexicon's own layer over the ODBC helpers: one read-only connection, catalogue and rows.
#pragma once

#include "platform/odbc.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexicon {

// One column value of a fetched row; nullopt for SQL NULL.
using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

// True for the columns of the lexicon tables that are not languages.
bool IsKeyColumn(std::string_view name);

class Database {
public:
    // Connects to the SQLite file at `path` (which must exist). Null when it cannot be opened;
    // never throws for a database reason.
    static std::unique_ptr<Database> Open(const std::string& path);

    // Column names of `table` in catalogue order, as the catalogue gives them; empty when the
    // catalogue cannot be read.
    std::vector<std::string> Columns(const std::string& table);

    // The column of `table` that holds `language`: the language column of that name, or the one
    // equal to it ignoring ASCII case (as the database itself matches names). Nullopt when the
    // table has no such language column, so no statement is ever built from an unknown name.
    std::optional<std::string> FindLanguage(const std::string& table, const std::string& language);

    // Runs `sql` with its "?" markers bound to `params` (as text) and hands every row to onRow
    // with `columns` cells, each text cut to kMaxTextBytes. Reading stops at the first fetch that
    // fails; rows handed over until then stay with the caller. False when the statement failed
    // or reading stopped early.
    bool Read(const std::string& sql, const std::vector<std::string>& params, std::size_t columns,
              const std::function<void(Row&)>& onRow);

    // The diagnostic text of the last failure (for tests and logs).
    const std::string& LastError() const { return lastError_; }

    // Keeps the statements run while it lives in one read transaction, so an answer built from
    // several statements (catalogue, then rows; one table, then another) sees one committed
    // state of the file, never part of another program's change. When the transaction cannot
    // begin, each statement runs on its own as before.
    class ReadTogether {
    public:
        explicit ReadTogether(Database& db);
        ~ReadTogether();
        ReadTogether(const ReadTogether&) = delete;
        ReadTogether& operator=(const ReadTogether&) = delete;

    private:
        Database& db_;
        bool open_ = false;
    };

    // How long a statement waits for another program that holds the file locked: the
    // environment variable VESK_DB_BUSY_TIMEOUT in milliseconds, else 3000.
    static int BusyTimeoutMs();

private:
    bool Exec(const char* sql);

    explicit Database(platform::odbc::Connection connection) : connection_(std::move(connection)) {}

    platform::odbc::Connection connection_;
    std::string lastError_;
};

}  // namespace lexicon
