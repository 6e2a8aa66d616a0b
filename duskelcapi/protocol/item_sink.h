// The in-process shortcut for items: a reader in this process may take the items of one request
// (opcodes 44 and 45) straight into its public records instead of their reply bytes.
#pragma once

#include "duskelcapi.h"

#include <cstddef>

namespace duskel::wire {

struct ItemFrame;

// Receives the items of one request in place of their bytes. The server hands an item here
// only after its bytes have been counted against the reply's size limit, so a reply that could
// not have been sent fails as it would have; what a sink stores must equal what the decoder
// would make of the bytes (times as a time field rounds them, compact items without counters).
class ItemSink {
public:
    // Where the encoder writes one item's points and their values: `points` entries, and after
    // them, point by point, `values` value entries. Null points: the item is not wanted (memory
    // ran out); the encoder then writes nothing.
    struct Room {
        duskel_item_point* points = nullptr;
        duskel_item_value* values = nullptr;
    };
    virtual Room Take(const ItemFrame& frame, std::size_t points, std::size_t values) = 0;

protected:
    ~ItemSink() = default;
};

// The sink of the calling thread's current request; null for every request that came as bytes
// (TCP connections run on threads that never set one).
ItemSink* ThreadItemSink();

// Sets the calling thread's sink for one call of the request entry, and clears it after.
class ScopedItemSink {
public:
    explicit ScopedItemSink(ItemSink* sink);
    ~ScopedItemSink();
    ScopedItemSink(const ScopedItemSink&) = delete;
    ScopedItemSink& operator=(const ScopedItemSink&) = delete;

private:
    ItemSink* previous_;
};

}  // namespace duskel::wire
