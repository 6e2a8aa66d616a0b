// The server-side command handler interface and the two templates that make implementing it short.
#pragma once

#include "Farcall/Cmd.h"

#include <memory>
#include <new>
#include <string>

namespace Vemra::Farcall {

// One handler serves one command id. The dispatcher creates the command through CreateCmd,
// decodes the request into it, runs Execute (on its service thread, or on its worker thread when
// IsAsynch) and gives command and result back through DestroyCmd and DestroyResult. Whoever
// registers a handler owns it and keeps it alive until the server is shut.
class Handler {
public:
    virtual ~Handler() = default;

    // The CommandId this handler serves.
    virtual int GetCmdId() = 0;
    virtual bool IsAsynch() = 0;
    // Creates the result, stores it in `*result`, fills it; 0 or a code that the peer receives.
    virtual int Execute(const Cmd* command, Result** result) = 0;
    // Execute for a request that came from `peerAddress` (the peer's numeric address, "" when
    // unknown). The dispatcher calls this one; a handler that decides by the peer overrides it.
    virtual int ExecuteFromPeer(const Cmd* command, Result** result, const std::string& peerAddress)
    {
        (void)peerAddress;
        return Execute(command, result);
    }
    // A new, empty command of the handler's type; null when it cannot be made.
    virtual Cmd* CreateCmd() = 0;
    // Both ignore a null pointer.
    virtual void DestroyCmd(Cmd* command) = 0;
    virtual void DestroyResult(Result* result) = 0;

protected:
    Handler() = default;
    Handler(const Handler&) = default;
    Handler& operator=(const Handler&) = default;
};

// Base of a synchronous handler implementation over a command and a result type.
template <class CmdT, class ResultT>
class SimpleSynchHandler {
public:
    virtual ~SimpleSynchHandler() = default;
    // Fills `result` (its CommandUuid is already the command's); 0 or a code for the peer.
    virtual int Execute(const CmdT* command, ResultT* result) = 0;
    bool IsAsynch() const { return false; }
};

// A Handler over an implementation that offers IsAsynch() and Execute(const CmdT*, ResultT*), or
// ExecuteFromPeer(const CmdT*, ResultT*, const std::string&) when it wants the peer's address.
// The helper owns one implementation object.
template <class Impl, class CmdT, class ResultT>
class HandlerHelper : public Handler {
public:
    HandlerHelper() : impl_(std::make_unique<Impl>()) {}
    explicit HandlerHelper(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
    HandlerHelper(const HandlerHelper&) = delete;
    HandlerHelper& operator=(const HandlerHelper&) = delete;

    Impl& Implementation() { return *impl_; }

    int GetCmdId() override { return CmdT().CommandId; }
    bool IsAsynch() override { return impl_->IsAsynch(); }

    int Execute(const Cmd* command, Result** result) override { return ExecuteFromPeer(command, result, std::string()); }

    // 3 when the result cannot be made (`*result` untouched), 5 for a command of another type;
    // otherwise the implementation's value, with the result stored in `*result` whatever it is.
    int ExecuteFromPeer(const Cmd* command, Result** result, const std::string& peerAddress) override
    {
        const auto* typed = dynamic_cast<const CmdT*>(command);
        if (typed == nullptr || result == nullptr) return STREAM_INVALID;
        ResultT* made = Make<ResultT>();
        if (made == nullptr) return 3;
        made->CommandUuid = typed->CommandUuid;
        int rc = 0;
        try {
            if constexpr (requires(Impl& impl) { impl.ExecuteFromPeer(typed, made, peerAddress); })
                rc = impl_->ExecuteFromPeer(typed, made, peerAddress);
            else
                rc = impl_->Execute(typed, made);
        } catch (...) {
            *result = made;
            throw;
        }
        *result = made;
        return rc;
    }

    Cmd* CreateCmd() override { return Make<CmdT>(); }
    void DestroyCmd(Cmd* command) override { delete command; }
    void DestroyResult(Result* result) override { delete result; }

private:
    // The object, or null when it (or what its constructor allocates) cannot be allocated.
    template <class T>
    static T* Make()
    {
        try {
            return new T();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    std::unique_ptr<Impl> impl_;
};

}  // namespace Vemra::Farcall
