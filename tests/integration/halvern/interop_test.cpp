// Another implementation's stock client against the real halvernd: hand-written
// XML with partial ConnectionIDs, requests numbered 9999, other namespaces,
// and snapshots that must agree with the admin status.

#include "event_text.h"
#include "switch_process.h"
#include "switch_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace halvern::test {
namespace {

namespace csta = mv::csta;

const std::string kEd4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
const std::string kEd3 = "http://www.ecma-international.org/standards/ecma-323/csta/ed3";

// Puts children and ns into the text as they are, so a caller must pass well-formed, already
// escaped XML. A test further down relies on this to send a namespace with an escaped ampersand.
std::string doc(const std::string& root, const std::string& children, const std::string& ns = kEd4)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + " xmlns=\"" + ns + "\">" + children + "</" + root +
           ">";
}

// A ConnectionID as such clients write it: any part may be left out.
std::string connection(const std::string& element, const std::string& callId, const std::string& deviceId)
{
    // An empty argument leaves the whole element out rather than writing an empty one:
    // "callToBeHeld", "" and "201" give a callToBeHeld element with only a deviceID of 201 in it.
    std::string c = "<" + element + ">";
    if (!callId.empty()) {
        c += "<callID>" + callId + "</callID>";
    }
    if (!deviceId.empty()) {
        c += "<deviceID>" + deviceId + "</deviceID>";
    }
    return c + "</" + element + ">";
}

std::string answerCall(const std::string& callId, const std::string& deviceId)
{
    return doc("AnswerCall", connection("callToBeAnswered", callId, deviceId));
}
std::string clearConnection(const std::string& callId, const std::string& deviceId)
{
    return doc("ClearConnection", connection("connectionToBeCleared", callId, deviceId));
}
std::string makeCall(const std::string& from, const std::string& to, const std::string& ns = kEd4)
{
    return doc("MakeCall",
               "<callingDevice>" + from + "</callingDevice><calledDirectoryNumber>" + to + "</calledDirectoryNumber>",
               ns);
}

// Decodes an answer, or records a test failure with the raw body. ADD_FAILURE lets the function go
// on and return a value, which the fatal ASSERT macros cannot do in a function that returns one.
csta::Message decoded(const std::string& body)
{
    auto m = csta::decode(body);
    if (!m) {
        ADD_FAILURE() << "answer does not decode: " << m.error().description << "\n" << body;
        return csta::CSTAErrorCode{csta::ErrorCategory::unspecified, {}};
    }
    return *m;
}

// Gives "category/reason" for an error, such as "operation/invalidConnectionID", so a test can
// check both with one comparison. Any other message is described instead, which makes the mismatch
// readable when a request succeeds unexpectedly.
std::string errorText(const csta::Message& m)
{
    const auto* e = std::get_if<csta::CSTAErrorCode>(&m);
    return e ? std::string(csta::toString(e->category)) + "/" + std::string(e->reason.text()) : describe(m);
}

// Both std::get calls throw when the answer is of another kind, so a refused status request ends
// the test rather than passing as an empty report.
admin::StatusReport status(CstaClient& admin)
{
    return std::get<admin::StatusReport>(std::get<admin::Response>(admin.admin(admin::Status{})));
}

