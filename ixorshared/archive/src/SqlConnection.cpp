// Value records from the rows of a value query, whichever engine ran it.
#include "brauvik/SqlConnection.h"

namespace brauvik {

bool NextOrEnd(SqlRows& rows)
{
    try {
        return rows.Next();
    } catch (const std::runtime_error&) {
        return false;
    }
}

int ReadValueRecords(SqlRows& rows, const ValueRowReader& reader, TagReadRequest& request)
{
    int count = 0;
    std::optional<SqlKind> kind;
    for (;;) {
        try {
            if (!rows.Next()) break;
            if (!kind) kind = rows.Kind(2);
            const auto ms = reader.rowTime(rows);
            if (!ms) continue;  // a time the conversions cannot express names no sample
            ValueRecord record;
            record.name = request.column;
            record.timeMs = *ms;
            std::optional<std::int64_t> recorded;
            if (reader.rowRecorded) recorded = reader.rowRecorded(rows);
            record.instantMs = recorded ? *recorded : reader.rowInstant ? reader.rowInstant(*ms) : *ms;
            record.quality = 0;
            switch (*kind) {
            case SqlKind::Text:
                if (auto text = rows.Text(2)) record.value = std::move(*text);
                break;
            case SqlKind::Number:
                if (const auto number = rows.Number(2)) record.value = *number;
                break;
            case SqlKind::Integer:
                if (const auto integer = rows.Integer(2))
                    if (auto text = reader.integerText(*integer, *ms)) record.value = std::move(*text);
                break;
            }
            request.records.push_back(std::move(record));
            ++count;
        } catch (const std::runtime_error&) {
            // The rows fetched before stay, as the query's answer has always kept them; the flag
            // tells a caller that they are not the whole answer.
            request.fetchFailed = true;
            break;
        }
    }
    return count;
}

}  // namespace brauvik
