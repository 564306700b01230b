/*
 * Measures how much memory one call costs the switch when many sessions each hold many monitors on
 * the calling phone. The sessions log in and have their monitors answered one after another,
 * resident memory is read as a baseline, and then the watcher links start reading and one more
 * link makes the call. Events are counted per session for a fixed time, after which the peak is
 * set against the output budget.
 */
#include "fanout_memory.h"

#include "launcher.h"
#include "pipelined_link.h"

#include <csta/csta.hpp>

#include <asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace halvern::load {
namespace {

namespace csta = mv::csta;
using namespace std::chrono_literals;

constexpr const char* kWatched = "100000";
constexpr const char* kCalled = "100001";
// How long the events of the call are read before the peak is taken.
constexpr auto kReadFor = 10s;

}  // namespace

void fanOutMemory(const std::string& halvernd, int sessions, int monitors, std::size_t budget)
{
    // One session more than the watchers, for the caller, and two phones, which the launcher
    // numbers 100000 and 100001 as the constants above expect.
    const LaunchedSwitch sw(halvernd, sessions + 1, 2, HashCost::minimal,
                            {.totalOutputBytes = budget, .monitorsPerSession = monitors});
    if (sw.port() == 0) {
        throw std::runtime_error(sw.error());
    }
    asio::io_context io;
    std::vector<std::unique_ptr<PipelinedLink>> watchers;
    std::vector<long> events(static_cast<std::size_t>(sessions), 0);
    for (int s = 0; s < sessions; ++s) {
        auto link = std::make_unique<PipelinedLink>(io, sw.port());
        login(*link, sw.password());
        for (int m = 0; m < monitors; ++m) {
            link->send(static_cast<std::uint32_t>(2 + m),
                       csta::MonitorStart{kWatched, std::nullopt, csta::MonitorType::device});
        }
        link->flushBlocking();
        link->readAnswers(static_cast<std::size_t>(monitors), [](std::uint32_t, csta::Message&) {});
        link->onMessage = [&events, s](std::uint32_t invokeId, csta::Message&) {
            if (invokeId == csta::kEventInvokeId) {
                ++events[static_cast<std::size_t>(s)];
            }
        };
        watchers.push_back(std::move(link));
    }
    // Taken with the monitors in place, so that their own memory is not put down to the call.
    const long before = sw.rssKiB();
    PipelinedLink caller(io, sw.port());
    login(caller, sw.password());
    caller.onMessage = [](std::uint32_t, csta::Message&) {};
    for (auto& w : watchers) {
        w->start();
    }
    caller.start();
    caller.send(2, csta::MakeCall{kWatched, kCalled});
    io.run_for(kReadFor);
    const long peak = sw.peakRssKiB();
    // The best session is the yardstick: counts of 4000, 4000 and 2500 give 4000 as the most and
    // one session cut. Needs at least one session, as the maximum of an empty range cannot be
    // dereferenced.
    const long most = *std::max_element(events.begin(), events.end());
    const auto cut = std::count_if(events.begin(), events.end(), [most](long n) { return n < most; });
    long total = 0;
    for (const long n : events) {
        total += n;
    }
    const double budgetMiB = static_cast<double>(budget) / (1 << 20);
    std::cout << sessions << " sessions x " << monitors << " monitors on one phone, one call: " << total
              << " events read (" << most << " by a session that kept up, " << cut
              << " sessions short of that); halvernd VmRSS before the call " << before / 1024 << " MiB, peak "
              << peak / 1024 << " MiB = " << static_cast<double>(peak) / 1024 / budgetMiB << " x the " << budgetMiB
              << " MiB output budget" << std::endl;
}

}  // namespace halvern::load
