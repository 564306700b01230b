/*
 * Drives a call model through its services, phone actions and timers, and compares the events each
 * device is told about with written-out lists. The fixture builds the model from a small
 * configuration, with a clock the tests move by hand and a sink that records each event by device,
 * both as text and as a struct. One table holds whole call scenarios, another holds actions that
 * must be refused, and single tests cover conference details, call IDs and incomplete connection
 * IDs. After a service call the model has to be flushed before the sink is examined; the fixture's
 * helpers do this, while direct calls to the model do it themselves.
 */
#include "call_model.h"
#include "config.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvern::test {
namespace {

// Runs scheduled work when the test says so, in order of due time.
class ManualScheduler : public Scheduler {
public:
    // Stores the work under its absolute due time. Every timer gets the ID 0, which is enough
    // because cancel() ignores its argument. Cancelled work therefore stays queued and runs when
    // due, so the model's callbacks must cope with a call that has changed or ended since.
    TimerId after(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        pending_.emplace(now_ + delay, std::move(work));
        return 0;
    }
    void cancel(TimerId) override {}
    void advance(std::chrono::milliseconds by)
    {
        const auto until = now_ + by;
        // Looks at the front of the queue anew in each round, since the work just run may have
        // added more that is due within the same advance.
        while (!pending_.empty() && pending_.begin()->first <= until) {
            // Takes the entry out before running it. The work may schedule something earlier than
            // the rest of the queue, and removing the front entry afterwards could then drop the
            // wrong one.
            auto node = pending_.extract(pending_.begin());
            // Sets the clock to the due time, not to the end of the advance, so a delay started
            // inside the work counts from the moment it was meant to run.
            now_ = node.key();
            node.mapped()();
        }
        // Time passes even if nothing was due, so a later advance starts from the right point.
        now_ = until;
    }

private:
    std::chrono::milliseconds now_{0};
    // A multimap because several timers can be due at once; entries with equal times run in the
    // order they were added.
    std::multimap<std::chrono::milliseconds, std::function<void()>> pending_;
};

// Gives "?" for a device the event does not provide, which is where the "@?" in the CallCleared
// lines comes from.
std::string show(const DeviceRef& d) { return d.provided() ? d.id : std::string("?"); }

// "Delivered 1/202 @202 alerting newCall": type, connection, the event's
// device, the local state and the cause.
std::string describe(const CallEvent& e)
{
    // The local state is that of the device being told, not of the device the event is about: for
    // one Delivered event, 201 records connected and 202 records alerting.
    return std::string(toString(e.type)) + " " + e.connection.callId + "/" + e.connection.deviceId + " @" +
           show(e.device) + " " + std::string(toString(e.local)) + " " + e.cause;
}

class RecordingSink : public EventSink {
public:
    // Every device counts as watched, trunks included, so events for T1 are recorded as well.
    bool watches(std::string_view) const override { return true; }
    void deliver(std::string_view device, const CallEvent& e) override
    {
        // Order is kept within one device's list; how events to different devices interleave is
        // not recorded.
        seen[std::string(device)].push_back(describe(e));
        raw[std::string(device)].push_back(e);
    }
    // A device that received nothing has no key here, so a comparison of the whole map also
    // catches events to unexpected devices. Clearing this map leaves raw untouched, and the other
    // way round.
    std::map<std::string, std::vector<std::string>> seen;
    std::map<std::string, std::vector<CallEvent>> raw;
};

// Phones 203 to 206 act by themselves: one answers and hangs up, one is busy, one never answers,
// one forwards to 203. Other numbers from 200 to 299 do what a test tells them. The number
// 0301234567 starts with 0 and so leaves through T1, where the far end answers after 3 seconds.
// 555 is neither internal nor matched by a route prefix.
constexpr const char* kConfig = R"(
[dial_plan]
internal = ["200-299"]
[[dial_plan.route]]
prefix = "0"
trunk = "T1"
[[dial_plan.route]]
prefix = "9"
trunk = "T2"

[[trunk]]
id = "T1"
passes_caller_number = true
far_end = { alert_after = 0, answer_after = 3 }

[[trunk]]
id = "T2"
passes_caller_number = false

[[phone]]
device = "203"
answer_after = 2
hang_up_after = 20
[[phone]]
device = "204"
busy = true
[[phone]]
device = "205"
no_answer = true
[[phone]]
device = "206"
forward_to = "203"
)";

