// Report upload on SQLite and on PostgreSQL: insert, update, NULL archives, times and failures.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CentralFixture.h"

namespace vaultry_test {
namespace {

using VeskRdbm::EnergyData;

std::vector<unsigned char> AsBytes(const std::string& s) { return {s.begin(), s.end()}; }

// How another program holds the central SQLite file: writing (its write lock, readers still
// read), holding it exclusively (no one reads), or reading in a transaction.
enum class Hold { Write, Exclusive, Read };

// Holds the central database locked from a connection of its own, as another program writing to
// it would, until it goes away: the SQLite file's lock of `hold`, or on a server the report table
// itself. After `seconds` it lets go by itself, so a client that waits on it for longer than that
// goes on and stores instead of failing.
class LockHolder {
public:
    LockHolder(const VeskRdbm::ConnectionParam& param, bool sqlite, int seconds, Hold hold = Hold::Write)
    {
        std::string text;
        param.GetDBConnString(text, 2005);
        connection_ = platform::odbc::Connect(text);
        platform::odbc::Statement st(connection_.dbc.get());
        if (sqlite && hold == Hold::Exclusive) {
            st.ExecDirect("BEGIN EXCLUSIVE");  // held until the connection closes
        } else {
            // Begun by the driver, the transaction takes its lock at its first statement.
            transaction_.emplace(connection_.dbc.get());
            st.ExecDirect(!sqlite                ? "LOCK TABLE tabveskdata IN EXCLUSIVE MODE"
                          : hold == Hold::Write ? "INSERT INTO tabEmployee (surname) VALUES ('x')"
                                                : "SELECT COUNT(*) FROM tabEmployee");
            if (sqlite && hold == Hold::Read) st.Fetch();
        }
        guard_ = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return released_; })) {
                transaction_.reset();
                connection_ = {};
                letGo_ = true;
            }
        });
    }
    ~LockHolder()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        done_.notify_all();
        guard_.join();
    }
    // Whether the lock had to be let go before the holder went away.
    bool LetGo()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return letGo_;
    }

private:
    platform::odbc::Connection connection_;
    std::optional<platform::odbc::Transaction> transaction_;
    std::mutex mutex_;  // guards released_, letGo_ and transaction_ once the guard runs
    std::condition_variable done_;
    bool released_ = false;
    bool letGo_ = false;
    std::thread guard_;
};

class UploadTest : public CentralTest {
protected:
    void SetUp() override
    {
        CentralTest::SetUp();
        if (HasFatalFailure()) return;
        SeedLists();
        energy_.Voltage = 400.5;
        energy_.Phase1Tag = "L1";
        energy_.Phase2Tag = "L2'b";
        energy_.Phase3Tag = "L3";
        energy_.StartTime = SYSTEMTIME{2024, 3, 0, 1, 6, 0, 0, 0};
        energy_.EndTime = SYSTEMTIME{2024, 3, 0, 1, 18, 30, 15, 5};
        energy_.Consumption = 1234.25;
    }

    int Upload(const std::string& number, const std::string& pdf, const std::string& quvo, const std::string& image)
    {
        return Client().UpdateVeskReportData(&number, &pdf, &pdfTime_, &quvo, &image, &energy_);
    }

    int RowsEverywhere()
    {
        const int n = Count("tabVeskData");
        for (const char* t : {"tabVeskQuvoData", "tabVeskThermalImageData", "tabVeskEnergyData"})
            if (Count(t) != n) return -1;
        return n;
    }

    SYSTEMTIME pdfTime_{2024, 3, 0, 1, 10, 20, 30, 250};
    EnergyData energy_;
};

