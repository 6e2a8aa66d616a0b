// Listing a history folder, grouping its files into segments and joining them into one time line.
#include "reader/quvo_fileset.h"

#include "format/read_limit.h"
#include "reader/quvo_file_identity.h"
#include "reader/quvo_file_identity.h"
#include "protocol/diagnostics.h"
#include "reader/quvo_reader.h"
#include "reader/quvo_set_reader.h"

#include <platform/paths.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

namespace duskel {
namespace {

constexpr int32_t kSeqnoModulo = 16777216;

bool PassesFilter(const QuvoFileName& f, const QuvoFileFilter& filter)
{
    for (int i = 6; i >= 0; --i) {
        if (i >= filter.count) continue;
        const int32_t v = f.Field(i);
        if (v < filter.minimum[i] || v > filter.maximum[i]) return false;
    }
    return true;
}

// Each call that may wait on the folder's share is a step of the listing's limited pass.
void ScanOne(LimitedSteps& steps, const std::string& folder, const std::string& subfolder,
    const QuvoFileFilter& filter, std::vector<QuvoFileEntry>& out, bool descend, int& rc)
{
    const std::string path = subfolder.empty() ? folder : platform::JoinPath(folder, subfolder);
    // Read with the directory's own handle: the status of each history file comes from one
    // fstatat relative to it, taken here once for the index as well.
    steps.Step(path);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) {
        if (subfolder.empty()) rc = -1;
        return;
    }
    const int fd = ::dirfd(dir.get());
    for (;;) {
        steps.Step(path);
        const dirent* e = ::readdir(dir.get());
        if (e == nullptr) break;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        QuvoFileName f;
        const bool history = ParseQuvoFileName(name, f);
        struct stat st {};
        bool stated = false;
        bool directory = e->d_type == DT_DIR;
        // Links and file systems that give no type are asked; so is every history file.
        // A history file whose open or read the share still holds is listed by its name alone:
        // asked again, its status would hold up the listing too.
        bool held = false;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN || (history && !directory)) {
            held = history && steps.Held(path, name);
            if (!held) {
                steps.Step(path, name);
                stated = ::fstatat(fd, e->d_name, &st, 0) == 0;
                directory = stated && S_ISDIR(st.st_mode);
            }
        }
        if (directory) {
            if (descend && name[0] != '.') ScanOne(steps, folder, name, filter, out, false, rc);
            continue;
        }
        if (!history || !PassesFilter(f, filter)) continue;
        QuvoFileEntry entry;
        static_cast<QuvoFileName&>(entry) = f;
        entry.name = name;
        entry.subfolder = subfolder;
        if (held) {
            entry.status = QuvoFileEntry::Status::NotTaken;
        } else if (stated && S_ISREG(st.st_mode)) {
            entry.status = QuvoFileEntry::Status::Regular;
            entry.mtime = static_cast<std::int64_t>(st.st_mtime);
            entry.size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(st.st_size);
            entry.identity = FileIdentity(st);
        } else {
            entry.status = QuvoFileEntry::Status::Unusable;
        }
        out.push_back(std::move(entry));
    }
}

std::string SlicePath(const std::string& directory, const QuvoFileEntry& e)
{
    std::string p = directory;
    if (!e.subfolder.empty()) p = platform::JoinPath(p, e.subfolder);
    return platform::JoinPath(p, e.name);
}

// Statuses the joining, the conversions and the layout search pass over.
bool Passed(const QuvoSlice& s)
{
    return s.status == kSlicePremature || s.status == kSliceMalformed || s.status == kSliceUnopenable ||
           s.status == kSliceNoAnswer;
}

void ResetSlice(QuvoSlice& s)
{
    s.status = kSliceNotRead;
    s.shift = s.ownGap = s.gapTotal = 0;
    s.endMark = s.startMark = s.lastOfSet = s.firstOfSet = false;
    s.start = s.earliest = kTicksUnsetStart;
    s.end = s.endWithGap = kTicksUnsetEnd;
    s.openingBatch.reset();
}

void DetachFromReaders(QuvoFileSet& set, QuvoSlice& slice)
{
    for (QuvoSetReader* r : set.readers) r->DetachSlice(&slice);
}

void DropFront(QuvoFileSet& set)
{
    QuvoSegment& seg = set.segments.front();
    DetachFromReaders(set, seg.slices.front());
    seg.slices.pop_front();
    if (seg.slices.empty()) set.segments.pop_front();
}

