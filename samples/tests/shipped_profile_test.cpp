// The profile shipped in "vesk.tmpl" describes the sample survey as its definition does.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "sample_survey.h"

namespace {

using ReportTessel::VeskReportDef;

// The rows of a query on the template, each as its columns' texts joined by "|".
std::vector<std::string> Rows(const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(VESK_BIN_DIR "/vesk.tmpl", &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, so it is closed on this path too;
        // closing a null handle does nothing.
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open vesk.tmpl";
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    // A failed prepare leaves the statement null: the loop is skipped, the database is still
    // closed, and the caller gets no rows.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            if (c > 0) row += "|";
            const unsigned char* text = sqlite3_column_text(statement, c);
            // A NULL column becomes empty text, so NULL and "" compare as equal.
            row += text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
        rows.push_back(row);
    }
    // The statement goes first, since sqlite3_close refuses to close a database with an
    // unfinalized statement.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

std::string Number(double value)
{
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text += '0';
    return text;
}

TEST(ShippedProfileTest, TemplateHoldsTheSampleSurveysProfile)
{
    const VeskReportDef def = vesk_sample::Definition("folder", "pdf");
    // When no profile has this name the subquery yields NULL, which equals nothing, so the row
    // queries below come back empty and the count is 0.
    const std::string profile = "(SELECT PK_Id FROM Profile WHERE Name = '" + def.ProfileName + "')";
    EXPECT_EQ(Rows("SELECT CustomerName, ApplianceId, ApplianceClass, TestSpecification, Engineer, MonitoringTreshold, "
                   "StablePeriod, ReportContent FROM Profile WHERE PK_Id = " + profile),
              (std::vector<std::string>{def.CustomerName + "|" + def.ApplianceId + "|" + def.ApplianceClass + "|" +
                                        def.TestSpecification + "|" + def.Engineer + "|" +
                                        Number(def.MonitoringThreshold) + "|" + Number(def.StablePeriod) + "|" +
                                        std::to_string(def.ReportContent)}));
    // "Group" is quoted because it is an SQL keyword.
    EXPECT_EQ(Rows("SELECT SourceType, Instrument, \"Group\" FROM DataSource WHERE FK_ProfileId = " + profile),
              (std::vector<std::string>{std::to_string(def.DataSource1.SourceType) + "|" +
                                        def.DataSource1.InstrumentName + "|" + def.DataSource1.GroupName}));

    std::vector<std::string> setpoints;
    // The expected rows keep the list's order while the query sorts, so the definition must list
    // its setpoints by ascending sequence number.
    for (const auto& sp : def.SetpointList)
        setpoints.push_back(std::to_string(sp.SequenceNumber) + "|" + Number(sp.Value) + "|" + Number(sp.ToleranceHigh) +
                            "|" + Number(sp.ToleranceLow));
    EXPECT_EQ(Rows("SELECT SequenceNumber, Value, ToleranceHigh, ToleranceLow FROM Setpoint WHERE FK_ProfileId = " +
                   profile + " ORDER BY SequenceNumber"),
              setpoints);

    std::vector<std::string> thermocouples;
    // Likewise, thermocouples must be listed by type, then by sequence number.
    for (const auto& tc : def.TcList)
        thermocouples.push_back(std::to_string(tc.Type) + "|" + std::to_string(tc.SequenceNumber) + "|" + tc.Channel +
                                "|" + tc.Serial + "|" + tc.PositionComment);
    EXPECT_EQ(Rows("SELECT Type, SequenceNumber, Channel, Serial, PositionComment FROM Thermocouple WHERE "
                   "FK_ProfileId = " + profile + " ORDER BY Type, SequenceNumber"),
              thermocouples);

    std::vector<std::string> pairs;
    // Pairs are compared in primary key order, so their order in the list matters as well.
    for (const auto& pair : def.BAC5621Analysis.CompareList)
        pairs.push_back(std::to_string(pair.CTcSequenceNumber) + "|" + std::to_string(pair.TcSequenceNumber));
    EXPECT_EQ(Rows("SELECT REF_ControlTC, REF_ProcessTC FROM XTcComparision WHERE FK_ProfileId = " + profile +
                   " ORDER BY PK_Id"),
              pairs);
    // Trend lines are compared by number alone; a disabled row in the template is not counted.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM TrendLine WHERE Enabled = 1 AND FK_ProfileId = " + profile),
              (std::vector<std::string>{std::to_string(def.TrendLineList.size())}));
}

}  // namespace
