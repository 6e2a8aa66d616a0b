// Messages, batch records, text search and instrument selection through the loaded library.
#include "api_loader.h"
#include "raw_message.h"
#include "server_test_support.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace duskel;
using namespace duskel::servertest;
using duskel::apitest::Api;
using duskel::apitest::DuskelApi;
using duskel_test::TextMessage;

namespace {

// A raw message whose text is looked up by key (kind 3) without parameters.
std::vector<std::uint8_t> KeyedMessage(const std::u16string& key)
{
    std::vector<std::uint8_t> raw{0, 3, 0, 0};
    for (const char16_t u : key) {
        raw.push_back(static_cast<std::uint8_t>(u >> 8));
        raw.push_back(static_cast<std::uint8_t>(u & 0xFF));
    }
    raw.push_back(0);
    raw.push_back(0);
    return raw;
}

// One group with 40 samples, two messages and a batch (start, phase, end).
void WriteRecordedBatch(const std::string& folder)
{
    qw::Options o = OnePointOptions();
    o.hist.baseYear = 2024;
    qw::Writer w(o);
    qw::State s;
    s.values = {1.0};
    w.Begin(s);
    for (int k = 1; k <= 40; ++k) {
        if (k == 5) {
            w.Message(TextMessage(u"Door open"), 1);
        }
        if (k == 10) {
            w.BatchStart(w.Time(), u"Ann", {{u"Lot", u"A-17"}, {u"Load", u"Gears"}});
        }
        if (k == 20) {
            w.BatchPhase(w.Time(), 2, u"Soak", u"Bob");
        }
        if (k == 25) {
            w.Message(KeyedMessage(u"ANALOG_INPUT_PV"), 2);
        }
        if (k == 30) {
            w.BatchEnd(w.Time(), u"Cy");
        }
        s.values = {1.0 + k};
        w.Sample(s);
    }
    w.Finish();
    EXPECT_TRUE(w.Save(folder + "/" + qw::FileName("T", 0x1234, 0, 1, 0)));
}

class ApiRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Api().library, nullptr) << Api().error;
        handle_ = Api().duskel_new_duskel(nullptr);
        ASSERT_NE(handle_, nullptr);
        WriteRecordedBatch(folder_.Path());
        ASSERT_EQ(Api().duskel_set_directory(handle_, folder_.Path().c_str()), 0);
        ASSERT_EQ(Api().duskel_set_instrument_number(handle_, 0x1234), 0);
    }
    void TearDown() override { EXPECT_EQ(Api().duskel_free_duskel(handle_), 0); }

    ScratchFolder folder_;
    void* handle_ = nullptr;
};

}  // namespace

TEST_F(ApiRecords, MessagesComeNewestFirstWithTheirTextsExpanded)
{
    const DuskelApi& a = Api();
    ASSERT_EQ(a.duskel_open_for_messages(handle_, 1), 0);
    ASSERT_EQ(a.duskel_set_ptime_latest(handle_, nullptr), 0);
    std::vector<std::u16string> texts;
    std::vector<double> times;
    duskel_message_item msg{};
    int rc = 0;
    while ((rc = a.duskel_get_next_message(handle_, &msg, 0)) == 0) {
        texts.emplace_back(msg.text);
        times.push_back(msg.ptime);
        a.duskel_free_message(handle_, &msg);
    }
    EXPECT_EQ(rc, 17);
    // The step that found nothing more left the position unset, as every failed step does.
    EXPECT_EQ(a.duskel_get_next_message(handle_, &msg, 0), 16);
    ASSERT_EQ(texts.size(), 2U);
    EXPECT_EQ(texts[0], u"Input");  // looked up in the properties file beside the library
    EXPECT_EQ(texts[1], u"Door open");
    EXPECT_GT(times[0], times[1]);
}

