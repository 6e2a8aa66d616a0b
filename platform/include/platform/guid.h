// The 16-byte Win32 GUID record with its original fields and memory layout.
#pragma once

#include <cstdint>

// Data1 to Data3 are numbers; in memory (and on every wire that copies the record) they lie least
// significant byte first, followed by the eight bytes of Data4 in order.
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    friend bool operator==(const GUID&, const GUID&) = default;
};

static_assert(sizeof(GUID) == 16, "GUID must keep the Win32 layout");

namespace platform {

// The 16 bytes in the Win32 memory order, whatever the byte order of this machine.
void GuidToBytes(const GUID& guid, std::uint8_t (&bytes)[16]);
GUID GuidFromBytes(const std::uint8_t (&bytes)[16]);

}  // namespace platform
