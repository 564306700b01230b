// Call-control requests: what goes on the wire, the confirmation that comes
// back, and the failure confirmation for each CSTA error.
#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "client_helpers.h"
#include "scripted_server.h"

namespace mirva::test {
namespace {

// Builds a connection as it stands on the wire, where the call is a text such as "c1". The
// application's ConnectionID_t holds a number instead, so the tests use this both to send events
// and to check what the library translated back.
csta::ConnectionID wireConnection(const std::string& call, const std::string& device)
{
    csta::ConnectionID connection;
    connection.callID = call;
    connection.deviceID = device;
    return connection;
}

// An incoming call from 300 that rings at 201, the monitored device. The call text is the part
// that differs between the two events a test sends, so it is what must lead to two different call
// numbers.
csta::DeliveredEvent delivered(const std::string& xref, const std::string& call)
{
    csta::DeliveredEvent event;
    event.monitorCrossRefID = xref;
    event.connection = wireConnection(call, "201");
    event.alertingDevice = csta::EventDevice::known("201");
    event.callingDevice = csta::EventDevice::known("300");
    event.calledDevice = csta::EventDevice::known("201");
    event.lastRedirectionDevice = {csta::DeviceForm::notRequired, {}};
    event.cause = csta::EventCause::newCall;
    return event;
}

// The calls the application knows after the two Delivered events.
struct Calls {
    // Taken from the event for wire call "c1". Requests pass it back unchanged, which makes the
    // library find the wire name again from its own number.
    ConnectionID_t first;
    // The same for wire call "c2".
    ConnectionID_t second;
};

// One row describes a request from both sides: `issue` makes the library call in the test body,
// `answer` runs in the server script on what arrived, and `confirmation` is the event type that
// must come back when the answer is positive.
struct RequestCase {
    const char* name;
    // The return code tells only whether the library accepted the request; Run() requires MV_OK
    // and then waits for the outcome as an event.
    std::function<RetCode_t(ACSHandle_t, InvokeID_t, const Calls&)> issue;
    // Checks the request as it arrived and returns the positive response.
    std::function<csta::Message(const csta::Message&)> answer;
    // Compared with header.event_type of the confirmation; the event class is the same for all
    // rows and is checked in Run().
    std::uint16_t confirmation;
    friend void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }
};

// Gives the message body as type T, or throws ScriptFailure with the name of what really came. The
// script then stops at the wrong request instead of reading through a null pointer. The reference
// points into `message` and must not outlive it.
template <class T>
const T& as(const csta::Message& message)
{
    const auto* body = std::get_if<T>(&message);
    if (body == nullptr) {
        throw ScriptFailure(std::string("unexpected request ") + std::string(csta::messageName(message)));
    }
    return *body;
}

// Each row runs through both RequestTest tests, once with its positive response and once with an
// error. A new request needs just a row here, as long as it can be issued from the two known calls
// or from none.
const RequestCase kRequests[] = {
    {"MakeCall",
     [](ACSHandle_t h, InvokeID_t id, const Calls&) {
         DeviceID_t calling{}, called{};
         return cstaMakeCall(h, id, deviceField(calling, "201"), deviceField(called, "305"), nullptr);
     },
     [](const csta::Message& m) -> csta::Message {
         const auto& r = as<csta::MakeCall>(m);
         EXPECT_EQ(r.callingDevice, "201");
         EXPECT_EQ(r.calledDirectoryNumber, "305");
         // "c9" appears in no earlier event, so the library meets this call for the first time in
         // a response.
         return csta::MakeCallResponse{wireConnection("c9", "201")};
     },
     MV_CONF_MAKE_CALL},
    {"ClearConnection",
     [](ACSHandle_t h, InvokeID_t id, const Calls& c) { return cstaClearConnection(h, id, &c.first, nullptr); },
     [](const csta::Message& m) -> csta::Message {
         // The application passed the number from the first event; finding "c1" and "201" here
         // proves the way back from number to wire name.
         EXPECT_EQ(as<csta::ClearConnection>(m).connectionToBeCleared, wireConnection("c1", "201"));
         return csta::ClearConnectionResponse{};
     },
     MV_CONF_CLEAR_CONNECTION},
    {"AnswerCall",
     [](ACSHandle_t h, InvokeID_t id, const Calls& c) { return cstaAnswerCall(h, id, &c.first, nullptr); },
     [](const csta::Message& m) -> csta::Message {
         EXPECT_EQ(as<csta::AnswerCall>(m).callToBeAnswered, wireConnection("c1", "201"));
         return csta::AnswerCallResponse{};
     },
     MV_CONF_ANSWER_CALL},
    {"HoldCall",
     [](ACSHandle_t h, InvokeID_t id, const Calls& c) { return cstaHoldCall(h, id, &c.second, 0, nullptr); },
     [](const csta::Message& m) -> csta::Message {
         // This row uses the second call. A lookup that gave the first call for every number would
         // pass the rows around it and fail here.
         EXPECT_EQ(as<csta::HoldCall>(m).callToBeHeld, wireConnection("c2", "201"));
         return csta::HoldCallResponse{};
     },
     MV_CONF_HOLD_CALL},
    {"RetrieveCall",
     [](ACSHandle_t h, InvokeID_t id, const Calls& c) { return cstaRetrieveCall(h, id, &c.first, nullptr); },
     [](const csta::Message& m) -> csta::Message {
         EXPECT_EQ(as<csta::RetrieveCall>(m).callToBeRetrieved, wireConnection("c1", "201"));
         return csta::RetrieveCallResponse{};
     },
     MV_CONF_RETRIEVE_CALL},
    {"ConferenceCall",
     [](ACSHandle_t h, InvokeID_t id, const Calls& c) {
         // The held call goes first and the active call second. Swapping them would reach the
         // server as heldCall "c2" and activeCall "c1", which the checks below catch.
         return cstaConferenceCall(h, id, &c.first, &c.second, nullptr);
     },
     [](const csta::Message& m) -> csta::Message {
         const auto& r = as<csta::ConferenceCall>(m);
         EXPECT_EQ(r.heldCall, wireConnection("c1", "201"));
         EXPECT_EQ(r.activeCall, wireConnection("c2", "201"));
         csta::ConferenceCallResponse response{wireConnection("c1", "201"), {}};
         // The response lists one party, device 300 on call "c1", so the conversion of a
         // connection list that is not empty is covered too.
         response.connections.push_back({wireConnection("c1", "300"), std::nullopt, std::string("300")});
         return response;
     },
     MV_CONF_CONFERENCE_CALL},
    {"TransferCall",
     [](ACSHandle_t h, InvokeID_t id, const Calls& c) { return cstaTransferCall(h, id, &c.first, &c.second, nullptr); },
     [](const csta::Message& m) -> csta::Message {
         const auto& r = as<csta::TransferCall>(m);
         EXPECT_EQ(r.heldCall, wireConnection("c1", "201"));
         EXPECT_EQ(r.activeCall, wireConnection("c2", "201"));
         // The transferred call gets a new name, "c7", and an empty connection list, in contrast
         // to the conference row above.
         return csta::TransferCallResponse{wireConnection("c7", "300"), {}};
     },
     MV_CONF_TRANSFER_CALL},
    {"MonitorDevice",
     [](ACSHandle_t h, InvokeID_t id, const Calls&) {
         DeviceID_t device{};
         CSTAMonitorFilter_t filter{};
         // Device 202 differs from 201, which the set-up already monitors, so the script can tell
         // this request from the earlier one.
         return cstaMonitorDevice(h, id, deviceField(device, "202"), &filter, nullptr);
     },
     [](const csta::Message& m) -> csta::Message {
         EXPECT_EQ(as<csta::MonitorStart>(m).deviceObject, "202");
         return csta::MonitorStartResponse{"xref-2", std::nullopt};
     },
     MV_CONF_MONITOR},
};

// A server that opens the session, starts the monitor, reports two calls
// and then answers one request with `respond`.
class RequestTest : public ::testing::TestWithParam<RequestCase> {
protected:
    // Drives one case from start to end. The two Delivered events must be read before the request
    // is issued, because `calls` is filled from them. `respond` then produces the server's
    // message, and `check` looks at the parts of the confirmation that differ between the two
    // tests.
    void Run(std::function<csta::Message(const csta::Message&)> respond, const std::function<void(const Event&)>& check)
    {
        ScriptedServer server([&](Peer& peer) {
            const auto xref = peer.acceptSessionAndMonitor();
            peer.sendEvent(delivered(xref, "c1"));
            peer.sendEvent(delivered(xref, "c2"));
            // receive() takes a message of any type, since the expected type depends on the case;
            // the case's own `answer` makes the type check through as<T>().
            auto request = peer.receive();
            if (!request) {
                throw ScriptFailure("no request came");
            }
            peer.send(request->invokeId, respond(request->message));
            peer.waitForClose();
        });
        ServerFile file(ServerFile::entry("Lab", server.port()));
        ACSHandle_t handle = 0;
        ASSERT_TRUE(openAndMonitor(handle, "Lab"));
        Calls calls{};
        auto first = waitForEvent(handle);
        auto second = waitForEvent(handle);
        // Both events are needed before either is dereferenced below.
        ASSERT_TRUE(first && second);
        // Events arrive in the order in which the script sent them, so the first one belongs to
        // "c1" and the second to "c2".
        calls.first = (*first)->body.monitor_event.u.delivered.connection;
        calls.second = (*second)->body.monitor_event.u.delivered.connection;
        // Equal numbers would make the two calls impossible to tell apart, and the conference and
        // transfer rows would mean nothing.
        EXPECT_NE(calls.first.call_id, calls.second.call_id);

        // A 48-bit value: cut to 32 bits it would come back as 0xFACECAFE and fail the comparison
        // below.
        const InvokeID_t invokeId = static_cast<InvokeID_t>(0xFEEDFACECAFEULL);
        ASSERT_EQ(GetParam().issue(handle, invokeId, calls), MV_OK);
        auto confirmation = waitForEvent(handle);
        ASSERT_TRUE(confirmation);
        EXPECT_EQ((*confirmation)->header.event_class, MV_CLASS_CALL_CONFIRMATION);
        EXPECT_EQ((*confirmation)->body.call_confirmation.invoke_id, invokeId);
        // Runs after the class and the invoke ID have been checked, so the caller's function has
        // to look at the type and the body alone.
        check(*confirmation);
        EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
        EXPECT_TRUE(server.join());
    }
};

// Lets the case's own `answer` respond, so the content of the request is checked in the script and
// the event type here. GetParam() is static, which is why the lambda needs no capture.
TEST_P(RequestTest, IsConfirmedWithItsType)
{
    Run(GetParam().answer, [](const Event& event) { EXPECT_EQ(event->header.event_type, GetParam().confirmation); });
}

// Sends the same requests but answers each with the same error. The failure confirmation has one
// type for every request, and the application tells them apart by invoke ID.
TEST_P(RequestTest, CstaErrorGivesTheFailureConfirmation)
{
    Run(
        [](const csta::Message& request) -> csta::Message {
            // The positive response it returns is thrown away; the call is made for the
            // expectations inside it.
            GetParam().answer(request);  // still check what was sent
            return csta::CSTAErrorCode{csta::ErrorCategory::stateIncompatibility,
                                       csta::ErrorReason::invalidObjectState};
        },
        [](const Event& event) {
            EXPECT_EQ(event->header.event_type, MV_CONF_CALL_FAILURE);
            // Category and reason together select this code: stateIncompatibility with
            // invalidObjectState.
            EXPECT_EQ(event->body.call_confirmation.u.failure.error, MV_ERR_ST_INVALID_OBJECT_STATE);
        });
}

// Case names come from the rows, as in Requests/RequestTest.IsConfirmedWithItsType/MakeCall.
INSTANTIATE_TEST_SUITE_P(Requests, RequestTest, ::testing::ValuesIn(kRequests),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A CSTA error as category and reason, with the library code it must turn into.
struct ErrorCase {
    csta::ErrorCategory category;
    // Kept as text and converted with fromText(), so that a row can also hold a reason the library
    // has no name for.
    const char* reason;
    MvErrorCode_t expected;
    friend void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.reason; }
};

class CstaErrorMapping : public ::testing::TestWithParam<ErrorCase> {};

// Sends the error as the answer to a monitor request, so the whole path is covered from the wire
// to the failure confirmation, not just the mapping table.
TEST_P(CstaErrorMapping, NegativeResponseCarriesTheLibraryCode)
{
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSession();
        auto [id, monitor] = peer.expect<csta::MonitorStart>();
        csta::CSTAErrorCode error;
        error.category = GetParam().category;
        error.reason = csta::ErrorReasonName::fromText(GetParam().reason);
        peer.send(id, error);
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));
    ACSHandle_t handle = 0;
    ASSERT_EQ(openStream(handle, "Lab"), MV_OK);
    // Takes the open confirmation off the queue; otherwise it would be read below as the failure.
    ASSERT_TRUE(waitForEvent(handle));
    DeviceID_t device{};
    CSTAMonitorFilter_t filter{};
    ASSERT_EQ(cstaMonitorDevice(handle, 3, deviceField(device, "201"), &filter, nullptr), MV_OK);
    auto failure = waitForEvent(handle);
    ASSERT_TRUE(failure);
    EXPECT_EQ((*failure)->header.event_type, MV_CONF_CALL_FAILURE);
    EXPECT_EQ((*failure)->body.call_confirmation.u.failure.error, GetParam().expected);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

