// Records of generated reports in the configuration database.
#include "VeskCore/GeneratedReports.h"

#include <list>

#include "VeskDb/VeskDb.h"

// Stores a report so that it replaces an earlier one with the same number. Returns the result of
// the insert alone; the outcome of the deletion is not reported.
int StoreGeneratedReport(const std::string& reportNumber, const SYSTEMTIME& generationTime,
                         const std::string& customer, const std::string& pdfFileName,
                         const std::string& historyArchiveName, const std::string& imageArchiveName,
                         const GeneratedReportEnergy& energy, int* id)
{
    std::list<VeskDb::GeneratedReport> rows;
    int earlier = 0;
    // The search must precede the insert, or the new row could be found as its own predecessor. If
    // the list cannot be read, earlier stays 0 and the report is still added.
    if (VeskDb::DbGetGeneratedReportList(&rows) == 0) {
        for (const VeskDb::GeneratedReport& row : rows) {
            if (row.ReportNumber == reportNumber) {
                earlier = row.PK_Id;
                break;
            }
        }
    }

    VeskDb::GeneratedReport record;
    record.ReportNumber = reportNumber;
    record.Timestamp = generationTime;
    record.Customer = customer;
    record.PdfFileName = pdfFileName;
    record.QuvoArchiveName = historyArchiveName;
    record.ThermalImageArchiveName = imageArchiveName;
    record.Voltage = energy.Voltage;
    record.Phase1Tag = energy.Phase1Tag;
    record.Phase2Tag = energy.Phase2Tag;
    record.Phase3Tag = energy.Phase3Tag;
    record.StartTime = energy.StartTime;
    record.EndTime = energy.EndTime;
    record.Consumption = energy.Consumption;
    const int rc = VeskDb::DbAddGeneratedReport(&record);
    // This is written even when the insert failed, so callers should check the return code before
    // using the id.
    if (id != nullptr) *id = record.PK_Id;
    // The earlier record goes only once the new one is stored.
    if (rc == 0 && earlier != 0) VeskDb::DbDelGeneratedReport(earlier);
    return rc;
}
