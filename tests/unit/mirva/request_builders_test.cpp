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
    // Zeroed first, so a text shorter than the field is followed by its terminating zero without a
    // further write.
    DeviceID_t text{};
    // The copy is capped at the field size: "201" sets 3 bytes and leaves the rest zero, while 70
    // characters lose their tail and leave no zero at all.
    explicit Device(const std::string& value) { std::memcpy(text, value.data(), std::min(value.size(), sizeof text)); }
};

// Builds the record an application would pass in. The device counts as static unless a test asks
// for another kind.
ConnectionID_t connectionOf(std::int32_t call, const std::string& device, MvDeviceIDType_t type = MV_DEVICE_STATIC)
{
    ConnectionID_t connection{};
    connection.call_id = call;
    // The whole field is copied, not just the text, so an unterminated device arrives unterminated
    // here too. The temporary Device lives until the end of this statement, long enough for memcpy
    // to read from it.
    std::memcpy(connection.device_id, Device(device).text, sizeof connection.device_id);
    connection.device_id_type = type;
    return connection;
}

// Builds the expected switch side from plain strings, without going through ids_ or records_, so a
// wrong translation in the builders cannot also slip into the expectation. An absent device is
// std::nullopt, which is not the same as a device with an empty text.
csta::ConnectionID wireConnection(const std::string& call, std::optional<std::string> device, bool dynamic = false)
{
    csta::ConnectionID wire;
    wire.callID = call;
    wire.deviceID = std::move(device);
    wire.dynamic = dynamic;
    return wire;
}

// GoogleTest makes a new fixture for each test, so no test sees IDs that another one added. The
// order of the members matters: records_, held_ and active_ are all initialised from ids_, which
// therefore has to be declared first.
class RequestBuilders : public ::testing::Test {
protected:
    StreamIds ids_;
    RecordBuilder records_{ids_, 1};
    // Calls the switch has told the stream of.
    std::int32_t held_ = ids_.calls.toNumber("0xA1");
    std::int32_t active_ = ids_.calls.toNumber("0xB2");
};

TEST_F(RequestBuilders, DeviceRequestsNameTheSwitchDevices)
{
    // A device too long for a record travels as a synthetic ID and must go
    // back to the switch as the real one.
    const std::string longDevice(70, '7');
    // The conversion must use the same ids_ as the request below, because the way back from the
    // synthetic ID to the 70 digits is looked up there.
    const Device synthetic(ids_.devices.toRecord(longDevice));

    const auto monitor = monitorRequest(ids_, Device("201").text);
    // An ASSERT rather than an EXPECT, because the comparison below dereferences the message.
    ASSERT_TRUE(monitor.message);
    csta::MonitorStart expectedStart;
    expectedStart.deviceObject = "201";
    expectedStart.monitorType = csta::MonitorType::device;
    EXPECT_EQ(*monitor.message, csta::Message{expectedStart});

    const auto make = makeCallRequest(ids_, synthetic.text, Device("300").text);
    ASSERT_TRUE(make.message);
    // The extra parentheses keep the comma inside the braces from being read as a separator
    // between macro arguments.
    EXPECT_EQ(*make.message, (csta::Message{csta::MakeCall{longDevice, "300"}}));
}

TEST_F(RequestBuilders, ConnectionRequestsCarryTheSwitchCall)
{
    const auto wire = wireConnection("0xA1", "201");
    // The connection is the same in all cases; just the kind and the reservation flag vary, so a
    // failure points at the choice of message.
    struct Case {
        const char* name;
        RequestKind kind;
        bool reservation;
        csta::Message expected;
    };
    const Case cases[] = {
        {"clear", RequestKind::clearConnection, false, csta::ClearConnection{wire}},
        {"answer", RequestKind::answerCall, false, csta::AnswerCall{wire}},
        // Without a reservation the element is left out, not sent as false.
        {"hold", RequestKind::holdCall, false, csta::HoldCall{wire, std::nullopt}},
        {"hold with reservation", RequestKind::holdCall, true, csta::HoldCall{wire, true}},
        {"retrieve", RequestKind::retrieveCall, false, csta::RetrieveCall{wire}},
        {"reservation means nothing but to hold", RequestKind::retrieveCall, true, csta::RetrieveCall{wire}},
    };
    for (const auto& c : cases) {
        // Adds the case name to a failure, which would otherwise give just the line shared by all
        // the cases.
        SCOPED_TRACE(c.name);
        const auto built = connectionRequest(records_, c.kind, connectionOf(held_, "201"), c.reservation);
        ASSERT_TRUE(built.message);
        EXPECT_EQ(*built.message, c.expected);
    }
}

