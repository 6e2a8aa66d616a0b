// Request dispatch: version and type checks, the handler map, the asynchronous queue with its
// worker thread, and the result list that polls collect from.
#include "Wirelet/CommandHandler.h"

#include "BoundedThread.h"
#include "Wirelet/Log.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <new>

namespace Vemra::Wirelet {

using namespace Farcall::Wire;
using Farcall::Cmd;
using Farcall::Handler;
using Farcall::Result;

namespace {

// A command waiting for the worker. The handler that created it runs it and gives it back, so a
// handler registered meanwhile for the same id never receives another handler's object.
struct Queued {
    GUID id{};
    Handler* handler = nullptr;
    Cmd* command = nullptr;
    std::string peer;
};

// A finished asynchronous command, kept until a poll for its identifier collects it.
struct Finished {
    GUID id{};
    Handler* handler = nullptr;
    Result* result = nullptr;
    int code = RC_SUCCESS;
};

// Runs a handler; what it throws becomes a code, so neither thread of the server ever ends on it.
int Run(Handler* handler, const Cmd* command, Result** result, const std::string& peer)
{
    try {
        return handler->ExecuteFromPeer(command, result, peer);
    } catch (const std::bad_alloc&) {
        return RC_OUT_OF_MEMORY;
    } catch (const std::exception& e) {
        DebugLog("CommandHandler, handler of command id %d failed: %s", command->CommandId, e.what());
    } catch (...) {
        DebugLog("CommandHandler, handler of command id %d failed", command->CommandId);
    }
    return RC_PROTOCOL;
}

// A reply written whole.
ReplyParts Whole(Bytes body)
{
    ReplyParts reply;
    reply.head = std::move(body);
    return reply;
}

// The reply for a finished command: its result when it succeeded with one, else its code.
ReplyParts ReplyFor(const GUID& id, int code, const Result* result)
{
    if (code == RC_SUCCESS && result == nullptr) code = RC_PROTOCOL;
    if (code == RC_SUCCESS) {
        ReplyParts reply;
        code = EncodeResultReply(*result, &reply);
        if (code == RC_SUCCESS) return reply;
    }
    return Whole(EncodeStatusReply(id, STATUS_DONE, code));
}

}  // namespace

struct CommandHandler::Impl {
    std::mutex mapLock;
    std::map<int, Handler*> handlers;

    std::mutex queueLock;  // guards queue and woken
    std::deque<Queued> queue;
    std::condition_variable wake;
    bool woken = false;

    std::mutex resultLock;
    std::deque<Finished> results;

    std::atomic<bool> stop{false};
    BoundedThread worker;
    bool running = false;  // the owner's view: Start succeeded and Stop has not run

    Handler* Find(int commandId)
    {
        std::lock_guard<std::mutex> guard(mapLock);
        const auto it = handlers.find(commandId);
        return it == handlers.end() ? nullptr : it->second;
    }

    void Keep(Finished entry)
    {
        try {
            std::lock_guard<std::mutex> guard(resultLock);
            results.push_back(entry);
        } catch (const std::bad_alloc&) {
            // Nobody can collect it: the client polls pending until its limit.
            if (entry.handler != nullptr) entry.handler->DestroyResult(entry.result);
        }
    }

    void WorkerLoop()
    {
        while (!stop) {
            {
                std::unique_lock<std::mutex> guard(queueLock);
                wake.wait_for(guard, std::chrono::milliseconds(100), [this] { return woken || stop.load(); });
                woken = false;
            }
            for (;;) {
                Queued item;
                {
                    std::lock_guard<std::mutex> guard(queueLock);
                    if (queue.empty()) break;
                    item = std::move(queue.front());
                    queue.pop_front();
                }
                if (stop) {
                    item.handler->DestroyCmd(item.command);
                    return;
                }
                Result* result = nullptr;
                const int code = Run(item.handler, item.command, &result, item.peer);
                Keep({item.id, item.handler, result, code});
                item.handler->DestroyCmd(item.command);
            }
        }
    }

    // Gives every queued command and uncollected result back to its handler.
    void Drain()
    {
        std::deque<Queued> waiting;
        std::deque<Finished> uncollected;
        {
            std::lock_guard<std::mutex> guard(queueLock);
            waiting.swap(queue);
        }
        {
            std::lock_guard<std::mutex> guard(resultLock);
            uncollected.swap(results);
        }
        for (const Queued& q : waiting) q.handler->DestroyCmd(q.command);
        for (const Finished& f : uncollected)
            if (f.handler != nullptr) f.handler->DestroyResult(f.result);
    }

