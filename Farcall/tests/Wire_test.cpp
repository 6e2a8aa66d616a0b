// The wire protocol's bytes: frames, requests and replies against golden bytes, and the checks
// a receiver makes.
#include "Farcall/CmdGetListProfile.h"
#include "Farcall/Wire.h"

#include <gtest/gtest.h>

namespace {

using namespace Vemra::Farcall;
using Bytes = std::vector<unsigned char>;

// The GUID's bytes all differ, so a field written in the wrong order or place shows up in the byte
// comparisons below.
const GUID kId{0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
// The first three GUID fields travel low byte first (0x11223344 becomes 44 33 22 11, 0x5566
// becomes 66 55), while the last eight bytes keep their order.
const Bytes kIdBytes = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77,
                        0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};

// Joins the pieces of an expected message in the order given, so a golden value reads as its field
// list; an empty piece adds nothing.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Four bytes, lowest first, built by shifts so the result does not depend on the machine's byte
// order: 450 is 0x1C2 and gives C2 01 00 00. The value goes through unsigned, so a negative one
// keeps its bit pattern.
Bytes Int(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u >> 16),
            static_cast<unsigned char>(u >> 24)};
}

TEST(Wire, ExecuteRequestGoldenBytes)
{
    CmdGetListProfile cmd;
    cmd.CommandUuid = kId;
    Bytes body;
    ASSERT_EQ(Wire::EncodeExecuteRequest(cmd, &body), Wire::RC_SUCCESS);
    // Version 450, type 500, id and command id 100 make a 28-byte header. The empty command's
    // stream is 12 zero bytes and the trailer 8, which gives 28 + 12 + 8 = 48.
    const Bytes expected = Concat({Int(450), Int(500), kIdBytes, Int(100), Bytes(12, 0), Bytes(8, 0)});
    EXPECT_EQ(body.size(), 48U);
    EXPECT_EQ(body, expected);
    // The frame prefix counts the body only, not its own four bytes: 48, not 52.
    EXPECT_EQ(Wire::Frame(body), Concat({Int(48), expected}));

    Wire::Request request;
    // Receiving takes two steps: DecodeRequest checks the header and finds the extent of the
    // stream, then ReadCommand parses that stream into a command object. A body can pass the first
    // step and fail the second.
    ASSERT_EQ(Wire::DecodeRequest(body.data(), body.size(), &request), Wire::RC_SUCCESS);
    EXPECT_EQ(request.type, Wire::REQUEST_EXECUTE);
    EXPECT_EQ(request.id, kId);
    EXPECT_EQ(request.commandId, 100);
    EXPECT_EQ(request.streamSize, 12);
    CmdGetListProfile received;
    ASSERT_EQ(Wire::ReadCommand(request, received), Wire::RC_SUCCESS);
    EXPECT_EQ(received.CommandUuid, kId);
}

TEST(Wire, ResultReplyGoldenBytes)
{
    ResultCmdGetListProfile result;
    result.CommandUuid = kId;
    Bytes body;
    ASSERT_EQ(Wire::EncodeResultReply(result, &body), Wire::RC_SUCCESS);
    // The reply header is the id, status 200 and result code 0, 24 bytes. With a 12-byte stream
    // and a 4-byte trailer the body comes to 40.
    const Bytes expected = Concat({kIdBytes, Int(200), Int(0), Bytes(12, 0), Bytes(4, 0)});
    EXPECT_EQ(body.size(), 40U);
    EXPECT_EQ(body, expected);

    ResultCmdGetListProfile received;
    // Cleared first, so the 200 checked below can only have come from the reply.
    received.Status = 0;
    EXPECT_EQ(Wire::DecodeReply(body.data(), body.size(), received), Wire::RC_SUCCESS);
    EXPECT_EQ(received.CommandUuid, kId);
    EXPECT_EQ(received.Status, 200);
}

