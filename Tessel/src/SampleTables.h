// Sample content shared by the table elements while the sample-content switch is on.
#pragma once

#include "Tessel/TableBlocks.h"

#include "platform/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ReportTessel::sample {

// Colours of the sample content.
constexpr int kWhite = 0xFFFFFF;
constexpr int kGrey = 0xC8C8C8;
constexpr int kLightGrey = 0xE6E6E6;
constexpr int kPaleGrey = 0xF0F0F0;
constexpr int kDarkGreen = 0x006400;
constexpr int kGreen = 0x00C800;
constexpr int kRed = 0x0000C8;
constexpr int kBlue = 0xC80000;

// A simple table with one title, one header per column name (one empty-named column when none
// is given) and `rows` rows whose cells read "<column name> <row>".
void FillSimpleTable(TableConfig& config, TableData& data, const std::string& title,
                     std::vector<std::string> columns, int rows);

struct BlockTableShape {
    std::vector<std::string> titles;
    int columns = 0;
    int rows = 0;
    int headerRows = 0;
    int headerColumns = 0;
    std::vector<BlockHeaderCellUnion> unions;
    int blocks = 0;
};

// A block table with row headers "ch1" ..., header cells "rh x,y", the given unions and
// `blocks` blocks of data cells "x,y".
void FillBlockTable(BlockTableConfig& config, BlockTableData& data, const BlockTableShape& shape);

// A timestamp `ms` milliseconds after `t`, read as plain calendar time.
SYSTEMTIME AddMillis(const SYSTEMTIME& t, std::int64_t ms);

constexpr std::int64_t kHour = 3'600'000;

}  // namespace ReportTessel::sample