TEST_P(UploadTest, UploadingTwiceLeavesOneUpdatedRowPerTable)
{
    const std::string pdf = WriteFile("report.pdf", std::string("%PDF-1.4\0\x01\xff", 11));
    const std::string quvo = WriteFile("history.zip", "PK-history");
    ASSERT_EQ(Upload("V-100", pdf, quvo, ""), 0);
    EXPECT_EQ(RowsEverywhere(), 1);
    EXPECT_EQ(Column("SELECT VeskId FROM tabVeskData")[0], "10");  // the survey's key
    EXPECT_EQ(Column("SELECT PdfFileName FROM tabVeskData")[0], "report.pdf");
    EXPECT_EQ(Bytes("SELECT Pdf FROM tabVeskData"), AsBytes(std::string("%PDF-1.4\0\x01\xff", 11)));
    EXPECT_EQ(Bytes("SELECT QuvoArchive FROM tabVeskQuvoData"), AsBytes("PK-history"));
    // No image archive: NULL, and the upload still succeeds.
    EXPECT_EQ(Bytes("SELECT ImageArchive FROM tabVeskThermalImageData"), std::nullopt);
    EXPECT_EQ(Column("SELECT Phase2Tag FROM tabVeskEnergyData")[0], "L2'b");
    EXPECT_EQ(Column("SELECT VeskId FROM tabVeskEnergyData")[0], "10");

    const std::string pdf2 = WriteFile("second.pdf", "%PDF-second");
    const std::string image = WriteFile("images.zip", std::string(300000, 'i'));
    energy_.Voltage = 230.0;
    energy_.Phase1Tag = "P1";
    pdfTime_ = SYSTEMTIME{2025, 1, 0, 2, 3, 4, 5, 6};
    // Sent again without a history archive: the one stored stays, never replaced by nothing.
    ASSERT_EQ(Upload("V-100", pdf2, "", image), 0);
    EXPECT_EQ(RowsEverywhere(), 1);
    EXPECT_EQ(Column("SELECT PdfFileName FROM tabVeskData")[0], "second.pdf");
    EXPECT_EQ(Column("SELECT VeskNumber FROM tabVeskData")[0], "V-100");
    EXPECT_EQ(Bytes("SELECT Pdf FROM tabVeskData"), AsBytes("%PDF-second"));
    EXPECT_EQ(Bytes("SELECT QuvoArchive FROM tabVeskQuvoData"), AsBytes("PK-history"));
    EXPECT_EQ(Bytes("SELECT ImageArchive FROM tabVeskThermalImageData"), AsBytes(std::string(300000, 'i')));
    EXPECT_EQ(Column("SELECT Phase1Tag FROM tabVeskEnergyData")[0], "P1");
    // A printer-only report (no PDF) sent again keeps the stored PDF under its own name; its time
    // is the new report's, which is how the report-update list knows it went up.
    pdfTime_ = SYSTEMTIME{2025, 2, 0, 3, 4, 5, 6, 0};
    ASSERT_EQ(Upload("V-100", "", "", ""), 0);
    EXPECT_EQ(RowsEverywhere(), 1);
    EXPECT_EQ(Column("SELECT PdfFileName FROM tabVeskData")[0], "second.pdf");
    EXPECT_EQ(Bytes("SELECT Pdf FROM tabVeskData"), AsBytes("%PDF-second"));
    EXPECT_EQ(Bytes("SELECT QuvoArchive FROM tabVeskQuvoData"), AsBytes("PK-history"));
    EXPECT_EQ(Bytes("SELECT ImageArchive FROM tabVeskThermalImageData"), AsBytes(std::string(300000, 'i')));
    pdfTime_ = SYSTEMTIME{2025, 1, 0, 2, 3, 4, 5, 6};
    ASSERT_EQ(Upload("V-100", pdf2, "", image), 0);

    std::list<VeskRdbm::VeskReportInfo> reports;
    ASSERT_EQ(Client().GetVeskReportInfoList(&reports), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().VeskNumber, "V-100");
    EXPECT_EQ(reports.front().PdfFileName, "second.pdf");
    EXPECT_EQ(reports.front().PdfTimestamp, (SYSTEMTIME{2025, 1, 0, 2, 3, 4, 5, 6}));
}

TEST_P(UploadTest, TimesAreStoredWithTheirMilliseconds)
{
    energy_.StartTime = platform::kTimeNotSet;
    ASSERT_EQ(Upload("V-100", "", "", ""), 0);
    const auto pdf = Stamp("SELECT PdfTimestamp FROM tabVeskData");
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->fraction, 250000000u);
    EXPECT_EQ(pdf->second, 30);
    const auto start = Stamp("SELECT StartTime FROM tabVeskEnergyData");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->year, 1971);
    EXPECT_EQ(start->month, 1);
    EXPECT_EQ(start->day, 1);
    EXPECT_EQ(start->hour + start->minute + start->second, 0);
    EXPECT_EQ(start->fraction, 0u);
    const auto end = Stamp("SELECT EndTime FROM tabVeskEnergyData");
    ASSERT_TRUE(end);
    EXPECT_EQ(end->fraction, 5000000u);
    EXPECT_EQ(Column("SELECT Voltage FROM tabVeskEnergyData")[0].value_or("").substr(0, 5), "400.5");
    // With no files at all, three NULLs.
    EXPECT_EQ(Bytes("SELECT Pdf FROM tabVeskData"), std::nullopt);
    EXPECT_EQ(Bytes("SELECT QuvoArchive FROM tabVeskQuvoData"), std::nullopt);
    EXPECT_EQ(Bytes("SELECT ImageArchive FROM tabVeskThermalImageData"), std::nullopt);
}

TEST_P(UploadTest, FailuresWriteNothing)
{
    // A number that names no survey.
    EXPECT_EQ(Upload("V-999", WriteFile("r.pdf", "pdf"), "", ""), 8);
    EXPECT_EQ(RowsEverywhere(), 0);
    // A statement failing after others were written takes them back.
    Exec("DROP TABLE tabVeskEnergyData;");
    EXPECT_EQ(Upload("V-100", WriteFile("r.pdf", "pdf"), "", ""), 8);
    EXPECT_EQ(Count("tabVeskData"), 0);
    EXPECT_EQ(Count("tabVeskQuvoData"), 0);
    EXPECT_EQ(Count("tabVeskThermalImageData"), 0);
}

