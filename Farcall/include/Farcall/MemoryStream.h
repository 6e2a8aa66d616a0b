// A cursor over a caller's buffer with the remote-command stream's little-endian int32 and raw
// byte operations.
#pragma once

#include <cstdint>

namespace Vemra::Farcall {

// Never owns its buffer. Every operation checks the remaining room first: when it is too small,
// nothing is copied, the position stays and the operation returns false.
class MemoryStream {
public:
    static constexpr int UNBOUNDED = -1;

    // A stream to write into `data`, which holds at least `capacity` bytes (UNBOUNDED: no limit).
    MemoryStream(unsigned char* data, int capacity) : Capacity(capacity), Position(0), Data(data), ReadOnly(false) {}
    // A stream that reads the `length` bytes received at `data` and never writes.
    static MemoryStream ForReading(const unsigned char* data, int length);

    // Capacity - Position, or 2147483647 for an unbounded stream.
    int Remaining() const;

    bool WriteInt32(std::int32_t value);
    bool WriteBytes(const void* bytes, int count);
    bool ReadInt32(std::int32_t& value);
    bool ReadBytes(void* bytes, int count);

    int Capacity;
    int Position;
    unsigned char* Data;

private:
    bool ReadOnly;
};

}  // namespace Vemra::Farcall
