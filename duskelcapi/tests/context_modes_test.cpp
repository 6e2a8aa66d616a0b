// Context modes at the wire level: messages carried by items under each message rule, the
// history summary.
#include "server_test_support.h"

using namespace duskel;
using namespace duskel::servertest;

namespace {

// 30 samples; after samples 3, 4 and 5 a message whose single raw byte is its sample number.
void WriteWithMessages(const std::string& folder)
{
    qw::Writer w(OnePointOptions());
    qw::State s;
    s.values = {0.0};
    w.Begin(s);
    for (int k = 1; k <= 30; ++k) {
        s.values = {static_cast<double>(k)};
        w.Sample(s);
        if (k >= 3 && k <= 5) {
            w.Message({0, 4, 0, static_cast<std::uint8_t>('0' + k), 0, 0}, static_cast<std::uint32_t>(k));
        }
    }
    w.Finish();
    EXPECT_TRUE(w.Save(folder + "/" + qw::FileName("T", 0x1234, 0, 1, 0)));
}

struct MessageGroup {
    ScratchFolder folder;
    WireClient client;
    MessageGroup()
    {
        WriteWithMessages(folder.Path());
        EXPECT_EQ(client.SetFolder(folder.Path()), 0);
        EXPECT_EQ(client.SelectInstrument(0x1234), 0);
    }
    // Opens, reads forward over the first ten seconds in one item, returns the categories of the
    // messages the item carries.
    std::vector<std::int32_t> FirstTenSeconds(std::uint32_t mode)
    {
        EXPECT_EQ(client.SetU32(wire::op::kMessageMode, mode), 0);
        EXPECT_EQ(client.Open(1), 0);
        EXPECT_EQ(client.SetByte(wire::op::kDirection, 1), 0);
        EXPECT_EQ(client.Call(wire::op::kSetEarliest), 0);
        EXPECT_EQ(client.SetTime(wire::op::kInterval, 10000), 0);
        wire::Item item;
        EXPECT_TRUE(client.NextItem(item));
        std::vector<std::int32_t> categories;
        for (const wire::MessageRecord& m : item.messages) {
            categories.push_back(m.category);
        }
        return categories;
    }
};

}  // namespace

TEST(ContextModes, MessagesMetWhileAnItemIsBuiltFollowTheMessageRule)
{
    struct Case {
        std::uint32_t mode;
        std::vector<std::int32_t> kept;
    };
    const Case cases[] = {
        {0, {}},           // the reader does not collect messages at all
        {1, {3, 4, 5}},    // up to the newest 100, in reading order
        {2, {3}},          // the oldest
        {3, {5}},          // the newest
        {7, {5}},          // the last met
    };
    for (const Case& c : cases) {
        MessageGroup g;
        EXPECT_EQ(g.FirstTenSeconds(c.mode), c.kept) << "mode " << c.mode;
    }
}

// A mode set while reading switches a reader's message collection on; mode 0 does not switch it
// off again, so the reader goes on keeping the last message met.
TEST(ContextModes, AModeSetWhileReadingSwitchesCollectionOnButNotOff)
{
    struct Case {
        std::uint32_t atOpen;
        std::uint32_t whileReading;
        std::vector<std::int32_t> kept;
    };
    const Case cases[] = {
        {0, 3, {5}},  // switched on: the newest of messages 3, 4 and 5
        {1, 0, {5}},  // still collecting: the last met
    };
    for (const Case& c : cases) {
        MessageGroup g;
        ASSERT_EQ(g.client.SetU32(wire::op::kMessageMode, c.atOpen), 0);
        ASSERT_EQ(g.client.Open(1), 0);
        ASSERT_EQ(g.client.SetByte(wire::op::kDirection, 1), 0);
        ASSERT_EQ(g.client.Call(wire::op::kSetEarliest), 0);
        ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 0), 0);
        wire::Item item;
        ASSERT_TRUE(g.client.NextItem(item));  // the reader exists now
        EXPECT_TRUE(item.messages.empty());
        ASSERT_EQ(g.client.SetU32(wire::op::kMessageMode, c.whileReading), 0);
        ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 10000), 0);
        ASSERT_TRUE(g.client.NextItem(item));
        std::vector<std::int32_t> categories;
        for (const wire::MessageRecord& m : item.messages) {
            categories.push_back(m.category);
        }
        EXPECT_EQ(categories, c.kept) << "mode " << c.atOpen << " then " << c.whileReading;
    }
}

TEST(ContextModes, HistorySummaryListsSegmentsAndSlices)
{
    ScratchFolder folder;
    GroupSpec spec;
    spec.files = 2;
    WriteGroup(folder.Path(), spec);
    WireClient client;
    ASSERT_EQ(client.SetFolder(folder.Path()), 0);
    ASSERT_EQ(client.SelectInstrument(spec.inst1), 0);
    ASSERT_EQ(client.Open(1), 0);
    ASSERT_EQ(client.Call(wire::op::kHistorySummary), 0);
    const auto payload = client.Payload();
    const std::string text(payload.begin(), payload.end());
    EXPECT_EQ(text.rfind("\nHISTORY SUMMARY\n    Segment\n        Slice 0        Ptix: ", 0), 0U) << text;
    EXPECT_NE(text.find("        Slice 1        Ptix: "), std::string::npos) << text;
    EXPECT_NE(text.find("Total slices: 2\n\n"), std::string::npos) << text;
}
