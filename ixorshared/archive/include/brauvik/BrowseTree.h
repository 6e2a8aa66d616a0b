// The archive browse tree: area and dataset of a value table, and the table of an area and dataset.
#pragma once

#include <sql.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brauvik {

// One row of DatasetDetails as the tree reads it; a NULL name is nullopt.
struct DatasetRow {
    std::optional<std::string> area;
    std::optional<std::string> dataset;
};

class OvlenBrowseGenerator {
public:
    virtual ~OvlenBrowseGenerator() = default;

    // Reads DatasetDetails: the number of rows entered; 0 for a null database, a failed query or
    // an empty table. A read error ends the load with the rows read so far.
    int Load(SQLHDBC database);
    // Replaces the whole tree with these rows (a reload leaves nothing of the earlier load). Rows
    // with a NULL area or dataset name no value table and are not entered. Returns the count.
    int Fill(const std::vector<DatasetRow>& rows);

    int RowCount() const { return static_cast<int>(areas_.size()); }

    // Exact, case-sensitive lookups of a value-table name; the failure texts are used as names.
    std::string GetAreaName(const std::string& table) const;      // or "Failed to find area name"
    std::string GetDatasetName(const std::string& table) const;   // or "Failed to find device name"
    static std::string MakeTableName(const std::string& area, const std::string& dataset);

    // Appends the distinct areas in the order of their first row; returns the number appended
    // after the first one (0 with nothing appended for an empty tree).
    int GetAreaList(std::vector<std::string>& out) const;
    // Appends the datasets of the area (exact comparison) in row order; returns how many.
    int GetDatasets(const std::string& area, std::vector<std::string>* out) const;
    // Whether some row's area equals the given one without regard to letter case.
    bool HasArea(const std::string& area) const;

private:
    std::vector<std::string> areas_;
    std::vector<std::string> datasets_;
    std::map<std::string, std::string> areaByTable_;
    std::map<std::string, std::string> datasetByTable_;
};

}  // namespace brauvik
