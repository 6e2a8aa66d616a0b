// The client's statements, written once in the central database's own form (see Dialect.h).
// Every value goes through a parameter marker; the numbers in the comments are marker order.
#pragma once

namespace VeskRdbm::queries {

inline constexpr const char* kCustomers =
    "SELECT [Name], [Address], [Region] FROM [tabVESKCustomer] tc JOIN [tabRegion] r ON tc.[RegionID] = "
    "r.[iKey] WHERE [VESKService] = 1 AND [Deleted] != 1 ORDER BY tc.[Name]";

// 1 name, 2 region, 3 and 4 address.
inline constexpr const char* kAppliances =
    "SELECT tf.[Name], tf.[Type], tf.[Class], tf.[Model], tf.[Manufacturer], tf.[SerialNumber], tsf.[iFreqKey] "
    "FROM [tabVESKFurnace] tf JOIN [tabVESKCustomer] tc ON tf.[iKeyCustomer] = tc.[iKeyCustomer] JOIN "
    "[tabRegion] r ON tc.[RegionID] = r.[iKey] JOIN [tabVESKSATFrequency] tsf ON tsf.[iFreqKey] = "
    "tf.[VESKFrequency] where tc.[Name] = ? AND r.[Region] = ? AND ISNULL(tc.[Address], ?) = ?";

// 1 customer name, 2 and 3 address, 4 region, 5 furnace name, 6 and 7 model, 8 and 9 serial.
inline constexpr const char* kVeskNumbers =
    "SELECT tt.[VESKNumber], tt.[VESKDate], tc.[Name], tt.[VESKEngineer] FROM [tabVESKCustomer] tc join "
    "[tabRegion] r ON tc.[RegionId] = r.[iKey] JOIN [tabVESKFurnace] tf ON tc.[iKeyCustomer] = "
    "tf.[iKeyCustomer] JOIN tabVESK tt ON tf.[iKeyFurnace] = tt.[iKeyFurnace] WHERE tc.[Name] = ? AND "
    "ISNULL(tc.[Address], ?) = ? AND r.[Region] = ? AND tf.[Name] = ? AND ISNULL(tf.[Model], ?) = ? AND "
    "ISNULL(tf.[SerialNumber], ?) = ? AND ISNULL(tt.[Status],-1) = -1";

inline constexpr const char* kEngineers = "SELECT [surname] FROM [tabEmployee]";

inline constexpr const char* kNewVeskNumber = "SELECT [VESKNumber] FROM [tabVesk] WHERE [Status] IS NULL";

inline constexpr const char* kReportInfos = "SELECT [VeskNumber], [PdfFileName], [pdfTimestamp] FROM [tabVeskData]";

// Report upload, one statement per table so that each runs as an update or an insert of its
// own inside the upload's transaction.
// 1 survey number.
inline constexpr const char* kUploadedId = "SELECT [VeskId] FROM [tabVeskData] WHERE [VeskNumber] = ?";
// 1 survey number.
inline constexpr const char* kSurveyKey = "SELECT [iKeyVesk] FROM [tabVesk] WHERE [VESKNumber] = ?";
// 1 id.
inline constexpr const char* kQuvoRowExists = "SELECT [VeskId] FROM [tabVeskQuvoData] WHERE [VeskId] = ?";
inline constexpr const char* kImageRowExists = "SELECT [VeskId] FROM [tabVeskThermalImageData] WHERE [VeskId] = ?";
inline constexpr const char* kEnergyRowExists = "SELECT [VeskId] FROM [tabVeskEnergyData] WHERE [VeskId] = ?";

// 1 id, 2 survey number, 3 PDF time, 4 PDF file name, 5 PDF.
inline constexpr const char* kInsertReport =
    "INSERT INTO [tabVeskData] ([VeskId], [VeskNumber], [PdfTimestamp], [PdfFileName], [Pdf]) VALUES (?,?,?,?,?)";
// 1 PDF time, 2 PDF file name, 3 PDF, 4 id.
inline constexpr const char* kUpdateReport =
    "UPDATE [tabVeskData] SET [PdfTimestamp] = ?, [PdfFilename] = ?, [Pdf] = ? WHERE [VeskId] = ?";
// 1 PDF time, 2 id: a report sent again without a PDF keeps the stored one with its file name.
inline constexpr const char* kUpdateReportTime = "UPDATE [tabVeskData] SET [PdfTimestamp] = ? WHERE [VeskId] = ?";
// 1 id, 2 archive.
inline constexpr const char* kInsertQuvo = "INSERT INTO [tabVeskQuvoData] ([VeskId], [QuvoArchive]) VALUES (?,?)";
// 1 archive, 2 id.
inline constexpr const char* kUpdateQuvo = "UPDATE [tabVeskQuvoData] SET [QuvoArchive] = ? WHERE [VeskId] = ?";
// 1 id, 2 archive.
inline constexpr const char* kInsertImage =
    "INSERT INTO [tabVeskThermalImageData] ([VeskId], [ImageArchive]) VALUES (?,?)";
// 1 archive, 2 id.
inline constexpr const char* kUpdateImage =
    "UPDATE [tabVeskThermalImageData] SET [ImageArchive] = ? WHERE [VeskId] = ?";
// 1 id, 2 voltage, 3-5 phase tags, 6 start, 7 end, 8 consumption.
inline constexpr const char* kInsertEnergy =
    "INSERT INTO [tabVeskEnergyData] ([VeskId], [Voltage], [Phase1Tag], [Phase2Tag], [Phase3Tag], [StartTime], "
    "[EndTime], [Consumption]) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
// 1 voltage, 2-4 phase tags, 5 start, 6 end, 7 consumption, 8 id.
inline constexpr const char* kUpdateEnergy =
    "UPDATE [tabVeskEnergyData] SET [Voltage] = ?, [Phase1Tag] = ?, [Phase2Tag] = ?, [Phase3Tag] = ?, "
    "[StartTime] = ?, [EndTime] = ?, [Consumption] = ? WHERE [VeskId] = ?";

// Profiles. The name filter (an XPath) is applied by the client to each profile's XML.
inline constexpr const char* kProfileNames = "SELECT [sProfileId] FROM [tabVESKProfile]";
inline constexpr const char* kProfileNamesAndXml = "SELECT [sProfileId], [sProfileXML] FROM [tabVESKProfile]";
// 1 name.
inline constexpr const char* kProfileXml = "SELECT [sProfileXML] FROM [tabVESKProfile] WHERE [sProfileId] = ?";
// 1 name, 2 XML.
inline constexpr const char* kInsertProfile =
    "INSERT INTO [tabVESKProfile] ([sProfileId],[sProfileXML]) VALUES (?, CAST (? as xml) )";
// 1 XML, 2 name.
inline constexpr const char* kUpdateProfile =
    "UPDATE [tabVESKProfile] SET [sProfileXML] = CAST (? as xml)  WHERE [sProfileId] = ?";

}  // namespace VeskRdbm::queries
