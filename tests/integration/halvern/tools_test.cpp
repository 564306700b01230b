// halvernd and halvernctl as programs: the daemon started as a child on
// port 0, the control tool run against it, exit codes checked.

#include "halvern_version.h"
#include "password.h"
#include "switch_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace halvern::test {
namespace {

namespace fs = std::filesystem;

struct ProcessResult {
    int code;
    std::string out;
};

ProcessResult run(const std::string& command)
{
    std::string out;
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p)
        return {-1, {}};
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class Tools : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("halvern-tools-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        std::ofstream(dir_ / "halvernd.toml") << "[[listener]]\nport = 0\n" << baseConfig();
        std::ofstream(dir_ / "password") << adminPassword() << "\n";
        const std::string portFile = (dir_ / "port").string();
        pid_ = fork();
        if (pid_ == 0) {
            execl(HALVERND_PATH, "halvernd", "--config", (dir_ / "halvernd.toml").c_str(), "--port-file",
                  portFile.c_str(), "--log-level", "warning", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid_, 0);
        for (int i = 0; i < 400 && !fs::exists(portFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(portFile);
        in >> port_;
        ASSERT_GT(port_, 0) << "halvernd did not report its port";
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        fs::remove_all(dir_);
    }
    std::string ctl(const std::string& args) const
    {
        return std::string(HALVERNCTL_PATH) + " --port " + std::to_string(port_) + " --password-file " +
               (dir_ / "password").string() + " " + args;
    }

    fs::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

TEST_F(Tools, HalvernctlPlaysPhonesAndReportsState)
{
    ProcessResult r = run(ctl("'call 201 202; wait 202 alerting; answer 202; status'"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("call 1: 201=connected 202=connected"), std::string::npos) << r.out;
    r = run(ctl("'hangup 202; wait 201 idle; status'"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("calls: 0"), std::string::npos) << r.out;
}

TEST_F(Tools, ExitCodesSayWhatFailed)
{
    EXPECT_EQ(run(ctl("answer 201")).code, 1);      // nothing rings at 201
    EXPECT_EQ(run(ctl("frobnicate 201")).code, 2);  // unknown command
    EXPECT_EQ(run(ctl("'wait 201 alerting 0.2'")).code, 4);
    const std::string wrong = std::string(HALVERNCTL_PATH) + " --port " + std::to_string(port_) + " status";
    EXPECT_EQ(run("HALVERN_PASSWORD=wrong " + wrong).code, 3);
    EXPECT_EQ(run(ctl("--user alice status")).code, 3);  // admin's password is not alice's
}

TEST_F(Tools, CommandsComeFromAFile)
{
    std::ofstream(dir_ / "script") << "# a call that is answered\ncall 201 0301234567\nanswer T1\nstatus\n";
    ProcessResult r = run(ctl("-f " + (dir_ / "script").string()));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("T1(0301234567)=connected"), std::string::npos) << r.out;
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
        ProcessResult r = run(std::string(program.path) + " --version");
        EXPECT_EQ(r.code, 0) << program.name;
        EXPECT_EQ(r.out, std::string(program.name) + " " + std::string(kVersion) + "\n");
    }
}

TEST(HashPassword, ReadsStdinAndPrintsAVerifiableHash)
{
    ProcessResult r = run(std::string("printf 'secret words\\n' | ") + HALVERND_PATH + " hash-password");
    ASSERT_EQ(r.code, 0);
    std::string hash = r.out.substr(0, r.out.find('\n'));
    EXPECT_TRUE(verifyPassword(hash, "secret words"));
    EXPECT_FALSE(verifyPassword(hash, "secret word"));
}

}  // namespace
}  // namespace halvern::test
