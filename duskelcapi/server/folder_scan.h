// Listing the history files of a folder (and its subfolders, one level deep) by their names.
#pragma once

#include "index/index_refresh.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "duskelcapi.h"

namespace duskel::server {

// Which files a scan keeps. A letter selection of 0 or 255 takes any letter, also none; an
// identifier of -1 for inst1 takes any; series and group ranges are inclusive.
struct ScanFilter {
    bool byInstrument = false;
    std::int32_t inst1 = -1;
    std::int32_t inst2 = -1;
    std::uint8_t procr = 0;
    std::uint8_t redundancy = 0;
    bool bySeries = false;
    std::int32_t lowestSeries = 0;
    std::int32_t highestSeries = 0;
};

// Files of `folder` whose names parse as history-file names and pass the filter; none when the
// folder cannot be listed.
std::optional<IndexScan> ScanFolder(const std::string& folder, const ScanFilter& filter = {});

// Distinct instruments of a scan in scan order; letters absent from a name come back as 255.
std::vector<duskel_instr> DistinctInstruments(const IndexScan& scan);
// Distinct series numbers or group numbers of a scan, ascending.
std::vector<std::int32_t> DistinctSeries(const IndexScan& scan);
std::vector<std::int32_t> DistinctGroups(const IndexScan& scan);

}  // namespace duskel::server
