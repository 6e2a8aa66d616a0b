// Archive history plug-in: tag values, batches, data availability and data analysis.
#include "BrauvikHda.h"

#include "brauvik/ArchiveDatabase.h"
#include "brauvik/BrowseTree.h"
#include "brauvik/StoredTime.h"

#include "platform/reading_gap.h"
#include "platform/systemtime.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace brauvik {
namespace {

constexpr char kBatchTable[] = "BatchDetails";
constexpr int kEmptyArgument = 13;
constexpr int kTimeDataUnreadable = 3201;

bool IsSet(const SYSTEMTIME& t)
{
    return t.wYear != 0;
}

std::int64_t Order(const SYSTEMTIME& t)
{
    return platform::ToMillis1601(t);
}

// Local calendar time of milliseconds since 1970, with its milliseconds; zero when unknown.
SYSTEMTIME LocalTime(std::int64_t ms)
{
    return LocalTimeOfMs(ms).value_or(SYSTEMTIME{});
}

// Milliseconds from 1601-01-01 to 1970-01-01, 134774 days: ms since 1970 to ms since 1601.
constexpr std::int64_t kUnixEpochMs1601 = std::int64_t{134774} * 86400000;

std::optional<std::int64_t> MsOfLocal(const SYSTEMTIME* t, bool withMilliseconds)
{
    if (t == nullptr) return std::nullopt;
    const auto seconds = LocalFieldsToSeconds(*t);
    if (!seconds) return std::nullopt;
    return *seconds * 1000 + (withMilliseconds ? t->wMilliseconds : 0);
}

// History files read through the provider carry their group's clock times, which the PC's zone
// must not move (a time the PC skips would come back an hour on): their milliseconds since 1970
// are those of the calendar fields as they stand.
std::optional<std::int64_t> MsOfFields(const SYSTEMTIME* t, bool withMilliseconds)
{
    if (t == nullptr || !platform::IsValidSystemTime(*t)) return std::nullopt;
    return platform::ToMillis1601(*t) - kUnixEpochMs1601 - (withMilliseconds ? 0 : t->wMilliseconds);
}

SYSTEMTIME FieldsOfMs(std::int64_t ms)
{
    return platform::FromMillis1601(ms + kUnixEpochMs1601).value_or(SYSTEMTIME{});
}

std::string TrimRight(std::string text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A row gives a sample when its value column holds something, and a number only when it is
// finite: a recorder may store infinity or not-a-number with a good status (an open input, an
// overflowing conversion), which is no temperature, as a bad status is none.
bool IsSample(const ValueRecord& record)
{
    if (std::holds_alternative<std::monostate>(record.value)) return false;
    const double* number = std::get_if<double>(&record.value);
    return number == nullptr || std::isfinite(*number);
}

// The value column and status column of a value-table request ("V3" gives "S3").
std::string StatusColumn(const std::string& valueColumn)
{
    return "S" + valueColumn.substr(1);
}

}  // namespace

std::optional<std::int64_t> IxorBrauvikHda_Impl::MsOfClock(const SYSTEMTIME* t, bool withMilliseconds) const
{
    return HistoryFileMode() ? MsOfFields(t, withMilliseconds) : MsOfLocal(t, withMilliseconds);
}

SYSTEMTIME IxorBrauvikHda_Impl::ClockOfMs(std::int64_t ms) const
{
    return HistoryFileMode() ? FieldsOfMs(ms) : LocalTime(ms);
}

bool IxorBrauvikHda_Impl::BatchTableDataset(std::string& area, std::string& dataset) const
{
    // A batch-table tag names no dataset; its rows are read with the first dataset of the archive.
    if (timeBase_.empty()) return false;
    area = timeBase_.front().area;
    dataset = timeBase_.front().dataset;
    return true;
}

std::optional<TagReadRequest> IxorBrauvikHda_Impl::MakeRequest(const std::string& tag, SQLHDBC database)
{
    TagReadRequest request;
    if (const std::size_t dot = tag.find('.'); dot != std::string::npos) {
        request.table = tag.substr(0, dot);
        request.column = tag.substr(dot + 1);
    }
    if (HistoryFileMode()) return request;
    if (request.table != kBatchTable) {
        request.column = "V" + request.column;
        request.table = "PVValues:" + request.table;
    }
    for (const PVTableInfo& table : tables_) {
        if (table.name == request.table) {
            request.time = table.time;
            return request;
        }
    }
    std::string area, dataset;
    if (request.table == kBatchTable) {
        if (!BatchTableDataset(area, dataset)) return std::nullopt;
    } else {
        OvlenBrowseGenerator tree;
        tree.Load(database);
        area = tree.GetAreaName(request.table);
        dataset = tree.GetDatasetName(request.table);
    }
    const auto time = ReadTimeData(database, area, dataset);
    if (!time) return std::nullopt;
    request.time = *time;
    return request;
}

std::optional<TagReadRequest> IxorBrauvikHda_Impl::ReadValues(const std::string& tag, const SYSTEMTIME* from,
                                                              const SYSTEMTIME* to)
{
    readFault_.reset();
    const auto fromMs = MsOfClock(from, true);
    const auto toMs = MsOfClock(to, true);
    if (!fromMs || !toMs) return std::nullopt;

    COvlenDatabase database;
    SQLHDBC handle = HistoryFileMode() ? nullptr : database.Open(databasePath_);
    if (!HistoryFileMode() && handle == nullptr) return std::nullopt;
    auto request = MakeRequest(tag, handle);
    if (!request) return std::nullopt;
    request->fromMs = *fromMs;
    request->toMs = *toMs;

    if (HistoryFileMode()) {
        if (quvo_->ReadValues(*request) != 0) return std::nullopt;
    } else {
        std::int32_t first = 0, last = 0;
        if (!TimeRangeOf(*request, first, last)) {
            LogLine("the time range of " + tag + " cannot be expressed in the archive's time base");
            return std::nullopt;
        }
        const auto column = QuotedColumn(request->table, request->column);
        const auto table = QuotedIdentifier(request->table);
        if (!column || !table) return std::nullopt;
        std::vector<QueryParam> params{first, last};
        if (request->table != kBatchTable) {
            const auto time = QuotedColumn(request->table, "T");
            const auto status = QuotedIdentifier(StatusColumn(request->column));
            if (!time || !status) return std::nullopt;
            queryText_ = "SELECT " + *time + ", " + *column + " FROM " + *table + " WHERE ( " + *status + "=0 OR " +
                         *status + "=16 ) AND [T] BETWEEN ? AND ? ;";
        } else {
            std::string area, dataset;
            if (!BatchTableDataset(area, dataset)) return std::nullopt;
            const auto start = QuotedColumn(request->table, "StartTime");
            if (!start) return std::nullopt;
            queryText_ = "SELECT " + *start + ", " + *column + " FROM " + *table +
                         " WHERE [StartTime] BETWEEN ? AND ? AND ([AreaName] = ?) AND ([ArchiveDataSetName] = ?);";
            params.emplace_back(area);
            params.emplace_back(dataset);
        }
        ExtractRecords(handle, queryText_, params, *request);
    }
    if (request->fetchFailed) {
        // What came before the failed fetch is not the period's data: a report made from it would
        // silently miss the rest. The source (archive file, or history folder) and the last row
        // read say where.
        HdaReadFault fault;
        fault.Kind = HdaFaultKind::Unreadable;
        fault.File = databasePath_;
        if (request->records.empty()) {
            fault.Time = FirstInstantOf(tag, *request, *from);
        } else {
            const auto newest = std::max_element(request->records.begin(), request->records.end(),
                                                 [](const ValueRecord& a, const ValueRecord& b) { return a.instantMs < b.instantMs; });
            fault.Time = newest->instantMs + kUnixEpochMs1601;
        }
        readFault_ = std::move(fault);
        return std::nullopt;
    }
    std::erase_if(request->records, [](const ValueRecord& r) { return !IsSample(r); });
    if (request->records.empty()) return std::nullopt;
    request->done = true;
    return request;
}

int IxorBrauvikHda_Impl::PrecacheTagValues(std::string tag, const SYSTEMTIME* from, const SYSTEMTIME* to)
{
    try {
        if (cache_.count(tag) != 0) return 0;
        const auto request = ReadValues(tag, from, to);
        NoteFault(tag);
        if (readFault_) return HDA_DATA_UNREADABLE;
        if (!request) return 101;
        // Each value with its sort keys, worked out once: its local time as FILETIME milliseconds,
        // and the instant it was recorded at (ms since 1601 UTC).
        struct Row {
            std::int64_t local;
            std::int64_t instant;
            DataValue value;
        };
        // A batch table's rows carry no instant of their own in history-file mode.
        const bool instants = !HistoryFileMode() || request->table != "Batches";
        const bool pcClock = !HistoryFileMode();
        LocalTimeCache clock;
        const auto clockTime = [&](std::int64_t ms) {
            return pcClock ? clock.LocalOf(ms).value_or(SYSTEMTIME{}) : FieldsOfMs(ms);
        };
        std::vector<Row> rows;
        rows.reserve(request->records.size());
        for (const ValueRecord& record : request->records) {
            DataValue value;
            value.Time = clockTime(record.timeMs);
            const double* number = std::get_if<double>(&record.value);
            value.Value = number != nullptr ? *number : 0.0;
            rows.push_back({Order(value.Time), record.instantMs + kUnixEpochMs1601, value});
        }
        // The rows come in no defined order. An archive's are put in the order they were recorded
        // first, so equal local times (the hour its area's clocks repeat) keep that order whatever
        // order the archive gives its rows in.
        CachedTag entry;
        if (instants) {
            const auto recorded = [](const Row& a, const Row& b) { return a.instant < b.instant; };
            if (!std::is_sorted(rows.begin(), rows.end(), recorded)) std::stable_sort(rows.begin(), rows.end(), recorded);
            entry.instants.reserve(rows.size());
            entry.numbers.reserve(rows.size());
            for (const Row& row : rows) {
                entry.instants.push_back(row.instant);
                entry.numbers.push_back(row.value.Value);
            }
        }
        const auto earlier = [](const Row& a, const Row& b) { return a.local < b.local; };
        if (!std::is_sorted(rows.begin(), rows.end(), earlier)) std::stable_sort(rows.begin(), rows.end(), earlier);
        entry.values.reserve(rows.size());
        entry.seconds.reserve(rows.size());
        for (const Row& row : rows) {
            entry.values.push_back(row.value);
            entry.seconds.push_back(pcClock ? clock.SecondsOf(row.value.Time).value_or(0)
                                            : MsOfFields(&row.value.Time, false).value_or(0) / 1000);
        }
        entry.zone = MakeZone(request->time);
        cache_.emplace(tag, std::move(entry));
        return 0;
    } catch (const std::exception& e) {
        LogLine("pre-reading " + tag + " failed: " + e.what());
        return 101;
    }
}

bool IxorBrauvikHda_Impl::GetRecordingClock(const std::string& tag, std::int64_t fromMs, std::int64_t toMs,
                                            platform::RecordingClock* out)
{
    if (out == nullptr) return false;
    if (HistoryFileMode()) {
        // The group's history files tell its zone.
        std::string area, group;
        if (tag.empty()) {
            if (!spanGroup_) return false;
            std::tie(area, group) = *spanGroup_;
        } else {
            if (cache_.count(tag) == 0) return false;
            if (quvo_->SplitAreaGroup(tag.substr(0, tag.find('.')), area, group) != 0 || group.empty()) return false;
        }
        return quvo_->GetGroupClock(area, group, fromMs, toMs, out) == 0;
    }
    const DstZone* zone = nullptr;
    if (tag.empty()) {
        if (spanZone_) zone = &*spanZone_;
    } else if (const auto it = cache_.find(tag); it != cache_.end()) {
        zone = &it->second.zone;
    }
    if (zone == nullptr) return false;
    // An area's offset is in days; its zone works in whole seconds.
    *out = zone->Clock(std::llround(zone->offset * 86400.0) * 1000, fromMs, toMs);
    return true;
}

int IxorBrauvikHda_Impl::ViewTagInstants(const std::string& tag, std::int64_t fromMs, std::int64_t toMs,
                                         HdaSampleSpan* out)
{
    if (out == nullptr) return HDA_TAG_NOT_PRECACHED;
    *out = HdaSampleSpan{};
    const auto it = cache_.find(tag);
    if (it == cache_.end()) return HDA_TAG_NOT_PRECACHED;
    // A tag whose readings carry no instant (a batch table's, read from history files): the
    // caller reads its local times.
    if (it->second.instants.empty() && !it->second.values.empty()) return HDA_TAG_NOT_PRECACHED;
    const std::vector<std::int64_t>& instants = it->second.instants;
    const auto first = std::lower_bound(instants.begin(), instants.end(), fromMs);
    const auto last = std::upper_bound(first, instants.end(), toMs);
    if (first == last) return 0;
    const auto offset = static_cast<std::size_t>(first - instants.begin());
    out->Times = instants.data() + offset;
    out->Values = it->second.numbers.data() + offset;
    out->Count = static_cast<std::size_t>(last - first);
    return 0;
}

std::int64_t IxorBrauvikHda_Impl::FirstInstantOf(const std::string& tag, const TagReadRequest& request,
                                                 const SYSTEMTIME& local) const
{
    // The clock's changes a couple of days either side hold any the local time may lie beside.
    constexpr std::int64_t kDayMs = 86400000;
    const std::int64_t fields = platform::ToMillis1601(local);
    platform::RecordingClock clock;
    if (HistoryFileMode()) {
        std::string area, group;
        if (quvo_->SplitAreaGroup(tag.substr(0, tag.find('.')), area, group) != 0 || group.empty() ||
            quvo_->GetGroupClock(area, group, fields - 2 * kDayMs, fields + 2 * kDayMs, &clock) != 0)
            return fields;
    } else {
        const DstZone zone = MakeZone(request.time);
        clock = zone.Clock(std::llround(zone.offset * 86400.0) * 1000, fields - 2 * kDayMs, fields + 2 * kDayMs);
    }
    return clock.InstantsOfLocal(fields).earlier;
}

void IxorBrauvikHda_Impl::NoteFault(const std::string& tag)
{
    pauses_.erase(tag);
    if (readFault_) {
        faults_[tag] = *readFault_;
    } else {
        faults_.erase(tag);
    }
}

bool IxorBrauvikHda_Impl::GetReadFault(const std::string& tag, HdaReadFault* out)
{
    const auto it = faults_.find(tag);
    if (it == faults_.end()) return false;
    if (out != nullptr) *out = it->second;
    return true;
}

int IxorBrauvikHda_Impl::GetTagValues(std::string tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                                      std::vector<DataValue>* values)
{
    const auto it = cache_.find(tag);
    if (it == cache_.end() || values == nullptr) return HDA_TAG_NOT_PRECACHED;
    const auto fromMs = MsOfClock(from, false);
    const auto toMs = MsOfClock(to, false);
    if (!fromMs || !toMs) return HDA_TAG_NOT_PRECACHED;
    const std::int64_t first = *fromMs / 1000, last = *toMs / 1000;
    const CachedTag& entry = it->second;
    for (std::size_t i = 0; i < entry.values.size(); ++i) {
        if (entry.seconds[i] > last) break;
        if (entry.seconds[i] >= first) values->push_back(entry.values[i]);
    }
    return 0;
}

int IxorBrauvikHda_Impl::GetBatchList(std::string instrument, std::string group, std::vector<BatchData>* batches)
{
    if (batches == nullptr) return kEmptyArgument;
    try {
        if (HistoryFileMode()) {
            // A batch of a group is a span of its recording: its clock is the source's from now.
            if (!instrument.empty()) spanGroup_.emplace(instrument, group);
            std::vector<QuvoBatchInfo> found;
            const int result = quvo_->GetBatches(instrument, group, &found);
            if (result == 0) {
                for (const QuvoBatchInfo& b : found)
                    if (!b.name.empty() && b.start >= 0 && b.end >= 0) batches->push_back({b.name, b.startTime, b.endTime});
            }
            return result;
        }
        COvlenDatabase database;
        SQLHDBC handle = database.Open(databasePath_);
        if (handle == nullptr) return 101;
        // The batches of an area's dataset are spans of its recording: its area's clock is the
        // source's from now, as after a read of its data span.
        if (!instrument.empty()) {
            spanZone_.reset();
            if (const TimeBaseRecord* record = FindTimeBase(timeBase_, instrument, group)) spanZone_ = MakeZone(record->time);
        }
        // The returned columns are named with their table: a column this archive lacks then fails
        // the query instead of reading back as its own name.
        std::string sql = "SELECT [BatchDetails].[BatchName], [BatchDetails].[AreaName], "
                          "[BatchDetails].[ArchiveDataSetName], MIN([BatchDetails].[OriginalStartTime]), "
                          "MAX([BatchDetails].[EndTime]) "
                          "FROM [BatchDetails] WHERE [BatchName] IS NOT NULL";
        std::vector<QueryParam> params;
        if (!instrument.empty()) {
            sql += " AND [AreaName] = ? AND [ArchiveDataSetName] = ?";
            params = {instrument, group};
        }
        sql += " GROUP BY [BatchName], [AreaName], [ArchiveDataSetName];";
        std::optional<ArchiveQuery> query;
        try {
            query.emplace(handle, sql, params);
        } catch (const platform::odbc::Error& e) {
            LogLine(std::string("the batch list cannot be read: ") + e.what());
            return 3;
        }
        bool anyRow = false;
        while (query->Next()) {
            anyRow = true;
            const auto name = query->Text(1);
            const std::string area = query->Text(2).value_or("");
            const std::string dataset = query->Text(3).value_or("");
            const auto start = query->Integer(4);
            const auto end = query->Integer(5);
            // A row without a name is no batch (it must not borrow the row before's name).
            if (!name || name->empty() || !start || !end) continue;
            const TimeBaseRecord* record = FindTimeBase(timeBase_, area, dataset);
            if (record == nullptr) continue;
            const auto startMs = ArchiveTimeToMs(record->time, static_cast<std::int32_t>(*start));
            const auto endMs = ArchiveTimeToMs(record->time, static_cast<std::int32_t>(*end));
            if (!startMs || !endMs || *startMs < 0 || *endMs < 0) continue;
            BatchData batch;
            batch.Name = instrument.empty() ? area + "->" + dataset + "->" + *name : TrimRight(*name);
            batch.Start = ClockOfMs(*startMs);
            batch.End = ClockOfMs(*endMs);
            batches->push_back(std::move(batch));
        }
        return anyRow ? 0 : 3;
    } catch (const std::exception& e) {
        LogLine(std::string("the batch list cannot be read: ") + e.what());
        return 3;
    }
}

int IxorBrauvikHda_Impl::GetInstrumentInfo(std::string, std::string* info)
{
    if (info != nullptr) info->clear();
    return 0;
}

int IxorBrauvikHda_Impl::GetDataAvailabilityInfo(const std::vector<std::string>* tags, AvailabilityInfo* info)
{
    if (tags == nullptr || tags->empty() || info == nullptr) return kEmptyArgument;
    *info = AvailabilityInfo{};
    // An archive's rows carry the instant they were recorded at: the span's ends are compared on
    // it and handed on with it, so a first or last reading in the hour the clocks repeat keeps its
    // pass. History files read here give their clock fields only.
    const bool instants = !HistoryFileMode();
    const auto mergeFirst = [this, info, instants](const TagReadRequest& r) {
        for (const ValueRecord& rec : r.records) {
            const SYSTEMTIME t = ClockOfMs(rec.timeMs);
            const std::int64_t instant = rec.instantMs + kUnixEpochMs1601;
            if (!IsSet(info->First) ||
                (instants ? instant < info->FirstInstant : Order(t) < Order(info->First))) {
                info->First = t;
                if (instants) info->FirstInstant = instant;
            }
        }
    };
    const auto mergeLast = [this, info, instants](const TagReadRequest& r) {
        for (const ValueRecord& rec : r.records) {
            const SYSTEMTIME t = ClockOfMs(rec.timeMs);
            const std::int64_t instant = rec.instantMs + kUnixEpochMs1601;
            if (!IsSet(info->Last) || (instants ? instant > info->LastInstant : Order(t) > Order(info->Last))) {
                info->Last = t;
                if (instants) info->LastInstant = instant;
            }
        }
    };
    const auto mergeInterval = [info](const TagReadRequest& r) {
        if (r.records.size() >= 2)
            info->Flags = static_cast<int>(std::llabs(r.records[1].timeMs - r.records[0].timeMs));
    };
    try {
        for (const std::string& tag : *tags) {
            // A batch-table tag has no values over time and adds nothing; reading its time data
            // first could only fail the whole list (when the first dataset has no area row, say).
            if (!HistoryFileMode() && tag.substr(0, tag.find('.')) == kBatchTable) continue;
            COvlenDatabase database;
            SQLHDBC handle = HistoryFileMode() ? nullptr : database.Open(databasePath_);
            // Without the archive a registered table still has its time data; its queries are skipped.
            const auto made = MakeRequest(tag, handle);
            if (!made) return kTimeDataUnreadable;
            const TagReadRequest& base = *made;
            if (HistoryFileMode()) {
                if (base.table == "Batches") continue;
                std::string area, group;
                if (quvo_->SplitAreaGroup(base.table, area, group) != 0) continue;
                const std::vector<QueryParam> params{area, group, base.column};
                const std::string where = " FROM HistValuesData WHERE AreaName=? AND GroupName=? AND Descriptor=? AND Status=0";
                TagReadRequest first = base, last = base, interval = base;
                quvo_->RunQuery("select min(Time), Value" + where, params, first);
                mergeFirst(first);
                quvo_->RunQuery("select max(Time), Value" + where, params, last);
                mergeLast(last);
                quvo_->RunQuery("SELECT TOP 2 Time, Value" + where + " ORDER BY Time Asc ", params, interval);
                mergeInterval(interval);
                continue;
            }
            if (base.table == kBatchTable || handle == nullptr) continue;
            const auto column = QuotedColumn(base.table, base.column);
            const auto time = QuotedColumn(base.table, "T");
            const auto table = QuotedIdentifier(base.table);
            const auto status = QuotedIdentifier(StatusColumn(base.column));
            if (!column || !time || !table || !status) continue;
            const std::string select =
                "SELECT " + *time + ", " + *column + " FROM " + *table + " WHERE " + *status + "=0";
            TagReadRequest first = base, last = base, interval = base;
            ExtractRecords(handle, select + " AND [T] = ( SELECT MIN([T]) FROM " + *table + " ) ;", {}, first);
            mergeFirst(first);
            ExtractRecords(handle, select + " AND [T] = ( SELECT MAX([T]) FROM " + *table + " ) ;", {}, last);
            mergeLast(last);
            ExtractRecords(handle, select + " ORDER BY [T] LIMIT 2 ;", {}, interval);
            mergeInterval(interval);
        }
    } catch (const std::exception& e) {
        LogLine(std::string("data availability cannot be read: ") + e.what());
        return kTimeDataUnreadable;
    }
    return 0;
}

int IxorBrauvikHda_Impl::GetDataAvailabilityInfoByInstrumentGroup(std::string instrument, std::string group,
                                                                  AvailabilityInfo* info)
{
    if (instrument.empty() || group.empty() || info == nullptr) return kEmptyArgument;
    *info = AvailabilityInfo{};
    if (HistoryFileMode()) {
        spanGroup_.emplace(instrument, group);
        return quvo_->GetGroupAvailability(instrument, group, &info->First, &info->Last, &info->Flags);
    }
    if (connect_.m_param.m_nType != 0) return 0;
    try {
        COvlenDatabase database;
        SQLHDBC handle = database.Open(databasePath_);
        if (handle == nullptr) return 101;
        const std::string name = OvlenBrowseGenerator::MakeTableName(instrument, group);
        const auto table = QuotedIdentifier(name);
        const auto time = QuotedColumn(name, "T");
        if (!table || !time) return 3;
        const TimeBaseRecord* record = FindTimeBase(timeBase_, instrument, group);
        spanZone_.reset();
        if (record != nullptr) spanZone_ = MakeZone(record->time);
        const auto toMs = [record](std::optional<std::int64_t> stored) -> std::int64_t {
            if (record == nullptr || !stored) return -1;
            return ArchiveTimeToMs(record->time, static_cast<std::int32_t>(*stored)).value_or(-1);
        };
        // The clock fields of a reading in the hour the area's clocks repeat do not say which pass
        // it was recorded in; its stored time does (0: cannot tell).
        const auto instantOf = [record](std::int64_t stored) -> std::int64_t {
            const auto ms = ArchiveTimeToUtcMs(record->time, static_cast<std::int32_t>(stored));
            return ms ? *ms + kUnixEpochMs1601 : 0;
        };
        int result = 0;
        try {
            ArchiveQuery range(handle, "SELECT MIN(" + *time + "), MAX(" + *time + ") FROM " + *table + ";");
            std::optional<std::int64_t> low, high;
            if (range.Next()) {
                low = range.Integer(1);
                high = range.Integer(2);
            }
            // An empty table still gives one row, of NULLs: that is no row.
            if (!low || !high) {
                result = 3;
            } else if (const std::int64_t first = toMs(low), last = toMs(high); first >= 0 && last >= 0) {
                info->First = LocalTime(first);
                info->Last = LocalTime(last);
                info->FirstInstant = instantOf(*low);
                info->LastInstant = instantOf(*high);
                info->Flags = 0;
            }
            ArchiveQuery two(handle, "SELECT " + *time + " FROM " + *table + " ORDER BY [T] LIMIT 2;");
            std::vector<std::int64_t> times;
            while (times.size() < 2 && two.Next())
                if (const auto t = two.Integer(1)) times.push_back(*t);
            if (times.empty()) {
                result = 3;
            } else if (times.size() == 2) {
                const std::int64_t a = toMs(times[0]), b = toMs(times[1]);
                if (a >= 0 && b >= 0) info->Flags = static_cast<int>(std::llabs(b - a));
            }
        } catch (const platform::odbc::Error& e) {
            LogLine("the data range of " + instrument + ":" + group + " cannot be read: " + e.what());
            return 3;
        }
        return result;
    } catch (const std::exception& e) {
        LogLine(std::string("the data range cannot be read: ") + e.what());
        return 3;
    }
}

int IxorBrauvikHda_Impl::DoDataAnalysis(const std::vector<std::string>* tags, const SYSTEMTIME* from,
                                        const SYSTEMTIME* to, std::vector<TagDataError>* errors)
{
    if (tags == nullptr || errors == nullptr) return 0;
    struct Check {
        double mean = 0.0;
        bool qualityGood = true;
        bool intervalGood = true;
        std::string table;                // the tag's value table: its group's recording
        // The instants of its good readings in time order (ms since 1970), on which a stretch is
        // measured and which a break is told by.
        std::vector<std::int64_t> times;
    };
    std::vector<Check> checks(tags->size());
    for (std::size_t i = 0; i < tags->size(); ++i) {
        std::optional<TagReadRequest> request;
        try {
            request = ReadValues((*tags)[i], from, to);
        } catch (const std::exception& e) {
            LogLine("checking " + (*tags)[i] + " failed: " + e.what());
        }
        NoteFault((*tags)[i]);
        if (!request) {
            checks[i].qualityGood = checks[i].intervalGood = false;
            continue;
        }
        // Measured on the readings' instants, the night the clocks go on or back is as long as the
        // recording was; a time read from the archive's clock fields repeats the hour they go back.
        checks[i].table = request->table;
        auto& times = checks[i].times;
        times.reserve(request->records.size());
        for (const ValueRecord& record : request->records) times.push_back(record.instantMs);
        std::sort(times.begin(), times.end());
        if (times.size() < 2) checks[i].intervalGood = false;
    }
    for (std::size_t i = 0; i < checks.size(); ++i) {
        Check& check = checks[i];
        if (check.times.empty()) continue;
        // A stretch without the tag's good readings inside its group's recording (from the first
        // reading of the group's tags checked to their last) is a break as the report creator sees
        // it: the collector recorded nothing (Paused), or it recorded the others (Silent). The
        // period beyond the group's recording is told as the data's span, not as a break.
        std::int64_t first = check.times.front();
        std::int64_t last = check.times.back();
        for (const Check& other : checks) {
            if (other.times.empty() || other.table != check.table) continue;
            first = std::min(first, other.times.front());
            last = std::max(last, other.times.back());
        }
        const std::vector<std::pair<std::size_t, std::size_t>> gaps = platform::ReadingGaps(
            check.times.size(), first, last, [&](std::size_t k) { return check.times[k]; },
            [](std::size_t) { return false; });
        std::vector<HdaReadFault> pauses;
        for (const auto& [b, a] : gaps) {
            const std::int64_t before = b == platform::kNoReading ? first : check.times[b];
            const std::int64_t after = a == platform::kNoReading ? last : check.times[a];
            const bool others = std::any_of(checks.begin(), checks.end(), [&](const Check& other) {
                if (other.table != check.table) return false;
                const auto at = std::upper_bound(other.times.begin(), other.times.end(), before);
                return at != other.times.end() && *at < after;
            });
            HdaReadFault fault;
            fault.Kind = others ? HdaFaultKind::Silent : HdaFaultKind::Paused;
            fault.File = databasePath_;
            fault.Time = before + kUnixEpochMs1601;
            fault.NextStart = after + kUnixEpochMs1601;
            fault.NextReading = fault.NextStart;
            pauses.push_back(std::move(fault));
        }
        if (!pauses.empty()) {
            check.qualityGood = false;
            faults_[(*tags)[i]] = pauses.front();
            pauses_[(*tags)[i]] = std::move(pauses);
        }
        check.mean = platform::MeanStepBesideGaps(
            check.times.size(), [&](std::size_t k) { return check.times[k]; }, gaps);
    }
    for (std::size_t i = 0; i + 1 < checks.size(); ++i) {
        if (!checks[i].intervalGood) continue;
        if (checks[i].mean <= 0.0) {
            checks[i].intervalGood = false;
            continue;
        }
        for (std::size_t j = i + 1; j < checks.size(); ++j) {
            if (!checks[j].intervalGood) continue;
            if (checks[j].mean <= 0.0) {
                checks[j].intervalGood = false;
            } else if (std::fabs(checks[i].mean - checks[j].mean) > 1.0) {
                checks[i].intervalGood = false;
                checks[j].intervalGood = false;
            }
        }
    }
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (!checks[i].qualityGood) errors->push_back({(*tags)[i], 2});
        if (!checks[i].intervalGood) errors->push_back({(*tags)[i], 1});
    }
    return 0;
}

void IxorBrauvikHda_Impl::GetPassedFiles(const std::string& tag, std::vector<HdaReadFault>* out)
{
    const auto it = pauses_.find(tag);
    if (it != pauses_.end() && out != nullptr) out->insert(out->end(), it->second.begin(), it->second.end());
}

}  // namespace brauvik
