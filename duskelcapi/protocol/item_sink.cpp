// The calling thread's item sink.
#include "protocol/item_sink.h"

namespace duskel::wire {

namespace {
// Points at a sink on the stack of the thread's own caller, never at heap memory. Initial-exec:
// the library is loaded with dlopen, and dynamic TLS blocks are what LeakSanitizer's exit-time
// scan cannot walk reliably (it met stale ones after a plug-in was loaded again); one pointer
// fits the static TLS room glibc keeps for loaded libraries.
__attribute__((tls_model("initial-exec"))) thread_local ItemSink* tSink = nullptr;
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
