// Opening a history folder as an in-memory SQLite database: the small tables, HistValuesData, queries.
#include "quvosql/QuvoSql.h"

#include "HistValuesTable.h"

#include "platform/text.h"
#include "platform/diagnostics.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>

namespace quvosql {
namespace {

// Turns a connection text into an open history folder that answers SQL. Open() cuts the folder out
// of the text, has the manager initialise it and builds a QuvoConnection, whose Load() copies the
// catalogue into in-memory tables, adds the HistValuesData table and then bars writes. Query()
// rewrites a leading TOP, prepares one statement, binds the parameters and hands the statement to
// a SqliteRows, which steps it row by row. SQLite errors travel as SqlError; those raised while
// opening end in Open() as a result code and a diagnostic. The tables are a copy made at load
// time, while HistValuesData reads through the FolderState held by the connection.
constexpr std::string_view kPrefix = "Driver={Ferrotrace ODBC Driver};Dbq=,";
constexpr std::string_view kSuffix = ",1,1;";
// Given when the text is not a connection text of this form; kNotOpen covers a recognised folder
// that fails in Init or while loading.
constexpr int kNoConnection = 2300;
constexpr int kNotOpen = 101;

// FillTables inserts by position without column names, so a column moved or added here needs the
// same change in its bind chain. The types must stay in capitals: SqliteRows::Kind compares the
// declared type with "TEXT" and "INTEGER" exactly.
constexpr char kSchema[] = R"sql(
CREATE TABLE Areas(AreaId INTEGER PRIMARY KEY, AreaName TEXT NOT NULL);
CREATE TABLE Groups(GroupId INTEGER PRIMARY KEY, GroupName TEXT NOT NULL, InstrumentNumber INTEGER,
                    GroupNumber INTEGER, SampleInterval REAL, TimeZoneOffset INTEGER, DstStartRule TEXT,
                    DstEndRule TEXT, UseDst INTEGER);
CREATE TABLE AreaGroups(AreaId INTEGER NOT NULL, GroupId INTEGER NOT NULL);
CREATE TABLE Points(PointId INTEGER PRIMARY KEY, Descriptor TEXT NOT NULL, PointNumber INTEGER, Units TEXT);
CREATE TABLE GroupPoints(GroupId INTEGER NOT NULL, PointId INTEGER NOT NULL);
CREATE TABLE Batches(BatchId INTEGER PRIMARY KEY, BatchName TEXT, PhaseName TEXT, StartTime TEXT, EndTime TEXT,
                     StartedBy TEXT, StoppeBy TEXT, FieldDescription1 TEXT, FieldData1 TEXT,
                     FieldDescription2 TEXT, FieldData2 TEXT);
CREATE TABLE BatchGroups(BatchId INTEGER NOT NULL, GroupId INTEGER NOT NULL);
)sql";

struct DbCloser {
    // The _v2 form tolerates statements that are still open: SQLite then delays the real close
    // until the last one is finalised.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinaliser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinaliser>;

std::string Message(sqlite3* db)
{
    return sqlite3_errmsg(db);
}

// Runs SQL that returns no rows of interest. SQLite allocates the error text, so it is copied into
// a string and freed before the throw.
void Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error != nullptr ? error : "SQLite error";
        sqlite3_free(error);
        throw brauvik::SqlError(text);
    }
}

// Compiles exactly one statement or throws. Blank text or a bare comment compiles to no statement
// without an SQLite error, hence the separate null check.
Stmt Prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK)
        throw brauvik::SqlError(Message(db));
    // Owned from here on, so the throws below finalise it.
    Stmt statement(raw);
    if (statement == nullptr) throw brauvik::SqlError("no statement in the text");
    // One statement per query: a second one behind a ";" would run unseen by the caller.
    for (const char* p = tail; p != nullptr && *p != '\0'; ++p) {
        // Blanks and further semicolons may follow the statement. Anything else is refused, even a
        // comment: "SELECT 1; -- x" throws at the first "-".
        if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';')
            throw brauvik::SqlError("more than one statement in the text");
    }
    return statement;
}

