// Monitor events as records: every event type with provided and
// not-provided devices, connection lists through the buffer-too-small path,
// identifier mapping, and a reader slower than the server. One file for the events, so it runs long.
#include <atomic>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client_helpers.h"
#include "scripted_server.h"

namespace mirva::test {
namespace {

// Builds a connection ID as it travels on the wire. With dynamic left false the record must say
// MV_DEVICE_STATIC, which BecomesItsRecord checks for every event; one test below passes true.
csta::ConnectionID wire(const std::string& call, const std::string& device, bool dynamic = false)
{
    csta::ConnectionID connection;
    connection.callID = call;
    connection.deviceID = device;
    connection.dynamic = dynamic;
    return connection;
}

// The script accepts the monitor under this ID and the events repeat it. In the records it appears
// as a number, which MonitoredStream keeps in xref.
constexpr const char* kXref = "mon-77";

// The parts of a record that every case checks.
struct Fields {
    // This pointer and those in devices lead into the event's own buffer, so a Fields value must
    // not outlive the event it was taken from.
    const ConnectionID_t* connection = nullptr;
    std::vector<const MvEventDeviceID_t*> devices;
    // Left empty for a record that has no local state, in which case the comparison is skipped.
    std::optional<MvLocalConnectionState_t> state;
    MvEventCause_t cause = MV_CAUSE_NONE;
};

// One event type seen from both ends: make builds the wire message, and fields picks the matching
// parts out of the record. The last two members are what the record must hold for the state and
// cause that make puts in, so a change in one has to be followed in the other.
struct EventCase {
    const char* name;
    // Gets the device form from outside, so that each event can be sent with each form.
    std::function<csta::Message(const csta::EventDevice&)> make;
    std::uint16_t type;
    std::function<Fields(const MvMonitorEvent_t&)> fields;
    MvLocalConnectionState_t state;
    MvEventCause_t cause;
    friend void PrintTo(const EventCase& c, std::ostream* out) { *out << c.name; }
};

// Saves a handwritten lambda per event, as the records differ only in their member names. The
// device arguments are written in terms of r, the local reference inside the macro.
// MV_FIELDS(held, held_connection, &r.holding_device), for example, returns the address of
// r.held_connection, a list with that one device, r.local_state and r.cause. A record without
// local_state can't use it.
#define MV_FIELDS(member, conn, ...)                                                                                   \
    [](const MvMonitorEvent_t& e) {                                                                                    \
        const auto& r = e.u.member;                                                                                    \
        return Fields{&r.conn, {__VA_ARGS__}, r.local_state, r.cause};                                                 \
    }

// In each row make puts the same device form d into every device position of the event, so the
// test can compare all devices in the record with one expected status and ID.
const EventCase kEvents[] = {
    {"ServiceInitiated",
     [](const csta::EventDevice& d) -> csta::Message {
         return csta::ServiceInitiatedEvent{kXref, wire("c1", "201"), d, csta::LocalConnectionState::initiated,
                                            csta::EventCause::newCall};
     },
     MV_EV_SERVICE_INITIATED, MV_FIELDS(service_initiated, initiated_connection, &r.initiating_device), MV_CS_INITIATED,
     MV_CAUSE_NEW_CALL},
    {"Originated",
     [](const csta::EventDevice& d) -> csta::Message {
         return csta::OriginatedEvent{
             kXref, wire("c1", "201"), d, d, csta::LocalConnectionState::connected, csta::EventCause::makeCall};
     },
     MV_EV_ORIGINATED, MV_FIELDS(originated, originated_connection, &r.calling_device, &r.called_device),
     MV_CS_CONNECTED, MV_CAUSE_MAKE_CALL},
    {"Delivered",
     [](const csta::EventDevice& d) -> csta::Message {
         return csta::DeliveredEvent{
             kXref, wire("c1", "201"), d, d, d, d, csta::LocalConnectionState::alerting, csta::EventCause::newCall};
     },
     MV_EV_DELIVERED,
     MV_FIELDS(delivered, connection, &r.alerting_device, &r.calling_device, &r.called_device,
               &r.last_redirection_device),
     MV_CS_ALERTING, MV_CAUSE_NEW_CALL},
    {"NetworkReached",
     [](const csta::EventDevice& d) -> csta::Message {
         return csta::NetworkReachedEvent{kXref,
                                          wire("c1", "201"),
                                          d,
                                          d,
                                          d,
                                          d,
                                          csta::LocalConnectionState::connected,
                                          csta::EventCause::networkSignal};
     },
     MV_EV_NETWORK_REACHED,
     MV_FIELDS(network_reached, connection, &r.trunk_used, &r.calling_device, &r.called_device,
               &r.last_redirection_device),
     MV_CS_CONNECTED, MV_CAUSE_NETWORK_SIGNAL},
    {"Established",
     [](const csta::EventDevice& d) -> csta::Message {
         return csta::EstablishedEvent{
             kXref, wire("c1", "201"), d, d, d, d, csta::LocalConnectionState::connected, csta::EventCause::newCall};
     },
     MV_EV_ESTABLISHED,
     MV_FIELDS(established, established_connection, &r.answering_device, &r.calling_device, &r.called_device,
               &r.last_redirection_device),
     MV_CS_CONNECTED, MV_CAUSE_NEW_CALL},
    {"Held",
     [](const csta::EventDevice& d) -> csta::Message {
         return csta::HeldEvent{kXref, wire("c1", "201"), d, csta::LocalConnectionState::hold,
                                csta::EventCause::newCall};
     },
     MV_EV_HELD, MV_FIELDS(held, held_connection, &r.holding_device), MV_CS_HOLD, MV_CAUSE_NEW_CALL},
    {"Retrieved",
     [](const csta::EventDevice& d) -> csta::Message {
         return csta::RetrievedEvent{kXref, wire("c1", "201"), d, csta::LocalConnectionState::connected,
                                     csta::EventCause::alternate};
     },
     MV_EV_RETRIEVED, MV_FIELDS(retrieved, retrieved_connection, &r.retrieving_device), MV_CS_CONNECTED,
     MV_CAUSE_ALTERNATE},
    {"Diverted",
     [](const csta::EventDevice& d) -> csta::Message {
         // The event with the most device positions: five on the wire, and five pointers in the
         // list below.
         return csta::DivertedEvent{
             kXref, wire("c1", "201"), d, d, d, d, d, csta::LocalConnectionState::null, csta::EventCause::redirected};
     },
     MV_EV_DIVERTED,
     MV_FIELDS(diverted, connection, &r.diverting_device, &r.new_destination, &r.calling_device, &r.called_device,
               &r.last_redirection_device),
     MV_CS_NULL, MV_CAUSE_REDIRECTED},
    {"ConnectionCleared",
     [](const csta::EventDevice& d) -> csta::Message {
         return csta::ConnectionClearedEvent{kXref, wire("c1", "201"), d, csta::LocalConnectionState::null,
                                             csta::EventCause::normalClearing};
     },
     MV_EV_CONNECTION_CLEARED, MV_FIELDS(connection_cleared, dropped_connection, &r.releasing_device), MV_CS_NULL,
     MV_CAUSE_NORMAL_CLEARING},
    {"CallCleared",
     [](const csta::EventDevice&) -> csta::Message {
         // A call-level event without devices or local state. The device form is ignored, so its
         // five combinations all send the same message.
         return csta::CallClearedEvent{kXref, wire("c1", "201"), csta::EventCause::normalClearing};
     },
     MV_EV_CALL_CLEARED,
     [](const MvMonitorEvent_t& e) {
         // Written by hand because the macro would read r.local_state. The empty device list makes
         // the device loop run zero times, and the MV_CS_NONE in this row is not compared.
         return Fields{&e.u.call_cleared.cleared_call, {}, std::nullopt, e.u.call_cleared.cause};
     },
     MV_CS_NONE, MV_CAUSE_NORMAL_CLEARING},
    {"Conferenced",
     [](const csta::EventDevice& d) -> csta::Message {
         // There are two old calls, c1 and c2. Only the first is looked at through fields; the
         // conference tests further down compare the second with it.
         csta::ConferencedEvent e{kXref,
                                  wire("c1", "201"),
                                  wire("c2", "201"),
                                  d,
                                  d,
                                  {},
                                  csta::LocalConnectionState::connected,
                                  csta::EventCause::conference};
         // The connection list is filled after construction. This entry has the optional device
         // text set, while the entry in the Transferred case leaves both optional parts out, so
         // the two rows cover both shapes.
         e.conferenceConnections.push_back({wire("c1", "300"), std::nullopt, std::string("300")});
         return e;
     },
     MV_EV_CONFERENCED, MV_FIELDS(conferenced, primary_old_call, &r.conferencing_device, &r.added_party),
     MV_CS_CONNECTED, MV_CAUSE_CONFERENCE},
    {"Transferred",
     [](const csta::EventDevice& d) -> csta::Message {
         csta::TransferredEvent e{kXref,
                                  wire("c1", "201"),
                                  wire("c2", "201"),
                                  d,
                                  d,
                                  {},
                                  csta::LocalConnectionState::null,
                                  csta::EventCause::transfer};
         e.transferredConnections.push_back({wire("c3", "300"), std::nullopt, std::nullopt});
         return e;
     },
     MV_EV_TRANSFERRED, MV_FIELDS(transferred, primary_old_call, &r.transferring_device, &r.transferred_to_device),
     MV_CS_NULL, MV_CAUSE_TRANSFER},
    {"Failed",
     [](const csta::EventDevice& d) -> csta::Message {
         return csta::FailedEvent{
             kXref, wire("c1", "201"), d, d, d, d, csta::LocalConnectionState::fail, csta::EventCause::busy};
     },
     MV_EV_FAILED,
     MV_FIELDS(failed, failed_connection, &r.failing_device, &r.calling_device, &r.called_device,
               &r.last_redirection_device),
     MV_CS_FAIL, MV_CAUSE_BUSY},
    {"Queued",
     [](const csta::EventDevice& d) -> csta::Message {
         return csta::QueuedEvent{
             kXref, wire("c1", "201"), d, d, d, d, csta::LocalConnectionState::queued, csta::EventCause::trunksBusy};
     },
     MV_EV_QUEUED,
     MV_FIELDS(queued, queued_connection, &r.queue, &r.calling_device, &r.called_device, &r.last_redirection_device),
     MV_CS_QUEUED, MV_CAUSE_TRUNKS_BUSY},
};

// One way for the switch to describe a device, with the status and ID it must turn into. Only the
// provided form carries an ID; the others must leave an empty string in the record.
struct DeviceCase {
    const char* name;
    csta::EventDevice wire;
    MvDeviceIDStatus_t status;
    const char* recordId;
    friend void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }
};

const DeviceCase kDevices[] = {
    {"Provided", csta::EventDevice::known("305"), MV_ID_PROVIDED, "305"},
    {"NotKnown", {csta::DeviceForm::notKnown, {}}, MV_ID_NOT_KNOWN, ""},
    {"Restricted", {csta::DeviceForm::restricted, {}}, MV_ID_RESTRICTED, ""},
    {"NotRequired", {csta::DeviceForm::notRequired, {}}, MV_ID_NOT_REQUIRED, ""},
    {"NotSpecified", {csta::DeviceForm::notSpecified, {}}, MV_ID_NOT_SPECIFIED, ""},
};

// Runs `script` after the session and monitor are up; reads with the
// programs' parameters. The monitor's cross-reference number goes to `xref`.
class MonitoredStream {
public:
    // A constructor can't report a failure to the test, so each early return leaves xref at 0.
    // Tests that rely on the monitor check for that first. The given script starts only after the
    // session and the monitor have been accepted.
    explicit MonitoredStream(std::function<void(Peer&)> events, std::uint16_t receiveQueue = 50)
        : server_([events = std::move(events)](Peer& peer) {
              peer.acceptSessionAndMonitor(kXref);
              events(peer);
              // Keeps the connection up after the script has sent its last message, until the
              // stream is aborted.
              peer.waitForClose();
          }),
          file_(ServerFile::entry("Lab", server_.port()))
    {
        if (openStream(handle, "Lab", 1, 10, receiveQueue) != MV_OK) {
            return;
        }
        // The confirmations arrive in the order of the requests, so the one for the open has to be
        // read before the monitor's can be.
        auto open = waitForEvent(handle);
        DeviceID_t device{};
        CSTAMonitorFilter_t filter{};
        if (!open || cstaMonitorDevice(handle, 2, deviceField(device, "201"), &filter, nullptr) != MV_OK) {
            return;
        }
        // Reading this confirmation here also means that the first event a test waits for is one
        // its own script caused.
        if (auto monitor = waitForEvent(handle)) {
            xref = (*monitor)->body.call_confirmation.u.monitor.monitor_xref;
        }
    }
    // The abort closes the connection, which releases waitForClose in the script; joining first
    // would wait for a close that has not been asked for. The result of the abort is ignored
    // because a test may already have aborted the stream itself.
    ~MonitoredStream()
    {
        acsAbortStream(handle, nullptr);
        EXPECT_TRUE(server_.join());
    }

