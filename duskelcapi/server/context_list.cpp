// Context list and shared file sets: creation with counter ids, lookup, destruction.
#include "server/context_list.h"

#include "server/context.h"
#include "server/file_sets.h"

#include <algorithm>
#include <new>

namespace duskel::server {

// Keeps contexts and the file sets they read in two owning lists, so the pointers handed out stay
// valid only until the entry is destroyed or released. Contexts are found by id in a linear scan.
// File sets are matched by key and counted, and the last release frees one. Nothing here locks.
ContextList::ContextList() = default;

ContextList::~ContextList()
{
    // Contexts first: they hand their file sets back as they close.
    while (!contexts_.empty()) {
        contexts_.pop_front();
    }
    fileSets_.clear();
}

std::uint32_t ContextList::NextId()
{
    for (;;) {
        const std::uint32_t id = nextId_++;
        // When the counter wraps, 0xFFFFFFFF is followed by 0, which is skipped, and then by 1
        // unless a context still holds it.
        if (id != 0 && Find(id) == nullptr) {
            return id;
        }
    }
}

Context* ContextList::Create(std::uint8_t kind, std::uint32_t key)
{
    try {
        auto context = std::make_unique<Context>(*this, NextId(), kind, key);
        Context* raw = context.get();
        contexts_.push_front(std::move(context));
        return raw;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Context* ContextList::Find(std::uint32_t id)
{
    for (const auto& c : contexts_) {
        if (c->id() == id) {
            return c.get();
        }
    }
    return nullptr;
}

bool ContextList::Destroy(std::uint32_t id)
{
    const auto it = std::find_if(contexts_.begin(), contexts_.end(), [id](const auto& c) { return c->id() == id; });
    if (it == contexts_.end()) {
        return false;
    }
    // Unlinked first, so that nothing the context does while closing finds it in the list.
    std::unique_ptr<Context> context = std::move(*it);
    // The node holds a null pointer after the move, so it must go before the context closes: a
    // Find during closing would dereference it.
    contexts_.erase(it);
    context.reset();
    return true;
}

void ContextList::DestroyIf(const std::function<bool(const Context&)>& match)
{
    std::vector<std::uint32_t> ids;
    for (const auto& c : contexts_) {
        if (match(*c)) {
            ids.push_back(c->id());
        }
    }
    // Matching ends before destruction starts, because Destroy erases nodes the first loop would
    // still be walking.
    for (const std::uint32_t id : ids) {
        Destroy(id);
    }
}

}  // namespace duskel::server

namespace duskel::server {

SharedFileSet* ContextList::AcquireFileSet(const FileSetKey& key)
{
    for (const auto& s : fileSets_) {
        if (s->key == key) {
            ++s->references;
            return s.get();
        }
    }
    try {
        auto shared = std::make_unique<SharedFileSet>();
        shared->key = key;
        QuvoInstrumentKey instrument;
        instrument.inst1 = key.inst1;
        instrument.inst2 = key.inst2;
        instrument.procr = key.procr;
        instrument.redundancy = key.redundancy;
        InitFileSet(shared->set, instrument, key.folder, key.lowestSeries, key.highestSeries, key.group);
        shared->references = 1;
        fileSets_.push_front(std::move(shared));
        return fileSets_.front().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void ContextList::ReleaseFileSet(SharedFileSet* set)
{
    if (set == nullptr) {
        return;
    }
    // With two users the first release leaves 1 and returns; the second reaches 0 and frees the
    // set.
    if (--set->references > 0) {
        return;
    }
    fileSets_.remove_if([set](const auto& s) { return s.get() == set; });
}

void ContextList::RefreshWhenAllSuspended()
{
    for (const auto& s : fileSets_) {
        // One set with an unsuspended context stops everything: counts of 2 of 2 and 0 of 1
        // rebuild neither set.
        if (s->suspended != s->references) {
            return;
        }
    }
    for (const auto& s : fileSets_) {
        for (const auto& c : contexts_) {
            // Readers are reset before BuildFileSet changes the set they were reading.
            if (c->fileSet() == s.get() && c->state() == kStateReading) {
                c->ResetAfterSetRefresh();
            }
        }
        (void)BuildFileSet(s->set, false, nullptr);
    }
}

}  // namespace duskel::server