void DropVanishedSlices(QuvoFileSet& set, const std::vector<const QuvoFileEntry*>& sorted)
{
    while (!set.segments.empty()) {
        QuvoSlice& s = set.segments.front().slices.front();
        const bool listed = std::any_of(sorted.begin(), sorted.end(), [&](const QuvoFileEntry* e) {
            return e->seqno == s.seqno;
        });
        // A file still there stays, even one that cannot be read: dropped, it would no longer be
        // named among the files passed over, and the set would seem to begin at the next file
        // as if nothing were missing before it.
        if (listed) break;
        DropFront(set);
    }
}

void ComputeLayoutEarliest(QuvoFileSet& set)
{
    set.layoutEarliest = set.earliest;
    set.layoutEarliestPlusGap = set.earliest;
    if (set.segments.size() <= 1) return;
    set.layoutEarliest = set.end;
    set.layoutEarliestPlusGap = set.endPlusGap;
    const QuvoGroupDef* last = set.segments.back().groupDef.get();
    for (auto seg = set.segments.rbegin(); seg != set.segments.rend(); ++seg) {
        if (!seg->groupDef || last == nullptr || !seg->groupDef->SameLayout(*last)) break;
        for (auto s = seg->slices.rbegin(); s != seg->slices.rend(); ++s) {
            if (s->status == kSliceOpen || s->status == kSliceComplete) {
                set.layoutEarliest = s->earliest;
                set.layoutEarliestPlusGap = s->earliest + s->gapTotal;
            }
        }
    }
}

}  // namespace

int ScanDirectory(const std::string& directory, const QuvoFileFilter& filter, std::vector<QuvoFileEntry>& out)
{
    // A folder on a share that stopped answering holds up its listing as it does a read: the
    // whole listing is one pass under the read time limit, on a thread of its own, which fills
    // a list of its own; one that does not answer is a folder that cannot be listed.
    struct Listing {
        std::vector<QuvoFileEntry> entries;
        int rc = 0;
    };
    auto listing = std::make_shared<Listing>();
    std::string held;
    const LimitedCall call = RunPassWithinReadLimit(
        directory,
        [listing, directory, filter](LimitedSteps& steps) {
            ScanOne(steps, directory, std::string(), filter, listing->entries, true, listing->rc);
        },
        &held);
    if (call != LimitedCall::Done) {
        Diagnostic("QUVO History folder does not answer, its listing was given up at: " + held + "\n");
        return kScanNoAnswer;
    }
    const int rc = listing->rc;
    // The list comes newest-listed first, ahead of what `out` held: appended, then turned round
    // (inserting each at the front cost the square of the folder's size).
    const std::size_t before = out.size();
    out.insert(out.end(), std::make_move_iterator(listing->entries.begin()),
               std::make_move_iterator(listing->entries.end()));
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
    std::rotate(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
    return rc;
}

std::vector<int32_t> DistinctValues(const std::vector<QuvoFileEntry>& list, int field)
{
    std::vector<int32_t> v;
    for (const auto& e : list) {
        const int32_t x = e.Field(field);
        auto it = std::lower_bound(v.begin(), v.end(), x);
        if (it == v.end() || *it != x) v.insert(it, x);
    }
    return v;
}

std::vector<QuvoInstrumentKey> DistinctInstruments(const std::vector<QuvoFileEntry>& list)
{
    std::vector<QuvoInstrumentKey> v;
    for (const auto& e : list) {
        QuvoInstrumentKey k{e.inst1, e.inst2, e.procr, e.redundancy};
        if (std::find(v.begin(), v.end(), k) == v.end()) v.push_back(k);
    }
    return v;
}

std::vector<const QuvoFileEntry*> SortedBySeqno(const std::vector<QuvoFileEntry>& list)
{
    std::vector<const QuvoFileEntry*> v;
    v.reserve(list.size());
    for (const auto& e : list) v.push_back(&e);
    std::stable_sort(v.begin(), v.end(), [](const QuvoFileEntry* a, const QuvoFileEntry* b) {
        return a->seqno < b->seqno;
    });
    if (v.size() < 2) return v;
    std::size_t at = 0;
    int32_t largest = -1;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        const int32_t d = v[i + 1]->seqno - v[i]->seqno;
        if (d > largest) {
            largest = d;
            at = i;
        }
    }
    // The wrap from FFFFFF to 000000 lies inside the largest gap when going round is shorter.
    if (v.front()->seqno - v.back()->seqno + kSeqnoModulo < largest)
        std::rotate(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at + 1), v.end());
    return v;
}

