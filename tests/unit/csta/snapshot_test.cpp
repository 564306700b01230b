// Snapshot responses written by hand, the way other switches write them.
#include <string>

#include <gtest/gtest.h>

#include <csta/codec.hpp>

#include "test_printers.hpp"

namespace mv::csta {
namespace {

// Two items that differ on purpose in how they give their state. The first has both connection
// parts and a compoundCallState with two entries; the second lacks the callID and uses
// simpleCallState. The unused <servicesPermitted/> must not stop the decoding.
constexpr const char* kDeviceSnapshot = R"(<?xml version="1.0" encoding="UTF-8"?>
<SnapshotDeviceResponse xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4">
  <crossRefIDorSnapshotData>
    <snapshotData>
      <snapshotDeviceResponseInfo>
        <connectionIdentifier><callID>12</callID><deviceID>201</deviceID></connectionIdentifier>
        <localCallState><compoundCallState>
          <localConnectionState>hold</localConnectionState>
          <localConnectionState>connected</localConnectionState>
        </compoundCallState></localCallState>
        <servicesPermitted/>
      </snapshotDeviceResponseInfo>
      <snapshotDeviceResponseInfo>
        <connectionIdentifier><deviceID>201</deviceID></connectionIdentifier>
        <localCallState><simpleCallState>callReceived</simpleCallState></localCallState>
      </snapshotDeviceResponseInfo>
    </snapshotData>
  </crossRefIDorSnapshotData>
</SnapshotDeviceResponse>)";

TEST(Snapshots, DeviceSnapshotReadsCompoundStatesAndLeavesOtherFormsUnreported)
{
    // The result needs a name of its own: get_if below returns a pointer into the variant it
    // holds.
    const Result<Message> decoded = decode(kDeviceSnapshot);
    ASSERT_TRUE(decoded.ok()) << decoded.error().description;
    // get_if gives null when the variant holds another message type, so a wrong root mapping fails
    // at the next check instead of throwing.
    const auto* response = std::get_if<SnapshotDeviceResponse>(&*decoded);
    ASSERT_NE(response, nullptr);
    ASSERT_EQ(response->snapshotData.size(), 2U);
    EXPECT_EQ(response->snapshotData[0].connectionIdentifier, (ConnectionID{"12", "201", false}));
    // The states come out in document order, hold before connected, so the vector's order is part
    // of what is checked.
    EXPECT_EQ(response->snapshotData[0].localCallState,
              (std::vector{LocalConnectionState::hold, LocalConnectionState::connected}));
    // An absent callID is nullopt and not an empty string.
    EXPECT_EQ(response->snapshotData[1].connectionIdentifier, (ConnectionID{std::nullopt, "201", false}));
    // The simpleCallState form yields an empty list, but its item is still counted in the size of
    // 2 checked above.
    EXPECT_TRUE(response->snapshotData[1].localCallState.empty());
}

TEST(Snapshots, CallSnapshotReadsPartiesAndTheCallsDevices)
{
    const Result<Message> decoded =
        decode(R"(<SnapshotCallResponse xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4">
  <crossRefIDorSnapshotData><snapshotData>
    <snapshotCallResponseInfo><deviceOnCall><deviceIdentifier>201</deviceIdentifier></deviceOnCall>
      <callIdentifier><callID>12</callID><deviceID>201</deviceID></callIdentifier>
      <localConnectionState>connected</localConnectionState></snapshotCallResponseInfo>
    <snapshotCallResponseInfo><deviceOnCall><notKnown/></deviceOnCall></snapshotCallResponseInfo>
  </snapshotData></crossRefIDorSnapshotData>
  <callingDevice><deviceIdentifier>201</deviceIdentifier></callingDevice>
</SnapshotCallResponse>)");
    ASSERT_TRUE(decoded.ok()) << decoded.error().description;
    const auto* response = std::get_if<SnapshotCallResponse>(&*decoded);
    ASSERT_NE(response, nullptr);
    ASSERT_EQ(response->snapshotData.size(), 2U);
    EXPECT_EQ(response->snapshotData[0].deviceOnCall, EventDevice::known("201"));
    EXPECT_EQ(response->snapshotData[0].localConnectionState, LocalConnectionState::connected);
    EXPECT_EQ(response->snapshotData[1].deviceOnCall, EventDevice::notKnown());
    // The second item has nothing but <deviceOnCall>, so its optional members must stay unset.
    EXPECT_FALSE(response->snapshotData[1].callIdentifier.has_value());
    EXPECT_EQ(response->callingDevice, EventDevice::known("201"));
    // In this response a device left out is an empty optional, unlike the events, where a missing
    // device reads as notKnown.
    EXPECT_FALSE(response->calledDevice.has_value());
}

TEST(Snapshots, BadShapesAreRefused)
{
    struct Case {
        const char* name;
        std::string xml;
        CodecErrc code;
    };
    // The leading space separates the attribute from the element name it is appended to, as in
    // "<SnapshotDeviceResponse" + ns.
    const std::string ns = R"( xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4")";
    std::string manyItems;
    // Four items are one more than the maxListItems of 3 set below. Changing either number alone
    // can turn the last case into a valid document.
    for (int i = 0; i < 4; ++i) {
        manyItems += "<snapshotCallResponseInfo><deviceOnCall><notKnown/></deviceOnCall></snapshotCallResponseInfo>";
    }
    const Case cases[] = {
        {"no choice", "<SnapshotDeviceResponse" + ns + "/>", CodecErrc::missingElement},
        {"empty choice", "<SnapshotCallResponse" + ns + "><crossRefIDorSnapshotData/></SnapshotCallResponse>",
         CodecErrc::missingElement},
        {"item without its connection",
         "<SnapshotDeviceResponse" + ns +
             "><crossRefIDorSnapshotData><snapshotData><snapshotDeviceResponseInfo/></snapshotData>"
             "</crossRefIDorSnapshotData></SnapshotDeviceResponse>",
         CodecErrc::missingElement},
        {"unknown connection state",
         "<SnapshotCallResponse" + ns +
             "><crossRefIDorSnapshotData><snapshotData><snapshotCallResponseInfo><deviceOnCall><notKnown/>"
             "</deviceOnCall><localConnectionState>ringing</localConnectionState></snapshotCallResponseInfo>"
             "</snapshotData></crossRefIDorSnapshotData></SnapshotCallResponse>",
         CodecErrc::invalidValue},
        {"more items than allowed",
         "<SnapshotCallResponse" + ns + "><crossRefIDorSnapshotData><snapshotData>" + manyItems +
             "</snapshotData></crossRefIDorSnapshotData></SnapshotCallResponse>",
         CodecErrc::tooManyItems},
    };
    // The same options serve every case. The other cases hold at most one item, so the limit of 3
    // cannot be what refuses them.
    DecodeOptions options;
    options.maxListItems = 3;
    for (const Case& c : cases) {
        const Result<Message> decoded = decode(c.xml, options);
        // Must stop here if a document was accepted, since error() is read next.
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_EQ(decoded.error().code, c.code) << c.name << ": " << decoded.error().description;
    }
}

TEST(Snapshots, DataAndACrossReferenceTogetherDoNotEncode)
{
    // Fills both the cross-reference ID and the data list, which the XML offers as a choice inside
    // crossRefIDorSnapshotData.
    SnapshotDeviceResponse both{"SR-1", {SnapshotDeviceResponseInfo{ConnectionID{"1", "201", false}, {}}}};
    // A marker value: a failed encode has to leave the caller's string as it was, with nothing
    // appended or cleared.
    std::string out = "kept";
    EXPECT_FALSE(encode(both, out).ok());
    EXPECT_EQ(out, "kept");
}

}  // namespace
}  // namespace mv::csta
