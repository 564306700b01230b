// Sessions, logins, permissions, broken peers and admin faults, over real
// loopback sockets.

#include "event_text.h"
#include "switch_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <ostream>

namespace halvern::test {
namespace {

namespace csta = mv::csta;
using namespace std::chrono_literals;

// Builds one frame: four length bytes, highest first, then the invoke ID and the body. The length
// counts the whole frame, so a 4-byte body gives 4 + 8 = 12 and the bytes 0, 0, 0, 12. The 8
// assumes an invoke ID of four characters; its content is not checked, which lets tests send
// "00x1".
std::string frameOf(std::string_view invokeId, std::string_view body)
{
    const std::uint32_t length = static_cast<std::uint32_t>(body.size() + 8);
    std::string f;
    // The cast to char keeps the low eight bits, so the shifted values need no mask.
    f.push_back(static_cast<char>(length >> 24));
    f.push_back(static_cast<char>(length >> 16));
    f.push_back(static_cast<char>(length >> 8));
    f.push_back(static_cast<char>(length));
    f.append(invokeId);
    f.append(body);
    return f;
}

// Fills in a login request without sending it, so that a test can spoil one part of it first. With
// the default `api` and a valid user and password it is the request that the refusal cases start
// from.
csta::StartApplicationSession startRequest(std::string user, const std::string& password, std::string api = "MV1-2")
{
    csta::StartApplicationSession s;
    s.applicationID = "MIRVA Sample";
    s.login = csta::LoginInfo{std::move(user), csta::SecretString(password), std::move(api)};
    s.requestedProtocolVersions = {std::string(csta::kCstaNamespace)};
    s.requestedSessionDuration = 180;
    return s;
}

// A login request with one thing wrong and the error that the switch has to answer it with.
struct LoginCase {
    const char* name;
    csta::StartApplicationSession request;
    csta::SessionError expected;
};
// Prints the name in place of GoogleTest's byte dump of the whole request.
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class LoginRefusal : public ::testing::TestWithParam<LoginCase> {};

// Uses connect(), which gives a link with no session yet. The second request shows two things: the
// link outlives the refusal, and the refused login has not left a session behind.
TEST_P(LoginRefusal, IsAnsweredWithTheDefinedErrorAndNothingElseIsAccepted)
{
    RunningSwitch sw(baseConfig());
    auto c = sw.connect();
    auto answer = c->request(GetParam().request);
    // Points into `answer`, which therefore has to stay alive and unchanged while `neg` is in use.
    // It is null if the answer is another type of message.
    auto* neg = std::get_if<csta::StartApplicationSessionNegResponse>(&answer);
    ASSERT_NE(neg, nullptr) << describe(answer);
    EXPECT_EQ(neg->definedError, GetParam().expected);
    // Still no session: a monitor request is refused.
    auto refused = c->request(csta::MonitorStart{"201", std::nullopt, std::nullopt});
    EXPECT_TRUE(std::holds_alternative<csta::CSTAErrorCode>(refused)) << describe(refused);
}

// The user and password are valid before the login part is taken out, so its absence is the one
// reason for the refusal.
LoginCase withoutLogin()
{
    auto s = startRequest("alice", userPassword());
    s.login.reset();
    return {"NoLoginExtension", s, csta::SessionError::invalidApplicationInfo};
}
// The given version replaces the supported one instead of joining it, so the switch has nothing to
// fall back on. The case name is fixed, so a second use in the same suite would clash with the
// first.
LoginCase withProtocol(std::string version)
{
    auto s = startRequest("alice", userPassword());
    s.requestedProtocolVersions = {std::move(version)};
    return {"UnsupportedProtocolVersion", s, csta::SessionError::requestedProtocolVersionNotSupported};
}

// A wrong password, an unknown user and an empty password expect the same error, so the answer
// does not tell a client whether the user name exists. The cases for the API version and the
// protocol version carry a good password and expect errors of their own.
INSTANTIATE_TEST_SUITE_P(
    Halvern, LoginRefusal,
    ::testing::Values(
        LoginCase{"WrongPassword", startRequest("alice", "wrong"), csta::SessionError::invalidApplicationInfo},
        LoginCase{"UnknownUser", startRequest("mallory", userPassword()), csta::SessionError::invalidApplicationInfo},
        LoginCase{"EmptyPassword", startRequest("alice", ""), csta::SessionError::invalidApplicationInfo},
        LoginCase{"WrongApiVersion", startRequest("alice", userPassword(), "MV0-9"),
                  csta::SessionError::nonSupportedApplicationContext},
        withoutLogin(), withProtocol("http://www.ecma-international.org/standards/ecma-323/csta/ed3")),
    [](const auto& p) { return std::string(p.param.name); });

// Both attempts use the same CstaClient without connecting again, so this also covers that a
// refusal does not close the link.
TEST(Login, ALaterAttemptOnTheSameLinkCanSucceed)
{
    RunningSwitch sw(baseConfig());
    auto c = sw.connect();
    auto first = c->startSession("alice", "wrong");
    ASSERT_TRUE(std::holds_alternative<csta::StartApplicationSessionNegResponse>(first));
    auto second = c->startSession("alice", userPassword());
    EXPECT_TRUE(std::holds_alternative<csta::StartApplicationSessionPosResponse>(second)) << describe(second);
}

TEST(Login, RepeatedFailuresAreSlowedWithoutHoldingUpOtherLogins)
{
    RunningSwitch sw(baseConfig());
    // Failures count per address and name, also across connections.
    for (int i = 0; i < 4; ++i) {
        // The client is a temporary that is gone at the end of the statement, so "guess0" to
        // "guess3" each come over a new connection. The four failures therefore have to be
        // remembered apart from the link they came on.
        ASSERT_TRUE(std::holds_alternative<csta::StartApplicationSessionNegResponse>(
            sw.connect()->startSession("admin", "guess" + std::to_string(i))));
    }
    // Declared before the future on purpose: the destructor of a future from std::async waits for
    // its task, and locals are destroyed in reverse order, so this client outlives the thread that
    // uses it even if the test ends early.
    auto attacker = sw.connect();
    // The fifth guess is held back for seconds before its check; another
    // user's good login from the same address meanwhile is not.
    auto slow = std::async(std::launch::async, [&] { return attacker->startSession("admin", "guess-again"); });
    auto good = sw.connect();
    good->login("alice", userPassword());
    // A wait of zero just asks for the state. It has to come after alice's login: a guess that is
    // still unanswered at this point shows that her login did not queue behind it.
    EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout);
    // get() blocks until the delayed check is done. The delay must not change the result, which is
    // still a refusal.
    EXPECT_TRUE(std::holds_alternative<csta::StartApplicationSessionNegResponse>(slow.get()));
}

TEST(Login, SessionLimitIsEnforced)
{
    // With a limit of 2, `a` and `b` take both places. The link `c` is open as well but has no
    // session, and its login is the one to be refused.
    RunningSwitch sw(baseConfig().server("max_sessions", 2));
    auto a = sw.user();
    auto b = sw.user();
    auto c = sw.connect();
    auto answer = c->startSession("alice", userPassword());
    auto* neg = std::get_if<csta::StartApplicationSessionNegResponse>(&answer);
    ASSERT_NE(neg, nullptr) << describe(answer);
    EXPECT_EQ(neg->definedError, csta::SessionError::sessionLimitReached);
    a->request(csta::StopApplicationSession{a->sessionId(), csta::SessionEndReason::normal});
    // The retry waits until the link of `a` has closed, so that it does not race with the switch
    // ending that session.
    ASSERT_TRUE(a->waitClosed(20s));
    auto retry = c->startSession("alice", userPassword());
    EXPECT_TRUE(std::holds_alternative<csta::StartApplicationSessionPosResponse>(retry)) << describe(retry);
}

// One user's sessions are bounded; the refusal comes only after a good
// password, and other users still get in.
TEST(Login, SessionsPerUserAreBounded)
{
    RunningSwitch sw(baseConfig().server("max_sessions_per_user", 2));
    auto a = sw.user();
    auto b = sw.user();
    auto c = sw.connect();
    // Sent while alice already has her two sessions. The expected error is the one for bad
    // credentials, so someone without the password does not learn that the user is at the limit.
    auto wrong = c->startSession("alice", "wrong");
    auto* refused = std::get_if<csta::StartApplicationSessionNegResponse>(&wrong);
    ASSERT_NE(refused, nullptr) << describe(wrong);
    EXPECT_EQ(refused->definedError, csta::SessionError::invalidApplicationInfo);
    auto third = c->startSession("alice", userPassword());
    auto* neg = std::get_if<csta::StartApplicationSessionNegResponse>(&third);
    ASSERT_NE(neg, nullptr) << describe(third);
    EXPECT_EQ(neg->definedError, csta::SessionError::sessionLimitReached);
    // Logs in while alice is at her limit and keeps the session open, which shows that the bound
    // applies to one user and not to the switch as a whole.
    auto other = sw.admin();  // another user is not held back
    a->request(csta::StopApplicationSession{a->sessionId(), csta::SessionEndReason::normal});
    ASSERT_TRUE(a->waitClosed(20s));
    auto retry = c->startSession("alice", userPassword());
    EXPECT_TRUE(std::holds_alternative<csta::StartApplicationSessionPosResponse>(retry)) << describe(retry);
}

// A request that names a device outside alice's list. The field is the general message type, so
// different services can share one test.
struct PermissionCase {
    const char* name;
    csta::Message request;
};
void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

class Permission : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(Permission, DeviceOutsideTheUsersListIsASecurityError)
{
    RunningSwitch sw(baseConfig());
    auto ctl = sw.admin();
    // The first call of a new switch has the ID 1, so 1/250 and 1/251 in the cases below are real
    // connections. The refusal then has to come from the permission check and not from an unknown
    // ID.
    ctl->request(csta::MakeCall{"250", "251"});  // a call at devices alice may not touch
    auto alice = sw.user();
    auto answer = alice->request(GetParam().request);
    auto* error = std::get_if<csta::CSTAErrorCode>(&answer);
    ASSERT_NE(error, nullptr) << describe(answer);
    EXPECT_EQ(error->category, csta::ErrorCategory::security);
}

// In the MakeCall case the calling phone 250 is the forbidden one, while 201 is allowed. The
// ConferenceCall case names 2/250 although no second call was made, so it expects the permission
// check to come before the lookup of the call.
INSTANTIATE_TEST_SUITE_P(
    Halvern, Permission,
    ::testing::Values(PermissionCase{"MonitorStart", csta::MonitorStart{"250", std::nullopt, std::nullopt}},
                      PermissionCase{"MakeCall", csta::MakeCall{"250", "201"}},
                      PermissionCase{"ClearConnection", csta::ClearConnection{{"1", "250", false}}},
                      PermissionCase{"AnswerCall", csta::AnswerCall{{"1", "251", false}}},
                      PermissionCase{"ConferenceCall", csta::ConferenceCall{{"1", "250", false}, {"2", "250", false}}}),
    [](const auto& p) { return std::string(p.param.name); });

// Alice has a valid session, and asking for the status changes nothing, yet the request is refused
// with the same error category as a forbidden device.
TEST(Permission, AdminOperationsNeedAnAdmin)
{
    RunningSwitch sw(baseConfig());
    auto alice = sw.user();
    auto answer = alice->admin(admin::Status{});
    auto* error = std::get_if<csta::CSTAErrorCode>(&answer);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->category, csta::ErrorCategory::security);
}

