// The archive plug-ins' history-file provider over the history-file SQL layer.
#include "brauvik/QuvoBrowser.h"
#include "brauvik/QuvoProvider.h"
#include "brauvik/StoredTime.h"

#include "QuvoSqlInternal.h"
#include "quvosql/QuvoSql.h"

#include "platform/systemtime.h"
#include "platform/text.h"
#include "platform/diagnostics.h"

#include <cstdio>
#include <cstdlib>

namespace brauvik {
namespace {

// Answers the archive plug-ins' requests for values, areas, batches, ranges and clocks by running
// SQL on a history folder. Attach() only stores the folder, so it has to come before the reads.
// Each method that queries opens a database of its own for the call, and the rows are gone before
// it closes. ReadValues() builds a query from the request and passes it to RunValueQuery(), while
// ListAreas() and, through it, SplitAreaGroup() rest on RunTextQuery(). Failures come back as
// result codes, and a failed query also leaves a diagnostic.
constexpr int kNotAvailable = 101;
constexpr int kNoConnection = 2300;
// For a request no query can be made from, and for a group that GetGroupClock() does not find.
constexpr int kNoQuery = 3;
constexpr std::size_t kTextColumnBytes = 254;  // a 255-byte text buffer

constexpr char kAreasQuery[] = "SELECT DISTINCT AreaName FROM Areas ORDER BY AreaName ASC";
// Ends in WHERE, so a user of it must append at least one condition. The joins go from batch to
// group to area, so a batch linked to two groups would yield two rows.
constexpr char kBatchJoins[] =
    " FROM Batches JOIN BatchGroups ON Batches.BatchId = BatchGroups.BatchId JOIN Groups ON BatchGroups.GroupId = "
    "Groups.GroupId JOIN AreaGroups ON AreaGroups.GroupId = Groups.GroupId JOIN Areas ON Areas.AreaId = "
    "AreaGroups.AreaId WHERE ";

// The table's times are its groups' clock times, which no zone of the PC's may move (a time the
// PC skips would come back an hour on): a time is carried as the milliseconds since 1970 of its
// calendar fields as they stand.
constexpr std::int64_t kUnixEpochMs1601 = std::int64_t{134774} * 86400000;

// "%Y-%m-%d %H:%M:%S" of whole seconds since 1970 of the calendar fields.
std::optional<std::string> LocalSecondsText(std::int64_t seconds)
{
    // Seconds outside the convertible range give no text, which BuildValueQuery turns into
    // kNoQuery. 86400 becomes "1970-01-02 00:00:00".
    const auto local = platform::FromUnixSeconds(seconds);
    if (!local) return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", local->wYear, local->wMonth, local->wDay,
                  local->wHour, local->wMinute, local->wSecond);
    return std::string(text);
}

// Removes blanks only, not tabs or line ends. A name made of blanks becomes empty, which
// GetBatches() checks for after the trim.
std::string TrimRight(std::string text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A timestamp column's text as calendar fields with its milliseconds.
std::optional<SYSTEMTIME> TimestampFields(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    const auto ms = quvosql::ParseTimeText(*text);
    // Text that does not parse is treated like a missing value, so callers need only one test.
    if (!ms) return std::nullopt;
    return platform::FromMillis1601(*ms);
}

// TimestampToMs: 0 with result 3 for a missing or invalid timestamp.
int TimestampToMs(const std::optional<SYSTEMTIME>& ts, std::int64_t* out)
{
    *out = 0;
    // Years from 1900 pass, so the result can be negative: 1969-12-31 23:59:59 gives -1000.
    if (!ts || ts->wDay < 1 || ts->wDay > 31 || ts->wMonth < 1 || ts->wMonth > 12 || ts->wYear < 1900) return 3;
    // Catches what the ranges above let through, such as 30 February.
    if (!platform::IsValidSystemTime(*ts)) return 3;
    *out = platform::ToMillis1601(*ts) - kUnixEpochMs1601;
    return 0;
}

// The calendar fields of such milliseconds.
std::optional<SYSTEMTIME> FieldsOfMs(std::int64_t ms)
{
    // The inverse of TimestampToMs: 0 gives 1970-01-01 00:00:00.
    return platform::FromMillis1601(ms + kUnixEpochMs1601);
}

// A time value as the archive plug-ins show one ("%d/%m/%Y %H:%M:%S", ".mmm" when not on a whole
// second), of the calendar fields.
std::optional<std::string> FieldsValueText(std::int64_t ms)
{
    const auto t = FieldsOfMs(ms);
    if (!t) return std::nullopt;
    char text[48];
    // 1500 is shown as "01/01/1970 00:00:01.500" and 2000 as "01/01/1970 00:00:02".
    if (t->wMilliseconds > 0)
        std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u:%02u.%03u", t->wDay, t->wMonth, t->wYear, t->wHour,
                      t->wMinute, t->wSecond, t->wMilliseconds);
    else
        std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u:%02u", t->wDay, t->wMonth, t->wYear, t->wHour,
                      t->wMinute, t->wSecond);
    return std::string(text);
}

