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

// Namespace used wherever a row or helper names none. Rows about the older edition pass kEd3
// instead, except that deliveredWithCalling takes no namespace and so builds edition 4 messages
// only.
const std::string kEd4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
const std::string kEd3 = "http://www.ecma-international.org/standards/ecma-323/csta/ed3";

// The namespace is declared once, on the root, and the children inherit it. The body is pasted in
// unescaped, which is what lets rows carry raw bytes such as 0xE9, bare text or an empty body. A
// caller must therefore hand in markup that is already well formed.
std::string doc(const std::string& root, const std::string& body, const std::string& ns = kEd4)
{
    return "<" + root + " xmlns=\"" + ns + "\">" + body + "</" + root + ">";
}

// The closing CallClearedEvent in the test body carries the same ID as a literal, so the two have
// to change together.
const std::string kXref = "<monitorCrossRefID>xref-1</monitorCrossRefID>";
// Only the children, without an enclosing element, so that the same fragment fits inside
// connection, heldConnection and the callingDevice of a MakeCallResponse. Device 201 is the value
// the heldConnection check compares with.
const std::string kCall = "<callID>c1</callID><deviceID>201</deviceID>";

// A Delivered event with the given calling device element (and everything else present).
std::string deliveredWithCalling(const std::string& calling)
{
    // The argument is a complete callingDevice element. An empty string leaves the element out
    // altogether, which is a different case from passing an empty callingDevice element; the
    // corpus has a row for each.
    return doc("DeliveredEvent", kXref + "<connection>" + kCall +
                                     "</connection><alertingDevice><deviceIdentifier>201</deviceIdentifier>"
                                     "</alertingDevice>" +
                                     calling +
                                     "<calledDevice><deviceIdentifier>201</deviceIdentifier></calledDevice>"
                                     "<lastRedirectionDevice><notKnown/></lastRedirectionDevice>"
                                     "<localConnectionInfo>alerting</localConnectionInfo><cause>newCall</cause>");
}

// The first argument is the content of heldConnection and the tail follows holdingDevice, so it
// can hold the state, the cause or extensions. An empty first argument still writes an empty
// heldConnection element; the row where the element itself is absent has to build its document
// with doc.
std::string heldWith(const std::string& connection, const std::string& tail, const std::string& ns = kEd4)
{
    return doc("HeldEvent",
               kXref + "<heldConnection>" + connection +
                   "</heldConnection><holdingDevice><deviceIdentifier>201</deviceIdentifier></holdingDevice>" + tail,
               ns);
}

// The library's bound on unusable messages in a row (docs/mirva.md).
constexpr std::size_t kUnusableBound = 32;

// Serves both as a request in the middle of a stream and, in the trusted link tests, as the first
// message the switch sends.
std::string systemStatusXml(const std::string& value, const std::string& ns = kEd4)
{
    return doc("SystemStatus", "<systemStatus>" + value + "</systemStatus>", ns);
}

// Selects the branch of the server's script. For answer rows the application also makes a second
// request, and the row's own invoke value is not used: the message goes out under the ID found in
// that request.
enum class Sent {
    event,          // sent as is, with `invoke`
    serverRequest,  // sent with `invoke`; the library's answer must be `reply`
    answer,         // the answer to the application's cstaMonitorDevice
};

using Check = std::function<void(const CSTAEvent_t&)>;

// Rows are initialised by position, so the order of the members is part of the table. The members
// with defaults come last, which lets event and answer rows stop after the check.
struct DialectCase {  // NOLINT(clang-analyzer-optin.performance.Padding): a test table, laid out for reading
    const char* name;
    Sent sent;
    std::string xml;
    Check sees;  // what the application gets; null: nothing
    // This default is the ID that marks events, 9999 as the log test below spells it out. Two
    // serverRequest rows use it on purpose, to show that a request is recognised by its message
    // and not by its ID.
    csta::InvokeId invoke = csta::kEventInvokeId;
    // Has to be set in a serverRequest row, because the test compares the name of the answer with
    // it. Null is only for the other two kinds, which don't read it.
    const char* reply = nullptr;  // ServerRequest: the message name the library answers with
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the
    // raw bytes of the struct.
    friend void PrintTo(const DialectCase& c, std::ostream* out) { *out << c.name; }
};

