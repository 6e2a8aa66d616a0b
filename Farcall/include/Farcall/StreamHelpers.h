// Stream encodings shared by every command: strings, string vectors, identifiers, profile lists.
#pragma once

#include "Farcall/MemoryStream.h"
#include "VeskProfileInfo.h"
#include "Keelson/Uuid.h"

#include <string>
#include <vector>

namespace Vemra::Farcall {

// A string is an int32 byte count N and the N UTF-8 bytes, without terminator. On a failed read
// the target is unchanged and the position stays where it was.
bool VemraStringToStream(const std::string& text, MemoryStream& stream);
bool VemraStringFromStream(std::string& text, MemoryStream& stream);
int VemraStringStreamSize(const std::string& text);

// An int32 count, then each string. Reading empties the vector after the count, then appends
// each string; false at the first failure, the vector keeping the strings read so far.
bool VemraStringVectorToStream(const std::vector<std::string>& list, MemoryStream& stream);
bool VemraStringVectorFromStream(MemoryStream& stream, std::vector<std::string>& list);
int VemraStringVectorStreamSize(const std::vector<std::string>& list);

// The identifier's 16 bytes in the GUID's memory order, no length prefix.
bool UuidToStream(const Vemra::Core::Uuid& id, MemoryStream& stream);
bool UuidFromStream(Vemra::Core::Uuid& id, MemoryStream& stream);
int UuidStreamSize(const Vemra::Core::Uuid& id);

// An int32 count, then per entry its Name and its Xml string. Reading appends to the vector
// only when every entry was read; on false the vector is as it was.
bool ListProfileToStream(MemoryStream& stream, const std::vector<Vemra::Vesk::Synch::VeskProfileInfo>& list);
bool ListProfileFromStream(std::vector<Vemra::Vesk::Synch::VeskProfileInfo>* list, MemoryStream& stream);
int ListProfileStreamSize(const std::vector<Vemra::Vesk::Synch::VeskProfileInfo>& list);

}  // namespace Vemra::Farcall
