// The remote-command server under hostile connections: its peak memory and a real client's answer
// times while many loopback peers hold connections open, one scenario at a time.
//
// The server runs in a child process (so its peak resident size is its own), listening on
// 127.0.0.1. The hostile connections come from many loopback addresses (127.0.0.2, 127.0.0.3 ...,
// `--per-address` connections each), bound before connecting, so a limit per peer address does
// not simply refuse them. A real client (from 127.0.0.1) asks every 250 ms meanwhile. Everything
// stays on loopback and ends by itself after each scenario's time.
//
// The fetchall scenario stands for the command server with about 300 profiles: fetching them all
// (operation 2) holds a worker for `--fetch-ms` (500 ms, the handler time that takes) and answers
// 300 profiles of 5 KB; listing the names (operation 1) is quick. Every hostile connection asks to
// fetch them all, reads the answer and asks again at once; the real client lists the names.
#include "Farcall/CmdGetListProfile.h"
#include "Farcall/Handler.h"
#include "Farcall/Wire.h"
#include "Wirelet/Client.h"
#include "Wirelet/Server.h"
#include "LoopbackLoad.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Vemra;
using loopback_load::ConnectFrom;
using loopback_load::CpuSeconds;
using loopback_load::PeakKb;
using Clock = std::chrono::steady_clock;
using Farcall::CmdGetListProfile;
using Farcall::ResultCmdGetListProfile;

constexpr int PROFILES = 300;
constexpr std::size_t PROFILE_BYTES = 5 * 1024;
int g_fetchMs = 500;  // set once before the server starts

// The names and texts of the profiles a fetchall server holds; made once, then only read.
const std::vector<Vesk::Synch::VeskProfileInfo>& Profiles()
{
    static const std::vector<Vesk::Synch::VeskProfileInfo> profiles = [] {
        std::vector<Vesk::Synch::VeskProfileInfo> made;
        for (int i = 0; i < PROFILES; ++i) {
            std::string xml = "<VeskProfile Version=\"1\">";
            xml.resize(PROFILE_BYTES - 15, 'x');
            xml += "</VeskProfile>";
            made.push_back({"Profile " + std::to_string(i), xml});
        }
        return made;
    }();
    return profiles;
}

const std::vector<std::string>& ProfileNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (const auto& p : Profiles()) made.push_back(p.Name);
        return made;
    }();
    return names;
}

// Operation 2 fetches every profile, taking the handler time of the real one; operation 1 lists
// their names; any other is echoed with its operation as the Rc.
struct Echo : Farcall::SimpleSynchHandler<CmdGetListProfile, ResultCmdGetListProfile> {
    int Execute(const CmdGetListProfile* command, ResultCmdGetListProfile* result) override
    {
        switch (command->GetOpType()) {
        case CmdGetListProfile::OP_GET_LIST_PROFILE:
            std::this_thread::sleep_for(std::chrono::milliseconds(g_fetchMs));
            result->SetListProfile(Profiles());
            result->SetRc(0);
            return 0;
        case CmdGetListProfile::OP_GET_LIST_NAME:
            result->SetListName(ProfileNames());
            result->SetRc(0);
            return 0;
        default:
            result->SetListName(*command->GetListName());
            result->SetRc(command->GetOpType());
            return 0;
        }
    }
};

struct Options {
    int connections = 1000;
    int perAddress = 4;
    int seconds = 15;
    int fetchMs = 500;
    std::vector<std::string> scenarios;
};

const char* const SCENARIOS[] = {"idle", "prefix", "trickle", "body", "flood", "fetchall"};

void Usage(FILE* to)
{
    std::fprintf(to,
                 "usage: wirelet_load_bench [--connections N] [--per-address N] [--seconds S] [--fetch-ms M]\n"
                 "                          [scenario ...]\n"
                 "  scenarios: idle (connect, send nothing), prefix (a 4-byte prefix announcing 3 MiB),\n"
                 "             trickle (a 48-byte request, one byte every 5 s), body (3 MiB announced,\n"
                 "             64 KiB of it sent), flood (3 MiB announced and sent as fast as the server\n"
                 "             reads), fetchall (each asks for all 300 profiles, which holds a worker for\n"
                 "             M ms, reads the answer and asks again; the real client lists the names);\n"
                 "             all six when none is named\n"
                 "  defaults: 1000 connections, 4 per loopback address, 15 s per scenario, 500 ms a fetch\n");
}

