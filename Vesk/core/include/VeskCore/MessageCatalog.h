// The texts of the program's message boxes by message id, in the user-interface language.
#pragma once

#include <functional>
#include <map>
#include <string>

// One per process, made on first use and never destroyed; GUI thread only. It shows nothing:
// callers put the text into a message box of their own choice.
class CMessageCatalog {
public:
    static CMessageCatalog* GetInstance();

    // Fills the defaults and translates them. The program uses GetInstance; tests make their own.
    CMessageCatalog();
    CMessageCatalog(const CMessageCatalog&) = delete;
    CMessageCatalog& operator=(const CMessageCatalog&) = delete;

    // out = the catalogue's text of the id (ids compare exactly, with case). An id not yet in
    // the catalogue is translated and kept, so a later call finds it without the lexicon.
    std::string& GetMessage(std::string& out, const std::string& id);
    // out = the lexicon's text of the id in the current language, or the id itself.
    std::string& TranslateMessage(std::string& out, const std::string& id);
    // Translates every text again in the current language; a text without a translation there
    // keeps the one it has.
    void RetranslateAll();

    // The catalogue's text of the id with every "%s" replaced by `value`. The text is never used
    // as a format, so whatever else a translation holds ("%n", "%x", "%%") shows as it stands.
    std::string FormatMessage(const std::string& id, const std::string& value);

    // Where the user-interface language comes from (by default the survey-data object's); asked
    // each time the lexicon is consulted.
    static void SetLanguageSource(std::function<std::string()> source);

    // The ids that have an English default, with that text, in the order they are filled in.
    struct DefaultText {
        const char* Id;
        const char* English;
    };
    static const DefaultText kDefaults[23];

private:
    // Each entry's text becomes its translation, the present text where there is none.
    void Translate();

    std::map<std::string, std::string> table_;
};

// `text` with every "%s" replaced by `value`; the value's own "%s" stays as it is.
std::string ReplacePercentS(const std::string& text, const std::string& value);