// A missing timestamp becomes a structure of zeros. The day of the week is cleared as well, so
// callers must not read it.
SYSTEMTIME TimestampToSystemTime(const std::optional<SYSTEMTIME>& ts)
{
    SYSTEMTIME out{};
    if (!ts) return out;
    out = *ts;
    out.wDayOfWeek = 0;
    return out;
}

class SqlQuvoProvider final : public CQuvoDataProvider {
public:
    // Does not touch the folder: a wrong one shows up only in the first call that queries it.
    int Attach(const std::string& folder) override
    {
        folder_ = folder;
        return 0;
    }

    // Tests by really opening the folder, catalogue included, and lets the connection go on
    // return. It uses its argument, not the attached folder.
    bool CanOpen(const std::string& folder) override
    {
        CQuvoDatabase database;
        return database.Open(folder) != nullptr;
    }

    // For a point the folder is opened twice in turn: once to list the areas that split the table
    // name, once for the values.
    int ReadValues(TagReadRequest& request) override
    {
        std::string sql;
        std::vector<QueryParam> params;
        const int built = BuildValueQuery(request, sql, params);
        if (built != 0) return built;
        // A point's samples carry the history's own time (column 3): the instant each was
        // recorded at, which the hour a clock goes back does not repeat.
        return RunValueQuery(sql, params, request, request.table != "Batches");
    }

    // Runs a caller's own SQL. Column 1 must be the time; column 3 is not taken as a recorded
    // time, since only ReadValues() knows its query has one.
    int RunQuery(const std::string& sql, const std::vector<QueryParam>& params, TagReadRequest& request) override
    {
        return RunValueQuery(sql, params, request);
    }

    // Collects column 1 of the rows, leaving out NULLs and cutting long texts. With a null out the
    // query still runs and only its result code counts. Rows added before a failure stay in the
    // list.
    int RunTextQuery(const std::string& sql, const std::vector<QueryParam>& params, std::vector<std::string>* out) override
    {
        CQuvoDatabase database;
        SqlConnection* connection = database.Open(folder_);
        if (connection == nullptr) return kNoConnection;
        try {
            auto rows = connection->Query(sql, params);
            while (NextOrEnd(*rows)) {
                if (const auto text = rows->Text(1); text && out != nullptr)
                    out->emplace_back(platform::Utf8Prefix(*text, kTextColumnBytes));
            }
        } catch (const std::runtime_error& e) {
            platform::DiagnosticF("history-file SQL: the query failed: %s\n", e.what());
            return kNotAvailable;
        }
        return 0;
    }

