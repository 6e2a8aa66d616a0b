// Damaged copies of the sample survey's history folder, each at every report start from 06:00 to
// 10:55 in five-minute steps (06:00 is the shipped definition's own start): a copy cut at each
// record boundary of each file, one and several bits flipped in each record of each file, each
// file's start header moved back and forward, files that overlap (one doubled under the next
// number, two swapped), and stretches of readings marked bad on one or on every survey
// thermocouple. Each is read fresh (the damaged folder indexed by the first read) and, where the
// damage keeps the files' sizes or changes them, after the intact folder was indexed. Read in
// place through the direct plug-in and the report creator, each either gives the intact sample's
// figures at that start or is refused with a text naming a history file and a time, or a setpoint
// and a time; never a report with other figures (unless the only change is the first file's
// start, which nothing in the recording tells from a recorder started later or earlier: it is
// read as written), never a refusal that names nothing. The data check of each copy names every
// file Print names, and its judgement of the setpoints (Print's computation over the period, as
// the data source page asks it) refuses what Print refuses, with the same cause, stretch and
// file, and nothing where Print makes the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "Docwright/Docwright.h"
#include "VeskWizard/DataSourceRules.h"
#include "data_check.h"
#include "history_bytes.h"
#include "platform/scoped_env.h"
#include "report_figures.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;
using report_figures::FileName;
using report_figures::Figures;

constexpr int kStartStep = 5;                      // minutes between the report starts tried
constexpr int kStarts = vesk_sample::kSamples / kStartStep;  // 06:00 to 10:55

// Each history file's records: a start header, the point and block records, the samples and the
// end header, 116 in all in the sample's files.
constexpr int kRecordsPerFile = 116;

enum class Kind { Cut, MovedBack, MovedForward, Overlap, Flipped, MarkedBad };

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Cut: return "cut";
    case Kind::MovedBack: return "moved back";
    case Kind::MovedForward: return "moved forward";
    case Kind::Overlap: return "overlap";
    case Kind::Flipped: return "bits flipped";
    case Kind::MarkedBad: return "marked bad";
    }
    return "";
}

// One damaged copy: what is done to the folder.
struct Copy {
    std::string name;
    Kind kind;
    std::function<void(const fs::path&)> damage;
    // Only the first file's start is changed: the recording is read as written, so its figures
    // may differ.
    bool firstFileAsWritten = false;
    // The starts (0 to kStarts - 1) it is tried at: all when empty.
    std::function<bool(int start)> triedAt = {};
    // Damaged after the intact folder was indexed (the files' times kept where their sizes are):
    // the index holds the intact files' spans, which the damaged files no longer have.
    bool afterIndexing = false;
    // Bits flipped: the file that holds them (the others are whole, and never named); else -1.
    int flippedFile = -1;
};

// A test case: the copies of one part of the sweep (so CTest runs the parts side by side).
struct Part {
    std::string name;
    std::vector<Copy> copies;
};

void PrintTo(const Part& part, std::ostream* out) { *out << part.name; }

// The sample's minute of the first reading a cut before record `record` of file `file` loses:
// the file's records are its start header, the point records and the first block's opening (0 to
// 13), 50 samples, the second block's opening (64), 50 samples and the end header (115).
int FirstLost(int file, int record)
{
    const int kept = record <= 14 ? 0 : record <= 64 ? record - 14 : record - 15;
    return file * vesk_sample::kSamplesPerFile + kept;
}

// Whether the whole sweep was asked for (VESK_DAMAGED_SWEEP=all): every cut at every start.
bool WholeSweep()
{
    const char* asked = std::getenv("VESK_DAMAGED_SWEEP");
    return asked != nullptr && std::string(asked) == "all";
}

// The starts a copy tried "at every start" is tried at: every five minutes in the whole sweep,
// every ten in the tests' own run (a reading the five minutes between shift is one the
// neighbouring starts and the cuts' own starts meet).
bool EveryStart(int start) { return WholeSweep() || start % 2 == 0; }

// Whether each case's outcome is to be listed (VESK_DAMAGED_SWEEP_SAY=1), not only the faults.
bool SayEach()
{
    const char* asked = std::getenv("VESK_DAMAGED_SWEEP_SAY");
    return asked != nullptr && std::string(asked) == "1";
}

