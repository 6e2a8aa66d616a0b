// The extraction's record source over the history reader: opens one named file of a folder as
// a slice of its file set and walks it forward for its batches and messages.
#pragma once

#include "index/index_refresh.h"

#include <memory>

namespace duskel {

// A new record source; the holder of an index sets `makeFileAccess` to this.
std::unique_ptr<HistoryRecordSource> MakeFileAccessSource();

}  // namespace duskel
