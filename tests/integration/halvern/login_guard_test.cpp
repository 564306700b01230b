// What a peer gets before its login: deadlines, small frames, a few frames
// at most, a bounded share of the links where new ones displace old ones;
// and an accept loop that backs off when the process runs out of file
// descriptors.

#include "event_text.h"
#include "login_frame.h"
#include "loopback_link.h"
#include "switch_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace halvern::test {
namespace {

namespace csta = mv::csta;
using namespace std::chrono_literals;

std::string frameOf(std::string_view invokeId, std::string_view body)
{
    const auto length = static_cast<std::uint32_t>(body.size() + 8);
    std::string f;
    for (int shift = 24; shift >= 0; shift -= 8) {
        f.push_back(static_cast<char>((length >> shift) & 0xff));
    }
    f.append(invokeId);
    f.append(body);
    return f;
}

struct EarlyInput {
    const char* name;
    std::string bytes;
};
void PrintTo(const EarlyInput& c, std::ostream* os) { *os << c.name; }

class BeforeLogin : public ::testing::TestWithParam<EarlyInput> {};

// With a deadline far off, only the limits on early frames end these links.
TEST_P(BeforeLogin, AFloodOrALargeFrameEndsTheLinkAndOthersGoOn)
{
    RunningSwitch sw(baseConfig().server("login_timeout_ms", 600000));
    LoopbackLink flood("127.0.0.1", sw.port());
    ASSERT_TRUE(flood.connected());
    flood.send(GetParam().bytes);
    EXPECT_TRUE(flood.closedWithin(20s));
    auto good = sw.user();
    EXPECT_NO_THROW(good->monitor("201"));
}

std::string repeated(const std::string& frame, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += frame;
    }
    return out;
}

const std::string kNs = std::string(csta::kCstaNamespace);

INSTANTIATE_TEST_SUITE_P(
    Halvern, BeforeLogin,
    ::testing::Values(
        EarlyInput{"EventNumberedFrames",
                   repeated(frameOf("9999", "<CallClearedEvent xmlns=\"" + kNs +
                                                "\"><monitorCrossRefID>1</monitorCrossRefID></CallClearedEvent>"),
                            40)},
        EarlyInput{"ResponseFrames", repeated(frameOf("0001", "<SystemStatusResponse xmlns=\"" + kNs + "\"/>"), 40)},
        EarlyInput{"ResponsesNumbered9999",
                   repeated(frameOf("9999", "<SystemStatusResponse xmlns=\"" + kNs + "\"/>"), 40)},
        EarlyInput{"RequestsBeforeTheSession",
                   repeated(frameOf("0002", "<MonitorStart xmlns=\"" + kNs +
                                                "\"><monitorObject><deviceObject>201</deviceObject>"
                                                "</monitorObject></MonitorStart>"),
                            40)},
        EarlyInput{"LargeFrame", frameOf("0001", "<StartApplicationSession xmlns=\"" + kNs + "\">" +
                                                     std::string(40000, ' ') + "</StartApplicationSession>")},
        // Above the default login_frame_bytes, though below what it was (16 KiB).
        EarlyInput{"FrameAboveTheLoginLimit",
                   frameOf("0001", "<StartApplicationSession xmlns=\"" + kNs + "\">" + std::string(9000, ' ') +
                                       "</StartApplicationSession>")},
        EarlyInput{"NoRootElement", frameOf("0001", "<!-- a comment, and then -- nothing < of XML")}),
    [](const auto& p) { return std::string(p.param.name); });

// Before its login a link's requests are refused from their root element:
// one broken past its start tag gets the same refusal as a sound one (read
// in full, it would end the link), and the link may still log in.
TEST(BeforeLoginRefusal, RequestsAreRefusedUnreadAndTheLoginStillWorks)
{
    RunningSwitch sw(baseConfig().server("login_timeout_ms", 600000));
    auto c = sw.connect();
    const std::string monitorStart = "<MonitorStart xmlns=\"" + kNs + "\"><monitorObject>";
    const std::string refusal = "<stateIncompatibility>invalidObjectState</stateIncompatibility>";
    for (const std::string& body :
         {monitorStart + "<deviceObject>201</deviceObject></monitorObject></MonitorStart>",
          monitorStart + "<deviceObject>201</monitorObject>",
          "<?xml version=\"1.0\"?><!-- x --><s:MakeCall xmlns:s=\"" + kNs + "\"><callingDevice>201</callingDevice>"}) {
        const std::string answer = c->exchangeRaw(7, body);
        EXPECT_NE(answer.find(refusal), std::string::npos) << body << " -> " << answer;
    }
    EXPECT_FALSE(c->closed());
    c->login("alice", userPassword());
    EXPECT_NO_THROW(c->monitor("201"));
}

