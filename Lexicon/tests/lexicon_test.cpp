// CLexicon against small lexicon databases built by each test: cache, tables, lists, failures.
#include "Lexicon/Lexicon.h"

#include "LexiconTestSupport.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using lexicon_test::EnvGuard;
using lexicon_test::MakeDatabase;
using lexicon_test::TempFolder;

// Runs CLexicon against a real SQLite file: each fixture test builds a small database in its own
// folder, with VESK_DATA_DIR pointing there, and checks return codes and texts. Two ways of
// looking texts up are covered: Init and GetTranslatedStr work through a cache with a fetch by key
// behind it, while SetLang fills the tables that GetUiTranslation and GetRepTranslation read.
// Deleting the file halfway through a test is how an answer from memory is told apart from a
// fetched one. The tests after the fixture ones set up their own surroundings for a missing file,
// missing tables and the choice of folder.
const std::string kLong300(300, 'x');
// 253 ASCII bytes and then a two-byte character that straddles the 254-byte limit.
const std::string kLongUtf8 = std::string(253, 'a') + "\xC3\xA9" + "tail";

// Most rows carry one edge case: NULL and empty texts, NULL and empty groups, a quote in a key, a
// duplicate key, texts over the limit. "UI" has Deutsch but not Français and "Report" the reverse,
// so a test can pick a language that one table lacks. The raw string is interrupted twice to
// insert the long constants; they contain no single quote and so need no escaping inside the SQL
// literals.
std::string FixtureSql()
{
    return R"sql(
CREATE TABLE "UI" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Dialog_ID" TEXT, "Control_ID" TEXT,
                   "Description" TEXT, "English" TEXT, "Deutsch" TEXT);
CREATE TABLE "Report" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Str_Code" TEXT, "English" TEXT,
                       "Description" TEXT, "Français" TEXT);
INSERT INTO "UI" ("Dialog_ID", "Control_ID", "English", "Deutsch") VALUES
  ('DLG', 'IDC_OK', 'OK', 'OK'),
  ('DLG', 'IDC_CANCEL', 'Cancel', 'Abbrechen'),
  ('DLG', 'IDC_NULL_TEXT', NULL, NULL),
  ('DLG', 'IDC_EMPTY_TEXT', '', ''),
  ('IDD_PRINTING', 'IDC_PRINT', 'Print', 'Drucken'),
  ('dlg', 'IDC_LOWER_GROUP', 'Lower group', 'Kleine Gruppe'),
  ('', 'IDC_TOP', 'Top level', 'Oberste Ebene'),
  (NULL, 'IDC_NO_GROUP', 'No group', 'Keine Gruppe'),
  ('DLG', NULL, 'orphan', 'Waise'),
  ('DLG', 'It''s', 'Quoted', 'Zitiert'),
  ('DLG', 'IDC_DUP', 'first', 'erste'),
  ('DLG', 'IDC_DUP', 'second', 'zweite'),
  ('DLG', 'IDC_UNITS', 'Size °C', 'Größe °C'),
  ('DLG', 'IDC_LONG', ')sql" + kLong300 + R"sql(', NULL),
  ('DLG', 'IDC_LONG_UTF8', ')sql" + kLongUtf8 + R"sql(', NULL);
INSERT INTO "Report" ("Str_Code", "English", "Français") VALUES
  ('TC', 'Thermocouple', 'Thermocouple'),
  ('RESULT', 'Result', 'Résultat'),
  ('NULL_TEXT', NULL, NULL),
  ('EMPTY_TEXT', '', ''),
  (NULL, 'no key', 'sans clé');
)sql";
}