    ACSHandle_t handle = 0;
    CSTAMonitorCrossRefID_t xref = 0;

private:
    // Must stay above file_: members are initialised in the order they are declared, and file_
    // needs the port of a server that exists.
    ScriptedServer server_;
    ServerFile file_;
};

// The parameter is a pair of one event and one device form, so both tables can grow without a
// change to the test.
class MonitorEvent : public ::testing::TestWithParam<std::tuple<EventCase, DeviceCase>> {};

TEST_P(MonitorEvent, BecomesItsRecord)
{
    const auto& [event_case, device_case] = GetParam();
    // Named copies for the lambda: clang 14 cannot capture structured bindings.
    const EventCase& sent = event_case;
    const DeviceCase& form = device_case;
    // The server runs this while the test goes on. Both captured references lead into the test's
    // parameter, which outlives the stream.
    MonitoredStream stream([&](Peer& peer) { peer.sendEvent(sent.make(form.wire)); });
    ASSERT_NE(stream.xref, 0);
    auto event = waitForEvent(stream.handle);
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.acs_handle, stream.handle);
    EXPECT_EQ((*event)->header.event_class, MV_CLASS_MONITOR_EVENT);
    // Asserted, because fields reads the record member that belongs to this type.
    ASSERT_EQ((*event)->header.event_type, event_case.type);
    const auto& body = (*event)->body.monitor_event;
    EXPECT_EQ(body.monitor_xref, stream.xref);

