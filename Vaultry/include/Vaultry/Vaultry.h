// The central database client: one process-wide object with one operation per query.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "VeskProfileInfo.h"
#include "platform/systemtime.h"

namespace VeskRdbm {

// Results of every operation.
constexpr int kVaultryOk = 0;
constexpr int kVaultryNullArgument = 4;
constexpr int kVaultryDatabaseError = 8;
// A call ended by its client's cancel flag; nothing was stored.
constexpr int kVaultryCancelled = 10;

// The connection settings the program copies from what the user entered. A default-constructed
// value holds the settings' defaults (see DefaultConnectionParam). `Driver` names the unixODBC
// driver and so the kind of server; for an SQLite driver `Database` is the file's path.
struct ConnectionParam {
    ConnectionParam();

    std::string Server;    // host, "host:port" for a port other than the driver's default
    std::string User;      // empty with an empty Password: the driver's own authentication
    std::string Password;  // plain; never written to any log or message
    std::string Database;
    std::string Driver;
    // How long opening a connection waits for the server before it fails, its attempts (the
    // driver, then its fallback) together: a host that is down behind a firewall, or one that
    // takes the connection and never answers, ends in this time instead of holding the caller
    // for minutes or for good.
    unsigned LoginTimeoutSeconds = 15;

    // The ODBC connection text. `version` 2005 uses `Driver`, any other value the fallback
    // driver of the same kind of server (the connection tries 2005 first, then 2008).
    // Values holding ';', braces or edge spaces are brace-quoted; for an SQLite file, whose
    // driver knows no quoting, such a path gives an empty text (the connection then fails).
    void GetDBConnString(std::string& out, int version) const;
};

struct CustomerInfo {
    std::string Name;
    std::string Region;
    std::string Address;
};

struct ApplianceInfo {
    std::string Name;
    std::string Model;
    std::string SerialNumber;
    std::string Manufacturer;
    std::string Class;
    std::string Type;
    int FrequencyKey = 3;  // key of the survey frequency
};

// Every time below defaults to platform::kTimeNotSet (1971-01-01 00:00:00.000, "not set").
struct VeskNumberInfo {
    std::string VeskNumber;
    SYSTEMTIME VeskDate = platform::kTimeNotSet;
    std::string CustomerName;
    std::string VeskEngineer;
};

struct EnergyData {
    double Voltage = 0.0;
    std::string Phase1Tag;
    std::string Phase2Tag;
    std::string Phase3Tag;
    SYSTEMTIME StartTime = platform::kTimeNotSet;
    SYSTEMTIME EndTime = platform::kTimeNotSet;
    double Consumption = 0.0;
};

struct VeskReportInfo {
    std::string VeskNumber;
    std::string PdfFileName;
    SYSTEMTIME PdfTimestamp = platform::kTimeNotSet;
};

// A connection that could not be opened. `LexiconGroup`/`LexiconKey` name the text to show
// when it is one of ours (its English form is `Text`); otherwise they are empty and `Text` is
// the driver's own diagnostic.
struct ConnectionFailure {
    std::string LexiconGroup;
    std::string LexiconKey;
    std::string Text;
    std::string SqlState;  // the driver's SQLSTATE ("28..." a refused login); empty when it gave none
};

// Why a report upload did not go through, each reason with a text of its own in the program.
enum class UploadFailureCode {
    None,               // stored
    NotConnected,       // the central database could not be opened or reached
    LoginRefused,       // the server refused the user name or the password
    SurveyUnknown,      // the survey number names no survey of the central database
    FileMissing,        // a file picked for an archive is not there (found by the caller that packs them)
    FileNameRepeated,   // two picked history files have one file name, which the archive cannot hold twice
    PictureMissing,     // a thermal image of the survey is not there (found by the caller that packs them)
    PictureNameRepeated,  // two thermal images have one file name, which the archive cannot hold twice
    ArchiveNotWritten,  // an archive could not be written (found by the caller that packs them)
    FileUnreadable,     // a file of the report is there but could not be read
    NotAFile,           // a path of the report names a pipe, a device or a socket, not a file
    TooLarge,           // a file too large to be held in memory or stored by the server
    Duplicate,          // the central database holds a row under the survey's key already
    ReadOnly,           // the central database takes no changes (a read-only file or login)
    Busy,               // another program holds the central database locked
    Refused,            // the server refused a statement for another reason
    DatabaseFileGone,   // the central database file was deleted or replaced while the report was stored
    ReportFileMissing,  // the PDF or an archive of the report is not at its path (moved or deleted since)
    OverDatabaseLimit,  // a file of the report is larger than the central database holds in one value
    FileChanged,        // a file of the report was written to (grew, shrank or changed) while it was read
};

// A failed upload: what failed, and `Text`: the path for the file codes (FileMissing, PictureMissing,
// FileUnreadable, NotAFile, ReportFileMissing, OverDatabaseLimit, FileChanged) and for DatabaseFileGone (the
// central database file), the repeated file name for the two name codes, the survey number for
// SurveyUnknown, for Busy and ReadOnly on an SQLite file its path, ": " and the driver's words, else
// the driver's own words (may be empty). For OverDatabaseLimit, `Size` is the file's size and
// `Limit` the most bytes the central database holds in one value.
struct UploadFailure {
    UploadFailureCode Code = UploadFailureCode::None;
    std::string Text;
    std::uint64_t Size = 0;
    std::uint64_t Limit = 0;
};

// Called on the thread that made the failing call; the program forwards it to its GUI thread.
using ErrorCallback = std::function<void(const ConnectionFailure&)>;

class VaultryImpl;

// Profile calls made with settings of their own: the process-wide object's settings and callback
// are neither read nor changed, so a transfer on a worker thread neither redirects nor is
// redirected by the program's other calls. Used by one thread at a time. `cancel` (may be null)
// belongs to the caller and outlives the client; another thread may set it. It is looked at
// before connecting, between profiles and before a commit: a call it ends returns
// kVaultryCancelled, fills no output and stores nothing (a running statement is not interrupted).
class VaultryClient {
public:
    explicit VaultryClient(const ConnectionParam& param, ErrorCallback onError = {},
                           const std::atomic<bool>* cancel = nullptr);
    ~VaultryClient();
    VaultryClient(const VaultryClient&) = delete;
    VaultryClient& operator=(const VaultryClient&) = delete;

