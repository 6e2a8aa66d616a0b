// Loads "duskelcapi.so" by file name and binds its exported functions by name, as the direct
// history plug-in does; shared by the API tests and the benchmark.
#pragma once

#include "duskelcapi.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

// Every exported function, once; applied below to declare the members and to bind them.
#define DUSKEL_API_FUNCTIONS(X) \
    X(duskel_new_duskel) \
    X(duskel_free_duskel) \
    X(duskel_set_directory) \
    X(duskel_set_instrument) \
    X(duskel_set_instrument_number) \
    X(duskel_get_instrument_numbers) \
    X(duskel_get_instruments) \
    X(duskel_get_instrument_name) \
    X(duskel_get_group_numbers) \
    X(duskel_open) \
    X(duskel_open_for_messages) \
    X(duskel_open_for_batches) \
    X(duskel_close) \
    X(duskel_suspend) \
    X(duskel_resume) \
    X(duskel_set_direction) \
    X(duskel_set_interval) \
    X(duskel_set_trace_mode) \
    X(duskel_set_message_mode) \
    X(duskel_set_message_filter) \
    X(duskel_get_group_info) \
    X(duskel_free_group_info) \
    X(duskel_set_ptime) \
    X(duskel_set_ptime_earliest) \
    X(duskel_set_ptime_latest) \
    X(duskel_get_ptime) \
    X(duskel_get_ptime_earliest) \
    X(duskel_get_ptime_earliest_same_num_points) \
    X(duskel_get_ptime_latest) \
    X(duskel_next_segment) \
    X(duskel_time_from_ptime) \
    X(duskel_ptime_from_time) \
    X(duskel_ptimes_from_time) \
    X(duskel_time_to_systemtime) \
    X(duskel_systemtime_to_time) \
    X(__duskel_search_time_to_systemtime) \
    X(duskel_get_next_item) \
    X(duskel_free_item) \
    X(duskel_get_next_items) \
    X(duskel_free_items) \
    X(duskel_get_item_intervals) \
    X(duskel_get_next_message) \
    X(duskel_free_message) \
    X(duskel_get_next_batch) \
    X(duskel_free_batch) \
    X(duskel_get_file_info) \
    X(duskel_release_file_info) \
    X(duskel_search_text) \
    X(duskel_free_search_results) \
    X(duskel_set_diagnostic_sink) \
    X(duskel_set_wait_observer) \
    X(duskel_set_thread_wait_observer) \
    X(duskel_get_wait_holder)

namespace duskel::apitest {

struct DuskelApi {
    void* library = nullptr;
    std::string error;

#define DUSKEL_DECLARE(name) decltype(&::name) name = nullptr;
    DUSKEL_API_FUNCTIONS(DUSKEL_DECLARE)
#undef DUSKEL_DECLARE

    int bound = 0;

    // Loads the library at `path` (an absolute path loads exactly that file).
    bool LoadFrom(const std::string& path)
    {
        library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        return Bind();
    }

    // The folder of the running executable.
    static std::string OwnFolder()
    {
        char self[PATH_MAX] = {};
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) {
            return ".";
        }
        std::string dir(self, static_cast<std::size_t>(n));
        return dir.substr(0, dir.find_last_of('/'));
    }

    // Loads the library from the working folder (where the build puts it and the tests run),
    // else from the folder "bin" beside the executable's own folder.
    bool Load()
    {
        library = ::dlopen("./duskelcapi.so", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            library = ::dlopen((OwnFolder() + "/../bin/duskelcapi.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        return Bind();
    }

private:
    bool Bind()
    {
        if (library == nullptr) {
            const char* e = ::dlerror();
            error = e != nullptr ? e : "dlopen failed";
            return false;
        }
#define DUSKEL_BIND(name)                                                       \
    name = reinterpret_cast<decltype(name)>(::dlsym(library, #name));          \
    bound += name != nullptr ? 1 : 0;
        DUSKEL_API_FUNCTIONS(DUSKEL_BIND)
#undef DUSKEL_BIND
        return true;
    }
};

// The library as the tests load it, once for the whole test binary; `library` is null (and
// `error` says why) when it cannot be loaded.
inline DuskelApi& Api()
{
    static DuskelApi api = [] {
        DuskelApi a;
        a.Load();
        return a;
    }();
    return api;
}

}  // namespace duskel::apitest

#undef DUSKEL_API_FUNCTIONS