// A reason with a code of its own gives that code; otherwise the category decides. For example,
// stateIncompatibility with "somethingNew" gives MV_ERR_STATE_INCOMPATIBILITY, and operation with
// "generic" gives MV_ERR_OPERATION. The cases are named by their index, 0 to 7, so a new row
// belongs at the end if the old names are to stay.
INSTANTIATE_TEST_SUITE_P(
    Errors, CstaErrorMapping,
    ::testing::Values(
        ErrorCase{csta::ErrorCategory::operation, "invalidConnectionID", MV_ERR_OP_INVALID_CONNECTION_ID},
        ErrorCase{csta::ErrorCategory::operation, "generic", MV_ERR_OPERATION},
        ErrorCase{csta::ErrorCategory::security, "sequenceNumberViolated", MV_ERR_SEC_SEQUENCE_NUMBER_VIOLATED},
        ErrorCase{csta::ErrorCategory::systemResourceAvailability, "overallMonitorLimitExceeded",
                  MV_ERR_SYS_OVERALL_MONITOR_LIMIT_EXCEEDED},
        ErrorCase{csta::ErrorCategory::subscribedResourceAvailability, "objectMonitorLimitExceeded",
                  MV_ERR_SUB_OBJECT_MONITOR_LIMIT_EXCEEDED},
        ErrorCase{csta::ErrorCategory::performanceManagement, "performanceLimitExceeded",
                  MV_ERR_PERF_PERFORMANCE_LIMIT_EXCEEDED},
        ErrorCase{csta::ErrorCategory::stateIncompatibility, "somethingNew", MV_ERR_STATE_INCOMPATIBILITY},
        ErrorCase{csta::ErrorCategory::unspecified, "", MV_ERR_UNSPECIFIED}),
    [](const auto& param_info) { return std::to_string(param_info.index); });