    // The shared path of ReadValues() and RunQuery(). The reader's lambdas tell ReadValueRecords
    // how to get a row's time and how to write a time as a value. "recorded" may be true only if
    // the query selects the history time as its third column.
    int RunValueQuery(const std::string& sql, const std::vector<QueryParam>& params, TagReadRequest& request,
                      bool recorded = false)
    {
        CQuvoDatabase database;
        SqlConnection* connection = database.Open(folder_);
        if (connection == nullptr) return kNotAvailable;
        ValueRowReader reader{
            [](SqlRows& rows) -> std::optional<std::int64_t> {
                const auto text = rows.Text(1);
                if (!text) return std::nullopt;
                std::int64_t ms = 0;
                // The result code is ignored on purpose of the default: a time that cannot be read
                // leaves ms at 0, while a NULL time gives no value at all.
                TimestampToMs(TimestampFields(text), &ms);
                return ms;
            },
            [](std::int64_t, std::int64_t rowMs) -> std::optional<std::string> { return FieldsValueText(rowMs); }};
        if (recorded) {
            reader.rowRecorded = [](SqlRows& rows) -> std::optional<std::int64_t> {
                std::int64_t ms = 0;
                // Unlike the row time, an unreadable history time gives no value, so it cannot
                // pass for 1970.
                if (TimestampToMs(TimestampFields(rows.Text(3)), &ms) != 0) return std::nullopt;
                return ms;
            };
        }
        try {
            auto rows = connection->Query(sql, params);
            ReadValueRecords(*rows, reader, request);
        } catch (const std::runtime_error& e) {
            platform::DiagnosticF("history-file SQL: the query failed: %s\n", e.what());
            return kNotAvailable;
        }
        return 0;
    }

    // The combined name is divided with the help of the folder's area names, so a folder whose
    // areas cannot be listed gives 3 and leaves both outputs alone.
    int SplitAreaGroup(const std::string& text, std::string& area, std::string& group) override
    {
        std::vector<std::string> areas;
        if (ListAreas(&areas) != 0) return 3;
        SplitAtArea(text, areas, area, group);
        return 0;
    }

    int ListAreas(std::vector<std::string>* out) override
    {
        const int rc = RunTextQuery(kAreasQuery, {}, out);
        // Folds the separate connection code of RunTextQuery() into one, so callers see either 0
        // or kNotAvailable.
        return rc == 0 ? 0 : kNotAvailable;
    }

    // With an area, lists the batches of that area and group under their plain names. With an
    // empty area it lists all batches that have an area and group, ignores the group argument and
    // puts both names in front of the batch name.
    int GetBatches(const std::string& area, const std::string& group, std::vector<QuvoBatchInfo>* out) override
    {
        const bool filtered = !area.empty();
        std::string sql;
        std::vector<QueryParam> params;
        if (filtered) {
            sql = std::string("SELECT Batches.BatchName, Batches.StartTime, Batches.EndTime") + kBatchJoins +
                  "Areas.AreaName = ? AND Groups.GroupName = ? AND Batches.BatchName IS NOT NULL AND Areas.AreaName IS "
                  "NOT NULL AND Groups.GroupName IS NOT NULL";
            params = {area, group};
        } else {
            sql = std::string("SELECT Batches.BatchName, Batches.StartTime, Batches.EndTime, Areas.AreaName, "
                              "Groups.GroupName") +
                  kBatchJoins + "Areas.AreaName IS NOT NULL AND Groups.GroupName IS NOT NULL";
        }
        CQuvoDatabase database;
        SqlConnection* connection = database.Open(folder_);
        if (connection == nullptr) return kNotAvailable;
        try {
            auto rows = connection->Query(sql, params);
            while (NextOrEnd(*rows)) {
                // A row without a name is no batch of its own (it must not take the name before it).
                std::string name(platform::Utf8Prefix(rows->Text(1).value_or(""), kTextColumnBytes));
                if (name.empty()) continue;
                if (filtered) {
                    name = TrimRight(name);
                } else {
                    // Only the unfiltered query selects columns 4 and 5. Area "Kiln", group "Zone
                    // 1" and batch "B7" give "Kiln->Zone 1->B7".
                    name = std::string(platform::Utf8Prefix(rows->Text(4).value_or(""), kTextColumnBytes)) + "->" +
                           std::string(platform::Utf8Prefix(rows->Text(5).value_or(""), kTextColumnBytes)) + "->" + name;
                }
                const auto start = TimestampFields(rows->Text(2));
                const auto end = TimestampFields(rows->Text(3));
                QuvoBatchInfo batch;
                batch.name = std::move(name);
                std::int64_t ms = 0;
                TimestampToMs(start, &ms);
                // Whole seconds, the fraction cut off: 1500 ms becomes 1. A batch without an end
                // time gets 0 here and zeros in endTime.
                batch.start = static_cast<double>(ms / 1000);
                TimestampToMs(end, &ms);
                batch.end = static_cast<double>(ms / 1000);
                batch.startTime = TimestampToSystemTime(start);
                batch.endTime = TimestampToSystemTime(end);
                // The name is tested again because trimming may have emptied it. A start or end
                // before 1970 comes out negative, for example -2 for 23:59:58 on the last day of
                // 1969, and drops the batch.
                if (!batch.name.empty() && batch.start >= 0 && batch.end >= 0 && out != nullptr) out->push_back(std::move(batch));
            }
        } catch (const std::runtime_error& e) {
            platform::DiagnosticF("history-file SQL: the batches cannot be read: %s\n", e.what());
            return kNotAvailable;
        }
        return 0;
    }

