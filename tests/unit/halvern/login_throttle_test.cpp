// The login throttle: per source address and per user name from that
// address, so that nobody can lock a named user out from elsewhere.

#include "switch.h"

#include <gtest/gtest.h>

namespace halvern {
namespace {

using namespace std::chrono_literals;

class NoScheduler : public Scheduler {
public:
    TimerId after(std::chrono::milliseconds, std::function<void()>) override { return 0; }
    void cancel(TimerId) override {}
};

class NoPasswords : public PasswordChecker {
public:
    void check(PasswordCheck) override {}
};

class LoginThrottle : public ::testing::Test {
protected:
    std::chrono::milliseconds fail(std::string_view address, std::string_view user)
    {
        return sw_.loginFailureDelay(address, user, now_);
    }

    Config config_;
    NoScheduler scheduler_;
    NoPasswords passwords_;
    Switch sw_{config_, scheduler_, passwords_};
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
};

TEST_F(LoginThrottle, FailuresForOneNameGrowItsDelayAtThatAddressOnly)
{
    std::vector<long long> delays;
    delays.reserve(7);
    for (int i = 0; i < 7; ++i) {
        delays.push_back(fail("10.0.0.1", "alice").count());
    }
    EXPECT_EQ(delays, (std::vector<long long>{250, 500, 1000, 2000, 4000, 8000, 8000}));
    // The same name from a clean address is not slowed beyond a first failure.
    EXPECT_EQ(fail("10.0.0.2", "alice"), 250ms);
}

TEST_F(LoginThrottle, ASuccessClearsOnlyItsOwnUsersCount)
{
    for (int i = 0; i < 3; ++i) {
        fail("10.0.0.1", "alice");
        fail("10.0.0.1", "bob");
    }
    sw_.loginSucceeded("10.0.0.1", "alice");
    EXPECT_EQ(fail("10.0.0.1", "bob"), 2000ms);   // still its fourth failure
    EXPECT_EQ(fail("10.0.0.1", "alice"), 250ms);  // counted afresh
}

TEST_F(LoginThrottle, ManyNamesFromOneAddressSlowTheAddressButNotOthers)
{
    // A new name per guess: the address as a whole is slowed after a few.
    std::chrono::milliseconds last{};
    for (int i = 0; i < 12; ++i) {
        last = fail("10.0.0.1", "user" + std::to_string(i));
    }
    EXPECT_EQ(last, 2000ms);  // the twelfth: four past the free ones
    // A success of one of them does not clear the address's count.
    sw_.loginSucceeded("10.0.0.1", "user0");
    EXPECT_GT(fail("10.0.0.1", "someone-else"), 250ms);
    EXPECT_EQ(fail("10.0.0.9", "user0"), 250ms);
}

TEST_F(LoginThrottle, CountsAreForgottenAfterAQuietWhile)
{
    for (int i = 0; i < 5; ++i) {
        fail("10.0.0.1", "alice");
    }
    now_ += 11min;
    EXPECT_EQ(fail("10.0.0.1", "alice"), 250ms);
}

}  // namespace
}  // namespace halvern
