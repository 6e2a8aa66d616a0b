// Queries of the history index: instruments, group numbers, names, the newest-first walks over
// batches and messages, and the batch-field text search with paging.
#include "index/sqlite_index.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace duskel {
namespace {

// Copies a text into a fixed UTF-16 buffer, cut so that it keeps its terminator and never splits
// a surrogate pair.
void CopyWide(const std::u16string& text, char16_t* buffer, std::size_t capacity)
{
    if (buffer == nullptr || capacity == 0) {
        return;
    }
    std::size_t n = std::min(text.size(), capacity - 1);
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) {
        --n;
    }
    std::memcpy(buffer, text.data(), n * sizeof(char16_t));
    buffer[n] = 0;
}

bool IsSet(std::uint8_t letter) { return letter != 0 && letter != 255; }

class PreparedText {
public:
    PreparedText(sqlite3* db, const std::string& sql)
    {
        if (db == nullptr ||
            sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
                SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    PreparedText(sqlite3* db, const std::u16string& sql)
    {
        if (db == nullptr ||
            sqlite3_prepare16_v2(db, sql.c_str(), static_cast<int>(sql.size() * sizeof(char16_t)),
                                 &stmt_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    ~PreparedText() { sqlite3_finalize(stmt_); }
    PreparedText(const PreparedText&) = delete;
    PreparedText& operator=(const PreparedText&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

std::vector<IndexInstrument> QuvoSqliteIndex::GetInstruments()
{
    std::vector<IndexInstrument> result;
    if (!main_) {
        return result;
    }
    sqlite3_stmt* s = main_->Statement(kStmtGetInstruments);
    if (s == nullptr) {
        return result;
    }
    sqlite3_reset(s);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        IndexInstrument key;
        key.inst1 = sqlite3_column_int(s, 0);
        key.inst2 = sqlite3_column_int(s, 1);
        key.procr = static_cast<std::uint8_t>(sqlite3_column_int(s, 2));
        key.redundancy = static_cast<std::uint8_t>(sqlite3_column_int(s, 3));
        result.push_back(key);
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        result.clear();
    }
    return result;
}

std::optional<std::vector<std::int32_t>> QuvoSqliteIndex::GetGroupNumbers(
    const IndexInstrument& lower, const IndexInstrument& upper)
{
    if (!main_) {
        return std::nullopt;
    }
    // The parts are numbers formatted by us, never outside text.
    std::vector<std::string> parts;
    char buffer[96];
    auto add = [&](const char* column, std::int32_t lo, std::int32_t hi) {
        if (lo == hi) {
            std::snprintf(buffer, sizeof buffer, " %s = %d", column, lo);
        } else {
            std::snprintf(buffer, sizeof buffer, " %s >= %d AND %s <= %d", column, lo, column, hi);
        }
        parts.emplace_back(buffer);
    };
    if (lower.inst1 != -1) {
        add("inst1", lower.inst1, upper.inst1);
    }
    if (lower.inst2 != -1) {
        add("inst2", lower.inst2, upper.inst2);
    }
    if (IsSet(lower.procr)) {
        add("procr", lower.procr, upper.procr);
    }
    if (IsSet(lower.redundancy)) {
        add("redundancy", lower.redundancy, upper.redundancy);
    }
    std::string conditions;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            conditions += " AND ";
        }
        conditions += parts[i];
    }
    const std::string where = parts.empty() ? " WHERE filesize > 0 " : " WHERE filesize > 0 AND ";

    std::int64_t count = 0;
    {
        PreparedText counting(main_->Db(),
                              "SELECT COUNT(DISTINCT groupno) FROM files" + where + conditions);
        if (counting.get() == nullptr || sqlite3_step(counting.get()) != SQLITE_ROW) {
            return std::nullopt;
        }
        count = sqlite3_column_int64(counting.get(), 0);
    }
    std::vector<std::int32_t> result(static_cast<std::size_t>(count) + 1);
    result[0] = static_cast<std::int32_t>(count);
    PreparedText listing(main_->Db(), "SELECT DISTINCT groupno FROM files" + where + conditions +
                                          " ORDER BY groupno ASC");
    if (listing.get() == nullptr) {
        return std::nullopt;
    }
    for (std::int64_t i = 1; i <= count; ++i) {
        if (sqlite3_step(listing.get()) != SQLITE_ROW) {
            return std::nullopt;
        }
        result[static_cast<std::size_t>(i)] = sqlite3_column_int(listing.get(), 0);
    }
    return result;
}

bool QuvoSqliteIndex::GetInstrumentName(std::uint32_t number, char16_t* buffer,
                                        std::size_t capacity)
{
    if (!main_) {
        return false;
    }
    sqlite3_stmt* s = main_->Statement(kStmtGetInstrumentName);
    IndexConnection::ResetStatement(s);
    bool found = false;
    if (IndexConnection::Bind(s, {SqlInt(number)}) && sqlite3_step(s) == SQLITE_ROW) {
        CopyWide(IndexConnection::ColumnWide(s, 0), buffer, capacity);
        found = true;
    }
    IndexConnection::ResetStatement(s);
    return found;
}

bool QuvoSqliteIndex::GetGroupName(std::uint32_t number, std::int32_t group, char16_t* buffer,
                                   std::size_t capacity)
{
    if (!main_) {
        return false;
    }
    sqlite3_stmt* s = main_->Statement(kStmtGetGroupName);
    IndexConnection::ResetStatement(s);
    bool found = false;
    if (IndexConnection::Bind(s, {SqlInt(number), SqlInt(group)}) &&
        sqlite3_step(s) == SQLITE_ROW) {
        CopyWide(IndexConnection::ColumnWide(s, 0), buffer, capacity);
        found = true;
    }
    IndexConnection::ResetStatement(s);
    return found;
}

IndexQueryHandle QuvoSqliteIndex::OpenQuery(int kind, const IndexInstrument& instrument,
                                            std::int32_t lowest, std::int32_t highest,
                                            std::int32_t group)
{
    kind_ = 0;
    ForgetWalk();
    selection_ = instrument;
    lowest_ = lowest;
    highest_ = highest;
    group_ = group;
    if (current_ != nullptr) {
        IndexConnection::ResetStatement(current_);
        current_ = nullptr;
    }
    if (!main_) {
        return nullptr;
    }
    const bool full = IsSet(instrument.procr) || IsSet(instrument.redundancy);
    const int number = kind == 1 ? (full ? kStmtBatchQueryFull : kStmtBatchQuery)
                                 : (full ? kStmtMessageQueryFull : kStmtMessageQuery);
    sqlite3_stmt* s = main_->Statement(number);
    IndexConnection::ResetStatement(s);
    const bool bound =
        full ? IndexConnection::Bind(s, {SqlInt(instrument.inst1), SqlInt(instrument.inst2),
                                         SqlInt(instrument.procr), SqlInt(instrument.redundancy),
                                         SqlInt(lowest), SqlInt(highest), SqlInt(group)})
             : IndexConnection::Bind(s, {SqlInt(instrument.inst1), SqlInt(instrument.inst2),
                                         SqlInt(lowest), SqlInt(highest), SqlInt(group)});
    if (!bound) {
        IndexConnection::ResetStatement(s);
        return nullptr;
    }
    current_ = s;
    kind_ = kind;
    return s;
}

IndexQueryHandle QuvoSqliteIndex::OpenBatchQuery(const IndexInstrument& instrument,
                                                 std::int32_t lowest, std::int32_t highest,
                                                 std::int32_t group)
{
    return OpenQuery(1, instrument, lowest, highest, group);
}

IndexQueryHandle QuvoSqliteIndex::OpenMessageQuery(const IndexInstrument& instrument,
                                                   std::int32_t lowest, std::int32_t highest,
                                                   std::int32_t group)
{
    return OpenQuery(2, instrument, lowest, highest, group);
}

IndexQueryHandle QuvoSqliteIndex::RestartQuery(IndexQueryHandle query)
{
    upperTime_ = std::numeric_limits<double>::max();
    // Only the open query is rewound: any other handle may belong to statements that were
    // finalized since it was handed out.
    if (current_ == nullptr || query != current_) {
        return nullptr;
    }
    ForgetWalk();  // read again: a refresh may have changed the rows
    if (sqlite3_reset(query) == SQLITE_OK) {
        return current_;
    }
    // The reset repeated an earlier error; open the query afresh with what it was opened with.
    const int kind = kind_;
    return kind == 1 ? OpenBatchQuery(selection_, lowest_, highest_, group_)
                     : OpenMessageQuery(selection_, lowest_, highest_, group_);
}

void QuvoSqliteIndex::SetMessageCategoryMask(std::int32_t mask) { categoryMask_ = mask; }

IndexQueryHandle QuvoSqliteIndex::SetQueryUpperTime(double ticks)
{
    IndexQueryHandle restarted = RestartQuery(current_);
    upperTime_ = ticks;
    return restarted;
}

void QuvoSqliteIndex::ForgetWalk()
{
    walkLoaded_ = false;
    walkNext_ = 0;
    batchRows_.clear();
    messageRows_.clear();
}

void QuvoSqliteIndex::EndWalk(IndexQueryHandle query)
{
    if (query != nullptr) {
        IndexConnection::ResetStatement(query);
    }
    if (query == nullptr || query == current_) {
        ForgetWalk();
    }
    if (query == current_) {
        current_ = nullptr;
        kind_ = 0;
    }
}

bool QuvoSqliteIndex::LoadBatchWalk(IndexQueryHandle query)
{
    batchRows_.clear();
    for (;;) {
        const int rc = sqlite3_step(query);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            return false;
        }
        IndexBatch batch;
        batch.id = sqlite3_column_int64(query, 0);
        batch.tixhead = sqlite3_column_double(query, 1);
        batch.recoffset = sqlite3_column_int(query, 2);
        batch.type = sqlite3_column_int(query, 3);
        batch.time = sqlite3_column_double(query, 4);
        batch.actionedby = IndexConnection::ColumnWide(query, 5);
        batch.start = static_cast<std::uint8_t>(sqlite3_column_int(query, 6));
        batch.timeseg = static_cast<std::uint32_t>(sqlite3_column_int64(query, 7));
        batch.phaseno = static_cast<std::uint16_t>(sqlite3_column_int(query, 8));
        batch.phasename = IndexConnection::ColumnWide(query, 9);
        batch.phaseptime = sqlite3_column_double(query, 10);
        batch.phaseactionedby = IndexConnection::ColumnWide(query, 11);
        batchRows_.push_back(std::move(batch));
    }
    IndexConnection::ResetStatement(query);
    for (IndexBatch& batch : batchRows_) {
        sqlite3_stmt* counting = main_->Statement(kStmtCountBatchFields);
        IndexConnection::ResetStatement(counting);
        if (!IndexConnection::Bind(counting, {SqlInt(batch.id)}) ||
            sqlite3_step(counting) != SQLITE_ROW) {
            IndexConnection::ResetStatement(counting);
            return false;
        }
        const std::int64_t count = sqlite3_column_int64(counting, 0);
        IndexConnection::ResetStatement(counting);
        if (count > 0) {
            sqlite3_stmt* fields = main_->Statement(kStmtBatchFields);
            IndexConnection::ResetStatement(fields);
            bool complete = IndexConnection::Bind(fields, {SqlInt(batch.id)});
            for (std::int64_t i = 0; complete && i < count; ++i) {
                if (sqlite3_step(fields) != SQLITE_ROW) {
                    complete = false;
                    break;
                }
                batch.fielddescs.push_back(IndexConnection::ColumnWide(fields, 0));
                batch.fieldvalues.push_back(IndexConnection::ColumnWide(fields, 1));
            }
            IndexConnection::ResetStatement(fields);
            if (!complete) {
                batch.fielddescs.clear();
                batch.fieldvalues.clear();
            }
        }
    }
    return true;
}

bool QuvoSqliteIndex::LoadMessageWalk(IndexQueryHandle query)
{
    messageRows_.clear();
    for (;;) {
        const int rc = sqlite3_step(query);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            return false;
        }
        IndexMessageRecord record;
        record.tixhead = sqlite3_column_double(query, 0);
        record.ptime = sqlite3_column_double(query, 1);
        record.category = sqlite3_column_int(query, 2);
        const void* raw = sqlite3_column_blob(query, 3);
        const int bytes = sqlite3_column_bytes(query, 3);
        if (raw != nullptr && bytes > 0) {
            const auto* p = static_cast<const std::uint8_t*>(raw);
            record.raw.assign(p, p + bytes);
        }
        record.recoffset = sqlite3_column_int(query, 5);
        messageRows_.push_back(std::move(record));
    }
    IndexConnection::ResetStatement(query);
    return true;
}

bool QuvoSqliteIndex::WalkLoaded(IndexQueryHandle query)
{
    if (walkLoaded_) {
        return true;
    }
    // The whole walk is read in one go and the statement reset at once: a statement left active
    // between calls would hold a read lock on the index file while the caller is elsewhere, and a
    // refresh in another process, holding the indexer lock, would wait for it.
    const bool loaded = kind_ == 1 ? LoadBatchWalk(query) : LoadMessageWalk(query);
    if (!loaded) {
        IndexConnection::ResetStatement(query);
        return false;
    }
    walkLoaded_ = true;
    walkNext_ = 0;
    return true;
}

std::optional<IndexBatch> QuvoSqliteIndex::NextBatch(IndexQueryHandle query, double after,
                                                     std::int32_t tickLength)
{
    if (query == nullptr || query != current_ || kind_ != 1 || !main_) {
        return std::nullopt;
    }
    if (!WalkLoaded(query)) {
        // A failed step ends the walk, which would otherwise start again from its newest row.
        EndWalk(query);
        return std::nullopt;
    }
    const bool limited = upperTime_ != std::numeric_limits<double>::max();
    const double limit = upperTime_ * tickLength;
    const double floor = after * tickLength;
    while (walkNext_ < batchRows_.size()) {
        IndexBatch& batch = batchRows_[walkNext_++];
        if (limited && batch.time > limit) {
            continue;
        }
        if (batch.time <= floor) {
            break;
        }
        return std::move(batch);
    }
    EndWalk(query);
    return std::nullopt;
}

std::optional<IndexMessageRecord> QuvoSqliteIndex::NextMessage(IndexQueryHandle query,
                                                               double after)
{
    if (query == nullptr || query != current_ || kind_ != 2 || !main_) {
        return std::nullopt;
    }
    if (!WalkLoaded(query)) {
        EndWalk(query);
        return std::nullopt;
    }
    while (walkNext_ < messageRows_.size()) {
        IndexMessageRecord& record = messageRows_[walkNext_++];
        if (record.ptime <= after) {
            // Rows come newest first: none after this one can be returned.
            break;
        }
        if (record.ptime > upperTime_) {
            continue;
        }
        if (categoryMask_ != -1 && (record.category & categoryMask_) == 0) {
            continue;
        }
        return std::move(record);
    }
    EndWalk(query);
    return std::nullopt;
}

int QuvoSqliteIndex::SearchBatchText(int mode, const std::u16string& text, std::uint16_t offset,
                                     std::uint16_t maximum, std::vector<BatchTextHit>& hits)
{
    hits.clear();
    bool firstOnly = false;
    if ((mode & kSearchFirstField) != 0) {
        firstOnly = true;
    } else if ((mode & kSearchAllFields) == 0) {
        return -1;
    }
    if (!main_) {
        return -1;
    }
    const bool counting = maximum == 0;
    std::u16string sql = counting
                             ? u"SELECT count(b.id)"
                             : u"SELECT b.id, b.ptime, b.clock_time, b.actionedby, bf.fielddesc, "
                               u"bf.fielddata, f.inst1, f.inst2, f.procr, f.redundancy, f.groupno, "
                               u"f.quvosn, f.instrument";
    sql += u" FROM batches AS b, batchfields AS bf, files AS f";
    sql += firstOnly ? u" WHERE bf.batchid = b.id AND (b.type = 282 OR (b.type = 284 AND b.start = "
                       u"1)) and bf.fieldnumber = 0 AND f.id = b.fileid AND bf.fielddata LIKE ?"
                     : u" WHERE bf.batchid = b.id AND (b.type = 282 OR (b.type = 284 AND b.start = "
                       u"1)) AND f.id = b.fileid AND bf.fielddata LIKE ?";
    if (!counting) {
        sql += u" ORDER BY b.id, bf.id LIMIT ? OFFSET ?";
    }
    PreparedText query(main_->Db(), sql);
    if (query.get() == nullptr) {
        return -1;
    }
    const std::u16string pattern = u"%" + text + u"%";
    const bool bound = counting ? IndexConnection::Bind(query.get(), {SqlWide(pattern)})
                                : IndexConnection::Bind(query.get(), {SqlWide(pattern),
                                                                      SqlInt(maximum),
                                                                      SqlInt(offset)});
    if (!bound) {
        return -1;
    }
    if (counting) {
        if (sqlite3_step(query.get()) != SQLITE_ROW) {
            return -1;
        }
        return sqlite3_column_int(query.get(), 0);
    }

    std::int64_t previous = 0;
    bool any = false;
    while (hits.size() < maximum && sqlite3_step(query.get()) == SQLITE_ROW) {
        sqlite3_stmt* r = query.get();
        const std::int64_t id = sqlite3_column_int64(r, 0);
        if (any && id == previous) {
            continue;  // the first matching field of a batch wins
        }
        any = true;
        previous = id;
        BatchTextHit hit;
        hit.batchid = id;
        hit.ptime = sqlite3_column_double(r, 1);
        hit.clock_time = sqlite3_column_double(r, 2);
        hit.actionedby = IndexConnection::ColumnWide(r, 3);
        hit.fielddesc = IndexConnection::ColumnWide(r, 4);
        hit.fielddata = IndexConnection::ColumnWide(r, 5);
        hit.inst1 = sqlite3_column_int(r, 6);
        hit.inst2 = sqlite3_column_int(r, 7);
        hit.procr = static_cast<std::uint8_t>(sqlite3_column_int(r, 8));
        hit.redundancy = static_cast<std::uint8_t>(sqlite3_column_int(r, 9));
        hit.groupno = sqlite3_column_int(r, 10);
        hits.push_back(std::move(hit));
    }

    PreparedText boundary(
        main_->Db(),
        std::string("SELECT b.id, ptime, clock_time, actionedby  FROM batches AS b, files AS f  "
                    "WHERE f.id = b.fileid AND f.groupno == ? AND f.inst1 == ? AND f.inst2 == ? "
                    "AND (b.type = 282 or b.type = 283 or (b.type = 284 AND b.start = 1)) AND "
                    "b.ptime > ?  ORDER BY ptime LIMIT 1"));
    // The end of each hit is part of the answer: a lookup that cannot run fails the search.
    sqlite3_stmt* b = boundary.get();
    if (b == nullptr && !hits.empty()) {
        hits.clear();
        return -1;
    }
    for (BatchTextHit& hit : hits) {
        GetInstrumentName(static_cast<std::uint32_t>(hit.inst1), hit.instrumentname.data(),
                          hit.instrumentname.size());
        GetGroupName(static_cast<std::uint32_t>(hit.inst1), hit.groupno, hit.groupname.data(),
                     hit.groupname.size());
        IndexConnection::ResetStatement(b);
        if (!IndexConnection::Bind(b, {SqlInt(hit.groupno), SqlInt(hit.inst1), SqlInt(hit.inst2),
                                       SqlTime(hit.ptime)})) {
            hits.clear();
            return -1;
        }
        if (sqlite3_step(b) == SQLITE_ROW) {
            hit.endptime = sqlite3_column_double(b, 1);
            hit.endclock_time = sqlite3_column_double(b, 2);
            if (sqlite3_column_type(b, 3) != SQLITE_NULL) {
                hit.endactionedby = IndexConnection::ColumnWide(b, 3);
            }
        }
    }
    return static_cast<int>(hits.size());
}

}  // namespace duskel
