// What the benchmark programs measure of their own process: memory from /proc and CPU time.
#pragma once

#include <time.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {

// A field of /proc/self/status in kB: "VmRSS:" the resident size now, "VmHWM:" its peak; -1 when
// the field cannot be read.
inline long ProcessStatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = field;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

// User plus system CPU seconds of the process so far: steadier than wall time on a shared machine.
inline double ProcessCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace platform
