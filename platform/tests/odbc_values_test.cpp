// The Statement's column readers and data at execution against a real SQLite file through unixODBC.
#include "platform/odbc.h"
#include "platform/scratch_folder.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::odbc::Statement;
using Bytes = std::vector<unsigned char>;

// 2,000 x "ab", U+1F600 (a surrogate pair, four UTF-8 bytes), "é" (two UTF-8 bytes): 10,000
// UTF-16 units, 16,000 bytes. With the default pieces (2,047 units, 4,095 bytes after the
// terminating zero) the fourth wide piece ends between the halves of a pair and the first
// narrow piece inside an "é".
std::string MixedText()
{
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "ab\xF0\x9F\x98\x80\xC3\xA9";
    return text;
}

Bytes AllByteValues(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    return bytes;
}

// One SQLite file with a table V of one value per type; rows are written through SQLite itself,
// so what the readers give is checked against what is really stored.
class OdbcValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = folder_ / "values.data";
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db_), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db_,
                               "create table V (k integer primary key, t text, b blob, i integer, d real,"
                               " ts timestamp)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        c_ = platform::odbc::Connect(platform::odbc::SqliteConnectionString(file_));
    }
    void TearDown() override { sqlite3_close(db_); }

    // Stores `value` (NULL for nullopt) in column `column` of a new row; returns the row's key.
    template <class Value>
    int Store(const char* column, const std::optional<Value>& value)
    {
        const std::string sql = std::string("insert into V (") + column + ") values (?)";
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        if (!value) {
            sqlite3_bind_null(st, 1);
        } else if constexpr (std::is_same_v<Value, std::string>) {
            sqlite3_bind_text(st, 1, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
        } else if constexpr (std::is_same_v<Value, Bytes>) {
            // An empty vector's data() may be null, which SQLite would store as NULL.
            static const unsigned char none = 0;
            sqlite3_bind_blob(st, 1, value->empty() ? &none : value->data(), static_cast<int>(value->size()),
                              SQLITE_TRANSIENT);
        } else if constexpr (std::is_same_v<Value, std::int64_t>) {
            sqlite3_bind_int64(st, 1, *value);
        } else {
            sqlite3_bind_double(st, 1, *value);
        }
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        return static_cast<int>(sqlite3_last_insert_rowid(db_));
    }

    // A statement positioned on row `key` of "select <columns> from V".
    std::unique_ptr<Statement> Row(const std::string& columns, int key)
    {
        auto st = std::make_unique<Statement>(c_.dbc.get());
        st->BindKey(key);
        st->PrepareExecute("select " + columns + " from V where k=?");
        EXPECT_TRUE(st->Fetch());
        return st;
    }

    platform::ScratchFolder folder_{"odbc-values"};
    std::string file_;
    sqlite3* db_ = nullptr;
    platform::odbc::Connection c_;
};

TEST_F(OdbcValues, TextsComeWholeInAnyPieceSizeAndNullIsNotEmpty)
{
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::size_t pieceBytes;
    };
    const Case cases[] = {
        {"NULL", std::nullopt, Statement::kPieceBytes},
        {"empty", std::string(), Statement::kPieceBytes},
        {"ten thousand ASCII characters", std::string(10000, 'x'), Statement::kPieceBytes},
        {"mixed, default pieces", MixedText(), Statement::kPieceBytes},
        // 8 bytes: three UTF-16 units (the third a high surrogate) or seven bytes (ending after
        // the first byte of "é") before the terminating zero.
        {"pair and sequence cut by a small piece", std::string("ab\xF0\x9F\x98\x80\xC3\xA9z"), 8},
        {"exactly one narrow piece", std::string("abcdefg"), 8},
        {"one byte more than a narrow piece", std::string("abcdefgh"), 8},
        {"exactly one wide piece", std::string("abc"), 8},
        // Taken up to the smallest piece that holds a unit and the terminating zero.
        {"pieces of one byte", std::string("a\xC3\xA9\xF0\x9F\x98\x80"), 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int key = Store("t", k.stored);
        const std::optional<std::u16string> wide =
            k.stored ? std::optional(platform::Utf8ToUtf16(*k.stored)) : std::nullopt;
        EXPECT_EQ(Row("t", key)->GetText(1, k.pieceBytes), k.stored);
        EXPECT_EQ(Row("t", key)->GetWideText(1, k.pieceBytes), wide);
        EXPECT_EQ(Row("t", key)->GetWideTextUtf8(1, k.pieceBytes), k.stored);
        if (k.stored) {
            // Read whole, a column has nothing more to give.
            auto st = Row("t", key);
            st->GetWideText(1, k.pieceBytes);
            EXPECT_EQ(st->GetWideText(1, k.pieceBytes), std::u16string());
        }
    }
}