TEST_F(ApiRecords, BatchRecordsReadBackwardWithAndWithoutTheIndex)
{
    const DuskelApi& a = Api();
    for (const bool withIndex : {true, false}) {
        if (!withIndex) {
            // The index's file name taken by a folder: the records come from the files alone.
            void* plain = handle_;
            std::filesystem::remove(folder_ / "quvoindex.dat");
            std::filesystem::create_directory(folder_ / "quvoindex.dat");
            ASSERT_EQ(a.duskel_set_directory(plain, folder_.Path().c_str()), 4);
            ASSERT_EQ(a.duskel_set_instrument_number(plain, 0x1234), 0);
        }
        ASSERT_EQ(a.duskel_open_for_batches(handle_, 1), 0) << withIndex;
        ASSERT_EQ(a.duskel_set_direction(handle_, DUSKEL_BACKWARD), 0);
        double earliest = 0;
        ASSERT_EQ(a.duskel_get_ptime_earliest(handle_, &earliest), 0);
        ASSERT_EQ(a.duskel_set_ptime_latest(handle_, nullptr), 0);
        std::vector<int> kinds;
        duskel_batch_item batch{};
        while (a.duskel_get_next_batch(handle_, &batch, earliest - 1) == 0) {
            kinds.push_back(batch.kind);
            if (batch.kind == 0) {
                ASSERT_EQ(batch.num_fields, 2);
                EXPECT_EQ(std::u16string(batch.field_descs[0]), u"Lot");
                EXPECT_EQ(std::u16string(batch.field_values[1]), u"Gears");
                EXPECT_EQ(std::u16string(batch.actionedby), u"Ann");
            } else if (batch.kind == 2) {
                EXPECT_EQ(batch.phase_no, 2);
                EXPECT_EQ(std::u16string(batch.phase_name), u"Soak");
            }
            a.duskel_free_batch(handle_, &batch);
            batch = {};
        }
        EXPECT_EQ(kinds, (std::vector<int>{1, 2, 0})) << (withIndex ? "with the index" : "from the files");
        ASSERT_EQ(a.duskel_close(handle_), 0);
    }
}

// Two files of one group: a batch that ends, a second that starts in the first file and ends in
// the second, and a third wholly in the second file, each with phases.
void WriteBatchesAcrossFiles(const std::string& folder, int version)
{
    std::uint64_t start = 1000;
    for (std::uint32_t file = 0; file < 2; ++file) {
        qw::Options o = OnePointOptions(start, version);
        o.hist.baseYear = 2024;
        qw::Writer w(o);
        qw::State s;
        s.values = {1.0};
        w.Begin(s);
        for (int k = 1; k <= 40; ++k) {
            const std::u16string by = u"op" + std::u16string(1, static_cast<char16_t>(u'0' + k % 10));
            if (file == 0) {
                if (k == 5) w.BatchStart(w.Time(), by, {{u"Lot", u"A"}});
                if (k == 10) w.BatchPhase(w.Time(), 1, u"Heat", by);
                if (k == 15) w.BatchEnd(w.Time(), by);
                if (k == 20) w.BatchStart(w.Time(), by, {{u"Lot", u"B"}});
                if (k == 25) w.BatchPhase(w.Time(), 2, u"Soak", by);
            } else {
                if (k == 5) w.BatchEnd(w.Time(), by);
                if (k == 10) w.BatchStart(w.Time(), by, {{u"Lot", u"C"}, {u"Load", u"Rings"}});
                if (k == 12) w.BatchPhase(w.Time(), 3, u"Cool", by);
                if (k == 15) w.BatchEnd(w.Time(), by);
            }
            s.values = {1.0 + k};
            w.Sample(s);
        }
        w.Finish();
        EXPECT_TRUE(w.Save(folder + "/" + qw::FileName("T", 0x4321, 0, 1, file)));
        start = w.AbsTime() + 10;
    }
}

// Every batch record of the folder, newest first, as text: kind, time, who, lot or phase.
std::vector<std::string> ReadAllBatches(void* handle)
{
    const DuskelApi& a = Api();
    std::vector<std::string> out;
    if (a.duskel_open_for_batches(handle, 1) != 0 || a.duskel_set_direction(handle, DUSKEL_BACKWARD) != 0) {
        ADD_FAILURE() << "open for batches";
        return out;
    }
    double earliest = 0;
    EXPECT_EQ(a.duskel_get_ptime_earliest(handle, &earliest), 0);
    EXPECT_EQ(a.duskel_set_ptime_latest(handle, nullptr), 0);
    duskel_batch_item batch{};
    while (a.duskel_get_next_batch(handle, &batch, earliest - 1) == 0) {
        auto text = [](const char16_t* t) { return t == nullptr ? std::string("-") : std::string(t, t + std::char_traits<char16_t>::length(t)); };
        std::string line = std::to_string(batch.kind) + " " + std::to_string(batch.ptime) + " " + text(batch.actionedby);
        if (batch.kind == 0) {
            for (int i = 0; i < batch.num_fields; ++i) line += " " + text(batch.field_descs[i]) + "=" + text(batch.field_values[i]);
        }
        if (batch.kind == 2) line += " " + std::to_string(batch.phase_no) + " " + text(batch.phase_name) + " " + text(batch.phase_actionedby);
        out.push_back(line);
        a.duskel_free_batch(handle, &batch);
        batch = {};
    }
    EXPECT_EQ(a.duskel_close(handle), 0);
    return out;
}