// ------------------------------------------------------------ expectations

Check delivered(MvDeviceIDStatus_t callingStatus, const char* callingId)
{
    // The capture copies the pointer and not the text, and the check runs long after the table was
    // built. Callers therefore pass string literals.
    return [=](const CSTAEvent_t& event) {
        // The type has to be settled before u.delivered is read. A failed ASSERT leaves only this
        // lambda; the test body carries on and still looks for the later event.
        ASSERT_EQ(event.header.event_type, MV_EV_DELIVERED);
        const auto& r = event.body.monitor_event.u.delivered;
        EXPECT_EQ(r.calling_device.id_status, callingStatus);
        EXPECT_STREQ(r.calling_device.device_id, callingId);
        // Only compared with 0, because the number itself is for the library to choose.
        EXPECT_NE(r.connection.call_id, 0);
    };
}

// Rows that leave out the state or the cause pass MV_CS_NONE or MV_CAUSE_NONE here, so a missing
// field must show up as a definite value and not as whatever was in the buffer.
Check held(MvLocalConnectionState_t state, MvEventCause_t cause)
{
    return [=](const CSTAEvent_t& event) {
        ASSERT_EQ(event.header.event_type, MV_EV_HELD);
        const auto& r = event.body.monitor_event.u.held;
        EXPECT_NE(r.held_connection.call_id, 0);
        EXPECT_EQ(r.local_state, state);
        EXPECT_EQ(r.cause, cause);
    };
}

// Looks at the connection alone and ignores state and cause, so it suits rows with an empty tail.
// For a connection that has just a call ID the expected device is the empty string.
Check heldConnection(const char* device)
{
    return [=](const CSTAEvent_t& event) {
        ASSERT_EQ(event.header.event_type, MV_EV_HELD);
        const auto& c = event.body.monitor_event.u.held.held_connection;
        EXPECT_NE(c.call_id, 0);  // never 0, even without a call ID
        EXPECT_STREQ(c.device_id, device);
    };
}

// The 77 is the invoke ID the test body gives to cstaMonitorDevice. An unusable answer must still
// complete that request, or the application would wait for a confirmation that does not come.
Check callFailure(MvErrorCode_t error)
{
    return [=](const CSTAEvent_t& event) {
        ASSERT_EQ(event.header.event_class, MV_CLASS_CALL_CONFIRMATION);
        ASSERT_EQ(event.header.event_type, MV_CONF_CALL_FAILURE);
        EXPECT_EQ(event.body.call_confirmation.invoke_id, 77u);
        EXPECT_EQ(event.body.call_confirmation.u.failure.error, error);
    };
}

// The cross-reference in the record is a number while the wire has text such as m2, so the check
// asks only that one was assigned.
Check monitorConfirmed()
{
    return [](const CSTAEvent_t& event) {
        ASSERT_EQ(event.header.event_type, MV_CONF_MONITOR);
        EXPECT_EQ(event.body.call_confirmation.invoke_id, 77u);
        EXPECT_NE(event.body.call_confirmation.u.monitor.monitor_xref, 0);
    };
}

Check monitorEnded()
{
    return [](const CSTAEvent_t& event) { EXPECT_EQ(event.header.event_type, MV_EV_MONITOR_ENDED); };
}

// An empty std::function is false in a condition, so the test skips the first wait. The later
// event must then be the very next thing the application reads, and that is how the absence of an
// event is proved without waiting for a timeout.
const Check kNothing = nullptr;

