// Fuzz entries only: a scratch folder of this process below the temporary folder, removed when
// the process ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

// The folder is named "<name>-<process id>": the workers of one fuzzing run (-jobs, -workers) are
// processes of their own and must never empty, index or watch each other's folder. Keep one as a
// function-local static, so that its removal runs at exit.
class FuzzScratch {
public:
    explicit FuzzScratch(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
    }
    ~FuzzScratch() { Remove(); }
    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // The folder made again, empty, for the next input; false when it cannot be made.
    bool Fresh() const
    {
        Remove();
        std::error_code ec;
        std::filesystem::create_directories(path_, ec);
        return !ec;
    }

private:
    void Remove() const
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    std::filesystem::path path_;
};

}  // namespace platform
