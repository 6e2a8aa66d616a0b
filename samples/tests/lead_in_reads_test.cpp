// A report whose start lies within a setpoint's band looks at the stretch before the start. The
// report reads its recording once: its own read takes in the look's first window, so the history
// files around the start are opened by the report's read alone, not again for the look. What that
// read takes in before the start never changes a report: a fault there leaves it as it was.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Docwright/ResultCodes.h"
#include "Docwright/SurveyCalc.h"
#include "history_bytes.h"
#include "platform/scoped_env.h"
#include "report_figures.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;
using ReportTessel::VeskReportDef;

// The opens of the files of one folder, by file name, as the kernel tells them: whoever opens
// them (the plug-in's reads, each on its own connection), however the library reads them.
class FolderOpens {
public:
    explicit FolderOpens(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
    }
    ~FolderOpens()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderOpens(const FolderOpens&) = delete;
    FolderOpens& operator=(const FolderOpens&) = delete;

    bool Watching() const { return fd_ >= 0 && watch_ >= 0; }

    // The opens since the last call (or since the watch began), drained from the queue.
    std::map<std::string, int> Take()
    {
        std::map<std::string, int> opens;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_Q_OVERFLOW) overflowed_ = true;
                if ((event->mask & IN_OPEN) != 0 && event->len > 0) ++opens[event->name];
                at += sizeof(inotify_event) + event->len;
            }
        }
        return opens;
    }
    bool Overflowed() const { return overflowed_; }

private:
    int fd_ = -1;
    int watch_ = -1;
    bool overflowed_ = false;
};

TEST(LeadInReads, TheFilesAroundAStartWithinABandAreReadOnce)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const history_bytes::SampleCopy copy("vesk-lead-in-reads", "reads");
    // A first report builds the folder's index (which reads every file through); the one counted
    // reads the files as every later report of the folder does.
    const report_figures::Made first = report_figures::ReportOf(copy.Path());
    ASSERT_EQ(first.Run.CreateRc, Docwright::CALC_OK) << first.Run.Error;

    FolderOpens opens(copy.Path());
    ASSERT_TRUE(opens.Watching()) << "no inotify watch on " << copy.Path() << ": errno " << errno;
    // Minute 60 lies within the band of 400 (from minute 35 on): the look reads the hold before it,
    // minutes 30 to 70, all in the first file; the period runs on through the other two.
    const report_figures::Made made = report_figures::ReportOf(copy.Path(), [](VeskReportDef& definition) {
        definition.ReportStart = vesk_sample::At(60);
    });
    std::map<std::string, int> counted = opens.Take();
    // The furnace came within the band of 400 at minute 35, which the look found before the start.
    EXPECT_EQ(made.Run.Failure.What, Docwright::CalcFailure::CROSSED_BEFORE_START) << made.Run.Error;
    EXPECT_EQ(made.Run.Failure.After, made.Run.Clock.InstantMs(vesk_sample::At(35))) << made.Run.Error;
    ASSERT_FALSE(opens.Overflowed());
    // Each history file of the period is opened by the report's one read; the first, which also
    // holds the stretch before the start, is not opened again for the look.
    for (int file = 0; file < 3; ++file) {
        const std::string name = report_figures::FileName(file);
        EXPECT_EQ(counted[name], counted[report_figures::FileName(2)]) << name << " opened " << counted[name] << " times";
    }
    EXPECT_GT(counted[report_figures::FileName(2)], 0);
}

// A report from minute 105 (on the ramp to 600, its crossing in the period) of the setpoints after
// 400: made from the files of the period alone. Its read now begins a hold before the start, in
// the first file; whatever is wrong there must leave the report exactly as it was.
report_figures::Made RampReport(const fs::path& folder)
{
    return report_figures::ReportOf(folder, [](VeskReportDef& definition) {
        definition.ReportStart = vesk_sample::At(105);
        std::erase_if(definition.SetpointList, [](const VeskReportDef::Setpoint& s) { return s.SequenceNumber == 0; });
        std::erase_if(definition.StabilityStartDefList,
                      [](const VeskReportDef::StabilityStartDef& s) { return s.SpNumber == 0; });
        std::erase_if(definition.TrendLineList, [](const VeskReportDef::TrendLine& t) { return t.SpSequenceNumber == 0; });
    });
}

struct LeadFault {
    const char* name;
    std::function<void(const fs::path& first)> spoil;  // done to the first history file
};

TEST(LeadInReads, AFaultBeforeTheStartLeavesTheReportAsItWas)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const history_bytes::SampleCopy intact("vesk-lead-fault", "intact");
    const report_figures::Made reference = RampReport(intact.Path());
    ASSERT_EQ(reference.Run.CreateRc, Docwright::CALC_OK) << reference.Run.Error;
    // The readings of minutes 75 to 99 lie in the first file, read now and never before.
    const auto reading = [](int minute) {
        return [minute](const fs::path& file, const std::function<void(std::string&, std::size_t)>& at) {
            std::string bytes = history_bytes::Bytes(file);
            const std::size_t record = history_bytes::SampleRecord(bytes, minute);
            ASSERT_NE(record, std::string::npos);
            at(bytes, record);
            history_bytes::Write(file, bytes);
        };
    };
    const LeadFault faults[] = {
        {"a reading's bit flipped at minute 85",
         [&](const fs::path& file) { reading(85)(file, [](std::string& b, std::size_t r) { b[r + 3] ^= 0x40; }); }},
        {"a block zeroed at minute 80",
         [&](const fs::path& file) {
             reading(80)(file, [](std::string& b, std::size_t r) {
                 for (std::size_t i = r; i < r + 512 && i < b.size(); ++i) b[i] = 0;
             });
         }},
        {"the file cut inside the reading of minute 90",
         [&](const fs::path& file) { reading(90)(file, [](std::string& b, std::size_t r) { b.resize(r + 3); }); }},
        {"the file missing", [](const fs::path& file) { fs::remove(file); }},
    };
    for (const LeadFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        const history_bytes::SampleCopy copy("vesk-lead-fault", "spoilt");
        fault.spoil(copy.Path() / report_figures::FileName(0));
        const report_figures::Made made = RampReport(copy.Path());
        EXPECT_EQ(made.Run.CreateRc, reference.Run.CreateRc) << made.Run.Error;
        EXPECT_EQ(made.Run.Error, reference.Run.Error);
        EXPECT_EQ(made.Found, reference.Found);
    }
}

}  // namespace