// The script holds back its answers until three requests are outstanding and a fourth has been
// refused. Then it answers all three, and a further request must be accepted again.
TEST(Requests, BeyondTheSendQueueFailAtOnceAndFreeUpWhenAnswered)
{
    std::atomic<int> answered{0};
    // Set by the test after the refusal has been seen. Without it an early answer could free a
    // place, and the request that should be refused would be accepted.
    std::atomic<bool> release{false};
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSession();
        std::vector<csta::InvokeId> ids;
        std::set<csta::InvokeId> distinct;
        for (int i = 0; i < 3; ++i) {
            auto [id, start] = peer.expect<csta::MonitorStart>();
            ids.push_back(id);
            distinct.insert(id);
        }
        EXPECT_EQ(distinct.size(), 3u);  // outstanding requests never share an ID
        while (!release) {
            std::this_thread::sleep_for(5ms);
        }
        // Answered in the order of arrival, which is what lets the test expect the invoke IDs 100,
        // 101 and 102 in turn.
        for (auto id : ids) {
            peer.send(id, csta::MonitorStartResponse{"x" + std::to_string(id), std::nullopt});
            ++answered;
        }
        // This must be request 300. Had the refused request 200 been sent all the same, the script
        // would read it here and its confirmation would fail the last invoke ID check.
        auto [id, start] = peer.expect<csta::MonitorStart>();
        peer.send(id, csta::MonitorStartResponse{"late", std::nullopt});
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));
    ACSHandle_t handle = 0;
    // A send queue of 1 + 2 extra: three requests fit.
    ASSERT_EQ(openStream(handle, "Lab", 1, 1, 50, "alice", "pw", 2), MV_OK);
    ASSERT_TRUE(waitForEvent(handle));
    DeviceID_t device{};
    CSTAMonitorFilter_t filter{};
    deviceField(device, "201");
    for (InvokeID_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cstaMonitorDevice(handle, 100 + i, &device, &filter, nullptr), MV_OK);
    }
    // The refusal is the return value of the call; no event is expected for invoke ID 200.
    EXPECT_EQ(cstaMonitorDevice(handle, 200, &device, &filter, nullptr), MV_E_SEND_QUEUE_FULL);
    release = true;
    for (InvokeID_t i = 0; i < 3; ++i) {
        auto confirmation = waitForEvent(handle);
        ASSERT_TRUE(confirmation);
        EXPECT_EQ((*confirmation)->body.call_confirmation.invoke_id, 100 + i);
    }
    // Made after all three confirmations were read, so their places in the queue have been given
    // back.
    EXPECT_EQ(cstaMonitorDevice(handle, 300, &device, &filter, nullptr), MV_OK);
    auto late = waitForEvent(handle);
    ASSERT_TRUE(late);
    EXPECT_EQ((*late)->body.call_confirmation.invoke_id, 300u);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

