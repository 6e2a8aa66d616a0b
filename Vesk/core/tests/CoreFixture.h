// Shared set-up of the core tests: data folders with a fresh or a previous-schema database.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Fixture.h"
#include "PreviousSchemaTexts.h"
#include "VeskDb/VeskDb.h"
#include "VeskDb_v1/VeskDb_v1.h"

namespace core_test {

using veskdb_test::ExecSql;
using veskdb_test::QueryInt;
using veskdb_test::QueryText;

// A data folder of its own; both database libraries are closed with force at the end.
class DataFolder : public testing::Test {
protected:
    void TearDown() override
    {
        VeskDb_v1::DbShutdown(true);
        VeskDb::DbShutdown(true);
    }
    std::string Folder() const { return dir_.Path(); }
    std::string File(const std::string& name) const { return dir_.File(name); }

    // "vesk.data" of the current schema.
    void BuildCurrent() { veskdb_test::BuildDatabase(File("vesk.data")); }
    // "vesk.data" of the previous schema and a "vesk.tmpl" of the current one beside it, without
    // the shipped layout and profiles, so the tests see only the rows they lay down.
    void BuildPrevious()
    {
        veskdb_test::BuildDatabase(File("vesk.data"));
        for (const std::string& text : veskdb_v1_test::PreviousSchemaTexts())
            ExecSql(File("vesk.data"), "PRAGMA synchronous = OFF;" + text);
        veskdb_test::BuildDatabase(File("vesk.tmpl"));
    }

    veskdb_test::TempDir dir_;
};

// The whole content of a file ("" when it cannot be read).
inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Child rows whose profile no longer exists, over every child table of the current schema.
inline long long OrphanRows(const std::string& file)
{
    long long n = 0;
    for (const char* table : {"ApplianceInstrument", "ApprovalInfo", "ControllerOffset", "DataSource", "EnergyTrend",
                              "Engineer", "EquipClass", "LogoParam", "Setpoint", "SetupNote", "TcCorrection",
                              "TestInstrument", "ThermalImage", "Thermocouple", "TrendLine", "XTcComparision"})
        n += QueryInt(file, std::string("select count(*) from ") + table +
                                " where FK_ProfileId not in (select PK_Id from Profile)");
    n += QueryInt(file, "select count(*) from EnergyTrendLine where FK_EnergyTrendId not in (select PK_Id from EnergyTrend)");
    n += QueryInt(file, "select count(*) from EquipClassTemperatureRange where FK_EquipClassId not in "
                        "(select PK_Id from EquipClass)");
    return n;
}

}  // namespace core_test
