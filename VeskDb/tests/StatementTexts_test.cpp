// The statement texts of the configuration tables, word for word, and that none of them sorts rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "Families.h"

namespace {

using namespace VeskDb;

// Pins the SQL text that the statement templates build for a table type. One test compares insert,
// update, delete, select and owner-filter texts with literals written out by hand, held as
// labelled cases of this struct. The other expands a list of table types into their select texts
// and checks how each begins and that it has no sort clause. No database is opened: the templates
// are called without arguments and only the returned strings are examined.
struct TextCase {
    const char* label;
    // Owns the built text, while the label and the expected text point to string literals.
    // Comparing a std::string with a char pointer compares characters, not addresses.
    std::string actual;
    const char* expected;
};

std::string Lower(std::string s)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

template <class... T>
std::vector<std::string> SelectTexts()
{
    // The pack expands to one call per type, in the order given, so the vector's size equals the
    // number of types listed.
    return {SelectStatement<T>()...};
}

}  // namespace

TEST(StatementTexts, AreWordForWordThoseOfTheSchema)
{
    // Adjacent literals join with nothing between them, so the space at the end of a piece counts.
    // The question marks are positional: the column order fixes which value goes where, and
    // ApplianceInstrument's five inserted columns need five marks. PK_Id is selected but never
    // inserted or updated here. The owner filters begin with a space, so one can directly follow a
    // text such as "delete from [Setpoint]".
    const std::vector<TextCase> cases{
        {"ApplianceInstrument insert", InsertStatement<ApplianceInstrument>(),
         "insert into [ApplianceInstrument] ([FK_ProfileId], [Model], [Serial], [Description], [CalibrationDate]) "
         "values (?,?,?,?,?)"},
        {"ApplianceInstrument update", UpdateStatement<ApplianceInstrument>(),
         "update [ApplianceInstrument] set [FK_ProfileId]=?, [Model]=?, [Serial]=?, [Description]=?, "
         "[CalibrationDate]=?"},
        {"ApplianceInstrument delete", DeleteStatement<ApplianceInstrument>(), "delete from [ApplianceInstrument]"},
        {"ApplianceInstrument select", SelectStatement<ApplianceInstrument>(),
         "select [ApplianceInstrument].[PK_Id], [ApplianceInstrument].[FK_ProfileId], [ApplianceInstrument].[Model], "
         "[ApplianceInstrument].[Serial], [ApplianceInstrument].[Description], "
         "[ApplianceInstrument].[CalibrationDate] from [ApplianceInstrument]"},
        {"ApprovalInfo insert", InsertStatement<ApprovalInfo>(),
         "insert into [ApprovalInfo] ([FK_ProfileId], [Text]) values (?,?)"},
        {"ApprovalInfo delete", DeleteStatement<ApprovalInfo>(), "delete from [ApprovalInfo]"},
        {"ApprovalInfo update", UpdateStatement<ApprovalInfo>(), "update [ApprovalInfo] set [FK_ProfileId]=?, [Text]=?"},
        {"ApprovalInfo select", SelectStatement<ApprovalInfo>(),
         "select [ApprovalInfo].[PK_Id], [ApprovalInfo].[FK_ProfileId], [ApprovalInfo].[Text] from [ApprovalInfo]"},
        {"Setpoint insert", InsertStatement<Setpoint>(),
         "insert into [Setpoint] ([FK_ProfileId], [SequenceNumber], [Value], [ToleranceHigh], [ToleranceLow]) "
         "values (?,?,?,?,?)"},
        {"Setpoint update", UpdateStatement<Setpoint>(),
         "update [Setpoint] set [FK_ProfileId]=?, [SequenceNumber]=?, [Value]=?, [ToleranceHigh]=?, [ToleranceLow]=?"},
        {"Setpoint delete", DeleteStatement<Setpoint>(), "delete from [Setpoint]"},
        {"Setpoint select", SelectStatement<Setpoint>(),
         "select [Setpoint].[PK_Id], [Setpoint].[FK_ProfileId], [Setpoint].[SequenceNumber], [Setpoint].[Value], "
         "[Setpoint].[ToleranceHigh], [Setpoint].[ToleranceLow] from [Setpoint]"},
        {"GeneratedReport insert", InsertStatement<GeneratedReport>(),
         "insert into [GeneratedReport] ([ReportNumber], [Timestamp], [Customer], [PdfFileName], [QuvoArchiveName], "
         "[ThermalImageArchiveName], [Voltage], [Phase1Tag], [Phase2Tag], [Phase3Tag], [StartTime], [EndTime], "
         "[Consumption]) values (?,?,?,?,?,?,?,?,?,?,?,?,?)"},
        {"CentralDbInfo insert", InsertStatement<CentralDbInfo>(),
         "insert into [CentralDbInfo] ([HostAddress], [User], [Pwd], [DbName]) values (?,?,?,?)"},
        {"CentralDbInfo update", UpdateStatement<CentralDbInfo>(),
         "update [CentralDbInfo] set [HostAddress]=?, [User]=?, [Pwd]=?, [DbName]=?"},
        {"CentralDbInfo delete", DeleteStatement<CentralDbInfo>(), "delete from [CentralDbInfo]"},
        {"CentralDbInfo select", SelectStatement<CentralDbInfo>(),
         "select [CentralDbInfo].[HostAddress], [CentralDbInfo].[User], [CentralDbInfo].[Pwd], [CentralDbInfo].[DbName] "
         "from [CentralDbInfo]"},
        {"owner filter of a profile's rows", ParentFilter<Thermocouple>(), " where [FK_ProfileId]=?"},
        {"owner filter of trend lines", ParentFilter<EnergyTrendLine>(), " where [FK_EnergyTrendId]=?"},
        {"owner filter of class ranges", ParentFilter<EquipClassTemperatureRange>(), " where [FK_EquipClassId]=?"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every differing text by
    // its label.
    for (const TextCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.label;
}

TEST(StatementTexts, NoSelectSortsItsRows)
{
    // The types are listed by hand, so a new table is covered only once it is added here and the
    // count below is raised.
    const std::vector<std::string> selects =
        SelectTexts<ApplianceInstrument, ApprovalInfo, ControllerOffset, DataSource, EnergyTrend, EnergyTrendLine,
                    Engineer, EquipClass, EquipClassTemperatureRange, LogoParam, Setpoint, SetupNote, TcCorrection,
                    TestInstrument, ThermalImage, Thermocouple, TrendLine, XTcComparision, Profile, CentralDbInfo,
                    ConfigParam, DbInfo, GeneratedReport, GlobalSetupNote, LastStartData, ReportParam, DateFormat,
                    TimeFormat, TemperatureUnit, InstrumentType, PageFormat, PageParam, Font>();
    // Stops the test if a type is dropped from the list without the count being changed, as the
    // loop would pass over the gap silently.
    ASSERT_EQ(selects.size(), 33u);
    for (const std::string& text : selects) {
        // Lowercasing first makes the search catch "ORDER BY" in any case.
        EXPECT_EQ(Lower(text).find("order by"), std::string::npos) << text;
        // With start position 0, rfind can match only at the beginning: it gives 0 for a text with
        // this prefix and npos otherwise, without searching further.
        EXPECT_EQ(text.rfind("select [", 0), 0u) << text;
    }
}
