// A fresh central database per test, on SQLite or on the private PostgreSQL server, with the
// shipped schema loaded and the client pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Vaultry/Vaultry.h"
#include "platform/odbc.h"

namespace vaultry_test {

enum class Backend { Sqlite, PostgreSql };

std::string BackendName(const testing::TestParamInfo<Backend>& info);

class CentralTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;

    VeskRdbm::VaultryIfc& Client() { return *VeskRdbm::VaultryIfc::GetInstance(); }
    const VeskRdbm::ConnectionParam& Param() const { return param_; }

    // Runs statements (separated by ";" at line ends) on the test's own connection, committed.
    void Exec(const std::string& sql);
    // The first column of every row of `query`, as text (nullopt for NULL).
    std::vector<std::optional<std::string>> Column(const std::string& query);
    // The first column of the first row as bytes; nullopt for NULL or no row.
    std::optional<std::vector<unsigned char>> Bytes(const std::string& query);
    int Count(const std::string& table);
    // The first column of the first row as an ODBC timestamp; nullopt for NULL or no row.
    std::optional<SQL_TIMESTAMP_STRUCT> Stamp(const std::string& query);
    // Writes `bytes` to a file in the test's folder and returns its path.
    std::string WriteFile(const std::string& name, const std::string& bytes);

    // Makes the database take no changes from new connections (`readOnly`), or take them again.
    // SQLite: the file's mode, which alone would not stop a process that runs as root, and its
    // header's write version, with which SQLite opens the file for reading only. PostgreSQL: the
    // database's transactions default to read-only.
    void SetReadOnly(bool readOnly);

    // A small set of regions, customers, furnaces, frequencies, surveys and engineers.
    void SeedLists();

    std::string folder_;  // a temporary folder of the test's own, removed afterwards

private:
    VeskRdbm::ConnectionParam param_;
    platform::odbc::Connection seed_;
};

}  // namespace vaultry_test