// Each test gets its own data folder holding the fixture "Lexicon.mdb".
class LexiconTest : public ::testing::Test {
protected:
    // The members below are constructed before SetUp runs, so the folder already exists and db_
    // already names a file in it.
    void SetUp() override
    {
        MakeDatabase(db_, FixtureSql());
    }
    // The folder and the variable stay, so later calls look for the same path and find nothing. On
    // POSIX systems an unlinked file stays readable through an open connection, so tests that
    // expect a default after this also require that no connection is kept between calls.
    void RemoveDatabase() { std::filesystem::remove(db_); }

    // Must stay the first member: dataDir_ and db_ are initialised from it. Destruction runs in
    // reverse, so the guard is gone before the folder is deleted.
    TempFolder folder_{"data"};
    EnvGuard dataDir_{"VESK_DATA_DIR", folder_.path().c_str()};
    std::string db_ = folder_.file("Lexicon.mdb");
};

TEST_F(LexiconTest, InitWithAMarkerLoadsGroupDlgWhateverTheMarkerSays)
{
    CLexicon lex;
    // The 1 does not report that rows were found: the missing-database test below gets 1 as well.
    EXPECT_EQ(lex.Init("English", "IDD_PRINTING"), 1);
    RemoveDatabase();  // from here on only the cache can answer
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_OK", "default"), "OK");
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_CANCEL", "default"), "Cancel");
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_LOWER_GROUP", "default"), "Lower group");  // groups match without case
    // IDC_PRINT belongs to IDD_PRINTING, the very marker given to Init, and still is not cached.
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_PRINT", "default"), "default");
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_TOP", "default"), "default");
}

TEST_F(LexiconTest, InitWithoutAMarkerLoadsTheRowsOfTheEmptyGroupButNotThoseWithoutAGroup)
{
    CLexicon lex;
    EXPECT_EQ(lex.Init("Deutsch", nullptr), 1);
    RemoveDatabase();
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_TOP", "default"), "Oberste Ebene");
    // In SQL a NULL group does not equal '', so this row stays out of the load of the empty group.
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_NO_GROUP", "default"), "default");
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_CANCEL", "default"), "default");
}

TEST_F(LexiconTest, AKeyOfAnotherGroupIsFetchedOnceThenServedFromTheCache)
{
    CLexicon lex;
    // Loads group "DLG" despite the marker, so IDC_PRINT below has to come from the file the first
    // time.
    lex.Init("Deutsch", "IDD_PRINTING");
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_PRINT", "Print"), "Drucken");
    RemoveDatabase();
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_PRINT", "Print"), "Drucken");
    // A key never fetched has no way back any more.
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_NO_GROUP", "No group?"), "No group?");
}

TEST_F(LexiconTest, InitAgainKeepsEarlierRowsAndTheFirstMatchingKeyWins)
{
    CLexicon lex;
    lex.Init("English", "x");
    // Both calls load "DLG", so the cache holds 'Cancel' from the first and 'Abbrechen' from the
    // second under one key; the earlier entry answers.
    lex.Init("Deutsch", "x");
    RemoveDatabase();
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_CANCEL", "d"), "Cancel");
    // The same rule settles duplicates within one load: 'first' stands before 'second' in the
    // fixture.
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_DUP", "d"), "first");
}

TEST_F(LexiconTest, MissingOrEmptyTextsGiveTheDefault)
{
    CLexicon lex;
    // Before Init there is no language: nothing can be looked up.
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_OK", "before init"), "before init");
    lex.Init("English", "IDD_PRINTING");
    // A NULL text counts as missing here, whereas GetUiTranslation turns it into the control id.
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_NULL_TEXT", "null default"), "null default");
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_EMPTY_TEXT", "empty default"), "empty default");
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_NOT_THERE", "absent default"), "absent default");
    // A null default gives an empty string, not a null pointer, so the result can be used as text
    // without a check.
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_NOT_THERE", nullptr), "");
    EXPECT_STREQ(lex.GetTranslatedStr(nullptr, "null key"), "null key");
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_UNITS", "d"), "Size °C");
}