    const ConnectionParam& Param() const { return param_; }

    int GetVeskProfileNameList(std::list<std::string>* names, std::string* errorText, const std::string* xpath);
    int GetVeskProfile(const std::string* name, std::string* xml, std::string* errorText);
    int GetVeskProfiles(std::list<Vemra::Vesk::Synch::VeskProfileInfo>* profiles, std::string* errorText);
    int SetVeskProfile(const std::string* name, const std::string* xml, std::string* errorText);
    int SetVeskProfiles(std::list<Vemra::Vesk::Synch::VeskProfileInfo>* profiles, std::string* errorText);

private:
    ConnectionParam param_;
    ErrorCallback onError_;
    const std::atomic<bool>* cancel_;
};

class VaultryIfc {
public:
    static VaultryIfc* GetInstance();

    VaultryIfc(const VaultryIfc&) = delete;
    VaultryIfc& operator=(const VaultryIfc&) = delete;

    // Where connection failures go; an empty callback drops them. Calls already running keep
    // the callback they started with.
    void SetErrorCallback(ErrorCallback callback);

    // Copies the parameters for every later call; connects to nothing.
    int SetConnectionParam(const ConnectionParam* param);
    // Whether the central database can be opened. An SQLite file that another program holds locked
    // opens (it is there, only busy): the lock is what an upload waits for, within its own bound.
    int TestConnection();