// Guesses for one name from ever new addresses do not reset the name's
// delay: after eight of them, the next guess from yet another address waits
// (two seconds), while a login for another name from a clean address, sent
// after it, is answered first.
TEST(LoginThrottle, ANamesFailuresSurviveAddressRotation)
{
    RunningSwitch sw(baseConfig().server("login_timeout_ms", 600000));
    const auto from = [](int i) { return "127.6.0." + std::to_string(i); };
    for (int i = 1; i <= 8; ++i) {
        LoopbackLink guess(from(i), sw.port());
        if (!guess.connected()) {
            GTEST_SKIP() << "this host does not let a client bind to " << from(i);
        }
        ASSERT_TRUE(guess.send(loginFrame("alice", "wrong")));
        ASSERT_TRUE(guess.answered(30s));
    }
    LoopbackLink next(from(100), sw.port());
    LoopbackLink clean(from(101), sw.port());
    ASSERT_TRUE(next.connected() && clean.connected());
    ASSERT_TRUE(next.send(loginFrame("alice", "wrong")));
    ASSERT_TRUE(clean.send(loginFrame("nobody", "wrong")));
    EXPECT_TRUE(clean.answered(30s));
    EXPECT_FALSE(next.answered(0ms)) << "the name's delay was reset by a new address";
    EXPECT_TRUE(next.answered(30s));
}

TEST(LoginDeadline, LinksThatNeverLogInAreClosedAndTheirPlacesFreed)
{
    // Two links awaiting login fill this switch (max_sessions 1: four links in all).
    RunningSwitch sw(baseConfig()
                         .server("max_sessions", 1)
                         .server("max_connections", 2)
                         .server("max_login_links_per_address", 2)
                         .server("login_timeout_ms", 300));
    LoopbackLink idle("127.0.0.2", sw.port());
    LoopbackLink slow("127.0.0.3", sw.port());
    ASSERT_TRUE(idle.connected() && slow.connected());
    slow.send(std::string("\0\0", 2));  // half a frame header, then nothing
    EXPECT_TRUE(idle.closedWithin(20s));
    EXPECT_TRUE(slow.closedWithin(20s));
    auto good = sw.user();
    EXPECT_NO_THROW(good->monitor("201"));
}

TEST(LoginDeadline, StandsStillWhileALoginIsCheckedOrItsRefusalDelayed)
{
    // Each refusal is answered later than the deadline; the link stays.
    RunningSwitch sw(baseConfig().server("login_timeout_ms", 200));
    auto c = sw.connect();
    for (int i = 0; i < 3; ++i) {
        auto refused = c->startSession("alice", "wrong" + std::to_string(i));
        ASSERT_TRUE(std::holds_alternative<csta::StartApplicationSessionNegResponse>(refused)) << describe(refused);
    }
    auto accepted = c->startSession("alice", userPassword());
    EXPECT_TRUE(std::holds_alternative<csta::StartApplicationSessionPosResponse>(accepted)) << describe(accepted);
}

TEST(LoginDeadline, ATrustedLinkLogsInByAnsweringTheFirstSystemStatus)
{
    RunningSwitch sw(baseConfig()
                         .server("login_timeout_ms", 300)
                         .listener({.kind = "trusted", .peers = {"127.0.0.1"}, .devices = {"201-202"}}));
    auto answering = sw.connect();
    ASSERT_TRUE(answering->next(20s));  // the SystemStatus, which the client answers
    // A peer that never answers is closed at the deadline; the one that did stays.
    LoopbackLink silent("127.0.0.1", sw.port());
    ASSERT_TRUE(silent.connected());
    EXPECT_TRUE(silent.closedWithin(20s));
    EXPECT_NO_THROW(answering->monitor("201"));
}

// Links awaiting their login from many addresses fill their share: each
// newcomer takes the place of the oldest, so a login still gets in.
TEST(ConnectionLimit, HeldLinksFromManyAddressesGiveWayToNewOnes)
{
    RunningSwitch sw(baseConfig()
                         .server("max_login_links", 8)
                         .server("max_login_links_per_address", 2)
                         .server("login_timeout_ms", 600000));
    std::vector<std::unique_ptr<LoopbackLink>> held;
    for (int i = 1; i <= 24; ++i) {
        held.push_back(std::make_unique<LoopbackLink>("127.3.0." + std::to_string(i), sw.port()));
        if (!held.back()->connected()) {
            GTEST_SKIP() << "this host does not let a client bind to 127.3.0." << i;
        }
    }
    EXPECT_TRUE(held.front()->closedWithin(20s));
    auto good = sw.user();
    EXPECT_NO_THROW(good->monitor("201"));
    EXPECT_FALSE(held.back()->closedWithin(0ms));
}