// Each test gets a new fixture and so a new model, which is why the expected texts can count on
// the first call having ID 1.
class CallModelTest : public ::testing::Test {
public:
    Config config = parseConfig(kConfig);
    ManualScheduler scheduler;
    RecordingSink sink;
    // Has to be declared last: members are initialised in order, and the model is given the three
    // above. It also sees later changes to config, on which the party limit test depends.
    CallModel model{config, scheduler, sink};

    // Returns the caller's own connection, such as 1/201 for a call from 201; tests take its
    // callId to name the other party. A refusal is recorded as a failure, but the test goes on
    // with whatever value came back.
    ConnectionRef call(const std::string& from, const std::string& to)
    {
        auto r = model.makeCall(from, to);
        EXPECT_TRUE(r) << (r.error ? r.error->reason : "");
        model.flush();
        return r.value;
    }
    void ok(const Outcome<Done>& r)
    {
        EXPECT_TRUE(r) << (r.error ? r.error->category + "/" + r.error->reason : "");
        model.flush();
    }
    // Moves the clock without flushing. Events caused by timers are expected in the sink all the
    // same, as in the forwarded call scenario.
    void later(int ms) { scheduler.advance(std::chrono::milliseconds(ms)); }
};

struct Scenario {
    const char* name;
    std::function<void(CallModelTest&)> run;
    // The complete record by device: a missing list, an extra one or a changed order fails the
    // scenario.
    std::map<std::string, std::vector<std::string>> expected;
};

// The event sequences each device's monitors see, scenario by scenario.
void PrintTo(const Scenario& v, std::ostream* os) { *os << v.name; }

// The fixture already derives from the framework's Test class, so the parameter comes in through
// WithParamInterface and not through TestWithParam.
class ScenarioTest : public CallModelTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(ScenarioTest, EveryDeviceSeesTheExpectedEvents)
{
    // An ASSERT that fails inside the scenario leaves just the lambda; the comparison below still
    // runs and shows how far the call got.
    GetParam().run(*this);
    EXPECT_EQ(sink.seen, GetParam().expected);
}

