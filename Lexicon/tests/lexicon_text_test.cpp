// The shipped lexicon text: CSV reading, the checks on a table, and the database built from it.
#include "LexiconText.h"

#include "Lexicon/Lexicon.h"
#include "LexiconTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using lexicon_test::EnvGuard;
using lexicon_test::TempFolder;
using lexicon_text::Error;
using lexicon_text::ParseCsv;
using lexicon_text::ReadTable;
using Fields = std::vector<std::string>;

// Follows the lexicon text from CSV to lookup: ParseCsv splits it into records, ReadTable checks
// these and forms a table, WriteDatabase stores the tables, and CLexicon reads them back. The
// first tests feed short literals and compare fields, line numbers or a part of the error message.
// The shipped-text tests read the CSV files in VESK_LEXICON_TEXT_DIR, write a database into a
// temporary folder and point VESK_DATA_DIR at it before any lookup. The last test writes nothing
// and needs "Lexicon.mdb" in the working directory.
std::vector<Fields> FieldsOf(std::string_view csv)
{
    std::vector<Fields> out;
    // Drops the line numbers, so the cases compare fields only. The returned vector lives until
    // the loop ends, which keeps the references valid.
    for (auto& record : ParseCsv(csv)) out.push_back(record.fields);
    return out;
}

