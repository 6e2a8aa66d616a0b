// Browsing a folder of history files: areas, groups of an area, points of a group, batch columns.
#pragma once

#include "brauvik/QuvoProvider.h"

#include "IxorPlugin.h"

#include <string>
#include <vector>

namespace brauvik {

// "<area>:<group>" split by a list of area names: for each area in list order, when its first
// occurrence in the text is followed by ":", area = the text up to the end of that occurrence and
// group = the rest after the ":"; a later match overwrites an earlier one. With no match both stay
// as they were.
void SplitAtArea(const std::string& text, const std::vector<std::string>& areas, std::string& area, std::string& group);

// The tree of a history-file folder as the history-file SQL layer presents it. Names go into the
// queries as bound values. The area list is read by the first browse that needs it and kept.
class CQUVOBrowser {
public:
    explicit CQUVOBrowser(CQuvoDataProvider& provider) : provider_(provider) {}
    virtual ~CQUVOBrowser() = default;

    // Appends the items of the level named by the path: "" the areas and "Batches", an area its
    // groups ("area:group"), "Batches" the batch table's fixed columns, "area:group" its points.
    // 0, or 2 when a query of the step fails.
    int Browse(const std::string& path, std::vector<DataBrowserItem>* out);

    // The area list (kept once read): 0 or the query's code.
    int GetAreas(std::vector<std::string>* out);
    // 1 when the name is an area (exact), 0 when not, 101 when the areas cannot be read.
    int IsArea(const std::string& name);
    // Area and group of "<area>:<group>": 0, or 2 when the areas cannot be read.
    int SplitAreaGroup(const std::string& path, std::string& area, std::string& group);

private:
    CQuvoDataProvider& provider_;
    std::vector<std::string> areas_;
};

}  // namespace brauvik
