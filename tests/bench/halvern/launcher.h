#pragma once

#include "password.h"
#include "switch_process.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace halvern::load {

// A halvernd of the load tool's own, started through the tests' switch
// process: D phones (100000 and up) and one admin user "load" with a random
// password, on a free port of this host. Needs sodium_init() first.
// `cost`: the password hash's, interactive where logins themselves are
// measured. HALVERN_LOAD_LOG sets the switch's log level (warning).
// What a run may set beyond the launcher's settings; 0: as it sets them.
struct LaunchLimits {
    std::size_t totalOutputBytes = 0;  // max_total_queued_output_bytes
    int monitorsPerSession = 0;        // max_monitors_per_session (default: one per device)
};

class LaunchedSwitch {
public:
    // `halvernd`: the program to start; empty for the build's.
    LaunchedSwitch(const std::string& halvernd, int sessions, int devices, HashCost cost = HashCost::minimal,
                   const LaunchLimits& limits = {});

    // 0 when the switch did not start.
    std::uint16_t port() const { return process_->running() ? process_->port() : 0; }
    // Why the switch did not start; empty while it runs.
    const std::string& error() const { return process_->error(); }
    const std::string& password() const { return password_; }
    // The switch's resident memory (VmRSS) in KiB; -1 when unknown.
    long rssKiB() const { return statusKiB("VmRSS:"); }
    // Its peak so far (VmHWM) in KiB; -1 when unknown.
    long peakRssKiB() const { return statusKiB("VmHWM:"); }

    // The CPU time the switch has used so far (user and system), in
    // seconds; -1 when unknown.
    double cpuSeconds() const;

private:
    long statusKiB(const std::string& field) const;

    std::string password_;
    std::unique_ptr<test::SwitchProcess> process_;
};

}  // namespace halvern::load
