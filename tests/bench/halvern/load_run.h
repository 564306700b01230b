#pragma once

// What one run of halvern-load asks for, and what it measured.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvern::load {

struct LoadSettings {
    int sessions = 2;          // monitoring sessions
    int devices = 10000;       // monitored phones
    double rate = 2000;        // call lifecycles started per second
    double seconds = 10;       // run time
    double anchorSeconds = 1;  // per mode of the loopback anchor; 0 leaves it out
};

// A long run (a soak) samples the switch's memory this many times, so that
// growth shows as a trend rather than one mid-run figure.
inline constexpr int kRssSamples = 10;

// Latencies in milliseconds.
struct LatencySample {
    std::vector<double> ms;

    void add(std::chrono::steady_clock::duration d)
    {
        ms.push_back(std::chrono::duration<double, std::milli>(d).count());
    }
    // The p-quantile (0..1) of the samples; sorts them.
    double percentile(double p);
};

struct LoadFigures {
    double setupSeconds = 0;  // starting every monitor
    std::uint64_t started = 0;
    std::uint64_t completed = 0;
    std::uint64_t events = 0;
    std::uint64_t refused = 0;
    LatencySample latency;  // request -> first event it causes
    // The switch's VmRSS in KiB.
    long rssIdle = -1;
    long rssMonitored = -1;
    long rssMid = -1;
    long rssEnd = -1;
    std::vector<long> rssSamples;  // kRssSamples spread over the run
    // Loopback TCP's frames per second in the same run (0 when not measured).
    std::size_t anchorFrameBytes = 0;
    double anchorBatched = 0;
    double anchorPerFrame = 0;
};

}  // namespace halvern::load