TEST(Requests, StateAndIdentifierErrorsComeBackAsCstaErrors)
{
    RunningSwitch sw(baseConfig());
    auto alice = sw.user();
    // Sets the state that the cases rely on: call 1 has 201 as the connected caller and 202 still
    // ringing.
    auto made = alice->request(csta::MakeCall{"201", "202"});
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(made));
    struct Case {
        csta::Message request;
        csta::ErrorCategory category;
        std::string reason;
    };
    // Call 1 explains the state errors: 201 placed the call and has nothing to answer, and 202 is
    // still alerting and cannot hold. The other cases name things that do not exist or do not fit,
    // such as call 77, or the trunk T1 as the calling phone. As each request is refused, none of
    // them alters the state for the next.
    const Case cases[] = {
        {csta::AnswerCall{{"1", "201", false}}, csta::ErrorCategory::stateIncompatibility, "invalidObjectState"},
        {csta::HoldCall{{"1", "202", false}, std::nullopt}, csta::ErrorCategory::stateIncompatibility,
         "invalidObjectState"},
        {csta::ClearConnection{{"77", "201", false}}, csta::ErrorCategory::operation, "invalidConnectionID"},
        // A device-only ConnectionID of a device in no call names nothing.
        {csta::ClearConnection{{std::nullopt, "203", false}}, csta::ErrorCategory::operation, "invalidConnectionID"},
        {csta::MakeCall{"201", "555"}, csta::ErrorCategory::operation, "invalidCalledDevice"},
        {csta::MakeCall{"T1", "202"}, csta::ErrorCategory::operation, "invalidCallingDevice"},
        {csta::MonitorStop{"999"}, csta::ErrorCategory::operation, "invalidCrossRefID"},
    };
    for (const Case& c : cases) {
        auto answer = alice->request(c.request);
        auto* error = std::get_if<csta::CSTAErrorCode>(&answer);
        // An ASSERT, because the checks below read through the pointer. The message name tells
        // which row of the table failed.
        ASSERT_NE(error, nullptr) << csta::messageName(c.request) << ": " << describe(answer);
        EXPECT_EQ(error->category, c.category) << csta::messageName(c.request);
        EXPECT_EQ(error->reason.text(), c.reason) << csta::messageName(c.request);
    }
}

