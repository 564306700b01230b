// halvernd and halvernctl as programs: the daemon started as a child on
// port 0, the control tool run against it, exit codes checked.

#include "halvern_version.h"
#include "password.h"
#include "switch_fixture.h"
#include "switch_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace halvern::test {
namespace {

// A shell command's exit code and standard output.
ToolResult run(const std::string& command)
{
    std::string out;
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) {
        return {-1, {}};
    }
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class Tools : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(switch_.running()) << switch_.error(); }

    // halvernctl as the admin with these arguments before the commands.
    ToolResult ctl(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), {"--password-file", switch_.adminPasswordFile().string()});
        return switch_.runControlTool(arguments);
    }

    SwitchProcess switch_{baseConfig().listener(), adminPassword()};
};

TEST_F(Tools, HalvernctlPlaysPhonesAndReportsState)
{
    ToolResult r = switch_.control("call 201 202; wait 202 alerting; answer 202; status");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("call 1: 201=connected 202=connected"), std::string::npos) << r.output;
    r = switch_.control("hangup 202; wait 201 idle; status");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("calls: 0"), std::string::npos) << r.output;
}

TEST_F(Tools, ExitCodesSayWhatFailed)
{
    EXPECT_EQ(ctl({"answer", "201"}).code, 1);      // nothing rings at 201
    EXPECT_EQ(ctl({"frobnicate", "201"}).code, 2);  // unknown command
    EXPECT_EQ(ctl({"wait 201 alerting 0.2"}).code, 4);
    EXPECT_EQ(switch_.runControlTool({"status"}, {"HALVERN_PASSWORD=wrong"}).code, 3);
    EXPECT_EQ(ctl({"--user", "alice", "status"}).code, 3);  // admin's password is not alice's
}

TEST_F(Tools, CommandsComeFromAFile)
{
    const auto script = switch_.folder() / "script";
    std::ofstream(script) << "# a call that is answered\ncall 201 0301234567\nanswer T1\nstatus\n";
    const ToolResult r = ctl({"-f", script.string()});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("T1(0301234567)=connected"), std::string::npos) << r.output;
}

// --version prints one line, "NAME VERSION", the form the manual pages are
// made from.
TEST(Version, EachProgramPrintsItsNameAndTheProjectVersion)
{
    const struct {
        const char* path;
        const char* name;
    } programs[] = {{HALVERND_PATH, "halvernd"}, {HALVERNCTL_PATH, "halvernctl"}};
    for (const auto& program : programs) {
        const ToolResult r = run(std::string(program.path) + " --version");
        EXPECT_EQ(r.code, 0) << program.name;
        EXPECT_EQ(r.output, std::string(program.name) + " " + std::string(kVersion) + "\n");
    }
}

TEST(HashPassword, ReadsStdinAndPrintsAVerifiableHash)
{
    const ToolResult r = run(std::string("printf 'secret words\\n' | ") + HALVERND_PATH + " hash-password");
    ASSERT_EQ(r.code, 0);
    std::string hash = r.output.substr(0, r.output.find('\n'));
    EXPECT_TRUE(verifyPassword(hash, "secret words"));
    EXPECT_FALSE(verifyPassword(hash, "secret word"));
}

}  // namespace
}  // namespace halvern::test