// Inserts rows with values bound in order (int64, double, text or NULL).
class Inserter {
public:
    // The statement is compiled once and reused for each row. Values are bound by call order, so a
    // row needs one call per "?" and then Run().
    Inserter(sqlite3* db, const char* sql) : db_(db), statement_(Prepare(db, sql)) {}
    Inserter& Int(std::int64_t v) { return Check(sqlite3_bind_int64(statement_.get(), ++index_, v)); }
    Inserter& Real(double v) { return Check(sqlite3_bind_double(statement_.get(), ++index_, v)); }
    Inserter& Text(const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. FillTables passes temporaries such
        // as TimeText(...), which are gone before Run() steps the statement.
        return Check(sqlite3_bind_text(statement_.get(), ++index_, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    Inserter& Null() { return Check(sqlite3_bind_null(statement_.get(), ++index_)); }
    void Run()
    {
        if (sqlite3_step(statement_.get()) != SQLITE_DONE) throw brauvik::SqlError(Message(db_));
        // Reset readies the statement for the next row but keeps its bindings, so they are cleared
        // separately; index_ returns to 0 because the binds count up before use and SQLite numbers
        // parameters from 1.
        sqlite3_reset(statement_.get());
        sqlite3_clear_bindings(statement_.get());
        index_ = 0;
    }

private:
    Inserter& Check(int rc)
    {
        if (rc != SQLITE_OK) throw brauvik::SqlError(Message(db_));
        return *this;
    }
    sqlite3* db_;
    Stmt statement_;
    int index_ = 0;
};

// Copies the catalogue in one transaction, which spares a commit per row. A failure throws with
// the transaction still open; Load() then fails too and the half-filled database is dropped with
// its connection.
void FillTables(sqlite3* db, const FolderCatalog& catalog)
{
    Exec(db, kSchema);
    Exec(db, "BEGIN");
    Inserter area(db, "INSERT INTO Areas VALUES(?, ?)");
    // The instrument number serves as AreaId, and the AreaGroups rows below refer to it. As a
    // primary key it must be unique in the catalogue; a duplicate makes the insert, and so the
    // opening, fail. The same holds for groupId and pointId.
    for (const AreaRow& a : catalog.areas) area.Int(a.instrument).Text(a.name).Run();
    Inserter group(db, "INSERT INTO Groups VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Inserter areaGroup(db, "INSERT INTO AreaGroups VALUES(?, ?)");
    Inserter point(db, "INSERT INTO Points VALUES(?, ?, ?, ?)");
    Inserter groupPoint(db, "INSERT INTO GroupPoints VALUES(?, ?)");
    for (const GroupMeta& g : catalog.groups) {
        group.Int(g.groupId).Text(g.groupName).Int(g.instrument).Int(g.group).Real(g.intervalMs).Int(g.zoneOffsetMs);
        group.Text(g.dstStartRule).Text(g.dstEndRule).Int(g.dst ? 1 : 0).Run();
        areaGroup.Int(g.instrument).Int(g.groupId).Run();
        for (const PointMeta& p : g.points) {
            point.Int(p.pointId).Text(p.descriptor).Int(p.number).Text(p.units).Run();
            groupPoint.Int(g.groupId).Int(p.pointId).Run();
        }
    }
    Inserter batch(db, "INSERT INTO Batches VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Inserter batchGroup(db, "INSERT INTO BatchGroups VALUES(?, ?)");
    // Batches are numbered 1, 2, 3 in catalogue order. The number only ties Batches to BatchGroups
    // within this database.
    std::int64_t id = 0;
    for (const BatchRow& b : catalog.batches) {
        ++id;
        batch.Int(id).Text(b.name);
        // An empty phase and a missing end time are stored as NULL, so a query can test them with
        // IS NULL.
        if (b.phase.empty()) batch.Null(); else batch.Text(b.phase);
        batch.Text(TimeText(b.startMs));
        if (b.endMs) batch.Text(TimeText(*b.endMs)); else batch.Null();
        batch.Text(b.startedBy).Text(b.stoppedBy);
        for (int f = 0; f < 2; ++f) batch.Text(b.fieldDescription[f]).Text(b.fieldData[f]);
        batch.Run();
        batchGroup.Int(id).Int(b.groupId).Run();
    }
    Exec(db, "COMMIT");
}

// A forward-only result set that owns its statement and borrows the connection, so it has to be
// destroyed before the connection. Columns count from 1 here and from 0 in SQLite, hence the
// "column - 1" in the accessors.
class SqliteRows final : public brauvik::SqlRows {
public:
    SqliteRows(sqlite3* db, Stmt statement) : db_(db), statement_(std::move(statement)) {}

    bool Next() override
    {
        const int rc = sqlite3_step(statement_.get());
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw brauvik::SqlError(Message(db_));
    }
    brauvik::SqlKind Kind(int column) override
    {
        const int c = column - 1;
        // The declared type of a table column; an expression (MIN(Time)) takes its value's type.
        if (const char* declared = sqlite3_column_decltype(statement_.get(), c)) {
            const std::string_view type(declared);
            if (type == "TEXT") return brauvik::SqlKind::Text;
            if (type == "INTEGER") return brauvik::SqlKind::Integer;
            // Any other declared type, such as REAL, reads as a number.
            return brauvik::SqlKind::Number;
        }
        switch (sqlite3_column_type(statement_.get(), c)) {
        case SQLITE_INTEGER: return brauvik::SqlKind::Integer;
        case SQLITE_FLOAT: return brauvik::SqlKind::Number;
        // NULL lands here too: MIN(Time) over no samples has neither a declared type nor a value
        // and counts as Text.
        default: return brauvik::SqlKind::Text;
        }
    }
    std::optional<std::string> Text(int column) override
    {
        const int c = column - 1;
        // The type is asked before the text is fetched, because fetching may convert the value and
        // leave its type undefined.
        if (sqlite3_column_type(statement_.get(), c) == SQLITE_NULL) return std::nullopt;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), c));
        // The byte count is asked after the text, so it measures the UTF-8 form just made; using
        // it also keeps any zero bytes inside the value.
        return std::string(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), c)));
    }
    std::optional<std::int64_t> Integer(int column) override
    {
        const int c = column - 1;
        if (sqlite3_column_type(statement_.get(), c) == SQLITE_NULL) return std::nullopt;
        // SQLite converts here if the value is of another type; text without a leading number
        // comes out as 0.
        return sqlite3_column_int64(statement_.get(), c);
    }
    std::optional<double> Number(int column) override
    {
        const int c = column - 1;
        if (sqlite3_column_type(statement_.get(), c) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_double(statement_.get(), c);
    }

private:
    sqlite3* db_;
    Stmt statement_;
};

