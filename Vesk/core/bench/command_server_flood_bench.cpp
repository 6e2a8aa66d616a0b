// The program's command server under a flood of fetch-alls: how long a real list request waits.
//
// A "vesk.data" made from the built template holds the shipped profiles and copies of the first
// until there are `--profiles` (310). The server (the command server's handlers on the
// transport's server, with that database) runs in a child process listening on 127.0.0.1 only.
// `--connections` (250) flooding connections come from the loopback addresses 127.0.0.2 ...
// (`--addresses`, 63, bound before connecting so the limit per address does not simply refuse
// them); each asks for every profile, reads the whole answer and asks again at once (one refused
// or cut short connects again a second later; with `--named` each names every profile instead, or
// all but the last `--leave-out` N; with `--slow-readers` none reads its answer: each sends its
// request and keeps the connection, unread, until the server closes it, then asks again; with
// `--distinct` each request names a list of its own, every profile but two, and with `--rotate N`
// one of N such lists in turn, as a client asking for what it lacks would).
// Meanwhile the program's own client, in a process of its own from 127.0.0.1, lists the profile
// names `--asks` times (30), one every 250 ms after 2 s of flood, and after each list fetches
// every profile by name, as the synchronisation dialog does; the median and worst of those
// answer times are printed, with the server's memory before the flood, its peak and its memory
// 3 s after the flood has ended, and their growth over the start. The program exits 0 only when
// every list and every fetch was answered whole, the peak grew less than 200 MB and the memory
// after is back within 50 MB of the start. Everything stays on
// loopback and ends by itself: after the last list request, or after `--seconds` (120) at most.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Farcall/CmdGetListProfile.h"
#include "Farcall/Wire.h"
#include "LoopbackLoad.h"
#include "VeskCore/CommandServer.h"
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/PcProfileClient.h"
#include "VeskDb/VeskDb.h"
#include "Wirelet/Endpoint.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Vemra::Farcall::CmdGetListProfile;

struct Options {
    int profiles = 310;
    int connections = 250;
    int addresses = 63;
    int asks = 30;
    int seconds = 120;
    bool named = false;  // the flood names every profile instead of asking for all
    int leaveOut = 0;    // with named: the last this many are not named
    bool slowReaders = false;  // the flood never reads its answers
    bool distinct = false;     // each flood request names a list of its own
    int rotate = 0;            // the flood's requests name one of this many lists in turn
    std::string folder;  // empty: a temporary one, removed at the end
};

void Usage(FILE* to)
{
    std::fprintf(to,
                 "usage: command_server_flood_bench [--profiles N] [--connections N] [--addresses N] [--asks N]\n"
                 "                                  [--seconds S] [--named [--leave-out N] | --distinct | --rotate N]\n"
                 "                                  [--slow-readers] [folder]\n"
                 "  the command server with N profiles (310) in a vesk.data made in folder (a temporary\n"
                 "  one by default), flooded by N connections (250) from N loopback addresses (63,\n"
                 "  127.0.0.2 on) that fetch every profile again as soon as answered, while the program's\n"
                 "  client lists the names and fetches every profile N times (30); ends after the last\n"
                 "  list or S seconds (120); --named: the flood asks for every profile by its name rather\n"
                 "  than for all (but the last N with --leave-out); --distinct: each request names every\n"
                 "  profile but two, a list of its own; --rotate N: one of N such lists in turn;\n"
                 "  --slow-readers: the flood never reads its answers\n");
}