// Every status value in these rows must be acknowledged under the request's own invoke ID, with no
// event for the application. A value outside the known set needs a row of its own, since its
// answer is CSTAErrorCode.
DialectCase statusRow(const char* name, const std::string& value, csta::InvokeId invoke = 3)
{
    return {name, Sent::serverRequest, systemStatusXml(value), kNothing, invoke, "SystemStatusResponse"};
}

// These strings have to stay above kCorpus: objects at namespace scope in one source file are
// initialised from top to bottom, and the table copies them while it is being built.
const std::string kLongDevice(100, '5');
// Exactly the longest call ID that is still accepted. The row that must be dropped appends one
// more c to make 257.
const std::string kLongestCall(256, 'c');

// ------------------------------------------------------------ the corpus

const DialectCase kCorpus[] = {
    // Optional fields left out.
    {"HeldWithoutLocalConnectionInfo", Sent::event, heldWith(kCall, "<cause>newCall</cause>"),
     held(MV_CS_NONE, MV_CAUSE_NEW_CALL)},
    {"HeldWithoutCause", Sent::event, heldWith(kCall, "<localConnectionInfo>hold</localConnectionInfo>"),
     held(MV_CS_HOLD, MV_CAUSE_NONE)},
    {"HeldWithoutDeviceStateOrCause", Sent::event,
     doc("HeldEvent", kXref + "<heldConnection>" + kCall + "</heldConnection>"), held(MV_CS_NONE, MV_CAUSE_NONE)},
    {"DeliveredWithoutCallingDevice", Sent::event, deliveredWithCalling(""), delivered(MV_ID_NOT_KNOWN, "")},
    {"DeliveredWithoutLastRedirection", Sent::event,
     doc("DeliveredEvent", kXref + "<connection>" + kCall +
                               "</connection><callingDevice><deviceIdentifier>300</deviceIdentifier></callingDevice>"),
     delivered(MV_ID_PROVIDED, "300")},
    {"EmptyLastRedirectionDevice", Sent::event,
     doc("DeliveredEvent",
         kXref + "<connection>" + kCall + "</connection><callingDevice>300</callingDevice><lastRedirectionDevice/>"),
     [](const CSTAEvent_t& event) {
         // Written in place because the delivered check looks at the calling device only. An empty
         // element has to read as not known, the same as an empty callingDevice.
         ASSERT_EQ(event.header.event_type, MV_EV_DELIVERED);
         EXPECT_EQ(event.body.monitor_event.u.delivered.last_redirection_device.id_status, MV_ID_NOT_KNOWN);
     }},
    // Every device form.
    {"DeviceAsDeviceIdentifierWithAttributes", Sent::event,
     deliveredWithCalling(
         R"(<callingDevice typeOfNumber="x"><deviceIdentifier mediaClass="voice">300</deviceIdentifier></callingDevice>)"),
     delivered(MV_ID_PROVIDED, "300")},
    {"DeviceAsDeviceID", Sent::event, deliveredWithCalling("<callingDevice><deviceID>300</deviceID></callingDevice>"),
     delivered(MV_ID_PROVIDED, "300")},
    {"DeviceAsBareText", Sent::event, deliveredWithCalling("<callingDevice>300</callingDevice>"),
     delivered(MV_ID_PROVIDED, "300")},
    {"DeviceNotKnown", Sent::event, deliveredWithCalling("<callingDevice><notKnown/></callingDevice>"),
     delivered(MV_ID_NOT_KNOWN, "")},
    {"DeviceRestricted", Sent::event, deliveredWithCalling("<callingDevice><restricted/></callingDevice>"),
     delivered(MV_ID_RESTRICTED, "")},
    {"DeviceNotRequired", Sent::event, deliveredWithCalling("<callingDevice><notRequired/></callingDevice>"),
     delivered(MV_ID_NOT_REQUIRED, "")},
    {"EmptyDevice", Sent::event, deliveredWithCalling("<callingDevice/>"), delivered(MV_ID_NOT_KNOWN, "")},
    // Long IDs.
    {"DeviceIdOf100Characters", Sent::event,
     deliveredWithCalling("<callingDevice><deviceIdentifier>" + kLongDevice + "</deviceIdentifier></callingDevice>"),
     [](const CSTAEvent_t& event) {
         ASSERT_EQ(event.header.event_type, MV_EV_DELIVERED);
         const auto& calling = event.body.monitor_event.u.delivered.calling_device;
         EXPECT_EQ(calling.id_status, MV_ID_PROVIDED);
         EXPECT_EQ(std::strncmp(calling.device_id, "~mv", 3), 0) << calling.device_id;
     }},
    {"CallIdOf256Characters", Sent::event,
     heldWith("<callID>" + kLongestCall + "</callID><deviceID>201</deviceID>", ""), heldConnection("201")},
    {"CallIdOver256CharactersIsDropped", Sent::event,
     heldWith("<callID>" + kLongestCall + "c</callID><deviceID>201</deviceID>", ""), kNothing},
    // ConnectionIDs without a call ID.
    {"DeviceOnlyConnection", Sent::event, heldWith("<deviceID>201</deviceID>", ""), heldConnection("201")},
    {"CallOnlyConnection", Sent::event, heldWith("<callID>c1</callID>", ""), heldConnection("")},
    {"ConnectionNamingNothingIsDropped", Sent::event, heldWith("", ""), kNothing},
    {"SubjectConnectionMissingIsDropped", Sent::event, doc("HeldEvent", kXref), kNothing},
    // Messages the library does not know, and namespaces.
    {"UnknownEventIsIgnored", Sent::event, doc("VendorPresenceEvent", kXref), kNothing},
    {"EventInEdition3", Sent::event, heldWith(kCall, "<cause>newCall</cause>", kEd3),
     held(MV_CS_NONE, MV_CAUSE_NEW_CALL)},
    {"EventInAnotherNamespaceIsIgnored", Sent::event,
     doc("HeldEvent", kXref + "<heldConnection>" + kCall + "</heldConnection>", "urn:vendor:csta"), kNothing},
    // Encodings.
    {"NonUtf8InPrivateData", Sent::event,
     heldWith(kCall, "<extensions><privateData><private>caf\xE9 \xFF</private></privateData></extensions>"),
     held(MV_CS_NONE, MV_CAUSE_NONE)},
    {"NonUtf8InACallIdIsDropped", Sent::event, heldWith("<callID>c\xE9</callID>", ""), kNothing},
    {"OtherDeclaredEncodingIsDropped", Sent::event,
     R"(<?xml version="1.0" encoding="Shift_JIS"?>)" + heldWith(kCall, ""), kNothing},
    {"Latin1EventReachesTheApplicationAsUtf8", Sent::event,
     R"(<?xml version="1.0" encoding="ISO-8859-1"?>)" +
         deliveredWithCalling("<callingDevice><deviceIdentifier>Jos\xE9 300</deviceIdentifier></callingDevice>"),
     delivered(MV_ID_PROVIDED, "Jos\xC3\xA9 300")},
    {"Latin1DeviceIdThatGrowsPastItsFieldIsMappedLikeAnyLongId", Sent::event,
     R"(<?xml version="1.0" encoding="ISO-8859-1"?>)" +
         deliveredWithCalling("<callingDevice><deviceIdentifier>" + std::string(40, '\xE9') +
                              "</deviceIdentifier></callingDevice>"),
     [](const CSTAEvent_t& event) {
         // Each 0xE9 is one byte in Latin-1 but two in UTF-8 (C3 A9), so the 40 characters become
         // 80 bytes. The 40 bytes on the wire would have fitted the field; the length must be
         // judged after conversion.
         ASSERT_EQ(event.header.event_type, MV_EV_DELIVERED);
         const auto& calling = event.body.monitor_event.u.delivered.calling_device;
         EXPECT_EQ(calling.id_status, MV_ID_PROVIDED);
         EXPECT_EQ(std::strncmp(calling.device_id, "~mv", 3), 0) << calling.device_id;
     }},
    {"Latin1DeclaredInLowerCaseWithUnderscore", Sent::event,
     R"(<?xml version='1.0' encoding='iso_8859-1'?>)" + heldWith("<callID>c\xE9</callID><deviceID>201</deviceID>", ""),
     heldConnection("201")},
    // The server's requests, whatever their invoke ID.
    statusRow("SystemStatusInitializing", "initializing"),
    statusRow("SystemStatusEnabled", "enabled"),
    statusRow("SystemStatusNormal", "normal"),
    statusRow("SystemStatusMessagesLost", "messagesLost"),
    statusRow("SystemStatusPartiallyDisabled", "partiallyDisabled"),
    statusRow("SystemStatusOverloadImminent", "overloadImminent"),
    statusRow("SystemStatusOverloadReached", "overloadReached"),
    statusRow("SystemStatusOverloadRelieved", "overloadRelieved"),
    statusRow("SystemStatusWithInvoke9999", "normal", csta::kEventInvokeId),
    {"SystemStatusInEdition3", Sent::serverRequest, systemStatusXml("enabled", kEd3), kNothing, 4,
     "SystemStatusResponse"},
    {"SystemStatusWithAnUnknownValueIsRefused", Sent::serverRequest, systemStatusXml("sleepy"), kNothing, 5,
     "CSTAErrorCode"},
    {"MonitorStopWithInvoke9999", Sent::serverRequest, doc("MonitorStop", kXref), monitorEnded(), csta::kEventInvokeId,
     "MonitorStopResponse"},
    {"UnknownRequestIsRefused", Sent::serverRequest, doc("VendorPing", ""), kNothing, 6, "CSTAErrorCode"},
    // Answers to the application's request.
    {"ErrorCodeOfAnUnknownCategory", Sent::answer, doc("CSTAErrorCode", "<vendorTrouble>fuse</vendorTrouble>"),
     callFailure(MV_ERR_UNSPECIFIED)},
    {"ErrorCodeAsBareText", Sent::answer, doc("CSTAErrorCode", "no such device"), callFailure(MV_ERR_UNSPECIFIED)},
    {"ErrorCodeInEdition3", Sent::answer, doc("CSTAErrorCode", "<operation>invalidDeviceID</operation>", kEd3),
     callFailure(MV_ERR_OP_INVALID_DEVICE_ID)},
    {"PositiveResponseOfTheWrongType", Sent::answer,
     doc("MakeCallResponse", "<callingDevice>" + kCall + "</callingDevice>"), callFailure(MV_ERR_UNUSABLE_ANSWER)},
    {"ResponseMissingItsCrossReference", Sent::answer, doc("MonitorStartResponse", ""),
     callFailure(MV_ERR_UNUSABLE_ANSWER)},
    {"UnknownMessageWithTheRequestsInvokeId", Sent::answer, doc("VendorAck", ""), callFailure(MV_ERR_UNUSABLE_ANSWER)},
    {"MonitorStartResponseInEdition3", Sent::answer,
     doc("MonitorStartResponse", "<monitorCrossRefID>m2</monitorCrossRefID>", kEd3), monitorConfirmed()},
};