// Gives each test its own halvernd process with two logged-in clients. Alice sends the requests
// under test, while the admin client reads the status and makes calls from devices outside her
// reach. As the switch is fresh, tests that make their calls in a known order can name them "1",
// "2" and "3".
class Interop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the bodies may use both
        // clients without checking them.
        ASSERT_TRUE(halvernd_.running()) << "halvernd did not start: " << halvernd_.error();
        alice_ = login("alice", userPassword());
        admin_ = login("admin", adminPassword());
    }
    // Sends on alice's link. The invoke ID matters only to the test of number 9999; the others
    // take the default.
    csta::Message send(const std::string& body, std::uint32_t invokeId = 42)
    {
        return decoded(alice_->exchangeRaw(invokeId, body));
    }
    // Looks the party up in a new status report on each call, so it shows the switch's present
    // view. "gone" covers both a call that has ended and a call that goes on without this device.
    std::string partyState(const std::string& callId, const std::string& device)
    {
        // The range is a member of the returned temporary, which keeps the whole report alive
        // until the loop ends.
        for (const auto& call : status(*admin_).calls) {
            for (const auto& party : call.parties) {
                if (call.callId == callId && party.device == device) {
                    return party.state;
                }
            }
        }
        return "gone";
    }

    std::unique_ptr<CstaClient> login(const std::string& user, const std::string& password) const
    {
        ClientOptions o;
        o.port = halvernd_.port();
        // Long enough for a slow machine; a lost answer then fails the test after 20 seconds.
        o.timeout = std::chrono::milliseconds(20000);
        auto c = std::make_unique<CstaClient>(o);
        c->login(user, password);
        return c;
    }

    // Declared before the clients, so it is destroyed after them: the links close while the switch
    // still runs.
    SwitchProcess halvernd_{baseConfig().listener(), adminPassword()};
    std::unique_ptr<CstaClient> alice_;
    std::unique_ptr<CstaClient> admin_;
};

// Takes one call at a time through its whole life with no call ID in any request after MakeCall.
// Five rounds on the same switch show that nothing left over from an earlier call makes a device
// name ambiguous later.
TEST_F(Interop, DeviceOnlyConnectionIDsMakeAnswerAndClearCalls)
{
    for (int i = 0; i < 5; ++i) {
        const auto made = send(makeCall("201", "202"));
        const auto* response = std::get_if<csta::MakeCallResponse>(&made);
        ASSERT_NE(response, nullptr) << describe(made);
        // Read from the response, since this loop makes several calls on one switch; it serves
        // only to look up the status. A missing ID becomes "", for which partyState would give
        // "gone" and fail the next check.
        const std::string callId = response->callingDevice.callID.value_or("");
        EXPECT_EQ(partyState(callId, "202"), "alerting");

        EXPECT_TRUE(std::holds_alternative<csta::AnswerCallResponse>(send(answerCall("", "202")))) << i;
        EXPECT_EQ(partyState(callId, "202"), "connected");
        // 201 has been connected since it placed the call, so its device alone is enough to hold
        // it.
        EXPECT_TRUE(std::holds_alternative<csta::HoldCallResponse>(
            send(doc("HoldCall", connection("callToBeHeld", "", "201")))));
        EXPECT_EQ(partyState(callId, "201"), "hold");
        EXPECT_TRUE(std::holds_alternative<csta::RetrieveCallResponse>(
            send(doc("RetrieveCall", connection("callToBeRetrieved", "", "201")))));
        EXPECT_TRUE(std::holds_alternative<csta::ClearConnectionResponse>(send(clearConnection("", "201")))) << i;
        EXPECT_EQ(partyState(callId, "201"), "gone");
    }
    // Clearing 201 out of a two-party call must end the call for 202 too, or the rounds would
    // leave calls behind.
    EXPECT_TRUE(status(*admin_).calls.empty());
}