// The cuts tried at every start, not only the shipped one, in each file: nothing left, the
// headers without a reading, one reading, five, the ramp's approach to the band, inside the
// hold, the first block whole, the last minutes of the stable period, and every reading without
// the end header.
constexpr int kCutsAtEveryStart[] = {0, 13, 15, 19, 49, 59, 64, 85, 105, 110, 114, 115};

// The records of the second and third files flipped in the tests' own run: the file's first
// reading, one early in its first block, one in its second block.
constexpr int kFlipsInLaterFiles[] = {15, 19, 85};

// File `file` cut off before its record `record` (0: nothing left; kRecordsPerFile - 1: every
// reading there, the end header lost). Every cut is tried at the shipped start, whose period
// reads the whole recording. The whole product of 348 cuts and 30 starts takes over an hour with
// the sanitizers, so at the other starts a cut is tried where the readings it loses begin within
// two minutes of the start (the look back from the start and the period's first reading meet it
// there), and the cuts above at every start: a cut elsewhere in the same stretch leaves the
// report the same readings up to a few minutes, which the neighbouring cuts of the list and of
// the shipped start show. VESK_DAMAGED_SWEEP=all tries them all.
Copy CutAt(int file, int record)
{
    const bool everyStart = WholeSweep() || std::find(std::begin(kCutsAtEveryStart), std::end(kCutsAtEveryStart),
                                                      record) != std::end(kCutsAtEveryStart);
    const int lost = FirstLost(file, record);
    return {"file " + std::to_string(file) + " cut before record " + std::to_string(record), Kind::Cut,
            [file, record](const fs::path& folder) {
                const fs::path path = folder / FileName(file);
                const std::string bytes = history_bytes::Bytes(path);
                const std::vector<std::size_t> starts = history_bytes::RecordStarts(bytes);
                ASSERT_EQ(starts.size(), static_cast<std::size_t>(kRecordsPerFile));
                history_bytes::Write(path, bytes.substr(0, starts[static_cast<std::size_t>(record)]));
            },
            false,
            [everyStart, lost](int start) {
                return (everyStart && EveryStart(start)) || start == 0 || std::abs(lost - start * kStartStep) <= 2;
            }};
}

// The same cut made after the intact folder was indexed.
Copy CutAfterIndexing(int file, int record)
{
    Copy copy = CutAt(file, record);
    copy.name += " after indexing";
    copy.afterIndexing = true;
    // In the tests' own run, the shipped start and those near the cut: the fresh cuts cover the rest.
    if (!WholeSweep()) {
        const int lost = FirstLost(file, record);
        copy.triedAt = [lost](int start) { return start == 0 || std::abs(lost - start * kStartStep) <= 2; };
    }
    return copy;
}

// `bits` bits flipped in record `record` of file `file`, spread over the record's bytes after its
// first (a flipped first byte is a record of another kind, which the cuts already meet at the
// record's place): the file's size and, after indexing, its time kept, as a card's worn cells
// leave it. Tried at the shipped start and at the starts near the minute the record holds; at
// every start in the whole sweep.
Copy FlippedAt(int file, int record, int bits, bool afterIndexing)
{
    const bool everyStart = WholeSweep();
    const int minute = FirstLost(file, record);
    return {"file " + std::to_string(file) + " record " + std::to_string(record) + " " + std::to_string(bits) +
                (bits == 1 ? " bit" : " bits") + " flipped" + (afterIndexing ? " after indexing" : ""),
            Kind::Flipped,
            [file, record, bits](const fs::path& folder) {
                const fs::path path = folder / FileName(file);
                std::string bytes = history_bytes::Bytes(path);
                ASSERT_EQ(history_bytes::RecordStarts(bytes).size(), static_cast<std::size_t>(kRecordsPerFile));
                ASSERT_TRUE(history_bytes::FlipInRecord(bytes, record, bits));
                history_bytes::Write(path, bytes);
            },
            false,
            [everyStart, minute](int start) {
                return (everyStart && EveryStart(start)) || start == 0 || std::abs(minute - start * kStartStep) <= 2;
            },
            afterIndexing, file};
}