    // Holds pointers into the event above, so the event has to stay alive until the last
    // comparison.
    const auto fields = event_case.fields(body);
    EXPECT_NE(fields.connection->call_id, 0);
    EXPECT_STREQ(fields.connection->device_id, "201");
    EXPECT_EQ(fields.connection->device_id_type, MV_DEVICE_STATIC);
    for (const auto* device : fields.devices) {
        EXPECT_EQ(device->id_status, device_case.status);
        EXPECT_STREQ(device->device_id, device_case.recordId);
    }
    // Empty only for CallCleared, the one record in the table without a local state.
    if (fields.state) {
        EXPECT_EQ(*fields.state, event_case.state);
    }
    EXPECT_EQ(fields.cause, event_case.cause);
}

// Combines 14 events with 5 device forms into 70 tests, with names such as Held_Restricted.
INSTANTIATE_TEST_SUITE_P(Events, MonitorEvent,
                         ::testing::Combine(::testing::ValuesIn(kEvents), ::testing::ValuesIn(kDevices)),
                         [](const auto& param_info) {
                             return std::string(std::get<0>(param_info.param).name) + "_" +
                                    std::get<1>(param_info.param).name;
                         });

// Builds a conference whose parties are devices 300, 301 and so on, all in call c1. Every fifth
// party lacks the optional device text: with 20 parties those are 304, 309, 314 and 319. That
// gives the reader both kinds of entry in one list.
csta::ConferencedEvent conference(int parties)
{
    csta::ConferencedEvent e{kXref,
                             wire("c1", "201"),
                             wire("c2", "201"),
                             csta::EventDevice::known("201"),
                             csta::EventDevice::known("400"),
                             {},
                             csta::LocalConnectionState::connected,
                             csta::EventCause::conference};
    for (int i = 0; i < parties; ++i) {
        const auto device = std::to_string(300 + i);
        e.conferenceConnections.push_back(
            {wire("c1", device), std::nullopt, i % 5 == 4 ? std::nullopt : std::optional<std::string>(device)});
    }
    return e;
}