// A client that lost track of its calls names them by its device alone: each
// service reaches the call in the state it acts on.
TEST_F(Interop, DeviceOnlyConnectionIDsReachTheCallInTheStateTheServiceActsOn)
{
    // Call 1 is held at 201, call 2 rings at 201, call 3 is connected there.
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(send(makeCall("201", "202"))));
    ASSERT_TRUE(std::holds_alternative<csta::AnswerCallResponse>(send(answerCall("1", "202"))));
    ASSERT_TRUE(
        std::holds_alternative<csta::HoldCallResponse>(send(doc("HoldCall", connection("callToBeHeld", "1", "201")))));
    // Made by the admin, because 250 is not one of alice's devices. It becomes call 2, so the
    // order of these requests fixes the IDs used below.
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(admin_->request(csta::MakeCall{"250", "201"})));
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(send(makeCall("201", "203"))));
    ASSERT_TRUE(std::holds_alternative<csta::AnswerCallResponse>(send(answerCall("3", "203"))));
    ASSERT_EQ(partyState("1", "201"), "hold");
    ASSERT_EQ(partyState("2", "201"), "alerting");
    ASSERT_EQ(partyState("3", "201"), "connected");

    // 201 has a held, a ringing and a connected call at this point. ClearConnection must take the
    // connected one, call 3, and leave the other two as they were.
    const auto cleared = send(clearConnection("", "201"));
    EXPECT_TRUE(std::holds_alternative<csta::ClearConnectionResponse>(cleared)) << errorText(cleared);
    EXPECT_EQ(partyState("3", "201"), "gone");
    EXPECT_EQ(partyState("1", "201"), "hold");
    EXPECT_EQ(partyState("2", "201"), "alerting");

    // Only call 2 rings at 201, so the held call 1 does not make the answer ambiguous.
    const auto answered = send(answerCall("", "201"));
    EXPECT_TRUE(std::holds_alternative<csta::AnswerCallResponse>(answered)) << errorText(answered);
    EXPECT_EQ(partyState("2", "201"), "connected");
    EXPECT_EQ(partyState("1", "201"), "hold");

    // Call 1 is the only held call. Retrieving it while call 2 stays connected sets up the
    // ambiguous case that follows.
    const auto retrieved = send(doc("RetrieveCall", connection("callToBeRetrieved", "", "201")));
    EXPECT_TRUE(std::holds_alternative<csta::RetrieveCallResponse>(retrieved)) << errorText(retrieved);
    EXPECT_EQ(partyState("1", "201"), "connected");

    // Now two calls are connected at 201: the device alone names neither.
    const auto before = status(*admin_).calls;
    EXPECT_EQ(errorText(send(clearConnection("", "201"))), "operation/invalidConnectionID");
    EXPECT_EQ(errorText(send(doc("HoldCall", connection("callToBeHeld", "", "201")))), "operation/invalidConnectionID");
    // Compares the whole call list, so a refusal that still altered some party would show.
    EXPECT_EQ(status(*admin_).calls, before);
}

// The ambiguous case for AnswerCall: two callers, 201 and 203, ring 202, and the switch must
// refuse rather than choose one. Both calls have to go on ringing afterwards.
TEST_F(Interop, DeviceOnlyConnectionIDOfADeviceRingingTwiceIsRefused)
{
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(send(makeCall("201", "202"))));
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(send(makeCall("203", "202"))));
    EXPECT_EQ(errorText(send(answerCall("", "202"))), "operation/invalidConnectionID");
    EXPECT_EQ(partyState("1", "202"), "alerting");
    EXPECT_EQ(partyState("2", "202"), "alerting");
}

// A trusted link grants a range of devices, so both parties of an internal
// call are the application's: a call ID alone names the party in the state
// the service acts on.
TEST(InteropTrusted, CallOnlyConnectionIDsActOnInternalCalls)
{
    SwitchProcess trusted{baseConfig().listener({.kind = "trusted", .peers = {"127.0.0.1"}, .devices = {"200-209"}}),
                          adminPassword()};
    ASSERT_TRUE(trusted.running()) << "halvernd did not start: " << trusted.error();
    ClientOptions options;
    options.port = trusted.port();
    options.timeout = std::chrono::milliseconds(20000);
    CstaClient link(options);
    // No login call is made on this link. Waiting for the first message lets the client answer the
    // SystemStatus, which is what logs a trusted link in.
    ASSERT_TRUE(link.next(std::chrono::milliseconds(20000)));  // the switch's SystemStatus
    const auto send = [&](const std::string& body) { return decoded(link.exchangeRaw(42, body)); };
    // Lists the parties in snapshot order as "device:state", each followed by a space, so the
    // expected strings end in one too. A refused snapshot gives its error text instead, which lets
    // the same helper show that a call has ended.
    const auto statesOf = [&](const std::string& callId) {
        const auto snapshot = send(doc("SnapshotCall", connection("snapshotObject", callId, "")));
        std::string states;
        if (const auto* r = std::get_if<csta::SnapshotCallResponse>(&snapshot)) {
            for (const auto& info : r->snapshotData) {
                states += (info.callIdentifier && info.callIdentifier->deviceID ? *info.callIdentifier->deviceID
                                                                                : std::string("?")) +
                          ":" +
                          (info.localConnectionState ? std::string(csta::toString(*info.localConnectionState))
                                                     : std::string("?")) +
                          " ";
            }
        } else {
            states = errorText(snapshot);
        }
        return states;
    };

    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(send(makeCall("201", "202"))));
    // In call 1 the caller 201 is connected and 202 is alerting, so AnswerCall can only mean 202.
    const auto answered = send(answerCall("1", ""));
    EXPECT_TRUE(std::holds_alternative<csta::AnswerCallResponse>(answered)) << errorText(answered);
    EXPECT_EQ(statesOf("1"), "201:connected 202:connected ");
    // Both connected: the call alone names neither party.
    EXPECT_EQ(errorText(send(clearConnection("1", ""))), "operation/invalidConnectionID");

    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(send(makeCall("203", "207"))));
    EXPECT_EQ(statesOf("2"), "203:connected 207:alerting ");
    // Here 203 is connected and 207 still alerting. ClearConnection acts on a connected party, so
    // it drops the caller 203, not the ringing 207.
    const auto cleared = send(clearConnection("2", ""));
    EXPECT_TRUE(std::holds_alternative<csta::ClearConnectionResponse>(cleared)) << errorText(cleared);
    EXPECT_EQ(statesOf("2"), "operation/invalidConnectionID");  // the caller left, so the call ended
    // Call 1 is checked again to show that clearing by call ID reached call 2 alone.
    EXPECT_EQ(statesOf("1"), "201:connected 202:connected ");
}

