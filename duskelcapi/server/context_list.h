// The process-wide list of contexts (newest first) and of the file sets they share.
#pragma once

#include "server/request.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

namespace duskel::server {

class Context;
struct SharedFileSet;

// What a file set is looked up by: instrument, series range, group and folder (exact text).
struct FileSetKey {
    std::int32_t inst1 = -1;
    std::int32_t inst2 = -1;
    std::int32_t procr = 0;  // -1 for files whose names carry no letter
    std::int32_t redundancy = 0;
    std::int32_t lowestSeries = -1;
    std::int32_t highestSeries = -1;
    std::int32_t group = 0;
    std::string folder;

    friend bool operator==(const FileSetKey&, const FileSetKey&) = default;
};

// Owned by the request server; used only under the request lock.
class ContextList {
public:
    ContextList();
    ~ContextList();
    ContextList(const ContextList&) = delete;
    ContextList& operator=(const ContextList&) = delete;

    // A new context at the head of the list; none when memory runs out. Ids come from a
    // counter, never 0 and never one that is in use.
    Context* Create(std::uint8_t kind, std::uint32_t key);
    Context* Find(std::uint32_t id);
    // Unlinks and destroys the context; false when the id is unknown.
    bool Destroy(std::uint32_t id);
    // Destroys every context for which `match` is true.
    void DestroyIf(const std::function<bool(const Context&)>& match);
    std::size_t size() const { return contexts_.size(); }

    // Contexts, newest first.
    const std::list<std::unique_ptr<Context>>& contexts() const { return contexts_; }

    // The shared file set of `key`, its reference count raised; a new one (reference count 1)
    // when none matches. None when it cannot be made.
    SharedFileSet* AcquireFileSet(const FileSetKey& key);
    // Lowers the reference count; the set is freed when no context uses it any more.
    void ReleaseFileSet(SharedFileSet* set);
    const std::list<std::unique_ptr<SharedFileSet>>& fileSets() const { return fileSets_; }

    // Server opcode 20: when every context of every file set is suspended, rebuilds each set
    // from its files and puts the contexts that were reading it back to the opened state.
    void RefreshWhenAllSuspended();

private:
    std::uint32_t NextId();

    std::list<std::unique_ptr<Context>> contexts_;
    std::list<std::unique_ptr<SharedFileSet>> fileSets_;
    std::uint32_t nextId_ = 1;
};

}  // namespace duskel::server
