// Which calls a stream forgets: a cleared call, and the old calls of a
// conference or transfer unless a party is still in them.
#include <string>

#include <gtest/gtest.h>

#include "record_builder.h"

namespace mirva::test {
namespace {

csta::ConnectionID Wire(const std::string& call, const std::string& device)
{
    csta::ConnectionID connection;
    connection.callID = call;
    connection.deviceID = device;
    return connection;
}

csta::ConferencedEvent Conference(const std::string& primary, const std::string& secondary, const std::string& result)
{
    csta::ConferencedEvent event;
    event.monitorCrossRefID = "x";
    event.primaryOldCall = Wire(primary, "201");
    event.secondaryOldCall = Wire(secondary, "201");
    event.conferencingDevice = csta::EventDevice::known("201");
    event.addedParty = csta::EventDevice::known("300");
    for (const char* device : {"201", "300", "400"}) {
        csta::ConnectionListItem item;
        item.newConnection = Wire(result, device);
        item.endpoint = device;
        event.conferenceConnections.push_back(item);
    }
    return event;
}

class EndedCalls : public ::testing::Test {
protected:
    // Enough other calls ending for the ended ones to be forgotten.
    void EndManyOthers()
    {
        for (std::size_t i = 0; i < NumberMap::kKeepEnded; ++i) {
            const auto call = "other-" + std::to_string(i);
            ids.calls.ToNumber(call);
            ids.calls.Ended(call);
        }
    }
    bool Known(const std::string& call)
    {
        // Does any number handed out so far (a few hundred) lead to `call`?
        for (std::int32_t n = 1; n < 1000; ++n) {
            if (const auto wire = ids.calls.ToWire(n); wire && *wire == call) {
                return true;
            }
        }
        return false;
    }

    StreamIds ids;
    RecordBuilder builder{ids, 1};
};

TEST_F(EndedCalls, ClearedCallIsForgottenOnceOthersHaveEnded)
{
    csta::CallClearedEvent cleared{"x", Wire("c1", "201"), csta::EventCause::normalClearing};
    const auto built = builder.MonitorEvent(cleared);
    ASSERT_TRUE(built.image);
    const auto number = built.image->Record().body.monitor_event.u.call_cleared.cleared_call.call_id;
    EXPECT_EQ(ids.calls.ToWire(number), "c1");  // still known right after
    EndManyOthers();
    EXPECT_FALSE(ids.calls.ToWire(number));
}

TEST_F(EndedCalls, ConferenceKeepsTheCallItsPartiesAreIn)
{
    // The switch carries the primary call on as the conference.
    ASSERT_TRUE(builder.MonitorEvent(Conference("held", "active", "held")).image);
    EndManyOthers();
    EXPECT_TRUE(Known("held"));
    EXPECT_FALSE(Known("active"));
}

TEST_F(EndedCalls, TransferToANewCallEndsBothOldCalls)
{
    csta::TransferredEvent transfer;
    transfer.monitorCrossRefID = "x";
    transfer.primaryOldCall = Wire("held", "201");
    transfer.secondaryOldCall = Wire("active", "201");
    transfer.transferringDevice = csta::EventDevice::known("201");
    transfer.transferredToDevice = csta::EventDevice::known("400");
    csta::ConnectionListItem item;
    item.newConnection = Wire("new", "300");
    transfer.transferredConnections.push_back(item);
    ASSERT_TRUE(builder.MonitorEvent(transfer).image);
    EndManyOthers();
    EXPECT_FALSE(Known("held"));
    EXPECT_FALSE(Known("active"));
    EXPECT_TRUE(Known("new"));
}

}  // namespace
}  // namespace mirva::test
