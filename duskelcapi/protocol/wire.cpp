// Time field and raw floating-point encodings of the history access protocol.
#include "protocol/wire.h"

#include <cmath>
#include <limits>

namespace duskel::wire {

namespace {
constexpr double kTwo24 = 16777216.0;
}

namespace {

void TimeFieldParts(double ms, std::int32_t& hi, std::uint32_t& lo)
{
    // The high part is ms / 2^24 truncated and clamped to 32 bits: inside the open range
    // (-2^31 - 1, 2^31) the truncating conversion is the truncation and is defined, beyond it
    // the limit is taken. NaN is sent as 0 in both parts.
    hi = 0;
    lo = 0;
    if (ms == ms) {
        const double q = ms / kTwo24;
        if (q >= 2147483648.0) {
            hi = std::numeric_limits<std::int32_t>::max();
        } else if (q <= -2147483649.0) {
            hi = std::numeric_limits<std::int32_t>::min();
        } else {
            hi = static_cast<std::int32_t>(q);
        }
        // |ms - hi * 2^24| truncated to at most 24 bits; an infinity or a value beyond the
        // clamped high part fills the low part.
        double rest = ms - static_cast<double>(hi) * kTwo24;
        rest = rest < 0 ? -rest : rest;
        lo = rest >= double{0xFFFFFF} ? 0xFFFFFFu : static_cast<std::uint32_t>(rest);
    }
}

}  // namespace

void PutTimeField(std::uint8_t* p, double ms)
{
    std::int32_t hi = 0;
    std::uint32_t lo = 0;
    TimeFieldParts(ms, hi, lo);
    PutU32(p, static_cast<std::uint32_t>(hi));
    PutU24(p + 4, lo);
}

double GetTimeField(const std::uint8_t* p)
{
    const auto hi = static_cast<std::int32_t>(GetU32(p));
    const double lo = GetU24(p + 4);
    const double base = static_cast<double>(hi) * kTwo24;
    return (p[0] & 0x80) != 0 ? base - lo : base + lo;
}

double TimeFieldValueBeyond(double ms)
{
    if (ms >= 0.0 && ms < 36028797018963968.0) {
        return std::trunc(ms) + 0.0;
    }
    std::int32_t hi = 0;
    std::uint32_t lo = 0;
    TimeFieldParts(ms, hi, lo);
    const double base = static_cast<double>(hi) * kTwo24;
    return hi < 0 ? base - static_cast<double>(lo) : base + static_cast<double>(lo);
}

}  // namespace duskel::wire
