// Moving a configuration database of the previous schema (version 100) to the current one.
#pragma once

#include <string>

// Builds the new database from "vesk.tmpl" and the old "vesk.data" of `dataFolder` in a work
// folder of its own, and only when every step succeeded puts it in place of "vesk.data", the old
// file becoming "vesk.data.v1" and "vesk.tmpl" being used up. On false the data folder is as it
// was (the old database still opens) and `problem`, when given, says what failed. Both database
// libraries must be closed on entry; they are closed again on return.
bool MigrateDatabaseV1(const std::string& dataFolder, std::string* problem = nullptr);
