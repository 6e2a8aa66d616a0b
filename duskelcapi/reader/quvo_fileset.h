// Listing a history folder, grouping its files into segments and joining them into one time line.
#pragma once

#include "format/quvo_name.h"
#include "format/quvo_records.h"
#include "reader/quvo_slice.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace duskel {

class QuvoSetReader;

// Per field index 0..6 (inst1, inst2, procr, redundancy, quvosn, groupno, seqno): fields with an
// index below `count` must lie in [minimum, maximum]; count 0 takes every file.
struct QuvoFileFilter {
    int count = 0;
    int32_t minimum[7] = {0, 0, 0, 0, 0, 0, 0};
    int32_t maximum[7] = {0, 0, 0, 0, 0, 0, 0};
};

// Instrument key: the layout of the C API's instrument record.
struct QuvoInstrumentKey {
    int32_t inst1 = -1;
    int32_t inst2 = -1;
    int32_t procr = 0;
    int32_t redundancy = 0;
    friend bool operator==(const QuvoInstrumentKey&, const QuvoInstrumentKey&) = default;
};

// Adds the history files of `directory` and of its subfolders one level deep (names not
// beginning with ".") to `out`, newest scanned first. 0; -1 when the folder cannot be read;
// kScanNoAnswer when it does not answer: each call of the listing may take the read time limit
// (format/read_limit.h), and a listing held up longer is given up, named in a diagnostic line,
// and leaves `out` as it was.
inline constexpr int kScanNoAnswer = -2;
int ScanDirectory(const std::string& directory, const QuvoFileFilter& filter, std::vector<QuvoFileEntry>& out);
// Distinct values of a field, ascending.
std::vector<int32_t> DistinctValues(const std::vector<QuvoFileEntry>& list, int field);
// Distinct instrument keys in list order.
std::vector<QuvoInstrumentKey> DistinctInstruments(const std::vector<QuvoFileEntry>& list);
// The entries in sequence order; when the 24-bit sequence wrapped inside the largest gap, the
// order starts after that gap (FFFFFE, FFFFFF, 000000, 000001).
std::vector<const QuvoFileEntry*> SortedBySeqno(const std::vector<QuvoFileEntry>& list);

// A run of files with consecutive sequence numbers; they share one group definition.
struct QuvoSegment {
    QuvoFileSet* set = nullptr;
    std::list<QuvoSlice> slices;
    std::shared_ptr<QuvoGroupDef> groupDef;
};

// All files of one instrument, series range and group, joined into one time line (ptime, ticks):
// every slice is shifted so that it follows its predecessor. Used by one caller at a time.
struct QuvoFileSet {
    std::string directory;
    QuvoInstrumentKey key;
    int32_t quvosnMin = 0;
    int32_t quvosnMax = 255;
    int32_t groupno = 0;
    std::shared_ptr<QuvoHistHeader> hist;
    double earliest = kTicksUnsetStart;
    double layoutEarliest = kTicksUnsetStart;
    double layoutEarliestPlusGap = kTicksUnsetStart;
    double end = kTicksUnsetEnd;      // with the trailing gap
    double endPlusGap = kTicksUnsetEnd;
    int32_t historyByte = 0;
    std::list<QuvoSegment> segments;
    std::vector<QuvoSetReader*> readers;  // readers standing on the set (not owned)
    // The last listing of the folder did not answer within the read time limit: the set stayed as
    // it was before it.
    bool listingNoAnswer = false;

    QuvoFileSet() = default;
    QuvoFileSet(const QuvoFileSet&) = delete;
    QuvoFileSet& operator=(const QuvoFileSet&) = delete;
};

void InitFileSet(QuvoFileSet& set, const QuvoInstrumentKey& key, const std::string& directory, int32_t quvosnMin,
    int32_t quvosnMax, int32_t groupno);
// Lists the folder and brings the set up to date (new files appended, vanished ones dropped,
// incomplete ones read again); true when the set has at least one good slice. A listing that does
// not answer leaves the set as it was, with listingNoAnswer set.
bool BuildFileSet(QuvoFileSet& set, bool scan, QuvoHeaderCache* index);
void ClearFileSet(QuvoFileSet& set);

// Navigation in set order; none at the ends.
QuvoSlice* FirstSlice(QuvoFileSet& set);
QuvoSlice* LastSlice(QuvoFileSet& set);
QuvoSlice* NextSliceInSegment(QuvoSlice& slice);
QuvoSlice* PreviousSliceInSegment(QuvoSlice& slice);
QuvoSegment* NextSegment(QuvoSegment& segment);
QuvoSegment* PreviousSegment(QuvoSegment& segment);
bool IsGoodSlice(const QuvoSlice& slice);  // read, with or without an end header

// Conversions between ptime (ticks on the joined line) and time (the recorders' own ticks).
double PtimeToTime(const QuvoFileSet& set, double ptime);
// -1 and notFound set when no slice holds the time.
double TimeToPtime(const QuvoFileSet& set, bool firstOnly, double time, double from, bool& notFound);
std::vector<double> TimeToPtimes(const QuvoFileSet& set, double time);
// The ptime `duration` ticks of recording before `ptime`, counting real pauses between slices.
double PtimeMinusDuration(const QuvoFileSet& set, double ptime, double duration);

}  // namespace duskel