TEST(Wire, ListsTravelBothWays)
{
    CmdGetListProfile cmd;
    cmd.SetOpType(CmdGetListProfile::OP_SET_LIST_PROFILE);
    // The degree sign is two UTF-8 bytes above 0x7F; they must come through unchanged.
    cmd.SetListProfile({{"Ofen \xC2\xB0", "<Profile/>"}});
    Bytes body;
    ASSERT_EQ(Wire::EncodeExecuteRequest(cmd, &body), Wire::RC_SUCCESS);
    // 36 is everything around the stream: the 28-byte header and the 8-byte trailer.
    EXPECT_EQ(body.size(), static_cast<std::size_t>(36 + cmd.GetStreamSize()));
    Wire::Request request;
    ASSERT_EQ(Wire::DecodeRequest(body.data(), body.size(), &request), Wire::RC_SUCCESS);
    CmdGetListProfile received;
    ASSERT_EQ(Wire::ReadCommand(request, received), Wire::RC_SUCCESS);
    EXPECT_EQ(received.GetOpType(), 3);
    EXPECT_EQ(*received.GetListProfile(), *cmd.GetListProfile());
    EXPECT_EQ(received.CommandUuid, cmd.CommandUuid);

    ResultCmdGetListProfile result;
    result.SetListName({"a", "b"});
    // The body still holds the request here; the encoder has to replace those contents, not append
    // to them, or the decoding below would start at the old bytes.
    ASSERT_EQ(Wire::EncodeResultReply(result, &body), Wire::RC_SUCCESS);
    ResultCmdGetListProfile back;
    ASSERT_EQ(Wire::DecodeReply(body.data(), body.size(), back), 0);
    EXPECT_EQ(*back.GetListName(), (std::vector<std::string>{"a", "b"}));
}

TEST(Wire, CorruptInnerCountIsRefused)
{
    ResultCmdGetListProfile result;
    result.CommandUuid = kId;
    result.SetListName({"a", "b"});
    result.SetListProfile({{"p", "<x/>"}});
    Bytes body;
    ASSERT_EQ(Wire::EncodeResultReply(result, &body), Wire::RC_SUCCESS);
    // The stream starts with a four-byte value ahead of the name count, so the count lies 4 bytes
    // into it; the first name's length follows directly after the count.
    const std::size_t nameCount = Wire::REPLY_HEADER_SIZE + 4;
    const std::size_t firstLength = nameCount + 4;
    // Each pair changes one byte: 0x7F as the low count byte announces 127 names instead of two,
    // 0xF0 claims a first name of 240 bytes, and 0x80 in the top byte of that length sets its sign
    // bit. Each one points past the end of the stream or makes the length negative.
    for (const auto& [offset, value] : {std::pair{nameCount, 0x7FU}, std::pair{firstLength, 0xF0U},
                                        std::pair{firstLength + 3, 0x80U}}) {
        Bytes corrupt = body;
        corrupt[offset] = static_cast<unsigned char>(value);
        ResultCmdGetListProfile received;
        // The receiver already holds one profile, and must still hold one after the reply is
        // refused.
        received.SetListProfile({{"local", "<kept/>"}});
        EXPECT_EQ(Wire::DecodeReply(corrupt.data(), corrupt.size(), received), Wire::RC_PROTOCOL) << offset;
        EXPECT_EQ(received.GetListProfile()->size(), 1U);
    }

    CmdGetListProfile cmd;
    cmd.SetListName({"x"});
    ASSERT_EQ(Wire::EncodeExecuteRequest(cmd, &body), Wire::RC_SUCCESS);
    body[Wire::EXECUTE_HEADER_SIZE + 4] = 9;  // nine names announced, one sent
    Wire::Request request;
    // This step still succeeds because the header and overall size are sound; only ReadCommand
    // looks at the counts inside the stream.
    ASSERT_EQ(Wire::DecodeRequest(body.data(), body.size(), &request), Wire::RC_SUCCESS);
    CmdGetListProfile received;
    EXPECT_EQ(Wire::ReadCommand(request, received), Wire::RC_PROTOCOL);
}

