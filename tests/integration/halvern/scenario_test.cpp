// Each call scenario, played over real sockets, checked event by event at
// every monitor of every device involved.

#include "event_text.h"
#include "switch_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <vector>

namespace halvern::test {
namespace {

namespace csta = mv::csta;
using Events = std::map<std::string, std::vector<std::string>>;

// Watches devices through one session and sorts what arrives by device.
class Watcher {
public:
    // Opens one monitor per listed device on a single session. The switch answers a monitor
    // request with a cross reference ID, and that ID becomes the key in devices_, because later
    // events carry the ID and not the name the monitor was asked for. Passing a device twice would
    // give two keys whose lines land in the same list of seen, so each expected line would turn up
    // twice.
    Watcher(std::unique_ptr<CstaClient> client, const std::vector<std::string>& devices) : client_(std::move(client))
    {
        for (const auto& d : devices) {
            devices_[client_->monitor(d)] = d;
        }
    }
    // Everything the switch queued for this session before now arrives
    // before the answer to a request sent now.
    void sync()
    {
        // No monitor has this reference, so the request changes nothing and its answer is dropped;
        // what matters is its place in the stream. Events read while request() waits are queued in
        // the client, so a timeout of zero is enough to empty that queue afterwards.
        client_->request(csta::MonitorStop{"no-such-monitor"});
        while (auto r = client_->next(std::chrono::milliseconds(0))) {
            take(*r);
        }
    }
    // Returns when `total` lines are in or 20 seconds have passed, and reports nothing on a
    // timeout. The caller's comparison of `seen` then shows which lines are missing. Surplus
    // events may still be on their way when it returns, which is why sync() has to follow it.
    void waitFor(std::size_t total)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (count() < total && std::chrono::steady_clock::now() < deadline) {
            // Short waits let the loop look at the deadline again when no event comes; the overrun
            // is at most about one such wait.
            if (auto r = client_->next(std::chrono::milliseconds(200))) {
                take(*r);
            }
        }
    }
    std::size_t count() const
    {
        std::size_t n = 0;
        for (const auto& [d, list] : seen) {
            n += list.size();
        }
        return n;
    }
    // Lines in order of arrival, per device. A device gets a key with its first line, so one that
    // saw nothing is absent here and has to be absent from the expected table too.
    Events seen;

private:
    void take(const Received& r)
    {
        const std::string line = describeEvent(r.message);
        // Looked up with find(), since operator[] would add an empty device for an unknown
        // reference. Messages without event text and those of other monitors are dropped, so they
        // do not count towards waitFor().
        auto it = devices_.find(crossRefOf(r.message));
        if (!line.empty() && it != devices_.end()) {
            seen[it->second].push_back(line);
        }
    }
    std::unique_ptr<CstaClient> client_;
    // From monitor cross reference ID to the device name it was requested for; filled in the
    // constructor and not changed afterwards.
    std::map<std::string, std::string> devices_;
};

// Plays halvernctl-style commands through an admin session.
void play(CstaClient& ctl, const std::string& command)
{
    // Words that a command lacks leave their strings empty: "answer 202" gives verb "answer", a
    // "202", and empty b and c. The ASSERT macros leave this function and not the calling test, so
    // after a failed command the test still plays the following ones.
    std::istringstream in(command);
    std::string verb, a, b, c;
    in >> verb >> a >> b >> c;
    if (verb == "call") {
        auto answer = ctl.request(csta::MakeCall{a, b});
        ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(answer)) << command << ": " << describe(answer);
    } else if (verb == "incoming") {
        // "incoming T1 0301234567 202" becomes the trunk T1, the outside number and the called
        // phone 202, in that order.
        auto answer = ctl.admin(admin::IncomingCall{a, b, c});
        ASSERT_TRUE(std::holds_alternative<admin::Response>(answer)) << command;
    } else {
        // The remaining verbs go to the switch unchanged, so "hold 201" is the action "hold" at
        // phone 201. A misspelt verb is not caught here; it depends on the answer from the switch.
        auto answer = ctl.admin(admin::PhoneAction{a, verb});
        ASSERT_TRUE(std::holds_alternative<admin::Response>(answer)) << command;
    }
}

// One row of the table: the commands are played in order, and `expected` holds the complete list
// of lines for each device that sees an event.
struct Scenario {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> commands;
    Events expected;
};