TEST(Requests, UnknownMessageWithRequestInvokeIdGetsGenericError)
{
    RunningSwitch sw(baseConfig());
    auto alice = sw.user();
    alice->sendRaw(frameOf("0042", "<FrobnicateDevice xmlns=\"http://www.ecma-international.org/standards/"
                                   "ecma-323/csta/ed4\"><device>201</device></FrobnicateDevice>"));
    // The answer carries invoke ID 42; read it as a request answer would be read.
    alice->sendRaw(frameOf("9999", "<Unknown/>"));  // an unknown event: ignored
    // A valid request, to show that the session survives both unknown messages. The switch handles
    // the earlier frames first, so once this answer is in, the error for frame 42 has arrived too
    // and request() has left it in the queue.
    auto r = alice->request(csta::MonitorStart{"201", std::nullopt, std::nullopt});
    EXPECT_TRUE(std::holds_alternative<csta::MonitorStartResponse>(r)) << describe(r);
    ASSERT_GE(alice->pending(), 1u);
    auto error = alice->next(0ms);
    ASSERT_TRUE(error);
    // The frame carried the digits "0042"; the client reports the ID as a number, without the
    // leading zeros.
    EXPECT_EQ(error->invokeId, 42u);
    auto* e = std::get_if<csta::CSTAErrorCode>(&error->message);
    ASSERT_NE(e, nullptr) << describe(error->message);
    EXPECT_EQ(e->category, csta::ErrorCategory::operation);
    EXPECT_EQ(e->reason, csta::ErrorReason::generic);
}

