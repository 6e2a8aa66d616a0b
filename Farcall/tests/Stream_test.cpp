// The remote-command stream: cursor bounds, strings, lists, identifiers and the profile-list
// command and result, byte for byte.
#include "Farcall/CmdGetListProfile.h"
#include "Farcall/StreamHelpers.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

using namespace Vemra::Farcall;
using Vemra::Vesk::Synch::VeskProfileInfo;
using Bytes = std::vector<unsigned char>;

// Streams an object into a buffer with eight guard bytes behind the announced size, checks that
// they survived, and returns just the announced bytes. The marker 0xEE differs from the zeros that
// empty fields produce.
template <class T>
Bytes Stream(const T& object)
{
    Bytes bytes(static_cast<std::size_t>(object.GetStreamSize()) + 8, 0xEE);
    object.ToStream(bytes.data());
    // Nothing may be written past the announced size.
    for (std::size_t i = bytes.size() - 8; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0xEE);
    bytes.resize(bytes.size() - 8);
    return bytes;
}

TEST(MemoryStream, RefusesWhatDoesNotFit)
{
    unsigned char buf[8] = {};
    // The capacity of 3 is below the array's 8 bytes, so the refusals come from the stream's own
    // bounds and not from the real end of the memory.
    MemoryStream s(buf, 3);
    EXPECT_FALSE(s.WriteInt32(1));
    EXPECT_EQ(s.Position, 0);
    EXPECT_TRUE(s.WriteBytes("ab", 2));
    // One byte is left and two are asked for; the stream writes all or nothing, so Position stays
    // at 2.
    EXPECT_FALSE(s.WriteBytes("cd", 2));
    EXPECT_EQ(s.Position, 2);
    EXPECT_EQ(s.Remaining(), 1);
    MemoryStream unbounded(buf, MemoryStream::UNBOUNDED);
    EXPECT_EQ(unbounded.Remaining(), 2147483647);
    EXPECT_TRUE(unbounded.WriteInt32(-2));
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));

    MemoryStream reader = MemoryStream::ForReading(buf, 4);
    std::int32_t v = 0;
    // Four bytes are free here, so only the read-only flag can cause this refusal.
    EXPECT_FALSE(reader.WriteInt32(5));  // a reading stream never writes
    EXPECT_TRUE(reader.ReadInt32(v));
    EXPECT_EQ(v, -2);
    // The first read used all four bytes, and the failed second one must not move Position past
    // the end.
    EXPECT_FALSE(reader.ReadInt32(v));
    EXPECT_EQ(reader.Position, 4);
}

TEST(StreamHelpers, StringsAreCountedUtf8Bytes)
{
    const std::string degree = "\xC2\xB0";  // the degree sign
    unsigned char buf[16] = {};
    MemoryStream w(buf, 16);
    ASSERT_TRUE(VemraStringToStream(degree, w));
    ASSERT_TRUE(VemraStringToStream("", w));
    // The degree sign takes 4 + 2 bytes, since the count is of bytes and not of characters, and
    // the empty string takes 4 for its count alone.
    EXPECT_EQ(w.Position, 10);
    EXPECT_EQ(Bytes(buf, buf + 10), (Bytes{2, 0, 0, 0, 0xC2, 0xB0, 0, 0, 0, 0}));
    EXPECT_EQ(VemraStringStreamSize(degree), 6);

    MemoryStream r = MemoryStream::ForReading(buf, 10);
    // Both targets start non-empty, so reading the empty string proves that old text is replaced.
    std::string a = "old";
    std::string b = "old";
    ASSERT_TRUE(VemraStringFromStream(a, r));
    ASSERT_TRUE(VemraStringFromStream(b, r));
    EXPECT_EQ(a, degree);
    EXPECT_EQ(b, "");

    // A count beyond the bytes, or negative, leaves the target and the position alone.
    const unsigned char longer[] = {5, 0, 0, 0, 'a', 'b'};
    // Read as a signed count these bytes are -1, which a check against the remaining bytes alone
    // would let through.
    const unsigned char negative[] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (auto [data, size] : {std::pair{longer, sizeof longer}, std::pair{negative, sizeof negative}}) {
        MemoryStream bad = MemoryStream::ForReading(data, static_cast<int>(size));
        std::string kept = "kept";
        EXPECT_FALSE(VemraStringFromStream(kept, bad));
        EXPECT_EQ(kept, "kept");
        EXPECT_EQ(bad.Position, 0);
    }
    // Five bytes hold the count and one of the two letters. The string is refused before the count
    // is written, so Position stays 0.
    MemoryStream tooSmall(buf, 5);
    EXPECT_FALSE(VemraStringToStream("ab", tooSmall));
    EXPECT_EQ(tooSmall.Position, 0);
}