const Scenario kScenarios[] = {
    {"InternalCallAnsweredAndClearedByCaller",
     [](CallModelTest& t) {
         // c is 1/201, the calling end, and the same call ID with 202 names the called end. When
         // 201 hangs up its own list ends with the state null, while 202, left alone, is also told
         // that the call is cleared.
         auto c = t.call("201", "202");
         t.ok(t.model.answerCall({c.callId, "202"}));
         t.ok(t.model.clearConnection(c));
     },
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "Delivered 1/202 @202 connected newCall", "Established 1/202 @202 connected newCall",
        "ConnectionCleared 1/201 @201 null normalClearing"}},
      {"202",
       {"Delivered 1/202 @202 alerting newCall", "Established 1/202 @202 connected newCall",
        "ConnectionCleared 1/201 @201 connected normalClearing", "CallCleared 1/202 @? null normalClearing"}}}},
    {"InternalCallClearedByCalled",
     [](CallModelTest& t) {
         // The mirror image of the scenario above: now 202 hangs up, and CallCleared goes to 201.
         auto c = t.call("201", "202");
         t.ok(t.model.answerCall({c.callId, "202"}));
         t.ok(t.model.clearConnection({c.callId, "202"}));
     },
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "Delivered 1/202 @202 connected newCall", "Established 1/202 @202 connected newCall",
        "ConnectionCleared 1/202 @202 connected normalClearing", "CallCleared 1/201 @? null normalClearing"}},
      {"202",
       {"Delivered 1/202 @202 alerting newCall", "Established 1/202 @202 connected newCall",
        "ConnectionCleared 1/202 @202 null normalClearing"}}}},
    {"NoAnswerCallerGivesUp",
     [](CallModelTest& t) {
         auto c = t.call("201", "205");
         // A full minute passes without any event, as 205 is set never to answer; the call ends
         // when the caller clears it.
         t.later(60000);
         t.ok(t.model.clearConnection(c));
     },
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "Delivered 1/205 @205 connected newCall", "ConnectionCleared 1/201 @201 null normalClearing"}},
      {"205",
       {"Delivered 1/205 @205 alerting newCall", "ConnectionCleared 1/201 @201 alerting normalClearing",
        "CallCleared 1/205 @? null normalClearing"}}}},
    {"BusyDestinationFails",
     [](CallModelTest& t) {
         // 204 is busy and hears nothing, so it has no list at all. The caller keeps a connected
         // connection after Failed and still has to clear it.
         auto c = t.call("201", "204");
         t.ok(t.model.clearConnection(c));
     },
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "Failed 1/204 @204 connected busy", "ConnectionCleared 1/201 @201 null normalClearing"}}}},
    {"ForwardedCallRingsAtNewDestinationAndRobotAnswersAndHangsUp",
     [](CallModelTest& t) {
         // 206 passes the call on to 203, whose automatic behaviour does the rest: it answers at
         // 2000 ms, and its hang-up 20 seconds later falls at 22000 ms, the end of the second
         // advance.
         t.call("201", "206");
         t.later(2000);
         t.later(20000);
     },
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "Diverted 1/206 @206 connected callForward", "Delivered 1/203 @203 connected redirected",
        "Established 1/203 @203 connected redirected", "ConnectionCleared 1/203 @203 connected normalClearing",
        "CallCleared 1/201 @? null normalClearing"}},
      {"206", {"Diverted 1/206 @206 null callForward"}},
      {"203",
       {"Delivered 1/203 @203 alerting redirected", "Established 1/203 @203 connected redirected",
        "ConnectionCleared 1/203 @203 null normalClearing"}}}},
    {"OutgoingExternalCallThroughTrunk",
     [](CallModelTest& t) {
         // The connection names the trunk, 1/T1, while the event's device is the dialled number
         // once the far end is alerting. Advancing 3000 ms reaches T1's answer_after of 3 seconds.
         auto c = t.call("201", "0301234567");
         t.later(3000);
         t.ok(t.model.clearConnection(c));
     },
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "NetworkReached 1/T1 @T1 connected normal", "Delivered 1/T1 @0301234567 connected newCall",
        "Established 1/T1 @0301234567 connected newCall", "ConnectionCleared 1/201 @201 null normalClearing"}},
      {"T1",
       {"NetworkReached 1/T1 @T1 initiated normal", "Delivered 1/T1 @0301234567 alerting newCall",
        "Established 1/T1 @0301234567 connected newCall", "ConnectionCleared 1/201 @201 connected normalClearing",
        "CallCleared 1/T1 @? null normalClearing"}}}},
    {"IncomingExternalCallAnswered",
     [](CallModelTest& t) {
         // Calls the model directly, so it needs its own check and flush. The phone then acts by
         // device number alone, without a connection ID.
         auto r = t.model.incomingCall("T1", "0301234567", "202");
         ASSERT_TRUE(r);
         t.model.flush();
         t.ok(t.model.phoneAction("202", PhoneAction::answer));
         t.ok(t.model.phoneAction("202", PhoneAction::hangUp));
     },
     {{"T1",
       {"Delivered 1/202 @202 connected newCall", "Established 1/202 @202 connected newCall",
        "ConnectionCleared 1/202 @202 connected normalClearing", "CallCleared 1/T1 @? null normalClearing"}},
      {"202",
       {"Delivered 1/202 @202 alerting newCall", "Established 1/202 @202 connected newCall",
        "ConnectionCleared 1/202 @202 null normalClearing"}}}},
    {"HoldAndRetrieve",
     [](CallModelTest& t) {
         auto c = t.call("201", "202");
         t.ok(t.model.answerCall({c.callId, "202"}));
         // Drops the events of the setup, so the expected lists start with the hold.
         t.sink.seen.clear();
         t.ok(t.model.holdCall(c));
         t.ok(t.model.retrieveCall(c));
     },
     {{"201", {"Held 1/201 @201 hold normal", "Retrieved 1/201 @201 connected normal"}},
      {"202", {"Held 1/201 @201 connected normal", "Retrieved 1/201 @201 connected normal"}}}},
    {"ConferenceOfThree",
     [](CallModelTest& t) {
         auto c1 = t.call("201", "202");
         t.ok(t.model.answerCall({c1.callId, "202"}));
         // Each conference needs one held and one active call at the same device; holding the
         // first call is what lets 201 place the second.
         t.ok(t.model.holdCall(c1));
         auto c2 = t.call("201", "207");
         t.ok(t.model.answerCall({c2.callId, "207"}));
         t.sink.seen.clear();
         // The held call is passed first and the active one second, and the merged call keeps the
         // ID of the first.
         auto r = t.model.conferenceCall(c1, c2);
         ASSERT_TRUE(r);
         t.model.flush();
     },
     {{"201", {"Conferenced 1/201 @201 connected conferenceCall"}},
      {"202", {"Conferenced 1/202 @201 connected conferenceCall"}},
      {"207", {"Conferenced 1/201 @201 connected conferenceCall"}}}},
    {"TransferDropsTheTransferringDevice",
     [](CallModelTest& t) {
         auto c1 = t.call("201", "202");
         t.ok(t.model.answerCall({c1.callId, "202"}));
         t.ok(t.model.holdCall(c1));
         auto c2 = t.call("201", "207");
         t.ok(t.model.answerCall({c2.callId, "207"}));
         t.sink.seen.clear();
         auto r = t.model.transferCall(c1, c2);
         ASSERT_TRUE(r);
         t.model.flush();
         // Uses the first call's ID to show that 202 and 207 now share call 1. With 201 already
         // gone, 202 leaving ends the call for 207.
         t.ok(t.model.clearConnection({c1.callId, "202"}));
     },
     {{"201", {"Transferred 1/201 @201 null transfer"}},
      {"202", {"Transferred 1/202 @201 connected transfer", "ConnectionCleared 1/202 @202 null normalClearing"}},
      {"207",
       {"Transferred 1/201 @201 connected transfer", "ConnectionCleared 1/202 @202 connected normalClearing",
        "CallCleared 1/207 @? null normalClearing"}}}},
};