// The survey thermocouples' readings marked bad from minute `from` for `minutes` minutes: the
// first one's alone (`every` false) or every survey thermocouple's. The folder is written again
// with those statuses, as the recorder wrote them. Tried at the starts from an hour before the
// stretch to its end (the look back from the start reaches it), and at the shipped start.
Copy MarkedBadAt(int from, int minutes, bool every)
{
    return {"TC " + std::string(every ? "all" : "1") + " marked bad from " + vesk_sample::Stamp(from).substr(11, 5) +
                " for " + std::to_string(minutes) + " min",
            Kind::MarkedBad,
            [from, minutes, every](const fs::path& folder) {
                for (int file = 0; file < 3; ++file) fs::remove(folder / FileName(file));
                vesk_sample::RecordingFaults faults;
                faults.status = [from, minutes, every](int k, int p) -> std::uint8_t {
                    const bool point = every ? p < vesk_sample::kSurveyTcs : p == 0;
                    return point && k >= from && k < from + minutes ? 1 : 0;
                };
                ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), faults));
            },
            false,
            [from, minutes](int start) {
                const int at = start * kStartStep;
                return start == 0 || WholeSweep() || (at >= from - 60 && at <= from + minutes && start % 2 == 0) ||
                       std::abs(at - from) <= 2;
            }};
}

Copy MovedStart(int file, int minutes)
{
    return {"file " + std::to_string(file) + " start moved " + std::to_string(minutes) + " min",
            minutes < 0 ? Kind::MovedBack : Kind::MovedForward,
            [file, minutes](const fs::path& folder) {
                const fs::path path = folder / FileName(file);
                history_bytes::Write(path, history_bytes::MoveStart(history_bytes::Bytes(path), 600LL * minutes));
            },
            file == 0};
}

// A copy of file `file` written again as the one after the sample's last.
Copy Doubled(int file)
{
    return {"file " + std::to_string(file) + " doubled as file 3", Kind::Overlap, [file](const fs::path& folder) {
                fs::copy_file(folder / FileName(file), folder / FileName(3));
            }};
}

Copy Swapped(int a, int b)
{
    return {"files " + std::to_string(a) + " and " + std::to_string(b) + " swapped", Kind::Overlap,
            [a, b](const fs::path& folder) {
                fs::rename(folder / FileName(a), folder / "swap");
                fs::rename(folder / FileName(b), folder / FileName(a));
                fs::rename(folder / "swap", folder / FileName(b));
            }};
}

