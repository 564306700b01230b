// A real halvernd for tests: started as a child process on an ephemeral
// loopback port with its own configuration, a server-list file for the
// client library (MIRVA_SERVERS), and halvernctl to play the other phones.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace startup_test {

// The constructor writes this name into the server list, and tests open their stream by it.
inline constexpr char kServerName[] = "halvern-test";
inline constexpr char kUser[] = "alice";
inline constexpr char kUserPassword[] = "alice-e2e-password";
inline constexpr char kAdminPassword[] = "admin-e2e-password";

// Once constructed, the switch has reported its port and the client library in this process can
// find it. The server list is passed through an environment variable of the whole process, so two
// objects alive at once would overwrite each other's setting.
class HalvernProcess {
public:
    HalvernProcess()
    {
        // mkdtemp() replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/mv-startup-XXXXXX";
        m_dir = ::mkdtemp(pattern);
        WriteFile("admin.pw", std::string(kAdminPassword) + "\n");
        // Building this text runs halvernd twice through Hash(), since the configuration holds
        // hashes and not passwords. In the dial plan a number starting with 0 leaves by trunk T1,
        // whose far end alerts after 0.2 s and answers after 0.5 s, so outside calls proceed
        // without a second party.
        const std::string config = "[[listener]]\nkind = \"session\"\naddress = \"127.0.0.1\"\nport = 0\n\n"
                                   "[[user]]\nname = \"" +
                                   std::string(kUser) + "\"\npassword_hash = \"" + Hash(kUserPassword) +
                                   "\"\ndevices = [\"200-209\", \"T1\"]\n\n"
                                   "[[user]]\nname = \"admin\"\npassword_hash = \"" +
                                   Hash(kAdminPassword) +
                                   "\"\nadmin = true\n\n"
                                   "[dial_plan]\ninternal = [\"200-299\"]\n"
                                   "[[dial_plan.route]]\nprefix = \"0\"\ntrunk = \"T1\"\n\n"
                                   "[[trunk]]\nid = \"T1\"\npasses_caller_number = true\n"
                                   "far_end = { alert_after = 0.2, answer_after = 0.5 }\n";
        WriteFile("halvern.toml", config);
        const std::string portFile = (m_dir / "port").string();
        const std::string configFile = (m_dir / "halvern.toml").string();
        // Port 0 lets the system choose a free port, so test runs do not collide. The daemon
        // reports its choice in the port file.
        std::vector<std::string> args{HALVERND_PATH, "--config", configFile,    "--port", "0",
                                      "--port-file", portFile,   "--log-level", "off"};
        m_pid = Spawn(args);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(portFile) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // waiting for the file, not for time
        }
        // If the file never appeared, the read fails and m_port keeps its 0, which the next line
        // reports. ASSERT cannot be used in a constructor, so construction goes on after a
        // failure.
        std::ifstream(portFile) >> m_port;
        EXPECT_NE(m_port, 0) << "halvernd did not report its port";
        // The list can be written only now because it needs the port. The object must therefore
        // exist before a test opens a stream.
        WriteFile("servers.toml", "[[server]]\nname = \"" + std::string(kServerName) +
                                      "\"\nhost = \"127.0.0.1\"\nport = " + std::to_string(m_port) +
                                      "\ntransport = \"tcp\"\nauth_type = 2\n");
        ::setenv("MIRVA_SERVERS", (m_dir / "servers.toml").c_str(), 1);
    }

    ~HalvernProcess()
    {
        // The daemon is ended and reaped before its folder is removed.
        Stop(SIGTERM);
        ::unsetenv("MIRVA_SERVERS");
        // With an error code the removal reports failure without throwing, which a destructor must
        // not do.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    HalvernProcess(const HalvernProcess&) = delete;
    HalvernProcess& operator=(const HalvernProcess&) = delete;

    // Ends the switch: SIGKILL for an abrupt end.
    void Stop(int signal)
    {
        // Resetting m_pid makes a second call do nothing, so a test may kill the switch itself and
        // the destructor still works. The wait has no time limit: it lasts until the process has
        // ended.
        if (m_pid > 0) {
            ::kill(m_pid, signal);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    // Runs halvernctl as admin; returns its exit code and stores its output.
    int Ctl(const std::string& commands, std::string* output = nullptr) const
    {
        // Every call truncates and reuses this file, so the output is copied out before returning.
        const std::string outFile = (m_dir / "ctl.out").string();
        std::vector<std::string> args{HALVERNCTL_PATH,
                                      "--port",
                                      std::to_string(m_port),
                                      "--password-file",
                                      (m_dir / "admin.pw").string(),
                                      "--timeout",
                                      "20",
                                      commands};
        // -1 means that halvernctl did not start or was ended by a signal.
        const int code = Wait(Spawn(args, outFile));
        if (output != nullptr) {
            std::ifstream in(outFile);
            std::stringstream text;
            text << in.rdbuf();
            *output = text.str();
        }
        return code;
    }

    unsigned port() const { return m_port; }

private:
    void WriteFile(const std::string& name, const std::string& text) const { std::ofstream(m_dir / name) << text; }

    std::string Hash(const std::string& password) const
    {
        // Both calls share pw.in and hash.out. That works because each one waits for its child and
        // reads the result before returning.
        WriteFile("pw.in", password + "\n");
        const std::string out = (m_dir / "hash.out").string();
        Wait(Spawn({HALVERND_PATH, "hash-password"}, out, (m_dir / "pw.in").string()));
        std::ifstream in(out);
        std::string hash;
        std::getline(in, hash);
        EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << "no hash from halvernd hash-password";
        return hash;
    }

    // An empty file name leaves that stream as inherited from the test. The result is -1 when the
    // program cannot be started, which Wait() and Stop() take as no child.
    static pid_t Spawn(const std::vector<std::string>& args, const std::string& stdoutFile = {},
                       const std::string& stdinFile = {})
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!stdoutFile.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        if (!stdinFile.empty()) {
            posix_spawn_file_actions_addopen(&actions, 0, stdinFile.c_str(), O_RDONLY, 0);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            // The cast is needed for the signature only: posix_spawn() does not change the
            // strings. They belong to args, which outlives the call.
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        // The error is the return value, not errno. The program is given as a path, without a
        // search through PATH.
        const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(error, 0) << "cannot start " << args[0];
        return error == 0 ? pid : -1;
    }

    static int Wait(pid_t pid)
    {
        int status = 0;
        // The check on pid comes first because waitpid() with -1 would wait for any child, and
        // could block on or reap the running switch.
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path m_dir;
    pid_t m_pid = -1;
    unsigned m_port = 0;
};

}  // namespace startup_test
