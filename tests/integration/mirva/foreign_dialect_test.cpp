// A switch that writes CSTA XML its own way, within the standards: every
// row sends one message shape and says what the application sees of it;
// after each one the stream must still be open and a later good event must
// still arrive. Then the bound on unusable messages in a row, and the
// opening of trusted links that speak another edition.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "client_helpers.h"
#include "scripted_server.h"

namespace mirva::test {
namespace {

const std::string kEd4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
const std::string kEd3 = "http://www.ecma-international.org/standards/ecma-323/csta/ed3";

std::string Doc(const std::string& root, const std::string& body, const std::string& ns = kEd4)
{
    return "<" + root + " xmlns=\"" + ns + "\">" + body + "</" + root + ">";
}

const std::string kXref = "<monitorCrossRefID>xref-1</monitorCrossRefID>";
const std::string kCall = "<callID>c1</callID><deviceID>201</deviceID>";

// A Delivered event with the given calling device element (and everything else present).
std::string DeliveredWithCalling(const std::string& calling)
{
    return Doc("DeliveredEvent", kXref + "<connection>" + kCall +
                                     "</connection><alertingDevice><deviceIdentifier>201</deviceIdentifier>"
                                     "</alertingDevice>" +
                                     calling +
                                     "<calledDevice><deviceIdentifier>201</deviceIdentifier></calledDevice>"
                                     "<lastRedirectionDevice><notKnown/></lastRedirectionDevice>"
                                     "<localConnectionInfo>alerting</localConnectionInfo><cause>newCall</cause>");
}

std::string HeldWith(const std::string& connection, const std::string& tail, const std::string& ns = kEd4)
{
    return Doc("HeldEvent",
               kXref + "<heldConnection>" + connection +
                   "</heldConnection><holdingDevice><deviceIdentifier>201</deviceIdentifier></holdingDevice>" + tail,
               ns);
}

// The library's bound on unusable messages in a row (docs/mirva.md).
constexpr std::size_t kUnusableBound = 32;

std::string SystemStatusXml(const std::string& value, const std::string& ns = kEd4)
{
    return Doc("SystemStatus", "<systemStatus>" + value + "</systemStatus>", ns);
}

enum class Sent {
    Event,          // sent as is, with `invoke`
    ServerRequest,  // sent with `invoke`; the library's answer must be `reply`
    Answer,         // the answer to the application's cstaMonitorDevice
};

using Check = std::function<void(const CSTAEvent_t&)>;

struct DialectCase {  // NOLINT(clang-analyzer-optin.performance.Padding): a test table, laid out for reading
    const char* name;
    Sent sent;
    std::string xml;
    Check sees;  // what the application gets; null: nothing
    csta::InvokeId invoke = csta::kEventInvokeId;
    const char* reply = nullptr;  // ServerRequest: the message name the library answers with
    friend void PrintTo(const DialectCase& c, std::ostream* out) { *out << c.name; }
};

// ------------------------------------------------------------ expectations

Check Delivered(MvDeviceIDStatus_t calling_status, const char* calling_id)
{
    return [=](const CSTAEvent_t& event) {
        ASSERT_EQ(event.header.event_type, MV_EV_DELIVERED);
        const auto& r = event.body.monitor_event.u.delivered;
        EXPECT_EQ(r.calling_device.id_status, calling_status);
        EXPECT_STREQ(r.calling_device.device_id, calling_id);
        EXPECT_NE(r.connection.call_id, 0);
    };
}

Check Held(MvLocalConnectionState_t state, MvEventCause_t cause)
{
    return [=](const CSTAEvent_t& event) {
        ASSERT_EQ(event.header.event_type, MV_EV_HELD);
        const auto& r = event.body.monitor_event.u.held;
        EXPECT_NE(r.held_connection.call_id, 0);
        EXPECT_EQ(r.local_state, state);
        EXPECT_EQ(r.cause, cause);
    };
}

Check HeldConnection(const char* device)
{
    return [=](const CSTAEvent_t& event) {
        ASSERT_EQ(event.header.event_type, MV_EV_HELD);
        const auto& c = event.body.monitor_event.u.held.held_connection;
        EXPECT_NE(c.call_id, 0);  // never 0, even without a call ID
        EXPECT_STREQ(c.device_id, device);
    };
}

Check CallFailure(MvErrorCode_t error)
{
    return [=](const CSTAEvent_t& event) {
        ASSERT_EQ(event.header.event_class, MV_CLASS_CALL_CONFIRMATION);
        ASSERT_EQ(event.header.event_type, MV_CONF_CALL_FAILURE);
        EXPECT_EQ(event.body.call_confirmation.invoke_id, 77u);
        EXPECT_EQ(event.body.call_confirmation.u.failure.error, error);
    };
}

Check MonitorConfirmed()
{
    return [](const CSTAEvent_t& event) {
        ASSERT_EQ(event.header.event_type, MV_CONF_MONITOR);
        EXPECT_EQ(event.body.call_confirmation.invoke_id, 77u);
        EXPECT_NE(event.body.call_confirmation.u.monitor.monitor_xref, 0);
    };
}

Check MonitorEnded()
{
    return [](const CSTAEvent_t& event) { EXPECT_EQ(event.header.event_type, MV_EV_MONITOR_ENDED); };
}

const Check kNothing = nullptr;

DialectCase StatusRow(const char* name, const std::string& value, csta::InvokeId invoke = 3)
{
    return {name, Sent::ServerRequest, SystemStatusXml(value), kNothing, invoke, "SystemStatusResponse"};
}

const std::string kLongDevice(100, '5');
const std::string kLongestCall(256, 'c');

// ------------------------------------------------------------ the corpus

const DialectCase kCorpus[] = {
    // Optional fields left out.
    {"HeldWithoutLocalConnectionInfo", Sent::Event, HeldWith(kCall, "<cause>newCall</cause>"),
     Held(MV_CS_NONE, MV_CAUSE_NEW_CALL)},
    {"HeldWithoutCause", Sent::Event, HeldWith(kCall, "<localConnectionInfo>hold</localConnectionInfo>"),
     Held(MV_CS_HOLD, MV_CAUSE_NONE)},
    {"HeldWithoutDeviceStateOrCause", Sent::Event,
     Doc("HeldEvent", kXref + "<heldConnection>" + kCall + "</heldConnection>"), Held(MV_CS_NONE, MV_CAUSE_NONE)},
    {"DeliveredWithoutCallingDevice", Sent::Event, DeliveredWithCalling(""), Delivered(MV_ID_NOT_KNOWN, "")},
    {"DeliveredWithoutLastRedirection", Sent::Event,
     Doc("DeliveredEvent", kXref + "<connection>" + kCall +
                               "</connection><callingDevice><deviceIdentifier>300</deviceIdentifier></callingDevice>"),
     Delivered(MV_ID_PROVIDED, "300")},
    {"EmptyLastRedirectionDevice", Sent::Event,
     Doc("DeliveredEvent",
         kXref + "<connection>" + kCall + "</connection><callingDevice>300</callingDevice><lastRedirectionDevice/>"),
     [](const CSTAEvent_t& event) {
         ASSERT_EQ(event.header.event_type, MV_EV_DELIVERED);
         EXPECT_EQ(event.body.monitor_event.u.delivered.last_redirection_device.id_status, MV_ID_NOT_KNOWN);
     }},
    // Every device form.
    {"DeviceAsDeviceIdentifierWithAttributes", Sent::Event,
     DeliveredWithCalling(
         R"(<callingDevice typeOfNumber="x"><deviceIdentifier mediaClass="voice">300</deviceIdentifier></callingDevice>)"),
     Delivered(MV_ID_PROVIDED, "300")},
    {"DeviceAsDeviceID", Sent::Event, DeliveredWithCalling("<callingDevice><deviceID>300</deviceID></callingDevice>"),
     Delivered(MV_ID_PROVIDED, "300")},
    {"DeviceAsBareText", Sent::Event, DeliveredWithCalling("<callingDevice>300</callingDevice>"),
     Delivered(MV_ID_PROVIDED, "300")},
    {"DeviceNotKnown", Sent::Event, DeliveredWithCalling("<callingDevice><notKnown/></callingDevice>"),
     Delivered(MV_ID_NOT_KNOWN, "")},
    {"DeviceRestricted", Sent::Event, DeliveredWithCalling("<callingDevice><restricted/></callingDevice>"),
     Delivered(MV_ID_RESTRICTED, "")},
    {"DeviceNotRequired", Sent::Event, DeliveredWithCalling("<callingDevice><notRequired/></callingDevice>"),
     Delivered(MV_ID_NOT_REQUIRED, "")},
    {"EmptyDevice", Sent::Event, DeliveredWithCalling("<callingDevice/>"), Delivered(MV_ID_NOT_KNOWN, "")},
    // Long IDs.
    {"DeviceIdOf100Characters", Sent::Event,
     DeliveredWithCalling("<callingDevice><deviceIdentifier>" + kLongDevice + "</deviceIdentifier></callingDevice>"),
     [](const CSTAEvent_t& event) {
         ASSERT_EQ(event.header.event_type, MV_EV_DELIVERED);
         const auto& calling = event.body.monitor_event.u.delivered.calling_device;
         EXPECT_EQ(calling.id_status, MV_ID_PROVIDED);
         EXPECT_EQ(std::strncmp(calling.device_id, "~mv", 3), 0) << calling.device_id;
     }},
    {"CallIdOf256Characters", Sent::Event,
     HeldWith("<callID>" + kLongestCall + "</callID><deviceID>201</deviceID>", ""), HeldConnection("201")},
    {"CallIdOver256CharactersIsDropped", Sent::Event,
     HeldWith("<callID>" + kLongestCall + "c</callID><deviceID>201</deviceID>", ""), kNothing},
    // ConnectionIDs without a call ID.
    {"DeviceOnlyConnection", Sent::Event, HeldWith("<deviceID>201</deviceID>", ""), HeldConnection("201")},
    {"CallOnlyConnection", Sent::Event, HeldWith("<callID>c1</callID>", ""), HeldConnection("")},
    {"ConnectionNamingNothingIsDropped", Sent::Event, HeldWith("", ""), kNothing},
    {"SubjectConnectionMissingIsDropped", Sent::Event, Doc("HeldEvent", kXref), kNothing},
    // Messages the library does not know, and namespaces.
    {"UnknownEventIsIgnored", Sent::Event, Doc("VendorPresenceEvent", kXref), kNothing},
    {"EventInEdition3", Sent::Event, HeldWith(kCall, "<cause>newCall</cause>", kEd3),
     Held(MV_CS_NONE, MV_CAUSE_NEW_CALL)},
    {"EventInAnotherNamespaceIsIgnored", Sent::Event,
     Doc("HeldEvent", kXref + "<heldConnection>" + kCall + "</heldConnection>", "urn:vendor:csta"), kNothing},
    // Encodings.
    {"NonUtf8InPrivateData", Sent::Event,
     HeldWith(kCall, "<extensions><privateData><private>caf\xE9 \xFF</private></privateData></extensions>"),
     Held(MV_CS_NONE, MV_CAUSE_NONE)},
    {"NonUtf8InACallIdIsDropped", Sent::Event, HeldWith("<callID>c\xE9</callID>", ""), kNothing},
    {"OtherDeclaredEncodingIsDropped", Sent::Event,
     R"(<?xml version="1.0" encoding="Shift_JIS"?>)" + HeldWith(kCall, ""), kNothing},
    {"Latin1EventReachesTheApplicationAsUtf8", Sent::Event,
     R"(<?xml version="1.0" encoding="ISO-8859-1"?>)" +
         DeliveredWithCalling("<callingDevice><deviceIdentifier>Jos\xE9 300</deviceIdentifier></callingDevice>"),
     Delivered(MV_ID_PROVIDED, "Jos\xC3\xA9 300")},
    {"Latin1DeviceIdThatGrowsPastItsFieldIsMappedLikeAnyLongId", Sent::Event,
     R"(<?xml version="1.0" encoding="ISO-8859-1"?>)" +
         DeliveredWithCalling("<callingDevice><deviceIdentifier>" + std::string(40, '\xE9') +
                              "</deviceIdentifier></callingDevice>"),
     [](const CSTAEvent_t& event) {
         ASSERT_EQ(event.header.event_type, MV_EV_DELIVERED);
         const auto& calling = event.body.monitor_event.u.delivered.calling_device;
         EXPECT_EQ(calling.id_status, MV_ID_PROVIDED);
         EXPECT_EQ(std::strncmp(calling.device_id, "~mv", 3), 0) << calling.device_id;
     }},
    {"Latin1DeclaredInLowerCaseWithUnderscore", Sent::Event,
     R"(<?xml version='1.0' encoding='iso_8859-1'?>)" + HeldWith("<callID>c\xE9</callID><deviceID>201</deviceID>", ""),
     HeldConnection("201")},
    // The server's requests, whatever their invoke ID.
    StatusRow("SystemStatusInitializing", "initializing"),
    StatusRow("SystemStatusEnabled", "enabled"),
    StatusRow("SystemStatusNormal", "normal"),
    StatusRow("SystemStatusMessagesLost", "messagesLost"),
    StatusRow("SystemStatusPartiallyDisabled", "partiallyDisabled"),
    StatusRow("SystemStatusOverloadImminent", "overloadImminent"),
    StatusRow("SystemStatusOverloadReached", "overloadReached"),
    StatusRow("SystemStatusOverloadRelieved", "overloadRelieved"),
    StatusRow("SystemStatusWithInvoke9999", "normal", csta::kEventInvokeId),
    {"SystemStatusInEdition3", Sent::ServerRequest, SystemStatusXml("enabled", kEd3), kNothing, 4,
     "SystemStatusResponse"},
    {"SystemStatusWithAnUnknownValueIsRefused", Sent::ServerRequest, SystemStatusXml("sleepy"), kNothing, 5,
     "CSTAErrorCode"},
    {"MonitorStopWithInvoke9999", Sent::ServerRequest, Doc("MonitorStop", kXref), MonitorEnded(), csta::kEventInvokeId,
     "MonitorStopResponse"},
    {"UnknownRequestIsRefused", Sent::ServerRequest, Doc("VendorPing", ""), kNothing, 6, "CSTAErrorCode"},
    // Answers to the application's request.
    {"ErrorCodeOfAnUnknownCategory", Sent::Answer, Doc("CSTAErrorCode", "<vendorTrouble>fuse</vendorTrouble>"),
     CallFailure(MV_ERR_UNSPECIFIED)},
    {"ErrorCodeAsBareText", Sent::Answer, Doc("CSTAErrorCode", "no such device"), CallFailure(MV_ERR_UNSPECIFIED)},
    {"ErrorCodeInEdition3", Sent::Answer, Doc("CSTAErrorCode", "<operation>invalidDeviceID</operation>", kEd3),
     CallFailure(MV_ERR_OP_INVALID_DEVICE_ID)},
    {"PositiveResponseOfTheWrongType", Sent::Answer,
     Doc("MakeCallResponse", "<callingDevice>" + kCall + "</callingDevice>"), CallFailure(MV_ERR_UNUSABLE_ANSWER)},
    {"ResponseMissingItsCrossReference", Sent::Answer, Doc("MonitorStartResponse", ""),
     CallFailure(MV_ERR_UNUSABLE_ANSWER)},
    {"UnknownMessageWithTheRequestsInvokeId", Sent::Answer, Doc("VendorAck", ""), CallFailure(MV_ERR_UNUSABLE_ANSWER)},
    {"MonitorStartResponseInEdition3", Sent::Answer,
     Doc("MonitorStartResponse", "<monitorCrossRefID>m2</monitorCrossRefID>", kEd3), MonitorConfirmed()},
};

class ForeignDialect : public ::testing::TestWithParam<DialectCase> {};

TEST_P(ForeignDialect, CostsAtMostTheOneMessageAndLaterEventsStillArrive)
{
    const DialectCase& row = GetParam();
    ScriptedServer server([&](Peer& peer) {
        peer.AcceptSessionAndMonitor();
        switch (row.sent) {
            case Sent::Event: peer.SendXml(row.invoke, row.xml); break;
            case Sent::ServerRequest: {
                peer.SendXml(row.invoke, row.xml);
                auto reply = peer.Receive(5s);
                ASSERT_TRUE(reply);
                EXPECT_EQ(reply->invoke_id, row.invoke);
                EXPECT_EQ(csta::messageName(reply->message), row.reply);
                break;
            }
            case Sent::Answer: {
                auto [id, start] = peer.Expect<csta::MonitorStart>();
                peer.SendXml(id, row.xml);
                break;
            }
        }
        csta::CallClearedEvent later;
        later.monitorCrossRefID = "xref-1";
        later.clearedCall.callID = "later";
        later.cause = csta::EventCause::normalClearing;
        peer.SendEvent(later);
        peer.WaitForClose();
    });
    ServerFile file(ServerFile::Entry("Lab", server.Port()));
    ACSHandle_t handle = 0;
    ASSERT_TRUE(OpenAndMonitor(handle, "Lab"));
    if (row.sent == Sent::Answer) {
        DeviceID_t device{};
        CSTAMonitorFilter_t filter{};
        ASSERT_EQ(cstaMonitorDevice(handle, 77, Device(device, "202"), &filter, nullptr), MV_OK);
    }
    if (row.sees) {
        auto seen = WaitForEvent(handle, 10s);
        ASSERT_TRUE(seen);
        row.sees(**seen);
    }
    auto later = WaitForEvent(handle, 10s);
    ASSERT_TRUE(later);
    EXPECT_EQ((*later)->header.event_class, MV_CLASS_MONITOR_EVENT);
    EXPECT_EQ((*later)->header.event_type, MV_EV_CALL_CLEARED);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.Join());
}

INSTANTIATE_TEST_SUITE_P(Corpus, ForeignDialect, ::testing::ValuesIn(kCorpus),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ------------------------------------------------------------ the bound

TEST(UnusableMessages, OnlyARunOfThemEndsTheStream)
{
    const std::string bad = Doc("HeldEvent", kXref);
    ScriptedServer server([&](Peer& peer) {
        peer.AcceptSessionAndMonitor();
        for (int run = 0; run < 3; ++run) {
            // One short of the bound, then a usable event resets the count.
            for (std::size_t i = 0; i + 1 < kUnusableBound; ++i) {
                peer.SendXml(csta::kEventInvokeId, bad);
            }
            peer.SendXml(csta::kEventInvokeId, HeldWith(kCall, ""));
        }
        peer.WaitForClose();
    });
    ServerFile file(ServerFile::Entry("Lab", server.Port()));
    ACSHandle_t handle = 0;
    ASSERT_TRUE(OpenAndMonitor(handle, "Lab"));
    for (int run = 0; run < 3; ++run) {
        auto held = WaitForEvent(handle, 10s);
        ASSERT_TRUE(held);
        EXPECT_EQ((*held)->header.event_type, MV_EV_HELD);
    }
    EXPECT_FALSE(WaitForEvent(handle, 200ms));  // no failure
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.Join());
}

// ------------------------------------------------------------ the log

TEST(Diagnostics, MirvaLogGetsOneLinePerDroppedMessageWithTheReasonAndNoPassword)
{
    TempDir dir;
    const auto log = dir.Path() / "mirva.log";
    ASSERT_EQ(::setenv("MIRVA_LOG", log.c_str(), 1), 0);
    ScriptedServer server([&](Peer& peer) {
        peer.AcceptSessionAndMonitor();
        peer.SendXml(csta::kEventInvokeId, Doc("HeldEvent", kXref));
        peer.SendXml(csta::kEventInvokeId, HeldWith(kCall, ""));
        peer.WaitForClose();
    });
    ServerFile file(ServerFile::Entry("Lab", server.Port()));
    ACSHandle_t handle = 0;
    ASSERT_TRUE(OpenAndMonitor(handle, "Lab"));  // password "secret"
    auto held = WaitForEvent(handle, 10s);
    ASSERT_TRUE(held);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.Join());
    ::unsetenv("MIRVA_LOG");

    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("dropped invoke 9999: HeldEvent: missing <heldConnection>\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

// ------------------------------------------------------------ trusted links of other editions

TEST(TrustedLinkEditions, Edition3IsAnsweredAndSpokenInEdition3)
{
    ScriptedServer server([&](Peer& peer) {
        peer.SendXml(1, SystemStatusXml("normal", kEd3));
        auto answer = peer.Receive(5s);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(std::holds_alternative<csta::SystemStatusResponse>(answer->message));
        EXPECT_EQ(answer->edition, csta::Edition::ed3);
        auto reg = peer.Receive(5s);
        ASSERT_TRUE(reg);
        EXPECT_EQ(reg->edition, csta::Edition::ed3);
        peer.SendXml(reg->invoke_id, Doc("SystemRegisterResponse", "<sysStatRegisterID>r</sysStatRegisterID>", kEd3));
        auto monitor = peer.Receive(5s);
        ASSERT_TRUE(monitor);
        EXPECT_EQ(monitor->edition, csta::Edition::ed3);
        peer.SendXml(monitor->invoke_id, Doc("MonitorStartResponse", "<monitorCrossRefID>m</monitorCrossRefID>", kEd3));
        peer.WaitForClose();
    });
    ServerFile file(ServerFile::Entry("Trusted", server.Port(), "link = \"trusted\""));
    ACSHandle_t handle = 0;
    EXPECT_TRUE(OpenAndMonitor(handle, "Trusted"));
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.Join());
}

TEST(TrustedLinkEditions, AnotherEditionFailsTheOpenAtOnce)
{
    ScriptedServer server([&](Peer& peer) {
        peer.SendXml(1, SystemStatusXml("normal", "http://www.ecma-international.org/standards/ecma-323/csta/ed2"));
        peer.WaitForClose(5s);
    });
    ServerFile file(ServerFile::Entry("Trusted", server.Port(), "link = \"trusted\""));
    ACSHandle_t handle = 0;
    ASSERT_EQ(Open(handle, "Trusted"), MV_OK);
    auto failure = WaitForEvent(handle, 10s);
    ASSERT_TRUE(failure);
    EXPECT_EQ((*failure)->header.event_type, MV_CONF_STREAM_FAILURE);
    // Not MV_ERR_OPEN_TIMEOUT: the library says so as soon as it reads it.
    EXPECT_EQ((*failure)->body.stream_confirmation.u.failure.error, MV_ERR_UNSUPPORTED_EDITION);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.Join());
}

}  // namespace
}  // namespace mirva::test
