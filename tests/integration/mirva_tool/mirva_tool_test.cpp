// The mirva program against a running halvernd: what a call placed with
// halvernctl looks like in `mirva monitor`, the commands read on standard
// input and their confirmations or errors, `mirva call`, the server list,
// and the exit codes.

#include "switch_config.h"
#include "switch_process.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace mirva_tool::test {
namespace {

using halvern::test::SwitchConfig;
using halvern::test::SwitchProcess;

// The switch gets this as a hash and the tool as text in a file, both from this one constant, so
// the login matches.
const std::string kUserPassword = "alice-tool-password";
const std::string kAdminPassword = "admin-tool-password";

// The ranges differ on purpose for the tests: 201 to 203 are alice's, 250 is in the dial plan but
// not hers, and 999 is in neither. Phone 203 acts by itself, which lets a call run to its end
// without commands.
SwitchConfig toolSwitch()
{
    return SwitchConfig()
        .user("alice", halvern::test::testPasswordHash(kUserPassword), {"200-209"})
        .admin("admin", halvern::test::testPasswordHash(kAdminPassword))
        .internal({"200-299"})
        .phone({.device = "203", .answerAfter = 0.1, .hangUpAfter = 0.3})
        .listener();
}

// Each test gets a switch of its own, started when the fixture is constructed, and a password file
// in that switch's folder. Tests then run the tool through arguments() and cause events from
// outside with placeCall().
class MirvaTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(switch_.running()) << switch_.error();
        // The file is created empty with mode 0600 first. The stream below truncates it but keeps
        // the mode, whereas a file the stream created itself would get its mode from the umask.
        const int fd = ::open(passwordFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        // The temporary stream is flushed and closed at the end of this statement, so the password
        // is complete before a tool starts.
        std::ofstream(passwordFile()) << kUserPassword << "\n";
    }

    std::filesystem::path passwordFile() const { return switch_.folder() / "alice.pw"; }

    // `command` (monitor, call) on this switch as alice, then `rest`.
    std::vector<std::string> arguments(const std::string& command, const std::vector<std::string>& rest) const
    {
        std::vector<std::string> args{command,
                                      "--host",
                                      "127.0.0.1",
                                      "--port",
                                      std::to_string(switch_.port()),
                                      "--user",
                                      "alice",
                                      "--password-file",
                                      passwordFile().string()};
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    }

    // A failed assertion here leaves just this helper. The test is marked as failed but goes on to
    // its next line.
    void placeCall(const std::string& from, const std::string& to) const
    {
        const auto r = switch_.control("call " + from + " " + to);
        ASSERT_EQ(r.code, 0) << r.output;
    }

    SwitchProcess switch_{toolSwitch(), kAdminPassword};
};

// The call number of an event or confirmation line.
std::string callNumber(const std::string& line)
{
    std::smatch match;
    // The blank before "call=" keeps the pattern to a whole field name. A line with " call=17
    // state=alerting" gives "17", and a line without the field gives an empty string.
    return std::regex_search(line, match, std::regex(" call=([0-9]+)")) ? match[1].str() : std::string();
}

TEST_F(MirvaTool, MonitorPrintsACallThatHalvernctlPlacesAndRunsCommandsOnIt)
{
    ToolProcess tool(arguments("monitor", {"201"}));
    // The call must wait for this confirmation. Placed earlier, it could alert before the monitor
    // exists, and the event would not be reported.
    ASSERT_TRUE(tool.waitForLine({"confirmed monitor", "xref="})) << tool.output() << tool.errors();
    placeCall("202", "201");
    // The line is kept because the commands below need the call number from it.
    const auto delivered = tool.waitForLine({"event delivered monitor=201", "calling=202", "state=alerting"});
    ASSERT_TRUE(delivered) << tool.output() << tool.errors();
    const std::string call = callNumber(*delivered);
    ASSERT_FALSE(call.empty()) << *delivered;

    tool.write("answer " + call + "\n");
    EXPECT_TRUE(tool.waitForLine({"confirmed answer invoke="})) << tool.output();
    // waitForLine() passes over lines for good, so these waits also fix the order: the
    // confirmation has to be printed before the event. In the other order the first wait would use
    // up the event's line.
    EXPECT_TRUE(tool.waitForLine({"event established monitor=201 call=" + call, "state=connected"})) << tool.output();
    tool.write("hold " + call + "\n");
    EXPECT_TRUE(tool.waitForLine({"confirmed hold"})) << tool.output();
    // The switch refuses: the error's name and number.
    tool.write("hold " + call + "\n");
    // Parts are matched as substrings, so "code=2" is also found in a longer number such as 2005.
    EXPECT_TRUE(tool.waitForLine({"failed hold", "error=MV_ERR_", "code=2"})) << tool.output();
    // The library refuses at once a call number it never handed out.
    tool.write("answer 4242@201\n");
    EXPECT_TRUE(tool.waitForLine({"refused answer error=MV_E_BAD_ARGUMENT code=-3"})) << tool.output();
    // This shows that the refused second hold left the first one in force.
    tool.write("retrieve " + call + "\n");
    EXPECT_TRUE(tool.waitForLine({"confirmed retrieve"})) << tool.output();
    tool.write("clear " + call + "\n");
    EXPECT_TRUE(tool.waitForLine({"event connection-cleared monitor=201 call=" + call, "state=null"})) << tool.output();

    // An interrupt is the normal way to end monitoring, hence exit code 0.
    tool.signal(SIGINT);
    EXPECT_EQ(tool.waitForExit(), 0) << tool.errors();
}

