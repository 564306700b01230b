// Documents written by hand, the way other peers write them.
#include <string>

#include <gtest/gtest.h>

#include <csta/codec.hpp>

#include "test_printers.hpp"

namespace mv::csta::test {
namespace {

// Uses EXPECT and ADD_FAILURE because gtest's ASSERT macros return void and can't stand in a
// function that returns T. After a failure the caller gets an empty T and carries on, so its own
// checks on the fields will usually fail as well. T must be one of the alternatives of Message and
// have a default constructor.
template <class T>
T decodedAs(const Result<Message>& result)
{
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().description);
    // ok() comes first because a failed result holds no message to look into. A failed decode
    // therefore logs two failures: the codec's description above, then this one.
    if (!result.ok() || !std::holds_alternative<T>(*result)) {
        ADD_FAILURE() << "not the expected message";
        return T{};
    }
    // Returned by value, since the callers pass a temporary Result that is gone once their
    // statement ends.
    return std::get<T>(*result);
}

// Two namespaces share this document. The session elements use the default one, while the login
// block binds its own prefix on the login element itself, inside applicationSpecificInfo.
constexpr const char* kStartSession = R"(<?xml version="1.0" encoding="UTF-8"?>
<StartApplicationSession xmlns="http://www.ecma-international.org/standards/ecma-354/appl_session">
  <applicationInfo>
    <applicationID>MIRVA Sample</applicationID>
    <applicationSpecificInfo>
      <mv:login xmlns:mv="urn:mirva:csta-ext:1">
        <mv:userName>alice</mv:userName>
        <mv:password>s3cret</mv:password>
        <mv:apiVersion>MV1-2</mv:apiVersion>
      </mv:login>
    </applicationSpecificInfo>
  </applicationInfo>
  <requestedProtocolVersions>
    <protocolVersion>http://www.ecma-international.org/standards/ecma-323/csta/ed4</protocolVersion>
  </requestedProtocolVersions>
  <requestedSessionDuration>180</requestedSessionDuration>
</StartApplicationSession>)";

TEST(DecodeFixtures, SessionStartWithLogin)
{
    const auto start = decodedAs<StartApplicationSession>(decode(kStartSession));
    EXPECT_EQ(start.applicationID, "MIRVA Sample");
    // An ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(start.login.has_value());
    EXPECT_EQ(start.login->userName, "alice");
    EXPECT_EQ(start.login->password.reveal(), "s3cret");
    EXPECT_EQ(start.login->apiVersion, "MV1-2");
    ASSERT_EQ(start.requestedProtocolVersions.size(), 1U);
    // The document spells the edition 4 URI out, so this also pins the value of kCstaNamespace.
    EXPECT_EQ(start.requestedProtocolVersions[0], kCstaNamespace);
    EXPECT_EQ(start.requestedSessionDuration, 180U);
}

// Elements are matched by namespace and local name, so the prefix is free: here the session
// elements carry s: and the login has none. The login's children inherit its default namespace.
// The foreign element ahead of the login must be passed over without ending the search.
TEST(DecodeFixtures, LoginWithOtherPrefixesAndUnqualifiedChildren)
{
    const char* xml =
        R"(<s:StartApplicationSession xmlns:s="http://www.ecma-international.org/standards/ecma-354/appl_session">
  <s:applicationInfo><s:applicationID>App</s:applicationID>
    <s:applicationSpecificInfo>
      <other xmlns="urn:someone-else">ignored</other>
      <login xmlns="urn:mirva:csta-ext:1"><userName>bob</userName><password/><apiVersion>MV1-2</apiVersion></login>
    </s:applicationSpecificInfo></s:applicationInfo>
  <s:requestedProtocolVersions><s:protocolVersion>v</s:protocolVersion></s:requestedProtocolVersions>
</s:StartApplicationSession>)";
    const auto start = decodedAs<StartApplicationSession>(decode(xml));
    ASSERT_TRUE(start.login.has_value());
    EXPECT_EQ(start.login->userName, "bob");
    // An empty password element still gives a login, with an empty password.
    EXPECT_TRUE(start.login->password.empty());
    // Nothing in the document names a duration, and that must stay distinct from a duration of 0.
    EXPECT_FALSE(start.requestedSessionDuration.has_value());
}

