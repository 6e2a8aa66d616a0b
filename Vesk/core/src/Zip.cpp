// ZIP archives of files under their bare names, written through libzip.
#include "VeskCore/Zip.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Owns an archive being written; discards it unless closed.
struct ArchiveDeleter {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDeleter>;

// The file's bare name as an entry name. A backslash is an ordinary character in a file name
// here but a folder separator to Windows extractors, which would unpack "..\x" outside their
// target folder.
std::string EntryName(const std::string& file)
{
    std::string name = fs::path(file).filename().string();
    std::replace(name.begin(), name.end(), '\\', '_');
    return name;
}

}  // namespace

bool ZipFiles(const std::vector<std::string>& files, const std::string& archive, std::string* repeatedName)
{
    if (files.empty() || archive.empty()) return false;
    std::set<std::string> names;
    for (const std::string& file : files) {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) return false;
        // Two files of one entry name would hide each other in the archive.
        if (!names.insert(EntryName(file)).second) {
            if (repeatedName != nullptr) *repeatedName = EntryName(file);
            return false;
        }
    }

    // libzip writes the archive to a temporary file of its own making beside the target and
    // renames it over the target only when complete: a failure leaves no half archive, an
    // earlier archive of the same name is replaced only by a complete one, and no file of the
    // user's is taken for the temporary one.
    int error = 0;
    Archive z(zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!z) return false;
    for (const std::string& file : files) {
        zip_source_t* source = zip_source_file(z.get(), file.c_str(), 0, -1);
        if (source == nullptr) return false;
        // Names are bytes on this system: one copied from a Windows PC may be Latin-1, which
        // libzip refuses as UTF-8 but stores as is when left to guess.
        const std::string name = EntryName(file);
        const zip_int64_t index = zip_file_add(z.get(), name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        if (zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) return false;
    }
    if (zip_close(z.get()) != 0) return false;
    z.release();
    return true;
}
