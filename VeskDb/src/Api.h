// The library's own view of its public interface, for the namespace and schema it is built for.
#pragma once

#include <chrono>
#include <exception>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "platform/wintypes.h"
#include "VeskDb/SharedContainers.h"

// The build defines VESKDB_NS, VESKDB_SCHEMA and VESKDB_FILE_NAME, so the same sources serve
// the current schema (VeskDb, 200, "vesk.data") and the previous one.
#ifndef VESKDB_NS
#error "VESKDB_NS must name the namespace this build is for"
#endif
#ifndef VESKDB_SCHEMA
#error "VESKDB_SCHEMA must give the schema version this build is for"
#endif
#ifndef VESKDB_FILE_NAME
#error "VESKDB_FILE_NAME must give the database file name"
#endif

#include "VeskDb/Records.inc"
#include "VeskDb/Functions.inc"
