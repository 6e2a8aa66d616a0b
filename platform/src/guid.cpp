// The Win32 memory layout of a GUID, written and read byte by byte.
#include "platform/guid.h"

namespace platform {

// Shifting values instead of copying memory puts the three integer fields low byte first on any
// host; Data4 keeps its order, and GuidFromBytes reverses it all.
void GuidToBytes(const GUID& guid, std::uint8_t (&bytes)[16])
{
    // 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(guid.Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<std::uint8_t>(guid.Data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<std::uint8_t>(guid.Data3 >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[8 + i] = guid.Data4[i];
}

GUID GuidFromBytes(const std::uint8_t (&bytes)[16])
{
    GUID guid;
    // Starts at the high byte, since each later pass shifts it further up.
    for (int i = 3; i >= 0; --i) guid.Data1 = (guid.Data1 << 8) | bytes[i];
    // bytes[5] promotes to int before the shift, so its bits survive.
    guid.Data2 = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
    guid.Data3 = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
    for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
    return guid;
}

}  // namespace platform
