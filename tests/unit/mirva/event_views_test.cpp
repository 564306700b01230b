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

// Hand-written CSTA XML frames are read by two routes, decodeFrame into message structs and
// readFrame into an EventView, and a RecordBuilder for each route turns the result into a record.
// A table of labelled frames feeds the two looping tests: one compares the routes directly, the
// other encodes the decoded struct and sends that text round again. Call numbers and synthetic
// device IDs match across the routes only while both sets of maps meet the same identifiers in the
// same order. Reading works inside the frame buffer, so each read gets a fresh copy that must live
// until the record is built.
const std::string kEd4 = R"( xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4")";
// The leading space matters, because event() puts this text straight after the root name. kFrames
// is built from these strings before main runs, in order of definition, so they must stay above
// it.
const std::string kEd3 = R"( xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed3")";
const std::string kLong(80, 'L');      // past a record's device ID: a synthetic ID
const std::string kLongest(256, 'd');  // the longest ID the wire allows
const std::string kTooLong(257, 'x');  // one more

// Joins the pieces as raw text with no escaping, so the body must already be XML. That is also
// what lets a case put a bad byte such as \xE9 into the frame unchanged.
std::string event(const std::string& root, const std::string& body, const std::string& ns = kEd4)
{
    return "<" + root + ns + "><monitorCrossRefID>m1</monitorCrossRefID>" + body + "</" + root + ">";
}

// Both parts are written even when empty, so cases with a device-only connection, a dynamicID or
// an empty deviceID element spell out their XML by hand.
std::string conn(const std::string& element, const std::string& call, const std::string& device)
{
    return "<" + element + "><callID>" + call + "</callID><deviceID>" + device + "</deviceID></" + element + ">";
}

// The endpoint is inserted as XML and not as text, so that one conference list can mix the
// deviceID, deviceIdentifier and notKnown forms.
std::string party(const std::string& call, const std::string& device, const std::string& endpoint)
{
    return "<connectionListItem>" + conn("newConnection", call, device) + "<endpoint>" + endpoint +
           "</endpoint></connectionListItem>";
}

// The order of the table counts: frames share one pair of maps within a test, and the last test
// picks its frame by index 3. Add new cases after that one, or change the index with them.
struct FrameCase {
    const char* label;
    std::string xml;
};

