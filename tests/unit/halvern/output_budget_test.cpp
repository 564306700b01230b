// The output budget across links: when it is passed, what is cut runs at
// the next loop turn, once; and big releases are handed back to the
// system, never more than once a second, and never forgotten.

#include "output_budget.h"
#include "session_harness.h"

#include <gtest/gtest.h>

namespace halvern::test {
namespace {

class OutputBudgetTest : public ::testing::Test {
protected:
    QueueingScheduler scheduler_;
    int overLimitCalls_ = 0;
    OutputBudget budget_{1000, scheduler_, [this] { ++overLimitCalls_; }};
};

TEST_F(OutputBudgetTest, PassingTheLimitCallsBackOnceAtTheNextTurn)
{
    budget_.add(600);
    budget_.add(600);
    budget_.add(600);
    EXPECT_TRUE(budget_.exceeded());
    EXPECT_EQ(overLimitCalls_, 0) << "never inside the send that passed the limit";
    scheduler_.runNextTurns();
    EXPECT_EQ(overLimitCalls_, 1);
}

TEST_F(OutputBudgetTest, OutputWrittenBeforeTheTurnCutsNothing)
{
    budget_.add(1200);
    budget_.release(700);
    scheduler_.runNextTurns();
    EXPECT_EQ(overLimitCalls_, 0);
    EXPECT_EQ(budget_.total(), 500U);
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
