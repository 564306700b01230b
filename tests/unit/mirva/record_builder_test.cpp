// Which calls a stream forgets: a cleared call, and the old calls of a
// conference or transfer unless a party is still in them.
#include <string>

#include <gtest/gtest.h>

#include "record_builder.h"

namespace mirva::test {
namespace {

csta::ConnectionID wire(const std::string& call, const std::string& device)
{
    csta::ConnectionID connection;
    connection.callID = call;
    connection.deviceID = device;
    return connection;
}

csta::ConferencedEvent conference(const std::string& primary, const std::string& secondary, const std::string& result)
{
    csta::ConferencedEvent event;
    event.monitorCrossRefID = "x";
    event.primaryOldCall = wire(primary, "201");
    event.secondaryOldCall = wire(secondary, "201");
    event.conferencingDevice = csta::EventDevice::known("201");
    event.addedParty = csta::EventDevice::known("300");
    for (const char* device : {"201", "300", "400"}) {
        csta::ConnectionListItem item;
        item.newConnection = wire(result, device);
        item.endpoint = device;
        event.conferenceConnections.push_back(item);
    }
    return event;
}

class EndedCalls : public ::testing::Test {
protected:
    // Enough other calls ending for the ended ones to be forgotten.
    void endManyOthers()
    {
        for (std::size_t i = 0; i < NumberMap::kKeepEnded; ++i) {
            const auto call = "other-" + std::to_string(i);
            ids_.calls.toNumber(call);
            ids_.calls.ended(call);
        }
    }
    bool known(const std::string& call)
    {
        // Does any number handed out so far (a few hundred) lead to `call`?
        for (std::int32_t n = 1; n < 1000; ++n) {
            if (const auto wire = ids_.calls.toWire(n); wire && *wire == call) {
                return true;
            }
        }
        return false;
    }

