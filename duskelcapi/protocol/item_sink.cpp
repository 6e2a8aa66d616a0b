// The calling thread's item sink.
#include "protocol/item_sink.h"

namespace duskel::wire {

namespace {
// Points at a sink on the stack of the thread's own caller, never at heap memory.
thread_local ItemSink* tSink = nullptr;
}  // namespace

ItemSink* ThreadItemSink()
{
    return tSink;
}

ScopedItemSink::ScopedItemSink(ItemSink* sink) : previous_(tSink)
{
    tSink = sink;
}

ScopedItemSink::~ScopedItemSink()
{
    tSink = previous_;
}

}  // namespace duskel::wire