// Bytes that go onto the link just as they are. They are held in a std::string because some of the
// inputs contain zero bytes.
struct BrokenInput {
    const char* name;
    std::string bytes;
};
void PrintTo(const BrokenInput& c, std::ostream* os) { *os << c.name; }

class BrokenPeer : public ::testing::TestWithParam<BrokenInput> {};

// The broken client logs in first, so there is a session to lose. A second client with a monitor
// is there before the damage, and a third logs in after it.
TEST_P(BrokenPeer, EndsOnlyItsOwnSession)
{
    RunningSwitch sw(baseConfig());
    auto bystander = sw.user();
    bystander->monitor("201");
    auto broken = sw.user();
    broken->sendRaw(GetParam().bytes);
    EXPECT_TRUE(broken->waitClosed(20s));
    // The switch and the other session go on.
    auto r = bystander->request(csta::MakeCall{"201", "202"});
    EXPECT_TRUE(std::holds_alternative<csta::MakeCallResponse>(r)) << describe(r);
    // The monitor set up before the bad input still reports, and ServiceInitiated is the first
    // event of a call at the calling phone.
    auto event = bystander->next(20s);
    ASSERT_TRUE(event);
    EXPECT_TRUE(std::holds_alternative<csta::ServiceInitiatedEvent>(event->message));
    auto late = sw.user();
    EXPECT_NO_THROW(late->monitor("202"));
}

// The explicit lengths are needed because a zero byte would end a plain C string. The first input
// claims 4 bytes, fewer than the 8 of the header; the second claims 0x7f000000, about 2.1 billion.
// Its literal is split so that the last \0 does not take in the digits after it as an octal
// escape. The other three have a correct length, so they get past the framing and fail on the
// invoke ID or the content.
INSTANTIATE_TEST_SUITE_P(
    Halvern, BrokenPeer,
    ::testing::Values(BrokenInput{"LengthBelowHeader", std::string("\0\0\0\4", 4)},
                      BrokenInput{"LengthAboveLimit", std::string("\x7f\0\0\0"
                                                                  "0001",
                                                                  8)},
                      BrokenInput{"NonDigitInvokeId", frameOf("00x1", "<MonitorStart/>")},
                      BrokenInput{"NotXml", frameOf("0001", "<MonitorStart><deviceObject>201</MonitorStart>")},
                      BrokenInput{"BinaryGarbage", frameOf("0001", std::string("\x01\xff\xfe\0", 4))}),
    [](const auto& p) { return std::string(p.param.name); });

