// Two processes on one database file: writers queue instead of deadlocking, binds never tear.
#include "Fixture.h"
#include "ProfileFixture.h"

#include <sqlite3.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace veskdb_test;
using Clock = std::chrono::steady_clock;

namespace {

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Hands a line of text to the test process.
using Tell = std::function<void(const std::string&)>;

// A forked process running `work`, which may tell lines on the way and answers a last one, all
// through a pipe. It opens the library on its own; it never touches what the test process had
// open (nothing is open when it starts) and ends with _exit, so no test machinery runs twice.
class Child {
public:
    explicit Child(const std::function<std::string(const Tell&)>& work)
    {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            close(fds[0]);
            // A hang fails the test instead of stalling it; a quarter of an hour, as a minute
            // killed children that a busy machine had merely slowed. No child outlives the test.
            alarm(900);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int code = 0;
            const Tell tell = [&code, fd = fds[1]](const std::string& text) {
                const std::string line = text + "\n";
                if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) code = 4;
            };
            try {
                tell(work(tell));
            } catch (...) {
                tell("exception");
                code = 3;
            }
            _exit(code);
        }
        close(fds[1]);
        fd_ = fds[0];
    }
    // A child still running here belongs to a test that stopped early (a failed assertion before
    // its handshake): it is ended rather than waited for.
    ~Child()
    {
        if (pid_ > 0) Kill();
        close(fd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The child's line (empty when it said nothing yet and has ended).
    std::string ReadLine()
    {
        std::string line;
        char c = 0;
        while (read(fd_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // True when the child has told something not read yet (or has ended), without waiting.
    bool Said()
    {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }
    // True once the child has ended; its exit status is then in Status().
    bool Ended()
    {
        if (pid_ <= 0) return true;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            pid_ = 0;
            return true;
        }
        return false;
    }
    // Ends the child at once, wherever it is, as a power cut or a kill would.
    void Kill()
    {
        if (pid_ > 0) kill(pid_, SIGKILL);
        Wait();
    }
    // Waits for the end; the exit code, or -1 when it did not exit normally.
    int Wait()
    {
        if (pid_ > 0) {
            waitpid(pid_, &status_, 0);
            pid_ = 0;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int status_ = 0;
};

// A word from the test process to a child: the child waits in Await() until the test calls
// Open(), however long that takes. Made before the child is forked, so both ends are in both.
class Gate {
public:
    Gate()
    {
        if (pipe(fds_) != 0) throw std::runtime_error("pipe failed");
    }
    ~Gate()
    {
        close(fds_[0]);
        close(fds_[1]);
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    void Open()
    {
        if (write(fds_[1], "x", 1) != 1) throw std::runtime_error("gate write failed");
    }
    // Waits for Open(); true when it came (false when the pipe failed).
    bool Await()
    {
        char c = 0;
        return read(fds_[0], &c, 1) == 1;
    }
    // True once Open() was called, without waiting.
    bool IsOpen()
    {
        pollfd p{fds_[0], POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }

private:
    int fds_[2] = {-1, -1};
};

// The number of records of every child array of a bound profile, nested arrays included, and
// whether each comparison found both of its thermocouples: equal for two binds of profiles
// saved from MakeProfile, whatever their tag.
std::string Shape(VeskDb::Profile& p)
{
    std::ostringstream s;
    auto count = [&s](auto& array) { s << array.GetCount() << ' '; };
    count(p.ApplianceInstrumentArray);
    count(p.ApprovalInfoArray);
    count(p.ControllerOffsetArray);
    count(p.DataSourceArray);
    count(p.EnergyTrendArray);
    for (unsigned i = 0; i < p.EnergyTrendArray.GetCount(); ++i)
        s << "L" << p.EnergyTrendArray.GetAt(i).Get()->EnergyTrendLineArray.GetCount() << ' ';
    count(p.EngineerArray);
    count(p.EquipClassArray);
    for (unsigned i = 0; i < p.EquipClassArray.GetCount(); ++i)
        s << "R" << p.EquipClassArray.GetAt(i).Get()->EquipClassTemperatureRangeArray.GetCount() << ' ';
    count(p.LogoParamArray);
    count(p.SetpointArray);
    count(p.SetupNoteArray);
    count(p.TcCorrectionArray);
    count(p.TestInstrumentArray);
    count(p.ThermalImageArray);
    count(p.ThermocoupleArray);
    count(p.TrendLineArray);
    count(p.XTcComparisionArray);
    for (unsigned i = 0; i < p.XTcComparisionArray.GetCount(); ++i) {
        auto* pair = p.XTcComparisionArray.GetAt(i).Get();
        const bool found = pair->ControlTcPtr.Get() != nullptr && !pair->ControlTcPtr.Get()->Channel.empty() &&
                           pair->ProcessTcPtr.Get() != nullptr && !pair->ProcessTcPtr.Get()->Channel.empty();
        s << (found ? "T " : "- ");
    }
    return s.str();
}

// The child rows of every table whose owner row does not exist.
long long OrphanRows(const std::string& file)
{
    long long n = QueryInt(file, "select count(*) from EnergyTrendLine where FK_EnergyTrendId not in "
                                 "(select PK_Id from EnergyTrend)") +
                  QueryInt(file, "select count(*) from EquipClassTemperatureRange where FK_EquipClassId not in "
                                 "(select PK_Id from EquipClass)");
    for (const auto& t : kChildTables)
        n += QueryInt(file, "select count(*) from [" + t + "] where FK_ProfileId not in (select PK_Id from Profile)");
    return n;
}

// How long an operation may wait for the other process before the test calls it stuck: a
// busy time-out far beyond any load, so an operation fails only when it could never go on
// (a deadlock answers at once, whatever the time-out), never because the machine was slow.
constexpr int kStuckMs = 300000;

// Saves, replaces and deletes three profiles of its own, `operations` times in all, then stores
// every slot; answers "<operations> <failures> <description of slot 0> <of 1> <of 2>".
std::string SaveReplaceDelete(const std::string& folder, const std::string& who, int operations)
{
    if (VeskDb::DbInit(folder) != 0) return "init-failed";
    int ops = 0;
    int failures = 0;
    int ids[3] = {0, 0, 0};
    int versions[3] = {0, 0, 0};
    auto run = [&](const std::function<int()>& op) {
        if (op() != 0) ++failures;
        ++ops;
    };
    auto fresh = [&](int slot) {
        VeskDb::Profile p = MakeProfile(who + " slot " + std::to_string(slot));
        p.Description = "v" + std::to_string(++versions[slot]);
        return p;
    };
    for (int step = 0; ops < operations; ++step) {
        // A moment between operations, as between a user's saves, so the two interleave: without
        // it the process that just committed takes the lock again before the other one's next
        // look at it. How long it lasts changes the order of the operations, not their outcome.
        usleep(static_cast<useconds_t>((step * 7 % 20) * 1000));
        const int slot = step % 3;
        const int action = (step / 3) % 3;
        if (ids[slot] == 0 || action == 0) {
            if (ids[slot] != 0) continue;
            VeskDb::Profile p = fresh(slot);
            run([&] { return VeskDb::DbSaveProfile(&p); });
            ids[slot] = p.PK_Id;
        } else if (action == 1) {
            VeskDb::Profile p = fresh(slot);
            run([&] { return VeskDb::DbReplaceProfile(ids[slot], &p); });
            ids[slot] = p.PK_Id;
        } else {
            const int id = ids[slot];
            run([&] { return VeskDb::DbDelProfile(id); });
            ids[slot] = 0;
        }
    }
    for (int slot = 0; slot < 3; ++slot) {
        if (ids[slot] != 0) continue;
        VeskDb::Profile p = fresh(slot);
        run([&] { return VeskDb::DbSaveProfile(&p); });
    }
    VeskDb::DbShutdown(true);
    std::ostringstream out;
    out << ops << ' ' << failures;
    for (int v : versions) out << " v" << v;
    return out.str();
}

}  // namespace

TEST_F(DbTest, TwoProcessesSavingReplacingAndDeletingBothKeepMakingProgress)
{
    constexpr int kOps = 20;
    BusyTimeout timeout(kStuckMs);
    const long long shipped = QueryInt(DbFile(), "select count(*) from Profile");
    VeskDb::DbShutdown(true);  // nothing open when the children start
    const std::string folder = dir_.Path();
    std::vector<std::string> lines;
    {
        Child a([&](const Tell&) { return SaveReplaceDelete(folder, "A", kOps); });
        Child b([&](const Tell&) { return SaveReplaceDelete(folder, "B", kOps); });
        lines.push_back(a.ReadLine());
        lines.push_back(b.ReadLine());
        EXPECT_EQ(a.Wait(), 0);
        EXPECT_EQ(b.Wait(), 0);
    }
    ASSERT_EQ(VeskDb::DbInit(folder), 0);

    const std::string who[] = {"A", "B"};
    for (int i = 0; i < 2; ++i) {
        std::istringstream in(lines[static_cast<std::size_t>(i)]);
        int ops = 0, failures = -1;
        in >> ops >> failures;
        SCOPED_TRACE("process " + who[i] + ": " + lines[static_cast<std::size_t>(i)]);
        EXPECT_GE(ops, kOps);
        // Every operation of both got through: neither process shut the other out (a deadlock
        // answers busy at once) nor stayed stuck behind it for the whole busy time-out.
        EXPECT_EQ(failures, 0);
        // Nothing lost: each slot holds the version saved last, whole.
        for (int slot = 0; slot < 3; ++slot) {
            std::string version;
            in >> version;
            const std::string name = who[i] + " slot " + std::to_string(slot);
            EXPECT_EQ(QueryInt(DbFile(), "select count(*) from Profile where Name='" + name + "'"), 1) << name;
            EXPECT_EQ(QueryText(DbFile(), "select Description from Profile where Name='" + name + "'"), version);
            VeskDb::Profile stored;
            ASSERT_EQ(VeskDb::DbGetProfile(&stored, &name), 0);
            ASSERT_EQ(VeskDb::DbBindProfile(&stored), 0);
            ExpectBoundLike(stored, name);
        }
    }
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from Profile"), shipped + 6);
    EXPECT_EQ(OrphanRows(DbFile()), 0);
}

TEST_F(DbTest, ABindWhileAnotherProcessReplacesTheProfileIsWholeOrFindsItGone)
{
    BusyTimeout timeout(kStuckMs);
    VeskDb::Profile first = MakeProfile("Swapped");
    ASSERT_EQ(VeskDb::DbSaveProfile(&first), 0);
    VeskDb::Profile reference;
    reference.PK_Id = first.PK_Id;
    ASSERT_EQ(VeskDb::DbBindProfile(&reference), 0);
    const std::string whole = Shape(reference);
    const int firstId = first.PK_Id;
    VeskDb::DbShutdown(true);

    const std::string folder = dir_.Path();
    // The writer replaces until it has done ten and the test has bound the whole profile ten
    // times meanwhile, however long either takes.
    Gate enough;
    Child writer([&](const Tell& tell) {
        if (VeskDb::DbInit(folder) != 0) return std::string("init-failed");
        int id = firstId;
        int replaced = 0;
        int failures = 0;
        while (replaced < 10 || !enough.IsOpen()) {
            VeskDb::Profile p = MakeProfile("Swapped");
            if (VeskDb::DbReplaceProfile(id, &p) == 0) {
                id = p.PK_Id;
                if (++replaced == 10) tell("ten");
            } else {
                ++failures;
            }
        }
        VeskDb::DbShutdown(true);
        return std::to_string(replaced) + " " + std::to_string(failures);
    });
    ASSERT_EQ(VeskDb::DbInit(folder), 0);

    const std::string name = "Swapped";
    int complete = 0, gone = 0, torn = 0, failed = 0;
    std::string tornShape;
    bool opened = false;
    while (!writer.Ended()) {
        if (!opened && complete >= 10 && writer.Said()) {
            enough.Open();
            opened = true;
        }
        VeskDb::Profile row;
        if (VeskDb::DbGetProfile(&row, &name) != 0) {
            ++failed;
            continue;
        }
        VeskDb::Profile bound;
        bound.PK_Id = row.PK_Id;
        if (VeskDb::DbBindProfile(&bound) != 0) {
            ++failed;
            continue;
        }
        const std::string shape = Shape(bound);
        // The replace deletes the key the bind was given; a bind after that finds nothing.
        if (shape == whole)
            ++complete;
        else if (shape == Shape(*std::make_unique<VeskDb::Profile>()))
            ++gone;
        else {
            ++torn;
            tornShape = shape;
        }
    }
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_EQ(writer.ReadLine(), "ten");
    const std::string report = writer.ReadLine();
    SCOPED_TRACE("writer: " + report + "; binds complete " + std::to_string(complete) + ", gone " +
                 std::to_string(gone) + ", failed " + std::to_string(failed));
    EXPECT_EQ(torn, 0) << "last torn shape: " << tornShape << " whole: " << whole;
    EXPECT_EQ(failed, 0);
    EXPECT_GE(complete, 10);
    int replaced = 0, writerFailures = -1;
    std::istringstream(report) >> replaced >> writerFailures;
    EXPECT_GE(replaced, 10);
    EXPECT_EQ(writerFailures, 0);
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from Profile where Name='Swapped'"), 1);
    EXPECT_EQ(OrphanRows(DbFile()), 0);
}

TEST_F(DbTest, AWriterHeldOffByALongReaderAnswers8AfterTheBusyTimeoutAndChangesNothing)
{
    constexpr int kTimeoutMs = 400;
    BusyTimeout timeout(kTimeoutMs);
    VeskDb::DbShutdown(true);
    ASSERT_EQ(VeskDb::DbInit(dir_.Path()), 0);  // connects with the short time-out
    VeskDb::Profile held = MakeProfile("Held");
    ASSERT_EQ(VeskDb::DbSaveProfile(&held), 0);
    const int heldId = held.PK_Id;
    const long long rowsBefore = AllChildRows(DbFile());

    const std::string file = DbFile();
    VeskDb::DbShutdown(true);
    Gate letGo;
    Child reader([&](const Tell& tell) {
        // Another program reading the file in one long transaction: its read lock stays until it
        // ends, and no commit can take the file meanwhile. It ends when the test says so.
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            tell("open-failed");
            return std::string();
        }
        const bool locked = sqlite3_exec(db, "BEGIN; SELECT count(*) FROM Profile;", nullptr, nullptr, nullptr) == SQLITE_OK;
        tell(locked ? "held" : "begin-failed");
        const bool told = letGo.Await();
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return std::string(told ? "released" : "gate-failed");
    });
    ASSERT_EQ(reader.ReadLine(), "held");
    ASSERT_EQ(VeskDb::DbInit(dir_.Path()), 0);

    // The reader holds its lock until told below, so an answer at all means the writer gave up
    // while the reader still held: it did not wait for the reader to end.
    VeskDb::Profile replacement = MakeProfile("Replacement");
    const auto start = Clock::now();
    EXPECT_EQ(VeskDb::DbReplaceProfile(heldId, &replacement), 8);
    EXPECT_GE(MsSince(start), kTimeoutMs);
    EXPECT_EQ(replacement.PK_Id, 0);
    EXPECT_EQ(replacement.ThermocoupleArray.GetAt(0).Get()->PK_Id, 0);

    // The profile it did not replace is as it was, children and all.
    const std::string name = "Held";
    VeskDb::Profile stored;
    ASSERT_EQ(VeskDb::DbGetProfile(&stored, &name), 0);
    EXPECT_EQ(stored.PK_Id, heldId);
    ASSERT_EQ(VeskDb::DbBindProfile(&stored), 0);
    ExpectBoundLike(stored, "Held");
    EXPECT_EQ(QueryInt(file, "select count(*) from Profile where Name='Replacement'"), 0);

    // Once the reader is gone the same replace goes through.
    letGo.Open();
    EXPECT_EQ(reader.ReadLine(), "released");
    EXPECT_EQ(reader.Wait(), 0);
    EXPECT_EQ(AllChildRows(file), rowsBefore);
    EXPECT_EQ(VeskDb::DbReplaceProfile(heldId, &replacement), 0);
    EXPECT_EQ(QueryInt(file, "select count(*) from Profile where Name='Replacement'"), 1);
    EXPECT_EQ(QueryInt(file, "select count(*) from Profile where Name='Held'"), 0);
    EXPECT_EQ(OrphanRows(file), 0);
}

TEST_F(DbTest, AProcessKilledWhileSavingLeavesWholeProfilesOnly)
{
    const long long before = AllChildRows(DbFile());
    VeskDb::Profile one = MakeProfile("Killed");
    ASSERT_EQ(VeskDb::DbSaveProfile(&one), 0);
    const long long perProfile = AllChildRows(DbFile()) - before;
    VeskDb::DbShutdown(true);

    const std::string folder = dir_.Path();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Child saver([&](const Tell& tell) {
            if (VeskDb::DbInit(folder) != 0) return std::string("init-failed");
            tell("open");
            for (;;) {
                VeskDb::Profile p = MakeProfile("Killed");
                VeskDb::DbSaveProfile(&p);
                VeskDb::Profile q = MakeProfile("Killed");
                VeskDb::DbReplaceProfile(p.PK_Id, &q);
            }
        });
        ASSERT_EQ(saver.ReadLine(), "open");
        usleep(static_cast<useconds_t>((60 + 47 * round) * 1000));
        saver.Kill();
        EXPECT_EQ(QueryText(DbFile(), "PRAGMA integrity_check"), "ok");
        const long long profiles = QueryInt(DbFile(), "select count(*) from Profile where Name='Killed'");
        EXPECT_GE(profiles, 1);
        EXPECT_EQ(AllChildRows(DbFile()) - before, profiles * perProfile);
        EXPECT_EQ(OrphanRows(DbFile()), 0);
    }
}

// A save that meets another program's write lock answers 8 once it has waited its busy time-out,
// and a time-out set while the connection is open counts for its next call. How much longer than
// the time-out the answer takes is the machine's business (5.1 s for 3 s at load 40): only the
// least wait is asserted; the driver is given half the time-out, as it waits that twice over.
TEST_F(DbTest, ASaveHeldOffByAnotherWriterAnswers8WithinTheBusyTimeout)
{
    const struct {
        const char* what;
        int setMs;  // set after the connection opened; -1 keeps the default
        int expectedMs;
    } cases[] = {
        {"the default time-out", -1, 3000},
        // Longer than the default, so the wait shows which of the two counted.
        {"a time-out set on the open connection", 5000, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VeskDb::DbShutdown(true);
        VeskDb::DbSetBusyTimeout(-1);
        ASSERT_EQ(VeskDb::DbInit(dir_.Path()), 0);
        VeskDb::Profile settle = MakeProfile("Settle");
        ASSERT_EQ(VeskDb::DbSaveProfile(&settle), 0);  // the connection is open and has been used
        BusyTimeout timeout(c.setMs);

        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(DbFile().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);

        VeskDb::Profile held = MakeProfile(std::string("Held off ") + std::to_string(c.expectedMs));
        const auto start = Clock::now();
        EXPECT_EQ(VeskDb::DbSaveProfile(&held), 8);
        EXPECT_GE(MsSince(start), c.expectedMs * 9 / 10);
        EXPECT_EQ(held.PK_Id, 0);
        EXPECT_EQ(QueryInt(DbFile(), "select count(*) from Profile where Name='" + held.Name + "'"), 0);

        sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(VeskDb::DbSaveProfile(&held), 0);
    }
}

// The program ends (DbEndWaits) while another program holds the file: its calls stop waiting for
// that lock, one already waiting and one made after, though the busy time-out is an hour, longer
// than the child may live. Each answers 8 for the lock and writes nothing; a save answered 0
// before is in the file, and a save that finds the file free after the end still goes in.
TEST_F(DbTest, TheProgramsEndCutsTheWaitsForAnotherProgramsLockAndKeepsWhatWasStored)
{
    const std::string folder = dir_.Path();
    const std::string file = DbFile();
    VeskDb::DbShutdown(true);
    Gate locked, ending, released;
    Child program([&](const Tell& tell) {
        VeskDb::DbSetBusyTimeout(60 * 60 * 1000);
        if (VeskDb::DbInit(folder) != 0) return std::string("init-failed");
        VeskDb::Profile before = MakeProfile("Stored before");
        if (VeskDb::DbSaveProfile(&before) != 0) return std::string("save-failed");
        tell("saved");
        if (!locked.Await()) return std::string("gate-failed");
        // Whether it is waiting yet when the end comes or not, it must not wait the hour.
        std::string waiting = "none";
        std::thread saver([&waiting] {
            VeskDb::Profile p = MakeProfile("Waiting");
            const int rc = VeskDb::DbSaveProfile(&p);
            waiting = std::to_string(rc) + (VeskDb::DbLastFailureBusy() ? " busy" : " not busy") +
                      (p.PK_Id == 0 ? "" : " keyed");
        });
        tell("saving");
        if (!ending.Await()) return std::string("gate-failed");
        VeskDb::DbEndWaits();
        saver.join();
        std::list<VeskDb::ConfigParam> params;
        const int read = VeskDb::DbGetConfigParamList(&params);
        tell(waiting + ", " + std::to_string(read) + (VeskDb::DbLastFailureBusy() ? " busy" : " not busy"));
        if (!released.Await()) return std::string("gate-failed");
        VeskDb::Profile after = MakeProfile("Stored after the end");
        const int saved = VeskDb::DbSaveProfile(&after);
        VeskDb::DbShutdown(true);
        return std::to_string(saved);
    });
    ASSERT_EQ(program.ReadLine(), "saved");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    locked.Open();
    ASSERT_EQ(program.ReadLine(), "saving");
    ending.Open();
    // An answer at all, while the lock is still held, is the end cutting the waits: without it the
    // child waits out its alarm and says nothing.
    EXPECT_EQ(program.ReadLine(), "8 busy, 8 busy");
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    released.Open();
    EXPECT_EQ(program.ReadLine(), "0");
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(QueryInt(file, "select count(*) from Profile where Name='Stored before'"), 1);
    EXPECT_EQ(QueryInt(file, "select count(*) from Profile where Name='Waiting'"), 0);
    EXPECT_EQ(QueryInt(file, "select count(*) from Profile where Name='Stored after the end'"), 1);
    EXPECT_EQ(OrphanRows(file), 0);
}