// One address over its part of the share displaces its own oldest link,
// not another address's, and is never locked out.
TEST(ConnectionLimit, AFullAddressMakesRoomFromItsOwnLinks)
{
    RunningSwitch sw(baseConfig().server("max_login_links_per_address", 3).server("login_timeout_ms", 600000));
    LoopbackLink elsewhere("127.0.0.3", sw.port());
    std::vector<std::unique_ptr<LoopbackLink>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<LoopbackLink>("127.0.0.2", sw.port()));
        ASSERT_TRUE(held.back()->connected());
    }
    EXPECT_TRUE(held.front()->closedWithin(20s));
    EXPECT_FALSE(elsewhere.closedWithin(0ms));
    EXPECT_FALSE(held.back()->closedWithin(0ms));
}

// However a link spends its time before its login, it has login_life_ms.
TEST(LoginDeadline, ALinksWholeLifeBeforeItsLoginIsBounded)
{
    RunningSwitch sw(baseConfig().server("login_timeout_ms", 600000).server("login_life_ms", 300));
    LoopbackLink idle("127.0.0.2", sw.port());
    ASSERT_TRUE(idle.connected());
    EXPECT_TRUE(idle.closedWithin(20s));
    auto good = sw.user();
    EXPECT_NO_THROW(good->monitor("201"));
}

// Runs in a child process: a switch whose process may hold only a few file
// descriptors, with more links waiting to be accepted than it can take.
// Exits 0 when accept failures were logged a few times rather than in a
// flood, and a login works once descriptors are free again.
void acceptWhileOutOfDescriptors()
{
    char logPath[] = "/tmp/halvern-accept-XXXXXX";
    const int logFd = ::mkstemp(logPath);
    if (logFd < 0 || ::dup2(logFd, STDERR_FILENO) < 0) {
        std::exit(3);
    }
    const rlimit low{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) {
        std::exit(4);
    }
    {
        RunningSwitch sw(baseConfig().server("login_timeout_ms", 600000));
        // One link first, while descriptors are plenty: the sanitizers check
        // an object's type once per path, through a pipe they cannot open
        // once descriptors run out.
        {
            auto admin = sw.admin();
            sw.connect()->login("alice", userPassword());
            // The switch has finished with that link once it lists no session of alice's.
            auto aliceListed = [&] {
                auto status = admin->admin(admin::Status{});
                for (const auto& s : std::get<admin::StatusReport>(std::get<admin::Response>(status)).sessions) {
                    if (s.user == "alice") {
                        return true;
                    }
                }
                return false;
            };
            for (int i = 0; i < 500 && aliceListed(); ++i) {
                std::this_thread::sleep_for(10ms);
            }
        }
        // Take every descriptor left, then free three for links the
        // switch cannot accept.
        std::vector<int> filler;
        for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY)) {
            filler.push_back(fd);
        }
        if (filler.size() < 3) {
            std::exit(6);
        }
        for (int i = 0; i < 3; ++i) {
            ::close(filler.back());
            filler.pop_back();
        }
        std::vector<std::unique_ptr<LoopbackLink>> links;
        links.reserve(3);
        for (int i = 0; i < 3; ++i) {
            links.push_back(std::make_unique<LoopbackLink>("127.0.0.2", sw.port()));
        }
        std::this_thread::sleep_for(1500ms);
        for (int fd : filler) {
            ::close(fd);
        }
        auto c = sw.connect();
        c->login("alice", userPassword());
    }
    std::ifstream in(logPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::unlink(logPath);
    std::size_t acceptLines = 0;
    for (std::size_t at = text.find("Too many open files"); at != std::string::npos;
         at = text.find("Too many open files", at + 1)) {
        ++acceptLines;
    }
    std::fprintf(stdout, "accept failures logged: %zu\n", acceptLines);
    std::exit(acceptLines >= 1 && acceptLines <= 5 ? 0 : 5);
}

TEST(AcceptDeathTest, OutOfFileDescriptorsBacksOffLogsOnceAndResumes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(acceptWhileOutOfDescriptors(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace halvern::test