TEST(Wire, RequestChecks)
{
    Bytes poll = Wire::EncodePollRequest(kId);
    // A poll has no command id or stream: version, type 510, id and a 4-byte trailer, 28 bytes in
    // all.
    EXPECT_EQ(poll, Concat({Int(450), Int(510), kIdBytes, Bytes(4, 0)}));
    Wire::Request request;
    EXPECT_EQ(Wire::DecodeRequest(poll.data(), poll.size(), &request), Wire::RC_SUCCESS);
    EXPECT_EQ(request.type, Wire::REQUEST_GET_RESULT);
    EXPECT_EQ(request.id, kId);

    Bytes wrongVersion = poll;
    // 450 is 0x1C2, so raising its low byte from C2 to C3 changes the version and nothing else.
    wrongVersion[0] = 0xC3;  // 451
    EXPECT_EQ(Wire::DecodeRequest(wrongVersion.data(), wrongVersion.size(), &request), Wire::RC_WRONG_VERSION);
    EXPECT_EQ(request.id, kId);  // for the error reply
    // The error reply pairs status 200 (done) with the code, here 21, and has no stream between
    // header and trailer.
    EXPECT_EQ(Wire::EncodeStatusReply(request.id, Wire::STATUS_DONE, Wire::RC_WRONG_VERSION),
              Concat({kIdBytes, Int(200), Int(21), Bytes(4, 0)}));

    // Apart from type 505, which is neither 500 nor 510, this is a well-formed poll, so only the
    // type can cause the refusal.
    Bytes wrongType = Concat({Int(450), Int(505), kIdBytes, Bytes(4, 0)});
    EXPECT_EQ(Wire::DecodeRequest(wrongType.data(), wrongType.size(), &request), Wire::RC_PROTOCOL);
    // One byte short of the 28 a poll needs; the next check leaves only the version field.
    EXPECT_EQ(Wire::DecodeRequest(poll.data(), 27, &request), Wire::RC_PROTOCOL);
    EXPECT_EQ(Wire::DecodeRequest(poll.data(), 4, &request), Wire::RC_PROTOCOL);
    // The header is complete, but 7 bytes cannot hold the 8-byte trailer, even with an empty
    // stream.
    Bytes shortExecute = Concat({Int(450), Int(500), kIdBytes, Int(100), Bytes(7, 0)});
    EXPECT_EQ(Wire::DecodeRequest(shortExecute.data(), shortExecute.size(), &request), Wire::RC_PROTOCOL);

    // A request for another command id does not fill this command.
    CmdGetListProfile cmd;
    Bytes body;
    ASSERT_EQ(Wire::EncodeExecuteRequest(cmd, &body), Wire::RC_SUCCESS);
    // Offset 24 is the low byte of the command id, after version (4), type (4) and id (16).
    body[24] = 101;
    ASSERT_EQ(Wire::DecodeRequest(body.data(), body.size(), &request), Wire::RC_SUCCESS);
    EXPECT_EQ(request.commandId, 101);
    EXPECT_EQ(Wire::ReadCommand(request, cmd), Wire::RC_PROTOCOL);
}

TEST(Wire, FrameLengthLimit)
{
    struct Case {
        std::uint32_t length;
        // The limit is 3 * 1024 * 1024 = 3145728 and is itself allowed; one more is refused. The
        // last two lengths would be negative as signed numbers and pass a signed comparison with
        // the limit, so they check that the length is treated as unsigned.
        int rc;
    } cases[] = {{0, 0}, {3145728, 0}, {3145729, 5}, {0x80000000U, 5}, {0xFFFFFFFFU, 5}};
    for (const Case& c : cases) {
        const Bytes prefix = Int(static_cast<std::int32_t>(c.length));
        // 77 is a marker: a refused prefix must leave the caller's length untouched.
        std::uint32_t length = 77;
        EXPECT_EQ(Wire::ReadFrameLength(prefix.data(), &length), c.rc) << c.length;
        EXPECT_EQ(length, c.rc == 0 ? c.length : 77U);
    }
    // Contents that would not fit a frame are not encoded.
    CmdGetListProfile big;
    // The name alone is as long as the largest frame, so the header, counts and trailer around it
    // push the body over the limit.
    big.SetListName({std::string(3145728, 'x')});
    Bytes body;
    EXPECT_EQ(Wire::EncodeExecuteRequest(big, &body), Wire::RC_PROTOCOL);
}

TEST(Wire, StatusReplies)
{
    const Bytes pending = Wire::EncodeStatusReply(kId, Wire::STATUS_PENDING, 0);
    EXPECT_EQ(pending, Concat({kIdBytes, Int(210), Int(0), Bytes(4, 0)}));
    ResultCmdGetListProfile result;
    // The return value is the reply's result code, not its status: a pending reply decodes to 0,
    // and the caller must look at Status to see that no result has arrived yet.
    EXPECT_EQ(Wire::DecodeReply(pending.data(), pending.size(), result), 0);
    EXPECT_EQ(result.Status, 210);
    EXPECT_EQ(result.CommandUuid, kId);

    const Bytes error = Wire::EncodeStatusReply(kId, Wire::STATUS_DONE, Wire::RC_NO_HANDLER);
    EXPECT_EQ(Wire::DecodeReply(error.data(), error.size(), result), 11);
    EXPECT_EQ(result.ResultCode, 11);
    EXPECT_EQ(result.Status, 200);
    // One byte less than the 24-byte header.
    EXPECT_EQ(Wire::DecodeReply(error.data(), 23, result), Wire::RC_PROTOCOL);

    // A done reply with code 0 needs its stream and trailer.
    const Bytes headerOnly = Concat({kIdBytes, Int(200), Int(0)});
    EXPECT_EQ(Wire::DecodeReply(headerOnly.data(), headerOnly.size(), result), Wire::RC_PROTOCOL);
}

