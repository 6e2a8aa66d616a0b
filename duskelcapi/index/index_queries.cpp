// Queries of the history index: instruments, group numbers, names, the newest-first walks over
// batches and messages, and the batch-field text search with paging.
#include "index/sqlite_index.h"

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
    // One unit is kept back for the terminator. With a capacity of 5 and a text of A, B, C and a
    // surrogate pair (5 units), n starts at 4, the unit before the cut is the high half, and n
    // drops to 3. When the whole text fits, its last unit is not examined.
    std::size_t n = std::min(text.size(), capacity - 1);
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) {
        --n;
    }
    std::memcpy(buffer, text.data(), n * sizeof(char16_t));
    buffer[n] = 0;
}

// Both 0 and 255 mean that the letter was left open. The answer decides whether GetGroupNumbers
// filters on a letter and whether a walk uses the full statements.
bool IsSet(std::uint8_t letter) { return letter != 0 && letter != 255; }

using Rows = IndexConnection::Rows;

}  // namespace

std::vector<IndexInstrument> QuvoSqliteIndex::GetInstruments()
{
    std::vector<IndexInstrument> result;
    if (!main_) {
        return result;
    }
    Rows s(*main_, kStmtGetInstruments, {});
    while (s.Next()) {
        IndexInstrument key;
        key.inst1 = static_cast<std::int32_t>(s.Int(0));
        key.inst2 = static_cast<std::int32_t>(s.Int(1));
        key.procr = static_cast<std::uint8_t>(s.Int(2));
        key.redundancy = static_cast<std::uint8_t>(s.Int(3));
        result.push_back(key);
    }
    // Next() also returns false on a failure, so Done() is what proves the list complete; a
    // partial list is dropped rather than returned.
    if (!s.Done()) {
        result.clear();
    }
    return result;
}

// On success element 0 holds the number of groups and the groups follow in ascending order: groups
// 2 and 7 give {2, 2, 7}, and no match gives {0}. No value means that the index is not open or a
// query failed. Whether a part is filtered is decided by `lower` alone; `upper` then supplies the
// end of the range.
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
    // The trailing AND may be added only when a condition follows. With inst1 from 5 to 5 and
    // inst2 from 1 to 3 the clause reads WHERE filesize > 0 AND inst1 = 5 AND inst2 >= 1 AND inst2
    // <= 3.
    const std::string where = parts.empty() ? " WHERE filesize > 0 " : " WHERE filesize > 0 AND ";

    std::int64_t count = 0;
    {
        Rows counting(*main_, std::string_view("SELECT COUNT(DISTINCT groupno) FROM files" + where + conditions), {});
        if (!counting.Next()) {
            return std::nullopt;
        }
        count = counting.Int(0);
    }
    std::vector<std::int32_t> result(static_cast<std::size_t>(count) + 1);
    result[0] = static_cast<std::int32_t>(count);
    const std::string listingSql = "SELECT DISTINCT groupno FROM files" + where + conditions + " ORDER BY groupno ASC";
    Rows listing(*main_, std::string_view(listingSql), {});
    // The count came from a separate statement, so a listing that ends early counts as a failure
    // instead of leaving zeros in the tail.
    for (std::int64_t i = 1; i <= count; ++i) {
        if (!listing.Next()) {
            return std::nullopt;
        }
        result[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(listing.Int(0));
    }
    return result;
}

bool QuvoSqliteIndex::GetInstrumentName(std::uint32_t number, char16_t* buffer,
                                        std::size_t capacity)
{
    if (!main_) {
        return false;
    }
    Rows s(*main_, kStmtGetInstrumentName, {SqlInt(number)});
    if (!s.Next()) {
        return false;
    }
    CopyWide(s.Wide(0), buffer, capacity);
    return true;
}

