// The history-file SQL layer's own records: the folder catalogue, its reading and the duskel handles.
#pragma once

#include "DuskelcapiManager.h"
#include "GroupZone.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quvosql {

struct PointMeta {
    std::int64_t pointId = 0;
    std::int32_t number = 0;
    std::size_t position = 0;  // in the group's point list (and in every item)
    std::string descriptor;
    std::string units;
};

struct GroupMeta {
    std::int64_t groupId = 0;  // instrument number * 256 + group number
    unsigned instrument = 0;
    int group = 0;
    std::string areaName;
    std::string groupName;
    QuvoDirect::GroupZone zone;
    // The zone as the group's information gives it: offset (local = history + offset) and, with
    // daylight saving, its rule texts.
    std::int32_t zoneOffsetMs = 0;
    std::string dstStartRule, dstEndRule;
    bool dst = false;
    int baseYear = 0;
    double intervalMs = 0.0;
    std::vector<PointMeta> points;
};

struct AreaRow {
    unsigned instrument = 0;
    std::string name;
};

// One batch of a group, start and end record paired as the direct history plug-in pairs them: a
// start takes the latest end before the next start; a start without one is still running.
struct BatchRow {
    std::int64_t groupId = 0;
    std::string name;  // the first field's data
    std::string phase;  // the latest phase within the batch
    std::int64_t startMs = 0;  // local time, milliseconds since 1601
    std::optional<std::int64_t> endMs;
    std::string startedBy, stoppedBy;
    std::string fieldDescription[2], fieldData[2];
};

struct FolderCatalog {
    std::vector<AreaRow> areas;
    std::vector<GroupMeta> groups;
    std::vector<BatchRow> batches;
};

// Reads instruments, groups, points and batches through the handle; false when the folder's
// instruments cannot be listed.
bool ReadCatalog(const QuvoDirect::CDuskelcapiWrapper& api, void* handle, FolderCatalog& out);

// What the history files of a folder look like from outside: name, size, change time and file
// number of every "*.quvo" file, by name. Equal states mean nothing was written in between.
std::vector<std::string> FolderFiles(const std::string& folder);

// The catalogue of a folder: the one read last in this process while the folder's state is still
// the same, else a fresh read (kept for the next opening). Null when it cannot be read.
std::shared_ptr<const FolderCatalog> CatalogOf(const std::string& folder, const QuvoDirect::CDuskelcapiWrapper& api,
                                               void* handle);

// "YYYY-MM-DD HH:MM:SS", followed by ".mmm" when the milliseconds are not 0: a text that sorts as
// the times do. Milliseconds since 1601 of the local calendar fields.
std::string TimeText(std::int64_t ms1601);
// The inverse, also reading fewer or more fraction digits ("...:05.5" is 500 ms); nullopt when
// the text is no such time.
std::optional<std::int64_t> ParseTimeText(std::string_view text);

// The duskel handles of one open folder: the manager's shared handle for the folder, lent to one
// reader at a time, and a handle of its own for any reader that finds it lent out (a query may
// run two readers side by side, each at its own read position).
class FolderHandles {
public:
    FolderHandles(QuvoDirect::CDuskelcapiManager& manager, std::string folder, void* shared)
        : manager_(manager), folder_(std::move(folder)), shared_(shared)
    {
    }
    ~FolderHandles() { manager_.Shut(shared_); }
    FolderHandles(const FolderHandles&) = delete;
    FolderHandles& operator=(const FolderHandles&) = delete;

    const QuvoDirect::CDuskelcapiWrapper& Api() const { return manager_.GetDuskelcapiWrapper(); }
    void* Shared() const { return shared_; }
    // A handle for one reader, or null when none can be had; give it back with Return.
    void* Borrow();
    void Return(void* handle);

private:
    QuvoDirect::CDuskelcapiManager& manager_;
    std::string folder_;
    void* shared_;
    bool lent_ = false;
};

}  // namespace quvosql