// A request the switch never answers fails after the entry's request
// timeout, frees its place in the send queue, and its late answer is
// dropped rather than taken for the answer to a newer request.
TEST(Requests, UnansweredRequestTimesOutAndItsLateAnswerIsDropped)
{
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSession();
        auto [first, ignored] = peer.expect<csta::MonitorStart>();
        // Not answered: the second request only comes once the first has
        // failed on the client's side.
        auto [second, start] = peer.expect<csta::MonitorStart>();
        // Both answers below have the same type, so the ID is all that tells them apart. If the
        // second request reused the ID of the first, the late answer would be taken for its own.
        EXPECT_NE(first, second);
        // The late answer goes out ahead of the valid one, so the client has to deal with it while
        // the second request is still open.
        peer.send(first, csta::MonitorStartResponse{"too-late", std::nullopt});
        peer.send(second, csta::MonitorStartResponse{"in-time", std::nullopt});
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port(), "request_timeout = 1\n"));
    ACSHandle_t handle = 0;
    // One request at a time.
    ASSERT_EQ(openStream(handle, "Lab", 1, 1, 50, "alice", "pw", 0), MV_OK);
    ASSERT_TRUE(waitForEvent(handle));
    DeviceID_t device{};
    CSTAMonitorFilter_t filter{};
    deviceField(device, "201");
    ASSERT_EQ(cstaMonitorDevice(handle, 100, &device, &filter, nullptr), MV_OK);
    // With a queue of 1 + 0, request 100 takes the only place, and this one is refused while 100
    // is unanswered.
    EXPECT_EQ(cstaMonitorDevice(handle, 101, &device, &filter, nullptr), MV_E_SEND_QUEUE_FULL);

    // The timeout produces an ordinary failure confirmation with the invoke ID of the request, so
    // the application needs no separate handling for it.
    auto failure = waitForEvent(handle);
    ASSERT_TRUE(failure);
    EXPECT_EQ((*failure)->header.event_class, MV_CLASS_CALL_CONFIRMATION);
    EXPECT_EQ((*failure)->header.event_type, MV_CONF_CALL_FAILURE);
    EXPECT_EQ((*failure)->body.call_confirmation.invoke_id, 100u);
    EXPECT_EQ((*failure)->body.call_confirmation.u.failure.error, MV_ERR_REQUEST_TIMEOUT);

    // Its place in the send queue is free again.
    ASSERT_EQ(cstaMonitorDevice(handle, 102, &device, &filter, nullptr), MV_OK);
    // Had the late answer raised an event of its own, that event would be read here first and the
    // invoke ID would not be 102.
    auto confirmation = waitForEvent(handle);
    ASSERT_TRUE(confirmation);
    EXPECT_EQ((*confirmation)->header.event_type, MV_CONF_MONITOR);
    EXPECT_EQ((*confirmation)->body.call_confirmation.invoke_id, 102u);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

