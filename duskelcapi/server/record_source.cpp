// The record source the index reads history files through.
#include "server/record_source.h"

namespace duskel::server {

HistoryRecordSourceFactory MakeRecordSourceFactory()
{
    return {};
}

}  // namespace duskel::server
