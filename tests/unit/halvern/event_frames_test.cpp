// The spliced event frames must be byte for byte what encoding the event
// for each monitor would give, in every namespace a monitor can speak, and
// what the codec's message structs would write for the event they carry.

#include "csta_mapping.h"
#include "event_frames.h"

#include <gtest/gtest.h>

#include <csta/csta.hpp>
#include <csta/event_encoding.hpp>

#include <string>
#include <vector>

namespace halvern::test {
namespace {

// Builds the reference the spliced frames are held against: the event is mapped to a view and
// encoded in one go with this monitor's ID. An empty namespace selects edition 4 and a non-empty
// one edition 3; the test below applies the same rule when it encodes the decoded message again,
// and the two must stay in step.
std::string encodedWhole(const CallEvent& event, std::string_view crossRef, std::string_view ns)
{
    mv::csta::EventView view;
    csta_mapping::viewEvent(event, view);
    // Set after viewEvent, so that this monitor's ID is the one encoded, whatever the mapping put
    // into the view.
    view.monitorCrossRefID = crossRef;
    mv::csta::EncodeOptions options;
    options.edition = ns.empty() ? mv::csta::Edition::ed4 : mv::csta::Edition::ed3;
    std::string frame;
    // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void. A
    // failed encoding is recorded here and the comparison in the test still runs.
    EXPECT_TRUE(mv::csta::encodeEventFrame(csta_mapping::kEventInvokeId, view, frame, options).ok());
    return frame;
}

// The samples differ in which optional parts are set: with and without a cause, a local state, a
// device, a secondary old call and a list of connections.
std::vector<CallEvent> sampleEvents()
{
    CallEvent delivered;
    delivered.type = EventType::delivered;
    delivered.connection = {"4711", "202"};
    delivered.device = DeviceRef::known("202");
    delivered.calling = DeviceRef::known("201");
    delivered.called = DeviceRef::known("202");
    delivered.local = LocalState::alerting;
    delivered.cause = "newCall";

    CallEvent cleared;
    cleared.type = EventType::connectionCleared;
    cleared.connection = {"4711", "201"};
    cleared.device = DeviceRef::known("201");
    cleared.cause = "normalClearing";

    CallEvent conferenced;
    conferenced.type = EventType::conferenced;
    conferenced.connection = {"12", "201"};
    conferenced.secondaryOldCall = ConnectionRef{"13", "201"};
    conferenced.device = DeviceRef::known("201");
    conferenced.other = DeviceRef::known("203");
    // Each entry gives a connection, its old connection and the endpoint. Device 202 stays in call
    // 12, so its two connections are equal; device 203 moves from call 13 to call 12.
    conferenced.connections = {{{"12", "202"}, ConnectionRef{"12", "202"}, DeviceRef::known("202")},
                               {{"12", "203"}, ConnectionRef{"13", "203"}, DeviceRef::known("203")}};
    conferenced.local = LocalState::connected;
    conferenced.cause = "conference";

    CallEvent initiated;
    initiated.type = EventType::serviceInitiated;
    initiated.connection = {"4712", "201"};
    initiated.device = DeviceRef::known("201");
    initiated.local = LocalState::initiated;

    CallEvent diverted;
    diverted.type = EventType::diverted;
    diverted.connection = {"4713", "201"};
    diverted.device = DeviceRef::known("201");
    diverted.other = DeviceRef::known("0800");
    // Parties with a status in place of a number; the changed endpoint in the transferred event
    // below adds the unknown case.
    diverted.calling = {{}, IdStatus::restricted};
    diverted.called = {{}, IdStatus::notRequired};
    diverted.cause = "someVendorCause";

    CallEvent callCleared;
    callCleared.type = EventType::callCleared;
    callCleared.connection = {"4711", "202"};
    callCleared.cause = "normalClearing";

    // Starts as a copy of the conference, so that what differs is the type, the two old
    // connections left out and the unknown endpoint. The cause stays "conference".
    CallEvent transferred = conferenced;
    transferred.type = EventType::transferred;
    transferred.secondaryOldCall.reset();
    transferred.connections[0].oldConnection.reset();
    transferred.connections[1].endpoint = DeviceRef::unknown();
    return {delivered, cleared, conferenced, initiated, diverted, callCleared, transferred};
}

TEST(EventFrames, EachMonitorGetsTheFrameItsOwnEncodingWouldGive)
{
    const std::string namespaces[] = {"", std::string(mv::csta::kCstaNamespaceEd3)};
    // The first ID sets the encoding the others are spliced into: shorter,
    // longer, and IDs that must be escaped (never the switch's own).
    const std::string crossRefs[] = {"17", "5", "123456789", "17", "a&b", "<x>"};
    for (const CallEvent& event : sampleEvents()) {
        // One object serves all twelve pairs of namespace and ID, so anything left over from an
        // earlier monitor would show up as a mismatch in a later frame.
        EventFrames frames(event);
        for (const std::string& ns : namespaces) {
            for (const std::string& crossRef : crossRefs) {
                std::string frame;
                // The pieces are views, so they are copied into one string before frameFor is
                // called again.
                for (const std::string_view piece : frames.frameFor(crossRef, ns)) {
                    frame.append(piece);
                }
                EXPECT_EQ(frame, encodedWhole(event, crossRef, ns))
                    << toString(event.type) << " for monitor " << crossRef << " in '" << ns << "'";
                // The decoder takes the bare message, so the frame header is cut off first.
                const auto decoded = mv::csta::decode(std::string_view(frame).substr(mv::csta::kFrameHeaderSize));
                ASSERT_TRUE(decoded) << toString(event.type) << " for monitor " << crossRef;
                std::string rewritten;
                mv::csta::EncodeOptions options;
                options.edition = ns.empty() ? mv::csta::Edition::ed4 : mv::csta::Edition::ed3;
                // The invoke ID and edition have to match those of the spliced frame, or the two
                // would differ for reasons that have nothing to do with the splicing.
                ASSERT_TRUE(mv::csta::encodeFrame(csta_mapping::kEventInvokeId, *decoded, rewritten, options).ok());
                EXPECT_EQ(frame, rewritten) << toString(event.type) << " for monitor " << crossRef;
            }
        }
    }
}

}  // namespace
}  // namespace halvern::test