// The parts in an order that mixes the kinds: CTest runs a dozen parts in one process, and such a
// dozen then takes about as long as another.
std::vector<Part> Parts()
{
    std::vector<Part> cuts;
    for (int file = 0; file < 3; ++file)
        for (int first = 0; first < kRecordsPerFile; first += 12) {
            Part part{"cuts_file" + std::to_string(file) + "_from_record" + std::to_string(first), {}};
            for (int record = first; record < first + 12 && record < kRecordsPerFile; ++record)
                part.copies.push_back(CutAt(file, record));
            cuts.push_back(std::move(part));
        }
    std::vector<Part> others;
    for (int file = 0; file < 3; ++file)
        for (const int minutes : {-120, -30, -10, -1, 1, 10, 30, 120})
            others.push_back({"file" + std::to_string(file) + "_start_moved_" + (minutes < 0 ? "back_" : "forward_") +
                                  std::to_string(std::abs(minutes)) + "_min",
                              {MovedStart(file, minutes)}});
    for (int file = 0; file < 3; ++file)
        others.push_back({"file" + std::to_string(file) + "_doubled", {Doubled(file)}});
    // Bits flipped: every record in the whole sweep, fresh and after indexing; in the tests' own
    // run, one bit fresh and several after indexing, the first file's records the cuts try at
    // every start, and in the later files the first reading, one early in the first block (a
    // start there is placed from the block's opening, over the damage) and one in the second
    // block: the file named must be the one that holds the damage, not the one before it.
    for (int file = 0; file < 3; ++file)
        for (int first = 0; first < kRecordsPerFile; first += 12) {
            Part part{"flips_file" + std::to_string(file) + "_from_record" + std::to_string(first), {}};
            for (int record = first; record < first + 12 && record < kRecordsPerFile; ++record) {
                const bool listed = file == 0 ? std::find(std::begin(kCutsAtEveryStart), std::end(kCutsAtEveryStart),
                                                          record) != std::end(kCutsAtEveryStart)
                                              : std::find(std::begin(kFlipsInLaterFiles), std::end(kFlipsInLaterFiles),
                                                          record) != std::end(kFlipsInLaterFiles);
                if (!WholeSweep() && !listed) continue;
                part.copies.push_back(FlippedAt(file, record, 1, false));
                part.copies.push_back(FlippedAt(file, record, 5, true));
                if (WholeSweep()) {
                    part.copies.push_back(FlippedAt(file, record, 1, true));
                    part.copies.push_back(FlippedAt(file, record, 5, false));
                }
            }
            if (!part.copies.empty()) others.push_back(std::move(part));
        }
    // Cuts after indexing: every cut in the whole sweep, the cuts tried at every start otherwise.
    for (int file = 0; file < 3; ++file) {
        Part part{"cuts_after_indexing_file" + std::to_string(file), {}};
        for (int record = 0; record < kRecordsPerFile; ++record) {
            const bool listed = std::find(std::begin(kCutsAtEveryStart), std::end(kCutsAtEveryStart), record) !=
                                std::end(kCutsAtEveryStart);
            if (WholeSweep() || listed) part.copies.push_back(CutAfterIndexing(file, record));
            if (part.copies.size() == 12) {
                others.push_back(std::move(part));
                part = {"cuts_after_indexing_file" + std::to_string(file) + "_from_record" + std::to_string(record + 1), {}};
            }
        }
        if (!part.copies.empty()) others.push_back(std::move(part));
    }
    // Readings marked bad: in the whole sweep a stretch from every fifth minute, of one, three and
    // ten minutes, on the first survey thermocouple and on all; in the tests' own run the
    // readings at the start of the first stable period (06:53) and at the ends of the stable
    // periods (07:23, 08:53, 10:33) and at the 400 table's last sample past its end (07:25), and
    // stretches over an edge, the crossing of 600 (08:03) and inside a hold. (A single reading marked bad inside a period is borne, its table
    // cell taking the next reading of its sample step: the whole sweep lists those as differing.)
    {
        std::vector<std::pair<int, int>> stretches;
        if (WholeSweep()) {
            for (int from = 0; from < vesk_sample::kSamples; from += 5)
                for (const int minutes : {1, 3, 10}) stretches.emplace_back(from, minutes);
        } else {
            stretches = {{53, 1}, {83, 1}, {85, 1}, {82, 3}, {123, 3}, {160, 3}, {173, 1}, {273, 1}, {272, 3}};
        }
        for (const bool every : {false, true}) {
            Part part{std::string("marked_bad_") + (every ? "all" : "tc1"), {}};
            for (const auto& [from, minutes] : stretches) {
                part.copies.push_back(MarkedBadAt(from, minutes, every));
                if (part.copies.size() == 12) {
                    part.name += "_" + std::to_string(others.size());
                    others.push_back(std::move(part));
                    part = {std::string("marked_bad_") + (every ? "all" : "tc1"), {}};
                }
            }
            if (!part.copies.empty()) {
                part.name += "_" + std::to_string(others.size());
                others.push_back(std::move(part));
            }
        }
    }
    others.push_back({"files_0_and_1_swapped", {Swapped(0, 1)}});
    others.push_back({"files_1_and_2_swapped", {Swapped(1, 2)}});
    others.push_back({"files_0_and_2_swapped", {Swapped(0, 2)}});
    std::vector<Part> parts;
    for (std::size_t i = 0; i < cuts.size() || i < others.size(); ++i) {
        if (i < cuts.size()) parts.push_back(std::move(cuts[i]));
        if (i < others.size()) parts.push_back(std::move(others[i]));
    }
    return parts;
}

// The outcome of one copy at one start.
enum class Outcome { Same, FirstFileAsWritten, Named, Differs, NamesNothing };

// Whether the data check's judgement of the setpoints (Print's computation over the period, as
// the data source page asks it) agrees with Print: the same refusal of a setpoint, or none where
// Print makes the report; the reason when it does not.
std::string CheckDisagrees(const report_figures::Made& made)
{
    ReportTessel::VeskReportDef survey = made.Run.Definition;
    const Docwright::DataCheck judged = Docwright::CheckReportData(&survey, {});
    const bool printRefuses = made.Run.CreateRc != Docwright::CALC_OK && VeskWizard::ToldOfSetpoint(made.Run.Failure);
    const bool checkRefuses = judged.Code != Docwright::CALC_OK && VeskWizard::ToldOfSetpoint(judged.Failure);
    if (made.Run.CreateRc == Docwright::CALC_OK && checkRefuses)
        return "Print makes the report; the check refuses with " + judged.Error;
    if (!printRefuses) return {};
    if (!checkRefuses) return "Print refuses a setpoint; the check does not: " + made.Run.Error;
    const Docwright::CalcFailure& a = made.Run.Failure;
    const Docwright::CalcFailure& b = judged.Failure;
    if (a.What != b.What || a.Setpoint != b.Setpoint || a.After != b.After || a.Until != b.Until ||
        fs::path(a.Passed.File).filename() != fs::path(b.Passed.File).filename())
        return "the check refuses otherwise than Print: " + judged.Error + " where Print says " + made.Run.Error;
    return {};
}

