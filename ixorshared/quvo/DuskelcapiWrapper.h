// The one binding of duskelcapi.so for the direct history and browser plug-ins: load by path, bind by name.
#pragma once

#include "duskelcapi.h"

#include <mutex>
#include <string>

namespace QuvoDirect {

// Every entry point the plug-ins bind, with what its member answers when the library lacks it:
// the library may be older or newer than this build, and a missing function must read as a
// failed request, never as a crash.
#define QUVO_DIRECT_DUSKEL_FUNCTIONS(X)                   \
    X(duskel_new_duskel, nullptr)                         \
    X(duskel_free_duskel, 1)                              \
    X(duskel_set_directory, 1)                            \
    X(duskel_set_trace_mode, 1)                           \
    X(duskel_set_ptime_latest, 1)                         \
    X(duskel_set_ptime_earliest, 1)                       \
    X(duskel_set_ptime, 1)                                \
    X(duskel_set_message_mode, 1)                         \
    X(duskel_set_message_filter, 1)                       \
    X(duskel_set_interval, 1)                             \
    X(duskel_set_instrument, 1)                           \
    X(duskel_set_instrument_number, 1)                    \
    X(duskel_set_direction, 1)                            \
    X(duskel_suspend, 1)                                  \
    X(duskel_resume, 1)                                   \
    X(duskel_open_for_messages, 1)                        \
    X(duskel_open_for_batches, 1)                         \
    X(duskel_open, 1)                                     \
    X(duskel_get_group_info, 1)                           \
    X(duskel_next_segment, 1)                             \
    X(duskel_get_ptime_latest, 1)                         \
    X(duskel_get_ptime_earliest_same_num_points, 1)       \
    X(duskel_get_ptime_earliest, 1)                       \
    X(duskel_get_ptime, 1)                                \
    X(duskel_get_next_message, 1)                         \
    X(duskel_get_next_batch, 1)                           \
    X(duskel_get_next_item, 1)                            \
    X(duskel_get_instrument_name, 1)                      \
    X(duskel_close, 1)                                    \
    X(duskel_ptime_from_time, 1)                          \
    X(duskel_ptimes_from_time, 1)                         \
    X(duskel_get_next_items, 0)                           \
    X(duskel_get_item_intervals, -1)                      \
    X(duskel_get_instrument_numbers, 0)                   \
    X(duskel_get_instruments, 0)                          \
    X(duskel_get_group_numbers, 0)                        \
    X(duskel_get_file_info, 0)                            \
    X(duskel_search_text, 0)                              \
    X(duskel_time_from_ptime, 0.0)                        \
    X(duskel_systemtime_to_time, 0.0)                     \
    X(duskel_time_to_systemtime, 0)                       \
    X(duskel_free_group_info, 0)                          \
    X(duskel_free_message, 0)                             \
    X(duskel_free_batch, 0)                               \
    X(duskel_free_item, 0)                                \
    X(duskel_free_items, 0)                               \
    X(duskel_release_file_info, 0)                        \
    X(duskel_get_file_ends, -1)                           \
    X(duskel_release_file_ends, 0)                        \
    X(duskel_get_bad_files, -1)                           \
    X(duskel_release_bad_files, 0)                        \
    X(duskel_free_search_results, 0)                      \
    X(duskel_set_thread_wait_observer, 0)                 \
    X(duskel_get_wait_holder, 0)

// Loads "duskelcapi.so" from one absolute folder (never through the library search path) and
// keeps it loaded for the life of the process: handles and selection threads may outlive any one
// plug-in object, and the library runs threads of its own. Thread-safe.
class CDuskelcapiWrapper {
public:
    // 0 when the library is loaded (now or before); 8 when it cannot be loaded. Functions the
    // library does not export stay unbound and are named once on standard error.
    int Init();
    // Nothing to undo: the library stays loaded (see above); 0.
    int Shut();
    bool IsLoaded() const;
    // How many of the entry points above the loaded library provides.
    int BoundCount() const;

    // The folder the library loads from: the folder of the module holding this code (the
    // plug-in's own folder, which is the program folder) unless set before the first Init.
    static void SetLibraryFolder(std::string folder);
    static std::string LibraryFolder();

#define QUVO_DIRECT_FORWARD(name, fallback)                          \
    template <class... A>                                            \
    auto name(A... a) const                                          \
    {                                                                \
        using R = decltype(::name(a...));                            \
        if (p_##name == nullptr)                                     \
            return static_cast<R>(fallback);                         \
        return p_##name(a...);                                       \
    }
    QUVO_DIRECT_DUSKEL_FUNCTIONS(QUVO_DIRECT_FORWARD)
#undef QUVO_DIRECT_FORWARD

private:
    mutable std::mutex mutex_;  // guards loading; the pointers are written once, before use
    void* module_ = nullptr;
#define QUVO_DIRECT_POINTER(name, fallback) decltype(&::name) p_##name = nullptr;
    QUVO_DIRECT_DUSKEL_FUNCTIONS(QUVO_DIRECT_POINTER)
#undef QUVO_DIRECT_POINTER
};

// Whoever the waits of a request for another program's index work are told to (as the plug-in
// contract's IxorWaitNoticeFn tells them); no one when fn is null.
struct WaitNotice {
    duskel_wait_observer fn = nullptr;
    void* context = nullptr;
};

// A WaitNotice as the library tells it, with the library to ask how a wait ended.
struct RelayedWaitNotice {
    const CDuskelcapiWrapper* api = nullptr;
    WaitNotice notice;
};

// For one scope, the waits of the library calls the calling thread makes are told to `notice`
// alone (no one when it is empty); the thread's notice before comes back after. A wait that ended
// at its bound while another program still held the index is told once more before its end: 2,
// with what holds it in place of the folder (the plug-in contract's IxorWaitNoticeFn). Nothing is
// set while the library is not loaded.
class ScopedWaitNotice {
public:
    ScopedWaitNotice(const CDuskelcapiWrapper& api, WaitNotice notice);
    ~ScopedWaitNotice();
    ScopedWaitNotice(const ScopedWaitNotice&) = delete;
    ScopedWaitNotice& operator=(const ScopedWaitNotice&) = delete;

private:
    const CDuskelcapiWrapper* api_ = nullptr;  // null: nothing was set
    RelayedWaitNotice relay_;
    const RelayedWaitNotice* outer_ = nullptr;
};

}  // namespace QuvoDirect
