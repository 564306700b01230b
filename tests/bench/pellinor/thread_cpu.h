// CPU clocks for the benchmark's figures.
#pragma once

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

}  // namespace pellinor::bench
