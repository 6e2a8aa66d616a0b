// The status of a history file folded into one number.
#include "reader/quvo_file_identity.h"

namespace duskel {
namespace {

// Folds one field in, each bit of it reaching every bit of the result (splitmix64's finisher).
std::uint64_t Fold(std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    h ^= h >> 31;
    return h;
}

// Raised when what an index entry is trusted for changes, so that entries of the earlier rule
// are read again rather than taken.
constexpr std::uint64_t kRule = 3;

}  // namespace

std::int64_t FileIdentity(const struct stat& st)
{
    std::uint64_t h = Fold(0, kRule);
    h = Fold(h, static_cast<std::uint64_t>(st.st_size));
    h = Fold(h, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
    h = Fold(h, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
    h = Fold(h, static_cast<std::uint64_t>(st.st_ctim.tv_sec));
    h = Fold(h, static_cast<std::uint64_t>(st.st_ctim.tv_nsec));
    h = Fold(h, static_cast<std::uint64_t>(st.st_ino));
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(kFileIdentityFloor) | (h >> 3));
}

}  // namespace duskel
