// Writes the seed corpus of the index fuzz target: the index a history folder gets when it is
// read, one file per folder named on the command line, copied into the corpus folder.
#include "index/file_access_source.h"
#include "index/index_refresh.h"
#include "index/sqlite_index.h"
#include "server/folder_scan.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

using namespace duskel;
namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <corpus folder> <history folder>...\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        // The history folder is copied, so a shipped folder keeps no index of its own.
        const fs::path work = fs::temp_directory_path() / ("index-make-corpus-" + std::to_string(i));
        fs::remove_all(work);
        fs::create_directories(work);
        for (const fs::directory_entry& e : fs::directory_iterator(argv[i]))
            if (e.path().extension() == ".quvo") fs::copy_file(e.path(), work / e.path().filename());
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