// The counterpart for an ordinary user: the other party's device is not hers, so it does not count
// as a candidate. That is why clearing works here with both parties connected, while the trusted
// link above is refused.
TEST_F(Interop, CallOnlyConnectionIDsActAtTheUsersOwnDevice)
{
    // 250 belongs to nobody alice knows; the call's only device of hers is 201.
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(admin_->request(csta::MakeCall{"250", "201"})));
    EXPECT_TRUE(std::holds_alternative<csta::AnswerCallResponse>(send(answerCall("1", ""))));
    EXPECT_EQ(partyState("1", "201"), "connected");
    EXPECT_TRUE(std::holds_alternative<csta::ClearConnectionResponse>(send(clearConnection("1", ""))));
    // With 201 gone only 250 would be left, so the call must have ended.
    EXPECT_TRUE(status(*admin_).calls.empty());
}

// Each request names only a call or only a device that belongs to others, and each has to be
// refused without any change to the calls.
TEST_F(Interop, PartialConnectionIDsNeverReachAnotherUsersCalls)
{
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(admin_->request(csta::MakeCall{"250", "251"})));
    // 204 is busy: this call has one party left, someone else's.
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(admin_->request(csta::MakeCall{"252", "204"})));
    const auto before = status(*admin_).calls;
    ASSERT_EQ(before.size(), 2u);
    // Checks the setup: the second call must really have a single party, or the one-party case
    // below would test nothing new.
    ASSERT_EQ(before[1].parties.size(), 1u);
    // One refused request: the label printed on a mismatch, the XML to send and the errorText it
    // must give. Naming a foreign device is a security error, while naming a foreign call gives
    // the same invalidConnectionID that an ended call gives in the trusted test.
    struct Case {
        const char* name;
        std::string body;
        std::string error;
    };
    const Case cases[] = {
        {"answer by call ID", answerCall("1", ""), "operation/invalidConnectionID"},
        {"clear by call ID", clearConnection("1", ""), "operation/invalidConnectionID"},
        {"clear a one-party call by call ID", clearConnection("2", ""), "operation/invalidConnectionID"},
        {"answer by device", answerCall("", "251"), "security/generic"},
        {"clear by device", clearConnection("", "250"), "security/generic"},
        {"hold by device", doc("HoldCall", connection("callToBeHeld", "", "250")), "security/generic"},
        {"transfer by call IDs",
         doc("TransferCall", connection("heldCall", "1", "") + connection("activeCall", "1", "")),
         "operation/invalidConnectionID"},
        {"snapshot of the call", doc("SnapshotCall", connection("snapshotObject", "1", "")),
         "operation/invalidConnectionID"},
        {"snapshot of the device", doc("SnapshotDevice", "<snapshotObject>250</snapshotObject>"), "security/generic"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorText(send(c.body)), c.error) << c.name;
    }
    // Checked once after all cases, as none of them may change anything.
    EXPECT_EQ(status(*admin_).calls, before) << "a refused request changed another user's call";
}

