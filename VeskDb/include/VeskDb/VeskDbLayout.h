// Public interface of the report-layout records and readers of VeskDb (schema 200).
#pragma once

#include "VeskDb/VeskDb.h"

#pragma push_macro("VESKDB_NS")
#pragma push_macro("VESKDB_SCHEMA")
#undef VESKDB_NS
#undef VESKDB_SCHEMA
#define VESKDB_NS VeskDb
#define VESKDB_SCHEMA 200
#include "VeskDb/LayoutRecords.inc"
#include "VeskDb/LayoutFunctions.inc"
#pragma pop_macro("VESKDB_SCHEMA")
#pragma pop_macro("VESKDB_NS")
