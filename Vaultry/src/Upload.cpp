// Report upload: the PDF, the two archives and the energy data of a survey, in one transaction.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "Impl.h"
#include "Queries.h"

namespace VeskRdbm {

namespace {

using platform::odbc::Statement;

// The most bytes the central database of `kind` holds in one value. A longer file must be refused
// before it is sent: SQLite's driver bound NULL in its place when SQLite refused it, and the
// upload answered success with the file lost (SQLite's own limit, SQLITE_MAX_LENGTH, is 10^9 bytes
// unless it was built otherwise). A value just under the limit may still be refused, as the row
// around it counts too; that the database says itself.
std::uint64_t LargestValue(dialect::Kind kind)
{
    switch (kind) {
    case dialect::Kind::Sqlite:
        return 1'000'000'000;
    case dialect::Kind::PostgreSql:
        return std::uint64_t{1} << 30;  // no field of the server holds more than 1 GB
    case dialect::Kind::SqlServer:
        break;
    }
    return (std::uint64_t{1} << 31) - 1;  // varbinary(max)
}

// Why the report's file at `path` cannot be stored as it is now; Code None when it can. An empty
// path is a report without that file. Nothing is read: a FIFO would hold even the open until some
// writer came, and a file that is too large is refused before it takes the memory.
UploadFailure Unfit(const std::string& path, std::uint64_t limit)
{
    using Code = UploadFailureCode;
    if (path.empty()) return {};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? Code::ReportFileMissing : Code::FileUnreadable, path};
    // A folder where the file was written is not the file: it went, and something else took its name.
    if (S_ISDIR(info.st_mode)) return {Code::ReportFileMissing, path};
    if (!S_ISREG(info.st_mode)) return {Code::NotAFile, path};
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit) return {Code::OverDatabaseLimit, path, size, limit};
    return {};
}

// The whole content of the file at `path` into `data`, which Unfit has passed (an empty path gives
// no data). A file that is there and cannot be read (no permission, a read error) fails the
// upload: it can be sent once that is mended, whereas NULL in its place would lose it from the
// central database while the local record of the report goes away.
UploadFailure ReadWhole(const std::string& path, std::vector<unsigned char>& data)
{
    data.clear();
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {UploadFailureCode::FileUnreadable, path};
    try {
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.bad()) return {};
    } catch (const std::bad_alloc&) {
        std::vector<unsigned char>().swap(data);
        return {UploadFailureCode::TooLarge, path};
    } catch (const std::length_error&) {
        std::vector<unsigned char>().swap(data);
        return {UploadFailureCode::TooLarge, path};
    } catch (const std::exception&) {
        // A read error throws out of the stream buffer.
    }
    return {UploadFailureCode::FileUnreadable, path};
}

// Why one of the report's three files cannot be stored as it is now; Code None when all can.
// `readable` also opens each (and closes it at once), as a check made before the report is
// recorded must: the upload itself finds that out by reading.
UploadFailure FirstUnfit(const std::string* const (&paths)[3], dialect::Kind kind, bool readable)
{
    for (const std::string* path : paths) {
        UploadFailure why = Unfit(*path, LargestValue(kind));
        if (why.Code == UploadFailureCode::None && readable && !path->empty()) {
            const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                why = {UploadFailureCode::FileUnreadable, *path};
            else
                ::close(fd);
        }
        if (why.Code != UploadFailureCode::None) return why;
    }
    return {};
}