// Bad arguments are reported by the return value of the call, before the server has any part in
// it. The script accordingly opens the session and serves no request.
TEST(Requests, UnknownCallNumbersAndUnterminatedTextsAreRefused)
{
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSession();
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));
    ACSHandle_t handle = 0;
    ASSERT_EQ(openStream(handle, "Lab"), MV_OK);
    ASSERT_TRUE(waitForEvent(handle));

    // No event on this stream has mentioned a call, so the number 42 has no wire name to translate
    // to.
    auto neverSeen = connectionOf(42, "201");
    EXPECT_EQ(cstaAnswerCall(handle, 1, &neverSeen, nullptr), MV_E_BAD_ARGUMENT);
    // Zero is refused in the same way as an unknown number.
    auto noCall = connectionOf(0, "201");
    EXPECT_EQ(cstaClearConnection(handle, 1, &noCall, nullptr), MV_E_BAD_ARGUMENT);

    DeviceID_t unterminated;
    // Fills the whole field with '7' and leaves no room for a terminating zero; reading it as a C
    // string would run past its end.
    std::memset(unterminated, '7', sizeof unterminated);
    DeviceID_t called{};
    // The called number is valid, so the refusal can be put down to the calling device alone.
    EXPECT_EQ(cstaMakeCall(handle, 1, &unterminated, deviceField(called, "300"), nullptr), MV_E_BAD_ARGUMENT);
    CSTAMonitorFilter_t filter{};
    // The same field through another function: the check has to hold for each request that takes a
    // device.
    EXPECT_EQ(cstaMonitorDevice(handle, 1, &unterminated, &filter, nullptr), MV_E_BAD_ARGUMENT);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

}  // namespace
}  // namespace mirva::test