TEST_F(Interop, RequestsNumbered9999AreAnsweredWithThatNumber)
{
    // Sent with 9999 in place of the default 42. The three requests cover a monitor, a call and an
    // incomplete request.
    const auto monitor =
        send(doc("MonitorStart", "<monitorObject><deviceObject>201</deviceObject></monitorObject>"), 9999);
    EXPECT_TRUE(std::holds_alternative<csta::MonitorStartResponse>(monitor)) << describe(monitor);
    const auto made = send(makeCall("201", "202"), 9999);
    EXPECT_TRUE(std::holds_alternative<csta::MakeCallResponse>(made)) << describe(made);
    // A request that lacks a part is still a request: refused, not dropped.
    EXPECT_EQ(errorText(send(doc("MakeCall", "<callingDevice>201</callingDevice>"), 9999)), "operation/generic");
}

TEST_F(Interop, Edition3RequestsAreServedAndAnsweredInEdition3)
{
    // Raw exchange, because decoding drops the namespace text this test is about. The search
    // string runs from the element name to the closing quote, so an answer in ed4 cannot match.
    const std::string answer = alice_->exchangeRaw(7, makeCall("201", "202", kEd3));
    EXPECT_NE(answer.find("<MakeCallResponse xmlns=\"" + kEd3 + "\""), std::string::npos) << answer;
    EXPECT_TRUE(std::holds_alternative<csta::MakeCallResponse>(decoded(answer)));
    // 201 placed call 1 and is already connected, so answering there is refused. This shows that
    // errors, like positive responses, follow the request's edition.
    const std::string refused =
        alice_->exchangeRaw(8, doc("AnswerCall", connection("callToBeAnswered", "1", "201"), kEd3));
    EXPECT_NE(refused.find("<CSTAErrorCode xmlns=\"" + kEd3 + "\""), std::string::npos) << refused;
    EXPECT_EQ(errorText(decoded(refused)), "stateIncompatibility/invalidObjectState");
    // A monitor started in ed3 reports in ed3.
    const std::string monitor = alice_->exchangeRaw(
        9, doc("MonitorStart", "<monitorObject><deviceObject>203</deviceObject></monitorObject>", kEd3));
    ASSERT_TRUE(std::holds_alternative<csta::MonitorStartResponse>(decoded(monitor))) << monitor;
    // Sent in ed4, the default of doc, on the same link. The event below must still come in ed3,
    // so its edition follows the monitor and not the latest request.
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(send(makeCall("203", "204"))));
    const auto event = alice_->next(std::chrono::milliseconds(20000));
    ASSERT_TRUE(event);
    // Call 2, since the ed3 MakeCall above was call 1.
    EXPECT_EQ(describeEvent(event->message), "ServiceInitiated 2/203 @203 initiated makeCall");
    EXPECT_NE(event->body.find("xmlns=\"" + kEd3 + "\""), std::string::npos) << event->body;
}

TEST_F(Interop, RequestsInAnUnknownNamespaceAreRefusedInThatNamespace)
{
    // Stands for the namespace urn:example:csta&more. The answer must contain the escaped form
    // again, as a bare ampersand would not be well-formed XML.
    const std::string escaped = "urn:example:csta&amp;more";
    const std::string answer = alice_->exchangeRaw(9, makeCall("201", "202", escaped));
    EXPECT_NE(answer.find("<CSTAErrorCode xmlns=\"" + escaped + "\"><operation>generic</operation></CSTAErrorCode>"),
              std::string::npos)
        << answer;
    // Numbered 9999, a known request name still gets its answer.
    const std::string evented = alice_->exchangeRaw(9999, makeCall("201", "202", "urn:example:other"));
    EXPECT_NE(evented.find("<CSTAErrorCode xmlns=\"urn:example:other\">"), std::string::npos) << evented;
    // Neither refused MakeCall may have started a call.
    EXPECT_TRUE(status(*admin_).calls.empty());
}

