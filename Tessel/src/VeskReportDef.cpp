// Special members of the report definition.
#include "Tessel/VeskReportDef.h"

namespace ReportTessel {

void VeskReportDef::Reset()
{
    // Assigning a fresh definition resets every field and empties (and frees) every list,
    // including the compare list of the BAC5621 analysis.
    *this = VeskReportDef();
}

}  // namespace ReportTessel