// Holds no state, so the rows are independent: each one builds its own server, server file and
// stream in the test body.
class ForeignDialect : public ::testing::TestWithParam<DialectCase> {};

// The script and the application run side by side. The script brings the session up, sends the
// row's message and then one good event; the application reads in the same order. Whatever the row
// does, the good event must come out right behind it.
TEST_P(ForeignDialect, CostsAtMostTheOneMessageAndLaterEventsStillArrive)
{
    const DialectCase& row = GetParam();
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        switch (row.sent) {
            case Sent::event: peer.sendXml(row.invoke, row.xml); break;
            case Sent::serverRequest: {
                // The answer is read before the later event is sent, so the library must reply
                // without being prompted by further traffic. If none comes, the ASSERT ends the
                // script early and the application's wait for the later event fails too.
                peer.sendXml(row.invoke, row.xml);
                auto reply = peer.receive(5s);
                ASSERT_TRUE(reply);
                EXPECT_EQ(reply->invokeId, row.invoke);
                EXPECT_EQ(csta::messageName(reply->message), row.reply);
                break;
            }
            case Sent::answer: {
                // This is the second MonitorStart of the stream, the one sent for device 202
                // below. The row answers with the ID read from the wire, while the application
                // must see its own 77 in the confirmation.
                auto [id, start] = peer.expect<csta::MonitorStart>();
                peer.sendXml(id, row.xml);
                break;
            }
        }
        // No row expects a CallCleared event, so this one can't be mistaken for the outcome of the
        // row's message. It is also expected after the MonitorStop row, whose monitor has been
        // ended by then.
        csta::CallClearedEvent later;
        later.monitorCrossRefID = "xref-1";
        later.clearedCall.callID = "later";
        later.cause = csta::EventCause::normalClearing;
        peer.sendEvent(later);
        // Holds the connection open until the application aborts the stream, so that the events
        // are read while the link is still up.
        peer.waitForClose();
    });
    // The port is known only once the server exists, which fixes the order of these two lines.
    ServerFile file(ServerFile::entry("Lab", server.port()));
    ACSHandle_t handle = 0;
    ASSERT_TRUE(openAndMonitor(handle, "Lab"));
    // Without this request the script would wait in expect for a MonitorStart and the later event
    // would not be sent.
    if (row.sent == Sent::answer) {
        DeviceID_t device{};
        CSTAMonitorFilter_t filter{};
        ASSERT_EQ(cstaMonitorDevice(handle, 77, deviceField(device, "202"), &filter, nullptr), MV_OK);
    }
    if (row.sees) {
        auto seen = waitForEvent(handle, 10s);
        ASSERT_TRUE(seen);
        row.sees(**seen);
    }
    // For rows that expect nothing, any event produced by the row's message would arrive here
    // first and fail the type check below.
    auto later = waitForEvent(handle, 10s);
    ASSERT_TRUE(later);
    EXPECT_EQ((*later)->header.event_class, MV_CLASS_MONITOR_EVENT);
    EXPECT_EQ((*later)->header.event_type, MV_EV_CALL_CLEARED);
    // The abort has to come before join, because the script returns only when it sees the
    // connection close.
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