// A result that keeps its written stream is sent as the very bytes it would write, its stream
// shared by every result that takes its contents; a change afterwards is that object's own.
TEST(Wire, AKeptStreamGoesOutAsTheBytesWrittenAndAChangeAfterwardsIsTheObjectsOwn)
{
    ResultCmdGetListProfile plain;
    plain.CommandUuid = kId;
    plain.SetRc(0);
    plain.SetListName({"a"});
    // The second text is longer than 65535 bytes, so its length needs more than two bytes on the
    // wire.
    plain.SetListProfile({{"Oven 1", "<Profile>1</Profile>"}, {"Oven 2", std::string(70000, 'x')}});
    Bytes expected;
    ASSERT_EQ(Wire::EncodeResultReply(plain, &expected), Wire::RC_SUCCESS);
    EXPECT_EQ(plain.SharedStream(), nullptr);

    ResultCmdGetListProfile kept = plain;
    // Keep works on the copy, so plain stays without a kept stream and serves as the reference for
    // the expected bytes.
    ASSERT_TRUE(kept.Keep());
    ResultCmdGetListProfile taker;
    // The id is set separately because it belongs to the reply header, not to the shared contents.
    taker.CommandUuid = kId;
    taker.ShareContents(kept);
    ASSERT_NE(kept.SharedStream(), nullptr);
    EXPECT_EQ(taker.SharedStream(), kept.SharedStream());  // one stream, not a copy
    EXPECT_EQ(*taker.GetListProfile(), *plain.GetListProfile());
    EXPECT_EQ(*taker.GetListName(), *plain.GetListName());

    Wire::ReplyParts parts;
    ASSERT_EQ(Wire::EncodeResultReply(taker, &parts), Wire::RC_SUCCESS);
    EXPECT_EQ(parts.shared, kept.SharedStream());
    // Only the header is the reply's own head; the contents are referred to through parts.shared,
    // and Take joins the pieces into the same body the plain result gives.
    EXPECT_EQ(parts.head.size(), static_cast<std::size_t>(Wire::REPLY_HEADER_SIZE));
    EXPECT_EQ(parts.Size(), expected.size());
    EXPECT_EQ(parts.Take(), expected);
    Bytes whole;
    ASSERT_EQ(Wire::EncodeResultReply(taker, &whole), Wire::RC_SUCCESS);
    EXPECT_EQ(whole, expected);

    // Each change is the changed object's alone: the kept stream and its other holders stay.
    const struct {
        const char* what;
        void (*change)(ResultCmdGetListProfile&);
    } changes[] = {
        {"Rc", [](ResultCmdGetListProfile& r) { r.SetRc(8); }},
        {"names", [](ResultCmdGetListProfile& r) { r.SetListName({}); }},
        {"profiles", [](ResultCmdGetListProfile& r) { r.SetListProfile({}); }},
    };
    for (const auto& c : changes) {
        ResultCmdGetListProfile changed;
        changed.CommandUuid = kId;
        changed.ShareContents(kept);
        c.change(changed);
        EXPECT_EQ(changed.SharedStream(), nullptr) << c.what;
        // The same change is made to a result that never shared anything, so the two encodings
        // must agree.
        ResultCmdGetListProfile expectedChange = plain;
        c.change(expectedChange);
        Bytes mine;
        Bytes theirs;
        ASSERT_EQ(Wire::EncodeResultReply(changed, &mine), Wire::RC_SUCCESS);
        ASSERT_EQ(Wire::EncodeResultReply(expectedChange, &theirs), Wire::RC_SUCCESS);
        EXPECT_EQ(mine, theirs) << c.what;
        Bytes still;
        // Encoding the other holder again after each change shows that the shared stream was not
        // written to.
        ASSERT_EQ(Wire::EncodeResultReply(taker, &still), Wire::RC_SUCCESS);
        EXPECT_EQ(still, expected) << c.what;
    }
    // Setting the Rc it has keeps the stream shared.
    taker.SetRc(0);
    EXPECT_EQ(taker.SharedStream(), kept.SharedStream());
}