void InitFileSet(QuvoFileSet& set, const QuvoInstrumentKey& key, const std::string& directory, int32_t quvosnMin,
    int32_t quvosnMax, int32_t groupno)
{
    ClearFileSet(set);
    set.key = key;
    set.directory = directory;
    set.quvosnMin = quvosnMin;
    set.quvosnMax = quvosnMax;
    set.groupno = groupno;
    set.hist.reset();
}

void ClearFileSet(QuvoFileSet& set)
{
    while (!set.segments.empty()) {
        if (set.segments.front().slices.empty()) {
            set.segments.pop_front();
            continue;
        }
        DropFront(set);
    }
    set.earliest = set.layoutEarliest = set.layoutEarliestPlusGap = kTicksUnsetStart;
    set.end = set.endPlusGap = kTicksUnsetEnd;
}

bool BuildFileSet(QuvoFileSet& set, bool scan, QuvoHeaderCache* index)
{
    QuvoFileFilter filter;
    filter.count = 6;
    const int32_t lo[6] = {set.key.inst1, set.key.inst2, set.key.procr, set.key.redundancy, set.quvosnMin, set.groupno};
    const int32_t hi[6] = {set.key.inst1, set.key.inst2, set.key.procr, set.key.redundancy, set.quvosnMax, set.groupno};
    for (int i = 0; i < 6; ++i) {
        filter.minimum[i] = lo[i];
        filter.maximum[i] = hi[i];
    }
    std::vector<QuvoFileEntry> list;
    set.listingNoAnswer = ScanDirectory(set.directory, filter, list) == kScanNoAnswer;
    if (set.listingNoAnswer) {
        // A listing the share held up says nothing of the files: none is taken for gone, and the
        // ones known are read (each under the read time limit) as far as the share lets them.
        for (QuvoSegment& seg : set.segments) {
            for (const QuvoSlice& s : seg.slices) {
                if (IsGoodSlice(s)) return true;
            }
        }
        return false;
    }
    const std::vector<const QuvoFileEntry*> sorted = SortedBySeqno(list);
    if (sorted.empty()) {
        ClearFileSet(set);
        return false;
    }
    std::size_t next = 0;
    if (!set.segments.empty()) {
        const int32_t lastSeq = set.segments.back().slices.back().seqno;
        auto it = std::find_if(sorted.begin(), sorted.end(), [&](const QuvoFileEntry* e) { return e->seqno == lastSeq; });
        if (it != sorted.end()) {
            DropVanishedSlices(set, sorted);
            next = static_cast<std::size_t>(it - sorted.begin()) + 1;
        } else {
            ClearFileSet(set);
        }
    }
    for (; next < sorted.size(); ++next) {
        const QuvoFileEntry& e = *sorted[next];
        bool newSegment = set.segments.empty();
        if (!newSegment) {
            const int32_t expected = (set.segments.back().slices.back().seqno + 1) % kSeqnoModulo;
            newSegment = e.seqno != expected;
        }
        if (newSegment) {
            set.segments.emplace_back();
            set.segments.back().set = &set;
        }
        QuvoSegment& seg = set.segments.back();
        seg.slices.emplace_back();
        QuvoSlice& s = seg.slices.back();
        s.segment = &seg;
        s.seqno = e.seqno;
        s.path = SlicePath(set.directory, e);
    }
    // Every slice carries its file's status as this listing saw it: one read again (still being
    // written, or not answering before) is taken from the index only as the file is now.
    std::unordered_map<std::string, int64_t> identities;
    try {
        identities.reserve(sorted.size());
        for (const QuvoFileEntry* e : sorted) identities.emplace(SlicePath(set.directory, *e), e->identity);
    } catch (const std::bad_alloc&) {
        identities.clear();  // no identity: every file is read rather than taken from the index
    }
    for (QuvoSegment& seg : set.segments) {
        for (QuvoSlice& s : seg.slices) {
            const auto it = identities.find(s.path);
            s.identity = it != identities.end() ? it->second : 0;
        }
    }

    // Join the slices into one line. The index answers the lookups of every file in one read,
    // unless every file is scanned through (a read held that long would keep writers waiting).
    struct Lookups {
        QuvoHeaderCache* cache;
        bool open;
        ~Lookups()
        {
            if (open) cache->EndLookups();
        }
    } lookups{index, index != nullptr && !scan && index->BeginLookups()};
    QuvoSlice* p = nullptr;
    double accShift = 0, accGap = 0;
    QuvoReader reader;
    for (QuvoSegment& seg : set.segments) {
        for (QuvoSlice& s : seg.slices) {
            // A file given up on for not answering is tried again: the share may answer now (and
            // while the call it held has not ended, the open is given up at once).
            if (s.status == kSlicePremature || s.status == kSliceOpen || s.status == kSliceNoAnswer) ResetSlice(s);
            if (s.status == kSliceComplete) {
                s.lastOfSet = false;
                accGap = s.gapTotal;
                accShift = s.shift;
                if (p == nullptr) {
                    s.firstOfSet = true;
                    set.earliest = s.earliest;
                }
                p = &s;
                continue;
            }
            if (s.status != kSliceNotRead) continue;
            const int rc = reader.OpenAndScan(s, scan, index);
            reader.Close();
            if (rc != kQuvoOk) {
                if (s.status != kSliceNoAnswer)
                    s.status = rc == kQuvoFileError ? kSliceUnopenable : rc == kQuvoEndOfData ? kSlicePremature : kSliceMalformed;
                continue;
            }
            s.status = s.endHeaderRead ? kSliceComplete : kSliceOpen;
            s.fileTrailingGap = s.endHeader.trailingGap;
            s.Shift(accShift);
            s.gapTotal = accGap;
            if (p == nullptr) {
                s.firstOfSet = true;
                s.startMark = true;
                s.earliest = s.start - s.startHeader.leadGap;
                set.earliest = s.earliest;
            } else {
                // A slice read again (still being written) joins its predecessor as it did the
                // first time: the trailing gap that join shortened is the file's own again.
                const double d = s.start - p->end;
                // A recorder writes each file's readings after its previous file's: a file that
                // begins before the previous one ends, within one time segment (no clock set back
                // between them), has a damaged start, and its readings' times cannot be told.
                if (d < 0 && s.startHeader.timeSegment != p->startHeader.timeSegment + 1) {
                    s.status = kSliceMalformed;
                    continue;
                }
                p->endHeader.trailingGap = p->fileTrailingGap;
                if (p->status == kSliceOpen) p->status = kSliceComplete;
                if (s.startHeader.timeSegment == p->startHeader.timeSegment && d == 0) {
                    p->endMark = false;
                    p->endWithGap = p->end;
                    s.startMark = false;
                    s.earliest = s.start;
                } else {
                    double& trail = p->endHeader.trailingGap;
                    double& lead = s.startHeader.leadGap;
                    if (trail == 0 && lead == 0) trail = 1;
                    const double shift = (p->end - s.start) + trail + lead;
                    s.Shift(shift);
                    accShift += shift;
                    p->endMark = true;
                    p->endWithGap = p->end + trail;
                    s.startMark = true;
                    s.earliest = s.start - lead;
                    // A pause (not a change of time segment): what the gaps do not cover is
                    // real time that passed, kept apart from the shifted line.
                    if (s.startHeader.timeSegment != p->startHeader.timeSegment + 1 && d > 0) {
                        if (d < trail) {
                            lead = 0;
                            trail = d;
                        } else if (d < lead + trail) {
                            lead = d - trail;
                        }
                        s.ownGap = d - (trail + lead);
                        accGap += s.ownGap;
                        s.gapTotal = accGap;
                    }
                }
            }
            p = &s;
        }
    }
    if (p == nullptr) return false;
    // Nothing follows the last good slice now, though a successor may have shortened its
    // trailing gap in an earlier build.
    p->endHeader.trailingGap = p->fileTrailingGap;
    p->lastOfSet = true;
    p->endMark = true;
    p->endWithGap = p->end + p->endHeader.trailingGap;
    set.end = p->endWithGap;
    set.endPlusGap = p->endWithGap + accGap;
    set.historyByte = p->historyByte;
    ComputeLayoutEarliest(set);
    return true;
}