// Small socket buffers on both sides fill up quickly, so the output for a client that does not
// read has to pile up in the switch, where the limit of 65536 bytes applies.
TEST(BrokenPeer, PeerThatStopsReadingIsDisconnectedWhileOthersGoOn)
{
    RunningSwitch sw(baseConfig().server("max_queued_output_bytes", 65536).server("socket_buffer_bytes", 4096));
    ClientOptions o = sw.options();
    // Set before the client is constructed from these options, so that the connection starts out
    // with the small buffer.
    o.receiveBufferBytes = 4096;
    CstaClient sleeper(o);
    sleeper.login("alice", userPassword());
    sleeper.monitor("201");
    auto ctl = sw.admin();
    ctl->monitor("202");
    // Calls at 201 produce events for the sleeper, who never reads them.
    bool gone = false;
    // The hangup frees 201 for the next round. The bound of 5000 rounds makes the test fail
    // instead of running forever if the switch never drops the link.
    for (int i = 0; i < 5000 && !gone; ++i) {
        ctl->request(csta::MakeCall{"201", "202"});
        ctl->admin(admin::PhoneAction{"201", "hangup"});
        // This session monitors 202 and gets events for each call as well. They are taken out and
        // dropped here, so that its own queue does not grow with the rounds.
        while (ctl->next(0ms)) {
        }
        // Asks for the status in every twentieth round, at i = 19, 39 and so on, to keep the extra
        // requests few. One remaining session means that just the admin is left.
        if (i % 20 == 19) {
            auto status = ctl->admin(admin::Status{});
            gone = std::get<admin::StatusReport>(std::get<admin::Response>(status)).sessions.size() == 1;
        }
    }
    EXPECT_TRUE(gone) << "the sleeping session was never disconnected";
    auto r = ctl->request(csta::MakeCall{"202", "203"});
    EXPECT_TRUE(std::holds_alternative<csta::MakeCallResponse>(r)) << describe(r);
}

// Both sleepers stay far under their own limit; together they pass the
// budget for all links within a few dozen calls, and the one holding the
// most output goes.
TEST(BrokenPeer, WhenAllOutputPassesItsBudgetTheLinkHoldingMostIsCut)
{
    // The limit for one link is four times the budget for all links together, 1048576 against
    // 262144 bytes. The budget is therefore passed first, and a link that goes was cut because of
    // it.
    RunningSwitch sw(baseConfig()
                         .server("max_queued_output_bytes", 1048576)
                         .server("max_total_queued_output_bytes", 262144)
                         .server("socket_buffer_bytes", 4096));
    ClientOptions o = sw.options();
    o.receiveBufferBytes = 4096;
    CstaClient heavy(o);
    heavy.login("alice", userPassword());
    // Five monitors of one device send each event five times, so this link gathers output about
    // five times as fast as the one with a single monitor.
    for (int i = 0; i < 5; ++i) {
        heavy.monitor("201");
    }
    CstaClient light(o);
    light.login("alice", userPassword());
    light.monitor("201");
    auto ctl = sw.admin();
    ctl->monitor("202");
    // Asks the switch for alice's sessions. The admin session that sends the request is filtered
    // out by its user name, so the count starts at 2.
    auto sleepers = [&] {
        std::vector<admin::StatusReport::Session> alice;
        auto status = ctl->admin(admin::Status{});
        for (const auto& s : std::get<admin::StatusReport>(std::get<admin::Response>(status)).sessions) {
            if (s.user == "alice") {
                alice.push_back(s);
            }
        }
        return alice;
    };
    // The count is checked before each round, so no more calls are made once one link is gone;
    // going on could push the other over the budget as well.
    for (int i = 0; i < 40 && sleepers().size() == 2; ++i) {
        ctl->request(csta::MakeCall{"201", "202"});
        ctl->admin(admin::PhoneAction{"201", "hangup"});
        while (ctl->next(0ms)) {
        }
    }
    const auto left = sleepers();
    ASSERT_EQ(left.size(), 1U) << "no sleeper was disconnected";
    // The number of monitors tells the two apart: 1 is the light client, and 5 would mean that the
    // heavy one was kept.
    EXPECT_EQ(left[0].monitors, 1U) << "the sleeper with less output was cut";
}

