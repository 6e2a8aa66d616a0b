// The stream cursor: bounds-checked little-endian int32 and raw byte copies.
#include "Farcall/MemoryStream.h"

#include <cstring>
#include <limits>

namespace Vemra::Farcall {

// A negative length becomes an empty stream, so a later read of one or more bytes fails instead of
// using a negative capacity.
MemoryStream MemoryStream::ForReading(const unsigned char* data, int length)
{
    // Reading never writes through Data; the const is restored by ReadOnly.
    MemoryStream stream(const_cast<unsigned char*>(data), length < 0 ? 0 : length);
    stream.ReadOnly = true;
    return stream;
}

int MemoryStream::Remaining() const
{
    // An unbounded stream reports INT_MAX wherever Position stands, so the bounds checks below
    // pass for any count an int can hold.
    return Capacity == UNBOUNDED ? std::numeric_limits<int>::max() : Capacity - Position;
}

bool MemoryStream::WriteInt32(std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    // Shifting fixes the byte order whatever the host's own order is: -2 becomes FE FF FF FF.
    const unsigned char bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    return WriteBytes(bytes, 4);
}

bool MemoryStream::WriteBytes(const void* bytes, int count)
{
    // A negative count must be refused here, because it would pass the Remaining() test and move
    // Position backwards. A refused write changes neither the buffer nor Position.
    if (ReadOnly || count < 0 || Remaining() < count) return false;
    if (count > 0) std::memcpy(Data + Position, bytes, static_cast<std::size_t>(count));
    Position += count;
    return true;
}

bool MemoryStream::ReadInt32(std::int32_t& value)
{
    unsigned char bytes[4];
    // The target is assigned only after all four bytes were read, so a short stream leaves it
    // unchanged.
    if (!ReadBytes(bytes, 4)) return false;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                      (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                      (static_cast<std::uint32_t>(bytes[3]) << 24));
    return true;
}

bool MemoryStream::ReadBytes(void* bytes, int count)
{
    if (count < 0 || Remaining() < count) return false;
    if (count > 0) std::memcpy(bytes, Data + Position, static_cast<std::size_t>(count));
    Position += count;
    return true;
}

}  // namespace Vemra::Farcall
