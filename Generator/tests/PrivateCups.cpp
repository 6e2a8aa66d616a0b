// The private CUPS server of the print tests.
#include "PrivateCups.h"

#include <cups/cups.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

// Runs a real cupsd as a child process with all its files in one temporary folder, and points this
// process's CUPS client at its socket. The constructor writes the backend script and configuration
// before it spawns the server, then polls until a queue can be looked up; a server that does not
// start or answer is reported through error_. Jobs come back through the out folder alone: the
// backend script puts files there and WaitForJobs lists them. The client's server setting and
// CUPS_SERVER belong to the whole test process, so use one object at a time.
extern char** environ;

namespace GeneratorTest {

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Job files (not their option files) sorted by job number.
std::vector<std::string> JobFiles(const fs::path& folder)
{
    // Sorting on the number puts job-10 after job-9, where sorting the names as text would put it
    // first.
    std::vector<std::pair<int, std::string>> jobs;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Only the last extension counts, so job-7.pdf.options and the half-written job-7.pdf.part
        // are both passed over.
        if (name.rfind("job-", 0) != 0 || entry.path().extension() != ".pdf") continue;
        jobs.emplace_back(std::atoi(name.c_str() + 4), entry.path().string());
    }
    std::sort(jobs.begin(), jobs.end());
    std::vector<std::string> files;
    for (auto& job : jobs) files.push_back(job.second);
    return files;
}

}  // namespace

PrivateCups::PrivateCups()
{
    // The process id keeps test processes that run at the same time apart; a leftover folder of
    // the same name is cleared first.
    const fs::path root = fs::temp_directory_path() / ("vesk_cups_" + std::to_string(getpid()));
    folder_ = root.string();
    fs::remove_all(root);
    for (const char* sub : {"conf", "conf/ppd", "spool", "cache", "state", "tmp", "log", "bin/backend", "out"})
        fs::create_directories(root / sub);
    // The backend may run as another user than the test when cupsd is started by root, and must
    // still be able to write here.
    fs::permissions(root / "out", fs::perms::all);
    // The server's helpers come from the installed ones; only the backend is ours.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups", ec)) {
        if (entry.path().filename() != "backend") fs::create_symlink(entry.path(), root / "bin" / entry.path().filename(), ec);
    }
    // CUPS passes the job number as $1, the options as $5 and, if there is one, the file as $6;
    // otherwise the job comes on standard input. The options are written first and the PDF is
    // renamed last, so once job-7.pdf is visible both files are complete.
    Write(root / "bin/backend/vesktest",
          "#!/bin/sh\n"
          "# Keeps every job as a file; a device folder named broken fails the job.\n"
          "if [ $# -eq 0 ]; then echo 'file vesktest \"Unknown\" \"Vesk test\"'; exit 0; fi\n"
          "dir=\"${DEVICE_URI#vesktest:}\"\n"
          "case \"$dir\" in *broken*) echo 'ERROR: broken test printer' >&2; exit 1;; esac\n"
          "umask 022\n"
          "printf '%s\\n' \"$5\" > \"$dir/job-$1.pdf.options\"\n"
          "if [ $# -ge 6 ]; then cat \"$6\" > \"$dir/job-$1.pdf.part\"; else cat > \"$dir/job-$1.pdf.part\"; fi\n"
          "mv \"$dir/job-$1.pdf.part\" \"$dir/job-$1.pdf\"\n");
    fs::permissions(root / "bin/backend/vesktest",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec);
    const std::string socket = (root / "cups.sock").string();
    Write(root / "conf/cupsd.conf", "Listen " + socket +
                                        "\nLogLevel info\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                        "ErrorPolicy abort-job\n"
                                        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    Write(root / "conf/cups-files.conf",
          "FileDevice Yes\nServerRoot " + (root / "conf").string() + "\nServerBin " + (root / "bin").string() +
              "\nRequestRoot " + (root / "spool").string() + "\nCacheDir " + (root / "cache").string() +
              "\nStateDir " + (root / "state").string() + "\nTempDir " + (root / "tmp").string() + "\nErrorLog " +
              (root / "log/error_log").string() + "\nAccessLog " + (root / "log/access_log").string() +
              "\nPageLog " + (root / "log/page_log").string() + "\n");
    // The word "broken" in the second queue's device path is what makes the script exit with 1;
    // abort-job then drops the job and leaves the queue running.
    Write(root / "conf/printers.conf",
          "<Printer vesk_test>\nState Idle\nAccepting Yes\nShared No\nDeviceURI vesktest:" + (root / "out").string() +
              "\nType 4\nErrorPolicy abort-job\n</Printer>\n"
              "<Printer vesk_broken>\nState Idle\nAccepting Yes\nShared No\nDeviceURI vesktest:" +
              (root / "broken").string() + "\nType 4\nErrorPolicy abort-job\n</Printer>\n"
              "<Printer vesk_paused>\nState Stopped\nStateMessage Paused by the test\nAccepting Yes\nShared No\n"
              "DeviceURI vesktest:" +
              (root / "out").string() + "\nType 4\nErrorPolicy abort-job\n</Printer>\n");

    const std::string cupsd = "/usr/sbin/cupsd";
    const std::string conf = (root / "conf/cupsd.conf").string();
    const std::string files = (root / "conf/cups-files.conf").string();
    // The pointers refer to the strings above, which must live until the spawn. With -f cupsd
    // stays in the foreground, so the spawned pid is the server the destructor has to stop.
    std::vector<char*> argv = {const_cast<char*>(cupsd.c_str()), const_cast<char*>("-f"), const_cast<char*>("-c"),
                               const_cast<char*>(conf.c_str()),  const_cast<char*>("-s"), const_cast<char*>(files.c_str()),
                               nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, cupsd.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        error_ = "cannot start " + cupsd;
        return;
    }
    pid_ = pid;
    setenv("CUPS_SERVER", socket.c_str(), 1);
    cupsSetServer(socket.c_str());
    // Until it answers (a minute only ends the wait for one that never does).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        // Finding the queue shows that the server both answers and has loaded its printers.
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, "vesk_test", nullptr);
        if (dest != nullptr) {
            cupsFreeDests(1, dest);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    error_ = "the private cupsd did not answer";
}

PrivateCups::~PrivateCups()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting for the exit keeps the server from writing into the folder while it is being
        // removed.
        waitpid(pid_, &status, 0);
    }
    cupsSetServer(nullptr);
    unsetenv("CUPS_SERVER");
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

// Counts all jobs since the server started, not just new ones: after two jobs, ask for 4 to await
// two more. The result can be shorter than count on timeout, or longer.
std::vector<std::string> PrivateCups::WaitForJobs(std::size_t count, int timeoutMs) const
{
    const fs::path out = fs::path(folder_) / "out";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> files = JobFiles(out);
    while (files.size() < count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        files = JobFiles(out);
    }
    return files;
}

}  // namespace GeneratorTest