// Everything the central database holds of the report of survey V-100, as text, the files as bytes.
struct StoredReport {
    std::vector<std::optional<std::string>> values;
    std::optional<std::vector<unsigned char>> files[3];
    bool operator==(const StoredReport&) const = default;
};

class RefusedFileTest : public UploadTest {
protected:
    // The report of V-100 stored whole, as a first upload left it.
    void StoreFirstReport()
    {
        ASSERT_EQ(Upload("V-100", WriteFile("first.pdf", "%PDF-first"), WriteFile("first_D.zip", "PK-first-D"),
                         WriteFile("first_I.zip", "PK-first-I")),
                  0);
        stored_ = Stored();
        ASSERT_EQ(stored_.files[0], AsBytes("%PDF-first"));
    }
    StoredReport Stored()
    {
        StoredReport r;
        for (const char* query : {"SELECT VeskNumber FROM tabVeskData WHERE VeskId = 10",
                                  "SELECT PdfFileName FROM tabVeskData WHERE VeskId = 10",
                                  "SELECT PdfTimestamp FROM tabVeskData WHERE VeskId = 10",
                                  "SELECT Phase1Tag FROM tabVeskEnergyData WHERE VeskId = 10",
                                  "SELECT Voltage FROM tabVeskEnergyData WHERE VeskId = 10",
                                  "SELECT COUNT(*) FROM tabVeskQuvoData", "SELECT COUNT(*) FROM tabVeskThermalImageData"})
            for (const auto& value : Column(query)) r.values.push_back(value);
        r.files[0] = Bytes("SELECT Pdf FROM tabVeskData WHERE VeskId = 10");
        r.files[1] = Bytes("SELECT QuvoArchive FROM tabVeskQuvoData WHERE VeskId = 10");
        r.files[2] = Bytes("SELECT ImageArchive FROM tabVeskThermalImageData WHERE VeskId = 10");
        return r;
    }
    // Uploads the files `paths` of a report printed later; expects the upload and the check made
    // before a report is recorded to refuse them alike, with `code` naming `named`, and the central
    // database to hold what the first upload stored, unchanged.
    void ExpectRefused(const std::string (&paths)[3], VeskRdbm::UploadFailureCode code, const std::string& named)
    {
        const std::string number = "V-100";
        energy_.Phase1Tag = "later";
        pdfTime_ = SYSTEMTIME{2025, 6, 0, 2, 9, 0, 0, 0};
        VeskRdbm::UploadFailure why, checked;
        EXPECT_EQ(Client().UpdateVeskReportData(&number, &paths[0], &pdfTime_, &paths[1], &paths[2], &energy_, &why), 8);
        EXPECT_EQ(why.Code, code);
        EXPECT_EQ(why.Text, named);
        EXPECT_EQ(Client().CheckReportFiles(&paths[0], &paths[1], &paths[2], &checked), 8);
        EXPECT_EQ(checked.Code, why.Code);
        EXPECT_EQ(checked.Text, why.Text);
        EXPECT_EQ(Stored(), stored_);
        last_ = why;
    }
    StoredReport stored_;
    VeskRdbm::UploadFailure last_;
};