// GoogleTest finds this through the namespace of Scenario, so the two have to stay together.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class CallScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(CallScenario, EveryMonitorSeesTheSwitchsEventSequence)
{
    // A new switch for each scenario, because the expected lines count on the first call having
    // the ID 1 and the second the ID 2.
    RunningSwitch sw(baseConfig());
    // One session watches every device; a second watches 201 and 202 again,
    // so that two monitors of one device are checked as well.
    Watcher all(sw.admin(), {"201", "202", "203", "204", "205", "206", "207", "T1", "T2"});
    Watcher again(sw.user(), {"201", "202"});
    // Commands go through a third session that has no monitors, so the events queue up in the two
    // watchers' sessions and do not mix with the answers play() reads.
    auto ctl = sw.admin();
    for (const auto& command : GetParam().commands) {
        play(*ctl, command);
    }

    // The number of lines the first watcher has to collect. For
    // InternalCallAnsweredThenCallerHangsUp that is 5 at 201 plus 4 at 202, so 9.
    std::size_t total = 0;
    for (const auto& [d, list] : GetParam().expected) {
        total += list.size();
    }
    // The order matters: waiting for the count lets the expected events arrive, including those of
    // the last command, and sync() then picks up whatever the switch queued beyond them. Without
    // it an extra event could go unnoticed.
    all.waitFor(total);
    all.sync();
    again.sync();

    // Compares the set of devices and the order of lines within each device. The order between
    // events of different devices is not compared.
    EXPECT_EQ(all.seen, GetParam().expected);
    Events expectedAgain;
    // The second watcher should see the same lists, cut down to the devices it monitors. In
    // NoAnswerCallerGivesUp that leaves 201 alone, since 205 is not among its monitors.
    for (const char* d : {"201", "202"}) {
        if (GetParam().expected.count(d)) {
            expectedAgain[d] = GetParam().expected.at(d);
        }
    }
    EXPECT_EQ(again.seen, expectedAgain);
}

