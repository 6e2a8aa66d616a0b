// Archive browser plug-in: the tree of areas, datasets and value columns of an archive.
#include "BrauvikBrowser.h"

#include "brauvik/ArchiveCatalog.h"
#include "platform/diagnostics.h"

#include <cstdio>

namespace brauvik {
namespace {

constexpr char kBatchTable[] = "BatchDetails";
constexpr std::size_t kMaxTableName = 255;
constexpr int kNoArea = 8;

}  // namespace

int IxorBrauvikBrowser_Impl::Browse(std::string path, std::vector<DataBrowserItem>* items)
{
    if (items == nullptr) return 2;
    try {
        if (connect_.m_param.m_nType == 1) return quvoBrowser_.Browse(path, items);
        if (path.empty()) {
            std::vector<std::string> areas;
            tree_.GetAreaList(areas);
            if (areas.empty()) return kNoArea;
            for (const std::string& area : areas) items->push_back({area, area, 1});
            items->push_back({kBatchTable, kBatchTable, 1});
            return 0;
        }
        if (tree_.HasArea(path)) {
            std::vector<std::string> datasets;
            tree_.GetDatasets(path, &datasets);
            for (const std::string& dataset : datasets) items->push_back({path + ":" + dataset, dataset, 1});
            return 0;
        }
        const bool batchTable = path == kBatchTable;
        const std::string table = batchTable ? path : "PVValues:" + path;
        if (table.size() > kMaxTableName || !worker_) return 0;
        std::vector<std::string> columns;
        // A listing that failed is no dataset without points: the caller is to say it was not read.
        if (ListColumns(worker_->Handle(), table, &columns) < 0) return 2;
        for (const std::string& column : columns) {
            std::string item = column;
            if (!batchTable) {
                // Value columns only (not T, not the S status columns). The tag names the point
                // number: the history plug-in puts the "V" back when it reads the tag.
                if (column.empty() || column.front() != 'V') continue;
                item = column.substr(1);
            }
            items->push_back({path + "." + item, item, 0});
        }
        return 0;
    } catch (const std::exception& e) {
        platform::DiagnosticF("ixorbrauvik_browser: browsing %s failed: %s\n", path.c_str(), e.what());
        return 2;
    }
}

}  // namespace brauvik
