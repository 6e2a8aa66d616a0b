// One client's context over a folder of history files: the dispatcher of its requests over the
// folder, the read cursor and the set queries it is made of.
#pragma once

#include "protocol/reply.h"
#include "server/context_folder.h"
#include "server/context_list.h"
#include "server/context_queries.h"
#include "server/context_read.h"
#include "server/directory_watch.h"
#include "server/request.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace duskel::server {

// Context states.
enum ContextState : std::int32_t {
    kStateNothing = 0,     // no group selected
    kStateSuspended = 1,   // group selected, file set not built for this context
    kStateActivating = 2,
    kStateOpened = 3,      // file set built, no reader objects
    kStateReading = 4,     // reader objects exist
};

// At most this many contexts keep reader objects at once; older readers are parked.
inline constexpr int kMaxReadingContexts = 10;

class Context {
public:
    Context(ContextList& list, std::uint32_t id, std::uint8_t kind, std::uint32_t key);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    std::uint32_t id() const { return id_; }
    std::uint8_t kind() const { return kind_; }
    std::uint32_t key() const { return key_; }
    std::int32_t state() const { return state_; }
    SharedFileSet* fileSet() const { return fileSet_; }
    const std::string& folder() const { return folder_.folder(); }
    bool HasIndex() const { return folder_.HasIndex(); }
    bool WatchRunning() const { return watch_.Running(); }
    bool WatchEndedUnasked() const { return watch_.EndedUnasked(); }
    std::int32_t ChangeCount() const { return changes_.load(); }
    std::int32_t RefreshCount() const { return refreshes_; }

    // Answers one context-level request into the caller's reply buffer.
    void Dispatch(const Request& req, std::uint8_t* reply, std::size_t capacity);

    // Ends any read: stops the watch, frees the reader and leaves the file set.
    void CloseRead();
    // Frees the sample reader objects (reading -> opened); the position survives.
    void Park();
    // After its file set was rebuilt under it (server opcode 20): reader objects go, opened.
    void ResetAfterSetRefresh();

private:
    // A context is made of three parts with their own state, composed here: the folder with its
    // index and the queries about its files (FolderIndex, context_folder.h), the read cursor that
    // positions and steps the reader (ReadCursor, context_read.h), and the queries about the file
    // set that leave the position alone (SetQueries, context_queries.h). The context itself dispatches requests, keeps the selection and the
    // modes, and carries the file set through its states with the directory watch.

    // ---- The file set and its states ----
    void Open(const Request& req, wire::ReplyWriter& out);
    void Activate(wire::ReplyWriter& out, bool withIndex);
    void Suspend();
    void RefreshFileSet();
    // Readies the reader for a step (the cursor asks before each): refreshes, keeps the number
    // of contexts with readers small, and rebuilds the reader at its position; a status.
    int PrepareRead();
    // Parks the sample readers of the contexts (but `except`) on this set, which changed.
    void ParkReadersOnSet(const Context* except);
    void ApplyMessageMode();

    // ---- Directory watch ----
    void Refresh();
    void StartWatch();

    // ---- Requests that need the parts together ----
    void NextBatch(const Request& req, wire::ReplyWriter& out);

    ContextList& list_;
    const std::uint32_t id_;
    const std::uint8_t kind_;
    const std::uint32_t key_;

    // Kept after status 7 until the client fetches it with opcode 2.
    std::vector<std::uint8_t> kept_;

    FolderIndex folder_;

    // Directory watch: the thread writes changes_, requests read it.
    DirectoryWatch watch_;
    std::atomic<std::int32_t> changes_{0};
    std::int32_t refreshed_ = 0;
    std::int32_t refreshes_ = 0;  // refreshes that ran, for diagnostics

    Selection sel_;
    ReadModes modes_;

    // The file set being read.
    std::int32_t state_ = kStateNothing;
    SharedFileSet* fileSet_ = nullptr;
    FileSetKey setKey_;

    SetQueries queries_{modes_};
    ReadCursor cursor_{modes_, queries_.clock(), [this] { return PrepareRead(); }};
};

}  // namespace duskel::server
