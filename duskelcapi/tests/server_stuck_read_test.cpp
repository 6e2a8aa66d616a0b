// A history file on a share that stopped answering: its open or read blocks in the kernel until the
// share comes back, which may be never. The request gives the file up after the read time limit,
// and the library answers the next call at once, without waiting on the file again.
#include "server_test_support.h"

#include "duskelcapi.h"
#include "format/read_limit.h"
#include <platform/stuck_share.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace duskel;
using namespace duskel::servertest;
using platform::testing::StuckShare;

namespace {

// Reads the open group forward from its earliest sample; the number of items, and the status the
// last call ended with.
std::pair<int, int> ReadAll(WireClient& client)
{
    EXPECT_EQ(client.SetByte(wire::op::kDirection, 1), 0);
    EXPECT_EQ(client.SetTime(wire::op::kInterval, 0), 0);
    EXPECT_EQ(client.Call(wire::op::kSetEarliest), 0);
    wire::Item item;
    int items = 0;
    while (client.NextItem(item)) ++items;
    return {items, client.Status()};
}

}  // namespace

// Held at its open, or at its first read once open.
TEST(ServerStuckRead, AFileThatStopsAnsweringIsGivenUpAndTheNextCallAnswersAtOnce)
{
    for (const int passing : {0, 1}) {
        SCOPED_TRACE(passing == 0 ? "open held" : "read held");
        ScratchFolder folder;
        GroupSpec spec;
        spec.files = 3;
        spec.samplesPerFile = 30;
        WriteGroup(folder.Path(), spec);
        const auto path = [&](std::uint32_t f) { return folder.Path() + "/" + qw::FileName("T", spec.inst1, 0, spec.group, f); };

        WireClient first;
        ASSERT_EQ(first.SetFolder(folder.Path()), 0);
        ASSERT_EQ(first.SelectInstrument(spec.inst1), 0);
        ASSERT_EQ(first.Open(static_cast<int>(spec.group)), 0);

        // The first handle reads on past the held file, which the request gave up on.
        StuckShare share(path(1), passing);
        const auto [items, status] = ReadAll(first);
        EXPECT_EQ(share.Held(), 1);
        EXPECT_EQ(items, 60);
        EXPECT_EQ(status, wire::status::kEndForward);

        // Another handle on the same folder, while that read is still held: it answers, without
        // waiting on the file again, and names it as a file that cannot be read.
        WireClient second;
        ASSERT_EQ(second.SetFolder(folder.Path()), 0);
        ASSERT_EQ(second.SelectInstrument(spec.inst1), 0);
        ASSERT_EQ(second.Open(static_cast<int>(spec.group)), 0);
        const auto [again, statusAgain] = ReadAll(second);
        EXPECT_EQ(share.Held(), 1);
        EXPECT_EQ(again, 60);
        EXPECT_EQ(statusAgain, wire::status::kEndForward);
        ASSERT_EQ(second.Call(wire::op::kBadFiles), 0);
        std::vector<wire::BadFileEntry> bad;
        ASSERT_TRUE(wire::DecodeBadFiles(second.reply(), bad));
        ASSERT_EQ(bad.size(), 1U);
        EXPECT_EQ(bad[0].path, path(1));
        // Named for what happened, not as a damaged header or a missing permission.
        EXPECT_EQ(bad[0].fault, DUSKEL_FILE_NO_ANSWER);

        // The share answers again: the next opening reads the file, no longer passed over.
        share.Release();
        ASSERT_EQ(first.Open(static_cast<int>(spec.group)), 0);
        EXPECT_EQ(ReadAll(first), std::make_pair(90, static_cast<int>(wire::status::kEndForward)));
        ASSERT_EQ(first.Call(wire::op::kBadFiles), 0);
        bad.clear();
        ASSERT_TRUE(wire::DecodeBadFiles(first.reply(), bad));
        EXPECT_TRUE(bad.empty());
        EXPECT_EQ(share.Held(), 1);
    }
}

// The folder itself stops answering as it is chosen: its listing is given up and the choice fails.
// Another folder is chosen and read at once; the same folder fails again at once, without waiting
// on the share; once the share answers again it is chosen and read in full.
TEST(ServerStuckRead, AFolderWhoseListingStopsAnsweringFailsAndTheNextCallAnswers)
{
    ScratchFolder folder;
    ScratchFolder healthy;
    GroupSpec spec;
    spec.files = 2;
    spec.samplesPerFile = 30;
    WriteGroup(folder.Path(), spec);
    WriteGroup(healthy.Path(), spec);
    const auto readFolder = [&](WireClient& client, const std::string& path) {
        ASSERT_EQ(client.SetFolder(path), 0);
        ASSERT_EQ(client.SelectInstrument(spec.inst1), 0);
        ASSERT_EQ(client.Open(static_cast<int>(spec.group)), 0);
        EXPECT_EQ(ReadAll(client), std::make_pair(60, static_cast<int>(wire::status::kEndForward)));
    };

    StuckShare share(folder.Path());
    WireClient first;
    EXPECT_EQ(first.SetFolder(folder.Path()), wire::status::kNoAnswer);
    EXPECT_EQ(share.Held(), 1);

    WireClient second;
    readFolder(second, healthy.Path());

    EXPECT_EQ(first.SetFolder(folder.Path()), wire::status::kNoAnswer);
    EXPECT_EQ(share.Held(), 1);

    share.Release();
    readFolder(first, folder.Path());
    EXPECT_EQ(share.Held(), 1);
}

// The folder answered as it was chosen, then stops answering as its group is opened: with nothing
// of the group read yet, the open fails as a folder that did not answer, not as one without data,
// and again at once while the share still holds the listing. Once the share answers the group opens
// and reads in full.
TEST(ServerStuckRead, AGroupOpenedWhileItsFolderStopsAnsweringSaysSo)
{
    ScratchFolder folder;
    GroupSpec spec;
    spec.files = 2;
    spec.samplesPerFile = 30;
    WriteGroup(folder.Path(), spec);

    WireClient client;
    ASSERT_EQ(client.SetFolder(folder.Path()), 0);
    ASSERT_EQ(client.SelectInstrument(spec.inst1), 0);
    {
        StuckShare share(folder.Path());
        EXPECT_EQ(client.Open(static_cast<int>(spec.group)), wire::status::kNoAnswer);
        EXPECT_EQ(share.Held(), 1);
        EXPECT_EQ(client.Open(static_cast<int>(spec.group)), wire::status::kNoAnswer);
        EXPECT_EQ(share.Held(), 1);
        share.Release();
    }
    ASSERT_EQ(client.Open(static_cast<int>(spec.group)), 0);
    EXPECT_EQ(ReadAll(client), std::make_pair(60, static_cast<int>(wire::status::kEndForward)));
}
