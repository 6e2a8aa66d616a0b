// Report upload: the PDF, the two archives and the energy data of a survey, in one transaction.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "Impl.h"
#include "Queries.h"

namespace VeskRdbm {

namespace {

using platform::odbc::Statement;

// The most bytes a file of the report may have, for the central database of `kind`: one number,
// checked before anything is read, when the file is opened for the upload and when it is read.
// The engine's own bound counts the whole row the file is stored in (SQLite's SQLITE_MAX_LENGTH,
// 10^9 bytes, is checked on the record: a file of exactly 10^9 bytes passed a check of the value
// alone and was refused by the driver with its bare "string or blob too big"; PostgreSQL's
// 1 GiB less one byte bounds the field with its header and the message that carries the row's
// values). The row's other values (the survey number, the file name, the time) and its header
// take far less than the room left; a file over the number is refused naming it, its size and
// the number. Larger, SQLite's driver bound NULL in its place and the upload answered success.
constexpr std::uint64_t kRowRoom = 64 * 1024;

std::uint64_t LargestValue(dialect::Kind kind)
{
    switch (kind) {
    case dialect::Kind::Sqlite:
        return 1'000'000'000 - kRowRoom;
    case dialect::Kind::PostgreSql:
        return (std::uint64_t{1} << 30) - kRowRoom;
    case dialect::Kind::SqlServer:
        break;
    }
    return (std::uint64_t{1} << 31) - 1 - kRowRoom;  // varbinary(max)
}

// A failure that ends the upload; what was sent of it is taken back.
struct Refusal {
    UploadFailure failure;
};

// Why the path of a report file that could not be opened cannot be stored.
UploadFailure NotOpened(const std::string& path, int openErrno)
{
    using Code = UploadFailureCode;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? Code::ReportFileMissing : Code::FileUnreadable, path};
    if (S_ISDIR(info.st_mode)) return {Code::ReportFileMissing, path};
    if (!S_ISREG(info.st_mode)) return {Code::NotAFile, path};
    return {openErrno == ENOENT || openErrno == ENOTDIR ? Code::ReportFileMissing : Code::FileUnreadable, path};
}

// Why a file of the report that `info` describes cannot be stored as it is; Code None when it can.
UploadFailure Unfit(const std::string& path, const struct stat& info, std::uint64_t limit)
{
    using Code = UploadFailureCode;
    // A folder where the file was written is not the file: it went, and something else took its name.
    if (S_ISDIR(info.st_mode)) return {Code::ReportFileMissing, path};
    if (!S_ISREG(info.st_mode)) return {Code::NotAFile, path};
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit) return {Code::OverDatabaseLimit, path, size, limit};
    return {};
}

