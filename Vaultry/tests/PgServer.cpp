// Starting and stopping the tests' private PostgreSQL server.
#include "PgServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vaultry_test {

namespace {

namespace fs = std::filesystem;

// A directory named in VESK_PG_BINDIR is returned as it stands, before anything is searched.
std::string BinDir()
{
    if (const char* dir = std::getenv("VESK_PG_BINDIR")) return dir;
    std::vector<fs::path> found;
    std::error_code ec;
    // The error_code overload makes a missing folder an empty loop instead of an exception, so the
    // message below is the one the caller sees.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path() / "bin");
    if (found.empty()) throw std::runtime_error("No PostgreSQL server binaries below /usr/lib/postgresql");
    // Version folders are numbers; the longest, then the greatest, name is the newest.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        // With folders 9, 15 and 16, plain string order would put 9 last. Comparing lengths first
        // gives 9, 15, 16, and back() is 16.
        const std::string x = a.parent_path().filename().string();
        const std::string y = b.parent_path().filename().string();
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    return found.back().string();
}

// Runs a program without a shell, its output into `log`; returns its exit status.
int Run(std::vector<std::string> args, const std::string& log)
{
    // The pointers lead into the strings of `args`, so `args` must not change between here and
    // execv. The closing null pointer is how execv finds the end.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // Appending keeps the output of earlier tools, so Fail can quote all of it. The file is
        // opened before the program starts, so a tool run as postgres writes through a descriptor
        // this process's user opened.
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        // A tool that asks for input gets end of file here instead of waiting on the terminal.
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        // The postgres user may not be allowed into the folder the tests run from.
        if (chdir("/") != 0) _exit(126);
        // execv returns only when it fails. _exit then ends the child without running the exit
        // handlers and static destructors it copied from the test process.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A program ended by a signal has no exit status and gives -1, which callers treat like any
    // other nonzero result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as an empty string, so Fail can ask for server.log even when
// the server never got far enough to write one.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binding to port 0 lets the kernel choose an unused port, and getsockname reads back which one.
// Returns 0 when a socket call fails.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

class Server {
public:
    Server()
    {
        bin_ = BinDir();
        char pattern[] = "/tmp/vaultry_pg_XXXXXX";
        // mkdtemp writes the chosen name over the X characters, which is why `pattern` is an array
        // and not a pointer to a literal.
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("Cannot make a folder for the test server");
        info_.folder = pattern;
        log_ = info_.folder + "/tools.log";
        asRoot_ = geteuid() == 0;
        if (asRoot_) {
            // As root the tools run as postgres, and that user must create the data directory, the
            // socket and the server log in this folder.
            const passwd* pg = getpwnam("postgres");
            if (pg == nullptr) throw std::runtime_error("Running as root, but there is no postgres user");
            if (chown(info_.folder.c_str(), pg->pw_uid, pg->pw_gid) != 0)
                throw std::runtime_error("Cannot hand the test server's folder to postgres");
        }
        chmod(info_.folder.c_str(), 0700);
        const std::string pwfile = info_.folder + "/pw";
        {
            // The inner block closes the stream, and so flushes the password to disk, before
            // initdb reads the file.
            std::ofstream out(pwfile);
            out << info_.password << '\n';
        }
        if (asRoot_) {
            const passwd* pg = getpwnam("postgres");
            if (chown(pwfile.c_str(), pg->pw_uid, pg->pw_gid) != 0)
                throw std::runtime_error("Cannot hand the password file to postgres");
        }
        data_ = info_.folder + "/data";
        // Scram authentication makes clients present the password even on loopback. Leaving out
        // the sync saves time, and a cluster that is thrown away needs no protection from a power
        // cut.
        if (Tool({bin_ + "/initdb", "-D", data_, "-U", info_.user, "--pwfile=" + pwfile, "--auth=scram-sha-256",
                  "-E", "UTF8", "--no-locale", "--no-sync"}) != 0)
            Fail("initdb failed");
        fs::remove(pwfile);
        // A port taken between the probe and the start makes the start fail: try a few.
        for (int attempt = 0; attempt < 20 && !started_; ++attempt) {
            // Each attempt probes again, since repeating a port that was just taken would fail the
            // same way.
            info_.port = FreePort();
            // The Unix socket goes into the private folder too, so the server does not depend on
            // the system's default socket directory being there and writable.
            const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(info_.port) +
                                        " -k " + info_.folder + " -c fsync=off -c max_connections=30";
            // With -w, pg_ctl returns success only once the server is ready, so no caller has to
            // poll before connecting.
            started_ = Tool({bin_ + "/pg_ctl", "-D", data_, "-l", info_.folder + "/server.log", "-o", options, "-w",
                             "-t", "60", "start"}) == 0;
        }
        if (!started_) Fail("pg_ctl start failed");
        StartWatchdog();
    }

    // Closing the pipe tells the watchdog to stop the server; waiting for it makes the stop
    // complete before the process ends.
    ~Server()
    {
        close(pipe_);
        int status = 0;
        while (waitpid(watchdog_, &status, 0) < 0 && errno == EINTR) {
        }
    }

    // Two copies would close the same pipe and wait for the same child.
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const PgServer& Info() const { return info_; }

private:
    // A child that stops the server and removes its folder once this process is gone, also
    // when a test crashes and no destructor runs.
    void StartWatchdog()
    {
        int fds[2];
        // The close-on-exec flag keeps programs started later from inheriting the write end. One
        // that outlived the tests would otherwise hold the pipe open and the server running.
        if (pipe2(fds, O_CLOEXEC) != 0) Fail("pipe failed");
        std::vector<std::string> stop = StopCommand();
        watchdog_ = fork();
        if (watchdog_ < 0) Fail("fork failed");
        if (watchdog_ == 0) {
            // While the child held its own copy of the write end, the read below could never see
            // end of file.
            close(fds[1]);
            char byte = 0;
            // Nothing is ever written to the pipe. The read returns 0 when the last write end
            // closes, through the destructor or because the kernel closed it for a dead process.
            while (read(fds[0], &byte, 1) != 0 && errno == EINTR) {
            }
            Run(std::move(stop), "/dev/null");
            std::error_code ec;
            // This follows the stop, which waits for the server to shut down, so the files are not
            // deleted under a running server.
            fs::remove_all(info_.folder, ec);
            _exit(0);
        }
        close(fds[0]);
        pipe_ = fds[1];
    }

    // Fast mode disconnects clients that are still connected; a stop that waited for them could
    // hang on a connection a test left open.
    std::vector<std::string> StopCommand()
    {
        std::vector<std::string> args{bin_ + "/pg_ctl", "-D", data_, "-m", "fast", "-w", "-t", "60", "stop"};
        // The "--" ends runuser's own options, so -D and the rest reach pg_ctl.
        if (asRoot_) args.insert(args.begin(), {Runuser(), "-u", "postgres", "--"});
        return args;
    }

    static std::string Runuser() { return fs::exists("/usr/sbin/runuser") ? "/usr/sbin/runuser" : "/sbin/runuser"; }

    int Tool(std::vector<std::string> args)
    {
        if (asRoot_) args.insert(args.begin(), {Runuser(), "-u", "postgres", "--"});
        return Run(std::move(args), log_);
    }

    // The logs are read before the folder that holds them is removed. Fail cleans up itself
    // because a constructor that throws never gets its destructor run.
    [[noreturn]] void Fail(const std::string& what)
    {
        std::string text = what + ":\n" + ReadAll(log_) + ReadAll(info_.folder + "/server.log");
        std::error_code ec;
        fs::remove_all(info_.folder, ec);
        throw std::runtime_error(text);
    }

    PgServer info_;
    std::string bin_;
    std::string data_;
    std::string log_;
    bool asRoot_ = false;
    bool started_ = false;
    pid_t watchdog_ = -1;
    // The write end; the server lives as long as this stays open.
    int pipe_ = -1;
};

}  // namespace

// The language initialises the local static once, even with several threads calling. If the
// constructor throws, the next call tries again from the start with a new folder.
const PgServer& SharedPgServer()
{
    // Destroyed at exit, which stops the server.
    static Server server;
    return server.Info();
}

}  // namespace vaultry_test