TEST(StreamHelpers, StringVectorCountBeyondTheStream)
{
    const unsigned char data[] = {2, 0, 0, 0};
    MemoryStream r = MemoryStream::ForReading(data, 4);
    std::vector<std::string> list = {"x", "y", "z"};
    EXPECT_FALSE(VemraStringVectorFromStream(r, list));
    // The count itself could be read, so the old entries are gone even though no string followed
    // it.
    EXPECT_TRUE(list.empty());

    const unsigned char oneOfTwo[] = {2, 0, 0, 0, 1, 0, 0, 0, 'q'};
    MemoryStream partial = MemoryStream::ForReading(oneOfTwo, sizeof oneOfTwo);
    EXPECT_FALSE(VemraStringVectorFromStream(partial, list));
    EXPECT_EQ(list, (std::vector<std::string>{"q"}));  // what was read before the failure
}

TEST(StreamHelpers, ProfileListsAppendOnlyWhenComplete)
{
    std::vector<VeskProfileInfo> three = {{"a", "<x/>"}, {"b", ""}, {"", "<y/>"}};
    // The size is 4 for the list count, then 8 + 1 + 4, 8 + 1 + 0 and 8 + 0 + 4 for the entries:
    // 38 bytes in all.
    Bytes bytes(static_cast<std::size_t>(ListProfileStreamSize(three)));
    MemoryStream w(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(ListProfileToStream(w, three));
    EXPECT_EQ(w.Position, static_cast<int>(bytes.size()));

    std::vector<VeskProfileInfo> held = {{"local1", "1"}, {"local2", "2"}};
    MemoryStream r = MemoryStream::ForReading(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(ListProfileFromStream(&held, r));
    ASSERT_EQ(held.size(), 5U);
    // The two local entries keep indexes 0 and 1, so index 4 is the last of the three read.
    EXPECT_EQ(held[4], (VeskProfileInfo{"", "<y/>"}));

    // Cut inside the last entry: nothing is appended, and the caller hears of it.
    MemoryStream cut = MemoryStream::ForReading(bytes.data(), static_cast<int>(bytes.size()) - 2);
    EXPECT_FALSE(ListProfileFromStream(&held, cut));
    EXPECT_EQ(held.size(), 5U);
    EXPECT_EQ(cut.Position, 0);
    EXPECT_FALSE(ListProfileFromStream(nullptr, r));
}

TEST(StreamHelpers, IdentifierBytes)
{
    // Every byte of the identifier is different, so a swap would show: the first three fields
    // appear low byte first, the last eight bytes in their given order.
    const Vemra::Core::Uuid id(GUID{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}});
    unsigned char buf[16];
    MemoryStream w(buf, 16);
    ASSERT_TRUE(UuidToStream(id, w));
    EXPECT_EQ(Bytes(buf, buf + 16), (Bytes{4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(UuidStreamSize(id), 16);
    Vemra::Core::Uuid back;
    MemoryStream r = MemoryStream::ForReading(buf, 16);
    ASSERT_TRUE(UuidFromStream(back, r));
    EXPECT_EQ(back, id);
    MemoryStream shortStream = MemoryStream::ForReading(buf, 15);
    EXPECT_FALSE(UuidFromStream(back, shortStream));
}

TEST(CmdGetListProfile, NewObjectsStreamAsTwelveBytes)
{
    const CmdGetListProfile cmd;
    EXPECT_EQ(cmd.CommandId, 100);
    EXPECT_EQ(cmd.GetOpType(), CmdGetListProfile::OP_UNKNOWN);
    // The twelve bytes are three int32 values: the operation type, the name count and the profile
    // count. A result has its Rc in the first place.
    EXPECT_EQ(cmd.GetStreamSize(), 12);
    EXPECT_EQ(Stream(cmd), Bytes(12, 0));
    const ResultCmdGetListProfile result;
    EXPECT_EQ(result.ResultCode, 0);
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.GetStreamSize(), 12);
    EXPECT_EQ(Stream(result), Bytes(12, 0));
}

TEST(CmdGetListProfile, NameAddsCountAndBytes)
{
    CmdGetListProfile cmd;
    cmd.SetOpType(CmdGetListProfile::OP_GET_LIST_NAME);
    cmd.SetListName({"abc"});
    // The bytes are the operation type 1, one name, its length 3, its letters, and a profile count
    // of 0: 4 + 4 + 4 + 3 + 4 = 19.
    EXPECT_EQ(Stream(cmd), (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0}));
}

TEST(CmdGetListProfile, StreamSizeMatchesWhatIsWritten)
{
    struct Contents {
        int op;
        std::vector<std::string> names;
        std::vector<VeskProfileInfo> profiles;
    };
    // The rows cover empty lists, an empty name, multi-byte text, strings longer than 255 bytes,
    // whose count needs a second byte, and a negative operation type.
    const Contents table[] = {
        {0, {}, {}},
        {1, {""}, {}},
        {2, {"Furnace \xC3\xA4", "x"}, {{"p", std::string(1000, 'x')}}},
        {3, {}, {{"", ""}, {"n", "<Profile/>"}}},
        {-7, {std::string(300, 'n')}, {{"\xC2\xB0", "\xC2\xB0"}}},
    };
    for (const Contents& c : table) {
        CmdGetListProfile cmd;
        cmd.SetOpType(c.op);
        cmd.SetListName(c.names);
        cmd.SetListProfile(c.profiles);
        const Bytes bytes = Stream(cmd);
        EXPECT_EQ(static_cast<int>(bytes.size()), cmd.GetStreamSize());

        CmdGetListProfile back;
        // Reading back into a new object shows that the sizes agree and that the values survive;
        // because profiles are appended, the object must start with none.
        ASSERT_EQ(back.FromStream(bytes.data(), static_cast<int>(bytes.size())), STREAM_OK);
        EXPECT_EQ(back.GetOpType(), c.op);
        EXPECT_EQ(*back.GetListName(), c.names);
        EXPECT_EQ(*back.GetListProfile(), c.profiles);

        ResultCmdGetListProfile result;
        result.SetRc(c.op);
        result.SetListName(c.names);
        result.SetListProfile(c.profiles);
        EXPECT_EQ(Stream(result), bytes);  // the same layout with Rc for OpType
    }
}

TEST(CmdGetListProfile, ShortOrInconsistentStreamsAreRefusedAndChangeNothing)
{
    ResultCmdGetListProfile source;
    source.SetRc(8);
    source.SetListName({"one", "two"});
    source.SetListProfile({{"p", "<x/>"}});
    // The stream is 39 bytes: Rc 4, name count 4, two names of 4 + 3, profile count 4, and one
    // profile of 8 + 1 + 4.
    const Bytes bytes = Stream(source);

    ResultCmdGetListProfile target;
    target.SetListName({"mine"});
    target.SetListProfile({{"local", "<kept/>"}});
    // Every shorter length is tried, from 0 to 38, so the cuts fall inside each count and each
    // string as well as between them.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_EQ(target.FromStream(bytes.data(), static_cast<int>(cut)), STREAM_INVALID) << cut;
    Bytes longer = bytes;
    // One byte too many is refused too: the fields must use up the stream exactly.
    longer.push_back(0);
    EXPECT_EQ(target.FromStream(longer.data(), static_cast<int>(longer.size())), STREAM_INVALID);
    Bytes corrupt = bytes;
    // Offset 4 is the low byte of the name count, right behind Rc. Sixty-four names would need at
    // least 256 bytes for their counts alone, far more than the stream has.
    corrupt[4] = 0x40;  // name count 64
    EXPECT_EQ(target.FromStream(corrupt.data(), static_cast<int>(corrupt.size())), STREAM_INVALID);
    EXPECT_EQ(target.FromStream(nullptr, 12), STREAM_INVALID);
    // All the refused streams went into the same target, so checking it once here shows that none
    // of them left a trace.
    EXPECT_EQ(target.GetRc(), 0);
    EXPECT_EQ(*target.GetListName(), std::vector<std::string>{"mine"});
    EXPECT_EQ(target.GetListProfile()->size(), 1U);

    // A sound stream: names replace, profiles are appended.
    ASSERT_EQ(target.FromStream(bytes.data(), static_cast<int>(bytes.size())), STREAM_OK);
    EXPECT_EQ(target.GetRc(), 8);
    EXPECT_EQ(*target.GetListName(), (std::vector<std::string>{"one", "two"}));
    // One local profile was held and one was read, which makes two; the name "mine" was replaced
    // instead of kept.
    EXPECT_EQ(target.GetListProfile()->size(), 2U);
}

TEST(CmdGetListProfile, IdentifiersAndCopies)
{
    CmdGetListProfile a;
    const CmdGetListProfile b;
    // Each new object gets its own non-zero identifier, while a copy keeps the identifier of its
    // source.
    EXPECT_NE(a.CommandUuid, b.CommandUuid);
    EXPECT_NE(a.CommandUuid, GUID{});
    a.SetListName({"n"});
    CmdGetListProfile copy(a);
    EXPECT_EQ(copy.CommandUuid, a.CommandUuid);
    // Emptying the source after the copy shows that the two do not share their name list.
    a.SetListName({});
    EXPECT_EQ(*copy.GetListName(), std::vector<std::string>{"n"});
    // Assigning an object to itself must keep its names, which an assignment that clears the
    // target first would lose.
    copy = std::as_const(copy);  // self-assignment
    EXPECT_EQ(copy.GetListName()->size(), 1U);
    copy = b;
    EXPECT_EQ(copy.CommandUuid, b.CommandUuid);
    EXPECT_TRUE(copy.GetListName()->empty());

    ResultCmdGetListProfile r;
    // These values differ from the 0 and 200 of a new result, so a copy that left a field at its
    // default would be noticed.
    r.ResultCode = 11;
    r.Status = 210;
    r.CommandUuid = a.CommandUuid;
    r.SetRc(8);
    ResultCmdGetListProfile rc(r);
    EXPECT_EQ(rc.ResultCode, 11);
    EXPECT_EQ(rc.Status, 210);
    EXPECT_EQ(rc.CommandUuid, a.CommandUuid);
    EXPECT_EQ(rc.GetRc(), 8);
    rc = std::as_const(rc);  // self-assignment
    EXPECT_EQ(rc.GetRc(), 8);
}

}  // namespace
