// The SQL texts that take a current-schema file back to the previous schema, for the tests.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace veskdb_v1_test {

// Every vesk_v1_*.sql of the data folder (VESK_DATA_SOURCE_DIR, else the source tree's), in
// name order; they are meant to run one after another on the same file.
inline std::vector<std::string> PreviousSchemaTexts()
{
    namespace fs = std::filesystem;
    const char* dir = std::getenv("VESK_DATA_SOURCE_DIR");
    const fs::path folder = fs::path(dir != nullptr ? dir : VESK_DATA_SOURCE_DIR_DEFAULT);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("vesk_v1_", 0) == 0 && entry.path().extension() == ".sql")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> texts;
    for (const fs::path& p : files) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        texts.push_back(s.str());
    }
    return texts;
}

}  // namespace veskdb_v1_test