// One open folder. Member order matters: the database (and its table) goes before the state and
// the handles it reads through.
class QuvoConnection final : public brauvik::SqlConnection {
public:
    // state_ points at this object's own handles_, and the virtual table gets the address of
    // state_. The object must therefore stay where it was built; Open() keeps it in a unique_ptr.
    QuvoConnection(QuvoDirect::CDuskelcapiManager& manager, const std::string& folder, void* handle)
        : folder_(folder), handles_(manager, folder, handle)
    {
        state_.handles = &handles_;
    }

    // Must run once before Query(), since db_ is null until then. The catalogue comes first
    // because both the tables and HistValuesData depend on it, and the write bar comes last
    // because it would stop the inserts as well.
    void Load()
    {
        state_.catalog = CatalogOf(folder_, handles_.Api(), handles_.Shared());
        if (state_.catalog == nullptr) throw brauvik::SqlError("the instruments of the history folder cannot be listed");
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Taken over before the result is checked: SQLite can return a handle even when opening
        // fails, and that handle must be closed too.
        db_.reset(raw);
        if (rc != SQLITE_OK) throw brauvik::SqlError("no in-memory database");
        FillTables(db_.get(), *state_.catalog);
        if (CreateHistValuesTable(db_.get(), &state_) != SQLITE_OK) throw brauvik::SqlError(Message(db_.get()));
        // The tables mirror the folder: nothing a caller sends may change them.
        Exec(db_.get(), "PRAGMA query_only = 1");
    }

    // Parameters fill the "?" marks in order, starting at 1. One too many makes its bind fail and
    // throws; a mark left without a parameter stays NULL, and a comparison with it matches
    // nothing.
    std::unique_ptr<brauvik::SqlRows> Query(const std::string& sql, const std::vector<brauvik::QueryParam>& params) override
    {
        Stmt statement = Prepare(db_.get(), RewriteTop(sql));
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int index = static_cast<int>(i + 1);
            int rc = SQLITE_OK;
            if (const auto* number = std::get_if<std::int32_t>(&params[i])) {
                rc = sqlite3_bind_int(statement.get(), index, *number);
            } else {
                const std::string& text = std::get<std::string>(params[i]);
                // Copied by SQLite, because the rows are stepped after this call, when the
                // caller's parameters may be gone.
                rc = sqlite3_bind_text(statement.get(), index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) throw brauvik::SqlError(Message(db_.get()));
        }
        return std::make_unique<SqliteRows>(db_.get(), std::move(statement));
    }

private:
    std::string folder_;
    FolderHandles handles_;
    FolderState state_;
    Db db_;
};

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

}  // namespace

std::string ConnectionText(const std::string& folder)
{
    return std::string(kPrefix) + folder + std::string(kSuffix);
}