bool ParseOptions(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto number = [&](int* out) { return loopback_load::NumberAfter(argc, argv, &i, out, 1000000); };
        if (a == "--help") {
            Usage(stdout);
            std::exit(0);
        } else if (a == "--connections") {
            if (!number(&o->connections) || o->connections > 60000) return false;
        } else if (a == "--per-address") {
            if (!number(&o->perAddress)) return false;
        } else if (a == "--seconds") {
            if (!number(&o->seconds) || o->seconds > 600) return false;
        } else if (a == "--fetch-ms") {
            if (!number(&o->fetchMs) || o->fetchMs > 10000) return false;
        } else if (std::find_if(std::begin(SCENARIOS), std::end(SCENARIOS), [&](const char* s) { return a == s; }) !=
                   std::end(SCENARIOS)) {
            o->scenarios.push_back(a);
        } else {
            return false;
        }
    }
    if (o->scenarios.empty()) o->scenarios.assign(std::begin(SCENARIOS), std::end(SCENARIOS));
    return true;
}

// The child: serves on 127.0.0.1 until its parent closes the pipe; writes the port first.
[[noreturn]] void ServeUntilParentCloses(int toParent, int fromParent)
{
    Farcall::HandlerHelper<Echo, CmdGetListProfile, ResultCmdGetListProfile> echo;
    Wirelet::Server server;
    std::uint16_t port = 0;
    if (server.Init(Wirelet::Endpoint("127.0.0.1:0", Wirelet::TRANSPORT_TYPE_TCP)) == 0) {
        server.RegisterCommandHandler(&echo);
        if (server.Start() == 0) port = server.GetListeningPort();
    }
    (void)!::write(toParent, &port, sizeof port);
    char b = 0;
    while (::read(fromParent, &b, 1) > 0) {
    }
    server.Stop();
    server.Shut();
    std::_Exit(0);
}

struct Hostile {
    int fd = -1;
    int address = 0;  // 127.0.0.<address>
    Clock::time_point next;  // the next byte to send, or the next connect after a close
    int sent = 0;
    std::size_t received = 0;  // fetchall: bytes of the answer so far
    unsigned char head[4] = {};  // fetchall: the answer's length prefix (little-endian)
};

