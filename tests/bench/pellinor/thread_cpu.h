// CPU clocks for the benchmark's figures.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <ctime>

namespace pellinor::bench {

inline std::int64_t CpuNanoseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The calling thread's own CPU time.
inline std::int64_t ThreadCpuNanoseconds() { return CpuNanoseconds(CLOCK_THREAD_CPUTIME_ID); }

// How often the calling thread has gone to sleep and been woken so far.
inline long ThreadWakeUps()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

}  // namespace pellinor::bench