// Every event type, the tolerant forms, and frames that cannot be used.
const FrameCase kFrames[] = {
    {"ServiceInitiated without its device", event("ServiceInitiatedEvent", conn("initiatedConnection", "c1", "201"))},
    {"ServiceInitiated", event("ServiceInitiatedEvent", conn("initiatedConnection", "c1", "201") +
                                                            "<initiatingDevice>201</initiatingDevice>"
                                                            "<localConnectionInfo>initiated</localConnectionInfo>"
                                                            "<cause>newCall</cause>")},
    {"Originated", event("OriginatedEvent", conn("originatedConnection", "c1", "201") +
                                                "<callingDevice><deviceIdentifier>201</deviceIdentifier>"
                                                "</callingDevice><calledDevice><deviceID>" +
                                                kLong + "</deviceID></calledDevice><cause>makeCall</cause>")},
    {"Delivered, long IDs repeated",
     event("DeliveredEvent", conn("connection", "c1", kLong) + "<alertingDevice>" + kLong +
                                 "</alertingDevice><callingDevice><deviceIdentifier>" + kLongest +
                                 "</deviceIdentifier></callingDevice><calledDevice>" + kLong +
                                 "</calledDevice><lastRedirectionDevice><numberDialed>0800</numberDialed>"
                                 "</lastRedirectionDevice><localConnectionInfo>alerting</localConnectionInfo>"
                                 "<cause>someVendorCause</cause>")},
    {"Delivered, every form without an ID",
     event("DeliveredEvent", conn("connection", "c2", "201") +
                                 "<alertingDevice><notKnown/></alertingDevice><callingDevice><restricted/>"
                                 "</callingDevice><calledDevice><notRequired/></calledDevice>"
                                 "<lastRedirectionDevice><notSpecified/></lastRedirectionDevice>")},
    {"NetworkReached in edition 3",
     event("NetworkReachedEvent",
           conn("outboundConnection", "c3", "201") + "<networkInterfaceUsed>T1</networkInterfaceUsed>", kEd3)},
    {"Established, fields in another order, unknown ones between",
     event("EstablishedEvent", "<cause>newCall</cause><vendorField><x>1</x></vendorField>" +
                                   conn("establishedConnection", "c1", "201") +
                                   "<answeringDevice>  201  </answeringDevice>"
                                   "<answeringDevice>999</answeringDevice>")},
    {"Held with a prefixed field",
     event(
         "HeldEvent",
         conn("heldConnection", "c1", "201") +
             R"(<c:holdingDevice xmlns:c="http://www.ecma-international.org/standards/ecma-323/csta/ed4">201</c:holdingDevice>)")},
    {"Retrieved with a dynamic device", event("RetrievedEvent", "<retrievedConnection><callID>c1</callID>"
                                                                "<dynamicID>d9</dynamicID></retrievedConnection>")},
    {"Diverted without calling and called",
     event("DivertedEvent", conn("connection", "c1", "201") +
                                "<divertingDevice>201</divertingDevice><newDestination>300</newDestination>")},
    {"Diverted with calling and called",
     event("DivertedEvent", conn("connection", "c1", "201") +
                                "<callingDevice>100</callingDevice><calledDevice><notKnown/></calledDevice>")},
    {"ConnectionCleared of a device-only connection",
     event("ConnectionClearedEvent", "<droppedConnection><deviceID>" + kLong +
                                         "</deviceID></droppedConnection><releasingDevice>" + kLong +
                                         "</releasingDevice><localConnectionInfo>null</localConnectionInfo>")},
    {"ConnectionCleared with empty parts",
     event("ConnectionClearedEvent", "<droppedConnection><callID>c4</callID><deviceID/></droppedConnection>")},
    {"Conferenced", event("ConferencedEvent",
                          conn("primaryOldCall", "c1", "201") + conn("secondaryOldCall", "c2", "201") +
                              "<conferencingDevice>201</conferencingDevice>"
                              "<addedParty>300</addedParty><conferenceConnections>" +
                              party("c1", "201", "<deviceID>201</deviceID>") +
                              party("c1", kLong, "<deviceIdentifier>" + kLong + "</deviceIdentifier>") +
                              party("c1", "400", "<notKnown/>") + "</conferenceConnections><cause>conference</cause>")},
    {"Transferred without a list",
     event("TransferredEvent", conn("primaryOldCall", "c5", "201") + "<transferringDevice>201</transferringDevice>")},
    {"Failed", event("FailedEvent",
                     conn("failedConnection", "c6", "201") + "<failingDevice>300</failingDevice><cause>busy</cause>")},
    {"Queued", event("QueuedEvent", conn("queuedConnection", "c7", "201") + "<queue>Q1</queue>")},
    {"CallCleared", event("CallClearedEvent", conn("clearedCall", "c1", "201"))},
    // Unusable: the same error both ways.
    {"no subject connection", event("HeldEvent", "<holdingDevice>201</holdingDevice>")},
    {"an ID too long", event("HeldEvent", conn("heldConnection", kTooLong, "201"))},
    {"a read text that is not UTF-8", event("HeldEvent", conn("heldConnection", "c\xE9", "201"))},
    {"a bad state",
     event("HeldEvent", conn("heldConnection", "c1", "201") + "<localConnectionInfo>sleepy</localConnectionInfo>")},
    {"a connection naming nothing", event("HeldEvent", "<heldConnection/>")},
    {"an element with too many attributes",
     event("HeldEvent", conn("heldConnection", "c1", "201") +
                            R"(<holdingDevice a="1" b="1" c="1" d="1" e="1" f="1" g="1" h="1" i="1" j="1" k="1" )"
                            R"(l="1" m="1" n="1" o="1" p="1" q="1">201</holdingDevice>)")},
};

// A record and its list entries as acsGetEventPoll would deliver them,
// without the list's pointer.
std::vector<char> delivered(const EventImage& image)
{
    // The size takes in the list entries after the record, so records with a different number of
    // entries already differ in length when the vectors are compared.
    std::vector<char> bytes(image.size());
    image.copyTo(bytes.data());
    // The copy's list pointer would depend on where this buffer lies, so two equal records could
    // compare unequal. Putting the built record back over the front leaves the entries behind it
    // untouched. The comparison also covers padding bytes, so both builders must leave the same
    // values there.
    std::memcpy(bytes.data(), &image.record(), sizeof(CSTAEvent_t));  // the record as built: no pointer in it
    return bytes;
}

// GoogleTest makes a new fixture for each test, so the maps start empty in each one and then fill
// up across the frames of its loop.
class BothPaths : public ::testing::Test {
protected:
    // The frame's body, decoded in place, so each path gets its own copy.
    static csta::FrameView frame(std::vector<char>& body)
    {
        // The span refers to the caller's vector without copying it, so the vector must not be
        // resized or destroyed while a result of reading is in use.
        return csta::FrameView{csta::kEventInvokeId, std::span<char>(body.data(), body.size())};
    }

    // Each map set is declared before its builder, because members are constructed in this order
    // and the builder is given the set to work on.
    StreamIds structIds_;
    RecordBuilder structBuilder_{structIds_, 1};
    StreamIds viewIds_;
    RecordBuilder viewBuilder_{viewIds_, 1};
    // One EventView serves many frames, so a field left over from the last one would show up as a
    // difference. For example, the second Delivered frame has no cause or local state, while the
    // one before it had both.
    csta::EventView event_;
    csta::DecodedFrame message_;
};

// Compares in stages: whether the frame could be read, then the error or the event type, then the
// build result, and last the bytes. The label in the trace tells which frame failed.
TEST_F(BothPaths, GiveTheSameRecordOrTheSameError)
{
    for (const auto& c : kFrames) {
        SCOPED_TRACE(c.label);
        std::vector<char> forStruct(c.xml.begin(), c.xml.end());
        std::vector<char> forView(c.xml.begin(), c.xml.end());
        const auto decoded = csta::decodeFrame(frame(forStruct));
        const auto read = csta::readFrame(frame(forView), event_, message_);
        // This has to stop the test, since the lines below take either the error or the value from
        // both results, and one of them would not have it.
        ASSERT_EQ(decoded.ok(), read.ok());
        if (!decoded) {
            EXPECT_EQ(decoded.error().code, read.error().code);
            EXPECT_EQ(decoded.error().description, read.error().description);
            EXPECT_EQ(decoded.error().messageName, read.error().messageName);
            EXPECT_EQ(decoded.error().framing, read.error().framing);
            // Neither builder has seen this frame, so the two sets of maps stay in step for the
            // next one.
            continue;
        }
        // Only this answer means that event_ was filled; other messages are put in message_
        // instead.
        ASSERT_EQ(*read, csta::FrameContent::event);
        EXPECT_EQ(csta::eventName(event_.type), csta::messageName(decoded->message));
        const auto fromStruct = structBuilder_.monitorEvent(decoded->message);
        EventImage fromView;
        const auto error = viewBuilder_.monitorEvent(event_, fromView);
        // A frame can be readable and still give no record, as the builder refuses a connection
        // with neither call nor device. Both routes must then refuse for the same reason.
        EXPECT_EQ(fromStruct.error, error);
        // The check above does not stop the test, so both sides are tested here before either
        // image is used.
        if (fromStruct.image && error == BuildError::none) {
            EXPECT_EQ(delivered(*fromStruct.image), delivered(fromView));
        }
    }
    // Both maps saw the same identifiers in the same order.
    EXPECT_EQ(structIds_.calls.size(), viewIds_.calls.size());
    // The byte comparison sees only identifiers that reached a record. The sizes also show an
    // entry that one route stored and the other did not.
    EXPECT_EQ(structIds_.devices.size(), viewIds_.devices.size());
}

// What the codec writes, both paths read back: the same struct and, by
// either path, the record the original frame gave. Every event type and
// device form above goes round once, in the edition it came in.
TEST_F(BothPaths, ReadBackWhatTheEncoderWrites)
{
    for (const auto& c : kFrames) {
        SCOPED_TRACE(c.label);
        std::vector<char> original(c.xml.begin(), c.xml.end());
        const auto decoded = csta::decodeFrame(frame(original));
        if (!decoded) {
            continue;  // an unusable frame: nothing to write
        }
        const auto first = structBuilder_.monitorEvent(decoded->message);
        if (!first.image) {
            continue;  // read, but no record can be made of it
        }

        std::string xml;
        // The edition is passed on so that the NetworkReached frame, which came in as edition 3,
        // is written as edition 3 again.
        ASSERT_TRUE(csta::encode(decoded->message, xml, decoded->edition).ok());
        std::vector<char> forStruct(xml.begin(), xml.end());
        std::vector<char> forView(xml.begin(), xml.end());
        const auto again = csta::decodeFrame(frame(forStruct));
        ASSERT_TRUE(again.ok()) << xml;
        EXPECT_EQ(again->edition, decoded->edition);
        // Structs are compared and not texts, so a frame may come back with another field order or
        // prefix, as the Established and Held cases might, and still pass.
        EXPECT_TRUE(again->message == decoded->message) << xml;
        // This builder has already met these identifiers, so it must give the same numbers again.
        // That holds even for CallCleared, whose first record ended the call: an ended call stays
        // known until enough others have ended.
        const auto fromStruct = structBuilder_.monitorEvent(again->message);
        ASSERT_TRUE(fromStruct.image.has_value());
        EXPECT_EQ(delivered(*fromStruct.image), delivered(*first.image));

        ASSERT_TRUE(csta::readFrame(frame(forView), event_, message_).ok()) << xml;
        EventImage fromView;
        ASSERT_EQ(viewBuilder_.monitorEvent(event_, fromView), BuildError::none);
        // The view path's maps met these IDs first: compare to its own
        // record of the original frame.
        std::vector<char> originalForView(c.xml.begin(), c.xml.end());
        // This overwrites event_, so the record of the encoded frame has to be built before it.
        ASSERT_TRUE(csta::readFrame(frame(originalForView), event_, message_).ok());
        EventImage viewFirst;
        ASSERT_EQ(viewBuilder_.monitorEvent(event_, viewFirst), BuildError::none);
        EXPECT_EQ(delivered(fromView), delivered(viewFirst));
    }
}

// The frame carries the event invoke ID but is no monitor event, so readFrame must decode it into
// message_ and say so in its result.
TEST_F(BothPaths, OtherMessagesKeepTheStructPath)
{
    std::string xml = "<SystemStatus" + kEd4 + "><systemStatus>normal</systemStatus></SystemStatus>";
    std::vector<char> body(xml.begin(), xml.end());
    const auto read = csta::readFrame(frame(body), event_, message_);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, csta::FrameContent::message);
    EXPECT_TRUE(std::holds_alternative<csta::SystemStatus>(message_.message));
}

// Frame 3 is the Delivered event with long IDs: the 80-character ID stands in the connection, the
// alerting device and the called device, and the 256-character one in the calling device.
TEST_F(BothPaths, ALongDeviceMetTwiceInOneEventIsOneSyntheticId)
{
    std::string xml = kFrames[3].xml;
    std::vector<char> body(xml.begin(), xml.end());
    ASSERT_TRUE(csta::readFrame(frame(body), event_, message_).ok());
    EventImage image;
    ASSERT_EQ(viewBuilder_.monitorEvent(event_, image), BuildError::none);
    // A reference into image, which must outlive it. The name hides the delivered() helper for the
    // rest of this test.
    const auto& delivered = image.record().body.monitor_event.u.delivered;
    EXPECT_STREQ(delivered.connection.device_id, delivered.alerting_device.device_id);
    EXPECT_STREQ(delivered.alerting_device.device_id, delivered.called_device.device_id);
    EXPECT_STRNE(delivered.alerting_device.device_id, delivered.calling_device.device_id);
    // The record field holds at most 63 characters, so the full 80 can only come back through the
    // map.
    EXPECT_EQ(viewIds_.devices.toWire(delivered.alerting_device.device_id), kLong);
    EXPECT_EQ(viewIds_.devices.toWire(delivered.calling_device.device_id), kLongest);
    // Four uses of long IDs give two entries, one for each distinct text; the short dialled number
    // 0800 adds none.
    EXPECT_EQ(viewIds_.devices.size(), 2U);
}

}  // namespace
}  // namespace mirva::test