TEST(ConnectionLists, TwentyPartyConferenceIsReadThroughABiggerBuffer)
{
    MonitoredStream stream([](Peer& peer) { peer.sendEvent(conference(20)); });
    ASSERT_NE(stream.xref, 0);

    const std::size_t needed = sizeof(CSTAEvent_t) + 20 * sizeof(MvConnectionListEntry_t);
    // Guards the test itself. If the records ever shrank so far that 20 entries fitted into 2000
    // bytes, the small buffer would no longer be too small.
    ASSERT_GT(needed, 2000u);
    std::uint16_t size = 2000;
    std::uint16_t count = 0;
    Event small(2000);
    winlayer::RunMessageLoopUntil(
        [&] {
            // The size goes in as the room available and comes back as the room needed, so it is
            // set afresh before each poll.
            size = 2000;
            // Stops at any result other than an empty queue. The expected one is the refusal,
            // which waitForEvent is not used for here because the test needs the reported size.
            return acsGetEventPoll(stream.handle, small.data(), &size, nullptr, &count) != MV_E_NO_EVENT;
        },
        30s);
    ASSERT_EQ(size, needed);  // -7 reported exactly what the event needs
    // The event stayed first in the queue: the same answer again.
    std::uint16_t again = 2000;
    EXPECT_EQ(acsGetEventPoll(stream.handle, small.data(), &again, nullptr, &count), MV_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(again, needed);

    // Allocated with exactly the reported size, so the second read also proves that the figure is
    // sufficient and not just a hint.
    Event big(size);
    ASSERT_EQ(acsGetEventPoll(stream.handle, big.data(), &size, nullptr, &count), MV_OK);
    // Nothing is left waiting: the refused reads did not duplicate the event.
    EXPECT_EQ(count, 0);
    const auto& conf = big->body.monitor_event.u.conferenced;
    EXPECT_EQ(big->header.event_type, MV_EV_CONFERENCED);
    ASSERT_EQ(conf.conf_connections.count, 20);
    const auto* entries = conf.conf_connections.entries;
    ASSERT_NE(entries, nullptr);
    // The entries lie in the caller's buffer, right after the record.
    EXPECT_EQ(reinterpret_cast<const char*>(entries), big.begin() + sizeof(CSTAEvent_t));
    // One past the last entry may touch the end of the buffer but not go beyond it.
    EXPECT_LE(reinterpret_cast<const char*>(entries + 20), big.end());
    for (int i = 0; i < 20; ++i) {
        EXPECT_STREQ(entries[i].party.device_id, std::to_string(300 + i).c_str());
        // All parties were sent with call c1, which is also the primary old call, so they must
        // share its number.
        EXPECT_EQ(entries[i].party.call_id, conf.primary_old_call.call_id);
        // Mirrors the rule in conference: the entries sent without the device text must read as
        // not known.
        if (i % 5 == 4) {
            EXPECT_EQ(entries[i].static_device.id_status, MV_ID_NOT_KNOWN);
        } else {
            EXPECT_EQ(entries[i].static_device.id_status, MV_ID_PROVIDED);
            EXPECT_STREQ(entries[i].static_device.device_id, std::to_string(300 + i).c_str());
        }
    }
    // The old calls were c1 and c2, and different call IDs must not fall on the same number.
    EXPECT_NE(conf.secondary_old_call.call_id, conf.primary_old_call.call_id);
}

TEST(ConnectionLists, EmptyListHasNoEntriesPointer)
{
    // The other end of the range: the event itself must arrive although its list is empty, with a
    // null pointer that callers can test for.
    MonitoredStream stream([](Peer& peer) { peer.sendEvent(conference(0)); });
    auto event = waitForEvent(stream.handle);
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->body.monitor_event.u.conferenced.conf_connections.count, 0);
    EXPECT_EQ((*event)->body.monitor_event.u.conferenced.conf_connections.entries, nullptr);
}

