// Opening one named history file of a folder and reading it through, for the folder's index.
#include "reader/quvo_file_access.h"

#include <filesystem>
#include <new>

namespace duskel {
namespace {

// The file name part of a path (after the last "/" or "\"), at most 100 characters.
std::string FileNamePart(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 100) name.resize(100);
    return name;
}

}  // namespace

QuvoFileAccess::~QuvoFileAccess()
{
    Drop();
}

void QuvoFileAccess::Drop()
{
    reader_.reset();
    slice_ = nullptr;
    byName_.reset();
    set_.reset();
}

void QuvoFileAccess::SelectFileSet(const std::string& directory, const QuvoInstrumentKey& key, int32_t groupno,
    QuvoHeaderCache* index)
{
    if (haveKey_ && set_ && key_ == key && groupno_ == groupno && directory_ == directory) return;
    Drop();
    key_ = key;
    groupno_ = groupno;
    directory_ = directory;
    haveKey_ = true;
    try {
        set_ = std::make_unique<QuvoFileSet>();
    } catch (const std::bad_alloc&) {
        return;
    }
    // Series numbers are one byte in a file name, so this takes every series.
    InitFileSet(*set_, key, directory, 0, 2457, groupno);
    BuildFileSet(*set_, true, index);
}

int QuvoFileAccess::OpenFileByPath(const std::string& directory, const QuvoInstrumentKey& key, int32_t groupno,
    const std::string& path, QuvoHeaderCache* index)
{
    SelectFileSet(directory, key, groupno, index);
    if (!set_) return 1;
    reader_.reset();
    slice_ = nullptr;
    // A file of the same name can lie in the folder and in a subfolder, so the whole path
    // decides; the name alone only when it is unambiguous (a path spelt another way).
    if (!byName_) {
        // One look-up table per set: searching the whole set for each of its files cost the
        // square of the folder's size when the index was built.
        byName_.emplace();
        for (QuvoSegment& seg : set_->segments) {
            for (QuvoSlice& s : seg.slices) (*byName_)[FileNamePart(s.path)].push_back(&s);
        }
    }
    const auto same = byName_->find(FileNamePart(path));
    if (same == byName_->end()) return 1;
    // The name alone decides when it is unambiguous (a path spelt another way); else the path.
    QuvoSlice* found = nullptr;
    if (same->second.size() == 1) {
        found = same->second.front();
    } else {
        const auto wanted = std::filesystem::path(path).lexically_normal();
        for (QuvoSlice* s : same->second) {
            if (std::filesystem::path(s->path).lexically_normal() == wanted) found = s;
        }
    }
    if (found == nullptr) return 1;
    path_ = path;
    try {
        reader_ = std::make_unique<QuvoReader>(false);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    int rc = reader_->Attach(*found);
    if (rc == kQuvoOk) {
        slice_ = found;
        item_ = QuvoItem();
        rc = reader_->Prepare(&item_, true, &message_, &batch_, true, true);
        if (rc == kQuvoOk) {
            const int rw = reader_->Rewind();
            if (rw != kQuvoOk && rw != kQuvoEndOfData) rc = rw;
        }
        if (rc == kQuvoOk) return 0;
    }
    switch (rc) {
    case kQuvoFileError: found->status = kSliceUnopenable; break;
    case kQuvoEndOfData: found->status = kSlicePremature; break;
    case kQuvoMalformed: found->status = kSliceMalformed; break;
    default: break;
    }
    reader_.reset();
    slice_ = nullptr;
    return 1;
}

int QuvoFileAccess::NextScanItem()
{
    if (!reader_ || slice_ == nullptr) return kQuvoNoRead;
    if (item_.messages.empty()) item_.messages.emplace_back();
    item_.messages.front() = QuvoMessage();
    item_.messageCount = 0;
    item_.ClearCounters();
    item_.batches.clear();
    int out = 0;
    return reader_->StepForward(out, kTicksUnsetEnd);
}

}  // namespace duskel
