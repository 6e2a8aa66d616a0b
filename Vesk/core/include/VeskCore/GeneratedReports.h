// Records of generated reports in the configuration database.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The energy data of a generated report (the central-database client's record has these fields).
struct GeneratedReportEnergy {
    double Voltage = 0.0;
    std::string Phase1Tag;
    std::string Phase2Tag;
    std::string Phase3Tag;
    SYSTEMTIME StartTime{};
    SYSTEMTIME EndTime{};
    double Consumption = 0.0;
};

// Records a generated report. The new row is inserted first; only then is the first earlier row
// with exactly the same report number (case counts) deleted, so a failed insert keeps it.
// Returns the insert's result (0 or the database's code); `id` gets the new row's key.
int StoreGeneratedReport(const std::string& reportNumber, const SYSTEMTIME& generationTime,
                         const std::string& customer, const std::string& pdfFileName,
                         const std::string& historyArchiveName, const std::string& imageArchiveName,
                         const GeneratedReportEnergy& energy, int* id);

// The same for any energy record with the fields above (such as the central-database client's).
template <class Energy>
int StoreGeneratedReport(const std::string& reportNumber, const SYSTEMTIME& generationTime,
                         const std::string& customer, const std::string& pdfFileName,
                         const std::string& historyArchiveName, const std::string& imageArchiveName,
                         const Energy& energy, int* id)
{
    const GeneratedReportEnergy e{energy.Voltage,   energy.Phase1Tag, energy.Phase2Tag, energy.Phase3Tag,
                                  energy.StartTime, energy.EndTime,   energy.Consumption};
    return StoreGeneratedReport(reportNumber, generationTime, customer, pdfFileName, historyArchiveName,
                                imageArchiveName, e, id);
}