bool QuvoSqliteIndex::GetGroupName(std::uint32_t number, std::int32_t group, char16_t* buffer,
                                   std::size_t capacity)
{
    if (!main_) {
        return false;
    }
    Rows s(*main_, kStmtGetGroupName, {SqlInt(number), SqlInt(group)});
    if (!s.Next()) {
        return false;
    }
    CopyWide(s.Wide(0), buffer, capacity);
    return true;
}

IndexQueryHandle QuvoSqliteIndex::OpenQuery(int kind, const IndexInstrument& instrument,
                                            std::int32_t lowest, std::int32_t highest,
                                            std::int32_t group)
{
    // All state of the previous walk goes first, so a failed open leaves no current query and
    // NextBatch and NextMessage return nothing. upperTime_ and the category mask are not reset: a
    // limit set earlier applies to the new walk as well.
    kind_ = 0;
    ForgetWalk();
    selection_ = instrument;
    lowest_ = lowest;
    highest_ = highest;
    group_ = group;
    current_ = nullptr;
    if (!main_) {
        return nullptr;
    }
    // The statement stands for the walk; it runs only when the walk's rows are read.
    IndexQueryHandle s = main_->Statement(WalkStatement(kind));
    if (s == nullptr) {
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
    // The limit is dropped before the handle is checked, so even a refused restart clears it.
    upperTime_ = std::numeric_limits<double>::max();
    // Only the open query is rewound: any other handle may belong to statements that were
    // finalized since it was handed out.
    if (current_ == nullptr || query != current_) {
        return nullptr;
    }
    ForgetWalk();  // read again: a refresh may have changed the rows
    return current_;
}

// The mask is applied as rows are handed out, not in the query, so a change takes effect from the
// next NextMessage call without a restart; rows already passed over are not looked at again.
void QuvoSqliteIndex::SetMessageCategoryMask(std::int32_t mask) { categoryMask_ = mask; }

IndexQueryHandle QuvoSqliteIndex::SetQueryUpperTime(double ticks)
{
    // RestartQuery resets upperTime_, so the new limit must be stored after it. With no open walk
    // the result is null, yet the limit is kept for the next OpenQuery.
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

// A null handle drops the loaded rows but leaves an open query open; the current handle closes it
// too; any other handle changes nothing. After a close the old handle no longer matches current_,
// so RestartQuery refuses it and a new walk needs OpenQuery.
void QuvoSqliteIndex::EndWalk(IndexQueryHandle query)
{
    if (query == nullptr || query == current_) {
        ForgetWalk();
    }
    if (query == current_) {
        current_ = nullptr;
        kind_ = 0;
    }
}

// One set letter is enough for the full statement. ReadWalk makes the same test on the same
// selection, and the two must agree because the full statements take seven parameters and the
// others five.
int QuvoSqliteIndex::WalkStatement(int kind) const
{
    const bool full = IsSet(selection_.procr) || IsSet(selection_.redundancy);
    return kind == 1 ? (full ? kStmtBatchQueryFull : kStmtBatchQuery) : (full ? kStmtMessageQueryFull : kStmtMessageQuery);
}

template <typename Read>
bool QuvoSqliteIndex::ReadWalk(IndexQueryHandle query, Read read)
{
    const bool full = IsSet(selection_.procr) || IsSet(selection_.redundancy);
    // The values are bound by position, so their order here has to match the parameters of the
    // catalogue text. `rows` resets the statement when the function returns, before the batch
    // fields are read.
    Rows rows = full ? Rows(query, {SqlInt(selection_.inst1), SqlInt(selection_.inst2), SqlInt(selection_.procr),
                                    SqlInt(selection_.redundancy), SqlInt(lowest_), SqlInt(highest_), SqlInt(group_)})
                     : Rows(query, {SqlInt(selection_.inst1), SqlInt(selection_.inst2), SqlInt(lowest_),
                                    SqlInt(highest_), SqlInt(group_)});
    while (rows.Next()) {
        read(rows);
    }
    return rows.Done();
}

bool QuvoSqliteIndex::LoadBatchWalk(IndexQueryHandle query)
{
    batchRows_.clear();
    const bool read = ReadWalk(query, [this](const Rows& row) {
        IndexBatch batch;
        batch.id = row.Int(0);
        batch.tixhead = row.Double(1);
        batch.recoffset = row.Int(2);
        batch.recordType = static_cast<int>(row.Int(3));
        batch.time = row.Double(4);
        batch.actionedby = row.Wide(5);
        batch.startFlag = static_cast<std::uint8_t>(row.Int(6));
        batch.timeseg = static_cast<std::uint32_t>(row.Int(7));
        batch.phaseno = static_cast<std::uint16_t>(row.Int(8));
        batch.phasename = row.Wide(9);
        batch.phaseptime = row.Double(10);
        batch.phaseactionedby = row.Wide(11);
        batchRows_.push_back(std::move(batch));
    });
    if (!read) {
        return false;
    }
    // The fields are fetched in a second pass, with up to two statements for each batch. A failed
    // count fails the whole walk, while a field list that ends early only costs that batch its
    // fields.
    for (IndexBatch& batch : batchRows_) {
        std::int64_t count = 0;
        {
            Rows counting(*main_, kStmtCountBatchFields, {SqlInt(batch.id)});
            if (!counting.Next()) {
                return false;
            }
            count = counting.Int(0);
        }
        if (count > 0) {
            Rows fields(*main_, kStmtBatchFields, {SqlInt(batch.id)});
            bool complete = true;
            for (std::int64_t i = 0; complete && i < count; ++i) {
                if (!fields.Next()) {
                    complete = false;
                    break;
                }
                batch.fieldDescs.push_back(fields.Wide(0));
                batch.fieldValues.push_back(fields.Wide(1));
            }
            // fieldDescs and fieldValues run in parallel, so both are emptied together and the
            // batch goes out without fields rather than with some of them.
            if (!complete) {
                batch.fieldDescs.clear();
                batch.fieldValues.clear();
            }
        }
    }
    return true;
}

bool QuvoSqliteIndex::LoadMessageWalk(IndexQueryHandle query)
{
    messageRows_.clear();
    return ReadWalk(query, [this](const Rows& row) {
        IndexMessageRecord record;
        record.tixhead = row.Double(0);
        record.ptime = row.Double(1);
        record.category = static_cast<std::int32_t>(row.Int(2));
        const std::span<const std::uint8_t> raw = row.Blob(3);
        record.raw.assign(raw.begin(), raw.end());
        record.recoffset = static_cast<std::int32_t>(row.Int(5));
        messageRows_.push_back(std::move(record));
    });
}

bool QuvoSqliteIndex::WalkLoaded(IndexQueryHandle query)
{
    if (walkLoaded_) {
        return true;
    }
    // The whole walk is read in one go and the statement reset at once: a statement left active
    // between calls would hold a read lock on the index file while the caller is elsewhere, and a
    // refresh in another process, holding the indexer lock, would wait for it.
    if (!(kind_ == 1 ? LoadBatchWalk(query) : LoadMessageWalk(query))) {
        return false;
    }
    walkLoaded_ = true;
    walkNext_ = 0;
    return true;
}

// Returns the next batch with a time above `after` and not above the upper limit. Both are
// multiplied by tickLength before comparing: `after` 100 and tickLength 1000 give a floor of
// 100000, so a batch at 100000 ends the walk and one at 100001 is returned.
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
    // The largest double means no limit. It is tested before scaling, because its product with a
    // tickLength above 1 is infinity and no longer equals that marker.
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

// Works like NextBatch, but `after` and the upper limit are compared with ptime as they are,
// without a tick length.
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
        // A mask of -1 turns the filter off, so even a category of 0 passes. With any other mask
        // one shared bit is enough: mask 6 lets category 4 through and skips 8 and 0.
        if (categoryMask_ != -1 && (record.category & categoryMask_) == 0) {
            continue;
        }
        return std::move(record);
    }
    EndWalk(query);
    return std::nullopt;
}