bool ParseOptions(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto number = [&](int* out, long most) { return loopback_load::NumberAfter(argc, argv, &i, out, most); };
        if (a == "--help") {
            Usage(stdout);
            std::exit(0);
        } else if (a == "--profiles") {
            if (!number(&o->profiles, 2000)) return false;
        } else if (a == "--connections") {
            if (!number(&o->connections, 4000)) return false;
        } else if (a == "--addresses") {
            if (!number(&o->addresses, 253)) return false;  // 127.0.0.2 ... 127.0.0.254
        } else if (a == "--asks") {
            if (!number(&o->asks, 1000)) return false;
        } else if (a == "--seconds") {
            if (!number(&o->seconds, 600)) return false;
        } else if (a == "--named") {
            o->named = true;
        } else if (a == "--leave-out") {
            if (!number(&o->leaveOut, 2000)) return false;
        } else if (a == "--distinct") {
            o->distinct = true;
        } else if (a == "--rotate") {
            if (!number(&o->rotate, 100000)) return false;
        } else if (a == "--slow-readers") {
            o->slowReaders = true;
        } else if (a.rfind("--", 0) != 0 && o->folder.empty()) {
            o->folder = a;
        } else {
            return false;
        }
    }
    // One kind of flood request at a time.
    return (o->named ? 1 : 0) + (o->distinct ? 1 : 0) + (o->rotate > 0 ? 1 : 0) <= 1 &&
           (o->leaveOut == 0 || o->named);
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// "vesk.data" from the template beside this program, with the shipped profiles and copies of
// the first (made through the profile text, as a received one is stored) up to `count`.
bool MakeDatabase(const fs::path& folder, int count, std::vector<std::string>* names)
{
    std::error_code ec;
    const fs::path templ = fs::canonical("/proc/self/exe", ec).parent_path() / "vesk.tmpl";
    fs::create_directories(folder, ec);
    if (!fs::copy_file(templ, folder / "vesk.data", fs::copy_options::overwrite_existing, ec)) {
        std::fprintf(stderr, "%s cannot be copied into %s\n", templ.c_str(), folder.c_str());
        return false;
    }
    if (VeskDb::DbInit(folder.string()) != 0) return false;
    std::list<VeskDb::Profile> shipped;
    bool made = VeskDb::DbGetWholeProfiles(&shipped, nullptr) == 0 && !shipped.empty();
    if (made) {
        std::string xml;
        ProfileToXml(shipped.front(), xml);
        for (int i = static_cast<int>(shipped.size()); made && i < count; ++i) {
            VeskDb::Profile copy;
            made = ProfileFromXml(copy, xml);
            copy.Name = "Flood survey " + std::to_string(i);
            made = made && VeskDb::DbSaveProfile(&copy) == 0;
        }
    }
    std::list<VeskDb::Profile> stored;
    made = made && VeskDb::DbGetProfileList(&stored) == 0;
    for (const VeskDb::Profile& p : stored) names->push_back(p.Name);
    VeskDb::DbShutdown(true);
    if (!made) std::fprintf(stderr, "the profiles could not be stored in %s\n", folder.c_str());
    return made;
}

// The child: the command server on 127.0.0.1 over the folder's database until the parent closes
// the pipe; writes its port first (0: it did not start).
[[noreturn]] void Serve(const fs::path& folder, int toParent, int fromParent)
{
    std::uint16_t port = 0;
    CommandServer server;
    std::vector<Vemra::Farcall::Handler*> handlers;
    CommandHandlerSet::Instance().GetHandlers(handlers);
    if (VeskDb::DbInit(folder.string()) == 0 &&
        server.GetServer().Init(Vemra::Wirelet::Endpoint("127.0.0.1:0", Vemra::Wirelet::TRANSPORT_TYPE_TCP)) == 0) {
        for (Vemra::Farcall::Handler* h : handlers) server.RegisterCommandHandler(h);
        if (server.Start() == 0) port = server.GetServer().GetListeningPort();
    }
    (void)!::write(toParent, &port, sizeof port);
    char b = 0;
    while (::read(fromParent, &b, 1) > 0) {
    }
    server.Stop();
    server.Shut();
    VeskDb::DbShutdown(true);
    std::_Exit(0);
}