// A file of the report that has gone since the report was printed (moved out of the PDF folder,
// deleted, a folder in its place, a path from a Windows PC) refuses the upload naming its path: it
// used to answer success with NULL stored in place of the PDF or archive the central database held.
TEST_P(RefusedFileTest, AReportFileThatIsGoneIsRefusedNamingItAndTheStoredReportStays)
{
    StoreFirstReport();
    const std::string pdf = WriteFile("later.pdf", "%PDF-later"), quvo = WriteFile("later_D.zip", "PK-later-D"),
                      image = WriteFile("later_I.zip", "PK-later-I");
    const std::string gone = folder_ + "/moved away.pdf", goneZip = folder_ + "/gone_I.zip";
    const std::string windows = "C:\\Reports\\later.pdf";
    const struct {
        const char* what;
        std::string paths[3];
        std::string named;
    } cases[] = {
        {"the PDF moved away", {gone, quvo, image}, gone},
        {"the PDF named by a Windows PC", {windows, quvo, image}, windows},
        {"a folder in place of the history archive", {pdf, folder_, image}, folder_},
        {"the image archive deleted", {pdf, quvo, goneZip}, goneZip},
        {"below a file, not a folder", {pdf, pdf + "/x.zip", image}, pdf + "/x.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(c.paths, VeskRdbm::UploadFailureCode::ReportFileMissing, c.named);
    }
    // The files back where they belong, the later report goes up whole.
    ASSERT_EQ(Upload("V-100", pdf, quvo, image), 0);
    EXPECT_EQ(Bytes("SELECT Pdf FROM tabVeskData"), AsBytes("%PDF-later"));
    EXPECT_EQ(Bytes("SELECT ImageArchive FROM tabVeskThermalImageData"), AsBytes("PK-later-I"));
}

// A file larger than the central database holds is refused before anything is read or sent,
// naming the file, its size and the one limit, told the same way at every size: SQLite's driver
// stored NULL in its place and the upload answered success, and a file of exactly SQLite's own
// bound (10^9 bytes, which counts the whole row) was read whole and then refused with the driver's
// bare "string or blob too big". Sparse files: nothing of their size is written or read. One of
// exactly the limit passes the check.
TEST_P(RefusedFileTest, AFileOverTheDatabaseLimitIsRefusedNamingItAndTheLimit)
{
    StoreFirstReport();
    const bool sqlite = GetParam() == Backend::Sqlite;
    // The engine's bound on a row or field, and the largest file: the row's other values and
    // header have the rest.
    const std::uint64_t engine = sqlite ? 1'000'000'000 : std::uint64_t{1} << 30;
    const std::uint64_t limit = engine - 64 * 1024;
    const std::string pdf = WriteFile("later.pdf", "%PDF-later"), quvo = WriteFile("later_D.zip", "PK-later-D"),
                      image = WriteFile("later_I.zip", "PK-later-I");
    const std::string huge = WriteFile("huge.zip", ""), full = WriteFile("full.pdf", "");
    std::filesystem::resize_file(full, limit);
    for (const std::uint64_t size : {limit + 1, engine, engine + 1}) {
        SCOPED_TRACE(size);
        std::filesystem::resize_file(huge, size);
        struct stat info {};
        ASSERT_EQ(::stat(huge.c_str(), &info), 0);
        ASSERT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, std::uint64_t{1} << 20) << "not sparse";
        const struct {
            const char* what;
            std::string paths[3];
        } cases[] = {
            {"the PDF", {huge, quvo, image}},
            {"the history archive", {pdf, huge, image}},
            {"the image archive", {pdf, quvo, huge}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            ExpectRefused(c.paths, VeskRdbm::UploadFailureCode::OverDatabaseLimit, huge);
            EXPECT_EQ(last_.Size, size);
            EXPECT_EQ(last_.Limit, limit);
        }
    }
    VeskRdbm::UploadFailure why;
    EXPECT_EQ(Client().CheckReportFiles(&full, &quvo, &image, &why), 0) << why.Text;
}

// An empty file of the report is stored as the empty value: NULL would read as a report without
// that file. A report without one (no path) still stores NULL.
TEST_P(UploadTest, AnEmptyFileIsStoredEmptyNotAsNull)
{
    ASSERT_EQ(Upload("V-100", WriteFile("empty.pdf", ""), WriteFile("empty_D.zip", ""), ""), 0);
    EXPECT_EQ(Bytes("SELECT Pdf FROM tabVeskData"), std::vector<unsigned char>{});
    EXPECT_EQ(Bytes("SELECT QuvoArchive FROM tabVeskQuvoData"), std::vector<unsigned char>{});
    EXPECT_EQ(Bytes("SELECT ImageArchive FROM tabVeskThermalImageData"), std::nullopt);
}

// The check made before a report is recorded refuses what the upload refuses without reading:
// a pipe or a device, and a file this user may not open; the files of a report without a PDF or
// archives pass.
TEST_P(RefusedFileTest, TheCheckBeforeRecordingRefusesWhatTheUploadWould)
{
    using Code = VeskRdbm::UploadFailureCode;
    const std::string pdf = WriteFile("r.pdf", "%PDF"), none;
    const std::string pipe = folder_ + "/r_pipe.pdf";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string denied = WriteFile("denied.zip", "PK-denied");
    std::filesystem::permissions(denied, std::filesystem::perms::none);
    struct Case {
        const char* what;
        std::string pdf, quvo;
        Code code;
    };
    std::vector<Case> cases = {
        {"no files at all", none, none, Code::None},
        {"a PDF alone", pdf, none, Code::None},
        {"a pipe as the PDF", pipe, none, Code::NotAFile},
        {"a device as the history archive", pdf, "/dev/null", Code::NotAFile},
    };
    if (geteuid() != 0) cases.push_back({"a history archive this user may not read", pdf, denied, Code::FileUnreadable});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VeskRdbm::UploadFailure why;
        EXPECT_EQ(Client().CheckReportFiles(&c.pdf, &c.quvo, &none, &why), c.code == Code::None ? 0 : 8);
        EXPECT_EQ(why.Code, c.code);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RefusedFileTest, testing::Values(Backend::Sqlite, Backend::PostgreSql), BackendName);

// A file of the report that is there and cannot be read, or a path that names a pipe or a device
// where the file was, fails the upload, naming it, and stores nothing: NULL in its place would lose
// it for good once the report left the local list. Once it can be read, the report goes up whole.
TEST_P(UploadTest, AFileThatIsThereButCannotBeReadFailsTheUpload)
{
    const std::string pdf = WriteFile("r.pdf", "%PDF");
    const std::string quvo = WriteFile("q.zip", "PK-q");
    const std::string image = WriteFile("i.zip", "PK-i");
    const std::string denied = WriteFile("denied.zip", "PK-denied");
    std::filesystem::permissions(denied, std::filesystem::perms::none);
    // A pipe where the PDF was: opening it would wait for a writer that never comes, and stored as
    // no PDF the report would be lost once it left the local list.
    const std::string pipe = folder_ + "/r_pipe.pdf";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    using Code = VeskRdbm::UploadFailureCode;
    struct Case {
        std::string what, pdf, quvo, image, unreadable;
        Code code = Code::FileUnreadable;
    };
    // /proc/self/mem is a regular file whose first bytes give a read error.
    std::vector<Case> cases = {
        {"a PDF with a read error", "/proc/self/mem", quvo, image, "/proc/self/mem"},
        {"an image archive with a read error", pdf, quvo, "/proc/self/mem", "/proc/self/mem"},
        {"a PDF path naming a pipe", pipe, quvo, image, pipe, Code::NotAFile},
        {"a history archive path naming a device", pdf, "/dev/null", image, "/dev/null", Code::NotAFile},
    };
    if (geteuid() != 0)  // the mode stops no process that runs as root
        cases.push_back({"a history archive this user may not read", pdf, denied, image, denied});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string number = "V-100";
        VeskRdbm::UploadFailure why;
        EXPECT_EQ(Client().UpdateVeskReportData(&number, &c.pdf, &pdfTime_, &c.quvo, &c.image, &energy_, &why), 8);
        EXPECT_EQ(why.Code, c.code);
        EXPECT_EQ(why.Text, c.unreadable);
        EXPECT_EQ(RowsEverywhere(), 0);
    }
    ASSERT_EQ(Upload("V-100", pdf, quvo, image), 0);
    EXPECT_EQ(Bytes("SELECT Pdf FROM tabVeskData"), AsBytes("%PDF"));
    EXPECT_EQ(Bytes("SELECT ImageArchive FROM tabVeskThermalImageData"), AsBytes("PK-i"));
}

