// Trying a transaction again after a busy database: how often, when not, and what is undone first.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "Families.h"

// From Fixture.cpp; its header brings the public records a second time, so only this is named.
namespace veskdb_test {
void BuildDatabase(const std::string& file);
}

namespace {

using namespace VeskDb;

// A fresh database with one profile and two engineers of it, opened for the test.
class BusyRetry : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "veskdb-retry-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        veskdb_test::BuildDatabase(folder_ + "/vesk.data");
        ASSERT_EQ(DbInit(folder_), 0);
        Profile p;
        p.Name = "Retried";
        ASSERT_EQ(DbAddProfile(&p), 0);
        profileId_ = p.PK_Id;
        for (const char* name : {"Ann", "Bo"}) {
            Engineer e;
            e.FK_ProfileId = profileId_;
            e.Name = name;
            ASSERT_EQ(DbAddEngineer(&e), 0);
        }
    }
    void TearDown() override
    {
        DbShutdown(true);
        DbSetBusyTimeout(-1);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // Runs `body` through TransactionWithRetry as an exported call would: 8 for what it throws.
    template <class F>
    int Run(TxKind kind, F&& body)
    {
        return Guarded([&] { return TransactionWithRetry(kind, body); });
    }

    std::string folder_;
    int profileId_ = 0;
};

const OdbcException kBusy("[SQLite]database is locked (5)");

TEST_F(BusyRetry, ATryThatMetBusyRunsAgainWithoutWhatItAppendedOrKeysItWrote)
{
    SharedArray<SharedPtr<Engineer>> engineers;
    engineers.Add(SharedPtr<Engineer>(new Engineer()));  // held before the call: it stays
    int key = 5;
    int tries = 0;
    const int rc = Run(TxKind::Read, [&] {
        ++tries;
        EXPECT_EQ(key, 5) << "try " << tries;
        NoteKeyWrite(key);
        key = 77;
        const int read = ArrayRowsByParent(&engineers, profileId_);
        if (tries == 1) throw kBusy;
        return read;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(tries, 2);
    ASSERT_EQ(engineers.GetCount(), 3u);
    EXPECT_EQ(engineers.GetAt(0).Get()->Name, "");
    EXPECT_EQ(engineers.GetAt(1).Get()->Name, "Ann");
    EXPECT_EQ(engineers.GetAt(2).Get()->Name, "Bo");
    EXPECT_EQ(key, 77);
}

TEST_F(BusyRetry, TriesAreBoundedAndOnlyBusyIsTriedAgain)
{
    struct Case {
        const char* label;
        int timeoutMs;
        bool busy;
        int expectedTries;
    };
    const Case cases[] = {
        {"busy every time: four tries, then 8", 60000, true, 4},
        {"busy with the time-out spent: no second try", 0, true, 1},
        {"any other failure: no second try", 60000, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DbSetBusyTimeout(c.timeoutMs);
        int key = 5;
        int tries = 0;
        const int rc = Run(TxKind::Write, [&] {
            ++tries;
            NoteKeyWrite(key);
            key = 77;
            if (c.busy) throw kBusy;
            throw OdbcException("[SQLite]no such table: Nothing (1)");
            return 0;
        });
        EXPECT_EQ(rc, 8);
        EXPECT_EQ(tries, c.expectedTries);
        EXPECT_EQ(key, 5);  // every rollback puts the key back
    }
    // The rollbacks left no transaction open: a plain write goes through.
    Engineer e;
    e.FK_ProfileId = profileId_;
    EXPECT_EQ(DbAddEngineer(&e), 0);
}

TEST_F(BusyRetry, ABusyNestedScopeMakesTheOutermostTryAgainWhole)
{
    int outer = 0;
    int inner = 0;
    const int rc = Run(TxKind::Write, [&] {
        ++outer;
        return TransactionWithRetry(TxKind::Write, [&] {
            if (++inner == 1) throw kBusy;
            return 0;
        });
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(outer, 2);
    EXPECT_EQ(inner, 2);
}

}  // namespace
