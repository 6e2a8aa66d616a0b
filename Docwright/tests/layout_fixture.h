// A configuration database with a small report layout and a lexicon with the builders' report
// texts, set up once for a suite of element-builder tests.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Localization/Localization.h"
#include "Tessel/ReportDocument.h"
#include "Tessel/VeskReportDef.h"
#include "VeskDb/VeskDb.h"
#include "platform/scoped_env.h"

namespace docwright_test {

// Runs SQL on a database file through SQLite itself, beside the library's own connection.
inline void RunSql(const std::string& database, const std::string& sql)
{
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &handle), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(handle);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

inline std::string ReadText(const std::string& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void RunSqlFile(const std::string& database, const std::string& sqlFile)
{
    SCOPED_TRACE(sqlFile);
    RunSql(database, ReadText(sqlFile));
}

class LayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        OpenDataFolder("docwright_layout_", ReadText(std::string(DOCWRIGHT_FIXTURES) + "/layout_rows.sql"), false);
    }

    // A data folder with the shipped template, `layoutSql` run on it, and the builders' test
    // lexicon or the shipped one; the configuration library opened on it.
    static void OpenDataFolder(const std::string& prefix, const std::string& layoutSql, bool shippedLexicon)
    {
        Folder() = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        const std::string data = (Folder() / "vesk.data").string();
        std::filesystem::copy_file(std::string(DOCWRIGHT_BIN_DIR) + "/vesk.tmpl", data);
        RunSql(data, layoutSql);
        if (shippedLexicon) {
            std::filesystem::copy_file(std::string(DOCWRIGHT_BIN_DIR) + "/Lexicon.mdb", Folder() / "Lexicon.mdb");
        } else {
            RunSqlFile((Folder() / "Lexicon.mdb").string(), std::string(DOCWRIGHT_FIXTURES) + "/lexicon_rows.sql");
        }
        ASSERT_EQ(VeskDb::DbInit(Folder().string()), 0);
        const platform::ScopedEnv dataFolder("VESK_DATA_DIR", Folder().c_str());
        Localization::GetInst()->SetLanguage("English");
        Localization::GetInst()->SetFloatPrecision(1);
    }

    static void TearDownTestSuite()
    {
        VeskDb::DbShutdown(true);
        std::filesystem::remove_all(Folder());
    }

    static std::filesystem::path& Folder()
    {
        static std::filesystem::path folder;
        return folder;
    }

    template <class Element>
    Element* Stored() const
    {
        return document.GetElementAs<Element>();
    }

    ReportTessel::ReportDocument document;
    ReportTessel::VeskReportDef def;
};

}  // namespace docwright_test
