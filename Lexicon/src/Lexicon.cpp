// CLexicon: the instance cache, the translation tables and the statements that fill them.
#include "Lexicon/Lexicon.h"

#include "LexiconDatabase.h"
#include "platform/odbc.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

using lexicon::Database;
using lexicon::Row;
using platform::odbc::QuoteIdentifier;

// Rows loaded by Init and by per-key lookups, in load order. The first row of a key wins.
// Key and text stay together in one entry so a failed append can never pair them wrongly.
struct CLexicon::Cache {
    std::vector<std::pair<std::string, std::string>> entries;  // key, text

    const std::string* Find(const std::string& key) const
    {
        for (const auto& [k, text] : entries)
            if (k == key) return &text;
        return nullptr;
    }
};

// Filled by SetLang; keys compare case-sensitively.
struct CLexicon::Tables {
    std::map<std::string, std::map<std::string, std::string>> ui;  // dialog id -> control id -> text
    std::map<std::string, std::string> report;                     // text key -> text
};

namespace {

constexpr const char* kUiTable = "UI";
constexpr const char* kReportTable = "Report";
constexpr const char* kGroup = "DLG";
// The statements match group and key without case, as the Access engine behind lexicon files
// made on Windows compared text; the cache and the tables then compare what was read
// case-sensitively.

// A cache row keeps no NULL marker: a NULL text is empty, so the caller's default applies.
void AppendCacheRow(std::vector<std::pair<std::string, std::string>>& entries, const Row& row)
{
    if (!row[0]) return;  // a row without a key can never be found
    entries.emplace_back(*row[0], row[1].value_or(std::string()));
}

// What the statements read as a language's text: a text the language lacks (none, or an empty
// one) is its English text, so a language a translator has not finished shows English there,
// never the key. Without an English text the language's own cell is read as it stands.
std::string TextColumn(Database& db, const char* table, const std::string& column)
{
    const auto english = db.FindLanguage(table, "English");
    if (!english || *english == column) return QuoteIdentifier(column);
    const std::string own = QuoteIdentifier(column);
    return "COALESCE(NULLIF(" + own + ", ''), NULLIF(" + QuoteIdentifier(*english) + ", ''), " + own + ")";
}

// Shared contract of GetUiTranslation and GetRepTranslation once the text is looked up.
int ResolveTranslation(const std::string* text, const char* defaultText, std::string& out)
{
    if (text != nullptr && !text->empty()) {
        out = *text;
        return 0;
    }
    if (defaultText != nullptr) {
        out = defaultText;
        return 0;
    }
    return 3;
}

int LanguageList(const char* table, std::vector<std::string>& list)
{
    // A language name is at most 62 bytes; a longer column name is cut at a character boundary.
    constexpr std::size_t kMaxNameBytes = 62;
    try {
        auto db = Database::Open(CLexicon::DatabasePath());
        if (!db) return 0;
        int appended = 0;
        for (const std::string& column : db->Columns(table)) {
            if (lexicon::IsKeyColumn(column)) continue;
            list.emplace_back(platform::Utf8Prefix(column, kMaxNameBytes));
            ++appended;
        }
        return appended;
    } catch (const std::exception&) {
        return 0;
    }
}

// Every key of a lexicon's two tables; a table the file lacks holds none. Nullopt when the file
// cannot be opened or a table it has cannot be read in full.
struct Keys {
    std::set<std::pair<std::string, std::string>> ui;  // dialog id, control id
    std::set<std::string> report;
};

std::optional<Keys> ReadKeys(const std::string& path)
{
    try {
        auto db = Database::Open(path);
        if (!db) return std::nullopt;
        Database::ReadTogether together(*db);
        Keys keys;
        if (!db->Columns(kUiTable).empty() &&
            !db->Read("SELECT \"Dialog_ID\", \"Control_ID\" FROM \"UI\"", {}, 2, [&keys](Row& row) {
                if (row[1]) keys.ui.emplace(row[0].value_or(std::string()), *row[1]);
            }))
            return std::nullopt;
        if (!db->Columns(kReportTable).empty() &&
            !db->Read("SELECT \"Str_Code\" FROM \"Report\"", {}, 1, [&keys](Row& row) {
                if (row[0]) keys.report.insert(*row[0]);
            }))
            return std::nullopt;
        return keys;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

CLexicon::CLexicon() : cache_(std::make_shared<Cache>()), group_(kGroup), tables_(std::make_shared<Tables>()) {}

CLexicon::~CLexicon() = default;

// Shared ownership makes copies safe: each copy holds a reference, the last one frees.
CLexicon::CLexicon(const CLexicon& other) = default;
CLexicon& CLexicon::operator=(const CLexicon& other) = default;

void CLexicon::Detach()
{
    cache_ = std::make_shared<Cache>(*cache_);
    tables_ = std::make_shared<Tables>(*tables_);
}

std::string CLexicon::DatabasePath()
{
    std::string folder = platform::DataFolder();
    if (folder.empty()) folder = platform::ProgramFolder();
    return platform::JoinPath(folder, "Lexicon.mdb");
}

int CLexicon::Init(const char* language, const char* marker)
{
    language_ = language != nullptr ? language : "";
    group_ = marker != nullptr ? kGroup : "";
    try {
        auto db = Database::Open(DatabasePath());
        if (!db) return 1;
        Database::ReadTogether together(*db);
        const auto column = db->FindLanguage(kUiTable, language_);
        if (!column) return 1;
        const std::string sql = "SELECT \"Control_ID\", " + TextColumn(*db, kUiTable, *column) +
                                " FROM \"UI\" WHERE \"Dialog_ID\" = ? COLLATE NOCASE";
        Cache& cache = *cache_;
        db->Read(sql, {group_}, 2, [&cache](Row& row) { AppendCacheRow(cache.entries, row); });
    } catch (const std::exception&) {
        // Whatever loaded stays; lookups fall back to their defaults.
    }
    return 1;
}

int CLexicon::GetResourceStr(std::string& text, const char* defaultText)
{
    const std::string key = text;
    std::optional<std::string> found;
    if (const std::string* cached = cache_->Find(key)) {
        found = *cached;
    } else {
        try {
            auto db = Database::Open(DatabasePath());
            std::optional<Database::ReadTogether> together;
            if (db) together.emplace(*db);
            const auto column = db ? db->FindLanguage(kUiTable, language_) : std::nullopt;
            if (column) {
                const std::string sql = "SELECT \"Control_ID\", " + TextColumn(*db, kUiTable, *column) +
                                        " FROM \"UI\" WHERE \"Control_ID\" = ? COLLATE NOCASE";
                Cache& cache = *cache_;
                db->Read(sql, {key}, 2, [&cache, &found](Row& row) {
                    if (!found) found = row[1].value_or(std::string());
                    AppendCacheRow(cache.entries, row);
                });
            }
        } catch (const std::exception&) {
            // The default below applies.
        }
    }
    if (found && !found->empty())
        text = *found;
    else
        text = defaultText != nullptr ? defaultText : "";
    return 1;
}

char* CLexicon::GetTranslatedStr(const char* key, const char* defaultText)
{
    std::string text;
    if (key != nullptr) {
        text = key;
        GetResourceStr(text, defaultText);
    } else if (defaultText != nullptr) {
        text = defaultText;
    }
    platform::CopyToBuffer(result_, text);
    return result_;
}

int CLexicon::SetLang(const char* language)
{
    const std::string lang = language != nullptr ? language : "";
    std::unique_ptr<Database> db;
    try {
        db = Database::Open(DatabasePath());
    } catch (const std::exception&) {
        db.reset();
    }
    if (!db) return 8;

    Tables& tables = *tables_;
    tables.ui.clear();
    tables.report.clear();
    try {
        // Both tables from one state of the file.
        Database::ReadTogether together(*db);
        if (const auto column = db->FindLanguage(kUiTable, lang)) {
            const std::string sql = "SELECT \"Dialog_ID\", \"Control_ID\", " + TextColumn(*db, kUiTable, *column) + " FROM \"UI\"";
            db->Read(sql, {}, 3, [&tables](Row& row) {
                if (!row[1]) return;
                const std::string& control = *row[1];
                tables.ui[row[0].value_or(std::string())][control] = row[2] ? *row[2] : control;
            });
        }
        if (const auto column = db->FindLanguage(kReportTable, lang)) {
            const std::string sql = "SELECT \"Str_Code\", " + TextColumn(*db, kReportTable, *column) + " FROM \"Report\"";
            db->Read(sql, {}, 2, [&tables](Row& row) {
                if (!row[0]) return;
                tables.report[*row[0]] = row[1] ? *row[1] : *row[0];
            });
        }
    } catch (const std::exception&) {
        // Rows read so far stay, as after any failed read.
    }
    return 0;
}

int CLexicon::GetUiTranslation(const char* dialog, const char* control, const char* defaultText, std::string& out)
{
    if (dialog == nullptr || control == nullptr) return 4;
    const std::string* text = nullptr;
    if (const auto group = tables_->ui.find(kGroup); group != tables_->ui.end()) {
        if (const auto entry = group->second.find(control); entry != group->second.end()) text = &entry->second;
    }
    return ResolveTranslation(text, defaultText, out);
}

int CLexicon::GetRepTranslation(const char* code, const char* defaultText, std::string& out)
{
    if (code == nullptr) return 4;
    const std::string* text = nullptr;
    if (const auto entry = tables_->report.find(code); entry != tables_->report.end()) text = &entry->second;
    return ResolveTranslation(text, defaultText, out);
}

bool CLexicon::HoldsLanguages(const std::string& path)
{
    try {
        auto db = Database::Open(path);
        if (!db) return false;
        Database::ReadTogether together(*db);
        const std::vector<std::string> columns = db->Columns(kUiTable);
        if (std::none_of(columns.begin(), columns.end(),
                         [](const std::string& column) { return !lexicon::IsKeyColumn(column); }))
            return false;
        // A file damaged inside keeps its catalogue while the pages of its texts are lost: every
        // row is read, as SetLang reads them, so such a copy shows no caption's key.
        for (const char* table : {kUiTable, kReportTable}) {
            const std::size_t count = table == kUiTable ? columns.size() : db->Columns(table).size();
            if (count != 0 && !db->Read(std::string("SELECT * FROM ") + QuoteIdentifier(table), {}, count, [](Row&) {}))
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CLexicon::HoldsKeysOf(const std::string& path, const std::string& reference)
{
    const std::optional<Keys> wanted = ReadKeys(reference);
    const std::optional<Keys> held = wanted ? ReadKeys(path) : std::nullopt;
    return held && std::includes(held->ui.begin(), held->ui.end(), wanted->ui.begin(), wanted->ui.end()) &&
           std::includes(held->report.begin(), held->report.end(), wanted->report.begin(), wanted->report.end());
}

int CLexicon::GetUILanguageList(std::vector<std::string>& list)
{
    return LanguageList(kUiTable, list);
}

int CLexicon::GetReportLanguageList(std::vector<std::string>& list)
{
    return LanguageList(kReportTable, list);
}
