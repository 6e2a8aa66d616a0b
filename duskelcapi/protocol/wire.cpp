// Time field and raw floating-point encodings of the history access protocol.
#include "protocol/wire.h"

#include <cmath>
#include <limits>

namespace duskel::wire {

namespace {
constexpr double kTwo24 = 16777216.0;
}

void PutTimeField(std::uint8_t* p, double ms)
{
    double high = std::isnan(ms) ? 0.0 : std::trunc(ms / kTwo24);
    high = std::fmin(std::fmax(high, double{std::numeric_limits<std::int32_t>::min()}),
                     double{std::numeric_limits<std::int32_t>::max()});
    const auto hi = static_cast<std::int32_t>(high);
    double low = std::isnan(ms) ? 0.0 : std::trunc(std::fabs(ms - high * kTwo24));
    low = std::fmin(low, double{0xFFFFFF});
    PutU32(p, static_cast<std::uint32_t>(hi));
    PutU24(p + 4, static_cast<std::uint32_t>(low));
}

double GetTimeField(const std::uint8_t* p)
{
    const auto hi = static_cast<std::int32_t>(GetU32(p));
    const double lo = GetU24(p + 4);
    const double base = static_cast<double>(hi) * kTwo24;
    return (p[0] & 0x80) != 0 ? base - lo : base + lo;
}

}  // namespace duskel::wire
