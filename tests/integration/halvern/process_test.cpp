// halvernd as a process: clients get notice when it is stopped, and the
// passwords of logins do not stay in its memory.

#include "switch_fixture.h"
#include "switch_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace halvern::test {
namespace {

namespace csta = mv::csta;
using namespace std::chrono_literals;

ClientOptions clientOf(const SwitchProcess& sw)
{
    ClientOptions o;
    o.port = sw.port();
    o.timeout = 20s;
    return o;
}

TEST(SwitchProcessStop, OnSigtermClientsAreToldTheSwitchIsGoing)
{
    SwitchProcess sw(baseConfig().listener(), adminPassword());
    ASSERT_TRUE(sw.running()) << sw.error();
    CstaClient c(clientOf(sw));
    c.login("alice", userPassword());
    c.monitor("201");
    ASSERT_EQ(::kill(sw.pid(), SIGTERM), 0);
    auto notice = c.next(20s);
    ASSERT_TRUE(notice) << "the link dropped without notice";
    auto* status = std::get_if<csta::SystemStatus>(&notice->message);
    ASSERT_NE(status, nullptr) << describe(notice->message);
    EXPECT_EQ(status->systemStatus, csta::SystemStatusValue::disabled);
    EXPECT_TRUE(c.waitClosed(20s));
}

// Whether `needle` is anywhere in the readable memory of process `pid`.
bool memoryHolds(pid_t pid, const std::string& needle)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    EXPECT_GE(mem, 0) << "cannot read the switch's memory";
    if (mem < 0) {
        return false;
    }
    bool found = false;
    std::string line;
    std::vector<char> region;
    while (!found && std::getline(maps, line)) {
        unsigned long begin = 0;
        unsigned long end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3 || perms[0] != 'r' ||
            line.find("[vvar]") != std::string::npos || line.find("[vsyscall]") != std::string::npos) {
            continue;
        }
        // Read in steps that overlap by the needle's length; a sanitizer's
        // shadow spans terabytes and is left out.
        constexpr unsigned long kStep = 1UL << 20;
        constexpr unsigned long kLargestRegion = 1UL << 32;
        if (end - begin > kLargestRegion) {
            continue;
        }
        region.resize(kStep + needle.size());
        for (unsigned long at = begin; !found && at < end; at += kStep) {
            const std::size_t want = static_cast<std::size_t>(std::min(end - at, kStep + needle.size()));
            const ssize_t n = ::pread(mem, region.data(), want, static_cast<off_t>(at));
            if (n <= 0) {
                break;
            }
            found = std::string_view(region.data(), static_cast<std::size_t>(n)).find(needle) != std::string_view::npos;
        }
    }
    ::close(mem);
    return found;
}

// With core dumps allowed, so that the test may read the memory at all.
TEST(SwitchProcessMemory, PasswordsOfLoginsAreWipedOnceChecked)
{
    // A long password and one short enough to live inside a string object.
    const std::string longPassword = "correct-horse-battery-staple-4711";
    const std::string shortPassword = "Kx9#q2Lm";
    const std::string wrongPassword = "wrong-guess-0815-xyz";
    SwitchConfig config = baseConfig()
                              .user("carol", testPasswordHash(longPassword), {"200-209"})
                              .user("dave", testPasswordHash(shortPassword), {"200-209"})
                              .listener();
    SwitchProcess sw(config, adminPassword(), {"--dumpable"});
    ASSERT_TRUE(sw.running()) << sw.error();

    CstaClient guesser(clientOf(sw));
    auto refused = guesser.startSession("carol", wrongPassword);
    EXPECT_TRUE(std::holds_alternative<csta::StartApplicationSessionNegResponse>(refused)) << describe(refused);
    CstaClient carol(clientOf(sw));
    carol.login("carol", longPassword);
    carol.monitor("201");
    CstaClient dave(clientOf(sw));
    dave.login("dave", shortPassword);
    dave.monitor("202");
    // A request after each login: the switch has finished with the login.
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(carol.request(csta::MakeCall{"201", "202"})));

    for (const std::string& secret : {longPassword, shortPassword, wrongPassword}) {
        EXPECT_FALSE(memoryHolds(sw.pid(), secret)) << "the switch's memory still holds " << secret;
    }
    // The scan itself works: the user names are there.
    EXPECT_TRUE(memoryHolds(sw.pid(), "carol"));
}

}  // namespace
}  // namespace halvern::test
