// What mirva reads: the command lines of `mirva monitor`, the calls a
// command may name by number alone, and the server entry of --host.

#include "call_book.h"
#include "command_line.h"
#include "event_fields.h"
#include "host_entry.h"

#include "set_text.h"

#include <gtest/gtest.h>

#include <string_view>
#include <stdexcept>
#include <string>

namespace mirva_tool::test {
namespace {

// Checks how the tool turns what a user types into something it can send. A line is parsed into a
// command, into nothing to do, or into the reason it is wrong. A call given by number alone is
// then completed by the call book, which learns from monitor events where each call is, and the
// Book tests feed it such events and ask for connections. The last test covers the server entry
// written from the host options, where text from the user must not break the file format.
TEST(CommandLine, ParsesEveryVerbAndSaysWhyALineIsNotACommand)
{
    // std::get throws if the line gave anything but a command, so an unexpected refusal fails the
    // test at once.
    const auto command = [](std::string_view line) { return std::get<Command>(parseCommandLine(line)); };
    EXPECT_EQ(command("call 202").to, "202");
    EXPECT_EQ(command("call 202").from, "");
    EXPECT_EQ(command("  call 201   202 ").from, "201");
    EXPECT_EQ(command("answer 3").calls.at(0).call, 3);
    EXPECT_EQ(command("clear 3@201").calls.at(0).device, "201");
    // The order of the words is kept: the held call comes first and the active one second, each
    // with its own optional device.
    const Command transfer = command("transfer 4 5@202");
    EXPECT_EQ(transfer.verb, Verb::transfer);
    EXPECT_EQ(transfer.calls.at(0).call, 4);
    EXPECT_EQ(transfer.calls.at(1).device, "202");

    EXPECT_TRUE(std::holds_alternative<NoCommand>(parseCommandLine("")));
    EXPECT_TRUE(std::holds_alternative<NoCommand>(parseCommandLine("   # note")));

    // The second text is just the beginning that the reason must have, so a longer explanation may
    // follow it.
    const std::pair<const char*, const char*> bad[] = {
        {"dial 202", "unknown command 'dial'"},
        {"call", "usage: call [FROM] TO"},
        {"call 1 2 3", "usage: call [FROM] TO"},
        {"hold", "usage: hold CALL"},
        {"conference 1", "usage: conference HELD ACTIVE"},
        {"answer 0", "'0' is not a call number"},
        {"answer -1", "'-1' is not a call number"},
        {"answer 3x", "'3x' is not a call number"},
        {"answer 3@", "'3@' is not a call number"},
        {"answer 99999999999", "'99999999999' is not a call number"},
    };
    for (const auto& [line, reason] : bad) {
        const ParsedLine parsed = parseCommandLine(line);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << line;
        // rfind with position 0 looks at the start of the text alone, so the result is 0 exactly
        // when the reason begins with the expected words.
        EXPECT_EQ(std::get<std::string>(parsed).rfind(reason, 0), 0U) << line << ": " << std::get<std::string>(parsed);
    }
}

// Events of the monitors at 201 and 202, as the book reads them.
class Book : public ::testing::Test {
protected:
    // Feeds the book one event. The device in the connection may differ from the monitored one,
    // and the state is that of the monitored device. The connection is a local variable, so the
    // book has to take what it needs before onEvent returns.
    void event(const char* monitored, int call, const char* device, MvLocalConnectionState_t state)
    {
        ConnectionID_t connection{};
        connection.call_id = call;
        setText(connection.device_id, device);
        EventFields fields;
        fields.name = "delivered";
        fields.connection = &connection;
        fields.localState = state;
        book_.onEvent(monitored, fields);
    }
    // Gives back either the device the book chose or its reason for refusing, as one string, so a
    // test can compare both outcomes in the same way. Without a device argument it asks for the
    // call by number alone.
    std::string deviceFor(int call, MvLocalConnectionState_t wanted, std::string device = {})
    {
        const auto found = book_.connection({call, std::move(device)}, wanted);
        if (const auto* reason = std::get_if<std::string>(&found)) {
            return *reason;
        }
        return std::get<ConnectionID_t>(found).device_id;
    }
    CallBook book_;
};

TEST_F(Book, ACallAtOneMonitoredDeviceIsNamedByItsNumber)
{
    event("201", 3, "202", MV_CS_CONNECTED);  // 201 called 202: the event is about 202's connection
    // The call is connected and not alerting, but with just one candidate the wanted state does
    // not matter. The answer is the monitored 201, not the 202 named in the event.
    EXPECT_EQ(deviceFor(3, MV_CS_ALERTING), "201");
    EXPECT_EQ(deviceFor(4, MV_CS_ALERTING), "no call 4 at a monitored device");
    // The null state means that the device has left the call, so the book forgets it there.
    event("201", 3, "201", MV_CS_NULL);
    EXPECT_EQ(deviceFor(3, MV_CS_ALERTING), "no call 3 at a monitored device");
}

TEST_F(Book, ACallAtTwoMonitoredDevicesIsTakenWhereItIsInTheWantedState)
{
    event("202", 3, "202", MV_CS_CONNECTED);
    event("201", 3, "201", MV_CS_ALERTING);
    EXPECT_EQ(deviceFor(3, MV_CS_ALERTING), "201");   // answer
    EXPECT_EQ(deviceFor(3, MV_CS_CONNECTED), "202");  // hold
    // Neither device holds the call, so the state cannot decide and the user is told the choices.
    // They are listed as 201, 202 although 202 was reported first.
    EXPECT_EQ(deviceFor(3, MV_CS_HOLD).rfind("call 3 is at several monitored devices (201, 202)", 0), 0U);
    EXPECT_EQ(deviceFor(3, MV_CS_HOLD, "201"), "201");  // named by the user
    // Now both devices are connected, and a state that fits twice decides as little as one that
    // fits nowhere.
    event("201", 3, "201", MV_CS_CONNECTED);
    EXPECT_EQ(deviceFor(3, MV_CS_CONNECTED).rfind("call 3 is at several", 0), 0U);
}

TEST_F(Book, AConferenceMovesTheDeviceToTheResultingCall)
{
    event("201", 3, "201", MV_CS_HOLD);
    event("201", 4, "201", MV_CS_CONNECTED);
    ConnectionID_t primary{3, "201", MV_DEVICE_STATIC};
    ConnectionID_t secondary{4, "201", MV_DEVICE_STATIC};
    MvConnectionListEntry_t parties[2]{};
    // Both parties are in the new call 5, but the event comes from the monitor at 201, so that is
    // the device to be moved.
    parties[0].party = {5, "201", MV_DEVICE_STATIC};
    parties[1].party = {5, "203", MV_DEVICE_STATIC};
    const MvConnectionList_t list{2, parties};
    EventFields fields;
    fields.name = "conferenced";
    fields.connection = &primary;
    fields.otherCall = &secondary;
    fields.parties = &list;
    fields.localState = MV_CS_CONNECTED;
    book_.onEvent("201", fields);
    // The two old calls must be gone from the book; otherwise a later command could still name a
    // call that was merged into call 5.
    EXPECT_EQ(deviceFor(3, MV_CS_HOLD), "no call 3 at a monitored device");
    EXPECT_EQ(deviceFor(4, MV_CS_CONNECTED), "no call 4 at a monitored device");
    EXPECT_EQ(deviceFor(5, MV_CS_CONNECTED), "201");
}

TEST(HostEntry, WritesOneEntryAndRefusesAHostThatIsNoName)
{
    HostOptions options;
    options.host = "::1";
    options.port = 4745;
    options.tls = true;
    // A quote and a line break, either of which would end the quoted value early if it were
    // written as it is.
    options.caFile = "/tmp/odd \"name\"\n.pem";
    const std::string text = HostEntry::listText(options);
    EXPECT_NE(text.find("name = \"command line\"\nhost = \"::1\"\nport = 4745\ntransport = \"tls\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"(ca_file = "/tmp/odd \"name\"\u000a.pem")"), std::string::npos) << text;

    // The second host would close its own quotes and add a port line to the entry. A host is
    // therefore refused, not escaped as the file path is. The other options stay as they were
    // accepted above, so the host alone can cause the exception.
    for (const char* host : {"", "pbx\"\nport = 1", "a b", "host/x", "h\xc3\xa9"}) {
        options.host = host;
        EXPECT_THROW(HostEntry::listText(options), std::runtime_error) << host;
    }
}

}  // namespace
}  // namespace mirva_tool::test