TEST_F(LexiconTest, LongTextsAreCutAtCharacterBoundaries)
{
    CLexicon lex;
    lex.Init("English", "DLG");
    EXPECT_EQ(std::string(lex.GetTranslatedStr("IDC_LONG", "d")), kLong300.substr(0, 254));
    // The text has 253 + 2 + 4 = 259 bytes. Cutting at 254 would keep only the first byte of the
    // two-byte character, so the whole character goes and 253 bytes remain.
    EXPECT_EQ(std::string(lex.GetTranslatedStr("IDC_LONG_UTF8", "d")), std::string(253, 'a'));

    // Defaults are allowed to be longer than database texts. The two-byte character takes offsets
    // 510 and 511, so keeping 511 bytes would halve it; 510 are expected.
    std::string longDefault(600, 'y');
    longDefault.replace(510, 2, "\xC3\xA9");  // bytes 511-512 would be split by the buffer
    const std::string result = lex.GetTranslatedStr("IDC_NOT_THERE", longDefault.c_str());
    EXPECT_EQ(result, std::string(510, 'y'));

    std::string out;
    lex.SetLang("English");
    // The tables filled by SetLang cut at the same 254 bytes as the cache.
    ASSERT_EQ(lex.GetUiTranslation("DLG", "IDC_LONG", nullptr, out), 0);
    EXPECT_EQ(out, kLong300.substr(0, 254));
}

TEST_F(LexiconTest, TheResultBufferBelongsToTheObjectUntilTheNextCall)
{
    CLexicon lex;
    lex.Init("English", "DLG");
    const char* first = lex.GetTranslatedStr("IDC_OK", "d");
    const char* second = lex.GetTranslatedStr("IDC_CANCEL", "d");
    // Compares the two addresses, not the texts: the second call has overwritten what `first`
    // points to, so a caller must copy a result it wants to keep.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "Cancel");
}

TEST_F(LexiconTest, SetLangFillsTheTablesAndGetUiTranslationLooksUnderDlgOnly)
{
    CLexicon lex;
    ASSERT_EQ(lex.SetLang("Deutsch"), 0);
    std::string out = "unchanged";
    // The dialog argument is not a key: any non-null value finds the "DLG" rows.
    EXPECT_EQ(lex.GetUiTranslation("IDD_WHATEVER", "IDC_CANCEL", nullptr, out), 0);
    EXPECT_EQ(out, "Abbrechen");
    // The assignment inside the argument resets `out` and passes that same string on. Code 3 means
    // no text and no default, and the string must then be left as it was.
    EXPECT_EQ(lex.GetUiTranslation("IDD_PRINTING", "IDC_PRINT", nullptr, out = "unchanged"), 3);
    EXPECT_EQ(out, "unchanged");
    // With a default the same miss counts as success, so 0 alone does not prove that the key
    // exists.
    EXPECT_EQ(lex.GetUiTranslation("IDD_PRINTING", "IDC_PRINT", "Print", out), 0);
    EXPECT_EQ(out, "Print");
    // A NULL text becomes the control id; an empty text takes the default.
    EXPECT_EQ(lex.GetUiTranslation("DLG", "IDC_NULL_TEXT", "d", out), 0);
    EXPECT_EQ(out, "IDC_NULL_TEXT");
    EXPECT_EQ(lex.GetUiTranslation("DLG", "IDC_EMPTY_TEXT", "empty", out), 0);
    EXPECT_EQ(out, "empty");
    EXPECT_EQ(lex.GetUiTranslation("DLG", "IDC_EMPTY_TEXT", nullptr, out = "unchanged"), 3);
    EXPECT_EQ(out, "unchanged");
    // A later duplicate wins in the tables (the cache keeps the first).
    EXPECT_EQ(lex.GetUiTranslation("DLG", "IDC_DUP", nullptr, out), 0);
    EXPECT_EQ(out, "zweite");
    // Keys compare case-sensitively.
    EXPECT_EQ(lex.GetUiTranslation("DLG", "idc_cancel", nullptr, out = "unchanged"), 3);
    // A null dialog or control id gives 4 even though a default is supplied. `out` still holds the
    // "unchanged" set for the idc_cancel call, which the last check relies on.
    EXPECT_EQ(lex.GetUiTranslation(nullptr, "IDC_CANCEL", "d", out), 4);
    EXPECT_EQ(lex.GetUiTranslation("DLG", nullptr, "d", out), 4);
    EXPECT_EQ(out, "unchanged");
}

