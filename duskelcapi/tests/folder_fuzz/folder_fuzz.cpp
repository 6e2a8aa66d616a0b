// Fuzz entry over a folder of several history files: the input becomes two or three files of one
// group, which are listed into a file set, joined into one time line, read through the set reader
// in every mode and direction, and extracted into the folder's index.
#include "folder_input.h"

#include "index/file_access_source.h"
#include "index/index_refresh.h"
#include "index/sqlite_index.h"
#include "reader/quvo_fileset.h"
#include "reader/quvo_set_reader.h"
#include "server/folder_scan.h"

#include "platform/fuzz_scratch.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace duskel;

namespace {

// Where the input is written, emptied for each input.
const platform::FuzzScratch& Scratch()
{
    static const platform::FuzzScratch scratch("duskel-folder-fuzz");
    return scratch;
}

bool WriteFolder(const std::vector<folderfuzz::InputFile>& files)
{
    if (!Scratch().Fresh()) {
        return false;
    }
    for (const auto& f : files) {
        char name[64];
        std::snprintf(name, sizeof name, "F_%06X%02X%02X%06X.quvo", folderfuzz::kInstrument, f.series,
                      folderfuzz::kGroup, f.seqno & 0xFFFFFFu);
        std::ofstream out(Scratch().Path() / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
        if (!out) {
            return false;
        }
    }
    return true;
}

// Steps a reader until it stops or `limit` steps were taken.
template <typename Step>
void Steps(int limit, Step step)
{
    for (int i = 0; i < limit; ++i) {
        int out = 0;
        if (step(out) != kQuvoOk) {
            return;
        }
    }
}

void ReadSet(QuvoFileSet& set)
{
    double tick = 0;
    {
        QuvoSetReader samples(set, QuvoReadKind::Samples, true);
        samples.SetBatchFlag(true);
        if (samples.PlaceAtStart(tick) == kQuvoOk) {
            Steps(400, [&](int& out) { return samples.StepForward(0, out); });
        }
        if (samples.PlaceAtEnd(tick) == kQuvoOk) {
            samples.SetSkipValues(true);
            Steps(400, [&](int& out) { return samples.StepBackward(0, out); });
            samples.SetSkipValues(false);
        }
        int crossed = 0;
        if (set.earliest < set.end && samples.PlaceAt((set.earliest + set.end) / 2, tick, crossed) == kQuvoOk) {
            Steps(50, [&](int& out) { return samples.StepForward(set.end, out); });
        }
    }
    {
        QuvoSetReader messages(set, QuvoReadKind::Messages);
        if (messages.PlaceAtEnd(tick) == kQuvoOk) {
            Steps(200, [&](int& out) { return messages.MessageStep(0, out); });
        }
    }
    {
        QuvoSetReader batches(set, QuvoReadKind::Batches);
        if (batches.PlaceAtEnd(tick) == kQuvoOk) {
            Steps(200, [&](int& out) { return batches.BatchStep(0, out); });
        }
    }
}

void IndexFolder()
{
    const std::string folder = Scratch().Path().string();
    IndexHolder holder;
    holder.makeFileAccess = MakeFileAccessSource;
    if (!UpdateIndex(std::make_unique<QuvoSqliteIndex>(folder), folder, holder, server::ScanFolder(folder))) {
        return;
    }
    const IndexInstrument instrument{static_cast<std::int32_t>(folderfuzz::kInstrument), -1, 0, 0};
    IndexQueryHandle q = holder.index->OpenBatchQuery(instrument, 0, 255, static_cast<std::int32_t>(folderfuzz::kGroup));
    for (int i = 0; i < 200 && holder.index->NextBatch(q, 0, 100); ++i) {
    }
    holder.index->EndWalk(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<folderfuzz::InputFile> files = folderfuzz::SplitInput(data, size);
    if (files.empty() || !WriteFolder(files)) {
        return 0;
    }
    const QuvoInstrumentKey key{static_cast<std::int32_t>(folderfuzz::kInstrument), -1, -1, -1};
    QuvoFileSet set;
    InitFileSet(set, key, Scratch().Path().string(), 0, 2457, static_cast<std::int32_t>(folderfuzz::kGroup));
    if (BuildFileSet(set, true, nullptr)) {
        ReadSet(set);
        // Built again with nothing changed: the slices read are kept, the rest read once more.
        (void)BuildFileSet(set, true, nullptr);
        ReadSet(set);
    }
    IndexFolder();
    return 0;
}
