// The archive browse tree: area and dataset of a value table, and the table of an area and dataset.
#include "brauvik/BrowseTree.h"

#include "brauvik/ArchiveDatabase.h"

#include "platform/text.h"

#include <algorithm>

namespace brauvik {

// Builds an in-memory list of area and dataset pairs from DatasetDetails and answers lookups from
// it. Load reads the rows and passes them to Fill, which replaces the whole state: two parallel
// vectors in row order and two maps keyed by the name MakeTableName composes. The list functions
// walk the vectors and the name lookups use the maps, so answers reflect the latest Load or Fill.
// Without a connection or after a failed query, Load passes no rows and the tree becomes empty.
int OvlenBrowseGenerator::Load(SQLHDBC database)
{
    std::vector<DatasetRow> rows;
    if (database != nullptr) {
        try {
            ArchiveQuery query(database, "SELECT AreaName, DatasetName FROM DatasetDetails");
            for (;;) {
                try {
                    if (!query.Next()) break;
                    DatasetRow row;
                    row.area = query.Text(1);
                    row.dataset = query.Text(2);
                    rows.push_back(std::move(row));
                } catch (const platform::odbc::Error&) {
                    break;  // keep the rows read so far
                }
            }
        } catch (const platform::odbc::Error&) {
            rows.clear();
        }
    }
    return Fill(rows);
}

int OvlenBrowseGenerator::Fill(const std::vector<DatasetRow>& rows)
{
    areas_.clear();
    datasets_.clear();
    areaByTable_.clear();
    datasetByTable_.clear();
    for (const DatasetRow& row : rows) {
        // A row lacking either name is left out whole, which keeps both vectors the same length
        // with matching indexes.
        if (!row.area || !row.dataset) continue;
        areas_.push_back(*row.area);
        datasets_.push_back(*row.dataset);
        const std::string name = MakeTableName(*row.area, *row.dataset);
        areaByTable_[name] = *row.area;
        datasetByTable_[name] = *row.dataset;
    }
    return RowCount();
}

// An unknown table gives a message text, not an empty string, so a caller cannot test for failure
// by emptiness.
std::string OvlenBrowseGenerator::GetAreaName(const std::string& table) const
{
    const auto it = areaByTable_.find(table);
    return it != areaByTable_.end() ? it->second : "Failed to find area name";
}

std::string OvlenBrowseGenerator::GetDatasetName(const std::string& table) const
{
    const auto it = datasetByTable_.find(table);
    return it != datasetByTable_.end() ? it->second : "Failed to find device name";
}

// Area "North" and dataset "Day" give "PVValues:North:Day". The parts are found again through the
// maps, not by splitting the name at its colons.
std::string OvlenBrowseGenerator::MakeTableName(const std::string& area, const std::string& dataset)
{
    return "PVValues:" + area + ":" + dataset;
}

int OvlenBrowseGenerator::GetAreaList(std::vector<std::string>& out) const
{
    if (areas_.empty()) return 0;
    // Names are collected apart from out, so duplicates are judged within this tree alone and
    // whatever out already holds is kept. They appear in order of first occurrence.
    std::vector<std::string> list{areas_.front()};
    int appended = 0;
    for (std::size_t i = 1; i < areas_.size(); ++i) {
        if (std::find(list.begin(), list.end(), areas_[i]) != list.end()) continue;
        list.push_back(areas_[i]);
        ++appended;
    }
    out.insert(out.end(), list.begin(), list.end());
    return appended;
}

// Appends in row order, repeated datasets included, and matches the area with its case, whereas
// HasArea ignores case.
int OvlenBrowseGenerator::GetDatasets(const std::string& area, std::vector<std::string>* out) const
{
    if (out == nullptr) return 0;
    int count = 0;
    for (std::size_t i = 0; i < areas_.size(); ++i) {
        if (areas_[i] != area) continue;
        out->push_back(datasets_[i]);
        ++count;
    }
    return count;
}

bool OvlenBrowseGenerator::HasArea(const std::string& area) const
{
    return std::any_of(areas_.begin(), areas_.end(), [&](const std::string& a) { return platform::EqualsNoCase(a, area); });
}

}  // namespace brauvik
