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
    const auto first = table.Allocate(RequestKind::Monitor, 7, kStart);
    ASSERT_EQ(first, csta::InvokeId{0});
    EXPECT_EQ(table.Expire(kStart + kTimeout), std::vector<InvokeID_t>{7});

    // Every other ID taken: only the timed-out one is left, and it is not free.
    for (int i = 0; i < csta::kMaxRequestInvokeId; ++i) {
        ASSERT_TRUE(table.Allocate(RequestKind::SystemRegister, 0, kStart));
    }
    EXPECT_FALSE(table.Allocate(RequestKind::Monitor, 8, kStart + kTimeout));

    // Nothing more to fail the second time round; then the ID is free again.
    EXPECT_TRUE(table.Expire(kStart + 2 * kTimeout).empty());
    EXPECT_EQ(table.Allocate(RequestKind::Monitor, 8, kStart + 2 * kTimeout), first);
}

TEST(RequestTable, AnswersSettleOnlyWaitingRequests)
{
    RequestTable table(2, kTimeout);
    const auto late = table.Allocate(RequestKind::HoldCall, 1, kStart);
    const auto waiting = table.Allocate(RequestKind::MakeCall, 2, kStart + 1s);
    const auto session = table.Allocate(RequestKind::StartSession, 0, kStart);
    ASSERT_TRUE(late && waiting && session);
    EXPECT_TRUE(table.Full());
    EXPECT_EQ(table.NextDeadline(), kStart + kTimeout);  // the session start has none

    // Only the hold is due; its place in the send queue is free at once.
    EXPECT_EQ(table.Expire(kStart + kTimeout), std::vector<InvokeID_t>{1});
    EXPECT_FALSE(table.Full());

    EXPECT_FALSE(table.Answer(*late));                 // the late answer is dropped
    EXPECT_FALSE(table.Answer(*late));                 // and its ID is free
    EXPECT_FALSE(table.Answer(csta::kEventInvokeId));  // never a request's ID
    const auto answered = table.Answer(*waiting);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->kind, RequestKind::MakeCall);
    EXPECT_EQ(answered->app_invoke_id, InvokeID_t{2});
    const auto started = table.Answer(*session);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->kind, RequestKind::StartSession);
    EXPECT_FALSE(table.NextDeadline());
}

TEST(RequestTable, ReleasedRequestGivesBackItsPlace)
{
    RequestTable table(1, kTimeout);
    const auto id = table.Allocate(RequestKind::ClearConnection, 3, kStart);
    ASSERT_TRUE(id);
    EXPECT_TRUE(table.Full());
    table.Release(*id);
    EXPECT_FALSE(table.Full());
    EXPECT_FALSE(table.Answer(*id));
    EXPECT_TRUE(table.Expire(kStart + kTimeout).empty());
}

}  // namespace
}  // namespace mirva