// One event reads differently at each end: Delivered for 1/202 says "connected" in the list of the
// caller 201 and "alerting" in that of 202. When a two-party call ends, the side that hangs up
// gets ConnectionCleared with "null", while the other gets it with "connected", followed by
// CallCleared. After a conference or transfer the lines of the second call go over from ID 2 to ID
// 1, also at 203, which has known the call as 2 until then.
const Scenario kScenarios[] = {
    {"InternalCallAnsweredThenCallerHangsUp",
     {"call 201 202", "answer 202", "hangup 201"},
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "Delivered 1/202 @202 connected newCall", "Established 1/202 @202 connected newCall",
        "ConnectionCleared 1/201 @201 null normalClearing"}},
      {"202",
       {"Delivered 1/202 @202 alerting newCall", "Established 1/202 @202 connected newCall",
        "ConnectionCleared 1/201 @201 connected normalClearing", "CallCleared 1/202 @? null normalClearing"}}}},
    {"CalledPartyHangsUp",
     {"call 201 202", "answer 202", "hangup 202"},
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "Delivered 1/202 @202 connected newCall", "Established 1/202 @202 connected newCall",
        "ConnectionCleared 1/202 @202 connected normalClearing", "CallCleared 1/201 @? null normalClearing"}},
      {"202",
       {"Delivered 1/202 @202 alerting newCall", "Established 1/202 @202 connected newCall",
        "ConnectionCleared 1/202 @202 null normalClearing"}}}},
    {"NoAnswerCallerGivesUp",
     {"call 201 205", "hangup 201"},
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "Delivered 1/205 @205 connected newCall", "ConnectionCleared 1/201 @201 null normalClearing"}},
      {"205",
       {"Delivered 1/205 @205 alerting newCall", "ConnectionCleared 1/201 @201 alerting normalClearing",
        "CallCleared 1/205 @? null normalClearing"}}}},
    {"BusyDestination",
     {"call 201 204", "hangup 201"},
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "Failed 1/204 @204 connected busy", "ConnectionCleared 1/201 @201 null normalClearing"}}}},
    {"ForwardedCall",
     {"call 201 206", "answer 207", "hangup 207"},
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "Diverted 1/206 @206 connected callForward", "Delivered 1/207 @207 connected redirected",
        "Established 1/207 @207 connected redirected", "ConnectionCleared 1/207 @207 connected normalClearing",
        "CallCleared 1/201 @? null normalClearing"}},
      {"206", {"Diverted 1/206 @206 null callForward"}},
      {"207",
       {"Delivered 1/207 @207 alerting redirected", "Established 1/207 @207 connected redirected",
        "ConnectionCleared 1/207 @207 null normalClearing"}}}},
    {"OutgoingExternalCall",
     {"call 201 0301234567", "answer T1", "hangup 201"},
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "NetworkReached 1/T1 @T1 connected normal", "Delivered 1/T1 @0301234567 connected newCall",
        "Established 1/T1 @0301234567 connected newCall", "ConnectionCleared 1/201 @201 null normalClearing"}},
      {"T1",
       {"NetworkReached 1/T1 @T1 initiated normal", "Delivered 1/T1 @0301234567 alerting newCall",
        "Established 1/T1 @0301234567 connected newCall", "ConnectionCleared 1/201 @201 connected normalClearing",
        "CallCleared 1/T1 @? null normalClearing"}}}},
    {"IncomingExternalCallFarEndHangsUp",
     {"incoming T1 0301234567 202", "answer 202", "hangup T1"},
     {{"T1",
       {"Delivered 1/202 @202 connected newCall", "Established 1/202 @202 connected newCall",
        "ConnectionCleared 1/T1 @0301234567 null normalClearing"}},
      {"202",
       {"Delivered 1/202 @202 alerting newCall", "Established 1/202 @202 connected newCall",
        "ConnectionCleared 1/T1 @0301234567 connected normalClearing", "CallCleared 1/202 @? null normalClearing"}}}},
    {"HoldAndRetrieve",
     {"call 201 202", "answer 202", "hold 201", "retrieve 201", "hangup 202"},
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "Delivered 1/202 @202 connected newCall", "Established 1/202 @202 connected newCall",
        "Held 1/201 @201 hold normal", "Retrieved 1/201 @201 connected normal",
        "ConnectionCleared 1/202 @202 connected normalClearing", "CallCleared 1/201 @? null normalClearing"}},
      {"202",
       {"Delivered 1/202 @202 alerting newCall", "Established 1/202 @202 connected newCall",
        "Held 1/201 @201 connected normal", "Retrieved 1/201 @201 connected normal",
        "ConnectionCleared 1/202 @202 null normalClearing"}}}},
    {"ConferenceThenOnePartyLeaves",
     {"call 201 202", "answer 202", "hold 201", "call 201 203", "answer 203", "conference 201", "hangup 203"},
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "Delivered 1/202 @202 connected newCall", "Established 1/202 @202 connected newCall",
        "Held 1/201 @201 hold normal", "ServiceInitiated 2/201 @201 initiated makeCall",
        "Originated 2/201 @201 connected makeCall", "Delivered 2/203 @203 connected newCall",
        "Established 2/203 @203 connected newCall", "Conferenced 1/201 @201 connected conferenceCall",
        "ConnectionCleared 1/203 @203 connected normalClearing"}},
      {"202",
       {"Delivered 1/202 @202 alerting newCall", "Established 1/202 @202 connected newCall",
        "Held 1/201 @201 connected normal", "Conferenced 1/202 @201 connected conferenceCall",
        "ConnectionCleared 1/203 @203 connected normalClearing"}},
      {"203",
       {"Delivered 2/203 @203 alerting newCall", "Established 2/203 @203 connected newCall",
        "Conferenced 1/201 @201 connected conferenceCall", "ConnectionCleared 1/203 @203 null normalClearing"}}}},
    {"TransferLeavesTheOtherTwoConnected",
     {"call 201 202", "answer 202", "hold 201", "call 201 203", "answer 203", "transfer 201", "hangup 202"},
     {{"201",
       {"ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
        "Delivered 1/202 @202 connected newCall", "Established 1/202 @202 connected newCall",
        "Held 1/201 @201 hold normal", "ServiceInitiated 2/201 @201 initiated makeCall",
        "Originated 2/201 @201 connected makeCall", "Delivered 2/203 @203 connected newCall",
        "Established 2/203 @203 connected newCall", "Transferred 1/201 @201 null transfer"}},
      {"202",
       {"Delivered 1/202 @202 alerting newCall", "Established 1/202 @202 connected newCall",
        "Held 1/201 @201 connected normal", "Transferred 1/202 @201 connected transfer",
        "ConnectionCleared 1/202 @202 null normalClearing"}},
      {"203",
       {"Delivered 2/203 @203 alerting newCall", "Established 2/203 @203 connected newCall",
        "Transferred 1/201 @201 connected transfer", "ConnectionCleared 1/202 @202 connected normalClearing",
        "CallCleared 1/203 @? null normalClearing"}}}},
};

// The lambda turns each row's name into the test name, so a failure shows the scenario instead of
// an index.
INSTANTIATE_TEST_SUITE_P(Halvern, CallScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& p) { return std::string(p.param.name); });