TEST(LexiconCsv, ReadsQuotedFieldsLineEndsAndBlankLines)
{
    // The expected values settle the edge cases: a last record without a line end still counts,
    // blank lines give no record, and `k,,` has three fields because each comma starts a new one,
    // even at the end of a line.
    struct Case {
        const char* csv;
        std::vector<Fields> expected;
    } cases[] = {
        {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        {"a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"a,b\n\n\n1,2\n\n", {{"a", "b"}, {"1", "2"}}},
        {"k,\"Please wait, then press \"\"OK\"\"\"\n", {{"k", "Please wait, then press \"OK\""}}},
        {"k,\"two\nlines\"\n", {{"k", "two\nlines"}}},
        {"k,,\n", {{"k", "", ""}}},
        {"k,\"\"\n", {{"k", ""}}},
        {"k,Größe °C\n", {{"k", "Größe °C"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        EXPECT_EQ(FieldsOf(c.csv), c.expected);
    }
}

TEST(LexiconCsv, RecordsKnowTheLineTheyStartOn)
{
    const auto records = ParseCsv("a,b\n\nk,\"x\ny\"\nl,z\n");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].line, 1u);
    EXPECT_EQ(records[1].line, 3u);
    EXPECT_EQ(records[2].line, 5u);
}

TEST(LexiconCsv, MalformedQuotingIsRefusedWithItsLine)
{
    struct Case {
        const char* csv;
        const char* message;
    } cases[] = {
        {"a,b\nk,\"open\n", "line 2: a quoted field is never closed"},
        {"a,b\nk,\"x\"y\n", "line 2: text after a closing quote"},
        {"a,b\nk,x\"y\"\n", "line 2: a quote inside an unquoted field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        try {
            ParseCsv(c.csv);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(LexiconCsv, TablesAreCheckedSoABrokenTextNeverShips)
{
    // One byte more than the longest text ReadTable accepts.
    const std::string tooLong(255, 'x');
    // ReadTable throws at the first broken rule, so each text has to satisfy the checks that come
    // before the one it aims at. In `TC,,TK`, for example, the field count and the key are right,
    // and only the English text is empty.
    struct Case {
        const char* table;
        std::string csv;
        const char* message;
    } cases[] = {
        {"Menu", "Str_Code,English\n", "unknown lexicon table"},
        {"UI", "", "no header row"},
        {"UI", "Control_ID,Dialog_ID,English\n", "column 1 must be \"Dialog_ID\""},
        {"UI", "Dialog_ID,Control_ID\n", "needs the key columns"},
        {"Report", "Str_Code,Deutsch,English\n", "the first language must be \"English\""},
        {"Report", "Str_Code,English,english\n", "\"english\" is named twice"},
        {"Report", "Str_Code,English,Description\n", "\"Description\" is named twice or is reserved"},
        {"Report", "Str_Code,English,\n", "an empty language name"},
        {"Report", "Str_Code,English\nTC\n", "Report line 2: 1 fields, the header has 2"},
        {"Report", "Str_Code,English\n,Text\n", "line 2: the text key is empty"},
        {"Report", "Str_Code,English,Deutsch\nTC,,TK\n", "line 2: the English text of \"TC\" is empty"},
        {"Report", "Str_Code,English\nTC,A\nRS,B\nTC,C\n", "line 4: the key \"TC\" is there twice"},
        {"UI", "Dialog_ID,Control_ID,English\nDLG,K,A\nDLG,K,B\n", "line 3: the key \"K\" is there twice"},
        {"UI", "Dialog_ID,Control_ID,English\nDLG,Key,A\ndlg,KEY,B\n", "line 3: the key \"KEY\" is there twice"},
        {"Report", "Str_Code,English\nTC," + tooLong + "\n", "longer than 254 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        try {
            ReadTable(c.table, c.csv);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            // Looks for a part of the message, because ReadTable puts the table name and often the
            // line in front of it.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The same key in two dialog groups is two keys.
    EXPECT_EQ(ReadTable("UI", "Dialog_ID,Control_ID,English\nDLG,K,A\nIDD_X,K,B\n").rows.size(), 2u);
}

// Binary mode hands the line ends to the parser as they are in the file. A file that cannot be
// opened gives an empty string, which ReadTable then refuses with "no header row".
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every key of the shipped text, through a database built from that text, answers its English
// text in both the cache and the tables.
TEST(LexiconShippedText, EveryKeyAnswersItsEnglishText)
{
    const std::string dir = VESK_LEXICON_TEXT_DIR;
    const auto ui = ReadTable("UI", ReadText(dir + "/lexicon_ui.csv"));
    const auto report = ReadTable("Report", ReadText(dir + "/lexicon_report.csv"));
    TempFolder folder("shipped");
    lexicon_text::WriteDatabase(folder.file("Lexicon.mdb"), {ui, report});
    // The database is written under this name first and then renamed, so nothing may remain of it.
    EXPECT_FALSE(std::filesystem::exists(folder.file("Lexicon.mdb.tmp")));
    EnvGuard dataDir("VESK_DATA_DIR", folder.path().c_str());

    CLexicon lex;
    // Loads only "DLG" into the cache; rows of other groups are answered by a fetch by key in the
    // loop below.
    lex.Init("English", "DLG");
    ASSERT_EQ(lex.SetLang("English"), 0);
    for (const auto& row : ui.rows) {
        SCOPED_TRACE(row[1]);
        // ReadTable guarantees the columns Dialog_ID, Control_ID, English, so row[1] is the key
        // and row[2] the English text. The call names no group, so a control id used in two groups
        // with different English texts would fail here. "$missing" makes a failed lookup show in
        // the message.
        EXPECT_STREQ(lex.GetTranslatedStr(row[1].c_str(), "$missing"), row[2].c_str());
        // GetUiTranslation searches only the "DLG" rows, so it cannot be asked for keys of other
        // groups.
        if (row[0] == "DLG") {
            std::string out;
            EXPECT_EQ(lex.GetUiTranslation("DLG", row[1].c_str(), nullptr, out), 0);
            EXPECT_EQ(out, row[2]);
        }
    }
    for (const auto& row : report.rows) {
        SCOPED_TRACE(row[0]);
        std::string out;
        // No default is passed, so a missing key gives 3 instead of being hidden behind a
        // fallback.
        EXPECT_EQ(lex.GetRepTranslation(row[0].c_str(), nullptr, out), 0);
        EXPECT_EQ(out, row[1]);
    }
    std::vector<std::string> languages;
    lex.GetUILanguageList(languages);
    // Ends the test before front() is called on an empty list, which would be undefined.
    ASSERT_FALSE(languages.empty());
    EXPECT_EQ(languages.front(), "English");
}

// A second language added to the shipped lexicon by a translator who has not reached every
// text yet: a text the language lacks (no text, or an empty one) shows its English text, never the
// key, through each of the three ways the program looks texts up.
TEST(LexiconShippedText, ATextASecondLanguageLacksShowsInEnglish)
{
    const std::string dir = VESK_LEXICON_TEXT_DIR;
    const auto ui = ReadTable("UI", ReadText(dir + "/lexicon_ui.csv"));
    const auto report = ReadTable("Report", ReadText(dir + "/lexicon_report.csv"));
    TempFolder folder("second");
    const std::string file = folder.file("Lexicon.mdb");
    lexicon_text::WriteDatabase(file, {ui, report});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // ADD COLUMN leaves NULL in the existing rows, which gives the "no text" case without further
    // work. The updates then set one translated and one empty text in each table.
    const char* sql =
        "ALTER TABLE UI ADD COLUMN Deutsch TEXT;"
        "UPDATE UI SET Deutsch = 'Navigationsbereich' WHERE Control_ID = 'NAVIGATION';"
        "UPDATE UI SET Deutsch = '' WHERE Control_ID = 'AFX_IDS_IDLEMESSAGE';"
        "ALTER TABLE Report ADD COLUMN Deutsch TEXT;"
        "UPDATE Report SET Deutsch = 'Bestanden' WHERE Str_Code = 'ReportResult.Pass';"
        "UPDATE Report SET Deutsch = '' WHERE Str_Code = 'ReportResult.Fail';";
    // The result is kept and the connection closed before the check, so a failed statement does
    // not leave the file open, and CLexicon finds no other connection on it.
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
    EnvGuard dataDir("VESK_DATA_DIR", folder.path().c_str());

    CLexicon lex;
    lex.Init("Deutsch", "DLG");
    ASSERT_EQ(lex.SetLang("Deutsch"), 0);
    // Each shown text differs from its key. Since the key is also passed as the default, a
    // fallback to the default instead of the English column would be noticed.
    const struct {
        const char* key;
        const char* shown;
    } uiCases[] = {
        {"NAVIGATION", "Navigationsbereich"},  // translated
        {"AFX_IDS_IDLEMESSAGE", "Ready"},      // an empty text
        {"IDC_NAME_PROGRAM", "Calvane"},       // no text
    };
    for (const auto& c : uiCases) {
        SCOPED_TRACE(c.key);
        // Captions without an English text of their own ask with the key as the default.
        EXPECT_STREQ(lex.GetTranslatedStr(c.key, c.key), c.shown);
        std::string out;
        EXPECT_EQ(lex.GetUiTranslation("DLG", c.key, c.key, out), 0);
        EXPECT_EQ(out, c.shown);
    }
    // ReportResult.Determined gets no update above and so stays NULL, while ReportResult.Fail is
    // set to an empty text; both must end in English.
    const struct {
        const char* key;
        const char* shown;
    } reportCases[] = {
        {"ReportResult.Pass", "Bestanden"},
        {"ReportResult.Fail", "Fail"},
        {"ReportResult.Determined", "To be determined"},
    };
    for (const auto& c : reportCases) {
        SCOPED_TRACE(c.key);
        // The report asks with "$" and the key as the default.
        std::string out;
        // The joined string is a temporary that lives until the call has returned, so the pointer
        // into it stays valid for the lookup.
        EXPECT_EQ(lex.GetRepTranslation(c.key, (std::string("$") + c.key).c_str(), out), 0);
        EXPECT_EQ(out, c.shown);
    }
}

// The build puts the database made from the same text beside the program; tests run there.
TEST(LexiconShippedText, TheBuildPlacesLexiconMdbInTheProgramFolder)
{
    // A relative path, so the result depends on the folder the test is started in; the message
    // names that folder on failure.
    ASSERT_TRUE(std::filesystem::exists("Lexicon.mdb")) << "working directory " << std::filesystem::current_path();
    EnvGuard dataDir("VESK_DATA_DIR", std::filesystem::current_path().c_str());
    CLexicon lex;
    std::vector<std::string> ui;
    std::vector<std::string> report;
    EXPECT_GE(lex.GetUILanguageList(ui), 1);
    EXPECT_GE(lex.GetReportLanguageList(report), 1);
    EXPECT_EQ(ui.front(), "English");
    EXPECT_EQ(report.front(), "English");
}

}  // namespace
