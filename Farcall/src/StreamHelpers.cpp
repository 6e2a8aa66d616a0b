// String, string-vector, identifier and profile-list encodings of the remote-command stream.
#include "Farcall/StreamHelpers.h"

#include <limits>
#include <new>

namespace Vemra::Farcall {
namespace {

using Vemra::Vesk::Synch::VeskProfileInfo;

// Sizes are summed wide and capped, so a huge list cannot wrap to a small size.
int Capped(long long size)
{
    // The result saturates at INT_MAX, so a caller that compares it with a limit still sees a size
    // that is too large.
    return size > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(size);
}

// Reads a count that `minBytesEach` bytes per entry must still follow.
bool ReadCount(MemoryStream& stream, int minBytesEach, std::int32_t& count)
{
    const int start = stream.Position;
    if (!stream.ReadInt32(count)) return false;
    // Dividing avoids the overflow that count * minBytesEach could cause. With 20 bytes left and 8
    // per entry, a count of 2 passes and 3 is refused.
    if (count < 0 || count > stream.Remaining() / minBytesEach) {
        stream.Position = start;
        return false;
    }
    return true;
}

}  // namespace

bool VemraStringToStream(const std::string& text, MemoryStream& stream)
{
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
    const int start = stream.Position;
    const auto n = static_cast<std::int32_t>(text.size());
    // The count and the text are checked together, so a string whose count alone would fit writes
    // nothing. Subtracting 4 from the remainder avoids overflowing 4 + n when n is near INT_MAX.
    if (stream.Remaining() < 4 || stream.Remaining() - 4 < n) return false;
    if (!stream.WriteInt32(n) || !stream.WriteBytes(text.data(), n)) {
        // Remaining() does not look at ReadOnly, so a read-only stream with enough room gets past
        // the check above and is refused here.
        stream.Position = start;
        return false;
    }
    return true;
}

bool VemraStringFromStream(std::string& text, MemoryStream& stream)
{
    const int start = stream.Position;
    std::int32_t n = 0;
    if (!stream.ReadInt32(n)) return false;
    // The count comes from the stream, so it is compared with the bytes that really follow before
    // it sizes an allocation.
    if (n < 0 || stream.Remaining() < n) {
        stream.Position = start;
        return false;
    }
    try {
        // The text is built in a local and moved out at the end, so a failed allocation leaves the
        // caller's string as it was.
        std::string value(static_cast<std::size_t>(n), '\0');
        // The result needs no test, because n was compared with Remaining() above.
        stream.ReadBytes(value.data(), n);
        text = std::move(value);
    } catch (const std::bad_alloc&) {
        stream.Position = start;
        return false;
    }
    return true;
}

int VemraStringStreamSize(const std::string& text) { return Capped(4LL + static_cast<long long>(text.size())); }

bool VemraStringVectorToStream(const std::vector<std::string>& list, MemoryStream& stream)
{
    if (list.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
    // If a later string does not fit, the count and the strings before it stay written and
    // Position stays behind them; only the failing string is rolled back.
    if (!stream.WriteInt32(static_cast<std::int32_t>(list.size()))) return false;
    for (const std::string& s : list)
        if (!VemraStringToStream(s, stream)) return false;
    return true;
}

bool VemraStringVectorFromStream(MemoryStream& stream, std::vector<std::string>& list)
{
    std::int32_t count = 0;
    if (!stream.ReadInt32(count)) return false;
    // The old contents go as soon as a count was read. A failure after this point leaves the
    // strings read so far in the list and does not rewind the stream to the count.
    list.clear();
    if (count < 0) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::string s;
        if (!VemraStringFromStream(s, stream)) return false;
        list.push_back(std::move(s));
    }
    return true;
}

int VemraStringVectorStreamSize(const std::vector<std::string>& list)
{
    long long size = 4;
    // Each string costs its own count plus its bytes: {"abc"} gives 4 + 4 + 3 = 11.
    for (const std::string& s : list) size += 4LL + static_cast<long long>(s.size());
    return Capped(size);
}

bool UuidToStream(const Vemra::Core::Uuid& id, MemoryStream& stream)
{
    std::uint8_t bytes[16];
    platform::GuidToBytes(id.GetId(), bytes);
    return stream.WriteBytes(bytes, 16);
}

bool UuidFromStream(Vemra::Core::Uuid& id, MemoryStream& stream)
{
    std::uint8_t bytes[16];
    // A short stream returns before SetId, so the identifier keeps its value.
    if (!stream.ReadBytes(bytes, 16)) return false;
    id.SetId(platform::GuidFromBytes(bytes));
    return true;
}

int UuidStreamSize(const Vemra::Core::Uuid& /*id*/) { return 16; }

bool ListProfileToStream(MemoryStream& stream, const std::vector<VeskProfileInfo>& list)
{
    if (list.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
    if (!stream.WriteInt32(static_cast<std::int32_t>(list.size()))) return false;
    for (const VeskProfileInfo& p : list)
        if (!VemraStringToStream(p.Name, stream) || !VemraStringToStream(p.Xml, stream)) return false;
    return true;
}

bool ListProfileFromStream(std::vector<VeskProfileInfo>* list, MemoryStream& stream)
{
    if (list == nullptr) return false;
    const int start = stream.Position;
    std::int32_t count = 0;
    if (!ReadCount(stream, 8, count)) return false;  // each entry holds two counts at least
    // Entries are collected here first, so the caller's list receives the whole set or nothing.
    std::vector<VeskProfileInfo> read;
    try {
        read.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            VeskProfileInfo p;
            if (!VemraStringFromStream(p.Name, stream) || !VemraStringFromStream(p.Xml, stream)) {
                // VemraStringFromStream rewinds only its own string, so the entries read before it
                // and the list count have to be undone here.
                stream.Position = start;
                return false;
            }
            read.push_back(std::move(p));
        }
        // The entries go behind those already held; nothing in the caller's list is replaced.
        list->insert(list->end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    } catch (const std::bad_alloc&) {
        stream.Position = start;
        return false;
    }
    return true;
}

int ListProfileStreamSize(const std::vector<VeskProfileInfo>& list)
{
    long long size = 4;
    // The 8 covers the counts of the two strings. A list holding only {"a", "<x/>"} takes 4 + 8 +
    // 1 + 4 = 17 bytes.
    for (const VeskProfileInfo& p : list)
        size += 8LL + static_cast<long long>(p.Name.size()) + static_cast<long long>(p.Xml.size());
    return Capped(size);
}

}  // namespace Vemra::Farcall