    // The lists. When one does not return kVaultryOk, `failure` (may be null) says why, in the
    // upload's terms: NotConnected (not opened, or the connection went away), LoginRefused, Busy
    // (a lock not given up within the time-out), TooLarge (more than memory holds) or Refused
    // (any other driver failure, such as a missing table), with the driver's own words.
    int GetCustomerList(std::list<CustomerInfo>* list, UploadFailure* failure = nullptr);
    int GetApplianceList(const CustomerInfo* customer, std::list<ApplianceInfo>* list,
                         UploadFailure* failure = nullptr);
    int GetVeskNumberList(const CustomerInfo* customer, const ApplianceInfo* appliance,
                          std::list<VeskNumberInfo>* list, UploadFailure* failure = nullptr);
    int GetEngineerList(std::list<std::string>* list, UploadFailure* failure = nullptr);
    int GetNewVeskNumber(std::string* number, UploadFailure* failure = nullptr);
    int GetVeskReportInfoList(std::list<VeskReportInfo>* list, UploadFailure* failure = nullptr);

    // An empty PDF or archive path is a report without that file: stored as NULL for a report sent
    // the first time, and leaving what is stored as it is for one sent again, so a stored PDF or
    // archive is never replaced by nothing. A path that names no file (moved or deleted since the
    // report was written), something other than a file, a file that cannot be read or one larger
    // than the central database holds fails the upload, naming the path. Each file is stored as it
    // was when the upload opened it: one that grows, shrinks or is written to before it has been
    // read whole fails the upload (FileChanged), naming it, and more than one byte past its size
    // then is never read. An empty file is stored as the empty value. Either everything is stored
    // or nothing.
    int UpdateVeskReportData(const std::string* veskNumber, const std::string* pdfPath, const SYSTEMTIME* pdfTime,
                             const std::string* quvoArchivePath, const std::string* imageArchivePath,
                             const EnergyData* energy);
    // The same, and when it does not return kVaultryOk, `failure` (may be null) says why.
    int UpdateVeskReportData(const std::string* veskNumber, const std::string* pdfPath, const SYSTEMTIME* pdfTime,
                             const std::string* quvoArchivePath, const std::string* imageArchivePath,
                             const EnergyData* energy, UploadFailure* failure);
    // The same, and every wait for the central database (its connection, another program's lock)
    // ends by `deadline` when one is given, as well as within the settings' time-out: the bound of
    // an upload whose caller has waited for the database before.
    int UpdateVeskReportData(const std::string* veskNumber, const std::string* pdfPath, const SYSTEMTIME* pdfTime,
                             const std::string* quvoArchivePath, const std::string* imageArchivePath,
                             const EnergyData* energy, UploadFailure* failure,
                             std::optional<std::chrono::steady_clock::time_point> deadline);

    // Whether UpdateVeskReportData could store these files as they are now, by the rules above: 0,
    // or 8 with why in `failure` (may be null). Reads no file's content and connects to nothing;
    // the largest file is that of the kind of central database of the current settings, the same
    // number UpdateVeskReportData holds each file to.
    int CheckReportFiles(const std::string* pdfPath, const std::string* quvoArchivePath,
                         const std::string* imageArchivePath, UploadFailure* failure);

    // With the settings and callback set here, through a VaultryClient made for the call.
    int GetVeskProfileNameList(std::list<std::string>* names, std::string* errorText, const std::string* xpath);
    int GetVeskProfile(const std::string* name, std::string* xml, std::string* errorText);
    int GetVeskProfiles(std::list<Vemra::Vesk::Synch::VeskProfileInfo>* profiles, std::string* errorText);
    int SetVeskProfile(const std::string* name, const std::string* xml, std::string* errorText);
    int SetVeskProfiles(std::list<Vemra::Vesk::Synch::VeskProfileInfo>* profiles, std::string* errorText);

private:
    VaultryIfc();
    ~VaultryIfc();

    std::unique_ptr<VaultryImpl> impl_;
};

}  // namespace VeskRdbm
