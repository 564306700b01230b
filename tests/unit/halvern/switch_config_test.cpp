// The tests' configuration builder against the switch's own parser: what a
// test asks for is what the switch reads, quoting and the far end included.
#include "config.h"
#include "switch_config.h"

#include <gtest/gtest.h>

namespace halvern::test {
namespace {

// The builder's text goes through the real parser and each expectation is on the result, so a key
// or quoting rule on which the two disagree fails here.
TEST(SwitchConfigText, ReadsBackAsTheSwitchConfigurationItDescribes)
{
    // The path holds a space, quotes and a backslash. The raw literal keeps them as they are, so
    // the builder has to escape them and the parser has to undo it for the certificate to compare
    // equal.
    const std::string path = R"(/tmp/odd "name"\server.pem)";
    const Config config =
        parseConfig(SwitchConfig()
                        .server("max_sessions", 3)
                        .listener({.kind = "session", .address = "127.0.0.1"})
                        .listener({.tls = true, .certificate = path, .privateKey = "/tmp/server.key"})
                        .listener({.kind = "trusted", .peers = {"127.0.0.2"}, .devices = {"201-202"}})
                        .user("alice", "$argon2id$stand-in", {"200-209", "T1"})
                        .admin("admin", "$argon2id$other")
                        .internal({"200-299"})
                        .route("0", "T1")
                        .trunk({.id = "T1", .passesCallerNumber = false, .alertAfter = 0.2, .answerAfter = 0.5})
                        .phone({.device = "204", .busy = true})
                        .phone({.device = "206", .forwardTo = "207", .answerAfter = 0.05, .hangUpAfter = 1})
                        .toText());

    EXPECT_EQ(config.limits.maxSessions, 3u);
    ASSERT_EQ(config.listeners.size(), 3u);
    for (const ListenerConfig& listener : config.listeners) {
        EXPECT_EQ(listener.port, 0) << "every listener takes a free port";
    }
    EXPECT_TRUE(config.listeners[1].tls);
    EXPECT_EQ(config.listeners[1].certificate, path);
    EXPECT_EQ(config.listeners[2].kind, ListenerKind::trusted);
    EXPECT_EQ(config.listeners[2].peers, std::vector<std::string>{"127.0.0.2"});
    // The range 201-202 includes its upper end and stops there.
    EXPECT_TRUE(config.listeners[2].devices.contains("202"));
    EXPECT_FALSE(config.listeners[2].devices.contains("203"));

    // user() and admin() fill the same list in the order of the calls, so alice is entry 0 and the
    // administrator entry 1, told apart by the admin flag.
    ASSERT_EQ(config.users.size(), 2u);
    EXPECT_EQ(config.users[0].passwordHash, "$argon2id$stand-in");
    // A device list may mix ranges with single names such as a trunk's.
    EXPECT_TRUE(config.users[0].devices.contains("T1"));
    EXPECT_FALSE(config.users[0].admin);
    EXPECT_TRUE(config.users[1].admin);

    EXPECT_TRUE(config.internal.contains("250"));
    ASSERT_EQ(config.routes.size(), 1u);
    EXPECT_EQ(config.routes[0].trunk, "T1");
    // The lookup gives a pointer, checked before use so that a missing trunk fails the test rather
    // than crashing it.
    const TrunkConfig* trunk = config.findTrunk("T1");
    ASSERT_NE(trunk, nullptr);
    EXPECT_FALSE(trunk->passesCallerNumber);
    // The builder takes plain numbers and the parser yields Seconds. The comparison is exact, so
    // the text must carry enough digits for 0.2 to read back as the same value.
    EXPECT_EQ(trunk->farEnd.alertAfter, Seconds{0.2});
    EXPECT_EQ(trunk->farEnd.answerAfter, Seconds{0.5});

    const PhoneConfig* busy = config.findPhone("204");
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->busy);
    // A flag the test did not set reads back as false, even next to one that it did.
    EXPECT_FALSE(busy->noAnswer);
    const PhoneConfig* forwarding = config.findPhone("206");
    ASSERT_NE(forwarding, nullptr);
    EXPECT_EQ(forwarding->forwardTo, "207");
    EXPECT_EQ(forwarding->answerAfter, Seconds{0.05});
    EXPECT_EQ(forwarding->hangUpAfter, Seconds{1});
}

}  // namespace
}  // namespace halvern::test
