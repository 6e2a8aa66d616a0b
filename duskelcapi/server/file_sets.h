// A file set shared by the contexts that read the same group of the same folder.
#pragma once

#include "reader/quvo_fileset.h"
#include "server/context_list.h"

namespace duskel::server {

// Owned by the context list; used only under the request lock.
struct SharedFileSet {
    FileSetKey key;
    int references = 0;  // contexts that use the set
    int suspended = 0;   // of those, the ones suspended or not yet activated
    QuvoFileSet set;
};

}  // namespace duskel::server