TEST_F(ApiRecords, EveryBatchRecordOfTheFilesComesInTheIndexOrderWithoutTheIndex)
{
    const DuskelApi& a = Api();
    for (const int version : {63, 64}) {
        ScratchFolder folder;
        WriteBatchesAcrossFiles(folder.Path(), version);
        void* handle = a.duskel_new_duskel(nullptr);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(a.duskel_set_directory(handle, folder.Path().c_str()), 0);
        ASSERT_EQ(a.duskel_set_instrument_number(handle, 0x4321), 0);
        const std::vector<std::string> indexed = ReadAllBatches(handle);

        std::filesystem::remove(folder / "quvoindex.dat");
        std::filesystem::create_directory(folder / "quvoindex.dat");
        ASSERT_EQ(a.duskel_set_directory(handle, folder.Path().c_str()), 4);
        ASSERT_EQ(a.duskel_set_instrument_number(handle, 0x4321), 0);
        const std::vector<std::string> plain = ReadAllBatches(handle);
        EXPECT_EQ(a.duskel_free_duskel(handle), 0);

        // Three starts, four phases... newest first: C end, C phase, C start, B end, B phase,
        // B start, A end, A phase, A start.
        ASSERT_EQ(indexed.size(), 9U) << "version " << version;
        const std::vector<char> kinds{'1', '2', '0', '1', '2', '0', '1', '2', '0'};
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            EXPECT_EQ(indexed[i].front(), kinds[i]) << "version " << version << ": " << indexed[i];
        }
        EXPECT_EQ(plain, indexed) << "version " << version;
    }
}

TEST_F(ApiRecords, TextSearchFindsTheBatchField)
{
    const DuskelApi& a = Api();
    duskel_search_result hits[4];
    const int count = a.duskel_search_text(handle_, 1, u"A-17", hits, 0, 4);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::u16string(hits[0].fielddata), u"A-17");
    EXPECT_EQ(std::u16string(hits[0].fielddesc), u"Lot");
    EXPECT_EQ(hits[0].inst1, 0x1234);
    EXPECT_EQ(hits[0].groupno, 1);
    a.duskel_free_search_results(handle_, count, hits);
    EXPECT_EQ(a.duskel_search_text(handle_, 1, u"nothing like it", hits, 0, 4), 0);
}

TEST_F(ApiRecords, SelectingAnInstrumentTakesItsOwnSeriesRange)
{
    const DuskelApi& a = Api();
    // A second instrument whose files are of series 5: selecting it after the first (series 0)
    // must still find them.
    GroupSpec spec;
    spec.inst1 = 0x2222;
    spec.samplesPerFile = 5;
    WriteGroup(folder_.Path(), spec);
    const std::string series0 = folder_ / qw::FileName("T", 0x2222, 0, 1, 0);
    const std::string series5 = folder_ / qw::FileName("T", 0x2222, 5, 1, 0);
    std::filesystem::rename(series0, series5);
    ASSERT_EQ(a.duskel_set_directory(handle_, folder_.Path().c_str()), 0);
    duskel_instr first{0x1234, -1, 255, 255};
    ASSERT_EQ(a.duskel_set_instrument(handle_, &first), 0);
    duskel_instr second{0x2222, -1, 255, 255};
    ASSERT_EQ(a.duskel_set_instrument(handle_, &second), 0);
    ASSERT_EQ(a.duskel_open(handle_, 1, 0, -1, 0), 0);
    ASSERT_EQ(a.duskel_set_direction(handle_, DUSKEL_FORWARD), 0);
    ASSERT_EQ(a.duskel_set_interval(handle_, 0), 0);
    ASSERT_EQ(a.duskel_set_ptime_earliest(handle_, nullptr), 0);
    duskel_data_item item{};
    ASSERT_EQ(a.duskel_get_next_item(handle_, &item), 0);
    EXPECT_EQ(item.points[0].values[0].value, ValueAt(1, 0));
    a.duskel_free_item(handle_, &item);
}