// Reverses ConnectionText. The prefix matches in any letter case, the suffix only exactly. The
// length test comes first so that prefix and suffix cannot overlap in a short text. Only the two
// ends are cut, so commas within the folder survive: "...Dbq=,D:\Hist,A,1,1;" gives "D:\Hist,A".
std::optional<std::string> FolderOfConnectionText(std::string_view text)
{
    if (text.size() < kPrefix.size() + kSuffix.size() || !platform::EqualsNoCase(text.substr(0, kPrefix.size()), kPrefix) ||
        text.substr(text.size() - kSuffix.size()) != kSuffix)
        return std::nullopt;
    std::string folder(text.substr(kPrefix.size(), text.size() - kPrefix.size() - kSuffix.size()));
    if (folder.empty()) return std::nullopt;
    return folder;
}

// SQLite has no TOP, so a leading "TOP n" becomes a closing LIMIT. "SELECT TOP 5 Name FROM
// Points;" loses "TOP 5" and becomes "SELECT  Name FROM Points LIMIT 5;". Text that does not fit
// the pattern is returned unchanged and left for SQLite to judge.
std::string RewriteTop(std::string_view sql)
{
    // Words of the text outside quotes, with their positions.
    struct Word {
        std::size_t at, size;
    };
    std::vector<Word> words;
    // Four entries are enough for the longest pattern: SELECT, DISTINCT or ALL, TOP and the count.
    for (std::size_t i = 0; i < sql.size() && words.size() < 4;) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '[' || c == '`') {
            const char close = c == '[' ? ']' : c;
            const std::size_t end = sql.find(close, i + 1);
            // An unclosed quote leaves no words to rely on, so SQLite gets the text as it is and
            // reports the error.
            if (end == std::string_view::npos) return std::string(sql);
            i = end + 1;
            words.push_back({i, 0});  // a quoted item ends the leading keywords
        } else if (IsWordChar(c)) {
            std::size_t j = i;
            while (j < sql.size() && IsWordChar(sql[j])) ++j;
            words.push_back({i, j - i});
            i = j;
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
        } else {
            // Punctuation takes a slot of size 0, which matches no keyword and holds no digits.
            // "TOP (5)" therefore stays as written.
            words.push_back({i, 0});
            ++i;
        }
    }
    const auto is = [&](std::size_t k, std::string_view keyword) {
        return k < words.size() && words[k].size == keyword.size() &&
               platform::EqualsNoCase(sql.substr(words[k].at, words[k].size), keyword);
    };
    if (!is(0, "SELECT")) return std::string(sql);
    std::size_t k = 1;
    if (is(k, "DISTINCT") || is(k, "ALL")) ++k;
    if (!is(k, "TOP") || k + 1 >= words.size()) return std::string(sql);
    const Word count = words[k + 1];
    const std::string_view digits = sql.substr(count.at, count.size);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::string(sql);
    // Everything from TOP to the end of the count is left out; DISTINCT or ALL stands before it
    // and is kept.
    std::string out(sql.substr(0, words[k].at));
    out += sql.substr(count.at + count.size);
    // The limit goes before a closing ";" and the blanks around it.
    std::size_t end = out.size();
    while (end > 0 && (std::isspace(static_cast<unsigned char>(out[end - 1])) != 0 || out[end - 1] == ';')) --end;
    return out.substr(0, end) + " LIMIT " + std::string(digits) + out.substr(end);
}

OpenResult Open(std::string_view connectionText)
{
    return Open(connectionText, QuvoDirect::CDuskelcapiManager::GetInstance());
}

// Never throws for an SQL failure: the connection is set only once Load() has succeeded, so a
// result without a connection carries a code.
OpenResult Open(std::string_view connectionText, QuvoDirect::CDuskelcapiManager& manager)
{
    OpenResult result;
    const auto folder = FolderOfConnectionText(connectionText);
    if (!folder) {
        result.code = kNoConnection;
        return result;
    }
    void* handle = nullptr;
    if (manager.Init(folder->c_str(), &handle) != 0) {
        result.code = kNotOpen;
        return result;
    }
    try {
        auto connection = std::make_unique<QuvoConnection>(manager, *folder, handle);
        connection->Load();
        result.connection = std::move(connection);
    } catch (const std::exception& e) {
        platform::DiagnosticF("history-file SQL: %s cannot be opened: %s\n", folder->c_str(), e.what());
        result.code = kNotOpen;
    }
    return result;
}

}  // namespace quvosql

namespace brauvik {

// Opens on the first call and afterwards returns the same connection, whatever folder is named. A
// failed attempt leaves connection_ empty, so the next call tries again. The pointer belongs to
// this object and ends with it.
SqlConnection* CQuvoDatabase::Open(const std::string& folder)
{
    if (connection_) return connection_.get();
    auto result = quvosql::Open(quvosql::ConnectionText(folder));
    code_ = result.code;
    connection_ = std::move(result.connection);
    return connection_.get();
}

}  // namespace brauvik