// The file name part of a path: after the last "\" (paths from Windows PCs) or "/".
std::string FileName(const std::string& path)
{
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first column of the first row of `text` as an int, with one text or int value bound.
template <class Value>
std::optional<int> LookUp(CentralConnection& c, const char* text, const Value& value)
{
    Statement st(c.Handle());
    Params p(st);
    if constexpr (std::is_same_v<Value, int>)
        p.Int(1, value);
    else
        p.Text(1, value);
    st.Prepare(c.Sql(text));
    st.Execute();
    if (!st.Fetch()) return std::nullopt;
    return st.GetInt(1);
}

// Runs a statement whose long binary value (if any) is `blob`, bound under `token`.
void Run(CentralConnection& c, const char* text, const std::function<void(Params&)>& bind,
         const std::vector<unsigned char>* blob)
{
    Statement st(c.Handle());
    Params p(st);
    bind(p);
    st.ExecuteSending(c.Sql(text), Statement::Run::Prepared,
                      [&](SQLPOINTER) { st.PutData(blob->data(), blob->size()); });
}

// The seven energy values as parameters `first` to `first` + 6, in the order of the table.
void BindEnergy(Params& p, SQLUSMALLINT first, const EnergyData& e)
{
    p.Double(first, e.Voltage);
    p.Texts(first + 1, {e.Phase1Tag, e.Phase2Tag, e.Phase3Tag});
    p.Timestamp(first + 4, e.StartTime);
    p.Timestamp(first + 5, e.EndTime);
    p.Double(first + 6, e.Consumption);
}

struct Upload {
    std::string number;
    std::string fileName;
    SYSTEMTIME pdfTime;
    std::vector<unsigned char> blobs[3];  // 0 the PDF, 1 the history archive, 2 the image archive
    bool sent[3] = {};                    // whether the report has that file (a path was given)
    EnergyData energy;
};

// A failure that ends the upload before anything is sent.
struct Refusal {
    UploadFailure failure;
};

// What a driver's failure means to the engineer. SQLite's driver gives its result code as the
// native code (the primary code in its low byte); PostgreSQL's gives the server's SQLSTATE.
UploadFailureCode Classify(const platform::odbc::Error& e, dialect::Kind kind)
{
    if (kind == dialect::Kind::Sqlite) {
        switch (e.NativeCode() & 0xff) {
        case 5:  // SQLITE_BUSY
        case 6:  // SQLITE_LOCKED
            return UploadFailureCode::Busy;
        case 8:  // SQLITE_READONLY
            return UploadFailureCode::ReadOnly;
        case 18:  // SQLITE_TOOBIG
            return UploadFailureCode::TooLarge;
        case 19:  // SQLITE_CONSTRAINT
            return UploadFailureCode::Duplicate;
        default:
            return UploadFailureCode::Refused;
        }
    }
    const std::string& state = e.SqlState();
    if (state == "23505") return UploadFailureCode::Duplicate;                     // unique_violation
    if (state == "25006" || state == "42501") return UploadFailureCode::ReadOnly;  // read-only, no privilege
    if (state == "55P03" || state == "40001" || state == "40P01") return UploadFailureCode::Busy;
    if (state == "54000") return UploadFailureCode::TooLarge;  // program_limit_exceeded
    return UploadFailureCode::Refused;
}

// The file an SQLite connection has open, by path and identity (device and inode).
struct OpenedFile {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

// Whether `path` names the file that was opened, not a replacement or nothing.
bool StillNamed(const OpenedFile& file)
{
    struct stat info {};
    return ::stat(file.path.c_str(), &info) == 0 && info.st_dev == file.device && info.st_ino == file.inode;
}

// The file of the main database when the central database is an SQLite file; none for a server
// or a database in memory. `before` is what its path named before the connection opened it (none
// when it named nothing). A file already gone from its path, or another file there than before
// (replaced while it was opened, so the one opened cannot be told), fails the upload before it
// starts.
std::optional<OpenedFile> SqliteFile(CentralConnection& c, const std::optional<OpenedFile>& before)
{
    if (c.Kind() != dialect::Kind::Sqlite) return std::nullopt;
    OpenedFile file;
    file.path = platform::odbc::SqliteMainFile(c.Handle());
    if (file.path.empty()) return std::nullopt;
    struct stat info {};
    if (::stat(file.path.c_str(), &info) != 0) throw Refusal{{UploadFailureCode::DatabaseFileGone, file.path}};
    file.device = info.st_dev;
    file.inode = info.st_ino;
    if (before && !StillNamed({file.path, before->device, before->inode}))
        throw Refusal{{UploadFailureCode::DatabaseFileGone, file.path}};
    return file;
}

// What the path of an SQLite central database names before it is opened; none for a server.
std::optional<OpenedFile> NamedBeforeOpening(const ConnectionParam& param)
{
    if (dialect::KindOfDriver(param.Driver) != dialect::Kind::Sqlite) return std::nullopt;
    struct stat info {};
    if (::stat(param.Database.c_str(), &info) != 0) return std::nullopt;
    return OpenedFile{param.Database, info.st_dev, info.st_ino};
}

// How long the SQLite driver waits for another program's lock at each try of an upload (twice for
// a statement, once to open the file): short, so the tries together keep the upload's one bound.
constexpr unsigned kSqliteTryWaitMs = 50;

// The upload's transaction. On an SQLite file it takes the file's write lock as it begins, so the
// one wait for other programs' readers and writers comes first, tried again until `deadline`.
// In the transaction the driver begins itself, the lock came later, piece by piece: each statement
// whose values outgrew the page cache waited that bound for a reader to let go, and the commit
// waited it again, so one reader held an upload 40-69 s where the bound is 15 s. The driver's own
// wait is per statement, and opening a file held exclusively waited it too: 22.6 s for 15 s.
// On a server, the driver's own transaction, whose waits the session's lock_timeout bounds.
class UploadTransaction {
public:
    UploadTransaction(CentralConnection& c, std::chrono::steady_clock::time_point deadline) : c_(c)
    {
        if (c.Kind() == dialect::Kind::Sqlite)
            BeginExclusive(deadline);
        else
            server_.emplace(c.Handle());
        open_ = true;
    }
    ~UploadTransaction()
    {
        if (!open_ || server_) return;  // a server transaction rolls itself back
        try {
            Statement(c_.Handle()).ExecDirect("ROLLBACK");
        } catch (const platform::odbc::Error&) {
            // A failed statement that ended the transaction left nothing to roll back.
        }
    }
    UploadTransaction(const UploadTransaction&) = delete;
    UploadTransaction& operator=(const UploadTransaction&) = delete;

    void Commit()
    {
        if (server_)
            server_->Commit();
        else
            Statement(c_.Handle()).ExecDirect("COMMIT");
        open_ = false;
    }

private:
    void BeginExclusive(std::chrono::steady_clock::time_point deadline)
    {
        // A try may wait the driver's Timeout twice; none starts that could end past the deadline.
        constexpr auto kTry = std::chrono::milliseconds(2 * kSqliteTryWaitMs);
        constexpr auto kPause = std::chrono::milliseconds(20);
        for (;;) {
            try {
                Statement(c_.Handle()).ExecDirect("BEGIN EXCLUSIVE");
                return;
            } catch (const platform::odbc::Error& e) {
                if (Classify(e, c_.Kind()) != UploadFailureCode::Busy ||
                    std::chrono::steady_clock::now() + kPause + kTry > deadline)
                    throw;
            }
            std::this_thread::sleep_for(kPause);
        }
    }

    CentralConnection& c_;
    std::optional<platform::odbc::Transaction> server_;
    bool open_ = false;
};

// Each BLOB is bound under its number plus one, so no token is a null pointer.
void Store(CentralConnection& c, const Upload& u)
{
    const std::optional<int> uploaded = LookUp(c, queries::kUploadedId, u.number);
    std::optional<int> id = uploaded;
    if (!id) id = LookUp(c, queries::kSurveyKey, u.number);
    // A number that names no survey has no key to store the report under.
    if (!id) throw Refusal{{UploadFailureCode::SurveyUnknown, u.number}};
    const int key = *id;

    // A file the report has not got leaves the stored one as it is: a report sent again without
    // its PDF or an archive keeps what an earlier upload stored, rather than losing it to NULL.
    if (uploaded && !u.sent[0]) {
        Run(c, queries::kUpdateReportTime, [&](Params& p) {
            p.Timestamp(1, u.pdfTime);
            p.Int(2, key);
        }, nullptr);
    } else if (uploaded) {
        Run(c, queries::kUpdateReport, [&](Params& p) {
            p.Timestamp(1, u.pdfTime);
            p.Text(2, u.fileName);
            p.LongBinary(3, u.blobs[0], 1);
            p.Int(4, key);
        }, &u.blobs[0]);
    } else {
        Run(c, queries::kInsertReport, [&](Params& p) {
            p.Int(1, key);
            p.Text(2, u.number);
            p.Timestamp(3, u.pdfTime);
            p.Text(4, u.fileName);
            p.LongBinary(5, u.blobs[0], 1);
        }, &u.blobs[0]);
    }
    // The other tables each get an update or an insert of their own, so rows that an earlier,
    // interrupted upload left out are completed.
    const struct {
        const char* exists;
        const char* update;
        const char* insert;
        int blob;
    } archives[] = {{queries::kQuvoRowExists, queries::kUpdateQuvo, queries::kInsertQuvo, 1},
                    {queries::kImageRowExists, queries::kUpdateImage, queries::kInsertImage, 2}};
    for (const auto& a : archives) {
        const std::vector<unsigned char>& blob = u.blobs[a.blob];
        if (LookUp(c, a.exists, key)) {
            if (!u.sent[a.blob]) continue;
            Run(c, a.update, [&](Params& p) {
                p.LongBinary(1, blob, a.blob + 1);
                p.Int(2, key);
            }, &blob);
        } else {
            Run(c, a.insert, [&](Params& p) {
                p.Int(1, key);
                p.LongBinary(2, blob, a.blob + 1);
            }, &blob);
        }
    }
    if (LookUp(c, queries::kEnergyRowExists, key)) {
        Run(c, queries::kUpdateEnergy, [&](Params& p) {
            BindEnergy(p, 1, u.energy);
            p.Int(8, key);
        }, nullptr);
    } else {
        Run(c, queries::kInsertEnergy, [&](Params& p) {
            p.Int(1, key);
            BindEnergy(p, 2, u.energy);
        }, nullptr);
    }
}

}  // namespace

int VaultryIfc::UpdateVeskReportData(const std::string* veskNumber, const std::string* pdfPath,
                                     const SYSTEMTIME* pdfTime, const std::string* quvoArchivePath,
                                     const std::string* imageArchivePath, const EnergyData* energy)
{
    return UpdateVeskReportData(veskNumber, pdfPath, pdfTime, quvoArchivePath, imageArchivePath, energy, nullptr);
}

int VaultryIfc::UpdateVeskReportData(const std::string* veskNumber, const std::string* pdfPath,
                                     const SYSTEMTIME* pdfTime, const std::string* quvoArchivePath,
                                     const std::string* imageArchivePath, const EnergyData* energy,
                                     UploadFailure* failure)
{
    if (veskNumber == nullptr || pdfPath == nullptr || pdfTime == nullptr || quvoArchivePath == nullptr ||
        imageArchivePath == nullptr || energy == nullptr)
        return kVaultryNullArgument;
    UploadFailure why;
    const int rc = [&] {
        CentralConnection connection;
        std::optional<OpenedFile> file;
        try {
            const VaultryImpl::Snapshot settings = impl_->Take();
            const std::string* const paths[3] = {pdfPath, quvoArchivePath, imageArchivePath};
            why = FirstUnfit(paths, dialect::KindOfDriver(settings.param.Driver), false);
            if (why.Code != UploadFailureCode::None) return kVaultryDatabaseError;
            Upload u{*veskNumber, FileName(*pdfPath), *pdfTime, {}, {}, *energy};
            for (int i = 0; i < 3; ++i) {
                u.sent[i] = !paths[i]->empty();
                why = ReadWhole(*paths[i], u.blobs[i]);
                if (why.Code != UploadFailureCode::None) return kVaultryDatabaseError;
            }
            ConnectionFailure notOpened;
            const std::optional<OpenedFile> named = NamedBeforeOpening(settings.param);
            // Every wait for another program's lock, opening the file included, within the one bound
            // (none set: one try with the driver's own wait).
            const unsigned bound = settings.param.LoginTimeoutSeconds;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(bound);
            if (!connection.Open(settings.param, settings.onError, &notOpened,
                                 bound > 0 ? std::optional<unsigned>(kSqliteTryWaitMs) : std::nullopt)) {
                why.Code = LoginRefused(notOpened) ? UploadFailureCode::LoginRefused : UploadFailureCode::NotConnected;
                why.Text = notOpened.Text;
                return kVaultryDatabaseError;
            }
            file = SqliteFile(connection, named);
            UploadTransaction tx(connection, deadline);
            Store(connection, u);
            tx.Commit();
            // A file deleted or replaced meanwhile took the rows with it (SQLite writes on into the
            // file it has open): the central database named by the path has not got the report.
            if (file && !StillNamed(*file)) {
                why = {UploadFailureCode::DatabaseFileGone, file->path};
                return kVaultryDatabaseError;
            }
            return kVaultryOk;
        } catch (const Refusal& refusal) {
            why = refusal.failure;
        } catch (const platform::odbc::Error& e) {
            why = {Classify(e, connection.Kind()), e.what()};
            // The file another program holds, or that takes no changes, is named: a site may keep more
            // than one.
            if ((why.Code == UploadFailureCode::Busy || why.Code == UploadFailureCode::ReadOnly) && file)
                why.Text = file->path + ": " + why.Text;
            // SQLite refuses to write into a file that went before the first row (as read-only).
            if (file && !StillNamed(*file)) why = {UploadFailureCode::DatabaseFileGone, file->path};
        } catch (const std::exception& e) {
            why = {UploadFailureCode::Refused, e.what()};
        }
        return kVaultryDatabaseError;
    }();
    if (failure != nullptr) *failure = rc == kVaultryOk ? UploadFailure{} : why;
    return rc;
}

int VaultryIfc::CheckReportFiles(const std::string* pdfPath, const std::string* quvoArchivePath,
                                 const std::string* imageArchivePath, UploadFailure* failure)
{
    if (pdfPath == nullptr || quvoArchivePath == nullptr || imageArchivePath == nullptr) return kVaultryNullArgument;
    const std::string* const paths[3] = {pdfPath, quvoArchivePath, imageArchivePath};
    const UploadFailure why = FirstUnfit(paths, dialect::KindOfDriver(impl_->Take().param.Driver), true);
    if (failure != nullptr) *failure = why;
    return why.Code == UploadFailureCode::None ? kVaultryOk : kVaultryDatabaseError;
}

}  // namespace VeskRdbm
