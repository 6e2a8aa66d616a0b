// Public interface of VeskDb_v1, the configuration database library of the previous schema.
// Schema version 100, file "vesk.data.v1"; used to read an old database for migration.
//
// The records and functions are those of VeskDb under the namespace VeskDb_v1, with the previous
// columns of Profile, ControllerOffset, EquipClass and Setpoint, and without XTcComparision and
// VeFooterRightText. The library has its own connection, user count and folder: it can be open
// beside VeskDb, each on its own file, and neither disturbs the other.
#pragma once

#include <exception>
#include <list>
#include <string>
#include <utility>

#include "platform/wintypes.h"
#include "VeskDb/SharedContainers.h"

#pragma push_macro("VESKDB_NS")
#pragma push_macro("VESKDB_SCHEMA")
#undef VESKDB_NS
#undef VESKDB_SCHEMA
#define VESKDB_NS VeskDb_v1
#define VESKDB_SCHEMA 100
#include "VeskDb/Records.inc"
#include "VeskDb/Functions.inc"
#include "VeskDb/LayoutRecords.inc"
#include "VeskDb/LayoutFunctions.inc"
#pragma pop_macro("VESKDB_SCHEMA")
#pragma pop_macro("VESKDB_NS")
