/*
 * Checks the limit on log lines at two levels. The budget alone is driven with made-up time
 * points, so ten-second windows pass without waiting; the log as a whole is flooded for real, with
 * stderr captured and a sleep into the next second. In both, lines over the limit are held back
 * and mentioned once a later window lets a line through.
 */
#include "log_budget.h"

#include "log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace halvern {
namespace {

using namespace std::chrono_literals;

TEST(LogBudget, AllowsABurstPerWindowAndReportsWhatItHeldBack)
{
    LogBudget budget(3, 10s);
    const LogBudget::Clock::time_point start{};
    // A start value other than 0, so that the check after the loop proves take() wrote it.
    std::size_t skipped = 99;
    std::vector<bool> allowed;
    allowed.reserve(5);
    for (int i = 0; i < 5; ++i) {
        allowed.push_back(budget.take(start + 1s * i, skipped));
    }
    EXPECT_EQ(allowed, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(skipped, 0u);
    // The next window: the first line carries the count of the two held back, once.
    ASSERT_TRUE(budget.take(start + 10s, skipped));
    EXPECT_EQ(skipped, 2u);
    ASSERT_TRUE(budget.take(start + 11s, skipped));
    EXPECT_EQ(skipped, 0u);
}

TEST(Log, TheWholeLogIsBoundedAndSaysWhatItLeftOut)
{
    setLogLevel(LogLevel::info);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 5000; ++i) {
        log(LogLevel::info, "flood line ", i);
    }
    std::this_thread::sleep_for(1100ms);  // the next second's budget
    log(LogLevel::info, "after the flood");
    const std::string out = ::testing::internal::GetCapturedStderr();
    setLogLevel(LogLevel::info);  // the default
    std::size_t floodLines = 0;
    for (auto at = out.find("flood line"); at != std::string::npos; at = out.find("flood line", at + 1)) {
        ++floodLines;
    }
    EXPECT_GT(floodLines, 0u);
    // A loose bound, as the loop may run across a second's boundary and draw on more than one
    // budget.
    EXPECT_LT(floodLines, 2500u);
    EXPECT_NE(out.find("log lines left out"), std::string::npos);
    EXPECT_NE(out.find("after the flood"), std::string::npos);
}

}  // namespace
}  // namespace halvern