TEST_F(OdbcValues, BinaryComesWholeWithItsZeroBytes)
{
    struct Case {
        const char* name;
        std::optional<Bytes> stored;
        std::size_t pieceBytes;
    };
    const Case cases[] = {
        {"NULL", std::nullopt, Statement::kPieceBytes},
        {"empty", Bytes{}, Statement::kPieceBytes},
        {"zeros, pieces of three", Bytes{0, 1, 0, 2, 0, 0, 3}, 3},
        {"exactly one piece", Bytes{0, 0, 0}, 3},
        {"ten thousand bytes", AllByteValues(10000), Statement::kPieceBytes},
        {"ten thousand bytes, odd pieces", AllByteValues(10000), 333},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int key = Store("b", k.stored);
        EXPECT_EQ(Row("b", key)->GetBinary(1, k.pieceBytes), k.stored);
    }
}

TEST_F(OdbcValues, NumbersKeepTheirLimitsAndNull)
{
    using I32 = std::numeric_limits<std::int32_t>;
    using I64 = std::numeric_limits<std::int64_t>;
    // Within 32 bits: both integer readers give the value.
    const std::optional<std::int64_t> ints[] = {I32::min(), I32::max(), 0, -1, std::nullopt};
    for (const std::optional<std::int64_t>& stored : ints) {
        SCOPED_TRACE(stored ? std::to_string(*stored) : "NULL");
        const int key = Store("i", stored);
        const std::optional<std::int32_t> expected =
            stored ? std::optional(static_cast<std::int32_t>(*stored)) : std::nullopt;
        EXPECT_EQ(Row("i", key)->GetInt(1), expected);
        EXPECT_EQ(Row("i", key)->GetBigInt(1), stored);
    }
    const std::optional<std::int64_t> bigInts[] = {I64::min(), I64::max(), std::int64_t{1} << 40};
    for (const std::optional<std::int64_t>& stored : bigInts) {
        SCOPED_TRACE(std::to_string(*stored));
        EXPECT_EQ(Row("i", Store("i", stored))->GetBigInt(1), stored);
    }
    const std::optional<double> doubles[] = {1.5, -2.25e-300, 1e308, 0.0, std::nullopt};
    for (const std::optional<double>& stored : doubles) {
        SCOPED_TRACE(stored ? std::to_string(*stored) : "NULL");
        EXPECT_EQ(Row("d", Store("d", stored))->GetDouble(1), stored);
    }
}

TEST_F(OdbcValues, TimestampsKeepTheirMilliseconds)
{
    struct Case {
        std::optional<std::string> stored;
        SQL_TIMESTAMP_STRUCT expected;
    };
    const Case cases[] = {
        {std::string("2024-02-29 13:14:15.678"), {2024, 2, 29, 13, 14, 15, 678000000}},
        {std::string("1999-12-31 23:59:59.001"), {1999, 12, 31, 23, 59, 59, 1000000}},
        {std::string("2026-01-01 00:00:00"), {2026, 1, 1, 0, 0, 0, 0}},
        {std::nullopt, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored.value_or("NULL"));
        const std::optional<SQL_TIMESTAMP_STRUCT> got = Row("ts", Store("ts", k.stored))->GetTimestamp(1);
        ASSERT_EQ(got.has_value(), k.stored.has_value());
        if (!got) continue;
        EXPECT_EQ(got->year, k.expected.year);
        EXPECT_EQ(got->month, k.expected.month);
        EXPECT_EQ(got->day, k.expected.day);
        EXPECT_EQ(got->hour, k.expected.hour);
        EXPECT_EQ(got->minute, k.expected.minute);
        EXPECT_EQ(got->second, k.expected.second);
        EXPECT_EQ(got->fraction, k.expected.fraction);
    }
}

TEST_F(OdbcValues, DescribeGivesTypeAndNameAndFailuresKeepDiagnostics)
{
    const int key = Store("t", std::optional<std::string>("x"));
    auto st = Row("k, t, d as \"a rather long column name that goes on\"", key);
    EXPECT_EQ(st->Describe(1).name, "k");
    EXPECT_EQ(st->Describe(1).type, SQL_INTEGER);
    EXPECT_EQ(st->Describe(3).name, "a rather long column name that goes on");
    EXPECT_EQ(st->Describe(3).type, SQL_DOUBLE);
    const std::string longName(300, 'n');
    auto wide = Row("t as " + longName, key);
    EXPECT_EQ(wide->Describe(1).name, longName);

    // A column the result does not have: the driver's own words reach the caller.
    for (auto read : {+[](Statement& s) { s.GetText(7); }, +[](Statement& s) { s.GetInt(7); },
                      +[](Statement& s) { s.GetBinary(7); }, +[](Statement& s) { s.Describe(7); }}) {
        try {
            read(*st);
            ADD_FAILURE() << "no exception";
        } catch (const platform::odbc::Error& e) {
            EXPECT_NE(std::string(e.what()), "");
        }
    }
}

