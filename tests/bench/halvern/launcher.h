#pragma once

#include "password.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace halvern::load {

// A halvernd of the load tool's own, on a free port of this host: D phones
// (100000 and up) and one admin user "load" with a random password, its
// configuration in a fresh temporary directory. The destructor stops the
// switch and removes the directory. Needs sodium_init() first. `cost`: the
// password hash's, interactive where logins themselves are measured.
class LaunchedSwitch {
public:
    LaunchedSwitch(const std::string& halvernd, int sessions, int devices, HashCost cost = HashCost::minimal);
    ~LaunchedSwitch();
    LaunchedSwitch(const LaunchedSwitch&) = delete;
    LaunchedSwitch& operator=(const LaunchedSwitch&) = delete;

    // 0 when the switch did not start within ten seconds.
    std::uint16_t port() const { return port_; }
    const std::string& password() const { return password_; }
    // The switch's resident memory (VmRSS) in KiB; -1 when unknown.
    long rssKiB() const;

private:
    void writeConfig(int sessions, int devices, HashCost cost) const;
    void waitForPort();

    std::filesystem::path dir_;
    std::string password_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace halvern::load