// The text lines of the table leave out most of a Conferenced event, so this test looks at its
// fields. It watches from 202, which took part in the first call and had no share in the second.
TEST(CallScenarioDetails, ConferencedCarriesTheFullConnectionList)
{
    RunningSwitch sw(baseConfig());
    auto watch = sw.user();
    const std::string ref = watch->monitor("202");
    auto ctl = sw.admin();
    for (const char* c :
         {"call 201 202", "answer 202", "hold 201", "call 201 0301234567", "answer T1", "conference 201"}) {
        play(*ctl, c);
    }
    std::optional<csta::ConferencedEvent> conferenced;
    // Passes over the events that lead up to the conference, such as Delivered, Established and
    // Held. The 20 seconds apply to each wait, not to the whole loop.
    while (!conferenced) {
        auto r = watch->next(std::chrono::seconds(20));
        ASSERT_TRUE(r) << "no Conferenced event";
        if (auto* e = std::get_if<csta::ConferencedEvent>(&r->message)) {
            // Copied, because `e` points into `r`, which is gone at the end of this round.
            conferenced = *e;
        }
    }
    EXPECT_EQ(conferenced->monitorCrossRefID, ref);
    // From 202's point of view the primary old call is its own connection in call 1; the secondary
    // one is that of 201, the phone that joined the calls, in call 2.
    EXPECT_EQ(conferenced->primaryOldCall, (csta::ConnectionID{"1", "202", false}));
    EXPECT_EQ(conferenced->secondaryOldCall, (csta::ConnectionID{"2", "201", false}));
    // The added party is named by its outside number, while the connections below name it by the
    // trunk, T1.
    EXPECT_EQ(conferenced->addedParty, csta::EventDevice::known("0301234567"));
    // An ASSERT, since the checks below index up to list[2].
    ASSERT_EQ(conferenced->conferenceConnections.size(), 3u);
    const auto& list = conferenced->conferenceConnections;
    EXPECT_EQ(list[0].newConnection, (csta::ConnectionID{"1", "201", false}));
    EXPECT_EQ(list[0].endpoint, std::optional<std::string>("201"));
    EXPECT_EQ(list[1].newConnection, (csta::ConnectionID{"1", "202", false}));
    // The trunk moves between calls: its connection was 2/T1 and becomes 1/T1, as call 2 is merged
    // into call 1.
    EXPECT_EQ(list[2].newConnection, (csta::ConnectionID{"1", "T1", false}));
    EXPECT_EQ(list[2].oldConnection, (csta::ConnectionID{"2", "T1", false}));
    EXPECT_EQ(list[2].endpoint, std::optional<std::string>("0301234567"));
}

TEST(CallScenarioDetails, TrunkWithoutCallerNumberShowsTheCallerAsNotKnown)
{
    RunningSwitch sw(baseConfig());
    auto watch = sw.user();
    watch->monitor("203");
    auto ctl = sw.admin();
    // The command does give a number, yet the event has to show the caller as not known. The same
    // command at T1 shows the number, as IncomingExternalCallFarEndHangsUp expects.
    play(*ctl, "incoming T2 0301234567 203");
    auto r = watch->next(std::chrono::seconds(20));
    ASSERT_TRUE(r);
    auto* delivered = std::get_if<csta::DeliveredEvent>(&r->message);
    ASSERT_NE(delivered, nullptr) << describe(r->message);
    EXPECT_EQ(delivered->callingDevice.form, csta::DeviceForm::notKnown);
    EXPECT_EQ(delivered->calledDevice, csta::EventDevice::known("203"));
    EXPECT_EQ(delivered->localConnectionInfo, csta::LocalConnectionState::alerting);
}

// No answer or hangup command is played here; both have to come from the phone's own settings. The
// session that makes the call also holds the monitor, so events that arrive before the MakeCall
// answer wait in its queue.
TEST(CallScenarioDetails, RobotPhoneAnswersAndHangsUpByItself)
{
    RunningSwitch sw(baseConfig().phone({.device = "208", .answerAfter = 0.05, .hangUpAfter = 0.05}));
    auto watch = sw.user();
    watch->monitor("201");
    watch->request(csta::MakeCall{"201", "208"});
    std::vector<std::string> seen;
    // Runs until a line starts with CallCleared. The empty() test has to come first because back()
    // needs an element, and rfind with position 0 matches at the start of the line and nowhere
    // else.
    while (seen.empty() || seen.back().rfind("CallCleared", 0) != 0) {
        auto r = watch->next(std::chrono::seconds(20));
        ASSERT_TRUE(r) << "call did not end; saw " << seen.size() << " events";
        seen.push_back(describeEvent(r->message));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "ServiceInitiated 1/201 @201 initiated makeCall", "Originated 1/201 @201 connected makeCall",
                        "Delivered 1/208 @208 connected newCall", "Established 1/208 @208 connected newCall",
                        "ConnectionCleared 1/208 @208 connected normalClearing",
                        "CallCleared 1/201 @? null normalClearing"}));
}

}  // namespace
}  // namespace halvern::test