TEST(SessionTimer, SessionWithoutKeepAliveIsEndedByTheSwitch)
{
    // The lower bound is set to 1 so that the requested duration of 1 is granted as it is and the
    // test does not have to wait long.
    RunningSwitch sw(baseConfig().server("session_duration_min", 1));
    auto c = sw.connect();
    auto answer = c->startSession("alice", userPassword(), "MV1-2", 1);
    auto* pos = std::get_if<csta::StartApplicationSessionPosResponse>(&answer);
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->actualSessionDuration, 1u);
    // The client sends nothing after the login, so the timer runs out. The switch has to announce
    // the end with a message of its own before it closes the link.
    auto stop = c->next(20s);
    ASSERT_TRUE(stop);
    EXPECT_TRUE(std::holds_alternative<csta::StopApplicationSession>(stop->message)) << describe(stop->message);
    EXPECT_TRUE(c->waitClosed(20s));
}

// The two requests lie outside the range of 30 to 600 on either side: 5 is raised to 30 at login,
// and 86400 is lowered to 600 at the reset. Both are granted with the adjusted value instead of
// being refused.
TEST(SessionTimer, DurationsAreClampedAndResetKeepsTheSessionAlive)
{
    RunningSwitch sw(baseConfig().server("session_duration_min", 30).server("session_duration_max", 600));
    auto c = sw.connect();
    auto answer = c->startSession("alice", userPassword(), "MV1-2", 5);
    ASSERT_EQ(std::get<csta::StartApplicationSessionPosResponse>(answer).actualSessionDuration, 30u);
    auto reset = c->request(csta::ResetApplicationSessionTimer{c->sessionId(), 86400});
    auto* pos = std::get_if<csta::ResetApplicationSessionTimerPosResponse>(&reset);
    ASSERT_NE(pos, nullptr) << describe(reset);
    // The duration is optional in this answer; comparing with a filled optional also fails if it
    // is missing.
    EXPECT_EQ(pos->actualSessionDuration, std::optional<std::uint32_t>(600));
    auto wrong = c->request(csta::ResetApplicationSessionTimer{"not-this-session", 60});
    EXPECT_FALSE(std::holds_alternative<csta::ResetApplicationSessionTimerPosResponse>(wrong));
}

// The positive answer has to reach the client before the link goes down, so the switch may not
// close the connection as soon as it reads the request.
TEST(SessionStop, ClientStopIsAnsweredAndTheLinkCloses)
{
    RunningSwitch sw(baseConfig());
    auto c = sw.user();
    auto answer = c->request(csta::StopApplicationSession{c->sessionId(), csta::SessionEndReason::normal});
    EXPECT_TRUE(std::holds_alternative<csta::StopApplicationSessionPosResponse>(answer)) << describe(answer);
    EXPECT_TRUE(c->waitClosed(20s));
}

TEST(Monitors, SeveralMonitorsPerDeviceAndStopByClient)
{
    RunningSwitch sw(baseConfig());
    auto c = sw.user();
    const std::string first = c->monitor("201");
    const std::string second = c->monitor("201");
    EXPECT_NE(first, second);
    c->request(csta::MakeCall{"201", "202"});
    // Both messages report the same first event of the call, one copy per monitor, in the order in
    // which the monitors were set up.
    auto e1 = c->next(20s);
    auto e2 = c->next(20s);
    ASSERT_TRUE(e1 && e2);
    EXPECT_EQ(crossRefOf(e1->message), first);
    EXPECT_EQ(crossRefOf(e2->message), second);
    auto stopped = c->request(csta::MonitorStop{first});
    EXPECT_TRUE(std::holds_alternative<csta::MonitorStopResponse>(stopped)) << describe(stopped);
    // Empties the queue of events sent while the first monitor was still active. Otherwise one of
    // them could be read as `after` below and make the stopped monitor look alive.
    while (c->next(0ms)) {
    }
    // Causes a new event at 201, which can now carry just the reference of the second monitor.
    c->request(csta::ClearConnection{{"1", "201", false}});
    auto after = c->next(20s);
    ASSERT_TRUE(after);
    EXPECT_EQ(crossRefOf(after->message), second);
}

