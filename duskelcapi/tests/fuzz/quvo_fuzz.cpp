// Fuzz entry for the history-file decoders: stream, framing, record decoders and samples.
#include "format/quvo_records.h"
#include "format/quvo_sample.h"
#include "format/quvo_stream.h"
#include "reader/quvo_reader.h"

#include <cstddef>
#include <cstdint>

using namespace duskel;

namespace {

// Frames every record forward from the start, decoding each by its type; after a framing error
// it resumes at the next marker, so every byte is looked at and the walk always advances.
void WalkRecords(const uint8_t* data, std::size_t size)
{
    QuvoStream s;
    s.SetMemory(data, size);
    const auto n = static_cast<int64_t>(size);
    if (s.Init(n, n, 0) != kQuvoOk || s.LoadWindow(n, 0, true) != kQuvoOk) return;
    // Used until a start header record supplies another version, so record decoders can run on
    // input that has none.
    int version = 64;
    QuvoHistHeader hist;
    hist.ticksPerSecond = 10;
    QuvoGroupDef def;
    std::size_t nextPoint = 0;
    QuvoPointStates st;
    QuvoItem item;
    // True only once every point header of the current segment has been decoded and both Setup and
    // SizeItem succeeded. Readings and samples are skipped until then, because st and item have no
    // layout to decode into.
    bool statesReady = false;
    std::size_t anchor = 0;
    while (anchor < s.DataEnd()) {
        s.SetAnchor(anchor);
        int rc = s.FrameForward(false);
        if (rc != kQuvoOk) {
            // Starts one byte past the failed anchor and stops at 255, or at 254 followed by a
            // byte below 252. So 254 10 is a place to resume, while 254 253 is passed over. With
            // no marker left, q reaches DataEnd and the outer loop ends.
            std::size_t q = anchor + 1;
            const uint8_t* d = s.Data();
            while (q < s.DataEnd() && !(d[q] == 255 || (d[q] == 254 && q + 1 < s.DataEnd() && d[q + 1] < 252))) ++q;
            anchor = q;
            continue;
        }
        switch (s.RecordType()) {
        case kRecStartHeader: {
            uint8_t b = 0;
            // Each successful read overwrites version, so a full payload leaves its fifth byte
            // there and a shorter one leaves the last byte that could be read.
            for (int i = 0; i < 5 && s.Byte(b) == kQuvoOk; ++i) version = b;
            break;
        }
        case kRecHistoryHeader:
            DecodeHistHeader(s, hist);
            break;
        case kRecSegmentHeader:
            if (DecodeSegHeader(s, version, hist, def) == kQuvoOk) {
                // The new definition has its own points, so counting starts again at the first one
                // and samples wait until all of them have arrived.
                nextPoint = 0;
                statesReady = false;
            }
            break;
        case 260: case 261: case 262: case 263:
            // A header that fails to decode does not advance nextPoint, so the next point header
            // record is tried on the same slot. Headers beyond the defined number of points are
            // ignored.
            if (nextPoint < def.points.size() && DecodePointHeader(s, version, def.points[nextPoint]) == kQuvoOk) {
                if (++nextPoint == def.points.size())
                    statesReady = st.Setup(def) == kQuvoOk && st.SizeItem(item) == kQuvoOk;
            }
            break;
        case kRecReading:
            if (statesReady) {
                int32_t back = 0;
                double t = 0;
                // These four reads move the cursor over the fields ahead of the snapshot; their
                // values are not used, and t is simply overwritten.
                if (s.Varint32(back) == kQuvoOk && s.Varint56(t) == kQuvoOk && s.Varint56(t) == kQuvoOk &&
                    s.Varint56(t) == kQuvoOk)
                    st.ReadSnapshot(s, &item);
            }
            break;
        case kRecSample:
            if (statesReady) st.DecodeSample(s, item, true);
            break;
        case kRecMessage: {
            QuvoMessageRecord m;
            int32_t back = 0;
            DecodeMessage(s, version, m, back);
            break;
        }
        case kRecBatchStart: case kRecBatchEnd: case kRecBatchRecord: case kRecBatchPhase: {
            QuvoBatchItem b;
            DecodeBatch(s, version, b);
            break;
        }
        default: {
            double d = 0;
            // Other record types are read twice, first as a number and then, after rewinding, as
            // text, so both decoders meet the same payload.
            s.Varint56(d);
            std::u16string t;
            s.RewindPayload();
            s.Text(t);
            break;
        }
        }
        // Moves on by at least one byte even if the record end does not lie past the anchor, which
        // keeps the loop finite.
        anchor = s.RecordEnd() > anchor ? s.RecordEnd() : anchor + 1;
    }
    // Backward from the end, record by record, undoing samples.
    std::size_t end = s.DataEnd();
    while (end > 0) {
        s.SetAnchor(end);
        if (s.FrameBackward() != kQuvoOk) {
            --end;
            continue;
        }
        // Starts from the st and item that the forward walk left behind, so the samples are undone
        // from the final state. Resetting either before this loop would break that pairing.
        if (s.RecordType() == kRecSample && statesReady) st.DecodeSample(s, item, false);
        end = s.RecordStart() < end ? s.RecordStart() : end - 1;
    }
}

void Tokens(const uint8_t* data, std::size_t size)
{
    QuvoStream s;
    s.SetMemory(data, size);
    const auto n = static_cast<int64_t>(size);
    if (s.Init(16, n, 8) != kQuvoOk) return;
    if (s.LoadWindow(s.WindowSize(), 0, false) != kQuvoOk) return;
    QuvoStartHeader h;
    if (ReadStartHeader(s, h) == kQuvoOk) {
        QuvoEndHeader e;
        ReadEndHeaderFields(s, h.version, e);
    }
    // Searches from the end for every set the readers use.
    for (QuvoTypeMask set : {kMaskEndOrReading, kMaskMessages, kMaskBatches}) {
        // The window is loaded again at the end of the data for each set, since the previous
        // search may have moved it towards the start.
        if (s.LoadWindow(s.WindowSize(), n, false) != kQuvoOk) return;
        s.SetCur(static_cast<std::size_t>(s.DataEnd()));
        for (int i = 0; i < 64 && s.FindBackward(set) >= 0; ++i) {
        }
    }
}

// Opens the bytes as a history file and reads it every way the slice reader can. Every loop is
// bounded by the input size: a step consumes at least one record, so more steps than bytes would
// mean a decoder going round in circles.
void ReadSlice(const uint8_t* data, std::size_t size)
{
    QuvoSlice slice;
    slice.memory = data;
    slice.memorySize = size;
    QuvoReader reader;
    if (reader.OpenAndScan(slice, true, nullptr) != kQuvoOk) return;
    slice.earliest = slice.start;
    slice.startMark = slice.endMark = true;
    if (reader.Attach(slice) != kQuvoOk) return;
    QuvoItem item;
    QuvoMessageRecord message;
    QuvoBatchItem batch;
    if (reader.Prepare(&item, true, &message, &batch, true, true) != kQuvoOk) return;
    // For 100 bytes of input the limit is 116, so the 117th successful step in one loop traps. The
    // counter goes back to zero before each new loop.
    const std::size_t bound = size + 16;
    auto checkBound = [&](std::size_t n) {
        if (n > bound) __builtin_trap();
    };
    int out = 0;
    if (reader.Rewind() == kQuvoOk) {
        std::size_t n = 0;
        while (reader.StepForward(out, 0) == kQuvoOk) checkBound(++n);
    }
    if (reader.SeekEnd() == kQuvoOk) {
        std::size_t n = 0;
        while (reader.StepBackward(out, 0) == kQuvoOk) checkBound(++n);
    }
    reader.SeekTime((slice.start + slice.end) / 2);
    std::size_t n = 0;
    while (reader.StepForward(out, slice.end) == kQuvoOk && out == 0) checkBound(++n);
    // Prepares again with the second argument false before the backward message and batch walks,
    // which use only the message and batch targets.
    if (reader.Prepare(&item, false, &message, &batch, true, true) != kQuvoOk) return;
    reader.SeekTime(kTicksUnsetEnd);
    n = 0;
    while (reader.NextMessageBackward(0, out) == kQuvoOk) checkBound(++n);
    n = 0;
    while (reader.NextBatchBackward(out, 0) == kQuvoOk) checkBound(++n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) return 0;
    // Each pass builds its own stream or reader over the same bytes, so one that gives up early
    // does not keep the others from running.
    Tokens(data, size);
    WalkRecords(data, size);
    ReadSlice(data, size);
    return 0;
}
