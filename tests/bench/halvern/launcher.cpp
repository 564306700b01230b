/*
 * Starts a switch on a generated configuration and reads its memory and processor time from
 * Linux's /proc. The configuration receives the hash of a fresh random password, while the plain
 * text is kept for the clients that log in later. The readers look the process up anew on each
 * call and give -1 when it is not running, so a run can sample at any moment.
 */
#include "launcher.h"

#include "switch_config.h"

#include <sodium.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace halvern::load {
namespace {

std::string randomPassword()
{
    std::array<unsigned char, 16> raw{};
    randombytes_buf(raw.data(), raw.size());
    // Two digits per byte and a terminating zero: 16 bytes become 32 characters.
    std::array<char, 2 * raw.size() + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    return hex.data();
}

}  // namespace

LaunchedSwitch::LaunchedSwitch(const std::string& halvernd, int sessions, int devices, HashCost cost,
                               const LaunchLimits& limits)
    : password_(randomPassword())
{
    test::SwitchConfig config;
    // The four extra sessions leave headroom: 60 asked for gives a limit of 64. The per-user limit
    // is the same because "load" is the one user configured here.
    config.server("max_sessions", sessions + 4)
        .server("max_sessions_per_user", sessions + 4)
        .server("max_monitors_per_session", limits.monitorsPerSession != 0 ? limits.monitorsPerSession : devices)
        .server("max_outstanding_requests", 9000)
        .server("max_queued_output_bytes", 268435456)
        .server("max_total_queued_output_bytes",
                static_cast<std::int64_t>(limits.totalOutputBytes != 0 ? limits.totalOutputBytes : 268435456))
        .listener()
        .admin("load", hashPassword(password_, cost))
        .internal({"100000-" + std::to_string(100000 + devices - 1)});
    std::vector<std::string> arguments;
    if (const char* logLevel = std::getenv("HALVERN_LOAD_LOG")) {
        arguments = {"--log-level", logLevel};
    }
    process_ = std::make_unique<test::SwitchProcess>(config, password_, arguments, halvernd);
}

long LaunchedSwitch::statusKiB(const std::string& field) const
{
    if (!process_->running()) {
        return -1;
    }
    std::ifstream in("/proc/" + std::to_string(process_->pid()) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // Matches at the start of the line only. stol then skips the blanks and stops at the unit,
        // so "VmRSS:   5120 kB" gives 5120.
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(field.size()));
        }
    }
    return -1;
}

double LaunchedSwitch::cpuSeconds() const
{
    if (!process_->running()) {
        return -1;
    }
    std::ifstream in("/proc/" + std::to_string(process_->pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name, in parentheses, may hold spaces: fields count from its end.
    const std::size_t end = text.rfind(')');
    // Also the case when the file could not be read and the text is empty.
    if (end == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(end + 1));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    // After the name: state is field 3, utime 14, stime 15.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) {
            utime = std::stoll(field);
        } else if (n == 15) {
            stime = std::stoll(field);
        }
    }
    // The kernel counts in clock ticks: 250 ticks at 100 per second are 2.5 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace halvern::load
