// Directory listing by history-file names, for the index and for folders without one.
#include "server/folder_scan.h"

#include "format/quvo_name.h"

#include <algorithm>
#include <set>

#include <dirent.h>
#include <sys/stat.h>

namespace duskel::server {
namespace {

constexpr std::size_t kMinStemLength = 16;
constexpr std::size_t kExtensionLength = 5;  // ".quvo"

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

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ScanOne(const std::string& dirPath, const std::string& subfolder, const ScanFilter& filter, IndexScan& out,
             bool descend)
{
    DIR* dir = ::opendir(dirPath.c_str());
    if (dir == nullptr) {
        return false;
    }
    std::vector<std::string> subfolders;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') {
            continue;
        }
        const std::string full = dirPath + "/" + name;
        if (IsDirectory(full)) {
            if (descend) {
                subfolders.push_back(name);
            }
            continue;
        }
        if (name.size() < kMinStemLength + kExtensionLength) {
            continue;
        }
        QuvoFileName f;
        if (!ParseQuvoFileName(name, f) || !Passes(f, filter)) {
            continue;
        }
        IndexScanEntry entry;
        entry.name = name;
        entry.subfolder = subfolder;
        entry.inst1 = f.inst1;
        entry.inst2 = f.inst2;
        entry.procr = f.procr;
        entry.redundancy = f.redundancy;
        entry.quvosn = f.quvosn;
        entry.groupno = f.groupno;
        entry.seqno = f.seqno;
        out.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& sub : subfolders) {
        (void)ScanOne(dirPath + "/" + sub, sub, filter, out, false);
    }
    return true;
}

}  // namespace

std::optional<IndexScan> ScanFolder(const std::string& folder, const ScanFilter& filter)
{
    IndexScan scan;
    std::string path = folder.empty() ? std::string(".") : folder;
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    if (!ScanOne(path, "", filter, scan, true)) {
        return std::nullopt;
    }
    return scan;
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
