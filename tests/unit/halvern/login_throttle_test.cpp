// The login throttle: per source address, per user name from that address
// and per user name across every address, so that rotating addresses do not
// reset a name's delay, while the name's owner pays it at most once.

#include "login_attempt.h"
#include "login_throttle.h"
#include "session_harness.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace halvern {
namespace {

using namespace std::chrono_literals;

using test::addressNumber;
using test::RankedAttempt;

class LoginThrottleTest : public ::testing::Test {
protected:
    // Counts a failure; returns the delay of the next login from there.
    std::chrono::milliseconds fail(std::string_view address, std::string_view user)
    {
        throttle_.failed(address, user, now_);
        return throttle_.delay(address, user, now_);
    }

    const std::set<std::string, std::less<>> users_{"alice", "bob"};
    static constexpr std::size_t kTableSize = 100;
    LoginThrottle throttle_{[this](std::string_view name) { return users_.find(name) != users_.end(); }, kTableSize};
    LoginThrottle::Clock::time_point now_ = LoginThrottle::Clock::now();
};

TEST_F(LoginThrottleTest, FailuresForOneNameAtOneAddressGrowItsDelayUpToTheCap)
{
    std::vector<long long> delays;
    delays.reserve(7);
    for (int i = 0; i < 7; ++i) {
        delays.push_back(fail("10.0.0.1", "alice").count());
    }
    EXPECT_EQ(delays, (std::vector<long long>{250, 500, 1000, 2000, 4000, 8000, 8000}));
    EXPECT_EQ(LoginThrottle::maxDelay(), 8000ms);
}

TEST_F(LoginThrottleTest, RotatingAddressesDoNotResetANamesDelay)
{
    // Far more addresses than the tables hold: the oldest addresses are
    // dropped, the name's count is not.
    for (unsigned i = 0; i < 10000; ++i) {
        fail(addressNumber(i), "alice");
    }
    EXPECT_EQ(throttle_.delay("192.168.1.1", "alice", now_), LoginThrottle::maxDelay());
    EXPECT_LE(throttle_.tracked(), 3 * kTableSize);
    // Another name, from a clean address, is not slowed by alice's.
    EXPECT_EQ(throttle_.delay("192.168.1.2", "bob", now_), 0ms);
}

TEST_F(LoginThrottleTest, AFloodOfMadeUpNamesNeverPushesARealNameOut)
{
    for (int i = 0; i < 10; ++i) {
        fail(addressNumber(static_cast<unsigned>(i)), "alice");
    }
    for (unsigned i = 0; i < 10 * kTableSize; ++i) {
        fail(addressNumber(1000 + i), "guess" + std::to_string(i));
    }
    EXPECT_EQ(throttle_.delay("192.168.1.1", "alice", now_), LoginThrottle::maxDelay());
}

TEST_F(LoginThrottleTest, ASuccessClearsOnlyItsOwnNameAtItsOwnAddress)
{
    for (int i = 0; i < 3; ++i) {
        fail("10.0.0.1", "alice");
        fail("10.0.0.1", "bob");
    }
    throttle_.succeeded("10.0.0.1", "alice", now_);
    EXPECT_EQ(throttle_.delay("10.0.0.1", "bob", now_), 1000ms);  // after its third failure
    EXPECT_EQ(throttle_.delay("10.0.0.1", "alice", now_), 0ms);
    // A guesser elsewhere still finds the name slowed by what came before.
    for (unsigned i = 0; i < 4; ++i) {
        fail(addressNumber(50 + i), "alice");
    }
    EXPECT_GT(throttle_.delay("192.168.1.1", "alice", now_), 0ms);
}

// The name's owner, from a clean address, waits the name's delay once;
// having logged in there, later logins from it are not slowed by guesses
// elsewhere, even with the guessing going on.
TEST_F(LoginThrottleTest, TheOwnerPaysTheNamesDelayAtMostOncePerAddress)
{
    for (unsigned i = 0; i < 1000; ++i) {
        fail(addressNumber(i), "alice");
    }
    EXPECT_EQ(throttle_.delay("192.168.1.1", "alice", now_), LoginThrottle::maxDelay());
    throttle_.succeeded("192.168.1.1", "alice", now_);
    for (unsigned i = 0; i < 1000; ++i) {
        fail(addressNumber(2000 + i), "alice");
    }
    now_ += 2h;  // the guesses' counts are renewed; the success is still known
    for (unsigned i = 0; i < 10; ++i) {
        fail(addressNumber(5000 + i), "alice");
    }
    EXPECT_EQ(throttle_.delay("192.168.1.1", "alice", now_), 0ms);
    EXPECT_EQ(throttle_.delay("192.168.1.2", "alice", now_), LoginThrottle::maxDelay());
}

TEST_F(LoginThrottleTest, ManyNamesFromOneAddressSlowTheAddressButNotOthers)
{
    // A new made-up name per guess: the address as a whole is slowed after
    // eight, whatever name comes next.
    for (int i = 0; i < 12; ++i) {
        fail("10.0.0.1", "guess" + std::to_string(i));
    }
    EXPECT_EQ(throttle_.delay("10.0.0.1", "alice", now_), 2000ms);  // four past the free ones
    EXPECT_EQ(throttle_.delay("10.0.0.9", "alice", now_), 0ms);
}

TEST_F(LoginThrottleTest, CountsAreForgottenAfterAQuietWhile)
{
    for (unsigned i = 0; i < 20; ++i) {
        fail(addressNumber(i), "alice");
    }
    now_ += 11min;
    EXPECT_EQ(throttle_.delay("10.0.0.1", "alice", now_), 0ms);
}

// A login whose name is slowed waits for its check; a correct password
// from a clean address is checked once the wait is over, and is then let
// through at once on later logins from there.
TEST(LoginThrottleSession, TheCheckWaitsForTheThrottleAndTheOwnerPaysItOnce)
{
    test::SessionHarness harness;
    const auto now = std::chrono::steady_clock::now();
    for (unsigned i = 0; i < 10000; ++i) {
        harness.core().loginThrottle().failed(addressNumber(i), "u", now);
    }
    auto& waiting = harness.startLogin();
    EXPECT_FALSE(waiting.session->active());
    EXPECT_TRUE(waiting.transport.frames.empty());
    harness.scheduler().runTimersWithin(LoginThrottle::maxDelay());
    EXPECT_TRUE(waiting.session->active());
    auto& next = harness.startLogin();  // same address: no wait
    EXPECT_TRUE(next.session->active());
}

// The rank orders password checks: a clean login goes before guesses.
TEST_F(LoginThrottleTest, RankCountsAnAddressAndANameWithRecentFailures)
{
    fail("10.0.0.1", "guess");  // made-up names share one count
    fail("10.0.0.2", "alice");
    throttle_.succeeded("10.0.0.3", "alice", now_);
    for (const RankedAttempt& c : {RankedAttempt{"10.0.0.9", "bob", 0},
                                   {"10.0.0.1", "bob", 1},
                                   {"10.0.0.9", "alice", 1},
                                   {"10.0.0.9", "other", 1},
                                   {"10.0.0.2", "alice", 2},
                                   {"10.0.0.3", "alice", 0}}) {
        EXPECT_EQ(throttle_.rank(c.address, c.name, now_), c.rank) << c.address << " " << c.name;
    }
    now_ += 11min;  // forgotten
    EXPECT_EQ(throttle_.rank("10.0.0.2", "alice", now_), 0u);
}
}  // namespace
}  // namespace halvern