    // Gives the group's first and last sample times and its sample interval in milliseconds. Any
    // of the outputs may be null. The range is written before the interval is looked for, so
    // kNotAvailable can come back with first and last already filled.
    int GetGroupAvailability(const std::string& area, const std::string& group, SYSTEMTIME* first, SYSTEMTIME* last,
                             int* interval) override
    {
        CQuvoDatabase database;
        SqlConnection* connection = database.Open(folder_);
        if (connection == nullptr) return kNotAvailable;
        try {
            auto range = connection->Query(
                "SELECT MIN( Time ), MAX( Time ) FROM HistValuesData WHERE AreaName=? AND GroupName=? ", {area, group});
            if (range->Next()) {
                const auto low = range->Text(1), high = range->Text(2);
                // A group without samples gives one row of NULLs: no row.
                if (low && high) {
                    std::int64_t lowMs = 0, highMs = 0;
                    TimestampToMs(TimestampFields(low), &lowMs);
                    TimestampToMs(TimestampFields(high), &highMs);
                    if (first != nullptr) *first = FieldsOfMs(lowMs).value_or(SYSTEMTIME{});
                    if (last != nullptr) *last = FieldsOfMs(highMs).value_or(SYSTEMTIME{});
                }
            }
            // Each result set is released before the next query starts.
            range.reset();
            // In SQLite a plain column beside a single MIN() takes its value from the row holding
            // the minimum, so Descriptor names the point of the earliest sample.
            auto firstSample = connection->Query(
                "SELECT MIN(Time), Descriptor FROM HistValuesData WHERE AreaName=? AND GroupName=?", {area, group});
            if (!firstSample->Next()) return kNotAvailable;
            const auto t0 = firstSample->Text(1);
            const auto descriptor = firstSample->Text(2);
            firstSample.reset();
            // Without samples the aggregate still returns a row, but of NULLs.
            if (!t0 || !descriptor) return kNotAvailable;
            // The time after which the next sample is looked for goes in as the text the table
            // gave, milliseconds and all.
            const auto next = [&](const std::string& after) -> std::optional<std::string> {
                // Finds the following sample of the same point. The strict ">" keeps the sample
                // just found from being returned again, and the fixed Descriptor keeps other
                // points' samples out.
                auto rows = connection->Query(
                    "SELECT MIN(Time) FROM HistValuesData WHERE AreaName=? AND GroupName=? AND Descriptor=? AND Time > ? ",
                    {area, group, *descriptor, after});
                if (!rows->Next()) return std::nullopt;
                return rows->Text(1);
            };
            const auto t1 = next(*t0);
            if (!t1) return kNotAvailable;
            const auto t2 = next(*t1);
            if (!t2) return kNotAvailable;
            std::int64_t ms1 = 0, ms2 = 0;
            TimestampToMs(TimestampFields(t1), &ms1);
            TimestampToMs(TimestampFields(t2), &ms2);
            // Measured from the second to the third sample, so the point needs three different
            // times. Samples at 10:00:00, 10:00:07 and 10:00:12 give 5000, not 7000.
            if (interval != nullptr) *interval = static_cast<int>(std::llabs(ms2 - ms1));
        } catch (const std::runtime_error& e) {
            platform::DiagnosticF("history-file SQL: the data range cannot be read: %s\n", e.what());
            return kNotAvailable;
        }
        return 0;
    }