TEST_F(MirvaTool, BadCommandsAreReportedAndTheNextLineIsRead)
{
    ToolProcess tool(arguments("monitor", {"201"}));
    ASSERT_TRUE(tool.waitForLine({"confirmed monitor"})) << tool.output() << tool.errors();
    // All lines go out in one write, the faulty ones first. The answer to the last one shows that
    // the tool read past the errors, the comment and the blank line.
    tool.write("frobnicate 1\nanswer\nanswer x\nanswer 7\n# a comment\n\ncall 999\n");
    // The switch's dial plan knows no 999.
    EXPECT_TRUE(tool.waitForLine({"failed call", "error=MV_ERR_OP_INVALID_CALLED_DEVICE code=2005"})) << tool.output();
    // These complaints go to standard error, while the switch's refusal above is an output line.
    // They are searched in the whole text, so their order is not tested.
    for (const char* reason : {"unknown command 'frobnicate'", "usage: answer CALL", "'x' is not a call number",
                               "no call 7 at a monitored device"}) {
        EXPECT_NE(tool.errors().find(reason), std::string::npos) << reason << "\n" << tool.errors();
    }
    // The end of the commands is not the end of the monitoring.
    tool.closeInput();
    // The call comes from the switch's side, so the event can be seen although the tool can no
    // longer be given commands.
    placeCall("202", "201");
    EXPECT_TRUE(tool.waitForLine({"event delivered monitor=201"})) << tool.output();
    tool.signal(SIGTERM);
    EXPECT_EQ(tool.waitForExit(), 0);
}

TEST_F(MirvaTool, JsonLinesCarryTheSameFields)
{
    ToolProcess tool(arguments("monitor", {"--json", "201", "202"}));
    ASSERT_TRUE(tool.waitForLine({R"("kind":"confirmed","name":"monitor")"})) << tool.output() << tool.errors();
    // Two devices are monitored, so two confirmations are due. The first wait moved past its line,
    // and this one needs a second line. Without it the call could be placed before both monitors
    // run.
    ASSERT_TRUE(tool.waitForLine({R"("kind":"confirmed","name":"monitor")"})) << tool.output() << tool.errors();
    placeCall("202", "201");
    // The part spans neighbouring fields, so it also fixes their order: name, monitor, call.
    const auto line = tool.waitForLine({R"("name":"delivered","monitor":"201","call":)"});
    ASSERT_TRUE(line) << tool.output();
    // The line comes without its newline, so the braces must be its very first and last
    // characters.
    EXPECT_EQ(line->front(), '{');
    EXPECT_EQ(line->back(), '}');
    EXPECT_NE(line->find(R"("calling":"202")"), std::string::npos) << *line;
    EXPECT_NE(line->find(R"("state":"alerting")"), std::string::npos) << *line;
}

TEST_F(MirvaTool, CallFollowsItsCallUntilItEnds)
{
    // 203 answers after 0.1 s and hangs up 0.3 s later.
    ToolProcess tool(arguments("call", {"201", "203"}));
    // No signal is sent: the tool has to end by itself when the call does. waitForExit() reads
    // until both pipes end, so the output searched below is complete.
    EXPECT_EQ(tool.waitForExit(), 0) << tool.output() << tool.errors();
    EXPECT_NE(tool.output().find("confirmed call"), std::string::npos) << tool.output();
    EXPECT_NE(tool.output().find("event established monitor=201"), std::string::npos) << tool.output();
    EXPECT_NE(tool.output().find("event call-cleared monitor=201"), std::string::npos) << tool.output();

    // The same command to a number outside the dial plan ends with 1, since the call was refused.
    ToolProcess refused(arguments("call", {"201", "999"}));
    EXPECT_EQ(refused.waitForExit(), 1) << refused.output() << refused.errors();
    EXPECT_NE(refused.output().find("failed call"), std::string::npos) << refused.output();
}

