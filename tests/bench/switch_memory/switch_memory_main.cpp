// Twenty sessions that never read, each watching device 201 ten times,
// while an admin makes and clears calls at 201 until the switch has cut all
// of them off: prints halvernd's resident memory at its peak and after the
// cuts, against the per-session and total output limits in force.

#include "csta_client.h"
#include "password.h"
#include "switch_process.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace halvern;
using namespace std::chrono_literals;

// Twenty sessions of ten monitors put 200 monitors on 201, which multiplies the output of each
// call there.
constexpr int kSleepers = 20;
constexpr int kMonitorsEach = 10;
const std::string kUserPassword = "bench-user-password";
const std::string kAdminPassword = "bench-admin-password";

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM").
long statusKilobytes(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // The colon keeps a longer field name with the same beginning from matching. For "VmRSS:
        // 5120 kB" stol skips the blanks, stops at the unit and gives 5120.
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    // No such field, or no such process any more.
    return -1;
}

// Counts the sessions still logged in as "sleeper" by asking the switch, since the sleepers' own
// clients never read and so would not notice a cut.
std::size_t sleepersLeft(CstaClient& admin)
{
    auto status = admin.admin(admin::Status{});
    const auto* response = std::get_if<admin::Response>(&status);
    const auto* report = response ? std::get_if<admin::StatusReport>(response) : nullptr;
    std::size_t left = 0;
    if (report) {
        for (const auto& s : report->sessions) {
            left += s.user == "sleeper" ? 1 : 0;
        }
    }
    return left;
}

}  // namespace

int main()
{
    test::SwitchConfig config;
    config.user("sleeper", hashPassword(kUserPassword, HashCost::minimal), {"200-209"})
        .admin("admin", hashPassword(kAdminPassword, HashCost::minimal))
        .internal({"200-299"})
        .listener();
    test::SwitchProcess sw(config, kAdminPassword);
    if (!sw.running()) {
        std::fprintf(stderr, "switch-memory: %s\n", sw.error().c_str());
        return 1;
    }
    ClientOptions options;
    options.port = sw.port();
    options.timeout = 30s;
    // The baseline, taken before any client has logged in.
    const long startKb = statusKilobytes(sw.pid(), "VmRSS");

    ClientOptions sleepy = options;
    // With a small receive buffer the kernel takes little of the unread output on the client's
    // side, so the rest backs up towards the switch sooner.
    sleepy.receiveBufferBytes = 4096;
    // Holds the clients until main returns, so that none is destroyed while the switch is being
    // measured.
    std::vector<std::unique_ptr<CstaClient>> sleepers;
    for (int i = 0; i < kSleepers; ++i) {
        auto& c = sleepers.emplace_back(std::make_unique<CstaClient>(sleepy));
        c->login("sleeper", kUserPassword);
        for (int m = 0; m < kMonitorsEach; ++m) {
            c->monitor("201");
        }
    }
    CstaClient admin(options);
    admin.login("admin", kAdminPassword);
    const auto begin = std::chrono::steady_clock::now();
    int calls = 0;
    // Both conditions are looked at only between rounds of 50 calls, so the count printed is a
    // multiple of 50: a last cut during call 130 shows as 150. For the same reason a run can go
    // somewhat past 120 s.
    while (sleepersLeft(admin) > 0 && std::chrono::steady_clock::now() - begin < 120s) {
        for (int i = 0; i < 50; ++i, ++calls) {
            admin.request(mv::csta::MakeCall{"201", "202"});
            admin.admin(admin::PhoneAction{"201", "hangup"});
            // Takes whatever has already arrived without waiting, so the admin's client does not
            // fall behind like the sleepers.
            while (admin.next(0ms)) {
            }
        }
    }
    std::this_thread::sleep_for(1500ms);  // the switch trims its heap at most once a second
    std::printf("sleepers: %d sessions x %d monitors of 201, never reading\n", kSleepers, kMonitorsEach);
    // Asked afresh, because the loop also ends when its time is up.
    std::printf("calls made until all were cut: %d (%s)\n", calls,
                sleepersLeft(admin) == 0 ? "all cut" : "NOT all cut within 120 s");
    std::printf("halvernd VmRSS at start:        %7.1f MB\n", startKb / 1024.0);
    // The kernel keeps VmHWM as a high-water mark, so one reading at the end gives the peak
    // without sampling during the calls. Dividing the kB by 1024 turns 51200 into 50.0.
    std::printf("halvernd VmHWM (peak):          %7.1f MB\n", statusKilobytes(sw.pid(), "VmHWM") / 1024.0);
    std::printf("halvernd VmRSS after the cuts:  %7.1f MB\n", statusKilobytes(sw.pid(), "VmRSS") / 1024.0);
    std::printf("limits: 8 MiB per session, 128 MiB all sessions together (the defaults)\n");
    return 0;
}