// One file of the report, opened for the upload: what it held when it was opened is what is
// stored, read from the same descriptor. An empty path is a report without that file.
class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Opens the file at `path`; Code None when it can be stored as it is now, else why not. A pipe
    // or a device is refused before it is opened: a FIFO would hold even the open until some writer
    // came. A file that is too large is refused here, by its size, before any of it is read.
    UploadFailure Open(const std::string& path, std::uint64_t limit)
    {
        path_ = path;
        if (path.empty()) return {};
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return NotOpened(path, errno);
        if (UploadFailure why = Unfit(path, info, limit); why.Code != UploadFailureCode::None) return why;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0) return NotOpened(path, errno);
        // What the path names now, should it have been replaced since it was looked at.
        if (::fstat(fd_, &opened_) != 0) return {UploadFailureCode::FileUnreadable, path};
        if (UploadFailure why = Unfit(path, opened_, limit); why.Code != UploadFailureCode::None) return why;
        // An empty file is stored as the empty value, bound as it is: whether it is empty and can
        // be read is found now (a file the system gives no size for reads as one that changed).
        if (opened_.st_size == 0) {
            unsigned char probe = 0;
            ssize_t n;
            do {
                n = ::pread(fd_, &probe, 1, 0);
            } while (n < 0 && errno == EINTR);
            if (n < 0) return {UploadFailureCode::FileUnreadable, path};
            if (n > 0) return {UploadFailureCode::FileChanged, path};
        }
        return {};
    }

    bool Present() const { return fd_ >= 0; }
    std::uint64_t Size() const { return static_cast<std::uint64_t>(opened_.st_size); }

    // Hands the bytes of a file that was not empty to `put` in pieces, the size it had when it was opened and no byte
    // more: at most one byte past it is read, so a file that grows is never read whole. A file that
    // ends sooner or later than that, or was written to while it was read, is refused naming it
    // (Refusal thrown before the last piece is handed on): stored, it would be cut or mixed.
    // A read error is refused as a file that cannot be read.
    void Send(const std::function<void(const unsigned char*, std::size_t)>& put) const
    {
        constexpr std::size_t kPiece = std::size_t{1} << 20;
        std::vector<unsigned char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(Size(), kPiece)) + 1);
        std::uint64_t left = Size();
        for (;;) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
            std::size_t got = 0;
            // One byte more than the file should still hold: a file that grew shows it.
            const std::size_t ask = want + (left == want ? 1 : 0);
            while (got < ask) {
                const ssize_t n = ::pread(fd_, piece.data() + got, ask - got,
                                          static_cast<off_t>(Size() - left + got));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw Refusal{{UploadFailureCode::FileUnreadable, path_}};
                if (n == 0) break;
                got += static_cast<std::size_t>(n);
            }
            if (got != want) throw Refusal{{UploadFailureCode::FileChanged, path_}};
            left -= want;
            if (left == 0) {
                if (!Unchanged()) throw Refusal{{UploadFailureCode::FileChanged, path_}};
                if (want > 0) put(piece.data(), want);
                return;
            }
            put(piece.data(), want);
        }
    }

    const std::string& Path() const { return path_; }

private:
    // Whether the file is as it was when it was opened: its size and the time it was last written.
    bool Unchanged() const
    {
        struct stat now {};
        return ::fstat(fd_, &now) == 0 && now.st_size == opened_.st_size &&
               now.st_mtim.tv_sec == opened_.st_mtim.tv_sec && now.st_mtim.tv_nsec == opened_.st_mtim.tv_nsec;
    }

    std::string path_;
    int fd_ = -1;
    struct stat opened_ {};
};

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

// Runs a statement whose long binary value (if any) is `file`'s content, bound under any token.
void Run(CentralConnection& c, const char* text, const std::function<void(Params&)>& bind, const ReportFile* file)
{
    Statement st(c.Handle());
    Params p(st);
    bind(p);
    st.ExecuteSending(c.Sql(text), Statement::Run::Prepared, [&](SQLPOINTER) {
        file->Send([&](const unsigned char* data, std::size_t bytes) { st.PutData(data, bytes); });
    });
}

