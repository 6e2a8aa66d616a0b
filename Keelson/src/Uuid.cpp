// Identifiers: libuuid supplies the random bytes, the layout and text form are the GUID's own.
#include "Keelson/Uuid.h"

#include <uuid/uuid.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace Vemra::Core {
namespace {

// Creates, parses, prints and orders identifiers held as a GUID. All text goes through one strict
// parser, which gathers the hex digits first and then builds the fields from them. Text it refuses
// becomes the all-zero GUID; only FromString also reports the failure, by returning 5. Equality
// compares the GUIDs themselves, while the ordering operators compare their bytes.
std::optional<GUID> Parse(const std::string& text)
{
    // Length 36 with four required dashes leaves exactly 32 digits, which is what keeps n inside
    // nibbles. Braced or undashed forms are refused here or at the dash check.
    if (text.size() != 36) return std::nullopt;
    std::uint8_t nibbles[32];
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return std::nullopt;
            continue;
        }
        if (c >= '0' && c <= '9')
            nibbles[n++] = static_cast<std::uint8_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            nibbles[n++] = static_cast<std::uint8_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            nibbles[n++] = static_cast<std::uint8_t>(c - 'A' + 10);
        else
            return std::nullopt;
    }
    // The first digit is the most significant: digits 0, 0, 1, f give 0x001f, which is 31.
    auto number = [&](int first, int count) {
        std::uint32_t v = 0;
        for (int i = first; i < first + count; ++i) v = (v << 4) | nibbles[i];
        return v;
    };
    GUID g;
    g.Data1 = number(0, 8);
    g.Data2 = static_cast<std::uint16_t>(number(8, 4));
    g.Data3 = static_cast<std::uint16_t>(number(12, 4));
    // Data4 takes digits 16 to 31 in pairs, so i = 1 reads digits 18 and 19.
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(number(16 + 2 * i, 2));
    return g;
}

// <0, 0, >0 over the memory bytes.
int CompareBytes(const GUID& a, const GUID& b)
{
    std::uint8_t x[16];
    std::uint8_t y[16];
    // memcmp follows the order in which GuidToBytes writes the bytes, so sorting need not agree
    // with sorting the text forms.
    platform::GuidToBytes(a, x);
    platform::GuidToBytes(b, y);
    return std::memcmp(x, y, sizeof x);
}

}  // namespace

struct Uuid::Impl {
    GUID id;
};

Uuid::Uuid() : d_(std::make_unique<Impl>())
{
    uuid_t bytes;
    uuid_generate_random(bytes);
    // libuuid gives the fields most significant byte first (the order of the text form), not the
    // GUID's memory order; read as numbers they put the version and variant digits where
    // UuidCreate's identifiers have them.
    GUID& g = d_->id;
    g.Data1 = 0;
    // Bytes 12 34 56 78 (hex) become 0x12345678.
    for (int i = 0; i < 4; ++i) g.Data1 = (g.Data1 << 8) | bytes[i];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(g.Data4, bytes + 8, sizeof g.Data4);
}

Uuid::Uuid(const Uuid& other) : d_(std::make_unique<Impl>(*other.d_)) {}

Uuid::Uuid(const GUID& guid) : d_(std::make_unique<Impl>(Impl{guid})) {}

Uuid::Uuid(const std::string& text) : d_(std::make_unique<Impl>(Impl{UuidFromStringA(text)})) {}

Uuid::~Uuid() = default;

Uuid& Uuid::operator=(const Uuid& other)
{
    if (this != &other) d_->id = other.d_->id;
    return *this;
}

// The reference stays good through SetId, FromString and assignment, and shows their new value,
// because they all write into the same Impl.
const GUID& Uuid::GetId() const { return d_->id; }

void Uuid::SetId(const GUID& guid) { d_->id = guid; }

std::string Uuid::ToString() const
{
    const GUID& g = d_->id;
    // The text takes 32 digits, 4 dashes and a terminator, 37 bytes in all. Parse accepts this
    // form back.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned{g.Data1},
                  unsigned{g.Data2}, unsigned{g.Data3}, unsigned{g.Data4[0]}, unsigned{g.Data4[1]},
                  unsigned{g.Data4[2]}, unsigned{g.Data4[3]}, unsigned{g.Data4[4]}, unsigned{g.Data4[5]},
                  unsigned{g.Data4[6]}, unsigned{g.Data4[7]});
    return buf;
}

int Uuid::FromString(const std::string& text)
{
    const auto parsed = Parse(text);
    // A failed parse overwrites the old identifier with zeros; it is not kept.
    d_->id = parsed.value_or(GUID{});
    return parsed ? 0 : 5;
}

bool Uuid::operator==(const Uuid& other) const { return d_->id == other.d_->id; }
bool Uuid::operator!=(const Uuid& other) const { return !(*this == other); }
bool Uuid::operator<(const Uuid& other) const { return CompareBytes(d_->id, other.d_->id) < 0; }
// The remaining comparisons are derived from operator<, so a change of order belongs in
// CompareBytes alone.
bool Uuid::operator>(const Uuid& other) const { return other < *this; }
bool Uuid::operator<=(const Uuid& other) const { return !(other < *this); }
bool Uuid::operator>=(const Uuid& other) const { return !(*this < other); }

bool Uuid::IsEmpty() const { return d_->id == GUID{}; }

Uuid Uuid::EmptyUuid() { return Uuid(GUID{}); }

GUID UuidFromStringA(const std::string& text) { return Parse(text).value_or(GUID{}); }

}  // namespace Vemra::Core