TEST_P(UploadTest, ARetryCompletesRowsAnEarlierUploadLeftOut)
{
    Exec("INSERT INTO tabVeskData (VeskId, VeskNumber, PdfFileName) VALUES (15, 'V-O''B', 'old.pdf');");
    ASSERT_EQ(Upload("V-O'B", WriteFile("new.pdf", "new"), "", ""), 0);
    EXPECT_EQ(RowsEverywhere(), 1);
    EXPECT_EQ(Column("SELECT PdfFileName FROM tabVeskData")[0], "new.pdf");
    EXPECT_EQ(Column("SELECT VeskId FROM tabVeskThermalImageData")[0], "15");
}

// Each way the central database can refuse an upload says which it was, with the driver's words,
// and leaves the central database as it was: nothing half-stored.
TEST_P(UploadTest, AFailedUploadSaysWhyAndStoresNothing)
{
    using Code = VeskRdbm::UploadFailureCode;
    const bool sqlite = GetParam() == Backend::Sqlite;
    VeskRdbm::ConnectionParam good;  // the test database's settings, set per case
    std::optional<LockHolder> locked;
    const struct {
        const char* what;
        bool onSqliteOnly;
        std::function<void()> arrange;
        const char* number;
        Code code;
        const char* inText;  // a piece of the failure's text
        bool namesFile = false;  // on SQLite, the text begins with the central file's path
    } cases[] = {
        {"a number that names no survey", false, [] {}, "V-999", Code::SurveyUnknown, "v-999"},
        {"a row under the survey's key with another number", false,
         [&] { Exec("INSERT INTO tabVeskData (VeskId, VeskNumber, PdfFileName) VALUES (10, 'V-OLD', 'old.pdf');"); },
         "V-100", Code::Duplicate, ""},
        {"a table the server does not have", false, [&] { Exec("DROP TABLE tabVeskEnergyData;"); }, "V-100",
         Code::Refused, "abveskenergydata"},
        {"a database file that is not there", true,
         [&] {
             VeskRdbm::ConnectionParam p = good;
             p.Database = folder_ + "/gone.db";
             Client().SetConnectionParam(&p);
         },
         "V-100", Code::NotConnected, ""},
        {"a password the server refuses", false,
         [&] {
             VeskRdbm::ConnectionParam p = good;
             p.Password = "wrong";
             if (sqlite) p.Database = folder_ + "/gone.db";  // an SQLite file has no login
             Client().SetConnectionParam(&p);
         },
         "V-100", sqlite ? Code::NotConnected : Code::LoginRefused, ""},
        {"a read-only database", false,
         [&] { SetReadOnly(true); },
         "V-100", Code::ReadOnly, "", true},
        // Held ten times the client's bound: the client gives up within it rather than wait it out.
        {"a database another program holds locked", false,
         [&] {
             VeskRdbm::ConnectionParam p = good;
             p.LoginTimeoutSeconds = 2;
             Client().SetConnectionParam(&p);
             locked.emplace(good, sqlite, 20);
         },
         "V-100", Code::Busy, sqlite ? "locked" : "lock timeout", true},
    };
    for (const auto& c : cases) {
        if (c.onSqliteOnly && !sqlite) continue;
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        good = Param();
        c.arrange();
        const int before = Count("tabVeskData");
        const std::string number = c.number, pdf = WriteFile("r.pdf", "%PDF"), none;
        VeskRdbm::UploadFailure why;
        EXPECT_EQ(Client().UpdateVeskReportData(&number, &pdf, &pdfTime_, &none, &none, &energy_, &why), 8);
        EXPECT_EQ(why.Code, c.code) << why.Text;
        std::string text = why.Text;
        for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(text.find(c.inText), std::string::npos) << why.Text;
        if (sqlite && c.namesFile) {
            EXPECT_EQ(why.Text.rfind(Param().Database + ": ", 0), 0u) << why.Text;
        }
        if (locked) {
            EXPECT_FALSE(locked->LetGo()) << "the upload waited out the lock";
        }
        locked.reset();
        Client().SetConnectionParam(&good);
        SetReadOnly(false);
        EXPECT_EQ(Count("tabVeskData"), before);
        EXPECT_EQ(Count("tabVeskQuvoData"), 0);
    }
}

