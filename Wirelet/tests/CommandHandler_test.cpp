// Server-side dispatch without sockets: request checks, synchronous and asynchronous handlers,
// the result list and what becomes of commands and results.
#include "TestHandlers.h"
#include "Wirelet/CommandHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <type_traits>
#include <thread>

namespace {

using namespace wirelet_test;
using namespace Vemra::Farcall;
using Vemra::Wirelet::CommandHandler;

// Keeps HandleRequest's own return apart from the answer in `bytes`: a refused request still
// returns 0 and carries its code in the bytes. The -1 start value cannot pass for that 0.
struct Reply {
    int rc = -1;
    Bytes bytes;
};

// The default peer is the text that SynchronousHandlerAnswersWithItsResult expects the handler to
// have seen, so the two must change together.
Reply Handle(CommandHandler& dispatcher, const Bytes& request, const std::string& peer = "10.1.2.3")
{
    Reply r;
    r.rc = dispatcher.HandleRequest(request.data(), request.size(), peer, &r.bytes);
    return r;
}

// Polls the dispatcher until the command's result is there (bounded).
ResultCmdGetListProfile PollUntilDone(CommandHandler& dispatcher, const Cmd& command, int* code)
{
    ResultCmdGetListProfile result;
    // Only a hung worker takes a minute.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Asks at least once. On time-out the last reply's status and code stand, so callers check
    // what they got. A collected result is gone: a second call for the same command would poll for
    // the full minute.
    do {
        const Reply r = Handle(dispatcher, Wire::EncodePollRequest(command.CommandUuid));
        *code = Wire::DecodeReply(r.bytes.data(), r.bytes.size(), result);
        // The status ends the loop, not the code: a command that failed is done too, and brings a
        // non-zero code such as 8.
        if (result.Status == Wire::STATUS_DONE) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < giveUp);
    return result;
}

TEST(CommandHandler, RequestChecksAnswerWithTheirCode)
{
    CommandHandler dispatcher;
    EchoHandler echo;
    dispatcher.RegisterHandler(&echo);
    for (const BadRequest& bad : BadRequests()) {
        const Reply r = Handle(dispatcher, bad.request);
        EXPECT_EQ(r.rc, 0) << bad.what;
        ExpectErrorReply(bad, r.bytes);
    }
}

TEST(CommandHandler, SynchronousHandlerAnswersWithItsResult)
{
    CommandHandler dispatcher;
    EchoHandler echo;
    dispatcher.RegisterHandler(&echo);
    CmdGetListProfile command;
    command.SetOpType(2);
    command.SetListName({"a", "b", "c"});
    const Reply r = Handle(dispatcher, ExecuteRequest(command));
    ResultCmdGetListProfile result;
    ASSERT_EQ(Wire::DecodeReply(r.bytes.data(), r.bytes.size(), result), 0);
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.CommandUuid, command.CommandUuid);
    // The echo adds 1000 to the OpType, so 2 gives 1002, and it returns the names in reverse
    // order.
    EXPECT_EQ(result.GetRc(), 1002);
    EXPECT_EQ(*result.GetListName(), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(echo.Implementation().lastPeer, "10.1.2.3");
}

TEST(CommandHandler, FailingHandlerGivesItsCodeAndEverythingBack)
{
    CommandHandler dispatcher;
    // Fails with code 8. Its counters stand at 0 again once the commands and results it made have
    // been given back.
    CountingHandler failing(8);
    dispatcher.RegisterHandler(&failing);
    CmdGetListProfile command;
    const Reply r = Handle(dispatcher, ExecuteRequest(command));
    ASSERT_EQ(r.bytes.size(), 28U);
    // The status is read at byte 16 and the code at byte 20. The status is 200 although the
    // handler failed; the failure shows in the code alone.
    EXPECT_EQ(ReadInt32(r.bytes, 16), 200);
    EXPECT_EQ(ReadInt32(r.bytes, 20), 8);
    EXPECT_EQ(failing.commands, 0);
    EXPECT_EQ(failing.results, 0);

    // A refused stream gives the command back as well.
    Bytes corrupt = ExecuteRequest(command);
    // The header stays intact, so the refusal comes from reading the command's stream, when there
    // is already a command to give back.
    corrupt[Wire::EXECUTE_HEADER_SIZE + 4] = 9;
    EXPECT_EQ(ReadInt32(Handle(dispatcher, corrupt).bytes, 20), 5);
    EXPECT_EQ(failing.commands, 0);
}

TEST(Handler, OwnedThroughTheInterfaceIsDestroyedWhole)
{
    static_assert(std::has_virtual_destructor_v<Handler>);
    // Without the virtual destructor the helper's implementation would leak here.
    std::unique_ptr<Handler> owned = std::make_unique<EchoHandler>();
    EXPECT_EQ(owned->GetCmdId(), 100);
    EXPECT_FALSE(owned->IsAsynch());
    const CmdGetListProfile command;
    Result* result = nullptr;
    EXPECT_EQ(owned->Execute(&command, &result), 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->CommandUuid, command.CommandUuid);
    // The result goes back through the handler that made it, so this must come before `owned` is
    // destroyed.
    owned->DestroyResult(result);

    // A command of another type is refused, and nothing is made.
    struct Other : StreamCmd {
        using StreamCmd::FromStream;
        using StreamCmd::ToStream;
        // Built with 100, the same number EchoHandler reports as its command id, so the number
        // alone cannot be the reason for the refusal.
        Other() : StreamCmd(100) {}
        int GetStreamSize() const override { return 0; }
        bool ToStream(MemoryStream&) const override { return true; }
        bool FromStream(MemoryStream&) override { return true; }
    } other;
    // The pointer still holds the destroyed result; without this reset the null check below would
    // test a stale value.
    result = nullptr;
    EXPECT_EQ(owned->Execute(&other, &result), 5);
    EXPECT_EQ(result, nullptr);
}

TEST(CommandHandler, LaterRegistrationReplacesTheEarlier)
{
    CommandHandler dispatcher;
    CountingHandler first(8);
    EchoHandler second;
    dispatcher.RegisterHandler(&first);
    dispatcher.RegisterHandler(&second);
    CmdGetListProfile command;
    const Reply r = Handle(dispatcher, ExecuteRequest(command));
    ResultCmdGetListProfile result;
    EXPECT_EQ(Wire::DecodeReply(r.bytes.data(), r.bytes.size(), result), 0);
    // The OpType is left unset and counts as 0, so 1000 is the echo's answer; the first handler
    // would have given code 8.
    EXPECT_EQ(result.GetRc(), 1000);
    EXPECT_EQ(first.commands + first.results, 0);
}

TEST(CommandHandler, AsynchronousCommandIsPendingThenDoneOnce)
{
    CommandHandler dispatcher;
    // Holds its commands until Open(), so the pending replies checked below do not depend on how
    // fast a worker is.
    GatedHandler gated;
    dispatcher.RegisterHandler(&gated);
    ASSERT_EQ(dispatcher.Start(), 0);

    CmdGetListProfile first;
    first.SetListName({"first"});
    CmdGetListProfile second;
    second.SetListName({"second"});
    for (const CmdGetListProfile* c : {&first, &second}) {
        const Reply r = Handle(dispatcher, ExecuteRequest(*c));
        EXPECT_EQ(r.bytes, Wire::EncodeStatusReply(c->CommandUuid, Wire::STATUS_PENDING, 0));
    }
    // Not run yet: a poll is pending, as is one for an identifier never seen.
    EXPECT_EQ(Handle(dispatcher, Wire::EncodePollRequest(first.CommandUuid)).bytes,
              Wire::EncodeStatusReply(first.CommandUuid, Wire::STATUS_PENDING, 0));
    const GUID unknown{1, 2, 3, {4}};
    // A caller cannot tell a wrong identifier from a command still waiting, so its polling needs a
    // limit of its own, as PollUntilDone has.
    EXPECT_EQ(Handle(dispatcher, Wire::EncodePollRequest(unknown)).bytes,
              Wire::EncodeStatusReply(unknown, Wire::STATUS_PENDING, 0));

    gated.Implementation().Open();
    // Collected in the other order than they ran.
    int code = -1;
    // Taking the second result first shows that results are found by identifier, not by their
    // place in the list.
    ResultCmdGetListProfile two = PollUntilDone(dispatcher, second, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(*two.GetListName(), std::vector<std::string>{"second"});
    ResultCmdGetListProfile one = PollUntilDone(dispatcher, first, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(one.CommandUuid, first.CommandUuid);
    EXPECT_EQ(*one.GetListName(), std::vector<std::string>{"first"});

    // Collected once: the next poll is pending again.
    ResultCmdGetListProfile again;
    // Polls directly, since PollUntilDone would wait out its minute for a result that no longer
    // comes.
    const Reply r = Handle(dispatcher, Wire::EncodePollRequest(first.CommandUuid));
    EXPECT_EQ(Wire::DecodeReply(r.bytes.data(), r.bytes.size(), again), 0);
    EXPECT_EQ(again.Status, Wire::STATUS_PENDING);
    EXPECT_EQ(dispatcher.Stop(), 0);
}

TEST(CommandHandler, AsynchronousFailureReachesThePollAsItsCode)
{
    CommandHandler dispatcher;
    GatedHandler gated;
    gated.Implementation().Open();
    dispatcher.RegisterHandler(&gated);
    ASSERT_EQ(dispatcher.Start(), 0);
    CmdGetListProfile command;
    command.SetOpType(8);
    // The immediate reply is dropped: the handler's failure is looked for in the poll.
    Handle(dispatcher, ExecuteRequest(command));
    int code = -1;
    const ResultCmdGetListProfile result = PollUntilDone(dispatcher, command, &code);
    EXPECT_EQ(code, 8);
    EXPECT_EQ(result.ResultCode, 8);
    EXPECT_TRUE(result.GetListName()->empty());
    dispatcher.Stop();
}

TEST(CommandHandler, StopGivesBackQueuedCommandsAndUncollectedResults)
{
    // Declared outside the block so that it outlives the dispatcher, which still gives commands
    // back to it while being destroyed.
    GatedHandler gated;
    {
        CommandHandler dispatcher;
        dispatcher.RegisterHandler(&gated);
        ASSERT_EQ(dispatcher.Start(), 0);
        gated.Implementation().Open();
        CmdGetListProfile ran;
        Handle(dispatcher, ExecuteRequest(ran));
        // Only a hung worker takes a minute.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Stopping before the worker has run the command could leave it queued, and there would be
        // no uncollected result to give back.
        while (gated.Implementation().runs == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(gated.Implementation().runs, 1);
        EXPECT_EQ(dispatcher.Stop(), 0);
        // Queued with no worker running: never run, given back when the dispatcher goes.
        CmdGetListProfile queued;
        EXPECT_EQ(ReadInt32(Handle(dispatcher, ExecuteRequest(queued)).bytes, 16), Wire::STATUS_PENDING);
    }
    EXPECT_EQ(gated.Implementation().runs, 1);  // the sanitizer reports anything not given back
}

}  // namespace