bool IsGoodSlice(const QuvoSlice& slice)
{
    return slice.status == kSliceOpen || slice.status == kSliceComplete;
}

QuvoSlice* FirstSlice(QuvoFileSet& set)
{
    for (QuvoSegment& seg : set.segments)
        if (!seg.slices.empty()) return &seg.slices.front();
    return nullptr;
}

QuvoSlice* LastSlice(QuvoFileSet& set)
{
    for (auto seg = set.segments.rbegin(); seg != set.segments.rend(); ++seg)
        if (!seg->slices.empty()) return &seg->slices.back();
    return nullptr;
}

QuvoSlice* NextSliceInSegment(QuvoSlice& slice)
{
    auto& l = slice.segment->slices;
    for (auto it = l.begin(); it != l.end(); ++it)
        if (&*it == &slice) return ++it == l.end() ? nullptr : &*it;
    return nullptr;
}

QuvoSlice* PreviousSliceInSegment(QuvoSlice& slice)
{
    auto& l = slice.segment->slices;
    for (auto it = l.begin(); it != l.end(); ++it)
        if (&*it == &slice) return it == l.begin() ? nullptr : &*--it;
    return nullptr;
}

QuvoSegment* NextSegment(QuvoSegment& segment)
{
    auto& l = segment.set->segments;
    for (auto it = l.begin(); it != l.end(); ++it)
        if (&*it == &segment) return ++it == l.end() ? nullptr : &*it;
    return nullptr;
}