    // Loads the group's zone settings from the Groups table and asks the zone for its clock over
    // the given span. Only the first matching row is used.
    int GetGroupClock(const std::string& area, const std::string& group, std::int64_t fromMs, std::int64_t toMs,
                      platform::RecordingClock* out) override
    {
        CQuvoDatabase database;
        SqlConnection* connection = database.Open(folder_);
        if (connection == nullptr) return kNotAvailable;
        try {
            auto rows = connection->Query(
                "SELECT Groups.TimeZoneOffset, Groups.DstStartRule, Groups.DstEndRule, Groups.UseDst FROM Groups JOIN "
                "AreaGroups ON AreaGroups.GroupId = Groups.GroupId JOIN Areas ON Areas.AreaId = AreaGroups.AreaId "
                "WHERE Areas.AreaName = ? AND Groups.GroupName = ?",
                {area, group});
            if (!rows->Next()) return kNoQuery;
            // NULL settings fall back to empty rules, offset 0 and no daylight saving.
            const std::string start = rows->Text(2).value_or(""), end = rows->Text(3).value_or("");
            QuvoDirect::GroupZone zone;
            zone.Load(static_cast<std::int32_t>(rows->Integer(1).value_or(0)), platform::Utf8ToUtf16(start),
                      platform::Utf8ToUtf16(end), rows->Integer(4).value_or(0) != 0);
            if (out != nullptr) *out = zone.Clock(fromMs, toMs);
        } catch (const std::runtime_error& e) {
            platform::DiagnosticF("history-file SQL: the group's zone cannot be read: %s\n", e.what());
            return kNotAvailable;
        }
        return 0;
    }

private:
    // Fills the SQL and its parameters, or returns kNoQuery. The parameters must stand in the
    // order of the "?" marks, since they are bound by position.
    int BuildValueQuery(const TagReadRequest& request, std::string& sql, std::vector<QueryParam>& params)
    {
        // The bounds are cut to whole seconds, so 1500 ms becomes 1. A bound from -999 to 999 ms
        // becomes 0 and counts as not set.
        const std::int64_t from = request.fromMs / 1000, to = request.toMs / 1000;
        if (from == 0 || to == 0) return kNoQuery;
        const auto fromText = LocalSecondsText(from), toText = LocalSecondsText(to);
        if (!fromText || !toText) return kNoQuery;
        if (request.table != "Batches") {
            std::string area, group;
            if (SplitAreaGroup(request.table, area, group) != 0) return kNoQuery;
            // HistoryTime has to stay third, where RunValueQuery() reads the recorded time.
            // Status=0 lets only good samples through.
            sql = "SELECT Time, Value, HistoryTime FROM HistValuesData WHERE AreaName=? AND GroupName=? AND "
                  "Descriptor=? AND Status=0 AND Time >= ? AND Time <= ? ORDER BY Time Asc ";
            params = {area, group, request.column, *fromText, *toText};
            return 0;
        }
        // The column name is the only name that cannot be bound: it must stand as a name.
        const auto column = QuotedIdentifier(request.column);
        // A column name that cannot be quoted ends the request here and never reaches the SQL
        // text.
        if (!column) return kNoQuery;
        // StartTime is a TEXT column, so SQLite compares it with the bounds as strings; this works
        // as a time order only with the year first and zero-padded fields.
        sql = "SELECT StartTime, " + *column + " FROM Batches WHERE StartTime >= ? AND StartTime <= ? ORDER BY StartTime Asc ";
        params = {*fromText, *toText};
        return 0;
    }

    std::string folder_;
};

}  // namespace

// The provider starts with an empty folder; call Attach() before any reading method.
std::unique_ptr<CQuvoDataProvider> MakeQuvoDataProvider()
{
    return std::make_unique<SqlQuvoProvider>();
}

}  // namespace brauvik