    ReplyParts Execute(const Request& request, const std::string& peer)
    {
        Handler* handler = Find(request.commandId);
        if (handler == nullptr) return Whole(EncodeStatusReply(request.id, STATUS_DONE, RC_NO_HANDLER));
        Cmd* made = nullptr;
        try {
            made = handler->CreateCmd();
        } catch (...) {
            made = nullptr;
        }
        if (made == nullptr) return Whole(EncodeStatusReply(request.id, STATUS_DONE, RC_OUT_OF_MEMORY));
        const auto destroyCmd = [handler](Cmd* c) { handler->DestroyCmd(c); };
        std::unique_ptr<Cmd, decltype(destroyCmd)> command(made, destroyCmd);

        // The stream is decoded from exactly the bytes received; a stream the command refuses
        // is a protocol error rather than a half-read command.
        const int rc = ReadCommand(request, *command);
        if (rc != RC_SUCCESS) return Whole(EncodeStatusReply(request.id, STATUS_DONE, rc));

        if (handler->IsAsynch()) {
            ReplyParts pending = Whole(EncodeStatusReply(request.id, STATUS_PENDING, RC_SUCCESS));
            {
                std::lock_guard<std::mutex> guard(queueLock);
                queue.push_back({request.id, handler, command.get(), peer});
                command.release();
                woken = true;
            }
            wake.notify_one();
            return pending;
        }

        Result* raw = nullptr;
        const int code = Run(handler, command.get(), &raw, peer);
        const auto destroyResult = [handler](Result* r) { handler->DestroyResult(r); };
        const std::unique_ptr<Result, decltype(destroyResult)> result(raw, destroyResult);
        return ReplyFor(request.id, code, result.get());
    }

    ReplyParts Poll(const Request& request)
    {
        Finished entry;
        bool found = false;
        {
            std::lock_guard<std::mutex> guard(resultLock);
            for (auto it = results.begin(); it != results.end(); ++it) {
                if (it->id == request.id) {
                    entry = *it;
                    results.erase(it);
                    found = true;
                    break;
                }
            }
        }
        if (!found) return Whole(EncodeStatusReply(request.id, STATUS_PENDING, RC_SUCCESS));
        // A handler's non-zero code reaches the client as its code, as it does synchronously,
        // even when the handler made a result.
        const auto destroyResult = [&entry](Result* r) {
            if (entry.handler != nullptr) entry.handler->DestroyResult(r);
        };
        const std::unique_ptr<Result, decltype(destroyResult)> result(entry.result, destroyResult);
        return ReplyFor(request.id, entry.code, result.get());
    }
};

CommandHandler::CommandHandler() : d_(std::make_shared<Impl>()) {}

CommandHandler::~CommandHandler()
{
    if (d_->running) {
        Stop();
    } else {
        d_->Drain();
    }
}

int CommandHandler::Start()
{
    if (d_->running) return RC_SUCCESS;
    d_->stop = false;
    std::shared_ptr<Impl> impl = d_;
    if (!d_->worker.Start([impl] { impl->WorkerLoop(); })) return RC_SOCKET;
    d_->running = true;
    return RC_SUCCESS;
}

int CommandHandler::Stop()
{
    d_->stop = true;
    {
        std::lock_guard<std::mutex> guard(d_->queueLock);
        d_->woken = true;
    }
    d_->wake.notify_all();
    if (d_->worker.Join(std::chrono::milliseconds(STOP_WAIT_MS)) == BoundedThread::Joined::TimedOut)
        DebugLog("CommandHandler, Stop, worker thread did not end within %d ms and is left to end on its own",
                 STOP_WAIT_MS);
    d_->running = false;
    d_->Drain();
    return RC_SUCCESS;
}

int CommandHandler::HandleRequest(const unsigned char* request, std::size_t length, const std::string& peerAddress,
                                  ReplyParts* reply)
{
    if (reply == nullptr) return RC_OUT_OF_MEMORY;
    Request decoded;
    *reply = ReplyParts{};
    try {
        const int rc = DecodeRequest(request, length, &decoded);
        if (rc == RC_WRONG_VERSION)
            DebugLog("CommandHandler, Request with wrong protocol version will not be handled");
        if (rc != RC_SUCCESS)
            *reply = Whole(EncodeStatusReply(decoded.id, STATUS_DONE, rc));
        else if (decoded.type == REQUEST_EXECUTE)
            *reply = d_->Execute(decoded, peerAddress);
        else
            *reply = d_->Poll(decoded);
        return RC_SUCCESS;
    } catch (const std::bad_alloc&) {
    }
    try {
        *reply = Whole(EncodeStatusReply(decoded.id, STATUS_DONE, RC_OUT_OF_MEMORY));
        return RC_SUCCESS;
    } catch (const std::bad_alloc&) {
        *reply = ReplyParts{};
        return RC_OUT_OF_MEMORY;
    }
}

int RequestHandler::HandleRequest(const unsigned char* request, std::size_t length, const std::string& peerAddress,
                                  Bytes* reply)
{
    if (reply == nullptr) return RC_OUT_OF_MEMORY;
    reply->clear();
    ReplyParts parts;
    const int rc = HandleRequest(request, length, peerAddress, &parts);
    if (rc != RC_SUCCESS) return rc;
    try {
        *reply = parts.Take();
    } catch (const std::bad_alloc&) {
        return RC_OUT_OF_MEMORY;
    }
    return RC_SUCCESS;
}

int CommandHandler::RegisterHandler(Farcall::Handler* handler)
{
    if (handler == nullptr) return RC_PROTOCOL;
    const int id = handler->GetCmdId();
    std::lock_guard<std::mutex> guard(d_->mapLock);
    try {
        d_->handlers[id] = handler;
    } catch (const std::bad_alloc&) {
        return RC_OUT_OF_MEMORY;
    }
    return RC_SUCCESS;
}

}  // namespace Vemra::Wirelet