// The names go to the framework unchanged, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(CallModelTest, ConferenceListsEveryPartyWithItsOldConnection)
{
    auto c1 = call("201", "202");
    ok(model.answerCall({c1.callId, "202"}));
    ok(model.holdCall(c1));
    auto c2 = call("201", "0301234567");
    // Lets the far end of T1 answer, so that the second call is connected before it is merged.
    later(3000);
    sink.raw.clear();
    auto r = model.conferenceCall(c1, c2);
    ASSERT_TRUE(r);
    model.flush();
    // at() throws if 202 received no event, which fails the test instead of reading an empty list.
    const CallEvent& e = sink.raw.at("202").at(0);
    EXPECT_EQ(e.connection, (ConnectionRef{"1", "202"}));
    // The second call as 201 had it before the merge; 202 itself was never in call 2.
    EXPECT_EQ(e.secondaryOldCall, (ConnectionRef{"2", "201"}));
    EXPECT_EQ(e.other, DeviceRef::known("0301234567"));
    ASSERT_EQ(e.connections.size(), 3u);
    EXPECT_EQ(e.connections[0].newConnection, (ConnectionRef{"1", "201"}));
    EXPECT_EQ(e.connections[1].newConnection, (ConnectionRef{"1", "202"}));
    EXPECT_EQ(e.connections[2].newConnection, (ConnectionRef{"1", "T1"}));
    // The trunk moved from call 2 to call 1, so its old and new connections differ in the call ID.
    EXPECT_EQ(e.connections[2].oldConnection, (ConnectionRef{"2", "T1"}));
    EXPECT_EQ(e.connections[2].endpoint, DeviceRef::known("0301234567"));
    // T1 finds its own former connection here, where 202 was shown that of 201: the field depends
    // on who is being told.
    EXPECT_EQ(sink.raw.at("T1").at(0).secondaryOldCall, (ConnectionRef{"2", "T1"}));
    // The conference keeps going when one party leaves and ends with the last but one.
    ok(model.clearConnection({"1", "202"}));
    EXPECT_EQ(model.devicesInCall("1"), (std::vector<std::string>{"201", "T1"}));
    // Two parties are left at this point. When T1 goes, 201 would be alone, so the whole call is
    // removed.
    ok(model.clearConnection({"1", "T1"}));
    EXPECT_EQ(model.callCount(), 0u);
}