// The content of `file` bound as parameter `number`: NULL for a report without that file.
void BindFile(Params& p, SQLUSMALLINT number, const ReportFile& file, std::intptr_t token)
{
    p.LongBinary(number, file.Present() ? std::optional<std::uint64_t>(file.Size()) : std::nullopt, token);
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
    const ReportFile* files[3];  // 0 the PDF, 1 the history archive, 2 the image archive
    EnergyData energy;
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

// Each file is bound under its number plus one, so no token is a null pointer.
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
    const ReportFile& pdf = *u.files[0];
    if (uploaded && !pdf.Present()) {
        Run(c, queries::kUpdateReportTime, [&](Params& p) {
            p.Timestamp(1, u.pdfTime);
            p.Int(2, key);
        }, nullptr);
    } else if (uploaded) {
        Run(c, queries::kUpdateReport, [&](Params& p) {
            p.Timestamp(1, u.pdfTime);
            p.Text(2, u.fileName);
            BindFile(p, 3, pdf, 1);
            p.Int(4, key);
        }, &pdf);
    } else {
        Run(c, queries::kInsertReport, [&](Params& p) {
            p.Int(1, key);
            p.Text(2, u.number);
            p.Timestamp(3, u.pdfTime);
            p.Text(4, u.fileName);
            BindFile(p, 5, pdf, 1);
        }, &pdf);
    }
    // The other tables each get an update or an insert of their own, so rows that an earlier,
    // interrupted upload left out are completed.
    const struct {
        const char* exists;
        const char* update;
        const char* insert;
        int file;
    } archives[] = {{queries::kQuvoRowExists, queries::kUpdateQuvo, queries::kInsertQuvo, 1},
                    {queries::kImageRowExists, queries::kUpdateImage, queries::kInsertImage, 2}};
    for (const auto& a : archives) {
        const ReportFile& file = *u.files[a.file];
        if (LookUp(c, a.exists, key)) {
            if (!file.Present()) continue;
            Run(c, a.update, [&](Params& p) {
                BindFile(p, 1, file, a.file + 1);
                p.Int(2, key);
            }, &file);
        } else {
            Run(c, a.insert, [&](Params& p) {
                p.Int(1, key);
                BindFile(p, 2, file, a.file + 1);
            }, &file);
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

// Opens the report's three files for the upload; Code None when all can be stored as they are now,
// else why the first that cannot be.
UploadFailure OpenAll(const std::string* const (&paths)[3], ReportFile (&files)[3], dialect::Kind kind)
{
    for (int i = 0; i < 3; ++i)
        if (UploadFailure why = files[i].Open(*paths[i], LargestValue(kind)); why.Code != UploadFailureCode::None)
            return why;
    return {};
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
    return UpdateVeskReportData(veskNumber, pdfPath, pdfTime, quvoArchivePath, imageArchivePath, energy, failure,
                                std::nullopt);
}

int VaultryIfc::UpdateVeskReportData(const std::string* veskNumber, const std::string* pdfPath,
                                     const SYSTEMTIME* pdfTime, const std::string* quvoArchivePath,
                                     const std::string* imageArchivePath, const EnergyData* energy,
                                     UploadFailure* failure,
                                     std::optional<std::chrono::steady_clock::time_point> until)
{
    if (veskNumber == nullptr || pdfPath == nullptr || pdfTime == nullptr || quvoArchivePath == nullptr ||
        imageArchivePath == nullptr || energy == nullptr)
        return kVaultryNullArgument;
    UploadFailure why;
    const int rc = [&] {
        CentralConnection connection;
        std::optional<OpenedFile> file;
        try {
            VaultryImpl::Snapshot settings = impl_->Take();
            const std::string* const paths[3] = {pdfPath, quvoArchivePath, imageArchivePath};
            // Opened now and read as they are sent: what is stored is what was read, judged as a whole.
            ReportFile files[3];
            why = OpenAll(paths, files, dialect::KindOfDriver(settings.param.Driver));
            if (why.Code != UploadFailureCode::None) return kVaultryDatabaseError;
            const Upload u{*veskNumber, FileName(*pdfPath), *pdfTime, {&files[0], &files[1], &files[2]}, *energy};
            ConnectionFailure notOpened;
            const std::optional<OpenedFile> named = NamedBeforeOpening(settings.param);
            // Every wait for another program's lock, opening the file included, within the one bound
            // (none set: one try with the driver's own wait).
            const auto now = std::chrono::steady_clock::now();
            auto deadline = now + std::chrono::seconds(settings.param.LoginTimeoutSeconds);
            if (until && (*until < deadline || settings.param.LoginTimeoutSeconds == 0)) {
                deadline = std::max(*until, now);
                // A server's connection waits in whole seconds, at least one.
                const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - now).count();
                settings.param.LoginTimeoutSeconds = static_cast<unsigned>(std::max<std::int64_t>(left, 1));
            }
            const unsigned bound = settings.param.LoginTimeoutSeconds;
            if (!connection.Open(settings.param, settings.onError, &notOpened,
                                 bound > 0 ? std::optional<unsigned>(kSqliteTryWaitMs) : std::nullopt,
                                 bound > 0 ? std::optional(deadline) : std::nullopt)) {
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
    ReportFile files[3];
    const UploadFailure why = OpenAll(paths, files, dialect::KindOfDriver(impl_->Take().param.Driver));
    if (failure != nullptr) *failure = why;
    return why.Code == UploadFailureCode::None ? kVaultryOk : kVaultryDatabaseError;
}

}  // namespace VeskRdbm
