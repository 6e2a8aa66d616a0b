// Directory listing by history-file names, for the index and for folders without one.
#include "server/folder_scan.h"

#include "format/quvo_name.h"
#include "index/file_access_source.h"
#include "reader/quvo_fileset.h"

#include <algorithm>

namespace duskel::server {
namespace {

// Lists the history files of a folder and reduces the listing to distinct instruments, series or
// groups. ScanFolder takes one full directory listing and drops the entries that Passes rejects;
// the Distinct functions work on that result without touching the disk again. In a filter, letter
// values 0 and 255 accept every file.
bool LetterMatches(std::uint8_t selected, std::int32_t parsed)
{
    if (selected == 0 || selected == 255) {
        return true;
    }
    return parsed == selected;
}

// The two parts of the filter are independent, and with both flags off everything passes. An inst1
// of -1 accepts any value, but inst2 is compared exactly, so -1 there selects only names parsed as
// -1.
bool Passes(const QuvoFileName& f, const ScanFilter& filter)
{
    if (filter.byInstrument) {
        if (filter.inst1 != -1 && f.inst1 != filter.inst1) {
            return false;
        }
        if (f.inst2 != filter.inst2) {
            return false;
        }
        if (!LetterMatches(filter.procr, f.procr) || !LetterMatches(filter.redundancy, f.redundancy)) {
            return false;
        }
    }
    if (filter.bySeries && (f.quvosn < filter.lowestSeries || f.quvosn > filter.highestSeries)) {
        return false;
    }
    return true;
}

}  // namespace

std::optional<IndexScan> ScanFolder(const std::string& folder, const ScanFilter& filter)
{
    std::string path = folder.empty() ? std::string(".") : folder;
    // Stops at one character so that the root "/" survives; "data//" becomes "data".
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    // One listing of the folder serves the file sets, the index and these lists alike.
    std::vector<QuvoFileEntry> listed;
    // A failed listing gives nullopt, whereas a folder without matching files gives an empty list.
    if (ScanDirectory(path, QuvoFileFilter{}, listed) != 0) {
        return std::nullopt;
    }
    listed.erase(std::remove_if(listed.begin(), listed.end(),
                                [&](const QuvoFileEntry& e) { return !Passes(e, filter); }),
                 listed.end());
    return listed;
}

std::vector<duskel_instr> DistinctInstruments(const IndexScan& scan)
{
    std::vector<duskel_instr> result;
    // The qualifier matters: a plain DistinctInstruments would also find this function itself.
    for (const QuvoInstrumentKey& k : duskel::DistinctInstruments(scan)) {
        result.push_back({k.inst1, k.inst2, static_cast<std::uint8_t>(k.procr), static_cast<std::uint8_t>(k.redundancy)});
    }
    return result;
}

std::vector<std::int32_t> DistinctSeries(const IndexScan& scan)
{
    return DistinctValues(scan, 4);
}

std::vector<std::int32_t> DistinctGroups(const IndexScan& scan)
{
    return DistinctValues(scan, 5);
}

}  // namespace duskel::server
