// Which message each call-control request becomes, and which arguments the
// builders refuse before anything is sent.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "request_builders.h"

namespace mirva {
namespace {

// A device text in a record field; a text of 64 characters or more fills the
// field without its terminating zero.
struct Device {
    DeviceID_t text{};
    explicit Device(const std::string& value) { std::memcpy(text, value.data(), std::min(value.size(), sizeof text)); }
};

ConnectionID_t Connection(std::int32_t call, const std::string& device, MvDeviceIDType_t type = MV_DEVICE_STATIC)
{
    ConnectionID_t connection{};
    connection.call_id = call;
    std::memcpy(connection.device_id, Device(device).text, sizeof connection.device_id);
    connection.device_id_type = type;
    return connection;
}

csta::ConnectionID Wire(const std::string& call, std::optional<std::string> device, bool dynamic = false)
{
    csta::ConnectionID wire;
    wire.callID = call;
    wire.deviceID = std::move(device);
    wire.dynamic = dynamic;
    return wire;
}

class RequestBuilders : public ::testing::Test {
protected:
    StreamIds ids;
    RecordBuilder records{ids, 1};
    // Calls the switch has told the stream of.
    std::int32_t held = ids.calls.ToNumber("0xA1");
    std::int32_t active = ids.calls.ToNumber("0xB2");
};

TEST_F(RequestBuilders, DeviceRequestsNameTheSwitchDevices)
{
    // A device too long for a record travels as a synthetic ID and must go
    // back to the switch as the real one.
    const std::string long_device(70, '7');
    const Device synthetic(ids.devices.ToRecord(long_device));

    const auto monitor = MonitorRequest(ids, Device("201").text);
    ASSERT_TRUE(monitor.message);
    csta::MonitorStart expected_start;
    expected_start.deviceObject = "201";
    expected_start.monitorType = csta::MonitorType::device;
    EXPECT_EQ(*monitor.message, csta::Message{expected_start});

    const auto make = MakeCallRequest(ids, synthetic.text, Device("300").text);
    ASSERT_TRUE(make.message);
    EXPECT_EQ(*make.message, (csta::Message{csta::MakeCall{long_device, "300"}}));
}

TEST_F(RequestBuilders, ConnectionRequestsCarryTheSwitchCall)
{
    const auto wire = Wire("0xA1", "201");
    struct Case {
        const char* name;
        RequestKind kind;
        bool reservation;
        csta::Message expected;
    };
    const Case cases[] = {
        {"clear", RequestKind::ClearConnection, false, csta::ClearConnection{wire}},
        {"answer", RequestKind::AnswerCall, false, csta::AnswerCall{wire}},
        // Without a reservation the element is left out, not sent as false.
        {"hold", RequestKind::HoldCall, false, csta::HoldCall{wire, std::nullopt}},
        {"hold with reservation", RequestKind::HoldCall, true, csta::HoldCall{wire, true}},
        {"retrieve", RequestKind::RetrieveCall, false, csta::RetrieveCall{wire}},
        {"reservation means nothing but to hold", RequestKind::RetrieveCall, true, csta::RetrieveCall{wire}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto built = ConnectionRequest(records, c.kind, Connection(held, "201"), c.reservation);
        ASSERT_TRUE(built.message);
        EXPECT_EQ(*built.message, c.expected);
    }
}

TEST_F(RequestBuilders, ConnectionDeviceIsOptionalAndKeepsItsKind)
{
    const auto no_device = ConnectionRequest(records, RequestKind::ClearConnection, Connection(held, ""));
    ASSERT_TRUE(no_device.message);
    EXPECT_EQ(*no_device.message, csta::Message{csta::ClearConnection{Wire("0xA1", std::nullopt)}});

    const auto dynamic =
        ConnectionRequest(records, RequestKind::AnswerCall, Connection(held, "dyn-7", MV_DEVICE_DYNAMIC));
    ASSERT_TRUE(dynamic.message);
    EXPECT_EQ(*dynamic.message, csta::Message{csta::AnswerCall{Wire("0xA1", "dyn-7", true)}});
}

TEST_F(RequestBuilders, TwoCallRequestsKeepHeldAndActiveApart)
{
    const auto held_wire = Wire("0xA1", "201");
    const auto active_wire = Wire("0xB2", "201");
    const auto conference =
        TwoCallRequest(records, RequestKind::ConferenceCall, Connection(held, "201"), Connection(active, "201"));
    ASSERT_TRUE(conference.message);
    EXPECT_EQ(*conference.message, (csta::Message{csta::ConferenceCall{held_wire, active_wire}}));

    const auto transfer =
        TwoCallRequest(records, RequestKind::TransferCall, Connection(held, "201"), Connection(active, "201"));
    ASSERT_TRUE(transfer.message);
    EXPECT_EQ(*transfer.message, (csta::Message{csta::TransferCall{held_wire, active_wire}}));
}

TEST_F(RequestBuilders, RefuseArgumentsThatCannotMakeARequest)
{
    const Device empty("");
    const Device unterminated(std::string(sizeof(DeviceID_t), '2'));
    const Device device("201");
    const std::int32_t never_handed_out = 99;
    struct Case {
        const char* name;
        std::function<BuiltRequest()> build;
        RetCode_t refusal;
    };
    const Case cases[] = {
        {"monitor of an empty device", [&] { return MonitorRequest(ids, empty.text); }, MV_E_BAD_ARGUMENT},
        {"monitor of a device without its end", [&] { return MonitorRequest(ids, unterminated.text); },
         MV_E_BAD_ARGUMENT},
        {"call to an empty device", [&] { return MakeCallRequest(ids, device.text, empty.text); }, MV_E_BAD_ARGUMENT},
        {"call from a device without its end", [&] { return MakeCallRequest(ids, unterminated.text, device.text); },
         MV_E_BAD_ARGUMENT},
        {"no call", [&] { return ConnectionRequest(records, RequestKind::ClearConnection, Connection(0, "201")); },
         MV_E_BAD_ARGUMENT},
        {"a call number never handed out",
         [&] { return ConnectionRequest(records, RequestKind::AnswerCall, Connection(never_handed_out, "201")); },
         MV_E_BAD_ARGUMENT},
        {"a known call on a device without its end",
         [&] {
             auto connection = Connection(held, "");
             std::memset(connection.device_id, '2', sizeof connection.device_id);
             return ConnectionRequest(records, RequestKind::HoldCall, connection);
         },
         MV_E_BAD_ARGUMENT},
        {"conference with an unknown active call",
         [&] {
             return TwoCallRequest(records, RequestKind::ConferenceCall, Connection(held, "201"),
                                   Connection(never_handed_out, "201"));
         },
         MV_E_BAD_ARGUMENT},
        {"transfer with an unknown held call",
         [&] {
             return TwoCallRequest(records, RequestKind::TransferCall, Connection(never_handed_out, "201"),
                                   Connection(active, "201"));
         },
         MV_E_BAD_ARGUMENT},
        {"a two-call request asked of the one-connection builder",
         [&] { return ConnectionRequest(records, RequestKind::TransferCall, Connection(held, "201")); }, MV_E_INTERNAL},
        {"a one-connection request asked of the two-call builder",
         [&] {
             return TwoCallRequest(records, RequestKind::HoldCall, Connection(held, "201"), Connection(active, "201"));
         },
         MV_E_INTERNAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto built = c.build();
        EXPECT_FALSE(built.message);
        EXPECT_EQ(built.refusal, c.refusal);
    }
}

}  // namespace
}  // namespace mirva