namespace {

// Runs `body` in a child process; its exit code says how it went (0 good).
pid_t RunInChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body());
    }
    return pid;
}

// Waits for both children until `deadline`; kills what is left after it. True when both ended
// in time with code 0.
bool BothEndWell(pid_t a, pid_t b, std::chrono::steady_clock::time_point deadline)
{
    bool good = true;
    int left = 2;
    while (left > 0) {
        int status = 0;
        const pid_t done = ::waitpid(-1, &status, WNOHANG);
        if (done == a || done == b) {
            --left;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                ADD_FAILURE() << (done == a ? "the reader" : "the updater") << " ended with "
                              << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
                good = false;
            }
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(a, SIGKILL);
            ::kill(b, SIGKILL);
            (void)::waitpid(a, nullptr, 0);
            (void)::waitpid(b, nullptr, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return good;
}

}  // namespace

TEST_F(ApiRecords, TwoProcessesWalkingBatchesAndRefreshingOneFolderNeverWaitOnEachOther)
{
    const DuskelApi& a = Api();
    // The index exists before the processes start.
    ASSERT_EQ(a.duskel_free_duskel(handle_), 0);
    handle_ = a.duskel_new_duskel(nullptr);
    ASSERT_NE(handle_, nullptr);
    int toUpdater[2];
    int toReader[2];
    ASSERT_EQ(::pipe(toUpdater), 0);
    ASSERT_EQ(::pipe(toReader), 0);
    constexpr int kRounds = 4;
    const std::string folder = folder_.Path();

    // The reader: a partial batch walk, a close, then (while the other process refreshes) an
    // open of samples, whose refresh needs the indexer lock.
    const pid_t reader = RunInChild([&]() -> int {
        void* h = a.duskel_new_duskel(nullptr);
        if (h == nullptr || a.duskel_set_directory(h, folder.c_str()) != 0 ||
            a.duskel_set_instrument_number(h, 0x1234) != 0) {
            return 2;
        }
        for (int round = 0; round < kRounds; ++round) {
            duskel_batch_item batch{};
            if (a.duskel_open_for_batches(h, 1) != 0 || a.duskel_set_direction(h, DUSKEL_BACKWARD) != 0 ||
                a.duskel_set_ptime_latest(h, nullptr) != 0 || a.duskel_get_next_batch(h, &batch, 0) != 0) {
                return 3;
            }
            a.duskel_free_batch(h, &batch);
            if (a.duskel_close(h) != 0) {
                return 4;
            }
            char go = 1;
            if (::write(toUpdater[1], &go, 1) != 1) {
                return 5;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (a.duskel_open(h, 1, 0, -1, 0) != 0 || a.duskel_close(h) != 0) {
                return 6;
            }
            if (::read(toReader[0], &go, 1) != 1) {
                return 7;
            }
        }
        return a.duskel_free_duskel(h) == 0 ? 0 : 8;
    });
    // The updater: on each signal a new file in the folder and a set-directory call, whose index
    // update writes under the indexer lock.
    const pid_t updater = RunInChild([&]() -> int {
        void* h = a.duskel_new_duskel(nullptr);
        if (h == nullptr) {
            return 2;
        }
        for (int round = 0; round < kRounds; ++round) {
            char go = 0;
            if (::read(toUpdater[0], &go, 1) != 1) {
                return 3;
            }
            GroupSpec spec;
            spec.inst1 = 0x5000 + static_cast<std::uint32_t>(round);
            spec.samplesPerFile = 5;
            WriteGroup(folder, spec);
            if (a.duskel_set_directory(h, folder.c_str()) != 0) {
                return 4;
            }
            if (::write(toReader[1], &go, 1) != 1) {
                return 5;
            }
        }
        return a.duskel_free_duskel(h) == 0 ? 0 : 6;
    });
    ASSERT_GT(reader, 0);
    ASSERT_GT(updater, 0);
    for (const int fd : {toUpdater[0], toUpdater[1], toReader[0], toReader[1]}) {
        ::close(fd);
    }
    // A process that waited for the other's indexer lock would wait its 300 s (or for ever, when
    // both did): half of that is a bound a busy machine does not reach and such a wait passes.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(BothEndWell(reader, updater, started + std::chrono::seconds(150)))
        << "the processes waited on each other";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(150));
}
