// The spliced event frames must be byte for byte what encoding the event
// for each monitor would give, in every namespace a monitor can speak.

#include "csta_mapping.h"
#include "event_frames.h"

#include <gtest/gtest.h>

#include <csta/csta.hpp>

#include <string>
#include <vector>

namespace halvern::test {
namespace {

std::string encodedWhole(const CallEvent& event, std::string_view crossRef, std::string_view ns)
{
    return csta_mapping::frame(csta_mapping::kEventInvokeId, csta_mapping::event(crossRef, event), ns);
}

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
    conferenced.connections = {{{"12", "202"}, ConnectionRef{"12", "202"}, DeviceRef::known("202")},
                               {{"12", "203"}, ConnectionRef{"13", "203"}, DeviceRef::known("203")}};
    conferenced.local = LocalState::connected;
    conferenced.cause = "conference";
    return {delivered, cleared, conferenced};
}

TEST(EventFrames, EachMonitorGetsTheFrameItsOwnEncodingWouldGive)
{
    const std::string namespaces[] = {"", std::string(mv::csta::kCstaNamespaceEd3)};
    // The first ID sets the encoding the others are spliced into: shorter,
    // longer, and IDs that must be escaped (never the switch's own).
    const std::string crossRefs[] = {"17", "5", "123456789", "17", "a&b", "<x>"};
    for (const CallEvent& event : sampleEvents()) {
        EventFrames frames(event);
        for (const std::string& ns : namespaces) {
            for (const std::string& crossRef : crossRefs) {
                std::string frame;
                for (const std::string_view piece : frames.frameFor(crossRef, ns)) {
                    frame.append(piece);
                }
                EXPECT_EQ(frame, encodedWhole(event, crossRef, ns))
                    << toString(event.type) << " for monitor " << crossRef << " in '" << ns << "'";
                const auto decoded = mv::csta::decode(std::string_view(frame).substr(mv::csta::kFrameHeaderSize));
                EXPECT_TRUE(decoded) << toString(event.type) << " for monitor " << crossRef;
            }
        }
    }
}

}  // namespace
}  // namespace halvern::test
