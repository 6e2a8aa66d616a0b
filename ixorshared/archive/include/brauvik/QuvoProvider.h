// History-file access as the archive plug-ins see it in history-file mode (source type 1).
#pragma once

#include "brauvik/ArchiveDatabase.h"
#include "brauvik/ArchiveRecords.h"

#include "platform/recording_clock.h"
#include "platform/wintypes.h"

#include <memory>
#include <string>
#include <vector>

namespace brauvik {

// One batch of a history-file group.
struct QuvoBatchInfo {
    std::string name;
    double start = 0.0;  // whole seconds since 1970-01-01 00:00 of the calendar fields (the group's clock)
    double end = 0.0;
    SYSTEMTIME startTime{};  // local calendar fields
    SYSTEMTIME endTime{};
};

// The one connection the plug-ins have to a folder of history files through the history-file
// SQL layer. Every operation opens the folder for itself and closes it before returning; a
// folder that cannot be opened (a missing folder, one without history files) gives 101.
class CQuvoDataProvider {
public:
    virtual ~CQuvoDataProvider() = default;

    // Remembers the folder of history files the later operations use; 0.
    virtual int Attach(const std::string& folder) = 0;
    virtual bool CanOpen(const std::string& folder) = 0;
    // Builds and runs the value query of a request (table part "Batches", or an area and group
    // to split), appending its value records: 0, 3 when the bounds or the area and group cannot
    // be made, 101.
    virtual int ReadValues(TagReadRequest& request) = 0;
    // Runs a query of the caller's (time column first, value second), appending value records:
    // 0 or 101.
    virtual int RunQuery(const std::string& sql, const std::vector<QueryParam>& params, TagReadRequest& request) = 0;
    // Runs a query and appends its first column as texts: 0; 101 when the folder's connection is
    // not open or the query fails; 2300 when no connection can be made at all.
    virtual int RunTextQuery(const std::string& sql, const std::vector<QueryParam>& params,
                             std::vector<std::string>* out) = 0;
    // Splits "<area>:<group>" by the folder's area list (SplitAtArea): 0, or 3 when the area list
    // cannot be read.
    virtual int SplitAreaGroup(const std::string& text, std::string& area, std::string& group) = 0;
    virtual int ListAreas(std::vector<std::string>* out) = 0;
    virtual int GetBatches(const std::string& area, const std::string& group, std::vector<QuvoBatchInfo>* out) = 0;
    virtual int GetGroupAvailability(const std::string& area, const std::string& group, SYSTEMTIME* first,
                                     SYSTEMTIME* last, int* interval) = 0;
    // The clock the group's times were kept by, as its history files tell their zone: its offsets
    // and changes over fromMs..toMs (milliseconds since 1601-01-01 UTC). 0; 3 when the folder has
    // no such group; 101 when it cannot be opened.
    virtual int GetGroupClock(const std::string& area, const std::string& group, std::int64_t fromMs,
                              std::int64_t toMs, platform::RecordingClock* out) = 0;
};

// The provider over the history-file SQL layer (library quvo_sql, which defines it).
std::unique_ptr<CQuvoDataProvider> MakeQuvoDataProvider();

}  // namespace brauvik
