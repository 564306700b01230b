// The request table's promises: a request that timed out keeps its invoke ID
// until its late answer could no longer come, the send limit counts only the
// application's requests that still wait, and the library's own requests
// never time out.
#include <gtest/gtest.h>

#include "request_table.h"

namespace mirva {
namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 30s;
const RequestTable::Clock::time_point kStart{};

TEST(RequestTable, TimedOutIdIsNotReusedUntilItsLateAnswerCanNoLongerCome)
{
    RequestTable table(1, kTimeout);
    const auto first = table.allocate(RequestKind::monitor, 7, kStart);
    ASSERT_EQ(first, csta::InvokeId{0});
    EXPECT_EQ(table.expire(kStart + kTimeout), std::vector<InvokeID_t>{7});

    // Every other ID taken: only the timed-out one is left, and it is not free.
    for (int i = 0; i < csta::kMaxRequestInvokeId; ++i) {
        ASSERT_TRUE(table.allocate(RequestKind::systemRegister, 0, kStart));
    }
    EXPECT_FALSE(table.allocate(RequestKind::monitor, 8, kStart + kTimeout));

    // Nothing more to fail the second time round; then the ID is free again.
    EXPECT_TRUE(table.expire(kStart + 2 * kTimeout).empty());
    EXPECT_EQ(table.allocate(RequestKind::monitor, 8, kStart + 2 * kTimeout), first);
}

TEST(RequestTable, AnswersSettleOnlyWaitingRequests)
{
    RequestTable table(2, kTimeout);
    const auto late = table.allocate(RequestKind::holdCall, 1, kStart);
    const auto waiting = table.allocate(RequestKind::makeCall, 2, kStart + 1s);
    const auto session = table.allocate(RequestKind::startSession, 0, kStart);
    ASSERT_TRUE(late && waiting && session);
    EXPECT_TRUE(table.full());
    EXPECT_EQ(table.nextDeadline(), kStart + kTimeout);  // the session start has none

    // Only the hold is due; its place in the send queue is free at once.
    EXPECT_EQ(table.expire(kStart + kTimeout), std::vector<InvokeID_t>{1});
    EXPECT_FALSE(table.full());

    EXPECT_FALSE(table.answer(*late));                 // the late answer is dropped
    EXPECT_FALSE(table.answer(*late));                 // and its ID is free
    EXPECT_FALSE(table.answer(csta::kEventInvokeId));  // never a request's ID
    const auto answered = table.answer(*waiting);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->kind, RequestKind::makeCall);
    EXPECT_EQ(answered->appInvokeId, InvokeID_t{2});
    const auto started = table.answer(*session);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->kind, RequestKind::startSession);
    EXPECT_FALSE(table.nextDeadline());
}

TEST(RequestTable, ReleasedRequestGivesBackItsPlace)
{
    RequestTable table(1, kTimeout);
    const auto id = table.allocate(RequestKind::clearConnection, 3, kStart);
    ASSERT_TRUE(id);
    EXPECT_TRUE(table.full());
    table.release(*id);
    EXPECT_FALSE(table.full());
    EXPECT_FALSE(table.answer(*id));
    EXPECT_TRUE(table.expire(kStart + kTimeout).empty());
}

}  // namespace
}  // namespace mirva