TEST(Faults, AdminEndsAMonitorAndTheClientIsTold)
{
    RunningSwitch sw(baseConfig());
    auto c = sw.user();
    const std::string ref = c->monitor("201");
    auto ctl = sw.admin();
    auto r = ctl->admin(admin::EndMonitor{ref});
    ASSERT_TRUE(std::holds_alternative<admin::Response>(r));
    // The client did not ask for this: the switch uses MonitorStop as a notice here, with the
    // reference of the monitor that ended.
    auto stop = c->next(20s);
    ASSERT_TRUE(stop);
    auto* ms = std::get_if<csta::MonitorStop>(&stop->message);
    ASSERT_NE(ms, nullptr) << describe(stop->message);
    EXPECT_EQ(ms->monitorCrossRefID, ref);
    // A call at the device that was monitored, to provoke events. With the monitor gone, the
    // status lists none and nothing may be waiting at the client.
    ctl->request(csta::MakeCall{"201", "202"});
    auto status = std::get<admin::StatusReport>(std::get<admin::Response>(ctl->admin(admin::Status{})));
    EXPECT_TRUE(status.monitors.empty());
    c->poll();
    EXPECT_EQ(c->pending(), 0u) << "events still arrive for an ended monitor";
}

TEST(Faults, AdminEndsSessionsAbruptlyOrPolitely)
{
    RunningSwitch sw(baseConfig());
    auto polite = sw.user();
    auto abrupt = sw.user();
    auto ctl = sw.admin();
    // The second field picks the manner: true drops the link, and false, used below, sends
    // StopApplicationSession first and then closes it.
    ASSERT_TRUE(std::holds_alternative<admin::Response>(ctl->admin(admin::EndSession{abrupt->sessionId(), true})));
    EXPECT_TRUE(abrupt->waitClosed(20s));
    ASSERT_TRUE(std::holds_alternative<admin::Response>(ctl->admin(admin::EndSession{polite->sessionId(), false})));
    auto stop = polite->next(20s);
    ASSERT_TRUE(stop);
    EXPECT_TRUE(std::holds_alternative<csta::StopApplicationSession>(stop->message)) << describe(stop->message);
    EXPECT_TRUE(polite->waitClosed(20s));
}

TEST(Faults, NextRequestOfAServiceIsRefusedOnce)
{
    RunningSwitch sw(baseConfig());
    auto ctl = sw.admin();
    // Set by the admin but met by alice, so the fault belongs to the service and not to the
    // session that ordered it. The two strings have to come back as the matching category and
    // reason.
    ASSERT_TRUE(std::holds_alternative<admin::Response>(
        ctl->admin(admin::FailNext{"MakeCall", {"systemResourceAvailability", "resourceBusy"}})));
    auto alice = sw.user();
    auto refused = alice->request(csta::MakeCall{"201", "202"});
    auto* e = std::get_if<csta::CSTAErrorCode>(&refused);
    ASSERT_NE(e, nullptr) << describe(refused);
    EXPECT_EQ(e->category, csta::ErrorCategory::systemResourceAvailability);
    EXPECT_EQ(e->reason, csta::ErrorReason::resourceBusy);
    // The same request again. Its success shows that the fault is used up after one hit and that
    // the refused call did not leave 201 occupied.
    auto next = alice->request(csta::MakeCall{"201", "202"});
    EXPECT_TRUE(std::holds_alternative<csta::MakeCallResponse>(next)) << describe(next);
}

// Alice has no monitor, so the notice has to go to sessions as such and not along with device
// events.
TEST(Faults, SystemStatusReachesEveryOtherSession)
{
    RunningSwitch sw(baseConfig());
    auto alice = sw.user();
    auto ctl = sw.admin();
    ASSERT_TRUE(std::holds_alternative<admin::Response>(ctl->admin(admin::SetSystemStatus{"disabled"})));
    auto status = alice->next(20s);
    ASSERT_TRUE(status);
    auto* s = std::get_if<csta::SystemStatus>(&status->message);
    ASSERT_NE(s, nullptr) << describe(status->message);
    EXPECT_EQ(s->systemStatus, csta::SystemStatusValue::disabled);
    // A status word the switch does not know is refused with an error instead of being passed on.
    auto bad = ctl->admin(admin::SetSystemStatus{"sleepy"});
    EXPECT_TRUE(std::holds_alternative<csta::CSTAErrorCode>(bad));
}