TEST(Identifiers, CallIdsMapToStableNumbersAndBack)
{
    // Declared before the stream, because the script writes to it and is joined only when the
    // stream is destroyed.
    std::atomic<bool> gotAnswer{false};
    MonitoredStream stream([&](Peer& peer) {
        // The first call ID comes again after another one, so the test can tell a stable mapping
        // from one that hands out a new number per event. One ID looks like a number and one
        // doesn't; both are treated as text.
        for (const char* call : {"0xdeadbeef", "17", "0xdeadbeef"}) {
            peer.sendEvent(csta::HeldEvent{kXref, wire(call, "201"), csta::EventDevice::known("201"),
                                           csta::LocalConnectionState::hold, csta::EventCause::newCall});
        }
        // The way back: the application answers with the number from the second event, and the
        // switch must receive the original text 17.
        auto [id, answer] = peer.expect<csta::AnswerCall>();
        EXPECT_EQ(answer.callToBeAnswered.callID, "17");
        peer.send(id, csta::AnswerCallResponse{});
        gotAnswer = true;
    });
    auto a = waitForEvent(stream.handle);
    auto b = waitForEvent(stream.handle);
    auto c = waitForEvent(stream.handle);
    ASSERT_TRUE(a && b && c);
    const auto first = (*a)->body.monitor_event.u.held.held_connection;
    const auto second = (*b)->body.monitor_event.u.held.held_connection;
    EXPECT_NE(first.call_id, 0);
    EXPECT_NE(second.call_id, 0);
    EXPECT_NE(first.call_id, second.call_id);
    // The third event repeats the first call ID and must therefore repeat its number.
    EXPECT_EQ((*c)->body.monitor_event.u.held.held_connection.call_id, first.call_id);
    // The connection goes back exactly as it came out of the record, which is how an application
    // would use it.
    ASSERT_EQ(cstaAnswerCall(stream.handle, 5, &second, nullptr), MV_OK);
    auto confirmation = waitForEvent(stream.handle);
    ASSERT_TRUE(confirmation);
    EXPECT_EQ((*confirmation)->header.event_type, MV_CONF_ANSWER_CALL);
}

