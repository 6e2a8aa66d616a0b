// Browsing a folder of history files: areas, groups of an area, points of a group, batch columns.
#include "brauvik/QuvoBrowser.h"

#include <algorithm>

namespace brauvik {
namespace {

// Answers browse requests one level at a time: an empty path lists the areas and a fixed "Batches"
// entry, an area lists its groups, and an "area:group" path lists points. The area names are
// queried once and kept in areas_, which serves both to recognise an area and to find where the
// area part of a path ends. Entries that can be browsed further carry 1 as their last field,
// points and batch columns 0.
constexpr char kAreasQuery[] = "SELECT DISTINCT AreaName FROM Areas ORDER BY AreaName ASC";
constexpr char kGroupsQuery[] =
    "SELECT DISTINCT Groups.GroupName FROM Areas JOIN AreaGroups ON Areas.AreaId = AreaGroups.AreaId "
    "JOIN Groups ON AreaGroups.GroupId = Groups.GroupId WHERE Areas.AreaName=?";
constexpr char kPointsQuery[] =
    "SELECT DISTINCT Points.Descriptor FROM Areas JOIN AreaGroups ON Areas.AreaId = AreaGroups.AreaId "
    "JOIN Groups ON AreaGroups.GroupId = Groups.GroupId JOIN GroupPoints ON Groups.GroupId = GroupPoints.GroupId "
    "JOIN Points ON GroupPoints.PointId = Points.PointId WHERE Areas.AreaName=? AND Groups.GroupName=?";

const char* const kBatchColumns[] = {"BatchId",   "BatchName",         "PhaseName",  "StartTime",
                                     "EndTime",   "StartedBy",         "StoppeBy",   "FieldDescription1",
                                     "FieldData1", "FieldDescription2", "FieldData2"};

}  // namespace

// Appends to out without clearing it; a null out just fills the cache. An empty result is not
// remembered, so a folder without areas is queried again on the next call.
int CQUVOBrowser::GetAreas(std::vector<std::string>* out)
{
    if (areas_.empty()) {
        const int result = provider_.RunTextQuery(kAreasQuery, {}, &areas_);
        if (result != 0) return result;
    }
    if (out != nullptr) out->insert(out->end(), areas_.begin(), areas_.end());
    return 0;
}

int CQUVOBrowser::IsArea(const std::string& name)
{
    if (GetAreas(nullptr) != 0) return 101;
    return std::find(areas_.begin(), areas_.end(), name) != areas_.end() ? 1 : 0;
}

// The last matching area wins: for "P:A:G" with areas "P" and "P:A", the first gives group "A:G",
// then the second replaces it with "G". Without a match, area and group keep their values.
void SplitAtArea(const std::string& text, const std::vector<std::string>& areas, std::string& area, std::string& group)
{
    for (const std::string& a : areas) {
        const std::size_t p = text.find(a);
        if (a.empty() || p == std::string::npos) continue;
        const std::size_t end = p + a.size();
        // The colon must follow directly, so area "Line1" does not claim "Line10:G".
        if (end < text.size() && text[end] == ':') {
            area = text.substr(0, end);
            group = text.substr(end + 1);
        }
    }
}

// Returns 0 even when no area matches; 2 means that the area list could not be read.
int CQUVOBrowser::SplitAreaGroup(const std::string& path, std::string& area, std::string& group)
{
    if (GetAreas(nullptr) != 0) return 2;
    SplitAtArea(path, areas_, area, group);
    return 0;
}

int CQUVOBrowser::Browse(const std::string& path, std::vector<DataBrowserItem>* out)
{
    if (out == nullptr) return 2;
    if (path.empty()) {
        std::vector<std::string> areas;
        if (GetAreas(&areas) != 0) return 2;
        for (const std::string& a : areas) out->push_back({a, a, 1});
        out->push_back({"Batches", "Batches", 1});
        return 0;
    }
    // Areas are tested before the "Batches" entry, so an area of that name lists its groups.
    if (IsArea(path) != 0) {
        std::vector<std::string> groups;
        if (provider_.RunTextQuery(kGroupsQuery, {path}, &groups) != 0) return 2;
        // The colon joined here is the one SplitAtArea looks for when this entry is browsed next.
        for (const std::string& g : groups) out->push_back({path + ":" + g, g, 1});
        return 0;
    }
    std::vector<std::string> names;
    if (path == "Batches") {
        names.assign(std::begin(kBatchColumns), std::end(kBatchColumns));
    } else {
        std::string area, group;
        if (SplitAreaGroup(path, area, group) != 0) return 2;
        if (provider_.RunTextQuery(kPointsQuery, {area, group}, &names) != 0) return 2;
    }
    for (const std::string& n : names) out->push_back({path + "." + n, n, 0});
    return 0;
}

}  // namespace brauvik
