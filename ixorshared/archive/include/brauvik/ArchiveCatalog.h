// What the archive says about itself: value tables, dataset time bases and area zones.
#pragma once

#include "brauvik/ArchiveRecords.h"

#include <sql.h>

#include <optional>
#include <string>
#include <vector>

namespace brauvik {

// The time data of one dataset of the archive (the time-base table holds one per dataset).
struct TimeBaseRecord {
    std::string area;
    std::string dataset;
    ArchiveTimeData time;
};

// The names of the database's tables; nullopt when the listing fails.
std::optional<std::vector<std::string>> ListTables(SQLHDBC database);

// Appends the names of a table's columns (exact table name: "_" and "%" are no wildcards here);
// returns how many (0 for a table that does not exist, or a null database). -1 when the driver
// fails the listing (a locked or damaged archive); names appended before stay.
int ListColumns(SQLHDBC database, const std::string& table, std::vector<std::string>* out);

// Base year and tick rate of a dataset (DatasetDetails) and the zone of its area (AreaDetails):
// nullopt when either query fails or finds no row. Names are bound, never pasted.
std::optional<ArchiveTimeData> ReadTimeData(SQLHDBC database, const std::string& area, const std::string& dataset);

// Every dataset with its time data; datasets whose area has no AreaDetails row keep a zero offset
// and no daylight saving. nullopt when either table cannot be read.
std::optional<std::vector<TimeBaseRecord>> LoadTimeBase(SQLHDBC database);

// The first record of the dataset (exact names), or null.
const TimeBaseRecord* FindTimeBase(const std::vector<TimeBaseRecord>& table, const std::string& area,
                                   const std::string& dataset);

}  // namespace brauvik