TEST_F(LexiconTest, SetLangFillsTheReportTable)
{
    CLexicon lex;
    ASSERT_EQ(lex.SetLang("Français"), 0);
    std::string out;
    EXPECT_EQ(lex.GetRepTranslation("RESULT", nullptr, out), 0);
    EXPECT_EQ(out, "Résultat");
    // A NULL text answers with its own code and returns 0 although no default was given; only an
    // empty text needs the default.
    EXPECT_EQ(lex.GetRepTranslation("NULL_TEXT", nullptr, out), 0);
    EXPECT_EQ(out, "NULL_TEXT");
    EXPECT_EQ(lex.GetRepTranslation("EMPTY_TEXT", "$EMPTY_TEXT", out), 0);
    EXPECT_EQ(out, "$EMPTY_TEXT");
    out = "unchanged";
    EXPECT_EQ(lex.GetRepTranslation("MISSING", nullptr, out), 3);
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(lex.GetRepTranslation(nullptr, "d", out), 4);
    EXPECT_EQ(out, "unchanged");
    // "Français" is no column of "UI": that table stays empty.
    EXPECT_EQ(lex.GetUiTranslation("DLG", "IDC_OK", nullptr, out), 3);
}

TEST_F(LexiconTest, SetLangAgainRebuildsTheTablesAndAFailedOpenLeavesThem)
{
    CLexicon lex;
    ASSERT_EQ(lex.SetLang("English"), 0);
    ASSERT_EQ(lex.SetLang("Deutsch"), 0);
    std::string out;
    lex.GetUiTranslation("DLG", "IDC_CANCEL", nullptr, out);
    EXPECT_EQ(out, "Abbrechen");
    // The rebuild empties the report table when the new language has no column there, instead of
    // leaving the English texts from the first SetLang in place.
    EXPECT_EQ(lex.GetRepTranslation("TC", nullptr, out = "unchanged"), 3) << "no Deutsch column in Report";

    ASSERT_EQ(lex.SetLang("English"), 0);
    RemoveDatabase();
    // Code 8 reports that the database could not be opened. The tables are then not touched, so
    // the checks below still see the English texts.
    EXPECT_EQ(lex.SetLang("Deutsch"), 8);
    lex.GetUiTranslation("DLG", "IDC_CANCEL", nullptr, out);
    EXPECT_EQ(out, "Cancel");
    lex.GetRepTranslation("TC", nullptr, out);
    EXPECT_EQ(out, "Thermocouple");
}

TEST_F(LexiconTest, LanguageListsAppendTheLanguageColumnsInCatalogueOrder)
{
    CLexicon lex;
    // The entry already in the list shows that languages are appended. The returned 2 counts the
    // languages added, not the three entries in the list.
    std::vector<std::string> ui{"kept"};
    EXPECT_EQ(lex.GetUILanguageList(ui), 2);
    EXPECT_EQ(ui, (std::vector<std::string>{"kept", "English", "Deutsch"}));
    std::vector<std::string> report;
    EXPECT_EQ(lex.GetReportLanguageList(report), 2);
    // "Description" lies between the two languages in "Report" and is left out, as are "ID" and
    // the key column.
    EXPECT_EQ(report, (std::vector<std::string>{"English", "Français"}));
}