TEST_F(CallModelTest, ConferenceStopsAtThePartyLimit)
{
    // Changed after the model was built, yet it has to take effect.
    config.limits.maxPartiesPerCall = 3;
    auto c1 = call("201", "202");
    ok(model.answerCall({c1.callId, "202"}));
    ok(model.holdCall(c1));
    auto c2 = call("201", "207");
    ok(model.answerCall({c2.callId, "207"}));
    // 201, 202 and 207 make exactly three parties, which the limit still allows. Adding 208 below
    // would make four.
    ASSERT_TRUE(model.conferenceCall(c1, c2));
    ok(model.holdCall(c1));
    auto c3 = call("201", "208");
    ok(model.answerCall({c3.callId, "208"}));
    auto r = model.conferenceCall(c1, c3);
    ASSERT_FALSE(r);
    EXPECT_EQ(*r.error, errors::conferenceFull());
}

TEST_F(CallModelTest, TrunkWithoutCallerNumberReportsCallerAsNotKnown)
{
    ASSERT_TRUE(model.incomingCall("T2", "0301234567", "202"));
    model.flush();
    const CallEvent& e = sink.raw.at("202").at(0);
    EXPECT_EQ(e.type, EventType::delivered);
    // The number is passed in with the call, but T2 is set not to pass it on, so it must not reach
    // the event.
    EXPECT_EQ(e.calling.status, IdStatus::notKnown);
    EXPECT_EQ(e.connection, (ConnectionRef{"1", "202"}));
}

TEST_F(CallModelTest, CallIdsAreNeverReused)
{
    auto a = call("201", "202");
    // Ends the first call completely, which would be the moment a freed ID could be handed out
    // again.
    ok(model.clearConnection(a));
    auto b = call("201", "202");
    EXPECT_NE(a.callId, b.callId);
}

struct Refusal {
    const char* name;
    // Receives the connection of the alerting phone, 1/202. A case that needs the caller combines
    // its call ID with 201.
    std::function<Outcome<Done>(CallModel&, const ConnectionRef& alerting)> act;
    CstaError expected;
};

void PrintTo(const Refusal& v, std::ostream* os) { *os << v.name; }

class RefusalTest : public CallModelTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, ActionIsRefusedAndNothingIsReported)
{
    auto c = call("201", "202");  // 201 connected, 202 alerting
    sink.seen.clear();
    auto r = GetParam().act(model, {c.callId, "202"});
    // Any event the refused action had caused must reach the sink before the check that it is
    // empty.
    model.flush();
    ASSERT_FALSE(r);
    EXPECT_EQ(*r.error, GetParam().expected);
    EXPECT_TRUE(sink.seen.empty());
}

// Drops the connection that makeCall returns, so its refusals fit the table's common
// Outcome<Done>. An error is passed on unchanged.
Outcome<Done> asDone(const Outcome<ConnectionRef>& r)
{
    if (r.error) {
        return *r.error;
    }
    return Done{};
}