TEST(Identifiers, LongDeviceIdsAreMappedNotCutAndMapBack)
{
    const std::string longId(64, '5');  // the wire allows 64, a record 63
    // Filled by the script and declared ahead of the stream, so that it is still there for as long
    // as the script runs.
    std::string madeCallFrom;
    MonitoredStream stream([&](Peer& peer) {
        peer.sendEvent(csta::DeliveredEvent{kXref,
                                            wire("c1", longId),
                                            csta::EventDevice::known(longId),
                                            csta::EventDevice::known("300"),
                                            csta::EventDevice::known(longId),
                                            {csta::DeviceForm::notRequired, {}},
                                            csta::LocalConnectionState::alerting,
                                            csta::EventCause::newCall});
        auto [id, make] = peer.expect<csta::MakeCall>();
        madeCallFrom = make.callingDevice;
        peer.send(id, csta::MakeCallResponse{wire("c2", longId)});
        auto [cid, clear] = peer.expect<csta::ClearConnection>();
        EXPECT_EQ(clear.connectionToBeCleared.deviceID, longId);
        peer.send(cid, csta::ClearConnectionResponse{});
    });
    auto event = waitForEvent(stream.handle);
    ASSERT_TRUE(event);
    const auto& delivered = (*event)->body.monitor_event.u.delivered;
    const std::string synthetic = delivered.alerting_device.device_id;
    EXPECT_EQ(delivered.alerting_device.id_status, MV_ID_PROVIDED);
    // At most 63 characters, which leaves room for the terminating null in a 64-byte field.
    EXPECT_LT(synthetic.size(), 64u);
    EXPECT_NE(synthetic, longId.substr(0, synthetic.size()));  // not a cut-off prefix
    EXPECT_STREQ(delivered.connection.device_id, synthetic.c_str());
    EXPECT_STREQ(delivered.called_device.device_id, synthetic.c_str());

    DeviceID_t calling{}, called{};
    ASSERT_EQ(cstaMakeCall(stream.handle, 8, deviceField(calling, synthetic), deviceField(called, "300"), nullptr),
              MV_OK);
    auto made = waitForEvent(stream.handle);
    ASSERT_TRUE(made);
    EXPECT_STREQ((*made)->body.call_confirmation.u.make_call.new_call.device_id, synthetic.c_str());
    ASSERT_EQ(cstaClearConnection(stream.handle, 9, &delivered.connection, nullptr), MV_OK);
    ASSERT_TRUE(waitForEvent(stream.handle));
    acsAbortStream(stream.handle, nullptr);
    // The script stored this before it answered the MakeCall, and that answer was read above.
    EXPECT_EQ(madeCallFrom, longId);
}

TEST(Identifiers, DynamicIdsAreMarkedDynamic)
{
    MonitoredStream stream([](Peer& peer) {
        // The third argument marks the device ID as dynamic. The text itself must come through
        // unchanged, and only the type in the record tells it from a static one.
        peer.sendEvent(csta::CallClearedEvent{kXref, wire("c1", "dyn-1", true), csta::EventCause::normalClearing});
    });
    auto event = waitForEvent(stream.handle);
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->body.monitor_event.u.call_cleared.cleared_call.device_id_type, MV_DEVICE_DYNAMIC);
    EXPECT_STREQ((*event)->body.monitor_event.u.call_cleared.cleared_call.device_id, "dyn-1");
}