// The login here has no xmlns of its own, so it inherits the session namespace: right local name,
// wrong namespace. The message must still decode, which decodedAs checks, but without a login.
TEST(DecodeFixtures, LoginInAnotherNamespaceIsNotOurs)
{
    const char* xml =
        R"(<StartApplicationSession xmlns="http://www.ecma-international.org/standards/ecma-354/appl_session">
  <applicationInfo><applicationID>App</applicationID>
    <applicationSpecificInfo><login><userName>x</userName></login></applicationSpecificInfo></applicationInfo>
  <requestedProtocolVersions><protocolVersion>v</protocolVersion></requestedProtocolVersions>
</StartApplicationSession>)";
    EXPECT_FALSE(decodedAs<StartApplicationSession>(decode(xml)).login.has_value());
}

// Unknown elements turn up at three depths: vendor inside the connection, correlatorData among the
// fields, and foreign content inside extensions. None may fail the decode or disturb the fields
// around it. The typeOfNumber attribute must not change the device ID either.
TEST(DecodeFixtures, DeliveredEventWithoutDeclarationAndWithUnknownElements)
{
    const char* xml = R"(<DeliveredEvent xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4">
  <monitorCrossRefID>99</monitorCrossRefID>
  <connection><callID>0A1F</callID><deviceID typeOfNumber="dialingNumber">201</deviceID><vendor>x</vendor></connection>
  <alertingDevice><deviceIdentifier>201</deviceIdentifier></alertingDevice>
  <callingDevice><deviceIdentifier>202</deviceIdentifier></callingDevice>
  <calledDevice><deviceIdentifier>201</deviceIdentifier></calledDevice>
  <lastRedirectionDevice><notKnown/></lastRedirectionDevice>
  <localConnectionInfo> alerting </localConnectionInfo>
  <correlatorData><string>ignored</string></correlatorData>
  <cause>newCall</cause>
  <extensions><privateData><private><x:y xmlns:x="urn:x">z</x:y></private></privateData></extensions>
</DeliveredEvent>)";
    const auto event = decodedAs<DeliveredEvent>(decode(xml));
    EXPECT_EQ(event.monitorCrossRefID, "99");
    // The last member is false for a deviceID and true for a dynamicID, as the EstablishedEvent
    // test below shows.
    EXPECT_EQ(event.connection, (ConnectionID{"0A1F", "201", false}));
    EXPECT_EQ(event.alertingDevice, EventDevice::known("201"));
    EXPECT_EQ(event.callingDevice, EventDevice::known("202"));
    EXPECT_EQ(event.lastRedirectionDevice, EventDevice::notKnown());
    // The document has spaces around the word, so the text must be trimmed before it is matched to
    // a state.
    EXPECT_EQ(event.localConnectionInfo, LocalConnectionState::alerting);
    EXPECT_TRUE(event.cause == EventCause::newCall);
}