// GoogleTest requires these names to be unique and made of letters, digits and underscores, so a
// row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Corpus, ForeignDialect, ::testing::ValuesIn(kCorpus),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ------------------------------------------------------------ the bound

TEST(UnusableMessages, OnlyARunOfThemEndsTheStream)
{
    // A HeldEvent without its heldConnection, the same shape the corpus shows to be dropped.
    const std::string bad = doc("HeldEvent", kXref);
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        // Each run sends 31 unusable messages, 93 in all. If the usable event did not reset the
        // count, the first bad message of the second run would be number 32 and end the stream.
        for (int run = 0; run < 3; ++run) {
            // One short of the bound, then a usable event resets the count.
            for (std::size_t i = 0; i + 1 < kUnusableBound; ++i) {
                peer.sendXml(csta::kEventInvokeId, bad);
            }
            peer.sendXml(csta::kEventInvokeId, heldWith(kCall, ""));
        }
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));
    ACSHandle_t handle = 0;
    ASSERT_TRUE(openAndMonitor(handle, "Lab"));
    // One Held event per run is all the application may see; the unusable messages in between
    // leave no trace in its queue.
    for (int run = 0; run < 3; ++run) {
        auto held = waitForEvent(handle, 10s);
        ASSERT_TRUE(held);
        EXPECT_EQ((*held)->header.event_type, MV_EV_HELD);
    }
    EXPECT_FALSE(waitForEvent(handle, 200ms));  // no failure
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

