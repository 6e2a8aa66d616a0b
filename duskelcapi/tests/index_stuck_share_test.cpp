// A history folder on a share that stops answering while its index is brought up to date: the
// folder's listing, the status of one of its files, or the folder's own status blocks in the
// kernel, which may be for good. The update gives up after the read time limit, naming the folder
// or file it waited on, and the next call answers: on another folder at once, on the same folder
// at once (without waiting on the share again) and in full once the share answers again.
#include "index/file_access_source.h"
#include "index/index_refresh.h"
#include "index/sqlite_index.h"
#include "format/read_limit.h"
#include "index_test_support.h"
#include "protocol/diagnostics.h"
#include "server_test_support.h"
#include <platform/stuck_share.h>

#include <platform/text.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace duskel {
namespace {

using servertest::GroupSpec;
using servertest::ScratchFolder;
using servertest::WriteGroup;
using testing::Peek;
using platform::testing::StuckShare;

std::mutex gLinesLock;
std::vector<std::string> gLines;  // guarded by gLinesLock

void KeepLine(std::string_view line)
{
    std::lock_guard lock(gLinesLock);
    gLines.emplace_back(line);
}

// The diagnostic lines of its scope.
class KeptLines {
public:
    KeptLines() : previous_(SetDiagnosticSink(&KeepLine))
    {
        std::lock_guard lock(gLinesLock);
        gLines.clear();
    }
    ~KeptLines() { SetDiagnosticSink(previous_); }
    KeptLines(const KeptLines&) = delete;
    KeptLines& operator=(const KeptLines&) = delete;

    bool Any(const std::string& part) const
    {
        std::lock_guard lock(gLinesLock);
        return std::any_of(gLines.begin(), gLines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

private:
    DiagnosticSink previous_;
};

// A folder of one group of three history files, indexed by the history reader as the server does.
class HistoryFolder {
public:
    HistoryFolder()
    {
        spec_.files = 3;
        spec_.samplesPerFile = 5;
        WriteGroup(folder_.Path(), spec_);
    }
    const std::string& Path() const { return folder_.Path(); }
    std::string File(std::uint32_t f) const
    {
        return Path() + "/" + servertest::qw::FileName("T", spec_.inst1, 0, spec_.group, f);
    }
    // Lists the folder and updates its index, as choosing the folder does.
    bool Update() { return UpdateWith(ScanForIndex(Path())); }
    bool UpdateWith(std::optional<IndexScan> scan)
    {
        holder = IndexHolder{};
        holder.makeFileAccess = MakeFileAccessSource;
        return UpdateIndex(std::make_unique<QuvoSqliteIndex>(Path()), Path(), holder, std::move(scan));
    }
    // A refresh that asks the status of every file again (a listing kept from an earlier pass).
    bool RefreshUnlisted() { return RefreshIndex(holder, std::nullopt); }
    std::string Error() const { return platform::Utf16ToUtf8(holder.errorText.value_or(u"")); }
    // Files of the index with their records extracted.
    std::int64_t Processed() const
    {
        Peek peek(Path() + "/quvoindex.dat");
        return peek.Int("SELECT count(*) FROM files WHERE isprocessed = 1 AND deleted IS NOT 1");
    }

    IndexHolder holder;

private:
    ScratchFolder folder_;
    GroupSpec spec_;
};

enum class HeldCall { Listing, ListedStatus, FolderStatus, RefreshStatus };

struct HeldCase {
    const char* what;
    HeldCall call;
};

}  // namespace

TEST(IndexStuckShare, AHeldListingOrStatusFailsNamingItAndTheNextCallAnswers)
{
    const HeldCase cases[] = {
        {"the listing held at the folder's opening", HeldCall::Listing},
        {"the listing held at a file's status", HeldCall::ListedStatus},
        {"the folder's own status held", HeldCall::FolderStatus},
        {"a refresh held at a file's status", HeldCall::RefreshStatus},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.what);
        HistoryFolder folder;
        HistoryFolder healthy;
        const bool onFolder = c.call == HeldCall::Listing || c.call == HeldCall::FolderStatus;
        const std::string heldPath = onFolder ? folder.Path() : folder.File(1);

        std::optional<IndexScan> listed;
        if (c.call == HeldCall::FolderStatus) {
            listed = ScanForIndex(folder.Path());
            ASSERT_TRUE(listed);
        }
        if (c.call == HeldCall::RefreshStatus) {
            ASSERT_TRUE(folder.Update()) << folder.Error();
        }
        // The call on the share, and the same call again.
        const std::function<bool()> run = [&] {
            switch (c.call) {
            case HeldCall::FolderStatus:
                return folder.UpdateWith(listed);
            case HeldCall::RefreshStatus:
                return folder.RefreshUnlisted();
            default:
                return folder.Update();
            }
        };

        KeptLines lines;
        StuckShare share(heldPath);
        EXPECT_FALSE(run());
        EXPECT_EQ(share.Held(), 1);
        EXPECT_EQ(folder.Error(), "Directory does not answer: " + heldPath);
        EXPECT_TRUE(lines.Any("does not answer")) << heldPath;
        EXPECT_TRUE(lines.Any(heldPath));

        // Again while the share still holds that call: the answer comes without waiting on the
        // share again, and names the same folder or file.
        EXPECT_FALSE(run());
        EXPECT_EQ(share.Held(), 1);
        EXPECT_EQ(folder.Error(), "Directory does not answer: " + heldPath);

        // Another folder is indexed in full meanwhile.
        EXPECT_TRUE(healthy.Update()) << healthy.Error();
        EXPECT_EQ(healthy.Processed(), 3);

        // The share answers again, and so does the folder, none of its files lost.
        share.Release();
        EXPECT_TRUE(run()) << folder.Error();
        EXPECT_EQ(folder.Processed(), 3);
        EXPECT_EQ(share.Held(), 1);
    }
}

// A file whose read the share still holds (a report gave it up a moment ago) is neither asked for
// its status again nor taken for gone: the refresh answers, and the file keeps its row.
TEST(IndexStuckShare, AFileWhoseReadIsHeldKeepsItsRowAndIsNotAskedAgain)
{
    HistoryFolder folder;
    ASSERT_TRUE(folder.Update()) << folder.Error();
    const std::string file = folder.File(1);
    StuckShare share(file);
    EXPECT_EQ(RunWithinReadLimit(file, [] {}), LimitedCall::Stuck);
    ASSERT_EQ(share.Held(), 1);

    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "with a new listing" : "with the statuses asked again");
        EXPECT_TRUE(listed ? RefreshIndex(folder.holder, ScanForIndex(folder.Path())) : folder.RefreshUnlisted())
            << folder.Error();
        EXPECT_EQ(share.Held(), 1);
        EXPECT_EQ(folder.Processed(), 3);
    }
}

}  // namespace duskel