// The child: the program's client lists the names `asks` times, each time followed by a fetch of
// every profile by name; each list's and fetch's answer time in ms go through the pipe, negative
// when it failed or missed a profile.
[[noreturn]] void Ask(std::uint16_t port, const Options& o, Clock::time_point end, int toParent)
{
    std::atomic<bool> cancel{false};
    std::thread watchdog([&] {
        while (Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel = true;
    });
    watchdog.detach();
    VeskSync::SetPcPortForTests(port);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the flood first
    for (int i = 0; i < o.asks && !cancel; ++i) {
        std::list<std::string> names;
        const auto t0 = Clock::now();
        const int rc = VeskSync::GetPcProfileNames("127.0.0.1", names, &cancel);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (rc != 0 || names.size() != static_cast<std::size_t>(o.profiles)) ms = -ms;
        std::list<VeskSync::ProfileInfo> profiles;
        for (const std::string& name : names) profiles.push_back({name, std::string()});
        const auto t1 = Clock::now();
        const int fetched = VeskSync::GetPcProfiles("127.0.0.1", profiles, &cancel);
        double fetchMs = std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
        if (fetched != 0 || profiles.size() != static_cast<std::size_t>(o.profiles) ||
            std::any_of(profiles.begin(), profiles.end(), [](const VeskSync::ProfileInfo& p) { return p.Xml.empty(); }))
            fetchMs = -fetchMs;
        const double both[3] = {ms, fetchMs, static_cast<double>(fetched)};
        (void)!::write(toParent, both, sizeof both);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    std::_Exit(0);
}

// The flood's request frames: one for every request, one of a few in turn, or a new list each.
class Requests {
public:
    Requests(std::vector<std::string> names, bool distinct) : names_(std::move(names)), distinct_(distinct) {}
    bool Add(const CmdGetListProfile& command)
    {
        Vemra::Farcall::Wire::Bytes body;
        if (Vemra::Farcall::Wire::EncodeExecuteRequest(command, &body) != 0) return false;
        frames_.push_back(Vemra::Farcall::Wire::Frame(body));
        return true;
    }
    // Every profile but two, the two that the number picks (distinct for numbers up to n(n-1)).
    CmdGetListProfile AllButTwo(unsigned long k) const
    {
        const std::size_t n = names_.size();
        std::vector<std::string> list;
        if (n > 2) {
            const std::size_t a = k % n;
            const std::size_t b = (a + 1 + (k / n) % (n - 1)) % n;
            for (std::size_t i = 0; i < n; ++i)
                if (i != a && i != b) list.push_back(names_[i]);
        }
        CmdGetListProfile command;
        command.SetOpType(CmdGetListProfile::OP_GET_LIST_PROFILE);
        command.SetListName(list);
        return command;
    }
    Vemra::Farcall::Wire::Bytes Next()
    {
        const unsigned long k = next_++;
        if (!distinct_) return frames_[k % frames_.size()];
        Vemra::Farcall::Wire::Bytes body;
        (void)Vemra::Farcall::Wire::EncodeExecuteRequest(AllButTwo(k), &body);
        return Vemra::Farcall::Wire::Frame(body);
    }

private:
    std::vector<std::string> names_;
    bool distinct_;
    std::vector<Vemra::Farcall::Wire::Bytes> frames_;
    std::atomic<unsigned long> next_{0};
};

// One flooding connection after another from 127.0.0.<address>: fetch every profile, read the
// whole answer, ask again. Counts whole answers and connections refused or cut short.
void Flood(int address, std::uint16_t port, Requests& requests, const std::atomic<bool>& stop,
           std::atomic<long>* answers, std::atomic<long>* cut)
{
    std::vector<unsigned char> buffer(256 * 1024);
    while (!stop) {
        const int fd = loopback_load::ConnectFrom(address, port, true);
        bool whole = false;
        if (fd >= 0) {
            const timeval wait{0, 200 * 1000};  // so a stop is seen while an answer is awaited
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            std::size_t announced = 0;
            std::size_t received = 0;
            unsigned char head[4] = {};
            const auto frame = requests.Next();
            if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())) {
                while (!stop) {
                    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
                    if (n <= 0) break;
                    for (std::size_t k = 0; received + k < 4 && k < static_cast<std::size_t>(n); ++k)
                        head[received + k] = buffer[k];
                    received += static_cast<std::size_t>(n);
                    if (received >= 4) {
                        announced = head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::size_t>(head[3]) << 24;
                        if (received >= 4 + announced) {
                            whole = true;
                            break;
                        }
                    }
                }
            }
            ::close(fd);
        }
        if (whole) {
            ++*answers;
            continue;
        }
        if (stop) break;
        ++*cut;
        for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// One slow reader after another from 127.0.0.<address>: send the request, never read, and keep the
// connection until the server closes it (or 12 s). Counts the requests answered (the answer's
// first bytes came, the rest left unread); one closed without an answer connects again a second
// later.
void SlowFlood(int address, std::uint16_t port, Requests& requests, const std::atomic<bool>& stop,
               std::atomic<long>* answered, std::atomic<long>* cut)
{
    while (!stop) {
        const int fd = loopback_load::ConnectFrom(address, port, true);
        bool replied = false;
        const auto frame = requests.Next();
        if (fd >= 0 && ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())) {
            // The server's close shows as POLLHUP or POLLRDHUP; its reply's bytes stay unread.
            for (int i = 0; i < 120 && !stop; ++i) {
                pollfd p{fd, POLLRDHUP, 0};
                if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0) break;
            }
            unsigned char b = 0;
            replied = ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
        }
        if (fd >= 0) ::close(fd);
        if (replied) ++*answered;
        if (replied || stop) continue;
        ++*cut;
        for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

long CurrentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        Usage(stderr);
        return 2;
    }
    // Both ends of every connection live on this machine: room for them and the server's.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    const bool temporary = o.folder.empty();
    fs::path folder = o.folder;
    if (temporary) {
        std::string pattern = (fs::temp_directory_path() / "vesk-flood-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return 1;
        folder = pattern;
    }
    const auto removeFolder = [&] {
        std::error_code ec;
        if (temporary) fs::remove_all(folder, ec);
    };
    std::vector<std::string> names;
    if (!MakeDatabase(folder, o.profiles, &names)) {
        removeFolder();
        return 1;
    }

    int up[2];
    int down[2];
    int times[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0 || ::pipe(times) != 0) return 1;
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(up[0]);
        ::close(down[1]);
        ::close(times[0]);
        ::close(times[1]);
        Serve(folder, up[1], down[0]);
    }
    ::close(up[1]);
    ::close(down[0]);
    std::uint16_t port = 0;
    if (::read(up[0], &port, sizeof port) != sizeof port || port == 0) {
        std::fprintf(stderr, "the command server did not start\n");
        ::close(down[1]);
        ::waitpid(server, nullptr, 0);
        removeFolder();
        return 1;
    }
    const std::string loadBefore = LoadAverage();
    const long startKb = CurrentKb(server);
    const auto end = Clock::now() + std::chrono::seconds(o.seconds);
    const pid_t asker = ::fork();
    if (asker == 0) {
        ::close(times[0]);
        ::close(down[1]);
        Ask(port, o, end, times[1]);
    }
    ::close(times[1]);

    Requests requests(names, o.distinct);
    if (o.rotate > 0) {
        for (int k = 0; k < o.rotate; ++k)
            if (!requests.Add(requests.AllButTwo(static_cast<unsigned long>(k)))) return 1;
    } else {
        CmdGetListProfile fetchAll;
        fetchAll.SetOpType(CmdGetListProfile::OP_GET_LIST_PROFILE);
        if (o.named)
            fetchAll.SetListName(std::vector<std::string>(
                names.begin(),
                names.end() - std::min<std::ptrdiff_t>(o.leaveOut, static_cast<std::ptrdiff_t>(names.size()))));
        if (!requests.Add(fetchAll)) return 1;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> answers{0};
    std::atomic<long> cut{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < o.connections; ++i)
        flood.emplace_back(o.slowReaders ? SlowFlood : Flood, 2 + i % o.addresses, port, std::ref(requests),
                           std::cref(stop), &answers, &cut);

    // Until the client has asked its last (its end of the pipe closes) or the time is up.
    std::vector<double> ms;
    std::vector<double> fetchMs;
    std::map<int, int> fetchCodes;  // how many fetches failed with each code
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{times[0], POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) < 0) break;
        if (p.revents == 0) continue;
        double t[3] = {};
        if (::read(times[0], t, sizeof t) != sizeof t) break;
        ms.push_back(t[0]);
        fetchMs.push_back(t[1]);
        if (t[2] != 0) ++fetchCodes[static_cast<int>(t[2])];
    }
    const std::string loadAfter = LoadAverage();
    stop = true;
    for (std::thread& t : flood) t.join();
    ::kill(asker, SIGKILL);  // only when the time ran out: it has ended otherwise
    ::waitpid(asker, nullptr, 0);
    ::close(times[0]);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the flood's connections are closed
    const long afterKb = CurrentKb(server);
    const long peakKb = loopback_load::PeakKb(server);
    const double cpu = loopback_load::CpuSeconds(server);
    ::close(down[1]);
    ::close(up[0]);
    ::waitpid(server, nullptr, 0);
    removeFolder();

    // Failures count with the time they took.
    const auto failures = [](std::vector<double>& taken) {
        int failed = 0;
        for (double& t : taken)
            if (t < 0) {
                ++failed;
                t = -t;
            }
        std::sort(taken.begin(), taken.end());
        return failed;
    };
    const int failed = failures(ms);
    const int fetchFailed = failures(fetchMs);
    const std::string what = o.distinct    ? "every profile but two by name, a list of their own each time"
                             : o.rotate > 0 ? "every profile but two by name, " + std::to_string(o.rotate) +
                                                  " lists in turn"
                             : !o.named     ? "all"
                             : o.leaveOut > 0 ? "all but the last profiles by name"
                                              : "every profile by name";
    std::printf("command server, %d profiles in vesk.data; %d connections from %d loopback addresses fetching %s%s\n",
                o.profiles, o.connections, std::min(o.addresses, o.connections), what.c_str(),
                o.slowReaders ? ", never reading the answers" : "");
    std::printf("load average before %s, after %s\n", loadBefore.c_str(), loadAfter.c_str());
    std::printf("real list requests: %zu asked, %zu answered with every name", ms.size(), ms.size() - static_cast<std::size_t>(failed));
    if (!ms.empty())
        std::printf(", median %.1f ms, worst %.1f ms, %td over 500 ms", ms[ms.size() / 2], ms.back(),
                    ms.end() - std::upper_bound(ms.begin(), ms.end(), 500.0));
    std::printf("\nreal fetches of every profile: %zu asked, %zu answered whole", fetchMs.size(),
                fetchMs.size() - static_cast<std::size_t>(fetchFailed));
    if (!fetchMs.empty())
        std::printf(", median %.1f ms, worst %.1f ms", fetchMs[fetchMs.size() / 2], fetchMs.back());
    for (const auto& [code, count] : fetchCodes) std::printf("; %d answered %d", count, code);
    std::printf("\nfetch %s by the flood: %ld (%ld connections refused or cut)\n",
                o.slowReaders ? "answers begun (left unread)" : "answers read", answers.load(), cut.load());
    std::printf("server: %.2f s processor time, %.1f MB before the flood, peak %.1f MB, %.1f MB 3 s after the flood\n",
                cpu, static_cast<double>(startKb) / 1024.0, static_cast<double>(peakKb) / 1024.0,
                static_cast<double>(afterKb) / 1024.0);
    const double growth = static_cast<double>(peakKb - startKb) / 1024.0;
    const double left = static_cast<double>(afterKb - startKb) / 1024.0;
    const bool bounded = growth < 200.0 && left < 50.0;
    std::printf("growth: peak %.1f MB (under 200: %s), after %.1f MB (under 50: %s)\n", growth,
                growth < 200.0 ? "yes" : "no", left, left < 50.0 ? "yes" : "no");
    return failed == 0 && fetchFailed == 0 && static_cast<int>(ms.size()) == o.asks && bounded ? 0 : 1;
}
