// The lexicon's shipped text (CSV, one row per key, one column per language) and its database.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lexicon_text {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Records of CSV text (RFC 4180: fields separated by ",", fields in double quotes may hold
// ",", line breaks and doubled quotes; CRLF or LF line ends). Blank lines are skipped. Throws
// Error naming the line for a quote left open or text after a closing quote.
struct Record {
    std::size_t line = 0;  // where the record starts, from 1
    std::vector<std::string> fields;
};
std::vector<Record> ParseCsv(std::string_view text);

// One lexicon table as the text gives it: the header row names the columns.
struct Table {
    std::string name;                            // "UI" or "Report"
    std::vector<std::string> columns;            // key columns first, then the languages
    std::vector<std::vector<std::string>> rows;  // one cell per column
};

// Reads and checks one table: the header starts with the table's key columns ("Dialog_ID",
// "Control_ID" for "UI"; "Str_Code" for "Report"), then at least "English" and any further
// languages, each named once (ignoring case); every row has one cell per column; the text key
// is not empty and appears once ignoring case (per dialog group for "UI"); the English text is
// not empty; no text is longer than the lexicon keeps (254 bytes). Throws Error naming the line.
Table ReadTable(const std::string& name, std::string_view csv);

// Writes the tables into a new SQLite file at `path`: a temporary file beside it that is
// renamed into place, so a failed build never leaves a half-written database. Every table gets
// an "ID" key column; an empty cell is stored as an empty text. Throws Error.
void WriteDatabase(const std::string& path, const std::vector<Table>& tables);

}  // namespace lexicon_text