QuvoSegment* PreviousSegment(QuvoSegment& segment)
{
    auto& l = segment.set->segments;
    for (auto it = l.begin(); it != l.end(); ++it)
        if (&*it == &segment) return it == l.begin() ? nullptr : &*--it;
    return nullptr;
}

double PtimeToTime(const QuvoFileSet& set, double ptime)
{
    double shift = 0;
    for (const QuvoSegment& seg : set.segments) {
        for (const QuvoSlice& s : seg.slices) {
            if (Passed(s) || s.status == kSliceNotRead) continue;
            if (ptime < s.earliest) return ptime - shift;
            shift = s.shift;
        }
    }
    return ptime - shift;
}

double TimeToPtime(const QuvoFileSet& set, bool firstOnly, double time, double from, bool& notFound)
{
    notFound = false;
    bool reached = false;
    double result = -1;
    bool found = false;
    for (const QuvoSegment& seg : set.segments) {
        for (const QuvoSlice& s : seg.slices) {
            if (Passed(s) || s.status == kSliceNotRead) continue;
            if (!reached) {
                if (s.start < from) continue;
                reached = true;
            }
            if (s.earliest - s.shift <= time && time <= s.end - s.shift) {
                result = time + s.shift;
                found = true;
                if (firstOnly) return result;
            }
        }
    }
    if (!found) {
        notFound = true;
        return -1;
    }
    return result;
}

std::vector<double> TimeToPtimes(const QuvoFileSet& set, double time)
{
    std::vector<double> out;
    out.reserve(2);
    double from = -kTicksUnsetEnd;
    for (;;) {
        bool notFound = false;
        const double p = TimeToPtime(set, true, time, from, notFound);
        // A time inside a slice's lead gap maps below that slice's start, so the same slice
        // would answer again for ever: a result that does not move on ends the list.
        if (notFound || p < from) break;
        out.push_back(p);
        from = p + 1;
    }
    return out;
}

double PtimeMinusDuration(const QuvoFileSet& set, double ptime, double duration)
{
    std::vector<const QuvoSlice*> good;
    for (const QuvoSegment& seg : set.segments)
        for (const QuvoSlice& s : seg.slices)
            if (IsGoodSlice(s)) good.push_back(&s);
    double p = ptime, remaining = duration;
    std::size_t i = good.size();
    while (i > 0 && good[i - 1]->earliest > p) --i;
    while (i > 0) {
        const QuvoSlice& s = *good[i - 1];
        if (p - s.earliest >= remaining) return p - remaining;
        remaining -= p - s.earliest;
        p = s.earliest;
        if (i == 1) break;
        const double gap = good[i - 2]->shift - s.shift;  // real time between the two
        if (gap > 0 && gap > remaining) return p;
        remaining -= gap;
        --i;
    }
    return p;
}

}  // namespace duskel
