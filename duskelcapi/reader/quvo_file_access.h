// Opening one named history file of a folder and reading it through, for the folder's index.
#pragma once

#include "format/quvo_item.h"
#include "reader/quvo_fileset.h"
#include "reader/quvo_reader.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace duskel {

// Holds the file set of one instrument and group of a folder, and a reader on one of its files.
// The index extraction opens a file with OpenFileByPath and calls NextScanItem until it answers
// 18, taking each item's messages and batch records. Times are ticks on the set's joined line.
class QuvoFileAccess {
public:
    QuvoFileAccess() = default;
    ~QuvoFileAccess();
    QuvoFileAccess(const QuvoFileAccess&) = delete;
    QuvoFileAccess& operator=(const QuvoFileAccess&) = delete;

    // Makes and builds (with the opening batch records scanned) the set of `directory` for this
    // instrument and group, unless it is the set already held.
    void SelectFileSet(const std::string& directory, const QuvoInstrumentKey& key, int32_t groupno,
        QuvoHeaderCache* index);
    // Opens the file of the set whose file name equals that of `path` and positions before its
    // first sample. 0 when the file is open, 1 when it is not in the set or cannot be read (its
    // slice then gets the matching status).
    int OpenFileByPath(const std::string& directory, const QuvoInstrumentKey& key, int32_t groupno,
        const std::string& path, QuvoHeaderCache* index);
    // One forward step with fresh counters, messages and batch list: 0 an item, 18 the end.
    int NextScanItem();

    QuvoItem& Item() { return item_; }
    QuvoSlice* Slice() const { return slice_; }
    QuvoFileSet* Set() const { return set_.get(); }
    QuvoReader* Reader() const { return reader_.get(); }
    const std::string& Path() const { return path_; }

private:
    void Drop();

    bool haveKey_ = false;
    QuvoInstrumentKey key_;
    int32_t groupno_ = 0;
    std::string directory_;
    std::unique_ptr<QuvoFileSet> set_;
    // The set's slices by file name, made on the first open of a file of the set.
    std::optional<std::unordered_map<std::string, std::vector<QuvoSlice*>>> byName_;
    std::string path_;
    QuvoSlice* slice_ = nullptr;
    std::unique_ptr<QuvoReader> reader_;
    QuvoItem item_;
    QuvoMessageRecord message_;
    QuvoBatchItem batch_;
};

}  // namespace duskel