// The codes told apart here are 3 for a stream that failed, 1 for a request the switch refused and
// 2 for a command line that cannot be used.
TEST_F(MirvaTool, ExitCodesSayWhatFailed)
{
    std::ofstream(switch_.folder() / "wrong.pw") << "not-the-password\n";
    // The command line is written out because arguments() would name the file with the right
    // password.
    ToolProcess wrongPassword({"monitor", "--host", "127.0.0.1", "--port", std::to_string(switch_.port()), "--user",
                               "alice", "--password-file", (switch_.folder() / "wrong.pw").string(), "201"});
    EXPECT_EQ(wrongPassword.waitForExit(), 3) << wrongPassword.output();
    EXPECT_NE(wrongPassword.output().find("stream failed error=MV_ERR_LOGIN_REFUSED code=1003"), std::string::npos)
        << wrongPassword.output();

    // A monitor the switch refuses (alice may not use 250).
    ToolProcess notHers(arguments("monitor", {"250"}));
    EXPECT_EQ(notHers.waitForExit(), 1) << notHers.output() << notHers.errors();
    EXPECT_NE(notHers.output().find("failed monitor"), std::string::npos) << notHers.output();

    // One unusable command line and a piece of the message it must cause.
    struct Usage {
        std::vector<std::string> arguments;
        const char* reason;
    };
    // The case without a password file depends on ToolProcess starting the tool in a new session:
    // with no terminal to prompt on, it must give up at once.
    const std::vector<Usage> usages = {
        {{"monitor"}, "DEVICE is required"},
        {{"monitor", "--port", "4744", "201"}, "--port requires --host"},
        {{"monitor", "--host", "bad\"host", "--user", "alice", "201"}, "is not a host name or address"},
        {{"monitor", "--host", "127.0.0.1", "--port", std::to_string(switch_.port()), "--user", "alice", "201"},
         "no terminal to ask for the password"},
        {{"monitor", "--server", "No such server", "--user", "alice", "201"}, "no server 'No such server'"},
        {{"frobnicate"}, "A subcommand is required"},
    };
    for (const Usage& usage : usages) {
        ToolProcess tool(usage.arguments);
        EXPECT_EQ(tool.waitForExit(), 2) << usage.reason;
        // The reason may come on either stream, so both are searched as one text.
        EXPECT_NE((tool.output() + tool.errors()).find(usage.reason), std::string::npos)
            << usage.reason << "\n"
            << tool.output() << tool.errors();
    }
}

TEST_F(MirvaTool, ServersListsTheServerListAndItsProblems)
{
    const auto list = switch_.folder() / "servers.toml";
    // Two entries are usable and the third has port 0. The good ones must still be listed, and the
    // bad one is reported on standard error with the file's name.
    std::ofstream(list) << "[[server]]\nname = \"First\"\nhost = \"127.0.0.1\"\n"
                           "[[server]]\nname = \"Second\"\nhost = \"127.0.0.1\"\nauth_type = 1\n"
                           "[[server]]\nname = \"Broken\"\nhost = \"127.0.0.1\"\nport = 0\n";
    // The second variable points the tool's configuration directory at the test's folder, so
    // settings of the user running the tests stay out of the result.
    const std::vector<std::string> environment{"MIRVA_SERVERS=" + list.string(),
                                               "XDG_CONFIG_HOME=" + switch_.folder().string()};
    ToolProcess tool({"servers"}, environment);
    EXPECT_EQ(tool.waitForExit(), 1);
    EXPECT_NE(tool.output().find("First\tlogin and password\n"), std::string::npos) << tool.output();
    EXPECT_NE(tool.output().find("Second\ttrusted, no password"), std::string::npos) << tool.output();
    EXPECT_EQ(tool.output().find("Broken"), std::string::npos) << tool.output();
    EXPECT_NE(tool.errors().find("servers.toml:"), std::string::npos) << tool.errors();

    // The same path is overwritten, so the environment above still fits. With the faulty entry
    // gone the exit code turns from 1 to 0.
    std::ofstream(list) << "[[server]]\nname = \"First\"\nhost = \"127.0.0.1\"\n";
    ToolProcess clean({"servers"}, environment);
    EXPECT_EQ(clean.waitForExit(), 0) << clean.errors();
    EXPECT_EQ(clean.errors(), "");
}

}  // namespace
}  // namespace mirva_tool::test
