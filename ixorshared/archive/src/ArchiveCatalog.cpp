// What the archive says about itself: value tables, dataset time bases and area zones.
#include "brauvik/ArchiveCatalog.h"

#include "brauvik/ArchiveDatabase.h"

#include <cmath>

namespace brauvik {
namespace {

// UseDST is a number or a yes/no column (true is -1 there): any non-zero value observes it.
std::uint8_t DstFlag(const std::optional<double>& value)
{
    return value && std::trunc(*value) != 0.0 ? 1 : 0;
}

// Reads four neighbouring columns in the order offset, start rule, end rule, flag, beginning at
// column first. ReadTimeData passes 1 and LoadTimeBase passes 2, as its area name comes first, so
// both SELECT lists must keep this order. NULL becomes 0, an empty rule or flag 0; BaseYear and
// TicksPerSecond are left alone.
void ReadZone(ArchiveQuery& query, ArchiveTimeData& time, int first)
{
    time.TimezoneOffset = query.Number(first).value_or(0.0);
    time.DSTStartRule = query.Text(first + 1).value_or("").substr(0, 255);
    time.DSTEndRule = query.Text(first + 2).value_or("").substr(0, 255);
    time.UseDST = DstFlag(query.Number(first + 3));
}

}  // namespace

// Gives nullopt when there is no connection or the catalog call itself fails, which differs from
// an empty list: that one means the call worked but named no table.
std::optional<std::vector<std::string>> ListTables(SQLHDBC database)
{
    if (database == nullptr) return std::nullopt;
    try {
        platform::odbc::Statement statement(database);
        statement.Tables("'TABLE'");
        std::vector<std::string> names;
        char name[256];
        SQLLEN indicator = 0;
        // Column 3 of the SQLTables result is TABLE_NAME. The buffer is bound once and each Fetch
        // overwrites it, so a name has to be copied out before the next row.
        statement.BindCol(3, SQL_C_CHAR, name, sizeof name, &indicator);
        for (;;) {
            try {
                if (!statement.Fetch()) break;
            } catch (const platform::odbc::Error&) {
                // An error in the middle of the list ends it like the last row does: the names
                // read so far are still returned.
                break;
            }
            // For a NULL name the driver does not fill the buffer, which may still hold the text
            // of the row before.
            if (indicator != SQL_NULL_DATA) names.emplace_back(name);
        }
        return names;
    } catch (const platform::odbc::Error&) {
        return std::nullopt;
    }
}

// Appends to out without clearing it and returns how many names this call added. The result is 0
// for a null argument and -1 for an ODBC error; names appended before the error stay in out.
int ListColumns(SQLHDBC database, const std::string& table, std::vector<std::string>* out)
{
    if (database == nullptr || out == nullptr) return 0;
    // The table argument of SQLColumns is a search pattern: escape its wildcards and the escape
    // character itself, so "Area_1" never matches "AreaX1".
    std::string pattern;
    // For example, the table name A_1% becomes the pattern A\_1\%.
    for (char c : table) {
        if (c == '\\' || c == '_' || c == '%') pattern += '\\';
        pattern += c;
    }
    int count = 0;
    try {
        platform::odbc::Statement statement(database);
        statement.Columns(pattern);
        char name[512];
        SQLLEN indicator = 0;
        // Column 4 of the SQLColumns result is COLUMN_NAME.
        statement.BindCol(4, SQL_C_CHAR, name, sizeof name, &indicator);
        while (statement.Fetch()) {
            if (indicator == SQL_NULL_DATA) continue;
            out->emplace_back(name);
            ++count;
        }
    } catch (const platform::odbc::Error&) {
        return -1;
    }
    return count;
}

// Needs a row in both tables: a dataset without its area row gives nullopt, not a time base with a
// default zone.
std::optional<ArchiveTimeData> ReadTimeData(SQLHDBC database, const std::string& area, const std::string& dataset)
{
    if (database == nullptr) return std::nullopt;
    ArchiveTimeData time;
    try {
        ArchiveQuery base(database, "SELECT BaseYear, TicksPerSecond FROM DatasetDetails WHERE AreaName=? AND DatasetName=?",
                          {area, dataset});
        if (!base.Next()) return std::nullopt;
        time.BaseYear = static_cast<std::int32_t>(base.Integer(1).value_or(0));
        // NULL becomes 0, the tick rate for which the tick conversions give nullopt.
        time.TicksPerSecond = static_cast<std::uint16_t>(base.Integer(2).value_or(0));
        ArchiveQuery zone(database, "SELECT TimezoneOffset, DSTStartRule, DSTEndRule, UseDST FROM AreaDetails WHERE AreaName=?",
                          {area});
        if (!zone.Next()) return std::nullopt;
        ReadZone(zone, time, 1);
    } catch (const platform::odbc::Error&) {
        return std::nullopt;
    }
    return time;
}

// Joins the two tables in memory: the first query makes one record per dataset, the second spreads
// each area's zone over that area's records. A dataset whose area has no row keeps the zone
// defaults of ArchiveTimeData.
std::optional<std::vector<TimeBaseRecord>> LoadTimeBase(SQLHDBC database)
{
    if (database == nullptr) return std::nullopt;
    std::vector<TimeBaseRecord> table;
    try {
        ArchiveQuery datasets(database, "SELECT AreaName, DatasetName, BaseYear, TicksPerSecond FROM DatasetDetails");
        while (datasets.Next()) {
            TimeBaseRecord record;
            record.area = datasets.Text(1).value_or("");
            record.dataset = datasets.Text(2).value_or("");
            record.time.BaseYear = static_cast<std::int32_t>(datasets.Integer(3).value_or(0));
            record.time.TicksPerSecond = static_cast<std::uint16_t>(datasets.Integer(4).value_or(0));
            table.push_back(std::move(record));
        }
        ArchiveQuery areas(database, "SELECT AreaName, TimezoneOffset, DSTStartRule, DSTEndRule, UseDST FROM AreaDetails");
        while (areas.Next()) {
            const auto area = areas.Text(1);
            if (!area) continue;
            ArchiveTimeData zone;
            // The zone is read into a temporary and copied field by field, because assigning the
            // whole structure would wipe the base year and tick rate set by the first query.
            ReadZone(areas, zone, 2);
            for (TimeBaseRecord& record : table) {
                // No early exit after a match, since several datasets can share one area.
                if (record.area != *area) continue;
                record.time.TimezoneOffset = zone.TimezoneOffset;
                record.time.DSTStartRule = zone.DSTStartRule;
                record.time.DSTEndRule = zone.DSTEndRule;
                record.time.UseDST = zone.UseDST;
            }
        }
    } catch (const platform::odbc::Error&) {
        // Unlike ListTables, an error here discards everything, so no caller gets a table with
        // some zones still unset.
        return std::nullopt;
    }
    return table;
}

// Compares both names exactly, case included, and returns the first match. The pointer refers into
// table and is valid only while that vector lives and is not changed.
const TimeBaseRecord* FindTimeBase(const std::vector<TimeBaseRecord>& table, const std::string& area,
                                   const std::string& dataset)
{
    for (const TimeBaseRecord& record : table)
        if (record.area == area && record.dataset == dataset) return &record;
    return nullptr;
}

}  // namespace brauvik