// ------------------------------------------------------------ the log

TEST(Diagnostics, MirvaLogGetsOneLinePerDroppedMessageWithTheReasonAndNoPassword)
{
    TempDir dir;
    const auto log = dir.path() / "mirva.log";
    // Done before the server and the stream exist, because the environment must not be changed
    // while another thread may be reading it.
    ASSERT_EQ(::setenv("MIRVA_LOG", log.c_str(), 1), 0);
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        peer.sendXml(csta::kEventInvokeId, doc("HeldEvent", kXref));
        peer.sendXml(csta::kEventInvokeId, heldWith(kCall, ""));
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));
    ACSHandle_t handle = 0;
    ASSERT_TRUE(openAndMonitor(handle, "Lab"));  // password "secret"
    // The usable message was sent behind the dropped one, so its arrival shows that the library
    // has already dealt with the first.
    auto held = waitForEvent(handle, 10s);
    ASSERT_TRUE(held);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
    ::unsetenv("MIRVA_LOG");

    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The line break in the searched text pins the end of the line: nothing may follow the reason.
    EXPECT_NE(text.find("dropped invoke 9999: HeldEvent: missing <heldConnection>\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

// ------------------------------------------------------------ trusted links of other editions

TEST(TrustedLinkEditions, Edition3IsAnsweredAndSpokenInEdition3)
{
    // On a trusted link the switch speaks first. The edition of its SystemStatus must then be used
    // for the library's answer and for the two requests after it, which the script answers under
    // their own IDs in edition 3.
    ScriptedServer server([&](Peer& peer) {
        peer.sendXml(1, systemStatusXml("normal", kEd3));
        auto answer = peer.receive(5s);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(std::holds_alternative<csta::SystemStatusResponse>(answer->message));
        EXPECT_EQ(answer->edition, csta::Edition::ed3);
        auto reg = peer.receive(5s);
        ASSERT_TRUE(reg);
        EXPECT_EQ(reg->edition, csta::Edition::ed3);
        peer.sendXml(reg->invokeId, doc("SystemRegisterResponse", "<sysStatRegisterID>r</sysStatRegisterID>", kEd3));
        auto monitor = peer.receive(5s);
        ASSERT_TRUE(monitor);
        EXPECT_EQ(monitor->edition, csta::Edition::ed3);
        peer.sendXml(monitor->invokeId, doc("MonitorStartResponse", "<monitorCrossRefID>m</monitorCrossRefID>", kEd3));
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Trusted", server.port(), "link = \"trusted\""));
    ACSHandle_t handle = 0;
    // EXPECT and not ASSERT, so that after a failed open the abort and the join still run.
    EXPECT_TRUE(openAndMonitor(handle, "Trusted"));
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

TEST(TrustedLinkEditions, AnotherEditionFailsTheOpenAtOnce)
{
    ScriptedServer server([&](Peer& peer) {
        // Neither of the two editions used elsewhere in these tests.
        peer.sendXml(1, systemStatusXml("normal", "http://www.ecma-international.org/standards/ecma-323/csta/ed2"));
        peer.waitForClose(5s);
    });
    ServerFile file(ServerFile::entry("Trusted", server.port(), "link = \"trusted\""));
    ACSHandle_t handle = 0;
    // Uses openStream alone, since the failure event is what the test wants to read. The call
    // itself still returns MV_OK; the refusal arrives later as an event.
    ASSERT_EQ(openStream(handle, "Trusted"), MV_OK);
    auto failure = waitForEvent(handle, 10s);
    ASSERT_TRUE(failure);
    EXPECT_EQ((*failure)->header.event_type, MV_CONF_STREAM_FAILURE);
    // Not MV_ERR_OPEN_TIMEOUT: the library says so as soon as it reads it.
    EXPECT_EQ((*failure)->body.stream_confirmation.u.failure.error, MV_ERR_UNSUPPORTED_EDITION);
    // The handle remains valid after the failure and still has to be given up with an abort.
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

}  // namespace
}  // namespace mirva::test
