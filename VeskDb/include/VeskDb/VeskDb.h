// Public interface of the configuration database library VeskDb (schema 200, file "vesk.data").
#pragma once

#include <chrono>
#include <exception>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "platform/wintypes.h"
#include "VeskDb/SharedContainers.h"

#pragma push_macro("VESKDB_NS")
#pragma push_macro("VESKDB_SCHEMA")
#undef VESKDB_NS
#undef VESKDB_SCHEMA
#define VESKDB_NS VeskDb
#define VESKDB_SCHEMA 200
#include "VeskDb/Records.inc"
#include "VeskDb/Functions.inc"
#pragma pop_macro("VESKDB_SCHEMA")
#pragma pop_macro("VESKDB_NS")