    StreamIds ids_;
    RecordBuilder builder_{ids_, 1};
};

TEST_F(EndedCalls, ClearedCallIsForgottenOnceOthersHaveEnded)
{
    csta::CallClearedEvent cleared{"x", wire("c1", "201"), csta::EventCause::normalClearing};
    const auto built = builder_.monitorEvent(cleared);
    ASSERT_TRUE(built.image);
    const auto number = built.image->record().body.monitor_event.u.call_cleared.cleared_call.call_id;
    EXPECT_EQ(ids_.calls.toWire(number), "c1");  // still known right after
    endManyOthers();
    EXPECT_FALSE(ids_.calls.toWire(number));
}

TEST_F(EndedCalls, ConferenceKeepsTheCallItsPartiesAreIn)
{
    // The switch carries the primary call on as the conference.
    ASSERT_TRUE(builder_.monitorEvent(conference("held", "active", "held")).image);
    endManyOthers();
    EXPECT_TRUE(known("held"));
    EXPECT_FALSE(known("active"));
}

TEST_F(EndedCalls, TransferToANewCallEndsBothOldCalls)
{
    csta::TransferredEvent transfer;
    transfer.monitorCrossRefID = "x";
    transfer.primaryOldCall = wire("held", "201");
    transfer.secondaryOldCall = wire("active", "201");
    transfer.transferringDevice = csta::EventDevice::known("201");
    transfer.transferredToDevice = csta::EventDevice::known("400");
    csta::ConnectionListItem item;
    item.newConnection = wire("new", "300");
    transfer.transferredConnections.push_back(item);
    ASSERT_TRUE(builder_.monitorEvent(transfer).image);
    endManyOthers();
    EXPECT_FALSE(known("held"));
    EXPECT_FALSE(known("active"));
    EXPECT_TRUE(known("new"));
}

// A switch that sends no call IDs: each device's connection gets a number
// of its own, which maps back to the device-only connection it came from.
TEST(DeviceOnlyConnections, GetANonZeroNumberPerDeviceThatMapsBack)
{
    StreamIds ids;
    RecordBuilder builder{ids, 1};
    csta::ConnectionID at201;
    at201.deviceID = "201";
    csta::ConnectionID at300;
    at300.deviceID = "300";

    ConnectionID_t first{};
    ConnectionID_t again{};
    ConnectionID_t other{};
    ASSERT_TRUE(builder.toRecord(at201, first));
    ASSERT_TRUE(builder.toRecord(at201, again));
    ASSERT_TRUE(builder.toRecord(at300, other));
    EXPECT_NE(first.call_id, 0);
    EXPECT_EQ(first.call_id, again.call_id);
    EXPECT_NE(first.call_id, other.call_id);
    EXPECT_STREQ(first.device_id, "201");
    EXPECT_EQ(builder.toWire(first), at201);

    // A call ID the switch sends later is a call of its own, with its own number.
    ConnectionID_t withCall{};
    ASSERT_TRUE(builder.toRecord(wire("c1", "201"), withCall));
    EXPECT_NE(withCall.call_id, first.call_id);
    EXPECT_EQ(builder.toWire(first), at201);

    // A connection that names nothing cannot be given to the application.
    ConnectionID_t nothing{};
    EXPECT_FALSE(builder.toRecord(csta::ConnectionID{}, nothing));
}

TEST(DeviceOnlyConnections, EndWithTheirConnection)
{
    StreamIds ids;
    RecordBuilder builder{ids, 1};
    csta::ConnectionID at201;
    at201.deviceID = "201";
    const auto built = builder.monitorEvent(csta::ConnectionClearedEvent{"x", at201, csta::EventDevice::known("201"),
                                                                         csta::LocalConnectionState::null,
                                                                         csta::EventCause::normalClearing});
    ASSERT_TRUE(built.image);
    const auto number = built.image->record().body.monitor_event.u.connection_cleared.dropped_connection.call_id;
    for (std::size_t i = 0; i < NumberMap::kKeepEnded; ++i) {
        const auto call = "other-" + std::to_string(i);
        ids.calls.toNumber(call);
        ids.calls.ended(call);
    }
    EXPECT_FALSE(ids.calls.toWire(number));
}

// Long call keys (long call IDs, and long devices of connections named by
// their device alone) are hashed once per event and that hash reused when
// the same event ends the call: the call's number is the one it had, and
// it is forgotten like any other.
struct LongKeyCase {
    const char* name;
    csta::ConnectionID subject;
    bool byCallCleared;  // else ConnectionCleared
};

class LongCallKeys : public ::testing::TestWithParam<LongKeyCase> {};

TEST_P(LongCallKeys, EndWithTheEventThatClearsThem)
{
    StreamIds ids;
    RecordBuilder builder{ids, 1};
    const csta::ConnectionID& subject = GetParam().subject;
    const auto held = builder.monitorEvent(csta::HeldEvent{
        "x", subject, csta::EventDevice::known("201"), csta::LocalConnectionState::hold, csta::EventCause::newCall});
    ASSERT_TRUE(held.image);
    const auto number = held.image->record().body.monitor_event.u.held.held_connection.call_id;

    const auto cleared =
        GetParam().byCallCleared
            ? builder.monitorEvent(csta::CallClearedEvent{"x", subject, csta::EventCause::normalClearing})
            : builder.monitorEvent(csta::ConnectionClearedEvent{"x", subject, csta::EventDevice::known("201"),
                                                                csta::LocalConnectionState::null,
                                                                csta::EventCause::normalClearing});
    ASSERT_TRUE(cleared.image);
    const auto& body = cleared.image->record().body.monitor_event.u;
    EXPECT_EQ(GetParam().byCallCleared ? body.call_cleared.cleared_call.call_id
                                       : body.connection_cleared.dropped_connection.call_id,
              number);
    EXPECT_TRUE(ids.calls.toWire(number));  // still known right after its end
    for (std::size_t i = 0; i < NumberMap::kKeepEnded; ++i) {
        const auto call = "other-" + std::to_string(i);
        ids.calls.toNumber(call);
        ids.calls.ended(call);
    }
    EXPECT_FALSE(ids.calls.toWire(number));
}

csta::ConnectionID deviceOnly(const std::string& device)
{
    csta::ConnectionID connection;
    connection.deviceID = device;
    return connection;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LongCallKeys,
    ::testing::Values(LongKeyCase{"LongCallIdCallCleared", wire("call-" + std::string(60, '7'), "201"), true},
                      LongKeyCase{"LongDeviceOnlyCallCleared", deviceOnly(std::string(70, '2')), true},
                      LongKeyCase{"LongDeviceOnlyConnectionCleared", deviceOnly(std::string(70, '2')), false},
                      LongKeyCase{"ShortDeviceOnlyConnectionCleared", deviceOnly("201"), false}),
    [](const ::testing::TestParamInfo<LongKeyCase>& param) { return std::string(param.param.name); });

TEST(LongCallKeys, AConferenceEndsOnlyTheLongOldCallNoPartyIsIn)
{
    StreamIds ids;
    RecordBuilder builder{ids, 1};
    const std::string held = "held-" + std::string(60, 'h');
    const std::string active = "active-" + std::string(60, 'a');
    const auto built = builder.monitorEvent(conference(held, active, held));
    ASSERT_TRUE(built.image);
    const auto& record = built.image->record().body.monitor_event.u.conferenced;
    for (std::size_t i = 0; i < NumberMap::kKeepEnded; ++i) {
        const auto call = "other-" + std::to_string(i);
        ids.calls.toNumber(call);
        ids.calls.ended(call);
    }
    EXPECT_EQ(ids.calls.toWire(record.primary_old_call.call_id), held);
    EXPECT_FALSE(ids.calls.toWire(record.secondary_old_call.call_id));
}

// A switch sending a new long device ID with every call must not grow the
// map of synthetic IDs without bound; one a live call still uses stays.
TEST(SyntheticDeviceIds, AreForgottenWithTheLastCallThatUsedThem)
{
    StreamIds ids;
    RecordBuilder builder{ids, 1};
    const auto longId = [](int n) { return std::string(80, 'd') + std::to_string(n); };
    const auto held = [&](const std::string& call, const std::string& device) {
        csta::HeldEvent event;
        event.monitorCrossRefID = "x";
        event.heldConnection = wire(call, device);
        event.holdingDevice = csta::EventDevice::known(device);
        return builder.monitorEvent(event);
    };

    const auto kept = held("live", longId(-1));
    ASSERT_TRUE(kept.image);
    const std::string keptRecord = kept.image->record().body.monitor_event.u.held.holding_device.device_id;
    ASSERT_EQ(keptRecord.rfind("~mv", 0), 0U);

    constexpr int kCalls = 3 * static_cast<int>(NumberMap::kKeepEnded);
    for (int i = 0; i < kCalls; ++i) {
        const auto call = "c" + std::to_string(i);
        ASSERT_TRUE(held(call, longId(i)).image);
        ASSERT_TRUE(builder.monitorEvent(csta::CallClearedEvent{"x", wire(call, longId(i)), {}}).image);
    }
    EXPECT_LE(ids.devices.size(), NumberMap::kKeepEnded + 2);
    EXPECT_EQ(ids.devices.toWire(keptRecord), longId(-1));  // its call is live
}

}  // namespace
}  // namespace mirva::test
