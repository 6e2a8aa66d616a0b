// Directory listing by history-file names, for the index and for folders without one.
#include "server/folder_scan.h"

#include "format/quvo_name.h"
#include "index/file_access_source.h"
#include "reader/quvo_fileset.h"

#include <algorithm>
#include <set>

namespace duskel::server {
namespace {

bool LetterMatches(std::uint8_t selected, std::int32_t parsed)
{
    if (selected == 0 || selected == 255) {
        return true;
    }
    return parsed == selected;
}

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
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    // One listing of the folder serves the file sets, the index and these lists alike.
    std::vector<QuvoFileEntry> listed;
    if (ScanDirectory(path, QuvoFileFilter{}, listed) != 0) {
        return std::nullopt;
    }
    listed.erase(std::remove_if(listed.begin(), listed.end(),
                                [&](const QuvoFileEntry& e) { return !Passes(e.fields, filter); }),
                 listed.end());
    return ToIndexScan(listed);
}

std::vector<duskel_instr> DistinctInstruments(const IndexScan& scan)
{
    std::vector<duskel_instr> result;
    for (const IndexScanEntry& e : scan) {
        duskel_instr key{e.inst1, e.inst2, static_cast<std::uint8_t>(e.procr), static_cast<std::uint8_t>(e.redundancy)};
        const bool known = std::any_of(result.begin(), result.end(), [&](const duskel_instr& k) {
            return k.inst1 == key.inst1 && k.inst2 == key.inst2 && k.procr == key.procr &&
                   k.redundancy == key.redundancy;
        });
        if (!known) {
            result.push_back(key);
        }
    }
    return result;
}

std::vector<std::int32_t> DistinctSeries(const IndexScan& scan)
{
    std::set<std::int32_t> values;
    for (const IndexScanEntry& e : scan) {
        values.insert(e.quvosn);
    }
    return {values.begin(), values.end()};
}

std::vector<std::int32_t> DistinctGroups(const IndexScan& scan)
{
    std::set<std::int32_t> values;
    for (const IndexScanEntry& e : scan) {
        values.insert(e.groupno);
    }
    return {values.begin(), values.end()};
}

}  // namespace duskel::server
