// Every configuration table: its columns in order and kind, in the shipped schema and in the rows the library writes.
#include "Fixture.h"

#include <cstdio>
#include <functional>
#include <type_traits>
#include <variant>
#include <vector>

using namespace veskdb_test;

namespace {

// A pointer to a member of record T, in one of the five kinds a column can have. Visiting it gives
// back the exact type, from which the declared SQL type, the test value and the way to compare are
// chosen.
template <class T>
using Member = std::variant<int T::*, double T::*, unsigned char T::*, std::string T::*, SYSTEMTIME T::*>;

// Ties a column's SQL name to the record member that holds its value.
template <class T>
struct Column {
    const char* name;
    Member<T> member;
};

// One name yields both the column's text and the member pointer, so the two cannot drift apart,
// and a name the record lacks does not compile. It also means that a column must be called exactly
// like its member.
#define COL(T, name) Column<VeskDb::T>{#name, &VeskDb::T::name}

// The declared type that each kind of column has in the schema.
template <class V>
const char* DeclaredType()
{
    // Int and unsigned char share the last branch, as both are stored as INTEGER. A kind newly
    // added to Member would land there too unless it gets a branch of its own.
    if constexpr (std::is_same_v<V, double>) return "DOUBLE";
    else if constexpr (std::is_same_v<V, std::string>) return "TEXT";
    else if constexpr (std::is_same_v<V, SYSTEMTIME>) return "TIMESTAMP";
    else return "INTEGER";
}

// A value of its own for column n, so a column written into another column shows.
template <class V>
V ValueFor(int n, const char* name)
{
    // The number n is the column's place in the list, counted from 1. Bytes start at 200 to lie
    // above the signed range, and they fit as long as n stays at 55 or below; the longest table
    // here has 49 columns.
    if constexpr (std::is_same_v<V, int>) return 1000 + n;
    else if constexpr (std::is_same_v<V, double>) return n + 0.25;
    else if constexpr (std::is_same_v<V, unsigned char>) return static_cast<unsigned char>(200 + n);
    else if constexpr (std::is_same_v<V, std::string>) return std::string(name) + " \xC3\xA4 " + std::to_string(n);
    else {
        const auto w = [](int v) { return static_cast<std::uint16_t>(v); };
        // The remainders keep each field valid, and a day of at most 28 exists in every month.
        // Column 5 gets 2005-06-06 05:35:55. Day of week and milliseconds are 0 because the
        // library does not keep them, and any other value would fail the comparison after reading.
        return SYSTEMTIME{w(2000 + n), w(1 + n % 12), 0, w(1 + n % 28), w(n % 24), w(7 * n % 60), w(11 * n % 60), 0};
    }
}

// The record's key; the table without key has none.
template <class T>
int KeyOf(const T& record)
{
    // Decided at compile time, so a record type without GetId still compiles and simply reports 0.
    if constexpr (requires { record.GetId(); }) return record.GetId();
    else return 0;
}

// Gives the same layout as the strftime call in CheckTable, zero-padded and down to the second, so
// the two texts can be compared directly.
std::string TimeText(const SYSTEMTIME& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// One table as the configuration schema gives it, with the library functions that write one row
// and read it back by key (or, for the table without key, as its first row).
template <class T>
struct TableCase {
    const char* table;
    // Decides whether CheckTable expects PK_Id as the first column, finds the row by key and runs
    // the delete check.
    bool keyed;
    // Holds the columns in schema order without PK_Id, which CheckTable puts in front itself.
    std::vector<Column<T>> columns;
    std::function<int(T*)> add;
    std::function<int(T*, int)> get;
    // May be empty for a table without key, as CheckTable calls it only when keyed is set; calling
    // an empty std::function throws.
    std::function<int(int)> del;
};

// Takes one table through three stages: its declared columns, one row written by the library and
// read back both by the library and by SQL, and last the rule that keys are not reused. The later
// stages add rows to the file, and the final one stays there.
template <class T>
void CheckTable(const std::string& file, const TableCase<T>& c)
{
    // Adds the table name to every failure below; column names such as FK_ProfileId recur in many
    // tables and would not tell which one failed.
    SCOPED_TRACE(c.table);
    const std::string table = c.table;

    // The schema: the key first, then every column in order with the type of its kind.
    std::string expected = c.keyed ? "PK_Id INTEGER" : "";
    for (const Column<T>& col : c.columns) {
        // No record exists yet at this point, so the member's type is worked out from declval,
        // which is never evaluated.
        std::visit([&](auto m) {
            using V = std::decay_t<decltype(std::declval<T&>().*m)>;
            // The separator is added only once something precedes it, so a table without key does
            // not start with a comma. Engineer gives "PK_Id INTEGER, FK_ProfileId INTEGER, Name
            // TEXT" if its members have the matching kinds.
            expected += std::string(expected.empty() ? "" : ", ") + col.name + " " + DeclaredType<V>();
        }, col.member);
    }
    // The inner query sorts by cid, the column's position, before the names are joined. Comparing
    // one whole string catches a missing, extra, moved or differently typed column at once.
    EXPECT_EQ(QueryText(file, "select group_concat(name || ' ' || type, ', ') from "
                              "(select name, type from pragma_table_info('" + table + "') order by cid)"),
              expected);
    if (c.keyed) {
        // The column list above shows PK_Id only as INTEGER. Whether it is the primary key with
        // AUTOINCREMENT stands only in the CREATE statement that SQLite keeps in sqlite_master, so
        // that text is searched.
        EXPECT_EQ(QueryInt(file, "select count(*) from sqlite_master where name = '" + table +
                                     "' and sql like '%PK_Id INTEGER PRIMARY KEY AUTOINCREMENT%'"),
                  1);
    }

    // A row written through the library lands column by column where the schema names it.
    T record;
    // Counts along with the column list, so each member gets the value that belongs to its
    // position.
    int n = 1;
    for (const Column<T>& col : c.columns) {
        std::visit([&](auto m) {
            using V = std::decay_t<decltype(record.*m)>;
            record.*m = ValueFor<V>(n, col.name);
        }, col.member);
        ++n;
    }
    // A failed ASSERT leaves only CheckTable, so the calling test still goes on with its next
    // table.
    ASSERT_EQ(c.add(&record), 0);
    int key = 0;
    // Without a key the row just added is found as the one with the highest rowid. Keyed tables
    // replace this with their own condition below.
    std::string where = " where rowid = (select max(rowid) from [" + table + "])";
    if (c.keyed) {
        key = KeyOf(record);
        ASSERT_GT(key, 0);
        where = " where PK_Id = " + std::to_string(key);
    }
    T back;
    // For the table without key this passes 0, which its get function ignores.
    ASSERT_EQ(c.get(&back, key), 0);
    for (const Column<T>& col : c.columns) {
        // Each column is compared twice: the record read back shows that writing and reading
        // agree, and the SQL shows that the value lies under the right column name.
        std::visit([&](auto m) {
            using V = std::decay_t<decltype(record.*m)>;
            // The brackets are needed because some columns are called Group, From or To, which are
            // SQL keywords.
            const std::string select = std::string("select [") + col.name + "]";
            if constexpr (std::is_same_v<V, std::string>) {
                EXPECT_EQ(back.*m, record.*m) << col.name;
                EXPECT_EQ(QueryText(file, select + " from [" + table + "]" + where), record.*m) << col.name;
            } else if constexpr (std::is_same_v<V, SYSTEMTIME>) {
                EXPECT_EQ(back.*m, record.*m) << col.name;
                // strftime brings the stored time into one fixed layout, so the check does not
                // depend on how the library writes the text, fractions of a second included.
                EXPECT_EQ(QueryText(file, std::string("select strftime('%Y-%m-%d %H:%M:%S', [") + col.name +
                                              "]) from [" + table + "]" + where),
                          TimeText(record.*m))
                    << col.name;
            } else if constexpr (std::is_same_v<V, double>) {
                // Plain equality is right for the record, as values like 3.25 are exact in binary.
                // The SQL value takes a detour through text, so it is compared with the small
                // tolerance of EXPECT_DOUBLE_EQ.
                EXPECT_EQ(back.*m, record.*m) << col.name;
                EXPECT_DOUBLE_EQ(std::stod(QueryText(file, select + " from [" + table + "]" + where)), record.*m)
                    << col.name;
            } else {
                EXPECT_EQ(back.*m, record.*m) << col.name;
                // Serves int and unsigned char alike. A byte such as 208 must appear in the file
                // as 208, not as a negative number.
                EXPECT_EQ(QueryInt(file, select + " from [" + table + "]" + where), record.*m) << col.name;
            }
        }, col.member);
    }

    // A deleted key never comes back, not even the highest one.
    if (c.keyed) {
        // The row deleted here held the highest key. Without AUTOINCREMENT, SQLite would hand out
        // the highest remaining key plus one, so after deleting key 5 the next row could be 5
        // again; here it must be greater than 5.
        ASSERT_EQ(c.del(key), 0);
        T again;
        ASSERT_EQ(c.add(&again), 0);
        EXPECT_GT(KeyOf(again), key);
    }
}

// The one name T serves as table name, record type and ending of the DbAdd, DbGet and DbDel
// functions, so it fits only tables where all of these agree. The remaining arguments become the
// column list. The lambdas fix the argument types and thereby pick the form of DbGet that reads
// one record by key.
#define KEYED_CASE(T, ...)                                                                             \
    TableCase<VeskDb::T>{#T, true, {__VA_ARGS__}, [](VeskDb::T* r) { return VeskDb::DbAdd##T(r); },    \
                         [](VeskDb::T* r, int id) { return VeskDb::DbGet##T(r, id); },                 \
                         [](int id) { return VeskDb::DbDel##T(id); }}

}  // namespace

// The key of the owning row comes first in each of these tables and is filled with a test value
// like any other column. CheckTable creates no owning row beforehand, so these adds must succeed
// without one.
TEST_F(DbTest, ProfileChildTablesHaveTheirColumnsInOrder)
{
    CheckTable(DbFile(), KEYED_CASE(ApplianceInstrument, COL(ApplianceInstrument, FK_ProfileId),
                                    COL(ApplianceInstrument, Model), COL(ApplianceInstrument, Serial),
                                    COL(ApplianceInstrument, Description), COL(ApplianceInstrument, CalibrationDate)));
    CheckTable(DbFile(), KEYED_CASE(ApprovalInfo, COL(ApprovalInfo, FK_ProfileId), COL(ApprovalInfo, Text)));
    CheckTable(DbFile(), KEYED_CASE(ControllerOffset, COL(ControllerOffset, FK_ProfileId),
                                    COL(ControllerOffset, Controller), COL(ControllerOffset, OffsetAsFound),
                                    COL(ControllerOffset, OffsetAsLeft)));
    // Group is one of the names that the queries in CheckTable can only use in brackets.
    CheckTable(DbFile(), KEYED_CASE(DataSource, COL(DataSource, FK_ProfileId), COL(DataSource, Type),
                                    COL(DataSource, SourceType), COL(DataSource, UseCustomArchive),
                                    COL(DataSource, CustomArchive), COL(DataSource, Instrument),
                                    COL(DataSource, Group), COL(DataSource, SmoothSampleCount),
                                    COL(DataSource, SteadySampleCount), COL(DataSource, SlopeThreshold)));
    CheckTable(DbFile(), KEYED_CASE(EnergyTrend, COL(EnergyTrend, FK_ProfileId), COL(EnergyTrend, Voltage)));
    // Belongs to an EnergyTrend row rather than directly to a profile, so its first column is
    // FK_EnergyTrendId.
    CheckTable(DbFile(),
               KEYED_CASE(EnergyTrendLine, COL(EnergyTrendLine, FK_EnergyTrendId), COL(EnergyTrendLine, DataPoint)));
    CheckTable(DbFile(), KEYED_CASE(Engineer, COL(Engineer, FK_ProfileId), COL(Engineer, Name)));
    CheckTable(DbFile(), KEYED_CASE(EquipClass, COL(EquipClass, FK_ProfileId), COL(EquipClass, Name),
                                    COL(EquipClass, ToleranceHigh), COL(EquipClass, ToleranceLow)));
    // Hangs below EquipClass in the same way, through FK_EquipClassId.
    CheckTable(DbFile(), KEYED_CASE(EquipClassTemperatureRange, COL(EquipClassTemperatureRange, FK_EquipClassId),
                                    COL(EquipClassTemperatureRange, From), COL(EquipClassTemperatureRange, To)));
    CheckTable(DbFile(), KEYED_CASE(LogoParam, COL(LogoParam, FK_ProfileId), COL(LogoParam, Type),
                                    COL(LogoParam, Enabled), COL(LogoParam, Path)));
    CheckTable(DbFile(), KEYED_CASE(Setpoint, COL(Setpoint, FK_ProfileId), COL(Setpoint, SequenceNumber),
                                    COL(Setpoint, Value), COL(Setpoint, ToleranceHigh), COL(Setpoint, ToleranceLow)));
    CheckTable(DbFile(), KEYED_CASE(SetupNote, COL(SetupNote, FK_ProfileId), COL(SetupNote, Value)));
    CheckTable(DbFile(), KEYED_CASE(TcCorrection, COL(TcCorrection, FK_ProfileId), COL(TcCorrection, TcSequenceNumber),
                                    COL(TcCorrection, SpSequenceNumber), COL(TcCorrection, Type),
                                    COL(TcCorrection, Correction)));
    // CalibrationCertExp is the fifth column, so it is written and expected as 2005-06-06
    // 05:35:55.
    CheckTable(DbFile(), KEYED_CASE(TestInstrument, COL(TestInstrument, FK_ProfileId), COL(TestInstrument, Model),
                                    COL(TestInstrument, Serial), COL(TestInstrument, CalibrationCert),
                                    COL(TestInstrument, CalibrationCertExp)));
    CheckTable(DbFile(), KEYED_CASE(ThermalImage, COL(ThermalImage, FK_ProfileId), COL(ThermalImage, SequenceNumber),
                                    COL(ThermalImage, Enabled), COL(ThermalImage, Description),
                                    COL(ThermalImage, Path)));
    CheckTable(DbFile(), KEYED_CASE(Thermocouple, COL(Thermocouple, FK_ProfileId), COL(Thermocouple, Type),
                                    COL(Thermocouple, SequenceNumber), COL(Thermocouple, DataSourceType),
                                    COL(Thermocouple, Channel), COL(Thermocouple, Serial),
                                    COL(Thermocouple, PositionComment)));
    CheckTable(DbFile(), KEYED_CASE(TrendLine, COL(TrendLine, FK_ProfileId), COL(TrendLine, TcSequenceNumber),
                                    COL(TrendLine, TcType), COL(TrendLine, SpSequenceNumber), COL(TrendLine, Enabled)));
    CheckTable(DbFile(), KEYED_CASE(XTcComparision, COL(XTcComparision, FK_ProfileId),
                                    COL(XTcComparision, REF_ControlTC), COL(XTcComparision, REF_ProcessTC)));
}

TEST_F(DbTest, ProfileTableHasItsColumnsInOrder)
{
    // The order matters here, since it is compared with the schema; the profile list in the row
    // tests may stand in any order. A profile has no owner, so Name follows directly after PK_Id.
    CheckTable(DbFile(),
               KEYED_CASE(Profile, COL(Profile, Name), COL(Profile, Description), COL(Profile, CustomerName),
                          COL(Profile, CustomerAddress), COL(Profile, ApplianceId), COL(Profile, ApplianceManufacturer),
                          COL(Profile, ApplianceModel), COL(Profile, ApplianceSerial), COL(Profile, ApplianceClass),
                          COL(Profile, TestSpecification), COL(Profile, Engineer), COL(Profile, GeneratedBy),
                          COL(Profile, InstrumentType), COL(Profile, CompanyName), COL(Profile, CompanyAddress),
                          COL(Profile, CompanyInfo1), COL(Profile, CompanyInfo2), COL(Profile, FooterLeft),
                          COL(Profile, FooterRight), COL(Profile, AppliancePictureEnabled),
                          COL(Profile, AppliancePicture), COL(Profile, PictureNote), COL(Profile, ApplianceType),
                          COL(Profile, Size1), COL(Profile, Size2), COL(Profile, Size3),
                          COL(Profile, MonitoringTreshold), COL(Profile, StablePeriod), COL(Profile, UiLanguage),
                          COL(Profile, ReportLanguage), COL(Profile, DateFormat), COL(Profile, TimeFormat),
                          COL(Profile, TemperatureUnit), COL(Profile, ReportNameTextKey), COL(Profile, PrinterName),
                          COL(Profile, PdfPath), COL(Profile, OutputTarget), COL(Profile, PageFormat),
                          COL(Profile, SampleCount), COL(Profile, UseTcCorrection),
                          COL(Profile, UseInstrumentCorrection), COL(Profile, OpenPdf), COL(Profile, ReportContent),
                          COL(Profile, FloatPrecision), COL(Profile, DimensionUnit), COL(Profile, BAC5621Enabled),
                          COL(Profile, HiHiValueColor), COL(Profile, LoLoValueColor),
                          COL(Profile, UseSameHiHiValueColor)));
    // Profiles are looked up by name without regard to case.
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from sqlite_master where name = 'Profile' and "
                                 "sql like '%Name TEXT COLLATE NOCASE%'"),
              1);
}

TEST_F(DbTest, ConfigurationLookupAndPageTablesHaveTheirColumnsInOrder)
{
    // The settings table has no key; it is written whole and read as its first row.
    ASSERT_EQ(VeskDb::DbDelCentralDbInfo(), 0);
    // Written out by hand because KEYED_CASE would expect PK_Id and a delete by key. The table has
    // to be empty beforehand: the library reads the first row while the SQL looks at the last one,
    // and only with a single row are they the same. The missing delete function is never called,
    // as keyed is false.
    CheckTable(DbFile(), TableCase<VeskDb::CentralDbInfo>{
                             "CentralDbInfo",
                             false,
                             {COL(CentralDbInfo, HostAddress), COL(CentralDbInfo, User), COL(CentralDbInfo, Pwd),
                              COL(CentralDbInfo, DbName)},
                             [](VeskDb::CentralDbInfo* r) { return VeskDb::DbAddCentralDbInfo(r); },
                             [](VeskDb::CentralDbInfo* r, int) { return VeskDb::DbGetCentralDbInfo(r); },
                             nullptr});
    CheckTable(DbFile(), KEYED_CASE(ConfigParam, COL(ConfigParam, ModuleName), COL(ConfigParam, ParamName),
                                    COL(ConfigParam, ParamValue)));
    CheckTable(DbFile(), KEYED_CASE(DbInfo, COL(DbInfo, Version)));
    // Three time columns in one table get different values from their positions: Timestamp is
    // column 2, StartTime 11 and EndTime 12, so StartTime is 2011-12-12 11:17:01 and EndTime
    // 2012-01-13 12:24:12.
    CheckTable(DbFile(),
               KEYED_CASE(GeneratedReport, COL(GeneratedReport, ReportNumber), COL(GeneratedReport, Timestamp),
                          COL(GeneratedReport, Customer), COL(GeneratedReport, PdfFileName),
                          COL(GeneratedReport, QuvoArchiveName), COL(GeneratedReport, ThermalImageArchiveName),
                          COL(GeneratedReport, Voltage), COL(GeneratedReport, Phase1Tag),
                          COL(GeneratedReport, Phase2Tag), COL(GeneratedReport, Phase3Tag),
                          COL(GeneratedReport, StartTime), COL(GeneratedReport, EndTime),
                          COL(GeneratedReport, Consumption)));
    CheckTable(DbFile(), KEYED_CASE(GlobalSetupNote, COL(GlobalSetupNote, Value)));
    CheckTable(DbFile(), KEYED_CASE(LastStartData, COL(LastStartData, Profile)));
    CheckTable(DbFile(), KEYED_CASE(ReportParam, COL(ReportParam, Precision), COL(ReportParam, PdfNameFormat)));
    // Rows already in a lookup table do not disturb the check, because the new row is read back by
    // its own key.
    CheckTable(DbFile(), KEYED_CASE(DateFormat, COL(DateFormat, Format)));
    CheckTable(DbFile(), KEYED_CASE(TimeFormat, COL(TimeFormat, Format)));
    CheckTable(DbFile(), KEYED_CASE(TemperatureUnit, COL(TemperatureUnit, Value)));
    CheckTable(DbFile(), KEYED_CASE(InstrumentType, COL(InstrumentType, Type)));
    CheckTable(DbFile(), KEYED_CASE(PageFormat, COL(PageFormat, Name), COL(PageFormat, Orientation)));
    CheckTable(DbFile(), KEYED_CASE(PageParam, COL(PageParam, REF_PageFormatId), COL(PageParam, Width),
                                    COL(PageParam, Height), COL(PageParam, MarginLeft), COL(PageParam, MarginRight),
                                    COL(PageParam, MarginTop), COL(PageParam, MarginBottom),
                                    COL(PageParam, HeaderHeight), COL(PageParam, FooterHeight),
                                    COL(PageParam, HeaderBottomMargin), COL(PageParam, ObjSpacing)));
    // Sixteen columns, many of them small numbers of similar meaning, where a swap is easily
    // overlooked; the value taken from the position makes it visible.
    CheckTable(DbFile(), KEYED_CASE(Font, COL(Font, Name), COL(Font, Description), COL(Font, Height), COL(Font, Width),
                                    COL(Font, Escapement), COL(Font, Orientation), COL(Font, Weight),
                                    COL(Font, Italic), COL(Font, Underline), COL(Font, StrikeOut), COL(Font, Charset),
                                    COL(Font, OutPrecision), COL(Font, ClipPrecision), COL(Font, Quality),
                                    COL(Font, PitchAndFamily), COL(Font, FaceName)));
}
