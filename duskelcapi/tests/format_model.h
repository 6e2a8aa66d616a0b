// Tests only: the framing of history-file records one byte at a time, straight from the rules of
// the format, to check the stream's word-wise and vector framing against.
#pragma once

#include "format/quvo_codes.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace duskel_test {

struct Framed {
    int code = duskel::kQuvoMalformed;
    int type = 0;
    std::size_t start = 0, payStart = 0, payEnd = 0, end = 0;
    bool live = false;  // the record ran into the end of the last data
};

// The record that starts at `anchor` of d[0, end).
inline Framed ModelForward(const uint8_t* d, std::size_t end, std::size_t anchor, bool more)
{
    Framed f;
    std::size_t p = anchor;
    if (p >= end) return f;
    unsigned sum = 43;
    if (d[p] == 255) {
        f.type = 508;
        f.payStart = p + 1;
    } else if (d[p] == 254) {
        if (p + 1 >= end) {
            f.code = more ? duskel::kQuvoMalformed : duskel::kQuvoEndOfData;
            return f;
        }
        if (d[p + 1] >= 252) return f;
        f.type = 256 + d[p + 1];
        f.payStart = p + 2;
    } else {
        return f;
    }
    // Units of the payload: (first raw byte, value); the last one is the checksum.
    std::vector<std::pair<std::size_t, unsigned>> units;
    std::size_t q = f.payStart;
    bool ranOut = false;
    for (;;) {
        if (q >= end) {
            ranOut = true;
            break;
        }
        const uint8_t b = d[q];
        if (b < 254) {
            units.emplace_back(q, b);
            ++q;
            continue;
        }
        if (b == 255) break;
        if (q + 1 >= end) {  // the escape is cut: no checksum can be known
            ranOut = true;
            units.clear();
            break;
        }
        const uint8_t c = d[q + 1];
        if (c < 252) break;
        if (c > 253) return f;
        units.emplace_back(q, c + 2u);
        q += 2;
    }
    const std::size_t recEnd = ranOut ? end : q;
    bool ok = false;
    if (!units.empty()) {
        for (std::size_t i = p; i < units.back().first; ++i) sum += d[i];
        ok = (sum & 255u) == (units.back().second & 255u);
    }
    if (!ok) {
        f.code = ranOut && !more ? duskel::kQuvoEndOfData : duskel::kQuvoMalformed;
        return f;
    }
    f.code = duskel::kQuvoOk;
    f.start = p;
    f.payEnd = units.back().first;
    f.end = recEnd;
    f.live = recEnd >= end && !more;
    return f;
}

// The record that ends at `e` of d[0, dataEnd).
inline Framed ModelBackward(const uint8_t* d, std::size_t dataEnd, std::size_t e)
{
    Framed f;
    if (e < 2 || e > dataEnd) return f;
    unsigned value = 0;
    std::size_t payEnd = 0;
    if (d[e - 2] == 254) {
        if (d[e - 1] != 252 && d[e - 1] != 253) return f;
        value = d[e - 1] + 2u;
        payEnd = e - 2;
    } else {
        if (d[e - 1] >= 254) return f;
        value = d[e - 1];
        payEnd = e - 1;
    }
    // The marker is the nearest 255, or 254 followed by a tag, before the checksum.
    std::size_t q = payEnd;
    for (;;) {
        if (q == 0) return f;
        --q;
        if (d[q] == 255) {
            f.type = 508;
            f.payStart = q + 1;
            break;
        }
        if (d[q] == 254) {
            if (d[q + 1] < 252) {
                f.type = 256 + d[q + 1];
                f.payStart = q + 2;
                break;
            }
            if (d[q + 1] > 253) return f;
        }
    }
    if (f.payStart > payEnd) return f;
    unsigned sum = 43;
    for (std::size_t i = q; i < payEnd; ++i) sum += d[i];
    if ((sum & 255u) != (value & 255u)) return f;
    f.code = duskel::kQuvoOk;
    f.start = q;
    f.payEnd = payEnd;
    f.end = e;
    return f;
}

}  // namespace duskel_test