// A selection of kept profiles goes out as the bytes a result holding just those profiles would
// write, made of spans of the one kept stream (profiles next to each other as one span), whether
// sent in parts, taken whole or written through its stream; it holds no copy of a profile.
TEST(Wire, ASelectionOfKeptProfilesGoesOutAsTheBytesOfThoseProfilesWrittenAlone)
{
    const std::vector<Vemra::Vesk::Synch::VeskProfileInfo> profiles = {
        {"Oven 0", "<Profile>0</Profile>"}, {"Oven 1", std::string(70000, 'x')}, {"Oven 2", ""},
        {"Oven 3", "<Profile>3</Profile>"}, {"Oven 4", "<Profile>four</Profile>"}};
    ResultCmdGetListProfile kept;
    kept.SetRc(0);
    kept.SetListName({"names are not selected"});
    kept.SetListProfile(profiles);
    ASSERT_TRUE(kept.Keep());

    const struct {
        std::vector<std::size_t> picked;
        std::size_t spans;
    } cases[] = {
        {{0, 1, 2, 3, 4}, 1}, {{1, 2}, 1}, {{0, 2, 3}, 2}, {{4, 0}, 2}, {{3}, 1}, {{}, 1}, {{1, 1}, 2},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const std::size_t i : c.picked) what += std::to_string(i) + " ";
        ResultCmdGetListProfile alone;
        alone.CommandUuid = kId;
        alone.SetRc(0);
        std::vector<Vemra::Vesk::Synch::VeskProfileInfo> asked;
        for (const std::size_t i : c.picked) asked.push_back(profiles[i]);
        alone.SetListProfile(asked);
        Bytes expected;
        ASSERT_EQ(Wire::EncodeResultReply(alone, &expected), Wire::RC_SUCCESS);

        ResultCmdGetListProfile selected;
        selected.CommandUuid = kId;
        ASSERT_TRUE(selected.Select(kept, c.picked)) << what;
        EXPECT_EQ(selected.SharedStream(), kept.SharedStream()) << what;
        EXPECT_EQ(selected.GetStreamSize(), alone.GetStreamSize()) << what;
        Wire::ReplyParts parts;
        ASSERT_EQ(Wire::EncodeResultReply(selected, &parts), Wire::RC_SUCCESS) << what;
        EXPECT_EQ(parts.shared, kept.SharedStream()) << what;
        EXPECT_EQ(parts.spans.size(), c.spans) << what;
        // Profile 1 alone is 70000 bytes, so a selection that copied it could not stay below this
        // bound.
        EXPECT_LT(parts.OwnBytes(), 200u) << what;
        EXPECT_EQ(parts.Size(), expected.size()) << what;
        EXPECT_EQ(parts.Take(), expected) << what;
        // Through the stream it writes, and as the lists it shows.
        Bytes written(static_cast<std::size_t>(selected.GetStreamSize()));
        selected.ToStream(written.data());
        Bytes aloneWritten(static_cast<std::size_t>(alone.GetStreamSize()));
        alone.ToStream(aloneWritten.data());
        EXPECT_EQ(written, aloneWritten) << what;
        EXPECT_EQ(*selected.GetListProfile(), asked) << what;
        EXPECT_TRUE(selected.GetListName()->empty()) << what;
        // A change makes the object's own lists from the selection.
        ResultCmdGetListProfile changed;
        changed.CommandUuid = kId;
        ASSERT_TRUE(changed.Select(kept, c.picked));
        changed.SetRc(8);
        // The reference changes only now, after its bytes with code 0 have been compared; moved
        // earlier, this would spoil those comparisons.
        alone.SetRc(8);
        EXPECT_EQ(changed.SharedStream(), nullptr) << what;
        Bytes mine;
        Bytes theirs;
        ASSERT_EQ(Wire::EncodeResultReply(changed, &mine), Wire::RC_SUCCESS);
        ASSERT_EQ(Wire::EncodeResultReply(alone, &theirs), Wire::RC_SUCCESS);
        EXPECT_EQ(mine, theirs) << what;
    }

    // Only kept lists, not a selection itself, and only their profiles can be selected.
    ResultCmdGetListProfile plain;
    plain.SetListProfile(profiles);
    ResultCmdGetListProfile selected;
    EXPECT_FALSE(selected.Select(plain, {0}));
    // There are five profiles, so index 5 is the first one out of range.
    EXPECT_FALSE(selected.Select(kept, {5}));
    // The two refusals before this must leave the object usable for a valid selection.
    ASSERT_TRUE(selected.Select(kept, {1}));
    ResultCmdGetListProfile again;
    EXPECT_FALSE(again.Select(selected, {0}));
    EXPECT_EQ(again.SharedStream(), nullptr);
}

}  // namespace