Farcall::Wire::Bytes Prefix(std::uint32_t length)
{
    return {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
            static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
}

struct Figures {
    long peakKb = -1;
    double cpuSeconds = -1;
    int asked = 0;
    int answered = 0;
    double worstMs = 0;
    double medianMs = 0;
    int closedByServer = 0;
    int heldAtEnd = 0;
    int fetched = 0;  // fetchall: answers the hostile connections read whole
};

Figures RunScenario(const std::string& scenario, const Options& o)
{
    Figures f;
    int up[2];
    int down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return f;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(up[0]);
        ::close(down[1]);
        ServeUntilParentCloses(up[1], down[0]);
    }
    ::close(up[1]);
    ::close(down[0]);
    std::uint16_t port = 0;
    if (::read(up[0], &port, sizeof port) != sizeof port || port == 0) {
        std::fprintf(stderr, "the server did not start\n");
        ::close(down[1]);
        ::waitpid(child, nullptr, 0);
        return f;
    }

    const bool fetchAll = scenario == "fetchall";
    const Farcall::Wire::Bytes prefix = Prefix(scenario == "trickle" ? 48 : Farcall::Wire::MAX_FRAME_LENGTH);
    Farcall::Wire::Bytes fetchFrame;
    {
        CmdGetListProfile fetch;
        fetch.SetOpType(CmdGetListProfile::OP_GET_LIST_PROFILE);
        Farcall::Wire::Bytes body;
        if (Farcall::Wire::EncodeExecuteRequest(fetch, &body) == 0) fetchFrame = Farcall::Wire::Frame(body);
    }
    const Farcall::Wire::Bytes chunk(64 * 1024, 0x5A);
    std::vector<Hostile> hostile(static_cast<std::size_t>(o.connections));
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(o.seconds);
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        hostile[i].address = 2 + static_cast<int>(i) / o.perAddress;
        hostile[i].next = start;
    }

    // The real client asks from a process of its own, so the hostile peers' loop here does not
    // take its processor time; it sends each answer time (negative: failed) through a pipe.
    int answers[2];
    if (::pipe(answers) != 0) return f;
    const pid_t asker = ::fork();
    if (asker == 0) {
        ::close(answers[0]);
        std::atomic<bool> cancel{false};
        std::thread watchdog([&] {
            while (Clock::now() < end + std::chrono::seconds(5)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            cancel = true;
        });
        watchdog.detach();
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the hostile connections first
        Wirelet::Client client("127.0.0.1:" + std::to_string(port));
        client.SetCancelFlag(&cancel);
        while (Clock::now() < end) {
            CmdGetListProfile command;
            command.SetOpType(fetchAll ? CmdGetListProfile::OP_GET_LIST_NAME : 7);
            command.SetListName({"real"});
            ResultCmdGetListProfile result;
            const auto t0 = Clock::now();
            const int rc = client.ExecuteCommand(&command, &result);
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            const bool right = fetchAll ? result.GetRc() == 0 && result.GetListName()->size() == PROFILES
                                        : result.GetRc() == 7;
            if (rc != 0 || !right) ms = -ms;
            (void)!::write(answers[1], &ms, sizeof ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        std::_Exit(0);
    }
    ::close(answers[1]);
    std::vector<double> times;

    std::vector<pollfd> fds;
    while (Clock::now() < end) {
        const auto now = Clock::now();
        for (Hostile& h : hostile) {
            if (h.fd < 0 && now >= h.next) {
                h.fd = ConnectFrom(h.address, port);
                h.sent = 0;
                h.next = now;
                if (h.fd < 0) h.next = now + std::chrono::seconds(1);
            }
            if (h.fd < 0 || now < h.next || scenario == "idle") continue;
            if (fetchAll) {
                if (h.sent < static_cast<int>(fetchFrame.size())) {
                    const ssize_t n = ::send(h.fd, fetchFrame.data() + h.sent, fetchFrame.size() - static_cast<std::size_t>(h.sent),
                                             MSG_NOSIGNAL);
                    if (n > 0) h.sent += static_cast<int>(n);
                }
                continue;
            }
            if (h.sent < 4) {
                const ssize_t n = ::send(h.fd, prefix.data() + h.sent, 4 - static_cast<std::size_t>(h.sent), MSG_NOSIGNAL);
                if (n > 0) h.sent += static_cast<int>(n);
                if (h.sent == 4 && scenario == "trickle") h.next = now + std::chrono::seconds(5);
                if (h.sent == 4 && (scenario == "idle" || scenario == "prefix")) h.next = end;
            } else if (scenario == "trickle" && h.sent < 48) {
                if (::send(h.fd, chunk.data(), 1, MSG_NOSIGNAL) == 1) ++h.sent;
                h.next = now + std::chrono::seconds(5);
            } else if (scenario == "body" && h.sent < 4 + static_cast<int>(chunk.size())) {
                const ssize_t n = ::send(h.fd, chunk.data(), chunk.size() - static_cast<std::size_t>(h.sent - 4), MSG_NOSIGNAL);
                if (n > 0) h.sent += static_cast<int>(n);
                if (h.sent == 4 + static_cast<int>(chunk.size())) h.next = end;
            } else if (scenario == "flood" && h.sent < 4 + static_cast<int>(Farcall::Wire::MAX_FRAME_LENGTH)) {
                const std::size_t left = 4 + Farcall::Wire::MAX_FRAME_LENGTH - static_cast<std::size_t>(h.sent);
                const ssize_t n = ::send(h.fd, chunk.data(), std::min(chunk.size(), left), MSG_NOSIGNAL);
                if (n > 0) h.sent += static_cast<int>(n);
            }
        }
        // Notice closes by the server; a closed peer connects again a second later. A fetchall
        // peer reads its answer and, once it is whole, closes and asks again at once.
        fds.clear();
        for (const Hostile& h : hostile) fds.push_back({h.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 20) > 0) {
            for (std::size_t i = 0; i < hostile.size(); ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                if (fetchAll) {
                    Hostile& h = hostile[i];
                    static unsigned char answer[64 * 1024];
                    ssize_t n = 0;
                    while ((n = ::recv(h.fd, answer, sizeof answer, MSG_DONTWAIT)) > 0) {
                        for (std::size_t k = 0; h.received + k < 4 && k < static_cast<std::size_t>(n); ++k)
                            h.head[h.received + k] = answer[k];
                        h.received += static_cast<std::size_t>(n);
                    }
                    const std::size_t announced = h.head[0] | h.head[1] << 8 | h.head[2] << 16 |
                                                  static_cast<std::size_t>(h.head[3]) << 24;
                    const bool whole = h.received >= 4 && h.received >= 4 + announced;
                    if (!whole && (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
                    ::close(h.fd);
                    h.fd = -1;
                    h.received = 0;
                    h.sent = 0;
                    if (whole) {
                        ++f.fetched;
                        h.next = Clock::now();
                    } else {
                        h.next = Clock::now() + std::chrono::seconds(1);
                        ++f.closedByServer;
                    }
                    continue;
                }
                unsigned char sink[256];
                if (::recv(hostile[i].fd, sink, sizeof sink, MSG_DONTWAIT) > 0) continue;
                ::close(hostile[i].fd);
                hostile[i].fd = -1;
                hostile[i].next = Clock::now() + std::chrono::seconds(1);
                ++f.closedByServer;
            }
        }
    }
    double ms = 0;
    while (::read(answers[0], &ms, sizeof ms) == sizeof ms) {
        ++f.asked;
        if (ms >= 0) ++f.answered;
        times.push_back(ms < 0 ? -ms : ms);  // a failure counts with the time it took
    }
    ::close(answers[0]);
    ::waitpid(asker, nullptr, 0);
    f.peakKb = PeakKb(child);
    f.cpuSeconds = CpuSeconds(child);
    for (Hostile& h : hostile) {
        if (h.fd >= 0) {
            ++f.heldAtEnd;
            ::close(h.fd);
        }
    }
    ::close(down[1]);
    ::close(up[0]);
    ::waitpid(child, nullptr, 0);
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        f.worstMs = times.back();
        f.medianMs = times[times.size() / 2];
    }
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        Usage(stderr);
        return 2;
    }
    g_fetchMs = o.fetchMs;
    // Both ends of every hostile connection live on this machine: room for them and the server's.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    std::printf("%d hostile connections from %d loopback addresses (%d each), %d s per scenario\n", o.connections,
                (o.connections + o.perAddress - 1) / o.perAddress, o.perAddress, o.seconds);
    std::printf("%-8s %12s %10s %8s %10s %12s %12s %10s %8s %8s\n", "scenario", "server peak", "server cpu", "asked",
                "answered", "median ms", "worst ms", "closed", "held", "fetched");
    for (const std::string& s : o.scenarios) {
        const Figures f = RunScenario(s, o);
        std::printf("%-8s %9.1f MB %8.2f s %8d %10d %12.1f %12.1f %10d %8d %8d\n", s.c_str(),
                    static_cast<double>(f.peakKb) / 1024.0, f.cpuSeconds, f.asked, f.answered, f.medianMs, f.worstMs,
                    f.closedByServer, f.heldAtEnd, f.fetched);
        std::fflush(stdout);
    }
    return 0;
}