const Refusal kRefusals[] = {
    {"AnswerConnectedCall",
     [](CallModel& m, const ConnectionRef& a) {
         // 201 placed the call and is already connected, so there is nothing for it to answer.
         return m.answerCall({a.callId, "201"});
     },
     errors::invalidState()},
    {"HoldAlertingCall", [](CallModel& m, const ConnectionRef& a) { return m.holdCall(a); }, errors::invalidState()},
    {"RetrieveCallNotHeld", [](CallModel& m, const ConnectionRef& a) { return m.retrieveCall(a); },
     errors::invalidState()},
    {"ClearUnknownCall",
     [](CallModel& m, const ConnectionRef&) {
         return m.clearConnection({"99", "201"});
     },
     errors::invalidConnection()},
    {"ClearDeviceNotInCall",
     [](CallModel& m, const ConnectionRef& a) {
         // 209 is a valid internal number; the refusal is about its not being in this call.
         return m.clearConnection({a.callId, "209"});
     },
     errors::invalidConnection()},
    {"MalformedCallId",
     [](CallModel& m, const ConnectionRef&) {
         // 201 is in call 1, so reading "01" as a number would find a real connection and clear
         // it. The ID must match as text.
         return m.clearConnection({"01", "201"});
     },
     errors::invalidConnection()},
    {"CallFromTrunk", [](CallModel& m, const ConnectionRef&) { return asDone(m.makeCall("T1", "202")); },
     errors::invalidCallingDevice()},
    {"CallToUnknownNumber", [](CallModel& m, const ConnectionRef&) { return asDone(m.makeCall("201", "555")); },
     errors::invalidCalledDevice()},
    {"CallToSelf", [](CallModel& m, const ConnectionRef&) { return asDone(m.makeCall("201", "201")); },
     errors::invalidCalledDevice()},
    {"ConferenceWithoutHeldCall",
     [](CallModel& m, const ConnectionRef&) { return m.phoneAction("201", PhoneAction::conference); },
     errors::invalidState()},
    {"PhoneActionOnUnknownDevice",
     [](CallModel& m, const ConnectionRef&) { return m.phoneAction("X9", PhoneAction::answer); },
     errors::invalidDevice()},
};

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