const char* OutcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Same: return "same";
    case Outcome::FirstFileAsWritten: return "first file as written";
    case Outcome::Named: return "refused naming";
    case Outcome::Differs: return "DIFFERS";
    case Outcome::NamesNothing: return "NAMES NOTHING";
    }
    return "";
}

const std::regex kStamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
const std::regex kHistoryFile(R"(T_\d{16}\.quvo)");
const std::regex kSetpoint(R"([Ss]etpoint (400|600|800)\.0)");

// Whether a refusal names a history file and a time, or a setpoint and a time: what the engineer
// needs to find the fault or choose another period.
bool Names(const std::string& text)
{
    if (!std::regex_search(text, kStamp)) return false;
    return std::regex_search(text, kHistoryFile) || std::regex_search(text, kSetpoint);
}

// The history files a text names.
std::set<std::string> FilesNamed(const std::string& text)
{
    std::set<std::string> files;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kHistoryFile); it != std::sregex_iterator(); ++it)
        files.insert(it->str());
    return files;
}

// Where a report's figures first part from the intact sample's, for the failure message.
std::string FirstDifference(const Figures& made, const Figures& intact)
{
    if (made.Result != intact.Result)
        return "result " + std::to_string(made.Result) + " where the intact sample's is " + std::to_string(intact.Result);
    for (std::size_t t = 0; t < made.Tables.size() && t < intact.Tables.size(); ++t)
        for (std::size_t b = 0; b < made.Tables[t].Blocks.size() && b < intact.Tables[t].Blocks.size(); ++b) {
            const auto& cells = made.Tables[t].Blocks[b].Cells;
            const auto& were = intact.Tables[t].Blocks[b].Cells;
            for (std::size_t c = 0; c < cells.size() && c < were.size(); ++c)
                if (!(cells[c] == were[c]))
                    return "table " + std::to_string(t) + " block " + std::to_string(b) + " cell " + std::to_string(c) +
                           ": \"" + cells[c].Text + "\" where the intact sample has \"" + were[c].Text + "\"";
            if (cells.size() != were.size()) return "table " + std::to_string(t) + " block " + std::to_string(b) + ": other cells";
        }
    return "other tables";
}

struct Intact {
    bool made = false;
    Figures figures;
};

// The intact sample's report at start `s`, made once per process when a copy is first tried there.
const Intact& IntactAt(int s)
{
    static std::vector<std::optional<Intact>> intact(kStarts);
    static const history_bytes::SampleCopy copy("vesk-sweep-intact", "intact");
    std::optional<Intact>& at = intact[static_cast<std::size_t>(s)];
    if (!at) {
        const report_figures::Made made = report_figures::ReportOf(
            copy.Path(), [s](ReportTessel::VeskReportDef& d) { d.ReportStart = vesk_sample::At(s * kStartStep); });
        at = Intact{made.Run.CreateRc == Docwright::CALC_OK, made.Found};
    }
    return *at;
}

class DamagedSampleSweep : public ::testing::TestWithParam<Part> {};