TEST_P(UploadTest, NullArgumentsGiveFour)
{
    const std::string s;
    const SYSTEMTIME t{};
    const EnergyData e;
    auto& c = Client();
    EXPECT_EQ(c.UpdateVeskReportData(nullptr, &s, &t, &s, &s, &e), 4);
    EXPECT_EQ(c.UpdateVeskReportData(&s, nullptr, &t, &s, &s, &e), 4);
    EXPECT_EQ(c.UpdateVeskReportData(&s, &s, nullptr, &s, &s, &e), 4);
    EXPECT_EQ(c.UpdateVeskReportData(&s, &s, &t, nullptr, &s, &e), 4);
    EXPECT_EQ(c.UpdateVeskReportData(&s, &s, &t, &s, nullptr, &e), 4);
    EXPECT_EQ(c.UpdateVeskReportData(&s, &s, &t, &s, &s, nullptr), 4);
}

INSTANTIATE_TEST_SUITE_P(Backends, UploadTest, testing::Values(Backend::Sqlite, Backend::PostgreSql), BackendName);

// Holds a read transaction open on the central SQLite file from a connection of its own, as
// another program reading it would, until Release: an upload waits for the release before it
// writes anything.
class ReadHolder {
public:
    explicit ReadHolder(const VeskRdbm::ConnectionParam& param)
    {
        std::string text;
        param.GetDBConnString(text, 2005);
        connection_ = platform::odbc::Connect(text);
        transaction_.emplace(connection_.dbc.get());
        platform::odbc::Statement st(connection_.dbc.get());
        st.ExecDirect("SELECT COUNT(*) FROM tabVeskData");
        st.Fetch();
    }
    void Release() { transaction_.reset(); }

private:
    platform::odbc::Connection connection_;
    std::optional<platform::odbc::Transaction> transaction_;
};

// The names of the files created or opened in a folder, as inotify reports them, from its
// creation on.
class FolderEvents {
public:
    explicit FolderEvents(const std::string& folder) : fd_(::inotify_init1(IN_CLOEXEC))
    {
        if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_OPEN);
    }
    ~FolderEvents()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    // Waits until a file `name` is created or opened; false when none is within the (generous) limit.
    bool WaitFor(const std::string& name)
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (fd_ < 0 || ::poll(&p, 1, 60000) <= 0) return false;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return false;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name == event->name) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
};

class UploadFileTest : public UploadTest {};