TEST_F(OdbcValues, DataAtExecutionSendsLongValuesInPieces)
{
    const std::u16string text = platform::Utf8ToUtf16(MixedText());
    const Bytes blob = AllByteValues(10000);
    for (Statement::Run run : {Statement::Run::Direct, Statement::Run::Prepared}) {
        SCOPED_TRACE(run == Statement::Run::Direct ? "direct" : "prepared");
        Statement st(c_.dbc.get());
        SQLLEN textIndicator = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(text.size() * sizeof(char16_t)));
        SQLLEN blobIndicator = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(blob.size()));
        st.BindParam(1, SQL_C_WCHAR, SQL_WLONGVARCHAR, text.size(), reinterpret_cast<SQLPOINTER>(1), &textIndicator);
        st.BindParam(2, SQL_C_BINARY, SQL_LONGVARBINARY, blob.size(), reinterpret_cast<SQLPOINTER>(2), &blobIndicator);
        std::vector<std::intptr_t> asked;
        const int key = run == Statement::Run::Direct ? 100 : 101;
        const std::string insert = "insert into V (k, t, b) values (" + std::to_string(key) + ", ?, ?)";
        st.ExecuteSending(insert, run, [&](SQLPOINTER token) {
            asked.push_back(reinterpret_cast<std::intptr_t>(token));
            if (token == reinterpret_cast<SQLPOINTER>(1)) {
                // Pieces of 1,000 units end between the five-unit groups, never inside a pair.
                for (std::size_t at = 0; at < text.size(); at += 1000)
                    st.PutData(text.data() + at, std::min<std::size_t>(1000, text.size() - at) * sizeof(char16_t));
            } else {
                st.PutData(blob.data(), 1);
                st.PutData(blob.data() + 1, 4998);
                st.PutData(blob.data() + 4999, blob.size() - 4999);
            }
        });
        EXPECT_EQ(asked, (std::vector<std::intptr_t>{1, 2}));
        sqlite3_stmt* check = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, "select t, b from V where k=?", -1, &check, nullptr), SQLITE_OK);
        sqlite3_bind_int(check, 1, key);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)),
                              static_cast<std::size_t>(sqlite3_column_bytes(check, 0))),
                  MixedText());
        const auto* stored = static_cast<const unsigned char*>(sqlite3_column_blob(check, 1));
        EXPECT_EQ(Bytes(stored, stored + sqlite3_column_bytes(check, 1)), blob);
        sqlite3_finalize(check);
    }

    // An update that matches no row is no failure; one the driver refuses throws with its words.
    Statement none(c_.dbc.get());
    SQLLEN indicator = SQL_LEN_DATA_AT_EXEC(3);
    none.BindParam(1, SQL_C_BINARY, SQL_LONGVARBINARY, 3, reinterpret_cast<SQLPOINTER>(1), &indicator);
    EXPECT_NO_THROW(none.ExecuteSending("update V set b=? where k=-1", Statement::Run::Prepared,
                                        [&](SQLPOINTER) { none.PutData("abc", 3); }));
    // What the callback throws reaches the caller as it was thrown.
    Statement stopped(c_.dbc.get());
    stopped.BindParam(1, SQL_C_BINARY, SQL_LONGVARBINARY, 3, reinterpret_cast<SQLPOINTER>(1), &indicator);
    try {
        stopped.ExecuteSending("insert into V (b) values (?)", Statement::Run::Direct,
                               [](SQLPOINTER) { throw platform::odbc::Error("stopped by the caller"); });
        ADD_FAILURE() << "no exception";
    } catch (const platform::odbc::Error& e) {
        EXPECT_STREQ(e.what(), "stopped by the caller");
    }
    Statement bad(c_.dbc.get());
    try {
        bad.ExecuteSending("insert into NoSuchTable values (1)", Statement::Run::Direct, [](SQLPOINTER) {});
        ADD_FAILURE() << "no exception";
    } catch (const platform::odbc::Error& e) {
        EXPECT_NE(std::string(e.what()).find("NoSuchTable"), std::string::npos);
    }
}

}  // namespace
