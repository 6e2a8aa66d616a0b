// The checks of an opened database file that the soundness check and the upgrade share.
#pragma once

#include "Connection.h"

#include <string>

namespace VESKDB_NS {

// "" when every table and column the library reads is there; else the first table short of one,
// with the driver's word. Throws nothing for a missing table; OdbcException when the file cannot
// be read at all.
std::string TableFaults(OdbcConnection& connection);

#if VESKDB_SCHEMA >= 200
// The file's upgrade step (SQLite's user_version). Throws OdbcException.
int FileUpgradeStep(OdbcConnection& connection);
#endif

}  // namespace VESKDB_NS