TEST(Faults, HeldEventsArriveLaterInOrder)
{
    RunningSwitch sw(baseConfig());
    auto alice = sw.user();
    alice->monitor("201");
    auto ctl = sw.admin();
    ASSERT_TRUE(std::holds_alternative<admin::Response>(ctl->admin(admin::HoldEvents{300})));
    auto made = alice->request(csta::MakeCall{"201", "202"});
    ASSERT_TRUE(std::holds_alternative<csta::MakeCallResponse>(made));
    // Events are held back but answers are not: MakeCall has been answered by now, while its
    // events must still be missing.
    EXPECT_EQ(alice->pending(), 0u) << "events were not held back";
    std::vector<std::string> seen;
    // Three is the full number for 201 here, since nobody answers 202 and the call stays at
    // Delivered.
    while (seen.size() < 3) {
        auto e = alice->next(20s);
        ASSERT_TRUE(e) << "held events never arrived";
        seen.push_back(describeEvent(e->message));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"ServiceInitiated 1/201 @201 initiated makeCall",
                                              "Originated 1/201 @201 connected makeCall",
                                              "Delivered 1/202 @202 connected newCall"}));
}

TEST(Faults, RemovedDeviceEndsItsCallsAndMonitors)
{
    RunningSwitch sw(baseConfig());
    auto alice = sw.user();
    // Kept to tell which monitor ends: the one at 202 goes with the device, while the one at 201
    // stays.
    const std::string ref202 = alice->monitor("202");
    alice->monitor("201");
    alice->request(csta::MakeCall{"201", "202"});
    auto ctl = sw.admin();
    ASSERT_TRUE(std::holds_alternative<admin::Response>(ctl->admin(admin::RemoveDevice{"202"})));
    std::vector<std::string> seen;
    bool stopped = false;
    // Collects the events of both monitors in one list until the MonitorStop arrives, which has to
    // be the one for 202.
    while (!stopped) {
        auto r = alice->next(20s);
        ASSERT_TRUE(r) << "no MonitorStop";
        if (auto* ms = std::get_if<csta::MonitorStop>(&r->message)) {
            EXPECT_EQ(ms->monitorCrossRefID, ref202);
            stopped = true;
        } else {
            seen.push_back(describeEvent(r->message));
        }
    }
    // 201's monitor sees the removed phone drop out and the call end.
    ASSERT_FALSE(seen.empty());
    // Searched for anywhere in the list, because the events from setting up the call and those of
    // 202's own monitor are mixed in.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "ConnectionCleared 1/202 @202 connected normalClearing"), seen.end());
    // Fixes the order: the call has ended at 201 before the client is told that the monitor of 202
    // is gone.
    EXPECT_EQ(seen.back(), "CallCleared 1/201 @? null normalClearing");
    // The phone has to be gone for new requests as well, both as a device to monitor and as a
    // destination to call.
    auto again = alice->request(csta::MonitorStart{"202", std::nullopt, std::nullopt});
    auto* e = std::get_if<csta::CSTAErrorCode>(&again);
    ASSERT_NE(e, nullptr) << describe(again);
    EXPECT_EQ(e->reason, csta::ErrorReason::invalidDeviceID);
    auto call = alice->request(csta::MakeCall{"201", "202"});
    EXPECT_TRUE(std::holds_alternative<csta::CSTAErrorCode>(call)) << describe(call);
}

TEST(Faults, StatusListsSessionsMonitorsAndCalls)
{
    RunningSwitch sw(baseConfig());
    auto alice = sw.user();
    const std::string ref = alice->monitor("201");
    alice->request(csta::MakeCall{"201", "0301234567"});
    auto ctl = sw.admin();
    auto status = std::get<admin::StatusReport>(std::get<admin::Response>(ctl->admin(admin::Status{})));
    // Two sessions, because the admin that asks for the report is listed along with alice.
    ASSERT_EQ(status.sessions.size(), 2u);
    EXPECT_EQ(status.monitors, (std::vector<admin::StatusReport::Monitor>{{ref, "201", alice->sessionId()}}));
    ASSERT_EQ(status.calls.size(), 1u);
    // The outside party appears under its trunk, T1, with the dialled number beside it, and is
    // still alerting as nothing has answered. The comparison also fixes the order, with the caller
    // first.
    EXPECT_EQ(status.calls[0].parties,
              (std::vector<admin::StatusReport::Party>{{"201", "201", "connected"}, {"T1", "0301234567", "alerting"}}));
}

}  // namespace
}  // namespace halvern::test
