// The output budget across links: enforced as output is queued, by cutting
// the largest holders first, until the new bytes fit or nothing is left to
// cut; and big releases are handed back to the system, never more than once
// a second, and never forgotten.

#include "output_budget.h"
#include "session_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace halvern::test {
namespace {

class OutputBudgetTest : public ::testing::Test {
protected:
    // Links by the output they hold; a cut drops the largest, as the server does.
    bool cutLargest()
    {
        auto largest = std::max_element(holders_.begin(), holders_.end());
        if (largest == holders_.end() || *largest == 0) {
            return false;
        }
        budget_.dropped(*largest);
        cuts_.push_back(*largest);
        *largest = 0;
        return true;
    }
    void queue(std::size_t link, std::size_t bytes)
    {
        budget_.makeRoom(bytes);
        budget_.add(bytes);
        holders_[link] += bytes;
    }

    QueueingScheduler scheduler_;
    std::vector<std::size_t> holders_ = std::vector<std::size_t>(3, 0);
    std::vector<std::size_t> cuts_;
    OutputBudget budget_{1000, scheduler_, [this] { return cutLargest(); }};
};

TEST_F(OutputBudgetTest, OutputThatWouldPassTheLimitCutsTheLargestHoldersFirst)
{
    queue(0, 500);
    queue(1, 300);
    queue(2, 150);
    EXPECT_TRUE(cuts_.empty());
    queue(2, 400);  // 1350 would pass 1000: the 500 go, and that is enough
    EXPECT_EQ(cuts_, (std::vector<std::size_t>{500}));
    EXPECT_EQ(budget_.total(), 850U);
    queue(0, 900);  // needs the next two largest
    EXPECT_EQ(cuts_, (std::vector<std::size_t>{500, 550, 300}));
    EXPECT_EQ(budget_.total(), 900U);
    EXPECT_FALSE(budget_.exceeded());
}

TEST_F(OutputBudgetTest, WithNothingLeftToCutAFrameGoesOverByItsOwnSizeOnly)
{
    queue(0, 1200);  // larger than the budget on its own
    EXPECT_TRUE(cuts_.empty());
    EXPECT_EQ(budget_.total(), 1200U);
    queue(1, 10);  // the first frame's holder goes
    EXPECT_EQ(cuts_, (std::vector<std::size_t>{1200}));
    EXPECT_EQ(budget_.total(), 10U);
}

TEST_F(OutputBudgetTest, BigDropsAreTrimmedAndSmallOnesAreNot)
{
    budget_.add(5000);
    budget_.dropped(4096);  // small: left to the allocator
    scheduler_.runNextTurns();
    EXPECT_EQ(budget_.trims(), 0U);

    budget_.add(std::size_t{4} << 20);
    budget_.dropped(std::size_t{2} << 20);
    scheduler_.runNextTurns();
    EXPECT_EQ(budget_.trims(), 1U);
    // A second big drop within the second waits for a timer rather than
    // being skipped: that timer does not fire in this scheduler.
    budget_.dropped(std::size_t{2} << 20);
    scheduler_.runNextTurns();
    EXPECT_EQ(budget_.trims(), 1U);
    EXPECT_EQ(scheduler_.pending(), 1U);
    EXPECT_EQ(budget_.total(), 904U);
}

}  // namespace
}  // namespace halvern::test
