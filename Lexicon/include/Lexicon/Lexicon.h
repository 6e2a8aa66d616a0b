// User-interface and report texts by language, read from the lexicon database "Lexicon.mdb".
#pragma once

#include <memory>
#include <string>
#include <vector>

// Looks up texts in the lexicon database. Every operation that reads the database opens its own
// connection and closes it when done; nothing is ever written to the database.
//
// Two independent stores:
// - the instance cache (filled by Init and by lookups of uncached keys) serves GetTranslatedStr;
// - the translation tables (filled by SetLang) serve GetUiTranslation and GetRepTranslation.
//
// A copy takes the source's language, group and result text and shares the source's cache and
// tables: what one copy loads the other sees, and the last copy to go frees them. One object (and
// the copies sharing its stores) is used by one thread at a time.
class CLexicon {
public:
    CLexicon();
    virtual ~CLexicon();
    CLexicon(const CLexicon& other);
    CLexicon& operator=(const CLexicon& other);

    // Gives this object a cache and tables of its own, copies of the ones it shares: what the
    // other copies load or replace afterwards is not seen here, nor the other way round. Made
    // on the thread that uses the stores it shares, before another thread takes this object.
    void Detach();

    // Sets the language and the group ("DLG" when marker is not null, "" when it is null) and
    // appends the group's rows of table "UI" to the cache. Always 1, also when nothing loads.
    int Init(const char* language, const char* marker);

    // The text of `key` in the current language: from the cache, else from a lookup of the key
    // in any group (whose rows join the cache). A missing or empty text gives `defaultText`
    // (empty when that is null). The result lives in this object until the next call on it.
    char* GetTranslatedStr(const char* key, const char* defaultText);

    // Replaces both translation tables with every row of "UI" and "Report" in `language`.
    // 0, also when reading rows failed; 8 when the database cannot be opened (tables untouched).
    int SetLang(const char* language);

    // The user-interface text of `control` under the dialog id "DLG" (the dialog argument only
    // has to be non-null). 0 with out = text, or out = defaultText when there is no non-empty
    // text; 3 with out untouched when there is neither; 4 when dialog or control is null.
    int GetUiTranslation(const char* dialog, const char* control, const char* defaultText, std::string& out);

    // The report text of `code`: the same contract as GetUiTranslation; 4 when code is null.
    int GetRepTranslation(const char* code, const char* defaultText, std::string& out);

    // Append the language columns of table "UI" or "Report" in catalogue order; the result is the
    // number appended (0 when the database cannot be opened).
    int GetUILanguageList(std::vector<std::string>& list);
    int GetReportLanguageList(std::vector<std::string>& list);

    // "Lexicon.mdb" in the data folder, or in the program folder when the data folder cannot be
    // determined. Whether the file exists is not checked.
    static std::string DatabasePath();

    // True when the file at `path` opens as a lexicon whose table "UI" has a language column and
    // whose rows (of "UI" and "Report") all read: a copy that is damaged, empty or no lexicon at
    // all gives false.
    static bool HoldsLanguages(const std::string& path);

    // True when the lexicon at `path` holds every key of the one at `reference`: each group and
    // key of table "UI" and each code of table "Report", compared case-sensitively as the
    // translation tables compare them. False when `path` cannot be read in full, or `reference`
    // cannot be opened.
    static bool HoldsKeysOf(const std::string& path, const std::string& reference);

    // Bytes kept of a text read from the database (longer texts are cut at a character boundary)
    // and the size of the result buffer of GetTranslatedStr.
    static constexpr std::size_t kMaxTextBytes = 254;
    static constexpr std::size_t kResultSize = 512;

private:
    struct Cache;
    struct Tables;

    // The lookup of GetTranslatedStr: text holds the key on entry and the text on return.
    int GetResourceStr(std::string& text, const char* defaultText);

    std::shared_ptr<Cache> cache_;
    std::string language_;
    std::string group_;
    char result_[kResultSize] = {};
    std::shared_ptr<Tables> tables_;
};