// Returns the number of hits, or -1 on a bad mode, no open index or a query that cannot be
// prepared or bound. With `maximum` 0 no hits are filled and the result is the number of matching
// fields instead.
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
        // Sorting by b.id puts the matching fields of one batch next to each other, which the
        // duplicate check below needs. LIMIT and OFFSET count matching fields, as the counting
        // mode does, not batches.
        sql += u" ORDER BY b.id, bf.id LIMIT ? OFFSET ?";
    }
    const std::u16string pattern = u"%" + text + u"%";
    Rows query = counting ? Rows(*main_, std::u16string_view(sql), {SqlWide(pattern)})
                          : Rows(*main_, std::u16string_view(sql), {SqlWide(pattern), SqlInt(maximum), SqlInt(offset)});
    if (query.Failed()) {
        return -1;
    }
    if (counting) {
        return query.Next() ? static_cast<int>(query.Int(0)) : -1;
    }

    std::int64_t previous = 0;
    bool any = false;
    while (hits.size() < maximum && query.Next()) {
        const std::int64_t id = query.Int(0);
        // Rows with ids 4, 4, 9 give hits for 4 and 9. `any` keeps a first id of 0 from being
        // taken for a repeat.
        if (any && id == previous) {
            continue;  // the first matching field of a batch wins
        }
        any = true;
        previous = id;
        BatchTextHit hit;
        hit.batchid = id;
        hit.ptime = query.Double(1);
        hit.clock_time = query.Double(2);
        hit.actionedby = query.Wide(3);
        hit.fielddesc = query.Wide(4);
        hit.fielddata = query.Wide(5);
        hit.inst1 = static_cast<std::int32_t>(query.Int(6));
        hit.inst2 = static_cast<std::int32_t>(query.Int(7));
        hit.procr = static_cast<std::uint8_t>(query.Int(8));
        hit.redundancy = static_cast<std::uint8_t>(query.Int(9));
        hit.groupno = static_cast<std::int32_t>(query.Int(10));
        hits.push_back(std::move(hit));
    }

    // Prepared once without values and rerun for each hit. It picks the earliest batch row of the
    // same group and instrument whose ptime is later than the bound time, among types 282, 283 and
    // 284 with start 1.
    Rows boundary(*main_,
                  std::string_view("SELECT b.id, ptime, clock_time, actionedby  FROM batches AS b, files AS f  "
                                   "WHERE f.id = b.fileid AND f.groupno == ? AND f.inst1 == ? AND f.inst2 == ? "
                                   "AND (b.type = 282 or b.type = 283 or (b.type = 284 AND b.start = 1)) AND "
                                   "b.ptime > ?  ORDER BY ptime LIMIT 1"),
                  {});
    // The end of each hit is part of the answer: a lookup that cannot run fails the search.
    if (boundary.Failed() && !hits.empty()) {
        hits.clear();
        return -1;
    }
    for (BatchTextHit& hit : hits) {
        GetInstrumentName(static_cast<std::uint32_t>(hit.inst1), hit.instrumentname.data(),
                          hit.instrumentname.size());
        GetGroupName(static_cast<std::uint32_t>(hit.inst1), hit.groupno, hit.groupname.data(),
                     hit.groupname.size());
        if (!boundary.Rerun({SqlInt(hit.groupno), SqlInt(hit.inst1), SqlInt(hit.inst2), SqlTime(hit.ptime)})) {
            hits.clear();
            return -1;
        }
        // With no later row the end fields keep their initial values and the hit is still
        // returned.
        if (boundary.Next()) {
            hit.endptime = boundary.Double(1);
            hit.endclock_time = boundary.Double(2);
            if (!boundary.IsNull(3)) {
                hit.endactionedby = boundary.Wide(3);
            }
        }
    }
    return static_cast<int>(hits.size());
}

}  // namespace duskel