TEST_P(DamagedSampleSweep, EveryStartGivesTheIntactFiguresOrNamesWhy)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    // The shipped start reads the whole recording: the sweep is worth nothing if it is refused.
    ASSERT_TRUE(IntactAt(0).made);

    std::map<Kind, std::map<Outcome, int>> counts;
    std::map<Kind, int> checkDisagrees;
    for (const Copy& copy : GetParam().copies) {
        SCOPED_TRACE(copy.name);
        const history_bytes::SampleCopy folder("vesk-sweep", GetParam().name);
        if (copy.afterIndexing) {
            // Indexed intact, then damaged; a file whose size is kept keeps its time too, and
            // the index's entry for it still matches.
            (void)data_check::Findings(folder.Path());
            std::vector<std::pair<fs::path, struct stat>> before;
            for (int file = 0; file < 3; ++file) {
                struct stat st {};
                if (::stat((folder.Path() / FileName(file)).c_str(), &st) == 0)
                    before.emplace_back(folder.Path() / FileName(file), st);
            }
            copy.damage(folder.Path());
            for (const auto& [path, st] : before) {
                struct stat now {};
                if (::stat(path.c_str(), &now) != 0 || now.st_size != st.st_size) continue;
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            }
        } else {
            copy.damage(folder.Path());
        }
        if (HasFatalFailure()) return;
        std::set<std::string> named;
        for (int s = 0; s < kStarts; ++s) {
            if (copy.triedAt && !copy.triedAt(s)) continue;
            const report_figures::Made made = report_figures::ReportOf(
                folder.Path(), [s](ReportTessel::VeskReportDef& d) { d.ReportStart = vesk_sample::At(s * kStartStep); });
            const Intact& was = IntactAt(s);
            Outcome outcome = Outcome::Same;
            std::string said = made.Run.Error;
            if (made.Run.CreateRc == Docwright::CALC_OK) {
                if (!was.made || made.Found != was.figures)
                    outcome = copy.firstFileAsWritten ? Outcome::FirstFileAsWritten : Outcome::Differs;
                said = was.made ? FirstDifference(made.Found, was.figures) : "the intact sample is refused there";
            } else if (Names(made.Run.Error)) {
                outcome = Outcome::Named;
                const std::set<std::string> files = FilesNamed(made.Run.Error);
                named.insert(files.begin(), files.end());
                if (copy.flippedFile >= 0) {
                    for (const std::string& file : files) {
                        EXPECT_EQ(file, FileName(copy.flippedFile))
                            << "start " << vesk_sample::Stamp(s * kStartStep).substr(11, 5)
                            << ": a whole file named as damaged, " << made.Run.Error;
                    }
                }
            } else {
                outcome = Outcome::NamesNothing;
            }
            ++counts[copy.kind][outcome];
            const std::string start = vesk_sample::Stamp(s * kStartStep).substr(11, 5);
            EXPECT_NE(outcome, Outcome::Differs) << "start " << start << ": a report unlike the intact sample's, " << said;
            EXPECT_NE(outcome, Outcome::NamesNothing) << "start " << start << ": refused with " << made.Run.Error;
            // Files out of order or moved lose readings the library cannot place: that is what is
            // told, never a furnace that did not reach a setpoint where the intact sample's report
            // is made.
            if ((copy.kind == Kind::Overlap || copy.kind == Kind::MovedForward) && outcome == Outcome::Named &&
                was.made) {
                EXPECT_EQ(made.Run.Error.find("never comes within"), std::string::npos)
                    << "start " << start << ": " << made.Run.Error;
            }
            // The check's judgement at every refusal, and wherever the whole sweep runs.
            if (outcome == Outcome::Named || WholeSweep()) {
                const std::string disagrees = CheckDisagrees(made);
                EXPECT_EQ(disagrees, "") << "start " << start;
                if (!disagrees.empty()) {
                    ++checkDisagrees[copy.kind];
                    std::printf("sweep-case\t%s\t%s\t%s\tCHECK DISAGREES\t%s\n", KindName(copy.kind),
                                copy.name.c_str(), start.c_str(), disagrees.c_str());
                }
            }
            if (outcome == Outcome::Differs || outcome == Outcome::NamesNothing || SayEach())
                std::printf("sweep-case\t%s\t%s\t%s\t%s\t%s\n", KindName(copy.kind), copy.name.c_str(), start.c_str(),
                            OutcomeName(outcome), said.c_str());
        }
        // The data source page tells the engineer what Print names, before a report is tried.
        if (!named.empty()) {
            std::set<std::string> listed;
            for (const Fetchwell::TagDataError& e : data_check::Findings(folder.Path())) {
                listed.insert(fs::path(e.Fault.File).filename().string());
                listed.insert(fs::path(e.Fault.PreviousFile).filename().string());
            }
            for (const std::string& file : named)
                EXPECT_EQ(listed.count(file), 1u) << file << " named by Print, not by the data check";
        }
    }
    for (const auto& [kind, outcomes] : counts)
        for (const auto& [outcome, count] : outcomes)
            std::printf("sweep-count\t%s\t%s\t%d\n", KindName(kind), OutcomeName(outcome), count);
    for (const auto& [kind, count] : checkDisagrees)
        std::printf("sweep-count\t%s\tcheck disagrees\t%d\n", KindName(kind), count);
}

INSTANTIATE_TEST_SUITE_P(Copies, DamagedSampleSweep, ::testing::ValuesIn(Parts()),
                         [](const ::testing::TestParamInfo<Part>& param) { return param.param.name; });

}  // namespace