// A partial ConnectionID names the one connection, among the user's, that is
// in the state the service acts on. The user may use 200, 201, 207, 209 and
// 211. Calls: 1: 201 calls 202 (201 connected, 202 alerting); 2: 207 calls
// 208, which answers, then 207 holds it; 3: 210 calls 207 (207 alerting);
// 4: 207 calls 209 (207 connected, 209 alerting); 5: 202 calls 210 (none of
// the user's); 6: 211 calls 201 (201 alerting beside its call 1).
TEST_F(CallModelTest, PartialConnectionsNameTheUsersConnectionInTheStateTheServiceActsOn)
{
    // The order of these calls fixes the IDs 1 to 6 that the table below refers to by number.
    call("201", "202");
    const ConnectionRef held = call("207", "208");
    ok(model.answerCall({held.callId, "208"}));
    // Frees 207 from its connected state, leaving it held in call 2, alerting in call 3 and
    // connected in call 4.
    ok(model.holdCall(held));
    call("210", "207");
    call("207", "209");
    call("202", "210");
    call("211", "201");
    // Leaves out 202, 208 and 210, so the calls also contain parties that a resolution must never
    // pick.
    const DevicePermission mine = [](std::string_view d) {
        return d == "200" || d == "201" || d == "207" || d == "209" || d == "211";
    };
    const std::optional<std::string> none;
    struct Case {
        const char* name;
        // Holds the call ID, the device ID and a flag for a dynamic device; none stands for a part
        // left out.
        PartialConnection named;
        ActsOn service;
        // A case sets either this or the error, never both.
        std::optional<ConnectionRef> resolved;
        std::optional<CstaError> error;
    };
    // Device 207 shows the rule: answering picks call 3, holding and clearing pick call 4,
    // retrieving picks call 2, and a snapshot, which accepts any state, cannot choose and is
    // refused. Permission is judged by device, so 202 gives notPermitted. If both parts are given
    // and the device is permitted, they are returned without a look at the call: 5/201 comes back
    // although 201 is not in call 5.
    const Case cases[] = {
        // The device only: its calls, by the state the service needs.
        {"answer: the ringing call beside a held and a connected one",
         {none, "207"},
         ActsOn::alerting,
         ConnectionRef{"3", "207"},
         {}},
        {"hold: the connected call", {none, "207"}, ActsOn::connected, ConnectionRef{"4", "207"}, {}},
        {"retrieve: the held call", {none, "207"}, ActsOn::held, ConnectionRef{"2", "207"}, {}},
        {"clear: the connected call before the ringing one",
         {none, "207"},
         ActsOn::clearable,
         ConnectionRef{"4", "207"},
         {}},
        {"snapshot: a device in several calls is ambiguous",
         {none, "207"},
         ActsOn::anyConnection,
         {},
         errors::invalidConnection()},
        {"clear with nothing connected: the initiated or alerting call",
         {none, "209"},
         ActsOn::clearable,
         ConnectionRef{"4", "209"},
         {}},
        {"hold: nothing connected", {none, "209"}, ActsOn::connected, {}, errors::invalidConnection()},
        {"device in no call", {none, "200"}, ActsOn::clearable, {}, errors::invalidConnection()},
        {"another user's device", {none, "202"}, ActsOn::clearable, {}, errors::notPermitted()},
        // The call only: the user's connections in it.
        {"call with one of mine", {"1", none}, ActsOn::clearable, ConnectionRef{"1", "201"}, {}},
        {"call with one of mine beside a stranger", {"2", none}, ActsOn::held, ConnectionRef{"2", "207"}, {}},
        {"internal call: answer takes the ringing party", {"4", none}, ActsOn::alerting, ConnectionRef{"4", "209"}, {}},
        {"internal call: clear takes the connected party",
         {"4", none},
         ActsOn::clearable,
         ConnectionRef{"4", "207"},
         {}},
        {"internal call: the calling party holds", {"6", none}, ActsOn::connected, ConnectionRef{"6", "211"}, {}},
        {"internal call: snapshot stays ambiguous",
         {"4", none},
         ActsOn::anyConnection,
         {},
         errors::invalidConnection()},
        {"call with none of mine", {"5", none}, ActsOn::clearable, {}, errors::invalidConnection()},
        {"call with none of mine in the state", {"2", none}, ActsOn::alerting, {}, errors::invalidConnection()},
        {"no such call", {"99", none}, ActsOn::clearable, {}, errors::invalidConnection()},
        // Both parts, or neither.
        {"both parts, another user's device", {"1", "202"}, ActsOn::clearable, {}, errors::notPermitted()},
        {"both parts, mine, whatever its state", {"5", "201"}, ActsOn::held, ConnectionRef{"5", "201"}, {}},
        {"neither part", {none, none}, ActsOn::clearable, {}, errors::invalidConnection()},
        {"dynamic device", {"1", none, true}, ActsOn::clearable, {}, errors::invalidConnection()},
    };
    for (const Case& c : cases) {
        const Outcome<ConnectionRef> r = model.resolveConnection(c.named, c.service, mine);
        EXPECT_EQ(r.error, c.error) << c.name;
        if (c.resolved) {
            EXPECT_EQ(r.value, *c.resolved) << c.name;
        }
        if (!r.error) {
            // Holds for every case that resolves, whatever the table expects: the result must
            // belong to a device the user may use.
            EXPECT_TRUE(mine(r.value.deviceId)) << c.name;
        }
    }
}

TEST_F(CallModelTest, TwoConnectedCallsAtOneDeviceStayAmbiguous)
{
    const ConnectionRef first = call("201", "202");
    ok(model.answerCall({first.callId, "202"}));
    const ConnectionRef second = call("210", "201");
    // 201 answers the second call without holding the first, so it is connected in both and
    // neither the state nor the device singles one out.
    ok(model.answerCall({second.callId, "201"}));
    // Permits everything, so that the refusal can come from the ambiguity alone.
    const DevicePermission all = [](std::string_view) { return true; };
    for (const ActsOn service : {ActsOn::connected, ActsOn::clearable}) {
        EXPECT_EQ(model.resolveConnection({std::nullopt, "201"}, service, all).error, errors::invalidConnection());
    }
}

}  // namespace
}  // namespace halvern::test
