// Command handlers and helpers the transport tests share: an echo handler, a counting handler,
// an asynchronous handler behind a gate, raw request bytes, and the transport's debug lines.
#pragma once

#include "Farcall/CmdGetListProfile.h"
#include "Farcall/Handler.h"
#include "Farcall/Wire.h"
#include "Wirelet/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace wirelet_test {

using Vemra::Farcall::CmdGetListProfile;
using Vemra::Farcall::ResultCmdGetListProfile;
using Bytes = Vemra::Farcall::Wire::Bytes;

// Answers with the command's names in reverse order and Rc = OpType + 1000; OpType 8 fails with
// code 8. Remembers the last peer address it saw.
struct Echo : Vemra::Farcall::SimpleSynchHandler<CmdGetListProfile, ResultCmdGetListProfile> {
    int Execute(const CmdGetListProfile* command, ResultCmdGetListProfile* result) override
    {
        std::vector<std::string> names = *command->GetListName();
        std::reverse(names.begin(), names.end());
        result->SetListName(names);
        result->SetRc(command->GetOpType() + 1000);
        return command->GetOpType() == 8 ? 8 : 0;
    }
    int ExecuteFromPeer(const CmdGetListProfile* command, ResultCmdGetListProfile* result, const std::string& peer)
    {
        std::lock_guard<std::mutex> guard(lock);
        lastPeer = peer;
        return Execute(command, result);
    }
    std::mutex lock;
    std::string lastPeer;
};
using EchoHandler = Vemra::Farcall::HandlerHelper<Echo, CmdGetListProfile, ResultCmdGetListProfile>;

// An asynchronous handler whose Execute waits until the gate is opened.
struct Gated {
    bool IsAsynch() const { return true; }
    int Execute(const CmdGetListProfile* command, ResultCmdGetListProfile* result)
    {
        std::unique_lock<std::mutex> guard(lock);
        ++entered;
        opened.notify_all();
        opened.wait(guard, [this] { return open; });
        ++runs;
        result->SetListName(*command->GetListName());
        result->SetRc(command->GetOpType());
        return command->GetOpType() == 8 ? 8 : 0;
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        opened.notify_all();
    }
    // True once `count` commands have reached the gate (false only when that takes a minute:
    // a hung server, not a slow one).
    bool WaitEntered(int count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return opened.wait_for(guard, std::chrono::minutes(1), [&] { return entered >= count; });
    }
    std::mutex lock;
    std::condition_variable opened;  // the gate opened, or a command reached it
    bool open = false;
    int entered = 0;
    std::atomic<int> runs{0};
};
using GatedHandler = Vemra::Farcall::HandlerHelper<Gated, CmdGetListProfile, ResultCmdGetListProfile>;

// Counts what it makes and gives back, so a test sees that nothing is lost or freed twice.
class CountingHandler : public Vemra::Farcall::Handler {
public:
    explicit CountingHandler(int code) : code_(code) {}
    int GetCmdId() override { return CmdGetListProfile::COMMAND_ID; }
    bool IsAsynch() override { return false; }
    int Execute(const Vemra::Farcall::Cmd* command, Vemra::Farcall::Result** result) override
    {
        auto* made = new ResultCmdGetListProfile();
        made->CommandUuid = command->CommandUuid;
        ++results;
        *result = made;
        return code_;
    }
    Vemra::Farcall::Cmd* CreateCmd() override
    {
        ++commands;
        return new CmdGetListProfile();
    }
    void DestroyCmd(Vemra::Farcall::Cmd* command) override
    {
        if (command != nullptr) --commands;
        delete command;
    }
    void DestroyResult(Vemra::Farcall::Result* result) override
    {
        if (result != nullptr) --results;
        delete result;
    }
    std::atomic<int> commands{0};  // made and not yet given back
    std::atomic<int> results{0};

private:
    int code_;
};

inline Bytes Int32(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u >> 16),
            static_cast<unsigned char>(u >> 24)};
}

inline std::int32_t ReadInt32(const Bytes& b, std::size_t offset)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b.at(offset)) |
                                     (static_cast<std::uint32_t>(b.at(offset + 1)) << 8) |
                                     (static_cast<std::uint32_t>(b.at(offset + 2)) << 16) |
                                     (static_cast<std::uint32_t>(b.at(offset + 3)) << 24));
}

inline Bytes ExecuteRequest(const CmdGetListProfile& command)
{
    Bytes body;
    if (Vemra::Farcall::Wire::EncodeExecuteRequest(command, &body) != 0) body.clear();
    return body;
}

// Requests a server must refuse, each with the code of its error reply.
struct BadRequest {
    std::string what;
    Bytes request;
    int code;
};

inline std::vector<BadRequest> BadRequests()
{
    namespace Wire = Vemra::Farcall::Wire;
    const Bytes valid = ExecuteRequest(CmdGetListProfile());
    std::vector<BadRequest> cases = {
        {"version 451", valid, Wire::RC_WRONG_VERSION},
        {"type 505", valid, Wire::RC_PROTOCOL},
        {"command id 101", valid, Wire::RC_NO_HANDLER},
        {"stream refused", valid, Wire::RC_PROTOCOL},
        {"shorter than a header", Bytes(valid.begin(), valid.begin() + 20), Wire::RC_PROTOCOL},
        {"empty", Bytes(), Wire::RC_PROTOCOL},
    };
    cases[0].request[0] = 0xC3;  // 451
    cases[1].request[4] = 0xF9;  // 505
    cases[2].request[24] = 101;
    cases[3].request[Wire::EXECUTE_HEADER_SIZE + 4] = 3;  // three names announced, none sent
    return cases;
}

// The 28-byte error reply to `bad`: its identifier (when the request held one), 200, its code.
inline void ExpectErrorReply(const BadRequest& bad, const Bytes& reply)
{
    ASSERT_EQ(reply.size(), 28U) << bad.what;
    if (bad.request.size() >= 24) {
        EXPECT_TRUE(std::equal(reply.begin(), reply.begin() + 16, bad.request.begin() + 8)) << bad.what;
    }
    EXPECT_EQ(ReadInt32(reply, 16), 200) << bad.what;
    EXPECT_EQ(ReadInt32(reply, 20), bad.code) << bad.what;
}

// The transport's debug lines, from any of its threads, while the capture lives: the sink goes
// back to the process's own at Stop or at the end of the scope, so that an assertion that ends a
// test early never leaves the transport writing into a vector that is gone.
class DebugLines {
public:
    DebugLines()
    {
        Vemra::Wirelet::SetDebugSink([this](const std::string& line) {
            std::lock_guard<std::mutex> guard(lock_);
            lines_.push_back(line);
            added_.notify_all();
        });
    }
    ~DebugLines() { Stop(); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    // Ends the capture and gives the lines it took.
    const std::vector<std::string>& Stop()
    {
        Vemra::Wirelet::SetDebugSink(nullptr);
        return lines_;
    }

    // True once a line holding `text` has come (false only after a minute: a hung server).
    bool WaitFor(const std::string& text)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return added_.wait_for(guard, std::chrono::minutes(1), [&] {
            return std::any_of(lines_.begin(), lines_.end(),
                               [&](const std::string& l) { return l.find(text) != std::string::npos; });
        });
    }

private:
    std::mutex lock_;
    std::condition_variable added_;
    std::vector<std::string> lines_;
};

}  // namespace wirelet_test