TEST(ServerRequests, MonitorStopEndsThatMonitorAndIsAnswered)
{
    std::atomic<bool> answered{false};
    MonitoredStream stream([&](Peer& peer) {
        // A request from the switch that needs both an answer under the same invoke ID and an
        // event for the application.
        peer.send(4711, csta::MonitorStop{kXref});
        auto received = peer.receive();
        ASSERT_TRUE(received);
        EXPECT_EQ(received->invokeId, 4711);
        answered = std::holds_alternative<csta::MonitorStopResponse>(received->message);
    });
    auto event = waitForEvent(stream.handle);
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_class, MV_CLASS_MONITOR_EVENT);
    EXPECT_EQ((*event)->header.event_type, MV_EV_MONITOR_ENDED);
    EXPECT_EQ((*event)->body.monitor_event.monitor_xref, stream.xref);
    // The event and the answer travel to different ends, so the event can be read before the
    // script has seen its answer. The test therefore waits for the flag instead of checking it at
    // once.
    winlayer::RunMessageLoopUntil([&] { return answered.load(); }, 30s);
    EXPECT_TRUE(answered);
}

TEST(ServerRequests, SystemStatusIsAnsweredAndTheStreamGoesOn)
{
    // The CallCleared event goes out only after the status was answered. As it is the first event
    // the application reads, the status itself must not have produced one.
    MonitoredStream stream([&](Peer& peer) {
        peer.send(12, csta::SystemStatus{csta::SystemStatusValue::overloadImminent});
        auto received = peer.receive();
        ASSERT_TRUE(received);
        EXPECT_EQ(received->invokeId, 12);
        EXPECT_TRUE(std::holds_alternative<csta::SystemStatusResponse>(received->message));
        peer.sendEvent(csta::CallClearedEvent{kXref, wire("c1", "201"), csta::EventCause::normalClearing});
    });
    auto event = waitForEvent(stream.handle);
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_type, MV_EV_CALL_CLEARED);
}

TEST(SlowReader, NothingIsLostWhenTheServerFloodsMoreThanTheQueueHolds)
{
    constexpr int kFlood = 3000;
    // The queue is set to 5 while 3000 events are sent without a pause, so the library has to hold
    // back the switch instead of dropping events.
    MonitoredStream stream(
        [](Peer& peer) {
            for (int i = 0; i < kFlood; ++i) {
                // The 64-character device name makes each message larger and sends it through the
                // mapping for long IDs as well.
                peer.sendEvent(csta::ConnectionClearedEvent{
                    kXref, wire("c" + std::to_string(i), "201"), csta::EventDevice::known(std::string(64, 'd')),
                    csta::LocalConnectionState::null, csta::EventCause::normalClearing});
            }
        },
        /*receiveQueue=*/5);
    ASSERT_NE(stream.xref, 0);
    // Call numbers are handed out in order of first sight: event i has i+1.
    int next = 0;
    std::uint16_t maxWaiting = 0;
    while (next < kFlood) {
        // Polls directly and not through waitForEvent, because the test needs the count of events
        // still waiting.
        Event buffer(2000);
        std::uint16_t size = 2000;
        std::uint16_t count = 0;
        RetCode_t result = MV_E_NO_EVENT;
        winlayer::RunMessageLoopUntil(
            [&] {
                result = acsGetEventPoll(stream.handle, buffer.data(), &size, nullptr, &count);
                return result != MV_E_NO_EVENT;
            },
            30s);
        ASSERT_EQ(result, MV_OK) << "after " << next << " events";
        ASSERT_EQ(buffer->header.event_type, MV_EV_CONNECTION_CLEARED);
        // Call c0 has number 1, c1 has number 2 and so on, so this single comparison catches a
        // lost, repeated or reordered event at the exact place where it happens.
        ASSERT_EQ(buffer->body.monitor_event.u.connection_cleared.dropped_connection.call_id, next + 1);
        maxWaiting = std::max(maxWaiting, count);
        ++next;
    }
    // The queue never held more than its size (5 + 5 extra).
    EXPECT_LE(maxWaiting, 10);
}

