// Fuzz entry for the index file found inside a history folder: the input is the folder's
// "quvoindex.dat", which is opened as a folder's index is and read through every query the
// library makes of it (instruments, groups, names, headers, batches, messages, batch texts).
#include "index/sqlite_index.h"
#include "reader/quvo_file_identity.h"

#include "platform/fuzz_scratch.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

using namespace duskel;

namespace {

// Where the input is written, emptied for each input.
const platform::FuzzScratch& Scratch()
{
    // A function-local static, so the scratch folder is set up on the first input and the same one
    // serves every later input of the process.
    static const platform::FuzzScratch scratch("duskel-index-fuzz");
    return scratch;
}

// Gives false when the scratch folder cannot be renewed or the stream has failed, and the caller
// then drops the input. A size of 0 is written too, as an empty index file.
bool WriteIndex(const std::uint8_t* data, std::size_t size)
{
    if (!Scratch().Fresh()) return false;
    std::ofstream out(Scratch().Path() / kIndexFileName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// Opens both walks for one group. A handle that comes back null skips its walk.
void ReadGroup(QuvoIndex& index, const IndexInstrument& instrument, std::int32_t group)
{
    std::array<char16_t, kIndexNameUnits + 2> name{};
    (void)index.GetGroupName(static_cast<std::uint32_t>(instrument.inst1), group, name.data(), name.size());
    if (IndexQueryHandle q = index.OpenBatchQuery(instrument, 0, 255, group)) {
        // The cap of 100 steps keeps an input whose rows go on and on from holding up the run.
        for (int i = 0; i < 100 && index.NextBatch(q, 0, 100); ++i) {
        }
        // The loop can stop at its cap with the walk still open, so the walk is ended explicitly.
        index.EndWalk(q);
    }
    if (IndexQueryHandle q = index.OpenMessageQuery(instrument, 0, 255, group)) {
        for (int i = 0; i < 100 && index.NextMessage(q, 0); ++i) {
        }
        index.EndWalk(q);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!WriteIndex(data, size)) return 0;
    QuvoSqliteIndex index(Scratch().Path().string());
    if (!index.Open()) return 0;
    int instruments = 0;
    for (const IndexInstrument& instrument : index.GetInstruments()) {
        // Only the first 8 instruments are read, which bounds the time an input can take.
        if (++instruments > 8) break;
        std::array<char16_t, kIndexNameUnits + 2> name{};
        (void)index.GetInstrumentName(static_cast<std::uint32_t>(instrument.inst1), name.data(), name.size());
        // The same instrument is passed as lower and upper end of the range, so only its own
        // groups are asked for.
        const auto groups = index.GetGroupNumbers(instrument, instrument);
        if (!groups || groups->empty()) continue;
        // Element 0 is the count, not a group: for {3, 1, 3, 7} the groups read are 1, 3 and 7. At
        // most 8 groups are read.
        for (std::size_t i = 1; i < groups->size() && i <= 8; ++i) ReadGroup(index, instrument, (*groups)[i]);
    }
    // The ids are tried blindly, whether or not the input has such rows, so loads of missing rows
    // are exercised too.
    for (std::int64_t fileId = 1; fileId <= 4; ++fileId) {
        StartHeaderImage start{};
        EndHeaderImage end{};
        std::int32_t endpos = 0;
        std::int32_t lastrdr = 0;
        (void)index.LoadFileHeaders(fileId, start, endpos, lastrdr, end, kFileIdentityFloor);
        IndexHistoryHeader history;
        (void)index.LoadHistoryHeader(fileId, history);
        IndexSegmentHeader segment;
        (void)index.LoadSegmentHeader(fileId, segment);
    }
    std::vector<BatchTextHit> hits;
    (void)index.SearchBatchText(kSearchAllFields, u"a", 0, 16, hits);
    (void)index.GetFileId((Scratch().Path() / "T_0000010001000000.quvo").string());
    return 0;
}
