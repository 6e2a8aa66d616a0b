// The message catalogue: English defaults, lexicon texts by language, kept ids, safe formatting.
#include "CoreFixture.h"

#include "LexiconTestSupport.h"
#include "VeskCore/MessageCatalog.h"

using namespace core_test;

namespace {

// A data folder whose "Lexicon.mdb" holds message texts in three languages; "Français" has none
// of the ones the tests use, and UPLOAD_FAILED and REPORT_NNN_UPDATED hold printf directives.
class Catalogue : public testing::Test {
protected:
    void SetUp() override
    {
        language_ = "English";
        CMessageCatalog::SetLanguageSource([this] { return language_; });
    }
    void TearDown() override { CMessageCatalog::SetLanguageSource(nullptr); }

    static void WriteLexicon(const std::string& folder, const std::string& rows)
    {
        lexicon_test::MakeDatabase(
            folder + "/Lexicon.mdb",
            R"(CREATE TABLE "UI" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Dialog_ID" TEXT, "Control_ID" TEXT,
                                  "English" TEXT, "Deutsch" TEXT, "Français" TEXT);
               CREATE TABLE "Report" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Str_Code" TEXT, "English" TEXT);
               INSERT INTO "UI" ("Dialog_ID", "Control_ID", "English", "Deutsch", "Français") VALUES )" +
                rows + ";");
    }

    std::string language_;
    veskdb_test::TempDir empty_;
    veskdb_test::TempDir lexicon_;
};

std::string Message(CMessageCatalog& catalogue, const std::string& id)
{
    std::string out = "untouched";
    return catalogue.GetMessage(out, id);
}

TEST_F(Catalogue, DefaultsShowWithAnEmptyLexicon)
{
    platform::ScopedEnv data("VESK_DATA_DIR", empty_.Path().c_str());
    CMessageCatalog catalogue;
    for (const auto& d : CMessageCatalog::kDefaults) EXPECT_EQ(Message(catalogue, d.Id), d.English) << d.Id;
    EXPECT_EQ(Message(catalogue, "UPLOAD_FAILED"), "ERROR: Failed to upload data");
    EXPECT_EQ(Message(catalogue, "CLOSE_PROGRAMM_INFO"), "Save changes?");
    // Ids without a default show themselves, and ids compare with case.
    EXPECT_EQ(Message(catalogue, "MSG_WRONG_SAMPLE_STEP"), "MSG_WRONG_SAMPLE_STEP");
    EXPECT_EQ(Message(catalogue, "upload_failed"), "upload_failed");
    EXPECT_EQ(Message(catalogue, "UPLOAD_FAILED"), "ERROR: Failed to upload data");
    EXPECT_EQ(CMessageCatalog::GetInstance(), CMessageCatalog::GetInstance());
}

TEST_F(Catalogue, TheShippedLexiconHoldsEveryDefaultAndTheIdsWithout)
{
    platform::ScopedEnv data("VESK_DATA_DIR", VESK_BIN_DIR);
    CMessageCatalog catalogue;
    for (const auto& d : CMessageCatalog::kDefaults) EXPECT_EQ(Message(catalogue, d.Id), d.English) << d.Id;
    // No raw key shows for the ids that have no English default of their own.
    EXPECT_NE(Message(catalogue, "MSG_WRONG_SAMPLE_STEP"), "MSG_WRONG_SAMPLE_STEP");
    EXPECT_NE(Message(catalogue, "CANNOT_DELETE_DEFAULT_PROFILE"), "CANNOT_DELETE_DEFAULT_PROFILE");
}

