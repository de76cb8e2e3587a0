// What the benchmarks measure of a process: resident memory and CPU time.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

// A memory field of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); pid 0 is
// this process. -1 when it cannot be read (the process has ended).
inline long status_kib(const char* field, pid_t pid = 0) {
    std::ifstream in("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
    const std::string prefix = std::string(field) + ":";
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return -1;
}

// User plus system CPU seconds of this process.
inline double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
