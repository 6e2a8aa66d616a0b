// Reading the lexicon's CSV text and writing it into the SQLite file that ships as "Lexicon.mdb".
#include "LexiconText.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <set>

namespace lexicon_text {
namespace {

// Turns CSV text into a SQLite file in three steps: ParseCsv splits the text into records that
// remember their starting line, ReadTable checks header and rows and forms a Table, and
// WriteDatabase stores the tables and moves the finished file into place. Problems are thrown as
// Error, with the line where a record is at fault. WriteDatabase does not repeat the checks, so
// its tables should come from ReadTable.
constexpr std::size_t kMaxTextBytes = 254;

std::string LineText(std::size_t line)
{
    return "line " + std::to_string(line) + ": ";
}

// Folds ASCII letters only and ignores the locale, which is how SQLite's NOCASE collation
// compares: "KEY" and "key" become equal, "Ö" and "ö" do not.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Doubles each quote inside the name, so a"b becomes "a""b" and remains one identifier whatever
// the CSV header contains.
std::string Quote(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// sqlite3_close refuses while a statement is still open, so statements have to be destroyed before
// the connection. The result is lost here; WriteDatabase closes by hand where it matters.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

void Exec(sqlite3* db, const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // SQLite may fail without supplying a message, so the connection's last error stands in.
        // The text is copied because the message must be freed before the throw, or it would leak.
        std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw Error(text + " in: " + sql);
    }
}

}  // namespace

// Goes through the text byte by byte. Inside quotes, commas and line ends are plain text; after
// the closing quote only a comma or a line end may follow. Working on bytes is fine for UTF-8,
// whose multi-byte characters contain no ASCII bytes.
std::vector<Record> ParseCsv(std::string_view text)
{
    std::vector<Record> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;       // inside a quoted field
    bool wasQuoted = false;    // the current field was quoted and is closed
    bool anything = false;     // the current record has any content
    std::size_t line = 1;
    std::size_t quoteLine = 0;
    std::size_t recordLine = 1;

    auto endRecord = [&]() {
        record.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
        // A line without any content leaves one empty field and is dropped. A line holding just ""
        // has set `anything` and is kept.
        const bool blank = !anything && record.size() == 1 && record.front().empty();
        if (!blank) records.push_back(Record{recordLine, std::move(record)});
        // A moved-from vector has no guaranteed content, so it is cleared before the next record.
        record.clear();
        anything = false;
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote stands for one: "a""b" gives a"b, and the extra step skips the
                // second quote.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                    wasQuoted = true;
                }
            } else {
                // Line ends inside quotes must count too, or later records and errors would name
                // too small a line.
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
            anything = true;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Drops the CR only as part of CRLF; a lone one is kept as text, and inside quotes
            // both bytes stay.
            continue;
        } else if (c == '\n') {
            // Has to come before the counters move on, as it stores the record under its starting
            // line.
            endRecord();
            ++line;
            recordLine = line;
        } else if (c == '"') {
            if (wasQuoted || !field.empty()) throw Error(LineText(line) + "a quote inside an unquoted field");
            quoted = true;
            quoteLine = line;
            anything = true;
        } else {
            if (wasQuoted) throw Error(LineText(line) + "text after a closing quote");
            field += c;
            anything = true;
        }
    }
    if (quoted) throw Error(LineText(quoteLine) + "a quoted field is never closed");
    // Saves a last record without a line end. After a final line end nothing is pending, so no
    // empty record is added.
    if (anything || !field.empty()) endRecord();
    return records;
}

Table ReadTable(const std::string& name, std::string_view csv)
{
    std::vector<std::string> keys;
    if (name == "UI")
        keys = {"Dialog_ID", "Control_ID"};
    else if (name == "Report")
        keys = {"Str_Code"};
    else
        throw Error("unknown lexicon table \"" + name + "\"");

    auto records = ParseCsv(csv);
    if (records.empty()) throw Error(name + ": no header row");
    Table table;
    table.name = name;
    table.columns = std::move(records.front().fields);
    const std::size_t width = table.columns.size();
    // Also protects the lines below, which index the key columns and the one after them: at least
    // 3 columns for "UI" and 2 for "Report".
    if (width < keys.size() + 1) throw Error(name + ": the header needs the key columns and \"English\"");
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (table.columns[k] != keys[k]) throw Error(name + ": column " + std::to_string(k + 1) + " must be \"" + keys[k] + "\"");
    if (table.columns[keys.size()] != "English") throw Error(name + ": the first language must be \"English\"");
    // Starts with the reserved names in lower case, so one insert catches both a repeated language
    // and one named like a key, "ID" or "Description".
    std::set<std::string> seenColumns = {"id", "description", "control_id", "dialog_id", "str_code"};
    for (std::size_t c = keys.size(); c < width; ++c) {
        const std::string& column = table.columns[c];
        if (column.empty()) throw Error(name + ": an empty language name");
        if (!seenColumns.insert(Lower(column)).second) throw Error(name + ": column \"" + column + "\" is named twice or is reserved");
    }

    const std::size_t englishColumn = keys.size();
    // The last key column holds the text key: index 1 for "UI", 0 for "Report". An empty Dialog_ID
    // is therefore accepted.
    const std::size_t keyColumn = keys.size() - 1;
    std::set<std::vector<std::string>> seenKeys;
    for (std::size_t r = 1; r < records.size(); ++r) {
        auto& row = records[r].fields;
        const std::string where = name + " " + LineText(records[r].line);
        // Must precede the checks below, which index the row by column.
        if (row.size() != width)
            throw Error(where + std::to_string(row.size()) + " fields, the header has " + std::to_string(width));
        if (row[keyColumn].empty()) throw Error(where + "the text key is empty");
        if (row[englishColumn].empty()) throw Error(where + "the English text of \"" + row[keyColumn] + "\" is empty");
        // Counts bytes, not characters, and covers keys as well: 253 letters and one "é" make 255
        // and are refused.
        for (const std::string& cell : row)
            if (cell.size() > kMaxTextBytes) throw Error(where + "a text longer than 254 bytes would be cut");
        // The database matches keys without case, so keys differing only in case are one key.
        std::vector<std::string> key;
        for (std::size_t k = 0; k < keys.size(); ++k) key.push_back(Lower(row[k]));
        if (!seenKeys.insert(key).second) throw Error(where + "the key \"" + row[keyColumn] + "\" is there twice");
        // Moved last because the messages above still read the row, which keeps its original case;
        // only the copy in seenKeys is folded.
        table.rows.push_back(std::move(row));
    }
    return table;
}

