/*
 * Checks that a daemon's settings text turns into the expected values, or is refused with a
 * message naming the culprit. Most tests hand a small TOML text to parseConfig and read the
 * returned Config; one loads the installed file from disk through loadConfig. The device sets and
 * password hashes that the configuration relies on are tested first, by themselves. A table of
 * faulty texts drives one parameterized test, and the last test measures an encoded login frame
 * against the default limit.
 */
#include "config.h"
#include "csta_mapping.h"
#include "device_set.h"
#include "password.h"

#include <gtest/gtest.h>

#include <ostream>

namespace halvern::test {
namespace {

TEST(DeviceSet, RangesMatchOnlyNumbersOfTheirLength)
{
    DeviceSet s;
    s.add("200-299");
    s.add("T1");
    EXPECT_TRUE(s.contains("200"));
    EXPECT_TRUE(s.contains("299"));
    EXPECT_TRUE(s.contains("T1"));
    EXPECT_FALSE(s.contains("300"));
    // As a number this is 200 and would lie in the range, but it has four digits where the range's
    // ends have three, so it must not match.
    EXPECT_FALSE(s.contains("0200"));
    EXPECT_FALSE(s.contains("20"));
    EXPECT_FALSE(s.contains("t1"));
    EXPECT_FALSE(s.contains(""));
}

TEST(DeviceSet, RefusesMalformedEntries)
{
    for (const char* bad : {"299-200", "a-b", "1-", "-5", "", "bad id", "1-99999999"}) {
        DeviceSet s;
        // Each entry gets a fresh set, so a refusal cannot depend on what an earlier entry left
        // behind.
        EXPECT_THROW(s.add(bad), std::invalid_argument) << bad;
    }
}

TEST(Password, HashVerifiesOnlyTheSamePassword)
{
    const std::string h = hashPassword("correct horse");
    // Searching backwards from position 0 can only match at the very start, so this is a
    // starts-with test.
    EXPECT_EQ(h.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(verifyPassword(h, "correct horse"));
    EXPECT_FALSE(verifyPassword(h, "correct hors"));
    // A stored text that is no hash at all must give false; an exception would fail the test.
    EXPECT_FALSE(verifyPassword("garbage", "correct horse"));
}

TEST(Config, DefaultsToOneLoopbackSessionListener)
{
    Config c = parseConfig("");
    ASSERT_EQ(c.listeners.size(), 1u);
    EXPECT_EQ(c.listeners[0].address, "127.0.0.1");
    EXPECT_EQ(c.listeners[0].port, 4744);
    EXPECT_EQ(c.listeners[0].kind, ListenerKind::session);
}

// The configuration the halvern package installs as /etc/halvern/halvernd.toml:
// it must load, listen on loopback only, and let nobody in until the
// administrator adds a user.
TEST(Config, ServiceConfigurationLoadsWithoutUsers)
{
    Config c = loadConfig(HALVERN_CONFIG_DIR "/halvernd.toml");
    EXPECT_TRUE(c.users.empty());
    ASSERT_EQ(c.listeners.size(), 1u);
    EXPECT_EQ(c.listeners[0].address, "127.0.0.1");
    EXPECT_EQ(c.listeners[0].port, 4744);
    EXPECT_FALSE(c.listeners[0].tls);
}

TEST(Config, ReadsUsersPhonesAndRoutes)
{
    // The route names trunk T1 before the trunk's own table appears, so references may only be
    // checked once the whole text is read.
    Config c = parseConfig(R"(
[[user]]
name = "demo"
password_hash = "$argon2id$v=19$m=65536,t=2,p=1$abc$def"
devices = ["200-299", "T1"]
[dial_plan]
internal = "200-299"
[[dial_plan.route]]
prefix = "0"
trunk = "T1"
[[trunk]]
id = "T1"
passes_caller_number = false
far_end = { answer_after = 3 }
[[phone]]
device = "203"
answer_after = 2.5
)");
    const UserConfig* u = c.findUser("demo");
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(u->devices.contains("250"));
    EXPECT_TRUE(u->devices.contains("T1"));
    EXPECT_FALSE(u->admin);
    ASSERT_NE(c.findTrunk("T1"), nullptr);
    EXPECT_FALSE(c.findTrunk("T1")->passesCallerNumber);
    EXPECT_DOUBLE_EQ(c.findTrunk("T1")->farEnd.answerAfter->count(), 3.0);
    EXPECT_DOUBLE_EQ(c.findPhone("203")->answerAfter->count(), 2.5);
}

TEST(Config, LoginLimitsDefaultAndFollowTheFrameAndSessionLimits)
{
    const Config defaults = parseConfig("");
    EXPECT_EQ(defaults.limits.loginTimeoutMs, 5000u);
    EXPECT_EQ(defaults.limits.loginLifeMs, 30000u);
    // With no max_connections given, the limit is the sum of the session and login link limits.
    EXPECT_EQ(defaults.limits.connectionLimit(), defaults.limits.maxSessions + defaults.limits.maxLoginLinks);
    // A small max_frame_bytes takes the login frame limit down with it.
    const Config small = parseConfig("[server]\nmax_frame_bytes=4096\nmax_sessions=10");
    // Only an unset login frame limit is lowered this way; one set explicitly above
    // max_frame_bytes is refused, as LoginFrameAboveFrameLimit below shows.
    EXPECT_EQ(small.limits.loginFrameBytes, 4096u);
    EXPECT_EQ(small.limits.connectionLimit(), 10u + defaults.limits.maxLoginLinks);
    const Config set = parseConfig("[server]\nlogin_timeout_ms=750\nmax_connections=40\nlogin_life_ms=900\n"
                                   "max_login_links=12\nmax_login_links_per_address=3\nmax_queued_logins=9\n"
                                   "login_frame_bytes=2048\nmax_sessions_per_user=5");
    EXPECT_EQ(set.limits.loginLifeMs, 900u);
    EXPECT_EQ(set.limits.maxLoginLinks, 12u);
    EXPECT_EQ(set.limits.loginTimeoutMs, 750u);
    // An explicit max_connections replaces the sum: 40 holds here although max_login_links is 12.
    EXPECT_EQ(set.limits.connectionLimit(), 40u);
    EXPECT_EQ(set.limits.maxLoginLinksPerAddress, 3u);
    EXPECT_EQ(set.limits.maxQueuedLogins, 9u);
    EXPECT_EQ(set.limits.loginFrameBytes, 2048u);
    EXPECT_EQ(set.limits.maxSessionsPerUser, 5u);
    EXPECT_EQ(defaults.limits.maxSessionsPerUser, 32u);
}

// One faulty text. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores; mentions must occur somewhere in the error message.
struct BadConfig {
    const char* name;
    const char* text;
    const char* mentions;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadConfig.
void PrintTo(const BadConfig& v, std::ostream* os) { *os << v.name; }

class BadConfigTest : public ::testing::TestWithParam<BadConfig> {};

TEST_P(BadConfigTest, IsRefusedWithAMessageNamingTheProblem)
{
    try {
        parseConfig(GetParam().text);
        // FAIL records the failure and returns without throwing ConfigError, so the handler below
        // cannot mistake it for a refusal.
        FAIL() << "accepted";
    } catch (const ConfigError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().mentions), std::string::npos) << e.what();
    }
}

// Each text should hold a single fault, or another check might refuse it first with a different
// message. NegativeDelay therefore lists device 200 as internal, leaving only the delay of -1 to
// object to.
const BadConfig kBadConfigs[] = {
    {"Syntax", "[user", "config:"},
    {"PlainPassword", "[[user]]\nname='a'\npassword_hash='secret'", "Argon2id"},
    {"UnknownTrunkInRoute", "[[dial_plan.route]]\nprefix='0'\ntrunk='T9'", "T9"},
    {"PhoneOutsideDialPlan", "[dial_plan]\ninternal=['200-299']\n[[phone]]\ndevice='300'", "300"},
    {"TrustedListenerWithoutPeers", "[[listener]]\nkind='trusted'\ndevices=['200']", "peers"},
    {"TlsWithoutKey", "[[listener]]\ntls=true\ncertificate='c.pem'", "private_key"},
    {"BadPort", "[[listener]]\nport=70000", "port"},
    {"NegativeDelay", "[dial_plan]\ninternal=['200']\n[[phone]]\ndevice='200'\nanswer_after=-1", "answer_after"},
    {"LoginTimeoutTooShort", "[server]\nlogin_timeout_ms=5", "login_timeout_ms"},
    {"LoginTimeoutNotANumber", "[server]\nlogin_timeout_ms='5s'", "login_timeout_ms"},
    {"LoginFrameAboveFrameLimit", "[server]\nmax_frame_bytes=8192\nlogin_frame_bytes=16384", "login_frame_bytes"},
    {"NoLoginLinksPerAddress", "[server]\nmax_login_links_per_address=0", "max_login_links_per_address"},
    {"NoConnections", "[server]\nmax_connections=0", "max_connections"},
    {"NoLoginLinks", "[server]\nmax_login_links=0", "max_login_links"},
    {"LoginLifeTooShort", "[server]\nlogin_life_ms=10", "login_life_ms"},
    {"NoLoginQueue", "[server]\nmax_queued_logins=-1", "max_queued_logins"},
};

INSTANTIATE_TEST_SUITE_P(Config, BadConfigTest, ::testing::ValuesIn(kBadConfigs),
                         [](const auto& p) { return std::string(p.param.name); });

// The frame limit before the login still takes the longest login a console
// sends: every text at its longest, each character at its longest escape.
TEST(LoginFrameLimit, TheLongestLoginFitsTheDefault)
{
    namespace csta = mv::csta;
    // Parentheses matter: braces would choose the initializer-list constructor and make a string
    // of two characters. Each '&' grows from one byte to five when escaped.
    const std::string longest(csta::kMaxTextLength, '&');  // written as "&amp;"
    csta::StartApplicationSession start;
    start.applicationID = longest;
    start.login = csta::LoginInfo{longest, csta::SecretString(longest), std::string(csta_mapping::kApiVersion)};
    start.requestedProtocolVersions = {std::string(csta::kCstaNamespace)};
    start.requestedSessionDuration = csta::kMaxSessionDuration;
    std::string frame;
    // Must stop here on failure, since a frame left empty would pass the upper bound below.
    ASSERT_TRUE(csta::encodeFrame(csta::kEventInvokeId - 1, start, frame));
    const std::size_t limit = parseConfig("").limits.loginFrameBytes;
    EXPECT_LE(frame.size(), limit);
    // Small all the same: the longest login takes more than half of it.
    EXPECT_GT(frame.size(), limit / 2) << frame.size();
}

}  // namespace
}  // namespace halvern::test
