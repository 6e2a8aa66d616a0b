// Everything of the report data model in one include.
#pragma once

#include "Tessel/Memory.h"
#include "Tessel/PageElements.h"
#include "Tessel/ReportDocument.h"
#include "Tessel/ReportElement.h"
#include "Tessel/SampleContent.h"
#include "Tessel/TableBlocks.h"
#include "Tessel/TableElements.h"
#include "Tessel/TextElements.h"
#include "Tessel/TextParamDef.h"
#include "Tessel/VeskReportDef.h"