TEST_F(LexiconTest, ALanguageNameIsOnlyEverOneOfTheListedLanguageColumns)
{
    // Names that would have changed the statement, or selected a key column as "text".
    const char* hostile[] = {
        "English\" FROM \"UI\" --",
        "English], [Control_ID",
        "Control_ID",
        "Dialog_ID",
        "ID",
        "Description",
        "\"",
        "Klingon",
        "",
    };
    for (const char* language : hostile) {
        SCOPED_TRACE(language);
        // A new object for each name, so no text cached under an earlier name can answer.
        CLexicon lex;
        lex.Init(language, "DLG");
        EXPECT_STREQ(lex.GetTranslatedStr("IDC_OK", "default"), "default");
        // An unknown language is no error for SetLang: it returns 0 and the tables simply stay
        // empty.
        EXPECT_EQ(lex.SetLang(language), 0);
        std::string out = "unchanged";
        EXPECT_EQ(lex.GetUiTranslation("DLG", "IDC_OK", nullptr, out), 3);
        EXPECT_EQ(out, "unchanged");
    }
    // The database matches names without case; so does the check.
    CLexicon lex;
    // Written in lower case while the column is "Deutsch".
    lex.Init("deutsch", "DLG");
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_CANCEL", "d"), "Abbrechen");
}

TEST_F(LexiconTest, KeysAreBoundNotPastedIntoTheStatement)
{
    CLexicon lex;
    lex.Init("English", nullptr);  // group "": "It's" is not cached, so it is looked up by key
    EXPECT_STREQ(lex.GetTranslatedStr("It's", "d"), "Quoted");
    // Pasted into the SQL this would close the literal and make the condition true for every row;
    // as a bound value it is just a key that no row has.
    EXPECT_STREQ(lex.GetTranslatedStr("x' OR '1'='1", "not found"), "not found");
    // The database matches keys without case, as the Access engine did.
    EXPECT_STREQ(lex.GetTranslatedStr("idc_print", "d"), "Print");
}

TEST_F(LexiconTest, CopiesShareCacheAndTablesAndOutliveTheSource)
{
    auto original = std::make_unique<CLexicon>();
    original->Init("Deutsch", "DLG");
    original->SetLang("Deutsch");
    original->GetTranslatedStr("IDC_OK", "d");
    CLexicon copy(*original);
    // IDC_PRINT is outside "DLG", so this answer has to be fetched, which works only if the copy
    // has taken over the language. It also puts the text into the cache that is checked after the
    // source is gone.
    EXPECT_STREQ(copy.GetTranslatedStr("IDC_PRINT", "d"), "Drucken");  // copies language too
    CLexicon assigned;
    assigned = copy;
    assigned = *&assigned;  // self-assignment keeps everything
    // Ends the first owner while its copies still use the shared cache and tables; these must live
    // as long as any object that refers to them.
    original.reset();
    RemoveDatabase();

    // The copy's lookup went into the shared cache; the source's tables are there too.
    EXPECT_STREQ(assigned.GetTranslatedStr("IDC_PRINT", "d"), "Drucken");
    EXPECT_STREQ(assigned.GetTranslatedStr("IDC_CANCEL", "d"), "Abbrechen");
    std::string out;
    EXPECT_EQ(assigned.GetUiTranslation("DLG", "IDC_CANCEL", nullptr, out), 0);
    EXPECT_EQ(out, "Abbrechen");
}

TEST_F(LexiconTest, AssignmentTakesTheLanguageAndSharesTheCacheButNotTheBuffer)
{
    CLexicon a;
    a.Init("English", "DLG");
    // Points into the buffer of `a`. The two lookups through `b` would overwrite it if assignment
    // shared the buffer too.
    const char* text = a.GetTranslatedStr("IDC_CANCEL", "d");
    CLexicon b;
    b = a;
    EXPECT_STREQ(b.GetTranslatedStr("IDC_OK", "d"), "OK");        // from the shared cache
    EXPECT_STREQ(b.GetTranslatedStr("IDC_PRINT", "d"), "Print");  // looked up in a's language
    EXPECT_STREQ(text, "Cancel");  // a's own buffer is a's
}

