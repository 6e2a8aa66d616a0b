// The reader that the index uses to extract batch and message records from history files.
#pragma once

#include "index/index_refresh.h"

namespace duskel::server {

// A factory for the index holder of a folder: each call makes a record source over the slice
// reader.
HistoryRecordSourceFactory MakeRecordSourceFactory();

}  // namespace duskel::server