// Another program reading the central SQLite file holds its read transaction open until the upload
// has answered. The upload waits for it once, within the connection's bound, then refuses as busy,
// naming the file, and stores nothing. The files are larger than SQLite's page cache: each
// statement that outgrew it used to wait the bound for the reader again, and then the commit did,
// so an upload with a bound of 15 s was held 40-69 s. Once the reader has let go, the upload goes
// through.
TEST_P(UploadFileTest, AReaderHoldingTheFileMakesTheUploadBusyNamingTheFile)
{
    VeskRdbm::ConnectionParam bounded = Param();
    bounded.LoginTimeoutSeconds = 2;
    Client().SetConnectionParam(&bounded);
    const std::string large(3 * 1024 * 1024, 'x');
    const std::string pdf = WriteFile("r.pdf", "%PDF" + large), quvo = WriteFile("q.zip", "PK-q" + large),
                      image = WriteFile("i.zip", "PK-i" + large);
    const std::string number = "V-100";
    VeskRdbm::UploadFailure why;
    {
        ReadHolder reader(Param());
        EXPECT_EQ(Client().UpdateVeskReportData(&number, &pdf, &pdfTime_, &quvo, &image, &energy_, &why), 8);
        reader.Release();
    }
    EXPECT_EQ(why.Code, VeskRdbm::UploadFailureCode::Busy) << why.Text;
    EXPECT_EQ(why.Text.rfind(Param().Database + ": ", 0), 0u) << why.Text;
    EXPECT_EQ(RowsEverywhere(), 0);
    ASSERT_EQ(Upload(number, pdf, quvo, image), 0);
    EXPECT_EQ(Bytes("SELECT QuvoArchive FROM tabVeskQuvoData"), AsBytes("PK-q" + large));
}

// Another program holds the central SQLite file, in each way it can, until the upload has
// answered. Every wait of the upload for it, opening the file included, shares one bound: the
// upload answers busy, naming the file, and stores nothing, while the lock is still held (it lets
// go by itself only after ten times the bound). A file held exclusively used to be waited for
// when it was opened and again, twice over, as the transaction began: 22.6 s for 15 s.
TEST_P(UploadFileTest, AnotherProgramsLockOfAnyKindMakesTheUploadBusyWithinItsBound)
{
    const struct {
        const char* what;
        Hold hold;
    } cases[] = {{"held exclusively", Hold::Exclusive}, {"being written", Hold::Write}, {"being read", Hold::Read}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        VeskRdbm::ConnectionParam bounded = Param();
        bounded.LoginTimeoutSeconds = 1;
        Client().SetConnectionParam(&bounded);
        const std::string number = "V-100", pdf = WriteFile("r.pdf", "%PDF"), none;
        VeskRdbm::UploadFailure why;
        {
            LockHolder locked(Param(), true, 10, c.hold);
            EXPECT_EQ(Client().UpdateVeskReportData(&number, &pdf, &pdfTime_, &none, &none, &energy_, &why), 8);
            EXPECT_FALSE(locked.LetGo()) << "the upload waited out the lock";
        }
        EXPECT_EQ(why.Code, VeskRdbm::UploadFailureCode::Busy) << why.Text;
        EXPECT_EQ(why.Text.rfind(Param().Database + ": ", 0), 0u) << why.Text;
        EXPECT_EQ(RowsEverywhere(), 0);
        // Let go, the file takes the report at once.
        EXPECT_EQ(Upload(number, pdf, none, none), 0);
        EXPECT_EQ(RowsEverywhere(), 1);
    }
}