TEST_F(LexiconTest, ObjectsOfTheirOwnMayBeUsedOnSeveralThreads)
{
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so each thread writes its own element
    // without a lock, and the results are read only after the joins.
    std::vector<std::string> results(4);
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] {
            CLexicon lex;
            lex.Init("Deutsch", "DLG");
            // Copies the text into the string before `lex` and its buffer go out of scope. The key
            // is outside "DLG", so each thread also does a fetch by key.
            results[i] = lex.GetTranslatedStr("IDC_PRINT", "d");
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, "Drucken");
}

TEST(LexiconMissingDatabase, EverythingFallsBackToDefaults)
{
    TempFolder folder("empty");
    EnvGuard dataDir("VESK_DATA_DIR", folder.path().c_str());
    CLexicon lex;
    EXPECT_EQ(lex.Init("English", "DLG"), 1);
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_OK", "OK default"), "OK default");
    EXPECT_EQ(lex.SetLang("English"), 8);
    std::string out = "unchanged";
    // After the failed SetLang the tables are empty, so a key without a default gives 3 and one
    // with a default gives 0.
    EXPECT_EQ(lex.GetUiTranslation("DLG", "IDC_OK", nullptr, out), 3);
    EXPECT_EQ(lex.GetRepTranslation("TC", "TC default", out), 0);
    EXPECT_EQ(out, "TC default");
    std::vector<std::string> list;
    EXPECT_EQ(lex.GetUILanguageList(list), 0);
    EXPECT_EQ(lex.GetReportLanguageList(list), 0);
    EXPECT_TRUE(list.empty());
    // Opening through ODBC must not leave an empty database behind.
    EXPECT_FALSE(std::filesystem::exists(folder.file("Lexicon.mdb")));
}

TEST(LexiconMissingDatabase, ADatabaseWithoutTheTablesGivesDefaults)
{
    TempFolder folder("notables");
    EnvGuard dataDir("VESK_DATA_DIR", folder.path().c_str());
    MakeDatabase(folder.file("Lexicon.mdb"), "CREATE TABLE Other (x TEXT);");
    CLexicon lex;
    lex.Init("English", "DLG");
    EXPECT_STREQ(lex.GetTranslatedStr("IDC_OK", "d"), "d");
    // The file opens, so SetLang returns 0 although neither table exists; 8 is kept for a database
    // that cannot be opened.
    EXPECT_EQ(lex.SetLang("English"), 0);
    std::vector<std::string> list;
    EXPECT_EQ(lex.GetUILanguageList(list), 0);
}

TEST(LexiconFolder, DataFolderFirstProgramFolderWhenItCannotBeDetermined)
{
    {
        EnvGuard dataDir("VESK_DATA_DIR", "/srv/vesk data");
        EXPECT_EQ(CLexicon::DatabasePath(), "/srv/vesk data/Lexicon.mdb");
    }
    EnvGuard noOverride("VESK_DATA_DIR", nullptr);
    EnvGuard noXdg("XDG_DATA_HOME", nullptr);
    {
        // The inner block ends this guard before the next one for HOME is created, so the two do
        // not overlap.
        EnvGuard home("HOME", "/home/surveyor");
        EXPECT_EQ(CLexicon::DatabasePath(), "/home/surveyor/.local/share/Brauvik/Vesk/Lexicon.mdb");
    }
    EnvGuard noHome("HOME", nullptr);
    // Without this an empty program folder would make the last check compare "/Lexicon.mdb" with
    // itself and pass.
    ASSERT_FALSE(platform::ProgramFolder().empty());
    EXPECT_EQ(CLexicon::DatabasePath(), platform::ProgramFolder() + "/Lexicon.mdb");
}

}  // namespace
