// Loads "duskelcapi.so" by file name and binds its exported functions by name, as the direct
// history plug-in does; shared by the API tests and the benchmark.
#pragma once

#include "duskelcapi.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace duskel::apitest {

struct DuskelApi {
    void* library = nullptr;
    std::string error;

#define DUSKEL_BIND(name) decltype(&::name) name = nullptr;
    DUSKEL_BIND(duskel_new_duskel)
    DUSKEL_BIND(duskel_free_duskel)
    DUSKEL_BIND(duskel_set_directory)
    DUSKEL_BIND(duskel_set_instrument)
    DUSKEL_BIND(duskel_set_instrument_number)
    DUSKEL_BIND(duskel_get_instrument_numbers)
    DUSKEL_BIND(duskel_get_instruments)
    DUSKEL_BIND(duskel_get_instrument_name)
    DUSKEL_BIND(duskel_get_group_numbers)
    DUSKEL_BIND(duskel_open)
    DUSKEL_BIND(duskel_open_for_messages)
    DUSKEL_BIND(duskel_open_for_batches)
    DUSKEL_BIND(duskel_close)
    DUSKEL_BIND(duskel_suspend)
    DUSKEL_BIND(duskel_resume)
    DUSKEL_BIND(duskel_set_direction)
    DUSKEL_BIND(duskel_set_interval)
    DUSKEL_BIND(duskel_set_trace_mode)
    DUSKEL_BIND(duskel_set_message_mode)
    DUSKEL_BIND(duskel_set_message_filter)
    DUSKEL_BIND(duskel_get_group_info)
    DUSKEL_BIND(duskel_free_group_info)
    DUSKEL_BIND(duskel_set_ptime)
    DUSKEL_BIND(duskel_set_ptime_earliest)
    DUSKEL_BIND(duskel_set_ptime_latest)
    DUSKEL_BIND(duskel_get_ptime)
    DUSKEL_BIND(duskel_get_ptime_earliest)
    DUSKEL_BIND(duskel_get_ptime_earliest_same_num_points)
    DUSKEL_BIND(duskel_get_ptime_latest)
    DUSKEL_BIND(duskel_next_segment)
    DUSKEL_BIND(duskel_time_from_ptime)
    DUSKEL_BIND(duskel_ptime_from_time)
    DUSKEL_BIND(duskel_ptimes_from_time)
    DUSKEL_BIND(duskel_time_to_systemtime)
    DUSKEL_BIND(duskel_systemtime_to_time)
    DUSKEL_BIND(__duskel_search_time_to_systemtime)
    DUSKEL_BIND(duskel_get_next_item)
    DUSKEL_BIND(duskel_free_item)
    DUSKEL_BIND(duskel_get_next_items)
    DUSKEL_BIND(duskel_free_items)
    DUSKEL_BIND(duskel_get_next_message)
    DUSKEL_BIND(duskel_free_message)
    DUSKEL_BIND(duskel_get_next_batch)
    DUSKEL_BIND(duskel_free_batch)
    DUSKEL_BIND(duskel_get_file_info)
    DUSKEL_BIND(duskel_release_file_info)
    DUSKEL_BIND(duskel_search_text)
    DUSKEL_BIND(duskel_free_search_results)
#undef DUSKEL_BIND

    int bound = 0;

    // Loads the library from the working folder (where the build puts it and the tests run),
    // else from the folder "bin" beside the executable's own folder.
    bool Load()
    {
        library = ::dlopen("./duskelcapi.so", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            char self[PATH_MAX] = {};
            const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
            if (n > 0) {
                std::string dir(self, static_cast<std::size_t>(n));
                dir = dir.substr(0, dir.find_last_of('/'));
                library = ::dlopen((dir + "/../bin/duskelcapi.so").c_str(), RTLD_NOW | RTLD_LOCAL);
            }
        }
        if (library == nullptr) {
            const char* e = ::dlerror();
            error = e != nullptr ? e : "dlopen failed";
            return false;
        }
#define DUSKEL_BIND(name)                                                       \
    name = reinterpret_cast<decltype(name)>(::dlsym(library, #name));          \
    bound += name != nullptr ? 1 : 0;
        DUSKEL_BIND(duskel_new_duskel)
        DUSKEL_BIND(duskel_free_duskel)
        DUSKEL_BIND(duskel_set_directory)
        DUSKEL_BIND(duskel_set_instrument)
        DUSKEL_BIND(duskel_set_instrument_number)
        DUSKEL_BIND(duskel_get_instrument_numbers)
        DUSKEL_BIND(duskel_get_instruments)
        DUSKEL_BIND(duskel_get_instrument_name)
        DUSKEL_BIND(duskel_get_group_numbers)
        DUSKEL_BIND(duskel_open)
        DUSKEL_BIND(duskel_open_for_messages)
        DUSKEL_BIND(duskel_open_for_batches)
        DUSKEL_BIND(duskel_close)
        DUSKEL_BIND(duskel_suspend)
        DUSKEL_BIND(duskel_resume)
        DUSKEL_BIND(duskel_set_direction)
        DUSKEL_BIND(duskel_set_interval)
        DUSKEL_BIND(duskel_set_trace_mode)
        DUSKEL_BIND(duskel_set_message_mode)
        DUSKEL_BIND(duskel_set_message_filter)
        DUSKEL_BIND(duskel_get_group_info)
        DUSKEL_BIND(duskel_free_group_info)
        DUSKEL_BIND(duskel_set_ptime)
        DUSKEL_BIND(duskel_set_ptime_earliest)
        DUSKEL_BIND(duskel_set_ptime_latest)
        DUSKEL_BIND(duskel_get_ptime)
        DUSKEL_BIND(duskel_get_ptime_earliest)
        DUSKEL_BIND(duskel_get_ptime_earliest_same_num_points)
        DUSKEL_BIND(duskel_get_ptime_latest)
        DUSKEL_BIND(duskel_next_segment)
        DUSKEL_BIND(duskel_time_from_ptime)
        DUSKEL_BIND(duskel_ptime_from_time)
        DUSKEL_BIND(duskel_ptimes_from_time)
        DUSKEL_BIND(duskel_time_to_systemtime)
        DUSKEL_BIND(duskel_systemtime_to_time)
        DUSKEL_BIND(__duskel_search_time_to_systemtime)
        DUSKEL_BIND(duskel_get_next_item)
        DUSKEL_BIND(duskel_free_item)
        DUSKEL_BIND(duskel_get_next_items)
        DUSKEL_BIND(duskel_free_items)
        DUSKEL_BIND(duskel_get_next_message)
        DUSKEL_BIND(duskel_free_message)
        DUSKEL_BIND(duskel_get_next_batch)
        DUSKEL_BIND(duskel_free_batch)
        DUSKEL_BIND(duskel_get_file_info)
        DUSKEL_BIND(duskel_release_file_info)
        DUSKEL_BIND(duskel_search_text)
        DUSKEL_BIND(duskel_free_search_results)
#undef DUSKEL_BIND
        return true;
    }
};

}  // namespace duskel::apitest