// An SQLite file deleted or replaced while the report is stored: SQLite writes on into the file it
// has open, so the rows would land in a file the path no longer names. The upload fails, naming
// the file. The file goes as soon as the upload has opened it, while another program's read
// keeps the upload from writing: whether before or after the upload looked at what its path
// names, the answer is the same.
TEST_P(UploadFileTest, ADatabaseFileDeletedOrReplacedDuringTheUploadFailsIt)
{
    using Code = VeskRdbm::UploadFailureCode;
    const std::string name = std::filesystem::path(Param().Database).filename().string();
    const struct {
        const char* what;
        bool replace;  // with a copy of itself, else deleted
    } cases[] = {{"deleted", false}, {"replaced by a copy", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const std::string file = Param().Database;
        VeskRdbm::ConnectionParam patient = Param();
        patient.LoginTimeoutSeconds = 120;  // the upload waits for the reader, not for a bound
        Client().SetConnectionParam(&patient);
        ReadHolder reader(Param());
        FolderEvents opened(folder_);
        const std::string number = "V-100", pdf = WriteFile("r.pdf", "%PDF"), none;
        VeskRdbm::UploadFailure why;
        auto upload = std::async(std::launch::async, [&] {
            return Client().UpdateVeskReportData(&number, &pdf, &pdfTime_, &none, &none, &energy_, &why);
        });
        const bool written = opened.WaitFor(name);
        if (c.replace) {
            std::filesystem::copy_file(file, file + ".copy");
            std::filesystem::rename(file + ".copy", file);
        } else {
            std::filesystem::remove(file);
        }
        reader.Release();
        EXPECT_TRUE(written) << "the upload never opened " << name;
        EXPECT_EQ(upload.get(), 8);
        EXPECT_EQ(why.Code, Code::DatabaseFileGone);
        EXPECT_EQ(why.Text, file);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, UploadFileTest, testing::Values(Backend::Sqlite), BackendName);

// The bound of one upload covers every wait its caller made for the central database before it:
// with another program's exclusive lock on the file (let go by itself after 10 s), the check
// whether the database answers does not wait for the lock (the file is there), and an upload
// whose deadline has come makes one try and answers busy while the lock is held, where the
// settings alone (15 s) would have waited until the lock went and stored the report.
TEST_P(UploadFileTest, TheCheckDoesNotWaitForALockAndTheUploadKeepsItsCallersDeadline)
{
    VeskRdbm::ConnectionParam fifteen = Param();
    fifteen.LoginTimeoutSeconds = 15;
    Client().SetConnectionParam(&fifteen);
    const std::string number = "V-100", pdf = WriteFile("r.pdf", "%PDF"), none;
    VeskRdbm::UploadFailure why;
    {
        LockHolder locked(Param(), true, 10, Hold::Exclusive);
        EXPECT_EQ(Client().TestConnection(), 0);
        EXPECT_FALSE(locked.LetGo()) << "the check waited for the lock";
        EXPECT_EQ(Client().UpdateVeskReportData(&number, &pdf, &pdfTime_, &none, &none, &energy_, &why,
                                                std::chrono::steady_clock::now()),
                  8);
        EXPECT_FALSE(locked.LetGo()) << "the upload waited past its deadline";
    }
    EXPECT_EQ(why.Code, VeskRdbm::UploadFailureCode::Busy) << why.Text;
    EXPECT_EQ(RowsEverywhere(), 0);
}

class ChangedFileTest : public RefusedFileTest {};

// A file of the report that another program writes to after the upload has checked and opened it:
// grown past the limit (what was checked at 10 bytes is 10^9 + 1000 when read), grown a little,
// cut short, or rewritten at its size. The upload reads at most one byte past the size it checked,
// refuses the file by name, and the central database keeps the report it held: the file used to be
// read as it had become and, over SQLite's bound, stored as NULL with success. The handshake: the
// upload has opened the files once it opens the central file, and then waits there for another
// program's read to end, which the test ends only once the file is changed.
TEST_P(ChangedFileTest, AFileWrittenToAfterItsCheckIsRefusedNamingItAndTheStoredReportStays)
{
    StoreFirstReport();
    const std::string name = std::filesystem::path(Param().Database).filename().string();
    VeskRdbm::ConnectionParam patient = Param();
    patient.LoginTimeoutSeconds = 120;  // the upload waits for the reader, not for a bound
    Client().SetConnectionParam(&patient);
    const std::string pdf = WriteFile("later.pdf", "%PDF-later"), quvo = WriteFile("later_D.zip", "PK-later-D"),
                      image = WriteFile("later_I.zip", "PK-later-I");
    const struct {
        const char* what;
        std::string changed;
        std::function<void()> change;
    } cases[] = {
        {"the PDF grown past the limit", pdf, [&] { std::filesystem::resize_file(pdf, 1'000'001'000); }},
        {"the history archive grown a little", quvo, [&] { std::ofstream(quvo, std::ios::app) << "-more"; }},
        {"the image archive cut short", image, [&] { std::filesystem::resize_file(image, 4); }},
        {"the PDF rewritten at its size", pdf,
         [&] {
             const auto written = std::filesystem::last_write_time(pdf);
             std::ofstream(pdf, std::ios::binary | std::ios::trunc) << "%PDF-LATER";
             std::filesystem::last_write_time(pdf, written + std::chrono::seconds(1));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("later.pdf", "%PDF-later");
        WriteFile("later_D.zip", "PK-later-D");
        WriteFile("later_I.zip", "PK-later-I");
        const std::string number = "V-100";
        VeskRdbm::UploadFailure why;
        {
            ReadHolder reader(Param());
            FolderEvents opened(folder_);
            auto upload = std::async(std::launch::async, [&] {
                return Client().UpdateVeskReportData(&number, &pdf, &pdfTime_, &quvo, &image, &energy_, &why);
            });
            const bool waiting = opened.WaitFor(name);
            c.change();
            reader.Release();
            EXPECT_TRUE(waiting) << "the upload never opened " << name;
            EXPECT_EQ(upload.get(), 8);
        }
        EXPECT_EQ(why.Code, VeskRdbm::UploadFailureCode::FileChanged);
        EXPECT_EQ(why.Text, c.changed);
        EXPECT_EQ(Stored(), stored_);
    }
    // Left alone, the later report goes up whole.
    WriteFile("later.pdf", "%PDF-later");
    ASSERT_EQ(Upload("V-100", pdf, quvo, image), 0);
    EXPECT_EQ(Bytes("SELECT Pdf FROM tabVeskData"), AsBytes("%PDF-later"));
}

INSTANTIATE_TEST_SUITE_P(Files, ChangedFileTest, testing::Values(Backend::Sqlite), BackendName);

}  // namespace
}  // namespace vaultry_test
