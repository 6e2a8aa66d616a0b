// The soundness check of an opened database file: SQLite's integrity check (its quick check for a
// large file) and the tables the library reads.
#include "Check.h"

#include "LayoutTables.h"

#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>

namespace VESKDB_NS {

namespace {

// At most this many faults of the check are named; one is enough to refuse the file.
constexpr int kCheckFaults = 3;

// Files up to this size get SQLite's full integrity check; larger ones its quick check. Only the
// full check compares every index with its table's rows, so a copy whose flipped bits left an
// index out of step with a layout row (lookups by that index then miss or find the wrong row)
// passes the quick check. The full check costs about six times the quick check: 4 ms for the
// shipped 0.4 MB template, about 0.6 s for a 35 MB file of 200,000 indexed rows. A configuration
// database with hundreds of profiles stays a few MB, so every real file gets the full check;
// only a file grown past any real use keeps the start quick with the quick check.
constexpr long long kFullCheckBytes = 32LL * 1024 * 1024;

// The value of a PRAGMA that answers one number; -1 when it gives none.
long long PragmaNumber(OdbcConnection& connection, const char* pragma)
{
    OdbcStatement st(connection);
    st.ExecDirect(pragma);
    SQLBIGINT value = 0;
    SQLLEN indicator = 0;
    st.BindCol(1, SQL_C_SBIGINT, &value, sizeof value, &indicator);
    if (!st.Fetch() || indicator == SQL_NULL_DATA || value < 0) return -1;
    return value;
}

// The size of the file `connection` reads, from SQLite's page count and size; -1 when unknown.
long long DatabaseBytes(OdbcConnection& connection)
{
    const long long pages = PragmaNumber(connection, "PRAGMA page_count");
    const long long pageBytes = PragmaNumber(connection, "PRAGMA page_size");
    return pages < 0 || pageBytes < 0 ? -1 : pages * pageBytes;
}

// "" when the file on disk holds every page SQLite reads from it. SQLite reads a file cut inside
// its last page as if the missing bytes were zeros: the last row there changes (a layout row's
// "Trend.Setpoint" read "Trend.Setpoin") while every structure the integrity check looks at
// stays sound. A file that is no whole number of pages, or holds fewer than the pages it is read
// as, was cut short or written to by something other than SQLite.
std::string SizeFault(OdbcConnection& connection)
{
    const std::string path = platform::odbc::SqliteMainFile(connection.GetConnectionHandle());
    if (path.empty()) return {};  // a database in memory has no file to be cut
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    const long long pageBytes = PragmaNumber(connection, "PRAGMA page_size");
    const long long expected = DatabaseBytes(connection);
    const long long bytes = static_cast<long long>(info.st_size);
    if (pageBytes <= 0 || expected < 0) return {};
    if (bytes % pageBytes == 0 && bytes >= expected) return {};
    return "the file is " + std::to_string(bytes) + " bytes long, not the " + std::to_string(expected / pageBytes) +
           " whole pages of " + std::to_string(pageBytes) + " bytes it is read as: it was cut short or written over";
}

// The faults the integrity check (the quick check above kFullCheckBytes) finds, joined by "; ",
// else the file's size fault; "" when the file is sound. Throws OdbcException when the file cannot be read at all
// (not a database, locked, unreadable).
std::string CheckFaults(OdbcConnection& connection)
{
    const long long bytes = DatabaseBytes(connection);
    const bool full = bytes >= 0 && bytes <= kFullCheckBytes;
    OdbcStatement st(connection);
    st.ExecDirect(std::string(full ? "PRAGMA integrity_check(" : "PRAGMA quick_check(") + std::to_string(kCheckFaults) + ")");
    char line[1024] = {};
    SQLLEN indicator = 0;
    st.BindCol(1, SQL_C_CHAR, line, sizeof line, &indicator);
    std::string faults;
    while (st.Fetch()) {
        const std::string text = indicator == SQL_NULL_DATA ? std::string() : std::string(line);
        if (text == "ok") continue;
        if (!faults.empty()) faults += "; ";
        faults += text;
    }
    if (faults.empty()) faults = SizeFault(connection);
    return faults;
}

// "" when every column the library reads of T's table is there; else the table and the driver's
// word on what is missing.
template <class T>
std::string TableFault(OdbcConnection& connection)
{
    try {
        OdbcStatement st(connection);
        st.ExecDirect(SelectStatement<T>() + " where 0");
        return std::string();
    } catch (const OdbcException& e) {
        return std::string("table ") + Table<T>().name + ": " + e.what();
    }
}

template <class... T>
std::string FirstTableFault(OdbcConnection& connection)
{
    std::string fault;
    ((fault.empty() ? (void)(fault = TableFault<T>(connection)) : (void)0), ...);
    return fault;
}

}  // namespace

std::string TableFaults(OdbcConnection& connection)
{
    return FirstTableFault<ApplianceInstrument, ApprovalInfo, ControllerOffset, DataSource, EnergyTrend,
                           EnergyTrendLine, Engineer, EquipClass, EquipClassTemperatureRange, LogoParam, Setpoint,
                           SetupNote, TcCorrection, TestInstrument, ThermalImage, Thermocouple, TrendLine,
#if VESKDB_SCHEMA >= 200
                           XTcComparision, VeFooterRightText,
#endif
                           Profile, CentralDbInfo, ConfigParam, DbInfo, GeneratedReport, GlobalSetupNote,
                           LastStartData, ReportParam, DateFormat, TimeFormat, TemperatureUnit, InstrumentType,
                           PageFormat, PageParam, Font, VeReportElement, VeTextParam, VeTable, VeTableTitle,
                           VeTableColHeader, VeBlockTable, VeBlockTableTitle, VeBlockHeaderCell,
                           VeBlockCellUnion, VePageHeader, VePageHeaderLine, VePageNumber, VeFooterLeft,
                           VeFooterCenter, VeFooterRight, VeFrontPageLogo, VeFrontPageTitleLine,
                           VeFrontPageReportName, VeFrontPageInfoBlock, VeFrontPageInfoLine, VeResult,
                           VeApprovalInfo, VeApproval, VeDeclaration, VeDeclarationLine, VeAppliancePicture,
                           VeThermalImageTable, VeThermalImage, VeTrend>(connection);
}

#if VESKDB_SCHEMA >= 200
int FileUpgradeStep(OdbcConnection& connection)
{
    OdbcStatement st(connection);
    st.ExecDirect("PRAGMA user_version");
    int value = 0;
    SQLLEN indicator = 0;
    st.BindCol(1, SQL_C_LONG, &value, sizeof value, &indicator);
    if (!st.Fetch() || indicator == SQL_NULL_DATA) throw OdbcException("The database file gives no upgrade step");
    return static_cast<int>(value);
}
#endif

namespace {

// The faults of the file `connection` reads: SQLite's check's, else the first table's; "" when it
// is sound. The tables of a file at another upgrade step than the program's last are left to the
// upgrade, which checks them after its steps (an older file may lack a column a later step adds).
std::string Faults(OdbcConnection& connection)
{
    std::string problem;
    try {
        problem = CheckFaults(connection);
#if VESKDB_SCHEMA >= 200
        if (problem.empty() &&
            FileUpgradeStep(connection) != static_cast<int>(DbShippedUpgradeSteps().size()))
            return problem;
#endif
    } catch (const OdbcException& e) {
        problem = e.what();
    }
    if (problem.empty()) problem = TableFaults(connection);
    return problem;
}

}  // namespace

int DbCheckDatabase(std::string* problem)
{
    if (problem == nullptr) return 4;
    problem->clear();
    return Guarded([&] {
        DbLock lock(DbMutex());
        *problem = Faults(GetDbConnection());
        return problem->empty() ? 0 : 8;
    });
}

int DbCheckFile(const std::string& path, std::string* problem)
{
    if (problem == nullptr) return 4;
    problem->clear();
    return Guarded([&] {
        DbLock lock(DbMutex());
        // A connection of its own: the shared one, open or not, stays as it is.
        OdbcConnection connection;
        try {
            connection.Connect(FileConnectionString(path));
        } catch (const OdbcException& e) {
            *problem = e.what();
            return 8;
        }
        *problem = Faults(connection);
        return problem->empty() ? 0 : 8;
    });
}

}  // namespace VESKDB_NS