// The fields come with cause first and monitorCrossRefID last, so they have to be found by name
// and not by position. With no default namespace declared, the unprefixed children are in no
// namespace at all, and they must be accepted beside the one prefixed child,
// csta:deviceIdentifier.
TEST(DecodeFixtures, PrefixedRootWithUnqualifiedChildrenAndFieldsOutOfOrder)
{
    const char* xml =
        R"(<csta:EstablishedEvent xmlns:csta="http://www.ecma-international.org/standards/ecma-323/csta/ed4">
  <cause>newCall</cause>
  <localConnectionInfo>connected</localConnectionInfo>
  <lastRedirectionDevice><numberDialed>0891234</numberDialed></lastRedirectionDevice>
  <calledDevice><restricted/></calledDevice>
  <callingDevice><notSpecified/></callingDevice>
  <answeringDevice><csta:deviceIdentifier>202</csta:deviceIdentifier></answeringDevice>
  <establishedConnection><dynamicID>D9</dynamicID></establishedConnection>
  <monitorCrossRefID>1</monitorCrossRefID>
</csta:EstablishedEvent>)";
    const auto event = decodedAs<EstablishedEvent>(decode(xml));
    // Only a dynamicID is given: the call ID stays unset, and the device ID is marked as dynamic.
    EXPECT_EQ(event.establishedConnection, (ConnectionID{std::nullopt, "D9", true}));
    EXPECT_EQ(event.answeringDevice, EventDevice::known("202"));
    EXPECT_EQ(event.callingDevice.form, DeviceForm::notSpecified);
    EXPECT_EQ(event.calledDevice.form, DeviceForm::restricted);
    EXPECT_EQ(event.lastRedirectionDevice, (EventDevice{DeviceForm::numberDialed, "0891234"}));
}

TEST(DecodeFixtures, ElementsOfForeignNamespacesAreSkipped)
{
    // A foreign <cause>, prefixed or by its own default namespace, must not stand in for ours.
    const char* xml =
        R"(<CallClearedEvent xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4" xmlns:v="urn:vendor">
  <monitorCrossRefID>1</monitorCrossRefID><clearedCall><callID>5</callID></clearedCall>
  <v:cause>bogus</v:cause><cause xmlns="urn:vendor2">bogus</cause><cause>normalClearing</cause></CallClearedEvent>)";
    const auto event = decodedAs<CallClearedEvent>(decode(xml));
    // Both foreign elements come before ours, so a reader that took the first cause by local name
    // would end up with "bogus".
    EXPECT_TRUE(event.cause == EventCause::normalClearing);
    EXPECT_EQ(event.clearedCall, (ConnectionID{"5", std::nullopt, false}));
}

// A missing namespace is tolerated on the root, unlike a foreign one on a child, which makes the
// reader skip that element.
TEST(DecodeFixtures, RootWithoutNamespaceIsAccepted)
{
    const auto stop =
        decodedAs<MonitorStop>(decode("<MonitorStop><monitorCrossRefID>7</monitorCrossRefID></MonitorStop>"));
    EXPECT_EQ(stop.monitorCrossRefID, "7");
}

TEST(DecodeFixtures, ByteOrderMarkEscapesAndCdata)
{
    // An ordinary literal, because a raw one would keep the \x escapes as text. The three leading
    // bytes are the UTF-8 byte order mark, which must be skipped before the root.
    const std::string xml =
        "\xEF\xBB\xBF<MakeCall xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\">"
        "<callingDevice>2&amp;0&#49;</callingDevice>"
        "<calledDirectoryNumber><![CDATA[<9>]]></calledDirectoryNumber></MakeCall>";
    const auto call = decodedAs<MakeCall>(decode(xml));
    // The entity &amp; gives "&" and &#49; is character 49, the digit 1, so 2&amp;0&#49; reads as
    // 2&01.
    EXPECT_EQ(call.callingDevice, "2&01");
    // Inside CDATA the angle brackets are plain text and not a tag.
    EXPECT_EQ(call.calledDirectoryNumber, "<9>");
}

