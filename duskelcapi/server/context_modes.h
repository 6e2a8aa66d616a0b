// How a context reads (the modes its requests set) and the tick length of the set it reads:
// what its read cursor and its set queries both go by.
#pragma once

#include "duskelcapi.h"

#include <cmath>
#include <cstdint>

namespace duskel::server {

// How a context reads, as the requests set it; the cursor reads it when it builds its reader and
// when it steps.
struct ReadModes {
    std::int32_t direction = 0;  // 1 forward, anything else backward
    duskel_message_mode messageMode = DUSKEL_MESSAGES_OFF;  // any value of the request is kept
    std::int32_t batchFlag = 0;
    std::int32_t batchesMode = 0;
    std::int32_t samplesMode = 1;  // 0 reads messages or batches; else a duskel_trace_mode
    bool minmax = false;
    bool altTimes = false;
    std::int32_t messageFilter = -1;
    double interval = 1000.0;
    std::int32_t pointLimit = -1;  // points an item and the group description carry; -1 all

    bool Forward() const { return direction == 1; }
    bool ReadsSamples() const { return samplesMode != 0; }
};

// The length of a tick of the file set being read, and the conversions it gives.
struct TickClock {
    std::int32_t length = 0;  // ms; 0 before a set with a history header was activated

    // The tick a time in ms falls in; 0 while the length is unknown.
    double Tick(double ms) const { return length > 0 ? std::floor(ms / length) : 0.0; }
};

}  // namespace duskel::server
