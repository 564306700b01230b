// The reading thread builds monitor events from views of their frame; the
// message structs (the switch's decoder) read the same frames by the same
// field description. Each frame here goes through both, each with its own
// identifier maps, and the two must agree: the same record, byte for byte,
// or the same error.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <csta/csta.hpp>
#include <csta/event_view.hpp>

#include "event_image.h"
#include "record_builder.h"

namespace mirva::test {
namespace {

const std::string kEd4 = R"( xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4")";
const std::string kEd3 = R"( xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed3")";
const std::string kLong(80, 'L');      // past a record's device ID: a synthetic ID
const std::string kLongest(256, 'd');  // the longest ID the wire allows
const std::string kTooLong(257, 'x');  // one more

std::string Event(const std::string& root, const std::string& body, const std::string& ns = kEd4)
{
    return "<" + root + ns + "><monitorCrossRefID>m1</monitorCrossRefID>" + body + "</" + root + ">";
}

std::string Conn(const std::string& element, const std::string& call, const std::string& device)
{
    return "<" + element + "><callID>" + call + "</callID><deviceID>" + device + "</deviceID></" + element + ">";
}

std::string Party(const std::string& call, const std::string& device, const std::string& endpoint)
{
    return "<connectionListItem>" + Conn("newConnection", call, device) + "<endpoint>" + endpoint +
           "</endpoint></connectionListItem>";
}

struct FrameCase {
    const char* label;
    std::string xml;
};

