// The read cursor of a context: the reader over its file set, the position, and stepping for
// items, messages and batches.
#pragma once

#include "duskelcapi.h"
#include "protocol/records.h"
#include "reader/quvo_set_reader.h"
#include "server/context_modes.h"
#include "server/request.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace duskel::server {

// What the encoding of compact items works out from a record's point layout, kept for the next
// item while the layout (its serial) and the points that travel stay.
struct CompactLayout {
    std::uint64_t serial = 0;  // the record's layoutSerial it holds for; 0: none
    std::size_t points = 0;    // the record's point and value entries then
    std::size_t values = 0;
    std::size_t travelling = 0;
    bool adjoining = false;           // the travelling points' values follow one another from the first
    std::size_t travellingValues = 0;  // how many they are, when they do

    // The public point entries of the last compact item, as laid out in its block. A reader that
    // frees each item before it asks for the next gets the same block back, and while the record's
    // points have not been written since, the entries there are these again: taken in one copy
    // instead of point by point.
    struct Heads {
        const duskel_item_point* block = nullptr;  // where the last compact item's entries went
        const duskel_item_value* values = nullptr;  // and its values
        bool kept = false;                          // `entries` are that block's entries
        const QuvoItem* record = nullptr;           // the record they were made from, its layout
        std::uint64_t serial = 0;                   // serial and point writes then
        std::uint64_t writes = 0;
        std::vector<duskel_item_point> entries;
    };
    Heads heads;
};

// Positions and steps one reader over a file set. Every request that steps first asks the owner
// to ready the reader (`prepare`: the owner's state, refresh and reader budget), which may
// rebuild it through Build and Resume.
class ReadCursor {
public:
    ReadCursor(const ReadModes& modes, const TickClock& clock, std::function<int()> prepare);
    ReadCursor(const ReadCursor&) = delete;
    ReadCursor& operator=(const ReadCursor&) = delete;

    // ---- The reader objects ----
    // Creates the item and reader that are missing, for `set` in the current modes; status 6
    // (nothing kept) when memory runs out.
    int Build(QuvoFileSet& set);
    // After Build: a sample reader stands again where the position says; a failure unsets it.
    int Resume();
    // Drops the item and, for samples, the reader (a message or batch reader keeps its place).
    void Park();
    // Drops the item and the reader; the position survives.
    void Free();
    // Drops everything: reader, position and a pending failure.
    void Close();
    void UnsetPosition() { positionUnset_ = true; }
    bool HasReader() const { return reader_ != nullptr; }
    // The modes' message filter and batch flag, applied to a live reader.
    void ApplyFilter();
    void ApplyBatchFlag();
    // The group definition the reader stands in; null without a reader or definition.
    const QuvoGroupDef* GroupDef() const { return reader_ ? reader_->GroupDef() : nullptr; }

    double ptime() const { return ptime_; }
    // Readies the reader and checks the position; false with the status set.
    bool ReadyToStep(wire::ReplyWriter& out);

    // ---- Positioning: each answers the request, true when the reader was placed ----
    bool PlaceAtStart(wire::ReplyWriter& out);
    bool PlaceAtEnd(wire::ReplyWriter& out);
    bool PlaceAtTime(const Request& req, wire::ReplyWriter& out);
    void NextSegment(wire::ReplyWriter& out);

    // ---- Stepping ----
    void ReadItem(wire::ReplyWriter& out);
    void ReadItems(const Request& req, wire::ReplyWriter& out);
    void NextMessage(const Request& req, wire::ReplyWriter& out);
    // The next batch the reader meets back to `limit` (ticks); call after ReadyToStep.
    void NextBatch(double limit, wire::ReplyWriter& out);

private:
    // False (status set) while the position is unset.
    bool Positioned(wire::ReplyWriter& out);
    // Places the reader at the first or last item; false (with the status set) when it failed.
    bool PlaceAtEdge(int (QuvoSetReader::*place)(double&), wire::ReplyWriter& out);
    double ResumeTick(double ms) const;
    // Answers a read with the failure a bulk read met after delivering items; false if none.
    bool ReportPendingFailure(wire::ReplyWriter& out);
    // One item in the modes' direction into `out`; a QuvoCode.
    int ReadOneItem(wire::ReplyWriter& out);
    // What both directions do before stepping for an item: ready the reader, check the position,
    // clear the counters, messages and batches of the last item.
    int BeginItem();
    // What both directions do after stepping: move the batches met, and take the position from
    // the record (single samples) or give the record the interval's end.
    void EndItem(double target, bool forward);
    int ReadItemForward(wire::ReplyWriter& out);
    int ReadItemBackward(wire::ReplyWriter& out);
    // A failed step: the reader no longer stands where the position says.
    int StepFailed(int rc);
    void TakeMessages(bool forward);
    void MoveBatches();
    // Steps backward with `step` until a record of the `wanted` kind is there (true) or the
    // limit, the start or a failure answers the request (false, status set).
    bool StepToRecord(int (QuvoSetReader::*step)(double, int&), double limit, int wanted, wire::ReplyWriter& out);

    const ReadModes& modes_;
    const TickClock& clock_;
    std::function<int()> prepare_;

    // The reader owns the record it fills; the item is built from it and kept between reads so
    // that its arrays are reused.
    std::unique_ptr<QuvoSetReader> reader_;
    std::unique_ptr<wire::Item> item_;
    double ptime_ = 0;
    bool positionUnset_ = true;
    bool backwardSampleRead_ = false;  // the last read went back over one sample
    std::uint8_t pendingFailure_ = 0;  // met by a bulk read after some items; the next read's
    CompactLayout compactLayout_;      // of the reader's record, for the items read forward
};

// Encodes the item that a forward read of single samples or intervals delivers: the record's
// counters, flags and points with the messages and batches gathered in `item`, straight from
// the record. Gives the bytes of CopyRecordToItem followed by wire::EncodeItem. `layout`, when
// given, keeps what the record's layout gave for the next item of the same layout.
void EncodeRecordItem(wire::ReplyWriter& out, const QuvoItem& record, const wire::Item& item, double ptime,
                      double ptimeEnd, double interval, int pointLimit, CompactLayout* layout = nullptr);
// Copies the record's layout, values and counters into a reply item.
void CopyRecordToItem(wire::Item& item, const QuvoItem& record);

// A batch met by a reader or the index, with its time in ms, as the wire carries it.
wire::BatchRecord ToWireBatch(const QuvoBatchItem& b, double ptimeMs);

}  // namespace duskel::server
