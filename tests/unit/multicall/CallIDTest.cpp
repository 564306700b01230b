// Switches that leave call IDs out: an event about a connection without a
// call ID leaves the table and the list alone, and Call Cleared without the
// device clears every row of that call.
#include "ConsoleFixture.h"

#include <string>

using namespace mirva_fake;
using framework::testing::DialogDriver;

namespace multicall::test {
namespace {

ConnectionID_t Local(int32_t callID) { return Connection(callID, kMonitored); }

const ConnectionID_t kNoCall = Connection(0, kMonitored);
const ConnectionID_t kNoCallFar = Connection(0, "400");

struct NoCallCase {
    const char* name;
    Event event;
};

class NoCallIDTest : public ConsoleTest, public ::testing::WithParamInterface<NoCallCase> {};

// Two calls listed, a free slot after them: nothing may match the free
// entries or be stored with call ID 0.
TEST_P(NoCallIDTest, ChangesNeitherTableNorList)
{
    WithConsole([&](DialogDriver& ui) {
        Deliver(Delivered(kXref, Local(1), Provided(kMonitored), Provided("300"), Provided(kMonitored)));
        Deliver(Originated(kXref, Local(2), Provided(kMonitored), Provided("400")));
        ui.ClickListRow(IDC_CALL_LIST, 0);
        const std::vector<Row> before = Rows();
        const std::vector<bool> buttons = Actions(ui);
        Deliver(GetParam().event);
        EXPECT_EQ(Rows(), before);
        EXPECT_EQ(UsedSlots(), 2);
        EXPECT_EQ(Device().m_calls[1].m_connections[1].call_id, 0) << "no connection added";
        EXPECT_EQ(Actions(ui), buttons);
    });
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Events, NoCallIDTest,
    ::testing::Values(NoCallCase{"ServiceInitiated", ServiceInitiated(kXref, kNoCall)},
                      NoCallCase{"Originated", Originated(kXref, kNoCall, Provided(kMonitored), Provided("400"))},
                      NoCallCase{"DeliveredHere", Delivered(kXref, kNoCall, Provided(kMonitored), Provided("300"),
                                                            Provided(kMonitored))},
                      NoCallCase{"DeliveredThere",
                                 Delivered(kXref, kNoCallFar, Provided("400"), Provided(kMonitored), Provided("400"))},
                      NoCallCase{"NetworkReached", NetworkReached(kXref, kNoCallFar, Provided("T1"),
                                                                  Provided(kMonitored), Provided("400"))},
                      NoCallCase{"EstablishedHere", Established(kXref, kNoCall, Provided(kMonitored), Provided("300"),
                                                                Provided(kMonitored))},
                      NoCallCase{"EstablishedThere", Established(kXref, kNoCallFar, Provided("400"),
                                                                 Provided(kMonitored), Provided("400"))},
                      NoCallCase{"Held", Held(kXref, kNoCall, Provided(kMonitored))},
                      NoCallCase{"Retrieved", Retrieved(kXref, kNoCall, Provided(kMonitored))},
                      NoCallCase{"Diverted", Diverted(kXref, kNoCall, Provided(kMonitored), Provided("500"),
                                                      Provided("300"), Provided(kMonitored))},
                      NoCallCase{"CallCleared", CallCleared(kXref, Connection(0, ""))},
                      NoCallCase{"ConnectionCleared", ConnectionCleared(kXref, kNoCall, Provided(kMonitored))}),
    [](const ::testing::TestParamInfo<NoCallCase>& param) { return std::string(param.param.name); });

TEST_F(ConsoleTest, ConferencedPassesOverPartiesAndOldCallsWithoutCallID)
{
    WithConsole([&](DialogDriver&) {
        Deliver(Delivered(kXref, Local(1), Provided(kMonitored), Provided("300"), Provided(kMonitored)));
        // Without a call ID the local party cannot be stored: no new row, and
        // the old call without one removes nothing.
        Deliver(Conferenced(kXref, kNoCall, Connection(0, ""), Provided(kMonitored), Provided("400"),
                            {Party(kNoCall, Provided(kMonitored)), Party(Connection(0, "400"), Provided("400"))}));
        EXPECT_EQ(Rows(), (std::vector<Row>{{"300", "", "", "", "", "Alerting", "Connected"}}));
        EXPECT_EQ(UsedSlots(), 1);

        // A party without a call ID is passed over; the others are stored.
        Deliver(Conferenced(kXref, Local(1), Connection(0, ""), Provided(kMonitored), Provided("400"),
                            {Party(Local(3), Provided(kMonitored)), Party(Connection(0, "400"), Provided("400")),
                             Party(Connection(3, "500"), Provided("500"))}));
        EXPECT_EQ(Rows(), (std::vector<Row>{{"500", "", "", "", "", "Connected", "Connected"}}));
        const CallSlot* slot = SlotOfRow(0);
        EXPECT_EQ(slot->m_connections[0].call_id, 3);
        EXPECT_STREQ(slot->m_connections[1].device_id, "500");
        EXPECT_EQ(slot->m_connections[2].call_id, 0);
    });
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConsoleTest, CallClearedWithoutTheDeviceClearsEveryRowOfThatCall)
{
    WithConsole([&](DialogDriver& ui) {
        // The same call delivered twice holds two slots; a third call stays.
        Deliver(Delivered(kXref, Local(5), Provided(kMonitored), Provided("300"), Provided(kMonitored)));
        Deliver(Delivered(kXref, Local(6), Provided(kMonitored), Provided("600"), Provided(kMonitored)));
        Deliver(Delivered(kXref, Local(5), Provided(kMonitored), Provided("300"), Provided(kMonitored)));
        Deliver(NetworkReached(kXref, Connection(5, "T1", MV_DEVICE_DYNAMIC), Provided("T1"), Provided(kMonitored),
                               Provided("0301")));
        ASSERT_EQ(UsedSlots(), 3);
        ui.ClickListRow(IDC_CALL_LIST, 0);

        Deliver(CallCleared(kXref, Connection(5, "")));
        EXPECT_EQ(Rows(), (std::vector<Row>{{"600", "", "", "", "", "Alerting", "Connected"}}));
        EXPECT_EQ(UsedSlots(), 1);
        EXPECT_EQ(SlotOfRow(0)->m_connections[0].call_id, 6);
        EXPECT_EQ(Actions(ui), (std::vector<bool>{false, false, false, false, false})) << "refreshed";

        // A call ID that no slot holds changes nothing.
        Deliver(CallCleared(kXref, Connection(7, "")));
        EXPECT_EQ(UsedSlots(), 1);
        EXPECT_EQ(List().GetItemCount(), 1);
    });
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace multicall::test