// Every call in the status, compared with SnapshotCall of it and with
// SnapshotDevice of each of its devices.
TEST_F(Interop, SnapshotsAgreeWithTheStatus)
{
    // Sets up three calls that all include 201, each in another state there: call 1 held, call 2
    // connected and call 3 alerting. One device snapshot therefore has to report them all.
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(send(makeCall("201", "202"))));
    ASSERT_TRUE(std::holds_alternative<csta::AnswerCallResponse>(send(answerCall("1", "202"))));
    ASSERT_TRUE(
        std::holds_alternative<csta::HoldCallResponse>(send(doc("HoldCall", connection("callToBeHeld", "1", "201")))));
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(send(makeCall("201", "203"))));
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(admin_->request(csta::MakeCall{"250", "201"})));

    const auto calls = status(*admin_).calls;
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        // Names 201 in each request, which is a party to all three calls and one of alice's
        // devices.
        const auto snapshot = send(doc("SnapshotCall", connection("snapshotObject", call.callId, "201")));
        const auto* response = std::get_if<csta::SnapshotCallResponse>(&snapshot);
        ASSERT_NE(response, nullptr) << errorText(snapshot);
        // Built as the status report's own Party type, so one comparison covers the number, order,
        // devices and states of the parties.
        std::vector<admin::StatusReport::Party> seen;
        for (const auto& info : response->snapshotData) {
            ASSERT_TRUE(info.callIdentifier && info.callIdentifier->deviceID && info.localConnectionState);
            EXPECT_EQ(info.callIdentifier->callID, call.callId);
            // A device that is not known becomes an empty string, the value the status party must
            // then hold.
            seen.push_back({*info.callIdentifier->deviceID, info.deviceOnCall.isKnown() ? info.deviceOnCall.id : "",
                            std::string(csta::toString(*info.localConnectionState))});
        }
        EXPECT_EQ(seen, call.parties) << "call " << call.callId;
    }

    const auto device = send(doc("SnapshotDevice", "<snapshotObject>201</snapshotObject>"));
    const auto* response = std::get_if<csta::SnapshotDeviceResponse>(&device);
    ASSERT_NE(response, nullptr) << errorText(device);
    // Must come before the loop, which indexes both lists with i and so also requires them to be
    // in the same order.
    ASSERT_EQ(response->snapshotData.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& info = response->snapshotData[i];
        EXPECT_EQ(info.connectionIdentifier, (csta::ConnectionID{calls[i].callId, "201", false}));
        ASSERT_EQ(info.localCallState.size(), calls[i].parties.size());
        // The position of 201 differs with its role, caller or called, so it is searched for by
        // device.
        const auto own = std::find_if(calls[i].parties.begin(), calls[i].parties.end(),
                                      [](const auto& p) { return p.device == "201"; });
        ASSERT_NE(own, calls[i].parties.end());
        // The first entry must be the state at the queried device, wherever that device stands
        // among the call's parties.
        EXPECT_EQ(csta::toString(info.localCallState.front()), own->state) << "call " << calls[i].callId;
    }
    // A device without calls is a valid object: it gives an empty list, not an error.
    const auto idle = send(doc("SnapshotDevice", "<snapshotObject>209</snapshotObject>"));
    ASSERT_TRUE(std::holds_alternative<csta::SnapshotDeviceResponse>(idle));
    EXPECT_TRUE(std::get<csta::SnapshotDeviceResponse>(idle).snapshotData.empty());
    EXPECT_EQ(errorText(admin_->request(csta::SnapshotDevice{"299x"})), "operation/invalidDeviceID");
    // Refusals can be injected as for the other services.
    ASSERT_TRUE(std::holds_alternative<admin::Response>(
        admin_->admin(admin::FailNext{"SnapshotCall", {"systemResourceAvailability", "serviceBusy"}})));
    // The loop above got a positive answer to this same request for call 1, so the refusal can
    // only come from the injected one.
    EXPECT_EQ(errorText(send(doc("SnapshotCall", connection("snapshotObject", "1", "201")))),
              "systemResourceAvailability/serviceBusy");
}

}  // namespace
}  // namespace halvern::test