// Writes everything to a neighbouring ".tmp" file and renames it at the end, so a failure before
// that leaves an existing file at `path` as it was. An aborted run can leave the temporary file
// behind.
void WriteDatabase(const std::string& path, const std::vector<Table>& tables)
{
    const std::string temporary = path + ".tmp";
    // A leftover from an aborted run would make CREATE TABLE fail. The result is ignored, since
    // usually there is no such file.
    std::remove(temporary.c_str());
    {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(temporary.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Takes ownership before the check, because SQLite usually returns a handle even when
        // opening fails, and that must be closed too.
        std::unique_ptr<sqlite3, DbCloser> db(raw);
        if (rc != SQLITE_OK) throw Error("cannot create " + temporary + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
        // One transaction for all tables; otherwise each INSERT would be committed on its own,
        // which is much slower.
        Exec(db.get(), "BEGIN");
        for (const Table& table : tables) {
            std::string create = "CREATE TABLE " + Quote(table.name) + " (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT";
            std::string insert = "INSERT INTO " + Quote(table.name) + " (";
            std::string markers;
            // Builds both statements side by side. For "Report" with Str_Code and English the
            // insert becomes INSERT INTO "Report" ("Str_Code", "English") VALUES (?, ?). "ID" is
            // not listed, so SQLite numbers the rows in CSV order.
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                // Key columns are matched without case; the collation lets the indexes serve that.
                const bool key = table.columns[c] == "Dialog_ID" || table.columns[c] == "Control_ID" ||
                                 table.columns[c] == "Str_Code";
                create += ", " + Quote(table.columns[c]) + (key ? " TEXT COLLATE NOCASE" : " TEXT");
                insert += (c ? ", " : "") + Quote(table.columns[c]);
                markers += c ? ", ?" : "?";
            }
            Exec(db.get(), create + ")");
            // Per-key lookups and group loads search these columns.
            if (table.name == "UI") {
                Exec(db.get(), "CREATE INDEX \"UI_Control_ID\" ON \"UI\" (\"Control_ID\")");
                Exec(db.get(), "CREATE INDEX \"UI_Dialog_ID\" ON \"UI\" (\"Dialog_ID\")");
            }
            insert += ") VALUES (" + markers + ")";
            sqlite3_stmt* rawStmt = nullptr;
            if (sqlite3_prepare_v2(db.get(), insert.c_str(), -1, &rawStmt, nullptr) != SQLITE_OK)
                throw Error(std::string(sqlite3_errmsg(db.get())) + " in: " + insert);
            std::unique_ptr<sqlite3_stmt, StmtFinalizer> stmt(rawStmt);
            for (const auto& row : table.rows) {
                // A statement that has been stepped accepts new bindings only after a reset;
                // before the first row it has no effect.
                sqlite3_reset(stmt.get());
                for (std::size_t c = 0; c < row.size(); ++c)
                    sqlite3_bind_text(stmt.get(), static_cast<int>(c + 1), row[c].data(), static_cast<int>(row[c].size()),
                                      SQLITE_TRANSIENT);
                if (sqlite3_step(stmt.get()) != SQLITE_DONE) throw Error(std::string(sqlite3_errmsg(db.get())) + " in: " + insert);
            }
        }
        Exec(db.get(), "COMMIT");
        // release() keeps the deleter from closing a second time, and the direct call lets a
        // failed close be reported. The statements are already finalized, each at the end of its
        // loop round.
        if (sqlite3_close(db.release()) != SQLITE_OK) throw Error("cannot close " + temporary);
    }
    // Only after the connection is closed. On POSIX systems the rename replaces an existing file
    // in one step, so a reader finds either the old or the new database.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) throw Error("cannot move " + temporary + " to " + path);
}

}  // namespace lexicon_text