// Frames are taken from the socket in batches: a server request in the
// middle of a batch, frames cut across reads, a full queue and a bad frame
// at the end must neither reorder nor lose anything.
TEST(SlowReader, BatchesKeepTheOrderAroundRequestsSplitFramesAndABadFrame)
{
    constexpr int kBefore = 20;
    constexpr int kAfter = 20;
    MonitoredStream stream(
        [](Peer& peer) {
            // Numbers the calls across both halves: c0 to c19 go before the request and c20 to c39
            // after it.
            auto cleared = [](int i) {
                return csta::ConnectionClearedEvent{kXref, wire("c" + std::to_string(i), "201"),
                                                    csta::EventDevice::known(std::string(64, 'd')),
                                                    csta::LocalConnectionState::null, csta::EventCause::normalClearing};
            };
            // The whole conversation is put together first. Each encodeFrame adds its frame to the
            // end, so the frames lie back to back, and the cuts made later can fall anywhere in
            // them.
            std::string bytes;
            for (int i = 0; i < kBefore; ++i) {
                ASSERT_TRUE(csta::encodeFrame(csta::kEventInvokeId, cleared(i), bytes).ok());
            }
            ASSERT_TRUE(csta::encodeFrame(4711, csta::MonitorStop{kXref}, bytes).ok());
            for (int i = kBefore; i < kBefore + kAfter; ++i) {
                ASSERT_TRUE(csta::encodeFrame(csta::kEventInvokeId, cleared(i), bytes).ok());
            }
            const auto bad = std::string("<NotClosed>");
            // The length in the header is right for the bad text and includes the header itself,
            // so the frame is cut out of the stream correctly. Only its content, an element that
            // is not closed, is unusable.
            const auto header = csta::encodeFrameHeader(bad.size() + csta::kFrameHeaderSize, csta::kEventInvokeId);
            bytes.append(header.data(), header.size());
            bytes.append(bad);
            // Odd-sized pieces, so that frames and headers end up cut
            // between reads.
            constexpr std::size_t kPiece = 333;
            for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
                // substr shortens the last piece by itself when fewer than 333 bytes remain.
                peer.sendRaw(std::string_view(bytes).substr(at, kPiece));
            }
        },
        /*receiveQueue=*/3);
    ASSERT_NE(stream.xref, 0);

    std::vector<std::pair<std::uint16_t, std::int32_t>> seen;  // type, call number or error
    // Ends at the stream failure, the last event expected. If that is missing, the wait fails the
    // test and reports how far it got.
    for (;;) {
        auto event = waitForEvent(stream.handle);
        ASSERT_TRUE(event) << "after " << seen.size() << " events";
        const auto type = (*event)->header.event_type;
        if (type == MV_EV_CONNECTION_CLEARED) {
            seen.emplace_back(type, (*event)->body.monitor_event.u.connection_cleared.dropped_connection.call_id);
        } else if (type == MV_EV_STREAM_FAILED) {
            seen.emplace_back(type, (*event)->body.stream_unsolicited.error);
            break;
        } else {
            // Other types are recorded as well, with 0 as their number, so an unexpected event
            // shows up in the comparison below instead of being skipped.
            seen.emplace_back(type, 0);
        }
    }
    // 42 entries in all: calls 1 to 20, the end of the monitor, calls 21 to 40 and the failure.
    std::vector<std::pair<std::uint16_t, std::int32_t>> expected;
    expected.reserve(static_cast<std::size_t>(kBefore + kAfter) + 1);
    for (int i = 0; i < kBefore; ++i) {
        expected.emplace_back(MV_EV_CONNECTION_CLEARED, i + 1);
    }
    expected.emplace_back(MV_EV_MONITOR_ENDED, 0);
    // Events sent for the monitor after its end are still expected, and the numbering carries on
    // at 21 as if the request had not come between.
    for (int i = kBefore; i < kBefore + kAfter; ++i) {
        expected.emplace_back(MV_EV_CONNECTION_CLEARED, i + 1);
    }
    expected.emplace_back(MV_EV_STREAM_FAILED, MV_ERR_PROTOCOL);
    // Comparing the whole lists checks order, loss and repetition together, and the failure must
    // come after all the good events that were sent before the bad frame.
    EXPECT_EQ(seen, expected);
    // Nothing after the failure.
    Event buffer(2000);
    std::uint16_t size = 2000;
    std::uint16_t count = 0;
    // The handle can still be polled after the failure, and the failure must be reported once
    // only.
    EXPECT_EQ(acsGetEventPoll(stream.handle, buffer.data(), &size, nullptr, &count), MV_E_NO_EVENT);
}

}  // namespace
}  // namespace mirva::test
