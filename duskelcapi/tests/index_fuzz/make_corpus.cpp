// Writes the seed corpus of the index fuzz target: the index a history folder gets when it is
// read, one file per folder named on the command line, copied into the corpus folder.
#include "index/file_access_source.h"
#include "index/index_refresh.h"
#include "index/sqlite_index.h"
#include "server/folder_scan.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

using namespace duskel;
namespace fs = std::filesystem;

namespace {
// 2024-05-14 12:00:00 UTC, the day the shipped sample survey was recorded.
const fs::file_time_type kFixedTime =
    fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1715688000}});
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <corpus folder> <history folder>...\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        // The history folder is copied, so a shipped folder keeps no index of its own. The index
        // keeps each file's modification time: the copies get one fixed time, so that the corpus
        // file comes out the same byte for byte from any checkout on any day.
        const fs::path work = fs::temp_directory_path() / ("index-make-corpus-" + std::to_string(i));
        fs::remove_all(work);
        fs::create_directories(work);
        for (const fs::directory_entry& e : fs::directory_iterator(argv[i]))
            if (e.path().extension() == ".quvo") {
                const fs::path copy = work / e.path().filename();
                fs::copy_file(e.path(), copy);
                fs::last_write_time(copy, kFixedTime);
            }
        IndexHolder holder;
        holder.makeFileAccess = MakeFileAccessSource;
        const std::string folder = work.string();
        if (!UpdateIndex(std::make_unique<QuvoSqliteIndex>(folder), folder, holder, server::ScanFolder(folder))) {
            std::fprintf(stderr, "%s: no index made\n", argv[i]);
            return 1;
        }
        holder.index.reset();
        fs::copy_file(work / kIndexFileName, fs::path(argv[1]) / (fs::path(argv[i]).filename().string() + "_index"),
                      fs::copy_options::overwrite_existing);
        fs::remove_all(work);
    }
    return 0;
}
