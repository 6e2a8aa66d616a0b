// Records of archive reads: the time data of a value table, value records and read requests.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace brauvik {

// The time base of a dataset and the zone of its area, as one read converts times with them.
struct ArchiveTimeData {
    std::int32_t BaseYear = 0;
    std::uint16_t TicksPerSecond = 0;  // 16 bits: a rate of 300 stays 300
    std::uint8_t UseDST = 0;
    double TimezoneOffset = 0.0;       // days, local standard time = UTC + offset
    std::string DSTStartRule;
    std::string DSTEndRule;
};

// One fetched row: the time and the value of the requested column.
struct ValueRecord {
    std::string name;          // the request's column name
    std::int64_t timeMs = 0;   // milliseconds since 1970-01-01 00:00:00 UTC
    // The row's instant (ms since 1970 UTC) where the source stores one: timeMs is taken from the
    // archive's local clock fields, which repeat when its clocks go back. timeMs where not known.
    std::int64_t instantMs = 0;
    std::int32_t quality = 0;  // always 0: value queries read good rows only
    // A number, a text (a text column, or a stored time written as a time text), or nothing
    // when the column was NULL in that row.
    std::variant<std::monostate, double, std::string> value;
};

// One value read of one column of one table over from..to.
struct TagReadRequest {
    std::string table;
    std::string column;
    std::int64_t fromMs = 0;  // milliseconds since 1970-01-01 00:00:00 UTC
    std::int64_t toMs = 0;
    std::vector<ValueRecord> records;  // in fetch order
    bool done = false;
    // A fetch failed after the query ran (a damaged or unreadable database): records then hold
    // only the rows before it, which are not the whole answer.
    bool fetchFailed = false;
    ArchiveTimeData time;
};

}  // namespace brauvik