// Every event type, the tolerant forms, and frames that cannot be used.
const FrameCase kFrames[] = {
    {"ServiceInitiated without its device", Event("ServiceInitiatedEvent", Conn("initiatedConnection", "c1", "201"))},
    {"ServiceInitiated", Event("ServiceInitiatedEvent", Conn("initiatedConnection", "c1", "201") +
                                                            "<initiatingDevice>201</initiatingDevice>"
                                                            "<localConnectionInfo>initiated</localConnectionInfo>"
                                                            "<cause>newCall</cause>")},
    {"Originated", Event("OriginatedEvent", Conn("originatedConnection", "c1", "201") +
                                                "<callingDevice><deviceIdentifier>201</deviceIdentifier>"
                                                "</callingDevice><calledDevice><deviceID>" +
                                                kLong + "</deviceID></calledDevice><cause>makeCall</cause>")},
    {"Delivered, long IDs repeated",
     Event("DeliveredEvent", Conn("connection", "c1", kLong) + "<alertingDevice>" + kLong +
                                 "</alertingDevice><callingDevice><deviceIdentifier>" + kLongest +
                                 "</deviceIdentifier></callingDevice><calledDevice>" + kLong +
                                 "</calledDevice><lastRedirectionDevice><numberDialed>0800</numberDialed>"
                                 "</lastRedirectionDevice><localConnectionInfo>alerting</localConnectionInfo>"
                                 "<cause>someVendorCause</cause>")},
    {"Delivered, every form without an ID",
     Event("DeliveredEvent", Conn("connection", "c2", "201") +
                                 "<alertingDevice><notKnown/></alertingDevice><callingDevice><restricted/>"
                                 "</callingDevice><calledDevice><notRequired/></calledDevice>"
                                 "<lastRedirectionDevice><notSpecified/></lastRedirectionDevice>")},
    {"NetworkReached in edition 3",
     Event("NetworkReachedEvent",
           Conn("outboundConnection", "c3", "201") + "<networkInterfaceUsed>T1</networkInterfaceUsed>", kEd3)},
    {"Established, fields in another order, unknown ones between",
     Event("EstablishedEvent", "<cause>newCall</cause><vendorField><x>1</x></vendorField>" +
                                   Conn("establishedConnection", "c1", "201") +
                                   "<answeringDevice>  201  </answeringDevice>"
                                   "<answeringDevice>999</answeringDevice>")},
    {"Held with a prefixed field",
     Event(
         "HeldEvent",
         Conn("heldConnection", "c1", "201") +
             R"(<c:holdingDevice xmlns:c="http://www.ecma-international.org/standards/ecma-323/csta/ed4">201</c:holdingDevice>)")},
    {"Retrieved with a dynamic device", Event("RetrievedEvent", "<retrievedConnection><callID>c1</callID>"
                                                                "<dynamicID>d9</dynamicID></retrievedConnection>")},
    {"Diverted without calling and called",
     Event("DivertedEvent", Conn("connection", "c1", "201") +
                                "<divertingDevice>201</divertingDevice><newDestination>300</newDestination>")},
    {"Diverted with calling and called",
     Event("DivertedEvent", Conn("connection", "c1", "201") +
                                "<callingDevice>100</callingDevice><calledDevice><notKnown/></calledDevice>")},
    {"ConnectionCleared of a device-only connection",
     Event("ConnectionClearedEvent", "<droppedConnection><deviceID>" + kLong +
                                         "</deviceID></droppedConnection><releasingDevice>" + kLong +
                                         "</releasingDevice><localConnectionInfo>null</localConnectionInfo>")},
    {"ConnectionCleared with empty parts",
     Event("ConnectionClearedEvent", "<droppedConnection><callID>c4</callID><deviceID/></droppedConnection>")},
    {"Conferenced", Event("ConferencedEvent",
                          Conn("primaryOldCall", "c1", "201") + Conn("secondaryOldCall", "c2", "201") +
                              "<conferencingDevice>201</conferencingDevice>"
                              "<addedParty>300</addedParty><conferenceConnections>" +
                              Party("c1", "201", "<deviceID>201</deviceID>") +
                              Party("c1", kLong, "<deviceIdentifier>" + kLong + "</deviceIdentifier>") +
                              Party("c1", "400", "<notKnown/>") + "</conferenceConnections><cause>conference</cause>")},
    {"Transferred without a list",
     Event("TransferredEvent", Conn("primaryOldCall", "c5", "201") + "<transferringDevice>201</transferringDevice>")},
    {"Failed", Event("FailedEvent",
                     Conn("failedConnection", "c6", "201") + "<failingDevice>300</failingDevice><cause>busy</cause>")},
    {"Queued", Event("QueuedEvent", Conn("queuedConnection", "c7", "201") + "<queue>Q1</queue>")},
    {"CallCleared", Event("CallClearedEvent", Conn("clearedCall", "c1", "201"))},
    // Unusable: the same error both ways.
    {"no subject connection", Event("HeldEvent", "<holdingDevice>201</holdingDevice>")},
    {"an ID too long", Event("HeldEvent", Conn("heldConnection", kTooLong, "201"))},
    {"a read text that is not UTF-8", Event("HeldEvent", Conn("heldConnection", "c\xE9", "201"))},
    {"a bad state",
     Event("HeldEvent", Conn("heldConnection", "c1", "201") + "<localConnectionInfo>sleepy</localConnectionInfo>")},
    {"a connection naming nothing", Event("HeldEvent", "<heldConnection/>")},
    {"an element with too many attributes",
     Event("HeldEvent", Conn("heldConnection", "c1", "201") +
                            R"(<holdingDevice a="1" b="1" c="1" d="1" e="1" f="1" g="1" h="1" i="1" j="1" k="1" )"
                            R"(l="1" m="1" n="1" o="1" p="1" q="1">201</holdingDevice>)")},
};

// A record and its list entries as acsGetEventPoll would deliver them,
// without the list's pointer.
std::vector<char> Delivered(const EventImage& image)
{
    std::vector<char> bytes(image.Size());
    image.CopyTo(bytes.data());
    std::memcpy(bytes.data(), &image.Record(), sizeof(CSTAEvent_t));  // the record as built: no pointer in it
    return bytes;
}

class BothPaths : public ::testing::Test {
protected:
    // The frame's body, decoded in place, so each path gets its own copy.
    static csta::FrameView Frame(std::vector<char>& body)
    {
        return csta::FrameView{csta::kEventInvokeId, std::span<char>(body.data(), body.size())};
    }

    StreamIds struct_ids;
    RecordBuilder struct_builder{struct_ids, 1};
    StreamIds view_ids;
    RecordBuilder view_builder{view_ids, 1};
    csta::EventView event;
    csta::DecodedFrame message;
};

TEST_F(BothPaths, GiveTheSameRecordOrTheSameError)
{
    for (const auto& c : kFrames) {
        SCOPED_TRACE(c.label);
        std::vector<char> for_struct(c.xml.begin(), c.xml.end());
        std::vector<char> for_view(c.xml.begin(), c.xml.end());
        const auto decoded = csta::decodeFrame(Frame(for_struct));
        const auto read = csta::readFrame(Frame(for_view), event, message);
        ASSERT_EQ(decoded.ok(), read.ok());
        if (!decoded) {
            EXPECT_EQ(decoded.error().code, read.error().code);
            EXPECT_EQ(decoded.error().description, read.error().description);
            EXPECT_EQ(decoded.error().messageName, read.error().messageName);
            EXPECT_EQ(decoded.error().framing, read.error().framing);
            continue;
        }
        ASSERT_EQ(*read, csta::FrameContent::event);
        EXPECT_EQ(csta::eventName(event.type), csta::messageName(decoded->message));
        const auto from_struct = struct_builder.MonitorEvent(decoded->message);
        EventImage from_view;
        const auto error = view_builder.MonitorEvent(event, from_view);
        EXPECT_EQ(from_struct.error, error);
        if (from_struct.image && error == BuildError::None) {
            EXPECT_EQ(Delivered(*from_struct.image), Delivered(from_view));
        }
    }
    // Both maps saw the same identifiers in the same order.
    EXPECT_EQ(struct_ids.calls.Size(), view_ids.calls.Size());
    EXPECT_EQ(struct_ids.devices.Size(), view_ids.devices.Size());
}

TEST_F(BothPaths, OtherMessagesKeepTheStructPath)
{
    std::string xml = "<SystemStatus" + kEd4 + "><systemStatus>normal</systemStatus></SystemStatus>";
    std::vector<char> body(xml.begin(), xml.end());
    const auto read = csta::readFrame(Frame(body), event, message);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, csta::FrameContent::message);
    EXPECT_TRUE(std::holds_alternative<csta::SystemStatus>(message.message));
}

TEST_F(BothPaths, ALongDeviceMetTwiceInOneEventIsOneSyntheticId)
{
    std::string xml = kFrames[3].xml;
    std::vector<char> body(xml.begin(), xml.end());
    ASSERT_TRUE(csta::readFrame(Frame(body), event, message).ok());
    EventImage image;
    ASSERT_EQ(view_builder.MonitorEvent(event, image), BuildError::None);
    const auto& delivered = image.Record().body.monitor_event.u.delivered;
    EXPECT_STREQ(delivered.connection.device_id, delivered.alerting_device.device_id);
    EXPECT_STREQ(delivered.alerting_device.device_id, delivered.called_device.device_id);
    EXPECT_STRNE(delivered.alerting_device.device_id, delivered.calling_device.device_id);
    EXPECT_EQ(view_ids.devices.ToWire(delivered.alerting_device.device_id), kLong);
    EXPECT_EQ(view_ids.devices.ToWire(delivered.calling_device.device_id), kLongest);
    EXPECT_EQ(view_ids.devices.Size(), 2U);
}

}  // namespace
}  // namespace mirva::test