// The child element's name gives the category, and its text gives the reason.
TEST(DecodeFixtures, ErrorCodesWithKnownAndUnknownReasons)
{
    const auto state = decodedAs<CSTAErrorCode>(decode(
        R"(<CSTAErrorCode xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4"><stateIncompatibility>invalidObjectState</stateIncompatibility></CSTAErrorCode>)"));
    EXPECT_EQ(state.category, ErrorCategory::stateIncompatibility);
    EXPECT_TRUE(state.reason == ErrorReason::invalidObjectState);

    const auto vendor = decodedAs<CSTAErrorCode>(decode(
        R"(<CSTAErrorCode xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4"><operation>vendorSpecific</operation></CSTAErrorCode>)"));
    EXPECT_EQ(vendor.category, ErrorCategory::operation);
    // An unknown reason doesn't fail the decode. The code becomes other and the peer's own word
    // stays available through text(), while the category is still recognised.
    EXPECT_EQ(vendor.reason.code(), ErrorReason::other);
    EXPECT_EQ(vendor.reason.text(), "vendorSpecific");
}

TEST(DecodeFixtures, TrustedLinkMessages)
{
    const auto status = decodedAs<SystemStatus>(decode(
        R"(<SystemStatus xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4"><systemStatus>disabled</systemStatus></SystemStatus>)"));
    EXPECT_EQ(status.systemStatus, SystemStatusValue::disabled);

    const auto reg = decodedAs<SystemRegister>(decode(
        R"(<SystemRegister xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4"><requestTypes><systemStatus>true</systemStatus></requestTypes></SystemRegister>)"));
    // The flag is nested in requestTypes on the wire, but the struct holds it directly.
    EXPECT_EQ(reg.systemStatus, true);
}

// The first list item has all three parts. The second leaves out oldConnection and has an endpoint
// that is not known, so the optional members are tested both set and unset.
TEST(DecodeFixtures, ConferencedEventWithConnectionList)
{
    const char* xml = R"(<ConferencedEvent xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4">
  <monitorCrossRefID>1</monitorCrossRefID>
  <primaryOldCall><callID>A</callID><deviceID>201</deviceID></primaryOldCall>
  <secondaryOldCall><callID>B</callID><deviceID>201</deviceID></secondaryOldCall>
  <conferencingDevice><deviceIdentifier>201</deviceIdentifier></conferencingDevice>
  <addedParty><deviceIdentifier>203</deviceIdentifier></addedParty>
  <conferenceConnections>
    <connectionListItem><newConnection><callID>A</callID><deviceID>201</deviceID></newConnection>
      <oldConnection><callID>B</callID><deviceID>201</deviceID></oldConnection><endpoint><deviceID>201</deviceID></endpoint></connectionListItem>
    <connectionListItem><newConnection><callID>A</callID><deviceID>T5</deviceID></newConnection><endpoint><notKnown/></endpoint></connectionListItem>
  </conferenceConnections>
  <localConnectionInfo>connected</localConnectionInfo><cause>conferenceCall</cause>
</ConferencedEvent>)";
    const auto event = decodedAs<ConferencedEvent>(decode(xml));
    // An ASSERT, so that a short list ends the test before it is indexed.
    ASSERT_EQ(event.conferenceConnections.size(), 2U);
    EXPECT_EQ(event.conferenceConnections[0].oldConnection, (ConnectionID{"B", "201", false}));
    EXPECT_EQ(event.conferenceConnections[0].endpoint, "201");
    EXPECT_FALSE(event.conferenceConnections[1].oldConnection.has_value());
    // An endpoint element is present here, but notKnown carries no ID, so the member stays unset.
    EXPECT_FALSE(event.conferenceConnections[1].endpoint.has_value());
    EXPECT_TRUE(event.cause == EventCause::conferenceCall);
}

// The event counterpart of the unknown error reason above. The empty clearedCall must not make the
// decode fail either.
TEST(DecodeFixtures, UnknownCauseIsKeptAsText)
{
    const auto event = decodedAs<CallClearedEvent>(decode(
        R"(<CallClearedEvent xmlns="http://www.ecma-international.org/standards/ecma-323/csta/ed4"><monitorCrossRefID>1</monitorCrossRefID><clearedCall/><cause>cosmicRays</cause></CallClearedEvent>)"));
    EXPECT_EQ(event.cause.code(), EventCause::other);
    EXPECT_EQ(event.cause.text(), "cosmicRays");
}

}  // namespace
}  // namespace mv::csta::test
