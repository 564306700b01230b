#include "log_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace halvern {
namespace {

using namespace std::chrono_literals;

TEST(LogBudget, AllowsABurstPerWindowAndReportsWhatItHeldBack)
{
    LogBudget budget(3, 10s);
    const LogBudget::Clock::time_point start{};
    std::size_t skipped = 99;
    std::vector<bool> allowed;
    allowed.reserve(5);
    for (int i = 0; i < 5; ++i)
        allowed.push_back(budget.take(start + 1s * i, skipped));
    EXPECT_EQ(allowed, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(skipped, 0u);
    // The next window: the first line carries the count of the two held back, once.
    ASSERT_TRUE(budget.take(start + 10s, skipped));
    EXPECT_EQ(skipped, 2u);
    ASSERT_TRUE(budget.take(start + 11s, skipped));
    EXPECT_EQ(skipped, 0u);
}

}  // namespace
}  // namespace halvern