TEST_F(RequestBuilders, ConnectionDeviceIsOptionalAndKeepsItsKind)
{
    // A record without a device still names its call, so the request is built and the device is
    // left out of the message.
    const auto noDevice = connectionRequest(records_, RequestKind::clearConnection, connectionOf(held_, ""));
    ASSERT_TRUE(noDevice.message);
    EXPECT_EQ(*noDevice.message, csta::Message{csta::ClearConnection{wireConnection("0xA1", std::nullopt)}});

    // The dynamic kind of the record has to come out as the wire's dynamic flag, while the device
    // text passes through unchanged.
    const auto dynamic =
        connectionRequest(records_, RequestKind::answerCall, connectionOf(held_, "dyn-7", MV_DEVICE_DYNAMIC));
    ASSERT_TRUE(dynamic.message);
    EXPECT_EQ(*dynamic.message, csta::Message{csta::AnswerCall{wireConnection("0xA1", "dyn-7", true)}});
}

// Both connections are at device 201, so the call ID alone tells them apart: exchanging held and
// active would put 0xB2 where 0xA1 is expected and fail the comparison.
TEST_F(RequestBuilders, TwoCallRequestsKeepHeldAndActiveApart)
{
    const auto heldWire = wireConnection("0xA1", "201");
    const auto activeWire = wireConnection("0xB2", "201");
    const auto conference =
        twoCallRequest(records_, RequestKind::conferenceCall, connectionOf(held_, "201"), connectionOf(active_, "201"));
    ASSERT_TRUE(conference.message);
    EXPECT_EQ(*conference.message, (csta::Message{csta::ConferenceCall{heldWire, activeWire}}));

    const auto transfer =
        twoCallRequest(records_, RequestKind::transferCall, connectionOf(held_, "201"), connectionOf(active_, "201"));
    ASSERT_TRUE(transfer.message);
    EXPECT_EQ(*transfer.message, (csta::Message{csta::TransferCall{heldWire, activeWire}}));
}

TEST_F(RequestBuilders, RefuseArgumentsThatCannotMakeARequest)
{
    const Device empty("");
    // Exactly as many characters as the field has bytes, so there is no room for a terminating
    // zero.
    const Device unterminated(std::string(sizeof(DeviceID_t), '2'));
    const Device device("201");
    // The fixture has asked for two call numbers, and 99 is expected to be neither of them.
    const std::int32_t neverHandedOut = 99;
    struct Case {
        const char* name;
        // Wrapped in a function so that the builder runs inside the loop, under its case's trace.
        // The lambdas capture by reference, which holds because the devices above outlive the
        // loop.
        std::function<BuiltRequest()> build;
        RetCode_t refusal;
    };
    const Case cases[] = {
        {"monitor of an empty device", [&] { return monitorRequest(ids_, empty.text); }, MV_E_BAD_ARGUMENT},
        {"monitor of a device without its end", [&] { return monitorRequest(ids_, unterminated.text); },
         MV_E_BAD_ARGUMENT},
        {"call to an empty device", [&] { return makeCallRequest(ids_, device.text, empty.text); }, MV_E_BAD_ARGUMENT},
        {"call from a device without its end", [&] { return makeCallRequest(ids_, unterminated.text, device.text); },
         MV_E_BAD_ARGUMENT},
        {"no call", [&] { return connectionRequest(records_, RequestKind::clearConnection, connectionOf(0, "201")); },
         MV_E_BAD_ARGUMENT},
        {"a call number never handed out",
         [&] { return connectionRequest(records_, RequestKind::answerCall, connectionOf(neverHandedOut, "201")); },
         MV_E_BAD_ARGUMENT},
        {"a known call on a device without its end",
         [&] {
             // The call is a known one and the device field is then filled to its last byte, so
             // the missing end is the one reason left to refuse.
             auto connection = connectionOf(held_, "");
             std::memset(connection.device_id, '2', sizeof connection.device_id);
             return connectionRequest(records_, RequestKind::holdCall, connection);
         },
         MV_E_BAD_ARGUMENT},
        {"conference with an unknown active call",
         [&] {
             // One side is valid here and the other side is valid in the transfer case below, so
             // between them both connections are shown to be checked.
             return twoCallRequest(records_, RequestKind::conferenceCall, connectionOf(held_, "201"),
                                   connectionOf(neverHandedOut, "201"));
         },
         MV_E_BAD_ARGUMENT},
        {"transfer with an unknown held call",
         [&] {
             return twoCallRequest(records_, RequestKind::transferCall, connectionOf(neverHandedOut, "201"),
                                   connectionOf(active_, "201"));
         },
         MV_E_BAD_ARGUMENT},
        {"a two-call request asked of the one-connection builder",
         [&] { return connectionRequest(records_, RequestKind::transferCall, connectionOf(held_, "201")); },
         MV_E_INTERNAL},
        {"a one-connection request asked of the two-call builder",
         [&] {
             // Both connections are good; the kind does not fit the builder. That gives
             // MV_E_INTERNAL instead of the code for a bad argument.
             return twoCallRequest(records_, RequestKind::holdCall, connectionOf(held_, "201"),
                                   connectionOf(active_, "201"));
         },
         MV_E_INTERNAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto built = c.build();
        // A refusal has to come without a message, so a caller that looks at the message alone has
        // nothing to send.
        EXPECT_FALSE(built.message);
        EXPECT_EQ(built.refusal, c.refusal);
    }
}

}  // namespace
}  // namespace mirva
