// The extraction's record source over the history reader: opens one named file of a folder as
// a slice of its file set and walks it forward for its batches and messages.
#pragma once

#include "index/index_refresh.h"
#include "reader/quvo_fileset.h"

#include <memory>
#include <optional>
#include <vector>

namespace duskel {

// A new record source; the holder of an index sets `makeFileAccess` to this.
std::unique_ptr<HistoryRecordSource> MakeFileAccessSource();

// Lists every history file of `folder` (one level of subfolders); none when the folder cannot
// be read.
std::optional<IndexScan> ScanForIndex(const std::string& folder);

}  // namespace duskel
