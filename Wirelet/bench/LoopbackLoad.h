// Benchmarks only: what the load benchmarks of the remote-command server share. A connection
// from a loopback address of its own, and the processor time and peak memory of a process.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback_load {

// The number that follows the option at argv[*i] (*i then moves on to it): true when it is a
// whole number from 1 to `most`.
inline bool NumberAfter(int argc, char** argv, int* i, int* out, long most)
{
    if (*i + 1 >= argc) return false;
    char* end = nullptr;
    const long value = std::strtol(argv[++*i], &end, 10);
    if (*end != '\0' || value < 1 || value > most) return false;
    *out = static_cast<int>(value);
    return true;
}

// A non-blocking connection from 127.0.0.<address> to 127.0.0.1:<port>, under way; -1 when it
// cannot be made. Many source addresses let a benchmark pass the server's limit per address.
inline int ConnectFrom(int address, std::uint16_t port, bool blocking = false)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<unsigned>(address & 0xFF));
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 && errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Processor time the process has used (user and system), in seconds; -1 when unknown.
inline double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size()) {
        const auto space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        if (space == std::string::npos) break;
        at = space + 1;
    }
    // Fields 14 and 15 of the whole line are the 12th and 13th after the command's ")".
    if (fields.size() < 13) return -1;
    return static_cast<double>(std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str())) /
           static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The process's peak resident size in KiB; -1 when unknown.
inline long PeakKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace loopback_load