TEST_F(Catalogue, StoredTextsAreShownAsTextNeverAsAFormat)
{
    WriteLexicon(lexicon_.Path(),
                 "('DLG', 'UPLOAD_FAILED', NULL, 'Hochladen %n fehlgeschlagen %x %s', NULL),"
                 "('DLG', 'REPORT_NNN_UPDATED', NULL, 'Bericht %s %n%n %x%08x %d %% aktualisiert', NULL)");
    platform::ScopedEnv data("VESK_DATA_DIR", lexicon_.Path().c_str());
    language_ = "Deutsch";
    CMessageCatalog catalogue;
    EXPECT_EQ(Message(catalogue, "UPLOAD_FAILED"), "Hochladen %n fehlgeschlagen %x %s");
    EXPECT_EQ(catalogue.FormatMessage("REPORT_NNN_UPDATED", "R-17"), "Bericht R-17 %n%n %x%08x %d %% aktualisiert");
    // A value that itself looks like a directive is not expanded again.
    EXPECT_EQ(catalogue.FormatMessage("UPLOAD_FAILED", "%s%n"), "Hochladen %n fehlgeschlagen %x %s%n");
    language_ = "English";
    CMessageCatalog english;
    EXPECT_EQ(english.FormatMessage("REPORT_NNN_UPDATED", "R-17"), "Report R-17 has been updated");
    EXPECT_EQ(ReplacePercentS("%s, %s and 100%", "x"), "x, x and 100%");
    EXPECT_EQ(ReplacePercentS("", "x"), "");
}

TEST_F(Catalogue, AnIdAskedAgainIsNotLookedUpUntilRetranslateAll)
{
    WriteLexicon(lexicon_.Path(), "('DLG', 'EXTRA_ID', 'Extra', 'Zusatz', NULL)");
    platform::ScopedEnv data("VESK_DATA_DIR", lexicon_.Path().c_str());
    CMessageCatalog catalogue;
    EXPECT_EQ(Message(catalogue, "EXTRA_ID"), "Extra");
    language_ = "Deutsch";
    EXPECT_EQ(Message(catalogue, "EXTRA_ID"), "Extra");
    std::string out;
    EXPECT_EQ(catalogue.TranslateMessage(out, "EXTRA_ID"), "Zusatz");
    EXPECT_EQ(Message(catalogue, "EXTRA_ID"), "Extra");
    catalogue.RetranslateAll();
    EXPECT_EQ(Message(catalogue, "EXTRA_ID"), "Zusatz");
}

TEST_F(Catalogue, ALanguageWithoutATranslationKeepsThePreviousOne)
{
    // A text the new language lacks reads as the row's English text; only a row without any
    // text the new language could show keeps the one it had.
    WriteLexicon(lexicon_.Path(), "('DLG', 'WRONG_RANGE', 'Wrong range', 'Falscher Bereich', NULL),"
                                  "('DLG', 'RANGE_OVERLAP', 'Range overlapping', 'Bereiche überlappen', ''),"
                                  "('DLG', 'ONLY_GERMAN', NULL, 'Nur deutsch', NULL)");
    platform::ScopedEnv data("VESK_DATA_DIR", lexicon_.Path().c_str());
    language_ = "Deutsch";
    CMessageCatalog catalogue;
    EXPECT_EQ(Message(catalogue, "WRONG_RANGE"), "Falscher Bereich");
    EXPECT_EQ(Message(catalogue, "RANGE_OVERLAP"), "Bereiche überlappen");
    EXPECT_EQ(Message(catalogue, "ONLY_GERMAN"), "Nur deutsch");
    EXPECT_EQ(Message(catalogue, "UPLOAD_COMPLETE"), "Data uploaded");
    language_ = "Français";
    catalogue.RetranslateAll();
    EXPECT_EQ(Message(catalogue, "WRONG_RANGE"), "Wrong range");
    EXPECT_EQ(Message(catalogue, "RANGE_OVERLAP"), "Range overlapping");
    EXPECT_EQ(Message(catalogue, "ONLY_GERMAN"), "Nur deutsch");
    language_ = "English";
    catalogue.RetranslateAll();
    EXPECT_EQ(Message(catalogue, "WRONG_RANGE"), "Wrong range");
}

}  // namespace
